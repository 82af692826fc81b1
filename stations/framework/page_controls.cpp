/*
 * Builds the widgets of the station pages and carries out what a command check decided. The
 * factories store names, descriptions and properties on the widgets, and other code finds them by
 * these: SetReadoutsLive looks for the property that MakeValueText sets. ApplyOutcome is the way
 * from a button to the station: it submits the command, or explains the refusal and leads the user
 * back to the field.
 */
#include "page_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "console_services.h"
#include "prompts.h"

namespace {

const char* const kControlId = "controlId";
// Marks a value text, so that a page's read-outs can be greyed out together.
const char* const kReadout = "readout";
constexpr int kEditWidth = 64;

// Returns the widget in its own type, so that a factory can go on setting it up. A control number
// of 0 means none and leaves the property unset.
template <typename W>
W* Named(W* w, const QString& kind, const QString& accessibleName, int controlId) {
    w->setObjectName(kind + u'_' + ObjectNameStem(accessibleName));
    w->setAccessibleName(accessibleName);
    if (controlId != 0) {
        w->setProperty(kControlId, controlId);
    }
    return w;
}

}  // namespace

// Characters are replaced one for one, so names that differ only in punctuation get the same stem:
// "A-B" and "A B" both give "A_B".
QString ObjectNameStem(const QString& accessibleName) {
    QString stem = accessibleName;
    for (QChar& c : stem) {
        if (!c.isLetterOrNumber()) {
            c = u'_';
        }
    }
    return stem;
}

QGroupBox* MakeGroup(const QString& caption, const QString& stem, QWidget* parent) {
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(QStringLiteral("group_") + ObjectNameStem(stem));
    // A frame without a caption gets no accessible name; its stem still gives it an object name.
    if (!caption.isEmpty()) {
        group->setAccessibleName(caption);
    }
    return group;
}

QLabel* MakeLabel(const QString& text, const QString& stem, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("label_") + ObjectNameStem(stem));
    return label;
}

QLineEdit* MakeEdit(const QString& accessibleName, int controlId, QWidget* parent) {
    auto* edit = Named(new QLineEdit(parent), QStringLiteral("edit"), accessibleName, controlId);
    edit->setFixedWidth(kEditWidth);
    return edit;
}

// PressSetOnEnter compares the description with a field's accessible name, so the purpose of a
// "Set" button must be spelled exactly like the name of its field.
QPushButton* MakeButton(const QString& caption, const QString& purpose, int controlId,
                        QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    // Equal caption and purpose are not doubled: "Open" with "Open" gives "button_Open".
    const QString stem = caption == purpose ? caption : purpose + u' ' + caption;
    button->setObjectName(QStringLiteral("button_") + ObjectNameStem(stem));
    button->setAccessibleName(caption);
    button->setAccessibleDescription(purpose);
    button->setProperty(kControlId, controlId);
    // Enter in a field of the page must not press a button of it.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QCheckBox* MakeCheckBox(const QString& caption, int controlId, QWidget* parent) {
    return Named(new QCheckBox(caption, parent), QStringLiteral("check"), caption, controlId);
}

QRadioButton* MakeRadio(const QString& caption, int controlId, QWidget* parent) {
    return Named(new QRadioButton(caption, parent), QStringLiteral("radio"), caption, controlId);
}

QComboBox* MakeDropDown(const QString& accessibleName, int controlId, const QStringList& items,
                        QWidget* parent) {
    auto* list = Named(new QComboBox(parent), QStringLiteral("list"), accessibleName, controlId);
    list->addItems(items);
    // An empty list has no entry to select, hence -1.
    list->setCurrentIndex(items.isEmpty() ? -1 : 0);
    return list;
}

QLabel* MakeValueText(const QString& label, int controlId, QWidget* parent) {
    auto* text = new QLabel(parent);
    text->setObjectName(QStringLiteral("value_") + ObjectNameStem(label));
    // The caption goes into the description because the accessible name is taken by the value,
    // which SetValueText fills in.
    text->setAccessibleDescription(label);
    text->setProperty(kControlId, controlId);
    text->setProperty(kReadout, true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Characters such as '<' in a value are shown as they are, not read as markup.
    text->setTextFormat(Qt::PlainText);
    return text;
}

void SetValueText(QLabel& text, const QString& value) {
    text.setText(value);
    text.setAccessibleName(value);
}

// Searches the whole tree below root, so it serves a single page as well as a container with all
// its pages.
void SetReadoutsLive(QWidget& root, bool live) {
    for (QLabel* text : root.findChildren<QLabel*>()) {
        if (text->property(kReadout).toBool()) {
            text->setEnabled(live);
        }
    }
}

int ApplyOutcome(IConsoleServices& console, const CommandOutcome& outcome,
                 const std::function<QWidget*(InputField, int)>& fieldOf) {
    switch (outcome.kind) {
        case CommandOutcome::Kind::Send:
            // Notices do not hold the command back: they are shown first and the text is still
            // submitted.
            for (const QString& notice : outcome.notices) {
                console.ShowMessage(notice, kClampNoticeSeconds);
            }
            return console.SubmitCommand(outcome.text, ReplyTimeoutSeconds(outcome.text));
        case CommandOutcome::Kind::Refuse:
            if (!outcome.message.isEmpty()) {
                console.Prompts().Message(outcome.message, kAppCaption);
            }
            // An empty fieldOf must not be called, as std::function would throw. It may also
            // return nullptr, and then the focus stays where it is.
            if (QWidget* field = fieldOf ? fieldOf(outcome.focus, outcome.focusIndex) : nullptr) {
                field->setFocus(Qt::OtherFocusReason);
                // Typing then replaces the value that was refused.
                if (auto* edit = qobject_cast<QLineEdit*>(field)) {
                    edit->selectAll();
                }
            }
            return 1;
        // Nothing is sent or shown; the caller gets the same 1 as after a refusal.
        case CommandOutcome::Kind::Skip:
            break;
    }
    return 1;
}
