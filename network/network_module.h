#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_stand_in.h"
#include "network/game_player_slots.h"
#include "network/network_message.h"
#include "network/network_message_channels.h"
#include "network/telemetry_event.h"

struct NetworkModuleInput;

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

    void Initialise() { Log("Initialise"); }
    bool Prepare(uint32_t channelCount) { return StandInPrepare(channelCount); }
    // Last frame's received messages go, and the players' links deliver this frame's.
    void EarlyUpdate()
    {
        Log("EarlyUpdate");
        messageChannels.ClearIncoming();
        playerSlots.EarlyUpdate(messageChannels);
    }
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
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    const NetworkServiceObject& GetHttpService() const { return m_httpService; }
    const NetworkServiceObject& GetService(uint32_t index) const
    {
        return m_services[index < kServiceCount ? index : 0];
    }

    // The current online game: present or not, and its state.
    uint8_t hasCurrentGame = 0;
    uint8_t hostsCurrentGame = 0;
    uint32_t currentGameState = 0;
    // The session's flags the system module's time sync reads (set by the session code when it
    // lands), the current game's id, the online client's version text and the telemetry switch.
    uint8_t currentGameFlag = 0;
    uint8_t sessionFlag = 0;
    uint8_t telemetryEnabled = 0;
    uint64_t currentGameId = 0;
    const char* clientVersion = "";
    uint32_t lateUpdates = 0;
    // The channels the entity types registered, with this frame's received messages.
    NetworkMessageChannels messageChannels;
    // The players of the current game, their queues and their links.
    GamePlayerSlots playerSlots;

private:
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
    // The host's game player index; -1 outside a game or while the host is not known.
    int32_t GetHostPlayerId() const { return IsInOnlineGame() ? GetModule()->playerSlots.hostPlayerIndex : -1; }
    uint64_t GetCurrentGameId() const { return IsInOnlineGame() ? GetModule()->currentGameId : 0; }
    const char* GetClientVersion() const
    {
        return module != nullptr && GetModule()->clientVersion != nullptr ? GetModule()->clientVersion : "";
    }
    bool IsTelemetryEnabled() const { return module != nullptr && GetModule()->telemetryEnabled != 0; }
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
    // One bit per game player index: voices to mute, and voices to hear again (applied after).
    uint64_t muteMask = 0;
    uint64_t unmuteMask = 0;
    // The frame's telemetry events (TelemetryEvent::Send).
    TelemetryEventQueue telemetry;
};

void NetworkModule::ConsumeInput(NetworkModuleInput& input)
{
    input.flags = uint8_t(input.flags | NetworkModuleInput::kConsuming);
    messageChannels.ApplyCommands(input.channelCommands);
    input.channelCommands.list.Reset();
    playerSlots.LateUpdate(input.outgoingMessages.list, messageChannels);
    playerSlots.ApplyVoiceMasks(input.muteMask, input.unmuteMask);
    input.outgoingMessages.list.Reset();
    input.muteMask = input.unmuteMask = 0;
    // The telemetry service that hands the events on lands with the network module.
    input.telemetry.count = 0;
    input.flags = uint8_t(input.flags & ~NetworkModuleInput::kConsuming);
}
