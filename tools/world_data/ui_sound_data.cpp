#include "tools/world_data/ui_sound_data.h"

#include "tools/world_data/bundle_bytes.h"

#include <algorithm>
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
constexpr float kStep = 1.0f / 16.0f;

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

// 128 samples as four sub-blocks of 32 without prediction: each sub-block's first two samples
// kept to 12 bits in its header word pair, the others as nibbles, the 15 rows of four bytes
// giving two samples of each sub-block.
void EncodeGroup(const float* samples, uint8_t* group)
{
    auto full = [](float v)
    { return uint16_t(int16_t(std::lround(std::fmax(-1.0f, std::fmin(v, 0.999f)) * 32767.0f))); };
    for (uint32_t k = 0; k < 4; ++k)
    {
        const float* s = samples + 32 * k;
        const uint16_t first = uint16_t(full(s[0]) & 0xFFF0u); // predictor 0
        const uint16_t second = uint16_t((full(s[1]) & 0xFFF0u) | kShift);
        group[4 * k] = uint8_t(first);
        group[4 * k + 1] = uint8_t(first >> 8);
        group[4 * k + 2] = uint8_t(second);
        group[4 * k + 3] = uint8_t(second >> 8);
        for (uint32_t j = 2; j < 32; ++j)
        {
            const long level = std::lround(s[j] / kStep);
            const uint8_t nibble = uint8_t(std::max(-8L, std::min(level, 7L)) & 0x0F);
            uint8_t& byte = group[16 + 4 * ((j - 2) / 2) + k];
            byte = j % 2 == 0 ? uint8_t(nibble << 4) : uint8_t(byte | nibble);
        }
    }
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
    constexpr float kTwoPi = 6.28318530718f;
    for (uint32_t g = 0; g < groups; ++g)
    {
        float samples[kGroupFrames];
        for (uint32_t n = 0; n < kGroupFrames; ++n)
        {
            const uint32_t i = g * kGroupFrames + n;
            samples[n] = kButtonToneLevel * std::sin(kTwoPi * float(kButtonToneHz) * float(i) / float(kButtonToneRate));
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
