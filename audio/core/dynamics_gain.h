#pragma once
// The gain computer of the compressor, expander and limiter over one mix frame: per channel a
// one-pole level detector (on the signal or on a key), a power-law gain above the threshold,
// attack and release smoothing, and the gain applied; grouped channels share the gain that
// reduces most (compress) or least (expand).
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/dsp/dynamics.h"

namespace ko::audio::core
{
enum DynamicsMode : uint32_t
{
    kDynamicsCompress = 0,
    kDynamicsExpand = 1,
};

// Reads the mixer's input (and the key, channel k at k x 256 floats, cleared after use), leaves
// the processed signal in the output and exchanges the two.
void ComputeDynamics(DynamicsState& state, mixer::Mixer& mixer, uint32_t channels, float* key, uint32_t mode);
} // namespace ko::audio::core
