/*
 * Draws one textured quad straight away through a view's packet processor and primitive builder.
 * Constants and samplers are copied into the builder's command buffer and their addresses put in
 * the processor's tables, where they stay current for the draws that follow. Set them before
 * DrawQuad, which builds a four-vertex strip and hands it to the processor with the same command
 * buffer.
 */
#include "render/packets/immediate_quad_pass.h"

#include <cstring>

#include "render/device/device_constants.h"
#include "render/device/primitive_types.h"
#include "render/packets/draw_packets.h"
#include "render/packets/shader_constant_registry.h"
#include "render/packets/view_records.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Vector4;

// A null builder leaves commands null as well, so Ready is false and the other methods refuse
// without touching a pointer.
ImmediateQuadPass::ImmediateQuadPass(RenderPacketProcessor* p, ImmediatePrimitiveBuilder* b)
    : processor(p), builder(b), commands(b != nullptr ? b->commands : nullptr)
{
}

ImmediateQuadPass ImmediateQuadPass::ForView(const RenderView& view)
{
    // A record holding a render context has no processor tables to write: the pass stays unready.
    return ImmediateQuadPass(ViewPacketProcessor(view), view.Builder());
}

bool ImmediateQuadPass::SetConstant(uint32_t id, const void* data, size_t bytes)
{
    if (!Ready() || id >= kShaderConstantIds || bytes == 0)
        return false;
    // Space is reserved in 16-byte units, rounded up: 20 bytes take 2 units and a 64-byte matrix
    // takes 4.
    uint8_t* p = commands->Reserve(uint32_t((bytes + 15) / 16));
    if (p == nullptr)
        return false;
    std::memcpy(p, data, bytes);
    // The table keeps a 32-bit address, so the command buffer has to lie in low memory and outlast
    // the draws that read this constant.
    processor->constants[id] = uint32_t(uintptr_t(p));
    return true;
}

bool ImmediateQuadPass::SetSampler(uint32_t id, const SamplerState* state, const KoRaster* texture)
{
    if (!Ready() || id >= kSamplerIds)
        return false;
    uint8_t* p = commands->Reserve(1);
    if (p == nullptr)
        return false;
    WriteSamplerSlot(p, state, texture);
    processor->samplers[id] = uint32_t(uintptr_t(p));
    return true;
}

int32_t ImmediateQuadPass::DrawQuad(const Material* material, uint8_t technique, const Vector4 positions[4],
                                    const Vector4 texcoords[4])
{
    if (!Ready() || material == nullptr)
        return kDeviceInvalidCall;
    if (!builder->Begin(material, kTriangleStrip, kImmediateNonIndexed))
        return kDeviceInvalidCall;
    if (builder->BeginVertices(4, 0))
    {
        builder->SetVector4Source(kQuadPositionSource, positions, sizeof(Vector4));
        builder->SetVector4Source(kQuadTexcoordSource, texcoords, sizeof(Vector4));
        builder->EmitVertices();
    }
    // End runs even if BeginVertices refused, so a primitive that was begun is also closed.
    RenderPrimitive* primitive = builder->End();
    if (primitive == nullptr)
        return kDeviceInvalidCall;
    return processor->DrawPrimitiveImmediately(primitive, technique, *commands);
}
