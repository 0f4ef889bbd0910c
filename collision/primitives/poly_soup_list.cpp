#include "collision/primitives/poly_soup_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <xmmintrin.h>

#include "collision/primitives/query_constants.h"

// ---- decoding ----

void PolySoupPolygon::GetEdgeCosines(const PolySoupPolygon& polygon, Vector4& out0, Vector4& out1,
                                     Vector4& out2, Vector4& out3)
{
    constexpr float kOneOver255 = 1.0f / 255.0f;
    const float pi = ko::collision::SoupPi.x;
    const auto decode = [&](uint8_t code, Vector4& out)
    {
        const float angle = float(code) * kOneOver255 * pi;
        const float cosine = float(std::cos(double(angle)));
        out = Vector4{cosine, cosine, cosine, cosine};
    };
    decode(polygon.e0, out0);
    decode(polygon.e1, out1);
    decode(polygon.e2, out2);
    decode(polygon.e3, out3);
}

float PolySoupPolygon::GetEdgeCosine(uint32_t edge) const
{
    const uint8_t codes[4] = {e0, e1, e2, e3};
    constexpr float kOneOver255 = 1.0f / 255.0f;
    return KoMathVPU::CosF(float(codes[edge & 3]) * kOneOver255 * ko::collision::SoupPi.x);
}

PolySoupVertex PolySoup::GetVertex(uint32_t i) const
{
    PolySoupVertex v;
    std::memcpy(&v, vertices.Get() + i * sizeof(PolySoupVertex), sizeof v);
    return v;
}

Vector4& PolySoup::GetCellOffset(Vector4& out) const
{
    KoMathVPU::Store(out, _mm_mul_ps(_mm_set_ps(0.0f, float(offsetZ), float(offsetY), float(offsetX)),
                                     KoMathVPU::Load(ko::collision::SoupScale)));
    return out;
}

Vector4& PolySoup::DecodeVertex(const uint8_t* vertex, Vector4& out, const Vector4& offset)
{
    // Only the vertex's own six bytes: the word after it lies past the array for the last vertex.
    PolySoupVertex v;
    std::memcpy(&v, vertex, sizeof v);
    const __m128 q = _mm_set_ps(0.0f, float(v.z), float(v.y), float(v.x));
    KoMathVPU::Store(
        out, _mm_add_ps(_mm_mul_ps(q, KoMathVPU::Load(ko::collision::SoupQuantum)), KoMathVPU::Load(offset)));
    return out;
}

Vector4& PolySoup::GetVertexWithOffset(const PolySoup& soup, Vector4& out, uint32_t index,
                                       const Vector4& offset)
{
    return DecodeVertex(soup.vertices.Get() + index * sizeof(PolySoupVertex), out, offset);
}

void PolySoup::DecompressVertices(Vector4* out, const PolySoup& soup)
{
    Vector4 cell;
    soup.GetCellOffset(cell);
    for (uint32_t i = 0; i < soup.vertexCount; ++i)
        GetVertexWithOffset(soup, out[i], i, cell);
}

Vector4& PolySoup::GetVertex(Vector4& out, uint32_t i) const
{
    Vector4 cell;
    return GetVertexWithOffset(*this, out, i, GetCellOffset(cell));
}

// ---- bounds ----

void PolySoupBox::Union(const PolySoupBox& other)
{
    KoMathVPU::Store(min, _mm_min_ps(KoMathVPU::Load(min), KoMathVPU::Load(other.min)));
    KoMathVPU::Store(max, _mm_max_ps(KoMathVPU::Load(max), KoMathVPU::Load(other.max)));
}

PolySoupBox& PolySoupBoundsBlock::GetLane(PolySoupBox& out, uint32_t lane) const
{
    const auto at = [lane](const Vector4& row) { return (&row.x)[lane & 3]; };
    out.min = Vector4{at(minX), at(minY), at(minZ), at(minZ)};
    out.max = Vector4{at(maxX), at(maxY), at(maxZ), at(maxZ)};
    return out;
}

void PolySoupList::SetSoupBounds(uint32_t soup, const PolySoupBox& box)
{
    PolySoupBoundsBlock& block = boundsBlocks.Get()[soup / 4];
    const uint32_t lane = soup % 4;
    (&block.minX.x)[lane] = box.min.x;
    (&block.minY.x)[lane] = box.min.y;
    (&block.minZ.x)[lane] = box.min.z;
    (&block.maxX.x)[lane] = box.max.x;
    (&block.maxY.x)[lane] = box.max.y;
    (&block.maxZ.x)[lane] = box.max.z;
    const uint32_t all = 0xFFFFFFFFu;
    std::memcpy(&block.laneMask.x + lane, &all, 4);
}

PolySoupBox& PolySoupList::GetSoupBounds(PolySoupBox& out, uint32_t soup) const
{
    return GetBlockBounds(out, soup / 4, soup % 4);
}

PolySoupBox& PolySoupList::GetBlockBounds(PolySoupBox& out, uint32_t block, uint32_t lane) const
{
    return boundsBlocks.Get()[block].GetLane(out, lane);
}

void PolySoupList::ComputeBounds()
{
    const float big = std::numeric_limits<float>::max();
    const Vector4 low{big, big, big, big}, high{-big, -big, -big, -big};
    min = low;
    max = high;
    for (int32_t i = 0; i < count; ++i)
    {
        const PolySoup& soup = *soups.Get()[i].Get();
        PolySoupBox box{low, high};
        for (uint32_t v = 0; v < soup.vertexCount; ++v)
        {
            Vector4 p;
            soup.GetVertex(p, v);
            box.Union(PolySoupBox{p, p});
        }
        SetSoupBounds(uint32_t(i), box);
        PolySoupBox all{min, max};
        all.Union(box);
        min = all.min;
        max = all.max;
    }
}

// ---- the reference walks ----

void PolySoupList::Relocate(int32_t delta)
{
    const uint32_t d = uint32_t(delta);
    soups.SetRaw(soups.Raw() + d);
    boundsBlocks.SetRaw(boundsBlocks.Raw() + d);
    for (int32_t i = 0; i < count; ++i)
    {
        Ptr32<PolySoup>& entry = soups.Get()[i];
        entry.SetRaw(entry.Raw() + d);
        entry.Get()->ShiftReferences(d);
    }
}

void PolySoupList::Unfix()
{
    const uint32_t base = uint32_t(reinterpret_cast<uintptr_t>(this));
    for (int32_t i = 0; i < count; ++i)
    {
        Ptr32<PolySoup>& entry = soups.Get()[i];
        entry.Get()->UnshiftReferences(base);
        entry.SetRaw(entry.Raw() - base);
    }
    if (soups)
        soups.SetRaw(soups.Raw() - base);
    if (boundsBlocks)
        boundsBlocks.SetRaw(boundsBlocks.Raw() - base);
}

// ---- the load check ----

namespace
{
constexpr uint32_t kMark = 0x80000000u;

struct Reader
{
    uint8_t* bytes;
    uint32_t size;
    uint32_t base;

    // The offset a reference names, when `length` bytes from it lie in the resource after the
    // list header and it is aligned as asked; false otherwise. An empty array may point anywhere
    // in the resource (its end included) but must still fit a 31-bit value, so it can be marked.
    bool Place(uint32_t reference, uint64_t length, uint32_t alignment, uint32_t* offset) const
    {
        if ((reference & kMark) != 0)
            return false;
        const uint32_t o = reference - base;
        *offset = o;
        if (length == 0)
            return o <= size;
        return o >= PolySoupList::kHeaderBytes && o % alignment == 0 && uint64_t(o) + length <= size;
    }
    uint32_t Word(uint32_t offset) const
    {
        uint32_t w;
        std::memcpy(&w, bytes + offset, 4);
        return w;
    }
    void SetWord(uint32_t offset, uint32_t w) const { std::memcpy(bytes + offset, &w, 4); }
};

bool CheckSoup(const Reader& r, uint32_t at)
{
    PolySoup soup;
    std::memcpy(&soup, r.bytes + at, sizeof soup);
    if (soup.quadCount > soup.polygonCount)
        return false;
    uint32_t polygons = 0, vertices = 0;
    if (!r.Place(soup.polygons.Raw(), uint64_t(soup.polygonCount) * sizeof(PolySoupPolygon),
                 alignof(PolySoupPolygon), &polygons) ||
        !r.Place(soup.vertices.Raw(), uint64_t(soup.vertexCount) * sizeof(PolySoupVertex), 1, &vertices))
        return false;
    for (uint32_t p = 0; p < soup.polygonCount; ++p)
    {
        PolySoupPolygon polygon;
        std::memcpy(&polygon, r.bytes + polygons + p * sizeof polygon, sizeof polygon);
        const uint8_t highest =
            std::max({polygon.i0, polygon.i1, polygon.i2, p < soup.quadCount ? polygon.i3 : uint8_t(0)});
        if (highest >= soup.vertexCount)
            return false;
    }
    return true;
}

// Clears the marks set on the first n headers; every marked word had its top bit clear before.
void Unmark(const Reader& r, uint32_t table, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t at = r.Word(table + 4 * i) - r.base;
        r.SetWord(at, r.Word(at) & ~kMark);
        r.SetWord(at + 4, r.Word(at + 4) & ~kMark);
    }
}
} // namespace

bool CheckPolySoupList(PolySoupList* list, uint32_t size, uint32_t base)
{
    if (list == nullptr || reinterpret_cast<uintptr_t>(list) % alignof(PolySoupList) != 0 ||
        size < PolySoupList::kHeaderBytes)
        return false;
    if (list->count < 0)
        return false;
    if (list->count == 0)
        return true;
    const Reader r{reinterpret_cast<uint8_t*>(list), size, base};
    const uint32_t count = uint32_t(list->count);
    uint32_t table = 0, bounds = 0;
    if (!r.Place(list->soups.Raw(), uint64_t(count) * 4, 4, &table) ||
        !r.Place(list->boundsBlocks.Raw(),
                 uint64_t(list->GetBoundsBlockCount()) * sizeof(PolySoupBoundsBlock),
                 alignof(PolySoupBoundsBlock), &bounds))
        return false;
    const uint64_t tableEnd = uint64_t(table) + uint64_t(count) * 4;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t at = 0;
        if (!r.Place(r.Word(table + 4 * i), sizeof(PolySoup), alignof(PolySoup), &at))
            return false;
        // A header inside the table would change entries the fix-up has yet to read.
        if (uint64_t(at) + sizeof(PolySoup) > table && at < tableEnd)
            return false;
        if (!CheckSoup(r, at))
            return false;
    }
    // Every header's two reference words must be named once: a second naming would move them
    // twice. Each word was just checked to be below 2^31, so its top bit serves as a mark.
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t at = r.Word(table + 4 * i) - base;
        if (((r.Word(at) | r.Word(at + 4)) & kMark) != 0)
        {
            Unmark(r, table, i);
            return false;
        }
        r.SetWord(at, r.Word(at) | kMark);
        r.SetWord(at + 4, r.Word(at + 4) | kMark);
    }
    Unmark(r, table, count);
    return true;
}
