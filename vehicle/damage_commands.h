#pragma once
// The commands other modules post into the vehicle world's inbox for the race cars' damage
// tracking, each headed by its id and a zero word. In-process records shared with their posters.
#include <cstddef>
#include <cstdint>

namespace VehicleWorldCommands
{
constexpr uint32_t kSetDamageEnabled = 14;
constexpr uint32_t kSetDrivenByAI = 15;
constexpr uint32_t kWeaponHit = 19;
constexpr uint32_t kTrackedHit = 20;
constexpr uint32_t kWreckCar = 21;
// The levels of a tracked hit.
constexpr uint32_t kTrackedHitLevels = 3;
// An attacker of -1: nobody.
constexpr int32_t kNoAttacker = -1;

struct SetDamageEnabledCommand
{
    uint32_t id = kSetDamageEnabled;
    uint32_t zero = 0;
    uint8_t enabled = 0;
};
static_assert(sizeof(SetDamageEnabledCommand) == 12 && offsetof(SetDamageEnabledCommand, enabled) == 8);

// 1 when the local player's car is handed to an AI controller, 0 when it is handed back.
struct SetDrivenByAICommand
{
    uint32_t id = kSetDrivenByAI;
    uint32_t zero = 0;
    uint8_t drivenByAI = 0;
    int32_t car = 0;
};
static_assert(sizeof(SetDrivenByAICommand) == 16 && offsetof(SetDrivenByAICommand, car) == 12);

struct WeaponHitCommand
{
    uint32_t id = kWeaponHit;
    uint32_t zero = 0;
    int32_t victim = 0;
    int32_t attacker = kNoAttacker;
    uint8_t flag = 0;
};
static_assert(sizeof(WeaponHitCommand) == 20 && offsetof(WeaponHitCommand, flag) == 16);

struct TrackedHitCommand
{
    uint32_t id = kTrackedHit;
    uint32_t zero = 0;
    int32_t victim = 0;
    int32_t attacker = kNoAttacker;
    uint32_t level = 0;
};
static_assert(sizeof(TrackedHitCommand) == 20 && offsetof(TrackedHitCommand, level) == 16);

struct WreckCarCommand
{
    uint32_t id = kWreckCar;
    uint32_t zero = 0;
    int32_t victim = 0;
    int32_t attacker = kNoAttacker;
};
static_assert(sizeof(WreckCarCommand) == 16 && offsetof(WreckCarCommand, attacker) == 12);
} // namespace VehicleWorldCommands
