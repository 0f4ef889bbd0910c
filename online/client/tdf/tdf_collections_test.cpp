#include "online/client/tdf/tdf_collections.h"

#include "online/client/tdf/tdf_classes_test_support.h"
#include "online/client/tdf/tdf_test_support.h"

#include <gtest/gtest.h>

namespace
{
using namespace Fenra;
using namespace Fenra::Testing;

class TdfLists : public ::testing::Test
{
protected:
    CountingAllocator allocator;
    ScopedMemoryGroups groups{&allocator};

    static constexpr uint32_t kPoint = uint32_t(sizeof(Point));
};

TEST_F(TdfLists, TheListInterfaceOfAStructVector)
{
    TdfStructVectorOf<Point> points(1);
    TdfListBase& list = points;
    EXPECT_EQ(list.getElementWireType(), 3);
    EXPECT_TRUE(list.initVector(3));
    EXPECT_EQ(list.vectorSize(), 3u);
    EXPECT_EQ(points.getBlockCapacity(), 3);
    EXPECT_EQ(points.at(2)->getMemoryGroup(), 1);

    uint32_t visited = 0;
    points.forEachElement([](TdfStructVector&, Tdf& element, void* count) {
        static_cast<Point&>(element).setX(int32_t(++*static_cast<uint32_t*>(count)));
    }, &visited);
    EXPECT_EQ(visited, 3u);
    EXPECT_EQ(points.at(2)->getX(), 3);

    EXPECT_EQ(points.constructElementAt(nullptr), nullptr);
    Tdf* single = points.allocateElement();
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->getMemoryGroup(), 1);
    delete single;

    list.clearVector();
    EXPECT_EQ(list.vectorSize(), 0u);
    EXPECT_EQ(points.getBlockCapacity(), 0);
    EXPECT_EQ(allocator.liveCount(), 1u); // the pointer storage stays until the vector goes
}

TEST_F(TdfLists, TheUnionVectorReportsTheUnionWireType)
{
    TdfStructVectorOf<Choice> choices(1);
    EXPECT_EQ(choices.getElementWireType(), 6);
    TdfCollection<uint32_t> numbers(1);
    TdfCollection<float> floats(1);
    TdfCollection<TdfString> words(1);
    EXPECT_EQ(numbers.getElementWireType(), 0);
    EXPECT_EQ(floats.getElementWireType(), 10);
    EXPECT_EQ(words.getElementWireType(), 1);
}

TEST_F(TdfLists, SixteenBitCountsPutOnlyTheRestIntoTheBlock)
{
    TdfStructVectorOf<Point> points(1);
    ASSERT_TRUE(points.initVector(65537));
    EXPECT_EQ(points.vectorSize(), 65537u);
    EXPECT_EQ(points.getBlockCapacity(), 1);
    EXPECT_EQ(allocator.countOfSize(kPoint * 1), 65536u + 1u); // 65,536 alone, the block of one
    points.clearVector();
    EXPECT_EQ(allocator.liveCount(), 1u);
}

TEST_F(TdfLists, AnElementBeyondTheBlockIsFreedByItself)
{
    {
        TdfStructVectorOf<Point> points(1);
        points.initVector(3);
        allocator.forget();
        Point* extra = points.pullBack();
        ASSERT_NE(extra, nullptr);
        EXPECT_EQ(allocator.countOfSize(kPoint), 1u);
        EXPECT_EQ(points.getBlockUsed(), 3);
        allocator.forget();
    }
    // The one element, the block of three and the pointers: nothing else.
    EXPECT_EQ(allocator.frees, 3u);
    ASSERT_EQ(allocator.freedSizes.size(), 3u);
    EXPECT_EQ(allocator.freedSizes[0], kPoint);
    EXPECT_EQ(allocator.freedSizes[1], kPoint * 3);
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(TdfLists, ReserveDestroysTheElementsFirst)
{
    TdfStructVectorOf<Point> points(1);
    points.initVector(2);
    points.at(0)->setLabel("owned text");
    points.pullBack()->setLabel("outside the block");
    ASSERT_TRUE(points.reserve(1));
    EXPECT_EQ(points.vectorSize(), 0u);
    EXPECT_EQ(points.getBlockCapacity(), 2); // large enough already: kept
    // The texts and the separate element are gone; the block and the pointers stay.
    EXPECT_EQ(allocator.liveCount(), 2u);

    // initVector(0) keeps the block until clearVector.
    ASSERT_TRUE(points.initVector(0));
    EXPECT_EQ(points.getBlockCapacity(), 2);
    points.clearVector();
    EXPECT_EQ(points.getBlockCapacity(), 0);
}

TEST_F(TdfLists, CopyingFiveGivesFiveEqualElementsInABlockOfFive)
{
    TdfStructVectorOf<Point> source(1);
    source.initVector(5);
    for (uint32_t i = 0; i < 5; ++i)
    {
        source.at(i)->setX(int32_t(10 * i + 1));
        source.at(i)->setLabel(i % 2 ? "odd" : "even");
    }
    TdfStructVectorOf<Point> copy(1);
    ASSERT_TRUE(copy.copyFrom(source));
    ASSERT_EQ(copy.vectorSize(), 5u);
    EXPECT_EQ(copy.getBlockCapacity(), 5);
    EXPECT_EQ(copy.getBlockUsed(), 5);
    for (uint32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(copy.at(i)->getX(), int32_t(10 * i + 1));
        EXPECT_STREQ(copy.at(i)->getLabel().c_str(), i % 2 ? "odd" : "even");
        EXPECT_NE(copy.at(i), source.at(i));
    }
}

TEST_F(TdfLists, SwapExchangesElementsAcrossGroups)
{
    CountingAllocator other;
    FenraHub::setAllocator(9, &other);
    TdfStructVectorOf<Point> a(1);
    TdfStructVectorOf<Point> b(9);
    a.initVector(2);
    a.at(1)->setX(2);
    b.initVector(1);
    b.at(0)->setX(90);
    b.pullBack()->setX(91);
    ASSERT_TRUE(a.swap(b));
    ASSERT_EQ(a.vectorSize(), 2u);
    EXPECT_EQ(a.at(1)->getX(), 91);
    ASSERT_EQ(b.vectorSize(), 2u);
    EXPECT_EQ(b.at(1)->getX(), 2);
    EXPECT_EQ(a.getBlockCapacity(), 1);
    EXPECT_EQ(b.getBlockCapacity(), 2);
    a.clearVector();
    b.clearVector();
    // Every block and element went back to the allocator it came from.
    EXPECT_EQ(other.foreignFrees, 0u);
    EXPECT_EQ(allocator.foreignFrees, 0u);

    TdfStructVectorOf<Point> c(1);
    TdfStructVectorOf<Point> d(0x81); // same allocator, other flags: copied through
    c.initVector(1);
    ASSERT_TRUE(c.swap(d));
    EXPECT_EQ(c.vectorSize(), 0u);
    EXPECT_EQ(d.vectorSize(), 1u);
}

TEST_F(TdfLists, ASwapThatCannotCopyThePointersChangesNothing)
{
    CountingAllocator other;
    FenraHub::setAllocator(9, &other);
    TdfStructVectorOf<Point> a(1);
    TdfStructVectorOf<Point> b(9);
    a.initVector(2);
    b.initVector(1);
    b.at(0)->setX(90);
    const uint32_t live = allocator.liveCount();
    other.refuse = true; // the copy for b's group fails after the one for a's was made
    EXPECT_FALSE(a.swap(b));
    EXPECT_EQ(allocator.liveCount(), live);
    EXPECT_EQ(a.vectorSize(), 2u);
    ASSERT_EQ(b.vectorSize(), 1u);
    EXPECT_EQ(b.at(0)->getX(), 90);
    other.refuse = false;
}

TEST_F(TdfLists, AnEntryTheMapCannotHoldIsGivenBack)
{
    TdfStringMap map(1);
    for (const char* key : {"a", "b", "c", "d"})
        ASSERT_NE(map.insert(key), nullptr);
    const uint32_t live = allocator.liveCount();
    // The entry and its key text are made; growing the entry array is refused.
    allocator.refuseAfter = int32_t(allocator.allocations) + 2;
    EXPECT_EQ(map.insert("e"), nullptr);
    EXPECT_EQ(map.mapSize(), 4u);
    EXPECT_EQ(allocator.liveCount(), live);
    EXPECT_EQ(map.find("e"), nullptr);
}

TEST_F(TdfLists, TheElementPoolFillsItsBlockThenAllocates)
{
    TdfElementPoolOf<Point> pool(1);
    pool.reserve(2);
    Tdf* a = pool.nextElement();
    Tdf* b = pool.nextElement();
    Tdf* c = pool.nextElement();
    EXPECT_TRUE(pool.isInBlock(a));
    EXPECT_TRUE(pool.isInBlock(b));
    EXPECT_FALSE(pool.isInBlock(c));
    static_cast<Point*>(a)->setLabel("in the block");
    delete c; // the caller's
    pool.reserve(2); // destroys the block's elements: the label is freed
    EXPECT_EQ(allocator.liveCount(), 1u);
    pool.release();
    EXPECT_EQ(allocator.liveCount(), 0u);
}

TEST_F(TdfLists, NumberAndStringListsGrowKeepingTheirElements)
{
    TdfCollection<TdfString> words(1);
    for (int i = 0; i < 9; ++i)
    {
        TdfString* word = words.pullBack();
        ASSERT_NE(word, nullptr);
        word->set(std::string(size_t(i + 1), char('a' + i)).c_str());
    }
    ASSERT_EQ(words.vectorSize(), 9u);
    EXPECT_STREQ(words[0].c_str(), "a");
    EXPECT_STREQ(words[8].c_str(), "iiiiiiiii");
    words.initVector(2);
    EXPECT_STREQ(words[1].c_str(), "");
    words.clearVector();
    EXPECT_EQ(allocator.liveCount(), 0u);

    TdfCollection<int64_t> numbers(1);
    numbers.initVector(2);
    numbers[1] = -7;
    *numbers.pullBack() = 5;
    EXPECT_EQ(numbers[1], -7);
    EXPECT_EQ(numbers[2], 5);
    allocator.refuse = true;
    TdfCollection<int64_t> refused(1);
    EXPECT_FALSE(refused.initVector(3));
    EXPECT_EQ(refused.vectorSize(), 0u);
}

TEST_F(TdfLists, AStringMapIsFilledFromPairsAndKeptInOrder)
{
    TdfStringMap map(1);
    const TdfTextPair pairs[] = {{"zeta", "1"}, {"Alpha", "2"}, {"mid", "3"}, {"ALPHA", "4"}};
    ASSERT_TRUE(map.assign(pairs, 4));
    ASSERT_EQ(map.mapSize(), 3u); // Alpha and ALPHA are one key
    EXPECT_STREQ(map.entryAt(0)->key.c_str(), "Alpha");
    EXPECT_STREQ(map.entryAt(0)->value.c_str(), "4");
    EXPECT_STREQ(map.entryAt(1)->key.c_str(), "mid");
    EXPECT_STREQ(map.entryAt(2)->key.c_str(), "zeta");
    EXPECT_STREQ(map.find("ZETA")->c_str(), "1");
    EXPECT_EQ(map.find("beta"), nullptr);
    EXPECT_EQ(map.getKeyWireType(), 1);
    EXPECT_EQ(map.getValueWireType(), 1);

    TdfPrimitiveMap<int64_t, Point> byId(1);
    byId.insert(30)->setX(3);
    byId.insert(-4)->setX(-4);
    byId.insert(10)->setX(1);
    ASSERT_EQ(byId.mapSize(), 3u);
    EXPECT_EQ(byId.entryAt(0)->key, -4);
    EXPECT_EQ(byId.entryAt(2)->value.getX(), 3);
    EXPECT_EQ(byId.getValueWireType(), 3);
    map.clearMap();
    byId.clearMap();
    EXPECT_EQ(allocator.liveCount(), 2u); // the two entry arrays
}

TEST_F(TdfLists, AMapWhoseKeysAWalkWroteIsInOrderAgain)
{
    // The copy and the decoder size a map and then write its keys in the order they come.
    TdfPrimitiveMap<uint32_t, uint32_t> map(1);
    ASSERT_TRUE(map.initMap(3));
    map.entryAt(0)->key = 9;
    map.entryAt(1)->key = 2;
    map.entryAt(2)->key = 5;
    MemberRecorder walk;
    Numbers root(1);
    walk.visit(root, root, 1, map, map);
    EXPECT_EQ(map.entryAt(0)->key, 2u);
    EXPECT_EQ(map.entryAt(2)->key, 9u);
    ASSERT_NE(map.find(5u), nullptr);
}
} // namespace
