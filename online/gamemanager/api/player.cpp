/*
 * Fills records of game members from decoded messages and turns a member's requests into calls on
 * the game manager component. Each record holds a reference on a user from construction until the
 * base destructor gives it back. A request either settles locally through report or goes out with
 * onRequestDone bound as its completion; both ways return a job id and end in the caller's
 * callback. Sending leaves the team, attributes and custom data as they were. Those of a Player
 * change in the apply methods, which store first and then tell the game's listeners.
 */
#include "online/gamemanager/api/player.h"

#include "online/client/core/job_scheduler.h"
#include "online/client/usermanager/user_manager.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/api/game_parameters.h"
#include "online/gamemanager/component/gamemanager_component.h"
#include "online/client/core/registered_callback_job.h"

#include <cstring>

namespace Fenra::GMAPI
{
namespace
{
// Ten seconds, passed with each request sent to the component. Outcomes settled by report do not
// use it.
constexpr uint32_t kPlayerRequestTimeoutMs = 10000;
} // namespace

PlayerBase::PlayerBase(GameManagerApi* api, MemoryGroup group) : mApi(api), mAttributes(group), mCustomData(group)
{
}

PlayerBase::PlayerBase(GameManagerApi* api, const GameManager::GameBrowserPlayerData& data, MemoryGroup group)
    : PlayerBase(api, group)
{
    // The id must be set before acquireUser, which reads mId as the user's id. Called earlier, it
    // would look up user 0.
    mId = data.getPlayerId();
    mTeamId = data.getTeamId();
    mTeamIndex = data.getTeamIndex();
    acquireUser(data.getPersonaName().c_str(), data.getExternalId(), data.getUserValue());
    mergeStringMap(mAttributes, data.getPlayerAttribs());
}

GameBrowserPlayer::GameBrowserPlayer(GameManagerApi* api, const GameManager::ReplicatedGamePlayer& data,
                                     MemoryGroup group)
    : PlayerBase(api, group)
{
    mId = data.getPlayerId();
    mTeamId = data.getTeamId();
    mTeamIndex = data.getTeamIndex();
    acquireUser(data.getPersonaName().c_str(), data.getExternalId(), data.getUserValue());
    mergeStringMap(mAttributes, data.getPlayerAttribs());
    mCustomData.setData(data.getCustomData().getData(), data.getCustomData().getSize());
}

void GameBrowserPlayer::refresh(const GameManager::GameBrowserPlayerData& data)
{
    // Clearing first makes the announced map the whole set. With a=1 and b=2 held and only a=3
    // announced, a merge alone would leave b behind.
    mAttributes.clearMap();
    mergeStringMap(mAttributes, data.getPlayerAttribs());
    mTeamId = data.getTeamId();
}

void GameBrowserPlayer::refresh(const GameManager::ReplicatedGamePlayer& data)
{
    mAttributes.clearMap();
    mergeStringMap(mAttributes, data.getPlayerAttribs());
    mCustomData.setData(data.getCustomData().getData(), data.getCustomData().getSize());
    // The player id, team index and user keep their values from construction.
    mTeamId = data.getTeamId();
}

PlayerBase::~PlayerBase()
{
    // acquireUser leaves mUser null when there is no api or user manager, and then no reference is
    // owed.
    if (mUser != nullptr && mApi != nullptr && mApi->getUserManager() != nullptr)
        mApi->getUserManager()->releaseUser(mUser);
    mUser = nullptr;
    // The custom data and then the attributes go with the members.
}

void PlayerBase::acquireUser(const char* personaName, uint64_t externalId, uint32_t accountLocale)
{
    UserManager* users = mApi != nullptr ? mApi->getUserManager() : nullptr;
    if (users != nullptr)
        mUser = users->acquireUser(uint64_t(mId), personaName, externalId, 0, accountLocale, false);
}

// A null game gives a null api. The record is still filled, but no user is acquired, so getName
// returns an empty string and isLocal false. The request methods, in contrast, need both the game
// and the api.
Player::Player(Game* game, const GameManager::ReplicatedGamePlayer& data, MemoryGroup group)
    : PlayerBase(game != nullptr ? game->getApi() : nullptr, group), mGame(game), mNetworkAddress(group)
{
    mId = data.getPlayerId();
    mTeamId = data.getTeamId();
    mTeamIndex = data.getTeamIndex();
    acquireUser(data.getPersonaName().c_str(), data.getExternalId(), data.getUserValue());
    mergeStringMap(mAttributes, data.getPlayerAttribs());
    mCustomData.setData(data.getCustomData().getData(), data.getCustomData().getSize());
    mSlotId = data.getSlotId();
    Tdf::copyInto(mNetworkAddress, data.getPlayerNetworkAddress());
    mState = data.getPlayerState();
    mSlotType = data.getSlotType();
}

Player::~Player()
{
    // This comes first, while the player is still whole: a pending report carries the player as
    // its argument, and onRequestDone is bound to it.
    if (mApi != nullptr)
        mApi->getScheduler().removeJobsForProvider(this);
    // The address goes with the members, then the base lets go of the user.
}

// Defined here because converting a Game to its NetworkMesh base needs the full class, which the
// header only forward declares.
NetworkMesh* Player::getMesh() const
{
    return mGame;
}

const char* Player::getName() const
{
    return mUser != nullptr ? mUser->getName() : "";
}

bool Player::isLocal() const
{
    UserManager* users = mApi != nullptr ? mApi->getUserManager() : nullptr;
    const User* local = users != nullptr ? users->getLocalUser(0) : nullptr;
    // Both users must exist, so two missing users do not count as a match.
    return local != nullptr && mUser != nullptr && mUser->getId() == local->getId();
}

// Any state outside these four counts as inactive, RESERVED included, which is the state a player
// has by default.
bool Player::isActive() const
{
    return mState == GameManager::ACTIVE_CONNECTING || mState == GameManager::ACTIVE_MIGRATING ||
           mState == GameManager::ACTIVE_CONNECTED || mState == GameManager::ACTIVE_KICK_PENDING;
}

uint16_t Player::getQueueIndex() const
{
    // kNoTeam is used here only for its value, 0xFFFF, the answer for a player that is not queued.
    return mGame != nullptr ? mGame->getQueueIndex(this) : kNoTeam;
}

// Settles a request without asking the service. The callback is scheduled, not called on the spot,
// so the caller has the job id before the outcome arrives, as with a request that was sent.
uint32_t Player::report(const PlayerCallback& callback, uint32_t error)
{
    return scheduleRegisteredCallback<Player*>(mApi->getScheduler(), nullptr, callback, error, this, this, 0, 0);
}

// The caller's callback travels through the component as a plain FunctorBase and gets its type
// back here. Requests bound to this method must therefore pass a PlayerCallback and nothing else.
void Player::onRequestDone(uint32_t error, uint32_t, FunctorBase callback)
{
    PlayerCallback::from(callback)(error, this);
}

// Turns a team id into a slot index and leaves the sending to setTeamIndex. With slots 7, unbound,
// unbound, id 7 gives index 0 and id 9 gives index 1, the first unbound slot. With slots 7 and 8,
// id 9 is refused.
uint32_t Player::setTeam(uint16_t teamId, const PlayerCallback& callback)
{
    const uint16_t teams = mGame->getTeamCount();
    if (teams == 0)
        return report(callback, kTeamsDisabled);
    // Neither marker is a real team. Let through, kUnboundTeam would match an unbound slot in the
    // loop below as if it were an id.
    if (teamId == kNoTeam || teamId == kUnboundTeam)
        return report(callback, kTeamNotAllowed);
    if (teamId == mTeamId)
        return report(callback, 0);
    // kNoTeam means that no unbound slot has been seen yet. It cannot clash with an index, since a
    // 16-bit count keeps indexes at 0xFFFE or below.
    uint16_t unbound = kNoTeam;
    for (uint16_t index = 0; index < teams; ++index)
    {
        const uint16_t id = mGame->getTeamIdByIndex(index);
        if (id == teamId)
            return setTeamIndex(index, callback);
        // The loop goes on after an unbound slot, because a slot already bound to the wanted id
        // may come later and takes precedence.
        if (id == kUnboundTeam && unbound == kNoTeam)
            unbound = index;
    }
    if (unbound != kNoTeam)
        return setTeamIndex(unbound, callback);
    return report(callback, kTeamNotAllowed);
}

uint32_t Player::setTeamIndex(uint16_t teamIndex, const PlayerCallback& callback)
{
    const uint16_t teams = mGame->getTeamCount();
    if (teams == 0)
        return report(callback, kTeamsDisabled);
    // Valid indexes run from 0 to teams - 1: with two teams, 0 and 1 pass and 2 is refused.
    if (teamIndex == kNoTeam || teamIndex >= teams)
        return report(callback, kTeamNotAllowed);
    // Already in that slot: the callback gets error 0 and no request goes out.
    if (teamIndex == mTeamIndex)
        return report(callback, 0);
    GameManager::SetPlayerTeamRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGame->getId());
    request.setPlayerId(mId);
    request.setTeamIndex(teamIndex);
    uint32_t jobId = mApi->getComponent()->setPlayerTeam(
        nullptr, &request, GameManager::ContinuedJob::Callback::bind<&Player::onRequestDone>(this), callback, 0,
        kPlayerRequestTimeoutMs);
    mApi->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

uint32_t Player::setCustomData(const uint8_t* data, uint32_t size, const PlayerCallback& callback)
{
    GameManager::SetPlayerCustomDataRequest request(kTemporaryMemoryGroup);
    request.setGameId(mGame->getId());
    request.setPlayerId(mId);
    // With null data the size is ignored and the request still goes out, its custom data left
    // unset.
    if (data != nullptr)
        request.setCustomData(data, size);
    uint32_t jobId = mApi->getComponent()->setPlayerCustomData(
        nullptr, &request, GameManager::ContinuedJob::Callback::bind<&Player::onRequestDone>(this), callback, 0,
        kPlayerRequestTimeoutMs);
    mApi->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

uint32_t Player::setCustomData(const CustomData& data, const PlayerCallback& callback)
{
    return setCustomData(data.data, data.size, callback);
}

const char* Player::getPlayerAttributeValue(const char* name) const
{
    return findStringValue(mAttributes, name);
}

// The shared end of both attribute setters: they fill the map, and this adds the game and player
// ids and sends.
uint32_t Player::sendAttributes(GameManager::SetPlayerAttributesRequest& request, const PlayerCallback& callback)
{
    request.setGameId(static_cast<const MeshGameView*>(mGame)->getId());
    request.setPlayerId(mId);
    const uint32_t jobId = mApi->getComponent()->setPlayerAttributes(
        nullptr, &request, GameManager::ContinuedJob::Callback::bind<&Player::onRequestDone>(this), callback, 0,
        kPlayerRequestTimeoutMs);
    mApi->getScheduler().setJobProvider(jobId, callback);
    return jobId;
}

uint32_t Player::setPlayerAttributeValue(const char* name, const char* value, const PlayerCallback& callback)
{
    const char* held = getPlayerAttributeValue(name);
    // The comparison respects case and treats a null value as empty: with "Red" held, "red" is
    // sent. A missing attribute gives null, so setting it to an empty string is still sent.
    if (held != nullptr && std::strcmp(held, value != nullptr ? value : "") == 0)
        return report(callback, 0);
    GameManager::SetPlayerAttributesRequest request(kTemporaryMemoryGroup);
    if (TdfString* stored = request.getPlayerAttribs().insert(name != nullptr ? name : ""); stored != nullptr)
        stored->set(value != nullptr ? value : "");
    return sendAttributes(request, callback);
}

uint32_t Player::setPlayerAttributes(const TdfStringMap* attributes, const PlayerCallback& callback)
{
    // Unlike the single setter, this does not compare with the held values: a map that changes
    // nothing is still sent.
    if (attributes == nullptr || attributes->mapSize() == 0)
        return report(callback, 0);
    GameManager::SetPlayerAttributesRequest request(kTemporaryMemoryGroup);
    mergeStringMap(request.getPlayerAttribs(), *attributes);
    return sendAttributes(request, callback);
}

void Player::applyTeamChange(uint16_t teamIndex, uint16_t teamId)
{
    // Saved before the overwrite, because listeners are given the old pair while the getters
    // already return the new one. On a move from index 0 to 1, a listener receives 0 and reads 1
    // from getTeamIndex.
    const uint16_t previousIndex = mTeamIndex;
    const uint16_t previousId = mTeamId;
    mTeamIndex = teamIndex;
    mTeamId = teamId;
    if (mGame != nullptr)
        mGame->dispatchListeners(
            [&](GameListener* listener) { listener->onPlayerTeamChanged(this, previousIndex, previousId); });
}

void Player::applyCustomData(const TdfBlob& data)
{
    mCustomData.setData(data.getData(), data.getSize());
    if (mGame != nullptr)
        mGame->dispatchListeners([&](GameListener* listener) { listener->onPlayerCustomDataChanged(this); });
}

void Player::applyAttributes(const TdfStringMap& attributes)
{
    // There is no clear here, unlike in refresh: an update may carry just the changed names, and
    // the attributes it leaves out must stay.
    mergeStringMap(mAttributes, attributes);
    if (mGame != nullptr)
        mGame->dispatchListeners([&](GameListener* listener) { listener->onPlayerAttributesChanged(this); });
}
} // namespace Fenra::GMAPI
