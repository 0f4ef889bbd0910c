#pragma once
// The sound banks a race loads beside the player's engine: the other cars' engines, the pass-by
// sound, the open road's ambience, and the weapon, helicopter, speech and song banks, which the
// test world fills only as far as their readers look. Every sample is made here, as the engine
// recording is.
#include <cstdint>
#include <vector>

#include "tools/world_data/audio_data.h"
#include "tools/world_data/music_data.h"
#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kCompetitorSoundsBundle[] = "VEHICLES/COMPETITORSOUNDS.BNDL";
constexpr char kPassbyBundle[] = "SOUND/PASSBY.BNDL";
constexpr char kAmbienceBundle[] = "SOUND/AMBIENCES.BNDL";
constexpr char kWeaponSoundBundle[] = "GAMELOGIC/WEAPONSOUND.BNDL";
constexpr char kHelicopterSoundBundle[] = "GAMELOGIC/HELICOPTERSOUNDS.BNDL";
constexpr char kSpeechEventsBundle[] = "EN_US/SPEECHEVENTS.BNDL";
constexpr char kRoadSpeechBundle[] = "EN_US/ROADSPEECH.BNDL";

// The other cars' engines: the player's recording with other numbers of sine periods a cycle,
// so at r rpm the AI racer sounds r x 6 / 120 Hz and the cop r x 11 / 120 Hz, against the
// player's r x 8 / 120.
constexpr char kRacerEngineEntry[] = "EngineTavriRacer";
constexpr char kCopEngineEntry[] = "EngineTavriCop";
constexpr uint32_t kRacerEngineWavesPerCycle = 6;
constexpr uint32_t kCopEngineWavesPerCycle = 11;

// The pass-by sound, under the number the vehicle world asks for: a 330 Hz tone that swells from
// silence to 0.5 and back over 0.4 s.
constexpr uint32_t kPassbySoundNumber = 265156;
constexpr uint32_t kPassbyToneHz = 330;
constexpr uint32_t kPassbyFrames = 19200;
constexpr float kPassbyPeak = 0.5f;
// The open road's ambience, under the open road zone's number: one second of noise at a level of
// 0.06, in nibbles of 1/64 (shift 3).
constexpr uint32_t kAmbienceFrames = 48000;
constexpr float kAmbienceLevel = 0.06f;
constexpr uint32_t kAmbienceShift = 3;
constexpr uint32_t kSoundRate = 48000;

// The samples the entries encode.
std::vector<float> PassbySamples();
std::vector<float> AmbienceSamples();

std::vector<Bundle> BuildRaceSoundDataSet();
bool WriteRaceSoundData(const std::string& folder, std::string* error);
} // namespace WorldData
