/*
 * Answers questions about a tyre by reading its bound attribute record at the moment of the call.
 * The getters spread one contact value over all four lanes, squaring the load and limit values.
 * EvaluateGrip loads the slip-to-grip curve from the grip group, evaluates it and scales each lane
 * by a load ramp. A missing record or value group gives zeros.
 */
#include "vehicle/tyre_model.h"

#include <algorithm>

using KoMathVPU::Vector4;

namespace
{
Vector4 TyreSquared(float v) { return KoMathVPU::Vector4Splat(v * v); }

const TyreContactValues* TyreContact(const TyreAttributeRecord* record)
{
    return record != nullptr ? record->contact : nullptr;
}
} // namespace

void TyreModel::GetLoadStartSquared(Vector4* out) const
{
    const TyreContactValues* c = TyreContact(attributes);
    *out = TyreSquared(c != nullptr ? c->loadStart : 0.0f);
}

void TyreModel::GetLoadEndSquared(Vector4* out) const
{
    const TyreContactValues* c = TyreContact(attributes);
    *out = TyreSquared(c != nullptr ? c->loadEnd : 0.0f);
}

void TyreModel::GetContactLimitASquared(Vector4* out) const
{
    const TyreContactValues* c = TyreContact(attributes);
    *out = TyreSquared(c != nullptr ? c->contactLimitA : 0.0f);
}

void TyreModel::GetContactLimitBSquared(Vector4* out) const
{
    const TyreContactValues* c = TyreContact(attributes);
    *out = TyreSquared(c != nullptr ? c->contactLimitB : 0.0f);
}

void TyreModel::GetSpeedScale(Vector4* out) const
{
    const TyreContactValues* c = TyreContact(attributes);
    *out = KoMathVPU::Vector4Splat(c != nullptr ? c->speedScale : 0.0f);
}

void TyreModel::GetBaseFactor(Vector4* out) const
{
    const TyreContactValues* c = TyreContact(attributes);
    *out = KoMathVPU::Vector4Splat(c != nullptr ? c->baseFactor : 0.0f);
}

void TyreModel::EvaluateGrip(Vector4* out, const Vector4& slip, const Vector4& load)
{
    const TyreGripValues* g = attributes != nullptr ? attributes->grip : nullptr;
    if (g == nullptr)
    {
        *out = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        return;
    }
    const Vector4 zero{0.0f, 0.0f, 0.0f, 0.0f};
    // The first three arguments are slips and the last three the grips at them: 0 at slip 0, then
    // the peak, then the limit.
    gripCurve.Set(zero, KoMathVPU::Vector4Splat(g->peakSlip), KoMathVPU::Vector4Splat(g->limitSlip), zero,
                  KoMathVPU::Vector4Splat(g->peakGrip), KoMathVPU::Vector4Splat(g->limitGrip));

    Vector4 curve;
    gripCurve.Evaluate(&curve, slip);

    const float threshold = g->loadThreshold;
    const float span = 1.0f - threshold;
    const float* l = &load.x;
    const float* c = &curve.x;
    float* o = &out->x;
    for (int i = 0; i < 4; ++i)
    {
        // With a threshold at 1 the ramp is a step: full grip above it, none at or below.
        float f = span <= KoMathVPU::kEpsilon ? (l[i] > threshold ? 1.0f : 0.0f) : (l[i] - threshold) / span;
        // Threshold 0.5 and load 0.75 give 0.25 / 0.5 = 0.5, so half the curve's grip. A load
        // below the threshold comes out negative and is raised to 0.
        f = std::max(0.0f, f);
        o[i] = std::min(1.0f, f) * c[i];
    }
}
