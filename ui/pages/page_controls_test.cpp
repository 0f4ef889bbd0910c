/*
 * Drives a page's control set as a running page would and checks what comes out of it. Most tests
 * build controls from JSON text through a scripted page rig, put input states into the controller
 * record and step frames. Results are then read from control fields, Lua globals, resolved
 * bindings and the runner's page error. The input record, the cooldowns and the page error outlive
 * a step, so the tests reset them by hand where a later check depends on it. Other tests call a
 * control directly, to see one answer without the per-frame filtering.
 */
#include "ui/pages/page_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resource/binding/text_binding_readers.h"
#include "ui/pages/page_script_test_support.h"
#include "ui/pages/ui_action_table.h"

namespace
{
// Input codes of the control input table.
constexpr uint32_t kMenuLeft = 33;
// These codes are compared with the code stored in a mapping and also fed to the rig as input, so
// they must match what AddMapping finds for the same input names.
constexpr uint32_t kMenuRight = 34;
constexpr uint32_t kMenuDown = 36;
constexpr uint32_t kAccept = 39;
// Controller input states.
constexpr uint32_t kHeld = 1;
// Pressed, held and released lead to different handlers. A held input reaches a selection group
// only on a repeat tick, while a press acts at once.
constexpr uint32_t kPressed = 2;
constexpr uint32_t kReleased = 3;

// Notes each value a control hands over.
class NoteReader : public DovBinding::BindingReader
{
public:
    // Both base pointers are null, as this reader just turns the value it receives into text.
    NoteReader() : BindingReader(nullptr, nullptr) {}
    // The type is part of the note, so a test tells an unsigned 2 from a signed one: "uint 2"
    // against "int 2".
    void OnUInt32(uint32_t value) override { note = "uint " + std::to_string(value); }
    void OnBool(uint8_t value) override { note = value != 0 ? "bool true" : "bool false"; }
    void OnInt64(int64_t value) override { note = "int " + std::to_string(value); }
    void OnText(const char* value) override { note = std::string("text ") + value; }
    void OnUtf8Text(const char* value) override { note = std::string("text ") + value; }
    void OnNull() override { note = "null"; }
    // An index outside the list still counts as resolved: the control answers true and reports the
    // index here. That keeps it apart from "unresolved", where the path itself has no answer.
    void OnIndexOutOfRange(uint32_t index) override { note = "out of range " + std::to_string(index); }
    void OnUnsupportedType(uint32_t) override { note = "unsupported"; }
    std::string note;
};

// Googletest makes a new fixture for each test, so the runner, heap and scripts of one test do not
// carry over into the next.
class PageControlsTest : public ::testing::Test
{
protected:
    PageControlSet& Controls() { return rig.runner.controls; }
    // Resolves "Vantix.Controls.<rest>" through the set; the note, or "unresolved".
    std::string Resolve(const std::string& rest)
    {
        // Component 0 is "Vantix", component 1 is "Controls" and component 2 is the control's
        // name, which is why resolving starts at 2.
        DovBinding::BindingPath path;
        path.Parse(("Vantix.Controls." + rest).c_str(), &rig.bindings.manager);
        NoteReader reader;
        // On false the note is dropped, so a value handed over before a failure would not show up
        // in the result.
        if (!Controls().Resolve(path, 2, reader))
            return "unresolved";
        return reader.note;
    }
    // The cast is unchecked: use it for names defined as selection groups. An unknown name stays
    // null through the cast, so callers test for null first.
    SelectionGroupControl* Group(const char* name) { return static_cast<SelectionGroupControl*>(Controls().Find(name)); }
    // The default frame of 0.05 s is shorter than the 0.15 s cooldown, so one default step after a
    // handled press leaves the control blocked.
    void Step(float seconds = 0.05f, bool navigationOnly = false) { Controls().Update(seconds, navigationOnly); }

    page_test::ScriptedPageRig rig;
};

TEST_F(PageControlsTest, ASelectionGroupStartsOnItsMiddleEntry)
{
    struct Case
    {
        int elements;
        int selected;
    };
    // Odd counts start on the exact middle and even counts on the lower of the two: 7 gives index
    // 3, 6 gives index 2. An empty list gives -1, meaning no entry. A plain (n - 1) / 2 would not
    // do that, as -1 / 2 truncates to 0 in C++.
    const Case cases[] = {{7, 3}, {6, 2}, {1, 0}, {0, -1}, {2, 0}, {5, 2}};
    std::string controls = "{";
    for (const Case& c : cases)
        controls += "\"g" + std::to_string(c.elements) + "\": {\"type\": \"selectionGroup\", \"numElements\": " +
                    std::to_string(c.elements) + ", \"input\": {\"inc\": [\"menu_right\"]}},";
    // Each definition ends in a comma; the last one is overwritten by the closing brace to make
    // the JSON valid.
    controls.back() = '}';
    rig.Build(controls);
    EXPECT_EQ(rig.runner.pageError, 0);
    for (const Case& c : cases)
    {
        SelectionGroupControl* group = Group(("g" + std::to_string(c.elements)).c_str());
        ASSERT_NE(group, nullptr) << c.elements;
        EXPECT_EQ(group->count, c.elements);
        EXPECT_EQ(group->selected, c.selected) << c.elements;
    }
}

TEST_F(PageControlsTest, IncAndDecMoveWithinTheListAndEachHandledPressStartsTheCooldown)
{
    rig.Build(R"({"menu": {"type": "selectionGroup", "numElements": 3,
                  "input": {"inc": ["menu_right", "menu_down"], "dec": ["menu_left"]}}})");
    SelectionGroupControl* menu = Group("menu");
    ASSERT_NE(menu, nullptr);
    // The "inc" names are mapped before the "dec" names, which puts menu_left at index 2 after
    // menu_right and menu_down.
    ASSERT_EQ(menu->mappingCount, 3u);
    EXPECT_EQ(menu->mappings[0].code, kMenuRight);
    // The mapping's argument is the step itself, +1 for "inc" and -1 for "dec", so a single press
    // handler serves both directions.
    EXPECT_EQ(menu->mappings[0].argument, 1);
    EXPECT_EQ(menu->mappings[0].repeat, 1);
    EXPECT_EQ(menu->mappings[0].continuous, 0);
    EXPECT_EQ(menu->mappings[2].code, kMenuLeft);
    EXPECT_EQ(menu->mappings[2].argument, -1);
    EXPECT_EQ(menu->selected, 1);

    rig.Input(kMenuRight, kPressed);
    Step();
    EXPECT_EQ(menu->selected, 2);
    EXPECT_FLOAT_EQ(menu->cooldown, 0.15f);
    // On the last entry another press stays there and still starts the cooldown.
    menu->cooldown = 0.0f;
    // The record still says pressed, because a step does not consume input. With the cooldown
    // cleared, the same state counts as a new press.
    Step();
    EXPECT_EQ(menu->selected, 2);
    EXPECT_FLOAT_EQ(menu->cooldown, 0.15f);
    // Within the cooldown presses do nothing; the cooldown runs down by the frame time.
    rig.ClearInput();
    // The old press has to be cleared first, or menu_right would still be in the record beside
    // menu_left.
    rig.Input(kMenuLeft, kPressed);
    // The cooldown goes from 0.15 to 0.05 and is still above zero, so the press is ignored.
    Step(0.1f);
    EXPECT_EQ(menu->selected, 2);
    EXPECT_NEAR(menu->cooldown, 0.05f, 1e-6);
    // The remaining 0.05 is used up by this frame's 0.1 s and the press acts in the same frame.
    // The cooldown is therefore lowered before the inputs are looked at.
    Step(0.1f);
    EXPECT_EQ(menu->selected, 1) << "the cooldown has run out";
    menu->cooldown = 0.0f;
    Step();
    menu->cooldown = 0.0f;
    // The step before went from 1 to 0. This one would go to -1 and is held at 0 instead.
    Step();
    EXPECT_EQ(menu->selected, 0) << "the first entry holds";
}

TEST_F(PageControlsTest, AHeldInputMovesOnRepeatTicksButNotFasterThanTheCooldown)
{
    rig.Build(R"({"menu": {"type": "selectionGroup", "numElements": 9, "input": {"dec": ["menu_left"]}}})");
    SelectionGroupControl* menu = Group("menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->selected, 4);
    rig.Input(kMenuLeft, kHeld);
    Step();
    EXPECT_EQ(menu->selected, 4) << "held without a tick";
    // The last argument marks a repeat tick. A selection group's mappings have repeat set, so a
    // held input with a tick moves it as a press does: 4 to 3.
    rig.Input(kMenuLeft, kHeld, 0.0f, true);
    Step();
    EXPECT_EQ(menu->selected, 3) << "a repeat tick";
    // The tick is still in the record, but the cooldown is at 0.05 after this frame, so it is lost
    // rather than queued.
    Step(0.1f);
    EXPECT_EQ(menu->selected, 3) << "a tick within the cooldown";
    // Now the cooldown has run out and the tick moves the selection from 3 to 2.
    Step(0.1f);
    EXPECT_EQ(menu->selected, 2);
}

TEST_F(PageControlsTest, OnlyTheNavigationInputsReachTheControlsWhileTrainingPlays)
{
    // An open page is needed because the button's action changes the page; the name "p1" checked
    // below belongs to it.
    rig.OpenPage();
    rig.Build(R"({"menu": {"type": "selectionGroup", "numElements": 5, "input": {"inc": ["accept", "menu_down"]}},
                  "go": {"type": "buttonPress", "action": "advancePage", "destination": "next", "input": ["accept"]}})");
    SelectionGroupControl* menu = Group("menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(Controls().Find("go"), nullptr);
    rig.Input(kAccept, kPressed);
    // Both controls map accept. With navigation only it is held back from both: the group stays on
    // its starting index 2 and the page does not advance.
    Step(0.05f, true);
    EXPECT_EQ(menu->selected, 2);
    EXPECT_STREQ(rig.runner.contexts.GetTop()->Top()->name.GetText(), "p1") << "the button was not pressed";
    rig.Input(kMenuDown, kPressed);
    // menu_down is a navigation input and passes the same filter, moving the group from 2 to 3.
    Step(0.05f, true);
    EXPECT_EQ(menu->selected, 3);
    rig.ClearInput();
    rig.Input(kAccept, kPressed);
    // The same accept press now reaches the button, which shows that the flag held it back before
    // and not the mapping or the action.
    Step(0.05f, false);
    EXPECT_STREQ(rig.runner.contexts.GetTop()->Top()->name.GetText(), "next");
}

TEST_F(PageControlsTest, WithoutInputOnlyThePreInputCallRuns)
{
    rig.LoadScript("pad", "pad = {} pre = 0 presses = 0 "
                          "function pad.PreInputUpdate(dt) pre = pre + 1 last = dt end "
                          "function pad.HandleInputPressed(a) presses = presses + 1 end");
    rig.Build(R"({"pad": {"type": "lua", "script": "pad"}})");
    ASSERT_NE(Controls().Find("pad"), nullptr);
    auto* pad = static_cast<LuaControl*>(Controls().Find("pad"));
    // The script adds no mappings of its own, so the test makes room for one and adds it through
    // the control.
    pad->ReserveMappings(1);
    ASSERT_TRUE(pad->AddMapping("accept", 5, false, false));
    rig.Input(kAccept, kPressed);
    rig.peripherals->controllerState.playerIndex = 1;
    // PreInputUpdate gets the frame time unchanged even when no input is read. 0.25 is exact in
    // binary, so Lua prints it without rounding.
    Step(0.25f);
    EXPECT_EQ(rig.Global("pre"), "1");
    EXPECT_EQ(rig.Global("last"), "0.25");
    EXPECT_EQ(rig.Global("presses"), "0") << "a record whose first word is 1 gives no input";
    rig.peripherals->controllerState.playerIndex = 0;
    Step();
    EXPECT_EQ(rig.Global("presses"), "1");
    // The local player's controller 3 has no record here: no input either.
    const int32_t controller = 3;
    // The set keeps the pointer and reads the index through it each frame, so the variable must
    // outlive the steps that use it.
    Controls().localController = &controller;
    pad->cooldown = 0.0f;
    // The handled press had started a cooldown. It was cleared above, so the missing record is the
    // sole reason that this press does not arrive.
    Step();
    EXPECT_EQ(rig.Global("pre"), "3");
    EXPECT_EQ(rig.Global("presses"), "1");
    const int32_t none = -1;
    Controls().localController = &none;
    Step();
    EXPECT_EQ(rig.Global("presses"), "2") << "all ones selects controller 0";
    // The pointer refers to a local of this test, while the set lives on in the fixture. Resetting
    // it keeps the set from holding a dangling pointer.
    Controls().localController = nullptr;
}

TEST_F(PageControlsTest, APredicateThatIsFalseHoldsTheControl)
{
    rig.runner.WriteSessionBool("open", false, "");
    rig.Build(R"({"shut": {"type": "selectionGroup", "numElements": 5, "predicate": "Vantix.Session.open",
                           "input": {"inc": ["menu_right"]}},
                  "unknown": {"type": "selectionGroup", "numElements": 5, "predicate": "Vantix.Session.nothing",
                              "input": {"inc": ["menu_right"]}}})");
    ASSERT_NE(Group("shut"), nullptr);
    ASSERT_NE(Group("unknown"), nullptr);
    EXPECT_EQ(Group("shut")->hasPredicate, 1);
    rig.Input(kMenuRight, kPressed);
    // Both groups start on index 2 and see the same press. Only the one whose predicate reads
    // false stays there.
    Step();
    EXPECT_EQ(Group("shut")->selected, 2);
    EXPECT_EQ(Group("unknown")->selected, 3) << "a predicate that cannot be read counts as true";
    rig.runner.WriteSessionBool("open", true, "");
    // The predicate is read again on each step, so changing the session value is enough to free
    // the control without a rebuild. It had handled no press, so no cooldown stands in the way.
    Step();
    EXPECT_EQ(Group("shut")->selected, 3);
}

TEST_F(PageControlsTest, ReleasingTheSetGivesEveryBlockBack)
{
    rig.LoadScript("v", "v = {}");
    // The definition is parsed before the heap is measured, so its own blocks are part of the
    // starting state and not mistaken for a leak.
    JsonObject* definition = rig.Object(R"({"v": {"type": "lua", "script": "v"},
        "menu": {"type": "selectionGroup", "numElements": 3, "dataSource": "Vantix.Session.x",
                 "input": {"inc": ["menu_right"], "dec": ["menu_left"]}},
        "go": {"type": "buttonPress", "action": "goBackAPage", "input": ["accept", 4]},
        "bad": {"type": "buttonPress", "action": "fly", "input": ["accept"]}})");
    const uint32_t before = rig.shared.heap.GetLargestFreeBlock(1);
    Controls().Build(definition);
    // "bad" names an unknown action and is left out. Whatever it had allocated by then must also
    // be returned for the final comparison to hold.
    ASSERT_EQ(Controls().count, 3u);
    // The dotted scope makes the control create nested objects, so the release has to free a tree
    // and not just one value.
    static_cast<LuaControl*>(Controls().Find("v"))->SetVariable("n", JsonInteger::Create(&rig.shared.heap, 1), "a.b");
    EXPECT_LT(rig.shared.heap.GetLargestFreeBlock(1), before);
    Controls().ReleaseAll();
    // Comparing the largest free block also catches a small block left in the middle of the heap,
    // which would split the free space.
    EXPECT_EQ(rig.shared.heap.GetLargestFreeBlock(1), before);
}

TEST_F(PageControlsTest, TheSetTakesTwentyControlsAndReportsEveryBadDefinition)
{
    std::string controls = "{";
    for (int i = 0; i < 21; ++i)
        controls += "\"c" + std::to_string(i) +
                    "\": {\"type\": \"selectionGroup\", \"numElements\": 3, \"input\": {\"inc\": [\"menu_up\"]}},";
    controls.back() = '}';
    rig.Build(controls);
    EXPECT_EQ(rig.runner.pageError, 1);
    // Control 21 is refused with a page error, but the 20 before it stay usable; c19 is the last
    // one kept.
    EXPECT_EQ(Controls().count, 20u);
    EXPECT_NE(Group("c19"), nullptr);
    EXPECT_EQ(Group("c20"), nullptr);
    Controls().ReleaseAll();
    EXPECT_EQ(Controls().count, 0u);

    struct Case
    {
        const char* definition;
        bool built;
        bool error;
    };
    // Built and error are separate results. A list entry that is not a string reports an error,
    // yet the control is built if a usable name follows. An unknown input name alone leaves a
    // selection group built without an error, but stops a button press and reports.
    const Case cases[] = {
        {R"(7)", false, true},
        {R"({"numElements": 3, "input": {"inc": ["menu_up"]}})", false, true},
        {R"({"type": "slider"})", false, true},
        {R"({"type": "selectionGroup", "numElements": 3.0, "input": {"inc": ["menu_up"]}})", false, true},
        {R"({"type": "selectionGroup", "numElements": 3})", false, true},
        {R"({"type": "selectionGroup", "numElements": 3, "input": {"inc": [], "dec": []}})", false, true},
        {R"({"type": "selectionGroup", "numElements": 3, "input": {"inc": [4, "menu_up"]}})", true, true},
        {R"({"type": "selectionGroup", "numElements": 3, "input": {"dec": ["nothing"]}})", true, false},
        {R"({"type": "buttonPress", "action": "goBackAPage", "input": ["accept"]})", true, false},
        {R"({"type": "buttonPress", "action": "fly", "input": ["accept"]})", false, true},
        {R"({"type": "buttonPress", "action": "goBackAPage", "input": []})", false, true},
        {R"({"type": "buttonPress", "action": "goBackAPage", "input": ["nothing"]})", false, true},
        {R"({"type": "buttonPress", "action": "goBackAPage", "input": [1, "accept"]})", true, true},
        {R"({"type": "buttonPress", "action": "advancePage", "input": ["accept"]})", false, true},
        {R"({"type": "lua", "script": "absent"})", false, true},
        {R"({"type": "lua"})", false, true},
    };
    for (const Case& c : cases)
    {
        // The page error stays set once raised, so it is cleared before each case.
        rig.runner.pageError = 0;
        rig.Build(std::string(R"({"x": )") + c.definition + "}");
        EXPECT_EQ(Controls().count, c.built ? 1u : 0u) << c.definition;
        EXPECT_EQ(rig.runner.pageError, c.error ? 1 : 0) << c.definition;
        // Emptying the set lets the next case reuse the name "x" and start from a count of zero.
        Controls().ReleaseAll();
    }
}

TEST_F(PageControlsTest, ASelectionGroupAnswersItsBindings)
{
    rig.Build(R"({"menu": {"type": "selectionGroup", "numElements": 4, "dataSource": "Vantix.Session.cars",
                           "input": {"inc": ["menu_right"]}},
                  "bare": {"type": "selectionGroup", "numElements": 4, "input": {"inc": ["menu_right"]}}})");
    ASSERT_NE(Group("menu"), nullptr);
    ASSERT_EQ(Group("menu")->selected, 1);
    struct Case
    {
        const char* path;
        const char* note;
    };
    // Bindings count entries from 1 while the field counts from 0: selected 1 answers SelectedItem
    // with 2, and Items[2] is the selected one. Valid indices are 1 to 4, so both 0 and 5 are
    // reported as out of range.
    const Case cases[] = {
        {"menu.SelectedItem", "uint 2"},
        {"menu.Items[1].IsSelected", "bool false"},
        {"menu.Items[2].IsSelected", "bool true"},
        {"menu.Items[4].IsSelected", "bool false"},
        {"menu.Items[0].IsSelected", "out of range 0"},
        {"menu.Items[5].IsSelected", "out of range 5"},
        {"menu.Items[2].Other", "unresolved"},
        {"menu.Items[2]", "unresolved"},
        {"menu", "unresolved"},
        {"menu.Nothing", "unresolved"},
        {"nobody.SelectedItem", "unresolved"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resolve(c.path), c.note) << c.path;
    // Unknown names and bad indices leave the page error alone; they are ordinary answers of a
    // binding.
    EXPECT_EQ(rig.runner.pageError, 0);
    EXPECT_EQ(Resolve("bare.Selected.Name"), "unresolved");
    EXPECT_EQ(rig.runner.pageError, 1) << "Selected needs a data source";
}

TEST_F(PageControlsTest, SelectedReadsTheDataSourceAtTheSelectedEntry)
{
    // A data source bound to a lua control's list: Vantix.Controls.data.cars[selected + 1].name.
    rig.LoadScript("data", "data = {}");
    // With three entries the group starts on index 1, which selects the second element of the
    // source.
    rig.Build(R"({"data": {"type": "lua", "script": "data"},
                  "menu": {"type": "selectionGroup", "numElements": 3, "dataSource": "Vantix.Controls.data.cars",
                           "input": {"inc": ["menu_right"]}}})");
    auto* data = static_cast<LuaControl*>(Controls().Find("data"));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(Group("menu"), nullptr);
    MemoryHeap* heap = &rig.shared.heap;
    JsonArray* cars = JsonArray::Create(heap);
    for (const char* name : {"first", "second", "third"})
    {
        JsonObject* car = JsonObject::Create(heap);
        car->SetMember("name", JsonString::Create(heap, heap->StrDup(name)), heap);
        cars->Append(car);
    }
    // On success the array belongs to the control's variables and must not be destroyed here. On
    // failure the call destroys it, so the caller has nothing to free either way.
    ASSERT_TRUE(data->SetVariable("cars", cars, ""));
    // The group puts its one-based index after the source path and appends the rest: selected 1
    // becomes cars[2].name.
    EXPECT_EQ(Resolve("menu.Selected.name"), "text second");
    Group("menu")->selected = 2;
    // The source is read at resolve time, so a changed index shows at once: selected 2 gives
    // cars[3].
    EXPECT_EQ(Resolve("menu.Selected.name"), "text third");
}

TEST_F(PageControlsTest, SessionSlotsGoOnlyToControlsThatSaveToTheSession)
{
    rig.LoadScript("keeper", "keeper = {} "
                             "function keeper.WriteToSession(slot) WriteIntToSession(slot, 0, 77) end "
                             "function keeper.ReadFromSession(slot) got = ReadIntFromSession(slot) end");
    rig.Build(R"({"saved": {"type": "selectionGroup", "numElements": 9, "savesToSession": true,
                            "input": {"inc": ["menu_right"]}},
                  "plain": {"type": "selectionGroup", "numElements": 9, "input": {"inc": ["menu_right"]}},
                  "keeper": {"type": "lua", "script": "keeper", "savesToSession": true}})");
    ASSERT_EQ(Controls().count, 3u);
    Group("saved")->selected = 6;
    Group("plain")->selected = 7;
    uint32_t slot = 0;
    // Both saving controls get the same slot in build order. The group writes its 6 first and the
    // script then overwrites it with 77.
    Controls().WriteToSession(&slot);
    EXPECT_EQ(slot, 77u) << "the script wrote last";
    EXPECT_EQ(rig.runner.pageError, 0);
    slot = 5;
    // Reading hands the one value to each saving control, so the group and the script both get 5.
    // The group without savesToSession keeps its 7.
    Controls().ReadFromSession(&slot);
    EXPECT_EQ(Group("saved")->selected, 5);
    EXPECT_EQ(Group("plain")->selected, 7);
    EXPECT_EQ(rig.Global("got"), "5");
}

TEST_F(PageControlsTest, AScriptMaySaveOnlyThroughTheSlotItWasHanded)
{
    // The script keeps its slot in a global and uses it in a later callback. On unloading it
    // passes a plain number in place of a slot.
    rig.LoadScript("sneak", "sneak = {} "
                            "function sneak.WriteToSession(slot) kept = slot end "
                            "function sneak.OnPageLoaded() WriteIntToSession(kept, 0, 9) end "
                            "function sneak.OnPageUnloading() WriteIntToSession(12, 0, 9) end");
    rig.Build(R"({"sneak": {"type": "lua", "script": "sneak", "savesToSession": true}})");
    ASSERT_EQ(Controls().count, 1u);
    uint32_t slot = 3;
    Controls().WriteToSession(&slot);
    // Keeping the slot value is no error in itself; the error comes when it is used outside its
    // callback.
    EXPECT_EQ(rig.runner.pageError, 0);
    Controls().OnPageLoaded();
    EXPECT_EQ(slot, 3u) << "a slot kept from an earlier callback is refused";
    EXPECT_EQ(rig.runner.pageError, 1);
    rig.runner.pageError = 0;
    Controls().OnPageUnloading();
    EXPECT_EQ(rig.runner.pageError, 1) << "not a user value";
}

TEST_F(PageControlsTest, ScriptCallbacksAnswerByTheirFirstResult)
{
    // One function per kind of answer: no result, false, a string followed by false, and true.
    rig.LoadScript("answers", "answers = {} "
                              "function answers.HandleInputPressed(a) presses = (presses or 0) + 1 arg = a end "
                              "function answers.HandleInputDown(a) return false end "
                              "function answers.HandleInputReleased(a) return 'no', false end "
                              "function answers.HandleInputValue(a, v) value = v return true end");
    rig.LoadScript("silent", "silent = {}");
    rig.LoadScript("broken", "broken = {} function broken.HandleInputPressed(a) error('boom') end");
    rig.Build(R"({"answers": {"type": "lua", "script": "answers"},
                  "silent": {"type": "lua", "script": "silent"},
                  "broken": {"type": "lua", "script": "broken"}})");
    // "silent" has no functions at all and is still built, so every callback is optional,
    // Construct included.
    ASSERT_EQ(Controls().count, 3u);
    auto* answers = static_cast<LuaControl*>(Controls().Find("answers"));
    auto* silent = static_cast<LuaControl*>(Controls().Find("silent"));
    auto* broken = static_cast<LuaControl*>(Controls().Find("broken"));
    EXPECT_TRUE(answers->HandleInputPressed(-3)) << "nothing returned counts as handled";
    EXPECT_EQ(rig.Global("arg"), "-3");
    EXPECT_FALSE(answers->HandleInputDown(1));
    EXPECT_TRUE(answers->HandleInputReleased(1)) << "a first result that is not a boolean";
    EXPECT_TRUE(answers->HandleInputValue(1, 0.5f));
    EXPECT_EQ(rig.Global("value"), "0.5");
    EXPECT_FALSE(silent->HandleInputPressed(1)) << "a missing function is not handled";
    EXPECT_FALSE(broken->HandleInputPressed(1)) << "an error is dropped";
    // Each call must leave the thread's stack empty, after an error too, or values would pile up
    // frame after frame.
    EXPECT_EQ(lua_gettop(answers->thread), 0);
    EXPECT_EQ(lua_gettop(broken->thread), 0);
    // The current runner and control are set just for the length of a call. Left set after the
    // error in "broken", they would tie later actions to the wrong control.
    EXPECT_EQ(UiActionContext::CurrentRunner(), nullptr);
    EXPECT_EQ(UiActionContext::CurrentControl(), nullptr);
    // Neither a missing function nor an error raised inside a script counts as a page error.
    EXPECT_EQ(rig.runner.pageError, 0);

    // A release answered true starts the cooldown; a press answered false does not.
    answers->ReserveMappings(2);
    ASSERT_TRUE(answers->AddMapping("accept", 1, false, false));
    rig.Input(kAccept, kReleased);
    Step();
    EXPECT_FLOAT_EQ(answers->cooldown, 0.15f);
}

TEST_F(PageControlsTest, ALuaControlIsBuiltThroughItsScript)
{
    rig.LoadScript("lua", "lua = {} calls = '' "
                          "function lua.Construct() calls = calls .. 'Construct;' "
                          "  inside = ResolveIntBinding('Vantix.Session.n') end "
                          "function lua.SetConfigurationItem(k, v) calls = calls .. k .. '=' .. tostring(v) .. ';' end "
                          "function lua.OnPageLoaded() calls = calls .. 'loaded;' end "
                          "function lua.OnPageUnloading() calls = calls .. 'unloading;' end "
                          "function lua.Destruct() calls = calls .. 'Destruct;' end");
    // Written before the build, because Construct reads it while the control is being created.
    rig.runner.WriteSessionInt("n", 41, "");
    rig.Build(R"({"c": {"type": "lua", "script": "lua", "speed": 3, "ratio": 0.5, "on": true,
                        "list": [1], "sub": {}, "label": "hi"},
                  "twin": {"type": "lua", "script": "lua"}})");
    EXPECT_EQ(rig.runner.pageError, 1) << "the twin wants a script that is taken";
    // The refused twin does not take the first control down with it.
    ASSERT_EQ(Controls().count, 1u);
    EXPECT_EQ(rig.Global("inside"), "41") << "actions work while the control's call runs";
    Controls().OnPageLoaded();
    Controls().OnPageUnloading();
    Controls().ReleaseAll();
    // Construct comes first, then the definition's members in their written order, "type" and
    // "script" included. The array and the object are skipped: just numbers, booleans and strings
    // are passed on. Destruct comes from the release.
    EXPECT_EQ(rig.Global("calls"),
              "Construct;type=lua;script=lua;speed=3;ratio=0.5;on=true;label=hi;loaded;unloading;Destruct;");
    // Released, the script can be taken again.
    rig.runner.pageError = 0;
    rig.Build(R"({"again": {"type": "lua", "script": "lua"}})");
    EXPECT_EQ(Controls().count, 1u);
    EXPECT_EQ(rig.runner.pageError, 0);
}

TEST_F(PageControlsTest, AScriptWhoseLookUpsRaiseIsAnsweredFalse)
{
    // The table is empty, so looking up any callback runs __index and raises before a function is
    // even found. The look-up therefore has to run under the same protection as the call.
    rig.LoadScript("hostile", "hostile = setmetatable({}, {__index = function(t, k) error('no ' .. k) end})");
    rig.Build(R"({"hostile": {"type": "lua", "script": "hostile"}})");
    auto* hostile = static_cast<LuaControl*>(Controls().Find("hostile"));
    // The control exists although the look-up of Construct raised during the build.
    ASSERT_NE(hostile, nullptr);
    EXPECT_FALSE(hostile->HandleInputPressed(1));
    EXPECT_EQ(lua_gettop(hostile->thread), 0);
    EXPECT_EQ(UiActionContext::CurrentRunner(), nullptr);
    // Releasing looks up Destruct, which raises as well; the release must still complete.
    Controls().ReleaseAll();
}

TEST_F(PageControlsTest, AControlWithoutAThreadReportsAndAnswersFalse)
{
    LuaControl control;
    // The control is made without Init, so its thread is null. The runner is set by hand because
    // that is where the page error is recorded.
    control.runner = &rig.runner;
    EXPECT_FALSE(control.HandleInputPressed(1));
    EXPECT_EQ(rig.runner.pageError, 1);
}

TEST_F(PageControlsTest, MappingsFromScriptsNeedAnArrayWithRoomAndAKnownName)
{
    rig.LoadScript("m", "m = {}");
    rig.Build(R"({"m": {"type": "lua", "script": "m"}})");
    auto* m = static_cast<LuaControl*>(Controls().Find("m"));
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(m->AddMapping("accept", 1, false, false)) << "no array";
    m->ReserveMappings(2);
    // A refused name uses up no room: two more mappings still fit into the array of two.
    EXPECT_FALSE(m->AddMapping("nothing", 1, false, false));
    // The argument is a signed 8-bit value, so negative arguments are kept as they are.
    EXPECT_TRUE(m->AddMapping("accept", -2, true, false));
    EXPECT_TRUE(m->AddMapping("menu_up", 4, false, true));
    EXPECT_FALSE(m->AddMapping("menu_down", 1, false, false)) << "full";
    ASSERT_EQ(m->mappingCount, 2u);
    EXPECT_EQ(m->mappings[0].code, kAccept);
    EXPECT_EQ(m->mappings[0].argument, -2);
    EXPECT_EQ(m->mappings[0].continuous, 1);
    EXPECT_EQ(m->mappings[1].code, 35u);
    EXPECT_EQ(m->mappings[1].repeat, 1);
    // The old mappings are dropped, not moved over, so a script has to add them again after
    // reserving.
    m->ReserveMappings(1);
    EXPECT_EQ(m->mappingCount, 0u) << "a new array replaces the old";
    EXPECT_EQ(m->mappingCapacity, 1u);
}

TEST_F(PageControlsTest, VariablesLiveInDottedScopesAndAnswerBindings)
{
    rig.LoadScript("v", "v = {}");
    rig.Build(R"({"v": {"type": "lua", "script": "v"}})");
    auto* v = static_cast<LuaControl*>(Controls().Find("v"));
    ASSERT_NE(v, nullptr);
    MemoryHeap* heap = &rig.shared.heap;
    // Neither "car" nor "stats" exists yet; the call creates the missing scope objects on the way
    // down.
    ASSERT_TRUE(v->SetVariable("speed", JsonInteger::Create(heap, 12), "car.stats"));
    ASSERT_TRUE(v->SetVariable("top", JsonInteger::Create(heap, 3), ""));
    EXPECT_EQ(Resolve("v.car.stats.speed"), "int 12");
    EXPECT_EQ(Resolve("v.top"), "int 3");
    ASSERT_TRUE(v->SetVariable("speed", JsonInteger::Create(heap, 13), "car.stats"));
    EXPECT_EQ(Resolve("v.car.stats.speed"), "int 13") << "replaced";
    // "top" holds an integer, so there is no object to go down into. The call destroys the value
    // it was given, so nothing has to be freed here.
    EXPECT_FALSE(v->SetVariable("x", JsonInteger::Create(heap, 1), "top.inner")) << "top is not an object";
    // Deleting in a scope that does not exist changes nothing, and the variable of the same name
    // in "car.stats" stays.
    v->DeleteVariable("speed", "car.missing");
    EXPECT_EQ(Resolve("v.car.stats.speed"), "int 13");
    v->DeleteVariable("speed", "car.stats");
    EXPECT_EQ(Resolve("v.car.stats.speed"), "unresolved");
    // One character more than kScopeChars. The scope is refused as a whole rather than cut to 127,
    // which would store the variable under another name.
    const std::string longScope(128, 'a');
    EXPECT_FALSE(v->SetVariable("x", JsonInteger::Create(heap, 1), longScope.c_str()));
    const std::string scope127(127, 'a');
    EXPECT_TRUE(v->SetVariable("x", JsonInteger::Create(heap, 1), scope127.c_str()));
}
} // namespace
