#include "tools/world_data/siren_sound_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/sound_sample_bytes.h"
#include "tools/world_data/ui_sound_data.h"

#include <cmath>

namespace WorldData
{
namespace siren_sound_data
{
constexpr uint32_t kPlainType = 0x80;
// The record: the horn, alternate and pattern lists {entries, count}, then the end cue's two
// words; the entries' handles follow it.
constexpr uint32_t kRecordBytes = 32;
constexpr uint32_t kHornList = 0, kPatternList = 16;
constexpr uint32_t kEntrySoundAt = 32;
constexpr uint32_t kEntryBytes = 48;

Resource EntryRecord(const std::string& name, const std::string& sound)
{
    Resource r{name, kPlainType, 0, std::vector<uint8_t>(kEntryBytes, 0), {}, {}, {}};
    r.imports.push_back({sound, kEntrySoundAt, true});
    return r;
}
} // namespace siren_sound_data

float SirenWailHz(float t)
{
    const float middle = 0.5f * (kSirenLowHz + kSirenHighHz), swing = 0.5f * (kSirenHighHz - kSirenLowHz);
    return middle - swing * std::cos(kSoundTwoPi * t / kSirenSweepSeconds);
}

std::vector<float> SirenWailSamples()
{
    // The phase is the frequency's integral, so the loop closes on itself: the middle frequency
    // makes whole periods over the sweep, the swing's term returns to its start.
    const uint32_t frames = uint32_t(kSirenSweepSeconds * float(kSirenRate));
    const float middle = 0.5f * (kSirenLowHz + kSirenHighHz), swing = 0.5f * (kSirenHighHz - kSirenLowHz);
    std::vector<float> s(frames);
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / double(kSirenRate);
        const double phase = double(middle) * t - double(swing) * double(kSirenSweepSeconds) / double(kSoundTwoPi) *
                                                      std::sin(double(kSoundTwoPi) * t / double(kSirenSweepSeconds));
        s[i] = kSirenLevel * float(std::sin(double(kSoundTwoPi) * phase));
    }
    return s;
}

std::vector<float> SirenHornSamples()
{
    std::vector<float> s(kSirenHornFrames);
    for (uint32_t i = 0; i < kSirenHornFrames; ++i)
    {
        const float t = float(i) / float(kSirenRate);
        s[i] = 0.5f * kSirenLevel *
               (std::sin(kSoundTwoPi * kSirenHornHz[0] * t) + std::sin(kSoundTwoPi * kSirenHornHz[1] * t));
    }
    return s;
}

std::vector<Resource> BuildSirenSoundResources()
{
    using namespace siren_sound_data;
    const std::string record = kSirenSoundRecord;
    std::vector<Resource> out;
    out.push_back(BuildWaveEntry(record + "Wail", 0, SirenWailSamples(), kSirenRate, 1.0f, 0, true));
    out.push_back(BuildWaveEntry(record + "Horn", 0, SirenHornSamples(), kSirenRate, 1.0f, 0));
    out.push_back(EntryRecord(record + ".Wail", record + "Wail"));
    out.push_back(EntryRecord(record + ".Horn", record + "Horn"));
    // One horn entry and one pattern entry (every pattern plays the last entry there is), no
    // alternate list, no end cue.
    Resource r{record, kPlainType, 0, std::vector<uint8_t>(kRecordBytes + 16, 0), {}, {}, {}};
    Put32(r.main, kHornList, kRecordBytes);
    Put32(r.main, kHornList + 4, 1);
    Put32(r.main, kPatternList, kRecordBytes + 8);
    Put32(r.main, kPatternList + 4, 1);
    r.imports = {{record + ".Horn", kRecordBytes, true}, {record + ".Wail", kRecordBytes + 8, true}};
    out.push_back(std::move(r));
    return out;
}
} // namespace WorldData
