#pragma once
// One competitor's nitrous as the HUD binds it: the reserve, the boost and overdrive states, two
// cycling signals and a pulse for the gauge, and the running totals of the feats that earn
// nitrous. Every frame it also shows and withdraws the nitrous feedback messages, reports the
// finished feats to the scoring, and plays and fades the boost sound. The pursuit reporter holds
// eight, one per competitor slot. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "core/time/game_clock.h"

struct GameLogicModuleData;
class UIMessageQueue;
namespace DovBinding
{
class BindingManager;
}

namespace NitrousHudWorld
{
// The boost sounds and event of the nitrous audio record.
struct BoostAudio
{
    uint32_t copSound = 0;
    uint32_t racerSound = 0;
    uint64_t boostEvent = 0;
};

struct Links
{
    // The named feedback queue; null when there is none.
    UIMessageQueue* (*queue)(GameLogicModuleData* module, const char* name) = nullptr;
    // The nitrous audio record of the current HL bundle slot; false when there is none.
    bool (*boostAudio)(BoostAudio& out) = nullptr;
    // The two words a sound is routed by: the active camera's for the local player, the audio
    // module's for the others.
    uint64_t (*routing)(bool local) = nullptr;
    // The car is registered in the vehicle world and active there.
    bool (*carAudible)(int32_t car) = nullptr;
    void (*postSoundEvent)(uint32_t event, uint32_t value, uint32_t flag, uint32_t channel) = nullptr;
    // A finished drift (metres), oncoming run (metres) or slipstream run (seconds) to the
    // scoring's streaks.
    void (*reportStreak)(GameLogicModuleData* module, uint32_t kind, float value) = nullptr;
    void (*playSpeech)(GameLogicModuleData* module, uint32_t event, int32_t speaker) = nullptr;
};

Links& GetLinks();
Links DefaultLinks();
void ResetLinks();
} // namespace NitrousHudWorld

struct NitrousViewModel
{
    static constexpr const char* kType = "NitrousViewModel";
    static constexpr uint32_t kKinds = 11;
    static constexpr int32_t kNoHandle = 0x7fffffff;
    static constexpr uint32_t kFullSpeech = 818007;
    static constexpr float kFullEpsilon = 1.5258789e-5f;
    static constexpr float kCopFade = 1.0f;
    static constexpr float kRacerFade = 0.25f;
    static constexpr float kQuietest = 0.45f;
    // The boost sound's request priority.
    static constexpr uint32_t kBoostSoundPriority = 8;
    static constexpr uint32_t kEventChannel = 2;
    // The minimum display time of each kind's message, seconds.
    static constexpr float kDisplaySeconds[kKinds] = {1, 1, 1, 1, 1, 1, 1, 2, 2, 1, 1};

    void Construct(GameLogicModuleData* owner, uint32_t slot);
    static void RegisterBindingType(DovBinding::BindingManager& manager);
    void Update();

    // The fraction of the current cycle of the interval (index + 1) ms over the boosting time,
    // and over the time nitrous was available.
    float Signal(uint32_t index) const { return Cycle(usingTime, index); }
    float ReadySignal(uint32_t index) const { return Cycle(availableTime, index); }

    GameLogicModuleData* module = nullptr;
    uint32_t competitorIndex = 0;
    float amount = 0.0f;
    float highest = 0.0f;
    uint8_t isEnabled = 0;
    uint8_t usingNitrous = 0;
    uint8_t inOverdrive = 0;
    uint8_t wasUsing = 0;
    uint8_t wasFull = 0;
    uint8_t isAvailable = 0;
    uint8_t isReady = 0;
    int64_t usingTime = 0;
    int64_t availableTime = 0;
    int64_t pulsePhase = 0;
    float readyPulse = 0.0f;
    int32_t boostSound = kNoHandle;
    float fadeTime = 0.0f;
    float volume = 1.0f;
    int32_t messageHandles[kKinds] = {};
    MicrosecondTimer messageTimers[kKinds];
    uint8_t wasEarning[kKinds] = {};
    int64_t slipstreamTime = 0;
    float shortcutDistance = 0.0f;
    float driftDistance = 0.0f;
    float oncomingDistance = 0.0f;
    uint32_t nearMissCount = 0;
    uint32_t oncomingNearMissCount = 0;
    // A drift, oncoming or slipstream run that ended while its message still showed: it is
    // reported once the streak is over (the message timed out), so a resumed run scores once.
    uint8_t streakPending[kKinds] = {};

private:
    static float Cycle(int64_t microseconds, uint32_t index);
    void UpdateFeats(float dt);
    void UpdateBoostSound(float dt);
    void StopBoostSound();
    // True once when a run of the kind has ended and its streak is over.
    bool EndStreak(uint32_t kind, bool e, bool started, bool ended);
};
