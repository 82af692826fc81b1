/*
 * Maps a command text to the function that carries it out. DispatchCommand splits the text into
 * family, sub-code and parameters, derives a channel index from the sub-code, and scans a constant
 * table for a row that matches both characters and the station's model. The row's handler then
 * does the checking and the work on the shared state, and its outcome is returned unchanged.
 */
#include <array>

#include "sim_command_handlers.h"

namespace {

// One routing rule; models is a bit mask that is tested against the mask of the station's model.
struct Entry {
    char family;
    char sub;
    uint8_t models;
    SimHandler handler;
};

// No family and sub-code pair occurs twice, so the order of rows does not matter. A handler that
// calls ctx.Channel may only stand in a row with sub-code '1' to '3', because otherwise the
// channel is -1 and would index outside the array.
constexpr std::array kCommands = std::to_array<Entry>({
    {'0', '0', kMaskAll, HandleFactoryReset},
    {'1', '0', kMaskAll, HandleStatus},
    {'1', 'A', kMaskAll, HandleReadLanguage},
    {'1', 'B', kMaskAll, HandleReadOffsets},
    {'1', 'C', kMaskSoldering, HandleReadShutdown},
    {'1', 'D', kMaskSoldering, HandleReadStandby},
    {'1', 'E', kMask7640, HandleReadHotAirShortcuts},
    {'1', 'F', kMaskSoldering, HandleReadShortcuts},
    {'1', 'G', kMask7640, HandleReadWorkTime},
    {'1', 'H', kMask7640, HandleReadRunProgress},
    {'1', 'J', kMaskAll, HandleReadLimits},
    {'2', '1', kMaskSoldering, HandleSwitchChannel},
    {'2', '2', kMask3480, HandleSwitchChannel},
    {'2', '3', kMask7640, HandleSwitchChannel},
    {'2', 'A', kMask3310, HandleSwitchSuctionGun},
    {'2', 'C', kMask7640, HandleSwitchPen},
    {'3', '1', kMaskSoldering, HandleSwitchChannel},
    {'3', '2', kMask3480, HandleSwitchChannel},
    {'3', '3', kMask7640, HandleSwitchChannel},
    {'3', 'A', kMask3310, HandleSwitchSuctionGun},
    {'3', 'C', kMask7640, HandleSwitchPen},
    {'4', '1', kMaskAll, HandleSystemSetting},
    {'4', '2', kMaskAll, HandleSystemSetting},
    {'4', '3', kMaskAll, HandleSystemSetting},
    {'4', '4', kMask7640, HandleSystemSetting},
    {'5', '1', kMaskSoldering, HandleSetTemperature},
    {'5', '2', kMask3480, HandleSetTemperature},
    {'5', '3', kMask7640, HandleSetTemperature},
    {'5', 'C', kMask7640, HandleSetAirFlow},
    {'6', '1', kMaskSoldering, HandleSetOffset},
    {'6', '2', kMask3480, HandleSetOffset},
    {'6', '3', kMask7640, HandleSetOffset},
    {'7', '1', kMaskSoldering, HandleSetShutdown},
    {'7', '2', kMask3480, HandleSetShutdown},
    {'8', '1', kMaskSoldering, HandleLock},
    {'8', '2', kMask3480, HandleLock},
    {'8', '3', kMask7640, HandleLock},
    {'9', '1', kMaskSoldering, HandleSetStandby},
    {'9', '2', kMask3480, HandleSetStandby},
    {'A', '3', kMask7640, HandleSetWorkTime},
    {'B', '1', kMaskSoldering, HandleSetShortcuts},
    {'B', '2', kMask3480, HandleSetShortcuts},
    {'B', '3', kMask7640, HandleSetHotAirShortcuts},
    {'C', '1', kMaskSoldering, HandleSetLimits},
    {'C', '2', kMask3480, HandleSetLimits},
    {'C', '3', kMask7640, HandleSetLimits},
    {'D', '1', kMask7640, HandleChooseProfile},
    {'D', '2', kMask7640, HandleReadProfile},
    {'E', '1', kMask7640, HandleWriteProfile},
    {'F', '1', kMask7640, HandleSaveFlash},
    {'F', '2', kMask7640, HandleSaveFlash},
    {'S', '1', kMaskAll, HandleReadVersion},
    {'S', '2', kMaskAll, HandleReadSerial},
});

}  // namespace

SimOutcome DispatchCommand(SimContext& ctx, std::string_view text) {
    if (text.size() < 3 || text[0] != 'C') {
        return SimOutcome::Refuse(kErrUndefined);
    }
    SimCommand cmd;
    cmd.family = text[1];
    cmd.sub = text[2];
    // A view into the caller's text, which has to outlive the handler call. "C51350" gives family
    // '5', sub-code '1', channel 0 and params "350".
    cmd.params = text.substr(3);
    if (cmd.sub >= '1' && cmd.sub <= '3') {
        cmd.channel = cmd.sub - '1';
    }
    for (const Entry& e : kCommands) {
        if (e.family == cmd.family && e.sub == cmd.sub && (e.models & ctx.info.mask) != 0) {
            return e.handler(ctx, cmd);
        }
    }
    // A command the model does not support gets the same code as one that does not exist.
    return SimOutcome::Refuse(kErrUndefined);
}
