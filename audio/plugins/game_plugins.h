#pragma once
// The game's own plug-in types that the audio module registers with the core, in the order it
// registers them among the core's. The two ambisonics encoders are complete types but are not
// registered, so no voice can contain them. The encoded-packet player, registered between the
// limiter and the panner, joins the list with its type.
#include <array>

#include "audio/core/plugin.h"

namespace ko::audio::core
{
inline constexpr uint32_t kRegisteredGamePlugInCount = 6;
const std::array<PlugInDescriptor*, kRegisteredGamePlugInCount>& RegisteredGamePlugIns();
} // namespace ko::audio::core
