/*
 * Drives the online lobby phases through a fake: a test sets the network role, the players and the
 * fake's answers, enters a phase by its type name, steps it with Update, then checks the exit, the
 * text id and the recorded calls. The balance and message tests at the start use no fixture and
 * call the code directly. State in the fake carries over from one phase to the next inside a test,
 * so the order of steps matters and later parts often rely on what earlier parts left set.
 */
#include "flow/behaviours/lobby_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>

#include "flow/behaviours/fake_flow_online.h"
#include "flow/behaviours/flow_ui_fixture.h"
#include "network/online_state_seam.h"

namespace
{
using namespace FlowLobby;

// Holds the fake online state and the player storage for the phase tests. Admin or Client picks
// the role and Players fills the slots; both come before Enter, because the phase reads them from
// its first Update.
class LobbyTest : public FlowUITest
{
protected:
    // The mode gives the numbers the tests count on: at least 1 + 1 = 2 players to start, and a
    // full lobby at 2 + 2 = 4. It is stored under event 77, which is also the selected event, so a
    // lookup by the selected event finds it.
    void SetUp() override
    {
        FlowUITest::SetUp();
        NetworkRequest::SetNextId(300);
        FlowLobbyMode mode;
        mode.minCops = 1;
        mode.minRacers = 1;
        mode.maxCops = 2;
        mode.maxRacers = 2;
        O().eventModes[77] = mode;
        O().selectedEvent = 77;
    }
    FakeFlowOnline& O() { return *online; }
    // `count` players in the game with indexes 0.., each with an active, ready competitor.
    void Players(uint32_t count, bool ready = true)
    {
        // Slots and competitors are emptied first, so a second call with a smaller count leaves
        // nobody behind from the first. Going from Players(4) to Players(3) really takes the
        // fourth player out.
        Net().module.GetPlayerSlots().Clear();
        for (uint32_t i = 0; i < 8; ++i)
            O().competitors[i] = {};
        for (uint32_t i = 0; i < count; ++i)
        {
            // Network player ids start at 1000 and competitor player ids at 500, so a check on an
            // id shows which of the two was used.
            people[i].id = 1000 + i;
            Net().module.GetPlayerSlots().AddPlayer(&people[i]);
            // GetSlot hands out a const reference, hence the cast. The index has to equal the one
            // in the competitor entry below, which ties slot and competitor together.
            const_cast<GamePlayerSlot&>(Net().module.GetPlayerSlots().GetSlot(i)).gamePlayerIndex = int32_t(i);
            O().competitors[i] = {true, ready, int32_t(i), 500 + i};
        }
        // Brings up the links for the players added so far. A player added after this call has no
        // link and counts as not connected. A failed ASSERT here returns from Players only; the
        // test itself runs on.
        ASSERT_TRUE(OnlineStateSeam::LinkPlayers(Net().module, link));
    }
    // The third argument of SetOnline makes this machine the game admin. The public flag separates
    // the automatic lobby, which counts down by itself, from the one that waits for the host to
    // start.
    void Admin(bool publicGame = false)
    {
        Net().SetOnline(true, true, true);
        O().publicGame = publicGame;
    }
    void Client() { Net().SetOnline(true, false, false); }
    // Enters the phase and runs exactly one Update, so checks right after it see the result of the
    // first frame.
    void RunPhase(const char* type, std::vector<std::string> exits)
    {
        Enter(type, {}, exits);
        Update();
    }
    const std::vector<std::string> kWaitPlayersExits = {"EXIT", "HOST_CHANGE", "LEAVE_GAME"};
    const std::vector<std::string> kWaitHostExits = {"EXIT", "TO_AUTO", "CHANGE_GMODE", "HOST_CHANGE",
                                                     "LEAVE_GAME"};
    const std::vector<std::string> kBalanceExits = {"EXIT", "REQ_NOT_MET", "HOST_CHANGE", "LEAVE_GAME"};
    // Mid-game has both LEAVE and LEAVE_GAME; a leave request taken in this phase goes out by
    // LEAVE.
    const std::vector<std::string> kMidGameExits = {"EXIT", "LEAVE", "HOST_CHANGE", "LEAVE_GAME"};

    SeamOpenLink link;
    // The slots are given the addresses of these objects, so they are members of the fixture and
    // not locals of Players.
    GamePlayer people[8];
    // Built from the base fixture's game, which exists by then because base classes are
    // constructed before members.
    std::unique_ptr<FakeFlowOnline> online = std::make_unique<FakeFlowOnline>(*game);
};

TEST(LobbyBalance, EightFormerCopsEndAllRacersThenFourAndFour)
{
    // With eight racers and no cops, only moves to the cop side can even the teams: four moves
    // give 4 and 4.
    uint32_t teams[kMaxPlayers];
    for (uint32_t& t : teams)
        t = kRacerTeam; // every cop switched to the racer side
    const int32_t levels[kMaxPlayers][2] = {};
    ShakeRandom random;
    SeedFromClock(random, 12345);
    BalanceTeams(teams, levels, random);
    uint32_t cops = 0;
    for (uint32_t t : teams)
        cops += t == kCopTeam ? 1 : 0;
    EXPECT_EQ(cops, 4u);
}

TEST(LobbyBalance, RandomMovesTakeTheHighWordModTheTeamSizeThenStep)
{
    // Seven racers and one empty slot: three moves, each picking member (high word mod size).
    uint32_t teams[kMaxPlayers] = {2, 2, 0, 2, 2, 2, 2, 2};
    const int32_t levels[kMaxPlayers][2] = {};
    ShakeRandom random;
    // A state set by hand makes the first pick predictable; the later picks depend on how the
    // generator steps, so only the totals are checked for them.
    random.state = 0x0000000500000000ull; // high word 5
    BalanceTeams(teams, levels, random);
    // First move: 5 mod 7 = the sixth racer in slot order, slot 6.
    EXPECT_EQ(teams[6], uint32_t(kCopTeam));
    // The empty slot is neither picked nor counted as a member. The racers sit in slots 0, 1, 3,
    // 4, 5, 6, 7, so position 5 is slot 6 and not slot 5.
    EXPECT_EQ(teams[2], uint32_t(kNoTeam));
    uint32_t cops = 0;
    uint32_t racers = 0;
    for (uint32_t t : teams)
    {
        cops += t == kCopTeam ? 1 : 0;
        racers += t == kRacerTeam ? 1 : 0;
    }
    // The larger team gives up members until the sizes differ by at most one: 7 and 0 become 4 and
    // 3.
    EXPECT_EQ(cops, 3u);
    EXPECT_EQ(racers, 4u);
}

TEST(LobbyBalance, LevelRuleMovesTheSmallestValueOfTheLargerRicherTeam)
{
    ShakeRandom random;
    {
        // 4 against 3 with sums 10 and 10: nobody moves.
        uint32_t teams[kMaxPlayers] = {1, 1, 1, 1, 2, 2, 2, 0};
        // Each pair is a player's cop level, then racer level, and a team's sum uses the column of
        // its own side: 1+2+3+4 = 10 for the cops and 3+3+4 = 10 for the racers. The 9s are in the
        // unused column and must not count. Equal sums are not enough for a move.
        const int32_t levels[kMaxPlayers][2] = {{1, 9}, {2, 9}, {3, 9}, {4, 9},
                                                {9, 3}, {9, 3}, {9, 4}, {0, 0}};
        BalanceTeams(teams, levels, random);
        const uint32_t expected[kMaxPlayers] = {1, 1, 1, 1, 2, 2, 2, 0};
        EXPECT_TRUE(std::equal(teams, teams + kMaxPlayers, expected));
    }
    {
        // Team 1 larger and richer (S1 = 14 against S2 = 6): half 4; values 4 - cop + racer:
        // slot 0: 4-3+5=6, slot 1: 4-5+1=0, slot 2: 4-3+1=2, slot 3: 4-3+1=2. Slot 1 moves.
        uint32_t teams[kMaxPlayers] = {1, 1, 1, 1, 2, 2, 2, 0};
        // The sums are 3+5+3+3 = 14 and 2+2+2 = 6, so half the difference is (14 - 6) / 2 = 4. A
        // slot's value starts from that half, takes off the level its team loses and adds the
        // level the other team gains.
        const int32_t levels[kMaxPlayers][2] = {{3, 5}, {5, 1}, {3, 1}, {3, 1},
                                                {0, 2}, {0, 2}, {0, 2}, {0, 0}};
        BalanceTeams(teams, levels, random);
        const uint32_t expected[kMaxPlayers] = {1, 2, 1, 1, 2, 2, 2, 0};
        EXPECT_TRUE(std::equal(teams, teams + kMaxPlayers, expected));
    }
    {
        // Team 1 larger but team 2 richer: nobody moves.
        uint32_t teams[kMaxPlayers] = {1, 1, 1, 1, 2, 2, 2, 0};
        // The sums are 4 and 27. A move has to help both size and strength, and here taking a
        // player from the larger team would make the weaker one weaker still.
        const int32_t levels[kMaxPlayers][2] = {{1, 0}, {1, 0}, {1, 0}, {1, 0},
                                                {0, 9}, {0, 9}, {0, 9}, {0, 0}};
        BalanceTeams(teams, levels, random);
        EXPECT_EQ(teams[0], 1u);
        EXPECT_EQ(teams[4], 2u);
    }
    {
        // Ties go to the first in slot order; team 2 the larger and richer.
        uint32_t teams[kMaxPlayers] = {1, 1, 2, 2, 2, 0, 0, 0};
        // The three racers have the same levels, so their values are equal whatever the half is,
        // and slot 2 goes as the first of them.
        const int32_t levels[kMaxPlayers][2] = {{1, 0}, {1, 0}, {0, 5}, {0, 5},
                                                {0, 5}, {0, 0}, {0, 0}, {0, 0}};
        BalanceTeams(teams, levels, random);
        const uint32_t expected[kMaxPlayers] = {1, 1, 1, 2, 2, 0, 0, 0};
        EXPECT_TRUE(std::equal(teams, teams + kMaxPlayers, expected));
    }
}

TEST(LobbyBalance, TheClockWordSeedsSignExtendedWithTwoStepsAndEightDraws)
{
    ShakeRandom random;
    // The top bit of the word is what differs from the second seed below. Sign extension fills the
    // upper half of the 64-bit value with ones here and with zeros there, which is why the two
    // upper halves differ so much.
    SeedFromClock(random, 0xFFFFFFFFu);
    EXPECT_EQ(random.state, 0xEB0F3A2A23915FBDull);
    EXPECT_EQ(random.index, 0u);
    SeedFromClock(random, 0x7FFFFFFFu);
    EXPECT_EQ(random.state, 0x331EB22EA3915FBDull);
    for (float f : random.delayLine)
    {
        // The draws kept in the delay line are floats from 1 up to but not including 2.
        EXPECT_GE(f, 1.0f);
        EXPECT_LT(f, 2.0f);
    }
}

TEST(LobbyMessages, AutobalanceCompleteIsGameLogicsMessage39)
{
    // Channel and type together identify the message on the receiving side; the auto-balance test
    // further down looks for the same pair in the outgoing list.
    LobbyAutobalanceCompleteMessage m;
    EXPECT_EQ(m.GetChannel(), 2u);
    EXPECT_EQ(m.GetType(), 39u);
    EXPECT_STREQ(m.GetName(), "LobbyAutobalanceCompleteMessage");
}

TEST_F(LobbyTest, WaitForPlayersCountsDownOnceEveryoneIsReady)
{
    Admin(true);
    Players(1);
    // A leftover value that the phase must wipe, since one player is below the minimum of two.
    O().countdown = 33.0f;
    RunPhase("WAITFORPLAYE", kWaitPlayersExits);
    EXPECT_EQ(O().announcedStates, std::vector<uint32_t>{2});
    EXPECT_EQ(O().countdown, 0.0f) << "one player of two needed";
    EXPECT_EQ(game->lobbyPhaseString, 251291u);
    // Set again after entry to show that the reset is repeated while players are missing and is
    // not only done on entering.
    O().countdown = 9.0f;
    Update();
    EXPECT_EQ(O().countdown, 0.0f) << "reset every frame";

    // Enough players now, but none ready: the countdown stays at 0 and the text for missing
    // players goes away.
    Players(2, false);
    Update(2);
    EXPECT_EQ(O().countdown, 0.0f) << "not everyone ready";
    EXPECT_EQ(game->lobbyPhaseString, 0u);
    Players(2);
    Update();
    EXPECT_EQ(O().countdown, 60.0f);
    Update();
    EXPECT_EQ(game->lobbyPhaseString, 251293u);
    // The test plays the clock itself. A countdown that has been started and has reached 0 ends
    // the phase, while the 0 seen earlier with players missing did not.
    O().countdown = 0.0f;
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));
}

// Everyone ready is not enough: a remote player whose link has not come up holds the countdown.
TEST_F(LobbyTest, APlayerNotYetConnectedHoldsTheCountdown)
{
    Admin(true);
    Players(2);
    // The third player is added by hand without LinkPlayers. The competitor is active and ready,
    // so the missing link is the one thing that can hold the countdown.
    people[2].id = 1002;
    Net().module.GetPlayerSlots().AddPlayer(&people[2]);
    const_cast<GamePlayerSlot&>(Net().module.GetPlayerSlots().GetSlot(2)).gamePlayerIndex = 2;
    O().competitors[2] = {true, true, 2, 502};
    RunPhase("WAITFORPLAYE", kWaitPlayersExits);
    Update(2);
    EXPECT_LE(O().countdown, 0.0f) << "one link is not up: no countdown";
    // Rebuilds the same three players, this time with links, and the countdown starts on the next
    // frame.
    Players(3);
    Update();
    EXPECT_EQ(O().countdown, 60.0f) << "all three linked";
}

// The lobby waits for the local player's accept key: a press marks them ready, a key held on from
// before or let go does not, and on a client the press counts as well.
TEST_F(LobbyTest, TheAcceptKeyMakesTheLocalPlayerReady)
{
    Admin(true);
    Players(2, false);
    O().competitors[1].ready = true; // the other player pressed theirs
    // Competitor 0 is this machine's player. With the other one ready already, the start hangs on
    // the accept key alone.
    O().localCompetitor = 0;
    O().countdown = 0.0f;
    RunPhase("WAITFORPLAYE", kWaitPlayersExits);
    Update(2);
    EXPECT_EQ(O().countdown, 0.0f) << "the local player is not ready yet: no countdown";
    // None of the menu states 1, 3 and 0 counts as a press. Press without a state, used below,
    // gives the one that does.
    for (const uint32_t state : {1u, 3u, 0u})
    {
        Press(kMenuAccept, state);
        Update();
        EXPECT_EQ(O().readyKeyPresses, 0u) << "menu state " << state;
    }
    EXPECT_EQ(O().countdown, 0.0f);
    EXPECT_FALSE(Finished());
    EXPECT_FALSE(O().competitors[0].ready);
    Press(kMenuAccept);
    Update();
    // The key is let go before the next Update, so the single press is counted once.
    ReleaseAll();
    EXPECT_EQ(O().readyKeyPresses, 1u);
    EXPECT_TRUE(O().competitors[0].ready);
    Update();
    EXPECT_EQ(O().countdown, 60.0f) << "everyone is ready: the countdown starts";
    O().countdown = 0.0f;
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));
}

TEST_F(LobbyTest, AClientPressesReadyWhileItWaitsForTheHost)
{
    Client();
    Players(2, false);
    O().localCompetitor = 1;
    // The host's state matches the phase this client is in; otherwise the client would leave by
    // HOST_CHANGE before the key could be tested.
    O().hostLobbyState = FlowLobby::kWaitForHost;
    RunPhase("WAITFORHOST", kWaitHostExits);
    EXPECT_FALSE(O().competitors[1].ready);
    Press(kMenuAccept);
    Update();
    EXPECT_EQ(O().readyKeyPresses, 1u);
    EXPECT_TRUE(O().competitors[1].ready);
    EXPECT_FALSE(O().competitors[0].ready) << "only this machine's player";
    EXPECT_FALSE(Finished()) << "the client waits on for the host";
}

TEST_F(LobbyTest, AFullLobbyCutsTheCountdownTo20Once)
{
    struct Case
    {
        float left;
        float after;
    };
    // Above 20 the countdown is cut to 20; below it, 15 stays 15, so a filling lobby never
    // lengthens the wait.
    for (const Case c : {Case{45.0f, 20.0f}, Case{15.0f, 15.0f}})
    {
        Admin(true);
        Players(4); // min(8, 2 + 2)
        RunPhase("WAITFORPLAYE", kWaitPlayersExits);
        // Even a full lobby starts at 60 on the first frame; the cut comes on a later one. On the
        // second pass the countdown still holds 45 from the first, and entering the phase again
        // gives 60 all the same.
        EXPECT_EQ(O().countdown, 60.0f);
        O().countdown = c.left;
        Update();
        EXPECT_EQ(O().countdown, c.after) << c.left;
        Players(3);
        O().countdown = 45.0f;
        Update();
        EXPECT_EQ(O().countdown, 45.0f) << "no longer full";
    }
}

TEST_F(LobbyTest, WaitForHostConsumesCommandsItCannotHonour)
{
    Admin();
    Players(1);
    // One player is under the minimum, so the command cannot be carried out. It has to be erased
    // even so, or it would take effect later, when a second player turned up.
    O().sessionFlags["Action_HostStart"] = true;
    RunPhase("WAITFORHOST", kWaitHostExits);
    EXPECT_FALSE(Finished());
    EXPECT_EQ(O().sessionFlags.count("Action_HostStart"), 0u) << "deleted though it cannot start";
    EXPECT_EQ(game->lobbyPhaseString, 251291u);

    O().sessionFlags["Action_ChangePlaylist"] = true;
    Players(2, false);
    // Valid team counts leave readiness as the only condition not met, so the text checked below
    // must come from that.
    O().teamCountsValid = true;
    Update();
    EXPECT_FALSE(Finished());
    EXPECT_EQ(O().sessionFlags.count("Action_ChangePlaylist"), 0u);
    EXPECT_EQ(game->lobbyPhaseString, 251291u) << "enough and connected, but not all ready";
    // Withdrawn again, so that the next step fails on the team counts alone.
    O().teamCountsValid = false;

    Players(2);
    Update();
    EXPECT_EQ(game->lobbyPhaseString, 251296u) << "team counts not valid";
    O().teamCountsValid = true;
    Update();
    EXPECT_EQ(game->lobbyPhaseString, 368828u);
    // The latest offer, from the frame in which every start condition held.
    const FlowLobbyOffer& offer = O().offers.back();
    EXPECT_TRUE(offer.canStart);
    EXPECT_TRUE(offer.canChangeTeams);
    EXPECT_TRUE(offer.canLeave);
    EXPECT_TRUE(offer.canInvite);
    EXPECT_TRUE(offer.canChangeVisibility);
    EXPECT_TRUE(offer.canChangePlaylist);
    EXPECT_TRUE(offer.canSelectEvent);
    EXPECT_FALSE(offer.importantState);

    // The same command that was dropped above is now honoured, because the players are enough,
    // connected and ready.
    O().sessionFlags["Action_ChangePlaylist"] = true;
    Update();
    EXPECT_EQ(RootExit(), Out("CHANGE_GMODE"));
}

TEST_F(LobbyTest, HostStartLocksTheLobbyAndWaitsForTheTeams)
{
    Admin();
    Players(2);
    O().teamCountsValid = true;
    RunPhase("WAITFORHOST", kWaitHostExits);
    // Set only after the phase has run a frame, with the start conditions already met.
    O().sessionFlags["Action_HostStart"] = true;
    Update();
    EXPECT_FALSE(O().canChangeTeamsByte);
    EXPECT_TRUE(O().lobbyLockFlag);
    EXPECT_EQ(game->lobbyPhaseString, 251294u);
    EXPECT_FALSE(Finished()) << "the teams are not applied yet";
    // The fake applies the teams only when told to. Until then the host stays in the phase with
    // the lobby locked, so nobody can change sides between the start and the exit.
    O().teamsApplied = true;
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));

    // A game that turned public does not wait for a host's start; the phase passes on to the
    // automatic lobby at once.
    Admin(true);
    RunPhase("WAITFORHOST", kWaitHostExits);
    EXPECT_EQ(RootExit(), Out("TO_AUTO"));
}

// The code a host announces must be the code a client expects in the same phase. If the two
// differed, a client would leave by HOST_CHANGE as soon as it entered.
TEST_F(LobbyTest, HostAndClientAgreeOnTheLobbyStateCodes)
{
    struct Case
    {
        const char* type;
        uint32_t code;
    };
    const Case cases[] = {{"WAITFORPLAYE", 2}, {"WAITFORHOST", 3}, {"AUTOBALANCET", 4}};
    for (const Case& c : cases)
    {
        // The admin announces it.
        O().announcedStates.clear();
        Admin();
        Players(2);
        Enter(c.type, {}, {"EXIT", "TO_AUTO", "CHANGE_GMODE", "HOST_CHANGE", "LEAVE_GAME", "REQ_NOT_MET"});
        Update();
        EXPECT_EQ(O().announcedStates, std::vector<uint32_t>{c.code}) << c.type;
        // A client in the same phase stays; in another it leaves by "HOST_CHANGE".
        Client();
        O().hostLobbyState = c.code;
        Enter(c.type, {}, {"EXIT", "TO_AUTO", "CHANGE_GMODE", "HOST_CHANGE", "LEAVE_GAME", "REQ_NOT_MET"});
        Update(2);
        EXPECT_FALSE(Finished()) << c.type;
        // Picks a known code that is not this phase's own: 2 becomes 3, while 3 and 4 become 2.
        O().hostLobbyState = c.code == 2 ? 3 : 2;
        Update();
        EXPECT_EQ(RootExit(), Out("HOST_CHANGE")) << c.type;
        // A choose-car flag sends a client on.
        O().hostLobbyState = c.code;
        O().chooseCarFlag = true;
        Enter(c.type, {}, {"EXIT", "TO_AUTO", "CHANGE_GMODE", "HOST_CHANGE", "LEAVE_GAME", "REQ_NOT_MET"});
        Update();
        EXPECT_EQ(RootExit(), Out("EXIT")) << c.type;
        // Cleared for the next case, whose client would otherwise leave by EXIT instead of
        // staying.
        O().chooseCarFlag = false;
    }
    // The router of a client waits for a known code.
    Client();
    // A null exit marks a code on which the router keeps waiting; 0, 1 and 5 lie outside the known
    // range of 2 to 4.
    for (const auto& [code, exit] : std::vector<std::pair<uint32_t, const char*>>{{0, nullptr},
                                                                                  {1, nullptr},
                                                                                  {5, nullptr},
                                                                                  {2, "WAIT_PLAYERS"},
                                                                                  {3, "WAIT_HOST"},
                                                                                  {4, "AUTO_BALANCE"}})
    {
        O().hostLobbyState = code;
        Enter("LOBBYROUTER", {}, {"WAIT_PLAYERS", "WAIT_HOST", "CHOOSE_CAR", "AUTO_BALANCE"});
        Update(2);
        EXPECT_EQ(game->lobbyPhaseString, 251291u);
        if (exit == nullptr)
            EXPECT_FALSE(Finished()) << code;
        else
            EXPECT_EQ(RootExit(), Out(exit)) << code;
    }
    // The host's code is still 4 from the last pair above, yet the exit is CHOOSE_CAR: the flag is
    // considered before the code.
    O().chooseCarFlag = true;
    Enter("LOBBYROUTER", {}, {"WAIT_PLAYERS", "WAIT_HOST", "CHOOSE_CAR", "AUTO_BALANCE"});
    Update();
    EXPECT_EQ(RootExit(), Out("CHOOSE_CAR"));
    // The choose-car flag and code 4 are both still set, and the admin ignores them: its route
    // depends only on whether the game is public.
    for (bool isPublic : {true, false})
    {
        Admin(isPublic);
        Enter("LOBBYROUTER", {}, {"WAIT_PLAYERS", "WAIT_HOST", "CHOOSE_CAR", "AUTO_BALANCE"});
        Update();
        EXPECT_EQ(RootExit(), Out(isPublic ? "WAIT_PLAYERS" : "WAIT_HOST"));
    }
}

TEST_F(LobbyTest, LeaveRequestsAreReadOnceAndHonouredWhereTheyMayBe)
{
    Admin();
    Players(2);
    // The flag is present but false. It is consumed like a true one, and only its value decides
    // whether to leave.
    O().sessionFlags["Action_LeaveGame"] = false;
    RunPhase("WAITFORPLAYE", kWaitPlayersExits);
    EXPECT_FALSE(Finished());
    EXPECT_TRUE(O().sessionFlags.empty());
    O().sessionFlags["Action_LeaveGame"] = true;
    Update();
    EXPECT_EQ(RootExit(), Out("LEAVE_GAME"));

    // The auto-balance is locked: no leaving.
    Players(1);
    O().countdown = 3.0f;
    Enter("AUTOBALANCET", {}, kBalanceExits);
    Update();
    EXPECT_EQ(O().lockFlags.back(), true);
}

TEST_F(LobbyTest, AutoBalanceWaitsThenSwitchesSidesAndAnnouncesTheResult)
{
    Admin();
    Players(4);
    for (uint32_t i = 0; i < 4; ++i)
        O().players[i] = {true, i < 2, 1, 1};
    O().countdown = 0.0f;
    O().visibility = 0;
    Enter("AUTOBALANCET", {}, kBalanceExits);
    Update(2);
    // The phase sets its own 5 second pause and moves nobody while it runs.
    EXPECT_EQ(O().countdown, 5.0f);
    EXPECT_TRUE(O().teamMoves.empty());
    // The pause is over, but the visibility is still open. Balancing waits for the closed lobby,
    // since a player joining halfway would upset the teams.
    O().countdown = 0.0f;
    Update();
    EXPECT_TRUE(O().teamMoves.empty()) << "visibility not closed";
    O().visibility = 1;
    Update();
    // Each pair is a player index and whether that player becomes a cop, so all four change over.
    EXPECT_EQ(O().teamMoves,
              (std::vector<std::pair<uint32_t, bool>>{{0, false}, {1, false}, {2, true}, {3, true}}));
    EXPECT_EQ(game->lobbyPhaseString, 251482u);
    Update(2);
    EXPECT_FALSE(O().autobalanceComplete) << "the sides have not changed yet";
    // The fake records the moves without carrying them out. The phase goes by the sides it reads
    // back, so completion comes only once these match what it asked for.
    for (uint32_t i = 0; i < 4; ++i)
        O().players[i].cop = i >= 2;
    Update();
    EXPECT_TRUE(O().autobalanceComplete);
    EXPECT_EQ(Net().input.outgoingMessages.list.count, 1);
    const auto* m = static_cast<const NetworkMessage*>(Net().input.outgoingMessages.list.entries[0].data);
    EXPECT_EQ(m->GetChannel(), 2u);
    EXPECT_EQ(m->GetType(), 39u);
    // The posting flag must be down again after the message has been queued.
    EXPECT_EQ(Net().input.outgoingMessages.flags & NetworkModuleInput::kPosting, 0);
    EXPECT_EQ(O().countdown, 5.0f) << "the pause after the balance";
    Update();
    EXPECT_FALSE(Finished());
    // Ends the second pause; the phase exits only after both pauses and the message.
    O().countdown = 0.0f;
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));

    // One player is below the minimum of two, so the phase gives up by REQ_NOT_MET when the pause
    // ends.
    Players(1);
    O().visibility = 1;
    Enter("AUTOBALANCET", {}, kBalanceExits);
    Update();
    O().countdown = 0.0f;
    Update(2);
    EXPECT_EQ(RootExit(), Out("REQ_NOT_MET"));
}

TEST_F(LobbyTest, MidGameLobbySendsTheStartOnceAndTheHostsCompetitorRequests)
{
    Admin();
    Players(3);
    OnlineStateSeam::Game(Net().module).currentGameState = NetworkModule::kInGameState;
    RunPhase("MIDGAMELOBBY", kMidGameExits);
    EXPECT_EQ(game->lobbyPhaseString, 264327u);
    // The first frame sends one request, which is left pending. While it is pending nothing else
    // goes to the host, and once it has completed it is not sent again.
    const auto requests = Net().Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 27u);
    EXPECT_EQ(requests[0].bytes.size(), 12u);
    Update(2);
    EXPECT_EQ(Net().Requests().size(), 1u) << "pending: no other host task";
    Net().Complete(requests[0].id, 0);
    Update(2);
    EXPECT_EQ(Net().Requests().size(), 1u) << "the start goes once";

    // A challenge runs: one kind-48 request per participating competitor, with its player id.
    Net().input.requests.list.Reset();
    game->challengeActive = true;
    // Four participants are named, but competitor 1 is made inactive below and competitor 3 was
    // never filled by Players(3). That leaves 0 and 2, hence two requests with ids 500 and 502.
    game->participants = {0, 1, 2, 3};
    O().competitors[1].active = false;
    O().percentComplete = 0.5f;
    Update();
    const auto starts = Net().Requests();
    ASSERT_EQ(starts.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(starts[i].kind, 48u);
        ASSERT_EQ(starts[i].bytes.size(), 16u);
        uint32_t id = 0;
        // The player id is in the last 4 of the 16 bytes. Copying it out avoids reading a possibly
        // unaligned address.
        std::memcpy(&id, starts[i].bytes.data() + 12, 4);
        EXPECT_EQ(id, i == 0 ? 500u : 502u);
    }
    EXPECT_EQ(game->lobbyPhaseString, 821159u);

    O().sessionFlags["Action_LeaveGame"] = true;
    Update();
    Net().Complete(starts[1].id, 0);
    Update(2);
    EXPECT_EQ(RootExit(), Out("LEAVE"));

    // With the game no longer in progress there is nothing to wait for, and the phase exits on its
    // first frame.
    OnlineStateSeam::Game(Net().module).currentGameState = 0;
    RunPhase("MIDGAMELOBBY", kMidGameExits);
    EXPECT_EQ(RootExit(), Out("EXIT"));
}

TEST_F(LobbyTest, LobbyLeavesWhenOfflineAndRefreshesTheSelectedEventOnline)
{
    struct Case
    {
        bool failed;
        const char* exit;
    };
    // No role is set before this loop, so the machine is offline. The peer failure flag then only
    // chooses between the two exits; the clean-up calls are the same.
    for (const Case c : {Case{false, "EXIT_LEAVE"}, Case{true, "EXIT_P2PFAIL"}})
    {
        game->calls.clear();
        game->challengeActive = true;
        O().peerFailed = c.failed;
        Enter("LOBBY", {}, {"EXIT_LEAVE", "EXIT_P2PFAIL"});
        Update();
        EXPECT_EQ(RootExit(), Out(c.exit));
        EXPECT_TRUE(game->Called("endChallenge(1)"));
        EXPECT_EQ(game->CallsStartingWith("enterLobby"), std::vector<std::string>{"enterLobby()"});
        EXPECT_TRUE(game->Called("leaveLobby()"));
        EXPECT_TRUE(game->Called("resetSelectedEvent()"));
    }
    game->calls.clear();
    game->challengeActive = false;
    Client();
    // The event and car tier come from game attributes as text and must arrive in the calls below
    // as the numbers 77 and 3.
    Net().SetGameAttribute("event", "77");
    Net().SetGameAttribute("cartier", "3");
    O().localPlayerAttributes["cop"] = "1";
    game->selectedCarTier = 3;
    Enter("LOBBY", {}, {"EXIT_LEAVE", "EXIT_P2PFAIL"});
    Update(2);
    EXPECT_FALSE(Finished());
    EXPECT_EQ(game->CallsStartingWith("setSelectedEvent").back(), "setSelectedEvent(77,1,1)");
    EXPECT_EQ(game->CallsStartingWith("setSelectedCarTier").back(), "setSelectedCarTier(3)");
    EXPECT_TRUE(game->CallsStartingWith("selectDefaultVehicle").empty()) << "not in progress";
    // A default vehicle is chosen only once the game is in progress, here for car tier 3.
    OnlineStateSeam::Game(Net().module).currentGameState = NetworkModule::kInGameState;
    Update();
    EXPECT_EQ(game->CallsStartingWith("selectDefaultVehicle"),
              std::vector<std::string>{"selectDefaultVehicle(3,649109)"});
    // With a vehicle selected the choice must not be repeated, so the count stays at 1.
    O().selectedVehicle = true;
    Update();
    EXPECT_EQ(game->CallsStartingWith("selectDefaultVehicle").size(), 1u);
}

TEST_F(LobbyTest, JoinedInProgressKeepsTheEventAndAWaitingLobbyDecidesIt)
{
    Client();
    OnlineStateSeam::Game(Net().module).currentGameState = NetworkModule::kInGameState;
    game->challengeActive = true;
    game->participating = true;
    FlowLobbyMode lobbyMode;
    // Event 88 differs from 77 in having this flag set. The game is in progress, yet no default
    // vehicle may be chosen for it.
    lobbyMode.lobbyFlag = true;
    O().eventModes[88] = lobbyMode;
    Net().SetGameAttribute("event", "88");
    Enter("LOBBY", {}, {"EXIT_LEAVE", "EXIT_P2PFAIL"});
    Update(3);
    EXPECT_FALSE(game->Called("resetSelectedEvent()"));
    EXPECT_TRUE(game->CallsStartingWith("selectDefaultVehicle").empty()) << "the event is decided";
}

TEST_F(LobbyTest, LockUnlockModeAndAdminTests)
{
    Admin();
    Enter("LOCKLOBBY");
    Update(2);
    EXPECT_TRUE(O().lobbyLockFlag);
    EXPECT_FALSE(Finished());
    // Setting the lock flag is only the request; the phase ends when the visibility has become 1.
    // Unlocking below waits in the same way for 4.
    O().visibility = 1;
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));

    Enter("UNLOCKLOBBY");
    Update(2);
    EXPECT_FALSE(O().lobbyLockFlag);
    EXPECT_FALSE(Finished()) << "still closed to joins";
    O().visibility = 4;
    Update();
    EXPECT_EQ(RootExit(), Out("EXIT"));

    Enter("LOBBYMODE");
    Update();
    EXPECT_TRUE(game->Called("enterLobbyMode()"));
    EXPECT_EQ(RootExit(), Out("EXIT"));

    for (bool admin : {true, false})
    {
        // Only the third argument changes, so the answer must come from the admin role and not
        // from the second one.
        Net().SetOnline(true, false, admin);
        Enter("ISGAMEADMIN", {}, {"TRUE", "FALSE"});
        Update();
        EXPECT_EQ(RootExit(), Out(admin ? "TRUE" : "FALSE"));
    }

    Enter("ISAUTOLOBBY", {}, {"TRUE", "FALSE"});
    Update(2);
    EXPECT_FALSE(Finished()) << "no visibility attribute yet";
    // Until this attribute exists the public flag is not known, and answering early could send the
    // flow to the wrong lobby.
    Net().SetGameAttribute("visibility", "4");
    O().publicGame = true;
    Update();
    EXPECT_EQ(RootExit(), Out("TRUE"));
}

TEST_F(LobbyTest, ModeChangeWaitsForThePlaylistAndTheCapacity)
{
    Client();
    // The 6 in the playlist entry is not the capacity waited for: gameMaxPlayers is 6 as well and
    // the phase still waits. The limit comes from event 77's mode, 2 + 2 = 4.
    game->playlists.push_back({9, 6, {77}});
    O().pendingPlaylist = 9;
    O().gameMaxPlayers = 6;
    Net().SetGameAttribute("playlist", "8");
    Enter("WAITFORMODEC", {}, {"Exit"});
    Update(2);
    EXPECT_FALSE(Finished());
    Net().SetGameAttribute("playlist", "9");
    Update();
    EXPECT_FALSE(Finished()) << "6 players against min(8, 2 + 2)";
    O().gameMaxPlayers = 4;
    Update();
    EXPECT_EQ(RootExit(), Out("Exit"));
}

TEST_F(LobbyTest, BackToLobbyPassesTheSectionAndWaitsForTheRoute)
{
    // Index 2 of 3 means the route has a section left. The phase finishes when the index reaches
    // the count.
    O().routeIndex = 2;
    O().routeCount = 3;
    Enter("BACK2LOBBY");
    Update();
    Update(2);
    // Three updates have run, and each call was made once.
    EXPECT_EQ(game->Count("setReturnToLobby()"), 1u);
    EXPECT_EQ(game->Count("passCurrentRouteSection()"), 1u);
    EXPECT_NE(Phase(), uint32_t(kHSMFinished));
    O().routeIndex = 3;
    Update();
    EXPECT_EQ(Phase(), uint32_t(kHSMFinished));
}
TEST_F(LobbyTest, EmptyLinksAnswerNo)
{
    FlowOnlineLinks& links = GetFlowOnlineLinks();
    // With the hook gone, the flag set below can no longer be seen and must read as not set.
    links.isChooseCarFlagSet = nullptr;
    links.isCompetitorReady = nullptr;
    O().chooseCarFlag = true;
    // No choose-car answer: a client goes by the host's code.
    Client();
    O().hostLobbyState = 2;
    Enter("LOBBYROUTER", {}, {"WAIT_PLAYERS", "WAIT_HOST", "CHOOSE_CAR", "AUTO_BALANCE"});
    Update();
    EXPECT_EQ(RootExit(), Out("WAIT_PLAYERS"));
    // No ready answer: nobody is ready, so no countdown.
    Admin(true);
    Players(2);
    RunPhase("WAITFORPLAYE", kWaitPlayersExits);
    Update(2);
    EXPECT_EQ(O().countdown, -1.0f) << "untouched: no countdown starts";
    // No mode answer: the mode change waits.
    links.getEventModeLimits = nullptr;
    game->playlists.push_back({9, 4, {77}});
    O().pendingPlaylist = 9;
    // A capacity of 0 shows that missing limits are not taken as a limit of 0, which would match
    // and end the wait.
    O().gameMaxPlayers = 0;
    Net().SetGameAttribute("playlist", "9");
    Enter("WAITFORMODEC", {}, {"Exit"});
    Update(2);
    EXPECT_FALSE(Finished());
}
} // namespace
