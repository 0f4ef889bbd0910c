/*
 * Runs one batch query block on a worker thread, with its working memory carved out of a single
 * borrowed scratch buffer. Entry gets the buffer and lays a PolySoupJobContext over it; Run resets
 * the context and picks a handler by kind. The list handlers pull items through a WorkListCursor,
 * gather candidate entries of the scene index into the context's area, test those soups and write
 * results back at the item's index. The area's cursor is the state these steps share: handlers and
 * queries save it before taking blocks and put it back once the blocks are no longer read.
 */
#include "collision/queries/poly_soup_job.h"

#include <cstring>

#include "collision/queries/poly_soup_sphere.h"
#include "collision/queries/soup_box_tests.h"
#include "core/jobs/job_scratch_buffers.h"

// The context takes 102432 bytes: 16 up to the area, 102400 of area and 4 of cursor, rounded up to
// a multiple of 16. Entry casts the raw buffer to it, so a larger kAreaBytes must still fit this
// bound.
static_assert(sizeof(PolySoupJobContext) <= 262144, "the context lies in one job scratch buffer");

namespace
{
// Each query box of a sphere: centre -/+ radius on x, y, z.
void SphereBox(const Vector4& sphere, Vector4& min, Vector4& max)
{
    // The fourth lane repeats z. A sphere at (10, 20, 30) with radius 2 gives min (8, 18, 28, 28)
    // and max (12, 22, 32, 32).
    min = Vector4{sphere.x - sphere.w, sphere.y - sphere.w, sphere.z - sphere.w, sphere.z - sphere.w};
    max = Vector4{sphere.x + sphere.w, sphere.y + sphere.w, sphere.z + sphere.w, sphere.z + sphere.w};
}
} // namespace

void* PolySoupJobContext::Allocate(uint32_t size, uint32_t alignment)
{
    // The mask form of rounding up needs a power-of-two alignment. Offsets count from the start of
    // the area: with the cursor at 0, a 100-byte request at alignment 128 gets offset 0 and moves
    // the cursor to 128.
    const uint32_t offset = (cursor + alignment - 1) & ~(alignment - 1);
    const uint32_t next = (offset + size + alignment - 1) & ~(alignment - 1);
    // Tested before the cursor moves, so a refused request leaves the blocks already taken, and
    // the room after them, as they were.
    if (offset > kAreaBytes || next > kAreaBytes)
        return nullptr;
    cursor = next;
    return area + offset;
}

void WorkListCursor::Open(WorkList& list)
{
    LockFreeArrayDescriptor d{};
    d.elementSize = list.view.elementSize;
    d.storage = list.header.storage;
    // A list view may name a header of its own; without one, the header embedded in the list
    // serves as the shared array state.
    d.array = list.view.header != nullptr ? list.view.header : &list.header;
    view.Init(d, 0, 0);
    // The result geometry is copied here so that WriteResult needs no access to the list. Open
    // must therefore come before Take and WriteResult.
    resultBytes = list.view.payloadSize;
    resultStride = list.view.payloadStride;
    results = list.view.payloadStorage;
}

bool WorkListCursor::Take(void* item, uint32_t* index)
{
    // PopFront reports success as 0, which becomes true here, so the callers can loop on Take
    // directly.
    return LockFreeArray::PopFront(view.reader, item, index) == 0;
}

void WorkListCursor::WriteResult(const void* result, uint32_t index)
{
    // A list without result storage, or with a result size of 0, makes this a no-op. The index is
    // widened before the multiplication so that the byte offset is not cut to 32 bits; index 3
    // with stride 128 lands at byte 384.
    if (results != nullptr && resultBytes != 0)
        std::memcpy(results + uint64_t(index) * resultStride, result, resultBytes);
}

void WorkListCursor::Close()
{
    view.Close();
}

uint16_t GatherSphereFromEntries(const ScenePolySoupList& list, const uint16_t* entries, uint16_t entryCount,
                                 const Vector4& sphere, TriangleBatch4* output, int32_t room,
                                 uint32_t* overflow)
{
    Vector4 min, max;
    SphereBox(sphere, min, max);
    const SoupBoxTests::BoxTest box{min, max};
    int32_t count = 0;
    uint32_t lost = 0;
    for (uint16_t i = 0; i < entryCount; ++i)
    {
        const ScenePolySoupEntry& entry = list.entries[entries[i]];
        // The entries are only candidates from the index, so each box is tested against the
        // sphere's box before the costlier triangle gather.
        if (!box.Meets(entry.min, entry.max))
            continue;
        // A full output stores nothing more: the soup's batches are counted as lost.
        const int32_t left = room > count ? room - count : 0;
        int32_t soupLost = 0;
        // Soups append one after another: with room 10 and 8 batches stored, the next soup writes
        // from output + 8 with 2 left. Once nothing is left it gets a null output and a room of 0,
        // and still reports what it lost through soupLost.
        count += PolySoupSphere::GatherTriangles(*entry.soup, sphere, left > 0 ? output + count : nullptr,
                                                 left, &soupLost);
        lost += uint32_t(soupLost);
    }
    if (overflow != nullptr)
        *overflow = lost;
    return uint16_t(count);
}

void PolySoupJob::Entry(uintptr_t, uintptr_t params, uintptr_t, uintptr_t)
{
    // Waits for a buffer: a job body never runs without one.
    void* buffer = AcquireJobScratchBufferWaiting();
    if (buffer == nullptr)
        return; // the buffers are not set up at all
    // No constructor runs on the buffer; the area holds whatever bytes were there, and Run sets
    // the two other fields.
    auto* context = static_cast<PolySoupJobContext*>(buffer);
    Run(*context, *reinterpret_cast<const CollisionBatchParams*>(params));
    ReleaseJobScratchBuffer(buffer);
}

void PolySoupJob::Run(PolySoupJobContext& context, const CollisionBatchParams& params)
{
    // Both fields must be set before the dispatch: the handlers read their query from params, and
    // Block starts from the cursor.
    context.params = &params;
    context.cursor = 0;
    switch (params.kind)
    {
    case kQuerySphereGather:
        RunSingleSphere(context);
        break;
    case kQuerySphereGatherList:
        RunSphereList(context);
        break;
    case kQuerySegmentHitList:
        RunSegmentList(context);
        break;
    default:
        break;
    }
}

void PolySoupJob::RunSingleSphere(PolySoupJobContext& context)
{
    const CollisionBatchParams& p = *context.params;
    const BatchSphereGatherHead& head = p.head.sphereGather;
    const uint16_t count = GatherSphere(context, *head.list, head.sphere, head.output, head.room, nullptr);
    // The count is the only thing published through the result set, which is optional; the batches
    // themselves went straight to head.output.
    if (p.resultSet != nullptr)
        p.resultSet->count = count;
}

void PolySoupJob::RunSphereList(PolySoupJobContext& context)
{
    const CollisionBatchParams& p = *context.params;
    WorkListCursor cursor;
    cursor.Open(*p.head.list.items);
    // The item and result blocks are taken once and reused for each item. GatherSphere returns the
    // cursor to where it found it, so the area's use does not grow with the length of the list.
    const uint32_t saved = context.cursor;
    auto* item = static_cast<BatchSphereGatherItem*>(context.Block(sizeof(BatchSphereGatherItem)));
    auto* result = static_cast<BatchSphereGatherResult*>(context.Block(sizeof(BatchSphereGatherResult)));
    uint32_t index = 0;
    while (cursor.Take(item, &index))
    {
        // WriteResult copies the list's result size as raw bytes, so the block is cleared to keep
        // the previous item's values out of this one.
        std::memset(result, 0, sizeof *result);
        result->records = GatherSphere(context, *p.head.list.list, item->sphere, item->output, item->room,
                                       &result->overflow);
        cursor.WriteResult(result, index);
    }
    context.cursor = saved;
    cursor.Close();
}

void PolySoupJob::RunSegmentList(PolySoupJobContext& context)
{
    const CollisionBatchParams& p = *context.params;
    WorkListCursor cursor;
    cursor.Open(*p.head.list.items);
    const uint32_t saved = context.cursor;
    auto* item = static_cast<BatchSegmentItem*>(context.Block(sizeof(BatchSegmentItem)));
    // With the query switched off the loop still takes the items until the list is exhausted, but
    // tests nothing and writes no results.
    const bool run = p.head.list.enable != 0 && p.head.list.suppress == 0;
    uint32_t index = 0;
    while (cursor.Take(item, &index))
        if (run)
            ClosestSegmentHit(context, cursor, index, *p.head.list.list, *item);
    context.cursor = saved;
    cursor.Close();
}

uint16_t PolySoupJob::GatherSphere(PolySoupJobContext& context, const ScenePolySoupList& list,
                                   const Vector4& sphere, TriangleBatch4* output, int32_t room,
                                   uint32_t* overflow)
{
    if (list.entryCount == 0)
    {
        // The early return skips GatherSphereFromEntries, so the overflow has to be zeroed here.
        if (overflow != nullptr)
            *overflow = 0;
        return 0;
    }
    const uint32_t saved = context.cursor;
    Vector4 min, max;
    SphereBox(sphere, min, max);
    uint16_t* entries = nullptr;
    const uint16_t n = GatherBox(context, list, min, max, &entries);
    const uint16_t count = GatherSphereFromEntries(list, entries, n, sphere, output, room, overflow);
    // entries points into the area, so the cursor goes back only after the triangles have been
    // gathered. The area has room for just twelve pairs of gather buffers (12 x 8192 = 98304 of
    // 102400 bytes), so a list query depends on this reset.
    context.cursor = saved;
    return count;
}

void PolySoupJob::ClosestSegmentHit(PolySoupJobContext& context, WorkListCursor& cursor, uint32_t index,
                                    const ScenePolySoupList& list, const BatchSegmentItem& segment)
{
    const uint32_t saved = context.cursor;
    uint16_t* entries = nullptr;
    const uint16_t n = GatherSegment(context, list, segment.start, segment.end, &entries);
    auto* result = static_cast<BatchSegmentResult*>(context.Block(sizeof(BatchSegmentResult)));
    auto* candidate = static_cast<BatchHit*>(context.Block(sizeof(BatchHit)));
    std::memset(result, 0, sizeof *result);
    // A time of 2.0 lies beyond the segment's end, so the first real hit, at 1.0 or less, replaces
    // it. An item without a hit is still written, with hit 0 and this time.
    result->closest.time = Vector4{2.0f, 2.0f, 2.0f, 2.0f};
    if (n != 0 && list.entryCount != 0)
    {
        const SoupBoxTests::SegmentTest test(segment.start, segment.end);
        for (uint16_t i = 0; i < n; ++i)
        {
            const ScenePolySoupEntry& entry = list.entries[entries[i]];
            if (!test.Meets(entry.min, entry.max))
                continue;
            Vector4 mask;
            // Inside one soup an equal time goes to the later triangle, while the comparison below
            // keeps the earlier soup. Two soups both hit at 0.5 therefore report the first one in
            // gather order.
            PolySoupSegment::ClosestHitFrontFaces(mask, *entry.soup, segment.start, segment.end, *candidate);
            // A later entry must be strictly nearer: ties keep the earlier hit.
            if (_mm_movemask_ps(KoMathVPU::Load(mask)) != 0 && result->closest.time.x > candidate->time.x)
            {
                result->hit = 1;
                BatchHit::Copy(&result->closest, candidate);
            }
        }
    }
    cursor.WriteResult(result, index);
    context.cursor = saved;
}

namespace
{
// The job-safe gathers over two 2048-item buffers that stay taken (the result lies in one of
// them) and a 128-byte scratch given back before returning.
template <class Gather> uint16_t GatherInto(PolySoupJobContext& context, uint16_t** out, Gather&& gather)
{
    ScenePolySoupGatherBuffers buffers{};
    // Each buffer takes 2048 x 2 = 4096 bytes, exactly 32 blocks of 128, so the pair leaves no
    // gap.
    buffers.a = static_cast<uint16_t*>(context.Block(PolySoupJobContext::kGatherItems * sizeof(uint16_t)));
    buffers.b = static_cast<uint16_t*>(context.Block(PolySoupJobContext::kGatherItems * sizeof(uint16_t)));
    buffers.capacity = int32_t(PolySoupJobContext::kGatherItems);
    // Saved after both buffers and before the scratch: the scratch must lie on top of the stack,
    // or giving it back would also free the buffer that holds the result.
    const uint32_t beforeScratch = context.cursor;
    auto* scratch = static_cast<ScenePolySoupGatherScratch*>(context.Block(128));
    uint16_t count = 0;
    *out = nullptr;
    gather(buffers, out, &count, scratch);
    context.cursor = beforeScratch;
    return count;
}
} // namespace

uint16_t PolySoupJob::GatherBox(PolySoupJobContext& context, const ScenePolySoupList& list,
                                const Vector4& min, const Vector4& max, uint16_t** out)
{
    return GatherInto(context, out,
                      [&](const ScenePolySoupGatherBuffers& buffers, uint16_t** list_, uint16_t* count,
                          ScenePolySoupGatherScratch* scratch)
                      { list.GatherBoxInto(min, max, buffers, list_, count, scratch); });
}

uint16_t PolySoupJob::GatherSegment(PolySoupJobContext& context, const ScenePolySoupList& list,
                                    const Vector4& start, const Vector4& end, uint16_t** out)
{
    return GatherInto(context, out,
                      [&](const ScenePolySoupGatherBuffers& buffers, uint16_t** list_, uint16_t* count,
                          ScenePolySoupGatherScratch* scratch)
                      { list.GatherSegmentInto(start, end, buffers, list_, count, scratch); });
}
