/*
 * Builds five uncompressed bundles in memory, all but the first with a single dummy record, and
 * hands them with the target folder to WriteBundles. The set is built anew on each call.
 */
#include "tools/world_data/world_start_data.h"

#include "tools/world_data/roadblock_data.h"

namespace WorldData
{
namespace world_start_data
{
constexpr uint32_t kPlainType = 0x80;

// The payload is 16 zero bytes. Callers that pass no id leave it at 0; the surface list alone
// passes one.
Bundle OneRecord(const std::string& path, const std::string& name, uint64_t id = 0)
{
    Resource r{name, kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    r.id = id;
    return Bundle{path, false, {r}};
}
} // namespace world_start_data

std::vector<Bundle> BuildWorldStartDataSet()
{
    using namespace world_start_data;
    const std::string world = kWorldName;
    // The global resources also hold the world's object library: the roadblocks' props.
    Bundle global = OneRecord(world + "/GLOBALRESOURCES.BNDL", "WorldGlobalResources");
    // The props go in behind the bundle's own record, which stays at index 0.
    for (Resource& r : RoadblockPropRecords())
        global.resources.push_back(std::move(r));
    return {global,
            OneRecord("SOUND/REVERB.BIN", "WorldReverb"),
            OneRecord("SOUND/REVERBROADDATA.BNDL", "WorldReverbRoads"),
            OneRecord("DUNMOOR/SURFACESOUNDS.BNDL", "WorldSurfaceSounds"),
            OneRecord(world + "/SURFACELIST.BIN", "WorldSurfaceList", NumberedIdOf(kSurfaceListNumber))};
}

bool WriteWorldStartData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildWorldStartDataSet(), error);
}
} // namespace WorldData
