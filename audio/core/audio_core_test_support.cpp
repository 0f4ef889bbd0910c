/*
 * Supplies plug-ins simple enough for a test to work out each output sample by hand, and the
 * memory a mix job runs in. A descriptor leads to a construct function, which fills in the
 * instance and its operations, and to a process table. During a mix the source fills the input
 * buffer with a constant, and the gain scales input into output and exchanges the two. Releases
 * and destroys are counted outside the instances, in one shared record.
 */
#include "audio/core/audio_core_test_support.h"

#include <algorithm>

namespace ko::audio::core
{
TestPlugInCounts& TestCounts()
{
    // The counts last for the whole process and carry over between tests, so a test must reset
    // them or compare with values taken at its start.
    static TestPlugInCounts counts;
    return counts;
}

namespace
{
void CountRelease(PlugIn*)
{
    ++TestCounts().releases;
}
void CountDestroy(PlugIn*, uint8_t)
{
    ++TestCounts().destroys;
}
const PlugInOperations kCountingOperations = {CountRelease, PlugInEventNothing, PlugInQueryZero, CountDestroy};

int32_t SourcePull(PlugIn*, MixContext*, uint8_t, int32_t)
{
    return 0;
}
uint32_t SourceProcess(PlugIn* instance, MixContext* mix, uint8_t reset)
{
    auto* s = static_cast<TestSource*>(instance);
    s->resets += reset;
    // Set before the early return, so a source that has run out still reports its channels.
    mix->channelCount = s->outputChannels;
    if (s->framesLeft <= 0)
        return 0;
    // framesLeft counts mix blocks, not samples: with 2 left, two calls produce kMixBlockFrames
    // each and the third answers 0.
    --s->framesLeft;
    for (uint32_t c = 0; c < s->outputChannels; ++c)
        std::fill(mix->input->Channel(c), mix->input->Channel(c) + kMixBlockFrames, s->Parameter(0));
    mix->framesProduced = kMixBlockFrames;
    mix->producedRate = mix->OutputRate();
    return 1;
}
uint32_t GainProcess(PlugIn* instance, MixContext* mix, uint8_t reset)
{
    auto* g = static_cast<TestGain*>(instance);
    g->resets += reset;
    ++g->calls;
    for (uint32_t c = 0; c < g->outputChannels; ++c)
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
            mix->output->Channel(c)[i] = mix->input->Channel(c)[i] * g->Parameter(0);
    // Without the exchange the next stage would read the unscaled input.
    mix->ExchangeBuffers();
    return 1;
}

ValueDesc g_sourceValues[] = {MakeValueDesc(0x100, 0.5, -1.0, 1.0)};
ValueDesc g_gainValues[] = {MakeValueDesc(0x10100, 2.0, -100.0, 100.0)};
const ProcessTable kSourceTable = {nullptr, SourcePull, SourceProcess};
const ProcessTable kGainTable = {nullptr, nullptr, GainProcess};

// Gives the size of the derived type, so that the instance has room for the test's own fields.
template <typename T> uint32_t SizeOf(const PlugInSpec*)
{
    return sizeof(T);
}
// The descriptor must be set before this runs, because the defaults are copied through it. The
// counters have no initialisers and are cleared here. 1 << 30 blocks is in practice endless; a
// test sets framesLeft lower to see the source end.
bool ConstructSource(PlugIn* instance, const ValueCell*)
{
    auto* s = static_cast<TestSource*>(instance);
    s->operations = &kCountingOperations;
    s->attributes = s->values;
    CopyParameterDefaults(*s->descriptor, s->values);
    s->framesLeft = 1 << 30;
    s->releases = s->resets = 0;
    return true;
}
bool ConstructGain(PlugIn* instance, const ValueCell*)
{
    auto* g = static_cast<TestGain*>(instance);
    g->operations = &kCountingOperations;
    g->attributes = g->values;
    CopyParameterDefaults(*g->descriptor, g->values);
    g->releases = g->resets = g->calls = 0;
    return true;
}
bool ConstructFailing(PlugIn* instance, const ValueCell* cells)
{
    // Everything is filled in before the failure is reported, so the instance already has valid
    // operations if it is cleaned up.
    ConstructGain(instance, cells);
    return false;
}

PlugInDescriptor g_testSource = {"TestSource", SizeOf<TestSource>, ConstructSource, &kSourceTable, nullptr,
                                 g_sourceValues, nullptr, nullptr, nullptr, PlugInId("TSrc"), kKindPlayer, 0, 1, 0,
                                 0, 0, 0};
PlugInDescriptor g_testGain = {"TestGain", SizeOf<TestGain>, ConstructGain, &kGainTable, nullptr, g_gainValues,
                               nullptr, nullptr, nullptr, PlugInId("TGai"), kKindEffect, 0, 1, 0, 0, 0, 0};
PlugInDescriptor g_testFailing = {"TestFailing", SizeOf<TestGain>, ConstructFailing, &kGainTable, nullptr,
                                  g_gainValues, nullptr, nullptr, nullptr, PlugInId("TFai"), kKindEffect, 0, 1, 0,
                                  0, 0, 0};
} // namespace

PlugInDescriptor& TestSource::Descriptor()
{
    return g_testSource;
}
PlugInDescriptor& TestGain::Descriptor()
{
    return g_testGain;
}
PlugInDescriptor& TestGain::FailingDescriptor()
{
    return g_testFailing;
}

TestMixJob::TestMixJob(System* system, float rate) : m_system(system)
{
    const uint32_t channels = system->maxBufferChannels;
    // The sizes are in 8-byte words. The division rounds down, and the added words cover the
    // remainder and leave some slack.
    m_scratch.assign((sizeof(MixContext) + 128 + kMixScratchBytes) / 8 + 16, 0);
    const uint32_t bufferBytes = channels * kMixBlockFrames * 4;
    // Room for three buffers of the system's largest channel count, 4 bytes a sample, and three
    // 64-byte slots.
    m_buffers.assign((3 * bufferBytes + 3 * 64) / 8 + 4, 0);
    parameters.sampleBufferBytes = bufferBytes;
    parameters.descriptorSlotBytes = 64;
    // The parameters point into this object's vectors and at its own m_cycles, so a copy of the
    // job would still use the original's memory.
    parameters.bufferBase = reinterpret_cast<uint8_t*>(m_buffers.data());
    parameters.scratch = reinterpret_cast<uint8_t*>(m_scratch.data());
    parameters.outputSampleRate = rate;
    parameters.cycles = &m_cycles;
}

uint32_t TestMixJob::Run()
{
    // Read again on each run, so voices made since the last run are included.
    parameters.voiceNodes = m_system->voiceNodes;
    parameters.firstVoice = 0;
    parameters.voiceCount = m_system->voiceNodeCount;
    return MixJob(m_system, &parameters);
}
} // namespace ko::audio::core
