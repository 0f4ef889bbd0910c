#pragma once
// The rank list and the milestone definitions laid out as the gameplay bundle holds them, over the
// score tables' block: data-definition records with their id at byte 16 and their fields in the
// data they point to, the milestones' levels a list of pointers to level records.
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/text/crc.h"
#include "gamelogic/progression/progression_lists.h"
#include "ui/viewmodels/scoring_test_support.h"

namespace progression_test
{
class ListData : public scoring_test::TableBlock
{
public:
    struct Rank
    {
        uint32_t id = 0;
        int32_t rank = 0;
        uint8_t side = 0;
        uint32_t value = 0;
        uint32_t name = 0;
    };
    struct Level
    {
        int32_t value = 0;
        int32_t bounty = 0;
    };
    struct Milestone
    {
        uint32_t id = 0;
        int32_t type = 0;
        uint32_t message = 0;
        uint8_t distance = 0;
        std::vector<Level> levels = {};
    };

    // A rank entry: "Rank" at 0, "Side" at 4, "Value" at 8 and "Name" at 12 of its data.
    uint32_t AddRank(const Rank& r)
    {
        uint8_t* data = Allocate(16);
        Put(data + 0, r.rank);
        data[4] = r.side;
        Put(data + 8, r.value);
        Put(data + 12, r.name);
        return Instance(RankDefinition(), data, r.id);
    }
    // A milestone: "Type" at 0, "Message" at 4, "Distance" at 8, "Levels" (a list header) at 12.
    uint32_t AddMilestone(const Milestone& m)
    {
        uint8_t* data = Allocate(24);
        Put(data + 0, m.type);
        Put(data + 4, m.message);
        data[8] = m.distance;
        if (!m.levels.empty())
        {
            uint8_t* pointers = Allocate(uint32_t(4 * m.levels.size()));
            for (size_t i = 0; i < m.levels.size(); ++i)
            {
                uint8_t* levelData = Allocate(8);
                Put(levelData + 0, m.levels[i].value);
                Put(levelData + 4, m.levels[i].bounty);
                uint8_t* level = Allocate(sizeof(VastrelInstance));
                auto* instance = reinterpret_cast<VastrelInstance*>(level);
                instance->definition = {LevelDefinition(), 0};
                instance->data = levelData;
                Put(pointers + 4 * i, Address(level));
            }
            Put(data + 12, Address(pointers));
        }
        Put(data + 16, uint32_t(m.levels.size()));
        Put(data + 20, uint32_t(4));
        return Instance(MilestoneDefinition(), data, m.id);
    }
    DovResource::THandle RankTable(const std::vector<Rank>& ranks)
    {
        std::vector<uint32_t> records;
        for (const Rank& r : ranks)
            records.push_back(AddRank(r));
        return Table(records);
    }
    DovResource::THandle MilestoneTable(const std::vector<Milestone>& milestones)
    {
        std::vector<uint32_t> records;
        for (const Milestone& m : milestones)
            records.push_back(AddMilestone(m));
        return Table(records);
    }
    // Whether an entry is one of the three definitions (the held-entry check of a harness).
    bool IsDefinition(const ResourceEntry* entry) const
    {
        const uint8_t* at = reinterpret_cast<const uint8_t*>(entry);
        return at == Base() + 0x600 || at == Base() + 0x660 || at == Base() + 0x6C0;
    }
    // The data a record points to (to spoil it).
    static uint8_t* DataOf(uint32_t record)
    {
        return reinterpret_cast<VastrelInstance*>(uintptr_t(record))->data.Get();
    }

private:
    uint32_t Instance(ResourceEntry* definition, uint8_t* data, uint32_t id)
    {
        uint8_t* r = Allocate(ProgressionLists::kRecordBytes);
        auto* instance = reinterpret_cast<VastrelInstance*>(r);
        instance->definition = {definition, 0};
        instance->data = data;
        Put(r + ProgressionLists::kIdByte, id);
        return Address(r);
    }
    ResourceEntry* Definition(uint32_t entryAt, uint32_t definitionAt, const std::vector<VastrelFieldRecord>& records)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(Base() + entryAt);
        if (entry->data[MAIN] != 0)
            return entry;
        auto* definition = reinterpret_cast<VastrelDefinition*>(Base() + definitionAt);
        auto* fields = reinterpret_cast<VastrelFieldRecord*>(Base() + definitionAt + sizeof(VastrelDefinition));
        std::memcpy(fields, records.data(), records.size() * sizeof(VastrelFieldRecord));
        definition->fields = fields;
        definition->fieldCount = int32_t(records.size());
        entry->data[MAIN] = Address(Base() + definitionAt);
        entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + records.size() * sizeof(VastrelFieldRecord));
        return entry;
    }
    ResourceEntry* RankDefinition()
    {
        return Definition(0x600, 0x800, {{StringCrc32("Rank"), 0, 1, 0, 4},
                                         {ProgressionFields::kSide, 1, 1, 4, 1},
                                         {StringCrc32("Value"), 0, 1, 8, 4},
                                         {StringCrc32("Name"), 0, 1, 12, 4}});
    }
    ResourceEntry* MilestoneDefinition()
    {
        return Definition(0x660, 0x900, {{StringCrc32("Type"), 0, 1, 0, 4},
                                         {StringCrc32("Message"), 0, 1, 4, 4},
                                         {StringCrc32("Distance"), 1, 1, 8, 1},
                                         {StringCrc32("Levels"), kVastrelListFlag, 1, 12, 12}});
    }
    ResourceEntry* LevelDefinition()
    {
        return Definition(0x6C0, 0xA00, {{StringCrc32("Value"), 0, 1, 0, 4}, {StringCrc32("Bounty"), 0, 1, 4, 4}});
    }
};
} // namespace progression_test
