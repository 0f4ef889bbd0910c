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
// The button's shift 1: a nibble n decodes to n / 16, from -0.5 to 0.4375.
constexpr uint32_t kShift = 1;

void PutBig32(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int s = 24; s >= 0; s -= 8)
        bytes.push_back(uint8_t(value >> s));
}

// The sample header's bit fields, most significant first: version 4, codec 4, channels - 1 6,
// rate 18, storage 2, loop flag 1, frame count 29.
// A looping sample has the loop flag set and its loop's first frame (0: the whole sample) after.
void PutHeader(std::vector<uint8_t>& bytes, uint32_t rate, uint32_t frames, bool loop)
{
    const uint64_t header = uint64_t(kCodecAdpcm) << 56 | uint64_t(rate) << 32 | uint64_t(loop ? 1 : 0) << 29 | frames;
    for (int s = 56; s >= 0; s -= 8)
        bytes.push_back(uint8_t(header >> s));
    if (loop)
        PutBig32(bytes, 0);
}
} // namespace ui_sound_data

Resource BuildWaveEntry(const std::string& name, uint64_t id, const std::vector<float>& samples, uint32_t rate,
                        float gain, uint32_t shift, bool loop)
{
    using namespace ui_sound_data;
    const uint32_t groups = uint32_t(samples.size()) / kGroupFrames;
    const uint32_t frames = groups * kGroupFrames;
    Resource r{name, kWaveType, 0, std::vector<uint8_t>(kButtonSampleAt, 0), {}, {}, {}};
    r.id = id;
    static_assert(kButtonSampleAt >= kEntryBytes, "the sample follows the entry");
    Put32(r.main, 0, kButtonSampleAt);
    PutF32(r.main, 16, gain);
    PutHeader(r.main, rate, frames, loop);
    // One block holding every group, marked the last.
    PutBig32(r.main, (8 + groups * kGroupBytes) | kLastBlock);
    PutBig32(r.main, frames);
    for (uint32_t g = 0; g < groups; ++g)
    {
        const size_t at = r.main.size();
        r.main.resize(at + kGroupBytes, 0);
        for (uint32_t k = 0; k < 4; ++k)
            EncodeSoundSubBlock(samples.data() + g * kGroupFrames + 32 * k, shift, r.main.data() + at + 4 * k,
                                r.main.data() + at + 16 + k, 4);
    }
    return r;
}

Resource BuildButtonSoundEntry()
{
    using namespace ui_sound_data;
    static_assert(kButtonToneFrames % kGroupFrames == 0, "the tone fills whole groups");
    std::vector<float> samples(kButtonToneFrames);
    for (uint32_t i = 0; i < kButtonToneFrames; ++i)
        samples[i] = kButtonToneLevel * std::sin(kSoundTwoPi * float(kButtonToneHz) * float(i) / float(kButtonToneRate));
    return BuildWaveEntry("MenuButtonSound", NumberedIdOf(kMenuButtonSound), samples, kButtonToneRate,
                          kButtonSoundGain, kShift);
}

Bundle BuildGameModeSoundsBundle()
{
    return {kGameModeSoundsBundle, false, {BuildButtonSoundEntry()}};
}
} // namespace WorldData
