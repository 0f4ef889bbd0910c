/*
 * Builds Layer-III bit streams by hand and turns whole MPEG frames into granule packets. The
 * writer and the cursor both work from the highest bit of a byte down, so what one writes the
 * other reads back. Pairs and quadruples are coded from the same code lists that the decoder's
 * tables come from, and a record is written field by field in stream order. Repacking joins the
 * two: it reads a frame's side information with cursors and copies the records and main data bit
 * by bit into a new writer for each granule.
 */
#pragma once
// Helpers of the Layer-III tests: a bit writer and reader, granule writing, and repacking of
// MPEG frames made without a bit reservoir into the engine's packets.
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/codecs/layer3_tables.h"

namespace ko::audio::core::layer3_test
{
#include "audio/codecs/testdata/layer3_fixtures.inc"

// Encoder delay plus decoder delay of the reference encoder's files.
constexpr uint32_t kReferenceDelay = 1105;
constexpr double kPi = 3.14159265358979323846;

// A sine per channel that tests can recompute at any sample index; the mono signals repeat their
// values for both channels.
struct FixtureSignal
{
    double freq[2];
    double amp[2];
    uint32_t rate;
    bool bursts;
    // The generated input of make_layer3_fixtures.sh.
    double At(uint32_t i, uint32_t c) const
    {
        // The pattern repeats every 4410 samples, 0.1 s at 44100 Hz, and sounds only from 1764 to
        // 3527, which is 40 ms. The sine's phase runs on through the silence, since it depends on
        // i alone.
        if (bursts && ((i % 4410) < 1764 || (i % 4410) >= 3528))
            return 0.0;
        // The value is rounded to a whole number before the division, so it is one that a 16-bit
        // sample can hold.
        return std::round(amp[c] * 32767 * std::sin(2 * kPi * freq[c] * i / rate)) / 32768.0;
    }
};
const FixtureSignal kMono44 = {{1000, 1000}, {0.5, 0.5}, 44100, false};
const FixtureSignal kStereo44 = {{440, 660}, {0.4, 0.3}, 44100, false};
const FixtureSignal kMono22 = {{700, 700}, {0.5, 0.5}, 22050, false};
const FixtureSignal kStereo22 = {{440, 660}, {0.4, 0.3}, 22050, false};
const FixtureSignal kMono8 = {{300, 300}, {0.5, 0.5}, 8000, false};
const FixtureSignal kBursts44 = {{2000, 2000}, {0.8, 0.8}, 44100, true};

// The byte vector always holds just enough bytes for the bits written so far, with the unused low
// bits of the last byte at 0.
struct BitWriter
{
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;

    void Put(uint32_t value, uint32_t n)
    {
        // The highest of the n bits goes first, bits of the value above n are ignored and n = 0
        // writes nothing. Put(5, 3) on an empty writer leaves the byte 0xA0.
        for (int32_t b = int32_t(n) - 1; b >= 0; --b)
        {
            if (bits % 8 == 0)
                bytes.push_back(0);
            if (((value >> b) & 1) != 0)
                bytes.back() = uint8_t(bytes.back() | (0x80 >> (bits % 8)));
            ++bits;
        }
    }
    void Align()
    {
        while (bits % 8 != 0)
            Put(0, 1);
    }
    // A pair (x, y) by a big-value table, with escapes and signs (values may be negative).
    void Pair(uint32_t table, int32_t x, int32_t y)
    {
        const Layer3HuffmanCodes& c = GetLayer3BigValueCodes(table);
        const uint32_t linbits = GetLayer3Tables().lookup[table].linbits;
        const uint32_t ax = uint32_t(x < 0 ? -x : x), ay = uint32_t(y < 0 ? -y : y);
        // With linbits, 15 is an escape: -20 in table 24 is coded as 15, then 5 in 4 bits, then
        // the sign bit 1. Without linbits the magnitude must be below the table's dimension, or
        // the index would name another pair.
        const uint32_t cx = linbits > 0 && ax >= 15 ? 15 : ax, cy = linbits > 0 && ay >= 15 ? 15 : ay;
        const uint32_t i = cx * c.dim + cy;
        Put(c.codes[i], c.lengths[i]);
        // A magnitude of exactly 15 also writes its extra bits, all zero, because the reader
        // expects them after each 15.
        if (cx == 15 && linbits > 0)
            Put(ax - 15, linbits);
        // A zero has no sign bit. The sign of x comes before the extra bits of y, so the order is
        // code, rest of x, sign of x, rest of y, sign of y.
        if (ax != 0)
            Put(x < 0 ? 1 : 0, 1);
        if (cy == 15 && linbits > 0)
            Put(ay - 15, linbits);
        if (ay != 0)
            Put(y < 0 ? 1 : 0, 1);
    }
    // A count1 quadruple (each -1, 0 or 1).
    void Quad(uint32_t table, const int32_t (&v)[4])
    {
        const Layer3HuffmanCodes& c = GetLayer3Count1Codes(table);
        uint32_t index = 0;
        // The first value ends up in the highest index bit: {0, 0, 0, -1} gives index 1, followed
        // by a single sign bit 1.
        for (uint32_t k = 0; k < 4; ++k)
            index = index << 1 | (v[k] != 0 ? 1u : 0u);
        Put(c.codes[index], c.lengths[index]);
        for (uint32_t k = 0; k < 4; ++k)
            if (v[k] != 0)
                Put(v[k] < 0 ? 1 : 0, 1);
    }
};

// A read position over bytes it does not own. Copying the struct gives a second position that
// moves on its own; the caller must keep the reads inside the data.
struct BitCursor
{
    const uint8_t* data;
    uint32_t bit = 0;
    uint32_t Get(uint32_t n)
    {
        uint32_t v = 0;
        for (uint32_t i = 0; i < n; ++i, ++bit)
            v = v << 1 | ((data[bit / 8] >> (7 - bit % 8)) & 1u);
        return v;
    }
};

// One side-information record as the writer fills it.
struct Record
{
    // The default gain of 210 is the neutral one, a factor of 1.
    uint32_t part2_3_length = 0, big_values = 0, global_gain = 210, scalefac_compress = 0;
    uint32_t window_switching = 0, block_type = 0, mixed = 0;
    uint32_t table[3] = {0, 0, 0};
    uint32_t subblock_gain[3] = {0, 0, 0};
    uint32_t region0 = 0, region1 = 0;
    uint32_t preflag = 0, scale = 0, count1table = 0;

    void Write(BitWriter& w, bool lsf) const
    {
        w.Put(part2_3_length, 12);
        w.Put(big_values, 9);
        w.Put(global_gain, 8);
        w.Put(scalefac_compress, lsf ? 9 : 4);
        // Both branches write 22 bits, so a record has a fixed size: 59 bits for MPEG-1, and 63
        // with lsf, which has 5 more compress bits and no preflag. RepackGranules relies on these
        // sizes. The switched form leaves out the third table and the region counts.
        w.Put(window_switching, 1);
        if (window_switching != 0)
        {
            w.Put(block_type, 2);
            w.Put(mixed, 1);
            w.Put(table[0], 5);
            w.Put(table[1], 5);
            for (uint32_t g : subblock_gain)
                w.Put(g, 3);
        }
        else
        {
            for (uint32_t t : table)
                w.Put(t, 5);
            w.Put(region0, 4);
            w.Put(region1, 3);
        }
        if (!lsf)
            w.Put(preflag, 1);
        w.Put(scale, 1);
        w.Put(count1table, 1);
    }
};

// The granules of MPEG frames whose main data lies in their own frame (no reservoir), as
// packet granules: common byte, granule index, scfsi (MPEG-1 granule 1), the records, and the
// main data bits of that granule's channels.
inline std::vector<std::vector<uint8_t>> RepackGranules(const uint8_t* file, size_t size)
{
    static const uint32_t rates[4] = {44100, 48000, 32000, 0};
    static const uint32_t mpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const uint32_t mpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    std::vector<std::vector<uint8_t>> granules;
    size_t at = 0;
    // Frames must follow each other directly; the walk ends at the first one that does not begin
    // with 0xFF, without searching further.
    while (at + 4 <= size && file[at] == 0xFF)
    {
        const uint8_t* f = file + at;
        const uint32_t id = (f[1] >> 3) & 3;
        const bool lsf = id != 3;
        const bool crc = (f[1] & 1) == 0;
        const uint32_t rateBits = (f[2] >> 2) & 3;
        // The lower versions halve or quarter the rate: 44100 becomes 22050 for id 2 and 11025 for
        // id 0.
        const uint32_t rate = rates[rateBits] >> (id == 3 ? 0 : (id == 2 ? 1 : 2));
        const uint32_t kbps = (lsf ? mpeg2 : mpeg1)[f[2] >> 4];
        // 128 kbit/s at 44100 Hz gives 417 bytes, or 418 with the padding bit. With lsf the factor
        // is halved because a frame holds one granule instead of two.
        const uint32_t length = (lsf ? 72000 : 144000) * kbps / rate + ((f[2] >> 1) & 1);
        const uint32_t mode = f[3] >> 6, modeExt = (f[3] >> 4) & 3;
        const uint32_t channels = mode == 3 ? 1 : 2;
        // These sizes match the fields read below: MPEG-1 stereo has 9 + 3 + 8 bits and four
        // records of 59, which is 256 bits or 32 bytes.
        const uint32_t sideBytes = lsf ? (channels == 1 ? 9 : 17) : (channels == 1 ? 17 : 32);
        BitCursor side{f + 4 + (crc ? 2 : 0)};
        side.Get(lsf ? 8 : 9); // main_data_begin: 0 without a reservoir
        side.Get(lsf ? (channels == 1 ? 1 : 2) : (channels == 1 ? 5 : 3));
        uint32_t scfsi[2] = {0, 0};
        if (!lsf)
            for (uint32_t c = 0; c < channels; ++c)
                scfsi[c] = side.Get(4);
        const uint8_t* main = f + 4 + (crc ? 2 : 0) + sideBytes;
        // Kept across the granules, because the second one's main data starts at the very next bit
        // and not at a byte boundary.
        uint32_t mainBit = 0;
        for (uint32_t gr = 0; gr < (lsf ? 1u : 2u); ++gr)
        {
            BitWriter w;
            // MPEG-1 at 44100 Hz in mono with extension 0 gives 0xCC.
            w.Put(id << 6 | rateBits << 4 | mode << 2 | modeExt, 8);
            w.Put(gr, 1);
            if (!lsf && gr == 1)
                for (uint32_t c = 0; c < channels; ++c)
                    w.Put(scfsi[c], 4);
            uint32_t bits = 0;
            for (uint32_t c = 0; c < channels; ++c)
            {
                const uint32_t recordBits = lsf ? 63 : 59;
                // A copy of the cursor peeks at the length in the record's first 12 bits; the side
                // position itself moves on only after the whole record is copied.
                BitCursor copy{side.data, side.bit};
                const uint32_t p23 = copy.Get(12);
                BitCursor again{side.data, side.bit};
                for (uint32_t i = 0; i < recordBits; ++i)
                    w.Put(again.Get(1), 1);
                side.bit += recordBits;
                bits += p23;
            }
            // The channels' main data lie one after the other, so a single run of the summed
            // lengths takes them all.
            BitCursor m{main, mainBit};
            for (uint32_t i = 0; i < bits; ++i)
                w.Put(m.Get(1), 1);
            mainBit += bits;
            w.Align();
            granules.push_back(w.bytes);
        }
        // The step is the full frame length, so bytes left over after the main data are dropped.
        at += length;
    }
    return granules;
}
} // namespace ko::audio::core::layer3_test
