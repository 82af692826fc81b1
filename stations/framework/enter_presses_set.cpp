/*
 * Lets Enter in an input field act as a click on a chosen button, through an event filter
 * installed on the field. PressSetOnEnter goes over the line edits of a page and pairs each with a
 * button found by SetButtonOf, while PressOnEnter takes the pair from its caller. Pairs are fixed
 * at the call, so fields and buttons added to a page later are not covered.
 */
#include "enter_presses_set.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <vector>

namespace {

// Takes Enter from its field, so that neither the field's page nor the dialog sees it as well.
class EnterFilter final : public QObject {
  public:
    // The field becomes the filter's parent, so the filter is deleted along with the field.
    EnterFilter(QWidget* field, QPushButton* set) : QObject(field), set_(set) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, which is masked out here. Ctrl+Enter or
        // Shift+Enter still counts as modified and passes on.
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods != Qt::NoModifier ||
            (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)) {
            return QObject::eventFilter(watched, event);
        }
        // Null once the button has been destroyed before the field.
        if (set_) {
            set_->click();  // as a click: a disabled button does nothing
        }
        return true;
    }

  private:
    QPointer<QPushButton> set_;
};

bool IsSet(const QPushButton* button) {
    return button->text() == QLatin1String("Set");
}

QPushButton* SetButtonOf(QLineEdit& field, QWidget& page) {
    for (QPushButton* button : page.findChildren<QPushButton*>()) {
        if (IsSet(button) && button->accessibleDescription() == field.accessibleName()) {
            return button;
        }
    }
    // The nearest group box decides: with two "Set" buttons in it the answer is nullptr, and outer
    // boxes are not tried.
    for (QWidget* area = field.parentWidget(); area != nullptr && area != &page;
         area = area->parentWidget()) {
        if (qobject_cast<QGroupBox*>(area) == nullptr) {
            continue;
        }
        std::vector<QPushButton*> sets;
        for (QPushButton* button : area->findChildren<QPushButton*>()) {
            if (IsSet(button)) {
                sets.push_back(button);
            }
        }
        return sets.size() == 1 ? sets.front() : nullptr;
    }
    return nullptr;
}

}  // namespace

void PressSetOnEnter(QWidget& page) {
    for (QLineEdit* field : page.findChildren<QLineEdit*>()) {
        if (QPushButton* set = SetButtonOf(*field, page)) {
            field->installEventFilter(new EnterFilter(field, set));
        }
    }
}

void PressOnEnter(QWidget& field, QPushButton& button) {
    field.installEventFilter(new EnterFilter(&field, &button));
}
