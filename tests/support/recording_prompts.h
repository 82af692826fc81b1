/*
 * Stands in for the user's dialogs so that code which asks something runs unattended. Each call is
 * first added to one shared list and then answered at once from a public field, which a test sets
 * before the prompt comes up.
 */
#pragma once

#include <QString>
#include <QStringList>

#include "prompts.h"

// Answers every prompt as the test chose and keeps what it was asked.
class RecordingPrompts final : public IPrompts {
  public:
    // The fields vary with the kind: "open" keeps the filter as text and the extension as caption,
    // "folder" has no caption, and "save" joins title and filter with '|' and keeps the suggested
    // name as caption.
    struct Asked {
        QString kind;  // "message", "question", "open", "folder", "save"
        QString text;
        QString caption;
    };

    void Message(const QString& text, const QString& caption) override {
        asked.push_back({"message", text, caption});
    }
    Answer Question(const QString& text, const QString& caption) override {
        asked.push_back({"question", text, caption});
        return answer;
    }
    QString OpenFile(const QString& filter, const QString& ext) override {
        asked.push_back({"open", filter, ext});
        return openFile;
    }
    QString BrowseFolder(const QString& title) override {
        asked.push_back({"folder", title, {}});
        return folder;
    }
    QString SaveFile(const QString& title, const QString& filter,
                     const QString& suggested) override {
        asked.push_back({"save", title + QLatin1Char('|') + filter, suggested});
        return saveFile;
    }

    QStringList Messages() const {
        QStringList texts;
        for (const Asked& a : asked) {
            if (a.kind == QLatin1String("message"))
                texts << a.text;
        }
        return texts;
    }

    std::vector<Asked> asked;
    // The same answer serves every question until the test changes it.
    Answer answer = Answer::Ok;
    QString openFile;
    QString folder;
    QString saveFile;
};
