/*
 * Checks the rest-value read bit by bit and the three clears by which fields they zero and which
 * they keep. The inputs are non-zero before each clear, so a zero afterwards has to come from the
 * clear itself. Each test builds its own records and depends on no other.
 */
#include "vehicle/vehicle_small_states.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// Copies the bits with memcpy, because the lanes carry an integer word and a float compare would
// also take -0 for 0.
uint32_t Bits(float f)
{
    uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}
} // namespace

TEST(VehicleSmallStates, TheValueWhenAtRestNeedsEveryLaneOfTheRestVectorWithinTheEpsilon)
{
    VehicleRestValue object;
    object.head = 0xAAAAAAAAu;
    object.value = 0x12345678u;
    // Both signs of the limit itself and a negative zero still count as rest: the compare is
    // inclusive and works on the magnitude.
    object.rest = KoMathVPU::Vector4{1.1920929e-7f, -1.1920929e-7f, 0.0f, -0.0f};
    KoMathVPU::Vector4 out{};
    object.GetValueWhenAtRest(out);
    EXPECT_EQ(Bits(out.x), 0x12345678u) << "the word after the head, not the head";
    EXPECT_EQ(Bits(out.y), 0x12345678u);
    EXPECT_EQ(Bits(out.z), 0x12345678u);
    EXPECT_EQ(Bits(out.w), 0x12345678u);

    // Any one lane past the epsilon, w included: zero in all lanes.
    for (int lane = 0; lane < 4; ++lane)
    {
        VehicleRestValue moving = object;
        // The next float past the epsilon, either sign.
        const float past = std::nextafter(1.1920929e-7f, 1.0f);
        (&moving.rest.x)[lane] = lane % 2 ? -past : past;
        // Starts from ones, so a call that left out untouched would fail the zero check.
        out = KoMathVPU::Vector4{1, 1, 1, 1};
        moving.GetValueWhenAtRest(out);
        EXPECT_EQ(Bits(out.x) | Bits(out.y) | Bits(out.z) | Bits(out.w), 0u) << lane;
    }
}

TEST(VehicleSmallStates, AFreshRecordIsAtRestWithAZeroWord)
{
    const VehicleRestValue fresh;
    KoMathVPU::Vector4 out{1, 1, 1, 1};
    fresh.GetValueWhenAtRest(out);
    EXPECT_EQ(Bits(out.x) | Bits(out.y) | Bits(out.z) | Bits(out.w), 0u);
}

TEST(VehicleSmallStates, TheThreeClearsZeroTheirFieldsAndKeepTheOthers)
{
    VehicleSubModelState96 state;
    // x runs from 1 to 6, so a kept vector also shows that it stayed in its own place.
    for (int i = 0; i < 6; ++i)
        state.vectors[i] = KoMathVPU::Vector4{float(i + 1), 1, 1, 1};
    state.ClearSubModelState96();
    const float expected[6] = {1, 0, 0, 4, 5, 0};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(state.vectors[i].x, expected[i]) << i;
        EXPECT_EQ(state.vectors[i].w, expected[i] == 0 ? 0.0f : 1.0f) << i;
    }

    VehicleVector64 four;
    for (KoMathVPU::Vector4& v : four.vectors)
        v = KoMathVPU::Vector4{3, 3, 3, 3};
    four.ClearVector64();
    for (const KoMathVPU::Vector4& v : four.vectors)
        EXPECT_EQ(v.x + v.y + v.z + v.w, 0.0f);

    VehicleSubModelState32 small;
    small.word = 7;
    small.vector = KoMathVPU::Vector4{1, 2, 3, 4};
    small.ClearSubModelState32();
    EXPECT_EQ(small.word, 0u);
    EXPECT_EQ(small.vector.x + small.vector.y + small.vector.z + small.vector.w, 0.0f);
}
