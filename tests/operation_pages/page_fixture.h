#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdint>
#include <memory>
#include <vector>

#include "3310/ro3310_dlg.h"
#include "3420/di3420_dlg.h"
#include "3480/da3480_dlg.h"
#include "7640/ri7640_dlg.h"
#include "console_services.h"
#include "prompts.h"
#include "station_container.h"
#include "station_models.h"
#include "station_page.h"

// Keeps every message box the page asks for.
class RecordingPrompts : public IPrompts {
  public:
    struct Box {
        QString text;
        QString caption;
        bool operator==(const Box&) const = default;
    };
    void Message(const QString& text, const QString& caption) override {
        boxes.push_back({text, caption});
    }
    Answer Question(const QString& text, const QString& caption) override {
        boxes.push_back({text, caption});
        return Answer::Cancel;
    }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }

    std::vector<Box> boxes;
};

// Records what the pages ask of the console; the address range and the file sender are set
// by the test.
class RecordingConsole : public IConsoleServices {
  public:
    struct Notice {
        QString text;
        int seconds;
        bool operator==(const Notice&) const = default;
    };

    int SubmitCommand(const QString& text, int timeoutSeconds) override {
        sent.append(text);
        timeouts.push_back(timeoutSeconds);
        return open ? 0 : -2;
    }
    int SubmitRangeCommand(const QString& text, int timeoutSeconds) override {
        rangeSent.append(text);
        timeouts.push_back(timeoutSeconds);
        return open ? 0 : -2;
    }
    int ShowMessage(const QString& text, int seconds) override {
        notices.push_back({text, seconds});
        return 0;
    }
    int RecordSample(uint16_t, uint16_t, uint16_t) override { return 0; }
    void PostUnitChange(int) override {}
    int TempUnit() const override { return 0; }
    CurveSurface* Curve() override { return nullptr; }
    void InvalidateCurve() override {}
    IPrompts& Prompts() override { return prompts; }
    bool IsOpen() const override { return open; }
    uint8_t EndAddress() const override { return endAddress; }
    bool IsFileSending() const override { return fileSending; }

    bool open = true;
    uint8_t endAddress = 0;
    bool fileSending = false;
    QStringList sent;
    QStringList rangeSent;
    std::vector<int> timeouts;
    std::vector<Notice> notices;
    RecordingPrompts prompts;
};

// A positive reply as the link hands it on: address, 'P', the command's two code characters,
// flags A, flags B, the tool byte.
inline std::vector<uint8_t> Accepted(const char* code, uint8_t flagsA, uint8_t flagsB,
                                     uint8_t tool) {
    return {0x01,   'P', static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]), flagsA,
            flagsB, tool};
}

// Flags B: unit (bit 0), channel 1..3 on (bits 1..3), channel 1..3 locked (bits 4..6).
inline uint8_t ChannelOn(int channel) {
    return static_cast<uint8_t>(1u << channel);
}
inline uint8_t ChannelLocked(int channel) {
    return static_cast<uint8_t>(1u << (channel + 3));
}
inline constexpr uint8_t kFahrenheit = 0x01;

// A container of the model with its operation page shown in an active window, so that the
// keyboard focus behaves as on screen. Polling stays off unless a test turns it on.
class OperationPageTest : public ::testing::Test {
  protected:
    void Open(StationModel model) {
        container = MakeContainer(model, console);
        container->OnActivate();
        container->show();
        QApplication::setActiveWindow(container.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(container.get()));
    }

    CStationPage& Page() const { return *container->Page(0); }
    StationRecord& Record() const { return container->State().record; }

    template <typename W>
    W* Find(const QString& objectName) const {
        W* w = Page().findChild<W*>(objectName);
        EXPECT_NE(w, nullptr) << objectName.toStdString();
        return w;
    }

    void Feed(const std::vector<uint8_t>& reply) {
        container->OnCommandReply(reply.data(), static_cast<int>(reply.size()));
    }

    // Types into the edit as a user would, replacing what it held.
    void Type(const QString& edit, const QString& text) {
        QLineEdit* field = Find<QLineEdit>(edit);
        ASSERT_NE(field, nullptr);
        field->clear();
        QTest::keyClicks(field, text);
    }

    void Click(const QString& button) {
        QAbstractButton* b = Find<QAbstractButton>(button);
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    bool HasFocus(const QString& objectName) const {
        QWidget* w = Find<QWidget>(objectName);
        return w != nullptr && QApplication::focusWidget() == w;
    }

    RecordingConsole console;
    std::unique_ptr<CStationContainer> container;
};
