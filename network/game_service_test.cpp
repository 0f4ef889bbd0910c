#include "network/services/game_service.h"

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "network/game_report_commands.h"
#include "network/network_request_pool.h"
#include "network/online_game_requests.h"
#include "network/online_peer_test_support.h"
#include "network/online_state_seam.h"

namespace
{

class NetworkServices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ann.id = 0x5000000000000003ull;
        std::memcpy(ann.personaName, "Ann", 3);
        ann.local = true;
        net.module.GetPlayerSlots().AddPlayer(&ann);
        player = net.module.GetPlayerSlots().IndexOfPlayerId(ann.id);
        ASSERT_GE(player, 0);
        OnlineStateSeam::Game(net.module).hasCurrentGame = 1;
    }
    template <class Message> void Send(NetworkRequest& r, Message& m) { ASSERT_TRUE(OnlineRequest::Send(r, m)); }
    // The late update takes the requests; the next early update delivers the answers.
    void Frame(std::initializer_list<NetworkRequest*> requests)
    {
        net.module.LateUpdate();
        net.module.EarlyUpdate();
        for (NetworkRequest* r : requests)
            r->Update();
    }
    PlayerAttributesRequest Attributes(int32_t index)
    {
        PlayerAttributesRequest m{};
        m.list.AddBool("ready", true);
        m.list.AddId("cop_bounty", -2500);
        m.list.Add("racer_bounty", 123456789);
        m.player = uint32_t(index);
        return m;
    }

    online_test::PublishedNetwork net;
    GamePlayer ann;
    int32_t player = -1;
};
} // namespace

TEST_F(NetworkServices, PlayerAttributesLandInThePlayersTableAndAnswerNextFrame)
{
    NetworkRequest r, second;
    PlayerAttributesRequest m = Attributes(player);
    Send(r, m);
    // A second update for the same player in the same frame is refused; the first goes on.
    PlayerAttributesRequest again = Attributes(player);
    Send(second, again);
    net.module.LateUpdate();
    EXPECT_STREQ(net.state.GetPlayerAttribute(player, "ready"), "1");
    EXPECT_STREQ(net.state.GetPlayerAttribute(player, "cop_bounty"), "-2500");
    EXPECT_STREQ(net.state.GetPlayerAttribute(player, "racer_bounty"), "123456789");
    EXPECT_EQ(r.state, NetworkRequest::kPending);
    net.module.EarlyUpdate();
    r.Update();
    second.Update();
    ASSERT_EQ(r.state, NetworkRequest::kDone);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(r.extra, 0);
    ASSERT_EQ(second.state, NetworkRequest::kDone);
    EXPECT_EQ(second.error, 8u);
    EXPECT_EQ(second.extra, -1);

    // Answered: the player may be updated again, and a value changes in place.
    NetworkRequest third;
    PlayerAttributesRequest changed{};
    changed.list.AddId("cop_bounty", 7);
    changed.player = uint32_t(player);
    Send(third, changed);
    Frame({&third});
    EXPECT_EQ(third.error, 0u);
    EXPECT_STREQ(net.state.GetPlayerAttribute(player, "cop_bounty"), "7");
    EXPECT_STREQ(net.state.GetPlayerAttribute(player, "ready"), "1");
}

TEST_F(NetworkServices, PlayerAttributesWithoutAGameOrPlayerAreRefused)
{
    struct Case
    {
        bool game;
        int32_t index;
        uint32_t code;
    };
    for (const Case& c : {Case{false, player, 9}, Case{true, player == 5 ? 6 : 5, 10}, Case{true, 8, 10},
                          Case{true, -1, 10}})
    {
        OnlineStateSeam::Game(net.module).hasCurrentGame = c.game ? 1 : 0;
        NetworkRequest r;
        PlayerAttributesRequest m = Attributes(c.index);
        Send(r, m);
        Frame({&r});
        ASSERT_EQ(r.state, NetworkRequest::kDone) << c.index;
        EXPECT_EQ(r.error, c.code) << c.index;
        EXPECT_EQ(r.extra, -1);
    }
    EXPECT_EQ(net.module.session.game.FindPlayerAttribute(player, "ready"), nullptr) << "nothing refused was kept";
}

TEST_F(NetworkServices, AListCountFromTheSenderIsBounded)
{
    NetworkRequest r;
    PlayerAttributesRequest m = Attributes(player);
    m.list.count = 0xFFFFFFF0u;
    Send(r, m);
    Frame({&r});
    EXPECT_EQ(r.error, 0u);
    EXPECT_STREQ(net.state.GetPlayerAttribute(player, "racer_bounty"), "123456789");
}

TEST_F(NetworkServices, GameReportsCannotBeSentWithoutTheOnlineHub)
{
    DriverDetails details;
    EventReportCommand online{};
    online.details = &details;
    ShortEventReportCommand offline{};
    offline.reportType = 8;
    RankReportCommand rank{};
    NetworkRequest a, b, c;
    Send(a, online);
    Send(b, offline);
    Send(c, rank);
    Frame({&a, &b, &c});
    for (NetworkRequest* r : {&a, &b, &c})
    {
        ASSERT_EQ(r->state, NetworkRequest::kDone);
        EXPECT_EQ(r->error, 1u);
        EXPECT_EQ(r->extra, -1);
        EXPECT_EQ(RequestReply::Word(*r, 0), r->requestId);
    }
}

TEST_F(NetworkServices, LockerRequestsCannotReachTheLockerWithoutTheOnlineHub)
{
    NetworkRequestPool& pool = NetworkRequestPool::Instance();
    LockerListRequest list{{kLockerListRequest, 0, 0}, "PROFILEPIC", {nullptr, nullptr, nullptr}};
    LockerDeleteRequest erase{{kLockerDeleteRequest, 0, 0}, 5, "PROFILEPIC"};
    NetworkRequest a, b;
    a.NextId();
    b.NextId();
    list.head.requestId = a.requestId;
    erase.head.requestId = b.requestId;
    // The program's pool hands its records to the module.
    ASSERT_TRUE(pool.Start(a, &list, sizeof list));
    ASSERT_TRUE(pool.Start(b, &erase, sizeof erase));
    EXPECT_TRUE(pool.Entries().empty());
    EXPECT_EQ(a.requestId, list.head.requestId);
    EXPECT_EQ(net.input.requests.GetCount(), 2);
    Frame({&a, &b});
    for (NetworkRequest* r : {&a, &b})
    {
        ASSERT_EQ(r->state, NetworkRequest::kDone);
        EXPECT_EQ(r->error, 1u);
        EXPECT_EQ(r->extra, -1);
    }
}

TEST_F(NetworkServices, KindsWithoutAServiceAreDroppedWithTheFrame)
{
    // Past the 66 kinds of the router's table.
    NetworkRequest r;
    PlainOnlineMessage m{OnlineRequestHeader{66}};
    Send(r, m);
    EXPECT_EQ(net.input.requests.GetCount(), 1);
    Frame({&r});
    EXPECT_EQ(net.input.requests.GetCount(), 0);
    EXPECT_EQ(r.state, NetworkRequest::kPending);
}
