/*
 * Drives the sound and rumble request managers against in-memory inboxes, with no UI, audio or
 * peripherals module behind them. A request takes a slot and posts a command whose header points
 * at that slot's reply. The test then plays the module: it writes a status and result into the
 * reply, for sounds also a voice record, and calls Update, which moves the slot on. Slot states
 * run 0 free, 1 requested, 2 stopped before the start, 3 playing, 4 stopping. Commands are read
 * back by index, so a test empties an inbox with Construct to count from 0 again.
 */
#include "ui/managers/ui_sound_request_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/modules/module_command_buffer.h"
#include "audio/module/audio_messages.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "player/peripherals/peripherals_module.h"
#include "resource/binding/binding_manager.h"
#include "ui/managers/ui_message_test_support.h"
#include "ui/managers/ui_rumble_request_manager.h"
#include "ui/runtime/ui_commands.h"

namespace
{
template <class Command> const Command* Posted(const ModuleCommandBuffer& inbox, int32_t index)
{
    // An index past the end gives null, which lets a test that posted too little fail in its own
    // ASSERT_NE.
    if (index >= inbox.GetCount())
        return nullptr;
    const RecordEntry& e = inbox.GetEntry(index);
    // A wrong size is recorded as a failure without ending the test; the entry's real size still
    // goes to CommandAs.
    EXPECT_EQ(e.size, sizeof(Command));
    return CommandAs<Command>(e.data, e.size);
}

struct SoundFixture
{
    // Roomy enough for fifteen play commands, so in the shared fixture the slots run out before
    // the inbox does.
    ModuleCommandBufferStorage<128, 4096> ui;
    ModuleCommandBufferStorage<32, 1024, true> audio;
    MessageTestLanguage language;
    UIVoiceRecord voiceRecords[8];
    // Looks at voiceRecords, so a test starts or ends a voice by writing a record's active field
    // before the next Update. Voices 0 to 7 are inside the table.
    UIVoiceTable voices{voiceRecords, 8};
    UISoundRequestManager sounds;

    SoundFixture()
    {
        sounds.Initialise(nullptr);
        sounds.inboxes = {&ui, &audio};
    }
    int32_t Request(const char* name = "menu_click", uint32_t category = 2)
    {
        int32_t handle = 0;
        return sounds.RequestSound(handle, name, 0x0100000000000021ull, category, 8, 0, KoMathVPU::Vector4{}, 1.0f,
                                   -1, 1);
    }
    // A handle that no slot holds yields slot 0. Look a request up this way while it still has its
    // slot; the tests read a freed slot by index, because freeing replaces its handle with
    // 0x7fffffff.
    UISoundRequestManager::Slot& SlotOf(int32_t handle)
    {
        for (auto& s : sounds.slots)
            if (s.handle == handle)
                return s;
        return sounds.slots[0];
    }
    // Stands in for the module's answer. Status 3 means started, with the voice number as result,
    // and 4 means failed. The slot itself does not move until the next Update reads the reply.
    void Answer(int32_t handle, uint32_t status, int64_t voice)
    {
        SlotOf(handle).reply.state = status;
        SlotOf(handle).reply.result = voice;
    }
    void Update(bool clockRunning = true) { sounds.Update(1, &language, voices, clockRunning); }
};

TEST(UISoundRequestManager, ARequestPostsThePlayCommandWithTheSlotsReply)
{
    SoundFixture f;
    int32_t handle = 0;
    const KoMathVPU::Vector4 where{1.0f, 2.0f, 3.0f, 1.0f};
    // The new handle comes back twice, as the return value and through the reference argument, and
    // both must agree.
    const int32_t returned =
        f.sounds.RequestSound(handle, "menu_click", 0x0100000000000021ull, 5, 13, 0xAABBCCDD11223344ull, where, 0.75f,
                              -1, 8);
    EXPECT_EQ(returned, 1) << "the first handle";
    EXPECT_EQ(handle, 1);
    const UISoundRequestManager::Slot& s = f.sounds.slots[0];
    EXPECT_EQ(s.soundId, 0x0100000000000021ull);
    EXPECT_EQ(s.nameHash, StringCrc32("menu_click"));
    EXPECT_EQ(s.category, 5u);
    EXPECT_EQ(s.state, 1u);
    // Holds this marker until a start is answered; 0 could not serve, being a valid voice index.
    EXPECT_EQ(s.voice, int32_t(0x80000000u));
    ASSERT_EQ(f.ui.GetCount(), 1);
    const auto* c = Posted<UIPlaySoundCommand>(f.ui, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->header.id, 2u);
    // Compares addresses: the module answers through this pointer, so it must name the reply
    // inside the slot and not a copy.
    EXPECT_EQ(c->header.status, &s.reply);
    // The 64-bit argument travels as two 32-bit words, low word first: 0xAABBCCDD11223344 becomes
    // 0x11223344 and then 0xAABBCCDD.
    EXPECT_EQ(c->bank[0], 0x11223344u);
    EXPECT_EQ(c->bank[1], 0xAABBCCDDu);
    EXPECT_EQ(c->position.y, 2.0f);
    EXPECT_EQ(c->soundId, 0x0100000000000021ull);
    // From here on the command's field names differ from the request's: category 5 arrives as
    // group, 13 as priority, -1 as variant and the final 8 as flags.
    EXPECT_EQ(c->group, 5);
    EXPECT_EQ(c->level, 0.75f);
    EXPECT_EQ(c->priority, 13);
    EXPECT_EQ(c->variant, -1);
    EXPECT_EQ(c->flags, 8);
    EXPECT_EQ(f.ui.flags & ModuleCommandBuffer::kPosting, 0) << "the posting bit is given back";

    // Sets the bit by hand, as a caller would that already holds the inbox for several posts. The
    // unlocked form must neither need nor clear it.
    f.ui.flags = uint8_t(f.ui.flags | ModuleCommandBuffer::kPosting);
    f.sounds.RequestSoundUnlocked(handle, "x", 1, 0, 0, 0, where, 1.0f, -1, 0);
    EXPECT_EQ(handle, 2);
    EXPECT_NE(f.ui.flags & ModuleCommandBuffer::kPosting, 0) << "the caller's bit is left alone";
    // The locked form holds the bit itself: set around the post, cleared after it.
    f.sounds.RequestSound(handle, "x", 1, 0, 0, 0, where, 1.0f, -1, 0);
    EXPECT_EQ(f.ui.flags & ModuleCommandBuffer::kPosting, 0);
}

TEST(UISoundRequestManager, FifteenSlotsAndAFullInbox)
{
    SoundFixture f;
    for (int32_t i = 1; i <= 15; ++i)
        EXPECT_EQ(f.Request(), i);
    // 0x7fffffff is the handle that stands for no request; it is returned when no slot is free.
    EXPECT_EQ(f.Request(), 0x7fffffff);
    EXPECT_EQ(f.ui.GetCount(), 15) << "nothing posted without a slot";

    SoundFixture g;
    ModuleCommandBufferStorage<1, 256> tiny;
    // Swaps in an inbox that takes a single play command, so the second request finds a free slot
    // but its post fails. The slot must then be given back.
    g.sounds.inboxes.ui = &tiny;
    EXPECT_EQ(g.Request(), 1);
    EXPECT_EQ(g.Request(), 0x7fffffff) << "the inbox took no more";
    // 2 is the number the refused request would have received.
    EXPECT_FALSE(g.sounds.IsSoundInQueue(2));
    uint32_t used = 0;
    for (const auto& s : g.sounds.slots)
        used += s.state != 0 ? 1 : 0;
    EXPECT_EQ(used, 1u) << "the refused request left no slot behind";
    EXPECT_EQ(g.sounds.slots[1].handle, 0x7fffffff);
}

TEST(UISoundRequestManager, SlotsFollowTheAnswersAndTheVoice)
{
    SoundFixture f;
    const int32_t a = f.Request();
    const int32_t b = f.Request();
    EXPECT_TRUE(f.sounds.IsSoundInQueue(a));
    EXPECT_FALSE(f.sounds.IsSoundPlaying(a));
    f.Answer(a, 3, 5);
    f.Answer(b, 4, 0);
    // Set ahead of the second Update, which looks at the voice of a slot already playing and would
    // free it if the record were inactive.
    f.voiceRecords[5].active = 1;
    f.Update();
    EXPECT_TRUE(f.sounds.IsSoundPlaying(a));
    EXPECT_EQ(f.SlotOf(a).voice, 5);
    EXPECT_FALSE(f.sounds.IsSoundInQueue(b)) << "a failed start frees the slot";
    f.Update();
    EXPECT_TRUE(f.sounds.IsSoundPlaying(a));
    f.voiceRecords[5].active = 0;
    f.Update();
    EXPECT_FALSE(f.sounds.IsSoundInQueue(a));
    const int32_t beyond = f.Request();
    // Voice 20 lies past the eight records. The first Update still takes the start and shows the
    // sound as playing; the voice is looked up one Update later, and the slot is freed then.
    f.Answer(beyond, 3, 20);
    f.Update();
    ASSERT_TRUE(f.sounds.IsSoundPlaying(beyond));
    f.Update();
    EXPECT_FALSE(f.sounds.IsSoundInQueue(beyond)) << "a voice outside the table counts as stopped";
    EXPECT_EQ(f.sounds.slots[0].category, 7u) << "a free slot's category";
    EXPECT_EQ(f.sounds.slots[0].handle, 0x7fffffff);
}

TEST(UISoundRequestManager, AStopBeforeTheStartFollowsTheConfirmation)
{
    SoundFixture f;
    const int32_t a = f.Request();
    // Drops the play command, so that the counts below cover just what the stop and the volume
    // post.
    f.ui.Construct();
    // There is no voice to stop yet, so the request is only marked with state 2 and nothing is
    // posted.
    f.sounds.StopSound(a, 0, 0.0f);
    EXPECT_EQ(f.SlotOf(a).state, 2u);
    f.sounds.StopSound(a, 1, 0.5f);
    EXPECT_EQ(f.SlotOf(a).state, 2u);
    // Goes out although no voice is known yet. In state 1 the same call posts nothing, as the next
    // test shows.
    f.sounds.SetVolume(a, 0.5f);
    EXPECT_EQ(f.ui.GetCount(), 1) << "a volume from state 2 on";
    f.ui.Construct();
    f.Update();
    EXPECT_EQ(f.ui.GetCount(), 0) << "nothing until the start is confirmed";
    // With the start confirmed on voice 6, one Update takes the slot from 2 to 4 and posts the
    // stop that was held back.
    f.Answer(a, 3, 6);
    f.voiceRecords[6].active = 1;
    f.Update();
    EXPECT_EQ(f.SlotOf(a).state, 4u);
    ASSERT_EQ(f.ui.GetCount(), 1);
    const auto* stop = Posted<UISoundHandleCommand>(f.ui, 0);
    // Id 3 is the plain stop. The fade asked for by the second StopSound call is not kept while
    // the request waits.
    EXPECT_EQ(stop->header.id, 3u);
    EXPECT_EQ(stop->header.status, &f.SlotOf(a).reply);
    EXPECT_EQ(stop->handle, 6u);
    // No answer to the stop is written here; ending the voice is followed by a free slot on the
    // next Update.
    f.voiceRecords[6].active = 0;
    f.Update();
    EXPECT_FALSE(f.sounds.IsSoundInQueue(a));
}

TEST(UISoundRequestManager, StopsVolumesTransformsAndFlagsOfAPlayingSound)
{
    SoundFixture f;
    const int32_t a = f.Request();
    f.sounds.SetVolume(a, 0.5f);
    f.sounds.SetSoundFlag(a, 1);
    // The count of 1 is the play command itself; both calls before it were dropped.
    EXPECT_EQ(f.ui.GetCount(), 1) << "state 1: nothing";
    f.Answer(a, 3, 4);
    f.voiceRecords[4].active = 1;
    f.Update();
    f.ui.Construct();
    f.sounds.SetVolume(a, 0.5f);
    KoMathVPU::Matrix44 m{};
    m.rows[3] = {7.0f, 8.0f, 9.0f, 1.0f};
    f.sounds.SetTransform(a, m);
    f.sounds.SetSoundFlag(a, 3);
    // No request has this handle, so it adds no fourth command.
    f.sounds.SetVolume(a + 1, 0.1f);
    ASSERT_EQ(f.ui.GetCount(), 3);
    const auto* volume = Posted<UISoundHandleCommand>(f.ui, 0);
    EXPECT_EQ(volume->header.id, 5u);
    // Volume commands carry no reply pointer, so nothing comes back to disturb the slot's state.
    EXPECT_EQ(volume->header.status, nullptr);
    // The number sent is the voice, 4, and not the request's handle, which is 1 here.
    EXPECT_EQ(volume->handle, 4u);
    EXPECT_EQ(volume->value, 0.5f);
    const auto* transform = Posted<UISoundTransformCommand>(f.ui, 1);
    EXPECT_EQ(transform->header.id, 6u);
    EXPECT_EQ(transform->handle, 4u);
    EXPECT_EQ(transform->transform.rows[3].y, 8.0f);
    const auto* flag = Posted<UIClearSoundFlagsCommand>(f.ui, 2);
    EXPECT_EQ(flag->header.id, 7u);
    EXPECT_EQ(flag->handle, 4u);
    // The flag value is passed through unchanged as the mask of command 7.
    EXPECT_EQ(flag->mask, 3);

    f.ui.Construct();
    // A second argument of 1 picks the fade, command 4, with 0.25 as its value. Unlike the plain
    // stop it has no reply pointer, yet the slot goes to state 4 at once.
    f.sounds.StopSound(a, 1, 0.25f);
    EXPECT_EQ(f.SlotOf(a).state, 4u);
    const auto* fade = Posted<UISoundHandleCommand>(f.ui, 0);
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->header.id, 4u);
    EXPECT_EQ(fade->header.status, nullptr);
    EXPECT_EQ(fade->handle, 4u);
    EXPECT_EQ(fade->value, 0.25f);
    EXPECT_EQ(f.ui.flags & ModuleCommandBuffer::kPosting, 0);
}

TEST(UISoundRequestManager, StopsByCategoryAndByName)
{
    SoundFixture f;
    const int32_t a = f.Request("a", 2);
    const int32_t b = f.Request("b", 3);
    const int32_t c = f.Request("b", 2);
    // Handles 1 and 3 are in category 2. None of the requests has started, so a stop shows as
    // state 2 and posts nothing.
    f.sounds.StopSoundsOfCategory(2);
    EXPECT_EQ(f.SlotOf(a).state, 2u);
    EXPECT_EQ(f.SlotOf(b).state, 1u);
    EXPECT_EQ(f.SlotOf(c).state, 2u);
    const int32_t d = f.Request("d", 4);
    // Names are matched over all categories: this reaches b in category 3, which the category stop
    // passed over.
    f.sounds.StopSoundsByName("b");
    EXPECT_EQ(f.SlotOf(b).state, 2u);
    EXPECT_EQ(f.SlotOf(d).state, 1u) << "another name is left alone";
    f.sounds.StopSoundsByName("");
    EXPECT_EQ(f.SlotOf(d).state, 1u);
}

TEST(UISoundRequestManager, SubtitlesOfThePlayingVoice)
{
    SoundFixture f;
    f.language.strings[900] = u"Hello there";
    const int32_t a = f.Request();
    f.Answer(a, 3, 2);
    // An active voice with subtitle string 900. The first Update takes up the start, and the
    // string is checked after the second.
    f.voiceRecords[2] = {1, 900};
    f.sounds.Update(1, &f.language, f.voices, true);
    EXPECT_EQ(f.sounds.IsSubtitlesEnabled, 1u);
    f.sounds.Update(1, &f.language, f.voices, true);
    EXPECT_EQ(f.sounds.SubtitleString, 900u);
    EXPECT_EQ(f.sounds.SubtitleStringLength, 11) << "UTF-16 units without the terminator";
    // Three UTF-16 units but five bytes in UTF-8, so a length of 3 shows that units are counted.
    f.language.strings[901] = u"\u00c9t\u00e9";
    f.voiceRecords[2].subtitle = 901;
    // Changes two inputs at once. The first argument, 0, turns IsSubtitlesEnabled off, while the
    // stopped clock clears SubtitleString and still lets the length follow the new string.
    f.sounds.Update(0, &f.language, f.voices, false);
    EXPECT_EQ(f.sounds.SubtitleString, 0u) << "taken only while the simulation clock runs";
    EXPECT_EQ(f.sounds.SubtitleStringLength, 3);
    EXPECT_EQ(f.sounds.IsSubtitlesEnabled, 0u);
}

TEST(UISoundRequestManager, MuteReasonsAndAudioEvents)
{
    SoundFixture f;
    // Reads the newest command in the audio inbox. Each SetMuteReason call posts the combined
    // result, so the last command tells whether any reason is still on.
    auto lastMuted = [&f] {
        const int32_t last = f.audio.GetCount() - 1;
        EXPECT_EQ(f.audio.GetTag(last), 2u);
        const auto* m = CommandAs<SetPausedCommand>(f.audio.GetEntry(last).data, f.audio.GetEntry(last).size);
        return m != nullptr && m->paused != 0;
    };
    f.sounds.SetMuteReason(true, 0);
    EXPECT_TRUE(lastMuted());
    f.sounds.SetMuteReason(true, 2);
    f.sounds.SetMuteReason(false, 0);
    EXPECT_TRUE(lastMuted()) << "one reason is still on";
    f.sounds.SetMuteReason(false, 0);
    EXPECT_TRUE(lastMuted()) << "a counter never goes below 0";
    // Each reason has its own counter. Reason 1 goes to 2 here, then to 1; reason 2 drops to 0;
    // the last release takes reason 1 to 0, and with all three at 0 the sound is unmuted.
    f.sounds.SetMuteReason(true, 1);
    f.sounds.SetMuteReason(true, 1);
    f.sounds.SetMuteReason(false, 1);
    f.sounds.SetMuteReason(false, 2);
    EXPECT_TRUE(lastMuted()) << "reason 1 was on twice";
    f.sounds.SetMuteReason(false, 1);
    EXPECT_FALSE(lastMuted());
    EXPECT_EQ(f.audio.flags & ModuleCommandBuffer::kPosting, 0);

    f.audio.Construct();
    f.sounds.PostAudioEvent(0x0100000000001234ull, 1);
    // Turning playback on posts nothing, so the count stays at the one event above.
    f.sounds.SetMusicPlayback(1);
    EXPECT_EQ(f.audio.GetCount(), 1);
    f.sounds.SetMusicPlayback(0);
    f.sounds.PostMusicCommand(77, 1);
    f.sounds.PostMusicCommand(78, 0);
    // The seven events in posting order. Playback off sends the pair on channels 2 and 3; command
    // 77 with flag 1 is a single event on channel 1; command 78 with flag 0 is followed by that
    // pair again.
    const struct
    {
        uint64_t id;
        uint32_t value;
        uint32_t channel;
        uint8_t flag;
    } expected[] = {{0x0100000000001234ull, 1, 4, 0}, {0, 0, 2, 0}, {0, 0, 3, 0}, {0, 77, 1, 1},
                    {0, 78, 1, 0},                    {0, 0, 2, 0}, {0, 0, 3, 0}};
    ASSERT_EQ(f.audio.GetCount(), 7);
    for (int32_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(f.audio.GetTag(i), 7u) << i;
        const auto* e = CommandAs<PlaySoundEventCommand>(f.audio.GetEntry(i).data, f.audio.GetEntry(i).size);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->soundId, expected[i].id) << i;
        EXPECT_EQ(e->value, expected[i].value) << i;
        EXPECT_EQ(e->channel, expected[i].channel) << i;
        EXPECT_EQ(e->flag, expected[i].flag) << i;
    }
    EXPECT_EQ(f.sounds.musicPlayback, 0);
}

TEST(UISoundRequestManager, RegistersTheSoundBindings)
{
    // The heap lives in this block and the binding manager uses the heap, so they are declared in
    // that order and destroyed in reverse.
    CallerBlock block{256 * 1024};
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), 256 * 1024));
    auto bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
    UISoundRequestManager sounds;
    sounds.Initialise(bindings.get());
    const DovBinding::BindingTypeRecord* type = bindings->FindType(StringCrc32("UISoundRequestManager"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "SoundRequestManager");
    using T = DovBinding::EBindingValueType;
    const struct
    {
        const char* name;
        T code;
        const void* field;
        const char* description;
    } cases[] = {
        {"IsSubtitlesEnabled", T::Bool, &sounds.IsSubtitlesEnabled, "Are subtitles enabled for this build?"},
        {"SubtitleString", T::StringId, &sounds.SubtitleString, "Subtitle string"},
        {"SubtitleStringLength", T::Int32, &sounds.SubtitleStringLength, "Subtitle string length"},
    };
    for (const auto& c : cases)
    {
        const auto* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(c.name));
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_EQ(p->valueCode, c.code);
        EXPECT_EQ(p->arity, 0u);
        // A property's location is the field's byte offset from the start of the manager, to be
        // applied to the object registered under "Sound" below.
        EXPECT_EQ(p->location, uint32_t(static_cast<const uint8_t*>(c.field) - reinterpret_cast<const uint8_t*>(&sounds)));
        EXPECT_STREQ(p->description, c.description);
    }
    const auto* root = bindings->FindObject(StringCrc32("Sound"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &sounds);
    EXPECT_STREQ(root->description, "UI Sound");
    EXPECT_EQ(sounds.KeepUISoundGroup, 1);
}

// ---- rumbles ------------------------------------------------------------------------------------

struct RumbleFixture
{
    ModuleCommandBufferStorage<128, 4096> ui;
    PeripheralsInbox peripherals;
    UIRumbleRequestManager rumbles;

    RumbleFixture()
    {
        rumbles.Initialise();
        rumbles.uiInbox = &ui;
        rumbles.peripheralsInbox = &peripherals;
    }
    // Falls back to slot 0 for an unknown handle, just as the sound fixture does.
    UIRumbleRequestManager::Slot& SlotOf(int32_t handle)
    {
        for (auto& s : rumbles.slots)
            if (s.handle == handle)
                return s;
        return rumbles.slots[0];
    }
    int32_t Request(uint32_t id = 31)
    {
        int32_t handle = 0;
        return rumbles.RequestRumble(handle, id, 9);
    }
};

TEST(UIRumbleRequestManager, RequestsPostTheRumbleCommand)
{
    RumbleFixture f;
    int32_t handle = 0;
    EXPECT_EQ(f.rumbles.RequestRumble(handle, 31, 9), 1);
    EXPECT_EQ(handle, 1);
    const auto* c = Posted<UIPlayRumbleCommand>(f.ui, 0);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->header.id, 10u);
    EXPECT_EQ(c->header.status, &f.rumbles.slots[0].reply);
    EXPECT_EQ(c->effect, 31u);
    EXPECT_EQ(c->offset, 9u);
    for (int32_t i = 2; i <= 15; ++i)
        EXPECT_EQ(f.Request(), i);
    EXPECT_EQ(f.Request(), 0x7fffffff);
    EXPECT_EQ(f.ui.GetCount(), 15);

    // Frees the slots and restarts the handles but leaves the inbox pointer in place, since the
    // next request succeeds without setting it again.
    f.rumbles.Initialise();
    for (const auto& s : f.rumbles.slots)
        EXPECT_EQ(s.state, 0u);
    EXPECT_EQ(f.Request(), 1) << "the counter starts again";

    RumbleFixture g;
    ModuleCommandBufferStorage<1, 256> tiny;
    g.rumbles.uiInbox = &tiny;
    EXPECT_EQ(g.Request(), 1);
    EXPECT_EQ(g.Request(), 0x7fffffff);
    EXPECT_EQ(g.rumbles.slots[1].state, 0u) << "the refused request left no slot behind";
}

TEST(UIRumbleRequestManager, SlotsFollowTheAnswers)
{
    RumbleFixture f;
    const int32_t a = f.Request();
    const int32_t b = f.Request();
    const int32_t c = f.Request();
    // The rumble has not started, so the stop waits in state 2; a repeated stop changes nothing.
    f.rumbles.StopRumble(b);
    EXPECT_EQ(f.SlotOf(b).state, 2u);
    f.rumbles.StopRumble(b);
    EXPECT_EQ(f.SlotOf(b).state, 2u);
    f.ui.Construct();
    for (int32_t h : {a, b})
    {
        f.SlotOf(h).reply.state = 3;
        // Gives each rumble its own index, 5 for a and 6 for b, so a mix-up between slots would
        // show.
        f.SlotOf(h).reply.result = 4 + h;
    }
    f.SlotOf(c).reply.state = 4;
    // One Update handles three cases: a starts playing, b gets its delayed stop posted with index
    // 6, and c is freed. That is why c is read by slot number afterwards.
    f.rumbles.Update();
    EXPECT_EQ(f.SlotOf(a).state, 3u);
    EXPECT_EQ(f.SlotOf(a).activeIndex, 4 + a);
    EXPECT_EQ(f.SlotOf(b).state, 4u);
    EXPECT_EQ(f.rumbles.slots[2].state, 0u) << "a failed start frees the slot";
    ASSERT_EQ(f.ui.GetCount(), 1);
    const auto* stop = Posted<UIRumbleSlotCommand>(f.ui, 0);
    EXPECT_EQ(stop->header.id, 11u);
    EXPECT_EQ(stop->header.status, &f.SlotOf(b).reply);
    EXPECT_EQ(stop->slot, uint32_t(4 + b));
    // No new answer was written. An answer counts once: had b's start answer still been standing,
    // it would have been taken as the answer to its stop and freed the slot.
    f.rumbles.Update();
    EXPECT_EQ(f.SlotOf(a).state, 3u) << "playing until the next answer";
    EXPECT_EQ(f.SlotOf(b).state, 4u);

    f.ui.Construct();
    f.rumbles.StopRumble(a);
    EXPECT_EQ(f.SlotOf(a).state, 4u);
    ASSERT_EQ(f.ui.GetCount(), 1);
    EXPECT_EQ(Posted<UIRumbleSlotCommand>(f.ui, 0)->slot, uint32_t(4 + a));
    // In state 4 either answer frees the slot, 3 for a and 4 for b. Rumbles have no voice table,
    // so their slots depend on the replies alone.
    f.SlotOf(a).reply.state = 3;
    f.SlotOf(b).reply.state = 4;
    f.rumbles.Update();
    for (const auto& s : f.rumbles.slots)
        EXPECT_EQ(s.state, 0u);
}

TEST(UIRumbleRequestManager, SuppressionAndTheRumbleOptionGoToThePeripherals)
{
    RumbleFixture f;
    f.rumbles.SetSuppressed(1, 2);
    f.rumbles.SetSuppressed(1, 5);
    f.rumbles.SetSuppressed(0, 2);
    ASSERT_EQ(f.peripherals.GetCount(), 3);
    // The third flag stays 1 because reason 5 is still on after reason 2 is released; clearing
    // reason 5 further down gives the first 0.
    const uint8_t flags[3] = {1, 1, 1};
    for (int32_t i = 0; i < 3; ++i)
    {
        const auto* c = Posted<PeripheralsFlagCommand>(f.peripherals, i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->header.id, 5u);
        EXPECT_EQ(c->flag, flags[i]) << i;
    }
    f.peripherals.Construct();
    f.rumbles.SetSuppressed(0, 5);
    f.rumbles.SetSuppressed(1, 6); // no such reason: only the post
    EXPECT_EQ(Posted<PeripheralsFlagCommand>(f.peripherals, 0)->flag, 0);
    EXPECT_EQ(Posted<PeripheralsFlagCommand>(f.peripherals, 1)->flag, 0);
    // Sent as command 8, apart from the suppression flag's command 5, and also kept in
    // RumbleOption.
    f.rumbles.SetRumbleOption(1);
    const auto* option = Posted<PeripheralsFlagCommand>(f.peripherals, 2);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->header.id, 8u);
    EXPECT_EQ(option->flag, 1);
    EXPECT_EQ(f.rumbles.RumbleOption, 1);
    EXPECT_EQ(f.peripherals.flags & ModuleCommandBuffer::kPosting, 0);
}
} // namespace
