/*
 * Builds the name, the header line and the sample rows of the temperature CSV as text, and leaves
 * all file access to the caller.
 */
#include "csv_format.h"

QString CsvFileName(const QString& folder, const QDateTime& started) {
    return folder + QLatin1Char('/') + started.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) +
           QStringLiteral(".csv");
}

QByteArray CsvHeader(int tempUnit) {
    switch (tempUnit) {
        case 0:
            return QByteArrayLiteral("time,channel1,channel2,channel3,unit=C\r\n");
        case 1:
            return QByteArrayLiteral("time,channel1,channel2,channel3,unit=F\r\n");
        default:
            return {};
    }
}

QByteArray CsvRow(const QDateTime& time, unsigned int ch1, unsigned int ch2, unsigned int ch3) {
    const QByteArray clock = time.toString(QStringLiteral("HH-mm-ss")).toLatin1();
    // The width pads but never cuts: 7 becomes 007 and 1234 stays 1234.
    return QString::asprintf("%s,%03u,%03u,%03u\r\n", clock.constData(), ch1, ch2, ch3).toLatin1();
}
