#pragma once
// The careers' data of the test world, in the gameplay bundle beside the game modes: the rank
// list, the milestone definitions, the two item tables and the careers' event groups (with the
// second, empty table the event group index loads after them). Each is a game-data table: one
// data-definition record whose list field at byte 32 holds the addresses of its records, all in
// the one resource, so the loader's fix-up of the root reaches every record and level.
#include <cstdint>
#include <string>
#include <vector>

#include "gamelogic/managers/event_group_record.h"
#include "tools/world_data/world_data.h"

namespace WorldData
{
// The numbers game logic acquires them by.
constexpr uint32_t kRankListNumber = 222199;
constexpr uint32_t kMilestoneListNumber = 256883;
constexpr uint32_t kFirstItemTableNumber = 559315;
constexpr uint32_t kSecondItemTableNumber = 559290;

// A rank: its unlock asset id, rank number, side (1 police, 0 racer) and name text id.
struct RankValues
{
    uint32_t id;
    int32_t rank;
    uint8_t side;
    uint32_t name;
};
constexpr uint32_t kRankCount = 6;
constexpr RankValues kRanks[kRankCount] = {
    {222301, 1, 0, 0x524E4B31}, {222302, 2, 0, 0x524E4B32}, {222303, 3, 0, 0x524E4B33},
    {222311, 1, 1, 0x434E4B31}, {222312, 2, 1, 0x434E4B32}, {222313, 3, 1, 0x434E4B33},
};

// A milestone: the statistic's id, its kind (0 driving, 2 police, 3 racer), its message, whether
// its thresholds are miles, and its levels {threshold, bounty}.
struct MilestoneLevelValues
{
    int32_t value;
    int32_t bounty;
};
struct MilestoneValues
{
    uint32_t id;
    int32_t type;
    uint32_t message;
    uint8_t miles;
    std::vector<MilestoneLevelValues> levels;
};
// Distance on shortcuts, police spike-strip hits, cops wrecked as a racer.
std::vector<MilestoneValues> Milestones();

// An item table entry: its id, its value and the ids of its elements.
struct ItemValues
{
    uint32_t id;
    uint32_t value;
    std::vector<uint32_t> elements;
};
// The first table's entries, then the second's.
std::vector<ItemValues> FirstItemTable();
std::vector<ItemValues> SecondItemTable();

// A career event group: its id (the key game logic indexes it by), its side (1 police, 0 racer)
// and the ids of its events.
struct EventGroupValues
{
    uint32_t id;
    uint8_t side;
    std::vector<uint32_t> events;
};
// The test world's two events as the careers' groups: the police career's first (the pursuit),
// then the racer career's (the race).
std::vector<EventGroupValues> CareerEventGroups();

// The definitions and the six tables, to go into the gameplay bundle.
std::vector<Resource> ProgressionResources();
// Adds them to the bundle set's gameplay bundle; false when the set has none.
bool AddProgressionData(std::vector<Bundle>& bundles);
// The game-logic bundles (game_logic_data.h) with the careers' data in the gameplay bundle.
bool WriteGameLogicAndProgressionData(const std::string& folder, std::string* error);
} // namespace WorldData
