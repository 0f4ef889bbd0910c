/*
 * Turns a projected light's record into a clip-space matrix and lights either a box or the whole
 * screen with it. Colour and attenuation give a reach through the quadratic solver, and that reach
 * becomes the projection's far plane. DrawProjectedLight then joins the projection to two views of
 * the projector: one in world space for the box and the inside test, one relative to e for the
 * shader. A light without positive colour or with too short a reach is refused before anything is
 * set or drawn.
 */
#include <algorithm>
#include <cmath>

#include "effects/lighting/light_maths.h"
#include "effects/lighting/light_volumes.h"
#include "render/device/render_maths.h"
#include "render/resources/immediate_primitive_builder.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kRangeEpsilon = 1.5258789e-5f;

// True only when all four lanes lie within the epsilon of zero; the negated test makes a NaN lane
// count as not small.
bool AllSmall(const float (&v)[4])
{
    for (float x : v)
        if (!(std::fabs(x) <= kRangeEpsilon))
            return false;
    return true;
}

// The inverse of the projector's frame: its axes transposed, the translation -t carried into it.
Matrix44 ProjectorView(const Matrix44& frame, const Vector4& t)
{
    // Transposing inverts the frame only while its three axes are unit length and at right angles.
    Matrix44 v{};
    for (int i = 0; i < 3; ++i)
    {
        const Vector4& axis = frame.rows[i];
        (&v.rows[0].x)[i] = axis.x;
        (&v.rows[1].x)[i] = axis.y;
        (&v.rows[2].x)[i] = axis.z;
        (&v.rows[3].x)[i] = -(t.x * axis.x + t.y * axis.y + t.z * axis.z);
    }
    v.rows[3].w = 1.0f;
    return v;
}
} // namespace

// Returns the larger root of a*r*r + b*r + c = 0 in each lane. For a = 1, b = 3, c = -10: d = 49,
// q = -5, the roots are -5 and 2, and the answer is 2.
Vector4 SolveAttenuationRange(const Vector4& av, const Vector4& bv, const Vector4& cv)
{
    const float a[4] = {av.x, av.y, av.z, av.w};
    const float b[4] = {bv.x, bv.y, bv.z, bv.w};
    const float c[4] = {cv.x, cv.y, cv.z, cv.w};
    float d[4], out[4];
    for (int i = 0; i < 4; ++i)
        d[i] = b[i] * b[i] - 4.0f * a[i] * c[i];
    if (d[0] < 0.0f)
        return Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    if (AllSmall(b))
    {
        for (int i = 0; i < 4; ++i)
        {
            const float root = std::sqrt(d[i]);
            out[i] = std::max((-b[i] + root) / (2.0f * a[i]), (-b[i] - root) / (2.0f * a[i]));
        }
        return Vector4{out[0], out[1], out[2], out[3]};
    }
    float q[4];
    // b and the square root are given the same sign, so they add instead of cancelling, and c / q
    // yields the other root.
    for (int i = 0; i < 4; ++i)
        q[i] = -0.5f * (b[i] + (b[i] >= 0.0f ? 1.0f : -1.0f) * std::sqrt(d[i]));
    // With a near zero in all lanes the equation is linear and c / q answers alone: a = 0, b = 2,
    // c = -10 gives q = -2 and the result 5.
    const bool noR1 = AllSmall(a), noR2 = AllSmall(q);
    for (int i = 0; i < 4; ++i)
    {
        const float r1 = noR1 ? 0.0f : q[i] / a[i];
        const float r2 = noR2 ? 0.0f : c[i] / q[i];
        out[i] = std::max(r1, r2);
    }
    return Vector4{out[0], out[1], out[2], out[3]};
}

bool ProjectedLightProjection(const ProjectedLightRecord& record, Matrix44& projection)
{
    const Vector4& colour = record.colour;
    const float m = LightMaths::MaxColour(colour);
    if (!(m > 0.0f))
        return false;
    const float k = colour.w;
    const Vector4& c = record.attenuation;
    // The reach is where k * (c.x*r*r + c.y*r + c.z) has grown to m: with k = 1, m = 16 and c =
    // (1, 0, 0) it is 4. The lanes are identical, so x is enough.
    const float reach = SolveAttenuationRange(Vector4{k * c.x, k * c.x, k * c.x, k * c.x},
                                              Vector4{k * c.y, k * c.y, k * c.y, k * c.y},
                                              Vector4{k * c.z - m, k * c.z - m, k * c.z - m, k * c.z - m})
                            .x;
    // A reach inside the near plane would make the projection singular: nothing to light.
    if (!(reach > kProjectedNearPlane))
        return false;
    const float n = kProjectedNearPlane;
    projection = Matrix44{};
    projection.rows[0] = Vector4{1.0f / std::tan(record.halfAngles.x), 0.0f, 0.0f, 0.0f};
    projection.rows[1] = Vector4{0.0f, 1.0f / std::tan(record.halfAngles.y), 0.0f, 0.0f};
    // For row vectors: w becomes the view depth, and after the divide depth n lands on -1 and
    // depth reach on 1, as the box and the inside test expect.
    projection.rows[2] = Vector4{0.0f, 0.0f, (reach + n) / (reach - n), 1.0f};
    projection.rows[3] = Vector4{0.0f, 0.0f, -2.0f * n * reach / (reach - n), 0.0f};
    return true;
}

bool ProjectedLightViewProjection(const ProjectedLightRecord& record, Matrix44& out)
{
    Matrix44 projection;
    if (!ProjectedLightProjection(record, projection))
        return false;
    MultiplyMatrix(out, ProjectorView(record.frame, record.position), projection);
    return true;
}

bool DrawProjectedLight(const ProjectedLightRecord& record, const Vector4& e, const Vector4& f,
                        const LocalLightOptions&, LightDrawContext& context, bool specular)
{
    const Vector4& p = record.position;
    const Vector4& colour = record.colour;
    Matrix44 projection;
    if (!ProjectedLightProjection(record, projection))
        return false;
    const float m = LightMaths::MaxColour(colour);
    const float k = colour.w;
    const Vector4& c = record.attenuation;

    const Vector4 relative{p.x - e.x, p.y - e.y, p.z - e.z, p.w - e.w};
    context.SetVector(context.ids.lightPosition, relative);
    context.SetVector(context.ids.attenuation, c);
    context.SetVector(context.ids.lightColour, Vector4{colour.x, colour.y, colour.z, k / m});

    Matrix44 viewProjection, relativeProjection;
    MultiplyMatrix(viewProjection, ProjectorView(record.frame, p), projection);
    MultiplyMatrix(relativeProjection, ProjectorView(record.frame, relative), projection);
    context.SetConstant(context.ids.lightProjectionMatrix, &relativeProjection, sizeof relativeProjection);

    const Vector4& x = record.extents;
    RenderPrimitive* box = context.builder != nullptr
                               ? BuildBoxVolume(*context.builder, record.material, Vector4{x.x, x.y, -1.0f, 1.0f},
                                                Vector4{x.z, x.w, 1.0f, 1.0f}, nullptr)
                               : nullptr;

    const Vector4 t{e.x + 0.2f * f.x, e.y + 0.2f * f.y, e.z + 0.2f * f.z, 1.0f};
    // Tests the point 0.2 of f away from e. Behind the projector w is negative, so no x meets -w
    // <= x <= w and the box path is taken.
    const Vector4 clip = TransformRow(t, viewProjection);
    const float w = clip.w;
    const bool inside = -w <= clip.x && clip.x <= w && -w <= clip.y && clip.y <= w && -w <= clip.z && clip.z <= w;
    if (!inside)
    {
        // The box is in the projector's clip space: its world matrix is projective, written whole.
        Matrix44 world;
        InvertMatrix(world, viewProjection);
        context.SetConstant(context.ids.world, &world, sizeof world);
        context.Draw(box, specular && record.specular != 0 ? kLightTechniqueVolume : kLightTechniqueVolumePlain);
        // False here does not mean that nothing was drawn: true is kept for the full-screen quad.
        return false;
    }
    RenderPrimitive* quad =
        context.builder != nullptr ? BuildFullScreenQuad(*context.builder, record.material, nullptr) : nullptr;
    context.SetCullMode(kCullNone);
    context.Draw(quad, specular ? kLightTechniqueFullScreen : kLightTechniqueFullScreenPlain);
    context.RestoreCullMode();
    return true;
}
