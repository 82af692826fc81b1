#pragma once

class ConsoleCore;
class IPrompts;
class RunProgressView;
struct ConsoleControls;

// The "cmd file" group: "Open..." reads a command file into the core's run, "Send" starts it and
// reads "Stop" until the run ends or is stopped. The console window owns it.
class CommandFileController {
  public:
    // Connects the group's buttons and puts the run's progress into the group.
    CommandFileController(ConsoleControls& controls, ConsoleCore& core, IPrompts& prompts);
    CommandFileController(const CommandFileController&) = delete;
    CommandFileController& operator=(const CommandFileController&) = delete;

    void OnOpen();
    void OnSend();
    // The run ended or was stopped: the controls are the user's again.
    void Stop();

  private:
    ConsoleControls& controls_;
    ConsoleCore& core_;
    IPrompts& prompts_;
    RunProgressView* progress_ = nullptr;  // child of the command-file group
};
