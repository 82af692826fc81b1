#pragma once

#include <QString>

// A decimal number in min..max into `value`; false (and `value` untouched) otherwise.
bool ParseInt(const QString& text, int min, int max, int* value);
