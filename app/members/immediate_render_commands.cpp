/*
 * Plays command records against a shader pass: the record's kind picks a branch of one switch, and
 * the textured or coloured entry point fixes the vertex format of draws. Binding comes first,
 * since it clears the caches and selects variant 0, whose constant then receives the transforms. A
 * draw converts its source vertices into the locked ring buffer, unlocks it, flushes the streams
 * and calls the device. The current context, the state cache, the ring and the device are globals
 * shared by these steps.
 */
#include "app/members/immediate_render_commands.h"

#include <cstring>
#include <xmmintrin.h>

using KoMathVPU::Matrix44;

// Returns a reference so that callers assign through it: kind 0 stores a pointer into the pass,
// kind 1 clears it. The pass must therefore stay alive until it is cleared or replaced.
ImmediatePassContext*& CurrentImmediatePassContext()
{
    static ImmediatePassContext* current = nullptr;
    return current;
}

namespace
{
// Source bytes R, G, B, A become the device's B, G, R, A.
void WritePositionAndColour(uint8_t* out, const ImmediateSourceVertex& vertex)
{
    std::memcpy(out, &vertex.position.x, 12);
    uint8_t colour[4];
    std::memcpy(colour, &vertex.colour, 4);
    // For example, source bytes 11 22 33 44 are written as 33 22 11 44.
    const uint8_t swapped[4] = {colour[2], colour[1], colour[0], colour[3]};
    std::memcpy(out + 12, swapped, 4);
}
} // namespace

// Advances the writer by one 16-byte vertex. There is no bounds check here: the caller may write
// at most the count it locked.
void VertexWriter::WriteColoured(const ImmediateSourceVertex& vertex)
{
    WritePositionAndColour(position, vertex);
    position += DynamicVertexRing::kColouredStride;
}

void VertexWriter::WriteTextured(const ImmediateSourceVertex& vertex)
{
    WritePositionAndColour(position, vertex);
    // The position and colour fill bytes 0 to 15, so the coordinates land at 16 and 20 and
    // complete the 24-byte vertex.
    std::memcpy(position + 16, &vertex.u, 4);
    std::memcpy(position + 20, &vertex.v, 4);
    position += DynamicVertexRing::kTexturedStride;
}

void ImmediateShaderPass::Bind()
{
    CurrentImmediatePassContext() = &context;
    // The reset has to precede the cached setters below. Otherwise they would skip shaders they
    // remember as bound, and the device would not be set again.
    ResetTextureStages();
    variant = 0;
    SetVertexShaderCached(vertexShaders[0]);
    SetPixelShaderCached(pixelShaders[0]);
    SetVertexDescriptorCached(vertexDescriptor);
}

bool ImmediateShaderPass::SelectVariant(int8_t index)
{
    if (index < 0 || index >= kVariants)
        return false;
    // The cached setter reports false when this vertex shader is already bound. The pixel shader
    // is not compared, so two variants that share a vertex shader cannot be switched between here.
    if (!SetVertexShaderCached(vertexShaders[index]))
        return false;
    variant = index;
    SetPixelShaderCached(pixelShaders[index]);
    return true;
}

void ImmediateShaderPass::SetTransform(const Matrix44& matrix)
{
    std::memcpy(&transform, &matrix, sizeof(Matrix44));
    // The upload below is passed no matrix, only offset 0 and the constant, so the values have to
    // be in the scratch memory before it runs.
    if (void* scratch = GetDeviceScratch())
        std::memcpy(scratch, &matrix, sizeof(Matrix44));
    // A variant outside 0 to 3 falls back to 0, which keeps the index inside the constant table.
    const int32_t current = variant >= 0 && variant < kVariants ? variant : 0;
    SetShaderConstantsOnDevice(ShaderConstantRecord{0, transformConstants[current]});
}

void ImmediateShaderPass::SetTransformProduct(const Matrix44& a, const Matrix44& b)
{
    // Row r of the product is the sum over k of a[r][k] times row k of b.
    const __m128 b0 = KoMathVPU::Load(b.rows[0]);
    const __m128 b1 = KoMathVPU::Load(b.rows[1]);
    const __m128 b2 = KoMathVPU::Load(b.rows[2]);
    const __m128 b3 = KoMathVPU::Load(b.rows[3]);
    // Built in a local, so a or b may be the pass's own transform without being overwritten
    // halfway.
    Matrix44 product;
    for (int r = 0; r < 4; ++r)
    {
        const __m128 row = KoMathVPU::Load(a.rows[r]);
        // With row (1, 2, 3, 1) and b scaling by 2, the sum is 1·b0 + 2·b1 + 3·b2 + 1·b3 = (2, 4,
        // 6, 1). In this row-vector order a takes effect before b.
        __m128 sum = _mm_mul_ps(KoMathVPU::SplatX(row), b0);
        sum = _mm_add_ps(sum, _mm_mul_ps(KoMathVPU::SplatY(row), b1));
        sum = _mm_add_ps(sum, _mm_mul_ps(KoMathVPU::SplatZ(row), b2));
        sum = _mm_add_ps(sum, _mm_mul_ps(KoMathVPU::SplatW(row), b3));
        KoMathVPU::Store(product.rows[r], sum);
    }
    SetTransform(product);
}

int32_t ImmediateShaderPass::DrawPrimitives(uint32_t primitiveType, const ImmediateSourceVertex* source,
                                            uint32_t count, bool textured)
{
    // Below its minimum a strip's or fan's primitive count would wrap; beyond a buffer the lock
    // would leave it. Neither reaches the device.
    const uint32_t limit =
        textured ? DynamicVertexRing::kMaxTexturedVertices : DynamicVertexRing::kMaxColouredVertices;
    // The type is tested first, so the minimum is asked only for types up to kTriangleFan. A null
    // source passes only with a count of zero.
    if (primitiveType > kTriangleFan || count < MinimumVertexCount(primitiveType) || count > limit ||
        (count != 0 && source == nullptr))
        return kDeviceInvalidCall;

    DynamicVertexRing& ring = GetDynamicVertexRing();
    context.primitiveType = primitiveType;
    // Must be set before the lock, which works out the primitive count from it and leaves that
    // count and the start vertex in the ring for the draw.
    ring.primitiveType = primitiveType;
    VertexWriter writer{};
    const int32_t locked = textured ? ring.LockTextured(count, writer) : ring.LockColoured(count, writer);
    if (locked != kDeviceOk)
        return locked;
    for (uint32_t i = 0; i < count; ++i)
    {
        if (textured)
            writer.WriteTextured(source[i]);
        else
            writer.WriteColoured(source[i]);
    }
    // The current buffer is looked up after the lock, because the lock may have moved on to
    // another one. It must be unlocked before the device draws from it.
    ring.CurrentBuffer()->buffer->Unlock();
    FlushStreamSources(0, 0);
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr)
        return kDeviceInvalidCall;
    return device->DrawPrimitive(primitiveType, ring.startVertex, ring.primitiveCount);
}

// The stencil reference comes from the caller rather than from the block, so no block can be
// recorded as the device's current state.
void SetDepthStencilStateWithReference(const DepthStencilState* state, uint32_t reference)
{
    DepthStencilState::ApplyWithReference(state, reference);
    // Forget the cached block so that the next cached set applies in full again.
    GraphicsStateCache& cache = GetGraphicsStateCache();
    cache.currentDepthStencil = nullptr;
    cache.lastDepthStencilId = 0;
}

namespace
{
// Nothing checks the type: the command's kind alone decides what the word points to, and the
// target must still be alive when the command is played.
template <class T> const T* Argument(uintptr_t word)
{
    return reinterpret_cast<const T*>(word);
}

bool ExecuteImmediateCommand(const ImmediateCommand& command, ImmediateShaderPass& pass, bool textured)
{
    const ImmediateCommand::Arguments& args = command.args;
    switch (command.kind)
    {
    case 0:
        pass.Bind();
        return true;
    case 1:
        CurrentImmediatePassContext() = nullptr;
        return true;
    case 2:
        // The draw's own result is the device's; the command itself was handled.
        pass.DrawPrimitives(uint32_t(args.first), Argument<ImmediateSourceVertex>(args.second), args.count,
                            textured);
        return true;
    case 3:
        SetBlendStateCached(Argument<BlendState>(args.first));
        return true;
    case 4:
        SetDepthStencilStateCached(Argument<DepthStencilState>(args.first));
        return true;
    case 5:
        // The second word is a plain value here, not a pointer, and is cut to 32 bits.
        SetDepthStencilStateWithReference(Argument<DepthStencilState>(args.first), uint32_t(args.second));
        return true;
    case 6:
        SetRasterizerStateCached(Argument<RasterizerState>(args.first));
        return true;
    case 7:
        SetRenderTargetsCached(Argument<SurfaceSet>(args.first));
        return true;
    case 8:
        // The record holds the raster first and the sampler second, the reverse of the parameter
        // order.
        SetTextureAndSampler(Argument<SamplerState>(args.second), Argument<KoRaster>(args.first), 0, 0);
        return true;
    case 10:
    {
        // The device takes edges, not sizes: x 10 with width 300 gives a right edge of 310.
        const ImmediateCommand::Scissor& s = command.scissor;
        // The sums wrap like the device's 32-bit arithmetic instead of overflowing.
        const platform::GraphicsDevice::ScissorRect rect{s.x, s.y, int32_t(uint32_t(s.x) + uint32_t(s.width)),
                                                         int32_t(uint32_t(s.y) + uint32_t(s.height))};
        if (platform::GraphicsDevice* device = GetGraphicsDevice())
            device->SetScissorRect(rect);
        return true;
    }
    case 14:
        pass.SetTransform(command.matrices.a);
        return true;
    case 15:
        pass.SetTransformProduct(command.matrices.a, command.matrices.b);
        return true;
    default:
        return false;
    }
}
} // namespace

bool ExecuteImmediateCommandTextured(const ImmediateCommand& command, ImmediateShaderPass& pass)
{
    return ExecuteImmediateCommand(command, pass, true);
}

bool ExecuteImmediateCommandColoured(const ImmediateCommand& command, ImmediateShaderPass& pass)
{
    return ExecuteImmediateCommand(command, pass, false);
}

bool TexturedCommandHandler::ExecuteImmediateCommand(const ImmediateCommand& command,
                                                     ImmediateShaderPass& pass)
{
    // The suffixed free function is needed: inside this class the unsuffixed name finds this very
    // member.
    return ExecuteImmediateCommandTextured(command, pass);
}

bool ColouredCommandHandler::ExecuteImmediateCommand(const ImmediateCommand& command,
                                                     ImmediateShaderPass& pass)
{
    return ExecuteImmediateCommandColoured(command, pass);
}
