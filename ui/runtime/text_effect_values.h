#pragma once
// The small value helpers the text effects and element properties share: clamps, 2-D vectors,
// second-to-microsecond conversions, the ease-out form of an ease-in curve, a wrapping 16-bit
// counter and the "no value" getters.
#include <cstdint>

#include "core/math/vector.h"

namespace UIEffectValues
{
// x held to [-limit, limit]; the sign of x picks the bound it is held to.
float ClampSigned(float x, float limit);

struct Vector2
{
    float x;
    float y;
};
float Length(const Vector2& v);
Vector2 Scale(const Vector2& v, float s);
bool Equal(const Vector2& a, const Vector2& b);
inline Vector2 Zero2() { return Vector2{0.0f, 0.0f}; }
inline Vector2 One2() { return Vector2{1.0f, 1.0f}; }

// Seconds to whole microseconds (x 1,000,000, truncated).
int64_t SecondsToMicroseconds(float seconds);
struct EffectTimes
{
    int64_t startUs;
    int64_t durationUs;
    int64_t endUs;
};
EffectTimes ToMicroseconds(float startSeconds, float durationSeconds);

// 1 - f(1 - x) for an ease-in curve f.
float EaseOut(float (*easeIn)(float), float x);

// 1.0 when a - b is negative, else -1.0.
float SignOfDifference(float a, float b);

// A counter that starts and resets to 65535 and wraps to 0 on the next increment.
struct Counter16
{
    static constexpr uint16_t kReset = 65535;
    uint16_t value = kReset;
    void Increment() { ++value; }
    void Reset() { value = kReset; }
    uint16_t Read() const { return value; }
};

void CopyMatrix(KoMathVPU::Matrix44& out, const KoMathVPU::Matrix44& in);

// The two getters of a property that has no such value answer "none".
constexpr int32_t kNoValue = 2147483647;
inline int32_t NoFirstValue() { return kNoValue; }
inline int32_t NoSecondValue() { return kNoValue; }
} // namespace UIEffectValues
