// The UI's device-name table as loaded: the input holds the list definition, the item definition
// and the list data, each a resource of its own whose pointers the loader has resolved.
#include "app/input/input_device_manager.h"
#include "core/text/crc.h"
#include "fuzz/fuzz_harness.h"
#include "resource/vastrel_definition.h"

#include <cstddef>
#include <cstring>

namespace
{
const char16_t kShown[] = u"Shown name";

const char16_t* LookUp(void* context, uint32_t id)
{
    ++*static_cast<uint32_t*>(context);
    return id % 2 ? kShown : nullptr;
}

// A resource of the input: a 16-bit length, then its bytes.
bool Place(dovfuzz::Input& input, dovfuzz::LowBlock& block)
{
    const uint16_t length = input.U16();
    size_t taken = 0;
    const uint8_t* bytes = input.Take(length, &taken);
    return block.Place(bytes, taken) != nullptr;
}

// The definition's record pointer, then each list header its records place in the data (the
// loader resolves them as it resolves every pointer of the data).
void ResolveDefinition(dovfuzz::LowBlock& definition)
{
    definition.ResolveOffset(offsetof(VastrelDefinition, fields));
}

void ResolveListHeaders(const dovfuzz::LowBlock& definition, dovfuzz::LowBlock& data)
{
    if (definition.Used() < sizeof(VastrelDefinition))
        return;
    VastrelDefinition head;
    std::memcpy(&head, definition.Base(), sizeof head);
    const uint32_t records = head.fields.Raw() - definition.Address();
    for (int32_t i = 0; i < head.fieldCount && i < 16; ++i)
    {
        const size_t at = size_t(records) + size_t(i) * sizeof(VastrelFieldRecord);
        if (at + sizeof(VastrelFieldRecord) > definition.Used())
            break;
        VastrelFieldRecord r;
        std::memcpy(&r, definition.Base() + at, sizeof r);
        if (r.type & kVastrelListFlag)
            data.ResolveOffset(size_t(r.offset) + offsetof(VastrelListHeader, elements));
    }
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock listDefinition(1 << 16);
    static dovfuzz::LowBlock itemDefinition(1 << 16);
    static dovfuzz::LowBlock listData(1 << 20);
    static InputDeviceManager manager; // never started: every device is "<Unknown>"
    dovfuzz::Input input(data, size);
    if (!Place(input, listDefinition) || !Place(input, itemDefinition) || !Place(input, listData))
        return;
    if (listDefinition.Used() < sizeof(VastrelDefinition) ||
        itemDefinition.Used() < sizeof(VastrelDefinition))
        return;
    ResolveDefinition(listDefinition);
    ResolveDefinition(itemDefinition);
    ResolveListHeaders(listDefinition, listData);
    // Each resource with its loaded size, as the UI hands the table over.
    const DeviceNameList list = {reinterpret_cast<const VastrelDefinition*>(listDefinition.Base()),
                                 listData.Base(),
                                 reinterpret_cast<const VastrelDefinition*>(itemDefinition.Base()),
                                 uint32_t(listDefinition.Used()),
                                 uint32_t(listData.Used()),
                                 uint32_t(itemDefinition.Used())};
    DeviceGuid product = {};
    product.data1 = input.U32();
    uint32_t lookups = 0;
    const char16_t* name = manager.GetDeviceDisplayName(product, list, &LookUp, &lookups);
    DOV_FUZZ_CHECK(name != nullptr && lookups <= 1);
}

// The list of the manager's tests: one "Items" list of two items, "<Unknown>" among them.
std::vector<std::string> Seeds()
{
    struct Item
    {
        VastrelString value;
        uint32_t displayString;
        char text[20];
    };
    std::string listDef;
    dovfuzz::PutU64(listDef, 0);
    dovfuzz::PutU32(listDef, 16);
    dovfuzz::PutU32(listDef, 1);
    const VastrelFieldRecord items = {StringCrc32("Items"), kVastrelListFlag | 8, 1, 0, sizeof(Item)};
    dovfuzz::PutRaw(listDef, items);
    std::string itemDef;
    dovfuzz::PutU64(itemDef, 0);
    dovfuzz::PutU32(itemDef, 16);
    dovfuzz::PutU32(itemDef, 2);
    const VastrelFieldRecord fields[2] = {{StringCrc32("Value"), kVastrelTypeString, 1, 0, 8},
                                          {StringCrc32("DisplayString"), 7, 1, 8, 4}};
    dovfuzz::PutRaw(itemDef, fields);
    std::string listBytes;
    dovfuzz::PutU32(listBytes, 16); // the items follow the header
    dovfuzz::PutU32(listBytes, 2);
    dovfuzz::PutU32(listBytes, sizeof(Item));
    dovfuzz::PutU32(listBytes, 0);
    Item item[2] = {};
    item[0] = {{12, 20}, 100, "Keyboard"};
    item[1] = {{12, 20}, 301, "<Unknown>"};
    dovfuzz::PutRaw(listBytes, item);
    std::string seed;
    for (const std::string* part : {&listDef, &itemDef, &listBytes})
    {
        dovfuzz::PutU16(seed, uint16_t(part->size()));
        seed += *part;
    }
    dovfuzz::PutU32(seed, 7);
    return {seed};
}
} // namespace

DOV_FUZZ_HARNESS(device_name_list, Run, Seeds)
