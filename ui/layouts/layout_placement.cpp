/*
 * Builds the matrices that carry a layout from its 1280 x 720 canvas into a view.
 * ComposeTransformOps and ComputeAnimatedTransform both move the anchor's pivot to the origin,
 * apply their steps and move it back, so turns and scales happen about that point. PlaceInView
 * then fits a finished matrix to its view by unit scale, camera facing and recentring. No state is
 * kept between calls; the one thing written back is the current value of the transform operations.
 */
#include "ui/layouts/layout_placement.h"

#include <cmath>
#include <strings.h>
#include <xmmintrin.h>

#include "ui/layouts/layout_services.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace UILayouts
{
// LayoutViewFromName returns the array index as the view, so the order here must match the
// LayoutView enum.
const char* const kViewNames[kViewCount] = {"MAIN", "MINIMAP", "TRIGGERS", "WORLDNONCAM", "MAPNONCAM", "WORLD", "MAP"};

uint32_t LayoutViewFromName(const char* name)
{
    if (name == nullptr)
        return kViewMain;
    for (uint32_t i = 0; i < kViewCount; ++i)
        if (strcasecmp(name, kViewNames[i]) == 0)
            return i;
    return kViewMain;
}

Vector4 Canvas() { return Vector4{1280.0f, 720.0f, 0.0f, 1280.0f}; }

void AnchorFraction(uint32_t code, float& fx, float& fy)
{
    if (code > 8)
    {
        fx = fy = 0.0f;
        return;
    }
    // Codes run row by row over a 3 x 3 grid: code 5 gives 5 % 3 = 2 and 5 / 3 = 1, so the
    // fractions are (1, 0.5) and the pivot is (1280, 360).
    fx = float(code % 3) * 0.5f;
    fy = float(code / 3) * 0.5f;
}

Vector4 Pivot(uint32_t anchor)
{
    float fx, fy;
    AnchorFraction(anchor, fx, fy);
    const Vector4 c = Canvas();
    return Vector4{fx * c.x, fy * c.y, 0.0f, 0.0f};
}

Matrix44 Translation(float x, float y, float z) { return Matrix44{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

Matrix44 Scaling(float x, float y, float z) { return Matrix44{{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}}}; }

Matrix44 Rotation(float a, float b, float c)
{
    const float ca = std::cos(a), sa = std::sin(a);
    const float cb = std::cos(b), sb = std::sin(b);
    const float cc = std::cos(c), sc = std::sin(c);
    const Matrix44 rx{{{1, 0, 0, 0}, {0, ca, sa, 0}, {0, -sa, ca, 0}, {0, 0, 0, 1}}};
    const Matrix44 ry{{{cb, 0, -sb, 0}, {0, 1, 0, 0}, {sb, 0, cb, 0}, {0, 0, 0, 1}}};
    const Matrix44 rz{{{cc, sc, 0, 0}, {-sc, cc, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    return Multiply(Multiply(rx, ry), rz);
}

// Each result row is the sum of b's rows weighted by that row of a, so for row vectors a acts
// first and b second.
Matrix44 Multiply(const Matrix44& a, const Matrix44& b)
{
    const __m128 b0 = KoMathVPU::Load(b.rows[0]);
    const __m128 b1 = KoMathVPU::Load(b.rows[1]);
    const __m128 b2 = KoMathVPU::Load(b.rows[2]);
    const __m128 b3 = KoMathVPU::Load(b.rows[3]);
    Matrix44 out;
    for (int i = 0; i < 4; ++i)
    {
        const Vector4& r = a.rows[i];
        __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(r.x), b0), _mm_mul_ps(_mm_set1_ps(r.y), b1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(r.z), b2));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(r.w), b3));
        KoMathVPU::Store(out.rows[i], sum);
    }
    return out;
}

Matrix44 ComposeTransformOps(LayoutTransformOp* ops, uint32_t count, uint32_t anchor,
                             const DovBinding::BindingManager* context)
{
    const Vector4 p = Pivot(anchor);
    Matrix44 m = Translation(-p.x, -p.y, -p.z);
    for (uint32_t i = 0; i < count && ops != nullptr; ++i)
    {
        LayoutTransformOp& op = ops[i];
        if (op.bound.path != nullptr)
        {
            // The read goes into a copy of the current value, so a failed read leaves the previous
            // value in force; the constant serves only operations without a path.
            Vector4 v = op.value;
            if (op.bound.Read(context, v))
                op.value = v;
        }
        else
            op.value = op.constant;
        const Vector4& v = op.value;
        if (op.kind == kTransformTranslate)
            m = Multiply(m, Translation(v.x, v.y, v.z));
        else if (op.kind == kTransformRotate)
            m = Multiply(m, Rotation(v.x, v.y, v.z));
        else if (op.kind == kTransformScale)
            m = Multiply(m, Scaling(v.x, v.y, v.z));
    }
    return Multiply(m, Translation(p.x, p.y, p.z));
}

Matrix44 ComputeAnimatedTransform(float sx, float sy, const Vector4& position, const Vector4& rotation,
                                  uint32_t anchor)
{
    const Vector4 p = Pivot(anchor);
    Matrix44 m = Multiply(Translation(-p.x, -p.y, -p.z), Scaling(sx, sy, 1.0f));
    m = Multiply(m, Translation(position.x, position.y, position.z));
    m = Multiply(m, Rotation(rotation.x, rotation.y, rotation.z));
    return Multiply(m, Translation(p.x, p.y, p.z));
}

namespace
{
float Length3(const Vector4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

Vector4 Scaled(const Vector4& v, float s) { return Vector4{v.x * s, v.y * s, v.z * s, v.w * s}; }

// Swaps the orientation of w for the camera's while keeping the length of its first three rows,
// and leaves row 3 alone. The lengths carry no sign, so a mirrored row, such as row 1 after the
// -0.005 scale, ends up facing the same way as an unmirrored one.
void FaceCamera(Matrix44& w, const Matrix44* camera)
{
    if (camera == nullptr)
        return;
    const float l0 = Length3(w.rows[0]), l1 = Length3(w.rows[1]), l2 = Length3(w.rows[2]);
    w.rows[0] = Scaled(camera->rows[0], -l0);
    w.rows[1] = Scaled(camera->rows[1], -l1);
    w.rows[2] = Scaled(camera->rows[2], l2);
}
} // namespace

Matrix44 PlaceInView(const Matrix44& m, uint32_t view, const LayoutServices* services)
{
    Matrix44 w = m;
    if (view == kViewMain || view == kViewMiniMap)
        return Multiply(m, Scaling(0.01f, 0.01f, 0.01f));
    const bool worldUnits = view == kViewTriggers || view == kViewWorldNoCam || view == kViewWorld;
    if (worldUnits)
    {
        w.rows[0] = Scaled(w.rows[0], 0.005f);
        w.rows[1] = Scaled(w.rows[1], -0.005f);
    }
    if (view == kViewWorld)
        FaceCamera(w, services != nullptr ? services->activeCamera : nullptr);
    else if (view == kViewMap && services != nullptr)
        FaceCamera(w, services->uiCameraSelected != 0 ? services->uiBlendedCamera : services->uiDefaultCamera);
    if (worldUnits)
    {
        // Rows 0 and 1 must already be scaled and turned, because the shift is where they send the
        // canvas centre (640, 360). With rows (0.01, 0, 0) and (0, -0.015, 0) the shift is (6.4,
        // -5.4), so a translation of (100, 200) becomes (93.6, 205.4) and the centre lands on
        // (100, 200).
        const Vector4& r0 = w.rows[0];
        const Vector4& r1 = w.rows[1];
        Vector4& t = w.rows[3];
        t = Vector4{t.x - (640.0f * r0.x + 360.0f * r1.x), t.y - (640.0f * r0.y + 360.0f * r1.y),
                    t.z - (640.0f * r0.z + 360.0f * r1.z), t.w};
    }
    return w;
}
} // namespace UILayouts
