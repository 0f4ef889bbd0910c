// Each wheel finds the ground under it in the triangles the world keeps near the car, four
// triangles at a time.
#include "collision/queries/segment_triangle4.h"
#include "collision/queries/triangle_batch4.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"

#include <cmath>
#include <limits>

namespace
{
// Length added beyond the wheel's reach, so ground slightly too far away still becomes a contact
// and is told apart by probeFlag.
constexpr float kProbeExtra = 0.2f;
constexpr float kReachExtra = 0.01f;
constexpr float kShortestNormal = 1e-08f;

struct ProbeVertex
{
    KoMathVPU::Vector4 v[3];
};

// The batch keeps each corner's x, y and z in separate vectors with one lane per triangle: lane 2
// of vector 3 * 1 + 1 is the y of triangle 2's second corner.
ProbeVertex BatchCorners(const ko::collision::TriangleBatch4& batch, int lane)
{
    ProbeVertex out;
    for (int corner = 0; corner < 3; ++corner)
        out.v[corner] = KoMathVPU::Vector4{(&batch.coordinates[3 * corner].x)[lane],
                                           (&batch.coordinates[3 * corner + 1].x)[lane],
                                           (&batch.coordinates[3 * corner + 2].x)[lane], 0.0f};
    return out;
}

KoMathVPU::Vector4 ProbeCross(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b)
{
    return KoMathVPU::Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
} // namespace

// Casts one segment per wheel, stores the nearest hit as that wheel's contact and returns whether
// some wheel's nearest ground has the special bit. Without a mesh, chassis or batches it returns
// false early, and the wheels keep their former contacts.
bool VehiclePhysicsObject::ProbeWheelGround(bool markReach)
{
    using KoMathVPU::Vector4;
    const PhysicsShape* mesh = meshShape;
    if (mesh == nullptr || chassisBody == nullptr || mesh->Batches() == nullptr)
        return false;
    const RigidBody& chassis = *chassisBody;
    const Vector4 up = chassis.axisY;
    const uint64_t* enabled = mesh->TriangleMask();
    const int32_t batchCount = std::min(mesh->BatchCount(), PhysicsShape::kMaxMeshTriangles / 4);
    bool special = false;
    for (int w = 0; w < 4; ++w)
    {
        VehicleWheel& wheel = wheels[w];
        const float radius = wheel.shape != nullptr ? wheel.shape->dimensions.x : 0.0f;
        // Travel 0.5 and radius 0.3 give a reach of 0.8 and a segment 1.0 long. A wheel without a
        // shape counts as radius 0.
        const float reach = suspensionTravel[w] + radius;
        const float length = reach + kProbeExtra;
        // The attachment point is the wheel's rest position in the chassis frame.
        const Vector4& r = wheel.restPosition;
        const Vector4 p0{chassis.position.x + r.x * chassis.axisX.x + r.y * up.x + r.z * chassis.axisZ.x,
                         chassis.position.y + r.x * chassis.axisX.y + r.y * up.y + r.z * chassis.axisZ.y,
                         chassis.position.z + r.x * chassis.axisX.z + r.y * up.z + r.z * chassis.axisZ.z,
                         0.0f};
        // The segment follows the chassis' own down direction, so it tilts with the car, and a hit
        // time multiplied by length is the distance from the attachment point.
        const Vector4 p1{p0.x - up.x * length, p0.y - up.y * length, p0.z - up.z * length, 0.0f};
        // Starting above 1 lets the first valid hit win, and if nothing is hit both the contact
        // test and the reach test below fail.
        float best = std::numeric_limits<float>::max();
        Vector4 bestNormal{};
        uint32_t bestWord = 0;
        for (int32_t b = 0; b < batchCount; ++b)
        {
            const ko::collision::TriangleBatch4& batch = mesh->Batches()[b];
            ProbeVertex t[4];
            for (int lane = 0; lane < 4; ++lane)
                t[lane] = BatchCorners(batch, lane);
            Vector4 mask, times[4];
            SegmentTriangle4::TestFrontFaces(mask, t[0].v[0], t[0].v[1], t[0].v[2], t[1].v[0], t[1].v[1],
                                             t[1].v[2], t[2].v[0], t[2].v[1], t[2].v[2], t[3].v[0], t[3].v[1],
                                             t[3].v[2], p0, p1, times[0], times[1], times[2], times[3]);
            // Lanes holding no triangle are dropped by presence, whatever the segment test gave
            // for their coordinates.
            const int hits =
                _mm_movemask_ps(KoMathVPU::Load(mask)) & _mm_movemask_ps(KoMathVPU::Load(batch.presence));
            for (int lane = 0; lane < 4; ++lane)
            {
                // Mask bits run on across the batches: lane 2 of batch 1 is triangle 6. With a
                // null mask no triangle takes part.
                const int32_t index = 4 * b + lane;
                if ((hits & (1 << lane)) == 0 || enabled == nullptr ||
                    ((enabled[index / 64] >> (index % 64)) & 1u) == 0)
                    continue;
                const Vector4& a = t[lane].v[0];
                const Vector4& bb = t[lane].v[1];
                const Vector4& c = t[lane].v[2];
                const Vector4 n = ProbeCross(Vector4{bb.x - a.x, bb.y - a.y, bb.z - a.z, 0.0f},
                                             Vector4{c.x - bb.x, c.y - bb.y, c.z - bb.z, 0.0f});
                const float nLength = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
                // The length is twice the triangle's area, so slivers are skipped before the
                // division below; the negated compare also turns away NaN.
                if (!(nLength >= kShortestNormal))
                    continue;
                const float time = times[lane].x;
                // On equal times the earlier triangle stays.
                if (time < 0.0f || time > 1.0f || !(time < best))
                    continue;
                best = time;
                bestNormal = Vector4{n.x / nLength, n.y / nLength, n.z / nLength, 0.0f};
                bestWord = batch.words[lane];
            }
        }
        // A miss still writes a contact: not touching, at the segment's end, with world up as
        // normal and a zero surface word.
        if (best <= 1.0f)
        {
            const Vector4 hit{p0.x + (p1.x - p0.x) * best, p0.y + (p1.y - p0.y) * best,
                              p0.z + (p1.z - p0.z) * best, 0.0f};
            wheel.SetContact(1, hit, hit, bestNormal, bestWord);
            special = special || (bestWord & VehicleWheel::kSpecialGroundBit) != 0;
        }
        else
            wheel.SetContact(0, p1, p1, Vector4{0.0f, 1.0f, 0.0f, 0.0f}, 0u);
        // With reach 0.8 and length 1.0 the limit is 0.81: a hit at 0.805 sets the flag, one at
        // 0.815 touches but clears it. Without markReach the flag keeps its value.
        if (markReach)
            wheel.probeFlag = best < (reach + kReachExtra) / length ? 1 : 0;
    }
    return special;
}
