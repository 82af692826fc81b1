#pragma once

#include <QString>

// Integer value of an edit field as the pages check it: leading blanks skipped, an optional
// sign, then decimal digits up to the first other character. A text that does not begin with
// a number reads 0; values beyond the int range saturate.
int FieldValue(const QString& text);
