#pragma once
// The pursuit event of the test world as its script plays it: the racers in the lane ahead, the
// cops behind them; the event's AI cops chase the nearest racer and its AI racers flee, the
// pursuit rules spot, chase and bust; a racer gets away when the time runs out. Played from the
// main menu as a racer (the event's AI cop chases the player) or as a cop (the player chases the
// event's AI racer beside the AI cop).
#include <cstdint>
#include <string>
#include <vector>

#include "tools/world_data/world_data.h"

namespace WorldData
{
// The event's AI drivers: one racer and one cop, whichever side the player takes.
constexpr uint32_t kPursuitAIRacers = 1;
constexpr uint32_t kPursuitAICops = 1;
// The event names no car, so that the player chooses the side.
constexpr uint32_t kPursuitEventCar = 0;
// The AI drive behaviours the script sends its AI cops and racers off with.
constexpr char kPursuitCopBehaviour[] = "Chasing";
constexpr char kPursuitRacerBehaviour[] = "Escape";

// The weapons of the pursuit: the availability data the event names for its player (in the
// weapons bundle), giving the first weapon level and a number of uses of each weapon the test
// world has, ready from the start (the AI drivers' below).
constexpr uint32_t kPursuitWeaponAvailability = 590801;
constexpr uint32_t kPursuitWeaponLevel = 1;
// How long the pursuit's start waits for that data before it goes on without weapons.
constexpr float kPursuitWeaponWaitSeconds = 5.0f;
// The hour the pursuit runs at: past the sunset, once the night lights are on.
constexpr float kPursuitNightfallHour = 21.5f;
struct PursuitWeapon
{
    const char* type;
    int32_t count;
    float initialCharge;
};
constexpr PursuitWeapon kPursuitWeapons[] = {{"Helicopter", 1, 0.0f}, {"CopSpikeStrip", 2, 0.0f}, {"RacerSpikeStrip", 2, 0.0f}};
// The AI drivers' availability data: the cops' roadblock, once, and nothing else (an AI cop busy
// with its spike strips and helicopter never closes in for the bust); its charge comes after the
// pursuit has begun, so the barrier goes up on the road ahead of the fleeing racer.
constexpr uint32_t kPursuitAIWeaponAvailability = 590802;
constexpr PursuitWeapon kPursuitAIWeapons[] = {{"RoadBlock", 1, 0.0f}};
// The availability records and their two definitions.
std::vector<Resource> PursuitWeaponAvailability();

// The pursuit's primitives (PursuitStart and BustOrEscape), part of the challenge script.
std::string PursuitPrimitivesText();

// The sample key events for the entry's --input, beside race.input: the pursuit from the start
// screen to its results as the racer (who stops and is busted) and as the cop (whose racer
// gets away).
constexpr char kSamplePursuitInput[] = "pursuit.input";
constexpr char kSampleCopPursuitInput[] = "pursuit-cop.input";
std::string SamplePursuitInput(bool cop);
// The pursuit's files under `folder`; false, with the reason, when one cannot be written.
bool WritePursuitData(const std::string& folder, std::string* error);
} // namespace WorldData
