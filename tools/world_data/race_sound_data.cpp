/*
 * Makes the samples of the pass-by and ambience sounds and gathers them with the engine, weapon,
 * helicopter, speech and song resources into the race's sound bundles. The samples are computed as
 * floats and passed to BuildWaveEntry with their rate and shift; the other banks come from their
 * own builders.
 */
#include "tools/world_data/race_sound_data.h"

#include "tools/world_data/helicopter_sound_data.h"
#include "tools/world_data/weapon_sound_data.h"
#include "tools/world_data/sound_sample_bytes.h"
#include "tools/world_data/speech_data.h"
#include "tools/world_data/ui_sound_data.h"

#include <cmath>

namespace WorldData
{
std::vector<float> PassbySamples()
{
    std::vector<float> s(kPassbyFrames);
    for (uint32_t i = 0; i < kPassbyFrames; ++i)
    {
        // A raised sine over the whole sound: silent at both ends, the peak in the middle.
        const float swell = 0.5f - 0.5f * std::cos(kSoundTwoPi * float(i) / float(kPassbyFrames));
        // 19200 frames at 48000 a second last 0.4 s and hold 132 whole periods of 330 Hz. The
        // swell is 0 at frame 0 and 1 at frame 9600.
        s[i] = kPassbyPeak * swell * std::sin(kSoundTwoPi * float(kPassbyToneHz) * float(i) / float(kSoundRate));
    }
    return s;
}

std::vector<float> AmbienceSamples()
{
    std::vector<float> s(kAmbienceFrames);
    // The generator starts from the same seed on each call.
    SoundNoise noise{0x2545F491u};
    for (float& v : s)
        v = kAmbienceLevel * noise.Next();
    return s;
}

std::vector<Bundle> BuildRaceSoundDataSet()
{
    // The two engines differ only in name and waves per cycle: at 6000 rpm they sound 300 Hz and
    // 550 Hz.
    return {
        {kCompetitorSoundsBundle,
         false,
         {BuildEngineSoundEntry(kRacerEngineEntry, kRacerEngineWavesPerCycle),
          BuildEngineSoundEntry(kCopEngineEntry, kCopEngineWavesPerCycle)}},
        {kPassbyBundle,
         false,
         {BuildWaveEntry("PassbySwell", NumberedIdOf(kPassbySoundNumber), PassbySamples(), kSoundRate, 1.0f, 1)}},
        {kAmbienceBundle,
         false,
         {BuildWaveEntry("OpenRoadAmbience", NumberedIdOf(kOpenRoadZoneNumber), AmbienceSamples(), kSoundRate, 1.0f,
                         kAmbienceShift)}},
        {kWeaponSoundBundle, false, BuildWeaponSoundResources()},
        {kHelicopterSoundBundle, false, BuildHelicopterSoundResources()},
        {kSpeechEventsBundle, true, BuildSpeechEventResources()},
        {kRoadSpeechBundle, true, BuildRoadSpeechResources()},
        BuildSongsBundle(),
    };
}

bool WriteRaceSoundData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildRaceSoundDataSet(), error);
}
} // namespace WorldData
