/*
 * Sizes and lays out the filter states as one block each, a record followed by its histories, and
 * runs the FIR filter over a mix frame. The init functions store offsets from the record instead
 * of pointers, and the size functions must agree with that layout. A state has to be initialised
 * before it is processed.
 */
#include "audio/core/filter_state.h"

#include <cstring>

namespace ko::audio::core
{
uint32_t FirStateSize(uint32_t channels, uint32_t history)
{
    return channels * history * 4u + uint32_t(sizeof(FirBlockState));
}

void FirInit(FirBlockState& state, uint32_t channels, uint32_t history)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(&state);
    // FirStateSize adds no padding, so this rounding must add none either: the 8-byte record on an
    // 8-byte boundary already ends on one.
    const uintptr_t data = (at + sizeof(FirBlockState) + 7u) & ~uintptr_t(7);
    state.historyOffset = uint16_t(data - at);
    state.historyBytesPerChannel = uint16_t(history * 4u);
    state.order = uint16_t(history);
    state.channelCount = uint16_t(uint8_t(channels));
    state.ClearHistory();
}

void FirProcess(FirBlockState& state, mixer::Mixer& mixer, const float* coefficients)
{
    const uint32_t history = state.order;
    auto* base = reinterpret_cast<uint8_t*>(&state) + state.historyOffset;
    for (uint32_t c = 0; c < state.channelCount; ++c)
    {
        float* kept = reinterpret_cast<float*>(base + size_t(c) * state.historyBytesPerChannel);
        const float* in = mixer.input->Channel(c);
        float* out = mixer.output->Channel(c);
        // The staging area (history, then the frame's first inputs) sits at the output's start;
        // the kernel reads each group of samples before it writes over them.
        std::memcpy(out, kept, history * sizeof(float));
        std::memcpy(out + history, in, history * sizeof(float));
        // The first 64 outputs need inputs from the last frame, so they read the staging area.
        // This run must come first, because the next one writes over the staged inputs at out +
        // history.
        FirRun(state, out, out + history, coefficients, history);
        FirRun(state, out + history, in + history, coefficients, kMixBlockFrames - history);
        // Keeps the newest inputs for the next frame, with a history of 64 samples 192 to 255.
        std::memcpy(kept, in + kMixBlockFrames - history, history * sizeof(float));
    }
    mixer.ExchangeBuffers();
}

uint32_t DirectFormSize(uint32_t channels)
{
    const uint32_t head = (uint32_t(sizeof(DirectFormState)) + 7u) & ~7u;
    // Only the first array is padded, so that the second starts on an 8-byte boundary: three
    // channels give 48 + 64 + 60 = 172 bytes.
    const uint32_t array = channels * kButterworthHistoryFloats * 4u;
    return head + ((array + 7u) & ~7u) + array;
}

void DirectFormInit(System*, uint32_t channels, DirectFormState& state)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(&state);
    const uintptr_t first = (at + sizeof(DirectFormState) + 7u) & ~uintptr_t(7);
    const uintptr_t second = (first + channels * kButterworthHistoryFloats * 4u + 7u) & ~uintptr_t(7);
    state.channelCount = channels & 0xFFu;
    state.inputHistoryOffset = uint16_t(first - at);
    state.outputHistoryOffset = uint16_t(second - at);
    // Runs last, as the histories it clears are found through the offsets set above.
    ButterworthReset(state);
}
} // namespace ko::audio::core
