/*
 * Gives tests a graphics module whose renderer can build frames. SetUp creates the module, sets
 * its switches and calls MakeFrameMemory, which allocates one block and creates the object, render
 * and direct lists over it; TearDown undoes this in reverse.
 */
#pragma once
#include <memory>

#include "graphics/graphics_module.h"
#include "platform/virtual_memory.h"
#include "render/packets/draw_test_support.h"
#include "render/packets/shader_constant_registry.h"

// A graphics module whose renderer has frame memory and its three list sets, as the start-up
// makes them.
class RendererFrameTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The registry is shared between tests, so it is cleared here and again in TearDown.
        GetShaderConstantRegistry().Reset();
        ResetDroppedPacketReports();
        graphics = std::make_unique<GraphicsModule>();
        renderer = &graphics->renderer;
        GraphicsRendererSwitches& s = renderer->switches;
        s.conversionShadowEnable = 1;
        s.useShadowDistance = 1;
        s.shadowDistance = 200.0f;
        s.instancingMinimumIndexCount = 32;
        MakeFrameMemory(1u << 20);
    }
    void TearDown() override
    {
        // Must come before the module goes, since the lists are reached through its renderer.
        ReleaseFrameMemory();
        graphics.reset();
        renderer = nullptr;
        GetShaderConstantRegistry().Reset();
        DeviceTest::TearDown();
    }
    // Call ReleaseFrameMemory before making memory of another size, as the block pointer and size
    // are overwritten.
    void MakeFrameMemory(uint32_t bytes)
    {
        bytes_ = bytes;
        block = platform::AllocateLow(bytes);
        GraphicsRenderer& r = *renderer;
        // The first 16 bytes hold the counter and the rest is counted in 16-byte units: 1048576
        // bytes give 65535. The address is kept in 32 bits, hence the low allocation.
        r.frameMemory =
            FrameMemory{uint32_t(uintptr_t(block) + 16), static_cast<uint32_t*>(block), (bytes - 16) / 16, 0};
        ASSERT_TRUE(r.objectLists.Create(kObjectListSlots, &arena, r.frameMemory));
        ASSERT_TRUE(r.renderLists.Create(kRenderListSlots, &arena, r.frameMemory));
        ASSERT_TRUE(r.directLists.Create(kDirectListSlots, &arena, r.frameMemory));
    }
    void ReleaseFrameMemory()
    {
        renderer->objectLists.Release();
        renderer->renderLists.Release();
        renderer->directLists.Release();
        platform::Release(block, bytes_);
    }
    uint32_t Counter() const { return *static_cast<uint32_t*>(block); }

    LowArena arena{4u << 20};
    std::unique_ptr<GraphicsModule> graphics;
    GraphicsRenderer* renderer = nullptr;
    void* block = nullptr;
    uint32_t bytes_ = 0;
};
