#include "audio/dsp/voice_block_assembly.h"

#include "audio/dsp/load_monitor.h"

#include <gtest/gtest.h>
#include <vector>

namespace ko::audio::core
{
namespace
{
constexpr uint32_t kChainChannels = 2;
constexpr float kChainRate = 32000.0f;

// A source that gives a scripted number of frames per call (0 for nothing, -1 to stop with 2),
// writing a running count so that order and gaps show.
struct FakeSource : PlugIn
{
    FakeSource() : PlugIn{} { outputChannels = kChainChannels; }
    std::vector<int> script;
    size_t call = 0;
    uint32_t written = 0;
    std::vector<uint32_t> requests;
    uint64_t ownCycles = 0; // measured inside its own calls
};

// Some work inside a plug-in's call, timed from within.
void SpinAndCount(FakeSource* source)
{
    CycleTimer timer;
    timer.Start();
    volatile uint32_t sink = 0;
    for (uint32_t i = 0; i < 2000; ++i)
        sink = sink + i;
    timer.Stop();
    source->ownCycles += timer.Get();
}

// An effect that doubles the current buffer into the scratch buffer and exchanges the two, as a
// writing plug-in does.
struct FakeEffect : PlugIn
{
    FakeEffect() : PlugIn{} { outputChannels = kChainChannels; }
    uint32_t calls = 0;
    uint32_t extra = 0; // frames asked beyond the downstream's
};

int32_t SourceRequest(PlugIn* plugin, mixer::Mixer*, uint8_t isEffect, int32_t frames)
{
    auto* source = static_cast<FakeSource*>(plugin);
    EXPECT_EQ(isEffect, 0u);
    source->requests.push_back(uint32_t(frames));
    SpinAndCount(source);
    return 0;
}

uint32_t SourceProcess(PlugIn* plugin, mixer::Mixer* mixer, uint8_t)
{
    auto* source = static_cast<FakeSource*>(plugin);
    const int frames = source->call < source->script.size() ? source->script[source->call] : 0;
    ++source->call;
    SpinAndCount(source);
    if (frames < 0)
        return 2;
    // An ending source leaves odd values behind; the assembly restores them.
    mixer->producedRate = frames > 0 ? kChainRate : 1.0f;
    if (frames > 0)
        mixer->channelCount = kChainChannels;
    if (frames == 0)
        return 0;
    for (uint32_t c = 0; c < kChainChannels; ++c)
        for (int f = 0; f < frames; ++f)
            mixer->input->Channel(c)[f] = float(1000 * c + source->written + f + 1);
    source->written += uint32_t(frames);
    mixer->framesProduced = uint32_t(frames);
    return 1;
}

int32_t EffectRequest(PlugIn* plugin, mixer::Mixer*, uint8_t isEffect, int32_t frames)
{
    EXPECT_EQ(isEffect, 1u);
    return frames + int32_t(static_cast<FakeEffect*>(plugin)->extra);
}

uint32_t EffectProcess(PlugIn* plugin, mixer::Mixer* mixer, uint8_t isEffect)
{
    EXPECT_EQ(isEffect, 1u);
    ++static_cast<FakeEffect*>(plugin)->calls;
    for (uint32_t c = 0; c < mixer->channelCount && c < kChainChannels; ++c)
        for (uint32_t f = 0; f < mixer->framesProduced; ++f)
            mixer->output->Channel(c)[f] = 2.0f * mixer->input->Channel(c)[f];
    mixer->ExchangeBuffers();
    return 1;
}

const ProcessTable kSourceFunctions = {nullptr, SourceRequest, SourceProcess};
const ProcessTable kEffectFunctions = {nullptr, EffectRequest, EffectProcess};

// The voice fields the assembly reads: source end 1, nothing initialised, no silence, no tail.
Voice ChainVoice(PlugIn** plugIns, PlugInTableEntry* table)
{
    Voice v;
    v.sourceEnd = 1;
    v.initialisedCount = 0;
    v.instances = plugIns;
    v.table = table;
    v.silenceCount = 0.0f;
    v.peakTail = 0.0f;
    v.totalTail = 0.0f;
    return v;
}

struct Fixture
{
    std::vector<float> storage = std::vector<float>(3 * kChainChannels * 256, -5.0f);
    SampleBuffer buffers[3];
    mixer::Mixer mixer;
    FakeSource source;
    FakeEffect effect;
    PlugIn* plugIns[2] = {&source, &effect};
    PlugInTableEntry chain[2] = {{&kSourceFunctions, 0}, {&kEffectFunctions, 0}};
    Voice voice = ChainVoice(plugIns, chain);

    explicit Fixture(std::vector<int> script)
    {
        source.script = std::move(script);
        for (int b = 0; b < 3; ++b)
        {
            buffers[b].samples = storage.data() + b * kChainChannels * 256;
            buffers[b].stride = 256;
            buffers[b].channelCount = kChainChannels;
        }
        mixer.input = &buffers[0];
        mixer.output = &buffers[1];
        mixer.spare = &buffers[2];
        mixer.time = 1.5;
        mixer.rateRatio = 0.25f;
        mixer.channelCount = kChainChannels;
    }
    uint32_t Run() { return AssembleVoiceBlock(mixer, voice, kChainRate); }
};

TEST(AssembleVoiceBlockTest, ShortPassesAreJoinedInOrder)
{
    Fixture t({100, 100, 56});
    t.source.cycles = 0xFFFFFFF0u;
    EXPECT_EQ(t.Run(), 1u);
    EXPECT_EQ(t.mixer.framesProduced, 256u);
    EXPECT_DOUBLE_EQ(t.mixer.time, 1.5 + 256.0 / 32000.0);
    EXPECT_EQ(t.mixer.rateRatio, 1.0f);
    EXPECT_EQ(t.source.requests, (std::vector<uint32_t>{256, 156, 56}));
    EXPECT_EQ(t.effect.calls, 3u);
    EXPECT_LT(t.source.cycles, 0x80000000u); // reset for the block
    // Every request and process call of the three passes is counted.
    EXPECT_GE(t.source.cycles, t.source.ownCycles);
    for (uint32_t c = 0; c < kChainChannels; ++c)
        for (uint32_t f = 0; f < 256; ++f)
            ASSERT_EQ(t.mixer.input->Channel(c)[f], 2.0f * float(1000 * c + f + 1)) << c << " " << f;
    EXPECT_EQ(t.mixer.input->channelCount, kChainChannels);
    EXPECT_NE(t.mixer.input, t.mixer.spare);
    EXPECT_NE(t.mixer.input, t.mixer.output);
}

TEST(AssembleVoiceBlockTest, AnEndingSourceLeavesZerosAndTheRememberedFormat)
{
    Fixture t({100, 0});
    t.voice.peakTail = -1.0f; // no allowance: the fallback ends the voice
    t.voice.totalTail = -1.0f;
    EXPECT_EQ(t.Run(), 1u);
    EXPECT_EQ(t.mixer.framesProduced, 256u);
    EXPECT_EQ(t.mixer.producedRate, kChainRate);
    EXPECT_EQ(t.mixer.channelCount, kChainChannels);
    EXPECT_EQ(t.voice.initialisedCount, 0u);
    EXPECT_DOUBLE_EQ(t.mixer.time, 1.5 + 100.0 / 32000.0);
    for (uint32_t c = 0; c < kChainChannels; ++c)
        for (uint32_t f = 0; f < 256; ++f)
            ASSERT_EQ(t.mixer.input->Channel(c)[f], f < 100 ? 2.0f * float(1000 * c + f + 1) : 0.0f) << f;
}

TEST(AssembleVoiceBlockTest, AFullFirstPassIsUsedInPlace)
{
    Fixture t({256});
    t.effect.extra = 1000; // capped at 256 by the assembly
    SampleBuffer* before = t.mixer.input;
    EXPECT_EQ(t.Run(), 1u);
    // The effect exchanged once; the assembly copies nothing and exchanges nothing.
    EXPECT_EQ(t.mixer.input, &t.buffers[1]);
    EXPECT_NE(t.mixer.input, before);
    EXPECT_EQ(t.buffers[2].samples[0], -5.0f);
    EXPECT_EQ(t.mixer.input->Channel(1)[255], 2.0f * 1256.0f);
    EXPECT_EQ(t.mixer.framesProduced, 256u);
    EXPECT_EQ(t.source.requests, (std::vector<uint32_t>{256}));
}

TEST(AssembleVoiceBlockTest, SilenceFallbackFillsABlockOfZerosWhileAllowed)
{
    Fixture t({0});
    t.voice.silenceCount = 100.0f;
    t.voice.peakTail = 50.0f;
    t.voice.totalTail = 4096.0f;
    EXPECT_EQ(t.Run(), 1u);
    EXPECT_EQ(t.voice.peakTail, 4096.0f);
    EXPECT_EQ(t.voice.silenceCount, 356.0f);
    EXPECT_EQ(t.voice.initialisedCount, 0u);
    EXPECT_EQ(t.mixer.framesProduced, 256u);
    for (uint32_t c = 0; c < kChainChannels; ++c)
        for (uint32_t f = 0; f < 256; ++f)
            ASSERT_EQ(t.mixer.input->Channel(c)[f], 0.0f);

    // A source that produces again clears the elapsed silence.
    t.source.script.push_back(256);
    EXPECT_EQ(t.Run(), 1u);
    EXPECT_EQ(t.voice.silenceCount, 0.0f);
}

TEST(AssembleVoiceBlockTest, AVoiceOutOfSilenceAndOtherResultsStop)
{
    Fixture ended({0});
    ended.voice.silenceCount = 1.0f;
    EXPECT_EQ(ended.Run(), 0u);
    EXPECT_EQ(ended.effect.calls, 0u);
    EXPECT_EQ(ended.voice.initialisedCount, 0u);
    EXPECT_EQ(ended.mixer.framesProduced, 0u);

    Fixture stopped({-1});
    EXPECT_EQ(stopped.Run(), 2u);
    EXPECT_EQ(stopped.effect.calls, 0u);
    EXPECT_EQ(stopped.mixer.input, &stopped.buffers[0]);
}

TEST(RenderSilenceFallbackTest, ZeroesThePlugInsChannelsAndCountsTheFrames)
{
    Fixture t({});
    PlugIn mono = {};
    mono.outputChannels = 1;
    t.voice.peakTail = 64.0f;
    EXPECT_EQ(RenderSilenceFallback(t.mixer, t.voice, mono, 40), 1u);
    EXPECT_EQ(t.mixer.framesProduced, 40u);
    EXPECT_EQ(t.voice.silenceCount, 40.0f);
    EXPECT_EQ(t.buffers[0].samples[39], 0.0f);
    EXPECT_EQ(t.buffers[0].samples[40], -5.0f);
    EXPECT_EQ(t.buffers[0].Channel(1)[0], -5.0f);
    EXPECT_EQ(RenderSilenceFallback(t.mixer, t.voice, mono, 40), 1u); // 40 is not above 64
    EXPECT_EQ(t.voice.silenceCount, 80.0f);
    t.voice.initialisedCount = 3;
    EXPECT_EQ(RenderSilenceFallback(t.mixer, t.voice, mono, 40), 0u);
    EXPECT_EQ(t.voice.initialisedCount, 0u);
    EXPECT_EQ(t.voice.silenceCount, 80.0f);
}
} // namespace
} // namespace ko::audio::core
