/*
 * Builds small render records by hand in low memory and drives them through the loader's steps,
 * checking the record, the device objects and the pools after each. A record is written with
 * offsets, checked and resolved, has its imports written as addresses, is then fixed up, and is
 * released at the end; some tests also relocate or unresolve it. Blocks owns the memory and does
 * the resolving, while the fixture sets up the device, the buffer pools, the id maps and the
 * settings that the fix-ups share. Refusal tests start from a record that fits and spoil it. Two
 * plain tests of the id map and the sort words, and a last one of the material size, need no
 * fixture.
 */
#include "render/resources/render_resources.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "app/platform/config_file.h"
#include "platform/virtual_memory.h"
#include "render/device/device_test_support.h"
#include "render/device/shader_bytecode_test_support.h"
#include "render/packets/shader_constant_registry.h"
#include "render/resources/gpu_resource_pool.h"
#include "render/resources/shader_passes.h"

namespace
{
// A main and a disposable block in low memory; records are written at offsets into them.
struct Blocks
{
    // One allocation serves both blocks, the disposable one starting right where the main one
    // ends. It comes from low memory because records and bases hold addresses in 32-bit words.
    explicit Blocks(uint32_t mainBytes = 4096, uint32_t disposableBytes = 65536)
        : mainSize(mainBytes), disposableSize(disposableBytes)
    {
        main = static_cast<uint8_t*>(platform::AllocateLow(mainBytes + disposableBytes));
        disposable = main + mainBytes;
    }
    // Gives back both blocks as the one allocation they are. A Blocks owns its memory, so helpers
    // take it by reference: a copy's destructor would release the same memory a second time.
    ~Blocks() { platform::Release(main, mainSize + disposableSize); }
    template <typename T> T* Main(uint32_t offset = 0) { return reinterpret_cast<T*>(main + offset); }
    // Checks and resolves the record at the start of the main block. Bases and sizes use the same
    // order, main then disposable, and the other two kinds stay 0. After a success the record
    // holds addresses, so a second call needs its offsets written again first.
    bool Resolve(uint32_t type)
    {
        const int32_t bases[4] = {int32_t(uintptr_t(main)), int32_t(uintptr_t(disposable)), 0, 0};
        const uint32_t sizes[4] = {mainSize, disposableSize, 0, 0};
        return CheckAndResolveRenderRecord(type, main, bases, sizes);
    }
    // The 32-bit address that a stored main offset should have become after resolving, also used
    // as the value an import writes.
    uint32_t Address(uint32_t offset) const { return uint32_t(uintptr_t(main + offset)); }

    uint8_t* main;
    uint8_t* disposable;
    uint32_t mainSize;
    uint32_t disposableSize;
};

// The first number of a class is its buffer size. 300 bytes of vertices and 32 bytes of indices
// each come from a 512-byte class, while 8000 bytes exceed the largest vertex class of 4096, which
// the failing fix-up below depends on.
constexpr BufferClass kVertexClasses[] = {{512, 2}, {4096, 2}};
constexpr BufferClass kIndexClasses[] = {{512, 2}, {2048, 1}};

// Gives each test fresh pools, empty id maps and settings of its own. These are process-wide apart
// from the config member, so what a test leaves in them would otherwise reach the next one.
class RenderResourceTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The fix-ups read their settings through this global pointer, so a test changes their
        // behaviour by writing to the fixture's config member.
        gGpuCapabilities.config = &config;
        GetGpuResourcePool().Initialize({2, kVertexClasses}, {2, kIndexClasses}, nullptr, 0);
        ClearRenderIdMaps();
        // The sort words expected from shader fix-ups below are in the wide layout, with the layer
        // at bit 25, so the compact one is switched off.
        CompactSortKeys() = 0;
    }
    void TearDown() override
    {
        // Undoes the set-up in reverse: the pools shut down before the base class takes the device
        // away.
        GetGpuResourcePool().Shutdown();
        ClearRenderIdMaps();
        GetTechniqueNameTable().Clear();
        GetShaderConstantRegistry().Reset();
        // The config member dies with the fixture, so the global must not keep pointing at it.
        gGpuCapabilities.config = nullptr;
        DeviceTest::TearDown();
    }
    ConfigFile config{"", false};
};
} // namespace

TEST_F(RenderResourceTest, RasterDropsTopLevelsAndUploadsTheKeptOnes)
{
    // The five levels take 65536 + 16384 + 4096 + 1024 + 256 = 87296 bytes, more than the default
    // 64 KiB disposable block, hence 128 KiB here.
    Blocks b(4096, 1u << 17);
    auto* r = b.Main<KoRaster>();
    *r = KoRaster{};
    r->format = kFormatA8R8G8B8;
    r->width = 256;
    r->height = 64;
    r->levels = 5;
    r->reserved1 = 2; // drop count
    r->pool = 1;
    // Level l of the stored data is filled with byte l.
    uint32_t offset = 0;
    for (uint32_t l = 0; l < 5; ++l)
    {
        const uint32_t size = RasterLevelSize(256, 64, kFormatA8R8G8B8, l);
        // Level l gets the byte l + 1, so the first level kept after dropping two reads 3 and the
        // last one reads 5. Levels lie one after another, largest first.
        std::memset(b.disposable + offset, int(l + 1), size);
        offset += size;
    }
    ASSERT_TRUE(b.Resolve(kTypeRaster));
    // A stored offset of 0 is a real place here, the start of the disposable block, and not a sign
    // of missing data.
    EXPECT_EQ(r->reserved0, uint32_t(uintptr_t(b.disposable)));
    ASSERT_TRUE(FixUpRenderRecord(kTypeRaster, r));
    // Dropping 2 of 5 levels halves each side twice: 256 becomes 64, 64 becomes 16, and 3 levels
    // remain. The record itself is rewritten, so later readers see the kept size.
    EXPECT_EQ(r->width, 64u);
    EXPECT_EQ(r->height, 16u);
    EXPECT_EQ(r->levels, 3u);
    platform::GraphicsTexture* t = r->texture.Get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Width(), 64u);
    EXPECT_EQ(t->GetLevelCount(), 3u);
    // The upload has to skip the 65536 + 16384 = 81920 bytes of the two dropped levels; starting
    // at the front of the data would give 1 here.
    EXPECT_EQ(t->LevelData(0, 0)[0], 3u) << "upload starts past levels 0 and 1";
    EXPECT_EQ(t->LevelData(0, 2)[0], 5u);
    EXPECT_EQ(t->PreLoadCount(), 1u);
    ReleaseRenderRecord(kTypeRaster, r);
    // Release clears the texture word, so the record no longer refers to a texture it gave up.
    EXPECT_EQ(r->texture.Raw(), 0u);
}

TEST_F(RenderResourceTest, RasterDropRulesAndCubeFaces)
{
    // A stored raster and the size it should have after fix-up. The drop count takes effect only
    // when it is below the level count and high-resolution textures are off.
    struct Case
    {
        uint16_t width, height;
        uint8_t levels;
        uint32_t drop;
        bool hiRes;
        uint16_t wantWidth, wantHeight;
        uint8_t wantLevels;
    };
    const Case cases[] = {
        {16, 16, 1, 2, false, 16, 16, 1}, // drop not below the level count
        {2, 1, 2, 1, false, 1, 1, 1},     // sizes never below 1
        {64, 64, 4, 2, true, 64, 64, 4},  // HiResTextures keeps every level
    };
    for (const Case& c : cases)
    {
        // Has to be set before the fix-up, which is where the drop count is applied or ignored.
        config.hiResTextures = c.hiRes;
        // Each case gets its own block, since resolving turns the data offset into an address and
        // the fix-up may rewrite the size.
        Blocks b;
        auto* r = b.Main<KoRaster>();
        *r = KoRaster{};
        r->format = kFormatA8R8G8B8;
        r->width = c.width;
        r->height = c.height;
        r->levels = c.levels;
        r->reserved1 = c.drop;
        ASSERT_TRUE(b.Resolve(kTypeRaster));
        ASSERT_TRUE(FixUpRenderRecord(kTypeRaster, r));
        EXPECT_EQ(r->width, c.wantWidth);
        EXPECT_EQ(r->height, c.wantHeight);
        EXPECT_EQ(r->levels, c.wantLevels);
        ReleaseRenderRecord(kTypeRaster, r);
    }
    config.hiResTextures = false;

    // A cube: six faces, face-major, each with its levels.
    Blocks b;
    auto* r = b.Main<KoRaster>();
    *r = KoRaster{};
    r->format = kFormatA8R8G8B8;
    r->type = kRasterCube;
    r->width = r->height = 4;
    r->levels = 2;
    // At four bytes a texel this is 64 + 16 = 80 bytes for a face, so face 1 starts at 80 and face
    // 5 at 400.
    const uint32_t faceBytes =
        RasterLevelSize(4, 4, kFormatA8R8G8B8, 0) + RasterLevelSize(4, 4, kFormatA8R8G8B8, 1);
    for (uint32_t face = 0; face < 6; ++face)
        std::memset(b.disposable + face * faceBytes, int(0x10 + face), faceBytes);
    ASSERT_TRUE(b.Resolve(kTypeRaster));
    ASSERT_TRUE(FixUpRenderRecord(kTypeRaster, r));
    // Both levels of a face must show that face's byte. Reading the data level by level across the
    // faces would mix them, because a face's small level sits before the next face's large one.
    for (uint32_t face = 0; face < 6; ++face)
    {
        EXPECT_EQ(r->texture->LevelData(face, 0)[0], 0x10 + face);
        EXPECT_EQ(r->texture->LevelData(face, 1)[0], 0x10 + face);
    }
    ReleaseRenderRecord(kTypeRaster, r);
}

TEST_F(RenderResourceTest, RastersWhoseDataOrShapeDoesNotFitAreRefused)
{
    Blocks b(4096, 1024);
    auto* r = b.Main<KoRaster>();
    *r = KoRaster{};
    r->format = kFormatA8R8G8B8;
    r->width = r->height = 32; // 4 KiB of level 0 in a 1 KiB block
    r->levels = 1;
    EXPECT_FALSE(b.Resolve(kTypeRaster));
    // The refusal is remembered, so the fix-up fails without reading texels that are not there,
    // and no texture is made.
    EXPECT_FALSE(FixUpRenderRecord(kTypeRaster, r));
    EXPECT_EQ(r->texture.Raw(), 0u);
    // 16 x 16 x 4 is 1024 bytes, the whole disposable block: ending exactly at the limit is
    // allowed. The refused record was left as stored, so it can be checked again as it is, and the
    // new verdict replaces the old one.
    r->width = r->height = 16; // fits exactly
    EXPECT_TRUE(b.Resolve(kTypeRaster));
    // The successful check just turned this into an address. It must be an offset again, or the
    // next refusal could come from the address instead of the shape.
    r->reserved0 = 0;
    r->type = kRasterCube;
    r->width = 8;
    // Six faces of 8 x 4 take 768 bytes, which would fit in 1024, so only the unequal sides can
    // cause the refusal.
    r->height = 4; // a cube must be square
    EXPECT_FALSE(b.Resolve(kTypeRaster));
}

TEST_F(RenderResourceTest, PooledRastersComeFromAndGoBackToTheirPool)
{
    Blocks b;
    auto* r = b.Main<KoRaster>();
    *r = KoRaster{};
    r->format = kFormatA8R8G8B8;
    r->width = r->height = 8;
    r->levels = 1;
    // The raster still gets a texture with both flags set; what changes is that it is borrowed
    // from a pool and handed back, not created and destroyed for this record.
    r->flags = kRasterFromPool | kRasterNoTexture;
    r->pool = 1;
    ASSERT_TRUE(b.Resolve(kTypeRaster));
    ASSERT_TRUE(FixUpRenderRecord(kTypeRaster, r));
    // Texture pools are found by description, so this must match the raster: flat, 8 x 8, one
    // level, same format. The flags in it leave out kRasterFromPool.
    ObjectPool* pool = GetGpuResourcePool().FindTexturePool(
        TextureDescription{kRasterFlat, kRasterNoTexture, 8, 8, 0, 0, 1, 1, kFormatA8R8G8B8});
    ASSERT_NE(pool, nullptr);
    // One texture of the pool's four is out after a single fix-up.
    EXPECT_EQ(pool->inUse, 1u);
    EXPECT_EQ(pool->capacity, 4u);
    EXPECT_EQ(r->texture->GetPriority(), kPriorityInUse);
    // Kept aside because the release works on the record's texture word, while the texture itself
    // lives on in the pool and its priority is still to be read.
    platform::GraphicsTexture* t = r->texture.Get();
    ReleaseRenderRecord(kTypeRaster, r);
    EXPECT_EQ(pool->inUse, 0u);
    EXPECT_EQ(t->GetPriority(), kPriorityReturned);
}

// The adjustment happens while resolving, so no fix-up is called here. Without anisotropic
// magnification a filter of 3 falls back to 2, forced or not. With it, forcing raises 2 to 3, sets
// the maximum to 16 and clears the bias; without forcing, the stored values stay.
TEST_F(RenderResourceTest, SamplersFollowTheDeviceAndForceAniso)
{
    struct Case
    {
        uint8_t anisotropy;
        bool force;
        uint32_t filter;
        uint32_t wantFilter, wantMaxAnisotropy, wantBias;
    };
    const Case cases[] = {
        {0, false, 3, 2, 4, 0x3F000000},
        {0, true, 3, 2, 4, 0x3F000000},
        {1, true, 2, 3, 16, 0},
        {1, false, 3, 3, 4, 0x3F000000},
    };
    for (const Case& c : cases)
    {
        gGpuCapabilities.anisotropicMagnify = c.anisotropy;
        config.forceAnisotropic = c.force;
        Blocks b;
        auto* s = b.Main<SamplerState>();
        *s = SamplerState{};
        s->magFilter = c.filter;
        s->maxAnisotropy = 4;
        s->mipLodBias = 0x3F000000;
        ASSERT_TRUE(b.Resolve(kTypeSamplerState));
        EXPECT_EQ(s->magFilter, c.wantFilter);
        EXPECT_EQ(s->maxAnisotropy, c.wantMaxAnisotropy);
        EXPECT_EQ(s->mipLodBias, c.wantBias);
    }
    // The capabilities are global and the fixture's tear-down resets only their config pointer, so
    // this one is put back by hand.
    gGpuCapabilities.anisotropicMagnify = 0;
    config.forceAnisotropic = false;
}

namespace
{
// A renderable of one primitive with two streams, laid out as its memory requirement says.
void BuildRenderable(Blocks& b, uint32_t indexCount, uint32_t streamBytes, uint8_t copyCount = 0)
{
    auto* r = b.Main<Renderable>();
    // Clears the whole 176-byte record and some room behind it, so fields not set below, such as
    // flags, start at 0.
    std::memset(b.main, 0, 256);
    r->primitiveCount = 1;
    // The array at 32 holds one word per primitive, and that word is the offset of the primitive,
    // here 48. Following it takes two steps, and each word on the way is checked and resolved.
    r->primitives = 32;
    *b.Main<uint32_t>(32) = 48;
    auto* p = b.Main<RenderPrimitive>(48);
    p->streamCount = 2;
    // A count above zero makes the primitive a replicated one, which a model's fix-up turns into
    // its kModelReplicated flag.
    p->copyCount = copyCount;
    // The index record is at 128 and the stream records at 144 and 160, each 16 bytes long, so the
    // renderable ends at 176. The second stream pointer lies directly behind the first, past the
    // one the struct names.
    p->indexBuffer.SetRaw(128);
    p->streams[0].SetRaw(144);
    (&p->streams[0])[1].SetRaw(160);
    auto* ib = b.Main<IndexBuffer>(128);
    ib->count = indexCount;
    // In buffer records this field is the offset of the data in the disposable block: 0 for the
    // indices, 1024 and 2048 for the two streams.
    ib->zero = 0;
    auto* v0 = b.Main<VertexBuffer>(144);
    v0->zero = 1024;
    v0->size = streamBytes;
    auto* v1 = b.Main<VertexBuffer>(160);
    v1->zero = 2048;
    v1->size = streamBytes;
    // Index i holds 3 x i, so index 9 must read 27 once it has been copied to the device buffer.
    for (uint32_t i = 0; i < indexCount; ++i)
        reinterpret_cast<uint16_t*>(b.disposable)[i] = uint16_t(i * 3);
    // A different byte for each stream shows whether a buffer got its own data. Streams longer
    // than 1024 bytes overlap here, which does not matter where only their size is tested.
    std::memset(b.disposable + 1024, 0xA1, streamBytes);
    std::memset(b.disposable + 2048, 0xB2, streamBytes);
}
} // namespace

TEST_F(RenderResourceTest, RenderableSizesAndItsPooledBuffers)
{
    const uint8_t streams[] = {2};
    // The same 176 bytes that BuildRenderable lays out: the first primitive starts at 48, the 36
    // bytes of header and array word rounded up to 16, and the last stream record ends at 176.
    EXPECT_EQ(RenderableRequirements(1, streams).kinds[0].size, 176u);
    EXPECT_EQ(RenderableRequirements(1, streams).kinds[0].alignment, 16u);
    // After zero primitives the offset is where the first one begins, and after all of them it
    // equals the full requirement.
    EXPECT_EQ(RenderableOffsetAfter(0, 1, streams), 48u);
    EXPECT_EQ(RenderableOffsetAfter(1, 1, streams), 176u);

    Blocks b;
    BuildRenderable(b, 10, 300);
    ASSERT_TRUE(b.Resolve(kTypeRenderable));
    auto* r = b.Main<Renderable>();
    EXPECT_TRUE(r->flags & kRenderableResolved);
    // Derived while resolving: with one primitive, the last is also the first, at 48.
    EXPECT_EQ(r->lastPrimitive, b.Address(48));
    ASSERT_TRUE(FixUpRenderRecord(kTypeRenderable, r));
    RenderPrimitive* p = r->Primitive(0);
    IndexBuffer* ib = p->indexBuffer.Get();
    EXPECT_EQ(ib->format, 101u);
    ASSERT_TRUE(ib->buffer);
    // Ten indices take 20 bytes, rounded up to 32 by IndexDataBytes, and the smallest class that
    // holds them is 512. The buffer keeps the length of its class, not that of the data.
    EXPECT_EQ(ib->buffer->Length(), 512u) << "32 bytes of indices come from the 512-byte class";
    EXPECT_EQ(reinterpret_cast<const uint16_t*>(ib->buffer->Data())[9], 27u);
    VertexBuffer* v1 = (&p->streams[0])[1].Get();
    ASSERT_TRUE(v1->buffer);
    // Byte 299 is the last of the 300, so the copy reached the end of the stream.
    EXPECT_EQ(v1->buffer->Data()[299], 0xB2);
    EXPECT_EQ(v1->buffer->RecentLock(0).flags, platform::kLockNoSysLock);
    // Both streams draw from the same class, so one primitive accounts for two buffers. The
    // release below must return both.
    EXPECT_EQ(GetGpuResourcePool().VertexBucketFor(300)->inUse, 2u);
    ReleaseRenderRecord(kTypeRenderable, r);
    EXPECT_EQ(GetGpuResourcePool().VertexBucketFor(300)->inUse, 0u);
    EXPECT_EQ(GetGpuResourcePool().IndexBucketFor(32)->inUse, 0u);
}

TEST_F(RenderResourceTest, RenderableWithoutABufferOrALockFails)
{
    {
        Blocks b;
        // The index buffer can be had from its pool but no class holds 8000 bytes of vertices, so
        // the fix-up fails partway and has to return what it already took.
        BuildRenderable(b, 4, 8000); // above the largest vertex class
        ASSERT_TRUE(b.Resolve(kTypeRenderable));
        EXPECT_FALSE(FixUpRenderRecord(kTypeRenderable, b.Main<Renderable>()));
        // Four indices take 8 bytes, rounded up to 16, which names the class the index buffer came
        // from.
        EXPECT_EQ(GetGpuResourcePool().IndexBucketFor(16)->inUse, 0u) << "what it took went back";
        // Refused at once: no model fixed up before the load's release counts it as a renderable.
        EXPECT_FALSE(IsRenderRecordAcceptedAs(b.Main<Renderable>(), kTypeRenderable, false));
    }
    {
        Blocks b;
        BuildRenderable(b, 4, 100);
        ASSERT_TRUE(b.Resolve(kTypeRenderable));
        // Every buffer of the 512-byte vertex class refuses its next lock.
        ObjectPool* pool = GetGpuResourcePool().VertexBucketFor(100);
        // The entry at top is itself a free buffer, so the loop includes it. With every free
        // buffer refusing one lock, the fix-up fails whichever it is given.
        for (int32_t i = 0; i <= pool->top; ++i)
            static_cast<platform::GraphicsBuffer*>(pool->free[i])->FailNextLocks(1);
        EXPECT_FALSE(FixUpRenderRecord(kTypeRenderable, b.Main<Renderable>()));
        EXPECT_EQ(pool->inUse, 0u);
        EXPECT_FALSE(IsRenderRecordAcceptedAs(b.Main<Renderable>(), kTypeRenderable, false));
        // The loader releases a record whose fix-up failed too, so the failed fix-up must leave
        // nothing in it that a release would return again.
        ReleaseRenderRecord(kTypeRenderable, b.Main<Renderable>());
        EXPECT_EQ(pool->inUse, 0u) << "the load's release after a refused fix-up gives back nothing twice";
    }
}

TEST_F(RenderResourceTest, RenderablesThatPointOutsideOrTwiceAreRefused)
{
    struct Case
    {
        // Changes one stored field of a renderable that fits, so the refusal can only come from
        // that change. The lambdas capture nothing, which lets them be plain function pointers.
        const char* what;
        void (*spoil)(Blocks&);
    };
    const Case cases[] = {
        {"primitive array past the block", [](Blocks& b) { b.Main<Renderable>()->primitives = 4094; }},
        {"primitive past the block", [](Blocks& b) { *b.Main<uint32_t>(32) = 4090; }},
        {"stream count past the block", [](Blocks& b) { b.Main<RenderPrimitive>(48)->streamCount = 255; }},
        {"index data past the disposable block", [](Blocks& b) { b.Main<IndexBuffer>(128)->count = 40000; }},
        {"vertex data past the disposable block", [](Blocks& b) { b.Main<VertexBuffer>(144)->size = 70000; }},
        {"two streams share a record",
         [](Blocks& b) { (&b.Main<RenderPrimitive>(48)->streams[0])[1].SetRaw(144); }},
        {"index data word over the index pointer",
         [](Blocks& b) { b.Main<RenderPrimitive>(48)->indexBuffer.SetRaw(92); }},
    };
    for (const Case& c : cases)
    {
        Blocks b;
        BuildRenderable(b, 4, 100);
        c.spoil(b);
        // The first 256 bytes cover the whole 176-byte record. Comparing them shows that a refusal
        // found late, in a stream for example, has not left earlier words already turned into
        // addresses.
        std::vector<uint8_t> before(b.main, b.main + 256);
        EXPECT_FALSE(b.Resolve(kTypeRenderable)) << c.what;
        EXPECT_EQ(std::vector<uint8_t>(b.main, b.main + 256), before) << c.what << ": nothing resolved";
        EXPECT_FALSE(FixUpRenderRecord(kTypeRenderable, b.main)) << c.what;
    }
}

TEST_F(RenderResourceTest, ModelsInstanceListsAndColourCubes)
{
    Blocks b;
    // A renderable at 1024 whose primitive is replicated, a model at 0 and an instance list at 512.
    auto* m = b.Main<Model>();
    *m = Model{};
    m->renderables = 64;
    m->renderableCount = 1;
    m->lodDistances = 80;
    m->lodCount = 3;
    const float distances[3] = {10.0f, 5.0f, 20.0f};
    std::memcpy(b.main + 80, distances, sizeof distances);
    // Resolving squares the distances in place: 10, 5 and 20 become 100, 25 and 400. They are not
    // yet in ascending order; that waits for the fix-up.
    ASSERT_TRUE(b.Resolve(kTypeModel));
    const float* d = b.Main<float>(80);
    EXPECT_EQ(d[0], 100.0f);
    EXPECT_EQ(d[1], 25.0f);
    EXPECT_EQ(d[2], 400.0f);
    // A relocation moves pointers only: the distances are not squared again.
    const int32_t deltas[4] = {16, 0, 0, 0};
    // Only the record's pointers are shifted here, the memory stays where it is. So lodDistances
    // now says 96 while the floats are still read through d at 80.
    RelocateRenderRecord(kTypeModel, m, deltas);
    EXPECT_EQ(m->lodDistances, b.Address(96));
    EXPECT_EQ(d[1], 25.0f);
    // Shifts the pointers back onto the real data, which the fix-up below has to follow.
    const int32_t back[4] = {-16, 0, 0, 0};
    RelocateRenderRecord(kTypeModel, m, back);

    // The renderable has a block of its own and the model refers to it by address, as an import
    // does. Its copy count of 2 marks it as replicated, and it must be resolved first for the
    // model to read through it.
    Blocks renderable;
    BuildRenderable(renderable, 4, 100, 2);
    ASSERT_TRUE(renderable.Resolve(kTypeRenderable));
    *b.Main<uint32_t>(64) = renderable.Address(0); // the import
    ASSERT_TRUE(FixUpRenderRecord(kTypeModel, m));
    // The fix-up raises a distance that is below the one before it: 25 after 100 becomes 100, and
    // 400 stays. The last level therefore holds the greatest distance.
    EXPECT_EQ(d[1], 100.0f);
    EXPECT_EQ(d[2], 400.0f);
    // Taken from the renderable's primitive, whose copy count is not zero.
    EXPECT_EQ(m->flags & kModelReplicated, kModelReplicated);

    Blocks list;
    auto* l = list.Main<InstanceList>();
    l->instances = 16;
    l->count = 2;
    ASSERT_TRUE(list.Resolve(kTypeInstanceList));
    auto* instances = list.Main<ModelInstance>(16);
    Blocks small;
    auto* m2 = small.Main<Model>();
    *m2 = Model{};
    // A second model with a different last level, so each instance can be seen to take the
    // distance of its own model. It is resolved but not fixed up, which is enough for the list to
    // read it.
    m2->lodDistances = 32;
    m2->lodCount = 2;
    const float two[2] = {10.0f, 30.0f};
    std::memcpy(small.main + 32, two, sizeof two);
    ASSERT_TRUE(small.Resolve(kTypeModel));
    // Written after the list was resolved, since a model pointer is an import and not an offset
    // into the list's block.
    instances[0].model = m2;
    instances[1].model = m;
    ASSERT_TRUE(FixUpRenderRecord(kTypeInstanceList, l));
    // The draw distance is the square of the model's last level: 30 squared is 900 and 20 squared
    // is 400.
    EXPECT_EQ(instances[0].drawDistance, 900.0f);
    EXPECT_EQ(instances[1].drawDistance, 400.0f);
    const int32_t bases[4] = {int32_t(list.Address(0)), 0, 0, 0};
    UnresolveRenderRecord(kTypeInstanceList, l, bases);
    // The instances pointer goes back to its offset, but an instance's model belongs to another
    // resource and has no offset here, so it goes back to 0 for a later import to fill.
    EXPECT_EQ(l->instances, 16u);
    EXPECT_EQ(instances[0].model.Raw(), 0u);

    // An instance list without instances is left alone both ways.
    Blocks none;
    // With a count but no array there is nothing to resolve, and adding the base to 0 would invent
    // an address. The block is used as allocated, so its other words are expected to read as zero.
    none.Main<InstanceList>()->count = 3;
    ASSERT_TRUE(none.Resolve(kTypeInstanceList));
    EXPECT_EQ(none.Main<InstanceList>()->instances, 0u);

    ColourCube cube{32, 0, {0, 0}};
    // A side of 32 with three bytes a texel is 32 x 32 x 32 x 3 = 98304 bytes, plus the 16-byte
    // record.
    EXPECT_EQ(ColourCubeRequirements(&cube).kinds[0].size, 98320u);
    EXPECT_EQ(ColourCubeRequirements(&cube).kinds[0].alignment, 16u);
    // Exactly enough for a side of 4: 16 bytes of record and 4 x 4 x 4 x 3 = 192 of texels. A side
    // of 5 does not fit.
    Blocks cubeBlocks(208, 16);
    *cubeBlocks.Main<ColourCube>() = ColourCube{4, 16, {0, 0}};
    EXPECT_TRUE(cubeBlocks.Resolve(kTypeColourCube));
    EXPECT_EQ(cubeBlocks.Main<ColourCube>()->texels, cubeBlocks.Address(16));
    *cubeBlocks.Main<ColourCube>() = ColourCube{5, 16, {0, 0}}; // 375 texel bytes in 192
    EXPECT_FALSE(cubeBlocks.Resolve(kTypeColourCube));
}

TEST_F(RenderResourceTest, ModelsWithBadOffsetsAreRefused)
{
    struct Case
    {
        const char* what;
        // Runs on a model that would otherwise be accepted. The offsets lie close to the 4096-byte
        // end: two floats at 4090 end at 4098, two words at 4092 end at 4100.
        void (*spoil)(Model&);
    };
    const Case cases[] = {
        {"distances past the block", [](Model& m) { m.lodDistances = 4090; }},
        {"renderables past the block", [](Model& m) { m.renderables = 4092, m.renderableCount = 2; }},
        {"binding block past the block", [](Model& m) { m.bindingBlock = 4080; }},
        {"LOD table running past the block", [](Model& m) { m.lodTable = 4090, m.lodTableLength = 7; }},
        {"LOD table over the model itself", [](Model& m) { m.lodTable = 8, m.lodTableLength = 4; }},
        {"LOD table without an address", [](Model& m) { m.lodTable = 0, m.lodTableLength = 2; }},
    };
    for (const Case& c : cases)
    {
        Blocks b;
        auto* m = b.Main<Model>();
        *m = Model{};
        m->lodDistances = 64;
        m->lodCount = 2;
        c.spoil(*m);
        EXPECT_FALSE(b.Resolve(kTypeModel)) << c.what;
    }
    // A table inside the block is taken.
    Blocks b;
    auto* m = b.Main<Model>();
    *m = Model{};
    // A table takes one byte an entry, so 7 at 4089 end at 4096, exactly on the limit. The refused
    // case at 4090 is one byte further.
    m->lodTable = 4089;
    m->lodTableLength = 7;
    EXPECT_TRUE(b.Resolve(kTypeModel));
}

// The loader writes a record's imports after its check: an import site over one of the record's
// own pointers leaves another resource's address there, and the fix-up must refuse the record
// instead of following it.
TEST_F(RenderResourceTest, AnImportOverARecordsOwnPointerIsRefusedAtFixUp)
{
    // Zeroed memory that has not been checked as a record of any kind. Only its address matters:
    // valid, but outside the block of the record it is written into.
    Blocks other(64, 0); // the resource the import names
    struct Case
    {
        const char* what;
        uint32_t type;
        void (*build)(Blocks&);
        uint32_t site; // where the import lands
        bool refused;
        // Covers an address inside the record's own block that is still wrong, because the target
        // would lie over the record itself.
        bool self = false; // the import names the record itself
    };
    // Three arrays and a binding block, each at a place of its own: the renderables at 64, the
    // distances at 80 and the binding block at 96.
    auto model = [](Blocks& b)
    {
        auto* m = b.Main<Model>();
        *m = Model{};
        m->renderables = 64;
        m->renderableCount = 1;
        m->lodDistances = 80;
        m->lodCount = 3;
        m->bindingBlock = 96;
    };
    auto list = [](Blocks& b)
    {
        auto* l = b.Main<InstanceList>();
        *l = InstanceList{};
        l->instances = 16;
        l->count = 3;
    };
    auto raster = [](Blocks& b)
    {
        auto* r = b.Main<KoRaster>();
        *r = KoRaster{};
        r->format = kFormatA8R8G8B8;
        r->width = r->height = 4;
        r->levels = 1;
        // A 4 x 4 raster has 64 bytes of texels, from 960 up to 1024 in the disposable block. This
        // is the word at offset 0, the site of the case that must be refused.
        r->reserved0 = 960;
    };
    // Sites over a pointer the record owns must be refused. Sites in words meant for other
    // resources, or the texture word that the fix-up fills itself, must pass. Instances are 80
    // bytes long, so 16 + 80 is the model word of the second one.
    const Case cases[] = {
        {"model: over its LOD distances", kTypeModel, model, offsetof(Model, lodDistances), true},
        {"model: over its renderable array", kTypeModel, model, offsetof(Model, renderables), true},
        {"model: over its binding block", kTypeModel, model, offsetof(Model, bindingBlock), true},
        {"model: into its renderable array", kTypeModel, model, 64, false},
        {"model: its binding block made the model itself", kTypeModel, model, offsetof(Model, bindingBlock),
         true, true},
        {"instance list: over its instances", kTypeInstanceList, list, 0, true},
        {"instance list: into an instance's model", kTypeInstanceList, list, 16 + 80, false},
        {"raster: over its texel data", kTypeRaster, raster, 0, true},
        {"raster: into its device texture word", kTypeRaster, raster, 4, false},
        {"renderable: over its primitive array", kTypeRenderable,
         [](Blocks& b) { BuildRenderable(b, 4, 100); }, offsetof(Renderable, primitives), true},
    };
    for (const Case& c : cases)
    {
        Blocks b;
        c.build(b);
        // The check passes because the record is still intact. The import comes afterwards, so
        // only a second look during the fix-up can notice it.
        ASSERT_TRUE(b.Resolve(c.type)) << c.what;
        const uint32_t address =
            c.self ? b.Address(0) : other.Address(0);
        std::memcpy(b.main + c.site, &address, sizeof address);
        EXPECT_EQ(FixUpRenderRecord(c.type, b.main), !c.refused) << c.what;
        // A refused record is no longer one others may read through.
        EXPECT_EQ(IsRenderRecordAcceptedAs(b.main, c.type, true), !c.refused) << c.what;
        // A refused record has built nothing that would need giving back.
        if (!c.refused)
            ReleaseRenderRecord(c.type, b.main);
    }

    // An instance list reads its models' distances only through a model that still fits.
    Blocks spoiled;
    model(spoiled);
    // Left out so that the distances are the only pointer this part spoils.
    spoiled.Main<Model>()->bindingBlock = 0;
    const float distances[3] = {1.0f, 2.0f, 3.0f};
    // Written before resolving, which squares them in place: the last, 3, becomes 9.
    std::memcpy(spoiled.main + 80, distances, sizeof distances);
    ASSERT_TRUE(spoiled.Resolve(kTypeModel));
    Blocks instances;
    list(instances);
    ASSERT_TRUE(instances.Resolve(kTypeInstanceList));
    auto* l = instances.Main<InstanceList>();
    auto* entries = instances.Main<ModelInstance>(16);
    for (uint32_t i = 0; i < l->count; ++i)
        entries[i].model = spoiled.Main<Model>();
    ASSERT_TRUE(FixUpRenderRecord(kTypeInstanceList, l));
    EXPECT_EQ(entries[2].drawDistance, 9.0f);
    // The model was accepted earlier, so the list cannot rely on that verdict alone and has to
    // check the pointer again when it reads it.
    spoiled.Main<Model>()->lodDistances = other.Address(0); // an import over it
    // The list itself is sound and its fix-up still succeeds. Only the distance it could not read
    // becomes 0, replacing the 9 of the first run.
    ASSERT_TRUE(FixUpRenderRecord(kTypeInstanceList, l));
    EXPECT_EQ(entries[2].drawDistance, 0.0f);
}

TEST(RenderIdMapTest, ChainsAscendIdsFollowArrival)
{
    RenderIdMap map;
    // The keys 207, 106 and 5 are 101 apart and share a bucket. Ids count up in order of arrival,
    // and asking for a known key returns its id without adding an entry.
    EXPECT_EQ(map.GetId(207), 0);
    EXPECT_EQ(map.GetId(5), 1);
    EXPECT_EQ(map.GetId(106), 2);
    EXPECT_EQ(map.GetId(5), 1);
    const RenderIdMap::Bucket& bucket = map.BucketAt(5);
    EXPECT_EQ(bucket.count, 3);
    std::vector<uint32_t> keys;
    // Follows the chain by entry index until kNone. The keys come out ascending although 207
    // arrived first, and the bucket's last entry is the greatest.
    for (uint16_t i = bucket.first; i != RenderIdMap::kNone; i = map.EntryAt(i).next)
        keys.push_back(map.EntryAt(i).key);
    EXPECT_EQ(keys, (std::vector<uint32_t>{5, 106, 207}));
    EXPECT_EQ(map.EntryAt(bucket.last).key, 207u);
    // Each new key adds one entry, so this stops when the map is full.
    for (uint32_t k = 1000; map.Count() < 512; ++k)
        map.GetId(k);
    EXPECT_EQ(map.GetId(99999), -1) << "a 513th key is refused";
    // A full map still answers for keys it already has; only new ones are refused.
    EXPECT_EQ(map.GetId(106), 2);
    map.Clear();
    EXPECT_EQ(map.Count(), 0u);
    EXPECT_EQ(map.BucketAt(5).first, RenderIdMap::kNone);
}

TEST(ShaderLayerTest, FirstMatchingFragmentGivesTheLayer)
{
    struct Case
    {
        const char* name;
        uint8_t layer;
    };
    const Case cases[] = {
        {"Vehicle_Opaque_PaintGloss_Textured", 0},
        {"Vehicle_Opaque_PaintGloss_Textured_Traffic", 0},
        {"Vehicle_Opaque_Glass", 1},
        {"Road_Water_Puddle", 6},
        {"DriveableSurface_AlphaMask_Grass", 4},
        {"Vehicle_Greyscale_Window", 5},
        {"Sky*Dome", 3},
        {"Tree_Leaves", 3},
    };
    // A name can contain several fragments, and the order in which they are tried decides. The
    // names cover the layers 0, 1, 3, 4, 5 and 6, including one with a star in it.
    for (const Case& c : cases)
        EXPECT_EQ(ShaderLayerFor(c.name), c.layer) << c.name;
    // The wide word puts the layer at bit 25, the second value at bit 16, the third at bit 9 and
    // the fourth at bit 0, so sorting by the word goes by layer first.
    EXPECT_EQ(PassSortWord(1, 2, 3, 4, false), (1u << 25) | (2u << 16) | (3u << 9) | 4u);
    EXPECT_EQ(PassSortWord(0, 0, 128, 0, true), 0u) << "compact keys keep 7 bits of vd";
    // In the compact form the second and fourth values keep 9 bits: 0x200 drops out and 0x3FF
    // becomes 0x1FF. Without the cut, 0x200 would reach bit 25 and change the layer.
    EXPECT_EQ(PassSortWord(0, 0x200, 0, 0x3FF, true), 0x1FFu);
}

namespace
{
// A shader at 0 with `names` passes (pass i at 512 + 128 i) and a name table at 2048.
void BuildShader(Blocks& b, const char* shaderName, std::vector<const char*> passNames)
{
    std::memset(b.main, 0, b.mainSize);
    auto* s = b.Main<Shader>();
    s->passCount = uint8_t(passNames.size());
    // A table of one word per pass, each the offset of a pass. Like a renderable's primitives,
    // passes are reached in two steps.
    s->passes = 256;
    s->name = 3072;
    std::strcpy(reinterpret_cast<char*>(b.main + 3072), shaderName);
    // Marks each technique as not drawn, one byte an entry. The fix-up overwrites the entries for
    // which it finds a pass and leaves the others.
    std::memset(s->techniquePass, kTechniqueNotDrawn, sizeof s->techniquePass);
    s->storedSize = 256;
    for (uint32_t i = 0; i < passNames.size(); ++i)
    {
        // The pass name sits at 100 in its 128-byte slot, which leaves 28 bytes: a longer name,
        // counting its terminator, would run into the next pass.
        const uint32_t at = 512 + 128 * i;
        b.Main<uint32_t>(256)[i] = at;
        auto* p = b.Main<ShaderPass>(at);
        p->name = at + 100;
        std::strcpy(reinterpret_cast<char*>(b.main + at + 100), passNames[i]);
        // Set on each pass, so that a test can tell when a fix-up clears it.
        p->flags = kPassFlagBlendable;
    }
}

// The shader's name table at 2048: a count, then each name's offset from the table.
void WriteNameTable(Blocks& b, std::vector<const char*> names)
{
    b.Main<Shader>()->nameTable = 2048;
    *b.Main<uint32_t>(2048) = uint32_t(names.size());
    // Text starts 64 bytes into the table, which leaves room for the count and up to 15 offsets in
    // front of it.
    uint32_t text = 64;
    for (uint32_t i = 0; i < names.size(); ++i)
    {
        b.Main<uint32_t>(2048)[1 + i] = text;
        std::strcpy(reinterpret_cast<char*>(b.main + 2048 + text), names[i]);
        text += uint32_t(std::strlen(names[i])) + 1;
    }
}
} // namespace

TEST_F(RenderResourceTest, ShaderPassesPerTechniqueAndSortWords)
{
    // A technique may list several pass names, and the earlier one wins: with both passes present
    // it takes GBufferWet, pass 1, although GBuffer is pass 0.
    GetTechniqueNameTable().SetNames(3, "GBufferWet,GBuffer");
    GetTechniqueNameTable().SetNames(4, "Depth");
    Blocks b;
    BuildShader(b, "Vehicle_Opaque_Glass", {"GBuffer", "GBufferWet", "GBufferBlend"});
    auto* s = b.Main<Shader>();
    // An arbitrary stored value, to show that a technique with a name but no matching pass keeps
    // what the bundle held.
    s->techniquePass[4] = 7; // no pass named Depth: kept
    ASSERT_TRUE(b.Resolve(kTypeShader));
    ASSERT_TRUE(FixUpRenderRecord(kTypeShader, s));
    EXPECT_EQ(s->techniquePass[3], 1u);
    EXPECT_EQ(s->techniquePass[4], 7u);
    EXPECT_EQ(s->techniquePass[5], kTechniqueNotDrawn);
    auto* pass0 = b.Main<ShaderPass>(512);
    auto* pass1 = b.Main<ShaderPass>(640);
    auto* pass2 = b.Main<ShaderPass>(768);
    EXPECT_EQ(pass0->layer, 1u);
    // No programs: every pass shares the same ids, so the same sort word.
    EXPECT_EQ(pass0->sortWord, 1u << 25);
    EXPECT_EQ(pass1->sortWord, pass0->sortWord);
    EXPECT_EQ(pass0->flags & kPassFlagBlendable, kPassFlagBlendable);
    EXPECT_EQ(pass2->flags & kPassFlagBlendable, 0) << "GBufferBlend clears flag 1";

    // Without a GBufferWet pass, technique 3 falls back to the second name in its list, which is
    // pass 0 here.
    Blocks only;
    BuildShader(only, "Tree", {"GBuffer"});
    ASSERT_TRUE(only.Resolve(kTypeShader));
    ASSERT_TRUE(FixUpRenderRecord(kTypeShader, only.main));
    EXPECT_EQ(only.Main<Shader>()->techniquePass[3], 0u);
    ReleaseRenderRecord(kTypeShader, only.main);
    // The maps are shared by the shaders, so the ids given out for the first one go as well.
    EXPECT_EQ(VertexProgramIds().Count(), 0u) << "releasing a shader clears the id maps";
}

// A shader moved in memory takes its pass table and passes along, and nothing past the table.
TEST_F(RenderResourceTest, MovedShaderFixesItsPassTableAndStopsAtItsEnd)
{
    // Two halves of 4096 bytes: the shader is resolved in the first and then copied to the second.
    Blocks b(8192, 16);
    BuildShader(b, "Tree", {"GBuffer", "Depth"});
    ASSERT_TRUE(b.Resolve(kTypeShader));
    const uint32_t pass1 = b.Main<uint32_t>(256)[1];
    const uint32_t pass1Name = b.Main<ShaderPass>(640)->name;
    // A plain copy, so the copied pointers still aim at the first half until the relocation adds
    // 4096 to them.
    std::memcpy(b.main + 4096, b.main, 4096);
    // A believable address inside the second half. If the walk over the table went one entry too
    // far, it would shift this word and then treat the memory at 4096 + 900 as a pass.
    const uint32_t sentinel = b.Address(4096 + 900);
    b.Main<uint32_t>(4096 + 256)[2] = sentinel; // the word after the two entries
    const int32_t deltas[4] = {4096, 0, 0, 0};
    auto* moved = b.Main<Shader>(4096);
    RelocateRenderRecord(kTypeShader, moved, deltas);
    EXPECT_EQ(moved->passes, b.Address(4096 + 256));
    EXPECT_EQ(moved->name, b.Address(4096 + 3072));
    EXPECT_EQ(b.Main<uint32_t>(4096 + 256)[1], pass1 + 4096);
    EXPECT_EQ(b.Main<ShaderPass>(4096 + 640)->name, pass1Name + 4096) << "the pass moved with it";
    EXPECT_EQ(b.Main<uint32_t>(4096 + 256)[2], sentinel) << "past the table nothing moves";
    EXPECT_EQ(b.Main<ShaderPass>(4096 + 900)->name, 0u);
}

TEST_F(RenderResourceTest, ShaderFixUpFailsWhenAnIdMapIsFull)
{
    // Fills the map to its limit of 512 keys. A pass needs an id even when it has no pixel
    // program, so none is left for this shader and its fix-up fails.
    for (uint32_t k = 0; PixelProgramIds().Count() < 512; ++k)
        PixelProgramIds().GetId(0x10000 + k);
    Blocks b;
    BuildShader(b, "Tree", {"GBuffer"});
    ASSERT_TRUE(b.Resolve(kTypeShader));
    EXPECT_FALSE(FixUpRenderRecord(kTypeShader, b.main));
}

TEST_F(RenderResourceTest, ShadersWithBadListsAreRefused)
{
    struct Case
    {
        const char* what;
        // Spoils a shader of two passes that would otherwise be accepted. 255 table words at 4000
        // run past 4096, and filling 1024 bytes from 3072 leaves no terminator before the end of
        // the block.
        void (*spoil)(Blocks&);
    };
    const Case cases[] = {
        {"pass table past the block",
         [](Blocks& b) { b.Main<Shader>()->passCount = 255, b.Main<Shader>()->passes = 4000; }},
        {"pass listed twice", [](Blocks& b) { b.Main<uint32_t>(256)[1] = 512; }},
        {"pass past the block", [](Blocks& b) { b.Main<uint32_t>(256)[0] = 4050; }},
        {"unterminated name", [](Blocks& b) { std::memset(b.main + 3072, 'x', 1024); }},
        {"entry list past the block",
         [](Blocks& b)
         {
             auto* p = b.Main<ShaderPass>(512);
             // Entries take one byte each, so ten of them at 4090 end at 4100.
             p->groupLengths[0] = 10;
             p->entries[0] = 4090;
             p->registers[0] = 1024;
         }},
        {"entry naming no name",
         [](Blocks& b)
         {
             // This shader has no name table, so even entry 0, an index into that table, refers to
             // nothing.
             auto* p = b.Main<ShaderPass>(512);
             p->groupLengths[0] = 1;
             p->entries[0] = 1200;
             p->registers[0] = 1216;
         }},
        {"stored size past the block", [](Blocks& b) { b.Main<Shader>()->storedSize = 5000; }},
    };
    for (const Case& c : cases)
    {
        Blocks b;
        BuildShader(b, "Tree", {"GBuffer", "Depth"});
        c.spoil(b);
        EXPECT_FALSE(b.Resolve(kTypeShader)) << c.what;
        EXPECT_FALSE(FixUpRenderRecord(kTypeShader, b.main)) << c.what;
    }
}

TEST_F(RenderResourceTest, VertexDescriptorDeclaresOnceAndMaterialStateMarksReapply)
{
    Blocks b;
    auto* d = b.Main<VertexDescriptor>();
    *d = VertexDescriptor{};
    d->elementCount = 1;
    d->Elements()[0] = VertexElement{0, 0, 0, 2, 0, 255, 255, 0, 0};
    // Only the difference counts, since the device may have logged such calls before.
    const size_t before = Count("CreateVertexDeclaration");
    // The declaration is made while resolving, which is why a relocation must not go the same way:
    // it would make a second one.
    ASSERT_TRUE(b.Resolve(kTypeVertexDescriptor));
    EXPECT_EQ(d->one, 1u);
    EXPECT_TRUE(d->declaration);
    const int32_t deltas[4] = {64, 0, 0, 0};
    RelocateRenderRecord(kTypeVertexDescriptor, d, deltas);
    EXPECT_EQ(Count("CreateVertexDeclaration"), before + 1) << "a move makes no second declaration";
    ReleaseRenderRecord(kTypeVertexDescriptor, d);

    Blocks s;
    auto* state = s.Main<MaterialState>();
    state->blend.SetRaw(32);
    state->depthStencil.SetRaw(80);
    state->rasterizer.SetRaw(160);
    ASSERT_TRUE(s.Resolve(kTypeMaterialState));
    EXPECT_EQ(state->blend.Raw(), s.Address(32));
    const int32_t bases[4] = {int32_t(s.Address(0)), 0, 0, 0};
    // Puts the three offsets back, so the refusal at the end can be tested on the same record
    // without building it again.
    UnresolveRenderRecord(kTypeMaterialState, state, bases);
    EXPECT_EQ(state->rasterizer.Raw(), 160u);
    EXPECT_EQ(s.Main<BlendState>(32)->marker, 1u);
    EXPECT_EQ(s.Main<DepthStencilState>(80)->marker, 1u);
    EXPECT_EQ(s.Main<RasterizerState>(160)->marker, 1u);
    // The other two pointers are valid offsets again, so only this state, which would run past
    // 4096, causes the refusal.
    state->rasterizer.SetRaw(4080);
    EXPECT_FALSE(s.Resolve(kTypeMaterialState));
}

TEST_F(RenderResourceTest, PassBindingFindsProgramConstantsAndMarksInstancedPasses)
{
    Blocks b(8192, 16);
    BuildShader(b, "Tree", {"GBuffer"});
    auto* s = b.Main<Shader>();
    // Entries and samplers refer to these names by position: 1 is the matrix array, 2 is world, 3
    // is Diffuse and 4 is Other.
    WriteNameTable(b, {"unknownConst", "InstancingMatrixArray", "world", "Diffuse", "Other"});
    auto* pass = b.Main<ShaderPass>(512);
    pass->groupLengths[0] = 0;
    pass->groupLengths[1] = 3; // per-draw: entries 0, 2, 1
    // Three parallel lists for the vertex side: a byte for the name, a 4-byte register descriptor
    // and a byte for the constant id. Sorting has to move an element in all three.
    pass->entries[0] = 1200;
    pass->registers[0] = 1216;
    pass->ids[0] = 1240;
    b.main[1200] = 0;
    b.main[1201] = 2;
    b.main[1202] = 1;
    pass->drawSamplerCount = 1;
    pass->samplerIds = 1260;
    b.main[1260] = 3;
    // Two material samplers after a gap: each name is looked up where it stands.
    pass->materialStart = 2;
    pass->materialSamplerCount = 2;
    b.main[1261] = 4;
    b.main[1262] = 4;
    b.main[1263] = 3;
    ASSERT_TRUE(b.Resolve(kTypeShader));

    // A vertex program that has "world" at register 0 (4 registers) and the matrix array at 4.
    alignas(16) uint8_t programBytes[128] = {};
    auto* program = reinterpret_cast<ShaderProgram*>(programBytes);
    program->kind = 0;
    program->constantCount = 2;
    program->Entries()[0] = ShaderConstantEntry{40, 0, 2, 4, 0};
    // The name offset is 46 because "world" and its terminator take 6 bytes from 40. This constant
    // starts at register 4, behind the four of world, and takes 20.
    program->Entries()[1] = ShaderConstantEntry{46, 4, 2, 20, 0};
    std::strcpy(reinterpret_cast<char*>(programBytes + 40), "world");
    std::strcpy(reinterpret_cast<char*>(programBytes + 46), "InstancingMatrixArray");
    // Registered in the opposite order to the name table, so a sampler's id differs from its
    // position there: Diffuse is name 3 but id 1.
    GetSamplerRegistry().Register(0, "Other");
    GetSamplerRegistry().Register(1, "Diffuse");

    // Binding drops the names the program does not have and fills in the descriptors; finishing
    // then orders them by id, sets the pass flags and translates the samplers.
    BindPassLists(pass, s, program, nullptr);
    FinishPassBinding(pass, s);
    EXPECT_EQ(pass->groupCounts[1], 2u) << "the unknown name is not the program's";
    const uint8_t* entries = b.Main<uint8_t>(1200);
    const uint8_t* ids = b.Main<uint8_t>(1240);
    const uint32_t* registers = b.Main<uint32_t>(1216);
    // Found entries sorted (1, 2), then the ids reordered world first.
    EXPECT_EQ(ids[0], kConstantWorld);
    EXPECT_EQ(entries[0], 2u);
    EXPECT_EQ(registers[0] >> 24, 4u) << "the descriptor moves with its entry";
    EXPECT_EQ(ids[1], kConstantInstancingMatrixArray);
    // The low byte is the first register. The matrix array starts at 4, so its descriptor moved
    // along with its id.
    EXPECT_EQ(registers[1] & 0xFF, 4u);
    EXPECT_EQ(pass->flags & kPassFlagInstanced, kPassFlagInstanced);
    EXPECT_EQ(b.main[1260], 1u) << "sampler names become sampler ids";
    EXPECT_EQ(b.main[1261], 4u) << "the gap between the lists is left alone";
    EXPECT_EQ(b.main[1262], 0u);
    EXPECT_EQ(b.main[1263], 1u);
    // The fixture's tear-down does not reset the sampler registry itself, so the names are removed
    // here.
    GetSamplerRegistry().Reset();
}

// A shader's passes bind their constants whether its programs come before or after it in the
// bundle: a program not yet fixed up is fixed up for the shader, and only once.
TEST_F(RenderResourceTest, PassConstantsBindWhateverOrderProgramsAndShaderCome)
{
    for (const bool programsFirst : {true, false})
    {
        SCOPED_TRACE(programsFirst ? "programs first" : "shader first");
        ClearRenderIdMaps();
        // Program 0 is the vertex one and program 1 the pixel one. Each has its own block because
        // each is a resource that can be fixed up at its own time.
        Blocks programs[2] = {Blocks(4096, 4096), Blocks(4096, 4096)};
        for (uint32_t kind = 0; kind < 2; ++kind)
        {
            // Each constant is given by name, two set values and its register range: world starts
            // at register 3 and takes 4, fog and tint take register 7. The pixel program also has
            // one constant that the shader does not ask for.
            const auto tokens = BuildTestShaderTokens(kind == 1, {{kind == 0 ? "world" : "unused", 2, 3, 4},
                                                                  {kind == 0 ? "fog" : "tint", 2, 7, 1}});
            std::memcpy(programs[kind].disposable, tokens.data(), tokens.size() * 4);
            auto* p = programs[kind].Main<ShaderProgram>();
            p->kind = int32_t(kind);
            p->reserved = 0;
            ASSERT_TRUE(programs[kind].Resolve(kTypeShaderProgramBuffer));
        }
        Blocks state(64, 16);
        ASSERT_TRUE(state.Resolve(kTypeVertexProgramState));
        // Written after the check, in the order the loader follows: the program is an import and
        // not an offset within the state's block.
        state.Main<VertexProgramState>()->vertexProgram.SetRaw(programs[0].Address(0));

        Blocks b(8192, 16);
        BuildShader(b, "Tree", {"GBuffer"});
        WriteNameTable(b, {"tint", "world", "fog"});
        auto* pass = b.Main<ShaderPass>(512);
        pass->groupLengths[1] = 2; // vertex per-draw: "world", "fog"
        pass->groupLengths[4] = 1; // pixel per-draw: "tint"
        pass->entries[0] = 1200;
        pass->registers[0] = 1216;
        pass->ids[0] = 1240;
        // The second set of lists serves the pixel side, whose per-draw group is 4. The vertex
        // side's lists above are kept apart from it.
        pass->entries[1] = 1300;
        pass->registers[1] = 1316;
        pass->ids[1] = 1340;
        // Stored as fog, then world. After binding they must stand in name order, world (1) before
        // fog (2).
        b.main[1200] = 2;
        b.main[1201] = 1;
        b.main[1300] = 0;
        ASSERT_TRUE(b.Resolve(kTypeShader));
        pass->vertexProgramState.SetRaw(state.Address(0));
        pass->pixelProgram.SetRaw(programs[1].Address(0));

        const size_t vertexShaders = Count("CreateVertexShader");
        if (programsFirst)
        {
            for (uint32_t kind = 0; kind < 2; ++kind)
                ASSERT_TRUE(FixUpRenderRecord(kTypeShaderProgramBuffer, programs[kind].main));
        }
        ASSERT_TRUE(FixUpRenderRecord(kTypeShader, b.main));
        if (!programsFirst)
        {
            // Their own turn comes after the shader already fixed them up. It must succeed and
            // find the work done, which the count below confirms.
            for (uint32_t kind = 0; kind < 2; ++kind)
                ASSERT_TRUE(FixUpRenderRecord(kTypeShaderProgramBuffer, programs[kind].main));
        }
        EXPECT_EQ(Count("CreateVertexShader"), vertexShaders + 1) << "each program is fixed up once";

        EXPECT_EQ(pass->groupCounts[1], 2u);
        EXPECT_EQ(pass->groupCounts[4], 1u);
        const uint8_t* entries = b.Main<uint8_t>(1200);
        const uint32_t* registers = b.Main<uint32_t>(1216);
        EXPECT_EQ(entries[0], 1u);
        EXPECT_EQ(entries[1], 2u);
        // A descriptor packs the first register in bits 0 to 7, the program kind from bit 16 and
        // the register count from bit 24. World gives 3 and 4, with kind 0 for the vertex side.
        EXPECT_EQ(registers[0], 3u | 2u << 8 | 0u << 16 | 4u << 24) << "world: register 3, four of them";
        EXPECT_EQ(registers[1], 7u | 2u << 8 | 0u << 16 | 1u << 24);
        EXPECT_EQ(b.Main<uint32_t>(1316)[0], 7u | 2u << 8 | 1u << 16 | 1u << 24) << "the pixel side: tint";
        EXPECT_EQ(b.Main<uint8_t>(1240)[0], kConstantWorld);
        EXPECT_TRUE(programs[0].Main<ShaderProgram>()->shader);
        EXPECT_TRUE(programs[1].Main<ShaderProgram>()->shader);
        for (uint32_t kind = 0; kind < 2; ++kind)
            ReleaseRenderRecord(kTypeShaderProgramBuffer, programs[kind].main);
        ReleaseRenderRecord(kTypeShader, b.main);
        ReleaseRenderRecord(kTypeVertexProgramState, state.main);
        // Tear-down runs only after both rounds, so the second one would otherwise start with the
        // constants of the first.
        GetShaderConstantRegistry().Reset();
    }
}

TEST_F(RenderResourceTest, ARasterWhoseUploadFailsGivesItsTextureBack)
{
    Blocks b;
    auto* r = b.Main<KoRaster>();
    *r = KoRaster{};
    r->format = kFormatA8R8G8B8;
    r->width = r->height = 8;
    r->levels = 1;
    ASSERT_TRUE(b.Resolve(kTypeRaster));
    // The texture is created before the lock fails, so the fix-up must give it back and clear the
    // word, or the failed record would hold on to it.
    Config().failingCalls.insert("LockRect");
    EXPECT_FALSE(FixUpRenderRecord(kTypeRaster, r));
    Config().failingCalls.clear();
    EXPECT_EQ(r->texture.Raw(), 0u);
    Config().failingCalls.insert("CreateTexture");
    // The first resolve left an address here. It has to be an offset again before the record can
    // be checked anew for the second failure.
    r->reserved0 = 0;
    ASSERT_TRUE(b.Resolve(kTypeRaster));
    // This time there is no texture at all to give back, and the fix-up must still report the
    // failure.
    EXPECT_FALSE(FixUpRenderRecord(kTypeRaster, r));
    Config().failingCalls.clear();
}

TEST_F(RenderResourceTest, GlobalTexturesBindToTheirStages)
{
    SamplerRegistry& registry = GetSamplerRegistry();
    Blocks b;
    auto* r = b.Main<KoRaster>();
    *r = KoRaster{};
    r->format = kFormatA8R8G8B8;
    r->width = r->height = 4;
    r->levels = 1;
    r->flags = kRasterNoTexture;
    ASSERT_TRUE(b.Resolve(kTypeRaster));
    ASSERT_TRUE(FixUpRenderRecord(kTypeRaster, r));
    auto* sampler = b.Main<SamplerState>(64);
    *sampler = SamplerState{};
    // The last number is the device stage. Slot 0 goes to stage 5, and slot 1 is registered for
    // stage 6 but gets neither texture nor sampler.
    registry.RegisterExtra(0, "Sky", 5);
    registry.RegisterExtra(1, "Unset", 6);
    registry.Slot(0).texture = r;
    registry.Slot(0).sampler = sampler;
    registry.BindGlobalTextures();
    EXPECT_EQ(Device().textures[5], r->texture.Get());
    EXPECT_EQ(Device().textures[6], nullptr) << "a slot without a sampler state is not bound";
    registry.Reset();
    // Unbinds the texture before the raster releases it, so the test device does not keep a
    // pointer to it.
    Device().SetTexture(5, nullptr);
    ReleaseRenderRecord(kTypeRaster, r);
}

namespace render_resource_material_test
{
// A material whose block is shorter than its 48-byte record is refused before anything is read.
TEST(RenderMaterialCheck, AMaterialCutShortOfItsRecordIsRefused)
{
    for (const uint32_t bytes : {48u, 47u, 4u})
    {
        // The memory is a full 4096 bytes each time and only the stated size shrinks, so the check
        // must go by that size. 48 is the smallest that is accepted and 47 is one byte short.
        auto* block = static_cast<uint8_t*>(platform::AllocateLow(4096));
        std::memset(block, 0, 4096);
        const int32_t bases[4] = {int32_t(uintptr_t(block)), 0, 0, 0};
        const uint32_t sizes[4] = {bytes, 0, 0, 0};
        EXPECT_EQ(CheckAndResolveRenderRecord(kTypeMaterial, block, bases, sizes), bytes >= 48u) << bytes;
        platform::Release(block, 4096);
    }
}
} // namespace render_resource_material_test
