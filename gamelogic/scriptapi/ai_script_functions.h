#pragma once
// The AI table of script functions: AI drivers sent off with a drive behaviour, the player's car
// handed to the AI and back, the opponent set-up the event gives an AI competitor, what the AI
// drivers are doing, and a point along the road ahead of a competitor. Competitor indices are
// 0..7; anything else is refused (no post, and 0, false or -1 as the row's result).
#include <cstdint>

#include "flow/script/script_host.h"

namespace AIScripts
{
// The drive behaviours by the names scripts pass, compared case-sensitively.
constexpr uint32_t kBehaviourCount = 13;
constexpr uint32_t kFreeRoam = 3;
constexpr uint32_t kEscape = 4;
constexpr uint32_t kBusting = 10;
// The behaviour number of the name; kFreeRoam for any name not in the list (and for null).
uint32_t BehaviourNumber(const char* name);

// The opponent entry's fields.
constexpr uint32_t kColourIdField = 0x3460A645;
constexpr uint32_t kToughnessField = 0x277D61F0;
constexpr uint32_t kMidRaceJoinPercentageField = 0x525FD881;
constexpr uint32_t kMidRaceJoinTriggerField = 0x09637112;
constexpr uint32_t kActivateOnPlayerField = 0x79C915BD;
constexpr uint32_t kIntroCutSceneField = 0x88C84BA9;

void Register(ScriptHost& host);
uint32_t GetNames(const char** out, uint32_t capacity);
} // namespace AIScripts
