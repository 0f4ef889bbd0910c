/*
 * Checks the effect context's life from the building of its interface slots, through BeginFrame,
 * LaunchRenderer, PublishLights and Draw, to Shutdown. The fixture's job manager has no workers,
 * so a queued job stays pending until RunJobs is called or a wait runs it, which lets a test look
 * at the context between a launch and its job. Slots are read straight out of the parameter block
 * by reference. Some tests swap module 27's execute function in the shared QuonModuleTable and
 * hand it data through globals; the fixture's TearDown resets the table, so a swap does not reach
 * the next test.
 */
#include "effects/lighting/light_list_test_support.h"
#include "effects/quon_context.h"
#include "effects/environment/dynamic_lighting_setup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/jobs/job_scheduler.h"
#include "effects/quon_context_test_support.h"

namespace quon_context_tests
{
using namespace QuonRuntime;

const KoMathVPU::Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// The combined Tausworthe step written out for one lane, as a check of the slot's generator.
uint32_t ReferenceStep(uint32_t z[4])
{
    // The masks clear the low 1, 3, 4 and 7 bits of the four components before the left shift.
    // They are the same constants the slot is expected to hold in its own masks. The state is
    // updated in place, so each call moves the lane on by one draw.
    z[0] = ((z[0] & 0xFFFFFFFEu) << 18) ^ (((z[0] << 6) ^ z[0]) >> 13);
    z[1] = ((z[1] & 0xFFFFFFF8u) << 2) ^ (((z[1] << 2) ^ z[1]) >> 27);
    z[2] = ((z[2] & 0xFFFFFFF0u) << 7) ^ (((z[2] << 13) ^ z[2]) >> 21);
    z[3] = ((z[3] & 0xFFFFFF80u) << 13) ^ (((z[3] << 3) ^ z[3]) >> 12);
    return z[0] ^ z[1] ^ z[2] ^ z[3];
}

using InterfaceSet = QuonContextFixture;

TEST_F(InterfaceSet, SlotsAreFoundInitialisedAndMarkedChanged)
{
    // A slot reference packs the byte offset in the data into the low 17 bits and the change bit's
    // number above them, so SimInterface is 688 with bit 2, or 688 + 262144 = 262832 as one
    // number.
    EXPECT_EQ(context->renderInterfaceSlot, 0u | (1u << 17));
    EXPECT_EQ(context->simInterfaceSlot, 688u | (2u << 17));
    EXPECT_EQ(context->triCacheSlot, 816u | (3u << 17));
    EXPECT_EQ(context->lightManagerSlot, 4064u | (4u << 17));
    // Change bits 1 to 6, one per slot.
    EXPECT_EQ(ReadU32(context->parameterBlock + 4), 0x7Eu);
    // The simulation values: the camera rows without a position, 1.0 in the last float only.
    const auto* sim = Slot<SimInterface>(context->simInterfaceSlot);
    // An identity whose last element is 0 rather than 1, so the fourth row adds up to nothing at
    // all. The render interface's camera and view start out the same way, while its projection and
    // pass matrices are full identities.
    const float simRows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ((&sim->camera.rows[r].x)[c], simRows[r][c]) << r << c;
    // Copied out in a fixed order so that one loop can compare them; the index printed on a
    // failure is the place in this list.
    const float simFloats[5] = {sim->speed, sim->delta, sim->timeOfDay, sim->lightSwitch, sim->last};
    const float expectedSim[5] = {0, 0, 0, 0, 1.0f};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(simFloats[i], expectedSim[i]) << i;
    EXPECT_EQ(sim->wind.x, 0.0f);
    EXPECT_EQ(sim->participants + sim->cutscene + sim->environmentByte, 0);
    const auto* ri = Slot<QuonRenderInterface>(context->renderInterfaceSlot);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_EQ((&ri->camera.rows[r].x)[c], simRows[r][c]) << r << c;
            EXPECT_EQ((&ri->view.rows[r].x)[c], simRows[r][c]) << r << c;
            EXPECT_EQ((&ri->projection.rows[r].x)[c], r == c ? 1.0f : 0.0f) << r << c;
            EXPECT_EQ((&ri->passMatrices[3].rows[r].x)[c], r == c ? 1.0f : 0.0f) << r << c;
        }
    EXPECT_EQ(ri->ones.y, 1.0f);
    // White ambient is 1 in each of the four components, hence a sum of 4.
    EXPECT_EQ(ri->ambient.x + ri->ambient.y + ri->ambient.z + ri->ambient.w, 4.0f);
    EXPECT_EQ(ri->frustum[7].w, 0.0f);
    const float riFloats[6] = {ri->renderValue, ri->nearClip,    ri->farClip,
                               ri->cameraSpeed, ri->cameraValue, ri->saturation};
    const float expectedRi[6] = {1.0f, 0, 1.0f, 0, 1.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(riFloats[i], expectedRi[i]) << i;
    // The block's first 16 bits give the distance from its start to the data, and slot offsets
    // count from there. 4768 and 4592 below are the offsets InterfaceSetParameters gives Bindings
    // and Random, so they have to change together with that layout.
    const uint8_t* data = context->parameterBlock + ReadU16(context->parameterBlock);
    const auto* bindings = reinterpret_cast<const QuonBindings*>(data + 4768);
    for (float v : bindings->values)
        EXPECT_EQ(v, 1.0f);
    // The accessor has to hand out the slot's own array, not a copy of it.
    EXPECT_EQ(context->GetBindings(), bindings->values);
    const auto* random = reinterpret_cast<const QuonRandom*>(data + 4592);
    // A second generator seeded the same way supplies the starting state, from which the expected
    // numbers are worked out independently.
    QuonRandom seeded;
    seeded.Seed();
    const uint32_t masks[4] = {0xFFFFFFFEu, 0xFFFFFFF8u, 0xFFFFFFF0u, 0xFFFFFF80u};
    for (uint32_t lane = 0; lane < 4; ++lane)
    {
        uint32_t z[4] = {seeded.z[0][lane], seeded.z[1][lane], seeded.z[2][lane], seeded.z[3][lane]};
        ReferenceStep(z);
        // The first step's result is dropped and the second's is kept, because building the set is
        // expected to draw twice. The state z compared below is therefore the one after two steps.
        const uint32_t out = ReferenceStep(z);
        // Drawn twice; the halves converted apart land on the same float as the whole.
        EXPECT_EQ(random->output[lane], float(double(out) / 4294967296.0)) << lane;
        // After the build both fields hold the second draw.
        EXPECT_EQ(random->previous[lane], random->output[lane]) << lane;
        // This is 1 / 2^32, which turns a 32-bit draw into a fraction: 0x80000000 becomes 0.5.
        EXPECT_EQ(random->scale[lane], 2.3283064e-10f) << lane;
        for (uint32_t c = 0; c < 4; ++c)
        {
            EXPECT_EQ(random->z[c][lane], z[c]);
            EXPECT_EQ(random->masks[c][lane], masks[c]);
        }
    }
    EXPECT_EQ(context->listedSurfaces, 0u);
}

// An unusable slot does not make the build fail. Its reference becomes kQuonNoSlot, and the slots
// that do fit are kept.
TEST(QuonInterfaceSet, AMissingSlotOrOneOutsideTheBlockIsNotKept)
{
    QuonDataBuilder b;
    // SimInterface would run 16 bytes past the data block; LightManager is misaligned.
    b.parameters = {{"SimInterface", 6, 848}, {"LightManager", 14, 4}, {"RenderInterface", 7, 272}};
    // With 960 bytes of data, SimInterface's 128 bytes from 848 would end at 976. RenderInterface
    // from 272, with the 688 bytes the full layout gives it, ends exactly at 960 and is accepted.
    // LightManager at 4 would fit by size, so its alignment alone rules it out, and TriCache is
    // not declared.
    b.dataSize = 960;
    const std::vector<uint8_t> global = b.BuildGlobal();
    jobs_test::RecordingAllocator heap;
    auto context = std::make_unique<QuonContext>();
    ASSERT_TRUE(context->BuildInterfaceSet(&heap, QuonData{global.data(), uint32_t(global.size())}));
    EXPECT_EQ(context->simInterfaceSlot, kQuonNoSlot);
    EXPECT_EQ(context->lightManagerSlot, kQuonNoSlot);
    EXPECT_EQ(context->triCacheSlot, kQuonNoSlot);
    // Declared without a change bit, so the reference is the bare offset.
    EXPECT_EQ(context->renderInterfaceSlot, 272u);
    // No slot gives a null address, so a caller can test the pointer instead of the reference.
    EXPECT_EQ(context->SlotAddress(kQuonNoSlot), nullptr);
    context->Shutdown();
    EXPECT_EQ(heap.Outstanding(), 0);
}

TEST(QuonInterfaceSet, AllocationFailureKeepsNothing)
{
    const std::vector<uint8_t> global = InterfaceSetParameters();
    // Each of the first four allocations is made to fail in turn. Every one has to fail the whole
    // build.
    for (int64_t failAt = 0; failAt < 4; ++failAt)
    {
        jobs_test::RecordingAllocator heap;
        heap.FailAt(failAt);
        auto context = std::make_unique<QuonContext>();
        EXPECT_FALSE(context->BuildInterfaceSet(&heap, QuonData{global.data(), uint32_t(global.size())}));
        // Counted while the context still exists and without a Shutdown, so the build itself has
        // to give back whatever it obtained before the failure.
        EXPECT_EQ(heap.Outstanding(), 0) << failAt;
    }
}

using BeginFrame = QuonContextFixture;

TEST_F(BeginFrame, SimInterfaceTakesWindSpeedAndCounts)
{
    QuonFrameInput frame;
    // The wind is a function of time alone here. At 10 s the x sum is 1.25 sin 1.8 + 0.75 sin 2.5,
    // about 1.67, and the z sum is 0.75 sin 2.3 + 1.25 sin 1.3, about 1.76.
    frame.time = 10.0f;
    frame.delta = 0.5f;
    frame.timeOfDay = 13.5f;
    frame.environment.cameraSpeedMph = 100.0f;
    frame.participants = 6;
    frame.cutscenePlaying = true;
    frame.environment.environmentByte = 3;
    frame.environment.lightSwitchFactor = 0.25f;
    frame.environment.environmentScalar = 0.625f;
    frame.environment.environmentVector = {0.5f, 1.5f, 2.5f, 3.5f};
    // BeginFrame writes these values itself. They are read below while the simulation job is still
    // queued.
    context->BeginFrame(frame);
    const auto* sim = Slot<SimInterface>(context->simInterfaceSlot);
    const float x = 1.25f * std::sin(0.18f * 10.0f) + 0.75f * std::sin(0.25f * 10.0f);
    const float z = 0.75f * std::sin(0.23f * 10.0f) + 1.25f * std::sin(0.13f * 10.0f);
    EXPECT_FLOAT_EQ(sim->wind.x, x);
    EXPECT_EQ(sim->wind.y, 0.0f);
    EXPECT_FLOAT_EQ(sim->wind.z, z);
    // The fourth component repeats x.
    EXPECT_FLOAT_EQ(sim->wind.w, x);
    // Miles per hour become metres per second: 100 * 0.44704 = 44.704.
    EXPECT_FLOAT_EQ(sim->speed, 44.704f);
    EXPECT_EQ(sim->delta, 0.5f);
    EXPECT_EQ(sim->timeOfDay, 13.5f);
    EXPECT_EQ(sim->lightSwitch, 0.25f);
    EXPECT_EQ(sim->last, 0.625f);
    EXPECT_EQ(sim->environment.x, 0.5f);
    EXPECT_EQ(sim->environment.w, 3.5f);
    EXPECT_EQ(sim->participants, 6);
    EXPECT_EQ(sim->cutscene, 1);
    EXPECT_EQ(sim->environmentByte, 3);
    EXPECT_TRUE(context->quonJob.IsValid());
    // Beginning a frame queues the simulation alone; the renderer is queued by LaunchRenderer.
    EXPECT_EQ(RunJobs(), 1);
}

TEST_F(BeginFrame, CameraSpeedOnlyWhenTheDeltaIsAboveZero)
{
    RenderCamera camera{};
    camera.InitializeDefault();
    const KoMathVPU::Vector4 eye0 = {0, 0, 0, 1}, eye1 = {0, 0, 10, 1}, up = {0, 1, 0, 0},
                             target = {0, 0, 100, 1};
    camera.LookAt(eye0, up, target);
    QuonFrameInput frame;
    frame.camera = &camera;
    frame.delta = 0.5f;
    // The first frame gives the context a camera position to measure the next one from.
    context->BeginFrame(frame);
    RunJobs();
    camera.LookAt(eye1, up, target);
    context->BeginFrame(frame);
    RunJobs();
    const auto* ri = Slot<QuonRenderInterface>(context->renderInterfaceSlot);
    EXPECT_NEAR(ri->camera.rows[3].z, 10.0f, 1e-4f);
    // The eye went from z = 0 to z = 10 in 0.5 s, which is 20 per second.
    EXPECT_NEAR(ri->cameraSpeed, 20.0f, 1e-3f);
    // BeginFrame leaves -1 here, and LaunchRenderer later puts its own scale in its place.
    EXPECT_EQ(ri->renderValue, -1.0f);
    EXPECT_EQ(ri->scratchSize, 32768u);
    EXPECT_EQ(ri->photoMode, 0) << "a frame is not in photo mode unless game logic says so";
    EXPECT_EQ(ri->renderFlag, 0);
    EXPECT_EQ(ri->nearClip, camera.nearPlane);
    EXPECT_EQ(ri->farClip, camera.farPlane);
    // A zero delta keeps the last speed even though the camera moved.
    camera.LookAt(eye0, up, target);
    // Dividing the movement by this delta would have no finite result, so the speed has to stay as
    // it was.
    frame.delta = 0.0f;
    context->BeginFrame(frame);
    RunJobs();
    EXPECT_NEAR(ri->cameraSpeed, 20.0f, 1e-3f);

    // Off the axes: looking along (0.6, 0.8, 0) from (2, 5, 1), then 5 m along that and 3 m
    // sideways (0.8, -0.6, 0): only the 5 m along the view count, over 0.25 s.
    const KoMathVPU::Vector4 start = {2, 5, 1, 1}, ahead = {0.6f, 0.8f, 0, 0}, side = {0.8f, -0.6f, 0, 0};
    const KoMathVPU::Vector4 zUp = {0, 0, 1, 0};
    auto at = [](const KoMathVPU::Vector4& p, const KoMathVPU::Vector4& d, float s) {
        return KoMathVPU::Vector4{p.x + d.x * s, p.y + d.y * s, p.z + d.z * s, 1};
    };
    frame.delta = 0.25f;
    camera.LookAt(start, zUp, at(start, ahead, 100));
    // This frame only brings the stored position to `start`. The speed it yields comes from the
    // jump away from the origin and is not checked.
    context->BeginFrame(frame);
    RunJobs();
    // The camera goes from (2, 5, 1) to (2 + 3 + 2.4, 5 + 4 - 1.8, 1) = (7.4, 8.2, 1). That is
    // 5.83 m in a straight line, or 23.3 per second, so the expected 5 / 0.25 = 20 tells the speed
    // along the view from the plain distance.
    const KoMathVPU::Vector4 moved = at(at(start, ahead, 5), side, 3);
    camera.LookAt(moved, zUp, at(moved, ahead, 100));
    context->BeginFrame(frame);
    RunJobs();
    EXPECT_NEAR(ri->cameraSpeed, 20.0f, 1e-2f);

    // The effects cull against this frame's camera: its matrices and its planes, four-wide.
    KoMathVPU::Vector4 planes[8];
    camera.GetFrustumPlanes(planes);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(ri->frustum[i].x, planes[i].x) << "vector " << i;
        EXPECT_EQ(ri->frustum[i].y, planes[i].y) << "vector " << i;
        EXPECT_EQ(ri->frustum[i].z, planes[i].z) << "vector " << i;
        EXPECT_EQ(ri->frustum[i].w, planes[i].w) << "vector " << i;
    }
    EXPECT_NE(planes[3].x, 0.0f) << "the camera stands off the origin";
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(ri->view.rows[r].x, camera.view.rows[r].x);
        EXPECT_EQ(ri->view.rows[r].w, camera.view.rows[r].w);
        EXPECT_EQ(ri->projection.rows[r].z, camera.projection.rows[r].z);
    }
}

// The renderer's screen scale is the frame camera's projection scales across and up, so that a
// particle's radius over its distance comes out as long on the screen either way; a frame
// without a camera keeps the identity's 1 and 1.
TEST_F(BeginFrame, TheRenderersScreenScaleIsTheProjectionsScaleAcrossAndUp)
{
    struct Case
    {
        // A null `set` stands for a frame without a camera. The case without one comes first,
        // while the context they share has not yet been given any camera.
        const char* name;
        void (*set)(RenderCamera&);
        float across, up;
    };
    const Case cases[] = {
        {"no camera", nullptr, 1.0f, 1.0f},
        {"the default 90 degrees at 16:9", [](RenderCamera& c) { c.InitializeDefault(); }, 0.5625f, 1.0f},
        // 60 degrees up at 4:3: 1 / tan 30 degrees up, that over 4/3 across.
        {"60 degrees at 4:3", [](RenderCamera& c) { c.Initialize(1.0471976f, 4.0f / 3.0f, 0.5f, 800.0f); },
         1.2990381f, 1.7320508f},
        {"an orthographic 40 by 25",
         [](RenderCamera& c)
         {
             c.Initialize(1.0f, 1.6f, 1.0f, 300.0f);
             // The scales are 1 / 40 = 0.025 across and 1 / 25 = 0.04 up, whatever field of view
             // Initialize was given.
             c.SetOrthographic(40.0f, 25.0f);
         },
         0.025f, 0.04f},
    };
    const auto* ri = Slot<QuonRenderInterface>(context->renderInterfaceSlot);
    ASSERT_NE(ri, nullptr);
    for (const Case& c : cases)
    {
        RenderCamera view{};
        QuonFrameInput frame;
        if (c.set != nullptr)
        {
            c.set(view);
            frame.camera = &view;
        }
        context->BeginFrame(frame);
        RunJobs();
        // LaunchRenderer has to run before the scale is read, so a begun frame alone would not be
        // enough here.
        const uint32_t targets[3] = {};
        context->LaunchRenderer(0, targets, output.data(), QuonCameraBlock{}, 0, 0, nullptr, 1.0f);
        RunJobs();
        EXPECT_NEAR(ri->ones.x, c.across, 1e-6f) << c.name;
        EXPECT_NEAR(ri->ones.y, c.up, 1e-6f) << c.name;
        EXPECT_EQ(ri->ones.z, 1.0f) << c.name;
        EXPECT_EQ(ri->ones.w, 1.0f) << c.name;
    }
}

// 144 descriptors cut the instance memory: 143 blocks and the free rest.
TEST_F(BeginFrame, ListsSurfacesFirstThenEmitters)
{
    const QuonData data = AddSmallEffect(77);
    // The 16 surface records and 127 emitter records are all filled, which makes the 143 entries
    // expected in the frame's list.
    for (QuonInstanceRecord* set : {context->surfaces, context->emitters})
        for (uint32_t i = 0; i < (set == context->surfaces ? 16u : 127u); ++i)
            ASSERT_TRUE(Start(&set[i], data, 77)) << i;
    // The emitter records stay alive only while their table records are.
    std::vector<EffectEmitterRecord> records(128);
    for (EffectEmitterRecord& r : records)
    {
        // State 3 keeps UpdateEmitters from releasing the instance. Kind 9 also makes FindSlots
        // refuse, so a record whose emitter has no instance does not start one.
        r.state = 3;
        r.kind = 9; // no slots to write
    }
    QuonFrameInput frame;
    frame.emitters = records.data();
    context->BeginFrame(frame);
    EXPECT_EQ(context->quonData.count, 143u);
    // The number of surfaces marks where the emitters begin: entries 0 to 15 are surfaces, and
    // entry 16 + i is emitter i, up to 16 + 126 = 142.
    EXPECT_EQ(context->listedSurfaces, 16u);
    EXPECT_EQ(context->quonData.instances[0], context->surfaces[0].block.address);
    EXPECT_EQ(context->quonData.instances[16], context->emitters[0].block.address);
    EXPECT_EQ(context->quonData.instances[142], context->emitters[126].block.address);
    EXPECT_EQ(context->quonData.sizes[0], context->surfaces[0].block.block->size);
    EXPECT_EQ(context->rendererData.count, 143u);
    // The simulation's data refers to the context's own status array, so what the job reports
    // lands where the context reads it.
    EXPECT_EQ(context->quonData.status, context->status);
    RunJobs();
}

// Takes the place of module 27, the small effect's update module, so that the reported status is
// set by the test and not by the age of any particle.
bool AliveModule(uint8_t*, QuonModuleContext*)
{
    return true;
}

using Release = QuonContextFixture;

// The frame's emitter records, asking the emitter in the first slot (state 3, kind 9) to run.
struct FirstEmitterRunning
{
    // The frame points into this object's own vector, so a copy's frame would still refer to the
    // first object's records. The other 127 records keep state 0, which makes UpdateEmitters
    // release any instance standing at their index.
    FirstEmitterRunning()
    {
        records[0].state = 3;
        records[0].kind = 9;
        frame.emitters = records.data();
    }
    std::vector<EffectEmitterRecord> records = std::vector<EffectEmitterRecord>(128);
    QuonFrameInput frame;
};

// One status value is read differently by the two groups: a surface lives on bit 1 and an emitter
// on bit 0. With status 1 the surface therefore ends and the emitter goes on.
TEST_F(Release, StatusBitsDecideWhichInstancesEnd)
{
    const QuonData data = AddSmallEffect(5);
    ASSERT_TRUE(Start(&context->surfaces[0], data, 5, "SurfaceFx"));
    ASSERT_TRUE(Start(&context->emitters[0], data, 5));
    FirstEmitterRunning running;
    const QuonFrameInput& frame = running.frame;
    // UpdateAge reports true with its entry bit set: status 1 (bit 0 only) for both instances.
    QuonModuleTable[27].execute = AliveModule;
    RunFrame(frame);
    EXPECT_FALSE(context->surfaces[0].HasInstance()); // bit 1 clear
    // The identity is cleared along with the instance.
    EXPECT_EQ(context->surfaces[0].identity, kQuonNoSlot);
    EXPECT_TRUE(context->emitters[0].HasInstance()); // bit 0 set
    // With nothing reporting alive the emitter goes too.
    QuonModuleTable[27].execute = [](uint8_t*, QuonModuleContext*) { return false; };
    RunFrame(frame);
    EXPECT_FALSE(context->emitters[0].HasInstance());
    // With both instances gone, the first block spans the whole instance memory again, so the
    // released blocks have been joined back into one.
    EXPECT_EQ(context->allocator.First()->size, QuonContext::kInstanceBytes);
}

// The simulation and the renderer go as jobs of the first priority on every worker, the renderer
// after the simulation; the renderer's record holds what its caller handed it, whole.
TEST_F(InterfaceSet, TheStepsAreFirstPriorityJobsAndTheRendererKeepsWhatItWasHanded)
{
    context->BeginFrame(QuonFrameInput{});
    ASSERT_TRUE(context->quonJob.IsValid());
    const auto* simulation = context->quonJob.Record();
    EXPECT_EQ(simulation->priority, 0);
    // 63 sets bits 0 to 5, the same mask RunJobs hands to RunOneJob.
    EXPECT_EQ(simulation->affinity, 63);
    // Every matrix row, value and word gets a number derived from its index, so an entry copied to
    // the wrong place or left out shows up in the comparisons below.
    QuonCameraBlock camera{};
    for (uint32_t m = 0; m < 4; ++m)
    {
        for (uint32_t r = 0; r < 4; ++r)
            camera.matrices[m].rows[r] = {float(m), float(r), 0.5f, 2.0f};
        camera.values[m] = 0.25f * float(m + 1);
    }
    uint32_t viewState[QuonContext::kViewStateWords];
    for (uint32_t i = 0; i < QuonContext::kViewStateWords; ++i)
        viewState[i] = 0x100u + i;
    const uint32_t targets[3] = {0x3000, 0x4000, 0x5000};
    EXPECT_FALSE(context->quonJob.IsDone()) << "no worker has taken the simulation";
    // The launch waits for the simulation. As there are no workers, helpWhileWaiting makes that
    // wait run the job on this thread.
    context->LaunchRenderer(0, targets, nullptr, camera, 0x11111111u, 0x22222222u, viewState, 0.5f);
    EXPECT_TRUE(context->quonJob.IsDone()) << "the launch finishes the simulation first";
    ASSERT_TRUE(context->rendererJob.IsValid());
    const auto* renderer = context->rendererJob.Record();
    EXPECT_EQ(renderer->priority, 0);
    EXPECT_EQ(renderer->affinity, 63);
    EXPECT_FALSE(context->rendererJob.IsDone()) << "queued for a worker, not run by the launch";
    EXPECT_EQ(RunJobs(), 1) << "the renderer alone is left";
    // The record is read after the job has run and still holds the handed values.
    const QuonContext::RendererJobData& d = context->rendererData;
    EXPECT_EQ(d.callerWords[0], 0x11111111u);
    EXPECT_EQ(d.callerWords[1], 0x22222222u);
    EXPECT_EQ(d.scale, 0.5f);
    for (uint32_t i = 0; i < QuonContext::kViewStateWords; ++i)
        EXPECT_EQ(d.viewState[i], 0x100u + i) << i;
    for (uint32_t m = 0; m < 4; ++m)
    {
        EXPECT_EQ(d.cameraBlock.values[m], 0.25f * float(m + 1)) << m;
        for (uint32_t r = 0; r < 4; ++r)
        {
            EXPECT_EQ(d.cameraBlock.matrices[m].rows[r].x, float(m)) << m << r;
            EXPECT_EQ(d.cameraBlock.matrices[m].rows[r].y, float(r)) << m << r;
        }
    }
    EXPECT_TRUE(context->rendererJob.IsDone());
}

// The simulation step reads the render interface as the frame's begin left it. The renderer's
// launch writes its own values there (the colour scale, the pass values, the ambient), so it
// waits for a simulation that has not run yet: on a busy machine the worker may take the
// simulation only after the collation has come to the renderer.
std::vector<float> g_renderValuesSeen;
// A module function receives just the instance bytes and a module context, so the render interface
// to look at and the values seen travel through globals.
const QuonRenderInterface* g_renderInterface = nullptr;
bool RecordRenderValue(uint8_t*, QuonModuleContext*)
{
    // Two entries are added for each run: first the scale, then the first pass value.
    g_renderValuesSeen.push_back(g_renderInterface->renderValue);
    g_renderValuesSeen.push_back(g_renderInterface->passValues[0]);
    return true;
}

TEST_F(Release, TheRendererLaunchedBeforeTheSimulationRanLeavesItTheFramesOwnValues)
{
    ASSERT_TRUE(Start(&context->emitters[0], AddSmallEffect(5), 5));
    FirstEmitterRunning running;
    const QuonFrameInput& frame = running.frame;
    g_renderInterface = Slot<QuonRenderInterface>(context->renderInterfaceSlot);
    ASSERT_NE(g_renderInterface, nullptr);
    // Globals outlive a test, so entries from an earlier run in the same process have to go first.
    g_renderValuesSeen.clear();
    QuonModuleTable[27].execute = RecordRenderValue;
    QuonCameraBlock block{};
    // LaunchRenderer copies this to passValues[0]. It differs from the zero BeginFrame leaves, so
    // the two writers can be told apart.
    block.values[0] = 0.75f;
    for (int pass = 0; pass < 2; ++pass)
    {
        context->BeginFrame(frame);
        // No worker has taken the simulation yet.
        ASSERT_FALSE(context->quonJob.IsDone());
        const uint32_t targets[3] = {};
        context->LaunchRenderer(0, targets, output.data(), block, 0, 0, nullptr, 0.5f);
        RunJobs();
        context->Draw(nullptr, nullptr, 0, camera, block, 1.0f, 1.0f, QuonMeshBatchDrawer{}, nullptr);
        EXPECT_EQ(g_renderInterface->renderValue, 0.5f) << "the renderer's own scale, once it has run";
        EXPECT_EQ(g_renderInterface->passValues[0], 0.75f);
    }
    // Each frame's simulation saw the begin's -1 and zero pass value, the second frame's too
    // (after a frame whose renderer had written its values).
    EXPECT_EQ(g_renderValuesSeen, (std::vector<float>{-1.0f, 0.0f, -1.0f, 0.0f}));
}

TEST_F(Release, PublishLightsAddsAtMostSixteenWithIntensityOne)
{
    // The simulation is finished before the lights are filled in by hand. PublishLights would
    // otherwise run it in between, and it is the simulation that owns this slot.
    context->BeginFrame(QuonFrameInput{});
    RunJobs();
    auto* lights = Slot<LightManager>(context->lightManagerSlot);
    // More than the 16 entries filled below, so publishing has to cut the count down.
    lights->count = 20;
    for (uint32_t i = 0; i < 16; ++i)
        lights->lights[i] = {{float(i), 2, 3, 7.5f}, {0.5f, 0.25f, 0.125f, 3.0f + float(i)}};
    auto lights2 = std::make_unique<StartedLightList>();
    lights2->list.BeginView(kLightViewMain, {0, 0, 0, 1});
    context->PublishLights(&lights2->list);
    // The view is closed before its list is read, which is why `open` is expected to be 0.
    lights2->list.EndView(kLightViewMain);
    const LightList<PointLightRecord>& main = lights2->list.pointLists[kLightViewMain];
    EXPECT_EQ(main.count, 16u);
    EXPECT_EQ(main.open, 0);
    EXPECT_EQ(lights2->list.copLists[kLightViewMain].count, 0u);
    // Colour with alpha 1 at intensity 1, the entry's attenuation in w, both flags clear.
    const PointLightRecord& last = main.records[15];
    EXPECT_EQ(last.position.x, 15.0f);
    EXPECT_EQ(last.position.y, 2.0f);
    EXPECT_EQ(last.position.z, 3.0f);
    EXPECT_EQ(last.colour.x, 0.5f);
    EXPECT_EQ(last.colour.y, 0.25f);
    EXPECT_EQ(last.colour.z, 0.125f);
    EXPECT_EQ(last.colour.w, 18.0f);
    EXPECT_EQ(last.specular, 0);
    EXPECT_EQ(last.priority, 0);
}

// The lights are the simulation's to write: publishing them finishes a simulation that no worker
// has taken yet, so the frame's lights are the ones published.
LightManager* g_simulationLights = nullptr;
// Writes its light from within the simulation job, so the slot has this light only once that job
// has run.
bool SubmitOneLight(uint8_t*, QuonModuleContext*)
{
    g_simulationLights->count = 1;
    g_simulationLights->lights[0] = {{-3.5f, 1.25f, 4.0f, 9.0f}, {0.8f, 0.6f, 0.3f, 0.06f}};
    return true;
}

TEST_F(Release, PublishingTheLightsWaitsForTheSimulationThatMakesThem)
{
    ASSERT_TRUE(Start(&context->emitters[0], AddSmallEffect(5), 5));
    FirstEmitterRunning running;
    g_simulationLights = Slot<LightManager>(context->lightManagerSlot);
    ASSERT_NE(g_simulationLights, nullptr);
    QuonModuleTable[27].execute = SubmitOneLight;
    context->BeginFrame(running.frame);
    ASSERT_FALSE(context->quonJob.IsDone()) << "no worker has taken the simulation";
    auto lights = std::make_unique<StartedLightList>();
    lights->list.BeginView(kLightViewMain, {0, 0, 0, 1});
    // Nothing has called RunJobs, so only a wait inside this call can have run the module. Without
    // it the light checked below would not be in the list.
    context->PublishLights(&lights->list);
    lights->list.EndView(kLightViewMain);
    EXPECT_TRUE(context->quonJob.IsDone());
    const LightList<PointLightRecord>& main = lights->list.pointLists[kLightViewMain];
    ASSERT_EQ(main.count, 1u);
    EXPECT_EQ(main.records[0].position.x, -3.5f);
    EXPECT_EQ(main.records[0].position.y, 1.25f);
    EXPECT_EQ(main.records[0].position.z, 4.0f);
    EXPECT_EQ(main.records[0].colour.y, 0.6f);
    EXPECT_EQ(main.records[0].colour.w, 0.06f);
}

TEST_F(Release, TheRenderJobLightsTheParticlesWithTheEnvironmentsAmbient)
{
    // The light is added between Reset and BuildIrradianceMatrices, since the matrices are built
    // from the lights the setup holds.
    DynamicLightingSetup setup{};
    setup.Reset();
    setup.AddDirectionalLight({0.6f, 0.3f, 0.1f, 0}, {0, -1, 0, 0});
    setup.BuildIrradianceMatrices();
    const float weights[13] = {};
    // The context keeps plain pointers to the setup and the weights, so both have to live until
    // the frames using them are over.
    context->ambientLighting.irradiance = &setup;
    context->ambientLighting.direction = {0, 1, 0, 0};
    context->frameWeights = weights;
    RunFrame(QuonFrameInput{});
    const auto* ri = Slot<QuonRenderInterface>(context->renderInterfaceSlot);
    KoMathVPU::Vector4 expected{};
    // The expected value comes from the same function, so this shows that the renderer passes on
    // the context's lighting and weights; it does not check the formula.
    RenderInterface::ComputeAmbient(&expected, context->ambientLighting, weights);
    EXPECT_EQ(ri->ambient.x, expected.x);
    EXPECT_EQ(ri->ambient.z, expected.z);
    // The light's red is 0.6 and its blue 0.1, whereas white would make the two equal.
    EXPECT_LT(ri->ambient.z, ri->ambient.x) << "lit by the environment, not white";
    // Without the environment's lighting: white again.
    context->ambientLighting.irradiance = nullptr;
    RunFrame(QuonFrameInput{});
    EXPECT_EQ(ri->ambient.x, 1.0f);
    EXPECT_EQ(ri->ambient.z, 1.0f);
}

// TearDown calls Shutdown once more on the same context, so a second call has to find nothing left
// to free.
TEST_F(Release, ShutdownReleasesEveryInstanceAndFreesTheBuffers)
{
    ASSERT_TRUE(Start(&context->emitters[3], AddSmallEffect(5), 5));
    EXPECT_TRUE(context->Shutdown());
    EXPECT_FALSE(context->emitters[3].HasInstance());
    EXPECT_EQ(context->parameterBlock, nullptr);
    EXPECT_EQ(heap.Outstanding(), 0);
}
} // namespace quon_context_tests
