#pragma once
#include <cstdint>

class AIController;
class AIModule;
struct AICarSnapshot;
struct AIControls;
struct AIData;
struct SteeringController;

namespace AIWeapons
{
// The weapons code's numbering.
constexpr uint32_t kHelicopter = 1;
constexpr uint32_t kCopEmp = 2;
constexpr uint32_t kRacerSpikeStrip = 3;
constexpr uint32_t kCopSpikeStrip = 4;
constexpr uint32_t kOverdrive = 5;
constexpr uint32_t kRacerEmp = 6;
constexpr uint32_t kJammer = 8;
constexpr uint32_t kRoadBlock = 9;

constexpr uint32_t kUntouchable = 0x200; // the target's flag bit 9
constexpr float kTurnLength = 150.0f;
constexpr float kEmpBehindMost = -150.0f;
constexpr float kEmpBehindLeast = -5.0f;
constexpr float kEmpTurn = 0.5235988f; // 30 degrees
constexpr float kSpikeAheadLeast = 50.0f;
constexpr float kSpikeAheadMost = 100.0f;
constexpr float kSpikeSpeed = 85.0f * 0.44704f;
constexpr float kSpikeTurn = 0.1745329f; // 10 degrees
constexpr float kSpikeSideDistance = 20.0f;
constexpr float kOverdriveDistance = 30.0f;
constexpr float kJammerBehind = -5.0f;
constexpr float kJammerDistance = 20.0f;
constexpr int32_t kJammerPoints = 4;
} // namespace AIWeapons

// Which pursuit weapons a chasing or fleeing driver asks for this frame against the other car:
// request bytes in the control block, for the weapons code to act on.
struct AIWeaponUse
{
    AIController* owner;

    // Sets the request byte of each weapon whose test holds; asks for nothing against a target
    // with flag bit 9.
    void Decide(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& target,
                const SteeringController& steering, AIControls& block) const;

    // How far the own car is ahead of the target along the target's heading.
    static float AheadOfTarget(const AICarSnapshot& own, const AICarSnapshot& target);
    bool EmpTest(const AICarSnapshot& own, const AICarSnapshot& target) const;
    bool SpikeStripTest(const AIModule& module, const AICarSnapshot& own, const AICarSnapshot& target) const;
    bool OverdriveTest(const AICarSnapshot& own, const AICarSnapshot& target,
                       const SteeringController& steering, float gas) const;
    bool JammerTest(const AIData* data, const AICarSnapshot& own, const AICarSnapshot& target) const;
};
