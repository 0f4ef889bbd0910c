/*
 * Brings two game endpoints together and holds the resulting comm link, either straight from an
 * address or by finding the other end through network announcements. Settings are stored first,
 * GmUtilConnect then builds and starts an endpoint with the caller's constructor, and the caller
 * polls GmUtilComplete until it hands back the online link. In find mode no endpoint exists at
 * first: the polling looks up the peer, decides which end listens, and calls GmUtilConnect again.
 * Advertising and listing games run beside this on a second advertiser, created on first use and
 * dropped once the link is online.
 */
#include "netsdk/game/gm_util.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/game/proto_advt.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr uint32_t kGmUtilMemId = NetSelector("ngut");
constexpr char kGmUtilKind[] = "GmUtil";
constexpr int32_t kGmUtilAddressChars = 128;
constexpr int32_t kGmUtilWidthExtra = 13; // the game link's timing block and kind byte
} // namespace

struct GmUtil
{
    uint32_t memGroup;
    uintptr_t memGroupUserData;
    uint8_t spare[4];
    char kind[32];
    char address[kGmUtilAddressChars];
    ProtoAdvt* lister;
    ProtoAdvt* finder;
    // 1 when this end connects, 0 when it listens; find mode settles it once the peer has been
    // located.
    uint32_t join;
    uint32_t hostAddr;
    uint32_t hostPort;
    uint32_t peerAddr;
    uint32_t peerPort;
    // Borrowed from the link, so it is cleared whenever the link is destroyed.
    SocketRecord* socket;
    uint32_t maxWidth;
    uint32_t maxOutput;
    uint32_t maxInput;
    uint32_t announceInterval;
    uint32_t clientId;
    uint32_t remoteClientId;
    uint32_t metaType;
    GmUtilConstructT constructor;
    // Owned here. The pointer GmUtilComplete returns dies with the next connect, reset or destroy,
    // so whatever wraps it must be torn down first.
    CommRef* link;
};

GmUtil* GmUtilCreate()
{
    uint32_t group = 0;
    uintptr_t userData = 0;
    NetMemGroupQuery(&group, &userData);
    GmUtil* ref = static_cast<GmUtil*>(NetMemAlloc(sizeof(GmUtil), kGmUtilMemId, group, userData));
    if (ref == nullptr)
        return nullptr;
    // The null checks on link, lister and finder elsewhere rely on this zeroing.
    std::memset(static_cast<void*>(ref), 0, sizeof *ref);
    ref->memGroup = group;
    ref->memGroupUserData = userData;
    ref->maxWidth = 253;
    ref->maxOutput = 32;
    ref->maxInput = 32;
    return ref;
}

// Keeps the settings, address and memory group, so the instance can connect again. Clearing the
// constructor also stops GmUtilComplete from starting another endpoint.
void GmUtilReset(GmUtil* ref)
{
    if (ref->link != nullptr)
        ref->link->Destroy(ref->link);
    ref->link = nullptr;
    ref->socket = nullptr;
    ProtoAdvtDestroy(ref->lister);
    ProtoAdvtDestroy(ref->finder);
    ref->lister = ref->finder = nullptr;
    ref->constructor = nullptr;
}

void GmUtilDestroy(GmUtil* ref)
{
    if (ref == nullptr)
        return;
    GmUtilReset(ref);
    NetMemFree(ref, kGmUtilMemId, ref->memGroup, ref->memGroupUserData);
}

int32_t GmUtilControl(GmUtil* ref, int32_t selector, int32_t value)
{
    switch (uint32_t(selector))
    {
    case NetSelector("clid"):
        ref->clientId = uint32_t(value);
        break;
    case NetSelector("rcid"):
        ref->remoteClientId = uint32_t(value);
        break;
    case NetSelector("meta"):
        ref->metaType = uint32_t(value);
        break;
    case NetSelector("minp"):
        ref->maxInput = uint32_t(value);
        break;
    case NetSelector("mout"):
        ref->maxOutput = uint32_t(value);
        break;
    case NetSelector("advf"):
        ref->announceInterval = uint32_t(value);
        break;
    case NetSelector("mwid"):
        // A width of 1000 is stored as 1013, and 1200 gives the largest accepted, 1213. Larger
        // values leave the stored width alone. The constructor reads it, so set it before
        // connecting.
        if (value < 1201)
            ref->maxWidth = uint32_t(value + kGmUtilWidthExtra);
        break;
    default:
        break;
    }
    // Selectors not known above still reach an existing link, as do values refused for the stored
    // width.
    if (ref->link != nullptr)
        ref->link->Control(ref->link, selector, value, nullptr);
    return 0;
}

int32_t GmUtilConnect(GmUtil* ref, uint32_t mode, const char* address, GmUtilConstructT constructor)
{
    if ((mode & (kGmUtilListen | kGmUtilConnect)) == 0 || constructor == nullptr)
        return -1;
    // GmUtilComplete can pass the instance's own buffer back in, and snprintf must not copy a
    // buffer onto itself.
    if (address != ref->address)
        snprintf(ref->address, sizeof ref->address, "%s", address != nullptr ? address : "");
    ref->join = (mode & kGmUtilConnect) != 0 ? 1 : 0;
    ref->constructor = constructor;
    if (ref->link != nullptr)
        ref->link->Destroy(ref->link);
    ref->link = nullptr;
    ref->socket = nullptr;
    // Find mode only announces the address text as a name. Both ends must use the same text,
    // because GmUtilComplete looks the peer up by it.
    if (mode == kGmUtilFind)
    {
        if (ref->finder == nullptr)
            ref->finder = ProtoAdvtCreate(8);
        if (ref->finder != nullptr)
            ProtoAdvtAnnounce(ref->finder, kGmUtilKind, ref->address, "", kProtoAdvtServices, 0);
        return 0;
    }
    // Charges the endpoint's memory to the group captured at creation, whichever group is current
    // now. The pop comes before the null check so that the push is balanced on failure too.
    NetMemGroupPush(ref->memGroup, ref->memGroupUserData);
    CommRef* link = constructor(int32_t(ref->maxWidth), int32_t(ref->maxInput), int32_t(ref->maxOutput));
    NetMemGroupPop();
    if (link == nullptr)
        return 0;
    ref->link = link;
    // The ids are handed over before the endpoint starts connecting or listening; later changes go
    // through GmUtilControl.
    link->Control(link, int32_t(NetSelector("clid")), int32_t(ref->clientId), nullptr);
    link->Control(link, int32_t(NetSelector("rcid")), int32_t(ref->remoteClientId), nullptr);
    link->Control(link, int32_t(NetSelector("meta")), int32_t(ref->metaType), nullptr);
    const int32_t result = (mode & kGmUtilConnect) != 0 ? link->Connect(link, ref->address) : link->Listen(link, ref->address);
    ref->socket = link->socket;
    ref->hostAddr = link->hostAddr;
    ref->hostPort = link->hostPort;
    return result;
}

// Meant to be polled: null means not online yet, or no longer online. Later calls return the same
// link while it stays online.
CommRef* GmUtilComplete(GmUtil* ref)
{
    if (ref->link == nullptr && ref->finder != nullptr && ref->constructor != nullptr)
    {
        uint32_t local = 0;
        const uint32_t found = ProtoAdvtLocate(ref->finder, kGmUtilKind, ref->address, &local, 0);
        if (found != 0 && found <= local)
        {
            GmUtilConnect(ref, kGmUtilListen, ref->address, ref->constructor);
        }
        else if (found != 0)
        {
            char text[kGmUtilAddressChars + 16];
            snprintf(text, sizeof text, "%u.%u.%u.%u%s", found >> 24, (found >> 16) & 0xFF, (found >> 8) & 0xFF,
                     found & 0xFF, ref->address);
            GmUtilConnect(ref, kGmUtilConnect, text, ref->constructor);
        }
    }
    if (ref->link == nullptr || ref->link->Status(ref->link) != kCommStatusOnline)
        return nullptr;
    ref->peerAddr = ref->link->peerAddr;
    ref->peerPort = ref->link->peerPort;
    // Once online, the announcements end. A later advertise, locate or list call makes a fresh
    // lister.
    ProtoAdvtDestroy(ref->lister);
    ProtoAdvtDestroy(ref->finder);
    ref->lister = ref->finder = nullptr;
    return ref->link;
}

int32_t GmUtilStatus(GmUtil* ref, int32_t selector, void* buffer, int32_t size)
{
    switch (uint32_t(selector))
    {
    case NetSelector("host"):
        return ref->join == 0 ? 1 : 0;
    case NetSelector("join"):
        return ref->join != 0 ? 1 : 0;
    case NetSelector("hoip"):
        return int32_t(ref->hostAddr);
    case NetSelector("hprt"):
        return int32_t(ref->hostPort);
    case NetSelector("peip"):
        return int32_t(ref->peerAddr);
    case NetSelector("pprt"):
        return int32_t(ref->peerPort);
    case NetSelector("sock"):
        // The record's reference: as wide as a pointer.
        if (buffer == nullptr || size != int32_t(sizeof(void*)))
            return -1;
        std::memcpy(buffer, &ref->socket, sizeof(void*));
        return int32_t(sizeof(void*));
    default:
        return -1;
    }
}

namespace
{
// The advertiser that hears the games of the network: the listing one, made when first needed,
// since nothing is heard without the module's socket.
ProtoAdvt* Listener(GmUtil* ref)
{
    if (ref->lister == nullptr)
        ref->lister = ProtoAdvtCreate(16);
    return ref->lister;
}
} // namespace

void GmUtilAdvertise(GmUtil* ref, const char* kind, const char* name, const char* note)
{
    if (Listener(ref) == nullptr)
        return;
    // Remembered so that GmUtilLocate and GmUtilList can be called with a null kind; GmUtilCancel
    // has no such fallback.
    snprintf(ref->kind, sizeof ref->kind, "%s", kind != nullptr ? kind : "");
    ProtoAdvtAnnounce(ref->lister, ref->kind, name, note, kProtoAdvtServices, int32_t(ref->announceInterval));
}

void GmUtilCancel(GmUtil* ref, const char* kind, const char* name)
{
    if (ref->lister != nullptr)
        ProtoAdvtCancel(ref->lister, kind, name);
}

uint32_t GmUtilLocate(GmUtil* ref, const char* kind, const char* name, uint32_t* localAddress)
{
    ProtoAdvt* advertiser = Listener(ref);
    if (advertiser == nullptr)
        return 0;
    return ProtoAdvtLocate(advertiser, kind != nullptr ? kind : ref->kind, name, localAddress, 0);
}

int32_t GmUtilList(GmUtil* ref, const char* kind, char* buffer, int32_t size)
{
    if (buffer == nullptr || size < 5)
        return -1;
    // Leaves a valid empty string for the caller when no advertiser can be made.
    buffer[0] = '\0';
    ProtoAdvt* advertiser = Listener(ref);
    if (advertiser == nullptr)
        return 0;
    return ProtoAdvtQuery(advertiser, kind != nullptr ? kind : ref->kind, "", buffer, size, 0);
}
