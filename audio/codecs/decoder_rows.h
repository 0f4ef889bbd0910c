#pragma once
// The decoder rows the library offers by tag: the plain formats and XAS here.
#include <cstdint>

#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
// The game's default set: the XAS row, then the TL31 Layer-III packet row.
void RegisterDefaultDecoders();
// Every row built here: the Layer-III rows, the nine plain formats and XAS.
void RegisterAudioDecoders();
DecoderType* GetXasDecoderRow();
DecoderType* GetTl31DecoderRow();
DecoderType* GetL32pDecoderRow();
DecoderType* GetL32sDecoderRow();
DecoderType* GetMp30DecoderRow();
} // namespace ko::audio::core
