#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

#include "station_settings.h"

class CSettingsDlg;
class ConsoleCore;
class CStationContainer;
struct ConsoleControls;
class IClock;
class IPrompts;
class QAction;
class QComboBox;
class QToolButton;
class QWidget;

// The console's "Settings" button beside the command-file group, with "Save settings...",
// "Compare..." and "Apply...": picks the file, checks it, asks before writing and hands the run
// to the settings window. The station is the selected model at AddrStart (to AddrEnd for Apply).
class CSettingsMenu : public QObject {
    Q_OBJECT

  public:
    // The console's station container of a model; nullptr while there is none.
    using ContainerOf = std::function<CStationContainer*(int model)>;

    // Places the button right under the command-file group.
    CSettingsMenu(QWidget* console, ConsoleControls& controls, ConsoleCore& core, IPrompts& prompts,
                  const IClock& clock, ContainerOf containerOf);
    ~CSettingsMenu() override;

    void OnSave();
    void OnCompare();
    void OnApply();

    QToolButton* button() const { return button_; }
    CSettingsDlg* dialog() const { return dialog_; }

  private:
    // The file picked and read, and its path.
    std::optional<std::pair<StationSettings, QString>> OpenSettingsFile();
    // Brings the selected container's record up to date after an apply.
    void TakeReadBack(const StationSettings& settings);
    int SelectedModelIndex() const;
    // The file name for "Save settings...", asked through the prompts; empty cancels.
    QString ChooseSaveFile();

    QComboBox* model_;
    ConsoleCore& core_;
    IPrompts& prompts_;
    ContainerOf containerOf_;
    QToolButton* button_ = nullptr;
    CSettingsDlg* dialog_ = nullptr;  // child of the console
};
