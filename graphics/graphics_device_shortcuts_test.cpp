/*
 * Checks the lock flags, the lock record, the forwarded draw and rectangles, and the geometry
 * ring. The flag test is pure arithmetic; the others run on the software device of DeviceTest and
 * read back what it recorded. The ring test follows a full turn of four frames and then a release
 * and recreation.
 */
#include "graphics/graphics_device_shortcuts.h"

#include "core/memory/default_allocator.h"
#include "render/device/device_test_support.h"
#include "render/device/vertex_descriptor.h"
#include "render/resources/immediate_primitive_builder.h"

namespace
{
TEST(GraphicsDeviceShortcutsTest, LockFlagsFollowTheAccess)
{
    struct Case
    {
        uint32_t access;
        uint32_t flags;
    };
    // The expected flags are plain numbers, so a changed platform constant shows up here: 0x800 is
    // in every result, 0x10 marks read-only, 0x1000 no-overwrite and 0x2000 discard.
    const Case cases[] = {
        {kAccessRead, 0x800 | 0x10},
        {kAccessWrite, 0x800},
        {kAccessRead | kAccessWrite, 0x800},
        {kAccessWrite | kAccessNoOverwrite, 0x800 | 0x1000},
        {kAccessWrite | kAccessDiscard, 0x800 | 0x2000},
        {kAccessRead | kAccessNoOverwrite, 0x800 | 0x10}, // no-overwrite only matters when writing
        {0, 0x800},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VertexLockFlags(c.access), c.flags) << c.access;
}

class GraphicsDeviceTest : public DeviceTest
{
protected:
    static CoreAllocator* Allocator() { return ko::core::GetDefaultAllocator(); }
};

TEST_F(GraphicsDeviceTest, ALockFillsItsRecordAndAMissingBufferFails)
{
    VertexBuffer record{};
    VertexBuffer::Create(&record, VertexBufferDescription{kBufferDynamic, 256});
    VertexBufferLock lock{};
    ASSERT_TRUE(LockVertexBuffer(&record, kAccessWrite | kAccessDiscard, &lock, 64, 32));
    EXPECT_EQ(lock.access, kAccessWrite | kAccessDiscard);
    EXPECT_EQ(lock.size, 32u);
    EXPECT_EQ(lock.buffer, &record);
    // The offset is already applied by the lock: the pointer is the locked range's start, not the
    // buffer's.
    EXPECT_EQ(static_cast<uint8_t*>(lock.data), record.buffer->Data() + 64);
    EXPECT_EQ(record.buffer->RecentLock(0).flags, 0x800u | 0x2000u);
    UnlockVertexBuffer(&lock);
    EXPECT_FALSE(record.buffer->IsLocked());
    record.Release();

    // Has a record but no device buffer behind it, so the lock fails before any device call.
    VertexBuffer empty{};
    EXPECT_FALSE(LockVertexBuffer(&empty, kAccessWrite, &lock, 0, 0));
    EXPECT_EQ(lock.data, nullptr);
}

TEST_F(GraphicsDeviceTest, ADrawRecordReachesTheDevice)
{
    // Compared as a difference, so draws made during setup don't matter.
    const uint32_t before = Device().drawCount;
    // Three different numbers, so fields passed in the wrong order would be noticed.
    EXPECT_TRUE(DrawPrimitiveRecord({4, 6, 2}));
    ASSERT_EQ(Device().drawCount, before + 1);
    EXPECT_EQ(Device().RecentDraw(0).primitiveType, 4u);
    EXPECT_EQ(Device().RecentDraw(0).start, 6u);
    EXPECT_EQ(Device().RecentDraw(0).primitiveCount, 2u);
    SetViewportRecord({1, 2, 30, 40, 0.0f, 1.0f});
    EXPECT_EQ(Device().viewport.width, 30u);
    SetScissorRectangle({1, 2, 31, 42});
    // A scissor record holds edges, so its fourth number is the bottom itself, whereas the
    // viewport's third and fourth are width and height.
    EXPECT_EQ(Device().scissor.bottom, 42);
}

TEST_F(GraphicsDeviceTest, TheGeometryRingTurnsOncePerFrameAndComesBackAfterFour)
{
    ImmediatePrimitiveBuilder builder;
    builder.InitializeWithoutStaging();
    ImmediateGeometryRing ring;
    ASSERT_TRUE(ring.Create(4096, 1024, Allocator(), &builder));
    GeometryBuffers* const first = ring.slots[0];
    for (uint32_t frame = 1; frame <= 4; ++frame)
    {
        ring.Advance();
        // The index runs 1, 2, 3, 0.
        EXPECT_EQ(ring.index, frame % 4) << frame;
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(ring.slots[k], ring.pairs[(frame + k) % 4]) << frame << " " << k;
        EXPECT_EQ(builder.geometry, ring.slots[0]) << frame;
    }
    // After four advances the index is 0 again and the first pair is back in use.
    EXPECT_EQ(ring.slots[0], first);

    // A device reset: the pairs again, with the sizes of the first creation.
    ring.Release();
    EXPECT_EQ(ring.pairs[0], nullptr);
    EXPECT_EQ(builder.geometry, nullptr);
    // Release keeps the sizes, allocator and builder, which is all that Recreate needs.
    ASSERT_TRUE(ring.Recreate());
    EXPECT_EQ(ring.pairs[3]->vertexCapacity, 4096u);
    // The index capacity counts two-byte indices, 1024 / 2 = 512, while the vertex capacity stays
    // in bytes.
    EXPECT_EQ(ring.pairs[3]->indexCapacity, 512u);
    // The ring has no destructor, so its pairs must be given back by hand.
    ring.Release();
}
} // namespace
