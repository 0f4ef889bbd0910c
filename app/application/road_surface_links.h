#pragma once
#include <cstdint>

namespace DovResource
{
struct THandle;
}

// The vehicles' road sounds find each surface's sound record through the world's surface table.
void InstallRoadSurfaceSource();
// The surface's sound record and quality tier from the world's model library; the null handle
// and tier 0 while no world or library is loaded.
void LookUpRoadSurface(const void* context, uint32_t surfaceIndex, bool lowQuality, DovResource::THandle* out,
                       uint32_t* tier);
