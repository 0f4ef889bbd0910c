#pragma once
// The cop's pursuit rules: which racers it spots (and so starts pursuits with), how each pursued
// racer leaves and re-enters range (cooldown, cooldown cancelled, escape), what this frame's
// busts and takedowns mean for it, its bounty, and for the local player the HUD messages and the
// pursuit-start bar; an AI cop is moved back near the race after a bust or a takedown.
#include <cstdint>

#include "gamelogic/pursuit/pursuit_roles.h"

class CopRole : public PursuitRole
{
public:
    static constexpr uint32_t kSpeechRacerOutOfRange = 695926;
    // Bounty reasons.
    static constexpr uint32_t kBountyPursuitStart = 224519;
    static constexpr uint32_t kBountyAssist = 224522;
    static constexpr uint32_t kBountyBust = 618144;
    static constexpr uint32_t kBountyCooldownCancelled = 204493;
    static constexpr uint32_t kBountyTopSpeed = 204567;
    static constexpr uint32_t kBountyCloseChase = 224650;
    static constexpr uint32_t kEventBounty[5] = {675196, 675197, 675198, 675199, 675200};
    static constexpr float kCrashCheckSeconds = 0.5f;
    static constexpr float kCrashCreditSeconds = 2.0f;

    void Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler) override;
    void Shutdown() override;
    uint32_t IsCopRole() const override { return 1; }
    void OnPursuitStarted(int32_t racer) override;
    void OnPursuitEnded(int32_t, int32_t) override {}
    void OnCooldownCancelled(int32_t) override {}

    virtual int64_t GetRelocationTime() const { return 0; }
    virtual void UpdateSpotting();
    virtual void OnRacerOutOfRange(int32_t racer);
    virtual void ClearOutOfRange(int32_t racer);
    virtual void StartPursuitWith(int32_t racer);
    virtual void EndPursuitWith(int32_t racer);
    virtual void OnBustedRacer(int32_t racer);
    virtual void OnBustSequenceOver();
    virtual void OnTakenDown();
    virtual void OnTakedownOver();
    virtual void OnCooldownCancelledFor(int32_t racer);
    virtual void OnRacerEscaped(int32_t racer);

    // --- fields after the role's, in order ---
    uint8_t outOfRange[kSlots] = {};
    int64_t reacquireTimer[kSlots] = {};
    int64_t outOfRangeTime[kSlots] = {};
    int64_t spotTime[kSlots] = {};
    int64_t crashCheckTimer = 0;
    uint8_t takenDown = 0;
    uint8_t bustPending = 0;

protected:
    // The steps of an Update, shared by both classes.
    void CheckPursuits();
    void ScanBustPairs();
    void CreditCrash();
    bool PassesRangeTest(int32_t racer, const PursuitTuning& tuning) const;
    bool PassesContactTest(int32_t racer) const;
    // The spotting loop; the candidate it found, -1 none.
    int32_t Spot(const PursuitTuning& tuning);
};

class LocalCopRole final : public CopRole
{
public:
    static constexpr uint32_t kMessageFastTarget = 224643;
    static constexpr uint32_t kMessageTarget = 224694;
    static constexpr uint32_t kMessageTargetLeftRange = 224658;
    static constexpr uint32_t kMessageTargetOutOfRange = 224863;
    static constexpr uint32_t kMessageCooldownCancelled = 224662;
    static constexpr uint32_t kMessageEscaped = 204491;
    static constexpr float kBountySeconds = 2.0f;
    static constexpr float kTopSpeed = 150.0f;
    static constexpr float kChaseSpeed = 55.0f;
    static constexpr float kCloseDistance = 150.0f;
    static constexpr float kProgressChange = 0.1f;

    void Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler) override;
    void Shutdown() override;
    void Update() override;
    void OnPursuitStarted(int32_t racer) override;
    void OnPursuitEnded(int32_t racer, int32_t reason) override;
    void UpdateSpotting() override;
    void OnRacerOutOfRange(int32_t racer) override;
    void ClearOutOfRange(int32_t racer) override;
    void StartPursuitWith(int32_t racer) override;
    void OnBustedRacer(int32_t racer) override;
    void OnBustSequenceOver() override;
    void OnCooldownCancelledFor(int32_t racer) override;
    void OnRacerEscaped(int32_t racer) override;

    // --- its fields, in order ---
    float lastSentProgress[kSlots] = {};
    uint8_t bustedRacers[kSlots] = {};
    int64_t proximityTimer = 0;
    int64_t speedTimer = 0;
    int32_t outOfRangeMessage = kNoHandle;

private:
    void UpdateCooldownBar(const PursuitTuning& tuning) const;
    void UpdatePursuitStartBar(const PursuitTuning& tuning);
    void GrantSpeedBounty();
};

class AICopRole final : public CopRole
{
public:
    static constexpr float kFarFromPlayer = 500.0f;
    static constexpr float kPlacementClearance = 250.0f;
    static constexpr float kPlacementDistance = 250.0f;
    static constexpr float kFinishMargin = 100.0f;
    static constexpr float kMostSideSpan = 3.0f;
    static constexpr const char* kPostBustFunction = "PursuitRace_OnPostBustCop";
    static constexpr const char* kPostBustTable = "Primitive";
    // The AI drive-request kinds the cop pushes.
    static constexpr uint32_t kDriveAfterTakedown = 9;
    static constexpr uint32_t kDriveBust = 10;
    static constexpr uint32_t kDriveAfterBust = 11;
    static constexpr uint32_t kDriveAfterRelocation = 12;
    // Relocation states.
    static constexpr int32_t kRelocationIdle = -1;
    static constexpr int32_t kRelocationWanted = 0;
    static constexpr int32_t kRelocationPlaced = 1;

    void Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler) override;
    void Update() override;
    // An AI cop keeps no other state of a pursuit's start, but a racer it had lost and now
    // chases again is in range once more.
    void OnPursuitStarted(int32_t racer) override;
    int64_t GetRelocationTime() const override { return relocationTimer; }
    void OnBustedRacer(int32_t racer) override;
    void OnBustSequenceOver() override;

    // --- its fields, in order ---
    int64_t relocationTimer = 0;
    int32_t relocationState = kRelocationIdle;

private:
    void BeginRelocation(float delaySeconds);
    void StepRelocation();
    bool TryPlacement();
    void CheckRelocationTriggers();
    void CheckFarFromPlayer() const;
};
