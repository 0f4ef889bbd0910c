/*
 * Runs the client's side of game sessions: it creates, resets and joins games, keeps the local
 * copies of games and browser lists, and ties the network mesh to them. A title request is
 * checked, parked as a job in the scheduler and sent through the component. The reply finds its
 * job again by the bound job id and either fails it or gives it the game id. The setup
 * notification then builds the game and starts the mesh, and the adapter's answer completes the
 * job. Games, lists and the table of jobs by game are vectors sorted by id, so lookups and inserts
 * must keep that order. Titles may give up a job at any time, so replies look it up afresh and
 * undo on the service what nobody waits for.
 */
#include "online/gamemanager/api/game_manager_api.h"

#include <algorithm>
#include <new>

#include "online/client/components/component_names.h"
#include "online/client/core/component_manager.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/usermanager/user_manager.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_browser_list.h"
#include "online/gamemanager/api/game_parameters.h"
#include "online/gamemanager/component/gamemanager_component.h"
#include "online/components/gamereporting/gamereporting_component.h"
#include "online/client/core/registered_callback_job.h"
#include "online/components/playgroups/playgroup_api.h"
#include "online/gamemanager/messages/gamemanager_names.h"

namespace Fenra::GMAPI
{
namespace
{
constexpr FenraObjectType kResolvedGameType = GameManager::kGameObjectType;
// Name handed to the pools with an allocation, for both games and browser lists.
constexpr const char* kApiOverflowName = "OverflowMem";
// Active member index that marks a secondary address as not set; fillHostAddresses then leaves it
// out of the request.
constexpr uint32_t kNoSecondAddress = 127;
// This and the next value are thresholds on an ordered scale of user states. onUserStateChanged
// compares the old and the new state with them, so a jump over several states still counts as a
// crossing.
constexpr int32_t kNetworkInitialized = 7;
constexpr int32_t kAuthenticated = 11;

// Tells whether a local player in this state needs the mesh. onNotifyGameSetup completes the job
// at once for a local player in another state and starts no mesh for the game.
bool IsConnectingState(GameManager::PlayerState state)
{
    return state == GameManager::ACTIVE_CONNECTING || state == GameManager::ACTIVE_MIGRATING ||
           state == GameManager::ACTIVE_CONNECTED || state == GameManager::ACTIVE_KICK_PENDING;
}

// Binary search over entries sorted by gameId. It gives the first entry whose id is not below the
// one sought, which may be the end or a different game, so callers must compare the id before use.
// With ids 3, 7 and 9, seeking 7 gives 7, while seeking 8 gives 9, which is also the place to
// insert 8.
template <class Entry> auto FindGameEntry(Entry& entries, uint32_t gameId)
{
    return std::lower_bound(entries.begin(), entries.end(), gameId,
                            [](const auto& entry, uint32_t id) { return entry.gameId < id; });
}
} // namespace

// The limits in params fix the size of the vectors and pools up front. Scheduler and component
// manager come from wiring when given there, else from the hub. Notification handlers are not
// installed here; that waits for the user's state to pass kNetworkInitialized.
GameManagerApi::GameManagerApi(FenraHub* hub, const GameManagerApiParams& params, MemoryGroup group,
                               const Wiring& wiring)
    : FenraApiBase(hub), mMaxMatchmakingSessions(params.mMaxMatchmakingSessions),
      mMaxGameBrowserLists(params.mMaxGameBrowserLists), mMaxGamesPerBrowserList(params.mMaxGamesPerBrowserList),
      mMaxGames(params.mMaxGames), mGameProtocolVersionString(0x81),
      mScheduler(wiring.scheduler != nullptr ? wiring.scheduler : &hub->getScheduler()), mGamePool(group),
      mMatchmakingPool(group), mGameBrowserPool(group), mNetworkAdapter(params.mNetworkAdapter), mMemoryGroup(group)
{
    // A null version string leaves the member as it was constructed; the string goes out with
    // create, reset, join and list requests.
    if (params.mGameProtocolVersionString != nullptr)
        mGameProtocolVersionString.set(params.mGameProtocolVersionString);
    mMatchmakingSessions.reserve(mMaxMatchmakingSessions);
    mGames.reserve(mMaxGames);
    mGameBrowserLists.reserve(mMaxGameBrowserLists);
    // Objects from these pools are built with placement new, so freeing one takes two steps: run
    // the destructor, then give the memory back to the same pool.
    mGamePool.init(mMaxGames, uint32_t(sizeof(Game)));
    mMatchmakingPool.init(mMaxMatchmakingSessions, uint32_t(sizeof(MatchmakingSession)));
    mGameBrowserPool.init(mMaxGameBrowserLists, uint32_t(sizeof(GameBrowserList)));
    mUserManager = hub != nullptr ? hub->getUserManager() : nullptr;
    ComponentManager* components =
        wiring.components != nullptr ? wiring.components : (hub != nullptr ? hub->getComponentManager(0) : nullptr);
    // The component is looked up once, here, so it has to be registered with the manager before
    // this object is built. createGameManagerApi does it in that order.
    if (components != nullptr)
        mComponent = static_cast<GameManagerComponent*>(components->getComponent(GameManager::kGameManagerComponentId));
    if (mNetworkAdapter != nullptr)
    {
        // As a listener this object receives the mesh and endpoint events; as an idler the adapter
        // is driven by the hub. The destructor takes back both registrations.
        mNetworkAdapter->addListener(this);
        if (hub != nullptr)
            hub->addIdler(mNetworkAdapter);
    }
    // Lets the hub turn an object id of the game type into a game through resolveObjectIdSource.
    if (hub != nullptr)
        hub->registerObjectResolver(kResolvedGameType, this);
}

// The order matters: jobs go first so none can run against a half-destroyed object, then the
// handlers so no notification arrives, then the objects while listeners can still be told. The
// adapter is released after the games that served as its meshes.
GameManagerApi::~GameManagerApi()
{
    mScheduler->removeJobsForProvider(this);
    clearHandlers();
    tearDownObjects();
    if (mNetworkAdapter != nullptr)
    {
        mNetworkAdapter->removeListener(this);
        if (getHub() != nullptr)
            getHub()->removeIdler(mNetworkAdapter);
        mNetworkAdapter->destroy(0);
    }
    if (getHub() != nullptr)
        getHub()->unregisterObjectResolver(kResolvedGameType, this);
}

// Reacts to state changes of the first user alone; the base class gets the change for whichever
// user it was. Going from 5 to 11 installs the handlers and initializes the adapter in one call.
// Going from 11 to 8 cancels jobs and frees the objects but keeps the handlers, while 11 to 7
// clears the handlers too.
void GameManagerApi::onUserStateChanged(StateNotifier* source, uint32_t userIndex, int32_t oldState,
                                        int32_t newState, uint32_t reason)
{
    if (userIndex == 0)
    {
        if (oldState <= kNetworkInitialized && newState > kNetworkInitialized)
            installHandlers();
        if (oldState < kAuthenticated && newState == kAuthenticated && mNetworkAdapter != nullptr)
            mNetworkAdapter->initialize(getHub());
        if (oldState >= kAuthenticated && newState < kAuthenticated)
        {
            // Jobs are cancelled before the objects go, so a title hears kErrRpcCanceled while the
            // games its callback may look at still exist.
            mScheduler->cancelJobsForProvider(this, kErrRpcCanceled);
            if (mNetworkAdapter != nullptr)
                mNetworkAdapter->destroy(0);
            tearDownObjects();
        }
        // Comes after the teardown above, so a drop from authenticated to below the network state
        // frees the objects first and then stops the notifications.
        if (oldState > kNetworkInitialized && newState <= kNetworkInitialized)
            clearHandlers();
    }
    FenraApiBase::onUserStateChanged(source, userIndex, oldState, newState, reason);
}

void GameManagerApi::installHandlers()
{
    if (mComponent == nullptr)
        return;
// The list macro applies this to each notification it names, and clearHandlers walks the same
// list. A notification added to the list is thereby both installed and cleared, provided a member
// function with the listed handler name exists.
#define FENRA_GMAPI_INSTALL_HANDLER(Notification, handler)                                                      \
    mComponent->set##Notification##Handler(                                                                      \
        Functor<GameManager::Notification*>::bind<&GameManagerApi::handler>(this));
    FENRA_GMAPI_NOTIFICATION_HANDLERS(FENRA_GMAPI_INSTALL_HANDLER)
#undef FENRA_GMAPI_INSTALL_HANDLER
}

void GameManagerApi::clearHandlers()
{
    if (mComponent == nullptr)
        return;
#define FENRA_GMAPI_CLEAR_HANDLER(Notification, handler) mComponent->clear##Notification##Handler();
    FENRA_GMAPI_NOTIFICATION_HANDLERS(FENRA_GMAPI_CLEAR_HANDLER)
#undef FENRA_GMAPI_CLEAR_HANDLER
}

// Frees the local lists, games and matchmaking sessions, telling listeners about each object just
// before it is destroyed. It sends the service nothing, unlike destroyGameBrowserList, so it suits
// a lost connection as well as destruction.
void GameManagerApi::tearDownObjects()
{
    std::vector<BrowserListEntry> lists;
    // Swapping the vector out first means a listener that looks up a list by id finds none, and
    // one that changes the member vector cannot disturb this loop. Games and sessions below are
    // handled the same way.
    lists.swap(mGameBrowserLists);
    for (const BrowserListEntry& entry : lists)
    {
        mListeners.dispatch<GameManagerApiListener>(
            [&](GameManagerApiListener* listener) { listener->onGameBrowserListDestroyed(entry.list); });
        freeGameBrowserList(entry.list);
    }
    // The records hold raw list pointers, which dangle once the lists above are freed.
    mBrowserListRecords.clear();
    std::vector<Game*> games;
    games.swap(mGames);
    for (Game* game : games)
    {
        mListeners.dispatch<GameManagerApiListener>(
            [&](GameManagerApiListener* listener) { listener->onGameDestructing(this, game); });
        freeGame(game);
    }
    std::vector<MatchmakingSession*> sessions;
    sessions.swap(mMatchmakingSessions);
    for (MatchmakingSession* session : sessions)
    {
        // A session cut off by the teardown is reported as cancelled, with no game, while the
        // session object is still alive for the listener to read.
        mListeners.dispatch<GameManagerApiListener>([&](GameManagerApiListener* listener)
                                                    { listener->onMatchmakingSessionFinished(SESSION_CANCELED, session, nullptr); });
        session->~MatchmakingSession();
        mMatchmakingPool.free(session);
    }
}

void GameManagerApi::freeGameBrowserList(GameBrowserList* list)
{
    list->~GameBrowserList();
    mGameBrowserPool.free(list);
}

// Returns the memory only. The caller must already have taken the game out of mGames and told the
// listeners, as removeGame and tearDownObjects do.
void GameManagerApi::freeGame(Game* game)
{
    game->~Game();
    mGamePool.free(game);
}

// Binary search by id, which relies on insertGame keeping mGames sorted. Gives null for an id that
// is not held, so callers can use it to test whether a game survived a callback.
Game* GameManagerApi::getGame(uint32_t gameId) const
{
    const auto found = std::lower_bound(mGames.begin(), mGames.end(), gameId,
                                        [](const Game* game, uint32_t id) { return game->getId() < id; });
    return found != mGames.end() && (*found)->getId() == gameId ? *found : nullptr;
}

// Puts the game at its sorted place. A second game with the same id is refused with false and
// stays the caller's to free.
bool GameManagerApi::insertGame(Game* game)
{
    const auto at = std::lower_bound(mGames.begin(), mGames.end(), game->getId(),
                                     [](const Game* held, uint32_t id) { return held->getId() < id; });
    if (at != mGames.end() && (*at)->getId() == game->getId())
        return false;
    mGames.insert(at, game);
    return true;
}

// Takes the game out of the vector but does not free it; an unknown id is ignored.
void GameManagerApi::eraseGame(uint32_t gameId)
{
    if (Game* game = getGame(gameId); game != nullptr)
        mGames.erase(std::find(mGames.begin(), mGames.end(), game));
}

// Keeps at most one job per game: a later job for the same game replaces the earlier id in its
// entry, and a new game is inserted at its sorted place.
void GameManagerApi::recordGameJob(uint32_t gameId, uint32_t jobId)
{
    const auto at = FindGameEntry(mGameJobIds, gameId);
    if (at != mGameJobIds.end() && at->gameId == gameId)
        at->jobId = jobId;
    else
        mGameJobIds.insert(at, GameJobEntry{gameId, jobId});
}

// Drops the entry only when it still names this job, so an old job that ends late cannot erase the
// entry of a newer job for the same game. The ids are compared under kJobIdMask, so bits outside
// the mask make no difference.
void GameManagerApi::forgetGameJob(uint32_t gameId, uint32_t jobId)
{
    const auto at = FindGameEntry(mGameJobIds, gameId);
    if (at != mGameJobIds.end() && at->gameId == gameId && (at->jobId & kJobIdMask) == (jobId & kJobIdMask))
        mGameJobIds.erase(at);
}

// The table stores ids rather than pointers, and the job itself is asked from the scheduler on
// each call. Callers must be ready for null, both when the game has no entry and when the
// scheduler gives no job.
GameManagerApiJob* GameManagerApi::findJobForGame(uint32_t gameId) const
{
    const auto at = FindGameEntry(mGameJobIds, gameId);
    if (at == mGameJobIds.end() || at->gameId != gameId)
        return nullptr;
    return static_cast<GameManagerApiJob*>(mScheduler->getJob(at->jobId));
}

// Removes the job from the scheduler without telling the title. Whoever ends a job must first have
// completed, cancelled or called it back, and must not use the pointer afterwards.
void GameManagerApi::endJob(GameManagerApiJob* job)
{
    mScheduler->removeJob(job->id);
}

// Ends the game's job with success or with kErrSystem. A game without a job is left alone, which
// makes a repeated call harmless once the job is gone.
void GameManagerApi::finishJobForGame(uint32_t gameId, bool failed)
{
    GameManagerApiJob* job = findJobForGame(gameId);
    if (job == nullptr)
        return;
    if (failed)
        job->cancel(kErrSystem);
    else
        job->complete();
    endJob(job);
}

ObjectIdSource* GameManagerApi::resolveObjectIdSource(const FenraObjectId& objectId) const
{
    return getGameByObjectId(objectId);
}

// Accepts ids of the game type alone and takes the low 32 bits of the object id as the game id:
// 0x100000005 looks up game 5.
Game* GameManagerApi::getGameByObjectId(const FenraObjectId& objectId) const
{
    if (objectId.type.componentId != kResolvedGameType.componentId || objectId.type.typeId != kResolvedGameType.typeId)
        return nullptr;
    return getGame(uint32_t(uint64_t(objectId.id) & 0xFFFFFFFFu));
}

// Hands the job to the scheduler with this object as provider, which is how the cancel on logout
// and the removal in the destructor reach it. Pass a reserved id, or 0 when none was reserved, and
// use the returned id from then on.
uint32_t GameManagerApi::parkJob(GameManagerApiJob* job, uint32_t jobId)
{
    return mScheduler->scheduleJob(nullptr, job, this, kParkedJobDelayMs, jobId);
}

// Reports a failed create through the scheduler instead of calling the title from inside its own
// request. The callback carries the same job id that is returned, so the title can match the two.
uint32_t GameManagerApi::failCreate(uint32_t jobId, const CreateGameCallback& callback, uint32_t error)
{
    scheduleRegisteredCallback<uint32_t, Game*>(*mScheduler, nullptr, callback, error, jobId, nullptr, this, 0, jobId);
    return jobId;
}

// Same path as failCreate for requests answered with a join callback. The game is passed on for
// the case where the user is already a member of it; the other callers leave it out.
uint32_t GameManagerApi::failJoin(uint32_t jobId, const JoinGameCallback& callback, uint32_t error, Game* game)
{
    scheduleRegisteredCallback<uint32_t, Game*, const char*>(*mScheduler, nullptr, callback, error, jobId, game, "",
                                                             this, 0, jobId);
    return jobId;
}

// Adds the adapter's local address and, if asked, its secondary one to the request. A missing
// address is no error and simply adds no entry. False means that the list could not grow or a copy
// failed; the list may then be half filled, so the caller must drop the request.
template <class Request> bool GameManagerApi::fillHostAddresses(Request& request, bool withSecondary) const
{
    GameManager::NetworkAddressList& list = request.getHostNetworkAddressList();
    if (const NetworkAddress* local = mNetworkAdapter->getLocalAddress(); local != nullptr)
    {
        NetworkAddress* entry = list.pullBack();
        if (entry == nullptr || !Tdf::copyInto(*entry, *local))
            return false;
    }
    if (!withSecondary)
        return true;
    const NetworkAddress* secondary = mNetworkAdapter->getSecondaryAddress();
    if (secondary != nullptr && secondary->getActiveMemberIndex() != kNoSecondAddress)
    {
        NetworkAddress* entry = list.pullBack();
        if (entry == nullptr || !Tdf::copyInto(*entry, *secondary))
            return false;
    }
    return true;
}

namespace
{
// Without a hub or a connection API there is nothing to wait for and the answer is true. A request
// is held back only when a connection API exists and says that its measurement is not done.
bool NetworkMeasured(FenraHub* hub)
{
    return hub == nullptr || hub->getConnectionApi() == nullptr || hub->getConnectionApi()->isNetworkMeasured();
}
} // namespace

// Checks the request, parks a job and sends it. The job id is reserved first so that the failing
// paths below can return and report one. A reply without error does not end the job; the title
// waits until the setup has gone through.
uint32_t GameManagerApi::createGame(const CreateGameParams& params, const CreateGameCallback& callback,
                                    const UserGroup* userGroup)
{
    uint32_t jobId = 0;
    mScheduler->reserveJobId(&jobId);
    if (mNetworkAdapter == nullptr || !mNetworkAdapter->isInitialized())
        return failCreate(jobId, callback, kErrAuthenticationRequired);
    if (!NetworkMeasured(getHub()))
        return failCreate(jobId, callback, kErrPingSiteNotInitialized);
    GameManager::CreateGameRequest request(0x81);
    if (!fillCreateGameRequest(params, request) || !fillHostAddresses(request, true))
        return failCreate(jobId, callback, kErrSystem);
    request.setGameProtocolVersionString(mGameProtocolVersionString.c_str());
    if (!IsDedicatedTopology(params.mNetworkTopology))
    {
        uint16_t index = 0xFFFF;
        // Run for its verdict alone: the resolved index is not sent, but a team that cannot be
        // resolved fails the request here, before anything reaches the service. Dedicated
        // topologies skip this check.
        if (resolveJoiningTeam(params.mTeamIndex, params.mTeamId, params.mTeamCapacities, &index) != 0)
            return failCreate(jobId, callback, kTeamNotAllowed);
    }
    if (userGroup != nullptr)
    {
        const FenraObjectId id = userGroup->getObjectId();
        request.setUserGroupId(id.id, id.type.componentId, id.type.typeId);
        // A group cannot create a game with a dedicated topology. The request already carries the
        // group id at this point, but it is dropped unsent.
        if (IsDedicatedTopology(params.mNetworkTopology))
            return failCreate(jobId, callback, kErrInvalidActionForGroup);
    }
    auto* job = makeJob<CreateGameJob>(this, callback);
    if (job == nullptr)
        return failCreate(jobId, callback, kErrSystem);
    // The job is parked before the request goes out, and its id is bound to the reply, so
    // onCreateGameReply can find it however soon the answer comes.
    jobId = parkJob(job, jobId);
    mComponent->createGame(nullptr, &request,
                           GameManager::CreateGameJob::Callback::bind<&GameManagerApi::onCreateGameReply>(this), jobId,
                           0, kApiRequestTimeoutMs);
    return jobId;
}

// An error ends the job at once. Success only gives the job its game id and leaves it parked, so
// that the setup steps can find it by game and complete it once the mesh is up.
void GameManagerApi::onCreateGameReply(GameManager::CreateGameResponse* response, uint32_t error, uint32_t,
                                       uint32_t boundJobId)
{
    auto* job = static_cast<GameManagerApiJob*>(mScheduler->getJob(boundJobId));
    if (job != nullptr)
    {
        if (error != 0)
        {
            job->cancel(error);
            endJob(job);
        }
        else
            job->setGameId(response->getGameId());
        return;
    }
    // With the job gone and the create refused there is no game to undo.
    if (error != 0)
        return;
    // Given up before the service answered: the game it made goes again.
    GameManager::DestroyGameRequest request(0x81);
    request.setGameId(response->getGameId());
    request.setReason(GameManager::HOST_LEAVING);
    mComponent->destroyGame(nullptr, &request, GameManager::DestroyGameJob::Callback(), 0, kApiRequestTimeoutMs);
}

// Claims a dedicated server with settings of the caller's choice. It is built like a create
// request but answered like a join, with a JoinGameJob and a join callback. Just the local address
// is sent, and the team is checked without looking at the topology.
uint32_t GameManagerApi::resetDedicatedServer(const ResetGameParams& params, const JoinGameCallback& callback,
                                              const TdfStringMap* playerAttributes, const UserGroup* userGroup)
{
    uint32_t jobId = 0;
    mScheduler->reserveJobId(&jobId);
    if (mNetworkAdapter == nullptr || !mNetworkAdapter->isInitialized())
        return failJoin(jobId, callback, kErrAuthenticationRequired);
    if (!NetworkMeasured(getHub()))
        return failJoin(jobId, callback, kErrPingSiteNotInitialized);
    GameManager::CreateGameRequest request(0x81);
    if (!fillResetGameRequest(params, request) || !fillHostAddresses(request, false) ||
        (playerAttributes != nullptr && !mergeStringMap(request.getPlayerAttribs(), *playerAttributes)))
        return failJoin(jobId, callback, kErrSystem);
    request.setGameProtocolVersionString(mGameProtocolVersionString.c_str());
    uint16_t index = 0xFFFF;
    if (resolveJoiningTeam(params.mTeamIndex, params.mTeamId, params.mTeamCapacities, &index) != 0)
        return failJoin(jobId, callback, kTeamNotAllowed);
    if (userGroup != nullptr)
    {
        const FenraObjectId id = userGroup->getObjectId();
        request.setUserGroupId(id.id, id.type.componentId, id.type.typeId);
    }
    auto* job = makeJob<JoinGameJob>(this, callback);
    if (job == nullptr)
        return failJoin(jobId, callback, kErrSystem);
    jobId = parkJob(job, jobId);
    mComponent->resetDedicatedServer(
        nullptr, &request, GameManager::ResetDedicatedServerJob::Callback::bind<&GameManagerApi::onResetReply>(this),
        jobId, 0, kApiRequestTimeoutMs);
    return jobId;
}

// One of four entry points into joinGame, and the one that names the game itself. The true flag
// makes joinGame refuse JOIN_BY_PLAYER, which needs a player to follow.
uint32_t GameManagerApi::joinGameById(uint32_t gameId, GameManager::JoinMethod joinMethod,
                                      const JoinGameCallback& callback, GameManager::SlotType slotType,
                                      uint16_t teamId, uint16_t teamIndex, const TdfStringMap* playerAttributes,
                                      const UserGroup* userGroup)
{
    return joinGame(gameId, nullptr, joinMethod, true, callback, slotType, teamId, teamIndex, playerAttributes,
                    userGroup);
}

// Joins the game of another user, identified by both ids. A null user passes on neither a game id
// nor an identification, which joinGame reports as kErrInvalidGameId once its earlier checks have
// passed.
uint32_t GameManagerApi::joinGameByUser(const User* user, GameManager::JoinMethod joinMethod,
                                        const JoinGameCallback& callback, GameManager::SlotType slotType,
                                        uint16_t teamId, uint16_t teamIndex, const TdfStringMap* playerAttributes,
                                        const UserGroup* userGroup)
{
    UserIdentification identification(0x81);
    if (user != nullptr)
    {
        identification.setFenraId(int64_t(user->getId()));
        identification.setExternalId(user->getExternalId());
    }
    return joinGame(0, user != nullptr ? &identification : nullptr, joinMethod, false, callback, slotType, teamId,
                    teamIndex, playerAttributes, userGroup);
}

uint32_t GameManagerApi::joinGameByUserId(uint64_t userId, GameManager::JoinMethod joinMethod,
                                          const JoinGameCallback& callback, GameManager::SlotType slotType,
                                          uint16_t teamId, uint16_t teamIndex, const TdfStringMap* playerAttributes,
                                          const UserGroup* userGroup)
{
    UserIdentification identification(0x81);
    identification.setFenraId(int64_t(userId));
    return joinGame(0, &identification, joinMethod, false, callback, slotType, teamId, teamIndex, playerAttributes,
                    userGroup);
}

// The name is the sole identification sent. A null name is turned into an empty string so that
// setName gets a valid pointer.
uint32_t GameManagerApi::joinGameByPersonaName(const char* name, GameManager::JoinMethod joinMethod,
                                               const JoinGameCallback& callback, GameManager::SlotType slotType,
                                               uint16_t teamId, uint16_t teamIndex,
                                               const TdfStringMap* playerAttributes, const UserGroup* userGroup)
{
    UserIdentification identification(0x81);
    identification.setName(name != nullptr ? name : "");
    return joinGame(0, &identification, joinMethod, false, callback, slotType, teamId, teamIndex, playerAttributes,
                    userGroup);
}

// Common path of the four join calls. The target is either a nonzero game id or a user, and the
// game id wins if both are given. The method is checked before the network, so a wrong method is
// reported as such even when the user is not logged in.
uint32_t GameManagerApi::joinGame(uint32_t gameId, const UserIdentification* user, GameManager::JoinMethod joinMethod,
                                  bool byId, const JoinGameCallback& callback, GameManager::SlotType slotType,
                                  uint16_t teamId, uint16_t teamIndex, const TdfStringMap* playerAttributes,
                                  const UserGroup* userGroup)
{
    uint32_t jobId = 0;
    mScheduler->reserveJobId(&jobId);
    const int32_t method = int32_t(joinMethod);
    // Methods from the first SYS_ value upward are refused whichever way the game is named;
    // JOIN_BY_PLAYER is refused just for joins by game id.
    if (method >= int32_t(GameManager::SYS_JOIN_BY_FOLLOWLEADER_CREATEGAME) ||
        (byId && method == int32_t(GameManager::JOIN_BY_PLAYER)))
        return failJoin(jobId, callback, kErrInvalidJoinMethod);
    if (mNetworkAdapter == nullptr || !mNetworkAdapter->isInitialized())
        return failJoin(jobId, callback, kErrAuthenticationRequired);
    if (!NetworkMeasured(getHub()))
        return failJoin(jobId, callback, kErrPingSiteNotInitialized);
    // Only a join by id can be checked against the games held here, since with a user the game is
    // not known yet. A local user who is active or queued in that game gets the held game back
    // along with the error.
    if (gameId != 0)
        if (Game* held = getGame(gameId); held != nullptr && mUserManager != nullptr)
        {
            const User* local = mUserManager->getLocalUser(0);
            if (local != nullptr &&
                (held->findActivePlayerByUser(local) != nullptr || held->findQueuedPlayerByUser(local) != nullptr))
                return failJoin(jobId, callback, kErrAlreadyGameMember, held);
        }
    GameManager::JoinGameRequest request(0x81);
    if (gameId != 0)
        request.setGameId(gameId);
    else if (user != nullptr)
    {
        if (!Tdf::copyInto(request.getUser(), *user))
            return failJoin(jobId, callback, kErrSystem);
    }
    else
        return failJoin(jobId, callback, kErrInvalidGameId);
    request.setGameProtocolVersionString(mGameProtocolVersionString.c_str());
    request.setJoinMethod(joinMethod);
    request.setSlotType(slotType);
    request.setTeamId(teamId);
    request.setTeamIndex(teamIndex);
    if (playerAttributes != nullptr && !mergeStringMap(request.getPlayerAttribs(), *playerAttributes))
        return failJoin(jobId, callback, kErrSystem);
    auto* job = makeJob<JoinGameJob>(this, callback);
    if (job == nullptr)
        return failJoin(jobId, callback, kErrSystem);
    // No path below returns early: once parked, the job depends on a reply to be settled, so
    // checks that can fail belong above this line.
    jobId = parkJob(job, jobId);
    if (const NetworkAddress* local = mNetworkAdapter->getLocalAddress(); local != nullptr)
        Tdf::copyInto(request.getPlayerNetworkAddress(), *local);
    const auto done = GameManager::JoinGameJob::Callback::bind<&GameManagerApi::onJoinGameReply>(this);
    if (userGroup == nullptr)
        mComponent->joinGame(nullptr, &request, done, jobId, 0, kApiRequestTimeoutMs);
    else
    {
        // A group join uses a call of its own but shares the reply handler and the bound job id,
        // so the outcome is handled the same way.
        const FenraObjectId id = userGroup->getObjectId();
        request.setUserGroupId(id.id, id.type.componentId, id.type.typeId);
        mComponent->joinGameByGroup(nullptr, &request, done, jobId, 0, kApiRequestTimeoutMs);
    }
    return jobId;
}

void GameManagerApi::onJoinGameReply(GameManager::JoinGameResponse* response,
                                     EntryCriteriaError* errorResponse, uint32_t error, uint32_t,
                                     uint32_t boundJobId)
{
    // The text points into the error response, so it may be used only while this handler runs.
    // onJoinOutcome passes it on directly and does not store it.
    const char* text = errorResponse != nullptr ? errorResponse->getFailedCriteria().c_str() : "";
    onJoinOutcome(response != nullptr ? response->getGameId() : 0, text, error, boundJobId);
}

void GameManagerApi::onResetReply(GameManager::JoinGameResponse* response, uint32_t error, uint32_t,
                                  uint32_t boundJobId)
{
    onJoinOutcome(response != nullptr ? response->getGameId() : 0, "", error, boundJobId);
}

// Shared end of join and reset replies. Success gives the job its game id and keeps it parked for
// the setup notification. An error ends the job here. If the title has given up the job, a
// successful join is taken back.
void GameManagerApi::onJoinOutcome(uint32_t gameId, const char* errorText, uint32_t error, uint32_t boundJobId)
{
    auto* job = static_cast<GameManagerApiJob*>(mScheduler->getJob(boundJobId));
    if (job != nullptr)
    {
        if (error != 0)
        {
            // The title is called directly rather than through cancel, which takes an error code
            // but has no argument for the text of the failed criteria.
            JoinGameCallback::from(job->getTitleCallback())(error, job->id, nullptr, errorText);
            endJob(job);
        }
        else
            job->setGameId(gameId);
        return;
    }
    if (error != 0 || mUserManager == nullptr || mComponent == nullptr)
        return;
    // Given up before the service answered: the service has seated the user, who leaves again.
    const User* local = mUserManager->getLocalUser(0);
    GameManager::RemovePlayerRequest request(0x81);
    request.setGameId(gameId);
    request.setPlayerId(local != nullptr ? int64_t(local->getId()) : 0);
    request.setReason(GameManager::PLAYER_LEFT);
    mComponent->removePlayer(nullptr, &request, GameManager::PlainJob::Callback(), 0, kApiRequestTimeoutMs);
}

// Needs no parked job: the title's callback travels with the component's own job and comes back in
// the reply. Without a component the result is 0 and the callback is not called.
uint32_t GameManagerApi::getMatchmakingConfig(const MatchmakingConfigCallback& callback)
{
    if (mComponent == nullptr)
        return 0;
    return mComponent->getMatchmakingConfig(
        nullptr, GameManager::MatchmakingConfigJob::Callback::bind<&GameManagerApi::onMatchmakingConfigReply>(this),
        callback, 0, kApiRequestTimeoutMs);
}

void GameManagerApi::onMatchmakingConfigReply(GameManager::GetMatchmakingConfigResponse* response, uint32_t error,
                                              uint32_t jobId, FunctorBase callback)
{
    MatchmakingConfigCallback::from(callback)(response, error, jobId);
}

// Turns the service's setup notification into a local game. It first finds or makes the job that
// carries the setup reason, then finds or builds the game, then sorts out the cases that must not
// connect. What remains goes to startGameMesh, and the job stays open until the mesh answers.
void GameManagerApi::onNotifyGameSetup(GameManager::NotifyGameSetup* notification)
{
    const GameManager::ReplicatedGameData& data = notification->getGameData();
    const GameManager::GameSetupReason& context = notification->getSetupReason();
    const uint32_t gameId = data.getGameId();
    GameManagerApiJob* job = findJobForGame(gameId);
    if (job != nullptr)
    {
        // A job that already holds one of these three matchmaking or indirect-join reasons keeps
        // it. Otherwise the reason from the notification is copied in, because the later steps
        // read it from the job.
        const uint32_t held = job->getSetupReason().getActiveMemberIndex();
        if (held != GameManager::kMatchmakingSetupContextMember &&
            held != GameManager::kIndirectJoinGameSetupContextMember &&
            held != GameManager::kIndirectMatchmakingSetupContextMember)
            Tdf::copyInto(job->getSetupReason(), context);
    }
    else
    {
        const GameManager::DatalessSetupContext* dataless = context.getDatalessSetupContext();
        // Plain create and join setups belong to a title request. When no job holds such a game,
        // nothing is built for it, and the reply handlers take the game or the seat back on the
        // service. Other reasons may arrive without a request and get a job below.
        if (dataless != nullptr && (dataless->getSetupContext() == GameManager::CREATE_GAME_SETUP_CONTEXT ||
                                    dataless->getSetupContext() == GameManager::JOIN_GAME_SETUP_CONTEXT))
            return;
        // This job has an empty title callback; it exists so that the setup reason and the game id
        // can be found by the later steps just as for a requested game.
        auto* setup = makeJob<GameSetupJob>(this, FunctorBase());
        if (setup == nullptr)
            return;
        Tdf::copyInto(setup->getSetupReason(), context);
        parkJob(setup, 0);
        setup->setGameId(gameId);
        job = setup;
    }

    Game* game = getGame(gameId);
    // A game already held under this id is kept and not rebuilt, so pointers to it stay valid
    // across a repeated setup notification.
    if (game == nullptr)
    {
        void* slot = mGamePool.alloc(uint32_t(sizeof(Game)), kApiOverflowName);
        if (slot == nullptr)
        {
            job->cancel(kErrSystem);
            endJob(job);
            return;
        }
        game = new (slot) Game(this, data, notification->getGameRoster(), job->getSetupReason(), mMemoryGroup);
        insertGame(game);
    }

    // Read from the job and not from the notification, since the job may have kept its earlier
    // reason above.
    const GameManager::GameSetupReason& reason = job->getSetupReason();
    if (const auto* matchmaking = reason.getMatchmakingSetupContext();
        matchmaking != nullptr && matchmaking->getSessionId() != 0)
    {
        MatchmakingSession* session = getMatchmakingSessionById(matchmaking->getSessionId());
        // The title cancelled matchmaking while the service was already putting the game together.
        // The session finishes as cancelled without a game, the job is cancelled with code 0, and
        // no mesh is started.
        if (session != nullptr && session->isCancelRequested())
        {
            session->setResultOnly(SESSION_CANCELED);
            finishMatchmakingSession(session, nullptr);
            job->cancel(0);
            endJob(job);
            return;
        }
    }
    // A nonzero value in the reset context is used as the error code for the title; zero lets the
    // setup go on.
    if (const auto* reset = reason.getResetDedicatedServerSetupContext(); reset != nullptr && reset->getValue() != 0)
    {
        job->cancel(reset->getValue());
        endJob(job);
        // Cancelling may run title code, so the game is looked up again by id instead of trusting
        // the pointer. The job has ended by now, which keeps removeGame from calling the title
        // back a second time. No mesh was started by this call, hence the false.
        if (Game* failed = getGame(gameId); failed != nullptr)
            removeGame(failed, false);
        return;
    }
    // A local player in none of the connecting states has nothing to connect, so the setup counts
    // as done here. Without a local player the mesh is still started.
    if (Player* local = game->getLocalPlayer(); local != nullptr && !IsConnectingState(local->getState()))
    {
        job->complete();
        endJob(job);
        return;
    }
    startGameMesh(game);
}

// Takes one game down. It leaves mGames first, so listeners and mesh callbacks that look it up
// find nothing. An open job is answered with kErrSystem, listeners see the game while it is still
// alive, and the memory goes last. The pointer is invalid on return.
void GameManagerApi::removeGame(Game* game, bool tearDownMesh)
{
    eraseGame(game->getId());
    if (GameManagerApiJob* job = findJobForGame(game->getId()); job != nullptr)
    {
        job->doCallback(kErrSystem, nullptr);
        endJob(job);
    }
    mListeners.dispatch<GameManagerApiListener>(
        [&](GameManagerApiListener* listener) { listener->onGameDestructing(this, game); });
    // The game itself is the mesh handed to the adapter, so this must come before the memory is
    // freed. A networkMeshDestroyed event raised from here finds no game and reports nothing to
    // the service.
    if (tearDownMesh && mNetworkAdapter != nullptr)
        mNetworkAdapter->destroyNetworkMesh(0, game);
    freeGame(game);
}

void GameManagerApi::startGameMesh(Game* game)
{
    // With the groups' layer present, the game goes to the first group first; the mesh starts
    // when the layer hands the id back.
    if (Playgroups::PlaygroupAPI* groups = Playgroups::PlaygroupAPI::getAPI(getHub()); groups != nullptr)
    {
        // Raised before the call so that onGameMeshStartResumed can lower it again even if the
        // layer answers at once.
        game->setMeshInitPending(true);
        groups->setPrimaryPlaygroupGame(
            Playgroups::GameValueCallback::bind<&GameManagerApi::onGameMeshStartResumed>(this), game->getId());
        return;
    }
    if (!game->isMeshInitPending() && mNetworkAdapter != nullptr)
        mNetworkAdapter->initNetworkMesh(game, 2, 1);
}

// Takes an id and not a pointer because the game may be removed while the groups' layer works; in
// that case the answer is dropped.
void GameManagerApi::onGameMeshStartResumed(uint32_t gameId)
{
    Game* game = getGame(gameId);
    if (game == nullptr)
        return;
    game->setMeshInitPending(false);
    if (mNetworkAdapter != nullptr)
        mNetworkAdapter->initNetworkMesh(game, 2, 1);
}

// Settles the job once the adapter has answered for the mesh. Both the game and its job must still
// be there, so a second call after the job has ended does nothing. A vanished or cancelled
// matchmaking session outranks success and failure alike.
void GameManagerApi::completeGameSetup(bool failed, uint32_t gameId)
{
    Game* game = getGame(gameId);
    GameManagerApiJob* job = findJobForGame(gameId);
    if (game == nullptr || job == nullptr)
        return;
    const auto* matchmaking = job->getSetupReason().getMatchmakingSetupContext();
    bool sessionGone = false;
    if (matchmaking != nullptr && matchmaking->getSessionId() != 0)
    {
        MatchmakingSession* session = getMatchmakingSessionById(matchmaking->getSessionId());
        sessionGone = session == nullptr || session->isCancelRequested();
        // The session ended before its game was up: it finishes as cancelled, then the game goes.
        if (session != nullptr && sessionGone)
        {
            session->setResultOnly(SESSION_CANCELED);
            finishMatchmakingSession(session, nullptr);
        }
    }
    // Covers a session that is no longer found as well as one with a cancel pending; the job then
    // ends with code 0 whatever the mesh result was.
    if (sessionGone)
        job->cancel(0);
    else if (failed)
        job->cancel(kErrSystem);
    else
    {
        // The host is recognised by comparing player pointers, so two null players also count as
        // host, as when neither the local side nor the topology host has a player object.
        const bool host = game->getLocalPlayer() == game->getTopologyHostPlayer();
        // Only the host of a dedicated topology leaves out the connections. A client of a
        // dedicated server and a host in another topology both start them.
        if (!(IsDedicatedTopology(game->getNetworkTopology()) && host))
            game->startMeshConnections();
        if (host && mComponent != nullptr)
        {
            GameManager::UpdateGameSessionRequest request(0x81);
            request.setGameId(gameId);
            mComponent->finalizeGameCreation(
                nullptr, &request, GameManager::ValueJob::Callback::bind<&GameManagerApi::onFinalizeReply>(this), gameId,
                0, kApiRequestTimeoutMs);
            // The host's job must outlive this call: returning here skips endJob, and
            // onFinalizeReply completes or cancels the job when the service has confirmed the
            // game.
            return;
        }
        job->complete();
    }
    endJob(job);
}

// The game id was bound to the request, so the job is found by game; it may have ended in the
// meantime, which finishJobForGame tolerates.
void GameManagerApi::onFinalizeReply(uint32_t error, uint32_t, uint32_t gameId)
{
    finishJobForGame(gameId, error != 0);
}

// Tells the service how the link to one player stands, with a single entry per request. The empty
// callback means that the result is not looked at.
void GameManagerApi::updateMeshConnection(uint32_t gameId, uint64_t playerId,
                                          GameManager::PlayerNetConnectionStatus status, uint32_t flags)
{
    if (mComponent == nullptr)
        return;
    GameManager::UpdateMeshConnectionRequest request(0x81);
    request.setGameId(gameId);
    GameManager::PlayerConnectionStatus* entry = request.getMeshConnectionStatusList().pullBack();
    if (entry == nullptr)
        return;
    entry->setPlayerId(int64_t(playerId));
    entry->setConnectionStatus(status);
    entry->setConnectionFlags(flags);
    mComponent->updateMeshConnection(nullptr, &request, GameManager::PlainJob::Callback(), 0, kApiRequestTimeoutMs);
}

// Reports a finished host move. Nothing is sent for a cancelled one or for a game that is not
// migrating, so a late adapter event has no effect.
void GameManagerApi::updateHostMigrationStatus(bool cancelled, uint32_t gameId, GameManager::HostMigrationType type)
{
    Game* game = getGame(gameId);
    if (game == nullptr || !game->isHostMigrating() || cancelled || mComponent == nullptr)
        return;
    GameManager::UpdateGameHostMigrationStatusRequest request(0x81);
    request.setGameId(gameId);
    request.setHostMigrationType(type);
    mComponent->updateGameHostMigrationStatus(nullptr, &request, GameManager::PlainJob::Callback(), 0,
                                              kApiRequestTimeoutMs);
}

// Maps a mesh from an adapter event to a held game, or to null. The id alone is not enough: the
// game found under it must be the very same object, otherwise an event for another mesh with an
// equal id would act on the wrong game. The cast gives the base address that can be compared with
// mesh.
Game* GameManagerApi::gameOfMesh(NetworkMesh* mesh) const
{
    if (mesh == nullptr || mesh->getMeshKind() != kMeshKindGame)
        return nullptr;
    Game* game = getGame(mesh->getId());
    return static_cast<NetworkMesh*>(game) == mesh ? game : nullptr;
}

Game* GameManagerApi::gameOfEndpoint(MeshEndpoint* endpoint) const
{
    return endpoint != nullptr ? gameOfMesh(endpoint->getMesh()) : nullptr;
}

void GameManagerApi::networkMeshCreated(NetworkMesh* mesh, NetworkAdapterError error)
{
    Game* game = gameOfMesh(mesh);
    if (game == nullptr)
        return;
    if (error != 0)
    {
        // The mesh could not be built: the waiting job is cancelled with kErrSystem, while the
        // game stays in mGames.
        finishJobForGame(game->getId(), true);
        return;
    }
    // The id is copied first because completing the setup can run title code that removes the
    // game. The second lookup makes sure that listeners are told only about a game still held.
    const uint32_t gameId = game->getId();
    completeGameSetup(false, gameId);
    if (Game* held = getGame(gameId); held != nullptr)
        held->dispatchListeners([&](GameListener* listener) { listener->onNetworkCreated(held); });
}

// Reports the topology host as disconnected, since losing the whole mesh leaves no single endpoint
// to name. A game that is being left on purpose sends no report.
void GameManagerApi::networkMeshDestroyed(NetworkMesh* mesh, NetworkAdapterError)
{
    Game* game = gameOfMesh(mesh);
    if (game == nullptr || game->isLeaving())
        return;
    updateMeshConnection(game->getId(), game->getTopologyHostId(), GameManager::DISCONNECTED, 0);
}

void GameManagerApi::connectedToEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError error)
{
    Game* game = gameOfEndpoint(endpoint);
    if (game == nullptr)
        return;
    const auto status = error == 0 ? GameManager::CONNECTED : GameManager::DISCONNECTED;
    // A client of a dedicated server reports its link under the topology host's id, in place of
    // the endpoint's own. The server itself, and players in other topologies, report the endpoint.
    // A failed connection is sent too, as DISCONNECTED.
    const bool reportHost = game->getNetworkTopology() == CLIENT_SERVER_DEDICATED &&
                            game->getLocalPlayer() != game->getTopologyHostPlayer();
    const uint64_t playerId = reportHost ? game->getTopologyHostId() : uint64_t(endpoint->getId());
    updateMeshConnection(game->getId(), playerId, status, flags);
}

void GameManagerApi::disconnectedFromEndpoint(MeshEndpoint* endpoint, uint32_t flags, NetworkAdapterError)
{
    Game* game = gameOfEndpoint(endpoint);
    if (game == nullptr || game->isLeaving())
        return;
    updateMeshConnection(game->getId(), uint64_t(endpoint->getId()), GameManager::DISCONNECTED, flags);
}

// Asks the adapter to close the broken link and sends no report itself; that is done by
// disconnectedFromEndpoint. During a host migration links may be rebuilt, so the endpoint is left
// alone.
void GameManagerApi::connectionToEndpointLost(MeshEndpoint* endpoint, uint32_t, NetworkAdapterError)
{
    Game* game = gameOfEndpoint(endpoint);
    if (game == nullptr || game->isHostMigrating() || mNetworkAdapter == nullptr)
        return;
    mNetworkAdapter->disconnectFromEndpoint(0, endpoint);
}

// Passes on a successful move only; after an error the service is told nothing from here.
// platformHostMigrated works the same way with its own migration type.
void GameManagerApi::topologyHostMigrated(NetworkMesh* mesh, NetworkAdapterError error)
{
    if (Game* game = gameOfMesh(mesh); game != nullptr && error == 0)
        updateHostMigrationStatus(false, game->getId(), GameManager::TOPOLOGY_HOST_MIGRATION);
}

void GameManagerApi::platformHostMigrated(NetworkMesh* mesh, NetworkAdapterError error)
{
    if (Game* game = gameOfMesh(mesh); game != nullptr && error == 0)
        updateHostMigrationStatus(false, game->getId(), GameManager::PLATFORM_HOST_MIGRATION);
}

// Hands data from an endpoint to the listeners of its game, with the adapter's buffer passed
// through uncopied. Data that arrived with an error is dropped.
void GameManagerApi::messageReceived(MeshEndpoint* endpoint, const void* data, uint32_t length, bool reliable,
                                     NetworkAdapterError error)
{
    Game* game = gameOfEndpoint(endpoint);
    if (game == nullptr || error != 0)
        return;
    game->dispatchListeners([&](GameListener* listener) { listener->onGameLinkData(game, data, length, reliable); });
}

void GameManagerApi::onPlatformHostInitialized(GameManager::NotifyPlatformHostInitialized* notification)
{
    // A notification for a game not held here is dropped, as it is in the other notification
    // handlers below.
    if (Game* game = getGame(notification->getGameId()); game != nullptr)
        game->setPlatformHostSlotId(notification->getPlatformHostSlotId());
}

void GameManagerApi::onGameReportingIdChange(GameManager::NotifyGameReportingIdChange* notification)
{
    if (Game* game = getGame(notification->getGameId()); game != nullptr)
        game->setGameReportingId(notification->getGameReportingId());
}

void GameManagerApi::onGamePlayerStateChange(GameManager::NotifyGamePlayerStateChange* notification)
{
    Game* game = getGame(notification->getGameId());
    if (game == nullptr)
        return;
    Player* player = game->findActivePlayerById(notification->getPlayerId());
    // The player may be waiting in the queue instead of taking part, so both rosters are tried,
    // the active one first. An unknown player is ignored.
    if (player == nullptr)
        player = game->findQueuedPlayerById(notification->getPlayerId());
    if (player != nullptr)
        player->setState(notification->getPlayerState());
}

// Builds the API and registers it with the hub. A null hub or an API already registered gives
// null, so a second call does not return the existing object.
GameManagerApi* createGameManagerApi(FenraHub* hub, const GameManagerApiParams& params,
                                     IAllocator* allocatorForGroup2, IAllocator* allocatorForGroup3)
{
    if (hub == nullptr || hub->getApi(kGameManagerApiId) != nullptr)
        return nullptr;
    // Group 2 falls back to the allocator of group 0 and group 3 to that of group 2, so group 2
    // has to be settled first. Both come before the allocations further down.
    FenraHub::setAllocator(2, allocatorForGroup2 != nullptr ? allocatorForGroup2 : getMemoryGroupAllocator(0));
    FenraHub::setAllocator(3, allocatorForGroup3 != nullptr ? allocatorForGroup3 : getMemoryGroupAllocator(2));
    // Every user's component manager gets the component before the API is built, because the
    // constructor looks it up in the manager of user 0.
    for (uint32_t user = 0; user < hub->getUserCount(); ++user)
        if (ComponentManager* components = hub->getComponentManager(user); components != nullptr)
            components->addComponent(GameManager::kGameManagerComponentId, &createGameManagerComponent);
    GameReportingComponent::createComponent(hub);
    void* memory = allocateInMemoryGroup(GameManagerApi::kMemoryGroup, uint32_t(sizeof(GameManagerApi)));
    GameManagerApi* api =
        memory != nullptr ? new (memory) GameManagerApi(hub, params, GameManagerApi::kMemoryGroup) : nullptr;
    hub->registerApi(kGameManagerApiId, api);
    return api;
}
// Asks the service for a list of games. A zero capacity is reported through the scheduler under a
// reserved job id. If no job can be made, the result is 0 and the callback is not called.
uint32_t GameManagerApi::createGameBrowserList(const GameBrowserListParameters& params,
                                              const GameBrowserListCallback& callback)
{
    if (params.mListCapacity == 0)
    {
        uint32_t jobId = 0;
        mScheduler->reserveJobId(&jobId);
        scheduleRegisteredCallback<uint32_t, GameBrowserList*, const char*>(
            *mScheduler, nullptr, callback, kInvalidListCapacity, jobId, nullptr, kInvalidListCapacityText, this, 0,
            jobId);
        return jobId;
    }
    GameManager::GetGameListRequest request(0x81);
    fillGameListRequest(params, request);
    request.setGameProtocolVersionString(mGameProtocolVersionString.c_str());
    auto* job = makeJob<GameBrowserListJob>(this, callback);
    if (job == nullptr)
        return 0;
    const uint32_t jobId = parkJob(job, 0);
    const auto done = GameManager::GameListJob::Callback::bind<&GameManagerApi::onGameListReply>(this);
    // The user set type subscribes to the list; other types ask for a snapshot. Type and capacity
    // are bound to the reply, because finishListCreation needs them to build the list.
    if (params.mListType == kUserSetListType)
        mComponent->getGameListSubscription(nullptr, &request, done, jobId, params.mListType, params.mListCapacity, 0,
                                            kApiRequestTimeoutMs);
    else
        mComponent->getGameListSnapshot(nullptr, &request, done, jobId, params.mListType, params.mListCapacity, 0,
                                        kApiRequestTimeoutMs);
    return jobId;
}

// Like createGameBrowserList, but for the games of a user set. The set's id is bound to the reply
// so that it can be recorded next to the finished list.
uint32_t GameManagerApi::createUserSetGameBrowserList(const FenraObjectId& userSetId,
                                                     const GameBrowserListCallback& callback)
{
    GameManager::GetUserSetGameListSubscriptionRequest request(0x81);
    request.setUserSetId(userSetId.id, userSetId.type.componentId, userSetId.type.typeId);
    auto* job = makeJob<GameBrowserListJob>(this, callback);
    if (job == nullptr)
        return 0;
    const uint32_t jobId = parkJob(job, 0);
    mComponent->getUserSetGameListSubscription(
        nullptr, &request, GameManager::UserSetGameListJob::Callback::bind<&GameManagerApi::onUserSetGameListReply>(this),
        userSetId, jobId, 0, kApiRequestTimeoutMs);
    return jobId;
}

// Tells the service to drop a list and does not wait for the result. The local list, if there is
// one, is untouched.
void GameManagerApi::sendDestroyGameList(uint32_t listId)
{
    GameManager::DestroyGameListRequest request(0x81);
    request.setListId(listId);
    mComponent->destroyGameList(nullptr, &request, GameManager::PlainJob::Callback(), 0, kApiRequestTimeoutMs);
}

// Common end of the list replies: settles the job, builds the list and tells the title. Returns
// the list on success and null otherwise; the title has then been told the error, unless its job
// was gone.
GameBrowserList* GameManagerApi::finishListCreation(GameManager::GetGameListResponse* response,
                                                    GameManager::MatchmakingCriteriaError* errorResponse,
                                                    uint32_t error, uint32_t boundJobId, uint32_t listType,
                                                    uint32_t listCapacity)
{
    auto* job = static_cast<GameManagerApiJob*>(mScheduler->getJob(boundJobId));
    if (job == nullptr)
    {
        // Nobody will read the list: the service may drop it.
        if (error == 0 && response != nullptr)
            sendDestroyGameList(response->getListId());
        return nullptr;
    }
    // The callback is taken out as a copy before the job is removed. From here on the bound job id
    // stands in for the job, which must not be touched any more.
    const GameBrowserListCallback callback = GameBrowserListCallback::from(job->getTitleCallback());
    endJob(job);
    if (error != 0 || response == nullptr)
    {
        callback(error, boundJobId, nullptr, errorResponse != nullptr ? errorResponse->getErrMessage().c_str() : "");
        return nullptr;
    }
    void* memory = mGameBrowserPool.alloc(uint32_t(sizeof(GameBrowserList)), kApiOverflowName);
    if (memory == nullptr)
    {
        // The service has made a list that cannot be held here, so it is told to drop it before
        // the title hears of the failure.
        sendDestroyGameList(response->getListId());
        callback(kErrSystem, boundJobId, nullptr, "");
        return nullptr;
    }
    auto* list = new (memory) GameBrowserList(this, listType, listCapacity, *response, mMemoryGroup);
    const auto at = std::lower_bound(mGameBrowserLists.begin(), mGameBrowserLists.end(), list->getListId(),
                                     [](const BrowserListEntry& entry, uint32_t id) { return entry.listId < id; });
    if (at != mGameBrowserLists.end() && at->listId == list->getListId())
    {
        // The service named a list the API holds already: the one held stays.
        freeGameBrowserList(list);
        callback(kErrSystem, boundJobId, nullptr, "");
        return nullptr;
    }
    // Inserted before the callback, so the title can already find the list by its id from inside
    // it.
    mGameBrowserLists.insert(at, {list->getListId(), list});
    callback(0, boundJobId, list, "");
    return list;
}

void GameManagerApi::onGameListReply(GameManager::GetGameListResponse* response,
                                     GameManager::MatchmakingCriteriaError* errorResponse, uint32_t error, uint32_t,
                                     uint32_t boundJobId, uint32_t listType, uint32_t listCapacity)
{
    finishListCreation(response, errorResponse, error, boundJobId, listType, listCapacity);
}

void GameManagerApi::onUserSetGameListReply(GameManager::GetGameListResponse* response,
                                            GameManager::MatchmakingCriteriaError* errorResponse, uint32_t error,
                                            uint32_t, FenraObjectId userSetId, uint32_t boundJobId)
{
    // This reply has no type or capacity bound to it, so the fixed values for user sets are
    // passed.
    GameBrowserList* list = finishListCreation(response, errorResponse, error, boundJobId, kUserSetListType,
                                               kUserSetListCapacity);
    if (list != nullptr)
        mBrowserListRecords.emplace_back(list, userSetId);
}

// Gives the user set a list was made for, or null for a list without a record. The pointer leads
// into the record vector and stops being valid when records are added or removed, so it should not
// be kept.
const FenraObjectId* GameManagerApi::getBrowserListUserSet(const GameBrowserList* list) const
{
    for (const auto& [held, userSet] : mBrowserListRecords)
        if (held == list)
            return &userSet;
    return nullptr;
}

// Ends a list on both sides; null is accepted. The list is read for its id and shown to listeners
// while still whole, then removed from the sorted vector and the records, and freed last.
void GameManagerApi::destroyGameBrowserList(GameBrowserList* list)
{
    if (list == nullptr)
        return;
    sendDestroyGameList(list->getListId());
    mListeners.dispatch<GameManagerApiListener>(
        [&](GameManagerApiListener* listener) { listener->onGameBrowserListDestroyed(list); });
    const auto entry = std::find_if(mGameBrowserLists.begin(), mGameBrowserLists.end(),
                                    [&](const BrowserListEntry& held) { return held.list == list; });
    if (entry != mGameBrowserLists.end())
        mGameBrowserLists.erase(entry);
    const auto record = std::find_if(mBrowserListRecords.begin(), mBrowserListRecords.end(),
                                     [&](const auto& held) { return held.first == list; });
    if (record != mBrowserListRecords.end())
        mBrowserListRecords.erase(record);
    freeGameBrowserList(list);
}

GameBrowserList* GameManagerApi::getGameBrowserListById(uint32_t listId) const
{
    const auto at = std::lower_bound(mGameBrowserLists.begin(), mGameBrowserLists.end(), listId,
                                     [](const BrowserListEntry& entry, uint32_t id) { return entry.listId < id; });
    return at != mGameBrowserLists.end() && at->listId == listId ? at->list : nullptr;
}

// The index follows the ascending list ids and not the order of creation, so it shifts as lists
// come and go. With lists 4 and 9, index 1 is list 9; after list 6 is added, index 1 is list 6.
// Past the end the result is null.
GameBrowserList* GameManagerApi::getGameBrowserListByIndex(uint32_t index) const
{
    return index < mGameBrowserLists.size() ? mGameBrowserLists[index].list : nullptr;
}

void GameManagerApi::onGameListUpdate(GameManager::NotifyGameListUpdate* notification)
{
    if (GameBrowserList* list = getGameBrowserListById(notification->getListId()); list != nullptr)
        list->applyUpdate(*notification);
}

// Reports a lookup that cannot be sent, by the same scheduled route as failCreate, but reserves
// the job id itself.
uint32_t GameManagerApi::failUsersGames(const UsersGamesCallback& callback, uint32_t error)
{
    uint32_t jobId = 0;
    mScheduler->reserveJobId(&jobId);
    scheduleRegisteredCallback<uint32_t, const GameManager::GameBrowserDataList*>(*mScheduler, nullptr, callback, error,
                                                                                 jobId, nullptr, this, 0, jobId);
    return jobId;
}

// Asks the service for the data of the games a user is in. The ids come from the user's extended
// data, so without that data the lookup fails before a request is made.
uint32_t GameManagerApi::lookupUsersGames(const User* user, const char* listConfigName,
                                          const UsersGamesCallback& callback)
{
    const UserSessionExtendedData* extended = user != nullptr ? user->getExtendedData() : nullptr;
    if (extended == nullptr)
        return failUsersGames(callback, kErrUserExtendedDataNotAvailable);
    GameManager::GetGameDataFromIdRequest request(0x81);
    const ObjectIdList& objects = extended->getObjectIdList();
    // The list mixes objects of several types; just those of the game type count. The low 32 bits
    // of the object id are the game id, as in getGameByObjectId.
    for (uint32_t i = 0; i < objects.vectorSize(); ++i)
        if (objects[i].type.componentId == kResolvedGameType.componentId &&
            objects[i].type.typeId == kResolvedGameType.typeId)
            if (uint32_t* id = request.getGameIdList().pullBack(); id != nullptr)
                *id = uint32_t(objects[i].id);
    // An empty id list is answered here as the user being in no game, without a call to the
    // service.
    if (request.getGameIdList().vectorSize() == 0)
        return failUsersGames(callback, kErrUserNotInAnyGame);
    if (listConfigName != nullptr)
        request.setListConfigName(listConfigName);
    const uint32_t jobId = mComponent->getGameDataFromId(
        nullptr, &request, GameManager::GameDataFromIdJob::Callback::bind<&GameManagerApi::onUsersGamesReply>(this),
        callback, 0, kApiRequestTimeoutMs);
    // This job was made by the component and not parked here, so it is tied to the title's
    // callback as its provider separately.
    mScheduler->setJobProvider(jobId, callback);
    return jobId;
}

void GameManagerApi::onUsersGamesReply(GameManager::GameBrowserDataList* response, uint32_t error, uint32_t jobId,
                                       FunctorBase callback)
{
    // The callback that travelled with the request is restored to its type and called with
    // whatever came back; on an error the title has to look at the code first.
    UsersGamesCallback::from(callback)(error, jobId, response);
}
} // namespace Fenra::GMAPI
