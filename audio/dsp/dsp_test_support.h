#pragma once
// Test hook of the processor-features record: every x86-64 processor has SSE and SSE2, so the
// scalar paths only run when a test clears the two bytes. Restores them on scope exit.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audio/core/mixer.h"

namespace ko::audio::core
{
class ScopedCpuFeatures
{
public:
    ScopedCpuFeatures(uint8_t sse, uint8_t sse2) : m_saved(GlobalCpuFeatures)
    {
        GlobalCpuFeatures.sse = sse;
        GlobalCpuFeatures.sse2 = sse2;
    }
    ~ScopedCpuFeatures() { GlobalCpuFeatures = m_saved; }
    ScopedCpuFeatures(const ScopedCpuFeatures&) = delete;
    ScopedCpuFeatures& operator=(const ScopedCpuFeatures&) = delete;

private:
    CpuFeatures m_saved;
};

// A float array on a 16-byte boundary, or one float past it (misaligned) when asked.
class TestSamples
{
public:
    TestSamples(size_t count, bool misaligned) : m_storage(count + 8), m_offset(misaligned ? 1 : 0)
    {
        while ((reinterpret_cast<uintptr_t>(m_storage.data() + m_base) & 15u) != 0)
            ++m_base;
    }
    float* data() { return m_storage.data() + m_base + m_offset; }
    float& operator[](size_t i) { return data()[i]; }

private:
    std::vector<float> m_storage;
    size_t m_base = 0;
    size_t m_offset;
};

// Deterministic samples in [-1, 1) that are not regular (no repeats, irrational-looking steps).
inline float TestSignal(uint32_t i, uint32_t seed = 1)
{
    uint32_t h = (i + 1) * 2654435761u ^ seed * 40503u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return float(int32_t(h % 2000001u) - 1000000) / 1000000.0f;
}
} // namespace ko::audio::core
