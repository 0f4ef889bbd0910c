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
// False, doing nothing, when run failures do not end the game (below).
bool ReportRunFailure(const char* title, const char* text);
bool HasRunFailure();
// The entry clears it before each run and says whether a failure ends the game: not for tests
// that drive the game without its flow, and not outside the entry's run (modules under test on
// their own), where a run failure is neither shown nor kept and closes nothing.
void ClearRunFailure(bool ends);
