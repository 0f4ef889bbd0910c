/*
 * These tests drive the bus and sender plug-ins by hand, without a running mixer. A connect
 * request is only queued: it takes effect at RunCommands, so the order is post, run the commands,
 * run the senders, then run the bus. The senders add into the connector's buffer, and the bus
 * outputs the sum and clears it for the next frame. All of them share one fake mixer, whose input
 * buffer holds the sender's signal before a sender runs and the bus's output after the bus has
 * run. The expected curves come from 64-frame gain ramps, a 0.707 mono-to-stereo fold and a
 * 16-frame fade after a disconnect.
 */
#include "audio/plugins/sub_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/plugins/plugin_test_support.h"
#include "core/jobs/job_test_support.h"

namespace ko::audio::core
{
namespace
{
// One fake mix for the senders and the buses; every SubMix made is released at the end, so the
// process-wide list is empty again for the next test.
class SubMixRig : public ::testing::Test
{
protected:
    // Connector buffers come from this recording allocator, so the tests can read each request's
    // size, alignment and tag, or make one fail.
    SubMixRig() { mix.system.allocator = &allocator; }
    ~SubMixRig() override
    {
        // Senders stand at the front of the list, so each one leaves its connector while the bus
        // that owns it still exists.
        for (PlugIn* p : made)
            p->OnRelease();
    }

    SubMix* MakeSubMix(const char* name, uint8_t channels)
    {
        // Cells carry 32-bit pointers, so the name lies in low memory as loaded data does.
        std::vector<uint8_t> bytes(name, name + std::strlen(name) + 1);
        // The copy stays in the fixture because the cell holds a pointer to the characters and not
        // the characters themselves.
        names.push_back(std::make_unique<LowCopy>(bytes));
        const ValueCell cell = ValueCell::FromText(reinterpret_cast<const char*>(names.back()->data()));
        SubMix* m = mix.Create<SubMix>(SubMix::Descriptor(), 0, channels, &cell);
        // Construction may fail on purpose; a null entry would be dereferenced when the destructor
        // releases the list.
        if (m != nullptr)
            made.push_back(m);
        return m;
    }
    template <typename T> T* MakeSender(const PlugInDescriptor& d, uint8_t channels)
    {
        T* s = mix.Create<T>(d, channels, channels);
        made.insert(made.begin(), s); // senders go before their buses
        return s;
    }
    // Runs a sender over input f(c, i) in place.
    template <typename F> void RunSender(PlugIn* s, uint8_t reset, F f)
    {
        // The input is filled anew on each call, since a preceding RunBus leaves the bus's output
        // in this same buffer.
        for (uint32_t c = 0; c < FakeMix::kChannels; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                mix.In(c)[i] = f(c, i);
        SampleBuffer* input = mix.mixer.input;
        EXPECT_EQ(s->descriptor->processTable->process(s, &mix.mixer, reset), 1u);
        EXPECT_EQ(mix.mixer.input, input) << "senders leave their voice's signal in place";
        // One exact comparison is enough to catch a sender that applies its gain to the voice's
        // own signal.
        EXPECT_EQ(mix.In(0)[7], f(0, 7));
    }
    // The bus's frame; its output is then in the input buffer.
    uint32_t RunBus(SubMix* m)
    {
        // The marker value is far from any expected sample, so a frame the bus claims to produce
        // but does not write shows up in the comparisons.
        for (uint32_t c = 0; c < FakeMix::kChannels; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; ++i)
                mix.Out(c)[i] = 12345.0f;
        return SubMix::Process(m, &mix.mixer, 0);
    }

    // Declared before the mix, so it is destroyed after the system that points to it.
    jobs_test::RecordingAllocator allocator;
    FakeMix mix;
    std::vector<PlugIn*> made;
    std::vector<std::unique_ptr<LowCopy>> names;
};

float BusSignal(uint32_t c, uint32_t i)
{
    // Each channel takes its own 256-sample stretch of one signal: channel 2, frame 32 is index 2
    // x 256 + 32 = 544. A mixed-up channel therefore reads from another stretch.
    return TestSignal(c * kMixBlockFrames + i, 3);
}

TEST_F(SubMixRig, DescriptorsHoldTheirIdsAndRecords)
{
    EXPECT_EQ(SubMix::Descriptor().id, 0x53756230u); // 'Sub0'
    EXPECT_EQ(Send::Descriptor().id, 0x53656E30u);   // 'Sen0'
    EXPECT_EQ(RoutePlugIn::Descriptor().id, 0x526F7530u);  // 'Rou0'
    EXPECT_STREQ(SubMix::Descriptor().name, "SubMix");
    EXPECT_STREQ(Send::Descriptor().name, "Send");
    EXPECT_STREQ(RoutePlugIn::Descriptor().name, "Route");
    EXPECT_EQ(SubMix::Descriptor().eventCount, 1);
    EXPECT_EQ(Send::Descriptor().eventCount, 4);
    EXPECT_EQ(RoutePlugIn::Descriptor().eventCount, 3);
    EXPECT_EQ(RoutePlugIn::Descriptor().events[1].parameterCount, 4);
    for (const PlugInDescriptor* d : {&Send::Descriptor(), &RoutePlugIn::Descriptor()})
    {
        const ValueDesc& gain = d->Attributes()[0];
        EXPECT_EQ(gain.unit, 1) << "linear";
        EXPECT_EQ(gain.minimum, -100000.0);
        EXPECT_EQ(gain.maximum, 100000.0);
    }
    // Records 2 to 4 are the source channel, target channel and channel count of the connect
    // event. The last two limits follow from a connector's 8 channels: the highest index is 7, the
    // longest run 8.
    const ValueDesc* route = RoutePlugIn::Descriptor().values;
    EXPECT_EQ(route[2].maximum, 63.0);
    EXPECT_EQ(route[3].maximum, 7.0);
    EXPECT_EQ(route[4].maximum, 8.0);

    // A new sender starts at its default gain of 1 with nothing remembered, so there is nothing to
    // fade before its first frame.
    Send* s = MakeSender<Send>(Send::Descriptor(), 2);
    EXPECT_FALSE(s->IsConnected());
    EXPECT_EQ(s->Connector(), nullptr);
    EXPECT_EQ(s->Parameter(Send::kGain), 1.0f);
    EXPECT_EQ(s->previousGain, 1.0f);
    EXPECT_EQ(s->silent, 0);
    for (float v : s->lastValues)
        EXPECT_EQ(v, 0.0f);
}

TEST_F(SubMixRig, ConnectorBufferIsOneAlignedAllocationWithCounterAndLock)
{
    SubMix* m = MakeSubMix("Music", 6);
    ASSERT_NE(m, nullptr);
    const SubMixConnector& c = m->connector;
    ASSERT_NE(c.mpSubMixBuffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c.mpSubMixBuffer) % 128, 0u);
    // Six channels of 1024 bytes end at 6144, where the counter starts. It takes 8 bytes with its
    // padding, which puts the lock at 6152.
    EXPECT_EQ(c.counterOffset, 6 * 1024);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(c.lock), c.mpSubMixBuffer + 6 * 1024 + 8);
    EXPECT_EQ(c.channels, 6);
    EXPECT_EQ(c.owner, m);
    const auto request = allocator.Requests().back();
    EXPECT_EQ(request.tag, "ko::audio::core::SubMixConnector::mpSubMixBuffer");
    EXPECT_EQ(request.size, 6u * 1024u + 8u + ((sizeof(Mutex) + 7u) & ~7u));
    EXPECT_EQ(request.alignment, 128u);
    // The returned counts of 1 and then 0 show that the lock was initialised and nobody held it.
    EXPECT_EQ(MutexLock(*c.lock), 1);
    EXPECT_EQ(MutexUnlock(*c.lock), 0);
    m->OnEvent(SubMix::kEventGetConnector, nullptr); // no arguments: nothing
}

TEST_F(SubMixRig, BufferAllocationFailureFailsConstruction)
{
    // The number of requests made so far is the index of the next one, so it is the bus's own
    // allocation that fails.
    allocator.FailAt(int64_t(allocator.Requests().size()));
    EXPECT_EQ(MakeSubMix("Sfx", 2), nullptr);
    // A bus registers its name through a queued command. After a failed construction such a
    // command would later run on an instance that was never finished.
    EXPECT_EQ(mix.system.commandBuffer.WriteOffset(), 0u) << "no registration left behind";
}

TEST_F(SubMixRig, NamesResolveOnlyAfterRegistrationNewestFirst)
{
    // The connect is posted before the bus is built, so it also runs before the bus's
    // registration. The name is looked up when the command runs, and a failed lookup is not tried
    // again.
    Send* early = MakeSender<Send>(Send::Descriptor(), 2);
    ASSERT_TRUE(Send::PostConnectByName(early, "Master"));
    SubMix* older = MakeSubMix("Master", 2);
    mix.RunCommands();
    EXPECT_FALSE(early->IsConnected()) << "the name was registered by a command that ran after";
    EXPECT_EQ(SubMix::FindByName("Master"), older);

    SubMix* newer = MakeSubMix("Master", 4);
    // Building a bus does not make it visible: until the commands run, the name still leads to the
    // older one.
    EXPECT_EQ(SubMix::FindByName("Master"), older);
    mix.RunCommands();
    EXPECT_EQ(SubMix::FindByName("Master"), newer);
    // The whole name must match; a prefix finds nothing.
    EXPECT_EQ(SubMix::FindByName("Mast"), nullptr);
    EXPECT_EQ(SubMix::FindByName("Missing"), nullptr);

    Send* s = MakeSender<Send>(Send::Descriptor(), 2);
    ASSERT_TRUE(Send::PostConnectByName(s, "Master"));
    ASSERT_TRUE(Send::PostConnectByName(early, "Nowhere"));
    mix.RunCommands();
    EXPECT_EQ(s->Connector(), &newer->connector);
    // The two buses differ in channel count, so 4 also proves that the link was filled from the
    // newer one.
    EXPECT_EQ(s->link.subMixChannels, 4);
    EXPECT_EQ(newer->connector.senders, &s->link);
    EXPECT_FALSE(early->IsConnected());

    // Releasing the newer bus detaches its senders and uncovers the older one.
    newer->OnRelease();
    // The bus was released by hand, so it must leave the list or the destructor would release it a
    // second time.
    std::erase(made, newer);
    EXPECT_FALSE(s->IsConnected());
    EXPECT_EQ(s->link.buffer, nullptr);
    EXPECT_EQ(SubMix::FindByName("Master"), older);
}

TEST_F(SubMixRig, LongNamesAreCutAndTheCommandIsSizedForPointers)
{
    // Both the bus and the connect command cut the name to 63 characters, so the shortened names
    // still match.
    const std::string longName(100, 'q');
    SubMix* m = MakeSubMix(longName.c_str(), 2);
    mix.RunCommands();
    EXPECT_EQ(std::strlen(m->name), 63u);
    Send* s = MakeSender<Send>(Send::Descriptor(), 2);
    ASSERT_TRUE(Send::PostConnectByName(s, longName.c_str()));
    // handler, send and two words, then 63 characters and the terminator: 88 bytes.
    EXPECT_EQ(mix.system.commandBuffer.WriteOffset(), 88u);
    // Running the commands empties the buffer, so each offset checked below is the size of a
    // single command.
    mix.RunCommands();
    EXPECT_EQ(s->Connector(), &m->connector);

    // 24 bytes of fixed part, the characters and the terminator, rounded up to 8.
    ASSERT_TRUE(Send::PostConnectByName(s, "Eightchr"));
    // 24 + 8 characters + 1 terminator = 33, which rounds up to 40.
    EXPECT_EQ(mix.system.commandBuffer.WriteOffset(), 40u);
    mix.RunCommands();
    ASSERT_TRUE(Send::PostConnectByName(s, "Sevench"));
    // One character less gives 24 + 7 + 1 = 32, already a multiple of 8. The two-character name
    // below needs 27 bytes and is padded to the same 32.
    EXPECT_EQ(mix.system.commandBuffer.WriteOffset(), 32u);
    mix.RunCommands();
    ASSERT_TRUE(Send::PostConnectByName(s, "ab"));
    EXPECT_EQ(mix.system.commandBuffer.WriteOffset(), 32u);
    mix.RunCommands();
    EXPECT_FALSE(s->IsConnected()) << "connecting first disconnects";
}

TEST_F(SubMixRig, BusWithoutSendersIsSilentOnlyAtTopPriority)
{
    SubMix* m = MakeSubMix("Bus", 2);
    EXPECT_EQ(RunBus(m), 0u);
    // The priority is set directly on the bus's copy. At 255 the bus must deliver a full block of
    // zeros, on the second frame as on the first, where at a lower priority it reports no output.
    m->priority = 255;
    for (int frame = 0; frame < 2; ++frame)
    {
        ASSERT_EQ(RunBus(m), 1u);
        EXPECT_EQ(mix.mixer.framesProduced, kMixBlockFrames);
        EXPECT_EQ(mix.mixer.channelCount, 2);
        for (uint32_t c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kMixBlockFrames; i += 17)
                EXPECT_EQ(mix.In(c)[i], 0.0f);
    }
}

TEST_F(SubMixRig, MonoSendFoldsIntoStereoWithAStartingFadeIn)
{
    SubMix* m = MakeSubMix("Bus", 2);
    Send* s = MakeSender<Send>(Send::Descriptor(), 1);
    s->SetParameter(Send::kGain, 0.5f);
    ASSERT_TRUE(Send::PostConnectByConnector(s, &m->connector));
    mix.RunCommands();
    ASSERT_TRUE(s->IsConnected());

    // First frame of the voice: 0 up to the gain over 64 frames, then held.
    RunSender(s, 1, BusSignal);
    ASSERT_EQ(RunBus(m), 1u);
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i : {0u, 1u, 31u, 63u, 64u, 100u, 255u})
        {
            // At frame 31 the gain is 0.5 x 31 / 64 = 0.242, and the fold brings each bus channel
            // to 0.171 of the input. Frames 63 and 64 lie on either side of the ramp's end.
            const float g = i < 64 ? 0.5f * float(i) / 64.0f : 0.5f;
            EXPECT_NEAR(mix.In(c)[i], 0.707f * g * BusSignal(0, i), 1e-5f) << c << " " << i;
        }
    // A Send remembers its own channel's last sample after the gain but before the 0.707 fold; the
    // fold is applied when it disconnects.
    EXPECT_FLOAT_EQ(s->lastValues[0], BusSignal(0, 255) * 0.5f);

    // Then the constant gain from the first frame on; the buffer was cleared between frames.
    RunSender(s, 0, BusSignal);
    ASSERT_EQ(RunBus(m), 1u);
    // Frame 2 would be nearly silent if the ramp ran again, and too loud if the previous frame's
    // sum were still in the buffer.
    EXPECT_NEAR(mix.In(1)[2], 0.707f * 0.5f * BusSignal(0, 2), 1e-6f);

    // Two senders add up.
    Send* t = MakeSender<Send>(Send::Descriptor(), 1);
    ASSERT_TRUE(Send::PostConnectByConnector(t, &m->connector));
    mix.RunCommands();
    RunSender(s, 0, BusSignal);
    RunSender(t, 0, BusSignal);
    ASSERT_EQ(RunBus(m), 1u);
    // The gains of the two senders add to 0.5 + 1.0 = 1.5. Frame 200 lies past any 64-frame ramp
    // of the newly connected one.
    EXPECT_NEAR(mix.In(0)[200], 0.707f * 1.5f * BusSignal(0, 200), 1e-5f);
}

TEST_F(SubMixRig, GainChangesAndStoppingRamp)
{
    SubMix* m = MakeSubMix("Bus", 2);
    Send* s = MakeSender<Send>(Send::Descriptor(), 2);
    Send::PostConnectByConnector(s, &m->connector);
    mix.RunCommands();
    // With a constant input of 1 the bus output is the gain curve itself, and two channels into
    // two need no fold factor.
    auto one = [](uint32_t, uint32_t) { return 1.0f; };
    RunSender(s, 1, one);
    RunBus(m);

    // A changed gain is reached in a straight line from the previous one over 64 frames: frame 16
    // has 1 + 2 x 16 / 64 = 1.5.
    s->SetParameter(Send::kGain, 3.0f);
    RunSender(s, 0, one);
    ASSERT_EQ(RunBus(m), 1u);
    for (uint32_t i : {0u, 16u, 63u, 64u, 255u})
        EXPECT_NEAR(mix.In(1)[i], i < 64 ? 1.0f + 2.0f * float(i) / 64.0f : 3.0f, 1e-5f) << i;

    // A voice that is fading out takes the sender from its current gain down to 0 in 64 frames,
    // whatever the gain parameter says. Frame 32 is halfway, at 1.5, and the zero last values
    // leave no step for a later disconnect to cover.
    Voice voice;
    voice.pauseState = kPauseStateFadingOut;
    s->voice = &voice;
    RunSender(s, 0, one);
    ASSERT_EQ(RunBus(m), 1u);
    for (uint32_t i : {0u, 32u, 64u, 255u})
        EXPECT_NEAR(mix.In(0)[i], i < 64 ? 3.0f - 3.0f * float(i) / 64.0f : 0.0f, 1e-5f) << i;
    EXPECT_EQ(s->lastValues[0], 0.0f);
    EXPECT_EQ(s->lastValues[1], 0.0f);
    // The voice is a local object, and the sender is released only after this function has
    // returned, so the pointer must not outlive it.
    s->voice = nullptr;

    // Not connected: silent, and the next connected frame starts from the current gain.
    Send::PostConnectByConnector(s, nullptr);
    mix.RunCommands();
    RunBus(m);
    RunSender(s, 0, one);
    // The flag is set by processing a frame while unconnected, not by the disconnect itself.
    EXPECT_EQ(s->silent, 1);
}

TEST_F(SubMixRig, DisconnectingLeavesASixteenFrameFade)
{
    SubMix* m = MakeSubMix("Bus", 2);
    Send* s = MakeSender<Send>(Send::Descriptor(), 2);
    Send::PostConnectByConnector(s, &m->connector);
    mix.RunCommands();
    auto one = [](uint32_t, uint32_t) { return 1.0f; };
    RunSender(s, 1, one);
    RunBus(m);
    RunSender(s, 0, one);
    RunBus(m);
    EXPECT_EQ(s->lastValues[0], 1.0f);

    // Posting a null connector is how a sender is disconnected. Its last values pass to the
    // connector, which keeps them until the bus next runs.
    Send::PostConnectByConnector(s, nullptr);
    mix.RunCommands();
    EXPECT_FALSE(s->IsConnected());
    EXPECT_EQ(m->connector.senders, nullptr);
    EXPECT_EQ(m->connector.declickPending, 1);
    ASSERT_EQ(RunBus(m), 1u) << "a pending fade is output below top priority";
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t k = 0; k < 20; ++k)
            EXPECT_NEAR(mix.In(c)[k], k < 16 ? float(16 - k) / 17.0f : 0.0f, 1e-6f) << c << " " << k;
    EXPECT_EQ(RunBus(m), 0u) << "the fade is spent";
}

TEST_F(SubMixRig, ReleasingASenderVoiceDisconnectsIt)
{
    SubMix* m = MakeSubMix("Bus", 2);
    Send* s = MakeSender<Send>(Send::Descriptor(), 1);
    Send::PostConnectByConnector(s, &m->connector);
    mix.RunCommands();
    RunSender(s, 0, [](uint32_t, uint32_t) { return 2.0f; });
    RunBus(m);
    // Release disconnects at once, with no command to run, and still hands over the last values
    // for the fade.
    s->OnRelease();
    std::erase(made, s);
    EXPECT_EQ(m->connector.senders, nullptr);
    EXPECT_NEAR(m->connector.declick[0], 2.0f * 0.707f, 1e-5f) << "folded mono to stereo";
    EXPECT_NEAR(m->connector.declick[1], 2.0f * 0.707f, 1e-5f);
}

TEST_F(SubMixRig, RouteCopiesAChannelRun)
{
    SubMix* m = MakeSubMix("Bus", 8);
    RoutePlugIn* r = MakeSender<RoutePlugIn>(RoutePlugIn::Descriptor(), 6);
    r->SetParameter(RoutePlugIn::kGain, 2.0f);
    // The channels round to 1 and 5, so source channels 1 to 3 go to bus channels 5 to 7, the last
    // the bus has.
    ASSERT_TRUE(RoutePlugIn::PostConnect(r, &m->connector, 1.4f, 4.6f, 3.0f));
    mix.RunCommands();
    ASSERT_TRUE(r->IsConnected());
    EXPECT_EQ(r->sourceChannel, 1);
    EXPECT_EQ(r->targetChannel, 5);
    EXPECT_EQ(r->channelCount, 3);

    RunSender(r, 1, BusSignal);
    ASSERT_EQ(RunBus(m), 1u);
    // Bus channel 6 is fed by source channel 2, and frame 32 is halfway up the 64-frame ramp,
    // hence the factor 0.5.
    EXPECT_NEAR(mix.In(6)[32], 2.0f * 0.5f * BusSignal(2, 32), 1e-5f) << "the first frame ramps up from 0";
    RunSender(r, 0, BusSignal);
    ASSERT_EQ(RunBus(m), 1u);
    for (uint32_t c = 0; c < 8; ++c)
        for (uint32_t i : {0u, 70u, 255u})
        {
            // Bus channel c takes source channel c - 4; channels 0 to 4 get nothing and must stay
            // at zero.
            const float want = c >= 5 ? 2.0f * BusSignal(c - 4, i) : 0.0f;
            EXPECT_NEAR(mix.In(c)[i], want, 1e-5f) << c << " " << i;
        }
    // A Route keeps its last values by bus channel: source channel 1 is stored at index 5.
    EXPECT_FLOAT_EQ(r->lastValues[5], 2.0f * BusSignal(1, 255));
    EXPECT_FLOAT_EQ(r->lastValues[7], 2.0f * BusSignal(3, 255));
    EXPECT_EQ(r->lastValues[0], 0.0f);

    // Disconnecting leaves the last values in bus channel order.
    RoutePlugIn::PostConnect(r, nullptr, 0.0f, 0.0f, 1.0f);
    mix.RunCommands();
    EXPECT_FLOAT_EQ(m->connector.declick[6], 2.0f * BusSignal(2, 255));
    EXPECT_EQ(m->connector.declick[0], 0.0f);
}

TEST_F(SubMixRig, AStoppingRouteRampsDownAndLeavesNothingToDeclick)
{
    SubMix* m = MakeSubMix("Bus", 4);
    RoutePlugIn* r = MakeSender<RoutePlugIn>(RoutePlugIn::Descriptor(), 2);
    // Source channels 0 and 1 go to bus channels 2 and 3, so the last values are read at 2 and 3
    // below.
    ASSERT_TRUE(RoutePlugIn::PostConnect(r, &m->connector, 0.0f, 2.0f, 2.0f));
    mix.RunCommands();
    auto one = [](uint32_t, uint32_t) { return 1.0f; };
    RunSender(r, 1, one);
    RunBus(m);
    RunSender(r, 0, one);
    RunBus(m);
    EXPECT_EQ(r->lastValues[2], 1.0f);
    EXPECT_EQ(r->lastValues[3], 1.0f);

    Voice voice;
    voice.pauseState = kPauseStateFadingOut;
    r->voice = &voice;
    RunSender(r, 0, one);
    ASSERT_EQ(RunBus(m), 1u);
    for (uint32_t c : {2u, 3u})
        for (uint32_t i : {0u, 32u, 64u, 255u})
            EXPECT_NEAR(mix.In(c)[i], i < 64 ? 1.0f - float(i) / 64.0f : 0.0f, 1e-5f) << c << " " << i;
    EXPECT_EQ(r->lastValues[2], 0.0f);
    EXPECT_EQ(r->lastValues[3], 0.0f);
    r->voice = nullptr;

    // Disconnected after its fade, the route leaves the bus nothing to de-click.
    RoutePlugIn::PostConnect(r, nullptr, 0.0f, 0.0f, 1.0f);
    mix.RunCommands();
    EXPECT_EQ(m->connector.declick[2], 0.0f);
    EXPECT_EQ(m->connector.declick[3], 0.0f);
}

TEST_F(SubMixRig, RouteRunsOutsideEitherSideAreRefused)
{
    SubMix* m = MakeSubMix("Bus", 4);
    RoutePlugIn* r = MakeSender<RoutePlugIn>(RoutePlugIn::Descriptor(), 2);
    struct Case
    {
        // The bus has 4 channels and the Route 2. {0, 3, 2} would need bus channel 4 and {1, 0, 2}
        // source channel 2, so both are refused, while {1, 3, 1} uses the last channel of each
        // side. An empty run still connects.
        float source, target, count;
        bool connects;
    } cases[] = {
        {0, 2, 2, true}, {0, 3, 2, false}, {1, 0, 2, false}, {1, 3, 1, true}, {0, 0, 0, true}, {0, 7, 8, false},
    };
    for (const Case& c : cases)
    {
        // Posting succeeds even for a run that will be refused, because the channels are checked
        // only when the command runs.
        ASSERT_TRUE(RoutePlugIn::PostConnect(r, &m->connector, c.source, c.target, c.count));
        mix.RunCommands();
        EXPECT_EQ(r->IsConnected(), c.connects) << c.source << " " << c.target << " " << c.count;
        // A refused connect also drops the connection made by the case before it: the second case
        // starts connected and ends with an empty sender list.
        EXPECT_EQ(m->connector.senders != nullptr, c.connects);
    }
}
} // namespace
} // namespace ko::audio::core

namespace ko::audio::core
{
namespace
{
// Only the static descriptors are read here, so no rig, instance or mixer is needed.
TEST(SubMixTextsTest, EventsAndParametersCarryTheirNames)
{
    EXPECT_STREQ(SubMix::Descriptor().values[0].info->symbolicName, "CONSTRUCTORPARAMETER_NAME");
    EXPECT_STREQ(SubMix::Descriptor().events[0].info->symbolicName, "EVENT_GETSUBMIXCONNECTOR");
    EXPECT_STREQ(SubMix::Descriptor().events[0].info->parameterBlockName, "GetSubmixConnectorParam");
    const PlugInDescriptor& send = Send::Descriptor();
    EXPECT_STREQ(send.events[1].info->symbolicName, "EVENT_CONNECTBYNAME");
    EXPECT_STREQ(GetEventParamRecord(send, 1, 0)->info->symbolicName, "CONNECTBYNAMEPARAM_NAME");
    EXPECT_STREQ(send.events[2].info->parameterBlockName, "ConnectBySubmixConnectorParam");
    EXPECT_STREQ(GetEventParamRecord(send, 3, 0)->info->symbolicName, "GETSUBMIXCONNECTORPARAM_CONNECTOR");
    const PlugInDescriptor& route = RoutePlugIn::Descriptor();
    // The order matters: the index of each name is the position of its value among the event's
    // arguments.
    const char* const params[] = {"CONNECTBYSUBMIXCONNECTORPARAM_SUBMIXCONNECTOR",
                                  "CONNECTBYSUBMIXCONNECTORPARAM_SOURCECHANNEL",
                                  "CONNECTBYSUBMIXCONNECTORPARAM_TARGETCHANNEL",
                                  "CONNECTBYSUBMIXCONNECTORPARAM_NUMCHANNELS"};
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(GetEventParamRecord(route, 1, i)->info->symbolicName, params[i]);
    EXPECT_STREQ(route.values[0].info->symbolicName, "ATTRIBUTE_SETGAIN");
}
} // namespace
} // namespace ko::audio::core
