/*
 * Picks keys by their remainder modulo 16 to steer where they land: equal remainders force
 * neighbouring slots, a home of 15 forces a wrap to slot 0, and sixteen different homes fill the
 * table. Slot numbers are checked as well as values, so the probe order itself is pinned.
 */
#include "gamelogic/hud/reporter_value_map.h"

#include <gtest/gtest.h>

namespace reporter_value_map_test
{
using Map = ReporterValueMap<float>;

TEST(ReporterValueMap, KeysSharingAHomeTakeTheNextFreeSlots)
{
    Map m;
    m.Reset();
    ASSERT_TRUE(m.Set(3, 1.5f));
    ASSERT_TRUE(m.Set(19, 2.5f));
    ASSERT_TRUE(m.Set(35, 3.5f));
    EXPECT_EQ(m.FindSlot(3), 3);
    EXPECT_EQ(m.FindSlot(19), 4);
    EXPECT_EQ(m.FindSlot(35), 5);
    EXPECT_EQ(*m.Find(35), 3.5f);
    EXPECT_EQ(m.Find(51), nullptr) << "absent: the probe stops at the empty slot 6";
    // Overwriting keeps the slot.
    ASSERT_TRUE(m.Set(19, -4.0f));
    EXPECT_EQ(m.FindSlot(19), 4);
    EXPECT_EQ(*m.Find(19), -4.0f);
    EXPECT_EQ(m.slots[6].key, Map::kEmptyKey);
}

TEST(ReporterValueMap, AProbePastTheEndWrapsToTheStart)
{
    Map m;
    ASSERT_TRUE(m.Set(15, 1.0f));
    ASSERT_TRUE(m.Set(31, 2.0f));
    ASSERT_TRUE(m.Set(47, 3.0f));
    EXPECT_EQ(m.FindSlot(15), 15);
    EXPECT_EQ(m.FindSlot(31), 0) << "the first empty slot before home";
    EXPECT_EQ(m.FindSlot(47), 1);
    EXPECT_EQ(*m.Find(47), 3.0f);
    EXPECT_EQ(m.Find(63), nullptr);
    // A key whose home is taken by a wrapped key probes on from there.
    ASSERT_TRUE(m.Set(16, 9.0f));
    EXPECT_EQ(m.FindSlot(16), 2);
    EXPECT_EQ(*m.Find(16), 9.0f);
}

TEST(ReporterValueMap, AFullMapStoresNothingMoreAndStillAnswers)
{
    Map m;
    // The step of 7 shares no factor with 16, so the sixteen homes all differ and no slot stays
    // empty: 100 lands in slot 4, 107 in 11, 114 in 2.
    for (uint32_t k = 0; k < 16; ++k)
        ASSERT_TRUE(m.Set(k * 7 + 100, float(k)));
    EXPECT_FALSE(m.Set(5000, 1.0f));
    EXPECT_EQ(m.Find(5000), nullptr);
    for (uint32_t k = 0; k < 16; ++k)
    {
        ASSERT_NE(m.Find(k * 7 + 100), nullptr) << k;
        EXPECT_EQ(*m.Find(k * 7 + 100), float(k));
    }
    EXPECT_TRUE(m.Set(107, 42.0f)) << "a stored key is still overwritten";
    EXPECT_EQ(*m.Find(107), 42.0f);
    m.Reset();
    EXPECT_EQ(m.Find(107), nullptr);
    EXPECT_TRUE(m.Set(5000, 1.0f));
}
} // namespace reporter_value_map_test
