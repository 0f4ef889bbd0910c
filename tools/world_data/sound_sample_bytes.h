#pragma once
// The test data's recorded sounds: 32-sample sub-blocks without prediction, as both the engine
// recording and the sample-format sounds store them.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace WorldData
{
constexpr float kSoundTwoPi = 6.28318530718f;

// The same noise on every run: a 32-bit xorshift from its seed, its top bits as a level in [-1, 1).
struct SoundNoise
{
    uint32_t x;
    float Next()
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return float(x >> 8) / float(1u << 23) - 1.0f;
    }
};

// One sub-block of 32 samples: its first two samples kept to 12 bits in the header word pair at
// `head` (predictor 0, the shift in the second's low bits), the other 30 as nibbles of a step of
// 1 / (8 << shift), two a byte, one byte every `stride` bytes from `nibbles`.
inline void EncodeSoundSubBlock(const float* s, uint32_t shift, uint8_t* head, uint8_t* nibbles, uint32_t stride)
{
    auto full = [](float v)
    { return uint16_t(int16_t(std::lround(std::fmax(-1.0f, std::fmin(v, 0.999f)) * 32767.0f))); };
    const uint16_t first = uint16_t(full(s[0]) & 0xFFF0u);
    const uint16_t second = uint16_t((full(s[1]) & 0xFFF0u) | shift);
    head[0] = uint8_t(first);
    head[1] = uint8_t(first >> 8);
    head[2] = uint8_t(second);
    head[3] = uint8_t(second >> 8);
    const float scale = float(8u << shift);
    for (uint32_t n = 2; n < 32; ++n)
    {
        const long level = std::lround(s[n] * scale);
        const uint8_t nibble = uint8_t(std::max(-8L, std::min(level, 7L)) & 0x0F);
        uint8_t& byte = nibbles[stride * ((n - 2) / 2)];
        byte = n % 2 == 0 ? uint8_t(nibble << 4) : uint8_t(byte | nibble);
    }
}
} // namespace WorldData
