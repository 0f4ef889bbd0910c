/*
 * Measures round trip, bandwidth and firewall type over one shared UDP socket, and answers the
 * probes of other hosts on the same socket. A request is built, linked into a list and then driven
 * as a state machine by the update pass, which runs from the network idle list. Direct requests
 * only send latency probes; requests through a server alternate between HTTP queries, which hand
 * out tickets, and UDP probes that carry those tickets. Incoming datagrams are matched to a
 * request by the id in their first word, and they change its counters, flags and stage. One lock
 * guards the list, and the update pass leaves it around each callback, so a callback may add or
 * cancel requests.
 */
#include "netsdk/misc/qos_api.h"

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/proto/proto_http.h"
#include "netsdk/proto/xml_reader.h"
#include "netsdk/voip/voip_tunnel.h"
#include "platform/debug_output.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

namespace
{
constexpr uint32_t kQosMemId = NetSelector("dqos");
// Ids start at 2 because 0 already has two meanings: the failed return of the request functions,
// and "no next request" in the update pass.
constexpr uint32_t kQosFirstId = 2;
// First id that is not handed out: the counter goes from 65535 back to 2.
constexpr uint32_t kQosIdLimit = 65536;
constexpr uint32_t kQosMinTimeout = 5000;
constexpr uint32_t kQosMinRetry = 200;
constexpr uint32_t kQosDefaultRetry = 1000;
// Size of the receive buffer, and also the upper bound for an outgoing bandwidth probe.
constexpr int32_t kQosReceiveBytes = 2048;
constexpr int32_t kQosReplyBytes = 4096;
constexpr int32_t kQosHostBytes = 128;
constexpr int32_t kQosLookupTimeout = 5000;
constexpr uint32_t kQosSocketPeriodMs = 5000;
// 13 has bits 1 and 4 set and bit 2 clear, so a listen call with flags 0 both replaces the service
// data and starts answering.
constexpr uint32_t kQosDefaultListenFlags = 13;
// Answers to one source within a second: a request sends at most 64 probes and re-sends only
// the missing ones, so more than this is a flood, not a measurement.
constexpr int32_t kQosAnswersPerSecond = 128;
// Size of the table that counts answers by source address. When it is full, the source with the
// oldest window gives up its slot.
constexpr int32_t kQosSources = 32;

// Stages of a request through a server, in the order they run. An accepted HTTP reply moves the
// lookup and ticket stages on, the last latency answer opens the bandwidth part, and the last
// bandwidth packet opens the firewall part unless the type is already known. The one step
// backwards is from FirewallWait to FirewallType, when the firewall probes are sent again.
enum QosStage : uint32_t
{
    kQosStageLookup = 0,
    kQosStageLatency = 1,
    kQosStageBandwidthTicket = 2,
    kQosStageBandwidthProbes = 3,
    kQosStageBandwidthWait = 4,
    kQosStageFirewallTicket = 5,
    kQosStageFirewallType = 6,
    kQosStageFirewallWait = 7,
};

// Extra state that only a request through a server owns; a direct request leaves its server
// pointer null. It lives in its own memory block and is released together with the request.
struct QosHttpState
{
    ProtoHttpRefT* http = nullptr;
    HostLookup* lookup = nullptr;
    uint16_t probePort = 0;
    // The module's service port when the request was made: each site keeps its own, however
    // the port is set for the next.
    uint16_t servicePort = 0;
    // Holds the caller's name at first and the resolved address as text once the lookup is done.
    // The query URLs are built from the latter.
    char host[kQosHostBytes] = {};
    char reply[kQosReplyBytes] = {};
    // 1 while an HTTP query is under way. The update pass then polls that query instead of running
    // the stage, so a stage cannot start its query twice.
    uint32_t busy = 0;
    uint32_t stage = kQosStageLookup;
    uint32_t probeSize = 0;
    // Running number written into the bandwidth probes, starting at 0.
    uint32_t bandwidthSent = 0;
    uint32_t bandwidthCount = 0;
    uint32_t bandwidthReceived = 0;
    // Arrival time of the first bandwidth packet; the rate is measured from here.
    uint32_t firstBandwidthTick = 0;
    uint32_t ticketId = 0;
    uint32_t ticketSecret = 0;
    // Number of filled entries in the two arrays below, at most 2.
    uint32_t interfaceCount = 0;
    uint32_t interfaceAddresses[2] = {};
    uint16_t interfacePorts[2] = {};
    // Rounds of firewall probes sent so far. Setting it to the maximum stops the sending.
    uint32_t firewallRounds = 0;
    uint32_t firewallTicketId = 0;
    uint32_t firewallTicketSecret = 0;
};

// One measurement, linked into the module's list. The info pointer refers to infoStore inside the
// same object, so a request must not be copied or moved in memory.
struct QosRequest
{
    QosRequest* next = nullptr;
    QosInfo* info = nullptr;
    // Status flags as last reported to the callback; a difference from the current flags triggers
    // the next event.
    uint32_t lastFlags = 0;
    uint32_t probeFlags = 0;
    uint32_t sampleCount = 0;
    // Round trips in ascending order, so the minimum is the first entry and the median can be read
    // by index.
    uint32_t samples[kQosMaxProbes] = {};
    uint32_t targetAddress = 0;
    uint16_t targetPort = 0;
    QosHttpState* server = nullptr;
    uint32_t kind = 0; // 0 direct, 1 through a server
    // 1 when there is nothing to do until an answer or a retry. The update pass skips the sending
    // and polling of an idle request but still checks its timeout.
    uint32_t idle = 0;
    uint32_t lastSendTick = 0;
    // Number of latency answers to collect, clamped to 1 up to kQosMaxProbes so that it fits the
    // samples array.
    uint32_t wanted = 0;
    // Probes sent again. Each retry takes them off probesSent so that the sender continues, and
    // the end of the measurement adds them back to give the true total.
    uint32_t resent = 0;
    uint32_t timeout = 0;
    QosInfo infoStore{};
};

// Answers given to one address in its current one-second window. A count of 0 marks a free slot.
struct QosSourceT
{
    uint32_t address;
    uint32_t windowStart;
    int32_t count;
};

// Stands in for a missing callback, so the update pass can call without testing for null.
void QosEmptyCallback(QosApiRef*, QosEvent*, int32_t, uintptr_t)
{
}
} // namespace

// The module object. The memory group found at creation is kept so that later blocks come from the
// same group and are released to it.
struct QosApiRef
{
    uint32_t memGroup = 0;
    uintptr_t memGroupUserData = 0;
    uint32_t nextId = kQosFirstId;
    uint32_t userIndex = 0;
    uint16_t serverPort = 0;
    uint16_t debugLevel = 0;
    QosApiCallbackT callback = QosEmptyCallback;
    uintptr_t callbackUserData = 0;
    uint8_t serviceData[kQosServiceDataBytes] = {};
    uint32_t serviceDataLength = 0;
    SocketRecord* socket = nullptr;
    NetCritT lock;
    // Non-zero while probes of other hosts are answered. The socket can be open without it, since
    // requests need the socket too.
    uint32_t answering = 0;
    // Port asked for, and also the port at which direct requests address the other host. The port
    // really bound is kept in boundPort and can differ.
    uint16_t listenPort = 0;
    uint16_t boundPort = 0;
    // Counters indexed by QosListenStat and copied out as one block by the "list" status.
    uint32_t listenStats[6] = {};
    uint32_t timeout = kQosMinTimeout;
    uint32_t retryInterval = kQosDefaultRetry;
    QosRequest* requests = nullptr;
    // 0 until a server has told the type. It is shared by the requests: once it is known, later
    // ones finish after the bandwidth part and skip the firewall stages.
    uint32_t firewallType = 0;
    QosSourceT sources[kQosSources] = {};
};

namespace
{
enum QosListenStat
{
    kQosStatReserved = 0,
    kQosStatProbesWithData = 1,
    kQosStatProbes = 2,
    kQosStatUnmatched = 3,
    kQosStatAnswersWithData = 4,
    kQosStatAnswers = 5,
};

// Writes the highest byte first, so 0x01020304 becomes the bytes 01 02 03 04 on any host. Writing
// single bytes also allows unaligned offsets such as 26 in an answer.
void QosPut32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

uint32_t QosGet32(const uint8_t* at)
{
    // Each byte is widened before the shift: a plain int would overflow when a byte of 128 or more
    // is shifted by 24.
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

// Keeps the count at 1 or more, so that a request can finish, and within the size of the samples
// array: -3 becomes 1.
uint32_t QosClampProbes(int32_t probes)
{
    return probes < 1 ? 1u : probes > kQosMaxProbes ? uint32_t(kQosMaxProbes) : uint32_t(probes);
}

// Returns the socket layer's result unchanged; the latency sender compares it with the length to
// notice a failed send. The socket must be open.
int32_t QosSendTo(QosApiRef* ref, const uint8_t* data, int32_t length, uint32_t address, uint16_t port)
{
    sockaddr to{};
    SockaddrInit(&to, AF_INET);
    SockaddrInSetAddr(&to, address);
    SockaddrInSetPort(&to, port);
    return SocketSendto(ref->socket, reinterpret_cast<const char*>(data), length, 0, &to, sizeof to);
}

// Callers hold the lock, and the pointer is good only as long as they keep it: after that a cancel
// may free the request.
QosRequest* QosFind(QosApiRef* ref, uint32_t id)
{
    for (QosRequest* request = ref->requests; request != nullptr; request = request->next)
        if (request->info->requestId == id)
            return request;
    return nullptr;
}

void QosCountUnmatched(QosApiRef* ref)
{
    // Stray datagrams count only while this host answers probes; a module that merely measures
    // leaves the counter alone.
    if (ref->answering != 0)
        ++ref->listenStats[kQosStatUnmatched];
}

// Limits the answers to one address by a fixed window of 1000 ms. The 128th answer in a window
// still goes out and the 129th is refused; a refusal does not lengthen the window. The caller
// holds the lock.
bool QosAllowAnswer(QosApiRef* ref, uint32_t address, uint32_t now)
{
    QosSourceT* slot = nullptr;
    for (QosSourceT& source : ref->sources)
    {
        if (source.count > 0 && source.address == address)
        {
            slot = &source;
            break;
        }
        // Without a match, prefer a free slot, else the one whose window began first. The signed
        // difference keeps the order right when the tick counter wraps: 0xFFFFFFF0 against 0x10
        // gives -32 and so counts as older.
        if (slot == nullptr || source.count == 0 ||
            (slot->count != 0 && int32_t(source.windowStart - slot->windowStart) < 0))
            slot = &source;
    }
    // Start a new window for a free slot, for one taken over from another address, or when the old
    // window is over.
    if (slot->count == 0 || slot->address != address || now - slot->windowStart >= 1000)
    {
        *slot = QosSourceT{address, now, 0};
    }
    if (slot->count >= kQosAnswersPerSecond)
        return false;
    ++slot->count;
    return true;
}

bool QosKnownPeer(const QosApiRef* ref, uint32_t address)
{
    // A request whose host lookup is still pending has target address 0, so an address of 0 must
    // not count as a match.
    for (const QosRequest* request = ref->requests; request != nullptr; request = request->next)
        if (request->targetAddress == address && address != 0)
            return true;
    return false;
}

// Sends the probe back with the sender's address and port as seen from here. The lock is taken
// again although the socket drain already runs under it, so the code relies on a lock that one
// thread can enter repeatedly.
void QosAnswerProbe(QosApiRef* ref, const uint8_t* probe, uint32_t fromAddress, uint16_t fromPort, uint32_t now)
{
    NetCritEnter(&ref->lock);
    // Counted before the limit, so probes that get no answer show up in the statistics as well.
    ++ref->listenStats[kQosStatProbes];
    if (ref->serviceDataLength > 0)
        ++ref->listenStats[kQosStatProbesWithData];
    if (!QosAllowAnswer(ref, fromAddress, now))
    {
        NetCritLeave(&ref->lock);
        return;
    }
    // Service data only to the hosts this one measures: anyone else gets the bare answer, no
    // larger than what it sent.
    const uint32_t length = QosKnownPeer(ref, fromAddress) ? ref->serviceDataLength : 0;
    uint8_t answer[kQosAnswerHeaderBytes + kQosServiceDataBytes];
    // The echo carries the request id, the flags and the send tick back, so the asker can compute
    // the round trip without remembering when each probe left.
    std::memcpy(answer, probe, kQosProbeBytes);
    QosPut32(answer + 20, fromAddress);
    // High byte first, as QosLatencyAnswer reads it: port 5000 is 0x1388 and goes out as 13 88.
    answer[24] = uint8_t(fromPort >> 8);
    answer[25] = uint8_t(fromPort);
    QosPut32(answer + 26, length);
    std::memcpy(answer + kQosAnswerHeaderBytes, ref->serviceData, length);
    QosSendTo(ref, answer, kQosAnswerHeaderBytes + int32_t(length), fromAddress, fromPort);
    ++ref->listenStats[kQosStatAnswers];
    if (length > 0)
        ++ref->listenStats[kQosStatAnswersWithData];
    NetCritLeave(&ref->lock);
}

// Insertion sort, one sample at a time. With 20, 35, 50 stored, a sample of 30 shifts 50 and 35 up
// by one and lands at index 1. When the array is full the sample is dropped.
void QosInsertSample(QosRequest* request, uint32_t sample)
{
    if (request->sampleCount >= uint32_t(kQosMaxProbes))
        return;
    uint32_t at = request->sampleCount;
    while (at > 0 && request->samples[at - 1] > sample)
    {
        request->samples[at] = request->samples[at - 1];
        --at;
    }
    request->samples[at] = sample;
    ++request->sampleCount;
}

// Takes one packet of the server's bandwidth burst. It must carry the ticket id and secret from
// the HTTP reply, otherwise it is ignored. The first packet only starts the clock and gives the
// server's rate; from the second on, the bandwidth is recalculated with each packet.
void QosBandwidthPacket(QosApiRef* ref, QosRequest* request, const uint8_t* data, int32_t length, uint32_t now)
{
    QosHttpState* server = request->server;
    if (server == nullptr || length < 24)
        return;
    if (QosGet32(data + 4) != server->ticketId || QosGet32(data + 8) != server->ticketSecret)
        return;
    QosInfo* info = request->info;
    if (server->bandwidthReceived == 0)
    {
        server->bandwidthReceived = 1;
        server->firstBandwidthTick = now;
        info->serverRate = QosGet32(data + 20);
    }
    else
    {
        ++server->bandwidthReceived;
        // Bytes times 8 gives bits, times 1000 turns "per millisecond" into "per second". Ten
        // packets of 1200 bytes within 40 ms give 96,000,000 / 40 = 2,400,000 bits per second. The
        // product is 64 bits wide and is capped when stored.
        uint64_t bits = uint64_t(server->bandwidthReceived) * server->probeSize * 8000u;
        const uint32_t elapsed = now - server->firstBandwidthTick;
        // Packets that arrive within the same tick would divide by zero; the value then stays as
        // if one millisecond had passed.
        if (elapsed != 0)
            bits /= elapsed;
        info->bandwidth = bits > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bits);
    }
    // The packet whose number equals the requested count ends the measurement, even if earlier
    // ones were lost.
    if (QosGet32(data + 12) == server->bandwidthCount)
    {
        if (ref->firewallType != 0)
        {
            info->statusFlags |= kQosStatusComplete;
        }
        else
        {
            // The request went idle after sending its burst, so it has to be woken for the
            // firewall stages to run.
            server->stage = kQosStageFirewallTicket;
            request->idle = 0;
        }
    }
}

// Records one latency answer: the external address, the round trip, optional service data, and the
// flags that follow from the number of answers. The caller holds the lock and has ruled out
// requests that failed or timed out.
void QosLatencyAnswer(QosRequest* request, const uint8_t* data, int32_t length, uint32_t fromAddress, uint32_t now)
{
    if (length < kQosAnswerHeaderBytes)
        return;
    const uint32_t dataLength = QosGet32(data + 26);
    // The limit on dataLength is tested first because the sum after it would wrap for a huge value
    // such as 0xFFFFFFF0 and then pass.
    if (dataLength > uint32_t(kQosServiceDataBytes) || uint32_t(length) < kQosAnswerHeaderBytes + dataLength)
        return;
    QosInfo* info = request->info;
    sockaddr external{};
    SockaddrInit(&external, AF_INET);
    // Bytes 20 to 25 hold this host's address and port as the responder saw them, which behind
    // address translation differ from the local ones.
    SockaddrInSetAddr(&external, QosGet32(data + 20));
    SockaddrInSetPort(&external, uint16_t(data[24] << 8 | data[25]));
    std::memcpy(info->externalAddress, &external, sizeof info->externalAddress);
    // The answer echoes the tick at which the probe left. Unsigned subtraction survives a wrap:
    // sent at 0xFFFFFFF0 and received at 0x10 gives 32 ms.
    QosInsertSample(request, now - QosGet32(data + 16));
    info->responderAddress = fromAddress;
    info->minimumRoundTrip = request->samples[0];
    // With an even count this is the upper of the two middle samples: 10, 20, 30, 40 gives 30.
    info->medianRoundTrip = request->samples[request->sampleCount / 2];
    // Only the first service data is kept; later answers leave it and its flag unchanged.
    if (dataLength > 0 && info->serviceDataLength == 0)
    {
        std::memcpy(info->serviceData, data + kQosAnswerHeaderBytes, dataLength);
        info->serviceDataLength = dataLength;
        info->statusFlags |= kQosStatusServiceData;
    }
    ++info->answers;
    // The echoed flags tell how far the measurement goes: with bit 0 set it ends after latency,
    // with bit 0 clear the bandwidth and firewall stages follow.
    if ((QosGet32(data + 12) & 1) != 0)
    {
        if (info->answers == 1)
            info->statusFlags |= kQosStatusFirstAnswer;
        // A quarter of the wanted answers, rounded down, is enough for a first latency figure:
        // with 10 wanted, the second answer raises the flag.
        if (info->answers == request->wanted >> 2)
            info->statusFlags |= kQosStatusLatencyDone;
        // Tested for equality so that a late or duplicate answer beyond the wanted number does not
        // finish the part again and add resent a second time.
        if (info->answers == request->wanted)
        {
            info->statusFlags |= kQosStatusComplete;
            info->probesSent += request->resent;
        }
    }
    else
    {
        if (info->answers == 1)
            info->statusFlags |= kQosStatusFirstAnswer;
        if (info->answers == request->wanted)
        {
            info->statusFlags |= kQosStatusLatencyDone;
            info->probesSent += request->resent;
            // Only the stage is set here; the next update pass sends the query for the bandwidth
            // ticket.
            if (request->server != nullptr)
                request->server->stage = kQosStageBandwidthTicket;
            request->idle = 0;
        }
    }
}

// Reads until the socket has nothing more to give. Both callers hold the module's lock. The clock
// is read again for each datagram, so a long queue does not give its entries one shared arrival
// time.
void QosDrainSocket(QosApiRef* ref, SocketRecord* socket)
{
    uint8_t packet[kQosReceiveBytes];
    for (;;)
    {
        sockaddr from{};
        int32_t fromLength = sizeof from;
        const int32_t got = SocketRecvfrom(socket, reinterpret_cast<char*>(packet), sizeof packet, 0, &from, &fromLength);
        if (got <= 0)
            break;
        QosApiReceive(ref, packet, got, SockaddrInGetAddr(&from), SockaddrInGetPort(&from), NetTick());
    }
}

// The receive thread calls this holding the socket layer's lock, which the update pass takes
// under the module's lock (its HTTP client opens sockets): so it only tries the module's lock,
// and a datagram it leaves waits for the update pass.
int32_t QosSocketEvent(SocketRecord* socket, int32_t, uintptr_t userRef)
{
    auto* ref = reinterpret_cast<QosApiRef*>(userRef);
    if (NetCritTry(&ref->lock) == 0)
        return 0;
    QosDrainSocket(ref, socket);
    NetCritLeave(&ref->lock);
    return 0;
}

// Opens and binds the shared socket: false when there is none.
bool QosOpenSocket(QosApiRef* ref)
{
    // Called by each function that needs the socket, so a second call keeps the one already open.
    if (ref->socket != nullptr)
        return true;
    ref->socket = SocketOpen(AF_INET, kSocketDatagram, 0);
    if (ref->socket == nullptr)
        return false;
    // The default is stored, not just used, because direct requests take their target port from
    // this field.
    if (ref->listenPort == 0)
        ref->listenPort = kQosDefaultListenPort;
    sockaddr local{};
    SockaddrInit(&local, AF_INET);
    SockaddrInSetPort(&local, ref->listenPort);
    if (SocketBind(ref->socket, &local, sizeof local) != 0)
    {
        // The wanted port may be taken, for instance by another process. Port 0 lets the system
        // choose a free one, which is enough to send probes and receive their answers.
        SockaddrInSetPort(&local, 0);
        if (SocketBind(ref->socket, &local, sizeof local) != 0)
        {
            SocketClose(ref->socket);
            ref->socket = nullptr;
            return false;
        }
    }
    sockaddr bound{};
    if (SocketInfo(ref->socket, NetSelector("bind"), 0, &bound, sizeof bound) >= 0)
        ref->boundPort = SockaddrInGetPort(&bound);
    // Registered last, so the arrival callback only ever meets a bound socket.
    SocketCallback(ref->socket, kSocketCallbackOnArrival, kQosSocketPeriodMs, reinterpret_cast<uintptr_t>(ref),
                   QosSocketEvent);
    return true;
}

// Ends a request with a failure or timeout flag. Nothing is freed: the request stays in the list,
// where its status can still be read, until it is cancelled.
void QosEndRequest(QosRequest* request, uint32_t flag)
{
    request->info->statusFlags |= flag;
    request->idle = 1;
    request->lastSendTick = 0;
    request->info->probesSent += request->resent;
}

// Sends one probe; each update pass calls this once per active request, so the probes are spread
// over the passes. The ticket words are 0 for a direct request, and the echoed 0 later marks the
// datagram as a latency answer.
void QosSendLatencyProbe(QosApiRef* ref, QosRequest* request, uint32_t now)
{
    uint8_t probe[kQosProbeBytes];
    QosPut32(probe, request->info->requestId);
    QosPut32(probe + 4, request->server != nullptr ? request->server->ticketId : 0);
    QosPut32(probe + 8, request->server != nullptr ? request->server->ticketSecret : 0);
    QosPut32(probe + 12, request->probeFlags);
    QosPut32(probe + 16, now);
    const int32_t sent = QosSendTo(ref, probe, kQosProbeBytes, request->targetAddress, request->targetPort);
    ++request->info->probesSent;
    if (sent != kQosProbeBytes)
    {
        QosEndRequest(request, kQosStatusFailed);
        return;
    }
    // After the last probe the request waits, and the retry interval counts from this tick.
    if (request->info->probesSent >= request->wanted)
    {
        request->idle = 1;
        request->lastSendTick = now;
    }
}

// Sends the whole burst in one pass, because the measurement depends on packets that follow each
// other closely. The size comes from the server's reply, is raised to hold the header fields and
// cut to the buffer; the bytes past the header stay zero.
void QosSendBandwidthProbes(QosApiRef* ref, QosRequest* request)
{
    QosHttpState* server = request->server;
    uint8_t probe[kQosReceiveBytes] = {};
    int32_t size = int32_t(server->probeSize < uint32_t(kQosProbeBytes) ? uint32_t(kQosProbeBytes) : server->probeSize);
    if (size > kQosReceiveBytes)
        size = kQosReceiveBytes;
    for (uint32_t i = 0; i < server->bandwidthCount; ++i)
    {
        QosPut32(probe, request->info->requestId);
        QosPut32(probe + 4, server->ticketId);
        QosPut32(probe + 8, server->ticketSecret);
        QosPut32(probe + 12, server->bandwidthSent);
        QosPut32(probe + 16, server->bandwidthCount);
        QosSendTo(ref, probe, size, request->targetAddress, request->targetPort);
        ++server->bandwidthSent;
    }
}

// Sends one round of probes, one to each interface the server named. It runs while the "firetype"
// query is still open. After the last round the stage changes to waiting, which lets the update
// pass repeat the rounds after the retry interval.
void QosSendFirewallProbes(QosApiRef* ref, QosRequest* request, uint32_t now)
{
    QosHttpState* server = request->server;
    if (server->firewallRounds >= uint32_t(kQosFirewallRounds))
        return;
    uint8_t probe[kQosFirewallProbeBytes];
    QosPut32(probe, server->firewallTicketId);
    QosPut32(probe + 4, server->firewallTicketSecret);
    for (uint32_t i = 0; i < server->interfaceCount; ++i)
        QosSendTo(ref, probe, kQosFirewallProbeBytes, server->interfaceAddresses[i], server->interfacePorts[i]);
    if (++server->firewallRounds >= uint32_t(kQosFirewallRounds))
    {
        server->stage = kQosStageFirewallWait;
        request->lastSendTick = now;
    }
}

// Starts an HTTP query and marks it busy, so that the next pass polls it. The base URL already
// holds one parameter, which is why the names passed in begin with "&".
void QosStartQuery(QosRequest* request, const char* path,
                   std::initializer_list<std::pair<const char*, int32_t>> parameters)
{
    QosHttpState* server = request->server;
    char url[512];
    std::snprintf(url, sizeof url, "http://%s:%u/qos/%s?vers=%d", server->host, unsigned(server->servicePort),
                  path, kQosVersion);
    for (const auto& [name, value] : parameters)
        ProtoHttpUrlEncodeIntParam(url, sizeof url, name, value);
    if (ProtoHttpGet(server->http, url, 0) < 0)
    {
        QosEndRequest(request, kQosStatusFailed);
        return;
    }
    server->busy = 1;
}

// Reads an XML reply: null when the stage can take it, else why not. firewallKnown is set when
// a firewall type arrived.
const char* QosParseReply(QosApiRef* ref, QosRequest* request, bool& firewallKnown)
{
    QosHttpState* server = request->server;
    const char* text = server->reply;
    if (const char* root = XmlFindElement(text, "qos"))
    {
        const int32_t probes = XmlContentInteger(XmlFindElement(root, ".numprobes"), 0);
        // The probes of one pass go out at once: a count past what a measurement needs is refused
        // below, before anything uses it.
        server->bandwidthCount = probes > 0 ? uint32_t(probes) : 0;
        server->probeSize = uint32_t(XmlContentInteger(XmlFindElement(root, ".probesize"), 0));
        request->targetPort = uint16_t(XmlContentInteger(XmlFindElement(root, ".qosport"), 0));
        server->ticketId = uint32_t(XmlContentInteger(XmlFindElement(root, ".requestid"), 0));
        server->ticketSecret = uint32_t(XmlContentInteger(XmlFindElement(root, ".reqsecret"), 0));
        // Without a port there is nowhere to send probes, and the ticket is what the later packets
        // are checked against.
        if (request->targetPort == 0 || server->ticketId == 0)
            return "it names no port or no ticket";
        if (probes > kQosMaxProbes)
            return "it asks for too many bandwidth probes";
        // Probes matter only for the bandwidth ticket; the first reply may name none. At least 2
        // are needed because the rate is measured between arrivals.
        if (server->stage == kQosStageBandwidthTicket && (server->probeSize == 0 || server->bandwidthCount < 2))
            return "it asks for no bandwidth probes";
        return nullptr;
    }
    if (const char* root = XmlFindElement(text, "firewall"))
    {
        const uint32_t count = uint32_t(XmlContentInteger(XmlFindElement(root, ".numinterfaces"), 0));
        const char* address = XmlFindElement(root, ".ips.ips");
        const char* port = XmlFindElement(root, ".ports.ports");
        server->interfaceCount = 0;
        // Addresses and ports are parallel lists walked in step. The loop ends at the shorter one,
        // at the announced count or after 2 entries, so the arrays cannot overflow.
        while (server->interfaceCount < 2 && server->interfaceCount < count && address != nullptr && port != nullptr)
        {
            server->interfaceAddresses[server->interfaceCount] = uint32_t(XmlContentInteger(address, 0));
            server->interfacePorts[server->interfaceCount] = uint16_t(XmlContentInteger(port, 0));
            ++server->interfaceCount;
            address = XmlNextElement(address);
            port = XmlNextElement(port);
        }
        server->firewallTicketId = uint32_t(XmlContentInteger(XmlFindElement(root, ".requestid"), 0));
        server->firewallTicketSecret = uint32_t(XmlContentInteger(XmlFindElement(root, ".reqsecret"), 0));
        return server->firewallTicketId != 0 ? nullptr : "it names no firewall ticket";
    }
    if (const char* root = XmlFindElement(text, "firetype"))
    {
        ref->firewallType = uint32_t(XmlContentInteger(XmlFindElement(root, ".firetype"), 0));
        // The answer is here, so further probes are pointless: the maximum makes
        // QosSendFirewallProbes return at once.
        server->firewallRounds = kQosFirewallRounds;
        // A type of 0 still completes the request, but it raises no firewall event.
        firewallKnown = ref->firewallType != 0;
        return nullptr;
    }
    return "it is no QoS reply";
}

// Drives the open HTTP query. While it waits in the FirewallType stage, each pass also sends a
// round of firewall probes.
void QosPollQuery(QosApiRef* ref, QosRequest* request, uint32_t now, bool& firewallKnown)
{
    QosHttpState* server = request->server;
    ProtoHttpUpdate(server->http);
    const int32_t result = ProtoHttpRecvAll(server->http, server->reply, sizeof server->reply);
    if (result == PROTOHTTP_RECVWAIT)
    {
        if (server->stage == kQosStageFirewallType)
            QosSendFirewallProbes(ref, request, now);
        return;
    }
    // Cleared before the reply is judged, so that the next stage can start its own query.
    server->busy = 0;
    const char* refusal = result < 0 ? "it did not arrive whole" : QosParseReply(ref, request, firewallKnown);
    if (refusal != nullptr)
    {
        // The measurement fails; the log says why.
        char line[256];
        std::snprintf(line, sizeof line, "QosApi: the reply of the QoS server %.127s is refused: %s\n", server->host,
                      refusal);
        platform::DebugOutput(line);
        request->info->statusFlags |= kQosStatusFailed;
        request->idle = 1;
        return;
    }
    switch (server->stage)
    {
    case kQosStageLookup:
        server->stage = kQosStageLatency;
        break;
    case kQosStageBandwidthTicket:
        server->stage = kQosStageBandwidthProbes;
        break;
    case kQosStageFirewallTicket:
        server->stage = kQosStageFirewallType;
        break;
    // The reply may come while probes are still going out or after the last round, so both stages
    // end the request.
    case kQosStageFirewallType:
    case kQosStageFirewallWait:
        request->info->statusFlags |= kQosStatusComplete;
        request->idle = 1;
        break;
    default:
        break;
    }
}

// Runs the current stage when no HTTP query is open. A stage either sends probes, starts the query
// whose reply moves it on, or sets the request idle.
void QosServerStage(QosApiRef* ref, QosRequest* request, uint32_t now)
{
    QosHttpState* server = request->server;
    switch (server->stage)
    {
    case kQosStageLookup: {
        const int32_t done = server->lookup != nullptr ? server->lookup->Done(server->lookup) : -1;
        // 0 means the lookup is still running; it is asked again in the next pass. A negative
        // value is a failure.
        if (done == 0)
            return;
        if (done < 0)
        {
            request->info->statusFlags |= kQosStatusFailed;
            request->idle = 1;
            return;
        }
        request->targetAddress = server->lookup->addr;
        server->lookup->Free(server->lookup);
        // Cleared because QosFreeRequest frees a lookup it still finds here.
        server->lookup = nullptr;
        // Later queries use the address itself, so the tickets come from the same machine that
        // receives the probes, even if the name stands for several.
        AddrToText(request->targetAddress, server->host, sizeof server->host);
        QosStartQuery(request, "qos", {{"&qtyp=", 1}, {"&prpt=", server->probePort}});
        return;
    }
    case kQosStageLatency:
        QosSendLatencyProbe(ref, request, now);
        return;
    case kQosStageBandwidthTicket:
        QosStartQuery(request, "qos", {{"&qtyp=", 2}, {"&prpt=", server->probePort}});
        return;
    case kQosStageBandwidthProbes:
        QosSendBandwidthProbes(ref, request);
        server->stage = kQosStageBandwidthWait;
        // From here the server's packets drive the request; the last of them wakes it.
        request->idle = 1;
        return;
    case kQosStageFirewallTicket:
        QosStartQuery(request, "firewall", {{"&nint=", 2}});
        return;
    case kQosStageFirewallType: {
        // Without a known local address the status is -1, and the query then carries 0.
        const int32_t local = NetConnStatus(NetSelector("addr"), 0, nullptr, 0);
        QosStartQuery(request, "firetype",
                      {{"&rqid=", int32_t(server->firewallTicketId)},
                       {"&rqsc=", int32_t(server->firewallTicketSecret)},
                       {"&inip=", local == -1 ? 0 : local},
                       {"&inpt=", int32_t(ref->boundPort)}});
        return;
    }
    default:
        request->idle = 1;
        return;
    }
}

// One request's share of the update pass, under the lock.
void QosUpdateRequest(QosApiRef* ref, QosRequest* request, uint32_t now, bool& firewallKnown)
{
    QosInfo* info = request->info;
    // Completed requests are not included; the retry below leaves them alone because they have as
    // many answers as they wanted.
    const bool ended = (info->statusFlags & (kQosStatusTimedOut | kQosStatusFailed)) != 0;
    QosHttpState* server = request->server;
    // Latency retry: the wanted probes have gone out, some answers are missing, and the retry
    // interval has passed since the last send.
    if (request->idle != 0 && (request->kind == 0 || (server != nullptr && server->stage == kQosStageLatency)) &&
        info->answers < request->wanted && !ended && now - request->lastSendTick > ref->retryInterval)
    {
        const uint32_t missing = request->wanted - info->answers;
        request->idle = 0;
        request->lastSendTick = 0;
        request->resent += missing;
        // Lowering probesSent makes the sender issue exactly the missing probes. With 10 wanted
        // and 7 answers, it drops from 10 to 7, three more go out, and adding resent at the end
        // gives 13.
        info->probesSent -= missing;
    }
    // The firewall reply is still missing: repeat the probe rounds. The HTTP query stays open, so
    // the next polls send the probes.
    if (server != nullptr && server->stage == kQosStageFirewallWait && !ended &&
        now - request->lastSendTick > ref->retryInterval)
    {
        request->lastSendTick = 0;
        server->firewallRounds = 0;
        server->stage = kQosStageFirewallType;
        request->idle = server->busy != 0 ? request->idle : 0;
    }
    if (request->idle == 0)
    {
        if (request->kind == 0)
            QosSendLatencyProbe(ref, request, now);
        else if (server->busy != 0)
            QosPollQuery(ref, request, now, firewallKnown);
        else
            QosServerStage(ref, request, now);
    }
    // A request made while the pass ran (from the callback, which the pass calls with its lock
    // left) started after the pass read its clock: it has not run for a negative time that
    // wraps to nearly fifty days.
    const int32_t elapsed = int32_t(now - info->startTick);
    // The timeout covers the whole request, host lookup included, from its creation. Its value was
    // copied at that time, so a later change applies to new requests only.
    if ((info->statusFlags & (kQosStatusComplete | kQosStatusTimedOut | kQosStatusFailed)) == 0 && elapsed > 0 &&
        uint32_t(elapsed) > request->timeout)
        QosEndRequest(request, kQosStatusTimedOut);
}

// Builds a request that is not yet in the list, with a second block for the server state if kind
// is not 0. If the second block cannot be had, the first is given back. The caller must fill in
// the target before QosAppend, because after that the update pass may use it.
QosRequest* QosNewRequest(QosApiRef* ref, uint32_t kind, int32_t probes, uint32_t flags)
{
    void* block = NetMemAlloc(sizeof(QosRequest), kQosMemId, ref->memGroup, ref->memGroupUserData);
    if (block == nullptr)
        return nullptr;
    auto* request = new (block) QosRequest;
    request->info = &request->infoStore;
    if (kind != 0)
    {
        void* state = NetMemAlloc(sizeof(QosHttpState), kQosMemId, ref->memGroup, ref->memGroupUserData);
        if (state == nullptr)
        {
            NetMemFree(block, kQosMemId, ref->memGroup, ref->memGroupUserData);
            return nullptr;
        }
        request->server = new (state) QosHttpState;
    }
    request->kind = kind;
    request->probeFlags = flags;
    request->wanted = QosClampProbes(probes);
    request->timeout = ref->timeout;
    request->info->startTick = NetTick();
    // After 65535 the next id is 2 again, so 0 and 1 are not handed out.
    if (ref->nextId >= kQosIdLimit)
        ref->nextId = kQosFirstId;
    request->info->requestId = ref->nextId++;
    return request;
}

// Releases what the request owns, then its blocks. It must no longer be in the list, or never have
// been. The objects were built with placement new, so their destructors are called by hand before
// the memory goes back.
void QosFreeRequest(QosApiRef* ref, QosRequest* request)
{
    if (QosHttpState* server = request->server)
    {
        ProtoHttpDestroy(server->http);
        if (server->lookup != nullptr)
            server->lookup->Free(server->lookup);
        server->~QosHttpState();
        NetMemFree(server, kQosMemId, ref->memGroup, ref->memGroupUserData);
    }
    request->~QosRequest();
    NetMemFree(request, kQosMemId, ref->memGroup, ref->memGroupUserData);
}

// Appends at the end, so requests are served and reported in the order they were made. A request
// added by a callback can still be reached in the pass under way.
void QosAppend(QosApiRef* ref, QosRequest* request)
{
    NetCritEnter(&ref->lock);
    QosRequest** at = &ref->requests;
    while (*at != nullptr)
        at = &(*at)->next;
    *at = request;
    NetCritLeave(&ref->lock);
}

void QosIdle(void* reference, uint32_t)
{
    QosApiUpdate(static_cast<QosApiRef*>(reference));
}
} // namespace

QosApiRef* QosApiCreate(QosApiCallbackT callback, uintptr_t userData, int32_t serverPort)
{
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    void* block = NetMemAlloc(sizeof(QosApiRef), kQosMemId, group, user);
    if (block == nullptr)
        return nullptr;
    auto* ref = new (block) QosApiRef;
    ref->memGroup = group;
    ref->memGroupUserData = user;
    ref->callback = callback != nullptr ? callback : QosEmptyCallback;
    ref->callbackUserData = userData;
    ref->serverPort = uint16_t(serverPort);
    // The lock must exist before the idle handler is registered, since that handler takes it.
    NetCritInit(&ref->lock, "qosapi");
    NetConnIdleAdd(QosIdle, ref);
    return ref;
}

void QosApiDestroy(QosApiRef* ref)
{
    if (ref == nullptr)
        return;
    // The order matters: first stop the update pass, then close the socket whose callback tries
    // the lock, then free the requests, which needs the lock, and only then destroy the lock.
    NetConnIdleDel(QosIdle, ref);
    if (ref->socket != nullptr)
        SocketClose(ref->socket);
    ref->socket = nullptr;
    // The search in QosApiCancelRequest starts at the head, so each turn removes the head and the
    // loop ends.
    while (ref->requests != nullptr)
        QosApiCancelRequest(ref, ref->requests->info->requestId);
    NetCritKill(&ref->lock);
    // Copied out first, because the fields are gone once the object is destroyed.
    const uint32_t group = ref->memGroup;
    const uintptr_t user = ref->memGroupUserData;
    ref->~QosApiRef();
    NetMemFree(ref, kQosMemId, group, user);
}

// The flag bits work independently and in this order: 4 replaces the service data, 1 starts
// answering, 2 stops it. With 1 and 2 together the socket is opened but answering ends up off.
int32_t QosApiListen(QosApiRef* ref, const uint8_t* data, int32_t length, uint32_t flags)
{
    if (ref == nullptr)
        return -1;
    if (flags == 0)
        flags = kQosDefaultListenFlags;
    if ((flags & 4) != 0)
    {
        NetCritEnter(&ref->lock);
        // Bit 4 with null or empty data therefore clears the service data. Longer data is cut to
        // kQosServiceDataBytes.
        ref->serviceDataLength = 0;
        if (data != nullptr && length > 0)
        {
            ref->serviceDataLength = uint32_t(length < kQosServiceDataBytes ? length : kQosServiceDataBytes);
            std::memcpy(ref->serviceData, data, ref->serviceDataLength);
        }
        NetCritLeave(&ref->lock);
    }
    if ((flags & 1) != 0)
    {
        if (ref->socket == nullptr)
        {
            // A trial socket shows whether a datagram socket can be had at all, and only that
            // failure is reported as -1.
            SocketRecord* probe = SocketOpen(AF_INET, kSocketDatagram, 0);
            if (probe == nullptr)
                return -1;
            SocketClose(probe);
        }
        if (QosOpenSocket(ref))
            ref->answering = 1;
    }
    if ((flags & 2) != 0)
        ref->answering = 0;
    return 0;
}

// Starts a latency measurement straight to another host and returns its id, or 0 on failure. The
// probes themselves leave from the update pass.
uint32_t QosApiRequest(QosApiRef* ref, const char* address, int32_t probes, uint32_t flags)
{
    if (ref == nullptr || address == nullptr || !QosOpenSocket(ref))
        return 0;
    uint32_t network = 0;
    if (AddrFromHex(&network, sizeof network, address) == 0)
        return 0;
    // Bit 0 marks a measurement that ends after latency; the answer echoes it back.
    QosRequest* request = QosNewRequest(ref, 0, probes, flags | 1);
    if (request == nullptr)
        return 0;
    // Kept in host order, the form in which sender addresses are compared with it.
    request->targetAddress = SocketNtohl(network);
    request->targetPort = ref->listenPort;
    // Read before the request joins the list: from then on another thread could cancel and free
    // it.
    const uint32_t id = request->info->requestId;
    QosAppend(ref, request);
    return id;
}

// Starts the full measurement through a server and returns its id, or 0 on failure. Only the
// lookup begins here; the queries and probes follow from the update pass.
uint32_t QosApiServiceRequest(QosApiRef* ref, const char* server, uint16_t probePort, int32_t probes, uint32_t flags)
{
    if (ref == nullptr || server == nullptr || !QosOpenSocket(ref))
        return 0;
    QosRequest* request = QosNewRequest(ref, 1, probes, flags);
    if (request == nullptr)
        return 0;
    QosHttpState* state = request->server;
    state->probePort = probePort;
    state->servicePort = ref->serverPort;
    // A name longer than 127 characters is cut here, but the lookup below gets it whole, and its
    // result replaces this text.
    std::snprintf(state->host, sizeof state->host, "%s", server);
    // Makes the module's memory group current for what the HTTP client and the lookup allocate.
    // The pop comes before the failure check, so both outcomes leave the group stack balanced.
    NetMemGroupPush(ref->memGroup, ref->memGroupUserData);
    state->http = ProtoHttpCreate(kQosReplyBytes);
    state->lookup = state->http != nullptr ? SocketLookup(server, kQosLookupTimeout) : nullptr;
    NetMemGroupPop();
    if (state->http == nullptr || state->lookup == nullptr)
    {
        QosFreeRequest(ref, request);
        return 0;
    }
    ProtoHttpControl(state->http, NetSelector("spam"), ref->debugLevel, 0, nullptr);
    ProtoHttpControl(state->http, NetSelector("keep"), 1, 0, nullptr);
    const uint32_t id = request->info->requestId;
    QosAppend(ref, request);
    return id;
}

// Unlinks the request under the lock and frees it afterwards, when the update pass can no longer
// find it. No event is raised. An unknown id gives -1.
int32_t QosApiCancelRequest(QosApiRef* ref, uint32_t requestId)
{
    if (ref == nullptr)
        return -1;
    NetCritEnter(&ref->lock);
    QosRequest** at = &ref->requests;
    while (*at != nullptr && (*at)->info->requestId != requestId)
        at = &(*at)->next;
    QosRequest* request = *at;
    if (request != nullptr)
        *at = request->next;
    NetCritLeave(&ref->lock);
    if (request == nullptr)
        return -1;
    QosFreeRequest(ref, request);
    return 0;
}

int32_t QosApiControl(QosApiRef* ref, uint32_t selector, int32_t value, const void* pointer)
{
    if (ref == nullptr)
        return -1;
    switch (selector)
    {
    case NetSelector("cbfp"):
        ref->callback = pointer != nullptr ? reinterpret_cast<QosApiCallbackT>(const_cast<void*>(pointer))
                                           : QosEmptyCallback;
        return 0;
    case NetSelector("lena"):
        if (ref->socket == nullptr)
            return -2;
        ref->answering = 1;
        return 0;
    case NetSelector("ldis"):
        ref->answering = 0;
        return 0;
    case NetSelector("lprt"):
        // The socket binds to this port only when it is opened, so a later change does not move
        // it; new direct requests still use the new value as their target port.
        ref->listenPort = uint16_t(value);
        return 0;
    case NetSelector("sdat"):
        NetCritEnter(&ref->lock);
        ref->serviceDataLength = 0;
        if (pointer != nullptr && value > 0)
        {
            ref->serviceDataLength = uint32_t(value < kQosServiceDataBytes ? value : kQosServiceDataBytes);
            std::memcpy(ref->serviceData, pointer, ref->serviceDataLength);
        }
        NetCritLeave(&ref->lock);
        return 0;
    case NetSelector("sbps"):
        return 0;
    case NetSelector("spam"):
        ref->debugLevel = uint16_t(value);
        return 0;
    case NetSelector("sprt"):
        ref->serverPort = uint16_t(value);
        return 0;
    case NetSelector("time"):
        // Values below 5000, negative ones included, become 5000.
        ref->timeout = value < int32_t(kQosMinTimeout) ? kQosMinTimeout : uint32_t(value);
        return 0;
    case NetSelector("rira"):
        // At least 200 ms. Unlike the timeout it is read from the module in each pass, so a change
        // also affects running requests.
        ref->retryInterval = value < int32_t(kQosMinRetry) ? kQosMinRetry : uint32_t(value);
        return 0;
    case NetSelector("uidx"):
        ref->userIndex = uint32_t(value);
        return 0;
    default:
        return -1;
    }
}

// Reads state without changing it. The "requ" and "extn" queries take a request id as value and
// give -2 when it is unknown, -1 when the buffer is missing or too small.
int32_t QosApiStatus(QosApiRef* ref, uint32_t selector, int32_t value, void* buffer, int32_t size)
{
    if (ref == nullptr)
        return -1;
    switch (selector)
    {
    case NetSelector("sess"):
        return 0;
    case NetSelector("list"):
        if (buffer == nullptr || size < int32_t(sizeof ref->listenStats))
            return -1;
        NetCritEnter(&ref->lock);
        std::memcpy(buffer, ref->listenStats, sizeof ref->listenStats);
        NetCritLeave(&ref->lock);
        return 0;
    case NetSelector("requ"):
    case NetSelector("extn"): {
        const bool whole = selector == NetSelector("requ");
        const int32_t needed = whole ? int32_t(sizeof(QosInfo)) : 16;
        // The copy is made under the lock, so the caller does not get a record that the update
        // pass is halfway through changing.
        NetCritEnter(&ref->lock);
        QosRequest* request = QosFind(ref, uint32_t(value));
        int32_t result = 0;
        if (request == nullptr)
            result = -2;
        else if (buffer == nullptr || size < needed)
            result = -1;
        else if (whole)
            std::memcpy(buffer, request->info, sizeof(QosInfo));
        else
            std::memcpy(buffer, request->info->externalAddress, 16);
        NetCritLeave(&ref->lock);
        return result;
    }
    case NetSelector("clpt"):
        // 0 until a socket has been bound.
        return ref->boundPort;
    case NetSelector("time"):
        return int32_t(ref->timeout);
    default:
        return -1;
    }
}

uint32_t QosApiGetFirewallType(QosApiRef* ref)
{
    return ref != nullptr ? ref->firewallType : 0;
}

// Sorts a datagram by length and leading words. An exact probe length means another host asks for
// an answer; any other length is taken as an answer to a request of this module and is looked up
// by id.
void QosApiReceive(QosApiRef* ref, const uint8_t* data, int32_t length, uint32_t fromAddress, uint16_t fromPort,
                   uint32_t now)
{
    if (ref == nullptr || data == nullptr)
        return;
    // The length test comes first because the id needs four bytes. Ids start at 2, so 0 cannot
    // belong to a request.
    if (length < 4 || QosGet32(data) == 0)
    {
        NetCritEnter(&ref->lock);
        QosCountUnmatched(ref);
        NetCritLeave(&ref->lock);
        return;
    }
    if (length == kQosProbeBytes)
    {
        if (ref->answering != 0 && ref->socket != nullptr)
            QosAnswerProbe(ref, data, fromAddress, fromPort, now);
        return;
    }
    NetCritEnter(&ref->lock);
    QosRequest* request = QosFind(ref, QosGet32(data));
    // At least 8 bytes, since the second word decides below which kind of packet this is.
    if (request == nullptr || length < 8)
    {
        QosCountUnmatched(ref);
        NetCritLeave(&ref->lock);
        return;
    }
    // Late packets for a failed or timed-out request are dropped, so its flags and figures stay as
    // reported.
    if ((request->info->statusFlags & (kQosStatusTimedOut | kQosStatusFailed)) == 0)
    {
        // Direct latency answers echo 0 in this word, whereas bandwidth packets carry the ticket
        // id there.
        if (QosGet32(data + 4) >= 2)
            QosBandwidthPacket(ref, request, data, length, now);
        else
            QosLatencyAnswer(request, data, length, fromAddress, now);
    }
    NetCritLeave(&ref->lock);
}

// One pass: read the socket, then advance each request and report changed flags. The lock is left
// for the callbacks, so they can call into the module, and the list may look different afterwards.
void QosApiUpdate(QosApiRef* ref)
{
    if (ref == nullptr)
        return;
    NetCritEnter(&ref->lock);
    // Read first, so that answers already waiting count before a retry or timeout is decided.
    if (ref->socket != nullptr)
        QosDrainSocket(ref, ref->socket);
    const uint32_t now = NetTick();
    QosRequest* request = ref->requests;
    while (request != nullptr)
    {
        bool firewallKnown = false;
        QosUpdateRequest(ref, request, now, firewallKnown);
        // The id is remembered, not the pointer, because the callback may cancel and free the next
        // request. If it is gone, the search gives null and the remaining requests wait for the
        // next pass.
        const uint32_t nextId = request->next != nullptr ? request->next->info->requestId : 0;
        const uint32_t flags = request->info->statusFlags;
        QosEvent event{};
        QosInfo copy{};
        bool changed = false;
        if (flags != request->lastFlags)
        {
            // The event points to this copy because the request may change or vanish once the lock
            // is left. The copy lasts only for the turn of the loop, so a callback must not keep
            // the pointer.
            copy = *request->info;
            event = QosEvent{&copy, 0, request->lastFlags, flags};
            request->lastFlags = flags;
            changed = true;
        }
        // Taken while the lock is still held, for use in the event after it is left.
        const uint32_t firewallType = ref->firewallType;
        NetCritLeave(&ref->lock);
        if (firewallKnown)
        {
            QosEvent firewall{nullptr, firewallType, 0, 0};
            ref->callback(ref, &firewall, kQosEventFirewall, ref->callbackUserData);
        }
        if (changed)
            ref->callback(ref, &event, kQosEventStatus, ref->callbackUserData);
        NetCritEnter(&ref->lock);
        request = nextId != 0 ? QosFind(ref, nextId) : nullptr;
    }
    NetCritLeave(&ref->lock);
}

// Blocks the calling thread, polling every 10 ms until the lookup ends or the time is up. Failure
// and timeout both give 0. With a timeout of 0 or less the lookup is polled once.
uint32_t HostLookupWait(const char* name, int32_t timeoutMs)
{
    HostLookup* lookup = SocketLookup(name, timeoutMs);
    if (lookup == nullptr)
        return 0;
    const uint32_t start = NetTick();
    int32_t done = 0;
    while ((done = lookup->Done(lookup)) == 0 && int32_t(NetTick() - start) < timeoutMs)
        NetConnSleep(10);
    // Only a result of 1 makes the address usable; it is read before the lookup is freed.
    const uint32_t address = done == 1 ? lookup->addr : 0;
    lookup->Free(lookup);
    return address;
}
