#include "netsdk/base/net_conn.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/proto/proto_upnp.h"
#include "platform/adapter_list.h"

namespace
{
constexpr uint32_t kConnMemId = NetSelector("ncon");
constexpr uint32_t kAdapterLimit = 3600;

struct NetConnState
{
    uint32_t memGroup;
    uintptr_t memGroupUser;
    uint32_t connected;
    uint32_t peerPort;
    ProtoUpnpRefT* upnp;
    uint32_t adapterLimit;
    uint32_t adapterSize;
    AdapterRecord* adapters;
    bool ownsSockets; // the socket layer was started here, so it is stopped here
};

NetConnState* g_connState = nullptr;

struct ConnIdleEntry
{
    NetConnIdleProcT function;
    void* reference;
};
ConnIdleEntry g_idle[kNetConnIdleEntries] = {};
uint32_t g_lastPump = 0;
bool g_pumped = false;

char g_macText[14] = {};
NetConnAdapterQueryT g_adapterQuery = AdapterListRead;

// The decimal number after "peerport=" in the text, or 0 when it is not there.
uint32_t PeerPort(const char* params)
{
    const char* at = params != nullptr ? std::strstr(params, "peerport=") : nullptr;
    return at != nullptr ? uint32_t(std::strtoul(at + 9, nullptr, 10)) : 0;
}
} // namespace

int32_t NetConnStartup(const char* params)
{
    if (g_connState != nullptr)
        return -1;
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    void* memory = NetMemAlloc(sizeof(NetConnState), kConnMemId, group, user);
    if (memory == nullptr)
        return -2;
    std::memset(memory, 0, sizeof(NetConnState));
    NetConnState* state = new (memory) NetConnState{};
    state->memGroup = group;
    state->memGroupUser = user;
    state->adapterLimit = kAdapterLimit;
    g_connState = state;
    state->ownsSockets = SocketCreate(2) == 0;
    if (params == nullptr || std::strstr(params, "-noupnp") == nullptr)
        state->upnp = ProtoUpnpCreate();
    return 0;
}

int32_t NetConnShutdown(uint32_t)
{
    NetConnState* state = g_connState;
    if (state == nullptr)
        return -1;
    if (state->adapters != nullptr)
        NetMemFree(state->adapters, kConnMemId, state->memGroup, state->memGroupUser);
    state->adapters = nullptr;
    if (state->upnp != nullptr)
        ProtoUpnpDestroy(state->upnp);
    state->upnp = nullptr;
    for (ConnIdleEntry& entry : g_idle)
        entry = ConnIdleEntry{};
    NetConnDisconnect();
    if (state->ownsSockets)
        SocketDestroy(0);
    g_connState = nullptr;
    NetMemFree(state, kConnMemId, state->memGroup, state->memGroupUser);
    return 0;
}

int32_t NetConnConnect(const void*, const char* params, uint32_t)
{
    NetConnState* state = g_connState;
    if (state == nullptr)
        return -1;
    const uint32_t port = PeerPort(params);
    if (port != 0)
        state->peerPort = port;
    if (state->connected)
        return 0;
    state->connected = 1;
    if (state->upnp != nullptr)
    {
        if (state->peerPort != 0)
        {
            ProtoUpnpControl(state->upnp, NetSelector("port"), int32_t(state->peerPort), 0, nullptr);
            ProtoUpnpControl(state->upnp, NetSelector("macr"), int32_t(NetSelector("upnp")), 0, nullptr);
        }
        else
            ProtoUpnpControl(state->upnp, NetSelector("macr"), int32_t(NetSelector("dscg")), 0, nullptr);
    }
    return 0;
}

int32_t NetConnDisconnect()
{
    if (g_connState != nullptr)
        g_connState->connected = 0;
    return 0;
}

int32_t NetConnControl(uint32_t selector, int32_t value, int32_t, void* pointer, void* pointer2)
{
    if (g_connState == nullptr)
        return -1;
    return SocketControl(nullptr, selector, value, pointer, pointer2);
}

int32_t NetConnReadMac(uint8_t mac[6])
{
    NetConnState* state = g_connState;
    if (state == nullptr)
        return -1;
    uint32_t size = 0;
    if (g_adapterQuery(nullptr, &size) != kAdapterListOverflow)
        return -2;
    if (size > state->adapterLimit)
        return -3;
    if (size > state->adapterSize)
    {
        if (state->adapters != nullptr)
            NetMemFree(state->adapters, kConnMemId, state->memGroup, state->memGroupUser);
        state->adapterSize = 0;
        state->adapters = static_cast<AdapterRecord*>(NetMemAlloc(size, kConnMemId, state->memGroup, state->memGroupUser));
        if (state->adapters == nullptr)
            return -4;
        state->adapterSize = size;
    }
    size = state->adapterSize;
    if (g_adapterQuery(state->adapters, &size) != 0)
        return -1;
    const uint32_t count = size / uint32_t(sizeof(AdapterRecord));
    for (uint32_t i = 0; i < count; ++i)
    {
        const AdapterRecord& adapter = state->adapters[i];
        if ((adapter.type == kAdapterTypeEthernet || adapter.type == kAdapterTypeWireless) &&
            adapter.addressLength == 6)
        {
            std::memcpy(mac, adapter.address, 6);
            return 0;
        }
    }
    return -1;
}

int32_t NetConnStatus(uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    if (selector == NetSelector("open"))
        return g_connState != nullptr ? 1 : 0;
    if (selector == NetSelector("vers"))
        return kNetConnVersion;
    NetConnState* state = g_connState;
    if (state == nullptr)
        return -1;
    if (selector == NetSelector("addr"))
        return int32_t(SocketGetLocalAddr());
    if (selector == NetSelector("bbnd"))
        return 1;
    if (selector == NetSelector("conn"))
        return int32_t(state->connected ? NetSelector("+onl") : NetSelector("-dsc"));
    if (selector == NetSelector("ethr") || selector == NetSelector("macx"))
    {
        uint8_t mac[6];
        if (buffer != nullptr && size >= 6 && NetConnReadMac(mac) == 0)
            std::memcpy(buffer, mac, 6);
        return 0;
    }
    if (selector == NetSelector("onln"))
        return state->connected ? 1 : 0;
    if (selector == NetSelector("type"))
        return 4;
    if (selector == NetSelector("upnp") && state->upnp != nullptr &&
        (ProtoUpnpStatus(state->upnp, NetSelector("stat"), nullptr, 0) & int32_t(kUpnpStatusPortMapped)) != 0)
        return ProtoUpnpStatus(state->upnp, NetSelector("extp"), nullptr, 0);
    return SocketInfo(nullptr, selector, value, buffer, size);
}

void NetConnIdle()
{
    if (g_connState == nullptr)
        return;
    const uint32_t now = NetTick();
    if (g_pumped && now - g_lastPump < kNetConnIdlePeriodMs)
        return;
    g_pumped = true;
    g_lastPump = now;
    for (ConnIdleEntry& entry : g_idle)
    {
        if (entry.function != nullptr)
            entry.function(entry.reference, now);
    }
}

int32_t NetConnIdleAdd(NetConnIdleProcT function, void* reference)
{
    ConnIdleEntry* free = nullptr;
    for (ConnIdleEntry& entry : g_idle)
    {
        if (entry.function == function && entry.reference == reference && function != nullptr)
            return -1;
        if (entry.function == nullptr && free == nullptr)
            free = &entry;
    }
    if (free == nullptr)
        return -2;
    *free = ConnIdleEntry{function, reference};
    return 0;
}

int32_t NetConnIdleDel(NetConnIdleProcT function, void* reference)
{
    for (ConnIdleEntry& entry : g_idle)
    {
        if (entry.function == function && entry.reference == reference && function != nullptr)
        {
            entry = ConnIdleEntry{};
            return 0;
        }
    }
    return -1;
}

const char* NetConnMacAddress()
{
    if (g_macText[0] == 0)
    {
        uint8_t mac[6] = {};
        NetConnStatus(NetSelector("macx"), 0, mac, sizeof mac);
        std::snprintf(g_macText, sizeof g_macText, "$%02x%02x%02x%02x%02x%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                      mac[5]);
    }
    return g_macText;
}

void NetConnSetAdapterQuery(NetConnAdapterQueryT query)
{
    g_adapterQuery = query != nullptr ? query : AdapterListRead;
    g_macText[0] = 0;
}

uint32_t SocketGetLocalAddr()
{
    sockaddr destination{};
    SockaddrInit(&destination, AF_INET);
    SockaddrInSetAddr(&destination, 0xC0A80101u);
    SockaddrInSetPort(&destination, 79);
    sockaddr host{};
    if (SocketHost(&host, int32_t(sizeof host), &destination, int32_t(sizeof destination)) != 0)
        return 0;
    return SockaddrInGetAddr(&host);
}

void NetConnSleep(uint32_t milliseconds)
{
    timespec wait{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

int32_t NetNameCompare(const char* a, const char* b)
{
    auto skip = [](const char*& p) {
        while (*p != 0 && (uint8_t(*p) <= ' ' || uint8_t(*p) >= 127))
            ++p;
    };
    auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? c - 32 : int32_t(uint8_t(c)); };
    for (;;)
    {
        skip(a);
        skip(b);
        const int32_t ca = upper(*a);
        const int32_t cb = upper(*b);
        if (ca != cb || ca == 0)
            return ca - cb;
        ++a;
        ++b;
    }
}
