#include "audio/codecs/decoder_rows.h"

#include <algorithm>
#include <new>

#include "audio/codecs/layer3_frame_decoder.h"
#include "audio/codecs/layer3_packet_decoder.h"
#include "audio/codecs/pcm_decoder.h"
#include "audio/codecs/speex_decoder.h"
#include "audio/codecs/xas_decoder.h"
#include "audio/core/mixer.h"

namespace ko::audio::core
{
namespace
{
// The decoder object alone; the factory adds the slot ring and the block storage.
template <class T> uint32_t SizeOf(uint32_t, uint32_t* alignment)
{
    if (alignment != nullptr)
        *alignment = std::max<uint32_t>(uint32_t(alignof(T)), 16);
    return uint32_t(sizeof(T));
}

template <PcmFormat F> PacketQueue* InitPcm(void* memory, const DecoderMemory& layout, bool* ok)
{
    *ok = true;
    return new (memory) PcmDecoder(F, layout);
}
PacketQueue* InitXas(void* memory, const DecoderMemory& layout, bool* ok)
{
    *ok = layout.block != nullptr;
    return new (memory) XasDecoder(layout);
}
// The Layer-III decoders allocate their state after construction.
template <Layer3PacketVariant V> PacketQueue* InitLayer3Packets(void* memory, const DecoderMemory& layout, bool* ok)
{
    *ok = false;
    if (layout.channels < 1 || layout.channels > 64)
        return nullptr;
    auto* d = new (memory) Layer3PacketDecoder(layout, V);
    *ok = d->Init();
    return d;
}
PacketQueue* InitLayer3Frames(void* memory, const DecoderMemory& layout, bool* ok)
{
    *ok = false;
    if (layout.channels < 1 || layout.channels > 2)
        return nullptr;
    auto* d = new (memory) Layer3FrameDecoder(layout);
    *ok = d->Init();
    return d;
}

constexpr KeyedNodeA Row(const char (&tag)[5]) { return KeyedNodeA{{}, nullptr, PlugInId(tag)}; }

DecoderDescriptor g_xas = {Row("Xas1"), SizeOf<XasDecoder>, InitXas, nullptr, uint16_t(kXasBlockSamples)};
DecoderDescriptor g_speex = {Row("Tsp0"), OtSpeexDec::SizeQuery, OtSpeexDec::Init, nullptr, uint16_t(kSpeexFrameSamples)};
DecoderDescriptor g_tl31 = {Row("TL31"), Layer3PacketDecoder::SizeQuery, InitLayer3Packets<Layer3PacketVariant::Tl31>, nullptr,
                            uint16_t(kLayer3GranuleSamples)};
DecoderDescriptor g_l32p = {Row("L32P"), Layer3PacketDecoder::SizeQuery, InitLayer3Packets<Layer3PacketVariant::L32p>, nullptr,
                            uint16_t(kLayer3GranuleSamples)};
DecoderDescriptor g_l32s = {Row("L32S"), Layer3PacketDecoder::SizeQuery, InitLayer3Packets<Layer3PacketVariant::L32s>, nullptr,
                            uint16_t(kLayer3GranuleSamples)};
DecoderDescriptor g_mp30 = {Row("MP30"), Layer3FrameDecoder::SizeQuery, InitLayer3Frames, nullptr, uint16_t(kLayer3FrameSamples)};
DecoderDescriptor g_pcm[9] = {
    {Row("F3B0"), SizeOf<PcmDecoder>, InitPcm<PcmFormat::F3B0>, nullptr, 0}, {Row("F3L0"), SizeOf<PcmDecoder>, InitPcm<PcmFormat::F3L0>, nullptr, 0},
    {Row("P6B0"), SizeOf<PcmDecoder>, InitPcm<PcmFormat::P6B0>, nullptr, 0}, {Row("P6L0"), SizeOf<PcmDecoder>, InitPcm<PcmFormat::P6L0>, nullptr, 0},
    {Row("P2B0"), SizeOf<PcmDecoder>, InitPcm<PcmFormat::P2B0>, nullptr, 0}, {Row("P2L0"), SizeOf<PcmDecoder>, InitPcm<PcmFormat::P2L0>, nullptr, 0},
    {Row("P8S0"), SizeOf<PcmDecoder>, InitPcm<PcmFormat::P8S0>, nullptr, 0}, {Row("P8U0"), SizeOf<PcmDecoder>, InitPcm<PcmFormat::P8U0>, nullptr, 0},
    {Row("PFN0"), SizeOf<PcmDecoder>, InitPcm<PcmFormat::PFN0>, nullptr, 0},
};
} // namespace

DecoderDescriptor* GetXasDecoderRow() { return &g_xas; }
DecoderDescriptor* GetTl31DecoderRow() { return &g_tl31; }
DecoderDescriptor* GetL32pDecoderRow() { return &g_l32p; }
DecoderDescriptor* GetL32sDecoderRow() { return &g_l32s; }
DecoderDescriptor* GetMp30DecoderRow() { return &g_mp30; }
DecoderDescriptor* GetSpeexDecoderRow() { return &g_speex; }

const DecoderRowEntry* GetAudioDecoderRows()
{
    static const DecoderRowEntry rows[kAudioDecoderRowCount] = {
        {PlugInId("TL31"), &g_tl31},       {PlugInId("L32P"), &g_l32p},       {PlugInId("L32S"), &g_l32s},
        {PlugInId("MP30"), &g_mp30},       {PlugInId("F3B0"), &g_pcm[0]},     {PlugInId("F3L0"), &g_pcm[1]},
        {PlugInId("P6B0"), &g_pcm[2]},     {PlugInId("P6L0"), &g_pcm[3]},     {PlugInId("P2B0"), &g_pcm[4]},
        {PlugInId("P2L0"), &g_pcm[5]},     {PlugInId("P8S0"), &g_pcm[6]},     {PlugInId("P8U0"), &g_pcm[7]},
        {PlugInId("Xas1"), &g_xas},        {PlugInId("PFN0"), &g_pcm[8]},     {PlugInId("Tsp0"), &g_speex},
    };
    return rows;
}

DecoderDescriptor* FindDecoderRow(uint32_t tag)
{
    const DecoderRowEntry* rows = GetAudioDecoderRows();
    for (uint32_t i = 0; i < kAudioDecoderRowCount; ++i)
        if (rows[i].tag == tag)
            return rows[i].type;
    return nullptr;
}

void RegisterDefaultDecoders(DecoderRegistry* registry)
{
    RegisterDecoder(registry, &g_xas);
    RegisterDecoder(registry, &g_tl31);
}

void RegisterAudioDecoders(DecoderRegistry* registry)
{
    const DecoderRowEntry* rows = GetAudioDecoderRows();
    for (uint32_t i = 0; i < kAudioDecoderRowCount; ++i)
        if (rows[i].type != nullptr)
            RegisterDecoder(registry, rows[i].type);
}
} // namespace ko::audio::core
