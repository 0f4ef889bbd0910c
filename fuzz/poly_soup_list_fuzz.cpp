// A PolySoupList resource as it arrives in a bundle: the load check, the fix-up, the scene's
// index over the list and the unfix. A list the check refuses must come out untouched; one it
// accepts must be safe to walk as the queries walk it and must unfix back to its stored bytes.
#include "collision/primitives/poly_soup_list.h"
#include "resource/poly_soup_list_resource_type.h"
#include "resource/poly_soup_test_support.h"
#include "collision/queries/scene_poly_soup_list.h"
#include "fuzz/fuzz_harness.h"

#include <cstdlib>
#include <cstring>

namespace
{
using namespace PolySoupTest;

// Expects a list whose pointers are already resolved, since it follows them directly. It
// decompresses every soup and computes the edge cosines of every polygon, so a bad pointer or
// count shows up here as a stray access.
void Walk(const PolySoupList& list)
{
    alignas(16) static Vector4 vertices[255];
    for (int32_t i = 0; i < list.count; ++i)
    {
        const PolySoup& soup = *list.soups.Get()[i].Get();
        DOV_FUZZ_CHECK(soup.quadCount <= soup.polygonCount);
        PolySoup::DecompressVertices(vertices, soup);
        for (uint32_t p = 0; p < soup.polygonCount; ++p)
        {
            const PolySoupPolygon& polygon = soup.polygons.Get()[p];
            DOV_FUZZ_CHECK(polygon.i0 < soup.vertexCount && polygon.i1 < soup.vertexCount &&
                           polygon.i2 < soup.vertexCount);
            // Quads come before triangles, and only quads use i3. With quadCount 2 and
            // polygonCount 5, polygons 0 and 1 need a valid i3, while 2 to 4 may hold anything
            // there.
            DOV_FUZZ_CHECK(p >= soup.quadCount || polygon.i3 < soup.vertexCount);
            Vector4 e[4];
            PolySoupPolygon::GetEdgeCosines(polygon, e[0], e[1], e[2], e[3]);
        }
    }
}

void Index(const DovResource::THandle& handle)
{
    // Allocated once and reused: the Init below starts the arena over for each input.
    static void* memory = std::aligned_alloc(16, 1u << 20);
    static LinearArena arena;
    arena.Init(memory, 1u << 20);
    ScenePolySoupList index;
    DovResource::THandle handles[1] = {handle};
    index.SetHandles(handles, 1);
    // A refused build is an allowed outcome, not a failure.
    if (!index.Build(arena, 4, 2048))
        return;
    const uint16_t n = index.GatherBox(Vector4{-1e9f, -1e9f, -1e9f, 0}, Vector4{1e9f, 1e9f, 1e9f, 0});
    DOV_FUZZ_CHECK(n <= index.entryCount);
    // Both gathers report through index.result, so the box's hits are checked before the segment
    // query runs.
    for (uint16_t i = 0; i < n; ++i)
        DOV_FUZZ_CHECK(index.result[i] < index.entryCount);
    const uint16_t m = index.GatherSegment(Vector4{-1e5f, 0, -1e5f, 0}, Vector4{1e5f, 10, 1e5f, 0});
    for (uint16_t i = 0; i < m; ++i)
        DOV_FUZZ_CHECK(index.result[i] < index.entryCount);
}

void Run(const uint8_t* data, size_t size)
{
    static LowImages images(2u << 20);
    static PolySoupListResourceType type;
    images.Clear();
    // The check reads the header, so anything shorter than one is dropped first.
    if (size < PolySoupList::kHeaderBytes || size > (1u << 20))
        return;
    const std::vector<uint8_t> stored(data, data + size);
    uint8_t* at = images.Place(stored);
    auto* list = reinterpret_cast<PolySoupList*>(at);
    const uint32_t bytes = uint32_t(size);

    // The check leaves no mark behind, accepted or not.
    const bool accepted = CheckPolySoupList(list, bytes, 0);
    DOV_FUZZ_CHECK(std::memcmp(at, stored.data(), size) == 0);

    // The delta is the image's own address: a stored offset of 0x40 in an image at 0x10000000
    // resolves to 0x10000040.
    const ResourceDeltas deltas = {int32_t(Address(at)), 0, 0, 0};
    // Called even for a refused list, because the resource type must itself leave such a list
    // alone.
    type.ResolvePointersWithin(deltas, at, bytes);
    if (!accepted)
        DOV_FUZZ_CHECK(std::memcmp(at, stored.data(), size) == 0);
    if (!type.FixUpWithin(at, bytes))
        return;
    // Walk and Index need live pointers, so both run before the unresolve.
    Walk(*list);
    Index(images.Handle(0));
    type.UnresolvePointersWithin(deltas, at, bytes);
    if (accepted)
        DOV_FUZZ_CHECK(std::memcmp(at, stored.data(), size) == 0);
}

std::vector<std::string> Seeds()
{
    std::vector<std::string> seeds;
    // The empty list seeds the case of a zero count.
    for (const std::vector<Soup>& soups : {FirstListSoups(), SecondListSoups(), std::vector<Soup>{}})
    {
        const std::vector<uint8_t> image = BuildList(soups);
        seeds.emplace_back(image.begin(), image.end());
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(poly_soup_list, Run, Seeds)
