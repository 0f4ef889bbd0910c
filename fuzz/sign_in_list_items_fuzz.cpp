// A sign-in screen's list as it arrives in the screen's list bundle: a root whose word at byte 32
// points to the record pointers and whose word at byte 36 counts them, each record a
// data-definition record (definition, data) of the item's fields, "Value" a text field whose
// characters lie where its offset from the field says. The harness resolves the pointers as the
// loader's fix-up does (each an offset from the resource until then), puts the loaded definition
// in the records' definition handles, and reads the items as a list or date control takes them.
#include "fuzz/fuzz_harness.h"
#include "fuzz/resource_entry_support.h"

#include "app/application/sign_in_list_items.h"
#include "core/text/crc.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_definition.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The item's definition, as a loaded definition resource.
ResourceEntry* ListItemDefinition()
{
    static dovfuzz::LowBlock block(1 << 12);
    static const VastrelFieldRecord fields[] = {{StringCrc32("Value"), kVastrelTypeString, 1, 0, 8},
                                                {StringCrc32("DisplayString"), 0, 1, 8, 4}};
    static ResourceEntry* entry = dovfuzz::DefinitionEntry(block, fields, 2);
    return entry;
}

bool HeldListItemDefinition(const ResourceEntry* entry, uint32_t)
{
    return entry == ListItemDefinition();
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock entries(1 << 12);
    static auto table = std::make_unique<FlowSignIn::SignInListTable>();
    if (size < 40)
        return;
    const ScopedHeldResourceEntryCheck held(HeldListItemDefinition);
    dovfuzz::PlacedResource placed = dovfuzz::PlaceResource(block, entries, data, size);
    if (placed.bytes == nullptr)
        return;
    dovfuzz::ResolveTableRecords(block, ListItemDefinition(), 300);
    table->Read(placed.handle);
    DOV_FUZZ_CHECK(table->Count() <= FlowSignIn::SignInListTable::kMaxItems);
    volatile uint64_t sink = 0;
    for (uint32_t i = 0; i < table->Count(); ++i)
    {
        const char* value = table->Value(i);
        DOV_FUZZ_CHECK(value != nullptr);
        DOV_FUZZ_CHECK(strnlen(value, FlowSignIn::SignInListTable::kValueBytes + 1) <=
                       FlowSignIn::SignInListTable::kValueBytes);
        sink = sink + table->DisplayId(i) + uint8_t(value[0]);
    }
    DOV_FUZZ_CHECK(table->Value(table->Count()) == nullptr);
    (void)sink;
}

void PutListItemWord(std::string& s, size_t at, uint32_t v)
{
    std::memcpy(&s[at], &v, 4);
}

std::vector<std::string> Seeds()
{
    // Two items at 64 and 112, their data at 76 and 124: "gb" and "fr", each value 12 bytes after
    // its field with room for 16.
    std::string list(176, '\0');
    PutListItemWord(list, 32, 48);
    PutListItemWord(list, 36, 2);
    PutListItemWord(list, 48, 64);
    PutListItemWord(list, 52, 112);
    for (const uint32_t record : {64u, 112u})
    {
        PutListItemWord(list, record + 8, record + 12);
        PutListItemWord(list, record + 12, 12);
        PutListItemWord(list, record + 16, 16);
    }
    PutListItemWord(list, 76 + 8, 700030);
    list.replace(76 + 12, 2, "gb");
    PutListItemWord(list, 124 + 8, 700031);
    list.replace(124 + 12, 2, "fr");
    return {list};
}
} // namespace

DOV_FUZZ_HARNESS(sign_in_list_items, Run, Seeds)
