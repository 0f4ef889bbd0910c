#include <gtest/gtest.h>

#include <cmath>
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
TEST(AnimationCursorSetTimeTest, ATimeNoKeyCanPlaceHoldsTheFirstKey)
{
    alignas(4) uint8_t data[4 + 4 * 16] = {};
    const uint32_t keys = 4;
    std::memcpy(data, &keys, sizeof keys);
    AnimationCursor cursor;
    cursor.data = data;
    cursor.stride = 16;
    cursor.secondsPerKey = 0.5f;
    cursor.SetTime(1.25f);
    EXPECT_EQ(cursor.keyIndex, 2u);
    EXPECT_EQ(cursor.nextIndex, 3u);
    EXPECT_FLOAT_EQ(cursor.fraction, 0.5f);
    for (float t : {NAN, INFINITY, -INFINITY, 1e30f})
    {
        cursor.SetTime(t);
        EXPECT_EQ(cursor.keyIndex, 0u) << t;
        EXPECT_EQ(cursor.keyA, data + 4) << t;
    }
}
} // namespace animation_cursor_test
