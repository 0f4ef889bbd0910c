/*
 * Turns a fatal signal into a text file holding the call stack, then ends the process.
 * InstallCrashHandler routes the signals to OnFatalSignal, which calls WriteCallStackDump; that
 * maps the fixed dump name into the log folder, captures the stack, has the symbol source load its
 * map and writes one line per entry. The setters fill file-level globals, so the folder, symbol
 * source and record must be in place before a signal arrives to affect its dump.
 */
#include "core/debug/crash_handler.h"

#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include "core/debug/call_stack.h"
#include "core/debug/symbol_map.h"
#include "platform/user_folders.h"

namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

CallStack* g_stack = nullptr;
SymbolSource* g_symbols = nullptr;
const char* g_symbolPath = nullptr;
char g_logFolder[512] = {};
bool g_logFolderSet = false;
bool g_installed = false;
// Slot i holds the earlier action of kFatalSignals[i], so install and uninstall must walk the same
// array in step.
struct sigaction g_previous[sizeof(kFatalSignals) / sizeof(kFatalSignals[0])];

void WriteText(int file, const char* text)
{
    if (file < 0 || text == nullptr)
        return;
    size_t left = std::strlen(text);
    // write() may take just part of the text, so the loop carries on from where it stopped; an
    // error or a zero result ends it quietly.
    while (left > 0)
    {
        const ssize_t written = write(file, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

void OnFatalSignal(int signal, siginfo_t*, void* context)
{
    WriteCallStackDump(context);
    // The dump is the report; end without a core file, like the game's own handler does.
    _exit(128 + signal);
}
} // namespace

void InstallCrashHandler(CallStack* stack)
{
    // Set before the early return so that a second call can swap the record. Registering again
    // would save OnFatalSignal itself in g_previous and lose the real earlier actions.
    g_stack = stack;
    if (g_installed)
        return;
    // The first backtrace loads the unwinder; do it now rather than inside the signal.
    void* warm[1];
    backtrace(warm, 1);
    struct sigaction action = {};
    action.sa_sigaction = OnFatalSignal;
    // SA_RESETHAND drops the handler on entry, so a second fault of the same kind during the dump
    // meets the default action instead of starting another dump.
    action.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
        sigaction(kFatalSignals[i], &action, &g_previous[i]);
    g_installed = true;
}

void UninstallCrashHandler()
{
    if (!g_installed)
        return;
    // Puts back whatever was in place before the install, which need not be the default action.
    for (size_t i = 0; i < sizeof(kFatalSignals) / sizeof(kFatalSignals[0]); ++i)
        sigaction(kFatalSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

bool IsCrashHandlerInstalled()
{
    return g_installed;
}

void SetCrashSymbolSource(SymbolSource* source, const char* mapPath)
{
    // Both pointers are kept without copying what they point to, so they must stay valid until
    // replaced.
    g_symbols = source;
    g_symbolPath = mapPath;
}

void SetCrashLogFolder(const char* folder)
{
    g_logFolder[0] = '\0';
    g_logFolderSet = folder != nullptr;
    if (folder != nullptr && std::strlen(folder) < sizeof(g_logFolder))
        std::strcpy(g_logFolder, folder);
}

bool MapCrashDumpPath(const char* gamePath, char* out, uint32_t size)
{
    if (out == nullptr || size == 0)
        return false;
    out[0] = '\0';
    if (gamePath == nullptr)
        return false;
    const char* rest = gamePath;
    // Setting bit 0x20 folds upper case to lower: 'D' (0x44) becomes 'd' (0x64).
    if (((rest[0] | 0x20) >= 'a' && (rest[0] | 0x20) <= 'z') && rest[1] == ':')
        rest += 2;
    while (*rest == '\\' || *rest == '/')
        ++rest;
    if (*rest == '\0')
        return false;

    char folder[512];
    if (g_logFolderSet)
        std::strcpy(folder, g_logFolder);
    else if (!platform::GetGameConfigFolder(folder, sizeof(folder)))
        return false;

    const size_t folderLength = std::strlen(folder);
    const size_t restLength = std::strlen(rest);
    // Each character of rest yields one output character, so the two lengths plus the terminator
    // are exactly the space needed.
    if (folderLength + restLength + 1 > size)
        return false;
    std::memcpy(out, folder, folderLength);
    char* cursor = out + folderLength;
    const char* segment = rest;
    // Running up to i == restLength takes in the terminator, so the last segment is checked too
    // and the output gets its ending zero.
    for (size_t i = 0; i <= restLength; ++i)
    {
        const char c = rest[i];
        if (c == '\\' || c == '/' || c == '\0')
        {
            const size_t length = size_t(rest + i - segment);
            // Whole segments are compared, so "..\x" is refused while a name such as "a..b"
            // passes.
            if ((length == 2 && segment[0] == '.' && segment[1] == '.') || (length == 1 && segment[0] == '.'))
            {
                out[0] = '\0';
                return false;
            }
            segment = rest + i + 1;
        }
        *cursor++ = c == '\\' ? '/' : c;
    }
    return true;
}

int32_t WriteCallStackDump(const void* context)
{
    char path[1024];
    int file = -1;
    if (MapCrashDumpPath(kCrashDumpName, path, sizeof(path)))
        file = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    WriteText(file, "Dumping call stack\n");
    if (context != nullptr && g_stack != nullptr)
    {
        // Capture comes first because the symbol source is handed the filled record to match names
        // against. Without a context the record is printed as it stands.
        CaptureCallStack(*g_stack);
        if (g_symbols != nullptr)
            g_symbols->Load(g_symbolPath, g_stack);
    }
    if (g_stack != nullptr)
    {
        for (int32_t i = 0; i < g_stack->count; ++i)
        {
            // Code below 4 GiB prints in the game's eight digits; anything higher grows.
            char formatted[32];
            std::snprintf(formatted, sizeof(formatted), "    0x%08" PRIXPTR, g_stack->GetAddress(i));
            const char* name = g_symbols != nullptr ? g_symbols->GetName(i) : nullptr;
            WriteText(file, name != nullptr ? name : formatted);
            WriteText(file, "\n");
        }
    }
    if (file >= 0)
        close(file);
    return 1;
}
