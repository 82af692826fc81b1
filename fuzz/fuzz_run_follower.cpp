// Feeds arbitrary station replies through the gateway's follower of 7640 profile runs: status
// replies and the replies to its run status and profile reads, in any order, with failed
// exchanges and stations that go offline between them. Every message it publishes is a JSON
// object on the run topic, and starts and ends alternate, beginning with a start.
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "run_follower.h"

namespace {

// Each reply is a length byte and that many bytes; these lengths stand for events instead.
constexpr uint8_t kFailedExchange = 0xFF;
constexpr uint8_t kStationLost = 0xFE;

class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Done() const { return at_ >= size_; }
    // The next reply in `reply`, or the event its length byte names.
    uint8_t Next(QByteArray& reply) {
        if (Done()) {
            return kFailedExchange;
        }
        const uint8_t length = data_[at_++];
        if (length == kFailedExchange || length == kStationLost) {
            return length;
        }
        const size_t n = std::min<size_t>(length, size_ - at_);
        reply = QByteArray(reinterpret_cast<const char*>(data_ + at_), static_cast<qsizetype>(n));
        at_ += n;
        return 0;
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class CheckingSink final : public IPublishSink {
  public:
    void Publish(const QString& topic, const QByteArray& payload, Delivery delivery) override {
        Check(topic == QStringLiteral("t/run") && delivery == Delivery::Event);
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(payload, &error);
        Check(error.error == QJsonParseError::NoError && doc.isObject());
        const QString event = doc.object().value(QStringLiteral("event")).toString();
        Check(event == (open_ ? QStringLiteral("end") : QStringLiteral("start")));
        open_ = !open_;
    }

  private:
    bool open_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckingSink sink;
    QDateTime now(QDate(2026, 3, 5), QTime(8, 0, 0), Qt::UTC);
    RunFollower follower(QStringLiteral("t/run"), 1, sink, [&now] { return now; });
    Input input(data, size);
    while (!input.Done()) {
        now = now.addSecs(1);
        QByteArray status;
        const uint8_t event = input.Next(status);
        if (event == kStationLost) {
            follower.OnStationLost();
            continue;
        }
        if (event == kFailedExchange) {
            continue;
        }
        follower.AfterStatus(status, [&input](const QString&, QByteArray& reply) {
            return input.Next(reply) == 0 ? 0 : -1;
        });
    }
    return 0;
}
