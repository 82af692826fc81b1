#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "request_frame_reader.h"
#include "sim_bus.h"
#include "wake_pipe.h"
#include "wire_pace.h"

// Serves a bus on a pseudo terminal: the stations sit on the master side, and a console opens
// SlavePath() as its serial port. Runs on its own thread, so one process can serve several.
// With a pace, replies take the wire time a serial line of that speed would give them.
class PtyServer {
  public:
    explicit PtyServer(SimBus& bus, WirePace pace = {});
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pseudo terminal (raw mode, so no line discipline touches the bytes) and starts
    // the thread. False with a message in *error.
    bool Start(std::string* error);
    void Stop();
    const std::string& SlavePath() const { return slavePath_; }

  private:
    void Run();
    // requestBytes: the size of the request frame the reply answers.
    void Send(const ReplyWire& wire, size_t requestBytes);
    bool WriteAll(const SimBytes& bytes);

    SimBus& bus_;
    WirePace pace_;
    int master_ = -1;
    int slave_ = -1;  // kept open so the master never sees a hang-up between clients
    std::string slavePath_;
    WakePipe wake_;
    RequestFrameReader reader_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};
