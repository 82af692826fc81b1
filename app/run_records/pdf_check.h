#pragma once

#include <QByteArray>
#include <QString>

// Reads a written PDF back and parses its structure: the header, the end marker, the
// cross-reference table that "startxref" points to, every object it lists found at its offset,
// and a trailer whose catalogue leads to at least one page. Qt writes PDF but cannot read it;
// this proves the file is whole, not only that it exists. False with the reason.
bool CheckPdf(const QByteArray& bytes, QString* error);
bool CheckPdfFile(const QString& path, QString* error);
