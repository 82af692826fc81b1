/*
 * Turns exchange records and station health into the texts of the traffic monitor and its CSV, and
 * decides which records a filter lets through. FormatTrafficRow builds a row once; TrafficRowField
 * then picks its texts by column number, and TrafficRowFields and TrafficCsv are built on that.
 * IsRefusal is the shared test for a station's refusal, used by the row's result, the filter and
 * the traffic log's counts.
 */
#include "traffic_rows.h"

#include <QDateTime>

#include "link_failure_text.h"
#include "reply_meaning.h"

namespace {

// Must match the captions in TrafficColumns and the cases in TrafficRowField; a column added in
// one place needs all three.
constexpr int kTrafficColumnCount = 8;

QString Milliseconds(uint32_t us) {
    // Dividing by 1000.0 keeps the fraction: 420 us gives "0.42 ms", where integer division would
    // give 0.
    return QString::number(us / 1000.0, 'f', 2) + QStringLiteral(" ms");
}

QString CsvField(const QString& field) {
    if (!field.contains(QLatin1Char(',')) && !field.contains(QLatin1Char('"'))) {
        return field;
    }
    QString quoted = field;
    // Inner quotes are doubled before the outer ones go on, or the outer ones would be doubled as
    // well. The field a"b,c becomes "a""b,c".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QString InterfaceName(TransportKind kind) {
    switch (kind) {
        case TransportKind::Rs232:
            return QStringLiteral("RS232");
        case TransportKind::Usb:
            return QStringLiteral("USB");
        case TransportKind::Ethernet:
            return QStringLiteral("ethernet");
        case TransportKind::EthernetUdp:
            return QStringLiteral("ethernet_udp");
    }
    // Reached only by a value outside the enum; having no default case lets the compiler warn when
    // a new kind is not handled.
    return QStringLiteral("?");
}

TrafficRow FormatTrafficRow(const ExchangeRecord& record, std::optional<StationModel> model) {
    TrafficRow row;
    row.time =
        QDateTime::fromMSecsSinceEpoch(record.startedMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    row.interface = InterfaceName(record.kind);
    row.address = QString::asprintf("%03d", record.address);
    // The lengths are those of the whole message, while the arrays hold at most kBytesKept bytes,
    // so the loops must stop at the smaller number.
    const int requestKept = std::min<int>(record.requestLength, ExchangeRecord::kBytesKept);
    // Starts at 1 to leave out the address byte, which has its own column.
    for (int i = 1; i < requestKept; ++i) {
        row.command += QChar(record.request[static_cast<size_t>(i)]);
    }
    if (record.requestLength > ExchangeRecord::kBytesKept) {
        row.command += QStringLiteral("...");
    }
    const int replyKept = std::min<int>(record.replyLength, ExchangeRecord::kBytesKept);
    for (int i = 0; i < replyKept; ++i) {
        row.reply += QString::asprintf("%02X ", record.reply[static_cast<size_t>(i)]);
    }
    if (record.replyLength > ExchangeRecord::kBytesKept) {
        row.reply += QStringLiteral("...");
    }
    // Drops the space after the last byte: 01 50 31 46 is shown as "01 50 31 46".
    row.reply = row.reply.trimmed();
    // Decided before the result is looked at, since no station answers a broadcast; the row gets
    // neither a meaning nor a failure text.
    if (record.origin == ExchangeRecord::Origin::Broadcast) {
        row.result = QStringLiteral("broadcast");
        row.roundTrip = Milliseconds(record.roundTripUs);
        return row;
    }
    // Tested before the result, so a late reply is never shown as "ok", though its bytes are still
    // explained. Only the kept bytes are passed on.
    if (record.stale) {
        row.result = QStringLiteral("stale reply");
        row.meaning = ReplyMeaning(model, record.reply.data(), replyKept);
    } else if (record.result >= 0) {
        row.result = IsRefusal(record) ? QStringLiteral("refused") : QStringLiteral("ok");
        row.meaning = ReplyMeaning(model, record.reply.data(), replyKept);
    } else {
        row.result = ReadFailText(record.result);
        // Failures without words of their own get the number added, so that they can be told
        // apart.
        if (!HasOwnFailLine(record.result)) {
            row.result += QStringLiteral(" (%1)").arg(record.result);
        }
    }
    row.roundTrip = Milliseconds(record.roundTripUs);
    return row;
}

QStringList TrafficColumns() {
    return {QStringLiteral("time"),    QStringLiteral("interface"), QStringLiteral("address"),
            QStringLiteral("command"), QStringLiteral("reply"),     QStringLiteral("meaning"),
            QStringLiteral("result"),  QStringLiteral("round trip")};
}

QStringList TrafficRowFields(const TrafficRow& row) {
    QStringList fields;
    for (int c = 0; c < kTrafficColumnCount; ++c) {
        fields << TrafficRowField(row, c);
    }
    return fields;
}

// The case numbers are the column order of TrafficColumns.
QString TrafficRowField(const TrafficRow& row, int column) {
    switch (column) {
        case 0:
            return row.time;
        case 1:
            return row.interface;
        case 2:
            return row.address;
        case 3:
            return row.command;
        case 4:
            return row.reply;
        case 5:
            return row.meaning;
        case 6:
            return row.result;
        case 7:
            return row.roundTrip;
        default:
            return {};
    }
}

// The captions contain no comma or quote, so the header is joined without quoting. With no rows,
// the result is the header line alone.
QByteArray TrafficCsv(const std::vector<TrafficRow>& rows) {
    QString text = TrafficColumns().join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const TrafficRow& row : rows) {
        QStringList fields;
        for (const QString& field : TrafficRowFields(row)) {
            fields << CsvField(field);
        }
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

QStringList HealthColumns() {
    return {QStringLiteral("address"),   QStringLiteral("exchanges"), QStringLiteral("answered"),
            QStringLiteral("time-outs"), QStringLiteral("CRC"),       QStringLiteral("NAK"),
            QStringLiteral("BUSY"),      QStringLiteral("refused"),   QStringLiteral("stale"),
            QStringLiteral("median"),    QStringLiteral("worst"),     QStringLiteral("last seen")};
}

// The order must follow HealthColumns.
QStringList HealthRowFields(const StationHealth& h) {
    // Without an answer the times are still 0 and would read as "0.00 ms" and a clock time, so
    // dashes and "never" are shown instead.
    const bool answered = h.answered > 0;
    return {QString::asprintf("%03d", h.address),
            QString::number(h.exchanges),
            QString::number(h.answered),
            QString::number(h.timeouts),
            QString::number(h.crcErrors),
            QString::number(h.naks),
            QString::number(h.busy),
            QString::number(h.refused),
            QString::number(h.staleReplies),
            answered ? Milliseconds(h.medianRoundTripUs) : QStringLiteral("-"),
            answered ? Milliseconds(h.worstRoundTripUs) : QStringLiteral("-"),
            answered
                ? QDateTime::fromMSecsSinceEpoch(h.lastSeenMs).toString(QStringLiteral("HH:mm:ss"))
                : QStringLiteral("never")};
}

bool IsRefusal(const ExchangeRecord& record) {
    // Byte 0 of the reply is the address and byte 1 the verdict, so at least two bytes are needed
    // before looking for 'N'.
    return !record.stale && record.origin != ExchangeRecord::Origin::Broadcast &&
           record.result >= 0 && record.replyLength >= 2 && record.reply[1] == 'N';
}

// The address and the result class must both match. A negative address matches every station, and
// broadcasts pass only under Any.
bool PassesFilter(const ExchangeRecord& record, int address, ResultFilter result) {
    if (address >= 0 && record.address != address) {
        return false;
    }
    const bool broadcast = record.origin == ExchangeRecord::Origin::Broadcast;
    switch (result) {
        case ResultFilter::Any:
            return true;
        case ResultFilter::Answered:
            // A refusal passes here and under Failed as well: the station did answer, but did not
            // do what was asked. The two classes therefore overlap.
            return !broadcast && !record.stale && record.result >= 0;
        case ResultFilter::Failed:
            return !broadcast && (record.result < 0 || record.stale || IsRefusal(record));
        case ResultFilter::Timeout:
            return !broadcast && !record.stale && record.result == link_result::kTimeout;
        case ResultFilter::Crc:
            return !broadcast && record.result == link_result::kCrcError;
        case ResultFilter::Nak:
            return !broadcast && record.result == link_result::kNak;
        case ResultFilter::Busy:
            return !broadcast && record.result == link_result::kBusy;
    }
    return true;
}
