#pragma once
// The decoder rows the library offers by tag: the plain formats, XAS and Speex here.
#include <cstdint>

#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
// The game's default set: the XAS row, then the TL31 Layer-III packet row.
void RegisterDefaultDecoders();
// The fifteen rows in the order they are registered, 'TL31' first and 'Tsp0' last.
struct DecoderRowEntry
{
    uint32_t tag;
    DecoderType* type;
};
inline constexpr uint32_t kAudioDecoderRowCount = 15;
const DecoderRowEntry* GetAudioDecoderRows();
// Registers every row of the table.
void RegisterAudioDecoders();
DecoderType* GetXasDecoderRow();
DecoderType* GetSpeexDecoderRow();
DecoderType* GetTl31DecoderRow();
DecoderType* GetL32pDecoderRow();
DecoderType* GetL32sDecoderRow();
DecoderType* GetMp30DecoderRow();
} // namespace ko::audio::core
