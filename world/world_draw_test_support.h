#pragma once
#include <cstring>
#include <new>

#include "render/packets/draw_packets.h"
#include "render/packets/draw_test_support.h"
#include "render/resources/immediate_primitive_builder.h"
#include "resource/loader/resource_entry.h"
#include "resource/loader/resource_handle.h"

// The world's drawing over a device: a list set of 32 view slots, a render context writing
// into its command buffer, an immediate builder over geometry buffers and a view over them, and
// materials whose shader draws the given techniques.
class WorldDrawRig : public DrawTest
{
protected:
    static constexpr uint32_t kWideSlots = 32;

    void SetUp() override
    {
        DrawTest::SetUp();
        ShaderConstantRegistry& constants = GetShaderConstantRegistry();
        constants.Register(0, "gWorld", 64);
        constants.Register(10, "gViewProjection", 64);
        constants.Register(53, "gComponent", 32);
        constants.Register(135, "gChevronA", 16);
        constants.Register(136, "gChevronB", 16);
        wideBuffers = arena.Make<RenderPacketBuffer>(kWideSlots);
        wide.Initialize(kWideSlots, wideBuffers, wideUsed, memory);
        context.Initialize(&wide.commands);
        geometry = CreateGeometryBuffers(1u << 16, 1024, &arena);
        ASSERT_NE(geometry, nullptr);
        layout = MakeDescriptor({VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0},
                                 VertexElement{0, 0, 12, 4, 0, 255, 255, 4, 0},
                                 VertexElement{0, 0, 16, 1, 0, 255, 255, 6, 0}});
        ASSERT_NE(layout, nullptr);
        ASSERT_TRUE(builder.Initialize(20480, 4096, &arena));
        builder.SetGeometryBuffers(geometry);
        builder.SetCommandBuffer(&wide.commands);
        view.Initialize(&wide, &context, uintptr_t(&builder), 0, 0);
    }
    void TearDown() override
    {
        builder.ReleaseStaging(&arena);
        DestroyGeometryBuffers(geometry, &arena);
        DrawTest::TearDown();
    }
    // A material drawn by `technique`.
    Material* MaterialFor(uint8_t technique)
    {
        PassRecipe recipe;
        recipe.descriptor = layout;
        return MakeMaterial(MakeShader({MakePass(recipe)}, {{technique, 0}}, layout), 7);
    }
    // A handle whose data is `record` (a resource entry of its own in low memory).
    DovResource::THandle HandleTo(void* record, uint32_t size)
    {
        auto* entry = new (arena.Make<ResourceEntry>()) ResourceEntry();
        entry->data[MAIN] = arena.Address(record);
        entry->size[MAIN] = size;
        DovResource::THandle handle;
        handle.entry = entry;
        return handle;
    }

    RenderPacketBuffer* wideBuffers = nullptr;
    uint8_t wideUsed[kWideSlots] = {};
    RenderListSet wide{};
    RenderContext context{};
    GeometryBuffers* geometry = nullptr;
    VertexDescriptor* layout = nullptr;
    ImmediatePrimitiveBuilder builder;
    RenderView view{};
};
