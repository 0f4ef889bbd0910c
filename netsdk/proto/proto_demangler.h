#pragma once
// Finding the translated address of a peer behind an address-translating router. Both ends of a
// link ask the demangling service over HTTP for the peer registered under the same key; the
// service may first have a client send probe datagrams from the link's port so that it can see
// the translated source, and answers with the peer's address and port once both sides are known.
// After trying the address the game reports whether the link came up. One link at a time.
#include <cstdint>

#include "netsdk/base/net_lib.h"

struct ProtoDemanglerRefT;

// States ('idle' is state 0).
constexpr int32_t kDemanglerIdle = 0;
constexpr int32_t kDemanglerWaiting = 1;
constexpr int32_t kDemanglerResult = 2;
constexpr int32_t kDemanglerFailed = 3;
constexpr int32_t kDemanglerReporting = 4;

// Kinds of the service's answer.
constexpr int32_t kDemanglerAnswerNone = -1;
constexpr int32_t kDemanglerAnswerSuccess = 0;
constexpr int32_t kDemanglerAnswerProbe = 1;
constexpr int32_t kDemanglerAnswerFailure = 2;

// Null when the record or its HTTP client cannot be made.
ProtoDemanglerRefT* ProtoDemanglerCreate(const char* serverName, int32_t serverPort, const char* gameFeatureId,
                                         const char* furtherText);
// Asks the service for the peer of the link on the local port, under key.
void ProtoDemanglerConnect(ProtoDemanglerRefT* ref, int32_t port, const char* key);
// As ProtoDemanglerConnect for the caller's datagram socket: the probes the service asks for from
// its port leave through it. The socket stays the caller's: it is released, never closed.
void ProtoDemanglerConnectSocket(ProtoDemanglerRefT* ref, intptr_t osSocket, const char* key);
void ProtoDemanglerUpdate(ProtoDemanglerRefT* ref);
// 1 with the peer's address and port (and back to idle), 0 while the service or a report is
// pending, -1 on failure (back to idle).
int32_t ProtoDemanglerComplete(ProtoDemanglerRefT* ref, int32_t* address, int32_t* port);
// Reports the link: result 0 connected, 1 failed; latency in ms, or -1 for none. 0, or -1 for
// another result.
int32_t ProtoDemanglerReport(ProtoDemanglerRefT* ref, int32_t result, int32_t latency);
// 'abrt' closes the probe socket and goes back to idle; 'time' the HTTP time-out in ms. -1 for
// other selectors.
int32_t ProtoDemanglerControl(ProtoDemanglerRefT* ref, uint32_t selector, int32_t value, void* pointer);
// 'idle' 1 when idle; 'time' 1 when the HTTP client timed out. -1 for other selectors.
int32_t ProtoDemanglerStatus(ProtoDemanglerRefT* ref, uint32_t selector, void* buffer, int32_t size);
void ProtoDemanglerDestroy(ProtoDemanglerRefT* ref);

// One probe block of a probe answer.
struct ProtoDemanglerProbeT
{
    uint32_t targetAddress; // host order
    int32_t targetPort;
    int32_t sourcePort; // -1 when the block names none
    int32_t sendCount;
    char tag[64];
};

constexpr int32_t kDemanglerMaxProbes = 16;

// A service answer as read from its body.
struct ProtoDemanglerAnswerT
{
    int32_t kind; // kDemanglerAnswer*
    uint32_t peerAddress; // success: host order, never 0
    int32_t peerPort;
    int32_t probeCount; // probe: the valid blocks before the first invalid one
    ProtoDemanglerProbeT probes[kDemanglerMaxProbes];
};

// Reads a body of length bytes (no terminator needed). A success without a non-zero peer
// address and a port, and any text not naming a known kind, read as a failure.
void ProtoDemanglerParseAnswer(const char* body, int32_t length, ProtoDemanglerAnswerT* answer);
