#pragma once
// The UI's drawing over a device, for the tests of its draws.
#include <cstdint>
#include <cstring>

#include "gamelogic/game_logic_managers.h"
#include "render/packets/render_camera.h"
#include "ui/runtime/ui_render_context.h"
#include "world/world_draw_test_support.h"

// The UI's drawing over a device: the rig's view of 32 slots, the UI's constants registered, a
// material drawn by the plain technique.
class UIDrawRig : public WorldDrawRig
{
protected:
    void SetUp() override
    {
        WorldDrawRig::SetUp();
        ShaderConstantRegistry& constants = GetShaderConstantRegistry();
        constants.Register(87, "gColourShift", 16);
        constants.Register(88, "gColourScale", 16);
        for (uint32_t id = 90; id <= 97; ++id)
            constants.Register(id, "gUIMask", 16);
        constants.Register(98, "gmComponentToLayout", 64);
        for (uint32_t id = 3; id <= 7; ++id)
            GetSamplerRegistry().Register(id, "UITexture");
        plain = HandleTo(MaterialFor(UIRenderContext::kPlainTechnique), sizeof(Material));
        ui.currentCamera = &camera;
        camera.fieldOfView = 1.2f;
        camera.aspect = 16.0f / 9.0f;
        camera.verticalFieldOfView = 1.2f;
    }
    void TearDown() override
    {
        GetSamplerRegistry().Reset();
        WorldDrawRig::TearDown();
    }
    uint32_t Packets(uint32_t slot) const { return ListEntryCount(wide.buffers[slot]); }
    const float* Constant(uint32_t id) const
    {
        return reinterpret_cast<const float*>(uintptr_t(context.constants.values[id]));
    }
    // Float `component` of written vertex `index` (the rig's layout: 24-byte vertices).
    float VertexFloat(uint32_t index, uint32_t component) const
    {
        const auto* bytes = static_cast<const uint8_t*>(geometry->vertexBuffer->buffer->Data());
        float f;
        std::memcpy(&f, bytes + index * 24 + component * 4, sizeof f);
        return f;
    }
    uint32_t VertexColour(uint32_t index) const
    {
        const auto* bytes = static_cast<const uint8_t*>(geometry->vertexBuffer->buffer->Data());
        uint32_t c;
        std::memcpy(&c, bytes + index * 24 + 12, sizeof c);
        return c;
    }

    DovResource::THandle plain;
    UIRenderContext ui_context;
    GameUISystem ui;
    RenderCamera camera = {};
};
