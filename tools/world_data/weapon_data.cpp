#include "tools/world_data/weapon_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/definition_bytes.h"
#include "tools/world_data/effect_data.h"
#include "tools/world_data/helicopter_data.h"
#include "tools/world_data/pursuit_event_data.h"
#include "tools/world_data/weapon_sound_data.h"
#include "tools/world_data/weapon_mesh_data.h"
#include "tools/world_data/roadblock_data.h"

namespace WorldData
{
namespace weapon_data
{
constexpr uint32_t kPlainType = 0x80;
// The definition's fixed places: live limit, name, the helicopter's strip drops by level, the
// three level numbers, ending soon.
constexpr uint32_t kDefinitionBytes = 112;
constexpr uint32_t kLiveLimitAt = 64;
constexpr uint32_t kNameAt = 68;
constexpr uint32_t kDropsAt = 80;
constexpr uint32_t kLevelsAt = 92;
constexpr uint32_t kEndingSoonAt = 104;
// The level record's fields: lifetime and default recharge.
constexpr uint32_t kLifetimeField = 0x933c58db;
constexpr uint32_t kRechargeField = 0xa435de07;
constexpr uint32_t kFloatField = 1;
// A world entity definition with no parts: the words up to the part list's address.
constexpr uint32_t kModelBytes = 32;
constexpr uint8_t kModelTableSlot = 1;
// The meshes the models are drawn with: the bundle's third table, the world's graphics.
constexpr uint8_t kMeshTableSlot = 2;

struct DefinitionValues
{
    uint32_t number;
    uint32_t nameText;
    const uint32_t (&levels)[3];
    int32_t liveLimit;
    const int32_t* drops;
    // The presentation record its own competitor's weapons and the others' both show.
    const char* presentation = nullptr;
};
// The addresses of the two presentation records.
constexpr uint32_t kLocalPresentationAt = 60;
constexpr uint32_t kOtherPresentationAt = 72;

Resource Definition(const std::string& name, const DefinitionValues& v)
{
    Resource r{name, kPlainType, 0, std::vector<uint8_t>(kDefinitionBytes, 0), {}, {}, {}};
    r.id = NumberedIdOf(v.number);
    Put32(r.main, kLiveLimitAt, uint32_t(v.liveLimit));
    Put32(r.main, kNameAt, v.nameText);
    for (uint32_t l = 0; l < 3; ++l)
    {
        Put32(r.main, kLevelsAt + 4 * l, v.levels[l]);
        if (v.drops != nullptr)
            Put32(r.main, kDropsAt + 4 * l, uint32_t(v.drops[l]));
    }
    PutF32(r.main, kEndingSoonAt, kSpikeStripEndingSoon);
    if (v.presentation != nullptr)
        r.imports = {{v.presentation, kLocalPresentationAt}, {v.presentation, kOtherPresentationAt}};
    return r;
}

std::vector<Resource> Levels(const std::string& name, const uint32_t (&levels)[3], const float (&lifetimes)[3],
                             float recharge)
{
    std::vector<Resource> out;
    for (uint32_t l = 0; l < 3; ++l)
    {
        FieldRecord r(name + std::to_string(l), "WeaponLevelDef", 8, NumberedIdOf(levels[l]));
        r.Float(0, lifetimes[l]);
        r.Float(4, recharge);
        out.push_back(r.Get());
    }
    return out;
}

// The models go into the bundle's second table, the one the manager acquires models from.
Resource Model(const char* name)
{
    return Resource{name, kPlainType, kModelTableSlot, std::vector<uint8_t>(kModelBytes, 0), {}, {}, {}};
}
} // namespace weapon_data

std::vector<Bundle> BuildWeaponDataSet()
{
    using namespace weapon_data;
    Bundle weapons{kWeaponBundleName, false, {}};
    weapons.resources.push_back(DefinitionResource(
        "WeaponLevelDef", {{kLifetimeField, kFloatField, 1, 0, 4}, {kRechargeField, kFloatField, 1, 4, 4}}));
    weapons.resources.push_back(Definition(
        "RacerSpikeStrip",
        {kRacerSpikeStripDefinition, kRacerSpikeStripName, kRacerSpikeStripLevels, kSpikeStripLiveLimit, nullptr,
         "RacerSpikeStripPresentation"}));
    weapons.resources.push_back(Definition(
        "CopSpikeStrip",
        {kCopSpikeStripDefinition, kCopSpikeStripName, kCopSpikeStripLevels, kSpikeStripLiveLimit, nullptr,
         "CopSpikeStripPresentation"}));
    weapons.resources.push_back(Definition(
        "Helicopter", {kHelicopterDefinition, kHelicopterName, kHelicopterLevels, kHelicopterLiveLimit, kHelicopterDrops,
                       "HelicopterPresentation"}));
    weapons.resources.push_back(Definition("RoadBlock", {kRoadblockDefinition, kRoadblockName, kRoadblockLevels,
                                                         kRoadblockLiveLimit, nullptr, "RoadBlockPresentation"}));
    // What each weapon shows and plays: its start sound, in the weapon sounds.
    weapons.resources.push_back(WeaponPresentationRecord("RacerSpikeStripPresentation", kRacerSpikeStripSound));
    weapons.resources.push_back(WeaponPresentationRecord("CopSpikeStripPresentation", kCopSpikeStripSound));
    weapons.resources.push_back(WeaponPresentationRecord("HelicopterPresentation", kHelicopterCallSound));
    weapons.resources.push_back(WeaponPresentationRecord("RoadBlockPresentation", kHelicopterCallSound));
    const struct
    {
        const char* name;
        const uint32_t (&levels)[3];
        const float (&lifetimes)[3];
        float recharge;
    } levelSets[] = {
        {"RacerSpikeStripLevel", kRacerSpikeStripLevels, kSpikeStripLifetimes, kSpikeStripRecharge},
        {"CopSpikeStripLevel", kCopSpikeStripLevels, kSpikeStripLifetimes, kSpikeStripRecharge},
        {"HelicopterLevel", kHelicopterLevels, kHelicopterLifetimes, kHelicopterRecharge},
        {"RoadBlockLevel", kRoadblockLevels, kRoadblockLifetimes, kRoadblockRecharge},
    };
    for (const auto& set : levelSets)
        for (const Resource& r : Levels(set.name, set.levels, set.lifetimes, set.recharge))
            weapons.resources.push_back(r);
    weapons.resources.push_back(Model(kCopSpikeStripModel));
    weapons.resources.push_back(Model(kRacerSpikeStripModel));
    // The models import the searchlight's instance, which imports the beam's effect.
    // Imports are found in the table of the record that names them.
    Resource beam = SearchlightBeamEffect();
    beam.tableSlot = kModelTableSlot;
    weapons.resources.push_back(std::move(beam));
    // The searchlight's light and the rotor's dust beside the beam.
    for (Resource r : SearchlightLightRecords())
    {
        r.tableSlot = kModelTableSlot;
        weapons.resources.push_back(std::move(r));
    }
    Resource dust = RotorDustEffect();
    dust.tableSlot = kModelTableSlot;
    weapons.resources.push_back(std::move(dust));
    weapons.resources.push_back(SearchlightInstance(kModelTableSlot));
    for (Resource& r : WeaponMeshRecords(kHelicopterMeshPrefix, HelicopterMesh(), kMeshTableSlot))
        weapons.resources.push_back(std::move(r));
    for (const char* name : kHelicopterModels)
        weapons.resources.push_back(HelicopterModel(name, kModelTableSlot));
    for (const Resource& r : PursuitWeaponAvailability())
        weapons.resources.push_back(r);
    return {weapons};
}

bool WriteWeaponData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildWeaponDataSet(), error);
}
} // namespace WorldData
