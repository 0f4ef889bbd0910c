#pragma once
// Free-standing four-lane operations on vectors and masks: refined estimates, magnitude
// comparisons, sign tricks, selects, shuffles and a few small geometric routines. Results are
// written through the first argument, which is returned, unless a routine says otherwise. Masks
// hold all ones (true) or all zeros (false) per lane; |v| is max(−v, v); dot products sum x, y and
// z and spread the sum to all four lanes. Only SafeReciprocal and TriangleNormalOrFallback guard
// against zero or non-number inputs.
#include "collision/primitives/vector_operations.h"

namespace ko::collision
{
namespace Vec4
{
// The reciprocal estimate r of a refined once, (2 − a·r)·r.
Vector4& Reciprocal(Vector4& out, const Vector4& a);
// Refined twice; 0 in the lanes where a is not greater than 1e-30.
Vector4& SafeReciprocal(Vector4& out, const Vector4& a);
// The reciprocal square-root estimate r of a refined once, (1 − r²·a)·(0.5·r) + r.
Vector4& ReciprocalSqrt(Vector4& out, const Vector4& a);
Vector4& Sqrt(Vector4& out, const Vector4& a);
Vector4& Min(Vector4& out, const Vector4& a, const Vector4& b);
// min(b, max(−b, a)).
Vector4& ClampSymmetric(Vector4& out, const Vector4& a, const Vector4& b);
// b with its sign bit flipped where a's sign bit is set, or where it is clear.
Vector4& FlipSignWhereNegative(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& FlipSignWhereNotNegative(Vector4& out, const Vector4& a, const Vector4& b);
// The magnitude of b with the sign bit of a.
Vector4& CopySign(Vector4& out, const Vector4& a, const Vector4& b);
// Where mask a is set the magnitude of b with the sign of c, elsewhere c.
Vector4& SelectCopySign(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c);
// b when every lane of a equals 0 (−0 included), otherwise 0 − b.
Vector4& NegateUnlessZero(Vector4& out, const Vector4& a, const Vector4& b);
// |a|·a.
Vector4& SignedSquare(Vector4& out, const Vector4& a);
// a·a in every lane when a.x is not less than 0, otherwise (0 − a)·a.
Vector4& SignedSquareByX(Vector4& out, const Vector4& a);
// a where |b| < |a|, else b; LargerMagnitude3 then compares that with c.
Vector4& LargerMagnitude(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& LargerMagnitude3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c);
// b where |b| < |a|, else a.
Vector4& SmallerMagnitude(Vector4& out, const Vector4& a, const Vector4& b);
// Masks: b < a; |a| < |b|; |b| < |a|; |a| < b; b < |a|.
Vector4& Greater(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& AbsLess(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& AbsGreater(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& AbsLessThan(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& LessThanAbs(Vector4& out, const Vector4& a, const Vector4& b);
// Mask |c|·(b·c) < |a|·(a·d).
Vector4& SignedSquareLess(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c,
                          const Vector4& d);
// Mask (b < a) xor (c < a); StraddleZero takes c = 0.
Vector4& StraddleMask(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c);
Vector4& StraddleZero(Vector4& out, const Vector4& a, const Vector4& b);
// Masks a < 0, 0 < a and 0 < a·b.
Vector4& NegativeMask(Vector4& out, const Vector4& a);
Vector4& PositiveMask(Vector4& out, const Vector4& a);
Vector4& ProductPositive(Vector4& out, const Vector4& a, const Vector4& b);
// a.x > b.x.
bool FirstLaneGreater(const Vector4& a, const Vector4& b);
// m = a: m.x ? b : (m.y ? c : d), each test spreading one lane of m.
Vector4& SelectByLanes2(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d);
// m = a: m.x ? (m.y ? b : c) : (m.z ? d : e).
Vector4& SelectByLanes3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d,
                        const Vector4& e);
// splat(1e38).
Vector4& LargeValue(Vector4& out);
Vector4& ShuffleYZWX(Vector4& out, const Vector4& a); // (y, z, w, x)
Vector4& ShuffleWXYZ(Vector4& out, const Vector4& a); // (w, x, y, z)
Vector4& ShuffleYZXX(Vector4& out, const Vector4& a); // (y, z, x, x)
Vector4& ShuffleZXYY(Vector4& out, const Vector4& a); // (z, x, y, y)
} // namespace Vec4

namespace Mask4
{
Vector4& And(Vector4& out, const Vector4& a, const Vector4& b);
Vector4& AndNot(Vector4& out, const Vector4& a, const Vector4& b); // (not a) and b
Vector4& And3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c);
Vector4& And4(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d);
Vector4& And6(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& d,
              const Vector4& e, const Vector4& f);
Vector4& Or3(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c);
} // namespace Mask4

// N = (B − A) × (C − A); fallback when N·N ≤ limit.x, else N times the refined reciprocal square
// root of N·N.
Vector4& TriangleNormalOrFallback(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& c,
                                  const Vector4& fallback, const Vector4& limit);
// splat(|R0·d| + |R1·d| + |R2·d|).
Vector4& BoxProjectionRadius(Vector4& out, const Vector4& direction, const Vector4& row0, const Vector4& row1,
                             const Vector4& row2);
// o + u·(((p − o)·n)·r), r the once-refined reciprocal of u·n.
Vector4& LinePlaneIntersection(Vector4& out, const Vector4& direction, const Vector4& origin,
                               const Vector4& planePoint, const Vector4& planeNormal);
// a + ((q − a)·d)·(e·f), e·f lane by lane.
Vector4& LinePointAlong(Vector4& out, const Vector4& f, const Vector4& a, const Vector4& q, const Vector4& d,
                        const Vector4& e);
} // namespace ko::collision
