#pragma once

#include <QString>

// Every message box, question and file or folder chooser goes through this, so that tests can
// answer them. The window build shows Qt dialogs.
class IPrompts {
  public:
    enum class Answer { Ok, Cancel };
    virtual ~IPrompts() = default;
    // Modal box with an OK button.
    virtual void Message(const QString& text, const QString& caption) = 0;
    // OK/Cancel question.
    virtual Answer Question(const QString& text, const QString& caption) = 0;
    // Open-file dialog; empty when cancelled.
    virtual QString OpenFile(const QString& filter, const QString& defaultExtension) = 0;
    // Folder browser; empty when cancelled.
    virtual QString BrowseFolder(const QString& title) = 0;
    // Save-file dialog starting at `suggested`; empty when cancelled. Prompts that never save
    // (most test fakes) cancel.
    virtual QString SaveFile(const QString& filter, const QString& suggested) {
        (void)filter;
        (void)suggested;
        return {};
    }
};

// The application's name, used as the caption of input-error boxes.
inline const QString kAppCaption = QStringLiteral("ZR_Tool");
