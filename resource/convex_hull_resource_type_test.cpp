/*
 * Exercises the hull handler through its static size calculation, through direct and virtual
 * fix-up calls, and through lookup in the resource type registry. Valid hulls come from TestHull,
 * and most refusals are provoked by changing a count, breaking a loop or understating the held
 * size. Changes to a header or hull carry over to the checks that follow in the same test, so
 * their order matters.
 */
#include "resource/convex_hull_resource_type.h"

#include <gtest/gtest.h>

#include "collision/hulls/convex_hull_test_support.h"
#include "core/memory/linear_allocator.h"
#include "platform/virtual_memory.h"
#include "resource/resource_type_registry.h"

namespace
{
using ko::collision::ConvexHull;
using ko::collision::test::TestHull;
using ko::core::MemoryRequirements;

TEST(ConvexHullResourceType, Descriptor)
{
    ConvexHullResourceType type;
    EXPECT_STREQ(type.GetName(), "ConvexHull");
    // 771 is 0x303 in decimal.
    EXPECT_EQ(type.GetTypeId(), 771u);
    EXPECT_EQ(type.GetFlags(), 1u);
    EXPECT_EQ(type.GetMemoryCategory(), 7u);
}

TEST(ConvexHullResourceType, MemoryRequirements)
{
    // Only a header is needed: the size follows from its counts and offsets, so no tables have to
    // stand behind it.
    alignas(16) uint8_t header[112] = {};
    auto* hull = reinterpret_cast<ConvexHull*>(header);
    hull->vertexCount = 4;
    hull->edgeCount = 6;
    hull->faceCount = 4;
    MemoryRequirements wanted;
    ASSERT_TRUE(ConvexHullResourceType::GetMemoryRequirements(&wanted, header));
    EXPECT_EQ(wanted.kinds[0].size, 448u);
    EXPECT_EQ(wanted.kinds[0].alignment, 16u);
    for (uint32_t k = 1; k < ko::core::MemoryKindCount; ++k)
    {
        EXPECT_EQ(wanted.kinds[k].size, 0u);
        EXPECT_EQ(wanted.kinds[k].alignment, 1u);
    }
    hull->vertexPositions.offset = 16;
    ASSERT_TRUE(ConvexHullResourceType::GetMemoryRequirements(&wanted, header));
    // A non-zero vertexPositions offset adds 80 bytes. The total fits the 240 + 48 * E used below:
    // 240 + 48 * 6 = 528.
    EXPECT_EQ(wanted.kinds[0].size, 528u);

    // Sizes past 32 bits are refused, not wrapped into a small reservation.
    hull->edgeCount = 0x08000000u; // 32 * E alone is 2^32
    EXPECT_FALSE(ConvexHullResourceType::GetMemoryRequirements(&wanted, header));
    // The 528 of the earlier success must be gone after the refusal.
    EXPECT_EQ(wanted.kinds[0].size, 0u);
    hull->edgeCount = 0x05555550u; // 240 + 48 * E just fits
    EXPECT_TRUE(ConvexHullResourceType::GetMemoryRequirements(&wanted, header));
    EXPECT_EQ(wanted.kinds[0].size, 4294967280u);
    // One more edge makes 4294967328, which is 33 above the largest 32-bit value.
    hull->edgeCount = 0x05555551u;
    EXPECT_FALSE(ConvexHullResourceType::GetMemoryRequirements(&wanted, header));
    EXPECT_FALSE(ConvexHullResourceType::GetMemoryRequirements(&wanted, header + 4));
}

TEST(ConvexHullResourceType, TheLoaderReachesTheSizedCheck)
{
    // The loader holds a handler as a ResourceType and calls the sized fix-up: a record shorter
    // than the hull header is refused before its header is read.
    ConvexHullResourceType type;
    ResourceType& handler = type;
    TestHull cube = TestHull::Cube();
    EXPECT_TRUE(handler.FixUpWithin(cube.data(), uint32_t(cube.size())));
    EXPECT_FALSE(handler.FixUpWithin(cube.data(), 4));
    // The header still fits here, so the refusal comes from comparing the claimed size with the
    // held one.
    EXPECT_FALSE(handler.FixUpWithin(cube.data(), uint32_t(cube.size() - 16)));
}

TEST(ConvexHullResourceType, FixUpRunsTheLoadCheck)
{
    ConvexHullResourceType type;
    TestHull cube = TestHull::Cube();
    EXPECT_TRUE(type.FixUp(cube.data()));
    EXPECT_TRUE(type.FixUpWithin(cube.data(), uint32_t(cube.size())));
    // Spare bytes behind the record are accepted, because the claimed size only has to fit within
    // the held one.
    EXPECT_TRUE(type.FixUpWithin(cube.data(), uint32_t(cube.size() + 64)));
    // The bundle holds less than the record claims.
    EXPECT_FALSE(type.FixUpWithin(cube.data(), uint32_t(cube.size() - 1)));
    EXPECT_FALSE(type.FixUpWithin(cube.data(), uint32_t(100)));

    // Half-edge 3 now names itself as its successor. The header and its claimed size are
    // unchanged, so it takes ValidateHullRecord to notice.
    cube.HalfEdge(3).next = 3; // a broken loop
    EXPECT_FALSE(type.FixUp(cube.data()));
    EXPECT_FALSE(type.FixUpWithin(cube.data(), uint32_t(cube.size())));

    // Counts that claim more than 32 bits of memory.
    TestHull big = TestHull::Cube();
    big.Word(4) = 0x10000000u;
    EXPECT_FALSE(type.FixUp(big.data()));
}

// The registry builds this handler for type 0x303 in place of a stand-in.
TEST(ConvexHullResourceType, RegisteredForItsType)
{
    MemoryRequirements wanted = {{{8192, 16}, {0, 1}, {0, 1}, {0, 1}}}, carve;
    ko::core::LinearAllocator::GetMemoryRequirements(&carve, &wanted);
    // The 16 extra bytes leave Align room to move the start of the block up.
    void* block = platform::AllocateLow(carve.kinds[0].size + 16);
    ko::core::MemoryBlocks blocks = {{block, nullptr, nullptr, nullptr}};
    blocks.Align(carve);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(ko::core::LinearAllocator::Create(&blocks, &wanted)));
    ResourceType* type = registry.FindByTypeId(0x303);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(registry.IndexOfTypeId(0x303), 55);
    EXPECT_STREQ(type->GetName(), "ConvexHull");
    TestHull tetra = TestHull::Tetrahedron();
    EXPECT_TRUE(type->FixUp(tetra.data()));
    // The same tetrahedron passed just before, so the refusal below shows that the registered
    // handler really inspects the record.
    tetra.Word(16) = 3;
    EXPECT_FALSE(type->FixUp(tetra.data()));
    // Takes the pointer and size from the allocation, not the copy in blocks that Align may have
    // moved.
    platform::Release(block, carve.kinds[0].size + 16);
}
} // namespace
