// The gameplay bundle's item tables as they arrive: a root whose word at byte 32 points to the
// record pointers and whose word at byte 36 counts them, each record 60 bytes with its id in the
// fourth word and its value in the fifteenth; a record that is a data-definition record
// (definition, data) holds its "Elements" list of ids in its data. The harness resolves the
// pointers as the loader's fix-up does (each an offset from the resource until then), puts the
// loaded definition in the records' definition handles, and runs every lookup over the table.
#include "fuzz/fuzz_harness.h"
#include "fuzz/resource_entry_support.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_module.h"
#include "gamelogic/managers/item_tables.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_definition.h"

#include <cstring>
#include <memory>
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

// The entries' definition: one list field "Elements" at the start of the data.
ResourceEntry* Definition()
{
    static dovfuzz::LowBlock block(1 << 10);
    static ResourceEntry* entry = [] {
        uint8_t* base = block.Zeros(512);
        auto* e = reinterpret_cast<ResourceEntry*>(base);
        auto* definition = reinterpret_cast<VastrelDefinition*>(base + 256);
        auto* field = reinterpret_cast<VastrelFieldRecord*>(base + 256 + sizeof(VastrelDefinition));
        *field = {StringCrc32(ItemTables::kElementsField), kVastrelListFlag, 1, 0, 12};
        definition->fields = field;
        definition->fieldCount = 1;
        e->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(definition));
        e->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof(VastrelFieldRecord));
        return e;
    }();
    return entry;
}

bool HeldDefinition(const ResourceEntry* entry, uint32_t)
{
    return entry == Definition();
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock entries(1 << 12);
    static std::unique_ptr<GameLogicModuleData> module = std::make_unique<GameLogicModuleData>();
    if (size < 42)
        return;
    const ScopedHeldResourceEntryCheck held(HeldDefinition);
    // The first byte: which table, and whether the records are data records.
    const uint32_t side = data[0] & 1;
    const bool records = (data[0] & 2) != 0;
    dovfuzz::PlacedResource placed = dovfuzz::PlaceResource(block, entries, data + 1, size - 1);
    if (placed.bytes == nullptr)
        return;
    block.ResolveOffset(32);
    const size_t array = Target(block, 32);
    const uint32_t count = WordAt(block.Base(), block.Used(), 36);
    std::vector<uint32_t> ids;
    for (uint32_t i = 0; array != SIZE_MAX && i < count && i < 80 && array + 4 * i + 4 <= block.Used(); ++i)
    {
        block.ResolveOffset(array + 4 * i);
        const size_t record = Target(block, array + 4 * i);
        if (record == SIZE_MAX || record + ItemTables::kEntryBytes > block.Used())
            continue;
        ids.push_back(WordAt(block.Base(), block.Used(), record + ItemTables::kIdByte));
        if (!records)
            continue;
        const DovResource::THandle definition{Definition(), 0};
        std::memcpy(block.Base() + record, &definition, sizeof definition);
        block.ResolveOffset(record + 8);
        const size_t fields = Target(block, record + 8);
        if (fields == SIZE_MAX)
            continue;
        block.ResolveOffset(fields);
        const size_t list = Target(block, fields);
        const uint32_t elements = WordAt(block.Base(), block.Used(), fields + 4);
        for (uint32_t e = 0; list != SIZE_MAX && e < elements && e < 16; ++e)
            ids.push_back(WordAt(block.Base(), block.Used(), list + 4 * e));
    }

    ItemTables items;
    items.Construct(module.get());
    items.tables[side] = placed.handle;
    volatile uint64_t sink = 0;
    ids.push_back(0);
    ids.push_back(0xFFFFFFFFu);
    for (uint32_t id : ids)
    {
        const DovResource::THandle entry = items.FindEntry(id);
        if (!entry.IsNull())
        {
            DOV_FUZZ_CHECK(entry.GetBytes() >= ItemTables::kEntryBytes);
            uint32_t found = 0;
            std::memcpy(&found, entry.GetData() + ItemTables::kIdByte, 4);
            DOV_FUZZ_CHECK(found == id);
        }
        sink = sink + items.GetEntryValue(id);
        for (uint32_t s = 0; s < 3; ++s)
        {
            const DovResource::THandle owner = items.FindOwner(id, s);
            DOV_FUZZ_CHECK(owner.IsNull() || s == side);
            if (!owner.IsNull())
                sink = sink + owner.offset;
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
    // Two data records at 64 and 128, their data at 192 and 208, their lists at 224 and 240.
    std::string r(256, '\0');
    Put(r, 32, 48);
    Put(r, 36, 2);
    Put(r, 48, 64);
    Put(r, 52, 128);
    Put(r, 64 + 8, 192);
    Put(r, 64 + 12, 501);
    Put(r, 64 + 56, 70);
    Put(r, 128 + 8, 208);
    Put(r, 128 + 12, 502);
    Put(r, 192, 224);
    Put(r, 196, 2);
    Put(r, 200, 4);
    Put(r, 208, 240);
    Put(r, 212, 1);
    Put(r, 216, 4);
    Put(r, 224, 9001);
    Put(r, 228, 9002);
    Put(r, 240, 9003);
    return {std::string(1, '\2') + r, std::string(1, '\3') + r, std::string(1, '\0') + r};
}
} // namespace

DOV_FUZZ_HARNESS(item_tables, Run, Seeds)
