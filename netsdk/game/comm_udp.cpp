/*
 * Carries packets between two peers over UDP, as a reliable stream kept in order and an unreliable
 * one beside it. CommUDPSend fills an output ring, CommUDPFlushOutput packs entries into
 * datagrams, and acknowledgements free them. Dispatch matches incoming datagrams to endpoints, and
 * CommUDPDeliver fills the input ring that CommUDPPeek and CommUDPRecv read. The endpoints form
 * one global list under one lock and may share sockets. Timers run inside Dispatch, so the link
 * moves on only while the socket callback, CommUDPUpdate or another caller drives it.
 */
#include "netsdk/game/comm_udp.h"

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/net_string.h"
#include "netsdk/base/socket_layer.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <netinet/in.h>

namespace
{
constexpr uint32_t kCommUdpMemId = NetSelector("cudp");
constexpr uint32_t kCommCallbackPeriodMs = 100;
// Redundancy levels are compared with a sequence word whose top four bits hold the sub-packet
// count. This start value lets a datagram grow to two sub-packets by repeats.
constexpr uint32_t kRedundancyStart = 0x20000000;
// Two four-byte client ids, the sender's first, then the receiver's.
constexpr int32_t kIdsBytes = 8;
constexpr int32_t kIdleEventMs = 250;
// Bits of eventMask. Several can be set when the callback is called.
constexpr uint32_t kEventData = 1;
constexpr uint32_t kEventCallback = 2;
constexpr uint32_t kEventIdle = 4;
} // namespace

struct CommUDPRef
{
    // Must stay the first member, because Endpoint casts a CommRef pointer straight to this type.
    CommRef common;
    CommUDPRef* next;
    SocketRecord* socket;
    sockaddr destination;
    int32_t state;
    // Hash of the text behind '#' in the address. Control datagrams carry it in the
    // acknowledgement word, so both sides must use the same text.
    uint32_t ident;
    // With 1, every datagram carries both client ids and is matched by them as well as by its
    // address.
    int32_t metaType;
    uint32_t clientId;
    uint32_t remoteClientId;
    int32_t inEntrySize, inRingSize;
    // Byte offsets into the ring: packets are written at the head and read at the tail. Equal
    // offsets mean empty, so one slot always stays free to tell full from empty.
    int32_t inHead, inTail;
    uint8_t* inRing;
    // The next reliable number expected; everything before it has arrived.
    uint32_t recvSeq;
    uint32_t unreliableRecvSeq;
    // The value of recvSeq when an acknowledgement last went out. A difference means that one is
    // owed.
    uint32_t lastAckSent;
    int32_t bytesSinceAck;
    int32_t outEntrySize, outRingSize;
    // From outTail to outNext lie packets sent but not acknowledged, from outNext to outHead those
    // not yet sent. outNext must never fall behind outTail.
    int32_t outHead, outTail, outNext;
    uint8_t* outRing;
    uint32_t sendSeq;
    uint32_t unreliableSendSeq;
    int32_t lastError;
    uint32_t lastSend, lastRecv;
    uint32_t lastIdle;
    // Above zero while user code runs, which keeps the callback and the observer from being
    // entered again.
    int32_t callbackDepth;
    uint32_t eventMask;
    CommEventT callback;
};

namespace
{
struct CommUdpModule
{
    NetCritT crit;
    int32_t endpoints = 0;
    CommUDPRef* list = nullptr;
    // Socket events that found the lock taken. CommUDPSend reads the count to catch up on them.
    int32_t missed = 0;
    // Shared by all endpoints, so loss on one link also raises the repeats on the others.
    uint32_t redundancyLevel = kRedundancyStart;
};

CommUdpModule g_commUdp;

CommUDPRef* Endpoint(CommRef* ref)
{
    return reinterpret_cast<CommUDPRef*>(ref);
}

uint32_t GetBe32(const uint8_t* b)
{
    return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
}

void PutBe32(uint8_t* b, uint32_t value)
{
    b[0] = uint8_t(value >> 24), b[1] = uint8_t(value >> 16), b[2] = uint8_t(value >> 8), b[3] = uint8_t(value);
}

// Queue entries: length, tick, meta type, sequence word, acknowledgement word, payload.
struct EntryHeader
{
    int32_t length;
    uint32_t tick;
    uint32_t meta;
    uint32_t seq;
    uint32_t ack;
};
// EntryData finds the payload by the constant, so the struct must have exactly that size.
static_assert(sizeof(EntryHeader) == kCommUdpEntryHeader);

EntryHeader* OutEntry(CommUDPRef* ep, int32_t offset)
{
    return reinterpret_cast<EntryHeader*>(ep->outRing + offset);
}

EntryHeader* InEntry(CommUDPRef* ep, int32_t offset)
{
    return reinterpret_cast<EntryHeader*>(ep->inRing + offset);
}

uint8_t* EntryData(EntryHeader* entry)
{
    return reinterpret_cast<uint8_t*>(entry) + kCommUdpEntryHeader;
}

int32_t OutStep(const CommUDPRef* ep, int32_t offset)
{
    offset += ep->outEntrySize;
    return offset >= ep->outRingSize ? 0 : offset;
}

// Steps back one entry with wrap: with 128-byte entries in a 1024-byte ring, offset 0 leads to
// 896.
int32_t OutBack(const CommUDPRef* ep, int32_t offset)
{
    return (offset == 0 ? ep->outRingSize : offset) - ep->outEntrySize;
}

int32_t InStep(const CommUDPRef* ep, int32_t offset)
{
    offset += ep->inEntrySize;
    return offset >= ep->inRingSize ? 0 : offset;
}

int32_t OutQueued(const CommUDPRef* ep)
{
    // Adding the ring size keeps the difference from going negative. With head 128, tail 896, ring
    // 1024 and entries of 128, the result is 256 / 128 = 2.
    return ((ep->outHead - ep->outTail + ep->outRingSize) % ep->outRingSize) / ep->outEntrySize;
}

int32_t InQueued(const CommUDPRef* ep)
{
    return ((ep->inHead - ep->inTail + ep->inRingSize) % ep->inRingSize) / ep->inEntrySize;
}

// Compares with the other endpoints only, so the answer is the same whether or not this one is
// still in the list.
bool IsShared(const CommUDPRef* ep, const SocketRecord* socket)
{
    for (const CommUDPRef* other = g_commUdp.list; other != nullptr; other = other->next)
    {
        if (other != ep && other->socket == socket)
            return true;
    }
    return false;
}

// Forgets the socket without closing it; closing is up to ReleaseSocket.
void ClearSocket(CommUDPRef* ep)
{
    ep->socket = nullptr;
    ep->common.socket = nullptr;
    ep->common.hostAddr = 0;
    ep->common.hostPort = 0;
}

void ResetQueues(CommUDPRef* ep)
{
    const uint32_t now = NetTick();
    ep->inHead = ep->inTail = 0;
    ep->outHead = ep->outTail = ep->outNext = 0;
    ep->recvSeq = kCommUdpFirstSeq;
    ep->unreliableRecvSeq = kCommUdpFirstUnreliable;
    ep->sendSeq = kCommUdpFirstSeq;
    ep->unreliableSendSeq = kCommUdpFirstUnreliable;
    ep->lastAckSent = 0;
    ep->bytesSinceAck = 0;
    // Five seconds in the past, so the one-second connect timer is already due the first time it
    // is checked.
    ep->lastSend = now - 5000;
    ep->lastRecv = now - 5000;
    ep->lastIdle = now;
}

// Sends one datagram of the kind or sequence word with the payload to the address (the
// destination when null): the total sent, or -1 with the socket's result kept.
int32_t CommUDPSendDatagram(CommUDPRef* ep, uint32_t seqWord, uint32_t ack, const uint8_t* payload, int32_t length,
                     const sockaddr* to = nullptr)
{
    // No socket, as before a listen or connect, counts as a failed send and leaves lastError
    // alone.
    if (ep->socket == nullptr)
        return -1;
    uint8_t datagram[8 + kCommUdpDatagramMax + kIdsBytes];
    int32_t total = length + 8;
    // The low 24 bits hold either a control kind or a packet's sequence number; the top byte holds
    // the sub-packet count and the meta type.
    const uint32_t kind = seqWord & 0xFFFFFF;
    if (length > 0)
        std::memcpy(datagram + 8, payload, size_t(length));
    if (ep->metaType == 1)
    {
        // Connect and poke start with the sender's client id, and the id pair goes behind it. A
        // connect with its 4-byte payload has its header in bytes 0 to 7, the client id in 8 to 11
        // and the pair in 12 to 19, 20 bytes in all.
        const int32_t at = (kind == kCommUdpConnect || kind == kCommUdpPoke) && length >= 4 ? 4 : 0;
        std::memmove(datagram + 8 + at + kIdsBytes, datagram + 8 + at, size_t(length - at));
        PutBe32(datagram + 8 + at, ep->clientId);
        PutBe32(datagram + 8 + at + 4, ep->remoteClientId);
        // Sets the meta type in bits 24 to 27 to 1, which tells Dispatch to take the ids out
        // again.
        seqWord |= 1u << 24;
        total += kIdsBytes;
    }
    PutBe32(datagram, seqWord);
    PutBe32(datagram + 4, ack);
    // Works on a copy, because the tick written below must not end up in the stored destination.
    sockaddr target = to != nullptr ? *to : ep->destination;
    const uint32_t now = NetTick();
    uint8_t* stamp = reinterpret_cast<uint8_t*>(&target);
    // Bytes 8 to 11 of an IPv4 address are padding and carry the tick here. Dispatch reads the
    // arrival tick from the same place.
    PutBe32(stamp + 8, now);
    const int32_t sent =
        SocketSendto(ep->socket, reinterpret_cast<const char*>(datagram), total, 0, &target, sizeof target);
    // A short send counts as a failure too. The counters and lastSend stay as they were, so the
    // timers see no traffic.
    if (sent != total)
    {
        ep->lastError = sent;
        return -1;
    }
    ep->common.bytesSent += uint32_t(total);
    ep->common.packetsSent += 1;
    // 20 bytes of IP header and 8 of UDP header.
    ep->common.overheadSent += 28;
    ep->lastSend = now;
    // A datagram with a reliable number also carries an acknowledgement, so the count of
    // unacknowledged bytes starts over.
    if (kind >= kCommUdpFirstSeq)
        ep->bytesSinceAck = 0;
    return total;
}

// The ident travels in the acknowledgement word, so ep->ident must still be set when this is
// called. The client id lets IsOwnRequest recognise a datagram that came back to its sender.
int32_t SendControl(CommUDPRef* ep, uint32_t kind, bool withClientId)
{
    uint8_t id[4];
    PutBe32(id, ep->clientId);
    return CommUDPSendDatagram(ep, kind, ep->ident, id, withClientId ? 4 : 0);
}

// Appends the entry's payload and its length byte to the datagram.
void AppendSub(CommUDPRef* ep, uint8_t* payload, int32_t* length, EntryHeader* entry)
{
    std::memcpy(payload + *length, EntryData(entry), size_t(entry->length));
    // The length byte goes behind the data, so the reader can walk back from the end. Adding 10
    // bytes to a 40-byte payload puts data in 40 to 49 and the length in 50, for a new length of
    // 51.
    payload[*length + entry->length] = uint8_t(entry->length);
    *length += entry->length + 1;
    if (ep->common.sendObserver != nullptr)
        ep->common.sendObserver(&ep->common, EntryData(entry), entry->length, 0);
}

// Sends waiting packets, several to a datagram, until the queue is empty, the in-flight budget is
// spent or a send fails. The budget is the limit less the bytes sent but not acknowledged: 2048
// with 1900 outstanding leaves 148.
void CommUDPFlushOutput(CommUDPRef* ep, uint32_t now)
{
    int32_t budget = ep->common.inFlightLimit;
    for (int32_t at = ep->outTail; at != ep->outNext; at = OutStep(ep, at))
        budget -= OutEntry(ep, at)->length;
    // After 250 ms without a send, at least 256 bytes are granted, so lost acknowledgements cannot
    // stall the link for good. The difference is signed because lastSend may be newer than the
    // caller's now.
    if (budget < 256 && int32_t(now - ep->lastSend) > 250)
        budget = 256;
    else if (budget < 1)
        return;
    for (;;)
    {
        // Asks the socket layer for its largest packet, from which the header and the ids are
        // taken off.
        const int32_t maxPacket = SocketInfo(nullptr, NetSelector("maxp"), 0, nullptr, 0);
        int32_t room = maxPacket - 8 - (ep->metaType == 1 ? kIdsBytes : 0);
        if (budget < room)
            room = budget;
        int32_t taken[8];
        int32_t count = 0;
        while (ep->outNext != ep->outHead && count < 8)
        {
            EntryHeader* entry = OutEntry(ep, ep->outNext);
            room -= entry->length + 1;
            // The first packet goes whatever the room, or one larger than the budget would block
            // the queue.
            if (count > 0 && room < 1)
                break;
            taken[count++] = ep->outNext;
            ep->outNext = OutStep(ep, ep->outNext);
            // A packet too long to be a sub-packet has to be the main packet, which is the last
            // one taken.
            if (entry->length > kCommUdpSubPacketMax)
                break;
        }
        if (count == 0)
            return;
        uint8_t payload[kCommUdpDatagramMax + kIdsBytes];
        // The newest packet leads and gives the datagram its number; the older ones follow, newest
        // first. For 300, 301 and 302 the header says 302 with two sub-packets, and 300 ends up
        // last.
        EntryHeader* main = OutEntry(ep, taken[count - 1]);
        std::memcpy(payload, EntryData(main), size_t(main->length));
        int32_t length = main->length;
        uint32_t subs = 0;
        for (int32_t k = count - 2; k >= 0; --k, ++subs)
            AppendSub(ep, payload, &length, OutEntry(ep, taken[k]));
        // Older packets still wait for an acknowledgement, so copies of them fill the datagram,
        // going back from the batch towards the tail. The receiver can then close a gap without
        // asking.
        if (taken[0] != ep->outTail)
        {
            int32_t at = taken[0];
            bool reachedTail = false;
            while (!reachedTail)
            {
                at = OutBack(ep, at);
                EntryHeader* entry = OutEntry(ep, at);
                // Putting the count in the top bits makes the comparison mostly one of counts:
                // level 0x20000000 stops at two sub-packets, 0x40000000 at four.
                const uint32_t word = (main->seq & 0xFFFFFF) | (subs << 28);
                if (word > g_commUdp.redundancyLevel || entry->length > kCommUdpSubPacketMax ||
                    length + 1 + entry->length > ep->common.redundancyLimit)
                    break;
                AppendSub(ep, payload, &length, entry);
                ++subs;
                reachedTail = at == ep->outTail;
            }
            // Reaching the tail means that all outstanding packets were repeated, so the level
            // drops back. Otherwise it grows from two sub-packets to four, eight and at last
            // fifteen, the most that four bits can hold.
            if (reachedTail)
                g_commUdp.redundancyLevel = kRedundancyStart;
            else if (g_commUdp.redundancyLevel < 0x80000000u)
                g_commUdp.redundancyLevel *= 2;
            else
                g_commUdp.redundancyLevel = 0xF0000000u;
        }
        ep->lastAckSent = ep->recvSeq;
        // The acknowledgement names the last packet received in order. If the send fails, the
        // packets already count as sent, and a negative acknowledgement or the keepalive brings
        // them out again.
        if (CommUDPSendDatagram(ep, (main->seq & 0xFFFFFF) | (subs << 28), ep->recvSeq - 1, payload, length) < 0)
            return;
        // Repeated packets and length bytes use up the budget too.
        budget -= length;
        if (budget < 1)
            return;
    }
}

void CommUDPSendKeepAlive(CommUDPRef* ep, uint32_t now)
{
    // When all is sent but not all is acknowledged, the newest packet goes out again instead of an
    // empty one. The flush then adds older packets as repeats.
    if (ep->outTail != ep->outHead && ep->outNext == ep->outHead)
    {
        ep->outNext = OutBack(ep, ep->outNext);
        CommUDPFlushOutput(ep, now);
        return;
    }
    // An empty packet bears the next unused number, which is not used up by it. It delivers the
    // acknowledgement, and the receiver queues nothing for it.
    CommUDPSendDatagram(ep, ep->sendSeq, ep->recvSeq - 1, nullptr, 0);
    ep->lastAckSent = ep->recvSeq;
}

// Frees the output entries up to and including ack. A negative acknowledgement names the packet
// the peer still wants, so it confirms those before it: for 300 it frees up to 299 and sends again
// from 300.
void CommUDPProcessAck(CommUDPRef* ep, uint32_t ack, bool negative, uint32_t now)
{
    const uint32_t acked = negative ? ack - 1 : ack;
    // The range check ignores values below the first reliable number, such as the one a peer sends
    // before it has received anything.
    while (ep->outTail != ep->outHead && acked >= kCommUdpFirstSeq &&
           SeqDiff(acked, OutEntry(ep, ep->outTail)->seq & 0xFFFFFF) >= 0)
    {
        // The keepalive may have moved outNext back onto the tail. It has to move along when that
        // entry is freed, or it would point behind the tail.
        if (ep->outNext == ep->outTail)
            ep->outNext = OutStep(ep, ep->outNext);
        ep->outTail = OutStep(ep, ep->outTail);
    }
    if (negative)
    {
        // Goes back to the oldest unacknowledged packet, so the flush sends everything from there
        // again.
        ep->outNext = ep->outTail;
        CommUDPFlushOutput(ep, now);
    }
}

// Places one packet in the input queue: 0 taken or dropped, -1 answered with a negative
// acknowledgement (the rest of its datagram is not read).
int32_t CommUDPDeliver(CommUDPRef* ep, uint32_t seq, uint32_t ack, uint32_t meta, const uint8_t* data, int32_t length,
                uint32_t arrival)
{
    // A packet that finds the queue full is dropped without moving recvSeq. A reliable one thus
    // stays unacknowledged and is sent again.
    if (InStep(ep, ep->inHead) == ep->inTail || length > ep->inEntrySize - kCommUdpEntryHeader)
        return 0;
    const bool reliable = seq >= kCommUdpFirstSeq;
    if (seq >= kCommUdpFirstUnreliable && !reliable)
    {
        const uint32_t expected = ep->unreliableRecvSeq;
        // Distance modulo 128, which copes with the wrap after 255: expected 254 and received 129
        // gives 3 missing.
        const uint32_t missing = (seq - expected) & 127;
        // A number below the expected one counts as a wrap when the distance is small. With 200
        // expected, a late 199 gives 127 and adds no loss.
        if (expected < seq || missing < 32)
            ep->common.packetsLost += missing;
        ep->unreliableRecvSeq = seq == 255 ? kCommUdpFirstUnreliable : seq + 1;
        // Unreliable packets give way when fewer than five slots are free, which keeps room for
        // reliable ones. The 1 is the slot that always stays empty.
        const int32_t free = ep->common.inputDepth - 1 - InQueued(ep);
        if (free < 5)
            return 0;
    }
    else if (reliable)
    {
        const int32_t ahead = SeqDiff(seq, ep->recvSeq);
        // A gap: the peer is asked to go back to the expected packet. The later packets of the
        // datagram would be ahead as well, so -1 tells the caller to stop.
        if (ahead > 0)
        {
            ep->common.packetsLost += uint32_t(ahead);
            CommUDPSendDatagram(ep, kCommUdpNak, ep->recvSeq, nullptr, 0);
            return -1;
        }
        // Drops repeats that have already arrived, and empty keepalives, whose acknowledgement the
        // caller has handled.
        if (ahead < 0 || length == 0)
            return 0;
    }
    else
    {
        return 0;
    }
    EntryHeader* entry = InEntry(ep, ep->inHead);
    entry->length = length;
    entry->tick = arrival;
    entry->meta = meta;
    entry->seq = seq;
    entry->ack = ack;
    if (length > 0)
        std::memcpy(EntryData(entry), data, size_t(length));
    // The head moves after the entry is complete.
    ep->inHead = InStep(ep, ep->inHead);
    if (reliable)
    {
        ep->recvSeq = SeqAdd(ep->recvSeq, 1);
        // Once enough bytes have gathered, RunTimers sends an acknowledgement without waiting for
        // its time limit.
        ep->bytesSinceAck += length;
    }
    ep->eventMask |= kEventData;
    // Skipped while user code is already running. Raising the depth also keeps RunTimers from
    // calling the event callback if the observer sends.
    if (ep->common.recvObserver != nullptr && ep->callbackDepth == 0)
    {
        ++ep->callbackDepth;
        ep->common.recvObserver(&ep->common, EntryData(entry), length, arrival);
        --ep->callbackDepth;
    }
    return 0;
}

// Carries out the handshake for an endpoint that Dispatch has chosen. Each side answers the
// other's connect with an accept, and goes online on the accept to its own connect.
void CommUDPHandleControl(CommUDPRef* ep, uint32_t kind, uint32_t ack, const sockaddr* from, uint32_t now)
{
    // A connect for another game closes the endpoint; other control datagrams with a foreign ident
    // are ignored.
    if (ack != ep->ident)
    {
        if (kind == kCommUdpConnect)
            ep->state = kCommUdpClosed;
        return;
    }
    ep->lastRecv = now - 1000;
    if (kind == kCommUdpConnect || kind == kCommUdpPoke)
    {
        ep->common.peerAddr = SockaddrInGetAddr(from);
        ep->common.peerPort = SockaddrInGetPort(from);
        // The answer does not change the state: being asked does not yet show that the peer hears
        // this side.
        SendControl(ep, kCommUdpAccept, false);
    }
    else if (kind == kCommUdpAccept && ep->state == kCommUdpConnecting)
    {
        ep->common.peerAddr = SockaddrInGetAddr(from);
        ep->common.peerPort = SockaddrInGetPort(from);
        ep->state = kCommUdpOnline;
    }
    else if (kind == kCommUdpDisconnect && ep->state == kCommUdpOnline)
    {
        ep->state = kCommUdpClosed;
    }
}

// The data packets of one datagram: the sub-packets from its end (the oldest first), then the
// main packet. Length bytes that claim more than the datagram holds drop it whole.
void ReadDataPackets(CommUDPRef* ep, uint32_t seqWord, uint32_t ack, uint32_t meta, const uint8_t* payload,
                     int32_t length, uint32_t arrival, uint32_t now)
{
    const uint32_t seq = seqWord & 0xFFFFFF;
    const int32_t subs = int32_t(seqWord >> 28);
    // The count has four bits, so 15 entries are the most that can be filled.
    int32_t starts[16];
    int32_t lengths[16];
    int32_t end = length;
    for (int32_t k = 0; k < subs; ++k)
    {
        // Checks each length byte against what is left before it is used. With 51 bytes left and a
        // length byte of 10, the data starts at 40; with 5 left, the same byte drops the datagram
        // before anything is delivered.
        if (end < 1 || payload[end - 1] + 1 > end)
            return;
        lengths[k] = payload[end - 1];
        starts[k] = end - 1 - lengths[k];
        end = starts[k];
    }
    // The last one in the datagram is the oldest, main - subs.
    for (int32_t k = 0; k < subs; ++k)
    {
        // The same acknowledgement is applied before each packet; a repeat normally finds nothing
        // more to free.
        CommUDPProcessAck(ep, ack, false, now);
        // Numbers are counted back from the main packet: with 302 and two sub-packets they are 300
        // and 301. A negative result means the peer was asked to resend, so the rest is left.
        if (CommUDPDeliver(ep, SeqAdd(seq, -(subs - k)), ack, meta, payload + starts[k], lengths[k], arrival) < 0)
            return;
    }
    CommUDPProcessAck(ep, ack, false, now);
    // After the sub-packets are split off, end is the length of the main packet.
    CommUDPDeliver(ep, seq, ack, meta, payload, end, arrival);
}

// Does the periodic work of one endpoint: handshake repeats, waiting output, the silence limit,
// events and keepalives. Dispatch calls it for the endpoints in the list, also when nothing was
// received.
void RunTimers(CommUDPRef* ep, uint32_t now)
{
    if (ep->state == kCommUdpConnecting && int32_t(now - ep->lastSend) > 1000)
        SendControl(ep, kCommUdpConnect, true);
    if (ep->state == kCommUdpOnline)
    {
        if (ep->outNext != ep->outHead)
            CommUDPFlushOutput(ep, now);
        // Two minutes of silence end the link, but only if this side has sent within the last two
        // seconds. A process that was itself suspended therefore does not drop the link at once.
        if (now - ep->lastRecv > 120000 && now - ep->lastSend < 2000)
        {
            SendControl(ep, kCommUdpDisconnect, false);
            // Cleared after the disconnect is sent, since that datagram has to carry the ident.
            ep->ident = 0;
            ep->state = kCommUdpClosed;
        }
    }
    // A listener that was told the peer's address pokes it once a second. Without a destination
    // there is nobody to poke.
    if (ep->state == kCommUdpListening && ep->destination.sa_family == AF_INET && int32_t(now - ep->lastSend) > 1000)
        SendControl(ep, kCommUdpPoke, true);
    // An idle event is raised when nothing else is pending, at most once every 250 ms.
    if (ep->eventMask == 0 && int32_t(now - ep->lastIdle) > kIdleEventMs)
    {
        ep->eventMask = kEventIdle;
        ep->lastIdle = now;
    }
    // The callback may send, and sending can run the timers again. The depth keeps that inner run
    // from calling it a second time.
    if (ep->callbackDepth == 0 && ep->eventMask != 0)
    {
        ++ep->callbackDepth;
        if (ep->callback != nullptr)
            ep->callback(&ep->common, int32_t(ep->eventMask));
        --ep->callbackDepth;
        ep->eventMask = 0;
    }
    // With nothing left to send, a keepalive carries the acknowledgement. It goes after 100 ms if
    // either side still waits for one, after 2.5 seconds otherwise, or at once when 2048 bytes
    // have come in.
    if (ep->state == kCommUdpOnline && ep->outNext == ep->outHead)
    {
        const uint32_t quiet = now - ep->lastSend;
        const bool owed = ep->lastAckSent != ep->recvSeq || ep->outTail != ep->outHead;
        if ((quiet > 100 && owed) || quiet > 2500 || ep->bytesSinceAck >= 2048)
        {
            // Reset here as well, because a failed send does not reset it and the condition would
            // hold again on every run.
            ep->bytesSinceAck = 0;
            CommUDPSendKeepAlive(ep, now);
        }
    }
}

// A connect request or poke that names this endpoint's own client id, where the peer it waits for
// has another, is its own datagram come back: the peer's address led to this game's own port (a
// loopback address handed to a game on another host or in another network namespace). Taken as
// the peer's, it would bring the link up with the game itself and report the peer connected.
bool IsOwnRequest(const CommUDPRef* ep, const uint8_t* payload, int32_t length)
{
    // Equal ids on both sides, such as two that were never set, switch the test off, as the ids
    // then cannot tell the peers apart.
    return length >= 4 && ep->clientId != ep->remoteClientId && GetBe32(payload) == ep->clientId;
}

// The step after reading: matching, control handling, data, timers, port change and accept.
void Dispatch(SocketRecord* socket, uint8_t* datagram, int32_t received, const sockaddr* from)
{
    // Anything shorter than the header, including a length of 0, only runs the timers.
    const bool read = received >= 8;
    uint32_t seqWord = 0, ack = 0, meta = 0, kind = 0;
    uint32_t firstId = 0, secondId = 0;
    bool haveIds = false;
    int32_t length = 0;
    uint8_t* payload = datagram + 8;
    uint32_t arrival = 0;
    if (read)
    {
        const uint32_t word = GetBe32(datagram);
        // The first word splits into three parts: 0x2100012E has two sub-packets, meta type 1 and
        // number 0x12E, which is 302. The meta type is taken out of seqWord so that later
        // comparisons do not see it.
        meta = (word >> 24) & 0xF;
        seqWord = word & 0xF0FFFFFFu;
        kind = seqWord & 0xFFFFFF;
        ack = GetBe32(datagram + 4);
        length = received - 8;
        arrival = GetBe32(reinterpret_cast<const uint8_t*>(from) + 8);
        // Mirrors the layout in CommUDPSendDatagram, where the ids of connect and poke stand
        // behind the client id.
        const int32_t at = kind == kCommUdpConnect || kind == kCommUdpPoke ? 4 : 0;
        if (meta == 1 && length > 7 && length >= at + kIdsBytes)
        {
            firstId = GetBe32(payload + at);
            secondId = GetBe32(payload + at + 4);
            // Closes the gap left by the ids, so the code below sees the same payload with and
            // without them. This changes the caller's buffer.
            std::memmove(payload + at, payload + at + kIdsBytes, size_t(length - at - kIdsBytes));
            length -= kIdsBytes;
            haveIds = true;
        }
    }
    const bool control = kind == kCommUdpConnect || kind == kCommUdpAccept || kind == kCommUdpDisconnect ||
                         kind == kCommUdpPoke;
    CommUDPRef* accepting = nullptr;
    bool consumed = false;
    for (CommUDPRef* ep = g_commUdp.list; ep != nullptr; ep = ep->next)
    {
        const uint32_t now = NetTick();
        bool skipTimers = false;
        // One datagram goes to one endpoint. Once it is consumed, the rest of the loop just runs
        // timers.
        if (read && !consumed)
        {
            // Remembers the first listener that waits for this ident. It is used after the loop,
            // and only if no connected endpoint took the datagram.
            if (accepting == nullptr && ep->state == kCommUdpListening && ep->socket == socket &&
                (kind == kCommUdpConnect || kind == kCommUdpAccept) && ack == ep->ident &&
                !(kind == kCommUdpConnect && IsOwnRequest(ep, payload, length)))
                accepting = ep;
            // Several endpoints can share a socket, so the sender's address decides which one is
            // meant.
            bool belongs = ep->state != kCommUdpListening && ep->state != kCommUdpClosed && ep->socket == socket &&
                           from->sa_family == AF_INET && ep->destination.sa_family == AF_INET &&
                           SockaddrCompare(&ep->destination, from) == 0;
            // With meta type 1 the pair must match crosswise: the sender's first id is the remote
            // one here.
            if (belongs && meta == 1)
                belongs = haveIds && firstId == ep->remoteClientId && secondId == ep->clientId;
            else if (belongs && (kind == kCommUdpConnect || kind == kCommUdpPoke))
                belongs = ack == ep->ident && !IsOwnRequest(ep, payload, length);
            if (belongs)
            {
                ep->common.bytesReceived += uint32_t(length);
                ep->common.packetsReceived += 1;
                // The first data packet shows that the peer is already online, so the link comes
                // up even if its accept was lost.
                if (ep->state == kCommUdpConnecting && (seqWord == kCommUdpFirstUnreliable || seqWord == kCommUdpFirstSeq))
                    ep->state = kCommUdpOnline;
                if (control)
                {
                    CommUDPHandleControl(ep, kind, ack, from, now);
                    consumed = true;
                }
                else if (ep->state != kCommUdpOnline)
                {
                    skipTimers = true;
                }
                else
                {
                    ep->lastRecv = arrival;
                    // A negative acknowledgement has no data; its number is the packet to resume
                    // from.
                    if (kind == kCommUdpNak)
                        CommUDPProcessAck(ep, ack, true, now);
                    else
                        ReadDataPackets(ep, seqWord, ack, meta, payload, length, arrival, now);
                    consumed = true;
                }
            }
        }
        if (!skipTimers)
            RunTimers(ep, now);
    }
    // What follows is for handshake datagrams that no endpoint claimed.
    if (!read || consumed || !control || kind == kCommUdpDisconnect || from->sa_family != AF_INET)
        return;
    // A peer behind a router that moved its port: the endpoint waiting for that ident follows it.
    for (CommUDPRef* ep = g_commUdp.list; ep != nullptr; ep = ep->next)
    {
        if ((ep->state != kCommUdpConnecting && ep->state != kCommUdpListening) ||
            ep->destination.sa_family != AF_INET || ep->ident != ack)
            continue;
        // Same address but another port. The next connect or poke then goes to the new port.
        if (ep->socket == socket && SockaddrInGetAddr(&ep->destination) == SockaddrInGetAddr(from) &&
            SockaddrInGetPort(&ep->destination) != SockaddrInGetPort(from))
        {
            std::memcpy(&ep->destination, from, sizeof ep->destination);
            // Clears the padding, which held the arrival tick and is not part of the address.
            std::memset(reinterpret_cast<uint8_t*>(&ep->destination) + 8, 0, 8);
        }
        break;
    }
    if (accepting != nullptr && kind != kCommUdpPoke)
    {
        const uint32_t address = SockaddrInGetAddr(&accepting->destination);
        // A listener that was given a peer address takes requests from that address alone; one
        // without takes the first that fits.
        if (accepting->destination.sa_family != AF_INET || address == 0 || address == SockaddrInGetAddr(from))
        {
            // Set before the control step, which takes an accept only while connecting. After a
            // connect, the endpoint sends its own connect from the timers.
            accepting->state = kCommUdpConnecting;
            if (accepting->destination.sa_family != AF_INET || address == 0)
            {
                std::memcpy(&accepting->destination, from, sizeof accepting->destination);
                std::memset(reinterpret_cast<uint8_t*>(&accepting->destination) + 8, 0, 8);
            }
            CommUDPHandleControl(accepting, kind, ack, from, NetTick());
        }
    }
}

// Reads one datagram from the endpoints' sockets and handles it; with none, runs the timers.
// Module lock held. 1 when a datagram was read.
int32_t CommUDPProcess()
{
    uint8_t datagram[kCommUdpDatagramMax + 16];
    sockaddr from{};
    SocketRecord* socket = nullptr;
    int32_t received = 0;
    for (CommUDPRef* ep = g_commUdp.list; ep != nullptr && received <= 0; ep = ep->next)
    {
        if (ep->socket == nullptr)
            continue;
        // A shared socket is read once per pass, by the first endpoint in the list that uses it.
        bool tried = false;
        for (CommUDPRef* before = g_commUdp.list; before != ep && !tried; before = before->next)
            tried = before->socket == ep->socket;
        if (tried)
            continue;
        int32_t fromLength = sizeof from;
        received = SocketRecvfrom(ep->socket, reinterpret_cast<char*>(datagram), kCommUdpDatagramMax, 0, &from,
                                  &fromLength);
        socket = ep->socket;
    }
    if (received <= 0)
    {
        // Runs the timers although nothing came in. Callers repeat until 0 is returned, so each
        // round ends with a timer run.
        Dispatch(nullptr, datagram, 0, &from);
        return 0;
    }
    Dispatch(socket, datagram, received, &from);
    return 1;
}

int32_t CommUDPSocketEvent(SocketRecord*, int32_t, uintptr_t)
{
    // Tries the lock instead of waiting for it. A missed event is counted, and CommUDPSend or a
    // later call reads the data.
    if (NetCritTry(&g_commUdp.crit) == 0)
    {
        ++g_commUdp.missed;
        return 0;
    }
    g_commUdp.missed = 0;
    // Empties the sockets, as one event can stand for several datagrams.
    while (CommUDPProcess() != 0)
    {
    }
    NetCritLeave(&g_commUdp.crit);
    return 0;
}

struct AddressText
{
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t second = 0;
    // Bits for what was found: 1 the address, 2 the port, 4 the second port.
    int32_t mask = 0;
};

// Splits the address text and, as a side effect, replaces ep->ident when there is a '#'. Callers
// keep the old value so they can restore it on a refusal.
AddressText ParseAddress(CommUDPRef* ep, const char* text)
{
    AddressText parsed;
    parsed.mask = AddrPortParse(&parsed.address, &parsed.port, &parsed.second, text);
    const char* hash = text != nullptr ? strchr(text, '#') : nullptr;
    if (hash != nullptr)
        ep->ident = NetStringHash(hash + 1);
    return parsed;
}

sockaddr BindAddress(uint16_t port)
{
    sockaddr bindTo{};
    SockaddrInit(&bindTo, AF_INET);
    SockaddrInSetPort(&bindTo, port);
    uint8_t local[8] = {};
    // Binds to the local address if the socket layer gives one; it is read from bytes 4 to 7 of
    // the socket address. Otherwise the address stays unset.
    if (SocketInfo(nullptr, NetSelector("ladr"), 0, local, sizeof local) == 0)
        SockaddrInSetAddr(&bindTo, GetBe32(local + 4));
    return bindTo;
}

// Another endpoint's socket bound to this port that the new one may share.
SocketRecord* FindSharedSocket(const CommUDPRef* ep, const sockaddr* bindTo)
{
    for (const CommUDPRef* other = g_commUdp.list; other != nullptr; other = other->next)
    {
        if (other == ep || other->socket == nullptr)
            continue;
        sockaddr bound{};
        SocketInfo(other->socket, NetSelector("bind"), 0, &bound, sizeof bound);
        if (SockaddrInGetPort(&bound) != SockaddrInGetPort(bindTo))
            continue;
        // With the port equal, a virtual socket, a request without a fixed address or an identical
        // address allows sharing.
        if (SocketInfo(other->socket, NetSelector("virt"), 0, nullptr, 0) == 1 || SockaddrInGetAddr(bindTo) == 0 ||
            SockaddrCompare(&bound, bindTo) == 0)
            return other->socket;
    }
    return nullptr;
}

void RecordSocket(CommUDPRef* ep, SocketRecord* socket)
{
    ep->socket = socket;
    ep->common.socket = socket;
    ep->common.hostAddr = SocketGetLocalAddr();
    sockaddr bound{};
    // The port is read back from the socket, since binding to port 0 leaves the choice to the
    // system.
    SocketInfo(socket, NetSelector("bind"), 0, &bound, sizeof bound);
    ep->common.hostPort = SockaddrInGetPort(&bound);
    SocketCallback(socket, kSocketCallbackOnArrival, kCommCallbackPeriodMs, 0, CommUDPSocketEvent);
}

// Takes over the fresh socket: it is either bound and kept or closed on the way out, so the caller
// must not close it.
int32_t CommUDPStartListen(CommUDPRef* ep, SocketRecord* fresh, uint16_t port)
{
    if (ep->state != kCommUdpIdle)
    {
        SocketClose(fresh);
        return kCommBadState;
    }
    ClearSocket(ep);
    ResetQueues(ep);
    // Without a destination the timers send no poke. CommUDPListen sets one afterwards if the
    // address names a peer.
    std::memset(&ep->destination, 0, sizeof ep->destination);
    sockaddr bindTo = BindAddress(port);
    if (SocketRecord* shared = FindSharedSocket(ep, &bindTo))
    {
        // The socket in use already has its event callback from the endpoint that opened it, so
        // the fresh one is not needed.
        SocketClose(fresh);
        ep->socket = shared;
        ep->common.socket = shared;
        ep->common.hostAddr = SocketGetLocalAddr();
        ep->common.hostPort = port;
        ep->state = kCommUdpListening;
        return 0;
    }
    int32_t bound = SocketBind(fresh, &bindTo, sizeof bindTo);
    if (bound != 0)
    {
        // The wanted port is taken, so any free one will do. Dispatch lets a waiting peer follow a
        // changed port.
        SockaddrInSetPort(&bindTo, 0);
        bound = SocketBind(fresh, &bindTo, sizeof bindTo);
    }
    if (bound != 0)
    {
        // The endpoint stays failed until CommUDPUnlisten makes it idle again; listen and connect
        // both ask for the idle state.
        ep->state = kCommUdpFailed;
        SocketClose(fresh);
        return bound == SOCKERR_INVALID ? kCommBindInvalid : kCommBindFailed;
    }
    RecordSocket(ep, fresh);
    ep->state = kCommUdpListening;
    return 0;
}

// Sends each sent but unacknowledged packet once more.
void ResendUnacknowledged(CommUDPRef* ep)
{
    if (ep->state != kCommUdpOnline || ep->outTail == ep->outNext)
        return;
    // Moving outNext back also takes these packets out of the in-flight count, so the flush starts
    // with the full budget.
    ep->outNext = ep->outTail;
    CommUDPFlushOutput(ep, NetTick());
}

// Lets go of the socket: a disconnect when online, then closes it unless another endpoint uses it.
void ReleaseSocket(CommUDPRef* ep)
{
    if (ep->socket == nullptr)
        return;
    // Must come before the ident is cleared and the socket closed, as the datagram needs both.
    if (ep->state == kCommUdpOnline)
        SendControl(ep, kCommUdpDisconnect, false);
    ep->ident = 0;
    if (!IsShared(ep, ep->socket))
        SocketClose(ep->socket);
    ClearSocket(ep);
}

void FreeEndpoint(CommUDPRef* ep)
{
    // Copied first, because the last free releases the structure they are stored in.
    const uint32_t group = ep->common.memGroup;
    const uintptr_t userData = ep->common.memGroupUserData;
    // A ring can be null when CommUDPConstruct failed halfway.
    if (ep->inRing != nullptr)
        NetMemFree(ep->inRing, kCommUdpMemId, group, userData);
    if (ep->outRing != nullptr)
        NetMemFree(ep->outRing, kCommUdpMemId, group, userData);
    NetMemFree(ep, kCommUdpMemId, group, userData);
}
} // namespace

// Reliable numbers run from 256 to 0xFFFFFF and wrap within that range: 0xFFFFFF plus 1 is 256,
// and 256 minus 1 is 0xFFFFFF. A negative count steps back.
uint32_t SeqAdd(uint32_t sequence, int32_t count)
{
    const int64_t value = (int64_t(sequence) + count + 0xFFFE00) % 0xFFFF00;
    return uint32_t((value < 0 ? value + 0xFFFF00 : value) + 256);
}

// The shortest way from b to a around the ring, positive when a is newer. For a = 256 and b =
// 0xFFFFFF the result is 1.
int32_t SeqDiff(uint32_t a, uint32_t b)
{
    return int32_t(uint32_t(a - b + 0x17FFE80u) % 0xFFFF00u) - 0x7FFF80;
}

// Adds the 20-byte header, 8 bytes for the ids and rounding up to a multiple of four. A width of
// 100 gives 131, cut to 128, which leaves 108 for the payload.
int32_t CommUDPEntrySize(int32_t maxWidth)
{
    return (maxWidth + 31) & 0x7FFC;
}

CommRef* CommUDPConstruct(int32_t maxWidth, int32_t inputDepth, int32_t outputDepth)
{
    // The upper limits match the 16-bit and 8-bit fields below. A depth of 2 is the least that
    // works, since one slot stays empty.
    if (maxWidth < 1 || maxWidth > 0xFFFF || inputDepth < 2 || inputDepth > 255 || outputDepth < 2 ||
        outputDepth > 255)
        return nullptr;
    uint32_t group = 0;
    uintptr_t userData = 0;
    NetMemGroupQuery(&group, &userData);
    CommUDPRef* ep = static_cast<CommUDPRef*>(NetMemAlloc(sizeof(CommUDPRef), kCommUdpMemId, group, userData));
    if (ep == nullptr)
        return nullptr;
    // Zeroed before the rings are allocated, so FreeEndpoint can tell which of them exist.
    std::memset(ep, 0, sizeof *ep);
    ep->common.memGroup = group;
    ep->common.memGroupUserData = userData;
    ep->inEntrySize = ep->outEntrySize = CommUDPEntrySize(maxWidth);
    ep->inRingSize = ep->inEntrySize * inputDepth;
    ep->outRingSize = ep->outEntrySize * outputDepth;
    ep->inRing = static_cast<uint8_t*>(NetMemAlloc(size_t(ep->inRingSize), kCommUdpMemId, group, userData));
    ep->outRing = static_cast<uint8_t*>(NetMemAlloc(size_t(ep->outRingSize), kCommUdpMemId, group, userData));
    if (ep->inRing == nullptr || ep->outRing == nullptr)
    {
        FreeEndpoint(ep);
        return nullptr;
    }
    CommRef& common = ep->common;
    common.Construct = CommUDPConstruct;
    common.Destroy = CommUDPDestroy;
    common.Resolve = CommUDPResolve;
    common.Unresolve = CommUDPUnresolve;
    common.Listen = CommUDPListen;
    common.Unlisten = CommUDPUnlisten;
    common.Connect = CommUDPConnect;
    common.Unconnect = CommUDPUnconnect;
    common.Callback = CommUDPCallback;
    common.Status = CommUDPStatus;
    common.Control = CommUDPControl;
    common.Tick = CommUDPTick;
    common.Send = CommUDPSend;
    common.Peek = CommUDPPeek;
    common.Recv = CommUDPRecv;
    common.maxWidth = uint16_t(maxWidth);
    common.inputDepth = uint8_t(inputDepth);
    common.outputDepth = uint8_t(outputDepth);
    common.inFlightLimit = 2048;
    common.redundancyLimit = 64;
    ep->state = kCommUdpIdle;
    ResetQueues(ep);
    if (g_commUdp.endpoints++ == 0)
    {
        // The lock is built again for the first endpoint, because destroying the last one killed
        // it.
        new (&g_commUdp.crit) NetCritT();
        NetCritInit(&g_commUdp.crit, "commudp-global");
    }
    NetCritEnter(&g_commUdp.crit);
    // Linked when it is fully set up, since a socket event on another endpoint walks the list and
    // runs its timers.
    ep->next = g_commUdp.list;
    g_commUdp.list = ep;
    NetCritLeave(&g_commUdp.crit);
    return &ep->common;
}

// Sends outstanding packets once more, takes the endpoint off the list, says goodbye to the peer
// and frees the memory. The pointer is invalid afterwards; null is accepted.
void CommUDPDestroy(CommRef* ref)
{
    if (ref == nullptr)
        return;
    CommUDPRef* ep = Endpoint(ref);
    NetCritEnter(&g_commUdp.crit);
    ResendUnacknowledged(ep);
    // Walks the links rather than the entries, so removing the first one needs no special case.
    for (CommUDPRef** link = &g_commUdp.list; *link != nullptr; link = &(*link)->next)
    {
        if (*link == ep)
        {
            *link = ep->next;
            break;
        }
    }
    ReleaseSocket(ep);
    NetCritLeave(&g_commUdp.crit);
    FreeEndpoint(ep);
    // The lock goes with the last endpoint, after it has been left.
    if (--g_commUdp.endpoints == 0)
        NetCritKill(&g_commUdp.crit);
}

// Name resolution is not offered; the entry fills the operation table and reports failure.
int32_t CommUDPResolve(CommRef*, const char*, char*, int32_t, char)
{
    return -1;
}

void CommUDPUnresolve(CommRef*)
{
}

int32_t CommUDPListen(CommRef* ref, const char* address)
{
    CommUDPRef* ep = Endpoint(ref);
    NetCritEnter(&g_commUdp.crit);
    const uint32_t identBefore = ep->ident;
    const AddressText parsed = ParseAddress(ep, address);
    // A port is required to listen, while the peer's address is optional.
    if ((parsed.mask & 2) == 0)
    {
        ep->ident = identBefore;
        NetCritLeave(&g_commUdp.crit);
        return kCommBadAddress;
    }
    SocketRecord* fresh = SocketOpen(AF_INET, kSocketDatagram, 0);
    if (fresh == nullptr)
    {
        NetCritLeave(&g_commUdp.crit);
        return kCommNoSocket;
    }
    const int32_t result = CommUDPStartListen(ep, fresh, parsed.port);
    if (result != 0)
        ep->ident = identBefore; // a refused listen leaves the game it waits for alone
    if (result == 0 && (parsed.mask & 1) != 0)
    {
        // Done after CommUDPStartListen, which clears the destination. Without a second port the
        // peer is expected one above: listening on 5000 looks for it on 5001, the port
        // CommUDPConnect picks by the same rule.
        SockaddrInit(&ep->destination, AF_INET);
        SockaddrInSetAddr(&ep->destination, parsed.address);
        SockaddrInSetPort(&ep->destination,
                          (parsed.mask & 4) != 0 ? uint16_t(parsed.second) : uint16_t(parsed.port + 1));
    }
    ep->lastError = 0;
    NetCritLeave(&g_commUdp.crit);
    return result;
}

int32_t CommUDPConnect(CommRef* ref, const char* address)
{
    CommUDPRef* ep = Endpoint(ref);
    NetCritEnter(&g_commUdp.crit);
    const uint32_t identBefore = ep->ident;
    const AddressText parsed = ParseAddress(ep, address);
    // Connecting needs both the address and the port.
    if ((parsed.mask & 3) != 3)
    {
        ep->ident = identBefore;
        NetCritLeave(&g_commUdp.crit);
        return kCommBadAddress;
    }
    uint16_t local = parsed.port;
    uint16_t remote = uint16_t(parsed.second);
    // With two ports the first is local and the second remote. With one, it is the remote port and
    // the local one is the next: 5000 gives 5001 here.
    if ((parsed.mask & 4) == 0)
    {
        remote = parsed.port;
        local = uint16_t(parsed.port + 1);
    }
    if (ep->state != kCommUdpIdle)
    {
        ep->ident = identBefore;
        NetCritLeave(&g_commUdp.crit);
        return kCommBadState;
    }
    sockaddr bindTo = BindAddress(local);
    SocketRecord* socket = FindSharedSocket(ep, &bindTo);
    if (socket == nullptr)
    {
        socket = SocketOpen(AF_INET, kSocketDatagram, 0);
        if (socket == nullptr)
        {
            NetCritLeave(&g_commUdp.crit);
            return kCommNoSocket;
        }
        if (SocketBind(socket, &bindTo, sizeof bindTo) != 0)
        {
            // Falls back to a port chosen by the system when the wanted one cannot be bound.
            SockaddrInSetPort(&bindTo, 0);
            if (SocketBind(socket, &bindTo, sizeof bindTo) != 0)
            {
                SocketClose(socket);
                NetCritLeave(&g_commUdp.crit);
                return kCommBindFailed;
            }
        }
    }
    // The endpoint's queues and destination change only after the socket is ready, so a failure
    // above leaves them as they were.
    ClearSocket(ep);
    ResetQueues(ep);
    SockaddrInit(&ep->destination, AF_INET);
    SockaddrInSetAddr(&ep->destination, parsed.address);
    SockaddrInSetPort(&ep->destination, remote);
    ep->lastError = 0;
    RecordSocket(ep, socket);
    // Nothing is sent here; the next timer run sends the first connect.
    ep->state = kCommUdpConnecting;
    NetCritLeave(&g_commUdp.crit);
    return 0;
}

// Ends listening and connections alike. It is the way back to idle from any state, including
// closed and failed, and so comes before a new listen or connect.
int32_t CommUDPUnlisten(CommRef* ref)
{
    CommUDPRef* ep = Endpoint(ref);
    NetCritEnter(&g_commUdp.crit);
    ResendUnacknowledged(ep);
    ReleaseSocket(ep);
    ep->state = kCommUdpIdle;
    NetCritLeave(&g_commUdp.crit);
    return 0;
}

int32_t CommUDPUnconnect(CommRef* ref)
{
    return CommUDPUnlisten(ref);
}

int32_t CommUDPCallback(CommRef* ref, CommEventT callback)
{
    CommUDPRef* ep = Endpoint(ref);
    NetCritEnter(&g_commUdp.crit);
    ep->callback = callback;
    // Raises an event so that the new callback is called on the next timer run, even without data.
    ep->eventMask |= kEventCallback;
    NetCritLeave(&g_commUdp.crit);
    return 0;
}

int32_t CommUDPStatus(CommRef* ref)
{
    switch (Endpoint(ref)->state)
    {
    case kCommUdpIdle:
    case kCommUdpClosed:
        // A closed link reports idle too, although a new listen or connect is refused until
        // CommUDPUnlisten has run. CommUDPState tells the two apart.
        return kCommStatusIdle;
    case kCommUdpConnecting:
    case kCommUdpListening:
        return kCommStatusConnecting;
    case kCommUdpOnline:
        return kCommStatusOnline;
    default:
        return kCommStatusFailed;
    }
}

int32_t CommUDPState(const CommRef* ref)
{
    return reinterpret_cast<const CommUDPRef*>(ref)->state;
}

int32_t CommUDPControl(CommRef* ref, int32_t selector, int32_t value, void*)
{
    CommUDPRef* ep = Endpoint(ref);
    switch (uint32_t(selector))
    {
    case NetSelector("clid"):
        ep->clientId = uint32_t(value);
        return 0;
    case NetSelector("meta"):
        ep->metaType = value;
        return 0;
    case NetSelector("rcid"):
        ep->remoteClientId = uint32_t(value);
        return 0;
    case NetSelector("rlmt"):
        // Capped at 1256 bytes. The limit applies to the whole payload with its repeats, not to
        // the repeats alone.
        ref->redundancyLimit = value > 1256 ? 1256 : value;
        return 0;
    case NetSelector("ulmt"):
        ref->inFlightLimit = value;
        return 0;
    default:
        return -1;
    }
}

uint32_t CommUDPTick(CommRef*)
{
    return NetTick();
}

// Queues one reliable packet, or sends an unreliable one at once. Returns the number of queued
// packets, 1 for an unreliable one, 0 when the queue is full, or a negative code.
int32_t CommUDPSend(CommRef* ref, const void* data, int32_t length, uint32_t flags)
{
    CommUDPRef* ep = Endpoint(ref);
    if (ep->state != kCommUdpOnline)
        return kCommBadState;
    NetCritEnter(&g_commUdp.crit);
    if (OutStep(ep, ep->outHead) == ep->outTail)
    {
        NetCritLeave(&g_commUdp.crit);
        return 0;
    }
    // With meta type 1, eight bytes fewer are allowed, because the ids travel in the same
    // datagram.
    if (length < 0 || length + (ep->metaType == 1 ? kIdsBytes : 0) > ep->outEntrySize - kCommUdpEntryHeader)
    {
        NetCritLeave(&g_commUdp.crit);
        return kCommTooLarge;
    }
    // An empty send asks for the fill level. It returns one more than the count, so an empty queue
    // gives 1 and is not mistaken for a full one.
    if (length == 0)
    {
        const int32_t queued = OutQueued(ep);
        NetCritLeave(&g_commUdp.crit);
        return queued + 1;
    }
    const uint32_t now = NetTick();
    // An unreliable packet uses this slot as scratch space only: the head does not move, so the
    // next send overwrites it.
    EntryHeader* entry = OutEntry(ep, ep->outHead);
    entry->length = length;
    entry->tick = now;
    entry->meta = 0;
    std::memcpy(EntryData(entry), data, size_t(length));
    if ((flags & kCommUnreliable) != 0)
    {
        entry->seq = ep->unreliableSendSeq;
        entry->ack = ep->recvSeq - 1;
        sockaddr to = ep->destination;
        // Changes the address in a copy and keeps the port.
        if ((flags & kCommBroadcast) != 0)
            SockaddrInSetAddr(&to, 0xFFFFFFFFu);
        CommUDPSendDatagram(ep, entry->seq, entry->ack, EntryData(entry), length, &to);
        // Unreliable numbers wrap after 255, below the reliable range.
        ep->unreliableSendSeq = ep->unreliableSendSeq == 255 ? kCommUdpFirstUnreliable : ep->unreliableSendSeq + 1;
        NetCritLeave(&g_commUdp.crit);
        return 1;
    }
    entry->seq = ep->sendSeq;
    ep->sendSeq = SeqAdd(ep->sendSeq, 1);
    entry->ack = ep->recvSeq - 1;
    ep->outHead = OutStep(ep, ep->outHead);
    // Taken before the flush, so the result includes this packet even if it is acknowledged at
    // once.
    const int32_t queued = OutQueued(ep);
    // Below half the depth the packet goes out now. Above it the timers send it, together with
    // others.
    if (queued < ep->common.outputDepth / 2)
    {
        CommUDPFlushOutput(ep, now);
        // Socket events that came while the lock was held are made up for here, which may also
        // bring in acknowledgements.
        if (g_commUdp.missed != 0)
        {
            g_commUdp.missed = 0;
            while (CommUDPProcess() != 0)
            {
            }
        }
    }
    NetCritLeave(&g_commUdp.crit);
    return queued;
}

// Copies the oldest packet without removing it and returns its length. A size of 0 or less skips
// the copy and just asks for the length; a buffer that is too small leaves the packet in place.
int32_t CommUDPPeek(CommRef* ref, void* buffer, int32_t size, uint32_t* tick)
{
    CommUDPRef* ep = Endpoint(ref);
    NetCritEnter(&g_commUdp.crit);
    if (ep->inHead == ep->inTail)
    {
        NetCritLeave(&g_commUdp.crit);
        return kCommNothing;
    }
    EntryHeader* entry = InEntry(ep, ep->inTail);
    const int32_t length = entry->length;
    if (size > 0)
    {
        if (size < length)
        {
            NetCritLeave(&g_commUdp.crit);
            return kCommTooLarge;
        }
        std::memcpy(buffer, EntryData(entry), size_t(length));
    }
    if (tick != nullptr)
        *tick = entry->tick;
    NetCritLeave(&g_commUdp.crit);
    return length;
}

int32_t CommUDPRecv(CommRef* ref, void* buffer, int32_t size, uint32_t* tick)
{
    CommUDPRef* ep = Endpoint(ref);
    NetCritEnter(&g_commUdp.crit);
    // CommUDPPeek enters the same lock again, so the lock has to allow a second entry by its
    // owner.
    const int32_t length = CommUDPPeek(ref, buffer, size, tick);
    // Moves on only when the peek succeeded. With size 0 this discards the packet and returns its
    // length.
    if (length >= 0)
        ep->inTail = InStep(ep, ep->inTail);
    NetCritLeave(&g_commUdp.crit);
    return length;
}

// Reads all waiting datagrams and runs the timers, for callers that do not rely on socket events.
void CommUDPUpdate()
{
    if (g_commUdp.endpoints == 0)
        return;
    NetCritEnter(&g_commUdp.crit);
    g_commUdp.missed = 0;
    while (CommUDPProcess() != 0)
    {
    }
    NetCritLeave(&g_commUdp.crit);
}

// Feeds in a datagram that was read elsewhere. Returns 1 once it has been processed, whether or
// not an endpoint took it. Bytes 8 to 11 of from must hold the arrival tick.
int32_t CommUDPProcessDatagram(SocketRecord* socket, const uint8_t* data, int32_t length, const sockaddr* from)
{
    if (g_commUdp.endpoints == 0 || data == nullptr || from == nullptr || length < 0 || length > kCommUdpDatagramMax)
        return 0;
    uint8_t datagram[kCommUdpDatagramMax + 16];
    // Copied because Dispatch moves bytes within the buffer when it takes out the ids.
    std::memcpy(datagram, data, size_t(length));
    NetCritEnter(&g_commUdp.crit);
    Dispatch(socket, datagram, length, from);
    NetCritLeave(&g_commUdp.crit);
    return 1;
}

// Writes an address in network order as '$' and eight hex digits: the bytes 1, 2, 3, 4 give
// $01020304. The buffer needs 64 bytes, and a null or unaligned value returns 0 without writing.
int32_t SockaddrFormatHex(char* buffer, const void* value)
{
    if (value == nullptr || (reinterpret_cast<uintptr_t>(value) & 3) != 0)
        return 0;
    uint32_t network = 0;
    std::memcpy(&network, value, sizeof network);
    snprintf(buffer, 64, "$%08x", unsigned(ntohl(network)));
    return 1;
}

int32_t LocalAddrFormatHex(char* buffer)
{
    const uint32_t address = uint32_t(NetConnStatus(NetSelector("addr"), 0, nullptr, 0));
    // Reverses the four bytes, so 0x01020304 becomes 0x04030201 and is written as $04030201.
    const uint32_t reversed = ((address & 0xFF) << 24) | ((address & 0xFF00) << 8) | ((address >> 8) & 0xFF00) |
                              (address >> 24);
    snprintf(buffer, 64, "$%08x", unsigned(reversed));
    return 1;
}
