#pragma once
// An event record for the script tables' tests: the event's opponent fields and its opponent
// entries laid out in low memory as a loaded bundle holds them.
#include <cstdint>
#include <cstring>
#include <vector>

#include "gamelogic/scriptapi/script_api_helpers.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_entry.h"
#include "resource/vastrel_definition.h"

namespace script_api_test
{
using namespace ScriptApiHelpers;

// The event record and its opponent entries.
class EventRecord
{
public:
    template <class T> void Put(uint32_t at, T value) { std::memcpy(memory.Base() + at, &value, sizeof value); }
    // A definition of the fields at `at`, its entry at `entryAt`.
    DovResource::THandle Definition(uint32_t at, uint32_t entryAt, const std::vector<VastrelFieldRecord>& fields)
    {
        auto* d = reinterpret_cast<VastrelDefinition*>(memory.Base() + at);
        auto* placed = reinterpret_cast<VastrelFieldRecord*>(memory.Base() + at + sizeof(VastrelDefinition));
        std::memcpy(placed, fields.data(), fields.size() * sizeof(VastrelFieldRecord));
        d->fields = placed;
        d->fieldCount = int32_t(fields.size());
        auto* entry = reinterpret_cast<ResourceEntry*>(memory.Base() + entryAt);
        entry->data[MAIN] = memory.Address(at);
        entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + fields.size() * sizeof(VastrelFieldRecord));
        DovResource::THandle h{};
        h.entry = entry;
        h.offset = 0;
        return h;
    }
    static constexpr uint32_t kEntryBytes = 32;
    // Where entry i's data starts; its vehicle id is the first word, the extra fields follow.
    static constexpr uint32_t EntryDataAt(uint32_t i) { return 0x2800 + kEntryBytes * i; }
    // Racer entries with these vehicles (at most 64), and the extra entry fields (their offsets
    // from 4 to 31); the plain list holds the same ids plus 1000. With `cops` the entries are the
    // cop list's instead.
    void Build(int32_t racerCount, const std::vector<uint32_t>& vehicles, uint8_t allow, uint8_t remove,
               const std::vector<VastrelFieldRecord>& entryFields = {}, bool cops = false)
    {
        std::memset(memory.Base(), 0, 0x4000);
        event.definition = Definition(0x1000, 0x3000,
                                      {{cops ? kCopOpponentCount : kRacerOpponentCount, 4, 1, 0, 4},
                                       {cops ? kCopOpponentList : kRacerOpponentList, kVastrelListFlag | 8, 1, 4, 4},
                                       {kAllowPlayersVehicle, 1, 1, 16, 1},
                                       {kRemovePlayersVehicle, 1, 1, 17, 1},
                                       {kPlainVehicleList, kVastrelListFlag | 4, 1, 20, 4}});
        std::vector<VastrelFieldRecord> fields = {{kOpponentVehicleId, 4, 1, 0, 4}};
        fields.insert(fields.end(), entryFields.begin(), entryFields.end());
        const DovResource::THandle entryDefinition = Definition(0x1400, 0x3100, fields);
        event.data = reinterpret_cast<uint8_t*>(memory.Base() + 0x400);
        Put(0x400, racerCount);
        Put(0x404, memory.Address(0x800));
        Put(0x408, uint32_t(vehicles.size()));
        Put(0x40C, 4u);
        Put(0x410, allow);
        Put(0x411, remove);
        Put(0x414, memory.Address(0x900));
        Put(0x418, uint32_t(vehicles.size()));
        Put(0x41C, 4u);
        for (uint32_t i = 0; i < vehicles.size(); ++i)
        {
            auto* entry = reinterpret_cast<VastrelInstance*>(memory.Base() + 0x2000 + 16 * i);
            entry->definition = entryDefinition;
            entry->data = reinterpret_cast<uint8_t*>(memory.Base() + EntryDataAt(i));
            Put(EntryDataAt(i), vehicles[i]);
            Put(0x800 + 4 * i, memory.Address(0x2000 + 16 * i));
            Put(0x900 + 4 * i, vehicles[i] + 1000);
        }
    }
    const VastrelInstance* Entry(uint32_t i) const
    {
        return reinterpret_cast<const VastrelInstance*>(memory.Base() + 0x2000 + 16 * i);
    }
    loader_test::LowBlock memory{1u << 16};
    VastrelInstance event{};
};
} // namespace script_api_test
