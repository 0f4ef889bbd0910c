#pragma once
// Where each milestone's statistic is read: its lifetime total in the profile and what the event
// in progress has gathered of it. Ids game logic does not know answer 0.
#include <cstdint>

class SaveGameInterface;
struct VantixStats;

int64_t GetMilestoneProfileTotal(const SaveGameInterface& save, uint32_t id);
// Driving distances and times are reals, truncated here.
int64_t GetMilestoneSessionValue(const VantixStats& stats, uint32_t id);
