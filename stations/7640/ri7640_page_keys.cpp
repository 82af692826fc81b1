/*
 * Return, keypad Enter and Escape are accepted and reported as taken; other keys stay untouched.
 */
#include "ri7640_page_keys.h"

#include <QKeyEvent>

bool TakeDialogKey(QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            event.accept();
            return true;
        default:
            return false;
    }
}
