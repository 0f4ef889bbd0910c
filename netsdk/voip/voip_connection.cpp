// The voice connection list: set-up, keep-alive, voice and tear-down over the voice socket.
#include "netsdk/voip/voip_connection.h"

#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/voip/voip_mixer.h"

#include <cstring>

namespace
{
constexpr uint32_t kConnMemId = NetSelector("voip");
constexpr uint32_t kVoiceLingerMs = 100;
// Layout of a "MIC" packet behind the common ten bytes: routing mask at 10, channel at 14, two
// flag bytes at 18, sequence at 20, frame count at 21 and the frames from 22 on.
constexpr int32_t kVoiceFrameOffset = 22;
constexpr int32_t kVoiceCountOffset = 21;
constexpr int32_t kVoiceSequenceOffset = 20;
constexpr int32_t kVoiceFlagsOffset = 18;

void PutU32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

// Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more would be
// shifted into the sign bit.
uint32_t GetU32(const uint8_t* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

// Compares three bytes and ignores the fourth. It checks no length, so the caller must have done
// that.
bool TagIs(const uint8_t* packet, const char* tag)
{
    return packet[0] == uint8_t(tag[0]) && packet[1] == uint8_t(tag[1]) && packet[2] == uint8_t(tag[2]);
}

// Bytes 0-9 of every packet: tag, 0, the sender's client id, 0 and the headset byte.
void PutHeader(const VoipConnectionListT* list, uint8_t* packet, const char* tag)
{
    packet[0] = uint8_t(tag[0]);
    packet[1] = uint8_t(tag[1]);
    packet[2] = uint8_t(tag[2]);
    packet[3] = 0;
    PutU32(packet + 4, list->clientId);
    packet[8] = 0;
    packet[9] = (list->localFlags & kVoipLocalHeadset) != 0 ? 1 : 0;
}

void TakeHeadsetBit(VoipConnectionT& record, const uint8_t* packet)
{
    record.flags = (record.flags & ~kVoipConnHeadset) | (packet[9] != 0 ? kVoipConnHeadset : 0);
}

// Without a socket nothing is recorded and -1 comes back. The senders below ignore the result, so
// a failed send is not repeated at once; the timers decide when the next packet goes out.
int32_t SendTo(VoipConnectionListT* list, VoipConnectionT& record, const uint8_t* packet, int32_t length)
{
    if (list->socket == nullptr)
        return -1;
    record.lastSendResult = SocketSendto(list->socket, reinterpret_cast<const char*>(packet), length, 0,
                                         &record.address, sizeof record.address);
    return record.lastSendResult;
}

// Byte 18 tells the peer whether anything has arrived from it, and a connecting peer turns active
// only when that byte is non-zero. Two sides starting together thus first exchange connects with
// 0, and the next connect, carrying 1, completes the set-up. Byte 20 returns the byte the peer
// sent at 19.
void SendConnect(VoipConnectionListT* list, VoipConnectionT& record)
{
    uint8_t packet[kVoipConnectBytes] = {};
    PutHeader(list, packet, "COe");
    PutU32(packet + 10, record.remoteClientId);
    PutU32(packet + 14, record.sessionId);
    packet[18] = record.packetsReceived != 0 ? 1 : 0;
    packet[19] = list->localByte;
    packet[20] = record.peerFlagsByte;
    std::memcpy(packet + 22, list->localName, kVoipNameBytes);
    std::memcpy(packet + 42, record.remoteName, kVoipNameBytes);
    SendTo(list, record, packet, sizeof packet);
}

// Clears the sending bit that SendPendingVoice sets. The bit belongs to the whole list, so a ping
// to one peer clears it for all until the next voice packet.
void SendPing(VoipConnectionListT* list, VoipConnectionT& record)
{
    uint8_t packet[kVoipPingBytes] = {};
    PutHeader(list, packet, "PNG");
    PutU32(packet + 10, record.remoteClientId);
    PutU32(packet + 14, list->channel);
    SendTo(list, record, packet, sizeof packet);
    list->localFlags &= ~kVoipLocalSending;
}

// The receiver acts on this only when bytes 10-13 hold its own client id and bytes 14-17 the
// session id of its record.
void SendDisconnect(VoipConnectionListT* list, VoipConnectionT& record)
{
    uint8_t packet[kVoipDisconnectBytes] = {};
    PutHeader(list, packet, "DSC");
    PutU32(packet + 10, record.remoteClientId);
    PutU32(packet + 14, record.sessionId);
    SendTo(list, record, packet, sizeof packet);
}

bool IsActive(const VoipConnectionT& record) { return record.state != kVoipConnFree; }

// Sends the pending frames when due: at once for a single frame or when forced, else only once
// the talker has been quiet for 100 ms.
void SendPendingVoice(VoipConnectionListT* list, VoipConnectionT& record, uint32_t now, bool force)
{
    uint8_t* packet = record.voicePacket;
    const uint8_t frames = packet[kVoiceCountOffset];
    // The signed difference survives a wrap of the tick counter: input at 0xFFFFFFF0 and now at
    // 0x10 are 32 ms apart, so several frames would still wait. Forcing also skips the test for an
    // empty packet, which is why VoipConnectionFlush checks the count itself.
    if (!force && (frames == 0 || (frames > 1 && int32_t(now - list->lastVoiceInput) < int32_t(kVoiceLingerMs))))
        return;
    // Only the tag is stored in the buffer when the connection starts, so the other header fields
    // are filled in at each send with the values of that moment. The sequence byte wraps from 255
    // to 0.
    packet[kVoiceSequenceOffset] = uint8_t(record.sendSequence++);
    if (list->socket != nullptr)
        PutU32(packet + 4, list->clientId);
    packet[9] = (list->localFlags & kVoipLocalHeadset) != 0 ? 1 : 0;
    uint32_t routing = 0;
    // A record with a voice id gets a mask naming every destination, since VoipConnectionSend
    // serves just one such record. With send mask bits 0 and 2 set and voice ids 3 and 5, routing
    // is 0x08 | 0x20 = 0x28. Ids of 32 and up have no bit in the mask; a record without a voice id
    // is sent 0.
    if (record.remoteVoiceId >= 0)
    {
        for (int32_t i = 0; i < list->maxConnections; ++i)
        {
            const VoipConnectionT& other = list->records[i];
            if ((list->sendmask & (1u << i)) != 0 && other.remoteVoiceId >= 0 && other.remoteVoiceId < 32)
                routing |= 1u << other.remoteVoiceId;
        }
    }
    PutU32(packet + 10, routing);
    PutU32(packet + 14, list->channel);
    // The buffer is reused, so a longer earlier frame may have left bytes right behind this one.
    std::memset(packet + kVoiceFrameOffset + record.voicePending, 0, 2);
    SendTo(list, record, packet, record.voicePending + kVoipVoiceOverhead);
    record.lastVoiceSend = now;
    // Voice replaces the keep-alive only for records without a voice id; the others are still
    // pinged at the usual interval while voice flows.
    if (record.remoteVoiceId < 0)
        record.lastSend = now;
    list->localFlags |= kVoipLocalSending;
    // The frame is dropped here whether or not the send succeeded. Count and flags must return to
    // 0 because the next frame is stored only when nothing is pending and its flags are shifted in
    // behind the old ones.
    record.voicePending = 0;
    packet[kVoiceCountOffset] = 0;
    packet[kVoiceFlagsOffset] = 0;
    packet[kVoiceFlagsOffset + 1] = 0;
}

// The state has to be active before the receive mask changes, because VoipConnectionSetRecvMask
// strips the bit of a record that is not. Both masks are switched on here, so voice flows in both
// directions without a further call.
void BecomeConnected(VoipConnectionListT* list, int32_t index, uint32_t now)
{
    VoipConnectionT& record = list->records[index];
    record.state = kVoipConnActive;
    record.flags = kVoipConnConnected;
    list->lastVoiceInput = now;
    list->sendmask |= 1u << index;
    VoipConnectionSetRecvMask(list, list->recvmask | (1u << index));
}

// The order matters: the disconnect needs the address and ids, and clearing the masks reports the
// talker by remoteName, so the record is wiped only after both. Free records are skipped, which
// makes a repeated stop harmless and keeps changeCount still.
void StopOne(VoipConnectionListT* list, int32_t index, int32_t sendDisconnect)
{
    VoipConnectionT& record = list->records[index];
    if (!IsActive(record))
        return;
    // Wraps from 255 to 0, so a reader can test two values for difference but not for order.
    list->changeCount = uint8_t(list->changeCount + 1);
    if (sendDisconnect != 0)
        SendDisconnect(list, record);
    record.state = kVoipConnFree;
    // The record may be taken by another peer next: none of its bits may stay behind.
    VoipConnectionClearMasks(list, index);
    std::memset(&record, 0, sizeof record);
    record.flags = kVoipConnCleared;
    record.remoteVoiceId = -1;
    list->localFlags &= ~kVoipLocalSending;
}

void ReceiveWaiting(VoipConnectionListT* list)
{
    uint8_t packet[kVoipDatagramBytes];
    sockaddr from{};
    int32_t fromLength = sizeof from;
    int32_t got = 0;
    while (list->socket != nullptr &&
           (got = SocketRecvfrom(list->socket, reinterpret_cast<char*>(packet), sizeof packet, 0, &from,
                                 &fromLength)) > 0)
        VoipConnectionReceivePacket(list, &from, packet, got, NetTick());
}

int32_t VoiceSocketEvent(SocketRecord* socket, int32_t, uintptr_t userRef)
{
    auto* list = reinterpret_cast<VoipConnectionListT*>(userRef);
    // The event does not wait for the lock. When another caller holds it, the datagram stays in
    // the socket and ReceiveWaiting takes it at the next update.
    if (NetCritTry(&list->lock) == 0)
        return 0;
    uint8_t packet[kVoipDatagramBytes];
    sockaddr from{};
    int32_t fromLength = sizeof from;
    const int32_t got =
        SocketRecvfrom(socket, reinterpret_cast<char*>(packet), sizeof packet, 0, &from, &fromLength);
    if (got > 0)
        VoipConnectionReceivePacket(list, &from, packet, got, NetTick());
    NetCritLeave(&list->lock);
    return 0;
}

int32_t OpenVoiceSocket(VoipConnectionListT* list, uint16_t localPort)
{
    list->socket = SocketOpen(AF_INET, kSocketDatagram, 0);
    if (list->socket == nullptr)
        return -2;
    sockaddr bind{};
    SockaddrInit(&bind, AF_INET);
    SockaddrInSetPort(&bind, localPort);
    if (SocketBind(list->socket, &bind, sizeof bind) != 0)
    {
        // When the wanted port cannot be bound, port 0 lets the system choose a free one. The port
        // in use is therefore read back from the socket below instead of being taken from the
        // argument. The arrival callback is set last, once the socket is bound.
        SockaddrInSetPort(&bind, 0);
        if (SocketBind(list->socket, &bind, sizeof bind) != 0)
        {
            SocketClose(list->socket);
            list->socket = nullptr;
            return -3;
        }
    }
    sockaddr bound{};
    SocketInfo(list->socket, NetSelector("bind"), 0, &bound, sizeof bound);
    list->localPort = SockaddrInGetPort(&bound);
    SocketCallback(list->socket, kSocketCallbackOnArrival, kVoipSocketIdleMs, reinterpret_cast<uintptr_t>(list),
                   VoiceSocketEvent);
    return 0;
}
} // namespace

int32_t VoipConnectionListInit(VoipConnectionListT* list, int32_t maxConnections)
{
    std::memset(static_cast<void*>(list), 0, sizeof *list);
    uint32_t group = 0;
    uintptr_t user = 0;
    VoipMemGroupQuery(&group, &user);
    const size_t size = sizeof(VoipConnectionT) * size_t(maxConnections);
    list->records = static_cast<VoipConnectionT*>(NetMemAlloc(size, kConnMemId, group, user));
    // The lock does not exist yet at this point; VoipConnectionListShutdown returns on null
    // records and so never touches it after a failed set-up.
    if (list->records == nullptr)
        return -1;
    std::memset(static_cast<void*>(list->records), 0, size);
    // 0 is a valid voice id, so the zeroed records need -1 to mean none.
    for (int32_t i = 0; i < maxConnections; ++i)
        list->records[i].remoteVoiceId = -1;
    list->maxConnections = maxConnections;
    // The list was cleared as raw memory, so the lock is constructed in place; shutdown destroys
    // it explicitly to match.
    new (&list->lock) NetCritT();
    NetCritInit(&list->lock, "voip-connlist");
    list->timeoutMs = kVoipDefaultTimeoutMs;
    return 0;
}

// Packets handled by an update or a socket event call both callbacks with the list lock held, so a
// slow callback holds up the other callers. The name passed is the record's own buffer, which is
// wiped when the connection stops; a callback that needs it later has to copy it.
void VoipConnectionListCallbacks(VoipConnectionListT* list, VoipVoiceCallbackT voice, VoipTalkerCallbackT status,
                                 void* data)
{
    list->voiceCallback = voice;
    list->statusCallback = status;
    list->callbackData = data;
}

// Sends no disconnects: peers notice only through their timeout unless VoipConnectionStop ran
// first. The final clearing leaves records null, so a second call returns at once.
void VoipConnectionListShutdown(VoipConnectionListT* list)
{
    if (list->records == nullptr)
        return;
    uint32_t group = 0;
    uintptr_t user = 0;
    VoipMemGroupQuery(&group, &user);
    NetMemFree(list->records, kConnMemId, group, user);
    if (list->socket != nullptr)
        SocketClose(list->socket);
    NetCritKill(&list->lock);
    list->lock.~NetCritT();
    std::memset(static_cast<void*>(list), 0, sizeof *list);
}

// Returns the slot taken, or a negative value: -1 when either client id is 0, -2 or -3 when the
// socket cannot be opened or bound, -4 for a name in use or no free slot. Each step runs only
// while result is still 0, so every path leaves the lock through the one exit.
int32_t VoipConnectionStart(VoipConnectionListT* list, int32_t index, const char* name, uint32_t address,
                            uint16_t remotePort, uint16_t localPort, uint32_t remoteClientId, uint32_t sessionId)
{
    if (list->clientId == 0 || remoteClientId == 0)
        return -1;
    NetCritEnter(&list->lock);
    int32_t result = 0;
    if (list->socket == nullptr)
        result = OpenVoiceSocket(list, localPort);
    int32_t found = -1;
    // Both callbacks identify a talker by name, so two active records with the same name could not
    // be told apart.
    for (int32_t i = 0; result == 0 && i < list->maxConnections; ++i)
    {
        if (IsActive(list->records[i]) && std::strncmp(list->records[i].remoteName, name, kVoipNameBytes) == 0)
            result = -4;
    }
    if (result == 0)
    {
        // A given index is taken only if that slot is free, with no fallback to another; -1 takes
        // the first free one.
        if (index >= 0 && index < list->maxConnections && !IsActive(list->records[index]))
            found = index;
        for (int32_t i = 0; index == -1 && found < 0 && i < list->maxConnections; ++i)
        {
            if (!IsActive(list->records[i]))
                found = i;
        }
        if (found < 0)
            result = -4;
    }
    if (result == 0)
    {
        VoipConnectionT& record = list->records[found];
        std::memset(&record, 0, sizeof record);
        SockaddrInit(&record.address, AF_INET);
        SockaddrInSetAddr(&record.address, address);
        SockaddrInSetPort(&record.address, remotePort);
        record.remoteClientId = remoteClientId;
        record.sessionId = sessionId;
        // Copies one byte less than the field, so the zero left by the clearing above ends a name
        // that fills it.
        std::strncpy(record.remoteName, name, kVoipNameBytes - 1);
        record.remoteVoiceId = -1;
        record.state = kVoipConnConnecting;
        record.lastReceive = NetTick();
        // The send timer starts expired so the first update sends the connect.
        record.lastSend = record.lastReceive - kVoipKeepAliveMs - 1;
        std::memcpy(record.voicePacket, "MIC", 3);
        // Only the two user masks are set now; sendmask and recvmask follow in BecomeConnected, so
        // no voice passes before the peer has answered.
        list->usendmask |= 1u << found;
        list->urecvmask |= 1u << found;
        list->changeCount = uint8_t(list->changeCount + 1);
        result = found;
    }
    NetCritLeave(&list->lock);
    return result;
}

// An index of -2 stops every connection. -1, which means any free slot in VoipConnectionStart,
// matches nothing here.
void VoipConnectionStop(VoipConnectionListT* list, int32_t index, int32_t sendDisconnect)
{
    NetCritEnter(&list->lock);
    for (int32_t i = 0; i < list->maxConnections; ++i)
    {
        if (index == -2 || index == i)
            StopOne(list, i, sendDisconnect);
    }
    NetCritLeave(&list->lock);
}

void VoipConnectionSend(VoipConnectionListT* list, const uint8_t* voice, int32_t length, uint32_t frameFlags)
{
    // Header and frame together have to fit in one datagram, which is also the bound for the copy
    // into voicePacket.
    if (length <= 0 || length > kVoipDatagramBytes - kVoipVoiceOverhead)
        return;
    const uint32_t now = NetTick();
    NetCritEnter(&list->lock);
    bool servedRelay = false;
    for (int32_t i = 0; i < list->maxConnections; ++i)
    {
        VoipConnectionT& record = list->records[i];
        if (record.state != kVoipConnActive || (list->sendmask & (1u << i)) == 0)
            continue;
        // Only the first record with a voice id gets the frame; its routing mask names the others,
        // so sending to them too would deliver the voice twice.
        if (record.remoteVoiceId >= 0)
        {
            if (servedRelay)
                continue;
            servedRelay = true;
        }
        uint8_t* packet = record.voicePacket;
        if (record.voicePending == 0)
        {
            std::memcpy(packet + kVoiceFrameOffset, voice, size_t(length));
            record.voicePending = length;
            packet[kVoiceCountOffset] = 1;
            // Each frame adds two bits at the low end. A sent packet leaves the flags at 0, so the
            // first frame yields just its own bits: frameFlags 6 is masked to 2 and stored as
            // 0x00, 0x02.
            const uint32_t flags = (uint32_t(packet[kVoiceFlagsOffset] << 8 | packet[kVoiceFlagsOffset + 1]) << 2) |
                                   (frameFlags & 3);
            packet[kVoiceFlagsOffset] = uint8_t(flags >> 8);
            packet[kVoiceFlagsOffset + 1] = uint8_t(flags);
            list->lastVoiceInput = now;
        }
        if (packet[kVoiceCountOffset] == 1)
            SendPendingVoice(list, record, now, false);
    }
    NetCritLeave(&list->lock);
}

// Sends waiting frames without the 100 ms delay and returns how many there were, or 0 for a bad
// index, an unconnected or masked record, or nothing waiting. The count is read first because
// sending resets it.
int32_t VoipConnectionFlush(VoipConnectionListT* list, int32_t index)
{
    if (index < 0 || index >= list->maxConnections)
        return 0;
    NetCritEnter(&list->lock);
    VoipConnectionT& record = list->records[index];
    int32_t frames = 0;
    if (record.state == kVoipConnActive && (list->sendmask & (1u << index)) != 0 &&
        record.voicePacket[kVoiceCountOffset] != 0)
    {
        frames = record.voicePacket[kVoiceCountOffset];
        SendPendingVoice(list, record, NetTick(), true);
    }
    NetCritLeave(&list->lock);
    return frames;
}

// Waiting packets are taken before the timers are checked, so a peer whose packet already lies in
// the socket is not timed out. The socket is closed once no record is in use, and the next
// VoipConnectionStart opens a new one.
void VoipConnectionUpdate(VoipConnectionListT* list)
{
    NetCritEnter(&list->lock);
    ReceiveWaiting(list);
    bool anyActive = false;
    for (int32_t i = 0; i < list->maxConnections; ++i)
        anyActive = anyActive || IsActive(list->records[i]);
    if (!anyActive && list->socket != nullptr)
    {
        SocketClose(list->socket);
        list->socket = nullptr;
    }
    uint32_t recvvoice = 0;
    for (int32_t i = 0; i < list->maxConnections; ++i)
    {
        VoipConnectionT& record = list->records[i];
        if (!IsActive(record))
            continue;
        // Read after receiving, so that it is not older than lastReceive; an older value would
        // make the unsigned difference below huge and end the connection.
        const uint32_t now = NetTick();
        // Unsigned subtraction stays right across a wrap: lastSend 0xFFFFFF00 and now 0x100 give
        // 512 ms.
        if (now - record.lastSend > kVoipKeepAliveMs)
        {
            if (record.state == kVoipConnConnecting)
                SendConnect(list, record);
            else
                SendPing(list, record);
            record.lastSend = now;
        }
        SendPendingVoice(list, record, now, false);
        const uint32_t limit =
            uint32_t(record.state == kVoipConnActive ? list->timeoutMs : kVoipConnectingTimeoutMs);
        if (now - record.lastReceive > limit)
        {
            StopOne(list, i, 1);
            continue;
        }
        // Voice sets this flag and a ping clears it, so a talker stays in recvvoice until its next
        // ping arrives.
        if ((record.flags & kVoipConnVoiceSincePing) != 0)
            recvvoice |= 1u << i;
    }
    list->recvvoice = recvvoice;
    NetCritLeave(&list->lock);
}

// Replaces the mask without a report or a check of the records; bits of unconnected records have
// no effect, as VoipConnectionSend tests the state too.
void VoipConnectionSetSendMask(VoipConnectionListT* list, uint32_t mask) { list->sendmask = mask; }

// Every change of the receive mask is reported by talker name; a connection that is not yet
// connected cannot be switched on.
void VoipConnectionSetRecvMask(VoipConnectionListT* list, uint32_t mask)
{
    // Only differing bits are visited: going from 0101 to 0110 gives 0011, so connection 0 is
    // reported off and connection 1 on.
    const uint32_t changed = mask ^ list->recvmask;
    for (int32_t i = 0; i < list->maxConnections && i < 32; ++i)
    {
        const uint32_t bit = 1u << i;
        if ((changed & bit) == 0)
            continue;
        const VoipConnectionT& record = list->records[i];
        const bool set = (mask & bit) != 0;
        if (set && record.state != kVoipConnActive)
        {
            // The refused bit is removed from the mask that gets stored, so a later call can
            // switch it on once the connection is active.
            mask &= ~bit;
            continue;
        }
        if (record.remoteName[0] != '\0' && list->statusCallback != nullptr)
        {
            list->statusCallback(record.remoteName, 0, set ? 1 : 0, list->callbackData);
            list->statusChanged = 1;
        }
    }
    list->recvmask = mask;
}

void VoipConnectionClearMasks(VoipConnectionListT* list, int32_t index)
{
    const uint32_t bit = 1u << index;
    list->usendmask &= ~bit;
    list->sendmask &= ~bit;
    list->urecvmask &= ~bit;
    list->recvvoice &= ~bit;
    // The receive bit goes through the setter so that the status callback hears of a talker
    // switched off.
    VoipConnectionSetRecvMask(list, list->recvmask & ~bit);
}

int32_t VoipConnectionAvailable(const VoipConnectionListT* list, int32_t index)
{
    // An index out of range counts as not available.
    if (index < 0 || index >= list->maxConnections)
        return 0;
    return IsActive(list->records[index]) ? 0 : 1;
}

// A packet is taken only from the address its connection was started with (the port may
// change, as it does behind some routers) and only when it is as long as its kind.
void VoipConnectionReceivePacket(VoipConnectionListT* list, const sockaddr* from, const uint8_t* packet,
                                 int32_t length, uint32_t now)
{
    // The lower bound guarantees that the tag and the sender id can be read before the kind is
    // known; the upper one keeps the voice record below within its buffer.
    if (length < kVoipPingBytes || length > kVoipDatagramBytes)
        return;
    int32_t least = 0;
    if (TagIs(packet, "COe"))
        least = kVoipConnectBytes;
    else if (TagIs(packet, "PNG"))
        least = kVoipPingBytes;
    else if (TagIs(packet, "DSC"))
        least = kVoipDisconnectBytes;
    else if (TagIs(packet, "MIC"))
        least = kVoipVoiceOverhead;
    if (least == 0 || length < least)
        return;
    const uint32_t sender = GetU32(packet + 4);
    int32_t index = -1;
    for (int32_t i = 0; i < list->maxConnections && index < 0; ++i)
    {
        const VoipConnectionT& record = list->records[i];
        if (IsActive(record) && record.remoteClientId == sender &&
            SockaddrInGetAddr(&record.address) == SockaddrInGetAddr(from))
            index = i;
    }
    if (index < 0)
        return;
    VoipConnectionT& record = list->records[index];
    record.packetsReceived += 1;
    record.bytesReceived += uint32_t(length);
    // Replies must go to the port the peer now sends from. Resetting the count makes the next
    // connect carry 0 in byte 18 unless another packet arrives first.
    if (SockaddrInGetPort(from) != SockaddrInGetPort(&record.address))
    {
        SockaddrInSetPort(&record.address, SockaddrInGetPort(from));
        record.packetsReceived = 0;
    }
    if (TagIs(packet, "COe"))
    {
        // A connect of another session leaves lastReceive alone, so it cannot keep the record
        // alive.
        if (GetU32(packet + 14) != record.sessionId)
            return;
        // The peer's own name replaces the one given at the start, and it is terminated here
        // because the received bytes need not be.
        std::memcpy(record.remoteName, packet + 22, kVoipNameBytes - 1);
        record.remoteName[kVoipNameBytes - 1] = '\0';
        record.peerFlagsByte = packet[19];
        // Connecting starts the flags afresh, so the peer's headset bit is taken after it.
        if (packet[18] != 0 && record.state == kVoipConnConnecting)
            BecomeConnected(list, index, now);
        TakeHeadsetBit(record, packet);
    }
    else if (TagIs(packet, "PNG"))
    {
        // Pings and voice are sent only by a side that is already connected, so either one
        // completes the set-up when the confirming connect was lost.
        if (record.state == kVoipConnConnecting)
            BecomeConnected(list, index, now);
        TakeHeadsetBit(record, packet);
        record.flags = (record.flags & ~kVoipConnVoiceSincePing) | kVoipConnAlive;
        record.remoteChannel = GetU32(packet + 14);
    }
    else if (TagIs(packet, "MIC"))
    {
        if (record.state == kVoipConnConnecting)
            BecomeConnected(list, index, now);
        TakeHeadsetBit(record, packet);
        record.flags |= kVoipConnVoiceSincePing | kVoipConnAlive | kVoipConnVoice;
        record.remoteChannel = GetU32(packet + 14);
        // Tested after a possible BecomeConnected, so the voice packet that completes the
        // connection is delivered too.
        if ((list->recvmask & (1u << index)) != 0 && list->voiceCallback != nullptr)
        {
            uint8_t voiceRecord[4 + kVoipDatagramBytes];
            const uint32_t payload = uint32_t(length - kVoipVoiceOverhead);
            // The callback gets a 4-byte payload length in host byte order, then the whole packet.
            // The length leaves out the voice overhead although the packet's header bytes follow
            // it.
            std::memcpy(voiceRecord, &payload, 4);
            std::memcpy(voiceRecord + 4, packet, size_t(length));
            list->voiceCallback(record.remoteName, voiceRecord, length + 4, list->callbackData);
        }
    }
    else
    {
        // Both ids must match, or the packet is ignored. No disconnect is sent back, and the
        // return skips the timer update because StopOne has just wiped the record.
        if (GetU32(packet + 14) == record.sessionId && GetU32(packet + 10) == list->clientId)
            StopOne(list, index, 0);
        return;
    }
    record.lastReceive = now;
}
