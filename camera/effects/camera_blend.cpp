/*
 * Mixes two poses by a factor given per lane. Blend holds the factor to [0, 1], rounds or eases it
 * by the state's mode and leaves it in state.weights, which BlendBasis then reads to turn the
 * matrices; the same weights drive the scalars and the look point. A factor at either exact end
 * skips the mixing and copies a pose. The state carries previousWeights from call to call, so each
 * running blend needs a state of its own.
 */
#include "camera/effects/camera_blend.h"

#include <cmath>

#include "camera/effects/camera_math.h"
#include "core/math/rotation_utilities.h"
#include "core/math/scalar.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// At w = 1 this can miss b by a rounding error, which is why Blend copies the pose at the exact
// ends.
Vector4 BlendLanes(const Vector4& a, const Vector4& b, const Vector4& w)
{
    return Vector4{a.x + (b.x - a.x) * w.x, a.y + (b.y - a.y) * w.y, a.z + (b.z - a.z) * w.z,
                   a.w + (b.w - a.w) * w.w};
}

bool AllLanes(const Vector4& v, float value)
{
    return v.x == value && v.y == value && v.z == value && v.w == value;
}

// The look point of a pose: its stored one while it uses its alternate matrix, else one unit
// ahead of its position.
Vector4 LookPoint(const CameraPose& p)
{
    if (p.alternateOn != 0)
        return p.clipVector;
    const Vector4& at = p.matrix.rows[3];
    const Vector4& f = p.matrix.rows[2];
    return Vector4{at.x + f.x, at.y + f.y, at.z + f.z, at.w + f.w};
}
} // namespace

void CameraBlendState::Initialise()
{
    mode = kLinear;
    weights = {};
    previousWeights = {};
}

void CameraBlend::BlendBasis(const CameraBlendState& state, const Matrix44& from, const Matrix44& to,
                             Matrix44& out)
{
    const KoMathVPU::Matrix33 a{{from.rows[0], from.rows[1], from.rows[2]}};
    const KoMathVPU::Matrix33 b{{to.rows[0], to.rows[1], to.rows[2]}};
    KoMathVPU::Matrix33 r;
    Vector4 angle;
    ko::math::vpu::InterpolateOrientation(r, a, b, state.weights, angle);
    // In the other modes all four lanes of the position are 0, w included.
    const bool withPosition =
        state.mode == CameraBlendState::kLinear || state.mode == CameraBlendState::kCosine;
    const Vector4 position = withPosition ? BlendLanes(from.rows[3], to.rows[3], state.weights) : Vector4{};
    out.rows[0] = r.rows[0];
    out.rows[1] = r.rows[1];
    out.rows[2] = r.rows[2];
    out.rows[3] = position;
}

CameraPose& CameraBlend::Blend(CameraBlendState& state, CameraPose& out, const CameraPose& from,
                               const CameraPose& to, const Vector4& factor)
{
    using ko::math::Clamp01;
    Vector4 w{Clamp01(factor.x), Clamp01(factor.y), Clamp01(factor.z), Clamp01(factor.w)};
    if (state.mode == CameraBlendState::kCut)
    {
        // Lanes x and y rounded, the pair written to both halves.
        const float x = std::floor(w.x + 0.5f), y = std::floor(w.y + 0.5f);
        w = Vector4{x, y, x, y};
    }
    state.weights = w;
    // Both ends return before previousWeights is stored, so the next true mix is compared with the
    // last one that got past here.
    if (AllLanes(w, 0.0f))
    {
        out.Copy(from);
        return out;
    }
    if (AllLanes(w, 1.0f))
    {
        out.Copy(to);
        return out;
    }
    if (state.mode == CameraBlendState::kCosine || state.mode == CameraBlendState::kCosineNoPosition)
    {
        const Vector4 zero{}, one{1.0f, 1.0f, 1.0f, 1.0f};
        CameraMath::CosineEase(state.weights, zero, one, w);
        // Keeps the scalars on the same eased weights that BlendBasis reads from the state.
        w = state.weights;
    }
    // Built apart from out, which may be one of the inputs still being read.
    CameraPose r;
    r.Reset();
    BlendBasis(state, from.matrix, to.matrix, r.matrix);
    r.alternateOn = (from.alternateOn != 0 || to.alternateOn != 0) ? 1 : 0;
    auto mix = [&](float a, float b) { return a + (b - a) * w.x; };
    r.fieldOfView = mix(from.fieldOfView, to.fieldOfView);
    r.aspect = mix(from.aspect, to.aspect);
    r.nearPlane = mix(from.nearPlane, to.nearPlane);
    r.farPlane = mix(from.farPlane, to.farPlane);
    // Walks nine floats in a row from blurIntensity, so their run in CameraPose must not be broken
    // up or reordered.
    const float* ea = &from.blurIntensity;
    const float* eb = &to.blurIntensity;
    float* er = &r.blurIntensity;
    for (int i = 0; i < 9; ++i)
        er[i] = mix(ea[i], eb[i]);
    r.flags = from.flags & to.flags;
    r.failureMask = from.failureMask & to.failureMask;
    r.moreFlags = from.moreFlags & to.moreFlags;
    if (r.alternateOn != 0)
    {
        const Matrix44& fa = from.alternateOn != 0 ? from.alternateMatrix : from.matrix;
        const Matrix44& ta = to.alternateOn != 0 ? to.alternateMatrix : to.matrix;
        BlendBasis(state, fa, ta, r.alternateMatrix);
        r.clipVector = BlendLanes(LookPoint(from), LookPoint(to), w);
    }
    // Toward `to` while the weights rise.
    const bool rising = state.previousWeights.x < w.x || state.previousWeights.y < w.y;
    // Equal weights count as not rising: 0.25 then 0.5 picks to, a second 0.5 picks from.
    const CameraPose& lead = rising ? to : from;
    r.blendWeight = lead.blendWeight;
    r.renderTag = lead.renderTag;
    r.renderFlag = lead.renderFlag;
    r.spare = lead.spare;
    state.previousWeights = w;
    out.Copy(r);
    return out;
}
