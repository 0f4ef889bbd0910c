#include "tools/world_data/ui_sound_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/sound_sample_bytes.h"

#include <cmath>

namespace WorldData
{
namespace ui_sound_data
{
constexpr uint32_t kWaveType = 0x81;
constexpr uint32_t kEntryBytes = 36;
// The sample's header fields: version 0, codec 4 (the 4-bit ADPCM), held in memory (storage 0),
// no loop.
constexpr uint32_t kCodecAdpcm = 4;
constexpr uint32_t kGroupFrames = 128;
constexpr uint32_t kGroupBytes = 76;
constexpr uint32_t kLastBlock = 0x80000000u;
// Shift 1: a nibble n decodes to n / 16, from -0.5 to 0.4375.
constexpr uint32_t kShift = 1;

void PutBig32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int s = 24; s >= 0; s -= 8)
        bytes.push_back(uint8_t(value >> s));
}

// The sample header's bit fields, most significant first: version 4, codec 4, channels - 1 6,
// rate 18, storage 2, loop flag 1, frame count 29.
void PutHeader(std::vector<uint8_t>& bytes, uint32_t rate, uint32_t frames)
{
    const uint64_t header = uint64_t(kCodecAdpcm) << 56 | uint64_t(rate) << 32 | frames;
    for (int s = 56; s >= 0; s -= 8)
        bytes.push_back(uint8_t(header >> s));
}

// 128 samples as four sub-blocks of 32: their header word pairs first, then the 15 rows of four
// bytes giving two samples of each sub-block.
void EncodeGroup(const float* samples, uint8_t* group)
{
    for (uint32_t k = 0; k < 4; ++k)
        EncodeSoundSubBlock(samples + 32 * k, kShift, group + 4 * k, group + 16 + k, 4);
}
} // namespace ui_sound_data

Resource BuildButtonSoundEntry()
{
    using namespace ui_sound_data;
    static_assert(kButtonToneFrames % kGroupFrames == 0, "the tone fills whole groups");
    constexpr uint32_t groups = kButtonToneFrames / kGroupFrames;
    Resource r{"MenuButtonSound", kWaveType, 0, std::vector<uint8_t>(kButtonSampleAt, 0), {}, {}, {}};
    r.id = NumberedIdOf(kMenuButtonSound);
    static_assert(kButtonSampleAt >= kEntryBytes, "the sample follows the entry");
    Put32(r.main, 0, kButtonSampleAt);
    PutF32(r.main, 16, kButtonSoundGain);
    PutHeader(r.main, kButtonToneRate, kButtonToneFrames);
    // One block holding every group, marked the last.
    PutBig32(r.main, (8 + groups * kGroupBytes) | kLastBlock);
    PutBig32(r.main, kButtonToneFrames);
    for (uint32_t g = 0; g < groups; ++g)
    {
        float samples[kGroupFrames];
        for (uint32_t n = 0; n < kGroupFrames; ++n)
        {
            const uint32_t i = g * kGroupFrames + n;
            samples[n] = kButtonToneLevel * std::sin(kSoundTwoPi * float(kButtonToneHz) * float(i) / float(kButtonToneRate));
        }
        const size_t at = r.main.size();
        r.main.resize(at + kGroupBytes, 0);
        EncodeGroup(samples, r.main.data() + at);
    }
    return r;
}

Bundle BuildGameModeSoundsBundle()
{
    return {kGameModeSoundsBundle, false, {BuildButtonSoundEntry()}};
}
} // namespace WorldData
