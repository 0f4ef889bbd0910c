/*
 * Checks that marks become per-frame counts, that the report line pairs each name with its own
 * count, and that marks from several threads are kept. Each test uses a totals object of its own
 * instead of the program-wide one, so counts cannot leak from one test into another.
 */
#include "effects/effect_run_totals.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

// A pass that draws several times in a frame counts that frame once; a frame without its mark adds
// nothing; the marks start empty again after each frame.
TEST(EffectRunTotals, EachPassCountsTheFramesItDrewIn)
{
    EffectRunTotals t;
    // A run's first frame, with nothing drawn yet, counts for no pass.
    t.EndFrame();
    for (uint32_t i = 0; i < uint32_t(EffectPass::Count); ++i)
        EXPECT_EQ(t.Frames(EffectPass(i)), 0u) << "pass " << i;
    t.Mark(EffectPass::Bloom);
    t.Mark(EffectPass::Bloom);
    t.Mark(EffectPass::Glow);
    t.EndFrame();
    t.Mark(EffectPass::Bloom);
    t.Mark(EffectPass::Headlight);
    t.EndFrame();
    t.EndFrame();
    // This mark stays pending past the checks that follow, to show that the counts move only in
    // EndFrame.
    t.Mark(EffectPass::MeshParticles);
    // Bloom was marked twice in the first frame and once in the second, which makes two frames and
    // not three.
    EXPECT_EQ(t.Frames(EffectPass::Bloom), 2u);
    EXPECT_EQ(t.Frames(EffectPass::Glow), 1u);
    EXPECT_EQ(t.Frames(EffectPass::Headlight), 1u);
    EXPECT_EQ(t.Frames(EffectPass::Exposure), 0u);
    EXPECT_EQ(t.Frames(EffectPass::MeshParticles), 0u) << "not until its frame ends";
    t.EndFrame();
    EXPECT_EQ(t.Frames(EffectPass::MeshParticles), 1u);
    EXPECT_EQ(t.marks, 0u);
}

TEST(EffectRunTotals, TheLineNamesEveryPassInOrder)
{
    EffectRunTotals t;
    // Every count is different, so two swapped arguments in the formatting call would change the
    // line.
    const uint64_t n[] = {20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    // Adding a pass stops the build here until this list, and with it the expected text, is
    // extended.
    static_assert(sizeof n / sizeof n[0] == uint32_t(EffectPass::Count));
    for (uint32_t i = 0; i < uint32_t(EffectPass::Count); ++i)
        t.frames[i] = n[i];
    EXPECT_EQ(DescribeEffectRunTotals(t), "effects: bloom 20, exposure 19, depth of field 18, lit views 17, "
                                          "mesh particles 16, glows 15, headlights 14, headlight projections 13, "
                                          "rotor dust 12, depth fade 11, "
                                          "blurred sprites 10, ribbon trails 9, motion blur 8, parametric volumes 7, "
                                          "shadow maps 6, heat haze 5, point lights 4, lightning 3, sky ambient 2, "
                                          "car ambient 1");
    EXPECT_EQ(DescribeEffectRunTotals(EffectRunTotals{}), "effects: bloom 0, exposure 0, depth of field 0, "
                                                          "lit views 0, mesh particles 0, glows 0, headlights 0, "
                                                          "headlight projections 0, "
                                                          "rotor dust 0, depth fade 0, blurred sprites 0, "
                                                          "ribbon trails 0, motion blur 0, parametric volumes 0, "
                                                          "shadow maps 0, heat haze 0, point lights 0, lightning 0, "
                                                          "sky ambient 0, car ambient 0");
}

// The particle render job marks from its own thread while the main thread marks its passes: every
// mark of the frame counts, each pass once.
TEST(EffectRunTotals, MarksFromOtherThreadsCountInTheirFrame)
{
    EffectRunTotals t;
    std::vector<std::thread> threads;
    // One pass appears twice so that two threads set the same bit at once, while the third sets a
    // neighbouring bit in the same word.
    for (EffectPass p : {EffectPass::BlurredSprites, EffectPass::RibbonTrails, EffectPass::BlurredSprites})
        threads.emplace_back([&t, p] {
            for (int i = 0; i < 1000; ++i)
                t.Mark(p);
        });
    t.Mark(EffectPass::Bloom);
    // All threads must finish before the frame ends; a mark made after EndFrame would count for
    // the next frame and leave the marks nonzero.
    for (std::thread& th : threads)
        th.join();
    t.EndFrame();
    EXPECT_EQ(t.Frames(EffectPass::BlurredSprites), 1u);
    EXPECT_EQ(t.Frames(EffectPass::RibbonTrails), 1u);
    EXPECT_EQ(t.Frames(EffectPass::Bloom), 1u);
    EXPECT_EQ(t.Frames(EffectPass::Glow), 0u);
    EXPECT_EQ(t.marks, 0u);
}
