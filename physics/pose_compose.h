#pragma once
// Placing a part's local matrix in the world by a body's pose, shared by the object and the
// collision world.
#include <xmmintrin.h>

#include "core/math/vector.h"
#include "physics/rigid_body.h"

namespace PhysicsPose
{
// local x world with the row-vector rule: rows 0-2 carry no translation, row 3 does.
inline KoMathVPU::Matrix44 ComposeRows(const KoMathVPU::Matrix44& local, const KoMathVPU::Matrix44& world)
{
    using KoMathVPU::Load;
    KoMathVPU::Matrix44 out;
    for (int k = 0; k < 4; ++k)
    {
        const __m128 l = Load(local.rows[k]);
        __m128 r = _mm_mul_ps(KoMathVPU::SplatX(l), Load(world.rows[0]));
        r = _mm_add_ps(r, _mm_mul_ps(KoMathVPU::SplatY(l), Load(world.rows[1])));
        r = _mm_add_ps(r, _mm_mul_ps(KoMathVPU::SplatZ(l), Load(world.rows[2])));
        if (k == 3)
            r = _mm_add_ps(r, Load(world.rows[3]));
        out.rows[k] = KoMathVPU::ToVector4(r);
    }
    return out;
}

// The body's pose as a matrix: its three axes and its position.
inline KoMathVPU::Matrix44 PoseOf(const RigidBody& b)
{
    return KoMathVPU::Matrix44{{b.axisX, b.axisY, b.axisZ, b.position}};
}
} // namespace PhysicsPose
