/*
 * Drives a published network module frame by frame and checks what reaches the request handles. A
 * handle writes its message into the shared input block, LateUpdate takes that block in,
 * EarlyUpdate publishes the answers as the result list, and the handle's Update looks there for
 * its own id. Other tests look at the prepare and shutdown states, the routing of request kinds,
 * the clearing and marking of the input block, and the timer for lost peers. An answer can be read
 * only after both updates have run, in that order.
 */
#include "network/network_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/memory/memory_heap.h"
#include "netsdk/game/game_link_pair_test_support.h"
#include "network/online_peer_test_support.h"
#include "network/online_state_seam.h"
#include "network/scripted_game_test_support.h"

namespace
{
// Starts with the 12 bytes that Start demands: kind in word 0 and the request id in word 2. With
// the payload the message is 16 bytes long.
struct ModuleTestMessage
{
    uint32_t kind;
    uint32_t zero;
    uint32_t requestId;
    uint32_t payload;
};

// The id is drawn before Start because Start copies the message as it stands, and answers are
// matched by that id. The copy also lets the message live on the stack.
bool StartRequest(NetworkRequest& r, uint32_t kind)
{
    ModuleTestMessage m{kind, 0, 0, 0};
    r.NextId();
    m.requestId = r.requestId;
    return r.Start(&m, sizeof m, nullptr, nullptr);
}


// What the player module and the system module answer for the lost-peers rule.
struct PeerWorld
{
    // Bit i is the answer for player record i, so a mask of 6 makes Word return 1 for records 1
    // and 2 and 0 for record 0. Static values outlast a test, so a test that uses them sets them
    // first.
    static inline uint32_t remoteMask = 0;
    static inline float frameSeconds = 0.0f;
    static uint32_t Word(uint32_t index) { return (remoteMask >> index) & 1u; }
    static float Seconds() { return frameSeconds; }
};

class NetworkModuleTest : public ::testing::Test
{
protected:
    // Runs even when a test has already shut the module down, so both calls must bear repeating.
    // Setting the counter back gives the next test ids from 1, whatever this one used up.
    void TearDown() override
    {
        net.module.Shutdown();
        net.module.Release();
        NetworkRequest::SetNextId(1);
    }
    // Late before early: the first takes the input in and the second hands on the answers, so a
    // request started before this call can be read right after it.
    void Frame()
    {
        net.module.LateUpdate(net.input);
        net.module.EarlyUpdate();
    }

    // StartRequest is not given this object; the handles find its input block and module through
    // the module directory. Each test gets its own, as gtest builds a new fixture for every test.
    online_test::PublishedNetwork net;
};
} // namespace

TEST_F(NetworkModuleTest, ConstructedPreparedShutDownAndReleasedStates)
{
    NetworkModule& m = net.module;
    EXPECT_EQ(m.prepareState, 0u);
    EXPECT_EQ(m.shutdownState, 4u);
    EXPECT_EQ(m.running, 0);
    EXPECT_EQ(m.environment, 5u);
    EXPECT_EQ(m.session.environment, 5u);
    EXPECT_STREQ(net.state.GetClientVersion(), "");

    // Static keeps the 256 KiB off the stack.
    static uint8_t block[256 * 1024];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block, sizeof block));
    m.SetHeap(&heap);
    ASSERT_TRUE(m.Prepare(6));
    EXPECT_TRUE(heap.IsLocking()) << "the SDK's threads share the module's heap";
    EXPECT_EQ(m.prepareState, 6u);
    // The two states move against each other: Prepare brings them from 0 and 4 to 6 and 0, and
    // Shutdown brings them back to 0 and 4.
    EXPECT_EQ(m.shutdownState, 0u);
    EXPECT_EQ(m.running, 1);
    EXPECT_EQ(m.environment, 0u);
    EXPECT_EQ(m.host.prepareStep, 3u);
    EXPECT_EQ(m.session.prepareState, 11u);
    EXPECT_EQ(m.session.environment, 0u);
    EXPECT_EQ(m.session.allocator, &heap);
    EXPECT_STREQ(m.session.GetVersionTag(), "Retail-0.2");
    EXPECT_STREQ(net.state.GetClientVersion(), "2.0");
    EXPECT_TRUE(m.Prepare(6)) << "a running module answers at once";

    EXPECT_TRUE(m.Shutdown());
    EXPECT_EQ(m.shutdownState, 4u);
    EXPECT_EQ(m.prepareState, 0u);
    EXPECT_EQ(m.environment, 5u);
    // The session keeps its final shutdown step, 11, after Shutdown; only Release below sets both
    // of its states to 0.
    EXPECT_EQ(m.session.shutdownState, 11u);
    EXPECT_EQ(m.session.environment, 5u);
    EXPECT_EQ(m.session.allocator, nullptr);
    EXPECT_EQ(m.session.router.GetKindCount(), 0u);
    EXPECT_EQ(m.host.router.GetKindCount(), 0u);
    m.Release();
    EXPECT_EQ(m.running, 0);
    EXPECT_EQ(m.shutdownState, 4u);
    EXPECT_EQ(m.session.prepareState, 0u);
    EXPECT_EQ(m.session.shutdownState, 0u);
    // The heap is a local and is gone when TearDown shuts the module down again, so the module
    // must let go of it here.
    m.SetHeap(nullptr);
    heap.Shutdown();
}

TEST_F(NetworkModuleTest, TheSessionRoutesEachKindToItsService)
{
    ASSERT_TRUE(net.module.Prepare(6));
    const RequestRouter& router = net.module.session.router;
    const char* order[] = {"Connection Service", "Login Service",            "Game Service",
                           "Util Service",       "Messaging Service",        "Stats Service",
                           "Association List Service", "Locker Service",     "Telemetry Service"};
    ASSERT_EQ(router.GetServiceCount(), 9u);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_STREQ(router.GetServiceAt(i)->GetName(), order[i]) << i;
    // Request kinds 0 to 65 and the service of each; the HTTP kinds are the host's alone.
    const char* C = "Connection Service";
    const char* L = "Login Service";
    const char* G = "Game Service";
    const char* A = "Association List Service";
    const char* M = "Messaging Service";
    const char* U = "Util Service";
    const char* S = "Stats Service";
    const char* K = "Locker Service";
    const char* H = "http service";
    const char* kinds[66] = {
        C, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, L, // 0 to 19
        L, G, G, G, G, G, G, G, G, H, H, H, H, H, A, A, A, A, A, A, // 20 to 39
        G, A, G, G, G, G, C, G, G, M, M, M, M, A, A, U, S, S, S, K, // 40 to 59
        K, K, K, K, K, S};                                          // 60 to 65
    for (uint32_t kind = 0; kind < 66; ++kind)
    {
        const OnlineService* session = router.GetService(kind);
        const OnlineService* host = net.module.host.router.GetService(kind);
        // A kind that neither router knows leaves an empty name, which matches no entry of the
        // table. For kind 29 the session has no service and the host's answer gives the name.
        std::string got = session != nullptr ? session->GetName() : "";
        if (host != nullptr)
            got = host->GetName();
        EXPECT_EQ(got, kinds[kind]) << "kind " << kind;
        // The host's name replaces the session's above, so a kind claimed by both could still pass
        // the name check; this line catches it.
        EXPECT_FALSE(session != nullptr && host != nullptr) << "one service per kind: " << kind;
    }
}

// Start needs only the published input block, not a running module. Kinds 56 and 62 belong to the
// stats and locker services in the routing table above.
TEST_F(NetworkModuleTest, RequestsStartedBeforeTheModuleRunsGoOutInTheFirstLateUpdate)
{
    NetworkRequest report, upload;
    ASSERT_TRUE(StartRequest(report, 56));
    ASSERT_TRUE(StartRequest(upload, 62));
    ASSERT_FALSE(net.module.IsRunning());
    Frame();
    EXPECT_TRUE(net.module.IsRunning()) << "the late update prepares the module first";
    EXPECT_EQ(net.input.requests.GetCount(), 0) << "the input block is cleared";
    report.Update();
    upload.Update();
    // Without the online hub, reports and the locker answer failure.
    EXPECT_EQ(report.state, 2u);
    EXPECT_EQ(report.error, 1u);
    // Start already sets this field to -1, so it is the state and the error code that show an
    // answer arrived.
    EXPECT_EQ(report.extra, -1);
    EXPECT_EQ(upload.state, 2u);
    EXPECT_EQ(upload.error, 1u);
}

// A frame thread held up by a long load serves the network between frames: the frame's own
// answers stay for their readers until the next frame, and what the serves take in comes with
// that frame's early update, however many serves there were; the frame after starts afresh.
TEST_F(NetworkModuleTest, WhatTheServesBetweenFramesTakeInComesWithTheNextFrame)
{
    Frame();
    ASSERT_TRUE(net.module.IsRunning());
    NetworkRequest report, upload, locker;
    ASSERT_TRUE(StartRequest(report, 56));
    Frame();
    ASSERT_EQ(net.module.resultList.GetCount(), 1);
    ASSERT_TRUE(StartRequest(upload, 62));
    // No early update follows here: the answer to the upload has to wait while the list still
    // holds the report's.
    net.module.LateUpdate(net.input);
    net.module.ServeBetweenFrames();
    ASSERT_TRUE(StartRequest(locker, 60));
    net.module.LateUpdate(net.input);
    net.module.ServeBetweenFrames();
    // A serve with no new input must neither lose nor repeat what the earlier ones collected; the
    // count of 2 below would show either.
    net.module.ServeBetweenFrames();
    EXPECT_EQ(net.module.resultList.GetCount(), 1) << "the frame's own list, as it left it";
    report.Update();
    upload.Update();
    EXPECT_EQ(report.state, 2u);
    EXPECT_EQ(report.error, 1u);
    // The list holds one record, with the report's id, so the upload's handle finds nothing and
    // stays pending.
    EXPECT_NE(upload.state, 2u) << "taken in, not yet handed on";
    net.module.EarlyUpdate();
    // The upload and the locker, one taken in by each pair of calls above; the report's record has
    // left the list.
    EXPECT_EQ(net.module.resultList.GetCount(), 2);
    upload.Update();
    locker.Update();
    EXPECT_EQ(upload.state, 2u) << "taken in by the first serve";
    EXPECT_EQ(upload.error, 1u);
    EXPECT_EQ(locker.state, 2u) << "taken in by a later serve";
    EXPECT_EQ(locker.error, 1u);
    Frame();
    EXPECT_EQ(net.module.resultList.GetCount(), 0) << "handed on once";
}

TEST_F(NetworkModuleTest, OnlyASessionRequestAsksForTheOnlineHub)
{
    ASSERT_TRUE(net.module.Prepare(6));
    NetworkRequest web, unknown, game;
    static char body[16];
    OnlineHttpRequest m{};
    OnlineHttpRequest::Init(m, "http://127.0.0.1:1/", body, sizeof body - 1);
    // This message is larger than the test's own, so the id is drawn and written by hand, again
    // before Start copies it.
    web.NextId();
    m.head.requestId = web.requestId;
    ASSERT_TRUE(web.Start(&m, sizeof m, nullptr, nullptr));
    ASSERT_TRUE(StartRequest(unknown, 70));
    // The late update alone is enough, since the hub count changes when requests are taken in and
    // no answer is read here.
    net.module.LateUpdate(net.input);
    EXPECT_EQ(net.module.session.GetHubRequests(), 0u) << "neither the http service nor an unknown kind";
    // Kind 26 goes to the game service, which sits in the session's router.
    ASSERT_TRUE(StartRequest(game, 26));
    net.module.LateUpdate(net.input);
    EXPECT_EQ(net.module.session.GetHubRequests(), 1u);
}

TEST_F(NetworkModuleTest, AnInputWrittenBeforeTheModuleCanRunIsKept)
{
    // A heap with no room left for the routers: the host's first step fails.
    static uint8_t block[16 * 1024];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block, sizeof block));
    // The pieces are remembered outside the heap, so they can all be given back once the failed
    // attempt has been checked.
    std::vector<void*> taken;
    while (void* p = heap.Allocate(16, 8))
        taken.push_back(p);
    net.module.SetHeap(&heap);
    NetworkRequest report;
    ASSERT_TRUE(StartRequest(report, 57));
    // Cancel only adds the id to the input's list and leaves the handle pending, which gives the
    // failed update one more thing to keep.
    report.Cancel();
    net.input.connectionSetting = 44;
    net.input.connectionSettingFlag = 1;
    net.module.LateUpdate(net.input);
    EXPECT_FALSE(net.module.IsRunning());
    EXPECT_EQ(net.module.prepareState, 4u) << "the host's step is where the next call begins";
    // A late update that gives up early must still leave the consuming mark clear.
    EXPECT_EQ(net.input.flags & NetworkModuleInput::kConsuming, 0);
    EXPECT_EQ(net.input.requests.GetCount(), 1);
    EXPECT_EQ(net.input.cancelCount, 1u);
    EXPECT_EQ(net.module.host.sdk.setting, 10u) << "the word a fresh wrapper holds";

    // With the room back, the same untouched input goes through on the next frame, setting and
    // request alike.
    for (void* p : taken)
        heap.Free(p);
    Frame();
    EXPECT_TRUE(net.module.IsRunning());
    EXPECT_EQ(net.module.host.sdk.setting, 44u);
    report.Update();
    EXPECT_EQ(report.state, 2u);
    EXPECT_EQ(net.input.connectionSettingFlag, 0);
    EXPECT_EQ(net.input.connectionSetting, 0u);
    EXPECT_EQ(net.input.cancelCount, 0u);
    // Done here and not left to TearDown, because the module must give up its memory while this
    // local heap still exists.
    net.module.Shutdown();
    net.module.Release();
    net.module.SetHeap(nullptr);
    heap.Shutdown();
}

// Puts something into each member checked below, so one that Clear passed over would show.
TEST_F(NetworkModuleTest, ClearEmptiesTheInputUnderTheBusyBit)
{
    NetworkModuleInput& in = net.input;
    NetworkRequest r;
    ASSERT_TRUE(StartRequest(r, 56));
    r.Cancel();
    ASSERT_TRUE(in.PostCreateChannel("Chan", 1, 2, 4, 64));
    in.MarkVoice(true, 3);
    in.MarkVoice(false, 5);
    in.telemetry.count = 4;
    in.connectionSetting = 9;
    in.connectionSettingFlag = 1;
    ModuleTestMessage m{1, 0, 0, 0};
    // Reserving the place is enough to raise the count; the message is never copied in and only
    // lends its size.
    ASSERT_NE(in.outgoingMessages.AllocateCommand(sizeof m), nullptr);
    in.Clear();
    EXPECT_EQ(in.requests.GetCount(), 0);
    EXPECT_EQ(in.cancelCount, 0u);
    EXPECT_EQ(in.channelCommands.GetCount(), 0);
    EXPECT_EQ(in.outgoingMessages.GetCount(), 0);
    EXPECT_EQ(in.muteMask[0], 0u);
    EXPECT_EQ(in.unmuteMask[0], 0u);
    EXPECT_EQ(in.telemetry.count, 0u);
    EXPECT_EQ(in.connectionSetting, 0u);
    EXPECT_EQ(in.connectionSettingFlag, 0);
    EXPECT_EQ(in.flags & NetworkModuleInput::kPosting, 0);
}

// The masks hold two words of voices: each slot sets its own bit of its own word and no other,
// the last slot is 127, and a slot outside them is refused and changes nothing.
TEST_F(NetworkModuleTest, AVoiceMarkSetsItsSlotsBitAndASlotPastTheMasksIsRefused)
{
    NetworkModuleInput& in = net.input;
    in.Clear();
    const struct
    {
        bool mute;
        // Signed, so that -1 can be passed as a slot.
        int64_t slot;
        bool taken;
        // The masks expected after this row, with the marks of all earlier rows still in them.
        // Slot 127 is bit 63 of word 1, 0x8000000000000000, and slot 5 is bit 5 of word 0, 0x20.
        // The two refused rows repeat the row before them.
        uint64_t mute0, mute1, unmute0, unmute1;
    } cases[] = {
        {true, 0, true, 0x1, 0, 0, 0},
        {true, 63, true, 0x8000000000000001ull, 0, 0, 0},
        {false, 64, true, 0x8000000000000001ull, 0, 0, 0x1},
        {true, 127, true, 0x8000000000000001ull, 0x8000000000000000ull, 0, 0x1},
        {false, 5, true, 0x8000000000000001ull, 0x8000000000000000ull, 0x20, 0x1},
        {true, 128, false, 0x8000000000000001ull, 0x8000000000000000ull, 0x20, 0x1},
        {false, -1, false, 0x8000000000000001ull, 0x8000000000000000ull, 0x20, 0x1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(in.MarkVoice(c.mute, c.slot), c.taken) << c.slot;
        EXPECT_EQ(in.muteMask[0], c.mute0) << c.slot;
        EXPECT_EQ(in.muteMask[1], c.mute1) << c.slot;
        EXPECT_EQ(in.unmuteMask[0], c.unmute0) << c.slot;
        EXPECT_EQ(in.unmuteMask[1], c.unmute1) << c.slot;
        // The posting mark has to be gone after a refused slot too.
        EXPECT_EQ(in.flags & NetworkModuleInput::kPosting, 0) << c.slot;
    }
    in.Clear();
    EXPECT_EQ(in.muteMask[1], 0u);
    EXPECT_EQ(in.unmuteMask[1], 0u);
}

TEST_F(NetworkModuleTest, AllPeersLostForFiftySecondsDropsTheConnectionAndOneLinkBackResetsTheTimer)
{
    OnlineSession& session = net.module.session;
    session.links.networkPlayerWord = PeerWorld::Word;
    session.links.frameSeconds = PeerWorld::Seconds;
    PeerWorld::remoteMask = (1u << 1) | (1u << 2);
    // Four frames of 12.5 make exactly 50 seconds. The value has an exact float form, so the
    // microsecond counts below can be compared for equality.
    PeerWorld::frameSeconds = 12.5f;
    ASSERT_TRUE(net.module.Prepare(6));

    // Real game links on 127.0.0.1 to the two peers.
    SocketLayerScope sockets;
    // Declared after the socket scope, so both pairs are destroyed before it ends.
    GameLinkPair linkA, linkB;
    ASSERT_TRUE(linkA.Open());
    ASSERT_TRUE(linkB.Open());
    GamePlayer me, a, b;
    me.id = uint64_t(online_test::ScriptedOnlineGame::kLocalId);
    me.local = true;
    a.id = 2;
    // Slots 1 and 2 match the bits set in the remote mask and the two entries of the answers
    // filled in below.
    a.slotNumber = 1;
    a.link = linkA.first;
    b.id = 3;
    b.slotNumber = 2;
    b.link = linkB.first;
    GamePlayerSlots& slots = net.module.GetPlayerSlots();
    for (GamePlayer* p : {&me, &a, &b})
        slots.AddPlayer(p);
    slots.answers[1] = GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, 1, 0};
    slots.answers[2] = GamePlayerIndexAnswer{GamePlayerIndexAnswer::kAnswered, 0, 2, 0};

    // Without a current game the timer stays 0 whatever the links do.
    Frame();
    EXPECT_EQ(session.GetLostPeersTimer(), 0u);
    // The game of the game manager that has this machine's player.
    online_test::ScriptedOnlineGame online(net.module);
    ASSERT_TRUE(online.Seat());
    Frame(); // both links up
    EXPECT_EQ(session.GetLostPeersTimer(), 0u);

    // Taking the pointer away stands for the loss; the socket pair itself stays open. The slots
    // see the change because they refer to this same player object.
    a.link = nullptr; // one peer lost, the other still there
    Frame();
    EXPECT_TRUE(slots.HasLinkDropped(1));
    EXPECT_FALSE(slots.HasLinkDropped(2));
    EXPECT_EQ(session.GetLostPeersTimer(), 0u);

    b.link = nullptr;
    Frame(); // the slots note the loss before the rule runs
    // The frame that finds the last link gone already counts in full: 12.5 seconds are 12,500,000
    // microseconds.
    EXPECT_EQ(session.GetLostPeersTimer(), 12500000u);
    Frame();
    Frame();
    EXPECT_EQ(session.GetLostPeersTimer(), 37500000u);
    // 37.5 and 12.5 seconds reach the limit, so the timer reads 0 and not 50,000,000.
    Frame(); // 50 seconds: the connection goes and the count starts again
    EXPECT_EQ(session.GetLostPeersTimer(), 0u);

    // A player record that is not a network player needs no lost link.
    Frame();
    EXPECT_EQ(session.GetLostPeersTimer(), 12500000u);
    PeerWorld::remoteMask |= 1u << 3; // a remote record without a slot: not lost
    Frame();
    // One remote record that is not lost sets the timer back to 0; it does not merely pause at
    // 12,500,000.
    EXPECT_EQ(session.GetLostPeersTimer(), 0u);
    PeerWorld::remoteMask = (1u << 1) | (1u << 2);
    Frame();
    EXPECT_EQ(session.GetLostPeersTimer(), 12500000u);
    // Fewer than two players: 0.
    slots.Clear();
    slots.AddPlayer(&me);
    Frame();
    EXPECT_EQ(session.GetLostPeersTimer(), 0u);
    // The slots point at players that live on this test's stack, so they are emptied before those
    // go and TearDown runs.
    slots.Clear();
}
