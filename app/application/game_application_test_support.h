#pragma once
#include "app/application/game_application.h"
#include "app/memory/renderer_allocator.h"
#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "app/platform/config_file.h"
#include "app/platform/platform_window.h"
#include "audio/module/voice_set_test_support.h"
#include "core/memory/default_allocator.h"
#include "core/memory/heap_allocator.h"
#include "core/memory/linear_allocator.h"
#include "core/memory/system_allocator.h"
#include "core/time/clocks.h"
#include "platform/software_graphics.h"
#include "platform/virtual_memory.h"
#include "render/device/device.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

// An application object built the way the process entry builds it: a 128-aligned block filled
// with FF FF FF 7F, constructed in place. The call log is on and cleared.
class GameApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PlatformWindow::ResetForTests();
        // The frame asks the device whether it is usable, so there is one.
        platform::ResetSoftwareGraphicsConfig();
        ASSERT_TRUE(InitDeviceLayer());
        PresentSettings present{};
        InitPresentSettings(&present, 4);
        ASSERT_TRUE(CreateDevice(&present));
        ModuleCallLog::Clear();
        ModuleCallLog::Enable(true);
        // The frame arenas come from the global allocator; other tests may have moved it.
        m_previousAllocator = ko::core::GetDefaultAllocator();
        ko::core::SetDefaultAllocator(&m_globalAllocator);
        // The renderer's frame memory must lie below 2 GiB, as the game's GlobalGraphics arena does.
        m_previousRendererAllocator = GetRendererAllocator();
        ko::core::MemoryRequirements wanted{};
        wanted.kinds[0] = {kGraphicsArenaBytes, 16};
        ko::core::MemoryRequirements total{};
        ko::core::LinearAllocator::GetMemoryRequirements(&total, &wanted);
        m_graphicsArenaBytes = total.kinds[0].size;
        ko::core::MemoryBlocks blocks{};
        blocks.blocks[0] = platform::AllocateLow(m_graphicsArenaBytes);
        ASSERT_NE(blocks.blocks[0], nullptr);
        m_graphicsArenaMemory = blocks.blocks[0];
        m_graphicsArena = ko::core::LinearAllocator::Create(&blocks, &wanted);
        ASSERT_NE(m_graphicsArena, nullptr);
        SetRendererAllocator(m_graphicsArena);
        m_block = std::aligned_alloc(GameApplication::kBlockAlignment, GameApplicationBlockSize());
        ASSERT_NE(m_block, nullptr);
        auto* words = static_cast<uint32_t*>(m_block);
        for (size_t i = 0; i < GameApplicationBlockSize() / 4; ++i)
            words[i] = 0x7FFFFFFFu;
        app = new (m_block) GameApplication();
    }

    void TearDown() override
    {
        app->~GameApplication();
        std::free(m_block);
        if (s_audioHeap != nullptr)
        {
            s_audioHeap->~HeapAllocator();
            s_audioHeap = nullptr;
            platform::Release(m_audioHeapMemory, m_audioHeapBytes);
        }
        std::free(m_sceneArenaMemory);
        std::free(m_worldArenaMemory);
        ModuleCallLog::Enable(false);
        ModuleCallLog::Clear();
        ShutdownDevice();
        platform::ClearGraphicsCallLog();
        PlatformWindow::ResetForTests();
        SetTimeSources(nullptr);
        ko::core::SetDefaultAllocator(m_previousAllocator);
        SetRendererAllocator(m_previousRendererAllocator);
        platform::Release(m_graphicsArenaMemory, m_graphicsArenaBytes);
    }

    // Initialises, then keeps the frame timer from waiting on the real clock.
    void Initialise()
    {
        ASSERT_TRUE(app->Initialise(&settings));
        // The scene prepares from the resource module's memory set; no budget is built here.
        m_sceneArenaMemory = std::aligned_alloc(16, kSceneArenaBytes);
        m_sceneArena.Init(m_sceneArenaMemory, kSceneArenaBytes);
        app->resource.memoryArenas.Set(&m_globalAllocator, &m_globalAllocator, &m_sceneArena);
        // The vehicle world takes its memory from the world arena, and it needs three prepare
        // passes (voice sets, voices) before the one in which it runs: they are made here.
        m_worldArenaMemory = std::aligned_alloc(128, kWorldArenaBytes);
        m_worldArena.Init(m_worldArenaMemory, kWorldArenaBytes);
        app->resource.worldArena = &m_worldArena;
        // The audio module holds the vehicle world's voice sets and its submix voices have their
        // inputs, as after the first audio frames (the audio module's own start lays its sets out
        // afresh; the vehicle world has passed its waits by then).
        for (uint32_t p = 0; p < VehicleVoicePools::kPools; ++p)
            HoldTestVoiceSet(app->audio, app->vehicleWorld.voicePools.pools[p].voiceSetId,
                             VehicleVoicePools::GetVoiceCount(VehicleVoicePool(p)));
        for (VehicleVoicePool pool : {VehicleVoicePool::PlayerDelayLine, VehicleVoicePool::PlayerEngineSubmix,
                                      VehicleVoicePool::CompetitorEngineSubmix, VehicleVoicePool::Distortion,
                                      VehicleVoicePool::EngineEq})
            for (uint32_t i = 0; i < VehicleVoicePools::GetVoiceCount(pool); ++i)
                static_cast<SubmixVoice&>(app->vehicleWorld.voicePools.Voice(pool, i)).source = SubmixInput();
        for (int pass = 0; pass < 3; ++pass)
            app->vehicleWorld.Prepare();
        app->frameTimer.noWait = 1;
        app->frameTimer.clock = [](void*) -> uint64_t { return 1000000; };
        // One sub-step a frame unless a test asks for more: the fake clock never keeps pace.
        app->m_maximumStepsSetting = 1;
        // No game flow enters "LOAD_ALL" and no trigger bundle exists here: the trigger module
        // runs on nothing, as after a load.
        app->trigger.prepareState = TriggerModule::kRunning;
        // Nor is there an AI bundle: the AI module runs without its road graph.
        app->ai.state = AIModule::kRunning;
        // Nor is there a character list bundle: the character module's next Prepare finds the
        // list step behind it, asks for no characters and runs with none.
        app->character.lifecycleState = 4;
        // The global effects are in: the render interface's next Prepare finds no imports to wait
        // for and runs.
        app->renderInterface.state = 5;
        // Nor are there mixer bundles: the audio module's next Prepare finds its data in (an
        // empty mix), makes its system and runs. The system lives in an audio heap of the memory
        // map's size, below 2 GiB as the memory budget lays it out.
        ko::core::MemoryRequirements heap{};
        ko::core::HeapAllocator::GetMemoryRequirements(&heap, kAudioHeapBytes, 16);
        m_audioHeapBytes = heap.kinds[0].size;
        ko::core::MemoryBlocks heapBlocks{};
        heapBlocks.blocks[0] = m_audioHeapMemory = platform::AllocateLow(m_audioHeapBytes);
        ASSERT_NE(m_audioHeapMemory, nullptr);
        s_audioHeap = ko::core::HeapAllocator::Create(&heapBlocks, kAudioHeapBytes, 16);
        ASSERT_NE(s_audioHeap, nullptr);
        app->audio.links.audioHeap = []() -> void* { return static_cast<IAllocator*>(s_audioHeap); };
        app->audio.state = 6;
        ModuleCallLog::Clear();
    }

    static std::vector<std::string> Calls(const char* onlyModule = nullptr)
    {
        std::vector<std::string> calls;
        for (uint32_t i = 0; i < ModuleCallLog::GetCount(); ++i)
        {
            const ModuleCallLog::Entry& e = ModuleCallLog::GetEntry(i);
            if (onlyModule == nullptr || std::strcmp(e.module, onlyModule) == 0)
                calls.push_back(std::string(e.module) + "." + e.operation);
        }
        return calls;
    }
    static size_t CountOf(const std::string& call)
    {
        size_t n = 0;
        for (const std::string& c : Calls())
            n += c == call;
        return n;
    }
    static ptrdiff_t IndexOf(const std::string& call, size_t from = 0)
    {
        const std::vector<std::string> calls = Calls();
        for (size_t i = from; i < calls.size(); ++i)
            if (calls[i] == call)
                return ptrdiff_t(i);
        return -1;
    }
    static void RequestClose() { PlatformWindow::WindowProc(nullptr, platform::WM_CLOSE, 0, 0); }

    ConfigFile settings{"", false};
    GameApplication* app = nullptr;

private:
    static constexpr uint32_t kSceneArenaBytes = 65536;
    static constexpr uint32_t kGraphicsArenaBytes = 32u << 20;
    // The size of the game's own world arena: the vehicle world's pools and the physics world's
    // lists and tables must fit it together.
    static constexpr uint32_t kWorldArenaBytes = 3045376;

    void* m_block = nullptr;
    void* m_sceneArenaMemory = nullptr;
    LinearArena m_sceneArena;
    void* m_worldArenaMemory = nullptr;
    // A submix input as the audio heap would hand it out: in low memory, never read.
    static void* SubmixInput()
    {
        static void* const input = platform::AllocateLow(64);
        return input;
    }
    LinearArena m_worldArena;
    ko::core::SystemAllocator m_globalAllocator;
    CoreAllocator* m_previousAllocator = nullptr;
    void* m_graphicsArenaMemory = nullptr;
    size_t m_graphicsArenaBytes = 0;
    ko::core::LinearAllocator* m_graphicsArena = nullptr;
    CoreAllocator* m_previousRendererAllocator = nullptr;
    static constexpr uint32_t kAudioHeapBytes = 2883584; // "Koac", the audio heap
    static inline ko::core::HeapAllocator* s_audioHeap = nullptr;
    void* m_audioHeapMemory = nullptr;
    size_t m_audioHeapBytes = 0;
};
