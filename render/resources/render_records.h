#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/ptr32.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/device/shader_program.h"
#include "render/device/vertex_descriptor.h"

// The render records as bundles carry them. Every pointer field is a 32-bit word: a byte offset
// into the resource's block while stored, an address once resolved.

struct Shader;

struct Material
{
    uint32_t sortValue;
    uint32_t drawWord;
    Ptr32<Shader> shader; // an import
    uint32_t constantLists[3];
    uint32_t constantOptional; // nullable
    uint32_t constantCount;
    uint32_t textureCount;
    uint32_t textureLists[3];
};
static_assert(sizeof(Material) == 48);

// The shader's default constant values (24 bytes) and sampler stages (16 bytes).
struct ShaderConstantBlock
{
    uint32_t lists[3];
    uint32_t optional; // nullable
    uint8_t count;
    uint8_t pad[3];
    uint32_t array; // `count` pointers
};
static_assert(sizeof(ShaderConstantBlock) == 24);

struct ShaderSamplerBlock
{
    uint32_t count;
    uint32_t lists[2];
    uint32_t array; // `count` pointers
};
static_assert(sizeof(ShaderSamplerBlock) == 16);

struct VertexProgramState
{
    Ptr32<ShaderProgram> vertexProgram; // imports
    Ptr32<VertexDescriptor> descriptor;
};
static_assert(sizeof(VertexProgramState) == 8);

struct MaterialState
{
    Ptr32<BlendState> blend;
    Ptr32<DepthStencilState> depthStencil;
    Ptr32<RasterizerState> rasterizer;
    uint32_t ids[3];
};
static_assert(sizeof(MaterialState) == 24);

enum PassFlags : uint8_t
{
    kPassFlagBlendable = 1,
    kPassFlagInstanced = 4,
};

// One pass of a shader. The constant lists: per side three groups one after another, each entry
// an index into the shader's name table. The sampler ids: the per-draw group from 0, the material
// textures from `textureStart`, the per-material group from `materialStart`; stored as name-table
// indexes, bound to ids at load.
struct ShaderPass
{
    uint32_t entries[2];   // u8 lists, vertex then pixel
    uint32_t ids[2];       // u8 constant ids of groups 2 and 3
    uint32_t registers[2]; // u32 register descriptors of groups 1 to 3
    uint8_t groupCounts[6];
    uint8_t groupLengths[6];
    uint8_t reserved0[12];
    uint32_t textureStages; // u8 stages of the material textures
    uint32_t samplerIds;    // u8
    uint8_t textureStart;
    uint8_t materialStart;
    uint8_t reserved1[2];
    uint8_t textureCount;
    uint8_t drawSamplerCount;
    uint8_t materialSamplerCount;
    uint8_t stageFlagMask;
    uint32_t name;
    Ptr32<VertexProgramState> vertexProgramState; // imports
    Ptr32<ShaderProgram> pixelProgram;
    Ptr32<MaterialState> materialState;
    uint32_t sortWord;
    uint32_t storedSize; // bytes of the pass with its lists
    uint16_t reserved2;
    uint8_t layer;
    uint8_t flags;
    uint32_t reserved3;
};
static_assert(sizeof(ShaderPass) == 96);
static_assert(offsetof(ShaderPass, textureStages) == 48 && offsetof(ShaderPass, textureCount) == 60);
static_assert(offsetof(ShaderPass, name) == 64 && offsetof(ShaderPass, sortWord) == 80);
static_assert(offsetof(ShaderPass, layer) == 90 && offsetof(ShaderPass, flags) == 91);

constexpr uint32_t kShaderTechniques = 48;
constexpr uint8_t kTechniqueNotDrawn = 255;

struct Shader
{
    uint32_t passes;    // array of `passCount` pass pointers (an entry may be 0)
    uint32_t nameTable; // {u32 count, count u32 offsets from the table to NUL-terminated names}
    uint32_t name;
    uint8_t passCount;
    uint8_t pad0[7];
    ShaderConstantBlock constantBlocks[3];
    ShaderSamplerBlock samplerBlocks[4];
    Ptr32<VertexDescriptor> immediateDescriptor; // an import
    uint8_t techniquePass[kShaderTechniques];
    uint32_t storedSize; // bytes of the shader's data from the record on
    uint32_t cachedState[2];
    uint8_t reserved[36];
};
static_assert(offsetof(Shader, constantBlocks) == 20 && offsetof(Shader, samplerBlocks) == 92);
static_assert(offsetof(Shader, immediateDescriptor) == 156 && offsetof(Shader, techniquePass) == 160);
static_assert(sizeof(Shader) == 256);

struct RenderPrimitive
{
    float compactBox[4];
    uint32_t primitiveType;
    int32_t baseVertex;
    uint32_t startIndex;
    uint32_t vertexCount;
    uint32_t minVertexIndex;
    uint32_t primitiveCount;
    Ptr32<Material> material; // an import
    uint8_t copyCount;
    uint8_t streamCount;
    uint8_t skipMask;
    uint8_t flags;
    Ptr32<IndexBuffer> indexBuffer;
    Ptr32<VertexBuffer> streams[1]; // streamCount of them

    // 64 + 4 x streams, rounded up to 16.
    static constexpr uint32_t Size(uint32_t streamCount) { return (64 + 4 * streamCount + 15) & ~15u; }
};
static_assert(offsetof(RenderPrimitive, material) == 40 && offsetof(RenderPrimitive, streams) == 52);

enum RenderableFlags : uint16_t
{
    kRenderableResolved = 8,
};

struct Renderable
{
    float boundingCube[4];
    uint16_t reserved0;
    uint16_t primitiveCount;
    uint32_t primitives; // array of primitive pointers
    uint16_t flags;
    uint16_t reserved1;
    uint32_t lastPrimitive;

    RenderPrimitive* Primitive(uint32_t i) const
    {
        const auto* table = reinterpret_cast<const uint32_t*>(uintptr_t(primitives));
        return reinterpret_cast<RenderPrimitive*>(uintptr_t(table[i]));
    }
};
static_assert(sizeof(Renderable) == 32);

struct ModelBindingBlock
{
    uint8_t reserved0;
    uint8_t constantCount;
    uint8_t samplerCount;
    uint8_t reserved1;
    uint32_t constantNames; // `constantCount` name pointers
    uint32_t constantIds;   // u8
    uint32_t constantWord;
    uint32_t samplerNames;
    uint32_t samplerIds; // u8
    uint32_t samplerWords[2];
};
static_assert(sizeof(ModelBindingBlock) == 32);

enum ModelFlags : uint8_t
{
    kModelReplicated = 1,
};

struct Model
{
    uint32_t renderables;  // array of renderable references (imports)
    uint32_t lodTable;     // u8 per LOD slot: the renderable index, 255 for none
    uint32_t lodDistances; // f32
    uint32_t bindingBlock; // nullable
    uint8_t renderableCount;
    uint8_t flags;
    uint8_t lodTableLength;
    uint8_t reserved0;
    uint8_t lodCount;
    uint8_t reserved1[3];
};
static_assert(sizeof(Model) == 24 && offsetof(Model, lodTableLength) == 18 &&
              offsetof(Model, lodCount) == 20);

struct ModelInstance
{
    Ptr32<Model> model; // an import
    uint32_t reserved0[2];
    float drawDistance; // the model's largest squared LOD distance
    uint32_t rest[16];
};
static_assert(sizeof(ModelInstance) == 80);

struct InstanceList
{
    uint32_t instances; // nullable
    uint32_t count;
};
static_assert(sizeof(InstanceList) == 8);

struct ColourCube
{
    uint32_t edge;
    uint32_t texels; // edge^3 RGB triples
    uint32_t pad[2];

    static constexpr uint64_t RequiredBytes(uint32_t edge) { return 3ull * edge * edge * edge + 16; }
};
static_assert(sizeof(ColourCube) == 16);

// Words of a resolved record as addresses.
template <typename T> inline T* At(uint32_t address)
{
    return reinterpret_cast<T*>(uintptr_t(address));
}
