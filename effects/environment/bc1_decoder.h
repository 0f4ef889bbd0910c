#pragma once
// The processor-side reader of BC1 (DXT1) blocks the environment needs once per load: the cloud
// shadows are stored compressed, and drifting shadows are sampled on the processor, so the top
// level is turned into a map of single bytes, the green channel of each texel.
#include <cstdint>

inline constexpr uint32_t kBc1BlockBytes = 8;

// Writes the 4 x 4 decoded texels of one 8-byte block at destination, rows rowPitch bytes apart,
// four bytes a texel: the 5-bit low field, the 6-bit middle field, the 5-bit high field, alpha.
// The two trailing arguments would pick other endpoint forms and a byte-swapped source; every
// caller passes 0 for both, and only that form is read.
void DecodeBc1Block(uint8_t* destination, uint32_t rowPitch, const uint8_t* block, uint32_t endpointForm,
                    uint32_t byteSwapped);

// Decodes width / 4 x height / 4 blocks, row after row of blocks, and keeps the green byte of
// every texel in map (width bytes a row). Dimensions are taken down to whole blocks; a height
// below 1 writes nothing. Returns 0.
int32_t DecodeBc1GreenChannel(uint8_t* map, const uint8_t* blocks, int32_t width, int32_t height);
