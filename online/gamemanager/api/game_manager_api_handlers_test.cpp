/*
 * Sends service notifications one at a time to a client that already holds a game, then compares
 * the traces they leave: the game's own data, the ordered log of its listener and the ordered
 * calls recorded by the mesh adapter. HandlerScene builds the game and wraps the common messages,
 * while GameLog turns callbacks into short strings, so an expected list fixes order, arguments and
 * silence at once. Most tests are tables with a fresh scene for each row. Where a scene lives
 * through several messages its log keeps growing unless the test clears it, so later expectations
 * include earlier events.
 */
#include "online/gamemanager/api/game_manager_api.h"

#include <string>
#include <vector>

#include "online/gamemanager/api/game_test_support.h"

#include <gtest/gtest.h>

// The service's notifications as sequences: what each one does to the client's game, which of
// the game's listeners hear it and what the mesh adapter is told.
namespace
{
using namespace Fenra;
using namespace Fenra::Testing;
using Calls = std::vector<std::string>;

// A null player becomes "none" because some callbacks do arrive without one: an admin migration to
// an unknown id is logged as "admins none 2 70004".
std::string IdOf(const GMAPI::Player* player)
{
    return player != nullptr ? std::to_string(player->getId()) : "none";
}

// Each callback appends exactly one string and changes nothing in the game. Comparing the whole
// list therefore also catches an extra, repeated or reordered callback, which separate flags would
// let through.
class GameLog final : public GMAPI::GameListener
{
public:
    void onPreGame(GMAPI::Game*) override { heard.push_back("preGame"); }
    void onGameStarted(GMAPI::Game*) override { heard.push_back("started"); }
    void onGameEnded(GMAPI::Game*) override { heard.push_back("ended"); }
    void onGameReset(GMAPI::Game*) override { heard.push_back("reset"); }
    void onReturnDedicatedServerToPool(GMAPI::Game*) override { heard.push_back("toPool"); }
    void onGameAttributeUpdated(GMAPI::Game*, const TdfStringMap& changed) override
    {
        // Logs how many attributes the message changed, not how many the game holds: a change of
        // "track" and "laps" reads "attributes 2".
        heard.push_back("attributes " + std::to_string(changed.mapSize()));
    }
    void onGameSettingUpdated(GMAPI::Game* game) override
    {
        // The value is read from the game, not from the message, so the log shows that the new
        // settings were stored before the listener was called. It prints in decimal: 0x2440
        // appears as 9280.
        heard.push_back("settings " + std::to_string(game->getGameSettings()));
    }
    void onPlayerCapacityUpdated(GMAPI::Game*) override { heard.push_back("capacity"); }
    void onGameTeamIdUpdated(GMAPI::Game*, uint16_t index, uint16_t id) override
    {
        heard.push_back("teamId " + std::to_string(index) + " " + std::to_string(id));
    }
    void onPlayerJoining(GMAPI::Player* player) override { heard.push_back("joining " + IdOf(player)); }
    void onPlayerJoiningQueue(GMAPI::Player* player) override { heard.push_back("joiningQueue " + IdOf(player)); }
    void onPlayerJoinComplete(GMAPI::Player* player) override { heard.push_back("joinComplete " + IdOf(player)); }
    void onQueueChanged(GMAPI::Game*) override { heard.push_back("queueChanged"); }
    void onPlayerJoinedFromQueue(GMAPI::Player* player) override { heard.push_back("fromQueue " + IdOf(player)); }
    void onPlayerRemoved(GMAPI::Game*, GMAPI::Player* player, Msg::PlayerRemovedReason reason,
                         uint16_t context) override
    {
        // Enum values are logged as their numbers. PLAYER_LEFT with title context 9 for player
        // 70004 gives "removed 70004 6 9".
        heard.push_back("removed " + IdOf(player) + " " + std::to_string(reason) + " " + std::to_string(context));
    }
    void onAdminListChanged(GMAPI::Game*, GMAPI::Player* player, Msg::UpdateAdminListOperation operation,
                            int64_t updater) override
    {
        heard.push_back("admins " + IdOf(player) + " " + std::to_string(operation) + " " + std::to_string(updater));
    }
    void onPlayerAttributesChanged(GMAPI::Player* player) override { heard.push_back("playerAttributes " + IdOf(player)); }
    void onPlayerTeamChanged(GMAPI::Player* player, uint16_t index, uint16_t id) override
    {
        // The index and id are logged as the callback passes them. For a team change these are the
        // team the player leaves, as the expectation "team 70002 2 9" shows for a move to index 0.
        heard.push_back("team " + IdOf(player) + " " + std::to_string(index) + " " + std::to_string(id));
    }
    void onPlayerCustomDataChanged(GMAPI::Player* player) override { heard.push_back("customData " + IdOf(player)); }
    void onHostMigrationStarted(GMAPI::Game* game) override
    {
        // The flag is sampled inside the callback, so the log keeps what a listener can see at
        // that moment, even if the game changes it right afterwards.
        heard.push_back(std::string("migrationStarted ") + (game->isPlatformHostMigrating() ? "platform" : "-"));
    }
    void onHostMigrationEnded(GMAPI::Game* game) override
    {
        // Both flags are logged because they do not clear together: at this point the general one
        // is already down while the platform one can still be up.
        heard.push_back(std::string("migrationEnded ") + (game->isHostMigrating() ? "migrating" : "-") + " " +
                        (game->isPlatformHostMigrating() ? "platform" : "-"));
    }
    Calls heard;
};

// The usual game 0x5150 (20816): the local racer (its state given) in slot 2, the host 70002
// in slot 0 (or the local racer hosting), 70004 queued; its listener logs, the adapter's
// calls start empty.
class HandlerScene : public ApiScene
{
public:
    // With the defaults the local racer is an active member of a peer hosted game that 70002
    // hosts. Tests vary the state because a queued racer's client leaves the adapter alone in many
    // cases, and the hosting flag and topology because removal and reset depend on them.
    explicit HandlerScene(Msg::PlayerState localState = Msg::ACTIVE_CONNECTED, bool localHosts = false,
                          GameNetworkTopology topology = CLIENT_SERVER_PEER_HOSTED)
    {
        // The game has to exist before a listener can be added to it, so nothing that happens
        // during set-up reaches the log.
        setUp(0x5150, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, localHosts,
              localState, topology);
        game = api().getGame(0x5150);
        // A non-fatal check, since gtest's ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_NE(game, nullptr);
        if (game != nullptr)
            game->addListener(&log);
        // Set-up itself talks to the adapter. Without this clear those calls would stand in front
        // of the ones a test expects.
        scene.adapter.calls.clear();
    }
    // The id and the message type have to belong together, for instance 21 with
    // NotifyPlayerJoining and 40 with NotifyPlayerRemoved. The first argument is 4 for each
    // notification sent here.
    void notify(uint32_t id, Tdf& message) { service().notify(4, id, message); }
    // The game id can be overridden so that a test can address a game the client does not hold.
    // The joiner's slot type is 0; a test that needs another type fills the message itself.
    void joining(int64_t id, Msg::PlayerState state, uint8_t slot, uint32_t gameId = 0x5150)
    {
        Msg::NotifyPlayerJoining joining(kTemporaryMemoryGroup);
        joining.setGameId(gameId);
        FillPlayer(joining.getJoiningPlayer(), {id, "Joiner", slot, state, 0, 0xFFFF, 0xFFFF});
        notify(21, joining);
    }
    void removed(int64_t id, Msg::PlayerRemovedReason reason = Msg::PLAYER_LEFT, uint16_t context = 0)
    {
        Msg::NotifyPlayerRemoved removed(kTemporaryMemoryGroup);
        removed.setGameId(0x5150);
        removed.setPlayerId(id);
        removed.setReason(reason);
        removed.setTitleContext(context);
        notify(40, removed);
    }
    // Goes through the notification and not through a setter, so using it to prepare a starting
    // state also fires callbacks. Clear the logs after such a preparation.
    void state(Msg::GameState state)
    {
        Msg::NotifyGameStateChange change(kTemporaryMemoryGroup);
        change.setGameId(0x5150);
        change.setNewGameState(state);
        notify(100, change);
    }
    // Returns the live list, not a snapshot: it grows with the next message and empties when the
    // adapter's calls are cleared.
    const Calls& adapterCalls() const { return scene.adapter.calls; }

    // Points at a game the API owns. It dangles once a message destroys the game, so after a
    // removal ask api().getGame() again and do not follow this pointer.
    GMAPI::Game* game = nullptr;
    GameLog log;
};

// What is told depends on the old state and on the local racer as well as on the new state.
// PRE_GAME to IN_GAME starts the game, MIGRATING to IN_GAME is silent, and a queued racer hears
// neither the start nor the end. A change to the state already held is silent too.
TEST(GameManagerApiHandlerTest, StateChangesTellTheListenersAndTheAdapterByTheNewState)
{
    const struct
    {
        Msg::GameState from;
        Msg::GameState to;
        // Decides between rows with equal states: IN_GAME to POST_GAME gives "ended" and "endGame"
        // for an active racer and nothing for a queued one.
        Msg::PlayerState local;
        Calls heard;
        Calls adapter;
    } rows[] = {
        {Msg::PRE_GAME, Msg::PRE_GAME, Msg::ACTIVE_CONNECTED, {}, {}},
        {Msg::PRE_GAME, Msg::IN_GAME, Msg::ACTIVE_CONNECTED, {"started"}, {"started 20816"}},
        {Msg::PRE_GAME, Msg::IN_GAME, Msg::QUEUED, {}, {}},
        {Msg::MIGRATING, Msg::IN_GAME, Msg::ACTIVE_CONNECTED, {}, {}},
        {Msg::IN_GAME, Msg::POST_GAME, Msg::ACTIVE_CONNECTED, {"ended"}, {"endGame"}},
        {Msg::IN_GAME, Msg::POST_GAME, Msg::QUEUED, {}, {}},
        {Msg::POST_GAME, Msg::RESETABLE, Msg::ACTIVE_CONNECTED, {"toPool"}, {}},
        {Msg::POST_GAME, Msg::REPLAY_SETUP, Msg::ACTIVE_CONNECTED, {}, {"prepareReplay"}},
        {Msg::POST_GAME, Msg::REPLAY_SETUP, Msg::QUEUED, {}, {}},
        {Msg::INITIALIZING, Msg::PRE_GAME, Msg::ACTIVE_CONNECTED, {"preGame"}, {}},
        {Msg::PRE_GAME, Msg::INITIALIZING, Msg::ACTIVE_CONNECTED, {}, {}},
        {Msg::PRE_GAME, Msg::NEW_STATE, Msg::ACTIVE_CONNECTED, {}, {}},
        {Msg::PRE_GAME, Msg::DESTRUCTING, Msg::ACTIVE_CONNECTED, {}, {}},
        {Msg::PRE_GAME, Msg::MIGRATING, Msg::ACTIVE_CONNECTED, {}, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to) + " local " +
                     std::to_string(row.local));
        HandlerScene s(row.local);
        // The starting state is reached by a notification as well, which can leave its own
        // entries. Both logs are cleared next so that just the second change is measured.
        s.state(row.from);
        s.log.heard.clear();
        s.scene.adapter.calls.clear();
        s.state(row.to);
        EXPECT_EQ(s.game->getGameState(), row.to) << "stored in every case";
        EXPECT_EQ(s.log.heard, row.heard);
        EXPECT_EQ(s.adapterCalls(), row.adapter);
    }
}

// INITIALIZING is reported as a reset only while one is pending. The pending flag is raised by
// resetGame() and lowered by that state change, so each request yields one "reset".
TEST(GameManagerApiHandlerTest, ADedicatedServerResetHearsItsGameResetOnceItIsInitializingAgain)
{
    HandlerScene s(Msg::ACTIVE_CONNECTED, true, CLIENT_SERVER_DEDICATED);
    s.state(Msg::RESETABLE);
    // This call leaves the request open: the game reports itself as resetting until the service's
    // INITIALIZING arrives. The callback is left empty because the test looks at the flag and the
    // log.
    s.game->resetGame(GMAPI::GameCallback());
    EXPECT_TRUE(s.game->isResetting());
    // Drops the "toPool" that the first change to RESETABLE produced, so that the list starts with
    // the reset.
    s.log.heard.clear();
    s.state(Msg::INITIALIZING);
    EXPECT_EQ(s.log.heard, (Calls{"reset"}));
    EXPECT_FALSE(s.game->isResetting());
    s.state(Msg::RESETABLE);
    s.state(Msg::INITIALIZING);
    // The log was not cleared between the rounds: "reset" is from the first one, "toPool" from the
    // second RESETABLE, and the second INITIALIZING added nothing.
    EXPECT_EQ(s.log.heard, (Calls{"reset", "toPool"})) << "a second time without a reset asked for";
}

// The outcome depends on whether the id is already known, on the state in the message and on the
// local racer. A known queued member who arrives as connecting is promoted, and listeners hear the
// queue change before the player. The local racer's own entry changes nothing here while it is
// already active.
TEST(GameManagerApiHandlerTest, JoiningPlayersEnterTheRosterOrTheQueueAndAreConnected)
{
    const struct
    {
        const char* name;
        Msg::PlayerState local;
        bool localHosts;
        int64_t id;
        Msg::PlayerState state;
        uint8_t slot;
        Calls heard;
        Calls adapter;
        // Counts after the message. The scene starts with 2 active and 1 queued, or 1 and 2 when
        // the local racer is queued; so a new member seen by a queued racer ends at 2 and 2.
        uint16_t active;
        uint16_t queued;
    } rows[] = {
        {"a new member is connected", Msg::ACTIVE_CONNECTED, false, 70005, Msg::ACTIVE_CONNECTING, 3,
         {"joining 70005"}, {"connect 70005"}, 3, 1},
        {"the host connects a new member", Msg::ACTIVE_CONNECTED, true, 70005, Msg::ACTIVE_CONNECTING, 3,
         {"joining 70005"}, {"connect 70005"}, 3, 1},
        {"a queued local racer connects nobody", Msg::QUEUED, false, 70005, Msg::ACTIVE_CONNECTING, 3,
         {"joining 70005"}, {}, 2, 2},
        {"a new queued member", Msg::ACTIVE_CONNECTED, false, 70006, Msg::QUEUED, 0, {"joiningQueue 70006"}, {}, 2, 2},
        {"a reserved member is nobody yet", Msg::ACTIVE_CONNECTED, false, 70006, Msg::RESERVED, 4, {}, {}, 2, 1},
        {"the local racer's own queued entry", Msg::ACTIVE_CONNECTED, false, kLocalRacer, Msg::QUEUED, 0, {}, {}, 2,
         1},
        {"the local racer's own join", Msg::ACTIVE_CONNECTED, false, kLocalRacer, Msg::ACTIVE_CONNECTING, 2, {}, {}, 2,
         1},
        {"a queued member promoted", Msg::ACTIVE_CONNECTED, false, 70004, Msg::ACTIVE_CONNECTING, 4,
         {"queueChanged", "fromQueue 70004"}, {"connect 70004"}, 3, 0},
        {"a queued member seen queued again", Msg::ACTIVE_CONNECTED, false, 70004, Msg::QUEUED, 0, {}, {}, 2, 1},
        {"a known member seen again", Msg::ACTIVE_CONNECTED, false, 70002, Msg::ACTIVE_CONNECTED, 0, {},
         {"connect 70002"}, 2, 1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        HandlerScene s(row.local, row.localHosts);
        s.joining(row.id, row.state, row.slot);
        EXPECT_EQ(s.log.heard, row.heard);
        EXPECT_EQ(s.adapterCalls(), row.adapter);
        EXPECT_EQ(s.game->getActivePlayerCount(), row.active);
        // Shows just whether the queue has a first entry. Its exact length follows from the next
        // check, as the total covers active and queued players: after a promotion 3 + 0 = 3.
        EXPECT_EQ(s.game->getQueuedPlayerAt(0) != nullptr ? 1 : 0, row.queued > 0 ? 1 : 0);
        EXPECT_EQ(uint32_t(s.game->getPlayerCount()), uint32_t(row.active) + row.queued);
        // A game the client does not hold changes nothing.
        s.log.heard.clear();
        s.scene.adapter.calls.clear();
        s.joining(70007, Msg::ACTIVE_CONNECTING, 6, 0x9999);
        EXPECT_TRUE(s.log.heard.empty());
        EXPECT_TRUE(s.adapterCalls().empty());
    }
}

// A promotion must take its slot data from the joining message, not keep what the queue entry had.
// The message is built by hand because it needs slot type 1, which the scene's helper does not
// offer.
TEST(GameManagerApiHandlerTest, APromotedMemberTakesItsSlotTypeAndTeamCounts)
{
    HandlerScene s;
    Msg::NotifyPlayerJoining joining(kTemporaryMemoryGroup);
    joining.setGameId(0x5150);
    FillPlayer(joining.getJoiningPlayer(), {70004, "Avocet", 4, Msg::ACTIVE_CONNECTING, 1, 0xFFFF, 0xFFFF});
    // Read before the message, since the promotion itself raises this count. Slot type 1 is
    // SLOT_PRIVATE, so the same number serves as the index here.
    const uint16_t privateBefore = s.game->getSlotPlayerCount(1);
    s.notify(21, joining);
    GMAPI::Player* promoted = s.game->getActivePlayerById(70004) != nullptr
                                  ? s.game->findActivePlayerById(70004)
                                  : nullptr;
    // Null would mean the member never reached the active roster. The test has to stop then,
    // because the next lines follow the pointer.
    ASSERT_NE(promoted, nullptr);
    EXPECT_EQ(promoted->getSlotId(), 4u);
    EXPECT_EQ(promoted->getSlotType(), Msg::SLOT_PRIVATE);
    EXPECT_EQ(promoted->getState(), Msg::ACTIVE_CONNECTING);
    EXPECT_EQ(s.game->getSlotPlayerCount(1), privateBefore + 1);
    // 0xFFFF is the answer for a player who is not in the queue, which proves the old entry is
    // gone and not merely duplicated in the roster.
    EXPECT_EQ(s.game->getQueueIndex(promoted), 0xFFFFu);
}

// The local racer's promotion has two phases, unlike another member's. The queue change, new state
// and new slot apply at once, but "fromQueue" waits until the adapter reports the mesh as created,
// and a job keeps the set-up reason in between.
TEST(GameManagerApiHandlerTest, TheLocalRacerLeavingTheQueueIsSetUpAgainFromTheMesh)
{
    HandlerScene s(Msg::QUEUED);
    s.joining(kLocalRacer, Msg::ACTIVE_CONNECTING, 3);
    EXPECT_EQ(s.log.heard, (Calls{"queueChanged"}));
    EXPECT_EQ(s.adapterCalls(), (Calls{"mesh 20816 2 1"}));
    // The job exists just while the mesh is outstanding, so it has to be inspected before the
    // adapter answers.
    GMAPI::GameManagerApiJob* job = s.api().findJobForGame(0x5150);
    ASSERT_NE(job, nullptr);
    const auto* context = job->getSetupReason().getDatalessSetupContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->getSetupContext(), Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT);
    EXPECT_EQ(s.game->getLocalPlayer()->getState(), Msg::ACTIVE_CONNECTING);
    EXPECT_EQ(s.game->getLocalPlayer()->getSlotId(), 3u);
    // The recording adapter does not answer by itself, so the test plays its reply. Error 0 is
    // success: it completes the join, releases the job and lets listeners hear the player.
    s.scene.adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshCreated(s.game, NetworkAdapterError(0)); });
    EXPECT_EQ(s.log.heard, (Calls{"queueChanged", "fromQueue 70001"}));
    EXPECT_EQ(s.api().findJobForGame(0x5150), nullptr);
}

// An active member is logged as removed and reported lost to the adapter, while a queued one
// changes the queue instead. If the local racer is the one removed the whole game goes, and the
// mesh is torn down unless that racer was still queued and so has no mesh call to undo.
TEST(GameManagerApiHandlerTest, RemovedPlayersAreHeardThenDisconnectedAndGoOrTakeTheGameWithThem)
{
    const struct
    {
        const char* name;
        Msg::PlayerState local;
        bool localHosts;
        int64_t id;
        Calls heard;
        Calls adapter;
        // False for the rows that remove the local racer, hosting or not, active or queued.
        bool gameStays;
    } rows[] = {
        {"a queued member", Msg::ACTIVE_CONNECTED, false, 70004, {"removed 70004 6 9", "queueChanged"}, {}, true},
        {"a member", Msg::ACTIVE_CONNECTED, false, 70002, {"removed 70002 6 9"}, {"lost 70002"}, true},
        {"a member while queued", Msg::QUEUED, false, 70002, {"removed 70002 6 9"}, {}, true},
        {"the local racer", Msg::ACTIVE_CONNECTED, false, kLocalRacer, {"removed 70001 6 9"}, {"tear down 20816"},
         false},
        {"the hosting local racer", Msg::ACTIVE_CONNECTED, true, kLocalRacer, {"removed 70001 6 9"},
         {"tear down 20816"}, false},
        {"the queued local racer", Msg::QUEUED, false, kLocalRacer, {"removed 70001 6 9", "queueChanged"}, {}, false},
        {"somebody unknown", Msg::ACTIVE_CONNECTED, false, 79999, {}, {}, true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        HandlerScene s(row.local, row.localHosts);
        // Taken in advance because the message may destroy the game.
        const uint16_t before = s.game->getPlayerCount();
        s.removed(row.id, Msg::PLAYER_LEFT, 9);
        EXPECT_EQ(s.log.heard, row.heard);
        EXPECT_EQ(s.adapterCalls(), row.adapter);
        // The scene's game pointer is dead in these rows, so the checks use the API and the
        // destruction callback, and the row ends before the pointer is followed.
        if (!row.gameStays)
        {
            EXPECT_EQ(s.api().getGame(0x5150), nullptr);
            EXPECT_EQ(s.callbacks.destructing, (std::vector<uint32_t>{0x5150}));
            continue;
        }
        ASSERT_EQ(s.api().getGame(0x5150), s.game);
        EXPECT_EQ(s.game->findPlayerById(row.id), nullptr);
        // An empty expected log marks the unknown player, who leaves the count at 3. The other
        // surviving rows drop it to 2.
        EXPECT_EQ(s.game->getPlayerCount(), row.heard.empty() ? before : before - 1);
    }
}

// The migration type selects which host data moves. A platform-only migration leaves 70002 as
// topology host in slot 0 and sets just the platform slot, while a combined one moves both and
// tells the adapter about the platform first. A queued racer's game is updated and its listeners
// hear it, but its adapter is not called.
TEST(GameManagerApiHandlerTest, HostMigrationMovesTheHostsByTypeAndTellsTheAdapterPlatformFirst)
{
    const struct
    {
        Msg::HostMigrationType type;
        Msg::PlayerState local;
        uint64_t topologyHost;
        uint8_t topologySlot;
        uint8_t platformSlot;
        Calls heard;
        Calls adapter;
    } rows[] = {
        {Msg::TOPOLOGY_HOST_MIGRATION, Msg::ACTIVE_CONNECTED, 70001, 2, 2, {"migrationStarted -"},
         {"migrateTopologyHost"}},
        {Msg::PLATFORM_HOST_MIGRATION, Msg::ACTIVE_CONNECTED, 70002, 0, 7, {"migrationStarted platform"},
         {"migratePlatformHost"}},
        {Msg::TOPOLOGY_PLATFORM_HOST_MIGRATION, Msg::ACTIVE_CONNECTED, 70001, 7, 7, {"migrationStarted platform"},
         {"migratePlatformHost", "migrateTopologyHost"}},
        {Msg::TOPOLOGY_PLATFORM_HOST_MIGRATION, Msg::QUEUED, 70001, 7, 7, {"migrationStarted platform"}, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.type);
        HandlerScene s(row.local);
        Msg::NotifyHostMigrationStart start(kTemporaryMemoryGroup);
        start.setGameId(0x5150);
        start.setNewHostId(kLocalRacer);
        // Slot 7 is deliberately not the local racer's own slot 2: the rows that expect 7 show
        // that the slot is taken from the message and not looked up in the roster.
        start.setNewHostSlotId(row.topologySlot == 2 ? 2 : 7);
        start.setMigrationType(row.type);
        s.notify(70, start);
        EXPECT_TRUE(s.game->isHostMigrating());
        EXPECT_EQ(s.game->getHostMigrationType(), row.type);
        EXPECT_EQ(s.game->getTopologyHostId(), row.topologyHost);
        EXPECT_EQ(s.game->getTopologyHostSlotId(), row.topologySlot);
        EXPECT_EQ(s.game->getPlatformHostSlotId(), row.platformSlot);
        // The cached host player has to follow the host id, otherwise the two would name different
        // players after a migration.
        EXPECT_EQ(s.game->getTopologyHostPlayer(), s.game->findPlayerById(int64_t(row.topologyHost)));
        EXPECT_EQ(s.log.heard, row.heard);
        EXPECT_EQ(s.adapterCalls(), row.adapter);

        Msg::NotifyHostMigrationFinished finished(kTemporaryMemoryGroup);
        finished.setGameId(0x5150);
        s.notify(60, finished);
        // Looks at the last entry since the start is still in the log. A platform migration ends
        // with "migrationEnded - platform": the general flag is already down when listeners run.
        EXPECT_EQ(s.log.heard.back(),
                  std::string("migrationEnded - ") + (row.type == Msg::TOPOLOGY_HOST_MIGRATION ? "-" : "platform"))
            << "the platform flag clears after the listeners";
        EXPECT_FALSE(s.game->isHostMigrating());
        EXPECT_FALSE(s.game->isPlatformHostMigrating());
    }
}

// Slot and team capacities are handled separately. Two slot values are stored, a missing one
// becomes 0 and a third is ignored, even when the teams are refused. Teams are replaced by
// position just when the message has as many as the game, here three; with two or four the old
// teams stay and neither listener nor adapter is told.
TEST(GameManagerApiHandlerTest, ACapacityChangeTakesTwoSlotCapacitiesAndTeamsOnlyOfTheGamesCount)
{
    const struct
    {
        std::vector<uint16_t> slots;
        std::vector<std::pair<uint16_t, uint16_t>> teams;
        uint16_t publicSlots;
        uint16_t privateSlots;
        Calls heard;
        Calls adapter;
        // Teams as "id:capacity " in index order. The unchanged set is "7:3 65534:2 9:4 ", where
        // 65534 is 0xFFFE.
        const char* teamsAfter;
    } rows[] = {
        {{5, 3}, {{7, 4}, {8, 2}, {9, 5}}, 5, 3, {"capacity"}, {"setNetworkMeshOption"}, "7:4 8:2 9:5 "},
        {{5}, {{7, 4}, {8, 2}, {9, 5}}, 5, 0, {"capacity"}, {"setNetworkMeshOption"}, "7:4 8:2 9:5 "},
        {{5, 3, 9}, {{7, 4}, {8, 2}}, 5, 3, {}, {}, "7:3 65534:2 9:4 "},
        {{}, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, 0, 0, {}, {}, "7:3 65534:2 9:4 "},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.teamsAfter);
        HandlerScene s;
        Msg::NotifyGameCapacityChange change(kTemporaryMemoryGroup);
        change.setGameId(0x5150);
        // The list is sized first because the loop below assigns by index. An empty row leaves it
        // with no entries, which ends as capacities 0 and 0.
        change.getSlotCapacities().initVector(uint32_t(row.slots.size()));
        for (size_t i = 0; i < row.slots.size(); ++i)
            change.getSlotCapacities()[uint32_t(i)] = row.slots[i];
        for (const auto& [id, capacity] : row.teams)
        {
            Msg::TeamCapacity* team = change.getTeamCapacities().pullBack();
            team->setTeamId(id);
            team->setTeamCapacity(capacity);
        }
        s.notify(111, change);
        uint16_t publicSlots = 0, privateSlots = 0;
        s.game->getSlotCapacities(publicSlots, privateSlots);
        EXPECT_EQ(publicSlots, row.publicSlots);
        EXPECT_EQ(privateSlots, row.privateSlots);
        std::string teams;
        for (uint16_t i = 0; i < s.game->getTeamCount(); ++i)
            teams += std::to_string(s.game->getTeamIdByIndex(i)) + ":" + std::to_string(s.game->getTeamCapacityAt(i)) + " ";
        EXPECT_EQ(teams, row.teamsAfter);
        EXPECT_EQ(s.game->getTeamPlayerCountAt(0), 1u) << "the counts stay";
        EXPECT_EQ(s.log.heard, row.heard);
        EXPECT_EQ(s.adapterCalls(), row.adapter);
    }
}

// The team is found by its index and must then answer to the new id alone, so the lookup by id has
// to be updated along with the team itself.
TEST(GameManagerApiHandlerTest, ATeamIdChangeRemapsTheTeamWithinTheTeamsOnly)
{
    HandlerScene s;
    Msg::NotifyGameTeamIdChange change(kTemporaryMemoryGroup);
    change.setGameId(0x5150);
    change.setTeamIndex(1);
    change.setNewTeamId(12);
    // 0xFFFE is the id that index 1 has before the change.
    change.setOldTeamId(0xFFFE);
    s.notify(118, change);
    EXPECT_EQ(s.log.heard, (Calls{"teamId 1 12"}));
    EXPECT_EQ(s.game->getTeamIdByIndex(1), 12u);
    ASSERT_NE(s.game->getTeamById(12), nullptr);
    EXPECT_EQ(s.game->getTeamById(12), s.game->getTeamByIndex(1));
    EXPECT_EQ(s.game->getTeamById(0xFFFE), nullptr) << "the old id is gone";
    // The game has three teams, so index 3 is the first one out of range. The message is ignored:
    // the log stays at one entry and id 13 leads to no team.
    change.setTeamIndex(3);
    change.setNewTeamId(13);
    s.notify(118, change);
    EXPECT_EQ(s.log.heard.size(), 1u);
    EXPECT_EQ(s.game->getTeamById(13), nullptr);
}

// The steps run on one game and build on each other, so their order matters. Adding needs a known
// player, and a queued one such as 70004 counts. Migrating needs the updater to be an admin: 70009
// is not, so nothing happens, while 70002 is taken out and 70001 appended, turning {70002, 70004}
// into {70004, 70001}.
TEST(GameManagerApiHandlerTest, TheAdminListChangesByOperationAndTellsOnlyWhatChanged)
{
    struct Step
    {
        Msg::UpdateAdminListOperation operation;
        int64_t player;
        // For a migration this is the admin who gives up the role. For a removal it is just passed
        // on: updater 5 is no member, yet the last step succeeds.
        int64_t updater;
        // Null means the step must add nothing to the log. A migration to the unknown 79999 is
        // still heard, with player "none", because 70004 did lose the role.
        const char* heard;
        std::vector<uint64_t> admins;
    };
    const Step steps[] = {
        {Msg::GM_ADMIN_ADDED, 79999, 70002, nullptr, {}},
        {Msg::GM_ADMIN_ADDED, 70002, 70002, "admins 70002 0 70002", {70002}},
        {Msg::GM_ADMIN_ADDED, 70004, 70002, "admins 70004 0 70002", {70002, 70004}},
        {Msg::GM_ADMIN_REMOVED, 70001, 70002, nullptr, {70002, 70004}},
        {Msg::GM_ADMIN_MIGRATED, 70001, 70009, nullptr, {70002, 70004}},
        {Msg::GM_ADMIN_MIGRATED, 70001, 70002, "admins 70001 2 70002", {70004, 70001}},
        {Msg::GM_ADMIN_MIGRATED, 79999, 70004, "admins none 2 70004", {70001}},
        {Msg::GM_ADMIN_REMOVED, 70001, 5, "admins 70001 1 5", {}},
    };
    HandlerScene s;
    // Grows with the steps because the log is never cleared, so a late or duplicate callback also
    // shows up in the following steps.
    Calls expected;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.operation) + " " + std::to_string(step.player));
        Msg::NotifyAdminListChange change(kTemporaryMemoryGroup);
        change.setGameId(0x5150);
        change.setOperation(step.operation);
        change.setAdminPlayerId(step.player);
        change.setSecondPlayerId(step.updater);
        s.notify(202, change);
        if (step.heard != nullptr)
            expected.push_back(step.heard);
        EXPECT_EQ(s.log.heard, expected);
        EXPECT_EQ(s.game->getAdminList(), step.admins);
    }
}

// Sends one message of each kind and checks the whole log at the end, so the order of the sends is
// the order of the expected entries. None of them concerns the adapter.
TEST(GameManagerApiHandlerTest, AttributesSettingsAndMembersChangesReachTheGameAndItsListeners)
{
    HandlerScene s;
    Msg::NotifyGameAttribChange attributes(kTemporaryMemoryGroup);
    attributes.setGameId(0x5150);
    attributes.getGameAttribs().insert("track")->set("Quay");
    attributes.getGameAttribs().insert("laps")->set("5");
    s.notify(80, attributes);
    EXPECT_STREQ(s.game->getGameAttributeValue("track"), "Quay");
    EXPECT_STREQ(s.game->getGameAttributeValue("laps"), "5");

    Msg::NotifyGameSettingsChange settings(kTemporaryMemoryGroup);
    settings.setGameId(0x5150);
    settings.getGameSettings().setBits(0x2440u);
    s.notify(110, settings);
    EXPECT_EQ(s.game->getGameSettings(), 0x2440u);

    Msg::NotifyPlayerAttribChange playerAttributes(kTemporaryMemoryGroup);
    playerAttributes.setGameId(0x5150);
    playerAttributes.setPlayerId(70002);
    playerAttributes.getPlayerAttribs().insert("car")->set("gull");
    s.notify(90, playerAttributes);
    // The same message again for a player the game does not have. It adds nothing, so a single
    // "playerAttributes" entry is expected.
    playerAttributes.setPlayerId(79999);
    s.notify(90, playerAttributes);

    Msg::NotifyPlayerCustomDataChange customData(kTemporaryMemoryGroup);
    customData.setGameId(0x5150);
    // 70004 is still queued, which shows that custom data reaches queued members as well as active
    // ones.
    customData.setPlayerId(70004);
    const uint8_t bytes[] = {1, 2, 3};
    customData.getCustomData().setData(bytes, 3);
    s.notify(95, customData);

    Msg::NotifyGamePlayerTeamChange team(kTemporaryMemoryGroup);
    team.setGameId(0x5150);
    team.setPlayerId(70002);
    // Moves 70002 from index 2, id 9, to index 0, id 7. The game must adjust both counts: index 0
    // goes from 1 to 2 and index 2 from 1 to 0.
    team.setTeamIndex(0);
    team.setTeamId(7);
    s.notify(117, team);

    Msg::NotifyPlayerJoinCompleted completed(kTemporaryMemoryGroup);
    completed.setGameId(0x5150);
    completed.setPlayerId(70002);
    s.notify(30, completed);
    // Unlike the attribute change, a completed join for an unknown player is still passed on, as
    // "joinComplete none".
    completed.setPlayerId(79999);
    s.notify(30, completed);

    EXPECT_EQ(s.log.heard, (Calls{"attributes 2", "settings 9280", "playerAttributes 70002", "customData 70004",
                                  "team 70002 2 9", "joinComplete 70002", "joinComplete none"}));
    EXPECT_EQ(s.game->getTeamPlayerCountAt(0), 2u);
    EXPECT_EQ(s.game->getTeamPlayerCountAt(2), 0u);
    EXPECT_EQ(s.game->findPlayerById(70004)->getCustomData().getSize(), 3u);
    EXPECT_TRUE(s.adapterCalls().empty());
}

// A reset replaces the game's data in place. The three players and the host stay, while values
// derived from both, such as the players per team, have to be worked out again. Listeners hear
// "reset" here without a resetGame() call before it.
TEST(GameManagerApiHandlerTest, AGameResetCopiesTheNewGameAndKeepsItsMembers)
{
    HandlerScene s;
    Msg::NotifyGameReset reset(kTemporaryMemoryGroup);
    FillGameData(reset.getGameData());
    reset.getGameData().setGameName("Night quay");
    reset.getGameData().setServerGameKey("ffee");
    reset.getGameData().setOptionFlag(false);
    reset.getGameData().setGameState(Msg::INITIALIZING);
    // FillGameData has already put teams in. Without this clear the new one would be appended, and
    // the count of exactly one team would not hold.
    reset.getGameData().getTeamCapacities().clearVector();
    AddGameTeam(reset.getGameData(), 7, 6);
    const uint8_t secret[] = {9, 8, 7, 6};
    reset.getGameData().getPersistedGameIdSecret().setData(secret, 4);
    s.notify(112, reset);
    EXPECT_STREQ(s.game->getGameName(), "Night quay");
    EXPECT_STREQ(s.game->getServerGameKey(), "ffee");
    EXPECT_FALSE(s.game->getOptionFlag());
    EXPECT_EQ(s.game->getGameState(), Msg::INITIALIZING);
    EXPECT_EQ(s.game->getPersistedGameIdSecret().getSize(), 4u);
    ASSERT_EQ(s.game->getTeamCount(), 1u);
    EXPECT_EQ(s.game->getTeamCapacityAt(0), 6u);
    EXPECT_EQ(s.game->getTeamPlayerCountAt(0), 1u) << "the racer on team index 0 is counted again";
    EXPECT_EQ(s.game->getPlayerCount(), 3u);
    EXPECT_EQ(s.game->getTopologyHostPlayer(), s.game->findPlayerById(70002));
    EXPECT_EQ(s.log.heard, (Calls{"reset"}));
    EXPECT_EQ(s.adapterCalls(), (Calls{"refreshNetworkMesh"}));
}

// Both conditions must hold: the local racer hosts, and the topology is dedicated or failover. A
// mere member of a dedicated game and the host of a peer hosted or full mesh game keep theirs, and
// their adapter hears nothing.
TEST(GameManagerApiHandlerTest, AGameRemovedGoesOnlyForTheHostOfADedicatedOrFailoverGame)
{
    const struct
    {
        GameNetworkTopology topology;
        bool localHosts;
        bool removed;
    } rows[] = {{CLIENT_SERVER_DEDICATED, true, true},
                {PEER_TO_PEER_MAVRENCAST_FAILOVER, true, true},
                {CLIENT_SERVER_DEDICATED, false, false},
                {CLIENT_SERVER_PEER_HOSTED, true, false},
                {PEER_TO_PEER_FULL_MESH, true, false}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(std::to_string(row.topology) + (row.localHosts ? " host" : " member"));
        HandlerScene s(Msg::ACTIVE_CONNECTED, row.localHosts, row.topology);
        Msg::NotifyGameRemoved removed(kTemporaryMemoryGroup);
        removed.setGameId(0x5150);
        removed.setReason(Msg::SYS_GAME_ENDING);
        s.notify(16, removed);
        EXPECT_EQ(s.api().getGame(0x5150) == nullptr, row.removed);
        EXPECT_EQ(s.adapterCalls(), row.removed ? Calls{"tear down 20816"} : Calls{});
    }
}

// Runs both kinds of indirect set-up with a mesh that succeeds and one that fails with error 3,
// four cases in all. The expected report is the same in each, so a failed mesh must not swallow
// it.
TEST(GameManagerApiHandlerTest, IndirectJoinsAreReportedWithTheirObjectWhateverTheOutcome)
{
    for (uint32_t member : {uint32_t(Msg::kIndirectJoinGameSetupContextMember),
                            uint32_t(Msg::kIndirectMatchmakingSetupContextMember)})
        for (uint32_t meshError : {0u, 3u})
        {
            SCOPED_TRACE(std::to_string(member) + " " + std::to_string(meshError));
            struct Indirect : GMAPI::GameManagerApiListener
            {
                void onIndirectJoin(GMAPI::Game* game, const FenraObjectId& id) override
                {
                    // Follows the game pointer, so the game must still be alive during this
                    // callback even when the mesh has failed.
                    heard.push_back(std::to_string(game->getId()) + " " + std::to_string(id.id) + " " +
                                    std::to_string(id.type.componentId));
                }
                Calls heard;
            } indirect;
            ApiScene s;
            // Added before the set-up message so that no report can be missed. A plain ApiScene is
            // used because HandlerScene would already have set up the same game with another
            // reason.
            s.api().addListener(&indirect);
            Msg::NotifyGameSetup setup(kTemporaryMemoryGroup);
            FillGameData(setup.getGameData());
            AddRosterPlayer(setup.getGameRoster(), {kLocalRacer, kLocalName, 2, Msg::ACTIVE_CONNECTING, 0, 0, 7});
            setup.getSetupReason().switchActiveMember(member);
            // The object id sits in whichever context was made active just above, so the pointer
            // is chosen by the same member value.
            FenraObjectId* id = member == Msg::kIndirectJoinGameSetupContextMember
                                    ? &setup.getSetupReason().getIndirectJoinGameSetupContext()->getObjectId()
                                    : &setup.getSetupReason().getIndirectMatchmakingSetupContext()->getObjectId();
            // 0x4321 is 17185 in decimal and the component id is 30, which gives "20816 17185 30".
            // The second number of the type is not logged.
            id->id = 0x4321;
            id->type = {30, 2};
            s.service().notify(4, 20, setup);
            GMAPI::Game* game = s.api().getGame(0x5150);
            ASSERT_NE(game, nullptr);
            // The set-up stays open until the adapter answers, so the test supplies the answer
            // with the error of this round.
            s.scene.adapter.tell([&](NetworkMeshAdapterListener* l) { l->networkMeshCreated(game, NetworkAdapterError(meshError)); });
            EXPECT_EQ(indirect.heard, (Calls{"20816 17185 30"}));
            s.api().removeListener(&indirect);
        }
}

// After the logout, notifications must have no effect: a further set-up creates no game and a
// failed matchmaking finishes no job. The game is looked up through the API because the scene's
// own pointer died with it.
TEST(GameManagerApiHandlerTest, ClearedHandlersHearNothing)
{
    HandlerScene s;
    s.scene.hub->getLoginManager(0)->changeState(7, 0, 0);
    EXPECT_EQ(s.api().getGame(0x5150), nullptr);
    // The game is gone with the logout; a second one would be left alone too.
    s.setUp(0x6000, Msg::kDatalessSetupContextMember, Msg::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT, false);
    EXPECT_EQ(s.api().getGame(0x6000), nullptr);
    Msg::NotifyMatchmakingFailed failed(kTemporaryMemoryGroup);
    s.notify(10, failed);
    EXPECT_TRUE(s.callbacks.finished.empty());
}
} // namespace
