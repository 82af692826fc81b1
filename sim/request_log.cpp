/*
 * Writes requests as JSON lines that another process can read while this one runs. Open hands out
 * a log only when its file is open, and Append formats an entry and writes it under the lock.
 */
#include "request_log.h"

#include <cstdio>
#include <ctime>

namespace {

std::string IsoTime(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(t.time_since_epoch()).count();
    // Splits the count: 1500 ms becomes second 1 and the fraction .500.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms % 1000));
    return text;
}

// Command texts may hold any byte; everything outside printable ASCII is escaped.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::unique_ptr<RequestLog> RequestLog::Open(const std::string& path, std::string* error) {
    // Append mode keeps the lines of earlier runs.
    std::ofstream file(path, std::ios::app | std::ios::binary);
    if (!file) {
        if (error != nullptr) {
            *error = "cannot open the log file " + path;
        }
        return nullptr;
    }
    // The constructor is private, so make_unique could not reach it.
    return std::unique_ptr<RequestLog>(new RequestLog(std::move(file)));
}

void RequestLog::Append(const RequestLogEntry& entry) {
    // Formatting needs no shared state and stays outside the lock. Text and line end go out as one
    // string, so lines from two threads cannot mix.
    const std::string line = FormatLine(entry) + "\n";
    std::lock_guard guard(lock_);
    file_ << line;
    file_.flush();
}

std::string RequestLog::FormatLine(const RequestLogEntry& entry) {
    return "{\"time\":" + JsonString(IsoTime(entry.time)) +
           ",\"address\":" + std::to_string(entry.address) +
           ",\"command\":" + JsonString(entry.command) + ",\"fault\":" + JsonString(entry.fault) +
           ",\"reply\":" + JsonString(entry.reply) + "}";
}
