#pragma once
// The engine-sound source: plays whole recorded engine cycles, each resampled to last exactly
// one cycle at the requested rpm, and at most every 10 ms jumps to a cycle recorded near that
// rpm, cross-fading over 0.5 ms. A small random jitter in the choice keeps it from repeating.
#include "audio/core/plugin.h"
#include "audio/plugins/tavri_reader.h"

namespace ko::audio::core
{
struct TavriPlayer : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kRpm = 0,
        kJitter = 1,     // width, in cycles
        kDataRate = 2,   // output: the bound data's sample rate
        kDataMinRpm = 3, // output
        kDataMaxRpm = 4, // output
        kParameterCount = 5,
    };
    enum Event : uint32_t
    {
        kEventSetData = 0, // one pointer argument
        kEventClearData = 1,
    };
    // The table space of an instance created without data.
    static constexpr uint32_t kDefaultTableSpace = 4096;

    ValueCell values[kParameterCount];
    uint8_t hasData;
    int32_t framesToProduce;
    TavriReader reader;
    const uint8_t* data;
    float outputRate;
    float reportedRate;
    int32_t playPosition;
    uint32_t randomState;
    double nextChoiceTime; // seconds of the mixer clock
    uint32_t tableSpaceBytes; // reserved at creation; data bound later must fit it

    static PlugInDescriptor& Descriptor();
    // 4096 bytes of table space without data, none for a wrong magic, else the data's tables.
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static bool ConstructAt(PlugIn* instance, const ValueCell* constructorCells, uint32_t offset);
    static int32_t Prepare(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset, int32_t frames);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
    // Game side: event 0 binds the data its argument points at, any other event unbinds.
    static void OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments);
    static bool PostSetRpm(PlugIn* instance, System* system, float rpm, float jitterWidth);

    static uint32_t SetRpmCommand(void* record);
    static uint32_t SetDataCommand(void* record);
    static uint32_t ClearDataCommand(void* record);

    // A cycle offset in [0, width) from the xor-shift state.
    float Random(float width);
    uint32_t* TableSpace();
};
} // namespace ko::audio::core
