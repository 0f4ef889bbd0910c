#pragma once
// Records of the game's own layout built into one resource image: placed at aligned offsets, with
// the words the fix-up list turns from offsets into addresses.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/world_data/bundle_bytes.h"

namespace WorldData
{
// A record image in the making: records placed at aligned offsets, and the words the fix-up
// list names (references hold offsets from the image's start).
class RecordImage
{
public:
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> references;

    uint32_t Reserve(uint32_t size, uint32_t align = 16)
    {
        const uint32_t at = (uint32_t(bytes.size()) + align - 1) / align * align;
        bytes.resize(at + size, 0);
        return at;
    }
    template <class T> uint32_t Place(const T& value)
    {
        const uint32_t at = Reserve(uint32_t(sizeof(T)), alignof(T) < 16 ? 16 : uint32_t(alignof(T)));
        std::memcpy(bytes.data() + at, &value, sizeof(T));
        return at;
    }
    template <class T> uint32_t PlaceArray(const T* values, uint32_t count)
    {
        const uint32_t at = Reserve(uint32_t(sizeof(T)) * count);
        std::memcpy(bytes.data() + at, values, sizeof(T) * count);
        return at;
    }
    // A 32-bit address field of loaded data.
    void Ref32(uint32_t at, uint32_t target)
    {
        Put32(bytes, at, target);
        references.push_back(at);
    }
    // A pointer field of the game's own records: resolved data lies below 2 GiB, so once its
    // low word is fixed up, the whole field (high word 0) is the address.
    void RefNative(uint32_t at, uint32_t target)
    {
        Put32(bytes, at, target);
        Put32(bytes, at + 4, 0);
        references.push_back(at);
    }
};
} // namespace WorldData
