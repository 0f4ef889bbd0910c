#include "render/device/frustum.h"

namespace Frustum
{
void BuildPlanesSoA(KoMathVPU::Vector4 out[8], const KoMathVPU::Vector4 planes[6])
{
    static constexpr int kSides[4] = {2, 4, 3, 5};
    static constexpr int kEnds[4] = {1, 0, 1, 0};
    for (int component = 0; component < 4; ++component)
    {
        float side[4], end[4];
        for (int lane = 0; lane < 4; ++lane)
        {
            side[lane] = (&planes[kSides[lane]].x)[component];
            end[lane] = (&planes[kEnds[lane]].x)[component];
        }
        // The normals turn round and the constant stays: the sphere test takes n.c - d, so a
        // centre with a.x + b.y + c.z + d < 0 (behind a camera plane) is the one it rejects.
        if (component == 3)
        {
            _mm_store_ps(&out[component].x, _mm_loadu_ps(side));
            _mm_store_ps(&out[4 + component].x, _mm_loadu_ps(end));
            continue;
        }
        const __m128 zero = _mm_setzero_ps();
        _mm_store_ps(&out[component].x, _mm_sub_ps(zero, _mm_loadu_ps(side)));
        _mm_store_ps(&out[4 + component].x, _mm_sub_ps(zero, _mm_loadu_ps(end)));
    }
}
} // namespace Frustum
