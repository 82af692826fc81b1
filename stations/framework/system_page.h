#pragma once

#include "station_page.h"

class QCheckBox;
class QLabel;
class QRadioButton;

// Control numbers of a "sys set" page.
struct SystemPageIds {
    int chinese, english;
    int celsius, fahrenheit;
    int keypadTone;
    int factoryDefault;
    int saveFlash;  // 0: the model cannot save its system parameters
    int serialText, versionText;
    const char* languageCaption;
};

// The "sys set" page of every model: language, unit, keypad tone, factory reset, the serial
// and version numbers, and on model 7640 saving to flash. A click sends its command at once;
// the refresh only shows the station record and sends nothing.
class CSystemPage : public CStationPage {
    Q_OBJECT

  public:
    void UpdateFromStation() override;

  protected:
    CSystemPage(CStationContainer& container, const SystemPageIds& ids);

  private:
    void OnRadio(QRadioButton* button, const QString& command);
    void OnKeypadTone(bool ticked);
    void OnFactoryDefault();
    void OnSaveFlash();

    QRadioButton* chinese_ = nullptr;
    QRadioButton* english_ = nullptr;
    QRadioButton* celsius_ = nullptr;
    QRadioButton* fahrenheit_ = nullptr;
    QCheckBox* keypadTone_ = nullptr;
    QLabel* serial_ = nullptr;
    QLabel* version_ = nullptr;
};
