#pragma once
// Builds clustered-mesh images for tests and the fuzz harness: the image holds offsets from its
// own start in its three pointer fields, as a stored mesh does, and LowMesh places it below
// 2 GiB and resolves them.
#include "collision/queries/clustered_mesh.h"
#include "platform/virtual_memory.h"

#include <array>
#include <cstring>
#include <vector>

namespace ClusteredMeshTest
{
struct Cluster
{
    uint8_t format = 0; // MeshCluster::kOffsets16, kIntegers32, or floats
    std::array<int32_t, 3> origin = {0, 0, 0};
    // Vertices as written: floats for the float format, integers for the other two.
    std::vector<std::array<float, 3>> floats;
    std::vector<std::array<int32_t, 3>> integers;
    std::vector<uint8_t> units;
};

struct Unit
{
    uint8_t kind = MeshUnit::kTriangle;
    std::vector<uint8_t> indexes;
    std::vector<uint8_t> edges; // none when empty
    int32_t group = -1;         // absent when negative
    int32_t surface = -1;
};

inline void Append(std::vector<uint8_t>& out, const void* p, size_t n)
{
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
}

struct Mesh
{
    float granularity = 1.0f;
    uint16_t flags = 0;
    uint8_t groupIdSize = 1;
    uint8_t surfaceIdSize = 1;
    std::vector<KdBranchNode> nodes;
    uint32_t rootUnitCount = 0;
    KoMathVPU::Vector4 boxMin{0, 0, 0, 0};
    KoMathVPU::Vector4 boxMax{0, 0, 0, 0};
    std::vector<Cluster> clusters;

    // Appends the unit's bytes to cluster c; its unit id.
    uint32_t AddUnit(uint32_t c, const Unit& u)
    {
        std::vector<uint8_t>& s = clusters[c].units;
        const uint32_t offset = uint32_t(s.size());
        uint8_t head = u.kind;
        if (!u.edges.empty())
            head |= MeshUnit::kEdgeBytes;
        if (u.group >= 0)
            head |= MeshUnit::kGroupId;
        if (u.surface >= 0)
            head |= MeshUnit::kSurfaceId;
        s.push_back(head);
        if (u.kind == MeshUnit::kStrip)
            s.push_back(uint8_t(u.indexes.size() - 2));
        s.insert(s.end(), u.indexes.begin(), u.indexes.end());
        s.insert(s.end(), u.edges.begin(), u.edges.end());
        auto id = [&](int32_t value, uint8_t size)
        {
            s.push_back(uint8_t(value));
            if (size == 2)
                s.push_back(uint8_t(value >> 8));
        };
        if (u.group >= 0)
            id(u.group, groupIdSize);
        if (u.surface >= 0)
            id(u.surface, surfaceIdSize);
        return UnitId(c, offset);
    }

    uint32_t UnitId(uint32_t c, uint32_t offset) const
    {
        return c << ((flags & ClusteredMesh::kWideOffsets) != 0 ? 20 : 16) | offset;
    }

    static void Pad16(std::vector<uint8_t>& out)
    {
        while (out.size() % 16 != 0)
            out.push_back(0);
    }

    // The stored image: header, tree, nodes, cluster table, then the 16-aligned clusters.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out(sizeof(ClusteredMesh) + sizeof(MeshKdTree), 0);
        const uint32_t treeAt = sizeof(ClusteredMesh);
        const uint32_t nodesAt = uint32_t(out.size());
        for (const KdBranchNode& n : nodes)
            Append(out, &n, sizeof n);
        Pad16(out);
        const uint32_t tableAt = uint32_t(out.size());
        out.resize(out.size() + 4 * clusters.size(), 0);
        Pad16(out);
        for (size_t c = 0; c < clusters.size(); ++c)
        {
            const Cluster& k = clusters[c];
            const uint32_t at = uint32_t(out.size());
            std::memcpy(out.data() + tableAt + 4 * c, &at, 4);
            std::vector<uint8_t> body;
            if (k.format == MeshCluster::kOffsets16)
            {
                Append(body, k.origin.data(), 12);
                for (const auto& v : k.integers)
                    for (int32_t x : v)
                    {
                        const uint16_t h = uint16_t(x);
                        Append(body, &h, 2);
                    }
            }
            else if (k.format == MeshCluster::kIntegers32)
            {
                for (const auto& v : k.integers)
                    Append(body, v.data(), 12);
            }
            else
            {
                for (const auto& v : k.floats)
                {
                    const float f[4] = {v[0], v[1], v[2], 0.0f};
                    Append(body, f, 16);
                }
            }
            Pad16(body);
            MeshCluster header = {};
            header.streamBytes = uint16_t(k.units.size());
            header.blockCount = uint16_t(body.size() / 16);
            header.vertexFormat = k.format;
            Append(out, &header, sizeof header);
            out.insert(out.end(), body.begin(), body.end());
            out.insert(out.end(), k.units.begin(), k.units.end());
            Pad16(out);
        }
        ClusteredMesh m = {};
        m.tree.SetRaw(treeAt);
        m.clusterOffsets.SetRaw(tableAt);
        m.granularity = granularity;
        m.flags = flags;
        m.groupIdSize = groupIdSize;
        m.surfaceIdSize = surfaceIdSize;
        std::memcpy(out.data(), &m, sizeof m);
        MeshKdTree t = {};
        t.nodes.SetRaw(nodes.empty() ? 0 : nodesAt);
        t.nodeCount = uint32_t(nodes.size());
        t.rootUnitCount = rootUnitCount;
        t.boxMin = boxMin;
        t.boxMax = boxMax;
        std::memcpy(out.data() + treeAt, &t, sizeof t);
        return out;
    }
};

// The offsets of an image's three pointer fields.
constexpr size_t kTreeField = offsetof(ClusteredMesh, tree);
constexpr size_t kTableField = offsetof(ClusteredMesh, clusterOffsets);

// Turns the stored offsets at the three pointer fields into addresses of the image at `base`;
// a tree offset outside the image is left as it was.
inline void ResolveImage(uint8_t* base, size_t size)
{
    auto resolve = [&](size_t at)
    {
        if (at + 4 > size)
            return;
        uint32_t v;
        std::memcpy(&v, base + at, 4);
        if (v != 0)
            v += uint32_t(reinterpret_cast<uintptr_t>(base));
        std::memcpy(base + at, &v, 4);
    };
    uint32_t tree = 0;
    if (size >= sizeof(ClusteredMesh))
        std::memcpy(&tree, base + kTreeField, 4);
    resolve(kTreeField);
    resolve(kTableField);
    if (tree != 0 && tree <= size && size - tree >= 4)
        resolve(tree);
}

// A mesh image placed in low memory with its pointers resolved.
class LowMesh
{
public:
    explicit LowMesh(const std::vector<uint8_t>& image, size_t capacity = 1u << 20)
        : m_size(capacity), m_block(static_cast<uint8_t*>(platform::AllocateLow(capacity)))
    {
        bytes = uint32_t(image.size() < capacity ? image.size() : capacity);
        std::memcpy(m_block, image.data(), bytes);
        ResolveImage(m_block, bytes);
    }
    ~LowMesh() { platform::Release(m_block, m_size); }
    LowMesh(const LowMesh&) = delete;
    LowMesh& operator=(const LowMesh&) = delete;

    ClusteredMesh* Get() const { return reinterpret_cast<ClusteredMesh*>(m_block); }
    uint8_t* Bytes() const { return m_block; }
    uint32_t bytes = 0;

private:
    size_t m_size;
    uint8_t* m_block;
};

// The shared fixture: one branch node on x with two leaves. Leaf 0 (x up to 5.5) runs over
// cluster 0 (floats: a triangle with both ids, a quad) into cluster 1 (16-bit offsets from
// origin x 16, granularity 0.25: a strip of three triangles with edge bytes); leaf 1 (x from
// 7.5) is cluster 2 (32-bit integers: a triangle with a group id). Everything lies in z = 0 and
// faces +z, so segments from z = 1 down to z = -1 hit it from the front.
//   triangle (0,0) (1,0) (0,1); quad (2,0) (3,0) (2,1) (3,1);
//   strip (4,1) (4,0) (4.5,1) (4.5,0) (5,1); triangle (8,0) (9,0) (8,1).
inline Mesh StandardMesh()
{
    Mesh m;
    m.granularity = 0.25f;
    m.surfaceIdSize = 2;
    m.clusters.resize(3);
    m.clusters[0].format = 0;
    m.clusters[0].floats = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}, {3, 1, 0}};
    m.clusters[1].format = MeshCluster::kOffsets16;
    m.clusters[1].origin = {16, 0, 0};
    m.clusters[1].integers = {{0, 4, 0}, {0, 0, 0}, {2, 4, 0}, {2, 0, 0}, {4, 4, 0}};
    m.clusters[2].format = MeshCluster::kIntegers32;
    m.clusters[2].integers = {{32, 0, 0}, {36, 0, 0}, {32, 4, 0}};
    const uint32_t first = m.AddUnit(0, Unit{MeshUnit::kTriangle, {0, 1, 2}, {}, 7, 0x0102});
    m.AddUnit(0, Unit{MeshUnit::kQuad, {3, 4, 5, 6}, {}, -1, -1});
    m.AddUnit(1, Unit{MeshUnit::kStrip, {0, 1, 2, 3, 4}, {0x20 | 2, 0x00, 0x20 | 33, 0x20, 0x1F}, -1, -1});
    const uint32_t second = m.AddUnit(2, Unit{MeshUnit::kTriangle, {0, 1, 2}, {}, 9, -1});
    KdBranchNode node = {};
    node.axis = 0;
    node.child0Content = 3;
    node.child0Index = first;
    node.child1Content = 1;
    node.child1Index = second;
    node.child0Upper = 5.5f;
    node.child1Lower = 7.5f;
    m.nodes = {node};
    m.boxMin = KoMathVPU::Vector4{0, 0, 0, 0};
    m.boxMax = KoMathVPU::Vector4{9, 1, 0, 0};
    return m;
}
} // namespace ClusteredMeshTest
