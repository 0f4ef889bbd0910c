#pragma once
#include <cstdint>

#include <SDL.h>

// The game's message boxes as SDL message boxes: the buttons, the default and cancel buttons and
// the icon follow the box's style word.
namespace desktop
{
struct MessageBoxButtonLayout
{
    int32_t answer; // the answer the button gives (IDOK, IDCANCEL, ...)
    const char* label;
    uint32_t flags; // SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT
};

struct MessageBoxLayout
{
    uint32_t flags; // SDL_MESSAGEBOX_ERROR, _WARNING or _INFORMATION, buttons left to right
    uint32_t buttonCount;
    MessageBoxButtonLayout buttons[3];
};

MessageBoxLayout BuildMessageBoxLayout(uint32_t style);

// While a box waits for its answer nothing takes the game's close request, so a close signal
// (SIGINT, SIGTERM) would be held until somebody answers, and on a display nobody looks at, for
// ever. In this scope such a signal ends the process at once with status 1 (the box's text is
// on the log already), and so does the process SDL forks to draw the box when its parent goes.
class CloseSignalsEndTheProcess
{
public:
    CloseSignalsEndTheProcess();
    ~CloseSignalsEndTheProcess();
    CloseSignalsEndTheProcess(const CloseSignalsEndTheProcess&) = delete;
    CloseSignalsEndTheProcess& operator=(const CloseSignalsEndTheProcess&) = delete;
};

// Puts the box in front of the player, over the window when there is one, and waits for the
// answer. False when nobody could see it (a headless video driver) or SDL could not show it.
bool ShowSdlMessageBox(SDL_Window* parent, const char* text, const char* caption, uint32_t style,
                       int32_t& answer);
} // namespace desktop
