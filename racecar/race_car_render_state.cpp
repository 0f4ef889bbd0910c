/*
 * Maintains each car's lamp flags, lamp intensity, surface tint and running effects.
 * UpdateCarRenderState drives the work: lamp flags come first, then, for a car in the vehicle
 * world, tint and intensity, and last the wheel, smoke and spark effects. The flags must precede
 * the intensity, which reads the flicker bit from them and shares flickerTime with them. A car
 * outside the vehicle world keeps its emitter handles with emission switched off, whereas
 * ReleaseCarRenderState stops the emitters and resets the whole state.
 */
#include <algorithm>
#include <cmath>

#include "core/time/game_clock.h"
#include "graphics/render_interface_module.h"
#include "player/system_module.h"
#include "racecar/race_car_contact_effects.h"
#include "racecar/race_car_module.h"
#include "racecar/race_car_queries.h"
#include "racecar/race_car_support.h"
#include "racecar/race_car_wheel_effects.h"

namespace
{
using namespace RaceCarSupport;

constexpr float kTwoPi = 6.28318530718f;
// The four terms of the flicker signal: frequencies in Hz and amplitudes.
constexpr float kFlickerHz[4] = {0.8f, 2.7f, 6.4f, 9.7f};
constexpr float kFlickerAmplitude[4] = {0.2f, 0.2f, 0.3f, 0.3f};
constexpr float kFlickerEnd = 5.0f;
// Below this speed (squared, m/s) an idling car shows its idle lamps.
constexpr float kIdleSpeedSquared = 100.0f;
constexpr float kAiHoldTime = 0.5f;
constexpr uint8_t kPulseFrames = 2;
// 1 / 89.408 m/s, the speed the effects take as full.
constexpr float kSpeedFractionScale = 0.011184682f;
// The square of 2 m/s, since it is compared with a squared speed.
constexpr float kMovingSpeedSquared = 4.0f;

// Clears just the emitting bit and leaves the emitter's record and handle in place, so the same
// emitter can be used again. A handle that is not emitting is ignored.
void StopSpawning(EffectEmitterTable& table, EffectEmitterHandle handle)
{
    if (!table.IsEmitting(handle))
        return;
    if (EffectEmitterRecord* record = table.GetRecord(handle))
        record->state = uint8_t(record->state & ~kEmitterEmitting);
}
} // namespace

// Adds four sines to 1. The amplitudes sum to 1, so the total stays between 0 and 2 and is exactly
// 1 at t = 0. Raising values below 1 to the fourth power sharpens the dips: 0.5 becomes 0.0625.
float RaceCarModule::FlickerSignal(float t)
{
    float s = 1.0f;
    for (int lane = 0; lane < 4; ++lane)
        s += kFlickerAmplitude[lane] * std::sin(kTwoPi * kFlickerHz[lane] * t);
    // Dips go deep; peaks above 1 stay as they are.
    if (s < 1.0f)
        s = s * s * s * s;
    return s;
}

// Rebuilds the flags from zero on each call; only flickerTime, lampHoldTime and pulseCount carry
// over between calls. The flags gathered so far are stored before the vehicle world check, so a
// car outside that world still shows headlight, siren, idle, control and EMP lamps, but gets none
// of the direction, hold or pulse handling that follows.
void RaceCarModule::UpdateCarLampFlags(RaceCarRenderState& state, int32_t car)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    uint32_t flags = 0;
    // A headlight value of 1 gives 0xC1 | 0x10 = 0xD1; other non-zero values give 0xC1.
    if (r->headlights != 0)
        flags = RaceCarRenderState::kLampHeadlights |
                (r->headlights == 1 ? RaceCarRenderState::kLampMainBeam : 0);
    if (r->siren != 0)
        flags |= RaceCarRenderState::kLampSiren;
    const KoMathVPU::Vector4& v = r->velocity;
    if (r->engineState != 0 && v.x * v.x + v.y * v.y + v.z * v.z < kIdleSpeedSquared)
        flags |= RaceCarRenderState::kLampIdleSlow;
    // The flag byte takes precedence: when both inputs are active, only kLampControlByte is
    // raised.
    if (r->controls.flags[5] != 0)
        flags |= RaceCarRenderState::kLampControlByte;
    else if (r->controls.extraValue > 0.0f)
        flags |= RaceCarRenderState::kLampControlValue;
    const bool owned = r->owner != RaceCarRecord::kNoOwner;
    if (owned && links.isCompetitorHitByEmp != nullptr && links.isCompetitorHitByEmp(r->owner))
    {
        // kLampEmp already includes the headlight bits 0xC1, the trigger bit 0x02, the direction
        // bit 0x04 and the flicker bit 0x8000 that UpdateLampIntensity tests.
        flags |= RaceCarRenderState::kLampEmp;
        // The idle value 6 lies beyond the end of 5, so this starts a new flicker.
        // UpdateLampIntensity caps a running one at exactly 5, which keeps a finished flicker from
        // restarting while the same hit lasts.
        if (state.flickerTime > kFlickerEnd)
            state.flickerTime = 0.0f;
    }
    else
        state.flickerTime = RaceCarRenderState::kNoFlicker;
    state.lampFlags = flags;
    if (!IsCarInVehicleWorld(car))
        return;

    // The direction decides which control acts as the trigger: values[0] at -1, values[1]
    // otherwise. Without the link the direction counts as 0.
    const int32_t direction = links.getCarTravelDirection != nullptr ? links.getCarTravelDirection(car) : 0;
    if (direction == -1)
    {
        flags |= RaceCarRenderState::kLampNoDirection;
        if (r->controls.values[0] > 0.0f)
        {
            flags |= RaceCarRenderState::kLampControlTrigger;
            state.lampHoldTime = 0.0f;
        }
    }
    else if (r->controls.values[1] > 0.0f)
    {
        flags |= RaceCarRenderState::kLampControlTrigger;
        state.lampHoldTime = 0.0f;
    }
    // Added after the resets, so during a trigger the time equals one step and afterwards it
    // measures the time since the last trigger.
    state.lampHoldTime += SimulationDt();
    // AI cars keep the trigger lamps for a moment after each trigger.
    if (owned && state.lampHoldTime < kAiHoldTime && links.getCompetitorType != nullptr &&
        links.getCompetitorType(r->owner) == 2)
        flags |= RaceCarRenderState::kLampControlTrigger;

    CarVehicleState vehicle;
    if (links.getCarVehicleState != nullptr && links.getCarVehicleState(car, vehicle) && vehicle.cueFlag != 0)
        state.pulseCount = kPulseFrames;
    if (state.pulseCount > 0)
    {
        if ((flags & (RaceCarRenderState::kLampControlValue | RaceCarRenderState::kLampControlByte)) == 0)
            flags |= RaceCarRenderState::kLampPulse;
        if (links.isClockPaused != nullptr && links.isClockPaused())
            --state.pulseCount;
    }
    const bool wrecked = links.isWrecked != nullptr && links.isWrecked(r->vehicleWorldSlot);
    const bool disabled = links.hasStatusFlag != nullptr && links.hasStatusFlag(r->vehicleWorldSlot);
    // Cleared after the pulse test, so a wrecked or disabled car whose control value is set shows
    // neither that lamp nor the pulse.
    if (wrecked || disabled)
        flags &= ~RaceCarRenderState::kLampControlValue;
    state.lampFlags = flags;
}

void RaceCarModule::UpdateLampIntensity(RaceCarRenderState& state, float dt)
{
    if ((state.lampFlags & RaceCarRenderState::kLampEmpFlicker) == 0)
    {
        state.lampIntensity = 1.0f;
        state.flickerTime = RaceCarRenderState::kNoFlicker;
        return;
    }
    // variation scales the step, so cars with different factors run through the same signal at
    // different rates; a factor of 1 takes 5 seconds.
    state.flickerTime = std::min(state.flickerTime + state.variation * dt, kFlickerEnd);
    const float s = FlickerSignal(state.flickerTime);
    state.lampIntensity = 0.5f + GetFadeFactor(state.flickerTime) * (s - 0.5f);
}

// Moves the stored tint towards the paint under the car by an amount that depends on the distance
// travelled, so a standing car keeps its tint. The xyz lanes hold the colour and w the paint value
// that came with it.
void RaceCarModule::UpdateSurfaceTint(RaceCarRenderState& state, const KoMathVPU::Vector4& position,
                                      const KoMathVPU::Vector4& velocity, float dt) const
{
    KoMathVPU::Vector4 colour = {};
    float value = 0.0f;
    if (links.getPaintAt == nullptr || !links.getPaintAt(position.x, position.z, colour, value))
    {
        // Discards whatever a failed lookup may have written to its outputs.
        colour = {};
        value = 0.0f;
    }
    KoMathVPU::Vector4 current = state.surfaceTint;
    KoMathVPU::Vector4 target = colour;
    // At w 0 the old colour has no weight left, so the new one is taken at once and only w ramps
    // up.
    if (current.w == 0.0f)
    {
        current.x = colour.x;
        current.y = colour.y;
        current.z = colour.z;
    }
    else if (value == 0.0f)
    {
        // Off the paint the colour is held while w fades out; otherwise it would drift towards
        // zero on the way.
        target.x = current.x;
        target.y = current.y;
        target.z = current.z;
    }
    target.w = value;
    const float speed = Length3(velocity);
    // The blend covers the whole difference once a step reaches 8 m. At 40 m/s and a step of 1/60
    // s it is 40 / 60 * 0.125, about 0.083.
    const float k = std::min(speed * dt * 0.125f, 1.0f);
    state.surfaceTint = {current.x + (target.x - current.x) * k, current.y + (target.y - current.y) * k,
                         current.z + (target.z - current.z) * k, current.w + (target.w - current.w) * k};
}

// Switches off emission for the wheel, spark, spare, disabled-smoke and tyre-smoke emitters. Skid
// marks are not emitters and are left to the caller.
void RaceCarModule::StopCarEffects(RaceCarRenderState& state, EffectEmitterTable* emitters)
{
    if (emitters == nullptr)
        return;
    for (EffectEmitterHandle h : state.wheelEmitters)
        StopSpawning(*emitters, h);
    for (EffectEmitterHandle h : state.sparkEmitters)
        StopSpawning(*emitters, h);
    StopSpawning(*emitters, state.spareEmitter);
    StopSpawning(*emitters, state.disabledSmokeEmitter);
    for (const WheelSmokeLayers& layers : state.wheelSmoke)
        for (EffectEmitterHandle h : layers.emitters)
            StopSpawning(*emitters, h);
}

// Works in stages, each needing more than the one before. Lamp flags need only a car record; tint
// and intensity need the car in the vehicle world; wheel effects need emitters, the vehicle state
// and the effect wheels; smoke and sparks also need contact data. Both emitters and lists may be
// null.
void RaceCarModule::UpdateCarRenderState(RaceCarRenderState& state, int32_t car, EffectEmitterTable* emitters,
                                         bool inVehicleWorld, RenderInterfaceState* lists)
{
    RaceCarRecord* r = GetCarRecord(car);
    if (r == nullptr)
        return;
    UpdateCarLampFlags(state, car);
    if (!inVehicleWorld)
    {
        // The handles stay, so the effects are reused when the car comes back; the skid marks end.
        StopCarEffects(state, emitters);
        if (lists != nullptr && lists->trailCommands != nullptr)
            for (uint32_t mark : state.skidMarks)
                if (SkidTrails::IsHandleValid(lists->trailHandles, mark))
                    SkidTrails::Release(&lists->trailHandles, lists->trailCommands, mark);
        return;
    }
    // The triangles around the car, for the particles that collide with the world.
    if (lists != nullptr && links.getWorldTriangles != nullptr)
    {
        const QuonTriangleGroup* groups = nullptr;
        const uint32_t count = links.getWorldTriangles(r->vehicleWorldSlot, &groups);
        lists->AddTriangleGroups(groups, count);
    }
    const float dt = SimulationDt();
    UpdateSurfaceTint(state, r->GetPosition(), r->velocity, dt);
    UpdateLampIntensity(state, dt);

    CarVehicleState vehicle;
    if (emitters == nullptr || links.getCarVehicleState == nullptr ||
        !links.getCarVehicleState(r->vehicleWorldSlot, vehicle))
        return;
    WheelEffectCar effects;
    if (links.getEffectWheels == nullptr || !links.getEffectWheels(r->vehicleWorldSlot, effects.wheels))
        return;
    // Filled in after the link call, so these values stand whatever that call left in the
    // structure.
    effects.world = vehicle.world;
    effects.velocity = r->velocity;
    const float speed = Length3(r->velocity);
    // 44.704 m/s gives 0.5, and anything from 89.408 m/s up gives 1.
    effects.speedFraction = std::min(speed * kSpeedFractionScale, 1.0f);
    effects.launchHold = vehicle.launchHold != 0;
    effects.moving = speed * speed > kMovingSpeedSquared;
    effects.local = car == LocalPlayerRaceCar();
    effects.dt = dt;
    SystemModule* system = FindSystem();
    const GameClock* clock = system != nullptr ? system->GetSimClock() : nullptr;
    // The division is done in double, because a float cannot hold large microsecond counts exactly
    // and would lose small time steps.
    effects.time = clock != nullptr ? float(double(clock->timeUs) / 1000000.0) : 0.0f;
    effects.partBits = r->GetPartBits();
    effects.groundPlane = r->groundPlane;
    effects.paint = r->paint[0];
    effects.insideSpecialZone = r->insideSpecialZone;
    WheelEffectTargets targets;
    targets.emitters = emitters;
    if (lists != nullptr)
    {
        targets.wheelContacts = lists->wheelContacts;
        targets.trailHandles = &lists->trailHandles;
        targets.trailCommands = lists->trailCommands;
    }
    const uint8_t* bindings = links.getEffectsBindings != nullptr ? links.getEffectsBindings() : nullptr;
    targets.carEffects = ContactEffects::BindingsTable(bindings, ContactEffects::kCarEffectsTable);
    targets.selectSurface = links.selectSurface;
    // Runs before the contact data is fetched, so a car without contact effects still gets its
    // wheel effects.
    WheelEffects::Update(state, effects, targets);
    if (effects.local)
        RefreshAroundLocalCar(state, r->vehicleWorldSlot, vehicle.world.rows[3]);

    ContactEffectCar contacts;
    if (links.getContactEffects == nullptr || !links.getContactEffects(r->vehicleWorldSlot, contacts))
        return;
    contacts.world = vehicle.world;
    contacts.velocity = r->velocity;
    contacts.local = effects.local;
    contacts.dt = dt;
    contacts.groundPlane = r->groundPlane;
    contacts.paint = r->paint[0];
    contacts.insideSpecialZone = r->insideSpecialZone;
    contacts.disabled = links.hasStatusFlag != nullptr && links.hasStatusFlag(r->vehicleWorldSlot);
    contacts.slot = r->vehicleWorldSlot;
    const ContactEffectSources sources = {emitters, bindings, links.selectSurface};
    ContactEffects::UpdateDisabledSmoke(state, contacts, sources);
    ContactEffects::UpdateSparks(state, contacts, sources);
}

// Asks for new records once the car is far enough from the place of the last refresh, and returns
// true only if one took place. The position is stored on success alone, so a failed attempt is
// repeated on the next call.
bool RaceCarModule::RefreshAroundLocalCar(RaceCarRenderState& state, int32_t slot,
                                          const KoMathVPU::Vector4& position)
{
    const KoMathVPU::Vector4& last = state.localRefreshPosition;
    const float dx = last.x - position.x, dy = last.y - position.y, dz = last.z - position.z;
    // Written as a negated greater-than so that a NaN distance is rejected too; a plain
    // less-or-equal test would let it through.
    if (!(dx * dx + dy * dy + dz * dz > kLocalRefreshDistanceSquared) || slot < 0 ||
        links.refreshLocalCarRecords == nullptr || !links.refreshLocalCarRecords(slot))
        return false;
    state.localRefreshPosition = position;
    return true;
}

// Ends the effects for good, where StopCarEffects only pauses emission. An index that is not a
// car's is ignored.
void RaceCarModule::ReleaseCarRenderState(int32_t car)
{
    if (!IsCarIndex(car))
        return;
    RaceCarRenderState& state = renderStates[car];
    auto* lists = static_cast<RenderInterfaceState*>(
        GetModuleDirectory().GetInboxSlot(InboxSlot::RenderInterfaceState));
    if (lists != nullptr)
    {
        // The car's effects end with its model: nothing may keep drawing at its old place.
        EffectEmitterTable& emitters = lists->emitters;
        for (EffectEmitterHandle h : state.wheelEmitters)
            emitters.Stop(h);
        for (EffectEmitterHandle h : state.sparkEmitters)
            emitters.Stop(h);
        emitters.Stop(state.spareEmitter);
        emitters.Stop(state.disabledSmokeEmitter);
        for (const WheelSmokeLayers& layers : state.wheelSmoke)
            for (EffectEmitterHandle h : layers.emitters)
                emitters.Stop(h);
        if (lists->trailCommands != nullptr)
            for (uint32_t mark : state.skidMarks)
                if (SkidTrails::IsHandleValid(lists->trailHandles, mark))
                    SkidTrails::Release(&lists->trailHandles, lists->trailCommands, mark);
    }
    // Must come last, as it overwrites the handles used above. It runs even without a render
    // interface, so the next car in this slot starts from defaults.
    state = RaceCarRenderState();
}
