// The gateway's follower of 7640 runs with scripted station replies: what it asks, and when a
// heating is no run to announce.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdint>
#include <deque>
#include <vector>

#include "run_follower.h"

namespace {

constexpr uint8_t kHotAirOn = 0x08;  // status flags B, bit 3: channel 3 switched on

QByteArray Reply(char group, char sub, bool on, const std::vector<uint8_t>& data) {
    QByteArray r;
    r.append('\1').append('P').append(group).append(sub);
    r.append('\0').append(static_cast<char>(on ? kHotAirOn : 0)).append('\0');
    for (const uint8_t b : data) {
        r.append(static_cast<char>(b));
    }
    return r;
}
QByteArray Status(bool on) {
    return Reply('1', '0', on, std::vector<uint8_t>(17, 0));
}
// Profile 2 at `seconds` into its run, at 150 degrees.
QByteArray RunStatus(int seconds) {
    const int tenths = seconds * 10;
    return Reply(
        '1', 'H', true,
        {2, 0, 150, 50, static_cast<uint8_t>(tenths >> 8), static_cast<uint8_t>(tenths & 0xFF)});
}
// Profile 2: 5 s to 150, 5 s to 200.
QByteArray Profile() {
    return Reply('D', '2', true, {'0', '2', 2, 0, 10, 0, 5, 0, 150, 50, 0, 5, 0, 200, 60});
}

// The station's serial, as "CS2" answers it: 14 characters.
QByteArray Serial() {
    const QByteArray text = "ZR7640-0042   ";
    return Reply('S', '2', true, std::vector<uint8_t>(text.begin(), text.end()));
}

class Recorder final : public IPublishSink {
  public:
    void Publish(const QString&, const QByteArray& payload, Delivery) override {
        const QJsonObject o = QJsonDocument::fromJson(payload).object();
        events.push_back(o.value(QStringLiteral("event")).toString().toStdString());
        serials.push_back(o.value(QStringLiteral("serial")).toString().toStdString());
    }
    std::vector<std::string> events;
    std::vector<std::string> serials;
};

class Script {
  public:
    Script() : follower_(QStringLiteral("t/run"), 1, sink, [this] { return now_; }) {}
    // One poll: the status, then whatever the follower asks, answered from `answers`.
    void Poll(bool on, std::deque<QByteArray> answers = {}) {
        now_ = now_.addSecs(1);
        follower_.AfterStatus(Status(on), [&](const QString& text, QByteArray& reply) {
            asked.push_back(text.toStdString());
            if (answers.empty()) {
                return -1;
            }
            reply = answers.front();
            answers.pop_front();
            return 0;
        });
    }
    void Lose() { follower_.OnStationLost(); }

    Recorder sink;
    std::vector<std::string> asked;

  private:
    QDateTime now_{QDate(2026, 3, 5), QTime(8, 0, 0), Qt::UTC};
    RunFollower follower_;
};

TEST(RunFollower, HotAirWithoutProgressIsNoRunAndItsProfileIsReadOnce) {
    Script s;
    s.Poll(false);
    s.Poll(true, {RunStatus(40), Serial(), Profile()});
    for (int i = 0; i < 3; ++i) {
        s.Poll(true, {RunStatus(40)});  // a stale time: the runner takes no sample
    }
    s.Poll(false);
    EXPECT_TRUE(s.sink.events.empty());
    EXPECT_EQ(s.asked, (std::vector<std::string>{"C1H", "CS2", "CD202", "C1H", "C1H", "C1H"}));
}

TEST(RunFollower, AHeatingAfterTheStationWasOfflineIsNotFollowedTheNextOneIs) {
    Script s;
    s.Poll(true, {RunStatus(0), Serial(), Profile()});
    s.Poll(true, {RunStatus(1)});
    EXPECT_EQ(s.sink.events, (std::vector<std::string>{"start"}));
    s.Lose();
    EXPECT_EQ(s.sink.events, (std::vector<std::string>{"start", "end"}));
    // Both events name the station by its serial.
    EXPECT_EQ(s.sink.serials, (std::vector<std::string>{"ZR7640-0042", "ZR7640-0042"}));

    s.asked.clear();
    s.Poll(true, {RunStatus(3)});  // back within the run: nothing asked, nothing announced
    s.Poll(true, {RunStatus(4)});
    EXPECT_TRUE(s.asked.empty());
    s.Poll(false);
    s.Poll(true, {RunStatus(0), Profile()});
    s.Poll(true, {RunStatus(1)});
    // The serial is known from the first run: not asked again.
    EXPECT_EQ(s.asked, (std::vector<std::string>{"C1H", "CD202", "C1H"}));
    EXPECT_EQ(s.sink.events, (std::vector<std::string>{"start", "end", "start"}));
}

}  // namespace
