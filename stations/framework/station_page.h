#pragma once

#include <QWidget>

class CStationContainer;
class IConsoleServices;
struct StationState;

// A page under a container's toolbar. It shows the container's station record and sends its
// commands through the console.
class CStationPage : public QWidget {
    Q_OBJECT

  public:
    explicit CStationPage(CStationContainer& container);

    // Fills the page's controls from the station record.
    virtual void UpdateFromStation() {}

  protected:
    CStationContainer& Container() const { return container_; }
    StationState& State() const;
    IConsoleServices& Console() const;

  private:
    CStationContainer& container_;
};

// A page whose one-second timer asks the station for its status while the container lets it.
class CPollingPage : public CStationPage {
    Q_OBJECT

  public:
    using CStationPage::CStationPage;

    // Set and cleared by the container only.
    int pollingEnabled = 0;
};
