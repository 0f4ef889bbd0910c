#pragma once
// The racer's pursuit rules: it detects its own busts (a cop's touch countdown, a stop next to a
// cop or a roadblock, a crash after a cop hit it) and asks the busting manager for them, reacts
// to this frame's busts and takedowns, earns the racer's bounty, and for the local player runs the
// escape cooldown with its sound, bar and messages and a short window after each pursuit in which
// it cannot be pursued.
#include <cstdint>

#include "gamelogic/pursuit/pursuit_roles.h"

class RacerRole : public PursuitRole
{
public:
    // Bounty reasons.
    static constexpr uint32_t kBountyPursuitStart = 224513;
    static constexpr uint32_t kBountyEscapedLast = 224509;
    static constexpr uint32_t kBountyEscapedOne = 224516;
    static constexpr uint32_t kBountyCooldown = 411794;
    static constexpr uint32_t kBountyTopSpeed = 204565;
    static constexpr uint32_t kBountyCloseCall = 224653;
    static constexpr uint32_t kBountyCloseCallOver = 411792;
    static constexpr uint32_t kBountyTakedown = 389204;
    static constexpr uint32_t kBountyTraffic = 204497;
    static constexpr uint32_t kEventBounty[5] = {675206, 675207, 675208, 675209, 675210};
    // The fixed rules.
    static constexpr float kStoppedSpeed = 10.0f;
    static constexpr float kStoppedCopDistance = 40.0f;
    static constexpr float kStoppedSeconds = 2.0f;
    static constexpr float kRoadblockDistance = 20.0f;
    static constexpr float kRoadblockSeconds = 5.0f;
    static constexpr float kTopSpeed = 150.0f;
    static constexpr float kCloseCallSpeed = 55.0f;
    // Compared with the squared distance.
    static constexpr float kCloseCallDistanceSquared = 150.0f;
    static constexpr float kCrashCreditSeconds = 2.0f;
    static constexpr float kLocalCopCreditDistance = 60.0f;
    static constexpr float kPursuitImmunitySeconds = 4.0f;
    static constexpr float kBustImmunitySeconds = 2.0f;
    static constexpr float kBustRequestSeconds = 0.5f;
    static constexpr float kBountySeconds = 1.0f;
    static constexpr float kCountdownRanOut = -1.0f;

    void Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler) override;
    void Shutdown() override;
    uint32_t IsCopRole() const override { return 0; }
    void OnPursuitStarted(int32_t) override {}
    void OnPursuitEnded(int32_t, int32_t) override {}
    void OnCooldownCancelled(int32_t) override {}

    virtual void UpdateBounty();
    virtual void SetWaitingForSequence() { waitingForSequence = 1; }
    virtual void ClearWaitingForSequence() { waitingForSequence = 0; }
    virtual void OnBusted(int32_t cop);
    virtual void OnBustSequenceOver();
    virtual int32_t CheckStoppedBust(float) { return -1; }
    virtual int32_t CheckRoadblockBust(float) { return -1; }

    // --- fields after the role's, in order ---
    float bustCountdown[kSlots] = {};
    int64_t bustRequestTimer = 0;
    int64_t speedTimer = 0;
    int64_t closeCallTimer = 0;
    int64_t clearTimer = 0;
    uint8_t busted = 0;
    uint8_t waitingForSequence = 0;
    uint8_t closeCallDone = 1;
    // The end of this bust's sequence has been handled; a racer that stays busted (the local one,
    // or one without a respawn) waits on without handling it again.
    uint8_t bustSequenceOver = 0;

protected:
    // The waiting steps shared by both Updates; true when the frame ends there.
    bool WaitForSequences();
    void DetectBusts();
    void ScanTakedowns();
    void GrantTrafficBounty();
    void RequestBustBy(int32_t buster);
    bool IsAIWithRespawn() const;
};

class LocalRacerRole final : public RacerRole
{
public:
    static constexpr uint32_t kMessageCooldown = 224659;
    static constexpr uint32_t kMessageCooldownKept = 224865;
    static constexpr uint32_t kMessageCooldownCancelled = 224663;
    static constexpr uint64_t kCooldownSound = 437345;
    static constexpr float kHandlerBustImmunitySeconds = 5.0f;

    void Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler) override;
    void Update() override;
    void OnPursuitStarted(int32_t cop) override;
    void OnPursuitEnded(int32_t cop, int32_t reason) override;
    void OnCooldownCancelled(int32_t cop) override;
    void OnBusted(int32_t cop) override;
    void OnBustSequenceOver() override;
    int32_t CheckStoppedBust(float dt) override;
    int32_t CheckRoadblockBust(float dt) override;

    // --- its fields, in order ---
    uint8_t notBustedBy[kSlots] = {1, 1, 1, 1, 1, 1, 1, 1};
    int64_t escapeClock = 0;
    int64_t immunityTimer = 0;
    float roadblockBustTime = 0.0f;
    float stoppedBustTime = 0.0f;
    uint8_t wasInPursuit = 0;
    uint8_t cooldownRunning = 0;
    int32_t cooldownSound = kNoHandle;
    int32_t cooldownMessage = kNoHandle;

private:
    void StepPursuitEndImmunity();
    void StepCooldown();
    void StepImmunity();
    void EndCooldownDisplay();
    bool MayStartCooldown() const;
    // The stopped and roadblock busts do not run: no active car, out of action, online or in a
    // hard stop.
    bool IsExcludedFromStopBusts() const;
};

class AIRacerRole final : public RacerRole
{
public:
    void Update() override;
};
