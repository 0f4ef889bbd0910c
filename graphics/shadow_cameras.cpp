/*
 * Builds the cameras that look from a light or from a cube's centre, and the matrices and
 * constants for looking up their shadow maps. A light direction becomes an orthonormal basis, an
 * eye point is snapped to a grid, and the inverted basis becomes an orthographic camera.
 * SetUpCascades fills the three cascades and the extra camera of a ShadowViews; BuildShadowLookup
 * reads those cameras, so it has to run afterwards. The constant blocks depend on
 * ShadowProjectionSettings alone. Matrices act on row vectors: products read left to right and row
 * 3 holds the translation.
 */
#include "graphics/shadow_cameras.h"

#include "graphics/graphics_maths.h"
#include "render/device/render_maths.h"

#include <cmath>
#include <cstring>
#include <xmmintrin.h>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
const Vector4 kAxisX{1.0f, 0.0f, 0.0f, 1.0f};
const Vector4 kAxisY{0.0f, 1.0f, 0.0f, 0.0f};
const Vector4 kAxisZ{0.0f, 0.0f, 1.0f, 0.0f};
const Vector4 kAxisNegX{-1.0f, -0.0f, -0.0f, -1.0f};
const Vector4 kAxisNegY{-0.0f, -1.0f, -0.0f, -0.0f};
const Vector4 kAxisNegZ{-0.0f, -0.0f, -1.0f, -0.0f};
// Faces run +X, -X, +Y, -Y, +Z, -Z, the Direct3D order of cube faces. kFaceUps must keep the same
// order.
const Vector4* const kFaceDirections[EnvironmentCubeCameras::kFaces] = {&kAxisX,    &kAxisNegX, &kAxisY,
                                                                        &kAxisNegY, &kAxisZ,    &kAxisNegZ};
// The up vector must not be parallel to the view, so the two faces looking along Y take -Z and +Z
// and the others take Y.
const Vector4* const kFaceUps[EnvironmentCubeCameras::kFaces] = {&kAxisY, &kAxisY, &kAxisNegZ,
                                                                 &kAxisZ, &kAxisY, &kAxisY};

// Double precision for InvertBasis, which also indexes the members from x on, so they must stay
// adjacent and in this order.
struct D3
{
    double x, y, z;
};
D3 ToD3(const Vector4& v)
{
    return {v.x, v.y, v.z};
}
D3 Cross(const D3& a, const D3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(const D3& a, const D3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
// The length uses x, y and z only and w comes out as 0. A zero vector gives not-a-number
// components, which InvertBasis later detects through its determinant.
Vector4 Normalised3(const Vector4& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / length, v.y / length, v.z / length, 0.0f};
}
Vector4 Cross3(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// The light's basis: d along the light, right = d x Y, up = right x d.
struct LightBasis
{
    Vector4 d, right, up;
};
// Expects d at unit length. For d = (0.6, -0.8, 0) right is (0, 0, 1) and up is (0.8, 0.6, 0). A
// light exactly along Y has no x or z to build right from: right and up become not-a-number, and
// InvertBasis then refuses the basis.
LightBasis BasisOf(const Vector4& d)
{
    LightBasis b;
    b.d = d;
    b.right = Normalised3(Vector4{-d.z, 0.0f, d.x, 0.0f});
    b.up = Normalised3(Cross3(b.right, d));
    return b;
}

// The view matrix of a camera whose world rows are (x, y, z axes, position): the 3 x 4 inverse
// in double precision. False, writing nothing, for a zero or not-a-number determinant.
bool InvertBasis(Matrix44& view, const Vector4& ax, const Vector4& ay, const Vector4& az, const Vector4& at)
{
    const D3 a = ToD3(ax), b = ToD3(ay), c = ToD3(az), t = ToD3(at);
    const D3 bc = Cross(b, c), ca = Cross(c, a), ab = Cross(a, b);
    const double det = Dot(a, bc);
    if (det == 0.0 || std::isnan(det))
        return false;
    const double k = 1.0 / det;
    // Inverse of the rows a, b, c: its columns are bc, ca, ab over the determinant.
    const D3 cols[3] = {
        {bc.x * k, bc.y * k, bc.z * k}, {ca.x * k, ca.y * k, ca.z * k}, {ab.x * k, ab.y * k, ab.z * k}};
    for (int r = 0; r < 3; ++r)
        view.rows[r] = Vector4{float((&cols[0].x)[r]), float((&cols[1].x)[r]), float((&cols[2].x)[r]), 0.0f};
    // The position is taken through the inverse and negated, so the eye itself lands on the view's
    // origin.
    view.rows[3] = Vector4{float(-Dot(t, cols[0])), float(-Dot(t, cols[1])), float(-Dot(t, cols[2])), 1.0f};
    return true;
}

// Flips the image left to right by negating the projection's x scale. It must follow whatever sets
// the projection, and a second call on the same projection undoes the first. UpdateMatrices then
// brings the combined matrices into line.
void MirrorX(RenderCamera& camera)
{
    camera.projection.rows[0].x = -camera.projection.rows[0].x;
    camera.UpdateMatrices();
}

// The hardware estimate is good to about 12 bits and the Newton step roughly doubles that. Zero
// gives not-a-number, since the infinite estimate is multiplied by zero.
float ReciprocalSquareRoot(float x)
{
    // The estimate refined by one Newton step.
    const float e = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return e * (1.5f - 0.5f * x * e * e);
}
} // namespace

// A radius is both the half width of a cascade's box and the distance of its centre ahead of the
// camera. It divides in the snap scale, so it must not be zero.
void ShadowProjectionSettings::SetCascadeRadii(float r0, float r1, float r2)
{
    cascadeRadii[0] = r0;
    cascadeRadii[1] = r1;
    cascadeRadii[2] = r2;
}

// Sets only the first fade value. The two depths feed the depth scale in BuildBlock, which handles
// a range that is almost empty.
void ShadowProjectionSettings::SetShadowDepthRange(float nearDepth, float farDepth, float firstFade)
{
    shadowNear = nearDepth;
    shadowFar = farDepth;
    fade[0] = firstFade;
}

// Takes clip space to texture space, with y turned over because texture rows run downwards: (-1,
// 1) becomes (0, 0) and (1, -1) becomes (1, 1). Depth passes through unchanged.
const Matrix44& TextureSpaceBiasMatrix()
{
    static const Matrix44 m{{{0.5f, 0.0f, 0.0f, 0.0f},
                             {0.0f, -0.5f, 0.0f, 0.0f},
                             {0.0f, 0.0f, 1.0f, 0.0f},
                             {0.5f, 0.5f, 0.0f, 1.0f}}};
    return m;
}

// Stands in for the light matrix when the settings mark none as present: no rotation, only a shift
// of 1000 along x and y.
const Matrix44& DefaultLightMatrix()
{
    static const Matrix44 m{{{1.0f, 0.0f, 0.0f, 0.0f},
                             {0.0f, 1.0f, 0.0f, 0.0f},
                             {0.0f, 0.0f, 1.0f, 0.0f},
                             {1000.0f, 1000.0f, 0.0f, 1.0f}}};
    return m;
}

const Vector4& CubeFaceDirection(uint32_t face)
{
    // The remainder keeps any face number inside the table; 6 is face 0 again.
    return *kFaceDirections[face % EnvironmentCubeCameras::kFaces];
}

const Vector4& CubeFaceUp(uint32_t face)
{
    return *kFaceUps[face % EnvironmentCubeCameras::kFaces];
}

void EnvironmentCubeCameras::Construct()
{
    position = Vector4{};
    values[0] = values[1] = 0.0f;
    for (RenderCamera& face : faces)
        face.InitializeDefault();
}

// Aspect 1 because cube faces are square.
void EnvironmentCubeCameras::Prepare(float nearPlane, float farPlane)
{
    for (RenderCamera& face : faces)
        face.Initialize(kFieldOfView, 1.0f, nearPlane, farPlane);
}

void EnvironmentCubeCameras::Update(const Vector4& at)
{
    position = at;
    for (uint32_t f = 0; f < kFaces; ++f)
    {
        const Vector4& look = CubeFaceDirection(f);
        // The target lies one unit from the centre, so the look direction is exactly the face's
        // axis.
        const Vector4 target{at.x + look.x, at.y + look.y, at.z + look.z, at.w};
        faces[f].LookAt(at, CubeFaceUp(f), target);
        MirrorX(faces[f]);
    }
}

void EnvironmentCubeCameras::SetFarPlane(float farPlane)
{
    for (RenderCamera& face : faces)
    {
        // SetPerspective takes no arguments and works from the camera's fields, so the new
        // distance is stored first.
        face.farPlane = farPlane;
        face.SetPerspective();
    }
}

void EnvironmentCubeCameras::Release()
{
    Construct();
}

// Each cascade is a box of half width r centred r ahead of the camera, so along the view it runs
// from the camera to 2r. The light's basis is common to all three; only radius, snap and flip
// differ.
void BuildCascadeCameras(CascadeCamera (&cascades)[3], const RenderCamera& mainCamera,
                         const Vector4& lightDirection, uint32_t cascadeWidth, uint32_t atlasHeight,
                         const ShadowProjectionSettings& settings)
{
    const LightBasis basis = BasisOf(Normalised3(lightDirection));
    const Vector4 negRight{-basis.right.x, -basis.right.y, -basis.right.z, 0.0f};
    const Vector4& cameraPosition = mainCamera.cameraToWorld.rows[3];
    const Vector4& viewDirection = mainCamera.cameraToWorld.rows[2];
    for (uint32_t i = 0; i < 3; ++i)
    {
        CascadeCamera& cascade = cascades[i];
        const float r = settings.cascadeRadii[i];
        const Vector4 centre{cameraPosition.x + r * viewDirection.x, cameraPosition.y + r * viewDirection.y,
                             cameraPosition.z + r * viewDirection.z, 1.0f};
        // The eye sits 512 back along the light, which puts the centre in the middle of the 0 to
        // 1024 depth range. The direction is used as passed in, so that distance relies on a unit
        // vector.
        Vector4 eye{centre.x - 512.0f * lightDirection.x, centre.y - 512.0f * lightDirection.y,
                    centre.z - 512.0f * lightDirection.z, 1.0f};

        // The previous view stays when the basis cannot be inverted.
        const Matrix44 previousView = cascade.camera.view;
        cascade.camera = mainCamera;
        cascade.camera.view = previousView;
        cascade.camera.aspect = 1.0f;
        cascade.camera.nearPlane = 0.0f;
        cascade.camera.farPlane = 1024.0f;
        cascade.camera.clipPlaneEnabled = 0;

        // Whole texels, so the shadow does not crawl while the camera moves.
        cascade.snapX = float(cascadeWidth) / (2.0f * r);
        // The atlas stacks the three cascades vertically, so each gets the full width but a third
        // of the height.
        cascade.snapY = (float(atlasHeight) / 3.0f) / (2.0f * r);
        // floor moves negative values away from zero too, so the grid is even across the origin:
        // -10.01 x 32 = -320.32 becomes -321, or -10.03125.
        eye.x = std::floor(eye.x * cascade.snapX) / cascade.snapX;
        eye.y = std::floor(eye.y * cascade.snapY) / cascade.snapY;

        if (InvertBasis(cascade.camera.view, negRight, basis.up, basis.d, eye))
        {
            cascade.camera.cameraToWorld.rows[0] = negRight;
            cascade.camera.cameraToWorld.rows[1] = basis.up;
            cascade.camera.cameraToWorld.rows[2] = basis.d;
            cascade.camera.cameraToWorld.rows[3] = eye;
        }
        // Comes after the plane distances and before the flip, because MirrorX negates an entry of
        // the finished projection.
        cascade.camera.SetOrthographic(r, r);
        if (settings.cascadeFlipX[i] != 0)
            MirrorX(cascade.camera);
    }
}

// One box of the given diameter around centre, seen along the light. The x axis is right itself,
// while the cascades use its negative, so the two kinds of view run opposite ways in x. When the
// basis cannot be inverted, the view and camera matrices keep their earlier values.
void BuildSingleShadowCamera(RenderCamera& out, const Vector4& lightDirection, const Vector4& centre,
                             float diameter)
{
    const float lengthSquared = lightDirection.x * lightDirection.x + lightDirection.y * lightDirection.y +
                                lightDirection.z * lightDirection.z;
    const float k = ReciprocalSquareRoot(lengthSquared);
    const Vector4 d{lightDirection.x * k, lightDirection.y * k, lightDirection.z * k, 0.0f};
    const LightBasis basis = BasisOf(d);

    // 256 steps across the diameter: a diameter of 64 gives 4 steps per unit, so the centre moves
    // in quarters.
    const float s = 256.0f / diameter;
    const float x =
        std::floor((centre.x * basis.right.x + centre.y * basis.right.y + centre.z * basis.right.z) * s) / s;
    const float y =
        std::floor((centre.x * basis.up.x + centre.y * basis.up.y + centre.z * basis.up.z) * s) / s;
    // Depth along the light has its own fixed grid of 1/8, whatever the diameter.
    const float z = std::floor((centre.x * d.x + centre.y * d.y + centre.z * d.z) * 8.0f) / 8.0f;
    // Right, up and d are orthonormal, so adding up the snapped coordinates times their axes leads
    // back to world space.
    const Vector4 snapped{x * basis.right.x + y * basis.up.x + z * d.x,
                          x * basis.right.y + y * basis.up.y + z * d.y,
                          x * basis.right.z + y * basis.up.z + z * d.z, 1.0f};
    // Back along the light by half the depth range, so 0 .. 1024 spans the region around it.
    const Vector4 eye{snapped.x - 512.0f * d.x, snapped.y - 512.0f * d.y, snapped.z - 512.0f * d.z, 1.0f};

    out.clipPlaneEnabled = 0;
    out.aspect = 1.0f;
    out.nearPlane = 0.0f;
    out.farPlane = 1024.0f;
    if (InvertBasis(out.view, basis.right, basis.up, d, eye))
    {
        out.cameraToWorld.rows[0] = basis.right;
        out.cameraToWorld.rows[1] = basis.up;
        out.cameraToWorld.rows[2] = d;
        out.cameraToWorld.rows[3] = eye;
    }
    out.SetOrthographic(diameter * 0.5f, diameter * 0.5f);
}

void BuildShadowLookup(ShadowLookup& out, const ShadowViews& views)
{
    MatrixProduct(out.worldToCascade0, views.cascades[0].camera.viewProjection, TextureSpaceBiasMatrix());
    Matrix44 inverse0;
    // A determinant of zero leaves no usable inverse. The zero matrix then makes every scale and
    // offset 0, apart from the bias.
    if (InvertMatrix(inverse0, out.worldToCascade0) == 0.0)
        inverse0 = Matrix44{};
    for (uint32_t k = 0; k < 3; ++k)
    {
        Matrix44 toCascade, fromCascade0;
        MatrixProduct(toCascade, views.cascades[k].camera.viewProjection, TextureSpaceBiasMatrix());
        // Goes from cascade 0's texture space back to the world and on into cascade k's. A shader
        // can thus transform once and reach the other cascades by a scale and an offset. For radii
        // 10 and 40 with equal flips the scale is 0.25; for k = 0 it is 1 with no offset in x and
        // y.
        MatrixProduct(fromCascade0, inverse0, toCascade);
        const CascadeCamera& c = views.cascades[k];
        const float depthRange = c.camera.farPlane - c.camera.nearPlane;
        // The snap scale is the cascade's texels per metre.
        const float texel = c.snapX > 0.0f ? 1.0f / c.snapX : 0.0f;
        // Three texels expressed as a fraction of the depth range: at 32 texels per unit over 1024
        // that is 0.09375 / 1024, about 0.00009. Coarser cascades get a larger bias. Without a
        // positive range there is none.
        const float bias = depthRange > 0.0f ? 3.0f * texel / depthRange : 0.0f;
        out.scaleOffset[k] = Vector4{MatrixAt(fromCascade0, 0, 0), MatrixAt(fromCascade0, 3, 0),
                                     MatrixAt(fromCascade0, 3, 1), MatrixAt(fromCascade0, 3, 2) - bias};
    }
    MatrixProduct(out.worldToSingleMap, views.extra.viewProjection, TextureSpaceBiasMatrix());
}

namespace
{
void BuildBlock(ShadowConstantBlock& out, const ShadowProjectionSettings& settings, float w, float h,
                float filterScale)
{
    const float n = settings.shadowNear, f = settings.shadowFar;
    // For near 1 and far 101 this is 1.01, and vectors[1].w becomes 1 / (far - near) = 0.01.
    // Depths closer than 0.001 would blow up the quotient, so the scale is then 1 and vectors[1].w
    // is 1 / far.
    const float depthScale = std::fabs(f - n) <= 0.001f ? 1.0f : f / (f - n);
    // Just under half a texel, so a tap does not reach the texel's edge.
    const float taps = 0.49f;
    out.vectors[0] = {0.0f, 0.0f, 0.0f, depthScale};
    out.vectors[1] = {0.0f, settings.fade[0],
                      settings.depthBiasNumerator / (settings.lightFar - settings.lightNear), depthScale / f};
    out.vectors[2] = out.vectors[4] = {1.0f / w, 1.0f / h, taps / w, taps / h};
    out.vectors[3] = out.vectors[8] = {w, h, filterScale / w, filterScale / h};
    // With the zw of vectors[2] these three give the four diagonal taps around a texel: (+, +),
    // (+, -), (-, +) and (-, -).
    out.vectors[5] = {taps / w, -taps / h, 0.0f, 0.0f};
    out.vectors[6] = {-taps / w, taps / h, 0.0f, 0.0f};
    out.vectors[7] = {-taps / w, -taps / h, 0.0f, 0.0f};
    out.light = settings.lightMatrixPresent != 0 ? settings.lightMatrix : DefaultLightMatrix();
    // The three matrices build on each other, so the order matters: light, then projection, then
    // the step to texture space.
    MatrixProduct(out.lightViewProjection, out.light, settings.lightProjection);
    MatrixProduct(out.worldToShadowMap, out.lightViewProjection, TextureSpaceBiasMatrix());
}
} // namespace

void ShadowViews::UpdateLightView(const float parameters[7])
{
    // The size comes from the member, as parameters is only a pointer here; the caller must supply
    // at least that many bytes.
    std::memcpy(lightView, parameters, sizeof lightView);
    ++lightViewUpdates;
}

// Both kinds of camera come from the same view and light, so they agree within a frame. The extra
// camera has the last cascade's centre and twice its radius as diameter, and therefore covers the
// same region.
void ShadowViews::SetUpCascades(const RenderCamera& view, const Vector4& lightDirection, uint32_t atlasWidth,
                                uint32_t atlasHeight, const ShadowProjectionSettings& settings)
{
    BuildCascadeCameras(cascades, view, lightDirection, atlasWidth, atlasHeight, settings);
    const float r = settings.cascadeRadii[2];
    const Vector4& position = view.cameraToWorld.rows[3];
    const Vector4& forward = view.cameraToWorld.rows[2];
    const Vector4 centre{position.x + r * forward.x, position.y + r * forward.y, position.z + r * forward.z,
                         1.0f};
    BuildSingleShadowCamera(extra, lightDirection, centre, 2.0f * r);
}

void BuildShadowConstantBlock(ShadowConstantBlock& out, const ShadowProjectionSettings& settings, float width,
                              float height)
{
    BuildBlock(out, settings, width, height, settings.filterScale);
}

// The same block for a 256 x 256 map. A filter scale of 0 zeroes the zw of vectors[3] and
// vectors[8].
void BuildFixedShadowConstantBlock(ShadowConstantBlock& out, const ShadowProjectionSettings& settings)
{
    BuildBlock(out, settings, 256.0f, 256.0f, 0.0f);
}

// The third value of the second vector is the same bias term as in BuildBlock, so lightFar and
// lightNear must differ here too.
GlobalShadowConstants ComputeGlobalShadowConstants(const ShadowProjectionSettings& settings)
{
    return {{5.0f, 5.0f, 5.0f, 1.0f},
            {5.0f, 1.0f, settings.depthBiasNumerator / (settings.lightFar - settings.lightNear), 0.2f}};
}
