#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QToolBar>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "7640/ri7640_dlg.h"
#include "command_sequences.h"
#include "console_services.h"
#include "curve_surface.h"
#include "recording_prompts.h"
#include "station_container.h"
#include "station_models.h"
#include "station_page.h"

// Records what the 7640 container and its profile pages ask of the console; the curve is a
// real surface of the console's size, so tests read its scale and pixels.
class ProfileConsole : public IConsoleServices {
  public:
    struct Notice {
        QString text;
        int seconds = 0;
        bool operator==(const Notice&) const = default;
    };

    ProfileConsole() {
        curve.InitCurve(kCurveWidth, kCurveHeight);
        curve.SetScale(0, 100);
    }

    int SubmitCommand(const QString& text, int timeoutSeconds) override {
        sent << text;
        timeouts.push_back(timeoutSeconds);
        return open ? 0 : -2;
    }
    int SubmitRangeCommand(const QString& text, int) override {
        sent << QStringLiteral("range:") + text;
        return open ? 0 : -2;
    }
    int ShowMessage(const QString& text, int seconds) override {
        notices.push_back({text, seconds});
        return 0;
    }
    int RecordSample(uint16_t, uint16_t, uint16_t) override { return 0; }
    void PostUnitChange(int) override {}
    int TempUnit() const override { return 0; }
    CurveSurface* Curve() override { return &curve; }
    void InvalidateCurve() override { ++invalidations; }
    IPrompts& Prompts() override { return prompts; }
    bool IsOpen() const override { return open; }
    uint8_t EndAddress() const override { return endAddress; }
    bool IsFileSending() const override { return fileSending; }

    void Clear() {
        sent.clear();
        timeouts.clear();
        notices.clear();
        prompts.asked.clear();
    }

    static constexpr int kCurveWidth = 460;
    static constexpr int kCurveHeight = 470;

    bool open = true;
    uint8_t endAddress = 0;
    bool fileSending = false;
    QStringList sent;
    std::vector<int> timeouts;
    std::vector<Notice> notices;
    int invalidations = 0;
    RecordingPrompts prompts;
    CurveSurface curve;
};

struct Point {
    int time;
    int temp;
    int air;
};

// Status flags B: unit in bit 0, channel 3 (hot air) on in bit 3.
inline constexpr uint8_t kFahrenheit = 0x01;
inline constexpr uint8_t kHotAirOn = 0x08;

// A positive reply as the link hands it on: address, 'P', the code, flags A, flags B, the
// tool byte, then the data.
inline std::vector<uint8_t> Positive(const char* code, std::vector<uint8_t> data = {},
                                     uint8_t flagsB = 0) {
    std::vector<uint8_t> bytes{
        0x01,   'P', static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]), 0x00,
        flagsB, 0x01};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

inline void PutWord(std::vector<uint8_t>& d, int v) {
    d.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    d.push_back(static_cast<uint8_t>(v & 0xFF));
}

// The profile reply "D2": number in two digits, point count, total time, the points.
inline std::vector<uint8_t> ProfileReply(int number, std::initializer_list<Point> points,
                                         uint8_t flagsB = 0) {
    std::vector<uint8_t> d{static_cast<uint8_t>('0' + number / 10),
                           static_cast<uint8_t>('0' + number % 10),
                           static_cast<uint8_t>(points.size())};
    int total = 0;
    for (const Point& p : points) {
        total += p.time;
    }
    PutWord(d, total);
    for (const Point& p : points) {
        PutWord(d, p.time);
        PutWord(d, p.temp);
        d.push_back(static_cast<uint8_t>(p.air));
    }
    return Positive("D2", d, flagsB);
}

// The run status "1H": profile as a raw byte, temperature, air, elapsed tenths of a second.
inline std::vector<uint8_t> RunStatus(int profile, int temp, int air, int seconds) {
    std::vector<uint8_t> d{static_cast<uint8_t>(profile)};
    PutWord(d, temp);
    d.push_back(static_cast<uint8_t>(air));
    PutWord(d, seconds * 10);
    return Positive("1H", d);
}

// A 7640 container in an active window, connected, with one of its profile pages shown and
// its read answered. The runner's polling is off unless a test turns it on.
class ProfilePageTest : public ::testing::Test {
  protected:
    void Show(StationPage page) {
        container_ = MakeContainer(StationModel::Ri7640, console_);
        container_->resize(720, 520);
        container_->OnActivate();
        container_->show();
        QApplication::setActiveWindow(container_.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(container_.get()));
        container_->OnPortStateChanged(1);
        AnswerSequence();
        Press(page);
        AnswerSequence();
        ASSERT_EQ(PageAt(StationModel::Ri7640, State().shownPage), page);
        if (auto* runner = qobject_cast<CPollingPage*>(Shown())) {
            runner->pollingEnabled = 0;
        }
        console_.Clear();
    }

    void Press(StationPage page) {
        for (int i = 0; i < container_->PageCount(); ++i) {
            if (PageAt(StationModel::Ri7640, i) == page) {
                container_->findChild<QToolBar*>("toolbar")->actions()[i]->trigger();
                return;
            }
        }
        FAIL() << "no such page";
    }

    void Feed(const std::vector<uint8_t>& reply) {
        container_->OnCommandReply(reply.data(), static_cast<int>(reply.size()));
    }
    // Acknowledges every pending step with a reply that only carries the status flags.
    void AnswerSequence(uint8_t flagsB = 0) {
        for (int i = 0; i < 40 && State().sequenceIndex != -1; ++i) {
            Feed(Positive("99", {}, flagsB));
        }
    }

    StationState& State() const { return container_->State(); }
    StationRecord& Record() const { return State().record; }
    CStationPage* Shown() const { return container_->Page(State().shownPage); }

    template <typename W>
    W* Find(const QString& name) const {
        W* w = Shown()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QWidget* ById(int controlId) const {
        for (QWidget* w : Shown()->findChildren<QWidget*>()) {
            if (w->property("controlId").toInt() == controlId) {
                return w;
            }
        }
        return nullptr;
    }
    QString TextOf(const QString& name) const {
        if (auto* edit = Shown()->findChild<QLineEdit*>(name)) {
            return edit->text();
        }
        if (auto* label = Shown()->findChild<QLabel*>(name)) {
            return label->text();
        }
        ADD_FAILURE() << "no text " << name.toStdString();
        return {};
    }
    // A user's choice in a drop-down list.
    void Choose(const QString& list, int index) {
        QComboBox* box = Find<QComboBox>(list);
        ASSERT_NE(box, nullptr);
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    ProfileConsole console_;
    std::unique_ptr<CStationContainer> container_;
};
