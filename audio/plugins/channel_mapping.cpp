/*
 * Implements four plug-ins that change how channels are laid out. MatrixPanner spreads a mono
 * input over the speakers with ramped gains, MapChannels copies channels by a map fixed at
 * construction, Rechannel folds one channel count into another, and HwPan2D prepares angles and
 * geometry while its Process leaves the mixer untouched. Where new samples are written, they go
 * from the mixer's input buffer to its output buffer, and ExchangeBuffers then makes them the
 * input. The two mappers also set the mixer's channelCount to their output count. Construct relies
 * on the descriptor and output count being set beforehand.
 */
#include "audio/plugins/channel_mapping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "audio/core/channel_folds.h"
#include "audio/core/mixer.h"
#include "audio/dsp/gain_kernels.h"
#include "audio/plugins/gain.h"
#include "audio/plugins/pan2d.h"

namespace ko::audio::core
{
namespace
{
constexpr uint32_t kMapAngle = 0x90100;
constexpr uint32_t kMapFloat = 0x100;
constexpr uint32_t kMapLinear = 0x10100;
constexpr double kMapUnlimited = FLT_MAX;
constexpr float kMapRampFrames = 64.0f;

// MatrixPanner: the eight speaker gains under the multi-channel gain's names.
const ValueInfo kMatrixInfos[8] = {
    {"ATTRIBUTE_SETGAIN_FRONTLEFT", "Gain - Front Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_CENTER", "Gain - Center", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_FRONTRIGHT", "Gain - Front Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_REARLEFT", "Gain - Rear Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_REARRIGHT", "Gain - Rear Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_LFE", "Gain - LFE", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_FARREARLEFT", "Gain - Side Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_SETGAIN_FARREARRIGHT", "Gain - Side Right", nullptr, 0.0, 1.0, nullptr},
};
// The descriptor accepts -2 to 2, so a gain can invert or amplify, although the info records above
// list 0 to 1.
constexpr ValueDesc kMatrixGain = MakeValueDesc(kMapLinear, 1.0, -2.0, 2.0);
ValueDesc g_matrixValues[] = {
    Described(kMatrixGain, &kMatrixInfos[0]), Described(kMatrixGain, &kMatrixInfos[1]),
    Described(kMatrixGain, &kMatrixInfos[2]), Described(kMatrixGain, &kMatrixInfos[3]),
    Described(kMatrixGain, &kMatrixInfos[4]), Described(kMatrixGain, &kMatrixInfos[5]),
    Described(kMatrixGain, &kMatrixInfos[6]), Described(kMatrixGain, &kMatrixInfos[7]),
};
const int8_t kMatrixChannels[] = {1, 2, 1, 4, kChannelsEnd, kChannelsEnd};
const ProcessTable kMatrixProcess = {nullptr, nullptr, MatrixPanner::Process};
PlugInDescriptor g_matrix = {"MatrixPanner", MatrixPanner::GetInstanceSize, MatrixPanner::Construct,
                             &kMatrixProcess, kMatrixChannels, g_matrixValues, nullptr, nullptr, nullptr,
                             PlugInId("MtP0"), kKindEffect, 0, MatrixPanner::kParameterCount, 0, 0, 0, 0};

// Indexed by MatrixPanner's layout, 0 to 3; the thresholds in its Construct must stay in step with
// this table.
const uint32_t kLayoutChannels[4] = {2, 4, 6, 8};

// MapChannels: "Output Channel k" for every output.
struct OutputChannelRecords
{
    char symbolic[MapChannels::kMaxChannels][40];
    char display[MapChannels::kMaxChannels][24];
    ValueInfo infos[MapChannels::kMaxChannels];
    ValueDesc values[MapChannels::kMaxChannels];

    OutputChannelRecords()
    {
        for (uint32_t k = 0; k < MapChannels::kMaxChannels; ++k)
        {
            // With a two-digit index the longest name takes 32 characters and a terminator, within
            // the 40 reserved.
            std::snprintf(symbolic[k], sizeof symbolic[k], "CONSTRUCTORPARAM_OUTPUTCHANNEL%u", k);
            std::snprintf(display[k], sizeof display[k], "Output Channel %u", k);
            infos[k] = {symbolic[k], display[k], "Defines which input channel to receive from.", -1.0, 63.0, nullptr};
            // The default for output k is input k, so an untouched set of values describes the
            // identity map; output 3 receives from input 3. The lower limit -1 names no input and
            // gives silence.
            values[k] = Described(MakeValueDesc(kMapFloat, double(k), -1.0, 63.0), &infos[k]);
        }
    }
};
OutputChannelRecords g_outputChannels;

const int8_t kMapperChannels[] = {kChannelsOpen, kChannelsOpen, kChannelsEnd, kChannelsEnd};
const ProcessTable kMapProcess = {nullptr, MapChannels::Pull, MapChannels::Process};
PlugInDescriptor g_map = {"MapChannels", MapChannels::GetInstanceSize, MapChannels::Construct, &kMapProcess,
                          kMapperChannels, g_outputChannels.values, nullptr, nullptr, nullptr, PlugInId("MCh0"),
                          kKindChannelMapper, MapChannels::kMaxChannels, 0, 0, 1, 0, 0};

const ProcessTable kRechannelProcess = {nullptr, Rechannel::Pull, Rechannel::Process};
PlugInDescriptor g_rechannel = {"Rechannel", Rechannel::GetInstanceSize, Rechannel::Construct, &kRechannelProcess,
                                kMapperChannels, nullptr, nullptr, nullptr, nullptr, PlugInId("Rch0"),
                                kKindChannelMapper, 0, 0, 0, 1, 0, 0};

// HwPan2D.
const ValueInfo kHwFrontInfo = {"CONSTRUCTORPARAM_FRONTANGLE", "Front angle", nullptr, 1.0, 89.0, nullptr};
const ValueInfo kHwRearInfo = {"CONSTRUCTORPARAM_REARANGLE", "Rear angle", nullptr, 91.0, 179.0, nullptr};
const ValueInfo kHwModeInfo = {"CONSTRUCTORPARAM_NORMALIZATIONMODE", "Normalization mode", nullptr, 0.0, 2.0,
                               &kNormalizationModeEnum};
const ValueInfo kHwSourceFrontInfo = {"ATTRIBUTE_SETSOURCEFRONTANGLE", "Source Front angle", nullptr, 1.0, 89.0,
                                      nullptr};
const ValueInfo kHwSourceRearInfo = {"ATTRIBUTE_SETSOURCEREARANGLE", "Source Rear angle", nullptr, 91.0, 179.0,
                                     nullptr};
// The three construction values come first and the six runtime parameters after them. The source
// angles repeat the ranges and defaults of the front and rear angles, because Construct copies one
// pair into the other.
ValueDesc g_hwPanValues[] = {
    Described(MakeValueDesc(kMapAngle, 45.0, 1.0, 89.0), &kHwFrontInfo),
    Described(MakeValueDesc(kMapAngle, 135.0, 91.0, 179.0), &kHwRearInfo),
    Described(MakeValueDesc(0x0, 2.0, 0.0, 2.0), &kHwModeInfo),
    Described(MakeValueDesc(kMapAngle, 0.0, -kMapUnlimited, kMapUnlimited), &kPanAngleInfo),
    Described(MakeValueDesc(kMapFloat, 1.0, -kMapUnlimited, kMapUnlimited), &kPanDistanceInfo),
    Described(MakeValueDesc(kMapFloat, 1.0, 0.0, kMapUnlimited), &kPanSizeInfo),
    Described(MakeValueDesc(kMapAngle, 0.0, -kMapUnlimited, kMapUnlimited), &kPanTwistInfo),
    Described(MakeValueDesc(kMapAngle, 45.0, 1.0, 89.0), &kHwSourceFrontInfo),
    Described(MakeValueDesc(kMapAngle, 135.0, 91.0, 179.0), &kHwSourceRearInfo),
};
const int8_t kHwPanChannels[] = {1, 4, 2, 4, kChannelsEnd, kChannelsEnd};
const ProcessTable kHwPanProcess = {nullptr, nullptr, HwPan2D::Process};
PlugInDescriptor g_hwPan = {"HwPan2D", HwPan2D::GetInstanceSize, HwPan2D::Construct, &kHwPanProcess,
                            kHwPanChannels, g_hwPanValues, nullptr, nullptr, nullptr, PlugInId("HP20"), kKindEffect,
                            HwPan2D::kConstructorCount, HwPan2D::kParameterCount, 0, 0, 0, 0};

// Used by HwPan2D::Construct when it gets no constructor cells. The fields are plain variables, so
// a setter must not run at the same time as a construction.
struct HwDefaults
{
    float front = 45.0f, rear = 135.0f;
    uint32_t mode = 2;
};
HwDefaults g_hwDefaults;

// Rounds up to a multiple of 8: 13 becomes 20, and clearing the low three bits gives 16. A
// multiple of 8 stays as it is.
uint32_t Rounded8(size_t bytes)
{
    return (uint32_t(bytes) + 7u) & ~7u;
}
} // namespace

// MatrixPanner

PlugInDescriptor& MatrixPanner::Descriptor()
{
    return g_matrix;
}

uint32_t MatrixPanner::GetInstanceSize(const PlugInSpec*)
{
    return Rounded8(sizeof(MatrixPanner));
}

bool MatrixPanner::Construct(PlugIn* instance, const ValueCell*)
{
    auto& m = *static_cast<MatrixPanner*>(instance);
    m.operations = &kPlugInBaseOperations;
    m.attributes = m.values;
    CopyParameterDefaults(*m.descriptor, m.values);
    // Picks the largest layout that fits the output count, so 5 outputs use the four-speaker
    // layout. Fewer than 4 fall back to the two-speaker one.
    m.layout = m.outputChannels >= 8 ? 3 : m.outputChannels >= 6 ? 2 : m.outputChannels >= 4 ? 1 : 0;
    // Matches the default gain of 1.0, so a first block with unchanged parameters has nothing to
    // ramp.
    for (float& g : m.previousGains)
        g = 1.0f;
    return true;
}

uint32_t MatrixPanner::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset)
{
    auto& m = *static_cast<MatrixPanner*>(instance);
    float targets[kParameterCount];
    for (uint32_t a = 0; a < kParameterCount; ++a)
    {
        targets[a] = m.Parameter(a);
        // On a reset the ramp starts at its target, which makes the step zero and applies the new
        // gain at once instead of sliding from the old one.
        if (reset != 0)
            m.previousGains[a] = targets[a];
    }
    const float* mono = mixer->input->Channel(0);
    // Bounded by the layout as well as by the instance: a single output uses one channel of the
    // two-speaker layout, and a fifth output would have no position in the four-speaker one.
    const uint32_t outputs = std::min(uint32_t(m.outputChannels), kLayoutChannels[m.layout]);
    for (uint32_t k = 0; k < outputs; ++k)
    {
        // Gains are stored by speaker position, not by channel number, so both the target and the
        // previous gain must be looked up through this mapping.
        const uint32_t position = MultiChannelGain::PositionOf(kLayoutChannels[m.layout], k);
        const float old = m.previousGains[position];
        // Going from 1.0 to 0.5 gives a step of -0.5 / 64 = -0.0078125.
        ScaleRamp(mixer->output->Channel(k), mono, old, (targets[position] - old) / kMapRampFrames, kMixBlockFrames);
    }
    mixer->ExchangeBuffers();
    // Must follow the loop, which still needs the old gains. All eight are stored, including those
    // of positions without an output in this layout.
    std::copy(targets, targets + kParameterCount, m.previousGains);
    return 1;
}

// MapChannels

PlugInDescriptor& MapChannels::Descriptor()
{
    return g_map;
}

// The map takes one byte per output on top of the object, so the size depends on the output count
// in the spec.
uint32_t MapChannels::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    return Rounded8(sizeof(MapChannels) + plugInSpec->outputChannels);
}

bool MapChannels::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& m = *static_cast<MapChannels*>(instance);
    m.operations = &kPlugInBaseOperations;
    int8_t* map = m.Map();
    // Cells are rounded to the nearest integer. Without cells, or past the last describable
    // output, the entry falls back to the identity. The described range of -1 to 63 fits int8_t.
    for (uint32_t k = 0; k < m.outputChannels; ++k)
        map[k] = constructorCells != nullptr && k < kMaxChannels
                     ? int8_t(std::lround(constructorCells[k].AsFloat()))
                     : int8_t(k);
    return true;
}

int32_t MapChannels::Pull(PlugIn*, mixer::Mixer*, uint8_t, int32_t frames)
{
    return frames;
}

uint32_t MapChannels::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& m = *static_cast<MapChannels*>(instance);
    const uint32_t s = std::min<uint32_t>(mixer->framesProduced, kMixBlockFrames);
    const uint32_t c = mixer->channelCount;
    // A pass that brings no frames still records the incoming channel count; the fills and copies
    // below then handle zero samples.
    if (s == 0)
        m.inputChannels = uint8_t(c);
    const int8_t* map = m.Map();
    const uint32_t outputs = m.outputChannels;
    // The shortcut holds only where it gives what the copy would: the identity on the channels
    // both sides have, and no output past the input's channels that names one of them (a mono
    // voice mapped {0, 0} must reach both speakers, not the first alone).
    bool identity = true;
    for (uint32_t k = 0; k < std::min(c, outputs); ++k)
        identity &= map[k] == int8_t(k);
    // With two input channels and the map {0, 1, 2, 3}, outputs 2 and 3 name channels the input
    // lacks. Both would be silent anyway, so the shortcut still applies.
    for (uint32_t k = c; k < outputs; ++k)
        identity &= map[k] < 0 || uint32_t(map[k]) >= c;
    if (identity)
    {
        // The input buffer is kept as the result, so the added channels must be cleared or they
        // would expose whatever it held there. With fewer outputs than inputs nothing is cleared
        // and only the count shrinks.
        for (uint32_t k = c; k < outputs; ++k)
            std::fill_n(mixer->input->Channel(k), s, 0.0f);
    }
    else
    {
        // Writing to the other buffer keeps sources intact: with the map {1, 0} an in-place copy
        // would overwrite channel 0 before output 1 has read it.
        for (uint32_t k = 0; k < outputs; ++k)
        {
            float* out = mixer->output->Channel(k);
            // The sign is tested before the cast, since -1 as unsigned would be a huge index. A
            // negative entry or a missing input channel gives silence.
            if (map[k] >= 0 && uint32_t(map[k]) < c)
                std::copy_n(mixer->input->Channel(uint32_t(map[k])), s, out);
            else
                std::fill_n(out, s, 0.0f);
        }
        mixer->ExchangeBuffers();
    }
    // Needed on both paths, because the shortcut also changes how many channels count as valid.
    mixer->channelCount = uint8_t(outputs);
    return 1;
}

// Rechannel

PlugInDescriptor& Rechannel::Descriptor()
{
    return g_rechannel;
}

uint32_t Rechannel::GetInstanceSize(const PlugInSpec*)
{
    return Rounded8(sizeof(Rechannel));
}

bool Rechannel::Construct(PlugIn* instance, const ValueCell*)
{
    instance->operations = &kPlugInBaseOperations;
    return true;
}

int32_t Rechannel::Pull(PlugIn*, mixer::Mixer*, uint8_t, int32_t frames)
{
    return frames;
}

uint32_t Rechannel::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    const uint32_t s = std::min<uint32_t>(mixer->framesProduced, kMixBlockFrames);
    const uint32_t c = mixer->channelCount;
    if (s == 0)
        instance->inputChannels = uint8_t(c);
    const uint32_t outputs = instance->outputChannels;
    // Equal counts need no folding: the input buffer stays the result and channelCount is already
    // right.
    if (c == outputs)
        return 1;
    const uint32_t inputs = std::min<uint32_t>(c, 8);
    float* out[8];
    const float* in[8];
    // Unused slots are set to null, so both arrays are fully initialised whatever the channel
    // counts are.
    for (uint32_t k = 0; k < 8; ++k)
    {
        out[k] = k < outputs ? mixer->output->Channel(k) : nullptr;
        in[k] = k < inputs ? mixer->input->Channel(k) : nullptr;
    }
    // Folds only the frames present in this pass, at most one block.
    FoldChannels(out, in, 1.0f, std::min<uint32_t>(outputs, 8), inputs, int32_t(s));
    mixer->ExchangeBuffers();
    mixer->channelCount = uint8_t(outputs);
    return 1;
}

// HwPan2D

PlugInDescriptor& HwPan2D::Descriptor()
{
    return g_hwPan;
}

uint32_t HwPan2D::GetInstanceSize(const PlugInSpec*)
{
    return Rounded8(sizeof(HwPan2D));
}

bool HwPan2D::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& p = *static_cast<HwPan2D*>(instance);
    p.operations = &kPlugInBaseOperations;
    p.attributes = p.values;
    CopyParameterDefaults(*p.descriptor, p.values);
    // The global defaults are read at construction, so later changes to them do not reach an
    // existing instance. Constructor cells, when given, replace all three values.
    float front = g_hwDefaults.front, rear = g_hwDefaults.rear;
    p.normalizationMode = g_hwDefaults.mode;
    if (constructorCells != nullptr)
    {
        front = constructorCells[kFrontAngle].AsFloat();
        rear = constructorCells[kRearAngle].AsFloat();
        p.normalizationMode = uint32_t(std::lround(constructorCells[kNormalizationMode].AsFloat()));
    }
    // Has to come after CopyParameterDefaults, which would otherwise put 45 and 135 back over the
    // chosen angles.
    p.SetParameter(kSourceFrontAngle, front);
    p.SetParameter(kSourceRearAngle, rear);
    // Snapshot of the parameters the geometry is built for; taken after the source angles are set,
    // so it includes them.
    for (uint32_t a = 0; a < kParameterCount; ++a)
        p.used[a] = p.Parameter(a);
    p.geometry.Build(p.outputChannels, front, rear, 0.0f);
    return true;
}

uint32_t HwPan2D::Process(PlugIn*, mixer::Mixer*, uint8_t)
{
    return 1;
}

// Affects instances constructed afterwards without constructor cells. The value is stored as
// given, with no check against the 1 to 89 range of the descriptor.
void HwPan2D::SetDefaultFrontAngle(float degrees)
{
    g_hwDefaults.front = degrees;
}

void HwPan2D::SetDefaultRearAngle(float degrees)
{
    g_hwDefaults.rear = degrees;
}

void HwPan2D::SetDefaultNormalizationMode(uint32_t mode)
{
    g_hwDefaults.mode = mode;
}
} // namespace ko::audio::core
