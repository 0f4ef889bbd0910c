/*
 * Loads a small bundle through the test rig and follows its imports from the owner's records to
 * the blocks they name. The same bundle then serves for finding a resource by id and type.
 * Failures are covered as well: empty handles, ids that are not loaded, a wrong type and no
 * running manager.
 */
#include "resource/loader/resource_imports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "resource/loader/bundle_test_support.h"
#include "resource/loader/resource_manager.h"

using namespace loader_test;

namespace
{
constexpr uint32_t kTable = 3;

// Resource 100 imports 200 and 300 into two handle sites after its records.
std::vector<BundleResource> ImportingBundle()
{
    BundleResource owner;
    owner.id = ResourceId::Numbered(100, 0, 0);
    owner.typeId = LoadRig::PlainType;
    // 64 bytes of body, two 16-byte records and two 8-byte handles: 112 bytes in all.
    owner.main.assign(64 + 2 * 16 + 16, 0);
    for (uint32_t i = 0; i < 2; ++i)
    {
        ResourceImportRecord record{};
        record.id = ResourceId::Numbered(200 + 100 * i, 0, 0);
        // The handle sites follow the records, at offsets 96 and 104, with the flag combined into
        // the same word.
        record.site = (64 + 32 + 8 * i) | ResourceImportRecord::HandleSite;
        std::memcpy(owner.main.data() + 64 + 16 * i, &record, sizeof record);
    }
    owner.importOffset = 64;
    owner.importCount = 2;
    std::vector<BundleResource> resources{owner};
    for (uint32_t i = 0; i < 2; ++i)
    {
        BundleResource r;
        r.id = ResourceId::Numbered(200 + 100 * i, 0, 0);
        r.typeId = LoadRig::PlainType;
        // Sizes 48 and 64 with seeds 1 and 2 make the two imported blocks differ, so a mixed-up
        // lookup fails the comparison.
        r.main = Pattern(48 + 16 * i, i + 1);
        resources.push_back(r);
    }
    return resources;
}
} // namespace

TEST(ResourceImportsTest, ALoadedResourceListsItsImportsAndTheyLeadToTheirBlocks)
{
    LoadRig rig;
    ASSERT_TRUE(rig.Start({LoadTable(kTable, 8, 1u << 16, 0)}));
    rig.files["IMPORTS.BNDL"] = WriteBundle(ImportingBundle(), false);
    // The load has to be done before Acquire, since the handle is built from the entry it returns.
    ASSERT_EQ(rig.Load("IMPORTS.BNDL", kTable), uint32_t(LoadStatusDone));
    DovResource::THandle owner;
    owner.entry = rig.Acquire(ResourceId::Numbered(100, 0, 0), kTable);
    ASSERT_FALSE(owner.IsNull());

    ResourceImports imports;
    ASSERT_TRUE(FindResourceImports(owner, imports));
    ASSERT_EQ(imports.count, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        ResourceImportRecord record;
        ASSERT_TRUE(imports.Get(i, record));
        EXPECT_EQ(record.id.low, 200u + 100u * i);
        EXPECT_EQ(record.id.high, ResourceId::NumberedTag);
        const uint8_t* data = nullptr;
        uint32_t bytes = 0;
        ASSERT_TRUE(FindImportedBlock(record, kTable, &data, &bytes)) << i;
        // Just a lower bound: the stored size may exceed the pattern's, and the comparison covers
        // the pattern alone.
        ASSERT_GE(bytes, 48u + 16u * i);
        EXPECT_EQ(std::memcmp(data, Pattern(48 + 16 * i, i + 1).data(), 48 + 16 * i), 0) << i;
    }
    ResourceImportRecord past;
    // The count is 2, so index 2 is the first refused, and the record is left unwritten.
    EXPECT_FALSE(imports.Get(2, past));

    // A resource without imports has none; one that is not loaded and the empty handle, nothing.
    DovResource::THandle plain;
    plain.entry = rig.Acquire(ResourceId::Numbered(200, 0, 0), kTable);
    ASSERT_TRUE(FindResourceImports(plain, imports));
    EXPECT_EQ(imports.count, 0u);
    EXPECT_FALSE(FindResourceImports(DovResource::THandle(), imports));
    ResourceImportRecord missing{};
    missing.id = ResourceId::Numbered(999, 0, 0);
    // Deliberately wrong starting values show that a failed lookup clears both outputs.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(1);
    uint32_t bytes = 7;
    EXPECT_FALSE(FindImportedBlock(missing, kTable, &data, &bytes));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(bytes, 0u);
    rig.Frames(20);
}

TEST(ResourceImportsTest, WithoutARunningManagerNothingIsFound)
{
    ResourceImports imports;
    DovResource::THandle h;
    // An offset alone does not make a handle: IsNull looks at the entry, which is still empty.
    h.offset = 4;
    EXPECT_FALSE(FindResourceImports(h, imports));
    ResourceImportRecord record{};
    const uint8_t* data = nullptr;
    uint32_t bytes = 0;
    EXPECT_FALSE(FindImportedBlock(record, kTable, &data, &bytes));
}

// A resource found by its id alone: in whichever table holds it fixed up, of the type asked for.
TEST(ResourceImportsTest, AFixedUpResourceIsFoundByItsIdAndTypeInAnyTable)
{
    LoadRig rig;
    ASSERT_TRUE(rig.Start({LoadTable(kTable, 8, 1u << 16, 0), LoadTable(kTable + 1, 8, 1u << 16, 0)}));
    rig.files["IMPORTS.BNDL"] = WriteBundle(ImportingBundle(), false);
    // Loaded into the second table, so a search that stopped at the first would miss it.
    ASSERT_EQ(rig.Load("IMPORTS.BNDL", kTable + 1), uint32_t(LoadStatusDone));

    const DovResource::THandle found = FindFixedUpResource(ResourceId::Numbered(300, 0, 0), LoadRig::PlainType);
    ASSERT_FALSE(found.IsNull());
    EXPECT_EQ(found.offset, 0u);
    ASSERT_GE(found.GetBytes(), 64u);
    // Resource 300 is the second import, hence 48 + 16 = 64 bytes and seed 2.
    EXPECT_EQ(std::memcmp(found.GetData(), Pattern(64, 2).data(), 64), 0);
    EXPECT_EQ(found.entry->id, ResourceId::Numbered(300, 0, 0));

    // The first two rows each change one part of the lookup that succeeded above, so a hit would
    // show that part being ignored.
    const struct
    {
        ResourceId id;
        uint32_t type;
        const char* why;
    } missing[] = {
        {ResourceId::Numbered(300, 0, 0), LoadRig::ForwardType, "loaded as another type"},
        {ResourceId::Numbered(999, 0, 0), LoadRig::PlainType, "not loaded"},
        {ResourceId(), LoadRig::PlainType, "no id"},
    };
    for (const auto& m : missing)
        EXPECT_TRUE(FindFixedUpResource(m.id, m.type).IsNull()) << m.why;
    rig.Frames(20);
}

TEST(ResourceImportsTest, WithoutARunningManagerNoResourceIsFoundById)
{
    // The same id and type are found above while a rig runs, so the missing manager is what makes
    // the result null.
    EXPECT_TRUE(FindFixedUpResource(ResourceId::Numbered(300, 0, 0), LoadRig::PlainType).IsNull());
}
