#pragma once

class QKeyEvent;

// Enter and Escape end a dialog; on a page they would close the console. True when the key
// was one of them and has been taken.
bool TakeDialogKey(QKeyEvent& event);
