// The careers' rank list and milestone definitions as they arrive in the gameplay bundle: a root
// whose word at byte 32 points to the record pointers and whose word at byte 36 counts them, each
// record a data-definition record (definition, data) with its id at byte 16; a milestone's
// "Levels" a list of pointers to level records. The harness resolves the pointers as the
// loader's fix-up does (each an offset from the resource until then), puts the loaded
// definitions in the records' definition handles, and runs every reader over the list.
#include "fuzz/fuzz_harness.h"
#include "fuzz/resource_entry_support.h"
#include "core/text/crc.h"
#include "gamelogic/progression/progression_lists.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_definition.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
uint32_t WordAt(const uint8_t* base, size_t size, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= size)
        std::memcpy(&v, base + at, 4);
    return v;
}

// The offset the resolved pointer at `at` holds, or SIZE_MAX.
size_t Target(const dovfuzz::LowBlock& block, size_t at)
{
    const uint32_t v = WordAt(block.Base(), block.Used(), at);
    return v >= block.Address() && v - block.Address() < block.Used() ? size_t(v - block.Address()) : SIZE_MAX;
}

// The three record definitions, as loaded definition resources.
struct Definitions
{
    ResourceEntry* entries[3] = {};
};

const Definitions& Shared()
{
    static dovfuzz::LowBlock block(1 << 12);
    static Definitions d = [] {
        Definitions out;
        const std::vector<VastrelFieldRecord> tables[3] = {
            {{StringCrc32("Rank"), 0, 1, 0, 4}, {ProgressionFields::kSide, 1, 1, 4, 1}, {StringCrc32("Value"), 0, 1, 8, 4}},
            {{StringCrc32("Type"), 0, 1, 0, 4},
             {StringCrc32("Message"), 0, 1, 4, 4},
             {StringCrc32("Distance"), 1, 1, 8, 1},
             {StringCrc32("Levels"), kVastrelListFlag, 1, 12, 12}},
            {{StringCrc32("Value"), 0, 1, 0, 4}, {StringCrc32("Bounty"), 0, 1, 4, 4}}};
        for (uint32_t i = 0; i < 3; ++i)
        {
            uint8_t* base = block.Zeros(512);
            auto* entry = reinterpret_cast<ResourceEntry*>(base);
            auto* definition = reinterpret_cast<VastrelDefinition*>(base + 256);
            auto* fields = reinterpret_cast<VastrelFieldRecord*>(base + 256 + sizeof(VastrelDefinition));
            std::memcpy(fields, tables[i].data(), tables[i].size() * sizeof(VastrelFieldRecord));
            definition->fields = fields;
            definition->fieldCount = int32_t(tables[i].size());
            entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(definition));
            entry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + tables[i].size() * sizeof(VastrelFieldRecord));
            out.entries[i] = entry;
        }
        return out;
    }();
    return d;
}

bool HeldDefinition(const ResourceEntry* entry, uint32_t)
{
    const Definitions& d = Shared();
    return entry == d.entries[0] || entry == d.entries[1] || entry == d.entries[2];
}

// A record at `record`: its definition handle becomes the loaded definition, its data pointer is
// resolved; the data's offset, or SIZE_MAX.
size_t MakeRecord(dovfuzz::LowBlock& block, size_t record, uint32_t kind)
{
    if (record + 12 > block.Used())
        return SIZE_MAX;
    const DovResource::THandle definition{Shared().entries[kind], 0};
    std::memcpy(block.Base() + record, &definition, sizeof definition);
    block.ResolveOffset(record + 8);
    return Target(block, record + 8);
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock entries(1 << 12);
    if (size < 41)
        return;
    const ScopedHeldResourceEntryCheck held(HeldDefinition);
    const uint32_t kind = data[0] % 2;
    dovfuzz::PlacedResource placed = dovfuzz::PlaceResource(block, entries, data + 1, size - 1);
    if (placed.bytes == nullptr)
        return;
    // The root's record array and each record; a milestone's levels and their records.
    block.ResolveOffset(32);
    const size_t array = Target(block, 32);
    const uint32_t count = WordAt(block.Base(), block.Used(), 36);
    for (uint32_t i = 0; array != SIZE_MAX && i < count && i < 80 && array + 4 * i + 4 <= block.Used(); ++i)
    {
        block.ResolveOffset(array + 4 * i);
        const size_t record = Target(block, array + 4 * i);
        if (record == SIZE_MAX)
            continue;
        const size_t fields = MakeRecord(block, record, kind);
        if (kind != 1 || fields == SIZE_MAX)
            continue;
        block.ResolveOffset(fields + 12);
        const size_t levels = Target(block, fields + 12);
        const uint32_t levelCount = WordAt(block.Base(), block.Used(), fields + 16);
        for (uint32_t l = 0; levels != SIZE_MAX && l < levelCount && l < 20 && levels + 4 * l + 4 <= block.Used(); ++l)
        {
            block.ResolveOffset(levels + 4 * l);
            const size_t level = Target(block, levels + 4 * l);
            if (level != SIZE_MAX)
                MakeRecord(block, level, 2);
        }
    }

    ProgressionLists lists;
    volatile uint64_t sink = 0;
    if (kind == 0)
    {
        lists.SetLists(placed.handle, {});
        DOV_FUZZ_CHECK(lists.GetRankEntryCount() <= ProgressionLists::kMaxRanks);
        for (uint32_t i = 0; i <= lists.GetRankEntryCount(); ++i)
        {
            RankEntryView e;
            if (lists.ReadRankEntry(i, e))
            {
                DOV_FUZZ_CHECK(e.side <= 1);
                sink = sink + e.id + uint32_t(e.rank) + lists.GetRankField(e.rank, e.side != 0, StringCrc32("Value"));
            }
        }
    }
    else
    {
        lists.SetLists({}, placed.handle);
        MilestoneDefinitionRecord m;
        for (uint32_t i = 0; i <= lists.GetMilestoneCount() && i < 80; ++i)
            if (lists.GetMilestone(i, m))
            {
                DOV_FUZZ_CHECK(m.view.levelCount <= MilestoneDefinitionRecord::kMaxLevels);
                DOV_FUZZ_CHECK(m.view.levels == m.levels);
                for (uint32_t l = 0; l < m.view.levelCount; ++l)
                    sink = sink + uint32_t(GetMilestoneThreshold(m.view, l)) + uint32_t(m.levels[l].bounty);
                MilestoneDefinitionRecord again;
                if (lists.FindMilestone(m.view.id, again))
                    sink = sink + again.view.levelCount;
            }
    }
    (void)sink;
}

void Put(std::string& s, size_t at, uint32_t v)
{
    std::memcpy(&s[at], &v, 4);
}

std::vector<std::string> Seeds()
{
    // Two ranks: records at 64 and 96, their data at 128 and 144.
    std::string ranks(1, '\0');
    std::string r(192, '\0');
    Put(r, 32, 48);
    Put(r, 36, 2);
    Put(r, 48, 64);
    Put(r, 52, 96);
    Put(r, 64 + 8, 128);
    Put(r, 64 + 16, 0x5101);
    Put(r, 96 + 8, 144);
    Put(r, 96 + 16, 0x5201);
    Put(r, 128, 1);
    Put(r, 144, 2);
    r[148] = 1;
    Put(r, 152, 800);
    ranks += r;
    // One milestone of two levels: record at 64, data at 96, level pointers at 128, levels at 144
    // and 160 with their data at 176 and 184.
    std::string milestones(1, '\1');
    std::string m(208, '\0');
    Put(m, 32, 48);
    Put(m, 36, 1);
    Put(m, 48, 64);
    Put(m, 64 + 8, 96);
    Put(m, 64 + 16, 745193);
    Put(m, 96, 7);
    Put(m, 100, 0x3E01);
    m[104] = 1;
    Put(m, 108, 128);
    Put(m, 112, 2);
    Put(m, 116, 4);
    Put(m, 128, 144);
    Put(m, 132, 160);
    Put(m, 144 + 8, 176);
    Put(m, 160 + 8, 184);
    Put(m, 176, 10);
    Put(m, 180, 500);
    Put(m, 184, 25);
    Put(m, 188, 1500);
    milestones += m;
    return {ranks, milestones};
}
} // namespace

DOV_FUZZ_HARNESS(progression_lists, Run, Seeds)
