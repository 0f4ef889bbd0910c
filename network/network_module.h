#pragma once
#include <cstdint>
#include <cstring>

#include "app/modules/inbox_posting_mark.h"
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_stand_in.h"
#include "network/game_player_slots.h"
#include "network/http_request_manager.h"
#include "network/network_message.h"
#include "network/network_message_channels.h"
#include "network/network_request_pool.h"
#include "network/network_services.h"
#include "network/online_friends.h"
#include "network/telemetry_event.h"

struct NetworkModuleInput;

// The answer to one request of the input's pool, kept by request id until its handle takes it.
struct NetworkRequestResult
{
    uint32_t requestId = 0;
    uint32_t error = 0;
    int32_t extra = -1;
    uint8_t result[24] = {};
};

// One text attribute of the current online game ("playlist", "round").
struct NetworkGameAttribute
{
    static constexpr uint32_t kNameChars = 16;
    static constexpr uint32_t kValueChars = 32;
    char name[kNameChars] = {};
    char value[kValueChars] = {};
};

// One of the network module's named service objects; each tells its name.
class NetworkServiceObject
{
public:
    explicit NetworkServiceObject(const char* name) : m_name(name) {}
    virtual ~NetworkServiceObject() = default;
    virtual const char* GetName() const { return m_name; }

private:
    const char* m_name;
};

// Least version of the network module: its lifecycle, the ten named service objects and the two
// answers the runner asks about the current online game.
class NetworkModule : public ModuleStandIn
{
public:
    static constexpr uint32_t kServiceCount = 9;
    static constexpr uint32_t kChannelCount = 6;
    static constexpr uint32_t kInGameState = 131;

    NetworkModule() : ModuleStandIn("Network", 1) {}

    void Initialise()
    {
        Log("Initialise");
        httpRequests.Init();
    }
    bool Prepare(uint32_t channelCount) { return StandInPrepare(channelCount); }
    // Last frame's received messages go, and the players' links deliver this frame's.
    void EarlyUpdate()
    {
        Log("EarlyUpdate");
        messageChannels.ClearIncoming();
        playerSlots.EarlyUpdate(messageChannels);
        DeliverResults();
    }
    // The services' answers of the requests they carried out, filed for their handles.
    void DeliverResults();
    // Hands each request of the input to the service of its kind; kinds no service carries out
    // are dropped.
    void DispatchRequests(NetworkModuleInput& input);
    // Takes the published input: channel registrations applied, the frame's outgoing messages
    // handed to the players' queues and sent, the voice masks applied, then all emptied. Run in every
    // sub-step and once more when closing starts.
    void LateUpdate()
    {
        Log("LateUpdate");
        ++lateUpdates;
        if (auto* input =
                static_cast<NetworkModuleInput*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkInput)))
            ConsumeInput(*input);
    }
    inline void ConsumeInput(NetworkModuleInput& input);
    bool Shutdown()
    {
        httpRequests.Shutdown();
        return StandInShutdown();
    }
    void Release() { Log("Release"); }

    const NetworkServiceObject& GetHttpService() const { return m_httpService; }
    const NetworkServiceObject& GetService(uint32_t index) const
    {
        return m_services[index < kServiceCount ? index : 0];
    }

    static constexpr uint32_t kResultSlots = 16;
    static constexpr uint32_t kGameAttributes = 8;

    // Files the answer to a request; false when every slot holds an answer not yet taken.
    bool PostResult(uint32_t requestId, uint32_t error, const void* data = nullptr, uint32_t bytes = 0,
                    int32_t extra = -1)
    {
        if (resultCount >= kResultSlots)
            return false;
        NetworkRequestResult& r = results[resultCount++];
        r = NetworkRequestResult{};
        r.requestId = requestId;
        r.error = error;
        r.extra = extra;
        if (data != nullptr)
            std::memcpy(r.result, data, bytes < sizeof r.result ? bytes : sizeof r.result);
        return true;
    }
    // Moves the answer of that id out; false while none has arrived.
    bool TakeResult(uint32_t requestId, NetworkRequestResult& out)
    {
        for (uint32_t i = 0; i < resultCount; ++i)
            if (results[i].requestId == requestId)
            {
                out = results[i];
                results[i] = results[--resultCount];
                return true;
            }
        return false;
    }
    // The current game's attribute text, null when the game has none of that name.
    const char* FindGameAttribute(const char* name) const { return FindAttribute(gameAttributes, kGameAttributes, name); }
    // Sets or adds the attribute (texts cut to their room); false when the table is full.
    bool SetGameAttribute(const char* name, const char* value)
    {
        return SetAttribute(gameAttributes, kGameAttributes, name, value);
    }
    // The same for one player of the game, by game player index ("cop", "ready", the bounties);
    // null, or false, for an index outside the slots.
    static constexpr uint32_t kPlayerAttributes = 8;
    const char* FindPlayerAttribute(int32_t player, const char* name) const
    {
        return player >= 0 && uint32_t(player) < GamePlayerSlots::kSlots
                   ? FindAttribute(playerAttributes[player], kPlayerAttributes, name)
                   : nullptr;
    }
    bool SetPlayerAttribute(int32_t player, const char* name, const char* value)
    {
        return player >= 0 && uint32_t(player) < GamePlayerSlots::kSlots &&
               SetAttribute(playerAttributes[player], kPlayerAttributes, name, value);
    }

    // The current online game: present or not, and its state.
    uint8_t hasCurrentGame = 0;
    uint8_t hostsCurrentGame = 0;
    // The current game's visibility (least: set by the session code when it lands).
    enum GameVisibility : uint32_t
    {
        kNoGameVisibility = 1,
        kInviteOnly = 2,
        kFriendsOnly = 3,
        kPublic = 4,
    };
    uint32_t currentGameVisibility = kNoGameVisibility;
    // A local player administers the current game; the session is connected to the server, the
    // game service accepts joins, every player of the game is connected.
    uint8_t administersCurrentGame = 0;
    uint8_t connectedToServer = 0;
    uint8_t gameServiceReady = 0;
    uint8_t allPlayersConnected = 0;
    // The local user is logged in to the online service (meaningful only while connected).
    uint8_t loggedInToServer = 0;
    // The logged-in account's persona name (20 bytes, not terminated when it fills them all).
    char localPersonaName[kPersonaNameBytes] = {};
    NetworkGameAttribute gameAttributes[kGameAttributes];
    NetworkGameAttribute playerAttributes[GamePlayerSlots::kSlots][kPlayerAttributes];
    // Answers of requests not yet taken by their handles.
    NetworkRequestResult results[kResultSlots];
    uint32_t resultCount = 0;
    uint32_t currentGameState = 0;
    // The session's flags the system module's time sync reads (set by the session code when it
    // lands), the current game's id, the online client's version text and the telemetry switch.
    uint8_t currentGameFlag = 0;
    uint8_t sessionFlag = 0;
    uint8_t telemetryEnabled = 0;
    // The telemetry uploader the online layer made from the server's telemetry answer (null until
    // then): the late update hands it the frame's game events and pumps it.
    TelemetryApiRef* telemetryUploader = nullptr;
    uint64_t currentGameId = 0;
    const char* clientVersion = "";
    uint32_t lateUpdates = 0;
    // The online services started and the online friend list (least: set by the session code
    // when it lands); the login and its session key are the request pool's.
    uint8_t servicesStarted = 0;
    OnlineFriendList friendList;
    // The channels the entity types registered, with this frame's received messages.
    NetworkMessageChannels messageChannels;
    // The players of the current game, their queues and their links.
    GamePlayerSlots playerSlots;
    // The services that carry out requests: HTTP (kinds 29 to 33), the game's session attributes
    // (43) and the game reports (56 to 58, 65).
    HttpRequestManager httpRequests;
    NetworkGameService gameService;

private:
    static const char* FindAttribute(const NetworkGameAttribute* table, uint32_t count, const char* name)
    {
        for (uint32_t i = 0; name != nullptr && i < count; ++i)
            if (table[i].name[0] != 0 && std::strcmp(table[i].name, name) == 0)
                return table[i].value;
        return nullptr;
    }
    static bool SetAttribute(NetworkGameAttribute* table, uint32_t count, const char* name, const char* value)
    {
        NetworkGameAttribute* free = nullptr;
        for (uint32_t i = 0; i < count; ++i)
        {
            NetworkGameAttribute& a = table[i];
            if (a.name[0] != 0 && std::strncmp(a.name, name, a.kNameChars - 1) == 0)
                free = &a;
            else if (a.name[0] == 0 && free == nullptr)
                free = &a;
        }
        if (free == nullptr)
            return false;
        // Each field is cut to its room, terminated and zero to its end.
        std::memset(free->name, 0, sizeof free->name);
        std::memcpy(free->name, name, strnlen(name, free->kNameChars - 1));
        std::memset(free->value, 0, sizeof free->value);
        std::memcpy(free->value, value, strnlen(value, free->kValueChars - 1));
        return true;
    }

    NetworkServiceObject m_httpService{"http service"};
    NetworkServiceObject m_services[kServiceCount] = {NetworkServiceObject("Connection Service"),
                                                      NetworkServiceObject("Login Service"),
                                                      NetworkServiceObject("Game Service"),
                                                      NetworkServiceObject("Messaging Service"),
                                                      NetworkServiceObject("Telemetry Service"),
                                                      NetworkServiceObject("Util Service"),
                                                      NetworkServiceObject("Association List Service"),
                                                      NetworkServiceObject("Stats Service"),
                                                      NetworkServiceObject("Locker Service")};
};

// The network module's published handle and the queries game code makes through it.
struct NetworkModuleState : ModuleHandle
{
    using ModuleHandle::ModuleHandle;
    NetworkModule* GetModule() const { return Module<NetworkModule>(); }
    bool IsInOnlineGame() const { return module != nullptr && GetModule()->hasCurrentGame != 0; }
    // This machine hosts the current online game.
    bool IsHost() const { return IsInOnlineGame() && GetModule()->hostsCurrentGame != 0; }
    // Who may join the current game: 1 no game, 2 invite only, 3 friends only, 4 public.
    uint32_t GetGameVisibility() const
    {
        if (!IsInOnlineGame())
            return NetworkModule::kNoGameVisibility;
        const uint32_t v = GetModule()->currentGameVisibility;
        return v >= NetworkModule::kInviteOnly && v <= NetworkModule::kPublic ? v : NetworkModule::kNoGameVisibility;
    }
    // The online friend list holds the name (compared over its first 20 bytes).
    bool IsFriend(const char* name) const
    {
        const OnlineFriendList* list = GetFriendList();
        return list != nullptr && name != nullptr && list->FindName(name) >= 0;
    }
    bool HasFriendsList() const { return GetFriendList() != nullptr; }
    // The user id of the current game's player of that game player index when the online friend
    // list holds its persona name; 0 outside a game, for no such player and for anyone else.
    uint64_t GetFriendUserId(int32_t index) const
    {
        if (!IsInOnlineGame() || !GetModule()->playerSlots.HasPlayer(index))
            return 0;
        char name[21] = {};
        std::memcpy(name, GetModule()->playerSlots.GetPlayerName(index), 20);
        return IsFriend(name) ? GetModule()->playerSlots.GetPlayerId(index) : 0;
    }
    // This frame's received messages of one entity type; null without a module or channel.
    RecordList* GetIncomingMessages(uint32_t entityTypeId) const
    {
        return module != nullptr ? GetModule()->messageChannels.GetIncomingMessages(entityTypeId) : nullptr;
    }
    bool IsGameInProgress() const
    {
        return IsInOnlineGame() && GetModule()->currentGameState == NetworkModule::kInGameState;
    }
    bool IsCurrentGameFlagSet() const { return IsInOnlineGame() && GetModule()->currentGameFlag != 0; }
    bool GetSessionFlag() const { return module != nullptr && GetModule()->sessionFlag != 0; }
    // The players of the current game, 0 outside one.
    uint32_t GetPlayerCount() const { return IsInOnlineGame() ? GetModule()->playerSlots.CountPlayers() : 0; }
    bool IsPlayerInGame(int32_t index) const
    {
        return IsInOnlineGame() && index >= 0 && GetModule()->playerSlots.HasPlayer(index);
    }
    // The player's slot number in the current game (one less in the failover topology); -1
    // outside a game and for a player not in it.
    int32_t GetPlayerSlotIndex(int32_t index) const
    {
        return IsPlayerInGame(index) ? GetModule()->playerSlots.GetPlayerSlotNumber(index) : -1;
    }
    // The host's game player index; -1 outside a game or while the host is not known.
    int32_t GetHostPlayerId() const { return IsInOnlineGame() ? GetModule()->playerSlots.hostPlayerIndex : -1; }
    uint64_t GetCurrentGameId() const { return IsInOnlineGame() ? GetModule()->currentGameId : 0; }
    // The current game's identifier as every peer knows it: its low 32 bits.
    uint32_t GetCurrentGameIdentifier() const { return uint32_t(GetCurrentGameId()); }
    bool IsGameAdmin() const { return IsInOnlineGame() && GetModule()->administersCurrentGame != 0; }
    bool IsConnectedToServer() const { return module != nullptr && GetModule()->connectedToServer != 0; }
    bool IsLoggedInToServer() const { return IsConnectedToServer() && GetModule()->loggedInToServer != 0; }
    // The persona name of this machine's account (every local player plays under it); "" with no
    // module. At most kPersonaNameBytes bytes, not terminated when it fills them.
    const char* GetLocalPersonaName(int32_t) const { return module != nullptr ? GetModule()->localPersonaName : ""; }
    bool IsGameServiceReady() const { return module != nullptr && GetModule()->gameServiceReady != 0; }
    bool AreAllPlayersConnected() const { return IsInOnlineGame() && GetModule()->allPlayersConnected != 0; }
    // The current game's attribute text; null outside a game or when it has none of that name.
    const char* GetGameAttribute(const char* name) const
    {
        return IsInOnlineGame() ? GetModule()->FindGameAttribute(name) : nullptr;
    }
    // A player's session attribute text; null outside a game, for a player not in it, or when it
    // has none of that name.
    const char* GetPlayerAttribute(int32_t player, const char* name) const
    {
        return IsPlayerInGame(player) ? GetModule()->FindPlayerAttribute(player, name) : nullptr;
    }
    const char* GetClientVersion() const
    {
        return module != nullptr && GetModule()->clientVersion != nullptr ? GetModule()->clientVersion : "";
    }
    bool IsTelemetryEnabled() const { return module != nullptr && GetModule()->telemetryEnabled != 0; }

    // The login, the session key of the local player ("" when logged out), the services and the
    // online friend list (null until the service has sent it).
    bool IsLoggedIn() const { return module != nullptr && NetworkRequestPool::Instance().loggedIn; }
    const char* GetSessionKey() const { return IsLoggedIn() ? NetworkRequestPool::Instance().sessionKey : ""; }
    bool AreServicesStarted() const { return module != nullptr && GetModule()->servicesStarted != 0; }
    const OnlineFriendList* GetFriendList() const
    {
        return module != nullptr && GetModule()->friendList.present != 0 ? &GetModule()->friendList : nullptr;
    }
    // A remote player of the current online game has that user id.
    bool IsRemotePlayerInGame(uint64_t userId) const
    {
        for (uint32_t i = 0; IsInOnlineGame() && userId != 0 && i < GamePlayerSlots::kSlots; ++i)
        {
            const GamePlayer* p = GetModule()->playerSlots.GetSlot(i).player;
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
        telemetry.count = 0;
        cancelCount = 0;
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
};

void NetworkModule::ConsumeInput(NetworkModuleInput& input)
{
    input.flags = uint8_t(input.flags | NetworkModuleInput::kConsuming);
    DispatchRequests(input);
    messageChannels.ApplyCommands(input.channelCommands);
    input.channelCommands.list.Reset();
    playerSlots.LateUpdate(input.outgoingMessages.list, messageChannels);
    playerSlots.ApplyVoiceMasks(input.muteMask[0], input.unmuteMask[0]);
    input.outgoingMessages.list.Reset();
    for (uint32_t w = 0; w < NetworkModuleInput::kVoiceMaskWords; ++w)
        input.muteMask[w] = input.unmuteMask[w] = 0;
    if (telemetryUploader != nullptr)
    {
        const uint32_t count = input.telemetry.count < TelemetryEventQueue::kCapacity ? input.telemetry.count
                                                                                     : TelemetryEventQueue::kCapacity;
        for (uint32_t i = 0; i < count; ++i)
            TelemetryApiGameEvent(telemetryUploader, &input.telemetry.events[i]);
        TelemetryApiUpdate(telemetryUploader);
    }
    input.telemetry.count = 0;
    input.flags = uint8_t(input.flags & ~NetworkModuleInput::kConsuming);
}
