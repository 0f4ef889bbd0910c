/*
 * Checks the life of emitter slots: all free at first, taken in index order, refused when full,
 * silenced by Stop and given a new generation by Retire. The tests compare raw handle words and
 * record fields, so they also pin the handle layout and the numeric kind and state values.
 */
#include "effects/effect_emitter_table.h"

#include <gtest/gtest.h>

#include <memory>

namespace emitter_table_tests
{
const KoMathVPU::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
const KoMathVPU::Vector4 kZero = {0, 0, 0, 0};

TEST(EffectEmitterTable, StartsWithEveryWordFree)
{
    // The table holds over 20 KB of records, so the tests keep it on the heap and not on the
    // stack.
    auto table = std::make_unique<EffectEmitterTable>();
    for (uint32_t i = 0; i < 128; ++i)
    {
        EXPECT_EQ(table->handleWords[i], 0xfffu);
        EXPECT_EQ(table->records[i].state, 0);
    }
}

TEST(EffectEmitterTable, CreateTakesTheFirstFreeSlotWithStateThree)
{
    auto table = std::make_unique<EffectEmitterTable>();
    EffectEmitterHandle a = 0, b = 0;
    table->Create(&a, kIdentity, kZero, DovResource::THandle{}, 7);
    table->Create(&b, kIdentity, kZero, DovResource::THandle{}, 8);
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 1u);
    // Alive (1) plus emitting (2).
    EXPECT_EQ(table->records[0].state, 3);
    EXPECT_EQ(table->records[0].kind, 1);
    EXPECT_EQ(table->records[0].callerWord, 7u);
    EXPECT_FLOAT_EQ(table->records[0].body.moving.intensity, 1.0f);
    EXPECT_TRUE(table->IsEmitting(a));
}

TEST(EffectEmitterTable, TheHundredAndTwentyNinthCreateGetsNone)
{
    auto table = std::make_unique<EffectEmitterTable>();
    EffectEmitterHandle h = 0;
    for (uint32_t i = 0; i < 128; ++i)
        table->CreateCone(&h, DovResource::THandle{}, kZero, kZero, i, 0);
    // h is overwritten on each create, so it holds the last of slots 0 to 127.
    EXPECT_EQ(h, 127u);
    table->CreateCone(&h, DovResource::THandle{}, kZero, kZero, 999, 0);
    EXPECT_EQ(h & 0xfffu, 0xfffu);
    EXPECT_FALSE(table->IsEmitting(h));
}

TEST(EffectEmitterTable, RetirementAdvancesTheGenerationSoStaleHandlesFail)
{
    auto table = std::make_unique<EffectEmitterTable>();
    EffectEmitterHandle first = 0, second = 0;
    DovResource::THandle effect{};
    // Nonzero values here and in the caller word make it visible that Retire clears them.
    effect.offset = 44;
    table->Create(&first, kIdentity, kZero, effect, 9);
    table->Retire(0);
    EXPECT_EQ(table->records[0].effect.offset, 0u) << "a retired slot keeps no effect";
    EXPECT_EQ(table->records[0].callerWord, 0u);
    EXPECT_EQ(table->records[0].state, 0);
    // (0 | 0xfff) + 4096
    EXPECT_EQ(table->handleWords[0], 0x1fffu);
    table->Create(&second, kIdentity, kZero, DovResource::THandle{}, 0);
    // Slot 0 is the first free one again: 0x1fff with its index bits replaced by 0 gives 0x1000,
    // which differs from the first handle, 0.
    EXPECT_EQ(second, 0x1000u);
    EXPECT_FALSE(table->IsCurrent(first));
    EXPECT_FALSE(table->IsEmitting(first));
    EXPECT_TRUE(table->IsEmitting(second));
    // Stopping through the stale handle leaves the new owner alone.
    table->Stop(first);
    // Stop returned early, because the slot's word is 0x1000 and the stale handle is 0.
    EXPECT_TRUE(table->IsEmitting(second));
}

TEST(EffectEmitterTable, StopThenIsEmittingInTheSameFrameIsFalse)
{
    auto table = std::make_unique<EffectEmitterTable>();
    EffectEmitterHandle h = 0;
    const KoMathVPU::Vector4 params[3] = {kZero, kZero, kZero};
    table->CreateVehicle(&h, kIdentity, kZero, params, DovResource::THandle{}, 5);
    table->Stop(h);
    // Without Retire the word still equals h; only the cleared alive bit makes IsEmitting false.
    EXPECT_TRUE(table->IsCurrent(h));
    EXPECT_FALSE(table->IsEmitting(h));
    EXPECT_EQ(table->records[0].kind, 0);
    EXPECT_EQ(table->records[0].callerWord, 0u);
}

TEST(EffectEmitterTable, WheelEmitterCarriesTheCallerVectorInTheRowFourthComponents)
{
    auto table = std::make_unique<EffectEmitterTable>();
    EffectEmitterHandle h = 0;
    const KoMathVPU::Vector4 contacts[5] = {};
    // The vector's fourth value, 9, must not show up in the rows; the last row takes the flag
    // instead.
    table->CreateWheel(&h, contacts, kIdentity, kZero, {2, 3, 4, 9}, true, DovResource::THandle{}, 0);
    const auto& t = table->records[0].body.wheel.transform;
    EXPECT_EQ(t.rows[0].w, 2.0f);
    EXPECT_EQ(t.rows[1].w, 3.0f);
    EXPECT_EQ(t.rows[2].w, 4.0f);
    EXPECT_EQ(t.rows[3].w, 1.0f);
    EXPECT_EQ(table->records[0].kind, 3);
}
} // namespace emitter_table_tests
