/*
 * Builds the system settings page and links its controls to station commands. A click on a setting
 * submits one command through the console, with a timeout looked up from the command text; the
 * factory reset asks first and then starts a sequence that the container carries on. Values travel
 * the other way in UpdateFromStation, which copies the decoded station record and identity texts
 * into the controls. The page keeps no settings of its own, so after a refused change the next
 * refresh shows the record's value again.
 */
#include "system_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "command_sequences.h"
#include "command_set.h"
#include "console_services.h"
#include "page_controls.h"
#include "prompts.h"
#include "station_container.h"

namespace {

const QString kResetQuestion = QStringLiteral("reset factory?");
const QString kWarningCaption = QStringLiteral("warning");
constexpr int kValueWidth = 160;
constexpr int kRowSpacing = 12;

// A group of two automatic radio buttons: ticking one unticks only its partner.
QGroupBox* RadioPair(const QString& caption, QRadioButton*& first, const QString& firstCaption,
                     int firstId, QRadioButton*& second, const QString& secondCaption, int secondId,
                     QWidget* parent) {
    // The group box is the parent of both buttons because Qt's automatic exclusion works among
    // radio buttons with the same parent; with the page as parent, choosing EN would also clear C
    // or F.
    QGroupBox* group = MakeGroup(caption, caption, parent);
    auto* row = new QHBoxLayout(group);
    first = MakeRadio(firstCaption, firstId, group);
    second = MakeRadio(secondCaption, secondId, group);
    row->addWidget(first);
    row->addWidget(second);
    row->addStretch(1);
    return group;
}

}  // namespace

// ids is read only during construction and need not outlive it; the click handlers capture just
// this. The controls end up as children of the page or its group boxes, so Qt deletes them with
// the page.
CSystemPage::CSystemPage(CStationContainer& container, const SystemPageIds& ids)
    : CStationPage(container) {
    auto* column = new QVBoxLayout(this);
    column->setSpacing(kRowSpacing);

    auto* settings = new QHBoxLayout;
    settings->addWidget(RadioPair(QString::fromLatin1(ids.languageCaption), chinese_,
                                  QStringLiteral("CN"), ids.chinese, english_, QStringLiteral("EN"),
                                  ids.english, this));
    settings->addWidget(RadioPair(QStringLiteral("Unit"), celsius_, QStringLiteral("C"),
                                  ids.celsius, fahrenheit_, QStringLiteral("F"), ids.fahrenheit,
                                  this));
    settings->addStretch(1);
    column->addLayout(settings);

    keypadTone_ = MakeCheckBox(QStringLiteral("Keypad Tone"), ids.keypadTone, this);
    column->addWidget(keypadTone_);

    auto* buttons = new QHBoxLayout;
    const QString factoryCaption = QStringLiteral("Fact Default");
    QPushButton* factory = MakeButton(factoryCaption, factoryCaption, ids.factoryDefault, this);
    buttons->addWidget(factory);
    // With saveFlash 0 no button is created, so nothing on the page can call OnSaveFlash.
    if (ids.saveFlash != 0) {
        const QString saveCaption = QStringLiteral("SaveFlash");
        QPushButton* save = MakeButton(saveCaption, saveCaption, ids.saveFlash, this);
        buttons->addWidget(save);
        connect(save, &QPushButton::clicked, this, [this] { OnSaveFlash(); });
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // "SN:" above "VN:", each label left of its text.
    auto* identity = new QGridLayout;
    serial_ = MakeValueText(QStringLiteral("SN"), ids.serialText, this);
    version_ = MakeValueText(QStringLiteral("VN"), ids.versionText, this);
    serial_->setMinimumWidth(kValueWidth);
    version_->setMinimumWidth(kValueWidth);
    identity->addWidget(MakeLabel(QStringLiteral("SN:"), QStringLiteral("SN"), this), 0, 0);
    identity->addWidget(serial_, 0, 1);
    identity->addWidget(MakeLabel(QStringLiteral("VN:"), QStringLiteral("VN"), this), 1, 0);
    identity->addWidget(version_, 1, 1);
    // Column 2 stays empty and takes the spare width, which keeps the values next to their labels.
    identity->setColumnStretch(2, 1);
    column->addLayout(identity);
    column->addStretch(1);

    // `clicked` comes from the user only, so a refresh that ticks a button sends nothing.
    connect(chinese_, &QRadioButton::clicked, this,
            [this] { OnRadio(chinese_, LanguageCommand(0)); });
    connect(english_, &QRadioButton::clicked, this,
            [this] { OnRadio(english_, LanguageCommand(1)); });
    connect(celsius_, &QRadioButton::clicked, this,
            [this] { OnRadio(celsius_, UnitCommand(kUnitCelsius)); });
    connect(fahrenheit_, &QRadioButton::clicked, this,
            [this] { OnRadio(fahrenheit_, UnitCommand(kUnitFahrenheit)); });
    connect(keypadTone_, &QCheckBox::clicked, this, [this](bool ticked) { OnKeypadTone(ticked); });
    connect(factory, &QPushButton::clicked, this, [this] { OnFactoryDefault(); });
}

// Clicking the button that is already ticked still emits clicked and leaves it ticked, so the
// command is sent again.
void CSystemPage::OnRadio(QRadioButton* button, const QString& command) {
    if (button->isChecked()) {
        Console().SubmitCommand(command, ReplyTimeoutSeconds(command));
    }
}

// The clicked signal carries the state after the click, so ticked is the setting being asked for.
void CSystemPage::OnKeypadTone(bool ticked) {
    const QString command = KeypadToneCommand(ticked);
    Console().SubmitCommand(command, ReplyTimeoutSeconds(command));
}

void CSystemPage::OnFactoryDefault() {
    if (Console().Prompts().Question(kResetQuestion, kWarningCaption) != IPrompts::Answer::Ok) {
        return;
    }
    // Replaces whatever read is pending; "C1A" follows the reset's positive reply.
    const SequencePlan plan = FactoryResetSequence();
    // Loaded before the first command goes out, so the follow-ups are ready when the container
    // handles its reply.
    LoadSequence(State(), plan.followUps);
    Console().SubmitCommand(plan.first, plan.firstTimeout);
}

void CSystemPage::OnSaveFlash() {
    Console().SubmitCommand(kSaveSystem, ReplyTimeoutSeconds(kSaveSystem));
}

void CSystemPage::UpdateFromStation() {
    const StationState& state = State();
    const StationRecord& r = state.record;
    // A language other than 0 or 1 leaves both radio buttons as they were, while any unit other
    // than kUnitFahrenheit is shown as Celsius.
    if (r.language == 0) {
        chinese_->setChecked(true);
    } else if (r.language == 1) {
        english_->setChecked(true);
    }
    (r.unit == kUnitFahrenheit ? fahrenheit_ : celsius_)->setChecked(true);
    // The record holds the tone inverted: keypadToneOff 0 ticks the box, any other value clears
    // it.
    keypadTone_->setChecked(r.keypadToneOff == 0);
    SetValueText(*serial_, state.serialText);
    SetValueText(*version_, state.versionText);
}
