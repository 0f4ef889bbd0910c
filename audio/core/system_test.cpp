/*
 * Tests the audio system from creation to release: allocations, command passes, the lock, timer
 * clients, the object registry and the load meter. Most cases build a SystemRig, call Update by
 * hand and look at the system's fields after each pass. Those that check the release itself use a
 * RecordingAllocator and call System::Release directly. Callbacks are plain function pointers, so
 * what they record goes through statics or the context pointer.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio/core/audio_core_test_support.h"
#include "audio/dsp/load_monitor.h"
#include "core/threads/thread.h"
#include "core/time/clocks.h"

namespace ko::audio::core
{
namespace
{
TEST(AudioSystemTest, CreateTakesFourBlocksAndSetsTheDefaults)
{
    // The argument is the command buffer's size in bytes, seen again in the third request.
    SystemRig rig(131072);
    System* s = rig.system;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(System::Instance(), s);
    const auto requests = rig.allocator.Requests();
    // The order matters to the failure test below, which makes each of these four fail in turn.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].tag, "ko::audio::core::System");
    EXPECT_EQ(requests[0].alignment, 128u);
    EXPECT_EQ(requests[1].tag, "ko::audio::core::System::mpVoiceListNodes");
    EXPECT_EQ(requests[2].tag, "ko::audio::core::CommandBuffer");
    EXPECT_EQ(requests[2].size, 131072u);
    EXPECT_EQ(requests[3].tag, "ko::audio::core::System::mpObjectIdRegistry");
    EXPECT_EQ(requests[3].alignment, 128u);
    EXPECT_EQ(s->time, 0.0);
    EXPECT_EQ(s->cpuBudgetPercent, 90.0f);
    // Passes are counted from 1, which the later tests rely on when they name a pass.
    EXPECT_EQ(s->updateCounter, 1u);
    EXPECT_EQ(s->maxBufferChannels, 64u);
    EXPECT_EQ(s->mixJobCount, 1u);
    EXPECT_EQ(s->jobAffinityMask, 63u);
    EXPECT_EQ(s->mixerPriority, 15);
    EXPECT_EQ(s->mixerStackSize, 0u);
    EXPECT_EQ(s->mixerProcessor, GetProcessorCount() - 1);
    EXPECT_EQ(s->voiceGrowthStep, 32u);
    // Stays at -1 until SetSampleRate works out a real step.
    EXPECT_EQ(s->timerStep, -1.0f);
    EXPECT_EQ(s->sampleRate, 0.0f);
    EXPECT_EQ(s->cyclesPerSecond, 1.0f);
    EXPECT_EQ(s->parallelMixing, 0);
    for (uint32_t i = 0; i < System::kSwitches; ++i)
        EXPECT_TRUE(s->IsSwitchSet(i));
    s->ClearAllSwitches();
    // With the others cleared first, a set that spilled over to switch 3 would show.
    s->SetSwitch(4);
    EXPECT_FALSE(s->IsSwitchSet(3));
    EXPECT_TRUE(s->IsSwitchSet(4));
    // A request for 3 is raised to 8, while 12 stays 12 and is not rounded up to a multiple of 8.
    s->SetMaxBufferChannels(3);
    EXPECT_EQ(s->maxBufferChannels, 8u);
    s->SetMaxBufferChannels(12);
    EXPECT_EQ(s->maxBufferChannels, 12u);
    s->SetSampleRate(48000.0f);
    EXPECT_EQ(s->frameDuration, 256.0f / 48000.0f);
    EXPECT_EQ(s->timerStep, 256.0f / 48000.0f);
    s->AdvanceTime();
    // The step is a float widened to double. Dividing in double here would give a slightly
    // different number and fail the exact comparison.
    EXPECT_EQ(s->GetTime(), double(256.0f / 48000.0f));
}

TEST(AudioSystemTest, AFailedAllocationLeavesNothingBehind)
{
    // Request 0 is the system itself, 1 to 3 are its voice nodes, command buffer and object
    // registry.
    for (int64_t failAt = 0; failAt < 4; ++failAt)
    {
        RecordingAllocator allocator;
        allocator.FailAt(failAt);
        EXPECT_EQ(System::Create(&allocator, 4096), nullptr) << failAt;
        EXPECT_EQ(System::Instance(), nullptr) << failAt;
        // What was allocated before the failing request must have been given back.
        EXPECT_EQ(allocator.Outstanding(), 0) << failAt;
    }
}

TEST(AudioSystemTest, ReleaseFreesEverythingAndClearsTheInstance)
{
    RecordingAllocator allocator;
    System* s = System::Create(&allocator, 4096);
    ASSERT_NE(s, nullptr);
    // A plug-in registry, a timer client and a voice give the release something of each kind to
    // take down.
    s->GetPlugInRegistry();
    TimerClient client;
    s->AddTimerClient(&client, [](void*, float) {}, nullptr, "client", 1, 0);
    s->SetSampleRate(48000.0f);
    SystemRig* none = nullptr;
    (void)none;
    std::vector<PlugInSpec> specs = {{nullptr, &TestSource::Descriptor(), 2}};
    ASSERT_NE(CreateVoice(s, 0, 1, specs.data()), nullptr);
    System::Release(s);
    EXPECT_EQ(System::Instance(), nullptr);
    EXPECT_EQ(allocator.Outstanding(), 0);
}

TEST(AudioSystemTest, CommandsCompleteOnlyAfterTheFollowingPass)
{
    SystemRig rig;
    System* s = rig.system;
    // Static, so that the handler, which captures nothing, can reach it.
    static int ran;
    ran = 0;
    s->commandBuffer.AppendWord(
        [](void*) -> uint32_t {
            ++ran;
            // The handler returns the size of its record, which takes the walk on to the next one.
            return sizeof(WordCommand);
        },
        nullptr);
    // The token is the counter before the pass, here 1. The command counts as complete once the
    // counter has gone past it, at 2.
    const uint32_t token = s->GetUpdateCounter();
    EXPECT_FALSE(s->IsCommandComplete(token));
    s->Update();
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(s->IsCommandComplete(token));
    // An empty pass still counts.
    const uint32_t later = s->GetUpdateCounter();
    s->Update();
    EXPECT_EQ(s->GetUpdateCounter(), later + 1);
    EXPECT_TRUE(s->IsCommandComplete(later));
    // This is the counter's present value, so one more pass is needed.
    EXPECT_FALSE(s->IsCommandComplete(later + 1));
    EXPECT_EQ(s->commandBuffer.WriteOffset(), 0u);
}

// Does no work beyond returning its record's size, for tests that care about offsets alone.
uint32_t CountingHandler(void*)
{
    return sizeof(WordCommand);
}

TEST(AudioSystemTest, TheLargestOffsetIsTheLargestPassEverExecuted)
{
    SystemRig rig;
    CommandBuffer& buffer = rig.system->commandBuffer;
    EXPECT_EQ(buffer.LargestOffset(), 0u);
    uint32_t before = 0;
    // Three records set the mark, and the smaller pass that follows must not lower it.
    for (uint32_t records : {3u, 1u})
    {
        Lock(rig.system);
        for (uint32_t i = 0; i < records; ++i)
            buffer.AppendWord(CountingHandler, nullptr);
        Unlock(rig.system);
        // Expects 0 in the first round and three records' worth in the second.
        EXPECT_EQ(buffer.LargestOffset(), before) << "raised by the pass only";
        rig.system->Update();
        EXPECT_EQ(buffer.LargestOffset(), 3 * sizeof(WordCommand)) << records;
        before = buffer.LargestOffset();
    }
}

// Whether another thread sees the lock as its own.
bool HeldByAnotherThread(const LockOwner& owner)
{
    // Starts as true, so the expected false can come only from the other thread's answer.
    bool held = true;
    std::thread([&] { held = owner.HeldByCallingThread(); }).join();
    return held;
}

TEST(AudioSystemTest, TheLockKnowsTheThreadThatHoldsIt)
{
    SystemRig rig;
    System* s = rig.system;
    const LockOwner& owner = s->apiLockOwner;
    EXPECT_FALSE(owner.HeldByCallingThread());
    Lock(s);
    Lock(s);
    Unlock(s);
    EXPECT_TRUE(owner.HeldByCallingThread()) << "still held once of twice";
    EXPECT_FALSE(HeldByAnotherThread(owner));
    Unlock(s);
    EXPECT_FALSE(owner.HeldByCallingThread());

    // Held by another thread, it is not this one's.
    std::mutex m;
    std::condition_variable changed;
    int step = 0;
    // The two threads hand over through step: 1 means the holder has the system's lock, 2 tells it
    // to let go. Its wait gives up m but not the system's lock, so the check in between sees a
    // lock held elsewhere.
    std::thread holder([&] {
        Lock(s);
        std::unique_lock<std::mutex> hold(m);
        step = 1;
        changed.notify_all();
        changed.wait(hold, [&] { return step == 2; });
        Unlock(s);
    });
    {
        std::unique_lock<std::mutex> hold(m);
        changed.wait(hold, [&] { return step == 1; });
        EXPECT_FALSE(owner.HeldByCallingThread());
        step = 2;
        changed.notify_all();
    }
    holder.join();
    Lock(s);
    EXPECT_TRUE(owner.HeldByCallingThread()) << "the lock left by the other thread is taken afresh";
    Unlock(s);
}

// The lock shuts other threads out: one that asks for it while this thread holds it gets it
// only once this thread lets it go.
TEST(AudioSystemTest, AThreadAskingForTheHeldLockWaitsForItsRelease)
{
    SystemRig rig;
    System* s = rig.system;
    Lock(s);
    std::atomic<int> taken{0};
    std::thread other([&] {
        Lock(s);
        taken = 1;
        Unlock(s);
    });
    // Given time to get past Lock, the other thread must still be waiting.
    for (int i = 0; i < 200 && taken == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(taken.load(), 0) << "taken while held";
    Unlock(s);
    other.join();
    EXPECT_EQ(taken.load(), 1);
}

// While the mixer thread runs the buffer is guarded: a command appended by a thread that does
// not hold the lock could be walked before its handler is written.
TEST(AudioSystemDeathTest, AGuardedBufferTakesAppendsOnlyUnderTheLock)
{
    SystemRig rig;
    System* s = rig.system;
    EXPECT_NE(s->commandBuffer.AppendWord(CountingHandler, nullptr), nullptr) << "unguarded: no check";
    // From here on the buffer checks each append against this owner record.
    s->commandBuffer.GuardWith(&s->apiLockOwner);
    Lock(s);
    EXPECT_NE(s->commandBuffer.AppendWord(CountingHandler, nullptr), nullptr);
    // Append hands back a record still to be filled in, so the lock must stay held until the
    // handler has been written.
    auto* record = s->commandBuffer.Append<WordCommand>();
    ASSERT_NE(record, nullptr);
    *record = {CountingHandler, nullptr};
    Unlock(s);
    EXPECT_EQ(s->commandBuffer.WriteOffset(), 3 * sizeof(WordCommand));
#ifndef NDEBUG
    // The death test runs its statement in a child process, so the count of three records in this
    // process is unaffected. The check exists in builds without NDEBUG.
    EXPECT_DEATH(s->commandBuffer.AppendWord(CountingHandler, nullptr), "without the audio system's lock");
    EXPECT_DEATH(s->commandBuffer.Append(8), "without the audio system's lock");
#endif
    EXPECT_EQ(s->commandBuffer.WriteOffset(), 3 * sizeof(WordCommand));
    s->commandBuffer.GuardWith(nullptr);
}

// Collects one entry per callback, the client's letter and the update counter: client 1 called at
// counter 2 gives "b2".
struct ClientLog
{
    System* system;
    std::vector<std::string> calls;
    TimerClient clients[3];
    // -1 matches no client, so by default none removes itself.
    int removeSelfAt = -1;
};

void LogCall(ClientLog* log, int which)
{
    log->calls.push_back(std::string(1, char('a' + which)) + std::to_string(log->system->updateCounter));
    if (which == log->removeSelfAt)
        log->system->RemoveTimerClient(&log->clients[which]);
}

TEST(AudioSystemTest, TimerClientsRunAroundTheCommandPass)
{
    SystemRig rig;
    System* s = rig.system;
    // Static, so that callbacks without captures can reach it; it also outlives the rig, in which
    // client b stays registered.
    static ClientLog log;
    log = ClientLog{};
    log.system = s;
    // False means the client was registered.
    EXPECT_FALSE(s->AddTimerClient(&log.clients[0], [](void*, float) { LogCall(&log, 0); }, nullptr, "a", 0, 0));
    EXPECT_FALSE(s->AddTimerClient(&log.clients[1], [](void*, float) { LogCall(&log, 1); }, nullptr, "b", 1, 0));
    EXPECT_EQ(log.clients[0].collection, 0);
    EXPECT_EQ(log.clients[1].collection, 1);
    EXPECT_STREQ(log.clients[1].name, "b");
    EXPECT_TRUE(rig.allocator.Has("ko::audio::core::Collection: NodeBlock", 0, 16));
    EXPECT_EQ(s->timerClients[0].totalNodes, 74u);
    s->Update();
    // Phase 0 before the pass (counter 1), phase 1 after it (counter 2).
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a1", "b2"}));
    s->DeactivateTimerClient(&log.clients[0]);
    s->Update();
    // Client a is inactive, so this pass adds b3 alone and the total goes from 2 to 3.
    EXPECT_EQ(log.calls.back(), "b3");
    EXPECT_EQ(log.calls.size(), 3u);
    s->ActivateTimerClient(&log.clients[0]);
    s->Update();
    // Both ran again: a3 before the commands and b4 after them.
    EXPECT_EQ(log.calls.size(), 5u);
    // The iterator skips clients registered with flag 1.
    TimerClient hidden;
    s->AddTimerClient(&hidden, [](void*, float) {}, nullptr, "hidden", 1, 1);
    EXPECT_EQ(hidden.flag, 1);
    std::vector<const char*> names;
    s->ForEachTimerClient([](TimerClient* c, void* out) { static_cast<std::vector<const char*>*>(out)->push_back(c->name); },
                          &names);
    // The names are compared by address, which works because a client keeps the pointer it was
    // given. Collection 0 comes before collection 1.
    EXPECT_EQ(names, (std::vector<const char*>{log.clients[0].name, log.clients[1].name}));
    s->RemoveTimerClient(&hidden);
    s->RemoveTimerClient(&log.clients[0]);
    EXPECT_EQ(log.clients[0].collection, 3);
    EXPECT_EQ(log.clients[0].node, nullptr);
    s->Update();
    // The fourth pass calls b alone, now at counter 5.
    EXPECT_EQ(log.calls.back(), "b5");
}

TEST(AudioSystemTest, AClientRemovingItselfIsUnlinkedAfterItsCall)
{
    SystemRig rig;
    System* s = rig.system;
    static ClientLog log;
    log = ClientLog{};
    log.system = s;
    // The middle client removes itself, so the walk has to go on past a node that was unlinked
    // during the call.
    log.removeSelfAt = 1;
    for (int i = 0; i < 3; ++i)
        s->AddTimerClient(
            &log.clients[i],
            [](void* which, float) { LogCall(&log, int(reinterpret_cast<uintptr_t>(which))); },
            reinterpret_cast<void*>(uintptr_t(i)), "c", 0, 0);
    // Noted before the pass, because the removal sets the client's node pointer to null.
    const void* parked = log.clients[1].node;
    ASSERT_NE(parked, nullptr);
    s->Update();
    EXPECT_EQ(log.calls.size(), 3u) << "the clients after it still run";
    EXPECT_EQ(log.clients[1].collection, 3);
    // Three clients less the one removed; the parked node is no longer counted once its callback
    // has returned.
    EXPECT_EQ(s->timerClients[0].inUseCount, 2u);
    s->Update();
    // Two clients are left, so the second pass adds two calls to the first three.
    EXPECT_EQ(log.calls.size(), 5u);
    for (size_t i = 3; i < 5; ++i)
        EXPECT_NE(log.calls[i][0], 'b');
    // Its node went back to the free list: the next client takes it.
    TimerClient next;
    ASSERT_FALSE(s->AddTimerClient(&next, [](void*, float) {}, nullptr, "d", 0, 0));
    // The freed node was put at the head of the free list, where the next request takes it.
    EXPECT_EQ(static_cast<const void*>(next.node), parked);
    EXPECT_EQ(s->timerClients[0].inUseCount, 3u);
    s->RemoveTimerClient(&next);
}

TEST(AudioSystemTest, AFailedGrowthLeavesTheClientUnregistered)
{
    SystemRig rig;
    // The requests made so far give the index of the next one, which is the collection's first
    // growth.
    rig.allocator.FailAt(int64_t(rig.allocator.RequestCount()));
    TimerClient client;
    EXPECT_TRUE(rig.system->AddTimerClient(&client, [](void*, float) {}, nullptr, "x", 0, 0));
    // Collection 3 and a null node are the marks of an unregistered client.
    EXPECT_EQ(client.collection, 3);
    EXPECT_EQ(client.node, nullptr);
}

TEST(AudioSystemTest, ClientsGrowTheirCollectionWhenFull)
{
    SystemRig rig;
    std::vector<TimerClient> clients(80);
    static int calls;
    calls = 0;
    for (TimerClient& c : clients)
        ASSERT_FALSE(rig.system->AddTimerClient(&c, [](void*, float) { ++calls; }, nullptr, "n", 0, 0));
    // The first block holds 74 nodes, so the 75th client brings in a second.
    EXPECT_EQ(rig.system->timerClients[0].blockCount, 2u);
    // This leaves 5 clients and plenty of free nodes, so the room check in the compaction passes.
    for (size_t i = 0; i < 75; ++i)
        rig.system->RemoveTimerClient(&clients[i]);
    // The next pass moves the five left into the newer block and frees the first.
    rig.system->Update();
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(rig.system->timerClients[0].blockCount, 1u);
    rig.system->Update();
    // The five are still called once in each pass after a block has gone.
    EXPECT_EQ(calls, 10);
    for (size_t i = 75; i < 80; ++i)
    {
        // The client's node pointer must lie in the block that was kept, or the removal below
        // would touch freed memory.
        EXPECT_TRUE(rig.system->timerClients[0].Contains(clients[i].node));
        rig.system->RemoveTimerClient(&clients[i]);
    }
}

TEST(AudioSystemTest, ObjectRegistryKeepsTheFirstAndHoldsSixteen)
{
    RecordingAllocator allocator;
    System* s = System::Create(&allocator, 1024);
    static std::vector<uint32_t> released;
    released.clear();
    void (*release)(System*, void*, uint32_t) = [](System*, void*, uint32_t id) { released.push_back(id); };
    int a = 1, b = 2;
    EXPECT_EQ(s->RegisterObject(7, &a, release), 0);
    // Reports success but changes nothing: the first data stays, and so does the first release
    // function, although this call passes null.
    EXPECT_EQ(s->RegisterObject(7, &b, nullptr), 0);
    EXPECT_EQ(s->FindObject(7), &a);
    EXPECT_EQ(s->FindObject(0), nullptr);
    EXPECT_EQ(s->FindObject(8), nullptr);
    // Ids 100 to 114 are 15 entries, which with id 7 fill the 16 slots. The even ones have no
    // release function.
    for (uint32_t id = 100; id < 115; ++id)
        EXPECT_EQ(s->RegisterObject(id, &b, id % 2 ? release : nullptr), 0);
    EXPECT_EQ(s->RegisterObject(200, &b, release), -1);
    System::Release(s);
    // Objects are released in slot order: 7 first, then the odd ids from 101 to 113.
    std::vector<uint32_t> expected = {7};
    for (uint32_t id = 101; id < 115; id += 2)
        expected.push_back(id);
    EXPECT_EQ(released, expected);
}

TEST(AudioSystemTest, ReleaseWaitsForPendingReleases)
{
    RecordingAllocator allocator;
    System* s = System::Create(&allocator, 1024);
    static TimerClient client;
    static int passes;
    passes = 0;
    // One pending release keeps System::Release running passes even when the command buffer is
    // empty.
    s->IncrementPendingReleases();
    s->AddTimerClient(
        &client,
        [](void* system, float) {
            // The client is called once a pass, so the count drops to zero in the third and the
            // loop ends there.
            if (++passes == 3)
                static_cast<System*>(system)->DecrementPendingReleases();
        },
        s, "StreamPool Release", 0, 0);
    System::Release(s);
    EXPECT_EQ(passes, 3);
    EXPECT_EQ(allocator.Outstanding(), 0);
}

// The meter's time sources: a settable tick and time stamp.
uint32_t g_tick = 0;
// Global, since the time sources are functions without captures.
uint64_t g_stamp = 0;

struct MeterClock
{
    MeterClock()
    {
        TimeSources sources;
        sources.tickMs = [] { return g_tick; };
        sources.timeStamp = [] { return g_stamp; };
        SetTimeSources(&sources);
    }
    // Puts the default sources back, so later tests do not see the frozen clock.
    ~MeterClock() { SetTimeSources(nullptr); }
};

TEST(AudioSystemTest, TheMeterStopsTheCheapestVoicesOnlyBelowAFullBudget)
{
    MeterClock clock;
    // At 90 the two voices cost 6e6 cycles against 4.8e6, and stopping the quieter one leaves 3e6,
    // which fits. At 100 the same sum gives about 5.33e6, still too little, yet no voice is
    // stopped.
    for (float budget : {90.0f, 100.0f})
    {
        SystemRig rig;
        System* s = rig.system;
        s->SetSampleRate(48000.0f);
        s->cpuBudgetPercent = budget;
        Voice* loud = rig.Make(0, {&TestSource::Descriptor()});
        Voice* quiet = rig.Make(0, {&TestSource::Descriptor()});
        s->Update();
        // The priorities decide the choice here, since both voices are given the same cost.
        loud->priority = 50.0f;
        quiet->priority = 10.0f;
        // The budget: 1e9 / (48000 * 0.390625) * 90 = 4.8e6 cycles a frame.
        loud->averageCost = quiet->averageCost = 3e6f;
        LoadMonitor meter;
        StartMeter(meter, s);
        // The rate assumed until the meter has measured one.
        EXPECT_EQ(s->cyclesPerSecond, 1e9f);
        UpdateMeter(meter);
        if (budget < 100.0f)
        {
            EXPECT_EQ(quiet->state, kVoiceStopped);
            EXPECT_EQ(quiet->result, kVoiceStolen);
            EXPECT_EQ(quiet->averageCost, 0.0f);
            EXPECT_EQ(loud->state, kVoiceActive);
            EXPECT_EQ(s->voiceNodeCount, 1u);
            EXPECT_EQ(s->stoppedVoices, quiet);
        }
        else
        {
            EXPECT_EQ(quiet->state, kVoiceActive);
            EXPECT_EQ(s->voiceNodeCount, 2u);
        }
    }
}

TEST(AudioSystemTest, TheMeterMeasuresTheClockRateAfterASecond)
{
    MeterClock clock;
    SystemRig rig;
    rig.system->SetSampleRate(48000.0f);
    rig.system->cpuBudgetPercent = 100.0f;
    g_tick = 5000;
    g_stamp = 1000;
    LoadMonitor meter;
    StartMeter(meter, rig.system);
    // 999 ms after the start, so the assumed rate must stay although the time stamp has already
    // moved.
    g_tick = 5999;
    g_stamp += 3000000000ull;
    UpdateMeter(meter);
    EXPECT_EQ(rig.system->cyclesPerSecond, 1e9f);
    // A full 1000 ms have passed and the stamp has risen by 3e9, so the measured rate is 3e9
    // cycles a second.
    g_tick = 6000;
    UpdateMeter(meter);
    EXPECT_EQ(rig.system->cyclesPerSecond, 3e9f);
}
} // namespace
} // namespace ko::audio::core
