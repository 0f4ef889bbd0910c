#pragma once
// Test helper: one loaded resource in low memory, as the loader leaves it, with the entry that
// handles name. The sound tests lay their records out inside its MAIN block, and the vehicle
// world's command tests the physics definitions they hand over by handle.
#include <cstdint>
#include <new>

#include "platform/virtual_memory.h"
#include "resource/loader/resource_handle.h"

struct SoundTestResource
{
    explicit SoundTestResource(uint32_t size) : bytes(size)
    {
        main = static_cast<uint8_t*>(platform::AllocateLow(bytes));
        entry = new (platform::AllocateLow(sizeof(ResourceEntry))) ResourceEntry{};
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(main));
        entry->size[MAIN] = bytes;
    }
    ~SoundTestResource()
    {
        platform::Release(entry, sizeof(ResourceEntry));
        platform::Release(main, bytes);
    }
    SoundTestResource(const SoundTestResource&) = delete;
    SoundTestResource& operator=(const SoundTestResource&) = delete;

    DovResource::THandle At(uint32_t offset) const { return DovResource::THandle{entry, offset}; }

    uint32_t bytes = 0;
    uint8_t* main = nullptr;
    ResourceEntry* entry = nullptr;
};
