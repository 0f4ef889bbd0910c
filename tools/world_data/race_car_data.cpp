// The race cars' bundles for the test world: what the race-car module's start-up loads and what
// one vehicle streams when a car takes it.
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/record_image.h"
#include "tools/world_data/car_select_data.h"
#include "tools/world_data/character_data.h"
#include "tools/world_data/collision_sound_data.h"
#include "tools/world_data/race_car_data.h"
#include "tools/world_data/rumble_data.h"
#include "tools/world_data/race_sound_data.h"
#include "tools/world_data/render_data.h"
#include "tools/world_data/siren_sound_data.h"
#include "tools/world_data/world_data.h"

#include "collision/hulls/convex_hull.h"
#include "physics/physics_definition.h"
#include "physics/physics_object.h"
#include "racecar/entity.h"
#include "racecar/model_record.h"
#include "racecar/race_car_physics_data.h"
#include "racecar/vehicle_light_controller.h"
#include "resource/loader/controller_instance_ref.h"
#include "resource/zone_resources.h"
#include "render/resources/render_records.h"
#include "vehicle/vehicle_attributes.h"
#include "vehicle/vehicle_data_record.h"
#include "vehicle/vehicle_engine_sound.h"
#include "tools/world_data/audio_data.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

namespace WorldData
{
namespace race_car_data
{
constexpr uint32_t kPlainType = 0x80;
constexpr uint32_t kVehicleListType = 0x105;
constexpr uint32_t kVehicleGraphicsType = 0x106;
constexpr uint32_t kVehicleSoundType = 0x207;
// The engine bank's handle of the car's siren sound record, and the graphics record's byte that
// marks a car with siren equipment.
constexpr uint32_t kEngineBankSirenAt = 152;
constexpr uint32_t kSirenEquipmentByte = 157;
constexpr uint32_t kDataDefinitionType = 0x12;
constexpr uint32_t kDataInstanceType = 0x13;

// The numbers the race-car start-up asks for.
static_assert(kMetalCarSoundsNumber == 248001, "the race-car module loads the collision sounds by this number");
constexpr uint32_t kFirstAudioData = 265268;
constexpr uint32_t kSecondAudioData = 265266;
constexpr uint32_t kSpeedSounds = 0; // what the audio data names while it names nothing
constexpr uint32_t kWaveData = 265668;
constexpr uint32_t kRumbleList = 261148;
// The type tags of a vehicle's three streamed records, on the id's high word.
constexpr uint16_t kModelSubtype = 1;
constexpr uint16_t kGraphicsSubtype = 0;
constexpr uint16_t kCollisionSubtype = 2;
// The physics world's joint kinds of the wheel's strut and of its steered axle.
constexpr uint32_t kCamberStrutKind = 7;
constexpr uint32_t kAxisPairKind = 5;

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
    // The listed cars, sorted by id, then one manufacturer: 32 header bytes, 96 a vehicle, 16 the
    // manufacturer.
    constexpr uint32_t kVehicles = 32, kEntry = 96;
    const uint32_t manufacturers = kVehicles + kListedVehicleCount * kEntry;
    r.main.assign(manufacturers + 16, 0);
    Put32(r.main, 4, kListedVehicleCount);
    Put32(r.main, 8, 1);
    Put32(r.main, 12, kVehicles);
    Put32(r.main, 16, manufacturers);
    for (uint32_t i = 0; i < kListedVehicleCount; ++i)
    {
        const ListedVehicle& v = kListedVehicles[i];
        const uint32_t at = kVehicles + kEntry * i;
        Put32(r.main, at, v.id);
        Put32(r.main, at + 20, kManufacturerId);
        Put32(r.main, at + 32, v.image);
        Put32(r.main, at + 36, v.nameImage);
        PutF32(r.main, at + 40, 150.0f); // top speed, mph
        PutF32(r.main, at + 44, 150.0f); // in the game
        r.main[at + 80] = uint8_t(v.police | v.selectable << 1); // a police car; offered in car select
        Put16(r.main, at + 88, uint16_t(v.tier));
    }
    Put32(r.main, manufacturers, kManufacturerId);
    Put32(r.main, manufacturers + 12, kManufacturerImage);
    r.references = {12, 16};
    return r;
}

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

Matrix44 Translation(const Vector4& p)
{
    return Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {p.x, p.y, p.z, 1}}};
}

// The chassis box as a convex hull record (the shape that meets the world's collision): eight
// corners, each face's loop counter-clockwise seen from outside, in the stored layout the hull's
// tables reach through self-relative offsets.
std::vector<uint8_t> BoxHullRecord(float hx, float hy, float hz)
{
    using ko::collision::ConvexHull;
    using ko::collision::HullHalfEdge;
    using ko::collision::kNoIndex;
    constexpr uint32_t v = 8;
    constexpr uint32_t f = 6;
    const uint32_t loops[f][4] = {{4, 6, 7, 5}, {0, 1, 3, 2}, {2, 3, 7, 6},
                                  {0, 4, 5, 1}, {1, 5, 7, 3}, {0, 2, 6, 4}};
    float points[v][3];
    for (uint32_t i = 0; i < v; ++i)
    {
        points[i][0] = (i & 4) != 0 ? hx : -hx;
        points[i][1] = (i & 2) != 0 ? hy : -hy;
        points[i][2] = (i & 1) != 0 ? hz : -hz;
    }
    std::vector<HullHalfEdge> halfEdges;
    std::vector<std::pair<uint32_t, uint32_t>> edgeEnds;
    uint32_t vertexEdges[v];
    uint32_t faceEdges[f];
    for (uint32_t& e : vertexEdges)
        e = kNoIndex;
    for (uint32_t face = 0; face < f; ++face)
    {
        uint32_t loopHalfEdges[4];
        for (uint32_t i = 0; i < 4; ++i)
        {
            const uint32_t a = loops[face][i];
            const uint32_t b = loops[face][(i + 1) % 4];
            uint32_t h = kNoIndex;
            for (uint32_t k = 0; k < edgeEnds.size() && h == kNoIndex; ++k)
                if (edgeEnds[k].first == b && edgeEnds[k].second == a)
                    h = 2 * k + 1;
            if (h == kNoIndex)
            {
                h = 2 * uint32_t(edgeEnds.size());
                edgeEnds.push_back({a, b});
                halfEdges.resize(h + 2, HullHalfEdge{kNoIndex, kNoIndex, kNoIndex, kNoIndex});
            }
            halfEdges[h].headVertex = b;
            halfEdges[h].face = face;
            if (vertexEdges[a] == kNoIndex)
                vertexEdges[a] = h;
            loopHalfEdges[i] = h;
        }
        for (uint32_t i = 0; i < 4; ++i)
        {
            halfEdges[loopHalfEdges[i]].next = loopHalfEdges[(i + 1) % 4];
            halfEdges[loopHalfEdges[i]].prev = loopHalfEdges[(i + 3) % 4];
        }
        faceEdges[face] = loopHalfEdges[0];
    }
    const uint32_t e = uint32_t(edgeEnds.size());
    const uint32_t vertexEdgesAt = 112;
    const uint32_t halfEdgesAt = vertexEdgesAt + 4 * v;
    const uint32_t faceEdgesAt = halfEdgesAt + 32 * e;
    const uint32_t directionsAt = (faceEdgesAt + 4 * f + 15) & ~15u;
    const uint32_t positionsAt = directionsAt + 16 * e;
    // What the resource system reserves for the record: every 16-byte table with a spare entry.
    std::vector<uint8_t> bytes(112 + 4 * v + 32 * e + 4 * f + 16 * (e + 1) + 16 * (v + 1), 0);
    Put32(bytes, uint32_t(offsetof(ConvexHull, vertexCount)), v);
    Put32(bytes, uint32_t(offsetof(ConvexHull, vertexEdgesCount)), v);
    Put32(bytes, uint32_t(offsetof(ConvexHull, edgeCount)), e);
    Put32(bytes, uint32_t(offsetof(ConvexHull, halfEdgesCount)), 2 * e);
    Put32(bytes, uint32_t(offsetof(ConvexHull, faceCount)), f);
    Put32(bytes, uint32_t(offsetof(ConvexHull, faceEdgesCount)), f);
    Put32(bytes, uint32_t(offsetof(ConvexHull, vertexEdges)),
          vertexEdgesAt - uint32_t(offsetof(ConvexHull, vertexEdges)));
    Put32(bytes, uint32_t(offsetof(ConvexHull, halfEdges)),
          halfEdgesAt - uint32_t(offsetof(ConvexHull, halfEdges)));
    Put32(bytes, uint32_t(offsetof(ConvexHull, faceEdges)),
          faceEdgesAt - uint32_t(offsetof(ConvexHull, faceEdges)));
    Put32(bytes, uint32_t(offsetof(ConvexHull, edgeDirections)),
          directionsAt - uint32_t(offsetof(ConvexHull, edgeDirections)));
    Put32(bytes, uint32_t(offsetof(ConvexHull, vertexPositions)),
          positionsAt - uint32_t(offsetof(ConvexHull, vertexPositions)));
    std::memcpy(bytes.data() + vertexEdgesAt, vertexEdges, sizeof vertexEdges);
    std::memcpy(bytes.data() + halfEdgesAt, halfEdges.data(), 16 * halfEdges.size());
    std::memcpy(bytes.data() + faceEdgesAt, faceEdges, sizeof faceEdges);
    for (uint32_t k = 0; k < e; ++k)
    {
        const float* t = points[edgeEnds[k].first];
        const float* h = points[edgeEnds[k].second];
        const float d[3] = {h[0] - t[0], h[1] - t[1], h[2] - t[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (uint32_t lane = 0; lane < 3; ++lane)
            PutF32(bytes, directionsAt + 16 * k + 4 * lane, d[lane] / length);
        PutF32(bytes, directionsAt + 16 * k + 12, 1.0f / length);
    }
    for (uint32_t i = 0; i < v; ++i)
        for (uint32_t lane = 0; lane < 3; ++lane)
            PutF32(bytes, positionsAt + 16 * i + 4 * lane, points[i][lane]);
    return bytes;
}

// Body part 0 is the chassis, parts 1 to 4 the wheels: front left, front right, rear left, rear right.
// The chassis body stands at the car's own origin, so its pose is the car's; its box sits above.
constexpr uint32_t kParts = 5;
Vector4 PartPosition(uint32_t part)
{
    if (part == 0)
        return {0.0f, 0.0f, 0.0f, 1.0f};
    const uint32_t w = part - 1;
    return {(w % 2 == 0 ? -1.0f : 1.0f) * kRaceCarHalfTrack, kRaceCarWheelHeight,
            (w < 2 ? 1.0f : -1.0f) * kRaceCarHalfWheelbase, 1.0f};
}

// The physics definition: the chassis body with its box, four wheel bodies with a sphere of the
// wheel's radius each (the wheels meet the road through their ground probes; the sphere gives
// the body its inertia), and for each wheel a camber strut along which the wheel travels and its
// steered axle.
uint32_t PlaceDefinition(RecordImage& image)
{
    const std::vector<uint8_t> hull =
        BoxHullRecord(kRaceCarBodyHalfExtents[0], kRaceCarBodyHalfExtents[1], kRaceCarBodyHalfExtents[2]);
    const uint32_t hullAt = image.PlaceArray(hull.data(), uint32_t(hull.size()));
    // Value-initialised: zeroed first, padding too, so the tool writes the same bytes every run.
    PhysicsShapeDefinition shapes[kParts]{};
    shapes[0].local = Translation({0.0f, kRaceCarChassisHeight, 0.0f, 1.0f});
    shapes[0].dimensions = {kRaceCarBodyHalfExtents[0], kRaceCarBodyHalfExtents[1],
                            kRaceCarBodyHalfExtents[2], 0.0f};
    for (uint32_t w = 1; w < kParts; ++w)
    {
        shapes[w].local = Translation({0.0f, 0.0f, 0.0f, 1.0f});
        shapes[w].dimensions = {kRaceCarWheelRadius, 0.0f, 0.0f, 0.0f};
    }
    const uint32_t shapesAt = image.PlaceArray(shapes, kParts);
    image.RefNative(shapesAt + uint32_t(offsetof(PhysicsShapeDefinition, hull)), hullAt);

    PhysicsBodyDefinition bodies[kParts]{};
    for (uint32_t part = 0; part < kParts; ++part)
    {
        PhysicsBodyDefinition& b = bodies[part];
        b.pose = Translation(PartPosition(part));
        b.mass = part == 0 ? kRaceCarChassisMass : kRaceCarWheelMass;
        b.localInverseInertia = KoMathVPU::Vector4Splat(1.0f / b.mass);
        b.localInverseInertia.w = 0.0f;
    }
    bodies[0].hulls.count = 1;
    for (uint32_t w = 1; w < kParts; ++w)
        bodies[w].spheres.count = 1;
    const uint32_t bodiesAt = image.PlaceArray(bodies, kParts);
    for (uint32_t part = 0; part < kParts; ++part)
    {
        const uint32_t body = bodiesAt + part * uint32_t(sizeof(PhysicsBodyDefinition));
        const uint32_t list = part == 0 ? uint32_t(offsetof(PhysicsBodyDefinition, hulls))
                                        : uint32_t(offsetof(PhysicsBodyDefinition, spheres));
        image.RefNative(body + list + uint32_t(offsetof(PhysicsShapeDefinitionList, entries)),
                        shapesAt + part * uint32_t(sizeof(PhysicsShapeDefinition)));
    }

    PhysicsJointDefinition joints[2 * (kParts - 1)]{};
    for (uint32_t w = 0; w < kParts - 1; ++w)
    {
        const Vector4 p = PartPosition(w + 1);
        PhysicsJointDefinition& strut = joints[2 * w];
        strut.kind = kCamberStrutKind;
        strut.bodyA = 0;
        strut.bodyB = w + 1;
        strut.first = {p.x, p.y + kRaceCarWheelTravel, p.z, 1.0f};
        strut.second = {p.x, p.y - kRaceCarWheelTravel, p.z, 1.0f};
        PhysicsJointDefinition& axle = joints[2 * w + 1];
        axle.kind = kAxisPairKind;
        axle.bodyA = 0;
        axle.bodyB = w + 1;
        // The axle joint turns its first direction a quarter turn about the steering axis (less
        // the steering angle) to find the wheel's axle: from straight back that is the car's
        // right, so the wheel rolls the car forward.
        axle.first = {0.0f, 0.0f, -1.0f, 0.0f};
        axle.second = {0.0f, 1.0f, 0.0f, 0.0f};
    }
    const uint32_t jointsAt = image.PlaceArray(joints, 2 * (kParts - 1));

    PhysicsDefinition definition{};
    definition.bodyCount = kParts;
    definition.mainBody = 0;
    definition.boundsCentre = {0.0f, kRaceCarHalfExtents[1], 0.0f, 0.0f};
    definition.boundsHalfSize = {kRaceCarHalfExtents[0], kRaceCarHalfExtents[1], kRaceCarHalfExtents[2],
                                 0.0f};
    definition.chassisCentre = {0.0f, kRaceCarChassisHeight, 0.0f, 0.0f};
    definition.chassisExtent = {kRaceCarHalfExtents[0], kRaceCarChassisBoxHeight, kRaceCarHalfExtents[2],
                                0.0f};
    definition.joints[0].count = 2 * (kParts - 1);
    const uint32_t at = image.Place(definition);
    image.RefNative(at + uint32_t(offsetof(PhysicsDefinition, bodies)), bodiesAt);
    image.RefNative(at + uint32_t(offsetof(PhysicsDefinition, joints)) +
                        uint32_t(offsetof(PhysicsJointDefinitionList, entries)),
                    jointsAt);
    return at;
}

// The physics model: the parts' local matrices (no attachments), the wheel parts and the
// chassis part (word 17 of its record).
uint32_t PlaceModelTable(RecordImage& image)
{
    uint32_t chassisInfo[18] = {};
    chassisInfo[17] = 0;
    const uint32_t infoAt = image.PlaceArray(chassisInfo, 18);
    const uint32_t partsAt = image.Reserve(uint32_t(sizeof(PhysicsModelPart)) * kParts);
    for (uint32_t part = 0; part < kParts; ++part)
    {
        const Matrix44 local = Translation(PartPosition(part));
        std::memcpy(image.bytes.data() + partsAt + part * sizeof(PhysicsModelPart), &local, sizeof local);
    }
    const uint32_t at = image.Reserve(uint32_t(sizeof(PhysicsModelRecord)));
    image.Ref32(at + uint32_t(offsetof(PhysicsModelRecord, parts)), partsAt);
    Put32(image.bytes, at + uint32_t(offsetof(PhysicsModelRecord, partCount)), kParts);
    for (uint32_t w = 0; w < 4; ++w)
        Put32(image.bytes, at + uint32_t(offsetof(PhysicsModelRecord, wheelPartIds)) + 4 * w, w + 1);
    image.Ref32(at + uint32_t(offsetof(PhysicsModelRecord, chassisInfo)), infoAt);
    return at;
}

// One curve block: 32 bytes the curves do not read, then its values.
uint32_t PlaceCurveBlock(RecordImage& image, std::initializer_list<float> values)
{
    const uint32_t at = image.Reserve(32 + 4 * uint32_t(values.size()));
    uint32_t offset = at + 32;
    for (float v : values)
    {
        PutF32(image.bytes, offset, v);
        offset += 4;
    }
    return at;
}

// The tyre's curves for the wheel-force solve. Along the tyre, grip per unit of load rises to
// its peak at a slip ratio of 0.1 and falls to 1.0 by 0.3; across it, it rises to the peak at a
// slip angle of 7 degrees. The high curves, blended in as the other slip grows (10 degrees of
// slip angle, a slip ratio of 0.5), grip less: the tyre cannot give its peak both ways at once.
uint32_t PlaceTyreCurves(RecordImage& image)
{
    constexpr float peak = kRaceCarPeakGrip;
    constexpr float combined = 1.0f;
    constexpr float peakAngle = 7.0f;
    // Slip curve lanes: the sliding value, the slide point, the peak value, the peak input.
    const uint32_t low = PlaceCurveBlock(image, {1.0f, 0.3f, peak, 0.1f});
    const uint32_t high = PlaceCurveBlock(image, {0.8f, 0.3f, combined, 0.1f});
    // The exponent, the upper reference, the weight cap, the lower reference.
    const uint32_t blend = PlaceCurveBlock(image, {1.0f, 10.0f, 1.0f, 0.0f});
    // Smooth curve lanes: the initial slope, the peak value, the peak input (the slope gives the
    // curve its rounded shape, twice the straight line's).
    const uint32_t base = PlaceCurveBlock(image, {2.0f * peak / peakAngle, peak, peakAngle, 0.0f});
    const uint32_t highB = PlaceCurveBlock(image, {2.0f * combined / peakAngle, combined, peakAngle, 0.0f});
    // The reference with the selector set, the exponent, the reference with it clear, the weight
    // cap, the lower reference.
    const uint32_t parameters = PlaceCurveBlock(image, {0.5f, 1.0f, 0.5f, 1.0f, 0.0f});
    const uint32_t blocks[TyreCurveData::kSetABlocks + TyreCurveData::kSetBBlocks] = {
        low, high, blend, low, high, blend, base, highB, parameters, highB, parameters};
    const uint32_t at = image.Place(TyreCurveData{});
    for (uint32_t i = 0; i < TyreCurveData::kSetABlocks + TyreCurveData::kSetBBlocks; ++i)
        image.RefNative(at + uint32_t(offsetof(TyreCurveData, blocks)) + 8 * i, blocks[i]);
    return at;
}

// The engine's sound: the sound record with its two listening positions, the layers at full
// volume, and the sound revs running from the recording's lowest at idle to its highest at the
// redline; no pops, crackles or wander.
uint32_t PlaceEngineSound(RecordImage& image)
{
    const SoundDataSet set{0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    const uint32_t setsAt[2] = {image.Place(set), image.Place(set)};
    const uint32_t mixAt = image.Place(SoundMixRecord{0.0f, 1.0f});
    const uint32_t behaviourAt = image.Place(SoundBehaviourRecord{0.0f, 0.0f, 1.0f});
    const uint32_t recordAt = image.Place(VehicleSoundRecord{});
    image.Ref32(recordAt + uint32_t(offsetof(VehicleSoundRecord, sets)), setsAt[0]);
    image.Ref32(recordAt + uint32_t(offsetof(VehicleSoundRecord, sets)) + 4, setsAt[1]);
    image.Ref32(recordAt + uint32_t(offsetof(VehicleSoundRecord, mix)), mixAt);
    image.Ref32(recordAt + uint32_t(offsetof(VehicleSoundRecord, behaviour)), behaviourAt);

    // The equaliser and distortion chains: open low-pass filters and a flat peak at 1 kHz.
    const int32_t firstDistortionSetting = 20000;
    const uint32_t settingAt = image.Place(firstDistortionSetting);
    EngineSoundConfiguration sound;
    sound.tuning.secondDistortionSetting = 20000;
    sound.tuning.P1 = sound.tuning.P2 = {20000.0f, 1000.0f, 1.0f, 0.707f};
    sound.tuning.D1 = sound.tuning.D2 = {20000.0f, 1000.0f, 1.0f, 0.707f};
    // The submix's peak gain follows the revs at 2^-6 of the cycle rate: about 1 at the redline.
    sound.tuning.A = {1.0f, 1.0f, -6.0f, 0.0f};
    sound.tuning.G = {1.0f, 1.0f, 1.0f, 1.0f};
    // The submix's two band-pass filters open, as the voice's own defaults leave them.
    sound.tuning.B = {96000.0f, 192000.0f, 0.0f, 0.0f};
    sound.tuning.V = {1.0f, 1.0f, 1.0f, 1.0f};
    sound.revs = {kRaceCarMaxRpm, kRaceCarIdleRpm, 0.0f, 0.2f};
    sound.listener = {0.0f, 0.0f, 1.0f, 0.0f};
    sound.timbre = {1.0f, 1.0f, 1.0f, 0.0f};
    sound.limits = {0.0f, 0.15f, 1e9f, 0.0f};
    const uint32_t at = image.Place(sound);
    image.Ref32(at + uint32_t(offsetof(EngineSoundConfiguration, soundRecord)), recordAt);
    image.Ref32(at + uint32_t(offsetof(EngineSoundConfiguration, tuning)) +
                    uint32_t(offsetof(EngineSoundTuning, distortionSettingRecord)),
                settingAt);
    return at;
}

// The handling attributes the driving model is built from: brakes, engine, gearbox, steering,
// tyre and air.
uint32_t PlaceAttributes(RecordImage& image)
{
    EngineAttributes engine;
    engine.idleRpm = kRaceCarIdleRpm;
    engine.maxRpm = kRaceCarMaxRpm;
    engine.inertia = 0.15f;
    // The free engine's closed-throttle pull back to idle (rad/s^2): with the clutch open and no
    // throttle it falls at about 2,900 rpm a second and rests at idle; a downshift's blip is 2.5
    // times it the other way.
    engine.idleHold = -300.0f;
    engine.peakTorqueRpm = 4500.0f;
    engine.torqueAtIdle = 200.0f;
    engine.torqueAtPeak = kRaceCarPeakTorque;
    engine.torqueAtMax = 300.0f;
    engine.brakingAtIdle = -10.0f;
    engine.brakingAtPeak = -40.0f;
    engine.brakingAtMax = -60.0f;
    engine.peakTorque = kRaceCarPeakTorque;
    engine.finalDrive = kRaceCarFinalDrive;
    engine.frontDriveShare = 0.0f;
    engine.shiftTime = 0.2f;
    engine.crankDuration = 0.7f;
    engine.limiterCutTime = 0.15f;
    engine.boostMultiplier = kRaceCarNitrousTorque;
    const uint32_t soundAt = PlaceEngineSound(image);
    const uint32_t engineAt = image.Place(engine);
    image.RefNative(engineAt + uint32_t(offsetof(EngineAttributes, sound)), soundAt);

    // Each forward gear hands over to the next above its speed (mph, as the powertrain reads the
    // forward speed): 25, 50, 75 and 100 mph. Each lies above the speed the gear below reaches at
    // the 6500 rpm shift (about 45, 68 and 96 mph in first, second and third), so an upshift goes
    // up one gear; and from second on the new gear pulls above its 3000 rpm shift-down there.
    GearAttributes gears[kRaceCarGears];
    for (uint32_t g = 1; g < kRaceCarGears; ++g)
        gears[g] = GearAttributes{25.0f * float(g), 6500.0f, kRaceCarGearRatios[g], 3000.0f};
    const uint32_t gearsAt = image.PlaceArray(gears, kRaceCarGears);
    GearboxAttributes gearbox;
    // Reverse once rolling back faster than 1 mph; the car pulls away from 2000 rpm.
    gearbox.reverse = GearAttributes{1.0f, 2000.0f, kRaceCarGearRatios[0], 1200.0f};
    gearbox.gearCount = int32_t(kRaceCarGears);
    const uint32_t gearboxAt = image.Place(gearbox);
    image.RefNative(gearboxAt + uint32_t(offsetof(GearboxAttributes, gears)), gearsAt);

    SteeringAttributes steering;
    steering.maxLockDegrees = kRaceCarMaxLockDegrees;
    steering.steeringTime = 0.5f;
    steering.counterSteerGain = 1.5f;
    steering.crossOverTime = 0.25f;
    steering.returnTime = 0.125f;
    // The lock by speed (mph, the steering's speed): near full lock at walking pace, shrinking through
    // town speeds to 6 degrees at 60 mph and 5 at 200. The curve gives its end value to a speed of
    // 0 or below, so a standing or reversing car steers with that 5 degrees.
    steering.speeds[0] = 0.0f;
    steering.speeds[1] = 20.0f;
    steering.speeds[2] = 60.0f;
    steering.speedEnd = 200.0f;
    steering.locks[0] = 40.0f;
    steering.locks[1] = 28.0f;
    steering.locks[2] = 6.0f;
    steering.lockEnd = 5.0f;
    const uint32_t steeringAt = image.Place(steering);

    const TyreContactValues contact{1000.0f, 8000.0f, 0.5f, 1.0f, 1.0f, 1.0f};
    const TyreGripValues grip{kRaceCarPeakGrip, 1.0f, 0.0f, 0.0f, 0.1f, 0.3f};
    const uint32_t contactAt = image.Place(contact);
    const uint32_t gripAt = image.Place(grip);
    const uint32_t curvesAt = PlaceTyreCurves(image);
    const uint32_t tyreAt = image.Place(TyreAttributeRecord{});
    image.RefNative(tyreAt + uint32_t(offsetof(TyreAttributeRecord, contact)), contactAt);
    image.RefNative(tyreAt + uint32_t(offsetof(TyreAttributeRecord, grip)), gripAt);
    image.RefNative(tyreAt + uint32_t(offsetof(TyreAttributeRecord, curves)), curvesAt);

    AeroAttributes aero;
    aero.dragCoefficients[2] = 0.3f;
    aero.topSpeed = 67.0f; // the listed 150 mph
    const uint32_t aeroAt = image.Place(aero);

    // The handbrake turn: the rear wheels lock while it is held; the turn is helped round from
    // 100 degrees and fades out over three seconds after 145.
    HandbrakeAttributes handbrake;
    handbrake.finishingTime = 3.0f;
    handbrake.fadeStart = 1.0f;
    handbrake.speedFactorLow = 1.0f;
    handbrake.speedFactorHigh = 1.0f;
    handbrake.biasFadeAngle = 90.0f;
    handbrake.biasSpeed = 30.0f;
    const uint32_t handbrakeAt = image.Place(handbrake);

    VehicleAttributes attributes;
    attributes.frontBrakeTorque = kRaceCarFrontBrakeTorque;
    attributes.rearBrakeTorque = kRaceCarRearBrakeTorque;
    const uint32_t at = image.Place(attributes);
    image.RefNative(at + uint32_t(offsetof(VehicleAttributes, engine)), engineAt);
    image.RefNative(at + uint32_t(offsetof(VehicleAttributes, gearbox)), gearboxAt);
    image.RefNative(at + uint32_t(offsetof(VehicleAttributes, steering)), steeringAt);
    image.RefNative(at + uint32_t(offsetof(VehicleAttributes, tyre)), tyreAt);
    image.RefNative(at + uint32_t(offsetof(VehicleAttributes, aero)), aeroAt);
    image.RefNative(at + uint32_t(offsetof(VehicleAttributes, handbrake)), handbrakeAt);
    return at;
}

// The data record: the wheel parts, a spring per wheel from a point above it on the chassis,
// one word for the chassis box (the shape after the wheels'), the inertia as the shapes give it.
uint32_t PlaceDataRecord(RecordImage& image, uint32_t modelTableAt)
{
    SuspensionJointDescriptor descriptors[4];
    for (uint32_t w = 0; w < 4; ++w)
    {
        const Vector4 p = PartPosition(w + 1);
        SuspensionJointDescriptor& d = descriptors[w];
        d.wheelPart = int32_t(w + 1);
        d.chassisPart = 0;
        d.anchor[0] = p.x;
        d.anchor[1] = p.y + kRaceCarSpringAnchorHeight;
        d.anchor[2] = p.z;
        d.factorA = kRaceCarSpringDamping;
        d.factorB = 1.0f;
        d.extension = kRaceCarSpringExtension;
    }
    const uint32_t descriptorsAt = image.PlaceArray(descriptors, 4);
    const uint32_t listAt = image.Reserve(16);
    for (uint32_t w = 0; w < 4; ++w)
        image.Ref32(listAt + 4 * w, descriptorsAt + w * uint32_t(sizeof(SuspensionJointDescriptor)));
    const uint32_t wordsAt = image.Reserve(16);
    Put32(image.bytes, wordsAt, 1);
    const uint32_t attributesAt = PlaceAttributes(image);

    const uint32_t at = image.Reserve(uint32_t(sizeof(VehicleDataRecord)));
    // The model record sits at the start of its table.
    Put32(image.bytes, at + uint32_t(offsetof(VehicleDataRecord, modelOffset)), 0);
    (void)modelTableAt;
    for (uint32_t w = 0; w < 4; ++w)
        Put32(image.bytes, at + uint32_t(offsetof(VehicleDataRecord, wheelParts)) + 4 * w, w + 1);
    Put32(image.bytes, at + uint32_t(offsetof(VehicleDataRecord, joints)), 4);
    image.Ref32(at + uint32_t(offsetof(VehicleDataRecord, joints)) + 4, listAt);
    image.Ref32(at + uint32_t(offsetof(VehicleDataRecord, shapeWords)), wordsAt);
    for (uint32_t lane = 0; lane < 4; ++lane)
        PutF32(image.bytes, at + uint32_t(offsetof(VehicleDataRecord, inertiaScale)) + 4 * lane, 1.0f);
    image.Ref32(at + uint32_t(offsetof(VehicleDataRecord, attributes)), attributesAt);
    return at;
}

std::string PartRecordName(uint32_t vehicle, const char* what)
{
    return "VEH_" + std::to_string(vehicle) + "_PART_" + what;
}

// A record of plain words that names others through the loader's imports: the model's resource
// type moves no pointers, so each address the cars follow is filled by the loader.
Resource PartRecord(uint32_t vehicle, const char* what, uint32_t bytes)
{
    Resource r{PartRecordName(vehicle, what), kPlainType, 0, {}, {}, {}, {}};
    r.main.assign(bytes, 0);
    return r;
}

void PutVector(std::vector<uint8_t>& bytes, uint32_t at, const float (&v)[4])
{
    for (uint32_t lane = 0; lane < 4; ++lane)
        PutF32(bytes, at + 4 * lane, v[lane]);
}

// A shape record: its first handle names a record whose second word is the shape's type.
Resource LampShape(uint32_t vehicle, const char* what)
{
    Resource shape = PartRecord(vehicle, what, 128);
    shape.imports = {{PartRecordName(vehicle, (std::string(what) + "_TYPE").c_str()), 0, true}};
    return shape;
}

Resource LampShapeType(uint32_t vehicle, const char* what, uint32_t type)
{
    Resource r = PartRecord(vehicle, (std::string(what) + "_TYPE").c_str(), 16);
    Put32(r.main, 4, type);
    return r;
}

// A lamp light: its colour, its shape's handle, the state bit it waits for, full brightness, the
// headlamps' locator key and the night class; no brightness pattern.
Resource LampLight(uint32_t vehicle, const char* what, const char* shape, uint32_t condition)
{
    Resource light = PartRecord(vehicle, what, LampLightDefinition::kBytes);
    PutVector(light.main, LampLightDefinition::kColourAt, {1.0f, 1.0f, 1.0f, 1.0f});
    Put32(light.main, LampLightDefinition::kConditionAt, condition);
    PutF32(light.main, LampLightDefinition::kBrightnessAt, 1.0f);
    Put32(light.main, LampLightDefinition::kLocatorKeyAt, kCarLampLocatorKey);
    Put32(light.main, LampLightDefinition::kTimeClassAt, kCarLampNightClass);
    light.imports = {{PartRecordName(vehicle, shape), LampLightDefinition::kShapeAt, true}};
    return light;
}

// The headlamps' records, each before the one that names it:
// - the two shapes, each after the record of its type: the projected beam (attenuation at 32,
//   colour at 48, unit projection scales at 64, no projection texture, range at 104, intensity at
//   112) and the spot lamp (colour at 32, radius at 48, cone at 52, intensity at 60);
// - the two lamp lights naming them and the table of the two;
// - the controller's instance: the table at 52 and its count at 56, no glow emitters, started at
//   once (78);
// - the model's keyed record of the two locators (identity rotations at the front corners) and its
//   one key.
std::vector<Resource> LampRecords(uint32_t vehicle)
{
    std::vector<Resource> records;
    records.push_back(LampShapeType(vehicle, "BEAM", kCarProjectedLampShape));
    Resource beam = LampShape(vehicle, "BEAM");
    PutVector(beam.main, 32, kCarBeamAttenuation);
    PutVector(beam.main, 48, kCarBeamColour);
    PutVector(beam.main, 64, {1.0f, 1.0f, 1.0f, 1.0f});
    PutF32(beam.main, 104, kCarBeamRange);
    PutF32(beam.main, 112, kCarBeamIntensity);
    records.push_back(std::move(beam));
    records.push_back(LampShapeType(vehicle, "SPOT", kCarSpotLampShape));
    Resource spot = LampShape(vehicle, "SPOT");
    PutVector(spot.main, 32, kCarLampColour);
    PutF32(spot.main, 48, kCarSpotRadius);
    PutF32(spot.main, 52, kCarSpotCone);
    PutF32(spot.main, 60, kCarSpotIntensity);
    records.push_back(std::move(spot));
    records.push_back(LampLight(vehicle, "BEAM_LIGHT", "BEAM", kCarProjectedLampCondition));
    records.push_back(LampLight(vehicle, "SPOT_LIGHT", "SPOT", kCarSpotLampCondition));
    Resource table = PartRecord(vehicle, "LAMP_TABLE", 16);
    table.imports = {{PartRecordName(vehicle, "BEAM_LIGHT"), 0, false},
                     {PartRecordName(vehicle, "SPOT_LIGHT"), 4, false}};
    records.push_back(std::move(table));
    Resource instance = PartRecord(vehicle, "LAMPS", 80);
    Put32(instance.main, VehicleLightInstance::kLightDefinitionCountAt, 2);
    instance.main[VehicleLightInstance::kStartFlagAt] = 1;
    instance.imports = {{PartRecordName(vehicle, "LAMP_TABLE"), VehicleLightInstance::kLightDefinitionsAt, false}};
    records.push_back(std::move(instance));

    Resource locators = PartRecord(vehicle, "LAMP_LOCATORS", 2 * uint32_t(sizeof(KeyedPlacement)));
    for (uint32_t k = 0; k < 2; ++k)
    {
        const uint32_t at = k * uint32_t(sizeof(KeyedPlacement));
        PutVector(locators.main, at + offsetof(KeyedPlacement, rotation), {0.0f, 0.0f, 0.0f, 1.0f});
        PutVector(locators.main, at + offsetof(KeyedPlacement, position),
                  {kCarLampPositions[k][0], kCarLampPositions[k][1], kCarLampPositions[k][2], 1.0f});
    }
    records.push_back(std::move(locators));
    Resource keyed = PartRecord(vehicle, "LAMP_KEYED", uint32_t(sizeof(KeyedRecord)));
    Put32(keyed.main, offsetof(KeyedRecord, itemCount), 2);
    keyed.imports = {{PartRecordName(vehicle, "LAMP_LOCATORS"), offsetof(KeyedRecord, placements), false}};
    records.push_back(std::move(keyed));
    Resource keys = PartRecord(vehicle, "LAMP_KEYS", 16);
    Put32(keys.main, 0, kCarLampLocatorKey);
    records.push_back(std::move(keys));
    return records;
}

// The attachment list's entries: the instance's handle at 0, the type id at 12, the controller id
// at 16.
constexpr uint32_t kAttachmentBytes = uint32_t(sizeof(ControllerInstanceRef));

// The moving part and what its controller reads, each record before the one that names it (the
// loader resolves an import against what its category has loaded already):
// - the part table's three lists: one part id, one 32-byte pivot entry, bone index 0;
// - the part table: the lists' addresses at 0, 8 and 12, the part count at 4;
// - the wheel's clip: one channel, the column's tilt about x throughout, the turn about z from
//   one lock to the other;
// - the controller's instance: the clip's handle at 32, no sound lists (40 and 44), the start flag
//   at 48 (started as soon as the car takes it);
// - the attachment list's one entry: the instance's handle at 0, the type id at 12, the
//   controller id at 16.
std::vector<Resource> SteeringPartRecords(uint32_t vehicle)
{
    std::vector<Resource> records;
    Resource ids = PartRecord(vehicle, "IDS", 16);
    Put32(ids.main, 0, kSteeringPartControllerId);
    records.push_back(std::move(ids));
    Resource pivots = PartRecord(vehicle, "PIVOTS", 32);
    for (uint32_t lane = 0; lane < 3; ++lane)
        PutF32(pivots.main, 4 * lane, kSteeringPartPivot[lane]);
    PutF32(pivots.main, 12, 1.0f);
    records.push_back(std::move(pivots));
    records.push_back(PartRecord(vehicle, "BONES", 16)); // bone index 0
    Resource table = PartRecord(vehicle, "TABLE", 16);
    Put16(table.main, 4, 1);
    table.imports = {{PartRecordName(vehicle, "IDS"), 0, false},
                     {PartRecordName(vehicle, "PIVOTS"), 8, false},
                     {PartRecordName(vehicle, "BONES"), 12, false}};
    records.push_back(std::move(table));
    records.push_back(ClipSet(PartRecordName(vehicle, "CLIP"), 1, kSteeringPartKeys, 1, kSteeringPartKeysPerSecond,
                              [](uint32_t, uint32_t key, uint32_t)
                              {
                                  const int32_t turn = int32_t(2 * key) - int32_t(kSteeringPartKeys - 1);
                                  return PackedRotation(kSteeringPartTilt, 0,
                                                        turn * kSteeringPartLock / int32_t(kSteeringPartKeys - 1));
                              }));
    Resource instance = PartRecord(vehicle, "INSTANCE", 80);
    instance.main[48] = 1;
    instance.imports = {{PartRecordName(vehicle, "CLIP"), 32, true}};
    records.push_back(std::move(instance));
    for (Resource& r : LampRecords(vehicle))
        records.push_back(std::move(r));
    Resource attachments = PartRecord(vehicle, "ATTACHMENTS", 2 * kAttachmentBytes);
    Put32(attachments.main, 12, kSteeringPartType);
    Put32(attachments.main, 16, kSteeringPartControllerId);
    Put32(attachments.main, kAttachmentBytes + 12, kCarLampType);
    Put32(attachments.main, kAttachmentBytes + 16, kCarLampControllerId);
    attachments.imports = {{PartRecordName(vehicle, "INSTANCE"), 0, true},
                           {PartRecordName(vehicle, "LAMPS"), kAttachmentBytes, true}};
    records.push_back(std::move(attachments));
    return records;
}

// The car's one mesh, the body every car is drawn as: its render records, and the mesh list the
// model names (one word, the mesh's address by import).
std::vector<Resource> CarMeshRecords(uint32_t vehicle)
{
    const std::string prefix = "VEH_" + std::to_string(vehicle);
    // One shader for the body and the wheel: the paint into the G-buffer and the depth passes of
    // the car's shadow.
    std::vector<Resource> records = ShaderRecords(prefix, kCarShaderName, VehiclePasses(true), VertexFormat::Textured);
    records.push_back(MaterialRecord(prefix + "_MESH_MATERIAL", prefix + "_MESH_SHADER"));
    for (Resource& r : ModelRecords(prefix, prefix + "_MESH_MATERIAL", CarBodyMesh(), kCarMeshLevels, 200.0f))
        records.push_back(std::move(r));
    Resource list{prefix + "_MESHLIST", kPlainType, 0, std::vector<uint8_t>(4, 0), {}, {}, {}};
    list.imports = {{prefix + "_MESH", 0, false}};
    records.push_back(std::move(list));

    // The wheel's mesh, the list of it every locator names (one word), and the four locators:
    // each at its corner (half track across, half wheelbase along, the wheel's height up), the
    // left ones on -x, where the cars turn the wheel round; unit scale, no mirrored mesh.
    records.push_back(MaterialRecord(prefix + "_WHEEL_MESH_MATERIAL", prefix + "_MESH_SHADER"));
    for (Resource& r : ModelRecords(prefix + "_WHEEL", prefix + "_WHEEL_MESH_MATERIAL", WheelMesh(), kCarMeshLevels, 200.0f))
        records.push_back(std::move(r));
    Resource wheelList{prefix + "_WHEELMESHLIST", kPlainType, 0, std::vector<uint8_t>(4, 0), {}, {}, {}};
    wheelList.imports = {{prefix + "_WHEEL_MESH", 0, false}};
    records.push_back(std::move(wheelList));
    Resource locators{prefix + "_WHEELS", kPlainType, 0, std::vector<uint8_t>(4 * sizeof(WheelLocator), 0), {}, {}, {}};
    for (uint32_t w = 0; w < 4; ++w)
    {
        const uint32_t at = w * uint32_t(sizeof(WheelLocator));
        Put32(locators.main, at + offsetof(WheelLocator, meshCount), 1);
        std::strncpy(reinterpret_cast<char*>(locators.main.data() + at + offsetof(WheelLocator, name)),
                     kCarWheelNames[w], WheelLocator::kNameBytes - 1);
        const float position[3] = {w % 2 == 0 ? -kRaceCarHalfTrack : kRaceCarHalfTrack, kRaceCarWheelHeight,
                                   w < 2 ? kRaceCarHalfWheelbase : -kRaceCarHalfWheelbase};
        for (uint32_t k = 0; k < 3; ++k)
        {
            PutF32(locators.main, at + offsetof(WheelLocator, position) + 4 * k, position[k]);
            PutF32(locators.main, at + offsetof(WheelLocator, scale) + 4 * k, 1.0f);
        }
        locators.imports.push_back({prefix + "_WHEELMESHLIST", at + uint32_t(offsetof(WheelLocator, meshList)), false});
    }
    records.push_back(std::move(locators));
    return records;
}

// The model resource: the whole fixed layout the cars read (one mesh, the four wheel locators, the
// headlamps' keyed record), the moving-part flag and table, the attachment list with the steering wheel's
// controller, its physics head, then every physics record that head names.
Resource ModelRecord(uint32_t vehicle)
{
    Resource r = Numbered("VEH_" + std::to_string(vehicle) + "_MODEL", kPlainType,
                          NumberedIdOf(vehicle, kModelSubtype));
    RecordImage image;
    image.Reserve(kModelRecordBytes);
    // The part flag shares its word with the mesh count (the low half).
    Put16(image.bytes, kModelPartFlagAt, kCarMeshes);
    Put16(image.bytes, kModelPartFlagAt + 2, 1);
    Put32(image.bytes, kModelAttachmentsAt + offsetof(ModelAttachmentList, count), 2);
    r.imports = {{PartRecordName(vehicle, "TABLE"), kModelPartTableAt, false},
                 {PartRecordName(vehicle, "ATTACHMENTS"), kModelAttachmentsAt, false},
                 {"VEH_" + std::to_string(vehicle) + "_MESHLIST", kModelMeshListAt, false},
                 {"VEH_" + std::to_string(vehicle) + "_WHEELS", kModelWheelsAt, false},
                 {PartRecordName(vehicle, "LAMP_KEYS"), kModelKeyedRecordsAt + offsetof(KeyedRecordList, keys), false},
                 {PartRecordName(vehicle, "LAMP_KEYED"),
                  kModelKeyedRecordsAt + offsetof(KeyedRecordList, records), false}};
    Put32(image.bytes, kModelKeyedRecordsAt + offsetof(KeyedRecordList, count), 1);
    image.bytes[kModelWheelsAt + offsetof(ModelWheelLocators, count)] = 4;
    PlaceVehiclePhysics(image);
    r.main = std::move(image.bytes);
    return r;
}

std::string CameraRecordName(uint32_t vehicle, const char* view)
{
    return "VEH_" + std::to_string(vehicle) + "_CAMERA_" + view;
}

// The graphics record: its 40-byte head (no parts, no colour list, an empty keyed list whose
// key and record words at 32 and 36 stay 0), the handle of the car's camera set at 48, and room
// up to the value at 136 the paint reads.
Resource GraphicsRecord(uint32_t vehicle)
{
    Resource r = Numbered("VEH_" + std::to_string(vehicle) + "_GRAPHICS", kVehicleGraphicsType,
                          NumberedIdOf(vehicle, kGraphicsSubtype));
    r.tableSlot = 1; // the bundle's second category
    r.main.assign(160, 0);
    Put32(r.main, 0, 48);
    Put32(r.main, 12, 48);
    r.references = {0, 12};
    r.imports = {{CameraRecordName(vehicle, "SET"), kCameraSetAt, true}};
    // The police car has siren equipment.
    if (vehicle == kPoliceCarVehicleId)
        r.main[kSirenEquipmentByte] = 1;
    return r;
}

// The camera records share the graphics record's category: an import is looked up in the
// importer's own category.
constexpr uint8_t kCameraTable = 1;

// A camera record of 32-bit words: reals, and the few whole numbers the views convert.
struct CameraWord
{
    uint32_t word;
    float real;
    bool integer = false;
};

Resource CameraRecord(uint32_t vehicle, const char* view, uint32_t words, std::initializer_list<CameraWord> values)
{
    Resource r{CameraRecordName(vehicle, view), kPlainType, kCameraTable, {}, {}, {}, {}};
    r.main.assign(4 * words, 0);
    for (const CameraWord& v : values)
    {
        if (v.integer)
            Put32(r.main, 4 * v.word, uint32_t(int32_t(v.real)));
        else
            PutF32(r.main, 4 * v.word, v.real);
    }
    return r;
}

// The car's camera set, the handles of its views' records: the two in-car views, the chase view
// and the second view.
Resource CameraSet(uint32_t vehicle)
{
    Resource r{CameraRecordName(vehicle, "SET"), kPlainType, kCameraTable, {}, {}, {}, {}};
    r.main.assign(4 * 18, 0);
    r.imports = {{CameraRecordName(vehicle, "INCAR1"), 4 * 8, true},
                 {CameraRecordName(vehicle, "INCAR2"), 4 * 10, true},
                 {CameraRecordName(vehicle, "CHASE"), 4 * 12, true},
                 {CameraRecordName(vehicle, "SECOND"), 4 * 16, true}};
    return r;
}

// The camera set and its records. The in-car views sit the eye at the driver's head, left of the
// middle and a little behind it; the chase and second views keep the distances they have without
// data.
std::vector<Resource> CameraRecords(uint32_t vehicle)
{
    const float* eye = kInCarEye;
    const float* rear = kInCarRearEye;
    std::vector<Resource> records;
    records.push_back(CameraRecord(vehicle, "INCAR1", 33,
                                   {{8, 0.5f},
                                    {9, 0.3f},
                                    {10, 0.1f},
                                    {11, 0.3f},
                                    {12, 0.1f},
                                    {13, 0.25f},
                                    {14, kInCarPitchOffset},
                                    {15, 1.0f},
                                    {16, 2.0f},
                                    {17, 0.5f},
                                    {18, 120.0f, true},
                                    {19, 20.0f, true},
                                    {20, rear[0]},
                                    {21, rear[1]},
                                    {22, rear[2]},
                                    {23, eye[0]},
                                    {24, eye[1]},
                                    {25, eye[2]},
                                    {26, 0.2f},
                                    {27, 15.0f},
                                    {28, 70.0f},
                                    {29, 65.0f},
                                    {30, 20.0f},
                                    {31, 85.0f},
                                    {32, 75.0f}}));
    records.push_back(CameraRecord(vehicle, "INCAR2", 32,
                                   {{8, 0.5f},
                                    {9, 0.3f},
                                    {10, 0.1f},
                                    {11, 0.3f},
                                    {12, 0.1f},
                                    {13, 0.25f},
                                    {14, 1.0f},
                                    {15, 2.0f},
                                    {16, 0.5f},
                                    {17, 120.0f, true},
                                    {18, 20.0f, true},
                                    {19, rear[0]},
                                    {20, rear[1]},
                                    {21, rear[2]},
                                    {22, 0.0f},
                                    {23, 1.05f},
                                    {24, 0.35f},
                                    {25, 0.2f},
                                    {26, 15.0f},
                                    {27, 70.0f},
                                    {28, 65.0f},
                                    {29, 20.0f},
                                    {30, 80.0f},
                                    {31, 70.0f}}));
    records.push_back(CameraRecord(vehicle, "CHASE", 35,
                                   {{11, 0.25f},
                                    {12, 0.25f},
                                    {16, 140.0f, true},
                                    {17, 60.0f, true},
                                    {18, kChaseTarget[0]},
                                    {19, kChaseTarget[1]},
                                    {20, kChaseTarget[2]},
                                    {21, 0.0f},
                                    {22, 0.0f},
                                    {23, 1.0f},
                                    {24, kChaseEye[0]},
                                    {25, kChaseEye[1]},
                                    {26, kChaseEye[2]},
                                    {27, 90.0f},
                                    {28, 90.0f},
                                    {29, 10.0f},
                                    {31, 160.0f, true},
                                    {32, 90.0f, true}}));
    Resource second = CameraRecord(vehicle, "SECOND", 14, {{10, 0.0f}, {11, 1.3f}, {12, 0.2f}, {13, 0.0f}});
    second.imports = {{CameraRecordName(vehicle, "LENS"), 4 * 8, true}};
    records.push_back(std::move(second));
    records.insert(records.begin() + 3,
                   CameraRecord(vehicle, "LENS", 12, {{8, 4.0f}, {9, 300.0f}, {10, 40.0f}, {11, 0.1f}}));
    records.push_back(CameraSet(vehicle));
    return records;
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

// The engine-sound bank of the vehicle's sound records. With an `engine` entry (which the bundle
// holds before the bank), its four engine layers play it; without, it names no sounds.
Resource EngineBank(uint32_t vehicle, const char* kind, const char* engine)
{
    const std::string bank = std::to_string(vehicle) + kind;
    Resource r{bank, kVehicleSoundType, 0, {}, {}, {}, {}};
    r.main.assign(160, 0);
    // The engine's and the exhaust's on- and off-load layers; the high-speed voice also plays the
    // exhaust's on-load layer.
    if (engine != nullptr)
        for (const uint32_t layer : {0u, 1u, 2u, 3u})
            r.imports.push_back({engine, uint32_t(offsetof(VehicleSoundData, layers)) + 8 * layer, true});
    // The police car's siren sound record, which its bundle holds before the bank.
    if (vehicle == kPoliceCarVehicleId)
        r.imports.push_back({kSirenSoundRecord, kEngineBankSirenAt, true});
    return r;
}
} // namespace race_car_data

void PlaceVehiclePhysics(RecordImage& image)
{
    using namespace race_car_data;
    const uint32_t definitionAt = PlaceDefinition(image);
    const uint32_t modelTableAt = PlaceModelTable(image);
    const uint32_t recordAt = PlaceDataRecord(image, modelTableAt);
    Put32(image.bytes, kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, dataRecordOffset), recordAt);
    image.Ref32(kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, definition), definitionAt);
    image.Ref32(kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, modelTable), modelTableAt);
    Put32(image.bytes, kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, definitionIndex), 0);
    // The fix-up list closes the records.
    const uint32_t count = uint32_t(image.references.size());
    const uint32_t listAt = image.Reserve(4 * count, 4);
    for (uint32_t i = 0; i < count; ++i)
        Put32(image.bytes, listAt + 4 * i, image.references[i]);
    Put32(image.bytes, kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, fixUpList), listAt);
    Put32(image.bytes, kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, fixUpCount), count);
    Put32(image.bytes, kVehiclePhysicsHeadAt + offsetof(VehiclePhysicsHead, physicsBytes),
          uint32_t(image.bytes.size()));
}

MeshSource CarBodyMesh()
{
    // The body's box about the chassis, and the cabin on it, set back from the middle.
    MeshSource mesh;
    mesh.format = VertexFormat::Textured;
    const float body[3] = {0.0f, kRaceCarChassisHeight, 0.0f};
    AddBox(&mesh, body, kRaceCarBodyHalfExtents, kCarPaintColour);
    const float cabin[3] = {0.0f, kRaceCarChassisHeight + kRaceCarBodyHalfExtents[1] + kCarCabinHalfExtents[1],
                            kCarCabinOffset};
    AddBox(&mesh, cabin, kCarCabinHalfExtents, kCarGlassColour);
    return mesh;
}

MeshSource WheelMesh()
{
    // Its axle along x, its tread a band of 16 flat faces round it, its sides fans about the hub.
    MeshSource mesh;
    mesh.format = VertexFormat::Textured;
    constexpr uint32_t kSides = 16;
    const float r = kRaceCarWheelRadius, w = kCarWheelHalfWidth;
    const auto vertex = [&mesh](float x, float y, float z, float nx, float ny, float nz)
    {
        const float p[3] = {x, y, z}, n[3] = {nx, ny, nz};
        // The tyre's coordinate: round the tread, and across it.
        AddVertex(&mesh, p, n, std::atan2(z, y) / 6.2831853f + 0.5f, x / (2 * kCarWheelHalfWidth) + 0.5f,
                  kCarTyreColour);
    };
    const auto angle = [](float step) { return 2.0f * 3.14159265f * step / float(kSides); };
    for (uint32_t i = 0; i < kSides; ++i)
    {
        const float a0 = angle(float(i)), a1 = angle(float(i + 1)), mid = angle(float(i) + 0.5f);
        const uint16_t first = uint16_t(mesh.VertexCount());
        // Round from +y towards +z: (y, z) = (cos, sin).
        vertex(-w, r * std::cos(a0), r * std::sin(a0), 0, std::cos(mid), std::sin(mid));
        vertex(w, r * std::cos(a0), r * std::sin(a0), 0, std::cos(mid), std::sin(mid));
        vertex(w, r * std::cos(a1), r * std::sin(a1), 0, std::cos(mid), std::sin(mid));
        vertex(-w, r * std::cos(a1), r * std::sin(a1), 0, std::cos(mid), std::sin(mid));
        for (const uint16_t k : {0, 2, 1, 0, 3, 2})
            mesh.indices.push_back(uint16_t(first + k));
    }
    for (const float side : {-1.0f, 1.0f})
    {
        const uint16_t hub = uint16_t(mesh.VertexCount());
        vertex(side * w, 0, 0, side, 0, 0);
        for (uint32_t i = 0; i < kSides; ++i)
            vertex(side * w, r * std::cos(angle(float(i))), r * std::sin(angle(float(i))), side, 0, 0);
        for (uint32_t i = 0; i < kSides; ++i)
        {
            const uint16_t a = uint16_t(hub + 1 + i), b = uint16_t(hub + 1 + (i + 1) % kSides);
            // Counter-clockwise seen from outside: +x sees y towards z as counter-clockwise.
            mesh.indices.push_back(hub);
            mesh.indices.push_back(side > 0 ? a : b);
            mesh.indices.push_back(side > 0 ? b : a);
        }
    }
    mesh.halfSize = r;
    return mesh;
}

std::vector<Bundle> BuildRaceCarDataSet()
{
    using namespace race_car_data;
    std::vector<Bundle> bundles;
    bundles.push_back({"VEHICLES/VehicleList.bundle", true, {VehicleList()}});
    Bundle metalCar{"SOUND/MetalCar.bndl",
                    false,
                    {EmptyDefinition("CarSoundData"), DataRecord("CarAudioA", kFirstAudioData, "CarSoundData"),
                     DataRecord("CarAudioB", kSecondAudioData, "CarSoundData")}};
    // The collision sounds, and the sounds they name.
    for (Resource& r : BuildMetalCarSoundResources())
        metalCar.resources.push_back(std::move(r));
    bundles.push_back(std::move(metalCar));
    Resource textures{"VEHICLETEX", kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    bundles.push_back({"VEHICLES/VEHICLETEX.BIN", false, {textures}});
    bundles.push_back(
        {"SOUND/SPEEDSOUNDS.BNDL",
         false,
         {EmptyDefinition("SpeedSoundData"), DataRecord("SpeedSounds", kSpeedSounds, "SpeedSoundData")}});
    bundles.push_back({"VEHICLES/WAVES.BNDL",
                       false,
                       {EmptyDefinition("WaveSoundData"), DataRecord("Waves", kWaveData, "WaveSoundData")}});
    bundles.push_back({"VEHICLES/RUMBLELIST.BIN", false, RumbleListRecords(NumberedIdOf(kRumbleList))});

    for (const ListedVehicle& listed : kListedVehicles)
    {
        const uint32_t v = listed.id;
        const std::string prefix = "VEHICLES/VEH_" + std::to_string(v);
        // The loader resolves an import against what its category has loaded already: the camera
        // records come before the set that names them, and the set before the graphics record.
        Bundle records{prefix + "_MS.bin", true, SteeringPartRecords(v)};
        for (Resource& mesh : CarMeshRecords(v))
            records.resources.push_back(std::move(mesh));
        records.resources.push_back(ModelRecord(v));
        for (Resource& camera : CameraRecords(v))
            records.resources.push_back(std::move(camera));
        records.resources.push_back(GraphicsRecord(v));
        records.resources.push_back(CollisionRecord(v));
        bundles.push_back(std::move(records));
        // The race car the local player drives sounds its engine. Driven by another, the police
        // car sounds the cop's engine and every other car the AI racer's: the competitor sounds'
        // recordings, each bundle with its own copy (an import finds only what its own bundle's
        // table holds).
        const bool engine = v == kRaceCarVehicleId;
        const bool police = v == kPoliceCarVehicleId;
        Bundle local{prefix + "_EN.bin", false, {}};
        if (engine)
            local.resources.push_back(BuildEngineSoundEntry());
        if (police)
            local.resources = BuildSirenSoundResources();
        local.resources.push_back(EngineBank(v, "_VEHICLESOUND", engine ? kEngineSoundEntry : nullptr));
        bundles.push_back(std::move(local));
        const char* competitor = police ? kCopEngineEntry : kRacerEngineEntry;
        Bundle other{prefix + "_ENCMP.bin",
                     false,
                     {BuildEngineSoundEntry(competitor, police ? kCopEngineWavesPerCycle : kRacerEngineWavesPerCycle)}};
        if (police)
            for (Resource& r : BuildSirenSoundResources())
                other.resources.push_back(std::move(r));
        other.resources.push_back(EngineBank(v, "_COMPETITORSOUND", competitor));
        bundles.push_back(std::move(other));
    }
    return bundles;
}

bool WriteRaceCarData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildRaceCarDataSet(), error);
}
} // namespace WorldData
