// The sign-in error screen's error list as it arrives in a screen's list bundle: a root whose word
// at byte 32 points to the record pointers and whose word at byte 36 counts them, each record a
// data-definition record (definition, data) of the error record's fields. The harness resolves
// the pointers as the loader's fix-up does (each an offset from the resource until then), puts the
// loaded definition in the records' definition handles, and reads every record the list names
// and one past them, as the error screen looks a code up.
#include "fuzz/fuzz_harness.h"
#include "fuzz/resource_entry_support.h"

#include "app/application/sign_in_error_records.h"
#include "core/text/crc.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_definition.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
// The error record's definition, as a loaded definition resource.
ResourceEntry* ErrorDefinition()
{
    static dovfuzz::LowBlock block(1 << 12);
    static const VastrelFieldRecord fields[] = {
        {StringCrc32("ErrorEnum"), 0, 1, 0, 4},    {StringCrc32("DefaultError"), 2, 1, 4, 1},
        {StringCrc32("Title"), 0, 1, 8, 4},        {StringCrc32("Description"), 0, 1, 12, 4},
        {StringCrc32("Prompts"), 0, 1, 16, 4},     {StringCrc32("Icon"), 0, 1, 20, 4},
        {StringCrc32("Button1"), 0, 1, 24, 4},     {StringCrc32("Button2"), 0, 1, 28, 4},
        {StringCrc32("DefaultButton"), 0, 1, 32, 4}};
    static ResourceEntry* entry = dovfuzz::DefinitionEntry(block, fields, 9);
    return entry;
}

bool HeldErrorDefinition(const ResourceEntry* entry, uint32_t)
{
    return entry == ErrorDefinition();
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 16);
    static dovfuzz::LowBlock entries(1 << 12);
    if (size < 40)
        return;
    const ScopedHeldResourceEntryCheck held(HeldErrorDefinition);
    dovfuzz::PlacedResource placed = dovfuzz::PlaceResource(block, entries, data, size);
    if (placed.bytes == nullptr)
        return;
    dovfuzz::ResolveTableRecords(block, ErrorDefinition(), 80);
    // The count as the records now read it: a record pointer may lie over the root's own words.
    const uint32_t records = FlowSignIn::ErrorRecordCount(placed.handle);
    const uint32_t countNow = dovfuzz::PlacedWord(block, 36);
    DOV_FUZZ_CHECK(records == 0 || records == countNow);
    volatile uint64_t sink = 0;
    for (uint32_t i = 0; i <= records && i < 81; ++i)
    {
        FlowSignInErrorRecord r;
        r.errorEnum = 77;
        const bool read = FlowSignIn::ReadErrorRecord(placed.handle, i, r);
        DOV_FUZZ_CHECK(read || r.errorEnum == 77);
        DOV_FUZZ_CHECK(!read || i < records);
        if (read)
            sink = sink + uint32_t(r.errorEnum) + r.defaultError + r.title + r.description + r.button[0] +
                   r.button[1] + uint32_t(r.defaultButton);
    }
    (void)sink;
}

void PutErrorWord(std::string& s, size_t at, uint32_t v)
{
    std::memcpy(&s[at], &v, 4);
}

std::vector<std::string> Seeds()
{
    // Two records at 64 and 112, their data at 76 and 124: the disconnected message for code 1
    // and the default.
    std::string list(176, '\0');
    PutErrorWord(list, 32, 48);
    PutErrorWord(list, 36, 2);
    PutErrorWord(list, 48, 64);
    PutErrorWord(list, 52, 112);
    for (const uint32_t record : {64u, 112u})
        PutErrorWord(list, record + 8, record + 12);
    PutErrorWord(list, 76, 1);
    PutErrorWord(list, 76 + 8, 700015);
    PutErrorWord(list, 76 + 24, 700018);
    PutErrorWord(list, 76 + 32, 1);
    list[124 + 4] = 1;
    PutErrorWord(list, 124 + 8, 700010);
    PutErrorWord(list, 124 + 32, 1);
    return {list};
}
} // namespace

DOV_FUZZ_HARNESS(sign_in_error_list, Run, Seeds)
