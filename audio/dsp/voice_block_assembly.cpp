#include "audio/dsp/voice_block_assembly.h"

#include <cstring>

#include "audio/dsp/load_monitor.h"

namespace ko::audio::core
{
uint32_t RenderSilenceFallback(mixer::Mixer& mixer, Voice& voice, const PlugIn& plugin, uint32_t frames)
{
    if (voice.peakTail < voice.totalTail)
        voice.peakTail = voice.totalTail;
    if (voice.peakTail < voice.silenceCount)
    {
        voice.initialisedCount = 0;
        return 0;
    }
    voice.silenceCount += float(frames);
    SampleBuffer* buffer = mixer.input;
    for (uint32_t c = 0; c < plugin.outputChannels; ++c)
        std::memset(buffer->Channel(c), 0, size_t(frames) * sizeof(float));
    mixer.framesProduced = frames;
    return 1;
}

namespace
{
void CopyChannels(const SampleBuffer& from, SampleBuffer& to, uint32_t channels, uint32_t offset,
                  uint32_t frames)
{
    for (uint32_t c = 0; c < channels; ++c)
        std::memcpy(to.Channel(c) + offset, from.Channel(c), size_t(frames) * sizeof(float));
}
} // namespace

uint32_t AssembleVoiceBlock(mixer::Mixer& mixer, Voice& voice, float outputRate)
{
    uint32_t assembled = 0;
    uint32_t result = 0;
    bool firstPass = true;
    bool inPlace = false;
    float rememberedRate = mixer.producedRate;
    uint8_t rememberedChannels = mixer.channelCount;
    const uint32_t last = voice.sourceEnd;
    // The frames each plug-in was asked for: what the silence fallback gives in its place.
    uint32_t asked[256];
    for (;;)
    {
        mixer.rateRatio = 1.0f;
        uint32_t needed = kMixBlockFrames - assembled;
        for (uint32_t i = last + 1; i-- > 0;)
        {
            PlugIn* plugin = voice.instances[i];
            asked[i] = needed;
            CycleTimer timer;
            timer.accumulated = firstPass ? 0 : plugin->cycles;
            timer.Start();
            // An effect inside the source chain has no Pull: it needs what it gives.
            const PullFunction pull = voice.table[i].process->pull;
            const int32_t want = pull ? pull(plugin, &mixer, i > voice.initialisedCount, int32_t(needed))
                                      : int32_t(needed);
            timer.Stop();
            plugin->cycles = timer.Get();
            needed = want < 0 ? 0u : uint32_t(want);
            if (needed > kMixBlockFrames)
                needed = kMixBlockFrames;
        }
        uint32_t r = 0;
        for (uint32_t i = 0; i <= last; ++i)
        {
            PlugIn* plugin = voice.instances[i];
            CycleTimer timer;
            timer.accumulated = plugin->cycles;
            timer.Start();
            r = voice.table[i].process->process(plugin, &mixer, i > voice.initialisedCount);
            timer.Stop();
            plugin->cycles = timer.Get();
            if (r == 0)
                r = RenderSilenceFallback(mixer, voice, *plugin, asked[i]);
            else if (i == 0)
                voice.silenceCount = 0.0f;
            if (r != 1)
                break;
        }
        result = r;
        if (r != 1)
            break;
        uint32_t n = mixer.framesProduced;
        // A pass that claims more than the block still needs is cut, so the copy stays inside it.
        if (n > kMixBlockFrames - assembled)
            n = kMixBlockFrames - assembled;
        if (firstPass && n == kMixBlockFrames)
            inPlace = true;
        else
            CopyChannels(*mixer.input, *mixer.spare, mixer.channelCount, assembled, n);
        if (n > 0)
        {
            rememberedRate = mixer.producedRate;
            rememberedChannels = mixer.channelCount;
            mixer.time += double(n) / double(outputRate);
        }
        assembled += n;
        firstPass = false;
        // A pass that produced nothing would repeat for ever; the block is ended as partial.
        if (assembled >= kMixBlockFrames || n == 0)
            break;
    }
    if (assembled > 0 && assembled < kMixBlockFrames)
    {
        for (uint32_t c = 0; c < rememberedChannels; ++c)
            std::memset(mixer.spare->Channel(c) + assembled, 0,
                        size_t(kMixBlockFrames - assembled) * sizeof(float));
        mixer.producedRate = rememberedRate;
        mixer.channelCount = rememberedChannels;
        result = 1;
    }
    if (assembled == 0)
        return result;
    if (!inPlace)
    {
        CopyChannels(*mixer.spare, *mixer.output, mixer.channelCount, 0, kMixBlockFrames);
        mixer.output->channelCount = mixer.channelCount;
        mixer.ExchangeBuffers();
    }
    mixer.framesProduced = kMixBlockFrames;
    return result;
}
} // namespace ko::audio::core
