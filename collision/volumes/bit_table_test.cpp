/*
 * Checks the bit layout of BitTable, and then how bit tables and collision volumes are made ready
 * for storage in an arena and restored. Unfixing replaces a volume's pointers in place by a type
 * id and, for an aggregate, a 32-bit arena reference; fixing turns these back into pointers, so
 * the volume is unusable in between. The fixture supplies an arena and sets up the volume types
 * first, as restored type pointers are compared with VolumeTypeTable. The last tests cover the
 * serialiser's image and addresses or references the arena cannot resolve.
 */
#include "collision/volumes/bit_table.h"

#include "collision/volumes/collision_arena_types.h"
#include "collision/volumes/collision_volume.h"
#include "core/memory/arena_serialiser.h"
#include "core/memory/system_allocator.h"
#include "platform/virtual_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ko::core::arena;

TEST(BitTable, SizesAndBitPositions)
{
    EXPECT_EQ(ko::BitTable::WordCount(24, 24), 18u);
    // 24 * 24 = 576 bits fill 18 words exactly, and 12 header bytes plus 72 make 84.
    EXPECT_EQ(ko::BitTable::BlockSize(24, 24), 84u);
    EXPECT_EQ(ko::BitTable::WordCount(1, 1), 1u);
    EXPECT_EQ(ko::BitTable::WordCount(32, 1), 1u);
    EXPECT_EQ(ko::BitTable::WordCount(33, 1), 2u);

    const ko::core::MemoryRequirements r = ko::BitTable::GetMemoryRequirements(24, 24);
    EXPECT_EQ(r.kinds[0].size, 84u);
    EXPECT_EQ(r.kinds[0].alignment, 4u);
    for (uint32_t k = 1; k < 4; ++k)
    {
        EXPECT_EQ(r.kinds[k].size, 0u);
        EXPECT_EQ(r.kinds[k].alignment, 1u);
    }

    alignas(4) uint8_t block[84];
    // The filler makes sure the zero words found below come from Construct and not from memory
    // that was already clear.
    std::memset(block, 0xEE, sizeof(block));
    ko::BitTable* t = ko::BitTable::Construct(block, 24, 24);
    EXPECT_EQ(t->rows, 24u);
    EXPECT_EQ(t->columns, 24u);
    EXPECT_EQ(t->wordCount, 18u);
    for (uint32_t w = 0; w < 18; ++w)
        EXPECT_EQ(t->Words()[w], 0u);

    // Bit (23, 23) is index 575: word 17, bit 31.
    t->Set(23, 23, true);
    EXPECT_EQ(t->Words()[17], 1u << 31);
    EXPECT_TRUE(t->Get(23, 23));
    t->Set(0, 1, true);
    EXPECT_EQ(t->Words()[0], 2u);
    t->Set(23, 23, false);
    EXPECT_EQ(t->Words()[17], 0u);
    EXPECT_EQ(t->Clear(), 18u);
    EXPECT_EQ(t->Words()[0], 0u);
    EXPECT_EQ(std::string(ko::BitTable::GetTypeName()), "ko::BitTable");
}

TEST(BitTable, ThePairSetterWritesBothBitsAndSetAllFillsEveryWord)
{
    alignas(4) uint8_t block[84];
    ko::BitTable* t = ko::BitTable::Construct(block, 24, 24);
    // Index 3 * 24 + 7 = 79 is word 2, bit 15, and index 7 * 24 + 3 = 171 is word 5, bit 11. The
    // scan over all 576 bits shows that nothing else changed.
    t->SetPair(3, 7, true);
    for (uint32_t r = 0; r < 24; ++r)
        for (uint32_t c = 0; c < 24; ++c)
            EXPECT_EQ(t->Get(r, c), (r == 3 && c == 7) || (r == 7 && c == 3)) << r << "," << c;
    t->SetAll(true);
    for (uint32_t w = 0; w < 18; ++w)
        EXPECT_EQ(t->Words()[w], 0xFFFFFFFFu);
    // The order of the pair does not matter: (7, 3) clears the same two bits as (3, 7).
    t->SetPair(7, 3, false);
    EXPECT_FALSE(t->Get(3, 7));
    EXPECT_FALSE(t->Get(7, 3));
    t->SetAll(false);
    EXPECT_EQ(t->Words()[5], 0u);
}

class CollisionArenaTest : public testing::Test
{
protected:
    void SetUp() override { InitVolumeTypes(); }

    // Gives the arena one object record covering [address, address + size).
    void Record(void* address, uint32_t size, uint32_t typeId)
    {
        // Records are numbered in the order they are added, and the aggregate test counts on that.
        // Only the first memory kind is used.
        const ko::core::MemoryBlocks blocks = {{address, nullptr, nullptr, nullptr}};
        const ko::core::MemoryRequirements requirements = {{{size, 16}, {0, 1}, {0, 1}, {0, 1}}};
        ASSERT_TRUE(arena.AddObjectRecords(blocks, requirements, typeId));
    }

    // Declared before the arena, which takes its address: members are built in this order and
    // destroyed in reverse.
    ko::core::SystemAllocator allocator;
    Arena arena{&allocator};
};

TEST_F(CollisionArenaTest, RegistrationsInstallTheHandlersOfBothTypes)
{
    EXPECT_STREQ(ObjectTypeName(kArenaTypeBitTable), "KOOBJECTTYPE_BITTABLE");
    EXPECT_STREQ(ObjectTypeName(kArenaTypeVolume), "KOCOBJECTTYPE_VOLUME");
    EXPECT_EQ(kArenaTypeBitTable, 0x1000Fu);
    EXPECT_EQ(kArenaTypeVolume, 0x80001u);

    RegisterBitTableFixupHandler();
    RegisterBitTableSerialiseHandler();
    RegisterVolumeHandlers();
    TypeEntry* table = FindType(kArenaTypeBitTable);
    ASSERT_NE(table, nullptr);
    // A bit table holds no pointers, so its fixup has nothing to patch and succeeds even with null
    // arguments.
    EXPECT_TRUE(table->fixup(nullptr, nullptr));
    EXPECT_NE(table->destroy, nullptr);
    EXPECT_NE(FindPrepareHandler(kArenaTypeBitTable), nullptr);
    ASSERT_NE(FindType(kArenaTypeVolume), nullptr);
    EXPECT_NE(FindPrepareHandler(kArenaTypeVolume), nullptr);
    // Registering again finds the same entry.
    RegisterVolumeHandlers();
    EXPECT_EQ(FindType(kArenaTypeVolume), RegisterType(kArenaTypeVolume));
}

TEST_F(CollisionArenaTest, SerialisingABitTableLeavesItsBytesUnchanged)
{
    alignas(16) uint8_t block[84];
    ko::BitTable* t = ko::BitTable::Construct(block, 24, 24);
    t->SetPair(1, 22, true);
    // (5, 5) is its own mirror, so this sets a single bit.
    t->SetPair(5, 5, true);
    uint8_t before[84];
    std::memcpy(before, block, sizeof(block));
    ASSERT_TRUE(SerialiseBitTable(t, &arena));
    EXPECT_EQ(std::memcmp(before, block, sizeof(block)), 0);

    // Through the registry's handler as well.
    RegisterBitTableSerialiseHandler();
    ASSERT_TRUE(FindPrepareHandler(kArenaTypeBitTable)(t, &arena));
    EXPECT_EQ(std::memcmp(before, block, sizeof(block)), 0);
}

TEST_F(CollisionArenaTest, AVolumeStoresAsItsTypeIdAndComesBack)
{
    CollisionVolume sphere;
    sphere.Init(kVolumeTypeSphere);
    sphere.radius = 3.0f;
    ASSERT_TRUE(UnfixVolume(&sphere, &arena));
    uintptr_t stored = 0;
    std::memcpy(&stored, &sphere.type, sizeof(stored));
    EXPECT_EQ(stored, 1u);
    ASSERT_TRUE(FixVolume(&sphere, static_cast<const Arena*>(&arena)));
    EXPECT_EQ(sphere.type, VolumeTypeTable[kVolumeTypeSphere]);
    EXPECT_EQ(sphere.radius, 3.0f);
}

TEST_F(CollisionArenaTest, AnAggregateStoresItsContentsAsAnArenaReferenceAndBack)
{
    // The contents must be an object the arena knows, in low memory as arena memory is.
    void* contents = platform::AllocateLow(4096);
    ASSERT_NE(contents, nullptr);
    // Added first so that the contents get index 1; a reference of 1 cannot be mistaken for a
    // zeroed field.
    Record(static_cast<uint8_t*>(contents) + 2048, 64, 0x10002); // object 0: something else
    Record(contents, 64, 0x10002);                               // object 1: the contents

    CollisionVolume aggregate;
    aggregate.Init(kVolumeTypeAggregate);
    // The memory holds no real AggregateContents; the test itself only stores and compares the
    // address.
    aggregate.SetAggregateContents(static_cast<AggregateContents*>(contents));
    ASSERT_TRUE(UnfixVolume(&aggregate, &arena));
    uintptr_t type = 0;
    std::memcpy(&type, &aggregate.type, sizeof(type));
    EXPECT_EQ(type, 6u);
    uint32_t reference = 0;
    std::memcpy(&reference, &aggregate.dimensions[0], sizeof(reference));
    EXPECT_EQ(reference, 1u) << "object index 1 of this arena";

    ASSERT_TRUE(FixVolume(&aggregate, static_cast<const Arena*>(&arena)));
    EXPECT_EQ(aggregate.type, VolumeTypeTable[kVolumeTypeAggregate]);
    EXPECT_EQ(aggregate.GetAggregateContents(), contents);

    // A pointer into the contents becomes a subreference and comes back as the same address.
    aggregate.SetAggregateContents(
        reinterpret_cast<AggregateContents*>(static_cast<uint8_t*>(contents) + 16));
    // The address lies 16 bytes into object 1, which an object index alone cannot express.
    ASSERT_TRUE(UnfixVolume(&aggregate, &arena));
    std::memcpy(&reference, &aggregate.dimensions[0], sizeof(reference));
    EXPECT_EQ(ReferenceSlot(reference), SubreferenceSlot);
    ASSERT_TRUE(FixVolume(&aggregate, static_cast<const Arena*>(&arena)));
    EXPECT_EQ(reinterpret_cast<uint8_t*>(aggregate.GetAggregateContents()),
              static_cast<uint8_t*>(contents) + 16);
    platform::Release(contents, 4096);
}

TEST_F(CollisionArenaTest, AStoredTypeIdOutsideTheTableIsRefused)
{
    CollisionVolume volume;
    volume.Init(kVolumeTypeBox);
    const uintptr_t bad = 9;
    std::memcpy(&volume.type, &bad, sizeof(bad));
    EXPECT_FALSE(FixVolume(&volume, static_cast<const Arena*>(&arena)));
    // After a refusal the type is null, so the stored 9 does not stay behind looking like a
    // pointer.
    EXPECT_EQ(volume.type, nullptr);
}

TEST_F(CollisionArenaTest, TheSerialiserWritesThroughItsImageAndFinishesOnce)
{
    alignas(16) uint32_t object[4] = {1, 2, 3, 4};
    ArenaSerialiser writer(object, sizeof(object), &arena, false, true);
    ASSERT_NE(writer.GetImage(), nullptr);
    writer.WriteWord(&object[1], 20);
    EXPECT_EQ(object[1], 2u) << "written into the image, not the object";
    EXPECT_EQ(writer.Translate(&object[1]), writer.GetImage() + 4);
    EXPECT_TRUE(writer.Finish());
    // Bytes up to the highest written word come back from the (zero-filled) image.
    EXPECT_EQ(object[0], 0u);
    EXPECT_EQ(object[1], 20u);
    EXPECT_EQ(object[2], 3u);
    EXPECT_EQ(arena.GetReportedBase(), object);
    EXPECT_EQ(arena.GetReportedSize(), 8u);
    // If the second Finish copied again, this 5 would turn back into 20.
    object[1] = 5;
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(object[1], 5u) << "a second finish does nothing";
    writer.Release();
    EXPECT_EQ(writer.GetImage(), nullptr);
}

TEST_F(CollisionArenaTest, StoredPointersOfUnknownAddressesAndReferences)
{
    EXPECT_EQ(arena.FromStoredPointer(0), nullptr) << "no objects yet";
    EXPECT_EQ(arena.FromStoredPointer(MakeReference(5, 0)), nullptr) << "no external arena in slot 5";
    EXPECT_EQ(arena.FromStoredPointer(SubreferenceFlag | 3), nullptr);
    // No object covers this address. The answer is the all-ones value rather than 0, since 0 is
    // the reference to object 0.
    EXPECT_EQ(arena.ToStoredPointer(reinterpret_cast<void*>(uintptr_t(0x123456789ull))), 0xFFFFFFFFu);
    EXPECT_EQ(arena.GetAllocator(), &allocator);
}
