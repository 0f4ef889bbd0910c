#pragma once
// Running a voice's plug-in chain until one whole 256-frame mixer block is assembled: sources
// may deliver fewer frames per call, and a source that has nothing gets silence for as long as
// the voice's silence allowance lasts.
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/core/plugin.h"

namespace ko::audio::core
{
// Runs the voice's source chain (plug-ins 0 to its source end) through the types' Pull and
// Process. Returns the last process pass's result (1 when the block is complete) and leaves the
// block in the mixer's input buffer; outputRate is the mix's, by which the clock advances.
uint32_t AssembleVoiceBlock(mixer::Mixer& mixer, Voice& voice, float outputRate);
// The source-failure rule: 1 when it produced frames of silence, 0 when the voice's tail is over
// (its plug-ins are re-armed then).
uint32_t RenderSilenceFallback(mixer::Mixer& mixer, Voice& voice, const PlugIn& plugin, uint32_t frames);
} // namespace ko::audio::core
