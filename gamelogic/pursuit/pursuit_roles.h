#pragma once
// The pursuit roles: every competitor this machine simulates (the local player and the AI
// drivers, never a remote player) gets a pursuit role, carrying its side's pursuit rules, and a
// weapon-event handler beside it. The pursuit manager owns both, builds them when a competitor
// needs them, rebuilds them when it changes side, updates them each frame while the pursuit rules
// run and destroys them when the competitor loses its car or leaves. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "gamelogic/pursuit/pursuit_manager.h"
#include "gamelogic/pursuit/weapon_event_handler.h"

struct Competitor;
struct GameLogicModuleData;
struct RoleHost;
class BustingManager;
class CompetitorsManager;
class DrivingFactsManager;
class PlayerStatusManager;
class WeaponEventHandler;

// The roles' microsecond timers: set from seconds, counted down by one frame of simulated time.
namespace RoleTimers
{
int64_t FromSeconds(float seconds);
// One frame down; true when the timer has run out.
bool CountDown(int64_t& timer);
double ToSeconds(int64_t us);
} // namespace RoleTimers

// The tuning of the pursuit rules, read by field-name hash from the pursuit rule parameters; 0
// for a field the record does not have.
struct PursuitTuning
{
    static constexpr uint32_t kPursuitRadius = 0x46F2153B;
    static constexpr uint32_t kSpottingTime = 0x1B8FAEE9;
    static constexpr uint32_t kSpottingRange = 0x3A5E6EB4;
    static constexpr uint32_t kReacquireRange = 0xD3E70CE2;
    static constexpr uint32_t kReacquireTime = 0x59D3A994;
    static constexpr uint32_t kEscapeTime = 0x2ECB5FCB;
    static constexpr uint32_t kBustSpeed = 0x964104F0;
    static constexpr uint32_t kContactCountdown = 0xFD988C6F;
    static constexpr uint32_t kBustRadius = 0x838B1B46;

    // The radius is an integer field; the others are reals.
    int32_t pursuitRadius = 0;
    float spottingTime = 0.0f;
    float spottingRange = 0.0f;
    float reacquireRange = 0.0f;
    float reacquireTime = 0.0f;
    float escapeTime = 0.0f;
    float bustSpeed = 0.0f;
    float contactCountdown = 0.0f;
    float bustRadius = 0.0f;

    static PursuitTuning Read(const PursuitManager* pursuit);
};

// The root of the role classes; only Init is its own.
class PursuitRole
{
public:
    static constexpr int32_t kSlots = 8;
    static constexpr int32_t kNoHandle = 0x7FFFFFFF;
    // Speeds (miles per hour) and distances of the rules.
    static constexpr float kMilesPerHour = 0.44704f;

    virtual void Init(int32_t c, GameLogicModuleData* owner, WeaponEventHandler* eventHandler);
    virtual void Shutdown() = 0;
    virtual void Update() = 0;
    virtual uint32_t IsCopRole() const = 0;
    virtual void OnPursuitStarted(int32_t other) = 0;
    virtual void OnPursuitEnded(int32_t other, int32_t reason) = 0;
    virtual void OnCooldownCancelled(int32_t other) = 0;

    GameLogicModuleData* module = nullptr;
    WeaponEventHandler* handler = nullptr;
    uint32_t competitor = 0;

protected:
    PursuitRole() = default;
    ~PursuitRole() = default;

    // What the rules read, each null (or empty) without the module.
    int32_t Self() const { return int32_t(competitor); }
    CompetitorsManager* Competitors() const;
    PursuitManager* Pursuit() const;
    PlayerStatusManager* Status() const;
    BustingManager* Busting() const;
    DrivingFactsManager* Facts() const;
    RoleHost* Host() const;
    const Competitor* Active(int32_t c) const;
    int32_t CarOf(int32_t c) const;
    int32_t LocalIndex() const;
    bool IsOnline() const;
    bool IsBustSequenceInProgress(int32_t c) const;
    bool IsHardStopInProgress(int32_t c) const;
    // The competitor's car is active (and has a race car).
    bool IsCarActive(int32_t c) const;
    bool IsCarLoaded(int32_t c) const;
    bool IsCarCrashed(int32_t c) const;
    bool IsCarPhysical(int32_t c) const;
    // Signed: negative when the car moves backwards; 0 without a car.
    float GetCarSpeed(int32_t c) const;
    KoMathVPU::Vector4 GetCarPosition(int32_t c) const;
    // The driving-facts distance; negative when either has no active car.
    float Distance(int32_t a, int32_t b) const;
    // The competitor's own active pursuit record, null when none.
    const PursuitRecord* OwnRecord() const;
    void GrantBounty(uint32_t reason, int32_t amount = -1) const;
    void PlaySpeech(uint32_t event, int32_t speaker, int32_t other) const;
    // A message to the named queue with group "Pursuit"; the handle, kNoHandle when the queue is
    // missing or full.
    int32_t PushMessage(const char* queue, uint32_t definition, const char* parameter = nullptr,
                        double value = 0.0) const;
    void RemoveMessage(const char* queue, int32_t& handle) const;
    // The "VictimRequestingBust" message to the other competitor's player.
    void SendBustRequest(int32_t to) const;
    void PushDriveRequest(uint32_t kind, int32_t target) const;
    // The reason of the vehicle world's current event record (kind 1..5 picks the k-th), when the
    // car has a physics body.
    void GrantEventBounty(const uint32_t (&reasons)[5]) const;
};

// The pursuit manager's side of the roles.
namespace PursuitRoles
{
// Makes sure c has both objects of the right classes, then updates them.
void Refresh(PursuitManager& manager, int32_t c);
// The role's Update, then the handler's, while the pursuit rules run and the clock runs.
void UpdateRoles(PursuitManager& manager, int32_t c);
void Destroy(PursuitManager& manager, int32_t c);
// The pursuit events; nothing for a competitor without its pair.
void OnPursuitStarted(PursuitManager& manager, int32_t c, int32_t other);
void OnPursuitEnded(PursuitManager& manager, int32_t c, int32_t other, int32_t reason);
void OnCooldownCancelled(PursuitManager& manager, int32_t c, int32_t other);

// The script queries; false for a competitor outside 0..7 or without the role they ask about.
bool IsCopWrecked(const PursuitManager& manager, int32_t cop);
bool HasCopEverBustedRacer(const PursuitManager& manager, int32_t cop, int32_t racer);
bool HasRacerEverEscapedCop(const PursuitManager& manager, int32_t racer, int32_t cop);
} // namespace PursuitRoles
