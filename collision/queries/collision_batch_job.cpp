/*
 * Carries out one queued block of collision work. Entry borrows a scratch buffer, lays the context
 * over it and calls Run, which picks a handler by the block's kind. The sphere and sweep handlers
 * test every pair of two arrays and pass what touches to AppendContact, working on a local copy of
 * the result set that is written back at the end. The list kinds take items through a cursor, turn
 * each into a single block and go back through Run. Probe lists use no result set: each item's
 * answers go to the list's own result storage, under the index the item was taken with.
 */
#include "collision/queries/collision_batch_job.h"

#include <cmath>
#include <cstring>

#include "collision/primitives/query_constants.h"
#include "collision/queries/lane_rows.h"
#include "collision/queries/poly_soup_job.h"
#include "collision/queries/sphere_triangle4.h"
#include "core/jobs/job_scratch_buffers.h"

static_assert(sizeof(CollisionBatchJobContext) <= 262144, "the context lies in one job scratch buffer");
// The workspace states these two sizes as constants of its own, so a field added to either struct
// must change both places to compile.
static_assert(sizeof(ProbeItem) == CollisionBatchWorkspace::kProbeItemBytes &&
              sizeof(ProbeResult) == CollisionBatchWorkspace::kProbeResultBytes);

namespace
{
__m128 L(const Vector4& v)
{
    return KoMathVPU::Load(v);
}

// Runs a contact handler over a local copy of the result set and copies it back at the end;
// the records are shared.
template <class Body> void WithLocalSet(const CollisionBatchParams& params, Body&& body)
{
    // Without a result set the body does not run at all, so no query work is done.
    if (params.resultSet == nullptr)
        return;
    // Count and overflow change in the copy and reach the shared set in one assignment after the
    // body. Two handlers running on the same set at once would each write back their own count, so
    // a set belongs to one running block at a time.
    BatchResultSet local = *params.resultSet;
    body(local);
    *params.resultSet = local;
}
} // namespace

void* CollisionBatchJobContext::ScratchAllocate(uint32_t size, uint32_t alignment)
{
    // Adding alignment - 1 and masking rounds up: with the cursor at 10 and alignment 16 this is
    // 25 & ~15 = 16, and a size of 20 then moves the cursor to 48. The rounding applies to the
    // offset inside scratch, whose start is itself only guaranteed 16-byte alignment.
    const uint32_t offset = (cursor + alignment - 1) & ~(alignment - 1);
    const uint32_t next = (offset + size + alignment - 1) & ~(alignment - 1);
    if (offset > kScratchBytes || next > kScratchBytes)
        return nullptr;
    cursor = next;
    return scratch + offset;
}

void CollisionBatchJob::Entry(uintptr_t, uintptr_t params, uintptr_t, uintptr_t)
{
    // Waits for a buffer: a job body never runs without one.
    void* buffer = AcquireJobScratchBufferWaiting();
    if (buffer == nullptr)
        return; // the buffers are not set up at all
    // The buffer comes as raw memory and no constructor runs; Run sets the three bookkeeping
    // fields before a handler reads them. The params block is read through its address, so it has
    // to stay alive until the job has finished.
    Run(*static_cast<CollisionBatchJobContext*>(buffer),
        *reinterpret_cast<const CollisionBatchParams*>(params));
    ReleaseJobScratchBuffer(buffer);
}

void CollisionBatchJob::Run(CollisionBatchJobContext& context, const CollisionBatchParams& params)
{
    // RunList calls back into this function with the same context, so these three fields are
    // overwritten for each item of a list.
    context.params = &params;
    context.cursor = 0;
    context.savedCursor = 0xFFFFFFFFu;
    switch (params.kind)
    {
    case kQuerySphereTriangles:
        SphereTriangleContacts(params);
        break;
    case kQuerySphereTrianglesList:
        RunList(context, params, kQuerySphereTriangles);
        break;
    case kQuerySphereSpheres:
        SphereSphereContacts(params);
        break;
    case kQuerySphereSpheresList:
        RunList(context, params, kQuerySphereSpheres);
        break;
    case kQueryArrayPair:
        break; // what it computes is not settled: the result set is left as it was
    case kQueryVolumeTriangles:
        VolumeTriangleContacts(params);
        break;
    case kQuerySweptSphereTriangles:
        SweptSphereTriangleContacts(params);
        break;
    case kQuerySweptSphereTrianglesList:
        RunList(context, params, kQuerySweptSphereTriangles);
        break;
    case kQueryProbes:
        RunProbes(context, params);
        break;
    default:
        break; // kinds 10, 12, 15 and unknown kinds have no body
    }
}

void CollisionBatchJob::AppendContact(BatchResultSet& set, const BatchContact& contact)
{
    // This test has to come first: with a capacity of 0, the index capacity - 1 below would turn
    // into 65535.
    if (set.capacity == 0 || set.records == nullptr)
    {
        ++set.overflow;
        return;
    }
    // With capacity 4, contacts 1 to 4 fill records 0 to 3. Contact 5 finds count at 4, goes to
    // record 3 and raises overflow to 1; contact 6 does the same, leaving record 3 with contact 6
    // and overflow at 2.
    const uint16_t at = set.count < set.capacity ? set.count : uint16_t(set.capacity - 1);
    static_cast<BatchContact*>(set.records)[at] = contact;
    if (set.count < set.capacity)
        ++set.count;
    else
        ++set.overflow;
}

bool CollisionBatchJob::IsValidContact(const BatchContact& c)
{
    // Only NaN is refused here, so an infinite coordinate passes. The w components are not looked
    // at; the swept query keeps its contact time there. SphereSphereContacts applies this check,
    // while BatchContacts appends what the kernel's mask reports without it.
    const Vector4* v[4] = {&c.vec0, &c.vec1, &c.vec2, &c.vec3};
    for (const Vector4* x : v)
        if (std::isnan(x->x) || std::isnan(x->y) || std::isnan(x->z))
            return false;
    const float epsilon = 1.1920929e-07f;
    const auto long_ = [epsilon](const Vector4& n)
    { return std::fabs(n.x) > epsilon || std::fabs(n.y) > epsilon || std::fabs(n.z) > epsilon; };
    return long_(c.vec0) && long_(c.vec1);
}

namespace
{
// The kernels' four outputs of a lane into a contact: output 1 to vec1, 2 to vec0, 3 to vec3
// and 4 to vec2.
BatchContact LaneContact(const Vector4 (&out)[16], int lane, uint32_t word, uint16_t indexA, uint16_t indexB)
{
    BatchContact c{};
    // Each lane owns four consecutive outputs, so lane 2 reads out[8] to out[11]. For the swept
    // kernel this gives the face normal in vec0, the contact normal in vec1, the triangle point in
    // vec2 and the sphere point in vec3, with the contact time in w of both points.
    c.vec1 = out[4 * lane];
    c.vec0 = out[4 * lane + 1];
    c.vec3 = out[4 * lane + 2];
    c.vec2 = out[4 * lane + 3];
    c.word0 = word;
    c.word1 = 0;
    c.indexA = indexA;
    c.indexB = indexB;
    return c;
}

// Array a holds the queries and array b the batches, but the contact's indexes go the other way
// round: indexA is the triangle, counted as batch * 4 + lane (batch 2, lane 3 gives 11), and
// indexB is the query. Both are 16 bits wide, so batch 16383 is the last whose triangles have
// distinct numbers.
template <class Query, class Kernel> void BatchContacts(const CollisionBatchParams& params, Kernel&& kernel)
{
    WithLocalSet(params,
                 [&](BatchResultSet& set)
                 {
                     const auto* queries = static_cast<const Query*>(params.head.pair.a.items);
                     const auto* batches = static_cast<const TriangleBatch4*>(params.head.pair.b.items);
                     // Reused for every kernel call without clearing; a lane's four vectors are
                     // read only when its mask bit is set.
                     alignas(16) Vector4 out[16];
                     Vector4* const pointers[16] = {&out[0],  &out[1],  &out[2],  &out[3], &out[4],  &out[5],
                                                    &out[6],  &out[7],  &out[8],  &out[9], &out[10], &out[11],
                                                    &out[12], &out[13], &out[14], &out[15]};
                     // Batches outer, queries inner, lanes in order.
                     for (uint32_t i = 0; i < params.head.pair.b.count; ++i)
                         for (uint32_t j = 0; j < params.head.pair.a.count; ++j)
                         {
                             Vector4 mask;
                             kernel(mask, queries[j], batches[i], pointers);
                             for (int lane = 0; lane < 4; ++lane)
                                 if (QueryLanes::LaneSet(L(mask), lane))
                                     CollisionBatchJob::AppendContact(
                                         set, LaneContact(out, lane, batches[i].words[lane],
                                                          uint16_t(i * 4 + lane), uint16_t(j)));
                         }
                 });
}
} // namespace

void CollisionBatchJob::SphereTriangleContacts(const CollisionBatchParams& params)
{
    // The kernel takes the margin per lane, so the block's one value is copied to all four.
    const Vector4 margin{params.value, params.value, params.value, params.value};
    BatchContacts<Vector4>(params, [&](Vector4& mask, const Vector4& sphere, const TriangleBatch4& batch,
                                       Vector4* const(&outputs)[16])
                           { SphereTriangle4::Collide(mask, sphere, batch, margin, outputs); });
}

void CollisionBatchJob::SweptSphereTriangleContacts(const CollisionBatchParams& params)
{
    // The block's value is not read.
    BatchContacts<SweptSphere>(params, [&](Vector4& mask, const SweptSphere& sweep,
                                           const TriangleBatch4& batch, Vector4* const(&outputs)[16])
                               { SweptSphereTriangle4::Collide(mask, sweep, batch, outputs); });
}

void CollisionBatchJob::SphereSphereContacts(const CollisionBatchParams& params)
{
    WithLocalSet(
        params,
        [&](BatchResultSet& set)
        {
            const auto* a = static_cast<const Vector4*>(params.head.pair.a.items);
            const auto* b = static_cast<const Vector4*>(params.head.pair.b.items);
            // _mm_set_epi32 lists the highest lane first, so the zero falls on w. That strips the
            // radii from the centre difference and from the two stored points.
            const __m128 noW = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
            for (uint32_t i = 0; i < params.head.pair.a.count; ++i)
                for (uint32_t j = 0; j < params.head.pair.b.count; ++j)
                {
                    const __m128 ca = L(a[i]), cb = L(b[j]);
                    const __m128 d = _mm_and_ps(_mm_sub_ps(cb, ca), noW);
                    const __m128 ll = KoMathVPU::Dot3(d, d);
                    const __m128 y = QueryLanes::ReciprocalSqrt(ll, 2);
                    const float l2 = _mm_cvtss_f32(ll);
                    // ll * y is the length, since y approximates 1 / sqrt(ll). Zero is handled
                    // apart because 0 times an infinite y would be NaN.
                    const float distance = l2 == 0.0f ? 0.0f : _mm_cvtss_f32(_mm_mul_ps(ll, y));
                    // Written as a negated <= so that a NaN distance or radius also skips the
                    // pair.
                    if (!(distance <= a[i].w + b[j].w + params.value))
                        continue;
                    // n points from A to B. For coincident centres d is zero, so n comes out as
                    // zero or NaN whatever y holds, and IsValidContact turns the pair away below.
                    const __m128 n = _mm_mul_ps(d, y);
                    BatchContact c{};
                    KoMathVPU::Store(c.vec0, _mm_sub_ps(_mm_setzero_ps(), n));
                    KoMathVPU::Store(c.vec1, n);
                    // The point on A lies its radius along n from its centre, the one on B its
                    // radius back along n. When the spheres overlap, the two points have passed
                    // each other.
                    KoMathVPU::Store(c.vec2,
                                     _mm_and_ps(_mm_add_ps(ca, _mm_mul_ps(n, KoMathVPU::SplatW(ca))), noW));
                    KoMathVPU::Store(c.vec3,
                                     _mm_and_ps(_mm_sub_ps(cb, _mm_mul_ps(n, KoMathVPU::SplatW(cb))), noW));
                    c.indexA = uint16_t(i);
                    c.indexB = uint16_t(j);
                    // Coincident centres have no direction: no contact.
                    if (IsValidContact(c))
                        AppendContact(set, c);
                }
        });
}

void CollisionBatchJob::VolumeTriangleContacts(const CollisionBatchParams& params)
{
    // Each batch's present triangles against each volume of the list. What contacts this
    // query reports is not settled, so the walk emits none and the set keeps its count.
    WithLocalSet(params,
                 [&](BatchResultSet&)
                 {
                     const BatchVolumeTrianglesHead& head = params.head.volumeTriangles;
                     const auto* batches = static_cast<const TriangleBatch4*>(head.batches.items);
                     if (head.volumes.first == nullptr || batches == nullptr)
                         return;
                     for (uint32_t i = 0; i < head.batches.count; ++i)
                         for (int lane = 0; lane < 4; ++lane)
                         {
                             // A present lane holds all ones, which read as a float is NaN. NaN ==
                             // 0 is false, so only a cleared lane is skipped.
                             if ((&batches[i].presence.x)[lane] == 0.0f)
                                 continue;
                             ko::collision::BatchTriangle triangle;
                             batches[i].GetTriangle(lane, triangle);
                             PackedVolumeIterator volumes;
                             volumes.Begin(head.volumes);
                             do
                             {
                             } while (volumes.Next());
                         }
                 });
}

void CollisionBatchJob::RunList(CollisionBatchJobContext& context, const CollisionBatchParams& params,
                                uint8_t singleKind)
{
    WorkListCursor cursor;
    cursor.Open(*params.head.workList.items);
    auto* item = static_cast<BatchContactItem*>(context.ScratchAllocate(128, 128));
    context.savedCursor = context.cursor;
    // The null test stands before Take, so without scratch no item is drawn from the list. Several
    // jobs may run this loop on one list, each working on the items its own cursor was given.
    while (item != nullptr && cursor.Take(item, nullptr))
    {
        // The item's arrays, result set and margin are copied into a block of the single kind, so
        // an item runs through the same handler as a block queued by itself.
        CollisionBatchParams single{};
        single.head.pair.a = item->a;
        single.head.pair.b = item->b;
        CollisionBatchWorkspace::FillTail(single, singleKind, item->resultSet, item->margin, 0);
        Run(context, single);
        // The nested Run left context.params pointing at single, which ends with this pass.
        context.params = &params;
        context.cursor = context.savedCursor;
    }
    cursor.Close();
}

void CollisionBatchJob::RunProbes(CollisionBatchJobContext& context, const CollisionBatchParams& params)
{
    WorkListCursor cursor;
    cursor.Open(*params.head.workList.items);
    auto* item = static_cast<ProbeItem*>(context.ScratchAllocate(256, 256));
    auto* result = static_cast<ProbeResult*>(context.ScratchAllocate(256, 256));
    context.savedCursor = context.cursor;
    uint32_t index = 0;
    while (item != nullptr && result != nullptr && cursor.Take(item, &index))
    {
        AnswerProbes(*item, *result);
        // The index handed out by Take ties the answer to its item, so result order does not
        // depend on which job took what.
        cursor.WriteResult(result, index);
        context.cursor = context.savedCursor;
    }
    cursor.Close();
}

void CollisionBatchJob::AnswerProbes(const ProbeItem& item, ProbeResult& result)
{
    // The result memory is reused from item to item. Clearing it makes a missed probe read as
    // zeros in all its fields.
    std::memset(&result, 0, sizeof result);
    const uint32_t probes = item.probeCount < ProbeItem::kProbes ? item.probeCount : ProbeItem::kProbes;
    float best[ProbeItem::kProbes];
    for (uint32_t k = 0; k < probes; ++k)
        best[k] = 3.4028235e38f;
    const __m128 epsilon = L(ko::collision::QueryTolerance);
    const __m128 minDet = L(ko::collision::QueryMinDeterminant);
    for (uint32_t b = 0; b < item.batchCount; ++b)
    {
        const TriangleBatch4& batch = item.batches[b];
        const Vector4* row = batch.coordinates;
        const QueryLanes::Rows3 A{L(row[0]), L(row[1]), L(row[2])};
        const QueryLanes::Rows3 B{L(row[3]), L(row[4]), L(row[5])};
        const QueryLanes::Rows3 C{L(row[6]), L(row[7]), L(row[8])};
        // Both edges start at A, and the normal of E1 x E2 is worked out once per batch, for all
        // probes.
        const QueryLanes::Rows3 E1 = B - A, E2 = C - A;
        const QueryLanes::Rows3 n = QueryLanes::Normalise(QueryLanes::Cross(E1, E2), 2);
        for (uint32_t k = 0; k < probes; ++k)
        {
            const QueryLanes::Rows3 start = QueryLanes::Splat(L(item.start[k]));
            const QueryLanes::Rows3 d = QueryLanes::Splat(L(item.end[k])) - start;
            const QueryLanes::Rows3 p = QueryLanes::Cross(d, E2);
            // The determinant is positive when the probe runs against the face normal, so the test
            // against minDet rejects back faces, edge-on triangles and zero-length probes
            // together.
            const __m128 det = QueryLanes::Dot(E1, p);
            const QueryLanes::Rows3 s = start - A;
            const __m128 u = QueryLanes::Dot(s, p);
            const QueryLanes::Rows3 q = QueryLanes::Cross(s, E1);
            const __m128 v = QueryLanes::Dot(d, q);
            const __m128 tn = QueryLanes::Dot(E2, q);
            // u, v and tn are still multiplied by det, so they are compared with -det * epsilon
            // and det + det * epsilon instead of 0 and 1. Take A (0,0,0), B (0,0,4), C (4,0,0) and
            // a probe from (1,5,1) to (1,-5,1): det = 160, u = v = 40 and tn = 80, a hit at t =
            // 0.5.
            const __m128 tol = _mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), det), epsilon);
            const __m128 lim = _mm_sub_ps(det, tol);
            __m128 pass = _mm_cmpgt_ps(det, minDet);
            pass = _mm_and_ps(pass, _mm_and_ps(_mm_cmple_ps(tol, u), _mm_cmple_ps(u, lim)));
            pass = _mm_and_ps(pass, _mm_cmple_ps(tol, v));
            pass = _mm_and_ps(pass, _mm_cmple_ps(_mm_add_ps(u, v), lim));
            pass = _mm_and_ps(pass, _mm_and_ps(_mm_cmple_ps(tol, tn), _mm_cmple_ps(tn, lim)));
            pass = _mm_and_ps(pass, L(batch.presence));
            const int lanes = _mm_movemask_ps(pass);
            if (lanes == 0)
                continue;
            result.hit[k] = 1;
            alignas(16) float t[4];
            // Lanes that failed may divide by zero here; their t is not used, because the loop
            // checks the lane bit first.
            _mm_store_ps(t, _mm_div_ps(tn, det));
            for (int lane = 0; lane < 4; ++lane)
            {
                if ((lanes & (1 << lane)) == 0 || !(t[lane] < best[k]))
                    continue; // a tie keeps the earlier lane and batch
                best[k] = t[lane];
                KoMathVPU::Store(result.normal[k], QueryLanes::Lane(n, lane));
                result.word[k] = batch.words[lane];
            }
        }
    }
    for (uint32_t k = 0; k < probes; ++k)
    {
        if (result.hit[k] == 0)
            continue;
        // t is a fraction of the whole probe, so the point is start + (end - start) * t, computed
        // once for the nearest hit.
        const __m128 s = L(item.start[k]);
        KoMathVPU::Store(result.point[k],
                         _mm_add_ps(s, _mm_mul_ps(_mm_sub_ps(L(item.end[k]), s), _mm_set1_ps(best[k]))));
    }
}
