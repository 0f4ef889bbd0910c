#pragma once
// What the world module loads before it runs, for the test world: its global resources, the three
// sound bundles it loads with them and the surface list. The records hold nothing the world reads
// further: it only waits for them to arrive.
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The surface list's resource number.
constexpr uint32_t kSurfaceListNumber = 101051;

std::vector<Bundle> BuildWorldStartDataSet();
bool WriteWorldStartData(const std::string& folder, std::string* error);
} // namespace WorldData
