#pragma once

struct ConsoleControls;
class IPrompts;
class QWidget;

// Puts "Recordings..." at the end of the console's recording row; it opens (or raises) the
// recording viewer, starting in the recording folder's newest CSV file when there is one.
void AttachRecordingViewer(ConsoleControls& controls, IPrompts& prompts, QWidget* console);
