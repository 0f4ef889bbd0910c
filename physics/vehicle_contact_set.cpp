/*
 * Solves a car body's contacts in one of several modes: none, glancing, head-on, resolved or
 * forced. UpdateMode picks the mode and turns it into rotation damping, wall flattening and
 * friction; SolvePenetration marks the touching rows, Summarise picks the restitution,
 * SolveRestitution pushes the marked rows and sums their loads, and ApplyFriction uses those
 * loads. The order matters, since each step reads what an earlier one left in the rows or in w
 * lanes. Save and Restore carry the mode history through a VehicleContactMemory.
 */
#include "physics/vehicle_contact_set.h"

#include <cmath>

#include "core/math/vpu.h"
#include "physics/contact_lanes.h"
#include "physics/rigid_body.h"

using ContactLanes::Dot;
using ContactLanes::Xyz;
using KoMathVPU::Load;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;
using ko::math::vpu::Cross;

namespace
{
float VehicleClamp01(float x)
{
    return std::fmin(std::fmax(x, 0.0f), 1.0f);
}

// y at speed w, x at speed z, linear between.
float VehicleSpeedRamp(const Vector4& ramp, float s)
{
    // With a ramp of (0.8, 0.2, 10, 2) a speed of 6 is half way and gives 0.5; beyond 2 and 10 the
    // end values hold.
    return ramp.y + VehicleClamp01((s - ramp.w) / (ramp.z - ramp.w)) * (ramp.x - ramp.y);
}

// The impulse j at a body point whose arm counts from the body origin, its turn scaled by g.
void VehiclePushAtPoint(RigidBody& body, const Vector4& localPoint, const Vector4& j, float g,
                        const Vector4& dt)
{
    body.AddLinearImpulse(j);
    body.AddAngularImpulse(Cross(body.LocalToWorldDirection(localPoint), j) * g);
    body.IntegrateAccumulators(dt);
}
} // namespace

// Reads tuning[0] to tuning[24], so the array needs at least 25 values, and not in sequence:
// mode1Flattening takes elements 14 and 15 ahead of 4 and 5. It also zeroes the history that
// Restore brings back, so Restore has to come after it.
void VehicleContactSet::Init(ContactRow* rowArray, uint32_t body, const float* tuning, float minimumDamping,
                             bool forced)
{
    const Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    InitHeader(rowArray, body, zero, zero, zero);
    modeChangeVelocity = timers = rotationDamping = wallFlattening = zero;
    previousMode = headOnCount = updateCount = 0;
    headOnLimitEnabled = 0;
    const float* t = tuning;
    glancingParams = Vector4{t[0], t[1], t[2], t[3]};
    mode1Flattening = Vector4{t[14], t[15], t[4], t[5]};
    mode1Restitution = Vector4{t[6], t[7], t[8], t[9]};
    mode1Damping = Vector4{t[10], t[11], t[12], t[13]};
    mode1Friction = Vector4{t[16], t[17], t[18], t[19]};
    resolveParams = Vector4{t[20], t[21], 0.0f, 0.0f};
    forcedParams = Vector4{t[22], t[23], t[24], minimumDamping};
    mode = forced ? kForced : kNoContact;
    bestRow = nullptr;
    bestRowIndex = 0;
}

int32_t VehicleContactSet::ClassifyMode(const RigidBody& body, const Vector4& dt)
{
    // An index equal to rowCount stands for no row found, which Summarise tests for. bestRow is
    // not cleared here and relies on the null from Init.
    bestRowIndex = rowCount;
    const Vector4& v = body.linearVelocity;
    if (v.x * v.x + v.z * v.z < kStillSpeedSquared)
        return kNoContact;
    float best = -2.0f;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        const Vector4 predicted = body.PredictPointPosition(body.LocalToWorldPoint(row.localPoint), dt);
        const float d = Dot(row.normal, Xyz(row.target) - predicted);
        const float c = Dot(row.normal, body.axisY);
        const Vector4 h = ContactLanes::UnitOneStep(Xyz(row.normal - (body.axisY * c)));
        // f is 1 for a wall square ahead and 0 for one alongside: with the car facing +z, a wall
        // normal of (0, 0, -1) gives 1.
        const float f = -Dot(h, body.axisZ);
        if (std::fabs(c) < kSteepNormal && f > best && d > 0.0f)
        {
            bestRow = &row;
            bestRowIndex = uint8_t(i);
            best = f;
        }
    }
    if (bestRow == nullptr)
        return kNoContact;
    if (GetImpactSpeed(*bestRow) < glancingParams.x)
        return kGlancing;
    // A larger angle in mode1Flattening.z widens the head-on cone: 60 degrees asks for f above
    // 0.5.
    const float cone = KoMathVPU::CosF(mode1Flattening.z * 0.017453292f);
    return best > cone ? kHeadOn : kGlancing;
}

void VehicleContactSet::UpdateMode(const RigidBody& body, const Vector4& dt)
{
    ++updateCount;
    const int32_t prev = previousMode;
    if (mode != kForced)
        mode = ClassifyMode(body, dt);
    // Notes the velocity and impact speed at a change of mode. prev may be a mode held over by the
    // grace time, so touching the wall again within it in that same mode is no change.
    if (bestRow != nullptr && mode != prev && prev != kResolved)
    {
        const Vector4& v = body.linearVelocity;
        modeChangeVelocity = Vector4{v.x, v.y, v.z, GetImpactSpeed(*bestRow)};
    }
    if (mode == kHeadOn && headOnLimitEnabled != 0)
    {
        ++headOnCount;
        const float s = GetImpactSpeed(*bestRow);
        // Head-on contact is resolved from its third counted update, or earlier once the impact
        // speed has dropped by more than resolveParams.x and is under resolveParams.y.
        if (headOnCount > 2 || (GetModeChangeSpeed() - s > resolveParams.x && s < resolveParams.y))
            mode = kResolved;
    }
    previousMode = mode;
    // A contact that ends keeps its mode a moment, so a car scraping along a wall does not
    // flicker in and out of it.
    if (mode == kNoContact && prev != kNoContact)
    {
        timers.y += dt.x;
        // Holds previousMode alone; mode stays kNoContact, so this update runs with zero friction
        // and rotationDamping.
        if (timers.y < kGraceSeconds)
            previousMode = prev;
    }
    else
        timers.y = 0.0f;
    // GetRotationDamping uses this glancing time as damping for trailing points. It outlasts
    // glancing by one update and is cleared on the next.
    if (previousMode == kGlancing)
        timers.z = std::fmin(timers.z + dt.x, 1.0f);
    else if (prev != kGlancing)
        timers.z = 0.0f;

    float damping = 0.0f;
    float flattening = 1.0f;
    float friction = 0.0f;
    switch (mode)
    {
    case kHeadOn:
    {
        const float s = GetImpactSpeed(*bestRow);
        damping = VehicleSpeedRamp(mode1Damping, s);
        friction = VehicleSpeedRamp(mode1Friction, s);
        flattening = std::fabs(GetModeChangeSpeed()) < mode1Flattening.x || s > mode1Flattening.y
                         ? 1.0f
                         : mode1Flattening.w;
        break;
    }
    case kGlancing:
        damping = glancingParams.z;
        friction = glancingParams.w;
        break;
    case kForced:
    case kResolved:
        damping = forcedParams.y;
        flattening = 0.0f;
        friction = forcedParams.z;
        break;
    default:
        break;
    }
    rotationDamping = KoMathVPU::Vector4Splat(damping);
    wallFlattening = KoMathVPU::Vector4Splat(flattening);
    // ApplyFriction reads these two as the static and the kinetic coefficient; both get the same
    // value here.
    meanTarget.w = friction;
    meanNormal.w = friction;
    FlattenWallNormals(body);
}

void VehicleContactSet::FlattenWallNormals(const RigidBody& body)
{
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        const float c = Dot(row.normal, body.axisY);
        if ((row.GetFlags() & 1u) != 0 || !(std::fabs(c) < kWallNormal))
            continue;
        // A factor of 1 removes the whole part along the body's up axis and 0 leaves the direction
        // alone. With up at (0, 1, 0) and a factor of 1, (0, 0.6, -0.8) becomes (0, 0, -1), so the
        // push does not lift the car.
        const Vector4 n =
            ContactLanes::UnitOneStep(Xyz(row.normal - (body.axisY * (wallFlattening.x * c))));
        row.normal = Vector4{n.x, n.y, n.z, row.normal.w};
    }
}

float VehicleContactSet::GetRotationDamping(const ContactRow& row, const RigidBody& body) const
{
    // True for a rear point while moving forward and for a front point while not. The result has
    // the minimum damping from Init as its floor.
    const bool trailing = (row.localPoint.z < 0.0f) == (Dot(body.axisZ, body.linearVelocity) > 0.0f);
    return std::fmax(std::fmax(rotationDamping.x, trailing ? timers.z : 0.0f), forcedParams.w);
}

float VehicleContactSet::GetEffectiveMass(const RigidBody& body, const ContactRow& row, float* g) const
{
    const float d = GetRotationDamping(row, body);
    const Vector4 r = body.LocalToWorldDirection(row.localPoint - body.centreOfMass);
    const __m128 turn = Load(
        Cross(ToVector4(body.ApplyWorldInverseInertia(KoMathVPU::Cross3(Load(r), Load(row.normal)))), r));
    const float a = _mm_cvtss_f32(KoMathVPU::Dot3(Load(row.normal), turn));
    // This is inverse mass plus turning term, with torque.w in the place of the inverse mass. At d
    // = 1 the turning term vanishes and g = 0 makes the caller apply no turn, so mass and push
    // agree.
    const float k = a * (1.0f - d) + body.torque.w;
    if (g != nullptr)
        *g = 1.0f - d;
    return _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set1_ps(k)));
}

void VehicleContactSet::SolvePenetration(RigidBody& body, const Vector4& dt, const Vector4& invDt)
{
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        const Vector4 predicted = body.PredictPointPosition(body.LocalToWorldPoint(row.localPoint), dt);
        const float d = Dot(row.normal, Xyz(row.target) - predicted);
        if (d < 0.0f)
            continue;
        MarkRowActive(row, i);
        float g = 0.0f;
        const float m = GetEffectiveMass(body, row, &g);
        // The speed that closes the gap in one step, times the effective mass: d = 0.02 at invDt =
        // 60 asks for 1.2.
        VehiclePushAtPoint(body, row.localPoint, Xyz(row.normal) * (invDt.x * d * m), g, dt);
    }
}

void VehicleContactSet::Summarise(const RigidBody& body)
{
    BodyContactSet::Summarise(body);
    if (bestRowIndex != rowCount)
        bestRow = &rows[bestRowIndex];
    float e = 0.0f;
    switch (mode)
    {
    case kHeadOn:
    {
        const Vector4& r = mode1Restitution;
        const float s = bestRow != nullptr ? GetImpactSpeed(*bestRow) : 0.0f;
        // Impacts faster than r.w take r.x. Slower ones scale r.y by the speed at the mode change:
        // with r = (0.1, 0.4, 12, 4), s = 3 and a change speed of 8, e is 0.4 * 4 / 8 = 0.2.
        e = s > r.w ? r.x : r.y * VehicleClamp01((GetModeChangeSpeed() - r.w) / std::fmax(r.z - r.w, 1.0f));
        break;
    }
    case kGlancing:
        e = glancingParams.y;
        break;
    case kForced:
    case kResolved:
        e = forcedParams.x;
        break;
    default:
        break;
    }
    meanPoint.w = e;
}

void VehicleContactSet::SolveRestitution(RigidBody& body, const Vector4& dt)
{
    if (mode == kNoContact)
        return;
    const float e = meanPoint.w;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        if (!row.IsActive())
            continue;
        const float vn = Dot(row.normal, body.GetLocalPointVelocity(row.localPoint));
        float g = 0.0f;
        const float m = GetEffectiveMass(body, row, &g);
        // Aims at a separating speed of -e * speeds.x, and the floor of 0 lets a row push but not
        // pull: speeds.x = -10, e = 0.2 and vn = -1 give m * 3.
        const float lambda = m * std::fmax(-e * row.speeds.x - vn, 0.0f);
        VehiclePushAtPoint(body, row.localPoint, Xyz(row.normal) * lambda, g, dt);
        // This sum is the load that ApplyFriction multiplies by its coefficients.
        row.normal.w += lambda;
        timers.x += lambda;
        savedVelocity.w += lambda;
    }
}

void VehicleContactSet::ApplyFriction(RigidBody& body, const Vector4& dt)
{
    const float q = forcedParams.w;
    // A high minimum damping fades friction out: 0.5 keeps it whole, 0.75 halves it and 1 leaves
    // none.
    const float scale = q <= 0.5f ? 1.0f : 1.0f - 2.0f * (q - 0.5f);
    const float staticFriction = meanTarget.w * scale;
    const float kineticFriction = meanNormal.w * scale;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        const ContactRow& row = rows[i];
        if (!row.IsActive())
            continue;
        const Vector4 p = body.LocalToWorldPoint(row.localPoint);
        const Vector4 n = Xyz(row.normal);
        const Vector4 v = Xyz(body.GetPointVelocity(p));
        const Vector4 vt = v - (n * Dot(v, n));
        if (std::fabs(vt.x) <= KoMathVPU::kEpsilon && std::fabs(vt.y) <= KoMathVPU::kEpsilon &&
            std::fabs(vt.z) <= KoMathVPU::kEpsilon)
            break;
        const __m128 s = KoMathVPU::Dot3(Load(vt), Load(vt));
        const __m128 inverseLength = KoMathVPU::ReciprocalSqrtRefined(s);
        const Vector4 t = Xyz(ToVector4(_mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(Load(vt), inverseLength))));
        const float speed = _mm_cvtss_f32(_mm_mul_ps(s, inverseLength));
        float m = _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(Load(body.GetInverseMassAtPoint(p, t))));
        // A NaN would otherwise spread into the body through the impulse; 0 makes the row apply
        // none.
        if (std::isnan(m))
            m = 0.0f;
        const float stop = speed * m;
        const float load = row.normal.w;
        // Enough grip stops the slide outright: speed 2 and m = 100 make stop 200, and 0.3 * 1000
        // = 300 exceeds it. At a load of 500 the 150 falls short and the kinetic branch runs.
        if (std::fabs(staticFriction * load) > stop)
        {
            body.AddImpulseAtPoint(t * stop, p);
            body.IntegrateAccumulators(dt);
            continue;
        }
        // Capped at stop, so friction slows the slide without reversing it.
        const float lambda = std::fmin(stop, std::fmax(-stop, std::fabs(load) * kineticFriction));
        const Vector4 j = t * lambda;
        Vector4 linear{}, angular{};
        body.GetImpulsePairAtPoint(j, p, &linear, &angular);
        body.AddLinearImpulse(linear);
        body.AddAngularImpulse(angular * (1.0f - GetRotationDamping(row, body)));
        body.IntegrateAccumulators(dt);
    }
}

void VehicleContactSet::Restore(const VehicleContactMemory& memory)
{
    modeChangeVelocity = memory.modeChangeVelocity;
    timers = memory.timers;
    previousMode = memory.previousMode;
    headOnCount = memory.headOnCount;
    updateCount = memory.updateCount;
    headOnLimitEnabled = memory.headOnLimitEnabled;
}

void VehicleContactSet::Save(VehicleContactMemory* memory) const
{
    memory->modeChangeVelocity = modeChangeVelocity;
    memory->timers = timers;
    memory->previousMode = previousMode;
    memory->headOnCount = headOnCount;
    memory->updateCount = updateCount;
    memory->headOnLimitEnabled = headOnLimitEnabled;
}
