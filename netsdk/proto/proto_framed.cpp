#include "netsdk/proto/proto_framed.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/crypto/link_cipher.h"
#include "netsdk/proto/proto_ssl.h"

#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kFramedMemId = NetSelector("pari");
constexpr int32_t kFramedHostBytes = 64;
constexpr int32_t kFramedListenBacklog = 2;
} // namespace

struct ProtoFramedRef
{
    ProtoSslRefT* stream = nullptr;
    uint32_t memGroup = 0;
    uintptr_t memGroupUserData = 0;
    sockaddr address{};
    uint32_t localAddress = 0;
    uint32_t localPort = 0;
    char host[kFramedHostBytes] = {};
    int32_t state = kProtoFramedNew;
    uint32_t retryTick = 0;
    int32_t inputSize = 0;
    // Queued packets, plain: they are protected as they are written, so a reconnect can send
    // them under the cipher state of the new connection.
    int32_t outputUsed = 0;
    int32_t outputSize = 0;
    uint8_t* output = nullptr;
    // The packet being written, as it goes on the wire.
    uint8_t* wire = nullptr;
    int32_t wireLength = 0;
    int32_t wireSent = 0;
    int32_t inputExpected = 0;
    int32_t inputReceived = 0;
    uint8_t* input = nullptr;
    uint8_t header[kProtoFramedHeaderBytes] = {};
    int32_t headerReceived = 0;
    // The packet waiting for Peek and Recv.
    bool waiting = false;
    uint32_t waitingKind = 0;
    uint32_t waitingCode = 0;
    int32_t waitingLength = 0;
    // A connection event that waits for the packet before it to be consumed.
    uint32_t pendingEvent = 0;
    bool eventPending = false;
    uint8_t secure = 0;
    uint8_t ticketValid = 0;
    uint8_t ticket[kLinkCipherTicketBytes] = {};
    LinkCipherState cipher{};
};

namespace
{
void FramedPut32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

uint32_t FramedGet32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

void FramedResetInput(ProtoFramedRef* ref)
{
    ref->inputExpected = 0;
    ref->inputReceived = 0;
    ref->headerReceived = 0;
}

// Drops the stream; the partly written packet goes with it, the queued ones stay.
void FramedDropStream(ProtoFramedRef* ref)
{
    if (ref->stream != nullptr)
        ProtoSslDestroy(ref->stream);
    ref->stream = nullptr;
    ref->wireLength = 0;
    ref->wireSent = 0;
    FramedResetInput(ref);
}

void FramedDeliverEvent(ProtoFramedRef* ref)
{
    if (ref->waiting || !ref->eventPending)
        return;
    ref->eventPending = false;
    ref->waiting = true;
    ref->waitingKind = kProtoFramedEventKind;
    ref->waitingCode = ref->pendingEvent;
    ref->waitingLength = 0;
    ref->input[kProtoFramedHeaderBytes] = 0;
}

void FramedPostEvent(ProtoFramedRef* ref, uint32_t code)
{
    ref->pendingEvent = code;
    ref->eventPending = true;
    FramedDeliverEvent(ref);
}

// A packet into the wire buffer: header, payload, check bytes, enciphered.
void FramedStage(ProtoFramedRef* ref, uint32_t kind, uint32_t code, const uint8_t* payload, int32_t length)
{
    const int32_t size = LinkCipherPacketSize(&ref->cipher, length + kProtoFramedHeaderBytes);
    FramedPut32(ref->wire, kind);
    FramedPut32(ref->wire + 4, code);
    FramedPut32(ref->wire + 8, uint32_t(size));
    if (length > 0)
        std::memcpy(ref->wire + kProtoFramedHeaderBytes, payload, size_t(length));
    LinkCipherSign(&ref->cipher, ref->wire, size);
    LinkCipherEncrypt(&ref->cipher, ref->wire, size);
    ref->wireLength = size;
    ref->wireSent = 0;
}

// The new connection's first packet: the wire ticket, in the clear; the cipher is keyed behind it.
void FramedStartCipher(ProtoFramedRef* ref)
{
    LinkCipherInit(&ref->cipher, nullptr);
    if (ref->ticketValid == 0)
        return;
    uint8_t keys[kLinkCipherKeyBytes];
    uint8_t wire[kLinkCipherWireTicketBytes];
    LinkCipherExportTicket(ref->ticket, keys, wire);
    FramedStage(ref, NetSelector("?tic"), 0, wire, kLinkCipherWireTicketBytes);
    LinkCipherInit(&ref->cipher, keys);
}

// Writes what waits: the staged packet, then the queued ones in turn. False on a stream error.
bool FramedWrite(ProtoFramedRef* ref)
{
    for (;;)
    {
        if (ref->wireSent >= ref->wireLength)
        {
            ref->wireLength = 0;
            ref->wireSent = 0;
            if (ref->outputUsed == 0)
                return true;
            const int32_t plain = int32_t(FramedGet32(ref->output + 8));
            FramedStage(ref, FramedGet32(ref->output), FramedGet32(ref->output + 4),
                        ref->output + kProtoFramedHeaderBytes, plain - kProtoFramedHeaderBytes);
            std::memmove(ref->output, ref->output + plain, size_t(ref->outputUsed - plain));
            ref->outputUsed -= plain;
        }
        const int32_t sent = ProtoSslSend(ref->stream, reinterpret_cast<const char*>(ref->wire + ref->wireSent),
                                          ref->wireLength - ref->wireSent);
        if (sent < 0)
            return false;
        if (sent == 0)
            return true;
        ref->wireSent += sent;
    }
}

// Reads the header, then the rest of a packet. False when the stream must go.
bool FramedRead(ProtoFramedRef* ref)
{
    while (!ref->waiting && !ref->eventPending)
    {
        if (ref->inputExpected == 0)
        {
            const int32_t got = ProtoSslRecv(ref->stream, reinterpret_cast<char*>(ref->header + ref->headerReceived),
                                             kProtoFramedHeaderBytes - ref->headerReceived);
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            ref->headerReceived += got;
            if (ref->headerReceived < kProtoFramedHeaderBytes)
                return true;
            LinkCipherDecrypt(&ref->cipher, ref->header, kProtoFramedHeaderBytes);
            const uint32_t size = FramedGet32(ref->header + 8);
            if (size < uint32_t(kProtoFramedHeaderBytes) || size > uint32_t(ref->inputSize))
                return false;
            std::memcpy(ref->input, ref->header, kProtoFramedHeaderBytes);
            ref->inputExpected = int32_t(size);
            ref->inputReceived = kProtoFramedHeaderBytes;
        }
        if (ref->inputReceived < ref->inputExpected)
        {
            const int32_t got = ProtoSslRecv(ref->stream, reinterpret_cast<char*>(ref->input + ref->inputReceived),
                                             ref->inputExpected - ref->inputReceived);
            if (got < 0)
                return false;
            if (got == 0)
                return true;
            ref->inputReceived += got;
            if (ref->inputReceived < ref->inputExpected)
                return true;
        }
        const int32_t size = ref->inputExpected;
        LinkCipherDecrypt(&ref->cipher, ref->input + kProtoFramedHeaderBytes, size - kProtoFramedHeaderBytes);
        if (LinkCipherVerify(&ref->cipher, ref->input, size) != 0)
            return false;
        const int32_t length = LinkCipherPayloadSize(&ref->cipher, size) - kProtoFramedHeaderBytes;
        if (length < 0)
            return false;
        ref->input[kProtoFramedHeaderBytes + length] = 0;
        ref->waiting = true;
        ref->waitingKind = FramedGet32(ref->input);
        ref->waitingCode = FramedGet32(ref->input + 4);
        ref->waitingLength = length;
        FramedResetInput(ref);
    }
    return true;
}

void FramedLearnAddresses(ProtoFramedRef* ref)
{
    sockaddr name{};
    if (SockaddrInGetAddr(&ref->address) == 0 && ProtoSslStat(ref->stream, NetSelector("peer"), &name, sizeof name) >= 0)
        ref->address = name;
    sockaddr local{};
    if (ProtoSslStat(ref->stream, NetSelector("bind"), &local, sizeof local) >= 0)
    {
        ref->localAddress = SockaddrInGetAddr(&local);
        ref->localPort = SockaddrInGetPort(&local);
    }
}
} // namespace

ProtoFramedRef* ProtoFramedCreate(int32_t bufferSize)
{
    if (bufferSize < kProtoFramedHeaderBytes || bufferSize > (1 << 26))
        return nullptr;
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    const size_t wireBytes = size_t(bufferSize) + kLinkCipherCheckBytes + kProtoFramedHeaderBytes;
    const size_t total = sizeof(ProtoFramedRef) + size_t(bufferSize) + wireBytes + size_t(bufferSize) + 1;
    void* block = NetMemAlloc(total, kFramedMemId, group, user);
    if (block == nullptr)
        return nullptr;
    auto* ref = new (block) ProtoFramedRef;
    ref->memGroup = group;
    ref->memGroupUserData = user;
    uint8_t* bytes = static_cast<uint8_t*>(block) + sizeof(ProtoFramedRef);
    ref->output = bytes;
    ref->wire = bytes + bufferSize;
    ref->input = ref->wire + wireBytes;
    ref->outputSize = bufferSize;
    ref->inputSize = bufferSize;
    SockaddrInit(&ref->address, AF_INET);
    return ref;
}

void ProtoFramedDestroy(ProtoFramedRef* ref)
{
    if (ref == nullptr)
        return;
    FramedDropStream(ref);
    const uint32_t group = ref->memGroup;
    const uintptr_t user = ref->memGroupUserData;
    ref->~ProtoFramedRef();
    NetMemFree(ref, kFramedMemId, group, user);
}

int32_t ProtoFramedListen(ProtoFramedRef* ref, uint32_t address, int32_t port)
{
    if (ref == nullptr || ref->stream != nullptr)
        return -1;
    ref->stream = ProtoSslCreate();
    if (ref->stream == nullptr)
        return -1;
    sockaddr local{};
    SockaddrInit(&local, AF_INET);
    SockaddrInSetAddr(&local, address);
    SockaddrInSetPort(&local, uint16_t(port));
    if (ProtoSslBind(ref->stream, &local, sizeof local) != 0 || ProtoSslListen(ref->stream, kFramedListenBacklog) != 0)
    {
        FramedDropStream(ref);
        return -1;
    }
    ref->address = local;
    FramedLearnAddresses(ref);
    ref->state = kProtoFramedListening;
    return 0;
}

int32_t ProtoFramedConnect(ProtoFramedRef* ref, const char* host, uint32_t address, int32_t port)
{
    if (ref == nullptr || ref->stream != nullptr)
        return -1;
    std::memset(ref->host, 0, sizeof ref->host);
    if (host != nullptr)
        std::strncpy(ref->host, host, sizeof ref->host - 1);
    SockaddrInit(&ref->address, AF_INET);
    SockaddrInSetAddr(&ref->address, address);
    SockaddrInSetPort(&ref->address, uint16_t(port));
    ref->state = kProtoFramedConnecting;
    ref->retryTick = NetTick();
    LinkCipherInit(&ref->cipher, nullptr);
    return 0;
}

int32_t ProtoFramedUnconnect(ProtoFramedRef* ref)
{
    if (ref == nullptr)
        return -1;
    FramedDropStream(ref);
    ref->outputUsed = 0;
    ref->state = kProtoFramedClosed;
    return 0;
}

void ProtoFramedSetSecure(ProtoFramedRef* ref, int32_t flag)
{
    if (ref != nullptr)
        ref->secure = flag == 1 ? 1 : 0;
}

void ProtoFramedSetTicket(ProtoFramedRef* ref, const uint8_t* ticket, int32_t length)
{
    if (ref == nullptr)
        return;
    ref->ticketValid = 0;
    if (ticket != nullptr && length == kLinkCipherTicketBytes)
    {
        std::memcpy(ref->ticket, ticket, kLinkCipherTicketBytes);
        ref->ticketValid = 1;
    }
    LinkCipherInit(&ref->cipher, nullptr);
}

int32_t ProtoFramedSend(ProtoFramedRef* ref, uint32_t kind, uint32_t code, const void* payload, int32_t length)
{
    if (ref == nullptr)
        return -1;
    if (length < 0)
        length = payload != nullptr ? int32_t(std::strlen(static_cast<const char*>(payload))) + 1 : 0;
    if (length > 0 && payload == nullptr)
        return -1;
    ProtoFramedUpdate(ref);
    const int64_t size = int64_t(length) + kProtoFramedHeaderBytes;
    if (size + ref->outputUsed > ref->outputSize)
        return -1;
    uint8_t* at = ref->output + ref->outputUsed;
    FramedPut32(at, kind);
    FramedPut32(at + 4, code);
    FramedPut32(at + 8, uint32_t(size));
    if (length > 0)
        std::memcpy(at + kProtoFramedHeaderBytes, payload, size_t(length));
    ref->outputUsed += int32_t(size);
    if (kind == NetSelector("@tic"))
        ref->ticketValid = 0;
    ProtoFramedUpdate(ref);
    return 0;
}

int32_t ProtoFramedPeek(ProtoFramedRef* ref, uint32_t* kind, uint32_t* code, const char** payload)
{
    if (ref == nullptr)
        return -1;
    if (kind != nullptr || code != nullptr || payload != nullptr)
        ProtoFramedUpdate(ref);
    if (!ref->waiting)
        return -1;
    if (kind != nullptr)
        *kind = ref->waitingKind;
    if (code != nullptr)
        *code = ref->waitingCode;
    if (payload != nullptr)
        *payload = reinterpret_cast<const char*>(ref->input + kProtoFramedHeaderBytes);
    return ref->waitingLength;
}

int32_t ProtoFramedRecv(ProtoFramedRef* ref, uint32_t* kind, uint32_t* code, char* buffer, int32_t size)
{
    const char* payload = nullptr;
    const int32_t length = ProtoFramedPeek(ref, kind, code, &payload);
    if (length < 0)
        return -1;
    if (buffer != nullptr && size > 0)
        std::memcpy(buffer, payload, size_t(length < size ? length : size));
    ref->waiting = false;
    FramedDeliverEvent(ref);
    return length;
}

int32_t ProtoFramedStatus(ProtoFramedRef* ref, uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    (void)value;
    if (ref == nullptr)
        return -1;
    if (selector == NetSelector("addr"))
        return int32_t(SockaddrInGetAddr(&ref->address));
    if (selector == NetSelector("cryp"))
        return int32_t(ref->cipher.enabled);
    if (selector == NetSelector("ibuf"))
    {
        if (ref->inputExpected > 0)
            return ref->inputExpected - ref->inputReceived;
        return ref->headerReceived > 0 ? kProtoFramedHeaderBytes - ref->headerReceived : 0;
    }
    if (selector == NetSelector("ladr"))
        return int32_t(ref->localAddress);
    if (selector == NetSelector("lprt"))
        return int32_t(ref->localPort);
    if (selector == NetSelector("obuf"))
        return ref->outputUsed + ref->wireLength - ref->wireSent;
    if (selector == NetSelector("port"))
        return SockaddrInGetPort(&ref->address);
    if (selector == NetSelector("secu"))
        return ref->secure;
    if (selector == NetSelector("stat"))
        return ref->state;
    if (ref->stream == nullptr)
        return -1;
    return ProtoSslStat(ref->stream, selector, buffer, size);
}

void ProtoFramedUpdate(ProtoFramedRef* ref)
{
    if (ref == nullptr)
        return;
    const uint32_t now = NetTick();
    if (ref->state == kProtoFramedOpen && ref->stream == nullptr)
    {
        FramedPostEvent(ref, kProtoFramedLost);
        ref->state = kProtoFramedClosed;
    }
    if (ref->state == kProtoFramedClosed && ref->outputUsed > 0)
        ref->state = kProtoFramedConnecting;
    if (ref->state == kProtoFramedListening && ref->stream != nullptr)
    {
        sockaddr peer{};
        int32_t length = sizeof peer;
        ProtoSslRefT* accepted = ProtoSslAccept(ref->stream, 0, &peer, &length);
        if (accepted != nullptr)
        {
            ProtoSslDestroy(ref->stream);
            ref->stream = accepted;
            ref->address = peer;
            FramedLearnAddresses(ref);
            ref->state = kProtoFramedOpen;
            LinkCipherInit(&ref->cipher, nullptr);
            FramedPostEvent(ref, kProtoFramedConnected);
        }
    }
    if (ref->state == kProtoFramedConnecting)
    {
        if (int32_t(now - ref->retryTick) >= 0)
        {
            FramedDropStream(ref);
            ref->retryTick = now + kProtoFramedRetryMs;
            ref->stream = ProtoSslCreate();
            if (ref->stream == nullptr)
                return;
            char address[32];
            SockaddrInGetAddrText(&ref->address, address, sizeof address);
            const char* host = ref->host[0] != 0 ? ref->host : address;
            if (ProtoSslConnect(ref->stream, ref->secure, host, SockaddrInGetAddr(&ref->address),
                                SockaddrInGetPort(&ref->address)) != 0)
            {
                FramedDropStream(ref);
                ref->state = kProtoFramedClosed;
                return;
            }
            FramedStartCipher(ref);
        }
        if (ref->stream == nullptr)
            return;
        ProtoSslUpdate(ref->stream);
        const int32_t status = ProtoSslStat(ref->stream, NetSelector("stat"), nullptr, 0);
        if (status < 0)
        {
            FramedDropStream(ref);
            ref->state = kProtoFramedClosed;
            return;
        }
        if (status == 0)
            return;
        FramedLearnAddresses(ref);
        ref->state = kProtoFramedOpen;
        FramedPostEvent(ref, kProtoFramedConnected);
    }
    if (ref->state == kProtoFramedOpen && ref->stream != nullptr)
    {
        ProtoSslUpdate(ref->stream);
        if (!FramedWrite(ref) || !FramedRead(ref))
            FramedDropStream(ref);
    }
}
