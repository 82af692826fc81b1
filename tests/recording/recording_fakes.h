#pragma once

#include <QDateTime>
#include <QString>
#include <utility>
#include <vector>

#include "clock.h"
#include "prompts.h"

// A clock that stands still until the test moves it.
class SteppableClock final : public IClock {
  public:
    explicit SteppableClock(QDateTime start) : now_(std::move(start)) {}
    QDateTime Now() const override { return now_; }
    void Advance(int seconds) { now_ = now_.addSecs(seconds); }

  private:
    QDateTime now_;
};

// Answers every prompt as the test chose and keeps what it was asked.
class RecordingPrompts final : public IPrompts {
  public:
    struct Shown {
        QString text;
        QString caption;
    };

    void Message(const QString& text, const QString& caption) override {
        messages.push_back({text, caption});
    }
    Answer Question(const QString& text, const QString& caption) override {
        questions.push_back({text, caption});
        return Answer::Cancel;
    }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString& title) override {
        browseTitles.push_back(title);
        return folderAnswer;
    }

    QString folderAnswer;
    std::vector<Shown> messages;
    std::vector<Shown> questions;
    std::vector<QString> browseTitles;
};
