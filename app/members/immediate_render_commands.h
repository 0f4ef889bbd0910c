#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "render/device/primitive_types.h"
#include "render/device/dynamic_vertex_ring.h"
#include "render/device_layer.h"

// The renderer's immediate-drawing path: small command records interpreted against one shader
// pass, with vertices streamed through a ring of dynamic vertex buffers. Render thread only.

// In-memory record: the pointer arguments are full words, the matrices stay 16-aligned.
struct alignas(16) ImmediateCommand
{
    struct Arguments
    {
        uintptr_t first;  // a state block, a render-target set, a raster, or the primitive type
        uintptr_t second; // the stencil reference, a sampler state, or the source vertices
        uint32_t count;   // vertex count of a draw
    };
    struct Scissor
    {
        uintptr_t unused;
        int32_t x, y, width, height;
    };
    struct Matrices
    {
        uintptr_t unused[2];
        KoMathVPU::Matrix44 a;
        KoMathVPU::Matrix44 b;
    };

    uint32_t kind;
    uint32_t reserved; // not read here
    union
    {
        Arguments args;
        Scissor scissor;
        Matrices matrices;
    };
};
static_assert(alignof(ImmediateCommand) == 16);
static_assert(offsetof(ImmediateCommand, matrices) % 16 == 0);

// The source of a draw: 32 bytes per vertex.
struct alignas(16) ImmediateSourceVertex
{
    KoMathVPU::Vector4 position; // w ignored
    uint32_t colour;             // bytes R, G, B, A in memory
    float u, v;
    uint32_t unused;
};
static_assert(sizeof(ImmediateSourceVertex) == 32);

struct ImmediatePassContext
{
    uint32_t primitiveType;
    uint32_t word1;
};
// The pass whose commands are being played, or null between passes.
ImmediatePassContext*& CurrentImmediatePassContext();

struct ImmediateShaderPass
{
    static constexpr int32_t kVariants = 4;

    uint32_t header[4];
    ImmediatePassContext context;
    const VertexDescriptor* vertexDescriptor;
    const ShaderProgram* vertexShaders[kVariants];
    const ShaderProgram* pixelShaders[kVariants];
    int8_t variant;
    uint32_t transformConstants[kVariants];
    alignas(16) KoMathVPU::Matrix44 transform;

    // Makes this pass current: clears the device caches, selects variant 0 and binds its shaders
    // and the pass's vertex descriptor.
    void Bind();
    // False, changing nothing, when the variant's vertex shader is already bound (or the index is
    // not a variant); else binds its shaders and makes it current.
    bool SelectVariant(int8_t index);
    // Keeps the matrix and uploads it to the current variant's transform constant.
    void SetTransform(const KoMathVPU::Matrix44& matrix);
    // SetTransform of a × b.
    void SetTransformProduct(const KoMathVPU::Matrix44& a, const KoMathVPU::Matrix44& b);
    // Streams count source vertices through the ring and draws them: the device's result, or the
    // refusal when the count cannot be drawn or the lock fails (then nothing is drawn).
    int32_t DrawPrimitives(uint32_t primitiveType, const ImmediateSourceVertex* source, uint32_t count,
                           bool textured);
};


void SetDepthStencilStateWithReference(const DepthStencilState* state, uint32_t reference);

// True when the kind was handled; kinds 9, 11, 12, 13 and above 15 return false and touch
// nothing.
bool ExecuteImmediateCommandTextured(const ImmediateCommand& command, ImmediateShaderPass& pass);
bool ExecuteImmediateCommandColoured(const ImmediateCommand& command, ImmediateShaderPass& pass);

class ImmediateCommandHandler
{
public:
    virtual bool ExecuteImmediateCommand(const ImmediateCommand& command, ImmediateShaderPass& pass) = 0;

protected:
    ~ImmediateCommandHandler() = default;
};

class TexturedCommandHandler final : public ImmediateCommandHandler
{
public:
    bool ExecuteImmediateCommand(const ImmediateCommand& command, ImmediateShaderPass& pass) override;
};

class ColouredCommandHandler final : public ImmediateCommandHandler
{
public:
    bool ExecuteImmediateCommand(const ImmediateCommand& command, ImmediateShaderPass& pass) override;
};
