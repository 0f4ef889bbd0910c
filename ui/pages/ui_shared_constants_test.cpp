/*
 * Pins the UI's shared constants to exact values, the default listener record to its 70 raw bytes,
 * and the layout scaling to one point worked out by hand. The tests share no state and need no
 * order.
 */
#include "ui/pages/ui_shared_constants.h"

#include <cstring>
#include <gtest/gtest.h>

namespace ui_shared_constants_test
{
TEST(UISharedConstantsTest, FixedValues)
{
    EXPECT_EQ(DovUI::kTrackAnnouncementMessageId, 232460u);
    EXPECT_EQ(DovUI::kNotificationFeedbackGroupId, 299332u);
    EXPECT_EQ(DovUI::kLayoutSpaceScale.x, 1280.0f);
    EXPECT_EQ(DovUI::kLayoutSpaceScale.y, 720.0f);
    EXPECT_EQ(DovUI::kLayoutSpaceScale.z, 0.0f);
    EXPECT_EQ(DovUI::kLayoutSpaceScale.w, 1280.0f);
    EXPECT_EQ(DovUI::kCloseExitId, DovCore::UniqueId::FromString("CLOSE"));
    EXPECT_NE(DovUI::kCloseExitId, DovCore::UniqueId::FromString("CLOSED"));
}

TEST(UISharedConstantsTest, DefaultListenerBytes)
{
    // The queue copies the record as bytes, so check the bytes, not the fields.
    uint8_t expected[70] = {};
    // Goes to bytes 32 to 35, after the eight zero words and before the slot numbers 0 to 7.
    const int32_t minusOne = -1;
    std::memcpy(expected + 32, &minusOne, 4);
    for (uint32_t i = 0; i < 8; ++i)
        std::memcpy(expected + 36 + 4 * i, &i, 4);
    expected[68] = 1;
    expected[69] = 0;
    uint8_t actual[70];
    std::memcpy(actual, &DovUI::kDefaultUIMessageContext, 70);
    for (int i = 0; i < 70; ++i)
        EXPECT_EQ(actual[i], expected[i]) << "byte " << i;
}

TEST(UISharedConstantsTest, LayoutScaleAppliesLaneByLane)
{
    // 0.25 * 1280 = 320, 0.75 * 720 = 540 and 0.5 * 1280 = 640; the z scale is 0, so 3.0 becomes
    // 0.
    const KoMathVPU::Vector4 p = DovUI::ScaleToLayoutSpace({0.25f, 0.75f, 3.0f, 0.5f});
    EXPECT_EQ(p.x, 320.0f);
    EXPECT_EQ(p.y, 540.0f);
    EXPECT_EQ(p.z, 0.0f);
    EXPECT_EQ(p.w, 640.0f);
}
} // namespace ui_shared_constants_test
