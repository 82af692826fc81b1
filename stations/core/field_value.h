#pragma once

#include <QString>

// Integer value of an edit field as the pages check it: leading blanks skipped, an optional
// sign, then decimal digits up to the first other character. A text that does not begin with
// a number reads 0; values beyond the int range saturate.
int FieldValue(const QString& text);

// True when every character is printable ASCII (space to '~'). Command texts go out one byte per
// character, so anything else would reach the station as some other character.
bool IsPrintableAscii(const QString& text);

// FieldValue of a text that is sent as typed: a text with any character outside printable ASCII
// reads as a value no range holds, so that the range check refuses it.
int TypedValue(const QString& text);
