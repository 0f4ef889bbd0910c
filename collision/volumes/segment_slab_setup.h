#pragma once
#include "core/math/vector.h"

// A segment prepared for slab tests against a box: start, delta and the delta's reciprocal,
// widened where the segment is too thin along an axis for the reciprocal to be trusted.
struct SegmentSlabRecord
{
    KoMathVPU::Vector4 start;
    KoMathVPU::Vector4 delta;
    KoMathVPU::Vector4 reciprocal;
    KoMathVPU::Vector4 margin;
};

// Per lane, the tolerance is 1e-6 times the largest absolute coordinate of the box corners and
// the start; where half the segment's extent is below it, the start moves back and the end
// forward so that the half extent reaches it, and the margin grows by the same amount. The
// reciprocal is the estimate refined by two Newton steps.
void SegmentSlabSetup(SegmentSlabRecord* out, const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end,
                      const KoMathVPU::Vector4& margin, const KoMathVPU::Vector4* box);
