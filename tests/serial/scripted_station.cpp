/*
 * Plays the far end of a serial line on a pseudo-terminal. The constructor opens the master side
 * and starts a thread that collects bytes, cuts request frames out of them, records their payloads
 * and writes the next queued answer. Test threads queue answers, write unasked bytes and copy the
 * recorded requests under the same mutex as that thread. An answer has to be queued before its
 * request arrives, because a request that finds the queue empty gets silence.
 */
#include "scripted_station.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "link_frame.h"

ScriptedStation::ScriptedStation() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) {
        return;
    }
    if (grantpt(master_) != 0 || unlockpt(master_) != 0 || ptsname(master_) == nullptr) {
        close(master_);
        master_ = -1;
        return;
    }
    slavePath_ = ptsname(master_);
    thread_ = std::thread([this] { Serve(); });
}

ScriptedStation::~ScriptedStation() {
    // The thread sees the flag at its next loop turn, up to about 20 ms of poll later, or after
    // the answer it is playing. The master is closed only after the join.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
    Vanish();
}

void ScriptedStation::Answer(std::vector<Piece> pieces) {
    std::lock_guard guard(lock_);
    script_.push_back(std::move(pieces));
}

void ScriptedStation::WriteNow(const Bytes& bytes) {
    std::lock_guard guard(lock_);
    if (master_ >= 0) {
        [[maybe_unused]] const ssize_t n = write(master_, bytes.data(), bytes.size());
    }
}

void ScriptedStation::Vanish() {
    std::lock_guard guard(lock_);
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

std::vector<Bytes> ScriptedStation::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void ScriptedStation::Serve() {
    while (!stop_) {
        int fd = -1;
        {
            std::lock_guard guard(lock_);
            fd = master_;
        }
        if (fd < 0) {
            return;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, 20);
        if (ready <= 0 || (p.revents & POLLIN) == 0) {
            // Nobody holds the slave side yet (hang-up): look again shortly.
            if (ready > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            continue;
        }
        uint8_t chunk[512];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        pending_.insert(pending_.end(), chunk, chunk + n);
        TakeFrames();
    }
}

void ScriptedStation::TakeFrames() {
    // A request frame: F2, length (2 bytes, big-endian), payload, CRC (2 bytes).
    while (pending_.size() >= 3) {
        if (pending_[0] != kFrameStart) {
            pending_.erase(pending_.begin());
            continue;
        }
        // The length counts the payload alone; the start byte, two length bytes and two CRC bytes
        // add 5. F2 00 05 gives n = 5, so the frame is complete at 10 bytes.
        const size_t n = pending_[1] * 256u + pending_[2];
        if (pending_.size() < n + 5) {
            return;
        }
        std::vector<Piece> answer;
        {
            std::lock_guard guard(lock_);
            requests_.emplace_back(pending_.begin() + 3, pending_.begin() + 3 + n);
            if (!script_.empty()) {
                answer = std::move(script_.front());
                script_.pop_front();
            }
        }
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n + 5));
        // The pauses run without the lock, so tests can queue or read meanwhile. WriteNow takes
        // the non-recursive mutex itself, so holding it here would deadlock.
        for (const Piece& piece : answer) {
            std::this_thread::sleep_for(piece.pause);
            WriteNow(piece.bytes);
        }
    }
}

Bytes MakeReply(uint8_t status, const std::string& payload) {
    Bytes reply(payload.size() + 6);
    const LinkResult n = BuildReply(status, reinterpret_cast<const uint8_t*>(payload.data()),
                                    static_cast<int>(payload.size()), reply.data());
    // Cuts the buffer to the size BuildReply gave; a result of zero or less yields an empty reply.
    reply.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return reply;
}
