#pragma once
// Running a voice's plug-in chain until one whole 256-frame mixer block is assembled: sources
// may deliver fewer frames per call, and a source that has nothing gets silence for as long as
// the voice's silence allowance lasts.
#include <cstdint>

#include "audio/core/mixer.h"

namespace ko::audio::core
{
// What the assembly reads of a plug-in object.
struct ChainPlugIn
{
    uint32_t cycles; // time-stamp cycles of its calls in this block
    uint32_t channelCount;
};

// A plug-in's function table: slot 1 asks how many frames it needs from upstream to give
// frames, slot 2 processes (1 produced, 0 nothing; anything else stops the assembly).
struct PlugInFunctions
{
    void (*destroy)(ChainPlugIn* plugin);
    uint32_t (*request)(ChainPlugIn* plugin, mixer::Mixer* mixer, uint32_t isEffect, uint32_t frames);
    uint32_t (*process)(ChainPlugIn* plugin, mixer::Mixer* mixer, uint32_t isEffect);
};

// One pair of words per plug-in of the chain; the first is its function table.
struct ChainEntry
{
    const PlugInFunctions* functions;
    uintptr_t word;
};

// The chain description's output format.
struct ChainFormat
{
    float sampleRate;
};

// The voice fields the assembly and the silence fallback use.
struct ChainVoice
{
    uint8_t lastPlugIn;
    uint8_t lastInputPlugIn;
    ChainPlugIn** plugIns; // in chain order
    float elapsedSilence;  // frames
    float silenceLimit;
    float minimumSilence;
};

inline const ChainEntry& ChainFunctionPair(const ChainEntry* functionTables, uint32_t i)
{
    return functionTables[i];
}

// Returns the last process pass's result (1 when the block is complete) and leaves the block in
// the mixer's input buffer.
uint32_t AssembleVoiceBlock(mixer::Mixer& mixer, const ChainEntry* functionTables, ChainVoice& voice,
                            const ChainFormat& chain);
// 1 when it produced frames of silence, 0 when the voice has run out.
uint32_t RenderSilenceFallback(mixer::Mixer& mixer, ChainVoice& voice, const ChainPlugIn& plugin,
                               uint32_t frames);
} // namespace ko::audio::core
