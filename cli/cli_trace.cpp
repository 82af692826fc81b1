#include "cli_trace.h"

#include <QStringList>

#include "traffic_rows.h"

namespace {

std::optional<StationModel> ModelOf(int number) {
    switch (number) {
        case 3480:
            return StationModel::Da3480;
        case 7640:
            return StationModel::Ri7640;
        case 3420:
            return StationModel::Di3420;
        case 3310:
            return StationModel::Ro3310;
        default:
            return std::nullopt;
    }
}

}  // namespace

CliTracer::CliTracer(int modelNumber, std::FILE* out) : model_(ModelOf(modelNumber)), out_(out) {}

void CliTracer::OnExchange(const ExchangeRecord& record) {
    const QByteArray line =
        TrafficRowFields(FormatTrafficRow(record, model_)).join(QStringLiteral(" | ")).toUtf8();
    std::lock_guard guard(lock_);
    std::fprintf(out_, "%s\n", line.constData());
    std::fflush(out_);
}
