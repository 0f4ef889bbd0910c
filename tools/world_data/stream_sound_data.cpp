#include "tools/world_data/stream_sound_data.h"

#include "tools/world_data/bundle_bytes.h"

#include <algorithm>
#include <cmath>

namespace WorldData
{
namespace stream_sound_data
{
constexpr uint32_t kWaveType = 0x81;
constexpr uint32_t kStreamAt = 0x40;
constexpr uint32_t kGainWord = 4, kSizeWord = 6, kKindWord = 8;
constexpr uint32_t kInMemoryOnly = 3;
// The header: its size, the codec, channels and rate, the loop word, four bytes not read and the
// loop offset (unused without the loop flag).
constexpr uint32_t kHeaderBytes = 20;
constexpr uint32_t kGranuleCodec = 5;
// A group: the block flag, the granule, the block's sample count and first sample, the samples.
constexpr uint8_t kBlockFlag = 0xEE;
// The silent granule: MPEG-1 (3), the rate's index, mono (3), then granule 0 and a side record of
// zeros (no spectrum, no scalefactors): 68 bits in 9 bytes.
constexpr uint32_t kGranuleBytes = 9;
constexpr uint32_t kGroupBytes = 1 + kGranuleBytes + 8 + 2 * kStreamGranuleFrames;
static_assert(kGroupBytes * kStreamGroupsPerPacket + 8 <= 32768, "a packet fits in a stream buffer");

void PutBig(std::vector<uint8_t>& b, uint32_t v, uint32_t bytes)
{
    for (uint32_t i = bytes; i-- > 0;)
        b.push_back(uint8_t(v >> (8 * i)));
}

uint8_t CommonByte(uint32_t rate)
{
    const uint32_t rateBits = rate == 48000 ? 1 : 2;
    return uint8_t(3u << 6 | rateBits << 4 | 3u << 2);
}
} // namespace stream_sound_data

std::vector<uint8_t> BuildSoundStream(const std::vector<float>& samples, uint32_t rate)
{
    using namespace stream_sound_data;
    // The start delay's silence, the samples, then silence to the end of the last group.
    std::vector<float> s(kStreamStartDelay, 0.0f);
    s.insert(s.end(), samples.begin(), samples.end());
    const uint32_t groups = uint32_t((s.size() + kStreamGranuleFrames - 1) / kStreamGranuleFrames);
    s.resize(size_t(groups) * kStreamGranuleFrames, 0.0f);

    std::vector<uint8_t> b;
    b.push_back(0);
    PutBig(b, kHeaderBytes, 3);
    PutBig(b, kGranuleCodec << 24 | rate, 4);
    PutBig(b, 0, 4);
    PutBig(b, 0, 4);
    PutBig(b, 0, 4);
    for (uint32_t first = 0; first < groups; first += kStreamGroupsPerPacket)
    {
        const uint32_t n = std::min(kStreamGroupsPerPacket, groups - first);
        // The frames the packet delivers: the first packet's less the dropped delay.
        const uint32_t frames = n * kStreamGranuleFrames - (first == 0 ? kStreamStartDelay : 0);
        b.push_back('P');
        PutBig(b, 8 + n * kGroupBytes, 3);
        PutBig(b, 0, 2);
        PutBig(b, frames, 2);
        for (uint32_t g = first; g < first + n; ++g)
        {
            b.push_back(kBlockFlag);
            b.push_back(CommonByte(rate));
            b.insert(b.end(), kGranuleBytes - 1, 0);
            PutBig(b, kStreamGranuleFrames, 4);
            PutBig(b, 0, 4);
            for (uint32_t i = 0; i < kStreamGranuleFrames; ++i)
            {
                const float v = std::fmax(-1.0f, std::fmin(s[size_t(g) * kStreamGranuleFrames + i], 0.999f));
                PutBig(b, uint16_t(int16_t(std::lround(v * 32767.0f))), 2);
            }
        }
    }
    b.push_back('E');
    PutBig(b, 4, 3);
    return b;
}

Resource BuildStreamEntry(const std::string& name, uint64_t id, const std::vector<float>& samples, uint32_t rate,
                          float gain)
{
    using namespace stream_sound_data;
    Resource r{name, kWaveType, 0, std::vector<uint8_t>(kStreamAt, 0), {}, {}, {}};
    r.id = id;
    const std::vector<uint8_t> stream = BuildSoundStream(samples, rate);
    Put32(r.main, 0, kStreamAt);
    PutF32(r.main, 4 * kGainWord, gain);
    Put32(r.main, 4 * kSizeWord, uint32_t(stream.size()));
    Put32(r.main, 4 * kKindWord, kInMemoryOnly);
    r.main.insert(r.main.end(), stream.begin(), stream.end());
    return r;
}
} // namespace WorldData
