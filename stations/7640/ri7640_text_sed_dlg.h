#pragma once

#include <array>

#include "command_set.h"
#include "station_page.h"

class QCheckBox;
class QLineEdit;

// The "text set" page of model 7640: the hot air's offset, timing work, limits and three
// shortcuts of temperature and air flow, its temperature lock, and saving to flash.
class CRi7640_TextSedDlg : public CStationPage {
    Q_OBJECT

  public:
    explicit CRi7640_TextSedDlg(CStationContainer& container);

    void UpdateFromStation() override;

  private:
    void Apply(const CommandOutcome& outcome);
    QWidget* FieldOf(InputField field, int index) const;

    void OnOffsetSet();
    void OnTimingSet();
    void OnLimitsSet();
    void OnShortcutSet();
    void OnTempeLock(bool ticked);
    void OnSaveFlash();

    QLineEdit* offset_ = nullptr;
    QLineEdit* timing_ = nullptr;
    QLineEdit* lower_ = nullptr;
    QLineEdit* upper_ = nullptr;
    std::array<QLineEdit*, 3> shortcutTemps_{};
    std::array<QLineEdit*, 3> shortcutAirs_{};
    QCheckBox* tempeLock_ = nullptr;
};
