/*
 * Passes settings requests to the console core and its results to a receiver, and is registered
 * with the core as link owner from construction to destruction.
 */
#include "console_settings_link.h"

#include "console_core.h"

ConsoleSettingsLink::ConsoleSettingsLink(ConsoleCore& core) : core_(&core) {
    core_->SetLinkOwner(this);
}

ConsoleSettingsLink::~ConsoleSettingsLink() {
    if (core_) {
        core_->SetLinkOwner(nullptr);
    }
}

int ConsoleSettingsLink::Submit(uint8_t address, const QString& text, int timeoutSeconds) {
    // Without a core nothing is submitted and the result is -2.
    return core_ ? core_->SubmitOwned(address, text, timeoutSeconds) : -2;
}

void ConsoleSettingsLink::OnOwnedResult(LinkResult result, const uint8_t* payload, int length) {
    if (receiver_) {
        receiver_(result, payload, length);
    }
}

bool ConsoleSettingsLink::RequestMayStillArrive() const {
    return core_ != nullptr && core_->RequestMayStillArrive();
}
