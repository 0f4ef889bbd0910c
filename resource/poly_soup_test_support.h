#pragma once
// Builds PolySoupList resources in memory as a bundle holds them (references as offsets from the
// list), and places them in low memory with a resource entry, so fix-up, the scene's index and
// the queries can be tested over real images.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "collision/primitives/poly_soup_list.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_handle.h"

namespace PolySoupTest
{
struct Soup
{
    int8_t offset[3] = {0, 0, 0};
    uint16_t soupWord = 0;
    uint8_t quadCount = 0;
    std::vector<PolySoupVertex> vertices;
    std::vector<PolySoupPolygon> polygons; // the quads first
    // The box the list's bounds block carries for the soup.
    Vector4 boxMin = {0.0f, 0.0f, 0.0f, 0.0f};
    Vector4 boxMax = {0.0f, 0.0f, 0.0f, 0.0f};
};

inline PolySoupPolygon Polygon(uint32_t tag, uint8_t i0, uint8_t i1, uint8_t i2, uint8_t i3 = 0,
                               uint8_t e0 = 0, uint8_t e1 = 0, uint8_t e2 = 0, uint8_t e3 = 0)
{
    return PolySoupPolygon{tag, i0, i1, i2, i3, e0, e1, e2, e3};
}

// A soup of `quads` quads and `triangles` triangles over a small grid of vertices, its box
// as given.
inline Soup MakeSoup(uint16_t soupWord, uint8_t quads, uint8_t triangles, const Vector4& boxMin,
                     const Vector4& boxMax, int8_t ox = 0, int8_t oy = 0, int8_t oz = 0)
{
    Soup s;
    s.offset[0] = ox;
    s.offset[1] = oy;
    s.offset[2] = oz;
    s.soupWord = soupWord;
    s.quadCount = quads;
    s.boxMin = boxMin;
    s.boxMax = boxMax;
    for (uint16_t v = 0; v < 6; ++v)
        s.vertices.push_back(PolySoupVertex{uint16_t(v * 1000), uint16_t(v * 7), uint16_t(65535 - v)});
    for (uint8_t q = 0; q < quads; ++q)
        s.polygons.push_back(Polygon(0x100u + q, 0, 1, 2, 3, 10, 20, 30, 40));
    for (uint8_t t = 0; t < triangles; ++t)
        s.polygons.push_back(Polygon(0x200u + t, 3, 4, 5, 0, 50, 60, 70));
    return s;
}

// Where the builder put each part, as offsets from the list.
struct Layout
{
    uint32_t bounds = 0;
    uint32_t table = 0;
    std::vector<uint32_t> headers, polygons, vertices;
    uint32_t size = 0;
};

// One list: header, bounds blocks, soup table, headers, then each soup's polygons and vertices.
inline std::vector<uint8_t> BuildList(const std::vector<Soup>& soups, Layout* layout = nullptr)
{
    Layout l;
    const uint32_t n = uint32_t(soups.size());
    const uint32_t blocks = (n + 3) / 4;
    l.bounds = 48;
    l.table = l.bounds + blocks * uint32_t(sizeof(PolySoupBoundsBlock));
    uint32_t at = l.table + 4 * n;
    for (uint32_t i = 0; i < n; ++i, at += 16)
        l.headers.push_back(at);
    for (const Soup& s : soups)
    {
        l.polygons.push_back(at);
        at += uint32_t(s.polygons.size() * sizeof(PolySoupPolygon));
        l.vertices.push_back(at);
        at += uint32_t(s.vertices.size() * sizeof(PolySoupVertex));
        at = (at + 3) & ~3u;
    }
    l.size = at;

    std::vector<uint8_t> image(l.size, 0);
    PolySoupList header{};
    header.min = soups.empty() ? Vector4{} : soups[0].boxMin;
    header.max = soups.empty() ? Vector4{} : soups[0].boxMax;
    header.soups.SetRaw(n != 0 ? l.table : 0);
    header.boundsBlocks.SetRaw(n != 0 ? l.bounds : 0);
    header.count = int32_t(n);
    std::memcpy(image.data(), &header, PolySoupList::kHeaderBytes);
    for (uint32_t i = 0; i < n; ++i)
    {
        const Soup& s = soups[i];
        auto* block =
            reinterpret_cast<float*>(image.data() + l.bounds + (i / 4) * sizeof(PolySoupBoundsBlock));
        const uint32_t lane = i % 4;
        const float values[6] = {s.boxMin.x, s.boxMin.y, s.boxMin.z, s.boxMax.x, s.boxMax.y, s.boxMax.z};
        for (uint32_t row = 0; row < 6; ++row)
            block[row * 4 + lane] = values[row];
        const uint32_t all = 0xFFFFFFFFu;
        std::memcpy(&block[6 * 4 + lane], &all, 4);
        std::memcpy(image.data() + l.table + 4 * i, &l.headers[i], 4);
        PolySoup h{};
        h.polygons.SetRaw(l.polygons[i]);
        h.vertices.SetRaw(l.vertices[i]);
        h.soupWord = s.soupWord;
        h.offsetX = s.offset[0];
        h.offsetY = s.offset[1];
        h.offsetZ = s.offset[2];
        h.quadCount = s.quadCount;
        h.polygonCount = uint8_t(s.polygons.size());
        h.vertexCount = uint8_t(s.vertices.size());
        std::memcpy(image.data() + l.headers[i], &h, sizeof h);
        if (!s.polygons.empty())
            std::memcpy(image.data() + l.polygons[i], s.polygons.data(),
                        s.polygons.size() * sizeof(PolySoupPolygon));
        if (!s.vertices.empty())
            std::memcpy(image.data() + l.vertices[i], s.vertices.data(),
                        s.vertices.size() * sizeof(PolySoupVertex));
    }
    if (layout != nullptr)
        *layout = l;
    return image;
}

// The standard pair: a list of three soups (one with an odd quad count) and a list of two.
inline std::vector<Soup> FirstListSoups()
{
    return {MakeSoup(11, 2, 1, Vector4{0, 0, 0, 0}, Vector4{10, 5, 10, 0}),
            MakeSoup(12, 1, 2, Vector4{40, -2, 0, 0}, Vector4{60, 3, 20, 0}, 0, 0, 0),
            MakeSoup(13, 0, 3, Vector4{90, 0, 90, 0}, Vector4{100, 8, 100, 0}, -1, 0, 2)};
}
inline std::vector<Soup> SecondListSoups()
{
    return {MakeSoup(21, 3, 0, Vector4{0, 1, 80, 0}, Vector4{20, 2, 100, 0}),
            MakeSoup(22, 1, 1, Vector4{70, 0, 30, 0}, Vector4{80, 4, 40, 0})};
}

// Images in one low-memory block, each 16-byte aligned after its own resource entry, reachable
// through handles as game code holds them.
class LowImages
{
public:
    explicit LowImages(size_t bytes = 1u << 20)
        : m_size(bytes), m_block(static_cast<uint8_t*>(platform::AllocateLow(bytes)))
    {
    }
    ~LowImages() { platform::Release(m_block, m_size); }
    LowImages(const LowImages&) = delete;
    LowImages& operator=(const LowImages&) = delete;

    // Copies the image in; its bytes stay as given (offsets) until a fix-up.
    uint8_t* Place(const std::vector<uint8_t>& image)
    {
        m_used = (m_used + 15) & ~size_t(15);
        auto* entry = new (m_block + m_used) ResourceEntry{};
        m_used = (m_used + sizeof(ResourceEntry) + 15) & ~size_t(15);
        uint8_t* at = m_block + m_used;
        if (!image.empty())
            std::memcpy(at, image.data(), image.size());
        m_used += image.size();
        entry->data[MAIN] = uint32_t(reinterpret_cast<uintptr_t>(at));
        entry->size[MAIN] = uint32_t(image.size());
        m_entries.push_back(entry);
        return at;
    }
    DovResource::THandle Handle(size_t i) const
    {
        DovResource::THandle h;
        h.entry = m_entries[i];
        h.offset = 0;
        return h;
    }
    uint8_t* Data(size_t i) const { return m_entries[i]->Main(); }
    size_t Count() const { return m_entries.size(); }
    // Forgets every image; the block is reused from its start.
    void Clear()
    {
        m_used = 0;
        m_entries.clear();
    }
    size_t Free() const { return m_size - m_used; }

private:
    size_t m_size;
    uint8_t* m_block;
    size_t m_used = 0;
    std::vector<ResourceEntry*> m_entries;
};

inline uint32_t Address(const void* p)
{
    return uint32_t(reinterpret_cast<uintptr_t>(p));
}
} // namespace PolySoupTest
