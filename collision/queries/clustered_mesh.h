#pragma once
// The compressed triangle mesh of the world's static geometry (the mesh behind an aggregate
// volume): a kd-tree of branch nodes whose leaves are runs of units, and clusters holding the
// units' vertices (16-bit offsets, 32-bit integers or floats) and the unit stream. The mesh is
// loaded data: its pointers are 32-bit fields. Every read below is bounded by the counts and
// sizes the mesh itself states; CheckImage also proves that every pointer and cluster a walk can
// reach lies inside the loaded bytes.
#include <cstddef>
#include <cstdint>

#include "collision/queries/padded_segment.h"
#include "collision/queries/segment_triangle4.h"
#include "collision/queries/triangle_batch4.h"
#include "core/math/vector.h"
#include "platform/ptr32.h"

// A child word of 0xFFFFFFFF marks a branch child (its index is a node index); any other value
// is a leaf of that many units from unit id `index`.
struct KdBranchNode
{
    static constexpr uint32_t kBranch = 0xFFFFFFFFu;

    uint32_t unused;
    uint32_t axis; // 0 x, 1 y, 2 z
    uint32_t child0Content;
    uint32_t child0Index;
    uint32_t child1Content;
    uint32_t child1Index;
    float child0Upper; // child 0's upper bound along the axis
    float child1Lower; // child 1's lower bound along the axis
};
static_assert(sizeof(KdBranchNode) == 32);

struct alignas(16) MeshKdTree
{
    Ptr32<const KdBranchNode> nodes;
    uint32_t nodeCount;
    uint32_t rootUnitCount; // the root leaf's units when there are no branch nodes
    uint32_t unused;
    KoMathVPU::Vector4 boxMin;
    KoMathVPU::Vector4 boxMax;
};
static_assert(offsetof(MeshKdTree, nodes) == 0 && offsetof(MeshKdTree, nodeCount) == 4);
static_assert(offsetof(MeshKdTree, rootUnitCount) == 8 && offsetof(MeshKdTree, boxMin) == 16);
static_assert(offsetof(MeshKdTree, boxMax) == 32 && sizeof(MeshKdTree) == 48);

// The two id-size bytes of a mesh (1 or 2 each).
struct MeshIdSizes
{
    uint8_t group;
    uint8_t surface;
};

// The cluster header; the vertices follow it and the unit stream starts 16 (B + 1) bytes in.
struct MeshCluster
{
    enum : uint8_t
    {
        kOffsets16 = 1,
        kIntegers32 = 2,
    };

    uint16_t unused0;
    uint16_t streamBytes;
    uint16_t blockCount; // B
    uint8_t unused1[6];
    uint8_t vertexFormat;
    uint8_t unused2[3];

    uint32_t UnitStreamOffset() const { return 16u * (uint32_t(blockCount) + 1u); }
    const uint8_t* GetUnitStream() const
    {
        return reinterpret_cast<const uint8_t*>(this) + UnitStreamOffset();
    }
    // How many vertices the bytes between the header and the unit stream hold.
    uint32_t VertexCapacity() const;
    // Vertex i in the cluster's format, integer formats scaled by the granularity (w repeats x
    // for them). Indexes at or past the capacity give the zero vector.
    KoMathVPU::Vector4 DecodeVertex(uint32_t i, float granularity) const;
    void DecodeVertices(const uint8_t indexes[4], KoMathVPU::Vector4 out[4], float granularity) const;
};
static_assert(sizeof(MeshCluster) == 16);
static_assert(offsetof(MeshCluster, streamBytes) == 2 && offsetof(MeshCluster, blockCount) == 4);
static_assert(offsetof(MeshCluster, vertexFormat) == 12);

// One unit of a unit stream, decoded in place.
struct MeshUnit
{
    enum : uint8_t
    {
        kTriangle = 1,
        kQuad = 2,
        kStrip = 3,
        kEdgeBytes = 0x20,
        kGroupId = 0x40,
        kSurfaceId = 0x80,
    };

    const uint8_t* bytes; // the unit's first byte
    const uint8_t* indexes;
    const uint8_t* edges; // null without edge bytes
    uint32_t kind;
    uint32_t vertexCount;
    uint32_t triangleCount;
    uint32_t size;
    uint16_t group;
    uint16_t surface;

    static uint32_t GetKind(uint8_t head) { return head & 0x0Fu; }
    // The unit's size by the format's rule; 0 when the kind is none of the three or the unit's
    // fixed bytes would run past `available`.
    static uint32_t GetSize(const uint8_t* unit, uint32_t available, MeshIdSizes sizes);
    // The unit at `offset` of the cluster's stream; false when it is not a triangle, quad or
    // strip, does not lie wholly inside the stream, or names a vertex the cluster does not hold.
    static bool Decode(const MeshCluster* cluster, uint32_t offset, MeshIdSizes sizes, MeshUnit* out);
    // The group id (after the vertex and edge bytes, with 0x40) and surface id (after it, with
    // 0x80), each 1 byte or 2 low byte first; 0 when absent.
    static void DecodeIds(const MeshCluster* cluster, uint32_t offset, MeshIdSizes sizes, uint16_t* group,
                          uint16_t* surface);
    // Triangle k of the unit as vertex slots: (0, 1, 2) first, then (3, 2, 1) for a quad; a
    // strip's triangle k is (k, k+1, k+2) for even k and (k+2, k+1, k) for odd k.
    void TriangleSlots(uint32_t k, uint32_t slots[3]) const;
};

struct alignas(16) ClusteredMesh
{
    // Unit ids keep the unit's byte offset in their low 20 bits, not 16.
    static constexpr uint16_t kWideOffsets = 1u << 2;

    uint8_t unread[48];
    Ptr32<const MeshKdTree> tree;
    Ptr32<const uint32_t> clusterOffsets; // from the mesh's own address
    float granularity;
    uint16_t flags;
    uint8_t groupIdSize;
    uint8_t surfaceIdSize;

    const MeshCluster* GetCluster(uint32_t index) const
    {
        return reinterpret_cast<const MeshCluster*>(reinterpret_cast<const uint8_t*>(this) +
                                                    clusterOffsets.Get()[index]);
    }
    void SplitUnitId(uint32_t unitId, uint32_t* cluster, uint32_t* offset) const
    {
        const uint32_t bits = (flags & kWideOffsets) != 0 ? 20u : 16u;
        *cluster = unitId >> bits;
        *offset = unitId & ((1u << bits) - 1u);
    }
    MeshIdSizes GetIdSizes() const { return MeshIdSizes{groupIdSize, surfaceIdSize}; }

    // Whether a mesh image of `bytes` bytes at this address is safe to walk: the tree, its
    // nodes and the cluster table inside the image, every child index below the node count,
    // and every unit of every leaf run inside its cluster's stream with its vertices inside the
    // cluster. The image's pointers must already be resolved.
    bool CheckImage(uint32_t bytes) const;

    // The closest front-face hit of the segment start -> start + delta: its point and that
    // unit's ids; 0 and nothing written when nothing is hit.
    uint32_t SegmentClosestHit(const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& delta,
                               KoMathVPU::Vector4* point, uint16_t* group, uint16_t* surface) const;

    // The triangles of every unit whose vertex box meets the box grown by the granularity, in
    // four-wide batches at output[0 ..]: tag (surface id << 16) | group id, edge limits from the
    // edge bytes. A full batch is stored while count < capacity; a last part-filled one too, with
    // only its filled lanes present. At most kMaxRuns leaf runs are gathered.
    static constexpr uint32_t kMaxRuns = 5000;
    void GatherTriangleBatches(const KoMathVPU::Vector4 box[2], ko::collision::TriangleBatch4* output,
                               uint32_t capacity, uint32_t* count) const;
    // The limit of an edge byte: 1 - pi^2 / (8 * 2^(b mod 32)) when its bit 0x20 is set, else 2.
    static float EdgeLimit(uint8_t edge);
};
static_assert(offsetof(ClusteredMesh, tree) == 48 && offsetof(ClusteredMesh, clusterOffsets) == 52);
static_assert(offsetof(ClusteredMesh, granularity) == 56 && offsetof(ClusteredMesh, flags) == 60);
static_assert(offsetof(ClusteredMesh, groupIdSize) == 62 && offsetof(ClusteredMesh, surfaceIdSize) == 63);

// The walk of a mesh's kd-tree along a padded segment, near child first, with an explicit
// 32-entry stack. A push onto a full stack, or more branch visits than the tree has nodes (a
// cycle), ends the walk and marks it failed.
struct alignas(16) KdSegmentWalk
{
    static constexpr uint32_t kStackEntries = 32;

    struct Entry
    {
        uint32_t content;
        uint32_t index;
        float tmin;
        float tmax;
    };

    PaddedSegment segment;
    float tmin;
    float tmax;
    Entry stack[kStackEntries];
    uint32_t depth;
    uint32_t remainingUnits;
    uint32_t nextUnit;
    uint32_t branchVisits;
    const MeshKdTree* tree;
    bool failed;
    // Init's state: the caller's two words, the segment's ends and scale (the fattening), and
    // whether the segment has been padded and clipped against the tree's box yet.
    uint32_t words[2];
    KoMathVPU::Vector4 startPoint;
    KoMathVPU::Vector4 endPoint;
    float scale;
    bool started;

    // Pads the segment against the tree's box and clips it to that box grown by the fattening.
    void Begin(const MeshKdTree* kdTree, const KoMathVPU::Vector4& start, const KoMathVPU::Vector4& end,
               float fattening);
    // Only sets the walk state (the tree and words, the two ends, the interval's
    // upper end 1.0, the scale, an empty stack and no pending leaf); the first Next* pads and
    // clips the segment as Begin does.
    void Init(const MeshKdTree* kdTree, uint32_t word0, uint32_t word1, const KoMathVPU::Vector4& start,
              const KoMathVPU::Vector4& end, float scaleValue);
    // The next run of units the segment reaches: a leaf, joined with the leaves reached right
    // after it whose units follow on; false when the walk is over.
    bool NextRun(uint32_t* firstUnit, uint32_t* unitCount);
    // The next leaf the segment reaches, whole; false when the walk is over.
    bool NextLeaf(uint32_t* firstUnit, uint32_t* unitCount);
    // As NextLeaf, and narrows [tmin, tmax] to the part of the segment's interval that reaches
    // the leaf.
    bool NextLeafClipped(uint32_t* firstUnit, uint32_t* unitCount);
    bool IsDone() const { return started && depth == 0 && remainingUnits == 0; }

private:
    bool Push(uint32_t content, uint32_t index, float lo, float hi);
    void Start();
    bool PopLeaf(uint32_t* firstUnit, uint32_t* unitCount, float* lo, float* hi);
};

// A leaf run of units: the first unit id and how many units.
struct MeshUnitRun
{
    uint32_t firstUnit;
    uint32_t unitCount;
};

// The walk of a mesh's kd-tree for a box, with an explicit 32-entry stack of node indexes. A
// child is visited when the box reaches it along the node's axis (inclusive); two leaf children
// visited together merge into one run. A push onto a full stack, a node index past the tree, or
// more nodes than the tree has ends the walk and marks it failed.
struct alignas(16) KdBoxWalk
{
    static constexpr uint32_t kStackEntries = 32;

    const MeshKdTree* tree;
    KoMathVPU::Vector4 boxMin;
    KoMathVPU::Vector4 boxMax;
    uint32_t stack[kStackEntries];
    uint32_t depth;
    uint32_t pendingCount; // the pending run's units; 0 when none
    uint32_t pendingFirst;
    uint32_t visits;
    bool hasPending;
    bool failed;

    void Begin(const MeshKdTree* kdTree, const KoMathVPU::Vector4 box[2]);
    // Runs into out[0 ..] (count set to how many): true when the walk is over, false when the
    // output filled first (call again for the rest).
    bool GatherRanges(MeshUnitRun* out, uint32_t capacity, uint32_t* count);
    // Examines one popped node.
    void Step();
    bool IsDone() const { return depth == 0 && !hasPending; }

private:
    void Visit(uint32_t content, uint32_t index);
};

// A found triangle of a mesh walk: its t along the unpadded segment, the point and the unit.
struct MeshSegmentHit
{
    KoMathVPU::Vector4 point;
    float t;
    const MeshCluster* cluster;
    uint32_t unitOffset;
};

// The units of a leaf run in stream order, crossing to the next cluster where a stream ends;
// false when a unit fails to decode or a run crosses into an empty cluster.
template <class OnUnit>
bool ForEachRunUnit(const ClusteredMesh& mesh, uint32_t firstUnit, uint32_t unitCount, OnUnit&& onUnit)
{
    uint32_t cluster = 0;
    uint32_t offset = 0;
    mesh.SplitUnitId(firstUnit, &cluster, &offset);
    const MeshIdSizes sizes = mesh.GetIdSizes();
    for (uint32_t n = 0; n < unitCount; ++n)
    {
        const MeshCluster* c = mesh.GetCluster(cluster);
        MeshUnit unit;
        if (!MeshUnit::Decode(c, offset, sizes, &unit))
            return false;
        if (!onUnit(c, offset, unit))
            return true;
        offset += unit.size;
        if (offset >= c->streamBytes)
        {
            ++cluster;
            offset = 0;
        }
    }
    return true;
}

// Walks every unit the segment start -> end reaches (fattening as given) and calls
// onHit(const MeshSegmentHit&) for every triangle it crosses from the front; onHit returns false
// to stop. Returns false when the walk found the mesh malformed (it stops there).
template <class OnHit>
bool WalkMeshSegment(const ClusteredMesh& mesh, const KoMathVPU::Vector4& start,
                     const KoMathVPU::Vector4& end, float fattening, OnHit&& onHit)
{
    const MeshKdTree* tree = mesh.tree.Get();
    if (tree == nullptr)
        return false;
    KdSegmentWalk walk;
    walk.Begin(tree, start, end, fattening);
    const KoMathVPU::Vector4 delta{end.x - start.x, end.y - start.y, end.z - start.z, end.w - start.w};
    bool going = true;
    uint32_t first = 0;
    uint32_t count = 0;
    while (going && walk.NextRun(&first, &count))
    {
        const bool decoded =
            ForEachRunUnit(mesh, first, count,
                           [&](const MeshCluster* cluster, uint32_t offset, const MeshUnit& unit)
                           {
                               KoMathVPU::Vector4 q[4];
                               for (uint32_t k = 0; k < unit.triangleCount && going; ++k)
                               {
                                   uint32_t slots[3];
                                   unit.TriangleSlots(k, slots);
                                   for (uint32_t j = 0; j < 3; ++j)
                                       q[j] = cluster->DecodeVertex(unit.indexes[slots[j]], mesh.granularity);
                                   MeshSegmentHit hit;
                                   KoMathVPU::Vector4 t, barycentric;
                                   if (SegmentTriangle::IntersectFrontFace(q[0], q[1], q[2], start, delta,
                                                                           &hit.point, &t, &barycentric))
                                   {
                                       hit.t = t.x;
                                       hit.cluster = cluster;
                                       hit.unitOffset = offset;
                                       going = onHit(hit);
                                   }
                               }
                               return going;
                           });
        if (!decoded)
            return false;
    }
    return !walk.failed;
}
