#pragma once
#include <cstdint>
#include <vector>

#include "tools/world_data/world_data.h"

// The surface's crash rumble: the four force-feedback effects a crash plays on the pad, chosen by
// the crash's strength through the surface's fraction table.
namespace WorldData
{
constexpr char kCrashTableName[] = "WorldSurface_0_CrashTable";

// One crash effect: both motors held at `strength` for the first half of `seconds`, then falling
// to still at its end, the pad's activity on throughout; it does not loop.
struct CrashRumbleShape
{
    float strength;
    float seconds;
};
// By the table's four places: above 0.75, above 0.5, up to 0.25, and between 0.25 and 0.5.
inline constexpr CrashRumbleShape kCrashRumbles[4] = {{1.0f, 0.6f}, {0.75f, 0.45f}, {0.3f, 0.25f}, {0.5f, 0.35f}};

// The table (its four effect handles at 32, 40, 48 and 56), the four effects, their curves, key
// lists and keys: each record the start of a resource of its own, as the imports point at them.
std::vector<Resource> CrashRumbleRecords();

// The race cars' rumble list: a record of effect handles, the drive effect at 32 (the engine's,
// played while it runs at the throttle's gain), the event effect at 40 (a contact with a vehicle
// the vehicle world holds), and two tables of four at 48 and 80 (race cars, traffic), by the
// contact's severity 3, 2, 0, 1. Its effects are of the crash effects' kind.
constexpr uint32_t kRumbleListBytes = 112;
constexpr uint32_t kRumbleDriveAt = 32;
constexpr uint32_t kRumbleEventAt = 40;
constexpr uint32_t kRumbleTableAAt = 48;
constexpr uint32_t kRumbleTableBAt = 80;
// The engine's: the low motor alone, held, looping every half second.
inline constexpr CrashRumbleShape kDriveRumble = {0.25f, 0.5f};
// A bump into a vehicle the vehicle world holds.
inline constexpr CrashRumbleShape kBumpRumble = {0.6f, 0.3f};
// A car or traffic contact, by severity 0 to 3.
inline constexpr CrashRumbleShape kContactRumbles[4] = {{0.3f, 0.2f}, {0.5f, 0.3f}, {0.75f, 0.4f}, {1.0f, 0.5f}};
// The list (numbered `listId`, first) and every record it imports.
std::vector<Resource> RumbleListRecords(uint64_t listId);

// The road's rolling rumble, which a wheel on a surface plays at the car's speed gain: both
// motors held faintly, looping; the surface entry's first extra model.
constexpr char kRollingRumbleName[] = "WorldSurface_0_Rolling";
inline constexpr CrashRumbleShape kRollingRumble = {0.15f, 0.4f};
std::vector<Resource> RollingRumbleRecords();
} // namespace WorldData
