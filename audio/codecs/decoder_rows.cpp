#include "audio/codecs/decoder_rows.h"

#include <new>

#include "audio/codecs/layer3_frame_decoder.h"
#include "audio/codecs/layer3_packet_decoder.h"
#include "audio/codecs/pcm_decoder.h"
#include "audio/codecs/speex_decoder.h"
#include "audio/codecs/xas_decoder.h"
#include "audio/core/mixer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
// Decoders live in the system's allocator, 16-byte aligned.
template <class T, class... Args> PacketQueue* Make(System* system, Args... args)
{
    if (system == nullptr || system->allocator == nullptr)
        return nullptr;
    void* memory = system->allocator->Allocate(uint32_t(sizeof(T)), nullptr, 0, 16, 0);
    return memory != nullptr ? new (memory) T(args...) : nullptr;
}
void Destroy(System* system, PacketQueue* decoder)
{
    if (decoder == nullptr)
        return;
    decoder->~PacketQueue();
    system->allocator->Free(decoder, 0);
}
uint32_t NoWork(const PacketQueue*) { return 0; }

template <PcmFormat F> PacketQueue* MakePcm(System* system, uint32_t channels)
{
    return Make<PcmDecoder>(system, F, channels);
}
PacketQueue* MakeXas(System* system, uint32_t channels) { return Make<XasDecoder>(system, channels); }
PacketQueue* MakeSpeex(System* system, uint32_t channels) { return OtSpeexDec::Create(system, channels); }

// The Layer-III decoders allocate their state after construction; a failure frees everything.
template <class T> PacketQueue* Initialised(System* system, PacketQueue* made)
{
    if (made != nullptr && !static_cast<T*>(made)->Init())
    {
        Destroy(system, made);
        return nullptr;
    }
    return made;
}
template <Layer3PacketVariant V> PacketQueue* MakeLayer3Packets(System* system, uint32_t channels)
{
    if (channels < 1 || channels > 64)
        return nullptr;
    return Initialised<Layer3PacketDecoder>(system, Make<Layer3PacketDecoder>(system, system, channels, V));
}
PacketQueue* MakeLayer3Frames(System* system, uint32_t channels)
{
    if (channels < 1 || channels > 2)
        return nullptr;
    return Initialised<Layer3FrameDecoder>(system, Make<Layer3FrameDecoder>(system, system, channels));
}

DecoderType g_xas = {{}, MakeXas, Destroy, NoWork};
DecoderType g_speex = {{}, MakeSpeex, OtSpeexDec::Destroy, NoWork};
DecoderType g_tl31 = {{}, MakeLayer3Packets<Layer3PacketVariant::Tl31>, Destroy, NoWork};
DecoderType g_l32p = {{}, MakeLayer3Packets<Layer3PacketVariant::L32p>, Destroy, NoWork};
DecoderType g_l32s = {{}, MakeLayer3Packets<Layer3PacketVariant::L32s>, Destroy, NoWork};
DecoderType g_mp30 = {{}, MakeLayer3Frames, Destroy, NoWork};
DecoderType g_pcm[9] = {
    {{}, MakePcm<PcmFormat::F3B0>, Destroy, NoWork}, {{}, MakePcm<PcmFormat::F3L0>, Destroy, NoWork},
    {{}, MakePcm<PcmFormat::P6B0>, Destroy, NoWork}, {{}, MakePcm<PcmFormat::P6L0>, Destroy, NoWork},
    {{}, MakePcm<PcmFormat::P2B0>, Destroy, NoWork}, {{}, MakePcm<PcmFormat::P2L0>, Destroy, NoWork},
    {{}, MakePcm<PcmFormat::P8S0>, Destroy, NoWork}, {{}, MakePcm<PcmFormat::P8U0>, Destroy, NoWork},
    {{}, MakePcm<PcmFormat::PFN0>, Destroy, NoWork},
};
} // namespace

DecoderType* GetXasDecoderRow() { return &g_xas; }
DecoderType* GetTl31DecoderRow() { return &g_tl31; }
DecoderType* GetL32pDecoderRow() { return &g_l32p; }
DecoderType* GetL32sDecoderRow() { return &g_l32s; }
DecoderType* GetMp30DecoderRow() { return &g_mp30; }
DecoderType* GetSpeexDecoderRow() { return &g_speex; }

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

void RegisterDefaultDecoders()
{
    RegisterDecoderType(&g_xas, PlugInId("Xas1"));
    RegisterDecoderType(&g_tl31, PlugInId("TL31"));
}

void RegisterAudioDecoders()
{
    const DecoderRowEntry* rows = GetAudioDecoderRows();
    for (uint32_t i = 0; i < kAudioDecoderRowCount; ++i)
        if (rows[i].type != nullptr)
            RegisterDecoderType(rows[i].type, rows[i].tag);
}
} // namespace ko::audio::core
