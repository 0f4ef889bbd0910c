#pragma once
// The UI's small colour and layout helpers: linear-to-sRGB packing, the pivots of the 3 x 3
// anchor grid and packed-colour interpolation. The text renderer has its own interpolation
// (unclamped t, channels scaled by 1/255); this one clamps t and blends byte values.
#include <cstdint>

#include "core/math/vector.h"

namespace DovUI
{
// Packs r, g, b through the sRGB curve and a as it is, each times 255 truncated to its low byte:
// bytes r, g, b, a in memory. Nothing is clamped first.
void LinearToSrgbColour(uint32_t& out, float r, float g, float b, float a);
// x from the column (0, 0.5, 1), y from the row, z = w = 0; an index above 8 gives zero.
void AnchorPivot(KoMathVPU::Vector4& out, uint32_t index);
// Each of the four bytes a + (b - a) t with t clamped to [0, 1], kept in [0, 255], truncated.
void LerpPackedColour(uint32_t& out, uint32_t a, uint32_t b, float t);
// Bytes 0 to 3 of a packed colour times 1/255 into x, y, z, w: the shader form of an element's
// colour (the element classes pass their own packed colour).
void UnpackColour(uint32_t colour, KoMathVPU::Vector4& out);
// The same for an entry of an element's colour table, its alpha byte first scaled by the
// element's opacity and truncated to a byte.
void UnpackElementColour(uint32_t colour, float opacity, KoMathVPU::Vector4& out);
} // namespace DovUI
