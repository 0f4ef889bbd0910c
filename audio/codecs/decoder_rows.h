#pragma once
// The decoder rows the library offers by tag: the plain formats, XAS and Speex here.
#include <cstdint>

#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
// The game's default set: the XAS row (the Layer-III row comes with its decoder).
void RegisterDefaultDecoders();
// The fifteen rows in the order they are registered, 'TL31' first and 'Tsp0' last; a row whose
// decoder is not built here has a null type.
struct DecoderRowEntry
{
    uint32_t tag;
    DecoderType* type;
};
inline constexpr uint32_t kAudioDecoderRowCount = 15;
const DecoderRowEntry* GetAudioDecoderRows();
// Registers every row of the table that has a decoder.
void RegisterAudioDecoders();
DecoderType* GetXasDecoderRow();
DecoderType* GetSpeexDecoderRow();
} // namespace ko::audio::core
