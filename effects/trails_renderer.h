#pragma once
#include <cstdint>

#include "core/jobs/job_manager.h"
#include "core/math/vector.h"
#include "effects/skid_trails.h"

class ImmediatePrimitiveBuilder;
struct GeometryBuffers;
struct Material;
struct RenderCommandBuffer;
struct RenderPrimitive;

// The skid marks' geometry: every trail of the pool's two draw lists as triangle strips, joined
// into batches of at most 160 vertices, built on a job while the render-interface pass runs.

struct TrailsRendererOutput
{
    static constexpr uint32_t kPrimitivesPerList = 32;
    RenderPrimitive* primitives[SkidTrailPool::kLists][kPrimitivesPerList];
    uint32_t counts[SkidTrailPool::kLists];
};

struct TrailsRendererJobData
{
    static constexpr uint32_t kBatchVertices = 160;
    static constexpr float kTextureStep = 0.1f;

    KoMathVPU::Vector4 cameraPosition;
    // The first four frustum planes in four-lane form: x, y, z and d of planes 0 to 3.
    KoMathVPU::Vector4 planes[4];
    float brightness;
    const Material* material;
    const SkidTrailPool* pool;
    GeometryBuffers* geometry;
    RenderCommandBuffer* commands;
    TrailsRendererOutput* output;
};
static_assert(sizeof(TrailsRendererJobData) <= 512, "the job's data fits the 512 bytes it is added with");

// The fade of a buffer by its distance behind the pool's cursor: a / 16 for the 16 buffers
// nearest reuse, else 1.
float TrailFade(uint32_t bufferIndex, uint32_t cursor);

// Builds the primitives through the builder (which has its geometry and command buffer).
void BuildTrailPrimitives(const TrailsRendererJobData& job, ImmediatePrimitiveBuilder* builder);

// The job body: a builder over the borrowed scratch buffer, writing into the job's geometry.
void TrailsRendererJobEntry(uintptr_t a0, uintptr_t data, uintptr_t size, uintptr_t a3);

// Declares and adds "TrailsRenderer" with the job data.
void LaunchTrailsRenderer(Ot::Jobs::JobManager& jobs, Ot::Jobs::JobHandle* out, TrailsRendererJobData* data);
