#pragma once

#include "prompts.h"

class QWidget;

// The window build's prompts: Qt's modal boxes and file dialogs, owned by the console.
class QtPrompts final : public IPrompts {
  public:
    explicit QtPrompts(QWidget* owner) : owner_(owner) {}
    void Message(const QString& text, const QString& caption) override;
    Answer Question(const QString& text, const QString& caption) override;
    QString OpenFile(const QString& filter, const QString& defaultExtension) override;
    QString BrowseFolder(const QString& title) override;
    QString SaveFile(const QString& filter, const QString& suggested) override;

  private:
    QWidget* owner_;
};
