#pragma once

// A start-up failure the game cannot run past. The handler shows the message (the window's
// message box once it exists; until then title and text go to stderr); the process then ends
// with a failure status.
using StartupErrorHandler = void (*)(const char* title, const char* text);

// Null puts the stderr handler back.
void SetStartupErrorHandler(StartupErrorHandler handler);
[[noreturn]] void FailStartup(const char* title, const char* text);

// A failure found once the game runs that it cannot go on past (no game data to start its flow
// from, say): shown by the same handler, then the window is asked to close; the game shuts down
// as usual and the process ends with a failure status.
void ReportRunFailure(const char* title, const char* text);
bool HasRunFailure();
// The entry clears it before each run.
void ClearRunFailure();
