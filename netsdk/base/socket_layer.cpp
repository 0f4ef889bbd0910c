/*
 * Runs the library's sockets on the platform's socket calls, around one process-wide state that
 * holds a list of socket records. A background thread reads datagram and raw sockets into a
 * one-packet buffer in each record, and the receive call takes packets from there; stream sockets
 * are read directly from the OS. Closing unlinks a record, takes its descriptor away from the
 * thread and parks it until the idle pass frees it. The global lock is entered before a record's
 * lock or the wait lock, not after. SocketCreate has to run before records can be made, and
 * SocketDestroy closes those that are left.
 */
#include "netsdk/base/socket_layer.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "platform/clock.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

namespace
{
constexpr uint32_t kSocketMemId = NetSelector("dsoc");
// Stands in callbackLast in place of a tick while the record's callback is running.
constexpr uint32_t kCallbackBusy = 0xFFFFFFFFu;

// The error numbers of the platform the layer's codes were defined on; errno is turned into
// these first and then into the codes, so both sides agree on what each code means.
constexpr int32_t kWsaPending = 997;
constexpr int32_t kWsaInvalid = 10022;
constexpr int32_t kWsaWouldBlock = 10035;
constexpr int32_t kWsaMessageSize = 10040;
constexpr int32_t kWsaNetUnreachable = 10051;
constexpr int32_t kWsaConnReset = 10054;
constexpr int32_t kWsaNotConnected = 10057;
constexpr int32_t kWsaRefused = 10061;
constexpr int32_t kWsaHostUnreachable = 10065;
// Base for error numbers without a code of their own: errno 13 becomes 10013, which CodeFromWsa
// reports as SOCKERR_OTHER.
constexpr int32_t kWsaOther = 10000;
// The version word start-up grants (2.0).
constexpr uint32_t kSystemVersion = 0x0200;
} // namespace

// One socket. It is built in place by NewRecord, sits on the live list through next, moves to the
// closed list through nextClosed, and is destroyed by FreeRecord. A record bound to a virtual port
// stays on the live list without an OS socket.
struct SocketRecord
{
    SocketRecord* next = nullptr;
    SocketRecord* nextClosed = nullptr;
    int32_t family = 0;
    int32_t type = 0;
    int32_t protocol = 0;
    int8_t connState = 0; // 'stat': 0 unknown, 1 connected, -1 failed
    uint8_t imported = 0;
    uint8_t isVirtual = 0;
    uint8_t shutdownBits = 0;
    // -1 when there is no OS socket. DropOsSocket resets it under both the global and the wait
    // lock, so the receive thread cannot be polling the number at that moment.
    int osSocket = -1;
    sockaddr local{};
    sockaddr remote{};
    uint16_t virtualPort = 0;
    uint32_t callbackFlags = 0;
    // Tick at which the callback last finished, or kCallbackBusy. It is atomic because it also
    // serves as the claim that keeps two threads from running the callback together.
    std::atomic<uint32_t> callbackLast{0};
    uint32_t callbackPeriod = 0;
    uintptr_t callbackRef = 0;
    SocketCallbackT callback = nullptr;
    NetCritT recvCrit;
    // Guarded by recvCrit.
    int32_t recvError = 0;
    int32_t sourceLength = 0;
    uint32_t recvFlags = 0;
    // 1 when the last receive found nothing; the thread then adds the socket to its wait.
    uint8_t recvPending = 0;
    sockaddr source{};
    int32_t bufferedLength = 0; // 0 none; -1 after a receive that did not complete at once
    // Room for one packet. While bufferedLength is not 0 the thread leaves the socket alone, and
    // further packets wait in the OS queue.
    uint8_t buffer[kSocketPacketBytes];
};

namespace
{
struct SocketState
{
    SocketRecord* sockets = nullptr;
    SocketRecord* closed = nullptr;
    // Both tables are used by MapAddress, where the first entry that fits wins, so their order
    // matters.
    SocketAddrMapT addrMap[kSocketMapEntries] = {};
    SocketNameMapT nameMap[kSocketMapEntries] = {};
    uint16_t virtualPorts[kSocketVirtualPorts] = {};
    uint32_t nameServer = 0;
    uint32_t maxPacket = kSocketPacketBytes;
    // The memory group of start-up is kept, so that records and the state are freed with the same
    // group they were allocated from.
    uint32_t memGroup = 0;
    uintptr_t memGroupUserData = 0;
    uint32_t version = kSystemVersion;
    // Local address in host order, used by SocketBind for the any address and by SocketHost; 0
    // means none is set.
    uint32_t localOverride = 0;
    std::atomic<int32_t> recvRun{0};
    // -1 while the thread has been started but has not run yet, 1 while it runs, 0 when there is
    // none. SocketDestroy waits for 0.
    std::atomic<int32_t> recvActive{0};
    // An event counter that the thread polls beside the sockets; writing to it is how other
    // threads end a poll that has no time limit.
    int wakeEvent = -1;
    // The thread holds this during its poll. Whoever enters it knows that no descriptor is being
    // waited on.
    NetCritT recvWaitCrit;
    SocketSendHookT sendHook = nullptr;
    void* sendHookUser = nullptr;
};

std::atomic<SocketState*> g_socketState{nullptr};

SocketState* State()
{
    return g_socketState.load();
}

// EINPROGRESS, the normal answer of a non-blocking connect, and EINTR count as would-block, so
// neither is reported as a failure.
int32_t WsaFromErrno(int error)
{
    switch (error)
    {
    case EAGAIN:
    case EINPROGRESS:
    case EINTR:
        return kWsaWouldBlock;
    case ENOTCONN:
        return kWsaNotConnected;
    case ENETUNREACH:
        return kWsaNetUnreachable;
    case EHOSTUNREACH:
        return kWsaHostUnreachable;
    case ECONNREFUSED:
        return kWsaRefused;
    case EINVAL:
        return kWsaInvalid;
    case ECONNRESET:
        return kWsaConnReset;
    default:
        return kWsaOther + error;
    }
}

int32_t CodeFromWsa(int32_t error)
{
    switch (error)
    {
    case kWsaPending:
    case kWsaWouldBlock:
        // An operation that has merely not finished yet is no error to the caller.
        return SOCKERR_NONE;
    case kWsaNotConnected:
        return SOCKERR_NOTCONN;
    case kWsaNetUnreachable:
    case kWsaHostUnreachable:
        return SOCKERR_UNREACH;
    case kWsaRefused:
        return SOCKERR_REFUSED;
    case kWsaInvalid:
        return SOCKERR_INVALID;
    case kWsaConnReset:
        return SOCKERR_CONNRESET;
    default:
        return SOCKERR_OTHER;
    }
}

// A non-negative OS result passes through; a failure becomes the layer's code.
int32_t Translate(ssize_t result)
{
    if (result >= 0)
        return int32_t(result);
    // Reads errno, so it has to be called straight after the failing call, before another call can
    // change it.
    return CodeFromWsa(WsaFromErrno(errno));
}

void WakeReceiver(SocketState* state)
{
    if (state == nullptr || state->wakeEvent < 0)
        return;
    // An event counter takes exactly 8 bytes. Several wakes before the thread reads it add up and
    // end just one wait.
    const uint64_t one = 1;
    ssize_t written = write(state->wakeEvent, &one, sizeof one);
    (void)written; // a counter already signalled is as good
}

// The copy handed to the OS: the layer keeps its own data in bytes 8..15.
sockaddr OsAddress(const sockaddr* address)
{
    sockaddr copy = *address;
    // Receive ticks and the extra word of an address mapping are stored there; in an IPv4 address
    // the OS expects these bytes to be padding.
    std::memset(reinterpret_cast<uint8_t*>(&copy) + 8, 0, 8);
    return copy;
}

// The length handed to the OS with such a copy: never more than the copy holds.
socklen_t OsLength(int32_t length)
{
    return length < 0 ? 0 : (length > int32_t(sizeof(sockaddr)) ? sizeof(sockaddr) : socklen_t(length));
}

// Bytes 8 to 11 take the tick, high byte first like the address. Copying a source address
// overwrites them, so the stamp has to come after the copy.
void StampTick(sockaddr* address, uint32_t tick)
{
    uint8_t* b = reinterpret_cast<uint8_t*>(address);
    b[8] = uint8_t(tick >> 24), b[9] = uint8_t(tick >> 16), b[10] = uint8_t(tick >> 8), b[11] = uint8_t(tick);
}

bool SocketIsVirtualPort(const SocketState* state, uint16_t port)
{
    // 0 marks a free slot in the table; without this test, binding to port 0 would match one.
    if (port == 0)
        return false;
    for (uint16_t listed : state->virtualPorts)
    {
        if (listed == port)
            return true;
    }
    return false;
}

// Makes a record and puts it on the live list. On failure it returns null and leaves fd open, so a
// caller that created the descriptor has to close it.
SocketRecord* NewRecord(SocketState* state, int32_t family, int32_t type, int32_t protocol, int fd)
{
    void* memory = NetMemAlloc(sizeof(SocketRecord), kSocketMemId, state->memGroup, state->memGroupUserData);
    if (memory == nullptr)
        return nullptr;
    SocketRecord* record = new (memory) SocketRecord;
    record->family = family;
    record->type = type;
    record->protocol = protocol;
    record->osSocket = fd;
    NetCritInit(&record->recvCrit, "recvthread");
    if (fd >= 0)
    {
        // Descriptors that are imported or accepted can arrive in blocking mode, and the layer's
        // direct receive and accept calls must not stall. The existing flags are kept and just
        // this one is added.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        if (type == kSocketDatagram)
        {
            const int one = 1;
            // Without this option the OS refuses datagrams to a broadcast address.
            setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        }
    }
    // Linked last, so the receive thread and the idle pass see a finished record. The thread is
    // not woken here; SocketBind and SocketConnect do that.
    NetCritEnter(nullptr);
    record->next = state->sockets;
    state->sockets = record;
    NetCritLeave(nullptr);
    return record;
}

void FreeRecord(SocketState* state, SocketRecord* record)
{
    NetCritKill(&record->recvCrit);
    // The record was built with placement new, so its destructor is run by hand before the memory
    // goes back. It must already be off both lists.
    record->~SocketRecord();
    NetMemFree(record, kSocketMemId, state->memGroup, state->memGroupUserData);
}

// Takes a record's OS socket away from the receive thread before it is closed: the thread may be
// waiting on it, and a closed descriptor number can come back as another socket.
void DropOsSocket(SocketState* state, SocketRecord* record, bool closeIt)
{
    // The order matters. Holding the global lock keeps the thread from building a new wait list,
    // the wake ends its present poll, and then the wait lock can be entered. Without the wake,
    // that last step could block for as long as no packet arrives.
    NetCritEnter(nullptr);
    WakeReceiver(state);
    NetCritEnter(&state->recvWaitCrit);
    if (closeIt && record->osSocket >= 0)
    {
        shutdown(record->osSocket, SHUT_RDWR);
        close(record->osSocket);
    }
    // Also reset when closeIt is false: the record forgets the descriptor, which stays open for
    // its owner.
    record->osSocket = -1;
    NetCritLeave(&state->recvWaitCrit);
    NetCritLeave(nullptr);
}

bool Unlink(SocketState* state, SocketRecord* record)
{
    // Walks the links themselves rather than the records, so removing the head needs no special
    // case. The caller holds the global lock.
    for (SocketRecord** link = &state->sockets; *link != nullptr; link = &(*link)->next)
    {
        if (*link == record)
        {
            *link = record->next;
            record->next = nullptr;
            return true;
        }
    }
    return false;
}

// Takes a record out of use. The list search compares pointers without reading the record, so one
// that is no longer on the live list gives -1 and is not touched.
int32_t CloseRecord(SocketRecord* record, bool closeOs)
{
    SocketState* state = State();
    if (state == nullptr || record == nullptr)
        return -1;
    NetCritEnter(nullptr);
    const bool found = Unlink(state, record);
    NetCritLeave(nullptr);
    if (!found)
        return -1;
    NetIdleDone();
    DropOsSocket(state, record, closeOs);
    // Parked rather than freed: the memory stays valid until SocketIdle next empties the closed
    // list.
    NetCritEnter(nullptr);
    record->connState = 0;
    record->nextClosed = state->closed;
    state->closed = record;
    NetCritLeave(nullptr);
    return 0;
}

// Runs the record's callback unless one is already in progress. Called with the global lock held
// and the record lock left, so a callback may hand data to another record.
void RunCallback(SocketRecord* record)
{
    // The exchange succeeds for one caller only. Another thread that read the same tick finds it
    // replaced and returns without calling, and the same holds for a callback that leads back
    // here.
    uint32_t last = record->callbackLast.load();
    if (record->callback == nullptr || last == kCallbackBusy ||
        !record->callbackLast.compare_exchange_strong(last, kCallbackBusy))
        return;
    record->callback(record, 0, record->callbackRef);
    // Ends the claim and restarts the period, which therefore counts from the end of one call to
    // the start of the next.
    record->callbackLast.store(NetTick());
}

// A receive into the record's buffer; true when a packet arrived. Record lock held.
bool ReceiveOnce(SocketRecord* record)
{
    iovec piece{record->buffer, sizeof record->buffer};
    msghdr message{};
    sockaddr_in from{};
    message.msg_iov = &piece;
    message.msg_iovlen = 1;
    if (record->type == kSocketDatagram)
    {
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
    }
    // MSG_DONTWAIT because the caller holds the global lock and the record's lock, and waiting
    // here would hold up other threads.
    const ssize_t got = recvmsg(record->osSocket, &message, MSG_DONTWAIT);
    if (got >= 0 && (message.msg_flags & MSG_TRUNC) == 0)
    {
        record->recvPending = 0;
        record->recvError = 0;
        record->bufferedLength = int32_t(got);
        if (record->type == kSocketDatagram)
        {
            std::memcpy(&record->source, &from, sizeof record->source);
            record->sourceLength = sizeof(sockaddr);
        }
        return true;
    }
    // A datagram larger than the buffer fails as a whole rather than arriving cut.
    const int32_t error = got >= 0 ? kWsaMessageSize : WsaFromErrno(errno);
    if (error == kWsaWouldBlock)
    {
        // bufferedLength stays 0, so the thread tries again once its poll reports the socket.
        record->recvPending = 1;
        record->recvError = kWsaPending;
        return false;
    }
    record->recvPending = 0;
    record->recvError = error;
    // -1 keeps the failure until SocketRecvfrom has reported it, and keeps the thread from
    // receiving into this record before then.
    record->bufferedLength = -1;
    return false;
}

void ArrivalStamp(SocketRecord* record)
{
    if (record->type != kSocketStream)
        StampTick(&record->source, NetTick());
}

// Each pass tries a receive on the datagram and raw sockets whose buffer is empty, runs arrival
// callbacks, and then sleeps on the sockets that had nothing to give. A socket with an unread
// packet is left out of the wait; otherwise the poll would return at once, again and again, while
// more data is queued.
void* ReceiveThreadBody(void* raw)
{
    SocketState* state = static_cast<SocketState*>(raw);
    state->recvActive.store(1);
    // One more than the cap, for the wake event, which takes index 0.
    pollfd waits[kSocketWaitCap + 1];
    while (state->recvRun.load() != 0)
    {
        int32_t count = 0;
        int32_t taken = 0;
        waits[count++] = {state->wakeEvent, POLLIN, 0};
        NetCritEnter(nullptr);
        // Just the first kSocketWaitCap datagram and raw records on the list are served in a pass.
        // New records go to the head, so the oldest are the ones left out.
        for (SocketRecord* record = state->sockets; record != nullptr && taken < kSocketWaitCap;
             record = record->next)
        {
            if (record->isVirtual || record->osSocket < 0 ||
                (record->type != kSocketDatagram && record->type != kSocketRaw))
                continue;
            ++taken;
            NetCritEnter(&record->recvCrit);
            bool arrived = false;
            bool waiting = false;
            if (record->bufferedLength == 0)
            {
                arrived = ReceiveOnce(record);
                if (arrived)
                    ArrivalStamp(record);
                waiting = record->recvPending != 0;
            }
            // Decided under the record's lock but called after leaving it, so that the callback
            // can read from the record.
            const bool call = arrived && record->callback != nullptr &&
                              (record->callbackFlags & kSocketCallbackOnArrival) != 0;
            NetCritLeave(&record->recvCrit);
            if (call)
                RunCallback(record);
            // Tested again because the callback may have closed the socket or bound it to a
            // virtual port.
            if (waiting && record->osSocket >= 0)
                waits[count++] = {record->osSocket, POLLIN, 0};
        }
        // Entered before the global lock is left. DropOsSocket needs both, so there is no gap in
        // which a descriptor already listed in waits could be closed.
        NetCritEnter(&state->recvWaitCrit);
        NetCritLeave(nullptr);
        // No time limit, so a change the thread must notice, such as a bind, an emptied buffer or
        // a shutdown, has to go through WakeReceiver.
        poll(waits, nfds_t(count), -1);
        if ((waits[0].revents & POLLIN) != 0)
        {
            // Reading sets the counter back to 0; left signalled, it would make each later poll
            // return at once.
            uint64_t drained = 0;
            ssize_t got = read(state->wakeEvent, &drained, sizeof drained);
            (void)got;
        }
        NetCritLeave(&state->recvWaitCrit);
    }
    // The last use of state: SocketDestroy may free it as soon as it sees the 0.
    state->recvActive.store(0);
    return nullptr;
}

// The idle pass: runs periodic callbacks that are due, then frees the records that CloseRecord
// parked. It looks the state up itself and does nothing when the layer is down.
void SocketIdle(void*)
{
    SocketState* state = State();
    if (state == nullptr)
        return;
    NetCritEnter(nullptr);
    const uint32_t now = NetTick();
    for (SocketRecord* record = state->sockets; record != nullptr; record = record->next)
    {
        const uint32_t last = record->callbackLast.load();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // is 32.
        if (record->callbackPeriod != 0 && record->callback != nullptr && last != kCallbackBusy &&
            now - last > record->callbackPeriod)
            RunCallback(record);
    }
    while (SocketRecord* record = state->closed)
    {
        // The next link is taken before the record that holds it is freed.
        state->closed = record->nextClosed;
        FreeRecord(state, record);
    }
    NetCritLeave(nullptr);
}

bool PatternMatches(const char* pattern, const char* text)
{
    // Bounded because a pattern can fill its array without a terminator.
    const size_t length = strnlen(pattern, sizeof(SocketNameMapT::pattern));
    if (length == 0)
        return false;
    const size_t textLength = std::strlen(text);
    // A leading star compares the end of the text: "*.1" takes texts that end in ".1", and a lone
    // "*" compares 0 bytes and takes any text.
    if (pattern[0] == '*')
        return textLength >= length - 1 &&
               std::memcmp(text + textLength - (length - 1), pattern + 1, length - 1) == 0;
    // A trailing star compares the beginning: "10.0.*" takes texts that start with "10.0.".
    if (pattern[length - 1] == '*')
        return std::strncmp(text, pattern, length - 1) == 0;
    return length == textLength && std::memcmp(text, pattern, length) == 0;
}

// Rewrites a destination in two steps: the name table is matched against its dotted text, and the
// address table against what the first step left. With no match the result is a plain copy.
void MapAddress(const SocketState* state, sockaddr* result, const sockaddr* destination)
{
    *result = *destination;
    char text[16];
    SockaddrInGetAddrText(destination, text, sizeof text);
    for (const SocketNameMapT& entry : state->nameMap)
    {
        if (!PatternMatches(entry.pattern, text))
            continue;
        // A matching entry that has no resolved address yet changes nothing, but still ends the
        // search.
        if (entry.resolved != 0)
            SockaddrInSetAddr(result, entry.resolved);
        break;
    }
    const uint32_t address = SockaddrInGetAddr(result);
    const uint16_t port = SockaddrInGetPort(result);
    for (const SocketAddrMapT& entry : state->addrMap)
    {
        // The mask is applied to the address only: mask 0xFFFFFF00 with matchAddr 0x0A000000 takes
        // 0x0A000000 to 0x0A0000FF. A matchAddr with bits outside its mask can never match.
        if (entry.replaceAddr == 0 || entry.matchAddr != (entry.mask & address))
            continue;
        // The port rules an entry out only when both sides name one; 0 on either side fits any
        // port.
        if (entry.matchPort != 0 && entry.matchPort != port && port != 0)
            continue;
        SockaddrInSetAddr(result, entry.replaceAddr);
        uint8_t* b = reinterpret_cast<uint8_t*>(result);
        // The extra word travels in bytes 8 to 11 of the result. OsAddress clears it again in the
        // copy that goes to the OS.
        b[8] = uint8_t(entry.replaceExtra >> 24), b[9] = uint8_t(entry.replaceExtra >> 16);
        b[10] = uint8_t(entry.replaceExtra >> 8), b[11] = uint8_t(entry.replaceExtra);
        SockaddrInSetPort(result, entry.replacePort != 0 ? entry.replacePort : port);
        break;
    }
}

// The port a record reports for 'bind'; 0 when it has none.
uint16_t BoundPort(const SocketRecord* record)
{
    if (record->isVirtual)
        return record->virtualPort;
    if (record->osSocket < 0)
        return 0;
    sockaddr_in name{};
    socklen_t length = sizeof name;
    if (getsockname(record->osSocket, reinterpret_cast<sockaddr*>(&name), &length) != 0)
        return 0;
    return ntohs(name.sin_port);
}

// Copies as much as fits and still returns 0, so a short buffer gets the beginning of the data and
// a null buffer just a success.
int32_t CopyOut(void* buffer, int32_t size, const void* data, int32_t length)
{
    if (buffer != nullptr && size > 0)
        std::memcpy(buffer, data, size_t(size < length ? size : length));
    return 0;
}

template <typename Entry> int32_t AddEntry(Entry* table, const void* entry, bool (*isFree)(const Entry&))
{
    if (entry == nullptr)
        return -1;
    // The first free slot is used, so an added entry can land before older ones and take
    // precedence in MapAddress. The index returned can later be given to RemoveEntry.
    for (int32_t i = 0; i < kSocketMapEntries; ++i)
    {
        if (isFree(table[i]))
        {
            std::memcpy(&table[i], entry, sizeof(Entry));
            return i;
        }
    }
    return -1;
}

// Removes by index when entry is null, otherwise the first slot whose bytes are all equal to the
// entry. Zeroing makes the slot free in both tables and leaves the others at their index.
template <typename Entry> int32_t RemoveEntry(Entry* table, const void* entry, int32_t index)
{
    if (entry == nullptr)
    {
        if (index < 0 || index >= kSocketMapEntries)
            return -1;
        std::memset(&table[index], 0, sizeof(Entry));
        return index;
    }
    for (int32_t i = 0; i < kSocketMapEntries; ++i)
    {
        if (std::memcmp(&table[i], entry, sizeof(Entry)) == 0)
        {
            std::memset(&table[i], 0, sizeof(Entry));
            return i;
        }
    }
    return -1;
}

bool AddrEntryFree(const SocketAddrMapT& entry)
{
    // MapAddress skips entries on the same test, so an entry without a replacement address is both
    // free and without effect.
    return entry.replaceAddr == 0;
}
bool NameEntryFree(const SocketNameMapT& entry)
{
    return entry.pattern[0] == '\0';
}

// Waits until one of the sockets is readable or has an error, or the time is up. The list ends
// with a null pointer; without a list the whole live list is used. The raw result of select is
// returned: 0 on time-out, -1 on failure.
int32_t PollRecords(SocketState* state, int32_t timeoutMs, SocketRecord** list)
{
    fd_set readSet, errorSet;
    FD_ZERO(&readSet);
    FD_ZERO(&errorSet);
    int highest = -1;
    int32_t count = 0;
    auto add = [&](const SocketRecord* record)
    {
        // FD_SET with a number of FD_SETSIZE or more would write outside the set. A socket listed
        // twice is taken once, so it does not use up two of the 64 places.
        if (record->osSocket < 0 || record->osSocket >= FD_SETSIZE || count >= 64 ||
            FD_ISSET(record->osSocket, &readSet))
            return;
        FD_SET(record->osSocket, &readSet);
        FD_SET(record->osSocket, &errorSet);
        highest = record->osSocket > highest ? record->osSocket : highest;
        ++count;
    };
    NetCritEnter(nullptr);
    if (list != nullptr)
    {
        for (; *list != nullptr; ++list)
            add(*list);
    }
    else
    {
        for (SocketRecord* record = state->sockets; record != nullptr; record = record->next)
            add(record);
    }
    // Left before the wait, so other threads can go on opening, closing and receiving meanwhile.
    NetCritLeave(nullptr);
    const SocketPollWait wait = SocketPollTimeout(timeoutMs);
    timeval limit{wait.seconds, wait.microseconds};
    return select(highest + 1, &readSet, nullptr, &errorSet, &limit);
}

// Puts a packet into the record's buffer as if it had been received, replacing one that has not
// been read yet. This is how data reach a record on a virtual port.
int32_t PushDatagram(SocketRecord* record, int32_t length, const void* data, const void* from)
{
    if (record == nullptr || length < 0 || length > kSocketPacketBytes || (data == nullptr && length > 0))
        return -1;
    NetCritEnter(&record->recvCrit);
    if (length > 0)
        std::memcpy(record->buffer, data, size_t(length));
    record->bufferedLength = length;
    // Without a sender the source of the previous packet stays, apart from the new tick.
    if (from != nullptr)
        std::memcpy(&record->source, from, sizeof record->source);
    StampTick(&record->source, NetTick());
    // Left before the global lock is entered below. The receive thread enters the global lock
    // first and the record's second, so holding them the other way round could deadlock.
    NetCritLeave(&record->recvCrit);
    if (record->callback != nullptr && (record->callbackFlags & kSocketCallbackOnArrival) != 0)
    {
        NetCritEnter(nullptr);
        record->callback(record, 0, record->callbackRef);
        NetCritLeave(nullptr);
    }
    return 0;
}

void* LookupThreadBody(void* raw);

int32_t LookupDone(HostLookup* lookup)
{
    return lookup->done.load();
}

void LookupRelease(HostLookup* lookup)
{
    // Copied first because the destructor ends the life of the record that holds them.
    const uint32_t group = lookup->memGroup;
    const uintptr_t userData = lookup->memGroupUserData;
    lookup->~HostLookup();
    NetMemFree(lookup, kSocketMemId, group, userData);
}

// The second of the caller and the look-up thread to let go frees the record.
void LookupFree(HostLookup* lookup)
{
    // The first to call finds 0 and just sets the mark; the second finds 1 and frees. The exchange
    // is atomic, so two calls at the same moment cannot both see 0.
    if (lookup->release.exchange(1) != 0)
        LookupRelease(lookup);
}

void* LookupThreadBody(void* raw)
{
    HostLookup* lookup = static_cast<HostLookup*>(raw);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(lookup->name, nullptr, &hints, &found) == 0 && found != nullptr)
    {
        // Stored before done is set, so a caller that sees 1 also sees the address. The hint
        // limits results to IPv4, which makes the cast valid; the first result is used.
        lookup->addr = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
        lookup->done.store(1);
    }
    else
    {
        lookup->done.store(-1);
    }
    if (found != nullptr)
        freeaddrinfo(found);
    // If the caller has already let go, the record is freed here, so nothing may touch it
    // afterwards.
    if (lookup->release.exchange(1) != 0)
        LookupRelease(lookup);
    return nullptr;
}

uint32_t LocalAddressToward(const sockaddr* destination)
{
    const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return 0;
    // Connecting a datagram socket picks the route and sends nothing.
    const sockaddr target = OsAddress(destination);
    uint32_t address = 0;
    if (connect(probe, &target, sizeof target) == 0)
    {
        sockaddr_in name{};
        socklen_t length = sizeof name;
        // The socket's own name now holds the local address the OS chose for this route. A failure
        // at any step leaves 0.
        if (getsockname(probe, reinterpret_cast<sockaddr*>(&name), &length) == 0)
            address = ntohl(name.sin_addr.s_addr);
    }
    close(probe);
    return address;
}

uint32_t OwnHostAddress()
{
    std::vector<uint32_t> named;
    // Zeroed, and read with one byte less, so the name is terminated even when gethostname cuts
    // it.
    char name[256] = {};
    addrinfo* found = nullptr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    if (gethostname(name, sizeof name - 1) == 0 && getaddrinfo(name, nullptr, &hints, &found) == 0)
        for (const addrinfo* a = found; a != nullptr; a = a->ai_next)
            named.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    if (found != nullptr)
        freeaddrinfo(found);
    std::vector<uint32_t> interfaces;
    ifaddrs* list = nullptr;
    // An interface can be listed without an address, so the pointer is tested before the family is
    // read.
    if (getifaddrs(&list) == 0)
        for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next)
            if (i->ifa_addr != nullptr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) != 0 &&
                (i->ifa_flags & IFF_LOOPBACK) == 0)
                interfaces.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
    if (list != nullptr)
        freeifaddrs(list);
    return SocketOwnAddressOf(named, interfaces);
}
} // namespace

// Starts the layer: -1 when it is already up, -2 when memory runs out, otherwise 0.
int32_t SocketCreate(int32_t threadPriority)
{
    if (State() != nullptr)
        return -1;
    uint32_t group = 0;
    uintptr_t userData = 0;
    NetMemGroupQuery(&group, &userData);
    void* memory = NetMemAlloc(sizeof(SocketState), kSocketMemId, group, userData);
    if (memory == nullptr)
        return -2;
    SocketState* state = new (memory) SocketState;
    state->memGroup = group;
    state->memGroupUserData = userData;
    NetLibCreate(threadPriority);
    NetCritInit(&state->recvWaitCrit, "recv-event-crit");
    state->wakeEvent = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // Published before the idle handler is added, since SocketIdle finds the state through this
    // pointer.
    g_socketState.store(state);
    NetIdleAdd(SocketIdle, nullptr);
    state->recvRun.store(1);
    // Set before the thread starts; set afterwards, it could overwrite the 1 that the thread
    // stores.
    state->recvActive.store(-1);
    if (state->wakeEvent < 0 || NetThreadStart(ReceiveThreadBody, state, threadPriority, "SocketRecv") != 0)
    {
        // Start-up still succeeds without the thread. The 0 in recvActive keeps SocketDestroy from
        // waiting for a thread that never ran.
        state->recvRun.store(0);
        state->recvActive.store(0);
    }
    return 0;
}

// Takes the layer down in an order that counts: the idle handler first, then the thread, then the
// records, and last the state they all use.
int32_t SocketDestroy(uint32_t)
{
    SocketState* state = State();
    if (state == nullptr)
        return -1;
    NetIdleDel(SocketIdle, nullptr);
    NetIdleDone();
    // Cleared before the wake; otherwise the thread could wake, find the flag still set and go
    // back to its poll.
    state->recvRun.store(0);
    // -1 until the thread's first run: it is on its way and will see the cleared flag.
    while (state->recvActive.load() != 0)
    {
        WakeReceiver(state);
        platform::SleepMs(1);
    }
    // Each call takes the head off the list, so the loop ends. Imported sockets that are still
    // open are closed in the OS as well.
    while (state->sockets != nullptr)
        CloseRecord(state->sockets, true);
    // Called directly because the handler is no longer registered. It frees the closed records and
    // needs the global pointer, which is therefore cleared only afterwards.
    SocketIdle(nullptr);
    g_socketState.store(nullptr);
    NetCritKill(&state->recvWaitCrit);
    if (state->wakeEvent >= 0)
        close(state->wakeEvent);
    const uint32_t group = state->memGroup;
    const uintptr_t userData = state->memGroupUserData;
    state->~SocketState();
    NetMemFree(state, kSocketMemId, group, userData);
    NetLibDestroy();
    return 0;
}

SocketRecord* SocketOpen(int32_t family, int32_t type, int32_t protocol)
{
    SocketState* state = State();
    if (state == nullptr)
        return nullptr;
    const int fd = socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return nullptr;
    // The record gets the plain type, without the flags added above, because later code compares
    // it with kSocketDatagram and the other types.
    SocketRecord* record = NewRecord(state, family, type, protocol, fd);
    if (record == nullptr)
        close(fd);
    return record;
}

int32_t SocketClose(SocketRecord* socket)
{
    return CloseRecord(socket, true);
}

// For imported sockets: forgets the record and leaves the OS socket open. A record that the layer
// opened itself is ignored.
void SocketRelease(SocketRecord* socket)
{
    if (socket != nullptr && socket->imported != 0)
        CloseRecord(socket, false);
}

// Wraps a descriptor that was opened elsewhere. One that already has a record gets that record
// back unchanged, so a socket opened by the layer does not turn into an imported one.
SocketRecord* SocketImport(intptr_t osSocket)
{
    SocketState* state = State();
    if (state == nullptr || osSocket < 0)
        return nullptr;
    NetCritEnter(nullptr);
    for (SocketRecord* record = state->sockets; record != nullptr; record = record->next)
    {
        if (record->osSocket == osSocket)
        {
            NetCritLeave(nullptr);
            return record;
        }
    }
    NetCritLeave(nullptr);
    int type = 0;
    socklen_t length = sizeof type;
    // Finds the type, which decides between the buffered and the direct receive path, and fails
    // for a descriptor that is not a socket.
    if (getsockopt(int(osSocket), SOL_SOCKET, SO_TYPE, &type, &length) != 0)
        return nullptr;
    SocketRecord* record = NewRecord(state, AF_INET, type, 0, int(osSocket));
    if (record == nullptr)
        return nullptr;
    socklen_t nameLength = sizeof record->local;
    getsockname(record->osSocket, &record->local, &nameLength);
    nameLength = sizeof record->remote;
    // A socket that is not connected has no peer; its remote address is then all zero.
    if (getpeername(record->osSocket, &record->remote, &nameLength) != 0)
        std::memset(&record->remote, 0, sizeof record->remote);
    record->imported = 1;
    return record;
}

int32_t SocketShutdown(SocketRecord* socket, int32_t how)
{
    if (socket == nullptr || socket->osSocket < 0)
        return 0;
    // The layer counts 1 receive, 2 send, 3 both, where the OS counts from 0. Other values are
    // passed on as they are. The OS result is not reported.
    int osHow = how;
    if (how == 1)
        osHow = SHUT_RD;
    else if (how == 2)
        osHow = SHUT_WR, socket->shutdownBits = 1;
    else if (how == 3)
        osHow = SHUT_RDWR, socket->shutdownBits = 2;
    shutdown(socket->osSocket, osHow);
    return 0;
}

int32_t SocketBind(SocketRecord* socket, const sockaddr* address, int32_t length)
{
    SocketState* state = State();
    if (state == nullptr || socket == nullptr || address == nullptr)
        return SOCKERR_INVALID;
    sockaddr target = OsAddress(address);
    // The any address is replaced by the override, if one is set; an explicit address is kept.
    if (SockaddrInGetAddr(&target) == 0 && state->localOverride != 0)
        SockaddrInSetAddr(&target, state->localOverride);
    const uint16_t port = SockaddrInGetPort(&target);
    // A datagram socket bound to a listed virtual port gives up its OS socket for good. From then
    // on it receives through 'push' and sends through the send hook.
    if (socket->type == kSocketDatagram && SocketIsVirtualPort(state, port))
    {
        if (socket->osSocket >= 0)
            DropOsSocket(state, socket, true);
        socket->virtualPort = port;
        socket->isVirtual = 1;
        return 0;
    }
    if (socket->osSocket < 0)
        return SOCKERR_INVALID;
    const int32_t result = Translate(bind(socket->osSocket, &target, OsLength(length)));
    // The thread may be asleep in a poll that does not include this socket yet.
    if (result == 0 && (socket->type == kSocketDatagram || socket->type == kSocketRaw))
        WakeReceiver(state);
    return result;
}

int32_t SocketConnect(SocketRecord* socket, const sockaddr* address, int32_t length)
{
    SocketState* state = State();
    if (state == nullptr || socket == nullptr || address == nullptr)
        return SOCKERR_INVALID;
    // Forgets the outcome of an earlier connect, so that 'stat' asks the OS again.
    socket->connState = 0;
    sockaddr any{};
    SockaddrInit(&any, AF_INET);
    // Binding to the any address lets the local override take effect. A socket that is already
    // bound answers EINVAL, which arrives as SOCKERR_INVALID and is accepted; the test below
    // catches a socket with no OS side, which gives the same code.
    const int32_t bound = SocketBind(socket, &any, sizeof any);
    if (bound != 0 && bound != SOCKERR_INVALID)
        return bound;
    if (socket->osSocket < 0)
        return SOCKERR_INVALID;
    sockaddr mapped;
    MapAddress(state, &mapped, address);
    const sockaddr target = OsAddress(&mapped);
    // On a non-blocking stream socket this normally just starts the connection. The result is then
    // SOCKERR_NONE, and 'stat' tells when it is up or has failed.
    const int32_t result = Translate(connect(socket->osSocket, &target, OsLength(length)));
    socket->remote = mapped;
    if (socket->type == kSocketDatagram || socket->type == kSocketRaw)
        WakeReceiver(state);
    return result;
}

int32_t SocketListen(SocketRecord* socket, int32_t backlog)
{
    if (socket == nullptr || socket->osSocket < 0)
        return SOCKERR_INVALID;
    return Translate(listen(socket->osSocket, backlog));
}

SocketRecord* SocketAccept(SocketRecord* socket, sockaddr* address, int32_t* length)
{
    SocketState* state = State();
    if (state == nullptr || socket == nullptr || socket->osSocket < 0 || socket->family != AF_INET)
        return nullptr;
    // Checked before accepting, so that a bad argument does not cost a waiting connection.
    if (address != nullptr && (length == nullptr || *length < int32_t(sizeof(sockaddr))))
        return nullptr;
    sockaddr peer{};
    socklen_t peerLength = sizeof peer;
    // The listening socket is non-blocking, so null also means that nobody is waiting.
    const int fd = accept(socket->osSocket, &peer, &peerLength);
    if (fd < 0)
        return nullptr;
    if (address != nullptr)
    {
        *address = peer;
        *length = int32_t(sizeof peer);
    }
    // The new record takes family, type and protocol from the listener. NewRecord makes the
    // descriptor non-blocking, which it does not inherit on Linux.
    SocketRecord* record = NewRecord(state, socket->family, socket->type, socket->protocol, fd);
    if (record == nullptr)
        close(fd);
    return record;
}

int32_t SocketSendto(SocketRecord* socket, const char* data, int32_t length, int32_t, const sockaddr* to,
                     int32_t toLength)
{
    SocketState* state = State();
    if (state == nullptr || socket == nullptr || (data == nullptr && length > 0) || length < 0)
        return SOCKERR_INVALID;
    // The hook sees the data first, with the destination not yet mapped. A positive answer is
    // taken as the result; 0 or less lets the packet go on to the OS. For a virtual port there is
    // no OS socket, so the hook is the one way out.
    if (state->sendHook != nullptr)
    {
        const int32_t taken = state->sendHook(socket, socket->type, reinterpret_cast<const uint8_t*>(data),
                                              length, to, state->sendHookUser);
        if (taken > 0)
            return taken;
    }
    if (socket->osSocket < 0)
        return SOCKERR_INVALID;
    if (socket->type == kSocketRaw)
    {
        // The data begin with an IPv4 header: its time-to-live becomes the socket's, and the
        // header itself is cut off.
        const int32_t header = length > 0 ? (uint8_t(data[0]) & 0x0F) * 4 : 0;
        // The time-to-live is byte 8 of the header, so at least 9 bytes are needed to read it.
        if (length > 8)
        {
            const int ttl = uint8_t(data[8]);
            setsockopt(socket->osSocket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        }
        // A first byte of 0x45 means 5 words of 4 bytes, so 48 bytes of data are sent as 28. A
        // header said to be longer than the data leaves 0 bytes and not a negative length.
        data += header < length ? header : length;
        length = header < length ? length - header : 0;
    }
    ssize_t sent;
    if (to != nullptr)
    {
        sockaddr mapped;
        // Mapped on each send, so a change to the tables applies from the next packet on.
        MapAddress(state, &mapped, to);
        const sockaddr target = OsAddress(&mapped);
        sent = sendto(socket->osSocket, data, size_t(length), MSG_NOSIGNAL, &target, OsLength(toLength));
    }
    else
    {
        // MSG_NOSIGNAL, here and above, makes a send on a broken stream return an error instead of
        // raising a signal that would end the process.
        sent = send(socket->osSocket, data, size_t(length), MSG_NOSIGNAL);
    }
    return Translate(sent);
}

// Datagram and raw sockets are served from the record's buffer and do not touch the OS here; other
// types are read directly.
int32_t SocketRecvfrom(SocketRecord* socket, char* buffer, int32_t size, int32_t, sockaddr* from,
                       int32_t* fromLength)
{
    SocketState* state = State();
    if (state == nullptr || socket == nullptr)
        return SOCKERR_INVALID;
    if (socket->type == kSocketDatagram || socket->type == kSocketRaw)
    {
        NetCritEnter(&socket->recvCrit);
        const int32_t buffered = socket->bufferedLength;
        // Without room for data this is a query: it returns the buffered length, 0 for none or -1
        // for a stored failure, and consumes nothing.
        if (size <= 0 || buffer == nullptr)
        {
            NetCritLeave(&socket->recvCrit);
            return buffered;
        }
        int32_t result = SOCKERR_CLOSED;
        if (buffered != 0)
        {
            if (from != nullptr)
            {
                std::memcpy(from, &socket->source, sizeof(sockaddr));
                if (fromLength != nullptr)
                    *fromLength = int32_t(sizeof(sockaddr));
            }
            if (buffered > 0)
            {
                // A buffer that is too small gets the first bytes; the rest of the packet is
                // dropped when the length is reset below.
                result = buffered < size ? buffered : size;
                std::memcpy(buffer, socket->buffer, size_t(result));
            }
            else
            {
                result = socket->recvError == kWsaPending ? 0 : SOCKERR_OTHER;
            }
            // Marks the buffer as empty, which allows the thread to receive into it again.
            socket->bufferedLength = 0;
        }
        // kWsaPending means the last receive found nothing and asked the thread to wait on this
        // socket. Otherwise the thread may have left the socket out of its poll, and without a
        // wake the next packet would stay in the OS queue.
        if (socket->recvError != kWsaPending)
        {
            socket->recvError = 0;
            WakeReceiver(state);
        }
        NetCritLeave(&socket->recvCrit);
        return result;
    }
    if (socket->osSocket < 0)
        return SOCKERR_INVALID;
    ssize_t got;
    if (from != nullptr)
    {
        socklen_t length = sizeof(sockaddr);
        got = recvfrom(socket->osSocket, buffer, size_t(size > 0 ? size : 0), 0, from, &length);
        if (got > 0)
        {
            StampTick(from, NetTick());
            if (fromLength != nullptr)
                *fromLength = int32_t(length);
        }
    }
    else
    {
        got = recv(socket->osSocket, buffer, size_t(size > 0 ? size : 0), 0);
    }
    // 0 from a stream means the peer has finished sending. It gets its own code because Translate
    // would pass it through as a successful read of nothing.
    if (got == 0)
        return SOCKERR_CLOSED;
    return Translate(got);
}

// Sets how the record calls back: the arrival flag for calls when a packet comes in, and a period
// other than 0 for calls from the idle pass. A null callback turns both off.
int32_t SocketCallback(SocketRecord* socket, uint32_t flags, uint32_t periodMs, uintptr_t userRef,
                       SocketCallbackT callback)
{
    if (socket == nullptr)
        return -1;
    socket->callbackFlags = flags;
    socket->callbackPeriod = periodMs;
    socket->callbackRef = userRef;
    socket->callback = callback;
    return 0;
}

int32_t SocketInfo(SocketRecord* socket, uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    SocketState* state = State();
    if (state == nullptr)
        return -1;
    // Cleared first, so a query that fails leaves zeros. 'ladr' is left out because it fills bytes
    // 4 to 7 only and keeps the rest of the caller's address.
    if (buffer != nullptr && size > 0 && selector != NetSelector("ladr"))
        std::memset(buffer, 0, size_t(size));
    // Without a socket the selectors ask about the layer as a whole, and 'bind' then means finding
    // the record that uses a port.
    if (socket == nullptr)
    {
        if (selector == NetSelector("bind") || selector == NetSelector("bndu"))
        {
            const bool datagramOnly = selector == NetSelector("bndu");
            SocketRecord* found = nullptr;
            NetCritEnter(nullptr);
            for (SocketRecord* record = state->sockets; record != nullptr && found == nullptr;
                 record = record->next)
            {
                // 'bind' takes a record of any type, 'bndu' just datagram ones. The port is the
                // low 16 bits of value, and the most recently added match wins.
                if ((!datagramOnly || record->type == kSocketDatagram) &&
                    BoundPort(record) == uint16_t(value))
                    found = record;
            }
            NetCritLeave(nullptr);
            if (found == nullptr)
                return -1;
            // The buffer receives the record pointer itself. If it is too small the answer is
            // still 0, which tells that the port is in use.
            if (buffer != nullptr && size >= int32_t(sizeof found))
                std::memcpy(buffer, &found, sizeof found);
            return 0;
        }
        if (selector == NetSelector("ladr"))
        {
            if (buffer == nullptr || size < 8)
                return -1;
            uint8_t* b = static_cast<uint8_t*>(buffer);
            b[4] = uint8_t(state->localOverride >> 24), b[5] = uint8_t(state->localOverride >> 16);
            b[6] = uint8_t(state->localOverride >> 8), b[7] = uint8_t(state->localOverride);
            return 0;
        }
        if (selector == NetSelector("maxp"))
            return int32_t(state->maxPacket);
        if (selector == NetSelector("sdcf") || selector == NetSelector("sdcu"))
        {
            // The size must be exactly that of a pointer, since the hook or its user pointer is
            // copied out as raw bytes.
            if (buffer == nullptr || size != int32_t(sizeof(void*)))
                return -1;
            if (selector == NetSelector("sdcf"))
                std::memcpy(buffer, &state->sendHook, sizeof(void*));
            else
                std::memcpy(buffer, &state->sendHookUser, sizeof(void*));
            return 0;
        }
        if (selector == NetSelector("xmap") || selector == NetSelector("xnam"))
        {
            if (buffer == nullptr || size < 1)
                return -1;
            if (selector == NetSelector("xmap"))
                return CopyOut(buffer, size, state->addrMap, int32_t(sizeof state->addrMap));
            return CopyOut(buffer, size, state->nameMap, int32_t(sizeof state->nameMap));
        }
        return -1;
    }

    if (selector == NetSelector("bind"))
    {
        sockaddr name{};
        // The OS knows nothing of a virtual port, so the name is made up from the stored port with
        // address 0.
        if (socket->isVirtual)
        {
            SockaddrInit(&name, AF_INET);
            SockaddrInSetPort(&name, socket->virtualPort);
        }
        else if (socket->osSocket >= 0)
        {
            socklen_t length = sizeof name;
            if (getsockname(socket->osSocket, &name, &length) != 0)
                return Translate(-1);
        }
        else
        {
            return SOCKERR_OTHER;
        }
        return CopyOut(buffer, size, &name, int32_t(sizeof name));
    }
    if (selector == NetSelector("prot"))
        return socket->protocol;
    if (selector == NetSelector("virt"))
        return socket->isVirtual;
    // The selectors below ask the OS; those above also work for a record on a virtual port.
    if (socket->osSocket < 0)
        return SOCKERR_OTHER;
    if (selector == NetSelector("conn") || selector == NetSelector("peer"))
    {
        sockaddr name{};
        socklen_t length = sizeof name;
        if (getpeername(socket->osSocket, &name, &length) != 0)
            return Translate(-1);
        return CopyOut(buffer, size, &name, int32_t(sizeof name));
    }
    if (selector == NetSelector("stat"))
    {
        if (socket->connState == 0)
        {
            pollfd check{socket->osSocket, POLLOUT, 0};
            // A time-out of 0 just looks. A connecting socket turns writable when it succeeds and
            // also when it fails, so the error is checked before the socket counts as connected.
            if (poll(&check, 1, 0) > 0)
            {
                int error = 0;
                socklen_t length = sizeof error;
                // Reading SO_ERROR clears it in the OS, so the failure is kept in connState, where
                // it stays until the next connect or close.
                getsockopt(socket->osSocket, SOL_SOCKET, SO_ERROR, &error, &length);
                if ((check.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 || error != 0)
                    socket->connState = -1;
                else if ((check.revents & POLLOUT) != 0)
                    socket->connState = 1;
            }
        }
        else if (socket->connState == 1)
        {
            sockaddr name{};
            socklen_t length = sizeof name;
            // A connection that was up and has since gone shows as ENOTCONN. Other errors leave
            // the state at 1.
            if (getpeername(socket->osSocket, &name, &length) != 0 && Translate(-1) == SOCKERR_NOTCONN)
                socket->connState = -1;
        }
        return socket->connState;
    }
    return -1;
}

// Changes settings by selector; what value and the two pointers mean depends on it. Unknown
// selectors give -1.
int32_t SocketControl(SocketRecord* socket, uint32_t selector, int32_t value, void* pointer, void* pointer2)
{
    SocketState* state = State();
    if (state == nullptr)
        return -1;
    // Here value is the length, pointer the data and pointer2 the sender's address, which may be
    // null.
    if (selector == NetSelector("push"))
        return PushDatagram(socket, value, pointer, pointer2);
    if (selector == NetSelector("ndly"))
    {
        if (socket == nullptr || socket->type != kSocketStream || socket->osSocket < 0)
            return -1;
        const int flag = value;
        return Translate(setsockopt(socket->osSocket, IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag));
    }
    if (selector == NetSelector("radr"))
    {
        if (socket == nullptr)
            return -1;
        if (socket->osSocket < 0)
            return SOCKERR_INVALID;
        const int flag = value;
        return Translate(setsockopt(socket->osSocket, SOL_SOCKET, SO_REUSEADDR, &flag, sizeof flag));
    }
    if (selector == NetSelector("xins"))
        return -1; // the option has no counterpart here
    if (selector == NetSelector("conn"))
    {
        // Empties both mapping tables, so destinations go out as given until new entries are set.
        std::memset(state->addrMap, 0, sizeof state->addrMap);
        std::memset(state->nameMap, 0, sizeof state->nameMap);
        return 0;
    }
    if (selector == NetSelector("disc"))
        return 0;
    if (selector == NetSelector("ladr"))
    {
        // A value of 0 removes the override.
        state->localOverride = uint32_t(value);
        return 0;
    }
    if (selector == NetSelector("madr"))
    {
        if (pointer == nullptr || pointer2 == nullptr)
            return -1;
        MapAddress(state, static_cast<sockaddr*>(pointer2), static_cast<const sockaddr*>(pointer));
        return 0;
    }
    if (selector == NetSelector("maxp"))
    {
        state->maxPacket = uint32_t(value);
        return 0;
    }
    if (selector == NetSelector("poll"))
        return PollRecords(state, value, static_cast<SocketRecord**>(pointer));
    if (selector == NetSelector("sdcb"))
    {
        // The hook arrives as a data pointer and is cast back; null turns it off. pointer2 is
        // handed to the hook on each call.
        state->sendHook = reinterpret_cast<SocketSendHookT>(pointer);
        state->sendHookUser = pointer2;
        return 0;
    }
    if (selector == NetSelector("vadd"))
    {
        // Takes the first free slot, or fails when the table is full. SocketBind reads the table
        // when it is called, so sockets that are already bound do not change.
        for (uint16_t& slot : state->virtualPorts)
        {
            if (slot == 0)
            {
                slot = uint16_t(value);
                return 0;
            }
        }
        return -1;
    }
    if (selector == NetSelector("vdel"))
    {
        for (uint16_t& slot : state->virtualPorts)
        {
            // The test for 0 keeps a value of 0 from matching a free slot.
            if (slot != 0 && slot == uint16_t(value))
            {
                slot = 0;
                return 0;
            }
        }
        return -1;
    }
    if (selector == NetSelector("xdns"))
    {
        state->nameServer = uint32_t(value);
        return 0;
    }
    if (selector == NetSelector("xmap") || selector == NetSelector("xnam"))
    {
        // value is the number of entries behind pointer, limited to the size of the table. A count
        // of 0 just clears the table and allows a null pointer.
        const int32_t count = value < 0 ? 0 : (value > kSocketMapEntries ? kSocketMapEntries : value);
        if (count > 0 && pointer == nullptr)
            return -1;
        if (selector == NetSelector("xmap"))
        {
            // Cleared before the copy so that old entries beyond count do not survive.
            std::memset(state->addrMap, 0, sizeof state->addrMap);
            if (count > 0)
                std::memcpy(state->addrMap, pointer, sizeof(SocketAddrMapT) * size_t(count));
        }
        else
        {
            std::memset(state->nameMap, 0, sizeof state->nameMap);
            if (count > 0)
                std::memcpy(state->nameMap, pointer, sizeof(SocketNameMapT) * size_t(count));
        }
        return 0;
    }
    if (selector == NetSelector("+xam"))
        return AddEntry(state->addrMap, pointer, AddrEntryFree);
    if (selector == NetSelector("+xnm"))
        return AddEntry(state->nameMap, pointer, NameEntryFree);
    if (selector == NetSelector("-xam"))
        return RemoveEntry(state->addrMap, pointer, value);
    if (selector == NetSelector("-xnm"))
        return RemoveEntry(state->nameMap, pointer, value);
    if (selector == NetSelector("*xnm"))
    {
        if (pointer == nullptr)
            return -1;
        const char* host = static_cast<const char*>(pointer);
        for (SocketNameMapT& entry : state->nameMap)
        {
            // Fills in the address for each entry with this host name. From then on, MapAddress
            // replaces destinations that match the entry's pattern.
            if (strncmp(entry.hostName, host, sizeof entry.hostName) == 0)
                entry.resolved = uint32_t(value);
        }
        return 0;
    }
    return -1;
}

// Starts a name look-up and returns at once. The caller polls Done and must call Free once. Of the
// time-out just the sign is checked here; keeping to it is up to the caller.
HostLookup* SocketLookup(const char* name, int32_t timeoutMs)
{
    if (timeoutMs < 0 || name == nullptr)
        return nullptr;
    SocketState* state = State();
    uint32_t group = 0;
    uintptr_t userData = 0;
    // A look-up also works before the layer is up and then uses the current memory group. The
    // group is stored in the record, so it can be freed after the state is gone.
    if (state != nullptr)
        group = state->memGroup, userData = state->memGroupUserData;
    else
        NetMemGroupQuery(&group, &userData);
    void* memory = NetMemAlloc(sizeof(HostLookup), kSocketMemId, group, userData);
    if (memory == nullptr)
        return nullptr;
    auto* lookup = new (memory) HostLookup{};
    lookup->memGroup = group;
    lookup->memGroupUserData = userData;
    lookup->Done = LookupDone;
    lookup->Free = LookupFree;
    // A name of digits and dots is taken as an address and is not sent to the resolver: "1.2.3"
    // fails at once with -2.
    bool dotted = *name != '\0';
    for (const char* at = name; *at != '\0' && dotted; ++at)
        dotted = (*at >= '0' && *at <= '9') || *at == '.';
    if (dotted)
    {
        sockaddr parsed{};
        if (SockaddrInSetAddrText(&parsed, name) == 0)
        {
            lookup->addr = SockaddrInGetAddr(&parsed);
            lookup->done.store(1);
        }
        else
        {
            lookup->addr = 0;
            lookup->done.store(-2);
        }
        // No thread takes part, so the mark is set in its place and the caller's Free releases the
        // record at once.
        lookup->release.store(1);
        return lookup;
    }
    std::strncpy(lookup->name, name, sizeof lookup->name - 1);
    // Without a thread the look-up stays pending and the caller's time-out ends the wait; the
    // release mark then lets Free take the record back.
    if (NetThreadStart(LookupThreadBody, lookup, 0, "SocketLookup") != 0)
        lookup->release.store(1);
    return lookup;
}

// Prefers an address the host name resolves to, then one of an interface, in both cases skipping 0
// and 127.x. If the name gives just loopback and an interface has a real address, the interface
// wins. With neither, the first named address is returned even if it is loopback, or 0 when there
// is none.
uint32_t SocketOwnAddressOf(const std::vector<uint32_t>& named, const std::vector<uint32_t>& interfaces)
{
    const auto loopback = [](uint32_t address) { return address >> 24 == 127; };
    for (const uint32_t address : named)
        if (address != 0 && !loopback(address))
            return address;
    for (const uint32_t address : interfaces)
        if (address != 0 && !loopback(address))
            return address;
    return named.empty() ? 0 : named.front();
}

int32_t SocketHost(sockaddr* host, int32_t hostLength, const sockaddr* destination, int32_t destinationLength)
{
    if (host == nullptr || destination == nullptr || hostLength != destinationLength ||
        hostLength != int32_t(sizeof(sockaddr)))
        return -1;
    // Starts from the destination, so family and port carry over and just the address is replaced
    // below.
    std::memcpy(host, destination, sizeof(sockaddr));
    if (destination->sa_family != AF_INET)
    {
        std::memset(host, 0, sizeof(sockaddr));
        return -3;
    }
    SocketState* state = State();
    // Three sources in turn: the override, the address of the route to the destination, and the
    // host's own address. Each is tried only while the one before gave 0.
    uint32_t address = state != nullptr ? state->localOverride : 0;
    if (address == 0)
    {
        address = LocalAddressToward(destination);
        if (address == 0x7F000001u)
            address = SockaddrInGetAddr(destination);
    }
    if (address == 0)
        address = OwnHostAddress();
    SockaddrInSetAddr(host, address);
    return 0;
}

intptr_t SocketOsHandle(const SocketRecord* socket)
{
    return socket != nullptr ? socket->osSocket : -1;
}

SocketPollWait SocketPollTimeout(int32_t timeoutMs)
{
    // 1500 ms becomes 1 second and 500000 microseconds; the microseconds stay below one million,
    // as select requires.
    return {timeoutMs / 1000, int64_t(timeoutMs % 1000) * 1000};
}
