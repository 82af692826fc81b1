#pragma once

// Told what a container has just handled, by features that follow the station without sending
// anything (the profile run records). The container calls it after its own handling.
class IStationObserver {
  public:
    virtual ~IStationObserver() = default;
    // A reply was handled; the container's LastReply() and State() show it.
    virtual void AfterReply() = 0;
    // A refused or failed exchange that leaves the connection open.
    virtual void AfterReplyError() = 0;
    // The connection closed or was lost.
    virtual void AfterConnectionLost() = 0;
};
