/*
 * Writes each exchange it is handed as one line of fields joined by " | ".
 */
#include "cli_trace.h"

#include <QStringList>

#include "model_table.h"
#include "traffic_rows.h"

CliTracer::CliTracer(int modelNumber, std::FILE* out)
    : model_(ModelOfNumber(modelNumber)), out_(out) {}

void CliTracer::OnExchange(const ExchangeRecord& record) {
    const QByteArray line =
        TrafficRowFields(FormatTrafficRow(record, model_)).join(QStringLiteral(" | ")).toUtf8();
    // Held over print and flush, so lines from different threads do not mix.
    std::lock_guard guard(lock_);
    std::fprintf(out_, "%s\n", line.constData());
    std::fflush(out_);
}
