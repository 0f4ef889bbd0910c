/*
 * Widens the segment lane by lane in scalar code, then takes the reciprocal of the four deltas
 * together.
 */
#include "collision/volumes/segment_slab_setup.h"

#include <cmath>

using KoMathVPU::Vector4;

void SegmentSlabSetup(SegmentSlabRecord* out, const Vector4& start, const Vector4& end, const Vector4& margin,
                      const Vector4* box)
{
    const float* s = &start.x;
    const float* e = &end.x;
    const float* lo = &box[0].x;
    const float* hi = &box[1].x;
    const float* m = &margin.x;
    Vector4 adjustedStart, delta, grownMargin;
    for (int k = 0; k < 4; ++k)
    {
        const float tolerance =
            1e-6f * std::fmax(std::fmax(std::fabs(lo[k]), std::fabs(hi[k])), std::fabs(s[k]));
        float a = s[k];
        float b = e[k];
        float g = m[k];
        const float half = 0.5f * std::fabs(b - a);
        // The comparison is strict: with box, start and end all zero in a lane, the tolerance is 0
        // and the delta stays 0.
        if (half < tolerance)
        {
            const float widen = tolerance - half;
            // Equal ends count as forward: 0 to 0 with tolerance 1e-6 becomes -1e-6 to 1e-6.
            const float sense = b < a ? -1.0f : 1.0f;
            a -= sense * widen;
            b += sense * widen;
            g += widen;
        }
        (&adjustedStart.x)[k] = a;
        (&delta.x)[k] = b - a;
        (&grownMargin.x)[k] = g;
    }
    out->start = adjustedStart;
    out->delta = delta;
    out->reciprocal = KoMathVPU::ToVector4(KoMathVPU::ReciprocalRefined(KoMathVPU::Load(delta)));
    out->margin = grownMargin;
}
