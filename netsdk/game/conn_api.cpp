/*
 * Holds a fixed table of session clients and brings up a game link and a voice link for them,
 * directly, through a tunnel, or by way of a game server. The expected order is creation, settings
 * through ConnApiControl, ConnApiOnline to make the helper objects, ConnApiConnect to fill the
 * table, then repeated ConnApiUpdate calls. An update moves links from init to connecting to
 * active; a failed attempt can go to the demangler, which supplies a new address for another try,
 * or fall back to the game server. Status changes leave through SendEvent to the registered
 * callbacks, and removals asked for inside a callback wait until the update is done.
 */
#include "netsdk/game/conn_api.h"

#include <cstdio>
#include <cstring>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/net_string.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/game/net_game_link.h"
#include "netsdk/game/proto_tunnel.h"
#include "netsdk/proto/proto_demangler.h"
#include "netsdk/proto/proto_upnp.h"
#include "netsdk/voip/voip.h"
#include "netsdk/voip/voip_group.h"

namespace
{
// Tags the manager's own memory block; the allocation and its frees have to pass the same value.
constexpr uint32_t kConnApiMemId = NetSelector("conn");
constexpr int32_t kConnApiDemanglerPort = 3658;
// Upper bound on the time handed to the demangler, which is maxClients times demangleTimeout. At
// the default of 15000 per client, 3 clients give 45000, while 5 clients would give 75000 and get
// 60000.
constexpr int32_t kConnApiDemangleCapMs = 60000;
// The smallest value 'ctim' accepts, and equal to the timeout set at creation.
constexpr uint32_t kConnApiMinConnectTimeout = 10000;
// Names the game's links at the demangling service and in shared tunnel keys; every client of
// the game uses the same one.
constexpr char kConnApiKeyTag[] = "dovg";
// Where the demangling service is unless 'dsrv' says otherwise.
constexpr char kConnApiDefaultDemangler[] = "demangler.dovgame.invalid";
} // namespace

// The manager and its client array share one zeroed allocation, so a field ConnApiCreate does not
// set starts as 0 or null.
struct ConnApiRefT
{
    // Slot 0 belongs to the creator and is kept non-null; from slot 1 on, null marks a slot
    // ConnApiAddCallback may take.
    ConnApiCallbackT callbacks[kConnApiCallbacks];
    void* callbackData[kConnApiCallbacks];
    // The memory group current at creation. It is pushed again around the creation of helpers and
    // links, so that they are charged to it whatever group is current during an update.
    uint32_t memGroup;
    uintptr_t memGroupUser;
    uint16_t gamePort;
    uint16_t voicePort;
    // The link types wanted for the whole session, as kConnApiLink bits. ComputeLinkTypes derives
    // the per-client bits from it.
    uint16_t linkTypes;
    // Link types that go to the game server at once when it has an address, unless the same bit is
    // also in serverFallbackTypes.
    uint16_t serverRouteTypes;
    // Link types that try the client itself first. Fallback moves such a link to the server after
    // a failure, provided its bit is in serverRouteTypes too.
    uint16_t serverFallbackTypes;
    // Two clients whose external addresses agree under this mask are taken to be on one local
    // network and use internal addresses.
    uint32_t netmask;
    char gameName[32];
    char gameServerName[32];
    uint32_t gameServerId;
    uint32_t gameServerAddress;
    // Nonzero, with game traffic routed to the server, replaces the per-client game links by a
    // single one to the gameServer entry. The value 1 also makes the player's own name the link
    // name.
    uint32_t gameServerFlag;
    uint32_t linkBufferSize;
    GmUtil* listener;
    ProtoDemanglerRefT* demangler;
    ProtoTunnel* tunnel;
    // Last part of the tunnel key text. It must stay unchanged while tunnels are allocated,
    // because freeing one builds the same text again.
    char tunnelKey[64];
    uint32_t tunnelPort;
    // 1 when ConnApiOnline created the tunnel and ConnApiDestroy has to destroy it; a tunnel
    // passed in through 'stun' stays with the caller.
    uint32_t tunnelOwned;
    ProtoUpnpRefT* upnp;
    char demanglerServer[48];
    int32_t demanglerPort;
    VoipRefT* voip;
    VoipGroupT* voiceGroup;
    // 1 when this manager started voip itself and so shuts it down; an instance that was already
    // running is left alone.
    uint32_t voiceOwned;
    GmUtilConstructT commConstruct;
    char ownName[32];
    uint8_t ownDescription[64];
    // Index of this machine's entry, or -1 while its name has not been found in the table. Read it
    // through OwnEntry, which checks the range.
    int32_t ownIndex;
    uint32_t session;
    uint32_t connectTimeout;
    uint32_t linkTimeout;
    uint32_t demangleTimeout;
    // Limits passed on to newly created game links; 0 means the limit is not passed at all.
    uint32_t minInput, maxOutput, maxWidth;
    char sessionText[64];
    // Set while a result report to the demangler is under way. No new demangling starts until
    // ConnApiUpdate has seen the report complete.
    uint8_t reportPending;
    uint8_t demangleEnabled, tunnelEnabled, upnpEnabled, voiceEnabled, voiceViaHost, peerWeb, inCallback,
        callbackOnRemoval, autoUpdate, tunnelMode;
    // Borrowed from a game link that came up without a tunnel, so that later demangling can go out
    // through the same socket.
    SocketRecord* gameSocket;
    SocketRecord* voiceSocket;
    SocketRecord* tunnelSocket;
    int32_t hostIndex;
    uint32_t inGame;
    // Lives outside the clients array and is therefore reported with index -1.
    ConnApiClient gameServer;
    // Number of entries in use. Entries keep their slots and gaps are allowed, so loops run to
    // maxClients and test inUse.
    int32_t clientCount;
    int32_t maxClients;
    // Points just behind this struct in the same allocation and is not freed by itself.
    ConnApiClient* clients;
};

namespace
{
// Fills slot 0 when the creator gives no callback.
void EmptyConnCallback(ConnApiRefT*, const ConnApiEvent*, void*) {}

// An unchanged status sends nothing, which lets the step functions save the status on entry and
// call this unconditionally at the end. The event lives on the stack, so a callback must copy what
// it wants to keep.
void SendEvent(ConnApiRefT* ref, int32_t index, int32_t type, int32_t oldStatus, int32_t newStatus)
{
    if (oldStatus == newStatus)
        return;
    const ConnApiEvent event{index, type, oldStatus, newStatus};
    // While this is set, ConnApiRemoveClient only marks an entry; the code that sent the event may
    // still hold a pointer to it.
    ref->inCallback = 1;
    for (int32_t slot = 0; slot < kConnApiCallbacks; ++slot)
        if (ref->callbacks[slot] != nullptr)
            ref->callbacks[slot](ref, &event, ref->callbackData[slot]);
    ref->inCallback = 0;
}

int32_t IndexOf(const ConnApiRefT* ref, const ConnApiClient* client)
{
    // The game server entry is no element of the array, so it has to be told apart before the
    // pointer subtraction.
    return client == &ref->gameServer ? -1 : int32_t(client - ref->clients);
}

// Null until ConnApiConnect has matched the own name, and again after ConnApiDisconnect, so
// callers have to handle null.
const ConnApiClient* OwnEntry(const ConnApiRefT* ref)
{
    return ref->ownIndex >= 0 && ref->ownIndex < ref->maxClients ? &ref->clients[ref->ownIndex] : nullptr;
}

// Fills a slot from the caller's data. Links of a previous occupant must be closed beforehand,
// since their pointers are wiped here. The zeroed statuses mean init, so the next update may start
// connecting.
void SetUpEntry(ConnApiRefT* ref, ConnApiClient* client, const ConnApiClientInfo* info)
{
    std::memset(client, 0, sizeof *client);
    client->info = *info;
    // The strings come from the caller's struct as they are and are later compared with strcmp, so
    // termination is forced here.
    client->info.name[sizeof client->info.name - 1] = '\0';
    client->info.uniqueName[sizeof client->info.uniqueName - 1] = '\0';
    // 0 is a valid voice slot, so "no connection" has to be -1.
    client->voiceConnection = -1;
    // Ports default in two stages: the client's own value, then the manager's; a missing local
    // port copies the result. With a manager port of 5000, gamePort 0 and localGamePort 0 give
    // 5000 for both, while gamePort 7000 and localGamePort 0 give 7000 for both.
    client->gamePort = info->gamePort != 0 ? info->gamePort : ref->gamePort;
    client->voicePort = info->voicePort != 0 ? info->voicePort : ref->voicePort;
    client->localGamePort = info->localGamePort != 0 ? info->localGamePort : client->gamePort;
    client->localVoicePort = info->localVoicePort != 0 ? info->localVoicePort : client->voicePort;
    // The unique name goes into the link name both ends have to agree on, so an empty one is built
    // from the addresses: external 0x11 and internal 0x22 give "$00000011$00000022".
    if (client->info.uniqueName[0] == '\0')
        NetSnzPrintf(client->info.uniqueName, sizeof client->info.uniqueName, "$%08x$%08x", info->externalAddress,
                     info->internalAddress);
    // Tunnel and demangler keys are built from the ids of the two ends, so a missing id is derived
    // from the name.
    if (client->info.clientId == 0)
        client->info.clientId = NetStringHash(client->info.name);
    client->inUse = 1;
}

// Runs on every update, so a change of 'type', 'peer' or the host reaches the entries without
// further calls.
void ComputeLinkTypes(ConnApiRefT* ref)
{
    for (int32_t i = 0; i < ref->maxClients; ++i)
    {
        ConnApiClient& client = ref->clients[i];
        if (!client.inUse)
            continue;
        client.linkTypes = ref->linkTypes;
        // Without a peer web, only the host's entry keeps the game bit. This holds in the host's
        // own table as well, which is why ConnApiUpdate also enables game links when this machine
        // is the host.
        if (i != ref->hostIndex && !ref->peerWeb)
            client.linkTypes &= uint16_t(~kConnApiLinkGame);
    }
}

// The host's own view: when this client is not the host, only the link to the host carries game
// traffic; when it is, every other client's does.
bool WantsGameLink(const ConnApiRefT* ref, int32_t index)
{
    if (index == ref->ownIndex)
        return false;
    if (ref->peerWeb)
        return true;
    // With own index 2 and host 0, entry 0 gets a link and entry 1 does not; with own index 0 and
    // host 0, entries 1 and 2 both do.
    return ref->ownIndex == ref->hostIndex || index == ref->hostIndex;
}

// The address for a link of type to the entry (null: the game server entry); local is set when
// it is an internal address.
uint32_t ChooseAddress(ConnApiRefT* ref, const ConnApiClient* client, uint16_t type, bool& local)
{
    local = false;
    // Nonzero once Fallback has recorded a failed direct attempt for this link type, which is what
    // turns the next attempt toward the server.
    const uint8_t tried = type == kConnApiLinkGame ? (client != nullptr ? client->gameFallbacks & 1 : 0)
                                                   : (client != nullptr ? client->voiceFallbacks & 2 : 0);
    // A fallback type skips the server until the direct way has failed, even if its route bit is
    // set. The server entry and null have no direct way and get the server address immediately.
    if ((ref->serverFallbackTypes & type) != 0)
    {
        if (client == nullptr || client == &ref->gameServer || tried != 0)
            return ref->gameServerAddress;
    }
    else if (ref->gameServerAddress != 0 && (ref->serverRouteTypes & type) != 0)
        return ref->gameServerAddress;
    if (client == nullptr)
        return 0;
    // With voice through the host, the voice links of the other clients are all aimed at the
    // host's external address.
    if (type == kConnApiLinkVoice && ref->voiceViaHost && ref->hostIndex >= 0 && ref->hostIndex < ref->maxClients)
        return ref->clients[ref->hostIndex].info.externalAddress;
    const ConnApiClient* own = OwnEntry(ref);
    // With the default mask of all ones the external addresses must be identical, as they are for
    // two machines behind one router. With mask 0xFFFFFF00, values 0x1105 and 0x1109 also match,
    // both reducing to 0x1100.
    if (own != nullptr &&
        (own->info.externalAddress & ref->netmask) == (client->info.externalAddress & ref->netmask))
    {
        local = true;
        return client->info.internalAddress;
    }
    return client->info.externalAddress;
}

// The smaller id comes first so that both ends build the same text: ids 0x20 and 0x10 give
// "00000010-00000020-" followed by tunnelKey on either side. FreeTunnelId needs this text again,
// so it must run while the entry's id and the own entry are still in place.
void TunnelKeyText(const ConnApiRefT* ref, const ConnApiClient* client, char* key, int32_t size)
{
    const uint32_t own = OwnEntry(ref) != nullptr ? OwnEntry(ref)->info.clientId : 0;
    const uint32_t other = client->info.clientId;
    NetSnzPrintf(key, size, "%08x-%08x-%s", own < other ? own : other, own < other ? other : own, ref->tunnelKey);
}

// The entry's tunnel id, allocated when the tunnel is on and it has none; 0 without.
uint32_t TunnelId(ConnApiRefT* ref, ConnApiClient* client, uint32_t address, bool local)
{
    if (ref->tunnel == nullptr || !ref->tunnelEnabled)
        return 0;
    // One tunnel serves both the game and the voice link of a client, so whichever link starts
    // second finds the id here.
    if (client->tunnelId != 0)
        return client->tunnelId;
    // With voice through the host, other entries borrow the host's tunnel once it exists. The
    // borrowed id is returned without being stored in the entry.
    if (ref->voiceViaHost && ref->hostIndex >= 0 && ref->hostIndex < ref->maxClients &&
        client != &ref->clients[ref->hostIndex] && ref->clients[ref->hostIndex].tunnelId != 0)
        return ref->clients[ref->hostIndex].tunnelId;
    ProtoTunnelInfo info{};
    info.remoteClientId = client->info.clientId;
    info.remoteAddr = address;
    // The tunnel port has to belong to the same side as the address chosen by ChooseAddress,
    // internal with internal.
    info.remotePort = local ? client->info.internalTunnelPort : client->info.externalTunnelPort;
    info.localPorts[0] = ref->gamePort;
    info.localPorts[1] = ref->voicePort;
    // Only the first port, the one for game traffic, is flagged as ciphered; the voice port's flag
    // stays 0.
    info.portFlags[0] = kProtoTunnelPortCiphered;
    char key[128];
    TunnelKeyText(ref, client, key, sizeof key);
    const int32_t id = ProtoTunnelAlloc(ref->tunnel, &info, key);
    // A failed allocation leaves 0, and the link then uses the plain address. The next call tries
    // to allocate again.
    client->tunnelId = id > 0 ? uint32_t(id) : 0;
    return client->tunnelId;
}

// Clears the entry's id in any case, but gives the tunnel back only when it is not the host's,
// which may still be carrying traffic.
void FreeTunnelId(ConnApiRefT* ref, ConnApiClient* client)
{
    if (client->tunnelId == 0 || ref->tunnel == nullptr)
    {
        client->tunnelId = 0;
        return;
    }
    const bool shared = ref->voiceViaHost && ref->hostIndex >= 0 && ref->hostIndex < ref->maxClients &&
                        client != &ref->clients[ref->hostIndex] &&
                        ref->clients[ref->hostIndex].tunnelId == client->tunnelId;
    if (!shared)
    {
        char key[128];
        TunnelKeyText(ref, client, key, sizeof key);
        ProtoTunnelFree(ref->tunnel, client->tunnelId, key);
    }
    client->tunnelId = 0;
}

// Tears down the link and whatever attempt is behind it, in any state. The game link runs over the
// connection obtained from gmUtil and therefore goes first.
void CloseGameLink(ConnApiRefT* ref, ConnApiClient* client)
{
    const bool existed = client->gameLink != nullptr || client->gmUtil != nullptr;
    if (client->gameLink != nullptr)
        NetGameLinkDestroy(client->gameLink);
    client->gameLink = nullptr;
    if (client->gmUtil != nullptr)
        GmUtilDestroy(client->gmUtil);
    client->gmUtil = nullptr;
    client->gameFlags &= uint8_t(~kConnApiFlagUp);
    client->gameStatus = kConnApiStatusDisconnected;
    // The old status is passed as active regardless of the real one, so an aborted attempt is
    // announced too. StepGameLink then reports the status change as a separate kConnApiEventGame.
    if (existed)
        SendEvent(ref, IndexOf(ref, client), kConnApiEventGameClosed, kConnApiStatusActive,
                  kConnApiStatusDisconnected);
}

// After a failed attempt: back to 0 toward the game server when that fallback is allowed and not
// tried yet, else 5.
uint8_t Fallback(ConnApiRefT* ref, ConnApiClient* client, uint16_t type)
{
    uint8_t& tried = type == kConnApiLinkGame ? client->gameFallbacks : client->voiceFallbacks;
    // Both the route bit and the fallback bit are needed, and the mark in tried permits this once
    // per type: the first failure returns init, the second returns disconnected.
    if ((ref->serverRouteTypes & ref->serverFallbackTypes & type) != 0 && (tried & type) == 0)
    {
        tried |= uint8_t(type);
        // The tunnel was allocated for the client's own address; releasing it makes the next init
        // allocate one for the server's.
        FreeTunnelId(ref, client);
        return kConnApiStatusInit;
    }
    return kConnApiStatusDisconnected;
}

// The link name both ends compute, and whether this end listens.
void LinkName(ConnApiRefT* ref, const ConnApiClient* client, char* name, int32_t size, uint32_t& mode)
{
    const ConnApiClient* own = OwnEntry(ref);
    const char* ownUnique = own != nullptr ? own->info.uniqueName : "";
    // Toward a server with flag 1 the name is not built from a pair; the own name alone identifies
    // the link, and this end connects.
    if (client == &ref->gameServer && ref->gameServerFlag == 1)
    {
        NetStrNzCpy(name, ref->ownName, size);
        mode = kGmUtilConnect;
        return;
    }
    if (ref->peerWeb)
    {
        // With no host to decide, the names do: the end with the higher unique name listens and is
        // put first. Ends "a" and "b" both arrive at "b-a", with "b" listening.
        const bool ownHigher = std::strcmp(ownUnique, client->info.uniqueName) > 0;
        NetSnzPrintf(name, size, "%s-%s", ownHigher ? ownUnique : client->info.uniqueName,
                     ownHigher ? client->info.uniqueName : ownUnique);
        mode = ownHigher ? kGmUtilListen : kGmUtilConnect;
        return;
    }
    // The host's name comes first and the host listens, so both ends agree as long as they hold
    // the same hostIndex.
    const bool ownIsHost = ref->ownIndex == ref->hostIndex;
    NetSnzPrintf(name, size, "%s-%s", ownIsHost ? ownUnique : client->info.uniqueName,
                 ownIsHost ? client->info.uniqueName : ownUnique);
    mode = ownIsHost ? kGmUtilListen : kGmUtilConnect;
}

// Tells the demangler how the attempt made with its address went, 0 for up and 1 for failed.
// Clearing pending makes sure the result is reported once, and a link that was not demangled
// reports nothing.
void ReportToDemangler(ConnApiRefT* ref, uint8_t& pending, int32_t result)
{
    if (!pending)
        return;
    pending = 0;
    if (ref->demangler != nullptr)
    {
        ProtoDemanglerReport(ref->demangler, result, -1);
        ref->reportPending = 1;
    }
}

// Advances one game link by at most one state per call, so an update does not wait for the
// network.
void StepGameLink(ConnApiRefT* ref, ConnApiClient* client, bool enabled)
{
    const uint8_t before = client->gameStatus;
    // A link still at init stays there and can start once it is enabled; one that is under way is
    // closed.
    if (!enabled)
    {
        if (client->gameStatus >= kConnApiStatusConnecting && client->gameStatus <= 4)
            CloseGameLink(ref, client);
        SendEvent(ref, IndexOf(ref, client), kConnApiEventGame, before, client->gameStatus);
        return;
    }
    bool cameUp = false;
    if (client->gameStatus == kConnApiStatusInit)
    {
        bool local = false;
        // The address has to be known before the tunnel id, because a new tunnel is allocated for
        // that address.
        const uint32_t address = ChooseAddress(ref, client, kConnApiLinkGame, local);
        const uint32_t tunnelId = TunnelId(ref, client, address, local);
        NetMemGroupPush(ref->memGroup, ref->memGroupUser);
        client->gmUtil = GmUtilCreate();
        NetMemGroupPop();
        if (client->gmUtil == nullptr)
            client->gameStatus = kConnApiStatusDisconnected;
        else
        {
            if (ref->minInput != 0)
                GmUtilControl(client->gmUtil, int32_t(NetSelector("minp")), int32_t(ref->minInput));
            if (ref->maxOutput != 0)
                GmUtilControl(client->gmUtil, int32_t(NetSelector("mout")), int32_t(ref->maxOutput));
            if (ref->maxWidth != 0)
                GmUtilControl(client->gmUtil, int32_t(NetSelector("mwid")), int32_t(ref->maxWidth));
            const ConnApiClient* own = OwnEntry(ref);
            GmUtilControl(client->gmUtil, int32_t(NetSelector("clid")), int32_t(own != nullptr ? own->info.clientId : 0));
            GmUtilControl(client->gmUtil, int32_t(NetSelector("rcid")), int32_t(client->info.clientId));
            // The value is 1 for a server address with flag 0, the case where links stay one per
            // client although a server is set.
            GmUtilControl(client->gmUtil, int32_t(NetSelector("meta")),
                          ref->gameServerAddress != 0 && ref->gameServerFlag == 0 ? 1 : 0);
            char name[72];
            uint32_t mode = kGmUtilConnect;
            LinkName(ref, client, name, sizeof name, mode);
            char addressText[20];
            // With a tunnel, its id stands where the address would be.
            AddrToText(tunnelId != 0 ? tunnelId : address, addressText, sizeof addressText);
            char text[128];
            // The text reads address, local port, remote port, then the name after '#'. Local port
            // 5000, remote port 7000 and name "b-a" end it in ":5000:7000#b-a".
            NetSnzPrintf(text, sizeof text, "%s:%d:%d#%s", addressText, int32_t(client->localGamePort),
                         int32_t(client->gamePort), name);
            GmUtilConnect(client->gmUtil, mode, text, ref->commConstruct);
            client->gameStatus = kConnApiStatusConnecting;
            if (tunnelId != 0)
            {
                // The tunnel was allocated with gamePort as its first local port. If the link
                // ended up on another one, the tunnel's port list has to follow, or the game port
                // entry would no longer match the link.
                const int32_t hostPort = GmUtilStatus(client->gmUtil, int32_t(NetSelector("hprt")), nullptr, 0);
                if (hostPort > 0 && hostPort != ref->gamePort)
                {
                    ProtoTunnelInfo info{};
                    info.localPorts[0] = uint16_t(hostPort);
                    info.localPorts[1] = ref->voicePort;
                    info.portFlags[0] = kProtoTunnelPortCiphered;
                    ProtoTunnelUpdatePortList(ref->tunnel, tunnelId, &info);
                }
            }
            // Lets others see from the entry that the traffic goes to the server and not to the
            // client itself.
            if (ref->gameServerAddress != 0 && address == ref->gameServerAddress)
                client->gameFlags |= kConnApiFlagServer;
            client->connectStart = NetTick();
        }
    }
    else if (client->gameStatus == kConnApiStatusConnecting)
    {
        // Polled on each update; null means the attempt is still undecided.
        CommRef* comm = GmUtilComplete(client->gmUtil);
        if (comm != nullptr)
        {
            NetMemGroupPush(ref->memGroup, ref->memGroupUser);
            client->gameLink = NetGameLinkCreate(comm, 0, int32_t(ref->linkBufferSize));
            NetMemGroupPop();
            if (client->gameLink != nullptr)
            {
                ReportToDemangler(ref, client->gameReportPending, 0);
                // With a tunnel, demangling uses the tunnel's socket, so the link's own socket is
                // of interest only without one.
                if (ref->tunnel == nullptr)
                {
                    SocketRecord* socket = nullptr;
                    if (GmUtilStatus(client->gmUtil, int32_t(NetSelector("sock")), &socket, sizeof socket) > 0)
                        ref->gameSocket = socket;
                }
                client->gameFlags |= kConnApiFlagUp;
                client->gameStatus = kConnApiStatusActive;
                cameUp = true;
            }
            else
                client->gameStatus = kConnApiStatusDisconnected;
        }
        if (!cameUp && client->gameStatus == kConnApiStatusConnecting &&
            NetTick() - client->connectStart > ref->connectTimeout)
        {
            // The timed-out attempt is discarded first, since a later init creates a new gmUtil in
            // its place.
            if (client->gmUtil != nullptr)
                GmUtilDestroy(client->gmUtil);
            client->gmUtil = nullptr;
            // What follows depends on how far the link has come. If the failed attempt already
            // used a demangled address, the failure is reported and only the server remains; a
            // first failure goes to the demangler when there is one; otherwise the server fallback
            // is tried directly.
            if (client->gameReportPending)
            {
                ReportToDemangler(ref, client->gameReportPending, 1);
                client->gameStatus = Fallback(ref, client, kConnApiLinkGame);
            }
            else if (ref->demangleEnabled && ref->demangler != nullptr)
                client->gameStatus = kConnApiStatusDemangling;
            else
                client->gameStatus = Fallback(ref, client, kConnApiLinkGame);
        }
    }
    else if (client->gameStatus == kConnApiStatusActive && !cameUp)
    {
        bool keep = false;
        if (client->gameLink != nullptr)
        {
            // The link survives only if the query succeeds, it is still open and something arrived
            // recently. With the default linkTimeout of 15000, a last receive 15000 ms ago still
            // counts and one 15001 ms ago does not.
            NetGameLinkStat stat{};
            if (NetGameLinkStatus(client->gameLink, NetSelector("stat"), 0, &stat, sizeof stat) == 0 && stat.open &&
                stat.tick - stat.lastReceive <= ref->linkTimeout)
                keep = true;
        }
        // A lost link goes to disconnected and is not retried here; ConnApiMigrateHost can set it
        // back to init.
        if (!keep)
            CloseGameLink(ref, client);
    }
    SendEvent(ref, IndexOf(ref, client), kConnApiEventGame, before, client->gameStatus);
}

// The voice counterpart of StepGameLink. The voice group owns the connection and its timeout, so
// this code keeps just a slot number and maps the group's status bits to its own states.
void StepVoiceLink(ConnApiRefT* ref, ConnApiClient* client)
{
    const uint8_t before = client->voiceStatus;
    const int32_t index = IndexOf(ref, client);
    if ((client->linkTypes & kConnApiLinkVoice) == 0 || ref->voiceGroup == nullptr)
        return;
    if (client->voiceStatus == kConnApiStatusInit)
    {
        bool local = false;
        const uint32_t address = ChooseAddress(ref, client, kConnApiLinkVoice, local);
        const uint32_t tunnelId = TunnelId(ref, client, address, local);
        const int32_t slot = VoipGroupConnect(ref->voiceGroup, index, client->info.uniqueName,
                                              tunnelId != 0 ? tunnelId : address, client->voicePort,
                                              client->localVoicePort, client->info.clientId, ref->session);
        // A negative slot means the group refused, and the link ends without trying the demangler
        // or the server.
        if (slot < 0)
            client->voiceStatus = kConnApiStatusDisconnected;
        else
        {
            client->voiceConnection = int16_t(slot);
            client->voiceStatus = kConnApiStatusConnecting;
            if (ref->gameServerAddress != 0 && address == ref->gameServerAddress)
                client->voiceFlags |= kConnApiFlagServer;
            client->connectStart = NetTick();
        }
    }
    else if (client->voiceStatus == kConnApiStatusConnecting || client->voiceStatus == kConnApiStatusActive)
    {
        const int32_t status = VoipGroupConnStatus(ref->voiceGroup, client->voiceConnection);
        // Bit 1 counts as up and bit 128 as ended, and 128 wins: a status of 129 during connecting
        // is a failure.
        if (client->voiceStatus == kConnApiStatusConnecting && (status & 1) != 0 && (status & 128) == 0)
        {
            ReportToDemangler(ref, client->voiceReportPending, 0);
            client->voiceFlags |= kConnApiFlagUp;
            client->voiceStatus = kConnApiStatusActive;
        }
        else if ((status & 128) != 0)
        {
            // The slot is returned before any retry, because a new attempt is given a slot of its
            // own.
            VoipGroupDisconnect(ref->voiceGroup, client->voiceConnection);
            client->voiceConnection = -1;
            // An established link that ends is final; just the failed attempts below go on to the
            // demangler or the server.
            if (client->voiceStatus == kConnApiStatusActive)
                client->voiceStatus = kConnApiStatusDisconnected;
            else if (client->voiceReportPending)
            {
                ReportToDemangler(ref, client->voiceReportPending, 1);
                client->voiceStatus = Fallback(ref, client, kConnApiLinkVoice);
            }
            else if (ref->demangleEnabled && ref->demangler != nullptr)
                client->voiceStatus = kConnApiStatusDemangling;
            else
                client->voiceStatus = Fallback(ref, client, kConnApiLinkVoice);
        }
    }
    SendEvent(ref, index, kConnApiEventVoice, before, client->voiceStatus);
}

// ConnApiUpdate holds demangling back while this is true, so running attempts settle first.
bool AnyConnecting(const ConnApiRefT* ref)
{
    for (int32_t i = 0; i < ref->maxClients; ++i)
        if (ref->clients[i].inUse && (ref->clients[i].gameStatus == kConnApiStatusConnecting ||
                                      ref->clients[i].voiceStatus == kConnApiStatusConnecting))
            return true;
    return ref->gameServer.gameStatus == kConnApiStatusConnecting;
}

// Moves one link in status 2 along; true when it took the demangler.
bool StepDemangle(ConnApiRefT* ref, ConnApiClient* client, uint16_t type)
{
    // Refers to the entry's own field, so the assignments below change the link's state directly.
    uint8_t& status = type == kConnApiLinkGame ? client->gameStatus : client->voiceStatus;
    // The host keeps game links to clients whose own link types carry none (they link only to it),
    // and the game server entry's are the manager's.
    const bool enabled = type == kConnApiLinkGame
                             ? (ref->linkTypes & type) != 0 &&
                                   (client == &ref->gameServer || WantsGameLink(ref, IndexOf(ref, client)))
                             : (client->linkTypes & type) != 0;
    if (status != kConnApiStatusDemangling || !enabled)
        return false;
    const uint8_t before = status;
    const int32_t eventType = type == kConnApiLinkGame ? kConnApiEventGame : kConnApiEventGameClosed;
    // Bit 2 of removeFlags says the tunnel already has its demangled address. Since one tunnel
    // carries both links, the second one needs no demangling: after the game link succeeded, a
    // voice link in this state goes straight back to init.
    if (ref->tunnel != nullptr && (client->removeFlags & 2) != 0)
    {
        status = kConnApiStatusInit;
        SendEvent(ref, IndexOf(ref, client), eventType, before, status);
        return false;
    }
    uint8_t& pending = type == kConnApiLinkGame ? client->gameReportPending : client->voiceReportPending;
    // From here on the link counts as demangled: the outcome of its next attempt is reported, and
    // RemoveEntry aborts the demangler if the entry goes away first.
    pending = 1;
    // The demangler handles one request at a time, and a report still under way occupies it as
    // well.
    if (ProtoDemanglerStatus(ref->demangler, NetSelector("idle"), nullptr, 0) == 1 && !ref->reportPending)
    {
        const uint32_t own = OwnEntry(ref) != nullptr ? OwnEntry(ref)->info.clientId : 0;
        const uint32_t other = client->info.clientId;
        char key[64];
        // Both ends must present the same key, hence the smaller id first. The link type and
        // session keep requests apart: ids 0x20 and 0x10, a game link and session 7 give
        // "00000010-00000020-game-00000007".
        NetSnzPrintf(key, sizeof key, "%08x-%08x-%s-%08x", own < other ? own : other, own < other ? other : own,
                     type == kConnApiLinkGame ? "game" : "voip", ref->session);
        SocketRecord* socket = nullptr;
        int32_t port = type == kConnApiLinkGame ? ref->gamePort : ref->voicePort;
        if (ref->tunnel != nullptr)
        {
            // Asked for once and kept until ConnApiDisconnect clears it.
            if (ref->tunnelSocket == nullptr)
                ProtoTunnelStatus(ref->tunnel, NetSelector("sock"), 0, &ref->tunnelSocket, sizeof(void*));
            socket = ref->tunnelSocket;
            port = int32_t(ref->tunnelPort);
            ProtoTunnelControl(ref->tunnel, NetSelector("flsh"), int32_t(client->tunnelId), 0, nullptr);
        }
        else
            socket = type == kConnApiLinkGame ? ref->gameSocket : ref->voiceSocket;
        // A router maps ports per local socket, so the request goes out through the socket the
        // traffic uses where there is one; the port number is the substitute.
        if (socket != nullptr && SocketOsHandle(socket) >= 0)
            ProtoDemanglerConnectSocket(ref->demangler, SocketOsHandle(socket), key);
        else
            ProtoDemanglerConnect(ref->demangler, port, key);
        // The link type in the upper byte of removeFlags marks this link as the owner of the
        // running request. Later calls poll for the result on the strength of this bit.
        client->removeFlags |= uint16_t(type << 8);
        return true;
    }
    // The demangler is busy for another link. Returning false lets the caller's loop go on until
    // it reaches the owner.
    if ((client->removeFlags & uint16_t(type << 8)) == 0)
        return false;
    ProtoDemanglerUpdate(ref->demangler);
    int32_t address = 0;
    int32_t peerPort = 0;
    // 0 means still running, a positive result brings address and port, a negative one is a
    // failure.
    const int32_t result = ProtoDemanglerComplete(ref->demangler, &address, &peerPort);
    if (result == 0)
        return true;
    client->removeFlags &= uint16_t(~(type << 8));
    if (result > 0)
    {
        // Both addresses are replaced, so ChooseAddress yields the demangled one even if it takes
        // the client to be local.
        client->info.externalAddress = uint32_t(address);
        client->info.internalAddress = uint32_t(address);
        if (ref->tunnel != nullptr)
        {
            // With a tunnel the discovered port is the tunnel's, so the tunnel is told and the
            // link's own ports stay as they are. Without one, it becomes the remote port of this
            // link type.
            ProtoTunnelControl(ref->tunnel, NetSelector("rprt"), int32_t(client->tunnelId), peerPort, nullptr);
            client->removeFlags |= 2;
        }
        else if (type == kConnApiLinkGame)
            client->gamePort = uint16_t(peerPort);
        else
            client->voicePort = uint16_t(peerPort);
        (type == kConnApiLinkGame ? client->gameFlags : client->voiceFlags) |= kConnApiFlagDemangled;
        status = kConnApiStatusInit;
    }
    else
    {
        // No attempt was made with a demangled address, so there is no outcome to report later.
        pending = 0;
        status = Fallback(ref, client, type);
    }
    SendEvent(ref, IndexOf(ref, client), eventType, before, status);
    return false;
}

// Empties a slot for reuse. Links and tunnel are released before the memory is cleared, because
// closing needs the pointers and the tunnel key needs the client id; the statuses and types for
// the final events are saved up front.
void RemoveEntry(ConnApiRefT* ref, int32_t index)
{
    ConnApiClient& client = ref->clients[index];
    const uint8_t gameBefore = client.gameStatus;
    const uint8_t voiceBefore = client.voiceStatus;
    const uint16_t types = client.linkTypes;
    CloseGameLink(ref, &client);
    if (client.voiceConnection >= 0 && ref->voiceGroup != nullptr)
        VoipGroupDisconnect(ref->voiceGroup, client.voiceConnection);
    FreeTunnelId(ref, &client);
    if ((client.gameReportPending || client.voiceReportPending) && ref->demangler != nullptr)
        ProtoDemanglerControl(ref->demangler, NetSelector("abrt"), 0, nullptr);
    --ref->clientCount;
    std::memset(&client, 0, sizeof client);
    // All zeros would mean init and voice slot 0, so the idle values are put back explicitly.
    client.voiceConnection = -1;
    client.gameStatus = kConnApiStatusDisconnected;
    client.voiceStatus = kConnApiStatusDisconnected;
    // These events go out after the slot is cleared, so callbacks find it unused and have to rely
    // on the index.
    if (ref->callbackOnRemoval)
    {
        if ((types & kConnApiLinkGame) != 0)
            SendEvent(ref, index, kConnApiEventGame, gameBefore, kConnApiStatusDisconnected);
        if ((types & kConnApiLinkVoice) != 0)
            SendEvent(ref, index, kConnApiEventVoice, voiceBefore, kConnApiStatusDisconnected);
    }
}

// Carries out removals that were only marked. It must not run while a step function is still
// working on an entry.
void RemoveMarked(ConnApiRefT* ref)
{
    for (int32_t i = 0; i < ref->maxClients; ++i)
        if (ref->clients[i].inUse && (ref->clients[i].removeFlags & 1) != 0)
            RemoveEntry(ref, i);
}

// The addresses the listener heard on the local network for the entries' names; an address
// counts only when it is the one the announcement came from.
void ApplyLanList(ConnApiRefT* ref)
{
    if (ref->listener == nullptr)
        return;
    char list[512];
    if (GmUtilList(ref->listener, ref->gameName, list, sizeof list) <= 0)
        return;
    list[sizeof list - 1] = '\0';
    // Entries are separated by newlines and their fields by tabs; the buffer is cut up in place.
    for (char* line = list; *line != '\0';)
    {
        char* end = std::strchr(line, '\n');
        if (end != nullptr)
            *end = '\0';
        char name[32] = "";
        char* tab = std::strchr(line, '\t');
        char* third = tab != nullptr ? std::strchr(tab + 1, '\t') : nullptr;
        // A line is used only if its name fits into 31 characters, it has two tabs, and its third
        // field is longer than the 4 characters skipped below. Other lines are passed over.
        if (tab != nullptr && tab - line < int32_t(sizeof name) && third != nullptr && std::strlen(third + 1) > 4)
        {
            std::memcpy(name, line, size_t(tab - line));
            name[tab - line] = '\0';
            char text[24];
            // The address lies between those 4 characters and the next colon: a third field of
            // "1234A:70" leaves "A".
            NetStrNzCpy(text, third + 1 + 4, sizeof text);
            if (char* colon = std::strchr(text, ':'))
                *colon = '\0';
            const uint32_t address = AddrFromText(text);
            uint32_t localAddress = 0;
            const uint32_t sender = GmUtilLocate(ref->listener, ref->gameName, name, &localAddress);
            if (address != 0 && address == sender)
                for (int32_t i = 0; i < ref->maxClients; ++i)
                    if (ref->clients[i].inUse && std::strcmp(ref->clients[i].info.name, name) == 0)
                        ref->clients[i].info.internalAddress = address;
        }
        if (end == nullptr)
            break;
        line = end + 1;
    }
}

// Called by the voice group to pause or resume a connection; data is the manager registered in
// ConnApiCreate. The slot number is used directly as the client index, hence the range check.
void VoiceSharing(VoipGroupT* group, int32_t request, int32_t slot, void* data)
{
    ConnApiRefT* ref = static_cast<ConnApiRefT*>(data);
    if (slot < 0 || slot >= ref->maxClients)
        return;
    ConnApiClient* client = &ref->clients[slot];
    if (request == 0)
        VoipGroupSuspend(group, slot);
    else if (request == 1)
    {
        bool local = false;
        // Resuming needs the same kind of destination StepVoiceLink used, so an existing tunnel id
        // takes precedence over the address.
        const uint32_t address =
            client->tunnelId != 0 ? client->tunnelId : ChooseAddress(ref, client, kConnApiLinkVoice, local);
        VoipGroupResume(group, slot, client->info.uniqueName, address, client->voicePort, client->localVoicePort,
                        client->info.clientId, ref->session);
    }
}

// Registered at creation, so links advance with the library's idle processing. With 'auto' off,
// the owner has to call ConnApiUpdate itself.
void ConnApiIdle(void* reference, uint32_t /*tick*/)
{
    ConnApiRefT* ref = static_cast<ConnApiRefT*>(reference);
    if (ref->autoUpdate)
        ConnApiUpdate(ref);
}

// The fallback bit is enough without a server address, while the route bit counts only with one.
bool GameViaServer(const ConnApiRefT* ref)
{
    return (ref->serverFallbackTypes & kConnApiLinkGame) != 0 ||
           (ref->gameServerAddress != 0 && (ref->serverRouteTypes & kConnApiLinkGame) != 0);
}
} // namespace

// Returns null for a count of 0 or less, or when memory or the voice group cannot be had; nothing
// stays allocated in those cases.
ConnApiRefT* ConnApiCreate(int32_t gamePort, int32_t maxClients, ConnApiCallbackT callback, void* userData,
                           GmUtilConstructT commConstruct)
{
    if (maxClients <= 0)
        return nullptr;
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    const size_t size = sizeof(ConnApiRefT) + size_t(maxClients) * sizeof(ConnApiClient);
    void* memory = NetMemAlloc(size, kConnApiMemId, group, user);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, size);
    ConnApiRefT* ref = static_cast<ConnApiRefT*>(memory);
    // The struct contains a ConnApiClient itself, so its size is a multiple of that type's
    // alignment and the array behind it is properly aligned.
    ref->clients = reinterpret_cast<ConnApiClient*>(static_cast<uint8_t*>(memory) + sizeof(ConnApiRefT));
    ref->memGroup = group;
    ref->memGroupUser = user;
    ref->voiceGroup = VoipGroupCreate();
    if (ref->voiceGroup == nullptr)
    {
        NetMemFree(memory, kConnApiMemId, group, user);
        return nullptr;
    }
    VoipGroupSetSharingCallback(ref->voiceGroup, VoiceSharing, ref);
    ref->callbacks[0] = callback != nullptr ? callback : EmptyConnCallback;
    ref->callbackData[0] = userData;
    ref->gamePort = uint16_t(gamePort);
    ref->voicePort = 6000;
    ref->linkTypes = kConnApiLinkGame | kConnApiLinkVoice;
    // These bits have no effect until 'gsrv' supplies a server address.
    ref->serverRouteTypes = 3;
    ref->serverFallbackTypes = 0;
    ref->netmask = 0xFFFFFFFFu;
    ref->linkBufferSize = 1024;
    ref->tunnelPort = 3658;
    NetStrNzCpy(ref->demanglerServer, kConnApiDefaultDemangler, sizeof ref->demanglerServer);
    ref->demanglerPort = kConnApiDemanglerPort;
    ref->commConstruct = commConstruct;
    ref->ownIndex = -1;
    ref->connectTimeout = 10000;
    ref->linkTimeout = 15000;
    ref->demangleTimeout = 15000;
    ref->demangleEnabled = 1;
    ref->upnpEnabled = 1;
    ref->voiceEnabled = 1;
    ref->autoUpdate = 1;
    ref->maxClients = maxClients;
    for (int32_t i = 0; i < maxClients; ++i)
        ref->clients[i].voiceConnection = -1;
    ref->gameServer.voiceConnection = -1;
    // Comes last, because the idle handler works on the complete manager.
    NetConnIdleAdd(ConnApiIdle, ref);
    return ref;
}

// Creates the helpers according to the current settings, so ports, servers, tunnel key and the
// feature switches must be set before. Helpers that exist are kept, and one that cannot be created
// turns its feature off. Only a missing listener ends the call early.
void ConnApiOnline(ConnApiRefT* ref, const char* gameName, const char* ownName, const uint8_t* ownDescription)
{
    NetStrNzCpy(ref->gameName, gameName != nullptr ? gameName : "", sizeof ref->gameName);
    NetStrNzCpy(ref->ownName, ownName != nullptr ? ownName : "", sizeof ref->ownName);
    if (ownDescription != nullptr)
        std::memcpy(ref->ownDescription, ownDescription, sizeof ref->ownDescription);
    // Has to be balanced by a pop on both ways out.
    NetMemGroupPush(ref->memGroup, ref->memGroupUser);
    if (ref->upnpEnabled && ref->upnp == nullptr)
    {
        if (ProtoUpnpGetRef() != nullptr && (ref->upnp = ProtoUpnpCreate()) != nullptr)
        {
            // With a tunnel, the tunnel's port is the one that traffic from outside reaches, so
            // that port is passed and not the game port.
            ProtoUpnpControl(ref->upnp, NetSelector("port"), ref->tunnelEnabled ? int32_t(ref->tunnelPort) : ref->gamePort,
                             0, nullptr);
            ProtoUpnpControl(ref->upnp, NetSelector("spam"), 1, 0, nullptr);
            ProtoUpnpControl(ref->upnp, NetSelector("macr"), int32_t(NetSelector("addp")), 0, nullptr);
        }
        else
            ref->upnpEnabled = 0;
    }
    if (ref->listener == nullptr && (ref->listener = GmUtilCreate()) == nullptr)
    {
        NetMemGroupPop();
        return;
    }
    if (ref->demangleEnabled && ref->demangler == nullptr &&
        (ref->demangler = ProtoDemanglerCreate(ref->demanglerServer, ref->demanglerPort, ref->gameName, "")) ==
            nullptr)
        ref->demangleEnabled = 0;
    // A tunnel is keyed only from the text the game server hands out; without it the links go
    // untunnelled rather than under a key anyone could build.
    if (ref->tunnelEnabled && ref->tunnelKey[0] == '\0')
        ref->tunnelEnabled = 0;
    if (ref->tunnelEnabled && ref->tunnel == nullptr)
    {
        // One tunnel fewer than there are clients, as the own entry needs none.
        ref->tunnel = ProtoTunnelCreate(ref->maxClients - 1, int32_t(ref->tunnelPort));
        if (ref->tunnel == nullptr)
            ref->tunnelEnabled = 0;
        else
            ref->tunnelOwned = 1;
    }
    // Also applies to a tunnel passed in through 'stun'.
    if (ref->tunnel != nullptr && ref->tunnelMode)
        ProtoTunnelControl(ref->tunnel, NetSelector("mode"), 1, 0, nullptr);
    if (ref->voiceEnabled && ref->voip == nullptr)
    {
        // A running voip instance is shared; a new one is started, and owned, only if there is
        // none.
        ref->voip = VoipGetRef();
        if (ref->voip == nullptr && (ref->voip = VoipStartup(ref->maxClients, 0)) != nullptr)
            ref->voiceOwned = 1;
    }
    VoipGroupControl(ref->voiceGroup, NetSelector("time"), int32_t(ref->linkTimeout), nullptr);
    if (ref->demangler != nullptr)
    {
        // Multiplied in 64 bits so that a large count or timeout cannot wrap around below the cap.
        const uint64_t timeout = uint64_t(ref->maxClients) * ref->demangleTimeout;
        ProtoDemanglerControl(ref->demangler, NetSelector("time"),
                              int32_t(timeout < kConnApiDemangleCapMs ? timeout : kConnApiDemangleCapMs), nullptr);
    }
    // Announces this player on the local network under the game's name, which is what ApplyLanList
    // looks for on other machines.
    GmUtilAdvertise(ref->listener, ref->gameName, ref->ownName, "");
    NetMemGroupPop();
}

// Starts a session from a list in which position is the client index. It is ignored during a
// session, so ConnApiDisconnect must come first. No link is opened here; that begins with the next
// update.
void ConnApiConnect(ConnApiRefT* ref, const ConnApiClientInfo* clients, int32_t count, int32_t hostIndex,
                    int32_t /*unused*/, uint32_t session)
{
    if (ref->inGame)
        return;
    ref->session = session;
    ref->clientCount = 0;
    // Entries beyond maxClients are dropped.
    const int32_t take = count < ref->maxClients ? count : ref->maxClients;
    for (int32_t i = 0; i < take; ++i)
    {
        ConnApiClient& client = ref->clients[i];
        // An empty name stands for a free slot and keeps its place, so the indexes of the others
        // match the caller's list.
        if (clients[i].name[0] == '\0')
        {
            std::memset(&client, 0, sizeof client);
            client.voiceConnection = -1;
            client.gameStatus = kConnApiStatusDisconnected;
            client.voiceStatus = kConnApiStatusDisconnected;
            continue;
        }
        SetUpEntry(ref, &client, &clients[i]);
        ++ref->clientCount;
        // The own entry is recognized by an exact name match with what ConnApiOnline was given;
        // without a match ownIndex does not change.
        if (std::strcmp(client.info.name, ref->ownName) == 0)
        {
            ref->ownIndex = i;
            std::memcpy(ref->ownDescription, client.info.description, sizeof ref->ownDescription);
        }
    }
    const ConnApiClient* own = OwnEntry(ref);
    // The server's entry starts as a copy of the own one, which also sets inUse, and then takes
    // the server's address, name and id. It is built once per session; ConnApiDisconnect clears it
    // for the next.
    if (!ref->gameServer.inUse && own != nullptr)
    {
        ref->gameServer = *own;
        ref->gameServer.info.externalAddress = ref->gameServerAddress;
        NetStrNzCpy(ref->gameServer.info.name, ref->gameServerName, sizeof ref->gameServer.info.name);
        ref->gameServer.info.clientId = ref->gameServerId;
        ref->gameServer.info.uniqueName[0] = '\0';
        ref->gameServer.info.externalTunnelPort = uint16_t(ref->tunnelPort);
        ref->gameServer.info.internalTunnelPort = uint16_t(ref->tunnelPort);
        ref->gameServer.gameStatus = kConnApiStatusInit;
        ref->gameServer.voiceConnection = -1;
    }
    // The voice group and the tunnel have to know the own client id before links are made in their
    // name.
    if (own != nullptr)
    {
        if (ref->voiceOwned)
            VoipGroupControl(ref->voiceGroup, NetSelector("lusr"), 0, const_cast<char*>(own->info.uniqueName));
        VoipGroupControl(ref->voiceGroup, NetSelector("clid"), int32_t(own->info.clientId), nullptr);
        if (ref->tunnel != nullptr)
            ProtoTunnelControl(ref->tunnel, NetSelector("clid"), int32_t(own->info.clientId), 0, nullptr);
    }
    // ComputeLinkTypes reads the host index, so this comes first, and inGame is set last to let
    // updates work on a finished table.
    ref->hostIndex = hostIndex;
    ComputeLinkTypes(ref);
    ApplyLanList(ref);
    ref->inGame = 1;
}

// Returns 0, -1 outside a session, -2 for a bad index or a full table, or -3 when the slot is
// taken.
int32_t ConnApiAddClient(ConnApiRefT* ref, const ConnApiClientInfo* client, int32_t index)
{
    if (!ref->inGame)
        return -1;
    if (index < 0 || index >= ref->maxClients || ref->clientCount >= ref->maxClients)
        return -2;
    if (ref->clients[index].inUse)
        return -3;
    SetUpEntry(ref, &ref->clients[index], client);
    ++ref->clientCount;
    ComputeLinkTypes(ref);
    // The new name may already have been heard on the local network, so the list is applied again.
    ApplyLanList(ref);
    return 0;
}

// Returns the slot used, or a negative code; -2 stands for no free slot.
int32_t ConnApiAddClientFirstFree(ConnApiRefT* ref, const ConnApiClientInfo* client)
{
    for (int32_t i = 0; i < ref->maxClients; ++i)
        if (!ref->clients[i].inUse)
        {
            const int32_t result = ConnApiAddClient(ref, client, i);
            return result == 0 ? i : result;
        }
    return -2;
}

// A name takes precedence over the index, and an unknown name removes nothing. The own entry
// cannot be removed this way.
void ConnApiRemoveClient(ConnApiRefT* ref, const char* name, int32_t index)
{
    if (name != nullptr)
    {
        index = -1;
        for (int32_t i = 0; i < ref->maxClients; ++i)
            if (ref->clients[i].inUse && NetNameCompare(ref->clients[i].info.name, name) == 0)
                index = i;
    }
    if (index < 0 || index >= ref->maxClients || index == ref->ownIndex || !ref->clients[index].inUse)
        return;
    // Inside a callback the mark is all that happens, and the removal follows at the end of an
    // update.
    ref->clients[index].removeFlags |= 1;
    if (!ref->inCallback)
        RemoveMarked(ref);
}

void ConnApiMigrateHost(ConnApiRefT* ref, int32_t hostIndex)
{
    ref->hostIndex = hostIndex;
    ref->inGame = 1;
    for (int32_t i = 0; i < ref->maxClients; ++i)
    {
        ConnApiClient& client = ref->clients[i];
        // Active links are kept. The other game links return to init, so the next updates choose
        // addresses and names with the new host in mind; voice statuses are not touched.
        if (client.inUse && client.gameStatus != kConnApiStatusActive)
        {
            const uint8_t before = client.gameStatus;
            client.gameStatus = kConnApiStatusInit;
            SendEvent(ref, i, kConnApiEventGame, before, client.gameStatus);
        }
    }
}

// Ends the session but keeps settings, callbacks and helpers, so ConnApiConnect can follow
// directly.
void ConnApiDisconnect(ConnApiRefT* ref)
{
    if (!ref->inGame)
        return;
    const ConnApiClient* own = OwnEntry(ref);
    if (ref->voiceOwned && own != nullptr)
        VoipGroupControl(ref->voiceGroup, NetSelector("lusr"), 0, const_cast<char*>(own->info.uniqueName));
    for (int32_t i = 0; i < ref->maxClients; ++i)
    {
        ConnApiClient& client = ref->clients[i];
        // The own entry has no links to close, and it must stay readable during this loop because
        // the tunnel keys are built from its id.
        if (!client.inUse || i == ref->ownIndex)
            continue;
        CloseGameLink(ref, &client);
        if (client.voiceConnection >= 0)
            VoipGroupDisconnect(ref->voiceGroup, client.voiceConnection);
        client.voiceConnection = -1;
        const uint8_t before = client.voiceStatus;
        client.voiceStatus = kConnApiStatusDisconnected;
        SendEvent(ref, i, kConnApiEventVoice, before, client.voiceStatus);
        FreeTunnelId(ref, &client);
    }
    if (ref->gameServerAddress != 0)
    {
        if (ref->gameServerFlag == 1)
        {
            CloseGameLink(ref, &ref->gameServer);
            if (ref->gameServer.voiceConnection >= 0)
                VoipGroupDisconnect(ref->voiceGroup, ref->gameServer.voiceConnection);
        }
        FreeTunnelId(ref, &ref->gameServer);
    }
    std::memset(&ref->gameServer, 0, sizeof ref->gameServer);
    ref->gameServer.voiceConnection = -1;
    // Clears the entries after all links are closed, including pointers set through 'dist'.
    for (int32_t i = 0; i < ref->maxClients; ++i)
    {
        std::memset(&ref->clients[i], 0, sizeof(ConnApiClient));
        ref->clients[i].voiceConnection = -1;
    }
    ref->clientCount = 0;
    ref->ownIndex = -1;
    ref->gameSocket = nullptr;
    ref->voiceSocket = nullptr;
    ref->tunnelSocket = nullptr;
    ref->inGame = 0;
}

// Accepts null. The session is ended while the voice group, tunnel and demangler still exist,
// since closing links uses them.
void ConnApiDestroy(ConnApiRefT* ref)
{
    if (ref == nullptr)
        return;
    if (ref->upnp != nullptr)
        ProtoUpnpControl(ref->upnp, NetSelector("dprt"), 0, 0, nullptr);
    ConnApiDisconnect(ref);
    // Must match the pair registered at creation and come before the free, or idle processing
    // would run on released memory.
    NetConnIdleDel(ConnApiIdle, ref);
    VoipGroupDestroy(ref->voiceGroup);
    if (ref->voiceOwned && ref->voip != nullptr)
        VoipShutdown(ref->voip);
    if (ref->listener != nullptr)
        GmUtilDestroy(ref->listener);
    if (ref->tunnel != nullptr && ref->tunnelOwned)
        ProtoTunnelDestroy(ref->tunnel);
    ProtoDemanglerDestroy(ref->demangler);
    if (ref->upnp != nullptr)
        ProtoUpnpDestroy(ref->upnp);
    NetMemFree(ref, kConnApiMemId, ref->memGroup, ref->memGroupUser);
}

// Copies the entry into out, which is left untouched when nothing matches. Pointers in the copy
// still belong to the manager.
bool ConnApiFindClient(ConnApiRefT* ref, const char* name, ConnApiClient* out)
{
    for (int32_t i = 0; i < ref->maxClients; ++i)
        if (ref->clients[i].inUse && NetNameCompare(ref->clients[i].info.name, name) == 0)
        {
            *out = ref->clients[i];
            return true;
        }
    return false;
}

// Only the client id in info is compared.
bool ConnApiFindClientById(ConnApiRefT* ref, const ConnApiClientInfo* info, ConnApiClient* out)
{
    for (int32_t i = 0; i < ref->maxClients; ++i)
        if (ref->clients[i].inUse && ref->clients[i].info.clientId == info->clientId)
        {
            *out = ref->clients[i];
            return true;
        }
    return false;
}

// Hands out the live array, not a copy. It has maxClients slots with possible gaps, so readers
// must check inUse, and it lasts until ConnApiDestroy.
ConnApiClientList ConnApiGetClientList(ConnApiRefT* ref)
{
    return ConnApiClientList{ref->clientCount, ref->maxClients, ref->clients};
}

// Returns the slot taken, or -5 when none is free. Slot 0 is changed through 'cbfp' and 'cbup'
// instead.
int32_t ConnApiAddCallback(ConnApiRefT* ref, ConnApiCallbackT callback, void* userData)
{
    for (int32_t slot = 1; slot < kConnApiCallbacks; ++slot)
        if (ref->callbacks[slot] == nullptr)
        {
            ref->callbacks[slot] = callback;
            ref->callbackData[slot] = userData;
            return slot;
        }
    return -5;
}

// Function and user data must both match, so one function registered twice with different data can
// be removed singly.
int32_t ConnApiRemoveCallback(ConnApiRefT* ref, ConnApiCallbackT callback, void* userData)
{
    for (int32_t slot = 1; slot < kConnApiCallbacks; ++slot)
        if (ref->callbacks[slot] == callback && ref->callbackData[slot] == userData)
        {
            ref->callbacks[slot] = nullptr;
            ref->callbackData[slot] = nullptr;
            return slot;
        }
    return -5;
}

// Does one round of work without waiting: links, then demangling, then the pending report and the
// tunnel, with removals at the end.
void ConnApiUpdate(ConnApiRefT* ref)
{
    // Links given through 'dist' are driven here but not owned or destroyed by the manager.
    if (ref->gameServer.updateLink != nullptr)
        NetGameLinkUpdate(ref->gameServer.updateLink);
    for (int32_t i = 0; i < ref->maxClients; ++i)
        if (ref->clients[i].updateLink != nullptr)
            NetGameLinkUpdate(ref->clients[i].updateLink);
    ComputeLinkTypes(ref);
    if (ref->inGame)
    {
        // A single link to the server then takes the place of the per-client game links, in the
        // steps and in demangling alike.
        const bool viaServer = GameViaServer(ref) && ref->gameServerFlag != 0;
        if (viaServer)
            StepGameLink(ref, &ref->gameServer, (ref->linkTypes & kConnApiLinkGame) != 0);
        else
            for (int32_t i = 0; i < ref->maxClients; ++i)
                if (ref->clients[i].inUse && WantsGameLink(ref, i))
                    StepGameLink(ref, &ref->clients[i], (ref->clients[i].linkTypes & kConnApiLinkGame) != 0 ||
                                                            ref->ownIndex == ref->hostIndex);
        // With voice through the host, the host's entry carries no voice link of its own: the
        // others' links go to its address.
        for (int32_t i = 0; i < ref->maxClients; ++i)
            if (ref->clients[i].inUse && i != ref->ownIndex && !(ref->voiceViaHost && i == ref->hostIndex))
                StepVoiceLink(ref, &ref->clients[i]);
        // The demangler serves one link at a time, so the search stops at the link occupying it.
        // Game links come before voice links: if entries 1 and 2 both wait, 1 is handled first and
        // 2 starts after its result.
        if (ref->demangler != nullptr && !AnyConnecting(ref))
        {
            bool busy = false;
            if (viaServer)
                busy = StepDemangle(ref, &ref->gameServer, kConnApiLinkGame);
            for (int32_t i = 0; i < ref->maxClients && !busy && !viaServer; ++i)
                if (ref->clients[i].inUse)
                    busy = StepDemangle(ref, &ref->clients[i], kConnApiLinkGame);
            for (int32_t i = 0; i < ref->maxClients && !busy; ++i)
                if (ref->clients[i].inUse)
                    busy = StepDemangle(ref, &ref->clients[i], kConnApiLinkVoice);
        }
    }
    // The report shares the demangler with new requests, so it is driven to its end before
    // StepDemangle may start another.
    if (ref->reportPending && ref->demangler != nullptr)
    {
        ProtoDemanglerUpdate(ref->demangler);
        if (ProtoDemanglerComplete(ref->demangler, nullptr, nullptr) != 0)
            ref->reportPending = 0;
    }
    if (ref->tunnel != nullptr)
        ProtoTunnelUpdate(ref->tunnel);
    // No loop holds an entry at this point, so removals marked in callbacks can be carried out.
    RemoveMarked(ref);
}

// Returns 0 when a setting is taken and -1 for an unknown selector or a refused value; 'tctl',
// 'voig' and 'voip' pass on the result of the object they address. Values are mostly just stored
// and read when a helper or link is next created.
int32_t ConnApiControl(ConnApiRefT* ref, uint32_t selector, int32_t value, int32_t value2, void* pointer)
{
    switch (selector)
    {
    case NetSelector("auto"):
        ref->autoUpdate = uint8_t(value != 0);
        return 0;
    case NetSelector("cbfp"):
        // Null puts the empty callback back, keeping slot 0 filled.
        ref->callbacks[0] = pointer != nullptr ? reinterpret_cast<ConnApiCallbackT>(pointer) : EmptyConnCallback;
        return 0;
    case NetSelector("cbup"):
        ref->callbackData[0] = pointer;
        return 0;
    case NetSelector("ctim"):
        // The comparison is signed, so negative values are refused too: 9999 gives -1 and 10000 is
        // taken.
        if (value < int32_t(kConnApiMinConnectTimeout))
            return -1;
        ref->connectTimeout = uint32_t(value);
        return 0;
    // To be set after ConnApiConnect, which clears the entries and these pointers with them.
    case NetSelector("dist"):
        if (uint32_t(value) == NetSelector("gsrv"))
            ref->gameServer.updateLink = static_cast<NetGameLinkRef*>(pointer);
        else if (value >= 0 && value < ref->maxClients)
            ref->clients[value].updateLink = static_cast<NetGameLinkRef*>(pointer);
        else
            return -1;
        return 0;
    case NetSelector("dsrv"):
        NetStrNzCpy(ref->demanglerServer, pointer != nullptr ? static_cast<const char*>(pointer) : "",
                    sizeof ref->demanglerServer);
        // The service's port beside its name; anything but a port keeps the usual one.
        ref->demanglerPort = value > 0 && value <= 65535 ? value : kConnApiDemanglerPort;
        return 0;
    case NetSelector("dtim"):
        ref->demangleTimeout = uint32_t(value);
        // A running demangler gets the new limit at once, computed as in ConnApiOnline.
        if (ref->demangler != nullptr)
        {
            const uint64_t timeout = uint64_t(ref->maxClients) * uint32_t(value);
            ProtoDemanglerControl(ref->demangler, NetSelector("time"),
                                  int32_t(timeout < kConnApiDemangleCapMs ? timeout : kConnApiDemangleCapMs), nullptr);
        }
        return 0;
    case NetSelector("gprt"):
        ref->gamePort = uint16_t(value);
        return 0;
    case NetSelector("gsid"):
        ref->gameServerId = uint32_t(value);
        return 0;
    case NetSelector("gsrv"):
        ref->gameServerAddress = uint32_t(value);
        ref->gameServerFlag = uint32_t(value2);
        NetStrNzCpy(ref->gameServerName, pointer != nullptr ? static_cast<const char*>(pointer) : "GameServer",
                    sizeof ref->gameServerName);
        // The voice group learns here whether voice goes through the server, using the route bits
        // as they stand now. A 'gsv2' that changes them has to come before 'gsrv'.
        VoipGroupControl(ref->voiceGroup, NetSelector("serv"),
                         value != 0 && (ref->serverRouteTypes & kConnApiLinkVoice) != 0 ? 1 : 0, nullptr);
        return 0;
    case NetSelector("gsv2"):
        ref->serverRouteTypes = uint16_t(value);
        ref->serverFallbackTypes = uint16_t(value2);
        return 0;
    case NetSelector("lbuf"):
        ref->linkBufferSize = uint32_t(value);
        return 0;
    case NetSelector("minp"):
        ref->minInput = uint32_t(value);
        return 0;
    case NetSelector("mout"):
        ref->maxOutput = uint32_t(value);
        return 0;
    case NetSelector("mwid"):
        ref->maxWidth = uint32_t(value);
        return 0;
    case NetSelector("mngl"):
        ref->demangleEnabled = uint8_t(value != 0);
        return 0;
    case NetSelector("nmsk"):
        ref->netmask = uint32_t(value);
        return 0;
    case NetSelector("peer"):
        ref->peerWeb = uint8_t(value != 0);
        return 0;
    case NetSelector("phxc"):
        ref->tunnelMode = uint8_t(value != 0);
        return 0;
    case NetSelector("rcbk"):
        ref->callbackOnRemoval = uint8_t(value != 0);
        return 0;
    case NetSelector("stun"):
        // An existing tunnel is not replaced. The tunnel passed in is used for links only when
        // 'tunl' has switched tunnelling on.
        if (ref->tunnel != nullptr || pointer == nullptr)
            return -1;
        ref->tunnel = static_cast<ProtoTunnel*>(pointer);
        ref->tunnelOwned = 0;
        return 0;
    case NetSelector("time"):
        ref->linkTimeout = uint32_t(value);
        VoipGroupControl(ref->voiceGroup, NetSelector("time"), value, nullptr);
        return 0;
    case NetSelector("tctl"):
        if (ref->tunnel == nullptr)
            return -1;
        return ProtoTunnelControl(ref->tunnel, uint32_t(value), value2, 0, pointer);
    case NetSelector("tunl"):
        // The three arguments are independent: a negative value keeps the switch, a second value
        // of 0 or less keeps the port, and a null pointer keeps the key.
        if (value >= 0)
        {
            ref->tunnelEnabled = uint8_t(value != 0);
            VoipGroupControl(ref->voiceGroup, NetSelector("tunl"), value, nullptr);
        }
        if (value2 > 0)
            ref->tunnelPort = uint32_t(value2);
        if (pointer != nullptr)
            NetStrNzCpy(ref->tunnelKey, static_cast<const char*>(pointer), sizeof ref->tunnelKey);
        return 0;
    case NetSelector("type"):
        ref->linkTypes = uint16_t(value);
        return 0;
    case NetSelector("upnp"):
        ref->upnpEnabled = uint8_t(value != 0);
        return 0;
    case NetSelector("voig"):
        return VoipGroupControl(ref->voiceGroup, uint32_t(value), value2, pointer);
    case NetSelector("voip"):
        if (ref->voip == nullptr)
            return -1;
        return VoipControl(ref->voip, uint32_t(value), value2, pointer);
    case NetSelector("vprt"):
        ref->voicePort = uint16_t(value);
        return 0;
    case NetSelector("vset"):
        ref->voiceEnabled = uint8_t(value != 0);
        // Switching voice off reduces the link types to the game link. Switching it on again does
        // not bring the voice bit back; 'type' does that.
        if ((value & 0xFF) == 0)
            ref->linkTypes = kConnApiLinkGame;
        return 0;
    case NetSelector("vsrv"):
        ref->voiceViaHost = uint8_t(value != 0);
        return 0;
    default:
        return -1;
    }
}

// Most values are the return value itself, and larger ones go to the buffer. An unknown selector
// gives -1, and so does the default netmask, since all ones read as a signed number is -1.
int32_t ConnApiStatus(ConnApiRefT* ref, uint32_t selector, void* buffer, int32_t size)
{
    switch (selector)
    {
    case NetSelector("cbfp"):
    case NetSelector("cbup"):
    {
        if (buffer == nullptr || size < int32_t(sizeof(void*)))
            return -1;
        void* value = selector == NetSelector("cbup") ? ref->callbackData[0]
                                                      : reinterpret_cast<void*>(ref->callbacks[0]);
        // Copied bytewise, so the buffer needs no particular alignment.
        std::memcpy(buffer, &value, sizeof value);
        return 0;
    }
    case NetSelector("dtim"):
        return int32_t(ref->demangleTimeout);
    case NetSelector("gprt"):
        return ref->gamePort;
    case NetSelector("lbuf"):
        return int32_t(ref->linkBufferSize);
    case NetSelector("minp"):
        return int32_t(ref->minInput);
    case NetSelector("mngl"):
        return ref->demangleEnabled;
    case NetSelector("mout"):
        return int32_t(ref->maxOutput);
    case NetSelector("mwid"):
        return int32_t(ref->maxWidth);
    case NetSelector("nmsk"):
        return int32_t(ref->netmask);
    case NetSelector("peer"):
        return ref->peerWeb;
    case NetSelector("self"):
        return ref->ownIndex;
    case NetSelector("tunl"):
        return ref->tunnelEnabled;
    case NetSelector("type"):
        return ref->linkTypes;
    case NetSelector("vprt"):
        return ref->voicePort;
    case NetSelector("gsmd"):
        // -1 means game traffic does not go by way of the server, which keeps that case apart from
        // flag 0.
        return GameViaServer(ref) ? int32_t(ref->gameServerFlag) : -1;
    case NetSelector("gsrv"):
        if (buffer == nullptr || size < int32_t(sizeof(ConnApiClient)))
            return -1;
        std::memcpy(buffer, &ref->gameServer, sizeof(ConnApiClient));
        return 0;
    case NetSelector("host"):
        // The index is returned even if no name could be written; the buffer is untouched when the
        // table is empty or the host index is out of range.
        if (buffer != nullptr && size > 0 && ref->clientCount > 0 && ref->hostIndex >= 0 &&
            ref->hostIndex < ref->maxClients)
            NetStrNzCpy(static_cast<char*>(buffer), ref->clients[ref->hostIndex].info.name, size);
        return ref->hostIndex;
    case NetSelector("ingm"):
        return ref->inGame ? 1 : 0;
    case NetSelector("mplr"):
    {
        // One past the highest slot in use, which is not the client count: slots 0 and 3 in use
        // give 4, and an empty table gives 0.
        int32_t highest = 0;
        for (int32_t i = 0; i < ref->maxClients; ++i)
            if (ref->clients[i].inUse)
                highest = i + 1;
        return highest;
    }
    case NetSelector("sess"):
        if (buffer != nullptr && size > 0)
            NetStrNzCpy(static_cast<char*>(buffer), ref->sessionText, size);
        return 0;
    case NetSelector("tprt"):
        return ref->tunnel != nullptr ? ProtoTunnelStatus(ref->tunnel, NetSelector("lprt"), 0, nullptr, 0) : -1;
    default:
        return -1;
    }
}
