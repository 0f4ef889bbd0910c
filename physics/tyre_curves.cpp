/*
 * Turns slip into tyre force on four lanes at once. SlipCurve and SmoothCurve each evaluate one
 * curve; the two sets blend such curves by a weight taken from the load, and can also report which
 * lanes are past the blended sliding threshold. Set A picks its side by the sign of x, set B by
 * the sign of the load. The loaders fill a set from separate attribute blocks, and the remaining
 * records just hold values.
 */
#include "physics/tyre_curves.h"

#include <cmath>
#include <cstring>

using KoMathVPU::Vector4;

namespace
{
constexpr float kTyreHalfPi = 1.5707964f;
constexpr float kTyreEpsilon = 1.1920929e-07f;

// Lanes 0 to 3 are x, y, z and w, read as consecutive floats.
float TyreLane(const Vector4& v, int lane)
{
    return (&v.x)[lane];
}

float& TyreLane(Vector4& v, int lane)
{
    return (&v.x)[lane];
}

// Zero gives 0 rather than 1, so a set B lane with no slip gives no force.
float TyreSign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}

// The all-ones pattern is a NaN when read as a float, so masks are moved and tested as bits, not
// compared as numbers.
float TyreMask(bool on)
{
    const uint32_t word = on ? 0xFFFFFFFFu : 0u;
    float f = 0.0f;
    std::memcpy(&f, &word, sizeof f);
    return f;
}

// A single set bit is enough, so even -0.0f counts as set.
bool TyreMaskSet(float lane)
{
    uint32_t word = 0;
    std::memcpy(&word, &lane, sizeof word);
    return word != 0;
}

// The blend weight of one side of set A, from lane x of the load.
float TyreWeightA(const TyreCurveSetA::Side& side, float load)
{
    // With references 1000 and 3000 a load of 2000 gives t = 0.5. The cap is applied before the
    // power: cap 0.5 and exponent 2 hold the weight at 0.25 for heavier loads. Clamping at 0 keeps
    // a negative base out of pow. The two references must differ.
    const float t = (std::fabs(load) - side.lower) / (side.upper - side.lower);
    return std::pow(std::fmin(std::fmax(t, 0.0f), side.cap), side.exponent);
}
} // namespace

// Lanes in the middle segment share lane x's value, so lanes with different slips get an exact
// middle value only for lane x. The first and last segments are worked out per lane.
Vector4 SlipCurve::Evaluate(const Vector4& x, const SlipCurve& curve)
{
    const float y2 = curve.shape.x;
    const float x2 = curve.shape.y;
    const float y1 = curve.shape.z;
    const float x1 = curve.shape.w;
    // The straight middle segment is worked out once, from lane x.
    const float middle = y1 + (std::fabs(x.x) - x1) / (x2 - x1) * (y2 - y1);
    Vector4 out{};
    for (int i = 0; i < 4; ++i)
    {
        const float v = TyreLane(x, i);
        const float a = std::fabs(v);
        // Both comparisons are strict: an input exactly at x1 takes the middle value, and one
        // exactly at x2 the sliding value.
        const float y = a < x1 ? a / x1 * y1 : (a < x2 ? middle : y2);
        TyreLane(out, i) = y * TyreSign(v);
    }
    return out;
}

Vector4 SmoothCurve::Evaluate(const Vector4& x, const SmoothCurve& curve)
{
    const float s = curve.shape.x;
    const float p = curve.shape.y;
    const float a = curve.shape.z;
    // This exponent gives the curve its initial slope: near 0, p * (1 - (1 - u)^k) is about p * k
    // * u, which is s * x. It needs p and a to be nonzero.
    const float k = s * a / p;
    // Keeping the exponent at 2 or more makes the second curve arrive flat at the peak.
    const float q = std::fmax(2.0f, k);
    Vector4 u{};
    for (int i = 0; i < 4; ++i)
        TyreLane(u, i) = std::fmin(1.0f, std::fabs(TyreLane(x, i)) / a);
    // Both powers from lane x.
    const float rise = 1.0f - std::pow(1.0f - u.x, k);
    const float settle = 1.0f - std::pow(1.0f - u.x, q);
    Vector4 out{};
    for (int i = 0; i < 4; ++i)
    {
        // The angle runs from 0 to a quarter turn and shifts the weight from rise to settle. For k
        // = 1, q = 2 and u = 1/3 the cosine and sine squares are 0.75 and 0.25, giving 0.75 * 1/3
        // + 0.25 * 5/9, about 0.389 of the peak.
        const float theta = TyreLane(u, i) * kTyreHalfPi;
        const float c = std::cos(theta);
        const float sn = std::sin(theta);
        TyreLane(out, i) = p * (rise * c * c + settle * sn * sn);
    }
    return out;
}

// The slip curves are odd and return signed values, so no sign is applied here. Both weights use
// only lane x of the load.
Vector4 TyreCurveSetA::Evaluate(const TyreCurveSetA& set, const Vector4& x, const Vector4& load,
                                Vector4* sliding)
{
    const Vector4 c1 = SlipCurve::Evaluate(x, set.positive.low);
    const Vector4 c3 = SlipCurve::Evaluate(x, set.positive.high);
    const Vector4 c2 = SlipCurve::Evaluate(x, set.negative.low);
    const Vector4 c4 = SlipCurve::Evaluate(x, set.negative.high);
    const float wPositive = TyreWeightA(set.positive, load.x);
    const float wNegative = TyreWeightA(set.negative, load.x);
    Vector4 out{};
    Vector4 mask{};
    for (int i = 0; i < 4; ++i)
    {
        const float v = TyreLane(x, i);
        // Zero counts as positive.
        const bool negative = v < 0.0f;
        const float low = TyreLane(negative ? c2 : c1, i);
        const float high = TyreLane(negative ? c4 : c3, i);
        const float w = negative ? wNegative : wPositive;
        // For x = -0.1 with curve values -0.5 and -1 and a weight of 0.25, this gives -0.625.
        TyreLane(out, i) = low + (high - low) * w;
        const Side& side = negative ? set.negative : set.positive;
        // The threshold is blended with the same weight as the force: slide points 0.3 and 0.5 at
        // weight 0.5 give 0.4.
        const float slide = side.low.shape.y + (side.high.shape.y - side.low.shape.y) * w;
        TyreLane(mask, i) = TyreMask((negative ? -v : v) > slide);
    }
    if (sliding != nullptr)
        *sliding = mask;
    return out;
}

// The enum value is itself the byte offset of the curve.
SmoothCurve TyreCurveSetB::GetCurve(Curve curve) const
{
    SmoothCurve c{};
    std::memcpy(&c, bytes + curve, sizeof c);
    return c;
}

// Writes the shape only; the 32 bytes before it keep their contents.
void TyreCurveSetB::SetCurve(Curve curve, const Vector4& shape)
{
    std::memcpy(bytes + curve + offsetof(SmoothCurve, shape), &shape, sizeof shape);
}

TyreCurveSetB::Parameters TyreCurveSetB::GetParameters(bool negative) const
{
    Parameters p{};
    std::memcpy(&p, bytes + (negative ? kNegativeParameters : kPositiveParameters), sizeof p);
    return p;
}

void TyreCurveSetB::SetParameters(bool negative, const Parameters& parameters)
{
    std::memcpy(bytes + (negative ? kNegativeParameters : kPositiveParameters), &parameters,
                sizeof parameters);
}

// The curves return magnitudes, so the sign of x is applied at the end. The load's sign picks the
// side per lane, while its size is taken from lane x alone.
Vector4 TyreCurveSetB::Evaluate(const TyreCurveSetB& set, const Vector4& x, const Vector4& load,
                                const Vector4& floor, const Vector4& selector, Vector4* sliding)
{
    const SmoothCurve base = set.GetCurve(kBase);
    const SmoothCurve highCurves[2] = {set.GetCurve(kHighPositive), set.GetCurve(kHighNegative)};
    const Vector4 r1 = SmoothCurve::Evaluate(x, base);
    const Vector4 highs[2] = {SmoothCurve::Evaluate(x, highCurves[0]),
                              SmoothCurve::Evaluate(x, highCurves[1])};
    // Each side's weight: t from the load against its references, its power from lane x. A load
    // below the lower reference gives t below 0, which has no power: it is held at 0 there, so
    // the weight falls to its floor instead of becoming NaN.
    float power[2];
    Parameters sides[2];
    for (int side = 0; side < 2; ++side)
    {
        const Parameters p = set.GetParameters(side == 1);
        sides[side] = p;
        const float reference = TyreMaskSet(selector.x) ? p.reference1 : p.reference0;
        // For load 2000 and lower reference 1000, a reference of 3000 gives 0.5 and one of 5000
        // gives 0.25.
        const float t = (std::fabs(load.x) - p.lower) / (reference + kTyreEpsilon - p.lower);
        power[side] = std::pow(std::fmax(t, 0.0f), p.exponent);
    }
    Vector4 out{};
    Vector4 mask{};
    for (int i = 0; i < 4; ++i)
    {
        const int side = TyreLane(load, i) < 0.0f ? 1 : 0;
        const Parameters& p = sides[side];
        // Unlike set A, the cap is applied after the power. The floor is a fraction of the cap:
        // floor 0.5 and cap 1 raise a power of 0.1 to 0.5.
        const float w = std::fmin(p.cap, std::fmax(TyreLane(floor, i) * p.cap, power[side]));
        const float v = TyreLane(x, i);
        const float r = TyreLane(r1, i);
        TyreLane(out, i) = (r + (TyreLane(highs[side], i) - r) * w) * TyreSign(v);
        const float peak = base.shape.z + (highCurves[side].shape.z - base.shape.z) * w;
        TyreLane(mask, i) = TyreMask(std::fabs(v) > peak);
    }
    if (sliding != nullptr)
        *sliding = mask;
    return out;
}

namespace
{
// Copies the blocks back to back into the record once every one of them is there.
template <uint32_t N>
bool LoadTyreBlocks(uint8_t* record, const TyreDataRecord& data, const uint32_t (&sizes)[N])
{
    // All blocks are checked before any is copied, so a missing one cannot leave the record half
    // overwritten.
    for (uint32_t i = 0; i < N; ++i)
        if (data.Get(i) == nullptr)
            return false;
    uint32_t offset = 0;
    for (uint32_t i = 0; i < N; ++i)
    {
        // Each attribute must point to at least sizes[i] readable bytes; only the address is
        // checked.
        std::memcpy(record + offset, data.Get(i), sizes[i]);
        offset += sizes[i];
    }
    return true;
}
} // namespace

bool TyreCurveSetA::Load(const TyreDataRecord& data)
{
    static constexpr uint32_t kSizes[6] = {48, 48, 48, 48, 48, 48};
    static_assert(48 * 6 == sizeof(TyreCurveSetA));
    return LoadTyreBlocks(reinterpret_cast<uint8_t*>(this), data, kSizes);
}

bool TyreCurveSetB::Load(const TyreDataRecord& data)
{
    // Blocks land at 0, 48, 96, 148 and 196. The 20 parameter bytes end each 52-byte block, so
    // they start at 128 and 228, matching the parameter offsets.
    static constexpr uint32_t kSizes[5] = {48, 48, 52, 48, 52};
    static_assert(48 + 48 + 52 + 48 + 52 == sizeof(TyreCurveSetB));
    return LoadTyreBlocks(bytes, data, kSizes);
}

void TyreParameters::Set(const TyreCurveSetA& a, const TyreCurveSetB& b, float value)
{
    setA = a;
    setB = b;
    scalar = value;
}

void TyreLimitRecord::Clear()
{
    first = second = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    word = 0;
    flag = 0;
}

// Also resets word, which is not among the arguments, so a value from earlier use does not
// survive.
void TyreLimitRecord::Set(const Vector4& a, const Vector4& b, uint8_t value)
{
    first = a;
    second = b;
    flag = value;
    word = 0;
}
