#pragma once
// The sounds of a race car's tyres on the road: a rolling loop and two texture loops chosen by
// the surface under the wheels, two skid loops chosen by the tyres' skid states, a short scrape
// cue after a vehicle contact, all shaped by the skid values, the drift and three slow random
// walks. Runs inside the vehicle world's physics step, main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"
#include "vehicle/noise_generator.h"
#include "vehicle/vehicle_data_record.h"
#include "vehicle/vehicle_engine_sound.h"

#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"
class VehiclePhysicsObject;

// The vehicle's sound set: per use, one word pair for each quality tier 0..2. A voice plays the
// two words of a list entry followed by the set's pair for that use and tier.
struct RoadSoundSet
{
    static constexpr uint32_t kTiers = 3;
    using TierWords = uint32_t[kTiers][2];

    TierWords rolling = {};
    TierWords skidKind1 = {};
    TierWords skidKinds2And3 = {};
    TierWords texture = {};
    TierWords skidKind4 = {};
};
static_assert(sizeof(RoadSoundSet) == 120);

// A road sound record as loaded: six lists of two-word entries.
struct RoadSoundRecord
{
    SoundSampleList textureB;
    SoundSampleList rolling;
    SoundSampleList skidKind1;
    SoundSampleList skidKinds2And3;
    SoundSampleList textureA;
    SoundSampleList skidKind4;
};
static_assert(sizeof(RoadSoundRecord) == 48);

// A surface's sound: the handle of its road sound record, null when the surface has none.
struct RoadSurfaceSoundRecord
{
    DovResource::THandle sound;
};

// How the road sound finds a surface's sound: the surface-sound record of a surface index and
// its quality tier. The world's surface table answers; without one every surface has no sound.
using RoadSurfaceLookup = void (*)(const void* context, uint32_t surfaceIndex, bool lowQuality,
                                   DovResource::THandle* out, uint32_t* tier);
struct RoadSurfaceSource
{
    RoadSurfaceLookup lookup = nullptr;
    const void* context = nullptr;
};
RoadSurfaceSource& GetRoadSurfaceSource();

// One skid loop: two voices that cross-fade when the next sample takes over.
struct CrossfadeLoop
{
    enum : uint32_t
    {
        kIdle = 1,
        kFadingIn = 2,
        kPlaying = 3,
        kFadingOut = 4,
    };
    static constexpr float kFadeIn = 0.2f;
    static constexpr float kCrossfade = 0.4f;
    static constexpr float kFadeOut = 0.2f;
    static constexpr float kBlend = 0.5f;

    // The voices' shared pose and motion while the loop steps.
    struct Motion
    {
        KoMathVPU::Matrix44 pose;
        KoMathVPU::Vector4 velocity;
    };

    void Reset();
    bool HasNext() const { return nextSet != 0; }
    // One step of the state machine with the kind the caller asks for, the level and pitch.
    void Step(VoicePool* pool, const Motion& motion, uint8_t callerKind, const KoMathVPU::Vector4& level,
              const KoMathVPU::Vector4& pitch, float dt);
    void FadeOut();
    void Release(VoicePool* pool);

    uint32_t next[4] = {};
    // x the fade time left, y the last level while playing, z the fade-in length.
    KoMathVPU::Vector4 fade{};
    uint32_t voices[2] = {};
    uint32_t state = kIdle;
    uint8_t nextKind = 0;
    uint8_t kind = 0;
    uint8_t active = 0;
    uint8_t nextSet = 0;

private:
    void Begin(VoicePool* pool, float fadeInLength);
    void Apply(VoicePool* pool, const Motion& motion, float factor, const KoMathVPU::Vector4& level,
               const KoMathVPU::Vector4& pitch);
};

class VehicleRoadSound
{
public:
    static constexpr float kSideWheelRefresh = 0.5f;
    static constexpr float kDriftTimeCap = 2.5f;
    static constexpr float kDriftAngleFull = 35.0f;
    static constexpr float kCueTime = 0.7f;
    static constexpr float kCueStart = 0.71f;
    static constexpr float kVoiceFadeOut = 0.5f;

    void Reset();
    // soundData is the vehicle's engine bank, whose default road sound record stands in for a
    // surface without sound.
    bool Start(VoicePool* loops, VoicePool* voices, const SoundDataRef& soundData, const RoadSoundSet& set);
    bool Stop();
    // contactClass is the car's vehicle contact class of this frame (0, 1 or 2).
    void NoteContact(int32_t contactClass, const KoMathVPU::Vector4& dt);
    void Update(const RoadSoundSet& set, const VehiclePhysicsObject& vehicle, bool lowQuality,
                const KoMathVPU::Vector4& dt);

    CrossfadeLoop skidLoops[2];
    NoiseGenerator::Drift walks[3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}};
    DovResource::THandle surfaceSound;
    uint32_t tier = 0;
    SoundDataRef vehicleSoundData;
    uint32_t rollingVoice = 0;
    uint32_t textureVoiceA = 0;
    uint32_t textureVoiceB = 0;
    uint32_t fadingVoices[3] = {};
    int32_t sideWheels[2] = {0, 2};
    VoicePool* loopPool = nullptr;
    VoicePool* voicePool = nullptr;
    // x the drift time, y the drift amount, w the time since the side wheels were chosen.
    KoMathVPU::Vector4 motion{};
    // x and y 1.0 after a vehicle contact, z the cue timer.
    KoMathVPU::Vector4 contactCue{};
    uint8_t listCounters[3] = {};

    // The surface choice of one update: the chosen handle and tier, and whether it changed.
    bool SelectSurface(const VehiclePhysicsObject& vehicle, bool lowQuality);
    // The road sound record of the current surface, else the vehicle's default; null when
    // neither can be read.
    const RoadSoundRecord* CurrentRecord() const;

private:
    void ResetWalks();
    void UpdateSkids(const RoadSoundSet& set, const VehiclePhysicsObject& vehicle, bool surfaceChanged,
                     const CrossfadeLoop::Motion& motionOfCar, float dt);
    void UpdateRoad(const RoadSoundSet& set, const VehiclePhysicsObject& vehicle, bool surfaceChanged,
                    const CrossfadeLoop::Motion& motionOfCar);
    uint32_t PlayNext(const SoundSampleList& list, uint8_t& counter, const RoadSoundSet::TierWords& words);
};

// The road sound record a handle names, or null when it or one of its lists does not fit the
// resource's bytes.
const RoadSoundRecord* ResolveRoadSoundRecord(const DovResource::THandle& handle);
