/*
 * Checks that a cached bound value resolves its path, reads live data through that resolution, and
 * gives up cleanly when there is no usable path. SetPath decides whether a path is cached, and
 * Read reports failure by its result and leaves the output alone.
 */
#include "ui/runtime/animation/bound_value.h"

#include <gtest/gtest.h>

#include "resource/binding/binding_test_fixture.h"

using DovUIAnimation::CachedBoundValue;

TEST(CachedBoundValue, ColoursAndFloatsReadThroughTheCache)
{
    BindingTest::Fixture f;
    f.sample.u32 = 0xFF00BBFFu;
    f.sample.flt = 2.5f;
    DovBinding::BindingPath colours = f.Path("Sample.U32");
    DovBinding::BindingPath floats = f.Path("Sample.Float");
    CachedBoundValue colour;
    colour.SetPath(&colours);
    EXPECT_EQ(colour.cachedPath, &colours);
    uint32_t c = 0;
    ASSERT_TRUE(colour.Read(&f.manager, c));
    EXPECT_EQ(c, 0xFF00BBFFu);
    // Read again through the cached resolution.
    f.sample.u32 = 0x11223344u;
    // The cache holds where the value lives and not the value, so the changed sample must show
    // through.
    ASSERT_TRUE(colour.Read(&f.manager, c));
    EXPECT_EQ(c, 0x11223344u);
    EXPECT_EQ(colour.cachedPath, &colours);

    CachedBoundValue number;
    number.SetPath(&floats);
    float v = 0.0f;
    ASSERT_TRUE(number.Read(&f.manager, v));
    EXPECT_EQ(v, 2.5f);
}

TEST(CachedBoundValue, NoPathOrNoComponentsReadsNothing)
{
    BindingTest::Fixture f;
    CachedBoundValue none;
    // The output starts at 7 so that a failed Read which wrote to it would be noticed.
    uint32_t c = 7;
    EXPECT_FALSE(none.Read(&f.manager, c));
    EXPECT_EQ(c, 7u);
    DovBinding::BindingPath broken;
    broken.componentCount = 0;
    CachedBoundValue empty;
    empty.SetPath(&broken);
    EXPECT_EQ(empty.path, &broken);
    // The path itself is remembered even without components, but it is not cached, and Read then
    // fails.
    EXPECT_EQ(empty.cachedPath, nullptr);
    EXPECT_FALSE(empty.Read(&f.manager, c));
    EXPECT_EQ(c, 7u);
    float v = 1.5f;
    EXPECT_FALSE(empty.Read(&f.manager, v));
    EXPECT_EQ(v, 1.5f);

    // A record that held a resolved path forgets it for a path without components.
    DovBinding::BindingPath good = f.Path("Sample.U32");
    CachedBoundValue reused;
    reused.SetPath(&good);
    ASSERT_EQ(reused.cachedPath, &good);
    // The old resolution must go. Otherwise Read would keep returning the value of the earlier
    // path.
    reused.SetPath(&broken);
    EXPECT_EQ(reused.cachedPath, nullptr);
    EXPECT_EQ(reused.node, nullptr);
    EXPECT_FALSE(reused.Read(&f.manager, c));
    EXPECT_EQ(c, 7u);
}
