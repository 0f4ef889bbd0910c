/*
 * Keeps two states per car slot and steers the vehicle by them: received holds the newest accepted
 * state, and simulated is a working copy carried forward to the clock. States come in through
 * ReceiveState, which applies them or parks them in pending; Update then applies the due ones,
 * brings the copies forward, corrects the vehicles and separates the cars. A bit in resetMask
 * links the two halves: ApplyState sets it, and Correct, once it has corrected the car, puts the
 * copy back on the received state. The clock has to be set before RegisterCar, since a copy
 * stamped zero takes no part.
 */
#include "vehicle/network_extrapolator.h"

#include "core/math/scalar.h"
#include "core/time/game_clock.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"

#include <cstring>

using KoMathVPU::Vector4;

namespace
{
bool IsFar(const RaceCarPhysicsState& a, const RaceCarPhysicsState& b)
{
    const Vector4& p = a.transform.rows[3];
    const Vector4& q = b.transform.rows[3];
    const Vector4 d{p.x - q.x, p.y - q.y, p.z - q.z, 0.0f};
    // Comparing squares spares the root: 4 m apart gives 16 > 9 and is far, while exactly 3 m
    // gives 9 and is not.
    return ko::math::Dot3(d, d) > NetworkExtrapolator::kSnapDistanceSquared ||
           ko::math::Dot3(a.transform.rows[1], b.transform.rows[1]) < NetworkExtrapolator::kSnapCosine ||
           ko::math::Dot3(a.transform.rows[2], b.transform.rows[2]) < NetworkExtrapolator::kSnapCosine;
}

// One reciprocal estimate refined by a Newton step, in all four lanes.
Vector4 RefinedReciprocal(float x)
{
    const __m128 v = _mm_set1_ps(x);
    __m128 r = _mm_rcp_ps(v);
    // For x = 0 the estimate is infinite and this product is NaN, so the result must not be used
    // with a zero dt; Extrapolate returns before passing it on.
    r = _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(v, r)));
    return KoMathVPU::ToVector4(r);
}
} // namespace

void NetworkExtrapolator::Init()
{
    blendFactor = kBlendFactor;
    maxUncorrectedTime = kMaxUncorrectedTime;
    enabled = 1;
    pendingCount = 0;
    registeredMask = 0;
    lastLatencyMs = 0;
    lastPhysicsIterations = 0;
    resetMask = 0;
    for (int32_t i = 0; i < kCars; ++i)
    {
        resetMask = uint8_t(resetMask | (1u << i));
        received[i].Reset();
        simulated[i].Reset();
        separation.separatedLast[i] = 0;
        separation.separatedNow[i] = 0;
        correctionTimer[i] = 0.0f;
    }
}

bool NetworkExtrapolator::Prepare()
{
    // Init marked all eight slots; a bit left standing would make Correct copy received over
    // simulated with no new state behind it.
    resetMask = 0;
    return true;
}

uint64_t NetworkExtrapolator::Now() const
{
    return clock != nullptr ? clock->timeUs : 0;
}

void NetworkExtrapolator::RegisterCar(int32_t slot, const RaceCarPhysicsObject& vehicle)
{
    if (slot < 0 || slot >= kCars)
        return;
    registeredMask = uint8_t(registeredMask | (1u << slot));
    // Stamped with the present, so ApplyState later refuses a state whose aligned time is not
    // after this moment.
    received[slot].Capture(vehicle, Now(), true);
    simulated[slot] = received[slot];
    correctionTimer[slot] = 0.0f;
}

void NetworkExtrapolator::UnregisterCar(int32_t slot)
{
    if (slot >= 0 && slot < kCars)
        registeredMask = uint8_t(registeredMask & ~(1u << slot));
}

void NetworkExtrapolator::ReceiveState(int32_t slot, const RaceCarPhysicsState& decoded)
{
    if (slot < 0 || slot >= kCars)
        return;
    RaceCarPhysicsState state = decoded;
    const uint64_t now = Now();
    // The unsigned difference wraps for a state ahead of the clock, and the signed cast turns that
    // into a negative age.
    const int64_t elapsed = int64_t(now - state.time);
    lastLatencyMs = elapsed / 1000;
    // On the grid of whole steps behind the clock, so that the physics steps land on now.
    const int64_t alignStep = clock != nullptr ? int64_t(clock->step * 1000000.0f) : 0;
    if (alignStep > 0)
    {
        // With a 16,666 us step, an age of 20,000 leaves 3,334 and the state moves on to an age of
        // 16,666. An age of -10,000 becomes 6,666 once the step is added below, so the state ends
        // one whole step ahead. The shift is forward in time in both cases.
        int64_t r = elapsed - (elapsed / alignStep) * alignStep;
        if (r < 0)
            r += alignStep;
        if (r != 0)
            state.AdvanceBy(uint64_t(r));
    }
    if (state.time <= now)
        ApplyState(slot, state);
    else if (pendingCount < kPendingCapacity)
        pending[pendingCount++] = Pending{state, uint32_t(slot)};
}

void NetworkExtrapolator::ApplyState(int32_t slot, const RaceCarPhysicsState& state)
{
    if (slot < 0 || slot >= kCars || state.time <= received[slot].time)
        return;
    received[slot] = state;
    // A state older than the copy does not replace it here; the reset bit brings it in after the
    // car's next correction.
    if (received[slot].time >= simulated[slot].time)
        simulated[slot] = received[slot];
    resetMask = uint8_t(resetMask | (1u << slot));
}

bool NetworkExtrapolator::IsCarExtrapolated(const ExtrapolationWorld& world, int32_t slot) const
{
    // IsRegistered comes first because it also bounds the index into simulated.
    return IsRegistered(slot) && simulated[slot].time != 0 && world.isRemoteCar != nullptr &&
           world.isRemoteCar(world.context, slot) && world.vehicle != nullptr &&
           world.vehicle(world.context, slot) != nullptr;
}

void NetworkExtrapolator::Update(const ExtrapolationWorld& world)
{
    // 1: a waiting state whose time has come applies; one of a car that left goes. A state is
    // due once its time is not after now: the clock moves by step x scale while the states sit
    // on the grid of whole steps, so waiting for equality could miss them for ever.
    const uint64_t now = Now();
    uint32_t i = 0;
    while (i < pendingCount)
    {
        Pending& entry = pending[i];
        const int32_t car = int32_t(entry.car);
        const bool extrapolated = IsCarExtrapolated(world, car);
        if (extrapolated && entry.state.time > now)
        {
            ++i;
            continue;
        }
        if (extrapolated)
            ApplyState(car, entry.state);
        // The last entry fills the gap and i stays put, so the moved entry is examined next. The
        // order of waiting states changes, which does not matter because ApplyState keeps just the
        // newest.
        pending[i] = pending[--pendingCount];
    }
    // 2-3.
    Correct(world);
    separation.SeparateCars(world.separation, registeredMask);
}

void NetworkExtrapolator::Correct(const ExtrapolationWorld& world)
{
    const float dt = clock != nullptr ? clock->step * clock->scale : 0.0f;
    const Vector4 dtLanes = KoMathVPU::Vector4Splat(dt);
    const Vector4 invDt = RefinedReciprocal(dt);
    const uint64_t stepMicroseconds = uint64_t(dt * 1000000.0f);
    const uint64_t now = Now();
    RaceCarPhysicsState current[kCars];
    bool extrapolated[kCars] = {};
    // The real motion is saved before Extrapolate poses the same vehicles at their copies; the
    // last loop writes it back, corrected or not.
    for (int32_t i = 0; i < kCars; ++i)
    {
        extrapolated[i] = IsCarExtrapolated(world, i);
        if (extrapolated[i])
            current[i].Capture(*world.vehicle(world.context, i), now, true);
    }
    lastPhysicsIterations = 0;
    if (enabled != 0)
    {
        DeadReckon(world, now, stepMicroseconds);
        Extrapolate(world, now, stepMicroseconds, dtLanes, invDt);
    }
    for (int32_t i = 0; i < kCars; ++i)
    {
        if (!extrapolated[i])
            continue;
        RaceCarPhysicsObject* vehicle = world.vehicle(world.context, i);
        // The times must match exactly, so a copy that dead reckoning carried past now also counts
        // as lagging.
        if (simulated[i].time != now && correctionTimer[i] <= maxUncorrectedTime)
        {
            // Lagging: the car keeps its own motion a little while.
            correctionTimer[i] += dt;
        }
        else
        {
            // A snap leaves the timer as it is, while a blend clears it and grants a new period of
            // grace.
            if (IsFar(current[i], simulated[i]))
                current[i] = simulated[i];
            else
            {
                Blend(current[i], simulated[i], blendFactor);
                correctionTimer[i] = 0.0f;
            }
            // The bit survives while the car lags and is spent only after a correction. The next
            // update then extrapolates afresh from the owner's state.
            if ((resetMask >> i) & 1u)
            {
                simulated[i] = received[i];
                resetMask = uint8_t(resetMask & ~(1u << i));
            }
        }
        current[i].ApplyToVehicle(*vehicle);
        vehicle->Activate();
    }
}

void NetworkExtrapolator::DeadReckon(const ExtrapolationWorld& world, uint64_t now, uint64_t stepMicroseconds)
{
    if (stepMicroseconds == 0)
        return;
    for (int32_t i = 0; i < kCars; ++i)
    {
        RaceCarPhysicsState& s = simulated[i];
        // The time check stands before the subtraction, which would wrap for a copy ahead of now.
        if (!IsCarExtrapolated(world, i) || s.full != 0 || s.time >= now || (now - s.time) / 1000000u != 0)
            continue;
        while (s.time < now)
            s.AdvanceBy(stepMicroseconds);
    }
}

void NetworkExtrapolator::Extrapolate(const ExtrapolationWorld& world, uint64_t now,
                                      uint64_t stepMicroseconds, const Vector4& dt, const Vector4& invDt)
{
    if (stepMicroseconds == 0 || world.stepCars == nullptr)
        return;
    // Each round covers up to two steps per car, one by physics and one by AdvanceBy, so three
    // rounds make up at most six: a copy ten steps behind ends four behind.
    for (int32_t iteration = 0; iteration < kPhysicsIterations; ++iteration)
    {
        uint8_t mask = 0;
        for (int32_t i = 0; i < kCars; ++i)
            if (IsCarExtrapolated(world, i) && simulated[i].full != 0 && simulated[i].time < now)
            {
                mask = uint8_t(mask | (1u << i));
                simulated[i].ApplyToVehicle(*world.vehicle(world.context, i));
            }
        if (mask == 0)
            return;
        world.stepCars(world.context, mask, dt, invDt);
        ++lastPhysicsIterations;
        for (int32_t i = 0; i < kCars; ++i)
        {
            if (((mask >> i) & 1u) == 0)
                continue;
            RaceCarPhysicsState& s = simulated[i];
            s.Capture(*world.vehicle(world.context, i), s.time + stepMicroseconds, true);
            if (s.time < now)
                s.AdvanceBy(stepMicroseconds);
        }
    }
}
