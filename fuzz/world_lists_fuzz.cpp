// The vehicle and wheel lists as the loader meets them, from their first byte, through their own
// handler of the older family behind the descriptor the registry gives it: the memory the header
// asks for, the sized first pass and fix-up, a move of the block, and the un-fix. A list the
// fix-up accepts holds what its header asks for and comes back from the un-fix byte for byte; of
// a refused one only the header is cleared.
#include "fuzz/fuzz_harness.h"
#include "fuzz/world_list_seeds.h"
#include "resource/resource_type.h"
#include "resource/world_payload_types.h"

#include <cstring>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::GuardedBlock block, moved;
    static WorldListResourceType vehicles(VehicleListTypeId, 7), wheels(WheelListTypeId, 7);
    static ResourceTypeAdapter vehicleType(&vehicles, "VehicleListResourceType");
    static ResourceTypeAdapter wheelType(&wheels, "WheelListResourceType");
    dovfuzz::Input input(data, size);
    const bool vehicleList = input.Bool();
    WorldListResourceType& list = vehicleList ? vehicles : wheels;
    ResourceType& type = vehicleList ? vehicleType : wheelType;
    const std::string bytes = input.Rest();
    if (bytes.size() > 8192)
        return;
    const uint32_t listSize = uint32_t(bytes.size());
    uint8_t* record = block.Place(listSize == 0 ? 1 : listSize);
    if (listSize != 0)
        std::memcpy(record, bytes.data(), listSize);
    // The memory the header asks for: a header too short to read is not asked about (the loader
    // reads it only from a whole table of contents entry).
    if (listSize >= 16)
    {
        ko::core::MemoryRequirements needs{};
        list.GetMemoryRequirements(&needs, record);
        DOV_FUZZ_CHECK(needs.kinds[ko::core::MemoryKindMain].alignment == 16);
    }
    const uint32_t address = uint32_t(reinterpret_cast<uintptr_t>(record));
    const uint32_t sizes[4] = {listSize, 0, 0, 0};
    const ResourceDeltas bases = {int32_t(address), 0, 0, 0};
    type.ResolvePointersInBlocks(bases, record, sizes);
    const bool usable = type.FixUpWithin(record, listSize);
    const uint32_t header = vehicleList ? 32u : 16u;
    if (!usable)
    {
        DOV_FUZZ_CHECK(listSize <= header || std::memcmp(record + header, bytes.data() + header, listSize - header) == 0);
        type.Release(record);
        return;
    }
    DOV_FUZZ_CHECK(list.RequiredBytes(record) <= listSize);
    // A defragmentation slides the block; the list's references follow it.
    uint8_t* to = moved.Place(listSize);
    std::memmove(to, record, listSize);
    const uint32_t oldBases[4] = {address, 0, 0, 0};
    const uint32_t newBases[4] = {uint32_t(reinterpret_cast<uintptr_t>(to)), 0, 0, 0};
    type.RelocateWithin(oldBases, newBases, 0, to, 0, sizes);
    type.RelocatedWithin(oldBases, newBases, to, 0, sizes);
    DOV_FUZZ_CHECK(type.FixUpWithin(to, listSize));
    const ResourceDeltas movedBases = {int32_t(newBases[0]), 0, 0, 0};
    type.UnresolvePointersWithin(movedBases, to, listSize);
    DOV_FUZZ_CHECK(std::memcmp(to, bytes.data(), listSize) == 0);
    type.Release(to);
}

std::vector<std::string> Seeds()
{
    // Three vehicles and two manufacturers; one wheel; each also cut by a byte.
    const std::string vehicleList = dovfuzz::VehicleListSeed();
    const std::string wheelList = dovfuzz::WheelListSeed();
    return {std::string(1, '\1') + vehicleList, std::string(1, '\1') + vehicleList.substr(0, vehicleList.size() - 1),
            std::string(1, '\0') + wheelList, std::string(1, '\0') + wheelList.substr(0, wheelList.size() - 1),
            std::string()};
}
} // namespace

DOV_FUZZ_HARNESS(world_lists, Run, Seeds)
