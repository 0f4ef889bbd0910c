#pragma once
// Test rig of the audio core: a recording allocator (tags, alignment, injected failure), test
// plug-in types (a source that plays a scripted number of frames of a constant, and a gain), and
// a mix job's memory for one job over the whole voice-node array.
#include <cstring>
#include <memory>
#include <vector>

#include "audio/core/plugin.h"
#include "audio/core/voice.h"
#include "core/jobs/job_test_support.h"

namespace ko::audio::core
{
using jobs_test::RecordingAllocator;

// Plays value for as many mix frames as it is given, then nothing.
struct TestSource : PlugIn
{
    ValueCell values[1]; // the value
    int32_t framesLeft;
    uint32_t releases;
    uint32_t resets;
    static PlugInDescriptor& Descriptor();
};

// Multiplies by its gain into the output and exchanges the buffers.
struct TestGain : PlugIn
{
    ValueCell values[1];
    uint32_t releases;
    uint32_t resets;
    uint32_t calls;
    static PlugInDescriptor& Descriptor();
    // A gain whose construction fails.
    static PlugInDescriptor& FailingDescriptor();
};

// Counts of the operations run on the test types' instances, across a test.
struct TestPlugInCounts
{
    uint32_t releases = 0;
    uint32_t destroys = 0;
};
TestPlugInCounts& TestCounts();

// One mix job's memory and parameters over the system's whole voice-node array.
class TestMixJob
{
public:
    explicit TestMixJob(System* system, float rate = 48000.0f);
    uint32_t Run();
    MixJobParameters parameters;
    MixContext* Context() { return reinterpret_cast<MixContext*>(m_scratch.data()); }

private:
    System* m_system;
    std::vector<uint64_t> m_scratch;
    std::vector<uint64_t> m_buffers;
    uint32_t m_cycles = 0;
};

// A system on a recording allocator, released at the end of the test.
struct SystemRig
{
    explicit SystemRig(uint32_t commandBytes = 4096) : system(System::Create(&allocator, commandBytes)) {}
    ~SystemRig()
    {
        if (system != nullptr)
            System::Release(system);
    }
    Voice* Make(uint8_t order, std::vector<const PlugInDescriptor*> types, uint8_t channels = 2)
    {
        std::vector<PlugInSpec> specs;
        for (const PlugInDescriptor* d : types)
            specs.push_back({nullptr, d, channels});
        return CreateVoice(system, order, uint32_t(specs.size()), specs.data());
    }
    RecordingAllocator allocator;
    System* system;
};
} // namespace ko::audio::core
