/*
 * Runs the record list, the inbox on top of it, the module handle and the placeholder module in
 * isolation. The list tests lay a RecordList over memory the test owns, choosing offset, bytes and
 * record count so that one limit is met at a time. The inbox tests post into a
 * ModuleCommandBufferStorage, then read the entries back or drain them through a handle, and check
 * that the marker bits are gone afterwards.
 */
#include "app/modules/module_command_buffer.h"

#include "app/modules/placeholder_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// A list together with the memory it runs over. The list points into this object's own arrays, so
// a copy would still refer to the original's area and tables.
struct ListOver
{
    // The aligned start makes the offset alone decide how many bytes Init skips. The 32 spare
    // bytes let a list of the full 8192 bytes start up to 32 bytes in without leaving the area.
    alignas(16) uint8_t area[8192 + 32];
    RecordEntry entries[64];
    uint32_t tags[64];
    RecordList list;

    // At most 64 records, the size of both tables; a smaller number makes the record limit the
    // first to be reached.
    explicit ListOver(uint32_t offset, uint32_t bytes = 8192, bool withTags = false, int32_t records = 64)
    {
        list.Init(entries, withTags ? tags : nullptr, records, area + offset, bytes);
    }
};
} // namespace

TEST(RecordList, CapacityInRecordsStopsThe65thEvenWithBytesLeft)
{
    ListOver over(0);
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(over.list.Allocate(8, 0), nullptr) << i;
    // The 64 records start 16 bytes apart, so the last one covers bytes 1008 to 1015 and used is
    // 1016. The next refusal can therefore come only from the record count.
    EXPECT_LT(over.list.used, over.list.byteCapacity);
    EXPECT_EQ(over.list.Allocate(8, 0), nullptr);
    EXPECT_EQ(over.list.count, 64);
}

TEST(RecordList, RecordsStartOn16ByteBoundaries)
{
    ListOver over(0);
    auto* first = static_cast<uint8_t*>(over.list.Allocate(9, 0));
    auto* second = static_cast<uint8_t*>(over.list.Allocate(8, 0));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second - first, 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    // The start is rounded up, not the end: 9 bytes from 0, then 8 bytes from 16, leave used at 24
    // rather than 32.
    EXPECT_EQ(over.list.used, 24);
    EXPECT_EQ(over.list.entries[0].size, 9u);
    EXPECT_EQ(over.list.entries[1].data, second);
}

TEST(RecordList, UnalignedAreaLosesTheSkippedBytes)
{
    // 12 bytes past a boundary: the first 4 are skipped to reach the next one.
    ListOver over(12);
    // The area begins on a boundary, so offset 12 moves the base to 16 and 8192 - 4 = 8188 bytes
    // remain.
    EXPECT_EQ(over.list.byteCapacity, 8188);
    EXPECT_EQ(over.list.base, over.area + 16);

    ListOver aligned(0);
    EXPECT_EQ(aligned.list.byteCapacity, 8192);
}

TEST(RecordList, ByteCapacityIsExactAndOversizedRecordsFail)
{
    ListOver over(0, 64);
    EXPECT_NE(over.list.Allocate(48, 0), nullptr);
    EXPECT_EQ(over.list.Allocate(17, 0), nullptr) << "48 rounds to 48; 48 + 17 passes 64";
    // The refused 17 bytes must have left the list untouched, or these 16 would no longer fit: 48
    // + 16 is exactly 64.
    EXPECT_NE(over.list.Allocate(16, 0), nullptr) << "exactly filling the area is fine";
    // With used at 64, a 32-bit sum would be 64 + 0xFFFFFFFF = 63, which looks as if it fits.
    EXPECT_EQ(over.list.Allocate(0xFFFFFFFFu, 0), nullptr) << "a huge size must not wrap";
    EXPECT_EQ(over.list.count, 2);
}

TEST(RecordList, TagsAreKeptOnlyWhenTheListHasATable)
{
    ListOver tagged(0, 8192, true);
    tagged.list.Allocate(4, 77);
    tagged.list.AllocateEntry(4, 78);
    EXPECT_EQ(tagged.tags[0], 77u);
    EXPECT_EQ(tagged.tags[1], 78u);

    ListOver plain(0);
    // The tag is given but there is no table to hold it; the record must still be handed out.
    EXPECT_NE(plain.list.AllocateBytes(4, 77), nullptr);
    EXPECT_EQ(plain.list.tags, nullptr);
}

TEST(RecordList, EveryAliasIsTheSameRoutine)
{
    // Only four records, so the fifth call meets the shared count however many bytes are left.
    ListOver over(0, 8192, false, 4);
    ModuleMessageList& messages = over.list;
    EXPECT_NE(messages.Allocate(1, 0), nullptr);
    EXPECT_NE(over.list.AllocateEntry(1, 0), nullptr);
    EXPECT_NE(over.list.AllocateBytes(1, 0), nullptr);
    EXPECT_NE(over.list.AllocateJobRecord(1, 0), nullptr);
    EXPECT_EQ(over.list.AllocateJobRecord(1, 0), nullptr) << "the four share one count";
    // One-byte records start at 0, 16, 32 and 48; the last ends at 49.
    EXPECT_EQ(over.list.used, 49);
}

TEST(RecordList, NullAreaRefusesEverything)
{
    RecordEntry entries[4];
    RecordList list;
    list.Init(entries, nullptr, 4, nullptr, 1024);
    // The 1024 bytes offered count for nothing without an area, so even one byte is refused while
    // all four entries are free.
    EXPECT_EQ(list.byteCapacity, 0);
    EXPECT_EQ(list.Allocate(1, 0), nullptr);
}

TEST(ModuleCommandBuffer, StorageScalesTheDataAreaAndStartsValid)
{
    ModuleCommandBufferStorage<64, 8192> inbox;
    EXPECT_EQ(inbox.flags, ModuleCommandBuffer::kValid);
    EXPECT_EQ(inbox.list.capacity, 64);
    EXPECT_EQ(decltype(inbox)::kDataBytes, 8192u * ko::core::MemoryScale64);
    // The data area inside the storage need not begin on a 16-byte boundary, and reaching the next
    // one costs at most 15 bytes.
    EXPECT_GE(inbox.list.byteCapacity, int32_t(decltype(inbox)::kDataBytes) - 15);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(inbox.list.base) % 16, 0u);
}

TEST(ModuleCommandBuffer, PostCopiesEightBytesWithTheNoTagMark)
{
    // Built with a tag table on purpose: without one GetTag returns the same no-tag value by
    // itself, and the check below would not show what the post stored.
    ModuleCommandBufferStorage<4, 256, true> inbox;
    const PostedCommand command = {5, 0x1234};
    auto* record = static_cast<PostedCommand*>(inbox.PostCommand(command));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, 5u);
    EXPECT_EQ(record->word, 0x1234u);
    EXPECT_EQ(inbox.GetEntry(0).size, 8u);
    EXPECT_EQ(inbox.GetTag(0), 0xFFFFFFFFu);
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0) << "the posting bit never outlives the post";
}

TEST(ModuleCommandBuffer, PostCopyTakesSixteenOrEightBytesUntagged)
{
    // Two records is the limit that matters here: 16 + 8 bytes come nowhere near filling the area,
    // so the later refusals come from the count.
    ModuleCommandBufferStorage<2, 256, true> inbox;
    const uint32_t sixteen[4] = {34, 0, 0xAABBCCDD, 0x11223344};
    const uint32_t eight[2] = {35, 0};
    auto* a = static_cast<uint32_t*>(inbox.PostCopy16(sixteen));
    auto* b = static_cast<uint32_t*>(inbox.PostCopy8(eight));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(std::memcmp(a, sixteen, 16), 0);
    EXPECT_EQ(std::memcmp(b, eight, 8), 0);
    EXPECT_EQ(inbox.GetEntry(0).size, 16u);
    EXPECT_EQ(inbox.GetEntry(1).size, 8u);
    EXPECT_EQ(inbox.GetTag(0), 0xFFFFFFFFu);
    EXPECT_EQ(inbox.GetTag(1), 0xFFFFFFFFu);
    // No room: nothing is written and null comes back.
    EXPECT_EQ(inbox.PostCopy16(sixteen), nullptr);
    EXPECT_EQ(inbox.PostCopy8(eight), nullptr);
    EXPECT_EQ(inbox.GetCount(), 2);
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0);
}

TEST(ModuleCommandBuffer, PostCopy12TakesTwelveBytesUntaggedUnderThePostingBit)
{
    ModuleCommandBufferStorage<2, 256, true> inbox;
    const uint32_t twelve[3] = {36, 0, 0x0BADF00D};
    auto* a = static_cast<uint32_t*>(inbox.PostCopy12(twelve));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::memcmp(a, twelve, 12), 0);
    EXPECT_EQ(inbox.GetEntry(0).size, 12u);
    EXPECT_EQ(inbox.GetTag(0), 0xFFFFFFFFu);
    // Taken as bytes so that the subtraction below gives a byte distance: 12 bytes are used, and
    // the next start is rounded up to 16.
    auto* b = static_cast<uint8_t*>(inbox.PostCopy12(twelve));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b - reinterpret_cast<uint8_t*>(a), 16) << "the next command starts 16-byte aligned";
    EXPECT_EQ(inbox.PostCopy12(twelve), nullptr);
    EXPECT_EQ(inbox.GetCount(), 2);
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0);
}

TEST(ModuleCommandBuffer, FullInboxDropsUntilItsOwnerDrains)
{
    ModuleCommandBufferStorage<2, 256> inbox;
    // Drain touches only the handle's flags, so the pointer given here merely has to be something.
    ModuleHandle owner(&inbox);
    EXPECT_NE(inbox.PostCommand({1, 0}), nullptr);
    EXPECT_NE(inbox.PostCommand({2, 0}), nullptr);
    EXPECT_EQ(inbox.PostCommand({3, 0}), nullptr);
    // The refused post has to clear its bit as well, not only the successful ones.
    EXPECT_EQ(inbox.flags & ModuleCommandBuffer::kPosting, 0);

    std::vector<uint32_t> seen;
    inbox.Drain(owner, [&](uint32_t id, void*, uint32_t) { seen.push_back(id); });
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(inbox.list.count, 0);
    // Both counters must return to zero; with used left standing, each drain would lose part of
    // the data area for good.
    EXPECT_EQ(inbox.list.used, 0);
    EXPECT_NE(inbox.PostCommand({4, 0}), nullptr) << "the next frame accepts commands again";
}

TEST(ModuleCommandBuffer, DrainMarksBothRecordsAndKeepsPostingOrder)
{
    ModuleCommandBufferStorage<8, 1024> inbox;
    ModuleHandle owner(&inbox);
    // A larger command, written the way modules post them.
    inbox.flags |= ModuleCommandBuffer::kPosting;
    // Allocating does not touch the flags, which is why the posting bit is set and cleared by hand
    // around the write. The 40 bytes are ten words, so index 9 is the last one.
    auto* big = static_cast<uint32_t*>(inbox.AllocateCommand(40));
    big[0] = 9;
    big[9] = 0xABCD;
    inbox.flags &= ~ModuleCommandBuffer::kPosting;
    inbox.PostCommand({77, 0}); // an id the owner does not know
    inbox.PostCommand({3, 1});

    std::vector<uint32_t> handled;
    uint32_t bigTail = 0;
    inbox.Drain(owner,
                [&](uint32_t id, void* data, uint32_t size)
                {
                    // Both marks are looked at from inside the dispatcher, since Drain has cleared
                    // them again by the time it returns.
                    EXPECT_TRUE(inbox.flags & ModuleCommandBuffer::kDraining);
                    EXPECT_TRUE(owner.flags & ModuleHandle::kBusy);
                    switch (id)
                    {
                    case 9:
                        EXPECT_EQ(size, 40u);
                        bigTail = static_cast<uint32_t*>(data)[9];
                        handled.push_back(id);
                        break;
                    case 3:
                        handled.push_back(id);
                        break;
                    default:
                        break; // skipped
                    }
                });
    // Id 77 was dispatched between these two and ignored, without stopping the drain or changing
    // the order.
    EXPECT_EQ(handled, (std::vector<uint32_t>{9, 3}));
    EXPECT_EQ(bigTail, 0xABCDu);
    // Comparing the whole byte shows that the posting and draining bits are gone and that the
    // valid bit survived.
    EXPECT_EQ(inbox.flags, ModuleCommandBuffer::kValid);
    EXPECT_EQ(owner.flags, ModuleHandle::kValid);
}

TEST(ModuleHandle, ConstructionMarksValidAndKeepsTheModule)
{
    int module = 0;
    ModuleHandle handle(&module);
    EXPECT_EQ(handle.flags, 1);
    EXPECT_EQ(handle.Module<int>(), &module);
    // A handle made without a module is not marked valid.
    EXPECT_EQ(ModuleHandle().flags, 0);
}

TEST(PlaceholderModule, RecordAndLifecycle)
{
    PlaceholderModule module;
    // Fills the object with non-zero bytes first, so the zeros found below can only have been
    // written by Construct.
    std::memset(static_cast<void*>(&module), 0x7F, sizeof(module));
    module.Construct();
    EXPECT_FLOAT_EQ(module.GetFloat(), 2000.0f);
    for (uint32_t i = 0; i < PlaceholderModule::kRecordWords; ++i)
    {
        if (i != PlaceholderModule::kFloatWord)
        {
            EXPECT_EQ(module.record[i], 0u) << i;
        }
    }
    EXPECT_EQ(module.state, 0u);

    EXPECT_TRUE(module.Prepare());
    EXPECT_EQ(module.state, 10u);
    EXPECT_TRUE(module.Prepare());
    // Neither 0 nor the running value 10: Prepare must report false and leave such a state alone.
    module.state = 4;
    EXPECT_FALSE(module.Prepare());
    EXPECT_EQ(module.state, 4u);
    EXPECT_TRUE(module.Shutdown());
    EXPECT_TRUE(module.Shutdown());
}
