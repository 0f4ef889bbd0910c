/*
 * Turns the bits of one Layer-III granule into requantised spectral lines, and sets up the stream
 * state they pass through. The side-information records are read first, since later steps take
 * widths, tables and gains from them. Then, channel by channel, the scalefactors are read,
 * DecodeLayer3Huffman reads on to the length given in the record, and ApplyLayer3ScalefactorGains
 * scales the lines in place. One bit reader is carried through the reading steps, and the
 * scalefactors stay in the state so that granule 1 can reuse those of granule 0.
 */
#include "audio/codecs/layer3_granule.h"

#include <algorithm>
#include <cstring>
#include <xmmintrin.h>

#include "audio/codecs/layer3_tables.h"
#include "audio/core/mixer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
// Loads four bytes big-endian and shifts out the bits already read. The shift can cost seven of
// the 32 bits, which is why 25 is the most a call may ask for.
uint32_t Layer3BitReader::Peek(uint32_t n) const
{
    // Also keeps available at 1 or more below, so position may lie past limit without the
    // subtraction wrapping.
    if (position >= limit)
        return 0;
    const uint32_t byte = position >> 3;
    const uint32_t bytes = (limit + 7) >> 3;
    uint32_t raw = 0;
    for (uint32_t i = 0; i < 4; ++i)
        raw = raw << 8 | (byte + i < bytes ? data[byte + i] : 0u);
    raw <<= position & 7;
    const uint32_t available = limit - position;
    // Clears what lies beyond a limit inside a byte: with limit 6 and position 0, the byte A5
    // reads as A4.
    if (available < 32)
        raw &= ~(0xFFFFFFFFu >> available);
    return raw >> (32 - n);
}

Layer3SharedState::~Layer3SharedState()
{
    // The size is computed again from channels, so channels must keep the value Build stored while
    // the buffer lives, and the allocator must outlive this object.
    if (channelBuffer != nullptr && allocator != nullptr)
        allocator->Free(channelBuffer, channels * kLayer3ChannelBufferBytes);
    channelBuffer = nullptr;
}

int32_t Layer3SharedState::Build(uint32_t channelCount, IAllocator* alloc)
{
    // The per-channel arrays hold two entries, hence the clamp: 0 becomes 1 and 6 becomes 2.
    channels = uint8_t(channelCount < 1 ? 1 : (channelCount > 2 ? 2 : channelCount));
    allocator = alloc;
    if (alloc == nullptr)
        return -1;
    channelBuffer = static_cast<float*>(
        alloc->Allocate(channels * kLayer3ChannelBufferBytes, kLayer3StateAllocationName, 0, 16, 0));
    if (channelBuffer == nullptr)
        return -1;
    std::memset(channelBuffer, 0, channels * kLayer3ChannelBufferBytes);
    Reset();
    return 0;
}

void Layer3SharedState::Reset()
{
    unitLength = 0;
    unitSamples = kLayer3GranuleSamples;
    for (auto& c : granules)
        for (auto& g : c)
            g = GranuleInfo{};
    std::memset(scalefactors, 0, sizeof scalefactors);
    std::memset(scfsi, 0, sizeof scfsi);
    synthesisPhase[0] = synthesisPhase[1] = 1;
    pendingClears = channels;
}

// Fields are read in bitstream order, so no read may move. Both sides of the window-switching flag
// take 22 bits, which gives complete records a fixed size: 59 bits, or 63 with lsf set (five more
// for scalefac_compress, no preflag).
bool ReadLayer3GranuleRecords(Layer3SharedState& state, Layer3BitReader& reader, uint32_t gr)
{
    for (uint32_t ch = 0; ch < state.channels; ++ch)
    {
        GranuleInfo& g = state.granules[ch][gr & 1];
        g.part2_3_length = uint16_t(reader.Read(12));
        g.big_values = uint16_t(reader.Read(9));
        g.global_gain = uint8_t(reader.Read(8));
        g.scalefac_compress = uint16_t(reader.Read(state.lsf != 0 ? 9 : 4));
        g.window_switching_flag = uint8_t(reader.Read(1));
        if (g.window_switching_flag != 0)
        {
            g.block_type = uint8_t(reader.Read(2));
            g.mixed_block_flag = uint8_t(reader.Read(1));
            // Leaves the record half filled and the reader 37 bits into it (42 with lsf), so
            // neither can be used further.
            if (g.block_type == 0)
                return false;
            g.table_select[0] = uint8_t(reader.Read(5));
            g.table_select[1] = uint8_t(reader.Read(5));
            g.table_select[2] = 0;
            for (uint8_t& s : g.subblock_gain)
                s = uint8_t(reader.Read(3));
            // The counts are not transmitted here. 7 + 13 + 2 reaches boundary 22, the last one,
            // so region 2 stays empty.
            g.region0_count = g.block_type == 2 && g.mixed_block_flag == 0 ? 8 : 7;
            if (state.lsf == 0)
                g.region1_count = uint8_t(20 - g.region0_count);
            else if (g.region0_count == 7)
                g.region1_count = 13;
        }
        else
        {
            g.block_type = 0;
            g.mixed_block_flag = 0;
            for (uint8_t& t : g.table_select)
                t = uint8_t(reader.Read(5));
            g.subblock_gain[0] = g.subblock_gain[1] = g.subblock_gain[2] = 0;
            g.region0_count = uint8_t(reader.Read(4));
            g.region1_count = uint8_t(reader.Read(3));
        }
        // With lsf set there is no such bit: ReadLayer3ScalefactorsMpeg2 derives preflag later,
        // and until then the field keeps its earlier value.
        if (state.lsf == 0)
            g.preflag = uint8_t(reader.Read(1));
        g.scalefac_scale = uint8_t(reader.Read(1));
        g.count1table_select = uint8_t(reader.Read(1));
    }
    return true;
}

// Two field widths serve all bands, slen1 the lower and slen2 the upper ones. Granule 0 must be
// read before granule 1, because a group marked in scfsi keeps what granule 0 stored and takes no
// bits.
void ReadLayer3ScalefactorsMpeg1(Layer3SharedState& state, Layer3BitReader& reader, uint32_t ch, uint32_t gr)
{
    const GranuleInfo& g = state.granules[ch][gr & 1];
    uint8_t* sf = state.scalefactors[ch];
    const uint32_t slen1 = kLayer3Slen[0][g.scalefac_compress & 15];
    const uint32_t slen2 = kLayer3Slen[1][g.scalefac_compress & 15];
    if (g.ShortBlock())
    {
        uint32_t firstShort = 0;
        if (g.mixed_block_flag != 0)
        {
            for (uint32_t b = 0; b < 8; ++b)
                sf[b] = uint8_t(reader.Read(slen1));
            firstShort = 3;
        }
        for (uint32_t b = firstShort; b < 12; ++b)
            for (uint32_t w = 0; w < 3; ++w)
                sf[Layer3ShortScalefactor(w, b)] = uint8_t(reader.Read(b < 6 ? slen1 : slen2));
        // Band 12 is not sent, but ApplyLayer3ScalefactorGains still visits it for its subblock
        // gain.
        for (uint32_t w = 0; w < 3; ++w)
            sf[Layer3ShortScalefactor(w, 12)] = 0;
        return;
    }
    static const uint8_t kGroups[5] = {0, 6, 11, 16, 21};
    for (uint32_t group = 0; group < 4; ++group)
    {
        if (gr == 1 && state.scfsi[ch][group] != 0)
            continue;
        const uint32_t bits = group < 2 ? slen1 : slen2;
        for (uint32_t b = kGroups[group]; b < kGroups[group + 1]; ++b)
            sf[b] = uint8_t(reader.Read(bits));
    }
    sf[21] = sf[22] = 0;
}

// Splits scalefac_compress into up to four field widths and a partition row, reads the values as
// one flat list, then deals them out by block type. Each path also sets preflag. modeExtension
// must be current before the call, as it selects the intensity split for channel 1.
void ReadLayer3ScalefactorsMpeg2(Layer3SharedState& state, Layer3BitReader& reader, uint32_t ch, uint32_t gr)
{
    GranuleInfo& g = state.granules[ch][gr & 1];
    uint8_t* sf = state.scalefactors[ch];
    uint32_t slen[4] = {};
    uint32_t row = 0;
    const uint32_t sfc = g.scalefac_compress;
    if (ch == 1 && (state.modeExtension & 1) != 0)
    {
        const uint32_t isfc = sfc >> 1;
        g.preflag = 0;
        if (isfc < 180)
        {
            // Mixed-radix digits: isfc 101 = 2·36 + 4·6 + 5 gives the widths 2, 4 and 5.
            slen[0] = isfc / 36;
            slen[1] = (isfc % 36) / 6;
            slen[2] = isfc % 6;
            row = 3;
        }
        else if (isfc < 244)
        {
            const uint32_t s = isfc - 180;
            // Two bits a width: isfc 225 leaves s = 45, binary 10 11 01, so 2, 3 and 1.
            slen[0] = (s & 63) >> 4;
            slen[1] = (s & 15) >> 2;
            slen[2] = s & 3;
            row = 4;
        }
        else
        {
            // 255 has no row of its own: no bits at all.
            const uint32_t s = isfc - 244;
            if (s < 11)
            {
                slen[0] = s / 3;
                slen[1] = s % 3;
            }
            row = 5;
        }
    }
    else if (sfc < 400)
    {
        // For sfc 214 = 13·16 + 6, 13 splits into 2 and 3 (base 5) and 6 into 1 and 2 (base 4).
        slen[0] = (sfc >> 4) / 5;
        slen[1] = (sfc >> 4) % 5;
        slen[2] = (sfc & 15) >> 2;
        slen[3] = sfc & 3;
        g.preflag = 0;
        row = 0;
    }
    else if (sfc < 500)
    {
        const uint32_t s = sfc - 400;
        slen[0] = (s >> 2) / 5;
        slen[1] = (s >> 2) % 5;
        slen[2] = s & 3;
        g.preflag = 0;
        row = 1;
    }
    else
    {
        const uint32_t s = (sfc - 500) % 12;
        slen[0] = s / 3;
        slen[1] = s % 3;
        g.preflag = 1;
        row = 2;
    }
    const uint32_t kind = !g.ShortBlock() ? 0 : (g.mixed_block_flag != 0 ? 2 : 1);
    uint8_t values[45] = {};
    uint32_t n = 0;
    // A partition of width 0 takes no bits but still advances n, which keeps later values at their
    // places.
    for (uint32_t p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < kLayer3Partitions[row][kind][p] && n < 45; ++i)
            values[n++] = uint8_t(reader.Read(slen[p]));
    if (kind == 0)
    {
        for (uint32_t b = 0; b < 21; ++b)
            sf[b] = values[b];
    }
    else if (kind == 1)
    {
        for (uint32_t b = 0; b < 12; ++b)
            for (uint32_t w = 0; w < 3; ++w)
                sf[Layer3ShortScalefactor(w, b)] = values[3 * b + w];
    }
    else
    {
        for (uint32_t b = 0; b < 6; ++b)
            sf[b] = values[b];
        // Six long bands here, against eight in MPEG-1; the others are cleared so that nothing of
        // an earlier long block remains.
        for (uint32_t b = 6; b < 21; ++b)
            sf[b] = 0;
        for (uint32_t b = 3; b < 12; ++b)
            for (uint32_t w = 0; w < 3; ++w)
                sf[Layer3ShortScalefactor(w, b)] = values[6 + 3 * (b - 3) + w];
    }
    sf[21] = sf[22] = 0;
    for (uint32_t w = 0; w < 3; ++w)
        sf[Layer3ShortScalefactor(w, 12)] = 0;
}

// Both boundaries are cut to the end of the big values, so region1 <= region2 <= limit holds: with
// big_values 50, a boundary at 162 becomes 100.
void GetLayer3Regions(const Layer3SharedState& state, const GranuleInfo& g, uint32_t& region1, uint32_t& region2)
{
    const uint32_t limit = std::min<uint32_t>(g.big_values, 288) * 2;
    if (g.ShortBlock())
    {
        region1 = 36;
        region2 = 576;
    }
    else
    {
        const Layer3BandTable& bands = GetLayer3Bands(state.rateIndex);
        region1 = bands.longBounds[std::min<uint32_t>(g.region0_count + 1u, 22)];
        region2 = bands.longBounds[std::min<uint32_t>(g.region0_count + g.region1_count + 2u, 22)];
    }
    region1 = std::min(region1, limit);
    region2 = std::min(region2, limit);
}

void Layer3CubicScaleScalar(float* lines, const uint16_t* where, const uint16_t* values, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        lines[where[i]] *= Layer3CubicPow43(values[i]);
}

// Evaluates c0 + v·(c1 + v·(c2 + v·c3)) for four values at once. The results are stored and
// multiplied in one by one because the target lines are scattered.
void Layer3CubicScaleVector(float* lines, const uint16_t* where, const uint16_t* values, uint32_t count)
{
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        alignas(16) float c[4][4];
        alignas(16) float x[4];
        for (uint32_t j = 0; j < 4; ++j)
        {
            const uint32_t v = values[i + j];
            int32_t log2v = 0;
            for (uint32_t t = v; t > 1; t >>= 1)
                ++log2v;
            // One row per power of two: 32 .. 63 takes row 8, 512 .. 1023 row 4, 8192 and above
            // row 0.
            const int32_t row = std::clamp(13 - log2v, 0, 8);
            for (uint32_t k = 0; k < 4; ++k)
                c[k][j] = kLayer3CubicRows[row][k];
            x[j] = float(v);
        }
        const __m128 vx = _mm_load_ps(x);
        __m128 r = _mm_add_ps(_mm_load_ps(c[2]), _mm_mul_ps(vx, _mm_load_ps(c[3])));
        r = _mm_add_ps(_mm_load_ps(c[1]), _mm_mul_ps(vx, r));
        r = _mm_add_ps(_mm_load_ps(c[0]), _mm_mul_ps(vx, r));
        alignas(16) float out[4];
        _mm_store_ps(out, r);
        for (uint32_t j = 0; j < 4; ++j)
            lines[where[i + j]] *= out[j];
    }
    Layer3CubicScaleScalar(lines, where + i, values + i, count - i);
}

void Layer3CubicScale(float* lines, const uint16_t* where, const uint16_t* values, uint32_t count)
{
    if (GlobalCpuFeatures.sse != 0)
        Layer3CubicScaleVector(lines, where, values, count);
    else
        Layer3CubicScaleScalar(lines, where, values, count);
}

// Decodes pairs up to the end of the big values, then quadruples until the bits run out, then
// fills with zeros. A nonzero line first gets plus or minus the global gain from its sign bit and
// is then multiplied by value^(4/3): from a table below 32, otherwise through a queue scaled in
// batches. Queued lines hold only the signed gain until the flush.
bool DecodeLayer3Huffman(Layer3SharedState& state, Layer3BitReader& reader, uint32_t ch, uint32_t gr,
                         uint32_t part2Start, float* lines, bool strict)
{
    const Layer3Tables& tables = GetLayer3Tables();
    const GranuleInfo& g = state.granules[ch][gr & 1];
    const uint32_t end = part2Start + g.part2_3_length;
    if (strict && (g.big_values > 288 || end > reader.limit))
        return false;
    // Nothing past the channel's last bit is read.
    const uint32_t dataLimit = reader.limit;
    reader.limit = std::min(end, dataLimit);

    const float gain = tables.gain[g.global_gain];
    const float gains[2] = {gain, -gain};
    uint32_t region1 = 0, region2 = 0;
    GetLayer3Regions(state, g, region1, region2);
    const uint32_t bigEnd = std::min<uint32_t>(g.big_values, 288) * 2;

    uint16_t queueLine[32], queueValue[32];
    uint32_t queued = 0;
    uint32_t line = 0;
    for (uint32_t region = 0; region < 3; ++region)
    {
        const uint32_t regionEnd = region == 0 ? region1 : (region == 1 ? region2 : bigEnd);
        const Layer3HuffmanLookup& table = tables.lookup[g.table_select[region] & 31];
        if (table.entries == nullptr)
        {
            for (; line < regionEnd; ++line)
                lines[line] = 0.0f;
            continue;
        }
        for (; line < regionEnd; line += 2)
        {
            int32_t e = table.entries[reader.Peek(8)];
            uint32_t xy;
            if (e >= 0)
            {
                reader.position += uint32_t(e) >> 8;
                xy = uint32_t(e) & 0xFF;
            }
            else
            {
                reader.position += 8;
                // Longer codes continue in a tree: a negative entry is the distance to the 1
                // branch, the 0 branch follows directly, and a non-negative entry is the leaf.
                uint32_t at = uint32_t(-e);
                while ((e = table.entries[at]) < 0)
                    at += 1 + (reader.Read(1) != 0 ? uint32_t(-e) : 0u);
                xy = uint32_t(e);
            }
            const uint32_t pair[2] = {xy >> 4, xy & 15};
            for (uint32_t k = 0; k < 2; ++k)
            {
                uint32_t v = pair[k];
                float& out = lines[line + k];
                // The stream holds the escape bits before the sign, and a zero has no sign bit.
                if (v == 15 && table.linbits > 0)
                    v += reader.Read(table.linbits);
                if (v == 0)
                {
                    out = 0.0f;
                    continue;
                }
                out = gains[reader.Read(1)];
                if (v < 32)
                {
                    out *= tables.pow43[v];
                    continue;
                }
                queueLine[queued] = uint16_t(line + k);
                queueValue[queued] = uint16_t(v);
                if (++queued == 32)
                {
                    Layer3CubicScale(lines, queueLine, queueValue, queued);
                    queued = 0;
                }
            }
        }
    }
    if (queued > 0)
        Layer3CubicScale(lines, queueLine, queueValue, queued);

    const Layer3Count1Lookup& quads = tables.count1[g.count1table_select & 1];
    uint32_t quadsRead = 0;
    while (reader.position < end && line < kLayer3GranuleSamples)
    {
        const uint32_t e = quads.entries[reader.Peek(quads.bits)];
        reader.position += e >> 8;
        for (uint32_t k = 0; k < 4; ++k)
        {
            const float value = (e & (8u >> k)) != 0 ? gains[reader.Read(1)] : 0.0f;
            // After big_values 287, line is 574 and only two of the four fit; the other signs are
            // still read so that position stays right.
            if (line + k < kLayer3GranuleSamples)
                lines[line + k] = value;
        }
        line += 4;
        ++quadsRead;
    }
    // A quadruple that ran past the channel's end is not part of it.
    if (reader.position > end && quadsRead > 0)
        line -= 4;
    line = std::min<uint32_t>(line, kLayer3GranuleSamples);
    for (; line < kLayer3GranuleSamples; ++line)
        lines[line] = 0.0f;
    reader.limit = dataLimit;
    // Holds whether the codes stopped short or ran over, so the next channel starts at its own
    // first bit.
    reader.position = end;
    return true;
}

// The gain table moves in steps of 2^(1/4) and is 1 at index 210, so k counts quarter powers of
// two: k = 4 halves a line. The lines are scaled in place, so one call per channel and granule.
void ApplyLayer3ScalefactorGains(const Layer3SharedState& state, uint32_t ch, uint32_t gr, float* lines)
{
    const Layer3Tables& tables = GetLayer3Tables();
    const GranuleInfo& g = state.granules[ch][gr & 1];
    const uint8_t* sf = state.scalefactors[ch];
    const Layer3BandTable& bands = GetLayer3Bands(state.rateIndex);
    const uint32_t scale = g.scalefac_scale;
    uint32_t longBands = 22, firstShort = 13;
    if (g.ShortBlock())
    {
        // Must agree with the number of long scalefactors the reader stored for a mixed block,
        // eight or six.
        longBands = g.mixed_block_flag == 0 ? 0 : (state.rateIndex < 3 ? 8 : 6);
        firstShort = g.mixed_block_flag == 0 ? 0 : 3;
    }
    auto scaleLines = [&](uint32_t from, uint32_t to, uint32_t k) {
        const float gain = tables.gain[210 - std::min<uint32_t>(k, 210)];
        if (gain == 1.0f)
            return;
        for (uint32_t i = from; i < to && i < kLayer3GranuleSamples; ++i)
            lines[i] *= gain;
    };
    for (uint32_t b = 0; b < longBands; ++b)
    {
        const uint32_t boost = g.preflag != 0 ? uint32_t(kLayer3Pretab[b]) : 0u;
        const uint32_t k = 2 * ((uint32_t(sf[b]) + boost) << scale);
        scaleLines(bands.longBounds[b], bands.longBounds[b + 1], k);
    }
    for (uint32_t b = firstShort; b < 13; ++b)
    {
        const uint32_t start = bands.shortBounds[b], width = bands.shortBounds[b + 1] - start;
        for (uint32_t w = 0; w < 3; ++w)
        {
            const uint32_t k = 2 * (uint32_t(sf[Layer3ShortScalefactor(w, b)]) << scale) + 8u * g.subblock_gain[w];
            scaleLines(3 * start + w * width, 3 * start + (w + 1) * width, k);
        }
    }
}
} // namespace ko::audio::core
