#pragma once
#include <cstdint>

struct CallStack;
class SymbolSource;

// A last-resort diagnostic: on a fatal signal, write the crashing thread's call stack to a text
// file, naming the addresses from a symbol map when one is set. The game builds it but does not
// install it.

// The dump's name as the game states it; MapCrashDumpPath moves it into the log folder.
constexpr const char* kCrashDumpName = "d:\\callstack.txt";

// Remembers the record to fill and installs the handler for the fatal signals.
void InstallCrashHandler(CallStack* stack);
// Puts the default handling back; the record stays remembered.
void UninstallCrashHandler();
bool IsCrashHandlerInstalled();
// The symbol source to ask and the map path to give it; both null unless set.
void SetCrashSymbolSource(SymbolSource* source, const char* mapPath);
// The folder crash dumps go to, with its trailing separator. By default the game's configuration
// folder, where the settings live.
void SetCrashLogFolder(const char* folder);

// "drive:\a\b.txt" (or any path in that form) becomes "<log folder>a/b.txt"; a name that would
// climb out of the folder is refused. False, with an empty text, when refused or when it does
// not fit.
bool MapCrashDumpPath(const char* gamePath, char* out, uint32_t size);

// What the handler does once a signal arrives: writes "Dumping call stack\n", captures the stack
// when a context is given, and writes one line per entry (the name, or "    0x%08X" of the
// address). The text is skipped when the file cannot be made. Returns 1: the process is to end.
int32_t WriteCallStackDump(const void* context);
