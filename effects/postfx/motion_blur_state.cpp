/*
 * Keeps a short history of cameras and view-projections and turns the newest two views into the
 * rows of a screen-space reprojection. Update first compares the new camera with the last stored
 * one, then takes one of three paths, paused, reset or normal, and finally derives the speed and
 * rows from what that path left behind. Initialise has to run before the first Update, which reads
 * the history. Matrices act on row vectors, so products read from left to right.
 */
#include "effects/postfx/motion_blur_state.h"

#include <cmath>

#include "core/math/matrix_double.h"
#include "core/math/matrix_inverse.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
Matrix44 IdentityRotationWithZeroRow()
{
    Matrix44 m{};
    m.rows[0].x = m.rows[1].y = m.rows[2].z = 1.0f;
    return m;
}

float DotXyz(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The third row of the inverse of the camera's 3 x 3 rotation.
Vector4 InverseForward(const Matrix44& camera)
{
    // Only the 3 x 3 part is copied, and the last row keeps the matrix invertible. For orthonormal
    // axes the inverse is the transpose, so the returned row holds the z components of right, up
    // and forward.
    Matrix44 rotation{};
    for (int r = 0; r < 3; ++r)
        rotation.rows[r] = Vector4{camera.rows[r].x, camera.rows[r].y, camera.rows[r].z, 0.0f};
    rotation.rows[3] = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    Matrix44 inverse;
    MatrixInverse(inverse, rotation);
    return inverse.rows[2];
}

Matrix44 ViewProjection(const Matrix44& camera, const Matrix44& projection)
{
    Matrix44 out;
    MatrixProduct(out, CameraViewMatrix(camera), projection);
    return out;
}

// Texture coordinates and depth to clip space, and back.
Matrix44d TextureToClip()
{
    // Maps u to 2u - 1 and v to 1 - 2v and leaves depth alone: (0.25, 0.25) becomes (-0.5, 0.5).
    Matrix44d a{};
    a.m[0][0] = 2.0;
    a.m[1][1] = -2.0;
    a.m[2][2] = 1.0;
    a.m[3][0] = -1.0;
    a.m[3][1] = 1.0;
    a.m[3][3] = 1.0;
    return a;
}

Matrix44d ClipToTexture()
{
    // The exact inverse of the mapping above: (-0.5, 0.5) returns to (0.25, 0.25). The offsets sit
    // in the w row, so they scale with w and hold before the perspective divide.
    Matrix44d b{};
    b.m[0][0] = 0.5;
    b.m[1][1] = -0.5;
    b.m[2][2] = 1.0;
    b.m[3][0] = 0.5;
    b.m[3][1] = 0.5;
    b.m[3][3] = 1.0;
    return b;
}
} // namespace

// The w lanes of the camera are never read, so the history's zero fourth row still gives a valid
// view at the origin.
Matrix44 CameraViewMatrix(const Matrix44& camera)
{
    const Vector4& right = camera.rows[0];
    const Vector4& up = camera.rows[1];
    const Vector4& forward = camera.rows[2];
    const Vector4& p = camera.rows[3];
    Matrix44 view;
    view.rows[0] = Vector4{right.x, up.x, forward.x, 0.0f};
    view.rows[1] = Vector4{right.y, up.y, forward.y, 0.0f};
    view.rows[2] = Vector4{right.z, up.z, forward.z, 0.0f};
    view.rows[3] = Vector4{-DotXyz(p, right), -DotXyz(p, up), -DotXyz(p, forward), 1.0f};
    return view;
}

void MotionBlurState::Initialise()
{
    Matrix44 identity = IdentityRotationWithZeroRow();
    identity.rows[3].w = 1.0f;
    for (Matrix44& m : viewProjection)
        m = identity;
    for (Matrix44& m : cameraHistory)
        m = IdentityRotationWithZeroRow();
    for (float& t : frameTimes)
        t = 0.0f;
    for (Vector4& r : rows)
        r = Vector4{};
    mode = kMotionBlurPlain;
    cameraSpeed = 0.0f;
}

void MotionBlurState::Update(const Matrix44& camera, const Matrix44& projection, float frameTime,
                             uint32_t newMode, bool reset)
{
    mode = newMode;

    // A cut: the forward axis turned past 45 degrees or the camera jumped past 32 units.
    const Vector4 t = CameraViewMatrix(camera).rows[3];
    const Vector4 tPrevious = CameraViewMatrix(cameraHistory[0]).rows[3];
    const Vector4 move{t.x - tPrevious.x, t.y - tPrevious.y, t.z - tPrevious.z, 0.0f};
    const float distanceSquared = DotXyz(move, move);
    // A turn of 44 degrees has a cosine of about 0.719 and passes; one of 50 degrees has about
    // 0.643 and counts as a cut. Distances are compared squared, 32 x 32 = 1024.
    if (DotXyz(InverseForward(camera), InverseForward(cameraHistory[0])) < kMotionBlurCutCosine ||
        distanceSquared > kMotionBlurCutDistanceSquared)
        reset = true;
    float distance = std::sqrt(distanceSquared);

    const Matrix44 current = ViewProjection(camera, projection);
    // The pause is tested before the reset, so a cut during a pause leaves the history alone and
    // only zeroes the speed.
    if (frameTime == 0.0f)
    {
        // Paused: the older views are rebuilt from the history so the blur keeps describing the
        // last motion; the history itself stays.
        for (uint32_t i = 1; i < 4; ++i)
            viewProjection[i] = ViewProjection(cameraHistory[i], projection);
        for (float& f : frameTimes)
            f = kMotionBlurPausedFrameTime;
        // Also keeps the speed below from dividing by zero.
        frameTime = kMotionBlurPausedFrameTime;
        viewProjection[0] = current;
    }
    else if (reset)
    {
        // With equal views the reprojection is the identity, so the rows come out as zero and
        // nothing blurs.
        for (Matrix44& m : viewProjection)
            m = current;
        for (Matrix44& m : cameraHistory)
            m = camera;
        for (float& f : frameTimes)
            f = frameTime;
        distance = 0.0f;
    }
    else
    {
        // Runs from the oldest entry down, so each value is copied before it is overwritten.
        for (uint32_t i = 3; i > 0; --i)
        {
            viewProjection[i] = viewProjection[i - 1];
            frameTimes[i] = frameTimes[i - 1];
        }
        for (uint32_t i = 4; i > 0; --i)
            cameraHistory[i] = cameraHistory[i - 1];
        viewProjection[0] = current;
        frameTimes[0] = frameTime;
        cameraHistory[0] = camera;
    }

    // Half a unit in 1/30 s is 15 units per second, and 15 / 0.44704 is about 33.6.
    cameraSpeed = reset ? 0.0f : distance / frameTime / kMotionBlurMphUnit;

    // R = A x inverse(VP0) x VP1 x B in double precision: the difference from the identity is
    // small and single precision would lose it.
    Matrix44d inverse;
    double determinant = 0.0;
    InverseMatrix4d(inverse, ToMatrix4d(viewProjection[0]), determinant);
    Matrix44d r;
    // The later products write into their own left operand, so MultiplyMatrix4d has to allow that.
    MultiplyMatrix4d(r, TextureToClip(), inverse);
    MultiplyMatrix4d(r, r, ToMatrix4d(viewProjection[1]));
    MultiplyMatrix4d(r, r, ClipToTexture());
    Matrix44d d;
    SubtractMatrix4d(d, r, IdentityMatrix4d());
    // The third lane is the negated change in w. For w = 1 + e with small e, dividing by w is
    // close to multiplying by 1 - e, so the offset in u is about q.x + u * q.z, with no divide per
    // pixel.
    for (int i = 0; i < 3; ++i)
        rows[i] = Vector4{float(d.m[i][0]), float(d.m[i][1]), float(-d.m[i][3]), 0.0f};
    rows[3] = Vector4{float(d.m[3][0]), float(d.m[3][1]), 0.0f, 0.0f};
}
