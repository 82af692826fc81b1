#pragma once

// Whether the console's connection is open, kept apart from any widget: the Open/Close button
// shows it and nothing reads it back from the button's caption. "ethernet_udp" opens no link;
// its Open only switches the console into broadcasting, which this records as well.
class ConnectionState {
  public:
    // A link was opened or closed (serial, USB, "ethernet").
    void SetLinkOpen(bool open) { linkOpen_ = open; }
    // "ethernet_udp"'s Open/Close pressed: on, then off again.
    void ToggleBroadcasting() { broadcasting_ = !broadcasting_; }

    bool linkOpen() const { return linkOpen_; }
    bool broadcasting() const { return broadcasting_; }
    // What the Open/Close button says: "Close" while either is on.
    bool ShowsClose() const { return linkOpen_ || broadcasting_; }

  private:
    bool linkOpen_ = false;
    bool broadcasting_ = false;
};
