/*
 * Builds reply bytes by chaining: the constructor lays down the five leading bytes, and each later
 * call appends and returns the same object, so calls read in the order of the bytes.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

// A positive reply from its group byte on, as the decoding is given it.
struct Reply {
    std::vector<uint8_t> bytes;

    Reply(char group, char sub, uint8_t flagsA = 0, uint8_t flagsB = 0, uint8_t tool = 0)
        : bytes{static_cast<uint8_t>(group), static_cast<uint8_t>(sub), flagsA, flagsB, tool} {}

    Reply& Data(std::initializer_list<int> values) {
        for (int v : values) {
            bytes.push_back(static_cast<uint8_t>(v));
        }
        return *this;
    }
    Reply& Text(const char* text) {
        for (; *text; ++text) {
            bytes.push_back(static_cast<uint8_t>(*text));
        }
        return *this;
    }
    // High byte first: 350 is appended as 01 5E.
    Reply& Word(int v) { return Data({(v >> 8) & 0xFF, v & 0xFF}); }
    Reply& Zeros(int n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }

    // Valid only until the next append, which may move the bytes.
    const uint8_t* data() const { return bytes.data(); }
    int size() const { return static_cast<int>(bytes.size()); }
};
