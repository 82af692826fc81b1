/*
 * Stands in for the console and its dialogs so that station containers can run without a port or a
 * user. Submitted commands, messages and unit changes are appended to public lists, samples and
 * invalidations are counted, and tests read these afterwards. The open flag and the curve pointer
 * are set from outside to steer the answers. Reply and Positive build the payloads that travel the
 * other way, into the container.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

#include "console_services.h"
#include "curve_surface.h"
#include "prompts.h"

// Answers as a user who dismisses each dialog: Cancel or an empty path, without blocking.
class NoPrompts : public IPrompts {
  public:
    void Message(const QString&, const QString&) override {}
    Answer Question(const QString&, const QString&) override { return Answer::Cancel; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }
};

// Records what a container asks of the console.
class FakeConsole : public IConsoleServices {
  public:
    struct Message {
        QString text;
        int seconds;
        bool operator==(const Message&) const = default;
    };

    // The text is recorded even when open is false; only the result changes, from 0 to -2.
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
        messages.push_back({text, seconds});
        return 0;
    }
    int RecordSample(uint16_t, uint16_t, uint16_t) override {
        ++samples;
        return 0;
    }
    void PostUnitChange(int unit) override { unitChanges.push_back(unit); }
    // Feeds the last posted unit back, so a change is visible to the next query; 0 until one is
    // posted.
    int TempUnit() const override { return unitChanges.empty() ? 0 : unitChanges.back(); }
    CurveSurface* Curve() override { return curve; }
    void InvalidateCurve() override { ++invalidations; }
    IPrompts& Prompts() override { return prompts; }
    bool IsOpen() const override { return open; }
    uint8_t EndAddress() const override { return 0; }
    bool IsFileSending() const override { return false; }

    bool open = true;
    // Not owned; the test must keep the surface alive while it is set.
    CurveSurface* curve = nullptr;
    QStringList sent;
    QStringList rangeSent;
    // Shared by both submit methods, so its indexes match those of sent only while no range
    // command was submitted.
    std::vector<int> timeouts;
    std::vector<Message> messages;
    std::vector<int> unitChanges;
    int samples = 0;
    int invalidations = 0;
    NoPrompts prompts;
};

// A reply payload as the link hands it on: address, 'P' or 'N', the two code characters,
// then (positive) flags A, flags B, tool byte and data, or (refused) the error code.
inline std::vector<uint8_t> Reply(char ack, const char* code, std::vector<uint8_t> rest = {}) {
    std::vector<uint8_t> bytes{0x01, static_cast<uint8_t>(ack), static_cast<uint8_t>(code[0]),
                               static_cast<uint8_t>(code[1])};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

inline std::vector<uint8_t> Positive(const char* code, uint8_t flagsB = 0) {
    return Reply('P', code, {0x00, flagsB, 0x01});
}
