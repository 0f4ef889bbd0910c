#pragma once
// Conversions between the mixer's float samples (full scale +-1.0) and 16- and 32-bit PCM, and
// the byte-order helpers of the stored formats.
#include <cstddef>
#include <cstdint>

namespace ko::audio::core
{
// input * 32767: rounded to nearest even (out of range: -32768) when both arrays are 16-byte
// aligned and count is a multiple of 8, else truncated with the low 16 bits kept. Callers clamp
// to [-1, 1] first.
void FloatToInt16(int16_t* output, const float* input, uint32_t count);
void FloatToInt16Truncate(int16_t* output, const float* input, uint32_t count);
// count a non-zero multiple of 8.
void FloatToInt16Round8(int16_t* output, const float* input, uint32_t count);
// input * 32768 in float, saturated to the 16-bit range and truncated.
void FloatToInt16Clipped(const float* input, int16_t* output, int32_t count);
// input * 32767 truncated toward zero.
void FloatToInt32(int32_t* output, const float* input, uint32_t count);
void FloatToInt32Truncate(int32_t* output, const float* input, uint32_t count);

// frameCount frames (at most 256) from one cursor per channel to interleaved floats, cursors
// advanced; the block is then padded to 256 frames with each channel's last sample.
void Int16ToFloatInterleaved(const int16_t** cursors, float* output, uint32_t channelCount,
                             uint32_t frameCount);

void SwapBytes2(void* destination, const void* source);
void SwapBytes4(void* destination, const void* source);
void SwapBytes8(void* destination, const void* source);
// Size 1 copies, 2, 4 and 8 reverse; any other size leaves the destination alone.
void SwapBytes(void* destination, const void* source, size_t size);
} // namespace ko::audio::core
