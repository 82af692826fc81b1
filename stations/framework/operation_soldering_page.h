#pragma once

#include <span>
#include <vector>

#include "operation_channel.h"
#include "operation_page.h"

// The operation page of the soldering models 3310, 3420 and 3480: one set of channel controls,
// or two framed by "Channel1" and "Channel2".
class CSolderingOperationPage : public COperationPage {
    Q_OBJECT

  public:
    // One entry per channel, channel 1 first; the record holds two at most.
    CSolderingOperationPage(CStationContainer& container,
                            std::span<const OperationChannelIds> channels);

    void UpdateFromStation() override;

    // index 0 for channel 1; nullptr when the page has no such channel.
    COperationChannel* ChannelAt(int index) const;

  private:
    std::vector<COperationChannel*> channels_;
};
