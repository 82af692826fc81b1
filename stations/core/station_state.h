#pragma once

#include <QString>

#include <array>
#include <optional>

#include "station_record.h"

// 7640: a profile as a write or delete sent it, held until the station answers.
struct ProfileWrite {
    int number = 0;  // the profile written; 0 none
    int pointCount = 0;
    int totalTime = 0;
    std::array<int, 9> time{};
    std::array<int, 9> temp{};
    std::array<int, 9> air{};
};

// What one station container keeps across replies: the decoded record and the pending read
// sequence. The container owns it; decoding and the pages read and write it.
struct StationState {
    StationRecord record;
    QString versionText;
    QString serialText;

    // Pending read sequence, ended by "END". 10 entries, 65 on model 7640.
    std::array<QString, 65> commandSequence;
    int sequenceCapacity = 10;
    int sequenceIndex = -1;  // next entry to send; -1 idle

    int freshConnection = 1;
    int portOpen = 0;
    int shownPage = -1;
    int redrawGridAtEnd = 0;
    int lastProfile = 0;  // 7640: number of the profile last drawn
    // 7640: the record takes it on the station's positive reply, and only then.
    std::optional<ProfileWrite> profileWrite;

    // Per-container memories: the last unit seen (-1: none yet), the tool presence per channel
    // of the operation page (-1 at start), the last accepted run time of a profile run.
    int lastUnit = -1;
    std::array<int, 2> toolPresence{-1, -1};
    int lastRunTime = 0;
};
