#include "tools/world_data/audio_data.h"

#include "audio/audio_global_data.h"
#include "tools/world_data/bundle_bytes.h"

namespace WorldData
{
namespace audio_data
{
constexpr uint32_t kPlainType = 0x80;
constexpr uint32_t kHeadBytes = 56;
constexpr uint32_t kSpecialZoneSite = 32;
constexpr uint32_t kZoneListSite = 40;

Resource Environment(const std::string& name, const float (&values)[10])
{
    Resource r{name, kPlainType, 0, {}, {}, {}, {}};
    r.main.assign(sizeof values, 0);
    for (uint32_t i = 0; i < 10; ++i)
        PutF32(r.main, i * 4, values[i]);
    return r;
}
} // namespace audio_data

Bundle BuildAudioGlobalBundle()
{
    using namespace audio_data;
    // No impulse responses come with the test world: the four entries stay none, as do the two
    // output words.
    Resource global{kAudioGlobalResource, kPlainType, 0, {}, {}, {}, {}};
    global.main.assign(kHeadBytes + 16, 0);
    Put32(global.main, kZoneListSite, kHeadBytes);
    Put32(global.main, kZoneListSite + 4, 1);
    global.imports = {{"AudioTunnel", kSpecialZoneSite, true},
                      {"AudioZoneOpenRoad", kHeadBytes, true, NumberedIdOf(kOpenRoadZoneNumber)},
                      {"AudioOpenRoad", kHeadBytes + 8, true}};

    Resource zone{"AudioZoneOpenRoad", kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    zone.id = NumberedIdOf(kOpenRoadZoneNumber);
    return {kAudioGlobalBundle,
            false,
            {global, zone, Environment("AudioOpenRoad", kOpenRoadEnvironment),
             Environment("AudioTunnel", kTunnelEnvironment)}};
}

std::vector<Bundle> BuildMixerBundles()
{
    using namespace audio_data;
    // The root's fields end with the delay record's pointer at 0x188.
    constexpr uint32_t kRootNumber = 105068;
    constexpr uint32_t kRootBytes = 0x190;
    Resource root{"MixerRoot", kPlainType, 0, std::vector<uint8_t>(kRootBytes, 0), {}, {}, {}};
    root.id = NumberedIdOf(kRootNumber);
    Resource global{"MixerGlobal", kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    Resource music{"MixerMusic", kPlainType, 0, std::vector<uint8_t>(16, 0), {}, {}, {}};
    return {{"SOUND/MIXER_CHANNELS.BIN", false, {root}},
            {"SOUND/GLOBAL.BIN", false, {global}},
            {"SOUND/MUSIC.BIN", false, {music}}};
}

bool WriteAudioData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, {BuildAudioGlobalBundle()}, error);
}
} // namespace WorldData
