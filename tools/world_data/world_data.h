#pragma once
// Test data for the game: a world folder with the visibility cells, one district and one zone,
// written as bundles by a writer of our own, so that the running game can be made to stream
// them from disk. Only tools and tests use this.
#include <cstdint>
#include <string>
#include <vector>

namespace WorldData
{
// A reference to another resource that the loader fills in: a 32-bit address word, or an
// 8-byte handle.
struct Import
{
    std::string target;
    uint32_t site = 0;
    bool handle = false;
    // The target's id when it is stored under its own (a numbered resource); 0 takes the name's hash.
    uint64_t id = 0;
};

struct Resource
{
    std::string name; // the id is the name's hash
    uint32_t typeId = 0;
    uint8_t tableSlot = 0;
    std::vector<uint8_t> main;
    // Offsets of the 32-bit references that fix-up turns from offsets into addresses; a
    // reference stored as 0 in `optionalReferences` stays 0.
    std::vector<uint32_t> references;
    std::vector<uint32_t> optionalReferences;
    std::vector<Import> imports;
    // A resource named by number (or by a bank name) rather than by its own name: its id as
    // the game builds it; 0 takes the name's hash.
    uint64_t id = 0;
    // The bytes only the load needs (texels, vertex and index data): the resource's DISPOSABLE
    // block, which the loader frees once the resource is fixed up. The record's offsets into it
    // count from its first byte. Empty: the resource has none.
    std::vector<uint8_t> disposable = {};
};

struct Bundle
{
    std::string path; // from the data folder, '/' between folders
    bool compressed = false;
    std::vector<Resource> resources;
};

// What can go wrong with a bundle on disk, for the failure cases.
enum class Fault
{
    None,
    CutTableOfContents, // the file ends inside its table of contents
    BadDeflate,         // a compressed block that does not inflate
    MissingImport,      // an import names a resource that is nowhere
    UnknownType,        // a resource of a type no handler takes
    CutDisposableBlock, // the file ends inside the last resource's DISPOSABLE bytes (when any)
};

// The world's name, which every world file name is made from: the one the game gives its world
// when the first player binds a controller.
constexpr char kWorldName[] = "DUNMOOR";
constexpr int32_t kZoneNumber = 7;
constexpr int32_t kDistrictNumber = 10001;
// The cell of the zone: the square of this half size round the origin, in x and z.
constexpr float kCellHalfSize = 500.0f;

// The zone's street lamps, lit at night: their heads 5 m over the verges where the race road
// crosses the cross lanes (x = 6 to 18 by z = -102 to -92), one on each corner, and two on the way
// down to it from the grid, at (x, z). Each is a point light of a warm colour, its intensity 0.8
// and its reference intensity 0.0004: at full light it reaches the square root of the square root
// of 0.8 / 0.0004, some 6.7 m. Their keys run from kStreetLampFirstKey.
constexpr char kStreetLampName[] = "WORLD_STREET_LAMP";
constexpr uint32_t kPointLightType = 0x513BC;
constexpr float kStreetLamps[][2] = {{4.0f, -45.0f}, {20.0f, -70.0f}, {4.0f, -90.0f},
                                     {20.0f, -90.0f}, {4.0f, -104.0f}, {20.0f, -104.0f}};
constexpr float kStreetLampHeight = 5.0f;
constexpr float kStreetLampColour[4] = {1.0f, 0.82f, 0.55f, 1.0f};
constexpr float kStreetLampIntensity = 0.8f;
constexpr float kStreetLampReference = 0.0004f;
constexpr uint32_t kStreetLampFirstKey = 7100;

// The zone's collision: one poly soup whose corner is (-500, -500, -500); a vertex quantum q
// stands at q x 1000 / 65536 - 500 on its axis. The road is the ground over the whole cell; a
// wall 5 m high crosses it at z = 60 from x = -100 to 100.
constexpr uint16_t kCellLowQuantum = 0;      // x and z = -500
constexpr uint16_t kCellHighQuantum = 65535; // x and z = 499.985
constexpr uint16_t kRoadHeightQuantum = 32768; // y = 0
constexpr uint16_t kWallQuantum = 36700;       // z = 59.9976
constexpr uint16_t kWallLeftQuantum = 26214;   // x = -100.006
constexpr uint16_t kWallRightQuantum = 39322;  // x = 100.006
constexpr uint16_t kWallTopQuantum = 33096;    // y = 5.0049
constexpr uint32_t kRoadSurface = 0x0101;
constexpr uint32_t kWallSurface = 0x0202;
constexpr float SoupCoordinate(uint16_t quantum)
{
    return float(quantum) * (1000.0f / 65536.0f) - 500.0f;
}

// The zone's bundle, from the data folder.
std::string ZoneBundlePath();

// The file of a bundle that only takes room in the world's table: loaded first and let go again,
// it leaves a gap below the district and the zone that a defragmentation closes.
constexpr char kFillerBundle[] = "DUNMOOR/FILLER.BNDL";

// The world's visibility cells, district 10001, zone 7 and the filler, each resource filled in.
std::vector<Bundle> BuildDataSet();
// The bundle file: header, table of contents, then the MAIN block and the DISPOSABLE block, each
// resource's bytes 16-byte aligned in its block and every resource's bytes of a block one zlib
// stream of its own when the bundle is compressed; import records follow each resource's MAIN
// bytes. A fault spoils the file (or the resources) as it says.
std::vector<uint8_t> WriteBundle(const Bundle& bundle, Fault fault = Fault::None);
// The data set, the audio module's mixer data, the shader bundles, the global dictionaries and the
// post-processing bundle under `folder` (made when missing), with the fault applied to the
// data-set bundle whose path ends in `faultyBundle`.
// False, with the reason in `error`, when a file cannot be written or a shader program does not
// assemble.
bool WriteDataFolder(const std::string& folder, Fault fault, const std::string& faultyBundle,
                     std::string* error);
// The 64-bit id the game gives a resource name.
uint64_t ResourceIdOf(const std::string& name);
// The id a resource is stored under: its own, else its name's.
uint64_t ResourceIdOf(const Resource& resource);
// The id of a numbered resource: the number, with the type tag, group and subtype above it.
uint64_t NumberedIdOf(uint32_t number, uint16_t subtype = 0, uint8_t group = 0);

// The race cars' data: the shared tables the race-car module loads at start-up, and for each
// vehicle its vehicle record bundle (model, graphics and collision records) and its engine-sound
// bundle. The vehicles are listed in the vehicle list by these ids.
constexpr uint32_t kRaceCarVehicleId = 2101;
// The same car as a police car: the vehicle list marks it one.
constexpr uint32_t kPoliceCarVehicleId = 2102;
// The model's wheel locators sit at these x (half track) and z (half wheelbase) offsets.
constexpr float kRaceCarHalfTrack = 0.8f;
constexpr float kRaceCarHalfWheelbase = 1.35f;
constexpr float kRaceCarWheelHeight = 0.33f;
// Half extents of the collision box the car's scene volume is built from.
constexpr float kRaceCarHalfExtents[3] = {0.95f, 0.7f, 2.25f};
// The first in-car view's eye and its eye while looking back, in the car's frame (x to the
// left, y up, z forward), and its downward pitch in degrees; where the graphics record holds the
// handle of the car's camera set. The camera subtracts the pitch from its aim, and a positive aim
// turns the view down, so the downward pitch is stored negative.
// The eye is the seated driver's, 0.2 m above the shoulders and clear of the driver's own body.
constexpr float kInCarEye[3] = {0.38f, 1.1f, -0.1f};
constexpr float kInCarRearEye[3] = {0.38f, 1.1f, -0.6f};
constexpr float kInCarPitchOffset = -2.0f;
constexpr uint32_t kCameraSetAt = 48;
// The chase view's eye and the point it looks at, in the car's frame. The camera shortens the
// eye's distance by the car's width over its length (to 0.7 of it for this car), so the eye
// stands about 6.3 m behind the car's middle and 2 m up, and the car sits in the lower third
// of the picture with the road ahead above it.
constexpr float kChaseEye[3] = {0.0f, 2.0f, -9.0f};
constexpr float kChaseTarget[3] = {0.0f, 1.8f, 3.0f};
// The car's physics, in its own frame (origin on the ground under its middle, +z forward): the
// height of the chassis box's centre, its half extents and the chassis mass; the wheels' radius and mass and
// how far each travels on its strut either way from rest; the chassis box of the physics world is 0.7 of this
// half height high.
constexpr float kRaceCarChassisHeight = 0.6f;
constexpr float kRaceCarBodyHalfExtents[3] = {0.9f, 0.25f, 2.2f};
constexpr float kRaceCarChassisBoxHeight = 0.4f;
constexpr float kRaceCarChassisMass = 1200.0f;
constexpr float kRaceCarWheelRadius = 0.33f;
constexpr float kRaceCarWheelMass = 20.0f;
constexpr float kRaceCarWheelTravel = 0.15f;
// Each wheel's spring: its anchor this high above the wheel, its damping factor, its extension.
constexpr float kRaceCarSpringAnchorHeight = 0.3f;
constexpr float kRaceCarSpringDamping = 3000.0f;
constexpr float kRaceCarSpringExtension = 0.1f;
// The handling: brake torques (N m) of a front and a rear wheel, the engine's revs and torque,
// the final drive, reverse and five forward gears, the steering lock and the tyre's peak grip.
constexpr float kRaceCarFrontBrakeTorque = 1500.0f;
constexpr float kRaceCarRearBrakeTorque = 900.0f;
constexpr float kRaceCarIdleRpm = 900.0f;
constexpr float kRaceCarMaxRpm = 7000.0f;
constexpr float kRaceCarPeakTorque = 400.0f;
// The engine's torque times this while the nitrous burns.
constexpr float kRaceCarNitrousTorque = 1.5f;
constexpr float kRaceCarFinalDrive = 3.5f;
constexpr uint32_t kRaceCarGears = 6;
constexpr float kRaceCarGearRatios[kRaceCarGears] = {-3.5f, 3.2f, 2.1f, 1.5f, 1.15f, 0.9f};
constexpr float kRaceCarMaxLockDegrees = 40.0f;
constexpr float kRaceCarPeakGrip = 1.2f;

std::vector<Bundle> BuildRaceCarDataSet();
// The files of bundles under `folder` (folders made when missing); false, with the reason, when
// one cannot be written.
bool WriteBundles(const std::string& folder, const std::vector<Bundle>& bundles, std::string* error);
// The race-car data set under `folder`.
bool WriteRaceCarData(const std::string& folder, std::string* error);
// Where a resource's import records begin in its MAIN bytes (16-byte aligned, after its bytes).
uint32_t ImportOffsetOf(const Resource& resource);
} // namespace WorldData
