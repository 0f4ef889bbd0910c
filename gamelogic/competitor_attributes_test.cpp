/*
 * Drives Competitor::Update frame by frame in a scripted online game and checks how session
 * attributes and competitor state feed each other. A remote competitor takes values from the
 * session, while a local one compares its own values with the session and posts a request when
 * they differ. The fixture seats one local and one remote player, plays the session's part by
 * setting attributes and posting results, and decodes the posted requests from the raw command
 * buffer. Requests stay in that buffer until a test resets its list, so counts add up across
 * updates.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gamelogic/competitors.h"
#include "gamelogic/modes/mode_test_world.h"
#include "gamelogic/progression/progression_test_world.h"
#include "network/network_module.h"
#include "network/online_game_requests.h"
#include "network/online_state_seam.h"
#include "network/scripted_game_test_support.h"

namespace competitor_attributes_test
{
// A competitor's player in an online game, its session attributes, and the requests it starts.
class SessionAttributes : public mode_test::GameLogicWorld
{
protected:
    static constexpr int32_t kLocalPlayer = 2;
    static constexpr int32_t kRemotePlayer = 5;
    // Must equal the scripted game's own local id, because Attribute() addresses a player by the
    // id stored in people.
    static constexpr uint64_t kLocalId = uint64_t(online_test::ScriptedOnlineGame::kLocalId);
    static constexpr uint64_t kRemoteId = 901;

    // The two players hold their slots first, then the game of the game manager that has them
    // both seats the network module: the attributes are the game manager's.
    void SetUp() override
    {
        GameLogicWorld::SetUp();
        module->saveGame.StartFreshProfile();
        career.Attach(module.get());
        SetSession(mode_test::Session::kClient);
        InGame(kLocalPlayer, kLocalId, true);
        InGame(kRemotePlayer, kRemoteId, false);
        online = std::make_unique<online_test::ScriptedOnlineGame>(*network);
        online_test::OnlineGameSetup setup;
        setup.state = Fenra::GameManager::IN_GAME;
        setup.others = {{int64_t(kRemoteId), "Tern", 1}};
        setup.hostId = int64_t(kRemoteId);
        ASSERT_TRUE(online->Seat(setup));
        SetSession(mode_test::Session::kClient);
        // Fixes the first id handed out, so a test can expect exactly 40 for its first request.
        NetworkRequest::SetNextId(40);
    }
    void TearDown() override
    {
        // The scripted game was built on *network and the slots point into people, so both are let
        // go before the base class tears down.
        online.reset();
        network->GetPlayerSlots().Clear();
        GameLogicWorld::TearDown();
    }
    // The game manager's word of one attribute of the player of that game player index.
    void Attribute(int32_t player, const char* name, const char* value)
    {
        // Looks the id up in people, so InGame() must have run for this player first.
        online->SetPlayerAttribute(int64_t(people[player].id), name, value);
    }
    void InGame(int32_t player, uint64_t id, bool local)
    {
        GamePlayer& p = people[player];
        p.id = id;
        p.local = local;
        network->GetPlayerSlots().AddPlayer(&p);
        // AddPlayer picks the slot itself, so the slot is found again by its player pointer and
        // then given the game player index. The index is independent of the slot number: player 5
        // can sit in a low slot and still be found as 5. GetSlot returns a const reference, hence
        // the cast.
        for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
            if (network->GetPlayerSlots().GetSlot(i).player == &p)
                const_cast<GamePlayerSlot&>(network->GetPlayerSlots().GetSlot(i)).gamePlayerIndex = player;
    }
    // The kind-43 requests posted so far.
    struct Sent
    {
        uint32_t requestId;
        uint32_t player;
        // One "name:type=value " piece per entry in list order, each with a trailing space, for
        // example "ready:4=1 ".
        std::string entries;
    };
    // Decodes without consuming, so calling it twice gives the same result. A record is 540 bytes:
    // three 32-bit header words (kind 43, zero, request id), the named value list from byte 12,
    // and the player index in the last four bytes, at 536. The checks are EXPECT because gtest's
    // ASSERT macros cannot be used in a function that returns a value.
    std::vector<Sent> Requests() const
    {
        std::vector<Sent> out;
        const ModuleCommandBuffer& requests = networkInput->requests;
        for (int32_t i = 0; i < requests.GetCount(); ++i)
        {
            const RecordEntry& e = requests.GetEntry(i);
            EXPECT_EQ(e.size, 540u);
            const auto* bytes = static_cast<const uint8_t*>(e.data);
            uint32_t header[3];
            std::memcpy(header, bytes, sizeof header);
            EXPECT_EQ(header[0], 43u);
            EXPECT_EQ(header[1], 0u);
            NamedValueList list;
            std::memcpy(&list, bytes + 12, sizeof list);
            Sent s{header[2], 0, ""};
            std::memcpy(&s.player, bytes + 536, 4);
            for (uint32_t n = 0; n < list.count; ++n)
            {
                char text[40] = {};
                EXPECT_TRUE(list.Render(n, text, sizeof text));
                s.entries += std::string(list.entries[n].name) + ":" + std::to_string(list.entries[n].type) + "=" +
                             text + " ";
            }
            out.push_back(s);
        }
        return out;
    }
    // Posts result 0 for the id the competitor holds right now, so it must be called while that
    // request is out. The competitor notices it on its next Update.
    void Answer(const Competitor& c) { OnlineStateSeam::PostResult(*network, c.attributeRequest.requestId, 0); }

    progression_test::CareerFixture career;
    // Indexed by game player index. The slots keep pointers to these elements, so they must stay
    // in place for the whole test.
    GamePlayer people[8];
    std::unique_ptr<online_test::ScriptedOnlineGame> online;
};

TEST_F(SessionAttributes, ARemotePlayerTakesOnlyTheAttributesTheSessionHolds)
{
    Competitor& remote = AddCompetitor(3, kCompetitorRemotePlayer, false, kRemotePlayer);
    // Start values that differ from the session's and from zero, so an untouched field can be told
    // from one that was overwritten or cleared.
    remote.remoteCopBounty = 11;
    remote.remoteRacerBounty = 12;
    remote.ready = 0;
    Attribute(kRemotePlayer, "cop_bounty", "850");
    remote.Update();
    EXPECT_EQ(remote.remoteCopBounty, 850u);
    EXPECT_EQ(remote.remoteRacerBounty, 12u) << "absent: unchanged";
    EXPECT_EQ(remote.ready, 0);
    // Above the signed 32-bit maximum of 2147483647, so a signed parse would fail here.
    Attribute(kRemotePlayer, "racer_bounty", "4000000000");
    Attribute(kRemotePlayer, "ready", "1");
    remote.Update();
    EXPECT_EQ(remote.remoteRacerBounty, 4000000000u) << "the whole unsigned range";
    EXPECT_EQ(remote.ready, 1);
    // Texts that are no whole number in range leave the value as it was.
    for (const char* bad : {"", "12x", "-5", "4294967296", " 7", "0x10"})
    {
        Attribute(kRemotePlayer, "cop_bounty", bad);
        remote.Update();
        EXPECT_EQ(remote.remoteCopBounty, 850u) << '"' << bad << '"';
    }
    Attribute(kRemotePlayer, "ready", "0");
    remote.Update();
    EXPECT_EQ(remote.ready, 0);
    EXPECT_TRUE(Requests().empty()) << "a remote player publishes nothing";

    // Outside the game, or once the player has left it, nothing is read.
    Attribute(kRemotePlayer, "cop_bounty", "3");
    // The "3" stays in the session through the following steps, so the final read of 3 shows that
    // the missing player and the offline session held it back, not a missing attribute.
    network->GetPlayerSlots().RemovePlayer(&people[kRemotePlayer]);
    remote.Update();
    EXPECT_EQ(remote.remoteCopBounty, 850u);
    InGame(kRemotePlayer, kRemoteId, false);
    SetSession(mode_test::Session::kOffline);
    remote.Update();
    EXPECT_EQ(remote.remoteCopBounty, 850u);
    SetSession(mode_test::Session::kClient);
    remote.Update();
    EXPECT_EQ(remote.remoteCopBounty, 3u);
}

TEST_F(SessionAttributes, TheLobbyGivesTheSideFromTheSessionsCopAttribute)
{
    // Both competitors start on the side opposite to their attribute, so either one changing is
    // visible.
    Competitor& remote = AddCompetitor(3, kCompetitorRemotePlayer, false, kRemotePlayer);
    Competitor& local = AddCompetitor(0, kCompetitorLocalPlayer, true, kLocalPlayer);
    Attribute(kRemotePlayer, "cop", "1");
    Attribute(kLocalPlayer, "cop", "0");
    remote.Update();
    local.Update();
    EXPECT_EQ(remote.isCop, 0) << "not while the lobby is not assigning sides";
    EXPECT_EQ(local.isCop, 1);
    module->lobby.EnterLobby();
    remote.Update();
    local.Update();
    EXPECT_EQ(remote.isCop, 1);
    EXPECT_EQ(local.isCop, 0);
    // The side is stored as 0 or 1, so "2" must give 1 and not 2.
    Attribute(kRemotePlayer, "cop", "2");
    Attribute(kLocalPlayer, "cop", "none");
    remote.Update();
    local.Update();
    EXPECT_EQ(remote.isCop, 1) << "any non-zero number";
    EXPECT_EQ(local.isCop, 0) << "no number: unchanged";
}

TEST_F(SessionAttributes, ALocalPlayerPublishesWhatTheSessionDoesNotHoldYet)
{
    career.SetBounty(true, 1250);
    career.SetBounty(false, 70300);
    Competitor& local = AddCompetitor(0, kCompetitorLocalPlayer, false, kLocalPlayer);
    local.ready = 1;
    local.Update();
    std::vector<Sent> sent = Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].requestId, 40u);
    EXPECT_EQ(sent[0].player, uint32_t(kLocalPlayer));
    EXPECT_EQ(sent[0].entries, "ready:4=1 cop_bounty:3=1250 racer_bounty:3=70300 ");
    EXPECT_EQ(local.attributeRequest.requestId, 40u);
    EXPECT_EQ(local.attributeRequest.state, NetworkRequest::kPending);

    // Nothing more while the request is out.
    local.Update();
    EXPECT_EQ(Requests().size(), 1u);

    // The session now holds all three: the answered request goes idle and nothing is sent.
    Attribute(kLocalPlayer, "ready", "1");
    Attribute(kLocalPlayer, "cop_bounty", "1250");
    Attribute(kLocalPlayer, "racer_bounty", "70300");
    Answer(local);
    local.Update();
    EXPECT_EQ(local.attributeRequest.state, NetworkRequest::kIdle);
    EXPECT_EQ(local.attributeRequest.requestId, NetworkRequest::kNoRequestId);
    local.Update();
    EXPECT_EQ(Requests().size(), 1u);

    // Any one that differs, or is missing, sends all three again.
    struct Change
    {
        const char* what;
        const char* name;
        const char* value;
    };
    const Change changes[] = {{"ready", "ready", "0"},
                              {"cop bounty", "cop_bounty", "1251"},
                              {"racer bounty", "racer_bounty", "70299"},
                              {"no number", "racer_bounty", "70300 "}};
    // Counts the request already in the buffer; each row adds exactly one, ending at 5.
    size_t expected = 1;
    for (const Change& k : changes)
    {
        // Each row spoils one attribute while no request is out. The last one, "70300 ", has the
        // right digits but a trailing space, so it does not count as a number and is treated as
        // differing.
        Attribute(kLocalPlayer, k.name, k.value);
        local.Update();
        sent = Requests();
        ASSERT_EQ(sent.size(), ++expected) << k.what;
        EXPECT_EQ(sent.back().entries, "ready:4=1 cop_bounty:3=1250 racer_bounty:3=70300 ") << k.what;
        // Restores all three whichever one the row changed, so the next row starts from a matching
        // session.
        Attribute(kLocalPlayer, "ready", "1");
        Attribute(kLocalPlayer, "cop_bounty", "1250");
        Attribute(kLocalPlayer, "racer_bounty", "70300");
        Answer(local);
        // The first Update takes in the answer; the second would send again if anything still
        // differed.
        local.Update();
        local.Update();
        EXPECT_EQ(Requests().size(), expected) << k.what << ": settled again";
    }
}

TEST_F(SessionAttributes, RequestIdsStepOverTheIdleIdAndARefusedRequestIsSentAgain)
{
    // The first request takes 0x7FFFFFFE; the next id would be 0x7FFFFFFF, which is skipped,
    // giving 0x80000000.
    NetworkRequest::SetNextId(0x7FFFFFFE);
    Competitor& local = AddCompetitor(0, kCompetitorLocalPlayer, false, kLocalPlayer);
    local.Update();
    Answer(local);
    local.Update(); // answered and idle: sent again, the session holding none of the three
    std::vector<Sent> sent = Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].requestId, 0x7FFFFFFEu);
    EXPECT_EQ(sent[1].requestId, 0x80000000u) << "0x7FFFFFFF is never handed out";
    EXPECT_EQ(NetworkRequest::PeekNextId(), 0x80000001u);

    // A pool with no room: the request is done at once with its error, and tried again.
    networkInput->requests.list.Reset();
    Answer(local);
    local.Update();
    ASSERT_EQ(Requests().size(), 1u);
    // Frees the competitor to send again; with a request still pending, the next Update would not
    // try and the full pool would go untested.
    Answer(local);
    // Uses up the room with commands of the same size and kind as a real request, so not even one
    // more fits. Their contents are never filled in, so the count is read directly below instead
    // of through Requests(), which would decode them.
    while (networkInput->requests.AllocateCommand(540, 43) != nullptr)
    {
    }
    const int32_t full = networkInput->requests.GetCount();
    local.Update();
    EXPECT_EQ(networkInput->requests.GetCount(), full);
    // No result was posted for this request: the failed allocation alone ends it.
    EXPECT_EQ(local.attributeRequest.state, NetworkRequest::kDone);
    EXPECT_EQ(local.attributeRequest.error, NetworkRequest::kNoRoom);
    networkInput->requests.list.Reset();
    local.Update();
    EXPECT_EQ(Requests().size(), 1u) << "the next update sends it";
    EXPECT_EQ(local.attributeRequest.state, NetworkRequest::kPending);
}

TEST_F(SessionAttributes, OfflineOrWithoutAPlayerInTheGameNothingIsSent)
{
    Competitor& local = AddCompetitor(0, kCompetitorLocalPlayer, false, kLocalPlayer);
    Competitor& ai = AddCompetitor(1, kCompetitorAI, false, -1);
    SetSession(mode_test::Session::kOffline);
    local.Update();
    ai.Update();
    EXPECT_TRUE(Requests().empty());
    SetSession(mode_test::Session::kClient);
    // The session is online again, so the missing player is the only thing left that stops the AI.
    ai.Update();
    EXPECT_TRUE(Requests().empty()) << "an AI has no player";
    // InGame() was never called for index 6, so no slot carries it even though the competitor is a
    // local player in an online session.
    local.player = 6; // not in the game
    local.Update();
    EXPECT_TRUE(Requests().empty());
}
} // namespace competitor_attributes_test
