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
    // The same, opening in `folder` (that of the path the control holds now); a chooser that
    // has no place to open answers as the plain one.
    virtual QString OpenFileIn(const QString& /*folder*/, const QString& filter,
                               const QString& defaultExtension) {
        return OpenFile(filter, defaultExtension);
    }
    virtual QString BrowseFolderIn(const QString& /*folder*/, const QString& title) {
        return BrowseFolder(title);
    }
    // Save-file dialog titled `title`, opening at `suggested` (a file or folder path); empty
    // when cancelled, and from a chooser that has no dialog to show.
    virtual QString SaveFile(const QString& /*title*/, const QString& /*filter*/,
                             const QString& /*suggested*/) {
        return {};
    }
};

// The application's name, used as the caption of input-error boxes.
inline const QString kAppCaption = QStringLiteral("ZR_Tool");
