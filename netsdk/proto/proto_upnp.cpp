#include "netsdk/proto/proto_upnp.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/base/net_string.h"
#include "netsdk/base/socket_layer.h"
#include "netsdk/proto/proto_http.h"
#include "netsdk/proto/proto_udp.h"
#include "netsdk/proto/xml_reader.h"

namespace
{
constexpr uint32_t kUpnpMemId = NetSelector("pupp");
constexpr uint32_t kSearchPeriodMs = 15000;
constexpr int32_t kDatagramSize = 1024;

const char kSearch[] = "M-SEARCH * HTTP/1.1\r\n"
                       "Host:239.255.255.250:1900\r\n"
                       "ST:urn:schemas-upnp-org:device:WANConnectionDevice:1\r\n"
                       "Man:\"ssdp:discover\"\r\n"
                       "MX:3\r\n"
                       "\r\n";
// Sent with its terminating zero, as gateways have always been sent it: 132 bytes.
static_assert(sizeof(kSearch) == 132);

enum Command : uint32_t
{
    kCmdIdle = 0,
    kCmdDiscover = 1,
    kCmdDescribe = 2,
    kCmdServiceDesc = 3,
    kCmdQueryVariable = 4,
    kCmdExternalAddr = 5,
    kCmdMappingCheck = 6,
    kCmdDelete = 7,
    kCmdAdd = 8,
};
const char* const kCommandCodes[] = {"idle", "disc", "desc", "sdsc", "gvar", "gadr", "gprt", "dprt", "aprt"};

using Entry = ProtoUpnpMacroEntry;
constexpr Entry Step(const char (&selector)[5], int32_t value = 0)
{
    return Entry{NetSelector(selector), value, 0, nullptr};
}
const Entry kDiscoverGateway[] = {Step("disc"), Step("desc"), Step("gadr"), Entry{}};
const Entry kAddPort[] = {Step("gprt"), Step("aprt"), Entry{}};
const Entry kFullMapping[] = {Step("disc"), Step("desc"), Step("gadr"), Step("gprt"), Step("aprt"), Entry{}};
const Entry kTestRun[] = {Step("disc"), Step("desc"), Step("sdsc"), Step("gadr"), Step("gprt"), Step("aprt"),
                          Step("dprt"), Step("host", 0), Step("aprt"), Step("gprt"), Step("dprt"), Step("host", -1),
                          Step("extp", 0), Step("aprt"), Step("gprt"), Step("dprt"), Step("extp", 3000),
                          Step("aprt"), Step("gprt"), Step("dprt"), Entry{}};
} // namespace

struct ProtoUpnpRefT
{
    uint32_t refCount;
    uint32_t memGroup;
    uintptr_t memGroupUser;
    ProtoUdp* ssdp;
    ProtoHttpRefT* http;
    uint32_t localAddress;
    uint32_t lastSearch;
    sockaddr ssdpDestination;
    uint32_t status;
    uint32_t serviceIndex;
    char descriptionUrl[128];
    UpnpDescription description; // URL base, device id and name, services
    uint8_t found;
    uint32_t externalAddress;
    uint32_t entryClient;
    uint32_t entryPort;
    char entryDescription[32];
    uint8_t entryEnabled;
    uint32_t command;
    uint32_t requestLength;
    uint32_t errorCode;
    uint32_t remoteHost;
    uint32_t externalPort;
    uint32_t internalPort;
    uint32_t leaseDuration;
    const Entry* macro;
    const Entry* macroStep; // the step run last
    uint8_t responsePending;
    uint8_t enabled;
    uint8_t mappingExists;
    uint8_t verbosity;
    uint8_t ssdpBound;
    uint8_t deleteTried; // an add found a mapping and deleted it first
    char action[64];
    char request[2048];
    char response[16384];
};

namespace
{
ProtoUpnpRefT* g_upnp = nullptr;

void UpnpIdleUpdate(void* reference, uint32_t)
{
    ProtoUpnpUpdate(static_cast<ProtoUpnpRefT*>(reference));
}

bool StartsNoCase(const char* text, const char* prefix)
{
    return strncasecmp(text, prefix, std::strlen(prefix)) == 0;
}

// 10/8, 172.16/12, 192.168/16, link-local 169.254/16 and loopback: a gateway on this network.
bool PrivateAddress(uint32_t address)
{
    return (address >> 24) == 10 || (address >> 20) == 0xAC1 || (address >> 16) == 0xC0A8 ||
           (address >> 16) == 0xA9FE || (address >> 24) == 127;
}

void DottedOrEmpty(uint32_t address, char* buffer, int32_t size)
{
    buffer[0] = 0;
    if (address != 0 && address != 0xFFFFFFFFu)
        AddrToText(address, buffer, size);
}

// A URL of the description made absolute against the URL base.
void Absolute(const UpnpDescription* ref, const char* value, char* out, int32_t size)
{
    if (StartsNoCase(value, "http"))
    {
        NetStrNzCpy(out, value, size);
        return;
    }
    NetSnzPrintf(out, size, "%s%s%s", ref->urlBase, value[0] == '/' ? "" : "/", value);
}

// Sends action to the current service with the (name, value) arguments.
void SendSoap(ProtoUpnpRefT* ref, const char* action, const char* const (*args)[2], int32_t count)
{
    const UpnpService& service = ref->description.services[ref->serviceIndex];
    NetStrNzCpy(ref->action, action, sizeof ref->action);
    char* out = ref->request;
    const int32_t size = int32_t(sizeof ref->request);
    int32_t length = NetSnzPrintf(out, size,
                                  "<s:Envelope s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\" "
                                  "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\r\n <s:Body>\r\n"
                                  "  <u:%s xmlns:u=\"%s\">\r\n",
                                  action, service.type);
    for (int32_t i = 0; i < count && length < size; ++i)
    {
        if (args[i][1][0] == 0)
            length += NetSnzPrintf(out + length, size - length, "   <%s />\r\n", args[i][0]);
        else
            length += NetSnzPrintf(out + length, size - length, "   <%s>%s</%s>\r\n", args[i][0], args[i][1],
                                   args[i][0]);
    }
    if (length < size)
        length += NetSnzPrintf(out + length, size - length, "  </u:%s>\r\n </s:Body>\r\n</s:Envelope>\r\n\r\n", action);
    ref->requestLength = uint32_t(std::strlen(out));
    char headers[256];
    NetSnzPrintf(headers, sizeof headers,
                 "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPAction: \"%s#%s\"\r\nCache-Control: no-cache\r\n",
                 service.type, action);
    ProtoHttpControl(ref->http, NetSelector("apnd"), 0, 0, headers);
    ref->response[0] = 0;
    ref->responsePending = 1;
    if (ProtoHttpPost(ref->http, service.controlUrl, out, int32_t(ref->requestLength), 0) < 0)
        ref->responsePending = 0;
}

void SendGet(ProtoUpnpRefT* ref, const char* action, const char* url)
{
    NetStrNzCpy(ref->action, action, sizeof ref->action);
    ProtoHttpControl(ref->http, NetSelector("apnd"), 0, 0, "");
    ref->response[0] = 0;
    ref->responsePending = 1;
    if (ProtoHttpGet(ref->http, url, 0) < 0)
        ref->responsePending = 0;
}

void SendPortArgs(ProtoUpnpRefT* ref, const char* action)
{
    char host[20];
    char port[12];
    DottedOrEmpty(ref->remoteHost, host, sizeof host);
    NetSnzPrintf(port, sizeof port, "%u", ref->externalPort);
    const char* const args[][2] = {{"NewRemoteHost", host}, {"NewExternalPort", port}, {"NewProtocol", "UDP"}};
    SendSoap(ref, action, args, 3);
}

void SendAdd(ProtoUpnpRefT* ref)
{
    char host[20];
    char client[20];
    char external[12];
    char internal[12];
    char enabled[4];
    char lease[12];
    DottedOrEmpty(ref->remoteHost, host, sizeof host);
    AddrToText(ref->localAddress, client, sizeof client);
    NetSnzPrintf(external, sizeof external, "%u", ref->externalPort);
    NetSnzPrintf(internal, sizeof internal, "%u", ref->internalPort);
    NetSnzPrintf(enabled, sizeof enabled, "%u", ref->enabled);
    NetSnzPrintf(lease, sizeof lease, "%u", ref->leaseDuration);
    const char* const args[][2] = {{"NewRemoteHost", host},
                                   {"NewExternalPort", external},
                                   {"NewProtocol", "UDP"},
                                   {"NewInternalPort", internal},
                                   {"NewInternalClient", client},
                                   {"NewEnabled", enabled},
                                   {"NewPortMappingDescription", "Ot Tunnel"},
                                   {"NewLeaseDuration", lease}};
    ref->command = kCmdAdd;
    SendSoap(ref, "AddPortMapping", args, 8);
}

void SendExternalAddr(ProtoUpnpRefT* ref)
{
    ref->command = kCmdExternalAddr;
    SendSoap(ref, "GetExternalIPAddress", nullptr, 0);
}

} // namespace

int32_t ProtoUpnpParseAnswer(const char* text, uint32_t sender, char* url, int32_t urlSize, char* base,
                             int32_t baseSize)
{
    if (text == nullptr || url == nullptr || base == nullptr || urlSize < 1 || baseSize < 1 ||
        std::strncmp(text, "HTTP", 4) != 0 ||
        NetStrIStr(text, "urn:schemas-upnp-org:device:wanconnectiondevice") == nullptr)
        return 0;
    const char* location = NetStrIStr(text, "Location:");
    if (location == nullptr)
        return 0;
    location += 9;
    while (*location == ' ' || *location == '\t')
        ++location;
    char found[128];
    int32_t length = 0;
    while (location[length] != 0 && location[length] != '\r' && location[length] != '\n' && length < 127)
    {
        found[length] = location[length];
        ++length;
    }
    found[length] = 0;
    // The description must come from the machine that answered, on this network: an answer
    // naming some other host would send our requests wherever it liked.
    char scheme[8];
    char host[64];
    int32_t port = 0;
    int32_t secure = 0;
    ProtoHttpUrlParse(found, scheme, sizeof scheme, host, sizeof host, &port, &secure);
    const uint32_t address = AddrFromText(host);
    if (address == 0 || address != sender || !PrivateAddress(address))
        return 0;
    NetStrNzCpy(url, found, urlSize);
    const char* slashes = std::strstr(found, "//");
    const char* end = std::strchr(slashes != nullptr ? slashes + 2 : found, '/');
    const int32_t baseLength = end != nullptr ? int32_t(end - found) : length;
    NetStrNzCpy(base, found, baseLength + 1 < baseSize ? baseLength + 1 : baseSize);
    return 1;
}

namespace
{
void Discover(ProtoUpnpRefT* ref)
{
    const uint32_t now = NetTick();
    if (now - ref->lastSearch >= kSearchPeriodMs)
    {
        if (!ref->ssdpBound)
            ref->ssdpBound = ProtoUdpBind(ref->ssdp, 0) == 0 ? 1 : 0;
        ProtoUdpSendTo(ref->ssdp, kSearch, int32_t(sizeof kSearch), &ref->ssdpDestination);
        ref->lastSearch += kSearchPeriodMs;
        if (now - ref->lastSearch >= kSearchPeriodMs)
            ref->lastSearch = now;
    }
    ProtoUdpUpdate(ref->ssdp);
    char datagram[kDatagramSize + 1];
    sockaddr from{};
    const int32_t length = ProtoUdpRecvFrom(ref->ssdp, datagram, kDatagramSize, &from);
    if (length <= 0)
        return;
    datagram[length] = 0;
    ref->status |= kUpnpStatusDatagram;
    if (ProtoUpnpParseAnswer(datagram, SockaddrInGetAddr(&from), ref->descriptionUrl, sizeof ref->descriptionUrl,
                             ref->description.urlBase, sizeof ref->description.urlBase))
    {
        ref->found = 1;
        ref->command = kCmdIdle;
    }
}

} // namespace

int32_t ProtoUpnpReadDescription(const char* text, UpnpDescription* ref)
{
    if (text == nullptr || ref == nullptr)
        return 0;
    char base[64];
    if (XmlContentText(XmlFindElement(text, "root.URLBase"), base, sizeof base, nullptr) > 0)
    {
        const size_t n = std::strlen(base);
        if (n > 0 && base[n - 1] == '/')
            base[n - 1] = 0;
        NetStrNzCpy(ref->urlBase, base, sizeof ref->urlBase);
    }
    // Depth first through the device tree to the first WAN connection device.
    const char* device = XmlFindElement(text, "root.device");
    const char* stack[8];
    int32_t depth = 0;
    while (device != nullptr)
    {
        char type[128];
        XmlContentText(XmlFindElement(device, ".deviceType"), type, sizeof type, "");
        if (std::strstr(type, "WANConnectionDevice") != nullptr)
            break;
        const char* child = XmlFindElement(device, ".deviceList.device");
        if (child != nullptr && depth < 8)
        {
            stack[depth++] = device;
            device = child;
            continue;
        }
        device = XmlNextElement(device);
        while (device == nullptr && depth > 0)
            device = XmlNextElement(stack[--depth]);
    }
    if (device == nullptr)
        return 0;
    XmlContentText(XmlFindElement(device, ".UDN"), ref->deviceId, sizeof ref->deviceId, "");
    char maker[64];
    char model[64];
    char number[64];
    XmlContentText(XmlFindElement(device, ".manufacturer"), maker, sizeof maker, "");
    XmlContentText(XmlFindElement(device, ".modelName"), model, sizeof model, "");
    XmlContentText(XmlFindElement(device, ".modelNumber"), number, sizeof number, "");
    NetSnzPrintf(ref->deviceName, sizeof ref->deviceName, "%s %s %s", maker, model, number);
    ref->serviceCount = 0;
    for (const char* service = XmlFindElement(device, ".serviceList.service");
         service != nullptr && ref->serviceCount < kUpnpMaxServices; service = XmlNextElement(service))
    {
        UpnpService& out = ref->services[ref->serviceCount];
        XmlContentText(XmlFindElement(service, ".serviceType"), out.type, sizeof out.type, "");
        if (NetStrIStr(out.type, "connection") == nullptr)
            continue;
        char url[256];
        XmlContentText(XmlFindElement(service, ".controlURL"), url, sizeof url, "");
        Absolute(ref, url, out.controlUrl, sizeof out.controlUrl);
        XmlContentText(XmlFindElement(service, ".SCPDURL"), url, sizeof url, "");
        Absolute(ref, url, out.scpdUrl, sizeof out.scpdUrl);
        ++ref->serviceCount;
    }
    return int32_t(ref->serviceCount);
}

namespace
{

// The answer to the request in flight, once all of it is in.
void TakeResponse(ProtoUpnpRefT* ref)
{
    ProtoHttpUpdate(ref->http);
    const int32_t length = ProtoHttpRecvAll(ref->http, ref->response, int32_t(sizeof ref->response));
    if (length == PROTOHTTP_RECVWAIT)
        return;
    ref->responsePending = 0;
    if (length < 0)
        ref->response[0] = 0;
    const int32_t code = length >= 0 ? ProtoHttpStatus(ref->http, NetSelector("code"), nullptr, 0) : -1;
    const bool ok = code == 200;
    ref->errorCode = 0;
    if (code == 500)
    {
        const char* error = XmlFindElement(ref->response, "%*:Envelope.%*:Body.%*:Fault.detail.UPnPError");
        ref->errorCode = uint32_t(XmlContentInteger(XmlFindElement(error, ".errorCode"), 0));
    }
    const uint32_t command = ref->command;
    ref->command = kCmdIdle;
    const char* body = "%*:Envelope.%*:Body.";
    char path[96];
    switch (command)
    {
    case kCmdDescribe:
        if (ok && length > 0 && ProtoUpnpReadDescription(ref->response, &ref->description) > 0)
            ref->status |= kUpnpStatusDescribed;
        break;
    case kCmdExternalAddr:
    {
        NetSnzPrintf(path, sizeof path, "%s%%*:GetExternalIPAddressResponse", body);
        const char* answer = ok ? XmlFindElement(ref->response, path) : nullptr;
        const uint32_t address = XmlContentAddress(XmlFindElement(answer, ".NewExternalIPAddress"), 0);
        if (address != 0)
        {
            ref->externalAddress = address;
            ref->status |= kUpnpStatusExternalAddr;
        }
        else if (ref->serviceIndex + 1 < ref->description.serviceCount)
        {
            ++ref->serviceIndex;
            SendExternalAddr(ref);
        }
        break;
    }
    case kCmdMappingCheck:
        if (ok)
        {
            NetSnzPrintf(path, sizeof path, "%s%%*:GetSpecificPortMappingEntryResponse", body);
            const char* answer = XmlFindElement(ref->response, path);
            char client[20];
            XmlContentText(XmlFindElement(answer, ".NewInternalClient"), client, sizeof client, "");
            ref->entryClient = AddrFromText(client);
            ref->entryPort = uint32_t(XmlContentInteger(XmlFindElement(answer, ".NewInternalPort"), 0));
            ref->entryEnabled = uint8_t(XmlContentInteger(XmlFindElement(answer, ".NewEnabled"), 0));
            XmlContentText(XmlFindElement(answer, ".NewPortMappingDescription"), ref->entryDescription,
                           sizeof ref->entryDescription, "");
            ref->mappingExists = 1;
        }
        else if (ref->errorCode == 714 || ref->errorCode == 501)
            ref->mappingExists = 0;
        break;
    case kCmdDelete:
        if (ok)
        {
            ref->status |= kUpnpStatusMappingDeleted;
            ref->mappingExists = 0;
        }
        else if (ref->errorCode == 714)
            ref->mappingExists = 0;
        break;
    case kCmdAdd:
        if (ok)
            ref->status |= kUpnpStatusPortMapped;
        else if (ref->errorCode == 716)
            break;
        else if (ref->errorCode == 725)
        {
            // Only once: a gateway that refuses the unlimited lease too is given up on.
            if (ref->leaseDuration != 0)
            {
                ref->leaseDuration = 0;
                SendAdd(ref);
            }
        }
        else if (ref->errorCode == 726)
        {
            if (ref->remoteHost != 0)
            {
                ref->remoteHost = 0;
                SendAdd(ref);
            }
        }
        else if (ref->leaseDuration != 0)
        {
            ref->leaseDuration = 0;
            SendAdd(ref);
        }
        else if (ref->remoteHost != 0)
        {
            ref->remoteHost = 0;
            SendAdd(ref);
        }
        break;
    default:
        break;
    }
}
} // namespace

ProtoUpnpRefT* ProtoUpnpCreate()
{
    if (g_upnp != nullptr)
    {
        ++g_upnp->refCount;
        return g_upnp;
    }
    uint32_t group = 0;
    uintptr_t user = 0;
    NetMemGroupQuery(&group, &user);
    void* memory = NetMemAlloc(sizeof(ProtoUpnpRefT), kUpnpMemId, group, user);
    if (memory == nullptr)
        return nullptr;
    std::memset(memory, 0, sizeof(ProtoUpnpRefT));
    ProtoUpnpRefT* ref = static_cast<ProtoUpnpRefT*>(memory);
    ref->refCount = 1;
    ref->memGroup = group;
    ref->memGroupUser = user;
    ref->ssdp = ProtoUdpCreate(kDatagramSize, 8);
    ref->http = ProtoHttpCreate(1024);
    if (ref->ssdp == nullptr || ref->http == nullptr)
    {
        ProtoUdpDestroy(ref->ssdp);
        ProtoHttpDestroy(ref->http);
        NetMemFree(ref, kUpnpMemId, group, user);
        return nullptr;
    }
    ProtoHttpControl(ref->http, NetSelector("spam"), 0, 0, nullptr);
    SockaddrInit(&ref->ssdpDestination, AF_INET);
    SockaddrInSetPort(&ref->ssdpDestination, 1900);
    SockaddrInSetAddr(&ref->ssdpDestination, 0xEFFFFFFAu);
    ref->remoteHost = 0xFFFFFFFFu;
    ref->externalPort = 3658;
    ref->internalPort = 3658;
    ref->leaseDuration = 14400;
    ref->enabled = 1;
    g_upnp = ref;
    NetConnIdleAdd(UpnpIdleUpdate, ref);
    return ref;
}

void ProtoUpnpDestroy(ProtoUpnpRefT* ref)
{
    if (ref == nullptr || ref != g_upnp || --ref->refCount > 0)
        return;
    NetConnIdleDel(UpnpIdleUpdate, ref);
    ProtoHttpDestroy(ref->http);
    ProtoUdpDestroy(ref->ssdp);
    g_upnp = nullptr;
    NetMemFree(ref, kUpnpMemId, ref->memGroup, ref->memGroupUser);
}

ProtoUpnpRefT* ProtoUpnpGetRef()
{
    return g_upnp;
}

void ProtoUpnpUpdate(ProtoUpnpRefT* ref)
{
    if (ref == nullptr)
        return;
    if (ref->command == kCmdIdle && !ref->responsePending && ref->macro != nullptr)
    {
        const Entry* step = ref->macro;
        if (step->selector == 0)
            ref->macro = nullptr;
        else
        {
            ref->macroStep = step;
            ++ref->macro;
            ProtoUpnpControl(ref, step->selector, step->value, step->value2, step->pointer);
        }
    }
    if (ref->command == kCmdDiscover)
        Discover(ref);
    else if (ref->responsePending)
        TakeResponse(ref);
    else if (ref->command != kCmdIdle)
        ref->command = kCmdIdle; // the request could not be started
}

int32_t ProtoUpnpControl(ProtoUpnpRefT* ref, uint32_t selector, int32_t value, int32_t, const void* pointer)
{
    if (ref == nullptr)
        return -1;
    switch (selector)
    {
    case NetSelector("abrt"):
        ref->command = kCmdIdle;
        ref->responsePending = 0;
        return 0;
    case NetSelector("extp"):
        ref->externalPort = uint32_t(value);
        return 0;
    case NetSelector("intp"):
        ref->internalPort = uint32_t(value);
        return 0;
    case NetSelector("host"):
        ref->remoteHost = uint32_t(value);
        return 0;
    case NetSelector("ldur"):
        ref->leaseDuration = uint32_t(value);
        return 0;
    case NetSelector("port"):
        ref->externalPort = ref->internalPort = uint32_t(value);
        return 0;
    case NetSelector("spam"):
        ref->verbosity = uint8_t(value);
        ProtoHttpControl(ref->http, selector, value, 0, nullptr);
        return 0;
    default:
        break;
    }
    if (ref->command != kCmdIdle || ref->responsePending)
        return -1;
    if (selector == NetSelector("macr"))
    {
        const uint32_t name = uint32_t(value);
        if (name == NetSelector("dscg"))
            ref->macro = kDiscoverGateway;
        else if (name == NetSelector("addp"))
            ref->macro = kAddPort;
        else if (name == NetSelector("upnp"))
            ref->macro = kFullMapping;
        else if (name == NetSelector("test"))
            ref->macro = kTestRun;
        else if (pointer != nullptr)
            ref->macro = static_cast<const Entry*>(pointer);
        else
            return -1;
        ref->macroStep = nullptr;
        ProtoUpnpUpdate(ref);
        return 0;
    }
    if (selector == NetSelector("disc"))
    {
        ref->descriptionUrl[0] = 0;
        ref->description.urlBase[0] = 0;
        ref->description.deviceId[0] = 0;
        ref->description.deviceName[0] = 0;
        ref->found = 0;
        ref->description.serviceCount = 0;
        ref->status = 0;
        ref->serviceIndex = 0;
        ref->lastSearch = NetTick() - kSearchPeriodMs;
        ref->command = kCmdDiscover;
        return 0;
    }
    if (!ref->found)
        return -1;
    if (selector == NetSelector("desc"))
    {
        ref->command = kCmdDescribe;
        SendGet(ref, "Description", ref->descriptionUrl);
        return 0;
    }
    if (ref->description.serviceCount == 0)
        return -1;
    switch (selector)
    {
    case NetSelector("aprt"):
        if (ref->localAddress == 0)
            ref->localAddress = uint32_t(NetConnStatus(NetSelector("addr"), 0, nullptr, 0));
        if (ref->mappingExists && !ref->deleteTried)
        {
            // Delete the old mapping first, then come back to this add.
            ref->deleteTried = 1;
            if (ref->macro != nullptr && ref->macroStep != nullptr && ref->macro == ref->macroStep + 1)
                ref->macro = ref->macroStep;
            ref->command = kCmdDelete;
            SendPortArgs(ref, "DeletePortMapping");
            return 0;
        }
        ref->deleteTried = 0;
        SendAdd(ref);
        return 0;
    case NetSelector("dprt"):
        ref->command = kCmdDelete;
        SendPortArgs(ref, "DeletePortMapping");
        return 0;
    case NetSelector("gadr"):
        SendExternalAddr(ref);
        return 0;
    case NetSelector("ggpt"):
    {
        char index[12];
        NetSnzPrintf(index, sizeof index, "%d", value);
        const char* const args[][2] = {{"NewPortMappingIndex", index}};
        ref->command = kCmdMappingCheck;
        SendSoap(ref, "GetGenericPortMappingEntry", args, 1);
        return 0;
    }
    case NetSelector("gprt"):
        ref->command = kCmdMappingCheck;
        SendPortArgs(ref, "GetSpecificPortMappingEntry");
        return 0;
    case NetSelector("gvar"):
    {
        const char* const args[][2] = {{"varName", pointer != nullptr ? static_cast<const char*>(pointer) : ""}};
        ref->command = kCmdQueryVariable;
        SendSoap(ref, "QueryStateVariable", args, 1);
        return 0;
    }
    case NetSelector("sdsc"):
        ref->command = kCmdServiceDesc;
        SendGet(ref, "ServiceDesc", ref->description.services[ref->serviceIndex].scpdUrl);
        return 0;
    default:
        return -1;
    }
}

int32_t ProtoUpnpStatus(ProtoUpnpRefT* ref, uint32_t selector, void* buffer, int32_t size)
{
    if (ref == nullptr)
        return -1;
    auto copy = [&](const char* text) {
        if (buffer != nullptr && size > 0)
            NetStrNzCpy(static_cast<char*>(buffer), text, size);
        return 0;
    };
    switch (selector)
    {
    case NetSelector("body"):
        return copy(ref->response);
    case NetSelector("rbdy"):
        return copy(ref->request);
    case NetSelector("ctrl"):
    {
        const char* code = kCommandCodes[ref->command <= kCmdAdd ? ref->command : 0];
        return int32_t((uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
                       (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3])));
    }
    case NetSelector("disc"):
        return ref->found;
    case NetSelector("dnam"):
        return copy(ref->description.deviceName);
    case NetSelector("durn"):
        return copy(ref->description.deviceId);
    case NetSelector("extn"):
        return int32_t(ref->externalAddress);
    case NetSelector("extp"):
        return int32_t(ref->externalPort);
    case NetSelector("intp"):
        return int32_t(ref->internalPort);
    case NetSelector("idle"):
        return ref->command == kCmdIdle ? 1 : 0;
    case NetSelector("macr"):
        if (ref->macro == nullptr || ref->macroStep == nullptr)
            return 0;
        copy(ref->action);
        return int32_t(ref->macroStep->selector);
    case NetSelector("stat"):
        return int32_t(ref->status);
    default:
        return ProtoHttpStatus(ref->http, selector, buffer, size);
    }
}
