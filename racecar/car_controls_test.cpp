/*
 * Checks that CarControls::Reset puts the fields back to -1, 1 and zeros, and that Float and Byte
 * find a value by its position in the record.
 */
#include <gtest/gtest.h>

#include "racecar/car_controls.h"

TEST(CarControlsTest, ResetClearsAllButTheKeyAndTheScale)
{
    CarControls c;
    c.controllerKey = 3;
    for (float& v : c.values)
        v = 0.5f;
    c.extraValue = 2.0f;
    c.word = 7;
    c.byte = 9;
    c.scale = 0.25f;
    c.controlSource = CarControls::kSourceRemote;
    c.sirenControl = 6;
    for (uint8_t& f : c.flags)
        f = 1;

    c.Reset();
    EXPECT_EQ(c.controllerKey, -1);
    for (float v : c.values)
        EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(c.extraValue, 0.0f);
    EXPECT_EQ(c.word, 0u);
    EXPECT_EQ(c.byte, 0u);
    EXPECT_EQ(c.scale, 1.0f);
    EXPECT_EQ(c.controlSource, 0u);
    EXPECT_EQ(c.sirenControl, 0u);
    for (uint8_t f : c.flags)
        EXPECT_EQ(f, 0u);
}

TEST(CarControlsTest, FloatsAndBytesByTheirPlaceInTheRecord)
{
    CarControls c;
    for (uint32_t i = 0; i < 5; ++i)
        c.values[i] = float(i + 1);
    c.extraValue = 6.0f;
    for (uint32_t i = 0; i < 6; ++i)
        c.flags[i] = uint8_t(44 + i);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&c);
    // Word 1 is values[0], which holds 1, and word 6 is extraValue; words 0 and 7 read as 0.
    const struct
    {
        uint32_t word;
        float value;
    } floats[] = {{1, 1.0f}, {2, 2.0f}, {4, 4.0f}, {6, 6.0f}, {0, 0.0f}, {7, 0.0f}};
    for (const auto& f : floats)
        EXPECT_EQ(c.Float(f.word), f.value) << f.word;
    // Byte numbers are plain offsets: flags[1] holds 45 and sits at offset 45.
    for (uint32_t n : {45u, 48u, 49u})
    {
        EXPECT_EQ(c.Byte(n), n);
        EXPECT_EQ(raw[n], n);
    }
    // 43 and 50 lie just outside the six flags at 44 to 49.
    EXPECT_EQ(c.Byte(43), 0u);
    EXPECT_EQ(c.Byte(50), 0u);
}
