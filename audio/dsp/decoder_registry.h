#pragma once
// The decoder types by four-character tag, and creating and destroying decoders of a type. A
// decoder is a PacketQueue with its block work size.
#include <cstdint>

#include "audio/dsp/packet_queue.h"

namespace ko::audio::core
{
class System;

// One decoder type; linked in the keyed list by the node's fifth word, keyed by its tag.
struct DecoderType : KeyedNodeA
{
    // Null when no decoder can be made for that many channels.
    PacketQueue* (*create)(System* system, uint32_t channels);
    void (*destroy)(System* system, PacketQueue* decoder);
    // Bytes of scratch one decode call needs.
    uint32_t (*workSize)(const PacketQueue* decoder);
};

// The registry of the process's audio system. A type registered twice keeps the first.
DecoderType* RegisterDecoderType(DecoderType* type, uint32_t tag);
void UnregisterDecoderType(DecoderType* type);
DecoderType* FindDecoderType(uint32_t tag);
// Null for an unknown tag or a failed creation; workSize receives the block work size.
PacketQueue* CreateDecoder(System* system, uint32_t tag, uint32_t channels, uint32_t* workSize,
                           DecoderType** typeOut);
void DestroyDecoder(System* system, DecoderType* type, PacketQueue* decoder);
} // namespace ko::audio::core
