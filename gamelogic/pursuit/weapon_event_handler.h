#pragma once
// The weapon-event handler of a competitor, beside its pursuit role: it fires the competitor's
// weapons (from the controller for the local player, from the AI driver's wishes for AI), turns
// the weapons manager's per-frame queues of spawned, hit and expired weapons into bounty, HUD
// messages, online reports and speech, applies the effects of being hit (spike strips, EMP,
// jammer), keeps the racer's bust immunity, respawns the local car after a bust and plays the
// situational speech. Main thread only; the pursuit manager owns it.
#include <cstdint>

#include "core/math/vector.h"
#include "gamelogic/pursuit/pursuit_manager.h"

struct GameLogicModuleData;
class PursuitRole;
class WeaponDefinition;

// Where a weapon type's HUD message ids lie in the definition's HUD message records.
namespace WeaponHudMessage
{
constexpr uint32_t kRivalUses = 32;
constexpr uint32_t kHitBy = 40;
constexpr uint32_t kMiss = 44;
constexpr uint32_t kHit = 48;
constexpr uint32_t kAvailable = 52;
constexpr uint32_t kUses = 56;
constexpr uint32_t kExpired = 60;
} // namespace WeaponHudMessage

class WeaponEventHandler
{
public:
    static constexpr uint32_t kTypes = 12;
    static constexpr float kEmpSeconds[3] = {6.0f, 10.0f, 14.0f};
    static constexpr float kEmpDamage[3] = {0.2f, 0.3f, 0.4f};
    static constexpr float kEmpWreckDamage = 0.9f;
    static constexpr float kEmpFeedbackSeconds = 3.0f;
    static constexpr const char* kEmpTrigger = "EMPSmack";
    static constexpr uint32_t kEmpClassSound = 3;
    static constexpr float kSpikeSeconds = 5.0f;
    static constexpr float kBurstSeconds = 0.5f;
    static constexpr float kFireCooldownSeconds = 2.0f;
    static constexpr uint32_t kSpikeSequence = 590048;
    static constexpr uint32_t kHelicopterSpikeSequence = 590053;
    static constexpr const char* kSpikeResetTrigger = "SpikeStripReset";
    static constexpr float kStillSpeedSquared = 0.01f;
    static constexpr float kRecoveryDegrees = 75.0f;
    static constexpr float kRecoveryDistance = 5.0f;
    static constexpr uint32_t kJammedByCopSpeech = 695931;
    static constexpr uint32_t kJammingSpeech = 695913;
    static constexpr float kRespawnSpeed = 50.0f;
    static constexpr uint32_t kRespawnFlags = 70;
    static constexpr uint32_t kRespawnTrafficOption = 1;
    // The spike strip's drop behind the car and its throw.
    static constexpr float kDropBehind = 1.7f;
    static constexpr float kDropRaise = 0.2f;
    static constexpr float kDropThrow = 20.0f;
    // The helicopter's place behind the car and the roadblock's placement range.
    static constexpr float kHelicopterBehind = 50.0f;
    static constexpr float kRoadblockRange = 600.0f;
    static constexpr int32_t kNoRacePosition = 99;
    // Hints, reports, messages and speech.
    static constexpr uint32_t kFirstWeaponHint = 618578;
    static constexpr uint32_t kOwnSpikeMessage = 222074;
    static constexpr float kRecentHitSeconds = 1.0f;
    static constexpr uint32_t kPursuitMusic = 232450;
    static constexpr float kDamageAudioLevel = 0.91f;
    static constexpr uint32_t kDamageSound = 267194;
    static constexpr uint32_t kDamageSoundChannel = 3;
    static constexpr uint32_t kRoadblockMissAchievement = 39;
    // Weapon types.
    static constexpr uint32_t kHelicopter = 1;
    static constexpr uint32_t kCopEmp = 2;
    static constexpr uint32_t kRacerSpikeStrip = 3;
    static constexpr uint32_t kCopSpikeStrip = 4;
    static constexpr uint32_t kOverdrive = 5;
    static constexpr uint32_t kRacerEmp = 6;
    static constexpr uint32_t kJammer = 8;
    static constexpr uint32_t kRoadBlock = 9;
    static constexpr uint32_t kHelicopterSpikeStrip = 11;

    virtual void Init(int32_t c, GameLogicModuleData* owner, PursuitRole* pursuitRole);
    virtual void Shutdown();
    virtual void Update();
    virtual void EndAllPursuits();
    virtual void Respawn(const PursuitOptions::Respawn& settings);
    virtual void OnWeaponHit(uint32_t type, int32_t victim, int32_t owner, bool success, int32_t level,
                             int32_t target);
    virtual void OnHitByWeapon(uint32_t type, int32_t owner, int32_t level);
    virtual void OnWeaponLaunched(uint32_t type, int32_t owner);
    virtual void OnWeaponExpired(uint32_t type, int32_t owner, int32_t target);

    // Fires the weapon of the type as this competitor, then uses it up.
    void FireWeapon(uint32_t type);

    // --- fields in order ---
    GameLogicModuleData* module = nullptr;
    uint32_t competitor = 0;
    PursuitRole* role = nullptr;
    float spikeTimer = 0.0f;
    float dropTimer = 0.0f;
    int32_t pendingDrops = 0;
    uint32_t spikeFeedback = 0;
    float empElapsed = 0.0f;
    float empTimer = 0.0f;
    int32_t empAttacker = -1;
    float empDuration = 0.0f;
    int32_t empLevel = -1;
    uint8_t empFeedbackStarted = 0;
    float jammerTimer = 0.0f;
    int32_t jammerAttacker = -1;
    float bustImmunity = 0.0f;
    int32_t lastHitter = -1;
    int32_t lastRoad = -1;
    uint8_t damagedSpoken = 0;
    uint8_t outOfActionSpoken = 0;
    uint8_t flagBSpoken = 0;
    uint8_t hintArmed = 0;
    uint8_t hintShown = 0;

protected:
    WeaponEventHandler() = default;
    ~WeaponEventHandler() = default;

    // The steps every handler's Update runs.
    void CommonStep();
    void SpeechStep();
    void WeaponStep(float dt);
    void StepDrops(float dt);
    void ReadQueues();
    void StepHint();
    void EmpHit(int32_t owner, int32_t level);
    void IssueEmpFeedback();
    void StepEmp(float dt);
    void StepJammer(float dt);
    void StepSpike(float dt);
    void DropSpikeStrip();

    // What the steps read.
    int32_t Self() const { return int32_t(competitor); }
    int32_t CarOf(int32_t c) const;
    bool IsLocal() const;
    bool IsCop(int32_t c) const;
    bool IsValid(int32_t c) const;
    bool IsOnline() const;
    bool IsEliminated(int32_t c) const;
    float Recharge(int32_t c, uint32_t type) const;
    WeaponDefinition Definition(uint32_t type) const;
    // The HUD message id at that offset of the type's records, as the game (online or not) picks it.
    uint32_t HudMessage(uint32_t type, uint32_t offset) const;
    // A message with group "Pursuit" to the named queue, its "cop"/"racer" names and, when
    // given, the "weapon" name text; false when the id is 0 or the queue is missing or full.
    bool PushMessage(const char* queue, uint32_t definition, int32_t cop = -1, int32_t racer = -1,
                     int32_t weaponName = -1) const;
    void Speak(uint32_t event, int32_t speaker, int32_t other) const;
    void GrantBounty(uint32_t reason) const;
    // The event of that name in the type's speech table played for this competitor.
    void SpeakWeapon(uint32_t type, const char* name, int32_t other) const;
    void Report(uint32_t message, int32_t player1, int32_t player2) const;
    void RequestWeapon(uint32_t type, const KoMathVPU::Vector4* position = nullptr,
                       const KoMathVPU::Vector4* direction = nullptr, const KoMathVPU::Vector4* velocity = nullptr,
                       int32_t target = -1) const;
    // The reset planner's placement along the road with the handlers' flags 70.
    void ResetAlongRoad(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& direction, float speed,
                        float distance, uint32_t trafficOption) const;
    int32_t ChooseHelicopterTarget() const;
    int32_t ChooseRoadblockTarget() const;
};

class LocalWeaponEventHandler final : public WeaponEventHandler
{
public:
    void Init(int32_t c, GameLogicModuleData* owner, PursuitRole* pursuitRole) override;
    void Shutdown() override;
    void Update() override;
    void EndAllPursuits() override;
    void Respawn(const PursuitOptions::Respawn& settings) override;
    void OnWeaponHit(uint32_t type, int32_t victim, int32_t owner, bool success, int32_t level,
                     int32_t target) override;
    void OnHitByWeapon(uint32_t type, int32_t owner, int32_t level) override;
    void OnWeaponLaunched(uint32_t type, int32_t owner) override;
    void OnWeaponExpired(uint32_t type, int32_t owner, int32_t target) override;

    uint8_t ready[kTypes] = {};
    uint8_t blocked[kTypes] = {};
    uint8_t pursuitMusic = 0;
    uint8_t damageAudio = 0;
    uint8_t announced[kTypes] = {};

private:
    void WeaponInput();
    void Announce(uint32_t type);
    bool IsBlocked(uint32_t type) const;
    void StepPursuitMusic();
    void StepDamageAudio();
};

class AIWeaponEventHandler final : public WeaponEventHandler
{
public:
    void Init(int32_t c, GameLogicModuleData* owner, PursuitRole* pursuitRole) override;
    void Update() override;
    void OnWeaponHit(uint32_t type, int32_t victim, int32_t owner, bool success, int32_t level,
                     int32_t target) override;
    void OnWeaponLaunched(uint32_t type, int32_t owner) override;
    void OnWeaponExpired(uint32_t type, int32_t owner, int32_t target) override;

    uint8_t hitByLocalPlayer[kTypes] = {};

private:
    void WeaponUse();
};
