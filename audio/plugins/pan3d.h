#pragma once
// The spatialiser of the 3D sound layer: a mono voice over a stereo, quad, 5.1 or 7.1 output,
// from one direct and up to 32 indirect paths that a producer describes in settings records.
// Every path reads the voice's recent signal from one shared delay line at its own, gliding
// delay, runs through its own low-pass (the direct one also through a proximity shelf) and is
// panned onto the speaker circle. One record is consumed per update period, and delays and gains
// move linearly from the previous record's values to the new ones across the period.
#include <cstdint>

#include "audio/core/plugin.h"
#include "audio/core/speaker_geometry.h"
#include "audio/dsp/iir_filters.h"

namespace ko::audio::core
{
struct Pan3D : PlugIn
{
    static constexpr uint32_t kMaxIndirectPaths = 32;
    static constexpr uint32_t kMaxPositioned = 7;
    static constexpr uint32_t kSettingsSlots = 4;
    static constexpr uint32_t kRingEntries = 3;
    static constexpr uint32_t kInternalBytes = 4096;
    static constexpr int32_t kJumpFrames = 64;
    static constexpr uint32_t kMinDelaySamples = 256;

    enum ConstructorIndex : uint32_t
    {
        kMaxDelay = 0,
        kMaxIndirect = 1,
        kFrontAngle = 2,
        kRearAngle = 3,
        kFarRearAngle = 4,
        kConstructorCount = 5,
    };
    enum Event : uint32_t
    {
        kEventApplyDspSettings = 0,
        kEventStop = 1,
    };
    enum PathFlags : uint32_t
    {
        kPathJump = 1,
        kPathEnabled = 2,
    };
    enum RenderState : uint32_t
    {
        kIdle = 0,
        kOneRecord = 1,
        kTwoRecords = 2,
        kRunning = 3,
        kStarved = 4,
        kStarvedOne = 5,
        kStarvedTwo = 6,
    };
    enum SlotState : uint8_t
    {
        kSlotIdle = 0,
        kSlotActive = 1,
        kSlotFading = 2,
    };
    enum OutputState : uint8_t
    {
        kOutputSilent = 0,
        kOutputActive = 1,
        kOutputFading = 2,
    };

    struct PathSettings
    {
        float direction; // degrees clockwise from straight ahead
        float distance;  // 1 on the speaker circle
        float gain;
        float cutoff; // Hz; 0 silences the path
        float delay;  // seconds
        float jumpRate; // delay change per sample on a jump; 0 for none
        uint32_t flags;
    };
    struct alignas(16) DSPSettings
    {
        uint16_t version; // indirect paths carry a distance from 4 on
        uint16_t unused;
        float updatePeriod; // seconds
        float centreLevel;
        PathSettings direct;
        float proximityGain;
        PathSettings indirect[kMaxIndirectPaths];
    };

    struct PathSlot
    {
        BiquadState lowPass;
        BiquadCoefficients lowPassCoefficients;
        float gainStep[kMaxPositioned];
        float gain[kMaxPositioned];
        int32_t gainRampLeft;
        float targetDelay;
        float currentDelay;
        float delayChange; // per sample
        int32_t delayRampLeft;
        uint8_t outputState[kMaxPositioned];
        uint8_t state;
    };
    struct DirectSlot : PathSlot
    {
        BiquadState shelf;
        BiquadCoefficients shelfCoefficients;
    };

    ValueCell values[1]; // master level
    SpeakerGeometry geometry;
    float rate;
    float reciprocalRate; // the rate the reciprocal was taken of
    float inverseRate;
    float maxDelaySeconds;
    uint8_t* block;
    float* scratch; // three 256-sample buffers
    float* ring;
    DSPSettings* settings; // kSettingsSlots records
    DirectSlot* directSlots; // 2
    PathSlot* indirectSlots; // 2 per path
    uint32_t blockBytes;
    uint32_t maxIndirect;
    uint32_t maxDelaySamples;
    uint32_t ringSize;
    uint32_t writePosition;
    uint32_t positioned; // outputs on the circle: the output count less the LFE
    int32_t countdown;
    int32_t remainder;
    uint32_t renderState;
    uint32_t lastState;
    uint8_t currentDirect;
    uint8_t writeIndex;
    uint8_t readIndex;
    uint8_t entrySlot[kRingEntries];
    uint8_t entryReadSlot[kRingEntries];
    uint8_t entryFull[kRingEntries];
    uint8_t overrun;
    // maxIndirect selector bytes (the current slot of each indirect path) and as many spare
    // bytes follow the instance.

    uint8_t* Selectors() { return reinterpret_cast<uint8_t*>(this + 1); }

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static void OnRelease(PlugIn* instance);
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // The speaker angles of instances built without constructor parameters.
    static void SetDefaultFrontSpeakerAngle(float degrees);
    static void SetDefaultRearSpeakerAngle(float degrees);
    static void SetDefaultFarRearSpeakerAngle(float degrees);

    // Mixer side: what the event's commands do.
    void ReceiveRecord(const DSPSettings& record);
    void StopAll();
    // The delay in samples a path of t seconds is read at.
    float DelaySamples(float seconds) const;
};

// The update period in samples for a period in seconds: the integer nearest to period x rate +
// 0.5, ties to even.
int32_t Pan3DUpdatePeriod(float seconds, float rate);
// Periods in multiples of 16 samples, the rounding error carried in remainder.
int32_t Pan3DCountdown(int32_t period, int32_t& remainder);
// The second-order low-pass at a normalised cutoff and the 1 kHz proximity shelf of gain.
void Pan3DDesignLowPass(BiquadCoefficients& c, float normalisedCutoff);
void Pan3DDesignShelf(BiquadCoefficients& c, float rate, float gain);
} // namespace ko::audio::core
