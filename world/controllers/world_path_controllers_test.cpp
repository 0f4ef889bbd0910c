/*
 * Tests two controllers that move world objects: one loops an animation, the other follows a path.
 * Each test writes an instance into a raw data block, makes a controller from it, calls Start and
 * then Update, and checks the controller's fields or the owner's transform. Time of day, the drawn
 * flag and the clock are reached through pointers in the shared context, so a test can change them
 * after the controller exists. The instance bytes must be written before Make wherever a test
 * relies on what creation reads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/time/game_clock.h"
#include "world/controllers/world_controller_test_block.h"
#include "world/controllers/world_motion_controllers.h"

namespace world_path_controllers_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using world_controller_test::DataBlock;

// The heap the controllers come from; they are given back when the test ends.
class MotionTest : public ::testing::Test
{
protected:
    // The owner rests at (10, 0, 0) rather than at the origin, so a test can tell a restored or
    // carried rest position (x = 10) from a transform that was merely cleared or written in world
    // space (x = 0).
    MotionTest()
    {
        owner.Initialise(4242);
        owner.transform = Matrix44{{{1.0f, 0.0f, 0.0f, 0.0f},
                                    {0.0f, 1.0f, 0.0f, 0.0f},
                                    {0.0f, 0.0f, 1.0f, 0.0f},
                                    {10.0f, 0.0f, 0.0f, 1.0f}}};
        clock.running = 1;
        context.timeOfDay = &timeOfDay;
        // The controllers read this flag as "this sub-step is drawn". While it is false, Update
        // gathers its time and returns false; the next update with it true spends all that was
        // gathered.
        context.clockPaused = &drawn;
        context.simClock = &clock;
    }
    template <class T> T* Keep(T* c) { return controllers.Keep(c); }

    world_controller_test::ControllerHeap controllers;
    // Bound to a member of controllers, so controllers has to stay declared above it.
    MemoryHeap& heap = controllers.heap;
    WorldEntity owner;
    WorldControllerContext context;
    // Seconds since midnight. Noon lies inside the default 8 to 20 window, and outside the 20 to
    // 22 window that a path test uses to make its definitions ineligible.
    float timeOfDay = 12.0f * 3600.0f;
    bool drawn = true;
    GameClock clock;
    DataBlock data;
};

// --- Animated objects -----------------------------------------------------------------------------

class AnimatedObject : public MotionTest
{
protected:
    static constexpr uint32_t kInstanceAt = 0;
    static constexpr uint32_t kAnimationAt = 256;

    // Eleven keys at ten keys a second: one second of loop.
    AnimatedObject()
    {
        DovResource::THandle animation = data.Handle(kAnimationAt);
        data.Put(kInstanceAt + AnimatedObjectController::kAnimationAt, animation);
        data.Put(kAnimationAt + AnimatedObjectController::kKeyRateAt, 10.0f);
        data.Put(kAnimationAt + AnimatedObjectController::kKeyStrideAt, uint32_t(16));
        data.Put(kAnimationAt + AnimatedObjectController::kKeysAt, uint32_t(11));
        SetHours(8, 20);
        data.Put(kInstanceAt + AnimatedObjectController::kProbabilityAt, 1.0f);
        // With the flag set, a probability of 1 and noon inside 8 to 20, a controller made from
        // the untouched fixture has its start flag on. A test then needs to change just the one
        // condition it is about.
        data.At(kInstanceAt)[AnimatedObjectController::kStartFlagAt] = 1;
    }
    void SetHours(uint32_t start, uint32_t end)
    {
        data.Put(kInstanceAt + AnimatedObjectController::kStartHourAt, start);
        data.Put(kInstanceAt + AnimatedObjectController::kEndHourAt, end);
    }
    AnimatedObjectController* Make()
    {
        return Keep(AnimatedObjectController::Create(heap, data.Ref(272012, kInstanceAt), &owner, &context));
    }
};

// The window is start <= hour < end: 8.0 passes and 20.0 fails with 8-20. With 22-6 the hour 23
// passes the first comparison but fails 23 < 6. The two extreme probabilities make the result
// independent of the roll: 1 lets it through and 0 blocks it.
TEST_F(AnimatedObject, StartsByTriggerOnlyInsideItsHoursAndWhenItsChanceComesUp)
{
    struct Case
    {
        float hour;
        uint32_t start, end;
        float probability;
        uint8_t expected;
    } cases[] = {
        {12.5f, 8, 20, 1.0f, 1}, {8.0f, 8, 20, 1.0f, 1},  {20.0f, 8, 20, 1.0f, 0}, // the end hour is out
        {7.9f, 8, 20, 1.0f, 0},  {12.0f, 8, 20, 0.0f, 0}, {23.0f, 22, 6, 1.0f, 0}, // no wrap past midnight
    };
    for (const Case& k : cases)
    {
        timeOfDay = k.hour * 3600.0f;
        SetHours(k.start, k.end);
        data.Put(kInstanceAt + AnimatedObjectController::kProbabilityAt, k.probability);
        AnimatedObjectController* c = Make();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetStartFlag(), k.expected) << k.hour << " " << k.start << "-" << k.end;
    }
    // The roll is that of the clock's seconds plus the object's id, two steps on.
    clock.timeUs = 5000000;
    ShakeRandom roll;
    // The clock stands at 5,000,000 microseconds, so the seed is 5 + 4242 = 4247. Rebuilding the
    // same generator here gives the exact roll to place the probability against.
    roll.Seed(5 + 4242);
    const float r = roll.delayLine[0] - 1.0f;
    // A hair above the roll starts the object, while a probability equal to the roll, tried below,
    // does not. The comparison is therefore strict, which is also why a probability of 0 can never
    // start one.
    data.Put(kInstanceAt + AnimatedObjectController::kProbabilityAt, r + 1e-3f);
    timeOfDay = 12.0f * 3600.0f;
    SetHours(8, 20);
    EXPECT_EQ(Make()->GetStartFlag(), 1);
    data.Put(kInstanceAt + AnimatedObjectController::kProbabilityAt, r);
    EXPECT_EQ(Make()->GetStartFlag(), 0);
}

TEST_F(AnimatedObject, TwoObjectsOfOneKindStartAtDifferentTimesOfTheirLoop)
{
    // Both controllers share the owner, the data and the clock, so nothing in those inputs
    // separates them. The differing loop times must come from somewhere else, or rows of equal
    // objects would move in step.
    AnimatedObjectController* a = Make();
    AnimatedObjectController* b = Make();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    a->Start();
    b->Start();
    EXPECT_FLOAT_EQ(a->cursor.secondsPerKey, 0.1f);
    EXPECT_FLOAT_EQ(a->cursor.end, 1.0f) << "(11 - 1) keys of 0.1 s";
    EXPECT_GE(a->cursor.time, 0.0f);
    EXPECT_LE(a->cursor.time, 1.0f);
    EXPECT_NE(a->cursor.time, b->cursor.time);
}

TEST_F(AnimatedObject, PerPartObjectsPublishSixtyIdentityPartMatricesAsOutputKindTwo)
{
    data.At(kInstanceAt)[AnimatedObjectController::kPerPartAt] = 1;
    AnimatedObjectController* c = Make();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->outputKind, 2u);
    EXPECT_EQ(c->output, static_cast<void*>(c->partMatrices));
    // Sixty parts of three four-float rows, 48 bytes each, make 2880 bytes. The output points into
    // the controller itself, so it must not be used after the controller is gone.
    EXPECT_EQ(c->outputBytes, 60u * 48u);
    for (const auto& part : c->partMatrices)
    {
        EXPECT_EQ(part[0].x, 1.0f);
        EXPECT_EQ(part[1].y, 1.0f);
        EXPECT_EQ(part[2].z, 1.0f);
        EXPECT_EQ(part[0].w, 0.0f);
    }
    c->Start();
    EXPECT_TRUE(c->Update(0.016f));
    // The rest pose's part matrices, transposed: the position in the fourth lanes.
    EXPECT_EQ(c->partMatrices[59][0].x, 1.0f);
    EXPECT_EQ(c->partMatrices[59][2].w, 0.0f);
    // A whole-object animation leaves the object at its rest transform under the rest pose.
    data.At(kInstanceAt)[AnimatedObjectController::kPerPartAt] = 0;
    AnimatedObjectController* whole = Make();
    EXPECT_EQ(whole->outputKind, 0u);
    whole->Start();
    // Moved after Start on purpose: the update must overwrite the transform from the rest
    // transform taken earlier, giving 10 again. Building on the current position would leave 99.
    owner.transform.rows[3].x = 99.0f;
    EXPECT_TRUE(whole->Update(0.016f));
    EXPECT_EQ(owner.transform.rows[3].x, 10.0f);
}

TEST_F(AnimatedObject, RunsOncePerDrawnFrameWithTheWholeTimeAndNotWhileTheClockIsStopped)
{
    AnimatedObjectController* c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    const float t0 = c->cursor.time;
    // The undrawn 0.25 s must not be lost. The next drawn update adds its own 0.25 s and advances
    // by 0.5 s in one go; from 0.7 s that gives 1.2 s, wrapped to 0.2 s.
    drawn = false;
    EXPECT_FALSE(c->Update(0.25f));
    EXPECT_EQ(c->cursor.time, t0);
    drawn = true;
    EXPECT_TRUE(c->Update(0.25f));
    EXPECT_NEAR(c->cursor.time, std::fmod(t0 + 0.5f, 1.0f), 1e-5f) << "both steps, wrapped at the length";
    // A stopped clock: true at once, nothing gathered.
    clock.running = 0;
    const float t1 = c->cursor.time;
    // The result is true here although the clock is stopped, whereas the path follower returns
    // false in the same state. A change that shares this code between the two must keep the
    // difference.
    EXPECT_TRUE(c->Update(0.3f));
    EXPECT_EQ(c->accumulator, 0.0f);
    EXPECT_EQ(c->cursor.time, t1);
}

TEST_F(AnimatedObject, AnimationKeysRunningPastTheirDataGiveNoAnimation)
{
    // At 16 bytes a key this count asks for about 34 GB, and the product does not fit in 32 bits
    // either. The controller must still be created, with a null clip and a zero length, and Update
    // must cope with both.
    data.Put(kAnimationAt + AnimatedObjectController::kKeysAt, uint32_t(0x7FFFFFFF));
    AnimatedObjectController* c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    EXPECT_EQ(c->cursor.clip, nullptr);
    EXPECT_EQ(c->cursor.end, 0.0f);
    EXPECT_TRUE(c->Update(0.1f));
}

// --- Path followers -------------------------------------------------------------------------------

class PathFollower : public MotionTest
{
protected:
    static constexpr uint32_t kInstanceAt = 0;
    // The list holds 4-byte addresses and has the 64 bytes up to the definitions, so there is room
    // for sixteen. The definitions themselves must end before the path at 1024; a test that adds
    // many has to move these offsets.
    static constexpr uint32_t kListAt = 64;
    static constexpr uint32_t kDefinitionsAt = 128;
    static constexpr uint32_t kPathAt = 1024;
    static constexpr uint32_t kPointsAt = 1152;

    // A straight path of 100 m along z, timed 1 s per metre, and `count` definitions on it.
    PathFollower()
    {
        data.Put(kPathAt + offsetof(PathAnimationData, pathLength), 100.0f);
        data.Put(kPathAt + offsetof(PathAnimationData, duration), 100.0f);
        data.Put(kPathAt + offsetof(PathAnimationData, pointCount), uint16_t(2));
        data.Put(kPathAt + offsetof(PathAnimationData, points), data.Address(kPointsAt));
        // Two points of eight floats each, the first at z = 0 and the second at z = 100. As the
        // path is straight along z, the distance travelled can be read directly from the owner's
        // z.
        const float points[16] = {0, 0, 0, 100, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 100, 0};
        data.Put(kPointsAt, points);
        data.At(kInstanceAt)[PathFollowerController::kStartFlagAt] = 1;
        data.Put(kInstanceAt + PathFollowerController::kDefinitionsAt, data.Address(kListAt));
    }
    using D = PathFollowerController::Definition;
    // Appends one definition and its list entry, then rewrites the instance's count, so it can be
    // called repeatedly before Make. The stretch from 10 to 50 serves the clock-synchronised case;
    // an ordinary follower begins at distance 0, as its z of 1 after half a second at 2 m/s shows.
    // World space is the default here, so the owner's rest position does not enter the result.
    void AddDefinition(float speed, float weight, float earliest, float latest, uint8_t always = 0,
                       uint8_t clockSynchronised = 0)
    {
        const uint32_t at = kDefinitionsAt + count * D::kBytes;
        data.Put(at, data.Handle(kPathAt));
        data.Put(at + D::kSpeedAt, speed);
        data.Put(at + D::kWeightAt, weight);
        data.Put(at + D::kEarliestHourAt, earliest);
        data.Put(at + D::kLatestHourAt, latest);
        data.Put(at + D::kStartAt, 10.0f);
        data.Put(at + D::kEndAt, 50.0f);
        data.At(at)[D::kAlwaysAt] = always;
        data.At(at)[D::kClockAt] = clockSynchronised;
        data.At(at)[D::kWorldSpaceAt] = 1;
        data.Put(kListAt + 4 * count, data.Address(at));
        ++count;
        data.Put(kInstanceAt + PathFollowerController::kDefinitionCountAt, count);
    }
    PathFollowerController* Make()
    {
        return Keep(PathFollowerController::Create(heap, data.Ref(332764, kInstanceAt), &owner, &context));
    }
    uint32_t count = 0;
};

TEST_F(PathFollower, WithNoEligibleDefinitionItTakesTheFirst)
{
    // It is noon, so neither definition is open. The follower still has to end up on a path, and
    // it falls back to index 0.
    AddDefinition(2.0f, 1.0f, 20.0f, 22.0f);
    AddDefinition(2.0f, 1.0f, 20.0f, 22.0f);
    PathFollowerController* c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    EXPECT_EQ(c->current, 0);
    EXPECT_EQ(c->path.lengths.sampleCount, 64u) << "sixteen 16-byte entries";
}

TEST_F(PathFollower, ChoosesByWeightAmongTheEligibleAndAfterAPathOnlyTheAlwaysEligible)
{
    AddDefinition(2.0f, 0.0f, 0.0f, 24.0f);
    AddDefinition(2.0f, 1.0f, 0.0f, 24.0f);
    AddDefinition(30.0f, 1.0f, 0.0f, 24.0f, 1);
    PathFollowerController* c = Make();
    ASSERT_NE(c, nullptr);
    // The choice is a draw, so it is repeated: a single Start could miss the zero-weight
    // definition by luck.
    for (int i = 0; i < 8; ++i)
    {
        c->Start();
        EXPECT_NE(c->current, 0) << "weight 0 is never chosen";
    }
    // After a finished path only the always-eligible third is open.
    c->current = 1;
    // At 99 m with 2 m/s, one second leads to 101 m, past the 100 m path, so this update must
    // choose again. Setting current by hand is harmless because the definitions all share one
    // path, and it removes any dependence on the last draw.
    c->distance = 99.0f;
    EXPECT_TRUE(c->Update(1.0f));
    EXPECT_EQ(c->current, 2);
}

TEST_F(PathFollower, MovesAlongThePathAndGivesTheObjectItsVelocity)
{
    AddDefinition(2.0f, 1.0f, 0.0f, 24.0f);
    PathFollowerController* c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    EXPECT_TRUE(c->Update(0.5f));
    EXPECT_NEAR(owner.transform.rows[3].z, 1.0f, 1e-4f);
    EXPECT_TRUE(c->Update(0.5f));
    EXPECT_NEAR(owner.transform.rows[3].z, 2.0f, 1e-4f);
    // Velocity is the distance moved over the time spent: from z = 1 to z = 2 in 0.5 s gives 2.
    EXPECT_NEAR(owner.velocity.z, 2.0f, 1e-3f);
    // Not the drawn sub-step: nothing moves, the time waits.
    drawn = false;
    EXPECT_FALSE(c->Update(0.5f));
    EXPECT_NEAR(owner.transform.rows[3].z, 2.0f, 1e-4f);
    drawn = true;
    // A zero step still moves the object 1 m, because the 0.5 s gathered while undrawn is spent
    // now.
    EXPECT_TRUE(c->Update(0.0f));
    EXPECT_NEAR(owner.transform.rows[3].z, 3.0f, 1e-4f);
    // A drawn frame with no time gives no velocity rather than a division by zero.
    EXPECT_TRUE(c->Update(0.0f));
    EXPECT_TRUE(std::isfinite(owner.velocity.z));
    EXPECT_NEAR(owner.velocity.z, 2.0f, 1e-3f);
    // A stopped clock: false, nothing gathered.
    clock.running = 0;
    EXPECT_FALSE(c->Update(1.0f));
    EXPECT_EQ(c->accumulator, 0.0f);
}

TEST_F(PathFollower, AClockSynchronisedObjectIsWhereTheClockSaysAfterARestart)
{
    // Period (50 - 10) / 4 = 10 s; at 123.5 s it is 3.5 s in: 10 + 3.5 x 4 = 24.
    AddDefinition(4.0f, 1.0f, 0.0f, 24.0f, 0, 1);
    clock.timeUs = 123500000;
    PathFollowerController* c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    EXPECT_TRUE(c->Update(0.1f));
    EXPECT_NEAR(owner.transform.rows[3].z, 24.0f, 1e-3f);
    // A second controller stands for the restart. It gets a different step, and the owner's z is
    // cleared first, so 24 can come from neither the step nor the earlier result; the clock alone
    // decides.
    PathFollowerController* again = Make();
    again->Start();
    owner.transform.rows[3].z = 0.0f;
    EXPECT_TRUE(again->Update(0.7f));
    EXPECT_NEAR(owner.transform.rows[3].z, 24.0f, 1e-3f);
}

TEST_F(PathFollower, ItsRingStartsFromTheFixedSeedWithTheClockSecondsInItsLowWord)
{
    AddDefinition(2.0f, 1.0f, 0.0f, 24.0f);
    clock.timeUs = 77000000;
    PathFollowerController* c = Make();
    ASSERT_NE(c, nullptr);
    ShakeRandom expected;
    expected.Reset(0x31613979FB637EC0ull);
    // The high word comes from the state after the first reset, not from the seed constant, and
    // the low word becomes the clock's 77 seconds. The second reset then refills the delay line
    // from that mix, so swapping or merging the resets changes every later draw.
    expected.Reset((expected.state & 0xFFFFFFFF00000000ull) | 77u);
    EXPECT_EQ(c->ring.state, expected.state);
    for (uint32_t i = 0; i < ShakeRandom::kSize; ++i)
        EXPECT_EQ(c->ring.delayLine[i], expected.delayLine[i]) << i;
    EXPECT_EQ(c->ring.index, 0u);
}

TEST_F(PathFollower, InObjectSpaceThePathIsCarriedByTheRestTransformAndTheBankTiltsItsFrame)
{
    AddDefinition(2.0f, 1.0f, 0.0f, 24.0f);
    const uint32_t at = kDefinitionsAt;
    data.At(at)[D::kWorldSpaceAt] = 0;
    data.At(at)[D::kPathFrameAt] = 1;
    data.At(at)[D::kBankAt] = 1;
    // 45 degrees with a factor of 2 gives the quarter turn checked below: right becomes up, up
    // becomes minus right, and forward stays along the path.
    data.Put(at + D::kBankAngleAt, 45.0f);
    data.Put(at + D::kBankFactorAt, 2.0f);
    PathFollowerController* c = Make();
    ASSERT_NE(c, nullptr);
    c->Start();
    EXPECT_TRUE(c->Update(1.0f));
    // 2 m along z from the rest position (10, 0, 0), its right axis turned 90 degrees onto up.
    EXPECT_NEAR(owner.transform.rows[3].x, 10.0f, 1e-4f);
    EXPECT_NEAR(owner.transform.rows[3].z, 2.0f, 1e-4f);
    EXPECT_NEAR(owner.transform.rows[0].y, 1.0f, 1e-5f);
    EXPECT_NEAR(owner.transform.rows[1].x, -1.0f, 1e-5f);
    EXPECT_NEAR(owner.transform.rows[2].z, 1.0f, 1e-5f);
}

TEST_F(PathFollower, DefinitionsOutsideTheBlockAreNotRead)
{
    AddDefinition(2.0f, 1.0f, 0.0f, 24.0f);
    // The list entry is replaced by an address far below the block, which must be refused before
    // anything is read through it.
    data.Put(kListAt, uint32_t(16));
    PathFollowerController* c = Make();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetDefinition(0), nullptr);
    // With 4-byte entries, 2^30 of them take 2^32 bytes, which is 0 in 32 bits. A size check done
    // in 32 bits would let this count through.
    data.Put(kInstanceAt + PathFollowerController::kDefinitionCountAt, uint32_t(1u << 30));
    EXPECT_EQ(c->GetDefinition(5), nullptr);
    c->Start();
    // Unlike the case with no eligible definition, there is no readable first one to fall back to,
    // so current stays at -1 and Update has to accept that.
    EXPECT_EQ(c->current, -1);
    EXPECT_FALSE(c->Update(0.1f));
}
} // namespace world_path_controllers_test
