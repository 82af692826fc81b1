#pragma once

#include <QByteArray>
#include <QString>

// Text from outside the gateway (payloads, topics) made safe for one log line: printable ASCII
// stays, a backslash is doubled, and everything else is written as an escape (\n, \r, \t, \xHH
// for other control bytes, \uXXXX beyond ASCII), so that no payload can start a line of its own
// or move the cursor of the terminal that shows the log. Longer text is cut at `maxLength`
// characters and marked with "...".
QString EscapeForLog(const QString& text, int maxLength = 96);
// Bytes that need not be UTF-8: each byte outside printable ASCII becomes \xHH.
QString EscapeForLog(const QByteArray& bytes, int maxLength = 96);
