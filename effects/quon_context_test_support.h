#pragma once
#include <cstring>
#include <vector>

#include "core/jobs/job_manager.h"
#include "core/jobs/job_test_support.h"
#include "effects/quon_context.h"
#include "effects/quon_test_support.h"
#include "platform/virtual_memory.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"

// Loaded effects for the context tests: resource entries and their data below 4 GiB, as the
// resource manager keeps them.
class LowEffects
{
public:
    static constexpr size_t kBytes = 4u << 20;

    LowEffects() : m_base(static_cast<uint8_t*>(platform::AllocateLow(kBytes))) {}
    ~LowEffects() { platform::Release(m_base, kBytes); }
    LowEffects(const LowEffects&) = delete;
    LowEffects& operator=(const LowEffects&) = delete;

    // A resource whose identity word is `identity` holding the bytes; the handle's offset is 0.
    DovResource::THandle Add(const std::vector<uint8_t>& bytes, uint32_t identity)
    {
        auto* entry = reinterpret_cast<ResourceEntry*>(Take(sizeof(ResourceEntry)));
        std::memset(static_cast<void*>(entry), 0, sizeof *entry);
        uint8_t* data = Take(uint32_t(bytes.size()));
        std::memcpy(data, bytes.data(), bytes.size());
        entry->id.low = identity;
        entry->size[MAIN] = uint32_t(bytes.size());
        entry->data[MAIN] = uint32_t(uintptr_t(data));
        DovResource::THandle handle;
        handle.entry = entry;
        handle.offset = 0;
        return handle;
    }

private:
    uint8_t* Take(uint32_t size)
    {
        uint8_t* p = m_base + m_used;
        m_used += (size + 15) & ~15u;
        return p;
    }
    uint8_t* m_base;
    size_t m_used = 0;
};

// Global parameters with the six interface slots, each on its own change bit.
inline std::vector<uint8_t> InterfaceSetParameters()
{
    QuonDataBuilder b;
    b.parameters = {{"RenderInterface", 7, 0 | (1u << 17)}, {"SimInterface", 6, 688 | (2u << 17)},
                    {"TriCache", 11, 816 | (3u << 17)},     {"LightManager", 14, 4064 | (4u << 17)},
                    {"Random", 5, 4592 | (5u << 17)},       {"Bindings", 10, 4768 | (6u << 17)}};
    b.dataSize = 4816;
    return b.BuildGlobal();
}

// An effect with every emitter slot and the wheel contact list; one ring emitter whose update
// module is UpdateAge.
inline QuonDataBuilder SlotEffect()
{
    QuonDataBuilder b;
    b.parameters = {{"Transform", 3, 0},     {"Velocity", 4, 64},         {"Intensity", 2, 80},
                    {"IsEmitting", 0, 84},   {"VehicleParams", 12, 96},   {"WheelContact", 9, 144},
                    {"ConeParams", 13, 224}, {"WheelContactList", 8, 256}};
    b.dataSize = 256 + 7696;
    QuonDataBuilder::Emitter e;
    e.update.groups = {{1, 0}};
    e.update.modules = {{27, {0, 0, 1}}};
    e.render.groups = {{1, 0}};
    e.render.modules = {{47, {0, 0, 0}}};
    b.emitters = {e};
    return b;
}

// An effect with no slots and a small image, for filling every record.
inline QuonDataBuilder SmallEffect()
{
    QuonDataBuilder b = SlotEffect();
    b.parameters = {{"IsEmitting", 0, 0}};
    b.dataSize = 16;
    return b;
}

// A context with its interface set, over a job manager without workers: tests run the jobs
// (or a wait runs them).
class QuonContextFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        JobSchedulerParameters p{};
        p.allocator = &jobAllocator;
        // Without workers a wait runs what it waits for on the test's own thread.
        p.helpWhileWaiting = true;
        ASSERT_NE(jobs.CreateScheduler(p), nullptr);
        context = std::make_unique<QuonContext>();
        context->jobs = &jobs;
        global = InterfaceSetParameters();
        ASSERT_TRUE(context->BuildInterfaceSet(&heap, QuonData{global.data(), uint32_t(global.size())}));
    }
    void TearDown() override
    {
        RunJobs();
        context->Shutdown();
        context.reset();
        jobs.Shutdown();
        ResetQuonModuleTable();
        EXPECT_EQ(heap.Outstanding(), 0);
    }
    int RunJobs()
    {
        int n = 0;
        while (jobs.RunOneJob(63))
            ++n;
        return n;
    }
    template <class T> T* Slot(uint32_t reference)
    {
        return reinterpret_cast<T*>(context->SlotAddress(reference));
    }
    // The small effect, held by `effects` under `identity`.
    QuonData AddSmallEffect(uint32_t identity)
    {
        const std::vector<uint8_t> bytes = SmallEffect().BuildEffect();
        const DovResource::THandle effect = effects.Add(bytes, identity);
        return QuonData{effect.GetData(), uint32_t(bytes.size())};
    }
    // Starts an instance of `data` in `record`.
    bool Start(QuonInstanceRecord* record, const QuonData& data, uint32_t identity,
               const char* name = nullptr)
    {
        LinearArena arena;
        uint8_t* parameters = context->BeginInstance(data, &arena);
        return context->FinishInstance(record, data, parameters, &arena, identity, name, 0);
    }
    // A frame of the render step: begin, jobs, renderer, jobs, draw.
    void RunFrame(const QuonFrameInput& frame)
    {
        context->BeginFrame(frame);
        RunJobs();
        const uint32_t targets[3] = {};
        context->LaunchRenderer(0, targets, output.data(), QuonCameraBlock{}, 0, 0, nullptr, 1.0f);
        RunJobs();
        context->Draw(nullptr, nullptr, 0, camera, QuonCameraBlock{}, 1.0f, 1.0f, QuonMeshBatchDrawer{}, nullptr);
    }

    jobs_test::RecordingAllocator jobAllocator;
    jobs_test::RecordingAllocator heap;
    Ot::Jobs::JobManager jobs;
    std::unique_ptr<QuonContext> context;
    std::vector<uint8_t> global;
    std::vector<uint8_t> output = std::vector<uint8_t>(QuonContext::kOutputBytes);
    RenderCamera camera{};
    LowEffects effects;
};
