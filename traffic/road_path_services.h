#pragma once
// The road path services the traffic system asks for a point along the road network. They come
// with the AI's road graph; until then no point is found and callers keep their own.
#include "core/math/vector.h"

// The point `distance` metres along the roads from `from` in the unit direction; false (out left
// alone) when there is none.
inline bool RoadPointAtDistance(const KoMathVPU::Vector4& from, const KoMathVPU::Vector4& direction, float distance,
                                KoMathVPU::Vector4* out)
{
    (void)from;
    (void)direction;
    (void)distance;
    (void)out;
    return false;
}
