#pragma once
// The audio system the game module runs on until the mixing graph drives the audio engine's own
// system: voices are plain records with one connector per plug-in, events answer their
// connectors, attributes are kept and commands are dropped. Nothing is mixed or played. It lets
// the module load, run and host the voice sets with the mixer data as loaded.
#include <cstdint>

#include "audio/module/mix_core.h"

// Made and released through the module's links.
MixCore* CreateOfflineMixCore(void* allocator, uint32_t commandBufferBytes);
void ReleaseOfflineMixCore(MixCore* core);
