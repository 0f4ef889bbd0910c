/*
 * Computes the size of the impulse along a contact normal from each body's resistance term, the
 * normal relative velocity and the restitution, with one function also handing back the two terms.
 */
#include "physics/contact_impulse.h"

using namespace KoMathVPU;

namespace
{
__m128 BodyTerm(const RigidBody& body, __m128 point, __m128 n)
{
    const __m128 r = _mm_sub_ps(point, Load(body.GetWorldCentreOfMass()));
    // torque.w stands where the inverse mass does in the usual impulse formula; the rotational
    // part grows with the lever arm r.
    const __m128 angular = Cross3(body.ApplyWorldInverseInertia(Cross3(r, n)), r);
    return _mm_add_ps(_mm_set1_ps(body.torque.w), Dot3(n, angular));
}
} // namespace

void ContactImpulseWithTerms(Vector4& out, const RigidBody& body1, const RigidBody& body2,
                             const Vector4& contactPoint, const Vector4& relativeVelocity, const Vector4& normal,
                             const Vector4& restitution, Vector4& term1, Vector4& term2)
{
    const __m128 p = Load(contactPoint);
    const __m128 n = Load(normal);
    const __m128 k1 = BodyTerm(body1, p, n);
    const __m128 k2 = BodyTerm(body2, p, n);
    const __m128 vn = Dot3(Load(relativeVelocity), n);
    const __m128 onePlusE = _mm_add_ps(_mm_set1_ps(1.0f), Load(restitution));
    // With restitution 0.5, vn = -2 and k1 + k2 = 3, j = 1.5 * 2 / 3 = 1; vn = +2 gives -1, stored
    // as 1, so out can't tell approaching from separating.
    const __m128 j = _mm_div_ps(_mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), onePlusE), vn), _mm_add_ps(k1, k2));
    // Absolute value: clear the sign bits.
    Store(out, _mm_andnot_ps(_mm_set1_ps(-0.0f), j));
    Store(term1, k1);
    Store(term2, k2);
}

void ContactImpulse(Vector4& out, const RigidBody& body1, const RigidBody& body2, const Vector4& contactPoint,
                    const Vector4& relativeVelocity, const Vector4& normal, const Vector4& restitution)
{
    Vector4 t1, t2;
    ContactImpulseWithTerms(out, body1, body2, contactPoint, relativeVelocity, normal, restitution, t1, t2);
}
