/*
 * Looks modules up in the module directory on every call and keeps no pointer between calls, so a
 * module that appears or goes is noticed at the next query. The network questions all go through
 * Network(), and a missing module yields a default answer instead of a failure.
 */
#include "flow/behaviours/flow_services.h"

#include <cstdlib>

#include "network/network_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/system_module.h"

namespace FlowServices
{
const NetworkModuleState* Network()
{
    const auto* state =
        static_cast<const NetworkModuleState*>(GetModuleDirectory().GetInboxSlot(InboxSlot::NetworkHandle));
    // The slot can hold a state whose module pointer is still null; that counts as no network too.
    return state != nullptr && state->module != nullptr ? state : nullptr;
}

bool IsInOnlineGame()
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsInOnlineGame();
}

bool IsGameInProgress()
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsGameInProgress();
}

bool IsGameAdmin()
{
    const NetworkModuleState* n = Network();
    return n != nullptr && n->IsGameAdmin();
}

bool IsHostOrOffline()
{
    const NetworkModuleState* n = Network();
    // Unlike the queries above, a missing network answers true here, so offline play keeps its
    // host role.
    return n == nullptr || !n->IsInOnlineGame() || n->IsHost();
}

int32_t GetGameAttributeNumber(const char* name)
{
    const NetworkModuleState* n = Network();
    const char* text = n != nullptr ? n->GetGameAttribute(name) : nullptr;
    // Parsing stops at the first non-digit: "12abc" gives 12, "abc" gives 0, the same as an absent
    // attribute.
    return text != nullptr ? int32_t(std::strtol(text, nullptr, 10)) : 0;
}

SystemModule* System()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::System);
    return handle != nullptr ? handle->Module<SystemModule>() : nullptr;
}

const ControllerState* FirstController()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::Peripherals);
    const PeripheralsModule* peripherals = handle != nullptr ? handle->Module<PeripheralsModule>() : nullptr;
    return peripherals != nullptr ? peripherals->GetControllerState(0) : nullptr;
}

bool Post(InboxSlot slot, const void* command, uint32_t size)
{
    ModuleCommandBuffer* inbox = GetModuleDirectory().GetInbox(slot);
    return inbox != nullptr && inbox->PostCopy(command, size, true) != nullptr;
}
} // namespace FlowServices
