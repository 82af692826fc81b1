#pragma once

#include <QString>

#include <vector>

#include "station_settings.h"

// One line of a comparison: the setting, its value in the file and on the station.
struct CompareRow {
    QString name;
    QString fileText;
    QString stationText;
    bool differs = false;
};

// Unit, every value and every profile, in page order. Serial number and version tell stations
// apart and are not compared.
std::vector<CompareRow> CompareSettings(const StationSettings& file,
                                        const StationSettings& station);

bool AllMatch(const std::vector<CompareRow>& rows);

// "Channel1 LL: file 200, station 180; Profile 03: ..." for the rows that differ.
QString DifferenceText(const std::vector<CompareRow>& rows);

// "3 points: 30 s 150 50 %, 60 s 200 60 %, ..." or "empty".
QString ProfileText(const ProfileSetting& profile);
