/*
 * Checks how resource types react when their memory is placed, moved and released, using recording
 * classes that note the arguments they are given. A relocation takes old and new bases for four
 * memory kinds and reaches the pointer fix-up as a set of deltas, so many tests compare deltas or
 * look for data that must stay unchanged. The adapter tests follow the same calls into a wrapped
 * type through an ordered log. The last group covers the free helpers that shift single pointer
 * slots, compute memory requirements and read words from records.
 */
#include "resource/resource_type.h"

#include "resource/resource_relocation.h"
#include "resource/small_resource_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Records the deltas its pointer fix-up is given.
class RecordingType : public ResourceType
{
public:
    // SetInfo takes the type id, flags, name and memory category in that order.
    RecordingType() { SetInfo(1, 1, "Recording", 7); }
    void ResolvePointers(const ResourceDeltas& deltas, void* record) override
    {
        // The deltas are copied out because the caller's array need not exist any more when the
        // test looks at them.
        for (uint32_t k = 0; k < 4; ++k)
            seen[k] = deltas[k];
        seenRecord = record;
        ++calls;
    }
    // Starting at 9 lets a delta of zero be told apart from an entry that was never written.
    int32_t seen[4] = {9, 9, 9, 9};
    void* seenRecord = nullptr;
    int calls = 0;
};

TEST(ResourceTypeTest, RelocationFillsOnlyTheMovedKindsDelta)
{
    const uint32_t oldBases[4] = {0x1000, 0x2000, 0x3000, 0x4000};
    // Each delta is new base minus old base. The third kind moves down, 0x2000 - 0x3000 = -0x1000,
    // so the deltas have to be signed.
    const uint32_t newBases[4] = {0x1100, 0x2200, 0x2000, 0x4400};
    const int32_t expected[4][4] = {{0x100, 0, 0, 0}, {0, 0x200, 0, 0}, {0, 0, -0x1000, 0}, {0, 0, 0, 0x400}};
    for (uint32_t kind = 0; kind < 4; ++kind)
    {
        // A new recorder for each kind keeps the call count at 1 and the earlier kind's deltas out
        // of the comparison.
        RecordingType type;
        int record = 0;
        type.Relocate(oldBases, newBases, 0xDEAD, &record, kind);
        ASSERT_EQ(type.calls, 1);
        EXPECT_EQ(type.seenRecord, &record);
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(type.seen[k], expected[kind][k]) << "kind " << kind << " entry " << k;
    }
}

TEST(ResourceTypeTest, RelocationOfAKindOutsideTheFourMovesNothing)
{
    RecordingType type;
    const uint32_t oldBases[4] = {1, 2, 3, 4};
    const uint32_t newBases[4] = {5, 6, 7, 8};
    // Kind 4 is one past the last index. The fix-up still has to run: the entries start at 9 and
    // become 0 only if it is called with four zero deltas.
    type.Relocate(oldBases, newBases, 0, nullptr, 4);
    for (int32_t d : type.seen)
        EXPECT_EQ(d, 0);
}

TEST(ResourceTypeTest, SetInfoCopiesTheNameCutToItsCapacity)
{
    RecordingType type;
    // The text must be longer than NameCapacity - 1 for the cut to show; the last place is kept
    // for the terminator.
    const std::string longName(200, 'x');
    type.SetInfo(0x203, 1, longName.c_str(), 8);
    EXPECT_EQ(std::string(type.GetName()), std::string(ResourceType::NameCapacity - 1, 'x'));
    EXPECT_EQ(type.GetTypeId(), 0x203u);
    EXPECT_EQ(type.GetFlags(), 1);
    EXPECT_EQ(type.GetMemoryCategory(), 8u);
    // A null name is accepted and leaves an empty string, replacing the long name set before.
    type.SetInfo(5, 0, nullptr, 0);
    EXPECT_STREQ(type.GetName(), "");
}

TEST(ResourceTypeTest, SmallTypesHaveTheirDescriptorsAndLeaveDataAlone)
{
    TextFileResourceType text;
    AllocatorInPoolResourceType pool;
    EXPECT_STREQ(text.GetName(), "TextFile");
    EXPECT_EQ(text.GetTypeId(), 112u);
    EXPECT_EQ(text.GetFlags(), 1);
    EXPECT_EQ(text.GetMemoryCategory(), 8u);
    EXPECT_STREQ(pool.GetName(), "AllocatorInPool");
    EXPECT_EQ(pool.GetTypeId(), 120u);
    EXPECT_EQ(pool.GetFlags(), 0);
    EXPECT_EQ(pool.GetMemoryCategory(), 7u);

    for (ResourceType* type : {static_cast<ResourceType*>(&text), static_cast<ResourceType*>(&pool)})
    {
        // A handler that treated these words as pointers would change them, for example 0x100 to
        // 0x110 with the first delta, or to 0x1100 with the relocation below.
        uint32_t data[4] = {0x100, 0x200, 0x300, 0x400};
        const ResourceDeltas deltas = {0x10, 0x20, 0x30, 0x40};
        const uint32_t oldBases[4] = {0, 0, 0, 0};
        const uint32_t newBases[4] = {0x1000, 0, 0, 0};
        type->ResolvePointers(deltas, data);
        type->UnresolvePointers(deltas, data);
        type->Relocate(oldBases, newBases, 0, data, 0);
        type->Relocated(oldBases, newBases, data, 0);
        type->Release(data);
        EXPECT_TRUE(type->FixUp(data));
        EXPECT_TRUE(type->Query(data));
        EXPECT_EQ(data[0], 0x100u);
        EXPECT_EQ(data[3], 0x400u);
    }
}

TEST(ResourceTypeTest, ParticleEffectTypesLeaveTheirOffsetsAsTheyAre)
{
    QuonEffectResourceType effect;
    QuonGlobalParametersResourceType global;
    EXPECT_STREQ(effect.GetName(), "QuonEffect");
    EXPECT_EQ(effect.GetTypeId(), 769u);
    EXPECT_EQ(effect.GetFlags(), 1);
    EXPECT_EQ(effect.GetMemoryCategory(), 4u);
    EXPECT_STREQ(global.GetName(), "QuonGlobalParameters");
    EXPECT_EQ(global.GetTypeId(), 770u);
    EXPECT_EQ(global.GetFlags(), 1);
    EXPECT_EQ(global.GetMemoryCategory(), 4u);

    // An effect's header and a one-name descriptor: every word an offset a careless handler
    // would shift.
    alignas(16) uint8_t bytes[48] = {1, 0, 16, 0, 40, 0, 4, 0, 0, 0, 36, 0, 44, 0, 0, 0,
                                     1, 0, 14, 0, 16, 0, 0, 0, 2, 'I', 'n', 't', 'e', 'n', 's', 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 46, 0, 0, 0};
    for (ResourceType* type : {static_cast<ResourceType*>(&effect), static_cast<ResourceType*>(&global)})
    {
        uint8_t data[sizeof bytes];
        // Each type gets its own copy, so the original bytes stay available for the comparison and
        // one type's changes can't reach the next.
        std::memcpy(data, bytes, sizeof data);
        const ResourceDeltas deltas = {0x10, 0x20, 0x30, 0x40};
        const uint32_t oldBases[4] = {0x2000, 0x3000, 0, 0};
        // Only kind 0 moves, by 0x6000 - 0x2000 = 0x4000; kind 1 has equal bases and so a delta of
        // zero.
        const uint32_t newBases[4] = {0x6000, 0x3000, 0, 0};
        const uint32_t sizes[4] = {sizeof data, 0, 0, 0};
        EXPECT_TRUE(type->FixUpWithin(data, sizeof data));
        type->ResolvePointersWithin(deltas, data, sizeof data);
        type->RelocateWithin(oldBases, newBases, 0, data, 0, sizes);
        type->RelocatedWithin(oldBases, newBases, data, 0, sizes);
        type->UnresolvePointersWithin(deltas, data, sizeof data);
        type->Release(data);
        EXPECT_EQ(std::memcmp(data, bytes, sizeof data), 0) << type->GetName();
    }
}

TEST(ResourceTypeTest, CategoryNamesRunFromPvsToTotal)
{
    const char* const expected[] = {"PVS",   "Materials", "Mesh", "Instance", "Texture",
                                    "Sound", "Overhead",  "Misc", "Debug",    "Total"};
    // Names are matched by index, so their order counts. The expected list must have at least
    // ResourceMemoryCategoryCount entries, or this loop reads past its end.
    for (uint32_t i = 0; i < ResourceMemoryCategoryCount; ++i)
        EXPECT_STREQ(ResourceMemoryCategoryNames[i], expected[i]);
}

// --- The older family and its adapter ---------------------------------------------------------

class RecordingWrapped : public WrappedResourceType
{
public:
    uint32_t GetTypeId() const override { return 0x30; }
    void GetMemoryRequirements(ko::core::MemoryRequirements* out, const void*) const override
    {
        out->kinds[0] = {16, 16};
    }
    bool AfterResolve(void*) override
    {
        order += "after;";
        return true;
    }
    void Unresolve(void*, const ResourceDeltas& d) override
    {
        order += "unresolve" + std::to_string(d[0]) + ";";
    }
    void Resolve(void*, const ResourceDeltas& d) override
    {
        // Two deltas are logged so that a move of kind 1 can be seen as well as one of kind 0.
        order += "resolve" + std::to_string(d[0]) + "," + std::to_string(d[1]) + ";";
    }
    bool FixUp(void*) override
    {
        order += "fixup;";
        // False is the opposite of the base class's answer, so the test can tell a forwarded
        // result from a default. Query, GetFlag and the memory category differ from their defaults
        // for the same purpose.
        return false;
    }
    bool Query(void*) override
    {
        order += "query;";
        return false;
    }
    bool GetFlag() const override { return false; }
    uint32_t GetMemoryCategory() const override { return 2; }
    void Release(void*) override { order += "release;"; }
    // Calls append to one string, so a single comparison checks their order, number and deltas.
    std::string order;
};

TEST(ResourceTypeTest, AdapterTakesTheWrappedValuesAndForwardsEachSlot)
{
    RecordingWrapped wrapped;
    // The adapter hands back the same address from GetWrapped, so the wrapped object is declared
    // first and outlives it.
    ResourceTypeAdapter adapter(&wrapped, "FontResourceType");
    EXPECT_STREQ(adapter.GetName(), "FontResourceType");
    EXPECT_EQ(adapter.GetTypeId(), 0x30u);
    EXPECT_EQ(adapter.GetFlags(), 0);
    EXPECT_EQ(adapter.GetMemoryCategory(), 2u);
    EXPECT_EQ(adapter.GetWrapped(), &wrapped);

    int record = 0;
    const ResourceDeltas deltas = {5, 6, 0, 0};
    adapter.ResolvePointers(deltas, &record);
    adapter.UnresolvePointers(deltas, &record);
    EXPECT_FALSE(adapter.FixUp(&record));
    const uint32_t oldBases[4] = {0x100, 0x200, 0, 0};
    const uint32_t newBases[4] = {0x100, 0x280, 0, 0};
    adapter.Relocate(oldBases, newBases, 0, &record, 1);
    EXPECT_FALSE(adapter.Query(&record));
    adapter.Release(&record);
    // ResolvePointers leads to Resolve and then AfterResolve, while Relocate leads to Resolve
    // alone, with no "after" in the log. Its deltas are 0 and 0x280 - 0x200 = 128.
    EXPECT_EQ(wrapped.order, "resolve5,6;after;unresolve5;fixup;resolve0,128;query;release;");
}

TEST(ResourceTypeTest, WrappedDefaultsAnswerAsTheBaseDoes)
{
    // Only the type id and memory requirements are overridden, so the other answers come from the
    // base class, which must not need a record to give them.
    class Minimal : public WrappedResourceType
    {
    public:
        uint32_t GetTypeId() const override { return 7; }
        void GetMemoryRequirements(ko::core::MemoryRequirements*, const void*) const override {}
    } minimal;
    EXPECT_TRUE(minimal.GetFlag());
    EXPECT_EQ(minimal.GetMemoryCategory(), 7u);
    EXPECT_EQ(minimal.GetCount(nullptr), 0u);
    EXPECT_TRUE(minimal.FixUp(nullptr));
    EXPECT_TRUE(minimal.AfterResolve(nullptr));
    EXPECT_TRUE(minimal.Query(nullptr));
}

// --- Pointer helpers ----------------------------------------------------------------------------

TEST(ResourceRelocationTest, FixPointerMovesSetSlotsAndLeavesNullOnes)
{
    uint32_t slot = 0x1000;
    EXPECT_EQ(FixPointer(&slot, 0x20), 0x1020u);
    EXPECT_EQ(slot, 0x1020u);
    EXPECT_EQ(UnfixPointer(&slot, 0x20), 0x1000u);
    EXPECT_EQ(slot, 0x1000u);
    // A negative delta moves the slot down: 0x1000 - 0x800 = 0x800.
    EXPECT_EQ(FixPointer(&slot, -0x800), 0x800u);

    // Zero means null and has to survive both directions; adding the delta would turn it into
    // 0x20, which looks like a set pointer.
    uint32_t null = 0;
    EXPECT_EQ(FixPointer(&null, 0x20), 0u);
    EXPECT_EQ(null, 0u);
    EXPECT_EQ(UnfixPointer(&null, 0x20), 0u);
    EXPECT_EQ(null, 0u);
}

TEST(ResourceRelocationTest, ByAddressFormsAnswerOldForFixAndNewForUnfix)
{
    const int32_t delta = 0x40;
    uint32_t slot = 0x100;
    // Unlike the by-value form, this one returns the slot's value from before the move, 0x100,
    // while the slot becomes 0x140. The unfix returns the value after its move.
    EXPECT_EQ(FixPointer(&slot, &delta), 0x100u);
    EXPECT_EQ(slot, 0x140u);
    EXPECT_EQ(UnfixPointer(&slot, &delta), 0x100u);
    EXPECT_EQ(slot, 0x100u);
    uint32_t null = 0;
    EXPECT_EQ(FixPointer(&null, &delta), 0u);
    EXPECT_EQ(null, 0u);
}

TEST(ResourceRelocationTest, Ptr32SlotsMoveLikeRawOnes)
{
    Ptr32<uint8_t> slot;
    slot.SetRaw(0x400);
    EXPECT_EQ(FixPointer(slot, 0x10), 0x410u);
    EXPECT_EQ(slot.Raw(), 0x410u);
    EXPECT_EQ(UnfixPointer(slot, 0x10), 0x400u);
    // A default-constructed slot counts as null and must still test false after the fix.
    Ptr32<uint8_t> null;
    EXPECT_EQ(FixPointer(null, 0x10), 0u);
    EXPECT_FALSE(null);
}

TEST(ResourceRelocationTest, RequirementsOfTheSmallLayouts)
{
    struct Case
    {
        ko::core::MemoryRequirements* (*get)(ko::core::MemoryRequirements*, const uint32_t*);
        uint32_t words[2];
        uint32_t size;
        uint32_t alignment;
    };
    // A text file needs its first word plus 5 bytes (100 gives 105), and 0xFFFFFFFA is the largest
    // length that still fits. A two-part block needs the sum of both words. A descriptor table
    // needs 16 plus 8 for each count in the second word, so 3 gives 40. Sums or products that pass
    // 32 bits must give ResourceSizeUnmeetable instead of a small wrapped size: 0x20000000 * 8
    // would wrap to 0.
    const Case cases[] = {
        {&GetTextFileRequirements, {0, 0}, 5, 4},
        {&GetTextFileRequirements, {100, 7}, 105, 4},
        {&GetTextFileRequirements, {0xFFFFFFFAu, 0}, 0xFFFFFFFFu, 4},
        // The length would wrap to a 3-byte block the text overruns.
        {&GetTextFileRequirements, {0xFFFFFFFEu, 0}, ResourceSizeUnmeetable, 4},
        {&GetTwoPartBlockRequirements, {24, 40}, 64, 4},
        {&GetTwoPartBlockRequirements, {0xFFFFFFF0u, 0x20}, ResourceSizeUnmeetable, 4},
        {&GetDescriptorTableRequirements, {99, 0}, 16, 16},
        {&GetDescriptorTableRequirements, {0, 3}, 40, 16},
        {&GetDescriptorTableRequirements, {0, 0x20000000u}, ResourceSizeUnmeetable, 16},
    };
    for (const Case& c : cases)
    {
        ko::core::MemoryRequirements r;
        // The filler of 77 shows up any kind the function fails to write; kinds without memory
        // must come back as size 0, alignment 1.
        for (auto& kind : r.kinds)
            kind = {77, 77};
        EXPECT_EQ(c.get(&r, c.words), &r);
        EXPECT_EQ(r.kinds[0].size, c.size) << c.words[0] << "," << c.words[1];
        EXPECT_EQ(r.kinds[0].alignment, c.alignment);
        for (uint32_t k = 1; k < 4; ++k)
        {
            EXPECT_EQ(r.kinds[k].size, 0u);
            EXPECT_EQ(r.kinds[k].alignment, 1u);
        }
    }
}

TEST(ResourceRelocationTest, SlotTableArithmetic)
{
    EXPECT_EQ(ResourceDifference(10, 3), 7u);
    EXPECT_EQ(ResourceSum(10, 3), 13u);
    EXPECT_EQ(ResourceIdentity(42), 42u);
    const uint32_t record[4] = {1, 0x1005, 3, 40};
    // The 0x1000 bit is dropped from the second word, so 0x1005 gives 5.
    EXPECT_EQ(ResourceSecondWordUnflagged(record), 5u);
    EXPECT_EQ(ResourceFourthWordPlus(record, 2), 42u);
    const uint32_t table[6] = {1, 2, 3, 4, 5, 6};
    // Entries are three words long, so entry 1 starts at table[3], which holds 4.
    EXPECT_EQ(ResourceEntryFirstWord(table, 1), 4u);
    EXPECT_EQ(ResourceEntrySecondWord(table, 1), 5u);
}
} // namespace
