#include "resource/resource_type_registry.h"
#include "resource/small_resource_types.h"

#include "app/memory/memory_map.h"
#include "core/memory/linear_allocator.h"
#include "platform/virtual_memory.h"
#include "resource/localised_text_test_support.h"
#include "resource/world_paint_map_type.h"
#include "resource/zone_list_type.h"
#include "resource/zone_list_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using ko::core::MemoryBlocks;
using ko::core::MemoryRequirements;

// A core linear allocator of a given size in low memory, as the budget builds the handlers' own.
class HandlerAllocator
{
public:
    // The steps depend on each other: the wanted size gives the carve size, the carve size gives
    // the block, and the block must be aligned before the allocator is created in it. The 16 extra
    // bytes leave room for that alignment.
    explicit HandlerAllocator(uint32_t size)
    {
        wanted_ = {{{size, 16}, {0, 1}, {0, 1}, {0, 1}}};
        ko::core::LinearAllocator::GetMemoryRequirements(&carve_, &wanted_);
        block_ = platform::AllocateLow(carve_.kinds[0].size + 16);
        MemoryBlocks blocks = {{block_, nullptr, nullptr, nullptr}};
        blocks.Align(carve_);
        allocator_ = ko::core::LinearAllocator::Create(&blocks, &wanted_);
    }
    // Releases the same size that the constructor asked for, which is why carve_ is kept as a
    // member.
    ~HandlerAllocator() { platform::Release(block_, carve_.kinds[0].size + 16); }
    ko::core::LinearAllocator* get() { return allocator_; }
    // Bytes taken so far from the first memory kind, the only one given a size in the constructor.
    uint32_t Used() const
    {
        MemoryRequirements used;
        allocator_->GetUsedSizes(&used);
        return used.kinds[0].size;
    }

private:
    MemoryRequirements wanted_;
    MemoryRequirements carve_;
    void* block_ = nullptr;
    ko::core::LinearAllocator* allocator_ = nullptr;
};

// One expected row. It has no maker, because the tests compare what the finished descriptor
// reports and not how it was made.
struct Expected
{
    const char* name;
    uint32_t typeId;
    uint8_t flags;
    uint32_t category;
};

// The whole table, in order.
constexpr Expected Table[56] = {
    {"AllocatorInPool", 0x78, 0, 7},
    {"KoRaster", 0x1, 1, 4},
    {"Material", 0x2, 1, 1},
    {"VertexDescriptor", 0x3, 1, 1},
    {"VertexProgramState", 0x4, 1, 1},
    {"ShaderProgramBuffer", 0x8, 1, 1},
    {"SamplerState", 0x7, 1, 1},
    {"MaterialState", 0x6, 1, 1},
    {"Shader", 0x53, 1, 1},
    {"KoRenderableResourceType", 0x5, 1, 2},
    {"FontResourceType", 0x30, 1, 7},
    {"TextFile", 0x70, 1, 8},
    {"IdListResourceType", 0x62, 1, 7},
    {"Tavri", 0x80, 0, 5},
    {"Wave", 0x81, 0, 5},
    {"ZoneListResourceType", 0x90, 1, 0},
    {"WorldPaintMap", 0x91, 0, 7},
    {"InstanceList", 0x50, 1, 3},
    {"VastrelDefinition", 0x12, 1, 7},
    {"VastrelInstance", 0x13, 1, 7},
    {"Model", 0x51, 1, 2},
    {"KoColourCubeResourceType", 0x52, 1, 7},
    {"AnimationList", 0xB0, 0, 7},
    {"PathAnimation", 0xB1, 0, 7},
    {"Skeleton", 0xB2, 0, 7},
    {"VehicleListResourceType", 0x105, 1, 7},
    {"CharacterList", 0x20A, 0, 7},
    {"WheelListResourceType", 0x109, 1, 7},
    {"VehicleGraphicsSpec", 0x106, 1, 4},
    {"CharacterSpec", 0x209, 0, 7},
    {"PliskFileResourceType", 0x116, 1, 7},
    {"PolySoupList", 0x60, 1, 0},
    {"LocalisedText", 0x201, 1, 7},
    {"AIData", 0x200, 1, 8},
    {"TriggerData", 0x202, 1, 8},
    {"HSMData", 0x501, 1, 7},
    {"RoadData", 0x203, 1, 8},
    {"RoadData", 0x208, 1, 8},
    {"CutsceneData", 0x211, 0, 7},
    {"CutsecneList", 0x212, 0, 7},
    {"DynamicInstanceList", 0x204, 1, 3},
    {"LightInstanceList", 0x213, 1, 3},
    {"GroundcoverCollection", 0x20F, 1, 2},
    {"GroundcoverInstances", 0x214, 1, 2},
    {"WorldObject", 0x205, 1, 7},
    {"ZoneHeader", 0x206, 1, 7},
    {"VehicleSound", 0x207, 0, 5},
    {"SurfaceSounds", 0x20B, 0, 5},
    {"ReverbRoadData", 0x20C, 1, 5},
    {"QuonEffect", 0x301, 1, 4},
    {"QuonGlobalParameters", 0x302, 1, 4},
    {"TrafficLaneData", 0x701, 1, 7},
    {"CameraTake", 0x20D, 0, 7},
    {"CameraTakeList", 0x20E, 0, 7},
    {"ControlMesh", 0x210, 0, 7},
    {"ConvexHull", 0x303, 1, 7},
};

// Positions in Table of the older-family types, which are wrapped in the registry's own
// descriptors. Moving or inserting a row in the registrations means updating these too.
constexpr uint32_t NamedIndexes[8] = {9, 10, 12, 15, 21, 25, 27, 30};

bool IsNamed(uint32_t index)
{
    for (uint32_t n : NamedIndexes)
        if (n == index)
            return true;
    return false;
}

// Values are read back from the descriptors, not from the registrations. This catches a handler
// class whose own id, flags or category differ from its row, which matters for handlers that are
// created without any of the row's values.
TEST(ResourceTypeRegistryTest, RegistersTheFiftySixTypesInTableOrder)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    ASSERT_EQ(registry.GetCount(), 56u);
    EXPECT_EQ(registry.GetOwnedCount(), 8u);
    for (uint32_t i = 0; i < 56; ++i)
    {
        const ResourceType* type = registry.Get(i);
        ASSERT_NE(type, nullptr) << i;
        EXPECT_STREQ(type->GetName(), Table[i].name) << i;
        EXPECT_EQ(type->GetTypeId(), Table[i].typeId) << i;
        EXPECT_EQ(type->GetFlags(), Table[i].flags) << i;
        EXPECT_EQ(type->GetMemoryCategory(), Table[i].category) << i;
    }
    // Index 56 is one past the last entry, so Get must answer null instead of reading beyond the
    // array.
    EXPECT_EQ(registry.Get(56), nullptr);
    EXPECT_STREQ(registry.Get(9)->GetName(), "KoRenderableResourceType");
    EXPECT_EQ(registry.Get(9)->GetTypeId(), 5u);
    EXPECT_STREQ(registry.Get(55)->GetName(), "ConvexHull");
    EXPECT_EQ(registry.Get(55)->GetTypeId(), 0x303u);
}

TEST(ResourceTypeRegistryTest, NamedEntriesAreDescriptorsOverTheirHandlers)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    for (uint32_t i = 0; i < 56; ++i)
    {
        const ResourceType* type = registry.Get(i);
        // Tells the two kinds apart by address: a wrapped type's descriptor is an element of an
        // array inside the registry object, so it lies between the registry's start and end.
        const bool inRegistry =
            reinterpret_cast<uintptr_t>(type) >= reinterpret_cast<uintptr_t>(&registry) &&
            reinterpret_cast<uintptr_t>(type) < reinterpret_cast<uintptr_t>(&registry + 1);
        // Named types live in the registry's own descriptors, the others in the allocator.
        EXPECT_EQ(inRegistry, IsNamed(i)) << i;
        if (IsNamed(i))
        {
            // The downcast is valid only for named entries, whose table pointer is a
            // ResourceTypeAdapter; plain entries are handlers themselves.
            EXPECT_NE(static_cast<const ResourceTypeAdapter*>(type)->GetWrapped(), nullptr) << i;
        }
    }
}

TEST(ResourceTypeRegistryTest, TheTwoRoadDataTypesAreFoundByIdNotName)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    // Counted from 0, the two RoadData rows are at 36 and 37. A search by name could only ever
    // reach one of them.
    EXPECT_EQ(registry.IndexOfTypeId(0x203), 36);
    EXPECT_EQ(registry.IndexOfTypeId(0x208), 37);
    EXPECT_NE(registry.FindByTypeId(0x203), registry.FindByTypeId(0x208));
    EXPECT_STREQ(registry.FindByTypeId(0x208)->GetName(), "RoadData");
    // An id outside the table gives null from one lookup and -1 from the other.
    EXPECT_EQ(registry.FindByTypeId(0x999), nullptr);
    EXPECT_EQ(registry.IndexOfTypeId(0x999), -1);
}

TEST(ResourceTypeRegistryTest, ParticleEffectTypesGetTheirOwnHandlers)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    EXPECT_NE(dynamic_cast<QuonEffectResourceType*>(registry.FindByTypeId(0x301)), nullptr);
    EXPECT_NE(dynamic_cast<QuonGlobalParametersResourceType*>(registry.FindByTypeId(0x302)), nullptr);
}

TEST(ResourceTypeRegistryTest, PaintMapStandInCarriesTheFixUp)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    void* block = platform::AllocateLow(4096);
    ASSERT_NE(block, nullptr);
    uint32_t* words = static_cast<uint32_t*>(block);
    words[2] = 0x100; // data
    words[10] = 0;    // no cell table
    const ResourceDeltas deltas = {0x1000, 0, 0, 0};
    // Index 16 is WorldPaintMap. Its fix-up adds the first delta to the data word: 0x100 + 0x1000
    // = 0x1100.
    registry.Get(16)->ResolvePointersWithin(deltas, block, 4096);
    EXPECT_EQ(words[2], 0x1100u);
    // A stand-in of another type leaves the same words alone.
    registry.Get(17)->ResolvePointersWithin(deltas, block, 4096);
    // Index 17 is InstanceList. Had it moved the word as well, the value would now be 0x2100.
    EXPECT_EQ(words[2], 0x1100u);
    platform::Release(block, 4096);
}

TEST(ResourceTypeRegistryTest, PolySoupListIsTheRealHandlerInItsTablePlace)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    ASSERT_EQ(registry.IndexOfTypeId(0x60), 31);
    ResourceType* type = registry.Get(31);
    // A list of no soups: the fix-up moves its two array references and nothing else.
    void* block = platform::AllocateLow(4096);
    ASSERT_NE(block, nullptr);
    uint32_t* words = static_cast<uint32_t*>(block);
    // The delta is the block's address as a 32-bit number, which is why the block comes from low
    // memory. An offset of 0 then resolves to the start of the block.
    const ResourceDeltas deltas = {int32_t(reinterpret_cast<uintptr_t>(block)), 0, 0, 0};
    type->ResolvePointersWithin(deltas, block, 48);
    // Both words are expected to equal the delta exactly, so the check counts on the new block
    // reading as zero.
    EXPECT_EQ(words[8], uint32_t(deltas[0]));
    EXPECT_EQ(words[9], uint32_t(deltas[0]));
    EXPECT_TRUE(type->FixUpWithin(block, 48));
    // A negative count is refused and nothing is written.
    words[8] = words[9] = 0;
    // All bits set reads as -1 when the count is taken as a signed number.
    words[10] = 0xFFFFFFFFu;
    type->ResolvePointersWithin(deltas, block, 48);
    EXPECT_EQ(words[8], 0u);
    EXPECT_FALSE(type->FixUpWithin(block, 48));
    platform::Release(block, 4096);
}

// Ties three figures together: the size in the stored memory map, the compile-time HandlerBytes
// and the bytes that registration really takes.
TEST(ResourceTypeRegistryTest, HandlersFitTheirAllocatorsStoredSize)
{
    const MemoryMap& map = StoredMemoryMap;
    uint32_t stored = 0;
    for (uint32_t i = 0; i < map.GetAllocatorCount(AllocatorKindCoreLinear); ++i)
    {
        const MemoryMapAllocator entry = map.GetAllocator(AllocatorKindCoreLinear, i);
        if (entry.id == 76)
        {
            EXPECT_STREQ(entry.name, "ResourceType Reg Overhead");
            stored = entry.requirement.kinds[0].size;
        }
    }
    // The variable starts at 0, so this also fails when the map has no allocator with id 76.
    ASSERT_EQ(stored, 8192u);
    EXPECT_LE(ResourceTypeRegistry::HandlerBytes, stored);

    HandlerAllocator allocator(stored);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    // Tests for equality, not just an upper bound: a handler larger or smaller than its share in
    // HandlerBytes would show up here, and so would padding between two handlers.
    EXPECT_EQ(allocator.Used(), ResourceTypeRegistry::HandlerBytes);
}

TEST(ResourceTypeRegistryTest, AnAllocatorTooSmallFailsWithoutRegisteringPastIt)
{
    // Large enough for the first handlers but not for all 56, so registration stops partway.
    HandlerAllocator allocator(1024);
    ResourceTypeRegistry registry;
    EXPECT_FALSE(registry.RegisterResourceTypes(allocator.get()));
    EXPECT_LT(registry.GetCount(), 56u);
    EXPECT_GT(registry.GetCount(), 0u);
    EXPECT_STREQ(registry.Get(0)->GetName(), "AllocatorInPool");
    // The null call fails as well, but it clears the table first, so the entries kept from the
    // partial run are gone afterwards.
    EXPECT_FALSE(registry.RegisterResourceTypes(nullptr));
    EXPECT_EQ(registry.GetCount(), 0u);
}

TEST(ResourceTypeRegistryTest, AddAndRegisterRefuseWhenFull)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    // The registry stores only pointers to these two local objects, and both live until the test
    // ends.
    WorldPaintMapResourceType extra;
    EXPECT_EQ(registry.AddType(&extra), -1);
    StubWrappedResourceType wrapped(0x999, 7);
    EXPECT_FALSE(registry.RegisterType(&wrapped, "Extra"));
    EXPECT_EQ(registry.GetCount(), 56u);

    registry.Reset();
    EXPECT_EQ(registry.GetCount(), 0u);
    // A refused null takes no slot, so the next descriptor still gets index 0.
    EXPECT_EQ(registry.AddType(nullptr), -1);
    EXPECT_EQ(registry.AddType(&extra), 0);
    ASSERT_TRUE(registry.RegisterType(&wrapped, "Extra"));
    // The id comes from the wrapped handler and the name from the RegisterType call. Index 1
    // follows the plain entry at 0, while the owned count is only 1 because plain entries use no
    // owned descriptor.
    EXPECT_EQ(registry.Get(1)->GetTypeId(), 0x999u);
    EXPECT_STREQ(registry.Get(1)->GetName(), "Extra");
    EXPECT_EQ(registry.GetOwnedCount(), 1u);
}
} // namespace

TEST(ResourceTypeRegistryTest, RenderTypesGetTheirRealHandlers)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    // A model record: its two LOD distances are squared by the registered handler, and a
    // colour cube's wrapped handler answers its memory requirement.
    uint8_t* block = static_cast<uint8_t*>(platform::AllocateLow(4096));
    ASSERT_NE(block, nullptr);
    const uint32_t words[6] = {0, 0, 32, 0, 0, 2};
    // Word 2 of the record holds 32, the offset at which the distances are copied next. The 64
    // bytes given as the block size cover both.
    std::memcpy(block, words, sizeof words);
    const float distances[2] = {3.0f, 4.0f};
    std::memcpy(block + 32, distances, sizeof distances);
    const ResourceDeltas bases = {int32_t(uintptr_t(block)), 0, 0, 0};
    const uint32_t sizes[4] = {64, 0, 0, 0};
    registry.FindByTypeId(0x51)->ResolvePointersInBlocks(bases, block, sizes);
    float squared[2];
    std::memcpy(squared, block + 32, sizeof squared);
    // 3 x 3 = 9 and 4 x 4 = 16, both exact in a float, so plain equality is enough.
    EXPECT_EQ(squared[0], 9.0f);
    EXPECT_EQ(squared[1], 16.0f);
    EXPECT_TRUE(registry.FindByTypeId(0x51)->FixUp(block));
    // Id 0x52 is a wrapped type, so its entry may be cast to the adapter. Memory requirements are
    // asked of the handler inside.
    const auto* cube = static_cast<const ResourceTypeAdapter*>(registry.FindByTypeId(0x52));
    ko::core::MemoryRequirements need{};
    const uint32_t edge[4] = {32, 16, 0, 0};
    cube->GetWrapped()->GetMemoryRequirements(&need, edge);
    // With an edge of 32, 32 x 32 x 32 x 3 = 98,304, and 16 more make 98,320.
    EXPECT_EQ(need.kinds[0].size, 98320u);
    EXPECT_EQ(cube->GetWrapped()->GetMemoryCategory(), 7u);
    platform::Release(block, 4096);
}

TEST(ResourceTypeRegistryTest, ZoneListHandlerChecksTheListThroughItsDescriptor)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    EXPECT_EQ(registry.IndexOfTypeId(0x90), 15);
    ResourceType* type = registry.FindByTypeId(0x90);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetName(), "ZoneListResourceType");
    EXPECT_EQ(type->GetFlags(), 1);
    EXPECT_EQ(type->GetMemoryCategory(), 0u);

    zone_list_test::CellOutline cell = zone_list_test::Square(0, 0, 1, 1, 5);
    const std::vector<uint8_t> bytes = zone_list_test::BuildZoneList({cell});
    std::vector<uint8_t> bad = bytes;
    // The bad list differs from the good one in a single word, so the refusal below can only come
    // from that change.
    zone_list_test::Put32(bad, 16, 1000);
    zone_list_test::LoadedZoneList block(bytes);
    uint8_t* base = block.Base();
    const ResourceDeltas bases = {int32_t(reinterpret_cast<uintptr_t>(base)), 0, 0, 0};
    std::memcpy(base, bad.data(), bad.size());
    type->ResolvePointersWithin(bases, base, uint32_t(bad.size()));
    EXPECT_FALSE(type->FixUpWithin(base, uint32_t(bad.size())));
    // The good bytes overwrite whatever the first resolve left in the block. Resolving has to
    // start from the stored offsets, not from addresses already resolved.
    std::memcpy(base, bytes.data(), bytes.size());
    type->ResolvePointersWithin(bases, base, uint32_t(bytes.size()));
    EXPECT_TRUE(type->FixUpWithin(base, uint32_t(bytes.size())));
    // Following cells works only after the resolve. The 5 is the last argument given to Square
    // above.
    EXPECT_EQ(reinterpret_cast<ZoneList*>(base)->cells.Get()[0].zoneId, 5);
}

namespace
{
TEST(ResourceTypeRegistryTest, TheLanguageTextsHaveTheirOwnHandler)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    ResourceType* type = registry.FindByTypeId(0x201);
    ASSERT_NE(type, nullptr);
    const std::vector<uint8_t> image = localised_text_test::Image(2, {{114004, u","}, {114005, u"."}});
    loader_test::LowBlock block(4096);
    std::memcpy(block.Base(), image.data(), image.size());
    const uint32_t sizes[4] = {uint32_t(image.size()), 0, 0, 0};
    const ResourceDeltas bases = {int32_t(block.Address()), 0, 0, 0};
    type->ResolvePointersInBlocks(bases, block.Base(), sizes);
    ASSERT_TRUE(type->FixUpWithin(block.Base(), sizes[0]));
    const auto* texts = reinterpret_cast<const LocalisedText*>(block.Base());
    // Entry 1 is the second text, id 114005; reading its character follows two resolved
    // references, one to the entries and one to the text.
    EXPECT_EQ(texts->entries.Get()[1].text.Get()[0], u'.');
    // Two bytes are one UTF-16 unit. The block still holds the earlier, longer image behind the
    // shortened copy, so the refusal has to come from the size passed in.
    std::vector<uint8_t> cut(image.begin(), image.end() - 2);
    std::memcpy(block.Base(), cut.data(), cut.size());
    type->ResolvePointersWithin(bases, block.Base(), uint32_t(cut.size()));
    EXPECT_FALSE(type->FixUpWithin(block.Base(), uint32_t(cut.size()))) << "the last text no longer ends inside";
}
} // namespace

#include "resource/plisk_test_image.h"

namespace
{
TEST(ResourceTypeRegistryTest, TheUiMoviesHaveTheirOwnHandlerInItsTablePlace)
{
    HandlerAllocator allocator(8192);
    ResourceTypeRegistry registry;
    ASSERT_TRUE(registry.RegisterResourceTypes(allocator.get()));
    EXPECT_EQ(registry.IndexOfTypeId(0x116), 30);
    ResourceType* type = registry.FindByTypeId(0x116);
    ASSERT_NE(type, nullptr);
    EXPECT_STREQ(type->GetName(), "PliskFileResourceType");
    EXPECT_EQ(type->GetFlags(), 1);
    EXPECT_EQ(type->GetMemoryCategory(), 7u);
    // Looks through the descriptor at the handler it wraps, since the table entry itself is the
    // registry's adapter.
    ASSERT_NE(dynamic_cast<PliskFileResourceType*>(static_cast<ResourceTypeAdapter*>(type)->GetWrapped()), nullptr);
    const std::vector<uint8_t> image = plisk_test::Build(plisk_test::SingleSprite());
    loader_test::LowBlock block(4096);
    std::memcpy(block.Base(), image.data(), image.size());
    const ResourceDeltas bases = {int32_t(block.Address()), 0, 0, 0};
    type->ResolvePointersWithin(bases, block.Base(), uint32_t(image.size()));
    ASSERT_TRUE(type->FixUpWithin(block.Base(), uint32_t(image.size())));
    type->UnresolvePointersWithin(bases, block.Base(), uint32_t(image.size()));
    // Resolving and then unresolving with the same bases must restore the image byte for byte,
    // including anything the fix-up between them touched.
    EXPECT_EQ(std::memcmp(block.Base(), image.data(), image.size()), 0);
    // A fresh copy keeps this half independent of the round trip, whose check does not stop the
    // test when it fails.
    std::memcpy(block.Base(), image.data(), image.size());
    // All the bytes are present in the block; only the stated size is 40 short. The handler has to
    // judge by the size it is given.
    type->ResolvePointersWithin(bases, block.Base(), uint32_t(image.size()) - 40);
    EXPECT_FALSE(type->FixUpWithin(block.Base(), uint32_t(image.size()) - 40));
}
} // namespace
