#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "vehicle/network_extrapolator.h"
#include "vehicle/vehicle_engine_sound.h"

class LinearArena;
class PhysicsJobSet;
class VehiclePhysicsObject;
class VehicleSimWorld;
struct CollisionWorld;
struct IslandManager;

// A competitor's engine sound channel, keyed to the vehicle that drives it: its engine, distortion,
// equaliser and submix voices and its vehicle physics voices. 80 bytes with 32-bit pointers; the
// fields keep that order.
struct CompetitorEngineChannel
{
    const void* vehicle = nullptr;
    EngineVoice* engineVoices[2] = {};
    uint32_t engineVoiceCount = 0;
    SubmixVoice* distortionVoices[2] = {};
    uint32_t distortionVoiceCount = 0;
    SubmixVoice* eqVoices[2] = {};
    uint32_t eqVoiceCount = 0;
    SubmixVoice* submixVoice = nullptr;
    // Room for six, so the active flag falls at byte 76 with 32-bit pointers.
    SoundVoice* physicsVoices[6] = {};
    uint32_t physicsVoiceCount = 0;
    SoundVoice* physicsVoice = nullptr;
    uint8_t active = 0;

    void Reset() { *this = CompetitorEngineChannel{}; }
};

// The player's engine sound voices (five engine voices, two distortion, two equaliser, three
// delay-line voices and the submix), then the loops voice; the audio module's engine settings go
// with them to the player car's sound set-up.
struct PlayerEngineSound
{
    EngineVoiceLists voices;
    SoundVoice* loopsVoice = nullptr;
    const SoundTuning* soundTuning = nullptr;
    const AudioDelaySettings* delaySettings = nullptr;

    // The counts and the submix and loops voices cleared.
    void Reset()
    {
        voices.layerVoiceCount = voices.distortionVoiceCount = voices.eqVoiceCount =
            voices.delayLineVoiceCount = 0;
        voices.submixVoice = nullptr;
        loopsVoice = nullptr;
    }
};
