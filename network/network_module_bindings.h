#pragma once
// What the UI and the scripts read of the network module: the type "NetworkModuleState" with
// its getters, and the handle published as the root object of that name.
namespace DovBinding
{
class BindingManager;
}
struct NetworkModuleState;

// Registers the type, its thirteen getters and the root object; false when the manager refused
// any of them.
bool RegisterNetworkModuleState(DovBinding::BindingManager& manager, NetworkModuleState* state);
