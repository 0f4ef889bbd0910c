#pragma once
// Network quality measurements: answers the latency probes of other hosts on a shared UDP
// socket, probes a peer given as "$" and eight hex digits, and runs the full measurement against
// a QoS server (a probe ticket over HTTP, latency probes, a bandwidth stream the server sends
// back and a one-time firewall classification). Each request keeps a QosInfo that the caller
// reads with 'requ' or receives, as a copy, in the callback whenever its status flags change.
// The update pass runs from the NetConn idle list; probes arrive on the socket layer's thread.
#include <cstdint>

struct QosApiRef;

constexpr int32_t kQosServiceDataBytes = 256;
constexpr int32_t kQosMaxProbes = 64;
constexpr uint16_t kQosDefaultListenPort = 7673;
constexpr int32_t kQosProbeBytes = 20;
constexpr int32_t kQosAnswerHeaderBytes = 30;
constexpr int32_t kQosFirewallProbeBytes = 8;
constexpr int32_t kQosFirewallRounds = 5;
constexpr int32_t kQosVersion = 1;

// Status flags of a request.
constexpr uint32_t kQosStatusComplete = 1u << 0;
constexpr uint32_t kQosStatusLatencyDone = 1u << 1;
constexpr uint32_t kQosStatusServiceData = 1u << 2;
constexpr uint32_t kQosStatusFirstAnswer = 1u << 4;
constexpr uint32_t kQosStatusTimedOut = 1u << 5;
constexpr uint32_t kQosStatusFailed = 1u << 6;

struct QosInfo
{
    uint32_t requestId;
    uint32_t startTick;
    uint32_t responderAddress; // host order
    uint32_t probesSent;
    uint32_t answers;
    uint8_t serviceData[kQosServiceDataBytes];
    uint32_t serviceDataLength;
    uint32_t minimumRoundTrip;
    uint32_t medianRoundTrip;
    uint32_t serverRate;
    uint32_t bandwidth; // bits per second
    uint32_t statusFlags;
    uint8_t externalAddress[16]; // family 2, port and address in network order, 8 zero bytes
};

struct QosEvent
{
    QosInfo* info; // a copy
    uint32_t firewallType;
    uint32_t previousFlags;
    uint32_t currentFlags;
};

// Event kinds.
constexpr int32_t kQosEventFirewall = 0;
constexpr int32_t kQosEventStatus = 1;

using QosApiCallbackT = void (*)(QosApiRef* ref, QosEvent* event, int32_t kind, uintptr_t userData);

QosApiRef* QosApiCreate(QosApiCallbackT callback, uintptr_t userData, int32_t serverPort);
void QosApiDestroy(QosApiRef* ref);
// flags 0 mean 13: bit 0 answering on (opening the socket), bit 1 off, bit 2 the service data.
// 0, or -1 when the socket cannot be created.
int32_t QosApiListen(QosApiRef* ref, const uint8_t* data, int32_t length, uint32_t flags);
// The request id, or 0.
uint32_t QosApiRequest(QosApiRef* ref, const char* address, int32_t probes, uint32_t flags);
uint32_t QosApiServiceRequest(QosApiRef* ref, const char* server, uint16_t probePort, int32_t probes, uint32_t flags);
int32_t QosApiCancelRequest(QosApiRef* ref, uint32_t requestId);
int32_t QosApiControl(QosApiRef* ref, uint32_t selector, int32_t value, const void* pointer);
int32_t QosApiStatus(QosApiRef* ref, uint32_t selector, int32_t value, void* buffer, int32_t size);
uint32_t QosApiGetFirewallType(QosApiRef* ref);
// One update pass, as the idle list runs it.
void QosApiUpdate(QosApiRef* ref);
// Handles one datagram as the receive callback does.
void QosApiReceive(QosApiRef* ref, const uint8_t* data, int32_t length, uint32_t fromAddress, uint16_t fromPort,
                   uint32_t now);

// Looks the name up and waits for the answer, at most timeoutMs: the address (host order), or 0.
uint32_t HostLookupWait(const char* name, int32_t timeoutMs);
