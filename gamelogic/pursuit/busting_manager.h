#pragma once
// The busting manager: turns a bust or takedown of one competitor by another into game state. It
// queues bust requests from scripts, the pursuit rules and the network, checks that a bust may
// be taken, records the frame's busts, marks both participants as in a bust sequence, plays the
// bust sequence when the viewed competitor takes part, and publishes the last bust as the root
// "Bust". It also owns the hard-stop state of crashed cars. Main thread only.
#include <cstdint>

#include "app/modules/manager_call_log.h"
#include "core/math/vector.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

class NetworkMessage;
struct Competitor;
struct GameLogicModuleData;

// A bust: victim first, aggressor second.
struct BustPair
{
    int32_t victim = -1;
    int32_t aggressor = -1;
    bool operator==(const BustPair& o) const { return victim == o.victim && aggressor == o.aggressor; }
};

// A fixed list of bust pairs.
template <uint32_t Capacity> struct BustPairList
{
    static constexpr uint32_t kCapacity = Capacity;
    // False when the list is full.
    bool Append(const BustPair& p)
    {
        if (count >= Capacity)
            return false;
        pairs[count++] = p;
        return true;
    }
    bool Contains(const BustPair& p) const
    {
        for (uint32_t i = 0; i < count && i < Capacity; ++i)
            if (pairs[i] == p)
                return true;
        return false;
    }
    // The first pair leaves; the others move up.
    void PopFront()
    {
        for (uint32_t i = 1; i < count && i < Capacity; ++i)
            pairs[i - 1] = pairs[i];
        if (count > 0)
            --count;
    }
    BustPair pairs[Capacity] = {};
    uint32_t count = 0;
};

// A crashed car's hard stop (hard_stop.cpp runs it).
struct HardStopBlock
{
    KoMathVPU::Vector4 stopPosition{};
    KoMathVPU::Vector4 stopDirection{};
    float stopDistance = 0.0f;
    float timer = 0.0f;
    uint8_t inProgress = 0;
    uint8_t resetDone = 0;
    // A remote car's vehicle is marked crashed; refreshed every frame.
    uint8_t crashed = 0;
};

class BustingManager
{
public:
    static constexpr const char* kType = "BustingManager";
    static constexpr const char* kRootName = "Bust";
    static constexpr int32_t kSlots = 8;
    static constexpr int64_t kBustTimerUs = 5000000;
    static constexpr uint32_t kDeferredCapacity = 6;
    static constexpr uint32_t kFrameBustCapacity = 8;
    static constexpr uint32_t kTransforms = 12;
    static constexpr float kNoCameraPlane = 999.0f;
    // The sequence states.
    static constexpr uint32_t kIdle = 0;
    static constexpr uint32_t kStartRequested = 1;
    static constexpr uint32_t kPlaying = 2;
    static constexpr uint32_t kFinished = 3;
    // The speech of a bust, and the award of a local cop's first bust of a racer.
    static constexpr uint32_t kCopBustSpeech = 695896;
    static constexpr uint32_t kAIVictimCopSpeech = 744127;
    static constexpr uint32_t kAIVictimRacerSpeech = 744194;
    static constexpr uint32_t kLocalVictimCopSpeech = 744195;
    static constexpr uint32_t kLocalVictimRacerSpeech = 744200;
    static constexpr uint32_t kFirstBustAward = 4;
    // The record the results sequences are read from, and the load states.
    static constexpr uint32_t kResultsRecord = 590928;
    static constexpr uint32_t kLoaded = 3;

    // The twelve bound transforms, in their order.
    enum TransformIndex : uint32_t
    {
        kTransform,
        kTransformProjected,
        kTransformSpeederMovement,
        kTransformRacerRoad,
        kTransformRacerNearestRoad,
        kTransformRacerFinalStatic,
        kTransformRacerFinalStaticLook,
        kTransformVictimRoadCentre,
        kTransformVictimRoadVerge,
        kTransformTrucking,
        kTransformVictim,
        kTransformAggressor,
    };

    void Init(GameLogicModuleData* owner);
    // Acquires the results-sequence record once the module's data may be asked for.
    bool Load();
    void Update();
    // The bust camera's transforms (bust_camera.cpp): at the start of a sequence, each frame it
    // plays, and the late step that reads the scene probe's answer.
    void ComputeStartTransforms(int32_t aggressor);
    void UpdateTransforms();
    void UpdateFinalStatic();
    void UpdateImpactShake();
    void UpdateSequenceEntities();
    bool IsShutdownDone() const
    {
        ManagerCallLog::Record("Busting", "IsShutdownDone");
        return true;
    }
    void Release()
    {
        ManagerCallLog::Record("Busting", "Release");
        module = nullptr;
    }
    // Messages 15 and 16; both are marked handled.
    void HandleMessage(NetworkMessage& message);
    void OnCompetitorJoined(int32_t competitor, int32_t)
    {
        ManagerCallLog::Record("Busting", "OnCompetitorJoined", uint64_t(int64_t(competitor)));
    }

    void RequestBust(int32_t aggressor, int32_t victim);
    void ProcessBustRequests();
    void RegisterBust(int32_t aggressor, int32_t victim);
    void StartBustSequence(int32_t victim, int32_t aggressor);
    void UpdateBustSequence();
    void UpdateBustTimers();
    // The hard stops of crashed cars (hard_stop.cpp).
    void UpdateHardStops();
    void UpdateHardStop(int32_t c);
    void StartHardStop(int32_t c, bool world);
    void EndHardStop(int32_t c);

    bool IsBustSequenceInProgress(int32_t c) const
    {
        if (c < 0 || c >= kSlots)
            return false;
        const bool inSequence = sequenceState != kIdle && sequencePair.count != 0 &&
                                (sequencePair.pairs[0].victim == c || sequencePair.pairs[0].aggressor == c);
        return inSequence || bustTimers[c] > 0;
    }
    // For the viewed competitor, whether its crash sequence plays; for the others, the flag.
    bool IsHardStopInProgress(int32_t c) const;
    // Whether a killer blow between the two may wreck: always with the local competitor, else by
    // the two sides' flag. Inline: the vehicle world's damage rule asks it through the module's
    // published state.
    bool CanKillerBlowWreck(bool firstIsLocal, bool firstIsCop, bool secondIsLocal, bool secondIsCop) const
    {
        if (firstIsLocal || secondIsLocal)
            return true;
        if (firstIsCop)
            return (secondIsCop ? copOnCop : copOnRacer) != 0;
        return (secondIsCop ? racerOnCop : racerOnRacer) != 0;
    }
    void SetKillerBlowFlags(bool copCop, bool racerCop, bool copRacer, bool racerRacer)
    {
        copOnCop = copCop ? 1 : 0;
        racerOnCop = racerCop ? 1 : 0;
        copOnRacer = copRacer ? 1 : 0;
        racerOnRacer = racerRacer ? 1 : 0;
    }
    void ClearBustTimer(int32_t c)
    {
        ManagerCallLog::Record("Busting", "ClearBustTimer", uint64_t(int64_t(c)));
        if (c >= 0 && c < kSlots)
            bustTimers[c] = 0;
    }
    void ClearFrameBusts()
    {
        ManagerCallLog::Record("Busting", "ClearFrameBusts");
        frameBusts.count = 0;
    }
    void ResetLists()
    {
        sequencePair.count = 0;
        frameBusts.count = 0;
        pendingRequest.count = 0;
        deferred.count = 0;
    }
    // The last bust's competitors while they are active, else null.
    const Competitor* GetLastBustVictim() const;
    const Competitor* GetLastBustAggressor() const;
    // Frame bust i, null past the count.
    const BustPair* GetFrameBust(uint32_t i) const { return i < frameBusts.count ? &frameBusts.pairs[i] : nullptr; }

    // --- members in their order ---
    GameLogicModuleData* module = nullptr;
    KoMathVPU::Matrix44 transforms[kTransforms] = {};
    uint8_t bustedRacerStopped = 0;
    uint8_t victimHitCameraPlane = 0;
    float victimImpactShake = 0.0f;
    uint8_t copOnCop = 0;
    uint8_t racerOnCop = 0;
    uint8_t copOnRacer = 0;
    uint8_t racerOnRacer = 0;
    float cameraPlaneDistance = kNoCameraPlane;
    float truckingDistance = 0.0f;
    BustPairList<1> sequencePair;
    BustPairList<kFrameBustCapacity> frameBusts;
    BustPairList<1> pendingRequest;
    BustPairList<kDeferredCapacity> deferred;
    uint32_t sequenceState = kIdle;
    int32_t lastBustSpeeder = -1;
    int32_t lastBustCop = -1;
    uint32_t lastBustDescription = 0;
    uint32_t lastBustVerb = 0;
    int64_t bustTimers[kSlots] = {};
    uint32_t loadState = 0;
    ResourceAcquireList acquireList;
    DovResource::THandle sequenceSet = {};
    DovResource::THandle resultsSequence = {};
    uint32_t requestedSequenceSet = 0;
    int32_t victimStrike = 0;
    int32_t aggressorStrike = 0;
    uint32_t returnTrigger = 0;
    // The return trigger fired: the sequence hands control back early.
    uint8_t returnTriggerActive = 0;
    HardStopBlock hardStops[kSlots];

private:
    void Defer(const BustPair& pair);
    bool IsBusy(int32_t c) const;
    void PlaySpeech(uint32_t event, int32_t speaker, int32_t subject);
    void FinishSequence();
    void RegisterBindings();
};
