/*
 * Once per update these routines place a disabled car's smoke and the sparks of one contact. Both
 * read a ContactEffectCar snapshot, take effect references from tables reached through the
 * bindings, and either rewrite a live emitter record or create a new one. The emitter handles,
 * spark keys, ages and timer live in RaceCarRenderState, so the same state must be passed in on
 * each update. Stopping an effect clears just its spawning bit, which leaves the emitter in the
 * table to die out.
 */
#include "racecar/race_car_contact_effects.h"

#include <cmath>
#include <cstring>

#include "app/modules/entity_table.h"
#include "racecar/effect_vector_math.h"
#include "racecar/race_car_support.h"
#include "racecar/race_car_wheel_effects.h"

namespace
{
using EffectVectorMath::Dot3;
using EffectVectorMath::kTinySquared;
using EffectVectorMath::Negate;
using EffectVectorMath::Normalize3;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using WheelEffects::EffectKey;
using WheelEffects::ReadEffectRef;

// Compared strictly with the car's own speed, so a car at exactly 2.0 looks for no spark source.
constexpr float kSparkMinSpeed = 2.0f;
// Where on the local box a disabled car smokes: middle in x, 40 % up, 85 % along z.
constexpr Vector4 kSmokeBoxFraction = {0.5f, 0.4f, 0.85f, 0.5f};
// Impact parameter offsets.
constexpr uint32_t kHeavyImpactSpeed = 0x20;
constexpr uint32_t kSparkRestartTime = 0x24;
// Traffic entities of this id range (from the Traffic module's first id) spark their own way.
constexpr int64_t kSpecialTrafficFirst = 350;
constexpr int64_t kSpecialTrafficEnd = 385;
constexpr int32_t kEmptySlotKey = -1;
constexpr uint32_t kEmptySlotAge = 2147483647u;

// Without a callback the result is zero, which SparkAlignment turns into an intensity of 0.
Vector4 PointVelocity(const ContactEffectCar& car, const Vector4& p)
{
    return car.pointVelocity != nullptr ? car.pointVelocity(car.slot, p) : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void SetSpawning(EffectEmitterRecord& record, bool on)
{
    // Touches just this one bit. IsEmitting can still report a record as live after the bit is
    // cleared.
    record.state = on ? uint8_t(record.state | kEmitterEmitting) : uint8_t(record.state & ~kEmitterEmitting);
}

// Refreshes a live record with the same three vehicle vectors, in the same order, that
// CreateVehicle receives. Intensity is left alone, so the spark path writes it separately.
void WriteBlock(EffectEmitterRecord& record, const Matrix44& basis, const Vector4& velocity,
                const ContactEffectCar& car, const Vector4& tint)
{
    record.body.moving.transform = basis;
    record.body.moving.velocity = velocity;
    record.body.moving.vehicleParams[0] = car.groundPlane;
    record.body.moving.vehicleParams[1] = car.paint;
    record.body.moving.vehicleParams[2] = tint;
}

float ReadFloat(const uint8_t* data, uint32_t offset)
{
    float v = 0.0f;
    // Null data reads as 0. Without a parameter block both thresholds are therefore 0, and any
    // positive timer counts as expired.
    if (data != nullptr)
        std::memcpy(&v, data + offset, sizeof v);
    return v;
}

// The winner of the contact search. Its normal has already been turned where the contact record
// asked for it.
struct SparkSource
{
    DovResource::THandle ref;
    Vector4 normal;
    Vector4 point;
};
} // namespace

namespace ContactEffects
{
const uint8_t* BindingsTable(const uint8_t* bindings, uint32_t offset)
{
    return ReadEffectRef(bindings, offset).GetData();
}

// n is used as given, so the result is a squared cosine only for a unit n. With n = (0,1,0) and u
// = (0,3,4), unit u is (0,0.6,0.8) and the result is 0.36. Squaring drops the sign, so moving into
// or away from the surface counts alike.
float SparkAlignment(const Vector4& n, const Vector4& u)
{
    // A car standing still at its contact point has no direction to line the sparks up with.
    if (!(Dot3(u, u) > kTinySquared))
        return 0.0f;
    const float d = Dot3(n, Normalize3(u));
    return d * d;
}

void UpdateDisabledSmoke(RaceCarRenderState& state, const ContactEffectCar& car,
                         const ContactEffectSources& sources)
{
    if (sources.emitters == nullptr)
        return;
    EffectEmitterTable& table = *sources.emitters;
    // A live emitter is handled even when the car is no longer disabled; otherwise its smoke would
    // neither follow the car nor be told to stop.
    const bool live = table.IsEmitting(state.disabledSmokeEmitter);
    if (!live && !car.disabled)
        return;
    const Vector4& mn = car.boxMin;
    const Vector4& mx = car.boxMax;
    // For a box from (-1,0,-2) to (1,1,2) this gives (0, 0.4, 1.4).
    const Vector4 p = {mn.x + (mx.x - mn.x) * kSmokeBoxFraction.x, mn.y + (mx.y - mn.y) * kSmokeBoxFraction.y,
                       mn.z + (mx.z - mn.z) * kSmokeBoxFraction.z,
                       mn.w + (mx.w - mn.w) * kSmokeBoxFraction.w};
    const Matrix44& m = car.world;
    Vector4 world;
    float* out = &world.x;
    for (int lane = 0; lane < 4; ++lane)
    {
        // Matrix rows lie four floats apart, so r walks down one column. The position row is added
        // with weight 1, whatever p.w holds.
        const float* r = &m.rows[0].x + lane;
        out[lane] = r[0] * p.x + r[4] * p.y + r[8] * p.z + r[12];
    }
    const Vector4 u = PointVelocity(car, world);
    // The effect's first axis is the car's at row, followed by right and up.
    const Matrix44 basis = {{m.rows[2], m.rows[0], m.rows[1], world}};
    if (live)
    {
        EffectEmitterRecord& record = *table.GetRecord(state.disabledSmokeEmitter);
        WriteBlock(record, basis, u, car, state.surfaceTint);
        SetSpawning(record, car.disabled);
        return;
    }
    const uint8_t* carEffects = BindingsTable(sources.bindings, kCarEffectsTable);
    // An empty entry starts no smoke and leaves the handle as it was, so the next update tries
    // again while the car is disabled.
    const DovResource::THandle ref = ReadEffectRef(carEffects, car.local ? 0x30 : 0x28);
    if (carEffects == nullptr || ref.IsNull())
        return;
    const Vector4 params[3] = {car.groundPlane, car.paint, state.surfaceTint};
    table.CreateVehicle(&state.disabledSmokeEmitter, basis, u, params, ref, 0);
}

void UpdateSparks(RaceCarRenderState& state, const ContactEffectCar& car, const ContactEffectSources& sources)
{
    if (sources.emitters == nullptr)
        return;
    EffectEmitterTable& table = *sources.emitters;
    uint32_t paramsAddress = 0;
    if (sources.bindings != nullptr)
        std::memcpy(&paramsAddress, sources.bindings + kImpactParameters, sizeof paramsAddress);
    // The bindings store a 32-bit address, widened here to a pointer; 0 becomes null, which
    // ReadFloat accepts.
    const uint8_t* params = reinterpret_cast<const uint8_t*>(uintptr_t(paramsAddress));
    const float heavySpeed = ReadFloat(params, kHeavyImpactSpeed);
    const float restartTime = ReadFloat(params, kSparkRestartTime);

    // 1.
    state.sparkTimer += car.dt;
    // The timer is zeroed at the end of an update that found a source, so this measures the time
    // since the last one.
    const bool timerExpired = state.sparkTimer > restartTime;
    bool restart = false;

    // 2. The first source with an effect.
    bool found = false;
    SparkSource source = {};
    if (RaceCarSupport::Length3(car.velocity) > kSparkMinSpeed)
    {
        const uint8_t* contactTable = BindingsTable(sources.bindings, kRaceCarContactTable);
        if (contactTable != nullptr)
            for (uint32_t i = 0; i < car.raceCarContactCount && !found; ++i)
            {
                const SparkRaceCarContact& c = car.raceCarContacts[i];
                // Severities 0, 1, 2 and 3 map to 0x30, 0x38, 0x28 and 0x20. Larger values must be
                // skipped before they index the array.
                static constexpr uint32_t kSeverityEntry[4] = {0x30, 0x38, 0x28, 0x20};
                if (c.severity > 3)
                    continue;
                // Set before the reference is checked, so a severe contact with an empty entry can
                // still restart the effect of a later source.
                if (c.severity != 0)
                    restart = timerExpired;
                const DovResource::THandle ref = ReadEffectRef(contactTable, kSeverityEntry[c.severity]);
                if (ref.IsNull())
                    continue;
                source = {ref, c.ownIsThisCar ? Negate(c.normal) : c.normal, c.ownPoint};
                found = true;
            }
        const uint8_t* carEffects = BindingsTable(sources.bindings, kCarEffectsTable);
        // Vehicle contacts are tried only when no race-car contact gave an effect, and the world
        // contact comes last.
        for (uint32_t i = 0; i < car.vehicleContactCount && !found; ++i)
        {
            const SparkVehicleContact& c = car.vehicleContacts[i];
            // The heavy table needs both an expired timer and a closing speed above the threshold.
            const uint8_t* impacts = BindingsTable(
                sources.bindings,
                timerExpired && c.closingSpeed > heavySpeed ? kHeavyImpactTable : kLightImpactTable);
            if (impacts == nullptr)
                continue;
            DovResource::THandle ref;
            if (c.otherType == 6)
                ref = ReadEffectRef(impacts, car.local ? 0x20 : 0x30);
            else if (c.otherType == kTrafficEntityType)
            {
                // Signed 64-bit arithmetic keeps an id below the first one negative instead of
                // wrapping: 10 - 1000 is -990, outside the range.
                const int64_t n = int64_t(c.otherId) - int64_t(car.trafficFirstId);
                if (n >= kSpecialTrafficFirst && n < kSpecialTrafficEnd && carEffects != nullptr)
                    ref = ReadEffectRef(carEffects, 0x40);
                else
                    ref = ReadEffectRef(impacts, car.local ? 0x28 : 0x38);
            }
            if (ref.IsNull())
                continue;
            source = {ref, c.mine ? Negate(c.normal) : c.normal, c.ownPoint};
            found = true;
        }
        if (!found && car.worldContact != nullptr && sources.selectSurface != nullptr)
        {
            const SparkWorldContact& w = *car.worldContact;
            const uint8_t* surface = sources.selectSurface((w.surface >> 8) & 0x7f, car.insideSpecialZone);
            DovResource::THandle ref = ReadEffectRef(surface, car.local ? 0x20 : 0x28);
            if (car.specialLamp)
            {
                // The lamp entry replaces the ordinary effect only if it is filled.
                const DovResource::THandle lamp = ReadEffectRef(surface, car.local ? 0x30 : 0x38);
                if (!lamp.IsNull())
                    ref = lamp;
            }
            if (!ref.IsNull())
            {
                source = {ref, w.normal, w.point};
                found = true;
            }
        }
    }

    // 3. Every slot stops spawning; only this update's source turns its slot back on.
    for (uint32_t k = 0; k < 4; ++k)
    {
        if (table.IsEmitting(state.sparkEmitters[k]))
        {
            // Age counts the updates since the slot was last fed, because feeding it sets the age
            // back to 0.
            SetSpawning(*table.GetRecord(state.sparkEmitters[k]), false);
            ++state.sparkAges[k];
        }
        else
        {
            // A slot whose emitter has gone is freed here, before a slot is chosen below, so its
            // old key can't match.
            state.sparkEffectKeys[k] = kEmptySlotKey;
            state.sparkAges[k] = kEmptySlotAge;
        }
    }
    // This return must follow the loop above, so that an update without a source still stops all
    // the slots.
    if (!found)
        return;

    // 4.
    const int32_t key = int32_t(EffectKey(source.ref));
    const Vector4& n = source.normal;
    const Vector4& up = car.world.rows[1];
    Vector4 t1 = Normalize3(RaceCarSupport::Cross(n, up));
    // With n along x and up along y, t1 is +z and t2 is +y. The turn of t1 further down doesn't
    // change t2.
    const Vector4 t2 = Normalize3(RaceCarSupport::Cross(t1, n));
    const Vector4 u = PointVelocity(car, source.point);
    int32_t slot = -1;
    for (int32_t k = 0; k < 4 && slot < 0; ++k)
        if (state.sparkEffectKeys[k] == key)
            slot = k;
    // A slot already holding this effect comes first, then an empty one searched from the end,
    // then the oldest.
    if (slot < 0)
        for (int32_t k = 3; k >= 0 && slot < 0; --k)
            if (state.sparkEffectKeys[k] == kEmptySlotKey)
                slot = k;
    if (slot < 0)
    {
        slot = 0;
        // The strict comparison leaves a tie with the lower index.
        for (int32_t k = 1; k < 4; ++k)
            if (state.sparkAges[k] > state.sparkAges[slot])
                slot = k;
    }
    // Keeps t1 from pointing against the car's at row.
    if (Dot3(t1, car.world.rows[2]) < 0.0f)
        t1 = Negate(t1);
    EffectEmitterHandle& handle = state.sparkEmitters[slot];
    // A slot taken over by age, or a severe contact after the restart time, gives up its emitter.
    // Clearing the handle sends control to CreateVehicle below.
    if (table.IsEmitting(handle) && (state.sparkEffectKeys[slot] != key || restart))
    {
        // The old effect dies out on its own.
        SetSpawning(*table.GetRecord(handle), false);
        handle = kEffectHandleNone;
    }
    const float a = SparkAlignment(n, u);
    const Matrix44 basis = {{t1, n, t2, source.point}};
    if (table.IsEmitting(handle))
    {
        EffectEmitterRecord& record = *table.GetRecord(handle);
        WriteBlock(record, basis, u, car, state.surfaceTint);
        record.body.moving.intensity = a;
        // Undoes the stop made in step 3.
        SetSpawning(record, true);
    }
    else
    {
        const Vector4 blocks[3] = {car.groundPlane, car.paint, state.surfaceTint};
        table.CreateVehicle(&handle, basis, u, blocks, source.ref, 0);
        // CreateVehicle is not given the intensity, so it is written afterwards, and only if the
        // handle is live.
        if (table.IsEmitting(handle))
            table.GetRecord(handle)->body.moving.intensity = a;
    }
    // Recorded even when no emitter was created; the next update finds the slot not live and
    // empties it again.
    state.sparkEffectKeys[slot] = key;
    state.sparkAges[slot] = 0;
    state.sparkTimer = 0.0f;
}
} // namespace ContactEffects
