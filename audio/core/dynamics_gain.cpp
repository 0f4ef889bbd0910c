/*
 * Works out a gain for each sample from the key or the input, smooths it, multiplies the input by
 * it into the output and then exchanges the mixer's buffers. The gains are built in the output
 * channels themselves. Linked channels share one gain curve in output channel 0, which is smoothed
 * once, after all channels have been merged into it.
 */
#include "audio/core/dynamics_gain.h"

#include <algorithm>
#include <cstring>

namespace ko::audio::core
{
void ComputeDynamics(DynamicsState& state, mixer::Mixer& mixer, uint32_t channels, float* key, uint32_t mode)
{
    channels = std::min(channels, kDynamicsMaxChannels);
    const bool grouped = state.linked != 0;
    const float attack = DynamicsRiseCoefficient(float(state.attackSamples));
    const float release = DynamicsRiseCoefficient(float(state.releaseSamples));
    alignas(16) float levels[kDynamicsBlockFrames];
    alignas(16) float targets[kDynamicsBlockFrames];
    float* shared = mixer.output->Channel(0);
    for (uint32_t k = 0; k < channels; ++k)
    {
        float* detector = key != nullptr ? key + size_t(k) * kDynamicsBlockFrames : mixer.input->Channel(k);
        float* gains = grouped && k > 0 ? targets : mixer.output->Channel(k);
        DynamicsGainBlock(state, detector, gains, levels, k);
        if (grouped && k > 0)
        {
            for (uint32_t i = 0; i < kDynamicsBlockFrames; ++i)
                shared[i] = mode == kDynamicsExpand ? std::max(shared[i], targets[i]) : std::min(shared[i], targets[i]);
        }
        if (!grouped)
            state.SmoothGains(gains, attack - 1.0f, attack, release - 1.0f, release, k);
        // The key is used up here; without one the detector is the input, which the multiplication
        // below still needs.
        if (key != nullptr)
            std::memset(detector, 0, kDynamicsBlockFrames * sizeof(float));
    }
    if (grouped && channels > 0)
        state.SmoothGains(shared, attack - 1.0f, attack, release - 1.0f, release, channels - 1);
    // Counts down to 0 because output channel 0 holds the shared gains until its own samples
    // overwrite them.
    for (uint32_t n = channels; n-- > 0;)
    {
        const float* in = mixer.input->Channel(n);
        float* out = mixer.output->Channel(n);
        const float* g = grouped ? shared : out;
        for (uint32_t i = 0; i < kDynamicsBlockFrames; ++i)
            out[i] = in[i] * g[i];
    }
    mixer.ExchangeBuffers();
}
} // namespace ko::audio::core
