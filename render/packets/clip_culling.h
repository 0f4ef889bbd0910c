#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct RenderPrimitive;

// The 16-byte compact oriented box at the start of every primitive, its decoding, and the
// clip-space tests conversion culls with. A clip box is four rows: three half axes and the
// centre, each (x, y, z, w) in clip space.

// Box matrix: the normalised quaternion's rotation with rows 0-2 scaled by the x, y and z half
// extents, row 3 = (centre, 1).
void DecodeCompactBox(const uint8_t box[16], KoMathVPU::Matrix44& out);
// The half extents (x, y, z) with x repeated in the fourth lane.
void CompactBoxExtents(const uint8_t box[16], KoMathVPU::Vector4& out);
void TransformCompactBox(const RenderPrimitive* primitive, const KoMathVPU::Matrix44& worldViewProj,
                         KoMathVPU::Matrix44& out);
// A bounding cube (centre x, y, z, half size w) as a clip box.
void CubeToClipBox(const float cube[4], const KoMathVPU::Matrix44& worldViewProj, KoMathVPU::Matrix44& out);
// True when the box lies wholly outside one of the six planes -w <= x, y, z <= w.
bool ClipBoxOutside(const KoMathVPU::Matrix44& box);
// False only when the box lies wholly inside all six planes.
bool ClipBoxNotInside(const KoMathVPU::Matrix44& box);
