/*
 * Does the float and integer arithmetic behind the shared effect helpers. Nothing here keeps
 * state, and awkward input such as NaN or a time too large for 64 bits still gets a defined
 * result.
 */
#include "ui/runtime/text_effect_values.h"

#include <cmath>
#include <cstring>

namespace UIEffectValues
{
float ClampSigned(float x, float limit)
{
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (x != x)
        return x;
    // Only the size of the limit counts: 3 held to -2 gives 2.
    const float magnitude = std::fabs(limit);
    if ((bits & 0x80000000u) != 0)
        return x < -magnitude ? -magnitude : x;
    return x > magnitude ? magnitude : x;
}

float Length(const Vector2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }
Vector2 Scale(const Vector2& v, float s) { return Vector2{v.x * s, v.y * s}; }
bool Equal(const Vector2& a, const Vector2& b) { return a.x == b.x && a.y == b.y; }

int64_t SecondsToMicroseconds(float seconds)
{
    const double us = double(seconds) * 1000000.0;
    if (!(us == us))
        return 0;
    // The bound is 2^63, one past INT64_MAX, so >= catches the values the cast below could not
    // hold.
    if (us >= 9.2233720368547758e18)
        return INT64_MAX;
    if (us <= -9.2233720368547758e18)
        return INT64_MIN;
    return int64_t(us);
}

EffectTimes ToMicroseconds(float startSeconds, float durationSeconds)
{
    EffectTimes t;
    t.startUs = SecondsToMicroseconds(startSeconds);
    t.durationUs = SecondsToMicroseconds(durationSeconds);
    // A sum overflows only when both parts have the same sign, so the duration's sign tells which
    // end to hold to.
    if (__builtin_add_overflow(t.startUs, t.durationUs, &t.endUs))
        t.endUs = t.durationUs < 0 ? INT64_MIN : INT64_MAX;
    return t;
}

float EaseOut(float (*easeIn)(float), float x) { return easeIn ? 1.0f - easeIn(1.0f - x) : x; }

float SignOfDifference(float a, float b) { return (a - b) < 0.0f ? 1.0f : -1.0f; }

void CopyMatrix(KoMathVPU::Matrix44& out, const KoMathVPU::Matrix44& in)
{
    for (int i = 0; i < 4; ++i)
        out.rows[i] = in.rows[i];
}
} // namespace UIEffectValues
