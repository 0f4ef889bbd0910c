#include "tools/world_data/car_select_data.h"

#include "core/text/crc.h"
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/definition_bytes.h"

namespace WorldData
{
namespace car_select_data
{
// Field type codes: a 32-bit whole number, a one-byte flag; the list bit.
constexpr uint32_t kInt = 0;
constexpr uint32_t kFlag = 2;
constexpr uint32_t kList = 0x1000;

// The record: the racer list's header at 0, the cop list's at 12 (each {elements, count,
// element size}), the repeat flag at 24.
constexpr uint32_t kRacerListAt = 0;
constexpr uint32_t kCopListAt = 12;
constexpr uint32_t kRepeatAt = 24;
constexpr uint32_t kRecordBytes = 28;

Resource Definition()
{
    return DefinitionResource("CarSelectDataDef", {{StringCrc32(kRacerSpawnField), kList | kInt, 1, kRacerListAt, 4},
                                                   {StringCrc32(kCopSpawnField), kList | kInt, 1, kCopListAt, 4},
                                                   {StringCrc32(kRepeatPresentationField), kFlag, 1, kRepeatAt, 1}});
}

Resource Record()
{
    FieldRecord r("CarSelectData", "CarSelectDataDef", kRecordBytes, NumberedIdOf(kCarSelectDataNumber));
    r.WordList(kRacerListAt, {kRacerSpawnTrigger});
    r.WordList(kCopListAt, {kCopSpawnTrigger});
    r.Byte(kRepeatAt, 0);
    return r.Get();
}

// A picture: the raster record {texels offset, device texture, pool, format, width, height,
// dropped levels, depth, levels, type, flags}, flat, one level, its texels at the start of its
// disposable block: one 32-bit word a texel (alpha in the top byte, then red, green, blue), row
// by row, opaque and of colours drawn from the picture's number, so no two pictures and no two
// neighbouring texels look alike.
Resource Picture(uint32_t number)
{
    Resource r{"CarSelectPicture" + std::to_string(number), kPictureType, 0, {}, {}, {}, {}};
    r.id = NumberedIdOf(number);
    r.main.assign(28, 0);
    Put32(r.main, 0, 0); // texels at disposable offset 0
    Put32(r.main, 12, kPictureFormat);
    Put16(r.main, 16, kPictureSize);
    Put16(r.main, 18, kPictureSize);
    r.main[24] = 1; // depth
    r.main[25] = 1; // levels
    r.main[26] = 0; // flat
    r.main[27] = 0; // a device texture, its texels uploaded
    uint32_t x = number * 2654435761u | 1u;
    for (uint32_t i = 0; i < uint32_t(kPictureSize) * kPictureSize; ++i)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        Put32(r.disposable, 4 * i, 0xFF000000u | (x & 0x00FFFFFFu));
    }
    return r;
}

// The bundle of one side's tier: the pictures of its cars, then the manufacturer's.
Bundle TierBundle(bool police, int16_t tier)
{
    Bundle b{std::string("UI/IMAGES/CARSELECT/") + (police ? "COPTIER" : "RACERTIER") + std::to_string(tier) + ".BNDL",
             false,
             {}};
    for (const ListedVehicle& v : kListedVehicles)
        if ((v.police != 0) == police && v.tier == tier)
        {
            b.resources.push_back(Picture(v.image));
            b.resources.push_back(Picture(v.nameImage));
        }
    b.resources.push_back(Picture(kManufacturerImage));
    return b;
}
} // namespace car_select_data

std::vector<SpawnTriggerBox> CarSelectSpawnTriggers()
{
    const auto box = [](uint32_t id, const float (&at)[3]) {
        return SpawnTriggerBox{id,
                               kSpawnTriggerKind,
                               {at[0], at[1], at[2]},
                               {kSpawnQuaternion[0], kSpawnQuaternion[1], kSpawnQuaternion[2], kSpawnQuaternion[3]},
                               {kSpawnBoxSize[0], kSpawnBoxSize[1], kSpawnBoxSize[2]}};
    };
    return {box(kRacerSpawnTrigger, kRacerSpawn), box(kCopSpawnTrigger, kCopSpawn)};
}

std::vector<Resource> CarSelectDataResources()
{
    return {car_select_data::Definition(), car_select_data::Record()};
}

std::vector<Bundle> BuildCarSelectDataSet()
{
    std::vector<Bundle> bundles;
    for (const bool police : {false, true})
        for (int16_t tier = 1; tier <= 2; ++tier)
        {
            bool listed = false;
            for (const ListedVehicle& v : kListedVehicles)
                listed = listed || ((v.police != 0) == police && v.tier == tier);
            if (listed)
                bundles.push_back(car_select_data::TierBundle(police, tier));
        }
    return bundles;
}

bool WriteCarSelectData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildCarSelectDataSet(), error);
}
} // namespace WorldData
