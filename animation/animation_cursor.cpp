#include "animation/animation_cursor.h"

#include <cmath>

#include <xmmintrin.h>

void AnimationCursor::SetTime(float t)
{
    time = t;
    if (clip == nullptr || clip->keyCount == 0)
        return;
    const float u = (t - start) / secondsPerKey;
    // The 64-bit truncation gives 0x8000... for NaN and out-of-range values: low 32 bits 0.
    const uint32_t n = uint32_t(_mm_cvttss_si64(_mm_set_ss(u)));
    const uint32_t count = clip->keyCount;
    keyIndexA = n % count;
    keyIndexB = (n + 1u) % count;
    const uintptr_t keys = clip->keys.Raw();
    keyA = reinterpret_cast<const uint8_t*>(keys + uint64_t(keyIndexA) * clip->keyStride);
    keyB = reinterpret_cast<const uint8_t*>(keys + uint64_t(keyIndexB) * clip->keyStride);
    // Round to a whole number by adding and taking away 2^23 with u's sign, then down to the floor.
    const float c = std::copysign(8388608.0f, u);
    const float r = (u + c) - c;
    const float f = r - u > 0.0f ? r - 1.0f : r;
    fraction = u - f;
}

void AnimationCursor::Advance(float dt)
{
    float t = time + dt;
    // Truncated toward zero; out of range or NaN (an end of 0) gives -2147483648 and a product
    // with 0 that leaves the time as it is.
    const int32_t q = _mm_cvttss_si32(_mm_set_ss(t / end));
    t = t - float(q) * end;
    SetTime(t);
}

void AnimationCursor::Restart(float t0)
{
    time = t0;
    start = t0;
    end = clip != nullptr ? t0 + float(clip->keyCount - 1u) * secondsPerKey : t0;
}
