#include "vehicle/vehicle_world_module.h"

#include "app/modules/module_directory.h"

void VehicleWorldUpdate()
{
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    (void)handle;
    ModuleCallLog::Record("VehicleWorld", "VehicleWorldUpdate");
}
