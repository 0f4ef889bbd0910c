/*
 * Turns a message box style word into an SDL message box and reports which answer the player gave.
 * BuildMessageBoxLayout decodes the style into icon and buttons, and ShowSdlMessageBox copies that
 * layout into SDL's structures and blocks until SDL returns. For the length of that call a
 * CloseSignalsEndTheProcess object swaps the SIGINT and SIGTERM handlers and records in file-level
 * state that a box is up. The fork hook reads that state in a child process, so a child forked
 * meanwhile is tied to its parent's life.
 */
#include "desktop/sdl_message_box.h"

#include "desktop/window_bridge.h"
#include "platform/message_box.h"

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace desktop
{
namespace
{
// The icon is the second hex digit of the style: 0x31 & 0xF0 is 0x30, the warning, whatever the
// other bits say.
constexpr uint32_t kIconMask = 0xF0;
constexpr uint32_t kIconWarning = 0x30;
constexpr uint32_t kIconInformation = 0x40;
constexpr uint32_t kIconQuestion = 0x20;

const char* Label(int32_t answer)
{
    switch (answer)
    {
    case platform::IDOK:
        return "OK";
    case platform::IDCANCEL:
        return "Cancel";
    case platform::IDABORT:
        return "Abort";
    case platform::IDRETRY:
        return "Retry";
    case platform::IDIGNORE:
        return "Ignore";
    case platform::IDYES:
        return "Yes";
    case platform::IDNO:
        return "No";
    case platform::IDTRYAGAIN:
        return "Try Again";
    case platform::IDCONTINUE:
        return "Continue";
    default:
        return "?";
    }
}

uint32_t IconFlag(uint32_t icon)
{
    switch (icon)
    {
    case platform::MB_ICONERROR:
        return SDL_MESSAGEBOX_ERROR;
    case kIconWarning:
        return SDL_MESSAGEBOX_WARNING;
    case kIconInformation:
    case kIconQuestion:
        return SDL_MESSAGEBOX_INFORMATION;
    default:
        return 0;
    }
}

// The buttons of each kind of box (the style's low four bits), left to right.
constexpr int32_t kKindButtons[7][3] = {
    {platform::IDOK, 0, 0},
    {platform::IDOK, platform::IDCANCEL, 0},
    {platform::IDABORT, platform::IDRETRY, platform::IDIGNORE},
    {platform::IDYES, platform::IDNO, platform::IDCANCEL},
    {platform::IDYES, platform::IDNO, 0},
    {platform::IDRETRY, platform::IDCANCEL, 0},
    {platform::IDCANCEL, platform::IDTRYAGAIN, platform::IDCONTINUE},
};
} // namespace

MessageBoxLayout BuildMessageBoxLayout(uint32_t style)
{
    MessageBoxLayout layout = {};
    layout.flags = SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT | IconFlag(style & kIconMask);
    // Kinds 7 to 15 have no row in kKindButtons and become a plain OK box: 0x0F gives kind 0, 0x05
    // keeps Retry and Cancel.
    const uint32_t kind = (style & 0xF) < 7 ? style & 0xF : 0;
    const int32_t defaultAnswer = platform::DefaultMessageBoxAnswer(style);
    for (int32_t answer : kKindButtons[kind])
    {
        // Zero pads the shorter rows, so the first one ends the box's buttons.
        if (answer == 0)
            break;
        MessageBoxButtonLayout& button = layout.buttons[layout.buttonCount++];
        button.answer = answer;
        button.label = Label(answer);
        button.flags = 0;
        if (answer == defaultAnswer)
            button.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape is Cancel; a box of one button closes with it.
        if (answer == platform::IDCANCEL || kind == 0)
            button.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    return layout;
}

namespace
{
std::atomic<bool> g_boxUp{false};
std::atomic<pid_t> g_boxHolder{0}; // the process that shows the box
// One pair for the whole process, so two scopes must not overlap: the inner one would save
// EndOnCloseSignal as the handler to restore.
struct sigaction g_heldInt = {};
struct sigaction g_heldTerm = {};

void EndOnCloseSignal(int)
{
    // _exit may be called from a signal handler; exit would run atexit handlers and static
    // destructors in the middle of whatever was interrupted.
    _exit(1);
}

// A process forked while a box is up (SDL draws the box in one) ends when its parent does.
void AfterForkInTheChild()
{
    // The hook stays registered once a box has been shown, so forks made at other times have to
    // pass through unchanged.
    if (!g_boxUp.load())
        return;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that ended before the death signal was asked for sends none: end now.
    if (getppid() != g_boxHolder.load())
        raise(SIGTERM);
}
} // namespace

CloseSignalsEndTheProcess::CloseSignalsEndTheProcess()
{
    // The static makes the registration happen once, however many boxes are shown; a second one
    // would run the hook twice.
    static const bool registered = pthread_atfork(nullptr, nullptr, &AfterForkInTheChild) == 0;
    (void)registered;
    struct sigaction action = {};
    action.sa_handler = EndOnCloseSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_heldInt);
    sigaction(SIGTERM, &action, &g_heldTerm);
    // The id goes in before the flag, because the fork hook reads the id as soon as the flag is
    // true.
    g_boxHolder = getpid();
    g_boxUp = true;
}

CloseSignalsEndTheProcess::~CloseSignalsEndTheProcess()
{
    g_boxUp = false;
    sigaction(SIGINT, &g_heldInt, nullptr);
    sigaction(SIGTERM, &g_heldTerm, nullptr);
}

bool ShowSdlMessageBox(SDL_Window* parent, const char* text, const char* caption, uint32_t style,
                       int32_t& answer)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    // No driver means SDL's video is not running. On a false return the answer is left untouched,
    // so the caller has to choose one.
    if (driver == nullptr || IsHeadlessVideoDriver(driver))
        return false;
    const MessageBoxLayout layout = BuildMessageBoxLayout(style);
    SDL_MessageBoxButtonData buttons[3] = {};
    for (uint32_t i = 0; i < layout.buttonCount; ++i)
        buttons[i] = SDL_MessageBoxButtonData{layout.buttons[i].flags, layout.buttons[i].answer,
                                              layout.buttons[i].label};
    SDL_MessageBoxData data = {};
    data.flags = layout.flags;
    data.window = parent;
    data.title = caption;
    data.message = text;
    data.numbuttons = int(layout.buttonCount);
    data.buttons = buttons;
    int pressed = -1;
    {
        // The inner block puts the former handlers back as soon as SDL returns, on the failure
        // path too.
        const CloseSignalsEndTheProcess closing;
        if (SDL_ShowMessageBox(&data, &pressed) != 0)
            return false;
    }
    // Closed without a button: what Escape would have answered, else the default.
    answer = platform::DefaultMessageBoxAnswer(style);
    // Style 0x31 falls to Cancel here; 0x104 (Yes, No) has no Escape button and keeps its default,
    // No.
    for (uint32_t i = 0; i < layout.buttonCount; ++i)
        if ((layout.buttons[i].flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT) != 0)
            answer = layout.buttons[i].answer;
    // The answers start at 1, so -1 leaves the fallback standing.
    if (pressed > 0)
        answer = pressed;
    return true;
}
} // namespace desktop
