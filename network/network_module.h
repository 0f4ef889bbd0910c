#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "network/game_player_slots.h"
#include "network/network_message.h"
#include "network/network_message_channels.h"
#include "network/network_request_pool.h"
#include "network/online_friends.h"
#include "network/online_session.h"
#include "network/request_dispatch_host.h"
#include "network/telemetry_event.h"

struct NetworkModuleInput;
class MemoryHeap;

// The network module: the only door between the game and everything online. Game code writes
// requests, cancels, outgoing game messages, channel registrations, telemetry events and voice
// masks into its input block and reads its published state; the module takes the input in its
// late update and publishes results, events and received messages in its early update. Inside
// lie the request dispatch host (the HTTP request manager), the online session (the hub and the
// nine online services) and the message channels.
class NetworkModule
{
public:
    static constexpr uint32_t kServiceCount = OnlineSession::kServiceCount;
    static constexpr uint32_t kChannelCount = 6;
    static constexpr uint32_t kInGameState = GameService::kInGameState;
    static constexpr uint32_t kPostGameState = 4;
    static constexpr uint32_t kNoEnvironment = 5;
    static constexpr uint32_t kPreparedStep = 6;
    static constexpr uint32_t kShutDownStep = 4;
    static constexpr uint32_t kNoGameVisibility = GameService::kNoGameVisibility;
    static constexpr uint32_t kInviteOnly = GameService::kInviteOnly;
    static constexpr uint32_t kFriendsOnly = GameService::kFriendsOnly;
    static constexpr uint32_t kPublic = GameService::kPublic;

    NetworkModule();
    NetworkModule(const NetworkModule&) = delete;
    NetworkModule& operator=(const NetworkModule&) = delete;

    // Stepwise; true once the module runs. Called every frame until then (with 6 channels) and by
    // the late update.
    bool Prepare(uint32_t channelCount);
    // The prepare step that makes the channel table on the module's heap (once).
    void InitChannels(uint32_t channelCount) { messageChannels.Init(heap, channelCount); }
    void EarlyUpdate();
    // The early update's reading once more, between two frames, for a frame thread held up by a
    // long load: the links, the connections and the server's replies are served as the held-up
    // steps would have served them. What they bring waits for the next early update, which hands
    // it on as read then: the events and results ahead of its own (the frame's lists stay as the
    // frame left them for their readers until then), the peers' messages beside its own (their
    // one reader, game logic, has read the frame's).
    void ServeBetweenFrames();
    // Takes the published input block, in every sub-step and once more when closing starts.
    void LateUpdate();
    // The late update on a given input block.
    void LateUpdate(NetworkModuleInput& input);
    bool Shutdown();
    void Release();
    void RestartHttp() { host.Restart(); }
    bool IsRunning() const { return running != 0; }

    // The heap the module and the networking SDK take their memory from (locked for the SDK's
    // threads from the first prepare on); null: the general store.
    void SetHeap(MemoryHeap* moduleHeap) { heap = moduleHeap; }
    ModuleCommandBuffer& GetEventList() { return eventList; }
    ModuleCommandBuffer& GetResultList() { return resultList; }
    GamePlayerSlots& GetPlayerSlots() { return session.game.playerSlots; }
    const GamePlayerSlots& GetPlayerSlots() const { return session.game.playerSlots; }
    const OnlineService& GetHttpService() const { return host.http; }
    // The session's services in the module's member order: Connection, Login, Game, Messaging,
    // Telemetry, Util, Association List, Stats, Locker.
    const OnlineService& GetService(uint32_t index) const;

    RequestDispatchHost host;
    OnlineSession session{this};
    // The channels the entity types registered, with this frame's received messages.
    NetworkMessageChannels messageChannels;
    ModuleCommandBufferStorage<16, 2048> eventList;
    ModuleCommandBufferStorage<16, 2048> resultList;
    uint32_t environment = kNoEnvironment;
    uint32_t prepareState = 0;
    uint32_t shutdownState = kShutDownStep;
    uint8_t running = 0;
    // What ServeBetweenFrames took in, for the next early update.
    ModuleCommandBufferStorage<16, 2048> heldEvents;
    ModuleCommandBufferStorage<16, 2048> heldResults;
    uint8_t messagesHeld = 0;

private:
    // Prepare's steps; the runner's call is the one the call log records.
    bool PrepareSteps(uint32_t channelCount);

    MemoryHeap* heap = nullptr;
};

// A module with its channel table made, for tests that drive its steps without the rest of
// its start.
inline std::unique_ptr<NetworkModule> MakeNetworkModuleWithChannels()
{
    auto module = std::make_unique<NetworkModule>();
    module->InitChannels(NetworkModule::kChannelCount);
    return module;
}

// The network module's published handle and the queries game code makes through it.
struct NetworkModuleState : ModuleHandle
{
    using ModuleHandle::ModuleHandle;
    NetworkModule* GetModule() const { return Module<NetworkModule>(); }
    const GameService::CurrentGame& Game() const { return GetModule()->session.game.GetCurrentGame(); }
    bool IsInOnlineGame() const { return module != nullptr && Game().hasCurrentGame != 0; }
    // This machine hosts the current online game.
    bool IsHost() const { return IsInOnlineGame() && Game().hostsCurrentGame != 0; }
    // Who may join the current game: 1 no game, 2 invite only, 3 friends only, 4 public.
    uint32_t GetGameVisibility() const
    {
        if (!IsInOnlineGame())
            return NetworkModule::kNoGameVisibility;
        const uint32_t v = Game().currentGameVisibility;
        return v >= NetworkModule::kInviteOnly && v <= NetworkModule::kPublic ? v : NetworkModule::kNoGameVisibility;
    }
    // The friends: the association list "friendList" of the online services (none without the
    // online hub). The index forms read the friends list of type 1; an index past its members
    // gives "", false or 0.
    const AssociationListService* Friends() const
    {
        return module != nullptr ? &GetModule()->session.associationList : nullptr;
    }
    bool HasFriendsList() const { return module != nullptr && Friends()->HasFriendsList(); }
    uint32_t GetFriendCount() const { return module != nullptr ? Friends()->GetFriendCount() : 0; }
    // Persona names compare with case ignored, and spaces, control bytes and bytes from 127 up
    // skipped.
    bool IsFriend(const char* name) const { return module != nullptr && Friends()->IsFriend(name); }
    bool GetFriendInfo(uint64_t userId) const { return module != nullptr && Friends()->GetFriendInfo(userId); }
    const char* GetFriendName(uint64_t userId) const
    {
        return module != nullptr ? Friends()->GetFriendName(userId) : "";
    }
    const char* GetFriendNameAt(uint32_t index) const
    {
        return module != nullptr ? Friends()->GetFriendNameAt(index) : "";
    }
    bool IsFriendOnlineAt(uint32_t index) const { return module != nullptr && Friends()->IsFriendOnlineAt(index); }
    uint64_t GetFriendUserIdAt(uint32_t index) const
    {
        return module != nullptr ? Friends()->GetFriendUserIdAt(index) : 0;
    }
    uint64_t GetFriendSecondIdAt(uint32_t index) const
    {
        return module != nullptr ? Friends()->GetFriendSecondIdAt(index) : 0;
    }
    uint32_t GetNumOnlineFriends() const { return module != nullptr ? Friends()->GetNumOnlineFriends() : 0; }
    bool GetFriendExternalId(const char* name, uint64_t& externalId) const
    {
        return module != nullptr && Friends()->GetFriendExternalId(name, externalId);
    }
    // This frame's received messages of one channel, valid until the next early update; null
    // without a module or channel.
    RecordList* GetIncomingMessages(uint32_t channel) const
    {
        return module != nullptr ? GetModule()->messageChannels.GetIncomingMessages(channel) : nullptr;
    }
    bool IsChannelActive(uint32_t channel) const
    {
        return module != nullptr && GetModule()->messageChannels.IsChannelActive(channel);
    }
    bool IsGameInProgress() const
    {
        return IsInOnlineGame() && Game().currentGameState == NetworkModule::kInGameState;
    }
    bool IsGameStarted() const { return IsGameInProgress(); }
    // The game service's one-frame flags; the second tells of a host change.
    bool GetGameFrameFlag1() const { return module != nullptr && GetModule()->session.game.frameFlags[0] != 0; }
    bool GetGameFrameFlag2() const { return module != nullptr && GetModule()->session.game.frameFlags[1] != 0; }
    bool GetGameFrameFlag3() const { return module != nullptr && GetModule()->session.game.frameFlags[2] != 0; }
    // The current game came or went or changed this frame (the game service's one-frame mark).
    bool HasGameChanged() const { return module != nullptr && GetModule()->session.game.gameChanged != 0; }
    // The local player was removed from the last game because its connection was lost.
    bool WasRemovedForLostConnection() const
    {
        return module != nullptr &&
               GetModule()->session.game.GetGameEndCause() == GameService::kRemovedForLostConnection;
    }
    // The game a friend is in, as the friends' games list last heard it; 0 for none.
    uint32_t GetFriendGameId(uint64_t userId) const
    {
        return module != nullptr ? GetModule()->session.game.GetFriendGameId(userId) : 0;
    }
    bool IsGamePostGame() const
    {
        return IsInOnlineGame() && Game().currentGameState == NetworkModule::kPostGameState;
    }
    // The sum of the current game's two player capacities, 0 outside a game.
    uint32_t GetGameMaxPlayers() const
    {
        return IsInOnlineGame() ? uint32_t(Game().playerCapacity[0]) + Game().playerCapacity[1] : 0;
    }
    bool IsMatchmakingInProgress() const { return module != nullptr && Game().matchmakingSessions != 0; }
    bool IsCurrentGameFlagSet() const { return IsInOnlineGame() && Game().currentGameFlag != 0; }
    bool GetSessionFlag() const { return module != nullptr && Game().sessionFlag != 0; }
    // The players of the current game, 0 outside one.
    uint32_t GetPlayerCount() const { return IsInOnlineGame() ? GetModule()->GetPlayerSlots().CountPlayers() : 0; }
    bool IsPlayerInGame(int32_t index) const
    {
        return IsInOnlineGame() && index >= 0 && GetModule()->GetPlayerSlots().HasPlayer(index);
    }
    // The player's online user id; 0 outside a game and for a player not in it.
    uint64_t GetPlayerUserId(int32_t index) const
    {
        return IsPlayerInGame(index) ? GetModule()->GetPlayerSlots().GetPlayerId(index) : 0;
    }
    // A player of the current game has that user id.
    bool IsUserInGame(uint64_t userId) const
    {
        for (uint32_t i = 0; IsInOnlineGame() && i < GamePlayerSlots::kSlots; ++i)
        {
            const GamePlayer* p = GetModule()->GetPlayerSlots().GetSlot(i).player;
            if (p != nullptr && p->id == userId)
                return true;
        }
        return false;
    }
    // The player's voice: a headset, speaking, muted; false for a player not in the game.
    bool PlayerHasHeadset(int32_t index) const
    {
        return IsPlayerInGame(index) && GetModule()->GetPlayerSlots().PlayerTestC(index);
    }
    bool IsPlayerSpeaking(int32_t index) const
    {
        return IsPlayerInGame(index) && GetModule()->GetPlayerSlots().PlayerTestA(index);
    }
    bool IsPlayerMuted(int32_t index) const
    {
        return IsPlayerInGame(index) && GetModule()->GetPlayerSlots().PlayerTestB(index);
    }
    // The player's name text; null outside a game and for a player not in it.
    const char* GetPlayerName(int32_t index) const
    {
        return IsPlayerInGame(index) ? GetModule()->GetPlayerSlots().GetPlayerName(index) : nullptr;
    }
    // The player's slot number in the current game (one less in the failover topology); -1
    // outside a game and for a player not in it.
    int32_t GetPlayerSlotIndex(int32_t index) const
    {
        return IsPlayerInGame(index) ? GetModule()->GetPlayerSlots().GetPlayerSlotNumber(index) : -1;
    }
    // The host's game player index; -1 outside a game or while the host is not known.
    int32_t GetHostPlayerId() const { return IsInOnlineGame() ? GetModule()->GetPlayerSlots().hostPlayerIndex : -1; }
    // The game player index of the first admin of the current game that holds a slot; -1 when none.
    int32_t GetAdminPlayerId() const { return module != nullptr ? GetModule()->session.game.GetAdminPlayerIndex() : -1; }
    // The current game's id, 0 outside a game.
    uint64_t GetCurrentGameId64() const { return IsInOnlineGame() ? Game().currentGameId : 0; }
    // The current game's identifier as every peer knows it: its low 32 bits.
    uint32_t GetCurrentGameId() const { return uint32_t(GetCurrentGameId64()); }
    bool IsGameAdmin() const { return IsInOnlineGame() && Game().administersCurrentGame != 0; }
    // The first local user's connection state as the hub has it now; 0 without a hub.
    int32_t GetConnectionState() const
    {
        return module != nullptr ? GetModule()->session.connection.ConnectionState() : 0;
    }
    // The connection has begun (state 7 or more), is up (9 or more); the player is logged in:
    // state 11 and the login's web key in.
    bool IsConnectionStarted() const { return GetConnectionState() >= ConnectionService::kStartedState; }
    bool IsConnectedToServer() const { return GetConnectionState() >= ConnectionService::kConnectedState; }
    bool IsLoggedInToServer() const
    {
        return GetConnectionState() == ConnectionService::kLoggedInState && GetModule()->session.login.IsLoggedIn();
    }
    // The persona name of this machine's account (every local player plays under it); "" with no
    // module. At most kPersonaNameBytes bytes, not terminated when it fills them.
    const char* GetLocalPersonaName(int32_t) const
    {
        return module != nullptr ? GetModule()->session.login.GetPersonaName() : "";
    }
    bool IsGameServiceReady() const { return module != nullptr && Game().gameServiceReady != 0; }
    // Every player of the current game is local or its peer link came up; false outside a game.
    bool AreAllPlayersConnected() const { return IsInOnlineGame() && GetModule()->GetPlayerSlots().AllConnected(); }
    // The current game's attribute text; null outside a game or when it has none of that name.
    const char* GetGameAttribute(const char* name) const
    {
        return IsInOnlineGame() ? GetModule()->session.game.FindGameAttribute(name) : nullptr;
    }
    // A player's session attribute text; null outside a game, for a player not in it, or when it
    // has none of that name.
    const char* GetPlayerAttribute(int32_t player, const char* name) const
    {
        return IsPlayerInGame(player) ? GetModule()->session.game.FindPlayerAttribute(player, name) : nullptr;
    }
    const char* GetClientVersion() const
    {
        return module != nullptr ? GetModule()->session.GetClientVersion() : "";
    }
    bool IsTelemetryEnabled() const { return module != nullptr && GetModule()->session.telemetry.IsEnabled(); }

    // The session key of the local player ("" when logged out), sent to the web services.
    const char* GetSessionKey() const
    {
        return IsLoggedInToServer() ? GetModule()->session.login.GetSessionKey() : "";
    }
    uint64_t GetLocalUserId() const { return module != nullptr ? GetModule()->session.login.GetLocalUserId() : 0; }
    // What the login manager of a local user (0 the first) holds, as the login service reads it:
    // false, 0 or nothing written without a module or hub, and for the persona and console values,
    // the account's session flag, its flags and the sign-in block also while logged out.
    bool HasAccountId() const { return module != nullptr && GetModule()->session.login.HasAccountId(); }
    bool HasUserId(uint32_t localUser) const
    {
        return module != nullptr && GetModule()->session.login.HasUserId(localUser);
    }
    uint32_t GetPersonaValue(uint32_t localUser) const
    {
        return module != nullptr ? GetModule()->session.login.GetPersonaValue(localUser) : 0;
    }
    uint32_t GetConsoleSessionValue(uint32_t localUser) const
    {
        return module != nullptr ? GetModule()->session.login.GetConsoleSessionValue(localUser) : 0;
    }
    bool GetAccountSessionFlag(uint32_t localUser) const
    {
        return module != nullptr && GetModule()->session.login.GetSessionFlag(localUser);
    }
    bool GetLoginReplyFlag(uint32_t localUser) const
    {
        return module != nullptr && GetModule()->session.login.GetLoginReplyFlag(localUser);
    }
    // Telemetry enabled, then the account's two opt-ins, into `flags` (three bytes).
    bool GetAccountFlags(uint32_t localUser, uint8_t* flags) const
    {
        return module != nullptr && GetModule()->session.login.GetAccountFlags(localUser, flags);
    }
    // The sign-in block of the last login; `out` untouched when it answers false.
    bool GetLoginParameters(uint32_t localUser, LoginParameters& out) const
    {
        return module != nullptr && GetModule()->session.login.GetLoginParameters(localUser, out);
    }
    const char* GetVersionTag() const { return module != nullptr ? GetModule()->session.GetVersionTag() : ""; }
    // The fetched server configuration: the web-service addresses ("Url") and the game settings
    // ("Game"); "", 0 or false before it arrived and for absent keys.
    const char* GetServiceUrlText(const char* key) const
    {
        return module != nullptr ? GetModule()->session.util.GetConfigText(UtilService::kUrlMap, key) : "";
    }
    bool HasServiceUrlKey(const char* key) const
    {
        return module != nullptr && GetModule()->session.util.HasConfigKey(UtilService::kUrlMap, key);
    }
    int32_t GetServerConfigInt(const char* key) const
    {
        return module != nullptr ? GetModule()->session.util.GetConfigInt(UtilService::kGameMap, key) : 0;
    }
    bool GetServerConfigBool(const char* key) const
    {
        return module != nullptr && GetModule()->session.util.GetConfigBool(UtilService::kGameMap, key);
    }
    bool HasServerConfigKey(const char* key) const
    {
        return module != nullptr && GetModule()->session.util.HasConfigKey(UtilService::kGameMap, key);
    }
    bool HasServiceUrls() const { return module != nullptr && GetModule()->session.util.HasMap(UtilService::kUrlMap); }
    bool HasServerConfig() const
    {
        return module != nullptr && GetModule()->session.util.HasMap(UtilService::kGameMap);
    }
    // The module's event and result lists; null without a module.
    ModuleCommandBuffer* GetEventList() const { return module != nullptr ? &GetModule()->GetEventList() : nullptr; }
    ModuleCommandBuffer* GetResultList() const { return module != nullptr ? &GetModule()->GetResultList() : nullptr; }
    // The handle the application published; null before.
    static const NetworkModuleState* Published()
    {
        return static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    }
    // The online services have started once they answered the first configuration after
    // connecting: connected, and the "Url" map received.
    bool AreOnlineServicesStarted() const { return IsConnectedToServer() && HasServiceUrls(); }
    // A remote player of the current online game has that user id.
    bool IsRemotePlayerInGame(uint64_t userId) const
    {
        for (uint32_t i = 0; IsInOnlineGame() && userId != 0 && i < GamePlayerSlots::kSlots; ++i)
        {
            const GamePlayer* p = GetModule()->GetPlayerSlots().GetSlot(i).player;
            if (p != nullptr && !p->local && p->id == userId)
                return true;
        }
        return false;
    }
};

// The network module's inbox: outgoing game messages, the channel registrations and requests
// from game logic. Posters set bit 3 of `flags` around their writes.
struct NetworkModuleInput
{
    static constexpr uint8_t kPosting = ModuleCommandBuffer::kPosting;
    // Set while the network module takes the block.
    static constexpr uint8_t kConsuming = 0x10;

    void Construct()
    {
        flags = ModuleHandle::kValid;
        outgoingMessages.Construct();
        channelCommands.Construct();
        requests.Construct();
        for (uint32_t w = 0; w < kVoiceMaskWords; ++w)
            muteMask[w] = unmuteMask[w] = 0;
        telemetry.count = 0;
        Clear();
    }
    static constexpr uint32_t kCancelSlots = 5;
    // Appends the id to the cancel list; false (and nothing kept) when it is full.
    bool PostCancel(uint32_t requestId)
    {
        if (cancelCount >= kCancelSlots)
            return false;
        cancelIds[cancelCount++] = requestId;
        return true;
    }

    // False, and nothing posted, when the channel-command list is full.
    bool PostCreateChannel(const char* name, uint8_t entityTypeId, uint8_t messageTypeCount,
                           uint16_t maxIncomingMessages, uint32_t incomingBytes)
    {
        void* place =
            channelCommands.AllocateCommand(sizeof(EntityTypeRegistration), EntityTypeRegistration::kTag);
        if (place == nullptr)
            return false;
        *static_cast<EntityTypeRegistration*>(place) = {name, entityTypeId, messageTypeCount,
                                                        maxIncomingMessages, incomingBytes};
        return true;
    }
    bool PostRegisterMessageType(const char* name, NetworkMessageFactory factory, uint8_t entityTypeId,
                                 uint8_t messageId)
    {
        void* place =
            channelCommands.AllocateCommand(sizeof(MessageTypeRegistration), MessageTypeRegistration::kTag);
        if (place == nullptr)
            return false;
        *static_cast<MessageTypeRegistration*>(place) = {name, factory, entityTypeId, messageId};
        return true;
    }
    // A copy of the message built in the outgoing pool; null, and nothing sent, when the pool
    // is full.
    template <class Message> Message* PostMessage(const Message& message)
    {
        void* place = outgoingMessages.AllocateCommand(sizeof(Message), ModuleCommandBuffer::kNoTag);
        return place != nullptr ? new (place) Message(message) : nullptr;
    }

    uint8_t flags = ModuleHandle::kValid;
    ModuleCommandBufferStorage<100, 10240> outgoingMessages;
    ModuleCommandBufferStorage<96, 1552, true> channelCommands;
    ModuleCommandBufferStorage<16, 10240, true> requests;
    // Ids of requests to cancel, at most five a frame.
    uint32_t cancelIds[kCancelSlots] = {};
    uint32_t cancelCount = 0;
    // One bit per game player index, slot s being bit (s mod 64) of word s / 64: voices to mute,
    // and voices to hear again (applied after). The game's players all sit in the first word.
    static constexpr uint32_t kVoiceMaskWords = 2;
    static constexpr uint32_t kVoiceMaskSlots = kVoiceMaskWords * 64;
    // Sets the slot's bit in one of the masks under the busy bit; false for a slot past the masks.
    bool MarkVoice(bool mute, int64_t slot)
    {
        if (slot < 0 || slot >= int64_t(kVoiceMaskSlots))
            return false;
        InboxPostingMark posting(&flags);
        uint64_t* mask = mute ? muteMask : unmuteMask;
        mask[slot / 64] |= uint64_t(1) << (slot % 64);
        return true;
    }
    uint64_t muteMask[kVoiceMaskWords] = {};
    uint64_t unmuteMask[kVoiceMaskWords] = {};
    // The frame's telemetry events (TelemetryEvent::Send).
    TelemetryEventQueue telemetry;
    // With the flag set, the late update gives the SDK connection wrapper this setting.
    uint32_t connectionSetting = 0;
    uint8_t connectionSettingFlag = 0;

    // Under the busy bit: the requests, cancels, outgoing messages, channel commands and both
    // masks go; then the telemetry count and the connection setting and its flag.
    void Clear()
    {
        {
            InboxPostingMark posting(&flags);
            requests.list.Reset();
            cancelCount = 0;
            outgoingMessages.list.Reset();
            channelCommands.list.Reset();
            for (uint32_t w = 0; w < kVoiceMaskWords; ++w)
                muteMask[w] = unmuteMask[w] = 0;
        }
        telemetry.count = 0;
        connectionSetting = 0;
        connectionSettingFlag = 0;
    }
};
