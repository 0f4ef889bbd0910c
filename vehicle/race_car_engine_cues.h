#pragma once
// The race car's drivetrain sound cues: the engine speed smoothed for the engine-sound object,
// throttle-lift pops and one shift cue and one re-engage cue per gear change, played from the
// car's vehicle sound bank. Main simulation thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"

class PowertrainController;
#include "audio/module/voice_pool.h"
#include "audio/voices/sample_voices.h"

// A list of sound ids in the bank.
struct RaceCarCueList
{
    Ptr32<const uint32_t> ids;
    uint32_t count = 0;

    bool IsEmpty() const { return count == 0 || !ids; }
};
static_assert(sizeof(RaceCarCueList) == 8);

// The cue part of the car's vehicle sound bank, as loaded.
struct RaceCarSoundBank
{
    uint32_t engineIdleSound = 0;
    uint32_t layerStartSound = 0;
    RaceCarCueList pops;
    RaceCarCueList upshift;
    RaceCarCueList downshift;
    RaceCarCueList reengage;
    float cueGain = 1.0f;
    // The suspension bumps, and the engine layers' bands of the forward and the reverse set
    // (RaceCarEngineBand entries).
    RaceCarCueList bumps;
    RaceCarCueList forwardBands;
    RaceCarCueList reverseBands;
};

// One engine-speed band of a layer set: from its threshold up, the on-load half plays the first
// sound and the off-load half the second.
struct RaceCarEngineBand
{
    float threshold = 0.0f;
    uint32_t onLoadSound = 0;
    uint32_t offLoadSound = 0;
};
static_assert(sizeof(RaceCarEngineBand) == 12);

// The engine-speed bands of a layer set: n bands with a lower engine-speed threshold each. 0 with
// two bands or fewer, else the largest i in 1..n-2 whose next band's threshold is not above the
// engine speed.
int32_t FindBand(const float* thresholds, int32_t count, float engineSpeed);

struct RaceCarEngineCues
{
    static constexpr uint32_t kMaxPops = 4;
    static constexpr uint32_t kMaxCues = 2;
    static constexpr float kPopRpm = 4000.0f;
    static constexpr float kPopFallTime = 0.1f;
    static constexpr float kPopFallAmount = 0.6f;

    // Rises by 0.05 of the difference, falls at once.
    void SmoothEngineSpeed(const KoMathVPU::Vector4& engineSpeed);
    // u = max(load - 0.3, 0) / 0.7 x 0.9 through a raised sine: 0 up to 0.3, 0.5(1 - cos(pi u)).
    static float ShapeLoad(float load);
    void UpdatePops(float dt, const PowertrainController& powertrain, float engineRpm, VoicePool* pool,
                    const RaceCarSoundBank* bank, const uint32_t listenerWords[2]);
    // Shift and re-engage cues; the live ones follow the chassis at bank gain x level.
    void UpdateCues(const PowertrainController& powertrain, VoicePool* pool, const RaceCarSoundBank* bank,
                    float level, const KoMathVPU::Matrix44& chassisPose,
                    const KoMathVPU::Vector4& chassisVelocity, const uint32_t listenerWords[2]);
    // Every pop and cue voice stops; the detector starts over.
    void Stop(VoicePool* pool);

    KoMathVPU::Vector4 smoothedEngineSpeed{};
    uint32_t popVoices[kMaxPops] = {};
    uint32_t popVoiceCount = 0;
    uint32_t popBankIndex = 0;
    KoMathVPU::Vector4 popFallTime{};
    KoMathVPU::Vector4 popFallAmount{};
    KoMathVPU::Vector4 previousThrottleDemand{};
    uint32_t shiftVoices[kMaxCues] = {};
    uint32_t shiftVoiceCount = 0;
    uint8_t shiftLatchA = 0;
    uint8_t shiftLatchB = 0;
};
