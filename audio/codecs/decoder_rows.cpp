#include "audio/codecs/decoder_rows.h"

#include <new>

#include "audio/codecs/pcm_decoder.h"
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

DecoderType g_xas = {{}, MakeXas, Destroy, NoWork};
DecoderType g_pcm[9] = {
    {{}, MakePcm<PcmFormat::F3B0>, Destroy, NoWork}, {{}, MakePcm<PcmFormat::F3L0>, Destroy, NoWork},
    {{}, MakePcm<PcmFormat::P6B0>, Destroy, NoWork}, {{}, MakePcm<PcmFormat::P6L0>, Destroy, NoWork},
    {{}, MakePcm<PcmFormat::P2B0>, Destroy, NoWork}, {{}, MakePcm<PcmFormat::P2L0>, Destroy, NoWork},
    {{}, MakePcm<PcmFormat::P8S0>, Destroy, NoWork}, {{}, MakePcm<PcmFormat::P8U0>, Destroy, NoWork},
    {{}, MakePcm<PcmFormat::PFN0>, Destroy, NoWork},
};
} // namespace

DecoderType* GetXasDecoderRow() { return &g_xas; }

void RegisterDefaultDecoders() { RegisterDecoderType(&g_xas, PlugInId("Xas1")); }

void RegisterAudioDecoders()
{
    for (uint32_t i = 0; i < 9; ++i)
        RegisterDecoderType(&g_pcm[i], GetPcmFormatInfo(PcmFormat(i)).tag);
    RegisterDecoderType(&g_xas, PlugInId("Xas1"));
}
} // namespace ko::audio::core
