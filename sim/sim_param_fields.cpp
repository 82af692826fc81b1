/*
 * Cuts a command's parameter text into numbers, left to right. The first failure ends the reading,
 * so error must be checked before the values are used.
 */
#include "sim_param_fields.h"

#include "sim_command.h"

SimParamFields ReadParamFields(std::string_view params, std::initializer_list<int> widths) {
    SimParamFields fields;
    size_t total = 0;
    for (int w : widths) {
        total += static_cast<size_t>(w);
    }
    // Widths {1, 3} accept "1350" as 1 and 350.
    if (params.size() != total || widths.size() > fields.values.size()) {
        fields.error = kErrLength;
        return fields;
    }
    size_t at = 0;
    size_t index = 0;
    for (int w : widths) {
        const std::optional<int> v = ParseDigits(params.substr(at, static_cast<size_t>(w)));
        if (!v) {
            fields.error = kErrParam;
            return fields;
        }
        fields.values[index++] = *v;
        at += static_cast<size_t>(w);
    }
    return fields;
}
