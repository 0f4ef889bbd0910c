// A clustered world mesh as it arrives in loaded data: its three pointer fields hold offsets from
// the image's start until they are resolved. The image check must refuse whatever a walk could
// not read safely; a mesh it accepts must be safe to walk with any segment.
#include "collision/queries/clustered_mesh.h"
#include "collision/queries/clustered_mesh_test_support.h"
#include "fuzz/fuzz_harness.h"

#include <cstring>

namespace
{
using KoMathVPU::Vector4;

// Runs both queries over one segment. WalkMeshSegment takes the two end points, while
// SegmentClosestHit takes the start and the displacement, hence d. What the closest-hit query
// finds is not checked, only that it returns.
void Walk(const ClusteredMesh& mesh, const uint8_t* base, size_t size, const Vector4& s, const Vector4& e)
{
    WalkMeshSegment(mesh, s, e, 0.0f,
                    [&](const MeshSegmentHit& hit)
                    {
                        const auto* at = reinterpret_cast<const uint8_t*>(hit.cluster);
                        DOV_FUZZ_CHECK(at >= base && at + sizeof(MeshCluster) <= base + size);
                        DOV_FUZZ_CHECK(hit.unitOffset < hit.cluster->streamBytes);
                        return true;
                    });
    Vector4 point{};
    uint16_t group = 0, surface = 0;
    const Vector4 d{e.x - s.x, e.y - s.y, e.z - s.z, 0.0f};
    mesh.SegmentClosestHit(s, d, &point, &group, &surface);
}

void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1u << 16);
    if (size < sizeof(ClusteredMesh) || size > block.Capacity())
        return;
    uint8_t* base = block.Place(data, size);
    uint32_t tree = 0;
    // Copied out before the field is resolved, because the offset is needed again below to find
    // the tree's own pointer.
    std::memcpy(&tree, base + offsetof(ClusteredMesh, tree), 4);
    block.ResolveOffset(offsetof(ClusteredMesh, tree));
    block.ResolveOffset(offsetof(ClusteredMesh, clusterOffsets));
    // The tree's first word is the third pointer field. It is resolved only if all four of its
    // bytes lie in the image: for 100 bytes, an offset of 96 passes and 97 does not.
    if (tree <= size - 4)
        block.ResolveOffset(tree);
    const auto* mesh = reinterpret_cast<const ClusteredMesh*>(base);
    // No pointer is followed before this check passes.
    if (!mesh->CheckImage(uint32_t(size)))
        return;
    const MeshKdTree& kd = *mesh->tree.Get();
    const Vector4 lo = kd.boxMin;
    const Vector4 hi = kd.boxMax;
    const Vector4 mid{0.5f * (lo.x + hi.x), 0.5f * (lo.y + hi.y), 0.5f * (lo.z + hi.z), 0.0f};
    // The segments run down through the middle, across the box's diagonal from outside, along x
    // from face to face, and from a point to itself. With z from 0 to 2 the first goes from 3 to
    // -1.
    Walk(*mesh, base, size, Vector4{mid.x, mid.y, hi.z + 1.0f, 0}, Vector4{mid.x, mid.y, lo.z - 1.0f, 0});
    Walk(*mesh, base, size, Vector4{lo.x - 1.0f, lo.y, hi.z, 0}, Vector4{hi.x + 1.0f, hi.y, lo.z, 0});
    Walk(*mesh, base, size, Vector4{hi.x, mid.y, mid.z, 0}, Vector4{lo.x, mid.y, mid.z, 0});
    Walk(*mesh, base, size, mid, mid);

    static ko::collision::TriangleBatch4 batches[8];
    uint32_t count = 0;
    const Vector4 box[2] = {lo, hi};
    mesh->GatherTriangleBatches(box, batches, 8, &count);
    DOV_FUZZ_CHECK(count <= 8);
}

std::vector<std::string> Seeds()
{
    using namespace ClusteredMeshTest;
    std::vector<std::string> seeds;
    Mesh leaf = StandardMesh();
    // Without nodes the root itself is the leaf and holds its four units directly.
    leaf.nodes.clear();
    leaf.rootUnitCount = 4;
    Mesh wide = StandardMesh();
    wide.flags = ClusteredMesh::kWideOffsets;
    wide.nodes[0].child1Index = wide.UnitId(2, 0);
    for (const Mesh& m : {StandardMesh(), leaf, wide})
    {
        const std::vector<uint8_t> image = m.Build();
        seeds.emplace_back(image.begin(), image.end());
    }
    return seeds;
}
} // namespace

DOV_FUZZ_HARNESS(clustered_mesh, Run, Seeds)
