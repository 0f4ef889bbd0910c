#pragma once
// The wheels' road rumble and surface sounds: a rumble value per wheel from gradient noise over
// the contact point, a rolling loop per wheel and sound layer that follows the surface under the
// wheel, bumps when the surface changes and impacts when the noise rises. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "vehicle/vehicle_engine_sound.h"

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
struct VehicleWheel;

// The sound of one surface for one layer, as loaded: its variants and how they are shaped.
struct SurfaceSoundRecord
{
    // Identifies the record; a slot compares these to tell a new surface sound.
    uint32_t id[2] = {};
    SoundSampleList loops;
    SoundSampleList bumps;
    SoundSampleList impacts;
    // The speed ratio at which the loop reaches full volume.
    float referenceSpeedRatio = 1.0f;
    float pitchLow = 1.0f;
    float pitchHigh = 1.0f;
    float impactPitch = 0.0f;
    float impactVolume = 0.0f;
};
static_assert(sizeof(SurfaceSoundRecord) == 52);

// One surface of the surface table: its grip value first, its rumble and its two layers' sounds.
struct WheelSurfaceRecord
{
    float grip = 1.0f;
    float rumbleValue = 0.0f;
    float rumbleFrequency = 0.0f;
    float rumbleAmplitude = 0.0f;
    Ptr32<const SurfaceSoundRecord> layers[2];
};
static_assert(sizeof(WheelSurfaceRecord) == 24);

struct WheelSurfaceTable
{
    Ptr32<const WheelSurfaceRecord> records;
    uint32_t count = 0;

    // The surface of an index; null past the table.
    const WheelSurfaceRecord* Find(uint32_t index) const
    {
        return records && index < count ? &records.Get()[index] : nullptr;
    }
};

// What the surface sounds read of the vehicle's attributes.
struct WheelSurfaceAttributes
{
    // Scales the mean surface rumble value.
    float rumbleScale = 1.0f;
    // The speed (m/s) at which the surface sounds reach their full speed ratio.
    float soundSpeedScale = 1.0f;
};

class WheelSurfaceSounds
{
public:
    static constexpr uint32_t kWheels = 4;
    static constexpr uint32_t kLayers = 2;
    static constexpr float kCrossfade = 0.3333f;
    static constexpr float kRumbleLowSpeed = 20.0f;
    static constexpr float kRumbleFullSpeed = 60.0f;
    static constexpr float kImpactThreshold = 0.4f;

    struct Slot
    {
        uint32_t record[2] = {};
        uint32_t loopVoice = 0;
        uint32_t oneShotVoice = 0;
        uint8_t armed = 0;
    };

    // The identifier of the silent impact sound, shared by every vehicle.
    static uint32_t& SharedNoSoundId();

    void Construct();
    void Bind(const WheelSurfaceTable* table, const WheelSurfaceAttributes* attributes, int32_t wheels,
              VoicePool* firstPool, VoicePool* pool);
    void Reset();
    // speed in m/s; noiseScale scales the contact point for the impact noise. lod is not read.
    void Step(float dt, float speed, float noiseScale, const KoMathVPU::Vector4& position,
              VehicleWheel* const wheels[kWheels], uint32_t lod, bool allWheels);

    KoMathVPU::Vector4 GetWheelRumble(uint32_t wheel) const;
    // sqrt of the mean of the squared rumble values, in all lanes.
    KoMathVPU::Vector4 GetRumbleLevel() const;
    KoMathVPU::Vector4 GetSurfaceGrip(uint32_t wheel) const;
    int32_t SetVoicePools(VoicePool* first, VoicePool* second);
    // Both voices of every wheel stop; the pools are forgotten.
    int32_t ClearVoicePools();
    bool IsSoundDriven() const { return voicePool != nullptr && secondPool != nullptr; }

    Slot slots[kWheels * kLayers];
    float bumpCooldown = 0.0f;
    // x 1.0 after a reset, y the mean surface rumble value times the attribute scale.
    KoMathVPU::Vector4 surfaceValues{};
    float rumble[kWheels] = {};
    float surfaceGrip[kWheels] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t wheelCount = 4;
    uint32_t noSoundId = 0;
    const WheelSurfaceTable* surfaceTable = nullptr;
    const WheelSurfaceAttributes* attributes = nullptr;
    VoicePool* voicePool = nullptr;
    VoicePool* secondPool = nullptr;
    uint32_t loopCounter = 0;
    uint32_t bumpCounter = 0;
    uint32_t impactCounter = 0;
    // Play arguments per wheel and layer (the wheel's emitter words).
    uint32_t emitterWords[kWheels][kLayers][2] = {};

private:
    void StopSlot(Slot& slot);
    void StepLayer(uint32_t wheel, uint32_t layer, const WheelSurfaceRecord& surface, const VehicleWheel& w,
                   float speed, float noiseScale);
    uint32_t Start(const SoundSampleList& list, uint32_t& counter, uint32_t wheel, uint32_t layer,
                   const VehicleWheel& w);
};
