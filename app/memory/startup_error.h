#pragma once

// A start-up failure the game cannot run past. The handler shows the message (the window's
// message box once it exists; until then title and text go to stderr); the process then ends
// with a failure status.
using StartupErrorHandler = void (*)(const char* title, const char* text);

// Null puts the stderr handler back.
void SetStartupErrorHandler(StartupErrorHandler handler);
[[noreturn]] void FailStartup(const char* title, const char* text);
