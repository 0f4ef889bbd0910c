/*
 * Drives the virtual keyboard with scripted frames and checks its text, caret, display, result and
 * bindings. A Typing collects events and action states and turns them into the frame that Run
 * passes to Update. The fixture builds a fresh keyboard and result buffer for each test, and most
 * checks compare the display with the expected text plus the cursor glyph.
 */
#include "player/system/virtual_keyboard.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/input/keyboard_device.h"
#include "app/modules/module_command_buffer.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"

namespace
{
// A frame of typing: the events in order, the two actions' states.
struct Typing
{
    std::vector<TextInputEvent> events;
    uint32_t enter = 0;
    uint32_t cancel = 0;
    // One frame at 60 a second, so 18 of them add up to the blink time of 0.3.
    float delta = 1.0f / 60.0f;
    bool held = false;

    static const TextInputEvent* At(const void* context, uint32_t i)
    {
        const auto* t = static_cast<const Typing*>(context);
        // Answers null past the last event, as the frame's event function is meant to.
        return i < t->events.size() ? &t->events[i] : nullptr;
    }
    VirtualKeyboardFrame Frame() const
    {
        VirtualKeyboardFrame f;
        f.delta = delta;
        f.inputHeld = held;
        f.enterState = enter;
        f.cancelState = cancel;
        f.eventCount = uint32_t(events.size());
        f.event = At;
        // The frame borrows this object. A temporary such as Typing().Text(u"cd") lives until the
        // whole Run call is over, which is long enough; a frame kept longer would dangle.
        f.eventContext = this;
        return f;
    }
    Typing& Key(uint32_t kind, char16_t c = 0)
    {
        events.push_back(TextInputEvent{kind, c, 0, 0});
        // Returning the object lets keys be chained, and they arrive in the order they were
        // chained.
        return *this;
    }
    Typing& Text(const std::u16string& s)
    {
        for (char16_t c : s)
            Key(TextInputCharacter, c);
        return *this;
    }
};

class VirtualKeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override { keyboard->Construct(results.get()); }
    void Run(const Typing& t) { keyboard->Update(t.Frame()); }
    std::u16string Entered() const { return keyboard->enteredText; }
    std::u16string Display() const { return keyboard->manager.display.GetText(); }
    // Takes the text by value and inserts into that copy: "ab" at 1 gives a, glyph, b. The default
    // is the steady glyph, so a test that expects the other one has to pass it.
    static std::u16string WithCursor(std::u16string s, size_t at, char16_t glyph = 0xE045)
    {
        return s.insert(at, 1, glyph);
    }

    // Has room for a single command, so a test that closes the keyboard repeatedly must reset the
    // list in between.
    std::unique_ptr<ModuleCommandBufferStorage<1, 64>> results = std::make_unique<ModuleCommandBufferStorage<1, 64>>();
    std::unique_ptr<VirtualKeyboard> keyboard = std::make_unique<VirtualKeyboard>();
};
} // namespace

TEST_F(VirtualKeyboardTest, ShowOpensWithTheTextsAndTheCaretAtTheEnd)
{
    EXPECT_EQ(keyboard->manager.visible, 0);
    EXPECT_EQ(keyboard->manager.cursorGlyph, 0xE045);
    // The maximum of 3 leaves room for exactly one character after "ab".
    keyboard->Show(u"ab", u"Name", u"Who are you?", 3, 0);
    EXPECT_EQ(keyboard->entryState, 1u);
    EXPECT_EQ(keyboard->manager.visible, 1);
    EXPECT_EQ(keyboard->manager.result, 1u);
    EXPECT_EQ(keyboard->manager.caret, 2);
    EXPECT_EQ(keyboard->manager.maximumLength, 3);
    EXPECT_EQ(std::u16string(keyboard->manager.titlePointer), u"Name");
    EXPECT_EQ(std::u16string(keyboard->manager.descriptionPointer), u"Who are you?");
    EXPECT_EQ(std::u16string(keyboard->manager.displayText), WithCursor(u"ab", 2));
    EXPECT_EQ(Entered(), u"ab");

    // One more character fits the maximum of 3, the next does not.
    Run(Typing().Text(u"cd"));
    EXPECT_EQ(Entered(), u"abc");
    EXPECT_EQ(keyboard->manager.caret, 3);
    EXPECT_EQ(Display(), WithCursor(u"abc", 3));

    // Built again, the keyboard forgets everything shown before.
    keyboard->Construct(results.get());
    EXPECT_EQ(keyboard->manager.visible, 0);
    EXPECT_EQ(std::u16string(keyboard->manager.titlePointer), u"");
    EXPECT_EQ(std::u16string(keyboard->manager.descriptionPointer), u"");
    EXPECT_EQ(Display(), u"");
    EXPECT_EQ(Entered(), u"");
    EXPECT_EQ(keyboard->entryState, 0u);

    // A title past its 64 units is cut.
    keyboard->Show(u"", std::u16string(80, u't').c_str(), u"", 10, 0);
    // One of the 64 units holds the terminating null, so 63 of the 80 characters remain.
    EXPECT_EQ(std::u16string(keyboard->manager.titlePointer).size(), 63u);
}

TEST_F(VirtualKeyboardTest, EditingKeysMoveTheCaretAndChangeTheText)
{
    keyboard->Show(u"race", u"", u"", 20, 0);
    struct Step
    {
        Typing typing;
        std::u16string text;
        int32_t caret;
    };
    // The rows build on each other: each starts from the text and caret the row before left, so
    // their order matters. X typed at the front of "race" gives "Xrace" with the caret at 1, two
    // steps right reach 3, Backspace removes the a, and Delete then removes the c without moving
    // the caret.
    const Step steps[] = {
        {Typing().Key(TextInputHome).Text(u"X"), u"Xrace", 1},
        {Typing().Key(TextInputRight).Key(TextInputRight), u"Xrace", 3},
        {Typing().Key(TextInputBackspace), u"Xrce", 2},
        {Typing().Key(TextInputDelete), u"Xre", 2},
        {Typing().Key(TextInputLeft).Key(TextInputLeft).Key(TextInputLeft), u"Xre", 0},
        {Typing().Key(TextInputBackspace), u"Xre", 0},
        {Typing().Key(TextInputEnd).Key(TextInputRight), u"Xre", 3},
        {Typing().Key(TextInputDelete), u"Xre", 3},
        // Page keys, arrows up and down, enter and escape as text events change nothing.
        {Typing().Key(TextInputPageUp).Key(TextInputUp).Key(TextInputEnter).Key(TextInputEscape), u"Xre", 3},
    };
    for (const Step& s : steps)
    {
        Run(s.typing);
        // The row's index is printed on failure, since the rows have no names.
        EXPECT_EQ(Entered(), s.text) << int(&s - steps);
        EXPECT_EQ(keyboard->manager.caret, s.caret) << int(&s - steps);
        // Checked after each row, so a key that changes the text or caret without rebuilding the
        // display is caught here.
        EXPECT_EQ(Display(), WithCursor(s.text, size_t(s.caret))) << int(&s - steps);
    }
    // The enter and escape text events in the last row did not close the keyboard; closing depends
    // on the frame's action states.
    EXPECT_EQ(keyboard->entryState, 1u);
}

TEST_F(VirtualKeyboardTest, TheModeFiltersWhatCanBeTyped)
{
    struct Case
    {
        uint8_t mode;
        std::u16string typed;
        std::u16string kept;
    };
    // Mode 0 drops only the braces and the control character, and keeps the accented letter. The
    // first literal is split after \x1F because the 9 that follows would otherwise be read as part
    // of the hex escape.
    const Case cases[] = {
        {0, u"a{b}\x1F" u"9 \u00E9.", u"ab9 \u00E9."},
        {16, u"12a-3", u"123"},
        {8, u"Ab9 _-.!{", u"Ab9 _-"},
        {8 | 16, u"a1.", u"a1"}, // name characters win over digits
        {4, u"p4ss", u"p4ss"},
    };
    for (const Case& c : cases)
    {
        // Show empties the text for each case, and a maximum of 100 leaves the filter as the only
        // limit.
        keyboard->Show(u"", u"", u"", 100, c.mode);
        Run(Typing().Text(c.typed));
        EXPECT_EQ(Entered(), c.kept) << int(c.mode);
    }
}

TEST_F(VirtualKeyboardTest, EnterOrCancelClosesWithItsResultForOneFrame)
{
    struct Case
    {
        uint32_t enter, cancel;
        uint32_t state;
        uint8_t byte;
    };
    // Each row gives the enter state, the cancel state, the expected entry state and the posted
    // byte. With both actions pressed, the state is 3 (entered) and the byte is 1.
    const Case cases[] = {{2, 0, 3, 0}, {0, 2, 2, 1}, {2, 2, 3, 1}};
    for (const Case& c : cases)
    {
        // Emptied before each case, so the count of 1 below proves that this close posted its
        // byte.
        results->list.Reset();
        keyboard->Show(u"abc", u"", u"", 10, 0);
        Typing t;
        t.enter = c.enter;
        t.cancel = c.cancel;
        t.Text(u"zz"); // typing in the closing frame is not taken
        Run(t);
        EXPECT_EQ(keyboard->entryState, c.state);
        EXPECT_EQ(keyboard->manager.visible, 0);
        EXPECT_EQ(Entered(), u"abc");
        ASSERT_EQ(results->GetCount(), 1);
        EXPECT_EQ(results->GetEntry(0).size, 1u);
        EXPECT_EQ(*static_cast<const uint8_t*>(results->GetEntry(0).data), c.byte);
        // Closed, the keyboard stays as it is until shown again.
        Run(Typing().Text(u"q"));
        EXPECT_EQ(keyboard->entryState, c.state);
        EXPECT_EQ(results->GetCount(), 1);
    }
    // A held action (state 1) does not close it; neither do the actions while game logic holds input.
    keyboard->Show(u"", u"", u"", 10, 0);
    // Here "held" means the action's state 1, not the frame's held flag, which stays false.
    Typing held;
    held.enter = 1;
    Run(held);
    EXPECT_EQ(keyboard->entryState, 1u);
    Typing blocked;
    // Enter is freshly pressed this time, so only the held flag keeps the keyboard open; the same
    // flag drops the x.
    blocked.enter = 2;
    blocked.held = true;
    blocked.Text(u"x");
    Run(blocked);
    EXPECT_EQ(keyboard->entryState, 1u);
    EXPECT_EQ(Entered(), u"");

    keyboard->Hide();
    EXPECT_EQ(keyboard->entryState, 0u);
    EXPECT_EQ(Entered(), u"");
    // The flag is still 1 from the last Show, because neither of the two frames closed the
    // keyboard.
    EXPECT_EQ(keyboard->manager.visible, 1) << "hiding leaves the manager's flag";
}

TEST_F(VirtualKeyboardTest, TheCursorBlinksEvery18FramesOfTheGameClock)
{
    keyboard->Show(u"ab", u"", u"", 10, 0);
    Typing frame;
    // Counts from 1 to 17, about 0.283 seconds, which is just short of the limit.
    for (int i = 1; i < 18; ++i)
        Run(frame);
    EXPECT_EQ(keyboard->manager.cursorGlyph, 0xE045) << "17 frames";
    Run(frame);
    EXPECT_EQ(keyboard->manager.cursorGlyph, 0xE046) << "the 18th";
    EXPECT_EQ(Display(), WithCursor(u"ab", 2, 0xE046));
    EXPECT_EQ(keyboard->manager.blinkTimer, 0.0f);
    // Delete keeps the blink; any other key restarts it.
    Run(Typing().Key(TextInputDelete));
    EXPECT_EQ(keyboard->manager.cursorGlyph, 0xE046);
    EXPECT_EQ(Display(), WithCursor(u"ab", 2, 0xE046));
    Run(Typing().Key(TextInputLeft));
    EXPECT_EQ(keyboard->manager.cursorGlyph, 0xE045);
    EXPECT_EQ(Display(), WithCursor(u"ab", 1));
    // While the game clock stands (scale 0) the glyph never changes.
    Typing still;
    // A step of 0 adds nothing to the timer, however many frames pass.
    still.delta = 0.0f;
    for (int i = 0; i < 100; ++i)
        Run(still);
    EXPECT_EQ(keyboard->manager.cursorGlyph, 0xE045);
    // It blinks while game logic holds input back.
    Typing held;
    held.held = true;
    // The timer has stood at 0 since the Left key restarted it, so a full 18 frames are needed
    // again.
    for (int i = 0; i < 18; ++i)
        Run(held);
    EXPECT_EQ(keyboard->manager.cursorGlyph, 0xE046);
}

TEST_F(VirtualKeyboardTest, APasswordLeavesNothingOnShowOnceClosedOrHidden)
{
    keyboard->Show(u"", u"", u"", 20, kKeyboardPassword);
    Run(Typing().Text(u"secret"));
    // While open, the display holds the characters as typed even in password mode, with the glyph
    // after the sixth.
    EXPECT_EQ(Display(), WithCursor(u"secret", 6));
    Typing enter;
    enter.enter = 2;
    Run(enter);
    EXPECT_EQ(keyboard->entryState, 3u);
    EXPECT_EQ(Entered(), u"secret") << "kept for whoever asked for it";
    EXPECT_EQ(Display(), u"");
    // Closing emptied only the display; it takes Hide to empty the entered text as well.
    keyboard->Hide();
    EXPECT_EQ(Entered(), u"");

    // A plain text still shows after closing, until hidden.
    keyboard->Show(u"name", u"", u"", 20, 0);
    // The same frame with enter pressed serves again. Its single step stays below the blink time,
    // so the steady glyph is expected.
    Run(enter);
    EXPECT_EQ(Display(), WithCursor(u"name", 4));
    keyboard->Hide();
    EXPECT_EQ(Display(), u"");
}

TEST_F(VirtualKeyboardTest, BindsItsStateAsKeyboardEntry)
{
    // Backing memory for the heap. It is declared before the heap and the binding manager, so it
    // is destroyed after both.
    std::vector<unsigned char> block(64 * 1024);
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), uint32_t(block.size())));
    DovBinding::BindingManager manager("Game Logic Module", &heap);
    VirtualKeyboardManager& m = keyboard->manager;
    ASSERT_TRUE(VirtualKeyboardManager::RegisterWithBindingManager(manager, &m));
    const auto* type = manager.FindType(StringCrc32("VirtualKeyboardManager"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "Keyboard State");
    const auto* object = manager.FindObject(StringCrc32("KeyboardEntry"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->object, &m);
    EXPECT_STREQ(object->description, "Keyboard State Data");
    struct Field
    {
        const char* name;
        uint32_t code;
        const void* at;
        const char* description;
    };
    // The codes are what the registered value types must come out as: 1 for the Int32, 13 for the
    // wide text pointers and 6 for the Bool. A null description skips that check.
    const Field fields[] = {
        {"CursorChar", 1, &m.caret, "Position of caret in string"},
        {"Text", 13, &m.displayText, "Entered Text"},
        {"Title", 13, &m.titlePointer, "Title Text"},
        {"Description", 13, &m.descriptionPointer, "Description Text"},
        {"IsKeyboardVisible", 6, &m.visible, nullptr},
    };
    for (const Field& f : fields)
    {
        const auto* p = manager.FindProperty(type, StringCrc32(f.name));
        ASSERT_NE(p, nullptr) << f.name;
        EXPECT_EQ(uint32_t(p->valueCode), f.code) << f.name;
        EXPECT_EQ(p->arity, 0u) << f.name;
        // For a field, the location is its byte offset from the start of the object.
        EXPECT_EQ(p->location, uint32_t(static_cast<const char*>(f.at) - reinterpret_cast<const char*>(&m))) << f.name;
        if (f.description != nullptr)
        {
            EXPECT_STREQ(p->description, f.description);
        }
    }
    const auto* normal = manager.FindProperty(type, StringCrc32("IsNormal"));
    const auto* password = manager.FindProperty(type, StringCrc32("IsPassword"));
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_STREQ(normal->description, "Should the text be displayed normally");
    EXPECT_STREQ(password->description, "Should the text be displayed as a password");
    auto read = [&](const DovBinding::BindingPropertyRecord* p)
    {
        // Filled with a value that is neither 0 nor 1, so a getter that writes nothing cannot
        // pass.
        uint8_t v = 0x55;
        EXPECT_TRUE(manager.CallGetter(&m, &v, 1, p->location, 0));
        return v;
    };
    // Set directly, without Show: the getters work out their answer from the mode at the time of
    // the call.
    m.mode = kKeyboardDigits;
    EXPECT_EQ(read(normal), 1);
    EXPECT_EQ(read(password), 0);
    // A second bit beside the password bit shows that the getters test that bit and do not compare
    // the whole mode.
    m.mode = kKeyboardPassword | kKeyboardNameCharacters;
    EXPECT_EQ(read(normal), 0);
    EXPECT_EQ(read(password), 1);
}
