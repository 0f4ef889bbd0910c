/*
 * Translates between element numbers and the names used for them, separately for each device type.
 * Pad and keyboard names are constant tables, while those of other controllers are generated once,
 * on the first table request. Both lookups fetch the table for the type and scan it from the
 * front, comparing the stored element number or the name without regard to case. Tables and
 * strings have static storage, so returned pointers stay valid while the program runs and must not
 * be freed.
 */
#include "app/input/input_element_names.h"

#include <cstdio>
#include <strings.h>

namespace
{
// Lookups compare the stored number and not the position, so rows may be reordered, but each
// number must match the element the pad device fills: 10 and 11 are the triggers, 16 to 19 the
// face buttons.
const InputElementName kPadNames[] = {
    {"X_AXIS (LS)", 0},   {"Y_AXIS (LS)", 1},   {"X_AXIS (RS)", 2}, {"Y_AXIS (RS)", 3},  {"LEFT_STICK", 4},
    {"RIGHT_STICK", 5},   {"DPAD_UP", 6},       {"DPAD_DOWN", 7},   {"DPAD_LEFT", 8},    {"DPAD_RIGHT", 9},
    {"TRIGGER (L)", 10},  {"TRIGGER (R)", 11},  {"SHOULDER (L)", 12}, {"SHOULDER (R)", 13}, {"BACK", 14},
    {"START", 15},        {"BUTTON_A", 16},     {"BUTTON_B", 17},   {"BUTTON_X", 18},    {"BUTTON_Y", 19},
};

// The numbers are Windows virtual key codes, with gaps. The generic Shift, Control and Alt codes
// 0x10 to 0x12 have no entry, only their left and right forms 0xA0 to 0xA5; asking for the name of
// a code in a gap gives null.
const InputElementName kKeyNames[] = {
    {"KEY_BACK", 0x08},     {"KEY_TAB", 0x09},      {"KEY_RETURN", 0x0D},   {"KEY_PAUSE", 0x13},
    {"KEY_CAPITAL", 0x14},  {"KEY_ESCAPE", 0x1B},   {"KEY_SPACE", 0x20},    {"KEY_PRIOR", 0x21},
    {"KEY_NEXT", 0x22},     {"KEY_END", 0x23},      {"KEY_HOME", 0x24},     {"KEY_LEFT", 0x25},
    {"KEY_UP", 0x26},       {"KEY_RIGHT", 0x27},    {"KEY_DOWN", 0x28},     {"KEY_INSERT", 0x2D},
    {"KEY_DELETE", 0x2E},   {"KEY_0", 0x30},        {"KEY_1", 0x31},        {"KEY_2", 0x32},
    {"KEY_3", 0x33},        {"KEY_4", 0x34},        {"KEY_5", 0x35},        {"KEY_6", 0x36},
    {"KEY_7", 0x37},        {"KEY_8", 0x38},        {"KEY_9", 0x39},        {"KEY_A", 0x41},
    {"KEY_B", 0x42},        {"KEY_C", 0x43},        {"KEY_D", 0x44},        {"KEY_E", 0x45},
    {"KEY_F", 0x46},        {"KEY_G", 0x47},        {"KEY_H", 0x48},        {"KEY_I", 0x49},
    {"KEY_J", 0x4A},        {"KEY_K", 0x4B},        {"KEY_L", 0x4C},        {"KEY_M", 0x4D},
    {"KEY_N", 0x4E},        {"KEY_O", 0x4F},        {"KEY_P", 0x50},        {"KEY_Q", 0x51},
    {"KEY_R", 0x52},        {"KEY_S", 0x53},        {"KEY_T", 0x54},        {"KEY_U", 0x55},
    {"KEY_V", 0x56},        {"KEY_W", 0x57},        {"KEY_X", 0x58},        {"KEY_Y", 0x59},
    {"KEY_Z", 0x5A},        {"KEY_NUMPAD0", 0x60},  {"KEY_NUMPAD1", 0x61},  {"KEY_NUMPAD2", 0x62},
    {"KEY_NUMPAD3", 0x63},  {"KEY_NUMPAD4", 0x64},  {"KEY_NUMPAD5", 0x65},  {"KEY_NUMPAD6", 0x66},
    {"KEY_NUMPAD7", 0x67},  {"KEY_NUMPAD8", 0x68},  {"KEY_NUMPAD9", 0x69},  {"KEY_MULTIPLY", 0x6A},
    {"KEY_ADD", 0x6B},      {"KEY_SUBTRACT", 0x6D}, {"KEY_DECIMAL", 0x6E},  {"KEY_DIVIDE", 0x6F},
    {"KEY_F1", 0x70},       {"KEY_F2", 0x71},       {"KEY_F3", 0x72},       {"KEY_F4", 0x73},
    {"KEY_F5", 0x74},       {"KEY_F6", 0x75},       {"KEY_F7", 0x76},       {"KEY_F8", 0x77},
    {"KEY_F9", 0x78},       {"KEY_F10", 0x79},      {"KEY_F11", 0x7A},      {"KEY_F12", 0x7B},
    {"KEY_NUMLOCK", 0x90},  {"KEY_SCROLL", 0x91},   {"KEY_LSHIFT", 0xA0},   {"KEY_RSHIFT", 0xA1},
    {"KEY_LCONTROL", 0xA2}, {"KEY_RCONTROL", 0xA3}, {"KEY_LMENU", 0xA4},    {"KEY_RMENU", 0xA5},
    {"KEY_SEMICOLON", 0xBA}, {"KEY_EQUALS", 0xBB},  {"KEY_COMMA", 0xBC},    {"KEY_MINUS", 0xBD},
    {"KEY_PERIOD", 0xBE},   {"KEY_SLASH", 0xBF},    {"KEY_GRAVE", 0xC0},    {"KEY_LBRACKET", 0xDB},
    {"KEY_BACKSLASH", 0xDC}, {"KEY_RBRACKET", 0xDD}, {"KEY_APOSTROPHE", 0xDE},
};

// Other controllers: six axes, two sliders, four hats of four directions, 128 buttons.
constexpr uint32_t kStickNameCount = 6 + 2 + 16 + 128;
// The longest name made is "POV_4_RIGHT", 11 characters plus the terminator, so 16 bytes suffice.
// A longer one would be cut short by snprintf.
char s_stickText[kStickNameCount][16];
// Each entry points into s_stickText, so that storage must live as long as this table.
InputElementName s_stickNames[kStickNameCount];

// Fills both arrays on the first call and returns the same table from then on. The initialiser of
// a function's static variable runs once, even when several threads arrive together, so no caller
// sees a half-filled table.
const InputElementName* StickNames()
{
    static const bool made = [] {
        const char* axes[] = {"X_AXIS", "Y_AXIS", "Z_AXIS", "RX_AXIS", "RY_AXIS", "RZ_AXIS", "SLIDER_1", "SLIDER_2"};
        const char* directions[] = {"UP", "DOWN", "LEFT", "RIGHT"};
        for (uint32_t e = 0; e < kStickNameCount; ++e)
        {
            // Element 13 becomes "POV_2_DOWN": (13 - 8) / 4 + 1 = 2 and (13 - 8) % 4 = 1.
            // Numbering starts at 1 in the names, so elements 24 and 151 are "BUTTON_1" and
            // "BUTTON_128". The order of the directions must stay that of the hat elements.
            if (e < 8)
                std::snprintf(s_stickText[e], sizeof(s_stickText[e]), "%s", axes[e]);
            else if (e < 24)
                std::snprintf(s_stickText[e], sizeof(s_stickText[e]), "POV_%u_%s", (e - 8) / 4 + 1,
                              directions[(e - 8) % 4]);
            else
                std::snprintf(s_stickText[e], sizeof(s_stickText[e]), "BUTTON_%u", e - 24 + 1);
            s_stickNames[e] = {s_stickText[e], e};
        }
        return true;
    }();
    (void)made;
    return s_stickNames;
}
} // namespace

const InputElementNameTable* GetElementNameTable(uint32_t deviceType)
{
    // Built on the first call, which is also what triggers the generation of the stick names.
    static const InputElementNameTable tables[] = {
        {InputDeviceDirectInput, StickNames(), kStickNameCount},
        {InputDeviceXInput, kPadNames, uint32_t(sizeof(kPadNames) / sizeof(kPadNames[0]))},
        {InputDeviceKeyboard, kKeyNames, uint32_t(sizeof(kKeyNames) / sizeof(kKeyNames[0]))},
    };
    for (const InputElementNameTable& t : tables)
        if (t.type == deviceType)
            return &t;
    return nullptr;
}

const char* GetElementName(uint32_t deviceType, uint32_t element)
{
    const InputElementNameTable* table = GetElementNameTable(deviceType);
    if (table == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < table->count; ++i)
        if (table->names[i].element == element)
            return table->names[i].name;
    return nullptr;
}

// The table is checked before the name, so a type without a table gives 0 even for a null name.
// Since 0 is also the element of "X_AXIS", a caller that must tell the two apart has to ask
// GetElementNameTable. For the keyboard, "key_a" gives 0x41.
int32_t FindElementByName(uint32_t deviceType, const char* name)
{
    const InputElementNameTable* table = GetElementNameTable(deviceType);
    if (table == nullptr)
        return 0;
    // strcasecmp needs a real string, so null is answered here as an unknown name.
    if (name == nullptr)
        return -1;
    for (uint32_t i = 0; i < table->count; ++i)
        if (strcasecmp(table->names[i].name, name) == 0)
            return int32_t(table->names[i].element);
    return -1;
}
