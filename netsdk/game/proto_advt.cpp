/*
 * Announces this host's services by UDP broadcast and keeps a table of what other hosts announce.
 * One shared, reference-counted module holds a socket, a list of own announcements and a fixed
 * table of heard ones, all guarded by one lock. The work is done in an exchange pass: it reads
 * what has arrived, drops expired entries, sends withdrawals, then sends the announcements that
 * are due. Passes run from the socket callback, from direct calls, and after an announcement is
 * changed or cancelled. Query and locate calls only read the table, so their answers are as fresh
 * as the last pass.
 */
#include "netsdk/game/proto_advt.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer.h"

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include <strings.h>

#include <netinet/in.h>

namespace
{
constexpr uint32_t kAdvtMemId = NetSelector("padv");
// Datagram layout: three magic bytes, the interval in seconds at 3, the ident at 4 to 7 with the
// high byte first, then zero-padded texts: kind in 8 to 39, name in 40 to 71, note in 72 to 263,
// and the address from 264 to the end.
constexpr int32_t kKindAt = 8, kNameAt = 40, kNoteAt = 72, kAddressAt = 264;
constexpr uint32_t kAdvtCallbackPeriodMs = 100;
constexpr uint32_t kQueryAnswerMs = 1000;

// An announcement of this host, kept in its wire form so that a resend needs no building. The pass
// reads the interval back from byte 3.
struct AdvtOwnT
{
    uint8_t datagram[kProtoAdvtDatagram];
    uint32_t nextSend; // 0 = withdraw on the next pass
    AdvtOwnT* next;
};

// A heard advertisement. An empty name marks the slot as free, so an entry is dropped by clearing
// its name, and the rest is wiped when the slot is used again.
struct AdvtEntryT
{
    uint32_t ident;
    char kind[kProtoAdvtKindChars];
    char name[kProtoAdvtNameChars];
    char note[kProtoAdvtNoteChars];
    char address[kProtoAdvtAddressChars];
    uint32_t expiry;
    char senderText[16];
    uint32_t senderAddr;
    uint32_t localAddr;
    uint32_t fromThisHost;
};
} // namespace

struct ProtoAdvt
{
    NetCritT crit;
    AdvtOwnT* own = nullptr;
    AdvtEntryT* table = nullptr;
    AdvtEntryT* tableEnd = nullptr;
    // Kept from creation because every later allocation and free must name the same group.
    uint32_t memGroup = 0;
    uintptr_t memGroupUserData = 0;
    // Starts at 1 so that the first pass asks the network who is there instead of waiting for the
    // next regular broadcasts.
    uint32_t pendingQueries = 1;
    SocketRecord* socket = nullptr;
    sockaddr broadcast{};
    // Counts each advertisement taken in, plain refreshes included, and each entry dropped. A new
    // value tells a caller to look again, not that something differs.
    uint32_t changes = 0;
    int32_t references = 0;
};

namespace
{
ProtoAdvt* g_advt = nullptr;

// A text field of the datagram into a field of the same size: at most size - 1 bytes, ended.
void CopyField(char* to, int32_t size, const uint8_t* from, int32_t fromSize)
{
    // One byte is held back for the terminator, and the scan stops at the end of the field, since
    // a received text may fill it without a zero.
    const int32_t most = fromSize < size - 1 ? fromSize : size - 1;
    int32_t length = 0;
    while (length < most && from[length] != 0)
        ++length;
    std::memcpy(to, from, size_t(length));
    to[length] = '\0';
}

void PutField(uint8_t* datagram, int32_t at, int32_t size, const char* text)
{
    // Clearing the whole field first leaves no tail of a longer old text, so equal texts give
    // equal bytes for the comparison in ProtoAdvtAnnounce. A text that is too long is cut to size
    // - 1 bytes.
    std::memset(datagram + at, 0, size_t(size));
    const size_t length = strnlen(text, size_t(size - 1));
    std::memcpy(datagram + at, text, length);
}

bool SameText(const char* a, const char* b, size_t size)
{
    return strncasecmp(a, b, size) == 0;
}

void Broadcast(ProtoAdvt* ref, const uint8_t* datagram)
{
    if (ref->socket != nullptr)
        SocketSendto(ref->socket, reinterpret_cast<const char*>(datagram), kProtoAdvtDatagram, 0, &ref->broadcast,
                     sizeof ref->broadcast);
}

// Refreshes the entry with the same ident, kind and name, or fills the first free slot. With no
// free slot a new advertisement is ignored, while known ones are still refreshed. The caller holds
// the lock and has checked that the name is not empty.
void TakeAdvertisement(ProtoAdvt* ref, const ProtoAdvtDatagramT& heard, const sockaddr& from, uint32_t local,
                       bool fromThisHost, uint32_t now)
{
    AdvtEntryT* entry = nullptr;
    for (AdvtEntryT* at = ref->table; at != ref->tableEnd && entry == nullptr; ++at)
    {
        if (at->name[0] != '\0' && at->ident == heard.ident && SameText(at->kind, heard.kind, sizeof at->kind) &&
            SameText(at->name, heard.name, sizeof at->name))
            entry = at;
    }
    for (AdvtEntryT* at = ref->table; at != ref->tableEnd && entry == nullptr; ++at)
    {
        if (at->name[0] == '\0')
        {
            entry = at;
            std::memset(entry, 0, sizeof *entry);
            entry->ident = heard.ident;
            std::memcpy(entry->kind, heard.kind, sizeof entry->kind);
            std::memcpy(entry->name, heard.name, sizeof entry->name);
        }
    }
    if (entry == nullptr)
        return; // the table is full
    std::memcpy(entry->note, heard.note, sizeof entry->note);
    std::memcpy(entry->address, heard.address, sizeof entry->address);
    // Twice the interval plus a second, so one lost broadcast does not drop the entry: an interval
    // of 30 keeps it for 61000 ms. A sum that wraps to 0 becomes 1, because the sweep takes 0 as
    // expired.
    entry->expiry = now + 1000 + 2000 * heard.interval;
    if (entry->expiry == 0)
        entry->expiry = 1;
    entry->fromThisHost = fromThisHost ? 1 : 0;
    entry->senderAddr = SockaddrInGetAddr(&from);
    AddrToText(entry->senderAddr, entry->senderText, sizeof entry->senderText);
    entry->localAddr = local;
    ++ref->changes;
}

// One pass of the exchange with the lock held.
void ExchangeLocked(ProtoAdvt* ref)
{
    // Reading comes before the sweep, so an entry whose refresh is waiting in the socket is
    // renewed before its age is tested.
    while (ref->socket != nullptr)
    {
        if (ref->pendingQueries != 0)
        {
            ref->pendingQueries = 0;
            uint8_t query[kProtoAdvtDatagram] = {'g', 'O', 't'};
            query[kKindAt] = '?';
            Broadcast(ref, query);
        }
        uint8_t datagram[kProtoAdvtDatagram] = {};
        sockaddr from{};
        int32_t fromLength = sizeof from;
        const int32_t received = SocketRecvfrom(ref->socket, reinterpret_cast<char*>(datagram), sizeof datagram, 0,
                                                &from, &fromLength);
        if (received <= 0 || (received > kKindAt && datagram[kKindAt] == 0) || received <= kKindAt)
            break;
        sockaddr host{};
        // The local address reported for this sender is compared with the sender's own. A full
        // match marks the entry as this host's: ProtoAdvtLocate skips it, and ProtoAdvtQuery does
        // so unless asked otherwise.
        SocketHost(&host, sizeof host, &from, sizeof from);
        const bool fromThisHost = host.sa_family == AF_INET && from.sa_family == AF_INET &&
                                  SockaddrInGetPort(&host) == SockaddrInGetPort(&from) &&
                                  SockaddrInGetAddr(&host) == SockaddrInGetAddr(&from);
        ProtoAdvtDatagramT heard{};
        const int32_t kind = ProtoAdvtRead(datagram, received, &heard);
        const uint32_t now = NetTick();
        if (kind == 2)
        {
            for (AdvtOwnT* own = ref->own; own != nullptr; own = own->next)
            {
                // A query only brings a later send forward to one second from now. One due in 20 s
                // moves to 1 s, one due in 200 ms stays, and further queries within that second
                // add no sends. Announcements marked 0 keep their withdrawal mark. The signed
                // difference holds when the tick wraps.
                if (own->nextSend != 0 && int32_t(own->nextSend - (now + kQueryAnswerMs)) > 0)
                    own->nextSend = now + kQueryAnswerMs;
            }
        }
        else if (kind == 1 && heard.name[0] != '\0')
        {
            // Nameless advertisements are not taken, since an empty name would make the slot look
            // free.
            TakeAdvertisement(ref, heard, from, SockaddrInGetAddr(&host), fromThisHost, now);
        }
    }
    const uint32_t now = NetTick();
    for (AdvtEntryT* at = ref->table; at != ref->tableEnd; ++at)
    {
        // An empty address is how a sender withdraws, so a withdrawal read above updates its entry
        // and the entry is dropped here in the same pass.
        if (at->name[0] != '\0' && (at->address[0] == '\0' || at->expiry == 0 || int32_t(now - at->expiry) > 0))
        {
            at->kind[0] = '\0';
            at->name[0] = '\0';
            ++ref->changes;
        }
    }
    // Walks by the pointer that leads to each node, so the head of the list is unlinked like any
    // other. The withdrawal is the same datagram with its address cleared, which makes receivers
    // drop their entry. The node is freed only after it is sent.
    for (AdvtOwnT** link = &ref->own; *link != nullptr;)
    {
        AdvtOwnT* own = *link;
        if (own->nextSend != 0)
        {
            link = &own->next;
            continue;
        }
        *link = own->next;
        std::memset(own->datagram + kAddressAt, 0, kProtoAdvtAddressChars);
        Broadcast(ref, own->datagram);
        NetMemFree(own, kAdvtMemId, ref->memGroup, ref->memGroupUserData);
    }
    // Withdrawn nodes are gone by now, so a nextSend of 0 cannot be mistaken here for a time that
    // is due. For the same reason a new time that wraps to 0 is moved to 1.
    for (AdvtOwnT* own = ref->own; own != nullptr; own = own->next)
    {
        if (int32_t(now - own->nextSend) >= 0)
        {
            Broadcast(ref, own->datagram);
            own->nextSend = now + uint32_t(own->datagram[3]) * 1000;
            if (own->nextSend == 0)
                own->nextSend = 1;
        }
    }
}

int32_t AdvtSocketEvent(SocketRecord*, int32_t, uintptr_t userRef)
{
    ProtoAdvtExchange(reinterpret_cast<ProtoAdvt*>(userRef));
    return 0;
}

bool Matches(const AdvtEntryT& entry, const char* kind, const char* name)
{
    return (kind == nullptr || SameText(entry.kind, kind, sizeof entry.kind)) &&
           (name == nullptr || SameText(entry.name, name, sizeof entry.name));
}

// Frees the lock and the block only; the table, the socket and the list are the caller's to
// release first. The group values are copied out because the destructor ends the object before its
// memory is returned.
void FreeModule(ProtoAdvt* ref)
{
    const uint32_t group = ref->memGroup;
    const uintptr_t userData = ref->memGroupUserData;
    NetCritKill(&ref->crit);
    ref->~ProtoAdvt();
    NetMemFree(ref, kAdvtMemId, group, userData);
}
} // namespace

// Gives 2 for a query, whose kind is a lone question mark, 1 for an advertisement and 0 for
// anything without the magic bytes. The output is zeroed first, so a refused datagram leaves empty
// fields.
int32_t ProtoAdvtRead(const uint8_t* data, int32_t length, ProtoAdvtDatagramT* out)
{
    std::memset(out, 0, sizeof *out);
    uint8_t datagram[kProtoAdvtDatagram] = {};
    if (data == nullptr || length < 3)
        return 0;
    // Copying into a zeroed full-size buffer lets a short datagram read as one with empty trailing
    // fields; bytes beyond the full size are ignored.
    std::memcpy(datagram, data, size_t(length < kProtoAdvtDatagram ? length : kProtoAdvtDatagram));
    if (datagram[0] != 'g' || datagram[1] != 'O' || datagram[2] != 't')
        return 0;
    out->interval = datagram[3];
    out->ident = (uint32_t(datagram[4]) << 24) | (uint32_t(datagram[5]) << 16) | (uint32_t(datagram[6]) << 8) |
                 uint32_t(datagram[7]);
    CopyField(out->kind, sizeof out->kind, datagram + kKindAt, kNameAt - kKindAt);
    CopyField(out->name, sizeof out->name, datagram + kNameAt, kNoteAt - kNameAt);
    CopyField(out->note, sizeof out->note, datagram + kNoteAt, kAddressAt - kNoteAt);
    CopyField(out->address, sizeof out->address, datagram + kAddressAt, kProtoAdvtDatagram - kAddressAt);
    return out->kind[0] == '?' && out->kind[1] == '\0' ? 2 : 1;
}

// Creates the module on the first call; later calls add a reference and get the same one, and
// their table size is ignored. Each successful call needs its own ProtoAdvtDestroy.
ProtoAdvt* ProtoAdvtCreate(int32_t tableSize)
{
    if (g_advt != nullptr)
    {
        ++g_advt->references;
        return g_advt;
    }
    uint32_t group = 0;
    uintptr_t userData = 0;
    NetMemGroupQuery(&group, &userData);
    const int32_t entries = tableSize > 4 ? tableSize : 4;
    void* block = NetMemAlloc(sizeof(ProtoAdvt), kAdvtMemId, group, userData);
    AdvtEntryT* table =
        static_cast<AdvtEntryT*>(NetMemAlloc(sizeof(AdvtEntryT) * size_t(entries), kAdvtMemId, group, userData));
    if (block == nullptr || table == nullptr)
    {
        if (block != nullptr)
            NetMemFree(block, kAdvtMemId, group, userData);
        if (table != nullptr)
            NetMemFree(table, kAdvtMemId, group, userData);
        return nullptr;
    }
    std::memset(block, 0, sizeof(ProtoAdvt));
    std::memset(static_cast<void*>(table), 0, sizeof(AdvtEntryT) * size_t(entries));
    // The construction runs the member initialisers over the zeroed block, which is what sets
    // pendingQueries to 1.
    ProtoAdvt* ref = new (block) ProtoAdvt();
    ref->memGroup = group;
    ref->memGroupUserData = userData;
    ref->table = table;
    ref->tableEnd = table + entries;
    NetCritInit(&ref->crit, "protoadvt");
    SockaddrInit(&ref->broadcast, AF_INET);
    SockaddrInSetPort(&ref->broadcast, kProtoAdvtPort);
    SockaddrInSetAddr(&ref->broadcast, 0xFFFFFFFFu);
    ref->socket = SocketOpen(AF_INET, kSocketDatagram, 0);
    sockaddr bindTo{};
    SockaddrInit(&bindTo, AF_INET);
    SockaddrInSetPort(&bindTo, kProtoAdvtPort);
    // Sending and listening share one port, so without the bind nothing could be heard. Failure
    // undoes everything and gives null; g_advt is not yet set, so a later call can try again.
    if (ref->socket == nullptr || SocketBind(ref->socket, &bindTo, sizeof bindTo) != 0)
    {
        if (ref->socket != nullptr)
            SocketClose(ref->socket);
        NetMemFree(table, kAdvtMemId, group, userData);
        FreeModule(ref);
        return nullptr;
    }
    ref->references = 1;
    g_advt = ref;
    // Registered only once the module is complete, since the callback runs a pass on it. The
    // direct pass that follows sends the first query at once.
    SocketCallback(ref->socket, kSocketCallbackOnArrival, kAdvtCallbackPeriodMs, reinterpret_cast<uintptr_t>(ref),
                   AdvtSocketEvent);
    ProtoAdvtExchange(ref);
    return ref;
}

void ProtoAdvtDestroy(ProtoAdvt* ref)
{
    // A null pointer or one that is not the live module is turned away before anything is read
    // through it. Only the last reference goes on to tear down.
    if (ref == nullptr || ref != g_advt || --ref->references > 0)
        return;
    NetCritEnter(&ref->crit);
    // Marking every announcement and running one last pass broadcasts the withdrawals and frees
    // the nodes, so it has to happen while the socket is still open.
    for (AdvtOwnT* own = ref->own; own != nullptr; own = own->next)
        own->nextSend = 0;
    ExchangeLocked(ref);
    SocketClose(ref->socket);
    ref->socket = nullptr;
    g_advt = nullptr;
    NetCritLeave(&ref->crit);
    NetMemFree(ref->table, kAdvtMemId, ref->memGroup, ref->memGroupUserData);
    FreeModule(ref);
}

// Adds an announcement, or updates the note and address of the one with the same kind and name,
// which keeps its ident and interval. The texts are copied. The negative results tell which
// argument was missing; -1 also stands for a failed allocation.
int32_t ProtoAdvtAnnounce(ProtoAdvt* ref, const char* kind, const char* name, const char* note,
                          const char* address, int32_t interval)
{
    if (kind == nullptr || kind[0] == '\0')
        return -1;
    if (name == nullptr || name[0] == '\0')
        return -2;
    if (note == nullptr)
        return -3;
    if (address == nullptr)
        return -4;
    if (interval == 0)
        interval = 30;
    // The limit keeps the value within its single byte: 600 becomes 250, and a negative interval
    // becomes 2.
    interval = interval < 2 ? 2 : (interval > 250 ? 250 : interval);
    NetCritEnter(&ref->crit);
    const uint32_t now = NetTick();
    for (AdvtOwnT* own = ref->own; own != nullptr; own = own->next)
    {
        char ownKind[kProtoAdvtKindChars];
        char ownName[kProtoAdvtNameChars];
        CopyField(ownKind, sizeof ownKind, own->datagram + kKindAt, kNameAt - kKindAt);
        CopyField(ownName, sizeof ownName, own->datagram + kNameAt, kNoteAt - kNameAt);
        if (!SameText(ownKind, kind, sizeof ownKind) || !SameText(ownName, name, sizeof ownName))
            continue;
        uint8_t updated[kProtoAdvtDatagram];
        std::memcpy(updated, own->datagram, sizeof updated);
        PutField(updated, kNoteAt, kAddressAt - kNoteAt, note);
        PutField(updated, kAddressAt, kProtoAdvtDatagram - kAddressAt, address);
        // Only a real change is sent at once, so repeating the same call causes no extra traffic.
        if (std::memcmp(updated, own->datagram, sizeof updated) != 0)
        {
            std::memcpy(own->datagram, updated, sizeof updated);
            own->nextSend = now != 0 ? now : 1;
        }
        // The lock is released first because ProtoAdvtExchange takes it itself. If another thread
        // gets it in between, the new send time stays set for a later pass.
        NetCritLeave(&ref->crit);
        ProtoAdvtExchange(ref);
        return 0;
    }
    AdvtOwnT* own =
        static_cast<AdvtOwnT*>(NetMemAlloc(sizeof(AdvtOwnT), kAdvtMemId, ref->memGroup, ref->memGroupUserData));
    if (own == nullptr)
    {
        NetCritLeave(&ref->crit);
        return -1;
    }
    std::memset(own, 0, sizeof *own);
    own->datagram[0] = 'g', own->datagram[1] = 'O', own->datagram[2] = 't';
    own->datagram[3] = uint8_t(interval);
    // The tick serves as the ident, so an announcement cancelled and made again at a later tick is
    // a new entry to its receivers, not a refresh of the old one.
    own->datagram[4] = uint8_t(now >> 24), own->datagram[5] = uint8_t(now >> 16);
    own->datagram[6] = uint8_t(now >> 8), own->datagram[7] = uint8_t(now);
    PutField(own->datagram, kKindAt, kNameAt - kKindAt, kind);
    PutField(own->datagram, kNameAt, kNoteAt - kNameAt, name);
    PutField(own->datagram, kNoteAt, kAddressAt - kNoteAt, note);
    PutField(own->datagram, kAddressAt, kProtoAdvtDatagram - kAddressAt, address);
    Broadcast(ref, own->datagram);
    // A second copy soon after the first covers a lost datagram. With an interval of 30, one made
    // at tick 10000 is sent then, again from 10250 on, and after that every 30 s.
    own->nextSend = now + 250;
    if (own->nextSend == 0)
        own->nextSend = 1;
    own->next = ref->own;
    ref->own = own;
    NetCritLeave(&ref->crit);
    return 0;
}

// Withdraws the first match, the newest first because new ones go to the head of the list; a null
// kind or name matches any. The node is only marked here, and the pass sends the withdrawal and
// frees it. Gives -1 when nothing matches.
int32_t ProtoAdvtCancel(ProtoAdvt* ref, const char* kind, const char* name)
{
    int32_t result = -1;
    NetCritEnter(&ref->crit);
    for (AdvtOwnT* own = ref->own; own != nullptr && result < 0; own = own->next)
    {
        char ownKind[kProtoAdvtKindChars];
        char ownName[kProtoAdvtNameChars];
        CopyField(ownKind, sizeof ownKind, own->datagram + kKindAt, kNameAt - kKindAt);
        CopyField(ownName, sizeof ownName, own->datagram + kNameAt, kNoteAt - kNameAt);
        if ((kind == nullptr || SameText(ownKind, kind, sizeof ownKind)) &&
            (name == nullptr || SameText(ownName, name, sizeof ownName)))
        {
            own->nextSend = 0;
            result = 0;
        }
    }
    NetCritLeave(&ref->crit);
    if (result == 0)
        ProtoAdvtExchange(ref);
    return result;
}

// Writes one line per matching service, as name, note and service parted by tabs, and returns the
// number of lines. A null kind matches any. The buffer needs at least 5 bytes, the room of the
// cut-off mark.
int32_t ProtoAdvtQuery(ProtoAdvt* ref, const char* kind, const char* types, char* buffer, int32_t size,
                       int32_t includeOwnHost)
{
    if (buffer == nullptr || size < 5)
        return -1;
    buffer[0] = '\0';
    int32_t used = 0;
    int32_t lines = 0;
    const char* wanted = types != nullptr ? types : "";
    NetCritEnter(&ref->crit);
    for (const AdvtEntryT* entry = ref->table; entry != ref->tableEnd; ++entry)
    {
        if (entry->name[0] == '\0' || (kind != nullptr && !SameText(entry->kind, kind, sizeof entry->kind)) ||
            (entry->fromThisHost != 0 && includeOwnHost == 0))
            continue;
        const char* service = entry->address;
        // The address holds several services parted by tabs, each a three-character type, a colon
        // and at least one more character. Shorter or differently shaped pieces are passed over.
        while (*service != '\0')
        {
            const char* end = strchr(service, '\t');
            const size_t length = end != nullptr ? size_t(end - service) : strlen(service);
            const std::string_view text(service, length);
            service += length + (end != nullptr ? 1 : 0);
            if (length < 5 || text[3] != ':')
                continue;
            // The type is looked up anywhere in the wanted text and with case, so "tcp,udp" lets
            // "udp:5000" through but not "UDP:5000". An empty text lets all types through.
            if (wanted[0] != '\0' && std::string_view(wanted).find(text.substr(0, 3)) == std::string_view::npos)
                continue;
            if (text.find("~2") != std::string_view::npos ||
                (text.find("~1") != std::string_view::npos && entry->senderText[0] == '\0'))
                continue;
            std::string line = std::string(entry->name) + "\t" + entry->note + "\t";
            for (size_t at = 0; at < text.size(); ++at)
            {
                // The sender cannot know which of its addresses is seen from here, so "~1" stands
                // for it: "udp:~1:5000" gets the address its datagram came from in the middle.
                if (text[at] == '~' && at + 1 < text.size() && text[at + 1] == '1')
                    line += entry->senderText, ++at;
                else
                    line += text[at];
            }
            line += "\n";
            // Each line leaves 5 bytes free for the mark and its terminator. With a size of 30 and
            // lines of 12, two fit (24 + 5 = 29), and the third puts the mark at 24. The mark is
            // not counted in the result.
            if (used + int32_t(line.size()) + 5 > size)
            {
                std::memcpy(buffer + used, "...\n", 5);
                NetCritLeave(&ref->crit);
                return lines;
            }
            std::memcpy(buffer + used, line.c_str(), line.size() + 1);
            used += int32_t(line.size());
            ++lines;
        }
    }
    NetCritLeave(&ref->crit);
    return lines;
}

// Gives the sender address of the first match from another host; a null kind or name matches any.
// Without a match it returns the default and leaves localAddress untouched.
uint32_t ProtoAdvtLocate(ProtoAdvt* ref, const char* kind, const char* name, uint32_t* localAddress,
                         uint32_t defaultAddress)
{
    uint32_t found = defaultAddress;
    NetCritEnter(&ref->crit);
    for (const AdvtEntryT* entry = ref->table; entry != ref->tableEnd; ++entry)
    {
        if (entry->name[0] != '\0' && entry->fromThisHost == 0 && entry->senderAddr != 0 &&
            Matches(*entry, kind, name))
        {
            found = entry->senderAddr;
            if (localAddress != nullptr)
                *localAddress = entry->localAddr;
            break;
        }
    }
    NetCritLeave(&ref->crit);
    return found;
}

uint32_t ProtoAdvtExchange(ProtoAdvt* ref)
{
    if (ref == nullptr)
        return 0;
    // Tries the lock instead of waiting, so the socket callback does not stall behind a busy
    // caller. A skipped pass loses nothing: send times and marks stay set for the next one.
    if (NetCritTry(&ref->crit) != 0)
    {
        ExchangeLocked(ref);
        NetCritLeave(&ref->crit);
    }
    return ref->changes;
}
