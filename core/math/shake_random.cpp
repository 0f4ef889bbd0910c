/*
 * Keeps eight ready floats in front of a 64-bit generator, so a draw hands out an old entry while
 * its replacement is made. Reset or Seed must run before the first draw: until then the line holds
 * zeros, and a unit draw would give -1.
 */
#include "core/math/shake_random.h"

#include <bit>

#include "core/time/date_time.h"

namespace
{
ShakeRandom g_lightRandomTable;
} // namespace

float ShakeRandom::MakeFloat(uint32_t high)
{
    return std::bit_cast<float>((high >> 9) | 0x3F800000u);
}

void ShakeRandom::Reset(uint64_t startState)
{
    index = 0;
    state = startState;
    for (uint32_t i = 0; i < kSize; ++i)
        Skip();
}

void ShakeRandom::Seed(uint64_t seed)
{
    index = 0;
    state = seed;
    Step();
    Step();
    for (uint32_t i = 0; i < kSize; ++i)
        Skip();
}

void ShakeRandom::NextVector4(KoMathVPU::Vector4& out)
{
    // Rounds the index up to the start of a group, wrapping at the end: 0 gives 0, 1 to 4 give 4,
    // 5 to 7 give 0.
    const uint32_t g = (index + 3u) & 4u;
    index = g;
    out = {delayLine[g] - 1.0f, delayLine[g + 1] - 1.0f, delayLine[g + 2] - 1.0f, delayLine[g + 3] - 1.0f};
    const uint32_t h0 = Step();
    const uint32_t h1 = Step();
    // Two words fill three 23-bit mantissas: 21 bits shifted up by 2, then 10 + 13 bits, then 23.
    delayLine[g] = std::bit_cast<float>(0x3F800000u | ((h1 & 0x1FFFFFu) << 2));
    delayLine[g + 1] = std::bit_cast<float>(0x3F800000u | ((h0 & 0x3FFu) << 13) | (h1 >> 19));
    delayLine[g + 2] = std::bit_cast<float>(0x3F800000u | (h0 >> 9));
    // Points at the entry that was not refilled, so the next four-lane draw moves to the other
    // group.
    index = g + 3;
}

void ShakeRandom::NextVector4InRange(KoMathVPU::Vector4& out, const KoMathVPU::Vector4& lo,
                                     const KoMathVPU::Vector4& hi)
{
    KoMathVPU::Vector4 v;
    NextVector4(v);
    out = {lo.x + (hi.x - lo.x) * v.x, lo.y + (hi.y - lo.y) * v.y, lo.z + (hi.z - lo.z) * v.z,
           lo.w + (hi.w - lo.w) * v.w};
}

ShakeRandom& GetLightShakeRandom()
{
    return g_lightRandomTable;
}

void SeedLightShakeRandom()
{
    DateTime now;
    now.SetUseLocalTime(1);
    now.SetToNow();
    g_lightRandomTable.Seed(now.GetFileTime());
}
