#pragma once
// The managers' game-data tables over the score tables' block: the unlock table (entries with
// their event, value and milestone arrays) and the event groups, as a loaded resource holds them.
#include <cstdint>
#include <utility>
#include <vector>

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
};
} // namespace managers_test
