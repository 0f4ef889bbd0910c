#include "audio/plugins/reverb_ir.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "audio/core/voice.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
constexpr uint32_t kReverbFrame = 256;

const int8_t kReverbChannels[] = {kChannelsAnyInput, kChannelsOpen, kChannelsEnd, kChannelsEnd};

const EnumValue kEnvelopingValues[] = {
    {"ENVELOPINGMODEPARAM_DISABLE", nullptr, nullptr, 0},
    {"ENVELOPINGMODEPARAM_ENABLE", nullptr, nullptr, 1},
};
const EnumDesc kEnvelopingEnum = {"EnvelopingMode", nullptr, 2, kEnvelopingValues};
const EnumValue kEnvelopeTypeValues[] = {
    {"ENVELOPETYPEPARAM_NONE", nullptr, nullptr, 0},
    {"ENVELOPETYPEPARAM_LINEAR", nullptr, nullptr, 1},
    {"ENVELOPETYPEPARAM_EXPONENTIAL", nullptr, nullptr, 2},
};
const EnumDesc kEnvelopeTypeEnum = {"EnvelopeType", nullptr, 3, kEnvelopeTypeValues};
const EnumValue kStopNumberValues[] = {
    {"STOPREVERB1NUMBER_ALLREVERBS", nullptr, nullptr, uint32_t(-1)},
    {"STOPREVERB1NUMBER_REVERB0", nullptr, nullptr, 0},
    {"STOPREVERB1NUMBER_REVERB1", nullptr, nullptr, 1},
};
const EnumDesc kStopNumberEnum = {"StopReverb1Number", nullptr, 3, kStopNumberValues};

const ValueInfo kIrInfos[] = {
    {"CONSTRUCTORPARAM_MAXREVERBLENGTH", "Maximum Reverb Length", nullptr, 0.0, 100.0, nullptr},
    {"CONSTRUCTORPARAM_ENVELOPINGMODE", "Envelope Mode", nullptr, 0.0, 1.0, &kEnvelopingEnum},
    {"ATTRIBUTE_REVERB0GAIN", "Reverb 0 Gain", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_REVERB1GAIN", "Reverb Gain 1", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_REVERB0ENVELOPETYPE", "Reverb 0 Envelope type", nullptr, 0.0, 2.0, &kEnvelopeTypeEnum},
    {"ATTRIBUTE_REVERB0ENVELOPESTARTLEVEL", "Reverb 0 Envelope Start Level", nullptr, 0.0, 10.0, nullptr},
    {"ATTRIBUTE_REVERB0ENVELOPELENGTH", "Reverb 0 Envelope Length", nullptr, 0.0, 100.0, nullptr},
    {"ATTRIBUTE_REVERB1ENVELOPETYPE", "Reverb 1 Envelope Type", nullptr, 0.0, 2.0, &kEnvelopeTypeEnum},
    {"ATTRIBUTE_REVERB1ENVELOPESTARTLEVEL", "Reverb 1 Envelope Start Level", nullptr, 0.0, 100.0, nullptr},
    {"ATTRIBUTE_REVERB1ENVELOPELENGTH", "Reverb 1 Envelope Length", nullptr, 0.0, 100.0, nullptr},
    {"APPLYREVERBPARAM_REVERBFILE", nullptr, nullptr, 0.0, 0.0, nullptr},
    {"APPLYREVERBPARAM_REVERBNUMBER", nullptr, nullptr, 0.0, 1.0, nullptr},
    {"APPLYREVERBPARAM_REVERBFILESIZE", nullptr, nullptr, 0.0, 4294967295.0, nullptr},
    {"STOPREVERB1PARAM_REVERBNUMBER", nullptr, nullptr, -1.0, 1.0, &kStopNumberEnum},
};
ValueDesc g_reverbIrValues[] = {
    Described(MakeValueDesc(0x50100, 0.0, 0.0, 100.0), &kIrInfos[0]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kIrInfos[1]),
    Described(MakeValueDesc(0x10100, 1.0, 0.0, 1.0), &kIrInfos[2]),
    Described(MakeValueDesc(0x10100, 0.0, 0.0, 1.0), &kIrInfos[3]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 2.0), &kIrInfos[4]),
    Described(MakeValueDesc(0x10100, 1.0, 0.0, 10.0), &kIrInfos[5]),
    Described(MakeValueDesc(0x50100, 1.0, 0.0, 100.0), &kIrInfos[6]),
    Described(MakeValueDesc(0x0, 0.0, 0.0, 2.0), &kIrInfos[7]),
    Described(MakeValueDesc(0x10100, 1.0, 0.0, 100.0), &kIrInfos[8]),
    Described(MakeValueDesc(0x50100, 1.0, 0.0, 100.0), &kIrInfos[9]),
    // event 0: the file, the slot number and the file's size
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kIrInfos[10]),
    Described(MakeValueDesc(0x100, 0.0, 0.0, 1.0), &kIrInfos[11]),
    Described(MakeValueDesc(0x500, 0.0, 0.0, 4294967295.0), &kIrInfos[12]),
    // event 2: the slot number
    Described(MakeValueDesc(0x0, -1.0, -1.0, 1.0), &kIrInfos[13]),
};
const EventInfo kApplyInfo = {"EVENT_APPLYREVERB", "ApplyReverbParam", nullptr, nullptr};
const EventInfo kEmptyInfo = {nullptr, nullptr, nullptr, nullptr};
const EventInfo kStopInfo = {"EVENT_STOPREVERB1", "StopReverb1Param", nullptr, nullptr};
const EventDesc kReverbIrEvents[] = {{3, &kApplyInfo}, {0, &kEmptyInfo}, {1, &kStopInfo}};
const ProcessTable kReverbIrProcess = {nullptr, nullptr, ReverbIR1::Process};
PlugInDescriptor g_reverbIr = {"ReverbIR1", ReverbIR1::GetInstanceSize, ReverbIR1::Construct, &kReverbIrProcess,
                               kReverbChannels, g_reverbIrValues, kReverbIrEvents, nullptr, nullptr, PlugInId("RIR1"),
                               kKindEffect, 2, ReverbIR1::kParameterCount, 3, 0, 0, 0};

uint32_t ReadWord(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

struct ApplyCommand
{
    CommandHandler handler;
    ReverbIR1* reverb;
    uint8_t* file;
    float number;
    uint32_t size;
};
static_assert(sizeof(ApplyCommand) % 8 == 0);

struct StopCommand
{
    CommandHandler handler;
    ReverbIR1* reverb;
    float number;
    uint32_t pad;
};
static_assert(sizeof(StopCommand) % 8 == 0);

uint32_t ApplyHandler(void* record)
{
    auto* c = static_cast<ApplyCommand*>(record);
    c->reverb->Apply(c->file, c->number, c->size);
    return sizeof(ApplyCommand);
}

uint32_t StopHandler(void* record)
{
    auto* c = static_cast<StopCommand*>(record);
    c->reverb->Stop(c->number);
    return sizeof(StopCommand);
}

void ReverbIrEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    auto* r = static_cast<ReverbIR1*>(instance);
    if (arguments == nullptr)
        return;
    if (event == ReverbIR1::kEventApplyReverb)
        ReverbIR1::PostApply(r, static_cast<uint8_t*>(arguments[ReverbIR1::kApplyFile].AsPointer()),
                             arguments[ReverbIR1::kApplyNumber].AsFloat(),
                             arguments[ReverbIR1::kApplyFileSize].AsUnsigned());
    else if (event == ReverbIR1::kEventStopReverb)
        ReverbIR1::PostStop(r, arguments[0].Type() == kValueDouble ? float(arguments[0].AsDouble())
                                                                    : arguments[0].AsFloat());
}

void ReverbIrRelease(PlugIn* instance)
{
    ConvolutionRelease(static_cast<ReverbIR1*>(instance)->engine);
}

const PlugInOperations kReverbIrOperations = {ReverbIrRelease, ReverbIrEvent, PlugInQueryZero, PlugInDestroyBase};

// The slot number as the game gives it: truncated; -1 for any other value on a stop.
int32_t SlotNumber(float number)
{
    if (!(number > -2.0f && number < 2.0f))
        return -2;
    return int32_t(std::trunc(number));
}
} // namespace

bool ReadReverbFile(uint8_t* file, uint32_t size, ReverbFileHeader& header)
{
    if (file == nullptr || size < kReverbFileHeaderBytes || (reinterpret_cast<uintptr_t>(file) & 1u) != 0)
        return false;
    uint32_t w[8];
    for (uint32_t i = 0; i < 8; ++i)
        w[i] = ReadWord(file + 4 * i);
    const uint32_t channels = w[0], length = w[3], block = w[5], channelBytes = w[7];
    if (channels < 1 || channels > kConvolutionMaxChannels || block < 256 || block > 65536 ||
        (block & (block - 1)) != 0 || length == 0 || channelBytes < ConvolutionChannelBytes(block) ||
        channelBytes % 2 != 0)
        return false;
    const float scale = std::bit_cast<float>(w[1]);
    if (!std::isfinite(scale))
        return false;
    const uint64_t segments = (uint64_t(length) + block - 1) / block;
    const uint64_t extent = kReverbFileHeaderBytes + segments * channels * channelBytes;
    if (extent > size)
        return false;
    const int32_t progress = int32_t(ReadWord(file + 32));
    if (!(progress == 1 || progress == 0 || (progress < 0 && -int64_t(progress) < int64_t(segments))))
        return false;
    std::memcpy(header.w, w, sizeof(w));
    header.conversionWord = file + 32;
    header.segments = file + kReverbFileHeaderBytes;
    return true;
}

PlugInDescriptor& ReverbIR1::Descriptor()
{
    return g_reverbIr;
}

uint32_t ReverbIR1::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(ReverbIR1)) + 7u) & ~7u;
}

bool ReverbIR1::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& r = *static_cast<ReverbIR1*>(instance);
    r.operations = &kReverbIrOperations;
    r.attributes = r.values;
    CopyParameterDefaults(*r.descriptor, r.values);
    r.engine.Init(r.system->allocator);
    r.maxReverbLength = constructorCells != nullptr ? std::max(constructorCells[0].AsFloat(), 0.0f) : 0.0f;
    r.enveloping = constructorCells != nullptr && constructorCells[1].AsFloat() > 0.0f ? 1 : 0;
    r.engine.SetChannels(r.inputChannels, r.outputChannels);
    for (uint32_t s = 0; s < kConvolutionSlots; ++s)
    {
        r.slotState[s] = kIdle;
        r.cachedType[s] = -1.0f;
        r.cachedLevel[s] = r.cachedLength[s] = 0.0f;
        r.active[s] = r.pending[s] = ReverbFileHeader{};
    }
    r.running = 0;
    r.firstLoad = 1;
    return true;
}

bool ReverbIR1::PostApply(ReverbIR1* reverb, uint8_t* file, float number, uint32_t size)
{
    auto* c = reverb->system->commandBuffer.Append<ApplyCommand>();
    if (c == nullptr)
        return false;
    *c = {ApplyHandler, reverb, file, number, size};
    return true;
}

bool ReverbIR1::PostStop(ReverbIR1* reverb, float number)
{
    auto* c = reverb->system->commandBuffer.Append<StopCommand>();
    if (c == nullptr)
        return false;
    *c = {StopHandler, reverb, number, 0};
    return true;
}

void ReverbIR1::Apply(uint8_t* file, float number, uint32_t size)
{
    const int32_t s = SlotNumber(number);
    if (s < 0 || s > 1)
        return;
    const uint32_t o = uint32_t(s) ^ 1u;
    ReverbFileHeader header;
    bool ok = ReadReverbFile(file, size, header);
    const uint32_t block = header.w[5], dataBytes = header.w[7], length = header.w[3];
    if (ok)
    {
        if (InUse(o))
            ok = engine.Prepare(block, dataBytes, length);
        else
        {
            if (slotState[0] != kIdle || slotState[1] != kIdle)
            {
                ConvolutionReset(engine);
                slotState[0] = slotState[1] = kIdle;
                running = 0;
            }
            const float rate = system->sampleRate;
            const uint32_t capacity = uint32_t(std::min(std::ceil(double(rate) * double(maxReverbLength)), 4.0e9));
            ok = ConvolutionSetup(engine, kReverbFrame, block, dataBytes, length, capacity) != 0;
            firstLoad = 1;
        }
    }
    if (ok && enveloping != 0)
        ok = EnsureEnvelope(engine, uint32_t(s), int32_t(block), int32_t(std::min<uint32_t>(length, 0x7FFFFFFFu)));
    if (!ok)
    {
        // The slot no longer plays what it had: the game may free that file once this command ran.
        if (!InUse(o))
        {
            ConvolutionReset(engine);
            slotState[0] = slotState[1] = kIdle;
            running = 0;
        }
        else
        {
            engine.ClearSlot(uint32_t(s));
            slotState[s] = kIdle;
        }
        return;
    }
    pending[s] = header;
    slotState[s] = kApplied;
    // The cost of what will play, and the voice's estimate raised to it.
    float cost = 0.0f;
    for (uint32_t k = 0; k < kConvolutionSlots; ++k)
    {
        const ReverbFileHeader* h = slotState[k] == kApplied ? &pending[k] : slotState[k] == kPlaying ? &active[k] : nullptr;
        if (h != nullptr)
            cost += engine.EstimateCost(h->w[3], h->w[5], h->w[6], kReverbFrame);
    }
    if (voice != nullptr)
        voice->RaiseCostEstimate(cost);
    const float latency = float(block) - float(kReverbFrame);
    uint32_t longest = length;
    if (InUse(o))
        longest = std::max(longest, slotState[o] == kApplied ? pending[o].w[3] : active[o].w[3]);
    SetLatency(this, latency);
    SetTail(this, latency + float(longest));
}

void ReverbIR1::Stop(float number)
{
    const int32_t s = SlotNumber(number);
    if (s == 0 || s == 1)
    {
        const uint32_t o = uint32_t(s) ^ 1u;
        if (slotState[o] != kIdle)
        {
            if (slotState[s] != kIdle)
                slotState[s] = kStopRequested;
            return;
        }
    }
    else if (s != -1)
        return;
    ConvolutionReset(engine);
    slotState[0] = slotState[1] = kIdle;
    running = 0;
}

uint32_t ReverbIR1::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& r = *static_cast<ReverbIR1*>(instance);
    ConvolutionEngine& e = r.engine;
    if (r.running != 0)
        for (uint32_t s = 0; s < kConvolutionSlots; ++s)
            if (r.slotState[s] == kStopRequested)
            {
                r.slotState[s] = kIdle;
                e.ClearSlot(s);
                break;
            }
    bool loaded = false;
    for (uint32_t s = 0; s < kConvolutionSlots; ++s)
    {
        if (r.slotState[s] != kApplied)
            continue;
        r.active[s] = r.pending[s];
        const uint32_t* w = r.active[s].w;
        e.Load(s, r.active[s].segments, w[3], w[0], std::bit_cast<float>(w[1]), w[4]);
        r.cachedType[s] = -1.0f;
        r.slotState[s] = kPlaying;
        r.firstLoad = 0;
        loaded = true;
    }
    if (loaded)
    {
        e.UpdateSchedule();
        r.running = 1;
    }
    if (r.running == 0)
    {
        for (uint32_t c = 0; c < r.outputChannels; ++c)
            std::memset(mixer->output->Channel(c), 0, kMixBlockFrames * sizeof(float));
        mixer->ExchangeBuffers();
        return 1;
    }
    uint8_t envelopeFlags[kConvolutionSlots] = {0, 0};
    if (r.enveloping != 0)
        for (uint32_t s = 0; s < kConvolutionSlots; ++s)
        {
            const uint32_t base = s == 0 ? kReverb0EnvelopeType : kReverb1EnvelopeType;
            const float type = r.Parameter(base);
            if (!r.InUse(s) || type == 0.0f)
                continue;
            const float level = r.Parameter(base + 1), length = r.Parameter(base + 2);
            if (type != r.cachedType[s] || level != r.cachedLevel[s] || length != r.cachedLength[s])
            {
                e.ComputeEnvelope(s, type, level, length, mixer->OutputRate());
                r.cachedType[s] = type;
                r.cachedLevel[s] = level;
                r.cachedLength[s] = length;
            }
            envelopeFlags[s] = 1;
        }
    uint8_t* headers[kConvolutionSlots];
    for (uint32_t s = 0; s < kConvolutionSlots; ++s)
        headers[s] = r.slotState[s] == kIdle ? nullptr : r.active[s].conversionWord;
    ConvolveFrame(e, *mixer->input, *mixer->output, headers[0], headers[1], r.Parameter(kReverb0Gain),
                  r.Parameter(kReverb1Gain), envelopeFlags);
    mixer->ExchangeBuffers();
    return 1;
}
} // namespace ko::audio::core
