#pragma once

#include <array>
#include <initializer_list>
#include <string_view>

// Fixed-width decimal parameters of one command, read in order.
struct SimParamFields {
    const char* error = nullptr;  // kErrLength or kErrParam; nullptr when all were read
    std::array<int, 32> values{};

    int operator[](size_t i) const { return values[i]; }
};

// The widths must add up to the parameter length exactly (else kErrLength), and every
// character must be a digit (else kErrParam).
SimParamFields ReadParamFields(std::string_view params, std::initializer_list<int> widths);
