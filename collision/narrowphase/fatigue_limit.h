#pragma once
// A four-lane limit that wears: it caps a demanded quantity at a bound that moves from start to end
// as the wear ratio climbs past a threshold, and raises the ratio by the excess it had to cut off.
// Every quantity is computed lane by lane; where a step branches, lane x decides.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
struct alignas(16) FatigueLimit
{
    Vector4 scale;     // factor of the bound
    Vector4 start;     // bound value when wear starts
    Vector4 end;       // bound value when fully worn, and below the threshold
    Vector4 threshold; // wear ratio at which the bound starts to move
    Vector4 reference; // value the excess is normalised by
    Vector4 ratio;     // accumulated wear, 0 to 1
    Vector4 excess;    // excess cut off since the last Update
    Vector4 events;    // limited applications since the last Update, one float per lane

    // Copies the five settings; ratio, excess and events become 0.
    void Init(const Vector4& scaleIn, const Vector4& startIn, const Vector4& endIn,
              const Vector4& thresholdIn, const Vector4& referenceIn);
    // All eight vectors 0.
    void Clear();
    // The bound at wear ratio r: 0.5·v²·scale with v = end below the threshold (lane x of r
    // against lane x of threshold), else start + (end − start)·u², u = (r − threshold)/(1 − threshold).
    Vector4& ComputeLimit(Vector4& out, const Vector4& r) const;
    // Limits demand: out and mask 0 when fully worn (ratio.x ≥ 1) or when the bound exceeds the
    // demand (lane x decides); otherwise out = the bound, mask all ones, events + 1 and the excess
    // grows by demand − bound. The first two arguments are not read.
    void Apply(const void*, const void*, const Vector4& demand, Vector4& out, Vector4& mask);
    // Lanes with events: ratio = min(1, ratio + excess/(0.5·reference²·scale·events)); other lanes:
    // ratio = max(0, ratio − decay). Then excess and events become 0. The second argument is not read.
    void Update(const Vector4& decay, const void*);
};
static_assert(sizeof(FatigueLimit) == 128);
} // namespace ko::collision
