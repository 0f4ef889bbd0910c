#include "app/application/road_surface_links.h"

#include "resource/loader/resource_handle.h"
#include "vehicle/vehicle_road_sound.h"

#include <gtest/gtest.h>

namespace road_surface_links_test
{
TEST(RoadSurfaceLinksTest, TheRoadSoundsAskTheWorldsSurfaceTable)
{
    const RoadSurfaceSource saved = GetRoadSurfaceSource();
    InstallRoadSurfaceSource();
    EXPECT_EQ(GetRoadSurfaceSource().lookup, &LookUpRoadSurface);
    // Without a loaded world every surface has no sound, at the basic tier.
    DovResource::THandle out;
    out.offset = 77;
    uint32_t tier = 9;
    GetRoadSurfaceSource().lookup(GetRoadSurfaceSource().context, 5, false, &out, &tier);
    EXPECT_TRUE(out.IsNull());
    EXPECT_EQ(out.offset, 0u);
    EXPECT_EQ(tier, 0u);
    GetRoadSurfaceSource() = saved;
}
} // namespace road_surface_links_test
