/*
 * Builds the shader sets that draw 2D text, flat colours and debug shapes, and plays recorded 2D
 * command lists through them. A set ties together one or two program pairs, a vertex layout, a
 * dynamic vertex buffer and four constant rows. The public create functions choose sources and
 * layout and leave the work to CreateSet. Begin then binds the first variant, SelectVariant and
 * LoadTransform change programs and rows, and Draw copies vertices into the buffer and draws them.
 * Play2DCommandList turns records into such calls or into state changes, keeping track of the
 * current set.
 */
#include "render/text/shader_sets.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "core/memory/allocator.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/embedded_programs.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/primitive_types.h"
#include "render/device/render_target_set.h"
#include "render/device/vertex_descriptor.h"
#include "render/device_layer.h"
#include "render/text/overlay_states.h"
#include "render/text/text_drawing.h"

namespace
{
constexpr const char* kShaderSetTag = "ShaderSet";
// Also the most that one Draw can take: 3276 text vertices of 20 bytes, or 5461 coloured ones of
// 12.
constexpr uint32_t kDrawBufferBytes = 64 * 1024;
// The order is shared with ShaderSet::rows and ShaderSetVariant::constants: entry c names the
// constant that row c feeds. Reordering one without the others would send rows to the wrong
// registers.
const char* const k2DConstantNames[kShaderSet2DConstants] = {"gOffsetXYZ", "gRightUp", "gColourShift",
                                                             "gColourScale"};

// Declaration types and the builder slots the layouts use.
constexpr uint32_t kFloat2 = 1, kFloat3 = 2, kColour = 4;
constexpr uint8_t kSlotPosition = 1, kSlotColour = 4, kSlotTexture = 6;

// The 2D placement every 2D vertex program shares: position.xy = gOffsetXYZ.xy + gRightUp.xy * x +
// gRightUp.zw * y, z from gOffsetXYZ, w = 1 (c4.x).
#define DOV_2D_HEADER                                                                                        \
    "vs_3_0\n"                                                                                               \
    ".constant gOffsetXYZ float4 c0 1\n"                                                                     \
    ".constant gRightUp float4 c1 1\n"                                                                       \
    ".constant gColourShift float4 c2 1\n"                                                                   \
    ".constant gColourScale float4 c3 1\n"                                                                   \
    "def c4, 1, 0, 0, 0\n"                                                                                   \
    "dcl_position v0\n"                                                                                      \
    "dcl_color v1\n"                                                                                         \
    "dcl_position o0\n"
// Only x and y of the vertex are read; depth comes whole from gOffsetXYZ.z. With offset (10, 20)
// and axes (2, 0, 0, 2), the vertex (3, 4) gives r0 = (16, 20) and then o0 = (16, 28).
#define DOV_2D_POSITION                                                                                      \
    "mad r0.xy, c1, v0.x, c0\n"                                                                              \
    "mad o0.xy, c1.zw, v0.y, r0\n"                                                                           \
    "mov o0.z, c0.z\n"                                                                                       \
    "mov o0.w, c4.x\n"

// Textured: colour 0 = gColourShift, colour 1 = gColourScale x vertex colour, the texture
// coordinate passed on.
const char k2DTexturedVertex[] = DOV_2D_HEADER "dcl_texcoord v2\n"
                                               "dcl_color o1\n"
                                               "dcl_color1 o2\n"
                                               "dcl_texcoord o3.xy\n" DOV_2D_POSITION "mov o1, c2\n"
                                               "mul o2, c3, v1\n"
                                               "mov o3.xy, v2\n";

// Untextured: colour = vertex colour x gColourScale + gColourShift.
const char k2DColourVertex[] = DOV_2D_HEADER "dcl_color o1\n" DOV_2D_POSITION "mad o1, v1, c3, c2\n";
#undef DOV_2D_HEADER
#undef DOV_2D_POSITION

// Plain text: texel x colour 1 + colour 0.
const char kPlainTextPixel[] = "ps_3_0\n"
                               ".constant DiffuseSampler sampler s0 1\n"
                               "dcl_color v0\n"
                               "dcl_color1 v1\n"
                               "dcl_texcoord v2.xy\n"
                               "dcl_2d s0\n"
                               "texld r0, v2, s0\n"
                               "mad oC0, r0, v1, v0\n";

// Distance-field text: with p the texture coordinate in texels (gTextConstants.xy the texture's
// size) and J the determinant of p's screen derivatives, f = 1 / min(1, sqrt(|J|)) =
// max(1, 1 / sqrt(|J|)); d = texel green x texel alpha - 0.5; alpha = saturate(d x f + 0.5); the
// output is (1, 1, 1, alpha) x colour 1 + colour 0.
const char kFieldTextPixel[] = "ps_3_0\n"
                               ".constant gTextConstants float4 c0 1\n"
                               ".constant DiffuseSampler sampler s0 1\n"
                               "def c1, 1, 0.5, 0, 0\n"
                               "dcl_color v0\n"
                               "dcl_color1 v1\n"
                               "dcl_texcoord v2.xy\n"
                               "dcl_2d s0\n"
                               "mul r0.xy, v2, c0\n"
                               "dsx r1.xy, r0\n"
                               "dsy r2.xy, r0\n"
                               "mul r3.x, r1.x, r2.y\n"
                               "mad r3.x, -r1.y, r2.x, r3.x\n"
                               "rsq r3.x, r3_abs.x\n"
                               "max r3.x, r3.x, c1.x\n"
                               "texld r4, v2, s0\n"
                               "mad r4.x, r4.y, r4.w, -c1.y\n"
                               "mad_sat r4.w, r4.x, r3.x, c1.y\n"
                               "mov r4.xyz, c1.x\n"
                               "mad oC0, r4, v1, v0\n";

// The colour program: the colour as it comes.
const char kColourPixel[] = "ps_3_0\n"
                            "dcl_color v0\n"
                            "mov oC0, v0\n";

// Debug drawing: the position through the four rows of worldViewProj, colour and texture
// coordinate passed on where the layout has them.
#define DOV_DEBUG_HEADER                                                                                     \
    "vs_3_0\n"                                                                                               \
    ".constant worldViewProj float4 c0 4\n"                                                                  \
    "def c4, 1, 0, 0, 0\n"                                                                                   \
    "dcl_position v0\n"                                                                                      \
    "dcl_position o0\n"
// Each dp4 takes one register as a matrix row, so worldViewProj must arrive laid out for column
// vectors, with the translation in the fourth component of its rows. The w of 1 is filled in here
// because the vertices carry three floats.
#define DOV_DEBUG_POSITION                                                                                   \
    "mov r0.xyz, v0\n"                                                                                       \
    "mov r0.w, c4.x\n"                                                                                       \
    "dp4 o0.x, c0, r0\n"                                                                                     \
    "dp4 o0.y, c1, r0\n"                                                                                     \
    "dp4 o0.z, c2, r0\n"                                                                                     \
    "dp4 o0.w, c3, r0\n"
const char kDebugTexturedVertex[] = DOV_DEBUG_HEADER "dcl_color v1\n"
                                                     "dcl_texcoord v2\n"
                                                     "dcl_color o1\n"
                                                     "dcl_texcoord o2.xy\n" DOV_DEBUG_POSITION "mov o1, v1\n"
                                                     "mov o2.xy, v2\n";
const char kDebugColouredVertex[] = DOV_DEBUG_HEADER "dcl_color v1\n"
                                                     "dcl_color o1\n" DOV_DEBUG_POSITION "mov o1, v1\n";
// Passes on no colour, since the pixel program paired with it writes a constant of its own.
const char kDebugPlainVertex[] = DOV_DEBUG_HEADER DOV_DEBUG_POSITION;
#undef DOV_DEBUG_HEADER
#undef DOV_DEBUG_POSITION

// Debug pixels: texel x colour; the colour; opaque black.
const char kDebugTexturedPixel[] = "ps_3_0\n"
                                   ".constant DiffuseSampler sampler s0 1\n"
                                   "dcl_color v0\n"
                                   "dcl_texcoord v1.xy\n"
                                   "dcl_2d s0\n"
                                   "texld r0, v1, s0\n"
                                   "mul oC0, r0, v0\n";
const char kDebugColouredPixel[] = "ps_3_0\n"
                                   "dcl_color v0\n"
                                   "mov oC0, v0\n";
const char kDebugPlainPixel[] = "ps_3_0\n"
                                "def c0, 0, 0, 0, 1\n"
                                "mov oC0, c0\n";

// Names the programs for callers of ShaderSetProgramSources. The create functions below use the
// same source strings directly and never look at these names, so a new program has to be entered
// in both places.
const EmbeddedProgramSource kSetSources[] = {
    {"text_vertex", k2DTexturedVertex},
    {"text_plain_pixel", kPlainTextPixel},
    {"text_field_pixel", kFieldTextPixel},
    {"colour_vertex", k2DColourVertex},
    {"colour_pixel", kColourPixel},
    {"debug_textured_vertex", kDebugTexturedVertex},
    {"debug_textured_pixel", kDebugTexturedPixel},
    {"debug_coloured_vertex", kDebugColouredVertex},
    {"debug_coloured_pixel", kDebugColouredPixel},
    {"debug_plain_vertex", kDebugPlainVertex},
    {"debug_plain_pixel", kDebugPlainPixel},
};

// Sources of one variant. What the vertex program outputs has to cover what the pixel program
// declares: both text pixel programs read color, color1 and texcoord, which is why they can share
// one vertex source.
struct ProgramPair
{
    const char* vertex;
    const char* pixel;
};

// Turns source into tokens and the tokens into a program whose memory is recorded in blocks; the
// same blocks are needed again to release it. Pixel programs are requested for the device's depth
// texture variant, vertex programs always for 0. CreateSet treats a null result as failure.
ShaderProgram* MakeProgram(bool pixel, const char* source, CoreAllocator* allocator, ko::core::MemoryBlocks& blocks)
{
    const std::vector<uint32_t>& tokens = EmbeddedProgramTokens(source, pixel ? GetDepthTextureVariant() : 0);
    return CreateEmbeddedProgram(tokens, pixel, allocator, &blocks, kShaderSetTag);
}

// Makes the programs, then the layout, then the buffer, and stops at the first failure; in that
// case all that was made is released again and the result is false. The set is overwritten without
// looking at its old contents, so one that still holds resources must be released first.
bool CreateSet(ShaderSet* set, const ProgramPair* pairs, uint32_t variants, const VertexElement* elements,
               uint32_t stride, uint32_t colourOffset, CoreAllocator* allocator)
{
    *set = ShaderSet{};
    set->colourOffset = colourOffset;
    // The states of 2D drawing come with the first set.
    CreateOverlayRenderStates();
    set->variantCount = variants;
    set->stride = stride;
    // The renderer's defaults: no offset, unit axes, no colour shift, unit colour scale.
    const float defaults[kShaderSet2DConstants][4] = {{0, 0, 0, 0}, {1, 0, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
    // These rows only sit in memory for now; they reach the device with the next UploadConstants.
    std::memcpy(set->rows, defaults, sizeof defaults);
    // Without an allocator nothing is created, and the call goes straight to the failure path
    // below.
    bool ok = allocator != nullptr;
    for (uint32_t v = 0; v < variants && ok; ++v)
    {
        ShaderSetVariant& variant = set->variants[v];
        variant.vertexProgram = MakeProgram(false, pairs[v].vertex, allocator, variant.vertexBlocks);
        variant.pixelProgram = MakeProgram(true, pairs[v].pixel, allocator, variant.pixelBlocks);
        ok = variant.vertexProgram != nullptr && variant.pixelProgram != nullptr;
        if (!ok)
            break;
        // A constant that a program lacks is not an error. The debug programs declare none of
        // these four, so their flags stay false and UploadConstants skips them.
        for (uint32_t c = 0; c < kShaderSet2DConstants; ++c)
            variant.constantFound[c] =
                variant.vertexProgram->FindConstant(k2DConstantNames[c], &variant.constants[c]);
        variant.textConstantsFound =
            variant.pixelProgram->FindConstant("gTextConstants", &variant.textConstants);
        // Only the location is kept. The matrix is not among the four rows, so UploadConstants
        // does not send it and the user of a debug set has to.
        variant.worldViewProjFound =
            variant.vertexProgram->FindConstant("worldViewProj", &variant.worldViewProj);
    }
    if (ok)
    {
        // The descriptor states how much memory the layout needs, the allocator fills
        // layoutBlocks, and the layout is then built inside the main block. A refused allocation
        // shows as a null block.
        ko::core::MemoryRequirements requirements;
        VertexDescriptor::GetResourceDescriptor(&requirements, elements);
        allocator->AllocateBlocks(&set->layoutBlocks, &requirements, kShaderSetTag);
        void* memory = set->layoutBlocks.blocks[ko::core::MemoryKindMain];
        set->layout = memory != nullptr ? VertexDescriptor::Create(memory, elements) : nullptr;
        ok = set->layout != nullptr;
    }
    if (ok)
    {
        ko::core::MemoryRequirements requirements;
        VertexBuffer::GetResourceDescriptor(&requirements);
        allocator->AllocateBlocks(&set->bufferBlocks, &requirements, kShaderSetTag);
        void* memory = set->bufferBlocks.blocks[ko::core::MemoryKindMain];
        set->buffer =
            memory != nullptr
                ? VertexBuffer::Create(memory, VertexBufferDescription{kBufferDynamic, kDrawBufferBytes})
                : nullptr;
        // Both levels count: the wrapper object may exist while its device buffer could not be
        // made.
        ok = set->buffer != nullptr && set->buffer->buffer;
    }
    if (!ok)
    {
        // Release copes with a half-built set, because members not reached yet are still null.
        set->Release(allocator);
        return false;
    }
    set->created = 1;
    return true;
}

// Marks all entries unused first and then fills from the front, so whoever reads the array finds
// its end at the first unused type. The list must not be longer than kMaxVertexElements, as there
// is no check.
void Layout(VertexElement (&elements)[kMaxVertexElements], std::initializer_list<VertexElement> used)
{
    for (VertexElement& e : elements)
        e = VertexElement{0, 0, 0, kDeclTypeUnused, 0, 255, 255, 0, 0};
    uint32_t i = 0;
    for (const VertexElement& e : used)
        elements[i++] = e;
}

VertexElement Element(uint16_t offset, uint32_t type, uint8_t slot)
{
    return VertexElement{0, 0, offset, type, 0, 255, 255, slot, 0};
}

// A record of the player's list read as its type, or null when it is too short for it.
template <class T> const T* RecordAs(const uint8_t* record, uint32_t size)
{
    // The size test comes before the cast so that no field past the record's end is read. The
    // result points into the list itself, and nothing is copied.
    return size >= sizeof(T) ? reinterpret_cast<const T*>(record) : nullptr;
}

// The packed colours as the callers write them (0xAARRGGBB, alpha in the top byte) turned to the
// device's byte order, red, green, blue, alpha in memory: the same order the screen passes write.
// The swap of red and blue is its own inverse.
uint32_t DeviceColour(uint32_t c)
{
    // Green and alpha keep their place while red and blue change over: 0xFF102030 becomes
    // 0xFF302010, which a little-endian machine stores as 10 20 30 FF.
    return (c & 0xFF00FF00u) | (c & 0xFFu) << 16 | (c >> 16 & 0xFFu);
}
} // namespace

// The table is static, so the pointer stays valid and the caller frees nothing.
const EmbeddedProgramSource* ShaderSetProgramSources(uint32_t* count)
{
    *count = uint32_t(std::size(kSetSources));
    return kSetSources;
}

bool CreateTextShaderSet(TextShaderSet* set, CoreAllocator* allocator)
{
    // Variant 0 draws plain text and variant 1 distance-field text. These positions are the
    // numbers SelectVariant takes, and Begin starts with 0. The vertex source is the same, yet
    // each variant owns a separate program made from it.
    const ProgramPair pairs[2] = {{k2DTexturedVertex, kPlainTextPixel}, {k2DTexturedVertex, kFieldTextPixel}};
    VertexElement elements[kMaxVertexElements];
    Layout(elements, {Element(0, kFloat2, kSlotPosition), Element(8, kColour, kSlotColour),
                      Element(12, kFloat2, kSlotTexture)});
    // A vertex is 8 bytes of position, 4 of colour and 8 of texture coordinate, 20 in all, with
    // the colour at byte 8. Both numbers must follow any change to the elements above.
    return CreateSet(set, pairs, 2, elements, 20, 8, allocator);
}

bool CreateColourShaderSet(ColourShaderSet* set, CoreAllocator* allocator)
{
    const ProgramPair pair = {k2DColourVertex, kColourPixel};
    VertexElement elements[kMaxVertexElements];
    Layout(elements, {Element(0, kFloat2, kSlotPosition), Element(8, kColour, kSlotColour)});
    // 8 bytes of position and 4 of colour make 12, the text layout without its texture coordinate.
    return CreateSet(set, &pair, 1, elements, 12, 8, allocator);
}

bool CreateDebugShaderSet(DebugShaderSet* set, DebugShaderKind kind, CoreAllocator* allocator)
{
    // Starts out as the plain kind: three floats make a stride of 12, and a colour offset of 0
    // tells Draw that there is no colour to convert. The cases below replace what differs.
    ProgramPair pair = {kDebugPlainVertex, kDebugPlainPixel};
    VertexElement elements[kMaxVertexElements];
    uint32_t stride = 12;
    uint32_t colourOffset = 0;
    switch (kind)
    {
    case kDebugTextured:
        pair = {kDebugTexturedVertex, kDebugTexturedPixel};
        Layout(elements, {Element(0, kFloat3, kSlotPosition), Element(12, kColour, kSlotColour),
                          Element(16, kFloat2, kSlotTexture)});
        // 12 bytes of position, 4 of colour and 8 of texture coordinate.
        stride = 24;
        colourOffset = 12;
        break;
    case kDebugColoured:
        pair = {kDebugColouredVertex, kDebugColouredPixel};
        Layout(elements, {Element(0, kFloat3, kSlotPosition), Element(12, kColour, kSlotColour)});
        stride = 16;
        colourOffset = 12;
        break;
    // Any other kind, not just the plain one, ends here and keeps the values set before the
    // switch.
    default:
        Layout(elements, {Element(0, kFloat3, kSlotPosition)});
        break;
    }
    return CreateSet(set, &pair, 1, elements, stride, colourOffset, allocator);
}

// Can be called on a partly built set and more than once, since the pointers are cleared as it
// goes. It needs the allocator that created the set; with null, the layout's and buffer's objects
// are still released but their blocks are not given back. The shared overlay states and white
// texture are left alone.
void ShaderSet::Release(CoreAllocator* allocator)
{
    // Goes through all variant slots rather than variantCount, so a creation that stopped midway
    // is covered too.
    for (ShaderSetVariant& v : variants)
    {
        ReleaseEmbeddedProgram(&v.vertexProgram, allocator, &v.vertexBlocks);
        ReleaseEmbeddedProgram(&v.pixelProgram, allocator, &v.pixelBlocks);
        v = ShaderSetVariant{};
    }
    if (layout != nullptr)
    {
        // The layout lives inside layoutBlocks, so it must be released before that memory is
        // freed. The same order holds for the buffer below.
        VertexDescriptor::Release(layout);
        if (allocator != nullptr)
            allocator->FreeBlocks(layoutBlocks);
    }
    layout = nullptr;
    if (buffer != nullptr)
    {
        buffer->Release();
        if (allocator != nullptr)
            allocator->FreeBlocks(bufferBlocks);
    }
    buffer = nullptr;
    created = 0;
}

// Sends constant data to the register range that FindConstant located, choosing the device call by
// register type and by vertex or pixel program. A missing device, null data or an empty range is
// passed over silently. For float4, data must hold four floats per register: worldViewProj with 4
// registers needs 16.
void SetShaderConstantsOnDevice(const void* data, const ShaderConstantLocation& c)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    if (device == nullptr || data == nullptr || c.registerCount == 0)
        return;
    const bool pixel = c.kind == 1;
    switch (c.registerSet)
    {
    case 0: // bool
        pixel ? device->SetPixelShaderConstantB(c.registerIndex, static_cast<const int32_t*>(data),
                                                c.registerCount)
              : device->SetVertexShaderConstantB(c.registerIndex, static_cast<const int32_t*>(data),
                                                 c.registerCount);
        break;
    case 1: // int4
        pixel ? device->SetPixelShaderConstantI(c.registerIndex, static_cast<const int32_t*>(data),
                                                c.registerCount)
              : device->SetVertexShaderConstantI(c.registerIndex, static_cast<const int32_t*>(data),
                                                 c.registerCount);
        break;
    case 2: // float4
        pixel ? device->SetPixelShaderConstantF(c.registerIndex, static_cast<const float*>(data),
                                                c.registerCount)
              : device->SetVertexShaderConstantF(c.registerIndex, static_cast<const float*>(data),
                                                 c.registerCount);
        break;
    default: // samplers carry no data
        break;
    }
}

// Sends the values straight to the active variant and keeps no copy, so they must come after the
// SelectVariant that makes the wanted variant active. For a variant whose pixel program has no
// gTextConstants, as with plain text, nothing happens.
void SetTextConstants(ShaderSet* set, const float values[4])
{
    if (set == nullptr || set->active >= set->variantCount)
        return;
    const ShaderSetVariant& v = set->variants[set->active];
    if (v.textConstantsFound)
        SetShaderConstantsOnDevice(values, v.textConstants);
}

// Sends the rows to the places the active variant's vertex program has for them. It writes device
// registers directly, so that variant's programs should be the bound ones.
void ShaderSet::UploadConstants()
{
    if (active >= variantCount)
        return;
    const ShaderSetVariant& v = variants[active];
    for (uint32_t c = 0; c < kShaderSet2DConstants; ++c)
        if (v.constantFound[c])
            SetShaderConstantsOnDevice(rows[c], v.constants[c]);
}

void ShaderSet::SelectVariant(uint32_t variant)
{
    if (variant >= variantCount)
        return;
    // Set before the upload, which reads active to find the constant locations. An index out of
    // range has already returned, leaving the previous variant in place.
    active = variant;
    SetVertexShaderCached(variants[variant].vertexProgram);
    SetPixelShaderCached(variants[variant].pixelProgram);
    UploadConstants();
}

// Prepares the device for this set: cleared texture stages, variant 0 and the layout. It uploads
// no constants, so the registers keep what was there until LoadTransform or SelectVariant runs.
void ShaderSet::Begin()
{
    ResetTextureStages();
    active = 0;
    if (variantCount == 0)
        return;
    SetVertexShaderCached(variants[0].vertexProgram);
    SetPixelShaderCached(variants[0].pixelProgram);
    SetVertexDescriptorCached(layout);
}

// Replaces all four rows, colour shift and scale included.
void ShaderSet::LoadTransform(const float r[kShaderSet2DConstants][4])
{
    std::memcpy(rows, r, sizeof rows);
    UploadConstants();
}

// Replaces only the offset and the axes, so the colour shift and scale from before stay in force.
// Right (1, 0), up (0, 1) and scale 2 give the axes (2, 0, 0, 2), which doubles the vertices' size
// about position.
void ShaderSet::LoadTransform(const float position[3], const float right[2], const float up[2], float scale)
{
    const float offset[4] = {position[0], position[1], position[2], 1.0f};
    const float axes[4] = {right[0] * scale, right[1] * scale, up[0] * scale, up[1] * scale};
    std::memcpy(rows[0], offset, sizeof offset);
    std::memcpy(rows[1], axes, sizeof axes);
    UploadConstants();
}

// Uses the vertex buffer as a ring: each call appends its vertices after the last ones and draws
// from there. The vertices are copied, so the caller's array is free again on return. False means
// that nothing was drawn, be it for no primitives, too many bytes or a failed device call.
bool ShaderSet::Draw(uint32_t primitiveType, const void* vertices, uint32_t count)
{
    platform::GraphicsDevice* device = GetGraphicsDevice();
    const uint32_t primitives = PrimitiveCountFor(primitiveType, count);
    if (device == nullptr || buffer == nullptr || !buffer->buffer || vertices == nullptr || primitives == 0)
        return false;
    const uint32_t bytes = count * stride;
    if (bytes > kDrawBufferBytes)
        return false;
    // Promises the device that vertices of earlier draws are not touched, so the lock need not
    // wait for them. This holds because cursor only moves forward until it wraps.
    uint32_t flags = kLockNoOverwrite;
    // No room left at the end: with cursor at 65520, a quad of six text vertices (120 bytes) would
    // end at 65640, past 65536. The draw starts over at 0, and the discard gives it new storage
    // while pending draws keep the old one.
    if (cursor + bytes > kDrawBufferBytes)
    {
        cursor = 0;
        flags = kLockDiscard;
    }
    void* data = nullptr;
    if (buffer->buffer->Lock(cursor, bytes, &data, flags) != kDeviceOk || data == nullptr)
        return false;
    std::memcpy(data, vertices, bytes);
    // Converts the colours in the locked buffer, not in the caller's array; otherwise drawing the
    // same vertices twice would swap red and blue back. Offset 0 means the layout has no colour.
    if (colourOffset != 0)
        for (uint32_t i = 0; i < count; ++i)
        {
            uint8_t* at = static_cast<uint8_t*>(data) + size_t(i) * stride + colourOffset;
            uint32_t c;
            // Read and written through memcpy, which makes no demand on the address's alignment.
            std::memcpy(&c, at, 4);
            c = DeviceColour(c);
            std::memcpy(at, &c, 4);
        }
    buffer->buffer->Unlock();
    // Bound again for each draw, since something else may have set another layout since Begin.
    SetVertexDescriptorCached(layout);
    // The stream itself starts at cursor, which is why the draw's first vertex is 0. The deferred
    // source has to be flushed before DrawPrimitive, and cursor may only advance after it was used
    // here.
    SetStreamSourceDeferred(buffer, 0, cursor);
    FlushStreamSources(0, 0);
    const uint32_t first = 0;
    // Moves on even if the draw below fails, as the bytes have been written either way.
    cursor += bytes;
    return device->DrawPrimitive(primitiveType, first, primitives) == kDeviceOk;
}

// Walks the records from the front and carries each out at once; set is the one used until a begin
// record names another. A record too short for its type is skipped. Records hold pointers to
// vertices, states and textures, so what they point to must still exist when the list is played.
void Play2DCommandList(const Overlay2DCommandList* list, ShaderSet* set)
{
    if (list == nullptr || list->base == nullptr)
        return;
    ShaderSet* current = set;
    uint32_t at = 0;
    // Stops when the rest of the list cannot hold a header, so leftover bytes at the end are
    // ignored.
    while (at + sizeof(Overlay2DHeader) <= list->used)
    {
        const uint8_t* record = list->base + at;
        Overlay2DHeader header;
        std::memcpy(&header, record, sizeof header);
        // A record must move the player on and lie inside the list.
        if (header.size < sizeof(Overlay2DHeader) || header.size > list->used - at)
            break;
        switch (header.type)
        {
        case 0:
            if (const auto* r = RecordAs<Overlay2DBegin>(record, header.size))
            {
                // A begin record without a set returns to the one passed in, not to the set used
                // last.
                current = r->set != nullptr ? r->set : set;
                if (current != nullptr)
                    current->Begin();
            }
            break;
        case 1:
            // Ends the current set: draws, variants and transforms that follow are dropped until
            // the next begin record, while state records still work.
            current = nullptr;
            break;
        case 2:
            if (const auto* r = RecordAs<Overlay2DDraw>(record, header.size);
                r != nullptr && current != nullptr)
                current->Draw(r->primitiveType, r->vertices, r->count);
            break;
        case 3:
            if (const auto* r = RecordAs<Overlay2DBlend>(record, header.size))
                SetBlendStateCached(r->state);
            break;
        case 4:
            if (const auto* r = RecordAs<Overlay2DDepthStencil>(record, header.size);
                r != nullptr && !GetGraphicsStateCache().depthStencilLocked)
                SetDepthStencilStateCached(r->state);
            break;
        case 5:
            if (const auto* r = RecordAs<Overlay2DTargetSet>(record, header.size);
                r != nullptr && r->set != nullptr)
            {
                r->set->Bind(0, r->level, false);
                // Bound outside the state cache: its record of the targets is stale now.
                GetGraphicsStateCache().currentRenderTargets = nullptr;
            }
            break;
        case 6:
            if (const auto* r = RecordAs<Overlay2DRasterizer>(record, header.size))
                SetRasterizerStateCached(r->state);
            break;
        case 7:
            if (const auto* r = RecordAs<Overlay2DTargets>(record, header.size);
                r != nullptr && r->targets != nullptr)
            {
                SetRenderTargetsCached(r->targets);
                // The reverse of the case above: the targets went through the cache this time, so
                // the remembered target set no longer matches what is bound.
                ForgetBoundRenderTargetSet();
            }
            break;
        case 8:
            if (const auto* r = RecordAs<Overlay2DTexture>(record, header.size))
                SetTextureAndSampler(r->sampler, r->texture, 0, 0);
            break;
        case 9:
            if (const auto* r = RecordAs<Overlay2DRectangle>(record, header.size))
                if (platform::GraphicsDevice* device = GetGraphicsDevice())
                    device->SetViewport({uint32_t(r->x), uint32_t(r->y), uint32_t(r->width),
                                         uint32_t(r->height), 0.0f, 1.0f});
            break;
        case 10:
            if (const auto* r = RecordAs<Overlay2DRectangle>(record, header.size))
                if (platform::GraphicsDevice* device = GetGraphicsDevice())
                    device->SetScissorRect({r->x, r->y, r->x + r->width, r->y + r->height});
            break;
        case 11:
            if (const auto* r = RecordAs<Overlay2DClear>(record, header.size))
                ClearRenderTarget(ClearColour{r->colour[0], r->colour[1], r->colour[2], r->colour[3]});
            break;
        case 13:
            if (const auto* r = RecordAs<Overlay2DVariant>(record, header.size);
                r != nullptr && current != nullptr)
                current->SelectVariant(r->flag);
            break;
        case 14:
            if (const auto* r = RecordAs<Overlay2DConstants>(record, header.size);
                r != nullptr && current != nullptr)
                current->LoadTransform(r->rows);
            break;
        case 15:
            if (const auto* r = RecordAs<Overlay2DTransform>(record, header.size);
                r != nullptr && current != nullptr)
                current->LoadTransform(r->position, r->right, r->up, r->scale);
            break;
        // Transform, optional texture, optional blend state and draw in one record. Bit 0 of flags
        // stands for the texture and bit 1 for the blend state; when a bit is clear, whatever was
        // bound before is used.
        case 16:
            if (const auto* r = RecordAs<Overlay2DQuad>(record, header.size);
                r != nullptr && current != nullptr)
            {
                current->LoadTransform(r->rows);
                if (r->flags & 1)
                    SetTextureAndSampler(r->sampler, r->texture, 0, 0);
                if (r->flags & 2)
                    SetBlendStateCached(r->blend);
                current->Draw(r->primitiveType, r->vertices, r->count);
            }
            break;
        case 17:
            if (const auto* r = RecordAs<Overlay2DTextConstants>(record, header.size))
                SetTextConstants(current, r->values);
            break;
        default: // 12 and unknown types do nothing
            break;
        }
        // Advances by the size the record states, not by its type's size, so longer records and
        // unknown types are stepped over correctly. The check above ensures that this is at least
        // one header, so the loop ends.
        at += header.size;
    }
}
