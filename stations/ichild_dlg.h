#pragma once

#include <cstdint>

// How the console reaches the selected station container. Slot order matters to nobody here,
// but is kept as the console documents it.
class IChildDlg {
  public:
    virtual ~IChildDlg() = default;
    virtual void OnActivate() = 0;
    virtual void OnDeactivate() = 0;
    virtual int OnStatusQueryReply(const uint8_t* bytes, int length) = 0;
    virtual int OnCommandReply(const uint8_t* bytes, int length) = 0;
    virtual int OnAltCommandReply(const uint8_t* bytes, int length) = 0;
    virtual int OnPortStateChanged(int open) = 0;
    virtual void OnLinkLost() = 0;
    virtual void OnReplyError() = 0;
};
