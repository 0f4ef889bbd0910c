#pragma once
// The fixed tables of Layer-III decoding: band boundaries, scalefactor lengths, the Huffman
// codes and the lookup arrays built from them, the requantisation tables, the IMDCT and
// synthesis windows and the stereo factors.
#include <cstdint>

namespace ko::audio::core
{
// The nine sample rates in the order of the combined rate index.
extern const uint32_t kLayer3SampleRates[9];

struct Layer3BandTable
{
    uint16_t longBounds[23];  // 0 .. 576
    uint16_t shortBounds[14]; // 0 .. 192, per window
};
const Layer3BandTable& GetLayer3Bands(uint32_t rateIndex);

extern const uint8_t kLayer3Slen[2][16];
extern const uint8_t kLayer3Pretab[22];
// Partition counts by slen row, block kind (long, short, mixed) and partition.
extern const uint8_t kLayer3Partitions[6][3][4];
extern const uint8_t kLayer3Linbits[32];

// A code table as listed: for dim × dim pairs (x, y) in row order, the code and its length.
struct Layer3HuffmanCodes
{
    uint32_t dim;
    const uint16_t* codes;
    const uint8_t* lengths;
};
const Layer3HuffmanCodes& GetLayer3BigValueCodes(uint32_t table);
const Layer3HuffmanCodes& GetLayer3Count1Codes(uint32_t table);

// A big-value table's lookup: 256 entries for the next 8 bits (length << 8 | x << 4 | y when
// the code is at most 8 bits long, else minus the position of the rest's tree), then the trees
// (a node holds minus the size of its 0-branch, which follows it; a leaf holds x · 16 + y).
struct Layer3HuffmanLookup
{
    const int16_t* entries = nullptr; // null for the tables that code nothing (0, 4, 14)
    uint32_t size = 0;
    uint32_t linbits = 0;
};
// Count1 lookups: for the next 6 (table A) or 4 (table B) bits, value | length << 8.
struct Layer3Count1Lookup
{
    const uint16_t* entries = nullptr;
    uint32_t bits = 0;
    uint32_t shift = 0; // 32 - bits
};

// The cubic rows for 32 <= v <= 16383: row min(13 - floor(log2 v), 8), c0 .. c3.
extern const float kLayer3CubicRows[9][4];
// The synthesis window D as stored by the standard, in units of 2^-16, entries 0 .. 256; the
// rest mirror them (negated, except at 320, 384 and 448).
extern const int32_t kLayer3WindowHalf[257];

// The tables computed once, on first use.
struct Layer3Tables
{
    Layer3HuffmanLookup lookup[32];
    Layer3Count1Lookup count1[2];
    float gain[256];    // 2^((g - 210) / 4); entry 210 - k is 2^(-k / 4)
    float pow43[32];    // n^(4/3)
    alignas(16) float window[512]; // the synthesis window D
    float imdctWindow[4][36]; // block types 0 .. 3; type 2 holds the 12-point window in 0 .. 11
    float aliasCs[8];
    float aliasCa[8];
    float intensityRatio[16];      // tan(p·pi/12), p = 6 stored as 1e11
    float intensityFactor[2][32];  // io^k, io = 2^(-1/4) (row 0) or 2^(-1/2) (row 1)
    alignas(16) float imdct36[18][36]; // cos(pi/72 · (2i + 1 + 18) · (2k + 1)), by k then i
    alignas(16) float imdct12[6][12]; // cos(pi/24 · (2i + 1 + 6) · (2k + 1))
    float dct32[32][32];           // cos((2k + 1)·m·pi/64), by m then k
    alignas(16) float dct32ByInput[32][32]; // the same by k then m
};
const Layer3Tables& GetLayer3Tables();

// The cubic approximation of v^(4/3) for one value of 32 .. 16383.
float Layer3CubicPow43(uint32_t v);
} // namespace ko::audio::core
