#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/entry/run_outputs.h"
#include "app/entry/scripted_input.h"

class CoreAllocator;
class GameApplication;

// The process entry: refuses a second copy, reads the settings, opens the window and runs one
// application lifetime after another while the application asks for a restart.

constexpr const char* kInstanceName = "PRVBlitzhunt";
constexpr const char16_t* kProductTitle = u"Parvane(TM) Blitzhunt";
constexpr const char* kLocaleRegistryKey = "SOFTWARE\\Otrivon\\Parvane(TM) Blitzhunt\\";
constexpr const char* kLocaleValueName = "Locale";
constexpr uint32_t kStartupScratchBufferSize = 262144;
constexpr uint32_t kJobManagerBaseAllocatorId = 22;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// The window system under the game's window, and the input backend under its devices.
enum class GameWindowSystem : uint8_t
{
    Headless,
    Sdl,
};
enum class GameInputBackend : uint8_t
{
    None,
    Sdl,
};
// The device under the renderer: the recording one alone, or OpenGL under it.
enum class GameGraphics : uint8_t
{
    Recording,
    Gl,
};

struct GameEntryOptions
{
    // After this many frames of a lifetime the window is asked to close, as a player closing it
    // would; 0 runs until the window is closed. The window is headless, so scripts and CI end a
    // run this way or with SIGINT / SIGTERM.
    uint32_t closeAfterFrames = 0;

    // "--input FILE": the file's path as given, and its key events once LoadGameEntryInput has
    // read it. With events, the keyboard is the window's: each event is posted to the window as a
    // key message before the frame it names runs, in every lifetime.
    const char* inputPath = nullptr;
    std::vector<ScriptedKeyEvent> input;
    // The file's pad lines, which only a desktop window with the SDL backend reads (elsewhere the
    // file is refused at its first pad line): a virtual game controller plays them, each before
    // the frame it names.
    std::vector<ScriptedPadEvent> pad;

    // "--window=headless|sdl" and "--input-backend=none|sdl". With the SDL backend beside an
    // input file, the file's keys stay the keyboard and the backend answers the rest.
    GameWindowSystem window = GameWindowSystem::Headless;
    GameInputBackend inputBackend = GameInputBackend::None;

    // "--graphics=recording|gl" (gl implies --window=sdl), "--graphics-strict" (a failed GL start,
    // a program the GL backend cannot translate or GLSL its driver refuses ends the run with exit
    // code 1 instead of going on) and "--graphics-log" (the device's call log stays on under GL).
    GameGraphics graphics = GameGraphics::Recording;
    bool graphicsStrict = false;
    bool graphicsLog = false;

    // "--audio": where the sound device's mix goes; with Wav, into the WAV file at audioPath; with
    // Sdl, to the desktop's playback device through SDL's audio alone.
    enum class Audio
    {
        None,
        Wav,
        Sdl,
    };
    Audio audio = Audio::None;
    const char* audioPath = nullptr;

    // "--size WxH" and "--fullscreen": the window's size and mode for this run over the
    // settings' (the settings file keeps its own size). --size alone is a window of that size,
    // --fullscreen alone the settings' size full screen.
    bool windowOverride = false;
    bool fullScreen = false;
    uint32_t windowWidth = 0;
    uint32_t windowHeight = 0;

    // "--fixed-step": the frame timer's clock moves on exactly one step each frame, the timer
    // never holds a frame back, and one sub-step runs each frame; a run is then the same frame
    // for frame on any machine, however slow its renderer.
    bool fixedStep = false;
    // "--screenshot N:FILE" (any number): after frame N has presented, the back buffer is written
    // to FILE as a PNG.
    std::vector<RunOutputs::Screenshot> screenshots;
    // "--frame-times FILE": one line of wall times a frame, and the summary at the end.
    const char* frameTimesPath = nullptr;
    // "--report-car": the local car's last position and speed are printed at the end.
    bool reportCar = false;

    // "--help": the options, folders and keys are printed and the game does not start.
    bool help = false;

    // "--redirector HOST:PORT": where the online services' redirector listens, over the
    // environment's own (an empty host keeps the environment's host and its port).
    std::string redirectorHost;
    uint32_t redirectorPort = 0;
    // "--trusted-ca FILE": a PEM file of certificate authorities the online connections trust
    // beside the built-in ones; its text once LoadGameEntryInput has read it.
    const char* trustedCaPath = nullptr;
    std::string trustedCa;
    // "--demangler HOST:PORT": the demangling service a peer link that cannot be made directly
    // asks (the port of its web service), over the environment's own (an empty host).
    std::string demanglerHost;
    uint32_t demanglerPort = 0;
    // "--peer-address A.B.C.D": the one local address (host order) the peer sockets bind on and
    // the game tells its peers; 0: every address.
    uint32_t peerAddress = 0;
    // "--voice DEVICES" (default or CAPTURE|PLAYBACK): voice chat's headset on SDL's capture and playback
    // devices (null: voice chat has no devices).
    const char* voice = nullptr;

    // Where the screens the flow enters and an event's results are told, one line each (null:
    // nowhere). The game's own entry gives standard output.
    std::FILE* report = nullptr;

    // Test seams: a call after every frame of the run loop, and an allocator to take the
    // application's block from instead of the global one.
    void (*afterFrame)(GameApplication& application, void* context) = nullptr;
    void* afterFrameContext = nullptr;
    CoreAllocator* applicationAllocator = nullptr;
    // A test that drives the game itself without a flow: the flow missing is no failure.
    bool withoutFlow = false;
};

// One option of the command line: its name ("--frames"), the name of its value (null for none),
// what it does, and the call that takes the value into the options (false, with a line for the
// user in error, for a bad one).
struct GameEntryOption
{
    const char* name;
    const char* value;
    const char* help;
    bool (*apply)(GameEntryOptions& options, const char* value, char* error, uint32_t errorSize);
};
const GameEntryOption* GetGameEntryOptions(uint32_t* count);
// "usage: dovgame [--frames N] ...", cut to size.
void FormatGameEntryUsage(char* out, uint32_t size);

// Reads the options of the table ("--name VALUE" or "--name=VALUE"); other arguments that do not
// start with "--" are the window's and left alone. False, with a line for the user in error, for
// an option no row knows or a missing or bad value.
bool ParseGameEntryOptions(int argc, char** argv, GameEntryOptions& options, char* error, uint32_t errorSize);

// The text of "--help": the options, the settings file and save folder, and the default keys.
std::string FormatGameEntryHelp();

// Reads the file of "--input" into options.input and the file of "--trusted-ca" into
// options.trustedCa (nothing to do without them). False, with a line for the user in error naming
// the file (and the bad line of a key file), when one cannot be read or holds nothing it should.
bool LoadGameEntryInput(GameEntryOptions& options, char* error, uint32_t errorSize);

// Runs the game; the result is the process's exit status: 0 for a normal end or a second copy,
// non-zero when the game could not start.
int GameMain(int argc, char16_t** argv, int showCommand, const GameEntryOptions& options);

// SIGINT and SIGTERM ask the window to close; the game then shuts down as usual. The handler only
// counts the signal; the message pump posts the close.
void InstallCloseSignalHandlers();
void RemoveCloseSignalHandlers();

// The virtual pad playing the input file's pad lines, or null when the run has none.
namespace desktop
{
class ScriptedPad;
}
desktop::ScriptedPad* GetScriptedPad();

// The application of the running lifetime, or null between lifetimes.
GameApplication* GetRunningApplication();
