// The voice tunnel: client and game lists, forwarding and the talker limit.
#include "netsdk/voip/voip_tunnel.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/crypto/merge_sort.h"

#include <cstring>

namespace
{
constexpr uint32_t kTunnelMemId = NetSelector("vtun");
constexpr uint16_t kTunnelReleaseMs = 1000;
constexpr int32_t kTunnelTalkerLimit = 4;
constexpr uint32_t kTunnelIdlePeriodMs = 100;
// Tunnels created for this many clients or more look ids up in a sorted index; smaller ones scan
// the client array.
constexpr int32_t kTunnelSortedFrom = 32;
// Senders from this voice version on name their listeners in bytes 10-13.
constexpr uint8_t kTunnelRoutedVersion = 98;

// Reads a big-endian number byte by byte, so alignment does not matter: 00 00 01 02 gives 258.
uint32_t TunnelU32(const uint8_t* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]);
}

// The event lives on this stack frame, so a callback must copy what it wants to keep. The client
// pointer in it points into the tunnel's array and may name another client after a removal.
void Emit(VoipTunnelT* tunnel, int32_t kind, VoipTunnelClientT* client, int32_t value)
{
    if (tunnel->callback == nullptr)
        return;
    VoipTunnelEventT event{kind, client, value};
    tunnel->callback(tunnel, &event, tunnel->callbackData);
}

// Compares the id in the first four bytes of an index pair. It compares rather than subtracts,
// since an unsigned difference above 0x7FFFFFFF would turn negative as an int32_t and sort
// wrongly.
int32_t ByClientId(void*, const void* a, const void* b)
{
    uint32_t ia = 0, ib = 0;
    std::memcpy(&ia, a, 4);
    std::memcpy(&ib, b, 4);
    return ia > ib ? 1 : (ia < ib ? -1 : 0);
}

// Has to run after each change to the order or number of clients, because the pairs hold array
// positions. Without an index there is nothing to do, as lookups then scan the array.
void RebuildIndex(VoipTunnelT* tunnel)
{
    if (tunnel->sortedIndex == nullptr)
        return;
    for (int32_t i = 0; i < tunnel->clientCount; ++i)
    {
        tunnel->sortedIndex[2 * i] = tunnel->clients[i].clientId;
        tunnel->sortedIndex[2 * i + 1] = uint32_t(i);
    }
    // Each record is 8 bytes: the id and the position, both uint32_t.
    MergeSortRecords(nullptr, tunnel->sortedIndex, tunnel->clientCount, 8, ByClientId);
}

// Gives nullptr both for an index out of range and for a game that is not in use (memberCount -1),
// so callers need one check.
VoipTunnelGameT* GameOf(VoipTunnelT* tunnel, const VoipTunnelClientT* client)
{
    if (client->gameIndex < 0 || client->gameIndex >= tunnel->maxGames)
        return nullptr;
    VoipTunnelGameT* game = &tunnel->games[client->gameIndex];
    return game->memberCount < 0 ? nullptr : game;
}

// The talker stops counting against every listener it was delivered to.
void ReleaseListeners(VoipTunnelT* tunnel, VoipTunnelClientT* talker)
{
    // Bits in deliveryMask are slots of the game's member list, so this must run while the talker
    // is still in its game. With no game the bits are cleared and no listener is touched.
    VoipTunnelGameT* game = GameOf(tunnel, talker);
    for (int32_t slot = 0; slot < kVoipTunnelGameMembers; ++slot)
    {
        const uint32_t bit = 1u << slot;
        if ((talker->deliveryMask & bit) == 0)
            continue;
        VoipTunnelClientT* listener = game == nullptr ? nullptr : VoipTunnelClientListMatchId(tunnel, game->members[slot]);
        if (listener != nullptr)
        {
            // Clearing the flag lets the next refusal for this listener report the limit again.
            // The event is sent for each released listener, whether or not the flag was set.
            listener->flags &= uint8_t(~kVoipTunnelOverLimit);
            listener->talkersReceived -= 1;
            Emit(tunnel, kVoipTunnelBelowLimit, listener, talker->gameIndex);
        }
        talker->deliveryMask &= ~bit;
    }
}

// Sends the packet unchanged to the client's known address. The port depends on natMode: when it
// is 0 the sender's source port is reused for the recipient, otherwise the port learned from the
// recipient's own packets is used, and nothing is sent while that is unknown.
void SendToClient(VoipTunnelT* tunnel, VoipTunnelClientT* client, const uint8_t* packet, int32_t length,
                  const sockaddr* from)
{
    if (client->address == 0)
        return;
    sockaddr to{};
    SockaddrInit(&to, AF_INET);
    SockaddrInSetAddr(&to, client->address);
    if (tunnel->natMode != 0)
    {
        if (client->port == 0)
            return;
        SockaddrInSetPort(&to, client->port);
    }
    else
    {
        SockaddrInSetPort(&to, SockaddrInGetPort(from));
    }
    SocketSendto(tunnel->socket, reinterpret_cast<const char*>(packet), length, 0, &to, sizeof to);
    Emit(tunnel, kVoipTunnelPacketForwarded, client, length);
}

// Voice goes to the members the sender talks to, under the talker limit of each listener.
void ForwardVoice(VoipTunnelT* tunnel, VoipTunnelClientT* sender, const uint8_t* body, const uint8_t* packet,
                  int32_t length, const sockaddr* from, uint32_t now)
{
    // Marked before the game check; VoipTunnelUpdate later uses this time to end the talk and
    // release the listeners.
    sender->flags |= kVoipTunnelTalking;
    sender->lastVoice = now;
    VoipTunnelGameT* game = GameOf(tunnel, sender);
    if (game == nullptr)
        return;
    // The mask is read only for versions above 98: 99 uses bytes 10-13, while 98, or 0 when no
    // version is known yet, asks for all 32 slots.
    const uint32_t wanted = sender->voiceVersion > kTunnelRoutedVersion ? TunnelU32(body + 10) : 0xFFFFFFFFu;
    for (int32_t slot = 0; slot < kVoipTunnelGameMembers; ++slot)
    {
        const uint32_t bit = 1u << slot;
        // A slot already in deliveryMask was counted on an earlier packet. Counting it again would
        // use up the listener's limit with one talker.
        if ((wanted & bit) == 0 || (sender->deliveryMask & bit) != 0 || game->members[slot] == sender->clientId)
            continue;
        VoipTunnelClientT* listener = VoipTunnelClientListMatchId(tunnel, game->members[slot]);
        if (listener == nullptr)
            continue;
        // With a limit of 4, talkers one to four each take a place and the fifth is refused. A
        // place is held until ReleaseListeners, not just for this packet.
        if (listener->talkersReceived < tunnel->talkerLimit)
        {
            sender->deliveryMask |= bit;
            listener->talkersReceived += 1;
            continue;
        }
        // The event and limitedListeners mark the first refusal only, until a release clears the
        // flag; the two drop counters below grow with each refused packet and listener.
        if ((listener->flags & kVoipTunnelOverLimit) == 0)
        {
            listener->flags |= kVoipTunnelOverLimit;
            tunnel->limitedListeners += 1;
            Emit(tunnel, kVoipTunnelLimitReached, listener, sender->gameIndex);
        }
        tunnel->droppedDeliveries += 1;
        game->dropped += 1;
    }
    // A listener gets the voice only if it was granted a place and is also in sendMask, the slots
    // built from the sender's talkers list. A sendMask of 0 therefore forwards nothing.
    const uint32_t targets = sender->deliveryMask & sender->sendMask;
    for (int32_t slot = 0; slot < kVoipTunnelGameMembers; ++slot)
    {
        if ((targets & (1u << slot)) == 0 || game->members[slot] == sender->clientId)
            continue;
        if (VoipTunnelClientT* listener = VoipTunnelClientListMatchId(tunnel, game->members[slot]))
            SendToClient(tunnel, listener, packet, length, from);
    }
}

// Reads one datagram and stamps it with the current tick. Errors and empty reads are ignored.
// Talkers that fall silent are not handled here but in VoipTunnelUpdate.
int32_t TunnelSocketEvent(SocketRecord* socket, int32_t, uintptr_t userRef)
{
    auto* tunnel = reinterpret_cast<VoipTunnelT*>(userRef);
    uint8_t packet[kVoipTunnelPacketBytes];
    sockaddr from{};
    int32_t fromLength = sizeof from;
    const int32_t got =
        SocketRecvfrom(socket, reinterpret_cast<char*>(packet), sizeof packet, 0, &from, &fromLength);
    if (got > 0)
        VoipTunnelReceivePacket(tunnel, &from, packet, got, NetTick());
    return 0;
}

// Needs three readable bytes. For the connection tag only two letters are compared, because the
// third byte varies: VoipTunnelReceivePacket takes the voice version from it.
bool IsTunnelTag(const uint8_t* at)
{
    return (at[0] == 'C' && at[1] == 'O') || std::memcmp(at, "DSC", 3) == 0 || std::memcmp(at, "PNG", 3) == 0 ||
           std::memcmp(at, "MIC", 3) == 0;
}

// Must run while the client is still in the client array and the index matches it, since the
// members are looked up by id below.
void RemoveFromGame(VoipTunnelT* tunnel, VoipTunnelClientT* client)
{
    VoipTunnelGameT* game = GameOf(tunnel, client);
    if (game == nullptr)
        return;
    for (int32_t slot = 0; slot < kVoipTunnelGameMembers; ++slot)
    {
        if (game->members[slot] != client->clientId)
            continue;
        // Mode 0 closes the gap: with slot 1 of four members removed, slots 2 and 3 become 1 and
        // 2. Other modes leave a 0 in the slot, so the remaining members keep their positions.
        if (tunnel->compactMode == 0)
        {
            std::memmove(&game->members[slot], &game->members[slot + 1],
                         sizeof(uint32_t) * size_t(kVoipTunnelGameMembers - slot - 1));
            game->members[kVoipTunnelGameMembers - 1] = 0;
        }
        else
        {
            game->members[slot] = 0;
        }
        game->memberCount -= 1;
        break;
    }
    // Send masks are slot positions, so those of the remaining members are rebuilt from their
    // talkers lists after the member list has changed.
    for (int32_t slot = 0; slot < kVoipTunnelGameMembers; ++slot)
    {
        VoipTunnelClientT* member = VoipTunnelClientListMatchId(tunnel, game->members[slot]);
        if (member != nullptr && member != client)
            VoipTunnelClientRefreshSendMask(tunnel, member);
    }
}
} // namespace

// Returns nullptr when a count is not positive or when memory, socket or bind fails; whatever was
// made by then is given back through VoipTunnelDestroy.
VoipTunnelT* VoipTunnelCreate(uint16_t port, int32_t maxClients, int32_t maxGames)
{
    if (maxClients <= 0 || maxGames <= 0)
        return nullptr;
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    // The struct already holds one client, so room for 10 clients adds 9 records to the same
    // block.
    const size_t size = sizeof(VoipTunnelT) + sizeof(VoipTunnelClientT) * size_t(maxClients - 1);
    auto* tunnel = static_cast<VoipTunnelT*>(NetMemAlloc(size, kTunnelMemId, group, user));
    if (tunnel == nullptr)
        return nullptr;
    // Zeroing also leaves sortedIndex null in small tunnels, which is how the lookup knows to
    // scan.
    std::memset(static_cast<void*>(tunnel), 0, size);
    tunnel->memGroup = group;
    tunnel->memGroupUser = user;
    tunnel->port = port;
    tunnel->releaseMs = kTunnelReleaseMs;
    tunnel->talkerLimit = kTunnelTalkerLimit;
    tunnel->maxClients = maxClients;
    tunnel->maxGames = maxGames;
    tunnel->games = static_cast<VoipTunnelGameT*>(
        NetMemAlloc(sizeof(VoipTunnelGameT) * size_t(maxGames), kTunnelMemId, group, user));
    if (maxClients >= kTunnelSortedFrom)
        tunnel->sortedIndex =
            static_cast<uint32_t*>(NetMemAlloc(sizeof(uint32_t) * 2 * size_t(maxClients), kTunnelMemId, group, user));
    tunnel->socket = SocketOpen(AF_INET, kSocketDatagram, 0);
    sockaddr bind{};
    SockaddrInit(&bind, AF_INET);
    SockaddrInSetPort(&bind, port);
    if (tunnel->games == nullptr || (maxClients >= kTunnelSortedFrom && tunnel->sortedIndex == nullptr) ||
        tunnel->socket == nullptr || SocketBind(tunnel->socket, &bind, sizeof bind) != 0)
    {
        VoipTunnelDestroy(tunnel);
        return nullptr;
    }
    // A count of -1 marks a game as free; a zeroed entry would look like a game in use with no
    // members.
    for (int32_t i = 0; i < maxGames; ++i)
        tunnel->games[i] = VoipTunnelGameT{-1, 0, 0, 0, {}};
    sockaddr bound{};
    // With port 0 the system picks the port, so the real one is read back from the socket.
    SocketInfo(tunnel->socket, NetSelector("bind"), 0, &bound, sizeof bound);
    tunnel->port = SockaddrInGetPort(&bound);
    // Registered last, so the handler finds the games, index and port already set up.
    SocketCallback(tunnel->socket, kSocketCallbackOnArrival, kTunnelIdlePeriodMs, reinterpret_cast<uintptr_t>(tunnel),
                   TunnelSocketEvent);
    return tunnel;
}

// The socket goes first because its callback holds the tunnel pointer, and the tunnel goes last
// because the other frees read their memory group from it. No removal events are sent for the
// clients.
void VoipTunnelDestroy(VoipTunnelT* tunnel)
{
    if (tunnel == nullptr)
        return;
    if (tunnel->socket != nullptr)
        SocketClose(tunnel->socket);
    NetMemFree(tunnel->sortedIndex, kTunnelMemId, tunnel->memGroup, tunnel->memGroupUser);
    NetMemFree(tunnel->games, kTunnelMemId, tunnel->memGroup, tunnel->memGroupUser);
    NetMemFree(tunnel, kTunnelMemId, tunnel->memGroup, tunnel->memGroupUser);
}

void VoipTunnelCallback(VoipTunnelT* tunnel, VoipTunnelCallbackT callback, void* data)
{
    tunnel->callback = callback;
    tunnel->callbackData = data;
}

// All checks come before the first change, so a negative result leaves the tunnel as it was.
// Duplicate ids are looked for only in the client's own game. An id of 0 equals an empty slot and
// so ends in -5.
int32_t VoipTunnelClientListAdd(VoipTunnelT* tunnel, const VoipTunnelClientT* client, VoipTunnelClientT** record)
{
    if (tunnel->clientCount >= tunnel->maxClients)
        return -1;
    if (client->gameIndex < 0 || client->gameIndex >= tunnel->maxGames)
        return -2;
    VoipTunnelGameT& game = tunnel->games[client->gameIndex];
    if (game.memberCount < 0)
        return -3;
    if (game.memberCount >= kVoipTunnelGameMembers)
        return -4;
    int32_t freeSlot = -1;
    for (int32_t slot = 0; slot < kVoipTunnelGameMembers; ++slot)
    {
        if (game.members[slot] == client->clientId)
            return -5;
        if (freeSlot < 0 && game.members[slot] == 0)
            freeSlot = slot;
    }
    // Reached only when memberCount is below 32 yet no slot holds 0.
    if (freeSlot < 0)
        return -6;
    // The record is a copy appended to the array, and the pointer handed back stays right only
    // until a removal shifts the array. Delivery state starts empty whatever the caller passed,
    // while sendMask is taken over as given.
    VoipTunnelClientT* added = &tunnel->clients[tunnel->clientCount];
    *added = *client;
    added->deliveryMask = 0;
    added->talkersReceived = 0;
    game.members[freeSlot] = client->clientId;
    game.memberCount += 1;
    tunnel->clientCount += 1;
    // The count is raised first so the new client is indexed, and the event comes after so that a
    // callback can find the client by id.
    RebuildIndex(tunnel);
    Emit(tunnel, kVoipTunnelClientAdded, added, 0);
    if (record != nullptr)
        *record = added;
    return 0;
}

int32_t VoipTunnelGameListAdd(VoipTunnelT* tunnel, int32_t gameIndex)
{
    if (gameIndex < 0 || gameIndex >= tunnel->maxGames)
        return -1;
    if (tunnel->games[gameIndex].memberCount >= 0)
        return -2;
    // Starts the game with no members and its drop counter at 0.
    tunnel->games[gameIndex] = VoipTunnelGameT{0, 0, 0, 0, {}};
    return 0;
}

int32_t VoipTunnelGameListDel(VoipTunnelT* tunnel, int32_t gameIndex)
{
    if (gameIndex < 0 || gameIndex >= tunnel->maxGames)
        return 0;
    int32_t removed = 0;
    // Walks backwards because each removal moves the later clients down one place; going forwards
    // would skip the one that moved into the gap.
    for (int32_t i = tunnel->clientCount - 1; i >= 0; --i)
    {
        if (tunnel->clients[i].gameIndex == gameIndex)
        {
            VoipTunnelClientListDel(tunnel, nullptr, i);
            removed += 1;
        }
    }
    // Freed only after its clients are gone: GameOf returns nullptr for a free game, and their
    // removal would then skip the listeners and the member list.
    tunnel->games[gameIndex] = VoipTunnelGameT{-1, 0, 0, 0, {}};
    return removed;
}

// Takes either a record pointer or, when that is null, an index. A pointer outside the live part
// of the array is ignored.
void VoipTunnelClientListDel(VoipTunnelT* tunnel, VoipTunnelClientT* client, int32_t index)
{
    if (client == nullptr)
        client = VoipTunnelClientListMatchIndex(tunnel, index);
    if (client == nullptr || client < tunnel->clients || client >= tunnel->clients + tunnel->clientCount)
        return;
    // The event is sent while the record and its game membership are still whole. Listeners are
    // released before the member list changes, since deliveryMask refers to the slots as they are
    // now.
    Emit(tunnel, kVoipTunnelClientRemoved, client, 0);
    ReleaseListeners(tunnel, client);
    RemoveFromGame(tunnel, client);
    const int32_t at = int32_t(client - tunnel->clients);
    // Removing position 1 of 5 moves 5 - 1 - 1 = 3 records down. Pointers to later clients, and
    // the one passed in, then refer to different records, hence the new index.
    std::memmove(static_cast<void*>(client), client + 1, sizeof(VoipTunnelClientT) * size_t(tunnel->clientCount - at - 1));
    tunnel->clientCount -= 1;
    RebuildIndex(tunnel);
}

VoipTunnelClientT* VoipTunnelClientListMatchId(VoipTunnelT* tunnel, uint32_t clientId)
{
    // 0 marks an empty member slot, so callers can pass slots straight in and get nullptr for the
    // empty ones.
    if (clientId == 0)
        return nullptr;
    if (tunnel->sortedIndex != nullptr)
    {
        // Binary search over the pairs; the second number of the pair found is the position in the
        // client array.
        int32_t low = 0, high = tunnel->clientCount - 1;
        while (low <= high)
        {
            const int32_t mid = (low + high) / 2;
            const uint32_t id = tunnel->sortedIndex[2 * mid];
            if (id == clientId)
                return &tunnel->clients[tunnel->sortedIndex[2 * mid + 1]];
            if (id < clientId)
                low = mid + 1;
            else
                high = mid - 1;
        }
        return nullptr;
    }
    for (int32_t i = 0; i < tunnel->clientCount; ++i)
    {
        if (tunnel->clients[i].clientId == clientId)
            return &tunnel->clients[i];
    }
    return nullptr;
}

// The address is in host order. When several clients share one, the first in the array is
// returned, and 0 finds a client whose address is not known yet.
VoipTunnelClientT* VoipTunnelClientListMatchAddr(VoipTunnelT* tunnel, uint32_t address)
{
    for (int32_t i = 0; i < tunnel->clientCount; ++i)
    {
        if (tunnel->clients[i].address == address)
            return &tunnel->clients[i];
    }
    return nullptr;
}

VoipTunnelClientT* VoipTunnelClientListMatchIndex(VoipTunnelT* tunnel, int32_t index)
{
    return index >= 0 && index < tunnel->clientCount ? &tunnel->clients[index] : nullptr;
}

// Calls match in array order and stops at the first client it accepts; data is passed through
// untouched.
VoipTunnelClientT* VoipTunnelClientListMatchFunc(VoipTunnelT* tunnel, bool (*match)(const VoipTunnelClientT*, void*),
                                                 void* data)
{
    for (int32_t i = 0; i < tunnel->clientCount; ++i)
    {
        if (match(&tunnel->clients[i], data))
            return &tunnel->clients[i];
    }
    return nullptr;
}

// Rebuilds the mask from the ids in talkers, so it has to be called again after that list changes.
// With members 5, 7, 0, 9 and talkers 7, 9 bits 1 and 3 are set, giving 0xA. Ids that are not in
// the game set no bit.
void VoipTunnelClientRefreshSendMask(VoipTunnelT* tunnel, VoipTunnelClientT* client)
{
    client->sendMask = 0;
    VoipTunnelGameT* game = GameOf(tunnel, client);
    if (game == nullptr)
        return;
    // Capped at the size of the talkers array.
    const int32_t talkers = client->talkerCount < kVoipTunnelGameMembers ? client->talkerCount : kVoipTunnelGameMembers;
    for (int32_t slot = 0; slot < kVoipTunnelGameMembers; ++slot)
    {
        for (int32_t t = 0; game->members[slot] != 0 && t < talkers; ++t)
        {
            if (client->talkers[t] == game->members[slot])
                client->sendMask |= 1u << slot;
        }
    }
}

// Has to be called regularly: places held by silent talkers are given back only here or when the
// talker is removed.
void VoipTunnelUpdate(VoipTunnelT* tunnel)
{
    const uint32_t now = NetTick();
    for (int32_t i = 0; i < tunnel->clientCount; ++i)
    {
        VoipTunnelClientT* client = &tunnel->clients[i];
        // Unsigned subtraction stays right when the tick wraps: now 5 and lastVoice 0xFFFFFFFB
        // give 10. At the default of 1000 ms a talker is released from 1001 ms on.
        if ((client->flags & kVoipTunnelTalking) != 0 && now - client->lastVoice > tunnel->releaseMs)
        {
            client->flags &= uint8_t(~kVoipTunnelTalking);
            ReleaseListeners(tunnel, client);
        }
        // Only the port is forgotten; the client stays listed and keeps its address. With natMode
        // on nothing is sent to it until its next packet brings a port.
        if (client->port != 0 && now - client->lastReceive > kVoipTunnelPortForgetMs)
        {
            client->port = 0;
            Emit(tunnel, kVoipTunnelClientTimedOut, client, 0);
        }
    }
}

// Unknown selectors and unusable arguments both give -1; the counters are returned directly, other
// data goes into the buffer.
int32_t VoipTunnelStatus(VoipTunnelT* tunnel, uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    if (selector == NetSelector("game"))
    {
        // The size must match the struct exactly, 144 bytes, unlike the socket query below, which
        // also accepts a larger buffer.
        if (value < 0 || value >= tunnel->maxGames || buffer == nullptr || size != int32_t(sizeof(VoipTunnelGameT)))
            return -1;
        std::memcpy(buffer, &tunnel->games[value], sizeof(VoipTunnelGameT));
        return 0;
    }
    if (selector == NetSelector("nusr"))
    {
        // -1 asks for the clients of the whole tunnel; a game number counts the client records
        // that name that game.
        if (value == -1)
            return tunnel->clientCount;
        if (value < 0 || value >= tunnel->maxGames)
            return -1;
        int32_t members = 0;
        for (int32_t i = 0; i < tunnel->clientCount; ++i)
            members += tunnel->clients[i].gameIndex == value ? 1 : 0;
        return members;
    }
    if (selector == NetSelector("vddm"))
        return tunnel->droppedDeliveries;
    if (selector == NetSelector("vmtm"))
        return tunnel->limitedListeners;
    if (selector == NetSelector("sock"))
    {
        if (buffer == nullptr || size < int32_t(sizeof(void*)))
            return -1;
        std::memcpy(buffer, &tunnel->socket, sizeof(void*));
        return 0;
    }
    return -1;
}

// Values are stored without a range check and narrowed to the field: a release time of 70000
// becomes 4464 in 16 bits. A talker limit of 0 refuses new deliveries, while places already
// granted remain.
int32_t VoipTunnelControl(VoipTunnelT* tunnel, uint32_t selector, int32_t value)
{
    if (selector == NetSelector("bvma"))
        tunnel->talkerLimit = value;
    else if (selector == NetSelector("dcst"))
        tunnel->compactMode = uint8_t(value);
    else if (selector == NetSelector("rtim"))
        tunnel->releaseMs = uint16_t(value);
    else if (selector == NetSelector("spam"))
        tunnel->spam = uint8_t(value);
    else if (selector == NetSelector("xnat"))
        tunnel->natMode = uint8_t(value);
    else
        return -1;
    return 0;
}

// A client is bound to the address it first sends from; a packet from another address with its
// id is dropped, while a new port is taken (routers change it).
void VoipTunnelReceivePacket(VoipTunnelT* tunnel, const sockaddr* from, const uint8_t* packet, int32_t length,
                             uint32_t now)
{
    // The tag may stand at the start or after two leading bytes. Either way at least 14 bytes
    // follow from the tag on, which covers the last field read, bytes 10-13.
    int32_t offset = -1;
    if (length >= 16 && IsTunnelTag(packet + 2))
        offset = 2;
    else if (length >= 14 && IsTunnelTag(packet))
        offset = 0;
    if (offset < 0 || length > kVoipTunnelPacketBytes)
        return;
    const uint8_t* body = packet + offset;
    // Bytes 4-7 carry the sender's id; a sender that was not added to the tunnel is dropped.
    VoipTunnelClientT* sender = VoipTunnelClientListMatchId(tunnel, TunnelU32(body + 4));
    if (sender == nullptr)
        return;
    const uint32_t address = SockaddrInGetAddr(from);
    if (sender->address == 0)
    {
        sender->address = address;
        Emit(tunnel, kVoipTunnelAddressChanged, sender, 0);
    }
    else if (sender->address != address)
    {
        return;
    }
    if (SockaddrInGetPort(from) != sender->port)
    {
        sender->port = SockaddrInGetPort(from);
        Emit(tunnel, kVoipTunnelPortChanged, sender, 0);
    }
    Emit(tunnel, kVoipTunnelPacketReceived, sender, length);
    if (body[0] == 'M')
    {
        // The whole packet is passed along with the body, so leading bytes are forwarded too.
        ForwardVoice(tunnel, sender, body, packet, length, from, now);
    }
    else
    {
        // The version is taken once, from the first connection packet, unless the client was added
        // with one.
        if (body[0] == 'C' && sender->voiceVersion == 0)
            sender->voiceVersion = body[2];
        // Here bytes 10-13 name a single client, where voice packets may hold a slot mask.
        if (VoipTunnelClientT* recipient = VoipTunnelClientListMatchId(tunnel, TunnelU32(body + 10)))
            SendToClient(tunnel, recipient, packet, length, from);
    }
    // Packets dropped above never get here, so they do not keep the client's port alive.
    sender->lastReceive = now;
}

// "$7f000001" gives the bytes 7F 00 00 01 and returns 9, the characters used. Text after the
// eighth digit is not looked at, and a shorter string ends at its terminator, which is no hex
// digit.
int32_t AddrFromHex(void* out, int32_t length, const char* text)
{
    if (out == nullptr || length < 4 || text == nullptr || text[0] != '$')
        return 0;
    uint32_t value = 0;
    for (int32_t i = 1; i <= 8; ++i)
    {
        const char c = text[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else
            return 0;
        value = (value << 4) | digit;
    }
    const uint32_t network = SocketHtonl(value);
    std::memcpy(out, &network, 4);
    return 9;
}
