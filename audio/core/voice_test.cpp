/*
 * Checks a voice's life from creation to release against a test system whose allocator can count
 * requests and fail on demand. Tests build voices with rig.Make, call Update to run the posted
 * commands and the list upkeep, and use TestMixJob where a frame must be mixed. A new voice is in
 * neither the node array nor a list until Update has run, so most tests call it before they look
 * at the mix order or the state lists.
 */
#include <gtest/gtest.h>

#include "audio/core/audio_core_test_support.h"

namespace ko::audio::core
{
namespace
{
// Copies the voices out in array order, which is the order they are mixed in.
std::vector<Voice*> MixOrder(System* s)
{
    std::vector<Voice*> order;
    for (uint32_t i = 0; i < s->voiceNodeCount; ++i)
        order.push_back(s->voiceNodes[i].voice);
    return order;
}

uint32_t ListLength(const Voice* head)
{
    uint32_t n = 0;
    for (; head != nullptr; head = head->next)
        ++n;
    return n;
}

TEST(AudioVoiceTest, ABlockHoldsTheVoiceAndItsInstances)
{
    SystemRig rig;
    const size_t before = rig.allocator.RequestCount();
    Voice* v = rig.Make(7, {&TestSource::Descriptor(), &TestGain::Descriptor(), &TestGain::Descriptor()});
    ASSERT_NE(v, nullptr);
    const auto requests = rig.allocator.Requests();
    // The voice, its pointers, its table and all three instances come from a single request.
    ASSERT_EQ(requests.size(), before + 1) << "one block";
    EXPECT_EQ(requests.back().tag, "");
    EXPECT_EQ(requests.back().alignment, 16u);
    EXPECT_EQ(v->blockSize, requests.back().size);
    EXPECT_EQ(v->plugInCount, 3);
    EXPECT_EQ(v->sourceEnd, 0);
    EXPECT_EQ(v->order, 7);
    EXPECT_EQ(v->state, kVoiceActive);
    EXPECT_EQ(v->pauseState, kPauseStatePlaying);
    EXPECT_EQ(v->priority, 100.0f);
    EXPECT_EQ(v->averageCost, 51200.0f);
    EXPECT_EQ(v->silenceCount, 3.402823466e+38f);
    EXPECT_STREQ(v->name, "Unknown");
    EXPECT_EQ(v->creationStamp, rig.system->updateCounter);
    auto* base = reinterpret_cast<uint8_t*>(v);
    for (uint32_t i = 0; i < 3; ++i)
    {
        auto* at = reinterpret_cast<uint8_t*>(v->instances[i]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 16, 0u);
        // The instances must lie beyond the start of the last table entry and inside the block.
        EXPECT_GT(at, reinterpret_cast<uint8_t*>(v->table + 2));
        EXPECT_LT(at, base + v->blockSize);
        EXPECT_EQ(v->instances[i]->voice, v);
        EXPECT_EQ(v->table[i].process, v->instances[i]->descriptor->processTable);
    }
    // The first plug-in has no predecessor and so no input channels; the second takes the source's
    // two output channels.
    EXPECT_EQ(v->instances[0]->inputChannels, 0);
    EXPECT_EQ(v->instances[1]->inputChannels, 2);
    EXPECT_EQ(v->table[1].size, sizeof(TestGain));
    EXPECT_EQ(rig.system->voiceNodeCount, 0u) << "outside the array until activated";
    rig.system->Update();
    EXPECT_EQ(MixOrder(rig.system), std::vector<Voice*>{v});
    EXPECT_EQ(rig.system->voiceNodesChanged, 1);
}

TEST(AudioVoiceTest, AFailedConstructionUndoesEveryInstance)
{
    SystemRig rig;
    TestCounts() = {};
    const int64_t outstanding = rig.allocator.Outstanding();
    EXPECT_EQ(rig.Make(0, {&TestSource::Descriptor(), &TestGain::Descriptor(), &TestGain::FailingDescriptor()}),
              nullptr);
    // Two instances were complete and the third failed, yet all three are released and destroyed.
    // CreateVoice tears down the first two; the third pair comes from the failing construction
    // itself.
    EXPECT_EQ(TestCounts().releases, 3u);
    EXPECT_EQ(TestCounts().destroys, 3u);
    EXPECT_EQ(rig.allocator.Outstanding(), outstanding);
    // No activation command was posted for the voice that failed.
    EXPECT_EQ(rig.system->commandBuffer.WriteOffset(), 0u);
}

TEST(AudioVoiceTest, AFullCommandBufferRefusesTheVoice)
{
    SystemRig rig(16);
    // One word command takes all 16 bytes of this buffer, so the activation that follows finds no
    // room.
    rig.system->commandBuffer.AppendWord([](void*) -> uint32_t { return 16; }, nullptr);
    TestCounts() = {};
    const int64_t outstanding = rig.allocator.Outstanding();
    EXPECT_EQ(rig.Make(0, {&TestSource::Descriptor()}), nullptr);
    // The instance was already built when the post failed, so it has to be released again.
    EXPECT_EQ(TestCounts().releases, 1u);
    EXPECT_EQ(rig.allocator.Outstanding(), outstanding);
}

TEST(AudioVoiceTest, TheArrayIsSortedByOrderNewestFirstAmongEquals)
{
    SystemRig rig;
    Voice* a = rig.Make(10, {&TestGain::Descriptor()});
    Voice* b = rig.Make(5, {&TestGain::Descriptor()});
    Voice* c = rig.Make(10, {&TestGain::Descriptor()});
    rig.system->Update();
    // Order 5 comes first, and of the two voices with order 10 the later one, c, stands ahead of
    // a.
    EXPECT_EQ(MixOrder(rig.system), (std::vector<Voice*>{b, c, a}));
    EXPECT_EQ(rig.system->largestVoiceNodeCount, 3u);
    EXPECT_TRUE(b->Release());
    rig.system->Update();
    // Removing the first node closes the gap and keeps the others in their order.
    EXPECT_EQ(MixOrder(rig.system), (std::vector<Voice*>{c, a}));
}

TEST(AudioVoiceTest, AFailedArrayGrowthStopsTheVoiceWithCodeOne)
{
    SystemRig rig;
    Voice* v = rig.Make(0, {&TestGain::Descriptor()});
    // Fails the very next request, which is the node array's first growth inside Update; the
    // voice's own block is already allocated.
    rig.allocator.FailAt(int64_t(rig.allocator.RequestCount()));
    rig.system->Update();
    EXPECT_EQ(v->state, kVoiceStopped);
    EXPECT_EQ(v->result, kVoiceOutOfMemory);
    EXPECT_EQ(rig.system->stoppedVoices, v);
    EXPECT_EQ(rig.system->voiceNodeCount, 0u);
}

TEST(AudioVoiceTest, PriorityAndReleaseRunAsCommands)
{
    SystemRig rig;
    TestCounts() = {};
    Voice* v = rig.Make(0, {&TestSource::Descriptor(), &TestGain::Descriptor()});
    ASSERT_TRUE(v->SetPriority(12.5f));
    // Unchanged until Update runs the command.
    EXPECT_EQ(v->priority, 100.0f);
    rig.system->Update();
    EXPECT_EQ(v->priority, 12.5f);
    // A full buffer refuses both commands.
    while (rig.system->commandBuffer.AppendWord([](void*) -> uint32_t { return 16; }, nullptr) != nullptr)
    {
    }
    EXPECT_FALSE(v->SetPriority(1.0f));
    EXPECT_FALSE(v->Release());
    // Update empties the buffer, so the second Release is accepted. The refused priority of 1.0
    // left no trace.
    rig.system->Update();
    EXPECT_EQ(v->priority, 12.5f);
    ASSERT_TRUE(v->Release());
    rig.system->Update();
    // Two, one for each plug-in in the voice.
    EXPECT_EQ(TestCounts().releases, 2u);
    EXPECT_EQ(TestCounts().destroys, 2u);
    EXPECT_EQ(rig.system->voiceNodeCount, 0u);
}

TEST(AudioVoiceTest, AFinishingVoiceStopsOnceItsTailHasRungOut)
{
    SystemRig rig;
    rig.system->SetSampleRate(48000.0f);
    Voice* v = rig.Make(0, {&TestSource::Descriptor(), &TestGain::Descriptor()});
    auto* source = static_cast<TestSource*>(v->instances[0]);
    // The source gives one frame and is silent after that, so the silence count starts from 0 at a
    // known point.
    source->framesLeft = 1;
    SetTail(v->instances[1], 4800.0f);
    EXPECT_EQ(v->totalTail, 4800.0f);
    // The same value again adds a difference of 0 to the total.
    SetTail(v->instances[1], 4800.0f);
    EXPECT_EQ(v->totalTail, 4800.0f) << "a tail replaces the instance's last";
    rig.system->Update();
    TestMixJob job(rig.system);
    EXPECT_EQ(job.Run(), 1u); // the one frame of output
    EXPECT_EQ(v->silenceCount, 0.0f);
    v->Finish();
    EXPECT_EQ(v->state, kVoiceFinishing);
    EXPECT_EQ(v->peakTail, 4800.0f);
    // 18 silent frames make 4608 samples, still below the tail of 4800. The 19th, run after the
    // loop, brings 4864 and the next Update stops the voice.
    for (int frame = 0; frame < 18; ++frame)
    {
        EXPECT_EQ(job.Run(), 1u);
        rig.system->Update();
        ASSERT_EQ(v->state, kVoiceFinishing) << frame;
    }
    EXPECT_EQ(v->silenceCount, 18.0f * 256.0f);
    job.Run();
    rig.system->Update();
    EXPECT_EQ(v->state, kVoiceStopped);
    EXPECT_EQ(v->result, kVoiceFinished);
    EXPECT_EQ(ListLength(rig.system->finishingVoices), 0u);
    EXPECT_EQ(rig.system->stoppedVoices, v);
}

TEST(AudioVoiceTest, AVoiceThatNeverPlayedStopsAtTheNextUpdate)
{
    SystemRig rig;
    Voice* v = rig.Make(0, {&TestSource::Descriptor()});
    rig.system->Update();
    // A new voice's silence count starts at the largest float, so its tail of 0 already counts as
    // rung out at the first check.
    v->Finish();
    // A second push would link the voice into the list twice.
    v->Finish(); // only from state 0
    EXPECT_EQ(ListLength(rig.system->finishingVoices), 1u);
    rig.system->Update();
    EXPECT_EQ(v->state, kVoiceStopped);
    EXPECT_EQ(v->result, kVoiceFinished);
}

TEST(AudioVoiceTest, PauseAndResumeMoveThroughTheLists)
{
    SystemRig rig;
    Voice* v = rig.Make(0, {&TestGain::Descriptor()});
    rig.system->Update();
    v->RequestPause(1);
    EXPECT_EQ(v->pauseState, kPauseStateFadingOut);
    v->RequestPause(0);
    EXPECT_EQ(v->state, kVoicePausePending);
    EXPECT_EQ(v->pauseState, kPauseStatePaused);
    EXPECT_EQ(rig.system->voiceNodeCount, 1u) << "still mixed while the pause is pending";
    // Fading out is for active voices only; with the pause already pending, the request just
    // leaves the voice marked paused.
    v->RequestPause(1);
    EXPECT_EQ(v->pauseState, kPauseStatePaused);
    rig.system->Update();
    EXPECT_EQ(v->state, kVoicePaused);
    EXPECT_EQ(v->averageCost, 0.0f) << "a paused voice costs nothing";
    EXPECT_EQ(v->previousCosts[1], 0.0f);
    EXPECT_EQ(rig.system->pausedVoices, v);
    EXPECT_EQ(rig.system->voiceNodeCount, 0u);
    v->RequestPause(2);
    EXPECT_EQ(v->state, kVoiceResumePending);
    EXPECT_EQ(v->pauseState, kPauseStateFadingIn);
    // The voice is no longer in the paused state, so it is not queued a second time.
    v->RequestPause(2);
    EXPECT_EQ(ListLength(rig.system->resumingVoices), 1u);
    EXPECT_EQ(v->pauseState, kPauseStateFadingIn);
    EXPECT_EQ(rig.system->pausedVoices, nullptr);
    rig.system->Update();
    EXPECT_EQ(v->state, kVoiceActive);
    EXPECT_EQ(MixOrder(rig.system), std::vector<Voice*>{v});
    // On an active voice command 2 only marks it as playing and touches no list.
    v->RequestPause(2);
    EXPECT_EQ(v->pauseState, kPauseStatePlaying);
    // Stop from a pending pause leaves the pausing list empty.
    v->RequestPause(0);
    // A pause-pending voice is in the pausing list and in the array, so Stop has to clear it from
    // both.
    v->Stop(9);
    EXPECT_EQ(rig.system->pausingVoices, nullptr);
    EXPECT_EQ(v->result, 9u);
    EXPECT_EQ(rig.system->voiceNodeCount, 0u);
}

TEST(AudioVoiceTest, TheMixRunsTheChainAndAveragesTheCost)
{
    SystemRig rig;
    rig.system->SetSampleRate(48000.0f);
    Voice* v = rig.Make(0, {&TestSource::Descriptor(), &TestGain::Descriptor()});
    // Order 1 puts the bus after the first voice. It has no source, so the mix gives it status 1,
    // which is what Run returns.
    Voice* bus = rig.Make(1, {&TestGain::Descriptor()});
    rig.system->Update();
    TestMixJob job(rig.system);
    job.parameters.frameTime = 2.0;
    EXPECT_EQ(job.Run(), 1u);
    auto* gain = static_cast<TestGain*>(v->instances[1]);
    EXPECT_EQ(gain->resets, 1u) << "the first run after building resets";
    EXPECT_EQ(v->initialisedCount, 2);
    EXPECT_EQ(static_cast<TestGain*>(bus->instances[0])->calls, 1u) << "a bus voice runs from plug-in 0";
    const float first = float(v->cycles);
    // Both history slots of a new voice hold 51200, so the first frame's cost counts for a third
    // of the average.
    EXPECT_FLOAT_EQ(v->averageCost, (51200.0f + 51200.0f + first) / 3.0f);
    EXPECT_EQ(v->previousCosts[0], first);
    EXPECT_EQ(v->olderCost, 1u);
    job.Run();
    EXPECT_EQ(gain->resets, 1u);
    // The first frame replaced slot 0, so slot 1 still holds 51200 when the second frame is
    // averaged.
    EXPECT_FLOAT_EQ(v->averageCost, (first + 51200.0f + float(v->cycles)) / 3.0f);
    // The gain's output: 0.5 from the source, times 2.
    MixContext* context = job.Context();
    EXPECT_EQ(context->jobParameters, &job.parameters);
    EXPECT_EQ(context->scratchEnd - context->scratchStart, 30720);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(context->scratchStart) % 128, 0u);
}

TEST(AudioVoiceTest, ASilentSourceFeedsSilenceThenRearmsItsPlugIns)
{
    SystemRig rig;
    rig.system->SetSampleRate(48000.0f);
    Voice* v = rig.Make(0, {&TestSource::Descriptor(), &TestGain::Descriptor()});
    static_cast<TestSource*>(v->instances[0])->framesLeft = 0;
    SetTail(v->instances[1], 300.0f);
    // A new voice starts with the largest float here, far past the 300-sample tail, so the count
    // is set back to make the tail begin now.
    v->silenceCount = 0.0f;
    rig.system->Update();
    TestMixJob job(rig.system);
    // The silence count is 0, below the tail of 300, so a frame of silence is fed and the count
    // becomes 256.
    EXPECT_EQ(job.Run(), 1u);
    EXPECT_EQ(v->silenceCount, 256.0f);
    // 256 is still below 300, so one more frame is fed; at 512 the tail is over and the third run
    // gives 0.
    EXPECT_EQ(job.Run(), 1u);
    EXPECT_EQ(v->silenceCount, 512.0f);
    auto* gain = static_cast<TestGain*>(v->instances[1]);
    const uint32_t calls = gain->calls;
    EXPECT_EQ(job.Run(), 0u) << "the tail is over";
    EXPECT_EQ(v->initialisedCount, 0);
    // With status 0 the chain is not run at all.
    EXPECT_EQ(gain->calls, calls);
}

TEST(AudioVoiceTest, LatencyDecayAndQueries)
{
    SystemRig rig;
    rig.system->SetSampleRate(48000.0f);
    Voice* v = rig.Make(0, {&TestSource::Descriptor(), &TestGain::Descriptor(), &TestGain::Descriptor()});
    SetLatency(v->instances[0], 1000.0f);
    SetLatency(v->instances[1], 96.0f);
    SetLatency(v->instances[2], 48.0f);
    // 96 + 48; the first plug-in's 1000 is left out.
    EXPECT_EQ(v->GetLatency(), 144.0f);
    EXPECT_EQ(v->GetLatencySeconds(), 144.0f / 48000.0f);
    v->AddTail(4800.0f);
    // 4800 samples at 48000 Hz.
    EXPECT_EQ(v->GetDecayTime(), 0.1f);
    v->RaiseCostEstimate(1000.0f);
    // 1000 is below the present 51200 and is ignored, while the 60000 that follows replaces the
    // average and both history slots.
    EXPECT_EQ(v->averageCost, 51200.0f);
    v->RaiseCostEstimate(60000.0f);
    EXPECT_EQ(v->previousCosts[1], 60000.0f);
    EXPECT_EQ(v->SumPlugInQueries(), 0u);
    // Every instance's answer counts: each here answers its own latency.
    const PlugInOperations* kept[3];
    PlugInOperations answering[3];
    for (uint32_t i = 0; i < 3; ++i)
    {
        kept[i] = v->instances[i]->operations;
        answering[i] = *kept[i];
        answering[i].query = [](PlugIn* p) { return uint32_t(p->latency); };
        v->instances[i]->operations = &answering[i];
    }
    // 1000 + 96 + 48: unlike the latency, the query sum includes plug-in 0.
    EXPECT_EQ(v->SumPlugInQueries(), 1144u);
    // The replacement tables are locals that are destroyed before the rig, so the instances get
    // their own operations back while the tables still exist.
    for (uint32_t i = 0; i < 3; ++i)
        v->instances[i]->operations = kept[i];
    v->SetName("Basic Master");
    EXPECT_STREQ(v->name, "Basic Master");
}
} // namespace
} // namespace ko::audio::core
