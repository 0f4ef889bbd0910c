#pragma once
// The managers' game-data tables over the score tables' block: the unlock table (entries with
// their event, value and milestone arrays) and the event groups, as a loaded resource holds them.
#include <cstdint>
#include <utility>
#include <vector>

#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/event_group_index.h"
#include "gamelogic/managers/event_group_record.h"
#include "ui/viewmodels/scoring_test_support.h"

namespace managers_test
{
class TableData : public scoring_test::TableBlock
{
public:
    struct UnlockEntry
    {
        uint32_t unlockId = 0;
        uint32_t asset = 0;
        int32_t threshold = 0;
        uint32_t careerKind = 0;
        std::vector<uint32_t> events = {};
        std::vector<uint32_t> values = {};
        // {milestone id, level}
        std::vector<std::pair<uint32_t, uint32_t>> milestones = {};
        uint32_t value = 0;
    };

    uint32_t AddUnlock(const UnlockEntry& e)
    {
        uint8_t* r = Allocate(92);
        Put(r + 16, e.unlockId);
        Put(r + 40, e.asset);
        Put(r + 44, e.threshold);
        if (!e.events.empty())
        {
            uint8_t* array = Allocate(uint32_t(4 * e.events.size()));
            for (size_t i = 0; i < e.events.size(); ++i)
            {
                uint8_t* event = Allocate(36);
                Put(event + 32, e.events[i]);
                Put(array + 4 * i, Address(event));
            }
            Put(r + 48, Address(array));
        }
        Put(r + 52, int32_t(e.events.size()));
        Put(r + 60, e.value);
        if (!e.values.empty())
        {
            uint8_t* values = Allocate(uint32_t(4 * e.values.size()));
            std::memcpy(values, e.values.data(), 4 * e.values.size());
            Put(r + 64, Address(values));
        }
        Put(r + 68, int32_t(e.values.size()));
        if (!e.milestones.empty())
        {
            uint8_t* array = Allocate(uint32_t(4 * e.milestones.size()));
            for (size_t i = 0; i < e.milestones.size(); ++i)
            {
                uint8_t* m = Allocate(40);
                Put(m + 32, e.milestones[i].second);
                Put(m + 36, e.milestones[i].first);
                Put(array + 4 * i, Address(m));
            }
            Put(r + 76, Address(array));
        }
        Put(r + 80, int32_t(e.milestones.size()));
        Put(r + 88, e.careerKind);
        return Address(r);
    }
    DovResource::THandle UnlockTable(const std::vector<UnlockEntry>& entries)
    {
        std::vector<uint32_t> records;
        for (const UnlockEntry& e : entries)
            records.push_back(AddUnlock(e));
        return Table(records);
    }

    // An event-group entry with that key as its fifth word.
    uint32_t AddKeyed(int32_t key)
    {
        uint8_t* r = Allocate(24);
        Put(r + 16, key);
        return Address(r);
    }

    // A career event group as the gameplay bundle holds it: a data record (definition, data) with
    // its key at byte 16, and in its data the side byte at 0 and the header {elements, count,
    // elementSize} of its event ids at 4.
    struct Group
    {
        int32_t key = 0;
        bool cop = false;
        std::vector<uint32_t> events = {};
        uint32_t elementSize = 4;
    };
    uint32_t AddGroup(const Group& g)
    {
        uint8_t* r = Allocate(EventGroupRecord::kHeadBytes);
        uint8_t* data = Allocate(16);
        uint8_t* list = Allocate(uint32_t(4 * g.events.size() + 4));
        for (size_t i = 0; i < g.events.size(); ++i)
            Put(list + 4 * i, g.events[i]);
        data[0] = g.cop ? 1 : 0;
        const VastrelListHeader header{list, uint32_t(g.events.size()), g.elementSize};
        std::memcpy(data + 4, &header, sizeof header);
        auto* instance = reinterpret_cast<VastrelInstance*>(r);
        instance->definition = {GroupDefinition(), 0};
        instance->data = data;
        Put(r + EventGroupRecord::kKeyByte, g.key);
        return Address(r);
    }
    DovResource::THandle GroupTable(const std::vector<Group>& groups)
    {
        std::vector<uint32_t> records;
        for (const Group& g : groups)
            records.push_back(AddGroup(g));
        return Table(records);
    }
    // The event ids of a group that has a list, moved to `list` (inside or outside the block).
    static void MoveEvents(uint32_t record, uint32_t list)
    {
        uint8_t* data = reinterpret_cast<VastrelInstance*>(uintptr_t(record))->data.Get();
        Put(data + 4, list);
    }

private:
    // The groups' definition: "Cop", a flag at 0; "Events", a list of words at 4.
    ResourceEntry* GroupDefinition()
    {
        return Definition(0xB00, 0xC00, {{StringCrc32("Cop"), 2, 1, 0, 1}, {StringCrc32("Events"), kVastrelListFlag, 1, 4, 12}});
    }
};
// The module's event group index as its load step leaves it once the gameplay bundle is in, with
// `table` as the groups it acquired (there is no resource manager to find them).
inline bool LoadEventGroups(GameLogicModuleData& module, const DovResource::THandle& table)
{
    EventGroupIndex& index = module.eventGroups;
    index.Initialise(&module);
    const uint32_t bundles = module.gameplayBundles.state;
    module.gameplayBundles.state = 2;
    const bool done = index.Load();
    module.gameplayBundles.state = bundles;
    index.eventGroups = table;
    return done && index.BuildIndex();
}
} // namespace managers_test
