// A zone list resource as it arrives in a bundle, its pointers offsets from its first byte:
// the loader's sized fix-up, the check that accepts or refuses it, then the lookups the world
// runs on an accepted list, a copy and the un-fix.
#include "fuzz/fuzz_harness.h"
#include "resource/zone_list_type.h"
#include "resource/zone_list.h"
#include "resource/zone_list_test_support.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 20);
    static dovfuzz::LowBlock copyBlock(1 << 20);
    static ZoneListResourceType type;
    // The loader reaches the handler through the registry's descriptor.
    static ResourceTypeAdapter descriptor(&type, "ZoneListResourceType");
    if (size < sizeof(ZoneList))
        return;
    uint8_t* resource = block.Place(data, size);
    const uint32_t resourceSize = uint32_t(block.Used());
    const ResourceDeltas deltas = {int32_t(block.Address()), 0, 0, 0};
    ko::core::MemoryRequirements requirements{};
    type.GetMemoryRequirements(&requirements, resource);
    descriptor.ResolvePointersWithin(deltas, resource, resourceSize);
    if (!descriptor.FixUpWithin(resource, resourceSize))
        return;
    const ZoneList& list = *reinterpret_cast<const ZoneList*>(resource);
    const float x = float(int32_t(list.cellCount % 64)) - 8.0f;
    for (int32_t hint = -1; hint < int32_t(list.cellCount) + 1 && hint < 8; ++hint)
    {
        const ZoneCell* cell = ZoneList::FindCell(list, x, 3.0f, hint);
        if (cell != nullptr)
        {
            (void)ZoneCell::IsNearPoint(*cell, x + 1.0f, -2.0f, 2.5f);
            if (cell->pointCount > 0)
                (void)ZoneCell::GetCentroid(*cell);
        }
    }
    const uint64_t stated = ZoneListResourceType::StatedSize(list, block.Address());
    if (stated <= (1u << 20))
        (void)type.Copy(resource, copyBlock.Zeros(size_t(stated)));
    descriptor.UnresolvePointersWithin(deltas, resource, resourceSize);
}

std::vector<std::string> Seeds()
{
    using zone_list_test::CellOutline;
    CellOutline a = zone_list_test::Square(0, 0, 10, 10, 1);
    CellOutline b = zone_list_test::Square(10, 0, 20, 10, 2);
    CellOutline c;
    c.points = {{0, 0}, {5, 0}, {0, 5}};
    a.list1 = {{1, 1}, {-1, 0}};
    b.list2 = {{0, 3}, {2, 0}};
    std::vector<std::string> seeds;
    for (const auto& cells : {std::vector<CellOutline>{a}, std::vector<CellOutline>{a, b, c}, std::vector<CellOutline>{}})
    {
        const std::vector<uint8_t> bytes = zone_list_test::BuildZoneList(cells);
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(zone_list, Run, Seeds)
