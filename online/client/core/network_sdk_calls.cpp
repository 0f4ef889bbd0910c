/*
 * Sends the SDK calls through one replaceable table of function pointers, which networkSdk() looks
 * up at each call.
 */
#include "online/client/core/network_sdk_calls.h"

#include "netsdk/base/net_conn.h"
#include "netsdk/base/net_lib.h"
#include "netsdk/proto/proto_upnp.h"

namespace Fenra
{
namespace
{
int32_t SdkConnect(const char* parameters)
{
    return NetConnConnect(nullptr, parameters, 0);
}

// Entries are matched by position, so their order must follow the struct's fields.
const NetworkSdkCalls kSdkCalls = {
    &SdkConnect,    &NetConnDisconnect, &NetConnIdle,      &NetConnStatus,    &NetConnMacAddress,
    &ProtoUpnpCreate, &ProtoUpnpStatus, &ProtoUpnpDestroy, &NetMemGroupPush, &NetMemGroupPop,
};

const NetworkSdkCalls* g_networkSdkCalls = &kSdkCalls;
} // namespace

const NetworkSdkCalls& networkSdk()
{
    return *g_networkSdkCalls;
}

void setNetworkSdkCalls(const NetworkSdkCalls* calls)
{
    // Only the pointer is kept: the table must outlive its use.
    g_networkSdkCalls = calls != nullptr ? calls : &kSdkCalls;
}
} // namespace Fenra
