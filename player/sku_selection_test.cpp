/*
 * Checks that SkuSelection holds a request back until Commit, and that the two getters pass on
 * what SkuConfig answers.
 */
#include "player/sku_selection.h"

#include "app/platform/sku_config.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
TEST(SkuSelectionTest, InitSetsNothingAndZeroesTheRequests)
{
    SkuSelection s;
    // The 0xEE fill makes a field that Init left alone show up as a wrong value.
    std::memset(&s, 0xEE, sizeof(s));
    s.Init();
    EXPECT_EQ(s.currentLanguage, 14u);
    EXPECT_EQ(s.currentRegion, 6u);
    EXPECT_EQ(s.requestedLanguage, 0u);
    EXPECT_EQ(s.requestedRegion, 0u);
    // The first commit copies defined values, not what the memory held before.
    s.Commit();
    EXPECT_EQ(s.currentLanguage, 0u);
    EXPECT_EQ(s.currentRegion, 0u);
}

TEST(SkuSelectionTest, CommitTakesRequestsThatDiffer)
{
    SkuSelection s;
    s.Init();
    // Equal to the current region, so the commits below must leave it at 6.
    s.requestedRegion = 6;
    s.requestedLanguage = 14;
    s.RequestLanguage(3);
    s.Commit();
    EXPECT_EQ(s.currentLanguage, 3u);
    EXPECT_EQ(s.currentRegion, 6u);
    s.Commit();
    EXPECT_EQ(s.currentLanguage, 3u);
    EXPECT_EQ(s.currentRegion, 6u);
    s.RequestRegion(2);
    EXPECT_EQ(s.currentRegion, 6u); // not before the commit
    s.Commit();
    EXPECT_EQ(s.currentRegion, 2u);
    EXPECT_EQ(s.currentLanguage, 3u);
}

TEST(SkuSelectionTest, SkuForwardsToTheConfiguration)
{
    SkuConfig::SetRegionForTests(4);
    EXPECT_EQ(GetSkuRegion(), 4u);
    EXPECT_EQ(GetSkuLanguage(), SkuConfig::GetLanguage());
    // The cast turns this value into 0xFFFFFFFF, which is not the 6 that SkuSelection uses for no
    // region.
    SkuConfig::SetRegionForTests(SkuConfig::kNoRegion);
    EXPECT_EQ(GetSkuRegion(), 0xFFFFFFFFu);
}
} // namespace
