/*
 * Shows the console's questions as modal Qt dialogs over the owner window and returns the user's
 * choice to the caller once the dialog closes. A cancelled file or folder dialog gives an empty
 * string, which callers must take as "do nothing".
 */
#include "qt_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

void QtPrompts::Message(const QString& text, const QString& caption) {
    QMessageBox::information(owner_, caption, text, QMessageBox::Ok);
}

IPrompts::Answer QtPrompts::Question(const QString& text, const QString& caption) {
    // Cancel is the default button, so Enter does not confirm by accident, and closing the box or
    // pressing Escape also counts as Cancel.
    const auto button = QMessageBox::warning(
        owner_, caption, text, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel);
    return button == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

QString QtPrompts::OpenFile(const QString& filter, const QString& defaultExtension) {
    QFileDialog dialog(owner_);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultExtension);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return {};
    }
    return dialog.selectedFiles().first();
}

QString QtPrompts::BrowseFolder(const QString& title) {
    return QFileDialog::getExistingDirectory(owner_, title);
}

QString QtPrompts::SaveFile(const QString& filter, const QString& suggested) {
    return QFileDialog::getSaveFileName(owner_, QString(), suggested, filter);
}
