/*
 * Checks three plug-ins through the interface a host would use: descriptor tables, instance
 * creation, events, timer service and block processing. Build creates each instance in a vector
 * owned by the caller, so that vector must outlive the instance. In the HwPlayer tests an event
 * hands back its results at once and appends a command; executing the command buffer then changes
 * the request queue, and a service call moves the current-request attribute on. The assertions
 * placed between those steps depend on that order.
 */
#include "audio/plugins/hardware_placeholders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/core/audio_core_test_support.h"
#include "audio/plugins/plugin_test_support.h"

namespace ko::audio::core
{
namespace
{
// The instance lives inside memory, so a second Build on the same vector destroys the first
// instance's storage. The size is asked for with the same spec that InitInstance gets, because it
// may depend on the constructor cells and channels. Dividing by 8 rounds down, and the 2 extra
// words cover the remainder: 100 bytes give 12 + 2 = 14 words, or 112 bytes. Words of 64 bits also
// give the storage 8-byte alignment.
template <typename T> T* Build(System* system, std::vector<uint64_t>& memory, const ValueCell* cells, uint8_t channels)
{
    const PlugInSpec plugIn = {cells, &T::Descriptor(), channels};
    memory.assign(T::GetInstanceSize(&plugIn) / 8 + 2, 0);
    return static_cast<T*>(InitInstance(memory.data(), nullptr, system, plugIn, channels));
}

// Returns true on a name match or when the second collection has a client in use. That count
// carries no name, so the answer is about this plug-in as long as the rig holds no other client
// there.
bool HasClient(System* system, const char* name)
{
    struct Search
    {
        const char* name;
        bool found;
    } search{name, false};
    // The callback captures nothing, so the wanted name and the result both travel through the
    // context pointer.
    system->ForEachTimerClient(
        [](TimerClient* client, void* context) {
            auto* s = static_cast<Search*>(context);
            // Or-ing keeps an earlier match when later clients have other names, and std::string
            // makes this a comparison of characters instead of pointers.
            s->found |= std::string(client->name) == s->name;
        },
        &search);
    // Clients flagged 1 are left out of the walk: look at the collections' counts instead.
    return search.found || system->timerClients[1].inUseCount > 0;
}

struct EnumRow
{
    const char* symbol;
    const char* label; // null: not checked
    uint32_t value;
};

// An enumeration compared whole: its name, its count and every value in order.
void ExpectEnumeration(const ValueDesc& v, const char* name, const std::vector<EnumRow>& rows)
{
    // A failed ASSERT leaves this helper but not the test that called it, so the checks after the
    // call still run.
    ASSERT_NE(v.info, nullptr);
    const EnumDesc* e = v.info->enumeration;
    ASSERT_NE(e, nullptr) << v.info->symbolicName;
    EXPECT_STREQ(e->name, name);
    // Checked before the loop because rows.size() bounds the reads of e->values; a shorter
    // enumeration would be read past its end.
    ASSERT_EQ(e->count, rows.size()) << name;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_STREQ(e->values[i].symbolicName, rows[i].symbol) << name << " " << i;
        if (rows[i].label)
        {
            EXPECT_STREQ(e->values[i].displayName, rows[i].label) << name << " " << i;
        }
        EXPECT_EQ(e->values[i].value, rows[i].value) << name << " " << i;
    }
}

// The values array holds the constructor parameter first and the attributes after it, so attribute
// n sits at index n + 1. That makes 1 + 18 = 19 entries. Event parameters are looked up
// separately, by event index and parameter index.
TEST(HwPlayer, DescriptorVocabulary)
{
    const PlugInDescriptor& d = HwPlayer::Descriptor();
    EXPECT_STREQ(d.name, "HwPlayer");
    EXPECT_EQ(d.id, PlugInId("HPl0"));
    EXPECT_EQ(d.kind, kKindEffect);
    // These counts are fatal checks because the loops below index the tables with fixed bounds.
    ASSERT_EQ(d.constructorCount, 1);
    ASSERT_EQ(d.attributeCount, 18);
    ASSERT_EQ(d.eventCount, 5);
    struct Row
    {
        const char* name;
        const char* label;
        double def, min, max;
    };
    const Row rows[] = {
        {"CONSTRUCTORPARAM_MAXREQUESTS", "Max queue requests", 1, 1, 255},
        {"ATTRIBUTE_SETPAUSECONTROL", "Pause control", 0, 0, 1},
        {"ATTRIBUTE_SETPITCH", "Pitch", 1, 0, 32},
        {"ATTRIBUTE_SETGAIN", "Gain", 1, 0, 2},
        {"ATTRIBUTE_SETDRY", "Dry", 1, 0, 2},
        {"ATTRIBUTE_SETWETMONO0", "Wet Mono Bus 0", 0, 0, 2},
        {"ATTRIBUTE_SETWETMONO1", "Wet Mono Bus 1", 0, 0, 2},
        {"ATTRIBUTE_SETWETMONO2", "Wet Mono Bus 2", 0, 0, 2},
        {"ATTRIBUTE_SETWETMONO3", "Wet Mono Bus 3", 0, 0, 2},
        {"ATTRIBUTE_SETWETMONO4", "Wet Mono Bus 4", 0, 0, 2},
        {"ATTRIBUTE_SETWETMONO5", "Wet Mono Bus 5", 0, 0, 2},
        {"ATTRIBUTE_SETWETMONO6", "Wet Mono Bus 6", 0, 0, 2},
        {"ATTRIBUTE_SETWETMONO7", "Wet Mono Bus 7", 0, 0, 2},
        {"ATTRIBUTE_SETFILTERTYPE", "Set filter type", 0, 0, 3},
        {"ATTRIBUTE_SETFILTERFREQUENCY", "Frequency", 0, 0, 96000},
        {"ATTRIBUTE_SETFILTERBANDWIDTH", "Bandwidth", 192000, 0, 192000},
        {"ATTRIBUTE_GETCURRENTREQUEST", "Current request", 0, 0, 4194304},
    };
    // Covers entries 0 to 16. The last two, 17 and 18, have no row with a default and range and
    // are checked by symbol further down.
    for (uint32_t i = 0; i < 17; ++i)
    {
        const ValueDesc& v = d.values[i];
        EXPECT_STREQ(v.info->symbolicName, rows[i].name);
        EXPECT_STREQ(ValueDisplayName(v), rows[i].label);
        // The default is compared as the float a cell holds, while minimum and maximum are doubles
        // and must match exactly.
        EXPECT_FLOAT_EQ(PreparedDefault(d, v).AsFloat(), float(rows[i].def)) << rows[i].name;
        EXPECT_EQ(v.minimum, rows[i].min) << rows[i].name;
        EXPECT_EQ(v.maximum, rows[i].max) << rows[i].name;
    }
    ExpectEnumeration(d.values[1], "PauseControl", {{"PAUSECONTROL_UNPAUSED", "Unpaused", 0}, {"PAUSECONTROL_PAUSED", "Paused", 1}});
    // Index 13 is the filter type: one constructor parameter, then pause, pitch, gain, dry and
    // eight wet buses fill 0 to 12.
    ExpectEnumeration(d.values[13], "FilterType",
                      {{"FILTERTYPE_NONE", "No filters", 0},
                       {"FILTERTYPE_LOWPASS", "Lowpass", 1},
                       {"FILTERTYPE_HIGHPASS", "Highpass", 2},
                       {"FILTERTYPE_BANDPASS", "Bandpass", 3}});
    ExpectEnumeration(*GetEventParamRecord(d, 0, 1), "ExpelMode", {{"EXPELMODE_LIVE", nullptr, 0}, {"EXPELMODE_DIE", nullptr, 1}});
    EXPECT_STREQ(d.values[17].info->symbolicName, "ATTRIBUTE_GETSAMPLEPOSITION");
    EXPECT_STREQ(d.values[18].info->symbolicName, "ATTRIBUTE_GETSAMPLELENGTH");
    EXPECT_EQ(d.values[17].type, kValueDouble);
    const char* play[] = {"PLAYPARAM_RAMDATA",          "PLAYPARAM_EXPELMODE",        "PLAYPARAM_REQUESTHANDLE",
                          "PLAYPARAM_RELATIVESTARTTIME", "PLAYPARAM_STREAMFILEOFFSET", "PLAYPARAM_STREAMFILEPATH",
                          "PLAYPARAM_STREAMPOOLGUID"};
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_STREQ(GetEventParamRecord(d, 0, k)->info->symbolicName, play[k]);
    const char* events[] = {"EVENT_PLAY", "EVENT_STOP", "EVENT_ISREQUESTDONE", "EVENT_GETREQUESTBUFFERED",
                            "EVENT_MODIFYRELATIVESTARTTIME"};
    // Parameter counts in event order; the 7 for play agrees with the seven names checked above.
    const int32_t counts[] = {7, 0, 2, 3, 2};
    for (uint32_t e = 0; e < 5; ++e)
    {
        EXPECT_STREQ(d.events[e].info->symbolicName, events[e]);
        EXPECT_EQ(d.events[e].parameterCount, counts[e]);
    }
    EXPECT_STREQ(EventDisplayName(d, 4), "Modify Start Time");
}

// Gives each test a fresh player. TearDown releases it while rig and memory still exist, since
// members are destroyed after TearDown has run.
class HwPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The single constructor cell is the maximum number of queued requests, so the tests below
        // work with two request slots.
        const ValueCell cells[1] = {ValueCell::FromFloat(2.0f)};
        player = Build<HwPlayer>(rig.system, memory, cells, 2);
        ASSERT_NE(player, nullptr);
    }
    void TearDown() override { HwPlayer::OnRelease(player); }
    // Posts a play event and returns the handle that the event writes into the argument cells. The
    // handle is available before the command buffer runs, so a test can hold one for a play that
    // has not been processed yet. All other arguments stay zero, and a null path is allowed.
    float Play(const char* path = nullptr)
    {
        ValueCell args[HwPlayer::kPlayParamCount] = {};
        args[HwPlayer::kPlayStreamFilePath] = ValueCell::FromText(path);
        PlugInEvent(player, HwPlayer::kEventPlay, args);
        return args[HwPlayer::kPlayRequestHandle].AsFloat();
    }
    // Cell 0 carries the handle in and cell 1 brings the answer back, 1 for done and 0 for not
    // done.
    float Done(float handle)
    {
        ValueCell args[2] = {ValueCell::FromFloat(handle), {}};
        PlugInEvent(player, HwPlayer::kEventIsRequestDone, args);
        return args[1].AsFloat();
    }
    float Current() const { return player->attributeValues[HwPlayer::kCurrentRequest].AsFloat(); }
    // The posted commands must run first: they turn pending plays into processed requests, which
    // the player's own service call then looks at.
    void Service()
    {
        rig.system->commandBuffer.Execute();
        HwPlayer::Service(player, 0.0f);
    }

    SystemRig rig{1 << 14};
    std::vector<uint64_t> memory;
    HwPlayer* player = nullptr;
};

// Five plays go one at a time through a queue with room for two, so slots must become free again.
// Handles count up from 1 whatever slot is used.
TEST_F(HwPlayerTest, EveryRequestFinishesAtOnceAndTheCurrentRequestWalksTheHandles)
{
    EXPECT_TRUE(HasClient(rig.system, "HwPlayer"));
    EXPECT_EQ(player->timerClient, &player->timer);
    for (uint32_t i = 1; i <= 5; ++i)
    {
        EXPECT_EQ(Play("engine.snd"), float(i));
        // A play counts as pending from its event until its command has run.
        EXPECT_EQ(player->pendingPlays, 1u);
        rig.system->commandBuffer.Execute();
        EXPECT_EQ(player->pendingPlays, 0u);
        EXPECT_EQ(player->lastProcessed, float(i));
        HwPlayer::Service(player, 0.0f);
        EXPECT_EQ(Current(), float(i));
        EXPECT_EQ(Done(float(i)), 1.0f) << i;
        // The next handle has not been given out yet, so it must not read as done.
        EXPECT_EQ(Done(float(i + 1)), 0.0f);
        EXPECT_EQ(player->attributeValues[HwPlayer::kSampleLength].AsDouble(), 0.0);
    }
    // Two at once with room for two: the current request reaches both in turn.
    Play();
    // Handles 1 to 5 are used up, so these two plays are 6 and 7. One service is enough to arrive
    // at 7, request 6 still reads as done after it has been passed, and a further service leaves
    // the attribute at 7.
    Play();
    Service();
    EXPECT_EQ(Current(), 7.0f);
    EXPECT_EQ(Done(6.0f), 1.0f);
    HwPlayer::Service(player, 0.0f);
    EXPECT_EQ(Current(), 7.0f);
    EXPECT_EQ(Done(7.0f), 1.0f);
}

TEST_F(HwPlayerTest, CommandsAreSizedByThePathAndLongPathsAreRefused)
{
    const uint32_t before = rig.system->commandBuffer.WriteOffset();
    Play("0123456789012345678901234567890123456789"); // 40 characters
    const uint32_t used = rig.system->commandBuffer.WriteOffset() - before;
    EXPECT_EQ(used % 8, 0u);
    // The path takes 40 characters plus a terminator, 41 bytes. With the two bounds and the
    // multiple of 8, a command may take from 72 to 112 bytes, so it cannot reserve room for the
    // longest path.
    EXPECT_GE(used, 40u + 1u + 8u * 3u);
    EXPECT_LE(used, 40u + 1u + 64u + 8u);
    // In static data, where a cell's 32-bit pointer reaches it.
    static char longPath[HwPlayer::kMaxPathLength + 2];
    // One character more than the limit. The last element stays 0 from static initialisation and
    // ends the string.
    std::fill_n(longPath, HwPlayer::kMaxPathLength + 1, 'a');
    const uint32_t at = rig.system->commandBuffer.WriteOffset();
    // A refused play still uses up handle 2, but it appends nothing and leaves the pending count
    // at the 1 of the first play. The current request therefore stops at 1.
    EXPECT_EQ(Play(longPath), 2.0f);
    EXPECT_EQ(rig.system->commandBuffer.WriteOffset(), at);
    EXPECT_EQ(player->pendingPlays, 1u);
    Service();
    EXPECT_EQ(Current(), 1.0f);
}

TEST_F(HwPlayerTest, StopClearsTheQueueAndBufferedIsFull)
{
    Play();
    Play();
    rig.system->commandBuffer.Execute();
    EXPECT_EQ(player->Requests()[1].state, uint8_t(HwPlayer::kFinished));
    // The queue is inspected after the command buffer has run again, when both slots must be free
    // and the write index back at 0.
    PlugInEvent(player, HwPlayer::kEventStop, nullptr);
    rig.system->commandBuffer.Execute();
    EXPECT_EQ(player->Requests()[0].state, uint8_t(HwPlayer::kFree));
    EXPECT_EQ(player->Requests()[1].state, uint8_t(HwPlayer::kFree));
    EXPECT_EQ(player->writeIndex, 0);
    for (int32_t v : player->hardwareVoices)
        EXPECT_EQ(v, -1);
    // The 5 is planted in an output cell so that reading 0 afterwards proves the event wrote it.
    ValueCell buffered[3] = {ValueCell::FromFloat(1.0f), ValueCell::FromFloat(5.0f), {}};
    PlugInEvent(player, HwPlayer::kEventGetRequestBuffered, buffered);
    EXPECT_EQ(buffered[1].AsFloat(), 0.0f);
    EXPECT_EQ(buffered[2].AsFloat(), 1.0f);
    // No sound: the signal passes untouched.
    FakeMix mix;
    mix.FillInput(3);
    const std::vector<float> in = mix.CopyInput();
    // The pitch must show up in the hardware array after one block even though the samples are not
    // resampled.
    player->SetParameter(HwPlayer::kPitch, 2.0f);
    EXPECT_EQ(HwPlayer::Process(player, &mix.mixer, 0), 1u);
    EXPECT_EQ(mix.CopyInput(), in);
    EXPECT_EQ(player->hardware[HwPlayer::kPitch], 2.0f);
}

// The selector is a bit mask with one bit for each remote. 10 is 2 + 8 and selects remotes 1 and
// 3, 15 selects all four, 4 selects remote 2, and null cells fall back to remote 0.
TEST(WiiRemoteSpeaker, TheSelectorListsRemotes)
{
    struct Case
    {
        const ValueCell* cells;
        std::vector<uint8_t> remotes;
    };
    const ValueCell ten[1] = {ValueCell::FromFloat(10.0f)};
    const ValueCell all[1] = {ValueCell::FromFloat(15.0f)};
    const ValueCell four[1] = {ValueCell::FromFloat(4.0f)};
    const Case cases[] = {{ten, {1, 3}}, {all, {0, 1, 2, 3}}, {four, {2}}, {nullptr, {0}}};
    for (const Case& c : cases)
    {
        SystemRig rig;
        std::vector<uint64_t> memory;
        auto* w = Build<WiiRemoteSpeaker>(rig.system, memory, c.cells, 0);
        ASSERT_NE(w, nullptr);
        // Only the first remoteCount entries are meaningful, and they are expected in ascending
        // order.
        EXPECT_EQ(std::vector<uint8_t>(w->remotes, w->remotes + w->remoteCount), c.remotes);
        EXPECT_STREQ(w->timer.name, "WiiRemoteSpeaker");
        EXPECT_NE(w->timer.node, nullptr);
        // Releasing unlinks the timer, which shows as a null node. The instance can still be read
        // afterwards because its storage belongs to the vector.
        WiiRemoteSpeaker::OnRelease(w);
        EXPECT_EQ(w->timer.node, nullptr);
    }
    const PlugInDescriptor& d = WiiRemoteSpeaker::Descriptor();
    EXPECT_EQ(d.id, PlugInId("Wrs0"));
    EXPECT_STREQ(d.values[0].info->symbolicName, "CONSTRUCTORPARAM_REMOTESELECTOR");
    EXPECT_STREQ(ValueDisplayName(d.values[0]), "Wii Remote");
    EXPECT_EQ(d.values[0].info->enumeration->values[3].value, 8u);
    ExpectEnumeration(d.values[0], "Remote",
                      {{"REMOTE_0", "Remote 0", 1}, {"REMOTE_1", "Remote 1", 2}, {"REMOTE_2", "Remote 2", 4}, {"REMOTE_3", "Remote 3", 8}});
    EXPECT_EQ(d.values[0].minimum, 1.0);
    // 15 is 1 + 2 + 4 + 8, all four bits at once; the minimum of 1 rules out an empty selection.
    EXPECT_EQ(d.values[0].maximum, 15.0);
    EXPECT_STREQ(d.values[1].info->symbolicName, "ATTRIBUTE_SETONCONTROL");
    EXPECT_STREQ(ValueDisplayName(d.values[1]), "Control");
    ExpectEnumeration(d.values[1], "Control", {{"ONCONTROL_OFF", "Off", 0}, {"ONCONTROL_ON", "On", 1}});
    EXPECT_EQ(d.channelConfigurations[0], 1);
    EXPECT_EQ(d.channelConfigurations[1], 0);
}

// An instance with no parameters, attributes or events must still build, process a block and leave
// the samples exactly as they were.
TEST(UserMusicArbiter, DoesNothing)
{
    SystemRig rig;
    std::vector<uint64_t> memory;
    auto* u = Build<UserMusicArbiter>(rig.system, memory, nullptr, 2);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(UserMusicArbiter::Descriptor().id, PlugInId("Uma0"));
    EXPECT_EQ(UserMusicArbiter::Descriptor().constructorCount + UserMusicArbiter::Descriptor().attributeCount +
                  UserMusicArbiter::Descriptor().eventCount,
              0);
    FakeMix mix;
    mix.FillInput(9);
    const std::vector<float> in = mix.CopyInput();
    EXPECT_EQ(UserMusicArbiter::Process(u, &mix.mixer, 0), 1u);
    EXPECT_EQ(mix.CopyInput(), in);
}
} // namespace
} // namespace ko::audio::core
