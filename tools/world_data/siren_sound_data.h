#pragma once
// The police car's siren: the siren sound record its engine banks name (at byte 152), with its
// horn and pattern lists, each entry a record whose words at 32 and 36 are the handle of the sound
// it plays, and the two sounds, synthesised here:
//   the wail (every pattern): a tone sweeping between kSirenLowHz and kSirenHighHz and back, a
//     sine of the sweep over kSirenSweepSeconds, looped;
//   the horn: two tones of kSirenHornHz together for a third of a second.
// The record is a plain resource of its own: its lists' words are offsets from its start, their
// entries handles the loader writes.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kSirenSoundRecord[] = "PoliceSiren";
constexpr uint32_t kSirenRate = 24000;
constexpr float kSirenLowHz = 1450.0f;
constexpr float kSirenHighHz = 2050.0f;
constexpr float kSirenSweepSeconds = 2.0f;
constexpr float kSirenLevel = 0.6f;
constexpr float kSirenHornHz[2] = {420.0f, 530.0f};
constexpr uint32_t kSirenHornFrames = 8064;

// The wail's frequency at t seconds into its loop.
float SirenWailHz(float t);
std::vector<float> SirenWailSamples();
std::vector<float> SirenHornSamples();
// The sounds, their entry records and the siren record, each before what imports it; the record
// is named kSirenSoundRecord.
std::vector<Resource> BuildSirenSoundResources();
} // namespace WorldData
