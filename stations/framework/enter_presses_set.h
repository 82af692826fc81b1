#pragma once

class QPushButton;
class QWidget;

// Enter in a value field of the page presses that field's "Set": the "Set" button made for it
// (its description is the field's name), else the one "Set" of the group box the field is in.
// A field with neither keeps Enter to itself.
void PressSetOnEnter(QWidget& page);

// Enter (Return or the keypad's) in `field` clicks `button` and goes no further.
void PressOnEnter(QWidget& field, QPushButton& button);
