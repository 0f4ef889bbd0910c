/*
 * Culls groundcover trees against the camera and writes the surviving instances as quads into a
 * shared vertex span. The job entry places a culler in a scratch buffer and calls Run, which walks
 * the enabled layers of each collection; TraverseNode rejects whole branches and passes the
 * patches of visible nodes to ProcessPatch. That method tests single instances, builds their quads
 * in a static staging array, claims room once and records one batch. The culler's counters run
 * across the whole job, because the quad limit applies to all patches together, and reach the
 * output when the walk ends.
 */
#include "effects/groundcover/groundcover_culler.h"

#include <cmath>
#include <cstring>
#include <new>

#include "core/jobs/job_scratch_buffers.h"
#include "core/math/frustum.h"
#include "core/threads/atomics.h"
#include "world/groundcover_registry.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr uint16_t kHalfZero = 0x0000;
constexpr uint16_t kHalfOne = 0x3C00;
constexpr uint16_t kQuadCorners[4][2] = {
    {kHalfZero, kHalfZero}, {kHalfOne, kHalfZero}, {kHalfOne, kHalfOne}, {kHalfZero, kHalfOne}};
constexpr uint32_t kCornersPerQuad = 4;

// One patch's quads are assembled here and copied into the vertex span with one claim; one
// "Groundcover" job runs at a time.
alignas(16) GroundcoverVertex g_groundcoverStaging[kGroundcoverPatchInstances * kCornersPerQuad];
// 128 instances x 4 corners x 44 bytes.
static_assert(sizeof g_groundcoverStaging == 22528);

// A box after projection: its eight corners are the centre plus or minus each of the three half
// axes.
struct ClipBox
{
    Vector4 ax, ay, az, centre;
};

// The box's centre and half extents carried through the rows of the view-projection.
ClipBox ToClipSpace(const float boxMin[4], const float boxMax[4], const Matrix44& m)
{
    float c[3], e[3];
    for (int k = 0; k < 3; ++k)
    {
        c[k] = (boxMin[k] + boxMax[k]) * 0.5f;
        e[k] = (boxMax[k] - boxMin[k]) * 0.5f;
    }
    ClipBox b;
    const Vector4* r = m.rows;
    // The centre is a point and takes the translation row r[3]; the half axes below are directions
    // and must leave it out.
    b.centre = {c[0] * r[0].x + c[1] * r[1].x + c[2] * r[2].x + r[3].x,
                c[0] * r[0].y + c[1] * r[1].y + c[2] * r[2].y + r[3].y,
                c[0] * r[0].z + c[1] * r[1].z + c[2] * r[2].z + r[3].z,
                c[0] * r[0].w + c[1] * r[1].w + c[2] * r[2].w + r[3].w};
    b.ax = {e[0] * r[0].x, e[0] * r[0].y, e[0] * r[0].z, e[0] * r[0].w};
    b.ay = {e[1] * r[1].x, e[1] * r[1].y, e[1] * r[1].z, e[1] * r[1].w};
    b.az = {e[2] * r[2].x, e[2] * r[2].y, e[2] * r[2].z, e[2] * r[2].w};
    return b;
}

// Indexing from x relies on the four components lying next to each other in order; k must be 0 to
// 3.
float Lane(const Vector4& v, int k)
{
    return (&v.x)[k];
}
} // namespace

int64_t GroundcoverVertexWriter::Allocate(uint32_t units) const
{
    const uint32_t previous = AtomicAdd(counter, units);
    // The sum is made in 64 bits so that it cannot wrap past the check. With a capacity of 100 and
    // 95 claimed, a claim of 11 fails and leaves the counter at 106, so later claims fail too.
    if (uint64_t(previous) + units > capacity)
        return -1;
    return int64_t(previous) * 16;
}

void GroundcoverJobOutput::Clear()
{
    std::memset(static_cast<void*>(batches), 0, sizeof batches);
    batchCount = 0;
    statistics = GroundcoverStatistics{};
}

// Collections keep their slot positions, gaps included. The count is therefore no loop bound: Run
// goes over the whole array and skips the nulls.
void GroundcoverJobParameters::SetCollections(const GroundcoverCollectionList& list)
{
    collectionCount = 0;
    for (uint32_t i = 0; i < kGroundcoverSlots; ++i)
    {
        collections[i] = reinterpret_cast<const GroundcoverCollection*>(list.GetSlot(i).GetData());
        if (collections[i] != nullptr)
            ++collectionCount;
    }
}

// p and n are the farthest the corners can reach from the centre, measured against -w and +w. With
// centre x = -5, w = 1 and a half axis of 1 along x, -4 < -1 puts the box outside; a half axis of
// 4 only touches the bound and is kept. A box that no single plane excludes is kept as well.
bool IsClipBoxOutside(const Vector4& ax, const Vector4& ay, const Vector4& az, const Vector4& centre)
{
    for (int j = 0; j < 3; ++j)
    {
        const float p =
            std::fabs(Lane(ax, j) + ax.w) + std::fabs(Lane(ay, j) + ay.w) + std::fabs(Lane(az, j) + az.w);
        const float n =
            std::fabs(Lane(ax, j) - ax.w) + std::fabs(Lane(ay, j) - ay.w) + std::fabs(Lane(az, j) - az.w);
        if (Lane(centre, j) + centre.w < -p || Lane(centre, j) - centre.w > n)
            return true;
    }
    // True when w is negative at all eight corners. The factor 2 is on both sides and does not
    // affect the result.
    return 2.0f * centre.w < -(std::fabs(2.0f * ax.w) + std::fabs(2.0f * ay.w) + std::fabs(2.0f * az.w));
}

// Positions are 16-bit fractions of the patch box: 0 is the minimum and 65535 the maximum. Between
// 10 and 20, a stored 13107 is one fifth of the way, so 12.
Vector4 GroundcoverInstancePosition(const GroundcoverPatch& patch, const GroundcoverInstance& instance)
{
    float p[3];
    for (int k = 0; k < 3; ++k)
        p[k] = patch.instanceMin[k] +
               float(instance.position[k]) / 65535.0f * (patch.instanceMax[k] - patch.instanceMin[k]);
    return Vector4{p[0], p[1], p[2], 0.0f};
}

float GroundcoverInstanceRadius(const GroundcoverInstance& instance, uint8_t sizeShift)
{
    // The mask drops the top bit and each size is halved as an integer, so sizes of 0 and 1 add
    // nothing. Two sizes of 127 give 126, a radius of about 124 at shift 0; each further shift
    // doubles it.
    const uint32_t halves =
        (uint32_t(uint8_t(instance.size1)) & 127) / 2 + (uint32_t(uint8_t(instance.size2)) & 127) / 2;
    return float(halves) * std::ldexp(1.0f, sizeShift) / 127.0f * GroundcoverDistanceScale;
}

void GroundcoverCuller::Run(const GroundcoverJobParameters& parameters)
{
    counters = GroundcoverStatistics{};
    if (parameters.output == nullptr)
        return;
    // Entries of an earlier run stay in the array, so readers must stop at batchCount.
    parameters.output->batchCount = 0;
    for (const GroundcoverCollection* collection : parameters.collections)
    {
        if (collection == nullptr)
            continue;
        // Bounds the loop by the fixed array, whatever count the data carries.
        const uint32_t layers = collection->layerCount < GroundcoverCollection::kMaxLayers
                                    ? collection->layerCount
                                    : GroundcoverCollection::kMaxLayers;
        for (uint32_t i = 0; i < layers; ++i)
        {
            const GroundcoverLayerEntry& layer = collection->layers[i];
            if (layer.nodeCount != 0 && layer.nodes && GroundcoverLayerEnabled[i])
                TraverseNode(*collection, layer, 0, parameters);
        }
    }
    parameters.output->statistics = counters;
}

void GroundcoverCuller::TraverseNode(const GroundcoverCollection& collection,
                                     const GroundcoverLayerEntry& layer, uint32_t index,
                                     const GroundcoverJobParameters& parameters, uint32_t depth)
{
    // The load check has refused trees that leave their array, loop or run deeper; these bounds
    // keep any other data from recursing without end.
    if (index >= layer.nodeCount || depth >= kGroundcoverMaxTreeDepth)
        return;
    const GroundcoverNode& node = layer.nodes.Get()[index];
    const ClipBox box = ToClipSpace(node.boxMin, node.boxMax, parameters.viewProjection);
    if (IsClipBoxOutside(box.ax, box.ay, box.az, box.centre))
        return;
    // Inner nodes can hold patches as well as children. The rejection above drops both, so a
    // node's box has to enclose its own patches and its whole subtree.
    for (uint32_t i = 0; i < node.patchCount && node.patches; ++i)
        ProcessPatch(collection, node.patches.Get()[i], parameters);
    const uint32_t children =
        node.childCount < GroundcoverNode::kMaxChildren ? node.childCount : GroundcoverNode::kMaxChildren;
    for (uint32_t i = 0; i < children; ++i)
        TraverseNode(collection, layer, node.children[i], parameters, depth + 1);
}

void GroundcoverCuller::ProcessPatch(const GroundcoverCollection& collection, const GroundcoverPatch& patch,
                                     const GroundcoverJobParameters& parameters)
{
    GroundcoverJobOutput& output = *parameters.output;
    // The quad check also guards the subtraction further down: past this point the counter is
    // below the limit.
    if (patch.instanceCount == 0 || counters.quads >= GroundcoverMaxQuads ||
        output.batchCount >= kGroundcoverMaxBatches)
        return;
    // The nearest point of the instance box.
    const Vector4& eye = parameters.cameraPosition;
    // Squared distance from the eye to the box. An eye at 0 and a box from 3 to 5 contribute 9 on
    // that axis; an eye between the bounds contributes 0.
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k)
    {
        const float e = Lane(eye, k);
        const float nearest = e < patch.instanceMin[k]   ? patch.instanceMin[k]
                              : e > patch.instanceMax[k] ? patch.instanceMax[k]
                                                         : e;
        d2 += (e - nearest) * (e - nearest);
    }
    // maxInstanceSize must cover the largest instance, or instances still in range are lost with
    // their patch.
    if (std::sqrt(d2) > patch.maxInstanceSize * GroundcoverDistanceScale)
        return;
    const ClipBox box = ToClipSpace(patch.instanceMin, patch.instanceMax, parameters.viewProjection);
    if (IsClipBoxOutside(box.ax, box.ay, box.az, box.centre))
        return;
    const Vector4 centre = {(patch.instanceMin[0] + patch.instanceMax[0]) * 0.5f,
                            (patch.instanceMin[1] + patch.instanceMax[1]) * 0.5f,
                            (patch.instanceMin[2] + patch.instanceMax[2]) * 0.5f, 0.0f};
    const float halfX = (patch.instanceMax[0] - patch.instanceMin[0]) * 0.5f;
    // Negating the radius asks for the centre to lie at least halfX within all four planes.
    // Patches that pass skip the plane test per instance below.
    const bool inside =
        Frustum::TestSphereFourPlanes(parameters.planes, centre, KoMathVPU::Vector4Splat(-halfX));
    if (inside)
        ++counters.insidePatches;

    const Ptr32<const GroundcoverInstance>* blocks = collection.instanceBlocks.Get();
    const GroundcoverInstance* records = blocks != nullptr ? blocks[patch.blockIndex].Get() : nullptr;
    if (records == nullptr || !collection.materials)
        return;
    // firstInstance counts from the start of the patch's block, not of the collection.
    records += patch.firstInstance;
    // A patch holds at most 128 instances; a longer one would run past the staging area and the
    // index pattern, so it is drawn with its first 128.
    const uint32_t count =
        patch.instanceCount < kGroundcoverPatchInstances ? patch.instanceCount : kGroundcoverPatchInstances;
    const Vector4 sizeMargin = KoMathVPU::Vector4Splat(patch.maxInstanceSize);
    const Vector4& forward = parameters.cameraForward;
    uint32_t survivors = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const GroundcoverInstance& instance = records[i];
        ++counters.instancesTested;
        const Vector4 p = GroundcoverInstancePosition(patch, instance);
        const float vx = p.x - eye.x, vy = p.y - eye.y, vz = p.z - eye.z;
        const float facing = vx * forward.x + vy * forward.y + vz * forward.z;
        const float distance2 = vx * vx + vy * vy + vz * vz;
        const float r = GroundcoverInstanceRadius(instance, patch.sizeShift);
        const float r2 = r * r;
        // Written as negated comparisons so that a NaN fails them and drops the instance. The
        // first rejects what lies behind the eye, the second what is beyond the instance's radius.
        if (!(facing >= 0.0f) || !(r2 - distance2 >= 0.0f))
            continue;
        if (!inside && !Frustum::TestSphereFourPlanes(parameters.planes, p, sizeMargin))
            continue;
        // An instance without a draw radius stands only at the eye: nothing to fade towards.
        const float faded = r2 > 0.0f ? (1.0f - distance2 / r2) * kGroundcoverFadeFactor : 0.0f;
        // With r2 = 100, a squared distance of 80 or less gives full size, 90 gives a half and 100
        // gives 0. The test above keeps the value from going negative.
        const float fade = faded < 1.0f ? faded : 1.0f;
        GroundcoverVertex v;
        v.position[0] = p.x;
        v.position[1] = p.y;
        v.position[2] = p.z;
        for (int k = 0; k < 3; ++k)
            v.orientation[k] = float(instance.orientation[k]) / 127.0f;
        // The fade shrinks the quad itself. The size shift is not applied here; it travels in the
        // batch.
        v.size[0] = float(instance.size1) * fade / 127.0f;
        v.size[1] = float(instance.size2) * fade / 127.0f;
        v.variation = float(instance.variation) / 127.0f;
        v.colour = instance.colour;
        for (uint32_t corner = 0; corner < kCornersPerQuad; ++corner)
        {
            v.corner[0] = kQuadCorners[corner][0];
            v.corner[1] = kQuadCorners[corner][1];
            g_groundcoverStaging[survivors * kCornersPerQuad + corner] = v;
        }
        ++survivors;
    }
    uint32_t quads = survivors;
    // With 19950 quads already out and 100 survivors, the first 50 are kept and the rest dropped.
    if (counters.quads + quads > GroundcoverMaxQuads)
        quads = GroundcoverMaxQuads - counters.quads;
    if (quads == 0)
        return;
    // Claimed after the cut, so the units match what is copied. If the claim fails, the patch is
    // dropped before it takes a batch entry.
    const int64_t offset = parameters.writer.Allocate(quads * kGroundcoverUnitsPerQuad);
    if (offset < 0 || parameters.writer.base == nullptr)
        return;
    const bool decal = (patch.flags & GroundcoverPatch::kDecal) != 0;
    GroundcoverBatch& batch = output.batches[output.batchCount++];
    batch.byteOffset = uint32_t(offset);
    batch.materialRecord = collection.materials.Get() + patch.materialIndex;
    // At most 128 x 4 = 512, well within 16 bits.
    batch.vertexCount = uint16_t(quads * kCornersPerQuad);
    batch.viewSlot = decal ? parameters.decalViewSlot : parameters.viewSlot;
    batch.technique = decal ? kGroundcoverDecalTechnique : kGroundcoverTechnique;
    batch.sizeShift = patch.sizeShift;
    std::memcpy(parameters.writer.base + offset, g_groundcoverStaging,
                size_t(quads) * kCornersPerQuad * sizeof(GroundcoverVertex));
    ++counters.batches;
    counters.quads += quads;
}

void GroundcoverJob(uintptr_t, uintptr_t parameters, uintptr_t, uintptr_t)
{
    void* scratch = AcquireJobScratchBufferWaiting();
    // Without a scratch buffer the output keeps whatever it held before the job.
    if (scratch == nullptr)
        return;
    static_assert(sizeof(GroundcoverCuller) <= 256 * 1024);
    // The culler holds plain counters, so the buffer can be handed back without running a
    // destructor.
    auto* culler = new (scratch) GroundcoverCuller;
    culler->Run(*reinterpret_cast<const GroundcoverJobParameters*>(parameters));
    ReleaseJobScratchBuffer(scratch);
}
