#pragma once
// The geometry an image, shape or mask element lays out when it has no mesh of its own: a box,
// a frame of a given line width or a circle in the element's unit square, placed on the layout
// by the element's placement matrix and cut to a clipping rectangle (the masks it draws through).
#include <cstdint>

#include "core/math/vector.h"
#include "ui/runtime/ui_render_context.h"

namespace DovUI
{
// Segments of a circle's outline.
constexpr uint32_t kCircleSegments = 32;
// The most vertices one element's geometry can take: every triangle of the circle cut by four
// edges into at most five triangles.
constexpr uint32_t kMaxGeometryVertices = kCircleSegments * 3 * 5;

// A clipping rectangle in layout space: (min x, min y, max x, max y).
using ClipRect = KoMathVPU::Vector4;

// The triangle list of `geometry` (UIElementDescription's codes) in layout space: each corner
// (u, v) of the unit square goes to u x row 0 + v x row 1 + row 3 of `placement`. A frame's
// sides are `lineWidth` wide in the units of the element's own size (`width` x `height`); a
// frame whose sides would meet is the whole box. Every vertex carries `colour` and its (u, v). With `clip`,
// only what lies inside it is kept. The count written; 0 for no geometry, an empty clip or no room.
uint32_t BuildElementGeometry(uint32_t geometry, float lineWidth, float width, float height,
                              const KoMathVPU::Matrix44& placement, const ClipRect* clip, uint32_t colour,
                              UIQuadVertex* out, uint32_t capacity);

// The layout-space bounds of the unit square under `placement`.
ClipRect PlacedBounds(const KoMathVPU::Matrix44& placement);
// The overlap of two rectangles (empty when min passes max).
ClipRect Intersect(const ClipRect& a, const ClipRect& b);
} // namespace DovUI
