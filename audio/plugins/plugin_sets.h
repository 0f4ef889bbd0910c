#pragma once
// The library's built-in plug-in types as sets a host registers: every type with its help texts
// (for tools), or the small default set with the default decoders. And the basic master voice:
// the final SubMix feeding the Dac that every other voice's buses end in.
#include <cstdint>

#include "audio/core/plugin.h"

namespace ko::audio::core
{
inline constexpr uint32_t kBuiltInPlugInCount = 49;

// One built-in type: its name and id as the set lists them, its kind, and the descriptor (null
// while that type is not part of this build).
struct BuiltInPlugIn
{
    const char* name;
    uint32_t id;
    uint8_t kind;
    PlugInDescriptor* descriptor;
};
// The 49 types in registration order.
const BuiltInPlugIn* BuiltInPlugIns();

// The help texts of one type, kept apart from its descriptor so that a host can leave them out:
// the description, one info per value record in the descriptor's record order (constructor
// parameters, attributes, then each event's parameters), and one info per event.
struct PlugInTextBlock
{
    const char* const* description;
    const ValueInfo* const* valueInfos;
    const EventInfo* const* eventInfos;
};
// Links the block into the descriptor (a type without value records or events passes null for
// them) and returns it.
const PlugInTextBlock* LinkTexts(PlugInDescriptor& descriptor, const PlugInTextBlock* block);
// The text block of a built-in type, or null for a type without texts.
const PlugInTextBlock* BuiltInTexts(uint32_t id);

// Every built-in type of this build, in order: its texts linked, then registered. Returns the
// number of types registered (a type already registered counts once).
uint32_t RegisterAudioPlugIns(PlugInRegistry* registry);
// The default set without texts (Dac, Gain, HighPassIir2, LowPassIir2, Pan2D1, Rechannel,
// Resample, SamplePlayer, Send, SndPlayer1, SubMix), then the XAS and Layer-III packet decoders.
// The registry is made on demand; false when it cannot be.
bool RegisterDefaultPlugIns(System* system);

// Builds the order-255 master voice (SubMix named "Master" into a 5.1 Dac started in real
// time) of the current system and returns its Dac, or null.
PlugIn* CreateBasicMaster();
} // namespace ko::audio::core
