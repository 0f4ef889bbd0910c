#pragma once
// The skinning matrices of a posed skeleton and the palette the character draw hands to the
// renderer.
#include <cstdint>

#include "animation/skeleton_pose.h"
#include "core/math/vector.h"
#include "resource/animation_resources.h"

// 60 entries of three float4 rows; entry m at byte 48 m. Row k of an entry is (R0[k], R1[k],
// R2[k], T[k]): a bind-pose model position p maps to (row0 . (p, 1), row1 . (p, 1), row2 . (p, 1)).
struct SkinningPalette
{
    static constexpr uint32_t kEntries = 60;
    static constexpr uint32_t kEntryBytes = 48;
    static constexpr uint32_t kBytes = kEntries * kEntryBytes;
    KoMathVPU::Vector4 rows[kEntries][3];
};
static_assert(sizeof(SkinningPalette) == 2880);

// Rows 0 to 2 of the rotation of the bone's quaternion, computed from q scaled by the square root
// of 2 (so each doubled product is one multiply); rows are the images of the axes. The w lanes
// hold 0 and mean nothing; row 3 is zero. Returns out.
KoMathVPU::Matrix44* QuaternionToRotationRows(const SkeletonPose& pose, KoMathVPU::Matrix44* out,
                                              uint32_t bone);

// For every bone of the skeleton that names a palette slot: matrices[slot] := its rotation rows
// and row 3 := translation - (bx R0 + by R1 + bz R2) with b the bone's bind position. Slots that
// no bone names are not touched; the caller makes sure every named slot is inside the array.
void BuildSkinningMatrices(KoMathVPU::Matrix44* matrices, const SkeletonPose& pose, const Skeleton& skeleton);
