#include "netsdk/proto/proto_udp.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer.h"

#include <cstring>
#include <new>

namespace
{
constexpr uint32_t kProtoUdpMemId = NetSelector("pudp");
// A slot: the length (u32), the source address (16 bytes), then the data.
constexpr int32_t kProtoUdpSlotHeader = 20;
} // namespace

struct ProtoUdp
{
    SocketRecord* socket = nullptr;
    NetCritT crit;
    uint32_t memGroup = 0;
    uintptr_t memGroupUserData = 0;
    uint8_t* ring = nullptr;
    int32_t maxDatagram = 0;
    int32_t ringSize = 0;
    int32_t readOffset = 0;
    int32_t writeOffset = 0;
    sockaddr peer{};
};

namespace
{
int32_t UdpStride(const ProtoUdp* ref)
{
    return ((ref->maxDatagram + 3) & ~3) + kProtoUdpSlotHeader;
}

bool UdpHasPeer(const ProtoUdp* ref)
{
    static const sockaddr none{};
    return std::memcmp(&ref->peer, &none, sizeof none) != 0;
}

void UdpCloseSocket(ProtoUdp* ref)
{
    if (ref->socket != nullptr)
        SocketClose(ref->socket);
    ref->socket = nullptr;
}

// A fresh ring: the write offset one stride ahead of the read offset.
void UdpResetRing(ProtoUdp* ref)
{
    ref->readOffset = 0;
    ref->writeOffset = ref->ringSize != 0 ? UdpStride(ref) % ref->ringSize : 0;
}

int32_t UdpOpen(ProtoUdp* ref, uint16_t port)
{
    ref->socket = SocketOpen(AF_INET, kSocketDatagram, 0);
    if (ref->socket == nullptr)
        return SOCKERR_OTHER;
    sockaddr any{};
    SockaddrInit(&any, AF_INET);
    SockaddrInSetPort(&any, port);
    NetCritEnter(&ref->crit);
    UdpResetRing(ref);
    NetCritLeave(&ref->crit);
    return SocketBind(ref->socket, &any, sizeof any);
}
} // namespace

ProtoUdp* ProtoUdpCreate(int32_t maxDatagram, int32_t slotCount)
{
    if (maxDatagram <= 0 || slotCount <= 0 || maxDatagram > (1 << 20) || slotCount > (1 << 16))
        return nullptr;
    uint32_t group = 0;
    uintptr_t userData = 0;
    NetMemGroupQuery(&group, &userData);
    const int32_t stride = ((maxDatagram + 3) & ~3) + kProtoUdpSlotHeader;
    const int64_t ringSize = int64_t(stride) * slotCount;
    if (ringSize > 0x7FFFFFFF - int64_t(sizeof(ProtoUdp)))
        return nullptr;
    void* memory = NetMemAlloc(sizeof(ProtoUdp) + size_t(ringSize), kProtoUdpMemId, group, userData);
    if (memory == nullptr)
        return nullptr;
    auto* ref = new (memory) ProtoUdp;
    NetCritInit(&ref->crit, "protoudp");
    ref->memGroup = group;
    ref->memGroupUserData = userData;
    ref->ring = static_cast<uint8_t*>(memory) + sizeof(ProtoUdp);
    ref->maxDatagram = maxDatagram;
    ref->ringSize = int32_t(ringSize);
    UdpResetRing(ref);
    return ref;
}

void ProtoUdpDestroy(ProtoUdp* ref)
{
    if (ref == nullptr)
        return;
    UdpCloseSocket(ref);
    NetCritKill(&ref->crit);
    const uint32_t group = ref->memGroup;
    const uintptr_t userData = ref->memGroupUserData;
    ref->~ProtoUdp();
    NetMemFree(ref, kProtoUdpMemId, group, userData);
}

int32_t ProtoUdpBind(ProtoUdp* ref, uint16_t port)
{
    if (ref == nullptr)
        return -1;
    UdpCloseSocket(ref);
    std::memset(&ref->peer, 0, sizeof ref->peer);
    return UdpOpen(ref, port);
}

int32_t ProtoUdpConnect(ProtoUdp* ref, const sockaddr* peer)
{
    if (ref == nullptr || peer == nullptr)
        return -1;
    UdpCloseSocket(ref);
    ref->peer = *peer;
    return UdpOpen(ref, 0);
}

int32_t ProtoUdpDisconnect(ProtoUdp* ref)
{
    if (ref == nullptr)
        return -1;
    UdpCloseSocket(ref);
    std::memset(&ref->peer, 0, sizeof ref->peer);
    return 0;
}

int32_t ProtoUdpGetLocalAddr(ProtoUdp* ref, sockaddr* address)
{
    if (ref == nullptr || address == nullptr || ref->socket == nullptr)
        return -1;
    const int32_t result = SocketInfo(ref->socket, NetSelector("bind"), 0, address, sizeof(sockaddr));
    if (result != 0 || SockaddrInGetAddr(address) != 0)
        return result;
    const uint16_t port = SockaddrInGetPort(address);
    sockaddr host{};
    if (SocketHost(&host, sizeof host, &ref->peer, sizeof ref->peer) == 0)
    {
        SockaddrInSetAddr(address, SockaddrInGetAddr(&host));
        SockaddrInSetPort(address, port);
    }
    return 0;
}

int32_t ProtoUdpSend(ProtoUdp* ref, const char* data, int32_t length)
{
    if (ref == nullptr || ref->socket == nullptr)
        return -1;
    return SocketSendto(ref->socket, data, length, 0, &ref->peer, sizeof ref->peer);
}

int32_t ProtoUdpSendTo(ProtoUdp* ref, const char* data, int32_t length, const sockaddr* to)
{
    if (ref == nullptr || ref->socket == nullptr || to == nullptr)
        return -1;
    return SocketSendto(ref->socket, data, length, 0, to, sizeof(sockaddr));
}

void ProtoUdpUpdate(ProtoUdp* ref)
{
    if (ref == nullptr || NetCritTry(&ref->crit) == 0)
        return;
    const int32_t stride = UdpStride(ref);
    const bool filtered = UdpHasPeer(ref);
    while (ref->socket != nullptr && ref->writeOffset != ref->readOffset)
    {
        uint8_t* slot = ref->ring + ref->writeOffset;
        sockaddr from{};
        int32_t fromLength = sizeof from;
        const int32_t got = SocketRecvfrom(ref->socket, reinterpret_cast<char*>(slot + kProtoUdpSlotHeader),
                                           ref->maxDatagram, 0, &from, &fromLength);
        if (got <= 0)
            break;
        // Only the peer's address and port count; the layer keeps its own data after them.
        if (filtered && (SockaddrInGetAddr(&from) != SockaddrInGetAddr(&ref->peer) ||
                         SockaddrInGetPort(&from) != SockaddrInGetPort(&ref->peer)))
            continue;
        const uint32_t length = uint32_t(got);
        std::memcpy(slot, &length, sizeof length);
        std::memcpy(slot + 4, &from, sizeof from);
        ref->writeOffset = (ref->writeOffset + stride) % ref->ringSize;
    }
    NetCritLeave(&ref->crit);
}

int32_t ProtoUdpRecvFrom(ProtoUdp* ref, char* buffer, int32_t size, sockaddr* from)
{
    if (ref == nullptr)
        return -1;
    NetCritEnter(&ref->crit);
    int32_t result = 0;
    const int32_t next = (ref->readOffset + UdpStride(ref)) % ref->ringSize;
    if (ref->socket == nullptr)
    {
        result = -1;
    }
    else if (next != ref->writeOffset)
    {
        const uint8_t* slot = ref->ring + next;
        uint32_t length = 0;
        std::memcpy(&length, slot, sizeof length);
        if (int32_t(length) > size || buffer == nullptr)
        {
            result = -1;
        }
        else
        {
            std::memcpy(buffer, slot + kProtoUdpSlotHeader, length);
            if (from != nullptr)
                std::memcpy(from, slot + 4, sizeof(sockaddr));
            ref->readOffset = next;
            result = int32_t(length);
        }
    }
    NetCritLeave(&ref->crit);
    return result;
}
