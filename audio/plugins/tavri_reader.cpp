/*
 * Turns the packed recording into samples and converts between rpm, cycle and sample position.
 * Load comes first: it copies the tables to space behind the reader, and the lookups and reads
 * rely on the order and limits it has checked. ReadResampled takes samples through SampleAt, which
 * keeps one decoded block, so a run in order decodes each block once. CacheBlocks copies the
 * packed blocks at a position into the reader, and later reads may take them from there. The last
 * sample of each read is kept so that the next resampled run joins it without a step.
 */
#include "audio/plugins/tavri_reader.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace ko::audio::core
{
namespace
{
// The four predictor filters of the recording's ADPCM.
constexpr float kTavriC1[4] = {0.0f, 0.9375f, 1.796875f, 1.53125f};
// Paired by index with kTavriC1: filter 0 predicts nothing, 1 uses the last sample, 2 and 3 the
// last two.
constexpr float kTavriC2[4] = {0.0f, 0.0f, -0.8125f, -0.859375f};
constexpr float kTavriSampleScale = 1.0f / 32768.0f;
// Five characters without a terminator, so sizeof gives just the bytes to compare.
constexpr char kTavriMagic[5] = {'T', 'v', 'r', 'i', '2'};
// Shifts of 13 to 15 add nothing.
constexpr uint32_t kTavriLargestShift = 12;

int32_t RoundHalfAway(float v)
{
    return int32_t(std::round(double(v)));
}

// Copies the bytes because the data may be unaligned. They are taken in host order, so the
// little-endian data needs a little-endian host.
uint32_t ReadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool HasMagic(const uint8_t* data)
{
    // Reads five bytes, so a caller that knows the length has to test it first, as Check does.
    return data != nullptr && std::memcmp(data, kTavriMagic, sizeof(kTavriMagic)) == 0;
}
} // namespace

// Every block carries its own first two samples, so it can be decoded without the one before. Each
// of these shares a byte with the filter or the shift and keeps only its upper 12 bits: bytes
// 0xA1, 0xFF give filter 1 and the sample -1 * 256 + 160 = -96.
void DecodeTavriBlock(const uint8_t* block, float* samples)
{
    // Filter indices above 3 have no coefficients; they read as the two bits that name one.
    const uint32_t filter = block[0] & 0x03u;
    const uint32_t shift = block[2] & 0x0Fu;
    samples[0] = float(int32_t(int8_t(block[1])) * 256 + int32_t(block[0] & 0xF0u));
    samples[1] = float(int32_t(int8_t(block[3])) * 256 + int32_t(block[2] & 0xF0u));
    for (uint32_t n = 2; n < kTavriBlockSamples; ++n)
    {
        // The high half comes first: byte 4 holds samples 2 and 3, byte 18 samples 30 and 31.
        const uint8_t byte = block[4 + (n - 2) / 2];
        const int32_t nibble = (n % 2 == 0) ? byte >> 4 : byte & 0x0F;
        const int32_t signedNibble = nibble >= 8 ? nibble - 16 : nibble;
        // Half-byte 0xF is -1, and with shift 4 it adds -1 * 2^8 = -256. The multiplication avoids
        // shifting a negative number.
        const int32_t d = shift <= kTavriLargestShift ? signedNibble * (1 << (kTavriLargestShift - shift)) : 0;
        samples[n] = samples[n - 1] * kTavriC1[filter] + samples[n - 2] * kTavriC2[filter] + float(d);
    }
}

// Afterwards the lookups return 0 and ReadResampled refuses any run of one sample or more, because
// the counts are 0.
void TavriReader::Reset()
{
    std::memset(cache, 0, sizeof(cache));
    firstCachedBlock = -1;
    secondMarker = -1;
    cacheValid = 0;
    continuity = 0.0f;
    cycleCount = 0;
    minRpm = maxRpm = 0.0f;
    rpmIntervals = 0;
    totalSamples = 0;
    sampleRate = 0;
    tableAOffset = tableBOffset = 0;
    blocks = nullptr;
    shortestCycle = 0.0f;
    decodedBlock = -1;
    std::memset(decoded, 0, sizeof(decoded));
    blockCount = 0;
}

uint64_t TavriReader::DataSize(const uint8_t* data)
{
    if (!HasMagic(data))
        return 0;
    // The sum is taken in 64 bits so that large counts cannot wrap to a small size.
    return (uint64_t(ReadU32(data + 16)) + ReadU32(data + 20)) * 4 + 8;
}

namespace
{
// The table rules Load and Check share: at least two cycles, cycle starts rising strictly and
// inside the recording, rpm positions inside it.
bool TablesHoldTogether(const TavriHeader& header, const uint8_t* tableA, const uint8_t* tableB)
{
    // Positions are held as int32_t, which limits the total. An infinite or NaN rpm bound would
    // spoil the interpolation in SampleForRpm.
    if (header.cycleCount < 2 || header.totalSamples > uint32_t(INT32_MAX) || !std::isfinite(header.minRpm) ||
        !std::isfinite(header.maxRpm))
        return false;
    // Entries are bounded but need not rise, so SampleForRpm has to cope with a falling pair.
    for (uint32_t k = 0; k <= header.rpmIntervals; ++k)
        if (ReadU32(tableA + 4 * k) > header.totalSamples)
            return false;
    // A strict rise keeps every cycle length above zero, and CycleForSample divides by it.
    for (uint32_t i = 0; i < header.cycleCount; ++i)
        if (ReadU32(tableB + 4 * i) >= ReadU32(tableB + 4 * (i + 1)))
            return false;
    // As the starts rise, the last one bounds them all.
    return ReadU32(tableB + 4 * header.cycleCount) <= header.totalSamples;
}
} // namespace

// The table space is not known here, so Load can still refuse data that passes this, when its
// tables do not fit.
bool TavriReader::Check(const uint8_t* data, uint64_t bytes)
{
    if (bytes < sizeof(TavriHeader) || !HasMagic(data))
        return false;
    TavriHeader header;
    std::memcpy(&header, data, sizeof(header));
    const uint64_t tables = (uint64_t(header.rpmIntervals) + header.cycleCount + 2) * 4;
    // A partly filled last block counts as whole. With 1 interval, 20 cycles and 19200 samples the
    // data needs 32 + 92 + 600 * 19 = 11524 bytes.
    const uint64_t blocks = (uint64_t(header.totalSamples) + kTavriBlockSamples - 1) / kTavriBlockSamples;
    if (sizeof(TavriHeader) + tables + blocks * kTavriBlockBytes > bytes)
        return false;
    const uint8_t* a = data + sizeof(TavriHeader);
    return TablesHoldTogether(header, a, a + 4 * (uint64_t(header.rpmIntervals) + 1));
}

// The fields are set only after all checks, so a failed load leaves the reader reset, though
// tableSpace may have been overwritten. The blocks are not copied: data has to stay in place while
// the reader is used.
bool TavriReader::Load(const uint8_t* data, uint32_t* tableSpace, uint32_t tableSpaceBytes)
{
    Reset();
    if (!HasMagic(data))
        return false;
    TavriHeader header;
    std::memcpy(&header, data, sizeof(header));
    const uint64_t words = uint64_t(header.rpmIntervals) + header.cycleCount + 2;
    if (words * 4 > tableSpaceBytes)
        return false;
    const uint32_t* a = tableSpace;
    const uint32_t* b = tableSpace + header.rpmIntervals + 1;
    std::memcpy(tableSpace, data + sizeof(TavriHeader), size_t(words) * 4);
    if (!TablesHoldTogether(header, reinterpret_cast<const uint8_t*>(a), reinterpret_cast<const uint8_t*>(b)))
        return false;

    auto* self = reinterpret_cast<const uint8_t*>(this);
    // The offsets are unsigned and counted from the reader, so the table space has to lie above it
    // in memory.
    assert(reinterpret_cast<const uint8_t*>(tableSpace) > self);
    cycleCount = int32_t(header.cycleCount);
    minRpm = header.minRpm;
    maxRpm = header.maxRpm;
    rpmIntervals = int32_t(header.rpmIntervals);
    totalSamples = int32_t(header.totalSamples);
    sampleRate = int32_t(std::min<uint32_t>(header.sampleRate, INT32_MAX));
    tableAOffset = uint32_t(reinterpret_cast<const uint8_t*>(a) - self);
    tableBOffset = uint32_t(reinterpret_cast<const uint8_t*>(b) - self);
    blocks = data + TavriBlocksOffset(header.rpmIntervals, header.cycleCount);
    blockCount = (header.totalSamples + kTavriBlockSamples - 1) / kTavriBlockSamples;
    decodedBlock = -1;
    float shortest = float(totalSamples);
    for (int32_t i = 0; i < cycleCount; ++i)
        shortest = std::min(shortest, float(b[i + 1] - b[i]));
    shortestCycle = shortest;
    return true;
}

// Means something only after a successful Load; callers test the interval or cycle count first.
const uint32_t* TavriReader::TableA() const
{
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(this) + tableAOffset);
}

const uint32_t* TavriReader::TableB() const
{
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(this) + tableBOffset);
}

int32_t TavriReader::SampleForRpm(float rpm) const
{
    if (rpmIntervals < 1)
        return 0;
    const uint32_t* a = TableA();
    if (!(rpm > minRpm)) // a NaN asks for the lowest rpm
        return int32_t(a[0]);
    // Past this test minRpm < rpm < maxRpm, so the divisor below is positive even for data with
    // swapped bounds.
    if (rpm >= maxRpm)
        return int32_t(a[rpmIntervals]);
    // In double, held to the table: a huge rpm span cannot overflow into an index.
    double wide = (double(rpm) - minRpm) * double(rpmIntervals) / (double(maxRpm) - minRpm);
    if (!(wide >= 0.0))
        wide = 0.0;
    const float x = float(std::min(wide, double(rpmIntervals)));
    // Rounding to float can lift x to rpmIntervals; the limit then keeps a[k + 1] inside the
    // table. For 1000 to 8000 rpm in 7 intervals, 2500 gives x = 1.5 and k = 1, halfway between
    // a[1] and a[2].
    const int32_t k = std::min(int32_t(std::floor(x)), rpmIntervals - 1);
    return RoundHalfAway(float(a[k]) + float(int64_t(a[k + 1]) - int64_t(a[k])) * (x - float(k)));
}

int32_t TavriReader::SampleForCycle(float cycle) const
{
    if (cycleCount < 1)
        return 0;
    const uint32_t* b = TableB();
    if (!(cycle > 0.0f))
        return int32_t(b[0]);
    if (cycle >= float(cycleCount))
        return int32_t(b[cycleCount]);
    const int32_t i = std::min(int32_t(std::floor(cycle)), cycleCount - 1);
    // With cycles of 960 samples starting at 0, cycle 12.25 gives 11520 + 240 = 11760.
    return RoundHalfAway(float(b[i]) + float(b[i + 1] - b[i]) * (cycle - float(i)));
}

// A smoothed length: each cycle start gets the mean of the two cycles beside it, and the result is
// interpolated between starts. Cycles of 100, 120 and 140 samples give 110 and 130 around the
// middle one, so 1.5 returns 120.
float TavriReader::CycleLength(float cycle) const
{
    if (cycleCount < 1)
        return 0.0f;
    const uint32_t* b = TableB();
    const int32_t n = cycleCount;
    if (!(cycle > 0.0f))
        cycle = 0.0f;
    int32_t i;
    if (cycle >= float(n))
    {
        cycle = float(n);
        i = n - 1;
    }
    else
    {
        i = int32_t(std::floor(cycle));
    }
    auto span = [&](int32_t from, int32_t to) { return float(int64_t(b[to]) - int64_t(b[from])); };
    float l0, l1;
    // The outer ends have one neighbour and use its length alone. Reading b[2] here is why Load
    // demands two cycles.
    if (i < 1)
    {
        l0 = span(0, 1);
        l1 = span(0, 2) / 2.0f;
    }
    else if (i < n - 1)
    {
        l0 = span(i - 1, i + 1) / 2.0f;
        l1 = span(i, i + 2) / 2.0f;
    }
    else
    {
        i = n - 1;
        l0 = span(n - 2, n) / 2.0f;
        l1 = span(n - 1, n);
    }
    return l0 + (l1 - l0) * (cycle - float(i));
}

float TavriReader::CycleForSample(int32_t position) const
{
    if (cycleCount < 1)
        return 0.0f;
    const uint32_t* b = TableB();
    if (position <= int32_t(b[0]))
        return 0.0f;
    if (position >= int32_t(b[cycleCount]))
        return float(cycleCount);
    int32_t lo = 0;
    int32_t hi = cycleCount;
    // Keeps b[lo] <= position < b[hi], which the two early returns make true at the start.
    while (hi - lo > 1)
    {
        const int32_t mid = lo + (hi - lo) / 2;
        if (int32_t(b[mid]) <= position)
            lo = mid;
        else
            hi = mid;
    }
    return float(lo) + float(position - int32_t(b[lo])) / float(b[lo + 1] - b[lo]);
}

// The cache is a preference: a block outside it is read from the recording. The block number is
// not checked here, so callers must stay within the recording.
void TavriReader::DecodeBlockAt(int32_t block, bool fromCache)
{
    const int32_t cached = block - firstCachedBlock;
    if (fromCache && cacheValid && firstCachedBlock >= 0 && cached >= 0 && cached < int32_t(kTavriCacheBlocks))
        DecodeTavriBlock(cache + cached * kTavriBlockBytes, decoded);
    else
        DecodeTavriBlock(blocks + size_t(block) * kTavriBlockBytes, decoded);
    decodedBlock = block;
}

float TavriReader::SampleAt(int32_t index, bool fromCache)
{
    // Sample 11760 is entry 16 of block 367.
    const int32_t block = index >> 5;
    if (block != decodedBlock)
        DecodeBlockAt(block, fromCache);
    return decoded[index & 31] * kTavriSampleScale;
}

bool TavriReader::ReadResampled(int32_t start, int32_t count, int32_t outCount, float* out, float* scratch,
                                bool fromCache)
{
    // The sum is widened so that a start near the int32_t limit cannot overflow past the test.
    if (start < 0 || count < 0 || int64_t(start) + count - 1 >= totalSamples)
        return false;
    if (count == outCount)
    {
        for (int32_t i = 0; i < count; ++i)
            out[i] = SampleAt(start + i, fromCache);
        if (count > 0)
            continuity = out[count - 1];
        return true;
    }
    if (outCount <= 0)
        return true; // nothing asked for
    // scratch needs count + 1 entries: the previous run's last sample, then this run's.
    scratch[0] = continuity;
    for (int32_t i = 0; i < count; ++i)
        scratch[i + 1] = SampleAt(start + i, fromCache);
    // The step is in 1/65536 of a sample. Four samples to eight frames give 32768: frame 0 lies
    // halfway between the previous sample and the first, frame 1 is the first.
    const int32_t step = int32_t((int64_t(count) * 65536) / outCount);
    for (int32_t i = 0; i < outCount - 1; ++i)
    {
        const int64_t p = int64_t(i + 1) * step;
        const int64_t k = p >> 16;
        out[i] = scratch[k] + (float(p & 0xFFFF) * (1.0f / 65536.0f)) * (scratch[k + 1] - scratch[k]);
    }
    // Set directly because the step is rounded down: 1 sample to 3 frames gives 21845, and three
    // steps reach only 65535 of 65536.
    out[outCount - 1] = scratch[count];
    continuity = scratch[count];
    return true;
}

// Covers 256 samples counted from the start of the block that holds position, so slightly less
// lies ahead when position is inside a block.
void TavriReader::CacheBlocks(int32_t position)
{
    const int32_t first = position >> 5;
    for (uint32_t k = 0; k < kTavriCacheBlocks; ++k)
    {
        const int64_t block = int64_t(first) + k;
        uint8_t* slot = cache + k * kTavriBlockBytes;
        // The copy stops at the recording's last block.
        if (block >= 0 && block < int64_t(blockCount))
            std::memcpy(slot, blocks + size_t(block) * kTavriBlockBytes, kTavriBlockBytes);
        else
            std::memset(slot, 0, kTavriBlockBytes);
    }
    firstCachedBlock = first;
    cacheValid = 1;
}
} // namespace ko::audio::core
