/*
 * Builds games from service records written in memory and checks what the client side makes of
 * them: copied fields, roster order, team and slot counts, listener calls and user references. A
 * test fills a ReplicatedGameData and usually a roster, passes both to the scene's make, or takes
 * the ready-made game of makeUsual, and then reads the result back through the game, its mesh view
 * or its players. RosterText and TeamsText turn a whole roster or team table into one string, so a
 * single comparison catches a wrong order as well as a wrong count. The scene keeps the games it
 * made, and its user manager is shared by them, which is why reference counts can be followed
 * across games and after a player or game is gone.
 */
#include "online/gamemanager/api/game_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A game as the client copies it from the service's records: its fields, teams, roster and
// counts, what the mesh adapter reads of it, and how players leave it.
namespace Fenra::Testing
{
namespace
{
using GMAPI::Game;
using GMAPI::Player;

// The references held on a user's record; 0 once nobody holds it.
uint16_t HeldReferences(const UserManager& users, int64_t id)
{
    // A missing record and a record without holders both give 0, so an expectation of 0 does not
    // depend on whether the record itself is still listed.
    const User* user = users.lookupUserById(uint64_t(id));
    return user != nullptr ? user->getReferences() : 0;
}

// Writes id@slot for each index below getPlayerCount, so active and queued members end up in one
// string. Every entry ends in a space, the last one too, and the expected strings must carry it:
// "70009@3 ".
std::string RosterText(const Game& game)
{
    std::string text;
    for (uint16_t i = 0; i < game.getPlayerCount(); ++i)
    {
        // Not checked for null: an index below getPlayerCount has to yield a player, or the helper
        // crashes instead of failing an expectation.
        const Player* player = game.getPlayerAt(i);
        text += std::to_string(player->getId()) + "@" + std::to_string(player->getSlotId()) + " ";
    }
    return text;
}

// Writes teamId:players/capacity for each team in index order, so "9:2/4 " is team 9 with two of
// four places taken.
std::string TeamsText(const Game& game)
{
    std::string text;
    for (uint16_t i = 0; i < game.getTeamCount(); ++i)
    {
        const GMAPI::TeamEntry* team = game.getTeamByIndex(i);
        text += std::to_string(team->teamId) + ":" + std::to_string(team->playerCount) + "/" +
                std::to_string(team->capacity) + " ";
    }
    return text;
}

// Several of these write to one log, so the log shows the order in which listeners were called as
// well as what they were told.
class CountingListener final : public GMAPI::GameListener
{
public:
    // The log is held by reference and must outlive the listener; the name is copied.
    CountingListener(std::vector<std::string>& log, const char* name) : m_log(log), m_name(name) {}
    void onPlayerTeamChanged(Player* player, uint16_t previousIndex, uint16_t previousId) override
    {
        // Records the index and id the player had before the change, as the game passes them in,
        // not what the player reports now.
        m_log.push_back(m_name + " team " + std::to_string(player->getId()) + " from " +
                        std::to_string(previousIndex) + "/" + std::to_string(previousId));
        // Leaving from inside the callback changes the listener set while the game is still going
        // through it.
        if (removeSelf != nullptr)
            removeSelf->clearListenerEntry(this);
    }
    void onPlayerCustomDataChanged(Player* player) override
    {
        m_log.push_back(m_name + " data " + std::to_string(player->getCustomData().getSize()));
    }
    void onPlayerAttributesChanged(Player* player) override
    {
        m_log.push_back(m_name + " attributes " + std::to_string(player->getAttributes().mapSize()));
    }
    // When set, the listener takes itself off this game at its first team change; while null it
    // stays registered.
    Game* removeSelf = nullptr;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};
} // namespace

TEST(GameTest, TheGameCopiesTheServiceRecordAndBuildsItsRoster)
{
    OnlineGameScene scene;
    Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
    FillGameData(data);
    // A third slot capacity is nobody's: the game keeps two.
    data.getSlotCapacities().initVector(3);
    // The two kept capacities are 6 and 2, and the expected maximum of 8 leaves no room for the 9
    // in the third entry, which reads back as 0.
    data.getSlotCapacities()[0] = 6;
    data.getSlotCapacities()[1] = 2;
    data.getSlotCapacities()[2] = 9;
    data.getGameAttribs().insert("Track")->set("harbour");
    data.getMeshAttribs().insert("tprt")->set("3659");
    data.getEntryCriteria().insert("rank")->set("rank < 3");
    data.getAdminPlayerList().initVector(2);
    // The list names one remote player and the local one. 70003 is on the roster but not in this
    // list, so it serves as the member who is no admin.
    data.getAdminPlayerList()[0] = 70002;
    data.getAdminPlayerList()[1] = kLocalRacer;
    data.setPersistedGameId("persisted-1");
    const uint8_t secret[] = {1, 2, 3};
    data.setPersistedGameIdSecret(secret, 3);
    data.getHostNetworkAddressList().initVector(2);
    data.getHostNetworkAddressList().at(0)->switchActiveMember(kXboxServerAddressMember);
    data.getHostNetworkAddressList().at(1)->switchActiveMember(kIpPairAddressMember);
    // The entries are added out of slot order (5, 2, 0 and 7 for the active ones) with queued
    // members in between, so the expected order can only come from the game's own sorting.
    Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
    AddRosterPlayer(roster, {70003, "Tern", 5, Msg::ACTIVE_MIGRATING, 1, 2, 9});
    AddRosterPlayer(roster, {kLocalRacer, kLocalName, 2, Msg::ACTIVE_CONNECTED, 0, 0, 7});
    AddRosterPlayer(roster, {70004, "Avocet", 0, Msg::QUEUED, 0, 0xFFFF, 0xFFFF});
    AddRosterPlayer(roster, {70002, "Plover", 0, Msg::ACTIVE_CONNECTING, 0, 2, 9});
    // A slot type of no meaning and a team index beyond the teams count nowhere.
    AddRosterPlayer(roster, {70005, "Dunlin", 7, Msg::ACTIVE_CONNECTED, 7, 5, 11});
    AddRosterPlayer(roster, {70006, "Stint", 1, Msg::QUEUED, 0, 0, 7});
    Game* game = scene.make(data, roster);

    EXPECT_EQ(game->getGameId(), 0x5150u);
    EXPECT_STREQ(game->getGameName(), "Harbour run");
    EXPECT_EQ(game->getGameState(), Msg::PRE_GAME);
    EXPECT_EQ(game->getGameSettings(), 0x111u);
    EXPECT_EQ(game->getSlotCapacity(0), 6u);
    EXPECT_EQ(game->getSlotCapacity(1), 2u);
    EXPECT_EQ(game->getSlotCapacity(2), 0u);
    EXPECT_EQ(game->getMaxPlayerCapacity(), 8u);
    EXPECT_EQ(game->getQueueCapacity(), 2u);
    EXPECT_STREQ(game->getGameProtocolVersionString(), "dov-1");
    // Stored as "Track" and asked for as "TRACK": attribute names match without regard to case. A
    // name that was never set gives null, not an empty string, so callers have to check.
    EXPECT_STREQ(game->getGameAttributeValue("TRACK"), "harbour");
    EXPECT_EQ(game->getGameAttributeValue("laps"), nullptr);
    EXPECT_EQ(game->getAdminList(), (std::vector<uint64_t>{70002, uint64_t(kLocalRacer)}));
    EXPECT_TRUE(game->isAdmin(kLocalRacer));
    EXPECT_FALSE(game->isAdmin(70003));
    EXPECT_EQ(game->getEntryCriteria().mapSize(), 1u);
    EXPECT_STREQ(game->getPersistedGameId(), "persisted-1");
    EXPECT_EQ(game->getNetworkAddressList().vectorSize(), 2u);
    EXPECT_STREQ(game->getSecondaryName(), "Dock side");
    EXPECT_TRUE(game->getOptionFlag());
    EXPECT_EQ(game->getGameReportingId(), 0x0102030405060708ull);
    EXPECT_EQ(game->getNetworkAddress().getActiveMemberIndex(), uint32_t(kIpAddressMember));
    EXPECT_EQ(game->getMeshAttributes().mapSize(), 1u);

    // Teams in list order, counting the slotted players on each.
    EXPECT_EQ(TeamsText(*game), "7:1/3 65534:0/2 9:2/4 ");
    // Players 70003 and 70002 both carry team index 2, which is team 9. Queued 70006 names team 7
    // but holds no slot, so that team counts the local racer alone.
    EXPECT_EQ(game->getTeamPlayerCount(9), 2u);
    EXPECT_EQ(game->getTeamCapacity(7), 3u);
    // Asking for an unknown team's capacity gives 0, while looking the team up gives null and an
    // index past the end gives the id 0xFFFF.
    EXPECT_EQ(game->getTeamCapacity(11), 0u);
    EXPECT_EQ(game->getTeamById(0xFFFF), nullptr);
    EXPECT_EQ(game->getTeamById(9), game->getTeamByIndex(2));
    EXPECT_EQ(game->getTeamIdByIndex(3), 0xFFFFu);

    // Active players in slot order, then the queue in its order.
    EXPECT_EQ(RosterText(*game), "70002@0 70001@2 70003@5 70005@7 70004@0 70006@1 ");
    EXPECT_EQ(game->getPlayerCount(), 6u);
    EXPECT_EQ(game->getActivePlayerCount(), 4u);
    // This index runs over the four active players without gaps, so 4 is past the end although
    // slot 5 and slot 7 are occupied.
    EXPECT_EQ(game->getActivePlayerByIndex(4), nullptr);
    EXPECT_EQ(game->getPlayerAt(6), nullptr);
    // Type 0 counts 70002 and the local racer. 70004 and 70006 have type 0 as well, but they are
    // queued and take no slot.
    EXPECT_EQ(game->getSlotPlayerCount(0), 2u);
    EXPECT_EQ(game->getSlotPlayerCount(1), 1u);
    // The member of slot type 7 is counted under no type.
    EXPECT_EQ(game->getSlotPlayerCount(7), 0u);
    EXPECT_EQ(game->getSlotPlayerCount(2), 0u);
    ASSERT_NE(game->getLocalPlayer(), nullptr);
    EXPECT_EQ(game->getLocalPlayer()->getId(), kLocalRacer);
    ASSERT_NE(game->getTopologyHostPlayer(), nullptr);
    EXPECT_EQ(game->getTopologyHostPlayer()->getId(), 70002);
    // Queue positions start at 0 in arrival order, so 70006 comes after 70004 at 1. A player who
    // is not queued gives 0xFFFF, which must not be used as an index.
    EXPECT_EQ(game->getQueueIndex(game->findPlayerById(70006)), 1u);
    EXPECT_EQ(game->findPlayerById(70006)->getQueueIndex(), 1u);
    EXPECT_EQ(game->getQueueIndex(game->getLocalPlayer()), 0xFFFFu);
    // The active and queued lookups each see only their own part of the roster; findPlayerById and
    // findPlayerByName cover both, the latter ignoring case.
    EXPECT_EQ(game->findActivePlayerById(70004), nullptr);
    EXPECT_EQ(game->findQueuedPlayerById(70004), game->getQueuedPlayerAt(0));
    EXPECT_EQ(game->findPlayerByName("plover"), game->getActivePlayerAt(0));
    EXPECT_EQ(game->getPlayerByName("AVOCET"), game->getQueuedPlayerAt(0));
    EXPECT_EQ(game->findActivePlayerByName("Avocet"), nullptr);
    EXPECT_EQ(game->findPlayerByName("Nobody"), nullptr);

    // A member that neither hosts nor was set up by a reset holds no secret.
    EXPECT_EQ(game->getPersistedGameIdSecret().getSize(), 0u);
    // Same data and roster as before, with only the setup context changed, so the three secret
    // bytes are kept because of the reset.
    Game* reset = scene.make(data, roster, Msg::kResetDedicatedServerSetupContextMember);
    EXPECT_EQ(reset->getPersistedGameIdSecret().getSize(), 3u);
    // Changes the record after two games were built from it. The first game still answers that it
    // is not the host below, which shows that it works on its own copy.
    data.getTopologyHostInfo().setPlayerId(kLocalRacer);
    Game* hosted = scene.make(data, roster);
    EXPECT_EQ(hosted->getPersistedGameIdSecret().getSize(), 3u);
    EXPECT_TRUE(hosted->isTopologyHost());
    EXPECT_FALSE(game->isTopologyHost());
}

TEST(GameTest, TheMeshSeesTheGameThroughItsView)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual(PEER_TO_PEER_FULL_MESH, Msg::REPLAY_SETUP);
    // The game is its own mesh: the reference binds to a base of the same object, so pointers
    // compared through the view are the game's own players.
    NetworkMesh& mesh = *game;
    EXPECT_EQ(mesh.getMeshKind(), kMeshKindGame);
    // The two hosts are different members here: 70002 in slot 0 is the topology host, while slot
    // 2, the platform host's, belongs to the local racer. That is why one host check below is
    // false and the other true.
    EXPECT_EQ(mesh.getTopologyHostSlotId(), 0u);
    EXPECT_EQ(mesh.getPlatformHostSlotId(), 2u);
    EXPECT_STREQ(mesh.getName(), "Harbour run");
    EXPECT_EQ(mesh.getId(), 0x5150u);
    EXPECT_STREQ(mesh.getServerGameKey(), "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    EXPECT_EQ(mesh.getTopologyHostId(), 70002u);
    EXPECT_EQ(mesh.getNetworkTopology(), PEER_TO_PEER_FULL_MESH);
    EXPECT_EQ(mesh.getVoipTopology(), VOIP_PEER_TO_PEER);
    EXPECT_FALSE(mesh.isHostMigrating());
    EXPECT_TRUE(mesh.isReplaySetup());
    EXPECT_FALSE(mesh.isPlatformHostMigrating());
    EXPECT_FALSE(mesh.isTopologyHost());
    // The local racer is active in the platform host's slot.
    EXPECT_TRUE(mesh.isPlatformHost());
    EXPECT_FALSE(mesh.isReservedFlag());
    EXPECT_EQ(mesh.getActivePlayerCount(), 3u);
    // Index 1 is the second active player in slot order, the one in slot 2; the index is not a
    // slot id.
    ASSERT_NE(mesh.getActivePlayerByIndex(1), nullptr);
    EXPECT_EQ(mesh.getActivePlayerByIndex(1)->getId(), kLocalRacer);
    uint16_t publicSlots = 0, privateSlots = 0;
    // Fills both arguments and returns their sum, 6 + 2 = 8.
    EXPECT_EQ(mesh.getSlotCapacities(publicSlots, privateSlots), 8u);
    EXPECT_EQ(publicSlots, 6u);
    EXPECT_EQ(privateSlots, 2u);
    // Settings 0x111: bits 0x10 and 0x100, not 0x20.
    EXPECT_FALSE(mesh.isSettingFlag20());
    EXPECT_TRUE(mesh.isHostMigrationEnabled());
    EXPECT_TRUE(mesh.isSettingFlag100());
    EXPECT_EQ(mesh.getActivePlayerById(70003)->getSlotId(), 5u);
    EXPECT_EQ(mesh.getActivePlayerById(70004), nullptr) << "queued";
    EXPECT_EQ(mesh.getPlayerByName("tern"), mesh.getActivePlayerById(70003));
    EXPECT_EQ(mesh.getHostNetworkAddress(), nullptr);
    EXPECT_EQ(mesh.getTopologyHostPlayer()->getId(), 70002);
    EXPECT_EQ(mesh.getLocalPlayer()->getId(), kLocalRacer);
    // One more than the active count, because the queued 70004 is included here.
    EXPECT_EQ(mesh.getPlayerCount(), 4u);

    // The member as the adapter reads it.
    const MeshEndpoint& local = *mesh.getLocalPlayer();
    // The endpoint leads back to the mesh that holds it, compared by address, so it has to be the
    // game's own base and not a copy.
    EXPECT_EQ(local.getMesh(), &mesh);
    EXPECT_STREQ(local.getName(), kLocalName);
    EXPECT_TRUE(local.isLocal());
    EXPECT_FALSE(mesh.getActivePlayerById(70003)->isLocal());
    EXPECT_EQ(mesh.getActivePlayerById(70003)->getSlotType(), Msg::SLOT_PRIVATE);
    EXPECT_EQ(local.getNetworkAddress()->getActiveMemberIndex(), uint32_t(kIpAddressMember));

    // The object id carries the game id 0x5150 in its id part, next to a component and type pair
    // that marks it as a game.
    const FenraObjectId id = game->getObjectId();
    EXPECT_EQ(id.id, 0x5150);
    EXPECT_EQ(id.type.componentId, 4u);
    EXPECT_EQ(id.type.typeId, 1u);
    ::Fenra::Game& polled = *game;
    // Reads through another base, ::Fenra::Game, which is not the GMAPI::Game used elsewhere here.
    // Index 3 follows the three active players and so reaches the queue.
    EXPECT_EQ(polled.getGameState(), Msg::REPLAY_SETUP);
    EXPECT_EQ(polled.getPlayerAt(3)->getId(), 70004);
}

TEST(GameTest, HostAndPlatformHostFollowTheLocalPlayer)
{
    OnlineGameScene scene;
    Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
    FillGameData(data);
    data.getHostNetworkAddressList().initVector(2);
    data.getHostNetworkAddressList().at(0)->switchActiveMember(kXboxServerAddressMember);
    data.getHostNetworkAddressList().at(1)->switchActiveMember(kIpPairAddressMember);
    Msg::ReplicatedGamePlayerList nobody(kTemporaryMemoryGroup);
    Game* empty = scene.make(data, nobody);
    // True with an empty roster, so a true answer does not prove that a local player exists. The
    // platform host check does need an active local player and stays false.
    EXPECT_TRUE(empty->isTopologyHost()) << "no local player and no host player";
    EXPECT_FALSE(empty->isPlatformHost());
    // With an Xbox address first and an IP pair second, the pair is the one handed out, so the
    // choice does not simply take the first entry.
    EXPECT_EQ(empty->getHostNetworkAddress(), empty->getNetworkAddressList().at(1));

    // In the platform host's slot but only reserved or queued: not the platform host.
    for (Msg::PlayerState state : {Msg::RESERVED, Msg::QUEUED})
    {
        Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
        // Slot 2 is the platform host's slot in this data, so only the player's state can make the
        // answer false.
        AddRosterPlayer(roster, {kLocalRacer, kLocalName, 2, state, 0, 0xFFFF, 0xFFFF});
        Game* game = scene.make(data, roster);
        EXPECT_FALSE(game->isPlatformHost()) << state;
        ASSERT_NE(game->getLocalPlayer(), nullptr);
        EXPECT_FALSE(game->getLocalPlayer()->isActive());
    }
}

TEST(GameTest, APlayerWithoutALocalUserIsNeverLocal)
{
    // The second argument leaves out the local user. The roster still holds kLocalRacer, so being
    // local is decided by the signed-in user and not by the id on the record.
    OnlineGameScene scene(4, false);
    Game* game = scene.makeUsual();
    EXPECT_EQ(game->getLocalPlayer(), nullptr);
    EXPECT_FALSE(game->findPlayerById(kLocalRacer)->isLocal());
    EXPECT_STREQ(game->findPlayerById(kLocalRacer)->getName(), kLocalName);
}

TEST(GameTest, ASecondMemberUnderOneSlotReplacesTheFirstWhole)
{
    OnlineGameScene scene;
    Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
    FillGameData(data);
    Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
    // Both entries claim slot 3 but differ in slot type and team, so a count left behind by the
    // first would show: type 0 must fall back to 0 and team 9 to 0 of 4.
    AddRosterPlayer(roster, {70002, "Plover", 3, Msg::ACTIVE_CONNECTED, 0, 2, 9});
    AddRosterPlayer(roster, {70009, "Knot", 3, Msg::ACTIVE_CONNECTED, 1, 0, 7});
    Game* game = scene.make(data, roster);
    EXPECT_EQ(RosterText(*game), "70009@3 ");
    EXPECT_EQ(game->getSlotPlayerCount(0), 0u);
    EXPECT_EQ(game->getSlotPlayerCount(1), 1u);
    EXPECT_EQ(TeamsText(*game), "7:1/3 65534:0/2 9:0/4 ");
    // The data still names 70002 as topology host; the lookup has to give null rather than a
    // pointer to the replaced player.
    EXPECT_EQ(game->getTopologyHostPlayer(), nullptr) << "the host went with its slot";
    // Its user reference went with it.
    EXPECT_EQ(HeldReferences(*scene.users, 70002), 0u);
    EXPECT_EQ(HeldReferences(*scene.users, 70009), 1u);
}

TEST(GameTest, AQueuedMemberPromotedTakesItsSlotAndCounts)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    Msg::ReplicatedGamePlayer promoted(kTemporaryMemoryGroup);
    // Carries a new slot, state and slot type for the queued 70004, so the update must overwrite
    // all three on the player that already exists.
    FillPlayer(promoted, {70004, "Avocet", 4, Msg::ACTIVE_CONNECTING, 1, 0xFFFF, 0xFFFF});
    Player* before = game->findPlayerById(70004);
    // The same object comes back, so pointers taken while the player was queued stay valid after
    // the promotion.
    EXPECT_EQ(game->addPlayer(promoted), before);
    EXPECT_EQ(game->getQueuedPlayerAt(0), nullptr);
    EXPECT_EQ(game->getActivePlayerById(70004), before);
    EXPECT_EQ(before->getSlotId(), 4u);
    EXPECT_EQ(before->getSlotType(), Msg::SLOT_PRIVATE);
    EXPECT_EQ(before->getState(), Msg::ACTIVE_CONNECTING);
    // 70003 was the only private slot holder. The promoted player is counted now and not before,
    // as queued members count under no slot type.
    EXPECT_EQ(game->getSlotPlayerCount(1), 2u);
    // A member seen again changes nothing.
    EXPECT_EQ(game->addPlayer(promoted), before);
    EXPECT_EQ(game->getPlayerCount(), 4u);
}

TEST(GameTest, ADetachedPlayerLeavesTheRosterAndItsCounts)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    Player* host = game->findPlayerById(70002);
    Player* queued = game->findPlayerById(70004);
    Player* priv = game->findPlayerById(70003);
    ASSERT_TRUE(game->isMember(queued));
    // The queued player shares slot 0 with the host, but is not the slot's.
    game->detachPlayer(queued);
    EXPECT_FALSE(game->isMember(queued));
    EXPECT_TRUE(game->isMember(host));
    EXPECT_EQ(game->getPlayerCount(), 3u);
    game->detachPlayer(host);
    // Detaching the host must also clear the cached or looked-up host, since the caller may free
    // that player next.
    EXPECT_EQ(game->getTopologyHostPlayer(), nullptr);
    EXPECT_EQ(game->getActivePlayerCount(), 2u);
    EXPECT_EQ(game->getSlotPlayerCount(0), 1u);
    EXPECT_EQ(TeamsText(*game), "7:1/3 65534:0/2 9:1/4 ");
    game->detachPlayer(priv);
    EXPECT_EQ(game->getSlotPlayerCount(1), 0u);
    EXPECT_EQ(TeamsText(*game), "7:1/3 65534:0/2 9:0/4 ");
    // Once more changes nothing.
    game->detachPlayer(priv);
    EXPECT_EQ(game->getSlotPlayerCount(1), 0u);
    EXPECT_EQ(RosterText(*game), "70001@2 ");
    // The detached ones are the caller's now.
    for (Player* gone : {queued, host, priv})
    {
        // Detaching does not release the user: the reference lasts until freePlayer. The id is
        // read first because the player must not be touched once it has been freed.
        EXPECT_EQ(HeldReferences(*scene.users, gone->getId()), 1u);
        game->freePlayer(gone);
    }
    EXPECT_EQ(HeldReferences(*scene.users, 70002), 0u);
}

TEST(GameTest, PoolsAreBoundedAndTeamsCapped)
{
    OnlineGameScene scene;
    Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
    FillGameData(data);
    // Asks for the largest 16-bit value for both players and queue, far beyond the bound that the
    // allocation check below expects.
    data.setMaxPlayerCapacity(0xFFFF);
    data.setQueueCapacity(0xFFFF);
    data.getTeamCapacities().clearVector();
    // Team ids run from 1000 to 1299. With 256 kept, the last one is 1000 + 255 = 1255, and 1256
    // is the first to be dropped.
    for (uint32_t i = 0; i < 300; ++i)
        AddGameTeam(data, uint16_t(1000 + i), 2);
    Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
    AddRosterPlayer(roster, {kLocalRacer, kLocalName, 1, Msg::ACTIVE_CONNECTED, 0, 299, 1299});
    // Forgets what setting up the scene requested, so the maximum below covers only what building
    // this game asks for.
    scene.allocator.requests.clear();
    Game* game = scene.make(data, roster);
    uint32_t largest = 0;
    for (const auto& request : scene.allocator.requests)
        largest = std::max(largest, request.size);
    // The largest single request is exactly 256 players, so the pool is bounded there whatever the
    // record claims, and no other block of this game is bigger.
    EXPECT_EQ(largest, 256u * uint32_t(sizeof(Player)));
    EXPECT_EQ(game->getTeamCount(), 256u);
    EXPECT_EQ(game->getTeamCapacity(1255), 2u);
    EXPECT_EQ(game->getTeamCapacity(1256), 0u);
    EXPECT_EQ(game->getTeamPlayerCount(1299), 0u) << "its team is beyond the cap";
}

TEST(GameTest, WithoutPooledGamesEveryPlayerComesFromTheOverflow)
{
    // With no pooled games there is no player pool to draw from, and each player has to be
    // requested on its own.
    OnlineGameScene unpooled(0);
    Msg::ReplicatedGameData small(kTemporaryMemoryGroup);
    FillGameData(small);
    Msg::ReplicatedGamePlayerList two(kTemporaryMemoryGroup);
    AddRosterPlayer(two, {kLocalRacer, kLocalName, 1, Msg::ACTIVE_CONNECTED, 0, 0, 7});
    AddRosterPlayer(two, {70002, "Plover", 0, Msg::ACTIVE_CONNECTED, 0, 0, 7});
    unpooled.allocator.requests.clear();
    Game* overflow = unpooled.make(small, two);
    size_t playerSized = 0;
    // Counts requests of exactly one player's size; two roster entries must give two of them.
    for (const auto& request : unpooled.allocator.requests)
        playerSized += request.size == sizeof(Player) ? 1 : 0;
    EXPECT_EQ(playerSized, 2u);
    EXPECT_EQ(overflow->getPlayerCount(), 2u);
}

TEST(GameTest, AMemberChangeReachesEveryListenerOnceEvenWhenOneLeavesDuringTheCall)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    std::vector<std::string> log;
    CountingListener first(log, "first");
    CountingListener second(log, "second");
    CountingListener third(log, "third");
    game->addListener(&first);
    game->addListener(&second);
    game->addListener(&third);
    // The middle listener leaves, since that is the place where a list closing up during the call
    // would skip the third.
    second.removeSelf = game;
    Player* tern = game->findPlayerById(70003);
    // Moves the player from index 2, team 9, to index 0, team 7. The counts follow: team 7 goes
    // from 1 to 2 and team 9 from 2 to 1.
    game->applyPlayerTeamChange(tern, 0, 7);
    EXPECT_EQ(log, (std::vector<std::string>{"first team 70003 from 2/9", "second team 70003 from 2/9",
                                             "third team 70003 from 2/9"}));
    EXPECT_EQ(TeamsText(*game), "7:2/3 65534:0/2 9:1/4 ");
    log.clear();
    // An index beyond the teams is ignored whole.
    game->applyPlayerTeamChange(tern, 3, 12);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(tern->getTeamIndex(), 0u);

    Msg::NotifyPlayerAttribChange change(kTemporaryMemoryGroup);
    change.getPlayerAttribs().insert("car")->set("kite");
    change.getPlayerAttribs().insert("LIVERY")->set("blue");
    tern->applyAttributes(change.getPlayerAttribs());
    // The same values a second time are reported again: listeners hear of every update applied,
    // not only of real differences. The second listener is absent because it left during the team
    // change.
    tern->applyAttributes(change.getPlayerAttribs());
    EXPECT_EQ(log, (std::vector<std::string>{"first attributes 2", "third attributes 2", "first attributes 2",
                                             "third attributes 2"}));
    log.clear();
    const uint8_t bytes[] = {4, 5, 6, 7};
    TdfBlob blob(kTemporaryMemoryGroup);
    blob.setData(bytes, 4);
    tern->applyCustomData(blob);
    EXPECT_EQ(log, (std::vector<std::string>{"first data 4", "third data 4"}));
}

TEST(GameTest, AttributeUpdatesMergeAndKeepTheOtherKeys)
{
    OnlineGameScene scene;
    Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
    FillGameData(data);
    Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
    AddRosterPlayer(roster, {70002, "Plover", 0, Msg::ACTIVE_CONNECTED, 0, 2, 9});
    // Two starting keys, so that the update can overwrite one and leave the other untouched.
    roster.at(0)->getPlayerAttribs().insert("car")->set("kite");
    roster.at(0)->getPlayerAttribs().insert("skill")->set("4");
    const uint8_t custom[] = {9, 9};
    roster.at(0)->setCustomData(custom, 2);
    Game* game = scene.make(data, roster);
    Player* plover = game->findPlayerById(70002);
    EXPECT_EQ(plover->getCustomData().getSize(), 2u);
    EXPECT_EQ(plover->getTeamId(), 9u);
    EXPECT_EQ(plover->getTeamIndex(), 2u);
    // The expected value is 3 * 70002 = 210006, read from the user record the player refers to.
    // The multiplication is done in 64 bits.
    EXPECT_EQ(plover->getUser()->getExternalId(), uint64_t(70002) * 3);
    TdfStringMap update(kTemporaryMemoryGroup);
    // "CAR" must hit the existing "car": the value becomes heron while the key keeps its first
    // spelling. "livery" is new, and "skill", which the update does not mention, stays.
    update.insert("CAR")->set("heron");
    update.insert("livery")->set("red");
    plover->applyAttributes(update);
    std::string text;
    for (uint32_t i = 0; i < plover->getAttributes().mapSize(); ++i)
        text += std::string(plover->getAttributes().entryAt(i)->key.c_str()) + "=" +
                plover->getAttributes().entryAt(i)->value.c_str() + ";";
    // The map is read by position, so the string also fixes its key order, with the new livery
    // placed between car and skill.
    EXPECT_EQ(text, "car=heron;livery=red;skill=4;");
}

TEST(GameTest, AGameGoneTakesItsPendingReportsAndItsPlayersUserReferences)
{
    OnlineGameScene scene;
    Game* game = scene.makeUsual();
    // Starts a request whose outcome is still pending, which leaves a job in the scheduler with a
    // callback for the game to take back.
    const uint32_t jobId = game->advanceGameState(Msg::PRE_GAME, scene.outcomes.gameCallback());
    ASSERT_NE(jobId, 0u);
    EXPECT_NE(scene.service->getScheduler().getJob(jobId), nullptr);
    EXPECT_EQ(HeldReferences(*scene.users, 70003), 1u);
    // One reference belongs to the login and one to the game's player, against a single one for
    // the remote 70003.
    EXPECT_EQ(HeldReferences(*scene.users, kLocalRacer), 2u);
    scene.destroy(game);
    EXPECT_EQ(scene.service->getScheduler().getJob(jobId), nullptr);
    // Gives the service a turn after the game is gone; a job left behind would run its callback
    // now and show up in heard.
    scene.service->idle();
    EXPECT_TRUE(scene.outcomes.heard.empty());
    EXPECT_EQ(HeldReferences(*scene.users, 70003), 0u);
    EXPECT_EQ(HeldReferences(*scene.users, kLocalRacer), 1u) << "the login's own reference stays";
}

TEST(GameTest, TheApiFindsItsGamesById)
{
    OnlineGameScene scene;
    Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
    // Inserted out of order, so the lookups below cannot rely on the ids arriving sorted.
    for (uint32_t id : {30u, 10u, 20u})
    {
        Msg::ReplicatedGameData data(kTemporaryMemoryGroup);
        FillGameData(data);
        data.setGameId(id);
        EXPECT_TRUE(scene.api->insertGame(scene.make(data, roster)));
    }
    // The scene's first game has id 30. A second insert under a held id is refused with false, and
    // the caller has to check for that.
    EXPECT_FALSE(scene.api->insertGame(scene.games[0].get())) << "30 is held";
    for (uint32_t id : {10u, 20u, 30u})
    {
        ASSERT_NE(scene.api->getGame(id), nullptr);
        EXPECT_EQ(scene.api->getGame(id)->getId(), id);
    }
    // 15 lies between two held ids; the lookup must give null and not the next game up.
    EXPECT_EQ(scene.api->getGame(15), nullptr);
    scene.api->eraseGame(20);
    EXPECT_EQ(scene.api->getGame(20), nullptr);
    EXPECT_NE(scene.api->getGame(30), nullptr);
}
} // namespace Fenra::Testing

namespace Fenra::Testing
{
TEST(GameTest, ABrowserListMemberTakesTheBrowserRecordAndOneUserReference)
{
    OnlineGameScene scene;
    Msg::GameBrowserPlayerData data(kTemporaryMemoryGroup);
    data.setPlayerId(70008);
    data.setTeamId(33);
    data.setTeamIndex(1);
    data.setPersonaName("Ruff");
    data.setExternalId(0xE0E0);
    data.setUserValue(0x656E5553u);
    data.getPlayerAttribs().insert("car")->set("heron");
    {
        // The inner scope ends the member's life before the last check, so its reference can be
        // seen to go.
        GMAPI::GameBrowserPlayer member(scene.api.get(), data, GMAPI::GameManagerApi::kMemoryGroup);
        EXPECT_EQ(member.getPlayerId(), 70008);
        EXPECT_EQ(member.getTeamId(), 33u);
        EXPECT_EQ(member.getTeamIndex(), 1u);
        ASSERT_NE(member.getUser(), nullptr);
        EXPECT_STREQ(member.getUser()->getName(), "Ruff");
        EXPECT_EQ(member.getUser()->getExternalId(), 0xE0E0u);
        EXPECT_EQ(member.getUser()->getReferences(), 1u);
        EXPECT_EQ(member.getAttributes().mapSize(), 1u);
        EXPECT_EQ(member.getCustomData().getSize(), 0u);
        // The same user in a game holds a second reference.
        Msg::ReplicatedGameData game(kTemporaryMemoryGroup);
        FillGameData(game);
        Msg::ReplicatedGamePlayerList roster(kTemporaryMemoryGroup);
        AddRosterPlayer(roster, {70008, "Ruff", 3, Msg::ACTIVE_CONNECTED, 0, 0, 7});
        // The returned game is not needed here, as the scene holds on to it. That keeps its
        // player's user reference alive beyond this scope.
        scene.make(game, roster);
        EXPECT_EQ(member.getUser()->getReferences(), 2u);
    }
    const User* user = scene.users->lookupUserById(70008);
    ASSERT_NE(user, nullptr);
    // Of the two references the browser member's is gone and the game's remains, so the record
    // must still be found.
    EXPECT_EQ(user->getReferences(), 1u);
}
} // namespace Fenra::Testing
