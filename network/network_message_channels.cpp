/*
 * Holds one incoming message list per entity type and translates between messages and packets.
 * Registration commands open the channels and fill their factory tables; ReadPacket then uses
 * those tables to build each message in its channel's list, where modules find it until
 * ClearIncoming. On the wire a packet is a header and payload, then for each further message a set
 * bit, header and payload, and last a clear bit. Writer and reader must hold the same
 * registrations, because the header ranges come from them.
 */
#include "network/network_message_channels.h"

#include "network/bit_stream.h"

// Despite its name, m_entityTypeCount is the highest id accepted: ids are compared with > and the
// header range includes it. Hence the cap at kMaxEntityTypes - 1, the last channel index.
NetworkMessageChannels::NetworkMessageChannels(uint32_t entityTypeCount)
    : m_entityTypeCount(entityTypeCount < kMaxEntityTypes ? entityTypeCount : kMaxEntityTypes - 1)
{
}

void NetworkMessageChannels::Init(uint32_t entityTypeCount)
{
    m_entityTypeCount = entityTypeCount < kMaxEntityTypes ? entityTypeCount : kMaxEntityTypes - 1;
}

// Frees the storage behind the lists, so message pointers taken from them end here. The channels
// become inactive and can be registered again.
void NetworkMessageChannels::Release()
{
    for (Channel& c : m_channels)
        c = Channel{};
}

// One pass in command order: an entity type must come before its message types, since a message
// type for an inactive channel is skipped.
void NetworkMessageChannels::ApplyCommands(const ModuleCommandBuffer& commands)
{
    for (int32_t i = 0; i < commands.GetCount(); ++i)
    {
        const RecordEntry& entry = commands.GetEntry(i);
        const uint32_t tag = commands.GetTag(i);
        if (tag == EntityTypeRegistration::kTag && entry.size >= sizeof(EntityTypeRegistration))
        {
            const auto& r = *static_cast<const EntityTypeRegistration*>(entry.data);
            // The first registration of a channel wins. Applying a second would resize the vectors
            // that incoming already points into.
            if (r.entityTypeId > m_entityTypeCount || m_channels[r.entityTypeId].active)
                continue;
            Channel& c = m_channels[r.entityTypeId];
            c.active = true;
            // Only the pointer is kept, so the name must outlive the channel.
            c.name = r.name;
            c.messageTypeCount = r.messageTypeCount;
            // An id whose factory stays null is in range but unregistered, and ReadPacket drops a
            // packet that carries it.
            c.factories.assign(r.messageTypeCount, nullptr);
            c.entries.resize(r.maxIncomingMessages);
            // Records grow on 64-bit; the byte budget is scaled as the inboxes' are.
            c.data.resize(size_t(r.incomingBytes) * ko::core::MemoryScale64 + RecordList::kRecordAlignment);
            c.incoming.Init(c.entries.data(), nullptr, int32_t(r.maxIncomingMessages), c.data.data(),
                            uint32_t(c.data.size()));
        }
        else if (tag == MessageTypeRegistration::kTag && entry.size >= sizeof(MessageTypeRegistration))
        {
            const auto& r = *static_cast<const MessageTypeRegistration*>(entry.data);
            if (r.entityTypeId > m_entityTypeCount)
                continue;
            Channel& c = m_channels[r.entityTypeId];
            // Unlike channels, a repeated message type replaces the earlier factory.
            if (c.active && r.messageId < c.messageTypeCount)
                c.factories[r.messageId] = r.factory;
        }
    }
}

const RecordList* NetworkMessageChannels::GetIncomingMessages(uint32_t entityTypeId) const
{
    if (entityTypeId >= kMaxEntityTypes || !m_channels[entityTypeId].active)
        return nullptr;
    return &m_channels[entityTypeId].incoming;
}

RecordList* NetworkMessageChannels::GetIncomingMessages(uint32_t entityTypeId)
{
    if (entityTypeId >= kMaxEntityTypes || !m_channels[entityTypeId].active)
        return nullptr;
    return &m_channels[entityTypeId].incoming;
}

void NetworkMessageChannels::ClearIncoming()
{
    for (Channel& c : m_channels)
        if (c.active)
            c.incoming.Reset();
}

bool NetworkMessageChannels::WriteHeader(BitStream& stream, uint32_t entityTypeId, uint32_t messageId,
                                         bool first) const
{
    // An inactive or out-of-range entity type has a count of 0, so this one test rejects it too
    // and keeps the m_channels index below in range.
    if (messageId >= GetMessageTypeCount(entityTypeId))
    {
        stream.error = 1;
        return false;
    }
    // The first message has no leading bit, since the reader takes it for granted.
    uint8_t more = 1;
    if (!first)
        stream.SerialiseBool(more);
    uint32_t type = entityTypeId;
    uint32_t id = messageId;
    stream.SerialiseRangedUInt(type, 0, m_entityTypeCount);
    // The upper bound is the count itself, not the last id. With 5 types the range is 0 to 5, so
    // the reader has to refuse a 5.
    stream.SerialiseRangedUInt(id, 0, m_channels[entityTypeId].messageTypeCount);
    return stream.error == 0;
}

bool NetworkMessageChannels::WriteMessage(BitStream& stream, NetworkMessage& message, bool first) const
{
    if (!WriteHeader(stream, message.GetEntityTypeId(), message.GetMessageId(), first))
        return false;
    message.Serialise(stream);
    return stream.error == 0;
}

// Call it after at least one message: the reader expects a header at the start of a packet, not
// this bit.
bool NetworkMessageChannels::EndPacket(BitStream& stream)
{
    uint8_t end = 0;
    stream.SerialiseBool(end);
    return stream.error == 0;
}

uint32_t NetworkMessageChannels::GetMessageTypeCount(uint32_t entityTypeId) const
{
    if (entityTypeId > m_entityTypeCount || !m_channels[entityTypeId].active)
        return 0;
    return m_channels[entityTypeId].messageTypeCount;
}

// Writes a payload that was serialised beforehand, so the same bits can follow a header in any
// packet. A bitCount of 0 writes the header alone.
bool NetworkMessageChannels::WriteSerialised(BitStream& stream, uint32_t entityTypeId, uint32_t messageId,
                                             const uint64_t* bits, int32_t bitCount, bool first) const
{
    if (bitCount < 0)
    {
        stream.error = 1;
        return false;
    }
    if (!WriteHeader(stream, entityTypeId, messageId, first))
        return false;
    for (int32_t at = 0; at < bitCount && stream.error == 0; at += 64)
    {
        // 150 bits go out as 64, 64 and 22, taken from bits[0], bits[1] and bits[2].
        const int32_t n = bitCount - at < 64 ? bitCount - at : 64;
        stream.WriteBits(bits[at / 64], n);
    }
    return stream.error == 0;
}

NetworkMessage* NetworkMessageChannels::CreateMessage(Channel& channel, uint32_t messageId,
                                                      uint32_t senderSlot, bool reuse)
{
    // Where only the newest copy matters, an earlier one from the same sender is reused.
    for (int32_t i = 0; reuse && i < channel.incoming.count; ++i)
    {
        // The cast relies on the list holding only messages built by the factories, each starting
        // at its record's address.
        auto* earlier = static_cast<NetworkMessage*>(channel.incoming.entries[i].data);
        if (earlier->GetMessageId() == messageId && earlier->peerSlot == senderSlot &&
            !earlier->KeepsEveryCopy())
        {
            // Only the base fields are reset; the payload keeps the older values until Serialise
            // reads over them.
            earlier->peerSlot = NetworkMessage::kLocalPeer;
            earlier->flags = 0;
            earlier->recipientMask = 0;
            earlier->handled = 0;
            return earlier;
        }
    }
    const NetworkMessageFactory factory = channel.factories[messageId];
    return factory != nullptr ? factory(channel.incoming) : nullptr;
}

// Dropped means the packet itself was unusable; retry means it met a full list and may fit once
// the lists are emptied.
NetworkMessageChannels::PacketOutcome NetworkMessageChannels::ReadPacket(BitStream& stream,
                                                                         uint32_t senderSlot, bool reliable)
{
    // One packet can mix entity types, so the fill level of every channel is noted, not just one.
    int32_t savedCount[kMaxEntityTypes];
    int32_t savedUsed[kMaxEntityTypes];
    for (uint32_t i = 0; i < kMaxEntityTypes; ++i)
    {
        savedCount[i] = m_channels[i].incoming.count;
        savedUsed[i] = m_channels[i].incoming.used;
    }
    PacketOutcome outcome = kPacketRead;
    for (bool first = true;; first = false)
    {
        if (!first)
        {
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
        uint32_t type = 0;
        stream.SerialiseRangedUInt(type, 0, m_entityTypeCount);
        // The type is checked before it is used as an index, as it comes from the peer.
        if (stream.error != 0 || type > m_entityTypeCount || !m_channels[type].active)
        {
            outcome = kPacketDropped;
            break;
        }
        Channel& channel = m_channels[type];
        uint32_t id = 0;
        stream.SerialiseRangedUInt(id, 0, channel.messageTypeCount);
        if (stream.error != 0 || id >= channel.messageTypeCount || channel.factories[id] == nullptr)
        {
            outcome = kPacketDropped;
            break;
        }
        // The factory is known to exist here, so null can only mean a full list.
        NetworkMessage* message = CreateMessage(channel, id, senderSlot, !reliable);
        if (message == nullptr)
        {
            // No room this frame; the lists are emptied before the next one.
            outcome = kPacketRetry;
            break;
        }
        message->Serialise(stream);
        // Set after Serialise, so nothing read from the payload can replace the sender's slot.
        message->peerSlot = senderSlot;
        message->flags = uint8_t(message->flags | NetworkMessage::kReceived);
        if (stream.error != 0 || !message->IsValid())
        {
            outcome = kPacketDropped;
            break;
        }
    }
    if (outcome != kPacketRead)
        for (uint32_t i = 0; i < kMaxEntityTypes; ++i)
        {
            // Takes back the records this packet appended. If a list held 3, two good messages
            // made it 5 and the third is bad, it returns to 3.
            m_channels[i].incoming.count = savedCount[i];
            m_channels[i].incoming.used = savedUsed[i];
        }
    return outcome;
}
