/*
 * Sorts gateway log lines into three priorities by the phrases they contain and puts either that
 * priority or a time in front of them, depending on whether stderr leads to the journal. The
 * phrases are parts of messages worded elsewhere in the gateway, so rewording a message can change
 * its priority without any error.
 */
#include "log_priority.h"

#include <QByteArray>
#include <QList>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>

namespace {

constexpr int kError = 3;
constexpr int kWarning = 4;
constexpr int kInfo = 6;

}  // namespace

int LogPriority(const QString& line) {
    static const std::array<const char*, 6> kErrors = {"zr_gateway: ",
                                                       "does not start again",
                                                       "command result(s) dropped",
                                                       "cannot bound the socket",
                                                       ": TLS: ",
                                                       "refused the connection"};
    static const std::array<const char*, 12> kWarnings = {"lost the broker",
                                                          "cannot be reached",
                                                          "another client uses client id",
                                                          "does not answer",
                                                          "is gone",
                                                          "refused",
                                                          "ignored",
                                                          "not run",
                                                          "confirmed ",
                                                          "does not take MQTT 5",
                                                          "retrying every",
                                                          "cannot open"};
    // Errors are searched first because the phrases overlap: "broker h:1883 refused the
    // connection: ..." also contains "refused", yet returns 3 here and never reaches the warnings.
    // The match is case-sensitive and may lie anywhere in the line.
    for (const char* part : kErrors) {
        if (line.contains(QLatin1String(part))) {
            return kError;
        }
    }
    for (const char* part : kWarnings) {
        if (line.contains(QLatin1String(part))) {
            return kWarning;
        }
    }
    return kInfo;
}

bool StderrIsJournal() {
    const char* stream = std::getenv("JOURNAL_STREAM");
    if (stream == nullptr) {
        return false;
    }
    // The variable alone proves nothing, since a process inherits it even when its stderr was
    // redirected. Only a value of exactly two decimal numbers that equal the device and inode of
    // the open stderr counts; "8:" fails on the empty inode.
    const QList<QByteArray> parts = QByteArray(stream).split(':');
    struct stat st {};
    if (parts.size() != 2 || fstat(STDERR_FILENO, &st) != 0) {
        return false;
    }
    bool deviceOk = false;
    bool inodeOk = false;
    const qulonglong device = parts[0].toULongLong(&deviceOk);
    const qulonglong inode = parts[1].toULongLong(&inodeOk);
    return deviceOk && inodeOk && device == st.st_dev && inode == st.st_ino;
}

QString StderrLine(const QString& line, bool journal, const QString& time) {
    if (journal) {
        // The line is appended after arg() has run, so a "%1" inside it stays as it is.
        return QStringLiteral("<%1>").arg(LogPriority(line)) + line;
    }
    return time + QLatin1Char(' ') + line;
}
