#pragma once
// The glow the race cars' lit lamps draw in the effects pass: a glow template of one sprite
// element, in the global effects bundle beside the particles' material it draws with.
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kLampGlowName[] = "Vfx_LampGlow";
constexpr char kLampGlowElementsName[] = "Vfx_LampGlow_Elements";
// The sprite's colour (a warm white, half covering) and its half extents in metres.
constexpr float kLampGlowColour[4] = {1.0f, 0.92f, 0.75f, 0.6f};
constexpr float kLampGlowExtents[4] = {0.45f, 0.45f, 0.2f, 0.0f};

// The element list, then the template that names it (each record before the one that imports it).
std::vector<Resource> LampGlowRecords();
} // namespace WorldData
