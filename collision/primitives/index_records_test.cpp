/*
 * Collects what the triangle and segment spans visit into vectors and compares them with
 * hand-written lists, in visiting order. The two collecting helpers run the same Make,
 * NotFinished, Step loop that a feature walk runs, so a wrong start or end shows up as a wrong
 * list. Further tests cover the empty index word and the two vector helpers.
 */
#include "collision/primitives/index_records.h"

#include <gtest/gtest.h>

#include <vector>

#include "collision/primitives/lane_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

std::vector<uint32_t> TriangleIndexes(uint32_t i, uint32_t kind)
{
    std::vector<uint32_t> out;
    // Make(0, 1) starts at 2 and ends at 4, so the loop sees current 2 and 3, which Index() maps
    // to 2 and 0.
    for (TriangleIndexSpan span = TriangleIndexSpan::Make(i, kind); span.NotFinished(); span.Step())
        out.push_back(span.Index());
    return out;
}

std::vector<uint32_t> SegmentIndexes(uint32_t i, uint32_t kind)
{
    std::vector<uint32_t> out;
    // Segment ends never wrap, so current is itself the index.
    for (IndexSpan span = IndexSpan::Make(i, kind); span.NotFinished(); span.Step())
        out.push_back(span.current);
    return out;
}

TEST(IndexRecords, SpansVisitTheIndexesOfTheirFeature)
{
    // Kind 7 stands for the kinds other than 0 and 1, where i is ignored.
    struct Case
    {
        uint32_t i, kind;
        std::vector<uint32_t> triangle;
    } cases[] = {
        {0, 0, {0}},       {2, 0, {2}},                       // a corner alone
        {0, 1, {2, 0}},    {1, 1, {0, 1}},    {2, 1, {1, 2}}, // the corner before, then i
        {1, 2, {0, 1, 2}}, {0, 7, {0, 1, 2}},                 // the whole triangle
    };
    for (const Case& c : cases)
        EXPECT_EQ(TriangleIndexes(c.i, c.kind), c.triangle) << "i " << c.i << " kind " << c.kind;
    // Stored as {end, current}, current running past 2.
    const TriangleIndexSpan wrapped = TriangleIndexSpan::Make(0, 1);
    // The raw fields are checked too, because Index() hides the wrap: first is 2, so end is 2 + 2
    // = 4.
    EXPECT_EQ(wrapped.current, 2u);
    EXPECT_EQ(wrapped.end, 4u);

    EXPECT_EQ(SegmentIndexes(1, 0), std::vector<uint32_t>{1});
    EXPECT_EQ(SegmentIndexes(0, 0), std::vector<uint32_t>{0});
    EXPECT_EQ(SegmentIndexes(1, 1), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(SegmentIndexes(0, 5), (std::vector<uint32_t>{0, 1}));
}

TEST(IndexRecords, AnEmptyIndexEqualsNoOtherValue)
{
    const IndexWord empty = IndexWord::MakeEmpty();
    EXPECT_EQ(empty.Get(), 0xFFFFFFFFu);
    for (uint32_t v : {0u, 1u, 7u, 0x7FFFFFFFu, 0xFFFFFFFEu})
        EXPECT_FALSE(empty == IndexWord::Make(v)) << v;
    EXPECT_TRUE(empty == IndexWord::Make(kNoIndex));
    IndexWord w = IndexWord::MakeZero();
    // Increment returns the word itself, so the chained calls both act on w: 0, 1, 2.
    EXPECT_EQ(w.Increment().Increment().Get(), 2u);
    w.Set(41);
    EXPECT_TRUE(w.Increment() == IndexWord::Make(42));
}

TEST(IndexRecords, VectorHelpers)
{
    Vector4 a = {1, 2, 3, 4}, b = {-5, -6, -7, -8};
    SwapVector4(a, b);
    EXPECT_TRUE(LanesEqual(a, -5, -6, -7, -8));
    EXPECT_TRUE(LanesEqual(b, 1, 2, 3, 4));

    struct Case
    {
        Vector4 v;
        bool within;
    } cases[] = {
        {{0.5f, -0.5f, 0.25f, -0.25f}, true}, {{1, -1, 1, -1}, true}, // inclusive
        {{0, 0, -1.0000001f, 0}, false},      {{0, 0, 0, kNaN}, false}, {{kNaN, 0, 0, 0}, false},
    };
    // A failure in one lane must fail the whole test, so the bad values sit in different lanes.
    for (const Case& c : cases)
        EXPECT_EQ(AllAbsWithin(c.v, Splat(1)), c.within)
            << c.v.x << " " << c.v.y << " " << c.v.z << " " << c.v.w;
}
} // namespace
