/*
 * Checks two small records of menu state: the page and step direction of the handling wizard, and
 * the event selected in the menus. The wizard tests move the record with a local copy of the
 * stepping rules and read it back both directly and through the binding manager it registers with.
 * The event tests cover what a reset clears and keeps, how a time in seconds is stored, and where
 * texts are cut.
 */
#include "gamelogic/handling_wizard_state.h"
#include "gamelogic/selected_event_state.h"

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/binding_path.h"
#include "resource/binding/typed_binding_readers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace menu_state_records_test
{
using DovBinding::BindingManager;
using DovBinding::EBindingValueType;

std::string Direction(const HandlingWizardState& s)
{
    // strnlen stops at the size of the field, so a direction that filled it without a terminator
    // would still be read within bounds.
    return std::string(s.direction, strnlen(s.direction, sizeof s.direction));
}

// The game flow's selection step as it drives the record: PREVIOUS and NEXT wrap between the
// first and the last page, FINISHED goes to the finishing step, anything else stays.
void Step(HandlingWizardState& s, const char* event)
{
    // Pages run from 0 to 10, and 11 is the finishing step. The start value 12 matches neither
    // wrap, so from there NEXT gives 13 and PREVIOUS gives 11.
    const int32_t cur = s.selectedControl;
    if (std::strcmp(event, "PREVIOUS") == 0)
        s.SetNavigationControl(cur == 0 ? 10 : cur - 1);
    else if (std::strcmp(event, "NEXT") == 0)
        s.SetNavigationControl(cur + 1 == 11 ? 0 : cur + 1);
    else if (std::strcmp(event, "FINISHED") == 0)
        s.SetNavigationControl(11);
    else
        s.SetNavigationControl(cur);
}

// Members are destroyed in reverse order, so the manager goes before the heap it was given, and
// the heap before the bytes it manages. heap.Init runs only in the constructor's body, after the
// manager has received the heap's address.
struct Heap
{
    Heap() : manager("Game Logic Module", &heap) { EXPECT_TRUE(heap.Init(block.data(), kBytes)); }
    static constexpr uint32_t kBytes = 64 * 1024;
    CallerBlock block{kBytes};
    MemoryHeap heap;
    BindingManager manager;
};

TEST(HandlingWizardState, ConstructionStartsBeforeTheFirstStepAndBindsTheTwoFields)
{
    Heap h;
    HandlingWizardState s;
    // Filling the record with 0x77 first proves that the values checked below are written by
    // Construct and were not there by chance.
    std::memset(&s, 0x77, sizeof s);
    s.Construct(h.manager);
    EXPECT_EQ(s.selectedControl, 12);
    EXPECT_EQ(s.exitRequest, 0u);
    EXPECT_EQ(s.runScript, 0u);
    const char expected[10] = {'N', 'E', 'X', 'T', 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(s.direction, expected, 10), 0) << "NUL-padded to ten bytes";

    const auto* type = h.manager.FindType(StringCrc32("HandlingWizardState"));
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->size, 16u);
    EXPECT_STREQ(type->description, "Manager for the Vehicle Editor State");
    const auto* object = h.manager.FindObject(StringCrc32("HandlingWizardState"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->object, &s);
    EXPECT_EQ(object->type, type);
    EXPECT_STREQ(object->description, "Manager for the Vehicle Editor State");
    const auto* nav = BindingManager::FindProperty(type, StringCrc32("SelectedNavigationControl"));
    ASSERT_NE(nav, nullptr);
    // Ten bytes from offset 6 end exactly at the record's size of 16, and the script flag sits
    // just before them at 5.
    EXPECT_EQ(nav->location, 6u);
    EXPECT_EQ(nav->count, 10u);
    EXPECT_EQ(uint32_t(nav->valueCode), 7u);
    EXPECT_STREQ(nav->description, "Vehicle Editor Navigation Control that was last selected");
    const auto* run = BindingManager::FindProperty(type, StringCrc32("RunScript"));
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->location, 5u);
    EXPECT_EQ(run->count, 1u);
    EXPECT_EQ(uint32_t(run->valueCode), 6u);
    EXPECT_STREQ(run->description, "Flag indicating whether or not to run the script");

    // The UI reads the flag through the bound path.
    s.ToggleRunScript();
    // The path is parsed against the manager that Construct registered with, so the name leads to
    // s. value starts at 0, so a read that did nothing would fail the check.
    DovBinding::BindingPath path;
    path.Parse("HandlingWizardState.RunScript", &h.manager);
    DovBinding::BoolBindingReader reader(&path, &h.manager);
    uint8_t value = 0;
    reader.Read(&value);
    EXPECT_EQ(value, 1u);
}

// The direction is not simply the event's name: arriving at 11 is reported as NEXT, even for
// PREVIOUS from 12. A wrap keeps the way the player moved, so 0 to 10 is still PREVIOUS.
TEST(HandlingWizardState, TheDirectionOfEachStep)
{
    struct Case
    {
        int32_t from;
        const char* event;
        int32_t to;
        const char* direction;
    };
    const Case cases[] = {
        {12, "NEXT", 13, "NEXT"},      {12, "PREVIOUS", 11, "NEXT"}, {12, "FINISHED", 11, "NEXT"},
        {0, "PREVIOUS", 10, "PREVIOUS"}, {10, "NEXT", 0, "NEXT"},    {4, "NEXT", 5, "NEXT"},
        {4, "PREVIOUS", 3, "PREVIOUS"}, {7, "FINISHED", 11, "NEXT"}, {0, "FINISHED", 11, "NEXT"},
        {9, "NEXT", 10, "NEXT"},       {1, "PREVIOUS", 0, "PREVIOUS"},
    };
    for (const Case& c : cases)
    {
        HandlingWizardState s;
        s.Reset();
        s.selectedControl = c.from;
        // Neither this text nor the set flag can be the result of a step, so both checks fail if
        // the step leaves a field alone.
        std::strcpy(s.direction, "XX");
        s.runScript = 1;
        Step(s, c.event);
        EXPECT_EQ(s.selectedControl, c.to) << c.from << " " << c.event;
        EXPECT_EQ(Direction(s), c.direction) << c.from << " " << c.event;
        EXPECT_EQ(s.runScript, 0u) << c.from << " " << c.event;
    }
}

TEST(HandlingWizardState, AnUnrelatedEventKeepsThePageAndTheDirectionButClearsTheScript)
{
    HandlingWizardState s;
    s.Reset();
    Step(s, "NEXT"); // 13
    s.selectedControl = 5;
    Step(s, "PREVIOUS");
    ASSERT_EQ(Direction(s), "PREVIOUS");
    s.ToggleRunScript();
    // An unknown event selects the current page again. With no change of page the direction stays
    // as it was, but the flag set just above is cleared.
    Step(s, "SOMETHING");
    EXPECT_EQ(s.selectedControl, 4);
    EXPECT_EQ(Direction(s), "PREVIOUS");
    EXPECT_EQ(s.runScript, 0u);
    // The toggle returns the new value, so two calls in a row give 1 and then 0.
    EXPECT_EQ(s.ToggleRunScript(), 1u);
    EXPECT_EQ(s.ToggleRunScript(), 0u);
}

TEST(HandlingWizardState, EachPageSelectsItsTransitionAndNoneOutsideTheTable)
{
    const char* expected[] = {"TO_PROFILE", "TO_REGIS", "TO_CAMERAS", "TO_ENGINE", "TO_DIMEN", "TO_STEER",
                              "TO_BRAKES",  "TO_DRIFT", "TO_TYRES",   "TO_AERO",   "TO_ABIL",  "EXIT"};
    // Page 11, the finishing step, maps to EXIT. The values 12 and 13, which the record can hold
    // around its first step, have no transition and give null, as do negative numbers.
    for (int32_t page = 0; page < 12; ++page)
        EXPECT_STREQ(HandlingWizardState::GetPageTransition(page), expected[page]) << page;
    for (int32_t page : {12, 13, -1, 1000, std::numeric_limits<int32_t>::min()})
        EXPECT_EQ(HandlingWizardState::GetPageTransition(page), nullptr) << page;
}

std::u16string Wide(const FixedWideString& s)
{
    return std::u16string(s.GetText());
}

TEST(SelectedEventState, ResetKeepsFromParametersAndTheExtraValue)
{
    SelectedEventState s;
    EXPECT_EQ(Wide(s.rivalName), u"<INVALID NAME>");
    EXPECT_EQ(Wide(s.detailText), u"");
    // The lowest 64-bit value means that no time is set, which leaves 0 free as a real time.
    EXPECT_EQ(s.timeToBeat, std::numeric_limits<int64_t>::min());
    EXPECT_EQ(uint64_t(s.timeToBeat), 0x8000000000000000ull);
    EXPECT_FALSE(s.HasTimeToBeat());

    // The arguments are the event, the cop flag and the from-parameters flag. This one and the
    // lines below make each field non-zero, so a field that Reset skips shows up.
    s.Set(77, 1, 1);
    s.extraValue = 9;
    s.selectionId = 4;
    s.selectionFlag = 1;
    s.cartierValue = 3;
    s.SetDetailText("detail");
    s.SetTimeToBeat(10.0);
    s.Reset();
    EXPECT_EQ(s.fromParameters, 1u);
    EXPECT_EQ(s.extraValue, 9u);
    EXPECT_EQ(s.eventId, 0u);
    EXPECT_EQ(s.asCop, 0u);
    EXPECT_EQ(s.selectionId, 0u);
    EXPECT_EQ(s.selectionFlag, 0u);
    EXPECT_EQ(s.cartierValue, 0u);
    EXPECT_EQ(Wide(s.detailText), u"");
    EXPECT_FALSE(s.HasTimeToBeat());

    s.Set(5, 1, 0);
    EXPECT_EQ(s.eventId, 5u);
    EXPECT_EQ(s.asCop, 1u);
    EXPECT_EQ(s.fromParameters, 0u) << "Set overwrites it";
    EXPECT_EQ(s.extraValue, 9u);
}

TEST(SelectedEventState, TheTimeToBeatIsWholeSecondsInThousandths)
{
    struct Case
    {
        double seconds;
        int64_t stored;
    };
    const int64_t unset = std::numeric_limits<int64_t>::min();
    // The fraction is dropped towards zero before scaling: 83.999 becomes 83 and then 83000, and
    // -2.7 becomes -2000. The largest stored case, 9223372036854774 seconds, still fits once
    // multiplied by 1000, while two seconds more would not.
    const Case cases[] = {
        {83.5, 83000},
        {83.999, 83000},
        {0.4, 0},
        {-2.7, -2000},
        {std::numeric_limits<double>::quiet_NaN(), unset},
        {std::numeric_limits<double>::infinity(), unset},
        {-std::numeric_limits<double>::infinity(), unset},
        {9223372036854774.0, 9223372036854774000},
        {9223372036854776.0, unset}, // the thousandths pass the 64-bit range
        {-9223372036854776.0, unset},
        {1e19, unset},
    };
    for (const Case& c : cases)
    {
        SelectedEventState s;
        // A valid time is stored first, so a rejected input is seen to reset it to the unset value
        // and not merely leave it.
        s.SetTimeToBeat(1.0);
        s.SetTimeToBeat(c.seconds);
        EXPECT_EQ(s.timeToBeat, c.stored) << c.seconds;
    }
}

TEST(SelectedEventState, TextsAreCutToTheirCapacityLessOne)
{
    SelectedEventState s;
    const std::string longName(40, 'R');
    s.SetRivalName(longName.c_str());
    // 40 letters are cut to 31, which leaves the last of 32 places for the terminator. The detail
    // text keeps 140 in the same way.
    EXPECT_EQ(Wide(s.rivalName), std::u16string(31, u'R'));
    s.SetRivalName("Ünïcode");
    EXPECT_EQ(Wide(s.rivalName), u"Ünïcode");
    const std::string longDetail(200, 'd');
    s.SetDetailText(longDetail.c_str());
    EXPECT_EQ(Wide(s.detailText).size(), 140u);
    // A null text empties the field instead of leaving the old text in it.
    s.SetDetailText(nullptr);
    EXPECT_EQ(Wide(s.detailText), u"");
}
} // namespace menu_state_records_test
