#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effects/quon_context_test_support.h"
#include "effects/quon_render_test_support.h"

namespace quon_render_job_tests
{
using namespace quon_render_test_support;

// The render step as the graphics module drives it: the context's interface set and jobs, a
// sprite effect in an emitter record, the renderer job filling the list over the output block.
class RenderJob : public QuonRenderTest
{
protected:
    void SetUp() override
    {
        QuonRenderTest::SetUp();
        JobSchedulerParameters p{};
        p.allocator = &jobAllocator;
        ASSERT_NE(jobs.CreateScheduler(p), nullptr);
        context = std::make_unique<QuonContext>();
        context->jobs = &jobs;
        global = InterfaceSetParameters();
        ASSERT_TRUE(context->BuildInterfaceSet(&arena, QuonData{global.data(), uint32_t(global.size())}));
    }
    void TearDown() override
    {
        while (jobs.RunOneJob(63))
        {
        }
        context->Shutdown();
        context.reset();
        jobs.Shutdown();
        QuonRenderTest::TearDown();
    }

    jobs_test::RecordingAllocator jobAllocator;
    Ot::Jobs::JobManager jobs;
    std::unique_ptr<QuonContext> context;
    std::vector<uint8_t> global;
};

TEST_F(RenderJob, TheRendererJobFillsTheListThatDrawHandsOn)
{
    gGpuCapabilities.depthTextureFormat = 0x5A574152u;
    // RenderSprite with the secondary flag and normal mode 1: pass 6, secondary 34, value 0.75.
    streams = Streams(8);
    g_parameters.assign(48, 0);
    const uint32_t handles[7] = {0,           streams.position, streams.age,   streams.inverseLifetime,
                                 streams.radius, streams.rotation, streams.colour};
    for (uint32_t i = 0; i < 7; ++i)
        Put32(g_parameters, 4 * i, handles[i]);
    g_parameters[29] = 1;
    g_parameters[30] = 1;
    PutFloat(g_parameters, 32, 0.75f);
    PutFloat(g_parameters, 36, 1000.0f);
    Put32(g_parameters, 40, kMaterialResource);
    Put32(g_parameters, 44, kMaterialOffset);

    QuonDataBuilder b;
    QuonDataBuilder::Emitter e;
    e.flags = QuonImage::kFlagChunked;
    e.unit = 8;
    e.render.groups = {{1, 1}};
    e.render.modules = {{47, {0, 0, 0}}};
    b.emitters = {e};
    data = b.BuildEffect();
    g_realCreate = QuonModuleTable[47].create;
    QuonModuleTable[47].create = CreateWithTestParameters;
    const QuonData effect{data.data(), uint32_t(data.size())};
    LinearArena build;
    uint8_t* parameters = context->BeginInstance(effect, &build);
    QuonInstanceRecord& record = context->emitters[3];
    ASSERT_TRUE(context->FinishInstance(&record, effect, parameters, &build, 1, "sprites", 0));
    instance = record.block.address;
    emitter = instance + QuonRuntime::ReadU16(instance + QuonImage::kEmitterTable);

    // Three particles in front of a camera at the origin looking along +z.
    QuonModuleContext emit;
    emit.pool = &context->pool;
    const QuonEmitRange r = QuonRuntime::Emit(&emit, emitter, 3);
    ASSERT_EQ(r.count, 3u);
    for (uint32_t k = 0; k < 3; ++k)
    {
        const Vector4 position = {float(k), 0.5f, 10.0f + float(k), 1.0f}, colour = {1, 1, 1, 1};
        const float age = 0.1f, inverse = 1.0f, radius = 0.5f, rotation = 0.0f;
        uint8_t* block = r.block;
        const uint32_t s = r.first + k;
        std::memcpy(block + streams.position + 16 * s, &position, 16);
        std::memcpy(block + streams.colour + 16 * s, &colour, 16);
        std::memcpy(block + streams.age + 4 * s, &age, 4);
        std::memcpy(block + streams.inverseLifetime + 4 * s, &inverse, 4);
        std::memcpy(block + streams.radius + 4 * s, &radius, 4);
        std::memcpy(block + streams.rotation + 4 * s, &rotation, 4);
    }

    RenderCamera camera{};
    camera.InitializeDefault();
    QuonFrameInput frame;
    frame.camera = &camera;
    context->BeginFrame(frame);
    while (jobs.RunOneJob(63))
    {
    }
    const uint32_t targets[3] = {};
    // The render job's colour scale: half brightness.
    context->LaunchRenderer(uint64_t(arena.Address(&low->builder)), targets, low->output, QuonCameraBlock{}, 0, 0,
                            nullptr, 0.5f);
    while (jobs.RunOneJob(63))
    {
    }
    const EffectPrimitiveList* list = context->rendererData.list;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->primitiveCount, 1u);
    EXPECT_EQ(list->primitives.Get(), reinterpret_cast<const ImmediatePrimitive*>(low->output + 204800));
    EXPECT_EQ(list->meshBatches.Get(), reinterpret_cast<const EffectMeshBatch*>(low->output));
    EXPECT_EQ(list->primitives.Get()[0].vertexCount, 12u);
    EXPECT_EQ(list->primitives.Get()[0].primitive.material.Get(), material);
    EXPECT_EQ(list->passIds[0], 6);
    EXPECT_EQ(list->secondaryIds[0], 34);
    EXPECT_EQ(list->values[0], 0.75f);
    // White particles come out at half brightness (0.5 x 255.9, truncated), their alpha whole.
    const ImmediatePrimitive& sprite = list->primitives.Get()[0];
    for (uint32_t v = 0; v < sprite.vertexCount; ++v)
    {
        uint8_t colour[4];
        std::memcpy(colour,
                    geometry->vertexBuffer->buffer->Data() + (sprite.primitive.baseVertex + v) * kVertexStride + 12,
                    sizeof colour);
        EXPECT_EQ(colour[0], 127) << v;
        EXPECT_EQ(colour[1], 127) << v;
        EXPECT_EQ(colour[2], 127) << v;
        EXPECT_EQ(colour[3], 255) << v;
    }

    // Draw hands the depth-faded sprite (pass 6, fade distance 0.75) the first of its two rasters
    // with the fade constants of the render interface's clip range.
    auto* ri = reinterpret_cast<QuonRenderInterface*>(context->SlotAddress(context->renderInterfaceSlot));
    ASSERT_NE(ri, nullptr);
    ri->nearClip = 0.5f;
    ri->farClip = 1000.5f;
    ASSERT_TRUE(GetShaderConstantRegistry().Register(102, "gDepthFadeConstantsA", 16));
    ASSERT_TRUE(GetShaderConstantRegistry().Register(103, "gDepthFadeConstantsB", 16));
    ASSERT_TRUE(GetShaderConstantRegistry().Register(10, "ViewProjectionModified", 64));
    RenderContext draw{};
    draw.Initialize(&views.commands);
    // The sprite's material draws only at the depth-fade technique (34): the primitive lands in
    // the view slot of its pass id only when it goes at the technique its kind names, not at
    // the default one the call is given.
    shader->techniquePass[0] = kTechniqueNotDrawn;
    shader->techniquePass[34] = 0;
    RenderView view{};
    view.Initialize(&views, &draw, 0, uintptr_t(draw.constants.values), uintptr_t(draw.samplers.values));
    const uint32_t depthRasters[2] = {0x3000, 0x4000};
    // The sprites' corners are in the world: the camera's view-projection places them.
    for (uint32_t r = 0; r < 4; ++r)
        camera.viewProjection.rows[r] = {0.5f + float(r), 1.5f + float(r), 2.5f, float(r == 3)};
    context->Draw(&draw, &view, 0, camera, QuonCameraBlock{}, 1.0f, 1.0f, QuonMeshBatchDrawer{}, depthRasters);
    const auto* placing = reinterpret_cast<const float*>(uintptr_t(draw.constants.values[10]));
    ASSERT_NE(placing, nullptr) << "ViewProjectionModified";
    for (uint32_t r = 0; r < 4; ++r)
    {
        EXPECT_EQ(placing[4 * r], 0.5f + float(r)) << r;
        EXPECT_EQ(placing[4 * r + 1], 1.5f + float(r)) << r;
        EXPECT_EQ(placing[4 * r + 3], float(r == 3)) << r;
    }
    EXPECT_EQ(ListEntryCount(views.buffers[6]), 1u) << "the depth-faded sprite at its technique, in slot 6";
    for (uint32_t slot : {0u, 5u, 7u})
        EXPECT_EQ(ListEntryCount(views.buffers[slot]), 0u) << slot;
    EXPECT_EQ(context->depthFadeSlots, 1u << 6) << "slot 6 holds a depth-faded primitive";
    const auto* a = reinterpret_cast<const float*>(uintptr_t(draw.constants.values[102]));
    const auto* fade = reinterpret_cast<const float*>(uintptr_t(draw.constants.values[103]));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(fade, nullptr);
    // n 0.5, f 1000.5: -2nf / (f - n) = -1.0005, v = 0.75 / -1.0005.
    const float v = 0.75f / -1.0005f;
    EXPECT_FLOAT_EQ(a[0], v * 0.9960938f);
    EXPECT_FLOAT_EQ(a[1], v * 0.0038909914f);
    EXPECT_FLOAT_EQ(a[2], v * 1.5199185e-5f);
    EXPECT_FLOAT_EQ(a[3], v * -1.001f);
    EXPECT_EQ(fade[0], 0.0f);
    EXPECT_EQ(fade[1], 0.0f);
    EXPECT_FLOAT_EQ(fade[2], 1.0f / 0.75f);
    EXPECT_FLOAT_EQ(fade[3], v);
    const auto* binding = reinterpret_cast<const uint32_t*>(uintptr_t(draw.samplers.values[0]));
    ASSERT_NE(binding, nullptr);
    EXPECT_EQ(binding[0], 0x3000u) << "pass 6 reads the first raster";
    EXPECT_NE(binding[1], 0u);
    // The render interface's raster fields are cleared once the primitives are in.
    EXPECT_EQ(ri->depthRasters[0], 0u);
    EXPECT_EQ(ri->depthRasters[1], 0u);

    // Without a fade distance the sprite still goes at the technique its kind names, but nothing
    // of it fades by depth.
    const_cast<EffectPrimitiveList*>(list)->values[0] = 0.0f;
    context->Draw(&draw, &view, 0, camera, QuonCameraBlock{}, 1.0f, 1.0f, QuonMeshBatchDrawer{}, depthRasters);
    EXPECT_EQ(ListEntryCount(views.buffers[6]), 2u);
    EXPECT_EQ(context->depthFadeSlots, 0u);

    // The mesh batches go to the graphics module's drawer, one call each, whole, at the call's
    // technique; a tinted one with its paint colour in the context first.
    struct Drawn
    {
        std::vector<EffectMeshBatch> batches;
        std::vector<uint32_t> techniques;
        std::vector<float> paintRed;
    } drawn;
    const QuonMeshBatchDrawer drawer{
        [](void* owner, RenderContext* c, RenderView*, uint32_t technique, const EffectMeshBatch& batch)
        {
            auto* d = static_cast<Drawn*>(owner);
            d->batches.push_back(batch);
            d->techniques.push_back(technique);
            const auto* paint = reinterpret_cast<const float*>(uintptr_t(c->constants.values[36]));
            d->paintRed.push_back(paint != nullptr ? paint[0] : -1.0f);
            return true;
        },
        &drawn};
    GetShaderConstantRegistry().Register(36, "g_paintColour", 16);
    Vector4 matrices[2][3 * EffectMeshBatch::kInstances];
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t k = 0; k < 3 * EffectMeshBatch::kInstances; ++k)
            matrices[b][k] = {float(b), float(k), 0.5f, 1.0f};
    auto* writable = const_cast<EffectPrimitiveList*>(list);
    QuonMeshBatchSubmit(writable, material, 11, 13, matrices[0]);
    writable->staging.paintColour = {0.25f, 0.5f, 0.75f, 1.0f};
    writable->staging.paintColourFlag = 1;
    QuonMeshBatchSubmit(writable, material, 11, 13, matrices[1]);
    ASSERT_EQ(list->meshBatchCount, 2u);
    context->Draw(&draw, &view, 9, camera, QuonCameraBlock{}, 1.0f, 1.0f, drawer, depthRasters);
    ASSERT_EQ(drawn.batches.size(), 2u);
    for (uint32_t b = 0; b < 2; ++b)
    {
        SCOPED_TRACE(b);
        const EffectMeshBatch& got = drawn.batches[b];
        EXPECT_EQ(drawn.techniques[b], 9u);
        EXPECT_EQ(got.material.Get(), material);
        EXPECT_EQ(got.firstNumber, 11u);
        EXPECT_EQ(got.secondNumber, 13u);
        EXPECT_EQ(got.paintColourFlag, b);
        for (uint32_t k = 0; k < 3 * EffectMeshBatch::kInstances; ++k)
        {
            EXPECT_EQ(got.matrices[k].x, float(b)) << k;
            EXPECT_EQ(got.matrices[k].y, float(k)) << k;
        }
    }
    EXPECT_EQ(drawn.batches[1].paintColour.y, 0.5f);
    EXPECT_EQ(drawn.paintRed[1], 0.25f) << "the tinted batch's colour is in the context as it draws";
    // Without a drawer the batches are skipped, and nothing else changes.
    context->Draw(&draw, &view, 9, camera, QuonCameraBlock{}, 1.0f, 1.0f, QuonMeshBatchDrawer{}, depthRasters);
    EXPECT_EQ(drawn.batches.size(), 2u);

    // The next frame's renderer starts the list afresh.
    context->BeginFrame(frame);
    while (jobs.RunOneJob(63))
    {
    }
    context->LaunchRenderer(uint64_t(arena.Address(&low->builder)), targets, low->output, QuonCameraBlock{}, 0, 0,
                            nullptr, 1.0f);
    while (jobs.RunOneJob(63))
    {
    }
    EXPECT_EQ(context->rendererData.list->primitiveCount, 1u);
}
} // namespace quon_render_job_tests
