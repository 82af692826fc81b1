#pragma once

#include <QTextStream>

// zr_cli --doctor: the connection doctor's report for this machine. 0 when it found no problem,
// 1 when it did.
int RunCliDoctor(QTextStream& out);
