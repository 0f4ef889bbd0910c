#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"

class ImmediatePrimitiveBuilder;
struct KoRaster;
struct Material;
struct RenderCommandBuffer;
struct RenderPacketProcessor;
struct RenderView;
struct SamplerState;

// A pass drawn at once through a view record whose processor word is the frame's packet processor
// (records 1 to 4): its constants and samplers become the processor's current tables, written
// into the view builder's command buffer, and its quad is built by the view's builder.
class ImmediateQuadPass
{
public:
    ImmediateQuadPass(RenderPacketProcessor* processor, ImmediatePrimitiveBuilder* builder);
    static ImmediateQuadPass ForView(const RenderView& view);

    bool Ready() const { return processor != nullptr && builder != nullptr && commands != nullptr; }
    // False when the frame memory has no room (the table keeps what it had).
    bool SetConstant(uint32_t id, const void* data, size_t bytes);
    bool SetVector(uint32_t id, const KoMathVPU::Vector4& v) { return SetConstant(id, &v, sizeof v); }
    bool SetMatrix(uint32_t id, const KoMathVPU::Matrix44& m) { return SetConstant(id, &m, sizeof m); }
    bool SetSampler(uint32_t id, const SamplerState* state, const KoRaster* texture);
    // A four-vertex strip, corners in the order top left, top right, bottom left, bottom right; the
    // device's answer, or an error when nothing could be built or the technique does not draw.
    int32_t DrawQuad(const Material* material, uint8_t technique, const KoMathVPU::Vector4 positions[4],
                     const KoMathVPU::Vector4 texcoords[4]);

    RenderPacketProcessor* processor = nullptr;
    ImmediatePrimitiveBuilder* builder = nullptr;
    RenderCommandBuffer* commands = nullptr;
};

// The builder sources of a screen quad.
constexpr uint32_t kQuadPositionSource = 1;
constexpr uint32_t kQuadTexcoordSource = 6;
