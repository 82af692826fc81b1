#!/usr/bin/env python3
"""Round trips of one station command over a serial port with pyserial.

The exchange a user might script instead of using the console's link layer: frame the
request, write it, read the reply by its length fields and check its CRC.
Prints "median_us", "p90_us", "per_second" and "reply_bytes", each with its value.
"""

import argparse
import statistics
import sys
import time

import serial


def crc16_modbus(data: bytes) -> int:
    crc = 0xFFFF
    for byte in data:
        crc ^= byte
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def build_frame(address: int, text: str) -> bytes:
    payload = bytes([address]) + text.encode("ascii")
    head = bytes([0xF2, len(payload) >> 8, len(payload) & 0xFF]) + payload
    crc = crc16_modbus(head)
    return head + bytes([crc & 0xFF, crc >> 8])


def read_exact(port: serial.Serial, count: int) -> bytes:
    data = port.read(count)
    if len(data) != count:
        raise TimeoutError("no complete reply")
    return data


def exchange(port: serial.Serial, frame: bytes) -> bytes:
    port.reset_input_buffer()
    port.write(frame)
    head = read_exact(port, 4)
    if head[0] != 0x06:
        raise RuntimeError(f"status byte {head[0]:#04x}")
    length = head[2] * 256 + head[3]
    if length > 195:
        raise RuntimeError(f"length {length}")
    rest = read_exact(port, length + 2)
    reply = head + rest
    crc = crc16_modbus(reply[1 : 4 + length])
    if reply[4 + length] != crc & 0xFF or reply[5 + length] != crc >> 8:
        raise RuntimeError("crc error")
    return reply


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", required=True)
    parser.add_argument("--address", type=int, default=0)
    parser.add_argument("--command", default="C10")
    parser.add_argument("--count", type=int, default=500)
    parser.add_argument("--warmup", type=int, default=20)
    parser.add_argument("--timeout", type=float, default=1.0)
    args = parser.parse_args()

    frame = build_frame(args.address, args.command)
    with serial.Serial(args.port, 115200, bytesize=8, parity="N", stopbits=1,
                       timeout=args.timeout) as port:
        reply = b""
        for _ in range(args.warmup):
            reply = exchange(port, frame)
        times = []
        start = time.perf_counter()
        for _ in range(args.count):
            t0 = time.perf_counter()
            reply = exchange(port, frame)
            times.append(time.perf_counter() - t0)
        total = time.perf_counter() - start

    ranked = sorted(times)
    p90 = ranked[max((len(ranked) * 90 + 99) // 100, 1) - 1]
    print(f"median_us {statistics.median(times) * 1e6:.1f}")
    print(f"p90_us {p90 * 1e6:.1f}")
    print(f"per_second {args.count / total:.1f}")
    print(f"reply_bytes {len(reply)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
