#pragma once
// A Plisk movie for the player's tests: the stored image built by plisk_test::Build, placed in
// low memory behind a resource entry, fixed up by the movie files' handler, and a movie object
// with an arena of its own.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/linear_arena.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"
#include "resource/plisk_file_type.h"
#include "resource/plisk_test_image.h"
#include "ui/runtime/plisk/plisk_movie.h"

namespace plisk_test
{
// A resource entry in low memory whose main block is `bytes` copied behind it.
class LowResource
{
public:
    static constexpr size_t Capacity = 1u << 20;
    static constexpr uint32_t DataOffset = 256;

    LowResource() : m_base(static_cast<uint8_t*>(platform::AllocateLow(Capacity))) {}
    ~LowResource() { platform::Release(m_base, Capacity); }
    LowResource(const LowResource&) = delete;
    LowResource& operator=(const LowResource&) = delete;

    void Place(const void* bytes, size_t size)
    {
        std::memcpy(Data(), bytes, size);
        ResourceEntry* entry = Entry();
        std::memset(static_cast<void*>(entry), 0, sizeof(ResourceEntry));
        entry->size[MAIN] = uint32_t(size);
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(Data()));
    }
    // The entry's main block is data already in low memory elsewhere.
    void PointAt(uint32_t address, uint32_t size)
    {
        ResourceEntry* entry = Entry();
        std::memset(static_cast<void*>(entry), 0, sizeof(ResourceEntry));
        entry->size[MAIN] = size;
        entry->data[MAIN] = address;
    }
    ResourceEntry* Entry() const { return reinterpret_cast<ResourceEntry*>(m_base); }
    uint8_t* Data() const { return m_base + DataOffset; }
    DovResource::THandle Handle() const
    {
        DovResource::THandle h;
        h.entry = Entry();
        h.offset = 0;
        return h;
    }

private:
    uint8_t* m_base;
};

class LoadedMovie
{
public:
    explicit LoadedMovie(const Movie& description, uint32_t arenaBytes = 1u << 20)
        : m_stored(Build(description)), m_arenaMemory(arenaBytes)
    {
        m_resource.Place(m_stored.data(), m_stored.size());
        const ResourceDeltas bases = {int32_t(reinterpret_cast<uintptr_t>(m_resource.Data())), 0, 0, 0};
        m_type.ResolveWithin(m_resource.Data(), bases, uint32_t(m_stored.size()));
        fixedUp = m_type.FixUpWithin(m_resource.Data(), uint32_t(m_stored.size()));
        arena.Init(m_arenaMemory.data(), arenaBytes);
        movie.Construct(nullptr, 0);
        movie.allocator = &arena;
    }

    bool Start(UIFontManager* fonts = nullptr) { return movie.Start(m_resource.Handle(), 0, fonts); }
    PliskFileImage* Image() const { return reinterpret_cast<PliskFileImage*>(m_resource.Data()); }
    PliskSpriteInstance* Root() const { return movie.root; }
    LowResource& Resource() { return m_resource; }
    uint32_t Size() const { return uint32_t(m_stored.size()); }
    PliskFileResourceType& Type() { return m_type; }

    PliskMovie movie;
    LinearArena arena;
    bool fixedUp = false;

private:
    std::vector<uint8_t> m_stored;
    LowResource m_resource;
    std::vector<uint8_t> m_arenaMemory;
    PliskFileResourceType m_type;
};

// A placement update: matrix (a, b, c, d), then translation (x, y, z, w).
inline std::vector<float> Placement(float a, float b, float c, float d, float x, float y)
{
    return {a, b, c, d, x, y, 0.0f, 0.0f};
}
// A colour update: multiply, then add.
inline std::vector<float> Colour(float mr, float mg, float mb, float ma, float ar, float ag, float ab, float aa)
{
    return {mr, mg, mb, ma, ar, ag, ab, aa};
}
} // namespace plisk_test
