/*
 * Checks the load measures against clocks and voice tables that the tests set by hand.
 * CycleTimerTest installs a fake time stamp through SetTimeSources, so cycle differences are
 * exact; the voice tests build a VoiceTable, link it into a System and point a LoadMonitor at it.
 * Float results are compared with EXPECT_EQ, so the expected sums follow the code's order of
 * operations and its rounding.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstddef>
#include <vector>

#include "audio/dsp/load_monitor.h"
#include "core/time/clocks.h"

namespace ko::audio::core
{
namespace
{
// Static because the time source is handed over as the address of a function, with no object
// behind it. The value lasts from one test to the next, so a test sets it before reading.
struct FakeStamp
{
    static inline uint64_t now = 0;
    static uint64_t Read() { return now; }
};

class CycleTimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TimeSources sources;
        sources.timeStamp = &FakeStamp::Read;
        SetTimeSources(&sources);
    }
    void TearDown() override { SetTimeSources(nullptr); }
};

TEST_F(CycleTimerTest, StopAddsTheWrappingDifference)
{
    CycleTimer t;
    // A wrap of the low 32 bits between Start and Stop (the high half moves on too).
    FakeStamp::now = 0x00000007FFFFFFF0ull;
    t.Start();
    EXPECT_EQ(t.startStamp, 0xFFFFFFF0u);
    FakeStamp::now = 0x0000000800000010ull;
    t.Stop();
    // 0x00000010 - 0xFFFFFFF0 is 0x20 modulo 2^32: sixteen cycles up to the wrap and sixteen after
    // it.
    EXPECT_EQ(t.Get(), 0x20u);
    // A second pair adds into the same count.
    FakeStamp::now = 0x0000000900000100ull;
    t.Start();
    FakeStamp::now += 1000;
    t.Stop();
    EXPECT_EQ(t.Get(), 0x20u + 1000u);
    t.Reset();
    EXPECT_EQ(t.Get(), 0u);
    t.Start();
    FakeStamp::now += 5;
    t.Stop();
    EXPECT_EQ(t.Get(), 5u);
}

TEST(LoadAverage3, AveragesThreeSamplesAndReplacesTheOldestAlternately)
{
    LoadAverage3 l;
    EXPECT_EQ(l.toggle, 0u);
    l.Init(30.0f);
    EXPECT_EQ(l.Get(), 30.0f);
    EXPECT_EQ(l.samples[0], 30.0f);
    EXPECT_EQ(l.samples[1], 30.0f);
    // Three equal samples average to that sample.
    EXPECT_EQ(l.Add(30.0f), 0u);
    EXPECT_EQ(l.Get(), 30.0f);

    l.Init(0.0f);
    // Init leaves the toggle where the earlier Add put it, at 1; back at 0, the slot checks below
    // start with slot 0.
    l.toggle = 0;
    EXPECT_EQ(l.Add(3.0f), 0u);
    EXPECT_EQ(l.samples[0], 3.0f);
    EXPECT_EQ(l.samples[1], 0.0f);
    EXPECT_EQ(l.Add(6.0f), 1u); // 6 + 3 + 0
    EXPECT_EQ(l.samples[1], 6.0f);
    EXPECT_EQ(l.Add(9.0f), 0u); // 9 + 3 + 6, then 9 replaces the 3
    EXPECT_EQ(l.samples[0], 9.0f);
    EXPECT_EQ(l.samples[1], 6.0f);
    EXPECT_EQ(l.toggle, 1u);

    // Each term is multiplied by the float 1/3 (0.3333333432674408), not divided by 3.
    const float third = std::bit_cast<float>(0x3EAAAAABu);
    EXPECT_EQ(double(third), 0.3333333432674408);
    l.Init(1.0f);
    l.Add(2.0f);
    // Same order of terms as in Add, the newest first, then slot 0 and slot 1, so that both sides
    // round alike.
    EXPECT_EQ(l.Get(), 2.0f * third + 1.0f * third + 1.0f * third);
    l.Init(0.0f);
    l.Add(1e7f);
    EXPECT_EQ(l.Get(), 1e7f * third);
    // Floats near 3.3 million are 0.25 apart: the product rounds to 3333333.5, the quotient to
    // 3333333.25.
    EXPECT_NE(l.Get(), 1e7f / 3.0f);
}

// A System over voices the test owns. The nodes hold addresses of the vector's elements, so Link
// must run again after voices is assigned or resized, and the table must outlive the monitor's use
// of it.
struct VoiceTable
{
    std::vector<Voice> voices;
    std::vector<VoiceNode> nodes;
    System system;

    void Link()
    {
        nodes.clear();
        for (Voice& v : voices)
            nodes.push_back({&v, 64});
        system.voiceNodes = nodes.data();
        system.voiceNodeCount = uint16_t(nodes.size());
    }
};

Voice MakeVoice(float cost, float priority, uint32_t stamp, uint8_t state = 0)
{
    Voice v;
    v.averageCost = cost;
    v.priority = priority;
    v.creationStamp = stamp;
    v.state = state;
    return v;
}

TEST(LoadMonitor, ANewVoiceStartsAtTheDefaultCostAndPriority)
{
    const Voice v;
    EXPECT_EQ(v.averageCost, 51200.0f);
    EXPECT_EQ(v.previousCosts[0], 51200.0f);
    EXPECT_EQ(v.previousCosts[1], 51200.0f);
    EXPECT_EQ(v.olderCost, 0u);
    EXPECT_EQ(v.priority, 100.0f);
    EXPECT_EQ(v.state, 0);
    static_assert(offsetof(Voice, averageCost) == 0, "the cost is the voice's first word");
    const System s;
    EXPECT_EQ(s.cpuBudgetPercent, 90.0f);
    EXPECT_EQ(s.cyclesPerSecond, 1.0f);
    EXPECT_EQ(s.updateCounter, 1u);
    EXPECT_EQ(s.maxBufferChannels, 64u);
}

TEST(LoadMonitor, TotalVoiceCostAddsInTableOrderInFloat)
{
    VoiceTable t;
    // In float, 1e8 + 3 + 3 stays 1e8 (each 3 is lost), while 3 + 3 + 1e8 would not.
    t.voices = {MakeVoice(3.0f, 1, 1), MakeVoice(3.0f, 1, 2)};
    t.Link();
    LoadMonitor m;
    m.system = &t.system;
    m.load.Init(1e8f);
    // Floats near 1e8 are 8 apart, so adding 3 rounds back down each time; 3 + 3 first would make
    // 6, which rounds up to 8.
    EXPECT_EQ(m.TotalVoiceCost(), 1e8f);
    m.load.Init(2.5f);
    EXPECT_EQ(m.TotalVoiceCost(), 8.5f);
    t.voices.clear();
    t.Link();
    EXPECT_EQ(m.TotalVoiceCost(), 2.5f);
}

TEST(LoadMonitor, ChooseVoiceToStop)
{
    // The rank cases turn on the counter: with 10, stamp 9 ranks 0 and beats stamp 1, while stamp
    // 10 keeps rank 10 and loses to it. A voice at FLT_MAX ties with the starting best priority
    // and wins on rank inside the loop, yet the final limit of 100 still returns none.
    struct Case
    {
        const char* name;
        std::vector<Voice> voices;
        uint32_t updateCounter;
        int expected; // index, or -1 for none
    } cases[] = {
        {"empty table", {}, 10, -1},
        {"every voice stopped", {MakeVoice(1, 5, 1, 2), MakeVoice(1, 6, 2, 2)}, 10, -1},
        {"lowest priority", {MakeVoice(1, 50, 1), MakeVoice(1, 20, 5), MakeVoice(1, 30, 0)}, 10, 1},
        {"equal priority, lower rank",
         {MakeVoice(1, 20, 7), MakeVoice(1, 20, 3), MakeVoice(1, 20, 4)},
         10,
         1},
        {"equal priority and rank keeps the first", {MakeVoice(1, 20, 3), MakeVoice(1, 20, 3)}, 10, 0},
        {"stopped voice skipped", {MakeVoice(1, 5, 1, 2), MakeVoice(1, 60, 9)}, 10, 1},
        {"other states are eligible", {MakeVoice(1, 5, 1, 1), MakeVoice(1, 6, 0, 3)}, 10, 0},
        {"all at 100 or above", {MakeVoice(1, 100, 1), MakeVoice(1, 250, 0)}, 10, -1},
        {"just below 100", {MakeVoice(1, 100, 1), MakeVoice(1, 99.99f, 2)}, 10, 1},
        {"rank of counter - 1 counts as 0", {MakeVoice(1, 20, 1), MakeVoice(1, 20, 9)}, 10, 1},
        {"rank of the counter itself does not", {MakeVoice(1, 20, 1), MakeVoice(1, 20, 10)}, 10, 0},
        // A later voice of lower priority wins whatever its rank, and resets the best rank.
        {"priority before rank", {MakeVoice(1, 20, 0), MakeVoice(1, 10, 8), MakeVoice(1, 10, 5)}, 100, 2},
        {"largest float priority never chosen", {MakeVoice(1, FLT_MAX, 0)}, 10, -1},
    };
    for (Case& c : cases)
    {
        VoiceTable t;
        // Copied before Link, so the pointer returned is compared with the table's own voices and
        // not with those of the case.
        t.voices = c.voices;
        t.system.updateCounter = c.updateCounter;
        t.Link();
        LoadMonitor m;
        m.system = &t.system;
        Voice* chosen = m.ChooseVoiceToStop();
        if (c.expected < 0)
            EXPECT_EQ(chosen, nullptr) << c.name;
        else
            EXPECT_EQ(chosen, &t.voices[size_t(c.expected)]) << c.name;
    }
}

struct FakeClock
{
    static inline uint32_t ms = 0;
    static uint32_t Tick() { return ms; }
};

TEST_F(CycleTimerTest, ResetStampsTheClocksAndClearsTheLoad)
{
    TimeSources sources;
    sources.timeStamp = &FakeStamp::Read;
    sources.tickMs = &FakeClock::Tick;
    SetTimeSources(&sources);
    FakeClock::ms = 123456;
    FakeStamp::now = 0x123456789ull;
    LoadMonitor m;
    m.timer.accumulated = 77;
    m.load.Init(5.0f);
    m.load.toggle = 1;
    m.Reset();
    EXPECT_EQ(m.timeStampAtMeasure, 0x123456789ull);
    // Compared with a second reading: the fake tick stands still, so both calls give the same
    // value.
    EXPECT_EQ(m.millisecondsAtMeasure, uint32_t(GetMilliseconds64()));
    EXPECT_EQ(m.timer.Get(), 0u);
    EXPECT_EQ(m.load.Get(), 0.0f);
    EXPECT_EQ(m.load.samples[0], 0.0f);
    EXPECT_EQ(m.load.samples[1], 0.0f);
}
} // namespace
} // namespace ko::audio::core
