#pragma once
// The one-sided triangle filter and its pieces as lane masks: each lane of a result is all ones
// (true) or zero (false). A mask input counts as set in a lane when any bit of that lane is set.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
// Every product lane by lane: P = |S|·S·F, Q = (F − A·A)·D·D·L, K = T·T·F < A·A. W holds the
// corner terms (outside K); E the edge choice of each lane, cleared by any corner term.
void TriangleNormalRegionMasks(const Vector4& S, const Vector4& A, const Vector4& L, const Vector4& F,
                               const Vector4& T, const Vector4& D, Vector4& K, Vector4& E, Vector4& W);

// TriangleRejectsNormal with per-lane cone thresholds T and corner thresholds delta and three
// switches: per edge, M1 keeps its lean test (−S·L), else M3 tests −H and neither S·L; M2 switches
// the corner rejections and M3 the rejection from behind inside the cone. With T = 0.999, delta = 0.044710178
// and all three masks set every lane equals TriangleRejectsNormal.
void TriangleNormalFilterLanes(Vector4& out, const Vector4& n, const Vector4& T, const Vector4& delta,
                               const Vector4& v0, const Vector4& v1, const Vector4& v2, const Vector4& limits,
                               const Vector4& M1, const Vector4& M2, const Vector4& M3);

// The crossing tests of the three edges, with (b·a), (c·b), (c·a) dot products over x, y, z:
// ((b·a)·e.x < e.y·d.x, (c·b)·e.y < e.z·d.y, (c·a)·e.z < e.x·d.z, (c·a)·e.w < e.x·d.w).
void TriangleEdgeSideMasks(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c,
                           const Vector4& d, const Vector4& e);
} // namespace ko::collision
