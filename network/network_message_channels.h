#pragma once
// The channels of game network messages, one per sending module: the factory of each message
// type and the list that this frame's received messages are built into. A packet is a list of
// messages: the channel and type indices as ranged integers, then the message's own bits, a 1
// bit before every message after the first and a 0 bit at the end.
#include <cstdint>

#include "app/modules/module_command_buffer.h"
#include "network/network_message.h"

class BitStream;
class MemoryHeap;

// One registered message type: its factory and its name.
struct NetworkMessageType
{
    NetworkMessageFactory factory;
    const char* name;
};

struct NetworkMessageChannel
{
    uint8_t active = 0;
    uint8_t index = 0;
    MemoryHeap* allocator = nullptr;
    const char* name = nullptr;
    int32_t messageTypeCount = 0;
    NetworkMessageType* factories = nullptr; // messageTypeCount entries
    RecordList incoming;                     // no tags
    RecordEntry* entryTable = nullptr;
    uint8_t* dataBlock = nullptr;
    uint32_t savedCount = 0;
    uint32_t savedUsed = 0;
};

class NetworkMessageChannels
{
public:
    // Uninitialised: commands are ignored until Init.
    NetworkMessageChannels() = default;
    // Initialised at once with that many channels, from the general store.
    explicit NetworkMessageChannels(uint32_t channelCount) { Init(nullptr, channelCount); }
    ~NetworkMessageChannels() { Release(); }
    NetworkMessageChannels(const NetworkMessageChannels&) = delete;
    NetworkMessageChannels& operator=(const NetworkMessageChannels&) = delete;

    // Once: channelCount records, all inactive, from the allocator (null: the general store).
    // Channel indices run 0..channelCount on the wire. A second call changes nothing.
    void Init(MemoryHeap* allocator, uint32_t channelCount);
    bool IsInitialised() const { return m_initialised != 0; }
    // Every channel's tables and lists, then the records, go back to the allocator.
    void Release();
    // Tag 0 creates a channel (the first registration of an index stays); tag 1 stores a message
    // type's factory. Ignored before Init.
    void ApplyCommands(const ModuleCommandBuffer& commands);

    bool IsChannelActive(uint32_t channel) const { return Active(channel) != nullptr; }
    // The record of a created channel; null for any other index.
    const NetworkMessageChannel* FindChannel(uint32_t channel) const { return Active(channel); }
    // This frame's received messages of one channel; null for a channel never created.
    const RecordList* GetIncomingMessages(uint32_t channel) const;
    RecordList* GetIncomingMessages(uint32_t channel);
    // Count and used bytes of every active incoming list become zero.
    void ClearIncoming();
    // Remember, and go back to, the count and used bytes of every active incoming list.
    void SaveIncoming();
    void RestoreIncoming();

    // Null for a bad channel or type index, a type without a factory or a full list. With reuse,
    // a listed message of that type from that sender is re-initialised and handed out again.
    NetworkMessage* CreateMessage(uint32_t channel, uint32_t type, uint32_t sender, bool reuse);

    uint32_t GetChannelCount() const { return m_channelCount; }
    // Message types of a created channel; 0 for one never created.
    uint32_t GetMessageTypeCount(uint32_t channel) const;
    // Appends one message to a packet; false, with the stream's error set, when it does not fit.
    bool WriteMessage(BitStream& stream, NetworkMessage& message, bool first) const;
    // The same for a message whose own bits were written earlier (bitCount bits of bits).
    bool WriteSerialised(BitStream& stream, uint32_t channel, uint32_t type, const uint64_t* bits,
                         int32_t bitCount, bool first) const;
    static bool EndPacket(BitStream& stream);

    enum PacketOutcome
    {
        kPacketRead = 0,    // every message of the packet is in the lists
        kPacketRetry = 1,   // an incoming list was full: nothing kept, offer the packet again
        kPacketDropped = 2, // unreadable, unknown or invalid: nothing kept, drop the packet
    };
    // Reads a whole packet from one sender. An unknown channel or type, a type without a
    // factory, a failed read or a message that is not valid drops the packet; a full incoming
    // list asks for it again next frame. Either way no message of the packet stays. On an
    // unreliable packet a newer update replaces the sender's earlier one of the same type.
    PacketOutcome ReadPacket(BitStream& stream, uint32_t sender, bool reliable = false);

private:
    const NetworkMessageChannel* Active(uint32_t channel) const;
    NetworkMessageChannel* Active(uint32_t channel);
    void* Take(size_t bytes);
    void Give(void* block);
    // The 1 bit before every message after the first, then the channel and type indices.
    bool WriteHeader(BitStream& stream, uint32_t channel, uint32_t type, bool first) const;

    MemoryHeap* m_allocator = nullptr;
    uint32_t m_channelCount = 0;
    NetworkMessageChannel* m_channels = nullptr;
    uint8_t m_initialised = 0;
};
