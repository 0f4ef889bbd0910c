/*
 * Zeroes the negative samples of channel 0, limits the others and passes the result on as the next
 * block of audio. Each sample is worked out on its own, so nothing carries over from one block to
 * the next.
 */
#include "audio/plugins/sub_harmoniser.h"

#include <cmath>

namespace ko::audio::core
{
namespace
{
ValueDesc g_subHarmoniserValues[] = {MakeValueDesc(0x100, 2.0, 0.0, 100.0)};
const int8_t kSubHarmoniserChannels[] = {1, 1, kChannelsEnd, kChannelsEnd};
const ProcessTable kSubHarmoniserProcess = {nullptr, nullptr, SubHarmoniser::Process};
PlugInDescriptor g_subHarmoniser = {"SubHarmoniser", SubHarmoniser::GetInstanceSize, SubHarmoniser::Construct,
                                    &kSubHarmoniserProcess, kSubHarmoniserChannels, g_subHarmoniserValues, nullptr,
                                    nullptr, nullptr, PlugInId("SUBH"), kKindEffect, 0,
                                    SubHarmoniser::kParameterCount, 0, 0, 0, 0};
constexpr float kSubHarmoniserCap = 1e8f;
} // namespace

PlugInDescriptor& SubHarmoniser::Descriptor()
{
    return g_subHarmoniser;
}

uint32_t SubHarmoniser::GetInstanceSize(const PlugInSpec*)
{
    return sizeof(SubHarmoniser);
}

bool SubHarmoniser::Construct(PlugIn* instance, const ValueCell*)
{
    auto* p = static_cast<SubHarmoniser*>(instance);
    p->operations = &kPlugInBaseOperations;
    p->attributes = p->values;
    CopyParameterDefaults(*p->descriptor, p->values);
    p->words[0] = p->words[1] = 0;
    return true;
}

uint32_t SubHarmoniser::Process(PlugIn*, mixer::Mixer* mixer, uint8_t)
{
    const float* in = mixer->input->Channel(0);
    float* out = mixer->output->Channel(0);
    for (uint32_t i = 0; i < kMixBlockFrames; ++i)
    {
        // The sign bit decides, so -0.0 gives 0.
        float y = std::signbit(in[i]) ? 0.0f : in[i];
        // By now y is zero or more, so one upper test is enough: 3e8 becomes 1e8, while 0.25 stays
        // as it is.
        if (y > kSubHarmoniserCap)
            y = kSubHarmoniserCap;
        out[i] = y;
    }
    // The result was written to the output buffer; without this exchange it would not take the
    // place of the input.
    mixer->ExchangeBuffers();
    return 1;
}
} // namespace ko::audio::core
