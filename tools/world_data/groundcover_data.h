#pragma once
// The zone's groundcover: tufts of grass and scrub along both verges of the race loop, beyond
// the road's edge. One collection of one layer (a root node over four children, each holding a
// run of patches of one verge), its instances in one instances resource, and the material the
// tufts draw with: upright cards turned to face the viewer, cut into three pointed blades, drawn
// into the G-buffer. The zone header names the collection.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr uint32_t kGroundcoverCollectionType = 0x20F;
constexpr uint32_t kGroundcoverInstancesType = 0x214;
constexpr char kGroundcoverCollectionName[] = "WORLD_GROUNDCOVER";
constexpr char kGroundcoverInstancesName[] = "WORLD_GROUNDCOVER_INSTANCES";
constexpr char kGroundcoverMaterialName[] = "WORLD_GROUNDCOVER_MESH_MATERIAL";

// Where the tufts grow: from `kGroundcoverVergeNear` to `kGroundcoverVergeFar` metres off the
// loop's centre line (its road is 6 m either side, the bends' kerbs 0.8 m more), a tuft every
// `kGroundcoverSpacing` metres along each verge; `kGroundcoverPatchTufts` of one verge make a
// patch.
constexpr float kGroundcoverVergeNear = 7.0f, kGroundcoverVergeFar = 9.5f;
constexpr float kGroundcoverSpacing = 0.5f;
constexpr uint32_t kGroundcoverPatchTufts = 128;
// The tufts' patch boxes reach this high over the ground, so that a tuft at the view's edge is
// culled only once it is wholly out of view.
constexpr float kGroundcoverTuftHeight = 0.6f;

// The collection (with the material record's and the instance block's imports), the instances,
// and the material with its shader records: everything the zone's bundle holds for it.
std::vector<Resource> GroundcoverRecords();
} // namespace WorldData
