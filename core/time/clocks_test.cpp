/*
 * Drives the clocks, frame timer, game clock and calibrated counter with time that moves on
 * command, so expected values can be worked out by hand. The process-wide sources are plain
 * function pointers and read globals, while FakeClock gets its state through the timer's context
 * pointer. Tests that call SetTimeSources finish by passing null, because the sources are shared
 * by the whole process. After Setup, Advance needs two priming calls before it accounts, so
 * several frame timer tests open with them.
 */
#include "core/time/calibrated_counter.h"
#include "core/time/clocks.h"
#include "core/time/frame_timer.h"
#include "core/time/game_clock.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
uint32_t g_tick = 0;
uint32_t FakeTick()
{
    return g_tick;
}
int64_t g_counter = 0;
int64_t FakeCounter()
{
    return g_counter;
}
int64_t FakeFrequency()
{
    return 1000000;
}
uint64_t g_stamp = 0;
uint64_t FakeStamp()
{
    return g_stamp;
}

// A test clock in 100-ns units that moves by `advance` on each read, so a held-back frame ends.
struct FakeClock
{
    uint64_t now = 0;
    // With 0 the clock stands still between calls, and a held frame with no sleep installed would
    // spin forever because nothing else moves the time.
    uint64_t advance = 0;
    int reads = 0;
    static uint64_t Read(void* c)
    {
        FakeClock* f = static_cast<FakeClock*>(c);
        ++f->reads;
        const uint64_t v = f->now;
        f->now += f->advance;
        return v;
    }
};

constexpr uint64_t Ms = 10000; // 100-ns units per millisecond

// Init runs before Setup because Init leaves accountedSteps at 0 and Setup makes it -1, which
// costs one more priming call; in the other order the second call would already account. The timer
// keeps a pointer to `clock`, so the clock must outlive it.
FrameTimer MakeTimer(FakeClock& clock, uint32_t mode)
{
    FrameTimer t;
    t.Init();
    const float stepMs = (1.0f / 60.0f) * 1000.0f;
    t.Setup(stepMs, stepMs / 10.0f);
    t.SetMode(mode, 0);
    t.clock = FakeClock::Read;
    t.clockContext = &clock;
    return t;
}
} // namespace

TEST(Clocks, MillisecondClockWidensAcrossTheWrap)
{
    MillisecondClock c;
    const uint64_t before = c.Read(0xFFFFFFF0u);
    const uint64_t after = c.Read(0x10u);
    // 16 ms up to the wrap and 16 ms after it. The next reading, 0x20, is above 0x10 and so adds
    // no second wrap.
    EXPECT_EQ(after - before, 32u);
    EXPECT_EQ(c.Read(0x20u), 0x100000020ull);
}

TEST(Clocks, ProcessClocksReadTheInstalledSources)
{
    TimeSources s;
    s.tickMs = FakeTick;
    s.counter = FakeCounter;
    s.frequency = FakeFrequency;
    s.timeStamp = FakeStamp;
    SetTimeSources(&s);
    g_tick = 0xFFFFFFF0u;
    const uint64_t a = GetMilliseconds64();
    g_tick = 0x10u;
    EXPECT_EQ(GetMilliseconds64() - a, 32u);
    EXPECT_EQ(GetTime100ns(), GetMilliseconds64() * 10000u);
    EXPECT_EQ(GetTicksPerSecond100ns(), 10000000u);

    g_counter = 5000000;
    // The first call sets the origin, so it gives 0 although the counter already stands at
    // 5,000,000.
    EXPECT_EQ(GetMillisecondsSinceStart(), 0u);
    g_counter += 2500000;
    EXPECT_EQ(GetMillisecondsSinceStart(), 2500u);
    EXPECT_FLOAT_EQ(CounterTicksToSeconds(500000), 0.5f);
    EXPECT_DOUBLE_EQ(CounterTicksToSecondsExact(250000), 0.25);
    g_stamp = 99;
    EXPECT_EQ(ReadTimeStamp(), 99u);
    SetTimeSources(nullptr);
    EXPECT_EQ(ReadPerformanceFrequency(), 1000000000);
}

namespace
{
std::atomic<uint32_t> g_sharedTick{0};
uint32_t SharedTick()
{
    // fetch_add hands each caller a different value, so no two readings are equal and a thread's
    // widened times must rise strictly.
    return g_sharedTick.fetch_add(1);
}
} // namespace

TEST(Clocks, ReadsFromManyThreadsCountTheWrapOnce)
{
    TimeSources s;
    s.tickMs = SharedTick;
    // 4096 ticks short of the wrap, so the 80,000 reads of the threads carry the tick over it
    // once.
    g_sharedTick = 0xFFFFF000u;
    SetTimeSources(&s);
    constexpr int Threads = 4;
    constexpr int Reads = 20000;
    // Sized before the threads start and not resized after, so each thread can fill its own inner
    // vector without a lock.
    std::vector<std::vector<uint64_t>> seen(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back(
            [&seen, i]
            {
                seen[i].reserve(Reads);
                for (int r = 0; r < Reads; ++r)
                    seen[i].push_back(GetMilliseconds64());
            });
    for (std::thread& t : threads)
        t.join();
    for (const std::vector<uint64_t>& v : seen)
        for (size_t r = 1; r < v.size(); ++r)
            ASSERT_GT(v[r], v[r - 1]) << "a thread's clock went back or stood still at read " << r;
    const uint64_t last = GetMilliseconds64();
    EXPECT_EQ(last >> 32, 1u) << "the wrap counted exactly once";
    // The shared tick holds the next value to hand out, one above the last reading.
    EXPECT_EQ(uint32_t(last), g_sharedTick.load() - 1);
    SetTimeSources(nullptr);
}

TEST(FrameTimer, InitAndSetupResetTheirFields)
{
    auto scribble = [](FrameTimer& t)
    {
        t.mode = FrameTimer::CatchUpAndKeep;
        t.lastTime = t.bankedTime = 77;
        t.previousSteps = t.accountedSteps = t.extraSteps = 5;
        t.onTime = 0;
        t.noWait = 1;
    };
    FrameTimer fresh;
    EXPECT_EQ(fresh.mode, uint32_t(FrameTimer::Fixed));
    // -1 on a fresh timer but 0 after Init: the value decides how many calls to Advance only
    // prime.
    EXPECT_EQ(fresh.accountedSteps, -1);
    EXPECT_EQ(fresh.extraSteps, 0) << "a timer nobody set up asks for no extra steps";
    EXPECT_EQ(fresh.onTime, 1);
    EXPECT_EQ(fresh.noWait, 0);

    FrameTimer t;
    scribble(t);
    ASSERT_TRUE(t.Init());
    EXPECT_EQ(t.mode, 0u);
    EXPECT_EQ(t.lastTime, 0u);
    EXPECT_EQ(t.bankedTime, 0u);
    EXPECT_EQ(t.previousSteps, 0);
    EXPECT_EQ(t.accountedSteps, 0);
    EXPECT_EQ(t.extraSteps, 0);
    EXPECT_EQ(t.onTime, 1);
    EXPECT_EQ(t.noWait, 0);

    scribble(t);
    // Milliseconds become 100-ns units: 2.5 x 10,000 = 25000. Setup leaves the mode and the stored
    // times alone.
    t.Setup(2.5f, 0.25f);
    EXPECT_EQ(t.stepLength, 25000u);
    EXPECT_EQ(t.tolerance, 2500u);
    EXPECT_EQ(t.accountedSteps, -1);
    EXPECT_EQ(t.extraSteps, 0);
    EXPECT_EQ(t.onTime, 1);
}

TEST(FrameTimer, FirstFramesOnlyPrime)
{
    FakeClock clock;
    FrameTimer t = MakeTimer(clock, FrameTimer::CatchUpAndDrop);
    EXPECT_EQ(t.stepLength, 166666u);
    EXPECT_EQ(t.tolerance, 16666u);
    int32_t computed = -7;
    clock.now = 1000 * Ms;
    EXPECT_EQ(t.Advance(1, 8, &computed), 1);
    clock.now += 500 * Ms;
    // accountedSteps goes from -1 to 0 by adding the one step of the first call, and Advance
    // primes as long as the sum is not above 0.
    EXPECT_EQ(t.Advance(1, 8, &computed), 1);
    EXPECT_EQ(computed, -7) << "priming frames leave computed alone";
    clock.now += 500 * Ms;
    // One step is accounted and 500 ms are banked: 30 steps are due, and the maximum cuts them to
    // 8.
    EXPECT_EQ(t.Advance(1, 8, &computed), 8) << "the third call accounts";

    // After Init alone (accounted 0), only the first call primes.
    FrameTimer u;
    u.Init();
    // Set by hand, since Setup would put accountedSteps back to -1.
    u.stepLength = 166666;
    u.tolerance = 16666;
    u.SetMode(FrameTimer::CatchUpAndDrop, 0);
    u.clock = FakeClock::Read;
    u.clockContext = &clock;
    EXPECT_EQ(u.Advance(1, 8, nullptr), 1);
    clock.now += 40 * Ms;
    // The lag of 400000 - 166666 = 233334 gives 1 + (166666 - 16666 + 233334 - 1) / 166666 = 1 + 2
    // steps.
    EXPECT_EQ(u.Advance(1, 8, nullptr), 3);
}

TEST(FrameTimer, StepsFollowTheFrameTime)
{
    struct Frame
    {
        uint64_t ms100ns;
        int32_t steps;
        // Steps called for before the maximum is applied; Fixed mode reports them too, though it
        // returns the minimum.
        int32_t computed;
        uint8_t onTime;
    };
    struct Case
    {
        uint32_t mode;
        std::vector<Frame> frames;
    };
    // The frames of a case build on each other. When the rest is kept, a frame adds about one step
    // of time and pays off 8, so 30 steps due become 23 and then 16. When it is dropped, the bank
    // is cut to what the 8 returned steps cover, and the next frame is back to 1.
    const Case cases[] = {
        {FrameTimer::CatchUpAndDrop, {{167000, 1, 1, 1}, {400000, 3, 3, 1}}},
        // 500 ms is 30 steps: capped at 8; mode 1 forgets the rest, mode 2 keeps catching up.
        {FrameTimer::CatchUpAndDrop, {{500 * Ms, 8, 30, 0}, {167000, 1, 1, 1}}},
        {FrameTimer::CatchUpAndKeep, {{500 * Ms, 8, 30, 0}, {167000, 8, 23, 0}, {167000, 8, 16, 0}}},
        {FrameTimer::Fixed, {{400000, 1, 3, 1}, {500 * Ms, 1, 30, 0}}},
    };
    for (const Case& c : cases)
    {
        FakeClock clock;
        clock.now = 50 * Ms;
        FrameTimer t = MakeTimer(clock, c.mode);
        t.Advance(1, 8, nullptr);
        clock.now += 167000;
        t.Advance(1, 8, nullptr);
        int i = 0;
        for (const Frame& f : c.frames)
        {
            clock.now += f.ms100ns;
            int32_t computed = 0;
            EXPECT_EQ(t.Advance(1, 8, &computed), f.steps) << "mode " << c.mode << " frame " << i;
            EXPECT_EQ(computed, f.computed) << "mode " << c.mode << " frame " << i;
            EXPECT_EQ(t.onTime, f.onTime) << "mode " << c.mode << " frame " << i;
            ++i;
        }
    }
}

TEST(FrameTimer, FixedModeAddsExtraStepsUpToTheSpread)
{
    FakeClock clock;
    FrameTimer t = MakeTimer(clock, FrameTimer::Fixed);
    clock.now = 10 * Ms;
    t.Advance(1, 8, nullptr);
    clock.now += 167000;
    t.Advance(1, 8, nullptr);
    clock.now += 167000;
    t.extraSteps = 3;
    // The minimum of 1 plus the 3 extra. The time of the extra steps is added to the bank, and the
    // request is cleared whether or not it was used in full.
    EXPECT_EQ(t.Advance(1, 8, nullptr), 4);
    EXPECT_EQ(t.extraSteps, 0);
    clock.now += 800000;
    t.extraSteps = 50;
    EXPECT_EQ(t.Advance(1, 8, nullptr), 8) << "at most maximum - minimum extra";
}

TEST(FrameTimer, HoldsAFastFrameBackUntilTheStepIsDue)
{
    FakeClock clock;
    FrameTimer t = MakeTimer(clock, FrameTimer::CatchUpAndDrop);
    clock.now = 10 * Ms;
    t.Advance(1, 8, nullptr);
    clock.now += 167000;
    t.Advance(1, 8, nullptr);
    clock.now += 167000;
    t.Advance(1, 8, nullptr); // accounted 1 from here on
    // The step banked so far still covers one frame at once; the frame after that must wait
    // until the banked time, extended to now, reaches another step.
    clock.advance = Ms;
    clock.reads = 0;
    // 167000 is banked and (1 + 1 - 1) steps need 166666, so the first check finds 334 to spare.
    EXPECT_EQ(t.Advance(1, 8, nullptr), 1);
    EXPECT_EQ(clock.reads, 1) << "not held";
    const uint64_t start = clock.now;
    clock.reads = 0;
    // Now two steps, 333332, must be covered with 167000 banked: the wait ends 166332 after the
    // last frame, which a clock moving 1 ms a read passes at its 17th reading.
    EXPECT_EQ(t.Advance(1, 8, nullptr), 1);
    EXPECT_GT(clock.reads, 10) << "the frame was held";
    EXPECT_GE(clock.now - start, 160000u);
    EXPECT_LE(clock.now - start, 190000u);

    t.noWait = 1;
    clock.reads = 0;
    t.Advance(1, 8, nullptr);
    EXPECT_EQ(clock.reads, 1) << "no wait never holds a frame";
}

// The sleep of a held frame, on the fake clock: it moves the clock on by the sleep.
struct FakeSleep
{
    FakeClock* clock = nullptr;
    std::vector<uint64_t> ends; // the clock when each sleep ended
    static void Sleep(void* c, uint32_t ms)
    {
        auto* f = static_cast<FakeSleep*>(c);
        f->clock->now += uint64_t(ms) * Ms;
        f->ends.push_back(f->clock->now);
    }
};

TEST(FrameTimer, AHeldFrameSleepsUntilCloseToItsEndAndSpinsTheRest)
{
    struct Case
    {
        uint64_t frameTime; // how long the frame took before it was held
        bool sleeps;
    };
    // The frame is due about 16.6 ms after the last one. At 13 ms some 3.5 ms are left, and taking
    // off 2 ms for the spin leaves one whole millisecond to sleep. At 15 ms less than the spin
    // time is left, and at 17 ms the frame is already late and not held.
    const Case cases[] = {{0, true}, {5 * Ms, true}, {13 * Ms, true}, {15 * Ms, false}, {17 * Ms, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frameTime);
        FakeClock clock;
        FakeSleep sleep{&clock, {}};
        FrameTimer t = MakeTimer(clock, FrameTimer::CatchUpAndDrop);
        t.sleep = FakeSleep::Sleep;
        t.sleepContext = &sleep;
        clock.now = 10 * Ms;
        t.Advance(1, 8, nullptr);
        clock.now += 167000;
        t.Advance(1, 8, nullptr);
        clock.now += 167000;
        t.Advance(1, 8, nullptr);
        clock.advance = 1000;
        t.Advance(1, 8, nullptr); // the banked step covers this one
        const uint64_t start = clock.now;
        sleep.ends.clear();
        clock.now += c.frameTime;
        clock.reads = 0;
        EXPECT_EQ(t.Advance(1, 8, nullptr), 1);
        const uint64_t end = clock.now;
        // Held as long as the spin alone holds it (the test above), whatever part was slept.
        EXPECT_GE(end - start, 160000u);
        EXPECT_LE(end - start, 190000u);
        EXPECT_EQ(!sleep.ends.empty(), c.sleeps);
        for (uint64_t e : sleep.ends)
            EXPECT_GE(end - e, 2 * Ms - 2000) << "the last two milliseconds are spun, not slept";
        if (c.sleeps)
        {
            EXPECT_LE(end - sleep.ends.back(), 3 * Ms) << "asleep until close to the end";
        }
    }
}

TEST(FrameTimer, FreeRunningReturnsTheMinimumAndDoesNotAccount)
{
    FakeClock clock;
    FrameTimer t = MakeTimer(clock, FrameTimer::CatchUpAndDrop);
    t.SetMode(FrameTimer::CatchUpAndDrop, 1);
    // Free running does not switch off the hold in Advance; noWait does.
    t.noWait = 1;
    for (int i = 0; i < 4; ++i)
    {
        clock.now += 500 * Ms;
        EXPECT_EQ(t.Advance(2, 8, nullptr), 2);
    }
    EXPECT_EQ(t.accountedSteps, -1);
}

TEST(GameClock, TicksOnlyWhileRunningAndAdoptsTheRequestedScale)
{
    GameClock c;
    ASSERT_TRUE(c.Init(1.0f / 60.0f));
    c.Tick();
    EXPECT_EQ(c.frameCount, 0u);
    c.running = 1;
    // The requested scale takes effect in the same tick, as the halved step of 8333 below shows.
    c.requestedScale = 0.5f;
    c.Tick();
    EXPECT_EQ(c.frameCount, 1u);
    EXPECT_FLOAT_EQ(c.scale, 0.5f);
    EXPECT_EQ(c.timeUs, 8333u);
    c.requestedScale = 1.0f;
    c.Tick();
    // Each tick truncates by itself: 8333.3 and 16666.7 add up to 24999, not 25000.
    EXPECT_EQ(c.timeUs, 8333u + 16666u);

    ASSERT_TRUE(c.Set(7, 1000, 0.1f, 2.0f, 3.0f, 1));
    uint32_t frame;
    uint64_t time;
    float step, scale, requested;
    uint8_t running;
    c.Get(&frame, &time, &step, &scale, &requested, &running);
    EXPECT_EQ(frame, 7u);
    EXPECT_EQ(time, 1000u);
    EXPECT_FLOAT_EQ(step, 0.1f);
    EXPECT_FLOAT_EQ(scale, 2.0f);
    EXPECT_FLOAT_EQ(requested, 3.0f);
    EXPECT_EQ(running, 1);

    GameClock other;
    other.Init(0.5f);
    const GameClock::SnapshotPairRecord pair = GameClock::SnapshotPair(c, other);
    EXPECT_EQ(pair.a.frameCount, 7u);
    EXPECT_EQ(pair.a.timeUs, 1000u);
    EXPECT_FLOAT_EQ(pair.b.step, 0.5f);
    EXPECT_EQ(pair.b.running, 0);
}

TEST(GameClock, StepIsWidenedToDoubleBeforeScaling)
{
    // A step just under a whole microsecond count shows where the product is taken: 0.29 f is
    // 0.28999999165 in double, which truncates to 289999, where a single-precision product
    // would round to 290000.
    GameClock c;
    c.Init(0.29f);
    c.running = 1;
    c.Tick();
    EXPECT_EQ(c.timeUs, 289999u);
    EXPECT_EQ(c.StepMicroseconds(), 289999);
    c.scale = 0.5f;
    EXPECT_EQ(c.StepMicroseconds(), 144999);
}

TEST(MicrosecondTimer, CountsDownByTheScaledStep)
{
    GameClock c;
    c.Init(1.0f / 60.0f);
    c.scale = 0.5f;
    MicrosecondTimer t;
    EXPECT_EQ(t.Set(10000, 0), 10000u);
    // Tick returns the step it took, 16666.7 x 0.5 truncated, and leaves 10000 - 8333 = 1667, less
    // than the next step needs.
    EXPECT_EQ(t.Tick(c), 8333);
    EXPECT_EQ(t.count, 1667);
    EXPECT_FALSE(t.IsExpired());
    t.Tick(c);
    EXPECT_TRUE(t.IsExpired());
    t.Set(5, 1);
    EXPECT_EQ(t.count, (1ll << 32) + 5);
    EXPECT_EQ(t.SetFromSeconds(1.5f), 1500000u);
    EXPECT_EQ(t.count, 1500000);
    EXPECT_EQ(t.SetFromSeconds(0.0000019f), 1u) << "truncated";
}

TEST(CalibratedCounter, NeverGoesBackwards)
{
    TimeSources s;
    s.counter = FakeCounter;
    s.frequency = FakeFrequency;
    s.timeStamp = FakeStamp;
    SetTimeSources(&s);
    g_counter = 1000;
    g_stamp = 0;
    CalibratedCounter c;
    c.Init();
    EXPECT_EQ(c.counterTicksPerMs, 1000u);
    uint64_t last = c.Read();
    // Stamp runs at 3 ticks per counter tick; then the counter stalls and even steps back.
    const int64_t counterSteps[] = {10000, 10000, 0, -5000, 20000, 0};
    // A counter change comes after the five reads of its round, so the next round sees it; the
    // closing 0 gives the jump of 20000 a round of reads. Equal readings pass, a smaller one
    // fails.
    for (int64_t dq : counterSteps)
    {
        for (int i = 0; i < 5; ++i)
        {
            g_stamp += 9000;
            const uint64_t v = c.Read();
            EXPECT_GE(v, last);
            last = v;
        }
        g_counter += dq;
    }
    SetTimeSources(nullptr);
}
