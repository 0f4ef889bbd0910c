/*
 * Pins how query tasks hand out their slots, and the default behaviour of the small view model
 * types. The query tests fill a task to its eight points, check that a further one is refused, and
 * use Reset to start again at slot 0.
 */
#include <bit>

#include <gtest/gtest.h>

#include "ui/viewmodels/query_task.h"
#include "ui/viewmodels/view_model_interfaces.h"

using KoMathVPU::Vector3;

TEST(QueryTask, AddPointWritesTheNextPointAtNoDistance)
{
    QueryTask task;
    task.Start(9);
    QueryPoint* point = task.AddPoint(7, Vector3{1, 2, 3, 0});
    ASSERT_EQ(point, &task.list.points[0]);
    EXPECT_EQ(point->x, 1.0f);
    EXPECT_EQ(point->y, 2.0f);
    EXPECT_EQ(point->z, 3.0f);
    EXPECT_EQ(point->tag, 7u);
    EXPECT_EQ(std::bit_cast<uint32_t>(point->nearestDistance), 0x7F7FFFFFu);
    EXPECT_EQ(task.list.count, 1u);
    EXPECT_EQ(task.AddPoint(8, Vector3{}), &task.list.points[1]);
}

TEST(QueryTask, ANinthPointIsRefused)
{
    // Points can be added without calling Start first.
    QueryTask task;
    for (uint32_t i = 0; i < 8; ++i)
        ASSERT_NE(task.AddPoint(i, Vector3{float(i), 0, 0, 0}), nullptr);
    EXPECT_EQ(task.AddPoint(99, Vector3{}), nullptr);
    EXPECT_EQ(task.list.count, 8u);
    // The refused point must not overwrite the last slot, which still carries tag 7.
    EXPECT_EQ(task.list.points[7].tag, 7u);
    task.Reset();
    EXPECT_EQ(task.AddPoint(5, Vector3{}), &task.list.points[0]);
}

TEST(QueryTask, ReverbAppendInitialisesTheRecordTail)
{
    ReverbQueryTask task;
    // Dirty values go in first, so the checks below prove that AddPoint writes these fields and
    // doesn't rely on a fresh task.
    task.results[0].material = 0xDEAD;
    task.results[0].nearSurface = 1;
    task.results[0].farSurface = 2;
    task.results[0].hits = 0xBEEF;
    ReverbQueryResult* result = task.AddPoint(3, Vector3{4, 5, 6, 0});
    ASSERT_EQ(result, &task.results[0]);
    EXPECT_EQ(result->material, 0u);
    EXPECT_EQ(result->nearSurface, 65535);
    EXPECT_EQ(result->farSurface, 65535);
    EXPECT_EQ(result->hits, 0u);
    EXPECT_EQ(task.resultCount, 1u);
    EXPECT_EQ(task.list.count, 1u);
    EXPECT_EQ(task.list.points[0].z, 6.0f);

    for (int i = 1; i < 8; ++i)
        ASSERT_NE(task.AddPoint(0, Vector3{}), nullptr);
    // One point came before the loop and seven in it, so this is the ninth. Both counts must stay
    // at 8, or points and results would drift apart.
    EXPECT_EQ(task.AddPoint(0, Vector3{}), nullptr);
    EXPECT_EQ(task.resultCount, 8u);
    EXPECT_EQ(task.list.count, 8u);
    task.Reset();
    EXPECT_EQ(task.resultCount, 0u);
}

TEST(ViewModelMembers, DefaultAnswers)
{
    struct Choices : ChoiceSource
    {
        uint32_t Count() override { return 3; }
        const char16_t* GetChoiceText(uint32_t) override { return u""; }
        bool IsChoiceAvailable(uint32_t) override { return true; }
        void SetSelectedIndex(int32_t) override {}
        int32_t GetSelectedIndex() override { return 0; }
    } choices;
    EXPECT_EQ(choices.GetChoiceHandle(0).id, 0u);
    // Far beyond the Count of 3: the default ignores the index and does no range check.
    EXPECT_EQ(choices.GetChoiceHandle(1000).id, 0u);
    EXPECT_EQ(choices.GetChoiceDetailHandle(2).id, 0u);

    WordHolder holder;
    holder.Set(0xABCD);
    EXPECT_EQ(holder.word, 0xABCDu);
    ViewModelRow row;
    row.SetValue(12);
    EXPECT_EQ(row.value, 12u);

    ModeRecord mode(4);
    mode.word = 77;
    mode.Reset();
    EXPECT_EQ(mode.word, 0u);
    // Reset clears the word but keeps the kind given at construction.
    EXPECT_EQ(mode.kind, 4u);
}

TEST(ViewModelMembers, SequenceIsIdleUnlessPlayingInStateThree)
{
    ViewModelSequence sequence;
    for (uint32_t state = 0; state < 6; ++state)
    {
        sequence.state = state;
        sequence.playing = 0;
        EXPECT_TRUE(sequence.IsIdle()) << state;
        sequence.playing = 1;
        // With playing set, state 3 alone is busy.
        EXPECT_EQ(sequence.IsIdle(), state != 3) << state;
    }
    struct Target : SequenceTarget
    {
        void Signal(uint32_t code) override { last = code; }
        uint32_t last = 0;
    } target;
    sequence.target = &target;
    // The loop left playing at 1, so the 0 below is Stop's doing; it also signals 5 to the target.
    sequence.Stop();
    EXPECT_EQ(target.last, 5u);
    EXPECT_EQ(sequence.playing, 0);
}
