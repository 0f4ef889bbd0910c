#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

// The response curves that turn a wheel's slip into tyre force, and the records holding a tyre's
// two curve sets. Every evaluation works on four lanes; where a step is taken from lane x and
// broadcast the function says so. The byte layouts are the tyre data's, copied field by field.

// A vehicle's tyre data as the data binding hands it over: per attribute, the address of its
// value, null for an attribute the data lacks.
struct TyreDataRecord
{
    const void* const* attributes = nullptr;
    uint32_t count = 0;

    const void* Get(uint32_t i) const { return attributes != nullptr && i < count ? attributes[i] : nullptr; }
};

// Linear to the peak (x1, y1), straight on to the slide point (x2, y2), flat beyond; odd in x.
struct alignas(16) SlipCurve
{
    uint8_t unread[32];
    // x: sliding value y2, y: slide point x2, z: peak value y1, w: peak input x1.
    KoMathVPU::Vector4 shape;

    static KoMathVPU::Vector4 Evaluate(const KoMathVPU::Vector4& x, const SlipCurve& curve);
    KoMathVPU::Vector4 GetPeakInput() const { return KoMathVPU::Vector4Splat(shape.w); }
    KoMathVPU::Vector4 GetSlidePoint() const { return KoMathVPU::Vector4Splat(shape.y); }
    KoMathVPU::Vector4 GetPeakValue() const { return KoMathVPU::Vector4Splat(shape.z); }
};
static_assert(sizeof(SlipCurve) == 48);

// From 0 with slope s up to p at a, p beyond; a magnitude (the caller applies the sign).
struct alignas(16) SmoothCurve
{
    uint8_t unread[32];
    // x: initial slope s, y: peak value p, z: peak input a.
    KoMathVPU::Vector4 shape;

    static KoMathVPU::Vector4 Evaluate(const KoMathVPU::Vector4& x, const SmoothCurve& curve);
};
static_assert(sizeof(SmoothCurve) == 48);

// Low and high slip curves per side of x, blended by the load.
struct alignas(16) TyreCurveSetA
{
    struct Side
    {
        SlipCurve low;
        SlipCurve high;
        uint8_t unread[32];
        // e, U, C, L: the exponent, the upper and lower references and the weight cap.
        float exponent;
        float upper;
        float cap;
        float lower;
    };
    Side positive;
    Side negative;

    // Six 48-byte attribute blocks in set order: low and high positive curves, the positive
    // blend block, low and high negative curves, the negative blend block. False, and the set
    // left as it was, when the data lacks one.
    bool Load(const TyreDataRecord& data);
    // The blended force; sliding gets all ones in each lane past the blended slide point.
    static KoMathVPU::Vector4 Evaluate(const TyreCurveSetA& set, const KoMathVPU::Vector4& x,
                                       const KoMathVPU::Vector4& load, KoMathVPU::Vector4* sliding);
};
static_assert(sizeof(TyreCurveSetA::Side) == 144);
static_assert(sizeof(TyreCurveSetA) == 288);

// A base smooth curve blended toward a high curve of the load's side. Its negative half starts
// 148 bytes in, off the vector alignment, so the record is kept as its bytes and read through
// copies.
struct TyreCurveSetB
{
    struct Parameters
    {
        // R1 (selector set), f, R0 (selector clear), D, M.
        float reference1;
        float exponent;
        float reference0;
        float cap;
        float lower;
    };
    static_assert(sizeof(Parameters) == 20);
    enum Curve : uint32_t
    {
        kBase = 0,
        kHighPositive = 48,
        kHighNegative = 148
    };
    static constexpr uint32_t kPositiveParameters = 128;
    static constexpr uint32_t kNegativeParameters = 228;

    uint8_t bytes[248];

    // Five attribute blocks: the base curve (48 bytes), the high positive curve (48), the
    // positive parameter block (52), the high negative curve (48), the negative parameter block
    // (52). False, and the set left as it was, when the data lacks one.
    bool Load(const TyreDataRecord& data);
    SmoothCurve GetCurve(Curve curve) const;
    void SetCurve(Curve curve, const KoMathVPU::Vector4& shape);
    Parameters GetParameters(bool negative) const;
    void SetParameters(bool negative, const Parameters& parameters);

    static KoMathVPU::Vector4 Evaluate(const TyreCurveSetB& set, const KoMathVPU::Vector4& x,
                                       const KoMathVPU::Vector4& load, const KoMathVPU::Vector4& floor,
                                       const KoMathVPU::Vector4& selector, KoMathVPU::Vector4* sliding);
};
static_assert(sizeof(TyreCurveSetB) == 248);

// A tyre's two curve sets and its scalar: 540 bytes of data (the record pads to its vector
// alignment).
struct alignas(16) TyreParameters
{
    TyreCurveSetA setA;
    TyreCurveSetB setB;
    float scalar;

    void Set(const TyreCurveSetA& a, const TyreCurveSetB& b, float value);
};
static_assert(offsetof(TyreParameters, setB) == 288 &&
              offsetof(TyreParameters, scalar) + sizeof(float) == 540);

struct alignas(16) TyreLimitRecord
{
    KoMathVPU::Vector4 first;
    KoMathVPU::Vector4 second;
    uint32_t word;
    uint8_t flag;

    void Clear();
    void Set(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b, uint8_t value);
};
static_assert(offsetof(TyreLimitRecord, flag) == 36);
