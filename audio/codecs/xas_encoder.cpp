/*
 * Packs interleaved float frames into the 76-byte blocks that the decoder reads, one block per
 * channel for every 128 frames. Encode first fills up the group held in m_buffer, then encodes
 * whole groups straight from the input and keeps the rest for the next call. Flush has to follow
 * the last Encode to get the held frames out. Within a block, each sub-block of 32 samples picks
 * its own predictor and shift before its nibbles are written.
 */
#include "audio/codecs/xas_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/core/plugin.h"

namespace ko::audio::core
{
namespace
{
EncoderDescriptor g_xasEncoderRecord = {PlugInId("Xas1"), XasEncoder::Create, nullptr, {0, 0, 0}, 1, 0};

// The decoder's predictor coefficients, negated.
constexpr float kE1[4] = {0.0f, -0.9375f, -1.796875f, -1.53125f};
constexpr float kE2[4] = {0.0f, 0.0f, 0.8125f, 0.859375f};
// With samples held to this range, HeaderSample gives at most 30720 either way, which fits 16
// bits. Predictor 0's peak is at most 30718 too, and 30718 + 2048 stays below 32768, which the
// shift search relies on.
constexpr float kLimit = 30718.0f;

// The integer part of x + 8 with the low 4 bits cleared: the nearest multiple of 16.
int32_t HeaderSample(float x) { return int32_t(x + 8.0f) & ~0xF; }

// Tries the predictors for the smallest peak error, derives the shift from that peak, then
// quantises. x holds 32 samples in 16-bit scale; nibbles points at this sub-block's byte in the
// first row, and its other bytes follow 4 apart.
void EncodeSubBlock(const float* x, uint8_t* header, uint8_t* nibbles)
{
    const int32_t s0 = HeaderSample(x[0]), s1 = HeaderSample(x[1]);
    uint32_t predictor = 0;
    float best = 0.0f;
    for (uint32_t p = 0; p < 4; ++p)
    {
        // The search starts from the rounded header samples, which the decoder will have, but goes
        // on with the input itself, so the peak is an estimate.
        float prev1 = float(s1), prev2 = float(s0), peak = 0.0f;
        for (uint32_t i = 2; i < 32; ++i)
        {
            const float e = prev1 * kE1[p] + x[i] + prev2 * kE2[p];
            peak = std::max(peak, std::fabs(e));
            prev2 = prev1;
            prev1 = std::trunc(x[i]);
        }
        // Predictor 0 sets the first value to beat. On a tie the lower predictor stays.
        if (p == 0 || peak < best)
        {
            best = peak;
            predictor = p;
        }
        // Predictor 0 is good enough when it already stays within 7.
        if (p == 0 && peak <= 7.0f)
            break;
    }
    const int32_t m = int32_t(best);
    uint32_t shift = 0;
    // Finds the largest shift, up to 12, at which the peak still rounds to a nibble of 7 or less.
    // A peak of 1000 passes masks 16384 to 2048 and stops at 1024, since 128 + 1000 has that bit:
    // shift 4, a step of 256 and a reach of 1792.
    for (int32_t mask = 0x4000; shift < 12 && (mask & ((mask >> 3) + m)) == 0; mask >>= 1)
        ++shift;
    // HeaderSample cleared the low 4 bits, so the fields can be put in with OR.
    const uint16_t w0 = uint16_t(s0 | int32_t(predictor)), w1 = uint16_t(s1 | int32_t(shift));
    header[0] = uint8_t(w0);
    header[1] = uint8_t(w0 >> 8);
    header[2] = uint8_t(w1);
    header[3] = uint8_t(w1 >> 8);

    const float e1 = kE1[predictor], e2 = kE2[predictor];
    const float scale = float(1u << shift);
    float prev2 = float(s0), prev1 = float(s1);
    for (uint32_t i = 2; i < 32; ++i)
    {
        // The error is measured against rebuilt samples, not the input, so the rounding of one
        // sample is taken into account in the next.
        const float v = x[i] + prev1 * e1 + prev2 * e2;
        int32_t q = int32_t(std::clamp(v * scale, -2147481600.0f, 2147481600.0f));
        // Rounds to the nearest multiple of 4096, leaving the nibble in bits 12 to 15: 16000
        // becomes 16384, nibble 4.
        q = (q + 0x800) & ~0xFFF;
        q = std::clamp(q, -32768, 32767);
        const uint8_t nibble = uint8_t((q >> 12) & 0xF);
        uint8_t& byte = nibbles[4 * ((i - 2) / 2)];
        byte = (i % 2 == 0) ? uint8_t((byte & 0x0F) | nibble << 4) : uint8_t((byte & 0xF0) | nibble);
        const int32_t r = q >> shift;
        const float sample = float(r) - (prev1 * e1 + prev2 * e2);
        prev2 = prev1;
        prev1 = sample;
    }
}
} // namespace

EncoderDescriptor* GetXasEncoderRecord() { return &g_xasEncoderRecord; }

void XasEncodeBlock(const float* input, uint32_t stride, uint8_t* block)
{
    // Each nibble is merged into its byte with the other half kept, so the bytes need a defined
    // value first.
    std::memset(block, 0, kXasBlockBytes);
    for (uint32_t k = 0; k < 4; ++k)
    {
        float x[32];
        for (uint32_t i = 0; i < 32; ++i)
        {
            // A NaN takes the lower limit rather than reaching an integer conversion.
            const float v = input[size_t(32 * k + i) * stride] * 32767.0f;
            // Input beyond about 0.9375 of full scale is cut to the limit.
            x[i] = v > -kLimit ? (v < kLimit ? v : kLimit) : -kLimit;
        }
        EncodeSubBlock(x, block + 4 * k, block + 16 + k);
    }
}

SampleEncoder* XasEncoder::Create(uint32_t channels, uint32_t sampleRate, System* system)
{
    // 0.59375 is 76 / 128, the bytes per sample; stereo at 48000 Hz gives 57000 bytes per second.
    return Construct<XasEncoder>(system, channels, sampleRate, float(channels) * float(sampleRate) * 0.59375f);
}

void XasEncoder::EncodeGroup(const float* frames, uint8_t* output) const
{
    for (uint32_t c = 0; c < channels; ++c)
        XasEncodeBlock(frames + c, channels, output + c * kXasBlockBytes);
}

// Returns the frames encoded, counting those held from earlier calls. With 100 held and 200 passed
// in, 28 complete one group, 128 make another, 44 are kept and the result is 256. The output needs
// room for every group completed.
uint32_t XasEncoder::Encode(const float* input, uint8_t* output, uint32_t frames, uint32_t* bytesWritten, uint32_t,
                            uint32_t* second, uint32_t)
{
    const uint32_t groupBytes = channels * kXasBlockBytes;
    uint32_t written = 0, produced = 0;
    if (m_buffered > 0)
    {
        const uint32_t take = std::min(frames, kXasBlockSamples - m_buffered);
        std::copy(input, input + size_t(take) * channels, m_buffer + size_t(m_buffered) * channels);
        m_buffered += take;
        input += size_t(take) * channels;
        frames -= take;
        if (m_buffered == kXasBlockSamples)
        {
            EncodeGroup(m_buffer, output);
            output += groupBytes;
            written += groupBytes;
            m_buffered = 0;
            produced = kXasBlockSamples;
        }
    }
    for (; frames >= kXasBlockSamples; frames -= kXasBlockSamples)
    {
        EncodeGroup(input, output);
        input += size_t(kXasBlockSamples) * channels;
        output += groupBytes;
        written += groupBytes;
        produced += kXasBlockSamples;
    }
    // What is left joins what is held (nothing is held whenever frames are left here).
    std::copy(input, input + size_t(frames) * channels, m_buffer + size_t(m_buffered) * channels);
    m_buffered += frames;
    if (bytesWritten != nullptr)
        *bytesWritten = written;
    if (second != nullptr)
        *second = 0;
    return produced;
}

uint32_t XasEncoder::Flush(uint8_t* output, uint32_t* bytesWritten, uint32_t, uint32_t* second, uint32_t)
{
    if (second != nullptr)
        *second = 0;
    // The result is the number of real frames, while the block always decodes to 128. With 44
    // held, the bytes cover a full group but 44 is returned.
    const uint32_t held = m_buffered;
    if (held == 0)
    {
        if (bytesWritten != nullptr)
            *bytesWritten = 0;
        return 0;
    }
    // Repeating the last frame avoids a jump to zero inside the block. At least one frame is held
    // here, so held - 1 is valid.
    for (uint32_t f = held; f < kXasBlockSamples; ++f)
        std::copy(m_buffer + size_t(held - 1) * channels, m_buffer + size_t(held) * channels,
                  m_buffer + size_t(f) * channels);
    EncodeGroup(m_buffer, output);
    m_buffered = 0;
    if (bytesWritten != nullptr)
        *bytesWritten = channels * kXasBlockBytes;
    return held;
}
} // namespace ko::audio::core
