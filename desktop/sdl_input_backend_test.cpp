/*
 * Drives the keyboard path from SDL events to the game's keyboard device, then checks the key
 * table on its own. The fixture tests push SDL events, let PlatformWindow::PumpMessages turn them
 * into key state and window messages, and read the outcome from a KeyboardDevice. Held keys reach
 * the device through the backend when it polls, while typed characters and editing keys reach it
 * as messages and need the hook. The table tests call the conversion functions directly and need
 * no window. Virtual keys double as element numbers, so expected values are written as key codes.
 */
#include "desktop/sdl_input_backend.h"

#include "app/input/input_device.h"
#include "app/input/input_element_names.h"
#include "app/input/keyboard_device.h"
#include "desktop/desktop_test_support.h"
#include "desktop/sdl_key_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace desktop_test;

namespace
{
// Keeps one KeyboardDevice on the SDL backend, with a focused window. Tests push events, run a
// frame and compare the elements; those about typed text also hook the device to the window.
class SdlKeyboardTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        MakeWindow();
        // Without the focus the poll rests every key, so no pushed key would ever read down.
        Focus(true);
    }

    // One frame: the pump, then the keyboard's poll.
    void Frame()
    {
        // The poll reads the key state that the pump leaves behind. In the other order each frame
        // would show the keys of the frame before.
        PlatformWindow::PumpMessages();
        keyboard.Poll();
    }

    float Value(uint32_t virtualKey) const { return keyboard.GetElement(virtualKey)->current; }

    // The keys that read away from rest.
    std::vector<uint32_t> KeysDown() const
    {
        std::vector<uint32_t> down;
        // The scan runs upwards, so the result is sorted by key code whatever the order of the
        // presses. Expected lists must be in ascending order too.
        for (uint32_t vk = 0; vk < KeyboardDevice::kElementCount; ++vk)
        {
            const InputElement* e = keyboard.GetElement(vk);
            // A key counts as down by its distance from its own rest value, not from zero; the
            // small tolerance keeps the test off exact float equality.
            if (std::fabs(e->current - e->rest) > 0.001f)
                down.push_back(vk);
        }
        return down;
    }

    // The keyboard as the device manager feeds it: its window messages through the hook.
    static int32_t FeedKeyboard(void* user, platform::WindowHandle, uint32_t message, uintptr_t wParam,
                                intptr_t lParam, uint8_t*)
    {
        // The user pointer is the one given to AddMessageHook, so it must be a KeyboardDevice for
        // this cast to hold.
        static_cast<KeyboardDevice*>(user)->OnWindowMessage(message, wParam, lParam);
        return 0;
    }

    // Only tests that look at text events or run messages through the device need this; plain key
    // polling works without it.
    void HookKeyboard() { ASSERT_TRUE(PlatformWindow::AddMessageHook(&FeedKeyboard, &keyboard)); }

    KeyboardDevice keyboard{desktop::GetSdlInputBackend()};
};

// One key message as a hook sees it. The defaulted comparison lets a whole recorded sequence be
// checked against an expected one, order and length included.
struct KeySeen
{
    uint32_t message;
    uintptr_t key;
    intptr_t word;
    bool operator==(const KeySeen&) const = default;
};

int32_t WatchKeys(void* user, platform::WindowHandle, uint32_t message, uintptr_t wParam, intptr_t lParam,
                  uint8_t*)
{
    // 0x0101 is WM_KEYUP. Other messages the pump sends, such as those for focus or characters,
    // are left out so that the recorded list holds key presses and releases alone.
    if (message == platform::WM_KEYDOWN || message == 0x0101)
        static_cast<std::vector<KeySeen>*>(user)->push_back({message, wParam, lParam});
    return 0;
}
} // namespace

TEST_F(SdlKeyboardTest, PushedKeysReadDownThroughThePoll)
{
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_LEFT, true);
    Frame();
    // A went down first, yet Left (0x25) is listed before A (0x41) because KeysDown sorts by code.
    EXPECT_EQ(KeysDown(), (std::vector<uint32_t>{0x25, 0x41}));
    EXPECT_EQ(Value(0x41), 1.0f);
    PushKey(SDL_SCANCODE_A, false);
    Frame();
    EXPECT_EQ(KeysDown(), (std::vector<uint32_t>{0x25}));
    // The release shows in current at once, while previous still holds the 1.0 of the last poll.
    // That pair is what lets a reader detect the moment of release.
    EXPECT_EQ(keyboard.GetElement(0x41)->previous, 1.0f);
    PushKey(SDL_SCANCODE_LEFT, false);
    Frame();
    EXPECT_TRUE(KeysDown().empty());
}

TEST_F(SdlKeyboardTest, KeyMessagesCarryTheVirtualKeyAndTheSystemsWords)
{
    std::vector<KeySeen> seen;
    ASSERT_TRUE(PlatformWindow::AddMessageHook(&WatchKeys, &seen));
    PushKey(SDL_SCANCODE_A, true);
    // The last argument marks a repeat, which must arrive as another key down with the "was down"
    // bit set.
    PushKey(SDL_SCANCODE_A, true, SDLK_UNKNOWN, 0, true);
    PushKey(SDL_SCANCODE_A, false);
    PushKey(SDL_SCANCODE_RSHIFT, true);
    PushKey(SDL_SCANCODE_RCTRL, false);
    PushKey(SDL_SCANCODE_POWER, true); // no code: nothing
    PlatformWindow::PumpMessages();
    // The hook holds the address of a local vector, so it has to go before the vector does.
    PlatformWindow::RemoveMessageHook(&WatchKeys, &seen);
    // The low 16 bits of the word are the repeat count, bit 30 says the key was down before and
    // bit 31 that it is going up. A repeat is therefore 0x40000000 + 1 and a release 0xC0000000 +
    // 1. The Shift and Control messages carry the generic codes 0x10 and 0x11, not the right-hand
    // ones. The unsigned literals keep the upper half of a 64-bit word at zero.
    const std::vector<KeySeen> expected = {
        {0x0100, 0x41, 1}, {0x0100, 0x41, intptr_t(0x40000001u)}, {0x0101, 0x41, intptr_t(0xC0000001u)},
        {0x0100, 0x10, 1}, {0x0101, 0x11, intptr_t(0xC0000001u)},
    };
    EXPECT_EQ(seen, expected);
}

// The keyboard defaults' keys, each by its key on a US keyboard.
TEST_F(SdlKeyboardTest, EveryKeyOfTheKeyboardDefaultsReachesItsElement)
{
    struct Case
    {
        const char* name;
        SDL_Scancode scancode;
        uint32_t generic; // the generic modifier that reads down with it, or 0
    } cases[] = {
        {"KEY_LEFT", SDL_SCANCODE_LEFT, 0},
        {"KEY_RIGHT", SDL_SCANCODE_RIGHT, 0},
        {"KEY_A", SDL_SCANCODE_A, 0},
        {"KEY_Z", SDL_SCANCODE_Z, 0},
        {"KEY_SPACE", SDL_SCANCODE_SPACE, 0},
        {"KEY_LSHIFT", SDL_SCANCODE_LSHIFT, 0x10},
        {"KEY_C", SDL_SCANCODE_C, 0},
        {"KEY_DELETE", SDL_SCANCODE_DELETE, 0},
        {"KEY_NEXT", SDL_SCANCODE_PAGEDOWN, 0},
        {"KEY_HOME", SDL_SCANCODE_HOME, 0},
        {"KEY_END", SDL_SCANCODE_END, 0},
        {"KEY_P", SDL_SCANCODE_P, 0},
        {"KEY_RETURN", SDL_SCANCODE_RETURN, 0},
        {"KEY_UP", SDL_SCANCODE_UP, 0},
        {"KEY_NUMPAD4", SDL_SCANCODE_KP_4, 0},
        {"KEY_NUMPAD6", SDL_SCANCODE_KP_6, 0},
        {"KEY_NUMPAD8", SDL_SCANCODE_KP_8, 0},
        {"KEY_NUMPAD2", SDL_SCANCODE_KP_2, 0},
        {"KEY_DOWN", SDL_SCANCODE_DOWN, 0},
        {"KEY_I", SDL_SCANCODE_I, 0},
        {"KEY_ESCAPE", SDL_SCANCODE_ESCAPE, 0},
        {"KEY_RCONTROL", SDL_SCANCODE_RCTRL, 0x11},
        {"KEY_BACK", SDL_SCANCODE_BACKSPACE, 0},
        {"KEY_RSHIFT", SDL_SCANCODE_RSHIFT, 0x10},
        {"KEY_TAB", SDL_SCANCODE_TAB, 0},
        {"KEY_F1", SDL_SCANCODE_F1, 0},
        {"KEY_INSERT", SDL_SCANCODE_INSERT, 0},
        {"KEY_PRIOR", SDL_SCANCODE_PAGEUP, 0},
        {"KEY_M", SDL_SCANCODE_M, 0},
    };
    for (const Case& c : cases)
    {
        // The names come from the element table, the scancodes from SDL. The two sides meet only
        // if the element number equals the virtual key that the key table gives for the scancode.
        const int32_t element = FindElementByName(InputDeviceKeyboard, c.name);
        // This stops the test instead of going on, since a negative number would become a huge
        // element number in the cast below.
        ASSERT_GE(element, 8) << c.name;
        PushKey(c.scancode, true);
        Frame();
        std::vector<uint32_t> expected = {uint32_t(element)};
        // The generic codes (0x10, 0x11) are lower than the sided ones (0xA0 to 0xA3), so putting
        // them in front keeps the list ascending: left Shift expects 0x10, 0xA0.
        if (c.generic != 0)
            expected.insert(expected.begin(), c.generic);
        EXPECT_EQ(KeysDown(), expected) << c.name;
        PushKey(c.scancode, false);
        Frame();
        // Each key must be fully released before the next case, or it would turn up in that case's
        // list.
        EXPECT_TRUE(KeysDown().empty()) << c.name;
    }
}

TEST_F(SdlKeyboardTest, AltGrLeavesControlAtRest)
{
    // The three ways SDL can report AltGr: by keycode, by modifier, or by a scancode of its own.
    // All must end as right Alt.
    struct Case
    {
        const char* what;
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        uint16_t modifiers;
    } cases[] = {
        {"right Alt typing the third symbol", SDL_SCANCODE_RALT, SDLK_MODE, 0},
        {"right Alt with the mode modifier", SDL_SCANCODE_RALT, SDLK_RALT, KMOD_MODE},
        {"the mode key", SDL_SCANCODE_MODE, SDLK_MODE, 0},
    };
    for (const Case& c : cases)
    {
        PushKey(c.scancode, true, c.keycode, c.modifiers);
        Frame();
        // The system's report: Control with Alt; the keyboard keeps Control at rest.
        EXPECT_TRUE(desktop::GetSdlInputBackend().IsKeyDown(0x11)) << c.what;
        // 0x12 is Alt and 0xA5 right Alt. Neither 0x11 nor 0xA2 may appear, although the backend
        // has just answered that Control is down; the filtering is the keyboard device's part.
        EXPECT_EQ(KeysDown(), (std::vector<uint32_t>{0x12, 0xA5})) << c.what;
        PushKey(c.scancode, false, c.keycode, c.modifiers);
        Frame();
        EXPECT_TRUE(KeysDown().empty()) << c.what;
        // The Control that came with AltGr must also go with it, or it would stay held in the
        // backend after the key is up.
        EXPECT_FALSE(desktop::GetSdlInputBackend().IsKeyDown(0x11)) << c.what;
    }
    // A real Control with right Alt is Control.
    PushKey(SDL_SCANCODE_LCTRL, true);
    // No mode keycode and no mode modifier are given here, so this is a plain right Alt and the
    // Control beside it must be kept.
    PushKey(SDL_SCANCODE_RALT, true);
    Frame();
    EXPECT_EQ(KeysDown(), (std::vector<uint32_t>{0x11, 0x12, 0xA2, 0xA5}));
    // Letting go of one Control key of two keeps Control down.
    PushKey(SDL_SCANCODE_RCTRL, true);
    PushKey(SDL_SCANCODE_LCTRL, false);
    Frame();
    // 0xA2 is gone and 0xA3 has taken its place, but the generic 0x11 stays down because it stands
    // for either side.
    EXPECT_EQ(KeysDown(), (std::vector<uint32_t>{0x11, 0x12, 0xA3, 0xA5}));
}

TEST_F(SdlKeyboardTest, FocusLossRestsEveryKeyAndForgetsTheHeldOnes)
{
    HookKeyboard();
    PushKey(SDL_SCANCODE_A, true);
    PushKey(SDL_SCANCODE_LSHIFT, true);
    Frame();
    // Left Shift accounts for two entries, the generic 0x10 and its own 0xA0. Stopping here makes
    // sure the empty list further down means the keys were let go, not that they were never seen.
    ASSERT_EQ(KeysDown(), (std::vector<uint32_t>{0x10, 0x41, 0xA0}));
    Focus(false);
    EXPECT_FALSE(PlatformWindow::IsApplicationActive());
    // Polled without another pump, so the keys must come to rest from the loss of focus itself and
    // not from key ups.
    keyboard.Poll();
    EXPECT_TRUE(KeysDown().empty());
    // Typed while another program has the focus: never delivered.
    PushText("late");
    Frame();
    EXPECT_EQ(keyboard.GetTextEventCount(), 0u);
    // The key ups went to the other program; back in front, nothing is held.
    Focus(true);
    // No key up was ever pushed for A or left Shift. If the backend had kept them through the
    // focus change, they would read down again in this frame.
    Frame();
    EXPECT_TRUE(KeysDown().empty());
    EXPECT_FALSE(desktop::GetSdlInputBackend().IsKeyDown(0x41));
    EXPECT_EQ(keyboard.GetTextEventCount(), 0u);
}

TEST_F(SdlKeyboardTest, ThirtyTwoCharactersInOneFrameDeliverTheFirstThirtyOne)
{
    HookKeyboard();
    PushText("abcdefghijklmnop");
    // The literal is split after \xa9 because the digits behind it would otherwise be read as part
    // of the hex escape.
    PushText("qrstuvwxyz\xc3\xa9"
             "01234"); // é is one unit
    Frame();
    // 16 + 10 letters, é and five digits make 32 characters. The queue takes 31, so the closing 4
    // is the one dropped.
    const std::u16string typed = u"abcdefghijklmnopqrstuvwxyz\u00e90123";
    // The count is asserted because the loop below dereferences every event up to it.
    ASSERT_EQ(keyboard.GetTextEventCount(), 31u);
    for (uint32_t i = 0; i < 31; ++i)
    {
        const TextInputEvent* e = keyboard.GetTextEvent(i);
        EXPECT_EQ(e->kind, uint32_t(TextInputCharacter)) << i;
        EXPECT_EQ(e->character, typed[i]) << i;
        EXPECT_EQ(e->repeatCount, 1u) << i;
        EXPECT_EQ(e->keyWasDown, 0u) << i;
    }
    // The next frame starts empty again.
    PushText("\xf0\x9f\x9a\x97");
    Frame();
    ASSERT_EQ(keyboard.GetTextEventCount(), 2u) << "a character past 16 bits comes as two units";
    EXPECT_EQ(keyboard.GetTextEvent(0)->character, 0xD83D);
    EXPECT_EQ(keyboard.GetTextEvent(1)->character, 0xDE97);
}

TEST_F(SdlKeyboardTest, EditingKeysQueueTheirKinds)
{
    HookKeyboard();
    // The order matters: a key's place in this list, counted from one, is the kind expected for
    // it, from Backspace as 1 to Escape as 12.
    const SDL_Scancode keys[] = {SDL_SCANCODE_BACKSPACE, SDL_SCANCODE_DELETE, SDL_SCANCODE_HOME,
                                 SDL_SCANCODE_END,       SDL_SCANCODE_PAGEUP, SDL_SCANCODE_PAGEDOWN,
                                 SDL_SCANCODE_LEFT,      SDL_SCANCODE_RIGHT,  SDL_SCANCODE_DOWN,
                                 SDL_SCANCODE_UP,        SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE};
    for (SDL_Scancode key : keys)
    {
        // Releases are pushed as well and must queue nothing; each of these twelve keys gives a
        // single event.
        PushKey(key, true);
        PushKey(key, false);
    }
    PushKey(SDL_SCANCODE_A, true); // not an editing key
    // The numeric pad's Enter shares virtual key 0x0D with Return, so it queues the same kind, 11.
    PushKey(SDL_SCANCODE_KP_ENTER, true);
    // Backspace was released earlier in this frame, so the keyWasDown expected for it comes from
    // the repeat mark.
    PushKey(SDL_SCANCODE_BACKSPACE, true, SDLK_UNKNOWN, 0, true);
    Frame();
    struct Expected
    {
        uint32_t kind;
        uint8_t wasDown;
    } expected[] = {{1, 0}, {2, 0}, {3, 0},  {4, 0},  {5, 0},  {6, 0},  {7, 0},
                    {8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {11, 0}, {1, 1}};
    // Twelve keys, the pad's Enter and the repeated Backspace make 14 events, well below the
    // queue's limit of 31. A queues nothing because no text event was pushed with it.
    ASSERT_EQ(keyboard.GetTextEventCount(), std::size(expected));
    for (uint32_t i = 0; i < std::size(expected); ++i)
    {
        const TextInputEvent* e = keyboard.GetTextEvent(i);
        EXPECT_EQ(e->kind, expected[i].kind) << i;
        EXPECT_EQ(e->character, 0u) << i;
        EXPECT_EQ(e->repeatCount, 1u) << i;
        EXPECT_EQ(e->keyWasDown, expected[i].wasDown) << i;
    }
}

// No controller is added in this test, so user 0 has no pad and each pad call, the rumble output
// included, has to report failure.
TEST_F(SdlKeyboardTest, ControllersAnswerAsTheNullBackend)
{
    input::InputBackend& backend = desktop::GetSdlInputBackend();
    input::XInputState state = {};
    input::XInputCapabilities capabilities = {};
    EXPECT_FALSE(backend.PadGetState(0, state));
    EXPECT_FALSE(backend.PadGetCapabilities(0, 0, capabilities));
    EXPECT_FALSE(backend.PadSetVibration(0, input::XInputVibration{1, 1}));
    EXPECT_EQ(backend.CreateDevice(DeviceGuid{}), nullptr);
}

TEST(SdlKeyTable, LettersAndDigitsFollowTheLayout)
{
    // Each case pairs a place on the US keyboard with what the layout types there. The typed
    // letter, digit or known symbol wins on typing keys: Y typing z gives 0x5A. Something without
    // a code, such as the ampersand on 1 or Cyrillic 0x439 on Q, falls back to the place, 0x31 and
    // 0x51.
    struct Case
    {
        const char* what;
        SDL_Scancode scancode;
        SDL_Keycode keycode;
        uint32_t virtualKey;
    } cases[] = {
        {"US A", SDL_SCANCODE_A, SDLK_a, 0x41},
        {"German Z on the US Y", SDL_SCANCODE_Y, SDLK_z, 0x5A},
        {"French A on the US Q", SDL_SCANCODE_Q, SDLK_a, 0x41},
        {"French M on the US semicolon", SDL_SCANCODE_SEMICOLON, SDLK_m, 0x4D},
        {"French comma on the US M", SDL_SCANCODE_M, SDLK_COMMA, 0xBC},
        {"French ampersand on the US 1", SDL_SCANCODE_1, SDLK_AMPERSAND, 0x31},
        {"Cyrillic short i on the US Q", SDL_SCANCODE_Q, 0x439, 0x51},
        {"a digit typed on a letter's place", SDL_SCANCODE_E, SDLK_3, 0x33},
        {"the pad's 8 stays the pad's", SDL_SCANCODE_KP_8, SDLK_8, 0x68},
        {"an arrow stays an arrow", SDL_SCANCODE_UP, SDLK_a, 0x26},
        {"the pad's Enter is Enter", SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, 0x0D},
        {"no code for the power key", SDL_SCANCODE_POWER, SDLK_POWER, 0},
        // Dvorak: the symbols move and take their own codes with them.
        {"Dvorak apostrophe on the US Q", SDL_SCANCODE_Q, SDLK_QUOTE, 0xDE},
        {"Dvorak comma on the US W", SDL_SCANCODE_W, SDLK_COMMA, 0xBC},
        {"Dvorak period on the US E", SDL_SCANCODE_E, SDLK_PERIOD, 0xBE},
        {"Dvorak slash on the US left bracket", SDL_SCANCODE_LEFTBRACKET, SDLK_SLASH, 0xBF},
        {"Dvorak equals on the US right bracket", SDL_SCANCODE_RIGHTBRACKET, SDLK_EQUALS, 0xBB},
        {"Dvorak S on the US semicolon", SDL_SCANCODE_SEMICOLON, SDLK_s, 0x53},
        {"Dvorak minus on the US apostrophe", SDL_SCANCODE_APOSTROPHE, SDLK_MINUS, 0xBD},
        {"Dvorak L on the US P", SDL_SCANCODE_P, SDLK_l, 0x4C},
        {"Dvorak semicolon on the US Z", SDL_SCANCODE_Z, SDLK_SEMICOLON, 0xBA},
        {"Dvorak left bracket on the US minus", SDL_SCANCODE_MINUS, SDLK_LEFTBRACKET, 0xDB},
        {"Dvorak right bracket on the US equals", SDL_SCANCODE_EQUALS, SDLK_RIGHTBRACKET, 0xDD},
        {"Dvorak Z on the US slash", SDL_SCANCODE_SLASH, SDLK_z, 0x5A},
        {"a letter on the US apostrophe", SDL_SCANCODE_APOSTROPHE, SDLK_a, 0x41},
        {"a letter on the key beside the left Shift", SDL_SCANCODE_NONUSBACKSLASH, SDLK_z, 0x5A},
        {"backslash and grave where they are", SDL_SCANCODE_GRAVE, SDLK_BACKSLASH, 0xDC},
        {"grave on the US backslash", SDL_SCANCODE_BACKSLASH, SDLK_BACKQUOTE, 0xC0},
        {"a symbol without a code keeps the place", SDL_SCANCODE_8, SDLK_ASTERISK, 0x38},
        {"the pad's minus is not the typing minus", SDL_SCANCODE_KP_MINUS, SDLK_a, 0x6D},
    };
    for (const Case& c : cases)
        EXPECT_EQ(desktop::VirtualKeyForKey(c.scancode, c.keycode), c.virtualKey) << c.what;
}

TEST(SdlKeyTable, ALayoutWithoutLatinLettersKeepsThePlaces)
{
    // A Greek or Cyrillic layout types none of these: each key is the letter or digit of its place.
    const char places[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    // SDL numbers A to Z, 1 to 9 and then 0 without a gap, so one offset walks all 36 keys. This
    // is why the string ends in 0.
    for (int i = 0; i < 36; ++i)
    {
        const SDL_Scancode scancode = SDL_Scancode(SDL_SCANCODE_A + i);
        // The keycodes start at Greek alpha, 0x3B1, and stay far above the Latin letters, digits
        // and symbols, so none of them can override the place.
        EXPECT_EQ(desktop::VirtualKeyForKey(scancode, SDL_Keycode(0x3B1 + i)), uint32_t(places[i]))
            << places[i];
        EXPECT_EQ(desktop::VirtualKeyForScancode(scancode), uint32_t(places[i])) << places[i];
    }
}

// Every scancode, whole: the letters, digits, function keys and the numeric pad in their runs,
// every other key with a code by name, and no code for the rest.
TEST(SdlKeyTable, EveryScancodeHasItsKeysCode)
{
    // Built apart from the table under test, so a wrong or missing entry there shows up as a
    // difference.
    std::map<int, uint32_t> expected;
    for (int i = 0; i < 26; ++i)
        expected[SDL_SCANCODE_A + i] = uint32_t('A' + i);
    for (int i = 0; i < 9; ++i)
        expected[SDL_SCANCODE_1 + i] = uint32_t('1' + i);
    // Zero needs its own line: its scancode follows 9, but its code 0x30 comes before that of 1.
    // The numeric pad's zero is set apart for the same reason.
    expected[SDL_SCANCODE_0] = '0';
    for (int i = 0; i < 12; ++i)
        expected[SDL_SCANCODE_F1 + i] = 0x70u + uint32_t(i);
    // SDL keeps F13 to F24 in a separate run of scancodes, while the virtual keys go straight on
    // from F12's 0x7B to 0x7C.
    for (int i = 0; i < 12; ++i)
        expected[SDL_SCANCODE_F13 + i] = 0x7Cu + uint32_t(i);
    for (int i = 0; i < 9; ++i)
        expected[SDL_SCANCODE_KP_1 + i] = 0x61u + uint32_t(i);
    expected[SDL_SCANCODE_KP_0] = 0x60;
    const std::pair<SDL_Scancode, uint32_t> named[] = {
        {SDL_SCANCODE_BACKSPACE, 0x08}, {SDL_SCANCODE_TAB, 0x09}, {SDL_SCANCODE_CLEAR, 0x0C},
        {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_PAUSE, 0x13},
        {SDL_SCANCODE_CAPSLOCK, 0x14}, {SDL_SCANCODE_LANG1, 0x15}, {SDL_SCANCODE_LANG2, 0x19},
        {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_SPACE, 0x20}, {SDL_SCANCODE_PAGEUP, 0x21},
        {SDL_SCANCODE_PAGEDOWN, 0x22}, {SDL_SCANCODE_END, 0x23}, {SDL_SCANCODE_HOME, 0x24},
        {SDL_SCANCODE_LEFT, 0x25}, {SDL_SCANCODE_UP, 0x26}, {SDL_SCANCODE_RIGHT, 0x27},
        {SDL_SCANCODE_DOWN, 0x28}, {SDL_SCANCODE_SELECT, 0x29}, {SDL_SCANCODE_EXECUTE, 0x2B},
        {SDL_SCANCODE_PRINTSCREEN, 0x2C}, {SDL_SCANCODE_INSERT, 0x2D}, {SDL_SCANCODE_DELETE, 0x2E},
        {SDL_SCANCODE_HELP, 0x2F}, {SDL_SCANCODE_LGUI, 0x5B}, {SDL_SCANCODE_RGUI, 0x5C},
        {SDL_SCANCODE_APPLICATION, 0x5D}, {SDL_SCANCODE_SLEEP, 0x5F}, {SDL_SCANCODE_KP_MULTIPLY, 0x6A},
        {SDL_SCANCODE_KP_PLUS, 0x6B}, {SDL_SCANCODE_KP_COMMA, 0x6C}, {SDL_SCANCODE_KP_MINUS, 0x6D},
        {SDL_SCANCODE_KP_PERIOD, 0x6E}, {SDL_SCANCODE_KP_DIVIDE, 0x6F}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x90},
        {SDL_SCANCODE_SCROLLLOCK, 0x91}, {SDL_SCANCODE_LSHIFT, 0xA0}, {SDL_SCANCODE_RSHIFT, 0xA1},
        {SDL_SCANCODE_LCTRL, 0xA2}, {SDL_SCANCODE_RCTRL, 0xA3}, {SDL_SCANCODE_LALT, 0xA4},
        {SDL_SCANCODE_RALT, 0xA5}, {SDL_SCANCODE_MODE, 0xA5}, {SDL_SCANCODE_AC_BACK, 0xA6},
        {SDL_SCANCODE_AC_FORWARD, 0xA7}, {SDL_SCANCODE_AC_REFRESH, 0xA8}, {SDL_SCANCODE_AC_STOP, 0xA9},
        {SDL_SCANCODE_AC_SEARCH, 0xAA}, {SDL_SCANCODE_AC_BOOKMARKS, 0xAB}, {SDL_SCANCODE_AC_HOME, 0xAC},
        {SDL_SCANCODE_MUTE, 0xAD}, {SDL_SCANCODE_AUDIOMUTE, 0xAD}, {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
        {SDL_SCANCODE_VOLUMEUP, 0xAF}, {SDL_SCANCODE_AUDIONEXT, 0xB0},
        {SDL_SCANCODE_AUDIOPREV, 0xB1}, {SDL_SCANCODE_AUDIOSTOP, 0xB2}, {SDL_SCANCODE_AUDIOPLAY, 0xB3},
        {SDL_SCANCODE_MAIL, 0xB4}, {SDL_SCANCODE_MEDIASELECT, 0xB5}, {SDL_SCANCODE_COMPUTER, 0xB6},
        {SDL_SCANCODE_CALCULATOR, 0xB7}, {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB},
        {SDL_SCANCODE_COMMA, 0xBC}, {SDL_SCANCODE_MINUS, 0xBD}, {SDL_SCANCODE_PERIOD, 0xBE},
        {SDL_SCANCODE_SLASH, 0xBF}, {SDL_SCANCODE_GRAVE, 0xC0}, {SDL_SCANCODE_LEFTBRACKET, 0xDB},
        {SDL_SCANCODE_BACKSLASH, 0xDC}, {SDL_SCANCODE_NONUSHASH, 0xDC}, {SDL_SCANCODE_RIGHTBRACKET, 0xDD},
        {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
    };
    for (const auto& [scancode, code] : named)
    {
        // A scancode listed twice would silently replace an earlier expectation, so it ends the
        // test. Two scancodes may still share a code, as Return and the pad's Enter do.
        ASSERT_EQ(expected.count(scancode), 0u) << SDL_GetScancodeName(scancode);
        expected[scancode] = code;
    }
    // Walks the unassigned numbers too, so an entry added to the table without one here fails as
    // well.
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
    {
        const auto found = expected.find(s);
        EXPECT_EQ(desktop::VirtualKeyForScancode(SDL_Scancode(s)), found != expected.end() ? found->second : 0u)
            << s << " " << SDL_GetScancodeName(SDL_Scancode(s));
    }
}

TEST(SdlKeyTable, EveryCodeIsAPolledKey)
{
    uint32_t mapped = 0;
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s)
    {
        const uint32_t vk = desktop::VirtualKeyForScancode(SDL_Scancode(s));
        if (vk == 0)
            continue;
        ++mapped;
        // The keyboard's named elements start at 8 and a table entry is one byte, so a code
        // outside 8 to 255 could not be polled.
        EXPECT_GE(vk, 8u) << s;
        EXPECT_LE(vk, 255u) << s;
    }
    // Without this, a table giving 0 for everything would skip every check in the loop and pass.
    EXPECT_GT(mapped, 100u);
    // SDL_NUM_SCANCODES is one past the last valid index and must give no code instead of reading
    // beyond the table.
    EXPECT_EQ(desktop::VirtualKeyForScancode(SDL_NUM_SCANCODES), 0u);
    // The generic modifiers.
    const uint32_t pairs[][2] = {{0xA0, 0x10}, {0xA1, 0x10}, {0xA2, 0x11}, {0xA3, 0x11},
                                 {0xA4, 0x12}, {0xA5, 0x12}, {0x41, 0},    {0x10, 0}};
    for (const auto& p : pairs)
        EXPECT_EQ(desktop::GenericModifierOf(p[0]), p[1]) << p[0];
}
