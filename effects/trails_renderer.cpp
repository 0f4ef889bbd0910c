/*
 * Builds the skid marks' triangle strips for the renderer. The job entry borrows scratch memory
 * for a primitive builder, then walks the pool's lists trail by trail. A trail is first built into
 * a strip of its own, tested against four planes, and only then copied into the current batch. A
 * batch becomes one primitive when the next trail might not fit or the list ends, so one primitive
 * can hold several trails.
 */
#include "effects/trails_renderer.h"

#include <cmath>
#include <cstring>

#include "core/jobs/job_declaration.h"
#include "core/jobs/job_scratch_buffers.h"
#include "render/device/primitive_types.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Vector4;

namespace
{
// Parallel arrays, one entry per vertex; only the first used entries mean anything, and emptying a
// batch just resets used.
struct Batch
{
    Vector4 positions[TrailsRendererJobData::kBatchVertices];
    float uv[TrailsRendererJobData::kBatchVertices][2];
    Vector4 colours[TrailsRendererJobData::kBatchVertices];
    uint32_t used = 0;
};

// Ends the batch as one primitive of the given list. The batch is emptied whatever happens, so its
// vertices are dropped when the list already holds 32 primitives or the builder refuses them.
void Close(const TrailsRendererJobData& job, ImmediatePrimitiveBuilder* builder, Batch* batch, uint32_t list)
{
    if (batch->used == 0)
        return;
    TrailsRendererOutput& out = *job.output;
    if (out.counts[list] < TrailsRendererOutput::kPrimitivesPerList &&
        builder->Begin(job.material, kTriangleStrip, kImmediateNonIndexed))
    {
        if (builder->BeginVertices(batch->used, 0))
        {
            // Three floats are read from each four-float position, hence the stride of a whole
            // Vector4.
            builder->SetFloatSource(1, batch->positions, 3, sizeof(Vector4));
            builder->SetFloatSource(6, batch->uv, 2, sizeof batch->uv[0]);
            builder->SetFloatSource(4, batch->colours, 4, sizeof(Vector4));
            builder->EmitVertices();
        }
        // The count moves on only for a primitive that End really returned, so the list has no
        // null gaps.
        if (RenderPrimitive* p = builder->End())
            out.primitives[list][out.counts[list]++] = p;
    }
    batch->used = 0;
}

// At a bend the strip's edge follows both segments: a point's side (its incoming segment's)
// and the next point's (the outgoing segment's), weighted by the two segments' lengths and kept
// at the point's own side length, so the mark neither pinches nor swells at the corner.
Vector4 BendSide(const SkidTrailBuffer& trail, uint32_t i, uint32_t points)
{
    const Vector4& own = trail.points[i].side;
    // The first and last points touch a single segment, so there is nothing to blend.
    if (i == 0 || i + 1 >= points)
        return own;
    auto length = [](float x, float y, float z) { return std::sqrt(x * x + y * y + z * z); };
    const Vector4& a = trail.points[i - 1].position;
    const Vector4& b = trail.points[i].position;
    const Vector4& c = trail.points[i + 1].position;
    // With both segments 2 long and sides (1, 0, 0) and (0, 0, -1), w is (2, 0, -2) and lw about
    // 2.83; scaling by k = 1 / 2.83 gives (0.71, 0, -0.71), again of length 1.
    const float in = length(b.x - a.x, b.y - a.y, b.z - a.z);
    const float out = length(c.x - b.x, c.y - b.y, c.z - b.z);
    const Vector4& next = trail.points[i + 1].side;
    const Vector4 w = {own.x * in + next.x * out, own.y * in + next.y * out, own.z * in + next.z * out, 0.0f};
    const float lw = length(w.x, w.y, w.z);
    // Opposite sides of equal weight cancel to nearly zero, which cannot be rescaled. The negated
    // test also catches a NaN length.
    if (!(lw > 1e-6f))
        return own;
    const float k = length(own.x, own.y, own.z) / lw;
    return {w.x * k, w.y * k, w.z * k, own.w};
}

// Appends one vertex without a bounds check: the caller must have made sure that the batch has
// room.
void Put(Batch* batch, const Vector4& position, float s, float t, const Vector4& colour)
{
    const uint32_t i = batch->used++;
    batch->positions[i] = position;
    batch->uv[i][0] = s;
    batch->uv[i][1] = t;
    batch->colours[i] = colour;
}
} // namespace

float TrailFade(uint32_t bufferIndex, uint32_t cursor)
{
    // Adding kBuffers before subtracting keeps the unsigned value from wrapping below zero. Buffer
    // 12 with cursor 10 gives a = 3, a fade of 3/16; the buffer at the cursor gives 1/16.
    const uint32_t a = ((bufferIndex + SkidTrailPool::kBuffers - cursor) % SkidTrailPool::kBuffers) + 1;
    return a <= 16 ? float(a) / 16.0f : 1.0f;
}

void BuildTrailPrimitives(const TrailsRendererJobData& job, ImmediatePrimitiveBuilder* builder)
{
    TrailsRendererOutput& out = *job.output;
    out.counts[0] = out.counts[1] = 0;
    Batch batch;
    Batch stripStorage;
    Batch* scratchStrip = &stripStorage;
    for (uint32_t list = 0; list < SkidTrailPool::kLists; ++list)
    {
        batch.used = 0;
        for (uint32_t n = 0; n < job.pool->listCounts[list] && n < SkidTrailPool::kBuffers; ++n)
        {
            const SkidTrailBuffer* trail = job.pool->lists[list][n];
            // The clamp keeps a too large count from reading past the points array.
            const uint32_t points =
                trail->count < SkidTrailBuffer::kPoints ? trail->count : SkidTrailBuffer::kPoints;
            if (points < 2)
                continue;
            const float fade = TrailFade(job.pool->IndexOf(trail), job.pool->cursor);
            const Vector4& base = kSkidTrailListColours[list];
            const Vector4 colour = {base.x * fade * job.brightness, base.y * fade * job.brightness,
                                    base.z * fade * job.brightness, base.w * fade * job.brightness};
            const float half = trail->width * 0.5f;
            // Reserves two vertices per point and two for the join. After four trails of 16 points
            // the batch holds 4 * 32 + 3 * 2 = 134; a fifth asks for 34 more, and 168 exceeds 160.
            // The test runs before culling, so a trail that is then rejected can still close the
            // batch.
            if (batch.used + 2 * points + 2 > TrailsRendererJobData::kBatchVertices)
                Close(job, builder, &batch, list);
            Batch& strip = *scratchStrip;
            strip.used = 0;
            Vector4 lo = trail->points[0].position, hi = lo;
            float s = 0.0f;
            for (uint32_t i = 0; i < points; ++i)
            {
                const SkidTrailBuffer::Point& p = trail->points[i];
                const Vector4 side = BendSide(*trail, i, points);
                const Vector4 offset = {side.x * half, side.y * half, side.z * half, 0.0f};
                // The position's w is the point's own strength and scales its colour; the emitted
                // vertices get a w of 1 instead.
                const float v = p.position.w;
                const Vector4 c = {colour.x * v, colour.y * v, colour.z * v, colour.w * v};
                Put(&strip, {p.position.x - offset.x, p.position.y - offset.y, p.position.z - offset.z, 1.0f},
                    s, 0.0f, c);
                Put(&strip, {p.position.x + offset.x, p.position.y + offset.y, p.position.z + offset.z, 1.0f},
                    s, 1.0f, c);
                // The texture advances per point, not per distance, so it stretches where points
                // lie further apart.
                s += TrailsRendererJobData::kTextureStep;
                lo = {std::fmin(lo.x, p.position.x), std::fmin(lo.y, p.position.y),
                      std::fmin(lo.z, p.position.z), 0};
                hi = {std::fmax(hi.x, p.position.x), std::fmax(hi.y, p.position.y),
                      std::fmax(hi.z, p.position.z), 0};
            }
            // Kept when, for each of the first four planes, the box's centre lies within its
            // half diagonal plus the half width.
            const Vector4 centre = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 1.0f};
            const float dx = (hi.x - lo.x) * 0.5f, dy = (hi.y - lo.y) * 0.5f, dz = (hi.z - lo.z) * 0.5f;
            const float radius = std::sqrt(dx * dx + dy * dy + dz * dz);
            // Each pointer walks the four lanes of one Vector4, so index k picks plane k. A
            // positive distance is outside. The box covers only the centre line, hence the half
            // width added to the radius.
            const float* px = &job.planes[0].x;
            const float* py = &job.planes[1].x;
            const float* pz = &job.planes[2].x;
            const float* pd = &job.planes[3].x;
            bool visible = true;
            for (int k = 0; k < 4 && visible; ++k)
                visible = px[k] * centre.x + py[k] * centre.y + pz[k] * centre.z + pd[k] <= radius + half;
            if (!visible)
                continue;
            // Joined to the batch by degenerate triangles: its last vertex, then this trail's first.
            if (batch.used != 0)
            {
                // The two repeated vertices make triangles without area. Strips have an even
                // number of vertices and the join adds two, so each trail starts at an even index
                // and keeps its winding.
                const uint32_t last = batch.used - 1;
                Put(&batch, batch.positions[last], batch.uv[last][0], batch.uv[last][1], batch.colours[last]);
                Put(&batch, strip.positions[0], strip.uv[0][0], strip.uv[0][1], strip.colours[0]);
            }
            for (uint32_t i = 0; i < strip.used; ++i)
                Put(&batch, strip.positions[i], strip.uv[i][0], strip.uv[i][1], strip.colours[i]);
        }
        // The remainder must go out under this list's index before the next list reuses the batch.
        Close(job, builder, &batch, list);
    }
}

void TrailsRendererJobEntry(uintptr_t, uintptr_t data, uintptr_t, uintptr_t)
{
    const auto* job = reinterpret_cast<const TrailsRendererJobData*>(data);
    // Cleared before the scratch buffer is requested, so a job that gets none leaves an empty
    // result and not old counts.
    job->output->counts[0] = job->output->counts[1] = 0;
    auto* scratch = static_cast<uint8_t*>(AcquireJobScratchBufferWaiting());
    if (scratch == nullptr)
        return;
    // Staging for one batch of the widest vertex the builder writes.
    constexpr uint32_t kVertexBytes = TrailsRendererJobData::kBatchVertices * 64;
    ImmediatePrimitiveBuilder builder;
    // The scratch buffer is split in two: 160 * 64 = 10240 bytes for vertices, and the builder's
    // second area directly behind them.
    builder.Initialize(kVertexBytes, 2 * TrailsRendererJobData::kBatchVertices, scratch,
                       scratch + kVertexBytes);
    builder.SetGeometryBuffers(job->geometry);
    builder.SetCommandBuffer(job->commands);
    BuildTrailPrimitives(*job, &builder);
    // The builder works in this memory, so it goes back only after the last primitive is built.
    ReleaseJobScratchBuffer(scratch);
}

// The job follows the pointers held in data, so the pool, the output and the other objects they
// name must stay alive until it has run.
void LaunchTrailsRenderer(Ot::Jobs::JobManager& jobs, Ot::Jobs::JobHandle* out, TrailsRendererJobData* data)
{
    Ot::Jobs::JobDeclaration declaration(TrailsRendererJobEntry);
    declaration.SetName("TrailsRenderer");
    declaration.affinityMask = Ot::Jobs::JobDefaultAffinity;
    declaration.priority = 0;
    jobs.AddJob(*out, declaration, 0, reinterpret_cast<uintptr_t>(data), sizeof *data, 0);
}
