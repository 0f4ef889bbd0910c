#pragma once
// Test data of the convolution engine and the impulse-response reverb: the 16-bit spectra of a
// response computed by a direct DFT, and a whole response file around them.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/core/convolution_engine.h"

namespace ko::audio::core
{
struct TestSpectra
{
    std::vector<uint8_t> bytes; // host order
    float scale;
    uint32_t channelBytes;
    uint32_t segments;
    uint32_t length;
    uint32_t channels;
};

// h[c] of equal lengths; each segment's bins X[k] = sum h[jB + n] e^(-i pi k n / B), stored as
// round(X / scale x 32767) behind a header whose reference level is 32767.
inline TestSpectra BuildSpectra(const std::vector<std::vector<float>>& h, uint32_t block)
{
    TestSpectra out;
    out.channels = uint32_t(h.size());
    out.length = uint32_t(h[0].size());
    out.segments = (out.length + block - 1) / block;
    out.channelBytes = ConvolutionChannelBytes(block);
    std::vector<double> bins(size_t(out.segments) * out.channels * (2 * block + 2));
    double largest = 1e-9;
    for (uint32_t j = 0; j < out.segments; ++j)
        for (uint32_t c = 0; c < out.channels; ++c)
        {
            double* x = bins.data() + (size_t(j) * out.channels + c) * (2 * block + 2);
            for (uint32_t k = 0; k <= block; ++k)
            {
                double re = 0.0, im = 0.0;
                for (uint32_t n = 0; n < block && j * block + n < out.length; ++n)
                {
                    const double a = -M_PI * double(k) * double(n) / double(block);
                    re += h[c][j * block + n] * std::cos(a);
                    im += h[c][j * block + n] * std::sin(a);
                }
                x[2 * k] = re;
                x[2 * k + 1] = im;
                largest = std::max(largest, std::max(std::fabs(re), std::fabs(im)));
            }
        }
    out.scale = float(largest);
    out.bytes.assign(size_t(out.segments) * out.channels * out.channelBytes, 0);
    for (size_t s = 0; s < size_t(out.segments) * out.channels; ++s)
    {
        auto* p = reinterpret_cast<int16_t*>(out.bytes.data() + s * out.channelBytes);
        p[0] = 32767;
        for (uint32_t v = 0; v < 2 * block + 2; ++v)
            p[8 + v] = int16_t(std::lround(bins[s * (2 * block + 2) + v] / double(out.scale) * 32767.0));
    }
    return out;
}

inline void SwapBytes16(std::vector<uint8_t>& bytes, size_t from = 0)
{
    for (size_t i = from; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
}

inline void PutBigEndian32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// A response file: the eight header words, the conversion word, then the spectra big-endian.
inline std::vector<uint8_t> BuildReverbFile(const TestSpectra& s, uint32_t block, int32_t progress = 1,
                                            uint32_t rate = 48000, uint32_t weight = 1)
{
    std::vector<uint8_t> file(48, 0);
    const uint32_t words[8] = {s.channels, std::bit_cast<uint32_t>(s.scale), 0, s.length, rate, block, weight,
                               s.channelBytes};
    for (uint32_t i = 0; i < 8; ++i)
        PutBigEndian32(file.data() + 4 * i, words[i]);
    PutBigEndian32(file.data() + 32, uint32_t(progress));
    std::vector<uint8_t> data = s.bytes;
    SwapBytes16(data);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

// The direct convolution of x with h, delayed by delay samples.
inline std::vector<double> Convolve(const std::vector<float>& x, const std::vector<float>& h, size_t delay)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t n = delay; n < x.size(); ++n)
        for (size_t m = 0; m < h.size() && m <= n - delay; ++m)
            y[n] += double(h[m]) * x[n - delay - m];
    return y;
}
} // namespace ko::audio::core
