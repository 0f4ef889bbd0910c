/*
 * Decodes BC1 texture blocks into four-byte texels and can extract just the green channel of a
 * whole image. DecodeBc1Block builds a four-entry palette from the two endpoints and looks up each
 * texel; DecodeBc1GreenChannel runs it block by block through a small scratch buffer.
 */
#include "effects/environment/bc1_decoder.h"

#include <cstring>

namespace
{
// Bit replication as integer arithmetic: 31 and 63 become 255, 1 becomes 8 and 4.
uint32_t Expand5(uint32_t c) { return (c * 255u + 16u) / 31u; }
// Adding 32 rounds the division: 32 becomes 8192 / 63 = 130.
uint32_t Expand6(uint32_t c) { return (c * 255u + 32u) / 63u; }

void ExpandEndpoint(uint32_t packed, uint8_t out[4])
{
    // The low five bits are blue, so texels come out as blue, green, red, alpha.
    out[0] = uint8_t(Expand5(packed & 0x1Fu));
    out[1] = uint8_t(Expand6((packed >> 5) & 0x3Fu));
    out[2] = uint8_t(Expand5((packed >> 11) & 0x1Fu));
    out[3] = 255;
}
} // namespace

void DecodeBc1Block(uint8_t* destination, uint32_t rowPitch, const uint8_t* block, uint32_t /*endpointForm*/,
                    uint32_t /*byteSwapped*/)
{
    const uint32_t c0 = uint32_t(block[0]) | (uint32_t(block[1]) << 8);
    const uint32_t c1 = uint32_t(block[2]) | (uint32_t(block[3]) << 8);
    uint8_t palette[4][4];
    ExpandEndpoint(c0, palette[0]);
    ExpandEndpoint(c1, palette[1]);
    // The packed endpoints' order selects the palette; equal endpoints take the branch with
    // transparent black.
    if (c0 > c1)
    {
        // Our data was authored against 5/8 and 3/8 weights, not thirds; keep them.
        for (uint32_t k = 0; k < 3; ++k)
        {
            palette[2][k] = uint8_t((5u * palette[0][k] + 3u * palette[1][k]) / 8u);
            palette[3][k] = uint8_t((3u * palette[0][k] + 5u * palette[1][k]) / 8u);
        }
        palette[2][3] = 255;
        palette[3][3] = 255;
    }
    else
    {
        for (uint32_t k = 0; k < 3; ++k)
            palette[2][k] = uint8_t((uint32_t(palette[0][k]) + palette[1][k]) / 2u);
        palette[2][3] = 255;
        std::memset(palette[3], 0, 4);
    }
    for (uint32_t y = 0; y < 4; ++y)
    {
        // One byte per row, leftmost texel in the low bits: 0xE4 picks entries 0, 1, 2, 3.
        const uint32_t bits = block[4 + y];
        uint8_t* row = destination + y * rowPitch;
        for (uint32_t x = 0; x < 4; ++x)
            std::memcpy(row + 4 * x, palette[(bits >> (2 * x)) & 3u], 4);
    }
}

int32_t DecodeBc1GreenChannel(uint8_t* map, const uint8_t* blocks, int32_t width, int32_t height)
{
    if (height < 1 || width < 4)
        return 0;
    // Partial blocks are skipped, so leftover columns and rows of the map stay unwritten.
    const uint32_t blocksWide = uint32_t(width) / 4u;
    const uint32_t blocksHigh = uint32_t(height) / 4u;
    uint8_t scratch[4 * 16];
    for (uint32_t by = 0; by < blocksHigh; ++by)
        for (uint32_t bx = 0; bx < blocksWide; ++bx)
        {
            DecodeBc1Block(scratch, 16, blocks + (by * blocksWide + bx) * kBc1BlockBytes, 0, 0);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                    map[(4 * by + y) * uint32_t(width) + 4 * bx + x] = scratch[y * 16 + 4 * x + 1];
        }
    return 0;
}
