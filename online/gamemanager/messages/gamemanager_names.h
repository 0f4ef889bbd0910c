#pragma once
#include <cstdint>

// The names of the GameManager component's commands, notifications and error codes, for the
// traffic log and error texts. Unknown ids give the empty text, never null.
namespace Fenra::GameManager
{
constexpr uint16_t kGameManagerComponentId = 4;
constexpr const char* kGameManagerComponentName = "GameManager";

// A GameManager error code: the error number in the high half, the component in the low half.
constexpr uint32_t gameManagerError(uint16_t number)
{
    return (uint32_t(number) << 16) | kGameManagerComponentId;
}

const char* getCommandName(uint16_t commandId);
const char* getNotificationName(uint16_t notificationId);
// Compares the whole code, so another component's code of the same number has no name here.
const char* getErrorName(uint32_t errorCode);
} // namespace Fenra::GameManager
