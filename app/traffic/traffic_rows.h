#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "exchange_record.h"
#include "station_model.h"
#include "traffic_log.h"

// One exchange as the traffic monitor lists it.
struct TrafficRow {
    QString time;       // local "HH:mm:ss.zzz"
    QString interface;  // "RS232", "USB", "ethernet", "ethernet_udp"
    QString address;    // "%03d"
    QString command;    // the request text without its address byte
    QString reply;      // "%02X " per reply byte, "..." when longer than what was kept
    QString meaning;    // ReplyMeaning, or empty
    QString result;     // "ok", "refused", "stale reply", "broadcast", or the failure words
    QString roundTrip;  // milliseconds, "0.42 ms"
};

// Without a model only the verdict and the command's code of a reply are read.
// The interface's name as the console's selector shows it.
QString InterfaceName(TransportKind kind);

TrafficRow FormatTrafficRow(const ExchangeRecord& record, std::optional<StationModel> model);

// Column captions, in the order of the CSV and the table.
QStringList TrafficColumns();
QStringList TrafficRowFields(const TrafficRow& row);
// One field, in the columns' order; empty past the last.
QString TrafficRowField(const TrafficRow& row, int column);

// The rows as CSV: a header line, then one line per row, each ending in CR LF like the
// recording; fields with a comma or a quote are quoted.
QByteArray TrafficCsv(const std::vector<TrafficRow>& rows);

// Health columns and one row's texts.
QStringList HealthColumns();
QStringList HealthRowFields(const StationHealth& health);

// An exchange the station answered with its refusal ('N'): answered, and still a failure.
bool IsRefusal(const ExchangeRecord& record);

// The filter of the monitor: an address (-1 any) and a result class. "failed" takes in
// refusals and stale replies too.
enum class ResultFilter { Any, Answered, Failed, Timeout, Crc, Nak, Busy };
bool PassesFilter(const ExchangeRecord& record, int address, ResultFilter result);
