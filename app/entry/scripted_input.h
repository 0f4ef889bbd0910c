#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A scripted player for the headless window: a text file of key events that the entry posts to
// the window as key messages on the frames they name, as a player at the keyboard would.
//
// One event a line: the frame number (1 to 4294967295, counted as --frames counts them), a key
// name and "down" or "up", separated by spaces or tabs. A '#' starts a comment to the end of the
// line; blank lines are skipped. Frame numbers never go back.
//
//   # press start, then accept
//   60  space  down
//   62  space  up
//   120 enter  down
//   122 enter  up
//
// A desktop run also plays a game pad: "frame pad button NAME 1|0" presses or lets go of a
// button, "frame pad axis NAME VALUE" moves a stick (-32768 to 32767, right and down positive) or
// a trigger (0 to 32767). Buttons: a b x y back guide start leftstick rightstick leftshoulder
// rightshoulder dpup dpdown dpleft dpright; axes: leftx lefty rightx righty lefttrigger
// righttrigger.
//
//   420 pad axis righttrigger 32767
//
// "frame text TEXT" types the text as a player's keyboard would (the characters a text field
// takes), with no key of its own: one word, or a text in double quotes in which \" and \\ stand
// for a quote and a backslash (and '#' is part of the text). UTF-8, at most 1024 bytes.
//
//   300 text "player one@example.com"

struct ScriptedKeyEvent
{
    uint32_t frame = 0;
    uint32_t virtualKey = 0; // 0 for a text line
    bool down = false;
    std::string text = {}; // what a text line types (UTF-8)

    bool operator==(const ScriptedKeyEvent&) const = default;
};

// A pad line: the control is the button's or axis's place in the lists above.
struct ScriptedPadEvent
{
    uint32_t frame = 0;
    uint32_t line = 0;
    bool axis = false;
    uint8_t control = 0;
    int32_t value = 0;

    bool operator==(const ScriptedPadEvent&) const = default;
};

// A file holds at most this many events.
constexpr uint32_t kMaxScriptedKeyEvents = 100000;

// The virtual-key code of a key name ("enter", "space", "escape", "tab", "backspace", "up",
// "down", "left", "right", "shift", "control", "alt", "lshift", "rshift", "lcontrol", "rcontrol",
// "lalt", "ralt", "home", "end", "pageup", "pagedown", "insert", "delete", "pause",
// "numpad0".."numpad9", "a".."z", "0".."9", "f1".."f12"; any case), or 0 for a name that is none
// of these.
uint32_t ScriptedKeyCode(const char* name, size_t length);
// The name an input file gives the key (lower case), or an empty text for a key it has no name for.
std::string ScriptedKeyName(uint32_t virtualKey);

// Reads the text of an input file into events, and its pad lines into pads. Without pads (a run
// with no pad to play them on) a pad line is refused. False, with a line for the user in error
// naming the line, for a bad line; events and pads are then left empty.
bool ParseScriptedInput(const char* text, size_t size, std::vector<ScriptedKeyEvent>& events, char* error,
                        uint32_t errorSize, std::vector<ScriptedPadEvent>* pads = nullptr);

// Reads the file at path and parses it; the error names the file.
bool LoadScriptedInput(const char* path, std::vector<ScriptedKeyEvent>& events, char* error, uint32_t errorSize,
                       std::vector<ScriptedPadEvent>* pads = nullptr);
