/*
 * Solves the contacts of two moving bodies one row at a time, each impulse being integrated at
 * once so that the next row sees the new velocities. Init comes first, then AddRow fills the
 * caller's array, and ClassifyRam may replace the coefficients and shares. SolvePenetration marks
 * rows active; Summarise, SolveRestitution and ApplyFriction skip the others. Restitution has to
 * run before friction, because friction takes its load from the impulse that restitution leaves in
 * the row. Several w lanes hold unrelated scalars, so code that rewrites xyz must carry w over.
 */
#include "physics/pair_contact_set.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/math/vpu.h"
#include "physics/contact_lanes.h"
#include "physics/physics_constants.h"
#include "physics/rigid_body.h"

using ContactLanes::Dot;
using ContactLanes::Xyz;
using KoMathVPU::Load;
using KoMathVPU::ToVector4;
using KoMathVPU::Vector4;
using ko::math::vpu::Cross;

namespace
{
// The part of the up component of j beyond the cap taken off again.
Vector4 PairCapLift(const Vector4& j, const Vector4& up)
{
    // Only the excess along up is removed, and sideways parts stay. With c = 5000 the excess is
    // 4500 and 500 remains; a downward push has a negative c, which fmin returns unchanged, so
    // nothing is taken off.
    const float c = Dot(j, up);
    return j - (Xyz(up) * (c - std::fmin(c, PairContactSet::kLiftCap)));
}

float PairClampUnit(float v)
{
    // fmax and fmin return the other operand for a NaN, so a NaN becomes -1. In ClassifyRam that
    // value fails the wedge test for either ratio, so a NaN never makes a ram.
    return std::fmin(1.0f, std::fmax(-1.0f, v));
}

float PairReciprocal(float v)
{
    return _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set1_ps(v)));
}
} // namespace

void PairContactSet::Init(PairContactRow* rowArray, uint32_t bodyA, uint32_t bodyB,
                          const Vector4& restitution, const Vector4& kineticFriction,
                          const Vector4& staticFriction)
{
    // The array stays the caller's and must outlive its use here. Its size is not passed, so it
    // needs room for as many rows as will be added, up to 255.
    rows = rowArray;
    bodyIndexA = bodyA;
    bodyIndexB = bodyB;
    rowCount = violationCount = anyActive = 0;
    // Restitution, kinetic friction and static friction live in the w lanes of vectors whose xyz
    // is rewritten later.
    meanPointA = Vector4{0.0f, 0.0f, 0.0f, restitution.w};
    meanPointB = Vector4{0.0f, 0.0f, 0.0f, kineticFriction.w};
    meanNormal = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    shares = Vector4{1.0f, 1.0f, 1.0f, 1.0f};
    relativeVelocity = Vector4{0.0f, 0.0f, 0.0f, staticFriction.w};
    // The cap on B is on by default. A caller who wants no cap has to store a value other than 0
    // or 1 afterwards.
    liftCapBody = kCapLiftOfB;
    isRam = 0;
}

float PairContactSet::PairEffectiveMass(const RigidBody& a, const RigidBody& b, const Vector4& pointA,
                                        const Vector4& pointB, const Vector4& direction) const
{
    // The value at the point covers linear and angular response together. Subtracting the body's
    // torque.w, used here as its inverse mass, leaves the angular part, so each part can be
    // weighted by its own share.
    const float kA = a.GetInverseMassAtPoint(pointA, direction).x;
    const float kB = b.GetInverseMassAtPoint(pointB, direction).x;
    const float iA = a.torque.w;
    const float iB = b.torque.w;
    // With torque.w at 1 for both bodies, kA = 1, kB = 11 and all shares 1.0, this is 1 + 0 + 1 +
    // 10 = 12 and the mass is 1/12. The sum must not be zero, which shares of zero on both bodies
    // would make it.
    const float k = shares.x * iA + shares.z * (kA - iA) + shares.y * iB + shares.w * (kB - iB);
    return PairReciprocal(k);
}

void PairContactSet::ApplyPairImpulse(RigidBody& a, RigidBody& b, const Vector4& j, const Vector4& pointA,
                                      const Vector4& pointB, const Vector4& dt) const
{
    Vector4 linear{}, angular{};
    a.GetImpulsePairAtPoint(j, pointA, &linear, &angular);
    // The shares scale the impulse after it is split, so with unequal shares the bodies do not
    // receive equal and opposite amounts. PairEffectiveMass weights K by the same shares, so the
    // relative speed along j still changes by the intended amount.
    a.AddLinearImpulse(linear * shares.x);
    a.AddAngularImpulse(angular * shares.z);
    a.IntegrateAccumulators(dt);
    b.GetImpulsePairAtPoint(j * -1.0f, pointB, &linear, &angular);
    b.AddLinearImpulse(linear * shares.y);
    b.AddAngularImpulse(angular * shares.w);
    b.IntegrateAccumulators(dt);
}

bool PairContactSet::AddRow(const RigidBody& a, const RigidBody& b, const Vector4& normal,
                            const Vector4& localPointA, const Vector4& localPointB)
{
    // The counts are bytes: a pair with more records than that keeps its first 255.
    if (rows == nullptr || rowCount >= kMaxRows)
        return false;
    const Vector4 n = Xyz(normal);
    const Vector4 pA = a.LocalToWorldPoint(localPointA);
    const Vector4 pB = b.LocalToWorldPoint(localPointB);
    const float vnA = Dot(n, a.GetPointVelocity(pA));
    const float vnB = Dot(n, b.GetPointVelocity(pB));
    PairContactRow& row = rows[rowCount++];
    // All four vectors are overwritten, so nothing from an earlier use of the slot survives.
    // Dropping w from the normal starts the accumulated impulse at zero.
    row.normal = n;
    // The w of this point is the active flag, so it is cleared here; a caller's 1.0 would
    // otherwise activate the row before any penetration test.
    row.localPointA = Xyz(localPointA);
    row.localPointB = localPointB;
    // The mass uses the shares as they are now. A later change to them reaches the row only when
    // Summarise recomputes it.
    row.speeds = Vector4{0.0f, 0.0f, PairEffectiveMass(a, b, pA, pB, n), vnA - vnB};
    return true;
}

void PairContactSet::Prepare(const RigidBody& a, const RigidBody& b)
{
    const Vector4 v = b.linearVelocity - a.linearVelocity;
    relativeVelocity = Vector4{v.x, v.y, v.z, relativeVelocity.w};
    // This restarts the set's impulse total. The sums in the rows are not touched; they start at
    // zero in AddRow.
    meanNormal.w = 0.0f;
}

void PairContactSet::SolvePenetration(RigidBody& a, RigidBody& b, const Vector4& dt, const Vector4& invDt)
{
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        PairContactRow& row = rows[i];
        const Vector4 pA = a.LocalToWorldPoint(row.localPointA);
        const Vector4 pB = b.LocalToWorldPoint(row.localPointB);
        // The normal points from B toward A, so a positive d means the predicted points have
        // passed each other. Zero counts as contact too: the row becomes active with a zero
        // impulse, and restitution and friction then apply to it.
        const float d = Dot(row.normal, b.PredictPointPosition(pB, dt) - a.PredictPointPosition(pA, dt));
        if (d < 0.0f)
            continue;
        row.localPointA.w = 1.0f;
        ++violationCount;
        anyActive = 1;
        // Multiplying by invDt turns the depth into the speed that removes it in one step. Two
        // unit masses, d = 0.1 and invDt = 60 give 0.5 * 60 * 0.1 = 3, so the bodies part at 6,
        // which is 0.1 over 1/60.
        ApplyPairImpulse(a, b, row.normal * (row.speeds.z * invDt.x * d), pA, pB, dt);
    }
}

void PairContactSet::Summarise(const RigidBody& a, const RigidBody& b)
{
    // Clearing before the loop leaves a zero summary when no row is active, while the w lanes keep
    // their scalars.
    meanPointA = Vector4{0.0f, 0.0f, 0.0f, meanPointA.w};
    meanPointB = Vector4{0.0f, 0.0f, 0.0f, meanPointB.w};
    meanNormal = Vector4{0.0f, 0.0f, 0.0f, meanNormal.w};
    Vector4 sumA{}, sumB{}, sumN{};
    uint32_t count = 0;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        PairContactRow& row = rows[i];
        if (!row.IsActive())
            continue;
        const Vector4 pA = a.LocalToWorldPoint(row.localPointA);
        const Vector4 pB = b.LocalToWorldPoint(row.localPointB);
        // The mass is recomputed because the bodies' state and the shares may have changed since
        // AddRow. SolveRestitution uses this value.
        row.speeds.z = PairEffectiveMass(a, b, pA, pB, row.normal);
        sumA = sumA + Xyz(pA);
        sumB = sumB + Xyz(pB);
        sumN = sumN + Xyz(row.normal);
        ++count;
    }
    if (count == 0)
        return;
    const float c = float(count);
    meanPointA = Vector4{sumA.x / c, sumA.y / c, sumA.z / c, meanPointA.w};
    meanPointB = Vector4{sumB.x / c, sumB.y / c, sumB.z / c, meanPointB.w};
    const __m128 s = Load(sumN);
    Vector4 n = ToVector4(_mm_mul_ps(s, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(s, s))));
    // Opposite normals cancel: row 0's normal stands in for a sum that does not normalise.
    const Vector4 unit = Vector4IsNearUnitLength(Xyz(n), GetPhysicsConstants().thousandth);
    // The check returns a lane mask, so its bits are copied out and tested as an integer instead
    // of as a float.
    uint32_t mask = 0;
    std::memcpy(&mask, &unit.x, sizeof mask);
    if (mask == 0)
        n = rows[0].normal;
    // Only xyz is taken from n: the w of row 0's normal is that row's impulse and must not replace
    // the set's total.
    meanNormal = Vector4{n.x, n.y, n.z, meanNormal.w};
}

void PairContactSet::SolveRestitution(RigidBody& a, RigidBody& b, const Vector4& dt)
{
    const float e = meanPointA.w;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        PairContactRow& row = rows[i];
        if (!row.IsActive())
            continue;
        const Vector4 pA = a.LocalToWorldPoint(row.localPointA);
        const Vector4 pB = b.LocalToWorldPoint(row.localPointB);
        const float vrel = Dot(row.normal, a.GetPointVelocity(pA)) - Dot(row.normal, b.GetPointVelocity(pB));
        const float approach = row.speeds.w;
        // A negative approach means closing. With e = 0.5, -2 becomes a target of +1, a bounce;
        // with e = -0.5, -10 becomes -5, so the bodies go on closing at half speed, which is what
        // softens a ram.
        const float target = approach > 0.0f ? approach : -e * approach;
        const float lambda = (target - vrel) * row.speeds.z;
        const Vector4 j = row.normal * lambda;
        // The steps of ApplyPairImpulse are spelled out here because the cap has to act after the
        // shares and before the impulse reaches the body.
        Vector4 linearA{}, angularA{}, linearB{}, angularB{};
        a.GetImpulsePairAtPoint(j, pA, &linearA, &angularA);
        b.GetImpulsePairAtPoint(j * -1.0f, pB, &linearB, &angularB);
        linearA = linearA * shares.x;
        angularA = angularA * shares.z;
        linearB = linearB * shares.y;
        angularB = angularB * shares.w;
        // The cap works along the body's own Y axis, not a world axis, and on the linear part
        // only; the angular part stays whole.
        if (liftCapBody == kCapLiftOfB)
            linearB = PairCapLift(linearB, b.axisY);
        else if (liftCapBody == kCapLiftOfA)
            linearA = PairCapLift(linearA, a.axisY);
        a.AddLinearImpulse(linearA);
        a.AddAngularImpulse(angularA);
        a.IntegrateAccumulators(dt);
        b.AddLinearImpulse(linearB);
        b.AddAngularImpulse(angularB);
        b.IntegrateAccumulators(dt);
        // The full lambda is recorded even when the cap cut what a body received, so friction
        // works with the uncapped load.
        row.normal.w += lambda;
        meanNormal.w += lambda;
    }
}

void PairContactSet::ApplyFriction(RigidBody& a, RigidBody& b, const Vector4& dt)
{
    const float kEpsilon = KoMathVPU::kEpsilon;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        const PairContactRow& row = rows[i];
        if (!row.IsActive())
            continue;
        const Vector4 pA = a.LocalToWorldPoint(row.localPointA);
        const Vector4 pB = b.LocalToWorldPoint(row.localPointB);
        const Vector4 v = Xyz(a.GetPointVelocity(pA) - b.GetPointVelocity(pB));
        const Vector4 vt = v - (row.normal * Dot(v, row.normal));
        // Without slip there is no direction to normalise, so the row is skipped before the
        // reciprocal square root of a near-zero length.
        if (std::fabs(vt.x) <= kEpsilon && std::fabs(vt.y) <= kEpsilon && std::fabs(vt.z) <= kEpsilon)
            continue;
        const __m128 s = KoMathVPU::Dot3(Load(vt), Load(vt));
        const __m128 inverseLength = KoMathVPU::ReciprocalSqrtRefined(s);
        // The direction is against A's slip relative to B. Xyz drops the fourth lane, which vt can
        // pick up from the impulse kept in row.normal.w.
        const Vector4 t = Xyz(ToVector4(_mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(Load(vt), inverseLength))));
        // The squared length times its inverse square root is the length itself, so no separate
        // root is needed.
        const float speed = _mm_cvtss_f32(_mm_mul_ps(s, inverseLength));
        float stop = speed * PairEffectiveMass(a, b, pA, pB, t);
        if (std::isnan(stop))
            stop = 0.0f;
        const float load = row.normal.w;
        // The row sticks only while the stopping impulse is strictly below the static limit. With
        // stop = 0.5, static 0.5 and kinetic 0.25, a load of 2 has limit 1 and sticks; a load of 1
        // has limit 0.5 and slides with 0.25. The load's sign does not matter.
        const float lambda =
            std::fabs(stop) < std::fabs(relativeVelocity.w * load) ? stop : std::fabs(load) * meanPointB.w;
        ApplyPairImpulse(a, b, t * lambda, pA, pB, dt);
    }
}

void PairContactSet::ClassifyRam(const RigidBody& a, const RigidBody& b, const Vector4& dt,
                                 const Vector4& halfExtents, const Vector4& boxCentre, bool subjectIsA,
                                 bool enabled, float widthScale)
{
    // The flag is cleared before the enabled test, so a disabled call also drops an earlier
    // result. Shares and coefficients that an earlier ram replaced are not restored here.
    isRam = 0;
    if (!enabled)
        return;
    const RigidBody& subject = subjectIsA ? a : b;
    const Vector4& forward = subject.axisZ;
    float best = -1.0f;
    float bound = FLT_MAX;
    Vector4 sum{};
    uint32_t count = 0;
    bool found = false;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        const PairContactRow& row = rows[i];
        const Vector4 point = Xyz(subjectIsA ? row.localPointA : row.localPointB);
        const Vector4 pA = a.PredictPointPosition(a.LocalToWorldPoint(row.localPointA), dt);
        const Vector4 pB = b.PredictPointPosition(b.LocalToWorldPoint(row.localPointB), dt);
        // This is the measure SolvePenetration uses, but a row is accepted below only when it is
        // strictly above zero.
        const float depth = Dot(row.normal, pB - pA);
        const float c = -Dot(row.normal, forward);
        const float x = std::fabs(point.x);
        const bool tie = std::fabs(best - c) <= kRamTie;
        if (tie)
        {
            sum = sum + point;
            ++count;
        }
        if (c >= best && depth > 0.0f && x < bound)
        {
            if (tie)
            {
                sum = sum + point;
                ++count;
            }
            else
            {
                sum = point;
                count = 1;
            }
            best = c;
            bound = x;
            found = true;
        }
    }
    if (!found)
        return;
    const float n = float(count);
    // Height is ignored; the wedge is judged in the subject's x and z, relative to the box centre.
    const Vector4 offset{sum.x / n - boxCentre.x, 0.0f, sum.z / n - boxCentre.z, 0.0f};
    // A smaller widthScale makes side grow faster and so narrows the front wedge. With half
    // extents 1 and 2 and a scale of 0.9, the point (0.8, 1.6) gives side 0.89 and front 0.8, no
    // ram, while (0, 2) gives 0 and 1, a ram.
    const float side = PairClampUnit(offset.x * PairReciprocal(widthScale * halfExtents.x));
    const float front = PairClampUnit(offset.z * PairReciprocal(halfExtents.z));
    // The comparison is strict and both ratios stop at 1, so a point beyond the nose and beyond
    // the scaled width gives 1 against 1 and is no ram.
    if (!(front > std::fabs(side)))
        return;
    isRam = 1;
    // These replace the shares and coefficients chosen for the pair, so any caller's own values
    // must be stored before this call to be overridden, and written again if the set is reused.
    shares = Vector4{kRamShare, kRamShare, kRamShare, kRamShare};
    relativeVelocity.w = kRamFriction;
    meanPointB.w = kRamFriction;
    meanPointA.w = kRamRestitution;
}
