/*
 * Converts into a local first, so a rejected number never reaches the caller.
 */
#include "cli_number.h"

bool ParseInt(const QString& text, int min, int max, int* value) {
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok || v < min || v > max) {
        return false;
    }
    *value = v;
    return true;
}
