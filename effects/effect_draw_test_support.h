/*
 * Builds a ready-to-draw setup for tests: a material, geometry buffers and an immediate builder
 * joined to the command buffer, so that a test can emit vertices and read them back through
 * VertexData. SetUpDraw runs the base SetUp itself and takes the staging sizes in vertices and
 * indices. It must run before the builder or VertexData is used.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "render/packets/draw_test_support.h"
#include "render/resources/immediate_primitive_builder.h"

// A device with one material over a 24-byte vertex (position float3 at 0, colour at 12, uv
// float2 at 16), dynamic geometry buffers and an immediate builder writing into them.
class EffectDrawTest : public DrawTest
{
protected:
    void SetUpDraw(uint32_t stagingVertices, uint32_t stagingIndices)
    {
        DrawTest::SetUp();
        layout = MakeDescriptor({VertexElement{0, 0, 0, 2, 0, 255, 255, 1, 0},
                                 VertexElement{0, 0, 12, 4, 0, 255, 255, 4, 0},
                                 VertexElement{0, 0, 16, 1, 0, 255, 255, 6, 0}});
        ASSERT_NE(layout, nullptr);
        shader = MakeShader({MakePass({})}, {{0, 0}}, layout);
        material = MakeMaterial(shader, 0x1234);
        geometry = CreateGeometryBuffers(24 * 2048, 2 * 1024, &arena);
        ASSERT_NE(geometry, nullptr);
        // The 16 extra bytes pay for rounding the start up to a 16-byte boundary, which skips at
        // most 15, so 24 bytes per vertex still fit.
        staging.assign(24 * stagingVertices + 16, 0);
        indices.assign(stagingIndices, 0);
        uint8_t* aligned = reinterpret_cast<uint8_t*>((uintptr_t(staging.data()) + 15) & ~uintptr_t(15));
        builder.Initialize(24 * stagingVertices, 2 * stagingIndices, aligned, indices.data());
        builder.SetGeometryBuffers(geometry);
        builder.SetCommandBuffer(&views.commands);
    }
    void TearDown() override
    {
        // The geometry goes back to the arena it came from before the base fixture is torn down.
        DestroyGeometryBuffers(geometry, &arena);
        DrawTest::TearDown();
    }
    const uint8_t* VertexData() const { return geometry->vertexBuffer->buffer->Data(); }

    VertexDescriptor* layout = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    GeometryBuffers* geometry = nullptr;
    ImmediatePrimitiveBuilder builder;
    std::vector<uint8_t> staging;
    std::vector<uint16_t> indices;
};
