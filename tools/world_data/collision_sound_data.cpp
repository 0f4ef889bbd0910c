/*
 * Synthesises three sounds as float samples and packs them with the definition and the record that
 * refer to them. One table drives both halves of the data: entry i gives the definition's field i
 * and the record's list i, both at byte 12 * i. The record names its sounds as imports, so the
 * wave entries must be built under the same name constants.
 */
#include "tools/world_data/collision_sound_data.h"

#include "tools/world_data/definition_bytes.h"
#include "tools/world_data/sound_sample_bytes.h"
#include "tools/world_data/ui_sound_data.h"

#include "core/text/crc.h"

#include <cmath>

namespace WorldData
{
namespace collision_sound_data
{
constexpr char kDefinition[] = "MetalCarSoundData";
constexpr char kCrash[] = "MetalCarCrash";
constexpr char kBump[] = "MetalCarBump";
constexpr char kScrape[] = "MetalCarScrape";
// The lists by the names the race-car module reads, and the sound each list plays. A list field
// is a list header of 12 bytes: the element address, the count and the element size.
struct ListField
{
    // Stored only as its CRC, so a changed spelling gives a different field hash.
    const char* name;
    const char* sound;
};
// The order fixes the layout: "Bump" is entry 11, so its header lies at byte 132 of the record's
// data.
constexpr ListField kLists[] = {
    {"ImpactFrontLight", kCrash}, {"ImpactFrontMedium", kCrash}, {"ImpactFrontHeavy", kCrash},
    {"ImpactSideLight", kCrash},  {"ImpactSideMedium", kCrash},  {"ImpactBackLight", kCrash},
    {"ImpactBackMedium", kCrash}, {"Debris1", kScrape},          {"Debris2", kScrape},
    {"Debris3", kScrape},         {"Debris4", kScrape},          {"Bump", kBump},
    {"BumpShort", kBump},         {"SurfaceHitUp", kBump},       {"SurfaceHitRough", kScrape},
    {"ScrapeLayer", kScrape},     {"Crunch", kCrash},            {"ScrapeLoop", kScrape},
    {"LongLanding", kBump},       {"Crumple", kCrash},           {"Tear", kScrape},
};
constexpr uint32_t kListCount = sizeof kLists / sizeof kLists[0];
constexpr uint32_t kHeaderBytes = 12;
// Sample nibbles of 1/8 (shift 0): the loud hits reach 0.8.
constexpr uint32_t kShift = 0;

} // namespace collision_sound_data

std::vector<float> CrashSamples()
{
    SoundNoise noise{0x1F2E3D4Cu};
    std::vector<float> s(kCrashFrames);
    float phase = 0.0f;
    for (uint32_t i = 0; i < kCrashFrames; ++i)
    {
        const float t = float(i) / float(kCollisionSoundRate);
        const float fall = std::exp(-t / 0.06f);
        const float hz = 60.0f + 60.0f * std::exp(-t / 0.1f);
        // The pitch changes with time, so the phase is summed step by step; the first step is 2 pi
        // * 120 / 48000, about 0.016 radians.
        phase += kSoundTwoPi * hz / float(kCollisionSoundRate);
        // By the last frame `fall` is about e^-5, or 0.007, so the cut at 0.3 s is nearly silent.
        s[i] = kCrashLevel * fall * (0.6f * noise.Next() + 0.6f * std::sin(phase));
    }
    return s;
}

std::vector<float> BumpSamples()
{
    std::vector<float> s(kBumpFrames);
    for (uint32_t i = 0; i < kBumpFrames; ++i)
    {
        const float t = float(i) / float(kCollisionSoundRate);
        const float fall = std::exp(-t / 0.04f);
        // Both pitches are constant, so the phase comes straight from t. Both sines start at zero,
        // and their levels add up to at most 0.85.
        s[i] = fall * (kBumpThumpLevel * std::sin(kSoundTwoPi * kBumpThumpHz * t) +
                       kBumpRingLevel * std::sin(kSoundTwoPi * kBumpRingHz * t));
    }
    return s;
}

std::vector<float> ScrapeSamples()
{
    SoundNoise noise{0x5A5A1234u};
    std::vector<float> s(kScrapeFrames);
    float held = 0.0f;
    for (uint32_t i = 0; i < kScrapeFrames; ++i)
    {
        // Frame 0 draws too, so the initial zero is never heard. At 48000 frames a second this
        // makes 12000 new values a second, with no fade.
        if (i % 4 == 0)
            held = noise.Next();
        s[i] = kScrapeLevel * held;
    }
    return s;
}

std::vector<Resource> BuildMetalCarSoundResources()
{
    using namespace collision_sound_data;
    std::vector<DefinitionField> fields;
    for (uint32_t i = 0; i < kListCount; ++i)
        fields.push_back({StringCrc32(kLists[i].name), FieldType::kList | FieldType::kResourceHandle, 1,
                          kHeaderBytes * i, 8});
    // The data must have room for all 21 headers, 252 bytes, before any list is added, as the
    // elements are appended behind it. With the 16-byte head that ends at 268, so the first handle
    // goes to 272.
    FieldRecord record("MetalCarSounds", kDefinition, kHeaderBytes * kListCount, NumberedIdOf(kMetalCarSoundsNumber));
    for (uint32_t i = 0; i < kListCount; ++i)
        record.HandleList(kHeaderBytes * i, {kLists[i].sound});
    return {DefinitionResource(kDefinition, fields), record.Get(),
            BuildWaveEntry(kCrash, 0, CrashSamples(), kCollisionSoundRate, 1.0f, kShift),
            BuildWaveEntry(kBump, 0, BumpSamples(), kCollisionSoundRate, 1.0f, kShift),
            BuildWaveEntry(kScrape, 0, ScrapeSamples(), kCollisionSoundRate, 1.0f, kShift)};
}
} // namespace WorldData
