/*
 * Turns the stepped state of a car's four wheels into burst-tyre emitters, smoke layers,
 * wheel-contact entries and skid marks. Update takes one wheel after another, and the helpers
 * above it write the emitter records. What must last between updates is kept in RaceCarRenderState
 * as handles, effect keys and ages, while earlier smoke levels and spin are read back from the
 * live records. For each wheel the live smoke layers are refreshed before a new one is considered,
 * because that pass finds a matching layer and marks dead slots as free.
 */
#include "racecar/race_car_wheel_effects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effects/render_interface_lists.h"
#include "effects/skid_trails.h"
#include "racecar/effect_vector_math.h"
#include "racecar/race_car_queries.h"
#include "racecar/race_car_support.h"
#include "resource/loader/resource_entry.h"

namespace
{
using EffectVectorMath::Dot3;
using EffectVectorMath::kTinySquared;
using EffectVectorMath::Negate;
using EffectVectorMath::Normalize3;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Spin lost per second: 30 falls to 26 after 0.1 s.
constexpr float kSmokeSpinDecay = 40.0f;
constexpr float kLaunchSpin = 33.0f;
// A contact value of 2 gives 0.5; from 4 upwards the intensity is held at 1.
constexpr float kSmokeIntensityScale = 0.25f;

Vector4 Max4(const Vector4& a, const Vector4& b)
{
    return {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z), std::max(a.w, b.w)};
}

// Changes one bit and keeps the other state bits. An emitter with the bit cleared still counts as
// live for the table's IsEmitting, so it can be refreshed and resume later.
void SetSpawning(EffectEmitterRecord& record, bool on)
{
    record.state = on ? uint8_t(record.state | kEmitterEmitting) : uint8_t(record.state & ~kEmitterEmitting);
}

// Leaves the intensity to the caller. The order ground plane, paint, tint must match the params
// array that UpdateBurstTyre gives to CreateVehicle.
void WriteMovingBlock(EffectEmitterRecord& record, const Matrix44& basis, const Vector4& velocity,
                      const WheelEffectCar& car, const Vector4& tint)
{
    record.body.moving.transform = basis;
    record.body.moving.velocity = velocity;
    record.body.moving.vehicleParams[0] = car.groundPlane;
    record.body.moving.vehicleParams[1] = car.paint;
    record.body.moving.vehicleParams[2] = tint;
}

// The wheel emitter body and the smoke parameter block are one layout.
static_assert(sizeof(CarRenderRecord) == sizeof(EffectEmitterRecord::Body::wheel));

// Works on a copy because the body and CarRenderRecord are different types with one layout. The
// copy starts from the present contents, so whatever BuildCarRenderRecord does not set survives.
void WriteSmokeBlock(EffectEmitterRecord& record, const Vector4 (&vectors)[5], const Matrix44& basis,
                     const Vector4& wheelVelocity, const Vector4& tint)
{
    CarRenderRecord block;
    std::memcpy(&block, &record.body.wheel, sizeof block);
    const float lanes[4] = {tint.x, tint.y, tint.z, tint.w};
    BuildCarRenderRecord(block, vectors, basis, wheelVelocity, lanes);
    std::memcpy(&record.body.wheel, &block, sizeof block);
}

// Keeps one emitter per wheel. When the slide ends the emitter only stops spawning and goes on
// following the wheel, so a renewed slide uses the same handle; a new one is created only while
// none is live.
void UpdateBurstTyre(EffectEmitterHandle& handle, uint32_t w, bool slipping, const Matrix44& basis,
                     const WheelEffectWheel& wheel, const WheelEffectCar& car,
                     const WheelEffectTargets& targets, const Vector4& tint)
{
    EffectEmitterTable& table = *targets.emitters;
    const DovResource::THandle ref =
        WheelEffects::ReadEffectRef(targets.carEffects, WheelEffects::kBurstTyreEffect);
    // Bit w belongs to wheel w: partBits 0x4 selects wheel 2.
    const bool want = !ref.IsNull() && ((car.partBits >> w) & 1u) != 0 && slipping;
    if (table.IsEmitting(handle))
    {
        EffectEmitterRecord& record = *table.GetRecord(handle);
        WriteMovingBlock(record, basis, wheel.linearVelocity, car, tint);
        record.body.moving.intensity = car.speedFraction;
        SetSpawning(record, want);
        return;
    }
    if (!want)
        return;
    const Vector4 params[3] = {car.groundPlane, car.paint, tint};
    table.CreateVehicle(&handle, basis, wheel.linearVelocity, params, ref, 0);
    if (table.IsEmitting(handle))
        table.GetRecord(handle)->body.moving.intensity = car.speedFraction;
}
} // namespace

namespace WheelEffects
{
// Null data gives a default handle, so callers can pass a surface on without checking it first.
DovResource::THandle ReadEffectRef(const uint8_t* data, uint32_t offset)
{
    DovResource::THandle ref;
    if (data != nullptr)
        std::memcpy(&ref, data + offset, sizeof ref);
    return ref;
}

// Reads the entry's main block from its start and ignores the handle's offset, so references into
// one entry share a key. The block must hold at least 4 bytes.
uint32_t EffectKey(const DovResource::THandle& ref)
{
    if (ref.IsNull())
        return 0;
    const uint8_t* block = ref.entry->Main();
    if (block == nullptr)
        return 0;
    uint32_t key;
    std::memcpy(&key, block, sizeof key);
    return key;
}

bool IsSlipping(const WheelEffectWheel& wheel)
{
    // The slide value is divided by a lane nothing ever writes; what that gives is exactly "above
    // zero", so the flag is formed directly.
    return wheel.slipState.x > 0.0f;
}

void Update(RaceCarRenderState& state, const WheelEffectCar& car, const WheelEffectTargets& targets)
{
    // Without an emitter table the contact entries and skid marks are skipped as well.
    if (targets.emitters == nullptr)
        return;
    EffectEmitterTable& table = *targets.emitters;
    const Vector4& up = car.world.rows[1];
    const Vector4& tint = state.surfaceTint;
    for (uint32_t w = 0; w < 4; ++w)
    {
        const WheelEffectWheel& wheel = car.wheels[w];
        const bool front = w < 2;
        // 1. Wheel frame.
        const Vector4 right = wheel.transform.rows[0];
        // Wheels 1 and 3 mirror only the side axis. Forward comes from the unmirrored right, so
        // (1, 0, 0) x (0, 1, 0) gives +z on both sides of the car. It is normalized because the
        // wheel's right and the car's up need not be perpendicular.
        const Vector4 side = (w == 1 || w == 3) ? Negate(right) : right;
        const Vector4 forward = Normalize3(RaceCarSupport::Cross(right, up));
        const bool slipping = IsSlipping(wheel);
        const Vector4& wheelVelocity = wheel.linearVelocity;

        // 2. Burst tyre.
        const Matrix44 basis = {{side, forward, up, wheel.contactPoint}};
        UpdateBurstTyre(state.wheelEmitters[w], w, slipping, basis, wheel, car, targets, tint);

        // 3. Surface.
        const uint32_t surfaceIndex = (wheel.contactSurface >> 8) & 0x7f;
        const uint8_t* surface = targets.selectSurface != nullptr
                                     ? targets.selectSurface(surfaceIndex, car.insideSpecialZone)
                                     : nullptr;
        uint8_t smokeOn = 0;
        uint8_t contactOn = 0;
        if (surface != nullptr && slipping && car.moving)
        {
            // The rear byte directly follows the front one. These bytes can turn effects on even
            // when the wheel's smokeEnabled is 0.
            smokeOn = surface[kSmokeOnFront + (front ? 0 : 1)];
            contactOn = surface[kContactOnFront + (front ? 0 : 1)];
        }
        const bool surfaceFlag = (wheel.contactSurface & 2u) != 0;

        // 4. Smoke inputs.
        const float radius = wheel.shapeRadius;
        const Vector4 hub = {wheel.contactPoint.x, wheel.contactPoint.y + radius, wheel.contactPoint.z,
                             wheel.contactPoint.w};
        const Matrix44 basisS = {{side, up, forward, hub}};
        // Fourth lanes carry scalars: the smoke level here, and the radius, clock and spin in the
        // vectors that follow.
        const Vector4 carVelocity = {Dot3(side, car.velocity), 0.0f, Dot3(forward, car.velocity),
                                     wheel.effectLevels.w};
        const float ws = Dot3(side, wheelVelocity);
        const float wf = Dot3(forward, wheelVelocity);
        float spinRate = wheel.spinRate;
        const bool backwards = wf < 0.0f;
        const Vector4 contact = {wheel.contactPoint.x, wheel.contactPoint.y, wheel.contactPoint.z, radius};
        const Vector4 normalTime = {wheel.contactNormal.x, wheel.contactNormal.y, wheel.contactNormal.z,
                                    car.time};
        float intensity;
        if (car.launchHold && !front)
        {
            // A held launch gives the rear wheels at least this spin and full intensity, even when
            // they stand still.
            spinRate = std::max(spinRate, kLaunchSpin);
            intensity = 1.0f;
        }
        else
            intensity = std::clamp(std::fabs(kSmokeIntensityScale * wheel.slipState.z), 0.0f, 1.0f);
        const Vector4 slip = {ws, 0.0f, wf, spinRate};
        const Vector4 levels0 = {wheel.effectLevels.w, car.moving && !backwards ? wheel.effectLevels.y : 0.0f,
                                 std::fabs(wheel.skidState.z), intensity};

        // 5. The surface's current smoke effect.
        const DovResource::THandle smokeRef =
            ReadEffectRef(surface, car.local ? kSmokeEffectLocal : kSmokeEffectOther);
        // 0 stands for no surface or no effect. Step 7 stores only nonzero keys, so 0 matches no
        // live layer and they all stop spawning.
        const uint32_t key = EffectKey(smokeRef);

        // 6. Live layers.
        WheelSmokeLayers& layers = state.wheelSmoke[w];
        bool found = false;
        for (uint32_t k = 0; k < 3; ++k)
        {
            if (!table.IsEmitting(layers.emitters[k]))
            {
                // Age 0 marks the slot as free for step 7.
                layers.effectKeys[k] = 0;
                layers.ages[k] = 0;
                continue;
            }
            EffectEmitterRecord& record = *table.GetRecord(layers.emitters[k]);
            const Vector4 target = wheel.smokeEnabled != 0 ? levels0 : Vector4{0.0f, 0.0f, 0.0f, 0.0f};
            const Vector4& current = record.body.wheel.contact[4];
            // Levels rise at once but fall by 1 per second: with a target of 0, 0.8 becomes 0.7
            // after 0.1 s. current refers into the record, so this must be worked out before
            // WriteSmokeBlock overwrites it.
            const Vector4 levels = Max4(
                target, {current.x - car.dt, current.y - car.dt, current.z - car.dt, current.w - car.dt});
            const float spin = std::max(spinRate, record.body.wheel.contact[1].w - kSmokeSpinDecay * car.dt);
            const bool anyLevel = levels.x > 0.0f || levels.y > 0.0f || levels.z > 0.0f || levels.w > 0.0f;
            const bool current_key = layers.effectKeys[k] == key;
            const Vector4 vectors[5] = {contact, {ws, 0.0f, wf, spin}, carVelocity, normalTime, levels};
            WriteSmokeBlock(record, vectors, basisS, wheelVelocity, tint);
            // A layer of an earlier surface still follows the wheel and fades, but spawns nothing
            // more.
            SetSpawning(record, current_key && (anyLevel || smokeOn != 0));
            ++layers.ages[k];
            if (current_key)
                found = true;
        }

        // 7. A new layer for a new surface effect.
        if (!found && key != 0 && (wheel.smokeEnabled != 0 || smokeOn != 0))
        {
            const Vector4 contactBlock[5] = {contact, slip, carVelocity, normalTime, levels0};
            const Vector4 velocity = {wheelVelocity.x, wheelVelocity.y, wheelVelocity.z, front ? 1.0f : 0.0f};
            // The new emitter is created before an old one is stopped, so the table must have room
            // for both. If the handle is not live, step 6 clears the slot on the next update and
            // creation can be tried again.
            EffectEmitterHandle handle = kEffectHandleNone;
            table.CreateWheel(&handle, contactBlock, basisS, velocity, tint, front, smokeRef, 0);
            // The fourth row carries the tint's last lane like the others carry theirs.
            if (EffectEmitterRecord* record = table.GetRecord(handle))
                record->body.wheel.transform.rows[3].w = tint.w;
            uint32_t chosen = 3;
            for (uint32_t k = 0; k < 3 && chosen == 3; ++k)
                if (layers.ages[k] == 0)
                    chosen = k;
            if (chosen == 3)
            {
                // All slots are taken, so the oldest layer goes. Ages 4, 3, 2 pick slot 0; on a
                // tie the later slot wins because of >=.
                chosen = 0;
                for (uint32_t k = 1; k < 3; ++k)
                    if (layers.ages[k] >= layers.ages[chosen])
                        chosen = k;
            }
            // The old handle is about to be overwritten, after which nothing here could reach that
            // emitter to stop it.
            if (table.IsEmitting(layers.emitters[chosen]))
                table.Stop(layers.emitters[chosen]);
            layers.effectKeys[chosen] = key;
            layers.ages[chosen] = 1;
            layers.emitters[chosen] = handle;
        }

        // 8. Contact entry and skid mark follow the slide only.
        if (!slipping)
            continue;

        // 9. Wheel-contact entry.
        const DovResource::THandle contactRef =
            ReadEffectRef(surface, car.local ? kContactEffectLocal : kContactEffectOther);
        if (surface != nullptr && (wheel.smokeEnabled != 0 || contactOn != 0) && !contactRef.IsNull() &&
            targets.wheelContacts != nullptr)
            targets.wheelContacts->Add(wheel.contactPoint, wheel.contactNormal, wheelVelocity, forward,
                                       wheel.spinRate, wheel.effectLevels.w, radius, tint, contactRef);

        // 10. Skid mark: list 0 is rubber on ordinary ground, list 1 the flagged surfaces.
        if (targets.trailHandles == nullptr || targets.trailCommands == nullptr)
            continue;
        uint32_t& mark = state.skidMarks[w];
        // A stored handle that is no longer valid counts as no mark, and Create replaces it
        // through the reference.
        const bool valid = SkidTrails::IsHandleValid(*targets.trailHandles, mark);
        // Reached only while sliding, so a mark whose wheel lifts off without a slide stays open
        // until a later sliding update.
        if (wheel.inContact != 0)
        {
            const uint32_t list = surfaceFlag ? 1u : 0u;
            if (valid)
                SkidTrails::AddPoint(targets.trailHandles, targets.trailCommands, mark, wheel.contactPoint,
                                     wheel.contactNormal, wheel.effectLevels.z, list);
            else
                SkidTrails::Create(targets.trailHandles, targets.trailCommands, &mark, wheel.contactPoint,
                                   wheel.contactNormal, wheel.effectLevels.z, wheel.shapeLength.x, list);
        }
        else if (valid)
        {
            SkidTrails::Release(targets.trailHandles, targets.trailCommands, mark);
            // Forgetting the handle makes the next sliding contact start a separate trail.
            mark = RaceCarRenderState::kNoSkidMark;
        }
    }
}
} // namespace WheelEffects
