#pragma once
// The generic view of a packet transport between two peers: its operation table, observers and
// traffic counters. The game link drives its endpoint through this view only.
#include <cstdint>

struct CommRef;
struct SocketRecord;

using CommEventT = void (*)(CommRef* ref, int32_t event);
using CommObserverT = void (*)(CommRef* ref, const void* data, int32_t length, uint32_t tick);

struct CommRef
{
    CommRef* (*Construct)(int32_t maxWidth, int32_t inputDepth, int32_t outputDepth);
    void (*Destroy)(CommRef* ref);
    int32_t (*Resolve)(CommRef* ref, const char* address, char* buffer, int32_t size, char separator);
    void (*Unresolve)(CommRef* ref);
    int32_t (*Listen)(CommRef* ref, const char* address);
    int32_t (*Unlisten)(CommRef* ref);
    int32_t (*Connect)(CommRef* ref, const char* address);
    int32_t (*Unconnect)(CommRef* ref);
    int32_t (*Callback)(CommRef* ref, CommEventT callback);
    int32_t (*Status)(CommRef* ref);
    int32_t (*Control)(CommRef* ref, int32_t selector, int32_t value, void* pointer);
    uint32_t (*Tick)(CommRef* ref);
    int32_t (*Send)(CommRef* ref, const void* data, int32_t length, uint32_t flags);
    int32_t (*Peek)(CommRef* ref, void* buffer, int32_t size, uint32_t* tick);
    int32_t (*Recv)(CommRef* ref, void* buffer, int32_t size, uint32_t* tick);

    CommObserverT sendObserver; // every packet appended to a datagram behind its main packet
    CommObserverT recvObserver; // every packet placed in the input queue
    uint32_t memGroup;
    uintptr_t memGroupUserData;
    void* userRef;
    SocketRecord* socket;
    uint16_t maxWidth;
    uint8_t inputDepth;
    uint8_t outputDepth;
    uint32_t bytesSent;       // datagram bytes, headers and ids included
    uint32_t bytesReceived;   // datagram bytes after the 8-byte header
    uint32_t packetsSent;
    uint32_t packetsReceived;
    uint32_t packetsLost;
    uint32_t overheadSent;    // 28 a datagram for the IP and UDP headers
    uint32_t hostAddr;        // host order
    uint32_t peerAddr;        // host order
    uint16_t hostPort;
    uint16_t peerPort;
    int32_t inFlightLimit;    // 'ulmt'
    int32_t redundancyLimit;  // 'rlmt'
};

// Send flags.
constexpr uint32_t kCommUnreliable = 1;
constexpr uint32_t kCommBroadcast = 2; // with kCommUnreliable
// Status results.
constexpr int32_t kCommStatusIdle = 1;
constexpr int32_t kCommStatusConnecting = 2;
constexpr int32_t kCommStatusOnline = 3;
constexpr int32_t kCommStatusFailed = 4;
// Results.
constexpr int32_t kCommBadState = -2;
constexpr int32_t kCommBadAddress = -3;
constexpr int32_t kCommNoSocket = -4;
constexpr int32_t kCommBindFailed = -5;
constexpr int32_t kCommTooLarge = -6;
constexpr int32_t kCommNothing = -7;
constexpr int32_t kCommBindInvalid = -9;
