#pragma once
// Separating axes between a triangle and a box centred at the origin of its own frame, with the
// triangle already in that frame. Candidates are unnormalised: an axis a, the separation s along it
// scaled by |a| (triangle's least projection minus the box's greatest), and q = a·a. C beats the
// incumbent I when q_C exceeds the tolerance and s_I·|s_I|·q_C < s_C·|s_C|·q_I; ties keep I. The
// empty incumbent is s = −1, q = 0, axis 0. Axis results repeat lane z in lane w; s and q fill all
// four lanes.
#include "core/math/vector.h"

namespace ko::collision
{
using KoMathVPU::Vector4;

// The thirteen classic axes: the triangle's normal, the box's faces, the nine edge × box-axis
// products, in a fixed tournament. halfExtents holds hx, hy, hz; tolerance holds one squared
// length per group (x, y, z for the box axes' candidates, w for the normal) and lane i also
// serves the final comparison of output lane i.
void TriangleBoxSat(Vector4& outAxis, Vector4& outSeparation, Vector4& outLengthSquared, const Vector4& p0,
                    const Vector4& p1, const Vector4& p2, const Vector4& halfExtents,
                    const Vector4& tolerance);

// Per triangle edge, the direction from the box corner nearest the edge's line toward that line.
// Extents are splats; tolerance lane i serves output lane i.
void TriangleEdgeBoxCornerSat(Vector4& outAxis, Vector4& outSeparation, Vector4& outLengthSquared,
                              const Vector4& p0, const Vector4& p1, const Vector4& p2, const Vector4& extentX,
                              const Vector4& extentY, const Vector4& extentZ, const Vector4& tolerance);

// The distance estimate of a triangle (p0, p1, p2, in the box frame) and a box: a vertex whose
// nearest box point lies in its region decides alone when it is at least √epsilon away (axis its
// offset q, s = L = q·q); otherwise the classic axes, and when they show a gap of at least epsilon
// the edge-against-corner axes too, kept unless the classic result is strictly better.
void TriangleBoxDistance(Vector4& outAxis, Vector4& outSeparation, Vector4& outLengthSquared,
                         const Vector4& p0, const Vector4& p1, const Vector4& p2, const Vector4& extentX,
                         const Vector4& extentY, const Vector4& extentZ, const Vector4& tolerances,
                         const Vector4& epsilon);

// Whether the estimate's normalised separation s/√L is within reach: false when L < epsilon (no
// usable axis), else s·|s| ≤ reach²·L.
bool TriangleBoxWithinReach(const Vector4& separation, const Vector4& lengthSquared, float reach,
                            float epsilon);

// Whether a triangle (world vertices) and an oriented box are within boxRadius + (triangleRadius +
// margin) of each other (lanes x of the three lengths). All four lanes of the mask alike.
Vector4& TriangleBoxOverlap(Vector4& result, const Vector4& p0, const Vector4& p1, const Vector4& p2,
                            const Vector4& triangleRadius, const Vector4& boxCentre, const Vector4& boxAxisX,
                            const Vector4& boxAxisY, const Vector4& boxAxisZ, const Vector4& extentX,
                            const Vector4& extentY, const Vector4& extentZ, const Vector4& boxRadius,
                            const Vector4& margin, const Vector4& tolerances, const Vector4& epsilon);

// The overlap query's distance phases (tolerances and epsilon both from `tolerance`: its lanes
// for the classic axes, lane x as epsilon), then for a pair within reach the normal (from the box
// toward the triangle) and the box–triangle clip's seven slots (tau and clipEpsilon as the clip
// takes them). result: all zeros when no usable axis was found, and then nothing else is written;
// all ones otherwise. Out of reach, only the seven masks are cleared (normal and points untouched).
// reach = (triangleRadius + margin) + boxRadius, lanes x.
Vector4& TriangleBoxContacts(Vector4& result, Vector4& normal, Vector4& mask0, Vector4& onTriangle0,
                             Vector4& onBox0, Vector4& mask1, Vector4& onTriangle1, Vector4& onBox1,
                             Vector4& mask2, Vector4& onTriangle2, Vector4& onBox2, Vector4& mask3,
                             Vector4& onTriangle3, Vector4& onBox3, Vector4& mask4, Vector4& onTriangle4,
                             Vector4& onBox4, Vector4& mask5, Vector4& onTriangle5, Vector4& onBox5,
                             Vector4& mask6, Vector4& onTriangle6, Vector4& onBox6, const Vector4& p0,
                             const Vector4& p1, const Vector4& p2, const Vector4& triangleRadius,
                             const Vector4& boxCentre, const Vector4& boxAxisX, const Vector4& boxAxisY,
                             const Vector4& boxAxisZ, const Vector4& extentX, const Vector4& extentY,
                             const Vector4& extentZ, const Vector4& boxRadius, const Vector4& margin,
                             const Vector4& tau, const Vector4& tolerance, const Vector4& clipEpsilon);
} // namespace ko::collision
