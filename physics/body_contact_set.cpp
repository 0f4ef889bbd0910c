/*
 * Keeps one body on the free side of fixed planes, one row for each contact point. InitHeader
 * comes first, then Prepare and AddRow; SolvePenetration marks the violated rows, and Summarise,
 * SolveRestitution and ApplyFriction work on those alone. Each impulse goes into the body at once,
 * so a row sees what the rows before it did. Spare w lanes carry state between the phases: the
 * row's active mark and normal impulse, and the set's three coefficients and impulse sum.
 */
#include "physics/body_contact_set.h"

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

namespace
{
// 1 / k with two Newton steps; a body of infinite mass (k = 0, a NaN lane) gives 0.
Vector4 RowEffectiveMass(const RigidBody& body, const Vector4& point, const Vector4& normal)
{
    const __m128 m = KoMathVPU::ReciprocalRefined(Load(body.GetInverseMassAtPoint(point, normal)));
    // A NaN is the only value unordered with itself. One such lane zeroes the whole mass, so the
    // impulses scaled by it become zero and no NaN reaches the body.
    if (_mm_movemask_ps(_mm_cmpunord_ps(m, m)) != 0)
        return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    return ToVector4(m);
}

void RowApplyImpulse(RigidBody& body, const Vector4& j, const Vector4& p, const Vector4& dt)
{
    body.AddImpulseAtPoint(j, p);
    body.IntegrateAccumulators(dt);
}
} // namespace

uint32_t ContactRow::GetFlags() const
{
    uint32_t flags = 0;
    // The word is copied as bits because a numeric conversion would lose it: 0x80000001 read as a
    // float is a tiny negative number that converts to 0.
    std::memcpy(&flags, &target.w, sizeof flags);
    return flags;
}

void BodyContactSet::InitHeader(ContactRow* rowArray, uint32_t body, const Vector4& restitution,
                                const Vector4& staticFriction, const Vector4& kineticFriction)
{
    rows = rowArray;
    std::memset(header, 0, sizeof header);
    bodyIndex = body;
    firstActiveRow = kNoActiveRow;
    rowCount = activeCount = flaggedActiveCount = 0;
    // The coefficients share vectors with the means, so later writes to a mean must carry its w
    // over.
    meanPoint = Vector4{0.0f, 0.0f, 0.0f, restitution.w};
    meanTarget = Vector4{0.0f, 0.0f, 0.0f, staticFriction.w};
    meanNormal = Vector4{0.0f, 0.0f, 0.0f, kineticFriction.w};
    savedVelocity = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
}

void BodyContactSet::Prepare(const RigidBody& body)
{
    const Vector4& v = body.linearVelocity;
    // The w lane is the running impulse sum, not part of the velocity, and is kept.
    savedVelocity = Vector4{v.x, v.y, v.z, savedVelocity.w};
}

bool BodyContactSet::AddRow(const RigidBody& body, const Vector4& normal, const Vector4& target,
                            const Vector4& localPoint, const Vector4& flagsSource)
{
    // The counts are bytes: a run of more records than that keeps its first 255.
    if (rows == nullptr || rowCount >= kMaxRows)
        return false;
    const Vector4 n = Xyz(normal);
    // Measured before any solving changes the velocity; SolveRestitution later needs this original
    // approach speed.
    const float vn = Dot(n, body.GetLocalPointVelocity(localPoint));
    const Vector4 p = body.LocalToWorldPoint(localPoint);
    const Vector4 m = RowEffectiveMass(body, p, n);
    ContactRow& row = rows[rowCount++];
    // The w of n is 0, so the accumulated impulse starts empty; clearing localPoint's w below
    // likewise starts the row inactive.
    row.normal = n;
    row.target = Vector4{target.x, target.y, target.z, flagsSource.w};
    row.localPoint = Xyz(localPoint);
    row.speeds = Vector4{vn, m.x, 0.0f, 0.0f};
    return true;
}

void BodyContactSet::MarkRowActive(ContactRow& row, uint32_t index)
{
    // Repeated passes may find the same row violated again; counting it once keeps activeCount at
    // or below rowCount, so the byte can't wrap.
    if (row.localPoint.w == 1.0f)
        return;
    row.localPoint.w = 1.0f;
    ++activeCount;
    // Holds the row marked first in time. A lower row marked in a later pass doesn't replace it.
    // The highest index is 254, so it never equals kNoActiveRow.
    if (activeCount == 1)
        firstActiveRow = uint8_t(index);
    if ((row.GetFlags() & 1u) != 0)
        ++flaggedActiveCount;
}

void BodyContactSet::SolvePenetration(RigidBody& body, const Vector4& dt, const Vector4& invDt)
{
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        const Vector4 p = body.LocalToWorldPoint(row.localPoint);
        const Vector4 predicted = body.PredictPointPosition(p, dt);
        // Depth behind the plane at the end of the step. Falling at 2 from a point on the plane
        // with dt 1/60 gives d = 2/60.
        const float d = Dot(row.normal, ToVector4(_mm_sub_ps(Load(Xyz(row.target)), Load(predicted))));
        // Zero depth is let through: the row becomes active with a zero impulse and so still takes
        // part in restitution and friction.
        if (d < 0.0f)
            continue;
        MarkRowActive(row, i);
        // Depth times invDt is the speed that removes it in one step: 2/60 * 60 = 2, times a unit
        // effective mass, cancels the fall of 2.
        RowApplyImpulse(body, Xyz(row.normal) * (row.speeds.y * invDt.x * d), p, dt);
    }
}

void BodyContactSet::Summarise(const RigidBody& body)
{
    // Leaving here also keeps the reciprocal of count below from being taken of zero.
    if (activeCount == 0)
    {
        meanPoint = Vector4{0.0f, 0.0f, 0.0f, meanPoint.w};
        meanTarget = Vector4{0.0f, 0.0f, 0.0f, meanTarget.w};
        meanNormal = Vector4{0.0f, 0.0f, 0.0f, meanNormal.w};
        return;
    }
    __m128 points = _mm_setzero_ps();
    __m128 targets = _mm_setzero_ps();
    __m128 normals = _mm_setzero_ps();
    float count = 0.0f;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        if (!row.IsActive())
            continue;
        const Vector4 p = body.LocalToWorldPoint(row.localPoint);
        // The body may have moved since AddRow, so the mass is taken again at the point's present
        // place for SolveRestitution.
        row.speeds.y = RowEffectiveMass(body, p, row.normal).x;
        points = _mm_add_ps(points, Load(Xyz(p)));
        targets = _mm_add_ps(targets, Load(Xyz(row.target)));
        normals = _mm_add_ps(normals, Load(Xyz(row.normal)));
        count += 1.0f;
    }
    const __m128 inverseCount = KoMathVPU::ReciprocalRefined(_mm_set1_ps(count));
    const Vector4 mp = ToVector4(_mm_mul_ps(points, inverseCount));
    const Vector4 mt = ToVector4(_mm_mul_ps(targets, inverseCount));
    meanPoint = Vector4{mp.x, mp.y, mp.z, meanPoint.w};
    meanTarget = Vector4{mt.x, mt.y, mt.z, meanTarget.w};
    Vector4 n =
        ToVector4(_mm_mul_ps(normals, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(normals, normals))));
    // A zero or degenerate sum (opposite normals) falls back on row 0's normal.
    const Vector4 unit =
        Vector4IsNearUnitLength(Vector4{n.x, n.y, n.z, 0.0f}, GetPhysicsConstants().thousandth);
    // The comparison yields a lane mask, not a number, so its bits are tested; all zero means not
    // near unit length. A zero sum has no usable reciprocal root and ends up here.
    uint32_t mask = 0;
    std::memcpy(&mask, &unit.x, sizeof mask);
    if (mask == 0)
        n = rows[0].normal;
    meanNormal = Vector4{n.x, n.y, n.z, meanNormal.w};
}

void BodyContactSet::SolveRestitution(RigidBody& body, const Vector4& dt, const Vector4& unused)
{
    (void)unused;
    const float e = meanPoint.w;
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        ContactRow& row = rows[i];
        if (!row.IsActive())
            continue;
        const Vector4 p = body.LocalToWorldPoint(row.localPoint);
        const float vn = Dot(row.normal, body.GetLocalPointVelocity(row.localPoint));
        // Impulse that takes the normal speed from vn to -e times the approach speed. With e 0.5,
        // approach -2, vn 0 and unit mass it is 1; a second call finds vn = 1 and adds 0.
        const float lambda = row.speeds.y * (-e * row.speeds.x - vn);
        RowApplyImpulse(body, Xyz(row.normal) * lambda, p, dt);
        // ApplyFriction takes this sum as the row's normal load, so it has to run after this
        // method. The impulses of SolvePenetration are not part of it.
        row.normal.w += lambda;
        savedVelocity.w += lambda;
    }
}

void BodyContactSet::ApplyFriction(RigidBody& body, const Vector4& dt)
{
    const Vector4 staticFriction = KoMathVPU::Vector4Splat(meanTarget.w);
    const Vector4 kineticFriction = KoMathVPU::Vector4Splat(meanNormal.w);
    for (uint32_t i = 0; i < rowCount; ++i)
    {
        const ContactRow& row = rows[i];
        if (!row.IsActive())
            continue;
        body.ApplyContactFriction(Xyz(row.normal), body.LocalToWorldPoint(row.localPoint),
                                  KoMathVPU::Vector4Splat(row.normal.w), staticFriction, kineticFriction, dt);
    }
}
