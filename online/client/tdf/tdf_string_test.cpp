/*
 * Pins down how TdfString and TdfBlob hold their bytes: shared, owned, or merely referred to, and
 * what each operation does to that state. The fixture points the memory groups at one counting
 * allocator, so a test tells reuse from reallocation by comparing pointers and requests, and finds
 * leaks or wrong frees through liveCount and foreignFrees. Setting allocator.refuse makes later
 * requests fail, after which the earlier content must still be readable. The two ordering
 * predicates for strings are checked as well.
 */
#include "online/client/tdf/tdf_string.h"

#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

class TdfText : public ::testing::Test
{
protected:
    // Declared before groups: members die in reverse order, so the slots are cleared while the
    // allocator still exists.
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};
};

TEST_F(TdfText, ANewStringIsTheSharedEmptyTextWithDeepCopySet)
{
    TdfString a(1);
    TdfString b(0x85);
    EXPECT_STREQ(a.c_str(), "");
    // Compares pointers, not text: both strings point at the same empty buffer, which is why no
    // allocation is counted.
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.length(), 0u);
    // 0x02 is the deep-copy bit alone; an owned buffer adds 0x01, which gives the 0x03 of the
    // tests below.
    EXPECT_EQ(a.getFlags(), 0x02);
    EXPECT_EQ(b.getMemoryGroup(), 0x85);
    EXPECT_EQ(allocator.allocations, 0u);
}

TEST_F(TdfText, SetReusesAnOwnedBufferForATextThatIsNotLonger)
{
    TdfString s(1, "longer text");
    EXPECT_EQ(s.getFlags(), 0x03);
    ASSERT_EQ(allocator.requests.size(), 1u);
    // 11 characters and the terminator.
    EXPECT_EQ(allocator.requests[0].size, 12u);
    const char* buffer = s.c_str();
    EXPECT_TRUE(s.set("short"));
    EXPECT_EQ(s.c_str(), buffer);
    EXPECT_EQ(s.length(), 5u);
    // Only the current length counts: back to 11 characters reallocates.
    EXPECT_TRUE(s.set("longer text"));
    // The addresses are sure to differ only because the old buffer is still live while the new one
    // is allocated; freeing first could bring the same address back.
    EXPECT_NE(s.c_str(), buffer);
    EXPECT_EQ(allocator.liveCount(), 1u);
    // The count takes a prefix: 3 of the 6 characters, which fit the 11 in use.
    EXPECT_TRUE(s.set("abcdef", 3));
    EXPECT_STREQ(s.c_str(), "abc");
    // Empty keeps the owned buffer with a 0 in it.
    const char* kept = s.c_str();
    EXPECT_TRUE(s.set(nullptr));
    EXPECT_EQ(s.c_str(), kept);
    EXPECT_STREQ(s.c_str(), "");
    EXPECT_TRUE(s.isOwned());
    s.release();
    EXPECT_EQ(allocator.liveCount(), 0u);
    EXPECT_FALSE(s.isOwned());
}

TEST_F(TdfText, AFailedAllocationKeepsThePreviousText)
{
    TdfString s(1, "kept");
    allocator.refuse = true;
    EXPECT_FALSE(s.set("much longer than before"));
    EXPECT_STREQ(s.c_str(), "kept");
    EXPECT_TRUE(s.set("ok")); // fits the buffer: no allocation
    EXPECT_STREQ(s.c_str(), "ok");

    // A constructor cannot return false, so a refused copy shows only as empty text.
    TdfString refusedCopy(s, 1);
    EXPECT_STREQ(refusedCopy.c_str(), ""); // valid and terminated
}

TEST_F(TdfText, CopiesAllocateForADeepSourceAndShareAnyOther)
{
    TdfString deep(1, "deep");
    TdfString copy(deep, 0x83);
    EXPECT_STREQ(copy.c_str(), "deep");
    EXPECT_NE(copy.c_str(), deep.c_str());
    EXPECT_EQ(copy.getFlags(), 0x03);
    EXPECT_EQ(allocator.requests.back().flags, 0u);

    // A string that refers to foreign text keeps its deep-copy bit: its copies own their text.
    const char foreign[] = "foreign";
    TdfString reference(1);
    // 7 characters and the terminator: the result is the position just past the text.
    EXPECT_EQ(reference.setReference(foreign), foreign + 8);
    EXPECT_EQ(reference.getFlags(), 0x02);
    TdfString deepened(reference, 1);
    EXPECT_NE(deepened.c_str(), foreign);
    EXPECT_STREQ(deepened.c_str(), "foreign");

    TdfString empty(1);
    TdfString fromEmpty(empty, 1);
    // The same pointer again: an empty source passes on the shared text instead of duplicating it.
    EXPECT_EQ(fromEmpty.c_str(), empty.c_str());
    // Destroying the sharing strings frees nothing of the foreign text.
    EXPECT_EQ(allocator.foreignFrees, 0u);
}

TEST_F(TdfText, CopyTextIntoPlacesTheTextAndItsTerminator)
{
    char block[16];
    // The filler makes an overrun visible: block[4], the first byte after "abc" and its
    // terminator, must still be '#' at the end.
    std::memset(block, '#', sizeof(block));
    TdfString s(1, "owned");
    char* next = s.copyTextInto("abc", block);
    EXPECT_EQ(next, block + 4);
    EXPECT_EQ(s.c_str(), block);
    EXPECT_FALSE(s.isOwned());
    // The buffer that held "owned" was freed when the string moved into the block.
    EXPECT_EQ(allocator.liveCount(), 0u);
    EXPECT_EQ(block[4], '#');
    // Its own text copied onward.
    EXPECT_EQ(s.copyTextInto(s.c_str(), next), next + 4);
    EXPECT_STREQ(next, "abc");
}

TEST_F(TdfText, OrderingPredicates)
{
    TdfString a(1, "Alpha");
    TdfString b(1, "alpha");
    TdfString c(1, "beta");
    // 'A' is 65 and 'a' is 97, so upper case sorts first when case counts.
    EXPECT_TRUE(TdfStringLess()(a, b));
    EXPECT_FALSE(TdfStringLess()(b, a));
    // Neither is less than the other, so without case the two are equivalent: a map ordered this
    // way would hold only one of them.
    EXPECT_FALSE(TdfStringLessNoCase()(a, b));
    EXPECT_FALSE(TdfStringLessNoCase()(b, a));
    EXPECT_TRUE(TdfStringLessNoCase()(a, c));
    TdfString upper(1, "B");
    EXPECT_TRUE(TdfStringLess()(upper, b));        // 'B' < 'a'
    EXPECT_FALSE(TdfStringLessNoCase()(upper, b)); // 'b' > 'a'
}

TEST_F(TdfText, ANewBlobOwnsNothingYetAndResizeZeroFails)
{
    TdfBlob blob(1);
    EXPECT_EQ(blob.getData(), nullptr);
    EXPECT_EQ(blob.getSize(), 0u);
    EXPECT_EQ(blob.getCapacity(), 0u);
    // Owned with null data: isOwned does not tell whether there is a buffer.
    EXPECT_TRUE(blob.isOwned());
    EXPECT_FALSE(blob.resize(0, false));
    ASSERT_TRUE(blob.resize(8, false));
    uint8_t* data = blob.getData();
    EXPECT_TRUE(blob.resize(8, true)); // same capacity: unchanged
    EXPECT_EQ(blob.getData(), data);
    EXPECT_EQ(allocator.allocations, 1u);
}

TEST_F(TdfText, ResizeKeepsTheBytesInUseWhenAsked)
{
    TdfBlob blob(1);
    const uint8_t bytes[] = {1, 2, 3, 4};
    ASSERT_TRUE(blob.setData(bytes, 4));
    ASSERT_TRUE(blob.resize(10, true));
    // Only the capacity grows to 10; the size stays at the 4 bytes in use.
    EXPECT_EQ(blob.getSize(), 4u);
    EXPECT_EQ(blob.getCapacity(), 10u);
    EXPECT_EQ(std::memcmp(blob.getData(), bytes, 4), 0);
    EXPECT_EQ(allocator.liveCount(), 1u);
}

TEST_F(TdfText, ForeignBytesAreNeverFreedNorWritten)
{
    uint8_t foreign[6] = {1, 2, 3, 4, 5, 6};
    TdfBlob blob(1);
    blob.setData(foreign, 2);
    blob.setReference(foreign, 6);
    EXPECT_EQ(allocator.liveCount(), 0u); // the owned copy went
    EXPECT_FALSE(blob.isOwned());
    EXPECT_EQ(blob.getCapacity(), 6u);
    // The capacity is 6 already, yet a new buffer is made: the shortcut for an equal capacity
    // holds only for bytes the blob owns.
    ASSERT_TRUE(blob.resize(6, true));
    EXPECT_NE(blob.getData(), foreign);
    EXPECT_TRUE(blob.isOwned());
    blob.setReference(foreign, 6);
    const uint8_t other[6] = {9, 9, 9, 9, 9, 9};
    // Equal size again, but the new bytes must go to a buffer of the blob's own and not through
    // the reference into foreign.
    ASSERT_TRUE(blob.setData(other, 6));
    EXPECT_EQ(foreign[0], 1);
    EXPECT_EQ(blob.getData()[5], 9);
    blob.setReference(foreign, 6);
    EXPECT_EQ(allocator.foreignFrees, 0u);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(TdfText, SetDataCopyFromAndCloneReplaceTheBytes)
{
    const uint8_t bytes[] = {10, 20, 30};
    TdfBlob source(1);
    ASSERT_TRUE(source.setData(bytes, 3));
    ASSERT_TRUE(source.resize(5, true)); // capacity 5, size 3

    TdfBlob target(1);
    ASSERT_TRUE(target.copyFrom(source));
    // A copy takes over the capacity too, not just the 3 bytes in use.
    EXPECT_EQ(target.getCapacity(), 5u);
    EXPECT_EQ(target.getSize(), 3u);
    EXPECT_EQ(target.getData()[2], 30);

    TdfBlob* clone = source.clone(0x84);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->getMemoryGroup(), 0x84);
    EXPECT_EQ(clone->getSize(), 3u);
    EXPECT_EQ(clone->getData()[0], 10);
    delete clone;

    TdfBlob built(source, 1);
    EXPECT_EQ(built.getCapacity(), 5u);
    EXPECT_EQ(built.getSize(), 3u);
    EXPECT_EQ(built.getData()[1], 20);

    TdfBlob empty(1);
    ASSERT_TRUE(target.copyFrom(empty));
    EXPECT_EQ(target.getData(), nullptr);
    EXPECT_EQ(target.getSize(), 0u);
    ASSERT_TRUE(built.setData(nullptr, 0));
    EXPECT_EQ(built.getCapacity(), 0u);
    // The clone is deleted by now, and target and built were both emptied.
    EXPECT_EQ(allocator.liveCount(), 1u); // the source's own
}

TEST_F(TdfText, AFailedBlobAllocationKeepsThePreviousBytes)
{
    const uint8_t first[] = {1, 2};
    const uint8_t second[] = {7, 7, 7};
    TdfBlob blob(1);
    ASSERT_TRUE(blob.setData(first, 2));
    allocator.refuse = true;
    // 3 bytes do not fit the capacity of 2, so this needs the allocation that is refused.
    EXPECT_FALSE(blob.setData(second, 3));
    EXPECT_FALSE(blob.resize(9, true));
    ASSERT_EQ(blob.getSize(), 2u);
    EXPECT_EQ(blob.getData()[1], 2);
    TdfBlob source(1);
    source.setReference(const_cast<uint8_t*>(second), 3);
    EXPECT_FALSE(blob.copyFrom(source));
    EXPECT_EQ(blob.getData()[0], 1);
    // A clone that cannot get its memory is null, not an empty blob.
    EXPECT_EQ(source.clone(1), nullptr);
}
} // namespace
