#include "core/text/string_crc_constant.h"

#include <gtest/gtest.h>

#include "core/text/crc.h"

namespace string_crc_constant_test
{
TEST(StringCrc32ConstantTest, MatchesTheRunTimeHashForEveryLength)
{
    // Lengths 1 to 3 take the short rule; the rest the table walk. High bytes too.
    const char* const texts[] = {"",         "a",        "Pa",      "Tim",       "Page",  "Timer",
                                 "controls", "Controls", "\xC3\xA9t\xE9", "JustChangedPage",
                                 "PageHasFailedDownloads", "renderBlackBackground"};
    for (const char* t : texts)
        EXPECT_EQ(DovCore::StringCrc32Constant(t), StringCrc32(t)) << t;
    EXPECT_EQ(DovCore::StringCrc32Constant(nullptr), 0u);
    static_assert(DovCore::StringCrc32Constant("controls") != DovCore::StringCrc32Constant("Controls"));
}
} // namespace string_crc_constant_test
