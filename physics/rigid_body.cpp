#include "physics/rigid_body.h"

using namespace KoMathVPU;

void RigidBody::SetMass(const Vector4& mass)
{
    const __m128 m = SplatW(Load(mass));
    const float reciprocal = _mm_cvtss_f32(ReciprocalRefined(m));
    force.w = mass.w;
    torque.w = reciprocal;
}

Vector4 RigidBody::GetWorldCentreOfMass() const
{
    const __m128 c = Load(centreOfMass);
    __m128 r = _mm_mul_ps(SplatX(c), Load(axisX));
    r = _mm_add_ps(r, _mm_mul_ps(SplatY(c), Load(axisY)));
    r = _mm_add_ps(r, _mm_mul_ps(SplatZ(c), Load(axisZ)));
    return ToVector4(_mm_add_ps(r, Load(position)));
}

void RigidBody::AdvanceDirection(Vector4& out, const Vector4& direction, const Vector4& step) const
{
    const __m128 d = Load(direction);
    const __m128 w = _mm_mul_ps(Load(angularVelocity), Load(step));
    const __m128 turned = _mm_sub_ps(d, Cross3(d, w)); // = d + w x d
    Store(out, _mm_mul_ps(turned, ReciprocalSqrtRefined(Dot3(turned, turned))));
}

__m128 RigidBody::ApplyWorldInverseInertia(__m128 v) const
{
    const __m128 x = Dot3(Load(worldInverseInertia[0]), v);
    const __m128 y = Dot3(Load(worldInverseInertia[1]), v);
    const __m128 z = Dot3(Load(worldInverseInertia[2]), v);
    // (x, y, z, 0)
    const __m128 xy = _mm_unpacklo_ps(x, y);
    const __m128 z0 = _mm_unpacklo_ps(z, _mm_setzero_ps());
    return _mm_movelh_ps(xy, z0);
}
