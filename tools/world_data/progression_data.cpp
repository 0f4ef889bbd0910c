/*
 * Builds the careers' tables, and the definitions that describe their records, as resources of the
 * gameplay bundle. Each table function adds its records to a Table, writes the values at fixed
 * bytes from the offset that Record returns, and hands the offsets to Finish for the root's list.
 * The data offsets used there appear again in the fields of ProgressionResources, so a layout
 * change has to be made in both. AddProgressionData must fill the bundle before WriteBundles
 * writes the set.
 */
#include "tools/world_data/progression_data.h"

#include "core/text/crc.h"
#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/definition_bytes.h"
#include "tools/world_data/game_logic_data.h"

namespace WorldData
{
namespace progression_data
{
using FieldType::kFlag;
using FieldType::kInt;
using FieldType::kList;
using FieldType::kRecordAddress;
constexpr uint32_t kListHeaderBytes = DataTable::kListHeaderBytes;
constexpr uint32_t kRootList = DataTable::kRootList;
// Rank and milestone records keep their id at byte 16 after the head; an item entry is 60 bytes,
// its id the fourth word and its value the fifteenth.
constexpr uint32_t kRecordHead = 20;
// The id is the head's last word, 16 + 4 = 20, just before the data, and no definition field names
// it.
constexpr uint32_t kRecordId = 16;
constexpr uint32_t kItemHead = 60;
constexpr uint32_t kItemId = 12;
constexpr uint32_t kItemValue = 56;
// The level record: its definition and data address.
constexpr uint32_t kLevelHead = 12;
// The police side of a rank, read by its four characters.
constexpr uint32_t kSideField = 0x53696465;

// Each name is used both for a definition's resource and by the records that import it, so the two
// have to stay the same.
constexpr const char* kTableDefinition = "ProgressionTableDef";
constexpr const char* kRankDefinition = "RankDef";
constexpr const char* kMilestoneDefinition = "MilestoneDef";
constexpr const char* kLevelDefinition = "MilestoneLevelDef";
constexpr const char* kItemDefinition = "ItemDef";
constexpr const char* kEventGroupDefinition = "EventGroupDef";
// An event group's data: its side flag, then the header of its list of event ids.
constexpr uint32_t kGroupSide = 0;
// The side takes one byte, but the list header starts at the next whole word; with its 12 bytes
// the data comes to 4 + 12 = 16.
constexpr uint32_t kGroupEvents = 4;
constexpr uint32_t kGroupDataBytes = kGroupEvents + kListHeaderBytes;
static_assert(EventGroupRecord::kHeadBytes == kRecordHead && EventGroupRecord::kKeyByte == kRecordId,
              "a group record's head and key are those of the rank and milestone records");

// The tables' root definition, and the table writer over it.
class Table : public DataTable
{
public:
    Table(const std::string& name, uint32_t number) : DataTable(name, number, kTableDefinition) {}
};

Resource RankTable()
{
    Table t("RankList", kRankListNumber);
    std::vector<uint32_t> records;
    for (const RankValues& r : kRanks)
    {
        // Twelve data bytes follow the head, so the rank, side and name stand 20, 24 and 28 bytes
        // past the record's start.
        const uint32_t at = t.Record(kRankDefinition, kRecordHead, 12);
        t.Word(at + kRecordId, r.id);
        t.Word(at + kRecordHead + 0, uint32_t(r.rank));
        t.Byte(at + kRecordHead + 4, r.side);
        t.Word(at + kRecordHead + 8, r.name);
        records.push_back(at);
    }
    return t.Finish(records);
}

Resource MilestoneTable()
{
    Table t("MilestoneList", kMilestoneListNumber);
    std::vector<uint32_t> records;
    for (const MilestoneValues& m : Milestones())
    {
        // The data is 12 bytes of plain values and a 12-byte list header. The result is an offset,
        // not a pointer, so it stays good while the level records are added to the same table.
        const uint32_t at = t.Record(kMilestoneDefinition, kRecordHead, 24);
        t.Word(at + kRecordId, m.id);
        t.Word(at + kRecordHead + 0, uint32_t(m.type));
        t.Word(at + kRecordHead + 4, m.message);
        t.Byte(at + kRecordHead + 8, m.miles);
        std::vector<uint32_t> levels;
        for (const MilestoneLevelValues& l : m.levels)
        {
            const uint32_t level = t.Record(kLevelDefinition, kLevelHead, 8);
            t.Word(level + kLevelHead + 0, uint32_t(l.value));
            t.Word(level + kLevelHead + 4, uint32_t(l.bounty));
            levels.push_back(level);
        }
        // The list needs the offset of every level, so it is written once they have all been
        // added.
        t.List(at + kRecordHead + 12, levels);
        records.push_back(at);
    }
    return t.Finish(records);
}

Resource ItemTable(const std::string& name, uint32_t number, const std::vector<ItemValues>& items)
{
    Table t(name, number);
    std::vector<uint32_t> records;
    for (const ItemValues& item : items)
    {
        // The head already holds the id and the value, so the data is the list header alone. An
        // entry without elements, such as 559402, gets an empty list.
        const uint32_t at = t.Record(kItemDefinition, kItemHead, kListHeaderBytes);
        t.Word(at + kItemId, item.id);
        t.Word(at + kItemValue, item.value);
        t.List(at + kItemHead, item.elements);
        records.push_back(at);
    }
    return t.Finish(records);
}
Resource EventGroupTable()
{
    Table t("CareerEventGroups", EventGroupRecord::kGroupsNumber);
    std::vector<uint32_t> records;
    for (const EventGroupValues& g : CareerEventGroups())
    {
        const uint32_t at = t.Record(kEventGroupDefinition, kRecordHead, kGroupDataBytes);
        t.Word(at + kRecordId, g.id);
        t.Byte(at + kRecordHead + kGroupSide, g.side);
        // The elements are the event ids themselves, so the definition types this list kInt, where
        // the milestones' levels use kRecordAddress.
        t.List(at + kRecordHead + kGroupEvents, g.events);
        records.push_back(at);
    }
    return t.Finish(records);
}

// The index loads a second table after the groups and reads nothing of it: a root without
// records.
Resource EventGroupSecondTable()
{
    return Table("CareerEventGroupsSecond", EventGroupRecord::kSecondDataNumber).Finish({});
}
} // namespace progression_data

std::vector<MilestoneValues> Milestones()
{
    // Each list carries its own count, so milestones may differ in their number of levels: the
    // last has two, the others three.
    return {
        {745193, 0, 0x4D4C5331, 1, {{10, 1000}, {50, 5000}, {100, 10000}}},
        {256882, 2, 0x4D4C5332, 0, {{5, 500}, {25, 2500}, {100, 10000}}},
        {745181, 3, 0x4D4C5333, 0, {{10, 1000}, {50, 5000}}},
    };
}

std::vector<ItemValues> FirstItemTable()
{
    return {{559401, 1, {kRaceCarVehicleId}}, {559402, 2, {}}};
}

std::vector<ItemValues> SecondItemTable()
{
    return {{559411, 3, {kRaceCarVehicleId, 559402}}};
}

std::vector<EventGroupValues> CareerEventGroups()
{
    return {{729201, 1, {uint32_t(kPursuitChallenge)}}, {729202, 0, {uint32_t(kRaceChallenge)}}};
}

std::vector<Resource> ProgressionResources()
{
    using namespace progression_data;
    // A field's fourth number is its offset from the record's data, past the head: Name at 8 is
    // the word RankTable writes at 20 + 8 = 28. The root's data is the root itself, so kRootList
    // counts from the start of the resource.
    return {
        DefinitionResource(kTableDefinition, {{StringCrc32("Records"), kList | kRecordAddress, 1, kRootList, 4}}),
        DefinitionResource(kRankDefinition, {{StringCrc32("Rank"), kInt, 1, 0, 4},
                                     {kSideField, kFlag, 1, 4, 1},
                                     {StringCrc32("Name"), kInt, 1, 8, 4}}),
        DefinitionResource(kLevelDefinition, {{StringCrc32("Value"), kInt, 1, 0, 4}, {StringCrc32("Bounty"), kInt, 1, 4, 4}}),
        DefinitionResource(kMilestoneDefinition, {{StringCrc32("Type"), kInt, 1, 0, 4},
                                          {StringCrc32("Message"), kInt, 1, 4, 4},
                                          {StringCrc32("Distance"), kFlag, 1, 8, 1},
                                          {StringCrc32("Levels"), kList | kRecordAddress, 1, 12, kListHeaderBytes}}),
        DefinitionResource(kItemDefinition, {{StringCrc32("Elements"), kList | kInt, 1, 0, kListHeaderBytes}}),
        DefinitionResource(kEventGroupDefinition,
                           {{StringCrc32(EventGroupRecord::kCopField), kFlag, 1, kGroupSide, 1},
                            {StringCrc32(EventGroupRecord::kEventsField), kList | kInt, 1, kGroupEvents, kListHeaderBytes}}),
        RankTable(),
        MilestoneTable(),
        ItemTable("ItemTable", kFirstItemTableNumber, FirstItemTable()),
        ItemTable("ItemTableSecond", kSecondItemTableNumber, SecondItemTable()),
        EventGroupTable(),
        EventGroupSecondTable(),
    };
}

bool AddProgressionData(std::vector<Bundle>& bundles)
{
    // The first bundle with this path takes everything. Without one the set is left unchanged, and
    // a second call on the same set would append the resources again.
    for (Bundle& b : bundles)
        if (b.path == "GAMELOGIC/GAMEPLAY.BNDL")
        {
            for (Resource& r : ProgressionResources())
                b.resources.push_back(std::move(r));
            return true;
        }
    return false;
}

bool WriteGameLogicAndProgressionData(const std::string& folder, std::string* error)
{
    std::vector<Bundle> bundles = BuildGameLogicDataSet();
    // A refusal returns before WriteBundles is reached, and its message is stored only when the
    // caller gave a place for it.
    if (!AddProgressionData(bundles))
    {
        if (error != nullptr)
            *error = "the game-logic data has no gameplay bundle";
        return false;
    }
    return WriteBundles(folder, bundles, error);
}
} // namespace WorldData
