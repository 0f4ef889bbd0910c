// The codec registry and the two built-in voice codecs.
#include "netsdk/voip/voip_codec.h"

#include "netsdk/base/net_lib.h"
#include "netsdk/base/net_mem.h"
#include "netsdk/voip/voip_mixer.h"

#include <algorithm>

namespace
{
constexpr uint32_t kCodecMemId = NetSelector("voip");
constexpr uint32_t kLevelSelector = NetSelector("plvl");
constexpr int32_t kDviSteps = 43;
constexpr int32_t kDviHeaderBytes = 4;
constexpr int32_t kDviLimit = 8191;

struct CodecSlot
{
    uint32_t id = 0;
    const VoipCodecDefT* definition = nullptr;
    void* instance = nullptr;
};

CodecSlot g_codecs[kVoipCodecSlots];
int32_t g_codecCount = 0;
int32_t g_activeCodec = -1;

void* VoipAlloc(size_t size)
{
    uint32_t group = 0;
    uintptr_t user = 0;
    VoipMemGroupQuery(&group, &user);
    return NetMemAlloc(size, kCodecMemId, group, user);
}

void VoipFree(void* block)
{
    uint32_t group = 0;
    uintptr_t user = 0;
    VoipMemGroupQuery(&group, &user);
    NetMemFree(block, kCodecMemId, group, user);
}

struct DviInstance
{
    const VoipCodecDefT* definition;
    int32_t maxTalkers;
    int16_t predictor;
    int16_t index;
    int32_t level;
    int16_t steps[kDviSteps];
};

// The step sizes grow by a fifth from 3 to 7584; repeated integer parts are kept once.
void DviBuildSteps(int16_t* steps)
{
    int32_t count = 0;
    int32_t v = 300;
    do
    {
        if (count == 0 || v / 100 != steps[count - 1])
            steps[count++] = int16_t(v / 100);
        v = v * 120 / 100;
    } while (v < 819100 && count < kDviSteps);
}

constexpr int8_t kDviIndexAdjust[4] = {-2, -1, 2, 5};

// Moves the predictor and step index by one 3-bit code, the same way on both sides.
void DviApply(int32_t code, const int16_t* steps, int32_t& predictor, int32_t& index)
{
    const int32_t step = steps[index];
    int32_t delta = ((code & 2) != 0 ? step : 0) + ((code & 1) != 0 ? step / 2 : 0) + step / 4;
    if ((code & 4) != 0)
        delta = -delta;
    predictor = std::clamp(predictor + delta, -kDviLimit, kDviLimit);
    index = std::clamp(index + kDviIndexAdjust[code & 3], 0, kDviSteps - 1);
}

void* DviCreate(int32_t maxTalkers)
{
    auto* dvi = static_cast<DviInstance*>(VoipAlloc(sizeof(DviInstance)));
    if (dvi == nullptr)
        return nullptr;
    *dvi = DviInstance{&VoipDviCodec, maxTalkers, 0, 0, kVoipLevelOne, {}};
    DviBuildSteps(dvi->steps);
    return dvi;
}

void CodecInstanceFree(void* instance) { VoipFree(instance); }

int32_t DviEncode(void* instance, uint8_t* out, const int16_t* samples, int32_t count)
{
    auto* dvi = static_cast<DviInstance*>(instance);
    const uint16_t predictorBits = uint16_t(dvi->predictor);
    const uint16_t indexBits = uint16_t(dvi->index);
    out[0] = uint8_t(predictorBits);
    out[1] = uint8_t(predictorBits >> 8);
    out[2] = uint8_t(indexBits);
    out[3] = uint8_t(indexBits >> 8);
    int32_t predictor = dvi->predictor;
    int32_t index = dvi->index;
    uint8_t* write = out + kDviHeaderBytes;
    for (int32_t group = 0; group < count / 8; ++group)
    {
        uint32_t packed = 0;
        for (int32_t i = 0; i < 8; ++i)
        {
            const int32_t x = samples[group * 8 + i] / 4;
            int32_t d = std::clamp(x - predictor, -kDviLimit, kDviLimit);
            int32_t code = 0;
            if (d < 0)
            {
                code = 4;
                d = -d;
            }
            const int32_t step = dvi->steps[index];
            if (d >= step)
            {
                code |= 2;
                d -= step;
            }
            if (d >= step / 2)
                code |= 1;
            DviApply(code, dvi->steps, predictor, index);
            packed |= uint32_t(code) << (3 * i);
        }
        *write++ = uint8_t(packed);
        *write++ = uint8_t(packed >> 8);
        *write++ = uint8_t(packed >> 16);
    }
    dvi->predictor = int16_t(predictor);
    dvi->index = int16_t(index);
    return int32_t(write - out);
}

// A block shorter than its header decodes to nothing, and never more than one frame is added
// whatever length the sender claims.
int32_t DviDecode(void* instance, int32_t* accumulators, const uint8_t* data, int32_t length, int32_t)
{
    auto* dvi = static_cast<DviInstance*>(instance);
    if (length < kDviHeaderBytes)
        return 0;
    const int32_t codes = std::min((length * 8 - 32) / 3, kVoipFrameSamples);
    int32_t predictor = int16_t(uint16_t(data[0] | (data[1] << 8)));
    int32_t index = int16_t(uint16_t(data[2] | (data[3] << 8)));
    predictor = std::clamp(predictor, -kDviLimit, kDviLimit);
    index = std::clamp(index, 0, kDviSteps - 1);
    const uint8_t* bits = data + kDviHeaderBytes;
    for (int32_t i = 0; i < codes; ++i)
    {
        const int32_t bit = i * 3;
        uint32_t word = bits[bit / 8];
        if (bit / 8 + 1 < length - kDviHeaderBytes)
            word |= uint32_t(bits[bit / 8 + 1]) << 8;
        const int32_t code = int32_t((word >> (bit % 8)) & 7);
        DviApply(code, dvi->steps, predictor, index);
        accumulators[i] += ((dvi->level * predictor) >> 12) * 4;
    }
    return codes;
}

void DviReset(void* instance)
{
    auto* dvi = static_cast<DviInstance*>(instance);
    dvi->predictor = 0;
    dvi->index = 0;
}

int32_t DviControl(void* instance, uint32_t selector, int32_t value)
{
    if (selector != kLevelSelector)
        return -1;
    static_cast<DviInstance*>(instance)->level = value;
    return 0;
}

struct LpcmInstance
{
    const VoipCodecDefT* definition;
    int32_t maxTalkers;
    int32_t level;
};

void* LpcmCreate(int32_t maxTalkers)
{
    auto* lpcm = static_cast<LpcmInstance*>(VoipAlloc(sizeof(LpcmInstance)));
    if (lpcm != nullptr)
        *lpcm = LpcmInstance{&VoipLpcmCodec, maxTalkers, kVoipLevelOne};
    return lpcm;
}

int32_t LpcmEncode(void*, uint8_t* out, const int16_t* samples, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        out[2 * i] = uint8_t(uint16_t(samples[i]) >> 8);
        out[2 * i + 1] = uint8_t(samples[i]);
    }
    return count * 2;
}

int32_t LpcmDecode(void* instance, int32_t* accumulators, const uint8_t* data, int32_t length, int32_t)
{
    const int32_t level = static_cast<LpcmInstance*>(instance)->level;
    const int32_t samples = std::clamp(length / 2, 0, kVoipFrameSamples);
    for (int32_t i = 0; i < samples; ++i)
    {
        const int32_t s = int16_t(uint16_t((data[2 * i] << 8) | data[2 * i + 1]));
        accumulators[i] += (level * s) >> 12;
    }
    return samples;
}

void LpcmReset(void*) {}

int32_t LpcmControl(void* instance, uint32_t selector, int32_t value)
{
    if (selector != kLevelSelector)
        return -1;
    static_cast<LpcmInstance*>(instance)->level = value;
    return 0;
}

const CodecSlot* ActiveCodec()
{
    if (g_activeCodec < 0 || g_codecs[g_activeCodec].instance == nullptr)
        return nullptr;
    return &g_codecs[g_activeCodec];
}
} // namespace

const VoipCodecDefT VoipDviCodec = {DviCreate, CodecInstanceFree, DviEncode, DviDecode, DviReset, DviControl};
const VoipCodecDefT VoipLpcmCodec = {LpcmCreate, CodecInstanceFree, LpcmEncode, LpcmDecode, LpcmReset,
                                     LpcmControl};

int32_t VoipCodecRegister(uint32_t id, const VoipCodecDefT* definition)
{
    for (int32_t i = 0; i < g_codecCount; ++i)
    {
        if (g_codecs[i].id == id)
            return 0;
    }
    if (g_codecCount >= kVoipCodecSlots || definition == nullptr)
        return -1;
    g_codecs[g_codecCount++] = CodecSlot{id, definition, nullptr};
    return 0;
}

int32_t VoipCodecSelect(uint32_t id, int32_t maxTalkers)
{
    for (int32_t i = 0; i < g_codecCount; ++i)
    {
        if (g_codecs[i].id != id)
            continue;
        if (g_codecs[i].instance == nullptr)
            g_codecs[i].instance = g_codecs[i].definition->create(maxTalkers);
        if (g_codecs[i].instance == nullptr)
            return -1;
        g_activeCodec = i;
        return 0;
    }
    return -1;
}

void VoipCodecDestroy(int32_t index)
{
    for (int32_t i = 0; i < g_codecCount; ++i)
    {
        if ((index == -1 || index == i) && g_codecs[i].instance != nullptr)
        {
            g_codecs[i].definition->destroy(g_codecs[i].instance);
            g_codecs[i].instance = nullptr;
        }
    }
    if (index == -1 || index == g_activeCodec)
        g_activeCodec = -1;
}

int32_t VoipCodecEncode(uint8_t* out, const int16_t* samples, int32_t count)
{
    const CodecSlot* codec = ActiveCodec();
    return codec == nullptr ? 0 : codec->definition->encode(codec->instance, out, samples, count);
}

int32_t VoipCodecDecode(int32_t* accumulators, const uint8_t* data, int32_t length, int32_t talker)
{
    const CodecSlot* codec = ActiveCodec();
    return codec == nullptr ? 0 : codec->definition->decode(codec->instance, accumulators, data, length, talker);
}

void VoipCodecReset()
{
    if (const CodecSlot* codec = ActiveCodec())
        codec->definition->reset(codec->instance);
}

int32_t VoipCodecControl(uint32_t selector, int32_t value)
{
    const CodecSlot* codec = ActiveCodec();
    return codec == nullptr ? 0 : codec->definition->control(codec->instance, selector, value);
}

uint32_t VoipCodecActive()
{
    const CodecSlot* codec = ActiveCodec();
    return codec == nullptr ? 0 : codec->id;
}
