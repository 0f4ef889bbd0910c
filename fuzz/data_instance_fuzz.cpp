// A data-definition instance and its definition as two loaded resources, taken through what the
// loader and the game do to them: the sized resolve of both, the definition handle as an import,
// the instance's fix-up, reads of its fields by name (type, record, element copies and parses),
// a defragmentation move of both blocks, and the same reads again. Each resource ends at a guard
// page, so no step may read or write past the bytes the bundle gave.
#include "core/text/crc.h"
#include "fuzz/fuzz_harness.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_definition.h"
#include "resource/vastrel_field_records.h"

#include <cstring>

namespace
{
constexpr uint32_t kMaxBytes = 4096;

struct Names
{
    std::string names[4];
    uint32_t indices[4];
};

void Read(VastrelInstance* instance, const Names& names, bool parse)
{
    static uint8_t scratch[kMaxBytes];
    for (uint32_t i = 0; i < 4; ++i)
    {
        const char* name = names.names[i].c_str();
        (void)instance->HasField(name);
        VastrelFieldRecord record;
        if (!instance->GetFieldRecord(name, &record))
            continue;
        (void)instance->GetFieldType(name);
        (void)instance->GetField(name);
        // The copy takes the field's element size: the caller's record is at least that large.
        if (record.elementSize <= sizeof scratch)
            (void)instance->CopyFieldElement(name, names.indices[i], scratch);
        (void)instance->CopyFieldElement(name, names.indices[i], scratch, 4);
        if (parse)
            (void)instance->ParseField(name, names.indices[i], names.names[(i + 1) % 4].c_str());
    }
}

// The harness's loader covers one handle, the instance's own definition: every other handle
// in the bytes (a nested instance's) names no entry it holds.
const ResourceEntry* g_definitionEntry = nullptr;
bool HeldByThisLoader(const ResourceEntry* entry, uint32_t)
{
    return entry != nullptr && entry == g_definitionEntry;
}

void Run(const uint8_t* data, size_t size)
{
    const ScopedHeldResourceEntryCheck held(HeldByThisLoader);
    static dovfuzz::GuardedBlock definitionBlock, instanceBlock, movedDefinition, movedInstance;
    static dovfuzz::LowBlock entries(4096);
    dovfuzz::Input input(data, size);
    const uint32_t definitionSize = input.U16() % kMaxBytes + 1;
    const uint32_t instanceSize = input.U16() % kMaxBytes + 1;
    Names names;
    for (uint32_t i = 0; i < 4; ++i)
    {
        names.names[i] = input.Text(24);
        names.indices[i] = input.U8();
    }
    uint8_t* definition = definitionBlock.Place(definitionSize);
    uint8_t* instance = instanceBlock.Place(instanceSize);
    std::memset(definition, 0, definitionSize);
    std::memset(instance, 0, instanceSize);
    for (uint32_t i = 0; i < definitionSize && !input.Empty(); ++i)
        definition[i] = input.U8();
    for (uint32_t i = 0; i < instanceSize && !input.Empty(); ++i)
        instance[i] = input.U8();

    auto* definitionEntry = reinterpret_cast<ResourceEntry*>(entries.Zeros(sizeof(ResourceEntry)));
    definitionEntry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(definition));
    definitionEntry->size[MAIN] = definitionSize;
    g_definitionEntry = definitionEntry;
    VastrelDefinitionResourceType definitionType;
    VastrelInstanceResourceType instanceType;
    ResourceType& definitions = definitionType;
    ResourceType& instances = instanceType;

    // The fix-up unit: both resources resolved against their blocks, then the instance's import
    // of its definition, then the fix-ups.
    const uint32_t definitionSizes[4] = {definitionSize, 0, 0, 0};
    const uint32_t instanceSizes[4] = {instanceSize, 0, 0, 0};
    const ResourceDeltas definitionBases = {int32_t(definitionEntry->data[MAIN]), 0, 0, 0};
    const ResourceDeltas instanceBases = {int32_t(uint32_t(reinterpret_cast<uintptr_t>(instance))), 0, 0, 0};
    definitions.ResolvePointersInBlocks(definitionBases, definition, definitionSizes);
    instances.ResolvePointersInBlocks(instanceBases, instance, instanceSizes);
    if (instanceSize >= sizeof(DovResource::THandle))
    {
        DovResource::THandle handle;
        handle.entry = definitionEntry;
        std::memcpy(instance, &handle, sizeof handle);
    }
    if (!definitions.FixUpWithin(definition, definitionSize) || !instances.FixUpWithin(instance, instanceSize))
        return;
    auto* record = reinterpret_cast<VastrelInstance*>(instance);
    Read(record, names, true);

    // A defragmentation moves both blocks; the definition first, as its table comes first.
    uint8_t* definitionMoved = movedDefinition.Place(definitionSize);
    std::memmove(definitionMoved, definition, definitionSize);
    const uint32_t oldDefinition[4] = {definitionEntry->data[MAIN], 0, 0, 0};
    const uint32_t newDefinition[4] = {uint32_t(reinterpret_cast<uintptr_t>(definitionMoved)), 0, 0, 0};
    definitionEntry->data[MAIN] = newDefinition[MAIN];
    definitions.RelocateWithin(oldDefinition, newDefinition, 0, definitionMoved, MAIN, definitionSizes);
    uint8_t* instanceMoved = movedInstance.Place(instanceSize);
    std::memmove(instanceMoved, instance, instanceSize);
    const uint32_t oldInstance[4] = {uint32_t(reinterpret_cast<uintptr_t>(instance)), 0, 0, 0};
    const uint32_t newInstance[4] = {uint32_t(reinterpret_cast<uintptr_t>(instanceMoved)), 0, 0, 0};
    instances.RelocateWithin(oldInstance, newInstance, 0, instanceMoved, MAIN, instanceSizes);
    definitions.RelocatedWithin(oldDefinition, newDefinition, definitionMoved, MAIN, definitionSizes);
    instances.RelocatedWithin(oldInstance, newInstance, instanceMoved, MAIN, instanceSizes);
    Read(reinterpret_cast<VastrelInstance*>(instanceMoved), names, false);
    instances.Release(instanceMoved);
    definitions.Release(definitionMoved);
}

std::vector<std::string> Seeds()
{
    // A definition of four fields (an Int32, a String, a list of Float32 and a WideString) and
    // an instance laying them out, as the fixture of the data-definition tests does.
    std::string definition(16 + 4 * sizeof(VastrelFieldRecord), '\0');
    const uint32_t head[4] = {0, 0, 16, 4};
    std::memcpy(definition.data(), head, sizeof head);
    const VastrelFieldRecord records[4] = {
        {StringCrc32("Count"), 0, 1, 0, 4},
        {StringCrc32("Label"), 4, 1, 8, 8},
        {StringCrc32("Items"), 1 | kVastrelListFlag, 1, 16, 4},
        {StringCrc32("Name"), 5, 1, 28, 8},
    };
    std::memcpy(definition.data() + 16, records, sizeof records);
    std::string instance(256, '\0');
    auto put = [&](size_t at, uint32_t v) { std::memcpy(instance.data() + at, &v, 4); };
    put(8, 16);             // data at 16
    put(16 + 0, 5);         // Count
    put(16 + 8, 72);        // Label: text 72 bytes on, at 96
    put(16 + 12, 8);        // capacity 8
    put(16 + 16, 128);      // Items: elements at 128 from the record
    put(16 + 20, 3);        // three
    put(16 + 24, 4);        // of four bytes
    put(16 + 28, 200);      // Name: text at 200
    put(16 + 32, 10);       // ten units
    std::string seed;
    dovfuzz::PutU16(seed, uint16_t(definition.size() - 1));
    dovfuzz::PutU16(seed, uint16_t(instance.size() - 1));
    const char* names[4] = {"Count", "Label", "Items", "Name"};
    for (const char* name : names)
    {
        dovfuzz::PutText(seed, name);
        dovfuzz::PutU8(seed, 0);
    }
    return {seed + definition + instance};
}
} // namespace

DOV_FUZZ_HARNESS(data_instance, Run, Seeds)
