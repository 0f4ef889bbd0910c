// A streamed vehicle's model resource as it arrives from a bundle: the physics head, the fix-up
// list and every record it resolves come from the input. The reader must refuse what it cannot
// give whole and, when it accepts, name only records inside the car's own block.
#include "fuzz/fuzz_harness.h"
#include "physics/physics_definition.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_physics_data.h"
#include "tools/world_data/world_data.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Static (low) memory, as loaded data is.
alignas(16) uint8_t g_resource[RaceCarPhysicsBlock::kBytes + 64];
RaceCarPhysicsBlock g_block;

bool InBlock(uintptr_t address, size_t size)
{
    const uintptr_t begin = uintptr_t(g_block.bytes);
    return address >= begin && address + size <= begin + RaceCarPhysicsBlock::kBytes;
}

void Run(const uint8_t* data, size_t size)
{
    const uint32_t bytes = uint32_t(size < sizeof g_resource ? size : sizeof g_resource);
    std::memset(g_resource, 0, sizeof g_resource);
    if (bytes != 0)
        std::memcpy(g_resource, data, bytes);
    RaceCarVehicleData out;
    out.dataWords[0] = 1;
    if (!ReadVehiclePhysicsData(g_resource, bytes, g_block, &out))
    {
        if (out.dataWords[0] != 0 || out.dataWords[1] != 0 || out.physicsDefinition != nullptr)
            dovfuzz::Fail("a refused resource leaves no physics", __FILE__, __LINE__);
        return;
    }
    if (out.dataWords[0] != uint32_t(uintptr_t(g_block.bytes)) ||
        !InBlock(uintptr_t(g_block.bytes) + out.dataWords[1], 52))
        dovfuzz::Fail("the data words name a record inside the block", __FILE__, __LINE__);
    const auto* definition = static_cast<const PhysicsDefinition*>(out.physicsDefinition);
    if (!InBlock(uintptr_t(definition), sizeof(PhysicsDefinition)) ||
        !InBlock(uintptr_t(definition->bodies), sizeof(PhysicsBodyDefinition) * definition->bodyCount))
        dovfuzz::Fail("the definition and its bodies lie inside the block", __FILE__, __LINE__);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    for (const WorldData::Bundle& bundle : WorldData::BuildRaceCarDataSet())
        for (const WorldData::Resource& r : bundle.resources)
            if (r.name.size() > 6 && r.name.compare(r.name.size() - 6, 6, "_MODEL") == 0)
            {
                seeds.emplace_back(r.main.begin(), r.main.end());
                // The same records cut short, and with the first fix-up naming a word past them.
                seeds.emplace_back(r.main.begin(), r.main.begin() + r.main.size() / 2);
                std::string moved(r.main.begin(), r.main.end());
                uint32_t list;
                std::memcpy(&list, moved.data() + kVehiclePhysicsHeadAt + 16, 4);
                if (list + 4 <= moved.size())
                    std::memset(&moved[list], 0x7F, 4);
                seeds.push_back(moved);
            }
    seeds.emplace_back(64, '\0');
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(race_car_physics_data, Run, Seeds)
