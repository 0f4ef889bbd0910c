#pragma once
#include <cstdint>

struct ProtoUpnpRefT;

// The networking SDK's calls the connection work makes: bringing the network up and down, its
// status, the machine's hardware address and the gateway's name. The SDK's own by default; the
// online client's tests hand in a scripted table.
namespace Fenra
{
struct NetworkSdkCalls
{
    int32_t (*connect)(const char* parameters);
    int32_t (*disconnect)();
    void (*idle)();
    int32_t (*status)(uint32_t selector, int32_t value, void* buffer, int32_t size);
    // '$' and twelve lower-case hex digits, or "".
    const char* (*macAddress)();
    ProtoUpnpRefT* (*upnpCreate)();
    int32_t (*upnpStatus)(ProtoUpnpRefT* ref, uint32_t selector, void* buffer, int32_t size);
    void (*upnpDestroy)(ProtoUpnpRefT* ref);
    void (*memGroupPush)(uint32_t group, uintptr_t userData);
    void (*memGroupPop)();
};

const NetworkSdkCalls& networkSdk();
// Null puts the SDK's own calls back.
void setNetworkSdkCalls(const NetworkSdkCalls* calls);
} // namespace Fenra
