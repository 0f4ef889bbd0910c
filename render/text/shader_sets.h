#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "render/device/shader_program.h"

class CoreAllocator;
struct KoRaster;
struct Overlay2DCommandList;
struct VertexBuffer;
struct VertexDescriptor;

// The 2D shader sets: small embedded programs with the four 2D constants (gOffsetXYZ, gRightUp,
// gColourShift, gColourScale) or a worldViewProj matrix, their vertex layout and the rows of
// the current 2D transform. Made once at start-up, used by the quad drawer and the 2D command
// player. Render thread only.

constexpr uint32_t kShaderSetVariants = 2;
constexpr uint32_t kShaderSet2DConstants = 4;

struct ShaderSetVariant
{
    ShaderProgram* vertexProgram;
    ShaderProgram* pixelProgram;
    ko::core::MemoryBlocks vertexBlocks;
    ko::core::MemoryBlocks pixelBlocks;
    // gOffsetXYZ, gRightUp, gColourShift, gColourScale of the vertex program.
    ShaderConstantLocation constants[kShaderSet2DConstants];
    uint8_t constantFound[kShaderSet2DConstants];
    // gTextConstants of the pixel program (text sets).
    ShaderConstantLocation textConstants;
    uint8_t textConstantsFound;
    // worldViewProj of the vertex program (debug sets).
    ShaderConstantLocation worldViewProj;
    uint8_t worldViewProjFound;
};

struct ShaderSet
{
    uint32_t variantCount;
    ShaderSetVariant variants[kShaderSetVariants];
    uint32_t active;
    VertexDescriptor* layout;
    ko::core::MemoryBlocks layoutBlocks;
    uint32_t stride;
    // Byte offset of the packed colour in a vertex (0: the layout has none).
    uint32_t colourOffset;
    // Current values of gOffsetXYZ, gRightUp, gColourShift and gColourScale.
    alignas(16) float rows[kShaderSet2DConstants][4];
    // The set's own dynamic vertex buffer for Draw, written ring-wise.
    VertexBuffer* buffer;
    ko::core::MemoryBlocks bufferBlocks;
    uint32_t cursor;
    uint8_t created;

    // Resets the texture stages, selects variant 0 and binds its programs and layout where they
    // differ from the bound ones.
    void Begin();
    // Binds the variant's programs and uploads the four 2D constants again.
    void SelectVariant(uint32_t variant);
    // The four 2D constants from four rows (offset, right/up, colour shift, colour scale).
    void LoadTransform(const float rows[kShaderSet2DConstants][4]);
    // From a position, the two axes and a scale: offset = position, right/up = (right.xy, up.xy).
    void LoadTransform(const float position[3], const float right[2], const float up[2], float scale);
    void UploadConstants();
    // Draws count vertices of the set's layout; false when nothing could be drawn.
    bool Draw(uint32_t primitiveType, const void* vertices, uint32_t count);
    void Release(CoreAllocator* allocator);
};

struct TextShaderSet : ShaderSet
{
};
struct ColourShaderSet : ShaderSet
{
};
struct DebugShaderSet : ShaderSet
{
};

enum DebugShaderKind : uint32_t
{
    kDebugTextured = 0, // position, colour, texture coordinate: texel x colour
    kDebugColoured = 1, // position, colour: colour
    kDebugPlain = 2,    // position only: opaque black
};

// Each from its embedded programs with the allocator; the first creation of any set also makes
// the overlay render states. False when a program or the layout could not be made (what was
// made is released again).
// The sources of the sets' programs (text, colour and the three debug sets), for the tools and
// the tests.
const struct EmbeddedProgramSource* ShaderSetProgramSources(uint32_t* count);

bool CreateTextShaderSet(TextShaderSet* set, CoreAllocator* allocator);
bool CreateColourShaderSet(ColourShaderSet* set, CoreAllocator* allocator);
bool CreateDebugShaderSet(DebugShaderSet* set, DebugShaderKind kind, CoreAllocator* allocator);

// Uploads one program constant: `data` holds its registers.
void SetShaderConstantsOnDevice(const void* data, const ShaderConstantLocation& constant);
// gTextConstants of the active variant.
void SetTextConstants(ShaderSet* set, const float values[4]);

// Executes every record of the list in order.
void Play2DCommandList(const Overlay2DCommandList* list, ShaderSet* set);
