#include "platform/gl/gl_tables.h"

#include "platform/software_graphics.h"

namespace platform::gl
{
namespace
{
constexpr GlTextureFormat kTextureFormats[] = {
    // The 8-bit colour formats are stored as sRGB: whether a sampler decodes them and whether a
    // target encodes what is written are the device's states.
    // A8R8G8B8: bytes B, G, R, A.
    {21, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 4, false},
    // X8R8G8B8: the fourth byte is not alpha, which reads as 1.
    {22, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 4, false},
    // L8: one luminance byte into red, spread over the colour, alpha 1.
    {50, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, 1, false},
    // A8L8: luminance in the low byte, alpha in the high one.
    {51, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, 2, false},
    // R5G6B5, A1R5G5B5 and A4R4G4B4: one little-endian word, blue in the low bits.
    {23, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 2, false},
    {25, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 2, false},
    {26, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 2, false},
    // A8: alpha alone, the colour black.
    {28, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, 1, false},
    // A8B8G8R8: bytes R, G, B, A.
    {32, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 4, false},
    // G16R16 and A16B16G16R16: red first; a channel the format lacks reads as 1.
    {34, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, 4, false},
    {36, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 8, false},
    // Half and full floats, one, two and four channels.
    {111, GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, 2, false},
    {112, GL_RG16F, GL_RG, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, 4, false},
    {113, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 8, false},
    {114, GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, 4, false},
    {115, GL_RG32F, GL_RG, GL_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, 8, false},
    {116, GL_RGBA32F, GL_RGBA, GL_FLOAT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 16, false},
    // Block-compressed: 8 bytes a 4x4 block for DXT1, 16 for DXT3 and DXT5.
    {FourCC('D', 'X', 'T', '1'), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 8,
     false, true},
    {FourCC('D', 'X', 'T', '3'), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 16,
     false, true},
    {FourCC('D', 'X', 'T', '5'), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 16,
     false, true},
    // Depth-stencil targets: D32, D24S8, D24X8, D16.
    {71, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 4, true},
    {75, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 4,
     true},
    {77, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 4,
     true},
    {80, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 2,
     true},
    // INTZ: a 24-bit depth and 8-bit stencil target whose texture reads its depth in every channel.
    {FourCC('I', 'N', 'T', 'Z'), GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
     {GL_RED, GL_RED, GL_RED, GL_RED}, 4, true},
};

constexpr uint32_t kPendingFormats[] = {
    20, 24, 30, 35, 60, 61, 81, 101, FourCC('D', 'X', 'T', '2'), FourCC('D', 'X', 'T', '4'),
};
} // namespace

const GlTextureFormat* FindGlTextureFormat(uint32_t format)
{
    for (const GlTextureFormat& f : kTextureFormats)
        if (f.format == format)
            return &f;
    return nullptr;
}

bool IsPendingTextureFormat(uint32_t format)
{
    for (uint32_t f : kPendingFormats)
        if (f == format)
            return true;
    return false;
}

bool FindGlAttributeType(uint32_t declType, GlAttributeType* out)
{
    static const GlAttributeType kTypes[] = {
        {1, GL_FLOAT, GL_FALSE},                          // FLOAT1
        {2, GL_FLOAT, GL_FALSE},                          // FLOAT2
        {3, GL_FLOAT, GL_FALSE},                          // FLOAT3
        {4, GL_FLOAT, GL_FALSE},                          // FLOAT4
        {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},             // D3DCOLOR
        {4, GL_UNSIGNED_BYTE, GL_FALSE},                  // UBYTE4
        {2, GL_SHORT, GL_FALSE},                          // SHORT2
        {4, GL_SHORT, GL_FALSE},                          // SHORT4
        {4, GL_UNSIGNED_BYTE, GL_TRUE},                   // UBYTE4N
        {2, GL_SHORT, GL_TRUE},                           // SHORT2N
        {4, GL_SHORT, GL_TRUE},                           // SHORT4N
        {2, GL_UNSIGNED_SHORT, GL_TRUE},                  // USHORT2N
        {4, GL_UNSIGNED_SHORT, GL_TRUE},                  // USHORT4N
        {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE},    // UDEC3
        {4, GL_INT_2_10_10_10_REV, GL_TRUE},              // DEC3N
        {2, GL_HALF_FLOAT, GL_FALSE},                     // FLOAT16_2
        {4, GL_HALF_FLOAT, GL_FALSE},                     // FLOAT16_4
    };
    if (declType >= sizeof kTypes / sizeof kTypes[0])
        return false;
    *out = kTypes[declType];
    return true;
}

GLenum GlCompare(uint32_t value)
{
    static const GLenum kCompare[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return value >= 1 && value <= 8 ? kCompare[value - 1] : GL_ALWAYS;
}

GLenum GlStencilOp(uint32_t value)
{
    static const GLenum kOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return value >= 1 && value <= 8 ? kOps[value - 1] : GL_KEEP;
}

GLenum GlBlendOp(uint32_t value)
{
    static const GLenum kOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
    return value >= 1 && value <= 5 ? kOps[value - 1] : GL_FUNC_ADD;
}

namespace
{
GLenum GlBlendFactor(uint32_t value, GLenum fallback)
{
    static const GLenum kFactors[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_SRC_COLOR,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_DST_COLOR,
                                      GL_ONE_MINUS_DST_COLOR,
                                      GL_SRC_ALPHA_SATURATE,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_CONSTANT_COLOR,
                                      GL_ONE_MINUS_CONSTANT_COLOR};
    return value >= 1 && value <= 15 ? kFactors[value - 1] : fallback;
}
} // namespace

void GlBlendFactors(uint32_t source, uint32_t destination, GLenum* glSource, GLenum* glDestination)
{
    *glSource = GlBlendFactor(source, GL_ONE);
    *glDestination = GlBlendFactor(destination, GL_ZERO);
    // The "both" source factors set the destination too: alpha and its inverse, or the reverse.
    if (source == 12)
    {
        *glSource = GL_SRC_ALPHA;
        *glDestination = GL_ONE_MINUS_SRC_ALPHA;
    }
    else if (source == 13)
    {
        *glSource = GL_ONE_MINUS_SRC_ALPHA;
        *glDestination = GL_SRC_ALPHA;
    }
}

GLenum GlPrimitive(uint32_t primitiveType)
{
    static const GLenum kModes[] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,
                                    GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
    return primitiveType >= 1 && primitiveType <= 6 ? kModes[primitiveType - 1] : GL_POINTS;
}

uint32_t GlPrimitiveVertices(uint32_t primitiveType, uint32_t count)
{
    if (count == 0)
        return 0;
    switch (primitiveType)
    {
    case 1:
        return count;
    case 2:
        return count * 2;
    case 3:
        return count + 1;
    case 4:
        return count * 3;
    case 5:
    case 6:
        return count + 2;
    default:
        return 0;
    }
}

GLenum GlAddressMode(uint32_t value)
{
    switch (value)
    {
    case 2:
        return GL_MIRRORED_REPEAT;
    case 3:
        return GL_CLAMP_TO_EDGE;
    case 4:
        return GL_CLAMP_TO_BORDER;
    case 5:
        return GL_MIRROR_CLAMP_TO_EDGE;
    default:
        return GL_REPEAT;
    }
}

GLenum GlMinFilter(uint32_t minFilter, uint32_t mipFilter)
{
    const bool linear = minFilter >= 2; // linear and anisotropic both filter
    switch (mipFilter)
    {
    case 1:
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    case 2:
    case 3:
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    default:
        return linear ? GL_LINEAR : GL_NEAREST;
    }
}

GLenum GlMagFilter(uint32_t magFilter)
{
    return magFilter >= 2 ? GL_LINEAR : GL_NEAREST;
}

uint32_t GlTextureMemory(uint32_t configured, uint64_t toldBytes)
{
    return toldBytes != 0 && toldBytes < configured ? uint32_t(toldBytes) : configured;
}

std::string FormatGlNeedLine(const char* found)
{
    return std::string("graphics: OpenGL 3.3 core with ARB_clip_control is needed; found ") +
           (found != nullptr ? found : "nothing");
}
} // namespace platform::gl
