#pragma once
// The bottom of the networking SDK: sockets wrapped in records of our own, one receive thread
// that keeps every datagram socket's next packet in its record, event callbacks, host-name
// look-ups on short-lived threads, destination rewriting (an address map and a name map), virtual
// datagram ports fed by other modules, and a send hook through which a module can take over
// outgoing datagrams. Results are the SDK's small error codes below.
#include <atomic>
#include <cstdint>
#include <vector>

#include <sys/socket.h>

struct SocketRecord;

// Error codes; 0 or a positive count is success.
constexpr int32_t SOCKERR_NONE = 0;      // would block / pending
constexpr int32_t SOCKERR_CLOSED = -1;   // closed, nothing received, or not found
constexpr int32_t SOCKERR_NOTCONN = -2;  // not connected
constexpr int32_t SOCKERR_UNREACH = -5;  // network or host unreachable
constexpr int32_t SOCKERR_REFUSED = -6;  // connection refused
constexpr int32_t SOCKERR_OTHER = -7;    // every other error
constexpr int32_t SOCKERR_INVALID = -11; // invalid argument, or a record without OS socket
constexpr int32_t SOCKERR_CONNRESET = -13;

// Record types as the OS numbers them.
constexpr int32_t kSocketStream = 1;
constexpr int32_t kSocketDatagram = 2;
constexpr int32_t kSocketRaw = 3;

// One buffered datagram per record, and the default largest packet.
constexpr int32_t kSocketPacketBytes = 1264;
// Records the receive thread waits on at once (one more wait slot is the wake event).
constexpr int32_t kSocketWaitCap = 63;
constexpr int32_t kSocketVirtualPorts = 32;
constexpr int32_t kSocketMapEntries = 32;

// Callback flag: called when a packet arrives.
constexpr uint32_t kSocketCallbackOnArrival = 2;

using SocketCallbackT = int32_t (*)(SocketRecord* socket, int32_t flags, uintptr_t userRef);
// Takes over an outgoing datagram: a result above 0 is returned as the count sent.
using SocketSendHookT = int32_t (*)(SocketRecord* socket, int32_t type, const uint8_t* data, int32_t length,
                                    const sockaddr* to, void* userData);

// Destination rewriting by address and mask (20 bytes, host-order numbers).
struct SocketAddrMapT
{
    uint32_t matchAddr;
    uint32_t mask;
    uint32_t replaceAddr;  // 0 = entry free
    uint32_t replaceExtra; // written into bytes 8..11 of the destination
    uint16_t matchPort;    // 0 = any
    uint16_t replacePort;  // 0 = keep
};
static_assert(sizeof(SocketAddrMapT) == 20);

// Destination rewriting by address text pattern (108 bytes).
struct SocketNameMapT
{
    char pattern[64]; // "*.5", "10.0.*" or the whole text; first byte 0 = entry free
    char hostName[32];
    uint32_t resolved; // host order; 0 = not resolved
    uint8_t reserved[8];
};
static_assert(sizeof(SocketNameMapT) == 108);

// A host-name look-up. Poll Done (nonzero = finished; addr holds the result when it is 1) and call
// Free exactly once.
struct HostLookup
{
    std::atomic<int32_t> done; // 0 pending, 1 resolved, -1 failed, -2 malformed dotted address
    uint32_t addr;             // host order
    int32_t (*Done)(HostLookup* lookup);
    void (*Free)(HostLookup* lookup);
    char name[64];
    std::atomic<int32_t> release;
    uint32_t memGroup;
    uintptr_t memGroupUserData;
};

int32_t SocketCreate(int32_t threadPriority);
int32_t SocketDestroy(uint32_t keepSystem);

SocketRecord* SocketOpen(int32_t family, int32_t type, int32_t protocol);
int32_t SocketClose(SocketRecord* socket);
SocketRecord* SocketImport(intptr_t osSocket);
void SocketRelease(SocketRecord* socket);
int32_t SocketShutdown(SocketRecord* socket, int32_t how);
int32_t SocketBind(SocketRecord* socket, const sockaddr* address, int32_t length);
int32_t SocketConnect(SocketRecord* socket, const sockaddr* address, int32_t length);
int32_t SocketListen(SocketRecord* socket, int32_t backlog);
SocketRecord* SocketAccept(SocketRecord* socket, sockaddr* address, int32_t* length);
int32_t SocketSendto(SocketRecord* socket, const char* data, int32_t length, int32_t flags,
                     const sockaddr* to, int32_t toLength);
int32_t SocketRecvfrom(SocketRecord* socket, char* buffer, int32_t size, int32_t flags, sockaddr* from,
                       int32_t* fromLength);
int32_t SocketCallback(SocketRecord* socket, uint32_t flags, uint32_t periodMs, uintptr_t userRef,
                       SocketCallbackT callback);
int32_t SocketInfo(SocketRecord* socket, uint32_t selector, int32_t value, void* buffer, int32_t size);
int32_t SocketControl(SocketRecord* socket, uint32_t selector, int32_t value, void* pointer, void* pointer2);
HostLookup* SocketLookup(const char* name, int32_t timeoutMs);
int32_t SocketHost(sockaddr* host, int32_t hostLength, const sockaddr* destination,
                   int32_t destinationLength);
// The host's own address when no route toward a destination names one: the first of its name's
// addresses (`named`) that is not a loopback one, else the first address of an interface that is
// up (`interfaces`) that is not, else the name's first address (0 without one). A machine whose
// name stands for 127.0.0.1 would otherwise tell other machines to reach it at their own loopback.
uint32_t SocketOwnAddressOf(const std::vector<uint32_t>& named, const std::vector<uint32_t>& interfaces);

// The OS socket of a record (-1 when none).
intptr_t SocketOsHandle(const SocketRecord* socket);
// The wait 'poll' gives the OS for a time-out in milliseconds.
struct SocketPollWait
{
    int64_t seconds;
    int64_t microseconds;
};
SocketPollWait SocketPollTimeout(int32_t timeoutMs);

// Address helpers (no state). Socket addresses are 16-byte IPv4 addresses.
int32_t SockaddrCompare(const sockaddr* a, const sockaddr* b);
int32_t SockaddrInSetAddrText(sockaddr* address, const char* text);
char* SockaddrInGetAddrText(const sockaddr* address, char* buffer, int32_t size);
char* AddrToText(uint32_t address, char* buffer, int32_t size);
uint32_t AddrFromText(const char* text);
// Mask: 1 address nonzero, 2 port given, 4 second number given.
int32_t AddrPortParse(uint32_t* address, uint16_t* port, uint32_t* second, const char* text);
int32_t SockaddrInParse(sockaddr* address, const char* text);
uint32_t SockaddrInGetAddr(const sockaddr* address);
void SockaddrInSetAddr(sockaddr* address, uint32_t value);
uint16_t SockaddrInGetPort(const sockaddr* address);
void SockaddrInSetPort(sockaddr* address, uint16_t port);
void SockaddrInit(sockaddr* address, int32_t family);
uint16_t SocketHtons(uint16_t value);
uint32_t SocketHtonl(uint32_t value);
uint16_t SocketNtohs(uint16_t value);
uint32_t SocketNtohl(uint32_t value);
