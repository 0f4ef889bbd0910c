#pragma once
// The police helicopter's sound bank, GAMELOGIC/HELICOPTERSOUNDS.BNDL: a data instance of the
// bank's definition whose chop and rotor lists and howl and wash fields hold the addresses of
// voice records inside it (the loader's fix-up of instance fields resolves them), each voice
// record a data instance of the voice definition: the handle of its sound ("Wave") and its
// audible range. Every sound loops and is made here:
//   chop list: the mid chop (a 90 Hz thud 14 times a second) and the low chop (55 Hz, 7 times);
//   rotor list: the close rotor (a 220 Hz hum with its third harmonic) and the far rotor (noise
//     swelling 14 times a second);
//   howl: a steady 660 Hz tone beating slowly against 664 Hz; wash: a bed of noise.
#include <cstdint>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kHelicopterSoundBankName[] = "HelicopterSoundBank";
// The weapons manager asks for the bank by the number the audio data names for it; the audio data
// names none, so the number is 0 (as for the speed sounds), and the bank lies under that number.
constexpr uint32_t kHelicopterSoundBankNumber = 0;
constexpr uint32_t kHelicopterSoundRate = 48000;
// Each sound is one second long, a whole number of chop periods, so its loop does not click.
constexpr uint32_t kHelicopterSoundFrames = 48000;
constexpr float kHelicopterBladeHz = 14.0f;
constexpr float kHelicopterHowlHz = 660.0f;
constexpr float kHelicopterRotorHz = 220.0f;
// The voices in the bank's order: mid chop, low chop, close rotor, far rotor, howl, wash; their
// audible ranges in metres.
constexpr uint32_t kHelicopterVoices = 6;
constexpr float kHelicopterVoiceRanges[kHelicopterVoices] = {400.0f, 500.0f, 150.0f, 600.0f, 300.0f, 80.0f};

std::vector<float> HelicopterVoiceSamples(uint32_t voice);
// The bank's definition, the voice definition, the bank, and the six sounds.
std::vector<Resource> BuildHelicopterSoundResources();
} // namespace WorldData
