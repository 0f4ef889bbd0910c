#pragma once
// The careers' two lists in the gameplay bundle: the rank list (each side's ranks) and the
// milestone definitions. Both are game-data tables (a root whose word at byte 32 points to the
// record pointers and whose word at byte 36 counts them) of data-definition records: each record
// starts with its definition and data, its id is at byte 16 and its fields are found by the hash
// of their names:
//   rank entry: "Rank" (i32 rank number), "Side" (byte, 1 police), and the entry's own values
//               read by field name (GetRankField); its id is the rank's unlock asset;
//   milestone:  "Type" (i32 statistic kind), "Message" (message id), "Distance" (byte: thresholds
//               in miles) and "Levels" (a list of pointers to level records, each with "Value"
//               and "Bounty", i32).
// Every pointer and field read from the data is checked against the list's resource: what leads
// outside reads as absent. Main thread only.
#include <cstdint>

#include "gamelogic/progression/milestone_tracker.h"
#include "gamelogic/progression/rank_list.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"

struct GameLogicModuleData;

namespace ProgressionFields
{
// Four characters read as a big-endian word, as the game's other side fields.
inline constexpr uint32_t kSide = 0x53696465;
} // namespace ProgressionFields

// One milestone definition with room for its levels.
struct MilestoneDefinitionRecord
{
    static constexpr uint32_t kMaxLevels = 16;
    MilestoneDefinitionView view;
    MilestoneLevel levels[kMaxLevels] = {};
};

class ProgressionLists
{
public:
    static constexpr uint32_t kRankList = 222199;
    static constexpr uint32_t kMilestoneList = 256883;
    static constexpr uint32_t kListType = 13;
    static constexpr uint32_t kLoaded = 5;
    static constexpr uint32_t kIdByte = 16;
    static constexpr uint32_t kRecordBytes = 20;
    // The rank entries kept; further ones are not read.
    static constexpr uint32_t kMaxRanks = 64;

    ProgressionLists() = default;
    ProgressionLists(const ProgressionLists&) = delete;
    ProgressionLists& operator=(const ProgressionLists&) = delete;

    void Construct(GameLogicModuleData* owner);
    // The load: 0-1 wait for the gameplay bundle, 2 request both lists, 3 wait for the answer, 4
    // take the rank entries' handles, 5 ready. True once ready.
    bool Load();
    bool IsLoaded() const { return loadState == kLoaded; }
    void Shutdown();

    // Lists given directly (tests, tools): the rank entries are taken at once.
    void SetLists(const DovResource::THandle& ranks, const DovResource::THandle& milestones);

    uint32_t GetRankEntryCount() const { return rankCount; }
    DovResource::THandle GetRankEntry(uint32_t index) const { return index < rankCount ? rankEntries[index] : DovResource::THandle{}; }
    // The entry's id, rank and side (the unlock bounty and state are the unlocks' to fill); false
    // for an entry that cannot be read.
    bool ReadRankEntry(uint32_t index, RankEntryView& out) const;
    // The word of that field of the side's rank entry; 0 when absent.
    uint32_t GetRankField(int32_t rank, bool cop, uint32_t fieldHash) const;

    uint32_t GetMilestoneCount() const;
    // The definition at that index of the list, or of that id; false when there is none or it
    // cannot be read. Levels past the record's room are not read.
    bool GetMilestone(uint32_t index, MilestoneDefinitionRecord& out) const;
    bool FindMilestone(uint32_t id, MilestoneDefinitionRecord& out) const;

    uint32_t loadState = 0;
    ResourceAcquireList acquireList;
    DovResource::THandle rankList = {};
    DovResource::THandle milestoneList = {};
    DovResource::THandle rankEntries[kMaxRanks] = {};
    uint32_t rankCount = 0;
    GameLogicModuleData* module = nullptr;

private:
    void TakeRankEntries();
    bool ReadMilestone(const uint8_t* record, MilestoneDefinitionRecord& out) const;
};
