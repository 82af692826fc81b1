#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string_view>
#include <vector>

#include "3310/ro3310_dlg.h"
#include "3420/di3420_dlg.h"
#include "3480/da3480_dlg.h"
#include "7640/ri7640_dlg.h"
#include "command_sequences.h"
#include "console_services.h"
#include "prompts.h"
#include "station_container.h"
#include "station_models.h"
#include "station_page.h"

// Keeps every box and question it is shown; answers questions as the test chose.
class RecordingPrompts : public IPrompts {
  public:
    struct Shown {
        QString text;
        QString caption;
        bool question = false;
        bool operator==(const Shown&) const = default;
    };

    void Message(const QString& text, const QString& caption) override {
        shown.push_back({text, caption, false});
    }
    Answer Question(const QString& text, const QString& caption) override {
        shown.push_back({text, caption, true});
        return answer;
    }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }

    Answer answer = Answer::Cancel;
    std::vector<Shown> shown;
};

// Records what the pages ask of the console.
class RecordingConsole : public IConsoleServices {
  public:
    struct Submitted {
        QString text;
        int timeoutSeconds = 0;
        bool operator==(const Submitted&) const = default;
    };
    struct Notice {
        QString text;
        int seconds = 0;
        bool operator==(const Notice&) const = default;
    };

    int SubmitCommand(const QString& text, int timeoutSeconds) override {
        submitted.push_back({text, timeoutSeconds});
        return open ? 0 : -2;
    }
    int SubmitRangeCommand(const QString& text, int timeoutSeconds) override {
        submitted.push_back({QStringLiteral("range:") + text, timeoutSeconds});
        return open ? 0 : -2;
    }
    int ShowMessage(const QString& text, int seconds) override {
        notices.push_back({text, seconds});
        return 0;
    }
    int RecordSample(uint16_t, uint16_t, uint16_t) override { return 0; }
    void PostUnitChange(int unit) override { tempUnit = unit; }
    int TempUnit() const override { return tempUnit; }
    CurveSurface* Curve() override { return nullptr; }
    void InvalidateCurve() override {}
    IPrompts& Prompts() override { return prompts; }
    bool IsOpen() const override { return open; }
    uint8_t EndAddress() const override { return 0; }
    bool IsFileSending() const override { return false; }

    QStringList Texts() const {
        QStringList texts;
        for (const Submitted& s : submitted) {
            texts << s.text;
        }
        return texts;
    }
    void Clear() {
        submitted.clear();
        notices.clear();
        prompts.shown.clear();
    }

    bool open = true;
    int tempUnit = 0;
    std::vector<Submitted> submitted;
    std::vector<Notice> notices;
    RecordingPrompts prompts;
};

// Status flags a station reports with every positive reply.
struct Flags {
    int unit = 0;
    uint8_t tools = 0x11;  // low nibble channel 1, high nibble channel 2
    bool hotAirLocked = false;
    bool keypadToneOff = false;

    uint8_t B() const {
        return static_cast<uint8_t>((unit & 1) | (hotAirLocked ? 0x40 : 0) |
                                    (keypadToneOff ? 0x80 : 0));
    }
};

// A positive reply as the link hands it on: address, 'P', the code, flags, tool byte, data.
inline std::vector<uint8_t> Positive(const char* code, const Flags& flags,
                                     std::vector<uint8_t> data = {}) {
    std::vector<uint8_t> bytes{
        0x01,      'P',        static_cast<uint8_t>(code[0]), static_cast<uint8_t>(code[1]), 0x00,
        flags.B(), flags.tools};
    bytes.insert(bytes.end(), data.begin(), data.end());
    return bytes;
}

// Characters as bytes, embedded zeros included.
inline std::vector<uint8_t> Text(std::string_view text) {
    return {text.begin(), text.end()};
}

// 16-bit values, high byte first.
inline std::vector<uint8_t> Words(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int v : values) {
        bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return bytes;
}

inline void PrintTo(StationModel model, std::ostream* os) {
    *os << ModelName(model);
}

// A container of one model, shown in an active window with one of its settings pages open.
class SettingsPageTest : public ::testing::Test {
  protected:
    // Presses the page's toolbar button, opens the connection (which reads the page) and
    // answers the read with `flags`; then forgets what was sent.
    void Open(StationModel model, StationPage page, const Flags& flags = {}) {
        flags_ = flags;
        container_ = MakeContainer(model, console_);
        container_->resize(620, 560);
        container_->OnActivate();
        PressToolbar(page);  // connection closed: only shows the page
        container_->show();
        container_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(container_.get()));
        container_->OnPortStateChanged(1);
        AnswerSequence();
        console_.Clear();
    }

    void PressToolbar(StationPage page) {
        for (int i = 0; i < container_->PageCount(); ++i) {
            if (PageAt(container_->Model(), i) == page) {
                container_->findChild<QToolBar*>("toolbar")->actions()[i]->trigger();
                return;
            }
        }
        FAIL() << "no such page";
    }

    void Feed(const std::vector<uint8_t>& reply) {
        container_->OnCommandReply(reply.data(), static_cast<int>(reply.size()));
    }
    // A reply no decoder names: it only carries the status flags.
    void FeedFlags(const Flags& flags) {
        flags_ = flags;
        Feed(Positive("99", flags));
    }
    void AnswerSequence() {
        for (int i = 0; i < 20 && container_->State().sequenceIndex != -1; ++i) {
            Feed(Positive("99", flags_));
        }
    }

    CStationPage* Shown() const { return container_->Page(container_->State().shownPage); }

    template <typename W>
    W* Find(const QString& name) const {
        W* w = Shown()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QLineEdit* Edit(const QString& stem) const {
        return Find<QLineEdit>(QStringLiteral("edit_") + stem);
    }
    QAbstractButton* Button(const QString& name) const { return Find<QAbstractButton>(name); }

    void Type(const QString& stem, const QString& text) {
        if (QLineEdit* edit = Edit(stem)) {
            edit->setText(text);
        }
    }
    void Click(const QString& name) {
        if (QAbstractButton* button = Button(name)) {
            // Near the left edge: a check box takes clicks on its box and caption only.
            const QPoint where(std::min(10, button->width() / 2), button->height() / 2);
            QTest::mouseClick(button, Qt::LeftButton, {}, where);
        }
    }
    QString Focused() const {
        QWidget* w = QApplication::focusWidget();
        return w ? w->objectName() : QString();
    }

    StationRecord& Record() { return container_->State().record; }

    RecordingConsole console_;
    std::unique_ptr<CStationContainer> container_;
    Flags flags_;
};
