#pragma once
// The race cars' collision sounds: the metal-car sound data the race-car module loads from
// SOUND/MetalCar.bndl under its number, a record of its own definition whose fields are lists of
// sound handles, one list for each kind of hit, debris layer, bump, surface layer, scrape,
// landing, crumple and tear, and the sounds they name, each a Wave entry in the same bundle.
// Every sound is made here: a crash is a burst of noise over a falling thump, a bump a short low
// thump with a high metallic ring, the scrape a band of rough noise.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr uint32_t kMetalCarSoundsNumber = 248001;
constexpr uint32_t kCollisionSoundRate = 48000;
// The crash: 0.3 s of noise at 0.5 falling by 1/e every 60 ms, over a thump that falls from
// 120 Hz to 60 Hz.
constexpr uint32_t kCrashFrames = 14400;
constexpr float kCrashLevel = 0.5f;
// The bump: 0.2 s, a 150 Hz thump at 0.5 and a ring of 2400 Hz at 0.35, both falling by 1/e
// every 40 ms.
constexpr uint32_t kBumpFrames = 9600;
constexpr float kBumpRingHz = 2400.0f;
constexpr float kBumpRingLevel = 0.35f;
constexpr float kBumpThumpHz = 150.0f;
constexpr float kBumpThumpLevel = 0.5f;
// The scrape: 0.5 s of noise at 0.25 whose every sample is held for four.
constexpr uint32_t kScrapeFrames = 24000;
constexpr float kScrapeLevel = 0.25f;

std::vector<float> CrashSamples();
std::vector<float> BumpSamples();
std::vector<float> ScrapeSamples();

// The metal-car data's definition, its record (under the module's number) and the three sounds.
std::vector<Resource> BuildMetalCarSoundResources();
} // namespace WorldData
