#pragma once

#include "link_owner.h"
#include "settings_link.h"

class ConsoleCore;

// Settings exchanges through the console's own link: while it exists the console lends it the
// link, so the pages' polls and sequences hold back and every result of its requests comes here.
class ConsoleSettingsLink final : public ISettingsLink, public ILinkOwner {
  public:
    explicit ConsoleSettingsLink(ConsoleCore& core);
    ~ConsoleSettingsLink() override;
    ConsoleSettingsLink(const ConsoleSettingsLink&) = delete;
    ConsoleSettingsLink& operator=(const ConsoleSettingsLink&) = delete;

    void SetReceiver(Receiver receiver) override { receiver_ = std::move(receiver); }
    int Submit(uint8_t address, const QString& text, int timeoutSeconds) override;
    bool RequestMayStillArrive() const override;
    void OnOwnedResult(LinkResult result, const uint8_t* payload, int length) override;
    // The console is going away: nothing may reach it any more, not even the hand-back.
    void Forget() { core_ = nullptr; }

  private:
    ConsoleCore* core_;
    Receiver receiver_;
};
