/*
 * Carries game packets over a CommRef and measures the link as it goes. Outgoing packets get a
 * kind byte at the end and, at intervals, a timing block before it; the receiver strips both,
 * updates its round trip figures and queues the rest until NetGameLinkRecv takes it by kind.
 * Streams sit on top: long messages are cut into chunks that travel as stream packets and are
 * joined again on the other side. Comm events drive receiving and statistics, while the owner must
 * keep calling NetGameLinkUpdate for the streams.
 */
#include "netsdk/game/net_game_link.h"

#include "netsdk/base/net_mem.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kGameLinkMemId = NetSelector("nglk");
// Four bytes of echoed peer tick, four of own tick, two of lateness, one packet count and the
// block's own length as the last byte.
constexpr int32_t kTimingBlock = 12;
constexpr uint32_t kTimingEveryMs = 251;
constexpr int32_t kStreamHeader = 12;
// Big-endian words in front of a queued message: tag, a zero word, bytes sent so far, total length
// and subchannel.
constexpr int32_t kStreamEntryHeader = 20;
constexpr int32_t kStreamChunkMax = 1188;
constexpr int32_t kQueueLeast = 4096;
constexpr uint32_t kIndicatorMs = 100;
constexpr uint32_t kIndicatorRecentMs = 50;
} // namespace

struct NetGameLinkRef
{
    CommRef* comm;
    int32_t ownsComm;
    uint32_t memGroup;
    uintptr_t memGroupUserData;
    uint32_t lastSendTick;
    uint32_t lastTimingArrival;
    uint32_t peerTick;
    uint32_t lastTimingSent;
    uint32_t bucketStart;
    int32_t rttAverage;
    int32_t rttDeviation;
    NetGameLinkStat stat;
    uint32_t windowBytes, windowPackets;
    uint32_t windowCommBytes, windowCommPackets, windowCommOverhead;
    uint32_t commPacketsAtTiming;
    uint8_t* queue;
    int32_t queueUsed;
    int32_t queueCapacity;
    // Must allow its holder to enter again: the comm event holds it while calling
    // NetGameLinkUpdateState, which enters it too.
    NetCritT crit;
    // Comm events that found the critical section taken; a nonzero count makes NetGameLinkSend run
    // the update they skipped.
    int32_t missed;
    void* callbackData;
    NetGameLinkCallbackT callback;
    int32_t packetsSinceCallback;
    // Set while packets are being pulled from the endpoint, so that a nested call doesn't write at
    // the same queue tail.
    int32_t receiving;
    int32_t sendEnabled;
    int32_t timingEnabled;
    NetGameLinkStream* streams;
    int32_t chunkLimit;
};

namespace
{
uint32_t LinkBe32(const uint8_t* b)
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void LinkPutBe32(uint8_t* b, uint32_t value)
{
    b[0] = uint8_t(value >> 24), b[1] = uint8_t(value >> 16), b[2] = uint8_t(value >> 8), b[3] = uint8_t(value);
}

void* LinkAlloc(const NetGameLinkRef* link, size_t size)
{
    void* block = NetMemAlloc(size, kGameLinkMemId, link->memGroup, link->memGroupUserData);
    if (block != nullptr)
        std::memset(block, 0, size);
    return block;
}

void LinkFree(const NetGameLinkRef* link, void* block)
{
    if (block != nullptr)
        NetMemFree(block, kGameLinkMemId, link->memGroup, link->memGroupUserData);
}

// An on time older than 100 ms turns the light off; an off time older than 100 ms turns it on
// again when there was traffic (within 50 ms for the update's check).
void Indicate(uint32_t* on, uint32_t* off, uint32_t now, bool traffic)
{
    if (*on != 0 && now - *on > kIndicatorMs)
    {
        *off = now;
        *on = 0;
    }
    else if (*off != 0 && now - *off > kIndicatorMs && traffic)
    {
        *on = now;
        *off = 0;
    }
}

// Gives the endpoint's result, or 1 when the packet was dealt with without sending. The timing
// block and the kind byte are written into the caller's own body behind the payload, up to 13
// bytes past length, so the buffer must have that room.
int32_t NetGameLinkSendOne(NetGameLinkRef* link, NetGamePacket* packet, uint32_t now)
{
    // Reported as sent, so SendBuffer moves on and the packet is dropped rather than held back.
    if (link->sendEnabled == 0)
        return 1;
    CommRef* comm = link->comm;
    const int32_t length = packet->length;
    if (length + kNetGamePacketSpare > comm->maxWidth)
        return -1;
    uint8_t kind = packet->kind;
    if ((kind & 0x3F) == kNetGameKindDisconnect)
    {
        comm->Unconnect(comm);
        return 1;
    }
    int32_t total = length;
    bool timing = false;
    uint32_t count = 0;
    if (link->timingEnabled != 0 && ((kind & kNetGameKindTiming) != 0 || now - link->lastTimingSent >= kTimingEveryMs))
    {
        // Read before the send, so what this send adds to packetsSent is counted by the next
        // block.
        count = comm->packetsSent;
        uint8_t* block = packet->body + total;
        // The time the peer's tick was held here is added, so it doesn't count as travel time.
        // Tick 5000 that arrived at 200 goes out at 260 as 5060; the peer that gets it at 5100
        // computes 5100 - 5060 + 1 = 41.
        LinkPutBe32(block, link->peerTick + now - link->lastTimingArrival);
        LinkPutBe32(block + 4, now);
        const int32_t late = (link->rttAverage + link->rttDeviation + 1) / 2;
        block[8] = uint8_t(uint32_t(late) >> 8), block[9] = uint8_t(late);
        block[10] = uint8_t(count - link->commPacketsAtTiming);
        block[11] = kTimingBlock;
        total += kTimingBlock;
        kind |= kNetGameKindTiming;
        timing = true;
    }
    if (!timing)
        kind &= uint8_t(~kNetGameKindTiming); // the flag promises a block the packet would lack
    packet->body[total++] = kind;
    const uint8_t plain = kind & 0x3F;
    const uint32_t flags = plain == kNetGameKindUnreliable ? kCommUnreliable
                           : plain == kNetGameKindBroadcast ? kCommUnreliable | kCommBroadcast
                                                            : 0;
    const int32_t result = comm->Send(comm, packet->body, total, flags);
    // A refused packet leaves the timing state as it was, so the next attempt carries a block
    // again. The byte counts take the payload alone, without block and kind byte.
    if (result >= 1)
    {
        link->lastSendTick = now;
        if (timing)
        {
            link->lastTimingSent = now;
            link->commPacketsAtTiming = count;
        }
        link->windowBytes += uint32_t(length);
        link->windowPackets += 1;
        link->stat.bytesSent += uint32_t(length);
        link->stat.lastSend = now;
        Indicate(&link->stat.sendIndicatorOn, &link->stat.sendIndicatorOff, now, true);
    }
    return result;
}

void ReadTimingBlock(NetGameLinkRef* link, const uint8_t* block, uint32_t arrival)
{
    // The interval since the last block becomes the weight of the new sample out of 1024, at least
    // 10 so that blocks arriving together still count. The unsigned difference stays right when
    // the tick wraps.
    uint32_t interval = arrival - link->lastTimingArrival;
    if (interval < 10)
        interval = 10;
    link->lastTimingArrival = arrival;
    const uint32_t echo = LinkBe32(block);
    link->peerTick = LinkBe32(block + 4);
    link->stat.peerLate = uint32_t(int32_t(int16_t(uint16_t((block[8] << 8) | block[9]))));
    // Kept to 16 bits, and a result above 2500 is left out of the averages and the history.
    const int32_t rtt = int32_t(uint16_t(arrival - echo + 1));
    if (rtt <= 2500)
    {
        if (interval >= 1024)
        {
            link->rttAverage = rtt;
            link->rttDeviation = 0;
        }
        else
        {
            const int32_t weight = int32_t(interval);
            // The deviation comes first because it needs the old average. With average 100,
            // deviation 10, a sample of 140 and an interval of 256, the deviation becomes 17 and
            // the average 110.
            link->rttDeviation = (link->rttDeviation * (1024 - weight) + std::abs(rtt - link->rttAverage) * weight) / 1024;
            link->rttAverage = (link->rttAverage * (1024 - weight) + rtt * weight) / 1024;
        }
        link->stat.late = link->rttAverage + link->rttDeviation;
        link->stat.rttAverage = link->rttAverage;
        link->stat.rttDeviation = link->rttDeviation;
        NetGameLinkHistT* bucket = &link->stat.history[link->stat.historyIndex];
        // Samples of about 250 ms share a bucket; the first one after that opens the next, and the
        // index wraps round to the oldest.
        if (arrival - link->bucketStart >= 250)
        {
            link->stat.historyIndex = (link->stat.historyIndex + 1) % kNetGameHistoryBuckets;
            link->bucketStart = arrival;
            bucket = &link->stat.history[link->stat.historyIndex];
            bucket->min = bucket->max = bucket->avg = uint16_t(rtt);
            bucket->count = 1;
        }
        else
        {
            if (rtt < bucket->min)
                bucket->min = uint16_t(rtt);
            if (rtt > bucket->max)
                bucket->max = uint16_t(rtt);
            bucket->avg = uint16_t((uint32_t(bucket->avg) * bucket->count + uint32_t(rtt)) / (bucket->count + 1u));
            bucket->count = uint16_t(bucket->count + 1);
        }
        link->stat.lastTiming = arrival;
    }
    link->stat.peerPacketsSent += block[10];
    link->stat.commPacketsReceived = link->comm->packetsReceived;
}

// Reads the comm packet now standing at the queue's tail (payload, block, kind byte) and queues
// it as a game packet. 1 when it was read (queued or not), 0 when it was dropped as broken.
int32_t TakeArrived(NetGameLinkRef* link, int32_t received, uint32_t arrival, uint32_t now)
{
    NetGamePacket* packet = reinterpret_cast<NetGamePacket*>(link->queue + link->queueUsed);
    link->stat.tick = now;
    link->stat.changeCount += 1;
    link->stat.lastReceive = now;
    link->stat.bytesReceived += uint32_t(received);
    Indicate(&link->stat.receiveIndicatorOn, &link->stat.receiveIndicatorOff, now, true);
    // The kind byte is last and the block's length stands right before it. For 33 bytes with a
    // 20-byte payload, body[32] is the kind, body[31] is 12 and the length drops from 32 to 20.
    int32_t length = received - 1;
    uint8_t kind = packet->body[length];
    if ((kind & kNetGameKindTiming) != 0)
    {
        // A block that claims more than the packet holds, or less than its fields, is not read.
        const int32_t block = length >= 1 ? packet->body[length - 1] : 0;
        if (block < kTimingBlock || block > length)
            return 0;
        length -= block;
        ReadTimingBlock(link, packet->body + length, arrival);
        kind &= uint8_t(~kNetGameKindTiming);
    }
    if (kind == kNetGameKindDisconnect)
    {
        link->comm->Unconnect(link->comm);
        return 1;
    }
    // A sync packet has done its work once its timing block is read, so nothing is queued.
    if (kind == kNetGameKindSync)
        return 1;
    packet->length = uint16_t(length);
    packet->kind = kind;
    packet->unused = 0;
    // The stride, not the payload length, leads to the next packet, so readers of the queue must
    // step by size.
    packet->size = uint32_t(NetGameQueueStride(length));
    link->queueUsed += int32_t(packet->size);
    return 1;
}

// Takes the endpoint's next packet into the queue: false when there is none or no room.
bool NetGameLinkReceiveOne(NetGameLinkRef* link, uint32_t now)
{
    const int32_t room = link->queueCapacity - link->queueUsed - kNetGamePacketHeader;
    if (room <= 0)
        return false;
    CommRef* comm = link->comm;
    const int32_t most = room < comm->maxWidth ? room : comm->maxWidth;
    NetGamePacket* packet = reinterpret_cast<NetGamePacket*>(link->queue + link->queueUsed);
    uint32_t arrival = 0;
    const int32_t received = comm->Recv(comm, packet->body, most, &arrival);
    if (received < 1 || received > comm->maxWidth)
        return false;
    // A broken packet still gives true, so that it doesn't stop the loops that drain the endpoint.
    TakeArrived(link, received, arrival, now);
    return true;
}

void ReceiveAll(NetGameLinkRef* link, uint32_t now)
{
    if (link->receiving != 0)
        return;
    link->receiving = 1;
    while (NetGameLinkReceiveOne(link, now))
        link->packetsSinceCallback += 1;
    link->receiving = 0;
}

int32_t SendBuffer(NetGameLinkRef* link, NetGamePacket* packets, int32_t length);

void NetGameLinkUpdateState(NetGameLinkRef* link)
{
    const uint32_t now = NetTick();
    NetCritEnter(&link->crit);
    ReceiveAll(link, now);
    link->missed = 0;
    link->stat.tick = now;
    link->stat.changeCount += 1;
    CommRef* comm = link->comm;
    // Rates are worked out once at least a second has gone by and are scaled by the real span:
    // 3000 bytes in 1500 ms give 2000 per second. The window then starts over from the endpoint's
    // running totals.
    const uint32_t span = now - link->stat.rateWindowStart;
    if (span >= 1000)
    {
        const uint32_t commBytes = comm->bytesSent - link->windowCommBytes;
        const uint32_t overhead = comm->overheadSent - link->windowCommOverhead;
        link->stat.sendRate = link->windowBytes * 1000 / span;
        link->stat.commSendRate = commBytes * 1000 / span;
        link->stat.networkSendRate = (commBytes + overhead) * 1000 / span;
        link->stat.packetRate = (link->windowPackets * 1000 + 500) / span;
        link->stat.commPacketRate = ((comm->packetsSent - link->windowCommPackets) * 1000 + 500) / span;
        link->windowBytes = link->windowPackets = 0;
        link->windowCommBytes = comm->bytesSent;
        link->windowCommPackets = comm->packetsSent;
        link->windowCommOverhead = comm->overheadSent;
        link->stat.rateWindowStart = now;
    }
    Indicate(&link->stat.sendIndicatorOn, &link->stat.sendIndicatorOff, now,
             now - link->stat.lastSend < kIndicatorRecentMs);
    Indicate(&link->stat.receiveIndicatorOn, &link->stat.receiveIndicatorOff, now,
             now - link->stat.lastReceive < kIndicatorRecentMs);
    if (now - link->lastSendTick > 500 && link->timingEnabled != 0)
    {
        // A null send of length 0 asks for the queued count. With an output depth of 32, counts 1
        // to 7 let the sync packet go, so a crowded queue isn't filled further.
        const int32_t queued = comm->Send(comm, nullptr, 0, 0);
        if (queued > 0 && queued < comm->outputDepth / 4)
        {
            NetGamePacket keepAlive{};
            keepAlive.kind = kNetGameKindSync | kNetGameKindTiming;
            SendBuffer(link, &keepAlive, 1);
        }
    }
    NetCritLeave(&link->crit);
}

// A length of 1 means one packet of whatever size; otherwise it is the buffer's size in bytes.
// Returns the bytes consumed and stops at a packet that is cut off or refused, so the caller can
// go on from there in order. A refusal of the first packet gives 0, not a negative value.
int32_t SendBuffer(NetGameLinkRef* link, NetGamePacket* packets, int32_t length)
{
    const uint32_t now = NetTick();
    uint8_t* at = reinterpret_cast<uint8_t*>(packets);
    int32_t consumed = 0;
    NetCritEnter(&link->crit);
    while (length == 1 || consumed + kNetGamePacketHeader <= length)
    {
        NetGamePacket* packet = reinterpret_cast<NetGamePacket*>(at + consumed);
        const int32_t stride = NetGameSendStride(packet->length);
        if (length != 1 && consumed + stride > length)
            break;
        if (NetGameLinkSendOne(link, packet, now) < 1)
            break;
        consumed += stride;
        if (length == 1)
            break;
    }
    NetCritLeave(&link->crit);
    return consumed;
}

void NetGameLinkCommEvent(CommRef* comm, int32_t)
{
    NetGameLinkRef* link = static_cast<NetGameLinkRef*>(comm->userRef);
    if (link == nullptr)
        return;
    // The holder may be another thread in the middle of a send, so the event is noted instead of
    // waited for.
    if (NetCritTry(&link->crit) == 0)
    {
        link->missed += 1;
        return;
    }
    NetGameLinkUpdateState(link);
    // The count also takes in packets that were not queued, so queueUsed is checked as well. The
    // callback runs with the critical section held.
    if (link->queueUsed > 0 && link->callback != nullptr && link->packetsSinceCallback > 0)
    {
        link->packetsSinceCallback = 0;
        link->callback(link->callbackData, 1);
    }
    NetCritLeave(&link->crit);
}

int32_t StreamSendOp(NetGameLinkStream* stream, int32_t subchannel, int32_t tag, const void* message, int32_t length)
{
    return NetGameLinkStreamSend(stream, subchannel, tag, message, length);
}

// Sends the pending chunks of every stream: the count sent.
int32_t NetGameLinkStreamUpdate(NetGameLinkRef* link)
{
    int32_t chunks = 0;
    for (NetGameLinkStream* stream = link->streams; stream != nullptr; stream = stream->next)
    {
        bool turnOver = false;
        while (!turnOver && stream->sendRead < stream->sendUsed)
        {
            uint8_t* entry = reinterpret_cast<uint8_t*>(stream->sendBuffer + stream->sendRead);
            const int32_t sent = int32_t(LinkBe32(entry + 8));
            const int32_t total = int32_t(LinkBe32(entry + 12));
            const int32_t subchannel = int32_t(LinkBe32(entry + 16));
            // A chunk is the smallest of what is left, 1188 and chunkLimit. With the limit at 200,
            // a 450-byte message goes out as 200, 200 and 50.
            int32_t chunk = total - sent;
            if (chunk > kStreamChunkMax)
                chunk = kStreamChunkMax;
            if (chunk > link->chunkLimit)
                chunk = link->chunkLimit;
            NetGamePacket packet{};
            packet.kind = kNetGameKindStream;
            packet.length = uint16_t(kStreamHeader + chunk);
            LinkPutBe32(packet.body, stream->ident);
            std::memcpy(packet.body + 4, entry, 4); // the tag
            // Subchannel in the top byte, total below it: subchannel 2 and 450 bytes give
            // 0x020001C2.
            LinkPutBe32(packet.body + 8, (uint32_t(subchannel) << 24) | (uint32_t(total) & 0xFFFFFF));
            std::memcpy(packet.body + kStreamHeader, entry + kStreamEntryHeader + sent, size_t(chunk));
            // The sent count in the entry is unchanged after a refusal, so the same chunk is tried
            // again on the next update. The outer loop still gives the next stream its turn.
            if (NetGameLinkSend(link, &packet, 1) <= 0)
            {
                turnOver = true;
                continue;
            }
            ++chunks;
            LinkPutBe32(entry + 8, uint32_t(sent + chunk));
            if (sent + chunk >= total)
                stream->sendRead += kStreamEntryHeader + total;
        }
        // Sent entries are dropped from the front when the buffer is over three quarters used and
        // over a third of it is done. A fully sent buffer is left alone, since
        // NetGameLinkStreamSend resets both offsets.
        if (stream->sendRead < stream->sendUsed && stream->sendUsed > stream->sendCapacity * 3 / 4 &&
            stream->sendRead > stream->sendCapacity / 3)
        {
            std::memmove(stream->sendBuffer, stream->sendBuffer + stream->sendRead,
                         size_t(stream->sendUsed - stream->sendRead));
            stream->sendUsed -= stream->sendRead;
            stream->sendRead = 0;
        }
    }
    return chunks;
}
} // namespace

// Returns null without a comm or memory, and the comm then remains the caller's even with ownsComm
// set.
NetGameLinkRef* NetGameLinkCreate(CommRef* comm, int32_t ownsComm, int32_t queueSize)
{
    if (comm == nullptr)
        return nullptr;
    uint32_t group = 0;
    uintptr_t userData = 0;
    NetMemGroupQuery(&group, &userData);
    NetGameLinkRef* link =
        static_cast<NetGameLinkRef*>(NetMemAlloc(sizeof(NetGameLinkRef), kGameLinkMemId, group, userData));
    if (link == nullptr)
        return nullptr;
    // Zeroing must come before the critical section is constructed in place, or it would wipe the
    // new object.
    std::memset(static_cast<void*>(link), 0, sizeof *link);
    new (&link->crit) NetCritT();
    link->memGroup = group;
    link->memGroupUserData = userData;
    link->comm = comm;
    link->ownsComm = ownsComm;
    link->queueCapacity = queueSize > kQueueLeast ? queueSize : kQueueLeast;
    // Room past the capacity for the rounding of the last entry.
    link->queue = static_cast<uint8_t*>(LinkAlloc(link, size_t(link->queueCapacity) + 4));
    if (link->queue == nullptr)
    {
        NetMemFree(link, kGameLinkMemId, group, userData);
        return nullptr;
    }
    const uint32_t now = NetTick();
    link->stat.startTick = now;
    link->stat.lastSend = now;
    link->stat.lastReceive = now;
    link->stat.sendIndicatorOff = now;
    link->stat.receiveIndicatorOff = now;
    link->stat.rateWindowStart = now;
    for (NetGameLinkHistT& bucket : link->stat.history)
        bucket = {200, 200, 200, 1};
    NetCritInit(&link->crit, "netgamelink");
    link->sendEnabled = 1;
    link->timingEnabled = 1;
    link->chunkLimit = 200;
    // Set before the callback is registered, since the event handler finds its link through
    // userRef.
    comm->userRef = link;
    comm->Callback(comm, NetGameLinkCommEvent);
    return link;
}

void NetGameLinkDestroy(NetGameLinkRef* link)
{
    if (link == nullptr)
        return;
    CommRef* comm = link->comm;
    // Events are switched off before memory goes, so that the handler isn't called on a link being
    // freed. The link itself goes last because LinkFree reads the memory group from it.
    comm->Callback(comm, nullptr);
    comm->userRef = nullptr;
    if (link->ownsComm != 0)
        comm->Destroy(comm);
    LinkFree(link, link->queue);
    NetCritKill(&link->crit);
    NetMemFree(link, kGameLinkMemId, link->memGroup, link->memGroupUserData);
}

int32_t NetGameLinkSend(NetGameLinkRef* link, NetGamePacket* packets, int32_t length)
{
    const int32_t consumed = SendBuffer(link, packets, length);
    if (link->missed != 0)
        NetGameLinkUpdateState(link);
    return consumed;
}

// Copies out the packets whose kind is in the mask and closes the gaps they leave in the queue, so
// the rest keep their order. A size of 1 takes one packet whatever its length; otherwise size is
// in bytes. Returns the bytes copied, 0 when nothing matched or fitted.
int32_t NetGameLinkRecv(NetGameLinkRef* link, NetGamePacket* buffer, int32_t size, int32_t mask)
{
    NetCritEnter(&link->crit);
    const uint32_t now = NetTick();
    if (link->queueUsed == 0 && link->receiving == 0)
    {
        link->receiving = 1;
        while (link->queueUsed == 0 && NetGameLinkReceiveOne(link, now))
        {
        }
        link->receiving = 0;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(buffer);
    int32_t copied = 0;
    int32_t read = 0;
    int32_t kept = 0;
    bool full = false;
    while (read < link->queueUsed)
    {
        NetGamePacket* packet = reinterpret_cast<NetGamePacket*>(link->queue + read);
        const int32_t stride = int32_t(packet->size);
        const uint32_t bit = 1u << ((packet->kind & 0x3F) % 32);
        const bool wanted = !full && (uint32_t(mask) & bit) != 0;
        if (wanted && (size == 1 || copied + stride <= size))
        {
            std::memcpy(out + copied, packet, size_t(stride));
            copied += stride;
            full = size == 1;
        }
        else
        {
            // Once a wanted packet doesn't fit, later ones are kept too, even small ones, or they
            // would overtake it. With size 100 and strides 60, 60 and 20, the first alone is
            // copied.
            full = full || wanted;
            if (kept != read)
                std::memmove(link->queue + kept, packet, size_t(stride));
            kept += stride;
        }
        read += stride;
    }
    link->queueUsed = kept;
    NetCritLeave(&link->crit);
    return copied;
}

int32_t NetGameLinkRecvFiltered(NetGameLinkRef* link, NetGamePacket* buffer, int32_t size, int32_t input)
{
    return NetGameLinkRecv(link, buffer, size, input != 0 ? kNetGameInputMask : kNetGameOtherMask);
}

int32_t NetGameLinkStatus(NetGameLinkRef* link, uint32_t selector, int32_t, void* buffer, int32_t size)
{
    if (selector != NetSelector("stat"))
        return -1;
    NetCritEnter(&link->crit);
    CommRef* comm = link->comm;
    const int32_t status = comm->Status(comm);
    link->stat.tick = NetTick();
    link->stat.connecting = status == kCommStatusConnecting ? 1 : 0;
    // A link that is still connecting counts as open; the connecting field tells the two apart.
    link->stat.open = status == kCommStatusConnecting || status == kCommStatusOnline ? 1 : 0;
    link->stat.commPacketsSent = comm->packetsSent;
    int32_t result = -1;
    if (buffer != nullptr && size >= int32_t(sizeof(NetGameLinkStat)))
    {
        std::memcpy(buffer, &link->stat, sizeof(NetGameLinkStat));
        result = 0;
    }
    NetCritLeave(&link->crit);
    return result;
}

int32_t NetGameLinkControl(NetGameLinkRef* link, uint32_t selector, int32_t value, void*)
{
    CommRef* comm = link->comm;
    if (selector == NetSelector("mwid"))
        return comm->maxWidth;
    if (selector == NetSelector("send"))
    {
        link->sendEnabled = value;
        return 1;
    }
    if (selector == NetSelector("sync"))
    {
        // At 0 this stops both the timing blocks and the sync packets of a quiet link.
        link->timingEnabled = value;
        return 0;
    }
    if (selector == NetSelector("slen"))
        return comm->Send(comm, nullptr, 0, 0);
    if (selector == NetSelector("sque"))
    {
        const int32_t queued = comm->Send(comm, nullptr, 0, 0);
        return queued == 1 || queued <= 0 ? 1 : 0;
    }
    return -1;
}

int32_t NetGameLinkQueue(NetGameLinkRef* link, NetGamePacket** queue)
{
    // The pointer leads into the link's own queue, whose packets move down when NetGameLinkRecv
    // takes some, so it must not be kept across such a call.
    if (queue != nullptr)
        *queue = link->queueUsed > 0 ? reinterpret_cast<NetGamePacket*>(link->queue) : nullptr;
    return link->queueUsed;
}

// Takes just the stream packets out of the queue, leaving the other kinds for NetGameLinkRecv,
// hands them to their streams and then sends pending chunks. Chunks refused earlier wait for this
// call or another stream send.
int32_t NetGameLinkUpdate(NetGameLinkRef* link)
{
    NetGamePacket packets[2];
    int32_t copied = 0;
    while ((copied = NetGameLinkRecv(link, packets, int32_t(sizeof packets), 1 << kNetGameKindStream)) > 0)
    {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(packets);
        for (int32_t read = 0; read < copied;)
        {
            const NetGamePacket* packet = reinterpret_cast<const NetGamePacket*>(at + read);
            NetGameLinkStreamReceive(link, packet->body, packet->length);
            read += int32_t(packet->size);
        }
    }
    NetGameLinkStreamUpdate(link);
    return 0;
}

void NetGameLinkCallback(NetGameLinkRef* link, void* data, NetGameLinkCallbackT callback)
{
    link->callbackData = data;
    link->callback = callback;
}

NetGameLinkStream* NetGameLinkCreateStream(NetGameLinkRef* link, int32_t subchannels, uint32_t ident,
                                            int32_t largest, int32_t sendSize, int32_t historySize)
{
    // A chunk's last header word has 8 bits for the subchannel and 24 for the total, hence 255 and
    // 0xFFFFFF.
    if (link == nullptr || subchannels < 0 || subchannels > 255 || largest < 1 || largest > 0xFFFFFF)
        return nullptr;
    for (NetGameLinkStream* other = link->streams; other != nullptr; other = other->next)
    {
        if (other->ident == ident)
            return nullptr;
    }
    NetGameLinkStream* stream = static_cast<NetGameLinkStream*>(LinkAlloc(link, sizeof(NetGameLinkStream)));
    if (stream == nullptr)
        return nullptr;
    // Subchannels run from 0 up to and including the given number. The slots and one buffer of
    // largest bytes per slot share a block, so freeing slots releases both.
    const int32_t slots = subchannels + 1;
    const size_t slotBytes = sizeof(NetGameLinkStreamSlotT) * size_t(slots);
    uint8_t* block = static_cast<uint8_t*>(LinkAlloc(link, slotBytes + size_t(largest) * size_t(slots)));
    stream->sendCapacity = largest > sendSize ? largest : sendSize;
    stream->sendBuffer = static_cast<char*>(LinkAlloc(link, size_t(stream->sendCapacity)));
    if (historySize >= 1)
    {
        stream->historyBuffer = static_cast<char*>(LinkAlloc(link, size_t(historySize)));
        stream->historyCapacity = historySize;
    }
    // LinkFree takes null, so whichever of the allocations succeeded are released here together.
    if (block == nullptr || stream->sendBuffer == nullptr || (historySize >= 1 && stream->historyBuffer == nullptr))
    {
        LinkFree(link, block);
        LinkFree(link, stream->sendBuffer);
        LinkFree(link, stream->historyBuffer);
        LinkFree(link, stream);
        return nullptr;
    }
    stream->slots = reinterpret_cast<NetGameLinkStreamSlotT*>(block);
    for (int32_t k = 0; k < slots; ++k)
        stream->slots[k].buffer = reinterpret_cast<char*>(block + slotBytes + size_t(largest) * size_t(k));
    stream->link = link;
    stream->ident = ident;
    stream->subchannels = subchannels;
    stream->largest = largest;
    stream->Send = StreamSendOp;
    stream->next = link->streams;
    link->streams = stream;
    return stream;
}

void NetGameLinkDestroyStream(NetGameLinkRef* link, NetGameLinkStream* stream)
{
    for (NetGameLinkStream** at = &link->streams; *at != nullptr; at = &(*at)->next)
    {
        if (*at != stream)
            continue;
        *at = stream->next;
        LinkFree(link, stream->slots);
        LinkFree(link, stream->sendBuffer);
        LinkFree(link, stream->historyBuffer);
        LinkFree(link, stream);
        return;
    }
}

// Queues a message and tries to send it at once. Returns its length, 0 when there is no room for
// now, or -1 when the stream has no link or the message is too long. A null message asks how many
// bytes still fit.
int32_t NetGameLinkStreamSend(NetGameLinkStream* stream, int32_t subchannel, int32_t tag, const void* message,
                              int32_t length)
{
    if (stream->link == nullptr)
        return -1;
    if (stream->sendRead >= stream->sendUsed)
        stream->sendUsed = stream->sendRead = 0;
    const int32_t room = stream->sendCapacity - stream->sendUsed;
    if (message == nullptr)
        return room - kStreamEntryHeader > 0 ? room - kStreamEntryHeader : 0;
    if (length < 0)
        length = int32_t(strlen(static_cast<const char*>(message))) + 1;
    if (length >= stream->largest)
        return -1;
    const int32_t need = length + kStreamEntryHeader;
    // The entry must be smaller than the room: an empty buffer of 1000 takes at most 979 bytes.
    if (need >= room)
        return 0;
    uint8_t header[kStreamEntryHeader];
    LinkPutBe32(header, uint32_t(tag));
    LinkPutBe32(header + 4, 0);
    LinkPutBe32(header + 8, 0);
    LinkPutBe32(header + 12, uint32_t(length));
    LinkPutBe32(header + 16, uint32_t(subchannel));
    // Tags above this bound are also copied to the history, and a full or absent history refuses
    // the message with 0 before anything is queued.
    if (tag > 0x7E202020)
    {
        if (stream->historyUsed + need > stream->historyCapacity)
            return 0;
        std::memcpy(stream->historyBuffer + stream->historyUsed, header, sizeof header);
        std::memcpy(stream->historyBuffer + stream->historyUsed + kStreamEntryHeader, message, size_t(length));
        stream->historyUsed += need;
    }
    std::memcpy(stream->sendBuffer + stream->sendUsed, header, sizeof header);
    std::memcpy(stream->sendBuffer + stream->sendUsed + kStreamEntryHeader, message, size_t(length));
    stream->sendUsed += need;
    // One mark includes sent entries not yet reclaimed, the other leaves them out: sendUsed 900
    // with sendRead 300 gives 900 and 600.
    if (stream->sendUsed > stream->queuedHighWater)
        stream->queuedHighWater = stream->sendUsed;
    if (stream->sendUsed - stream->sendRead > stream->unsentHighWater)
        stream->unsentHighWater = stream->sendUsed - stream->sendRead;
    NetGameLinkStreamUpdate(stream->link);
    return length;
}

// Adds a chunk to its subchannel's slot and hands the message over when it is complete. Chunks
// carry no offset, so they must come in the order they were sent. Returns -1 for a short chunk or
// an unknown stream or subchannel, and -2 for a total above largest.
int32_t NetGameLinkStreamReceive(NetGameLinkRef* link, const uint8_t* chunk, int32_t length)
{
    if (length < kStreamHeader)
        return -1;
    const uint32_t ident = LinkBe32(chunk);
    NetGameLinkStream* stream = link->streams;
    while (stream != nullptr && stream->ident != ident)
        stream = stream->next;
    if (stream == nullptr)
        return -1;
    const int32_t tag = int32_t(LinkBe32(chunk + 4));
    const uint32_t word = LinkBe32(chunk + 8);
    const int32_t subchannel = int32_t(word >> 24);
    const int32_t total = int32_t(word & 0xFFFFFF);
    if (subchannel > stream->subchannels)
        return -1;
    if (total > stream->largest)
        return -2;
    NetGameLinkStreamSlotT* slot = &stream->slots[subchannel];
    // A different tag or total starts a new message and drops what was gathered of the old one.
    // Two messages alike in both are kept apart because the slot is cleared on completion.
    if (slot->tag != tag || slot->total != total)
    {
        slot->tag = tag;
        slot->total = total;
        slot->received = 0;
    }
    int32_t take = length - kStreamHeader;
    if (take > total - slot->received)
        take = total - slot->received;
    std::memcpy(slot->buffer + slot->received, chunk + kStreamHeader, size_t(take));
    slot->received += take;
    if (slot->received >= total)
    {
        // The buffer is reused by the next message on the subchannel, so the receiver must copy
        // what it wants to keep. Without a receiver the message is dropped.
        if (stream->Recv != nullptr)
            stream->Recv(stream, subchannel, tag, slot->buffer, total);
        slot->tag = 0;
        slot->total = 0;
        slot->received = 0;
    }
    return 0;
}

// Queues a packet handed in by the caller, in the layout the endpoint delivers: payload, optional
// block, kind byte. TakeArrived expects the bytes at the queue's tail, hence the copy. Returns 0
// when the packet is empty, broken, or too big for the room or maxWidth.
int32_t NetGameLinkTakePacket(NetGameLinkRef* link, const uint8_t* data, int32_t length, uint32_t arrival)
{
    NetCritEnter(&link->crit);
    const int32_t room = link->queueCapacity - link->queueUsed - kNetGamePacketHeader;
    int32_t result = 0;
    if (length >= 1 && length <= room && length <= link->comm->maxWidth)
    {
        NetGamePacket* packet = reinterpret_cast<NetGamePacket*>(link->queue + link->queueUsed);
        std::memcpy(packet->body, data, size_t(length));
        result = TakeArrived(link, length, arrival, NetTick());
    }
    NetCritLeave(&link->crit);
    return result;
}
