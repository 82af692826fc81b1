#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim_fields.h"

// Misbehaviour a station shows on demand.
enum class SimFaultKind {
    None,
    NoReply,         // says nothing; the command is not taken
    CorruptCrc,      // the reply's CRC is wrong
    Nak,             // the single byte 0x15; the command is not taken
    Busy,            // the single byte 0x55; the command is not taken
    BadStatus,       // the reply with another status byte
    Pieces,          // the reply in pieces with pauses between them
    Trailing,        // extra bytes after the reply
    Garbage,         // noise bytes before the reply
    OverLongLength,  // the length field says more than a payload may hold
    Refuse,          // a negative reply with a chosen error code; the command is not taken
    Late,            // the reply only after a delay, longer than a requester waits
};

struct SimFault {
    SimFaultKind kind = SimFaultKind::None;
    int count = 0;  // replies it applies to; 0 = until cleared
    int pieceSize = 1;
    int pauseMs = 10;
    int trailingBytes = 3;
    int garbageBytes = 3;
    uint8_t statusByte = 0x00;
    int lengthValue = 196;
    std::string errorCode = "08";
    int delayMs = 1500;
    // Only requests whose command text starts with this (say "C30"); empty: every request.
    std::string command{};
};

// Whether the fault is meant for this command text (its `command` filter).
bool FaultAppliesTo(const SimFault& fault, std::string_view text);

// One stretch of reply bytes and the pause before it is sent.
struct ReplyPiece {
    SimBytes bytes;
    std::chrono::milliseconds pauseBefore{0};
};
// Everything a station sends for one request; empty when it stays silent.
using ReplyWire = std::vector<ReplyPiece>;

const char* FaultName(SimFaultKind kind);

// True for the faults that answer instead of the station, so the command has no effect.
bool FaultPreventsCommand(SimFaultKind kind);

// Turns a complete, correct reply (status byte through CRC) into what the faulty station sends.
// Refuse and None send the reply as it is.
ReplyWire ApplyFault(const SimFault& fault, SimBytes reply);

// Reads "KIND[,key=value...]", e.g. "crc,count=4" or "pieces,size=3,pause=20"; kinds:
// no-reply, crc, nak, busy, status (byte=), pieces (size=, pause=), trailing (bytes=),
// garbage (bytes=),
// length (value=), refuse (code=), late (delay=MS); every kind takes count= and command=
// (only requests whose text starts with it, e.g. command=C30). The key address= is handed back
// in *address (-1 when absent). Returns false with a message in *error.
bool ParseFault(const std::string& text, SimFault* fault, int* address, std::string* error);
