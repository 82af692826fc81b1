#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using Bytes = std::vector<uint8_t>;

// One piece of a scripted answer: bytes written to the line after a pause.
struct Piece {
    std::chrono::milliseconds pause{0};
    Bytes bytes;
};

// A station on the master side of a pseudo-terminal: for every request frame it reads, it
// plays the next scripted answer (or stays silent when none is left).
class ScriptedStation {
  public:
    ScriptedStation();
    ~ScriptedStation();
    ScriptedStation(const ScriptedStation&) = delete;
    ScriptedStation& operator=(const ScriptedStation&) = delete;

    bool ok() const { return master_ >= 0; }
    const std::string& slavePath() const { return slavePath_; }

    void Answer(std::vector<Piece> pieces);
    void AnswerWith(const Bytes& reply) { Answer({Piece{{}, reply}}); }
    // Writes bytes to the line now, unasked.
    void WriteNow(const Bytes& bytes);
    // Closes the master side: the port vanishes for whoever holds the slave.
    void Vanish();

    // Payloads (address byte and command text) of the frames received so far.
    std::vector<Bytes> Requests() const;

  private:
    void Serve();
    void TakeFrames();

    int master_ = -1;
    std::string slavePath_;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::deque<std::vector<Piece>> script_;
    std::vector<Bytes> requests_;
    Bytes pending_;
    std::thread thread_;
};

// A reply with the given status byte and payload text, framed and checked.
Bytes MakeReply(uint8_t status, const std::string& payload);
