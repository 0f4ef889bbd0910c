#pragma once
// What the milestones take from the running event besides the driving distances: the local
// competitor's weapon events and the full nitrous bar.
#include <cstdint>

struct VantixStats;

// One weapon event of an update: who fired at whom, with which weapon and level, and whether it
// worked.
struct MilestoneWeaponEvent
{
    uint32_t target = 0;
    uint32_t source = 0;
    uint32_t weaponType = 0;
    bool success = false;
    uint32_t level = 0;
};

// Telemetry kinds of the weapon events: the local competitor fired, or was fired at.
constexpr uint32_t kWeaponFiredTelemetry = 30;
constexpr uint32_t kWeaponTargetedTelemetry = 31;

// The weapon type's telemetry code ("x" for type 0 and for any type past 11).
const char* MilestoneWeaponCode(uint32_t weaponType);

// Counts a successful event the local competitor fired at another: types 9, 3, 4, 6 and 2 count as
// a hit of their own type, type 11 as a hit of type 1. Answers the telemetry kind the event
// reports (0 when the local competitor is neither only its source nor only its target).
uint32_t CountMilestoneWeaponEvent(VantixStats& stats, const MilestoneWeaponEvent& event, uint32_t localCompetitor);

// Reports once when an edge goes high, re-armed when it goes low.
struct MilestoneOnceLatch
{
    bool reported = false;
    // True the first time `on` is seen after it was last off.
    bool Update(bool on);
};

// The full nitrous bar: counted once when the amount reaches 100.0, re-armed only when it falls
// to 0.01 or below.
struct FullNitrousLatch
{
    static constexpr float kFull = 100.0f;
    static constexpr float kEmpty = 0.01f;
    bool reported = false;
    // True when this amount counts a full bar.
    bool Update(float amount);
};
