/*
 * Drives UISongManager one Update at a time against real sound, message and binding managers, with
 * the game's services faked. No loader answers in most tests: the fixture sets the state of the
 * request lists by hand and puts the playlist handle where the acquire would write it. Results are
 * read from the manager's public fields, from the sound commands caught in uiInbox and from what
 * the fake services recorded. A test calls ToReady first, then Play with a built record, and then
 * moves on with Skip or Step.
 */
#include "ui/managers/ui_song_manager.h"

#include <gtest/gtest.h>

#include <cstring>

#include <memory>
#include <string>
#include <vector>

#include "app/modules/module_command_buffer.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/time/game_clock.h"
#include "resource/binding/binding_manager.h"
#include "resource/binding/typed_binding_readers.h"
#include "resource/loader/loader_test_support.h"
#include "ui/managers/ui_feedback_groups.h"
#include "ui/managers/ui_managers_test_support.h"
#include "ui/managers/ui_message_manager.h"
#include "ui/managers/ui_message_test_support.h"
#include "ui/managers/ui_sound_request_manager.h"
#include "ui/runtime/ui_commands.h"
#include "ui/managers/ui_record_reader.h"

namespace
{
using B = UIRecordBuilder;

// Keeps what the manager reports in the order of the calls, and lets a test switch the watched
// condition through blip. Of a played song only the seconds are kept.
struct FakeSongServices final : UISongServices
{
    bool blip = false;
    std::vector<std::pair<uint32_t, int32_t>> settings;
    std::vector<float> played;
    bool IsBlipConditionOn() override { return blip; }
    void SetSetting(uint32_t slot, int32_t value) override { settings.push_back({slot, value}); }
    void ReportPlayedSong(const uint8_t*, float seconds) override { played.push_back(seconds); }
};

// Members are destroyed in reverse order, so the managers go before the bindings, the heap and the
// memory block they were built on. Keep a new member below whatever it uses.
struct SongFixture
{
    CallerBlock block{512 * 1024};
    MemoryHeap heap;
    std::unique_ptr<DovBinding::BindingManager> bindings;
    UIRecordBuilder data;
    MessageTestLanguage language;
    LocalisedTextFormatter formatter;
    UIFeedbackGroups groups;
    ModuleCommandBufferStorage<256, 16384> uiInbox;
    UISoundRequestManager sounds;
    std::unique_ptr<UIMessageManager> messages = std::make_unique<UIMessageManager>();
    std::unique_ptr<UISongManager> songs = std::make_unique<UISongManager>();
    FakeSongServices services;
    GameClock clock;
    UISongFrame frame;
    uint32_t nextSound = 100;

    SongFixture()
    {
        EXPECT_TRUE(heap.Init(block.data(), 512 * 1024));
        bindings = std::make_unique<DovBinding::BindingManager>("Game Logic Module", &heap);
        formatter.Initialise(&language, bindings.get(), nullptr);
        groups.Initialise();
        sounds.Initialise(nullptr);
        // Sound requests end up in this inbox, where SoundCommands finds them.
        sounds.inboxes.ui = &uiInbox;
        messages->Initialise(bindings.get(), UIMessageServices{&groups, &formatter, &sounds, nullptr}, nullptr);
        // The message record carries the id that StepPlaylist pushes at byte 16 and the string id
        // of its text at byte 260. String 77 has a placeholder for each of the parameters named
        // TrackName, AlbumName and Artist.
        uint8_t* nowPlaying = data.Record(320);
        B::U32(nowPlaying, 16, 232460);
        B::F32(nowPlaying, 256, 3.0f);
        B::U32(nowPlaying, 260, 77);
        language.strings[77] = u"{TrackName} / {AlbumName} / {Artist}";
        language.strings[1] = u"Road";
        language.strings[2] = u"Night";
        language.strings[3] = u"Band";
        uint8_t* group = data.Record(64);
        data.HandleList(group, 32, &nowPlaying, 1);
        // StepPlaylist announces a song only if this group number is loaded, so number and state
        // both have to be right.
        groups.slots[0].number = 299332;
        groups.slots[0].state = UIFeedbackGroups::Loaded;
        groups.slots[0].group = data.HandleOf(group);
        // A fixed time gives the same random draws on every run.
        songs->Initialise(bindings.get(), 0x01D9C0FFEE123456ull);
        // A step of half a second lets the blip tests count: two Updates after the start of a blip
        // reach the limit of 1.0.
        clock.Init(0.5f);
        clock.running = 1;
        frame.gameClock = &clock;
        frame.simulationClock = &clock;
        frame.sounds = &sounds;
        frame.messages = messages.get();
        frame.services = &services;
    }
    // A playlist of `count` songs numbered from nextSound; song i has track name i + 1.
    uint8_t* Playlist(uint32_t number, uint32_t count, bool keeps = false)
    {
        uint8_t* p = data.Record(64);
        B::U32(p, 16, number);
        std::vector<uint8_t*> list;
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t* s = data.Record(64);
            // Songs share album 2, artist 3 and track 1, the strings set in the constructor. Only
            // the sound id at byte 40 tells them apart, so the tests identify a song by it.
            B::U32(s, 32, 2);
            B::U32(s, 36, 3);
            B::U32(s, 40, nextSound++);
            B::U32(s, 44, 1);
            list.push_back(s);
        }
        data.HandleList(p, 36, list.data(), count);
        B::U32(p, 40, count);
        if (keeps)
        {
            // Both the word and the byte must be set before the manager uses the preset or writes
            // the profile setting.
            B::U32(p, 32, 1);
            p[49] = 1;
        }
        return p;
    }
    void Step() { songs->Update(frame); }
    // Walks through the two loading waits. A wait ends when its list is no longer waiting, so the
    // list is marked complete between the Steps.
    void ToReady()
    {
        Step();
        EXPECT_EQ(songs->state, UISongManager::WaitBundle);
        songs->loadList.state = Contract::StateComplete;
        Step();
        EXPECT_EQ(songs->state, UISongManager::WaitBank);
        songs->acquireList.state = Contract::StateComplete;
        Step();
        EXPECT_EQ(songs->state, UISongManager::Ready);
    }
    // Asks for the playlist, answers the acquire with its record and plays its first song.
    void Play(uint32_t number, const uint8_t* record)
    {
        songs->PlayMusic(number);
        Step();
        EXPECT_EQ(songs->state, UISongManager::WaitPlaylist);
        // Must be in place before the list is marked complete, because the next Step reads the
        // song count and the playlist number from it.
        songs->playlist = data.HandleOf(record);
        songs->acquireList.state = Contract::StateComplete;
        Step();
        EXPECT_EQ(songs->state, UISongManager::Playing);
        // The Step before only entered Playing. This one requests a song, the one after the start
        // position.
        Step();
    }
    uint32_t PlayingSound() const
    {
        return uint32_t(UIRecord::U32(songs->currentSong.GetData(), UISongManager::kSongSound));
    }
    // Sets the flag that a short blip would set, so songs can be changed without mode 1 or the
    // detector.
    void Skip()
    {
        songs->skipRequested = 1;
        Step();
    }
    // Picks the play requests out of the inbox by command id, oldest first. The pointers lead into
    // the inbox's own entries, so use them before the inbox changes.
    std::vector<const UIPlaySoundCommand*> SoundCommands() const
    {
        std::vector<const UIPlaySoundCommand*> out;
        for (int32_t i = 0; i < uiInbox.GetCount(); ++i)
        {
            const RecordEntry& e = uiInbox.GetEntry(i);
            if (static_cast<const ModuleCommandHeader*>(e.data)->id == UICommand::PlaySound)
                out.push_back(CommandAs<UIPlaySoundCommand>(e.data, e.size));
        }
        return out;
    }
};

TEST(UISongManager, ShuffleStepsTheGeneratorWithTheHighWordBeforeEachStep)
{
    UISongManager m;
    // The high word is 5 and the low word 0, so a draw taken from the wrong half or after the step
    // would not be 5.
    m.ShuffleState = 0x0000000500000000ull;
    EXPECT_EQ(m.NextRandom(), 5u);
    EXPECT_EQ(m.ShuffleState, 0x0000000500000000ull * 0x5851F42D4C957F2Dull + 1);
    // Four songs: j = i + r mod (n - i), r the state's high word before the step.
    UIRecordBuilder data;
    uint8_t* p = data.Record(64);
    uint8_t* songs[4];
    for (auto& s : songs)
        s = data.Record(64);
    data.HandleList(p, 36, songs, 4);
    B::U32(p, 40, 4);
    m.playlist = data.HandleOf(p);
    uint64_t state = 12345;
    m.ShuffleState = state;
    // The same shuffle worked out independently. The seed 12345 has a high word of 0, so the first
    // draw leaves entry 0 in place and the later swaps never reach it.
    uint8_t expected[4] = {0, 1, 2, 3};
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t r = uint32_t(state >> 32);
        state = state * 0x5851F42D4C957F2Dull + 1;
        std::swap(expected[i], expected[i + r % (4 - i)]);
    }
    // Set away from 0 so that the reset by Shuffle can be seen.
    m.currentPosition = 3;
    m.Shuffle(1);
    EXPECT_EQ(m.currentPosition, 0);
    // Equal states prove that exactly four draws were taken, including the one for the last entry.
    EXPECT_EQ(m.ShuffleState, state);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m.playOrder[i], expected[i]) << i;
    // Without the flag the order is built anew, so nothing of the earlier shuffle remains.
    m.Shuffle(0);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m.playOrder[i], i);
}

TEST(UISongManager, LoadsTheBundleAndBankThenWaitsForATrack)
{
    SongFixture f;
    EXPECT_EQ(f.songs->enabled, 1u);
    EXPECT_EQ(f.songs->messageHandle, 0x7fffffff);
    EXPECT_EQ(f.songs->soundHandle, 0x7fffffff);
    EXPECT_STREQ(UISongManager::kBundleName, "UI\\SONGS\\SONGS.BNDL");
    EXPECT_EQ(UISongManager::kSongBankId, 367807u);
    f.ToReady();
    // With RequestedTrack at 0, Ready has nothing to acquire and stays.
    f.Step();
    EXPECT_EQ(f.songs->state, UISongManager::Ready);
}

// With a resource manager that never answers, the submitted load keeps its entry.
TEST(UISongManager, TheSongBundleLoadsIntoItsCategoryAndTheFurtherOne)
{
    // Declared before the fixture, so the resource manager outlives the lists that submitted to
    // it.
    loader_test::ManagerRig rig;
    ASSERT_TRUE(rig.Start());
    SongFixture f;
    f.Step();
    const BundleLoadEntry* bundle = f.songs->loadList.head;
    ASSERT_NE(bundle, nullptr);
    EXPECT_STREQ(bundle->name, "UI\\SONGS\\SONGS.BNDL");
    // Category 10 comes from AddBundle and 9 from AddTableToLast.
    ASSERT_EQ(bundle->tableCount, 2u);
    EXPECT_EQ(bundle->table[0], 10u);
    EXPECT_EQ(bundle->table[1], 9u);
}

TEST(UISongManager, SongsPlayInRecordOrderWithoutShuffleAndEachRequestCarriesItsId)
{
    SongFixture f;
    uint8_t* a = f.Playlist(40, 3);
    f.ToReady();
    f.songs->ShuffleState = 0; // the start position: high word 0 -> 0
    f.Play(40, a);
    // The songs have the ids 100 to 102. Position 0 is stepped to 1 before the read, giving 101;
    // two skips later position 3 is past the end and wraps to 100.
    EXPECT_EQ(f.PlayingSound(), 101u) << "start position 0, the next song is 1";
    f.Skip();
    EXPECT_EQ(f.PlayingSound(), 102u);
    f.Skip();
    EXPECT_EQ(f.PlayingSound(), 100u) << "wraps to the start";
    const auto commands = f.SoundCommands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0]->soundId, (0x01000000ull << 32) | 101u);
    EXPECT_EQ(commands[0]->group, 3);
    EXPECT_EQ(commands[0]->level, 1.0f);
    EXPECT_EQ(commands[0]->variant, -1);
    EXPECT_EQ(commands[0]->flags, 1);
    EXPECT_EQ(commands[0]->bank[0], 0u);
    // Three songs started, but the first had no song before it to report.
    EXPECT_EQ(f.services.played.size(), 2u) << "the played time of the two skipped songs";
}

TEST(UISongManager, ThePlayedTimeIsReportedInSeconds)
{
    SongFixture f;
    uint8_t* a = f.Playlist(42, 3);
    f.ToReady();
    f.Play(42, a);
    // Nothing else moves this clock, so the difference is exact: 2500000 microseconds are 2.5
    // seconds.
    f.clock.timeUs += 2500000;
    f.Skip();
    ASSERT_EQ(f.services.played.size(), 1u);
    EXPECT_FLOAT_EQ(f.services.played[0], 2.5f);
    f.clock.timeUs += 750000;
    f.Skip();
    ASSERT_EQ(f.services.played.size(), 2u);
    EXPECT_FLOAT_EQ(f.services.played[1], 0.75f) << "counted from the song's own start";
}

TEST(UISongManager, ANewSongFollowsWhenTheOldOneLeftTheSoundQueue)
{
    SongFixture f;
    uint8_t* a = f.Playlist(41, 2);
    f.ToReady();
    f.Play(41, a);
    const uint32_t first = f.PlayingSound();
    // The sound is still in the queue and no skip is asked for, so StepPlaylist returns early.
    f.Step();
    EXPECT_EQ(f.PlayingSound(), first) << "still queued";
    // Fails the request of the current song. The sound manager's Update then has to run before the
    // song manager can find the handle gone.
    for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
        if (f.sounds.slots[i].handle == f.songs->soundHandle)
            f.sounds.slots[i].reply.state = RequestStatus::kFailed;
    f.sounds.Update(0, nullptr, UIVoiceTable{}, true);
    f.Step();
    // With two songs in record order the next one is always the other, whatever the random start
    // was.
    EXPECT_NE(f.PlayingSound(), first);
}

TEST(UISongManager, OneSongRepeatsAndAnEmptyPlaylistPlaysNothing)
{
    SongFixture f;
    uint8_t* one = f.Playlist(42, 1);
    f.ToReady();
    // Even with shuffle on, a single song can only be swapped with itself: r % 1 is 0.
    f.songs->shuffle = 1;
    f.Play(42, one);
    EXPECT_EQ(f.PlayingSound(), 100u);
    f.Skip();
    EXPECT_EQ(f.PlayingSound(), 100u);

    SongFixture g;
    uint8_t* empty = g.Playlist(43, 0);
    g.ToReady();
    // A count of 0 must neither divide by zero in StartPosition nor read an entry in NextSong.
    g.Play(43, empty);
    g.Skip();
    EXPECT_EQ(g.songs->currentSong.GetData(), nullptr);
    EXPECT_TRUE(g.SoundCommands().empty());
}

TEST(UISongManager, ASongHandleNoImportFilledOrPastThePlaylistsResourceIsNotPlayed)
{
    SongFixture f;
    // Handle sites count as imported here, so it falls to the other checks in SongAt to turn down
    // the stray entries.
    ScopedImportSiteLookup imports(EveryHandleSiteImported);
    uint8_t* list = f.Playlist(46, 3);
    // The count says twelve: behind the three handles lie the file's bytes of nine more.
    uint8_t* array = UIRecord::Pointer(list, UISongManager::kPlaylistSongs);
    uint8_t* behind = f.data.Record(72);
    // Three handles take 24 bytes and the next record starts at 32, so entry 3 lies in the gap and
    // entries 4 to 11 are read from the 0xBE bytes.
    ASSERT_EQ(behind, array + 32) << "the builder places the next record there";
    std::memset(behind, 0xBE, 72);
    B::U32(list, UISongManager::kPlaylistSongCount, 12);
    f.ToReady();
    f.songs->shuffle = 1;
    f.Play(46, list);
    EXPECT_EQ(f.songs->SongCount(), 12u) << "twelve handles lie in the resource";
    // Forty skips cover at least two full rounds of twelve, so the stray entries come up in any
    // shuffled order.
    for (int i = 0; i < 40; ++i)
    {
        f.Skip();
        // A null handle is the right result for a stray entry; a song that does play must be one
        // of the three real ones.
        if (f.songs->currentSong.GetData() != nullptr)
        {
            EXPECT_TRUE(f.PlayingSound() >= 100u && f.PlayingSound() < 103u) << f.PlayingSound();
        }
    }
    // A playlist whose resource ends inside its song list: only the handles inside are counted.
    ResourceEntry* entry = f.data.HandleOf(list).entry.Get();
    const uint32_t whole = entry->size[MAIN];
    // 28 bytes hold three handles of 8, and the 4 bytes left over are not counted as a fourth.
    entry->size[MAIN] = uint32_t(array - entry->Main()) + 28;
    EXPECT_EQ(f.songs->SongCount(), 3u) << "three whole handles of 8 bytes";
    entry->size[MAIN] = whole;
}

TEST(UISongManager, ASongCountAboveTheOrderIsClamped)
{
    SongFixture f;
    uint8_t* big = f.Playlist(44, 130);
    f.ToReady();
    f.songs->shuffle = 1;
    f.Play(44, big);
    EXPECT_EQ(f.songs->SongCount(), 128u);
    // More than two rounds of 128, so the order is rebuilt along the way with the clamped count.
    for (int i = 0; i < 300; ++i)
        f.Skip();
    // Ids 228 and 229 belong to the two songs beyond the clamp.
    EXPECT_LT(f.PlayingSound(), 100u + 128u);
}

TEST(UISongManager, NowPlayingGoesToTheSongQueueAndIsReleasedWhenTheSimulationStops)
{
    SongFixture f;
    uint8_t* a = f.Playlist(45, 2);
    f.ToReady();
    f.Play(45, a);
    UIMessageQueue& q = *f.messages->FindQueue("Song");
    ASSERT_EQ(q.Count(), 1u);
    EXPECT_EQ(std::u16string(q.At(0)->Text.GetText()), u"Road / Night / Band");
    EXPECT_EQ(q.At(0)->handle, f.songs->messageHandle);
    EXPECT_EQ(q.At(0)->senderHash, StringCrc32("Song"));
    EXPECT_EQ(q.At(0)->context.signedValue, -1) << "the default listener";
    f.frame.simulationClockRunning = 0;
    // The song is still queued, so this Update pushes no new message and only takes the old one
    // away.
    f.Step();
    EXPECT_EQ(q.Count(), 0u);
    EXPECT_EQ(f.songs->messageHandle, 0x7fffffff);
}

TEST(UISongManager, NoNowPlayingMessageWhileTheNotificationGroupIsNotReady)
{
    SongFixture f;
    // The group still holds the message record; only its state keeps the announcement back.
    f.groups.slots[0].state = UIFeedbackGroups::Loading;
    uint8_t* a = f.Playlist(45, 2);
    f.ToReady();
    f.Play(45, a);
    EXPECT_EQ(f.messages->FindQueue("Song")->Count(), 0u);
    EXPECT_EQ(f.songs->messageHandle, 0x7fffffff) << "no handle taken";
    // Group 299332 only: another loaded group holding the message does not do.
    f.groups.slots[0].state = UIFeedbackGroups::Loaded;
    f.groups.slots[0].number = 299333;
    // An announcement is tried only when a song starts, so every change to the group needs a new
    // song to show its effect.
    f.Skip();
    EXPECT_EQ(f.messages->FindQueue("Song")->Count(), 0u);
    f.groups.slots[0].number = 299332;
    f.Skip();
    EXPECT_EQ(f.messages->FindQueue("Song")->Count(), 1u);
}

TEST(UISongManager, SwitchingBackResumesWhereThePlaylistStopped)
{
    SongFixture f;
    uint8_t* a = f.Playlist(50, 10);
    uint8_t* b = f.Playlist(51, 3);
    f.ToReady();
    // Makes the first random start 0, so the position after the first song and three skips is 1 +
    // 3 = 4.
    f.songs->ShuffleState = 0;
    f.Play(50, a);
    for (int i = 0; i < 3; ++i)
        f.Skip();
    EXPECT_EQ(f.songs->currentPosition, 4);
    f.songs->PlayMusic(51);
    f.Step();
    EXPECT_EQ(f.songs->state, UISongManager::Ready);
    ASSERT_EQ(f.songs->rememberedCount, 1u);
    EXPECT_EQ(f.songs->remembered[0].playlist, 50u);
    // The stored value is the next song, (4 + 1) % 10.
    EXPECT_EQ(f.songs->remembered[0].position, 5u);
    EXPECT_TRUE(f.services.settings.empty()) << "playlist 50 keeps no position in the profile";
    f.Play(51, b);
    f.songs->PlayMusic(50);
    f.Step();
    f.Play(50, a);
    EXPECT_EQ(f.songs->currentPosition, 5);
    // StartPosition turns the stored 5 into 4, and the first song played is entry 5, sound 100 +
    // 5.
    EXPECT_EQ(f.PlayingSound(), 105u) << "the song after the one that was playing";
}

TEST(UISongManager, StopMusicStoresThePositionInTheProfileAndWaits)
{
    SongFixture f;
    uint8_t* a = f.Playlist(60, 4, true);
    f.ToReady();
    f.songs->presetPosition = 2;
    f.Play(60, a);
    EXPECT_EQ(f.songs->currentPosition, 3) << "the preset 2, then the next song";
    // Taken before the stop, because the manager forgets the handle when it stops the song.
    const int32_t sound = f.songs->soundHandle;
    f.songs->StopMusic();
    f.Step();
    EXPECT_EQ(f.songs->state, UISongManager::Ready);
    ASSERT_EQ(f.services.settings.size(), 1u);
    EXPECT_EQ(f.services.settings[0].first, 6u);
    EXPECT_EQ(f.services.settings[0].second, 0) << "(3 + 1) mod 4";
    EXPECT_EQ(f.songs->soundHandle, 0x7fffffff);
    bool stopped = false;
    // The sound manager was never updated, so the request had not started and its slot shows a
    // stop before the start.
    for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
        if (f.sounds.slots[i].handle == sound)
            stopped = f.sounds.slots[i].state == UISoundRequestManager::StopBeforeStart;
    EXPECT_TRUE(stopped);
    f.Step();
    EXPECT_EQ(f.songs->state, UISongManager::Ready);
}

TEST(UISongManager, TheProfilesStartTrackAndShuffleDecideWhereAKeptPlaylistStarts)
{
    SongFixture f;
    uint8_t* a = f.Playlist(60, 5, true);
    f.ToReady();
    f.songs->SetShuffle(true);
    EXPECT_EQ(f.songs->shuffle, 1);
    f.songs->SetShuffle(false);
    EXPECT_EQ(f.songs->shuffle, 0);
    f.songs->SetStartTrack(3, true);
    EXPECT_EQ(f.songs->startTrackSet, 1);
    // The track 1 is passed with the flag off, so the preset of 3 has to survive.
    f.songs->SetStartTrack(1, false);
    EXPECT_EQ(f.songs->startTrackSet, 0);
    EXPECT_EQ(f.songs->presetPosition, 3u) << "a start track switched off keeps the index";
    f.Play(60, a);
    EXPECT_EQ(f.songs->currentPosition, 4) << "the start track 3, then the next song";
    EXPECT_EQ(f.PlayingSound(), 104u) << "in record order: shuffle is off";
}

TEST(UISongManager, ANinthPlaylistReplacesTheOldestRememberedOne)
{
    SongFixture f;
    f.ToReady();
    std::vector<uint8_t*> lists;
    // Nine playlists with different numbers for a table of eight. The first, 70, has to give way,
    // which leaves 71 to 78 in order.
    for (uint32_t i = 0; i < 9; ++i)
        lists.push_back(f.Playlist(70 + i, 3));
    for (uint32_t i = 0; i < 9; ++i)
    {
        f.Play(70 + i, lists[i]);
        f.songs->StopMusic();
        f.Step();
    }
    ASSERT_EQ(f.songs->rememberedCount, 8u);
    EXPECT_EQ(f.songs->remembered[0].playlist, 71u);
    EXPECT_EQ(f.songs->remembered[7].playlist, 78u);
}

TEST(UISongManager, BlipDetectorSkipsOnAShortBlipAndHoldsTheMusic)
{
    SongFixture f;
    uint8_t* a = f.Playlist(80, 5);
    f.ToReady();
    // The detector runs only in mode 1, which also makes IsUserMusicPlaying true.
    f.songs->mode = 1;
    f.songs->ShuffleState = 0;
    f.Play(80, a);
    const uint32_t first = f.PlayingSound();
    EXPECT_FALSE(f.songs->IsMusicHeld());
    f.services.blip = true;
    // The blip starts being timed at 0 in this Update, so its first half second is added in the
    // next one.
    f.Step();
    EXPECT_EQ(f.songs->blipState, 1u);
    EXPECT_TRUE(f.songs->IsMusicHeld());
    f.services.blip = false;
    f.Step(); // ended after 0.5 s: a skip
    EXPECT_EQ(f.songs->blipState, 0u);
    EXPECT_NE(f.PlayingSound(), first);
    const uint32_t second = f.PlayingSound();
    f.services.blip = true;
    // These three Steps start the blip, bring it to 0.5 and then to 1.0, where it turns into a
    // long hold.
    f.Step();
    f.Step();
    f.Step(); // 1.0 s and more
    EXPECT_EQ(f.songs->blipState, 2u);
    f.services.blip = false;
    f.Step();
    EXPECT_EQ(f.PlayingSound(), second) << "a long hold is no skip";
    EXPECT_TRUE(f.songs->IsUserMusicPlaying());
}

TEST(UISongManager, AnUnloadRequestUnloadsTheBundleCoolsDownAndLoadsAgain)
{
    SongFixture f;
    uint8_t* a = f.Playlist(91, 2);
    f.ToReady();
    // Play cannot be used here because it expects Playing; the unload flag has to be set while the
    // playlist is still being waited for.
    f.songs->PlayMusic(91);
    f.Step();
    f.songs->playlist = f.data.HandleOf(a);
    f.songs->acquireList.state = Contract::StateComplete;
    f.songs->unloadRequested = 1;
    f.Step();
    EXPECT_EQ(f.songs->state, UISongManager::UnloadRequested);
    f.Step();
    EXPECT_EQ(f.songs->state, UISongManager::WaitUnload);
    EXPECT_EQ(f.songs->unloadRequested, 0);
    EXPECT_EQ(f.songs->playlist.GetData(), nullptr);
    f.songs->unloadList.state = Contract::StateComplete;
    f.Step();
    EXPECT_EQ(f.songs->state, UISongManager::Cooldown);
    EXPECT_EQ(f.songs->countdown, 5u);
    // Five Steps bring the countdown from 5 to 0 without leaving the state; the one after them
    // does.
    for (int i = 0; i < 5; ++i)
        f.Step();
    EXPECT_EQ(f.songs->state, UISongManager::Cooldown);
    f.Step();
    EXPECT_EQ(f.songs->state, UISongManager::LoadBundle);
}

TEST(UISongManager, BoundGettersAndTheLoopingVoice)
{
    SongFixture f;
    uint8_t* a = f.Playlist(90, 2);
    f.ToReady();
    f.Play(90, a);
    DovBinding::BindingPath path;
    // The path joins the object name Music with a method name, both as RegisterBindings registered
    // them.
    path.Parse("Music.GetCurrentTrackName", f.bindings.get());
    DovBinding::UIntBindingReader reader(&path, f.bindings.get());
    uint32_t value = 0;
    reader.Read(&value);
    EXPECT_EQ(value, 1u);
    DovBinding::BindingPath userPath;
    userPath.Parse("Music.IsUserMusicPlaying", f.bindings.get());
    DovBinding::BoolBindingReader user(&userPath, f.bindings.get());
    // Starts at 1 so that the expected 0 can only have come from the reader.
    uint8_t playing = 1;
    user.Read(&playing);
    EXPECT_EQ(playing, 0) << "mode 0, no user music";
    f.songs->userMusic = 1;
    DovBinding::BindingPath userPath2;
    userPath2.Parse("Music.IsUserMusicPlaying", f.bindings.get());
    DovBinding::BoolBindingReader user2(&userPath2, f.bindings.get());
    user2.Read(&playing);
    EXPECT_EQ(playing, 1);
    f.songs->loopEnabled = 1;
    f.Step();
    const int32_t loop = f.songs->loopHandle;
    ASSERT_NE(loop, 0x7fffffff);
    // The current song is still queued, so the last command is the loop's request, in category 6
    // instead of 3.
    EXPECT_EQ(f.SoundCommands().back()->group, 6);
    for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
        if (f.sounds.slots[i].handle == loop)
        {
            EXPECT_EQ(f.sounds.slots[i].nameHash, 0u) << "the looping voice is no named requester's";
        }
    // Switching off sends the stop and clears the handle in one Update. The slot can still be
    // found by the value saved in loop.
    f.songs->loopEnabled = 0;
    f.Step();
    EXPECT_EQ(f.songs->loopHandle, 0x7fffffff);
    for (uint32_t i = 0; i < UISoundRequestManager::kSlots; ++i)
        if (f.sounds.slots[i].handle == loop)
        {
            EXPECT_EQ(f.sounds.slots[i].state, UISoundRequestManager::StopBeforeStart);
        }
}
} // namespace
