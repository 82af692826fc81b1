// The traffic panel's timer tick, shown on the offscreen platform with 10,000 rows held: a tick
// with nothing new (the console polls once a second, the panel looks four times a second) and a
// tick that takes one new status poll.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include "prompts.h"
#include "status_poll_record.h"
#include "traffic_log.h"
#include "traffic_panel.h"

namespace {

class NoPrompts final : public IPrompts {
  public:
    void Message(const QString&, const QString&) override {}
    Answer Question(const QString&, const QString&) override { return Answer::Cancel; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }
};

class ShownPanel {
  public:
    ShownPanel()
        : record_(StatusPollRecord(1'700'000'000'000)),
          panel_(
              log_, [] { return StationModel::Da3480; }, prompts_, nullptr) {
        for (int i = 0; i < TrafficLog::kDefaultCapacity; ++i) {
            Add();
        }
        panel_.resize(1300, 300);
        panel_.show();
        panel_.Pull();
        QApplication::processEvents();
    }

    // One more poll, a second after the last.
    void Add() {
        record_.startedMs += 1000;
        log_.OnExchange(record_);
    }
    // The tick and the repaint it asked for.
    void Tick() {
        panel_.Pull();
        QApplication::processEvents();
    }
    int Rows() { return panel_.model().rowCount(); }

  private:
    NoPrompts prompts_;
    TrafficLog log_;
    ExchangeRecord record_;
    TrafficPanel panel_;
};

void BM_IdleTick(benchmark::State& state) {
    ShownPanel panel;
    for (auto _ : state) {
        panel.Tick();
    }
    state.counters["rows"] = panel.Rows();
}

void BM_TickWithOneExchange(benchmark::State& state) {
    ShownPanel panel;
    for (auto _ : state) {
        panel.Add();
        panel.Tick();
    }
    state.counters["rows"] = panel.Rows();
}

BENCHMARK(BM_IdleTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickWithOneExchange)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
