/*
 * Plays effect lists step by step on a small real heap and checks the output block, the state
 * changes and the array queries. The fixture turns script-like rows into effects, starts from an
 * initialised animator and steps it with Frame, which keeps the call order that the animator
 * needs. Most expected numbers are worked by hand from effects stopped at a simple fraction of
 * their duration, such as a half or a quarter. One test needs a nearly full heap and therefore
 * builds its own instead of using the fixture.
 */
#include "ui/runtime/animation/element_animator.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory/memory_heap.h"
#include "ui/pages/ui_material.h"

using namespace DovUIAnimation;

namespace
{
// Microseconds in one millisecond: the animator counts in microseconds, so 500 * kFrameMs is a
// step of half a second.
constexpr int64_t kFrameMs = 1000;

// ElementAnimator has a protected destructor, so a derived type is needed to hold one as a member
// or a local.
struct TestAnimator : ElementAnimator
{
};

// The first animator has all three lists from the start. The second stays uninitialised until a
// test calls InitBase on it, with just the lists it needs.
struct AnimatorFixture : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE(heap.Init(memory, sizeof memory));
        factory.pool = &heap;
        ASSERT_TRUE(animator.InitBase(&heap, true, true, true));
    }
    void TearDown() override
    {
        // Both animators give their memory back before the heap shuts down. For a test that never
        // set up the second one this does nothing, as its pointers are still null.
        animator.DestroyBase(&heap);
        other.DestroyBase(&heap);
        heap.Shutdown();
    }
    // One effect as a script would state it: a name to look up, times in milliseconds and the
    // parameters as text.
    struct Row
    {
        const char* name;
        double startMs;
        double durationMs;
        const char* parameters;
    };
    // Goes through the same AppendEffects path as real records, so the limits of the list apply
    // here too. The effects belong to the target and are freed with it.
    void Append(ElementAnimator& target, uint32_t listIndex, std::initializer_list<Row> rows)
    {
        TextEffectRecordList records;
        for (const Row& row : rows)
        {
            TextEffectRecord& r = records.records[records.count++];
            r.kind = LookupEffectKind(row.name);
            r.startUs = ScriptMillisecondsToMicroseconds(row.startMs);
            r.durationUs = ScriptMillisecondsToMicroseconds(row.durationMs);
            r.parameters.Append(row.parameters);
        }
        AppendEffects(target, listIndex, records, factory, nullptr);
    }
    // One frame as the UI managers run it.
    void Frame(ElementAnimator& target, int64_t dt)
    {
        // Both calls must get the same step: the first works out clock + dt for itself, and the
        // second then stores it.
        target.UpdateTimingAndEnds(dt, nullptr);
        target.Advance(dt);
        // The state is read after Advance, so a trigger that ended in this step is not evaluated
        // again and the idle reset stays visible.
        if (target.state > kAnimatorWaiting)
            target.Evaluate();
    }

    // Static, so the fixture objects stay small, and shared by the tests, each of which
    // initialises a new heap over it. The alignment matches the 16 bytes that InitBase asks for.
    alignas(16) static inline uint8_t memory[64 * 1024];
    MemoryHeap heap;
    TextEffectFactory factory;
    TestAnimator animator;
    TestAnimator other;
};
} // namespace

TEST_F(AnimatorFixture, InitAndResetGiveTheDefaults)
{
    // InitBase requests this alignment, and the type of the output block demands it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(animator.output) % 16, 0u);
    const AnimationOutput& o = *animator.output;
    EXPECT_EQ(animator.state, kAnimatorIdle);
    EXPECT_EQ(animator.clock, INT64_MIN);
    EXPECT_EQ(animator.endTime, INT64_MIN);
    EXPECT_EQ(animator.watcherSlot, -1);
    EXPECT_EQ(o.colour, 0xFFFFFFFFu);
    EXPECT_EQ(o.fadeLevel, 1.0f);
    EXPECT_EQ(o.groupName, 0xFFFFFFFFu);
    EXPECT_EQ(o.colourUntouched, 1);
    EXPECT_EQ(o.alpha, 1.0f);
    EXPECT_EQ(o.scaleXY[0], 1.0f);
    EXPECT_EQ(o.scaleResult[1], 1.0f);
    ASSERT_NE(animator.lists[0], nullptr);
    EXPECT_EQ(animator.lists[0]->count, 0u);

    // Lists that were not asked for stay null, which CurrentList later reports as no list.
    TestAnimator partial;
    ASSERT_TRUE(partial.InitBase(&heap, false, true, false));
    EXPECT_EQ(partial.lists[0], nullptr);
    EXPECT_NE(partial.lists[1], nullptr);
    EXPECT_EQ(partial.lists[2], nullptr);
    partial.DestroyBase(&heap);
    // Reuses the animator after DestroyBase and checks that a null pool is refused.
    EXPECT_FALSE(partial.InitBase(nullptr, true, true, true));
}

// A heap filled ever less by another block, from no room at all to room for everything: an
// animator either gets its three lists and its output, or fails holding none of them.
TEST(ElementAnimatorInit, ANearlyFullHeapFailsTheInitWhole)
{
    alignas(16) static uint8_t block[16 * 1024];
    MemoryHeap heap;
    ASSERT_TRUE(heap.Init(block, sizeof block));
    bool failed = false, built = false;
    // Starts with a filler that takes the largest block and shrinks it by 8 bytes each time, so
    // the init fails at successive points before it first succeeds. Stopping at 16 also keeps the
    // unsigned count from wrapping.
    for (uint32_t filler = heap.GetLargestFreeBlock(0); filler >= 16 && !built; filler -= 8)
    {
        void* taken = heap.Allocate(filler, 16);
        // The largest free block may be too small once its alignment is counted, so this size is
        // passed over.
        if (taken == nullptr)
            continue;
        TestAnimator animator;
        if (animator.InitBase(&heap, true, true, true))
        {
            built = true;
            EXPECT_NE(animator.output, nullptr) << filler;
            for (const TextEffectList* list : animator.lists)
                EXPECT_NE(list, nullptr) << filler;
            animator.DestroyBase(&heap);
        }
        else
        {
            // After a failure no pointer may remain, whether it was a list or the output block
            // that did not fit.
            failed = true;
            EXPECT_EQ(animator.output, nullptr) << filler;
            for (const TextEffectList* list : animator.lists)
                EXPECT_EQ(list, nullptr) << filler;
        }
        heap.Free(taken);
    }
    // Both outcomes must have occurred; if the init had always failed or always succeeded, the
    // loop would have shown nothing about the boundary.
    EXPECT_TRUE(failed);
    EXPECT_TRUE(built);
    heap.Shutdown();
}

TEST_F(AnimatorFixture, IntroCombinesScaleAndMoves)
{
    // At half time the scale is midway between 100 and 200 percent, so 1.5. The two moves add up
    // to 200 * 0.5 - 150 * 0.5 = 25 across and 100 * 0.5 + 50 * 0.5 = 75 down.
    Append(animator, 0, {{"SCALE", 0, 1000, "100,200"}, {"MOVE", 0, 1000, "200,100"}, {"MOVE", 0, 1000, "-150,50"}});
    animator.SetStateAndRestart(kAnimatorIntro);
    EXPECT_EQ(animator.endTime, 1000 * kFrameMs);
    Frame(animator, 500 * kFrameMs);
    const AnimationOutput& o = *animator.output;
    EXPECT_FLOAT_EQ(o.scaleResult[0], 1.5f);
    EXPECT_FLOAT_EQ(o.scaleResult[1], 1.5f);
    EXPECT_FLOAT_EQ(o.moveSum[0], 25.0f);
    EXPECT_FLOAT_EQ(o.moveSum[1], 75.0f);
    EXPECT_FLOAT_EQ(o.moveSum[2], 0.0f);
    EXPECT_FLOAT_EQ(animator.progress, 0.5f);

    AnimatorArray array;
    array.animators[array.count++] = &animator;
    float x, y;
    Scale(array, x, y);
    EXPECT_FLOAT_EQ(x, 1.5f);
    EXPECT_FLOAT_EQ(y, 1.5f);
    const KoMathVPU::Vector4 p = Position(array, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.x, 25.0f);
    EXPECT_FLOAT_EQ(p.y, 75.0f);

    // At the intro's end the loop state takes over and the moves are committed.
    Frame(animator, 500 * kFrameMs);
    // The whole moves are now in the base: 200 - 150 = 50 and 100 + 50 = 150. The reference to the
    // output stays valid, since a state change does not replace the block.
    EXPECT_EQ(animator.state, kAnimatorLoop);
    EXPECT_FLOAT_EQ(o.baseOffset[0], 50.0f);
    EXPECT_FLOAT_EQ(o.baseOffset[1], 150.0f);
}

TEST_F(AnimatorFixture, TheFirstFadeHoldsAlphaBeforeItStarts)
{
    Append(animator, 0, {{"FADE", 1000, 500, "IN"}, {"FADE", 1200, 100, "OUT"}});
    animator.SetStateAndRestart(kAnimatorIntro);
    // Nine steps reach 0.9 s, before either fade starts. The first fade in must still give 0
    // there, while the pending fade out must not take part.
    for (int frame = 0; frame < 9; ++frame)
    {
        Frame(animator, 100 * kFrameMs);
        EXPECT_EQ(animator.output->alpha, 0.0f) << frame;
    }
    Frame(animator, 150 * kFrameMs); // 1.05 s: the first fade is at 0.1, the second not started
    EXPECT_NEAR(animator.output->alpha, 0.1f, 1e-5f);
    Frame(animator, 200 * kFrameMs); // 1.25 s: 0.5 x (1 - 0.5)
    EXPECT_NEAR(animator.output->alpha, 0.25f, 1e-5f);
}

TEST_F(AnimatorFixture, EmptyListsReachTheLoopAtOnce)
{
    // With no effects there is no end time, so one frame is enough to leave the intro.
    animator.SetStateAndRestart(kAnimatorIntro);
    EXPECT_EQ(animator.endTime, INT64_MIN);
    Frame(animator, 16 * kFrameMs);
    EXPECT_EQ(animator.state, kAnimatorLoop);
    for (int i = 0; i < 3; ++i)
        Frame(animator, 16 * kFrameMs);
    EXPECT_EQ(animator.state, kAnimatorLoop);
    // A loop without effects reports full progress but does not advance its clock, which is still
    // the 0 set when the loop was entered.
    EXPECT_EQ(animator.progress, 1.0f);
    EXPECT_EQ(animator.clock, 0);
}

TEST_F(AnimatorFixture, TheLoopCommitsEachRound)
{
    // The rotation starts at 1 s and ends with the move at 2 s, so the round is 2 s long and the
    // rotation adds nothing in its first half.
    Append(animator, 1, {{"MOVE", 0, 2000, "10,-4"}, {"ROTATE", 1000, 1000, "30"}});
    animator.SetStateAndRestart(kAnimatorLoop);
    EXPECT_EQ(animator.endTime, 2000 * kFrameMs);
    Frame(animator, 1000 * kFrameMs);
    EXPECT_FLOAT_EQ(animator.output->moveSum[0], 5.0f);
    Frame(animator, 1000 * kFrameMs); // the round ends: committed, clock back to 0
    EXPECT_EQ(animator.clock, 0);
    EXPECT_FLOAT_EQ(animator.output->baseOffset[0], 10.0f);
    EXPECT_FLOAT_EQ(animator.output->baseOffset[1], -4.0f);
    EXPECT_FLOAT_EQ(animator.output->baseAngle, 30.0f);
    // The second round starts from the committed base: 10 + 5 = 15 for the move, while the angle
    // remains at the 30 of the first round until the rotation starts again.
    Frame(animator, 1000 * kFrameMs);
    EXPECT_FLOAT_EQ(animator.output->moveSum[0], 15.0f);
    EXPECT_FLOAT_EQ(animator.output->angle, 30.0f);
    Frame(animator, 1000 * kFrameMs);
    EXPECT_FLOAT_EQ(animator.output->baseOffset[0], 20.0f);
    EXPECT_FLOAT_EQ(animator.output->baseAngle, 60.0f);
}

// Each case turns once by the full angle in the intro, and the change to the loop commits it.
TEST_F(AnimatorFixture, CommitFoldsTheAngleOnce)
{
    struct Case
    {
        const char* degrees;
        float folded;
    };
    // The sums are 500 - 360 = 140, 800 - 360 = 440 and -400 + 360 = -40. The case 800 shows that
    // just one turn is removed, and 360 shows that the limit itself is kept.
    for (const Case& c : {Case{"500", 140.0f}, Case{"800", 440.0f}, Case{"-400", -40.0f}, Case{"360", 360.0f}})
    {
        TestAnimator a;
        ASSERT_TRUE(a.InitBase(&heap, true, true, false));
        Append(a, 0, {{"ROTATE", 0, 100, c.degrees}});
        a.SetStateAndRestart(kAnimatorIntro);
        Frame(a, 100 * kFrameMs);
        EXPECT_EQ(a.state, kAnimatorLoop);
        EXPECT_FLOAT_EQ(a.output->baseAngle, c.folded) << c.degrees;
        // The fixture knows nothing of this local animator, so it is destroyed here, before the
        // next pass and before the heap shuts down.
        a.DestroyBase(&heap);
    }
}

TEST_F(AnimatorFixture, TheTriggerListEndsIdleWithOutputsReset)
{
    Append(animator, 2, {{"MOVE", 0, 300, "30,0"}, {"FADE", 0, 300, "OUT"}});
    animator.SetStateAndRestart(kAnimatorTrigger);
    Frame(animator, 150 * kFrameMs);
    EXPECT_FLOAT_EQ(animator.output->moveSum[0], 15.0f);
    EXPECT_FLOAT_EQ(animator.output->alpha, 0.5f);
    // The second half ends the trigger. The commit would leave an offset of 30 and an alpha of 0,
    // but entering idle resets both, so the element is visible at its place again.
    Frame(animator, 150 * kFrameMs);
    EXPECT_EQ(animator.state, kAnimatorIdle);
    EXPECT_EQ(animator.output->baseOffset[0], 0.0f);
    EXPECT_EQ(animator.output->alpha, 1.0f);
    EXPECT_EQ(animator.endTime, INT64_MIN);
}

TEST_F(AnimatorFixture, TintAndFadeToApplyTheirEndOnce)
{
    TextEffectRecordList records;
    Append(animator, 0, {{"TINT", 0, 200, "TO"}, {"FADETO", 0, 200, "40"}});
    // The cast relies on the order of the rows above: the tint is effect 0.
    auto& tint = *static_cast<TintEffect*>(animator.lists[0]->effects[0]);
    tint.target = 0xFF0000FFu;
    animator.SetStateAndRestart(kAnimatorIntro);
    Frame(animator, 100 * kFrameMs);
    // Half way from the base (untouched colour) to the target.
    EXPECT_EQ(animator.CurrentColour(0xFFFFFFFFu), 0xFF7F7FFFu);
    // The running tint is computed on request; nothing is stored until its end has been handled.
    EXPECT_EQ(animator.output->colourUntouched, 1);
    // The clock stands at 100 ms, so this call looks at 250 ms, past the end at 200 ms. Without
    // Advance the clock itself does not move, and the animator stays in the intro.
    animator.UpdateTimingAndEnds(150 * kFrameMs, nullptr); // past the end: the end values land
    EXPECT_EQ(animator.output->colour, 0xFF0000FFu);
    EXPECT_EQ(animator.output->colourUntouched, 0);
    EXPECT_FLOAT_EQ(animator.output->fadeLevel, 0.4f);
    EXPECT_EQ(tint.timingState, 3);
    // A marker value: if the end were applied a second time, the level would return to 0.4.
    animator.output->fadeLevel = 0.9f;
    animator.UpdateTimingAndEnds(200 * kFrameMs, nullptr); // already handled: nothing lands again
    EXPECT_FLOAT_EQ(animator.output->fadeLevel, 0.9f);
}

TEST_F(AnimatorFixture, QueriesFollowTheParentAndSkipIdleAnimators)
{
    ASSERT_TRUE(other.InitBase(&heap, true, false, false));
    Append(animator, 0, {{"FADE", 0, 1000, "OUT"}, {"PLAYSOUND", 0, 1000, "7"}, {"PLAYSOUND", 0, 1000, "8"}});
    Append(other, 0, {{"FADE", 0, 1000, "OUT"}, {"PLAYSOUND", 0, 1000, "9"}, {"PLAYSOUND", 0, 1000, "10"},
                      {"ROTATE3D", 0, 1000, "0,0,180"}});
    animator.SetStateAndRestart(kAnimatorIntro);
    Frame(animator, 500 * kFrameMs);

    AnimatorArray parent;
    parent.animators[parent.count++] = &animator;
    AnimatorArray child;
    child.animators[child.count++] = &other;
    child.parent = &parent;
    // The child's animator is idle: only the parent contributes.
    EXPECT_FLOAT_EQ(Opacity(child), 0.5f);
    // The rotation belongs to the idle child, so it must not show yet.
    EXPECT_EQ(Angles3D(child).z, 0.0f);

    other.SetStateAndRestart(kAnimatorIntro);
    // After a quarter of the second the child's fade out is at 0.75, and its 180 degree rotation
    // has reached 45 degrees, checked in radians.
    Frame(other, 250 * kFrameMs);
    EXPECT_FLOAT_EQ(Opacity(child), 0.75f * 0.5f);
    EXPECT_NEAR(Angles3D(child).z, 3.14159265f * 0.25f, 1e-5f);

    EffectSoundRequestList sounds;
    // SoundRequests does not climb to the parent, so both arrays are asked in turn. They offer 7,
    // 8, 9 and 10, but the list holds three, and the last is dropped.
    SoundRequests(parent, sounds);
    SoundRequests(child, sounds);
    ASSERT_EQ(sounds.count, 3u);
    EXPECT_EQ(sounds.requests[0].sound, 7u);
    EXPECT_EQ(sounds.requests[1].sound, 8u);
    EXPECT_EQ(sounds.requests[2].sound, 9u);
}

TEST_F(AnimatorFixture, PositionPrefersMoveToThenMoveFrom)
{
    Append(animator, 0, {{"MOVEFROM", 0, 1000, "-100,0"}});
    animator.SetStateAndRestart(kAnimatorIntro);
    Frame(animator, 500 * kFrameMs);
    AnimatorArray array;
    array.animators[array.count++] = &animator;
    KoMathVPU::Vector4 p = Position(array, 0.0f, 0.0f);
    // MOVEFROM runs from its offset back to the base, so half way leaves -100 * (1 - 0.5) = -50.
    EXPECT_FLOAT_EQ(p.x, -50.0f);
    EXPECT_FLOAT_EQ(p.y, 0.0f);

    ASSERT_TRUE(other.InitBase(&heap, true, false, false));
    // Both effects have a result at half time, (20, 40) and (-50, 0). The expected position is the
    // first one unchanged, so the two are not added together.
    Append(other, 0, {{"MOVETO", 0, 1000, "40,80"}, {"MOVEFROM", 0, 1000, "-100,0"}});
    other.SetStateAndRestart(kAnimatorIntro);
    Frame(other, 500 * kFrameMs);
    AnimatorArray both;
    both.animators[both.count++] = &other;
    p = Position(both, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(p.x, 20.0f);
    EXPECT_FLOAT_EQ(p.y, 40.0f);

    // Nothing playing: the base.
    AnimatorArray idle;
    p = Position(idle, 3.0f, 4.0f);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, 4.0f);
}

TEST_F(AnimatorFixture, AppendStopsAtFourEffects)
{
    Append(animator, 0, {{"MOVE", 0, 100, "1"}, {"MOVE", 0, 100, "2"}, {"MOVE", 0, 100, "3"}});
    // Just one place is left: the 4 goes in and the 5 is freed. The check on the last effect shows
    // that the earlier ones were kept in order.
    Append(animator, 0, {{"MOVE", 0, 100, "4"}, {"MOVE", 0, 100, "5"}});
    ASSERT_EQ(animator.lists[0]->count, 4u);
    EXPECT_EQ(static_cast<MoveEffect*>(animator.lists[0]->effects[3])->x, 4.0f);
    Append(animator, 1, {});
    EXPECT_EQ(animator.lists[1]->count, 0u);
}

TEST_F(AnimatorFixture, RewriteTextPrefersTypeOutThenDecode)
{
    ASSERT_TRUE(other.InitBase(&heap, true, false, false));
    // DECODE stands first in the list on purpose: the kind decides which effect rewrites the text,
    // not the position.
    Append(animator, 0, {{"DECODE", 0, 1000, "0,PASSWORD,LINEAR,IN"}, {"TYPE_OUT", 0, 1000, "10"}});
    Append(other, 0, {{"DECODE", 0, 1000, "0,PASSWORD,LINEAR,IN"}});
    char16_t inBuffer[32], outBuffer[32];
    FixedWideString in(inBuffer, 32), out(outBuffer, 32);
    in.Assign(u"ABCD");
    out.Terminate(0);
    AnimatorArray array;
    array.animators[array.count++] = &animator;
    TextRewriteInputs inputs;
    // Nothing playing: nothing rewritten.
    EXPECT_FALSE(RewriteText(array, in, out, inputs, nullptr));
    animator.SetStateAndRestart(kAnimatorIntro);
    // After 0.2 s at a rate of 10 per second, two of the four characters are typed.
    Frame(animator, 200 * kFrameMs);
    ASSERT_TRUE(RewriteText(array, in, out, inputs, nullptr));
    EXPECT_EQ(std::u16string(out.GetText()), u"AB");

    AnimatorArray child;
    child.animators[child.count++] = &other;
    other.SetStateAndRestart(kAnimatorIntro);
    Frame(other, 500 * kFrameMs);
    ASSERT_TRUE(RewriteText(child, in, out, inputs, nullptr));
    // At half time DECODE has revealed two of the four characters and still masks the others.
    EXPECT_EQ(std::u16string(out.GetText()), u"AB**");
    // The parent's effects come first.
    child.parent = &array;
    // The child's own effect has not changed, yet the parent's shorter text comes out, because the
    // search ends at the first animator that rewrote something.
    ASSERT_TRUE(RewriteText(child, in, out, inputs, nullptr));
    EXPECT_EQ(std::u16string(out.GetText()), u"AB");
}

TEST_F(AnimatorFixture, PositionAddsMoveShakeAndApproach)
{
    Append(animator, 0, {{"MOVE", 0, 1000, "10,20,30"}, {"APPROACH", 0, 1000, "-40,8,2"}});
    animator.output->moveToStart[0] = 5.0f; // a MOVETO start left from before is cleared by the reset
    // The animator is already idle, so this returns without resetting anything; the explicit
    // ResetOutputs is what clears the start.
    animator.SetStateAndRestart(kAnimatorIdle + 0);
    animator.ResetOutputs();
    EXPECT_EQ(animator.output->moveToStart[0], 0.0f);
    animator.SetStateAndRestart(kAnimatorIntro);
    Frame(animator, 250 * kFrameMs);
    AnimatorArray array;
    array.animators[array.count++] = &animator;
    const KoMathVPU::Vector4 p = Position(array, 0.0f, 0.0f);
    // At a quarter of the time the move has covered 2.5 of its 10, while the approach still has
    // three quarters of its -40 left, so -30.
    EXPECT_FLOAT_EQ(p.x, 2.5f - 30.0f);
    // The other two axes work the same way: 20 * 0.25 with 8 * 0.75, and 30 * 0.25 with 2 * 0.75.
    EXPECT_FLOAT_EQ(p.y, 5.0f + 6.0f);
    EXPECT_FLOAT_EQ(p.z, 7.5f + 1.5f);
}

namespace
{
// An element's shader parameter list as Pixelate sees it: up to `room` blocks of its own.
struct BlockList final : PixelateBlocks
{
    UIShaderParameterBlock* Find(uint8_t tag) override
    {
        // A component count of 0 marks a block as disabled, and such a block is passed over even
        // when its tag matches.
        for (uint32_t i = 0; i < count; ++i)
            if (blocks[i].constantTag == tag && blocks[i].componentCount != 0)
                return &blocks[i];
        return nullptr;
    }
    UIShaderParameterBlock* Add() override
    {
        // Counts refused requests as well, so a test can tell a full list from one that was never
        // asked.
        ++adds;
        return count < room ? &blocks[count++] : nullptr;
    }
    UIShaderParameterBlock blocks[8] = {};
    uint32_t count = 0;
    // Lowered by a test to play a full list. It must not go above the size of the array.
    uint32_t room = 8;
    uint32_t adds = 0;
};
} // namespace

TEST_F(AnimatorFixture, PixelateWritesItsAmountIntoTheZBlockAndSwitchesTheStyle)
{
    // The move in front shows that other kinds are skipped, and the second PIXELATE, with 8, must
    // have no effect on the amount.
    Append(animator, 0, {{"MOVE", 0, 1000, "1,1"}, {"PIXELATE", 0, 1000, "40,IN"}, {"PIXELATE", 0, 1000, "8"}});
    AnimatorArray array;
    array.animators[array.count++] = &animator;
    BlockList list;
    // Begins at another style, so that a change to 11, or the lack of one, can be seen.
    uint32_t style = 10;
    EXPECT_FALSE(Pixelate(array, style, list)) << "an idle animator writes nothing";
    EXPECT_EQ(list.adds, 0u);

    animator.SetStateAndRestart(kAnimatorIntro);
    Frame(animator, 500 * kFrameMs);
    EXPECT_TRUE(Pixelate(array, style, list));
    EXPECT_EQ(style, 11u);
    ASSERT_EQ(list.count, 1u);
    const UIShaderParameterBlock& b = list.blocks[0];
    EXPECT_FLOAT_EQ(b.value.x, 20.0f) << "IN: 40 x (1 - 0.5), only the first PIXELATE";
    EXPECT_EQ(b.value.y, 0.0f);
    EXPECT_EQ(b.componentCount, 1);
    EXPECT_EQ(b.constantTag, 90);
    EXPECT_EQ(b.firstComponent, 0);
    EXPECT_EQ(b.techniqueIndex, 1) << "technique 11";

    // The enabled entry is reused, written whole again (its other words were changed meanwhile);
    // a disabled one of the same tag is not.
    Frame(animator, 250 * kFrameMs);
    style = 10;
    // Fills the block with values that Pixelate must replace. The component count stays above 0,
    // so Find still returns this block.
    list.blocks[0].value = {7.0f, 7.0f, 7.0f, 7.0f};
    list.blocks[0].firstComponent = 3;
    list.blocks[0].techniqueIndex = 6;
    list.blocks[0].componentCount = 4;
    EXPECT_TRUE(Pixelate(array, style, list));
    EXPECT_EQ(style, 11u) << "the style switches on the reused block too";
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(list.adds, 1u) << "nothing added for the reuse";
    // At 0.75 of the time the amount is 40 * (1 - 0.75) = 10.
    EXPECT_FLOAT_EQ(list.blocks[0].value.x, 10.0f);
    EXPECT_EQ(list.blocks[0].value.y, 0.0f);
    EXPECT_EQ(list.blocks[0].value.w, 0.0f);
    EXPECT_EQ(list.blocks[0].componentCount, 1);
    EXPECT_EQ(list.blocks[0].constantTag, 90);
    EXPECT_EQ(list.blocks[0].firstComponent, 0);
    EXPECT_EQ(list.blocks[0].techniqueIndex, 1);
    // Disabling the block makes Find return null, so the next call has to add a second one.
    list.blocks[0].componentCount = 0;
    style = 10;
    EXPECT_TRUE(Pixelate(array, style, list));
    EXPECT_EQ(style, 11u);
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(list.adds, 2u);
    EXPECT_EQ(list.blocks[0].componentCount, 0) << "the disabled block is left alone";
    EXPECT_FLOAT_EQ(list.blocks[1].value.x, 10.0f);
    EXPECT_EQ(list.blocks[1].componentCount, 1);
    EXPECT_EQ(list.blocks[1].constantTag, 90);
    EXPECT_EQ(list.blocks[1].techniqueIndex, 1);
}

TEST_F(AnimatorFixture, PixelateFollowsTheParentAndAFullListWritesNothing)
{
    // The child's own animator stays idle, so whatever is written comes from the parent.
    ASSERT_TRUE(other.InitBase(&heap, true, false, false));
    Append(animator, 0, {{"PIXELATE", 0, 1000, "40"}});
    animator.SetStateAndRestart(kAnimatorIntro);
    Frame(animator, 250 * kFrameMs);
    AnimatorArray parent;
    parent.animators[parent.count++] = &animator;
    AnimatorArray child;
    child.animators[child.count++] = &other;
    child.parent = &parent;
    BlockList list;
    uint32_t style = 12;
    EXPECT_TRUE(Pixelate(child, style, list));
    EXPECT_EQ(style, 11u);
    ASSERT_EQ(list.count, 1u);
    EXPECT_FLOAT_EQ(list.blocks[0].value.x, 10.0f) << "40 x 0.25";

    BlockList full;
    // With no room Add is asked once and refuses, and the style must then keep its 12, since it
    // may change just together with a written block.
    full.room = 0;
    style = 12;
    EXPECT_FALSE(Pixelate(child, style, full));
    EXPECT_EQ(style, 12u);
    EXPECT_EQ(full.adds, 1u);
}

TEST_F(AnimatorFixture, QueriesCombineEveryPlayingAnimatorOfAnArray)
{
    ASSERT_TRUE(other.InitBase(&heap, true, false, false));
    Append(animator, 0, {{"PLAYSOUND", 0, 1000, "7"}, {"TINT", 0, 200, "TO"}, {"TINT", 0, 200, "TO"}});
    Append(other, 0, {{"PLAYSOUND", 0, 1000, "9"}});
    // The casts follow the order of the rows: effect 0 is the sound and the tints are effects 1
    // and 2. Their targets differ so that the order of blending shows in the result.
    static_cast<TintEffect*>(animator.lists[0]->effects[1])->target = 0xFF0000FFu;
    static_cast<TintEffect*>(animator.lists[0]->effects[2])->target = 0xFFFF0000u;
    animator.SetStateAndRestart(kAnimatorIntro);
    other.SetStateAndRestart(kAnimatorIntro);
    Frame(animator, 100 * kFrameMs);
    Frame(other, 100 * kFrameMs);
    AnimatorArray array;
    array.animators[array.count++] = &animator;
    array.animators[array.count++] = &other;
    EffectSoundRequestList sounds;
    SoundRequests(array, sounds);
    ASSERT_EQ(sounds.count, 2u);
    EXPECT_EQ(sounds.requests[0].sound, 7u);
    EXPECT_EQ(sounds.requests[1].sound, 9u);
    // Half way to the first target, then half way from there to the second.
    EXPECT_EQ(animator.CurrentColour(0xFFFFFFFFu), 0xFFBF3F7Fu);

    // The results are written by hand, because Scale multiplies whatever the output blocks hold
    // and evaluates nothing. The values differ per axis, so a mixed-up axis or a missed factor
    // would show: 2 * 1.5 = 3 for x and 3 * 2 * 0.5 * 4 = 12 for y.
    AnimationOutput& a = *animator.output;
    AnimationOutput& b = *other.output;
    a.scaleResult[0] = 2.0f;
    a.scaleResult[1] = 3.0f;
    a.scaleXY[0] = 1.0f;
    a.scaleXY[1] = 0.5f;
    b.scaleResult[0] = 1.0f;
    b.scaleResult[1] = 2.0f;
    b.scaleXY[0] = 1.5f;
    b.scaleXY[1] = 4.0f;
    float x = 0.0f, y = 0.0f;
    Scale(array, x, y);
    EXPECT_FLOAT_EQ(x, 2.0f * 1.5f);
    EXPECT_FLOAT_EQ(y, 3.0f * 2.0f * 0.5f * 4.0f);
}
