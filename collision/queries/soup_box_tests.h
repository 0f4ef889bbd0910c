#pragma once
// The box tests of the poly-soup queries, shared by the quadtree's gathers and the queries that
// re-test each gathered entry's own box. Every comparison is inclusive.
#include <emmintrin.h>
#include <initializer_list>
#include <xmmintrin.h>

#include "core/math/vector.h"

namespace SoupBoxTests
{
inline float Lane(const KoMathVPU::Vector4& v, unsigned k)
{
    return (&v.x)[k];
}

inline bool Inside(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& min, const KoMathVPU::Vector4& max)
{
    return min.x <= p.x && p.x <= max.x && min.y <= p.y && p.y <= max.y && min.z <= p.z && p.z <= max.z;
}

// Whether two boxes overlap on x, y and z.
struct BoxTest
{
    KoMathVPU::Vector4 min;
    KoMathVPU::Vector4 max;

    bool Meets(const KoMathVPU::Vector4& boxMin, const KoMathVPU::Vector4& boxMax) const
    {
        return min.x <= boxMax.x && boxMin.x <= max.x && min.y <= boxMax.y && boxMin.y <= max.y &&
               min.z <= boxMax.z && boxMin.z <= max.z;
    }
    template <class Node> bool operator()(const Node& node) const { return Meets(node.min, node.max); }
};

// Whether the segment from start to end meets a box: an end inside it, or a crossing of one of
// its faces at 0 <= t <= 1 within the box on the other two axes. 1/D is the estimate refined by
// three Newton steps; a lane that is not a number (no direction on that axis) fails every
// comparison, so that axis has no crossing.
struct SegmentTest
{
    KoMathVPU::Vector4 start;
    KoMathVPU::Vector4 end;
    KoMathVPU::Vector4 direction;
    KoMathVPU::Vector4 reciprocal;

    SegmentTest(const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& q) : start(p), end(q)
    {
        const __m128 d = _mm_sub_ps(KoMathVPU::Load(q), KoMathVPU::Load(p));
        const __m128 one = _mm_set1_ps(1.0f);
        __m128 r = _mm_rcp_ps(d);
        for (int step = 0; step < 3; ++step)
            r = _mm_add_ps(r, _mm_mul_ps(r, _mm_sub_ps(one, _mm_mul_ps(d, r))));
        direction = KoMathVPU::ToVector4(d);
        reciprocal = KoMathVPU::ToVector4(r);
    }

    bool Meets(const KoMathVPU::Vector4& min, const KoMathVPU::Vector4& max) const
    {
        if (Inside(start, min, max) || Inside(end, min, max))
            return true;
        for (unsigned a = 0; a < 3; ++a)
        {
            const unsigned b = (a + 1) % 3, c = (a + 2) % 3;
            for (const KoMathVPU::Vector4* face : {&max, &min})
            {
                const float t = (Lane(*face, a) - Lane(start, a)) * Lane(reciprocal, a);
                if (!(0.0f <= t && t <= 1.0f))
                    continue;
                const float pb = Lane(start, b) + t * Lane(direction, b);
                const float pc = Lane(start, c) + t * Lane(direction, c);
                if (Lane(min, b) <= pb && pb <= Lane(max, b) && Lane(min, c) <= pc && pc <= Lane(max, c))
                    return true;
            }
        }
        return false;
    }
    template <class Node> bool operator()(const Node& node) const { return Meets(node.min, node.max); }
};
} // namespace SoupBoxTests
