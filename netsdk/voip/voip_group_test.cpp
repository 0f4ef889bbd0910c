/*
 * Runs voice groups on a started voice module and checks the result from both ends: in the groups'
 * own slots and in the module's connection records. The fixture starts one module with two groups,
 * so a test can let both name the same client and watch the connection being shared, muted,
 * suspended or handed over. Most connections go to a loopback port where the test runs no peer,
 * which is enough to see them start and stop. One test pumps the network against a separate voice
 * peer to follow talk and channel events. The tests outside the fixture need no module, and one of
 * them makes allocation fail.
 */
#include "netsdk/voip/voip_group.h"

#include "netsdk/voip/voice_peer_process.h"

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer_scope.h"
#include "platform/clock.h"
#include "platform/wave_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr uint32_t kGroupLoopback = 0x7F000001;

// A channel word has one byte for each channel slot: the channel number in the low bits, 0x40 for
// talk and 0x80 for listen. So 0x45 talks on channel 5 and 0x85 listens to it.
TEST(VoipGroupChannelRule, TalkMeetsListenOnTheSameChannel)
{
    struct Case
    {
        uint32_t local, remote, rule;
    };
    // A word of 0 on either side gives 3, all open. Local 0x8645 talks on 5 and listens to 6;
    // remote 0x4686 listens to and talks on 6, so only receiving matches and the rule is 2. The
    // 0x45000000 case shows that the byte position does not matter, and two talkers on 5 with no
    // listener give 0.
    const Case cases[] = {
        {0, 0x45, 3},          {0x85, 0, 3},          {0x45, 0x85, 1},      {0x85, 0x45, 2},
        {0xC5, 0xC5, 3},       {0x45, 0x86, 0},       {0x45, 0x4686, 0},    {0x8600 | 0x45, 0x4686, 2},
        {0x45000000, 0x85, 1}, {0x45, 0x45, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoipGroupChannelRule(c.local, c.remote), c.rule) << std::hex << c.local << " " << c.remote;
}

// Both groups live on one module with eight connections, so slot numbers belong to a group while
// connection numbers are common to the two.
class VoipGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        platform::WaveRemoveAllDevices();
        m_voip = VoipStartup(8, 1);
        ASSERT_NE(m_voip, nullptr);
        // The local client id has to be set before a group connects: with it at 0 a connection
        // does not start and the group answers -2.
        VoipControl(m_voip, NetSelector("clid"), 0x1111, nullptr);
        m_first = VoipGroupCreate();
        m_second = VoipGroupCreate();
        ASSERT_NE(m_first, nullptr);
        ASSERT_NE(m_second, nullptr);
    }
    // The groups go before the module, since their slots may still hold its connections.
    void TearDown() override
    {
        VoipGroupDestroy(m_first);
        VoipGroupDestroy(m_second);
        VoipShutdown(m_voip);
    }
    // Being a member, it is built before SetUp and destroyed after TearDown, so it spans the whole
    // life of the module.
    SocketLayerScope m_sockets;
    VoipRefT* m_voip = nullptr;
    VoipGroupT* m_first = nullptr;
    VoipGroupT* m_second = nullptr;
};

TEST_F(VoipGroupTest, GroupsShareAConnectionUntilItsLastSlotGoes)
{
    // Slot -1 asks for the first free slot, here 0. The second group names slot 3 itself, and both
    // end up on one connection because client and modes agree.
    const int32_t a = VoipGroupConnect(m_first, -1, "peer", kGroupLoopback, 9, 0, 0x2222, 7);
    ASSERT_EQ(a, 0);
    const int32_t b = VoipGroupConnect(m_second, 3, "peer", kGroupLoopback, 9, 0, 0x2222, 7);
    ASSERT_EQ(b, 3);
    EXPECT_EQ(m_first->slots[0].connection, m_second->slots[3].connection);
    const int32_t connection = m_first->slots[0].connection;
    EXPECT_EQ(m_voip->connections.records[connection].state, kVoipConnConnecting);
    // With no channel on either side every connection sends and receives unless muted.
    EXPECT_EQ(VoipGroupIsMuted(m_first, 0), 0);
    EXPECT_EQ(VoipGroupMute(m_first, 0, 1), 0);
    // The mute was set through the first group but shows in the second, because it acts on the
    // connection and not on the slot.
    EXPECT_EQ(VoipGroupIsMuted(m_second, 3), 1);
    EXPECT_EQ(VoipGroupMute(m_first, 5, 1), -1);
    EXPECT_EQ(VoipGroupMute(m_first, 0, 0), 0);
    EXPECT_EQ(VoipGroupIsMuted(m_first, 0), 0);
    VoipGroupDisconnect(m_first, 0);
    // The second group's slot still refers to the connection, so the first one leaving frees its
    // own slot and nothing more.
    EXPECT_EQ(m_voip->connections.records[connection].state, kVoipConnConnecting);
    EXPECT_EQ(m_first->slots[0].clientId, 0u);
    VoipGroupDisconnect(m_second, 3);
    EXPECT_EQ(m_voip->connections.records[connection].state, kVoipConnFree);
    // The status of a slot without a connection is the top bit alone, which is the lowest int32_t
    // once cast.
    EXPECT_EQ(VoipGroupConnStatus(m_second, 3), int32_t(0x80000000u));
}

TEST_F(VoipGroupTest, AConnectionTakesEightGroupReferences)
{
    for (int32_t slot = 0; slot < 8; ++slot)
    {
        // The same group naming one client again shares nothing: each slot starts its own
        // connection until the list is full.
        const int32_t result = VoipGroupConnect(m_first, slot, ("p" + std::to_string(slot)).c_str(), kGroupLoopback, 9,
                                                0, 0x3000 + uint32_t(slot), 7);
        EXPECT_EQ(result, slot);
    }
    // The two errors differ: slot 8 is valid but all eight connections are taken, which gives -2,
    // while slot 32 lies outside the group and gives -1 before any connection matters.
    EXPECT_EQ(VoipGroupConnect(m_first, 8, "p8", kGroupLoopback, 9, 0, 0x4000, 7), -2) << "no free connection";
    EXPECT_EQ(VoipGroupConnect(m_first, 32, "p8", kGroupLoopback, 9, 0, 0x4000, 7), -1);
    // Slot 7 is let go after the id is cleared, so a connection is free again and the -2 that
    // follows can come only from the missing client id.
    VoipControl(m_voip, NetSelector("clid"), 0, nullptr);
    VoipGroupDisconnect(m_first, 7);
    EXPECT_EQ(VoipGroupConnect(m_first, 7, "p9", kGroupLoopback, 9, 0, 0x4001, 7), -2) << "no client id";
}

TEST_F(VoipGroupTest, ChannelSlotsReportWhatIsLeft)
{
    // The channel slots belong to no group, so a test that counts them starts from a reset.
    VoipGroupResetChannels();
    struct Step
    {
        uint32_t channel;
        int32_t mode;
        int32_t result;
        uint32_t word;
    };
    // Each step builds on the word left by the one before. Mode 3 on channel 5 gives 0xC5, mode 1
    // rewrites the same byte to 0x45, and mode 0 leaves 0x05: the number stays but the slot counts
    // as free, so channel 1 then takes that byte. Once four channels are active, even a new mode
    // for channel 2, which holds a slot, gets -1 and the word stays as it was.
    const Step steps[] = {
        // Letting go of a channel no slot holds leaves all four free, never five.
        {7, 0, 4, 0x07},       {9, 0, 4, 0x09},
        {5, 3, 3, 0xC5},       {5, 1, 3, 0x45},       {5, 0, 4, 0x05},          {1, 3, 3, 0xC1},
        {2, 2, 2, 0x82C1},     {3, 1, 1, 0x4382C1},   {4, 3, 0, 0xC44382C1},    {9, 3, -1, 0xC44382C1},
        {2, 1, -1, 0xC44382C1},
    };
    for (const Step& s : steps)
    {
        EXPECT_EQ(VoipGroupActivateChannel(s.channel, s.mode), s.result) << s.channel << " " << s.mode;
        EXPECT_EQ(uint32_t(VoipStatus(m_voip, NetSelector("chan"), 0, nullptr, 0)), s.word) << s.channel;
    }
    VoipGroupResetChannels();
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("chan"), 0, nullptr, 0), 0);
}

// What an owner does when asked to share, as the peer connection manager does: request 0
// suspends its slot of the client, request 1 resumes it.
struct SharingLog
{
    // One call of the sharing callback. The result is that of the resume and stays 0 for a suspend
    // request.
    struct Entry
    {
        VoipGroupT* group;
        int32_t event;
        int32_t slot;
        int32_t result;
    };
    std::vector<Entry> entries;
    // The client a resume asks for, as the callback is told the slot but not the client.
    uint32_t clientId = 0;
};

void ShareLikeAnOwner(VoipGroupT* group, int32_t event, int32_t slot, void* data)
{
    auto* log = static_cast<SharingLog*>(data);
    // The entry is added before acting, so the log has the order in which calls began. Suspending
    // or resuming can call back in here and grow the vector, so the result is stored by index; a
    // reference to the entry could dangle by then.
    const size_t at = log->entries.size();
    log->entries.push_back({group, event, slot, 0});
    if (event == 0)
        VoipGroupSuspend(group, slot);
    else
        log->entries[at].result = VoipGroupResume(group, slot, "peer", kGroupLoopback, 9, 0, log->clientId, 7);
}

// Connections started and not stopped.
int32_t StartedConnections(VoipRefT* voip)
{
    int32_t n = 0;
    for (int32_t i = 0; i < voip->connections.maxConnections; ++i)
        n += voip->connections.records[i].state != kVoipConnFree ? 1 : 0;
    return n;
}

TEST_F(VoipGroupTest, ASuspendedSlotKeepsItsClientUntilResumed)
{
    ASSERT_EQ(VoipGroupConnect(m_first, 0, "peer", kGroupLoopback, 9, 0, 0x2222, 7), 0);
    const int32_t connection = m_first->slots[0].connection;
    VoipGroupSuspend(m_first, 0);
    EXPECT_EQ(m_first->slots[0].state, 1);
    EXPECT_EQ(m_first->slots[0].clientId, 0x2222u);
    EXPECT_EQ(m_first->slots[0].connection, -1);
    EXPECT_EQ(m_voip->connections.records[connection].state, kVoipConnFree);
    EXPECT_EQ(VoipGroupConnStatus(m_first, 0), int32_t(0x80000000u));
    // A suspended slot is not free for a new client.
    EXPECT_EQ(VoipGroupConnect(m_first, -1, "other", kGroupLoopback, 9, 0, 0x3333, 7), 1);

    EXPECT_EQ(VoipGroupResume(m_first, 5, "peer", kGroupLoopback, 9, 0, 0x2222, 7), -1) << "a free slot";
    EXPECT_EQ(VoipGroupResume(m_first, 1, "other", kGroupLoopback, 9, 0, 0x3333, 7), -1) << "an active slot";
    EXPECT_EQ(VoipGroupResume(m_first, 32, "peer", kGroupLoopback, 9, 0, 0x2222, 7), -1);
    // Resuming starts a new connection for the slot, so its number is read again below instead of
    // reusing the one from before the suspend.
    EXPECT_EQ(VoipGroupResume(m_first, 0, "peer", kGroupLoopback, 9, 0, 0x2222, 7), 0);
    EXPECT_EQ(m_first->slots[0].state, 0);
    ASSERT_GE(m_first->slots[0].connection, 0);
    EXPECT_EQ(m_voip->connections.records[m_first->slots[0].connection].state, kVoipConnConnecting);
    EXPECT_EQ(VoipGroupIsMuted(m_first, 0), 0);
    EXPECT_EQ(StartedConnections(m_voip), 2);

    // A resume that fails leaves the slot suspended with its client.
    VoipGroupSuspend(m_first, 0);
    // Clearing the local client id makes the start fail while the module itself stays up.
    VoipControl(m_voip, NetSelector("clid"), 0, nullptr);
    EXPECT_EQ(VoipGroupResume(m_first, 0, "peer", kGroupLoopback, 9, 0, 0x2222, 7), -2);
    EXPECT_EQ(m_first->slots[0].state, 1);
    EXPECT_EQ(m_first->slots[0].clientId, 0x2222u);
    EXPECT_EQ(m_first->slots[0].connection, -1);
    // Disconnecting a suspended slot frees it.
    VoipGroupDisconnect(m_first, 0);
    EXPECT_EQ(m_first->slots[0].state, 0);
    EXPECT_EQ(m_first->slots[0].clientId, 0u);

    // Without the module no connection can start either.
    VoipControl(m_voip, NetSelector("clid"), 0x1111, nullptr);
    ASSERT_EQ(VoipGroupConnect(m_first, 0, "peer", kGroupLoopback, 9, 0, 0x2222, 7), 0);
    VoipGroupSuspend(m_first, 0);
    VoipShutdown(m_voip);
    EXPECT_EQ(VoipGroupResume(m_first, 0, "peer", kGroupLoopback, 9, 0, 0x2222, 7), -2);
    EXPECT_EQ(m_first->slots[0].state, 1);
}

// Groups of other modes hand a client over through their owners' sharing callbacks.
TEST_F(VoipGroupTest, GroupsOfOtherModesHandAClientOver)
{
    SharingLog log;
    log.clientId = 0x2222;
    VoipGroupSetSharingCallback(m_first, ShareLikeAnOwner, &log);
    VoipGroupSetSharingCallback(m_second, ShareLikeAnOwner, &log);
    // The tunnel mode now differs between the groups, so they cannot share a connection for the
    // client and one has to give it up.
    ASSERT_EQ(VoipGroupControl(m_second, NetSelector("tunl"), 1, nullptr), 0);
    ASSERT_EQ(VoipGroupConnect(m_first, 1, "peer", kGroupLoopback, 9, 0, 0x2222, 7), 1);

    // The tunnelled group takes the client: the first suspends its slot, whose connection stops.
    ASSERT_EQ(VoipGroupConnect(m_second, 6, "peer", kGroupLoopback, 9, 0, 0x2222, 7), 6);
    // The two entries are nested calls: the request to suspend slot 1 is still running when its
    // stop leads to the offer to slot 6.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].group, m_first);
    EXPECT_EQ(log.entries[0].event, 0);
    EXPECT_EQ(log.entries[0].slot, 1);
    // The stop offers the client back to the slot being connected, which is taken already.
    EXPECT_EQ(log.entries[1].group, m_second);
    EXPECT_EQ(log.entries[1].event, 1);
    EXPECT_EQ(log.entries[1].slot, 6);
    EXPECT_EQ(log.entries[1].result, -1);
    EXPECT_EQ(m_first->slots[1].state, 1);
    EXPECT_GE(m_second->slots[6].connection, 0);
    EXPECT_EQ(StartedConnections(m_voip), 1);

    // Resuming the first takes the client back the same way, with one connection in the end.
    log.entries.clear();
    EXPECT_EQ(VoipGroupResume(m_first, 1, "peer", kGroupLoopback, 9, 0, 0x2222, 7), 1);
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0].group, m_second);
    EXPECT_EQ(log.entries[0].event, 0);
    EXPECT_EQ(log.entries[1].group, m_first);
    // Slot 1 is already being resumed when the offer reaches it, so the inner resume finds it no
    // longer suspended and is turned down. That keeps a second connection from starting.
    EXPECT_EQ(log.entries[1].result, -1);
    EXPECT_EQ(m_second->slots[6].state, 1);
    ASSERT_GE(m_first->slots[1].connection, 0);
    EXPECT_EQ(StartedConnections(m_voip), 1);

    // When the first lets the client go, the suspended second is resumed on a connection of its
    // own, never on the one being stopped.
    log.entries.clear();
    VoipGroupDisconnect(m_first, 1);
    // There is one entry this time: the first group frees its slot outright, so nobody is asked to
    // suspend and the offer goes to the waiting slot 6, whose resume succeeds.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].group, m_second);
    EXPECT_EQ(log.entries[0].event, 1);
    EXPECT_EQ(log.entries[0].result, 6);
    EXPECT_EQ(m_second->slots[6].state, 0);
    ASSERT_GE(m_second->slots[6].connection, 0);
    EXPECT_EQ(m_voip->connections.records[m_second->slots[6].connection].state, kVoipConnConnecting);
    EXPECT_EQ(StartedConnections(m_voip), 1);
}

TEST_F(VoipGroupTest, MuteByClientId)
{
    ASSERT_EQ(VoipGroupConnect(m_first, 3, "peer", kGroupLoopback, 9, 0, 0x2222, 7), 3);
    ASSERT_EQ(VoipGroupConnect(m_first, 5, "other", kGroupLoopback, 9, 0, 0x3333, 7), 5);
    // The module's masks have one bit for each connection, not for each slot, so the bits are
    // taken from the connection numbers.
    const uint32_t muted = 1u << m_first->slots[3].connection;
    const uint32_t heard = 1u << m_first->slots[5].connection;
    const uint32_t both = muted | heard;
    EXPECT_EQ(uint32_t(VoipGroupStatus(m_first, NetSelector("umic"), 0, nullptr, 0)), both);
    EXPECT_EQ(VoipGroupMuteByClient(m_first, 0x2222, 1), 0);
    EXPECT_EQ(VoipGroupIsMutedByClient(m_first, 0x2222), 1);
    EXPECT_EQ(VoipGroupIsMutedByClient(m_first, 0x3333), 0);
    EXPECT_EQ(VoipGroupIsMuted(m_first, 3), 1);
    // Masking with both limits the check to this test's two connections: the muted one must have
    // lost its send bit and the other must have kept it.
    EXPECT_EQ(uint32_t(VoipGroupStatus(m_first, NetSelector("micr"), 0, nullptr, 0)) & both, heard);
    EXPECT_EQ(VoipGroupMuteByClient(m_first, 0x4444, 1), -1);
    // A client id of 0 marks a free slot, so it must not match one of the group's empty slots.
    EXPECT_EQ(VoipGroupMuteByClient(m_first, 0, 1), -1);
    // Asking about an unknown client gives 0, not muted, whereas trying to mute one is an error.
    EXPECT_EQ(VoipGroupIsMutedByClient(m_first, 0x4444), 0);
    EXPECT_EQ(VoipGroupMuteByClient(m_first, 0x2222, 0), 0);
    EXPECT_EQ(VoipGroupIsMutedByClient(m_first, 0x2222), 0);
}

TEST_F(VoipGroupTest, ControlOfTheGroupAndTheModule)
{
    VoipGroupT* written = nullptr;
    EXPECT_EQ(VoipGroupControl(m_first, NetSelector("getr"), 0, &written), 0);
    EXPECT_EQ(written, m_first);
    EXPECT_EQ(VoipGroupControl(m_first, NetSelector("getr"), 0, nullptr), -1);
    // The name has 24 characters and the module keeps the first 19 of them, as the comparison
    // below shows.
    char name[] = "a-rather-long-local-name";
    EXPECT_EQ(VoipGroupControl(m_first, NetSelector("lusr"), 0, name), -1) << "two groups are in use";
    VoipGroupDestroy(m_second);
    // Cleared so that TearDown does not destroy the group a second time.
    m_second = nullptr;
    EXPECT_EQ(VoipGroupControl(m_first, NetSelector("lusr"), 0, name), 0);
    EXPECT_STREQ(m_voip->connections.localName, "a-rather-long-local");
    EXPECT_EQ(VoipGroupControl(m_first, NetSelector("tunl"), 2, nullptr), 0);
    // The value 2 was passed, but the group stores any such mode as 1.
    EXPECT_EQ(m_first->tunnelMode, 1);
    EXPECT_EQ(VoipGroupControl(m_first, NetSelector("serv"), 1, nullptr), 0);
    EXPECT_EQ(m_first->serverMode, 1);
    EXPECT_EQ(m_voip->connections.serverMode, 1);
    // The group has no meaning of its own for this selector, so it reaches the module and changes
    // the timeout there.
    EXPECT_EQ(VoipGroupControl(m_first, NetSelector("time"), 4000, nullptr), 0);
    EXPECT_EQ(m_voip->connections.timeoutMs, 4000);
    EXPECT_EQ(VoipGroupControl(m_first, NetSelector("zzzz"), 0, nullptr), -1);
    EXPECT_EQ(VoipGroupLocalFlags(), 2);
    EXPECT_EQ(VoipGroupStatus(m_first, NetSelector("time"), 0, nullptr, 0), -1);
}

// Without a module the group answers for it.
TEST(VoipGroupWithoutModule, AnswersForTheMissingModule)
{
    // The test means something only if no earlier test left a module running.
    ASSERT_EQ(VoipGetRef(), nullptr);
    VoipGroupT* group = VoipGroupCreate();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(VoipGroupConnect(group, 0, "peer", kGroupLoopback, 9, 0, 0x2222, 7), -2);
    EXPECT_EQ(group->slots[0].clientId, 0u);
    EXPECT_EQ(VoipGroupLocalFlags(), 0);
    EXPECT_EQ(VoipGroupStatus(group, NetSelector("spkr"), 0, nullptr, 0), -1);
    EXPECT_EQ(VoipGroupControl(group, NetSelector("time"), 1000, nullptr), -1);
    EXPECT_EQ(VoipGroupControl(group, NetSelector("serv"), 1, nullptr), -1);
    // The -1 above is about the missing module; the group's own server mode is set all the same.
    EXPECT_EQ(group->serverMode, 1);
    VoipGroupDestroy(group);
}
// The event and value pairs in the order the group passed them on.
struct GroupEvents
{
    std::vector<std::pair<int32_t, int32_t>> seen;
};

void LogGroupEvent(VoipRefT*, int32_t event, int32_t value, void* data)
{
    static_cast<GroupEvents*>(data)->seen.emplace_back(event, value);
}

// The module's events reach the groups through the dispatcher: talkers in the group's slot bits,
// and a peer's channel word taken into the masks instead of being passed on.
TEST_F(VoipGroupTest, TheDispatcherTellsTalkersBySlotAndTakesChannels)
{
    // The connection layer has to be running, as its idle call is what moves packets and events in
    // this test.
    ASSERT_EQ(NetConnStartup("-noupnp"), 0);
    GroupEvents events;
    VoipGroupSetEventCallback(m_first, LogGroupEvent, &events);
    // This side listens on channel 5.
    ASSERT_EQ(VoipGroupActivateChannel(5, kVoipChannelListen), 3);
    VoicePeer peer(DOV_VOICE_PEER, 0x2222, "racer-two", "racer-one");
    ASSERT_NE(peer.Port(), 0);
    // The second group holds connection 2, so the first group's slot 2 gets connection 0.
    ASSERT_EQ(VoipGroupConnect(m_second, 2, "someone", kGroupLoopback, 9, 0, 0x3333, 7), 2);
    ASSERT_EQ(VoipGroupConnect(m_first, 2, "racer-two", kGroupLoopback, peer.Port(), 0, 0x2222, 7), 2);
    // Slot 2 on connection 0 is what gives the talker check its force: a mask passed through
    // unchanged would have bit 0 set, the translated one has bit 2.
    ASSERT_EQ(m_first->slots[2].connection, 0);
    ASSERT_NE(peer.Await(nullptr, "COe"), "");
    peer.Send("connect 7 1");
    // Talking on channel 5: heard here, but this side does not talk on it, so nothing goes there.
    peer.Send("voice 0x45 a1b2c3");
    // Runs up to 300 rounds with a 10 ms sleep, about three seconds, and stops early once the
    // condition holds. The condition is evaluated again for the return value, so it must be
    // repeatable.
    auto pumpUntil = [](auto done)
    {
        for (int32_t i = 0; i < 300 && !done(); ++i)
        {
            NetConnIdle();
            platform::SleepMs(10);
        }
        return done();
    };
    // The expected mask is 4, the bit of slot 2. The wait asks for exactly one such event, so a
    // repeated report would fail it.
    const auto talkers = std::make_pair(int32_t(kVoipEventTalkers), int32_t(1u << 2));
    ASSERT_TRUE(pumpUntil([&] { return std::count(events.seen.begin(), events.seen.end(), talkers) == 1; }));
    // The peer's word 0x45 against the local 0x85 gives rule 2, receive only, so connection 0
    // loses its send bit. Connection 2 has sent no word, which counts as 0 and leaves it open.
    EXPECT_TRUE(pumpUntil([&] { return (VoipStatus(m_voip, NetSelector("micr"), 0, nullptr, 0) & 1) == 0; }));
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("micr"), 0, nullptr, 0), 1 << 2) << "the other peer's channel is unknown";
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("spkr"), 0, nullptr, 0), 1);
    for (const auto& seen : events.seen)
        EXPECT_NE(seen.first, int32_t(kVoipEventChannel)) << "channel changes stay in the groups";
    // With the local word back at 0 the rule is 3 whatever the peer's word is, so sending to
    // connection 0 resumes without a new packet from it.
    VoipGroupResetChannels();
    EXPECT_EQ(VoipStatus(m_voip, NetSelector("micr"), 0, nullptr, 0) & 1, 1) << "no channel here: all is sent";
    NetConnShutdown(0);
}

// Without room for the group manager there are no groups and no channels.
TEST(VoipGroupWithoutModule, NoRoomForTheManager)
{
    // A heap whose allocations all fail; its free does nothing, as there is never a block to
    // release.
    const NetMemHeapT full{[](size_t, void*) -> void* { return nullptr; }, [](void*, void*) {}, nullptr};
    NetMemSetHeap(&full);
    EXPECT_EQ(VoipGroupCreate(), nullptr);
    // Here -1 stands for the missing manager, not for full channel slots.
    EXPECT_EQ(VoipGroupActivateChannel(5, 3), -1);
    // Takes the failing heap out again, since tests that run later in the same process allocate
    // too.
    NetMemSetHeap(nullptr);
}

} // namespace
