/*
 * Exercises field lookup in definitions, the type descriptors with their text parsing, and the
 * loading, reading and moving of instances, all on records built by hand. The definition tests
 * search a small static resource and pass its size as the search limit. The instance tests share a
 * fixture whose SetUp writes a valid image holding offsets and whose Load turns those offsets into
 * addresses. A loaded image can't be loaded again, since the base would be added twice, so tests
 * that load repeatedly call SetUp before each round. Refusal cases start from the valid image and
 * spoil a value or two before the step that must refuse.
 */
#include "resource/vastrel_definition.h"

#include "core/text/crc.h"
#include "resource/loader/loader_test_support.h"
#include "resource/loader/resource_manager.h"
#include "resource/vastrel_field_records.h"

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

namespace
{
// A definition as a resource holds it: the head, then its records. Loaded data keeps 32-bit
// pointers, so it lives in static storage (below 2 GiB).
struct DefinitionResource
{
    // The head takes 16 bytes and the three records 20 each without padding, so the records start
    // at offset 16 and the whole resource is 76 bytes. The size cases below depend on these
    // numbers.
    VastrelDefinition head;
    VastrelFieldRecord records[3];
};
// Shared by the definition tests and not cleared between them, so each test writes the records and
// the head it searches.
DefinitionResource g_resource;
} // namespace

TEST(VastrelDefinition, FindsFieldsByNameOrHash)
{
    g_resource.records[0] = {StringCrc32("Items"), kVastrelListFlag | 8, 1, 0, 4};
    g_resource.records[1] = {StringCrc32("Value"), kVastrelTypeString, 1, 12, 8};
    g_resource.records[2] = {StringCrc32("Value"), 0, 1, 40, 4}; // a second record of the same hash is never found
    g_resource.head = {{0, 0}, g_resource.records, 3};
    const VastrelDefinition& definition = g_resource.head;
    const uint32_t size = sizeof(DefinitionResource);

    EXPECT_EQ(definition.FindField("Items", size), &g_resource.records[0]);
    // Two records carry this hash; the search runs in field order, so the one at index 1 wins and
    // the one at index 2 stays hidden.
    EXPECT_EQ(definition.FindField(StringCrc32("Value"), size), &g_resource.records[1]);
    EXPECT_EQ(definition.FindField("DisplayString", size), nullptr);
    // A null name counts as not defined: the answer is null, as for an unknown name.
    EXPECT_EQ(definition.FindField(static_cast<const char*>(nullptr), size), nullptr);
}

TEST(VastrelDefinition, CountBelowOneHasNoFields)
{
    g_resource.records[0] = {StringCrc32("Items"), 0, 1, 0, 4};
    // The count is signed, so a negative one must not be taken for a huge unsigned number of
    // records. The valid record at index 0 shows that the count alone stops the search.
    for (int32_t count : {0, -1, -100})
    {
        g_resource.head = {{0, 0}, g_resource.records, count};
        EXPECT_EQ(g_resource.head.FindField("Items", sizeof(DefinitionResource)), nullptr) << count;
    }
    // A positive count with a null record pointer also means no fields; nothing may be read
    // through the pointer.
    g_resource.head = {{0, 0}, nullptr, 3};
    EXPECT_EQ(g_resource.head.FindField("Items", sizeof(DefinitionResource)), nullptr);
}

TEST(VastrelDefinition, OutsideDataIsSearchedOnlyWithinItsResource)
{
    const uint32_t size = sizeof(DefinitionResource);
    // Restores a valid resource, because each case below leaves its damage in the shared static
    // data.
    auto reset = []
    {
        g_resource.records[0] = {StringCrc32("Items"), 0, 1, 0, 4};
        g_resource.records[1] = {StringCrc32("Value"), 0, 1, 4, 4};
        g_resource.records[2] = {StringCrc32("Last"), 0, 1, 8, 4};
        g_resource.head = {{0, 0}, g_resource.records, 3};
    };
    reset();
    // The last record ends exactly at the resource's end (16 + 3 * 20 = 76), so this also shows
    // that the limit is inclusive.
    EXPECT_EQ(g_resource.head.FindField("Last", size), &g_resource.records[2]);
    EXPECT_EQ(g_resource.head.FindField("Missing", size), nullptr);
    EXPECT_EQ(g_resource.head.FindField(static_cast<const char*>(nullptr), size), nullptr);

    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing and change only
        // the static resource.
        void (*spoil)();
        uint32_t size;
    };
    // With 76 bytes, four records would need 16 + 80 = 96 and are refused. Cutting the size to 75
    // takes one byte from the third record. The records moved to offset 4 are aligned and end at
    // 64, inside the resource, so what refuses them is their overlap with the 16-byte head.
    const Case cases[] = {
        {"count past the resource", [] { g_resource.head.fieldCount = 4; }, size},
        {"huge count", [] { g_resource.head.fieldCount = 0x7FFFFFFF; }, size},
        {"resource cut short", [] {}, size - 1},
        {"resource smaller than its head", [] {}, 8},
        {"records over the definition's own head",
         [] { g_resource.head.fields = reinterpret_cast<const VastrelFieldRecord*>(reinterpret_cast<const uint8_t*>(&g_resource) + 4); },
         size},
        {"records before the resource",
         [] { g_resource.head.fields = reinterpret_cast<const VastrelFieldRecord*>(&g_resource) - 1; }, size},
        {"records misaligned",
         []
         {
             g_resource.head.fields =
                 reinterpret_cast<const VastrelFieldRecord*>(reinterpret_cast<const uint8_t*>(g_resource.records) + 2);
             // One record at offset 18 ends at 38, well inside the resource, so only the alignment
             // can refuse it.
             g_resource.head.fieldCount = 1;
         },
         size},
    };
    for (const Case& c : cases)
    {
        reset();
        c.spoil();
        EXPECT_EQ(g_resource.head.FindField("Last", c.size), nullptr) << c.what;
        // "Items" is the first record and would still be readable in some cases, such as the
        // resource cut short. It must be missing too: the records are accepted or refused as a
        // whole before the walk begins, not one at a time.
        EXPECT_EQ(g_resource.head.FindField("Items", c.size), nullptr) << c.what;
    }
}

namespace
{
// One expected row: a type code with the names, element size and alignment its descriptor must
// report.
struct DescriptorRow
{
    uint32_t code;
    const char* name;
    const char* cName;
    uint32_t size;
    uint32_t alignment;
};

TEST(VastrelTypeDescriptorTest, TheFifteenTypesAndTheListHeaderAreAsTabled)
{
    const DescriptorRow rows[] = {
        {0, "Int32", "int32_t", 4, 4},
        {1, "Float32", "float32_t", 4, 4},
        {2, "Bool", "bool", 1, 4},
        {4, "String", "VastrelString", 8, 4},
        {5, "WideString", "VastrelWideString", 8, 4},
        {6, "ResourceHandle", "DovResource::Handle", 8, 4},
        {7, "ResourceID", "DovCore::UniqueId", 4, 4},
        {8, "Instance", "Instance*", 4, 4},
        {9, "Enumeration", "int32_t", 4, 4},
        {10, "KoVector2", "KoMathVPU::Vector2", 16, 16},
        {11, "KoVector3", "KoMathVPU::Vector3", 16, 16},
        {12, "KoVector4", "KoMathVPU::Vector4", 16, 16},
        {13, "KoMatrix44", "KoMathVPU::Matrix44", 64, 16},
        {14, "KoMatrix44Affine", "KoMathVPU::Matrix44Affine", 64, 16},
    };
    for (const DescriptorRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        const VastrelTypeDescriptor* d = VastrelFindTypeDescriptor(row.code);
        // ASSERT rather than EXPECT, since the lines after it read through the pointer.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->TypeCode(), row.code);
        EXPECT_STREQ(d->Name(), row.name);
        EXPECT_STREQ(d->CTypeName(), row.cName);
        EXPECT_EQ(d->ElementSize(), row.size);
        EXPECT_EQ(d->Alignment(), row.alignment);
        EXPECT_EQ(d->IsString(), row.code == 4 || row.code == 5);
        EXPECT_EQ(d->IsInstance(), row.code == 8);
    }
    // Code 3 has no descriptor and the lookup answers null, so callers must check.
    // AListMustHoldItsElementsAtTheDefinitionsElementSize uses this code for elements that can
    // only be copied.
    EXPECT_EQ(VastrelFindTypeDescriptor(3), nullptr);
    // The header descriptor's code is the list flag itself and its size is that of
    // VastrelListHeader, so stepping over headers works like stepping over elements: header 3 lies
    // at 3 * 12 = 36.
    const VastrelTypeDescriptor& list = VastrelListHeaderDescriptor();
    EXPECT_EQ(list.TypeCode(), 0x1000u);
    EXPECT_STREQ(list.Name(), "Pointer");
    EXPECT_STREQ(list.CTypeName(), "*");
    EXPECT_EQ(list.ElementSize(), 12u);
    EXPECT_EQ(list.Alignment(), 4u);
    uint8_t elements[48];
    EXPECT_EQ(list.ElementAddress(elements, 3), elements + 36);
}

TEST(VastrelTypeDescriptorTest, ParsingWritesTheElementOrLeavesItUnchanged)
{
    alignas(16) uint8_t e[64] = {};
    const VastrelTypeDescriptor* b = VastrelFindTypeDescriptor(2);
    // The second argument is an element index: a Bool is one byte wide, so index 1 writes e[1].
    // The word is accepted in upper or mixed case.
    EXPECT_TRUE(b->ParseText(e, 1, "TRUE"));
    EXPECT_EQ(e[1], 1);
    // The 7 is neither true nor false, so a refused parse that still wrote something would show.
    e[2] = 7;
    EXPECT_FALSE(b->ParseText(e, 2, "no"));
    EXPECT_EQ(e[2], 7);
    EXPECT_TRUE(b->ParseText(e, 2, "False"));
    EXPECT_EQ(e[2], 0);

    int32_t i = 0;
    EXPECT_TRUE(VastrelFindTypeDescriptor(0)->ParseText(reinterpret_cast<uint8_t*>(&i), 0, "-42"));
    EXPECT_EQ(i, -42);
    // An Enumeration reads a number, not the name of a value, and a failed parse keeps the -42
    // from the line before.
    EXPECT_FALSE(VastrelFindTypeDescriptor(9)->ParseText(reinterpret_cast<uint8_t*>(&i), 0, "x"));
    EXPECT_EQ(i, -42);
    float f = 0;
    EXPECT_TRUE(VastrelFindTypeDescriptor(1)->ParseText(reinterpret_cast<uint8_t*>(&f), 0, "2.5"));
    EXPECT_EQ(f, 2.5f);

    float v[16] = {};
    EXPECT_TRUE(VastrelFindTypeDescriptor(11)->ParseText(reinterpret_cast<uint8_t*>(v), 0, "1,2.5,-3"));
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[1], 2.5f);
    EXPECT_EQ(v[2], -3.0f);
    // The number of values must match the type: three are enough for a KoVector3 but not for a
    // KoVector4.
    EXPECT_FALSE(VastrelFindTypeDescriptor(12)->ParseText(reinterpret_cast<uint8_t*>(v), 0, "1,2,3"));
    EXPECT_EQ(v[0], 1.0f);
    std::memset(v, 0, sizeof v);
    // Twelve numbers fill four rows of four lanes, three to a row. Number n, counted from 0, lands
    // in v[n / 3 * 4 + n % 3]: the fourth (n = 3) in v[4] and the twelfth (n = 11) in v[14].
    EXPECT_TRUE(VastrelFindTypeDescriptor(14)->ParseText(reinterpret_cast<uint8_t*>(v), 0,
                                                         "1,2,3,4,5,6,7,8,9,10,11,12"));
    EXPECT_EQ(v[4], 4.0f) << "three a row, the fourth lane left";
    EXPECT_EQ(v[3], 0.0f);
    EXPECT_EQ(v[14], 12.0f);
    // Handles and instance pointers have no text form, so their parse refuses even a plain number.
    EXPECT_FALSE(VastrelFindTypeDescriptor(6)->ParseText(e, 0, "1"));
    EXPECT_FALSE(VastrelFindTypeDescriptor(8)->ParseText(e, 0, "1"));

    // The text offset 8 counts from the header's own address, which is where `text` begins, right
    // after the 8-byte header.
    struct
    {
        VastrelString header;
        char text[8];
    } s = {{8, 8}, {}};
    const VastrelTypeDescriptor* str = VastrelFindTypeDescriptor(4);
    // The capacity includes the terminator: eight characters need nine bytes and are refused
    // before any is written, while seven fill the eight bytes exactly.
    EXPECT_FALSE(str->ParseText(reinterpret_cast<uint8_t*>(&s.header), 0, "abcdefgh"));
    EXPECT_EQ(s.text[0], 0);
    EXPECT_TRUE(str->ParseText(reinterpret_cast<uint8_t*>(&s.header), 0, "abcdefg"));
    EXPECT_STREQ(s.header.Text(), "abcdefg");
}

// One definition and one instance in low memory, laid out as a bundle holds them.
class VastrelInstanceTest : public ::testing::Test
{
protected:
    // The size given to the handlers as the instance's limit. The block goes on beyond it, so an
    // access past the limit hits mapped memory, and only the handlers' own checks can refuse it.
    static constexpr uint32_t InstanceBytes = 512;

    // Writes the instance at 0, the definition at 0x1000 and its resource entry at 0x2000 of the
    // block. Tests call it again to start over; the block stays the same, so addresses taken
    // earlier, such as those of the field records, remain good.
    void SetUp() override
    {
        base = memory.Base();
        // Definition: header, then five records.
        auto* definition = reinterpret_cast<VastrelDefinition*>(base + 0x1000);
        // The fields fill the data without gaps: Count at 0, Next at 4, Name at 8, two 12-byte
        // list headers at 16 and 28, and Label from 40 to 48. The overlap cases depend on this
        // packing.
        const VastrelFieldRecord records[] = {
            {StringCrc32("Count"), 0, 1, 0, 4},
            {StringCrc32("Next"), 8, 1, 4, 4},
            {StringCrc32("Name"), 5, 1, 8, 8},
            {StringCrc32("Items"), 5 | kVastrelListFlag, 2, 16, 12},
            {StringCrc32("Label"), 4, 1, 40, 8},
        };
        // Still an offset from the definition; ResolvePointersWithin below adds the definition's
        // address, so the instance tests start from a definition that is already resolved.
        definition->fields.SetRaw(sizeof(VastrelDefinition));
        definition->fieldCount = 5;
        std::memcpy(base + 0x1000 + sizeof(VastrelDefinition), records, sizeof records);
        definitionEntry = reinterpret_cast<ResourceEntry*>(base + 0x2000);
        std::memset(static_cast<void*>(definitionEntry), 0, sizeof(ResourceEntry));
        definitionEntry->data[MAIN] = memory.Address(0x1000);
        // The definition's exact size, 16 + 5 * 20 = 116 bytes, limits the field search.
        definitionEntry->size[MAIN] = uint32_t(sizeof(VastrelDefinition) + sizeof records);
        const ResourceDeltas bases = {int32_t(memory.Address(0x1000)), 0, 0, 0};
        definitionType.ResolvePointersWithin(bases, base + 0x1000, definitionEntry->size[MAIN]);

        // Instance: record, data from 16; offsets inside the data count from the record.
        instance = reinterpret_cast<VastrelInstance*>(base);
        std::memset(base, 0, InstanceBytes);
        instance->definition.entry = definitionEntry;
        instance->data.SetRaw(16);
        uint8_t* data = base + 16;
        const int32_t count = 5;
        std::memcpy(data, &count, 4);
        const VastrelWideString name{200, 10};
        // The wide text lies at 200 and may take ten 16-bit units, so it ends at 220, clear of the
        // list elements before it and the list texts from 300 on.
        std::memcpy(data + 8, &name, 8);
        const VastrelListHeader headers[2] = {{{}, 2, 8}, {{}, 1, 8}};
        std::memcpy(data + 16, headers, sizeof headers);
        // The first list has two elements at 100 and the second has one at 140. Like the data
        // pointer, these are offsets from the instance record, not from the data.
        reinterpret_cast<VastrelListHeader*>(data + 16)->elements.SetRaw(100);
        reinterpret_cast<VastrelListHeader*>(data + 28)->elements.SetRaw(140);
        const VastrelWideString items[3] = {{300, 4}, {320, 4}, {340, 4}};
        // Copies two of the three 8-byte items into the first list; the next line puts the third
        // in the second list.
        std::memcpy(base + 100, items, 16);
        std::memcpy(base + 140, &items[2], 8);
        // Unlike the wide strings, this offset counts from the element itself: 16 + 40 + 16 puts
        // the text at 72, and its 8 bytes end at 80.
        const VastrelString label{16, 8};
        std::memcpy(data + 40, &label, 8);
    }

    // Follows the loader's order. Resolving pointers also clears the definition handle, so the
    // entry SetUp stored has to be written again before the fix-up, which needs the definition to
    // know the fields. Returns the fix-up's verdict.
    bool Load()
    {
        const ResourceDeltas bases = {int32_t(memory.Address()), 0, 0, 0};
        instanceType.ResolvePointersWithin(bases, base, InstanceBytes);
        // The loader resolves the definition's import after the pointers.
        instance->definition.entry = definitionEntry;
        return instanceType.FixUpWithin(base, InstanceBytes);
    }
    // Reads a word at an offset from the block's start, so a field of the instance is at 16 plus
    // its offset in the data.
    uint32_t Word(uint32_t offset) const
    {
        uint32_t w;
        std::memcpy(&w, base + offset, 4);
        return w;
    }

    // Holds everything the fixture builds, including the copies tests place at 0x3000 and 0x4000.
    // Pointers in the data are 32 bits wide, so the block's addresses have to fit in one word.
    loader_test::LowBlock memory{1u << 16};
    uint8_t* base = nullptr;
    ResourceEntry* definitionEntry = nullptr;
    VastrelInstance* instance = nullptr;
    VastrelDefinitionResourceType definitionType;
    VastrelInstanceResourceType instanceType;
};

TEST_F(VastrelInstanceTest, TheHandlersAreRegisteredAsTypesEighteenAndNineteen)
{
    EXPECT_EQ(definitionType.GetTypeId(), 18u);
    EXPECT_STREQ(definitionType.GetName(), "VastrelDefinition");
    EXPECT_EQ(instanceType.GetTypeId(), 19u);
    EXPECT_STREQ(instanceType.GetName(), "VastrelInstance");
    EXPECT_EQ(instanceType.GetFlags(), 1);
    EXPECT_EQ(instanceType.GetMemoryCategory(), 7u);
}

TEST_F(VastrelInstanceTest, FixingUpAddsTheRecordsAddressToEveryPointerOnce)
{
    ASSERT_TRUE(Load());
    const uint32_t at = memory.Address();
    EXPECT_EQ(instance->data.Raw(), at + 16);
    EXPECT_EQ(Word(16 + 4), 0u) << "a null instance stays 0";
    EXPECT_EQ(Word(16 + 8), at + 200);
    // Had a header been visited twice, the word would hold the base added two times plus 100.
    EXPECT_EQ(Word(16 + 16), at + 100) << "each list header once";
    EXPECT_EQ(Word(16 + 28), at + 140);
    EXPECT_EQ(Word(100), at + 300) << "each element of each list once";
    EXPECT_EQ(Word(108), at + 320);
    EXPECT_EQ(Word(140), at + 340);
    EXPECT_EQ(Word(16 + 40), 16u) << "a String is self-relative";
}

TEST_F(VastrelInstanceTest, TheAccessorsFindFieldsByName)
{
    ASSERT_TRUE(Load());
    EXPECT_TRUE(instance->HasField("Items"));
    EXPECT_TRUE(instance->HasField(StringCrc32("Count")));
    EXPECT_FALSE(instance->HasField("Missing"));
    // The stored type is 0x1005; the list flag is masked off, so the answer doesn't tell a list
    // from a single field.
    EXPECT_EQ(instance->GetFieldType("Items"), 5u);
    EXPECT_EQ(instance->GetFieldType("Missing"), kVastrelNoField);
    VastrelFieldRecord record{};
    EXPECT_TRUE(instance->GetFieldRecord("Name", &record));
    EXPECT_EQ(record.offset, 8u);
    EXPECT_FALSE(instance->GetFieldRecord("Missing", &record));
    const DovResource::THandle field = instance->GetField("Name");
    EXPECT_EQ(field.entry.Get(), definitionEntry);
    // Name is the third record, so the handle's offset into the definition is 16 + 2 * 20 = 56.
    EXPECT_EQ(reinterpret_cast<const VastrelFieldRecord*>(field.GetData())->nameHash, StringCrc32("Name"));
    EXPECT_TRUE(instance->GetField("Missing").IsNull());
    EXPECT_EQ(instance->GetField("Missing").offset, 0u);

    EXPECT_TRUE(instance->ParseField("Count", 0, "42"));
    int32_t count = 0;
    EXPECT_TRUE(instance->CopyFieldElement("Count", 0, &count));
    EXPECT_EQ(count, 42);
    EXPECT_FALSE(instance->ParseField("Count", 1, "1")) << "index past the element count";
    EXPECT_FALSE(instance->CopyFieldElement("Count", 1, &count));
    // The input is UTF-8 and the field holds 16-bit units: the two bytes C3 A9 become the single
    // unit at index 1.
    EXPECT_TRUE(instance->ParseField("Name", 0, "h\xc3\xa9llo"));
    EXPECT_EQ(reinterpret_cast<char16_t*>(base + 200)[1], u'\u00e9');
    EXPECT_FALSE(instance->ParseField("Name", 0, "0123456789")) << "ten characters reach the capacity";
    EXPECT_TRUE(instance->ParseField("Items", 1, "ab")) << "a list parses its first list's elements";
    // The first list has two elements, so index 2 is refused; it does not run on into the second
    // list.
    EXPECT_FALSE(instance->ParseField("Items", 2, "ab"));
    EXPECT_TRUE(instance->ParseField("Label", 0, "seven77"));
    EXPECT_FALSE(instance->ParseField("Label", 0, "eight888"));
}

TEST_F(VastrelInstanceTest, AMovedInstanceFollowsWithItsPointers)
{
    ASSERT_TRUE(Load());
    const uint32_t oldBase = memory.Address();
    const uint32_t newBase = memory.Address(0x4000);
    std::memcpy(base + 0x4000, base, InstanceBytes);
    const uint32_t oldBases[4] = {oldBase, 0, 0, 0};
    const uint32_t newBases[4] = {newBase, 0, 0, 0};
    const uint32_t sizes[4] = {InstanceBytes, 0, 0, 0};
    // Run on the copied bytes, whose pointers still hold old addresses. Both calls together must
    // add the distance 0x4000 once to the data pointer and once to the pointers inside the data.
    // The sizes give the limit of that walk.
    instanceType.RelocateWithin(oldBases, newBases, 0, base + 0x4000, MAIN, sizes);
    instanceType.RelocatedWithin(oldBases, newBases, base + 0x4000, MAIN, sizes);
    auto* moved = reinterpret_cast<VastrelInstance*>(base + 0x4000);
    EXPECT_EQ(moved->data.Raw(), newBase + 16);
    EXPECT_EQ(Word(0x4000 + 16 + 8), newBase + 200);
    EXPECT_EQ(Word(0x4000 + 16 + 16), newBase + 100);
    EXPECT_EQ(Word(0x4000 + 100), newBase + 300);
}

TEST_F(VastrelInstanceTest, FieldsOrListsOutsideTheInstanceRefuseTheFixUp)
{
    struct Case
    {
        const char* what;
        uint32_t offset;
        uint32_t value;
    };
    // Offsets count from the instance record: 16 + 16 is the first header's element pointer, 4
    // more its count, and 100 the text pointer of the first list's first element.
    const Case cases[] = {
        {"list count past the block", 16 + 16 + 4, 1000},
        {"list elements past the block", 16 + 16, 0x10000},
        {"wide text past the block", 100, 0x20000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        std::memcpy(base + c.offset, &c.value, 4);
        EXPECT_FALSE(Load());
    }
    SetUp();
    auto* records = const_cast<VastrelFieldRecord*>(reinterpret_cast<const VastrelDefinition*>(base + 0x1000)->fields.Get());
    // The offset counts from the data, which itself starts 16 bytes into the instance, so a field
    // at 512 lies wholly outside.
    records[0].offset = InstanceBytes;
    EXPECT_FALSE(Load()) << "a field past the block";
    SetUp();
    // 0x40000000 elements of 4 bytes make 2^32, which wraps to 0 in 32 bits and would then seem to
    // fit.
    records[0].count = 0x40000000;
    EXPECT_FALSE(Load()) << "a count whose bytes overflow";
}
TEST_F(VastrelInstanceTest, ADefinitionHandleNoImportCoversIsNull)
{
    // The file's bytes where the handle lies name no entry: until the import fills it, the
    // handle is null and the fix-up refuses the instance rather than follow them.
    const uint32_t garbage[2] = {0x50505050u, 0x50505050u};
    // Covers exactly the 8-byte handle and leaves the data pointer after it intact.
    std::memcpy(base, garbage, sizeof garbage);
    const ResourceDeltas bases = {int32_t(memory.Address()), 0, 0, 0};
    ResourceType& handler = instanceType;
    handler.ResolvePointersWithin(bases, base, InstanceBytes);
    EXPECT_TRUE(instance->definition.IsNull());
    EXPECT_EQ(instance->definition.offset, 0u);
    EXPECT_FALSE(handler.FixUpWithin(base, InstanceBytes));
}

// A nested instance's definition handle is an import only where one covered it: a handle that
// names no entry the loader holds (the file's bytes) refuses the fix-up before anything reads
// through it.
TEST_F(VastrelInstanceTest, ANestedInstanceWhoseDefinitionNoImportFilledIsRefused)
{
    // Static so that the lambda below can read it without a capture.
    static const ResourceEntry* held[2];
    held[0] = definitionEntry;
    held[1] = reinterpret_cast<ResourceEntry*>(base + 0x3100);
    const ScopedHeldResourceEntryCheck check([](const ResourceEntry* e, uint32_t)
                                             { return e != nullptr && (e == held[0] || e == held[1]); });
    // Builds a nested instance at 0x180, free space inside the 512 bytes, whose handle names the
    // entry at the given offset, and points the Next field at it. Its definition has no fields, so
    // nothing else in it can be refused.
    auto nest = [&](uint32_t entryAt)
    {
        SetUp();
        auto* empty = reinterpret_cast<VastrelDefinition*>(base + 0x3000);
        std::memset(static_cast<void*>(empty), 0, sizeof *empty);
        // Both entries get the same contents, so only the check on held entries can tell them
        // apart.
        for (uint32_t at : {0x3100u, 0x3200u})
        {
            auto* entry = reinterpret_cast<ResourceEntry*>(base + at);
            std::memset(static_cast<void*>(entry), 0, sizeof(ResourceEntry));
            entry->data[MAIN] = memory.Address(0x3000);
            entry->size[MAIN] = sizeof(VastrelDefinition);
        }
        VastrelInstance nested;
        nested.definition.entry = reinterpret_cast<ResourceEntry*>(base + entryAt);
        nested.data.SetRaw(0);
        std::memcpy(base + 0x180, &nested, sizeof nested);
        const uint32_t offset = 0x180;
        std::memcpy(base + 16 + 4, &offset, 4);
        return Load();
    };
    EXPECT_TRUE(nest(0x3100)) << "an entry the loader holds";
    EXPECT_FALSE(nest(0x3200)) << "an entry-shaped block the loader does not hold";
    EXPECT_FALSE(nest(0x3104)) << "the middle of a held entry";

    // An address import written over the instance's own handle: its entry word is the address of
    // the definition's data, no entry at all.
    SetUp();
    const ResourceDeltas bases = {int32_t(memory.Address()), 0, 0, 0};
    // These steps are written out because Load would put the proper entry back before the fix-up.
    instanceType.ResolvePointersWithin(bases, base, InstanceBytes);
    const uint32_t address = memory.Address(0x1000);
    std::memcpy(base, &address, sizeof address);
    EXPECT_FALSE(instanceType.FixUpWithin(base, InstanceBytes));
}

TEST_F(VastrelInstanceTest, MisalignedRecordsListsStringsAndInstancesRefuseTheFixUp)
{
    // Fetches the records on every call, so a spoiler changes the ones SetUp has just rebuilt.
    auto records = [&]
    {
        auto* definition = reinterpret_cast<VastrelDefinition*>(base + 0x1000);
        return const_cast<VastrelFieldRecord*>(definition->fields.Get());
    };
    // A nested instance of a definition without fields, so nothing but its place can refuse it.
    auto nestAt = [&](uint32_t offset)
    {
        auto* empty = reinterpret_cast<VastrelDefinition*>(base + 0x3000);
        std::memset(static_cast<void*>(empty), 0, sizeof *empty);
        auto* entry = reinterpret_cast<ResourceEntry*>(base + 0x3100);
        std::memset(static_cast<void*>(entry), 0, sizeof(ResourceEntry));
        entry->data[MAIN] = memory.Address(0x3000);
        entry->size[MAIN] = sizeof(VastrelDefinition);
        VastrelInstance nested;
        nested.definition.entry = entry;
        nested.data.SetRaw(0);
        std::memcpy(base + offset, &nested, sizeof nested);
        std::memcpy(base + 16 + 4, &offset, 4);
    };
    struct Case
    {
        const char* what;
        // std::function, because these lambdas capture the fixture and the local helpers.
        std::function<void()> spoil;
    };
    // The spoilers run before Load, so the pointers they write are still offsets. In the last case
    // the second list's element moves to 0x60 = 96 and ends at 104, over the first list's
    // elements, which start at 100.
    const Case cases[] = {
        {"field records misaligned",
         [&]
         {
             auto* definition = reinterpret_cast<VastrelDefinition*>(base + 0x1000);
             definition->fields.SetRaw(definition->fields.Raw() + 2);
             // Shifted by 2, four records end at 16 + 2 + 80 = 98, inside the definition's 116
             // bytes, while five would end at 118. With four, the alignment is at fault and not
             // the size.
             definition->fieldCount = 4;
         }},
        {"list headers misaligned", [&] { records()[3].offset = 18; }},
        {"string misaligned", [&] { records()[4].offset = 42; }},
        {"string text past the block",
         [&]
         {
             const VastrelString label{0x10000, 8};
             std::memcpy(base + 16 + 40, &label, 8);
         }},
        {"wide string misaligned", [&] { records()[2].offset = 10; }},
        {"wide text misaligned",
         [&]
         {
             // Wide text is read in 16-bit units, so an odd address is refused.
             const uint32_t text = 201;
             std::memcpy(base + 16 + 8, &text, 4);
         }},
        {"nested instance misaligned", [&] { nestAt(0x182); }},
        // A parse of one field would rewrite another's pointers.
        {"a string's text over a list's elements",
         [&]
         {
             // The label's element is at 56, so an offset of 44 puts its text at 100, on the first
             // list's elements.
             const VastrelString label{100 - (16 + 40), 8};
             std::memcpy(base + 16 + 40, &label, 8);
         }},
        {"a wide text over a list header",
         [&]
         {
             const uint32_t text = 16 + 16;
             std::memcpy(base + 16 + 8, &text, 4);
         }},
        {"two fields over each other", [&] { records()[0].offset = 6; }},
        {"a field over the instance record",
         [&]
         {
             // One Int32 at the data's start, the data starting on the record's data pointer.
             reinterpret_cast<VastrelDefinition*>(base + 0x1000)->fieldCount = 1;
             instance->data.SetRaw(8);
         }},
        {"a list's elements over another list's", [&] { std::memcpy(base + 16 + 28, "\x60\0\0\0", 4); }},
    };
    // The nested instance itself is accepted where it is aligned.
    SetUp();
    nestAt(0x180);
    EXPECT_TRUE(Load());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        c.spoil();
        EXPECT_FALSE(Load());
    }
}

TEST_F(VastrelInstanceTest, AListMustHoldItsElementsAtTheDefinitionsElementSize)
{
    // The first list's two elements end the instance: the headers' 8 and the definition's 12
    // fit, a definition's 64 (that reads step by) does not.
    auto* records = const_cast<VastrelFieldRecord*>(reinterpret_cast<const VastrelDefinition*>(base + 0x1000)->fields.Get());
    // At 488, two elements of 12 bytes end exactly at 512 and two of 8 at 504, but two of 64 would
    // end at 616.
    const uint32_t at = InstanceBytes - 24;
    std::memcpy(base + at, base + 100, 16);
    std::memcpy(base + 16 + 16, &at, 4);
    ASSERT_TRUE(Load());
    SetUp();
    std::memcpy(base + at, base + 100, 16);
    std::memcpy(base + 16 + 16, &at, 4);
    records[3].elementSize = 64;
    EXPECT_FALSE(Load());
    // The same for a list of a type without a descriptor, whose elements are only copied.
    SetUp();
    std::memcpy(base + at, base + 100, 16);
    std::memcpy(base + 16 + 16, &at, 4);
    // Without a descriptor there is no type to follow inside the elements, yet their whole extent
    // must still lie in the instance.
    records[3].type = 3 | kVastrelListFlag;
    ASSERT_TRUE(Load());
    SetUp();
    std::memcpy(base + at, base + 100, 16);
    std::memcpy(base + 16 + 16, &at, 4);
    records[3].type = 3 | kVastrelListFlag;
    records[3].elementSize = 64;
    EXPECT_FALSE(Load());
}

TEST_F(VastrelInstanceTest, ASizedCopyNeedsElementsOfExactlyThatSize)
{
    ASSERT_TRUE(Load());
    int32_t count = 0;
    EXPECT_TRUE(instance->CopyFieldElement("Count", 0, &count, 4));
    EXPECT_EQ(count, 5);
    uint64_t wide = 0;
    // A larger buffer is refused as well: the size must match exactly, not merely suffice.
    EXPECT_FALSE(instance->CopyFieldElement("Count", 0, &wide, 8));
    float narrow = 0;
    EXPECT_FALSE(instance->CopyFieldElement("Name", 0, &narrow, 4)) << "an 8-byte element into a float";
    EXPECT_FALSE(instance->CopyFieldElement("Missing", 0, &narrow, 4));
    EXPECT_FALSE(instance->CopyFieldElement(nullptr, 0, &narrow, 4));
}

TEST_F(VastrelInstanceTest, AMoveWalksOnlyInsideTheInstance)
{
    ASSERT_TRUE(Load());
    // The first list's count now claims a thousand elements; what lies past the instance is not
    // its to move.
    const uint32_t count = 1000;
    // Set after Load, which would have refused this count. At 8 bytes each, the elements would run
    // from 100 to 8100.
    std::memcpy(base + 16 + 16 + 4, &count, 4);
    std::memcpy(base + 0x4000, base, InstanceBytes);
    // Shaped like a pointer into the old block and placed at 900, where element 100 would lie. A
    // walk that trusted the count would add 0x4000 to it.
    const uint32_t sentinel = memory.Address(0x300);
    std::memcpy(base + 0x4000 + 100 + 8 * 100, &sentinel, 4);
    const uint32_t oldBases[4] = {memory.Address(), 0, 0, 0};
    const uint32_t newBases[4] = {memory.Address(0x4000), 0, 0, 0};
    const uint32_t sizes[4] = {InstanceBytes, 0, 0, 0};
    ResourceType& handler = instanceType;
    handler.RelocateWithin(oldBases, newBases, 0, base + 0x4000, MAIN, sizes);
    handler.RelocatedWithin(oldBases, newBases, base + 0x4000, MAIN, sizes);
    EXPECT_EQ(Word(0x4000 + 100 + 8 * 100), sentinel);
}
} // namespace
