#pragma once
// The front end's button sound: a short tone, the UI accept sound the mixer root names, which the
// flow plays when the first player binds a controller on the start screen and the main menu's
// page asks for by number on every button press. It is a sound entry (a Wave resource) stored under its number in the game mode
// sounds, the bundle game logic loads into the sound table at start-up, where the UI's sound
// emitters look a requested sound up by its id.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/audio_data.h"
#include "tools/world_data/world_data.h"

namespace WorldData
{
constexpr char kGameModeSoundsBundle[] = "SOUND/GAMEMODESOUNDS.BIN";
// The sound's number; its id is {number, 0x01000000}, as a page's request builds it.
constexpr uint32_t kMenuButtonSound = kUIAcceptSound;
// The tone: far above the engine's notes, a fifth of a second long, at a level of 0.4.
constexpr uint32_t kButtonToneHz = 1000;
constexpr uint32_t kButtonToneRate = 48000;
constexpr uint32_t kButtonToneFrames = 9600;
constexpr float kButtonToneLevel = 0.4f;
// The entry's gain (word 4) and where its sample starts (word 0, an offset the fix-up makes an
// address).
constexpr float kButtonSoundGain = 1.0f;
constexpr uint32_t kButtonSampleAt = 0x40;

// A sound entry (a Wave resource) stored under `id`: the sample's offset and the gain, then the
// sample: a mono 4-bit ADPCM ("Xas1") sample of one block held in memory, at `rate`, of the whole
// groups of 128 that `samples` fills, each nibble a step of 1 / (8 << shift); with `loop`, a
// sample that plays from its start again at its end.
Resource BuildWaveEntry(const std::string& name, uint64_t id, const std::vector<float>& samples, uint32_t rate,
                        float gain, uint32_t shift, bool loop = false);
// The button's entry, with shift 1.
Resource BuildButtonSoundEntry();
Bundle BuildGameModeSoundsBundle();
} // namespace WorldData
