/*
 * Drives the render interface module and its published state by hand, with no resource manager and
 * no running job scheduler. The module tests plant resources and set the state field to start
 * Prepare at a chosen stage, then check the stage reached, the import handles and what Shutdown
 * leaves. The state tests follow a frame's hand-over: BeginFrameInput ties the frame to the state,
 * the phase calls publish and withdraw its lists, and TakeState retires handles with nothing
 * behind them.
 */
#include "graphics/render_interface_module.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "effects/quon_context_test_support.h"
#include "effects/quon_render_support.h"
#include "flow/global_load_all_flag.h"
#include "graphics/lamp_pattern.h"

namespace render_interface_tests
{
class RenderInterfaceModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GlobalLoadAllFlag = 0;
        module = std::make_unique<RenderInterfaceModule>();
        module->heap = &heap;
        module->quon.jobs = &jobs; // no scheduler: the effects jobs are not made
    }
    void TearDown() override
    {
        // The module is shut down and destroyed before the count below, so a block still
        // outstanding is one it failed to return.
        module->Shutdown();
        module.reset();
        GlobalLoadAllFlag = 0;
        EXPECT_EQ(heap.Outstanding(), 0);
    }
    // The resources as the acquire list leaves them: global effects whose word 0 names an import
    // table of `imports` numbers, and the global parameters.
    void ResourcesIn(uint32_t imports)
    {
        // 64 zeroed bytes: word 0 at 0, the table at 16, its count at 20, its numbers from 24.
        // With no imports word 0 stays 0, which names nothing inside the resource.
        std::vector<uint8_t> record(64, 0);
        const std::vector<uint8_t> parameters = InterfaceSetParameters();
        module->globalEffects = effects.Add(record, 1);
        uint8_t* data = module->globalEffects.GetData();
        if (imports != 0)
        {
            // Loaded data keeps references in 32 bits, so the address survives the cast only when
            // the resource lies below 4 GiB.
            const uint32_t table = uint32_t(uintptr_t(data + 16));
            std::memcpy(data, &table, 4);
            std::memcpy(data + 20, &imports, 4);
            for (uint32_t i = 0; i < imports; ++i)
            {
                const uint32_t number = 500 + i;
                std::memcpy(data + 24 + 4 * i, &number, 4);
            }
        }
        module->quon.parametersHandle = effects.Add(parameters, 2);
        // Stage 3 with a complete acquire list is where Prepare starts reading the resources, so
        // no request is needed to get there.
        module->state = 3;
        module->acquireList.state = Contract::StateComplete;
    }

    jobs_test::RecordingAllocator heap;
    Ot::Jobs::JobManager jobs;
    LowEffects effects;
    std::unique_ptr<RenderInterfaceModule> module;
};

// With 8-byte pointers the sum is 59280 + 6144 * 2 = 71568 bytes; with 4-byte pointers it would be
// 65424.
TEST(RenderInterfaceModuleWorkspace, ThePassWorkspaceHoldsTheBatcherAndTheWidenedEvaluations)
{
    // Material addresses are 8 bytes here, so the evaluations' budget doubles.
    EXPECT_EQ(RenderInterfaceModule::kPassWorkspaceBytes, 59280u + 6144u * (sizeof(void*) / 4));
}

// SetUp leaves GlobalLoadAllFlag at 0, which holds Prepare at stage 1 with the bundle list still
// idle and empty.
TEST_F(RenderInterfaceModuleTest, NothingIsRequestedBeforeTheGameFlowAllowsIt)
{
    for (int frame = 0; frame < 3; ++frame)
    {
        EXPECT_FALSE(module->Prepare());
        EXPECT_EQ(module->state, 1u);
    }
    EXPECT_EQ(module->bundleList.count, 0);
    EXPECT_EQ(module->bundleList.state, Contract::StateIdle);
    EXPECT_EQ(module->loaded, 0u);
}

TEST_F(RenderInterfaceModuleTest, ABundleThatCannotLoadIsAskedForAgain)
{
    GlobalLoadAllFlag = 1;
    // No resource manager runs: the request fails at once, and the module does not go on to read
    // the resources through empty handles.
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 1u);
    EXPECT_EQ(module->loaded, 0u);
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 1u);
}

// A complete acquire list is not enough on its own: globalEffects is still null here, so Prepare
// holds at stage 3.
TEST_F(RenderInterfaceModuleTest, AnUnfilledGlobalEffectsHandleKeepsWaiting)
{
    module->state = 3;
    module->acquireList.state = Contract::StateComplete;
    EXPECT_FALSE(module->Prepare());
    EXPECT_EQ(module->state, 3u);
    EXPECT_EQ(module->quon.parameterBlock, nullptr);
}

TEST_F(RenderInterfaceModuleTest, AnEmptyImportTableReachesRunningWithoutAThirdWait)
{
    ResourcesIn(0);
    // A made-up time, to show that the slots are reset on the way to running.
    module->trailSlots[5].lastTime = 3.0f;
    EXPECT_TRUE(module->Prepare());
    EXPECT_EQ(module->state, 6u);
    EXPECT_TRUE(module->IsRunning());
    EXPECT_EQ(module->importHandles, nullptr);
    EXPECT_EQ(module->importCount, 0u);
    EXPECT_NE(module->passWorkspace, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(module->passWorkspace) % 16, 0u);
    EXPECT_NE(module->quon.parameterBlock, nullptr);
    EXPECT_EQ(module->trailSlots[5].lastTime, -1.0f);
    EXPECT_EQ(module->trailSlots[5].trail, nullptr);
    EXPECT_TRUE(module->Prepare());
    // Above 6 is no state of its.
    module->state = 7;
    EXPECT_FALSE(module->Prepare());
    module->state = 6;
}

TEST_F(RenderInterfaceModuleTest, ImportsGetOneHandleEachAndOutOfRangeIndicesTheNullHandle)
{
    ResourcesIn(3);
    EXPECT_TRUE(module->Prepare()); // the acquire cannot be posted here: done at once
    EXPECT_EQ(module->importCount, 3u);
    ASSERT_NE(module->importHandles, nullptr);
    // The slot exists but nothing was loaded into it, so an index in range can give a null handle
    // too.
    EXPECT_TRUE(module->GetImportHandle(2).IsNull());
    module->importHandles[1] = module->globalEffects;
    EXPECT_EQ(module->GetImportHandle(1).entry.Get(), module->globalEffects.entry.Get());
    // The count is 3, so 3 is the first index past the table; the largest uint32_t below would
    // pass a comparison made on signed numbers.
    EXPECT_TRUE(module->GetImportHandle(3).IsNull());
    EXPECT_TRUE(module->GetImportHandle(0xFFFFFFFFu).IsNull());
}

// QuonResolveMaterial is a free function taking an import index and a byte offset; it finds
// materials only from the time the module runs until Shutdown.
TEST_F(RenderInterfaceModuleTest, ParticleMaterialsAreFoundThroughTheImportsWhileRunning)
{
    EXPECT_EQ(QuonResolveMaterial(1, 0), nullptr) << "nothing before the module runs";
    ResourcesIn(3);
    ASSERT_TRUE(module->Prepare());
    // A 64-byte resource as import 1: a 48-byte material fits at 16, not at 20 or past the end.
    module->importHandles[1] = module->globalEffects;
    const uint8_t* data = module->globalEffects.GetData();
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(QuonResolveMaterial(1, 16)), data + 16);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(QuonResolveMaterial(1, 0)), data);
    EXPECT_EQ(QuonResolveMaterial(1, 20), nullptr) << "off a record boundary";
    // 32 is a multiple of 16 like the offset accepted above, so the size is what rejects it: 32 +
    // 48 = 80 is past 64.
    EXPECT_EQ(QuonResolveMaterial(1, 32), nullptr) << "past the resource's end";
    // In 32 bits 0xFFFFFFF0 + 48 wraps to 32, which would look inside the resource, so the range
    // check must not wrap.
    EXPECT_EQ(QuonResolveMaterial(1, 0xFFFFFFF0u), nullptr);
    EXPECT_EQ(QuonResolveMaterial(0, 0), nullptr) << "an import not loaded";
    EXPECT_EQ(QuonResolveMaterial(3, 0), nullptr) << "past the import table";
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(QuonResolveMaterial(1, 0), nullptr) << "nothing after shutdown";
}

TEST_F(RenderInterfaceModuleTest, AnImportTableOutsideTheResourceIsNotRead)
{
    ResourcesIn(1);
    uint8_t* data = module->globalEffects.GetData();
    // The table's numbers start 24 bytes into the 64-byte record: ten fill it to its end, an
    // eleventh would lie past it.
    const uint32_t fits = 10, over = 11;
    const uint32_t* read = nullptr;
    std::memcpy(data + 20, &fits, 4);
    EXPECT_EQ(ReadGlobalEffectsImports(module->globalEffects, &read), 10u);
    EXPECT_EQ(read, reinterpret_cast<const uint32_t*>(data + 24));
    std::memcpy(data + 20, &over, 4);
    EXPECT_EQ(ReadGlobalEffectsImports(module->globalEffects, &read), 0u);
    // A count that runs far past the resource's end.
    const uint32_t count = 1000;
    std::memcpy(data + 20, &count, 4);
    const uint32_t* numbers = nullptr;
    EXPECT_EQ(ReadGlobalEffectsImports(module->globalEffects, &numbers), 0u);
    const uint32_t outside = uint32_t(uintptr_t(data + 4096));
    std::memcpy(data, &outside, 4);
    EXPECT_EQ(ReadGlobalEffectsImports(module->globalEffects, &numbers), 0u);
    // A table that cannot be read does not stop the start: the module still runs, with no imports.
    EXPECT_TRUE(module->Prepare());
    EXPECT_EQ(module->importCount, 0u);
}

TEST_F(RenderInterfaceModuleTest, ShutdownCompletesInOneCallFromAnyState)
{
    module->state = 2;
    module->loaded = 1;
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(module->state, 0u);
    EXPECT_EQ(module->loaded, 0u);

    ResourcesIn(2);
    ASSERT_TRUE(module->Prepare());
    // Set by hand, so that the null check below proves Shutdown cleared it.
    module->skidMarkMaterial = module->globalEffects;
    EXPECT_TRUE(module->Shutdown());
    EXPECT_EQ(module->state, 0u);
    EXPECT_EQ(module->importCount, 0u);
    EXPECT_TRUE(module->GetImportHandle(0).IsNull());
    EXPECT_TRUE(module->skidMarkMaterial.IsNull());
    EXPECT_TRUE(module->quon.parametersHandle.IsNull());
    EXPECT_EQ(module->quon.parameterBlock, nullptr);
    // The global effects handle is the bundle's; nothing is released here.
    EXPECT_FALSE(module->globalEffects.IsNull());
}

class RenderInterfaceStateTest : public testing::Test
{
protected:
    void SetUp() override
    {
        frame = std::make_unique<RenderInterfaceFrame>();
        state = std::make_unique<RenderInterfaceState>();
        module = std::make_unique<RenderInterfaceModule>();
        module->quon.jobs = &jobs;
    }
    // Declared before the module and so destroyed after it, since the module keeps a pointer to
    // it.
    Ot::Jobs::JobManager jobs;
    std::unique_ptr<RenderInterfaceFrame> frame;
    std::unique_ptr<RenderInterfaceState> state;
    std::unique_ptr<RenderInterfaceModule> module;
};

TEST_F(RenderInterfaceStateTest, PhasesHandOutOnlyTheirLists)
{
    EXPECT_EQ(state->flags, 1);
    for (uint32_t w : state->trailHandles.words)
        EXPECT_EQ(w, 0xfffu);
    // Leftovers of an earlier frame, which BeginFrameInput has to clear so that they are not
    // handled twice.
    frame->lists[4].objectCount = 7;
    frame->lists[8].totalWeight = 9;
    frame->wheelContacts.count = 3;
    ASSERT_NE(frame->trailCommands.Allocate(16), nullptr);
    // Last frame's lamp glows, the list full.
    const EntityController* lamp = nullptr;
    KoMathVPU::Matrix44 world = {};
    // The lamp batches are reached through a free function, not through the frame or the state,
    // yet BeginFrameInput must empty them as well.
    LampEmitterBatches& glows = RenderInterface::GetLampEmitterBatches();
    for (uint32_t i = 0; i < LampEmitterBatches::kMaxBatches; ++i)
        RenderInterface::AddLampEmitterBatch(world, &lamp, 1, 1.0f, 17, 2, 1.0f);
    ASSERT_EQ(glows.count, LampEmitterBatches::kMaxBatches);
    module->BeginFrameInput(state.get(), frame.get());
    EXPECT_EQ(glows.count, 0u);
    EXPECT_EQ(glows.lampTotal, 0u);
    RenderInterface::AddLampEmitterBatch(world, &lamp, 1, 1.0f, 17, 2, 1.0f);
    EXPECT_EQ(glows.count, 1u) << "this frame's glows find room again";
    // Emptied again, since the batch would otherwise carry over into later tests.
    glows.Clear();
    EXPECT_EQ(state->frame, frame.get());
    EXPECT_EQ(frame->lists[4].objectCount, 0u);
    EXPECT_EQ(frame->lists[8].totalWeight, 0u);
    EXPECT_EQ(frame->wheelContacts.count, 0u);
    EXPECT_EQ(frame->trailCommands.count, 0u);
    EXPECT_EQ(frame->trailCommands.bytesUsed, 0u);
    // The frame points into the state instead of holding copies, so the state must outlive the use
    // of the frame.
    EXPECT_EQ(frame->emitterRecords, state->emitters.records);
    EXPECT_EQ(frame->triCache, &state->triCache);

    // Each opening publishes only its own lists and leaves the other pointers null, so code in the
    // wrong phase finds no list to write to.
    state->OpenForSimulation();
    EXPECT_EQ(state->phase, 1u);
    EXPECT_EQ(state->wheelContacts, &frame->wheelContacts);
    EXPECT_EQ(state->trailCommands, &frame->trailCommands);
    EXPECT_EQ(state->renderLists[0], nullptr);
    state->Close();
    EXPECT_EQ(state->phase, 0u);
    EXPECT_EQ(state->wheelContacts, nullptr);
    EXPECT_EQ(state->trailCommands, nullptr);
    state->OpenForRender();
    EXPECT_EQ(state->phase, 2u);
    for (uint32_t i = 0; i < 9; ++i)
        EXPECT_EQ(state->renderLists[i], &frame->lists[i]);
    EXPECT_EQ(state->wheelContacts, nullptr);
    state->CloseRender();
    EXPECT_EQ(state->phase, 0u);
    EXPECT_EQ(state->renderLists[8], nullptr);
    state->DetachFrame();
    EXPECT_EQ(state->frame, nullptr);
}

TEST_F(RenderInterfaceStateTest, TheFirstFrameHasADeltaOfZero)
{
    module->BeginFrameInput(state.get(), frame.get());
    RenderCamera camera{};
    camera.InitializeDefault();
    camera.view.rows[3].x = 12.0f;
    // The clock is in microseconds and the frame's time in seconds: 5000000 gives 5. With no
    // earlier call to measure from, the delta is 0 rather than 5 seconds.
    state->SetFrameTiming(5000000, 0.5f, &camera, 3);
    EXPECT_EQ(frame->delta, 0.0f);
    EXPECT_FLOAT_EQ(frame->time, 5.0f);
    EXPECT_EQ(frame->timeOfDay, 0.5f);
    EXPECT_EQ(frame->competitors, 3u);
    EXPECT_EQ(frame->camera.view.rows[3].x, 12.0f);
    // 5250000 - 5000000 = 250000 microseconds, a delta of 0.25 seconds.
    state->SetFrameTiming(5250000, 0.5f, &camera, 3);
    EXPECT_FLOAT_EQ(frame->delta, 0.25f);
    EXPECT_EQ(state->lastClockUs, 5250000u);
}

// No timing has been set here: the values come from the frame's constructor.
TEST_F(RenderInterfaceStateTest, TheFrameStartsWithTheDefaultCamera)
{
    EXPECT_FLOAT_EQ(frame->camera.nearPlane, 0.1f);
    EXPECT_FLOAT_EQ(frame->camera.farPlane, 1000.0f);
    EXPECT_FLOAT_EQ(frame->camera.aspect, 16.0f / 9.0f);
    EXPECT_EQ(frame->trailCommands.capacity, 576u);
}

// A handle is given out at once, but with the module not running no effect is made behind it.
// TakeState has to retire such handles, or their slots would stay taken.
TEST_F(RenderInterfaceStateTest, AnEmitterMadeWhileTheModuleIsNotRunningIsRetiredThatFrame)
{
    module->BeginFrameInput(state.get(), frame.get());
    EffectEmitterHandle h = 0;
    const KoMathVPU::Matrix44 m{};
    state->emitters.Create(&h, m, {}, DovResource::THandle{}, 0);
    module->RenderFrame(frame.get()); // not running: nothing made
    module->TakeState(state.get());
    EXPECT_FALSE(state->emitters.IsCurrent(h));
    EXPECT_EQ(state->emitters.handleWords[0], 0x1fffu);
    // Trail handles whose slot holds no trail go the same way.
    SkidTrailHandle t = 0;
    SkidTrails::Create(&state->trailHandles, nullptr, &t, {}, {}, 1.0f, 1.0f, 0);
    EXPECT_TRUE(SkidTrails::IsHandleValid(state->trailHandles, t));
    // The trail handle was made after the first TakeState, so a second one is needed to retire it.
    module->TakeState(state.get());
    EXPECT_FALSE(SkidTrails::IsHandleValid(state->trailHandles, t));
}
} // namespace render_interface_tests
