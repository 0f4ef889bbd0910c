/*
 * Synthesises the weapons' start sounds as half-second mono sample buffers and packs them as wave
 * entries, and makes the presentation records that start them. The two sides meet only in the
 * sound number: a record stores it as a plain word, while the wave entry's id is derived from it,
 * so both must be given the same constant.
 */
#include "tools/world_data/weapon_sound_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/sound_sample_bytes.h"
#include "tools/world_data/ui_sound_data.h"

#include <cmath>

namespace WorldData
{
namespace weapon_sound_data
{
constexpr uint32_t kPlainType = 0x80;
constexpr uint32_t kPresentationBytes = 96;
constexpr uint32_t kStartSoundAt = 32;
constexpr uint32_t kShift = 1;
constexpr uint32_t kClicks = 16;
constexpr uint32_t kClickSpacing = 1200; // 25 ms
constexpr uint32_t kClickFrames = 240;   // 5 ms
} // namespace weapon_sound_data

Resource WeaponPresentationRecord(const std::string& name, uint32_t sound)
{
    using namespace weapon_sound_data;
    // Every byte but the sound's word stays zero.
    Resource r{name, kPlainType, 0, std::vector<uint8_t>(kPresentationBytes, 0), {}, {}, {}};
    Put32(r.main, kStartSoundAt, sound);
    return r;
}

std::vector<float> SpikeStripSamples(float clickHz)
{
    using namespace weapon_sound_data;
    // The last click starts at frame 15 * 1200 = 18000 and ends at 18240, so the rest of the 24000
    // frames stays silent.
    std::vector<float> s(kWeaponSoundFrames, 0.0f);
    for (uint32_t c = 0; c < kClicks; ++c)
        for (uint32_t i = 0; i < kClickFrames; ++i)
        {
            // Time restarts with each click, so each begins at the sine's zero.
            const float t = float(i) / float(kWeaponSoundRate);
            // Samples are assigned, not mixed, so a click must stay shorter than the spacing. The
            // level falls linearly from 0.4 to almost nothing, which lets the click end without a
            // jump.
            s[c * kClickSpacing + i] = 0.4f * (1.0f - float(i) / float(kClickFrames)) * std::sin(kSoundTwoPi * clickHz * t);
        }
    return s;
}

std::vector<float> HelicopterCallSamples()
{
    std::vector<float> s(kWeaponSoundFrames, 0.0f);
    // The fixed seed starts the noise from the same state on every build.
    SoundNoise noise{0x0BADC0DEu};
    // 150 ms of squelch, then each beep 150 ms with 25 ms between.
    for (uint32_t i = 0; i < 7200; ++i)
        s[i] = 0.2f * noise.Next();
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t i = 0; i < 7200; ++i)
        {
            const float t = float(i) / float(kWeaponSoundRate);
            // Beeps start at frames 8400 and 16800; the second ends at 24000, exactly the buffer's
            // length, so longer beeps or gaps need more frames. At 1200 and 900 Hz, 7200 frames
            // hold 180 and 135 whole cycles, so each beep ends near zero.
            s[8400 + b * 8400 + i] = 0.35f * std::sin(kSoundTwoPi * kHelicopterBeepHz[b] * t);
        }
    return s;
}

std::vector<Resource> BuildWeaponSoundResources()
{
    using namespace weapon_sound_data;
    return {BuildWaveEntry("RacerSpikeStripDrop", NumberedIdOf(kRacerSpikeStripSound),
                           SpikeStripSamples(kSpikeStripClickHz), kWeaponSoundRate, 1.0f, kShift),
            BuildWaveEntry("CopSpikeStripDrop", NumberedIdOf(kCopSpikeStripSound),
                           SpikeStripSamples(kCopSpikeStripClickHz), kWeaponSoundRate, 1.0f, kShift),
            BuildWaveEntry("HelicopterCall", NumberedIdOf(kHelicopterCallSound), HelicopterCallSamples(),
                           kWeaponSoundRate, 1.0f, kShift)};
}
} // namespace WorldData
