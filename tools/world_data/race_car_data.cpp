// The race cars' bundles for the test world: what the race-car module's start-up loads and what
// one vehicle streams when a car takes it.
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/world_data.h"

#include <string>

namespace WorldData
{
namespace race_car_data
{
constexpr uint32_t kPlainType = 0x80;
constexpr uint32_t kVehicleListType = 0x105;
constexpr uint32_t kVehicleGraphicsType = 0x106;
constexpr uint32_t kVehicleSoundType = 0x207;
constexpr uint32_t kDataDefinitionType = 0x12;
constexpr uint32_t kDataInstanceType = 0x13;

// The numbers the race-car start-up asks for.
constexpr uint32_t kMetalCarSounds = 248001;
constexpr uint32_t kFirstAudioData = 265268;
constexpr uint32_t kSecondAudioData = 265266;
constexpr uint32_t kSpeedSounds = 0; // what the audio data names while it names nothing
constexpr uint32_t kWaveData = 265668;
constexpr uint32_t kRumbleList = 261148;
// The type tags of a vehicle's three streamed records, on the id's high word.
constexpr uint16_t kModelSubtype = 1;
constexpr uint16_t kGraphicsSubtype = 0;
constexpr uint16_t kCollisionSubtype = 2;

Resource Numbered(const std::string& name, uint32_t type, uint64_t id)
{
    Resource r{name, type, 0, {}, {}, {}, {}};
    r.id = id;
    return r;
}

// A data definition without fields: the instances below carry no values the cars read yet.
Resource EmptyDefinition(const std::string& name)
{
    Resource r{name, kDataDefinitionType, 0, {}, {}, {}, {}};
    r.main.assign(16, 0);
    Put32(r.main, 8, 16); // the field records, none, at the end
    r.references = {8};
    return r;
}

// A game-data record of the definition: the definition's handle, then its (empty) data.
Resource DataRecord(const std::string& name, uint32_t number, const std::string& definition)
{
    Resource r = Numbered(name, kDataInstanceType, NumberedIdOf(number));
    r.main.assign(16, 0);
    Put32(r.main, 8, 16);
    r.references = {8};
    r.imports = {{definition, 0, true}};
    return r;
}

Resource VehicleList()
{
    Resource r{"VornexVehicleList", kVehicleListType, 0, {}, {}, {}, {}};
    // (1 vehicle x 6 + 1 manufacturer + 2) x 16 bytes.
    r.main.assign(144, 0);
    Put32(r.main, 4, 1);
    Put32(r.main, 8, 1);
    Put32(r.main, 12, 32);
    Put32(r.main, 16, 32 + 96);
    Put32(r.main, 32, kRaceCarVehicleId);
    Put32(r.main, 32 + 20, 3);       // manufacturer
    PutF32(r.main, 32 + 40, 150.0f); // top speed, mph
    PutF32(r.main, 32 + 44, 150.0f); // in the game
    Put16(r.main, 32 + 88, 1);       // tier
    Put32(r.main, 32 + 96, 3);
    r.references = {12, 16};
    return r;
}

// The model's head: no meshes of its own yet, and no wheel locators.
Resource ModelRecord(uint32_t vehicle)
{
    Resource r = Numbered("VEH_" + std::to_string(vehicle) + "_MODEL", kPlainType,
                          NumberedIdOf(vehicle, kModelSubtype));
    r.main.assign(32, 0);
    return r;
}

// The graphics record: its 40-byte head (no parts, no colour list, an empty keyed list whose
// key and record words at 32 and 36 stay 0), and room up to the value at 136 the paint reads.
Resource GraphicsRecord(uint32_t vehicle)
{
    Resource r = Numbered("VEH_" + std::to_string(vehicle) + "_GRAPHICS", kVehicleGraphicsType,
                          NumberedIdOf(vehicle, kGraphicsSubtype));
    r.tableSlot = 1; // the bundle's second category
    r.main.assign(160, 0);
    Put32(r.main, 0, 48);
    Put32(r.main, 12, 48);
    r.references = {0, 12};
    return r;
}

// The collision record: the volume's centre offset and the half extents of its box.
Resource CollisionRecord(uint32_t vehicle)
{
    Resource r = Numbered("VEH_" + std::to_string(vehicle) + "_COLLISION", kPlainType,
                          NumberedIdOf(vehicle, kCollisionSubtype));
    r.tableSlot = 2; // the third
    r.main.assign(32, 0);
    PutF32(r.main, 4, kRaceCarHalfExtents[1]);
    PutF32(r.main, 12, 0.0f);
    for (uint32_t lane = 0; lane < 3; ++lane)
        PutF32(r.main, 16 + 4 * lane, kRaceCarHalfExtents[lane]);
    return r;
}

// The engine-sound bank of the vehicle's sound records; no sound references filled.
Resource EngineBank(uint32_t vehicle, const char* kind)
{
    const std::string bank = std::to_string(vehicle) + kind;
    Resource r{bank, kVehicleSoundType, 0, {}, {}, {}, {}};
    r.main.assign(160, 0);
    return r;
}
} // namespace race_car_data

std::vector<Bundle> BuildRaceCarDataSet()
{
    using namespace race_car_data;
    std::vector<Bundle> bundles;
    bundles.push_back({"VEHICLES/VehicleList.bundle", true, {VehicleList()}});
    bundles.push_back(
        {"SOUND/MetalCar.bndl",
         false,
         {EmptyDefinition("CarSoundData"), DataRecord("MetalCarSounds", kMetalCarSounds, "CarSoundData"),
          DataRecord("CarAudioA", kFirstAudioData, "CarSoundData"),
          DataRecord("CarAudioB", kSecondAudioData, "CarSoundData")}});
    Resource textures{"VEHICLETEX", kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    bundles.push_back({"VEHICLES/VEHICLETEX.BIN", false, {textures}});
    bundles.push_back(
        {"SOUND/SPEEDSOUNDS.BNDL",
         false,
         {EmptyDefinition("SpeedSoundData"), DataRecord("SpeedSounds", kSpeedSounds, "SpeedSoundData")}});
    bundles.push_back({"VEHICLES/WAVES.BNDL",
                       false,
                       {EmptyDefinition("WaveSoundData"), DataRecord("Waves", kWaveData, "WaveSoundData")}});
    // Every rumble effect "none": the 112-byte record of null references.
    Resource rumble = Numbered("RumbleList", kPlainType, NumberedIdOf(kRumbleList));
    rumble.main.assign(112, 0);
    bundles.push_back({"VEHICLES/RUMBLELIST.BIN", false, {rumble}});

    const uint32_t v = kRaceCarVehicleId;
    const std::string prefix = "VEHICLES/VEH_" + std::to_string(v);
    bundles.push_back({prefix + "_MS.bin", true, {ModelRecord(v), GraphicsRecord(v), CollisionRecord(v)}});
    bundles.push_back({prefix + "_EN.bin", false, {EngineBank(v, "_VEHICLESOUND")}});
    bundles.push_back({prefix + "_ENCMP.bin", false, {EngineBank(v, "_COMPETITORSOUND")}});
    return bundles;
}

bool WriteRaceCarData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildRaceCarDataSet(), error);
}
} // namespace WorldData
