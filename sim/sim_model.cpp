/*
 * Holds the fixed table of station models and looks one up by its number.
 */
#include "sim_model.h"

namespace {

// Each temperature pair is one limit in Celsius, then Fahrenheit: 300 and 572 are the same
// minimum.
constexpr std::array<SimModelInfo, 4> kModels{{
    {3310,
     kMask3310,
     {300, 572},
     {480, 896},
     {true, false, false},
     true,
     false,
     false,
     "V1.20-3310"},
    {3420,
     kMask3420,
     {150, 302},
     {480, 896},
     {true, false, false},
     false,
     false,
     false,
     "V1.31-3420"},
    {3480,
     kMask3480,
     {150, 302},
     {480, 896},
     {true, true, false},
     false,
     false,
     false,
     "V2.05-3480"},
    {7640,
     kMask7640,
     {100, 212},
     {480, 896},
     {false, false, true},
     false,
     true,
     true,
     "V3.10-7640"},
}};

}  // namespace

// The pointer leads into the static table, so it stays valid and is not to be freed.
const SimModelInfo* FindSimModel(int number) {
    for (const SimModelInfo& info : kModels) {
        if (info.number == number) {
            return &info;
        }
    }
    return nullptr;
}
