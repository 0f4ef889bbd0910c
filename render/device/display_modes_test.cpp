/*
 * Checks the mode lookup, the sort order and the monitor callback with hand-made data, so no
 * device is created. The lookup reads the global capabilities, which its test replaces for a while
 * and then puts back.
 */
#include "render/device/display_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "render/device/capabilities.h"

namespace
{
TEST(DisplayModes, RefreshRateOfTheFirstMatchingEntry)
{
    DisplayModeEntry entries[3] = {{0, 800, 600, 75}, {1, 1024, 768, 60}, {2, 1024, 768, 85}};
    // Saved and restored because entries lives on the stack; left in place, the global would point
    // to dead memory after this test.
    GpuCapabilities saved = gGpuCapabilities;
    gGpuCapabilities.displayModes = entries;
    gGpuCapabilities.displayModeCount = 3;
    EXPECT_EQ(FindDisplayModeRefreshRate(1024, 768), 60u);
    EXPECT_EQ(FindDisplayModeRefreshRate(800, 600), 75u);
    EXPECT_EQ(FindDisplayModeRefreshRate(1280, 720), 0u);
    // The same numbers swapped must not match, which shows that width and height are not mixed up.
    EXPECT_EQ(FindDisplayModeRefreshRate(768, 1024), 0u);
    gGpuCapabilities.displayModeCount = 0;
    EXPECT_EQ(FindDisplayModeRefreshRate(1024, 768), 0u);
    gGpuCapabilities = saved;
}

TEST(DisplayModes, SortOrderIsWidthHeightRefresh)
{
    // The largest 32-bit width must sort last; compared as a signed number it would be -1 and come
    // first.
    std::vector<platform::GraphicsDisplayMode> modes = {{1024, 768, 75, 22},
                                                        {1024, 768, 60, 22},
                                                        {800, 600, 85, 22},
                                                        {1024, 600, 60, 22},
                                                        {0xFFFFFFFFu, 1, 1, 22}};
    std::sort(modes.begin(), modes.end(), CompareDisplayModes);
    const uint32_t want[5][3] = {
        {800, 600, 85}, {1024, 600, 60}, {1024, 768, 60}, {1024, 768, 75}, {0xFFFFFFFFu, 1, 1}};
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(modes[i].width, want[i][0]) << i;
        EXPECT_EQ(modes[i].height, want[i][1]) << i;
        EXPECT_EQ(modes[i].refresh, want[i][2]) << i;
    }
    EXPECT_FALSE(CompareDisplayModes(modes[2], modes[2]));
}

TEST(DisplayModes, MonitorMatchChangesOnlyItsOwnContext)
{
    DirectDrawDeviceSearch search;
    // A recognisable fill makes any byte the callback changes show up in the comparison with
    // before.
    std::memset(&search, 0xCD, sizeof search);
    search.monitor = 0x2000;
    const DirectDrawDeviceSearch before = search;
    platform::DisplayDriverGuid guid;
    std::memset(&guid, 7, sizeof guid);
    EXPECT_EQ(MatchDirectDrawDeviceToMonitor(&guid, "other", "other.drv", &search, 0x1000), 1);
    EXPECT_EQ(std::memcmp(&search, &before, sizeof search), 0);

    // 600 characters do not fit the 512-byte array, so 511 are kept plus the terminator.
    const std::string longName(600, 'n');
    EXPECT_EQ(MatchDirectDrawDeviceToMonitor(nullptr, "primary", longName.c_str(), &search, 0x2000), 1);
    EXPECT_EQ(search.found, 1);
    EXPECT_EQ(std::strlen(search.driverName), 511u);
    EXPECT_EQ(std::memcmp(&search.guid, &before.guid, sizeof guid), 0); // no GUID given: kept
    // A second match overwrites the first: the short name must end where it should, with nothing
    // left of the long one, and the GUID is now taken over.
    EXPECT_EQ(MatchDirectDrawDeviceToMonitor(&guid, "primary", "display.drv", &search, 0x2000), 1);
    EXPECT_STREQ(search.driverName, "display.drv");
    EXPECT_EQ(std::memcmp(&search.guid, &guid, sizeof guid), 0);
}
} // namespace
