#pragma once
// Up to seven contact point pairs between a box and a triangle along a normal n (from the box
// toward the triangle): the triangle's supporting feature (the whole triangle, an edge or a
// vertex) is slid along n onto the plane of the box's supporting feature (a face, an edge or a
// vertex, as a rectangle whose half-extents may be 0) and clipped to it, one rectangle axis at a
// time. A direction counts as perpendicular when its squared sine is below 1 − tau; epsilon is the
// length slack of the near-parallel edge test.
#include "core/math/vector.h"

namespace ko::collision
{
using KoMathVPU::Vector4;

struct alignas(16) BoxTriangleClipSlots
{
    static constexpr int kSlots = 7;
    Vector4 mask[kSlots];       // all ones when the slot holds a pair
    Vector4 onTriangle[kSlots]; // moved toward the box by the triangle's radius
    Vector4 onBox[kSlots];      // moved toward the triangle by the box's radius
};

// Slot 0 is always valid; slot j ≥ 1 is valid unless its clamped clip parameters equal exactly
// those of slot j − 1 or of slot 0.
void ClipBoxTriangleFeatures(BoxTriangleClipSlots& out, const Vector4& n, const Vector4& t0,
                             const Vector4& t1, const Vector4& t2, float triangleRadius,
                             const Vector4& centre, const Vector4& axisX, const Vector4& axisY,
                             const Vector4& axisZ, float extentX, float extentY, float extentZ,
                             float boxRadius, float tau, float epsilon);

// The same with every value by address and the scalars as splats: slot j's mask, point on the
// triangle and point on the box are arguments 3j + 1 to 3j + 3.
void BoxTriangleFeatureClip(Vector4& mask0, Vector4& onTriangle0, Vector4& onBox0, Vector4& mask1,
                            Vector4& onTriangle1, Vector4& onBox1, Vector4& mask2, Vector4& onTriangle2,
                            Vector4& onBox2, Vector4& mask3, Vector4& onTriangle3, Vector4& onBox3,
                            Vector4& mask4, Vector4& onTriangle4, Vector4& onBox4, Vector4& mask5,
                            Vector4& onTriangle5, Vector4& onBox5, Vector4& mask6, Vector4& onTriangle6,
                            Vector4& onBox6, const Vector4& n, const Vector4& t0, const Vector4& t1,
                            const Vector4& t2, const Vector4& triangleRadius, const Vector4& centre,
                            const Vector4& axisX, const Vector4& axisY, const Vector4& axisZ,
                            const Vector4& extentX, const Vector4& extentY, const Vector4& extentZ,
                            const Vector4& boxRadius, const Vector4& tau, const Vector4& epsilon);
} // namespace ko::collision
