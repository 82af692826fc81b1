#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

struct RequestLogEntry {
    std::chrono::system_clock::time_point time;
    int address = 0;
    std::string command;
    std::string fault = "none";
    std::string reply = "none";  // "P", "N" or "none"
};

// Appends one JSON line per request to a file, flushed line by line, so that a test can read
// which commands arrived and in which order while the simulator still runs.
class RequestLog {
  public:
    // nullptr with a message in *error when the file cannot be opened for appending.
    static std::unique_ptr<RequestLog> Open(const std::string& path, std::string* error);

    void Append(const RequestLogEntry& entry);

    // {"time":"2024-05-01T12:00:00.000Z","address":1,"command":"C10","fault":"none","reply":"P"}
    static std::string FormatLine(const RequestLogEntry& entry);

  private:
    explicit RequestLog(std::ofstream file) : file_(std::move(file)) {}

    std::mutex lock_;
    std::ofstream file_;
};
