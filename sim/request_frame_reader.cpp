/*
 * Finds frames in a byte stream by trying each start byte in turn. Bytes of an unfinished frame
 * stay in buffer_ for the next Feed, so one reader must serve one stream.
 */
#include "request_frame_reader.h"

#include "link_frame.h"

std::vector<SimBytes> RequestFrameReader::Feed(const uint8_t* bytes, size_t count) {
    buffer_.insert(buffer_.end(), bytes, bytes + count);
    std::vector<SimBytes> payloads;
    size_t at = 0;
    for (;;) {
        while (at < buffer_.size() && buffer_[at] != kFrameStart) {
            ++at;
            ++skipped_;
        }
        if (buffer_.size() - at < 3) {
            break;
        }
        // The length comes high byte first: 1 and 4 mean 260.
        const size_t n = static_cast<size_t>(buffer_[at + 1]) * 256 + buffer_[at + 2];
        if (n > static_cast<size_t>(LINK_PAYLOAD_MAX)) {
            // Only the start byte is given up, since a real frame may begin inside the supposed
            // one.
            ++at;
            ++skipped_;
            continue;
        }
        if (buffer_.size() - at < n + kRequestFrameOverhead) {
            break;
        }
        // The CRC covers start byte, length and payload, and follows them low byte first.
        const uint16_t crc = ComputeCrc16(buffer_.data() + at, n + 3);
        const bool crcOk = buffer_[at + 3 + n] == (crc & 0xFF) && buffer_[at + 4 + n] == (crc >> 8);
        if (!crcOk) {
            ++at;
            ++skipped_;
            continue;
        }
        payloads.emplace_back(buffer_.begin() + static_cast<long>(at + 3),
                              buffer_.begin() + static_cast<long>(at + 3 + n));
        at += n + kRequestFrameOverhead;
    }
    // Frames taken and bytes skipped go; an incomplete frame stays.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<long>(at));
    return payloads;
}
