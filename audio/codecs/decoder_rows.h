#pragma once
// The decoder rows the library offers by tag: the plain formats, XAS and Speex here.
#include <cstdint>

#include "audio/dsp/decoder_registry.h"

namespace ko::audio::core
{
// The game's default set: the XAS row, then the TL31 Layer-III packet row.
void RegisterDefaultDecoders(DecoderRegistry* registry);
// The fifteen rows in the order they are registered, 'TL31' first and 'Tsp0' last.
struct DecoderRowEntry
{
    uint32_t tag;
    DecoderDescriptor* type;
};
inline constexpr uint32_t kAudioDecoderRowCount = 15;
const DecoderRowEntry* GetAudioDecoderRows();
// The table's row of that tag, registered or not; null for a tag the library has no row of.
DecoderDescriptor* FindDecoderRow(uint32_t tag);
// Registers every row of the table.
void RegisterAudioDecoders(DecoderRegistry* registry);
DecoderDescriptor* GetXasDecoderRow();
DecoderDescriptor* GetSpeexDecoderRow();
DecoderDescriptor* GetTl31DecoderRow();
DecoderDescriptor* GetL32pDecoderRow();
DecoderDescriptor* GetL32sDecoderRow();
DecoderDescriptor* GetMp30DecoderRow();
} // namespace ko::audio::core
