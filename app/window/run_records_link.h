#pragma once

#include <span>

class CloseGuards;
class ConsoleCore;
class CStationContainer;
class IClock;
class IConsoleServices;
class Recorder;
struct ConsoleControls;

// What the run records are handed of the console, instead of the window.
struct RunRecordsParts {
    IConsoleServices& console;  // as the containers address it: commands, messages, prompts
    ConsoleCore& core;          // the station address, the station talked to
    ConsoleControls& controls;  // the interface selected, the "Save" folder
    Recorder& recorder;         // the recording folder
    CloseGuards& closeGuards;   // each 7640's guard, after those added before
    const IClock& clock;
};

// Has each 7640 among the console's containers keep a record of every profile run: the station
// as the console addresses it, the recording folder, the console's clock.
void LinkRunRecords(std::span<CStationContainer* const> containers, const RunRecordsParts& parts);
