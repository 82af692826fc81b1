#pragma once

#include <QString>
#include <QStringList>

#include <functional>

#include "command_set.h"

class IConsoleServices;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

// Controls of the station pages. Each gets a stable object name built from its kind and its
// accessible name ("edit_Channel2_TempeOffset", "button_Channel2_TempeOffset_Set"), so that
// tests and screen readers find it, and keeps the station's control number as the property
// "controlId".

// "Channel2 TempeOffset" -> "Channel2_TempeOffset": letters and digits kept, the rest '_'.
QString ObjectNameStem(const QString& accessibleName);

QGroupBox* MakeGroup(const QString& caption, const QString& stem, QWidget* parent);
QLabel* MakeLabel(const QString& text, const QString& stem, QWidget* parent);
// Single line, any text, scrolls when the text is longer than the field.
QLineEdit* MakeEdit(const QString& accessibleName, int controlId, QWidget* parent);
// `purpose` tells apart the page's many "Set" buttons (it becomes the description).
QPushButton* MakeButton(const QString& caption, const QString& purpose, int controlId,
                        QWidget* parent);
QCheckBox* MakeCheckBox(const QString& caption, int controlId, QWidget* parent);
QRadioButton* MakeRadio(const QString& caption, int controlId, QWidget* parent);
// A drop-down list holding `items`, the first one selected.
QComboBox* MakeDropDown(const QString& accessibleName, int controlId, const QStringList& items,
                        QWidget* parent);
// A read-only text showing a station value; `label` is the caption beside it.
QLabel* MakeValueText(const QString& label, int controlId, QWidget* parent);
// Shows `value` and lets a screen reader read it out.
void SetValueText(QLabel& text, const QString& value);
// Greys out (live false) or enables again every value text under root; the texts stay.
void SetReadoutsLive(QWidget& root, bool live);

// What a "Set" button does with the command set's answer: submit the text, or show the
// refusal in a message box and put the focus on the field `fieldOf` names. Returns the
// submit result, or 1 when nothing was submitted.
int ApplyOutcome(IConsoleServices& console, const CommandOutcome& outcome,
                 const std::function<QWidget*(InputField, int)>& fieldOf);
