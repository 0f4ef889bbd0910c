/*
 * Easing, angle wrapping, view framing, projection and aiming are done here by free functions that
 * keep no state between calls. Local helpers carry the recurring steps: UnitOr guards
 * normalisation against a zero length, and the Into and OutOf pairs move vectors between world
 * space and a frame's own axes. BuildLookFrame feeds AimAtScreenPoint, while PivotFrame and
 * OrthonormaliseRows feed CalculateRotatedLocationXZ. Going into a frame uses dot products in
 * place of a matrix inverse, so such frames need unit, mutually perpendicular rows.
 */
#include "camera/effects/camera_math.h"

#include <cmath>
#include <cstring>

#include "core/math/vpu_rotation.h"

namespace CameraMath
{
namespace
{
using namespace ko::math::vpu;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kEps = 1.1920929e-07f;
constexpr float kLowest = -3.4028235e+38f;
constexpr float kHighest = 3.4028235e+38f;
constexpr float kRadiansToDegrees = 57.29578f;
// pi / 360 and, below, 360 / pi: the halving and doubling of a field of view are folded into the
// unit conversion.
constexpr float kHalfDegreesToRadians = 0.008726646f;
constexpr float kTwiceRadiansToDegrees = 114.59156f;

Vector4 Splat(float s)
{
    return Vector4{s, s, s, s};
}
float Dot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
bool AllSmall(const Vector4& v)
{
    return std::fabs(v.x) <= kEps && std::fabs(v.y) <= kEps && std::fabs(v.z) <= kEps;
}

// Unit direction (reciprocal square root refined twice), or the fallback when it has no length.
Vector4 UnitOr(const Vector4& v, const Vector4& fallback)
{
    // A near-zero vector has no usable direction to normalise. NaN fails these comparisons, so it
    // passes through to Normalise3 and the caller has to deal with it.
    if (AllSmall(v))
        return fallback;
    Vector4 u;
    Normalise3(u, v);
    return u;
}

float Runtime(double value)
{
    return float(value);
}

// Into frame's space: a direction as its dot products with the axis rows, a point from the
// frame's position.
Vector4 IntoDirection(const Matrix44& frame, const Vector4& d)
{
    return Vector4{Dot(d, frame.rows[0]), Dot(d, frame.rows[1]), Dot(d, frame.rows[2]), 0.0f};
}
Vector4 IntoPoint(const Matrix44& frame, const Vector4& p)
{
    // The subtraction also touches w, but Dot reads x, y and z alone and the result's w is set to
    // 0.
    return IntoDirection(frame, p - frame.rows[3]);
}
Vector4 OutOfDirection(const Matrix44& frame, const Vector4& d)
{
    Vector4 out;
    TransformDirection(out, d, frame);
    out.w = 0.0f;
    return out;
}
Vector4 OutOfPoint(const Matrix44& frame, const Vector4& p, float w)
{
    Vector4 out;
    TransformPoint(out, p, frame);
    out.w = w;
    return out;
}
} // namespace

Vector4& CosineEase(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& t)
{
    Vector4 clamped, c, w;
    Clamp(clamped, t, kVectorZero, kVectorOne);
    Vector4Cos(c, clamped * kPi);
    // (1 - c) / 2 written as 1 - (c + 1) / 2; t = 0.25 gives c = 0.7071 and w = 0.1464. The clamp
    // stops a cosine slightly outside [-1, 1] from carrying the result past a or b.
    Clamp(w, kVectorOne - (c + kVectorOne) * 0.5f, kVectorZero, kVectorOne);
    return out = a + (b - a) * w;
}

Vector4& CosineSwing(Vector4& out, const Vector4& a, const Vector4& b, const Vector4& t)
{
    Vector4 clamped, s, positive, negative;
    Clamp(clamped, t, kVectorZero, kVectorTwo);
    Vector4Cos(s, clamped * Splat(kHalfPi));
    // In each lane at most one of the two parts is nonzero, so a fades out before b comes in: t =
    // 0.5 gives 0.7071 * a, t = 1.5 gives -0.7071 * b.
    Max(positive, s, kVectorZero);
    Min(negative, s, kVectorZero);
    return out = positive * a + negative * b;
}

float CosineEaseScalar(float a, float b, float t)
{
    const float clamped = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    float w = Runtime((1.0 - std::cos(double(kPi) * clamped)) / 2.0);
    w = w < 0.0f ? 0.0f : w > 1.0f ? 1.0f : w;
    return a + (b - a) * w;
}

float WrapAngleDelta(float a, float b)
{
    float d = b - a;
    // Flooring leaves d in about [0, 2 pi) whatever its sign, and the step below folds the upper
    // half down. For -14 the quotient -2.23 floors to -3, giving 4.85 and then -1.43.
    if (d >= kTwoPi || d <= -kTwoPi)
        d = d - float(FloorToInt(d / kTwoPi)) * kTwoPi;
    // Strict comparisons leave exactly pi and -pi as they are.
    if (d > kPi)
        d -= kTwoPi;
    else if (d < -kPi)
        d += kTwoPi;
    return d;
}

float WrapAngleDeltaDegrees(float a, float b)
{
    float d = b - a;
    // Truncation keeps the sign of d, unlike the floor in WrapAngleDelta: -540 becomes -180 here,
    // where flooring would give 180.
    if (d >= 360.0f || d <= -360.0f)
        d = d - float(int32_t(d * 0.0027777778f)) * 360.0f;
    if (d > 180.0f)
        d -= 360.0f;
    else if (d < -180.0f)
        d += 360.0f;
    return d;
}

Vector4& WrapAngleDeltas(Vector4& out, const Vector4& a, const Vector4& b)
{
    out.x = WrapAngleDelta(a.x, b.x);
    out.y = WrapAngleDelta(a.y, b.y);
    out.z = WrapAngleDelta(a.z, b.z);
    return out;
}

Matrix44& BuildLookFrame(Matrix44& out, const Vector4& eye, const Vector4& target, const Vector4& up)
{
    const Vector4 forwardDefault{0.0f, 0.0f, 1.0f, 0.0f};
    Vector4 f = UnitOr(target - eye, forwardDefault);
    // A NaN component gets past the length test in UnitOr, so it is caught here before it can
    // spread into right and up.
    if (!HasNoNaN3(f))
        f = forwardDefault;
    // The cross product vanishes when up and f are parallel, which is when the fixed right axis
    // steps in.
    const Vector4 r = UnitOr(Cross(up, f), Vector4{1.0f, 0.0f, 0.0f, 0.0f});
    // f and r are already perpendicular unit vectors in the ordinary case, so their product needs
    // no normalising.
    const Vector4 u = Cross(f, r);
    out.rows[0] = r;
    out.rows[1] = u;
    out.rows[2] = f;
    out.rows[3] = eye;
    return out;
}

Matrix44& BuildLookFrameYUp(Matrix44& out, const Vector4& eye, const Vector4& target)
{
    return BuildLookFrame(out, eye, target, Vector4{0.0f, 1.0f, 0.0f, 0.0f});
}

Vector4& MatrixToEuler(Vector4& out, const Matrix44& m, const Vector4* previous, float tolerance)
{
    // Rounding can push an element to something like 1.0000001, for which asin would return NaN;
    // hence the clamped copy.
    Matrix44 c = m;
    for (int i = 0; i < 3; ++i)
        Clamp(c.rows[i], m.rows[i], kVectorMinusOne, kVectorOne);
    // Near a pole yaw and roll turn about almost the same axis and cannot be told apart, so the
    // earlier angles avoid a sudden jump. This path copies w as well.
    if (previous != nullptr && std::fabs(std::fabs(c.rows[2].y) - 1.0f) < tolerance)
        return out = *previous;
    const float pitch = Runtime(std::asin(-double(c.rows[2].y)));
    out.x = pitch;
    // At row2.y = -1 the pitch rounds to exactly kHalfPi and fails this test. Yaw is then read
    // from the right row and roll is fixed at 0.
    if (-kHalfPi < pitch && pitch < kHalfPi)
    {
        out.y = ATan2(c.rows[2].x, c.rows[2].z);
        out.z = ATan2(c.rows[0].y, c.rows[1].y);
    }
    else
    {
        out.y = ATan2(c.rows[0].z, c.rows[0].x);
        out.z = 0.0f;
    }
    return out;
}

bool ProjectToScreen(const Matrix44& viewProjection, const Vector4& point, Vector4& out)
{
    Vector4 c;
    TransformPoint(c, point, viewProjection);
    if (c.w <= 0.01f)
        return false;
    out.x = c.x / c.w;
    out.y = c.y / c.w;
    return true;
}

Matrix44& AimAtScreenPoint(Matrix44& out, const Matrix44& camera, const Vector4& fieldOfView,
                           const Vector4& aspect, const Vector4& screenPoint)
{
    auto span = [](float degrees) { return 2.0f * Tan(degrees * (kPi / 180.0f) * 0.5f); };
    // The point is placed on the plane one unit ahead: with a 90 degree view, screen x 0.5 gives
    // 0.5 * 2 * tan 45 = 1, a 45 degree turn.
    const Vector4 d{screenPoint.x * span(fieldOfView.x), screenPoint.y * span(fieldOfView.y) / aspect.y, 1.0f,
                    1.0f};
    Matrix44 look;
    BuildLookFrame(look, kVectorZero, d, Vector4{0.0f, 1.0f, 0.0f, 0.0f});
    // Rows are collected separately because camera is still being read, which lets out be the same
    // matrix as camera.
    Matrix44 result;
    for (int i = 0; i < 3; ++i)
        TransformDirection(result.rows[i], look.rows[i], camera);
    Vector4 moved;
    TransformDirection(moved, look.rows[3], camera);
    result.rows[3] = camera.rows[3] + moved;
    return out = result;
}

Vector4& ScreenExtentOfBox(Vector4& out, const Matrix44& camera, const Vector4& fieldOfView,
                           const Vector4& aspect, const Matrix44& box, const Vector4& a, const Vector4& b)
{
    const float t = Tan(fieldOfView.x * (kPi / 180.0f) * 0.5f);
    const float q = t / aspect.x;
    // Reversed limits make the first projected corner replace all four.
    float minX = kHighest, minY = kHighest, maxX = kLowest, maxY = kLowest;
    bool any = false;
    for (uint32_t corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 of corner choose a or b for x, y and z, so 0 to 7 visit the eight
        // corners.
        const Vector4 c{(corner & 1) ? b.x : a.x, (corner & 2) ? b.y : a.y, (corner & 4) ? b.z : a.z, 0.0f};
        Vector4 world;
        TransformPoint(world, c, box);
        const Vector4 d = world - camera.rows[3];
        const float x = Dot(d, camera.rows[0]), y = Dot(d, camera.rows[1]), z = Dot(d, camera.rows[2]);
        if (std::fabs(z) <= kEps)
            continue;
        any = true;
        // The view edge lies at x = z * t, so the 0.5 makes the full width count as 1.
        const float sx = 0.5f * x / (z * t);
        const float sy = 0.5f * y / (z * q);
        if (sx < minX)
            minX = sx;
        if (sy < minY)
            minY = sy;
        if (sx > maxX)
            maxX = sx;
        if (sy > maxY)
            maxY = sy;
    }
    // Without this case the untouched limits would be subtracted and overflow to minus infinity.
    if (!any)
        return out = Splat(kLowest);
    return out = Vector4{maxX - minX, maxY - minY, kLowest, kLowest};
}

float FieldOfViewFromRatio(float r)
{
    // r = 1 gives 45 degrees doubled to 90; r = 0 divides to infinity in double and ends at 180.
    return Runtime(std::atan(1.0 / double(r))) * kTwiceRadiansToDegrees;
}

Vector4& ZoomFieldOfView(Vector4& out, const Vector4& fieldOfView, const Vector4& from, const Vector4& to)
{
    const float rx = to.x / from.x, ry = to.y / from.y;
    // The smaller ratio decides. From 90 degrees, m = 2 gives 2 * atan(1 / 2) = 53.13, and m below
    // 1 widens the view.
    const float m = rx < ry ? rx : ry;
    const float zoomed = Runtime(std::atan(std::tan(double(fieldOfView.x * kHalfDegreesToRadians)) / m));
    return out = Splat(zoomed * kTwiceRadiansToDegrees);
}

Vector4& ScaleByLane0(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = a * b.x;
}
Vector4& ScaleByLane1(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = a * b.y;
}
Vector4& ScaleByLane2(Vector4& out, const Vector4& a, const Vector4& b)
{
    return out = a * b.z;
}

void ZeroVector(Vector4& v)
{
    v = kVectorZero;
}

void ZeroBlock8(float values[8])
{
    // The array parameter is just a pointer, so the caller must supply at least eight floats.
    for (int i = 0; i < 8; ++i)
        values[i] = 0.0f;
}

void ZeroBlock8Clear(float values[8])
{
    std::memset(values, 0, 8 * sizeof(float));
}

Matrix44& OrthonormaliseRows(Matrix44& out, const Matrix44& in)
{
    Vector4 n[3];
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        lengths[i] = Dot(in.rows[i], in.rows[i]);
        Normalise3Fast(n[i], in.rows[i]);
    }
    // Forward anchors (the look direction matters most); without it, right does.
    const int anchor = lengths[2] > 0.0f ? 2 : 0;
    // Stepping cyclically keeps the handedness: with forward as anchor, up = forward x right and
    // then right = up x forward. Without a forward, right anchors, forward = right x up and up =
    // forward x right.
    const int next = (anchor + 1) % 3, rebuilt = (anchor + 2) % 3;
    Normalise3Fast(n[rebuilt], Cross(n[anchor], n[next]));
    Normalise3Fast(n[next], Cross(n[rebuilt], n[anchor]));
    for (int i = 0; i < 3; ++i)
        n[i].w = 0.0f;
    // Nothing is written until the rows of in have been used, so out and in may be the same
    // matrix, as in PivotFrame.
    out.rows[0] = n[0];
    out.rows[1] = n[1];
    out.rows[2] = n[2];
    out.rows[3] = in.rows[3];
    return out;
}

namespace
{
// Looking from eye toward the pivot: forward, right = (f.z, 0, -f.x), up = f x right, repaired.
Matrix44 PivotFrame(const Vector4& eye, const Vector4& pivot)
{
    Matrix44 m{};
    Normalise3(m.rows[2], pivot - eye);
    const Vector4& f = m.rows[2];
    // This is world up (0, 1, 0) crossed with f. It is shorter than 1 when f is tilted, which is
    // why the frame is orthonormalised at the end.
    m.rows[0] = Vector4{f.z, 0.0f, -f.x, 0.0f};
    m.rows[1] = Cross(f, m.rows[0]);
    return OrthonormaliseRows(m, m);
}
} // namespace

void CalculateRotatedLocationXZ(const Vector4& p0, const Vector4& p1, const Vector4& p2, const Vector4& p3,
                                Vector4& outLocation, Vector4& outDirection)
{
    const float dx = p0.x - p2.x, dz = p0.z - p2.z;
    const float r = std::sqrt(dx * dx + dz * dz);
    Vector4 k;
    Normalise3(k, Vector4{p3.x - p2.x, 0.0f, p3.z - p2.z, 0.0f});
    // The w lane is carried over, so the caller must set it beforehand. outLocation must also be a
    // separate object from p0, p1 and p2, which are read again below.
    outLocation = Vector4{p2.x + k.x * r, p0.y, p2.z + k.z * r, outLocation.w};
    const Matrix44 f0 = PivotFrame(p0, p2);
    const Matrix44 f1 = PivotFrame(outLocation, p2);
    // Measuring the direction against the old view of the pivot and rebuilding it on the new one
    // turns it by the same swing.
    const Vector4 local = IntoDirection(f0, p1);
    Vector4 turned;
    TransformDirection(turned, local, f1);
    outDirection = Vector4{turned.x, turned.y, turned.z, p1.w};
}

void PitchTowardPoint(const Matrix44& frame, const Vector4& aimPoint, Vector4& point, Matrix44& camera)
{
    // Everything is taken into frame's space first, where the swing of point becomes a plain
    // rotation in y and z.
    const Vector4 R = IntoDirection(frame, camera.rows[0]);
    const Vector4 U = IntoDirection(frame, camera.rows[1]);
    const Vector4 F = IntoDirection(frame, camera.rows[2]);
    const Vector4 P = IntoPoint(frame, camera.rows[3]);
    const Vector4 A = IntoPoint(frame, aimPoint);
    const Vector4 B = IntoPoint(frame, point);

    const float alpha = ACos(Dot(U, F)) * kRadiansToDegrees;
    Vector4 toA, toB;
    Normalise3(toA, A - P);
    Normalise3(toB, B - P);
    const float betaA = ACos(Dot(U, toA));
    const float betaB = ACos(Dot(U, toB));

    Vector4 s1, c1;
    // The angle between up and the aim minus the angle between up and forward. For an aim 45
    // degrees above a level camera it is 45 - 90 = -45, which lifts F toward U.
    Vector4SinCos(Splat((kRadiansToDegrees * betaA - alpha) * kDegreesToRadians), s1, c1);
    const Vector4 U2 = U * c1.x + F * s1.x;
    const Vector4 F2 = F * c1.x - U * s1.x;

    Vector4 s2, c2;
    Vector4SinCos(Splat((alpha - kRadiansToDegrees * betaB) * kDegreesToRadians), s2, c2);
    const Vector4 d = B - P;
    // With d = (0, 3, 4) and a level camera the angle is 90 - 53.13 = 36.87 degrees, so y = 0.8 *
    // 3 - 0.6 * 4 = 0 and z = 0.6 * 3 + 0.8 * 4 = 5: level, at the same distance.
    const Vector4 turned{d.x, c2.x * d.y - s2.x * d.z, s2.x * d.y + c2.x * d.z, 0.0f};
    const Vector4 B2 = P + turned;

    // frame is still read after this write, so it must not be the same matrix as camera.
    camera.rows[0] = OutOfDirection(frame, R);
    camera.rows[1] = OutOfDirection(frame, U2);
    camera.rows[2] = OutOfDirection(frame, F2);
    camera.rows[3] = OutOfPoint(frame, P, camera.rows[3].w);
    point = OutOfPoint(frame, B2, point.w);
}
} // namespace CameraMath
