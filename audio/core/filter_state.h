#pragma once
// The per-channel memories the filter plug-ins keep inside their instances: the FIR block
// filter's history (so that a 65-tap filter runs across mix frames) and the direct-form state of
// the Butterworth filters (coefficients, then two history arrays).
#include <cstdint>

#include "audio/core/mixer.h"
#include "audio/dsp/fft_fir.h"
#include "audio/dsp/iir_filters.h"

namespace ko::audio::core
{
// The FIR kernels' record: offset to the history, bytes per channel, history length, channels.
using FirBlockState = FirFilter;
inline constexpr uint32_t kFirHistory = 64;
inline constexpr uint32_t kFirTaps = 65;

// The state must lie on an 8-byte boundary.
uint32_t FirStateSize(uint32_t channels, uint32_t history);
void FirInit(FirBlockState& state, uint32_t channels, uint32_t history);
// Every channel of the state from the mixer's input into its output, then the two exchange.
// coefficients holds the first half of the symmetric response (taps 0 .. history / 2).
void FirProcess(FirBlockState& state, mixer::Mixer& mixer, const float* coefficients);

// The Butterworth kernels' record, followed by its two history arrays.
using DirectFormState = ButterworthFilter;
uint32_t DirectFormSize(uint32_t channels);
void DirectFormInit(System* system, uint32_t channels, DirectFormState& state);
} // namespace ko::audio::core
