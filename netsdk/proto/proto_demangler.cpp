#include "netsdk/proto/proto_demangler.h"

#include <cstdio>
#include <cstring>
#include <random>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/net_string.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/proto/proto_http.h"

namespace
{
constexpr uint32_t kDemanglerMemId = NetSelector("pmgl");
constexpr int32_t kResponseSize = 1024;
constexpr int32_t kHttpTimeoutMs = 60000;
constexpr int32_t kStatusValueMax = 31;
constexpr int32_t kPeerValueMax = 31;
constexpr int32_t kProbeValueMax = 63;
constexpr int32_t kProbeMinSends = 2;
constexpr int32_t kProbeMaxSends = 31;
} // namespace

struct ProtoDemanglerRefT
{
    ProtoHttpRefT* http;
    SocketRecord* probeSocket;
    SocketRecord* adoptedSocket;
    uint32_t memGroup;
    uintptr_t memGroupUser;
    uint32_t myAddress;
    uint32_t myPort;
    uint32_t resultAddress;
    uint32_t resultPort;
    char key[64];
    char gameFeatureId[32];
    char furtherText[64];
    char serverName[32];
    uint32_t serverPort;
    int32_t responseKind;
    uint32_t nextProbePort;
    int32_t state;
    uint32_t reserved;
    char response[kResponseSize];
    // Kept here because the HTTP client sends the appended header text from where it was given.
    char header[160];
    // The service's own address: the only target probes are sent to.
    HostLookup* serverLookup;
    uint32_t serverAddress;
};

namespace
{
// A line of the answer: [begin, end), and where the text after its line break starts.
struct DemanglerLine
{
    const char* begin;
    const char* end;
    const char* next;
};

bool NextDemanglerLine(const char*& cursor, const char* limit, DemanglerLine& line)
{
    if (cursor >= limit)
        return false;
    line.begin = cursor;
    const char* scan = cursor;
    while (scan < limit && *scan != '\r' && *scan != '\n')
        ++scan;
    line.end = scan;
    if (scan < limit && *scan == '\r')
        ++scan;
    if (scan < limit && *scan == '\n')
        ++scan;
    line.next = scan;
    cursor = scan;
    return true;
}

// The value of a "name=value" line into value (at most maxLength characters); false when the
// line is another name or the value is too long.
bool DemanglerLineValue(const DemanglerLine& line, const char* name, char* value, int32_t maxLength)
{
    const size_t nameLength = std::strlen(name);
    const size_t lineLength = size_t(line.end - line.begin);
    if (lineLength <= nameLength || std::memcmp(line.begin, name, nameLength) != 0 || line.begin[nameLength] != '=')
        return false;
    const size_t valueLength = lineLength - nameLength - 1;
    if (valueLength > size_t(maxLength))
        return false;
    std::memcpy(value, line.begin + nameLength + 1, valueLength);
    value[valueLength] = '\0';
    return true;
}

// A decimal number within [low, high]; -1 for anything else.
int32_t DemanglerNumber(const char* text, int32_t low, int32_t high)
{
    if (*text == '\0')
        return -1;
    int64_t value = 0;
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9')
            return -1;
        value = value * 10 + (*c - '0');
        if (value > high)
            return -1;
    }
    return value < low ? -1 : int32_t(value);
}

// Reads the probe block starting at cursor up to its empty line; true when it is valid.
bool ReadProbeBlock(const char*& cursor, const char* limit, ProtoDemanglerProbeT& probe)
{
    static const char* const kKeys[] = {"targetIP", "targetPort", "tag", "sendCount", "sourcePort"};
    std::memset(&probe, 0, sizeof probe);
    probe.sourcePort = -1;
    probe.targetPort = -1;
    probe.sendCount = -1;
    int32_t blockNumber = -1;
    bool consistent = true;
    bool haveTag = false;
    DemanglerLine line;
    while (NextDemanglerLine(cursor, limit, line))
    {
        if (line.begin == line.end)
            break; // the empty line between blocks
        const char* equals = static_cast<const char*>(std::memchr(line.begin, '=', size_t(line.end - line.begin)));
        if (equals == nullptr || equals - line.begin < 3 || equals[-2] != '-' || equals[-1] < '0' || equals[-1] > '9')
            continue;
        const size_t keyLength = size_t(equals - 2 - line.begin);
        int32_t which = -1;
        for (int32_t k = 0; k < 5; ++k)
            if (std::strlen(kKeys[k]) == keyLength && std::memcmp(line.begin, kKeys[k], keyLength) == 0)
                which = k;
        if (which < 0)
            continue;
        const int32_t number = equals[-1] - '0';
        if (blockNumber < 0)
            blockNumber = number;
        else if (number != blockNumber)
            consistent = false;
        const size_t valueLength = size_t(line.end - equals - 1);
        if (valueLength > size_t(kProbeValueMax))
        {
            consistent = false;
            continue;
        }
        char value[kProbeValueMax + 1];
        std::memcpy(value, equals + 1, valueLength);
        value[valueLength] = '\0';
        switch (which)
        {
        case 0:
            probe.targetAddress = AddrFromText(value);
            break;
        case 1:
            probe.targetPort = DemanglerNumber(value, 1, 65535);
            break;
        case 2:
            std::memcpy(probe.tag, value, valueLength + 1);
            haveTag = true;
            break;
        case 3:
            probe.sendCount = DemanglerNumber(value, kProbeMinSends, kProbeMaxSends);
            break;
        default:
            probe.sourcePort = DemanglerNumber(value, 1, 65535);
            if (probe.sourcePort < 0)
                consistent = false;
            break;
        }
    }
    return consistent && probe.targetAddress != 0 && probe.targetPort > 0 && haveTag && probe.sendCount > 0;
}

void CloseProbeSocket(ProtoDemanglerRefT* ref)
{
    if (ref->probeSocket != nullptr && ref->probeSocket != ref->adoptedSocket)
    {
        SocketShutdown(ref->probeSocket, 2);
        SocketClose(ref->probeSocket);
    }
    ref->probeSocket = nullptr;
    if (ref->adoptedSocket != nullptr)
        SocketRelease(ref->adoptedSocket);
    ref->adoptedSocket = nullptr;
}

uint32_t ProbePortStart()
{
    std::random_device device;
    return std::uniform_int_distribution<uint32_t>(2000, 9999)(device);
}

bool KeyIsPrintable(const char* key)
{
    for (const char* c = key; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f)
            return false;
    return true;
}

void SendPeerRequest(ProtoDemanglerRefT* ref)
{
    char address[20];
    char url[256];
    AddrToText(ref->myAddress, address, sizeof address);
    NetSnzPrintf(url, sizeof url, "http://%s:%d/getPeerAddress?myIP=%s&myPort=%d&version=1.0", ref->serverName,
                 int32_t(ref->serverPort), address, int32_t(ref->myPort));
    NetSnzPrintf(ref->header, sizeof ref->header, "Cookie: sessionID=%s\r\n", ref->key);
    ProtoHttpControl(ref->http, ProtoHttpSelector("apnd"), 0, 0, ref->header);
    ref->reserved = 0;
    ref->responseKind = kDemanglerAnswerNone;
    ref->state = ProtoHttpGet(ref->http, url, 0) == 0 ? kDemanglerWaiting : kDemanglerFailed;
}

void StartConnect(ProtoDemanglerRefT* ref, const char* key)
{
    ref->myAddress = SocketGetLocalAddr();
    ProtoHttpControl(ref->http, ProtoHttpSelector("disc"), 0, 0, nullptr);
    if (key == nullptr || std::strlen(key) >= sizeof ref->key || !KeyIsPrintable(key))
    {
        // A key that does not fit, or would break the request's header, is never sent.
        ref->key[0] = '\0';
        ref->state = kDemanglerFailed;
        return;
    }
    std::memcpy(ref->key, key, std::strlen(key) + 1);
    SendPeerRequest(ref);
}

// The service's address once known; 0 while its name is being looked up or when it has none.
uint32_t ServerAddress(ProtoDemanglerRefT* ref)
{
    if (ref->serverAddress == 0 && ref->serverLookup != nullptr && ref->serverLookup->Done(ref->serverLookup) != 0)
    {
        if (ref->serverLookup->done.load() == 1)
            ref->serverAddress = ref->serverLookup->addr;
        ref->serverLookup->Free(ref->serverLookup);
        ref->serverLookup = nullptr;
    }
    return ref->serverAddress;
}

// Sends every valid block's probes; false when a socket could not be had or a block names a
// target other than the service itself.
bool RunProbes(ProtoDemanglerRefT* ref, const ProtoDemanglerAnswerT& answer)
{
    const uint32_t service = ServerAddress(ref);
    for (int32_t b = 0; b < answer.probeCount; ++b)
    {
        const ProtoDemanglerProbeT& probe = answer.probes[b];
        if (service == 0 || probe.targetAddress != service)
            return false;
        if (ref->probeSocket != nullptr && ref->probeSocket != ref->adoptedSocket)
        {
            SocketShutdown(ref->probeSocket, 2);
            SocketClose(ref->probeSocket);
        }
        ref->probeSocket = nullptr;
        if (ref->adoptedSocket != nullptr && probe.sourcePort == int32_t(ref->myPort))
            ref->probeSocket = ref->adoptedSocket;
        else
        {
            int32_t port = probe.sourcePort;
            if (port < 0)
            {
                port = int32_t(ref->nextProbePort + 1);
                ref->nextProbePort += 2;
            }
            SocketRecord* socket = SocketOpen(AF_INET, kSocketDatagram, 0);
            if (socket == nullptr)
                return false;
            sockaddr bind;
            SockaddrInit(&bind, AF_INET);
            SockaddrInSetPort(&bind, uint16_t(port));
            if (SocketBind(socket, &bind, sizeof bind) != 0)
            {
                SocketClose(socket);
                return false;
            }
            ref->probeSocket = socket;
        }
        sockaddr bound;
        SockaddrInit(&bound, AF_INET);
        SocketInfo(ref->probeSocket, NetSelector("bind"), 0, &bound, sizeof bound);
        sockaddr target;
        SockaddrInit(&target, AF_INET);
        SockaddrInSetAddr(&target, probe.targetAddress);
        SockaddrInSetPort(&target, uint16_t(probe.targetPort));
        char address[20];
        AddrToText(ref->myAddress, address, sizeof address);
        for (int32_t n = 0; n < probe.sendCount; ++n)
        {
            char datagram[192];
            const int32_t length =
                NetSnzPrintf(datagram, sizeof datagram, "sourceIP=%s\r\nsourcePort=%d\r\ntag=%s\r\nsendCount=%d\r\n",
                             address, int32_t(SockaddrInGetPort(&bound)), probe.tag, n);
            SocketSendto(ref->probeSocket, datagram, length + 1, 0, &target, sizeof target);
        }
    }
    return true;
}

void UpdateWaiting(ProtoDemanglerRefT* ref)
{
    ProtoHttpUpdate(ref->http);
    const int32_t length = ProtoHttpRecvAll(ref->http, ref->response, sizeof ref->response);
    if (length == PROTOHTTP_RECVWAIT)
        return;
    if (length <= 0)
    {
        ref->state = kDemanglerFailed;
        return;
    }
    ProtoDemanglerAnswerT answer;
    ProtoDemanglerParseAnswer(ref->response, length, &answer);
    ref->responseKind = answer.kind;
    if (answer.kind == kDemanglerAnswerSuccess)
    {
        ref->resultAddress = answer.peerAddress;
        ref->resultPort = uint32_t(answer.peerPort);
        ref->state = kDemanglerResult;
    }
    else if (answer.kind == kDemanglerAnswerProbe)
    {
        if (RunProbes(ref, answer))
            SendPeerRequest(ref);
        else
            ref->state = kDemanglerFailed;
    }
    else
        ref->state = kDemanglerFailed;
}
} // namespace

void ProtoDemanglerParseAnswer(const char* body, int32_t length, ProtoDemanglerAnswerT* answer)
{
    std::memset(answer, 0, sizeof *answer);
    answer->kind = kDemanglerAnswerFailure;
    if (body == nullptr || length <= 0)
        return;
    const char* limit = body + length;
    const char* cursor = body;
    DemanglerLine line;
    char status[kStatusValueMax + 1] = "";
    bool found = false;
    while (!found && NextDemanglerLine(cursor, limit, line))
        found = DemanglerLineValue(line, "status", status, kStatusValueMax);
    if (!found)
        return;
    // The kind's fields follow the first line break.
    const char* fields = static_cast<const char*>(std::memchr(body, '\n', size_t(length)));
    const char* cr = static_cast<const char*>(std::memchr(body, '\r', size_t(length)));
    if (fields == nullptr || (cr != nullptr && cr < fields))
        fields = cr;
    if (fields == nullptr)
        fields = limit;
    else
    {
        if (*fields == '\r' && fields + 1 < limit && fields[1] == '\n')
            ++fields;
        ++fields;
    }
    if (std::strcmp(status, "success") == 0)
    {
        char address[kPeerValueMax + 1] = "";
        char port[kPeerValueMax + 1] = "";
        bool haveAddress = false;
        bool havePort = false;
        cursor = fields;
        while (NextDemanglerLine(cursor, limit, line))
        {
            haveAddress = haveAddress || DemanglerLineValue(line, "peerIP", address, kPeerValueMax);
            havePort = havePort || DemanglerLineValue(line, "peerPort", port, kPeerValueMax);
        }
        const uint32_t peer = haveAddress ? AddrFromText(address) : 0;
        const int32_t peerPort = havePort ? DemanglerNumber(port, 1, 65535) : -1;
        if (peer != 0 && peerPort > 0)
        {
            answer->kind = kDemanglerAnswerSuccess;
            answer->peerAddress = peer;
            answer->peerPort = peerPort;
        }
    }
    else if (std::strcmp(status, "probe") == 0)
    {
        answer->kind = kDemanglerAnswerProbe;
        cursor = fields;
        while (cursor < limit && answer->probeCount < kDemanglerMaxProbes)
        {
            if (!ReadProbeBlock(cursor, limit, answer->probes[answer->probeCount]))
                break;
            ++answer->probeCount;
        }
    }
}

ProtoDemanglerRefT* ProtoDemanglerCreate(const char* serverName, int32_t serverPort, const char* gameFeatureId,
                                         const char* furtherText)
{
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    void* memory = NetMemAlloc(sizeof(ProtoDemanglerRefT), kDemanglerMemId, group, user);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(ProtoDemanglerRefT));
    ProtoDemanglerRefT* ref = static_cast<ProtoDemanglerRefT*>(memory);
    ref->memGroup = group;
    ref->memGroupUser = user;
    ref->http = ProtoHttpCreate(kResponseSize);
    if (ref->http == nullptr)
    {
        NetMemFree(ref, kDemanglerMemId, group, user);
        return nullptr;
    }
    ProtoHttpControl(ref->http, ProtoHttpSelector("keep"), 1, 0, nullptr);
    ProtoHttpControl(ref->http, ProtoHttpSelector("time"), kHttpTimeoutMs, 0, nullptr);
    NetStrNzCpy(ref->serverName, serverName != nullptr ? serverName : "", sizeof ref->serverName);
    NetStrNzCpy(ref->gameFeatureId, gameFeatureId != nullptr ? gameFeatureId : "", sizeof ref->gameFeatureId);
    NetStrNzCpy(ref->furtherText, furtherText != nullptr ? furtherText : "", sizeof ref->furtherText);
    ref->serverPort = uint32_t(serverPort);
    ref->responseKind = kDemanglerAnswerNone;
    ref->nextProbePort = ProbePortStart();
    ref->serverAddress = AddrFromText(ref->serverName);
    if (ref->serverAddress == 0 && ref->serverName[0] != '\0')
        ref->serverLookup = SocketLookup(ref->serverName, 5000);
    return ref;
}

void ProtoDemanglerConnect(ProtoDemanglerRefT* ref, int32_t port, const char* key)
{
    ref->myPort = uint32_t(port);
    StartConnect(ref, key);
}

void ProtoDemanglerConnectSocket(ProtoDemanglerRefT* ref, intptr_t osSocket, const char* key)
{
    CloseProbeSocket(ref);
    ref->adoptedSocket = SocketImport(osSocket);
    ref->myPort = 0;
    if (ref->adoptedSocket != nullptr)
    {
        sockaddr bound;
        SockaddrInit(&bound, AF_INET);
        if (SocketInfo(ref->adoptedSocket, NetSelector("bind"), 0, &bound, sizeof bound) == 0)
            ref->myPort = SockaddrInGetPort(&bound);
    }
    StartConnect(ref, key);
}

void ProtoDemanglerUpdate(ProtoDemanglerRefT* ref)
{
    if (ref->state == kDemanglerWaiting)
        UpdateWaiting(ref);
    else if (ref->state == kDemanglerReporting)
    {
        ProtoHttpUpdate(ref->http);
        const int32_t done = ProtoHttpStatus(ref->http, ProtoHttpSelector("done"), nullptr, 0);
        if (done != 0)
            ref->state = done > 0 && ProtoHttpStatus(ref->http, ProtoHttpSelector("code"), nullptr, 0) == 200
                             ? kDemanglerResult
                             : kDemanglerFailed;
    }
}

int32_t ProtoDemanglerComplete(ProtoDemanglerRefT* ref, int32_t* address, int32_t* port)
{
    if (ref->state == kDemanglerWaiting || ref->state == kDemanglerReporting)
        return 0;
    const bool ready = ref->state == kDemanglerResult;
    // A failure closes the probe socket too: nothing uses it once the attempt is over.
    CloseProbeSocket(ref);
    ref->state = kDemanglerIdle;
    if (!ready)
        return -1;
    if (address != nullptr)
        *address = int32_t(ref->resultAddress);
    if (port != nullptr)
        *port = int32_t(ref->resultPort);
    return 1;
}

int32_t ProtoDemanglerReport(ProtoDemanglerRefT* ref, int32_t result, int32_t latency)
{
    if (result != 0 && result != 1)
        return -1;
    char address[20];
    char url[256];
    char body[256];
    AddrToText(ref->myAddress, address, sizeof address);
    NetSnzPrintf(url, sizeof url, "http://%s:%d/%s", ref->serverName, int32_t(ref->serverPort), "connectionStatus");
    int32_t length = NetSnzPrintf(body, sizeof body, "myIP=%s&myPort=%d&version=1.0&status=%s&gameFeatureID=%s\n",
                                  address, int32_t(ref->resultPort), result == 0 ? "connected" : "failed",
                                  ref->gameFeatureId);
    if (latency >= 0)
        length += NetSnzPrintf(body + length, int32_t(sizeof body) - length, "&latency=%d", latency);
    NetSnzPrintf(ref->header, sizeof ref->header,
                 "Cookie: sessionID=%s\r\nContent-Type: application/x-www-form-urlencoded\r\n", ref->key);
    ProtoHttpControl(ref->http, ProtoHttpSelector("apnd"), 0, 0, ref->header);
    ref->reserved = 0;
    ref->state = ProtoHttpPost(ref->http, url, body, length, 0) >= 0 ? kDemanglerReporting : kDemanglerFailed;
    return 0;
}

int32_t ProtoDemanglerControl(ProtoDemanglerRefT* ref, uint32_t selector, int32_t value, void* /*pointer*/)
{
    if (selector == NetSelector("abrt"))
    {
        CloseProbeSocket(ref);
        ref->state = kDemanglerIdle;
        return 0;
    }
    if (selector == NetSelector("time"))
        return ProtoHttpControl(ref->http, ProtoHttpSelector("time"), value, 0, nullptr);
    return -1;
}

int32_t ProtoDemanglerStatus(ProtoDemanglerRefT* ref, uint32_t selector, void* buffer, int32_t size)
{
    if (selector == NetSelector("idle"))
        return ref->state == kDemanglerIdle ? 1 : 0;
    if (selector == NetSelector("time"))
        return ProtoHttpStatus(ref->http, ProtoHttpSelector("time"), buffer, size);
    return -1;
}

void ProtoDemanglerDestroy(ProtoDemanglerRefT* ref)
{
    if (ref == nullptr)
        return;
    CloseProbeSocket(ref);
    if (ref->serverLookup != nullptr)
        ref->serverLookup->Free(ref->serverLookup);
    ProtoHttpDestroy(ref->http);
    NetMemFree(ref, kDemanglerMemId, ref->memGroup, ref->memGroupUser);
}
