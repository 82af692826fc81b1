/*
 * Puts a button with a three-entry menu into the console and turns each choice into a run of the
 * settings window. Each handler gives up at once while a run is going on, then gathers what it
 * needs: a file through the prompts, the model from the console's combo box and the addresses from
 * the core. Only then does it start the dialog. A cancelled choice ends the handler silently, and
 * a file that cannot be used ends it with a message. After an apply the dialog hands back the
 * settings it read, and TakeReadBack carries them into the console's record.
 */
#include "settings_menu.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

#include "console_controls.h"
#include "console_core.h"
#include "prompts.h"
#include "settings_dlg.h"
#include "settings_file.h"
#include "settings_file_read.h"
#include "settings_plan.h"
#include "station_container.h"
#include "station_page.h"

namespace {

const QString kFilter = QStringLiteral("Station settings (*.json)");

// The layout under `root` that holds `widget` directly.
QBoxLayout* LayoutHolding(QLayout* root, QWidget* widget) {
    if (!root) {
        return nullptr;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(root); box && box->indexOf(widget) >= 0) {
        return box;
    }
    // Depth first. A plain widget item has no layout(), so the recursion gets null and answers
    // "not found"; layouts inside child widgets are not searched.
    for (int i = 0; i < root->count(); ++i) {
        if (QBoxLayout* found = LayoutHolding(root->itemAt(i)->layout(), widget)) {
            return found;
        }
    }
    return nullptr;
}

// Three digits with leading zeros: 7 gives "007".
QString Address(int address) {
    return QString::asprintf("%03d", address);
}

}  // namespace

CSettingsMenu::CSettingsMenu(QWidget* console, ConsoleControls& controls, ConsoleCore& core,
                             IPrompts& prompts, const IClock& clock, ContainerOf containerOf)
    : QObject(console),
      model_(controls.model),
      core_(core),
      prompts_(prompts),
      containerOf_(std::move(containerOf)) {
    QWidget* besides = controls.cmdFile;
    button_ = new QToolButton(console);
    button_->setObjectName(QStringLiteral("Settings"));
    button_->setText(QStringLiteral("Settings"));
    button_->setAccessibleName(QStringLiteral("Settings"));
    button_->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button_);
    menu->addAction(QStringLiteral("Save settings..."), this, &CSettingsMenu::OnSave);
    menu->addAction(QStringLiteral("Compare..."), this, &CSettingsMenu::OnCompare);
    menu->addAction(QStringLiteral("Apply..."), this, &CSettingsMenu::OnApply);
    button_->setMenu(menu);
    // The controls sit in the console's body (above any panel of the splitter).
    QWidget* body = controls.body ? controls.body : console;
    if (QBoxLayout* layout = LayoutHolding(body->layout(), besides)) {
        layout->insertWidget(layout->indexOf(besides) + 1, button_, 0, Qt::AlignRight);
    }

    // The console owns the dialog as its Qt parent, so the destructor here does not delete it.
    dialog_ = new CSettingsDlg(core, prompts, clock, console);
    dialog_->SetReadBackSink([this](const StationSettings& s) { TakeReadBack(s); });
}

CSettingsMenu::~CSettingsMenu() = default;

QString CSettingsMenu::ChooseSaveFile() {
    QString path = prompts_.SaveFile(QStringLiteral("Save settings"), kFilter, QString());
    // A new name typed without a suffix gets the filter's; a file chosen as it is stays that.
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty() && !QFileInfo::exists(path)) {
        path += QStringLiteral(".json");
    }
    return path;
}

int CSettingsMenu::SelectedModelIndex() const {
    // A combo box without a selection reports -1, which becomes 0. The callers cast the result to
    // StationModel, so the combo's order has to match that enum.
    return std::clamp(model_->currentIndex(), 0, kStationModelCount - 1);
}

// nullopt means either cancelled or already reported to the user, so callers return without a
// message of their own.
std::optional<std::pair<StationSettings, QString>> CSettingsMenu::OpenSettingsFile() {
    const QString path = prompts_.OpenFile(kFilter, QStringLiteral("json"));
    if (path.isEmpty()) {
        return std::nullopt;
    }
    QString error;
    const std::optional<QByteArray> bytes = ReadSettingsFile(path, &error);
    if (!bytes) {
        prompts_.Message(error, kAppCaption);
        return std::nullopt;
    }
    std::optional<StationSettings> file = SettingsFromJson(*bytes, &error);
    if (!file) {
        prompts_.Message(QStringLiteral("%1: %2").arg(path, error), kAppCaption);
        return std::nullopt;
    }
    return std::make_pair(std::move(*file), path);
}

// The container is looked up by the model in the settings, not by the combo box, whose selection
// may differ by the time the run ends.
void CSettingsMenu::TakeReadBack(const StationSettings& settings) {
    CStationContainer* container =
        containerOf_ ? containerOf_(static_cast<int>(settings.model)) : nullptr;
    if (!container) {
        return;
    }
    PutSettingsIntoRecord(settings, container->State().record);
    // The record is updated even when no page is shown; a shown page is refreshed after it.
    if (CStationPage* shown = container->Page(container->State().shownPage)) {
        shown->UpdateFromStation();
    }
}

void CSettingsMenu::OnSave() {
    if (dialog_->IsRunning()) {
        return;
    }
    const QString path = ChooseSaveFile();
    if (path.isEmpty()) {
        return;
    }
    dialog_->StartSave(static_cast<StationModel>(SelectedModelIndex()), core_.stationAddress(),
                       path);
}

void CSettingsMenu::OnCompare() {
    if (dialog_->IsRunning()) {
        return;
    }
    if (const auto file = OpenSettingsFile()) {
        dialog_->StartCompare(static_cast<StationModel>(SelectedModelIndex()),
                              core_.stationAddress(), file->first);
    }
}

void CSettingsMenu::OnApply() {
    if (dialog_->IsRunning()) {
        return;
    }
    const auto opened = OpenSettingsFile();
    if (!opened) {
        return;
    }
    const StationSettings& file = opened->first;
    const auto model = static_cast<StationModel>(SelectedModelIndex());
    // Refused files never get as far as the question.
    const SettingsWritePlan plan = BuildWritePlan(file, model);
    if (!plan.Ok()) {
        prompts_.Message(plan.refusal, kAppCaption);
        return;
    }
    const int first = core_.stationAddress();
    const int end = core_.endAddress();
    // An end address at or below the first means one station: 5 with end 0 gives 5 to 5, 5 with
    // end 8 gives 5 to 8.
    const int last = end > first ? end : first;
    const QString where = last > first
                              ? QStringLiteral("the stations at addresses %1 to %2")
                                    .arg(Address(first), Address(last))
                              : QStringLiteral("the station at address %1").arg(Address(first));
    const QString question =
        QStringLiteral("write the %1 settings to %2?").arg(ModelNumber(model), where);
    if (prompts_.Question(question, QStringLiteral("warning")) != IPrompts::Answer::Ok) {
        return;
    }
    // Model and addresses were read before the question, so the run gets exactly what the user
    // confirmed.
    dialog_->StartApply(model, file, first, last, opened->second);
}
