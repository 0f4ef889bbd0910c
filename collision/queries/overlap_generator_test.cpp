/*
 * Tests the overlap generator through small scenes of boxes, checking both the reported pairs and
 * the generator's public state. A fixture prepares a generator with a group table and a matrix,
 * and its helpers run one frame of adds, updates and generation and return the pairs as a set.
 * Further cases fill the lists and buffers to their limits, apply a whole command input and step
 * through prepare and release. The merge sweep and candidate removal are tested without the
 * fixture.
 */
#include "collision/queries/overlap_generator.h"
#include "collision/queries/scene_object_table.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace
{
using PairSet = std::set<std::pair<uint32_t, uint32_t>>;

// One box of a frame. With flags 0 the add is left out, so an update for it reaches an absent
// object.
struct SweepBox
{
    uint32_t object;
    Vector4 lo, hi;
    uint32_t flags; // kAddMoving or kAddResting, 0 for none
    bool update;    // updated in the frame (zero displacement) after the add
};

struct OverlapFixture : testing::Test
{
    void SetUp() override
    {
        generator = std::make_unique<OverlapGenerator>();
        table = std::make_unique<SceneObjectTable>();
        table->Prepare();
        // 24 rows of 24 bits are 576 bits, which fill the 18 words. The table is built in place in
        // this buffer, so the buffer has to live as long as the generator uses the matrix.
        matrix = std::make_unique<uint32_t[]>(3 + 18);
        ko::BitTable::Construct(matrix.get(), 24, 24);
        ASSERT_TRUE(generator->Prepare(groups, Matrix()));
    }
    ko::BitTable* Matrix() { return reinterpret_cast<ko::BitTable*>(matrix.get()); }

    // One frame: the boxes' adds and updates, then a generation; the candidates as (a, b).
    PairSet Frame(const std::vector<SweepBox>& boxes)
    {
        // All adds go in before the first update, because an update to an object not yet present
        // is ignored.
        for (const SweepBox& b : boxes)
            if (b.flags != 0)
                generator->AddObject(b.object, b.lo, b.hi, b.flags);
        for (const SweepBox& b : boxes)
            if (b.update)
                generator->UpdateObject(b.object, b.lo, b.hi, Vector4{0.0f, 0.0f, 0.0f, 0.0f});
        return Generate();
    }
    PairSet Generate()
    {
        // A fresh list for each generation, since Generate appends to what the list already holds.
        auto list = std::make_unique<OverlapPairList>();
        list->Init();
        generator->Generate(list.get(), table.get());
        EXPECT_EQ(list->state, 1u) << "busy bit cleared";
        PairSet out;
        for (uint32_t i = 0; i < list->count; ++i)
        {
            EXPECT_LT(list->records[i].a, list->records[i].b);
            out.insert({list->records[i].a, list->records[i].b});
        }
        // Kept next to the set because the set folds duplicates: a pair reported twice would show
        // as a count above the set's size.
        lastCount = list->count;
        return out;
    }

    // All objects start in group 0. The generator keeps the pointer, so a test can change groups
    // after SetUp and the next generation sees it.
    uint8_t groups[OverlapGenerator::kObjects] = {};
    std::unique_ptr<uint32_t[]> matrix;
    std::unique_ptr<OverlapGenerator> generator;
    std::unique_ptr<SceneObjectTable> table;
    uint32_t lastCount = 0;
};

// The fourth lane is zero. Tests also use this for displacements.
constexpr Vector4 Box3(float x, float y, float z)
{
    return Vector4{x, y, z, 0.0f};
}
constexpr uint32_t kM = OverlapGenerator::kAddMoving;
constexpr uint32_t kR = OverlapGenerator::kAddResting;
} // namespace

TEST(SweepEndpoint, LayoutAndCapacities)
{
    EXPECT_EQ(sizeof(SweepEndpoint), 24u);
    EXPECT_EQ(sizeof(OverlapCandidate), 12u);
    EXPECT_EQ(sizeof(OverlapPair), 16u);
    // Two endpoints for each of 2,000 objects plus one slot for the sentinel; the resting list has
    // 2 * 3,050 + 1 = 6,101 by the same rule, and the extra list fits one object.
    EXPECT_EQ(OverlapGenerator::kMovingEndpoints, 4001u);
    EXPECT_EQ(OverlapGenerator::kExtraEndpoints, 3u);
    EXPECT_EQ(OverlapGenerator::kRestingEndpoints, 6101u);
    // 0x20000 bytes at four bytes a pair.
    EXPECT_EQ(OverlapGenerator::kPairCapacity, 32768u);
    EXPECT_EQ(OverlapGenerator::kObjects, 5051u);
}

TEST_F(OverlapFixture, SweepCases)
{
    struct Case
    {
        const char* name;
        std::vector<SweepBox> boxes;
        PairSet expected;
    };
    // Updated boxes are fattened by 0.1 on each side. The y ranges that touch at 1 become -0.1 to
    // 1.1 and 0.9 to 2.1 and so overlap, while the z ranges of the second case become -0.1 to 1.1
    // and 1.4 to 2.1 and stay 0.3 apart. Boxes without an update keep their exact size.
    const std::vector<Case> cases = {
        {"overlapping on x by 0.5, touching on y",
         {{1, Box3(0, 0, 0), Box3(1, 1, 1), kM, true}, {2, Box3(0.5f, 1, 0), Box3(1.5f, 2, 1), kM, true}},
         {{1, 2}}},
        {"apart on z",
         {{1, Box3(0, 0, 0), Box3(1, 1, 1), kM, true}, {2, Box3(0.5f, 0, 1.5f), Box3(2, 1, 2), kM, true}},
         {}},
        {"moving against resting",
         {{1, Box3(0, 0, 0), Box3(1, 1, 1), kM, true}, {2, Box3(0.5f, 0.5f, 0.5f), Box3(2, 2, 2), kR, false}},
         {{1, 2}}},
        {"two resting boxes",
         {{1, Box3(0, 0, 0), Box3(1, 1, 1), kR, false}, {2, Box3(0, 0, 0), Box3(1, 1, 1), kR, false}},
         {}},
        {"added moving without an update is swept",
         {{1, Box3(0, 0, 0), Box3(1, 1, 1), kM, false}, {2, Box3(0.5f, 0, 0), Box3(2, 1, 1), kM, true}},
         {{1, 2}}},
        {"neither updated: overlapping but not reported",
         {{1, Box3(0, 0, 0), Box3(1, 1, 1), kM, false}, {2, Box3(0.5f, 0, 0), Box3(2, 1, 1), kM, false}},
         {}},
        {"a flagless add stays absent",
         {{1, Box3(0, 0, 0), Box3(1, 1, 1), 0, true}, {2, Box3(0, 0, 0), Box3(1, 1, 1), kM, true}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Prepare alone would skip the reset on a generator that is already prepared, and the
        // boxes of the case before would still be there.
        generator->Release();
        ASSERT_TRUE(generator->Prepare(groups, Matrix()));
        EXPECT_EQ(Frame(c.boxes), c.expected);
    }
}

TEST_F(OverlapFixture, AnUpdateFattensTheBoxLaneByLane)
{
    generator->AddObject(4, Box3(0, 0, 0), Box3(1, 1, 1), kM);
    generator->UpdateObject(4, Box3(0, 0, 0), Box3(1, 1, 1), Vector4{0.5f, -0.3f, 0.0f, 0.0f});
    // Read after the update, through the index, since positions change whenever a list is sorted
    // or an object is removed.
    const EndpointIndex& at = generator->endpointIndex[4];
    const SweepEndpoint& lo = generator->movingEndpoints[at.position[0]];
    const SweepEndpoint& hi = generator->movingEndpoints[at.position[1]];
    // Displacement 0.5 on x beats the margin on the high side only: 0 - 0.1 and 1 + 0.5. On y,
    // -0.3 beats it on the low side, and the high side takes the margin, 1 + 0.1, stored negated.
    // On z the margin applies to both sides.
    EXPECT_FLOAT_EQ(lo.key, -0.1f);
    EXPECT_FLOAT_EQ(hi.key, 1.5f);
    EXPECT_FLOAT_EQ(lo.minY, -0.3f);
    EXPECT_FLOAT_EQ(lo.negMaxY, -1.1f);
    EXPECT_FLOAT_EQ(lo.minZ, -0.1f);
    EXPECT_FLOAT_EQ(hi.negMaxZ, -1.1f);
    EXPECT_EQ(hi.isMax, 1u);
    EXPECT_EQ(generator->changed[4], 1u);
}

TEST_F(OverlapFixture, MovingObjectsRestAfterAFrameWithoutUpdateAndAnUpdateWakesThem)
{
    generator->AddObject(1, Box3(0, 0, 0), Box3(1, 1, 1), kM);
    generator->AddObject(2, Box3(0.5f, 0, 0), Box3(2, 1, 1), kM);
    generator->UpdateObject(2, Box3(0.5f, 0, 0), Box3(2, 1, 1), Box3(0, 0, 0));
    // Object 1 had no update, but it is still swept as moving in this frame and pairs because
    // object 2 changed. It goes to rest only after the sweep.
    EXPECT_EQ(Generate(), (PairSet{{1, 2}}));
    EXPECT_EQ(generator->listOf[1], OverlapGenerator::kResting);
    EXPECT_EQ(generator->listOf[2], OverlapGenerator::kMoving);
    EXPECT_EQ(generator->changed[2], 0u);

    // Nothing updated: both rest and nothing pairs.
    EXPECT_EQ(Generate(), PairSet{});
    EXPECT_EQ(generator->listOf[2], OverlapGenerator::kResting);
    EXPECT_EQ(generator->moving.count, 0u);
    // Two objects with two endpoints each.
    EXPECT_EQ(generator->resting.count, 4u);

    // An update wakes a resting object and it is swept as moving that frame.
    generator->UpdateObject(1, Box3(0, 0, 0), Box3(1, 1, 1), Box3(0, 0, 0));
    EXPECT_EQ(generator->listOf[1], OverlapGenerator::kMoving);
    EXPECT_EQ(Generate(), (PairSet{{1, 2}}));

    // After each sort the sentinel follows the endpoints.
    const SweepEndpoint& s = generator->restingEndpoints[generator->resting.count];
    // Object 1 is awake, so the resting list holds just object 2 and count is 2. The sentinel sits
    // in slot 2, directly after the counted endpoints.
    EXPECT_EQ(s.key, 1e7f);
    EXPECT_EQ(s.minZ, -1e7f);
    EXPECT_EQ(s.negMaxY, -1e7f);
    EXPECT_EQ(s.object, 65535u);
    EXPECT_EQ(s.isMax, 1u);

    generator->RemoveObject(1);
    generator->RemoveObject(2);
    EXPECT_EQ(generator->presentCount, 0u);
    EXPECT_EQ(generator->listOf[2], OverlapGenerator::kAbsent);
    // Removing an absent object must not lower the count, which is unsigned and would wrap below
    // zero.
    generator->RemoveObject(2);
    EXPECT_EQ(generator->presentCount, 0u);
}

TEST_F(OverlapFixture, CandidatesCarryTheMotionDifferenceAndTheGroupExclusion)
{
    ASSERT_TRUE(table->ActivateObject(0));
    ASSERT_TRUE(table->AddRecord(5, 0, 0, Matrix44{}));
    ASSERT_TRUE(table->AddRecord(6, 0, 0, Matrix44{}));
    // The difference is (1, 2, -2). The 9 in the fourth lane would change the result if that lane
    // were counted.
    table->GetRecord(5)->motion = Vector4{1.0f, 2.0f, 0.0f, 9.0f};
    table->GetRecord(6)->motion = Vector4{0.0f, 0.0f, 2.0f, 0.0f};
    groups[5] = 2;
    groups[6] = 3;
    // Object 6 is added before 5, so the smaller number coming first in the record does not follow
    // from the order of adds.
    generator->AddObject(6, Box3(0, 0, 0), Box3(1, 1, 1), kM);
    generator->AddObject(5, Box3(0, 0, 0), Box3(1, 1, 1), kM);
    generator->UpdateObject(5, Box3(0, 0, 0), Box3(1, 1, 1), Box3(0, 0, 0));
    generator->UpdateObject(6, Box3(0, 0, 0), Box3(1, 1, 1), Box3(0, 0, 0));
    // Row length 24: a set bit excludes the pair.
    Matrix()->Set(2, 3, true);
    auto list = std::make_unique<OverlapPairList>();
    list->Init();
    generator->Generate(list.get(), table.get());
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(list->records[0].a, 5u);
    EXPECT_EQ(list->records[0].b, 6u);
    EXPECT_EQ(list->records[0].relativeMotionSq, 9.0f) << "1 + 4 + 4, w not counted";
    // Both boxes have the same keys, and the sort leaves the order of equal keys open. The
    // expected flag is therefore looked up in the order the sweep found the pair, which the pair
    // buffer still holds.
    const uint32_t first = generator->pairBuffer[0].first;
    EXPECT_EQ(list->records[0].groupFlag, Matrix()->Get(groups[first], groups[first == 5 ? 6 : 5]) ? 1u : 0u);

    // A group past the matrix is never excluded.
    groups[5] = 200;
    // The last generation cleared the changed marks, so without this update neither object would
    // count as changed and the pair would not be reported. With group 200 as the row, the bit is
    // 24 * 200 + 3 = 4803, past the matrix's 576.
    generator->UpdateObject(5, Box3(0, 0, 0), Box3(1, 1, 1), Box3(0, 0, 0));
    list->Init();
    generator->Generate(list.get(), table.get());
    ASSERT_EQ(list->count, 1u);
    EXPECT_EQ(list->records[0].groupFlag, 0u);
}

TEST_F(OverlapFixture, AtMost1023CandidatesAreReported)
{
    // One long moving box crosses 1,100 short resting ones. Resting boxes are not paired with each
    // other, so each pair found contains object 0.
    generator->AddObject(0, Box3(0, 0, 0), Box3(2000, 1, 1), kM);
    for (uint32_t i = 1; i <= 1100; ++i)
        generator->AddObject(i, Box3(float(i), 0, 0), Box3(float(i) + 0.5f, 1, 1), kR);
    generator->UpdateObject(0, Box3(0, 0, 0), Box3(2000, 1, 1), Box3(0, 0, 0));
    const PairSet pairs = Generate();
    EXPECT_EQ(generator->pairCount, 1100u);
    // All 1,100 pairs reach the pair buffer; the limit applies where candidates are made from
    // them.
    EXPECT_EQ(generator->candidateCount, 1023u);
    EXPECT_EQ(lastCount, 1023u);
    EXPECT_EQ(pairs.size(), 1023u);
}

TEST_F(OverlapFixture, FullListsLeaveObjectsWhereTheyWereAndAreCounted)
{
    // The moving list holds 2,000 objects: the next add stays absent.
    for (uint32_t i = 0; i < 2000; ++i)
        generator->AddObject(i, Box3(10.0f * float(i), 0, 0), Box3(10.0f * float(i) + 1, 1, 1), kM);
    // With 4,000 endpoints in the list, two more and the sentinel would need 4,003 slots of 4,001.
    generator->AddObject(2000, Box3(0, 0, 0), Box3(1, 1, 1), kM);
    EXPECT_FALSE(generator->IsPresent(2000));
    EXPECT_EQ(generator->refusedMoves, 1u);
    EXPECT_EQ(generator->moving.count, 4000u);

    // A resting object cannot wake into the full moving list: it rests with its new box.
    generator->AddObject(2001, Box3(0, 0, 0), Box3(1, 1, 1), kR);
    generator->UpdateObject(2001, Box3(0, 0, 0), Box3(1, 1, 1), Box3(0, 0, 0));
    EXPECT_EQ(generator->listOf[2001], OverlapGenerator::kResting);
    EXPECT_EQ(generator->refusedMoves, 2u);
    // The lower x end is 0 - 0.1, which shows that the new box was written although the wake was
    // refused.
    const SweepEndpoint& lo = generator->restingEndpoints[generator->endpointIndex[2001].position[0]];
    EXPECT_FLOAT_EQ(lo.key, -0.1f);

    // The resting list holds 3,050: moving objects that cannot rest stay moving.
    generator->Release();
    ASSERT_TRUE(generator->Prepare(groups, Matrix()));
    for (uint32_t i = 0; i < 3050; ++i)
        generator->AddObject(i, Box3(10.0f * float(i), 0, 0), Box3(10.0f * float(i) + 1, 1, 1), kR);
    // Placed at y 5 to 6, away from the resting boxes at 0 to 1. It has no update, so the
    // generation below tries to rest it and finds the list full.
    generator->AddObject(3050, Box3(0, 5, 0), Box3(1, 6, 1), kM);
    generator->AddObject(3051, Box3(0, 5, 0), Box3(1, 6, 1), kR);
    EXPECT_FALSE(generator->IsPresent(3051));
    // Two refusals from before the release and one for object 3051.
    EXPECT_EQ(generator->refusedMoves, 3u) << "the count runs on over a reset";
    Generate();
    EXPECT_EQ(generator->listOf[3050], OverlapGenerator::kMoving);
    EXPECT_EQ(generator->refusedMoves, 4u);
    EXPECT_EQ(generator->resting.count, 6100u);

    // Numbers past the generator's objects are ignored.
    generator->AddObject(5051, Box3(0, 0, 0), Box3(1, 1, 1), kM);
    generator->UpdateObject(5051, Box3(0, 0, 0), Box3(1, 1, 1), Box3(0, 0, 0));
    generator->RemoveObject(5051);
    // 3,050 resting objects and one moving. 5051 is the first number out of range, so the three
    // calls above changed nothing.
    EXPECT_EQ(generator->presentCount, 3051u);
}

TEST_F(OverlapFixture, TheSweepStopsWritingAtThePairCapacity)
{
    // 300 boxes over one another: 44,850 pairs for a buffer of 32,768.
    for (uint32_t i = 0; i < 300; ++i)
    {
        // The boxes are identical, so each new minimum meets all the earlier ones: 300 * 299 / 2 =
        // 44,850 pairs.
        generator->AddObject(i, Box3(0, 0, 0), Box3(1, 1, 1), kM);
        generator->UpdateObject(i, Box3(0, 0, 0), Box3(1, 1, 1), Box3(0, 0, 0));
    }
    Generate();
    EXPECT_EQ(generator->pairCount, 32768u);
    // The sweep goes on after the buffer fills, so the 12,082 pairs that did not fit are counted
    // exactly.
    EXPECT_EQ(generator->droppedPairs, 44850u - 32768u);
    EXPECT_EQ(lastCount, 1023u);
}

TEST_F(OverlapFixture, InputIsAppliedRemovesAddsUpdatesThenFlags)
{
    auto input = std::make_unique<OverlapInput>();
    input->Init();
    // Present as moving before the input arrives. If adds ran ahead of removes, the add below
    // would be ignored as a duplicate and the object would then be removed.
    generator->AddObject(3, Box3(0, 0, 0), Box3(1, 1, 1), kM);
    input->removed.Append(uint16_t(3));
    input->added.Append(OverlapAddRecord{Box3(0, 0, 0), Box3(1, 1, 1), 0, 3, kR, 3});
    input->moved.Append(OverlapUpdateRecord{Box3(0, 0, 0), Box3(1, 1, 1), Box3(0, 0, 0), 3, 3});
    input->touched.Append(40u);
    generator->ApplyInput(input.get());
    EXPECT_EQ(input->state, 1u);
    EXPECT_TRUE(generator->IsPresent(3));
    EXPECT_EQ(generator->listOf[3], OverlapGenerator::kMoving) << "added resting, then woken";
    EXPECT_EQ(generator->changed[3], 1u);
    // A touched number only sets its bit here: 40 falls in word 0, bit 40.
    EXPECT_EQ(generator->flaggedBits[0], uint64_t(1) << 40);

    // Prepare and release steps.
    EXPECT_EQ(generator->prepareStep, 2u);
    EXPECT_EQ(generator->releaseStep, 0u);
    // Already prepared, so this succeeds without configuring again.
    EXPECT_TRUE(generator->Prepare(groups, Matrix()));
    // Set after Prepare, which clears the matrix when it configures, so that the later check shows
    // what Release does.
    Matrix()->Set(1, 1, true);
    EXPECT_TRUE(generator->Release());
    EXPECT_EQ(generator->releaseStep, 2u);
    EXPECT_EQ(generator->prepareStep, 0u);
    EXPECT_FALSE(generator->IsPresent(3));
    EXPECT_FALSE(Matrix()->Get(1, 1)) << "a reset clears the matrix";
    EXPECT_EQ(generator->moving.endpoints, nullptr);
    // A second release finds step 2 and succeeds without another reset.
    EXPECT_TRUE(generator->Release());
    // A step above 2 matches no case, so both calls have to return false.
    generator->prepareStep = 3;
    EXPECT_FALSE(generator->Prepare(groups, Matrix()));
    generator->releaseStep = 3;
    EXPECT_FALSE(generator->Release());
}

namespace overlap_merge_test
{
// Each list has its own index here, unlike the generator's lists, which share one. The lists point
// into this struct's own arrays, so a copy would still refer to the original.
struct TwoLists
{
    SweepEndpoint endpoints[2][16] = {};
    EndpointIndex index[2][OverlapGenerator::kObjects] = {};
    SweepList lists[2];

    TwoLists()
    {
        for (int k = 0; k < 2; ++k)
            lists[k] = SweepList{endpoints[k], index[k], 0, 16};
    }
    // The y and z ranges are 0 to 1 for each box, so only x decides which boxes overlap.
    void Add(int k, uint32_t object, float x0, float x1)
    {
        lists[k].AppendObject(object, Vector4{x0, 0, 0, 0}, Vector4{x1, 1, 1, 0});
    }
};
} // namespace overlap_merge_test

TEST(OverlapGenerator, SweepMergeIntoFillsTheCallersPairListUpToItsCapacity)
{
    auto l = std::make_unique<overlap_merge_test::TwoLists>();
    // Box 3 (1 to 3) overlaps box 1 (0 to 2), and box 4 (11 to 13) overlaps box 2 (10 to 12). Box
    // 5 starts at 20, after the first list has run out at 12, so it is not reached.
    l->Add(0, 1, 0, 2);
    l->Add(0, 2, 10, 12);
    l->Add(1, 3, 1, 3);
    l->Add(1, 4, 11, 13);
    l->Add(1, 5, 20, 21);
    l->lists[0].Sort();
    l->lists[1].Sort();
    uint16_t activeIndexes[2][8];
    Vector4 activeIntervals[2][8];
    struct Case
    {
        uint32_t capacity;
        bool complete;
        uint32_t count;
    };
    // With room for one pair the sweep stops at the second and returns false, keeping the pair it
    // already stored.
    for (const Case& c : {Case{8, true, 2}, Case{1, false, 1}})
    {
        // New active sets for each case, since a sweep can end with members still in them.
        SweepActiveSet a{activeIndexes[0], activeIntervals[0], 8, 0};
        SweepActiveSet b{activeIndexes[1], activeIntervals[1], 8, 0};
        OverlapGenerator::PairIndexes storage[8] = {};
        OverlapGenerator::PairIndexList pairs{storage, c.capacity, 0};
        EXPECT_EQ(OverlapGenerator::SweepMergeInto(l->lists[0], l->lists[1], pairs, a, b), c.complete);
        ASSERT_EQ(pairs.count, c.count);
        EXPECT_EQ(storage[0].first, 3u) << "the second list's minimum meets the first's active set";
        EXPECT_EQ(storage[0].second, 1u);
        if (c.count > 1)
        {
            EXPECT_EQ(storage[1].first, 4u);
            EXPECT_EQ(storage[1].second, 2u);
        }
    }
}

TEST(OverlapGenerator, RemoveCandidateMovesTheLastIntoItsPlace)
{
    auto g = std::make_unique<OverlapGenerator>();
    g->candidateCount = 3;
    for (uint16_t i = 0; i < 3; ++i)
        g->candidates[i] = OverlapCandidate{i, uint16_t(10 + i), 0.0f, 0};
    g->candidateBits[0] = 0b100; // candidate 2's bit only
    // Slot 1 is not the last, so candidate 2 moves into it together with its set bit.
    g->RemoveCandidate(1);
    EXPECT_EQ(g->candidateCount, 2u);
    EXPECT_EQ(g->candidates[1].b, 12u);
    EXPECT_EQ(g->candidateBits[0] & 0b010, 0b010u) << "bit 1 takes the moved candidate's bit";
    g->RemoveCandidate(5);
    EXPECT_EQ(g->candidateCount, 2u) << "past the count: nothing";
    // Slot 1 is now the last one, so removing it only shortens the list and leaves slot 0 alone.
    g->RemoveCandidate(1);
    EXPECT_EQ(g->candidateCount, 1u);
    EXPECT_EQ(g->candidates[0].b, 10u);
}
