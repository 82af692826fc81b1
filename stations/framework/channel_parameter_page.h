#pragma once

#include <array>
#include <span>
#include <vector>

#include "command_set.h"
#include "station_page.h"

class QGridLayout;
class QLineEdit;
class QWidget;

// Control numbers of one channel of a soldering station's "text set" page.
struct ChannelParameterIds {
    int offset, offsetSet;
    int shutdown, shutdownSet;
    int standbyTemperature, standbyDelay, standbySet;
    std::array<int, 3> shortcuts;  // shortcut 1, 2, 3
    int shortcutSet;
    int lower, upper, limitsSet;
};

// The "text set" page of models 3310, 3420 and 3480: offset, shutdown delay, standby, three
// shortcuts and the limits of each channel, each block with its own "Set". The page keeps no
// values: it checks and sends the field texts and shows the container's station record.
class CChannelParameterPage : public CStationPage {
    Q_OBJECT

  public:
    void UpdateFromStation() override;

  protected:
    // One block per entry, channel 1 first; two blocks are stacked in the groups "Channel1"
    // and "Channel2".
    CChannelParameterPage(CStationContainer& container,
                          std::span<const ChannelParameterIds> channels);

  private:
    struct ChannelFields {
        Channel channel;
        QLineEdit* offset = nullptr;
        QLineEdit* shutdown = nullptr;
        QLineEdit* standbyTemperature = nullptr;
        QLineEdit* standbyDelay = nullptr;
        std::array<QLineEdit*, 3> shortcuts{};
        QLineEdit* lower = nullptr;
        QLineEdit* upper = nullptr;
    };

    void BuildChannel(size_t index, const ChannelParameterIds& ids, const QString& prefix,
                      QWidget* area, QGridLayout* grid);
    void Apply(const ChannelFields& fields, const CommandOutcome& outcome);

    void OnOffsetSet(size_t index);
    void OnShutdownSet(size_t index);
    void OnStandbySet(size_t index);
    void OnShortcutSet(size_t index);
    void OnLimitsSet(size_t index);

    std::vector<ChannelFields> channels_;
};
