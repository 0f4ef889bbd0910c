#pragma once
// The mixing graph on the audio engine's own system: MixCore's calls become the system's voices,
// plug-in registry, events, attributes and parameter commands, so the game's voices are mixed and
// played by the Dac's mixer thread.
#include <cstdint>

#include "audio/core/plugin.h"
#include "audio/module/mix_core.h"

namespace ko::audio::core
{
class System;
}

// The engine's plug-in type of a four-character tag among those the graph registers; null for
// a tag the engine has no type of.
ko::audio::core::PlugInDescriptor* FindEnginePlugInType(uint32_t tag);

// The system on the given allocator (an IAllocator whose blocks lie in low memory, as the audio
// heap's do), with a command buffer of that many bytes; null when the system cannot be made.
MixCore* CreateSystemMixCore(void* allocator, uint32_t commandBufferBytes);
// Releases the system and everything still in it.
void ReleaseSystemMixCore(MixCore* core);
// The engine system behind a core made by CreateSystemMixCore (null for any other core).
ko::audio::core::System* SystemOfMixCore(MixCore* core);
