#include "audio/codecs/gcadpcm_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
EncoderDescriptor g_gcadpcmEncoderRecord = {PlugInId("Gca0"), GcadpcmEnc::Create, nullptr, {0, 0, 0}, 0, 1};

constexpr int16_t kBuiltInCodebook[16] = {1213, -943, 3195, -1613, 2107, -632, 3177, -1208,
                                          2363, -1438, 3579, -1712, 2304, -412, 3743, -1722};
constexpr const char* kBufferTag = "GcadpcmEnc sample buffer";
constexpr const char* kDesignTag = "GcadpcmEnc CodeBookGen";
constexpr const char* kRefineTag = "GcadpcmEnc Refine";
constexpr uint32_t kGrowthStep = 2048;
constexpr uint32_t kLargeBuffer = 1048576;
constexpr uint32_t kMaxCapacity = 0x40000000; // samples; a buffer's bytes stay within 32 bits
constexpr double kReflectionLimit = 1.0 - 1e-10;

int16_t Clamp16(int64_t v) { return int16_t(std::clamp<int64_t>(v, -32768, 32767)); }
uint32_t RoundUp(uint64_t v, uint32_t step) { return uint32_t((v + step - 1) / step * step); }

void Put32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// x × 32768 to the nearest integer, ties to even; the low 16 bits, so 1.0 wraps to -32768.
int16_t CollectedSample(float x)
{
    const double v = std::nearbyint(double(x) * 32768.0);
    if (!(std::fabs(v) < 9.0e18))
        return 0;
    return int16_t(uint16_t(int64_t(v)));
}

// ---- Codebook design, all in double precision. A model is (1, a1, a2): x[k] is predicted as
// -a1 x[k-1] - a2 x[k-2].

// Reflection coefficients of a model; false when it is unstable.
bool StepDown(const double* a, double* k)
{
    k[1] = a[2];
    if (std::fabs(k[1]) >= 1.0)
        return false;
    const double denominator = 1.0 - k[1] * k[1];
    if (denominator == 0.0)
        return false;
    k[0] = (a[1] - k[1] * a[1]) / denominator;
    return std::fabs(k[0]) < 1.0;
}

void StepUp(const double* k, double* a)
{
    a[0] = 1.0;
    a[1] = k[0] + k[1] * k[0];
    a[2] = k[1];
}

void ClampReflection(double* k)
{
    for (int i = 0; i < 2; ++i)
        k[i] = std::clamp(k[i], -kReflectionLimit, kReflectionLimit);
}

// The normalised autocorrelation (r[0] = 1) of a stable model.
void ModelAutocorrelation(const double* a, double* r)
{
    double k[2] = {0.0, 0.0};
    StepDown(a, k);
    r[0] = 1.0;
    r[1] = -k[0];
    r[2] = -k[1] * (1.0 - k[0] * k[0]) - k[0] * r[1];
}

// Levinson-Durbin of (1, r1, r2), its reflection coefficients clamped: the model.
void ModelFromAutocorrelation(const double* r, double* a)
{
    double k[2];
    k[0] = -r[1] / r[0];
    k[0] = std::clamp(k[0], -kReflectionLimit, kReflectionLimit);
    const double e1 = r[0] * (1.0 - k[0] * k[0]);
    k[1] = e1 != 0.0 ? -(r[2] + k[0] * r[1]) / e1 : 0.0;
    ClampReflection(k);
    StepUp(k, a);
}

// LU factorisation of a 2×2 matrix with row scaling and partial pivoting, then the solve.
// False when a row is all zero, a pivot is zero or the matrix is ill-conditioned.
bool Solve2(double m[2][2], double* b)
{
    double scale[2];
    for (int i = 0; i < 2; ++i)
    {
        const double big = std::max(std::fabs(m[i][0]), std::fabs(m[i][1]));
        if (big == 0.0)
            return false;
        scale[i] = 1.0 / big;
    }
    int index[2];
    for (int j = 0; j < 2; ++j)
    {
        for (int i = 0; i < j; ++i)
        {
            double sum = m[i][j];
            for (int k = 0; k < i; ++k)
                sum -= m[i][k] * m[k][j];
            m[i][j] = sum;
        }
        double big = 0.0;
        int pivot = j;
        for (int i = j; i < 2; ++i)
        {
            double sum = m[i][j];
            for (int k = 0; k < j; ++k)
                sum -= m[i][k] * m[k][j];
            m[i][j] = sum;
            if (scale[i] * std::fabs(sum) >= big)
            {
                big = scale[i] * std::fabs(sum);
                pivot = i;
            }
        }
        if (pivot != j)
        {
            std::swap(m[pivot], m[j]);
            scale[pivot] = scale[j];
        }
        index[j] = pivot;
        if (m[j][j] == 0.0)
            return false;
        if (j == 0)
            m[1][0] /= m[0][0];
    }
    const double d0 = std::fabs(m[0][0]), d1 = std::fabs(m[1][1]);
    if (std::min(d0, d1) / std::max(d0, d1) < 1e-10)
        return false;
    for (int i = 0; i < 2; ++i)
        std::swap(b[i], b[index[i]]);
    b[1] -= m[1][0] * b[0];
    b[1] /= m[1][1];
    b[0] = (b[0] - m[0][1] * b[1]) / m[0][0];
    return true;
}

struct DesignRecord
{
    double r[3]; // the record's autocorrelation
};

double Distance(const double* entry, const double* r)
{
    const double rc0 = entry[0] * entry[0] + entry[1] * entry[1] + entry[2] * entry[2];
    const double rc1 = entry[0] * entry[1] + entry[1] * entry[2];
    const double rc2 = entry[0] * entry[2];
    return rc0 * r[0] + 2.0 * (rc1 * r[1] + rc2 * r[2]);
}

// Per entry: the sums of its records' autocorrelations and how many records chose it.
struct RefineWork
{
    double sums[8][3];
    uint32_t members[8];
};

bool Refine(System* system, const DesignRecord* records, uint32_t count, double (*entries)[3], uint32_t entryCount)
{
    auto* work = static_cast<RefineWork*>(system->allocator->Allocate(sizeof(RefineWork), kRefineTag, 0, 16, 0));
    if (work == nullptr)
        return false;
    auto& sums = work->sums;
    auto& members = work->members;
    for (int pass = 0; pass < 2; ++pass)
    {
        *work = RefineWork{};
        for (uint32_t i = 0; i < count; ++i)
        {
            double best = 1e30;
            uint32_t chosen = 0;
            for (uint32_t e = 0; e < entryCount; ++e)
            {
                const double d = Distance(entries[e], records[i].r);
                if (d < best)
                {
                    best = d;
                    chosen = e;
                }
            }
            for (int k = 0; k < 3; ++k)
                sums[chosen][k] += records[i].r[k];
            ++members[chosen];
        }
        // An entry that no record chose keeps its model.
        for (uint32_t e = 0; e < entryCount; ++e)
            if (members[e] > 0)
            {
                double average[3];
                for (int k = 0; k < 3; ++k)
                    average[k] = sums[e][k] / double(members[e]);
                ModelFromAutocorrelation(average, entries[e]);
            }
    }
    system->allocator->Free(work, 0);
    return true;
}
} // namespace

const int16_t* GcadpcmBuiltInCodebook() { return kBuiltInCodebook; }

uint32_t GcadpcmNibbleAddress(uint32_t sample) { return sample + 2 + sample / 14 * 2; }

uint32_t GcadpcmHeaderSize(uint32_t channels, uint32_t outputPosition)
{
    return 32 * ((40 * channels + 47) / 32 + 1) - outputPosition % 32;
}

void GcadpcmDecodeFrame(const uint8_t* frame, const int16_t* codebook, int16_t& history1, int16_t& history2,
                        int16_t* out)
{
    const uint32_t pair = frame[0] >> 4, exponent = frame[0] & 0xF;
    const int64_t c1 = codebook[2 * pair], c2 = codebook[2 * pair + 1];
    for (uint32_t j = 0; j < kGcadpcmFrameSamples; ++j)
    {
        const uint8_t byte = frame[1 + j / 2];
        const int64_t nibble = int64_t(((j % 2 == 0 ? byte >> 4 : byte & 0xF) ^ 8)) - 8;
        const int64_t v = ((nibble * (int64_t(1) << exponent)) * 2048) + history1 * c1 + history2 * c2;
        const int16_t sample = Clamp16((v + 1024) >> 11);
        history2 = history1;
        history1 = sample;
        out[j] = sample;
    }
}

void GcadpcmEncodeFrame(int16_t* x, const int16_t* codebook, uint8_t* frame)
{
    struct Trial
    {
        int64_t error;
        int32_t exponent;
        int8_t nibbles[14];
        int16_t y[14];
    };
    Trial best{};
    uint32_t bestPair = 0;
    for (uint32_t pair = 0; pair < 8; ++pair)
    {
        const int64_t c1 = codebook[2 * pair], c2 = codebook[2 * pair + 1];
        // The open-loop residual of largest magnitude sets the first exponent tried.
        int32_t m = 0;
        for (int k = 0; k < 14; ++k)
        {
            const int32_t r = Clamp16(x[k] - (x[k - 1] * c1 + x[k - 2] * c2) / 2048);
            if (std::abs(r) > std::abs(m))
                m = r;
        }
        int32_t count = 0;
        while (count < 13 && (m < -8 || m > 7))
        {
            m /= 2;
            ++count;
        }
        int32_t s = std::max(count - 2, -1);
        Trial t{};
        int64_t over = 0;
        do
        {
            ++s;
            t.error = 0;
            t.exponent = s;
            over = 0;
            int64_t y1 = x[-1], y2 = x[-2];
            for (int k = 0; k < 14; ++k)
            {
                const int64_t p = y1 * c1 + y2 * c2;
                const int64_t e = ((int64_t(x[k]) * 2048) - p) / 2048;
                const double v = double(e) / double(int64_t(1) << s);
                int64_t q = int64_t(v + (v > 0.0 ? 0.4999999 : -0.4999999));
                if (q < -8)
                {
                    over = std::max(over, -8 - q);
                    q = -8;
                }
                else if (q > 7)
                {
                    over = std::max(over, q - 7);
                    q = 7;
                }
                const int16_t y = Clamp16(((q * (int64_t(1) << s)) * 2048 + p + 1024) >> 11);
                t.nibbles[k] = int8_t(q);
                t.y[k] = y;
                t.error += (int64_t(x[k]) - y) * (int64_t(x[k]) - y);
                y2 = y1;
                y1 = y;
            }
            if (over > 0)
                for (int64_t o = over + 8; o > 256 && s < 11; o /= 2)
                    ++s;
        } while (over >= 2 && s < 12);
        if (pair == 0 || t.error < best.error)
        {
            best = t;
            bestPair = pair;
        }
    }
    frame[0] = uint8_t(bestPair << 4 | uint32_t(best.exponent));
    for (int k = 0; k < 14; k += 2)
        frame[1 + k / 2] = uint8_t((best.nibbles[k] & 0xF) << 4 | (best.nibbles[k + 1] & 0xF));
    std::copy(best.y, best.y + 14, x);
}

bool GcadpcmDesignCodebook(System* system, const int16_t* samples, uint32_t count, int16_t* codebook)
{
    if (system == nullptr || system->allocator == nullptr || count == 0)
        return false;
    // Frames of 14 with the frame before as history (zeros before the first), the last one padded
    // with zeros. A silent frame gives no record, so the trailing zeros add none.
    const uint32_t frames = (count + 13) / 14;
    auto* records = static_cast<DesignRecord*>(
        system->allocator->Allocate(uint32_t(frames * sizeof(DesignRecord)), kDesignTag, 0, 16, 0));
    if (records == nullptr)
        return false;
    uint32_t used = 0;
    double window[16] = {};
    for (uint32_t f = 0; f < frames; ++f)
    {
        window[0] = window[14];
        window[1] = window[15];
        for (uint32_t k = 0; k < 14; ++k)
            window[2 + k] = 14 * f + k < count ? double(samples[14 * f + k]) : 0.0;
        const double* x = window + 2;
        double a[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 14; ++k)
                a[i] -= x[k - i] * x[k];
        if (!(std::fabs(a[0]) > 10.0))
            continue;
        double m[2][2];
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 2; ++j)
            {
                double sum = 0.0;
                for (int k = 0; k < 14; ++k)
                    sum += x[k - i] * x[k - j];
                m[i - 1][j - 1] = sum;
            }
        double b[2] = {a[1], a[2]};
        if (!Solve2(m, b))
            continue;
        const double model[3] = {1.0, b[0], b[1]};
        double k[2];
        if (!StepDown(model, k))
            continue;
        ClampReflection(k);
        double stable[3];
        StepUp(k, stable);
        ModelAutocorrelation(stable, records[used].r);
        ++used;
    }
    if (used == 0)
    {
        system->allocator->Free(records, 0);
        return false;
    }
    double entries[8][3];
    double average[3] = {1.0, 0.0, 0.0};
    for (uint32_t i = 0; i < used; ++i)
        for (int k = 1; k < 3; ++k)
            average[k] += records[i].r[k] / double(used);
    ModelFromAutocorrelation(average, entries[0]);
    bool refined = true;
    for (uint32_t n = 1; refined && n < 8; n *= 2)
    {
        for (uint32_t j = 0; j < n; ++j)
        {
            entries[n + j][0] = entries[j][0];
            entries[n + j][1] = entries[j][1] - 0.01;
            entries[n + j][2] = entries[j][2];
        }
        refined = Refine(system, records, used, entries, 2 * n);
    }
    system->allocator->Free(records, 0);
    if (!refined)
        return false;
    for (uint32_t e = 0; e < 8; ++e)
        for (int k = 1; k < 3; ++k)
        {
            const double d = -2048.0 * entries[e][k];
            codebook[2 * e + uint32_t(k) - 1] = d > 32767.0 ? 32767 : d < -32768.0 ? -32768 : int16_t(std::round(d));
        }
    return true;
}

EncoderDescriptor* GetGcadpcmEncoderRecord() { return &g_gcadpcmEncoderRecord; }

SampleEncoder* GcadpcmEnc::Create(uint32_t channels, uint32_t sampleRate, System* system)
{
    GcadpcmEnc* e = Construct<GcadpcmEnc>(system, channels, sampleRate,
                                          float(channels) * float(sampleRate) * 0.5714285969734192f);
    if (e == nullptr)
        return nullptr;
    e->m_buffers = static_cast<int16_t**>(
        system->allocator->Allocate(uint32_t(channels * sizeof(int16_t*)), kBufferTag, 0, 16, 0));
    if (e->m_buffers == nullptr)
    {
        e->SampleEncoder::Release();
        return nullptr;
    }
    std::fill(e->m_buffers, e->m_buffers + channels, nullptr);
    return e;
}

void GcadpcmEnc::Release()
{
    for (uint32_t c = 0; c < channels; ++c)
        if (m_buffers[c] != nullptr)
            system->allocator->Free(m_buffers[c], 0);
    system->allocator->Free(m_buffers, 0);
    SampleEncoder::Release();
}

bool GcadpcmEnc::Grow(uint32_t frames)
{
    if (int64_t(m_capacity) - int64_t(m_fill) - 14 >= int64_t(frames))
        return true;
    const uint64_t step = RoundUp(frames, kGrowthStep);
    uint64_t capacity = m_capacity < kLargeBuffer ? 2ull * m_capacity + step : m_capacity + m_capacity / 4 + step;
    // Room for the history, the frames and a last partial frame, whatever the rule gives.
    const uint64_t needed = uint64_t(std::max<uint32_t>(m_fill, 2)) + frames + 14;
    if (capacity < needed)
        capacity += RoundUp(needed - capacity, kGrowthStep);
    if (capacity > kMaxCapacity)
        return false;
    for (uint32_t c = 0; c < channels; ++c)
    {
        auto* grown = static_cast<int16_t*>(system->allocator->Allocate(uint32_t(capacity * 2), kBufferTag, 0, 16, 0));
        if (grown == nullptr)
            return false;
        std::memset(grown, 0, size_t(capacity) * 2);
        if (m_buffers[c] != nullptr)
        {
            std::copy(m_buffers[c], m_buffers[c] + m_fill, grown);
            system->allocator->Free(m_buffers[c], 0);
        }
        m_buffers[c] = grown;
    }
    m_capacity = uint32_t(capacity);
    if (m_fill == 0)
        m_fill = 2;
    return true;
}

uint32_t GcadpcmEnc::Encode(const float* input, uint8_t*, uint32_t frames, uint32_t* bytesWritten, uint32_t,
                            uint32_t* second, uint32_t)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    if (second != nullptr)
        *second = 0;
    if (frames == 0 || !Grow(frames))
        return 0;
    for (uint32_t c = 0; c < channels; ++c)
    {
        int16_t* out = m_buffers[c] + m_fill;
        for (uint32_t f = 0; f < frames; ++f)
            out[f] = CollectedSample(input[size_t(f) * channels + c]);
    }
    m_fill += frames;
    return 0;
}

void GcadpcmEnc::KeepHistory()
{
    if (m_capacity == 0)
        return;
    for (uint32_t c = 0; c < channels; ++c)
    {
        int16_t* b = m_buffers[c];
        const int16_t h2 = b[m_fill - 2], h1 = b[m_fill - 1];
        b[0] = h2;
        b[1] = h1;
    }
    m_fill = 2;
}

uint32_t GcadpcmEnc::FlushContainer(uint8_t* output)
{
    const uint32_t n = m_fill >= 2 ? m_fill - 2 : 0;
    const uint32_t frames = (n + 13) / 14;
    const uint32_t dataSize = RoundUp(uint64_t(frames) * 8, 32);
    const uint32_t header = GcadpcmHeaderSize(channels, outputPosition);
    const bool looping = loopEnd > 0;
    std::memset(output, 0, header);
    Put32(output, header);
    Put32(output + 4, looping ? GcadpcmNibbleAddress(loopStart) : 0);
    Put32(output + 8, GcadpcmNibbleAddress(looping ? loopEnd : n));
    Put32(output + 12, dataSize);
    for (uint32_t c = 0; c < channels; ++c)
    {
        uint8_t* record = output + 16 + 40 * c;
        uint8_t* data = output + header + c * dataSize;
        int16_t codebook[16];
        // A channel with no usable frame (silence, say) takes the built-in codebook.
        if (!GcadpcmDesignCodebook(system, m_capacity > 0 ? m_buffers[c] + 2 : nullptr, n, codebook))
            std::copy(kBuiltInCodebook, kBuiltInCodebook + 16, codebook);
        for (uint32_t i = 0; i < 16; ++i)
            Put16(record + 2 * i, uint16_t(codebook[i]));
        if (frames > 0)
        {
            int16_t* samples = m_buffers[c] + 2;
            // The last frame's samples past the collected ones are silence.
            std::fill(samples + n, samples + frames * 14, int16_t(0));
            const int16_t start1 = m_buffers[c][1], start2 = m_buffers[c][0];
            for (uint32_t f = 0; f < frames; ++f)
                GcadpcmEncodeFrame(samples + 14 * f, codebook, data + 8 * f);
            Put16(record + 32, data[0]);
            const uint32_t loopFrame = loopStart / 14;
            if (looping && loopFrame < frames)
            {
                // The loop context: what a decoder holds when it reaches the loop start.
                int16_t h1 = start1, h2 = start2, decoded[14];
                for (uint32_t f = 0; f < loopFrame; ++f)
                    GcadpcmDecodeFrame(data + 8 * f, codebook, h1, h2, decoded);
                int16_t f1 = h1, f2 = h2;
                GcadpcmDecodeFrame(data + 8 * loopFrame, codebook, f1, f2, decoded);
                const uint32_t j = loopStart % 14;
                const int16_t before1 = j >= 1 ? decoded[j - 1] : h1;
                const int16_t before2 = j >= 2 ? decoded[j - 2] : j == 1 ? h1 : h2;
                Put16(record + 34, data[8 * loopFrame]);
                Put16(record + 36, uint16_t(before1));
                Put16(record + 38, uint16_t(before2));
            }
        }
        std::memset(data + frames * 8, 0, dataSize - frames * 8);
    }
    KeepHistory();
    return header + channels * dataSize;
}

uint32_t GcadpcmEnc::FlushHeaderless(uint8_t* output)
{
    const uint32_t n = m_fill >= 2 ? m_fill - 2 : 0;
    uint32_t written = 0;
    for (uint32_t start = 0; start < n; start += kGcadpcmChunkSamples)
    {
        const uint32_t length = std::min(kGcadpcmChunkSamples, n - start);
        const uint32_t frames = (length + 13) / 14;
        for (uint32_t c = 0; c < channels; ++c)
        {
            int16_t* samples = m_buffers[c] + 2 + start;
            std::fill(samples + length, samples + frames * 14, int16_t(0));
            for (uint32_t f = 0; f < frames; ++f)
                GcadpcmEncodeFrame(samples + 14 * f, kBuiltInCodebook, output + written + 8 * f);
            written += frames * 8;
        }
    }
    KeepHistory();
    return written;
}

uint32_t GcadpcmEnc::Flush(uint8_t* output, uint32_t* bytesWritten, uint32_t, uint32_t* second, uint32_t)
{
    if (second != nullptr)
        *second = 0;
    const uint32_t n = m_fill >= 2 ? m_fill - 2 : 0;
    const uint32_t bytes = headerless != 0 ? FlushHeaderless(output) : FlushContainer(output);
    if (bytesWritten != nullptr)
        *bytesWritten = bytes;
    return n;
}
} // namespace ko::audio::core
