/*
 * Turns game requests from the router into game manager calls and turns the callbacks back into
 * answers. HandleRequest takes a slot in the pending table, HandleGameRequest starts the call, and
 * an On... method completes the slot later by kind or request id. m_current is the one game being
 * followed: OnJoined sets it, and the removal and teardown methods clear it. Publish and Unpublish
 * derive the summary in m_game from it and raise gameChanged, which LateUpdate clears at the end
 * of the frame. Prepare has to run before OnHubCreated, which hands the stored protocol version to
 * the game manager.
 */
#include "network/services/game_service.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "network/http_request_messages.h"
#include "network/lobby_requests.h"
#include "network/online_game_requests.h"
#include "network/request_router.h"
#include "network/services/game_matchmaking.h"
#include "online/client/core/connection_api.h"
#include "online/client/core/fenra_hub.h"
#include "online/client/core/login_manager.h"
#include "online/client/core/state_notifier.h"
#include "online/client/messages/user_session_messages.h"
#include "online/client/network/conn_api_adapter.h"
#include "online/components/association/association_list_api.h"
#include "online/gamemanager/api/game.h"
#include "online/gamemanager/api/game_browser_list.h"
#include "online/gamemanager/api/game_manager_api.h"
#include "online/gamemanager/api/game_parameters.h"
#include "online/gamemanager/api/player.h"
#include "online/gamemanager/component/gamemanager_component.h"

namespace
{
constexpr uint32_t kGameKinds[] = {21, 22, 23, 24, 25, 26, 27, 28, 40, 42, 43, 44, 45, 47, 48};
// What PendingId returns when no request of the kind is waiting; callers that answer by id test
// for it first.
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Local user 0 is logged in from this login state on.
constexpr int32_t kLoggedIn = 11;
// The matchmaking result of a cancelled session. It is answered with code 4 and does not use up
// the second search.
constexpr uint32_t kSessionCanceled = 4;
// The game manager's matchmaking results that seated the player.
constexpr uint32_t kCreatedGame = 0;
constexpr uint32_t kJoinedNewGame = 1;
constexpr uint32_t kJoinedExistingGame = 2;
// The removal reason that, for the local player, turns the end cause into
// kRemovedForLostConnection.
constexpr uint32_t kPlayerConnectionLost = 1;
// Both joins leave the slot's team to the game manager.
constexpr uint16_t kAnyTeam = 0xFFFF;
// A user's extended data names each game the user is in by this object type.
constexpr uint16_t kGameComponent = 4;
constexpr uint16_t kGameObjectType = 1;
constexpr uint32_t kFriendGamesTimeoutMs = 10000;
// The friends list is the association list of this type.
constexpr uint32_t kFriendListType = 1;

// Up to `count` entries of the map into the names and values, cut to their room; how many.
template <size_t Names, size_t Values>
uint32_t CopyAttributes(const Fenra::TdfStringMap& map, char (*names)[Names], char (*values)[Values], uint32_t count)
{
    // The smaller of both counts bounds the loop, so neither the map nor the caller's arrays are
    // read or written past their end: 12 stored entries with a count of 8 copy 8.
    const uint32_t stored = map.mapSize() < count ? map.mapSize() : count;
    for (uint32_t i = 0; i < stored; ++i)
    {
        // Names and Values are deduced from the caller's row sizes, so snprintf cuts a longer text
        // to one character less than the row and still ends it with a zero.
        std::snprintf(names[i], Names, "%s", map.entryAt(i)->key.c_str());
        std::snprintf(values[i], Values, "%s", map.entryAt(i)->value.c_str());
    }
    return stored;
}

// The bytes of each kind's message, payload included; a shorter message is refused.
uint32_t MessageBytes(uint32_t kind)
{
    switch (kind)
    {
    case kCreateGameRequest: return sizeof(CreateGameMessage);
    case kQuickJoinRequest: return sizeof(QuickJoinMessage);
    case kBrowseGamesRequest: return sizeof(BrowseGamesMessage);
    case kJoinGameByIdRequest: return sizeof(JoinGameByIdMessage);
    case kJoinGameRequest: return sizeof(JoinGameMessage);
    case kSetGameAttributesRequest: return sizeof(LobbySettingsRequest);
    case kSetVisibilityRequest: return sizeof(LobbyVisibilityRequest);
    case kSetPlayerCapacityRequest: return sizeof(LobbyCapacityRequest);
    case kMigrateHostRequest: return sizeof(MigrateHostMessage);
    // A kind without a payload of its own needs just the header. Kinds that are not listed above
    // land here too and are refused later, in HandleGameRequest's last switch.
    default: return sizeof(OnlineRequestHeader);
    }
}

// The message as its record; the caller checked its size.
template <class Message> Message Payload(const void* message)
{
    // Copying the bytes instead of casting the pointer puts no alignment demand on the message
    // buffer, and the record stays usable whatever happens to the buffer afterwards. Bytes beyond
    // the record are ignored.
    Message out;
    std::memcpy(static_cast<void*>(&out), message, sizeof out);
    return out;
}

// The list's entries as attribute texts (names case-insensitive, a later name wins) into `map`.
void FillAttributes(const NamedValueList& list, Fenra::TdfStringMap& map)
{
    // The count comes out of the message, so it is held to the array's size before it is used as a
    // loop bound.
    const uint32_t count = list.count < NamedValueList::kEntries ? list.count : NamedValueList::kEntries;
    for (uint32_t i = 0; i < count; ++i)
    {
        char name[NamedValueList::kNameChars];
        // The whole field is copied and its last byte forced to zero, because a name that fills
        // the field may come without a terminator. Such a name loses its last character.
        std::memcpy(name, list.entries[i].name, sizeof name);
        name[sizeof name - 1] = 0;
        // The game manager keeps at most 19 characters of a value.
        char value[20] = {};
        // An entry with an empty name or a value that does not render is left out; the remaining
        // entries are still taken.
        if (name[0] == 0 || !list.Render(i, value, sizeof value))
            continue;
        // A null from insert means the map has no place for the name, and the entry is dropped
        // without an error.
        if (Fenra::TdfString* stored = map.insert(name))
            stored->set(value);
    }
}
} // namespace

// The service's listeners and containers of the online client.
struct GameService::Online final : Fenra::GMAPI::GameListener,
                                   Fenra::GMAPI::GameManagerApiListener,
                                   Fenra::StateListener,
                                   Fenra::UserManagerListener
{
    // The object is registered with the hub, the user manager, the game manager and the current
    // game, which all hold its address. It must be taken off each of them before it is destroyed;
    // OnHubDestroyed does this in order.
    explicit Online(GameService& owner) : service(owner) {}

    // The game: the first callback completes a replay, then players, admins and host moves.
    void onPreGame(Fenra::GMAPI::Game*) override { service.pending.Complete(28, 0, "", 0); }
    // The player is given a slot while still joining, before a connection exists. RefreshPeerLinks
    // fills in the link and voice pointers on a later frame.
    void onPlayerJoining(Fenra::GMAPI::Player* player) override { service.OnPlayerJoined(player); }
    void onPlayerRemoved(Fenra::GMAPI::Game*, Fenra::GMAPI::Player* player,
                         Fenra::GameManager::PlayerRemovedReason reason, uint16_t) override
    {
        service.OnPlayerRemoved(player, uint32_t(reason));
    }
    void onAdminListChanged(Fenra::GMAPI::Game*, Fenra::GMAPI::Player*, Fenra::GameManager::UpdateAdminListOperation,
                            int64_t) override
    {
        service.OnAdminListChanged();
    }
    // Entries 0 and 1 of frameFlags mark the start and the end of a host migration, entry 2 a
    // changed admin list. They stay set until LateUpdate clears them.
    void onHostMigrationStarted(Fenra::GMAPI::Game*) override { service.frameFlags[0] = 1; }
    void onHostMigrationEnded(Fenra::GMAPI::Game*) override { service.frameFlags[1] = 1; }
    void onGameAttributeUpdated(Fenra::GMAPI::Game*, const Fenra::TdfStringMap&) override { service.gameChanged = 1; }

    // The game manager.
    void onGameDestructing(Fenra::GMAPI::GameManagerApi*, Fenra::GMAPI::Game* game) override
    {
        service.OnGameRemoved(game);
    }
    void onMatchmakingSessionFinished(uint32_t result, Fenra::GMAPI::MatchmakingSession*,
                                      Fenra::GMAPI::Game* game) override
    {
        service.OnMatchmakingFinished(result, game);
    }
    void onGameBrowserListUpdated(Fenra::GMAPI::GameBrowserList* list, const std::vector<Fenra::GMAPI::GameBrowserGame*>&,
                                  const std::vector<Fenra::GMAPI::GameBrowserGame*>&) override
    {
        service.OnBrowserListUpdated(list);
    }

    // Local user 0's connection.
    void onStateChanged(Fenra::StateNotifier*, uint32_t, int32_t oldState, int32_t newState, uint32_t error) override
    {
        service.OnConnectionState(oldState, newState, error);
    }

    // A user record changed: a friend's games may have.
    void onUserUpdated(Fenra::User* user) override { service.OnUserUpdated(user); }

    // The service owns this object through m_online, so the reference holds for as long as the
    // listener lives.
    GameService& service;
    // The friends' games the last request kept.
    Fenra::GameManager::ListGameDataList friendGames{Fenra::GMAPI::GameManagerApi::kMemoryGroup};
    // Both maps outlive the request message because they are read again in later callbacks: the
    // peer-to-peer game made by OnResetAnswer and the second search started by
    // OnMatchmakingFinished.
    Fenra::TdfStringMap gameAttributes{Fenra::GMAPI::GameManagerApi::kMemoryGroup};
    Fenra::TdfStringMap playerAttributes{Fenra::GMAPI::GameManagerApi::kMemoryGroup};
};

// Replaces the join bits of a settings word by those of the visibility and leaves the other bits
// as they were. With settings 0x20, kFriendsOnly first clears 0x20, then sets 0xC and 0x110,
// giving 0x11C; kPublic gives 0x11F. An unknown visibility ends with no join bits, 0x110, which
// VisibilityOfSettings reads back as kNoGameVisibility.
uint32_t GameService::SettingsForVisibility(uint32_t settings, uint32_t visibility)
{
    constexpr uint32_t kJoinBits = 0x2F;
    constexpr uint32_t kAlways = 0x110;
    settings &= ~kJoinBits;
    switch (visibility)
    {
    case kInviteOnly: settings |= 0x4; break;
    case kFriendsOnly: settings |= 0x8 | 0x4; break;
    case kPublic: settings |= 0x1 | 0x2 | 0x8 | 0x4; break;
    default: break;
    }
    return settings | kAlways;
}

// The reverse of SettingsForVisibility. The widest visibility is tested first because each wider
// one also carries the bits of the narrower ones: 0x11F contains 0x8 and 0x4 and would read as
// friends only or invite only in another order. 0x11C gives kFriendsOnly and 0x114 gives
// kInviteOnly.
uint32_t GameService::VisibilityOfSettings(uint32_t settings)
{
    if ((settings & (0x1 | 0x2)) != 0)
        return kPublic;
    if ((settings & 0x8) != 0)
        return kFriendsOnly;
    if ((settings & 0x4) != 0)
        return kInviteOnly;
    return kNoGameVisibility;
}

// Gives the errors particular to a join their own answer codes and leaves the rest to MapError.
// Error 0 is not listed either, so the success code that OnJoinAnswer tests for also comes from
// MapError.
uint32_t GameService::JoinResultCode(uint32_t error) const
{
    switch (error)
    {
    case kErrInvalidGameId:
    case kErrPlayerNotFound: return 43;
    case kErrGameFull: return 44;
    case kErrGameInProgress: return 45;
    case kErrProtocolVersionMismatch: return 46;
    case kErrJoinMethodNotSupported: return 47;
    case kErrInvalidGameStateAction: return 49;
    default: return MapError(error);
    }
}

GameService::GameService()
{
    // Sets each player entry to kNoUpdate, the value HandlePlayerAttributes compares with; any
    // other content would make the player look busy.
    ResetAttributeUpdates();
}

// Defaulted here and not in the header because destroying the unique_ptr in m_online needs the
// complete Online type, which is defined above.
GameService::~GameService() = default;

// Stores the protocol version that OnHubCreated gives to the game manager and that
// OnFriendGamesData compares friends' games with. A null version is stored as an empty text, and a
// long one is cut to the array.
void GameService::Prepare(const char* protocolVersion)
{
    pending.Reset();
    std::snprintf(m_protocolVersion, sizeof m_protocolVersion, "%s", protocolVersion != nullptr ? protocolVersion : "");
    m_current = nullptr;
}

void GameService::OnHubCreated(Fenra::FenraHub* hub, IAllocator*, void* connectionAdapter)
{
    m_hub = hub;
    // A null hub is recorded and nothing else is built, so m_online and m_api are not set up by
    // this call and the later null checks on them matter.
    if (hub == nullptr)
        return;
    // Made before the first registration below, since each of those passes its address on.
    m_online = std::make_unique<Online>(*this);
    hub->addUserStateListener(m_online.get(), 0);
    if (Fenra::UserManager* users = hub->getUserManager())
        users->addListener(m_online.get());
    Fenra::GMAPI::GameManagerApiParams params;
    m_adapter = static_cast<Fenra::FenraNetworkAdapter::ConnApiAdapter*>(connectionAdapter);
    params.mNetworkAdapter = m_adapter;
    // One session, one browser list and one game at a time: this is why the rest of the code looks
    // just at index 0 for sessions and lists and keeps a single m_current.
    params.mMaxMatchmakingSessions = 1;
    params.mMaxGameBrowserLists = 1;
    params.mMaxGamesPerBrowserList = 100;
    params.mMaxGames = 1;
    params.mGameProtocolVersionString = m_protocolVersion;
    m_api = Fenra::GMAPI::createGameManagerApi(hub, params);
    // When creation hands back nothing, the API that is already registered with the hub under its
    // id is used instead.
    if (m_api == nullptr)
        m_api = static_cast<Fenra::GMAPI::GameManagerApi*>(hub->getApi(Fenra::GMAPI::kGameManagerApiId));
    // Online derives from four listener types; the cast names the one meant here.
    if (m_api != nullptr)
        m_api->addListener(static_cast<Fenra::GMAPI::GameManagerApiListener*>(m_online.get()));
}

// Undoes OnHubCreated. The listener leaves the game, the hub, the user manager and the game
// manager first, then the waiting requests are answered, and m_online is destroyed near the end,
// when none of them holds its address any more.
void GameService::OnHubDestroyed(Fenra::FenraHub* hub, IAllocator*)
{
    if (m_current != nullptr)
    {
        if (m_online != nullptr)
            m_current->clearListenerEntry(m_online.get());
        ClearSlots();
        // Cleared before Unpublish, which empties the summary without looking at the game.
        m_current = nullptr;
        Unpublish();
    }
    if (hub != nullptr && m_online != nullptr)
    {
        hub->removeUserStateListener(m_online.get(), 0);
        if (Fenra::UserManager* users = hub->getUserManager())
            users->removeListener(m_online.get());
    }
    if (m_api != nullptr)
    {
        if (m_online != nullptr)
            m_api->removeListener(static_cast<Fenra::GMAPI::GameManagerApiListener*>(m_online.get()));
        // The API stays registered; the hub destroys it.
        m_api->deactivate();
    }
    // The hub takes the running calls with it unanswered.
    pending.CompleteAll(2, -1);
    // A job id belongs to the scheduler of the hub that is going away. If it were kept, Cancel
    // would try to cancel it on the next hub's scheduler.
    m_matchmakingJob = 0;
    ResetAttributeUpdates();
    m_api = nullptr;
    m_adapter = nullptr;
    m_online.reset();
    m_hub = nullptr;
}

// Ends a quick join in whichever of its two phases it is: as a scheduled start, which is cancelled
// and answered here, or as a running session, which answers later. Requests of other kinds, and a
// quick join with another id, are left alone.
void GameService::Cancel(uint32_t requestId)
{
    const uint32_t id = PendingId(kQuickJoinRequest);
    if (id == kNone || id != requestId || m_api == nullptr)
        return;
    // Set by StartMatchmaking and back to 0 once OnMatchmakingStarted has run, so a real job id
    // here means that no session has been reported yet.
    if (m_matchmakingJob != 0 && m_matchmakingJob != kNoJob)
    {
        // The start has not answered yet: it ends here.
        m_api->getScheduler().cancelJob(m_matchmakingJob, 0x80050000u);
        m_matchmakingJob = 0;
        pending.Complete(kQuickJoinRequest, 4, "Matchmaking cancelled", -1);
        return;
    }
    // The request stays pending after this call. The session's end arrives in
    // OnMatchmakingFinished, where kSessionCanceled gives the same code 4 as the branch above.
    if (Fenra::GMAPI::MatchmakingSession* session = m_api->getMatchmakingSessionByIndex(0))
        session->cancel();
}

// Searches the slots in order and returns the request id of the first one in use with this kind.
// It serves answers that need an id, while pending.Complete takes the kind itself.
uint32_t GameService::PendingId(uint32_t kind) const
{
    for (uint32_t slot = 0; slot < PendingRequestTable::kSlots; ++slot)
        if (pending.IsInUse(slot) && pending.GetSlot(slot).kind == kind)
            return pending.GetSlot(slot).requestId;
    return kNone;
}

void GameService::Answer16(uint32_t requestId, uint32_t code, int32_t extra, uint32_t data, const char* text)
{
    // Four words with the signed extra stored by its bit pattern: an extra of -1 and data 3 give
    // {requestId, code, 0xFFFFFFFF, 3}. The data word is what sets this record apart from the
    // three words of Answer.
    const uint32_t record[4] = {requestId, code, uint32_t(extra), data};
    pending.CompleteWithResult16(record, text);
}

const char* GameService::LocalPersonaName() const
{
    const Fenra::LoginManager* login = m_hub != nullptr ? m_hub->getLoginManager(0) : nullptr;
    // Without a hub or a login manager the name is an empty text and not null, so it can go
    // straight into a game name.
    return login != nullptr ? login->getPersonaName() : "";
}

void GameService::RegisterTypes(RequestRouter& router)
{
    for (const uint32_t kind : kGameKinds)
        router.RegisterType(kind, this);
}

void GameService::Answer(uint32_t requestId, uint32_t code, int32_t extra)
{
    const uint32_t record[3] = {requestId, code, uint32_t(extra)};
    pending.CompleteWithResult12(record, "");
}

void GameService::HandleRequest(const void* message, uint32_t size)
{
    const uint32_t kind = MessageKind(message, size);
    const uint32_t requestId = MessageRequestId(message, size);
    // MessageRequestId(nullptr, 0) gives the value the helper reports for no message at all. A
    // message with that id cannot be matched to a request, so it is dropped without an answer.
    if (requestId == MessageRequestId(nullptr, 0))
        return;
    // Leaves before the Acquire below because HandlePlayerAttributes takes the pending slot
    // itself; doing both would claim two slots for one request.
    if (kind == kSetPlayerAttributesRequest)
        return HandlePlayerAttributes(message, size);
    // Without a pending slot the table has answered 7 already: nothing starts.
    if (!pending.Acquire(kind, requestId))
        return;
    HandleGameRequest(kind, requestId, message, size);
}

// Starts the work for a request that already holds a pending slot. The checks run from general to
// special: API present, message long enough, then the kinds that work without a game, then those
// that need one. A path that returns without answering has left the answer to a callback, so a new
// case must do one or the other or its slot stays taken.
void GameService::HandleGameRequest(uint32_t kind, uint32_t requestId, const void* message, uint32_t size)
{
    namespace GM = Fenra::GameManager;
    namespace GMAPI = Fenra::GMAPI;
    if (kind == kFriendGamesRequest && m_friendGameCount == 0)
        return Answer16(requestId, 0, -1, 0, ""); // no friend is in a game
    if (m_api == nullptr)
        return Answer(requestId, 2, -1); // no hub: not connected
    // This check is what allows Payload to copy a whole record in the cases below.
    if (message == nullptr || size < MessageBytes(kind))
        return Answer(requestId, 1, -1);
    switch (kind)
    {
    case kCreateGameRequest:
    {
        const CreateGameMessage m = Payload<CreateGameMessage>(message);
        // Kept in members, as is the visibility, because OnResetAnswer needs both for its own game
        // after the message is gone. The capacity is cut to 16 bits: 65544 becomes 8.
        m_gameSize = uint16_t(m.capacity);
        m_visibility = m.visibility;
        GMAPI::ResetGameParams params(Fenra::kTemporaryMemoryGroup);
        params.mGameName.set(LocalPersonaName());
        params.mSlotCapacities[0] = m_gameSize;
        // Starts from the bits the parameters already carry, so the defaults outside the join bits
        // survive.
        params.mGameSettings.setBits(SettingsForVisibility(params.mGameSettings.getBits(), m_visibility));
        params.mNetworkTopology = Fenra::PEER_TO_PEER_MAVRENCAST_FAILOVER;
        FillAttributes(m.gameAttributes, params.mGameAttributes);
        // Kept for the game made when no dedicated server is free.
        m_online->gameAttributes.clearMap();
        // The first map receives the entries of the second; OnResetAnswer copies them the other
        // way into the new game's parameters.
        GMAPI::mergeStringMap(m_online->gameAttributes, params.mGameAttributes);
        m_api->resetDedicatedServer(params, GMAPI::JoinGameCallback::bind<&GameService::OnResetAnswer>(this));
        return;
    }
    case kQuickJoinRequest:
    {
        const QuickJoinMessage m = Payload<QuickJoinMessage>(message);
        m_gameSize = uint16_t(m.capacity);
        m_online->gameAttributes.clearMap();
        FillAttributes(m.gameAttributes, m_online->gameAttributes);
        m_online->playerAttributes.clearMap();
        FillAttributes(m.playerAttributes, m_online->playerAttributes);
        // Allows one more search. OnMatchmakingFinished spends it by setting it back to 0 before
        // it starts the second one.
        m_matchmakingRetry = 1;
        return StartMatchmaking(kFailover);
    }
    case kBrowseGamesRequest:
    {
        const BrowseGamesMessage m = Payload<BrowseGamesMessage>(message);
        // With room for a single list, the old one has to go before a new one is made. The loop
        // relies on destroyGameBrowserList taking the list out of index 0; otherwise it would not
        // end.
        while (GMAPI::GameBrowserList* list = m_api->getGameBrowserListByIndex(0))
            m_api->destroyGameBrowserList(list);
        m_online->gameAttributes.clearMap();
        FillAttributes(m.gameAttributes, m_online->gameAttributes);
        GMAPI::GameBrowserListParameters params(Fenra::kTemporaryMemoryGroup);
        params.mListConfigName.set("default");
        params.mListCapacity = m.capacity;
        // The message's capacity limits the length of the list. The game size searched for is
        // m_gameSize, which comes from the last create or quick join, or is 8 after Release.
        GameMatchmaking::fillMatchmakingCriteria(params.mListCriteria, m_online->gameAttributes, m_gameSize);
        m_api->createGameBrowserList(params, GMAPI::GameBrowserListCallback::bind<&GameService::OnBrowserListMade>(this));
        return;
    }
    case kJoinGameByIdRequest:
    {
        const JoinGameByIdMessage m = Payload<JoinGameByIdMessage>(message);
        // Shares OnJoinAnswer with the join below, so that callback cannot tell which of the two
        // requests it belongs to and completes both kinds.
        m_api->joinGameById(m.gameId, GM::JOIN_BY_BROWSING, GMAPI::JoinGameCallback::bind<&GameService::OnJoinAnswer>(this),
                            GM::SLOT_PUBLIC, kAnyTeam, kAnyTeam);
        return;
    }
    case kFriendGamesRequest: return RequestFriendGames(requestId);
    case kJoinGameRequest:
    {
        const JoinGameMessage m = Payload<JoinGameMessage>(message);
        m_api->joinGameByUserId(m.gameId, m.fromInvite != 0 ? GM::JOIN_BY_INVITES : GM::JOIN_BY_PLAYER,
                                GMAPI::JoinGameCallback::bind<&GameService::OnJoinAnswer>(this), GM::SLOT_PUBLIC,
                                kAnyTeam, kAnyTeam);
        return;
    }
    default: break;
    }
    // The rest act on the current game.
    if (m_current == nullptr)
        return Answer(requestId, kNoGame, -1);
    // m_current is set for every case from here on, so the cases use it without a check.
    switch (kind)
    {
    case kLeaveGameRequest:
        m_current->leaveGame(GMAPI::GameCallback::bind<&GameService::OnLeaveAnswer>(this));
        return;
    case kStartGameRequest:
        // Starts only if each player the game manager counts also has a slot and all of them are
        // connected. With 4 players in the game and 3 in slots the request is refused, although
        // those 3 may be connected.
        if (m_current->getPlayerCount() == playerSlots.CountPlayers() && playerSlots.AllConnected())
        {
            m_current->advanceGameState(GM::IN_GAME, GMAPI::GameCallback::bind<&GameService::OnStartAnswer>(this));
            return;
        }
        // The data word tells the refusals apart: 2 is this check, 1 is an error from the game
        // manager in OnStartAnswer, and 0 is a start that worked.
        return Answer16(requestId, 1, -1, 2, "Cannot start game players are still connecting\n");
    case kSetupResultsRequest:
        m_current->advanceGameState(GM::POST_GAME, GMAPI::GameCallback::bind<&GameService::OnEndAnswer>(this));
        return;
    case kReplayGameRequest:
        m_current->replayGame(GMAPI::GameCallback::bind<&GameService::OnReplayAnswer>(this));
        return;
    case kSetGameAttributesRequest:
    {
        const LobbySettingsRequest m = Payload<LobbySettingsRequest>(message);
        // One update at a time, as OnGameAttributesAnswer completes by kind and cannot tell two
        // requests apart. Both 0 and kNoJob count as idle.
        if (m_gameUpdate != 0 && m_gameUpdate != kNoJob)
            return Answer(requestId, kUpdateRunning, -1); // "Game attribute update already in progress"
        Fenra::TdfStringMap changed(Fenra::kTemporaryMemoryGroup);
        FillAttributes(m.list, changed);
        m_gameUpdate = m_current->setGameAttributes(changed,
                                                    GMAPI::GameCallback::bind<&GameService::OnGameAttributesAnswer>(this));
        return;
    }
    case kSetVisibilityRequest:
    {
        const LobbyVisibilityRequest m = Payload<LobbyVisibilityRequest>(message);
        // Works on the game's present settings, so a new visibility leaves the other bits of the
        // running game unchanged.
        m_current->setGameSettings(SettingsForVisibility(m_current->getGameSettings(), m.visibility),
                                   GMAPI::GameCallback::bind<&GameService::OnSettingsAnswer>(this));
        return;
    }
    case kSetPlayerCapacityRequest:
    {
        const LobbyCapacityRequest m = Payload<LobbyCapacityRequest>(message);
        // The two 16-bit capacities, public then private, in the payload's first word.
        const uint16_t capacities[2] = {uint16_t(m.count & 0xFFFFu), uint16_t(m.count >> 16)};
        m_current->setPlayerCapacity(capacities, GMAPI::GameCallback::bind<&GameService::OnCapacityAnswer>(this));
        return;
    }
    case kMigrateHostRequest:
    {
        const MigrateHostMessage m = Payload<MigrateHostMessage>(message);
        // The message names a game player index, while the game manager wants its own player
        // object, so the index is turned into an id and the id into an active player. An id of 0
        // skips the lookup and leaves host null.
        const uint64_t id = playerSlots.GetPlayerId(int32_t(m.playerIndex));
        GMAPI::Player* host = id != 0 ? m_current->findActivePlayerById(int64_t(id)) : nullptr;
        m_current->migrateHost(host, GMAPI::GameCallback::bind<&GameService::OnMigrateAnswer>(this));
        return;
    }
    default:
        // Kinds this service takes but does not carry out here end at once.
        return Answer(requestId, 1, -1);
    }
}

// Begins a search from the attribute maps kept in m_online and not from the message, so it can run
// a second time with another topology for the same request.
void GameService::StartMatchmaking(uint32_t topology)
{
    m_matchmakingJob = GameMatchmaking::startGameMatchmaking(
        *m_api, m_online->gameAttributes, m_online->playerAttributes, m_gameSize, LocalPersonaName(),
        Fenra::GameNetworkTopology(topology), Fenra::GMAPI::MatchmakingCallback::bind<&GameService::OnMatchmakingStarted>(this));
    // No job means that no callback will follow, so the request has to be ended here or it would
    // wait for good.
    if (m_matchmakingJob == 0)
        pending.Complete(kQuickJoinRequest, 1, "Matchmaking parameters could not be filled", -1);
}

// Finishes a create request or moves it on to its second way. With a free dedicated server the
// game is taken over and answered. With kErrNoDedicatedServerFound a peer-to-peer game is started
// under the same pending slot, and OnCreateAnswer gives the answer.
void GameService::OnResetAnswer(uint32_t error, uint32_t, Fenra::GMAPI::Game* game, const char*)
{
    namespace GMAPI = Fenra::GMAPI;
    if (error == 0 && game != nullptr)
    {
        // The game is recorded and published before the request completes, so whoever reads the
        // answer finds the summary already filled.
        OnJoined(game);
        return pending.Complete(kCreateGameRequest, 0, "", 0);
    }
    // An error of 0 with a null game ends here as well, since 0 is not the one error that leads
    // on: code 1 with extra 0.
    if (error != kErrNoDedicatedServerFound || m_api == nullptr)
        return pending.Complete(kCreateGameRequest, 1, "", int32_t(error));
    // No dedicated server is free: a peer-to-peer game of our own.
    GMAPI::CreateGameParams params(Fenra::kTemporaryMemoryGroup);
    params.mGameName.set(LocalPersonaName());
    // The upper limit is fixed at 8, while the public places below follow the requested size kept
    // in m_gameSize.
    params.mMaxPlayerCapacity = 8;
    params.mSlotCapacities[0] = m_gameSize;
    params.mNetworkTopology = Fenra::PEER_TO_PEER_FULL_MESH;
    params.mVoipTopology = Fenra::VOIP_PEER_TO_PEER;
    params.mGameSettings.setBits(SettingsForVisibility(params.mGameSettings.getBits(), m_visibility));
    // Brings over the requested attributes that were set aside when the request came in; the
    // parameters of the failed reset no longer exist.
    GMAPI::mergeStringMap(params.mGameAttributes, m_online->gameAttributes);
    m_api->createGame(params, GMAPI::CreateGameCallback::bind<&GameService::OnCreateAnswer>(this));
}

void GameService::OnCreateAnswer(uint32_t error, uint32_t, Fenra::GMAPI::Game* game)
{
    if (error == 0 && game != nullptr)
    {
        OnJoined(game);
        return pending.Complete(kCreateGameRequest, 0, "", 0);
    }
    pending.Complete(kCreateGameRequest, 1, "", int32_t(error));
}

void GameService::OnJoinAnswer(uint32_t error, uint32_t, Fenra::GMAPI::Game* game, const char*)
{
    // Error 0 without a game counts as a failure. Without this test the code could be 0 and the
    // answer would claim a join that left no current game.
    const uint32_t code = error == 0 && game == nullptr ? 1 : JoinResultCode(error);
    if (code == 0)
        OnJoined(game);
    // Both joins end with the one answer.
    pending.Complete(kJoinGameByIdRequest, code, "", int32_t(error));
    pending.Complete(kJoinGameRequest, code, "", int32_t(error));
}

void GameService::OnMatchmakingStarted(uint32_t error, uint32_t, Fenra::GMAPI::MatchmakingSession*, const char* text)
{
    // From now on Cancel has to go through the session instead of the job. A start without error
    // answers nothing yet; the request waits for OnMatchmakingFinished.
    m_matchmakingJob = 0;
    if (error != 0)
        pending.Complete(kQuickJoinRequest, 1, text != nullptr ? text : "", int32_t(error));
}

// Ends a quick join or gives it a second try. If the first search, in the failover topology, ends
// without a game, m_matchmakingRetry goes from 1 to 0 and a full mesh search starts. If that one
// finds nothing either, the request ends with code 1 and the result as extra.
void GameService::OnMatchmakingFinished(uint32_t result, Fenra::GMAPI::Game* game)
{
    if (game != nullptr)
    {
        OnJoined(game);
        if (result == kCreatedGame)
            pending.Complete(kCreateGameRequest, 0, "", 0);
        // A game with any other result is still taken over above, but the quick join is answered
        // with code 1. Result 2, for example, gives code 0 with extra 2.
        const bool seated = result == kCreatedGame || result == kJoinedNewGame || result == kJoinedExistingGame;
        return pending.Complete(kQuickJoinRequest, seated ? 0 : 1, "", int32_t(result));
    }
    // Tested before the retry, or a search the user cancelled would start over in the other
    // topology.
    if (result == kSessionCanceled)
        return pending.Complete(kQuickJoinRequest, 4, "", int32_t(result));
    // The pending test keeps a second search from starting for a request that was answered
    // meanwhile, for instance by a lost connection.
    if (m_matchmakingRetry != 0 && m_api != nullptr && PendingId(kQuickJoinRequest) != kNone)
    {
        // One more search, in a full mesh.
        m_matchmakingRetry = 0;
        return StartMatchmaking(kFullMesh);
    }
    pending.Complete(kQuickJoinRequest, 1, "", int32_t(result));
}

void GameService::OnBrowserListMade(uint32_t error, uint32_t, Fenra::GMAPI::GameBrowserList* list, const char* text)
{
    // Only the failure is answered here. A list that was made reports its games through
    // OnBrowserListUpdated, which completes the request.
    if (error != 0 || list == nullptr)
        pending.Complete(kBrowseGamesRequest, 1, text != nullptr ? text : "", int32_t(error));
}

void GameService::OnBrowserListUpdated(Fenra::GMAPI::GameBrowserList* list)
{
    const uint32_t id = PendingId(kBrowseGamesRequest);
    // The first flagged update after the request answers it with the number of games. Later
    // updates find no pending browse and end here; ListBrowserGames reads the list directly.
    if (list == nullptr || !list->getUpdateFlag() || id == kNone)
        return;
    Answer16(id, 0, -1, list->getGameCount(), "");
}

void GameService::OnLeaveAnswer(uint32_t error, Fenra::GMAPI::Game*)
{
    const uint32_t code = MapError(error);
    if (code == 0)
        return; // the game's removal completes the leave
    m_endCause = kConnectionLost;
    pending.Complete(kLeaveGameRequest, code, "", int32_t(error));
}

// Answers through Answer16 because a start reports its reason in the data word, which
// pending.Complete does not take; hence the lookup of the id first.
void GameService::OnStartAnswer(uint32_t error, Fenra::GMAPI::Game*)
{
    const uint32_t id = PendingId(kStartGameRequest);
    if (id != kNone)
        Answer16(id, MapError(error), int32_t(error), error != 0 ? 1 : 0, "");
}

void GameService::OnEndAnswer(uint32_t error, Fenra::GMAPI::Game*)
{
    pending.Complete(kSetupResultsRequest, MapError(error), "", int32_t(error));
}

void GameService::OnReplayAnswer(uint32_t error, Fenra::GMAPI::Game*)
{
    // Success completes through the game's first callback.
    if (error != 0)
        pending.Complete(kReplayGameRequest, MapError(error), "", int32_t(error));
}

void GameService::OnSettingsAnswer(uint32_t error, Fenra::GMAPI::Game*)
{
    pending.Complete(kSetVisibilityRequest, MapError(error), "", int32_t(error));
}

void GameService::OnCapacityAnswer(uint32_t error, Fenra::GMAPI::Game*)
{
    pending.Complete(kSetPlayerCapacityRequest, MapError(error), "", int32_t(error));
}

void GameService::OnMigrateAnswer(uint32_t error, Fenra::GMAPI::Game*)
{
    pending.Complete(kMigrateHostRequest, MapError(error), "", int32_t(error));
}

void GameService::OnGameAttributesAnswer(uint32_t error, Fenra::GMAPI::Game*)
{
    // Marks the update as ended before the answer goes out, so a new one is accepted from then on.
    m_gameUpdate = 0;
    pending.Complete(kSetGameAttributesRequest, MapError(error), "", int32_t(error));
}

// The common end of create, join and matchmaking: makes the game the current one, listens to it,
// seats its players and publishes the summary. The listener has to be in place before players are
// seated, and Publish comes last because the host index is looked up among the seated players.
void GameService::OnJoined(Fenra::GMAPI::Game* game)
{
    if (game == nullptr)
        return;
    // Another game gives way to the new one, and its callbacks must no longer reach this service.
    if (m_current != nullptr && m_current != game && m_online != nullptr)
        m_current->clearListenerEntry(m_online.get());
    m_current = game;
    m_endCause = kEndedNormally;
    if (m_online != nullptr)
        game->addListener(m_online.get());
    playerSlots.topology = uint32_t(game->getNetworkTopology());
    // Players who were in the game before the listener was added are seated here. One that is also
    // reported by callback is not seated twice, since AddSlotPlayer compares ids.
    for (uint16_t i = 0; i < game->getActivePlayerCount(); ++i)
        AddSlotPlayer(game->getActivePlayerAt(i));
    // An admin moves a new game on to its lobby; the game manager refuses it for any other state.
    if (IsGameAdmin() && game->getGameState() == Fenra::GameManager::INITIALIZING)
        game->advanceGameState(Fenra::GameManager::PRE_GAME, Fenra::GMAPI::GameCallback());
    Publish();
}

void GameService::OnGameRemoved(Fenra::GMAPI::Game* game)
{
    // The game manager reports any game that goes; just the current one has slots, waiting
    // requests and a summary to clear.
    if (m_current == nullptr || game != m_current)
        return;
    if (m_online != nullptr)
        m_current->clearListenerEntry(m_online.get());
    ClearSlots();
    const Fenra::LoginManager* login = m_hub != nullptr ? m_hub->getLoginManager(0) : nullptr;
    const bool connected = login != nullptr && login->getState() >= kLoggedIn;
    // Waiting changes end with 5 if the login still stands, so that the game alone is gone, and
    // with 2 if the connection went as well.
    const uint32_t code = connected ? 5 : 2;
    // The game manager tells of the local player's removal just before the game goes: a removal
    // for a lost connection stays the game's end cause, or no one could ever read it.
    if (m_endCause != kRemovedForLostConnection)
        m_endCause = connected ? kEndedNormally : kConnectionLost;
    for (const uint32_t kind : {kSetGameAttributesRequest, kSetPlayerAttributesRequest, kSetVisibilityRequest,
                                kSetPlayerCapacityRequest, kReplayGameRequest, kMigrateHostRequest})
        pending.Complete(kind, code, "Failed, game destroyed", -1);
    // The removal is the success of a leave, so this kind gets 0 where the others above get an
    // error.
    pending.Complete(kLeaveGameRequest, 0, "", 0);
    // Follows the answers above: it frees the entries without answering them, and an entry left
    // over would block that player index in the next game.
    ResetAttributeUpdates();
    m_current = nullptr;
    Unpublish();
}

// Seats the player first, so that Publish can find the host if the new player is the one.
// gameChanged is set directly because the comparison in MarkChanged does not look at the players.
void GameService::OnPlayerJoined(Fenra::GMAPI::Player* player)
{
    AddSlotPlayer(player);
    gameChanged = 1;
    Publish();
}

void GameService::OnPlayerRemoved(Fenra::GMAPI::Player* player, uint32_t reason)
{
    if (player == nullptr)
        return;
    if (player->isLocal() && reason == kPlayerConnectionLost)
        m_endCause = kRemovedForLostConnection;
    RemoveSlotPlayer(player);
    gameChanged = 1;
    Publish();
}

// In the failover topology there is no separate start and end to report, so both migration flags
// are raised for the same frame. If the start flag is already set in this frame, the flags are
// left as they are.
void GameService::OnAdminListChanged()
{
    frameFlags[2] = 1;
    // In the failover topology the host is an admin: a changed list may be a new host.
    if (m_current != nullptr && uint32_t(m_current->getNetworkTopology()) == kFailover && frameFlags[0] == 0)
        frameFlags[0] = frameFlags[1] = 1;
    Publish();
}

void GameService::OnConnectionState(int32_t oldState, int32_t newState, uint32_t error)
{
    // Acts on one change only: from logged in to below it, with an error. Going from 11 to a lower
    // state with error 0 passes by, as does an error before the login was reached.
    if (error == 0 || oldState < kLoggedIn || newState >= kLoggedIn)
        return;
    // What was recorded about friends' games came over the lost connection. With a count of 0 a
    // friend games request is answered at once with an empty result.
    m_friendGameCount = 0;
    pending.CompleteAll(2, -1); // "Disconnected"
}

// Returns the first game recorded for the user, or 0 if there is none, so 0 cannot be told apart
// from a game with that id.
uint32_t GameService::GetFriendGameId(uint64_t userId) const
{
    for (uint32_t i = 0; i < m_friendGameCount; ++i)
        if (m_friendGames[i].userId == userId)
            return m_friendGames[i].gameId;
    return 0;
}

// Closes the gaps in place and keeps the order. kept does not run ahead of i, so an entry is
// overwritten only after it was read: with users A, B, A, forgetting A moves B to the front and
// leaves a count of 1.
void GameService::ForgetFriendGames(uint64_t userId)
{
    uint32_t kept = 0;
    for (uint32_t i = 0; i < m_friendGameCount; ++i)
        if (m_friendGames[i].userId != userId)
            m_friendGames[kept++] = m_friendGames[i];
    m_friendGameCount = kept;
}

void GameService::RecordFriendGames(uint64_t userId, const Fenra::UserSessionExtendedData* data)
{
    // A user looked up again replaces what was recorded for it.
    ForgetFriendGames(userId);
    // Missing data leaves the user without a recorded game, since the old entries are already
    // gone.
    if (data == nullptr)
        return;
    const Fenra::ObjectIdList& objects = data->getObjectIdList();
    // A user can be in several games, and each takes an entry of the shared array. Once
    // kFriendGames entries are used, further games are left out.
    for (uint32_t i = 0; i < objects.vectorSize() && m_friendGameCount < kFriendGames; ++i)
        if (objects[i].type.componentId == kGameComponent && objects[i].type.typeId == kGameObjectType)
            m_friendGames[m_friendGameCount++] = FriendGame{userId, uint32_t(objects[i].id)};
}

void GameService::LookUpFriendGames(const uint64_t* userIds, uint32_t count)
{
    Fenra::UserManager* users = m_hub != nullptr ? m_hub->getUserManager() : nullptr;
    if (users != nullptr && userIds != nullptr && count != 0)
        users->fetchUsersById(userIds, count, Fenra::UserManager::FetchUsersCallback::bind<&GameService::OnFriendsFound>(this));
}

// The callback of LookUpFriendGames. After an error the earlier records stay as they are;
// otherwise each user found replaces its own records.
void GameService::OnFriendsFound(uint32_t error, uint32_t, Fenra::UserVector* users)
{
    if (error != 0 || users == nullptr)
        return;
    for (const Fenra::User* user : *users)
        if (user != nullptr)
            RecordFriendGames(user->getId(), user->getExtendedData());
}

// Reports come for user records in general, so the user is looked up in the friends list first and
// anyone else is ignored. Without the association API or the list nothing is recorded.
void GameService::OnUserUpdated(const Fenra::User* user)
{
    if (user == nullptr || m_hub == nullptr)
        return;
    const auto* api = static_cast<const Fenra::AssociationListAPI*>(m_hub->getApi(Fenra::AssociationListAPI::kApiId));
    const Fenra::AssociationList* friends = api != nullptr ? api->getListByType(kFriendListType) : nullptr;
    if (friends != nullptr && friends->getMemberByUserId(int64_t(user->getId())) != nullptr)
        RecordFriendGames(user->getId(), user->getExtendedData());
}

// Asks for the full data of the games friends are in, each game once: friends in games 500, 500
// and 600 lead to a request for 500 and 600. The caller has checked that m_api is set.
void GameService::RequestFriendGames(uint32_t requestId)
{
    Fenra::GameManager::GetFullGameDataRequest request(Fenra::kTemporaryMemoryGroup);
    Fenra::GameManager::UInt32List& ids = request.getGameIdList();
    for (uint32_t i = 0; i < m_friendGameCount; ++i)
    {
        bool seen = false;
        for (uint32_t j = 0; j < ids.vectorSize() && !seen; ++j)
            seen = ids[j] == m_friendGames[i].gameId;
        // pullBack adds an entry and returns its address; if it returns null, that game is missing
        // from the request and the rest go on.
        if (uint32_t* id = seen ? nullptr : ids.pullBack())
            *id = m_friendGames[i].gameId;
    }
    const uint32_t job = m_api->getComponent()->getFullGameData(
        nullptr, &request,
        Fenra::GameManager::FullGameDataJob::Callback::bind<&GameService::OnFriendGamesData>(this),
        Fenra::FunctorBase(), 0, kFriendGamesTimeoutMs);
    // No job was started, so no callback will answer the request.
    if (job == 0)
        Answer16(requestId, 1, -1, 0, "");
}

void GameService::OnFriendGamesData(Fenra::GameManager::GetFullGameDataResponse* response, uint32_t error, uint32_t,
                                    Fenra::FunctorBase)
{
    // The listener object, and with it the kept list, is gone once the hub was destroyed; the
    // waiting requests were answered then.
    if (m_online == nullptr)
        return;
    Fenra::GameManager::ListGameDataList& kept = m_online->friendGames;
    // Emptied even when the call failed, so GetListedGame does not show games of an earlier
    // request next to an error answer.
    kept.clearVector();
    const bool answered = error == 0 && response != nullptr;
    for (uint32_t i = 0; answered && i < response->getGames().vectorSize(); ++i)
    {
        const Fenra::GameManager::ListGameData& game = *response->getGames().at(i);
        const Fenra::GameManager::ReplicatedGameData& data = game.getGameData();
        // Games whose protocol version differs from the one given to Prepare are left out of the
        // list.
        if (std::strcmp(data.getGameProtocolVersionString().c_str(), m_protocolVersion) != 0)
            continue;
        if (m_current != nullptr && m_current->getId() == data.getGameId())
            continue;
        Fenra::GameManager::ListGameData* copy = kept.pullBack();
        // A failed copy may leave an entry half filled, so everything kept so far is dropped with
        // it. The loop goes on, and the count in the answer is that of the entries left at the
        // end.
        if (copy != nullptr && !game.copyInto(*copy))
            kept.clearVector();
    }
    // The request may have been answered already, for example on a disconnect. The kept list is
    // updated all the same.
    const uint32_t id = PendingId(kFriendGamesRequest);
    if (id != kNone)
        Answer16(id, answered ? 0 : 1, int32_t(error), kept.vectorSize(), "");
}

uint32_t GameService::GetListedGameCount() const
{
    return m_online != nullptr ? m_online->friendGames.vectorSize() : 0;
}

// Copies one kept game into fixed arrays. The record is cleared first, so a false return leaves it
// empty. An index holds until the next friend games answer, which rebuilds the list.
bool GameService::GetListedGame(uint32_t index, ListedGame& out) const
{
    out = ListedGame{};
    if (index >= GetListedGameCount())
        return false;
    const Fenra::GameManager::ListGameData& game = *m_online->friendGames.at(index);
    const Fenra::GameManager::ReplicatedGamePlayerList& roster = game.getGameRoster();
    // Players beyond kPlayers are left out, and the count tells how many entries are filled.
    out.playerCount = roster.vectorSize() < ListedGame::kPlayers ? roster.vectorSize() : ListedGame::kPlayers;
    for (uint32_t i = 0; i < out.playerCount; ++i)
    {
        const Fenra::GameManager::ReplicatedGamePlayer& player = *roster.at(i);
        ListedGame::Player& entry = out.players[i];
        entry.attributeCount = CopyAttributes(player.getPlayerAttribs(), entry.attributeNames, entry.attributeValues,
                                              ListedGame::kAttributes);
        std::snprintf(entry.personaName, sizeof entry.personaName, "%s", player.getPersonaName().c_str());
    }
    const Fenra::GameManager::ReplicatedGameData& data = game.getGameData();
    out.attributeCount =
        CopyAttributes(data.getGameAttribs(), out.attributeNames, out.attributeValues, ListedGame::kAttributes);
    out.gameId = data.getGameId();
    return true;
}

// Gives a player one of the service's fixed entries and passes its record on to playerSlots. When
// no entry is free the player is not recorded.
void GameService::AddSlotPlayer(Fenra::GMAPI::Player* player)
{
    if (player == nullptr)
        return;
    // OnJoined and the joining callback can both report the same player; comparing ids keeps it
    // from taking two entries.
    for (const SlotPlayer& s : m_slotPlayers)
        if (s.player != nullptr && s.record.id == uint64_t(player->getId()))
            return;
    for (SlotPlayer& s : m_slotPlayers)
        if (s.player == nullptr)
        {
            s.player = player;
            s.record = GamePlayer{};
            s.record.id = uint64_t(player->getId());
            std::snprintf(s.record.personaName, sizeof s.record.personaName, "%s", player->getName());
            s.record.slotNumber = player->getSlotId();
            s.record.local = player->isLocal();
            // The record is filled before its address is handed over. RemoveSlotPlayer passes the
            // same address, so an entry must keep its place in the array while it is in use.
            playerSlots.AddPlayer(&s.record);
            return;
        }
}

void GameService::RemoveSlotPlayer(const Fenra::GMAPI::Player* player)
{
    for (SlotPlayer& s : m_slotPlayers)
        if (player != nullptr && s.player == player)
        {
            // Done before the entry is wiped, because playerSlots is given the record and would
            // otherwise find an empty one.
            playerSlots.RemovePlayer(&s.record);
            s = SlotPlayer{};
        }
}

// Rebuilds the link and voice pointers of all entries from the adapter. It runs right before
// playerSlots works in both EarlyUpdate and LateUpdate, so a connection that went away in between
// leaves no old pointer behind.
void GameService::RefreshPeerLinks()
{
    // Without an adapter, a game or its connections this is null, and the loop below then only
    // clears the pointers.
    ConnApiRefT* connections =
        m_adapter != nullptr && m_current != nullptr ? m_adapter->getConnApi(m_current) : nullptr;
    VoipGroupT* voice = nullptr;
    // Asks the connection object for its voice group. A result other than 0 means there is none to
    // use, whatever was written to voice.
    if (connections != nullptr &&
        ConnApiControl(connections, NetSelector("voig"), int32_t(NetSelector("getr")), 0, &voice) != 0)
        voice = nullptr;
    for (SlotPlayer& s : m_slotPlayers)
    {
        s.record.link = nullptr;
        s.record.voice = nullptr;
        if (s.player == nullptr || connections == nullptr)
            continue;
        // The local player has no link to itself but takes part in the voice group.
        if (s.record.local)
        {
            s.record.voice = voice;
            continue;
        }
        // A remote player's link is there once its connection came up; the voice group serves
        // only players with a connection.
        s.record.link = m_adapter->getGameLink(s.player);
        if (s.record.link != nullptr || m_adapter->getClient(s.player) != nullptr)
            s.record.voice = voice;
    }
}

void GameService::ClearSlots()
{
    playerSlots.Clear();
    for (SlotPlayer& s : m_slotPlayers)
        s = SlotPlayer{};
}

// The admin list holds ids, so each is looked up among the game's players until one is local. Ids
// without a player are passed over.
bool GameService::IsGameAdmin() const
{
    if (m_current == nullptr)
        return false;
    for (const uint64_t id : m_current->getAdminList())
        if (const Fenra::GMAPI::Player* p = m_current->findPlayerById(int64_t(id)); p != nullptr && p->isLocal())
            return true;
    return false;
}

bool GameService::IsHost() const
{
    if (m_current == nullptr)
        return false;
    // In this topology being an admin decides, so several players can count as host here at once,
    // whereas GetHostSlot picks a single one.
    if (uint32_t(m_current->getNetworkTopology()) == kFailover)
        return IsGameAdmin();
    const Fenra::GMAPI::Player* host = m_current->getTopologyHostPlayer();
    const Fenra::GMAPI::Player* local = m_current->getLocalPlayer();
    if (host == nullptr || local == nullptr || host->getId() != local->getId())
        return false;
    // Even a matching host counts only once it has an entry, that is, after AddSlotPlayer has
    // taken it.
    for (const SlotPlayer& s : m_slotPlayers)
        if (s.player == host)
            return true;
    return false;
}

// The host's slot number in the game manager's terms, or -1. Publish turns it into a game player
// index.
int32_t GameService::GetHostSlot() const
{
    if (m_current == nullptr)
        return -1;
    if (uint32_t(m_current->getNetworkTopology()) != kFailover)
    {
        const Fenra::GMAPI::Player* host = m_current->getTopologyHostPlayer();
        return host != nullptr ? int32_t(host->getSlotId()) : -1;
    }
    // The slotted admin with the greatest id, compared as signed 64-bit numbers.
    int32_t slot = -1;
    // The test for a slot below 0 accepts the first admin found even if its id is negative and so
    // below this start value. With admins 7 in slot 3 and 12 in slot 1 the result is slot 1; an id
    // with the top bit set loses to both.
    int64_t best = 0;
    for (const uint64_t id : m_current->getAdminList())
        for (const SlotPlayer& s : m_slotPlayers)
            if (s.player != nullptr && uint64_t(s.player->getId()) == id && (slot < 0 || int64_t(id) > best))
            {
                slot = int32_t(s.player->getSlotId());
                best = int64_t(id);
            }
    return slot;
}

// Returns a game player index, not a slot number, and takes the first admin in list order that has
// a slot. With several admins it can therefore name another player than GetHostSlot does.
int32_t GameService::GetAdminPlayerIndex() const
{
    if (m_current == nullptr)
        return -1;
    for (const uint64_t id : m_current->getAdminList())
        for (uint32_t i = 0; i < GamePlayerSlots::kSlots; ++i)
        {
            const GamePlayerSlot& slot = playerSlots.GetSlot(i);
            if (slot.player != nullptr && slot.player->id == id)
                return slot.gamePlayerIndex;
        }
    return -1;
}

uint32_t GameService::GetVisibility() const
{
    return m_current != nullptr ? VisibilityOfSettings(m_current->getGameSettings()) : kNoGameVisibility;
}

uint32_t GameService::ListBrowserGames(BrowserGame* out, uint32_t capacity) const
{
    const Fenra::GMAPI::GameBrowserList* list = m_api != nullptr ? m_api->getGameBrowserListByIndex(0) : nullptr;
    uint32_t n = 0;
    // The null tests sit in the loop condition, so a missing list or array simply gives 0 games.
    for (; list != nullptr && out != nullptr && n < capacity && n < list->getGameCount(); ++n)
    {
        const Fenra::GMAPI::GameBrowserGame* game = list->getGameAt(n);
        out[n] = BrowserGame{};
        out[n].gameId = game->getGameId();
        // At most 32 characters of the name.
        std::snprintf(out[n].name, 33, "%s", game->getGameName());
    }
    return n;
}

// Compares the summary with its state before the change and raises gameChanged on a difference; it
// does not lower it. The host index is passed separately because it lives in playerSlots.
// gameServiceReady and matchmakingSessions are not compared, so a change in those raises nothing.
void GameService::MarkChanged(const CurrentGame& before, int32_t hostBefore)
{
    if (before.hasCurrentGame != m_game.hasCurrentGame || before.hostsCurrentGame != m_game.hostsCurrentGame ||
        before.administersCurrentGame != m_game.administersCurrentGame ||
        before.currentGameVisibility != m_game.currentGameVisibility ||
        before.currentGameState != m_game.currentGameState || before.currentGameId != m_game.currentGameId ||
        before.playerCapacity[0] != m_game.playerCapacity[0] || before.playerCapacity[1] != m_game.playerCapacity[1] ||
        hostBefore != playerSlots.hostPlayerIndex)
        gameChanged = 1;
}

// Puts the game's part of the summary back to that of no game and leaves gameServiceReady and
// matchmakingSessions as they are. Running it twice raises no second change, since nothing differs
// the second time.
void GameService::Unpublish()
{
    const CurrentGame before = m_game;
    const int32_t hostBefore = playerSlots.hostPlayerIndex;
    m_game.hasCurrentGame = m_game.hostsCurrentGame = m_game.administersCurrentGame = 0;
    m_game.currentGameVisibility = kNoGameVisibility;
    m_game.currentGameState = 0;
    m_game.currentGameId = 0;
    m_game.playerCapacity[0] = m_game.playerCapacity[1] = 0;
    playerSlots.hostPlayerIndex = -1;
    MarkChanged(before, hostBefore);
}

// Reads the whole summary anew from the current game. EarlyUpdate calls it each frame, so changes
// without a callback of their own, such as a new game state, are noticed there.
void GameService::Publish()
{
    // Without a game of the game manager the summary stays as the last removal left it.
    if (m_current == nullptr)
        return;
    const CurrentGame before = m_game;
    const int32_t hostBefore = playerSlots.hostPlayerIndex;
    m_game.hasCurrentGame = 1;
    m_game.hostsCurrentGame = IsHost() ? 1 : 0;
    m_game.administersCurrentGame = IsGameAdmin() ? 1 : 0;
    m_game.currentGameVisibility = GetVisibility();
    m_game.currentGameState = uint32_t(m_current->getGameState());
    m_game.currentGameId = m_current->getGameId();
    m_game.playerCapacity[0] = m_current->getSlotCapacity(0);
    m_game.playerCapacity[1] = m_current->getSlotCapacity(1);
    // Reset first so that a host without a slot ends as -1. The passing -1 is not seen as a
    // change, because MarkChanged compares the old value with the final one.
    playerSlots.hostPlayerIndex = -1;
    const int32_t hostSlot = GetHostSlot();
    for (uint32_t i = 0; i < GamePlayerSlots::kSlots && hostSlot >= 0; ++i)
    {
        const GamePlayerSlot& slot = playerSlots.GetSlot(i);
        if (slot.player != nullptr && int32_t(slot.player->slotNumber) == hostSlot)
            playerSlots.hostPlayerIndex = slot.gamePlayerIndex;
    }
    MarkChanged(before, hostBefore);
}

bool GameService::Shutdown()
{
    if (m_current != nullptr)
    {
        // Only the service's own record of the game is dropped here; no leave is sent to the game
        // manager.
        ClearSlots();
        m_current = nullptr;
        Unpublish();
    }
    m_endCause = kNoEndCause;
    return true;
}

void GameService::HandlePlayerAttributes(const void* message, uint32_t size)
{
    if (message == nullptr || size < sizeof(PlayerAttributesRequest))
        return;
    const PlayerAttributesRequest request = Payload<PlayerAttributesRequest>(message);
    const uint32_t id = request.header.requestId;
    if (!pending.Acquire(kSetPlayerAttributesRequest, id))
        return;
    if (m_current == nullptr)
        return Answer(id, kNoGame, -1);
    const uint32_t index = request.player;
    // Updates are tracked per player index, so two players can be updated at the same time while a
    // second request for one player is refused. The range test comes first because the index comes
    // from the message.
    if (index < GamePlayerSlots::kSlots && playerUpdates[index] != kNoUpdate)
        return Answer(id, kUpdateRunning, -1); // "Already updating player attributes for this player"
    // An index out of range gives id 0 and ends below as kNoSuchPlayer, like an empty slot.
    const uint64_t userId = index < GamePlayerSlots::kSlots ? playerSlots.GetPlayerId(int32_t(index)) : 0;
    Fenra::GMAPI::Player* player = userId != 0 ? m_current->findPlayerById(int64_t(userId)) : nullptr;
    if (player == nullptr)
        return Answer(id, kNoSuchPlayer, -1); // "Player not found"
    Fenra::TdfStringMap attributes(Fenra::kTemporaryMemoryGroup);
    FillAttributes(request.list, attributes);
    // Taken before the call: an empty list is answered through the scheduler, never at once,
    // but the entry must stand whichever way the answer comes.
    playerUpdates[index] = id;
    // Remembered so that the answer, which brings the player but not the request, can be matched
    // to this entry. It is compared there and not read through.
    m_updatedPlayers[index] = player;
    player->setPlayerAttributes(&attributes,
                                Fenra::GMAPI::PlayerCallback::bind<&GameService::OnPlayerAttributesAnswer>(this));
}

void GameService::OnPlayerAttributesAnswer(uint32_t error, Fenra::GMAPI::Player* player)
{
    // The same code as in HandlePlayerAttributes, so a player who left during the call is reported
    // like one who was not there at the start.
    const uint32_t code = error == kErrPlayerNotFound ? uint32_t(kNoSuchPlayer) : MapError(error);
    // The entry of the player's game player index; a player that has lost its slot since is
    // still found by the record of what was sent, so its request is answered and the index freed.
    for (uint32_t index = 0; index < GamePlayerSlots::kSlots; ++index)
        if (playerUpdates[index] != kNoUpdate && m_updatedPlayers[index] == player)
        {
            // The id is read before the entry is freed. An answer that comes after
            // ResetAttributeUpdates finds no entry and is dropped.
            const uint32_t id = playerUpdates[index];
            playerUpdates[index] = kNoUpdate;
            m_updatedPlayers[index] = nullptr;
            return Answer(id, code, int32_t(error));
        }
}

// Frees the tracking of game and player updates without answering anything, so callers with
// waiting requests complete or reset those first.
void GameService::ResetAttributeUpdates()
{
    m_gameUpdate = 0;
    for (uint32_t index = 0; index < GamePlayerSlots::kSlots; ++index)
    {
        playerUpdates[index] = kNoUpdate;
        m_updatedPlayers[index] = nullptr;
    }
}

void GameService::EarlyUpdate(NetworkMessageChannels& channels)
{
    // The service takes a join once its game manager exists and the hub has measured the network:
    // the game manager refuses every game request before that.
    const Fenra::ConnectionApi* connection = m_hub != nullptr ? m_hub->getConnectionApi() : nullptr;
    // If the hub has no connection API, the network counts as measured and the game manager alone
    // decides.
    m_game.gameServiceReady = m_api != nullptr && (connection == nullptr || connection->isNetworkMeasured()) ? 1 : 0;
    // Comes before the slots' update so that they work with this frame's host index and, after the
    // next call, with its links.
    Publish();
    RefreshPeerLinks();
    playerSlots.EarlyUpdate(channels);
}

void GameService::LateUpdate(const RecordList& outgoing, const NetworkMessageChannels& channels, uint64_t muteMask,
                             uint64_t unmuteMask)
{
    RefreshPeerLinks();
    playerSlots.LateUpdate(outgoing, channels);
    playerSlots.ApplyVoiceMasks(muteMask, unmuteMask);
    // Cleared at the end of the frame, so an event raised since the last LateUpdate can be read
    // until here. Whoever reads these flags or gameChanged has to do so before this call.
    for (uint8_t& flag : frameFlags)
        flag = 0;
    gameChanged = 0;
    m_game.matchmakingSessions = m_api != nullptr ? m_api->getMatchmakingSessionCount() : 0;
}

// Puts requests, job tracking and summary back to their starting values. The size of 8 and the
// public visibility then apply until a create or quick join brings others. The hub, the API and
// the current game are not touched here.
void GameService::Release()
{
    pending.Reset();
    m_visibility = kPublic;
    m_gameSize = 8;
    m_matchmakingRetry = 0;
    m_matchmakingJob = 0;
    ResetAttributeUpdates();
    m_game = CurrentGame{};
}

// Returns null without a game or a name, so callers need a null check.
const char* GameService::FindGameAttribute(const char* name) const
{
    return m_current != nullptr && name != nullptr ? m_current->getGameAttributeValue(name) : nullptr;
}

// Goes from the game player index to the id and from there to the entry whose player holds the
// attribute. An id of 0 stands for no such player, and the result is then null.
const char* GameService::FindPlayerAttribute(int32_t player, const char* name) const
{
    // The game manager's player behind the slot of that game player index.
    const uint64_t id = m_current != nullptr ? playerSlots.GetPlayerId(player) : 0;
    for (const SlotPlayer& s : m_slotPlayers)
        if (id != 0 && name != nullptr && s.player != nullptr && s.record.id == id)
            return s.player->getPlayerAttributeValue(name);
    return nullptr;
}
