/*
 * Exercises the pools against a test device and checks the start-up tables as plain data. The pool
 * tests share a fixture that builds a small local pool, with buffer classes but no textures, so
 * the expected capacities and stack positions can be worked out by hand. They follow objects
 * through acquire, growth, return and reconfiguration, including ones no pool made and ones the
 * device refuses. The table tests need no device and check sizes, counts and totals for both
 * texture settings.
 */
#include "render/resources/gpu_pool_configuration.h"
#include "render/resources/gpu_resource_pool.h"

#include <gtest/gtest.h>

#include "render/device/device_test_support.h"

namespace
{
// Small counts, so that a third Pop from the 512 class already has to grow it.
constexpr BufferClass kVertex[] = {{512, 2}, {1024, 1}, {4096, 1}};
constexpr BufferClass kIndex[] = {{512, 1}};

class GpuPoolTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        ASSERT_TRUE(pool.Initialize({3, kVertex}, {1, kIndex}, nullptr, 0));
    }
    void TearDown() override
    {
        // The pools let go of their objects before the base fixture is torn down.
        pool.Shutdown();
        DeviceTest::TearDown();
    }
    // With size and levels fixed at 8 x 8 and one level, only flags and format can tell two of
    // these descriptions apart.
    static TextureDescription Texture(uint32_t flags, uint32_t format = kFormatA8R8G8B8)
    {
        return TextureDescription{kRasterFlat, flags, 8, 8, 0, 1, 1, 1, format};
    }
    GpuResourcePool pool;
};
} // namespace

TEST_F(GpuPoolTest, BuffersComeFromTheFirstStrictlyLargerClass)
{
    EXPECT_EQ(pool.VertexBucketFor(100)->byteSize, 512u);
    EXPECT_EQ(pool.VertexBucketFor(512)->byteSize, 1024u) << "512 goes to the class above";
    // 4096 is the largest class and must be strictly larger than the request, so nothing serves it
    // and the acquire below gives null.
    EXPECT_EQ(pool.VertexBucketFor(4096), nullptr);
    EXPECT_EQ(pool.AcquireVertexBuffer(4096), nullptr);
    platform::GraphicsBuffer* b = pool.AcquireVertexBuffer(512);
    ASSERT_NE(b, nullptr);
    // The buffer has the size of its class, not the 512 bytes asked for.
    EXPECT_EQ(b->Length(), 1024u);
    EXPECT_EQ(b->Pool(), platform::kPoolManaged);
    EXPECT_EQ(b->Usage(), platform::kUsageWriteOnly);
    EXPECT_EQ(b->GetPriority(), 0xC8000000u);
    pool.ReturnVertexBuffer(b, 512);
    EXPECT_EQ(b->GetPriority(), 0x28000000u);
    EXPECT_EQ(pool.VertexBucketFor(512)->inUse, 0u);
    platform::GraphicsBuffer* i = pool.AcquireIndexBuffer(16);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->Format(), 101u);
    // Returned under a size of no class, it still goes back to the pool that made it.
    pool.ReturnIndexBuffer(i, 600);
    EXPECT_EQ(pool.IndexBucketFor(16)->inUse, 0u);
    // A buffer no pool made is released, not lost.
    platform::GraphicsBuffer* stray = nullptr;
    // Made straight from the device, so no pool lists it.
    ASSERT_EQ(Device().CreateVertexBuffer(64, 0, 0, 1, &stray), platform::kGraphicsOk);
    pool.ReturnVertexBuffer(stray, 64);
    // The 512 class has both its buffers idle, which puts `top` at 1; a stray pushed by mistake
    // would have raised it or been refused.
    EXPECT_EQ(pool.VertexBucketFor(64)->top, 1);
}

TEST_F(GpuPoolTest, PopGrowsByFourAndTracksThePeak)
{
    // A request of 0 bytes lands in the smallest class, which starts with two buffers.
    ObjectPool* small = pool.VertexBucketFor(0);
    platform::GraphicsObject* a = small->Pop();
    platform::GraphicsObject* b = small->Pop();
    EXPECT_EQ(small->capacity, 2u);
    platform::GraphicsObject* c = small->Pop();
    // The third Pop finds the stack empty and adds four: 2 + 4 = 6.
    EXPECT_EQ(small->capacity, 6u);
    EXPECT_EQ(small->inUse, 3u);
    EXPECT_EQ(small->peak, 3u);
    // Any of the four new slots is accepted, so the test does not depend on the order in which new
    // objects are handed out.
    EXPECT_TRUE(c == small->all[5] || c == small->all[2] || c == small->all[3] || c == small->all[4]);
    EXPECT_NE(c, a);
    small->Push(c);
    small->Push(b);
    // The peak records the most ever lent at once and does not fall with returns.
    EXPECT_EQ(small->peak, 3u);
    EXPECT_EQ(small->inUse, 1u);
    small->Push(a);
    // All six are idle again, so neither room in the stack nor a loan is left to settle.
    EXPECT_FALSE(small->Push(a)) << "a full free stack takes nothing more";
}

TEST_F(GpuPoolTest, TexturePoolsByDescriptionAndConfiguration)
{
    platform::GraphicsTexture* t = pool.AcquireTexture(Texture(kRasterFromPool));
    ASSERT_NE(t, nullptr);
    // Taken with one ignored flag and looked up with the other: both reduce to the same key.
    ObjectPool* shared = pool.FindTexturePool(Texture(kRasterSrgb));
    ASSERT_NE(shared, nullptr) << "flag bits 4 and 5 do not split pools";
    EXPECT_EQ(shared->capacity, 4u);
    EXPECT_EQ(shared->inUse, 1u);
    EXPECT_EQ(pool.FindTexturePool(Texture(0, kFormatDxt1)), nullptr) << "another format is another pool";
    platform::GraphicsTexture* dxt = pool.AcquireTexture(Texture(0, kFormatDxt1));
    EXPECT_EQ(dxt->Format(), kFormatDxt1);
    pool.ReturnTexture(Texture(0, kFormatDxt1), t);
    EXPECT_EQ(shared->inUse, 0u) << "returned under another description: back to its own pool";

    // Both come from the shared pool of four, which leaves two lent and two idle for the
    // reconfiguration below.
    platform::GraphicsTexture* kept[2] = {pool.AcquireTexture(Texture(0)), pool.AcquireTexture(Texture(0))};
    const TextureConfigRow rows[] = {
        {0, 3, kRasterFlat, 0, 16, 16, 1, 1, 1, kFormatA8R8G8B8},
        {0, 5, kRasterFlat, kRasterSrgb, 32, 32, 1, 1, 1, kFormatA8R8G8B8},
    };
    // Twenty words are two rows. Neither names the 8 x 8 pools, so both of those go stale.
    pool.ConfigureTextures(rows, 20);
    ObjectPool* configured =
        pool.FindTexturePool(TextureDescription{kRasterFlat, 0, 16, 16, 0, 1, 1, 1, kFormatA8R8G8B8});
    ASSERT_NE(configured, nullptr);
    EXPECT_EQ(configured->capacity, 3u);
    EXPECT_EQ(pool.FindTexturePool(TextureDescription{kRasterFlat, 0, 32, 32, 0, 1, 1, 1, kFormatA8R8G8B8}),
              nullptr)
        << "a row with flag bit 5 is skipped";
    // Looked up again because the purge may have moved the record that `shared` points to.
    ObjectPool* stale = pool.FindTexturePool(Texture(0));
    ASSERT_NE(stale, nullptr) << "a stale pool with textures in use stays";
    // The two idle textures were released, cutting capacity from 4 to the 2 still lent.
    EXPECT_EQ(stale->capacity, 2u);
    EXPECT_EQ(stale->inUse, 2u);
    // These are the new 16 x 16 pool and the two 8 x 8 pools, the DXT1 one being kept by its
    // single lent texture.
    EXPECT_EQ(pool.TexturePoolCount(), 3u);
    pool.ReturnTexture(Texture(0, kFormatDxt1), dxt);
    pool.ReturnTexture(Texture(0), kept[0]);
    pool.ReturnTexture(Texture(0), kept[1]);
    // Ten words pass the first row only. With everything returned, both 8 x 8 pools can now go.
    pool.ConfigureTextures(rows, 10);
    EXPECT_EQ(pool.FindTexturePool(Texture(0)), nullptr) << "stale and empty: destroyed";
    EXPECT_EQ(pool.TexturePoolCount(), 1u);
}

TEST(GpuPoolConfigurationTest, StartupClassesAscendToTheirLargestSizes)
{
    EXPECT_EQ(kStartupVertexClasses[0].byteSize, 512u);
    EXPECT_EQ(kStartupVertexClasses[0].count, 990u);
    EXPECT_EQ(kStartupVertexClasses[7].byteSize, 12288u);
    EXPECT_EQ(kStartupVertexClasses[7].count, 795u);
    EXPECT_EQ(kStartupVertexClasses[22].byteSize, 0x280000u);
    EXPECT_EQ(kStartupIndexClasses[0].count, 3958u);
    EXPECT_EQ(kStartupIndexClasses[2].count, 1512u);
    EXPECT_EQ(kStartupIndexClasses[10].byteSize, 0x80000u);
    // The bucket search takes the first larger class, so a pair out of order would hand out
    // needlessly large buffers.
    for (uint32_t i = 1; i < 23; ++i)
        EXPECT_LT(kStartupVertexClasses[i - 1].byteSize, kStartupVertexClasses[i].byteSize);
    for (uint32_t i = 1; i < 11; ++i)
        EXPECT_LT(kStartupIndexClasses[i - 1].byteSize, kStartupIndexClasses[i].byteSize);
}

TEST(GpuPoolConfigurationTest, StartupTextureRowsFollowTheirDescription)
{
    struct Case
    {
        bool hiRes;
        size_t rows;
        uint32_t total, most, tallest;
    };
    for (const Case& c : {Case{true, 98, 1092, 132, 4096}, Case{false, 106, 1271, 165, 2048}})
    {
        const std::vector<TextureConfigRow> rows = StartupTextureRows(c.hiRes);
        EXPECT_EQ(rows.size(), c.rows);
        uint32_t total = 0, most = 0, cubes = 0, zero = 0;
        for (const TextureConfigRow& row : rows)
        {
            total += row.count;
            most = row.count > most ? row.count : most;
            zero += row.count == 0 ? 1 : 0;
            cubes += row.type == kRasterCube ? 1 : 0;
            EXPECT_EQ(row.depth, 1u);
            EXPECT_EQ(row.pool, 1u);
            // Only the height is held to this limit; with the setting off, widths still reach
            // 4096.
            EXPECT_LE(row.height, c.tallest);
            EXPECT_TRUE(row.format == kFormatDxt1 || row.format == kFormatDxt5 ||
                        row.format == kFormatA8R8G8B8);
            EXPECT_EQ(row.flags & kRasterSrgb, 0u);
        }
        EXPECT_EQ(total, c.total);
        // Equality holds because the 4 x 4 rows start at the limit and evening out does not lower
        // them.
        EXPECT_EQ(most, c.most);
        // At least the rows with a side of 4096 have no textures up front.
        EXPECT_GT(zero, 0u);
        EXPECT_EQ(cubes, c.hiRes ? 5u : 4u);
    }
}

// A texture that no pool made (the device's own) is let go on return, not pooled or lost.
TEST_F(GpuPoolTest, ATextureNoPoolMadeIsReleasedOnReturn)
{
    platform::GraphicsTexture* foreign = nullptr;
    ASSERT_EQ(Device().CreateTexture(8, 8, 1, 0, kFormatA8R8G8B8, platform::kPoolManaged, &foreign), 0);
    ASSERT_NE(foreign, nullptr);
    // Both numbers are taken before the return, to show that it frees one object and adds no pool.
    const uint32_t live = platform::LiveGraphicsObjects();
    const uint32_t pools = pool.TexturePoolCount();
    pool.ReturnTexture(Texture(0), foreign);
    EXPECT_EQ(platform::LiveGraphicsObjects(), live - 1);
    EXPECT_EQ(pool.TexturePoolCount(), pools);
    // Returning null is ignored and releases nothing.
    pool.ReturnTexture(Texture(0), nullptr);
    EXPECT_EQ(platform::LiveGraphicsObjects(), live - 1);
}

// A device that refuses the index buffers still gets its pools, and the start-up says it is
// short: the vertex buffers are made, the index classes stay empty.
TEST_F(GpuPoolTest, BuffersTheDeviceRefusesMakeTheStartUpIncomplete)
{
    pool.Shutdown();
    // Only index buffer creation fails, so the vertex classes show that one refusal does not stop
    // the rest.
    platform::GetSoftwareGraphicsConfig().failingCalls.insert("CreateIndexBuffer");
    EXPECT_FALSE(pool.Initialize({3, kVertex}, {1, kIndex}, nullptr, 0));
    // Cleared before the checks, so that the second start-up and later tests find a working
    // device.
    platform::GetSoftwareGraphicsConfig().failingCalls.clear();
    ASSERT_NE(pool.VertexBucketFor(0), nullptr);
    EXPECT_EQ(pool.VertexBucketFor(0)->capacity, 2u);
    ASSERT_NE(pool.IndexBucketFor(0), nullptr);
    // The class exists but is empty, and could still grow once the device accepts.
    EXPECT_EQ(pool.IndexBucketFor(0)->capacity, 0u);
    EXPECT_TRUE(pool.Initialize({3, kVertex}, {1, kIndex}, nullptr, 0)) << "a second start-up is complete";
    // Initialize shuts the old pools down first, so this is the one buffer of a fresh class.
    EXPECT_EQ(pool.IndexBucketFor(0)->capacity, 1u);
}
