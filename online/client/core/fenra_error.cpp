/*
 * Turns error codes into names for logs and tests. A code holds its error number in the high half
 * and a component id in the low half; codes with a low half of 0 are looked up in two tables by
 * position, and what the tables do not name is asked of the component. Adapter results are small
 * numbers that index their own table directly.
 */
#include "online/client/core/fenra_error.h"

#include "online/client/core/component_manager.h"

namespace Fenra
{
namespace
{
constexpr uint32_t kErrorValueShift = 16;
constexpr uint32_t kComponentMask = 0xFFFFu;

// The position is the code: entry 0 is 0x40010000 and entry 4, ERR_TIMEOUT, is 0x40050000. An
// entry put in the middle would rename the codes after it.
const char* const kFrameworkErrorNames[] = {
    "ERR_SYSTEM",
    "ERR_COMPONENT_NOT_FOUND",
    "ERR_COMMAND_NOT_FOUND",
    "ERR_AUTHENTICATION_REQUIRED",
    "ERR_TIMEOUT",
    "ERR_DISCONNECTED",
    "ERR_DUPLICATE_LOGIN",
    "ERR_AUTHORIZATION_REQUIRED",
    "ERR_CANCELED",
    "ERR_CUSTOM_REQUEST_HOOK_FAILED",
    "ERR_CUSTOM_RESPONSE_HOOK_FAILED",
    "ERR_STRING_TOO_LONG",
    "ERR_INVALID_ENUM_VALUE",
};

const char* const kSdkErrorNames[] = {
    "SDK_ERR_INVALID_STATE",
    "SDK_ERR_RPC_SEND_FAILED",
    "SDK_ERR_IN_PROGRESS",
    "SDK_ERR_RPC_TIMEOUT",
    "SDK_ERR_RPC_CANCELED",
    "SDK_ERR_NOT_CONNECTED",
    "SDK_ERR_INVALID_LOGIN_ACTION",
    "SDK_ERR_INVALID_USER_INDEX",
    "SDK_ERR_NO_CONSOLE_ID",
    "SDK_ERR_NO_CONSOLE_USERNAME",
    "SDK_ERR_TOS_UNAVAILABLE",
    "SDK_ERR_NO_MEM",
    "SDK_ERR_CONN_FAILED",
    "SDK_ERR_SERVER_DISCONNECT",
    "SDK_ERR_DISCONNECT_OVERFLOW",
    "SDK_ERR_MAVRENSOCK_UNINITIALIZED",
    "SDK_ERR_NO_MULTIPLAYER_PRIVILEGE",
    "SDK_ERR_MINIMUM_AGE_CHECK_FAILED",
    "SDK_ERR_USER_EXTENDED_DATA_NOT_AVAILABLE",
    "SDK_ERR_NO_CLIENT_NAME_PROVIDED",
    "SDK_ERR_NO_CLIENT_VERSION_PROVIDED",
    "SDK_ERR_NO_CLIENT_SKU_ID_PROVIDED",
    "SDK_ERR_NO_SERVICE_NAME_PROVIDED",
    "SDK_ERR_FENRA_HUB_ALREADY_INITIALIZED",
    "SDK_ERR_QOS_PINGSITE_NOT_INITIALIZED",
    "SDK_ERR_MV_VERSION_MISMATCH",
};

const char* const kNetworkAdapterErrorNames[] = {
    "ERR_OK",           "ERR_CONNECTION_FAILED", "ERR_ADAPTER_NOT_INITIALIZED", "ERR_CANNOT_INIT_NETWORK",
    "ERR_PLAYER_EXIST", "ERR_BAD_INPUT",         "ERR_NOT_IMPLEMENTED",         "ERR_INTERNAL",
};

// For 0x40030000 with first 0x40010000 the difference 0x20000 shifts down to index 2. Codes below
// first are refused before the unsigned subtraction, which would wrap, and an index past the end
// gives null so the caller can look elsewhere.
template <size_t N> const char* NameInTable(const char* const (&names)[N], uint32_t code, uint32_t first)
{
    if (code < first || (code & kComponentMask) != 0)
        return nullptr;
    const uint32_t index = (code - first) >> kErrorValueShift;
    return index < N ? names[index] : nullptr;
}
} // namespace

const char* errorName(const ComponentManager* manager, uint32_t code)
{
    if (const char* name = NameInTable(kFrameworkErrorNames, code, 0x40010000u); name != nullptr)
        return name;
    if (const char* name = NameInTable(kSdkErrorNames, code, SDK_ERR_INVALID_STATE); name != nullptr)
        return name;
    // 0x00010005 asks component 5. Without a manager or such a component the result is an empty
    // string, not null.
    const Component* component =
        manager != nullptr ? manager->getComponent(uint16_t(code & kComponentMask)) : nullptr;
    return component != nullptr ? component->getErrorName(int32_t(code)) : "";
}

const char* networkAdapterErrorName(int32_t value)
{
    constexpr int32_t count =
        int32_t(sizeof(kNetworkAdapterErrorNames) / sizeof(kNetworkAdapterErrorNames[0]));
    return value >= 0 && value < count ? kNetworkAdapterErrorNames[value] : "UNKNOWN";
}
} // namespace Fenra
