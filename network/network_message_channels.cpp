#include "network/network_message_channels.h"

#include <cstdlib>
#include <new>

#include "core/memory/memory_heap.h"
#include "core/memory/memory_scale.h"
#include "network/bit_stream.h"

void* NetworkMessageChannels::Take(size_t bytes)
{
    if (m_allocator != nullptr)
        return m_allocator->Allocate(uint32_t(bytes), RecordList::kRecordAlignment);
    return std::aligned_alloc(RecordList::kRecordAlignment, RecordSlotBytes(bytes));
}

void NetworkMessageChannels::Give(void* block)
{
    if (block == nullptr)
        return;
    if (m_allocator != nullptr)
        m_allocator->Free(block);
    else
        std::free(block);
}

void NetworkMessageChannels::Init(MemoryHeap* allocator, uint32_t channelCount)
{
    if (m_initialised != 0)
        return;
    // The wire carries indices up to the count; a record list never grows past 255 channels.
    if (channelCount > 255)
        channelCount = 255;
    m_allocator = allocator;
    m_channelCount = channelCount;
    if (channelCount != 0)
    {
        void* block = Take(sizeof(NetworkMessageChannel) * channelCount);
        if (block == nullptr)
        {
            m_channelCount = 0;
            m_allocator = nullptr;
            return;
        }
        m_channels = static_cast<NetworkMessageChannel*>(block);
        for (uint32_t i = 0; i < channelCount; ++i)
            new (&m_channels[i]) NetworkMessageChannel();
    }
    m_initialised = 1;
}

void NetworkMessageChannels::Release()
{
    for (uint32_t i = 0; i < m_channelCount; ++i)
    {
        NetworkMessageChannel& c = m_channels[i];
        if (c.active == 0)
            continue;
        Give(c.factories);
        Give(c.entryTable);
        Give(c.dataBlock);
    }
    Give(m_channels);
    m_channels = nullptr;
    m_channelCount = 0;
    m_allocator = nullptr;
    m_initialised = 0;
}

const NetworkMessageChannel* NetworkMessageChannels::Active(uint32_t channel) const
{
    if (channel >= m_channelCount || m_channels[channel].active == 0)
        return nullptr;
    return &m_channels[channel];
}

NetworkMessageChannel* NetworkMessageChannels::Active(uint32_t channel)
{
    if (channel >= m_channelCount || m_channels[channel].active == 0)
        return nullptr;
    return &m_channels[channel];
}

void NetworkMessageChannels::ApplyCommands(const ModuleCommandBuffer& commands)
{
    if (m_initialised == 0)
        return;
    for (int32_t i = 0; i < commands.GetCount(); ++i)
    {
        const RecordEntry& entry = commands.GetEntry(i);
        const uint32_t tag = commands.GetTag(i);
        if (tag == EntityTypeRegistration::kTag && entry.size >= sizeof(EntityTypeRegistration))
        {
            const auto& r = *static_cast<const EntityTypeRegistration*>(entry.data);
            if (r.entityTypeId >= m_channelCount || m_channels[r.entityTypeId].active != 0)
                continue;
            // Received messages carry a 16-byte header here; the byte budget is scaled as the
            // inboxes' are.
            const size_t dataBytes = size_t(r.incomingBytes) * ko::core::MemoryScale64 + RecordList::kRecordAlignment;
            auto* factories = static_cast<NetworkMessageType*>(
                Take(sizeof(NetworkMessageType) * (r.messageTypeCount != 0 ? r.messageTypeCount : 1)));
            auto* entries = static_cast<RecordEntry*>(
                Take(sizeof(RecordEntry) * (r.maxIncomingMessages != 0 ? r.maxIncomingMessages : 1)));
            auto* data = static_cast<uint8_t*>(Take(dataBytes));
            if (factories == nullptr || entries == nullptr || data == nullptr)
            {
                Give(factories);
                Give(entries);
                Give(data);
                continue;
            }
            NetworkMessageChannel& c = m_channels[r.entityTypeId];
            c.allocator = m_allocator;
            c.index = r.entityTypeId;
            c.name = r.name;
            c.messageTypeCount = r.messageTypeCount;
            c.factories = factories;
            for (int32_t t = 0; t < c.messageTypeCount; ++t)
                c.factories[t] = NetworkMessageType{nullptr, nullptr};
            c.entryTable = entries;
            c.dataBlock = data;
            c.incoming.Init(entries, nullptr, int32_t(r.maxIncomingMessages), data, uint32_t(dataBytes));
            c.savedCount = 0;
            c.savedUsed = 0;
            c.active = 1;
        }
        else if (tag == MessageTypeRegistration::kTag && entry.size >= sizeof(MessageTypeRegistration))
        {
            const auto& r = *static_cast<const MessageTypeRegistration*>(entry.data);
            NetworkMessageChannel* c = Active(r.entityTypeId);
            // A type of a channel never created, past the channel's count or without a factory
            // would leave a hole that a packet could reach: it is not stored.
            if (c == nullptr || int32_t(r.messageId) >= c->messageTypeCount || r.factory == nullptr)
                continue;
            c->factories[r.messageId] = NetworkMessageType{r.factory, r.name};
        }
    }
}

const RecordList* NetworkMessageChannels::GetIncomingMessages(uint32_t channel) const
{
    const NetworkMessageChannel* c = Active(channel);
    return c != nullptr ? &c->incoming : nullptr;
}

RecordList* NetworkMessageChannels::GetIncomingMessages(uint32_t channel)
{
    NetworkMessageChannel* c = Active(channel);
    return c != nullptr ? &c->incoming : nullptr;
}

void NetworkMessageChannels::ClearIncoming()
{
    for (uint32_t i = 0; i < m_channelCount; ++i)
        if (m_channels[i].active != 0)
            m_channels[i].incoming.Reset();
}

void NetworkMessageChannels::SaveIncoming()
{
    for (uint32_t i = 0; i < m_channelCount; ++i)
    {
        NetworkMessageChannel& c = m_channels[i];
        if (c.active == 0)
            continue;
        c.savedCount = uint32_t(c.incoming.count);
        c.savedUsed = uint32_t(c.incoming.used);
    }
}

void NetworkMessageChannels::RestoreIncoming()
{
    for (uint32_t i = 0; i < m_channelCount; ++i)
    {
        NetworkMessageChannel& c = m_channels[i];
        if (c.active == 0)
            continue;
        c.incoming.count = int32_t(c.savedCount);
        c.incoming.used = int32_t(c.savedUsed);
    }
}

uint32_t NetworkMessageChannels::GetMessageTypeCount(uint32_t channel) const
{
    const NetworkMessageChannel* c = Active(channel);
    return c != nullptr ? uint32_t(c->messageTypeCount) : 0;
}

NetworkMessage* NetworkMessageChannels::CreateMessage(uint32_t channel, uint32_t type, uint32_t sender, bool reuse)
{
    NetworkMessageChannel* c = Active(channel);
    if (c == nullptr || type >= uint32_t(c->messageTypeCount) || c->factories[type].factory == nullptr)
        return nullptr;
    // On an unreliable packet only the newest update of a type from a sender matters.
    for (int32_t i = 0; reuse && i < c->incoming.count; ++i)
    {
        auto* earlier = static_cast<NetworkMessage*>(c->incoming.entries[i].data);
        if (earlier->GetType() == type && earlier->peerSlot == sender)
        {
            earlier->peerSlot = NetworkMessage::kLocalPeer;
            earlier->flags = 0;
            earlier->recipientMask = 0;
            earlier->handled = 0;
            return earlier;
        }
    }
    return c->factories[type].factory(c->incoming);
}

bool NetworkMessageChannels::WriteHeader(BitStream& stream, uint32_t channel, uint32_t type, bool first) const
{
    if (type >= GetMessageTypeCount(channel))
    {
        stream.error = 1;
        return false;
    }
    uint8_t more = 1;
    if (!first)
        stream.SerialiseBool(more);
    uint32_t channelIndex = channel;
    uint32_t typeIndex = type;
    stream.SerialiseRangedUInt(channelIndex, 0, m_channelCount);
    stream.SerialiseRangedUInt(typeIndex, 0, uint32_t(m_channels[channel].messageTypeCount));
    return stream.error == 0;
}

bool NetworkMessageChannels::WriteMessage(BitStream& stream, NetworkMessage& message, bool first) const
{
    if (!WriteHeader(stream, message.GetChannel(), message.GetType(), first))
        return false;
    message.Serialise(stream);
    return stream.error == 0;
}

bool NetworkMessageChannels::WriteSerialised(BitStream& stream, uint32_t channel, uint32_t type,
                                             const uint64_t* bits, int32_t bitCount, bool first) const
{
    if (bitCount < 0)
    {
        stream.error = 1;
        return false;
    }
    if (!WriteHeader(stream, channel, type, first))
        return false;
    for (int32_t at = 0; at < bitCount && stream.error == 0; at += 64)
    {
        const int32_t n = bitCount - at < 64 ? bitCount - at : 64;
        stream.WriteBits(bits[at / 64], n);
    }
    return stream.error == 0;
}

bool NetworkMessageChannels::EndPacket(BitStream& stream)
{
    uint8_t end = 0;
    stream.SerialiseBool(end);
    return stream.error == 0;
}

NetworkMessageChannels::PacketOutcome NetworkMessageChannels::ReadPacket(BitStream& stream, uint32_t sender,
                                                                         bool reliable)
{
    SaveIncoming();
    PacketOutcome outcome = kPacketRead;
    for (bool first = true;; first = false)
    {
        if (!first)
        {
            // A packet that stops where this bit belongs was cut: senders always end with 0.
            uint8_t more = 0;
            stream.SerialiseBool(more);
            if (stream.error != 0)
            {
                outcome = kPacketDropped;
                break;
            }
            if (more == 0)
                break;
        }
        uint32_t channel = 0;
        stream.SerialiseRangedUInt(channel, 0, m_channelCount);
        const NetworkMessageChannel* c = stream.error == 0 ? Active(channel) : nullptr;
        if (c == nullptr)
        {
            outcome = kPacketDropped;
            break;
        }
        uint32_t type = 0;
        stream.SerialiseRangedUInt(type, 0, uint32_t(c->messageTypeCount));
        // The range admits the count itself; that type, and one without a factory, is unknown
        // and no later frame will know it either.
        if (stream.error != 0 || type >= uint32_t(c->messageTypeCount) || c->factories[type].factory == nullptr)
        {
            outcome = kPacketDropped;
            break;
        }
        NetworkMessage* message = CreateMessage(channel, type, sender, !reliable);
        if (message == nullptr)
        {
            // No room this frame; the lists are emptied before the next one.
            outcome = kPacketRetry;
            break;
        }
        message->SetTarget(int32_t(sender));
        message->Serialise(stream);
        if (stream.error != 0 || !message->IsValid())
        {
            outcome = kPacketDropped;
            break;
        }
    }
    if (outcome != kPacketRead)
        RestoreIncoming();
    return outcome;
}
