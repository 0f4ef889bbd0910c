#pragma once
// Small records and numbers the camera behaviours and effects share: sample rings with a running
// count, clock and bit helpers, the projection scale of a field of view, and the id, bit-set and
// box records they read.
#include <cmath>
#include <cstdint>

#include "core/math/vpu.h"

namespace CameraUtilities
{
using KoMathVPU::Vector4;

// The last N samples; the count vector (the same in every lane) stops at N.
template <uint32_t N> struct FloatRing
{
    float samples[N] = {};
    uint32_t index = 0;
    Vector4 count{0.0f, 0.0f, 0.0f, 0.0f};

    void Push(float value)
    {
        samples[index] = value;
        index = (index + 1) % N;
        float* lanes = &count.x;
        for (int i = 0; i < 4; ++i)
            if (lanes[i] < float(N))
                lanes[i] += 1.0f;
    }
    // The sum of the N samples over the count: the mean of those pushed (the rest are 0).
    Vector4 Mean() const
    {
        float sum = 0.0f;
        for (float s : samples)
            sum += s;
        return Vector4{sum / count.x, sum / count.y, sum / count.z, sum / count.w};
    }
};
using FloatRing2 = FloatRing<2>;
using FloatRing4 = FloatRing<4>;
using FloatRing8 = FloatRing<8>;

// A clock value in microseconds as seconds.
inline float ClockToSeconds(int64_t microseconds)
{
    return float(double(microseconds) / 1000000.0);
}

// Leading zero bits of a 64-bit word: 64 for 0.
inline uint32_t CountLeadingZeros64(uint64_t value)
{
    auto highest = [](uint32_t word)
    {
        uint32_t position = 0;
        while (word >>= 1)
            ++position;
        return position;
    };
    const uint32_t high = uint32_t(value >> 32), low = uint32_t(value);
    if (high != 0)
        return 31 - highest(high);
    if (low != 0)
        return 63 - highest(low);
    return 64;
}

// 1 / tan(degrees / 2) in extended precision: the projection scale of a field of view.
inline float HalfAngleCotangent(float degrees)
{
    return float(1.0L / std::tan(static_cast<long double>(degrees) * static_cast<long double>(0.008726646f)));
}

// A 64-bit network id; 0x8000000000000000 marks no id.
struct NetworkId
{
    static constexpr uint64_t kNone = 0x8000000000000000ull;
    uint64_t value = kNone;

    bool IsValid() const { return value != kNone; }
};

// Bits in an array of 64-bit words: word n / 64, bit n mod 64.
struct Bitset64
{
    static void Set(uint64_t* words, uint32_t bit, bool on = true)
    {
        const uint64_t mask = 1ull << (bit % 64);
        words[bit / 64] = on ? (words[bit / 64] | mask) : (words[bit / 64] & ~mask);
    }
    static void Clear(uint64_t* words, uint32_t bit) { words[bit / 64] &= ~(1ull << (bit % 64)); }
    static bool Test(const uint64_t* words, uint32_t bit)
    {
        return ((words[bit / 64] >> (bit % 64)) & 1u) != 0;
    }
};

// A box stored as its minimum corner, then its maximum.
struct Box
{
    Vector4 min;
    Vector4 max;

    Vector4& HalfExtent(Vector4& out) const { return out = (max - min) / 2.0f; }
};
} // namespace CameraUtilities
