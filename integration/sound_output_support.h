#pragma once
// What the game's sound output wrote to its WAV file, read back as a listener hears it, and the
// sound device's clock driven by the game's frames for the runs that record it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace sound_output
{
// The sound device's clock follows the game's frames, one sixtieth of a second each, so a stretch
// of the file lines up with the frames that made it however fast the machine runs. Once the run
// asks the game to close, the clock runs on in real time from there, so a shut-down that waits
// for the device's cursor is not left waiting for frames that no longer come.
constexpr uint64_t kFrameMicroseconds = 16667;
inline std::atomic<uint64_t> g_soundClock{0};
inline std::atomic<int64_t> g_closedAt{-1};
inline int64_t SteadyMicroseconds()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
inline uint64_t FrameClock()
{
    const int64_t closed = g_closedAt.load();
    return g_soundClock.load() + (closed >= 0 ? uint64_t(std::max<int64_t>(SteadyMicroseconds() - closed, 0)) : 0u);
}
// From a run's start: the clock at 0 and running with the frames.
inline void ResetFrameClock()
{
    g_soundClock = 0;
    g_closedAt = -1;
}
inline void CloseFrameClock()
{
    if (g_closedAt.load() < 0)
        g_closedAt = SteadyMicroseconds();
}

// A 16-bit PCM WAV file folded to one channel; empty when the file is not one.
struct Mix
{
    uint32_t rate = 0;
    uint16_t channels = 0;
    std::vector<float> samples;
};

inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t Le16(const uint8_t* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

inline Mix ReadWav(const std::string& path)
{
    Mix mix;
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
        return mix;
    size_t at = 12;
    uint16_t bits = 0;
    while (at + 8 <= bytes.size())
    {
        const uint32_t size = Le32(&bytes[at + 4]);
        const size_t body = at + 8;
        if (size > bytes.size() - body)
            break;
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16)
        {
            mix.channels = Le16(&bytes[body + 2]);
            mix.rate = Le32(&bytes[body + 4]);
            bits = Le16(&bytes[body + 14]);
        }
        if (std::memcmp(&bytes[at], "data", 4) == 0 && bits == 16 && mix.channels > 0)
        {
            const size_t frames = size / (2u * mix.channels);
            mix.samples.resize(frames);
            for (size_t i = 0; i < frames; ++i)
            {
                float sum = 0.0f;
                for (uint16_t ch = 0; ch < mix.channels; ++ch)
                    sum += float(int16_t(Le16(&bytes[body + (i * mix.channels + ch) * 2]))) / 32768.0f;
                mix.samples[i] = sum / float(mix.channels);
            }
        }
        at = body + size + (size & 1);
    }
    return mix;
}

inline float Rms(const std::vector<float>& s, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count && i < s.size(); ++i)
        sum += double(s[i]) * s[i];
    return count == 0 ? 0.0f : float(std::sqrt(sum / double(count)));
}

// The window's power at one frequency against its whole power (Goertzel), from 0 to 1: near 1
// when the window is that one tone, near 0 when the tone is absent.
inline float ToneShare(const std::vector<float>& s, size_t from, size_t count, float hz, uint32_t rate)
{
    const double w = 2.0 * 3.14159265358979 * double(hz) / double(rate);
    const double c = 2.0 * std::cos(w);
    double q1 = 0.0, q2 = 0.0, energy = 0.0;
    size_t n = 0;
    for (size_t i = from; i < from + count && i < s.size(); ++i, ++n)
    {
        const double q0 = c * q1 - q2 + s[i];
        q2 = q1;
        q1 = q0;
        energy += double(s[i]) * s[i];
    }
    if (n == 0 || energy <= 0.0)
        return 0.0f;
    const double power = q1 * q1 + q2 * q2 - c * q1 * q2;
    // A pure tone over n samples gives power n^2 a^2 / 4 against energy n a^2 / 2.
    return float(power * 2.0 / (double(n) * energy));
}
// The loudest tone of the window between low and high Hz, searched every step Hz: its frequency,
// and in share its part of the window's power (ToneShare).
inline float LoudestTone(const std::vector<float>& s, size_t from, size_t count, uint32_t rate, float low, float high,
                         float step, float* share)
{
    float best = 0.0f, bestHz = 0.0f;
    for (float hz = low; hz <= high; hz += step)
    {
        const float got = ToneShare(s, from, count, hz, rate);
        if (got > best)
        {
            best = got;
            bestHz = hz;
        }
    }
    *share = best;
    return bestHz;
}
// The window's fundamental in Hz by normalised autocorrelation over lags for 30..2000 Hz; the first
// lag whose correlation comes within a tenth of the best, so a period's multiples do not win.
inline float Fundamental(const std::vector<float>& s, size_t from, size_t count, uint32_t rate, float* strength)
{
    const size_t minLag = rate / 2000, maxLag = rate / 30;
    std::vector<double> corr(maxLag + 1, 0.0);
    double best = 0.0;
    for (size_t lag = minLag; lag <= maxLag; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = from; i + lag < from + count && i + lag < s.size(); ++i)
        {
            xy += double(s[i]) * s[i + lag];
            xx += double(s[i]) * s[i];
            yy += double(s[i + lag]) * s[i + lag];
        }
        corr[lag] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
        best = std::max(best, corr[lag]);
    }
    *strength = float(best);
    // Past the first dip below zero, the first peak near the best.
    size_t lag = minLag;
    while (lag <= maxLag && corr[lag] > 0.0)
        ++lag;
    for (; lag <= maxLag; ++lag)
        if (corr[lag] >= 0.9 * best && (lag == maxLag || corr[lag] >= corr[lag + 1]))
            return float(rate) / float(lag);
    return 0.0f;
}
} // namespace sound_output
