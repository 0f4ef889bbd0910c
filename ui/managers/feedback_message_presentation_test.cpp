#include "ui/managers/feedback_message_presentation.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "core/time/game_clock.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/feedback_effects_test_support.h"
#include "ui/managers/ui_environment.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_layout_manager.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_message_test_support.h"
#include "ui/managers/ui_rumble_request_manager.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/managers/ui_video_request.h"
#include "ui/runtime/ui_commands.h"

namespace
{
using B = UIRecordBuilder;

// Everything one test needs, built fresh so that no calls, commands or sound slots carry over. The
// services and the environment hold addresses of members, so a fixture has to stay where it was
// constructed and must not be copied.
struct PresentationFixture
{
    // Members are destroyed in reverse order of declaration. The block must therefore stand before
    // the heap that lives in it, the heap before the bindings that use it, and the managers and
    // effects before the message manager that is given their addresses.
    CallerBlock block{512 * 1024};
    MemoryHeap heap;
    std::unique_ptr<DovBinding::BindingManager> bindings;
    UIRecordBuilder data;
    MessageTestLanguage language;
    LocalisedTextFormatter formatter;
    UIFeedbackGroups groups;
    ModuleCommandBufferStorage<128, 8192> uiInbox;
    UISoundRequestManager sounds;
    UIRumbleRequestManager rumbles;
    std::unique_ptr<UILayoutManager> layouts = std::make_unique<UILayoutManager>();
    UIVideoRequest video;
    FakeEffects effects;
    std::unique_ptr<UIMessageManager> messages = std::make_unique<UIMessageManager>();
    std::vector<uint8_t*> definitions;
    uint8_t* group = nullptr;
    // The two clocks have different steps, 0.25 s and 0.125 s, so a remaining time tells which
    // clock it was counted on: 4 s becomes 3.75 s on one and 3.875 s on the other.
    GameClock clock;
    GameClock simulation;
    UIMessageFrame frame;
    UIEnvironment env;
    uint32_t videoState = 0;
    const void* videoRequester = nullptr;

    PresentationFixture()
    {
        // The size repeats that of the block and must not exceed it. EXPECT is used because the
        // fatal ASSERT macros return from the function and cannot be used in a constructor.
        EXPECT_TRUE(heap.Init(block.data(), 512 * 1024));
        bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
        formatter.Initialise(&language, nullptr, nullptr);
        groups.Initialise();
        sounds.Initialise(nullptr);
        sounds.inboxes.ui = &uiInbox;
        rumbles.Initialise();
        rumbles.uiInbox = &uiInbox;
        video.Reset();
        UIMessageServices services{&groups, &formatter, &sounds, &rumbles, &effects, layouts.get(), &video,
                                   nullptr, &uiInbox};
        messages->Initialise(bindings.get(), services, nullptr);
        messages->services.messages = messages.get();
        group = data.Record(64);
        groups.slots[2].number = 299332;
        groups.slots[2].state = UIFeedbackGroups::Loaded;
        clock.Init(0.25f);
        clock.running = 1;
        simulation.Init(0.125f);
        simulation.running = 1;
        // The environment gets pointers, not values, so a test that changes videoState or
        // videoRequester is seen by the queues at the next Update.
        env.videoState = &videoState;
        env.videoRequester = &videoRequester;
        frame.gameClock = &clock;
        frame.simulationClock = &simulation;
        frame.simulationClockRunning = 1;
        frame.env = &env;
    }
    // A definition record with its id and display time; the caller fills the rest.
    uint8_t* Define(uint32_t id, float displayTime)
    {
        // 320 bytes cover the 308 of a definition record, so tests can write any field up to the
        // byte at 307.
        uint8_t* r = data.Record(320);
        B::U32(r, 16, id);
        B::F32(r, 256, displayTime);
        definitions.push_back(r);
        // The list is built again from all definitions at each call, so records defined earlier
        // can still be found, and a test may define another message after frames have already run.
        data.HandleList(group, 32, definitions.data(), uint32_t(definitions.size()));
        groups.slots[2].group = data.HandleOf(group);
        return r;
    }
    // The result of FindQueue is dereferenced untested, so the name has to be one the manager
    // knows.
    UIMessageQueue& Q(const char* name) { return *messages->FindQueue(name); }
    int32_t Push(const char* queue, uint32_t id, const DovUI::UIMessageContext* context = nullptr)
    {
        int32_t handle = -1;
        Q(queue).PushMessage(handle, id, "Pursuit", nullptr, 0, context);
        return handle;
    }
    // Each frame is one Update of all queues. A timed message of 0.5 s is presented in its first
    // frame, which already takes off 0.25 s, and finishes in its second.
    void Frames(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i)
            messages->Update(frame);
    }
    // Nothing in the fixture empties the inbox, so the result covers all frames since the test
    // began, in posting order. That is why a later frame that starts nothing leaves the count
    // unchanged. The pointers refer to the inbox's own entries and are good while those entries
    // stay.
    std::vector<const UIPlaySoundCommand*> SoundCommands() const
    {
        std::vector<const UIPlaySoundCommand*> out;
        for (int32_t i = 0; i < uiInbox.GetCount(); ++i)
        {
            const RecordEntry& e = uiInbox.GetEntry(i);
            const auto* h = static_cast<const ModuleCommandHeader*>(e.data);
            if (h->id == UICommand::PlaySound)
                out.push_back(CommandAs<UIPlaySoundCommand>(e.data, e.size));
        }
        return out;
    }
    // Gives the first movie command posted, or null when there is none, which is how a test tells
    // that no video was asked for.
    const UIPlayMovieCommand* MovieCommand() const
    {
        for (int32_t i = 0; i < uiInbox.GetCount(); ++i)
        {
            const RecordEntry& e = uiInbox.GetEntry(i);
            if (static_cast<const ModuleCommandHeader*>(e.data)->id == UICommand::PlayMovie)
                return CommandAs<UIPlayMovieCommand>(e.data, e.size);
        }
        return nullptr;
    }
    int32_t CountCommands(uint32_t id) const
    {
        int32_t n = 0;
        for (int32_t i = 0; i < uiInbox.GetCount(); ++i)
            n += static_cast<const ModuleCommandHeader*>(uiInbox.GetEntry(i).data)->id == id ? 1 : 0;
        return n;
    }
    // Free slots are passed over even if their handle matches, so a handle left behind in a
    // released slot is not taken for a sound in use. Null means that no occupied slot has the
    // handle.
    const UISoundRequestManager::Slot* SlotOf(int32_t handle) const
    {
        for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
            if (sounds.GetSlot(i).state != UISoundRequestManager::Free && sounds.GetSlot(i).handle == handle)
                return &sounds.GetSlot(i);
        return nullptr;
    }
};

// The same value as kSoundIdHighWord. A record stores the low 32 bits of a sound id, and the full
// id is that word joined with this one: 0x1111 becomes 0x0100000000001111. Being written out here,
// it makes a change of the header's constant fail these tests.
constexpr uint64_t kHigh = 0x0100000000000000ull;

TEST(FeedbackPresentation, StartSoundsCarryTheSenderHashTheSoundIdPairAndTheirModes)
{
    PresentationFixture f;
    uint8_t* d = f.Define(700, 2.0f);
    B::U32(d, 264, 0x1111);
    B::U32(d, 244, 0x2222);
    // The word at 224 has two uses. Here the video word at 220 is zero, so it is the second intro
    // sound; with a video it is the id sent along with the movie.
    B::U32(d, 224, 0x3333);
    const uint32_t list[2] = {0x4444, 0x5555};
    f.data.WordList(d, 228, list, 2);
    B::U32(d, 128, 9);
    B::U32(d, 132, 3);
    DovUI::UIMessageContext alternative = DovUI::kDefaultUIMessageContext;
    // This context field changes how the list sound is sent: with 1 its command carries flags 8,
    // while the default context in the next test gives 0. The other three sounds are expected with
    // flags 1.
    alternative.spare = 1;
    f.Push("Hud", 700, &alternative);
    f.Frames(1);
    const auto sounds = f.SoundCommands();
    ASSERT_EQ(sounds.size(), 4u);
    // Start sound, list sound, intro sound, second intro sound, in that order.
    const struct
    {
        // The list word is expected second although it is set last in the record: the order comes
        // from the presentation's steps, not from the offsets.
        uint64_t id;
        int32_t category;
        int32_t word6;
        uint8_t flag;
    } expected[4] = {{kHigh | 0x1111, 0, 8, 1}, {kHigh | 0x4444, 2, 100, 8}, {kHigh | 0x2222, 5, 13, 1},
                     {kHigh | 0x3333, 6, 40, 1}};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(sounds[i]->soundId, expected[i].id);
        EXPECT_EQ(sounds[i]->group, expected[i].category);
        EXPECT_EQ(sounds[i]->priority, expected[i].word6);
        EXPECT_EQ(sounds[i]->flags, expected[i].flag);
        EXPECT_EQ(sounds[i]->level, 1.0f);
        EXPECT_EQ(sounds[i]->variant, -1);
        EXPECT_EQ(sounds[i]->bank[0], 0u);
        EXPECT_EQ(sounds[i]->bank[1], 0u);
        EXPECT_EQ(sounds[i]->position.x, 0.0f);
        EXPECT_EQ(sounds[i]->position.w, 0.0f);
    }
    const UIMessage& head = *f.Q("Hud").At(0);
    const UISoundRequestManager::Slot* start = f.SlotOf(head.soundHandles[UIMessage::DefinitionSound]);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->nameHash, StringCrc32("Pursuit")) << "the sender hash, not hashed again";
    EXPECT_EQ(start->soundId, kHigh | 0x1111);
    // The second intro sound replaces the first in the message's slot.
    EXPECT_EQ(f.SlotOf(head.soundHandles[UIMessage::IntroSound])->soundId, kHigh | 0x3333);
    EXPECT_EQ(f.SlotOf(head.soundHandles[UIMessage::ListSound])->soundId, kHigh | 0x4444);
    EXPECT_NE(head.rumbleHandle, UIMessage::kNoHandle);
    EXPECT_EQ(f.CountCommands(UICommand::PlayRumble), 1);
    // A second frame starts nothing again.
    f.Frames(1);
    EXPECT_EQ(f.SoundCommands().size(), 4u);
}

TEST(FeedbackPresentation, ListSoundWithoutAlternativeFlagAndNothingForZeroFields)
{
    PresentationFixture f;
    // Fields left unset must read as zero, and a zero field asks for nothing. The single command
    // and the empty call list check that for the fields not written here.
    uint8_t* d = f.Define(701, 2.0f);
    const uint32_t list[1] = {0x4444};
    f.data.WordList(d, 228, list, 1);
    f.Push("Hud", 701);
    f.Frames(1);
    const auto sounds = f.SoundCommands();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]->flags, 0);
    EXPECT_EQ(f.CountCommands(UICommand::PlayRumble), 0);
    EXPECT_TRUE(f.effects.calls.empty()) << "no element type, take, path, shot or highlight";
}

TEST(FeedbackPresentation, VideoPlaysWithItsIdAndTheTimeWaitsUntilItPlays)
{
    PresentationFixture f;
    uint8_t* d = f.Define(702, 1.0f);
    B::U32(d, 220, 17);
    B::U32(d, 224, 0x77);
    // An intro sound is set on purpose, so that the empty list of sound commands below proves that
    // the video suppresses it.
    B::U32(d, 244, 0x2222);
    d[301] = 1;
    f.Push("Hud", 702);
    f.Frames(1);
    const UIPlayMovieCommand* movie = f.MovieCommand();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->movie, 17u);
    EXPECT_EQ(movie->soundId, kHigh | 0x77);
    EXPECT_EQ(movie->option, 1);
    EXPECT_TRUE(f.SoundCommands().empty()) << "no intro sounds with a video";
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 1000000u);
    f.Frames(3);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 1000000u) << "waits for its video";
    // The state and the requester are set together, so that the playing video is this message's
    // own. The same frame already counts: 1 s less 0.25 s leaves 750000.
    f.videoState = UIVideoRequest::kVideoPlaying;
    f.videoRequester = &f.video;
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 750000u);
    EXPECT_EQ(f.Q("Hud").At(0)->waitsForVideo, 0);
    // Finishing releases with fade: the video stops without the busy bit.
    f.Frames(3);
    EXPECT_EQ(f.Q("Hud").Count(), 0u);
    EXPECT_EQ(f.CountCommands(UICommand::StopMovie), 1);
}

TEST(FeedbackPresentation, ScreenIsSavedReassertedAndRestored)
{
    PresentationFixture f;
    f.layouts->RequestedScreen = 4;
    uint8_t* d = f.Define(703, 0.75f);
    B::U32(d, 172, 12);
    f.Push("Hud", 703);
    f.Frames(1);
    EXPECT_EQ(f.layouts->RequestedScreen, 12u);
    EXPECT_EQ(f.Q("Hud").At(0)->savedScreen, 4);
    // Something else asks for screen 5 while the message shows. The queue must put 12 back without
    // saving the 5, since the release has to restore the 4 that was there before the message.
    f.layouts->RequestedScreen = 5;
    f.Frames(1);
    EXPECT_EQ(f.layouts->RequestedScreen, 12u) << "re-asserted while shown";
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").Count(), 0u);
    EXPECT_EQ(f.layouts->RequestedScreen, 4u) << "restored on release";
}

TEST(FeedbackPresentation, FollowUpClearsTransitionAndQueuesThereAtTheStart)
{
    PresentationFixture f;
    // A display time of 0 means untimed, so the two messages waiting in the transition queue would
    // not leave by themselves; they can only be gone because the follow-up cleared them.
    f.Define(710, 0.0f);
    f.Define(711, 5.0f);
    uint8_t* d = f.Define(712, 5.0f);
    B::U32(d, 268, 711);
    f.Push("Transition", 710);
    f.Push("Transition", 710);
    f.Push("Hud", 712);
    // The queues are updated one by one, because a full manager update would also run the
    // transition queue and could change what the follow-up just left there.
    f.messages->GetQueue(0)->Update(f.frame); // nothing in "Online"
    f.Q("Hud").Update(f.frame);
    ASSERT_EQ(f.Q("Transition").Count(), 1u);
    EXPECT_EQ(f.Q("Transition").At(0)->definitionId, 711u);
    // The follow-up has no sender, so its hash is 0 and not that of the name used by Push.
    EXPECT_EQ(f.Q("Transition").At(0)->senderHash, 0u);
    EXPECT_EQ(f.Q("Hud").Count(), 1u) << "the first message still shows";
}

TEST(FeedbackPresentation, WorldSwitchPostedAtStartAndAgainOnRelease)
{
    PresentationFixture f;
    uint8_t* d = f.Define(713, 0.5f);
    uint8_t* on = f.data.Record(48);
    f.data.Text(on, 32, "BridgeLights");
    // The flag byte at 44 chooses the command: left at 0 it gives 12, set to 1 it gives 13. The
    // object word goes along unchanged, and the name is hashed without its terminator, 12
    // characters here.
    B::U32(on, 40, 99);
    uint8_t* off = f.data.Record(48);
    f.data.Text(off, 32, "Other");
    off[44] = 1;
    uint8_t* list[2] = {on, off};
    // Two switches are listed but one call is expected: the first usable record is taken and the
    // second is not looked at.
    f.data.PointerList(d, 280, list, 2);
    f.Push("Hud", 713);
    f.Frames(1);
    const std::string expected = "world 12 99 " + std::to_string(Crc32Raw("BridgeLights", 12));
    EXPECT_EQ(f.effects.Count(expected), 1u) << "one switch at most";
    EXPECT_EQ(f.effects.calls.size(), 1u);
    // With 0.5 s this second frame finishes the message, and its release posts the same switch
    // with the same command once more, not the opposite one.
    f.Frames(1);
    EXPECT_EQ(f.effects.Count(expected), 2u);

    uint8_t* d2 = f.Define(714, 0.5f);
    uint8_t* list2[1] = {off};
    f.data.PointerList(d2, 280, list2, 1);
    f.Push("Hud", 714);
    f.Frames(2);
    EXPECT_EQ(f.effects.Count("world 13 0 " + std::to_string(Crc32Raw("Other", 5))), 2u);
}

TEST(FeedbackPresentation, AWorldSwitchListIsReadOnlyWithinItsResource)
{
    PresentationFixture f;
    uint8_t* d = f.Define(715, 0.5f);
    uint8_t* on = f.data.Record(48);
    f.data.Text(on, 32, "BridgeLights");
    B::U32(on, 40, 99);
    // No record, a word that names nothing in the resource, then the switch; the count says far
    // more than the array holds.
    uint8_t* array = f.data.Record(12);
    B::U32(array, 4, 0xBEBEBEBEu);
    B::Ptr(array, 8, on);
    B::Ptr(d, 280, array);
    B::U32(d, 284, 100000);
    f.Push("Hud", 715);
    f.Frames(1);
    EXPECT_EQ(f.effects.Count("world 12 99 " + std::to_string(Crc32Raw("BridgeLights", 12))), 1u);
    // A switch whose name runs past the resource is read without its name.
    uint8_t* d2 = f.Define(716, 0.5f);
    uint8_t* nameless = f.data.Record(48);
    B::U32(nameless, 32, 0x40000000u);
    B::U32(nameless, 40, 7);
    uint8_t* list[1] = {nameless};
    f.data.PointerList(d2, 280, list, 1);
    f.Push("Hud", 716);
    // The first of these frames finishes message 715, so the new message needs the following ones
    // to become the head and post its switch.
    f.Frames(3);
    EXPECT_TRUE(f.effects.Has("world 12 7 " + std::to_string(Crc32Raw("", 0))));
}

TEST(FeedbackPresentation, DisplayTimesPastTheCountHoldForEverAndNotANumberIsNone)
{
    const struct
    {
        float seconds;
        // Converting a float outside the integer's range is undefined in C++, so the limits must
        // be tested before the cast. 1e30 s is 1e36 microseconds, which a float holds but 64 bits
        // do not; 7.716e37 s times a million is beyond a float as well and becomes infinity.
        uint64_t us;
    } rows[] = {{0.5f, 500000u}, {0.0f, 0u}, {-3.0f, 0u}, {std::numeric_limits<float>::quiet_NaN(), 0u},
                {1.0e30f, UINT64_MAX}, {std::numeric_limits<float>::infinity(), UINT64_MAX}, {7.716e+37f, UINT64_MAX}};
    for (const auto& r : rows)
        EXPECT_EQ(UIMessageQueue::Microseconds(r.seconds), r.us) << r.seconds;
    // A message of such a time is queued, timed and presented.
    PresentationFixture f;
    f.Define(717, 1.0e30f);
    f.Push("Hud", 717);
    f.Frames(2);
    ASSERT_NE(f.Q("Hud").At(0), nullptr);
    // A time held at the limit still counts as timed, unlike a display time of 0, which makes a
    // message untimed.
    EXPECT_EQ(f.Q("Hud").At(0)->IsTimed, 1);
}

TEST(FeedbackPresentation, AFollowUpThatClearsItsOwnQueueLeavesNothingStale)
{
    // The follow-up step empties the transition queue, and here the message being started is
    // itself in that queue. A head pointer taken before the step is stale after it, so the head
    // has to be looked up again and the remaining steps skipped when there is none.
    PresentationFixture f;
    uint8_t* d = f.Define(718, 2.0f);
    B::U32(d, 268, 999); // a follow-up no group defines: the transition queue is left empty
    B::U32(d, 180, 5);   // with a display element
    f.effects.elementReady = true;
    f.Push("Transition", 718);
    f.Frames(3);
    EXPECT_EQ(f.Q("Transition").At(0), nullptr);
    EXPECT_EQ(f.effects.Count("create 36 default"), 0u) << "no element for the message that went";
}

TEST(FeedbackPresentation, ElementGroupFollowsThePlacement)
{
    const struct
    {
        uint32_t placement;
        const char* call;
    } cases[] = {{0, "create 36 default"}, {1, "create 0 default"}, {2, "create 38 default"}, {3, "create 0 default"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.placement);
        PresentationFixture f;
        uint8_t* d = f.Define(720, 2.0f);
        B::U32(d, 180, 5);
        B::U32(d, 176, c.placement);
        f.Push("Hud", 720);
        f.Frames(1);
        ASSERT_FALSE(f.effects.calls.empty());
        EXPECT_EQ(f.effects.calls[0], c.call);
    }
    PresentationFixture f;
    uint8_t* layout = f.data.Record(32);
    uint8_t* d = f.Define(721, 2.0f);
    B::U32(d, 180, 5);
    f.data.Handle(d, 96, layout);
    f.Push("Hud", 721);
    f.Frames(1);
    // The three calls have to come in this order, as showing and activating need the handle that
    // creation returns. 40 is the handle FakeEffects gives out.
    EXPECT_EQ(f.effects.calls[0], "create 36 layout");
    EXPECT_EQ(f.effects.calls[1], "shown 40 1");
    EXPECT_EQ(f.effects.calls[2], "active 40 1");
    EXPECT_EQ(f.Q("Hud").displayState, 1u);
    f.Frames(1);
    EXPECT_EQ(f.effects.Count("create 36 layout"), 1u) << "created once for its type";
}

TEST(FeedbackPresentation, TimeIncludingAnimationLastsIntroPlusDisplayPlusOutro)
{
    PresentationFixture f;
    uint8_t* d = f.Define(722, 2.0f);
    B::U32(d, 180, 5);
    B::U32(d, 272, 0x9999);
    // With this byte set the display time leaves out the animations, so both are added once the
    // element reports its timing: 0.5 + 2.0 + 0.5 = 3 s in all.
    d[292] = 1;
    f.effects.elementReady = true;
    f.effects.intro = 0.5f;
    f.effects.outro = 0.5f;
    f.Push("Hud", 722);
    f.Frames(1); // started, ticked 0.25, element made and timed: 2.0 - 0.25 + 1.0
    UIMessageQueue& q = f.Q("Hud");
    EXPECT_EQ(q.At(0)->remainingTime, 2750000u);
    EXPECT_EQ(q.GetDisplayPhase(), 1u);
    f.Frames(1); // 2.5 left
    // 2.5 s left of 3 means 0.5 s have passed, the whole intro, so the phase moves from 1 to 2.
    EXPECT_EQ(q.GetDisplayPhase(), 2u);
    f.Frames(7); // 0.75 left
    EXPECT_EQ(q.displayState, 1u);
    EXPECT_TRUE(f.SoundCommands().empty());
    f.Frames(1); // 0.5 left: not below the outro yet
    EXPECT_EQ(q.displayState, 1u);
    f.Frames(1); // 0.25 left: the outro starts
    EXPECT_EQ(q.displayState, 3u);
    EXPECT_EQ(q.GetDisplayPhase(), 3u);
    EXPECT_EQ(f.effects.Count("active 40 2"), 1u);
    // The end sound goes with the start of the outro, while the message is still in the queue, so
    // the release must know that it has been played.
    ASSERT_EQ(f.SoundCommands().size(), 1u);
    EXPECT_EQ(f.SoundCommands()[0]->soundId, kHigh | 0x9999);
    f.Frames(1); // finished: the element had an outro, so no second end sound
    EXPECT_EQ(q.Count(), 0u);
    EXPECT_EQ(f.SoundCommands().size(), 1u);
    EXPECT_TRUE(f.effects.Has("destroy 40"));
    // 1 frame + 1 + 7 + 1 + 1 + 1 = 12 frames of 0.25 s = 3 s.
}

TEST(FeedbackPresentation, UntimedHeadStaysAndKeepsItsElementActive)
{
    PresentationFixture f;
    uint8_t* d = f.Define(723, 0.0f);
    B::U32(d, 180, 5);
    f.effects.elementReady = true;
    // An untimed message has no remaining time, and 0 is less than this outro. The comparison that
    // starts the outro must therefore be limited to timed messages, or the element would be
    // deactivated at once. 40 frames are 10 s.
    f.effects.outro = 0.5f;
    f.Push("Hud", 723);
    f.Frames(40);
    EXPECT_EQ(f.Q("Hud").Count(), 1u);
    EXPECT_EQ(f.Q("Hud").displayState, 1u);
    EXPECT_FALSE(f.effects.Has("active 40 2"));
}

TEST(FeedbackPresentation, HeldElementDeactivatesWhileItsTimeRuns)
{
    PresentationFixture f;
    uint8_t* d = f.Define(724, 2.0f);
    B::U32(d, 180, 5);
    f.Push("Hud", 724);
    f.Frames(1);
    // Holding changes the element and not the clock: after three frames 2 s have become 1.25 s.
    // State 2 can be left again, unlike the outro's state 3. The single deactivation over two
    // frames shows that calls are sent when the state changes.
    f.Q("Hud").At(0)->held = 1;
    f.Frames(2);
    EXPECT_EQ(f.Q("Hud").displayState, 2u);
    EXPECT_EQ(f.effects.Count("active 40 2"), 1u);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 1250000u) << "time keeps running";
    f.Q("Hud").At(0)->held = 0;
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").displayState, 1u);
    EXPECT_EQ(f.effects.Count("active 40 1"), 2u);
}

TEST(FeedbackPresentation, PausesWithTheSimulationStopTimeAndDeactivate)
{
    PresentationFixture f;
    uint8_t* d = f.Define(725, 2.0f);
    B::U32(d, 180, 5);
    // This byte ties the message to the simulation. While the simulation stands still the element
    // is deactivated as for a held message, but here the time stops too, so four frames take
    // nothing off.
    d[302] = 1;
    f.Push("Hud", 725);
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 1750000u);
    f.frame.simulationClockRunning = 0;
    f.Frames(4);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 1750000u);
    EXPECT_EQ(f.Q("Hud").displayState, 2u);
    f.frame.simulationClockRunning = 1;
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 1500000u);
    EXPECT_EQ(f.Q("Hud").displayState, 1u);
}

TEST(FeedbackPresentation, PathOnSimulationClockRunsOnItAndStretchesTheTime)
{
    PresentationFixture f;
    uint8_t* path = f.data.Record(48);
    const uint64_t handle = 0x0000000500000003ull;
    // The path handle takes all 8 bytes and has a nonzero upper half, so reading just 32 bits of
    // it would change the number in the expected call.
    std::memcpy(path + 32, &handle, 8);
    B::F32(path, 40, 2.5f);
    uint8_t* d = f.Define(726, 1.0f);
    B::Ptr(d, 168, path);
    d[307] = 1;
    DovUI::UIMessageContext context = DovUI::kDefaultUIMessageContext;
    // With this flag at 0 the display takes its position from the context's first vector; the
    // default context used in the next test takes the local car's position.
    context.flag = 0;
    const float x = 12.0f;
    std::memcpy(&context.first[0], &x, 4);
    context.slots[1] = 6;
    f.Push("Hud", 726, &context);
    f.Frames(1);
    EXPECT_TRUE(f.effects.Has("path " + std::to_string(handle) + " x12.000000 s6 m1 v2.500000"));
    // The path's duration replaces the remaining time after the first frame's tick and does so
    // once: the next frame gives 3.875 s and not 4 s again.
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 4000000u) << "the path's 4 s replace the 1 s";
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 3875000u) << "ticks on the simulation clock";
    f.frame.simulationClockRunning = 0;
    f.Frames(2);
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 3875000u);
    // Gone: the path display this queue started ends.
    f.Q("Hud").RemoveHead();
    f.Frames(1);
    EXPECT_TRUE(f.effects.Has("path end 7"));
}

TEST(FeedbackPresentation, PathFromTheLocalCarWhenTheContextSaysSo)
{
    PresentationFixture f;
    f.effects.car.position = {30.0f, 0, 0, 1};
    uint8_t* path = f.data.Record(48);
    B::U32(path, 32, 3);
    uint8_t* d = f.Define(727, 1.0f);
    B::Ptr(d, 168, path);
    f.Push("Hud", 727);
    f.Frames(1);
    EXPECT_TRUE(f.effects.Has("path 3 x30.000000 s1 m1 v0.000000"));
    // Another queue's path now shows: ours is forgotten without ending theirs.
    f.effects.currentPath = 99;
    f.Q("Hud").RemoveHead();
    f.Frames(1);
    EXPECT_FALSE(f.effects.Has("path end 7"));
    EXPECT_EQ(f.Q("Hud").pathDisplayId, 0u);
}

TEST(FeedbackPresentation, HighlightsComparedByTheirLowWord)
{
    PresentationFixture f;
    uint8_t* a = f.Define(730, 0.5f);
    const uint64_t idA = 0x0000000100000042ull;
    std::memcpy(a + 120, &idA, 8);
    // Both ids have 0x42 as their low word and differ in the high one, so the change of head from
    // 730 to 731 counts as no change of highlight.
    uint8_t* b = f.Define(731, 0.5f);
    const uint64_t idB = 0x0000000200000042ull; // same low word
    std::memcpy(b + 120, &idB, 8);
    uint8_t* c = f.Define(732, 0.5f);
    const uint64_t idC = 1;
    std::memcpy(c + 120, &idC, 8);
    f.Push("Hud", 730);
    f.Push("Hud", 731);
    f.Push("Hud", 732);
    f.Frames(1);
    EXPECT_EQ(f.effects.calls, std::vector<std::string>{"highlight+ " + std::to_string(idA)});
    f.Frames(3); // 730 finishes, 731 shows and finishes: same low word, nothing changes
    EXPECT_EQ(f.effects.calls.size(), 1u);
    f.Frames(1);
    // The removal names the id that was added, not that of message 731 which was the last head, so
    // the queue has to remember what it added.
    EXPECT_TRUE(f.effects.Has("highlight- " + std::to_string(idA)));
    EXPECT_TRUE(f.effects.Has("highlight+ 1"));
    f.Frames(2);
    EXPECT_TRUE(f.effects.Has("highlight- 1")) << "the empty queue removes its highlight";
}

TEST(FeedbackPresentation, OverlayPositiveRequestsZeroEndsNegativeLeaves)
{
    PresentationFixture f;
    uint8_t* d = f.Define(733, 0.0f);
    // The overlay word is read as signed and again each frame, which is why the test can change it
    // under a message that is showing: 1 requests once, -1 leaves a running overlay alone, 0 ends
    // it.
    B::U32(d, 156, 1);
    f.Push("Hud", 733);
    f.Frames(2);
    EXPECT_EQ(f.effects.Count("overlay"), 1u);
    B::U32(d, 156, uint32_t(-1));
    f.Frames(1);
    EXPECT_FALSE(f.effects.Has("overlay end 91"));
    B::U32(d, 156, 0);
    f.Frames(1);
    EXPECT_TRUE(f.effects.Has("overlay end 91"));
    EXPECT_EQ(f.Q("Hud").cameraOverlayActive, 0);
    EXPECT_EQ(f.Q("Hud").overlayShown, 0);
}

TEST(FeedbackPresentation, TakeNamesCutAndTheTakeStretchesTheTime)
{
    PresentationFixture f;
    uint8_t* d = f.Define(734, 1.0f);
    const std::string longName(60, 'L');
    f.data.Text(d, 40, "Alpha");
    // The four name entries stand at 40, 48, 56 and 64, so the long name is entry 2. Its flag is
    // the one at 296, which must move along when the empty entry is dropped: the result is {3, 4}
    // and not {3, 0}. Names are cut to 47 characters.
    f.data.Text(d, 56, longName.c_str()); // the second entry is empty
    d[294] = 3;
    d[296] = 4;
    B::U32(d, 164, 800);
    d[299] = 1;
    // This byte lets the take set the message's time, so the 1 s of the record becomes the take's
    // 6 s.
    d[306] = 1;
    f.effects.takeLength = 6.0f;
    DovUI::UIMessageContext context = DovUI::kDefaultUIMessageContext;
    context.signedValue = 2;
    f.Push("Hud", 734, &context);
    f.Frames(1);
    EXPECT_EQ(f.effects.calls[0], "take names 2");
    EXPECT_EQ(f.effects.calls[1], "take 800 2 1");
    EXPECT_EQ(f.effects.takeNames, (std::vector<std::string>{"Alpha", std::string(47, 'L')}));
    EXPECT_EQ(f.effects.takeFlags, (std::vector<uint8_t>{3, 4}));
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 6000000u);
    f.Q("Hud").RemoveHead();
    f.Frames(1);
    EXPECT_TRUE(f.effects.Has("take stop 0 55"));
}

TEST(FeedbackPresentation, TakeWithAPathPostsNoNamesAndShotEndsWithTheReset)
{
    PresentationFixture f;
    uint8_t* path = f.data.Record(48);
    B::U32(path, 32, 3);
    uint8_t* d = f.Define(735, 0.0f);
    f.data.Text(d, 40, "One");
    f.data.Text(d, 48, "Two");
    d[294] = 1;
    d[295] = 2;
    // A path record keeps the take-name command from being posted; the take itself still starts.
    // The first two names and their flags reach the camera shot instead.
    B::Ptr(d, 168, path);
    B::U32(d, 164, 801);
    // The shot id is wider than 32 bits, so a read of its low word alone would fail the comparison
    // below.
    const uint64_t shot = 0x123456789ull;
    std::memcpy(d + 32, &shot, 8);
    f.Push("Hud", 735);
    f.Frames(1);
    EXPECT_FALSE(f.effects.Has("take names 2"));
    EXPECT_TRUE(f.effects.Has("take 801 -1 0"));
    EXPECT_TRUE(f.effects.Has("shot " + std::to_string(shot) + " 1 2 One Two"));
    f.Q("Hud").RemoveHead();
    f.Frames(1);
    EXPECT_EQ(f.effects.Count("camera reset"), 1u);
}

TEST(FeedbackPresentation, SuspendedQueueHidesItsElementAndStopsItsTake)
{
    PresentationFixture f;
    uint8_t* d = f.Define(736, 2.0f);
    B::U32(d, 180, 5);
    B::U32(d, 164, 802);
    f.Push("Hud", 736);
    f.Frames(1);
    // Suspending keeps the message and its element but hides the element, ends the take and stops
    // the time. The 1750000 is what the first frame left of 2 s.
    f.Q("Hud").suspended = 1;
    f.Frames(1);
    EXPECT_TRUE(f.effects.Has("shown 40 0"));
    EXPECT_TRUE(f.effects.Has("take stop 0 55"));
    EXPECT_EQ(f.Q("Hud").At(0)->remainingTime, 1750000u) << "no time passes while suspended";
}

TEST(FeedbackPresentation, AutoDriveSpeedTable)
{
    const struct
    {
        float definitionSpeed;
        float carSpeed;
        float leastSpeed;
        bool boosting;
        float target;
        uint32_t nitrous;
    } cases[] = {
        {60.0f, 10.0f, 0.0f, false, 60.0f * 0.44704f, 2},  {0.0f, 30.0f, 0.0f, true, 50.0f, 1},
        {0.0f, 200.0f, 0.0f, false, 200.0f * 0.44704f, 2}, {0.0f, 100.0f, 150.0f, false, 150.0f * 0.44704f, 2},
        {1.0e-5f, 200.0f, 0.0f, false, 200.0f * 0.44704f, 2}, {-20.0f, 200.0f, 0.0f, false, -20.0f * 0.44704f, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.definitionSpeed);
        PresentationFixture f;
        f.effects.car = UIFeedbackLocalCar();
        f.effects.car.competitor = 3;
        f.effects.car.carIndex = 1;
        f.effects.car.hasAIDriver = 1;
        f.effects.car.speed = c.carSpeed;
        f.effects.leastSpeed = c.leastSpeed;
        f.effects.boosting = c.boosting;
        uint8_t* d = f.Define(740, 1.0f);
        d[303] = 1;
        B::F32(d, 184, c.definitionSpeed);
        f.Push("Hud", 740);
        f.Frames(1);
        // The car is put under scripted control and made invulnerable before the drive request is
        // pushed.
        EXPECT_EQ(f.effects.calls[0], "scripted 3");
        EXPECT_EQ(f.effects.calls[1], "27 1 1");
        EXPECT_EQ(f.effects.calls[2], "drive 3 3");
        EXPECT_FLOAT_EQ(f.effects.driveSpeed, c.target);
        EXPECT_EQ(f.effects.nitrous, c.nitrous);
        f.Frames(1);
        EXPECT_EQ(f.effects.Count("drive 3 3"), 1u) << "sent once";
        EXPECT_EQ(f.effects.Count("pursuit reset"), 1u);
    }
}

TEST(FeedbackPresentation, WithoutAnAIDriverThePursuitResetRunsEveryFrame)
{
    PresentationFixture f;
    f.effects.car.carIndex = 0;
    uint8_t* d = f.Define(741, 0.0f);
    d[303] = 1;
    f.Push("Hud", 741);
    // With no AI driver there is nobody to send the drive request to, so the step does not count
    // as done and the pursuit reset is repeated: three frames, three resets.
    f.Frames(3);
    EXPECT_EQ(f.effects.Count("pursuit reset"), 3u);
    EXPECT_FALSE(f.effects.Has("drive -1 3"));
}

TEST(FeedbackPresentation, HandBackAndTheNotedCarIsResetAlongTheRoad)
{
    PresentationFixture f;
    f.effects.car.competitor = 2;
    f.effects.car.carIndex = 4;
    f.effects.car.hasAIDriver = 1;
    f.effects.car.active = 1;
    f.effects.car.physical = 1;
    f.effects.car.speed = 40.0f;
    f.effects.car.position = {10, 0, 0, 1};
    uint8_t* d = f.Define(742, 1.0f);
    d[303] = 1;
    d[305] = 1;
    d[293] = 1;
    f.Push("Hud", 742);
    f.Frames(1);
    // The car slows below 0.85 of the stored 40 and moves along z.
    f.effects.car.speed = 33.0f;
    f.effects.car.position = {10, 0, 8, 1};
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").car.noted, 1);
    f.Frames(2); // finished
    EXPECT_EQ(f.Q("Hud").Count(), 0u);
    const int back = f.effects.Index("hand back 2 1.000000");
    ASSERT_GE(back, 0);
    // The last call read below is at back + 4, so the list needs at least back + 5 entries; the
    // check stops the test before it would read past the end.
    ASSERT_GE(f.effects.calls.size(), size_t(back + 5));
    EXPECT_EQ(f.effects.calls[back + 1], "27 4 0");
    EXPECT_EQ(f.effects.calls[back + 2], "28 4 2.000000");
    EXPECT_EQ(f.effects.calls[back + 3], "road reset 2 10.000000 0 70");
    // The 0.125 is the step of the simulation clock, not the 0.25 of the game clock.
    EXPECT_EQ(f.effects.calls[back + 4], "reset command 50.000000 0.125000 1");
    EXPECT_FLOAT_EQ(f.effects.resetSpeed, 50.0f) << "the stored 40, at least 50";
    EXPECT_FLOAT_EQ(f.effects.resetDirection.z, 1.0f) << "from the stored position towards the car";
    EXPECT_FLOAT_EQ(f.effects.resetDirection.x, 0.0f);
    EXPECT_EQ(f.Q("Hud").car.controlled, 0);
    EXPECT_EQ(f.Q("Hud").car.noted, 0);
}

TEST(FeedbackPresentation, RoutePointBecomesTheHandBackVectorAndAnInvalidCarIsNotReset)
{
    PresentationFixture f;
    f.effects.car.competitor = 2;
    f.effects.car.carIndex = 4;
    f.effects.car.active = 1;
    f.effects.car.physical = 1;
    f.effects.car.speed = 80.0f;
    // The car does not slow down in this test; being in the vehicle set is enough to have it
    // noted. The route point then gives the direction in place of the one taken from the car's
    // movement, and 80 stays because it is above the least speed of 50.
    f.effects.inSet = true;
    f.effects.routePoint = true;
    f.effects.route = {0, 1, 0, 0};
    uint8_t* d = f.Define(743, 0.5f);
    d[303] = 1;
    d[305] = 1;
    f.Push("Hud", 743);
    f.Frames(2);
    EXPECT_TRUE(f.effects.Has("hand back 2 0.000000"));
    EXPECT_FLOAT_EQ(f.effects.resetDirection.y, 1.0f);
    EXPECT_FLOAT_EQ(f.effects.resetSpeed, 80.0f);

    PresentationFixture g;
    // Valid indices are 0 to 7, so 8 is the first one refused. No car command may go out for it
    // and no reset may follow.
    g.effects.car.carIndex = 8;
    g.effects.car.active = 1;
    g.effects.car.physical = 1;
    g.effects.inSet = true;
    uint8_t* e = g.Define(744, 0.5f);
    e[303] = 1;
    e[305] = 1;
    g.Push("Hud", 744);
    g.Frames(2);
    EXPECT_FALSE(g.effects.Has("27 8 0"));
    EXPECT_EQ(g.effects.resetSpeed, -1.0f) << "no reset without a valid car";
}

TEST(FeedbackPresentation, AnEmptiedQueueHandsTheCarBackWithItsValue)
{
    PresentationFixture f;
    f.effects.car.competitor = 2;
    f.effects.car.carIndex = 4;
    uint8_t* d = f.Define(746, 0.0f);
    d[303] = 1;
    d[293] = 1;
    f.Push("Hud", 746);
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").car.controlled, 1);
    // The head goes without finishing, so its record can no longer be asked for the hand-back
    // value. The queue must have kept the value from 293 along with the control, or the car would
    // stay scripted.
    f.Q("Hud").RemoveHead();
    f.Frames(1);
    EXPECT_TRUE(f.effects.Has("hand back 2 1.000000"));
    EXPECT_EQ(f.Q("Hud").car.controlled, 0);
}

TEST(FeedbackPresentation, HoldCarPostsTheExtensionEveryFrame)
{
    PresentationFixture f;
    f.effects.car.carIndex = 6;
    uint8_t* d = f.Define(745, 0.0f);
    d[300] = 1;
    f.Push("Hud", 745);
    f.Frames(3);
    // The 2 s extension is posted again in each frame the message shows, so it cannot run out
    // under a message that lasts longer.
    EXPECT_EQ(f.effects.Count("28 6 2.000000"), 3u);
    f.effects.car.carIndex = -1;
    f.Frames(1);
    EXPECT_EQ(f.effects.Count("28 6 2.000000"), 3u);
    // The index is made valid again first, so that the missing car alone accounts for the count
    // staying at 3.
    f.effects.car.carIndex = 6;
    f.effects.haveCar = false;
    f.Frames(1);
    EXPECT_EQ(f.effects.Count("28 6 2.000000"), 3u) << "no local car";
}

TEST(FeedbackPresentation, ReleaseWithFadeSparesTheEndSound)
{
    PresentationFixture f;
    uint8_t* d = f.Define(750, 0.5f);
    B::U32(d, 264, 0x10);
    B::U32(d, 244, 0x20);
    const uint32_t list[1] = {0x30};
    f.data.WordList(d, 228, list, 1);
    B::U32(d, 272, 0x40);
    f.Push("Hud", 750);
    f.Frames(1);
    UIMessage copy;
    // The second frame removes the message from the queue, so its sound handles have to be copied
    // while it is still the head.
    UIMessageCopy(&copy, f.Q("Hud").At(0));
    f.Frames(1); // finished: end sound played, released with fade
    EXPECT_EQ(f.Q("Hud").Count(), 0u);
    for (uint32_t slot : {uint32_t(UIMessage::DefinitionSound), uint32_t(UIMessage::IntroSound),
                          uint32_t(UIMessage::ListSound)})
        EXPECT_EQ(f.SlotOf(copy.soundHandles[slot])->state, UISoundRequestManager::StopBeforeStart) << slot;
    const auto sounds = f.SoundCommands();
    ASSERT_EQ(sounds.size(), 4u);
    EXPECT_EQ(sounds[3]->soundId, kHigh | 0x40);
    EXPECT_EQ(sounds[3]->priority, 0);
    // The end sound is looked up by its id, as the message's copied handles do not include it. The
    // release stops the start, intro and list sounds and must pass over this one.
    for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
        if (f.sounds.GetSlot(i).soundId == (kHigh | 0x40))
        {
            EXPECT_EQ(f.sounds.GetSlot(i).state, UISoundRequestManager::Requested) << "the end sound plays on";
        }
}

TEST(FeedbackPresentation, GroupGoneReleasesTheHeadAndDropsTheRest)
{
    PresentationFixture f;
    uint8_t* d = f.Define(751, 5.0f);
    B::U32(d, 264, 0x10);
    f.Push("Hud", 751);
    f.Push("Hud", 751);
    f.Frames(1);
    const int32_t sound = f.Q("Hud").At(0)->soundHandles[UIMessage::DefinitionSound];
    // The queue is suspended first to show that losing the group comes before suspension: the
    // queue is still emptied, its head's sound stopped and the flag cleared, so later messages are
    // not blocked.
    f.Q("Hud").suspended = 1;
    f.groups.slots[2].state = UIFeedbackGroups::ReleasePending;
    f.Frames(1);
    EXPECT_EQ(f.Q("Hud").Count(), 0u);
    EXPECT_EQ(f.Q("Hud").suspended, 0);
    EXPECT_EQ(f.SlotOf(sound)->state, UISoundRequestManager::StopBeforeStart);
}

TEST(FeedbackPresentation, NoFreeLayoutSlotStillRunsTheTimeAndPlaysTheEndSound)
{
    PresentationFixture f;
    // With no element there is no outro to carry the end sound, so it is played when the time runs
    // out.
    f.effects.slotsFull = true;
    uint8_t* d = f.Define(752, 0.75f);
    B::U32(d, 180, 5);
    B::U32(d, 272, 0x40);
    f.Push("Hud", 752);
    f.Frames(3);
    EXPECT_EQ(f.Q("Hud").Count(), 0u);
    ASSERT_EQ(f.SoundCommands().size(), 1u);
    EXPECT_EQ(f.SoundCommands()[0]->soundId, kHigh | 0x40);
    // Three frames make two attempts: in the third the 0.75 s are used up and the message leaves
    // before an element is tried again.
    EXPECT_EQ(f.effects.Count("create 36 default"), 2u) << "tried again each frame";
}
} // namespace
