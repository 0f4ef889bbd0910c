/*
 * Drives the message sequence slots frame by frame against hand-built binary records and checks
 * timing, queues, conditions, skipping, jumps and stopping. A fixture builds messages, tracks and
 * sequences in one feedback group marked as loaded, then a test starts a sequence in a slot and
 * steps time in quarter seconds. Each step updates the sequence manager, which pushes due items
 * into its track queues, and then the message manager that owns those queues. Records refer to one
 * another by handle, so messages must exist before the tracks that show them, and tracks before
 * their sequence. Expected times therefore depend on the clock step, the half-second default
 * messages and the number of frames run.
 */
#include "ui/managers/ui_message_sequence_manager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/typed_binding_readers.h"
#include "ui/managers/feedback_effects_test_support.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_message_test_support.h"

namespace
{
using B = UIRecordBuilder;
using Slot = UIMessageSequenceInstance;

// Plain data bound under the object name Tutorial, so a condition such as "Tutorial.On" reads
// these members in place. A test flips a condition by writing the member between two frames.
struct Flags
{
    uint8_t on = 0;
    uint8_t other = 0;
    int32_t level = 0;
};

// One entry of a track, used for timed items and for overrides alike. A null condition leaves the
// record's condition text unset.
struct ItemSpec
{
    float start;
    uint32_t definition;
    const char* condition = nullptr;
};

// Member order matters: members are destroyed in reverse, so the sequence manager goes before the
// message manager whose queues it points to, and the binding manager before the heap and the block
// under it.
struct SequenceFixture
{
    CallerBlock block{512 * 1024};
    MemoryHeap heap;
    std::unique_ptr<DovBinding::BindingManager> bindings;
    UIRecordBuilder data;
    MessageTestLanguage language;
    LocalisedTextFormatter formatter;
    UIFeedbackGroups groups;
    FakeEffects effects;
    std::unique_ptr<UIMessageManager> messages = std::make_unique<UIMessageManager>();
    std::unique_ptr<UIMessageSequenceManager> manager = std::make_unique<UIMessageSequenceManager>();
    // Every message and sequence added so far, in order. The pointers refer to storage held by the
    // record builder.
    std::vector<uint8_t*> records;
    uint8_t* group = nullptr;
    GameClock clock;
    UIMessageFrame frame;
    Flags flags;

    SequenceFixture()
    {
        EXPECT_TRUE(heap.Init(block.data(), 512 * 1024));
        bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
        bindings->RegisterType("TestFlags", sizeof(Flags), "flags");
        // The offsets come from offsetof, so the members may be reordered, but the registered
        // names must stay as the condition texts in the tests spell them.
        bindings->RegisterField("TestFlags", "On", nullptr, offsetof(Flags, on), 1, EBindingValueType::Bool, 0, "");
        bindings->RegisterField("TestFlags", "Other", nullptr, offsetof(Flags, other), 1, EBindingValueType::Bool, 0,
                                "");
        bindings->RegisterField("TestFlags", "Level", nullptr, offsetof(Flags, level), 1, EBindingValueType::Int32, 0,
                                "");
        bindings->RegisterObject("Tutorial", "TestFlags", &flags, "");
        formatter.Initialise(&language, bindings.get(), nullptr);
        groups.Initialise();
        UIMessageServices services{&groups, &formatter, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        messages->Initialise(bindings.get(), services, nullptr);
        manager->Initialise(nullptr, UISequenceServices{&groups, messages.get(), bindings.get(), &formatter, &effects});
        group = data.Record(64);
        // Group slot 1 holds all the test definitions. It must be in the Loaded state for a start
        // to find them; one test changes this state to end a running sequence.
        groups.slots[1].number = 77;
        groups.slots[1].state = UIFeedbackGroups::Loaded;
        // Each frame advances time by 0.25 s, or 250000 microseconds. The expected elapsed values
        // and the frame counts in the tests all follow from this step.
        clock.Init(0.25f);
        clock.running = 1;
        // One clock serves as both game and simulation clock, so a test pauses the timeline
        // through the frame's running flag and not through the clock itself.
        frame.gameClock = &clock;
        frame.simulationClock = &clock;
        frame.simulationClockRunning = 1;
        // Messages 900 to 909 show for 0.5 s, which is two frames. Tests that need a message to
        // stay up add their own with a display time of 0, which leaves it untimed.
        for (uint32_t id = 900; id < 910; ++id)
            Message(id, 0.5f);
    }
    // Rebuilds the group's handle list from all records on each call, since the list is written
    // with a fixed count, and then refreshes the group handle. A record can be looked up by id
    // only after it has passed through here.
    void Add(uint8_t* r)
    {
        records.push_back(r);
        data.HandleList(group, 32, records.data(), uint32_t(records.size()));
        groups.slots[1].group = data.HandleOf(group);
    }
    // The id is at offset 16, as in a sequence record, so one lookup serves both kinds. Ids must
    // be unique across both, because the first match wins.
    uint8_t* Message(uint32_t id, float displayTime)
    {
        uint8_t* r = data.Record(320);
        B::U32(r, 16, id);
        B::F32(r, 256, displayTime);
        Add(r);
        return r;
    }
    const uint8_t* Definition(uint32_t id) const
    {
        for (uint8_t* r : records)
            if (UIRecord::U32(r, 16) == id)
                return r;
        return nullptr;
    }
    // Builds a track with its items and overrides. Definitions are resolved here, at build time,
    // so a message that is added later would leave a null definition in the item.
    uint8_t* Track(const std::vector<ItemSpec>& items, const char* condition = nullptr,
                   const std::vector<ItemSpec>& overrides = {})
    {
        uint8_t* t = data.Record(80);
        if (condition != nullptr)
            data.Text(t, 32, condition);
        std::vector<uint8_t*> itemRecords;
        for (const ItemSpec& s : items)
        {
            uint8_t* i = data.Record(64);
            if (s.condition != nullptr)
                data.Text(i, 32, s.condition);
            data.Handle(i, 40, Definition(s.definition));
            B::F32(i, 48, s.start);
            itemRecords.push_back(i);
        }
        data.PointerList(t, 48, itemRecords.data(), uint32_t(itemRecords.size()));
        std::vector<uint8_t*> overrideRecords;
        // Overrides have no start time in their record; the start given in the spec is not
        // written.
        for (const ItemSpec& s : overrides)
        {
            uint8_t* o = data.Record(48);
            data.Handle(o, 32, Definition(s.definition));
            if (s.condition != nullptr)
                data.Text(o, 40, s.condition);
            overrideRecords.push_back(o);
        }
        data.PointerList(t, 60, overrideRecords.data(), uint32_t(overrideRecords.size()));
        return t;
    }
    // The display and skippable times default to 0, which means no time limit and no skipping.
    // Other fields, such as the skip area at 80 or the jump points at 68, are written by the tests
    // that need them.
    uint8_t* Sequence(uint32_t id, const std::vector<uint8_t*>& tracks, float displayTime = 0.0f,
                      float skippable = 0.0f)
    {
        uint8_t* r = data.Record(96);
        B::U32(r, 16, id);
        data.HandleList(r, 40, const_cast<uint8_t* const*>(tracks.data()), uint32_t(tracks.size()));
        B::F32(r, 52, displayTime);
        B::F32(r, 60, skippable);
        Add(r);
        return r;
    }
    // Time and target are in seconds. In the tests mode 0 jumps when the condition holds and mode
    // 1 when the bound value differs from its starting value.
    uint8_t* Jump(float time, float target, uint32_t mode, const char* condition)
    {
        uint8_t* j = data.Record(64);
        if (condition != nullptr)
            data.Text(j, 32, condition);
        B::F32(j, 40, time);
        B::F32(j, 44, target);
        B::U32(j, 48, mode);
        return j;
    }
    // Starts with no parameters, competitor -1 and no position. The gate position is then zero, so
    // a skip needs no area test.
    int32_t Start(uint32_t slot, uint32_t id, uint8_t withTime = 1)
    {
        return manager->slots[slot].Start(id, nullptr, 0, -1, 0, withTime, nullptr, nullptr, nullptr);
    }
    // The sequence manager goes first, so an item pushed in a frame is already in its queue when
    // the message manager updates. Some tests call the sequence manager alone to look at the state
    // between the two.
    void Frames(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
        {
            manager->Update(frame);
            messages->Update(frame);
        }
    }
    UIMessageQueue& TrackQueue(uint32_t slot, uint32_t track) { return *manager->slots[slot].queues[track]; }
    // Gives 0 for an empty queue, which no test uses as a message id.
    uint32_t HeadId(uint32_t slot, uint32_t track)
    {
        const UIMessage* head = TrackQueue(slot, track).At(0);
        return head != nullptr ? head->definitionId : 0;
    }
    std::vector<uint32_t> Ids(uint32_t slot, uint32_t track)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < TrackQueue(slot, track).Count(); ++i)
            out.push_back(TrackQueue(slot, track).At(i)->definitionId);
        return out;
    }
};

TEST(UIMessageSequenceManager, SlotNamesFoundWithoutRegardToCase)
{
    SequenceFixture f;
    const char* expected[5] = {"NONINTERACTIVE", "WEAPONS", "WEAPONS_REMOTE", "HELICOPTERS", "BACKGROUND"};
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(kUIMessageSequenceSlotNames[i], expected[i]);
        EXPECT_EQ(f.manager->FindSlotByNameHash(StringCrc32(expected[i])), &f.manager->slots[i]);
    }
    EXPECT_EQ(f.manager->FindSlotByName("helicopters"), 3u);
    EXPECT_EQ(f.manager->FindSlotByName("Weapons_Remote"), 2u);
    EXPECT_EQ(f.manager->FindSlotByName("BackGround"), 4u);
    // The two lookups differ on an unknown name: by text it falls back to slot 0, by hash it gives
    // null.
    EXPECT_EQ(f.manager->FindSlotByName("RADIO"), 0u);
    EXPECT_EQ(f.manager->FindSlotByName(nullptr), 0u);
    EXPECT_EQ(f.manager->FindSlotByNameHash(StringCrc32("RADIO")), nullptr);
}

// Queue s * 9 + q belongs to track q of slot s, so slot 4 ends at index 44 and 45 queues are
// taken. Running two frames also shows that the second update claims no further queues.
TEST(UIMessageSequenceManager, EachSlotClaimsNineQueuesInOrderAtTheFirstUpdate)
{
    SequenceFixture f;
    EXPECT_EQ(f.manager->slots[0].queueCount, 0u);
    f.Frames(2);
    for (uint32_t s = 0; s < 5; ++s)
    {
        ASSERT_EQ(f.manager->slots[s].queueCount, 9u);
        for (uint32_t q = 0; q < 9; ++q)
            EXPECT_EQ(f.manager->slots[s].queues[q], &f.messages->sequences[s * 9 + q]) << s << " " << q;
    }
    EXPECT_STREQ(f.manager->slots[4].queues[8]->GetName(), "Message Sequence");
    EXPECT_EQ(f.messages->sequenceQueuesTaken, 45u);
}

TEST(UIMessageSequenceManager, StopSequencesMaskAndWeaponSlots)
{
    SequenceFixture f;
    // The untimed message stays in its queue and the item at 30 s keeps the track unfinished, so a
    // slot becomes free in this test only by being stopped.
    f.Message(949, 0.0f);
    f.Sequence(500, {f.Track({{0.0f, 949}, {30.0f, 901}})});
    for (uint32_t s = 0; s < 5; ++s)
        f.Start(s, 500);
    f.Start(2, 500); // slot 2's handle is now 2, the others' 1
    f.Frames(1);
    // Bits 0 and 4 stop the first and last slots. The request is gone at once, but the queues are
    // emptied by the next update, which is why a frame runs before the counts are checked.
    f.manager->StopSequences(0b10001);
    const bool running[5] = {false, true, true, true, false};
    for (uint32_t s = 0; s < 5; ++s)
        EXPECT_EQ(f.manager->slots[s].requested.GetData() != nullptr, running[s]) << s;
    f.Frames(1);
    EXPECT_EQ(f.TrackQueue(0, 0).Count(), 0u);
    EXPECT_EQ(f.TrackQueue(1, 0).Count(), 1u);
    EXPECT_EQ(f.manager->FindFreeWeaponSlot(), nullptr);
    EXPECT_TRUE(f.manager->IsDefinitionRunningInWeaponSlots(500));
    // Weapon sequences are stopped by handle, and handles count per slot, so they are not unique.
    // The extra start gave slot 2 the handle 2, which neither slot 1 nor slot 3 has.
    f.manager->StopWeaponSequence(f.manager->slots[2].handle);
    EXPECT_EQ(f.manager->FindFreeWeaponSlot(), &f.manager->slots[2]);
    EXPECT_NE(f.manager->slots[1].requested.GetData(), nullptr);
    f.manager->StopWeaponSequences();
    EXPECT_FALSE(f.manager->IsDefinitionRunningInWeaponSlots(500));
    // With all three weapon slots free, the lowest one is chosen.
    EXPECT_EQ(f.manager->FindFreeWeaponSlot(), &f.manager->slots[1]);
}

TEST(UIMessageSequenceManager, StartHandlesAndTheContext)
{
    SequenceFixture f;
    f.Sequence(501, {f.Track({{0.0f, 900}})});
    Slot& s = f.manager->slots[1];
    // Each start raises the slot's handle by one, so a caller that holds an older handle sees its
    // sequence as no longer running even when the same definition was started again.
    const int32_t first = f.Start(1, 501);
    const int32_t second = f.Start(1, 501);
    EXPECT_EQ(second, first + 1);
    EXPECT_FALSE(s.IsRunning(first));
    EXPECT_TRUE(s.IsRunning(second));
    EXPECT_TRUE(f.manager->IsRunningInWeaponSlots(second));
    // Slots from the starting grid, -1 for inactive competitors; use-local-car 1.
    const uint32_t grid[8] = {5, uint32_t(-1), 3, uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1), uint32_t(-1)};
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(s.context.slots[i], grid[i]) << i;
    EXPECT_EQ(s.context.flag, 1);
    EXPECT_EQ(s.context.signedValue, -1);
    // A given position makes use-local-car 0; given slot values are copied.
    const KoMathVPU::Vector4 position{1, 2, 3, 0};
    const KoMathVPU::Vector4 direction{0, 0, 1, 0};
    const int32_t slots[8] = {7, 6, 5, 4, 3, 2, 1, 0};
    const int32_t third = s.Start(501, nullptr, 0, 4, 1, 1, &position, &direction, slots);
    EXPECT_EQ(third, second + 1);
    EXPECT_EQ(s.context.flag, 0);
    EXPECT_EQ(s.context.signedValue, 4);
    EXPECT_EQ(s.context.slots[0], 7u);
    float x = 0;
    // The context keeps the position as raw words, so the bits are copied into a float rather than
    // converted.
    std::memcpy(&x, &s.context.first[0], 4);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(s.gate.position.y, 2.0f);
    // An unknown id: no request, a new handle all the same.
    const int32_t fourth = f.Start(1, 4242);
    EXPECT_EQ(fourth, third + 1);
    EXPECT_EQ(s.requested.GetData(), nullptr);
    EXPECT_FALSE(s.IsRunning(fourth));
}

TEST(UIMessageSequenceManager, AtMostThreeParametersAreKeptAsText)
{
    SequenceFixture f;
    f.Sequence(502, {f.Track({{0.0f, 900}})});
    NumberMessageParameter p[4];
    const char* names[4] = {"a", "b", "c", "d"};
    UIMessageParameter* list[4];
    for (int i = 0; i < 4; ++i)
    {
        p[i].SetInteger(names[i], 10 + i, 1);
        list[i] = &p[i];
    }
    // The values are 10 to 13 and the fourth is dropped. The slot keeps text parameters and the
    // check runs without an update, so the numbers are already formatted during the start.
    Slot& s = f.manager->slots[0];
    s.Start(502, list, 4, -1, 0, 1, nullptr, nullptr, nullptr);
    ASSERT_EQ(s.parameterCount, 3u);
    EXPECT_EQ(s.parameters[2].nameHash, StringCrc32("c"));
    EXPECT_EQ(std::u16string(s.parameters[0].text.GetText()), u"10");
    EXPECT_EQ(std::u16string(s.parameters[2].text.GetText()), u"12");
}

TEST(UIMessageSequenceManager, ItemsShowAtTheirTimesThroughTheTrackQueue)
{
    SequenceFixture f;
    f.Sequence(503, {f.Track({{0.0f, 900}, {1.0f, 901}}), f.Track({{0.5f, 902}})});
    f.Start(0, 503);
    f.Frames(1); // elapsed 0.25
    EXPECT_EQ(f.Ids(0, 0), std::vector<uint32_t>{900});
    EXPECT_EQ(f.TrackQueue(0, 0).At(0)->senderHash, StringCrc32("MessageSequence"));
    EXPECT_EQ(f.TrackQueue(0, 1).Count(), 0u);
    f.Frames(1); // 0.5
    EXPECT_EQ(f.Ids(0, 1), std::vector<uint32_t>{902});
    // At 1.0 s the second item is due and the first, shown for 0.5 s, has run out.
    f.Frames(2); // 1.0
    EXPECT_EQ(f.HeadId(0, 0), 901u);
    EXPECT_EQ(f.manager->slots[0].state, Slot::Running);
    // Elapsed time reaches 1.75 s, beyond the end of message 901 at about 1.5 s. The request is
    // dropped first, and the state returns to Idle in a later update.
    f.Frames(3);
    EXPECT_EQ(f.manager->slots[0].requested.GetData(), nullptr) << "finished once every track is done";
    f.Frames(1);
    EXPECT_EQ(f.manager->slots[0].state, Slot::Idle);
}

TEST(UIMessageSequenceManager, WithoutRunWithTimeNothingShows)
{
    SequenceFixture f;
    f.Sequence(504, {f.Track({{0.0f, 900}})});
    // Without the time flag the timeline stays at 0 and even an item due at 0 s is not pushed,
    // while the request stays in place.
    f.Start(0, 504, 0);
    f.Frames(5);
    EXPECT_EQ(f.TrackQueue(0, 0).Count(), 0u);
    EXPECT_EQ(f.manager->slots[0].timeline.elapsed, 0u);
    EXPECT_NE(f.manager->slots[0].requested.GetData(), nullptr);
}

TEST(UIMessageSequenceManager, OnlyTheLastDueItemShowsAndAFailedConditionIsPassedForGood)
{
    SequenceFixture f;
    // At 0.25 s the items at 0, 0.1 and 0.2 s are all due. The cursor moves past all three and
    // shows the last one whose condition holds, so turning the flag on later does not bring 902
    // back.
    f.Sequence(505, {f.Track({{0.0f, 900}, {0.1f, 901}, {0.2f, 902, "Tutorial.On"}, {2.0f, 903}})});
    f.Start(0, 505);
    f.Frames(1); // elapsed 0.25: 900 and 901 due, 902's condition fails
    EXPECT_EQ(f.Ids(0, 0), std::vector<uint32_t>{901});
    f.flags.on = 1;
    f.Frames(2);
    EXPECT_EQ(f.Ids(0, 0), std::vector<uint32_t>{}) << "902 was passed over";
    // Three frames have run, so five more bring elapsed time to 2.0 s, exactly the start of 903.
    f.Frames(5);
    EXPECT_EQ(f.HeadId(0, 0), 903u);
}

TEST(UIMessageSequenceManager, PausedSimulationAndVideoWaitHoldTheTimeline)
{
    SequenceFixture f;
    f.Message(949, 0.0f);
    f.Sequence(506, {f.Track({{0.0f, 949}, {5.0f, 901}})});
    f.Start(0, 506);
    f.Frames(1);
    EXPECT_EQ(f.manager->slots[0].timeline.elapsed, 250000u);
    // Stopping the simulation clock freezes elapsed time at 0.25 s although updates go on, and it
    // continues from there without catching up.
    f.frame.simulationClockRunning = 0;
    f.Frames(3);
    EXPECT_EQ(f.manager->slots[0].timeline.elapsed, 250000u);
    f.frame.simulationClockRunning = 1;
    f.TrackQueue(0, 0).At(0)->waitsForVideo = 1;
    f.manager->Update(f.frame);
    EXPECT_EQ(f.manager->slots[0].timeline.elapsed, 250000u) << "stands still while a head waits for its video";
    f.TrackQueue(0, 0).At(0)->waitsForVideo = 0;
    f.manager->Update(f.frame);
    EXPECT_EQ(f.manager->slots[0].timeline.elapsed, 500000u);
}

TEST(UIMessageSequenceManager, PositiveDisplayTimeEndsTheSequence)
{
    SequenceFixture f;
    f.Message(950, 0.0f); // untimed
    f.Sequence(507, {f.Track({{0.0f, 950}, {9.0f, 901}})}, 1.0f);
    f.Start(0, 507);
    // Ending looks one frame ahead. At 0.75 s the next frame gives 1.0, which is not beyond the
    // limit of 1.0; at 1.0 s the next gives 1.25, which is.
    f.Frames(3); // 0.75
    EXPECT_FALSE(f.manager->slots[0].IsEnding(&f.clock));
    f.Frames(1); // 1.0: not beyond yet, but the next frame is
    EXPECT_TRUE(f.manager->slots[0].IsEnding(&f.clock));
    EXPECT_TRUE(f.manager->slots[0].requested.GetData() != nullptr);
    EXPECT_FALSE(f.manager->slots[0].IsActive(&f.clock));
    // The update that passes the limit clears the queues and drops the request itself, so no
    // further frame is needed before the checks.
    f.manager->Update(f.frame); // 1.25 > 1
    EXPECT_EQ(f.TrackQueue(0, 0).Count(), 0u);
    EXPECT_EQ(f.manager->slots[0].requested.GetData(), nullptr);
    EXPECT_EQ(f.manager->slots[0].timeline.state, Slot::RunnerFinished);
}

TEST(UIMessageSequenceManager, AStartOnARunningSlotClearsTheOldQueuesFirst)
{
    SequenceFixture f;
    f.Sequence(508, {f.Track({{0.0f, 900}, {9.0f, 901}})});
    f.Sequence(509, {f.Track({{0.0f, 905}})});
    f.Start(1, 508);
    f.Frames(1);
    EXPECT_EQ(f.Ids(1, 0), std::vector<uint32_t>{900});
    f.Start(1, 509);
    // A restart takes two updates: the first clears the queues and leaves the slot Idle, the
    // second shows the new sequence's first item. Merging the two would let old messages mix with
    // new ones.
    f.manager->Update(f.frame);
    EXPECT_EQ(f.TrackQueue(1, 0).Count(), 0u) << "cleared before the new one starts";
    EXPECT_EQ(f.manager->slots[1].state, Slot::Idle);
    f.manager->Update(f.frame);
    EXPECT_EQ(f.Ids(1, 0), std::vector<uint32_t>{905});
}

TEST(UIMessageSequenceManager, NonInteractiveHoldsTheWeaponSlotsAndOnlyTheLastItemShowsAfterwards)
{
    SequenceFixture f;
    f.Message(951, 0.0f);
    f.Sequence(510, {f.Track({{0.0f, 951}})});
    f.Sequence(511, {f.Track({{0.0f, 951}, {0.5f, 902}, {0.75f, 903}, {9.0f, 904}})});
    f.Start(1, 511);
    // Slot 0 runs an untimed message, so its sequence lasts until it is stopped and holds the
    // weapon slots for the whole time.
    f.Start(0, 510);
    f.Frames(1); // slot 1 shows its first item; the manager pauses slots 1 to 3 for the next update
    EXPECT_EQ(f.Ids(1, 0), std::vector<uint32_t>{951});
    EXPECT_EQ(f.manager->slots[1].paused, 1);
    EXPECT_EQ(f.manager->slots[4].paused, 0);
    EXPECT_EQ(f.manager->slots[0].paused, 0);
    // Elapsed time goes on to 1.0 s, so 902 and 903 fall due while paused, but neither is pushed
    // and the message already shown is only held.
    f.Frames(3);
    EXPECT_EQ(f.TrackQueue(1, 0).At(0)->held, 1);
    EXPECT_EQ(f.Ids(1, 0), std::vector<uint32_t>{951}) << "nothing new while paused";
    EXPECT_EQ(f.manager->slots[1].timeline.elapsed, 1000000u) << "time keeps running";
    f.manager->StopSequences(1);
    // The pause flag is set for the following update, so two frames are needed: one to lift the
    // pause and one to show an item. By then 902 and 903 are both past due, and only the later one
    // appears.
    f.Frames(2);
    EXPECT_EQ(f.manager->slots[1].paused, 0);
    ASSERT_EQ(f.TrackQueue(1, 0).Count(), 1u);
    EXPECT_EQ(f.TrackQueue(1, 0).At(0)->held, 0);
    EXPECT_EQ(f.Ids(1, 0), std::vector<uint32_t>{903}) << "only the last due item";
}

TEST(UIMessageSequenceManager, SkippableTimeZeroNeverSkips)
{
    SequenceFixture f;
    f.Sequence(512, {f.Track({{0.0f, 900}, {30.0f, 901}})});
    f.Start(0, 512);
    // Twenty frames are 5 s, well beyond the three-second delay, so the refusal comes from the
    // skippable time of 0 and not from the delay.
    f.Frames(20);
    EXPECT_FALSE(f.manager->slots[0].CanSkip());
    f.manager->RequestSkip(512);
    EXPECT_FALSE(f.manager->slots[0].HasSkipped());
}

TEST(UIMessageSequenceManager, SkipGateWaitsThreeSecondsThenForEveryCompetitorSlot)
{
    SequenceFixture f;
    uint8_t* seq = f.Sequence(513, {f.Track({{0.0f, 900}, {20.0f, 901}, {30.0f, 902}})}, 0.0f, 20.0f);
    // Offset 80 is the skip area, which the fake effects record when the area test is made.
    B::F32(seq, 80, 35.0f);
    const KoMathVPU::Vector4 position{100, 0, 5, 0};
    const KoMathVPU::Vector4 direction{0, 0, 1, 0};
    Slot& s = f.manager->slots[0];
    s.Start(513, nullptr, 0, -1, 0, 1, &position, &direction, nullptr);
    f.Frames(4); // 1 s
    EXPECT_FALSE(s.CanSkip()) << "within the first 3 seconds";
    // A request made before the delay has passed is dropped, not remembered, so the test has to
    // ask again at 3 s.
    f.manager->RequestSkip(513);
    EXPECT_FALSE(s.IsSkipping());
    f.Frames(8); // 3 s
    EXPECT_TRUE(s.CanSkip());
    f.manager->RequestSkip(513);
    EXPECT_TRUE(s.IsSkipping());
    EXPECT_TRUE(s.HasSkipped());
    // Once a skip is under way it cannot be requested again. HasSkipped stays set after the jump,
    // whereas IsSkipping is cleared by it.
    EXPECT_FALSE(s.CanSkip());
    f.Frames(8); // the check runs each second, but the local slot is outside the area
    EXPECT_LT(s.timeline.elapsed, 20000000u);
    EXPECT_EQ(f.effects.lastSkipArea, 35.0f);
    EXPECT_EQ(s.gate.ready[0], 0);
    f.effects.inSkipArea = true;
    // Four frames make one second, the interval of the area check, so exactly one interval is
    // enough to see the local slot ready and jump from about 6 s to 20 s.
    f.Frames(4);
    EXPECT_EQ(s.gate.ready[0], 1);
    EXPECT_GE(s.timeline.elapsed, 20000000u) << "jumped to the skippable time";
    EXPECT_LT(s.timeline.elapsed, 21000000u);
    EXPECT_EQ(f.HeadId(0, 0), 901u);
    EXPECT_FALSE(s.IsSkipping());
    EXPECT_TRUE(s.HasSkipped());
}

TEST(UIMessageSequenceManager, ASkipAtAZeroPositionNeedsNoAreaTest)
{
    SequenceFixture f;
    f.Sequence(514, {f.Track({{0.0f, 900}, {10.0f, 901}})}, 0.0f, 10.0f);
    f.Start(0, 514);
    // Twelve frames pass the three-second delay, and five more cover the one-second check. The
    // fake still reports the local slot outside the area, so the jump shows that the area test is
    // not applied at a zero position.
    f.Frames(12);
    f.manager->RequestSkip(514);
    f.Frames(5);
    EXPECT_GE(f.manager->slots[0].timeline.elapsed, 10000000u);
}

TEST(UIMessageSequenceManager, APositionOffZeroOnlyInZStillNeedsTheAreaTest)
{
    SequenceFixture f;
    f.Sequence(522, {f.Track({{0.0f, 900}, {10.0f, 901}})}, 0.0f, 10.0f);
    // Only z differs from zero, so a zero test that looked at x and y alone would wrongly skip the
    // area test here.
    const KoMathVPU::Vector4 position{0, 0, 4, 0};
    const KoMathVPU::Vector4 direction{0, 0, 1, 0};
    Slot& s = f.manager->slots[0];
    s.Start(522, nullptr, 0, -1, 0, 1, &position, &direction, nullptr);
    EXPECT_EQ(s.gate.position.z, 4.0f);
    f.Frames(12);
    f.manager->RequestSkip(522);
    f.Frames(8);
    EXPECT_EQ(s.gate.ready[0], 0);
    EXPECT_LT(s.timeline.elapsed, 10000000u);
}

TEST(UIMessageSequenceManager, JumpPointsOnConditionAndOnValue)
{
    SequenceFixture f;
    f.Message(952, 4.0f);
    uint8_t* seq = f.Sequence(515, {f.Track({{0.0f, 952}, {6.0f, 901}})});
    // Four points are given but three are kept, so the one that targets 9.5 s is never loaded.
    uint8_t* jumps[4] = {f.Jump(0.5f, 5.0f, 0, "Tutorial.On"), f.Jump(0.0f, 8.0f, 1, "Tutorial.Level"),
                         f.Jump(0.0f, 9.0f, 7, "Tutorial.On"), f.Jump(0.0f, 9.5f, 0, "Tutorial.Other")};
    f.data.PointerList(seq, 68, jumps, 4);
    f.Start(0, 515);
    Slot& s = f.manager->slots[0];
    f.flags.on = 1;
    // Jump points are tested against elapsed time before it advances, whereas items are tested
    // after. A point at 0.5 s therefore fires in the third update, which moves to 5 s and then
    // adds the frame to give 5.25 s.
    f.manager->Update(f.frame); // elapsed 0 before the advance: the first point's time is not reached
    EXPECT_EQ(s.timeline.elapsed, 250000u);
    EXPECT_EQ(s.timeline.jumpCount, 3u) << "three jump points at most";
    f.manager->Update(f.frame); // 0.25: not yet
    f.manager->Update(f.frame); // 0.5: jumps to 5
    EXPECT_EQ(s.timeline.elapsed, 5250000u);
    EXPECT_EQ(s.timeline.jumps[0].state, 1);
    EXPECT_EQ(f.TrackQueue(0, 0).At(0)->remainingTime, 0u) << "the 4 s head shortened by 4.5 s, not below 0";
    f.flags.level = 3;
    f.manager->Update(f.frame);
    EXPECT_EQ(s.timeline.elapsed, 8250000u) << "the value changed from its start";
    // For a point on a value, the state ends up holding the value that was read, here 3.
    EXPECT_EQ(s.timeline.jumps[1].state, 3);
    // Both conditions still hold, yet neither point fires again, so the timeline only advances by
    // one frame.
    f.manager->Update(f.frame);
    EXPECT_EQ(s.timeline.elapsed, 8500000u) << "mode 7 never triggers; the first point's state stays 1";
}

TEST(UIMessageSequenceManager, OverridesComeFirstAndDisabledTracksClear)
{
    SequenceFixture f;
    f.Message(953, 0.0f);
    f.Message(954, 0.0f);
    // The second track is enabled by Tutorial.Other, which starts at 0, and the override on the
    // first applies while Tutorial.On is set. The untimed messages stay up, so a change in a queue
    // comes from these flags.
    f.Sequence(516, {f.Track({{0.0f, 953}, {30.0f, 901}}, nullptr, {{0, 954, "Tutorial.On"}}),
                     f.Track({{0.0f, 953}, {30.0f, 901}}, "Tutorial.Other")});
    f.Start(0, 516);
    f.Frames(1);
    EXPECT_EQ(f.Ids(0, 0), std::vector<uint32_t>{953});
    EXPECT_EQ(f.TrackQueue(0, 1).Count(), 0u) << "disabled from the start";
    f.flags.on = 1;
    f.Frames(2);
    EXPECT_EQ(f.Ids(0, 0), std::vector<uint32_t>{954});
    // Enabling the second track catches it up: the 0 s item is pushed late and shortened.
    f.flags.other = 1;
    f.Frames(1);
    EXPECT_EQ(f.Ids(0, 1), std::vector<uint32_t>{953});
    f.flags.other = 0;
    f.Frames(1);
    EXPECT_EQ(f.TrackQueue(0, 1).Count(), 0u);
}

TEST(UIMessageSequenceManager, TriggerNamesJoinTheSetOfARequestedSlot)
{
    SequenceFixture f;
    const char* names[9] = {"T0", "T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8"};
    std::vector<uint8_t*> tracks;
    for (uint32_t i = 0; i < 9; ++i)
    {
        uint8_t* m = f.Message(960 + i, 5.0f);
        f.data.Text(m, 72, names[i]);
        // The second item at 20 s keeps each track running. The tenth track, added after the loop,
        // is beyond the limit and is left out.
        tracks.push_back(f.Track({{0.0f, 960 + i}, {20.0f, 960 + i}}));
    }
    tracks.push_back(f.Track({{0.0f, 900}}));
    f.Sequence(517, tracks);
    f.Start(4, 517);
    f.Frames(1);
    Slot& s = f.manager->slots[4];
    EXPECT_EQ(s.timeline.trackCount, 9u) << "nine tracks at most";
    EXPECT_EQ(s.timeline.triggerCount, 8u) << "eight names at most";
    EXPECT_TRUE(f.manager->IsTriggerActive(StringCrc32("T7")));
    EXPECT_FALSE(f.manager->IsTriggerActive(StringCrc32("T8")));
    // No update runs after the stop, so the trigger goes inactive as soon as the slot has no
    // request.
    f.manager->StopSequences(1u << 4);
    EXPECT_FALSE(f.manager->IsTriggerActive(StringCrc32("T0")));
}

TEST(UIMessageSequenceManager, AnUnloadedGroupStopsTheSequence)
{
    SequenceFixture f;
    f.Sequence(518, {f.Track({{0.0f, 900}, {30.0f, 901}})});
    f.effects.nextPath = 12;
    f.Start(3, 518);
    f.Frames(1);
    // The path display is set by hand, as is the current path in the fake effects, so the stop has
    // a matching display to end.
    f.manager->slots[3].pathDisplay = 12;
    f.effects.currentPath = 12;
    f.groups.slots[1].state = UIFeedbackGroups::ReleasePending;
    f.manager->Update(f.frame);
    EXPECT_EQ(f.manager->slots[3].state, Slot::Idle);
    EXPECT_EQ(f.manager->slots[3].requested.GetData(), nullptr);
    EXPECT_TRUE(f.effects.Has("path end 12"));
}

TEST(UIMessageSequenceManager, TheEarliestItemsPathDisplayStartsWithTheSequence)
{
    SequenceFixture f;
    uint8_t* path = f.data.Record(48);
    B::U32(path, 32, 6);
    B::F32(path, 40, 1.5f);
    uint8_t* withPath = f.Message(955, 1.0f);
    B::Ptr(withPath, 168, path);
    f.Sequence(519, {f.Track({{2.0f, 900}}), f.Track({{0.5f, 955}}), f.Track({{1.0f, 901}})});
    // The path is started by the start call itself, with no update. The item at 0.5 s is the
    // earliest of all tracks, although it is on the second; 4294967295 in the expected text is -1
    // as an unsigned 32-bit number.
    f.Start(0, 519);
    EXPECT_EQ(f.effects.calls, std::vector<std::string>{"path 6 x0.000000 s4294967295 m0 v1.500000"});
    EXPECT_EQ(f.manager->slots[0].pendingPathDisplay, 7u);
}

TEST(UIMessageSequenceManager, ResetStopsEverySlotAndZeroesTheHandles)
{
    SequenceFixture f;
    f.Sequence(520, {f.Track({{0.0f, 900}})});
    f.Start(2, 520);
    f.Start(2, 520);
    // One frame is needed so that the queues are claimed before the reset; the final check relies
    // on it.
    f.Frames(1);
    f.manager->Reset();
    EXPECT_EQ(f.manager->slots[2].handle, 0);
    EXPECT_EQ(f.manager->slots[2].requested.GetData(), nullptr);
    EXPECT_EQ(f.manager->slots[2].timeline.state, Slot::RunnerFinished);
    EXPECT_EQ(f.manager->slots[2].queueCount, 9u) << "the queues stay claimed";
}

TEST(UIMessageSequenceManager, BoundSequenceAndItsSkipGetters)
{
    SequenceFixture f;
    f.Sequence(521, {f.Track({{0.0f, 900}, {30.0f, 901}})}, 0.0f, 10.0f);
    f.Start(1, 521);
    // Thirteen frames are 3.25 s, just past the skip delay.
    f.Frames(13);
    DovBinding::BindingPath path;
    path.Parse("MessageSequence.Sequence[\"WEAPONS\"].CanSkip", f.bindings.get());
    DovBinding::BoolBindingReader reader(&path, f.bindings.get());
    // Each value is preset to the opposite of the expected result, so a read that wrote nothing
    // would fail the test.
    uint8_t value = 0;
    reader.Read(&value);
    EXPECT_FALSE(reader.HasFailed());
    EXPECT_EQ(value, 1);
    DovBinding::BindingPath other;
    other.Parse("MessageSequence.Sequence[\"BACKGROUND\"].CanSkip", f.bindings.get());
    DovBinding::BoolBindingReader second(&other, f.bindings.get());
    value = 1;
    second.Read(&value);
    EXPECT_EQ(value, 0);
}
} // namespace
