#include "app/application/road_surface_links.h"

#include "app/modules/module_directory.h"
#include "resource/loader/resource_handle.h"
#include "vehicle/vehicle_road_sound.h"
#include "world/world_module.h"

void LookUpRoadSurface(const void* context, uint32_t surfaceIndex, bool lowQuality, DovResource::THandle* out,
                       uint32_t* tier)
{
    (void)context;
    *out = DovResource::THandle{};
    *tier = 0;
    // The world is looked up each time: it comes and goes with the track.
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::World);
    WorldModule* world = handle != nullptr ? handle->Module<WorldModule>() : nullptr;
    if (world == nullptr || !world->HasModelLibrary())
        return;
    world->GetModelLibrary()->SelectLodModel(out, surfaceIndex, 0, lowQuality ? 1 : 0, tier);
}

void InstallRoadSurfaceSource()
{
    GetRoadSurfaceSource() = RoadSurfaceSource{LookUpRoadSurface, nullptr};
}
