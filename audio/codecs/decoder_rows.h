#pragma once
// The decoder rows the library offers by tag: the plain formats and XAS here.
#include <cstdint>

#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
// The game's default set: the XAS row (the Layer-III row comes with its decoder).
void RegisterDefaultDecoders();
// Every row built here: the nine plain formats and XAS.
void RegisterAudioDecoders();
DecoderType* GetXasDecoderRow();
} // namespace ko::audio::core
