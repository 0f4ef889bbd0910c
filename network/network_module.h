#pragma once
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "app/modules/module_stand_in.h"
#include "network/network_message.h"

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
    void EarlyUpdate() { Log("EarlyUpdate"); }
    // Hands the requests of the inbox to the services; run in every sub-step and once more
    // when closing starts.
    void LateUpdate()
    {
        Log("LateUpdate");
        ++lateUpdates;
    }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    const NetworkServiceObject& GetHttpService() const { return m_httpService; }
    const NetworkServiceObject& GetService(uint32_t index) const
    {
        return m_services[index < kServiceCount ? index : 0];
    }

    // The received game messages of each channel (one channel per entity type).
    static constexpr uint32_t kChannels = 8;
    NetworkIncomingMessages incoming[kChannels];

    // The current online game: present or not, and its state.
    uint8_t hasCurrentGame = 0;
    uint32_t currentGameState = 0;
    uint32_t lateUpdates = 0;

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
    // Null for a channel out of range or without a module.
    NetworkIncomingMessages* GetIncomingMessages(uint32_t channel) const
    {
        return module != nullptr && channel < NetworkModule::kChannels ? &GetModule()->incoming[channel]
                                                                       : nullptr;
    }
    bool IsGameInProgress() const
    {
        return IsInOnlineGame() && GetModule()->currentGameState == NetworkModule::kInGameState;
    }
};

// Builds a received game message of one registered type in memory the channel gives it.
using NetworkMessageFactory = void* (*)(void* memory, uint32_t size);

// Channel command, tag 0: a channel of game messages for one entity type.
struct NetworkCreateChannelCommand
{
    static constexpr uint32_t kTag = 0;
    const char* name;
    uint8_t channelIndex;
    uint8_t messageTypeCount;
    int16_t incomingCapacity;
    uint32_t incomingBytes;
};

// Channel command, tag 1: one message type of a channel.
struct NetworkRegisterMessageTypeCommand
{
    static constexpr uint32_t kTag = 1;
    const char* name;
    NetworkMessageFactory factory;
    uint8_t channelIndex;
    uint8_t messageTypeIndex;
};

// The network module's inbox: requests from game logic and a short list of channel commands,
// tagged by kind. Posters set bit 3 of `flags` around their writes.
struct NetworkModuleInput
{
    static constexpr uint8_t kPosting = ModuleCommandBuffer::kPosting;

    void Construct()
    {
        flags = ModuleHandle::kValid;
        requests.Construct();
        channelCommands.Construct();
    }

    // False, and nothing posted, when the channel-command list is full.
    bool PostCreateChannel(const char* name, uint8_t channelIndex, uint8_t messageTypeCount,
                           int16_t incomingCapacity, uint32_t incomingBytes)
    {
        void* place = channelCommands.AllocateCommand(sizeof(NetworkCreateChannelCommand),
                                                      NetworkCreateChannelCommand::kTag);
        if (place == nullptr)
            return false;
        *static_cast<NetworkCreateChannelCommand*>(place) = {name, channelIndex, messageTypeCount,
                                                             incomingCapacity, incomingBytes};
        return true;
    }
    bool PostRegisterMessageType(const char* name, NetworkMessageFactory factory, uint8_t channelIndex,
                                 uint8_t messageTypeIndex)
    {
        void* place = channelCommands.AllocateCommand(sizeof(NetworkRegisterMessageTypeCommand),
                                                      NetworkRegisterMessageTypeCommand::kTag);
        if (place == nullptr)
            return false;
        *static_cast<NetworkRegisterMessageTypeCommand*>(place) = {name, factory, channelIndex,
                                                                   messageTypeIndex};
        return true;
    }

    uint8_t flags = ModuleHandle::kValid;
    ModuleCommandBufferStorage<100, 10240> requests;
    ModuleCommandBufferStorage<16, 10240, true> channelCommands;
};
