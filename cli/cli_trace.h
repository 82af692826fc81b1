#pragma once

#include <cstdio>
#include <mutex>
#include <optional>

#include "exchange_record.h"
#include "station_model.h"

// zr_cli --trace: each exchange as the console's traffic monitor lists it, one line on stderr.
class CliTracer final : public IExchangeObserver {
  public:
    // modelNumber 3310, 3420, 3480 or 7640 reads status replies; 0 only verdicts.
    explicit CliTracer(int modelNumber, std::FILE* out = stderr);
    void OnExchange(const ExchangeRecord& record) override;

  private:
    std::optional<StationModel> model_;
    std::FILE* out_;
    std::mutex lock_;
};
