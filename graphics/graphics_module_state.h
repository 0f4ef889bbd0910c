#pragma once
#include "app/modules/module_handle.h"

namespace DovBinding
{
class BindingManager;
}

// The graphics module's bound state: its handle, published as "Graphics" with the rear-view
// mirror texture and the game's time of day.
using GraphicsModuleState = ModuleHandle;

// Registers the type, its two properties and the root object, in that order. False when the
// manager refuses one of them.
bool RegisterGraphicsModuleState(DovBinding::BindingManager& manager, GraphicsModuleState* handle);
