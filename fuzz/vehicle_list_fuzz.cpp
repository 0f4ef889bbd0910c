// The car catalogue as it arrives in bundles: a vehicle list, a character list and a wheel list
// through the loader's sized fix-up and check, then the sets the race cars keep over what was
// accepted (indexing, the vehicle search, the manufacturers, release and again). The first byte
// picks which lists the rest holds; a list the check refuses is never handed to a set.
#include "fuzz/fuzz_harness.h"
#include "fuzz/world_list_seeds.h"
#include "resource/loader/resource_entry.h"
#include "resource/vehicle_list.h"
#include "resource/world_payload_types.h"

#include <cstring>
#include <memory>

namespace
{
using WorldPayload::Format;

// Checks a payload as the loader does and names it with a resource entry; a null handle when
// the check refuses it.
DovResource::THandle Load(Format format, dovfuzz::LowBlock& block, dovfuzz::LowBlock& entries,
                          const uint8_t* data, size_t size)
{
    WorldPayloadResourceType type(format, 0, 1, "Fuzz", 7);
    uint8_t* payload = block.Place(data, size);
    if (payload == nullptr)
        return {};
    const uint32_t payloadSize = uint32_t(block.Used());
    const ResourceDeltas bases = {int32_t(block.Address()), 0, 0, 0};
    type.ResolvePointersWithin(bases, payload, payloadSize);
    if (!type.FixUpWithin(payload, payloadSize))
        return {};
    auto* entry = reinterpret_cast<ResourceEntry*>(entries.Zeros(sizeof(ResourceEntry)));
    entry->data[MAIN] = block.Address();
    entry->size[MAIN] = payloadSize;
    DovResource::THandle h;
    h.entry = entry;
    return h;
}

void ReadVehicles(const VehicleListSet& set, const VehicleList& list)
{
    volatile uint32_t sink = 0;
    const uint32_t n = list.vehicleCount < 64 ? list.vehicleCount : 64;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t id = list.vehicles.Get()[i].id;
        if (const VehicleListEntry* found = set.FindVehicle(id))
            sink = sink + found->carSelectSound;
        sink = sink + uint32_t(set.FindVehicleIndex(id));
        sink = sink + uint32_t(set.FindVehicleIndex(id + 1));
    }
    for (int32_t i = -1; i <= int32_t(n); ++i)
        if (const VehicleListEntry* v = set.VehicleAt(i))
            sink = sink + uint32_t(v->tier);
    const ManufacturerList makers = set.Manufacturers();
    for (int32_t i = 0; i < makers.count && i < 64; ++i)
    {
        const uint32_t id = makers.GetEntry(i)->id;
        DOV_FUZZ_CHECK(makers.FindIndex(id) >= 0 && makers.FindIndex(id) <= i);
        if (const ManufacturerListEntry* m = makers.FindEntry(id))
            sink = sink + m->image;
    }
    sink = sink + uint32_t(makers.Contains(0xFFFFFFFFu));
    (void)sink;
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock vehicles(1 << 17);
    static dovfuzz::LowBlock characters(1 << 16);
    static dovfuzz::LowBlock wheels(1 << 16);
    static dovfuzz::LowBlock vehicleEntry(4096);
    static dovfuzz::LowBlock characterEntry(4096);
    static dovfuzz::LowBlock wheelEntry(4096);
    dovfuzz::Input input(data, size);
    const uint8_t which = input.U8();
    const uint16_t vehicleBytes = input.U16();
    const uint16_t characterBytes = input.U16();
    size_t taken = 0;
    const uint8_t* vehicleData = input.Take(vehicleBytes, &taken);
    const size_t vehicleSize = taken;
    const uint8_t* characterData = input.Take(characterBytes, &taken);
    const size_t characterSize = taken;
    const std::string rest = input.Rest();

    const DovResource::THandle vehicleList =
        Load(Format::VehicleList, vehicles, vehicleEntry, vehicleData, vehicleSize);
    const DovResource::THandle characterList =
        Load(Format::CharacterList, characters, characterEntry, characterData, characterSize);
    const DovResource::THandle wheelList = Load(Format::WheelList, wheels, wheelEntry,
                                                reinterpret_cast<const uint8_t*>(rest.data()), rest.size());

    auto set = std::make_unique<VehicleListSet>();
    if (!vehicleList.IsNull())
    {
        const auto* list = reinterpret_cast<const VehicleList*>(vehicleList.GetData());
        for (int round = 0; round < 2; ++round)
        {
            set->AddList(vehicleList);
            // The same list twice is held once.
            const uint32_t indexed = set->IndexEntryCount();
            set->AddList(vehicleList);
            DOV_FUZZ_CHECK(set->IndexEntryCount() == indexed && set->ListCount() <= 1);
            if (which & 1)
                set->SetManufacturers(vehicleList);
            ReadVehicles(*set, *list);
            set->Release();
            DOV_FUZZ_CHECK(set->IndexEntryCount() == 0 && set->ListCount() == 0 && set->VehicleAt(0) == nullptr);
        }
    }
    auto characterSet = std::make_unique<CharacterListSet>();
    if (!characterList.IsNull())
    {
        characterSet->AddList(characterList);
        DOV_FUZZ_CHECK(characterSet->IndexEntryCount() <= CharacterListSet::kMaxIndexEntries);
        characterSet->Release();
    }
    auto wheelSet = std::make_unique<WheelListSet>();
    if (!wheelList.IsNull())
    {
        wheelSet->AddList(wheelList);
        DOV_FUZZ_CHECK(wheelSet->IndexEntryCount() <= WheelListSet::kMaxIndexEntries);
    }
}

std::vector<std::string> Seeds()
{
    // Three vehicles (ids 10, 20, 30) and two manufacturers; a character list of two entries; a
    // wheel list of one 72-byte wheel.
    const std::string vehicleList = dovfuzz::VehicleListSeed();
    std::string characterList(12 + 16, '\0');
    dovfuzz::PutWord(characterList, 0, 12);
    dovfuzz::PutWord(characterList, 8, 2);
    const std::string wheelList = dovfuzz::WheelListSeed();

    std::string seed;
    dovfuzz::PutU8(seed, 1);
    dovfuzz::PutU16(seed, uint16_t(vehicleList.size()));
    dovfuzz::PutU16(seed, uint16_t(characterList.size()));
    seed += vehicleList + characterList + wheelList;
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(vehicle_list, Run, Seeds)
