#pragma once
#include <cstdint>

// Message boxes: the caption and text always go to stderr and to the game's log. A desktop
// window puts a real box in front of the player; with nobody to click one, the box answers with
// its default button at once.
namespace platform
{
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_CANCELTRYCONTINUE = 0x6;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_TOPMOST = 0x40000;

constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;
constexpr int32_t IDTRYAGAIN = 10;
constexpr int32_t IDCONTINUE = 11;

// The answer a box of this style gives when its default button is pressed.
int32_t DefaultMessageBoxAnswer(uint32_t style);

// Shows the box (owner may be null) and returns the answer: the hook's when one is installed,
// else the presenter's when it showed the box, else the default answer.
int32_t ShowMessageBox(const void* owner, const char* text, const char* caption, uint32_t style);

// Tests install a hook to see boxes and choose answers; null restores the default.
using MessageBoxHook = int32_t (*)(void* userData, const char* text, const char* caption, uint32_t style);
void SetMessageBoxHook(MessageBoxHook hook, void* userData);
// Puts the box in front of the player; false when it could not, and the default answer stands.
using MessageBoxPresenter = bool (*)(void* userData, const char* text, const char* caption, uint32_t style,
                                     int32_t& answer);
// Null removes the presenter. canAsk says whether a player can see its boxes (an offscreen window's
// presenter refuses every box, so the game must not wait on an answer from it).
void SetMessageBoxPresenter(MessageBoxPresenter presenter, void* userData, bool canAsk = true);
// True when a box reaches someone who can answer it (a hook or a presenter a player can see shows
// it); false when boxes only
// answer with their default button, as they do headless.
bool MessageBoxCanAsk();
// Where the box's line for the game's log goes (null: stderr only).
using MessageBoxLogSink = void (*)(const char* line);
void SetMessageBoxLogSink(MessageBoxLogSink sink);
} // namespace platform
