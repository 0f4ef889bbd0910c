#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/environment/star_field.h"
#include "graphics/sky_gradients.h"

class IAllocator;
struct IndexBuffer;
struct RenderPrimitive;
struct VertexBuffer;

// The atmosphere shell the sky shaders scatter through: the viewer stands at the origin, 1,000
// above the shell's lowest point.
struct SkyShell
{
    KoMathVPU::Vector4 centre;
    float radius;
};
// The program's shell: centre (0, -99,000, 0), radius 100,000.
SkyShell& GetSkyShell();

// Distance from the origin to the shell along a unit direction.
float SkyShellDistance(const SkyShell& shell, const KoMathVPU::Vector4& direction);

// The dome's draw record: a triangle list over n vertices.
struct SkyPrimitiveRecord
{
    uint32_t primitiveType; // 4, triangle list
    uint32_t zero0;
    uint32_t zero1;
    uint32_t vertexCount;
    uint32_t zero2;
    uint32_t triangleCount;
};

// One vertex of the dome's buffer: the view direction, then (shell distance, u, v).
struct SkyDomeVertex
{
    float direction[3];
    float shell[3];
};
static_assert(sizeof(SkyDomeVertex) == 24);

// The sky record of the renderer, as far as the dome mesh uses it.
struct SkyDome
{
    IAllocator* allocator = nullptr;
    VertexBuffer* vertexBuffer = nullptr;
    IndexBuffer* indexBuffer = nullptr;
    SkyPrimitiveRecord primitive{};
    KoMathVPU::Vector4* directions = nullptr; // "Sky vertex buffer"
    KoMathVPU::Vector4* shell = nullptr;      // "Sky texcoord buffer": (distance, u, v, 0)
    uint32_t vertexCount = 0;
    uint32_t spare = 0;
    float horizonDistance = 0.0f;
    float zenithDistance = 0.0f;
    // Counts of the last parse, for checks against what the text should hold.
    uint32_t faceCount = 0;
    uint32_t triangleCount = 0;
    // The star field, drawn after the dome; made by the renderer's start with the device.
    StarField stars;
    SkyGradients gradients;
    // The dome as the draw lists take it, made on its first draw.
    RenderPrimitive* renderPrimitive = nullptr;
};

// The dome the program carries (OBJ text).
const char* SkyDomeObjText();
constexpr float kSkyDomeLift = 4.432005f;

// Parses the OBJ text, centres it horizontally, lifts it by 4.432005 and expands its faces into
// triangles: per corner the unit direction and (shell distance, u, v). Creates the vertex buffer
// (24-byte vertices), the 16-bit index buffer 0 .. n - 1 and the primitive record. False, with
// nothing kept, when a face names a missing position or coordinate, has other than three or four
// corners, or memory or a buffer cannot be had.
bool BuildSkyDomeMesh(SkyDome& sky, const char* text, IAllocator* allocator, VertexBuffer** outVertices,
                      IndexBuffer** outIndices, SkyPrimitiveRecord* outPrimitive);
// Everything the mesh holds back to the allocator.
void ReleaseSkyDomeMesh(SkyDome& sky);
// The mesh and the gradient textures.
void ReleaseSkyDome(SkyDome& sky);

// Start-up of the sky record: the allocator, the shell's horizon and zenith distances, the mesh
// from the embedded text, then the gradient textures (whose result it returns).
bool InitSkyDome(SkyDome& sky, IAllocator* allocator);
