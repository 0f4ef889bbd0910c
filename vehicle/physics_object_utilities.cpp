/*
 * Builds an orthonormal frame from a point and a direction with cross products, normalising each
 * axis through FrameNormalise.
 */
#include "vehicle/physics_object_utilities.h"

using KoMathVPU::Load;
using KoMathVPU::ToVector4;

namespace
{
__m128 FrameNormalise(__m128 v)
{
    return _mm_mul_ps(v, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(v, v)));
}
} // namespace

void BuildFrameFromPointAndAxis(const KoMathVPU::Vector4 in[2], KoMathVPU::Matrix44& out)
{
    out.rows[3] = in[0];
    // The mask clears the w lane, so a stray fourth value of the axis does not reach the frame.
    const __m128 z = FrameNormalise(_mm_and_ps(Load(in[1]), _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1))));
    __m128 x;
    __m128 y;
    // Close to the up axis, a cross product with it shrinks towards zero and has no usable
    // direction.
    if (in[1].y >= 0.8f)
    {
        y = FrameNormalise(KoMathVPU::Cross3(z, _mm_set_ps(0.0f, 0.0f, 0.0f, 1.0f)));
        x = FrameNormalise(KoMathVPU::Cross3(y, z));
    }
    else
    {
        x = FrameNormalise(KoMathVPU::Cross3(_mm_set_ps(0.0f, 0.0f, 1.0f, 0.0f), z));
        y = FrameNormalise(KoMathVPU::Cross3(z, x));
    }
    out.rows[0] = ToVector4(x);
    out.rows[1] = ToVector4(y);
    out.rows[2] = ToVector4(z);
}
