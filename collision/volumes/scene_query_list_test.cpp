/*
 * Checks two edges of the scene's request storage: AddSegment filling a list until it refuses, and
 * Invalidate leaving a command buffer that can no longer allocate.
 */
#include "collision/volumes/scene_commands.h"
#include "collision/volumes/scene_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace scene_query_list_test
{
using namespace VX::Scene;

TEST(SceneQueryList, AddSegmentAppendsTheWholeRecordUntilTheListIsFull)
{
    // Two entries are enough to reach the full case with the third call. The list is static, so
    // Construct puts it in a known state first.
    static RequestList<SegmentRequest, 2> list;
    list.Construct();
    const KoMathVPU::Vector4 start{1.5f, -2.0f, 3.25f, 1.0f}, end{-4.0f, 5.5f, 6.0f, 0.5f};
    SegmentRequest* q =
        SceneQueryList::AddSegment(list, 0x0A0003u, 0x22u, 0x7Fu, start, end, 0xBEEFu, 0x01020304u);
    ASSERT_EQ(q, &list[0]);
    EXPECT_EQ(list.GetCount(), 1u);
    SegmentRequest expected{};
    expected.start = start;
    expected.end = end;
    expected.tag = 0x0A0003u;
    expected.filter = 0x22u;
    expected.ignoredObject = 0xBEEFu;
    expected.mode = 0x01020304u;
    expected.extra = 0x7Fu;
    // The 32 bytes are start and end, which lie next to each other. The rest is compared by field,
    // because the record has padding after ignoredObject and extra.
    EXPECT_EQ(std::memcmp(&expected.start, &q->start, 32), 0);
    EXPECT_EQ(q->tag, 0x0A0003u);
    EXPECT_EQ(q->filter, 0x22u);
    EXPECT_EQ(q->ignoredObject, 0xBEEFu);
    EXPECT_EQ(q->mode, 0x01020304u);
    EXPECT_EQ(q->extra, 0x7Fu);

    // A reused slot is cleared first: nothing of an earlier record shows through.
    list[1].extra = 0x55;
    // Slot 1 is dirtied while it still lies beyond the count, then handed out by the next call.
    list[1].tag = 0xFFFFFFFFu;
    SegmentRequest* second = SceneQueryList::AddSegment(list, 7, 8, 9, end, start, 10, 11);
    ASSERT_EQ(second, &list[1]);
    EXPECT_EQ(second->tag, 7u);
    EXPECT_EQ(second->extra, 9u);
    EXPECT_EQ(second->start.x, end.x);
    // The refused call must also leave the count at 2.
    EXPECT_EQ(SceneQueryList::AddSegment(list, 1, 2, 3, start, end, 4, 5), nullptr);
    EXPECT_EQ(list.GetCount(), 2u);
}
// An invalidated command buffer holds nothing and points at nothing: every field of its list.
TEST(SceneCommandBufferInvalidate, TheListIsEmptiedAndLetGo)
{
    auto buffer = std::make_unique<SceneCommandBuffer>();
    ASSERT_NE(buffer->list.entries, nullptr);
    ASSERT_NE(buffer->list.base, nullptr);
    // One command is allocated first so that Invalidate has a count and used bytes to clear.
    ASSERT_NE(buffer->AllocateSceneCommand(16), nullptr);
    buffer->rebuildSoups = 1;
    buffer->Invalidate();
    EXPECT_EQ(buffer->list.count, 0);
    EXPECT_EQ(buffer->list.used, 0);
    // Both capacities become -1 and not 0, and the last check shows that even a small allocation
    // then fails.
    EXPECT_EQ(buffer->list.capacity, -1);
    EXPECT_EQ(buffer->list.byteCapacity, -1);
    EXPECT_EQ(buffer->list.entries, nullptr);
    EXPECT_EQ(buffer->list.tags, nullptr);
    EXPECT_EQ(buffer->list.base, nullptr);
    EXPECT_EQ(buffer->flags, 0u);
    EXPECT_EQ(buffer->rebuildSoups, 0u);
    EXPECT_EQ(buffer->AllocateSceneCommand(16), nullptr);
}
} // namespace scene_query_list_test
