#pragma once
#include <cstdint>
#include <string>

#include <GL/glcorearb.h>

// How the device's numbering of formats, vertex types and states maps onto OpenGL.
namespace platform::gl
{
// A texture or target format GL takes: its internal format, upload format and type, the
// swizzle that gives the device's channels, and the bytes of one texel in the device's levels.
struct GlTextureFormat
{
    uint32_t format;
    GLenum internalFormat;
    GLenum pixelFormat;
    GLenum pixelType;
    GLint swizzle[4];
    uint32_t bytesPerTexel; // of a 4x4 block for a compressed format
    bool depth;
    bool compressed = false;
};
// Null for a format this backend does not carry.
const GlTextureFormat* FindGlTextureFormat(uint32_t format);
// Formats the device knows that this backend takes without a GL object yet: the textures are
// made and locked as always, and a draw that samples one is skipped and counted.
bool IsPendingTextureFormat(uint32_t format);

struct GlAttributeType
{
    GLint size; // GL_BGRA for the byte-swapped colour
    GLenum type;
    GLboolean normalised;
};
// False for a declaration type GL has no attribute format for (UNUSED and above).
bool FindGlAttributeType(uint32_t declType, GlAttributeType* out);

// State values, numbered as the device numbers them; a value of 0, which no state of these
// takes, stands for the device's default (a device whose states were never set).
GLenum GlCompare(uint32_t value);
GLenum GlStencilOp(uint32_t value);
GLenum GlBlendOp(uint32_t value);
// Source and destination factors of one blend pair; the two "both" factors set both.
void GlBlendFactors(uint32_t source, uint32_t destination, GLenum* glSource, GLenum* glDestination);
GLenum GlPrimitive(uint32_t primitiveType);
// Vertices (or indices) a draw of `count` primitives reads; 0 for an unknown type.
uint32_t GlPrimitiveVertices(uint32_t primitiveType, uint32_t count);
GLenum GlAddressMode(uint32_t value);
// Min filter from the min and mip filters; mag filter from the mag filter.
GLenum GlMinFilter(uint32_t minFilter, uint32_t mipFilter);
GLenum GlMagFilter(uint32_t magFilter);

// The texture memory the adapter answers: the configured figure, or less when the driver tells
// less (a driver's larger figure may not even fit the 32-bit answer).
uint32_t GlTextureMemory(uint32_t configured, uint64_t toldBytes);

// The one line a failed start prints: what is needed and what was found.
std::string FormatGlNeedLine(const char* found);
} // namespace platform::gl
