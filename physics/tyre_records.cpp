/*
 * Fills, copies and resets a wheel's tyre records and turns one ground contact into slip values
 * and forces. TyreState::Set gathers single lanes of its arguments into packed vectors, and
 * EvaluateSlip reads those together with the curve parameters, so a state has to be set before it
 * is evaluated. EvaluateSlip leaves the word, mode and flag of the contact record alone, so a
 * fresh record needs Clear first. The two checks at the end keep no state.
 */
#include "physics/tyre_records.h"

#include <cmath>
#include <cstring>

#include "core/math/scalar.h"
#include "physics/physics_constants.h"
#include "physics/rigid_body.h"

using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

namespace
{
constexpr float kTyreRecordEpsilon = 1.1920929e-07f;
constexpr float kDegreesPerRadian = 57.29578f;

Vector4 TyreRecordCross(const Vector4& a, const Vector4& b)
{
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// A zero or NaN squared length gives the zero vector instead of a division by zero. In
// EvaluateSlip an axle parallel to the normal therefore yields a zero frame and zero ground
// speeds.
Vector4 TyreRecordUnit(const Vector4& v)
{
    const float l2 = ko::math::Dot3(v, v);
    if (!(l2 > 0.0f))
        return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    const float r = 1.0f / std::sqrt(l2);
    return Vector4{v.x * r, v.y * r, v.z * r, 0.0f};
}

float TyreRecordSign(float x)
{
    return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f;
}

// Works on the bits, because an all-ones lane read as a float is a NaN.
bool AnyLaneSet(const Vector4& mask)
{
    uint32_t lanes[4];
    std::memcpy(lanes, &mask, sizeof lanes);
    return (lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0;
}
} // namespace

void TyreStatus::Clear()
{
    first = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    std::memset(bytes, 0, sizeof bytes);
}

void TyreStatus::Copy(const TyreStatus& source)
{
    first = source.first;
    second = source.second;
    std::memcpy(bytes, source.bytes, sizeof bytes);
}

void TyreStatus::Set(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, const Vector4& e,
                     const Vector4& f, uint8_t b1, uint8_t b2, uint8_t b3, uint8_t b4, uint8_t b5)
{
    first = Vector4{a.w, first.y, b.x, c.x};
    second = Vector4{d.x, e.y, f.z, second.w};
    const uint8_t values[5] = {b1, b2, b3, b4, b5};
    std::memcpy(bytes, values, sizeof bytes);
}

void TyreContactRecord::Clear()
{
    Vector4* vectors[13] = {&forward,           &lateral,      &slipRatio,         &slipAngle,
                            &longitudinalCurve, &lateralCurve, &longitudinalForce, &lateralForce,
                            &rollingSpeed,      &forwardSpeed, &lateralSpeed,      &contactPoint,
                            &contactNormal};
    for (Vector4* v : vectors)
        *v = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    word = 0;
    sliding = 0;
    mode = kClearedMode;
    flag = 0;
}

void TyreState::Set(const TyreParameters& source, const TyreLimitRecord& limitRecord, uint32_t,
                    const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d, const Vector4& e,
                    const Vector4& f, const Vector4& g, const Vector4& h, bool p, bool q, const Vector4& i,
                    const Vector4& j, uint32_t value)
{
    std::memcpy(static_cast<void*>(&parameters), &source, 540);
    limit = limitRecord;
    assembled[0] = Vector4{h.x, a.y, b.z, e.w};
    assembled[1] = Vector4{i.x, j.y, c.z, d.w};
    assembled[2] = Vector4{g.x, g.y, g.z, f.w};
    cleared[0] = cleared[1] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    word = value;
    // flags is changed bit by bit, so it must hold a value beforehand: 0x84 with p true and q
    // false becomes 0x85. extra is not written here.
    SetFlag0(p);
    SetFlag1(q);
}

void TyreState::Copy(const TyreState& source)
{
    std::memcpy(static_cast<void*>(&parameters), &source.parameters, 540);
    limit.first = source.limit.first;
    limit.second = source.limit.second;
    limit.word = source.limit.word;
    limit.flag = source.limit.flag;
    for (uint32_t k = 0; k < 3; ++k)
        assembled[k] = source.assembled[k];
    cleared[0] = source.cleared[0];
    cleared[1] = source.cleared[1];
    word = source.word;
    flags = source.flags;
    extra = source.extra;
}

void TyreState::Reset()
{
    parameters.scalar = 0.0f;
    limit.Clear();
    assembled[0] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    // w is the wheel radius, so GetRadius still answers after a reset.
    assembled[2] = Vector4{0.0f, 0.0f, 0.0f, assembled[2].w};
    cleared[0] = cleared[1] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    word = kResetWord;
    flags = uint8_t(flags & ~3u);
    extra = 0;
}

// Needs the radius set and a non-null out. The sign of kappa counts along the wheel's own
// direction of spin, not along f; sw holds that direction and puts it back when the force is
// formed.
void TyreState::EvaluateSlip(const RigidBody& wheel, const RigidBody& chassis, const Vector4& point,
                             const Vector4& normal, float load, const Vector4& scale, bool selector,
                             TyreContactRecord* out) const
{
    // 1: the contact frame, forward along the ground and lateral along the projected axle.
    const Vector4& axle = wheel.axisX;
    // With the axle at (1, 0, 0) and the normal at (0, 1, 0), f is (0, 0, 1) and l is (1, 0, 0). l
    // is built from f, so it stays in the ground plane when the wheel leans.
    const Vector4 f = TyreRecordUnit(TyreRecordCross(axle, normal));
    const Vector4 l = TyreRecordUnit(TyreRecordCross(normal, f));
    // 2: the ground's speeds under the wheel and the wheel's rolling speed.
    const Vector4 v = chassis.GetPointVelocity(point);
    const float vf = ko::math::Dot3(v, f);
    const float vl = ko::math::Dot3(v, l);
    const float w = ko::math::Dot3(wheel.angularVelocity, axle) * GetRadius();
    // 3: positive when the wheel turns faster than the ground passes (drive), negative slower.
    const float sw = TyreRecordSign(w + 0.005f * TyreRecordSign(vf));
    // A wheel spinning against the travel has sw * vf cut to 0 and counts as driven: w = -2 and vf
    // = 10 give d = 2 and kappa = 12 / 10 = 1.2.
    const float d = std::fabs(w) - std::fmax(sw * vf, 0.0f);
    const float kappa = TyreRecordSign(d) * std::fabs(w - vf) / std::fmax(std::fabs(vf), 1.0f);
    // 4: the slip angle in degrees.
    const float alpha = float(std::atan(double(-vl) / double(std::fmax(std::fabs(vf), kTyreRecordEpsilon)))) *
                        kDegreesPerRadian;
    // 5: both curve sets, each blended by the other slip.
    Vector4 slidingA{};
    Vector4 slidingB{};
    const Vector4 outA = TyreCurveSetA::Evaluate(
        parameters.setA, Vector4Splat(kappa),
        Vector4{alpha * scale.x, alpha * scale.y, alpha * scale.z, alpha * scale.w}, &slidingA);
    uint32_t allOnes = 0xFFFFFFFFu;
    Vector4 selectorMask{};
    if (selector)
    {
        float ones = 0.0f;
        std::memcpy(&ones, &allOnes, sizeof ones);
        selectorMask = Vector4Splat(ones);
    }
    const Vector4 outB =
        TyreCurveSetB::Evaluate(parameters.setB, Vector4Splat(alpha),
                                Vector4{kappa * scale.x, kappa * scale.y, kappa * scale.z, kappa * scale.w},
                                Vector4Splat(assembled[0].w), selectorMask, &slidingB);
    // 6: the tyre-wide scale between the second vector's z and the first's, never negative and
    // never past 1.5 times the former.
    const Vector4& P = assembled[1];
    const Vector4& Q = assembled[0];
    const double s = double(parameters.scalar);
    // A geometric blend: s = 0 gives P.z + P.w and s = 1 gives Q.z + P.w, the epsilon apart. With
    // P.z = 2, P.w = 0.5 and s = 0, F is 2.5, below the cap of 3.
    const float F =
        float(std::pow(double(P.z), 1.0 - s) * std::pow(double(Q.z) + double(kTyreRecordEpsilon), s)) + P.w;
    const float G = std::fmin(1.5f * P.z, std::fmax(0.0f, F));
    const float longitudinal = outA.x * G * sw;
    const float lateralOut = outB.x * G;
    // 7: the record.
    out->forward = f;
    out->lateral = l;
    out->slipRatio = Vector4Splat(kappa);
    out->slipAngle = Vector4Splat(alpha);
    out->longitudinalCurve = Vector4Splat(longitudinal);
    out->lateralCurve = Vector4Splat(lateralOut);
    // w holds the signed size of the force whose components are in x, y and z.
    out->longitudinalForce = Vector4{f.x * longitudinal * load, f.y * longitudinal * load,
                                     f.z * longitudinal * load, longitudinal * load};
    out->lateralForce =
        Vector4{l.x * lateralOut * load, l.y * lateralOut * load, l.z * lateralOut * load, lateralOut * load};
    out->rollingSpeed = Vector4Splat(w);
    out->forwardSpeed = Vector4Splat(vf);
    out->lateralSpeed = Vector4Splat(vl);
    out->contactPoint = Vector4{point.x, point.y, point.z, load};
    out->contactNormal = Vector4{normal.x, normal.y, normal.z, 0.0f};
    out->sliding = AnyLaneSet(slidingA) || AnyLaneSet(slidingB) ? 1 : 0;
}

void WheelContactSummary::Reset()
{
    std::memset(words, 0, sizeof words);
    // Not zero like the words, so zeroing the whole struct is no substitute for Reset.
    byte = 1;
}

bool IsSpeedRatioNearOne(const Vector4& a, const Vector4& b)
{
    const float as[4] = {a.x, a.y, a.z, a.w};
    const float bs[4] = {b.x, b.y, b.z, b.w};
    const float spread = GetPhysicsConstants().half.x;
    for (int k = 0; k < 4; ++k)
    {
        const float divisor = std::fmax(std::fabs(as[k]), 1.0f);
        // The estimate with one Newton step.
        float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(divisor)));
        r = r * (2.0f - divisor * r);
        const float q = std::fmax(std::fabs(bs[k]), 1.0f) * r;
        // Written so that a NaN fails. a is the divisor, so the argument order matters: a = 2 and
        // b = 3.2 give 1.6 and fail, while the swapped pair gives 0.625 and passes.
        if (!(std::fabs(q - 1.0f) <= spread))
            return false;
    }
    return true;
}

bool CheckWheelLimits(const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d)
{
    const PhysicsConstants& k = GetPhysicsConstants();
    const float speed = k.five.x;
    const float lateral = k.fifteenHundredths.x;
    // a.w is not looked at, whereas d is checked in its four lanes.
    if (!(std::fabs(a.x) <= speed && std::fabs(a.y) <= speed && std::fabs(a.z) <= speed))
        return false;
    if (!(std::fabs(d.x) <= lateral && std::fabs(d.y) <= lateral && std::fabs(d.z) <= lateral &&
          std::fabs(d.w) <= lateral))
        return false;
    return IsSpeedRatioNearOne(b, c);
}
