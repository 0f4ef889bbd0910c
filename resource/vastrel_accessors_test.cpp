/*
 * Checks the field accessors and the held-list lookups against bytes laid out by hand in static
 * buffers. MakeInstance writes a definition, its records and the data they describe, and
 * MakeHolder writes a list with its entry table; the tests then read these back through the public
 * getters. Both helpers rewrite the same buffers on each call, so an instance or holder made
 * earlier sees the newest contents. Tests that alter the bytes must therefore build them again
 * before relying on them.
 */
#include "resource/vastrel_definition.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/text/crc.h"
#include "resource/loader/resource_entry.h"

namespace
{
// Loaded data keeps 32-bit pointers: everything lives in static storage, below 2 GiB.
struct AccessorDefinition
{
    VastrelDefinition head;
    // The records follow the head inside one object, because the field lookup refuses records that
    // start before the end of the head or run past the resource's size.
    VastrelFieldRecord records[12];
};
AccessorDefinition g_definition;
ResourceEntry g_definitionEntry;
alignas(16) uint8_t g_data[256];
alignas(16) uint8_t g_vehicles[64];
alignas(16) uint8_t g_events[64];
VastrelInstance g_linked;

template <class T> void Put(uint8_t* at, T value)
{
    // Going through memcpy lets any value be written into the byte buffers without regard to
    // alignment.
    std::memcpy(at, &value, sizeof value);
}
uint32_t Address(const void* p)
{
    // The cast keeps only the low 32 bits, so it is exact only for objects low in the address
    // space.
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}

// An event entry: every named field, two indirect arrays whose headers' strides differ from
// their descriptors', an inline byte array and an inline word array.
VastrelInstance MakeInstance(int32_t fieldCount = 12)
{
    // Bytes no line below sets stay 0xBE, so a read from the wrong place shows up as a value made
    // of them.
    std::memset(g_data, 0xBE, sizeof g_data);
    VastrelFieldRecord* r = g_definition.records;
    // Each record gives name hash, type, count, offset and element size; "Flags" below is three
    // one-byte elements at offset 60.
    r[0] = {VastrelFieldHash::Vehicle, 0, 1, 0, 4};
    r[1] = {VastrelFieldHash::Link, 11, 1, 4, 8};
    // The record's count of 1 and size of 4 disagree on purpose with the header at offset 12,
    // which says 3 elements of 8 bytes.
    r[2] = {VastrelFieldHash::Vehicles, kVastrelListFlag | 0, 1, 12, 4};
    r[3] = {VastrelFieldHash::CopModeText, kVastrelTypeString, 1, 24, 8};
    r[4] = {VastrelFieldHash::RacerModeText, kVastrelTypeString, 1, 32, 8};
    r[5] = {VastrelFieldHash::Events, kVastrelListFlag | 0, 1, 40, 4};
    r[6] = {VastrelFieldHash::MaxPlayers, 0, 1, 52, 4};
    r[7] = {VastrelFieldHash::ModeId, 0, 1, 56, 4};
    r[8] = {StringCrc32("Flags"), 2, 3, 60, 1};
    r[9] = {StringCrc32("Speeds"), 1, 2, 64, 8};
    r[10] = {StringCrc32("Empty"), kVastrelListFlag | 0, 1, 80, 4};
    r[11] = {StringCrc32("Single"), 0, 0, 92, 4};
    // A field count of 0 leaves the records in place but hides them all from the lookup, which is
    // how the missing-field test works.
    g_definition.head = {{0, 0}, g_definition.records, fieldCount};
    g_definitionEntry = ResourceEntry{};
    g_definitionEntry.data[MAIN] = Address(&g_definition);
    // The lookup measures the records against this size, so it must cover the head and all twelve
    // of them.
    g_definitionEntry.size[MAIN] = sizeof g_definition;

    Put<uint32_t>(g_data + 0, 0x11223344);
    // The link is two words, the container's address and an offset; the getter only copies them,
    // so g_linked needs no data.
    Put<uint32_t>(g_data + 4, Address(&g_linked));
    Put<uint32_t>(g_data + 8, 24);
    // Past the arrays' counts lie values that must never be read.
    std::memset(g_vehicles, 0xBE, sizeof g_vehicles);
    std::memset(g_events, 0xBE, sizeof g_events);
    // A list header is three words: the elements' address, their count and their stride.
    Put<uint32_t>(g_data + 12, Address(g_vehicles));
    Put<uint32_t>(g_data + 16, 3);
    Put<uint32_t>(g_data + 20, 8);
    for (uint32_t i = 0; i < 3; ++i)
    {
        Put<uint32_t>(g_vehicles + i * 8, 100 + i);
        // The second word is a trap: a reader stepping by 4 instead of 8 would get 900 for index
        // 1, not 101.
        Put<uint32_t>(g_vehicles + i * 8 + 4, 900 + i);
    }
    Put<uint32_t>(g_data + 24, 100); // the cop text 100 bytes on
    // Text offsets count from the field itself: 32 + 104 = 136, where the racer text is copied.
    Put<uint32_t>(g_data + 32, 104);
    std::strcpy(reinterpret_cast<char*>(g_data + 124), "speedwall");
    std::strcpy(reinterpret_cast<char*>(g_data + 136), "circuit");
    Put<uint32_t>(g_data + 40, Address(g_events));
    Put<uint32_t>(g_data + 44, 2);
    Put<uint32_t>(g_data + 48, 12);
    Put<uint32_t>(g_events + 0, 7001);
    Put<uint32_t>(g_events + 4, 1);
    // The header's stride is 12, so the second event starts at byte 12 and not at the record's 4.
    Put<uint32_t>(g_events + 12, 7002);
    Put<uint32_t>(g_data + 52, 6);
    Put<uint32_t>(g_data + 56, 0x32D8);
    // Only three flags are set; the byte at 63 keeps its fill, so reading a fourth flag would not
    // give 0.
    g_data[60] = 1;
    g_data[61] = 0;
    g_data[62] = 1;
    Put<uint32_t>(g_data + 64, 55);
    // The second "Speeds" element is at 64 + 8 = 72. Its upper word, at 76, keeps the fill.
    Put<uint32_t>(g_data + 72, 66);
    Put<uint32_t>(g_data + 80, 0);
    Put<uint32_t>(g_data + 84, 0);
    Put<uint32_t>(g_data + 88, 4);
    Put<uint32_t>(g_data + 92, 77);

    VastrelInstance instance = {};
    instance.definition.entry = &g_definitionEntry;
    instance.definition.offset = 0;
    instance.data = g_data;
    return instance;
}
} // namespace

// The expected hashes are written out as literals, so a change in StringCrc32 fails here instead
// of only making fields seem to be missing.
TEST(VastrelAccessors, TheNamedHashesAreTheNamesCrc)
{
    EXPECT_EQ(StringCrc32("Vehicle"), 0x32FF7D08u);
    EXPECT_EQ(StringCrc32("Events"), 0xB66F339Du);
    EXPECT_EQ(StringCrc32("MaxPlayers"), 0xD6477D64u);
}

TEST(VastrelAccessors, NamedFieldsReadTheirValues)
{
    const VastrelInstance i = MakeInstance();
    EXPECT_EQ(i.GetVehicleId(), 0x11223344u);
    EXPECT_EQ(i.GetMaxPlayers(), 6u);
    EXPECT_EQ(i.GetModeId(), 0x32D8u);
    const VastrelReference link = i.GetLinkField();
    EXPECT_EQ(link.container.Get(), &g_linked);
    EXPECT_EQ(link.offset, 24u);
    ASSERT_NE(i.GetCopModeText(), nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(i.GetCopModeText()), g_data + 24) << "the field's own address";
    EXPECT_STREQ(i.GetCopModeText()->Text(), "speedwall");
    EXPECT_STREQ(i.GetRacerModeText()->Text(), "circuit");
    // The same fields by name: a handle word and a two-word reference.
    EXPECT_EQ(i.GetHandleField("MaxPlayers", 0), 6u);
    EXPECT_EQ(i.GetHandleField("Speeds", 1), 66u);
    // "Speeds" holds two 8-byte elements: read as references, {55, 0xBEBEBEBE} and {66, ...}.
    const VastrelReference byName = i.GetReferenceField("Speeds", 1);
    // The container word is compared as a number and never followed, since 66 is not the address
    // of an instance.
    EXPECT_EQ(uintptr_t(byName.container.Get()), 66u);
    EXPECT_EQ(byName.offset, 0xBEBEBEBEu);
    // The record's element size of 4 differs from the 8 bytes of a reference, so nothing is
    // copied.
    EXPECT_FALSE(i.GetReferenceField("MaxPlayers", 0).IsValid()) << "a word field is no reference";
    EXPECT_FALSE(i.GetReferenceField("Speeds", 2).IsValid()) << "past the count";
    EXPECT_FALSE(i.GetReferenceField("Nothing", 0).IsValid());
}

TEST(VastrelAccessors, IndirectArraysUseTheirHeadersStrideAndInlineOnesTheFields)
{
    const VastrelInstance i = MakeInstance();
    EXPECT_EQ(i.GetVehicleCount(), 3u);
    EXPECT_EQ(i.GetVehicleEntry(0), 100u);
    EXPECT_EQ(i.GetVehicleEntry(1), 101u) << "stride 8 from the header, not 4 from the field";
    EXPECT_EQ(i.GetVehicleEntry(2), 102u);
    // Index 3 would lie at byte 24 of the vehicles buffer, which holds only fill, so 0 proves that
    // the count was checked.
    EXPECT_EQ(i.GetVehicleEntry(3), 0u) << "past the count";
    EXPECT_EQ(i.GetPlaylistEventCount(), 2u);
    EXPECT_EQ(i.GetPlaylistEvent(0), 7001u);
    EXPECT_EQ(i.GetPlaylistEvent(1), 7002u);
    EXPECT_EQ(i.GetPlaylistEvent(2), 0u);
    EXPECT_EQ(i.GetByteElement("Flags", 0), 1u);
    EXPECT_EQ(i.GetByteElement("Flags", 1), 0u);
    EXPECT_EQ(i.GetByteElement("Flags", 2), 1u);
    EXPECT_EQ(i.GetByteElement("Flags", 3), 0u);
    EXPECT_EQ(i.GetWordElement("Speeds", 0), 55u);
    EXPECT_EQ(i.GetWordElement("Speeds", 1), 66u) << "inline at offset + the field's stride";
    EXPECT_EQ(i.GetWordElement("Single", 0), 77u) << "a plain field is its own element 0, even with count 0";
    EXPECT_EQ(i.GetWordElement("Single", 1), 0u);
    EXPECT_EQ(i.GetWordElement("Empty", 0), 0u) << "an indirect array without elements";
    EXPECT_EQ(i.GetElementCount(StringCrc32("Empty")), 0u);
    EXPECT_EQ(i.GetArrayElement(0), g_data);
    EXPECT_EQ(i.GetArrayElement(2), g_data + 96);
}

TEST(VastrelAccessors, MissingFieldsReadZeroNullOrTheInvalidReference)
{
    // The definition itself is still found; the lookups fail because it lists no fields.
    const VastrelInstance i = MakeInstance(0);
    EXPECT_EQ(i.GetVehicleId(), 0u);
    EXPECT_EQ(i.GetMaxPlayers(), 0u);
    EXPECT_EQ(i.GetModeId(), 0u);
    EXPECT_FALSE(i.GetLinkField().IsValid());
    EXPECT_EQ(i.GetCopModeText(), nullptr);
    EXPECT_EQ(i.GetRacerModeText(), nullptr);
    EXPECT_EQ(i.GetVehicleCount(), 0u);
    EXPECT_EQ(i.GetVehicleEntry(0), 0u);
    EXPECT_EQ(i.GetPlaylistEvent(0), 0u);
    EXPECT_EQ(i.GetWordElement("Speeds", 0), 0u);
    EXPECT_EQ(i.GetByteElement("Flags", 0), 0u);
    // A null name is turned away before it is hashed.
    EXPECT_EQ(i.GetWordElement(static_cast<const char*>(nullptr), 0), 0u);
    // With neither definition nor data, the lookup stops before any record is sought.
    VastrelInstance empty = {};
    EXPECT_EQ(empty.GetArrayElement(1), nullptr);
    EXPECT_EQ(empty.GetVehicleId(), 0u);
}

namespace
{
alignas(16) uint8_t g_listData[256];
VastrelInstance g_list;

// A list instance 16 bytes into its container's data: its table (word 8) of three entries, the
// second and third sharing an id, then the entries.
VastrelListHolder MakeHolder(uint32_t count = 3)
{
    std::memset(g_listData, 0xBE, sizeof g_listData);
    g_list = {};
    g_list.data = g_listData;
    // With the list at byte 16, its table word is at byte 48 and its count at 52, clear of the
    // table at 64.
    uint8_t* list = g_listData + 16;
    uint8_t* table = g_listData + 64;
    const uint32_t entries[3] = {100, 140, 180};
    const uint32_t ids[3] = {9, 7, 7};
    for (uint32_t e = 0; e < 3; ++e)
    {
        Put<uint32_t>(table + e * 4, Address(g_listData + entries[e]));
        // The id is an entry's word 4, hence the 16: entry 100 keeps its id at byte 116.
        Put<uint32_t>(g_listData + entries[e] + 16, ids[e]);
    }
    Put<uint32_t>(list + 32, Address(table));
    // All three slots are filled whatever the count, so with a count of 0 only that word hides the
    // entries.
    Put<uint32_t>(list + 36, count);
    VastrelListHolder holder = {};
    holder.state = VastrelListHolder::kLoaded;
    holder.list.container = &g_list;
    holder.list.offset = 16;
    // A nonzero companion lets the test see that Reset clears it.
    holder.companion = 5;
    return holder;
}
} // namespace

TEST(VastrelAccessors, FindEntryByIdAnswersOnlyForALoadedList)
{
    VastrelListHolder holder = MakeHolder();
    VastrelReference found = VastrelInstance::FindEntryById(holder, 9);
    EXPECT_EQ(found.container.Get(), &g_list);
    // The offset counts from the list's start at 16, so the entry at byte 100 gives 84.
    EXPECT_EQ(found.offset, 100u - 16u);
    found = VastrelInstance::FindEntryById(holder, 7);
    EXPECT_EQ(found.offset, 140u - 16u) << "the first of two entries with the id";
    EXPECT_FALSE(VastrelInstance::FindEntryById(holder, 8).IsValid());
    for (uint32_t state : {0u, 3u, 5u})
    {
        // The list's bytes stay intact here, so the state alone must make the lookup fail.
        holder.state = state;
        EXPECT_FALSE(VastrelInstance::FindEntryById(holder, 9).IsValid()) << "state " << state;
    }
    holder = MakeHolder(0);
    EXPECT_FALSE(VastrelInstance::FindEntryById(holder, 9).IsValid()) << "an empty list";
    holder.Reset();
    EXPECT_FALSE(holder.list.IsValid());
    EXPECT_EQ(holder.list.offset, 0u);
    EXPECT_EQ(holder.companion, 0u);
    EXPECT_FALSE(VastrelInstance::FindEntryById(holder, 9).IsValid());
}

TEST(VastrelAccessors, TheHeldListsEntriesReadByIndexInTableOrder)
{
    VastrelListHolder holder = MakeHolder();
    ASSERT_EQ(VastrelInstance::GetEntryCount(holder), 3u);
    const uint32_t offsets[3] = {100 - 16, 140 - 16, 180 - 16};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const VastrelReference entry = VastrelInstance::GetEntryAt(holder, i);
        EXPECT_EQ(entry.container.Get(), &g_list) << i;
        EXPECT_EQ(entry.offset, offsets[i]) << i;
    }
    EXPECT_EQ(VastrelInstance::GetEntryAt(holder, 1).offset, VastrelInstance::FindEntryById(holder, 7).offset)
        << "the entry by index is the one the id lookup gives";
    EXPECT_FALSE(VastrelInstance::GetEntryAt(holder, 3).IsValid()) << "past the count";
    // An empty table slot is no entry, and the id lookup passes over it.
    Put<uint32_t>(g_listData + 64, 0);
    EXPECT_FALSE(VastrelInstance::GetEntryAt(holder, 0).IsValid());
    // The cleared slot held the only entry with id 9; the scan steps over it and finds no other.
    EXPECT_FALSE(VastrelInstance::FindEntryById(holder, 9).IsValid());
    EXPECT_EQ(VastrelInstance::GetEntryAt(holder, 2).offset, 180u - 16u);
    // A list without a table has no entries whatever its count says.
    Put<uint32_t>(g_listData + 16 + 32, 0);
    // The count word still says 3 here, so the 0 comes from the null table.
    EXPECT_EQ(VastrelInstance::GetEntryCount(holder), 0u);
    EXPECT_FALSE(VastrelInstance::GetEntryAt(holder, 1).IsValid());
    for (uint32_t state : {0u, 3u, 5u})
    {
        // The buffer is rebuilt first, because the table word was cleared above and would
        // otherwise cause the failure by itself.
        holder = MakeHolder();
        holder.state = state;
        EXPECT_EQ(VastrelInstance::GetEntryCount(holder), 0u) << "state " << state;
        EXPECT_FALSE(VastrelInstance::GetEntryAt(holder, 0).IsValid()) << "state " << state;
    }
    holder = MakeHolder();
    holder.Reset();
    EXPECT_EQ(VastrelInstance::GetEntryCount(holder), 0u);
    EXPECT_EQ(VastrelInstance::GetEntryCount(MakeHolder(0)), 0u);
}
