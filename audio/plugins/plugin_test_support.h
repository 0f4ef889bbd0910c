#pragma once
// Test rig of the plug-ins: a fake mix (a system with a command buffer, three 8-channel sample
// buffers and the mixer context over them), instances built through the framework, and a small
// writer of engine recordings in low memory (value cells hold 32-bit pointers).
#include <cstring>
#include <memory>
#include <vector>

#include "audio/core/plugin.h"
#include "audio/dsp/dsp_test_support.h"
#include "audio/plugins/tavri_reader.h"
#include "platform/virtual_memory.h"

namespace ko::audio::core
{
class FakeMix
{
public:
    static constexpr uint32_t kChannels = 8;

    explicit FakeMix(float rate = 48000.0f, uint32_t commandBytes = 4096)
        : m_samples(new float[3 * kChannels * kMixBlockFrames + 4]), m_commands(new uint64_t[commandBytes / 8])
    {
        system.sampleRate = rate;
        parameters.outputSampleRate = rate;
        system.commandBuffer.Attach(reinterpret_cast<uint8_t*>(m_commands.get()), commandBytes);
        for (uint32_t b = 0; b < 3; ++b)
            buffers[b] = {&system, m_samples.get() + b * kChannels * kMixBlockFrames, 0, uint16_t(kMixBlockFrames),
                          kChannels};
        mixer.system = &system;
        mixer.input = &buffers[0];
        mixer.output = &buffers[1];
        mixer.spare = &buffers[2];
        mixer.jobParameters = &parameters;
        for (uint32_t i = 0; i < 3 * kChannels * kMixBlockFrames; ++i)
            m_samples[i] = 0.0f;
    }

    // An instance built as a voice builds it: the base filled, then the type's construction.
    template <typename T>
    T* Create(const PlugInDescriptor& descriptor, uint8_t inputs, uint8_t outputs,
              const ValueCell* constructorCells = nullptr)
    {
        const PlugInSpec plugInSpec = {constructorCells, &descriptor, outputs};
        const uint32_t size = descriptor.getSize(&plugInSpec);
        m_instances.emplace_back(new uint64_t[(size + 7) / 8 + 2]);
        return static_cast<T*>(InitInstance(m_instances.back().get(), nullptr, &system, plugInSpec, inputs));
    }

    float* In(uint32_t c) { return mixer.input->Channel(c); }
    float* Out(uint32_t c) { return mixer.output->Channel(c); }
    // Irregular samples in [-1, 1) on every channel of the input buffer.
    void FillInput(uint32_t seed)
    {
        for (uint32_t c = 0; c < kChannels; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                In(c)[i] = TestSignal(c * kMixBlockFrames + i, seed);
    }
    // The input buffer's samples as they are now, to compare with after a call.
    std::vector<float> CopyInput() const
    {
        const float* p = mixer.input->samples;
        return std::vector<float>(p, p + kChannels * kMixBlockFrames);
    }
    void RunCommands() { system.commandBuffer.Execute(); }

    System system;
    MixJobParameters parameters;
    SampleBuffer buffers[3];
    mixer::Mixer mixer;

private:
    std::unique_ptr<float[]> m_samples;
    std::unique_ptr<uint64_t[]> m_commands;
    std::vector<std::unique_ptr<uint64_t[]>> m_instances;
};

// A copy of bytes below 2 GiB, as loaded data lies.
class LowCopy
{
public:
    explicit LowCopy(const std::vector<uint8_t>& bytes) : m_size(bytes.size() + 64)
    {
        m_data = static_cast<uint8_t*>(platform::AllocateLow(m_size));
        std::memcpy(m_data, bytes.data(), bytes.size());
    }
    ~LowCopy() { platform::Release(m_data, m_size); }
    LowCopy(const LowCopy&) = delete;
    LowCopy& operator=(const LowCopy&) = delete;
    const uint8_t* data() const { return m_data; }

private:
    size_t m_size;
    uint8_t* m_data;
};

// The samples the recording writer stores: any value a filter-0, shift-4 block holds exactly,
// chosen from the index so that every position is recognisable.
inline int16_t TavriTestSample(uint32_t index)
{
    uint32_t h = (index + 7) * 2654435761u;
    h ^= h >> 15;
    if (index % kTavriBlockSamples < 2)
        return int16_t(int32_t(h & 0xFFF0u) - 0x8000);
    return int16_t((int32_t(h % 16u) - 8) * 256);
}

// Encodes 32 samples that a filter-0 block holds exactly (samples 0 and 1 multiples of 16, the
// others nibbles times 2^(12 - shift)).
inline void EncodeTavriBlockFilter0(const int16_t* samples, uint32_t shift, uint8_t* block)
{
    auto high = [](int16_t v, uint8_t low) {
        return std::pair<uint8_t, uint8_t>(uint8_t((uint16_t(v) & 0xF0u) | low), uint8_t(uint16_t(v) >> 8));
    };
    auto [b0, b1] = high(samples[0], 0);
    auto [b2, b3] = high(samples[1], uint8_t(shift));
    block[0] = b0;
    block[1] = b1;
    block[2] = b2;
    block[3] = b3;
    for (uint32_t n = 2; n < kTavriBlockSamples; ++n)
    {
        const uint8_t nibble = uint8_t((samples[n] / (1 << (12 - shift))) & 0x0F);
        uint8_t& byte = block[4 + (n - 2) / 2];
        byte = (n % 2 == 0) ? uint8_t(nibble << 4) : uint8_t(byte | nibble);
    }
}

struct TavriLayout
{
    float minRpm = 1000.0f;
    float maxRpm = 8000.0f;
    std::vector<uint32_t> a; // nA + 1 entries
    std::vector<uint32_t> b; // nB + 1 entries
    uint32_t totalSamples = 0;
    uint32_t sampleRate = 48000;
    const char* magic = "Tvri2";
};

// The whole data block: header, both tables and the blocks of TavriTestSample.
inline std::vector<uint8_t> BuildTavri(const TavriLayout& layout)
{
    const uint32_t nA = uint32_t(layout.a.size()) - 1;
    const uint32_t nB = uint32_t(layout.b.size()) - 1;
    const uint32_t blocks = (layout.totalSamples + kTavriBlockSamples - 1) / kTavriBlockSamples;
    std::vector<uint8_t> out(TavriBlocksOffset(nA, nB) + blocks * kTavriBlockBytes, 0);
    std::memcpy(out.data(), layout.magic, 5);
    auto put = [&](size_t at, const void* p, size_t n) { std::memcpy(out.data() + at, p, n); };
    put(8, &layout.minRpm, 4);
    put(12, &layout.maxRpm, 4);
    put(16, &nA, 4);
    put(20, &nB, 4);
    put(24, &layout.totalSamples, 4);
    put(28, &layout.sampleRate, 4);
    put(32, layout.a.data(), layout.a.size() * 4);
    put(32 + layout.a.size() * 4, layout.b.data(), layout.b.size() * 4);
    for (uint32_t k = 0; k < blocks; ++k)
    {
        int16_t samples[kTavriBlockSamples];
        for (uint32_t n = 0; n < kTavriBlockSamples; ++n)
            samples[n] = TavriTestSample(k * kTavriBlockSamples + n);
        EncodeTavriBlockFilter0(samples, 4, out.data() + TavriBlocksOffset(nA, nB) + k * kTavriBlockBytes);
    }
    return out;
}

// Equal cycles of length samples, nB of them.
inline std::vector<uint32_t> EvenCycles(uint32_t count, uint32_t length)
{
    std::vector<uint32_t> b(count + 1);
    for (uint32_t i = 0; i <= count; ++i)
        b[i] = i * length;
    return b;
}
} // namespace ko::audio::core
