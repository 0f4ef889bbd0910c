/*
 * Turns notifications from the service into changes of the client's games, players and matchmaking
 * sessions, and passes the outcome on to listeners and the network adapter. A typical handler
 * updates the model first, so that a listener asking the game during its callback sees the new
 * state. Objects that are going away are freed only after the listeners have been called with
 * them. Matchmaking results meet in finishMatchmakingSession, whether they come from a game setup
 * or from a failure notice. The user manager and the network adapter may both be absent, so they
 * are tested before use.
 */
#include "online/gamemanager/api/game_manager_api.h"

#include <algorithm>

#include "online/client/usermanager/user_manager.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_parameters.h"

// What the API does with each notification of the service, and where a game set up by the
// service itself ends: every handler looks its game, player or session up and does nothing
// when the service names one the client does not hold.
namespace Fenra::GMAPI
{
namespace
{
// A missing player counts as not queued, so callers can pass the result of a lookup straight in.
// With no local player, for instance, onHostMigrationStart goes on to the network adapter just as
// for an active member.
bool IsQueued(const Player* player)
{
    return player != nullptr && player->getState() == GameManager::QUEUED;
}
} // namespace

// The index is a position in the current list, not a lasting handle: finishing a session erases it
// and moves the later ones down. With two sessions held, index 1 gives the second and index 2
// gives null.
MatchmakingSession* GameManagerApi::getMatchmakingSessionByIndex(uint32_t index) const
{
    return index < mMatchmakingSessions.size() ? mMatchmakingSessions[index] : nullptr;
}

MatchmakingSession* GameManagerApi::getMatchmakingSessionById(uint32_t sessionId) const
{
    for (MatchmakingSession* session : mMatchmakingSessions)
        if (session->getSessionId() == sessionId)
            return session;
    return nullptr;
}

// Reports the session's stored result, then destroys it, so the result must be set before the call
// and the pointer must not be used after it. The game may be null, as it is when matchmaking
// failed. A session that is not in the list is ignored, without a callback.
void GameManagerApi::finishMatchmakingSession(MatchmakingSession* session, Game* game)
{
    const auto held = std::find(mMatchmakingSessions.begin(), mMatchmakingSessions.end(), session);
    if (held == mMatchmakingSessions.end())
        return;
    mListeners.dispatch<GameManagerApiListener>([&](GameManagerApiListener* listener)
                                                { listener->onMatchmakingSessionFinished(session->getResult(), session, game); });
    // A listener may have finished it already.
    const auto still = std::find(mMatchmakingSessions.begin(), mMatchmakingSessions.end(), session);
    if (still == mMatchmakingSessions.end())
        return;
    mMatchmakingSessions.erase(still);
    // The memory belongs to the pool, so the destructor is run by hand and the block is then given
    // back, instead of using delete. The list entry is erased first, so no lookup can return the
    // dead session.
    session->~MatchmakingSession();
    mMatchmakingPool.free(session);
}

// Looks only at the local user at index 0. With activeOnly the search goes through
// findActivePlayerByUser, otherwise through findPlayerByUser; null means there is no such user or
// the user has no matching player in this game.
Player* GameManagerApi::firstLocalMember(const Game* game, bool activeOnly) const
{
    const User* local = mUserManager != nullptr ? mUserManager->getLocalUser(0) : nullptr;
    if (local == nullptr)
        return nullptr;
    return activeOnly ? game->findActivePlayerByUser(local) : game->findPlayerByUser(local);
}

// The setup reason holds one of several contexts, and the getter that returns non-null picks the
// branch. The error is consulted for matchmaking alone; the other branches make their callbacks
// whatever its value.
void GameManagerApi::dispatchGameSetup(Game* game, uint32_t error, const GameManager::GameSetupReason& reason)
{
    if (game == nullptr)
        return;
    if (const auto* indirect = reason.getIndirectJoinGameSetupContext(); indirect != nullptr)
    {
        mListeners.dispatch<GameManagerApiListener>([&](GameManagerApiListener* listener)
                                                    { listener->onIndirectJoin(game, indirect->getObjectId()); });
        return;
    }
    if (const auto* indirect = reason.getIndirectMatchmakingSetupContext(); indirect != nullptr)
    {
        mListeners.dispatch<GameManagerApiListener>([&](GameManagerApiListener* listener)
                                                    { listener->onIndirectJoin(game, indirect->getObjectId()); });
        return;
    }
    if (const auto* matchmaking = reason.getMatchmakingSetupContext(); matchmaking != nullptr)
    {
        MatchmakingSession* session = getMatchmakingSessionById(matchmaking->getSessionId());
        if (session == nullptr)
            return;
        // On an error, a requested cancel takes precedence over the failure: the session ends as
        // SESSION_CANCELED, and otherwise as SESSION_ERROR_GAME_SETUP_FAILED. Without an error the
        // service's own result and scores are stored, even if a cancel had been requested.
        if (error != 0)
            session->setResultOnly(session->isCancelRequested() ? SESSION_CANCELED : SESSION_ERROR_GAME_SETUP_FAILED);
        else
            session->setResult(matchmaking->getFitScore(), matchmaking->getMaxPossibleFitScore(),
                               uint32_t(matchmaking->getMatchmakingResult()));
        finishMatchmakingSession(session, game);
        return;
    }
    // A dataless context matters here only for a local player promoted from the queue;
    // onPlayerJoining puts this value into the job it parks. Other dataless setups end without a
    // callback from this method.
    if (const auto* dataless = reason.getDatalessSetupContext();
        dataless != nullptr && dataless->getSetupContext() == GameManager::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT)
    {
        Player* local = game->getLocalPlayer();
        game->dispatchListeners([&](GameListener* listener) { listener->onPlayerJoinedFromQueue(local); });
    }
}

void GameManagerApi::onMatchmakingFailed(GameManager::NotifyMatchmakingFailed* notification)
{
    MatchmakingSession* session = getMatchmakingSessionById(notification->getSessionId());
    if (session == nullptr)
        return;
    // A failure that arrives after a cancel request is reported as the cancel, whatever code the
    // service sent. The fit score is 0 because no game was matched, and the session is finished
    // with a null game for the same reason.
    const uint32_t result =
        session->isCancelRequested() ? uint32_t(SESSION_CANCELED) : uint32_t(notification->getMatchmakingResult());
    session->setResult(0, notification->getMaxPossibleFitScore(), result);
    finishMatchmakingSession(session, nullptr);
}

void GameManagerApi::onMatchmakingAsyncStatus(GameManager::NotifyMatchmakingAsyncStatus* notification)
{
    MatchmakingSession* session = getMatchmakingSessionById(notification->getSessionId());
    // Once a cancel was requested, progress is no longer passed on, though the session stays in
    // the list until its final result arrives.
    if (session == nullptr || session->isCancelRequested())
        return;
    mListeners.dispatch<GameManagerApiListener>(
        [&](GameManagerApiListener* listener)
        { listener->onMatchmakingAsyncStatus(session, notification->getMatchmakingAsyncStatusList()); });
}

// Acts only where the local player is the topology host of a dedicated topology. In other cases
// onPlayerRemoved disposes of the game when it handles the local player.
void GameManagerApi::onGameRemoved(GameManager::NotifyGameRemoved* notification)
{
    Game* game = getGame(notification->getGameId());
    // Everywhere else the game goes with the removal of the local player.
    if (game != nullptr && game->getLocalPlayer() == game->getTopologyHostPlayer() &&
        IsDedicatedTopology(game->getNetworkTopology()))
        removeGame(game, true);
}

// Sorts a joining player by state and by whether it is the local user: queued players are only
// recorded, reserved ones are ignored, a promoted local player starts a new setup, and remote
// members are added and connected if the local side takes part in the mesh.
void GameManagerApi::onPlayerJoining(GameManager::NotifyPlayerJoining* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    const GameManager::ReplicatedGamePlayer& data = notification->getJoiningPlayer();
    const User* localUser = mUserManager != nullptr ? mUserManager->getLocalUser(0) : nullptr;
    const bool isLocalUser = localUser != nullptr && int64_t(localUser->getId()) == data.getPlayerId();
    if (data.getPlayerState() == GameManager::QUEUED)
    {
        if (!isLocalUser)
            game->addPlayer(data);
        return;
    }
    if (data.getPlayerState() == GameManager::RESERVED)
        return;
    // Looked up before addPlayer, because the state held so far is what tells a promotion from the
    // queue from a fresh join.
    Player* known = game->findPlayerById(data.getPlayerId());
    if (known != nullptr && IsQueued(known) && data.getPlayerState() == GameManager::ACTIVE_CONNECTING &&
        known == game->getLocalPlayer())
    {
        // The local user leaves the queue: its game is set up again, from the mesh up.
        auto* job = makeJob<GameSetupJob>(this, FunctorBase());
        // Without a job nothing is changed: the local player stays queued and the mesh is not
        // started.
        if (job == nullptr)
            return;
        // The member must be switched first, since the getter on the next line is dereferenced
        // without a test and gives the context only while it is the active one.
        job->getSetupReason().switchActiveMember(GameManager::kDatalessSetupContextMember);
        job->getSetupReason().getDatalessSetupContext()->setSetupContext(
            GameManager::INDIRECT_JOIN_GAME_FROM_QUEUE_SETUP_CONTEXT);
        // The job is parked and tied to the game before the mesh is started, so it is already in
        // place when the mesh reports back. addPlayer comes before startGameMesh so that the mesh
        // is built with the player's new state.
        parkJob(job, 0);
        job->setGameId(game->getId());
        game->addPlayer(data);
        startGameMesh(game);
        return;
    }
    if (isLocalUser)
        return;
    // An unknown player is given ACTIVE_CONNECTING as its previous state, so a first join never
    // looks like a promotion. A player held as QUEUED that now arrives as ACTIVE_CONNECTING does
    // trigger onPlayerJoinedFromQueue.
    const GameManager::PlayerState previous = known != nullptr ? known->getState() : GameManager::ACTIVE_CONNECTING;
    Player* player = game->addPlayer(data);
    if (player == nullptr)
        return;
    if (previous == GameManager::QUEUED && data.getPlayerState() == GameManager::ACTIVE_CONNECTING)
        game->dispatchListeners([&](GameListener* listener) { listener->onPlayerJoinedFromQueue(player); });
    Player* local = game->getLocalPlayer();
    if (local == nullptr)
        local = firstLocalMember(game, false);
    // A local player still in the queue has no part in the mesh and connects to nobody, unless it
    // is the topology host. onPlayerRemoved applies the matching test before it disconnects.
    if (game->getLocalPlayer() == game->getTopologyHostPlayer() || (local != nullptr && !IsQueued(local)))
        game->connectMember(player);
}

void GameManagerApi::onPlayerJoinCompleted(GameManager::NotifyPlayerJoinCompleted* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    Player* player = game->findPlayerById(notification->getPlayerId());
    game->dispatchListeners([&](GameListener* listener) { listener->onPlayerJoinComplete(player); });
}

void GameManagerApi::onPlayerRemoved(GameManager::NotifyPlayerRemoved* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    Player* player = game->findPlayerById(notification->getPlayerId());
    if (player == nullptr)
        return;
    // These are read before detachPlayer, so the decisions below rest on the game as it was while
    // the player still belonged to it.
    Player* local = game->getLocalPlayer();
    const bool localHosts = local == game->getTopologyHostPlayer();
    const bool localQueued = IsQueued(local);
    const bool queued = IsQueued(player);
    game->detachPlayer(player);
    game->dispatchListeners(
        [&](GameListener* listener)
        { listener->onPlayerRemoved(game, player, notification->getReason(), notification->getTitleContext()); });
    // A queued player leaving shortens the queue for those behind it, so listeners get this in
    // addition to onPlayerRemoved.
    if (queued)
        game->dispatchListeners([&](GameListener* listener) { listener->onQueueChanged(game); });
    if (player == local)
    {
        game->freePlayer(player);
        // The flag is false in one case only: the local player was waiting in the queue and was
        // not the topology host. The player is freed first, while its game still exists.
        removeGame(game, localHosts || !queued);
        return;
    }
    // Disconnects only where a connection could have been made. If the local player is queued and
    // not the host, an active member leaving is simply freed; if the local player is active, the
    // adapter drops the endpoint first, while the player object is still valid.
    if (!queued && (localHosts || !localQueued) && mNetworkAdapter != nullptr)
        mNetworkAdapter->disconnectFromEndpoint(0, player);
    game->freePlayer(player);
}

void GameManagerApi::onHostMigrationFinished(GameManager::NotifyHostMigrationFinished* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    game->endHostMigration();
    game->dispatchListeners([&](GameListener* listener) { listener->onHostMigrationEnded(game); });
    // Closed only after the listeners have run, so onHostMigrationEnded is called before the
    // platform part of the migration is ended.
    game->endPlatformHostMigration();
}

void GameManagerApi::onHostMigrationStart(GameManager::NotifyHostMigrationStart* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    const GameManager::HostMigrationType type = notification->getMigrationType();
    game->startHostMigration(type, notification->getNewHostId(), notification->getNewHostSlotId());
    game->dispatchListeners([&](GameListener* listener) { listener->onHostMigrationStarted(game); });
    if (IsQueued(game->getLocalPlayer()) || mNetworkAdapter == nullptr)
        return;
    // The two steps are independent: a TOPOLOGY_PLATFORM_HOST_MIGRATION always reaches the
    // topology step and may take the platform step as well. The platform question is put to the
    // game, so startHostMigration has to come first.
    if (game->isPlatformHostMigrating())
        mNetworkAdapter->migratePlatformHost(0, game);
    if (type == GameManager::TOPOLOGY_HOST_MIGRATION || type == GameManager::TOPOLOGY_PLATFORM_HOST_MIGRATION)
        mNetworkAdapter->migrateTopologyHost(0, game);
}

void GameManagerApi::onGameAttribChange(GameManager::NotifyGameAttribChange* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    // The game merges the change into what it holds, while listeners receive just the attributes
    // carried by the notification.
    game->mergeGameAttributes(notification->getGameAttribs());
    game->dispatchListeners([&](GameListener* listener)
                            { listener->onGameAttributeUpdated(game, notification->getGameAttribs()); });
}

void GameManagerApi::onPlayerAttribChange(GameManager::NotifyPlayerAttribChange* notification)
{
    Game* game = getGame(notification->getGameId());
    Player* player = game != nullptr ? game->findPlayerById(notification->getPlayerId()) : nullptr;
    if (player != nullptr)
        player->applyAttributes(notification->getPlayerAttribs());
}

void GameManagerApi::onPlayerCustomDataChange(GameManager::NotifyPlayerCustomDataChange* notification)
{
    Game* game = getGame(notification->getGameId());
    Player* player = game != nullptr ? game->findPlayerById(notification->getPlayerId()) : nullptr;
    if (player != nullptr)
        player->applyCustomData(notification->getCustomData());
}

void GameManagerApi::onGameStateChange(GameManager::NotifyGameStateChange* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    const GameManager::GameState previous = game->getGameState();
    const GameManager::GameState state = notification->getNewGameState();
    game->setGameState(state);
    // The state is already stored; this only decides whether the change is acted on. Coming back
    // from MIGRATING is no new start: IN_GAME to MIGRATING to IN_GAME does not send onGameStarted
    // again. States numbered above IN_GAME are stored silently, so a new case for one of them
    // would also need this bound changed.
    if (state == previous || previous == GameManager::MIGRATING || state == GameManager::NEW_STATE ||
        uint32_t(state) > uint32_t(GameManager::IN_GAME))
        return;
    switch (state)
    {
    case GameManager::INITIALIZING:
        if (game->isResetting())
        {
            game->dispatchListeners([&](GameListener* listener) { listener->onGameReset(game); });
            // Cleared after the callbacks, so listeners still see the game as resetting, and a
            // later INITIALIZING is not reported as another reset.
            game->setResetting(false);
        }
        break;
    case GameManager::POST_GAME:
        // The adapter and the listeners hear of the end only if the local user is an active
        // member; one who is merely queued gets neither. IN_GAME below follows the same rule.
        if (firstLocalMember(game, true) != nullptr)
        {
            if (mNetworkAdapter != nullptr)
                mNetworkAdapter->endGame(0, game);
            game->dispatchListeners([&](GameListener* listener) { listener->onGameEnded(game); });
        }
        break;
    case GameManager::RESETABLE:
        game->dispatchListeners([&](GameListener* listener) { listener->onReturnDedicatedServerToPool(game); });
        break;
    case GameManager::REPLAY_SETUP:
        if (game->isPlatformHost() && mNetworkAdapter != nullptr)
            mNetworkAdapter->prepareReplay(game);
        break;
    case GameManager::PRE_GAME:
        game->dispatchListeners([&](GameListener* listener) { listener->onPreGame(game); });
        break;
    case GameManager::IN_GAME:
        if (firstLocalMember(game, true) != nullptr)
        {
            if (mNetworkAdapter != nullptr)
                mNetworkAdapter->startGame(0, game);
            game->dispatchListeners([&](GameListener* listener) { listener->onGameStarted(game); });
        }
        break;
    default:
        break;
    }
}

void GameManagerApi::onGameSettingsChange(GameManager::NotifyGameSettingsChange* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    game->setGameSettingsBits(notification->getGameSettings().getBits());
    // Sent for each notification, without comparing the new bits with the old ones.
    game->dispatchListeners([&](GameListener* listener) { listener->onGameSettingUpdated(game); });
}

void GameManagerApi::onGameCapacityChange(GameManager::NotifyGameCapacityChange* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    game->replaceSlotCapacities(notification->getSlotCapacities());
    // The slot capacities are already replaced at this point. A false return from the team step
    // ends the handler, so neither the mesh option nor the listeners are touched.
    if (!game->replaceTeamCapacities(notification->getTeamCapacities()))
        return;
    if (mNetworkAdapter != nullptr)
        mNetworkAdapter->setNetworkMeshOption(game, 0);
    game->dispatchListeners([&](GameListener* listener) { listener->onPlayerCapacityUpdated(game); });
}

void GameManagerApi::onGameReset(GameManager::NotifyGameReset* notification)
{
    Game* game = getGame(notification->getGameData().getGameId());
    if (game == nullptr)
        return;
    // The new data must be in the game before the mesh is refreshed from it, and listeners are
    // told last, when both are done.
    game->applyReset(notification->getGameData());
    if (mNetworkAdapter != nullptr)
        mNetworkAdapter->refreshNetworkMesh(game);
    game->dispatchListeners([&](GameListener* listener) { listener->onGameReset(game); });
}

void GameManagerApi::onGamePlayerTeamChange(GameManager::NotifyGamePlayerTeamChange* notification)
{
    Game* game = getGame(notification->getGameId());
    // A missing game gives a null player, so the single test below covers both failed lookups.
    Player* player = game != nullptr ? game->findPlayerById(notification->getPlayerId()) : nullptr;
    if (player != nullptr)
        game->applyPlayerTeamChange(player, notification->getTeamIndex(), notification->getTeamId());
}

void GameManagerApi::onGameTeamIdChange(GameManager::NotifyGameTeamIdChange* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    const uint16_t index = notification->getTeamIndex();
    const uint16_t newTeamId = notification->getNewTeamId();
    // Listeners are told only if the game accepts the change.
    if (game->changeTeamId(index, newTeamId))
        game->dispatchListeners([&](GameListener* listener) { listener->onGameTeamIdUpdated(game, index, newTeamId); });
}

void GameManagerApi::onAdminListChange(GameManager::NotifyAdminListChange* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    Player* player = game->findPlayerById(notification->getAdminPlayerId());
    const GameManager::UpdateAdminListOperation operation = notification->getOperation();
    const int64_t updaterId = notification->getSecondPlayerId();
    // The admin's id is passed along with the player pointer, so the list can be changed by id
    // when the lookup gives null. Listeners are called only if the change was applied.
    if (game->applyAdminListChange(operation, player, notification->getAdminPlayerId(), updaterId))
        game->dispatchListeners([&](GameListener* listener)
                                { listener->onAdminListChanged(game, player, operation, updaterId); });
}
} // namespace Fenra::GMAPI
