/*
 * Keeps the client's local picture of one game, filled from replicated or game browser data, and
 * turns calls on it into service requests. Players live in a pool owned by the game and sit either
 * in a slot array indexed by slot id or in an ordered queue; slot and team counts follow the slot
 * array alone. Request methods first check local state, then either schedule the callback with an
 * error or send a job whose handler hands the result to the same callback. A successful reply does
 * not itself change the settings, attributes, capacities or state held here; separate apply,
 * replace and merge methods do that. Leaving and destroying share one flag, so only one of them
 * can be under way.
 */
#include "online/gamemanager/api/game.h"

#include "online/client/core/job_scheduler.h"
#include "online/client/usermanager/user_manager.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/api/game_parameters.h"
#include "online/gamemanager/component/gamemanager_component.h"
#include "online/client/core/registered_callback_job.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Fenra::GMAPI
{
namespace
{
// Passed as the timeout of every component call made below, so a request gets 10 seconds.
constexpr uint32_t kGameRequestTimeoutMs = 10000;
constexpr const char* kOverflowName = "OverflowMem";

// Decides in connectMember() whether the local player links to every other active player or the
// adapter is handed just one member.
bool IsPeerToPeer(GameNetworkTopology topology)
{
    return topology == PEER_TO_PEER_FULL_MESH || topology == PEER_TO_PEER_PARTIAL_MESH ||
           topology == PEER_TO_PEER_MAVRENCAST_FAILOVER;
}

// Only the two slot types count players; any other wire value counts nowhere.
bool IsCountedSlotType(uint32_t slotType)
{
    // This is also the bounds check for the two-element slot arrays. Callers cast the slot type to
    // unsigned first, so a negative value becomes a large one and fails the test too.
    return slotType < 2;
}
} // namespace

GameBase::GameBase(MemoryGroup group)
    : mGameId(0), mGameName(group), mGameState(GameManager::NEW_STATE), mMaxPlayerCapacity(0), mQueueCapacity(0),
      mNetworkAddressList(group), mGameProtocolVersionString(group), mGameAttributes(group), mEntryCriteria(group),
      mVoipTopology(VOIP_DISABLED), mTopologyHostId(0), mPersistedGameId(group)
{
}

// Delegates to the group constructor so that strings and containers already have their memory
// group when fillFrom() starts writing into them.
GameBase::GameBase(const GameManager::ReplicatedGameData& data, MemoryGroup group) : GameBase(group)
{
    fillFrom(data);
}

namespace
{
// However many entries the service sends, a game keeps one per slot type, public then private;
// missing ones count 0.
void CopySlotValues(const GameManager::UInt16List& values, uint16_t (&into)[2])
{
    // A list of {8} gives 8 and 0, and {8, 2, 5} gives 8 and 2. Both elements are written every
    // time, so no value from an earlier fill survives.
    for (uint32_t i = 0; i < 2; ++i)
        into[i] = i < values.vectorSize() ? values[i] : 0;
}
} // namespace

// Sets what both data sources have in common and can run again on a filled object, as applyReset()
// does. It empties the teams but does not refill them, and it leaves the maximum capacity and the
// slot player counts alone. Each fillFrom() therefore has to call it first and add its own teams
// afterwards.
void GameBase::fillCommon(uint32_t gameId, GameManager::GameState state, const TdfString& name,
                          uint32_t settings, const GameManager::UInt16List& slotCapacities, uint16_t queueCapacity,
                          const GameManager::NetworkAddressList& hostAddresses, const TdfString& protocolVersion,
                          const TdfStringMap& attributes, const GameManager::Int64List& admins,
                          const TdfStringMap& entryCriteria, VoipTopology voip, uint64_t hostId,
                          const TdfString& persistedGameId)
{
    mGameId = gameId;
    mGameState = state;
    mTopologyHostId = hostId;
    mNetworkAddressList.clearVector();
    mNetworkAddressList.copyFrom(hostAddresses);
    mGameProtocolVersionString.set(protocolVersion.c_str(), protocolVersion.length());
    mGameName.set(name.c_str(), name.length());
    mGameSettings.setBits(settings);
    mVoipTopology = voip;
    CopySlotValues(slotCapacities, mSlotCapacities);
    mQueueCapacity = queueCapacity;
    // Ids are stored unsigned although the wire list is signed. isAdmin() and
    // applyAdminListChange() apply the same cast before comparing, so the two forms of an id
    // match.
    mAdminList.clear();
    for (uint32_t i = 0; i < admins.vectorSize(); ++i)
        mAdminList.push_back(uint64_t(admins[i]));
    // mergeStringMap() adds to what is there, so without the clear, attributes missing from the
    // new data would stay behind. The entry criteria below need the same step.
    mGameAttributes.clearMap();
    mergeStringMap(mGameAttributes, attributes);
    mEntryCriteria.clearMap();
    mergeStringMap(mEntryCriteria, entryCriteria);
    mPersistedGameId.set(persistedGameId.c_str(), persistedGameId.length());
    mTeams.clear();
    mTeamIndexMap.clear();
}

// Team player counts start at 0 here because this data brings only ids and capacities.
// countActive() raises them as members enter slots, and applyReset() counts the remaining members
// again.
void GameBase::fillFrom(const GameManager::ReplicatedGameData& data)
{
    fillCommon(data.getGameId(), data.getGameState(), data.getGameName(), data.getGameSettings().getBits(),
               data.getSlotCapacities(), data.getQueueCapacity(), data.getHostNetworkAddressList(),
               data.getGameProtocolVersionString(), data.getGameAttribs(), data.getAdminPlayerList(),
               data.getEntryCriteria(), data.getVoipNetwork(), uint64_t(data.getTopologyHostInfo().getPlayerId()),
               data.getPersistedGameId());
    mMaxPlayerCapacity = data.getMaxPlayerCapacity();
    const GameManager::TeamCapacityList& teams = data.getTeamCapacities();
    // Entries beyond kMaxTeams are dropped. The position in the list becomes the team index, and
    // if two entries share an id, the map keeps the later one.
    const uint32_t teamCount = std::min<uint32_t>(teams.vectorSize(), kMaxTeams);
    mTeams.reserve(teamCount);
    for (uint32_t i = 0; i < teamCount; ++i)
    {
        const GameManager::TeamCapacity& team = *teams.at(i);
        mTeams.push_back({team.getTeamId(), 0, team.getTeamCapacity()});
        mTeamIndexMap[team.getTeamId()] = uint16_t(i);
    }
}

// Unlike the replicated form, this one takes slot and team player counts straight from the record,
// since a browser entry has no roster of Player objects to count.
void GameBase::fillFrom(const GameManager::GameBrowserGameData& data)
{
    fillCommon(data.getGameId(), data.getGameState(), data.getGameName(), data.getGameSettings().getBits(),
               data.getSlotCapacities(), data.getQueueCapacity(), data.getHostNetworkAddressList(),
               data.getGameProtocolVersionString(), data.getGameAttribs(), data.getAdminPlayerList(),
               data.getEntryCriteria(), data.getVoipNetwork(), uint64_t(data.getHostId()), data.getText1());
    // A browser record counts what the service counts.
    CopySlotValues(data.getPlayerCounts(), mSlotPlayerCounts);
    // The maximum is derived from the capacities fillCommon() has just copied, so 6 public and 2
    // private slots give 8. It must stay after that call.
    mMaxPlayerCapacity = uint16_t(mSlotCapacities[0] + mSlotCapacities[1]);
    const GameManager::GameBrowserTeamInfoList& teams = data.getGameBrowserTeamInfoVector();
    const uint32_t teamCount = std::min<uint32_t>(teams.vectorSize(), kMaxTeams);
    mTeams.reserve(teamCount);
    for (uint32_t i = 0; i < teamCount; ++i)
    {
        const GameManager::GameBrowserTeamInfo& team = *teams.at(i);
        mTeams.push_back({team.getTeamId(), team.getTeamSize(), team.getTeamCapacity()});
        mTeamIndexMap[team.getTeamId()] = uint16_t(i);
    }
}

GameBase::~GameBase() = default;

uint16_t GameBase::getSlotCapacity(uint32_t slotType) const
{
    return IsCountedSlotType(slotType) ? mSlotCapacities[slotType] : 0;
}

uint16_t GameBase::getSlotPlayerCount(uint32_t slotType) const
{
    return IsCountedSlotType(slotType) ? mSlotPlayerCounts[slotType] : 0;
}

const char* GameBase::getGameAttributeValue(const char* name) const
{
    return findStringValue(mGameAttributes, name);
}

// Returns kNoTeam for an unknown id. Callers have to test for it before indexing mTeams, as the
// two count lookups below do.
uint16_t GameBase::findTeamIndex(uint16_t teamId) const
{
    const auto found = mTeamIndexMap.find(teamId);
    return found != mTeamIndexMap.end() ? found->second : kNoTeam;
}

uint16_t GameBase::getTeamPlayerCount(uint16_t teamId) const
{
    const uint16_t index = findTeamIndex(teamId);
    return index != kNoTeam ? mTeams[index].playerCount : 0;
}

uint16_t GameBase::getTeamCapacity(uint16_t teamId) const
{
    const uint16_t index = findTeamIndex(teamId);
    return index != kNoTeam ? mTeams[index].capacity : 0;
}

// The base constructor has already filled the teams and capacities, which the body relies on: the
// pool is sized from the capacities, and adding the roster credits players to teams. The api
// pointer is used without a check, so it must not be null.
Game::Game(GameManagerApi* api, const GameManager::ReplicatedGameData& data,
           const GameManager::ReplicatedGamePlayerList& roster, const GameManager::GameSetupReason& setupContext,
           MemoryGroup group)
    : GameBase(data, group), mServerGameKey(group), mPlayerPool(group), mMeshAttributes(group),
      mTopologyHostSlotId(data.getTopologyHostInfo().getSlotId()),
      mPlatformHostSlotId(data.getPlatformHostInfo().getSlotId()), mApi(api),
      mNetworkTopology(data.getNetworkTopology()), mGameReportingId(data.getGameReportingId()),
      mSecondaryName(group), mOptionFlag(data.getOptionFlag()), mMemoryGroup(group), mPersistedGameIdSecret(group),
      mNetworkAddress(group)
{
    mServerGameKey.set(data.getServerGameKey().c_str(), data.getServerGameKey().length());
    mSecondaryName.set(data.getSecondaryName().c_str(), data.getSecondaryName().length());
    mNetworkAddress.switchActiveMember(kIpAddressMember);

    // The pool has to be set up before the roster is added, because addPlayer() takes its memory
    // from it. With a maximum of 16 and a queue of 4 it asks for 20 player-sized slots, unless
    // kMaxPooledPlayers is lower.
    if (mApi->getMaxGames() != 0)
    {
        // Slot ids are 8-bit: capacities beyond them take their players from the overflow.
        const uint32_t slots = std::min<uint32_t>(uint32_t(mMaxPlayerCapacity) + mQueueCapacity, kMaxPooledPlayers);
        mPlayerPool.init(slots, uint32_t(sizeof(Player)));
        mQueuedPlayers.reserve(std::min<uint32_t>(mQueueCapacity, kMaxPooledPlayers));
    }
    mergeStringMap(mMeshAttributes, data.getMeshAttribs());

    // The counts are built up by addPlayer() from here on, so they must start at zero before the
    // loop. A roster entry for which no memory can be had is skipped without stopping the rest.
    mSlotPlayerCounts[0] = mSlotPlayerCounts[1] = 0;
    for (uint32_t i = 0; i < roster.vectorSize(); ++i)
        addPlayer(*roster.at(i));

    // Both pointers are set while the roster is added, so this test has to come after the loop.
    // The value is kept when the local player is the topology host, with two null pointers also
    // counting as equal, or when the game was set up by a dedicated server reset.
    if (mLocalPlayer == mTopologyHostPlayer ||
        setupContext.getActiveMemberIndex() == GameManager::kResetDedicatedServerSetupContextMember)
        mPersistedGameIdSecret.setData(data.getPersistedGameIdSecret().getData(),
                                       data.getPersistedGameIdSecret().getSize());
}

Game::~Game()
{
    // Jobs tied to this game are removed before anything is torn down, since the callbacks they
    // would run are handed this game's pointer.
    mApi->getScheduler().removeJobsForProvider(this);
    for (Player*& player : mActivePlayers)
        if (player != nullptr)
        {
            // Players were built with placement new in pool memory, so each needs an explicit
            // destructor call and then a return to the pool. The slot is cleared first so that the
            // array never points at a destroyed player.
            Player* gone = player;
            player = nullptr;
            gone->~Player();
            mPlayerPool.free(gone);
        }
    for (Player* player : mQueuedPlayers)
    {
        player->~Player();
        mPlayerPool.free(player);
    }
    // The roster storage and the pool's block go with the members.
}

// Counts queued members as well: 8 in slots and 2 waiting give 10. This is also the upper bound
// for the index given to getPlayerAt().
uint16_t Game::getPlayerCount() const
{
    return uint16_t(mActiveCount + mQueuedPlayers.size());
}

bool Game::isPlatformHost() const
{
    // Matching the slot id is not enough on its own; the local player must also be active, which
    // keeps one that merely carries the same slot id from passing as host.
    return mLocalPlayer != nullptr && mLocalPlayer->getSlotId() == getPlatformHostSlotId() && mLocalPlayer->isActive();
}

uint16_t Game::getSlotCapacities(uint16_t& publicSlots, uint16_t& privateSlots) const
{
    publicSlots = mSlotCapacities[0];
    privateSlots = mSlotCapacities[1];
    return uint16_t(publicSlots + privateSlots);
}

// Returns the first address that is not of the Xbox server kind, or null when the list is empty or
// holds nothing else. The pointer refers into mNetworkAddressList, which a reset clears and fills
// again, so it should not be kept across applyReset().
const NetworkAddress* Game::getHostNetworkAddress() const
{
    for (uint32_t i = 0; i < mNetworkAddressList.vectorSize(); ++i)
    {
        const NetworkAddress* address = mNetworkAddressList.at(i);
        if (address->getActiveMemberIndex() != kXboxServerAddressMember)
            return address;
    }
    return nullptr;
}

FenraObjectId Game::getObjectId() const
{
    FenraObjectId id;
    id.id = int64_t(getId());
    id.type = GameManager::kGameObjectType;
    return id;
}

Player* Game::findActivePlayerById(int64_t id) const
{
    // The array is indexed by slot id and can have holes, so empty entries are skipped. The search
    // compares player ids and does not use the slot.
    for (Player* player : mActivePlayers)
        if (player != nullptr && player->getId() == id)
            return player;
    return nullptr;
}

Player* Game::findQueuedPlayerById(int64_t id) const
{
    for (Player* player : mQueuedPlayers)
        if (player->getId() == id)
            return player;
    return nullptr;
}

Player* Game::findPlayerById(int64_t id) const
{
    Player* player = findActivePlayerById(id);
    return player != nullptr ? player : findQueuedPlayerById(id);
}

Player* Game::findPlayerByUser(const User* user) const
{
    return user != nullptr ? findPlayerById(int64_t(user->getId())) : nullptr;
}

Player* Game::findActivePlayerByUser(const User* user) const
{
    return user != nullptr ? findActivePlayerById(int64_t(user->getId())) : nullptr;
}

Player* Game::findQueuedPlayerByUser(const User* user) const
{
    return user != nullptr ? findQueuedPlayerById(int64_t(user->getId())) : nullptr;
}

// The name is resolved to a user first and the roster is then searched by that user's id. A member
// whose name the user manager does not find is therefore not found here either, even when in the
// game.
Player* Game::findPlayerByName(const char* name) const
{
    UserManager* users = mApi->getUserManager();
    return users != nullptr && name != nullptr ? findPlayerByUser(users->findUserByName(name)) : nullptr;
}

Player* Game::findActivePlayerByName(const char* name) const
{
    UserManager* users = mApi->getUserManager();
    return users != nullptr && name != nullptr ? findActivePlayerByUser(users->findUserByName(name)) : nullptr;
}

Player* Game::findQueuedPlayerByName(const char* name) const
{
    UserManager* users = mApi->getUserManager();
    return users != nullptr && name != nullptr ? findQueuedPlayerByUser(users->findUserByName(name)) : nullptr;
}

Player* Game::getActivePlayerAt(uint16_t index) const
{
    if (index >= mActiveCount)
        return nullptr;
    uint16_t seen = 0;
    // The index counts occupied slots, not slot ids. With slots 0, 2 and 5 taken, index 1 gives
    // the player in slot 2. The null test must come first in the condition, or holes would advance
    // the counter.
    for (Player* player : mActivePlayers)
        if (player != nullptr && seen++ == index)
            return player;
    return nullptr;
}

Player* Game::getQueuedPlayerAt(uint16_t index) const
{
    return index < mQueuedPlayers.size() ? mQueuedPlayers[index] : nullptr;
}

Player* Game::getPlayerAt(uint16_t index) const
{
    // Active players come first and the queue follows. With 3 active players, index 4 becomes
    // queue position 1. Indexes past both end up as null.
    return index < mActiveCount ? getActivePlayerAt(index) : getQueuedPlayerAt(uint16_t(index - mActiveCount));
}

// Compares pointers, so a different Player object with the same id is not found. kNoTeam serves
// here as the mark for not being queued and has nothing to do with teams.
uint16_t Game::getQueueIndex(const Player* player) const
{
    if (player == nullptr)
        return kNoTeam;
    const auto found = std::find(mQueuedPlayers.begin(), mQueuedPlayers.end(), player);
    return found != mQueuedPlayers.end() ? uint16_t(found - mQueuedPlayers.begin()) : kNoTeam;
}

bool Game::isAdmin(int64_t playerId) const
{
    return std::find(mAdminList.begin(), mAdminList.end(), uint64_t(playerId)) != mAdminList.end();
}

// The player's slot id is read, so the pointer must be null or refer to a player that still
// exists. Both active and queued members count.
bool Game::isMember(const Player* player) const
{
    if (player == nullptr)
        return false;
    // The slot's occupant must be this very player: another one in its slot is not it.
    return mActivePlayers[player->getSlotId()] == player || getQueueIndex(player) != kNoTeam;
}

const TeamEntry* Game::getTeamByIndex(uint16_t index) const
{
    return index < mTeams.size() ? &mTeams[index] : nullptr;
}

const TeamEntry* Game::getTeamById(uint16_t teamId) const
{
    // kNoTeam is turned away before the lookup, so it never matches even if the map holds an entry
    // under that id.
    return teamId == kNoTeam ? nullptr : getTeamByIndex(findTeamIndex(teamId));
}

uint16_t Game::getTeamIdByIndex(uint16_t index) const
{
    return index < mTeams.size() ? mTeams[index].teamId : kNoTeam;
}

uint16_t Game::getTeamPlayerCountAt(uint16_t index) const
{
    return index < mTeams.size() ? mTeams[index].playerCount : 0;
}

uint16_t Game::getTeamCapacityAt(uint16_t index) const
{
    return index < mTeams.size() ? mTeams[index].capacity : 0;
}

// Adds or takes away one player on its slot type and team. The counters are unsigned 16-bit and
// would wrap from 0 to 65535, so each -1 needs an earlier +1 made with the same slot type and
// team. applyPlayerTeamChange() moves the team count itself to keep that pairing.
void Game::countActive(const Player* player, int delta)
{
    if (IsCountedSlotType(uint32_t(player->getSlotType())))
        mSlotPlayerCounts[player->getSlotType()] = uint16_t(mSlotPlayerCounts[player->getSlotType()] + delta);
    const uint16_t team = player->getTeamIndex();
    if (team != kNoTeam && team < mTeams.size())
        mTeams[team].playerCount = uint16_t(mTeams[team].playerCount + delta);
}

// Expects the player's slot id and type to be final and the player not to be in the slot already,
// or it would be counted twice. addPlayer() meets both conditions for new and promoted players.
void Game::insertActive(Player* player)
{
    Player*& slot = mActivePlayers[player->getSlotId()];
    // A second member under one slot id: the first one goes, whole, so nobody is lost unreleased.
    if (slot != nullptr && slot != player)
        destroyPlayer(slot);
    slot = player;
    ++mActiveCount;
    countActive(player, +1);
    if (uint64_t(player->getId()) == mTopologyHostId)
        mTopologyHostPlayer = player;
}

// The order matters: detachPlayer() reads the player's slot and team to undo the counts, which is
// impossible once freePlayer() has run the destructor.
void Game::destroyPlayer(Player* player)
{
    detachPlayer(player);
    freePlayer(player);
}

// Releases memory and clears the local player pointer, but leaves slots, queue, counts and the
// host pointer alone. The player has to be detached first or those would keep pointing at freed
// memory.
void Game::freePlayer(Player* player)
{
    if (player == nullptr)
        return;
    if (mLocalPlayer == player)
        mLocalPlayer = nullptr;
    player->~Player();
    mPlayerPool.free(player);
}

// Handles a new player, a repeated one and one moving out of the queue. It returns null when no
// memory is available or when a player marked as queued is not in the queue.
Player* Game::addPlayer(const GameManager::ReplicatedGamePlayer& data)
{
    Player* player = findPlayerById(data.getPlayerId());
    bool promoted = false;
    if (player != nullptr)
    {
        // Only the step from queued to some other state changes a known player. Repeated data for
        // an active player, or for one still queued, returns the existing object untouched, so
        // adding twice does no harm to the counts.
        if (player->getState() != GameManager::QUEUED || data.getPlayerState() == GameManager::QUEUED)
            return player;
        // Out of the queue into its slot.
        const uint16_t queueIndex = getQueueIndex(player);
        if (queueIndex == kNoTeam)
            return nullptr;
        mQueuedPlayers.erase(mQueuedPlayers.begin() + queueIndex);
        // State and slot are set before insertActive() further down, which picks the array entry
        // and the counter from them. While onQueueChanged runs, the player has left the queue but
        // is not in a slot yet, so the find methods do not return it.
        player->setState(data.getPlayerState());
        player->setSlot(data.getSlotId(), data.getSlotType());
        mListeners.dispatch([&](GameListener* listener) { listener->onQueueChanged(this); });
        promoted = true;
    }
    else
    {
        void* memory = mPlayerPool.alloc(uint32_t(sizeof(Player)), kOverflowName);
        if (memory == nullptr)
            return nullptr;
        player = new (memory) Player(this, data, mMemoryGroup);
        // Set before any listener is told, so a joining callback for the local player can already
        // see it as such.
        if (player->isLocal())
            mLocalPlayer = player;
    }
    if (player->getState() == GameManager::QUEUED)
    {
        mQueuedPlayers.push_back(player);
        mListeners.dispatch([&](GameListener* listener) { listener->onPlayerJoiningQueue(player); });
        return player;
    }
    insertActive(player);
    // A promoted player was announced through onPlayerJoiningQueue when first queued and through
    // onQueueChanged just now, so onPlayerJoining is left for those who go straight into a slot.
    if (!promoted)
        mListeners.dispatch([&](GameListener* listener) { listener->onPlayerJoining(player); });
    return player;
}

// Takes the player out of the queue or its slot and leaves the object alive for freePlayer(). Only
// a player found in its own slot lowers the counts, because queued players were never added to
// them. A second call for the same player changes nothing.
void Game::detachPlayer(Player* player)
{
    if (player == nullptr)
        return;
    const uint16_t queueIndex = getQueueIndex(player);
    if (queueIndex != kNoTeam)
    {
        mQueuedPlayers.erase(mQueuedPlayers.begin() + queueIndex);
    }
    else if (Player*& slot = mActivePlayers[player->getSlotId()]; slot == player)
    {
        slot = nullptr;
        --mActiveCount;
        countActive(player, -1);
    }
    if (mTopologyHostPlayer == player)
        mTopologyHostPlayer = nullptr;
}

void Game::applyPlayerTeamChange(Player* player, uint16_t teamIndex, uint16_t teamId)
{
    if (player == nullptr || (teamIndex != kNoTeam && teamIndex >= mTeams.size()))
        return;
    // Only players in a slot are counted on their teams.
    if (mActivePlayers[player->getSlotId()] == player)
    {
        // The new team goes up before the old one goes down, so a change to the same team ends
        // where it began. player->getTeamIndex() must be read before applyTeamChange() overwrites
        // it, or the old team would keep its count.
        if (teamIndex != kNoTeam)
            ++mTeams[teamIndex].playerCount;
        const uint16_t previous = player->getTeamIndex();
        if (previous != kNoTeam && previous < mTeams.size())
            --mTeams[previous].playerCount;
    }
    player->applyTeamChange(teamIndex, teamId);
}

bool Game::mergeGameAttributes(const TdfStringMap& changed)
{
    return mergeStringMap(mGameAttributes, changed);
}

void Game::replaceSlotCapacities(const GameManager::UInt16List& capacities)
{
    for (uint32_t i = 0; i < 2; ++i)
        mSlotCapacities[i] = i < capacities.vectorSize() ? capacities[i] : uint16_t(0);
}

bool Game::replaceTeamCapacities(const GameManager::TeamCapacityList& teams)
{
    if (teams.vectorSize() != mTeams.size())
        return false;
    // The counts stay with their entries; the index map keeps the ids it had.
    for (uint32_t i = 0; i < teams.vectorSize(); ++i)
    {
        mTeams[i].teamId = teams.at(i)->getTeamId();
        mTeams[i].capacity = teams.at(i)->getTeamCapacity();
    }
    return true;
}

// Changes the id only; the team keeps its index, capacity and player count. The old key is erased
// before the new one is written, so setting the id the team already has leaves a valid entry
// instead of deleting it.
bool Game::changeTeamId(uint16_t teamIndex, uint16_t newTeamId)
{
    if (teamIndex >= mTeams.size())
        return false;
    mTeamIndexMap.erase(mTeams[teamIndex].teamId);
    mTeamIndexMap[newTeamId] = teamIndex;
    mTeams[teamIndex].teamId = newTeamId;
    return true;
}

// Records where the host is going. A platform migration changes only the platform slot, a topology
// migration changes the host id, player and slot, and the combined type does both with the same
// slot.
void Game::startHostMigration(GameManager::HostMigrationType type, int64_t newHostId, uint8_t newHostSlot)
{
    mHostMigrating = true;
    mHostMigrationType = type;
    mPlatformHostMigrating =
        type == GameManager::PLATFORM_HOST_MIGRATION || type == GameManager::TOPOLOGY_PLATFORM_HOST_MIGRATION;
    if (mPlatformHostMigrating)
        mPlatformHostSlotId = newHostSlot;
    if (type == GameManager::TOPOLOGY_HOST_MIGRATION || type == GameManager::TOPOLOGY_PLATFORM_HOST_MIGRATION)
    {
        mTopologyHostId = uint64_t(newHostId);
        // This is null when the new host is not in the roster. insertActive() sets the pointer
        // later if a player with this id takes a slot.
        mTopologyHostPlayer = findPlayerById(newHostId);
        mTopologyHostSlotId = newHostSlot;
    }
}

// Refills the game in place while the Player objects stay where they are. Slot player counts need
// no work, since the replicated fillFrom() does not touch them, but the teams are rebuilt with
// zero players and have to be recounted.
void Game::applyReset(const GameManager::ReplicatedGameData& data)
{
    mOptionFlag = data.getOptionFlag();
    mServerGameKey.set(data.getServerGameKey().c_str(), data.getServerGameKey().length());
    // The reset game keeps its id whatever the data says.
    const uint32_t gameId = mGameId;
    fillFrom(data);
    mGameId = gameId;
    mPersistedGameIdSecret.setData(data.getPersistedGameIdSecret().getData(), data.getPersistedGameIdSecret().getSize());
    // The members stay: their teams are counted again, and the host is whoever now has its id.
    mTopologyHostPlayer = nullptr;
    for (Player* player : mActivePlayers)
        if (player != nullptr)
        {
            const uint16_t team = player->getTeamIndex();
            if (team != kNoTeam && team < mTeams.size())
                ++mTeams[team].playerCount;
            if (uint64_t(player->getId()) == mTopologyHostId)
                mTopologyHostPlayer = player;
        }
}

// Returns whether the list changed. Adding needs a known player, while removing works by id alone,
// so an admin who has already left can still be taken off.
bool Game::applyAdminListChange(GameManager::UpdateAdminListOperation operation, const Player* player,
                                int64_t playerId, int64_t updaterId)
{
    const auto removeFirst = [this](int64_t id)
    {
        const auto found = std::find(mAdminList.begin(), mAdminList.end(), uint64_t(id));
        if (found == mAdminList.end())
            return false;
        mAdminList.erase(found);
        return true;
    };
    switch (operation)
    {
    case GameManager::GM_ADMIN_ADDED:
        if (player == nullptr)
            return false;
        mAdminList.push_back(uint64_t(playerId));
        return true;
    case GameManager::GM_ADMIN_REMOVED:
        return removeFirst(playerId);
    case GameManager::GM_ADMIN_MIGRATED:
        // The updater gives up its entry and the player gets one: with admins 7 and 9, a migration
        // from 7 to 12 leaves 9 and 12. If the updater is not listed nothing changes; if the
        // player is unknown, the updater is still removed.
        if (!removeFirst(updaterId))
            return false;
        if (player != nullptr)
            mAdminList.push_back(uint64_t(playerId));
        return true;
    }
    return false;
}

// Goes through the scheduler instead of calling back at once, so a local refusal reaches the
// caller in the same way as a service reply and also yields a job id. An error of 0 reports
// success when there was nothing to send.
uint32_t Game::report(const GameCallback& callback, uint32_t error)
{
    return scheduleRegisteredCallback<Game*>(mApi->getScheduler(), nullptr, callback, error, this, this, 0, 0);
}

void Game::onRequestDone(uint32_t error, uint32_t, FunctorBase callback)
{
    // The callback travels through the job as a plain FunctorBase and is turned back into its real
    // type here. A request that uses this handler must have been given a GameCallback, as nothing
    // at this point checks it.
    GameCallback::from(callback)(error, this);
}

void Game::onLeaveDone(uint32_t error, uint32_t, FunctorBase callback)
{
    // A failed leave may be tried again.
    if (error != 0)
        mLeaving = false;
    GameCallback::from(callback)(error, this);
}

void Game::onBanDone(uint32_t error, uint32_t, FunctorBase callback, uint64_t playerId)
{
    BanCallback::from(callback)(error, this, int64_t(playerId));
}

// Common tail of the requests that finish in onRequestDone(). The send functions capture the
// request and callback by reference, which works because they are called here, before the caller
// returns.
template <class Request, class Send>
uint32_t Game::sendRequest(Request& request, const GameCallback& callback, Send send)
{
    const uint32_t jobId =
        send(*mApi->getComponent(), &request, GameManager::ContinuedJob::Callback::bind<&Game::onRequestDone>(this));
    mApi->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

// Refuses only a move to the current state; whether any other transition is allowed is left to the
// service. mGameState is not changed here or in onRequestDone(), so it still shows the old state
// when the callback runs.
uint32_t Game::advanceGameState(GameManager::GameState newState, const GameCallback& callback)
{
    if (newState == mGameState)
        return report(callback, kInvalidGameStateTransition);
    GameManager::AdvanceGameStateRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setNewGameState(newState);
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.advanceGameState(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

// Adds the check on the starting state that advanceGameState() lacks. Calling startGame() while
// still INITIALIZING, for example, is refused locally and no request is sent.
uint32_t Game::requestState(GameManager::GameState from, GameManager::GameState to, const GameCallback& callback)
{
    if (mGameState != from)
        return report(callback, kInvalidGameStateTransition);
    return advanceGameState(to, callback);
}

uint32_t Game::initGameComplete(const GameCallback& callback)
{
    return requestState(GameManager::INITIALIZING, GameManager::PRE_GAME, callback);
}

uint32_t Game::startGame(const GameCallback& callback)
{
    return requestState(GameManager::PRE_GAME, GameManager::IN_GAME, callback);
}

uint32_t Game::endGame(const GameCallback& callback)
{
    return requestState(GameManager::IN_GAME, GameManager::POST_GAME, callback);
}

uint32_t Game::resetGame(const GameCallback& callback)
{
    // The topology is tested before the state, so a game that is not on a dedicated server gets
    // the dedicated server error whatever state it is in.
    if (!IsDedicatedTopology(mNetworkTopology))
        return report(callback, kDedicatedServerOnlyAction);
    if (mGameState != GameManager::RESETABLE)
        return report(callback, kInvalidGameStateTransition);
    mResetting = true;
    return advanceGameState(GameManager::INITIALIZING, callback);
}

uint32_t Game::setGameSettings(uint32_t settings, const GameCallback& callback)
{
    GameManager::SetGameSettingsRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setGameSettings(settings);
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.setGameSettings(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

// Names the team by position and sets no old id in the request, whereas changeGameTeamId() names
// it by its old id and sends kNoTeam as the index. An empty index map means that the game has no
// teams.
uint32_t Game::changeGameTeamIdByIndex(uint16_t teamIndex, uint16_t newTeamId, const GameCallback& callback)
{
    if (mTeamIndexMap.empty())
        return report(callback, kTeamsDisabled);
    if (teamIndex == kNoTeam || newTeamId == kNoTeam || teamIndex >= mTeams.size())
        return report(callback, kTeamNotAllowed);
    if (mTeams[teamIndex].teamId == newTeamId)
        return report(callback, 0);
    GameManager::ChangeTeamIdRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setNewTeamId(newTeamId);
    request.setTeamIndex(teamIndex);
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.changeGameTeamId(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

// Takes an id and not a Player, so someone who is not in the roster can be banned too; only the
// local player is refused. The id travels with the job because the callback needs it and there may
// be no member to look it up from.
uint32_t Game::banPlayer(int64_t playerId, const BanCallback& callback, uint32_t titleContext)
{
    if (mLocalPlayer != nullptr && mLocalPlayer->getId() == playerId)
        return scheduleRegisteredCallback<Game*, int64_t>(mApi->getScheduler(), nullptr, callback,
                                                          kInvalidPlayerPassedIn, this, playerId, this, 0, 0);
    GameManager::BanPlayerRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setPlayerId(playerId);
    request.setTitleContext(uint16_t(titleContext));
    const uint32_t jobId = mApi->getComponent()->banPlayer(
        nullptr, &request, GameManager::ContinuedWithIdJob::Callback::bind<&Game::onBanDone>(this), callback,
        uint64_t(playerId), 0, kGameRequestTimeoutMs);
    mApi->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

uint32_t Game::setGameAttributeValue(const char* name, const char* value, const GameCallback& callback)
{
    const char* held = getGameAttributeValue(name);
    // A null value is compared and sent as an empty string. A request is saved only when the name
    // is already held with the same text, so setting a new name to an empty value still goes out.
    if (held != nullptr && std::strcmp(held, value != nullptr ? value : "") == 0)
        return report(callback, 0);
    GameManager::SetGameAttributesRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    if (TdfString* stored = request.getGameAttribs().insert(name != nullptr ? name : ""); stored != nullptr)
        stored->set(value != nullptr ? value : "");
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.setGameAttributes(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

uint32_t Game::setGameAttributes(const TdfStringMap& attributes, const GameCallback& callback)
{
    // Only an empty map is answered locally. Values equal to those already held are sent as they
    // are, unlike in setGameAttributeValue().
    if (attributes.mapSize() == 0)
        return report(callback, 0);
    GameManager::SetGameAttributesRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    mergeStringMap(request.getGameAttribs(), attributes);
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.setGameAttributes(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

uint32_t Game::setPlayerCapacity(const uint16_t (&slotCapacities)[2], const GameCallback& callback)
{
    // Stands for a game without teams. If the game has any, the size check in the other overload
    // refuses the call, so such games must pass their team capacities.
    const GameManager::TeamCapacityList noTeams(kTemporaryMemoryGroup);
    return setPlayerCapacity(slotCapacities, noTeams, callback);
}

// The order of the checks decides which error is reported when several apply: zero capacity,
// number of teams, team total, too small, too large. Only after all of them is an unchanged
// request answered with success.
uint32_t Game::setPlayerCapacity(const uint16_t (&slotCapacities)[2],
                                 const GameManager::TeamCapacityList& teamCapacities, const GameCallback& callback)
{
    GameManager::SetPlayerCapacityRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.getSlotCapacities().initVector(2);
    uint32_t total = 0;
    bool unchanged = true;
    bool tooSmall = false;
    // The walk stops at the first slot type that would no longer hold its players; the total
    // then counts only the types walked.
    for (uint32_t slotType = 0; slotType < 2; ++slotType)
    {
        const uint16_t value = slotCapacities[slotType];
        request.getSlotCapacities()[slotType] = value;
        total += value;
        unchanged = unchanged && value == mSlotCapacities[slotType];
        if (value < mSlotPlayerCounts[slotType])
        {
            tooSmall = true;
            break;
        }
    }
    // A capacity of {0, 10} with one public player stops the walk at the first type with a total
    // of 0, so it is reported here as zero capacity and not as too small.
    if (uint16_t(total) == 0)
        return report(callback, kPlayerCapacityIsZero);
    const uint32_t teamCount = teamCapacities.vectorSize();
    if (teamCount != mTeams.size())
        return report(callback, kInvalidTeamCapacitiesVectorSize);
    if (teamCount != 0)
    {
        // The team capacities must add up to the slot total: slots {6, 2} fit two teams of 4, but
        // not teams of 4 and 3. A team id missing from the map still adds to the sum but has no
        // player count to be checked against.
        uint16_t teamTotal = 0;
        for (uint32_t i = 0; i < teamCount; ++i)
        {
            const GameManager::TeamCapacity& team = *teamCapacities.at(i);
            teamTotal = uint16_t(teamTotal + team.getTeamCapacity());
            const auto index = mTeamIndexMap.find(team.getTeamId());
            if (index != mTeamIndexMap.end() && team.getTeamCapacity() < mTeams[index->second].playerCount)
                tooSmall = true;
        }
        if (teamTotal != uint16_t(total))
            return report(callback, kTotalTeamCapacityInvalid);
    }
    if (tooSmall)
        return report(callback, kPlayerCapacityTooSmall);
    if (total > mMaxPlayerCapacity)
        return report(callback, kPlayerCapacityTooLarge);
    // The shortcut applies only without teams, because the comparison above covers slot capacities
    // alone. With teams the request is sent even when every number is the same.
    if (teamCount == 0 && unchanged)
        return report(callback, 0);
    request.getTeamCapacities().copyFrom(teamCapacities);
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.setPlayerCapacity(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

uint32_t Game::changeGameTeamId(uint16_t currentTeamId, uint16_t newTeamId, const GameCallback& callback)
{
    if (mTeamIndexMap.empty())
        return report(callback, kTeamsDisabled);
    const auto current = mTeamIndexMap.find(currentTeamId);
    if (currentTeamId == kNoTeam || newTeamId == kNoTeam || current == mTeamIndexMap.end())
        return report(callback, kTeamNotAllowed);
    // A team may give up its id only while it has no players. The unbound id is also exempt from
    // the duplicate check below, so several teams can be unbound at once.
    if (newTeamId == kUnboundTeam && mTeams[current->second].playerCount != 0)
        return report(callback, kTeamNotAllowed);
    // A team keeping its own id is refused like any id already taken.
    if (newTeamId != kUnboundTeam && mTeamIndexMap.count(newTeamId) != 0)
        return report(callback, kDuplicateTeamCapacity);
    // Only two unbound ids get this far as equals, since any other id kept by its own team has
    // just been refused as a duplicate.
    if (currentTeamId == newTeamId)
        return report(callback, 0);
    GameManager::ChangeTeamIdRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setNewTeamId(newTeamId);
    request.setOldTeamId(currentTeamId);
    request.setTeamIndex(kNoTeam);
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.changeGameTeamId(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

uint32_t Game::reportForPlayer(const GamePlayerCallback& callback, uint32_t error, Player* player)
{
    return scheduleRegisteredCallback<Game*, Player*>(mApi->getScheduler(), nullptr, callback, error, this, player,
                                                      this, 0, 0);
}

// The player is looked up again by id, since it may have left while the request was under way. The
// callback then gets a null player and has to cope with that.
void Game::onPlayerRequestDone(uint32_t error, uint32_t, FunctorBase callback, uint64_t playerId)
{
    GamePlayerCallback::from(callback)(error, this, findPlayerById(int64_t(playerId)));
}

// Shared by the three admin calls, which differ only in the component method they use. On a
// refusal the callback gets back the very pointer that was passed in, which may be null.
template <class Send> uint32_t Game::sendAdminRequest(Player* player, const GamePlayerCallback& callback, Send send)
{
    if (!isMember(player))
        return reportForPlayer(callback, kPlayerNotFound, player);
    GameManager::UpdateAdminListRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setPlayerId(player->getId());
    const uint32_t jobId =
        send(*mApi->getComponent(), &request,
             GameManager::ContinuedWithIdJob::Callback::bind<&Game::onPlayerRequestDone>(this), uint64_t(player->getId()));
    mApi->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

uint32_t Game::addAdminPlayer(Player* player, const GamePlayerCallback& callback)
{
    return sendAdminRequest(player, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done,
                                                  uint64_t id) {
        return proxy.addAdminPlayer(nullptr, message, done, callback, id, 0, kGameRequestTimeoutMs);
    });
}

uint32_t Game::removeAdminPlayer(Player* player, const GamePlayerCallback& callback)
{
    return sendAdminRequest(player, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done,
                                                  uint64_t id) {
        return proxy.removeAdminPlayer(nullptr, message, done, callback, id, 0, kGameRequestTimeoutMs);
    });
}

uint32_t Game::migrateAdminPlayer(Player* player, const GamePlayerCallback& callback)
{
    return sendAdminRequest(player, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done,
                                                  uint64_t id) {
        return proxy.migrateAdminPlayer(nullptr, message, done, callback, id, 0, kGameRequestTimeoutMs);
    });
}

// The local player cannot kick itself and goes through leaveGame() instead. The ban flag only
// changes the reason sent; the roster is left as it is until the removal is applied elsewhere.
uint32_t Game::kickPlayer(Player* player, bool ban, uint16_t titleContext, const GamePlayerCallback& callback)
{
    if (!isMember(player))
        return reportForPlayer(callback, kPlayerNotFound, player);
    if (player == mLocalPlayer)
        return reportForPlayer(callback, kInvalidPlayerPassedIn, player);
    GameManager::RemovePlayerRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setPlayerId(player->getId());
    request.setReason(ban ? GameManager::PLAYER_KICKED_WITH_BAN : GameManager::PLAYER_KICKED);
    request.setTitleContext(titleContext);
    const uint32_t jobId = mApi->getComponent()->removePlayer(
        nullptr, &request, GameManager::ContinuedWithIdJob::Callback::bind<&Game::onPlayerRequestDone>(this),
        callback, uint64_t(player->getId()), 0, kGameRequestTimeoutMs);
    mApi->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

uint32_t Game::migrateHost(Player* newHost, const GameCallback& callback)
{
    // Null is tested before the comparison with the current host, because mTopologyHostPlayer can
    // itself be null and the two would then match and give the wrong error.
    if (newHost == nullptr)
        return report(callback, kErrSystem);
    if (newHost == mTopologyHostPlayer)
        return report(callback, kInvalidNewHost);
    if (!isHostMigrationEnabled())
        return report(callback, kMigrationNotSupported);
    // A queued player passes as a new host here, since isMember() covers the queue as well. The
    // host fields stay unchanged until startHostMigration() is called.
    if (!isMember(newHost))
        return report(callback, kInvalidNewHost);
    GameManager::MigrateHostRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setNewHostPlayerId(newHost->getId());
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.migrateGame(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

uint32_t Game::replayGame(const GameCallback& callback)
{
    if (mGameState != GameManager::POST_GAME)
        return report(callback, kInvalidGameStateTransition);
    GameManager::ReplayGameRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.replayGame(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

uint32_t Game::returnDedicatedServerToPool(const GameCallback& callback)
{
    if (!IsDedicatedTopology(mNetworkTopology))
        return report(callback, kDedicatedServerOnlyAction);
    // The server can be returned before play begins or after it ends. A running game has to reach
    // POST_GAME first, for instance through endGame().
    if (mGameState != GameManager::PRE_GAME && mGameState != GameManager::INITIALIZING &&
        mGameState != GameManager::POST_GAME)
        return report(callback, kInvalidGameStateTransition);
    GameManager::ReturnDedicatedServerToPoolRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    return sendRequest(request, callback, [&](GameManagerComponent& proxy, auto* message, const auto& done) {
        return proxy.returnDedicatedServerToPool(nullptr, message, done, callback, 0, kGameRequestTimeoutMs);
    });
}

uint32_t Game::leaveGame(const GameCallback& callback, const ObjectIdSource* group)
{
    if (mLocalPlayer == nullptr)
        return report(callback, kPlayerNotFound);
    // The flag is shared with destroyGame(), so a leave is also refused while a destroy is
    // pending. It is set before the request is sent, which makes a second call fail straight away
    // instead of sending a second removal.
    if (mLeaving)
        return report(callback, kErrSystem);
    mLeaving = true;
    GameManager::RemovePlayerRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setPlayerId(static_cast<const MeshMember*>(mLocalPlayer)->getId());
    const auto done = GameManager::ContinuedJob::Callback::bind<&Game::onLeaveDone>(this);
    uint32_t jobId = 0;
    // With a group, its object id goes into the request and the group call is used; otherwise just
    // the local player is removed. Both ways end in onLeaveDone(), which undoes the flag on
    // failure.
    if (group != nullptr)
    {
        const FenraObjectId id = group->getObjectId();
        request.setReason(GameManager::GROUP_LEFT);
        request.setUserGroupId(id.id, id.type.componentId, id.type.typeId);
        jobId = mApi->getComponent()->leaveGameByGroup(nullptr, &request, done, callback, 0, kGameRequestTimeoutMs);
    }
    else
    {
        request.setReason(GameManager::PLAYER_LEFT);
        jobId = mApi->getComponent()->removePlayer(nullptr, &request, done, callback, 0, kGameRequestTimeoutMs);
    }
    mApi->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

uint32_t Game::destroyGame(GameManager::GameDestructionReason reason, const GameCallback& callback)
{
    if (mLeaving)
        return report(callback, kErrSystem);
    mLeaving = true;
    GameManager::DestroyGameRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGameId);
    request.setReason(reason);
    const uint32_t jobId = mApi->getComponent()->destroyGame(
        nullptr, &request, GameManager::DestroyGameContinuedJob::Callback::bind<&Game::onDestroyDone>(this), callback,
        0, kGameRequestTimeoutMs);
    mApi->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

// Unlike onLeaveDone(), success here also removes the game from the api. On failure the flag is
// cleared before the callback, which may then try again at once.
void Game::onDestroyDone(GameManager::DestroyGameResponse*, uint32_t error, uint32_t, FunctorBase callback)
{
    if (error != 0)
    {
        mLeaving = false;
        GameCallback::from(callback)(error, this);
        return;
    }
    // The callback runs before the game is removed, so the pointer it receives is still good.
    // removeGame() is the last statement, so no member is touched after the api has let go of the
    // game.
    GameCallback::from(callback)(0, this);
    // A queued local player has no mesh to leave; the host always tears its mesh down.
    const bool tearDown = mLocalPlayer == mTopologyHostPlayer || mLocalPlayer == nullptr ||
                          mLocalPlayer->getState() != GameManager::QUEUED;
    mApi->removeGame(this, tearDown);
}

// In a peer-to-peer game a remote player gets a single connection, while the local player is
// connected to each other active member: with 4 active players that makes 3 calls. Queued players
// are left out because only the slot array is walked.
void Game::connectMember(Player* player)
{
    NetworkMeshAdapter* adapter = mApi->getAdapter();
    if (player == nullptr || adapter == nullptr)
        return;
    if (IsPeerToPeer(mNetworkTopology))
    {
        if (player != mLocalPlayer)
        {
            adapter->connectToEndpoint(0, player);
            return;
        }
        for (Player* member : mActivePlayers)
            if (member != nullptr && member != mLocalPlayer)
                adapter->connectToEndpoint(0, member);
        return;
    }
    // In the other topologies a local host needs no connection to itself, so only its own entry is
    // skipped.
    if (mLocalPlayer == mTopologyHostPlayer && player == mLocalPlayer)
        return;
    adapter->connectToEndpoint(0, player);
}

void Game::startMeshConnections()
{
    // When the game is already running, the adapter is told of the start before any endpoint is
    // connected. connectMember() tests for a missing adapter or local player itself, so the call
    // below needs no guard.
    if (mGameState == GameManager::IN_GAME && mApi->getAdapter() != nullptr)
        mApi->getAdapter()->startGame(0, this);
    connectMember(mLocalPlayer);
}

} // namespace Fenra::GMAPI
