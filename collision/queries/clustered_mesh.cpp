#include "collision/queries/clustered_mesh.h"

#include "collision/primitives/query_constants.h"
#include "collision/queries/poly_soup_sphere.h"

#include <bit>
#include <cmath>
#include <cstring>

using KoMathVPU::Vector4;

namespace
{
uint32_t IdBytes(uint8_t size)
{
    return size == 2 ? 2u : 1u;
}

uint32_t VertexCountOf(uint32_t kind, const uint8_t* unit)
{
    switch (kind)
    {
    case MeshUnit::kTriangle:
        return 3;
    case MeshUnit::kQuad:
        return 4;
    case MeshUnit::kStrip:
        return uint32_t(unit[1]) + 2u;
    default:
        return 0;
    }
}

template <class T> T ReadAt(const uint8_t* p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// Bounds of the loaded image CheckImage proves the walks stay in.
struct ImageBounds
{
    uintptr_t begin;
    uintptr_t end;

    bool Holds(const void* p, uint64_t length) const
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(p);
        return at >= begin && at <= end && length <= uint64_t(end - at);
    }
};

bool CheckRun(const ClusteredMesh& mesh, const ImageBounds& image, uint32_t firstUnit, uint32_t unitCount)
{
    // A unit takes at least four bytes of its stream, so a longer run cannot be real.
    if (unitCount > (image.end - image.begin) / 4)
        return false;
    uint32_t cluster = 0;
    uint32_t offset = 0;
    mesh.SplitUnitId(firstUnit, &cluster, &offset);
    const MeshIdSizes sizes = mesh.GetIdSizes();
    const uint32_t* table = mesh.clusterOffsets.Get();
    for (uint32_t n = 0; n < unitCount; ++n)
    {
        if (!image.Holds(table + cluster, 4))
            return false;
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&mesh) + table[cluster];
        // Clusters are stored 16-aligned; the walks read their fields in place.
        if ((reinterpret_cast<uintptr_t>(at) & 15u) != 0 || !image.Holds(at, sizeof(MeshCluster)))
            return false;
        const MeshCluster* c = reinterpret_cast<const MeshCluster*>(at);
        if (!image.Holds(at, uint64_t(c->UnitStreamOffset()) + c->streamBytes))
            return false;
        MeshUnit unit;
        if (!MeshUnit::Decode(c, offset, sizes, &unit))
            return false;
        offset += unit.size;
        if (offset >= c->streamBytes)
        {
            ++cluster;
            offset = 0;
        }
    }
    return true;
}
} // namespace

// ---- clusters and units ----

uint32_t MeshCluster::VertexCapacity() const
{
    const uint32_t end = UnitStreamOffset();
    switch (vertexFormat)
    {
    case kOffsets16:
        return end >= 28 ? (end - 28) / 6 : 0;
    case kIntegers32:
        return (end - 16) / 12;
    default:
        return (end - 16) / 16;
    }
}

Vector4 MeshCluster::DecodeVertex(uint32_t i, float granularity) const
{
    if (i >= VertexCapacity())
        return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    const uint8_t* base = reinterpret_cast<const uint8_t*>(this);
    switch (vertexFormat)
    {
    case kOffsets16:
    {
        const uint8_t* v = base + 28 + 6 * i;
        float p[3];
        for (uint32_t k = 0; k < 3; ++k)
        {
            // The origin and offset add as 32-bit integers do.
            const uint32_t sum = uint32_t(ReadAt<uint16_t>(v + 2 * k)) + ReadAt<uint32_t>(base + 16 + 4 * k);
            p[k] = float(int32_t(sum)) * granularity;
        }
        return Vector4{p[0], p[1], p[2], p[0]};
    }
    case kIntegers32:
    {
        const uint8_t* v = base + 16 + 12 * i;
        const float x = float(ReadAt<int32_t>(v)) * granularity;
        return Vector4{x, float(ReadAt<int32_t>(v + 4)) * granularity,
                       float(ReadAt<int32_t>(v + 8)) * granularity, x};
    }
    default:
        return ReadAt<Vector4>(base + 16 * (i + 1));
    }
}

void MeshCluster::DecodeVertices(const uint8_t indexes[4], Vector4 out[4], float granularity) const
{
    for (uint32_t k = 0; k < 4; ++k)
        out[k] = DecodeVertex(indexes[k], granularity);
}

uint32_t MeshUnit::GetSize(const uint8_t* unit, uint32_t available, MeshIdSizes sizes)
{
    if (available < 1)
        return 0;
    const uint32_t kind = GetKind(unit[0]);
    const uint32_t header = kind == kStrip ? 2u : 1u;
    if (available < header)
        return 0;
    const uint32_t vertices = VertexCountOf(kind, unit);
    if (vertices == 0)
        return 0;
    uint32_t size = header + vertices;
    if ((unit[0] & kEdgeBytes) != 0)
        size += vertices;
    if ((unit[0] & kGroupId) != 0)
        size += IdBytes(sizes.group);
    if ((unit[0] & kSurfaceId) != 0)
        size += IdBytes(sizes.surface);
    return size;
}

bool MeshUnit::Decode(const MeshCluster* cluster, uint32_t offset, MeshIdSizes sizes, MeshUnit* out)
{
    if (offset >= cluster->streamBytes)
        return false;
    const uint8_t* unit = cluster->GetUnitStream() + offset;
    const uint32_t size = GetSize(unit, cluster->streamBytes - offset, sizes);
    if (size == 0 || size > cluster->streamBytes - offset)
        return false;
    const uint32_t kind = GetKind(unit[0]);
    const uint32_t header = kind == kStrip ? 2u : 1u;
    const uint32_t vertices = VertexCountOf(kind, unit);
    const uint32_t capacity = cluster->VertexCapacity();
    for (uint32_t k = 0; k < vertices; ++k)
        if (unit[header + k] >= capacity)
            return false;
    out->bytes = unit;
    out->indexes = unit + header;
    out->edges = (unit[0] & kEdgeBytes) != 0 ? unit + header + vertices : nullptr;
    out->kind = kind;
    out->vertexCount = vertices;
    out->triangleCount = kind == kTriangle ? 1u : kind == kQuad ? 2u : vertices - 2u;
    out->size = size;
    DecodeIds(cluster, offset, sizes, &out->group, &out->surface);
    return true;
}

void MeshUnit::DecodeIds(const MeshCluster* cluster, uint32_t offset, MeshIdSizes sizes, uint16_t* group,
                         uint16_t* surface)
{
    const uint8_t* unit = cluster->GetUnitStream() + offset;
    const uint32_t kind = GetKind(unit[0]);
    const uint32_t vertices = VertexCountOf(kind, unit);
    const uint8_t* at = unit + (kind == kStrip ? 2u : 1u) + vertices;
    if ((unit[0] & kEdgeBytes) != 0)
        at += vertices;
    *group = 0;
    *surface = 0;
    if ((unit[0] & kGroupId) != 0)
    {
        *group = IdBytes(sizes.group) == 2 ? uint16_t(at[0] | at[1] << 8) : at[0];
        at += IdBytes(sizes.group);
    }
    if ((unit[0] & kSurfaceId) != 0)
        *surface = IdBytes(sizes.surface) == 2 ? uint16_t(at[0] | at[1] << 8) : at[0];
}

void MeshUnit::TriangleSlots(uint32_t k, uint32_t slots[3]) const
{
    if ((k & 1u) == 0)
    {
        slots[0] = k;
        slots[1] = k + 1;
        slots[2] = k + 2;
    }
    else
    {
        slots[0] = k + 2;
        slots[1] = k + 1;
        slots[2] = k;
    }
}

// ---- the mesh ----

bool ClusteredMesh::CheckImage(uint32_t bytes) const
{
    const ImageBounds image{reinterpret_cast<uintptr_t>(this), reinterpret_cast<uintptr_t>(this) + bytes};
    if (!image.Holds(this, sizeof(ClusteredMesh)))
        return false;
    const MeshKdTree* kd = tree.Get();
    const uint32_t* table = clusterOffsets.Get();
    if (!image.Holds(kd, sizeof(MeshKdTree)) || (reinterpret_cast<uintptr_t>(kd) & 15u) != 0 ||
        (reinterpret_cast<uintptr_t>(table) & 3u) != 0)
        return false;
    if (kd->nodeCount == 0)
        return CheckRun(*this, image, 0, kd->rootUnitCount);
    const KdBranchNode* nodes = kd->nodes.Get();
    if ((reinterpret_cast<uintptr_t>(nodes) & 3u) != 0 ||
        !image.Holds(nodes, uint64_t(kd->nodeCount) * sizeof(KdBranchNode)))
        return false;
    for (uint32_t i = 0; i < kd->nodeCount; ++i)
    {
        const KdBranchNode& node = nodes[i];
        if (node.axis > 2)
            return false;
        const uint32_t contents[2] = {node.child0Content, node.child1Content};
        const uint32_t indexes[2] = {node.child0Index, node.child1Index};
        for (uint32_t k = 0; k < 2; ++k)
        {
            if (contents[k] == KdBranchNode::kBranch ? indexes[k] >= kd->nodeCount
                                                     : !CheckRun(*this, image, indexes[k], contents[k]))
                return false;
        }
        // The box walk reads two leaves of one node as child 0's run lengthened by child 1's.
        if (contents[0] != KdBranchNode::kBranch && contents[1] != KdBranchNode::kBranch &&
            !CheckRun(*this, image, indexes[0], contents[0] + contents[1]))
            return false;
    }
    return true;
}

uint32_t ClusteredMesh::SegmentClosestHit(const Vector4& start, const Vector4& delta, Vector4* point,
                                          uint16_t* group, uint16_t* surface) const
{
    const Vector4 end{start.x + delta.x, start.y + delta.y, start.z + delta.z, start.w + delta.w};
    MeshSegmentHit best{};
    bool found = false;
    WalkMeshSegment(*this, start, end, 0.0f,
                    [&](const MeshSegmentHit& hit)
                    {
                        if (!found || hit.t < best.t)
                        {
                            best = hit;
                            found = true;
                        }
                        return true;
                    });
    if (!found)
        return 0;
    *point = best.point;
    MeshUnit::DecodeIds(best.cluster, best.unitOffset, GetIdSizes(), group, surface);
    return 1;
}

// ---- the kd-tree walk ----

void KdSegmentWalk::Begin(const MeshKdTree* kdTree, const Vector4& start, const Vector4& end, float fattening)
{
    Init(kdTree, 0, 0, start, end, fattening);
    Start();
}

void KdSegmentWalk::Init(const MeshKdTree* kdTree, uint32_t word0, uint32_t word1, const Vector4& start,
                         const Vector4& end, float scaleValue)
{
    tree = kdTree;
    words[0] = word0;
    words[1] = word1;
    startPoint = start;
    endPoint = end;
    scale = scaleValue;
    tmin = 0.0f;
    tmax = 1.0f;
    depth = 0;
    remainingUnits = 0;
    nextUnit = 0;
    branchVisits = 0;
    failed = false;
    started = false;
}

void KdSegmentWalk::Start()
{
    started = true;
    segment.Build(startPoint, endPoint, scale, tree->boxMin, tree->boxMax);
    tmin = 0.0f;
    tmax = 1.0f;
    if (!segment.ClipToBox(tree->boxMin, tree->boxMax, tmin, tmax))
        return;
    if (tree->nodeCount > 0)
        Push(KdBranchNode::kBranch, 0, tmin, tmax);
    else
        remainingUnits = tree->rootUnitCount;
}

bool KdSegmentWalk::Push(uint32_t content, uint32_t index, float lo, float hi)
{
    if (depth >= kStackEntries)
    {
        failed = true;
        return false;
    }
    stack[depth++] = Entry{content, index, lo, hi};
    return true;
}

bool KdSegmentWalk::NextRun(uint32_t* firstUnit, uint32_t* unitCount)
{
    float lo = 0.0f, hi = 0.0f;
    if (!PopLeaf(firstUnit, unitCount, &lo, &hi))
        return false;
    // Leaves the segment reaches one after another whose units follow on make one run.
    while (depth > 0 && stack[depth - 1].content != KdBranchNode::kBranch &&
           uint64_t(*firstUnit) + *unitCount == stack[depth - 1].index &&
           uint64_t(*unitCount) + stack[depth - 1].content <= 0xFFFFFFFFu)
    {
        *unitCount += stack[depth - 1].content;
        --depth;
    }
    return true;
}

bool KdSegmentWalk::NextLeaf(uint32_t* firstUnit, uint32_t* unitCount)
{
    float lo = 0.0f, hi = 0.0f;
    return PopLeaf(firstUnit, unitCount, &lo, &hi);
}

bool KdSegmentWalk::NextLeafClipped(uint32_t* firstUnit, uint32_t* unitCount)
{
    float lo = 0.0f, hi = 0.0f;
    if (!PopLeaf(firstUnit, unitCount, &lo, &hi))
        return false;
    tmin = lo;
    tmax = hi;
    return true;
}

bool KdSegmentWalk::PopLeaf(uint32_t* firstUnit, uint32_t* unitCount, float* lo, float* hi)
{
    if (!started)
        Start();
    if (remainingUnits != 0)
    {
        // The root leaf of a tree without branch nodes: the whole clipped interval reaches it.
        *firstUnit = nextUnit;
        *unitCount = remainingUnits;
        *lo = tmin;
        *hi = tmax;
        remainingUnits = 0;
        return true;
    }
    while (depth > 0 && !failed)
    {
        const Entry e = stack[--depth];
        if (e.content != KdBranchNode::kBranch)
        {
            *firstUnit = e.index;
            *unitCount = e.content;
            *lo = e.tmin;
            *hi = e.tmax;
            return true;
        }
        // A tree visits each node at most once; more visits mean a cycle.
        if (e.index >= tree->nodeCount || ++branchVisits > tree->nodeCount)
        {
            failed = true;
            break;
        }
        const KdBranchNode& node = tree->nodes.Get()[e.index];
        if (node.axis > 2)
        {
            failed = true;
            break;
        }
        const float o = (&segment.origin.x)[node.axis];
        const float inv = (&segment.inverse.x)[node.axis];
        const float fat = (&segment.fattening.x)[node.axis];
        const float t0 = (node.child0Upper + fat - o) * inv;
        const float t1 = (node.child1Lower - fat - o) * inv;
        const bool forward = inv > 0.0f;
        const uint32_t nearContent = forward ? node.child0Content : node.child1Content;
        const uint32_t nearIndex = forward ? node.child0Index : node.child1Index;
        const uint32_t farContent = forward ? node.child1Content : node.child0Content;
        const uint32_t farIndex = forward ? node.child1Index : node.child0Index;
        const float leave = forward ? t0 : t1;
        const float enter = forward ? t1 : t0;
        if (enter < e.tmax && !Push(farContent, farIndex, enter > e.tmin ? enter : e.tmin, e.tmax))
            break;
        if (leave > e.tmin && !Push(nearContent, nearIndex, e.tmin, leave < e.tmax ? leave : e.tmax))
            break;
    }
    depth = 0;
    return false;
}

// ---- the kd-tree box walk and the gather ----

void KdBoxWalk::Begin(const MeshKdTree* kdTree, const Vector4 box[2])
{
    tree = kdTree;
    boxMin = box[0];
    boxMax = box[1];
    depth = 0;
    visits = 0;
    failed = false;
    hasPending = false;
    pendingCount = 0;
    pendingFirst = 0;
    if (kdTree->nodeCount > 0)
        stack[depth++] = 0;
    else
    {
        hasPending = true;
        pendingCount = kdTree->rootUnitCount;
    }
}

void KdBoxWalk::Visit(uint32_t content, uint32_t index)
{
    if (content != KdBranchNode::kBranch)
    {
        hasPending = true;
        pendingFirst = index;
        pendingCount = content;
        return;
    }
    if (depth >= kStackEntries)
    {
        failed = true;
        return;
    }
    stack[depth++] = index;
}

void KdBoxWalk::Step()
{
    if (depth == 0 || failed)
        return;
    const uint32_t index = stack[--depth];
    if (index >= tree->nodeCount || ++visits > tree->nodeCount)
    {
        failed = true;
        return;
    }
    const KdBranchNode& node = tree->nodes.Get()[index];
    if (node.axis > 2)
    {
        failed = true;
        return;
    }
    const float lo = (&boxMin.x)[node.axis];
    const float hi = (&boxMax.x)[node.axis];
    // Child 1 is seen first, so two leaves merge as child 0's run followed by child 1's.
    const bool second = hi >= node.child1Lower;
    const bool first = node.child0Upper >= lo;
    if (first && second && node.child0Content != KdBranchNode::kBranch &&
        node.child1Content != KdBranchNode::kBranch)
    {
        hasPending = true;
        pendingFirst = node.child0Index;
        pendingCount = node.child0Content + node.child1Content;
        return;
    }
    if (second)
        Visit(node.child1Content, node.child1Index);
    if (first && !failed)
        Visit(node.child0Content, node.child0Index);
}

bool KdBoxWalk::GatherRanges(MeshUnitRun* out, uint32_t capacity, uint32_t* count)
{
    *count = 0;
    for (;;)
    {
        if (hasPending)
        {
            if (*count >= capacity)
                return false;
            out[(*count)++] = MeshUnitRun{pendingFirst, pendingCount};
            hasPending = false;
            continue;
        }
        if (depth == 0 || failed)
        {
            depth = 0;
            return true;
        }
        Step();
    }
}

float ClusteredMesh::EdgeLimit(uint8_t edge)
{
    if ((edge & 0x20u) == 0)
        return 2.0f;
    const float pi = ko::collision::SoupPi.x;
    return 1.0f - pi * pi / (8.0f * std::ldexp(1.0f, edge & 31));
}

void ClusteredMesh::GatherTriangleBatches(const Vector4 box[2], ko::collision::TriangleBatch4* output,
                                          uint32_t capacity, uint32_t* count) const
{
    *count = 0;
    const MeshKdTree* kd = tree.Get();
    if (kd == nullptr || capacity == 0)
        return;
    const float g = granularity;
    const Vector4 grown[2] = {Vector4{box[0].x - g, box[0].y - g, box[0].z - g, box[0].w - g},
                              Vector4{box[1].x + g, box[1].y + g, box[1].z + g, box[1].w + g}};
    // The runs live on this call's stack, so gathers on two threads do not share them.
    MeshUnitRun runs[kMaxRuns];
    uint32_t runCount = 0;
    KdBoxWalk walk;
    walk.Begin(kd, grown);
    walk.GatherRanges(runs, kMaxRuns, &runCount);

    alignas(16) TriangleBatchWriter staging = {};
    uint32_t filled = 0;
    const auto store = [&](uint32_t lanes)
    {
        TriangleBatchWriter::StoreBatch(output, staging, int32_t(*count));
        const float present = std::bit_cast<float>(0xFFFFFFFFu);
        float mask[4];
        for (uint32_t k = 0; k < 4; ++k)
            mask[k] = k < lanes ? present : 0.0f;
        output[*count].presence = Vector4{mask[0], mask[1], mask[2], mask[3]};
        ++*count;
    };
    for (uint32_t r = 0; r < runCount && *count < capacity; ++r)
    {
        ForEachRunUnit(*this, runs[r].firstUnit, runs[r].unitCount,
                       [&](const MeshCluster* cluster, uint32_t, const MeshUnit& unit)
                       {
                           Vector4 v[257]; // a strip of 255 triangles has 257 vertices
                           Vector4 lo = cluster->DecodeVertex(unit.indexes[0], g);
                           Vector4 hi = lo;
                           for (uint32_t k = 0; k < unit.vertexCount; ++k)
                           {
                               v[k] = cluster->DecodeVertex(unit.indexes[k], g);
                               lo = Vector4{std::fmin(lo.x, v[k].x), std::fmin(lo.y, v[k].y),
                                            std::fmin(lo.z, v[k].z), 0.0f};
                               hi = Vector4{std::fmax(hi.x, v[k].x), std::fmax(hi.y, v[k].y),
                                            std::fmax(hi.z, v[k].z), 0.0f};
                           }
                           if (hi.x < grown[0].x || lo.x > grown[1].x || hi.y < grown[0].y ||
                               lo.y > grown[1].y || hi.z < grown[0].z || lo.z > grown[1].z)
                               return true;
                           const uint32_t tag = uint32_t(unit.surface) << 16 | unit.group;
                           for (uint32_t t = 0; t < unit.triangleCount; ++t)
                           {
                               uint32_t slots[3];
                               unit.TriangleSlots(t, slots);
                               staging.a[filled] = v[slots[0]];
                               staging.b[filled] = v[slots[1]];
                               staging.c[filled] = v[slots[2]];
                               // Edge k of the triangle runs from its slot k to the next slot.
                               for (uint32_t e = 0; e < 3; ++e)
                               {
                                   const float limit =
                                       unit.edges != nullptr ? EdgeLimit(unit.edges[slots[e]]) : 2.0f;
                                   staging.edges[e][filled] = Vector4{limit, limit, limit, limit};
                               }
                               staging.tags[filled] = tag;
                               if (++filled == 4)
                               {
                                   store(4);
                                   filled = 0;
                                   if (*count >= capacity)
                                       return false;
                               }
                           }
                           return true;
                       });
    }
    if (filled != 0 && *count < capacity)
    {
        for (uint32_t k = filled; k < 4; ++k)
        {
            staging.a[k] = staging.b[k] = staging.c[k] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
            for (uint32_t e = 0; e < 3; ++e)
                staging.edges[e][k] = Vector4{0.0f, 0.0f, 0.0f, 0.0f};
            staging.tags[k] = 0;
        }
        store(filled);
    }
}
