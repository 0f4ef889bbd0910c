#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "animation/animation_cursor.h"

namespace animation_cursor_test
{
TEST(AnimationCursorStartTest, EndLiesTheKeysSpanAfterTheStart)
{
    struct Case
    {
        uint32_t keys;
        float secondsPerKey;
        float start;
        float end;
    };
    // Nine keys at 0.25 s span two seconds; one key spans nothing, and neither does data that
    // holds no keys (its count minus one would otherwise wrap).
    const Case cases[] = {{9, 0.25f, 1.5f, 3.5f}, {1, 0.5f, 2.0f, 2.0f}, {0, 0.5f, 2.0f, 2.0f}};
    for (const Case& c : cases)
    {
        alignas(4) uint8_t data[8] = {};
        std::memcpy(data, &c.keys, sizeof(c.keys));
        AnimationCursor cursor;
        cursor.data = data;
        cursor.secondsPerKey = c.secondsPerKey;
        cursor.StartAt(c.start);
        EXPECT_EQ(cursor.time, c.start) << c.keys;
        EXPECT_EQ(cursor.startTime, c.start) << c.keys;
        EXPECT_EQ(cursor.endTime, c.end) << c.keys;
    }
}
} // namespace animation_cursor_test
