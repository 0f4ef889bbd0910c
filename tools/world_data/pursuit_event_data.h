#pragma once
// The pursuit event of the test world as its script plays it: the racers in the lane ahead, the
// cops behind them; the event's AI cops chase the nearest racer and its AI racers flee, the
// pursuit rules spot, chase and bust; a racer gets away when the time runs out. Played from the
// main menu as a racer (the event's AI cop chases the player) or as a cop (the player chases the
// event's AI racer beside the AI cop).
#include <cstdint>
#include <string>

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
