/*
 * Moves one online game's messages between the message lists and the peers' game links, one slot
 * per player. EarlyUpdate announces remote players to the players module and reads received
 * packets into the channels; LateUpdate adopts the indexes that module answered, copies outgoing
 * messages into the slots' queues and sends those as packets. Until its index arrives, a remote
 * player can be neither addressed nor read from. The answer records, the queue blocks with their
 * offset lists and the link flags carry state between frames, and Empty resets them together.
 */
#include "network/game_player_slots.h"

#include <cstring>

#include "app/modules/module_command_buffer.h"
#include "network/network_message.h"
#include "network/network_message_channels.h"

namespace
{
// Size of Queued ahead of its bits, 1 + 1 + 2 + 4 bytes; it must change with that struct.
constexpr uint32_t kHeadBytes = 8;
constexpr int32_t kPacketBits = int32_t(GamePlayerSlots::kPacketBytes * 8);

// Rounds up to a multiple of 16, so 408 becomes 416 and 416 stays. This keeps every copy in the
// block aligned for its 64-bit words.
uint32_t Align16(uint32_t n)
{
    return (n + 15u) & ~15u;
}

// Copies the command as raw bytes. Without an inbox, or when the inbox gives no place, the command
// is dropped and the caller is not told.
template <class Command> void Post(ModuleCommandBuffer* inbox, const Command& command)
{
    if (inbox == nullptr)
        return;
    inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kPosting);
    if (void* place = inbox->AllocateCommand(sizeof(Command), ModuleCommandBuffer::kNoTag))
        std::memcpy(place, &command, sizeof(Command));
    inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kPosting);
}
} // namespace

// Keeps the pointer itself, so the record must outlive its stay in the slot. All slots are checked
// for the id first, because a free slot may come ahead of the one that holds it.
void GamePlayerSlots::AddPlayer(GamePlayer* player)
{
    if (player == nullptr)
        return;
    for (const GamePlayerSlot& s : m_slots)
        if (s.player != nullptr && s.player->id == player->id)
            return;
    for (GamePlayerSlot& s : m_slots)
        if (s.player == nullptr)
        {
            Empty(s);
            s.player = player;
            if (player->local)
                s.gamePlayerIndex = GetLocalPlayerIndex();
            return;
        }
}

void GamePlayerSlots::RemovePlayer(const GamePlayer* player)
{
    for (GamePlayerSlot& s : m_slots)
        if (player != nullptr && s.player == player)
        {
            // Filled before Empty, which clears the announced mark. A player never announced
            // leaves without a command. The id 0x0000000200000001 goes out as the words 1 and 2.
            if (!player->local && s.announced != 0)
            {
                PlayerIdCommand left{};
                left.header = ModuleCommandHeader(GamePlayerCommands::kRemoteLeft);
                left.id[0] = uint32_t(player->id);
                left.id[1] = uint32_t(player->id >> 32);
                Post(playerInbox, left);
            }
            Empty(s);
            return;
        }
}

// One command covers all players, so the slots are emptied directly; RemovePlayer would post
// another for each announced remote player.
void GamePlayerSlots::Clear()
{
    Post(playerInbox, PlayerPlainCommand{ModuleCommandHeader(GamePlayerCommands::kAllLeft)});
    for (GamePlayerSlot& s : m_slots)
        if (s.player != nullptr)
            Empty(s);
}

// The slot must be an element of m_slots, since its position there selects the answer record.
void GamePlayerSlots::Empty(GamePlayerSlot& slot)
{
    const uint32_t i = uint32_t(&slot - m_slots);
    slot.player = nullptr;
    slot.blockUsed = slot.reliableCount = slot.unreliableCount = 0;
    slot.gamePlayerIndex = -1;
    slot.received.length = 0;
    slot.packetPending = slot.packetRetries = slot.linkUp = slot.linkLost = slot.announced = 0;
    // An answer already waiting here belongs to the player who left; if it stayed, LateUpdate
    // would give that index to the slot's next player.
    answers[i] = GamePlayerIndexAnswer{};
}

int32_t GamePlayerSlots::GetLocalPlayerIndex() const
{
    return localPlayerIndex != nullptr ? localPlayerIndex() : 0;
}

// A remote player still waiting for its answer has index -1, so a search for -1 can return it;
// PlayerIdOfIndex handles -1 before calling down to here.
const GamePlayerSlot* GamePlayerSlots::Find(int32_t index) const
{
    for (const GamePlayerSlot& s : m_slots)
        if (s.player != nullptr && s.gamePlayerIndex == index)
            return &s;
    return nullptr;
}

// Slot number 3 gives 2 in the failover topology and 3 in any other. Slot number 0 gives -1 there,
// so the result needs a range check before it indexes an array.
int32_t GamePlayerSlots::GameSlotNumber(const GamePlayer& player) const
{
    return int32_t(player.slotNumber) - (topology == kFailoverTopology ? 1 : 0);
}

const char* GamePlayerSlots::GetPlayerName(int32_t index) const
{
    const GamePlayerSlot* s = Find(index);
    return s != nullptr ? s->player->personaName : nullptr;
}

uint64_t GamePlayerSlots::GetPlayerId(int32_t index) const
{
    const GamePlayerSlot* s = Find(index);
    return s != nullptr ? s->player->id : 0;
}

int32_t GamePlayerSlots::GetPlayerSlotNumber(int32_t index) const
{
    const GamePlayerSlot* s = Find(index);
    return s != nullptr ? GameSlotNumber(*s->player) : -1;
}

uint32_t GamePlayerSlots::CountPlayers() const
{
    uint32_t n = 0;
    for (const GamePlayerSlot& s : m_slots)
        n += s.player != nullptr ? 1u : 0u;
    return n;
}

// linkUp is cleared only by Empty, so a player whose link was later lost still counts as connected
// here. Without remote players the answer is true.
bool GamePlayerSlots::AllConnected() const
{
    for (const GamePlayerSlot& s : m_slots)
        if (s.player != nullptr && !s.player->local && s.linkUp == 0)
            return false;
    return true;
}

bool GamePlayerSlots::HasLinkDropped(int32_t index) const
{
    const GamePlayerSlot* s = Find(index);
    return s != nullptr && !s->player->local && s->linkUp != 0 && s->linkLost != 0;
}

bool GamePlayerSlots::HasVoiceStatus(int32_t index, uint32_t localBit, uint32_t remoteBit) const
{
    const GamePlayerSlot* s = Find(index);
    if (s == nullptr || s->player->voice == nullptr)
        return false;
    if (s->player->local)
        return (uint32_t(VoipGroupLocalFlags()) & localBit) != 0;
    // A slot without a connection answers 0x80000000, which has none of the bits asked about.
    return (uint32_t(VoipGroupConnStatus(s->player->voice, GameSlotNumber(*s->player))) & remoteBit) != 0;
}

bool GamePlayerSlots::PlayerTestA(int32_t index) const
{
    return HasVoiceStatus(index, kVoipLocalSending, kVoipConnVoiceSincePing);
}

// The speaker mask is indexed by connection, not by slot: connection 3 with mask 8 is heard and
// gives false. A slot without a connection gives true, and must return before the shift, which a
// negative count would make undefined.
bool GamePlayerSlots::PlayerTestB(int32_t index) const
{
    const GamePlayerSlot* s = Find(index);
    if (s == nullptr || s->player->voice == nullptr || s->player->local)
        return false;
    const int32_t slot = GameSlotNumber(*s->player);
    const int32_t connection = slot >= 0 && slot < kVoipGroupSlots ? s->player->voice->slots[slot].connection : -1;
    if (connection < 0)
        return true;
    const uint32_t speakers = uint32_t(VoipGroupStatus(s->player->voice, NetSelector("spkr"), 0, nullptr, 0));
    return ((speakers >> connection) & 1u) == 0;
}

bool GamePlayerSlots::PlayerTestC(int32_t index) const
{
    return HasVoiceStatus(index, kVoipLocalHeadset, kVoipConnHeadset);
}

void GamePlayerSlots::ApplyVoiceMasks(uint64_t muteMask, uint64_t unmuteMask)
{
    for (const bool muted : {true, false})
    {
        const uint64_t mask = muted ? muteMask : unmuteMask;
        // Bits from 8 up are ignored. A bit whose index has no player or no voice group is skipped
        // and not remembered for later.
        for (int32_t index = 0; index < int32_t(kSlots); ++index)
        {
            if (((mask >> index) & 1u) == 0)
                continue;
            const GamePlayerSlot* s = Find(index);
            if (s != nullptr && s->player->voice != nullptr)
                VoipGroupMute(s->player->voice, GameSlotNumber(*s->player), muted ? 1 : 0);
        }
    }
}

// A player whose index is not answered yet also gives -1, so ToLocal rejects its id like an
// unknown one.
int32_t GamePlayerSlots::IndexOfPlayerId(uint64_t id) const
{
    if (id == 0)
        return -1;
    for (const GamePlayerSlot& s : m_slots)
        if (s.player != nullptr && s.player->id == id)
            return s.gamePlayerIndex;
    return -1;
}

uint64_t GamePlayerSlots::PlayerIdOfIndex(int32_t index) const
{
    return index == -1 ? 0 : GetPlayerId(index);
}

bool GamePlayerSlots::ToLocal(uint64_t identity, uint32_t& local) const
{
    // Id 0 names no player; any other id must be one of this game's players with an index.
    const int32_t index = IndexOfPlayerId(identity);
    if (identity != 0 && index < 0)
        return false;
    // Id 0 stores 0xFFFFFFFF, which ToNetwork reads as index -1 and turns back into id 0.
    local = uint32_t(index);
    return true;
}

void GamePlayerSlots::EarlyUpdate(NetworkMessageChannels& channels)
{
    for (uint32_t i = 0; i < kSlots; ++i)
    {
        GamePlayerSlot& s = m_slots[i];
        if (s.player == nullptr)
            continue;
        if (!s.player->local && s.announced == 0)
        {
            // The command carries the address of this slot's answer record, so the slots object
            // must stay in place while an answer is due.
            PlayerAddRemoteCommand joined{};
            // The players module writes its answer as a request-status record, whose layout the
            // answer record shares.
            joined.header = ModuleCommandHeader(GamePlayerCommands::kRemoteJoined,
                                                reinterpret_cast<RequestStatus*>(&answers[i]));
            joined.userId[0] = uint32_t(s.player->id);
            joined.userId[1] = uint32_t(s.player->id >> 32);
            joined.gameSlot = uint32_t(GameSlotNumber(*s.player));
            // At most 19 characters and a zero.
            std::memcpy(joined.name, s.player->personaName,
                        strnlen(s.player->personaName, GamePlayerCommands::kNameBytes - 1));
            Post(playerInbox, joined);
            s.announced = 1;
        }
        if (s.player->link != nullptr)
            Receive(s, channels);
    }
}

void GamePlayerSlots::Receive(GamePlayerSlot& slot, NetworkMessageChannels& channels)
{
    // ReadPacket needs the sender's index, so packets stay in the link until LateUpdate has
    // adopted one.
    if (slot.gamePlayerIndex < 0)
        return;
    // Where several sessions share one process (the tests' peers), each reads with its own ids.
    const ScopedNetworkIdentityMap ids(this);
    for (;;)
    {
        // A pending packet is offered again before the link is asked for another, which keeps the
        // packets in order.
        if (slot.packetPending == 0)
        {
            if (NetGameLinkRecvFiltered(slot.player->link, &slot.received, 1, 0) <= 0)
                return;
            if (slot.received.length > kNetGamePacketDataMax)
            {
                ++droppedPackets;
                continue;
            }
            slot.packetPending = 1;
            slot.packetRetries = 0;
        }
        // The stream is built anew for each offer, so a retried packet is read from its first bit.
        BitStream stream;
        stream.InitForRead(slot.received.body, int32_t(slot.received.length));
        const NetworkMessageChannels::PacketOutcome outcome =
            channels.ReadPacket(stream, uint32_t(slot.gamePlayerIndex),
                                (slot.received.kind & ~kNetGameKindTiming) == kReliablePacket);
        // One offer is made per call. The first seven leave the packet pending; the eighth brings
        // the count to 8 and gives it up.
        if (outcome == NetworkMessageChannels::kPacketRetry)
        {
            // A packet of more messages than the list ever holds would wait for ever.
            if (++slot.packetRetries < GamePlayerSlot::kPacketRetryFrames)
                return;
            ++droppedPackets;
            slot.packetPending = 0;
            slot.packetRetries = 0;
            return;
        }
        slot.packetPending = 0;
        if (outcome == NetworkMessageChannels::kPacketDropped)
            return;
    }
}

// Appends one serialised message to the slot's block and records its offset. On false the slot is
// unchanged. The copy takes whole 64-bit words, so bits must be readable up to the next word
// boundary.
bool GamePlayerSlots::Enqueue(GamePlayerSlot& slot, bool reliable, uint32_t entityTypeId, uint32_t messageId,
                              const uint64_t* bits, int32_t bitCount)
{
    // 3200 bits make 50 words; 8 + 400 bytes are 408, aligned to 416.
    const uint32_t words = uint32_t(bitCount + 63) / 64;
    const uint32_t size = Align16(kHeadBytes + 8u * words);
    uint16_t* queue = reliable ? slot.reliable : slot.unreliable;
    uint32_t& count = reliable ? slot.reliableCount : slot.unreliableCount;
    int32_t replace = -1;
    // A newer unreliable message of the same type and id takes over the older one's queue entry,
    // so it needs no free entry. It still needs room in the block, because the older copy's bytes
    // are not reused until the block is reset.
    if (!reliable)
        for (uint32_t q = 0; q < count && replace < 0; ++q)
        {
            const auto* queued = reinterpret_cast<const Queued*>(slot.queueBlock + queue[q]);
            if (queued->entityTypeId == entityTypeId && queued->messageId == messageId)
                replace = int32_t(q);
        }
    if (slot.blockUsed + size > GamePlayerSlot::kQueueBytes ||
        (replace < 0 &&
         count >= (reliable ? GamePlayerSlot::kReliableQueue : GamePlayerSlot::kUnreliableQueue)))
        return false;
    auto* copy = reinterpret_cast<Queued*>(slot.queueBlock + slot.blockUsed);
    copy->entityTypeId = uint8_t(entityTypeId);
    copy->messageId = uint8_t(messageId);
    copy->bitCount = uint16_t(bitCount);
    copy->reserved = 0;
    std::memcpy(copy->bits, bits, 8u * words);
    const uint16_t offset = uint16_t(slot.blockUsed);
    slot.blockUsed += size;
    if (replace >= 0)
        queue[replace] = offset;
    else
        queue[count++] = offset;
    return true;
}

bool GamePlayerSlots::SendQueue(GamePlayerSlot& slot, uint16_t* queue, uint32_t& count, uint8_t kind,
                                const NetworkMessageChannels& channels)
{
    // The first message not yet dealt with; everything before it leaves the queue at the end.
    uint32_t next = 0;
    bool refused = false;
    while (next < count)
    {
        uint64_t words[kPacketBytes / 8];
        BitStream stream;
        stream.InitForWrite(words, int32_t(sizeof words));
        // One bit stays free for the end of the packet.
        stream.capacity = kPacketBits - 1;
        const uint32_t first = next;
        uint32_t written = 0;
        while (next < count)
        {
            const auto* queued = reinterpret_cast<const Queued*>(slot.queueBlock + queue[next]);
            stream.savedPosition = stream.writePosition;
            if (channels.WriteSerialised(stream, queued->entityTypeId, queued->messageId, queued->bits,
                                         queued->bitCount, written == 0))
            {
                ++written;
                ++next;
                continue;
            }
            // Undoes a partly written message, so the packet ends after the last whole one. Two
            // 400-byte chunks take 6411 bits; a third would reach 9617, over the 7999 available,
            // and opens the next packet.
            stream.writePosition = stream.savedPosition;
            stream.error = 0;
            if (written != 0)
                break;
            // Larger than a packet, or its type went away: it can never go.
            ++droppedMessages;
            ++next;
        }
        // Everything that was left has been dropped, so no empty packet is sent.
        if (written == 0)
            break;
        // Frees the reserved bit, so the end mark fits even after 7999 bits of messages.
        stream.capacity = kPacketBits;
        NetworkMessageChannels::EndPacket(stream);
        NetGamePacket packet;
        packet.size = 0;
        packet.unused = 0;
        packet.kind = kind;
        // Rounds up to whole bytes: 6412 bits give 802.
        packet.length = uint16_t((stream.writePosition + 7) / 8);
        std::memcpy(packet.body, words, packet.length);
        if (NetGameLinkSend(slot.player->link, &packet, 1) <= 0)
        {
            // The link took nothing: this packet's messages wait for the next frame.
            next = first;
            refused = true;
            break;
        }
    }
    // The two ranges can overlap, hence memmove. Only offsets move; the copies stay where they are
    // in the block.
    std::memmove(queue, queue + next, (count - next) * sizeof *queue);
    count -= next;
    return !refused;
}

void GamePlayerSlots::Flush(GamePlayerSlot& slot, const NetworkMessageChannels& channels)
{
    if (SendQueue(slot, slot.reliable, slot.reliableCount, kReliablePacket, channels))
        SendQueue(slot, slot.unreliable, slot.unreliableCount, kUnreliablePacket, channels);
    // Offsets still queued point into the block, so one waiting message keeps all of its space in
    // use.
    if (slot.reliableCount == 0 && slot.unreliableCount == 0)
        slot.blockUsed = 0;
}

// Answers are adopted first, so that this frame's messages already reach a player whose index has
// just arrived.
void GamePlayerSlots::LateUpdate(const RecordList& outgoing, const NetworkMessageChannels& channels)
{
    // 1: indexes the players module answered.
    for (uint32_t i = 0; i < kSlots; ++i)
        if (answers[i].state == GamePlayerIndexAnswer::kAnswered)
        {
            m_slots[i].gamePlayerIndex = int32_t(answers[i].newIndex);
            answers[i] = GamePlayerIndexAnswer{};
        }
    const ScopedNetworkIdentityMap ids(this);
    // 2: each message's own bits once, then a copy for each remote recipient.
    for (int32_t m = 0; m < outgoing.count; ++m)
    {
        auto* message = static_cast<NetworkMessage*>(outgoing.entries[m].data);
        if (message == nullptr || message->recipientMask == 0)
            continue;
        // Room for one packet's 1000 bytes. A longer message ends in a stream error and is counted
        // once, whatever its recipients; this also keeps the bit count within Queued's 16-bit
        // field.
        uint64_t bits[kPacketBytes / 8];
        BitStream stream;
        stream.InitForWrite(bits, int32_t(sizeof bits));
        message->Serialise(stream);
        const uint32_t entityTypeId = message->GetChannel();
        const uint32_t messageId = message->GetType();
        if (stream.error != 0 || messageId >= channels.GetMessageTypeCount(entityTypeId))
        {
            ++droppedMessages;
            continue;
        }
        for (int32_t index = 0; index < int32_t(kSlots); ++index)
        {
            // A mask of 0x22 picks the indexes 1 and 5.
            if (((message->recipientMask >> index) & 1u) == 0)
                continue;
            GamePlayerSlot* s = const_cast<GamePlayerSlot*>(Find(index));
            if (s == nullptr || s->player->local)
                continue;
            const bool reliable = message->IsReliable();
            if (Enqueue(*s, reliable, entityTypeId, messageId, bits, stream.writePosition))
                continue;
            // A full queue goes out now when it can, so that nothing is lost.
            if (s->player->link != nullptr)
                Flush(*s, channels);
            // Fails again when the flush freed nothing, as without a link; this drop is counted
            // for each recipient.
            if (!Enqueue(*s, reliable, entityTypeId, messageId, bits, stream.writePosition))
                ++droppedMessages;
        }
    }
    // 3: the queues of every linked player, reliable first.
    for (GamePlayerSlot& s : m_slots)
    {
        if (s.player == nullptr)
            continue;
        if (s.player->link != nullptr)
        {
            s.linkUp = 1;
            Flush(s, channels);
        }
        else if (s.linkUp != 0)
        {
            // Only a link that was up before counts as lost; a player still waiting for its first
            // link keeps its queues.
            s.linkLost = 1;
            s.reliableCount = s.unreliableCount = s.blockUsed = 0;
        }
    }
}
