/*
 * Tests the skid trails from posted command to stored strip. The fixture owns one set of handles,
 * a command list, a pool and the slots, and points the global clock at its own. Each test sets the
 * time with At, posts through SkidTrails and calls Apply, after which it inspects slots and
 * buffers directly. Nothing reaches a slot before Apply, so several posts in a row act as one
 * frame.
 */
#include "effects/skid_trails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/time/game_clock.h"

namespace skid_trail_tests
{
using KoMathVPU::Vector4;

class SkidTrailTest : public testing::Test
{
protected:
    void SetUp() override
    {
        handles.Reset();
        commands = std::make_unique<TrailCommandList>();
        commands->Construct();
        pool = std::make_unique<SkidTrailPool>();
        pool->Reset();
        for (SkidTrailSlot& s : slots)
            s.Reset();
        SkidTrails::SetClock(&clock);
    }
    // The clock is a member of the fixture, so the global pointer must be dropped before the
    // fixture is destroyed.
    void TearDown() override { SkidTrails::SetClock(nullptr); }

    // Applies what was posted and starts the next frame's list.
    void Apply()
    {
        SkidTrails::ApplyCommands(*commands, slots, pool.get());
        commands->Clear();
    }
    // Adding a half rounds to the nearest microsecond, so a product just below a whole number
    // isn't cut down by one.
    void At(double seconds) { clock.timeUs = uint64_t(seconds * 1000000.0 + 0.5); }

    GameClock clock;
    SkidTrailHandles handles;
    std::unique_ptr<TrailCommandList> commands;
    std::unique_ptr<SkidTrailPool> pool;
    SkidTrailSlot slots[SkidTrailHandles::kSlots];
    const Vector4 up = {0, 1, 0, 0};
};

TEST_F(SkidTrailTest, StartWidensByHalfAndPointsAreLiftedAlongTheSide)
{
    SkidTrailHandle h = 0;
    At(1.0);
    SkidTrails::Create(&handles, commands.get(), &h, {0, 0, 0, 1}, up, 0.5f, 2.0f, 1);
    EXPECT_EQ(h, 0u);
    Apply();
    const SkidTrailSlot& s = slots[0];
    ASSERT_NE(s.trail, nullptr);
    EXPECT_EQ(s.width, 3.0f);
    EXPECT_EQ(s.trail->width, 3.0f);
    EXPECT_EQ(s.trail->list, 1);
    EXPECT_EQ(s.lastTime, 1.0f);
    const SkidTrailBuffer::Point& p = s.trail->points[0];
    EXPECT_FLOAT_EQ(p.position.y, 0.04f);
    EXPECT_EQ(p.position.w, 0.5f);
    // The first point's side is (1, 0, 0) until a second arrives.
    EXPECT_EQ(p.side.x, 1.0f);
    EXPECT_EQ(p.side.w, 1.0f);
    // 0.02 s after the start is within the 0.05 s limit, so the point joins the same trail.
    At(1.02);
    SkidTrails::AddPoint(&handles, commands.get(), h, {0, 0, 1, 1}, up, 0.5f, 1);
    Apply();
    ASSERT_EQ(s.trail->count, 2);
    // up x forward = (1, 0, 0) after normalising (0, 0, 1).
    EXPECT_FLOAT_EQ(s.trail->points[1].side.x, 1.0f);
    EXPECT_FLOAT_EQ(s.trail->points[0].side.x, 1.0f);
    EXPECT_FLOAT_EQ(s.trail->points[1].side.w, 1.02f);
}

TEST_F(SkidTrailTest, NearPointsAreDroppedAndStraightRunsMoveTheLastPoint)
{
    SkidTrailHandle h = 0;
    At(1.0);
    SkidTrails::Create(&handles, commands.get(), &h, {0, 0, 0, 1}, up, 1.0f, 1.0f, 0);
    const struct
    {
        float z;
        float x;
        uint8_t count;
    } steps[] = {
        {0.15f, 0.0f, 1}, // within 0.2 m: dropped
        {1.0f, 0.0f, 2},  // second point
        {2.0f, 0.0f, 2},  // straight on, under 7.5 m: the last point moves
        {3.0f, 0.05f, 3}, // cosine 0.99875: a bend, added
        {13.0f, 3.0f, 4}, // ten metres: added even when nearly straight
    };
    for (const auto& step : steps)
    {
        // Steps of 0.01 s keep each point within the time limit, so distance and direction alone
        // decide what happens to it.
        At(clock.timeUs / 1e6 + 0.01);
        SkidTrails::AddPoint(&handles, commands.get(), h, {step.x, 0, step.z, 1}, up, 1.0f, 0);
    }
    Apply();
    const SkidTrailBuffer* t = slots[0].trail;
    ASSERT_NE(t, nullptr);
    // The four are the start, the point moved from z = 1 to z = 2, the bend at z = 3 and the far
    // point at z = 13.
    EXPECT_EQ(t->count, 4);
    EXPECT_FLOAT_EQ(t->points[1].position.z, 2.0f);
    EXPECT_FLOAT_EQ(t->points[2].position.x, 0.05f);
}

TEST_F(SkidTrailTest, AGapOrAFullTrailStartsANewOneAndAFullOneCarriesItsLastPoint)
{
    SkidTrailHandle h = 0;
    At(1.0);
    SkidTrails::Create(&handles, commands.get(), &h, {0, 0, 0, 1}, up, 1.0f, 1.0f, 0);
    // Zig-zag so no point merges: 16 points fill the first buffer, the 17th goes on.
    for (int i = 1; i <= 16; ++i)
    {
        At(1.0 + 0.01 * i);
        // Successive steps are (1, 0, 1) and (-1, 0, 1), whose dot product is 0, so each point
        // counts as a bend. The start and i = 1 to 15 fill the buffer, and i = 16 overflows into
        // the next.
        SkidTrails::AddPoint(&handles, commands.get(), h, {float(i % 2), 0, float(i), 1}, up, 1.0f, 0);
    }
    Apply();
    const SkidTrailBuffer* second = slots[0].trail;
    ASSERT_NE(second, nullptr);
    const SkidTrailBuffer* first = &pool->buffers[0];
    EXPECT_EQ(first->count, 16);
    EXPECT_EQ(first->owner, nullptr); // still drawn, no longer fed
    EXPECT_EQ(second, &pool->buffers[1]);
    EXPECT_EQ(second->continued, 1);
    // The carried point plus the one that didn't fit.
    EXPECT_EQ(second->count, 2);
    EXPECT_EQ(second->points[0].position.z, first->points[15].position.z);
    // The full buffer has lost its owner but not its place in the list.
    EXPECT_EQ(pool->listCounts[0], 2u);
    // More than 0.05 s later: a new trail without a carried point.
    At(1.16 + 0.051);
    SkidTrails::AddPoint(&handles, commands.get(), h, {0, 0, 30, 1}, up, 1.0f, 0);
    Apply();
    EXPECT_EQ(slots[0].trail, &pool->buffers[2]);
    EXPECT_EQ(slots[0].trail->count, 1);
    EXPECT_EQ(slots[0].trail->continued, 0);
}

TEST_F(SkidTrailTest, ThePoolIsTakenRoundRobinAndAReusedBufferLeavesItsOwner)
{
    SkidTrailHandle first = 0;
    At(1.0);
    SkidTrails::Create(&handles, commands.get(), &first, {0, 0, 0, 1}, up, 1.0f, 1.0f, 1);
    Apply();
    EXPECT_EQ(slots[0].trail, &pool->buffers[0]);
    // With buffer 0 already taken, 99 more acquisitions bring the cursor from 1 back to 0.
    for (uint32_t i = 1; i < 100; ++i)
        pool->Acquire(0);
    EXPECT_EQ(pool->cursor, 0u);
    SkidTrailBuffer* reused = pool->Acquire(0);
    EXPECT_EQ(reused, &pool->buffers[0]);
    // Recycling cleared the slot through the buffer's owner pointer and moved the buffer from list
    // 1 to list 0.
    EXPECT_EQ(slots[0].trail, nullptr);
    EXPECT_EQ(slots[0].lastTime, -1.0f);
    EXPECT_EQ(pool->listCounts[1], 0u);
    EXPECT_EQ(pool->listCounts[0], 100u);
    EXPECT_EQ(reused->list, 0);
    // The owner goes on with a new buffer at its next point.
    At(1.01);
    // Clearing the slot left its handle in place, so this command still matches and is applied.
    SkidTrails::AddPoint(&handles, commands.get(), first, {0, 0, 1, 1}, up, 1.0f, 1);
    Apply();
    // The cursor had moved on to buffer 1, which leaves list 0 for list 1.
    EXPECT_EQ(slots[0].trail, &pool->buffers[1]);
    EXPECT_EQ(pool->listCounts[1], 1u);
}

TEST_F(SkidTrailTest, ReleaseAdvancesTheGenerationAndStaleOrForeignCommandsAreIgnored)
{
    SkidTrailHandle h = 0;
    At(1.0);
    SkidTrails::Create(&handles, commands.get(), &h, {0, 0, 0, 1}, up, 1.0f, 1.0f, 0);
    // Start and release lie in the same frame's list; applied in order, the trail is made and then
    // detached.
    SkidTrails::Release(&handles, commands.get(), h);
    EXPECT_FALSE(SkidTrails::IsHandleValid(handles, h));
    // The index bits are back to 0xfff, meaning free, and the generation above them went from 0 to
    // 1.
    EXPECT_EQ(handles.words[0], 0x1fffu);
    const uint32_t count = commands->count;
    // A stale handle posts nothing.
    SkidTrails::AddPoint(&handles, commands.get(), h, {0, 0, 1, 1}, up, 1.0f, 0);
    EXPECT_EQ(commands->count, count);
    Apply();
    EXPECT_EQ(slots[0].trail, nullptr);
    EXPECT_EQ(pool->buffers[0].owner, nullptr);
    // Commands that name a slot past 71 or a handle other than the slot's are ignored.
    SkidTrailHandle again = 0;
    SkidTrails::Create(&handles, commands.get(), &again, {0, 0, 0, 1}, up, 1.0f, 1.0f, 0);
    EXPECT_EQ(again, 0x1000u);
    // Index 0x50 is 80, beyond the 72 slots, so the command is skipped before any slot is read.
    auto* forged = static_cast<SkidTrailCommand*>(commands->Allocate(sizeof(SkidTrailCommand)));
    *forged = SkidTrailCommand{kTrailPoint, 0, 0x50u, 1.0f, 1.0f, 0.0f, 0, 0, {0, 0, 5, 1}, up};
    auto* stale = static_cast<SkidTrailCommand*>(commands->Allocate(kSkidTrailReleaseBytes));
    stale->kind = kTrailRelease;
    // Names slot 0 with the old generation, while the slot took 0x1000 from the start command
    // ahead of it.
    stale->handle = h;
    Apply();
    ASSERT_NE(slots[0].trail, nullptr);
    EXPECT_EQ(slots[0].handle, again);
}

TEST_F(SkidTrailTest, HandlesRunOutAfterSeventyTwoAndAFullCommandListStillHandsOneOut)
{
    SkidTrailHandle h = 0;
    // A null command list posts nothing, yet each call still takes a slot and returns its handle.
    for (uint32_t i = 0; i < 72; ++i)
        SkidTrails::Create(&handles, nullptr, &h, {}, up, 1.0f, 1.0f, 0);
    EXPECT_EQ(h, 71u);
    SkidTrails::Create(&handles, commands.get(), &h, {}, up, 1.0f, 1.0f, 0);
    EXPECT_EQ(h, 0xfffu);
    // The 73rd call found no free slot and returned before posting.
    EXPECT_EQ(commands->count, 0u);
    // No command was posted for them: no slot holds a trail and every handle retires.
    SkidTrails::RetireFinished(&handles, slots);
    for (uint32_t w : handles.words)
        EXPECT_EQ(w & 0xfffu, 0xfffu);
}

// Exact comparison works here because both sides come from the same float literals.
TEST(SkidTrailPool, ListColours)
{
    EXPECT_EQ(kSkidTrailListColours[0].x, 0.0f);
    EXPECT_EQ(kSkidTrailListColours[0].w, 1.0f);
    EXPECT_EQ(kSkidTrailListColours[1].x, 0.09f);
    EXPECT_EQ(kSkidTrailListColours[1].y, 0.06f);
    EXPECT_EQ(kSkidTrailListColours[1].z, 0.03f);
    EXPECT_EQ(kSkidTrailListColours[1].w, 0.75f);
}
} // namespace skid_trail_tests
