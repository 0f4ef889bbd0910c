/*
 * Translates SDL keys into Windows virtual-key codes. A list of scancode and code pairs is spread
 * once into an array indexed by scancode, which answers for a key's place on a US keyboard.
 * VirtualKeyForKey starts from that answer and lets the layout's keycode override it for typing
 * keys only. Two further functions find the generic modifier of a sided one and recognise AltGr.
 * Zero means "no code" throughout, and apart from the array built on first use nothing is stored.
 */
#include "desktop/sdl_key_table.h"

#include <array>

namespace desktop
{
namespace
{
// One pair of the list below. A code may appear under several scancodes, but a scancode should
// appear once, since a later entry would overwrite the earlier one.
struct ScancodeKey
{
    SDL_Scancode scancode;
    // A byte is enough because the highest code in the list is 0xE2. Zero is not used by any entry
    // and so is free to mean "no code".
    uint8_t virtualKey;
};

// Every key with a virtual-key code. Letters and digits are listed by place too, for layouts
// whose keys type neither (Cyrillic, Greek): there the place decides, as it does for the system.
// clang-format off
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09}, {SDL_SCANCODE_CLEAR, 0x0C},
    {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_PAUSE, 0x13},
    {SDL_SCANCODE_CAPSLOCK, 0x14}, {SDL_SCANCODE_LANG1, 0x15}, {SDL_SCANCODE_LANG2, 0x19},
    {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_SPACE, 0x20}, {SDL_SCANCODE_PAGEUP, 0x21},
    {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_END, 0x23}, {SDL_SCANCODE_HOME, 0x24},
    {SDL_SCANCODE_LEFT, 0x25}, {SDL_SCANCODE_UP, 0x26}, {SDL_SCANCODE_RIGHT, 0x27},
    {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_SELECT, 0x29}, {SDL_SCANCODE_EXECUTE, 0x2B},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_INSERT, 0x2D}, {SDL_SCANCODE_DELETE, 0x2E},
    {SDL_SCANCODE_HELP, 0x2F},
    {SDL_SCANCODE_0, 0x30}, {SDL_SCANCODE_1, 0x31}, {SDL_SCANCODE_2, 0x32}, {SDL_SCANCODE_3, 0x33},
    {SDL_SCANCODE_4, 0x34}, {SDL_SCANCODE_5, 0x35}, {SDL_SCANCODE_6, 0x36}, {SDL_SCANCODE_7, 0x37},
    {SDL_SCANCODE_8, 0x38}, {SDL_SCANCODE_9, 0x39},
    {SDL_SCANCODE_A, 0x41}, {SDL_SCANCODE_B, 0x42}, {SDL_SCANCODE_C, 0x43}, {SDL_SCANCODE_D, 0x44},
    {SDL_SCANCODE_E, 0x45}, {SDL_SCANCODE_F, 0x46}, {SDL_SCANCODE_G, 0x47}, {SDL_SCANCODE_H, 0x48},
    {SDL_SCANCODE_I, 0x49}, {SDL_SCANCODE_J, 0x4A}, {SDL_SCANCODE_K, 0x4B}, {SDL_SCANCODE_L, 0x4C},
    {SDL_SCANCODE_M, 0x4D}, {SDL_SCANCODE_N, 0x4E}, {SDL_SCANCODE_O, 0x4F}, {SDL_SCANCODE_P, 0x50},
    {SDL_SCANCODE_Q, 0x51}, {SDL_SCANCODE_R, 0x52}, {SDL_SCANCODE_S, 0x53}, {SDL_SCANCODE_T, 0x54},
    {SDL_SCANCODE_U, 0x55}, {SDL_SCANCODE_V, 0x56}, {SDL_SCANCODE_W, 0x57}, {SDL_SCANCODE_X, 0x58},
    {SDL_SCANCODE_Y, 0x59}, {SDL_SCANCODE_Z, 0x5A},
    {SDL_SCANCODE_LGUI, 0x5B}, {SDL_SCANCODE_RGUI, 0x5C}, {SDL_SCANCODE_APPLICATION, 0x5D},
    {SDL_SCANCODE_SLEEP, 0x5F},
    {SDL_SCANCODE_KP_0, 0x60}, {SDL_SCANCODE_KP_1, 0x61}, {SDL_SCANCODE_KP_2, 0x62},
    {SDL_SCANCODE_KP_3, 0x63}, {SDL_SCANCODE_KP_4, 0x64}, {SDL_SCANCODE_KP_5, 0x65},
    {SDL_SCANCODE_KP_6, 0x66}, {SDL_SCANCODE_KP_7, 0x67}, {SDL_SCANCODE_KP_8, 0x68},
    {SDL_SCANCODE_KP_9, 0x69}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A}, {SDL_SCANCODE_KP_PLUS, 0x6B},
    {SDL_SCANCODE_KP_COMMA, 0x6C}, {SDL_SCANCODE_KP_MINUS, 0x6D}, {SDL_SCANCODE_KP_PERIOD, 0x6E},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F},
    {SDL_SCANCODE_F1, 0x70}, {SDL_SCANCODE_F2, 0x71}, {SDL_SCANCODE_F3, 0x72}, {SDL_SCANCODE_F4, 0x73},
    {SDL_SCANCODE_F5, 0x74}, {SDL_SCANCODE_F6, 0x75}, {SDL_SCANCODE_F7, 0x76}, {SDL_SCANCODE_F8, 0x77},
    {SDL_SCANCODE_F9, 0x78}, {SDL_SCANCODE_F10, 0x79}, {SDL_SCANCODE_F11, 0x7A}, {SDL_SCANCODE_F12, 0x7B},
    {SDL_SCANCODE_F13, 0x7C}, {SDL_SCANCODE_F14, 0x7D}, {SDL_SCANCODE_F15, 0x7E}, {SDL_SCANCODE_F16, 0x7F},
    {SDL_SCANCODE_F17, 0x80}, {SDL_SCANCODE_F18, 0x81}, {SDL_SCANCODE_F19, 0x82}, {SDL_SCANCODE_F20, 0x83},
    {SDL_SCANCODE_F21, 0x84}, {SDL_SCANCODE_F22, 0x85}, {SDL_SCANCODE_F23, 0x86}, {SDL_SCANCODE_F24, 0x87},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90}, {SDL_SCANCODE_SCROLLLOCK, 0x91},
    {SDL_SCANCODE_LSHIFT, 0xA0}, {SDL_SCANCODE_RSHIFT, 0xA1}, {SDL_SCANCODE_LCTRL, 0xA2},
    {SDL_SCANCODE_RCTRL, 0xA3}, {SDL_SCANCODE_LALT, 0xA4}, {SDL_SCANCODE_RALT, 0xA5},
    {SDL_SCANCODE_MODE, 0xA5},
    {SDL_SCANCODE_AC_BACK, 0xA6}, {SDL_SCANCODE_AC_FORWARD, 0xA7}, {SDL_SCANCODE_AC_REFRESH, 0xA8},
    {SDL_SCANCODE_AC_STOP, 0xA9}, {SDL_SCANCODE_AC_SEARCH, 0xAA}, {SDL_SCANCODE_AC_BOOKMARKS, 0xAB},
    {SDL_SCANCODE_AC_HOME, 0xAC}, {SDL_SCANCODE_MUTE, 0xAD}, {SDL_SCANCODE_AUDIOMUTE, 0xAD},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE}, {SDL_SCANCODE_VOLUMEUP, 0xAF}, {SDL_SCANCODE_AUDIONEXT, 0xB0},
    {SDL_SCANCODE_AUDIOPREV, 0xB1}, {SDL_SCANCODE_AUDIOSTOP, 0xB2}, {SDL_SCANCODE_AUDIOPLAY, 0xB3},
    {SDL_SCANCODE_MAIL, 0xB4}, {SDL_SCANCODE_MEDIASELECT, 0xB5}, {SDL_SCANCODE_COMPUTER, 0xB6},
    {SDL_SCANCODE_CALCULATOR, 0xB7},
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB}, {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD}, {SDL_SCANCODE_PERIOD, 0xBE}, {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0}, {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_NONUSHASH, 0xDC}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};
// clang-format on

// One byte per scancode, made once from the list.
const std::array<uint8_t, SDL_NUM_SCANCODES>& ScancodeTable()
{
    // A static local is initialised on the first call, exactly once even if several threads arrive
    // together, and is only read afterwards.
    static const std::array<uint8_t, SDL_NUM_SCANCODES> table = []
    {
        // The empty braces zero the array, so scancodes the list does not name come out as having
        // no code.
        std::array<uint8_t, SDL_NUM_SCANCODES> t = {};
        for (const ScancodeKey& k : kScancodeKeys)
            t[size_t(k.scancode)] = k.virtualKey;
        return t;
    }();
    return table;
}
} // namespace

// Looks a key up by its place alone, without regard to the layout.
uint32_t VirtualKeyForScancode(SDL_Scancode scancode)
{
    const int index = int(scancode);
    // The bounds are checked on the signed value, before the cast to size_t, so negative numbers
    // are refused along with SDL_NUM_SCANCODES and above.
    return index >= 0 && index < SDL_NUM_SCANCODES ? ScancodeTable()[size_t(index)] : 0;
}

// Looks a key up by place first and by what it types second. On a German layout the US Y key types
// z: the place gives 0x59, the keycode then gives 0x5A.
uint32_t VirtualKeyForKey(SDL_Scancode scancode, SDL_Keycode keycode)
{
    // Only the typing block follows the layout; the numeric pad, the function and the editing
    // keys keep their places.
    const uint32_t byPlace = VirtualKeyForScancode(scancode);
    // The ranges are the digits and letters, the two groups of symbols, and the extra key beside
    // the left Shift. The numeric pad starts at 0x60 and lies outside, so its 8 stays 0x68 even
    // when its keycode is a plain 8.
    const bool typingKey = (byPlace >= 0x30 && byPlace <= 0x5A) || (byPlace >= 0xBA && byPlace <= 0xC0) ||
                           (byPlace >= 0xDB && byPlace <= 0xDE) || byPlace == 0xE2;
    // A scancode without a code also leaves here, as 0, so a keycode can't give one to a key such
    // as Power.
    if (!typingKey)
        return byPlace;
    // SDL's letter keycodes are the lower-case characters, while virtual keys use the upper-case
    // ones: z is 25 past a, and 'A' + 25 is 0x5A.
    if (keycode >= SDLK_a && keycode <= SDLK_z)
        return uint32_t(keycode - SDLK_a) + 'A';
    // A digit wins over a letter's place as well: 3 typed on the US E gives 0x33.
    if (keycode >= SDLK_0 && keycode <= SDLK_9)
        return uint32_t(keycode - SDLK_0) + '0';
    // A letter's place that types a symbol with a code of its own (the French layout's comma on
    // the US M) takes that code; any other symbol keeps the place's.
    switch (keycode)
    {
    case SDLK_SEMICOLON:
        return 0xBA;
    case SDLK_EQUALS:
        return 0xBB;
    case SDLK_COMMA:
        return 0xBC;
    case SDLK_MINUS:
        return 0xBD;
    case SDLK_PERIOD:
        return 0xBE;
    case SDLK_SLASH:
        return 0xBF;
    case SDLK_BACKQUOTE:
        return 0xC0;
    case SDLK_LEFTBRACKET:
        return 0xDB;
    case SDLK_BACKSLASH:
        return 0xDC;
    case SDLK_RIGHTBRACKET:
        return 0xDD;
    case SDLK_QUOTE:
        return 0xDE;
    // Reached by unknown keycodes, by letters outside a to z and by symbols not listed above. An
    // ampersand on the US 1 therefore stays 0x31.
    default:
        return byPlace;
    }
}

// Maps a left or right modifier to the code that stands for both sides, for instance 0xA3 to 0x11.
uint32_t GenericModifierOf(uint32_t virtualKey)
{
    switch (virtualKey)
    {
    case kVirtualLeftShift:
    case kVirtualRightShift:
        return kVirtualShift;
    case kVirtualLeftControl:
    case kVirtualRightControl:
        return kVirtualControl;
    case kVirtualLeftAlt:
    case kVirtualRightAlt:
        return kVirtualAlt;
    // The generic codes end up here too and give 0, so the result never has a generic modifier of
    // its own.
    default:
        return 0;
    }
}

// Tells AltGr from a plain right Alt, which matters because AltGr is reported as Control together
// with Alt.
bool IsAltGr(SDL_Scancode scancode, SDL_Keycode keycode, uint16_t modifiers)
{
    // This scancode is enough by itself, whatever the keycode and modifiers say.
    if (scancode == SDL_SCANCODE_MODE)
        return true;
    // Right Alt counts only if the layout gives it the mode keycode or the mode modifier is set.
    // With neither it is an ordinary Alt, as on a US layout.
    return scancode == SDL_SCANCODE_RALT && (keycode == SDLK_MODE || (modifiers & KMOD_MODE) != 0);
}
} // namespace desktop
