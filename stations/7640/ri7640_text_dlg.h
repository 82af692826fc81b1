#pragma once

#include <array>

#include "operation_page.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The hot-air operation page of model 7640: hot air and pen on and off, set temperature and air
// flow, the three stored shortcuts, and one-key switching of every station in the address range.
class CRi7640_TextDlg : public COperationPage {
    Q_OBJECT

  public:
    explicit CRi7640_TextDlg(CStationContainer& container);

    void UpdateFromStation() override;

    void OnOpenClicked();
    void OnPenClicked();
    void OnSetTempe();
    void OnSetAir();
    // k: shortcut 0..2.
    void OnShortcut(int k);
    void OnOneKeyOpen();
    void OnOneKeyPen();

  protected:
  private:
    void BuildLayout();
    // Sends on or off to the range and flips the caption; the caption is the only state.
    void ToggleOneKey(QPushButton* button, const QString& openCaption, const QString& closeCaption,
                      const QString& onCommand, const QString& offCommand);

    QGroupBox* onOffGroup_ = nullptr;
    QCheckBox* open_ = nullptr;
    QCheckBox* pen_ = nullptr;
    QLabel* setTempeLabel_ = nullptr;
    QLineEdit* setTempe_ = nullptr;
    QPushButton* setTempeButton_ = nullptr;
    QLabel* setAirLabel_ = nullptr;
    QLineEdit* setAir_ = nullptr;
    QPushButton* setAirButton_ = nullptr;
    QLabel* runStatusLabel_ = nullptr;
    QLabel* runStatus_ = nullptr;
    QLabel* tempeLabel_ = nullptr;
    QLabel* tempe_ = nullptr;
    QLabel* airLabel_ = nullptr;
    QLabel* air_ = nullptr;
    QGroupBox* shortcutGroup_ = nullptr;
    std::array<QPushButton*, 3> shortcuts_{};
    QGroupBox* oneKeyGroup_ = nullptr;
    QPushButton* oneKeyOpen_ = nullptr;
    QPushButton* oneKeyPen_ = nullptr;
};
