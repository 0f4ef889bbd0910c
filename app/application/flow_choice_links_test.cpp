/*
 * Drives the choice links inside a whole GameApplication and compares them with the game logic and
 * view model state they stand for. The tests either call a link and read the field behind it, or
 * write the field and read it through the link. Two helper classes put test vehicles and
 * challenges into the application for one scope and take them out in their destructors. That test
 * data lives in local objects, so it has to be declared before whatever points into it and
 * detached before it goes.
 */
#include "app/application/flow_choice_links.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/application/game_application_test_support.h"
#include "flow/behaviours/flow_game_links.h"
#include "gamelogic/challenge_test_support.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/managers_test_support.h"
#include "gamelogic/modes/mode_test_data.h"
#include "ui/pages/page_runner_host.h"
#include "ui/viewmodels/managers/car_select_test_support.h"

namespace
{
// The table is shared and outlives the application, which lets the first test look at it again
// after the application is destroyed.
const FlowOnlineLinks& ChoiceLinks()
{
    return GetFlowOnlineLinks();
}

// A vehicle list held by the application's race-car module for the length of a test.
class ChoiceTestVehicles
{
public:
    ChoiceTestVehicles(GameApplication& app, const std::vector<CarSelectTesting::Car>& cars) : m_app(app)
    {
        m_world.SetVehicles(cars);
        DovResource::THandle list;
        // The handle points straight at the block inside m_world, so the list is usable only while
        // m_world exists.
        list.entry.Set(reinterpret_cast<ResourceEntry*>(m_world.block));
        EXPECT_TRUE(m_app.raceCar.vehicleList.AddList(list));
    }
    // Members are destroyed after this body has run, so the list is let go while the block it
    // points into is still there.
    ~ChoiceTestVehicles() { m_app.raceCar.vehicleList.Release(); }
    // A copy would release the same module's list a second time.
    ChoiceTestVehicles(const ChoiceTestVehicles&) = delete;
    ChoiceTestVehicles& operator=(const ChoiceTestVehicles&) = delete;

private:
    GameApplication& m_app;
    CarSelectTesting::World m_world;
};

// The challenge table the challenge manager holds for the length of a test.
class ChoiceTestChallenges
{
public:
    ChoiceTestChallenges(ChallengeManager& challenges, const DovResource::THandle& table)
        : m_challenges(challenges), m_state(challenges.state)
    {
        EXPECT_TRUE(m_challenges.instanceIndex.Build(table));
        // The index is built directly from the table, so the manager's state is set by hand as
        // well. The old value was already taken in the initialiser list, before this line
        // overwrites it.
        m_challenges.state = 3;
    }
    // The state goes back to its saved value, but the index is left empty whatever it held before.
    ~ChoiceTestChallenges()
    {
        m_challenges.instanceIndex.Clear();
        m_challenges.state = m_state;
    }
    ChoiceTestChallenges(const ChoiceTestChallenges&) = delete;
    ChoiceTestChallenges& operator=(const ChoiceTestChallenges&) = delete;

private:
    ChallengeManager& m_challenges;
    uint32_t m_state;
};
} // namespace

TEST_F(GameApplicationTest, FlowChoiceLinksAreFilledInTheGameAndGoWithIt)
{
    {
        Initialise();
        const FlowOnlineLinks& l = ChoiceLinks();
        // Each entry is paired with its name so that a failure says which link is unset.
        const std::vector<std::pair<const char*, bool>> filled = {
            {"refreshCarSelectList", l.refreshCarSelectList != nullptr},
            {"getUnlockedCars", l.getUnlockedCars != nullptr},
            {"setUnlockNoticeCar", l.setUnlockNoticeCar != nullptr},
            {"getOnlineEventId", l.getOnlineEventId != nullptr},
            {"getCarChoiceSeconds", l.getCarChoiceSeconds != nullptr},
            {"setLobbyChoiceFlag", l.setLobbyChoiceFlag != nullptr},
            {"setGameLogicChoiceFlag", l.setGameLogicChoiceFlag != nullptr},
            {"setChoosingCar", l.setChoosingCar != nullptr},
            {"setSelectedEvent", l.setSelectedEvent != nullptr},
            {"getEventCopSide", l.getEventCopSide != nullptr},
            {"setLocalCompetitorCop", l.setLocalCompetitorCop != nullptr},
            {"getInviteTarget", l.getInviteTarget != nullptr},
            {"setInviteTarget", l.setInviteTarget != nullptr},
            {"setBrowserJoin", l.setBrowserJoin != nullptr},
            {"getBrowserCommand", l.getBrowserCommand != nullptr},
            {"clearBrowserCommand", l.clearBrowserCommand != nullptr},
        };
        for (const auto& [name, set] : filled)
            EXPECT_TRUE(set) << name;
        // The online links' own entries are still there beside them.
        EXPECT_NE(l.showCarSelect, nullptr);
    }
    // Calling the destructor directly ends the application but keeps its storage, so the table can
    // be examined with no application alive. The placement new at the end builds a new one in the
    // same storage, and app points to a live object again for the fixture.
    app->~GameApplication();
    const FlowOnlineLinks& l = ChoiceLinks();
    for (const bool set : {l.refreshCarSelectList != nullptr, l.getUnlockedCars != nullptr,
                           l.setUnlockNoticeCar != nullptr, l.getOnlineEventId != nullptr,
                           l.getCarChoiceSeconds != nullptr, l.setLobbyChoiceFlag != nullptr,
                           l.setGameLogicChoiceFlag != nullptr, l.setChoosingCar != nullptr,
                           l.setSelectedEvent != nullptr, l.getEventCopSide != nullptr,
                           l.setLocalCompetitorCop != nullptr, l.getInviteTarget != nullptr,
                           l.setInviteTarget != nullptr, l.setBrowserJoin != nullptr,
                           l.getBrowserCommand != nullptr, l.clearBrowserCommand != nullptr})
        EXPECT_FALSE(set) << "the links go with the application";
    new (app) GameApplication();
}

// The list the car-select manager builds is what the screen's tier strip counts; the unlock
// screen's new cars are the list the unlock select starts from, and the notice shows one of them
// with the bounty the unlock table gives it.
TEST_F(GameApplicationTest, FlowChoiceLinksCountTheCarListAndShowTheUnlockedCar)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    ASSERT_NE(logic.viewModelSet, nullptr);
    DovViewModels::CarSelectViewModel& screen = logic.viewModelSet->carSelect;
    using CarSelectTesting::kSelectable;
    ChoiceTestVehicles vehicles(*app, {{40, 4, kSelectable}, {41, 4, kSelectable}, {42, 4, kSelectable},
                                 {50, 6, kSelectable}, {51, 6, kSelectable}});

    // Car 77 is not in the vehicle list, so five ids give four entries: 41, 40 and 42 in tier 4,
    // and 50 in tier 6. Car 51 is in the vehicle list but was not asked for, so tier 6 counts one
    // car.
    const uint32_t mixed[] = {41, 50, 40, 42, 77};
    ChoiceLinks().beginCarUnlockSelect(mixed, 5, 6011);
    ASSERT_EQ(logic.carSelect.GetEntryCount(), 4u) << "a car the list lacks is left out";
    ChoiceLinks().refreshCarSelectList();
    ASSERT_EQ(screen.tierCount, 2u);
    EXPECT_EQ(screen.tiers[0].tier, 4u);
    EXPECT_EQ(screen.tiers[0].carCount, 3u);
    EXPECT_EQ(screen.tiers[0].unlockedCount, 3);
    EXPECT_EQ(screen.tiers[1].tier, 6u);
    EXPECT_EQ(screen.tiers[1].carCount, 1u);
    EXPECT_EQ(screen.tiers[1].unlockedCount, 1);
    // Both cars are in tier 6, which already counted one car. A refresh that added to the old
    // count would show three cars there and keep tier 4 as well.
    const uint32_t sixes[] = {51, 50};
    ChoiceLinks().beginCarUnlockSelect(sixes, 2, 6012);
    ChoiceLinks().refreshCarSelectList();
    ASSERT_EQ(screen.tierCount, 1u) << "counted afresh, not added to";
    EXPECT_EQ(screen.tiers[0].tier, 6u);
    EXPECT_EQ(screen.tiers[0].carCount, 2u);
    // A list of one car holds a current car; an empty one none.
    const uint32_t one[] = {50};
    ChoiceLinks().beginCarUnlockSelect(one, 1, 6013);
    ASSERT_EQ(logic.carSelect.GetEntryCount(), 1u);
    EXPECT_TRUE(ChoiceLinks().hasCurrentCar());
    // A null list is accepted with a count of zero.
    ChoiceLinks().beginCarUnlockSelect(nullptr, 0, 6014);
    EXPECT_FALSE(ChoiceLinks().hasCurrentCar());

    // The unlock screen's new cars, in order, copied only as far as there is room.
    DovViewModels::UnlocksViewModel& unlocks = logic.viewModelSet->unlocks;
    const uint32_t fresh[] = {815, 602, 9031};
    std::memcpy(unlocks.vehicleUnlocks, fresh, sizeof fresh);
    unlocks.vehicleCount = 3;
    // The ones mark what the link leaves alone: three ids are copied and the last two places keep
    // their 1.
    uint32_t ids[5] = {1, 1, 1, 1, 1};
    EXPECT_EQ(ChoiceLinks().getUnlockedCars(ids, 5), 3u);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + 5), (std::vector<uint32_t>{815, 602, 9031, 1, 1}));
    // The array has one place more than the capacity passed. The link copies min(3, 2) ids, so the
    // last place keeps its 7, yet it returns 3. A caller must therefore limit its reading to its
    // own capacity and not to the returned count.
    uint32_t room[3] = {7, 7, 7};
    EXPECT_EQ(ChoiceLinks().getUnlockedCars(room, 2), 3u) << "the count is the list's";
    EXPECT_EQ(std::vector<uint32_t>(room, room + 3), (std::vector<uint32_t>{815, 602, 7}));

    // The notice: the car and its smallest unlock bounty from the unlock table.
    managers_test::TableData table;
    // Car 602 has two rows, and the smaller bounty comes second, so taking the first row would
    // give 48500 instead of 23750.
    logic.unlocks.table = table.UnlockTable({{11, 602, 48500}, {12, 602, 23750}, {13, 815, 91000}});
    // The indexes are made from the table, so they have to be rebuilt whenever the table is
    // changed.
    ASSERT_TRUE(logic.unlocks.BuildIndexes());
    ChoiceLinks().setUnlockNoticeCar(602);
    EXPECT_EQ(unlocks.vehicleUnlock, 602u);
    EXPECT_EQ(unlocks.vehicleBounty, 23750);
    // The bounty of 602 is still on show at this point, so the 0 below proves that a car without
    // rows clears it.
    ChoiceLinks().setUnlockNoticeCar(9031);
    EXPECT_EQ(unlocks.vehicleUnlock, 9031u);
    EXPECT_EQ(unlocks.vehicleBounty, 0) << "a car without unlock entries has no bounty";
    ChoiceLinks().setUnlockNoticeCar(815);
    EXPECT_EQ(unlocks.vehicleBounty, 91000);
    // The rows belong to the local table object, so the manager gets an empty handle and rebuilds
    // its indexes before that object is destroyed.
    logic.unlocks.table = {};
    logic.unlocks.BuildIndexes();
}

// The event chosen for play, by the lobby or the pages' commands, is the one the car select and
// the car choice read; its challenge's car gives its side, and the side goes to the local
// competitor alone.
TEST_F(GameApplicationTest, FlowChoiceLinksSelectTheEventAndItsSide)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    SelectedEventState& selected = logic.selectedEvent;
    // A time to beat is set first so that the selection can be seen to drop it.
    selected.SetTimeToBeat(71.5);
    // The online argument ends up in fromParameters. The second selection below reverses both
    // flags, so neither check can pass on a value left from the first.
    ChoiceLinks().setSelectedEvent(7731, true, false);
    EXPECT_EQ(selected.eventId, 7731u);
    EXPECT_EQ(selected.asCop, 1u);
    EXPECT_EQ(selected.fromParameters, 0u);
    EXPECT_FALSE(selected.HasTimeToBeat()) << "the record starts afresh";
    EXPECT_EQ(ChoiceLinks().getOnlineEventId(), 7731u);
    ChoiceLinks().setSelectedEvent(452, false, true);
    EXPECT_EQ(selected.eventId, 452u);
    EXPECT_EQ(selected.asCop, 0u);
    EXPECT_EQ(selected.fromParameters, 1u);
    EXPECT_EQ(ChoiceLinks().getOnlineEventId(), 452u);

    using CarSelectTesting::kCop;
    using CarSelectTesting::kSelectable;
    // Only 701 carries the cop flag, so the side must come from the vehicle list and not from the
    // challenge.
    ChoiceTestVehicles vehicles(*app, {{701, 2, uint8_t(kSelectable | kCop)}, {702, 2, kSelectable}});
    challenge_test::ChallengeData data;
    challenge_test::InstanceValues noCar{61};
    challenge_test::InstanceValues copCar{62};
    copCar.car = 701;
    challenge_test::InstanceValues racerCar{63};
    racerCar.car = 702;
    challenge_test::InstanceValues unknownCar{65};
    unknownCar.car = 9999;
    // The index is built over data's table. Data is declared first and so destroyed last, after
    // this object has cleared the index.
    ChoiceTestChallenges challenges(logic.challenges, data.Table({noCar, copCar, racerCar, unknownCar}));
    struct Case
    {
        uint32_t event;
        uint32_t side;
    };
    // The link passes on 0 and 1 and turns other results into 2. Event 61 has no car and 64 is not
    // in the table, so both give 2. Event 62 uses cop car 701 and gives 1, and 63 uses 702 and
    // gives 0. Event 65 names a car the vehicle list lacks, which counts as 0 and not as 2.
    for (const Case c : {Case{61, 2}, Case{62, 1}, Case{63, 0}, Case{64, 2}, Case{65, 0}})
        EXPECT_EQ(ChoiceLinks().getEventCopSide(c.event), c.side) << c.event;

    ChoiceLinks().setLocalCompetitorCop(true); // no local competitor yet: nothing to change
    // The AI competitor is added first, so a link that changed the first record instead of the one
    // at localIndex would be caught.
    const int32_t ai = logic.competitors.AddCompetitor(kCompetitorAI, -1, 1, false);
    const int32_t local = logic.competitors.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
    ASSERT_GE(ai, 0);
    ASSERT_EQ(logic.competitors.localIndex, local);
    ChoiceLinks().setLocalCompetitorCop(true);
    EXPECT_EQ(logic.competitors.records[local].isCop, 1u);
    EXPECT_EQ(logic.competitors.records[ai].isCop, 0u) << "only the local competitor changes sides";
    // The side is set back as well, because the link must write both values and not just turn the
    // flag on.
    ChoiceLinks().setLocalCompetitorCop(false);
    EXPECT_EQ(logic.competitors.records[local].isCop, 0u);
}

// The car choice of an online lobby: the event's game mode gives the time of the lobby's kind,
// and the lobby, its screen and its car-select flag follow the choice.
TEST_F(GameApplicationTest, FlowChoiceLinksTimeTheCarChoiceAndMarkTheLobby)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    mode_test::GameModeData data;
    mode_test::GameModeData::Mode timed{31};
    timed.publicCarSeconds = 37;
    timed.privateCarSeconds = 94;
    mode_test::GameModeData::Mode untimed{32};
    // The mode manager's list is replaced by one from local data, so the old handle is kept and
    // put back once the cases have run.
    const DovResource::THandle previousList = logic.modes.gameModeLists[0];
    logic.modes.gameModeLists[0] = data.AddList({data.AddMode(untimed), data.AddMode(timed)});
    // Challenge 303 names mode 33, which is not in the list above, and 304 is left out of the
    // table altogether.
    ChoiceTestChallenges challenges(logic.challenges, data.ChallengeTable({{301, data.AddChallenge(31)},
                                                                     {302, data.AddChallenge(32)},
                                                                     {303, data.AddChallenge(33)}}));
    struct Case
    {
        uint32_t challenge;
        bool publicGame;
        bool found;
        uint32_t seconds;
    };
    // Challenge 301 leads to mode 31, which gives 37 seconds for a public game and 94 for a
    // private one. The other three fail at different steps: mode 32 has no times, mode 33 is not
    // found, and 304 has no challenge instance. Each of them returns false and leaves seconds at
    // 444, so a caller can set its own default before asking.
    for (const Case c : {Case{301, true, true, 37}, Case{301, false, true, 94}, Case{302, true, false, 444},
                         Case{303, false, false, 444}, Case{304, true, false, 444}})
    {
        uint32_t seconds = 444;
        EXPECT_EQ(ChoiceLinks().getCarChoiceSeconds(c.challenge, c.publicGame, seconds), c.found) << c.challenge;
        EXPECT_EQ(seconds, c.seconds) << c.challenge << " public " << c.publicGame;
    }
    logic.modes.gameModeLists[0] = previousList;

    LobbyManager& lobby = logic.lobby;
    ASSERT_NE(logic.viewModelSet, nullptr);
    DovViewModels::LobbyViewModel& screen = logic.viewModelSet->lobby;
    // Both flags must start off, or the true results below would prove nothing.
    ASSERT_FALSE(lobby.IsLaunched());
    ASSERT_FALSE(lobby.IsInCarSelect());
    // Team changes start allowed so that the false below has to come from the link.
    screen.CanChangeTeams = true;
    ChoiceLinks().setLobbyChoiceFlag(true);
    ChoiceLinks().setGameLogicChoiceFlag(false);
    ChoiceLinks().setChoosingCar(true);
    EXPECT_TRUE(lobby.IsLaunched()) << "closed to joiners";
    EXPECT_FALSE(screen.CanChangeTeams);
    EXPECT_TRUE(lobby.IsInCarSelect());
    ChoiceLinks().setChoosingCar(false);
    EXPECT_FALSE(lobby.IsInCarSelect()) << "the choice is over";
    EXPECT_TRUE(lobby.IsLaunched()) << "the lobby stays closed";
    ChoiceLinks().setGameLogicChoiceFlag(true);
    EXPECT_TRUE(screen.CanChangeTeams);
    ChoiceLinks().setLobbyChoiceFlag(false);
    EXPECT_FALSE(lobby.IsLaunched());
}

// What the pages' commands leave: the invite target, the game browser's join (by game id, the
// low 32 bits, or by user id, the other left as it was) and the pending command link itself.
TEST_F(GameApplicationTest, FlowChoiceLinksKeepTheInviteTheJoinAndTheCommandLink)
{
    Initialise();
    GameLogicModule& logic = app->gameLogic;
    EXPECT_EQ(ChoiceLinks().getInviteTarget(), 0u);
    // The id needs more than 32 bits, so a link that narrowed it would fail here.
    ChoiceLinks().setInviteTarget(0x00C0FFEE12345678ull);
    EXPECT_EQ(logic.inviteTarget, 0x00C0FFEE12345678ull);
    EXPECT_EQ(ChoiceLinks().getInviteTarget(), 0x00C0FFEE12345678ull);
    ChoiceLinks().setInviteTarget(0);
    EXPECT_EQ(logic.inviteTarget, 0u);

    using Join = GameLogicModuleData::PendingBrowserJoin;
    // The user id starts at 0x77 so that a join by game id can be seen to leave it alone.
    logic.pendingJoin = {Join::kNone, 0, 0x77};
    // The game id is narrowed to 32 bits: 0x100000C35 loses its leading 1 and is kept as 0xC35.
    ChoiceLinks().setBrowserJoin(Join::kByGameId, 0x100000C35ull);
    EXPECT_EQ(logic.pendingJoin.state, Join::kByGameId);
    EXPECT_EQ(logic.pendingJoin.gameId, 0xC35u);
    EXPECT_EQ(logic.pendingJoin.userId, 0x77u);
    // A user id keeps all its bits, and the game id of the earlier join stays behind. Only the
    // state tells which of the two ids is meant, so a reader must look at it first.
    ChoiceLinks().setBrowserJoin(Join::kByUserId, 0xABCDEF0123ull);
    EXPECT_EQ(logic.pendingJoin.state, Join::kByUserId);
    EXPECT_EQ(logic.pendingJoin.gameId, 0xC35u);
    EXPECT_EQ(logic.pendingJoin.userId, 0xABCDEF0123ull);
    EXPECT_EQ(GetFlowGameLinks().getPendingJoinUserId(), 0xABCDEF0123ull) << "the join state reads it";

    ASSERT_NE(logic.pageRunner, nullptr);
    PageRunner& pages = logic.pageRunner->runner;
    // The text marks the buffer, because a refused call must return before it writes anything.
    char out[64] = "untouched";
    bool fromGamePage = false;
    EXPECT_FALSE(ChoiceLinks().getBrowserCommand(out, sizeof out, fromGamePage)) << "nothing pending";
    EXPECT_STREQ(out, "untouched");
    ASSERT_TRUE(pages.SetCommandLink("Join?game_id=12&fenra_id=34"));
    ASSERT_TRUE(ChoiceLinks().getBrowserCommand(out, sizeof out, fromGamePage));
    EXPECT_STREQ(out, "Join?game_id=12&fenra_id=34");
    EXPECT_TRUE(fromGamePage) << "the runner shows only the game's own pages";
    // The link is 27 characters long and the buffer holds 8, so min(27, 7) characters are copied
    // and the last byte takes the terminator. The call still returns true, so a caller is not told
    // that the text was cut.
    char small[8];
    ASSERT_TRUE(ChoiceLinks().getBrowserCommand(small, sizeof small, fromGamePage));
    EXPECT_STREQ(small, "Join?ga") << "cut and terminated within the room";
    char single[1] = {'x'};
    ASSERT_TRUE(ChoiceLinks().getBrowserCommand(single, sizeof single, fromGamePage));
    EXPECT_EQ(single[0], 0) << "room for the end alone";
    // Zero room has to be refused before the link works out capacity - 1, which would wrap to a
    // huge size and let the whole text be copied.
    char none[1] = {'x'};
    EXPECT_FALSE(ChoiceLinks().getBrowserCommand(none, 0, fromGamePage)) << "no room at all";
    EXPECT_EQ(none[0], 'x');
    // Reading does not consume the link, so the same command is returned until clearBrowserCommand
    // is called.
    EXPECT_TRUE(ChoiceLinks().getBrowserCommand(out, sizeof out, fromGamePage)) << "reading leaves it pending";
    ChoiceLinks().clearBrowserCommand();
    EXPECT_EQ(pages.textSet, 0);
    EXPECT_STREQ(pages.text, "");
    EXPECT_FALSE(ChoiceLinks().getBrowserCommand(out, sizeof out, fromGamePage));

    // The longest link the runner keeps comes back whole.
    const std::string longest(PageRunner::kCommandLinkChars, 'x');
    // The prefix makes this text 16 characters longer than the runner keeps. SetCommandLink
    // accepts it all the same and drops the end.
    ASSERT_TRUE(pages.SetCommandLink(("Invite?ext_id=9&" + longest).c_str()));
    // One byte more than the longest kept link leaves room for the terminator, so the copy itself
    // cuts nothing.
    char whole[PageRunner::kCommandLinkChars + 1];
    ASSERT_TRUE(ChoiceLinks().getBrowserCommand(whole, sizeof whole, fromGamePage));
    EXPECT_EQ(std::strlen(whole), size_t(PageRunner::kCommandLinkChars));
    // The prefix is still in front, so the characters that were dropped came from the end.
    EXPECT_EQ(std::string(whole, 16), "Invite?ext_id=9&");
    ChoiceLinks().clearBrowserCommand();
}
