#include <gtest/gtest.h>

#include "ui/pages/ui_shared_constants.h"
#include "ui/runtime/ui_colour.h"

namespace layout_anchor_test
{
// An element's alignment point in layout units: the grid pivot scaled by the layout space.
TEST(LayoutAnchorTest, AlignmentPointsInLayoutUnits)
{
    const struct
    {
        uint32_t alignment;
        float x, y;
    } cases[] = {{0, 0, 0}, {1, 640, 0}, {2, 1280, 0}, {3, 0, 360}, {4, 640, 360},
                 {5, 1280, 360}, {7, 640, 720}, {8, 1280, 720}, {9, 0, 0}, {0xFFFFFFFFu, 0, 0}};
    for (const auto& c : cases)
    {
        KoMathVPU::Vector4 pivot;
        DovUI::AnchorPivot(pivot, c.alignment);
        const KoMathVPU::Vector4 anchor = DovUI::ScaleToLayoutSpace(pivot);
        EXPECT_EQ(anchor.x, c.x) << c.alignment;
        EXPECT_EQ(anchor.y, c.y) << c.alignment;
        EXPECT_EQ(anchor.z, 0.0f) << c.alignment;
        EXPECT_EQ(anchor.w, 0.0f) << c.alignment;
    }
}
} // namespace layout_anchor_test
