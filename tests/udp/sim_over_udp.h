/*
 * Runs the simulated bus behind a real UDP server, so that a test can talk to it through a socket
 * and count what arrived. The constructor adds one station and attaches the log before the server
 * starts, so early requests are logged too. The count comes from reading the log file back, one
 * line per request.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "request_log.h"
#include "sim_bus.h"
#include "udp_server.h"

// A simulated bus served on 127.0.0.1 (a free port), logging every request it receives.
class SimOverUdp {
  public:
    explicit SimOverUdp(int model, int address = 1) {
        // The process id and this counter keep log files apart between parallel runs and between
        // objects in one run.
        static std::atomic<int> serial{0};
        logPath_ =
            (std::filesystem::temp_directory_path() / ("zr_udp_test_" + std::to_string(getpid()) +
                                                       "_" + std::to_string(++serial) + ".jsonl"))
                .string();
        std::string error;
        bus.AddStation(model, address);
        bus.SetRequestLog(RequestLog::Open(logPath_, &error));
        ok_ = server.Start("127.0.0.1", 0, &error);
    }
    ~SimOverUdp() {
        server.Stop();
        std::filesystem::remove(logPath_);
    }

    bool Ok() const { return ok_; }
    uint16_t Port() const { return server.Port(); }
    // Requests the bus received so far.
    int Requests() const {
        std::ifstream in(logPath_);
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        return lines;
    }

    SimBus bus;
    UdpServer server{bus};

  private:
    std::string logPath_;
    bool ok_ = false;
};
