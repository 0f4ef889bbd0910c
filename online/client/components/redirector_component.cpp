/*
 * Turns a redirector answer into a host string and gives the component its factory and name
 * lookups. The factory reaches managers by two routes, addComponent for one manager and
 * createComponent for every user of a hub. Both pass the same create function and the same
 * kComponentId.
 */
#include "online/client/components/redirector_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/group_allocator.h"
#include "online/client/core/locale_texts.h"

#include <cstdio>

namespace Fenra
{
namespace
{
// The low half of each code is kComponentId and the high half numbers the error: 0x000A0005 is
// error 10 of component 5.
const CodeName kRedirectorErrors[] = {
    {0x00010005u, "REDIRECTOR_SERVER_NOT_FOUND"},
    {0x00020005u, "REDIRECTOR_NO_SERVER_CAPACITY"},
    {0x00030005u, "REDIRECTOR_NO_MATCHING_INSTANCE"},
    {0x00040005u, "REDIRECTOR_SERVER_NAME_ALREADY_IN_USE"},
    {0x00050005u, "REDIRECTOR_CLIENT_NOT_COMPATIBLE"},
    {0x00060005u, "REDIRECTOR_CLIENT_UNKNOWN"},
    {0x00070005u, "REDIRECTOR_UNKNOWN_CONNECTION_PROFILE"},
    {0x00080005u, "REDIRECTOR_SERVER_SUNSET"},
    {0x00090005u, "REDIRECTOR_SERVER_DOWN"},
    {0x000A0005u, "REDIRECTOR_INVALID_PARAMETER"},
};

} // namespace

namespace Redirector
{
FENRA_TDF_ENUM_MAP_OF(ServerAddressType, {"INTERNAL_IPPORT", INTERNAL_IPPORT},
                      {"EXTERNAL_IPPORT", EXTERNAL_IPPORT}, {"XBOX_SERVER_ADDRESS", XBOX_SERVER_ADDRESS})

void serverInstanceHost(const ServerInstanceInfo& answer, char* output, size_t size)
{
    if (output == nullptr || size == 0)
        return;
    // Written before the answer is read, so the early return below still leaves a terminated
    // string.
    output[0] = 0;
    const IpAddress* address = answer.getAddress().getIpAddress();
    if (address == nullptr)
        return;
    if (address->getHostname().c_str()[0] != 0)
    {
        // A host name longer than size - 1 characters is cut to fit and still terminated. The port
        // is not written with it.
        std::snprintf(output, size, "%s", address->getHostname().c_str());
        return;
    }
    InetAddress(address->getIp(), address->getPort()).toString(output, size);
}
} // namespace Redirector

Component* RedirectorComponent::create(ComponentManager& manager)
{
    return newInDefaultGroup<RedirectorComponent>(&manager);
}

void RedirectorComponent::addComponent(ComponentManager& manager)
{
    manager.addComponent(Redirector::kComponentId, &create);
}

void RedirectorComponent::createComponent(FenraHub* hub)
{
    addComponentToEveryUser(hub, Redirector::kComponentId, &create);
}

const char* RedirectorComponent::getCommandName(uint16_t commandId) const
{
    return commandId == Redirector::kGetServerInstance ? "getServerInstance" : "";
}

const char* RedirectorComponent::getErrorName(int32_t error) const
{
    // The table holds unsigned codes, so the signed error is converted to the same 32 bits before
    // the lookup.
    return findCodeName(kRedirectorErrors, uint32_t(error));
}
} // namespace Fenra
