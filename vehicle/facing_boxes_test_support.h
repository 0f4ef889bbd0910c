#pragma once
// A pair test for cars built from the one-box definition, standing in for the hull kernels.
#include <cmath>
#include <cstdint>

#include "physics/collision_world.h"
#include "physics/physics_shape.h"

namespace vehicle_test_support
{
// Two boxes of half width 1 along x touch where they overlap: one pair of records from B's side
// toward A, the points on each box's face.
inline int32_t BoxesSideBySide(const PhysicsShape& a, const PhysicsShape& b, uint32_t bodyA, uint32_t bodyB,
                               uint32_t ownerA, uint32_t ownerB, const KoMathVPU::Vector4*,
                               const KoMathVPU::Vector4&, int32_t*, ContactRecord* out, int32_t)
{
    const float xa = a.transform.rows[3].x, xb = b.transform.rows[3].x;
    const float n = xa >= xb ? 1.0f : -1.0f;
    if (std::fabs(xa - xb) >= 2.0f)
        return 0;
    for (int32_t i = 0; i < 2; ++i)
    {
        out[i].Reset();
        out[i].point1 = KoMathVPU::Vector4{xa - n, 0.0f, float(i) - 0.5f, 0.0f};
        out[i].point2 = KoMathVPU::Vector4{xb + n, 0.0f, float(i) - 0.5f, 0.0f};
        out[i].normal = KoMathVPU::Vector4{n, 0.0f, 0.0f, 0.0f};
        out[i].tag1First = uint16_t(bodyA);
        out[i].tag1Second = uint16_t(bodyB);
        out[i].tag2First = uint16_t(ownerA);
        out[i].tag2Second = uint16_t(ownerB);
    }
    return 2;
}
} // namespace vehicle_test_support
