#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "render/resources/immediate_primitive_builder.h"

struct Material;
struct QuonModuleContext;
struct QuonRenderInterface;

// What the particle render modules share: the effect primitive list they append to, the
// submission steps over the immediate builder, the colour packing, the screen-space capsule
// quads and the access to streams and interface values.

// One recorded mesh batch: sixteen 3x4 instance matrices (three rows each), the paint colour,
// the mesh material, the two numbers the instanced mesh drawing takes and the paint-colour flag.
struct EffectMeshBatch
{
    static constexpr uint32_t kInstances = 16;
    static constexpr uint32_t kFirstNumber = 11;
    static constexpr uint32_t kSecondNumber = 13;

    KoMathVPU::Vector4 matrices[3 * kInstances];
    KoMathVPU::Vector4 paintColour;
    Ptr32<const Material> material;
    uint32_t firstNumber;
    uint32_t secondNumber;
    uint8_t paintColourFlag;
    uint8_t pad[3];
};
static_assert(sizeof(EffectMeshBatch) == 800);

// The graphics module's list of one particle render pass: up to 256 primitives with a pass id, a
// secondary id and a float each, the mesh batch under construction and up to 256 recorded mesh
// batches. The recorded batches and primitive copies live in the render job's output block
// (batches first, then the primitives); the modules reach the list through the render
// interface's 32-bit field, so it lies below 2 GiB.
struct EffectPrimitiveList
{
    static constexpr uint32_t kPrimitives = 256;
    static constexpr uint32_t kMeshBatches = 256;
    static constexpr uint32_t kMeshBatchBytes = kMeshBatches * sizeof(EffectMeshBatch);
    static constexpr uint32_t kOutputBytes = kMeshBatchBytes + kPrimitives * sizeof(ImmediatePrimitive);

    // Empty, over an output block of kOutputBytes (none: nothing can be recorded).
    void Reset(uint8_t* output);

    Ptr32<ImmediatePrimitive> primitives;
    Ptr32<EffectMeshBatch> meshBatches;
    uint32_t primitiveCount;
    uint32_t meshBatchCount;
    uint8_t passIds[kPrimitives];
    uint8_t secondaryIds[kPrimitives];
    float values[kPrimitives];
    EffectMeshBatch staging;
};

// What one render call submits through.
struct QuonRenderContext
{
    EffectPrimitiveList* list = nullptr;
    ImmediatePrimitiveBuilder* builder = nullptr;
    uint8_t passId = 0;
    uint8_t secondaryId = 0;
};

// The part of the vertex scratch area not yet taken.
struct QuonScratch
{
    uint8_t* cursor = nullptr;
    uint8_t* end = nullptr;

    // Null, taking nothing, when the bytes do not fit.
    uint8_t* Take(uint32_t bytes, uint32_t alignment);
    uint32_t Left() const { return cursor != nullptr && end > cursor ? uint32_t(end - cursor) : 0u; }
};

// The frame's render values behind the render interface's 32-bit fields.
struct QuonRenderFrame
{
    const QuonRenderInterface* values = nullptr;
    EffectPrimitiveList* list = nullptr;
    ImmediatePrimitiveBuilder* builder = nullptr;
    QuonScratch scratch;
};

// The render interface of the shared set by its handle; false without a set, a handle that
// does not fit it, or no primitive list (a missing builder draws nothing).
bool QuonGetRenderFrame(const QuonModuleContext* context, uint32_t handle, QuonRenderFrame* out);
// A value of the shared set; null when the handle does not leave `bytes` inside its value area
// or the value is off its alignment.
uint8_t* QuonGlobalValue(const QuonModuleContext* context, uint32_t handle, uint32_t bytes,
                         uint32_t alignment);
// A value of the effect's own area (null when `bytes` at the handle pass the area's end).
uint8_t* QuonEffectValue(const QuonModuleContext* context, uint32_t handle, uint32_t bytes);
// The first element of a stream in the current block (or the scratch block), when elements of
// `elementBytes` for the whole stretch stay inside the block; else null.
uint8_t* QuonStreamBase(const QuonModuleContext* context, uint32_t handle, uint32_t elementBytes);

// Materials are named by {imported resource, byte offset} in effect data; the game resolves them
// through the effect's import table.
using QuonMaterialResolver = const Material* (*)(void* owner, uint32_t resource, uint32_t offset);
void SetQuonMaterialResolver(QuonMaterialResolver resolver, void* owner);
const Material* QuonResolveMaterial(uint32_t resource, uint32_t offset);

// True when the device offers a depth format that shaders can read.
bool QuonReadableDepthFormat();

// Begins a triangle list on the group's first stretch, then reserves the vertices and their
// quads' indexes; a full builder closes its primitive into the list and begins anew. False for
// no vertices (or no builder).
bool QuonPrimitiveReserve(QuonRenderContext& context, uint32_t vertexCount, const Material* material,
                          bool firstStretch);
// Two triangles a quad from the scratch rest as indexes, then the vertices; the last stretch
// closes the primitive into the list.
void QuonPrimitiveFinish(QuonRenderContext& context, uint32_t vertexCount, bool lastStretch,
                         QuonScratch rest);
// Dropped when the list is full.
void QuonPacketListAppend(EffectPrimitiveList* list, RenderPrimitive* primitive, uint8_t passId,
                          uint8_t secondaryId);
// Records the matrices with the entry under construction; nothing at 256 batches.
void QuonMeshBatchSubmit(EffectPrimitiveList* list, const Material* material, uint32_t firstNumber,
                         uint32_t secondNumber, const KoMathVPU::Vector4* matrices);

// Per-call colour factors: red, green and blue by rgb, alpha by a.
uint32_t QuonPackColour(const KoMathVPU::Vector4& colour, const KoMathVPU::Vector4& factors);
// sin and cos of 2 pi turns by the three-term fold (error about 0.001).
void QuonSinCosTurns(float turns, float* sine, float* cosine);
// (sx, sy, 1, 1) from the render interface and its reciprocal.
struct QuonScreenScaleValues
{
    KoMathVPU::Vector4 scale;
    KoMathVPU::Vector4 inverse;
};
QuonScreenScaleValues QuonScreenScale(const QuonRenderInterface& values);
// Reciprocal from the fast estimate refined by two Newton steps.
float QuonReciprocal(float x);

// The four corners (x, y) enclosing disc A of radius rA and disc B of radius rB.
void QuonCapsuleTrapezoid(KoMathVPU::Vector4 corners[4], KoMathVPU::Vector4 a, float rA,
                          const KoMathVPU::Vector4& b, float rB);
// (C - H) / rH and (C - T) / rT of a corner, as (u0, v0, u1, v1).
KoMathVPU::Vector4 QuonCapsuleTexcoord(const KoMathVPU::Vector4& corner, const KoMathVPU::Vector4& head,
                                       const KoMathVPU::Vector4& tail, float inverseHead, float inverseTail);
// One screen quad around the clip-space head and tail discs; false when both ends lie behind the
// near distance or the quad is off screen.
bool QuonMotionBlurQuad(const QuonScreenScaleValues& screen, KoMathVPU::Vector4 positions[4],
                        KoMathVPU::Vector4 texcoords[4], KoMathVPU::Vector4 head, KoMathVPU::Vector4 tail,
                        float headRadius, float tailRadius, float nearDistance);

// (x, y, z, 1) times a row-vector matrix.
KoMathVPU::Vector4 QuonTransformPoint(const KoMathVPU::Vector4& p, const KoMathVPU::Matrix44& m);
