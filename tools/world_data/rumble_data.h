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
} // namespace WorldData
