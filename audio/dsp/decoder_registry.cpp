/*
 * Keeps one list of decoder rows per audio system and turns a row into a running decoder. The row
 * gives the object's size, the factory lays out object, packet ring and optional block descriptor
 * in one allocation, and the row's init builds the decoder there. Decoded samples get a second
 * allocation. The decoder's header records both allocations and the release function, so
 * destruction needs neither the row nor the registry.
 */
#include "audio/dsp/decoder_registry.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/core/mixer.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
constexpr uint32_t RoundUp(uint32_t value, uint32_t to) { return (value + to - 1) / to * to; }
} // namespace

DecoderRegistry* GetDecoderRegistry(System* system)
{
    if (system == nullptr || system->allocator == nullptr)
        return nullptr;
    // A failed allocation leaves the pointer null, so this call returns null and a later one tries
    // again.
    if (system->decoderRegistry == nullptr)
        if (void* memory = system->allocator->Allocate(uint32_t(sizeof(DecoderRegistry)), nullptr, 0, 16, 0))
        {
            auto* registry = new (memory) DecoderRegistry;
            registry->system = system;
            system->decoderRegistry = registry;
        }
    return system->decoderRegistry;
}

void ReleaseDecoderRegistry(System* system)
{
    if (system == nullptr || system->decoderRegistry == nullptr)
        return;
    // Just the registry's own memory goes back; the rows are linked, not owned, and stay with
    // whoever registered them.
    system->allocator->Free(system->decoderRegistry, 0);
    system->decoderRegistry = nullptr;
}

DecoderDescriptor* RegisterDecoder(DecoderRegistry* registry, DecoderDescriptor* row)
{
    if (registry == nullptr || row == nullptr)
        return nullptr;
    return static_cast<DecoderDescriptor*>(InsertUnique(*registry, row));
}

DecoderDescriptor* FindDecoder(const DecoderRegistry* registry, uint32_t tag)
{
    if (registry == nullptr)
        return nullptr;
    // The list links rows by their KeyedNodeA base, so the downcast holds only while every linked
    // node is a DecoderDescriptor, as RegisterDecoder's parameter type demands.
    return static_cast<DecoderDescriptor*>(FindByKey(static_cast<KeyedNodeA*>(registry->head), tag));
}

PacketQueue* CreateDecoder(const DecoderDescriptor* row, uint8_t channels, uint8_t slots, System* system)
{
    if (row == nullptr || row->sizeQuery == nullptr || row->init == nullptr || slots == 0 || system == nullptr ||
        system->allocator == nullptr)
        return nullptr;
    IAllocator* allocator = system->allocator;
    uint32_t alignment = 4;
    const uint32_t state = row->sizeQuery(channels, &alignment);
    // A state of 100 bytes puts the ring at offset 104.
    const uint32_t ringOffset = RoundUp(state, 8);
    uint32_t size = ringOffset + uint32_t(slots) * uint32_t(sizeof(QueuedPacket));
    uint32_t bufferOffset = 0;
    if (row->blockSize != 0)
    {
        bufferOffset = RoundUp(size, 16);
        size = bufferOffset + uint32_t(sizeof(SampleBuffer));
        // Offsets are aligned relative to the block's start, so the block itself must be aligned
        // at least as strictly as the parts inside it.
        alignment = std::max<uint32_t>(alignment, 16);
    }
    alignment = std::max<uint32_t>(alignment, uint32_t(alignof(std::max_align_t)));
    auto* block = static_cast<uint8_t*>(allocator->Allocate(size, nullptr, 0, alignment, 0));
    if (block == nullptr)
        return nullptr;
    auto* ring = reinterpret_cast<QueuedPacket*>(block + ringOffset);
    for (uint32_t i = 0; i < slots; ++i)
        new (&ring[i]) QueuedPacket{};
    SampleBuffer* descriptor = nullptr;
    float* storage = nullptr;
    if (row->blockSize != 0)
    {
        // A block size of 100 gives a stride of 128 floats, 1024 bytes for two channels. As 32
        // floats are 128 bytes, the allocation's alignment, each channel starts on such a
        // boundary. Zero channels still get room for one.
        const uint32_t stride = RoundUp(row->blockSize, 32);
        storage = static_cast<float*>(
            allocator->Allocate(stride * std::max<uint32_t>(channels, 1) * 4u, kDecoderBlockStorageTag, 0, 128, 0));
        if (storage == nullptr)
        {
            allocator->Free(block, 0);
            return nullptr;
        }
        std::memset(storage, 0, size_t(stride) * std::max<uint32_t>(channels, 1) * 4u);
        descriptor = new (block + bufferOffset) SampleBuffer{system, storage, 0, uint16_t(stride), channels};
    }
    bool ok = false;
    PacketQueue* decoder = row->init(block, DecoderMemory{system, channels, ring, slots, descriptor}, &ok);
    if (decoder == nullptr)
    {
        if (storage != nullptr)
            allocator->Free(storage, 0);
        allocator->Free(block, 0);
        return nullptr;
    }
    // These fields are set before ok is looked at, because DestroyDecoder reads them to undo a
    // failed init. A null decoder has no header, which is why that case frees both allocations
    // directly.
    DecoderHeader& header = decoder->Header();
    header.system = system;
    header.block = block;
    header.release = row->release;
    header.blockStorage = storage;
    if (!ok)
    {
        DestroyDecoder(decoder);
        return nullptr;
    }
    header.tag = row->key;
    header.totalSize = size;
    header.ringOffset = ringOffset;
    header.bufferOffset = bufferOffset;
    header.hasBlock = descriptor != nullptr ? 1 : 0;
    header.workBytes = row->workBytes;
    return decoder;
}

void DestroyDecoder(PacketQueue* decoder)
{
    if (decoder == nullptr)
        return;
    // A copy, because the header lies inside the object and the block that are about to go, while
    // its pointers are needed until the last Free.
    const DecoderHeader header = decoder->Header();
    if (header.release != nullptr)
        header.release(decoder);
    IAllocator* allocator = header.system != nullptr ? header.system->allocator : nullptr;
    if (header.blockStorage != nullptr && allocator != nullptr)
        allocator->Free(header.blockStorage, 0);
    decoder->~PacketQueue();
    if (header.block != nullptr && allocator != nullptr)
        allocator->Free(header.block, 0);
}
} // namespace ko::audio::core
