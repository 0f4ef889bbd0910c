/*
 * Keeps a camera's view and projection and the products derived from them, for row vectors
 * multiplied as p x M. The methods that change the view or the projection go through
 * UpdateMatrices, which refreshes frustumMatrix for culling and viewProjection for shaders.
 * clipPlane and clipPlaneEnabled are plain fields, so code that writes them has to call
 * UpdateMatrices itself. Plane extraction reads frustumMatrix, while the corners come from the
 * view and the stored extents.
 */
#include "render/packets/render_camera.h"

#include <cmath>
#include <cstring>

#include "render/device/frustum.h"
#include "render/device/render_maths.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kParallelEpsilon = 1.1920929e-7f;

float Dot4(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// With row vectors, the dot product of p and column c is clip component c, which is why planes are
// built from columns.
Vector4 Column(const Matrix44& m, int c)
{
    return Vector4{MatrixAt(m, 0, c), MatrixAt(m, 1, c), MatrixAt(m, 2, c), MatrixAt(m, 3, c)};
}
// The view's inverse from its rotation (transposed) and translation; the view the camera code
// builds leaves its w lanes 0, so a general inverse would not exist.
void InvertView(Matrix44& out, const Matrix44& v)
{
    for (int i = 0; i < 3; ++i)
        out.rows[i] = Vector4{MatrixAt(v, 0, i), MatrixAt(v, 1, i), MatrixAt(v, 2, i), 0.0f};
    const Vector4& t = v.rows[3];
    Vector4 eye{0.0f, 0.0f, 0.0f, 1.0f};
    // The eye is -t x transpose(R), which needs orthonormal axes; a mirrored one is fine.
    // SetWorldMatrix with identity axes at (3, 4, 5) gives t = (3, -4, -5) and a first row of (-1,
    // 0, 0), so x comes back as -(3 * -1) = 3.
    for (int c = 0; c < 3; ++c)
        (&eye.x)[c] = -(t.x * MatrixAt(v, c, 0) + t.y * MatrixAt(v, c, 1) + t.z * MatrixAt(v, c, 2));
    out.rows[3] = eye;
}
float Sign(float v)
{
    return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f);
}
} // namespace

// fov is the vertical angle and the horizontal one is derived from it. For pi/2 at 16:9, yExtent
// is 1, xExtent 1.7778 and fieldOfView about 2.117.
void RenderCamera::Initialize(float fov, float aspectRatio, float nearDistance, float farDistance)
{
    IdentityMatrix(view);
    IdentityMatrix(cameraToWorld);
    clipPlane = Vector4{0, 0, 0, 0};
    clipPlaneEnabled = 0;
    aspect = aspectRatio;
    nearPlane = nearDistance;
    farPlane = farDistance;
    verticalFieldOfView = fov;
    yExtent = std::tan(fov * 0.5f);
    yScale = 1.0f / yExtent;
    xScale = yScale / aspect;
    xExtent = yExtent * aspect;
    fieldOfView = 2.0f * std::atan(xExtent);
    // The view and clipPlaneEnabled must be set before this call, because it runs UpdateMatrices,
    // which reads both.
    SetPerspective();
    flag = 0;
}

void RenderCamera::InitializeDefault()
{
    Initialize(1.5707964f, 1.7777778f, 0.1f, 1000.0f);
}

void RenderCamera::SetPerspective()
{
    const float n = nearPlane, f = farPlane;
    projection = Matrix44{};
    MatrixAt(projection, 0, 0) = xScale;
    MatrixAt(projection, 1, 1) = yScale;
    // Together with m32 and w = z this gives depth -n / n = -1 at z = n and f / f = 1 at z = f.
    // The two distances must differ.
    MatrixAt(projection, 2, 2) = (n + f) / (f - n);
    MatrixAt(projection, 2, 3) = 1.0f;
    MatrixAt(projection, 3, 2) = -2.0f * n * f / (f - n);
    UpdateMatrices();
}

void RenderCamera::SetOrthographic(float width, float height)
{
    const float n = nearPlane, f = farPlane;
    projection = Matrix44{};
    // width and height act as half extents: x = width lands on clip 1. The field-of-view scales
    // are left alone, so SetPerspective can bring the perspective back.
    MatrixAt(projection, 0, 0) = 1.0f / width;
    MatrixAt(projection, 1, 1) = 1.0f / height;
    MatrixAt(projection, 2, 2) = 1.0f / (f - n);
    MatrixAt(projection, 3, 2) = n / (n - f);
    // Keeps clip w at 1, and is the exact value by which GetFrustumPlaneList recognises an
    // orthographic projection.
    MatrixAt(projection, 3, 3) = 1.0f;
    UpdateMatrices();
}

void RenderCamera::SetOrthographicSquare(float size)
{
    SetOrthographic(size, size);
}

// eye and target must differ and up must not be parallel to the line between them, since normalise
// divides by the length unchecked.
void RenderCamera::LookAt(const Vector4& eye, const Vector4& up, const Vector4& target)
{
    struct D3
    {
        double x, y, z;
    };
    auto normalise = [](D3 v)
    {
        const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return D3{v.x / length, v.y / length, v.z / length};
    };
    auto cross = [](D3 a, D3 b) {
        return D3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto dot = [](D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    const D3 e{eye.x, eye.y, eye.z};
    const D3 forward = normalise(D3{double(target.x) - e.x, double(target.y) - e.y, double(target.z) - e.z});
    const D3 side = normalise(cross(D3{up.x, up.y, up.z}, forward));
    const D3 trueUp = normalise(cross(forward, side));
    const D3 axes[3] = {side, trueUp, forward};
    for (int r = 0; r < 3; ++r)
        cameraToWorld.rows[r] = Vector4{float(axes[r].x), float(axes[r].y), float(axes[r].z), 0.0f};
    cameraToWorld.rows[3] = Vector4{eye.x, eye.y, eye.z, 1.0f};
    for (int r = 0; r < 3; ++r)
        view.rows[r] = Vector4{float((&axes[0].x)[r]), float((&axes[1].x)[r]), float((&axes[2].x)[r]), 0.0f};
    // The dot products are rounded to float once, at the end. An eye at (10, 0, 0) looking along
    // +z gives (-10, 0, 0, 1).
    view.rows[3] = Vector4{float(-dot(e, side)), float(-dot(e, trueUp)), float(-dot(e, forward)), 1.0f};
    UpdateMatrices();
}

void RenderCamera::UpdateMatrices()
{
    Matrix44 shaderProjection = projection;
    if (clipPlaneEnabled)
    {
        // The plane goes into camera space: p_camera = p_world x transpose(inverse(view)).
        Matrix44 viewInverse;
        InvertView(viewInverse, view);
        const Vector4 c{Dot4(clipPlane, viewInverse.rows[0]), Dot4(clipPlane, viewInverse.rows[1]),
                        Dot4(clipPlane, viewInverse.rows[2]), Dot4(clipPlane, viewInverse.rows[3])};
        const Vector4 c3 = Column(projection, 3);
        // For the perspective projection column 3 is (0, 0, 1, 0), so this tests c.z: a plane
        // whose camera-space normal has no depth part keeps the plain projection.
        if (std::fabs(Dot4(c, c3)) > kParallelEpsilon)
        {
            // The far corner of the clip volume opposite the plane, in camera space.
            const Vector4 q{Sign(c.x) / MatrixAt(projection, 0, 0), Sign(c.y) / MatrixAt(projection, 1, 1),
                            1.0f, (1.0f - MatrixAt(projection, 2, 2)) / MatrixAt(projection, 3, 2)};
            // Chosen so that q keeps depth 1 while points on the plane get z = -w. For the plane z
            // = 5, an identity view and the default projection, c is (0, 0, 1, -5), its dot with q
            // about 0.995 and column 2 about (0, 0, 1.01, -10.05), so a point at z = 5 gets clip z
            // -5 and w 5.
            const float scale = 2.0f / Dot4(c, q);
            Matrix44 oblique = projection;
            for (int r = 0; r < 4; ++r)
                MatrixAt(oblique, r, 2) = (&c.x)[r] * scale - (&c3.x)[r];
            // A zero dot product with q makes the scale infinite; the plain projection then stays
            // in use.
            bool finite = true;
            for (int r = 0; r < 4; ++r)
                finite = finite && std::isfinite(MatrixAt(oblique, r, 2));
            if (finite)
                shaderProjection = oblique;
        }
    }
    MultiplyMatrix(frustumMatrix, view, projection);
    MultiplyMatrix(viewProjection, view, shaderProjection);
}

void RenderCamera::GetViewProjectionMatrix(Matrix44& out) const
{
    out = viewProjection;
}

void RenderCamera::CopyTo(RenderCamera& out) const
{
    std::memcpy(static_cast<void*>(&out), this, sizeof(RenderCamera));
}

void RenderCamera::GetFrustumPlaneList(Vector4 planes[6], bool forceGeneral) const
{
    const Vector4 c0 = Column(frustumMatrix, 0), c1 = Column(frustumMatrix, 1);
    const Vector4 c2 = Column(frustumMatrix, 2), c3 = Column(frustumMatrix, 3);
    auto add = [](const Vector4& a, const Vector4& b) {
        return Vector4{a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w};
    };
    auto sub = [](const Vector4& a, const Vector4& b) {
        return Vector4{a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w};
    };
    const bool orthographic = !forceGeneral && MatrixAt(projection, 3, 3) == 1.0f;
    // Orthographic depth runs 0 ... 1, so its near plane is z >= 0 alone.
    planes[0] = orthographic ? c2 : add(c3, c2);
    planes[1] = sub(c3, c2);
    // A point is inside the left side when x >= -w, that is when its dot product with c3 + c0 is
    // not negative. The other sides follow the same pattern, so the normals point inwards.
    planes[2] = add(c3, c0);
    planes[3] = sub(c3, c0);
    planes[4] = sub(c3, c1);
    planes[5] = add(c3, c1);
    for (int i = 0; i < 6; ++i)
    {
        Vector4& p = planes[i];
        const float lengthSquared = p.x * p.x + p.y * p.y + p.z * p.z;
        // w is scaled with the normal, so the plane's value at a point becomes a world-space
        // distance.
        const float inverse = _mm_cvtss_f32(ReciprocalSqrtOneStep(_mm_set_ss(lengthSquared)));
        p = Vector4{p.x * inverse, p.y * inverse, p.z * inverse, p.w * inverse};
    }
}

void RenderCamera::GetFrustumPlanes(Vector4 out[8]) const
{
    Vector4 planes[6];
    GetFrustumPlaneList(planes, false);
    Frustum::BuildPlanesSoA(out, planes);
}

void RenderCamera::GetFrustumPlanesGeneral(Vector4 out[8]) const
{
    Vector4 planes[6];
    GetFrustumPlaneList(planes, true);
    Frustum::BuildPlanesSoA(out, planes);
}

void RenderCamera::GetFrustumCorners(Vector4 out[8]) const
{
    Matrix44 viewInverse;
    // cameraToWorld would not do here: after SetWorldMatrix its x axis has the opposite sign to
    // that of the view's inverse.
    InvertView(viewInverse, view);
    static constexpr float kSigns[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const float distances[2] = {nearPlane, farPlane};
    for (int d = 0; d < 2; ++d)
        for (int i = 0; i < 4; ++i)
        {
            const float z = distances[d];
            const Vector4 p{kSigns[i][0] * xExtent * z, kSigns[i][1] * yExtent * z, z, 1.0f};
            out[d * 4 + i] = TransformRow(p, viewInverse);
        }
}

// The axes of world must be orthonormal, as the view is made by transposing them. world is read
// while view is written, so it must not be this record's own view.
void RenderCamera::SetWorldMatrix(const Matrix44& world)
{
    cameraToWorld = world;
    const Vector4& r = world.rows[0];
    const Vector4& u = world.rows[1];
    const Vector4& f = world.rows[2];
    const Vector4& p = world.rows[3];
    auto dot3 = [](const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    view.rows[0] = Vector4{-r.x, u.x, f.x, 0.0f};
    view.rows[1] = Vector4{-r.y, u.y, f.y, 0.0f};
    view.rows[2] = Vector4{-r.z, u.z, f.z, 0.0f};
    // The translation row keeps w = 1: with 0 there the projection's depth offset is lost in the
    // view-projection, and the near and far planes of a camera away from the origin turn round.
    view.rows[3] = Vector4{dot3(p, r), -dot3(p, u), -dot3(p, f), 1.0f};
    UpdateMatrices();
}

// Works the other way round from Initialize: pi/2 at 16:9 gives xScale 1 and yScale 1.7778. It
// ends in a perspective projection even if an orthographic one was set.
void RenderCamera::SetFieldOfView(float horizontal)
{
    fieldOfView = horizontal;
    xExtent = std::tan(horizontal * 0.5f);
    xScale = 1.0f / xExtent;
    verticalFieldOfView = 2.0f * std::atan(xExtent / aspect);
    yExtent = std::tan(verticalFieldOfView * 0.5f);
    yScale = 1.0f / yExtent;
    SetPerspective();
}

void RenderCamera::SetAspect(float aspectRatio)
{
    aspect = aspectRatio;
    // Reads the new aspect, so the horizontal angle is kept and the vertical one changes.
    SetFieldOfView(fieldOfView);
    SetPerspective();
}

void TaggedRenderCamera::ResetToDefault()
{
    camera.InitializeDefault();
    tag = 0xFFFF;
    flag = 1;
}
