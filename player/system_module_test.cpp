/*
 * Checks the system module through a published instance: commands are posted to its inbox,
 * UpdateInbox or UpdateTime runs the frame, and the public state is compared with fixed numbers.
 * The network, peripherals and settings around it are filled in by hand, and the links are small
 * functions with known answers. Session telemetry is read back from the network input's queue as
 * text. Some state outlives a test, such as the SKU region, the module directory's slots and the
 * globals behind the links, so tests that change the region or those globals put them back.
 */
#include "player/system_module.h"

#include "app/platform/config_file.h"
#include "app/platform/sku_config.h"
#include "app/platform/user_paths.h"
#include "core/memory/heap_test_support.h"
#include "core/memory/memory_heap.h"
#include "core/text/crc.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system/system_messages.h"
#include "player/system/system_test_support.h"
#include "resource/binding/binding_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "network/online_state_seam.h"

namespace system_module_test
{
using system_test_support::PublishedSystem;

// Posts the head alone, which also serves for unknown ids and for commands cut before their
// payload.
SystemPlainCommand Plain(uint32_t id)
{
    return SystemPlainCommand{ModuleCommandHeader(id)};
}

SystemValueCommand Value(uint32_t id, uint32_t value)
{
    return SystemValueCommand{ModuleCommandHeader(id), value};
}

SystemPauseCommand Pause(uint32_t id, uint32_t reason)
{
    return SystemPauseCommand{ModuleCommandHeader(id), reason};
}

// The link function takes no argument, so the test hands it the scale through this global and sets
// it back to 1 afterwards.
float g_timeScale = 1.0f;
float TimeScale()
{
    return g_timeScale;
}

TEST(SystemModule, ConstructionSetsEveryDefault)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    // Construction again over stale values.
    s.pauseReasons = 5;
    // The fields are spoiled directly, each with a value other than its default, so one that
    // Construct forgot would show below.
    s.language = 3;
    s.systemError = 9;
    s.gameError = 8;
    s.errorDetail = 2;
    s.errorFlag = 1;
    s.rebootRequested = 1;
    s.profileSelected = 1;
    s.gameClock.timeUs = 77;
    s.telemetryStep = 2;
    // Puts the sync out of its idle state, and the next line gives it an offset, so that both have
    // something to lose.
    s.timeSync.Start();
    s.timeSync.offset = 16666;
    s.Construct(nullptr, system_test_support::MissingMachine());

    EXPECT_EQ(s.GetFrameRate(), 60u);
    for (const GameClock* clock : {s.GetGameClock(), s.GetSimClock()})
    {
        // An exact comparison is right here: the clock stores the result of the same float
        // division.
        EXPECT_EQ(clock->step, 1.0f / 60.0f);
        EXPECT_EQ(clock->running, 1);
        EXPECT_EQ(clock->timeUs, 0u);
        EXPECT_EQ(clock->frameCount, 0u);
    }
    EXPECT_EQ(s.pauseReasons, 0u);
    // The numbers are written out, 14 for no language and 6 for no region, so a changed constant
    // fails the test.
    EXPECT_EQ(s.skuSelection.currentLanguage, 14u);
    EXPECT_EQ(s.skuSelection.currentRegion, 6u);
    EXPECT_EQ(s.GetLanguage(), 14u);
    EXPECT_EQ(s.GetSystemError(), 0u);
    EXPECT_EQ(s.errorDetail, 6u);
    EXPECT_EQ(s.GetErrorFlag(), 0);
    EXPECT_EQ(s.GetGameError(), 0u);
    EXPECT_FALSE(s.IsRebootRequested());
    EXPECT_EQ(s.profileSelected, 0);
    EXPECT_EQ(s.startupState, 0u);
    EXPECT_EQ(s.releaseState, 4u);
    EXPECT_EQ(s.telemetryStep, 9u);
    EXPECT_EQ(s.timeSync.state, 0u);
    EXPECT_EQ(s.timeSync.offset, 0);
    EXPECT_EQ(s.GetKeyboardState(), 0u);
    EXPECT_STREQ(UserPaths::GetUserFolderName(), "Default");
    EXPECT_FALSE(s.IsReady());
    // The survey ran once, here without its management files.
    EXPECT_EQ(s.GetHardwareSurvey().serviceAvailable, 0);
}

// Runs start-up against a network input that is first busy and then free, and reads the
// registrations from its queue.
TEST(SystemModule, InitialiseTakesTheSkuAndRegistersTheSystemMessages)
{
    PublishedSystem p;
    // The region is set for the whole process; the last line of the test takes it back.
    SkuConfig::SetRegionForTests(2);
    SystemModule& s = *p.system;
    // Marks the input as being taken, which is what start-up state 4 refuses to work against.
    p.input->flags = uint8_t(p.input->flags | NetworkModuleInput::kConsuming);
    EXPECT_FALSE(s.Initialise()) << "the network input is being taken";
    // States 0 to 3 are done and 4 is still to do, with nothing queued yet.
    EXPECT_EQ(s.startupState, 4u);
    EXPECT_EQ(p.input->channelCommands.GetCount(), 0);
    p.input->flags = uint8_t(p.input->flags & ~NetworkModuleInput::kConsuming);
    EXPECT_TRUE(s.Initialise());
    EXPECT_TRUE(s.IsReady());
    EXPECT_EQ(s.startupState, 6u);
    EXPECT_TRUE(s.Initialise()) << "ready stays ready";
    // One group record and five message types make 6; the further call on a ready module added
    // none.
    EXPECT_EQ(p.input->channelCommands.GetCount(), 6) << "registered once";
    // The marks held during Initialise are gone again, including those of the call that gave up
    // early.
    EXPECT_EQ(p.handle.flags & ModuleHandle::kBusy, 0);
    EXPECT_EQ(p.inbox->flags & ModuleCommandBuffer::kDraining, 0);
    EXPECT_EQ(p.input->flags & NetworkModuleInput::kPosting, 0);

    const uint32_t sku = SkuConfig::GetLanguage();
    // Repeats the module's list of start-up languages, because the SKU language is whatever this
    // process is configured with.
    const bool runnable = sku == 1 || sku == 3 || sku == 4 || sku == 5 || sku == 6 || sku == 7 || sku == 11;
    EXPECT_EQ(s.GetLanguage(), runnable ? sku : 1u);
    // The requests take effect in the first update step.
    EXPECT_EQ(s.GetSkuRegion(), 6u);
    // Commits the requests: the region goes from 6, none, to the 2 set above.
    s.UpdateInbox();
    EXPECT_EQ(s.GetSkuRegion(), 2u);
    EXPECT_EQ(s.GetSkuLanguage(), sku);

    // The group record, then the five types, each under entity type 1.
    const auto& group = *static_cast<const EntityTypeRegistration*>(p.input->channelCommands.GetEntry(0).data);
    // Tag 0 marks the group record and tag 1 a message type, so the reader of the queue can tell
    // the two apart.
    EXPECT_EQ(p.input->channelCommands.GetTag(0), 0u);
    EXPECT_STREQ(group.name, "System Module");
    EXPECT_EQ(group.entityTypeId, 1);
    EXPECT_EQ(group.messageTypeCount, 5);
    EXPECT_EQ(group.maxIncomingMessages, 10);
    EXPECT_EQ(group.incomingBytes, 256u);
    const char* names[] = {"SyncTimeMessage", "SyncTimeReplyMessage", "SyncTimeCompleteMessage",
                           "SyncTimeRestartMessage", "Host Build Version"};
    // Entry 0 is the group, so message type i sits at entry i + 1, and its position is also its
    // message id.
    for (int32_t i = 0; i < 5; ++i)
    {
        const auto& type = *static_cast<const MessageTypeRegistration*>(p.input->channelCommands.GetEntry(i + 1).data);
        EXPECT_EQ(p.input->channelCommands.GetTag(i + 1), 1u);
        EXPECT_STREQ(type.name, names[i]);
        EXPECT_EQ(type.entityTypeId, 1);
        EXPECT_EQ(type.messageId, i);
        ASSERT_NE(type.factory, nullptr);
    }
    SkuConfig::SetRegionForTests(SkuConfig::kNoRegion);
}

TEST(SystemModule, PauseReasonsHoldTheSimulationClockUntilTheLastGoes)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    p.Post(Pause(kSystemAddPauseReason, 2));
    p.Post(Pause(kSystemAddPauseReason, 3));
    s.UpdateInbox();
    // The mask is now 12, bits 2 and 3, and bit 4 is clear.
    EXPECT_TRUE(s.IsPausedFor(2));
    EXPECT_TRUE(s.IsPausedFor(3));
    EXPECT_FALSE(s.IsPausedFor(4));
    EXPECT_EQ(p.inbox->GetCount(), 0) << "the inbox is emptied";
    s.UpdateTime(0);
    // The simulation clock did not count the frame at all, while the game clock did.
    EXPECT_EQ(s.simClock.frameCount, 0u);
    EXPECT_EQ(s.gameClock.frameCount, 1u);

    p.Post(Pause(kSystemRemovePauseReason, 2));
    s.UpdateInbox();
    s.UpdateTime(0);
    // Reason 3 is still held, so removing 2 is not enough to start the clock.
    EXPECT_EQ(s.simClock.running, 0);
    EXPECT_EQ(s.simClock.timeUs, 0u);
    // A step of 1/60 s is 16666.67 microseconds and each tick adds the whole part, so two ticks
    // give 33332, not 33333.
    EXPECT_EQ(s.gameClock.timeUs, 2 * 16666u);

    p.Post(Pause(kSystemRemovePauseReason, 3));
    s.UpdateInbox();
    EXPECT_EQ(s.simClock.running, 1);
    s.UpdateTime(0);
    EXPECT_EQ(s.simClock.timeUs, 16666u);

    // Out-of-range bits and short commands change nothing.
    p.Post(Pause(kSystemAddPauseReason, 32));
    // Carries the id of command 0 but ends before the reason, which must not be read from beyond
    // it.
    const ModuleCommandHeader shortCommand(kSystemAddPauseReason);
    ASSERT_NE(p.inbox->PostCopy(&shortCommand, sizeof shortCommand), nullptr);
    s.UpdateInbox();
    // Bit 32 must not wrap round to bit 0, and the short command must not add a reason either.
    EXPECT_EQ(s.pauseReasons, 0u);
    EXPECT_EQ(s.simClock.running, 1);
}

TEST(SystemModule, AnOnlineGameCannotBePaused)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    p.GoOnline({0, 1}, 0, 0);
    s.AddPauseReason(2);
    EXPECT_EQ(s.pauseReasons, 0u);
    EXPECT_EQ(s.simClock.running, 1);
    // Without a current game the same call is accepted, which shows that the refusal came from
    // being online.
    OnlineStateSeam::Game(*p.network).hasCurrentGame = 0;
    s.AddPauseReason(2);
    EXPECT_EQ(s.simClock.running, 0);
    // Goes online again with the pause still held, to show that removal is not refused.
    OnlineStateSeam::Game(*p.network).hasCurrentGame = 1;
    s.RemovePauseReason(2) ;
    EXPECT_EQ(s.simClock.running, 1) << "a reason can always be removed";
}

TEST(SystemModule, GameLogicsTimeScaleSlowsOnlyTheSimulationClock)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    s.links.timeScale = TimeScale;
    g_timeScale = 0.5f;
    for (int i = 0; i < 3; ++i)
        s.UpdateTime(0);
    // Half a step is 8333.33 microseconds, cut to 8333 in each tick, so three ticks give 24999 and
    // not 25000.
    EXPECT_EQ(s.simClock.timeUs, 3 * 8333u);
    EXPECT_EQ(s.gameClock.timeUs, 3 * 16666u);
    EXPECT_EQ(s.simClock.scale, 0.5f);
    EXPECT_EQ(s.gameClock.scale, 1.0f);
    g_timeScale = 1.0f;
    s.links.timeScale = nullptr;
    s.UpdateTime(0);
    EXPECT_EQ(s.simClock.timeUs, 3 * 8333u + 16666u) << "no link: scale 1";
}

// Posts many commands at once and lets a single UpdateInbox apply them all, then clears them in a
// second one.
TEST(SystemModule, CommandsSetErrorsLanguageKeyboardAndSync)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    p.Post(SystemErrorCommand{ModuleCommandHeader(kSystemSetSystemError), 1234, 2, 1});
    p.Post(Value(kSystemSetGameError, 777));
    p.Post(Value(kSystemSetSkuLanguage, 5));
    p.Post(Plain(kSystemStartNetworkTimeSync));
    EXPECT_FALSE(s.IsRebootRequested());
    // The bare number pins the id that posters send, apart from the enumerator's name.
    p.Post(Plain(10));
    // An unknown id among the others must be skipped without losing the commands after it.
    p.Post(Plain(99));
    // Zeroed first, so the texts that are not filled in are empty and terminated.
    SystemVirtualKeyboardCommand show{};
    show.header = ModuleCommandHeader(kSystemShowVirtualKeyboard);
    show.first[0] = u'A';
    show.first[1] = u'b';
    p.Post(show);
    s.UpdateInbox();
    EXPECT_EQ(s.GetSystemError(), 1234u);
    EXPECT_EQ(s.errorDetail, 2u);
    EXPECT_EQ(s.GetErrorFlag(), 1);
    EXPECT_EQ(s.GetGameError(), 777u);
    EXPECT_EQ(s.GetSkuLanguage(), 5u) << "taken over at the end of the step";
    EXPECT_TRUE(s.IsNetworkTimeSyncing());
    // State 1 is an open keyboard; it was shown and updated in the same call.
    EXPECT_EQ(s.GetKeyboardState(), 1u);
    EXPECT_EQ(std::u16string(s.GetKeyboardText()), u"Ab");
    EXPECT_TRUE(s.IsRebootRequested()) << "command 10 asks for a reboot";

    p.Post(Plain(kSystemClearSystemError));
    p.Post(Plain(kSystemClearGameError));
    p.Post(Plain(kSystemHideVirtualKeyboard));
    s.UpdateInbox();
    EXPECT_EQ(s.GetSystemError(), 0u);
    // Clearing brings the detail back to 6, its default, not to 0.
    EXPECT_EQ(s.errorDetail, 6u);
    EXPECT_EQ(s.GetErrorFlag(), 0);
    EXPECT_EQ(s.GetGameError(), 0u);
    EXPECT_EQ(s.GetKeyboardState(), 0u);
    EXPECT_EQ(s.GetKeyboardText()[0], u'\0');

    // ClearErrors is called directly, so no inbox step is needed for it to take effect.
    s.systemError = 4;
    s.gameError = 5;
    s.ClearErrors();
    EXPECT_EQ(s.GetSystemError() + s.GetGameError(), 0u);
}

// The profile confirmation posts command 11 with the byte 1 once the player picked a profile; the
// module keeps the byte as it comes, in whichever command width the poster uses.
TEST(SystemModule, TheProfileSelectedByteIsStored)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    EXPECT_EQ(s.profileSelected, 0);
    p.Post(SystemByteCommand{ModuleCommandHeader(kSystemProfileSelected), 1});
    s.UpdateInbox();
    EXPECT_EQ(s.profileSelected, 1);
    // Also shows that the byte is not taken for one of the neighbouring error values.
    EXPECT_EQ(s.GetGameError() + s.GetSystemError(), 0u) << "nothing else changes";
    EXPECT_FALSE(s.IsRebootRequested());

    p.Post(SystemByteCommand{ModuleCommandHeader(kSystemProfileSelected), 0});
    s.UpdateInbox();
    EXPECT_EQ(s.profileSelected, 0);
    // The flow's poster writes the value as a word: its first byte is the byte.
    p.Post(Value(kSystemProfileSelected, 1));
    // On a little-endian machine the word 1 is laid out as 1, 0, 0, 0, so the byte at offset 16 is
    // 1. The field was 0 before, which makes the change visible.
    s.UpdateInbox();
    EXPECT_EQ(s.profileSelected, 1);
    // A command cut before its byte changes nothing.
    p.Post(Plain(kSystemProfileSelected));
    s.UpdateInbox();
    EXPECT_EQ(s.profileSelected, 1) << "no byte, nothing stored";
}

TEST(SystemModule, IsSkuAnswersOnlyForTheCurrentRegion)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    // Five rows match a region with its own name. The others fail for a different region's name,
    // for no language (14), for no region (6), for region 7 beyond the range, and for region 0
    // even with its own name.
    const struct
    {
        uint32_t language, region;
        const char* name;
        bool expected;
    } cases[] = {
        {1, 4, "JP", true},   {1, 1, "JP", false},   {1, 1, "NA", true},  {1, 2, "EU1", true},
        {1, 3, "EU2", true},  {1, 5, "TW", true},    {14, 4, "JP", false}, {1, 6, "JP", false},
        {1, 0, "WW", false},  {1, 7, "JP", false},   {3, 2, "EU2", false},
    };
    for (const auto& c : cases)
    {
        // Written straight into the current values, which avoids a request and a commit for each
        // row.
        s.skuSelection.currentLanguage = c.language;
        s.skuSelection.currentRegion = c.region;
        EXPECT_EQ(s.IsSku(StringCrc32(c.name)), c.expected) << c.language << " " << c.region << " " << c.name;
    }
    // The range runs from 7 to 12, so 9 is inside and 13 is the first value above it.
    s.skuSelection.currentLanguage = 9;
    EXPECT_TRUE(s.IsSkuLanguageInRange());
    s.skuSelection.currentLanguage = 13;
    EXPECT_FALSE(s.IsSkuLanguageInRange());
}

TEST(SystemModule, BindsItsStateAndTheSystemRoot)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    // The block, the heap and the manager are declared in this order so that they are destroyed in
    // reverse and the manager goes before the memory it uses.
    CallerBlock block{64 * 1024};
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block.data(), 64 * 1024));
    DovBinding::BindingManager manager("Game Logic Module", &heap);
    // Fatal on failure, because the lookups below depend on the registered names.
    ASSERT_TRUE(SystemModule::RegisterWithBindingManager(manager, &p.handle));

    using DovBinding::EBindingValueType;
    const auto* type = manager.FindType(StringCrc32("SystemModuleState"));
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->description, "SystemModuleState");
    // Holds the value type twice, as enumerator and as number, so renumbering the enum is caught
    // as well.
    const struct
    {
        const char* name;
        EBindingValueType code;
        uint32_t codeValue, arity;
        const char* description;
    } properties[] = {
        {"Error", EBindingValueType::StringId, 12, 1, "System error string"},
        {"GameError", EBindingValueType::StringId, 12, 1, "Game error string"},
        {"IsSku", EBindingValueType::Bool, 6, 2, "Returns true if the sku is right, NA, EU1, etc"},
    };
    for (const auto& pr : properties)
    {
        const auto* property = manager.FindProperty(type, StringCrc32(pr.name));
        ASSERT_NE(property, nullptr) << pr.name;
        EXPECT_EQ(property->valueCode, pr.code) << pr.name;
        EXPECT_EQ(uint32_t(property->valueCode), pr.codeValue) << pr.name;
        // The bound object counts as one, so the error getters have 1 and IsSku, with its hash,
        // has 2.
        EXPECT_EQ(property->arity, pr.arity) << pr.name;
        EXPECT_STREQ(property->description, pr.description);
    }
    const auto* object = manager.FindObject(StringCrc32("System"));
    ASSERT_NE(object, nullptr);
    // The root object is the handle, so the getters go on working through it whichever module it
    // holds.
    EXPECT_EQ(object->object, &p.handle);
    EXPECT_EQ(object->type, type);
    EXPECT_STREQ(object->description, "The Systems Module");

    // Two different ids, so a getter wired to the wrong error would show.
    s.systemError = 41;
    s.gameError = 42;
    uint32_t text = 0;
    ASSERT_TRUE(manager.CallGetter(&p.handle, &text, 1,
                                   manager.FindProperty(type, StringCrc32("Error"))->location, 0));
    EXPECT_EQ(text, 41u);
    ASSERT_TRUE(manager.CallGetter(&p.handle, &text, 1,
                                   manager.FindProperty(type, StringCrc32("GameError"))->location, 0));
    EXPECT_EQ(text, 42u);

    // The argument reaches IsSku as given: the framework hands it less one and the getter adds it.
    s.skuSelection.currentLanguage = 1;
    s.skuSelection.currentRegion = 1;
    const uint32_t isSku = manager.FindProperty(type, StringCrc32("IsSku"))->location;
    bool answer = false;
    // Region 1 is "NA". If the one were not added back, the hash would miss by one and this would
    // be false.
    ASSERT_TRUE(manager.CallGetter(&p.handle, &answer, 2, isSku, StringCrc32("NA")));
    EXPECT_TRUE(answer);
    // The answer is still true from the call before, so false here also proves that the getter
    // wrote it.
    ASSERT_TRUE(manager.CallGetter(&p.handle, &answer, 2, isSku, StringCrc32("EU1")));
    EXPECT_FALSE(answer);
}

TEST(SystemModule, ReleaseStopsTheTimeSync)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    s.timeSync.Start();
    // An offset is put in by hand, so its reset can be seen.
    s.timeSync.offset = 16666;
    EXPECT_TRUE(s.ReleaseStep());
    s.Release();
    EXPECT_EQ(s.timeSync.state, 0u);
    EXPECT_EQ(s.timeSync.offset, 0);
}

TEST(SystemModule, SyncedTimeIsLocalTimeLessTheOffset)
{
    // A bare module is enough, since the conversions read nothing but the offset.
    SystemModule s;
    // Three steps of 16666 microseconds, 49998 in all.
    s.timeSync.offset = 16666 * 3;
    uint64_t out = 0;
    s.LocalToSyncedTime(out, 1000000);
    EXPECT_EQ(out, 1000000u - 49998u);
    // The same variable is input and output; that works because the time is passed by value.
    s.SyncedToLocalTime(out, out);
    EXPECT_EQ(out, 1000000u);
    // A negative offset becomes a huge unsigned number, and subtracting it wraps round to an
    // addition: 5 + 16666 is 16671.
    s.timeSync.offset = -16666;
    s.LocalToSyncedTime(out, 5);
    EXPECT_EQ(out, 16671u);
}

TEST(SystemModule, ChannelOneMessagesReachTheTimeSync)
{
    PublishedSystem p;
    SystemModule& s = *p.system;
    // Start-up queues the message registrations, and the next line applies them; the incoming list
    // for entity type 1 is asked for after both.
    ASSERT_TRUE(s.Initialise());
    p.network->messageChannels.ApplyCommands(p.input->channelCommands);
    p.GoOnline({0, 2}, 2, 0);
    RecordList* incoming = p.network->messageChannels.GetIncomingMessages(1);
    ASSERT_NE(incoming, nullptr);
    // A restart from the host starts a sync; one from another player would not.
    auto* restart = static_cast<SyncTimeRestartMessage*>(CreateNetworkMessage<SyncTimeRestartMessage>(*incoming));
    ASSERT_NE(restart, nullptr);
    // Player 2 is the host in this game, so the restart counts as the host's.
    restart->peerSlot = 2;
    OnlineStateSeam::Game(*p.network).currentGameFlag = 1;
    s.UpdateTime(0);
    EXPECT_TRUE(s.IsNetworkTimeSyncing()) << "messages are handled also while the game flag holds the sync";
    EXPECT_EQ(restart->handled, 1);

    // The sync and the handled mark are put back to their starting values, so a second reading of
    // the message could not go unnoticed.
    s.timeSync.Reset();
    OnlineStateSeam::Game(*p.network).hasCurrentGame = 0;
    restart->handled = 0;
    s.UpdateTime(0);
    EXPECT_FALSE(s.IsNetworkTimeSyncing()) << "offline, no message is read";
    EXPECT_EQ(restart->handled, 0);
}

// Session telemetry: the events of the eight steps in the network input's queue.
struct QueuedEvent
{
    std::string tags;
    std::string parameters;
};

// Turns each queued event into comparable text. A tag packs four characters into 32 bits with the
// first in the highest byte: 0x424F4F54 reads as "BOOT". The three tags are joined into one string
// of twelve characters.
std::vector<QueuedEvent> Queued(const NetworkModuleInput& input)
{
    std::vector<QueuedEvent> out;
    for (uint32_t i = 0; i < input.telemetry.count; ++i)
    {
        const TelemetryEventRecord& r = input.telemetry.events[i];
        std::string tags;
        for (uint32_t tag : {r.moduleTag, r.groupTag, r.stringTag})
            for (int shift = 24; shift >= 0; shift -= 8)
                tags += char((tag >> shift) & 0xFF);
        out.push_back({tags, r.parameters});
    }
    return out;
}

// Each career gets its own answer here and in the two functions below, so values swapped between
// the careers would show.
int32_t Rank(uint32_t career)
{
    return career == SystemModuleLinks::kCop ? 3 : 7;
}
int32_t Bounty(uint32_t career)
{
    return career == SystemModuleLinks::kCop ? 1500 : 250;
}
int64_t TotalBounty(uint32_t career)
{
    // The report counts whole millions: 5999999 is sent as 5, cut and not rounded up, and 12000000
    // as 12.
    return career == SystemModuleLinks::kCop ? 5999999 : 12000000;
}
uint32_t SpeakerMode()
{
    return 2;
}
bool DeviceName(uint32_t index, char16_t* name, uint32_t units)
{
    // Two devices exist; false for the next index ends the list.
    if (index >= 2)
        return false;
    uint32_t n = 0;
    // The first name is far longer than an event can hold, the second is five characters long and
    // fits.
    const uint32_t length = index == 0 ? 300 : 5;
    // Stops one unit early to leave room for the terminator, so 300 characters are cut to what the
    // caller offers.
    for (; n < length && n + 1 < units; ++n)
        name[n] = index == 0 ? u'w' : u"Wheel"[n];
    name[n] = 0;
    return true;
}
uint32_t FriendCount(uint32_t which)
{
    return which == 0 ? 4 : 1;
}
// Runs the whole sequence against invented hardware and settings and compares every event in
// order, then checks that it idles and restarts.
TEST(SystemModule, SessionTelemetrySendsItsEightStepsOnePerFrame)
{
    PublishedSystem p;
    OnlineStateSeam::Telemetry(*p.network).telemetryEnabled = 1;
    // The blank in the version comes out as an underscore in the event, as "client_7".
    std::snprintf(p.network->session.clientVersion, sizeof p.network->session.clientVersion, "%s", "client 7");
    // A state other than 0 is reported as no camera.
    p.peripherals.webcam.state = 3;
    SystemModule& s = *p.system;
    ConfigFile settings("", false);
    settings.speakerSetup = 1;
    settings.adapterNumber = 1;
    settings.width = 1024;
    settings.height = 768;
    settings.highQualityFilters = 2;
    settings.shadowMapLevel = 3;
    settings.forceAnisotropic = true;
    settings.motionBlur = false;
    // Comes before the survey fields are filled in, because construction runs the survey again and
    // would overwrite them.
    s.Construct(&settings, system_test_support::MissingMachine());
    // The survey as a machine with two adapters and two disks would leave it.
    s.survey.serviceAvailable = 1;
    s.survey.displayCount = 2;
    std::snprintf(s.survey.displayNames[0], 64, "Adapter A");
    std::snprintf(s.survey.displayNames[1], 64, "Adapter B");
    s.survey.bitsPerPixel[0] = 32;
    std::snprintf(s.survey.resolutions[0], 32, "1280x720");
    // Only the second disk gets sizes, so the first must be reported with zeros and not left out.
    s.survey.diskCount = 2;
    s.survey.diskSizeMb[1] = 900;
    s.survey.diskFreeMb[1] = 80;
    // 3 GiB and a little more, reported as 3072 with the remainder dropped.
    s.survey.physicalMemory = (3ull << 30) + 12345;
    s.links.highestUnlockedRank = Rank;
    s.links.bounty = Bounty;
    s.links.totalBounty = TotalBounty;
    s.links.speakerMode = SpeakerMode;
    s.links.controllerDeviceName = DeviceName;
    s.links.friendCount = FriendCount;

    // Moves the clock to 499980 microseconds, so that a session start taken from it differs from
    // 0.
    for (int i = 0; i < 30; ++i)
        s.UpdateTime(0);
    p.Post(Plain(kSystemStartSessionTelemetry));
    s.UpdateInbox();
    EXPECT_EQ(s.sessionStart, 30 * 16666u);
    ASSERT_EQ(Queued(*p.input).size(), 1u) << "one step per frame";
    // Seven more updates complete the eight steps, after which the step is back at idle, 9.
    for (int step = 1; step < 8; ++step)
        s.UpdateInbox();
    EXPECT_EQ(s.telemetryStep, 9u);
    // Eight steps give seventeen events, because a step may queue several: one for each display,
    // disk and controller, for example.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"BOOTSTRTSESS", "clvr=client_7\nptvr=1.0.5.0\nbadd=0\n"},
        {"GAMEPLYRPROG", "copr=3\ncopb=1500\ncopt=5\nrcrr=7\nrcrb=250\nrcrt=12\n"},
        {"HDWRVXHWAUDI", "type=5.1\nkoac=7.1\n"},
        {"HDWRPCHWNETW", "band=Unknown\nipcg=Unknown\nphys=Unknown\n"},
        {"HDWRPCHWVIDO", "cnum=1\ndisp=1\ncard=Adapter_A\nbitd=32\nsres=1280x720\n"},
        {"HDWRPCHWVIDO", "cnum=2\ndisp=2\ncard=Adapter_B\nbitd=0\nsres=Unknown\n"},
        {"HDWRPCSWOSYS", "osys=Unknown\nossp=Unknown\n"},
        {"HDWRPCHWRAMX", "size=3072\n"},
        {"HDWRPCHWHDDX", "driv=1\nsize=0\nfree=0\n"},
        {"HDWRPCHWHDDX", "driv=2\nsize=900\nfree=80\n"},
        {"HDWRPCHWCPUX", "name=Unknown\nnumb=0\n"},
        {"HDWRDIRXVERS", "vers=unknown\n"},
        {"HDWRVXHWPCCN", "adpt=1\nanis=1\nfull=1\ngmma=1.15\nvres=768\nhres=1024\nspkr=1\nhqfl=2\nudof=1\n"
                         "hirt=0\nmblr=0\nshdw=3\n"},
        {"HDWRVXHWCMRA", "CMRA=no\n"},
        // 255 characters of name do not fit the event's 256 beside the counter: the field is
        // refused whole and the event still goes.
        {"HDWRVXHWPERI", "ctrl=0\n"},
        {"HDWRVXHWPERI", "ctrl=1\nname=Wheel\n"},
        {"GAMEPLYRFRND", "nfpf=4\nnfhp=1\n"},
    };
    const std::vector<QueuedEvent> events = Queued(*p.input);
    // Fatal on a mismatch, since the loop below indexes both lists by the same number.
    ASSERT_EQ(events.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(events[i].tags, expected[i].first) << i;
        EXPECT_EQ(events[i].parameters, expected[i].second) << i;
    }

    // Idle again; a new start runs the sequence from its first event.
    p.input->telemetry.count = 0;
    // The queue was emptied by hand, so a count of 0 shows that an idle module sends nothing.
    s.UpdateInbox();
    EXPECT_EQ(p.input->telemetry.count, 0u);
    p.Post(Plain(kSystemStartSessionTelemetry));
    s.UpdateInbox();
    // The second start arrives with the sequence at step 1 and sends it back to 0, so the first
    // event appears twice and the second event not at all.
    p.Post(Plain(kSystemStartSessionTelemetry));
    s.UpdateInbox();
    const std::vector<QueuedEvent> again = Queued(*p.input);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0].tags, "BOOTSTRTSESS");
    EXPECT_EQ(again[1].tags, "BOOTSTRTSESS");
}

TEST(SystemModule, TheCameraReportIsYesWithoutAWebcamError)
{
    PublishedSystem p;
    OnlineStateSeam::Telemetry(*p.network).telemetryEnabled = 1;
    SystemModule& s = *p.system;
    for (uint32_t webcam : {0u, 1u})
    {
        p.peripherals.webcam.state = webcam;
        p.input->telemetry.count = 0;
        // Jumps straight to the step that reports the camera, so the queue holds that one event.
        s.telemetryStep = 6;
        s.UpdateInbox();
        ASSERT_EQ(p.input->telemetry.count, 1u);
        EXPECT_STREQ(p.input->telemetry.events[0].parameters, webcam == 0 ? "CMRA=yes\n" : "CMRA=no\n");
    }
    // Takes the peripherals away, so there is no webcam state to read.
    GetModuleDirectory().SetHandleSlot(HandleSlot::Peripherals, nullptr);
    p.input->telemetry.count = 0;
    s.telemetryStep = 6;
    s.UpdateInbox();
    EXPECT_STREQ(p.input->telemetry.events[0].parameters, "CMRA=yes\n") << "no peripherals module";
}

TEST(SystemModule, SessionEndReportsWholeSeconds)
{
    PublishedSystem p;
    OnlineStateSeam::Telemetry(*p.network).telemetryEnabled = 1;
    SystemModule& s = *p.system;
    s.sessionStart = 1000000;
    // 2999999 microseconds after the start, one short of 3 seconds, so the duration is cut to 2.
    s.gameClock.timeUs = 1000000 + 2999999;
    s.SendSessionEnd();
    const std::vector<QueuedEvent> events = Queued(*p.input);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tags, "BOOTENDSSESS");
    EXPECT_EQ(events[0].parameters, "dura=2\n");

    OnlineStateSeam::Telemetry(*p.network).telemetryEnabled = 0;
    s.SendSessionEnd();
    // The count is still 1 from the first report.
    EXPECT_EQ(p.input->telemetry.count, 1u) << "telemetry off: nothing queued";
}
} // namespace system_module_test

namespace
{
// The links are set from lambdas that capture nothing, so the test steers them through these
// globals.
int32_t g_localPlayer = -1;
bool g_inputHeld = false;

// The players module and the peripherals published beside the system module: local player 0 on
// controller 0.
struct KeyboardRig
{
    // Keeps the slots' former contents and puts its own handles in. The members are initialised
    // before this body runs, so the handles already point at their modules.
    KeyboardRig()
    {
        ModuleDirectory& d = GetModuleDirectory();
        saved[0] = d.GetHandleSlot(HandleSlot::Player);
        saved[1] = d.GetHandleSlot(HandleSlot::Peripherals);
        d.SetHandleSlot(HandleSlot::Player, &playersHandle);
        d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
        players->localPlayers[0].active = 1;
        players->localPlayers[0].controllerIndex = 0;
    }
    // Gives the slots back before the members are destroyed, so the directory is not left pointing
    // at freed modules.
    ~KeyboardRig()
    {
        GetModuleDirectory().SetHandleSlot(HandleSlot::Player, saved[0]);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Peripherals, saved[1]);
    }
    // The modules are declared above the handles because members are initialised in that order and
    // each handle takes its module's address.
    std::unique_ptr<VX::Player::PlayerModule> players = std::make_unique<VX::Player::PlayerModule>();
    std::unique_ptr<PeripheralsModule> peripherals = std::make_unique<PeripheralsModule>();
    ModuleHandle playersHandle{players.get()};
    ModuleHandle peripheralsHandle{peripherals.get()};
    void* saved[2] = {};
};
} // namespace

TEST(SystemModule, TheKeyboardClosesOnTheLocalPlayersEnterAndNotWhileGameLogicHoldsInput)
{
    system_test_support::PublishedSystem p;
    // Declared after the published system, so it is destroyed first and hands back the slots as it
    // found them.
    KeyboardRig rig;
    SystemModule& s = *p.system;
    s.links.localPlayerIndex = [] { return g_localPlayer; };
    s.links.keyboardInputHeld = [] { return g_inputHeld; };
    SystemVirtualKeyboardCommand show{};
    show.header = ModuleCommandHeader(kSystemShowVirtualKeyboard);
    std::u16string initial = u"Ab";
    std::copy(initial.begin(), initial.end(), show.first);
    show.second[0] = u'T';
    // A description filling its whole room, with no terminator.
    std::fill(std::begin(show.third), std::end(show.third), u'd');
    show.word = 12;
    show.flag = kKeyboardDigits;
    p.Post(show);
    ControllerState& pad = rig.peripherals->controllerState;
    // Enter is pressed from the start and stays so; what changes between the updates is whether it
    // counts.
    pad.actions[kActionKeyboardEnter].state = 2;

    g_localPlayer = -1; // game logic has no local player: nobody's enter counts
    s.UpdateInbox();
    EXPECT_EQ(s.GetKeyboardState(), 1u);
    EXPECT_EQ(s.keyboard.manager.maximumLength, 12);
    EXPECT_EQ(s.keyboard.manager.mode, kKeyboardDigits);
    EXPECT_EQ(std::u16string(s.keyboard.manager.titlePointer), u"T");
    // The text filled all 256 units, so the last one gave way to the terminator and 255 remain.
    EXPECT_EQ(std::u16string(s.keyboard.manager.descriptionPointer), std::u16string(255, u'd'));

    g_localPlayer = 0;
    // The player now has a controller with enter pressed, and the hold alone keeps the keyboard
    // open.
    g_inputHeld = true;
    s.UpdateInbox();
    EXPECT_EQ(s.GetKeyboardState(), 1u) << "held by game logic";
    g_inputHeld = false;
    s.UpdateInbox();
    // With the hold gone the same press closes the keyboard, and the entered text is kept.
    EXPECT_EQ(s.GetKeyboardState(), 3u);
    EXPECT_EQ(std::u16string(s.GetKeyboardText()), u"Ab");
    // The result is posted in the update that closes the keyboard and can be read until the next
    // one.
    ASSERT_EQ(s.keyboardResult.GetCount(), 1);
    EXPECT_EQ(*static_cast<const uint8_t*>(s.keyboardResult.GetEntry(0).data), 0);
    // The next update empties the buffer before the keyboard runs, and a closed keyboard posts
    // nothing new.
    s.UpdateInbox();
    EXPECT_EQ(s.keyboardResult.GetCount(), 0) << "the result lives one frame";
    // The global outlives the test, so it is set back to no player.
    g_localPlayer = -1;
}
