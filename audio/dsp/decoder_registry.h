#pragma once
// The decoder rows by four-character tag, and the factory that builds a decoder in one block:
// the decoder object (with its own state), its ring of packet slots and, for rows that decode
// whole blocks, the descriptor of the block storage that holds one decoded block per channel.
#include <cstdint>

#include "audio/dsp/packet_queue.h"

namespace ko::audio::core
{
class System;

// What the factory has laid out for a decoder before its init runs.
struct DecoderMemory
{
    System* system;
    uint32_t channels;
    QueuedPacket* ring; // zeroed slots
    uint8_t slots;
    SampleBuffer* block; // null when the row's block size is 0
};

// One decoder row; linked in the keyed list by the node's fifth word, keyed by its tag.
struct DecoderDescriptor : KeyedNodeA
{
    // Bytes of the decoder object for that many channels (the header included); writes its alignment.
    uint32_t (*sizeQuery)(uint32_t channels, uint32_t* alignment);
    // Builds the decoder in the memory given; ok is false when its own set-up failed, and the
    // factory then destroys what was built.
    PacketQueue* (*init)(void* memory, const DecoderMemory& memoryLayout, bool* ok);
    // Frees what init allocated outside the block (may be null).
    void (*release)(PacketQueue* decoder);
    // Samples per channel one decode call produces; 0 = exactly the count asked for.
    uint16_t blockSize;
    // Bytes of the mixer's scratch one decode call needs (none for this library's rows, whose
    // state and block storage are their own).
    uint16_t workBytes = 0;
};

// The decoder rows of one audio system, linked through the rows, searched from the head.
struct DecoderRegistry : KeyedList
{
    System* system = nullptr;
};
// Made on first use from the system's allocator (the caller holds the API lock); null without a
// system or when the allocation fails. The system's release frees it.
DecoderRegistry* GetDecoderRegistry(System* system);
void ReleaseDecoderRegistry(System* system);
// At the head, under the row's own tag; a tag registered already keeps its first row.
DecoderDescriptor* RegisterDecoder(DecoderRegistry* registry, DecoderDescriptor* row);
// The first row of that tag; null without a registry.
DecoderDescriptor* FindDecoder(const DecoderRegistry* registry, uint32_t tag);

inline constexpr const char* kDecoderBlockStorageTag = "Decoder block storage";

// Null when the row is null, the block or the block storage cannot be had, or the decoder's init
// fails; nothing stays allocated then.
PacketQueue* CreateDecoder(const DecoderDescriptor* row, uint8_t channels, uint8_t slots, System* system);
// The release function, the block storage, the destructor, then the block.
void DestroyDecoder(PacketQueue* decoder);
// The row's scratch bytes per decode call, kept in the decoder.
inline uint32_t DecoderWorkSize(const PacketQueue* decoder) { return decoder != nullptr ? decoder->Header().workBytes : 0; }
} // namespace ko::audio::core
