#pragma once
// The moving part of the test world's race cars: a steering wheel that turns with the car's
// steering, through the steering-linked part controller the model's attachment list names. Its
// clip tilts the wheel back on its column and turns it from one lock to the other over the clip.
#include <cstdint>
#include <vector>

#include "tools/world_data/render_data.h"

namespace WorldData
{
// Every car is drawn as one mesh under this shader (see VehiclePasses): the body's box
// (kRaceCarBodyHalfExtents about kRaceCarChassisHeight) in the paint's colour with the cabin's box
// on top in the glass's, its centre this far along z.
constexpr float kCarCabinHalfExtents[3] = {0.75f, 0.22f, 1.0f};
constexpr float kCarCabinOffset = -0.25f;
// The one renderable at each of the detail levels the car renderer picks from (0 to 4).
constexpr uint32_t kCarMeshLevels = 5;
constexpr uint32_t kCarMeshes = 1;
constexpr char kCarShaderName[] = "Vehicle_Body_Opaque";
constexpr uint32_t kCarPaintColour = PackColour(204, 26, 26);
constexpr uint32_t kCarGlassColour = PackColour(40, 44, 56);
constexpr uint32_t kCarTyreColour = PackColour(24, 24, 24);
// The part controller's type id: a part that follows the steering.
constexpr uint32_t kSteeringPartType = 283231;
constexpr uint32_t kSteeringPartControllerId = 1;
// The wheel's one clip: a second of keys at 30 a second.
constexpr uint32_t kSteeringPartKeys = 31;
constexpr float kSteeringPartKeysPerSecond = 30.0f;
// The column's tilt, in rotation code steps about x, and the turn at each end, about z.
constexpr int32_t kSteeringPartTilt = 40;
constexpr int32_t kSteeringPartLock = 150;
// Where the wheel turns: in front of the driver's eye, in the car's axes.
constexpr float kSteeringPartPivot[3] = {0.38f, 0.65f, 0.35f};

// The car's headlamps: one lamp controller on the model's attachment list, after the steering
// wheel's, with two lamp lights at the two locators of the model's one keyed record. The driver's
// own car throws its beam as a projected headlight while its headlights are on at full (state bit
// 4); every other car shows a spot lamp (bit 6, which the driver's own car never draws). Both take
// the time of day's night light.
constexpr uint32_t kCarLampType = 354112;
constexpr uint32_t kCarLampControllerId = 2;
constexpr uint32_t kCarLampLocatorKey = 1;
constexpr uint32_t kCarProjectedLampShape = 283209;
constexpr uint32_t kCarSpotLampShape = 332724;
constexpr uint32_t kCarProjectedLampCondition = 4;
constexpr uint32_t kCarSpotLampCondition = 6;
constexpr uint32_t kCarLampNightClass = 2;
// At the front corners of the body, half way up, looking along the car (+z).
constexpr float kCarLampPositions[2][3] = {{-0.6f, 0.6f, 2.2f}, {0.6f, 0.6f, 2.2f}};
constexpr float kCarLampColour[4] = {1.0f, 0.95f, 0.85f, 1.0f};
// The beam: attenuation {quadratic, linear, constant}, its default field of view, 40 m of range.
// The in-car views keep the beam's colour and put their own intensity (54 and 52.7) in place of
// its 50, so the colour carries the beam's strength on that scale: 50 x the colour is the lamp
// colour above, and the beam the driver sees from inside is as bright as the one seen from behind.
constexpr float kCarBeamAttenuation[4] = {0.02f, 0.1f, 1.0f, 0.0f};
constexpr float kCarBeamColour[4] = {0.02f, 0.019f, 0.017f, 1.0f};
constexpr float kCarBeamRange = 40.0f;
constexpr float kCarBeamIntensity = 50.0f;
// The spot lamp: 30 m of radius, a 25 degree cone.
constexpr float kCarSpotRadius = 30.0f;
constexpr float kCarSpotCone = 25.0f;
constexpr float kCarSpotIntensity = 1.0f;

MeshSource CarBodyMesh();
// The wheel: a 16-sided cylinder of kRaceCarWheelRadius about its axle (x), this wide either side
// of its middle, drawn at each of the four wheel locators, named as the cars look them up.
constexpr float kCarWheelHalfWidth = 0.12f;
constexpr const char* kCarWheelNames[4] = {"FrontLeft", "FrontRight", "RearLeft", "RearRight"};
MeshSource WheelMesh();

class RecordImage;
// The cars' physics, as the vehicle world builds a car from it: the definition (the chassis box
// and the four wheels), the model table and the data record with its springs and handling, placed
// in `image`, the fix-up list after them, and the physics head at kVehiclePhysicsHeadAt naming
// them all; the image's bytes up to the head's end are the caller's.
void PlaceVehiclePhysics(RecordImage& image);

namespace race_car_data
{
// The chassis box as a convex hull record, the shape that meets the world's collision: eight
// corners, six faces of four, in the stored layout the hull's tables reach through self-relative
// offsets.
std::vector<uint8_t> BoxHullRecord(float hx, float hy, float hz);
} // namespace race_car_data
} // namespace WorldData
