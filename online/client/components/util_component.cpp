/*
 * Holds the name tables of the Util component and the two ways to add it to component managers.
 * The lookups search the tables through findCodeName, and both ways of adding pass the component
 * id together with create as the factory.
 */
#include "online/client/components/util_component.h"

#include "online/client/components/component_names.h"
#include "online/client/core/group_allocator.h"

namespace Fenra
{
namespace
{
// The ids repeat the Command enum of the header as plain numbers, so a new command needs an entry
// in both places.
const CodeName kUtilCommands[] = {
    {1, "fetchClientConfig"},
    {2, "ping"},
    {3, "setClientData"},
    {4, "localizeStrings"},
    {5, "getTelemetryServer"},
    {6, "getTickerServer"},
    {7, "preAuth"},
    {8, "postAuth"},
    {10, "userSettingsLoad"},
    {11, "userSettingsSave"},
    {12, "userSettingsLoadAll"},
    {20, "filterForProfanity"},
    {21, "fetchQosConfig"},
    {22, "setClientMetrics"},
    {23, "setConnectionState"},
    {24, "getPssConfig"},
    {25, "getUserOptions"},
    {26, "setUserOptions"},
};

// The low 16 bits are the component id, 9, and the upper ones the error's number: 0x00640009 is
// error 100 of Util.
const CodeName kUtilErrors[] = {
    {0x00640009u, "UTIL_CONFIG_NOT_FOUND"},
    {0x00910009u, "UTIL_PSS_NO_SERVERS_AVAILABLE"},
    {0x00960009u, "UTIL_TELEMETRY_NO_SERVERS_AVAILABLE"},
    {0x00970009u, "UTIL_TELEMETRY_OUT_OF_MEMORY"},
    {0x00980009u, "UTIL_TELEMETRY_KEY_TOO_LONG"},
    {0x00990009u, "UTIL_TELEMETRY_INVALID_MAC_ADDRESS"},
    {0x009B0009u, "UTIL_TICKER_NO_SERVERS_AVAILABLE"},
    {0x009C0009u, "UTIL_TICKER_KEY_TOO_LONG"},
    {0x00C80009u, "UTIL_USS_RECORD_NOT_FOUND"},
    {0x00C90009u, "UTIL_USS_TOO_MANY_KEYS"},
    {0x00CA0009u, "UTIL_USS_DB_ERROR"},
    {0x00FA0009u, "UTIL_USS_USER_NO_EXTENDED_DATA"},
};
} // namespace

namespace Util
{
// Placed in Util, where the header declares tdfEnumMapOf for both enums; a new enum value needs
// its row here.
FENRA_TDF_ENUM_MAP_OF(TelemetryOpt, {"TELEMETRY_OPT_OUT", TELEMETRY_OPT_OUT},
                      {"TELEMETRY_OPT_IN", TELEMETRY_OPT_IN})

FENRA_TDF_ENUM_MAP_OF(FilterResult, {"FILTER_RESULT_PASSED", FILTER_RESULT_PASSED},
                      {"FILTER_RESULT_OFFENSIVE", FILTER_RESULT_OFFENSIVE},
                      {"FILTER_RESULT_UNPROCESSED", FILTER_RESULT_UNPROCESSED},
                      {"FILTER_RESULT_STRING_TOO_LONG", FILTER_RESULT_STRING_TOO_LONG},
                      {"FILTER_RESULT_OTHER", FILTER_RESULT_OTHER})
} // namespace Util

Component* UtilComponent::create(ComponentManager& manager)
{
    return newInDefaultGroup<UtilComponent>(&manager);
}

void UtilComponent::addToComponentManager(ComponentManager& manager)
{
    manager.addComponent(Util::kComponentId, &create);
}

void UtilComponent::createComponent(FenraHub* hub)
{
    addComponentToEveryUser(hub, Util::kComponentId, &create);
}

const char* UtilComponent::getCommandName(uint16_t commandId) const
{
    return findCodeName(kUtilCommands, commandId);
}

const char* UtilComponent::getErrorName(int32_t error) const
{
    // The cast gives the signed code the unsigned type of the table without changing its bits.
    return findCodeName(kUtilErrors, uint32_t(error));
}
} // namespace Fenra
