#include <xmmintrin.h>

#include "ui/layouts/transform_provider.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// The element's local transform: the identity axes with the offset (x, y) as translation.
void LocalTransform(Matrix44& out, const Vector4& position)
{
    out.rows[0] = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    out.rows[1] = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    out.rows[2] = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    out.rows[3] = Vector4{position.x, position.y, 0.0f, 0.0f};
}

// L * P in four lanes, in the order the game sums them: rows 0..2 as
// (L[i][0]*P0 + L[i][1]*P1) + L[i][2]*P2, row 3 as ((x*P0 + P3) + y*P1) + 0*P2.
void Compose(Matrix44& out, const Vector4& position, const Matrix44& parent)
{
    Matrix44 local;
    LocalTransform(local, position);
    const __m128 p0 = KoMathVPU::Load(parent.rows[0]);
    const __m128 p1 = KoMathVPU::Load(parent.rows[1]);
    const __m128 p2 = KoMathVPU::Load(parent.rows[2]);
    const __m128 p3 = KoMathVPU::Load(parent.rows[3]);
    Matrix44 result;
    for (int i = 0; i < 3; ++i)
    {
        const Vector4& l = local.rows[i];
        __m128 sum = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(l.x), p0), _mm_mul_ps(_mm_set1_ps(l.y), p1));
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(l.z), p2));
        KoMathVPU::Store(result.rows[i], sum);
    }
    __m128 row3 = _mm_add_ps(_mm_mul_ps(_mm_set1_ps(position.x), p0), p3);
    row3 = _mm_add_ps(row3, _mm_mul_ps(_mm_set1_ps(position.y), p1));
    row3 = _mm_add_ps(row3, _mm_mul_ps(_mm_setzero_ps(), p2));
    KoMathVPU::Store(result.rows[3], row3);
    out = result;
}

// An element without a parent is the top of its own chain: it answers its local transform
// rather than following a missing parent.
void WorldTransform(TransformProvider* parent, const Vector4& position, Matrix44& out)
{
    if (parent == nullptr)
    {
        LocalTransform(out, position);
        return;
    }
    Matrix44 parentTransform;
    parent->GetWorldTransform(parentTransform);
    Compose(out, position, parentTransform);
}

void RelativeTransform(TransformProvider* parent, const Vector4& position, uint32_t ancestorId, Matrix44& out)
{
    if (parent == nullptr || parent->id == ancestorId)
    {
        LocalTransform(out, position);
        return;
    }
    Matrix44 parentTransform;
    parent->GetTransformRelativeTo(parentTransform, ancestorId);
    Compose(out, position, parentTransform);
}
} // namespace

void UiPlainElement::GetTransformRelativeTo(Matrix44& out, uint32_t ancestorId)
{
    RelativeTransform(parent, position, ancestorId, out);
}

void UiPlainElement::GetWorldTransform(Matrix44& out)
{
    WorldTransform(parent, position, out);
}

void UiElementGroup::GetTransformRelativeTo(Matrix44& out, uint32_t ancestorId)
{
    RelativeTransform(parent, position, ancestorId, out);
}

void UiElementGroup::GetWorldTransform(Matrix44& out)
{
    WorldTransform(parent, position, out);
}
