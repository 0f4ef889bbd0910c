#pragma once
// Port mapping on the local network's Internet gateway: found with an SSDP search, its device
// description read, and its WAN connection service driven with SOAP requests (the external
// address, a check for the game's UDP port mapping, adding or deleting it). One instance per
// process, shared by reference count; it runs from the NetConn idle list.
#include <cstdint>

#include "netsdk/base/net_lib.h"

struct ProtoUpnpRefT;

// Status bits ('stat').
constexpr uint32_t kUpnpStatusDatagram = 1;
constexpr uint32_t kUpnpStatusDescribed = 2;
constexpr uint32_t kUpnpStatusExternalAddr = 4;
constexpr uint32_t kUpnpStatusPortMapped = 8;
constexpr uint32_t kUpnpStatusMappingDeleted = 16;

// The one instance with one more reference, made on the first call; null when it cannot be made.
ProtoUpnpRefT* ProtoUpnpCreate();
// Drops a reference; the last one frees the instance.
void ProtoUpnpDestroy(ProtoUpnpRefT* ref);
ProtoUpnpRefT* ProtoUpnpGetRef();
void ProtoUpnpUpdate(ProtoUpnpRefT* ref);
// Settings 'extp', 'intp', 'host', 'ldur', 'port', 'spam', 'abrt'; commands 'macr' (a sequence:
// 'dscg', 'addp', 'upnp', 'test', or entries at pointer), 'disc', 'desc', 'sdsc', 'gvar',
// 'gadr', 'gprt', 'ggpt', 'aprt', 'dprt'. 0 when done or started, -1 when refused.
int32_t ProtoUpnpControl(ProtoUpnpRefT* ref, uint32_t selector, int32_t value, int32_t value2, const void* pointer);
int32_t ProtoUpnpStatus(ProtoUpnpRefT* ref, uint32_t selector, void* buffer, int32_t size);

// One entry of a caller's sequence for 'macr'; a zero selector ends it.
struct ProtoUpnpMacroEntry
{
    uint32_t selector;
    int32_t value;
    int32_t value2;
    const void* pointer;
};

// What a gateway's device description gives: its URL base, the WAN connection device's id and
// name ("maker model number"), and up to five of its connection services with absolute URLs.
constexpr int32_t kUpnpMaxServices = 5;
struct UpnpService
{
    char type[64];
    char scpdUrl[128];
    char controlUrl[256];
};
struct UpnpDescription
{
    char urlBase[64]; // read and written: the base the description's relative URLs join
    char deviceId[64];
    char deviceName[127];
    uint32_t serviceCount;
    UpnpService services[kUpnpMaxServices];
};

// An SSDP answer from sender (host order): 1 with the description URL and its base (scheme,
// host and port) when it is a WAN connection device's answer whose Location names the sender,
// at a private or loopback address; else 0.
int32_t ProtoUpnpParseAnswer(const char* text, uint32_t sender, char* url, int32_t urlSize, char* base,
                             int32_t baseSize);
// Reads a device description into out (its urlBase holding the base so far): the services found.
int32_t ProtoUpnpReadDescription(const char* text, UpnpDescription* out);
