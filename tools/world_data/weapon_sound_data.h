#pragma once
// The weapons' sounds: GAMELOGIC/WEAPONSOUND.BNDL holds each weapon's start sound as a Wave entry
// in the sound table, under the number its presentation record names (the weapon requests it as a
// UI sound, {number, 0x01000000}). The weapons' definitions name their presentation records (one
// record a weapon, for its own competitor's weapons and for the others') in WEAPONS.BNDL. Every
// sound is made here:
//   the spike strips: a rattle of 16 clicks of 3 kHz, 25 ms apart, the cop's a fifth lower;
//   the helicopter: a radio call, a burst of noise then two beeps of 1200 and 900 Hz.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kWeaponSoundBundleName[] = "GAMELOGIC/WEAPONSOUND.BNDL";
constexpr uint32_t kWeaponSoundRate = 48000;
constexpr uint32_t kWeaponSoundFrames = 24000;
// The start sounds' numbers: the racer's spike strip, the cop's, the helicopter.
constexpr uint32_t kRacerSpikeStripSound = 590811;
constexpr uint32_t kCopSpikeStripSound = 261211;
constexpr uint32_t kHelicopterCallSound = 224811;
constexpr float kSpikeStripClickHz = 3000.0f;
constexpr float kCopSpikeStripClickHz = 2000.0f;
constexpr float kHelicopterBeepHz[2] = {1200.0f, 900.0f};

// A presentation record of 96 bytes whose start sound (the word at 32) is `sound`, not positional.
Resource WeaponPresentationRecord(const std::string& name, uint32_t sound);
std::vector<float> SpikeStripSamples(float clickHz);
std::vector<float> HelicopterCallSamples();
std::vector<Resource> BuildWeaponSoundResources();
} // namespace WorldData
