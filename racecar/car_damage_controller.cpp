/*
 * Swings a car's hinged damage parts and drives its spark and smoke emitters from a block of
 * instance data. Create counts zones, animation channels and smoke locators and places the
 * controller and its three arrays in one heap allocation; Start then loads the hinge values.
 * Update adds up time and, on calls that get past its clock test, samples the deformation
 * animation into the pose, runs HingeStep and then SmokeStep. The steps share the pose, the
 * emitter handles kept in the zones and in smokeEmitters, and the emitter table, which is marked
 * busy while they change it.
 */
#include "racecar/car_damage_controller.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/text/crc.h"
#include "effects/effect_emitter_table.h"
#include "racecar/car_controller_maths.h"
#include "racecar/car_part_players.h"
#include "racecar/car_part_pose.h"
#include "racecar/race_car_module.h"
#include "racecar/vehicle_controller_services.h"
#include "racecar/vehicle_light_controller.h"

using namespace KoMathVPU;
using namespace CarControllerMaths;

namespace
{

// The instance's MAIN block: every list and record the instance points to must lie inside it.
struct InstanceBlock
{
    const uint8_t* begin = nullptr;
    uint64_t size = 0;

    explicit InstanceBlock(const DovResource::THandle& instance)
    {
        // The entry is followed only once the handle has given data. Otherwise begin stays null
        // and Holds refuses every pointer.
        if (instance.GetData() == nullptr)
            return;
        begin = instance.entry->Main();
        size = instance.entry->size[MAIN];
    }
    bool Holds(const uint8_t* p, uint64_t bytes) const
    {
        if (begin == nullptr || p == nullptr || p < begin)
            return false;
        // Comparing with the bytes left, not with p + bytes, means a huge count cannot wrap round.
        // With size 100 and at 90, a request for 20 bytes fails because only 10 remain.
        const uint64_t at = uint64_t(p - begin);
        return at <= size && bytes <= size - at;
    }
};

// Entry i of a pointer list of the instance: the list's words and the record they point to are
// read only when they lie inside the instance block, so a count larger than its table or a
// pointer from outside gives null and the entry is skipped.
const uint8_t* TableEntry(const DovResource::THandle& instance, uint32_t tableAt, uint32_t countAt,
                          uint32_t limit, uint32_t i, uint32_t recordBytes)
{
    const InstanceBlock block(instance);
    const uint8_t* data = instance.GetData();
    // The index must pass both the count in the data and the caller's limit, since the count
    // itself is only data and may be larger than the arrays made for it.
    if (!block.Holds(data, CarDamageInstance::kBytes) || i >= DataWord(data, countAt) || i >= limit)
        return nullptr;
    Ptr32<const uint8_t> table;
    std::memcpy(&table, data + tableAt, sizeof table);
    // Reading entry i needs i + 1 words, so entry 3 needs 16 bytes. The index is widened to 64
    // bits before the addition and the multiplication.
    if (!block.Holds(table.Get(), (uint64_t(i) + 1) * sizeof(uint32_t)))
        return nullptr;
    const uint8_t* record = PointerTableEntry(table.Get(), i);
    return block.Holds(record, recordBytes) ? record : nullptr;
}

// Caps the data's count at the limit, so a zone count of 100 gives kMaxZones, 64. Create sizes the
// zone array from this, and SmokeStep walks the same number of items that Create counted.
uint32_t TableCount(const uint8_t* instance, uint32_t countAt, uint32_t limit)
{
    if (instance == nullptr)
        return 0;
    return std::min(DataWord(instance, countAt), limit);
}

// The zone's part name: a zero-terminated string at a self-relative offset, read only within
// the instance block.
uint32_t NameHash(const uint8_t* zone, const InstanceBlock& block)
{
    int32_t offset;
    std::memcpy(&offset, zone + DamageZoneRecord::kNameAt, sizeof offset);
    if (offset == 0)
        return 0;
    // The offset counts from the name field, not from the start of the record: a zone at 1000 with
    // offset 40 has its name at 1000 + 160 + 40 = 1200. Signed 64-bit arithmetic lets a negative
    // offset that leaves the block show up as a negative position.
    const int64_t nameAt = int64_t(zone - block.begin) + DamageZoneRecord::kNameAt + offset;
    if (nameAt < 0 || uint64_t(nameAt) >= block.size)
        return 0;
    const uint8_t* name = block.begin + nameAt;
    const uint8_t* blockEnd = block.begin + block.size;
    const uint8_t* end = name;
    // A name without a terminator ends at the end of the block and is hashed up to there.
    while (end < blockEnd && *end != 0)
        ++end;
    return Crc32Raw(name, int(end - name));
}

// Builds an effect handle from two words of a record, the first as the raw entry and the second as
// the offset.
DovResource::THandle EffectOf(const uint8_t* record, uint32_t firstAt, uint32_t secondAt)
{
    DovResource::THandle h;
    h.entry.SetRaw(DataWord(record, firstAt));
    h.offset = DataWord(record, secondAt);
    return h;
}

// Runs the four-lane reciprocal on four copies of x and returns the lowest lane. Init has already
// replaced a zero by the time it calls this.
float ReciprocalTwoSteps(float x)
{
    return _mm_cvtss_f32(ReciprocalRefined(_mm_set1_ps(x)));
}
} // namespace

// Leaves angle and velocity as they are, so a second Start reloads the limits and gains without
// putting a swung part back to rest.
void HingeChannel::Init(const uint8_t* axis)
{
    stiffness = DataFloat(axis, 0);
    damping = DataFloat(axis, 4);
    float g = DataFloat(axis, 8);
    lower = DataFloat(axis, 16);
    upper = DataFloat(axis, 20);
    // The replacement must come before the reciprocal below; 0.001 turns into a drive gain of
    // about 1000.
    if (g == 0.0f)
        g = 0.001f;
    // With both limits empty the range becomes -0.001 to 0.001, which also keeps lower below upper
    // for the clamp in HingeChannelStep.
    if (upper == 0.0f)
        upper = 0.001f;
    if (lower == 0.0f)
        lower = -0.001f;
    driveGain = ReciprocalTwoSteps(g);
}

void HingeChannelStep(HingeChannel& c, float dt)
{
    // Stiffness and damping act once per step; only the move is scaled by dt. Angle 2, velocity 0,
    // stiffness 0.5, damping 0.1 and dt 0.1 give velocity -1, then -0.9, and an angle of 1.91 if
    // the limits allow it.
    c.velocity = c.velocity - c.angle * c.stiffness;
    c.velocity = c.velocity - c.velocity * c.damping;
    c.angle = std::clamp(c.angle + c.velocity * dt, c.lower, c.upper);
    // The exact comparison works because clamp returns the limit itself. Without the reset, torque
    // added while the part rests on its stop would build up speed.
    if (c.angle == c.lower || c.angle == c.upper)
        c.velocity = 0.0f;
}

namespace VehicleDamage
{
bool IsDamagedOrWrecked(const RaceCarRecord& car)
{
    return car.damageLevel.x >= kDamagedLevel || car.vulnerableToWrecking != 0;
}
} // namespace VehicleDamage

// Reads the instance data without a null test, so it relies on Create having made that test first.
// The three array pointers stay null until Create sets them.
CarDamageController::CarDamageController(const ControllerInstanceRef& ref, Entity* owner, uint32_t zoneTotal,
                                         uint32_t channels, uint32_t smokeTotal)
    : vehicle(owner), instance(ref.instance), smokeCount(smokeTotal), zoneCount(zoneTotal),
      channelCount(channels)
{
    typeId = kTypeId;
    controllerId = ref.controllerId;
    const uint8_t* data = ref.GetInstance(CarDamageInstance::kBytes);
    startFlag = data[CarDamageInstance::kStartFlagAt];
    std::memcpy(&animation, data + CarDamageInstance::kAnimationAt, sizeof animation);
    if (owner != nullptr)
        ownerModel = owner->model;
    // The seed comes from the owner's id, or from 0 without an owner, so it is the same each time
    // for the same id.
    SeedControllerRandom(random, int32_t(owner != nullptr ? owner->GetId() : 0));
}

EntityController* CarDamageController::Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                              Entity* owner)
{
    const uint8_t* data = ref.GetInstance(CarDamageInstance::kBytes);
    if (data == nullptr)
        return nullptr;
    DovResource::THandle anim;
    std::memcpy(&anim, data + CarDamageInstance::kAnimationAt, sizeof anim);
    const uint32_t channels = PartAnimationChannels::CountOf(anim.GetData(), DataBytes(anim));
    const uint32_t zoneTotal = TableCount(data, CarDamageInstance::kZoneCountAt, kMaxZones);
    const DovResource::THandle model = VehicleControllers::ModelData(owner);
    uint32_t smoke = 0;
    const uint32_t items = TableCount(data, CarDamageInstance::kSmokeItemCountAt, kMaxSmokeItems);
    // One handle is reserved per smoke locator, up to 256 in all. Each item is capped before it is
    // added, so the sum cannot overflow: 200 and then 100 locators give 256, not 300.
    for (uint32_t i = 0; i < items; ++i)
    {
        const uint8_t* item = TableEntry(ref.instance, CarDamageInstance::kSmokeItemsAt,
                                         CarDamageInstance::kSmokeItemCountAt, kMaxSmokeItems, i,
                                         SmokeItemRecord::kBytes);
        const KeyedRecord* locators =
            item != nullptr ? FindModelKeyedRecord(model, DataWord(item, SmokeItemRecord::kLocatorKeyAt))
                            : nullptr;
        if (locators != nullptr)
            smoke = std::min(smoke + std::min(locators->itemCount, kMaxSmokeEmitters), kMaxSmokeEmitters);
    }
    // Rounds up to a multiple of 16: 40 becomes 48, and 48 stays 48.
    auto round = [](size_t n) { return (n + 15) & ~size_t(15); };
    const size_t head = round(sizeof(CarDamageController));
    const size_t zonesBytes = round(sizeof(Zone) * zoneTotal);
    const size_t cursorBytes = round(sizeof(AnimationCursor) * channels);
    // The order in memory is controller, zones, cursors, smoke handles. Each part before the
    // handles is rounded, so the next one starts at a multiple of 16 from the base. The offsets
    // used below must match this sum.
    const size_t total = head + zonesBytes + cursorBytes + sizeof(uint32_t) * smoke;
    void* memory = heap.Allocate(uint32_t(total), ControllerTypeRegistry::kControllerAlignment);
    if (memory == nullptr)
        return nullptr;
    auto* base = static_cast<uint8_t*>(memory);
    auto* c = new (memory) CarDamageController(ref, owner, zoneTotal, channels, smoke);
    // Placement new constructs the arrays inside the block already allocated, so they belong to
    // that block and must not be deleted on their own.
    c->zones = new (base + head) Zone[zoneTotal];
    c->cursors = new (base + head + zonesBytes) AnimationCursor[channels];
    c->smokeEmitters = reinterpret_cast<uint32_t*>(base + head + zonesBytes + cursorBytes);
    // This memory holds nothing defined yet. Every handle must be kNoEmitter before SmokeStep or
    // StopEmitters asks the table about it.
    for (uint32_t i = 0; i < smoke; ++i)
        c->smokeEmitters[i] = kNoEmitter;
    const InstanceBlock block(ref.instance);
    // Hashing the names once here spares HingeStep the string work. A zone whose record cannot be
    // read keeps hash 0.
    for (uint32_t z = 0; z < zoneTotal; ++z)
        if (const uint8_t* record = c->ZoneRecord(z))
            c->zones[z].nameHash = NameHash(record, block);
    return c;
}

const uint8_t* CarDamageController::ZoneRecord(uint32_t i) const
{
    // Testing zoneCount first ties a valid record to an existing element of zones.
    return i < zoneCount ? TableEntry(instance, CarDamageInstance::kZonesAt, CarDamageInstance::kZoneCountAt,
                                      kMaxZones, i, DamageZoneRecord::kBytes)
                         : nullptr;
}

const uint8_t* CarDamageController::SmokeItem(uint32_t i) const
{
    return TableEntry(instance, CarDamageInstance::kSmokeItemsAt, CarDamageInstance::kSmokeItemCountAt,
                      kMaxSmokeItems, i, SmokeItemRecord::kBytes);
}

void CarDamageController::Start()
{
    uint32_t bytes = DataBytes(animation);
    PartAnimationChannels::ResetCursors(cursors, channelCount, animation.GetData(), bytes);
    for (uint32_t z = 0; z < zoneCount; ++z)
    {
        const uint8_t* record = ZoneRecord(z);
        if (record == nullptr)
            continue;
        Zone& zone = zones[z];
        // The record stores its z axis (96) before its y axis (128), while axes is ordered x, y,
        // z.
        zone.axes[0].Init(record + DamageZoneRecord::kXAxisAt);
        zone.axes[1].Init(record + DamageZoneRecord::kYAxisAt);
        zone.axes[2].Init(record + DamageZoneRecord::kZAxisAt);
    }
    accumulated = 0.0f;
}

// Stops the emitters that are still live and leaves the handles in place; later code asks
// IsEmitting again and does not rely on a cleared handle.
void CarDamageController::StopEmitters()
{
    EffectEmitterTable* table = VehicleControllers::GetEmitters();
    if (table == nullptr)
        return;
    VehicleControllers::SetEmittersBusy(true);
    for (uint32_t z = 0; z < zoneCount; ++z)
        if (table->IsEmitting(zones[z].sparkEmitter))
            table->Stop(zones[z].sparkEmitter);
    for (uint32_t i = 0; i < smokeCount; ++i)
        if (table->IsEmitting(smokeEmitters[i]))
            table->Stop(smokeEmitters[i]);
    VehicleControllers::SetEmittersBusy(false);
}

// Clears the smoke ramp and the pending time but leaves the hinges at their current angles.
bool CarDamageController::Stop()
{
    StopEmitters();
    smokeIntensity = 0.0f;
    accumulated = 0.0f;
    return false;
}

// Turns a deformation fraction into a sample position: 0.25 on a channel of length 2 samples at
// 0.5.
void CarDamageController::SampleChannels(float a, float b, float r)
{
    auto* pose = static_cast<CarPartPose*>(vehicle->GetPose());
    // With exactly two channels each follows its own deformation value; with any other number they
    // all follow r.
    if (channelCount == 2)
    {
        PartAnimationChannels::SampleAt(pose, &cursors[0], 1, PartAnimationChannels::LengthOf(cursors[0]) * a,
                                        1.0f);
        PartAnimationChannels::SampleAt(pose, &cursors[1], 1, PartAnimationChannels::LengthOf(cursors[1]) * b,
                                        1.0f);
        return;
    }
    for (uint32_t i = 0; i < channelCount; ++i)
        PartAnimationChannels::SampleAt(pose, &cursors[i], 1, PartAnimationChannels::LengthOf(cursors[i]) * r,
                                        1.0f);
}

bool CarDamageController::Update(float dt)
{
    // Time also builds up on calls that return at the next test, so three calls of 0.01 can end in
    // one step of 0.03.
    accumulated += dt;
    if (!VehicleControllers::IsClockPaused())
        return false;
    const float t = accumulated;
    accumulated = 0.0f;
    VehicleControllerView view;
    if (!VehicleControllers::GetVehicle(vehicle, view))
    {
        // Without a vehicle view there is nothing to place the effects on, and the time taken
        // above is dropped.
        StopEmitters();
        smokeIntensity = 0.0f;
        return false;
    }
    // The animation handle is resolved again on each pass, so the cursors are given its present
    // data before they are sampled.
    PartAnimationChannels::RefreshKeys(cursors, channelCount, animation.GetData(), DataBytes(animation));
    const RaceCarRecord* car = VehicleControllers::AsRaceCar(vehicle);
    // A race car with a negative world slot has its emitters stopped and its pose left alone. A
    // vehicle that is not a race car passes this test.
    if (car != nullptr && car->vehicleWorldSlot < 0)
    {
        StopEmitters();
        return true;
    }
    Vector4 region = view.damageRegion;
    float a = view.deformationA, b = view.deformationB;
    const VehicleControllerServices& s = GetVehicleControllerServices();
    // Hiding damage samples the animation at its start and gives the hinges zero weight. Smoke
    // does not depend on these values and carries on.
    if (s.isPhotoModeHidingDamage != nullptr && s.isPhotoModeHidingDamage())
    {
        region = {};
        a = b = 0.0f;
    }
    // The pose is sampled before HingeStep, which then turns parts of that same pose.
    SampleChannels(a, b, region.x);
    const bool wrecked = view.driveState != 0;
    // The hinges stand still while the simulation clock does, and that time is not made up later;
    // SmokeStep runs either way.
    if (RaceCarModule::IsSimulationClockRunning())
        HingeStep(t, view.angularVelocity, view.centreOfMass, region, a, b, wrecked);
    SmokeStep(t, view.angularVelocity, view.centreOfMass, wrecked || view.impactDisabled != 0);
    return true;
}

// For each zone, derives the acceleration of the part's pivot from the change in its velocity,
// turns it into a force in car space, and lets the torque of that force drive the three axes.
// Sparks are handled after the swing. The arguments w and c are the car's angular velocity and
// centre of mass.
void CarDamageController::HingeStep(float t, const Vector4& w, const Vector4& c, const Vector4& region,
                                    float deformA, float deformB, bool wrecked)
{
    auto* pose = static_cast<CarPartPose*>(vehicle->GetPose());
    const Matrix44& world = vehicle->worldMatrix;
    const Vector4 velocity = vehicle->velocity;
    // The limit is a squared speed, 64, so the car must be faster than 8; this spares a square
    // root.
    const bool moving = Dot3(velocity, velocity) > kMovingSpeedSquared;
    EffectEmitterTable* table = VehicleControllers::GetEmitters();
    const float* intervals = GetVehicleControllerServices().getSparkIntervals != nullptr
                                 ? GetVehicleControllerServices().getSparkIntervals()
                                 : nullptr;
    // Avoids a division by zero when no time has passed.
    const float safeT = t > 0.0f ? t : 1.0f;
    for (uint32_t z = 0; z < zoneCount; ++z)
    {
        const uint8_t* record = ZoneRecord(z);
        if (record == nullptr)
            continue;
        if (record[DamageZoneRecord::kWreckedOnlyAt] != 0 && !wrecked)
            continue;
        Zone& zone = zones[z];
        // A zone whose part the pose does not know has nothing to swing.
        const int32_t p = pose != nullptr ? pose->FindPart(zone.nameHash) : -1;
        if (p < 0 || !pose->HasPart(uint32_t(p)))
            continue;
        Vector4 pivot = {};
        if (pose->pivots != nullptr)
            std::memcpy(&pivot, pose->pivots + size_t(p) * CarPartPose::kPivotStride, sizeof pivot);
        const Vector4 attachment =
            ReadVector(reinterpret_cast<const float*>(record + DamageZoneRecord::kAttachmentAt));
        // The w of 1 makes the world position take part, so q is a point in the world. The lever o
        // below has w 0 because it is only a direction and length.
        const Vector4 q = RowTimes({pivot.x, pivot.y, pivot.z, 1.0f}, world);
        Vector4 o = attachment - pivot;
        o.w = 0.0f;

        // Velocity of the pivot as a point of the turning car. For example, w (0, 1, 0) and an arm
        // of (0, 0, 2) add (2, 0, 0) to the car's velocity.
        Vector4 pointVelocity = velocity + Cross(w, q - c);
        pointVelocity.w = 0.0f;
        const Vector4 accel = (pointVelocity - zone.lastVelocity) * (1.0f / safeT);
        zone.lastVelocity = pointVelocity;
        // Dot products with the world rows bring the acceleration into car space, which relies on
        // those rows being perpendicular and of unit length.
        const Vector4 aLocal = {Dot3(accel, world.rows[0]), Dot3(accel, world.rows[1]),
                                Dot3(accel, world.rows[2]), 0.0f};

        // The axes move before this step's torque is added, so that torque shows in the angle from
        // the next step on.
        for (HingeChannel& axis : zone.axes)
            HingeChannelStep(axis, t);

        float weight = 0.0f;
        // The selector picks which damage value scales the swing; an unknown selector leaves the
        // weight at 0.
        switch (DataWord(record, DamageZoneRecord::kSelectorAt))
        {
        case 0:
            weight = region.x;
            break;
        case 1:
            weight = deformA;
            break;
        case 2:
            weight = deformB;
            break;
        default:
            break;
        }
        const Vector4 wv = {weight, weight, weight, weight};
        pose->RotatePartLocalX(Vector4Splat(zone.axes[0].angle * kDegrees), wv, uint32_t(p));
        pose->RotatePartLocalY(Vector4Splat(zone.axes[1].angle * kDegrees), wv, uint32_t(p));
        pose->RotatePartLocalZ(Vector4Splat(zone.axes[2].angle * kDegrees), wv, uint32_t(p));

        // Read after the three turns, so the lever below follows the part as it hangs now.
        Matrix44 rotation;
        pose->GetPartRotationMatrix(rotation, uint32_t(p));
        const Vector4 r = RowTimes(o, rotation);
        const float gravity = DataFloat(record, DamageZoneRecord::kSparkValuesAt + 12);
        const float scale = DataFloat(record, DamageZoneRecord::kForceScaleAt);
        // The part is pushed against the car's acceleration, and gravity pulls along the car's own
        // downward axis. With no acceleration, a gravity factor of 1 and a scale of 2, the force
        // is (0, -19.62, 0).
        const Vector4 force =
            ((aLocal * -1.0f) + Vector4{0.0f, -kGravity * gravity, 0.0f, 0.0f}) * scale;
        // With a lever of (0, 0, 1) and that force the torque is (19.62, 0, 0), so only the x axis
        // is driven.
        const Vector4 torque = Cross(r, force);
        zone.axes[0].velocity += t * torque.x * zone.axes[0].driveGain;
        zone.axes[1].velocity += t * torque.y * zone.axes[1].driveGain;
        zone.axes[2].velocity += t * torque.z * zone.axes[2].driveGain;

        // Sparks.
        const float threshold = DataFloat(record, DamageZoneRecord::kSparkValuesAt + 8);
        bool allowed = weight >= threshold && DataWord(record, DamageZoneRecord::kFirstEffectAt) != 0 &&
                       moving && !wrecked;
        // One timer serves two states. While armed it measures a burst, and running out starts a
        // pause drawn from intervals 0 and 1. While unarmed a positive timer forbids sparks, and
        // once it has run out the next allowed step starts a burst drawn from intervals 2 and 3.
        // Without an interval table both last 0.
        zone.sparkTimer -= t;
        if (zone.sparkArmed != 0)
        {
            if (zone.sparkTimer < 0.0f)
            {
                zone.sparkArmed = 0;
                zone.sparkTimer =
                    intervals != nullptr ? DrawControllerRandom(random, intervals[0], intervals[1]) : 0.0f;
            }
        }
        else if (zone.sparkTimer > 0.0f)
            allowed = false;
        else if (allowed)
        {
            zone.sparkArmed = 1;
            zone.sparkTimer =
                intervals != nullptr ? DrawControllerRandom(random, intervals[2], intervals[3]) : 0.0f;
        }
        // Tested only here, so parts still swing when there is no emitter table.
        if (table == nullptr)
            continue;
        const bool live = table->IsEmitting(zone.sparkEmitter);
        // A live emitter that is no longer allowed must go on, so that it is still moved and its
        // spawning switched off below.
        if (!allowed && !live)
            continue;
        const KeyedRecord* locators =
            FindModelKeyedRecord(ownerModel, DataWord(record, DamageZoneRecord::kLocatorKeyAt));
        if (locators == nullptr || locators->itemCount == 0 || !locators->placements)
            continue;
        const KeyedPlacement& first = locators->placements.Get()[0];
        const Matrix44 placed =
            Multiply(LocatorMatrix(ReadVector(first.rotation), ReadVector(first.position)), world);
        const float sa = DataFloat(record, DamageZoneRecord::kSparkValuesAt);
        const float sb = DataFloat(record, DamageZoneRecord::kSparkValuesAt + 4);
        // The angle of the z axis sets the strength: between 10 and 30, an angle of 15 gives 0.25.
        // The lower bound on the divisor covers equal or reversed limits.
        const float intensity =
            std::clamp((zone.axes[2].angle - sa) / std::max(sb - sa, 0.0001f), 0.0f, 1.0f);
        Vector4 v = velocity + Cross(w, placed.rows[3] - c);
        v.w = 0.0f;
        Vector4 params[3];
        VehicleControllers::GetEmitterParams(vehicle, params);
        // Every early exit of the loop lies above this line, so the busy mark is cleared again
        // below.
        VehicleControllers::SetEmittersBusy(true);
        if (live)
        {
            EffectEmitterRecord* rec = table->GetRecord(zone.sparkEmitter);
            rec->body.moving.transform = placed;
            rec->body.moving.velocity = v;
            rec->body.moving.intensity = intensity;
            for (int i = 0; i < 3; ++i)
                rec->body.moving.vehicleParams[i] = params[i];
            VehicleControllers::SetSpawning(*table, zone.sparkEmitter, allowed);
        }
        else
        {
            // CreateVehicle takes no intensity, so it is set on the record afterwards, and only if
            // the handle turns out to be emitting.
            table->CreateVehicle(
                &zone.sparkEmitter, placed, v, params,
                EffectOf(record, DamageZoneRecord::kFirstEffectAt, DamageZoneRecord::kSecondEffectAt), 0);
            if (table->IsEmitting(zone.sparkEmitter))
                table->GetRecord(zone.sparkEmitter)->body.moving.intensity = intensity;
        }
        VehicleControllers::SetEmittersBusy(false);
    }
}

void CarDamageController::SmokeStep(float t, const Vector4& w, const Vector4& c, bool wreckedOrDisabled)
{
    EffectEmitterTable* table = VehicleControllers::GetEmitters();
    if (table == nullptr)
        return;
    VehicleControllers::SetEmittersBusy(true);
    const RaceCarRecord* car = VehicleControllers::AsRaceCar(vehicle);
    const bool damaged = car != nullptr && VehicleDamage::IsDamagedOrWrecked(*car);
    const Vector4 velocity = vehicle->velocity;
    float intensity = 1.0f;
    bool emit = damaged;
    if (wreckedOrDisabled)
    {
        const float speed = std::sqrt(Dot3(velocity, velocity));
        // Smoke belongs to a car that has nearly stopped: the target is 0 at speed 3 or more, 0.5
        // at 1.5 and 1 at rest. The intensity climbs by 0.4 per unit of t and drops ten times as
        // fast, so from 0 a step of 0.1 reaches at most 0.04.
        const float target = std::max(0.0f, 1.0f - speed / kSmokeStopSpeed);
        if (target > smokeIntensity)
            smokeIntensity = std::min(target, smokeIntensity + kSmokeRise * t);
        else
            smokeIntensity = std::max(target, smokeIntensity - kSmokeFall * t);
        intensity = smokeIntensity;
        emit = damaged && smokeIntensity > 0.0f;
    }
    else
        smokeIntensity = 0.0f;

    const CarPartPose* pose = nullptr;
    if (vehicle->GetPose() != nullptr && GetModelPartTable(ownerModel) != nullptr)
        pose = VehicleControllers::CopyToScratchPose(vehicle);
    const Matrix44& world = vehicle->worldMatrix;
    Vector4 params[3];
    VehicleControllers::GetEmitterParams(vehicle, params);
    // Handles are given out in item and locator order, the order in which Create counted them, and
    // next stays within the array.
    uint32_t next = 0;
    const uint32_t items =
        TableCount(instance.GetData(), CarDamageInstance::kSmokeItemCountAt, kMaxSmokeItems);
    for (uint32_t i = 0; i < items && next < smokeCount; ++i)
    {
        const uint8_t* item = SmokeItem(i);
        if (item == nullptr)
            continue;
        const KeyedRecord* locators =
            FindModelKeyedRecord(ownerModel, DataWord(item, SmokeItemRecord::kLocatorKeyAt));
        if (locators == nullptr || !locators->placements)
            continue;
        const uint32_t* partIds = locators->values ? locators->values.Get() : nullptr;
        for (uint32_t k = 0; k < locators->itemCount && next < smokeCount; ++k)
        {
            // The slot is taken before the emit test, so a locator keeps its handle from frame to
            // frame even when it is skipped.
            uint32_t& handle = smokeEmitters[next++];
            const bool live = table->IsEmitting(handle);
            if (!emit && !live)
                continue;
            const KeyedPlacement& placement = locators->placements.Get()[k];
            Matrix44 local = LocatorMatrix(ReadVector(placement.rotation), ReadVector(placement.position));
            // An id of 0, or a list without ids, places the locator directly on the body.
            if (pose != nullptr && partIds != nullptr && partIds[k] != 0)
            {
                // A part the pose does not know leaves the locator on the body.
                const int32_t part = pose->FindPart(partIds[k]);
                Matrix44 partMatrix;
                if (part >= 0 && pose->GetPivotedPartMatrix(partMatrix, uint32_t(part)))
                {
                    // The pose keeps positions as offsets (w 0); as a frame its origin counts.
                    partMatrix.rows[3].w = 1.0f;
                    // Locator to part first, then car to world below; matrices apply from left to
                    // right here.
                    local = Multiply(local, partMatrix);
                }
            }
            const Matrix44 placed = Multiply(local, world);
            Vector4 v = velocity + Cross(w, placed.rows[3] - c);
            v.w = 0.0f;
            if (live)
            {
                EffectEmitterRecord* rec = table->GetRecord(handle);
                rec->body.moving.transform = placed;
                rec->body.moving.velocity = v;
                rec->body.moving.intensity = intensity;
                for (int n = 0; n < 3; ++n)
                    rec->body.moving.vehicleParams[n] = params[n];
                VehicleControllers::SetSpawning(*table, handle, emit);
            }
            else
            {
                table->CreateVehicle(
                    &handle, placed, v, params,
                    EffectOf(item, SmokeItemRecord::kFirstEffectAt, SmokeItemRecord::kSecondEffectAt), 0);
                if (table->IsEmitting(handle))
                    table->GetRecord(handle)->body.moving.intensity = intensity;
            }
        }
    }
    VehicleControllers::SetEmittersBusy(false);
}
