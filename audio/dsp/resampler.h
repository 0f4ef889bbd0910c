#pragma once
// Two-point linear resampling with a 16.16 read position, once per channel per block.
#include <cstdint>

namespace ko::audio::core
{
// Writes count samples read from source at index + fraction, advancing by step (1/65536 source
// samples per output sample). index and fraction carry the position across calls; the fraction
// sits in the high 16 bits of its word. source holds every sample up to index + 1 of the last
// output. The vector path needs SSE2, count >= 8 and both arrays 16-byte aligned.
void ResampleLinear(uint32_t count, const float* source, float* output, uint32_t& index, uint32_t& fraction,
                    uint32_t step);
} // namespace ko::audio::core
