/*
 * Turns codes from the station into display texts, using the code as the index into a fixed table.
 * The position of an entry is therefore its meaning, and unused codes need their placeholders.
 * Run-state and tool codes outside their table give an empty text, while error codes fall back to
 * a text of the model.
 */
#include "reply_tables.h"

#include <array>

#include "model_table.h"

QString RunStateText(StationModel model, int code) {
    static constexpr std::array<const char*, 21> kStates{
        "Normal",  "SLP",     "H-E",       "S-E", "",    "",    "Standby",
        "Heating", "Cooling", "Heating_s", "E-0", "E-1", "E-2", "E-3",
        "E-4",     "E-5",     "E-6",       "E-7", "E-8", "E-9", "E-10"};
    if (code == 0 && model == StationModel::Ri7640) {
        return {};
    }
    if (code < 0 || code >= static_cast<int>(kStates.size())) {
        return {};
    }
    // From 10 on the error number is the code less ten: 13 reads "E-3" and 20 reads "E-10".
    return QString::fromLatin1(kStates[code]);
}

QString ToolText(int code) {
    static constexpr std::array<const char*, 16> kTools{
        "Unknow",  "ZR_K210", "ZR_K250", "ZR_M300", "ZR_P250", "ZR_S300", "VQ_714C", "ZR_K090",
        "ZR-W007", "",        "",        "",        "",        "",        "",        "NO TOOL"};
    // The code comes from a reply and is checked before indexing; 9 to 14 lie inside the table but
    // have empty texts.
    if (code < 0 || code >= static_cast<int>(kTools.size())) {
        return {};
    }
    return QString::fromLatin1(kTools[code]);
}

QString ReplyErrorText(StationModel model, char c0, char c1) {
    static constexpr std::array<const char*, 10> kErrors{"command undefinition",
                                                         "command's param error",
                                                         "command's data length error",
                                                         "command can't execute",
                                                         "command's data not in range",
                                                         nullptr,
                                                         nullptr,
                                                         nullptr,
                                                         "S-E ",
                                                         "H-E "};
    const char* text = nullptr;
    if (c0 == '0' && c1 >= '0' && c1 <= '9') {
        // '0' and '3' pick "command can't execute". '0' and '5' hit a null entry and, like a first
        // character other than '0', end in the model's unknownError: "error" on RI7640, empty on
        // the other three.
        text = kErrors[c1 - '0'];
    }
    return QString::fromLatin1(text ? text : SpecOf(model).unknownError);
}

int ReplyErrorSeconds(StationModel model) {
    return SpecOf(model).errorSeconds;
}
