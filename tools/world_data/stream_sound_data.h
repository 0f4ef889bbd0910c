#pragma once
// Streamed sounds (music and speech play through stream voices): a sound entry whose stream lies
// in memory after it (stream kind 3), in the game's stream format: a header naming the packet
// codec (the granule packets of codec 5), mono, and the rate; then packets of up to 28 granule
// groups, each group a silent granule carrying its 576 samples as a block of 16-bit words; then
// the end marker. The decoder drops its start delay of 1105 samples from a stream's first packet,
// so the stream starts with that much silence before the samples.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The rates a silent granule can name: 48000, 32000 Hz.
constexpr uint32_t kStreamRate = 32000;
constexpr uint32_t kStreamGranuleFrames = 576;
constexpr uint32_t kStreamStartDelay = 1105;
constexpr uint32_t kStreamGroupsPerPacket = 28;

// The stream bytes of `samples` at `rate` (48000 or 32000).
std::vector<uint8_t> BuildSoundStream(const std::vector<float>& samples, uint32_t rate);
// A Wave resource of the stream: its data's offset at word 0, the gain at word 4, its size at
// word 6, kind 3 at word 8, the stream from 0x40.
Resource BuildStreamEntry(const std::string& name, uint64_t id, const std::vector<float>& samples, uint32_t rate,
                          float gain);
} // namespace WorldData
