/*
 * Advances the state of one rigid body: forces and impulses gather in accumulators,
 * IntegrateAccumulators turns them into velocity changes and clears them, and IntegratePose then
 * moves the axes and position by those velocities. The contact queries and both friction methods
 * read the same fields through the world centre of mass and worldInverseInertia. That matrix is
 * derived from the axes and localInverseInertia, so UpdateWorldInverseInertia has to run after
 * either changes. Lane w of the accumulators and velocities holds unrelated values such as the
 * mass and the speed limits, so xyz updates must leave it alone.
 */
#include "physics/rigid_body.h"

#include <cmath>

#include "core/math/rotation_utilities.h"
#include "physics/physics_storage.h"

using namespace KoMathVPU;

// Writes only the two w lanes, so it has to come after any code that zeroes force and torque
// whole, as in Init.
void RigidBody::SetMass(const Vector4& mass)
{
    const __m128 m = SplatW(Load(mass));
    const float reciprocal = _mm_cvtss_f32(ReciprocalRefined(m));
    force.w = mass.w;
    torque.w = reciprocal;
}

// Only xyz of centreOfMass take part: c.x * axisX + c.y * axisY + c.z * axisZ + position. The
// impulse and velocity methods measure their lever arms from this point, not from position.
Vector4 RigidBody::GetWorldCentreOfMass() const
{
    const __m128 c = Load(centreOfMass);
    __m128 r = _mm_mul_ps(SplatX(c), Load(axisX));
    r = _mm_add_ps(r, _mm_mul_ps(SplatY(c), Load(axisY)));
    r = _mm_add_ps(r, _mm_mul_ps(SplatZ(c), Load(axisZ)));
    return ToVector4(_mm_add_ps(r, Load(position)));
}

void RigidBody::PredictDirection(Vector4& out, const Vector4& direction, const Vector4& step) const
{
    const __m128 d = Load(direction);
    const __m128 w = _mm_mul_ps(Load(angularVelocity), Load(step));
    // The first-order turn lengthens the vector: for a unit d at right angles to w, an angle of
    // 0.1 gives length sqrt(1.01). The normalise below removes that, and it needs a direction that
    // isn't zero.
    const __m128 turned = _mm_sub_ps(d, Cross3(d, w)); // = d + w x d
    Store(out, _mm_mul_ps(turned, ReciprocalSqrtRefined(Dot3(turned, turned))));
}

// Uses the stored world rows as they are, so they must match the current axes. Lane w of the
// result is 0.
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

// ---- set-up -----------------------------------------------------------------------------------

namespace
{
constexpr Vector4 kRigidZero = {0.0f, 0.0f, 0.0f, 0.0f};

inline __m128 RigidXyzMask()
{
    // _mm_set_epi32 takes the highest lane first, so the leading 0 lands in w. ANDing with this
    // mask keeps speed limits and masses out of lane w of a result.
    return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
}

// xyz of v, w of keep.
inline Vector4 RigidWithW(__m128 v, float w)
{
    Vector4 out = ToVector4(v);
    out.w = w;
    return out;
}

inline float RigidLengthSquared(const Vector4& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

// The limit test of both velocity setters.
inline void StoreLimited(Vector4& field, const Vector4& value)
{
    // The limit is read before the field is overwritten and put back on both paths; lane w of
    // value is ignored. Comparing squares avoids a root, and NaN fails the "<", which sends it to
    // the zero branch. A limit of 0 turns every velocity into zero, so the limits must be set
    // before the first store.
    const float limit = field.w;
    if (RigidLengthSquared(value) < limit * limit)
        field = Vector4{value.x, value.y, value.z, limit};
    else
        field = Vector4{0.0f, 0.0f, 0.0f, limit};
}

// All four lanes must be tiny for the step to count as empty, although the damping methods scale
// by dt.x alone.
inline bool RigidStepIsEmpty(const Vector4& dt)
{
    return std::fabs(dt.x) <= kEpsilon && std::fabs(dt.y) <= kEpsilon && std::fabs(dt.z) <= kEpsilon &&
           std::fabs(dt.w) <= kEpsilon;
}

inline __m128 RigidScalarReciprocal(float v)
{
    return ReciprocalRefined(_mm_set1_ps(v));
}
} // namespace

// Mass and inverse mass both become 0 here, written directly rather than through SetMass, so
// forces and impulses don't change the velocity until a mass is set. The index and flag bits 3 to
// 7 are left as they were.
void RigidBody::Reset()
{
    axisX = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    axisY = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    axisZ = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    position = kRigidZero;
    centreOfMass = kRigidZero;
    linearVelocity = Vector4{0.0f, 0.0f, 0.0f, kLinearSpeedLimit};
    angularVelocity = Vector4{0.0f, 0.0f, 0.0f, kAngularSpeedLimit};
    for (Vector4& row : worldInverseInertia)
        row = kRigidZero;
    localInverseInertia = kRigidZero;
    force = torque = linearImpulse = angularImpulse = kRigidZero;
    flags = static_cast<uint8_t>(flags & ~(kFlagInactive | kFlagBit1 | kFlagBit2));
}

void RigidBody::Init(uint32_t slot, const Matrix44& pose, const Vector4& localInertia, const Vector4& mass,
                     const Vector4& gravity)
{
    force = torque = linearImpulse = angularImpulse = kRigidZero;
    // The axes have to be in place before the world inertia is built from them.
    SetTransform(pose);
    localInverseInertia = localInertia;
    UpdateWorldInverseInertia();
    // The mass and linearImpulse.w are written after the accumulators were zeroed above; the other
    // order would wipe them.
    SetMass(mass);
    linearImpulse.w = gravity.w;
    UpdateWorldInverseInertia();
    // Going through the setter zeroes xyz and keeps the limit in lane w. Limits must therefore
    // already be present, from Reset or SetSpeedLimits.
    SetLinearVelocity(kRigidZero);
    SetAngularVelocity(kRigidZero);
    flags = static_cast<uint8_t>(flags & ~(kFlagInactive | kFlagBit1 | kFlagBit2));
    index = slot;
}

// Reads the mass from force.w, so SetMass or Init has to run first. For mass 12 and edges (1, 2,
// 3) the moments are 4 + 9 = 13, 1 + 9 = 10 and 1 + 4 = 5, and their reciprocals are stored.
void RigidBody::SetBoxInertia(const Vector4& size)
{
    const float m12 = force.w * _mm_cvtss_f32(RigidScalarReciprocal(12.0f));
    const float ixx = m12 * (size.y * size.y + size.z * size.z);
    const float iyy = m12 * (size.x * size.x + size.z * size.z);
    const float izz = m12 * (size.x * size.x + size.y * size.y);
    // _mm_set_ps lists w first. The 1 there only gives the unused lane a finite reciprocal; the
    // old lane w is put back on the next line.
    const Vector4 inverse = ToVector4(ReciprocalRefined(_mm_set_ps(1.0f, izz, iyy, ixx)));
    localInverseInertia = Vector4{inverse.x, inverse.y, inverse.z, localInverseInertia.w};
    UpdateWorldInverseInertia();
}

// Leaves worldInverseInertia at the old orientation. Use SetPose, or call
// UpdateWorldInverseInertia afterwards, before any impulse query.
void RigidBody::SetTransform(const Matrix44& pose)
{
    axisX = pose.rows[0];
    axisY = pose.rows[1];
    axisZ = pose.rows[2];
    position = pose.rows[3];
}

void RigidBody::SetInactiveAndStop(bool on)
{
    SetInactive(on);
    if (!on)
        return;
    // The setters and ClearAccumulators touch only xyz, so the limits, mass, vertical acceleration
    // and rest time survive and the body can be activated again without set-up.
    SetLinearVelocity(kRigidZero);
    SetAngularVelocity(kRigidZero);
    ClearAccumulators();
}

// ---- velocities -------------------------------------------------------------------------------

void RigidBody::SetLinearVelocity(const Vector4& v)
{
    StoreLimited(linearVelocity, v);
}

void RigidBody::SetAngularVelocity(const Vector4& w)
{
    StoreLimited(angularVelocity, w);
}

void RigidBody::AddLinearVelocity(const Vector4& dv)
{
    // Lane w of this sum is the limit plus dv.w, which is harmless because the setter ignores it.
    // A sum that reaches the limit stops the body instead of being clamped.
    SetLinearVelocity(ToVector4(_mm_add_ps(Load(linearVelocity), Load(dv))));
}

void RigidBody::AddAngularVelocity(const Vector4& dw)
{
    SetAngularVelocity(ToVector4(_mm_add_ps(Load(angularVelocity), Load(dw))));
}

Vector4 RigidBody::GetLocalLinearVelocity() const
{
    // WorldToLocalDirection repeats z in lane w, so the result is rebuilt with w = 0.
    const Vector4 l = WorldToLocalDirection(linearVelocity);
    return Vector4{l.x, l.y, l.z, 0.0f};
}

Vector4 RigidBody::GetLocalAngularVelocity() const
{
    const Vector4 l = WorldToLocalDirection(angularVelocity);
    return Vector4{l.x, l.y, l.z, 0.0f};
}

Vector4 RigidBody::GetPointVelocity(const Vector4& p) const
{
    const __m128 r = _mm_sub_ps(Load(p), Load(GetWorldCentreOfMass()));
    // Lane w of both velocities is a speed limit and would otherwise leak into the returned
    // vector.
    const __m128 w = _mm_and_ps(Load(angularVelocity), RigidXyzMask());
    const __m128 v = _mm_and_ps(Load(linearVelocity), RigidXyzMask());
    return ToVector4(_mm_add_ps(v, Cross3(w, r)));
}

Vector4 RigidBody::GetLocalPointVelocity(const Vector4& l) const
{
    // Subtracting in body space needs only a rotation: the world point minus the world centre of
    // mass is (R l + position) - (R c + position) = R (l - c).
    const Vector4 arm = ToVector4(_mm_sub_ps(Load(l), Load(centreOfMass)));
    const __m128 r = Load(LocalToWorldDirection(arm));
    const __m128 w = _mm_and_ps(Load(angularVelocity), RigidXyzMask());
    const __m128 v = _mm_and_ps(Load(linearVelocity), RigidXyzMask());
    return ToVector4(_mm_add_ps(v, Cross3(w, r)));
}

// ---- frames -----------------------------------------------------------------------------------

Vector4 RigidBody::WorldToLocalDirection(const Vector4& d) const
{
    // Dotting with each axis applies the transpose, which is the inverse of LocalToWorldDirection
    // only while the axes are orthonormal.
    const __m128 v = Load(d);
    const float x = _mm_cvtss_f32(Dot3(Load(axisX), v));
    const float y = _mm_cvtss_f32(Dot3(Load(axisY), v));
    const float z = _mm_cvtss_f32(Dot3(Load(axisZ), v));
    return Vector4{x, y, z, z};
}

Vector4 RigidBody::WorldToLocalPoint(const Vector4& p) const
{
    return WorldToLocalDirection(ToVector4(_mm_sub_ps(Load(p), Load(position))));
}

Vector4 RigidBody::LocalToWorldDirection(const Vector4& d) const
{
    const __m128 v = Load(d);
    __m128 r = _mm_mul_ps(SplatX(v), Load(axisX));
    r = _mm_add_ps(r, _mm_mul_ps(SplatY(v), Load(axisY)));
    r = _mm_add_ps(r, _mm_mul_ps(SplatZ(v), Load(axisZ)));
    return ToVector4(r);
}

Vector4 RigidBody::LocalToWorldPoint(const Vector4& p) const
{
    // The position is added whatever p.w holds, so a point passed with w = 0 is translated too.
    return ToVector4(_mm_add_ps(Load(LocalToWorldDirection(p)), Load(position)));
}

// ---- accumulators and integration -------------------------------------------------------------

void RigidBody::AddLinearImpulse(const Vector4& j)
{
    // Lane w of j is dropped and the stored vertical acceleration kept. The velocity doesn't
    // change until IntegrateAccumulators runs.
    linearImpulse = RigidWithW(_mm_add_ps(Load(linearImpulse), Load(j)), linearImpulse.w);
}

void RigidBody::AddAngularImpulse(const Vector4& l)
{
    angularImpulse = RigidWithW(_mm_add_ps(Load(angularImpulse), Load(l)), angularImpulse.w);
}

void RigidBody::AddImpulseAtPoint(const Vector4& j, const Vector4& p)
{
    // The arm starts at the centre of mass, so an impulse whose line passes through it adds no
    // spin.
    const __m128 r = _mm_sub_ps(Load(p), Load(GetWorldCentreOfMass()));
    AddLinearImpulse(j);
    AddAngularImpulse(ToVector4(Cross3(r, Load(j))));
}

// Unlike an impulse, what is gathered here is multiplied by the step when it is integrated.
void RigidBody::AddForceAtPoint(const Vector4& f, const Vector4& p)
{
    const __m128 r = _mm_sub_ps(Load(p), Load(GetWorldCentreOfMass()));
    force = RigidWithW(_mm_add_ps(Load(force), _mm_and_ps(Load(f), RigidXyzMask())), force.w);
    torque = RigidWithW(_mm_add_ps(Load(torque), Cross3(r, Load(f))), torque.w);
}

// Both output pointers are written without a test, so neither may be null.
void RigidBody::GetImpulsePairAtPoint(const Vector4& j, const Vector4& p, Vector4* linear,
                                      Vector4* angular) const
{
    const __m128 r = _mm_sub_ps(Load(p), Load(GetWorldCentreOfMass()));
    *linear = j;
    *angular = ToVector4(Cross3(r, Load(j)));
}

void RigidBody::ApplyContactFriction(const Vector4& n, const Vector4& p, const Vector4& normalImpulse,
                                     const Vector4& staticCoefficient, const Vector4& kineticCoefficient,
                                     const Vector4& dt)
{
    const __m128 normal = Load(n);
    const __m128 v = Load(GetPointVelocity(p));
    // Removes the normal part, v - (v.n) n, which leaves the sliding velocity; this needs n to be
    // unit length.
    const __m128 vt = _mm_and_ps(_mm_sub_ps(v, _mm_mul_ps(Dot3(v, normal), normal)), RigidXyzMask());
    const Vector4 slide = ToVector4(vt);
    // With no sliding there is no direction to push against. The return also skips the integration
    // at the end, so anything already accumulated stays pending.
    if (std::fabs(slide.x) <= kEpsilon && std::fabs(slide.y) <= kEpsilon && std::fabs(slide.z) <= kEpsilon)
        return;
    const __m128 s = Dot3(vt, vt);
    const __m128 u = ReciprocalSqrtRefined(s);
    // t is the unit vector against the slide, and speed below is |vt|, obtained as s / sqrt(s).
    const __m128 t = _mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(vt, u));
    const __m128 speed = _mm_and_ps(_mm_mul_ps(s, u), _mm_cmpgt_ps(s, _mm_setzero_ps()));
    const Vector4 direction = ToVector4(t);
    __m128 m = ReciprocalRefined(Load(GetInverseMassAtPoint(p, direction)));
    // One NaN lane, as can come from the reciprocal of a zero inverse mass, sets the whole
    // effective mass to 0, and with it the impulse.
    if (_mm_movemask_ps(_mm_cmpunord_ps(m, m)) != 0)
        m = _mm_setzero_ps();
    const float stop = _mm_cvtss_f32(_mm_mul_ps(speed, m));
    const float load = normalImpulse.x;
    float lambda;
    // Say the effective mass is 2 and the slide 3, so stop = 6. A load of 10 with static 0.7 gives
    // 7 > 6 and the slide ends. With static 0.5 and kinetic 0.4 it gives 5, so lambda is 4 and the
    // slide drops by 4 / 2 to 1.
    if (std::fabs(load * staticCoefficient.x) > stop)
        lambda = stop;
    else
        lambda = std::fmin(stop, std::fmax(-stop, std::fabs(load) * kineticCoefficient.x));
    AddImpulseAtPoint(ToVector4(_mm_mul_ps(_mm_set1_ps(lambda), t)), p);
    // This applies everything waiting in the accumulators, not just the friction impulse,
    // including force and torque over dt.
    IntegrateAccumulators(dt);
}

void RigidBody::AddLocalImpulseAtPoint(const Vector4& jLocal, const Vector4& p)
{
    AddImpulseAtPoint(LocalToWorldDirection(jLocal), p);
}

void RigidBody::IntegrateAccumulators(const Vector4& dt)
{
    const __m128 step = Load(dt);
    const __m128 inverseMass = _mm_set1_ps(torque.w);
    // dv = (force * dt + linearImpulse) / mass, using the stored inverse. Lane w mixes mass and
    // vertical acceleration and means nothing; SetLinearVelocity discards it.
    const __m128 dv = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(Load(force), step), Load(linearImpulse)), inverseMass);
    SetLinearVelocity(ToVector4(_mm_add_ps(Load(linearVelocity), dv)));
    const __m128 angular =
        _mm_and_ps(_mm_add_ps(_mm_mul_ps(Load(torque), step), Load(angularImpulse)), RigidXyzMask());
    SetAngularVelocity(ToVector4(_mm_add_ps(Load(angularVelocity), ApplyWorldInverseInertia(angular))));
    // Clearing last makes each force and impulse count once.
    ClearAccumulators();
}

void RigidBody::ClearAccumulators()
{
    force = Vector4ClearXYZ(force);
    torque = Vector4ClearXYZ(torque);
    linearImpulse = Vector4ClearXYZ(linearImpulse);
    angularImpulse = Vector4ClearXYZ(angularImpulse);
}

// Entry (i, j) is the sum over k of d[k] * axis k's component i * its component j. With axisX =
// (0, 0, -1), axisZ = (1, 0, 0) and d = (1, 2, 4), row 0 gets a share only from axisZ: 4 * 1 * (1,
// 0, 0).
void RigidBody::UpdateWorldInverseInertia()
{
    const Vector4* axes[3] = {&axisX, &axisY, &axisZ};
    const float d[3] = {localInverseInertia.x, localInverseInertia.y, localInverseInertia.z};
    for (int i = 0; i < 3; ++i)
    {
        __m128 row = _mm_setzero_ps();
        for (int k = 0; k < 3; ++k)
        {
            const float aki = (&axes[k]->x)[i];
            row = _mm_add_ps(row, _mm_mul_ps(_mm_set1_ps(d[k] * aki), Load(*axes[k])));
        }
        worldInverseInertia[i] = ToVector4(_mm_and_ps(row, RigidXyzMask()));
    }
}

void RigidBody::DampAngularVelocity(const Vector4& damping, const Vector4& dt)
{
    if (RigidStepIsEmpty(dt))
        return;
    // The damping is the share lost per 1/60 s: at dt = 1/60 the exponent is 1 and the factor 1 -
    // d; at 1/30 it is squared. Keep d between 0 and 1, as pow gives NaN for a negative base with
    // a fractional exponent.
    const double exponent = double(60.0f * dt.x);
    const float fx = float(std::pow(double(1.0f - damping.x), exponent));
    const float fy = float(std::pow(double(1.0f - damping.y), exponent));
    const float fz = float(std::pow(double(1.0f - damping.z), exponent));
    // The three factors belong to body axes, so the velocity is damped in the body frame and
    // turned back.
    const Vector4 local = WorldToLocalDirection(angularVelocity);
    const Vector4 damped = {local.x * fx, local.y * fy, local.z * fz, 0.0f};
    SetAngularVelocity(LocalToWorldDirection(damped));
}

void RigidBody::DampLinearVelocity(const Vector4& damping, const Vector4& dt)
{
    if (RigidStepIsEmpty(dt))
        return;
    // damping.x alone scales all three components, which keeps the direction of motion.
    const float f = float(std::pow(double(1.0f - damping.x), double(60.0f * dt.x)));
    SetLinearVelocity(ToVector4(_mm_mul_ps(Load(linearVelocity), _mm_set1_ps(f))));
}

void RigidBody::DampAngularVelocityUniform(const Vector4& damping, const Vector4& dt)
{
    if (RigidStepIsEmpty(dt))
        return;
    const float f = float(std::pow(double(1.0f - damping.x), double(60.0f * dt.x)));
    SetAngularVelocity(ToVector4(_mm_mul_ps(Load(angularVelocity), _mm_set1_ps(f))));
}

// The position rides along in the matrix but isn't read back. worldInverseInertia isn't refreshed
// here, unlike in IntegratePose.
void RigidBody::OrthonormaliseAxes()
{
    Matrix44 rows{};
    rows.rows[0] = axisX;
    rows.rows[1] = axisY;
    rows.rows[2] = axisZ;
    rows.rows[3] = position;
    ko::math::vpu::Matrix33Orthonormalise(rows, rows);
    axisX = rows.rows[0];
    axisY = rows.rows[1];
    axisZ = rows.rows[2];
}

void RigidBody::IntegratePose(const Vector4& dt)
{
    const __m128 step = Load(dt);
    // The centre of mass is taken with the old axes and moved in a straight line. It has to be
    // computed before the axes are replaced below.
    const __m128 c = _mm_add_ps(Load(GetWorldCentreOfMass()), _mm_mul_ps(Load(linearVelocity), step));
    const __m128 theta = _mm_and_ps(_mm_mul_ps(Load(angularVelocity), step), RigidXyzMask());
    Matrix44 turned;
    turned.rows[0] = ToVector4(_mm_add_ps(Load(axisX), Cross3(theta, Load(axisX))));
    turned.rows[1] = ToVector4(_mm_add_ps(Load(axisY), Cross3(theta, Load(axisY))));
    turned.rows[2] = ToVector4(_mm_add_ps(Load(axisZ), Cross3(theta, Load(axisZ))));
    turned.rows[3] = ToVector4(c);
    ko::math::vpu::Matrix33Orthonormalise(turned, turned);
    axisX = turned.rows[0];
    axisY = turned.rows[1];
    axisZ = turned.rows[2];
    // Uses the new axes: the origin is placed so that the centre of mass lands on c. A body that
    // only spins thus swings its origin about a fixed centre of mass.
    const Vector4 offset = LocalToWorldDirection(centreOfMass);
    const Vector4& landed = turned.rows[3];
    position = Vector4{landed.x - offset.x, landed.y - offset.y, landed.z - offset.z, position.w};
    // The axes have changed, so the world rows are rebuilt before the next impulse uses them.
    UpdateWorldInverseInertia();
}

// ---- impulse queries --------------------------------------------------------------------------

Vector4 RigidBody::GetInverseMassAtPoint(const Vector4& p, const Vector4& n) const
{
    const __m128 r = _mm_sub_ps(Load(p), Load(GetWorldCentreOfMass()));
    const __m128 normal = Load(n);
    // The second term is the spin's share: n . ((W (r x n)) x r). With 1/m = 1, W.zz = 0.125, r =
    // (2, 0, 0) and n = (0, 1, 0), r x n is (0, 0, 2), the turn is (0, 0.5, 0) and the result 1.5.
    const __m128 turn = Cross3(ApplyWorldInverseInertia(Cross3(r, normal)), r);
    return ToVector4(_mm_add_ps(_mm_set1_ps(torque.w), Dot3(normal, turn)));
}

// r is an arm from the centre of mass, not a world point. The body isn't changed, and pending
// accumulators aren't counted.
Vector4 RigidBody::GetPointVelocityAfterImpulse(const Vector4& r, const Vector4& j) const
{
    const __m128 arm = Load(r);
    const __m128 impulse = Load(j);
    const __m128 xyz = RigidXyzMask();
    const __m128 v =
        _mm_add_ps(_mm_and_ps(Load(linearVelocity), xyz), _mm_mul_ps(_mm_set1_ps(torque.w), impulse));
    const __m128 w =
        _mm_add_ps(_mm_and_ps(Load(angularVelocity), xyz), ApplyWorldInverseInertia(Cross3(arm, impulse)));
    return ToVector4(_mm_add_ps(v, Cross3(w, arm)));
}

Vector4 RigidBody::ComputeCollisionImpulseAndMass(const Vector4& p, const Vector4& n, const Vector4& e,
                                                  Vector4* kOut) const
{
    const __m128 vn = Dot3(Load(GetPointVelocity(p)), Load(n));
    const Vector4 k = GetInverseMassAtPoint(p, n);
    if (kOut != nullptr)
        *kOut = k;
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 j = _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(_mm_setzero_ps(), _mm_add_ps(one, Load(e))), vn),
                                ReciprocalRefined(Load(k)));
    // Clearing the sign bit returns the magnitude |(1 + e) vn / k|. A separating contact gives a
    // positive value as well, so the caller has to decide whether the bodies approach and apply
    // the direction.
    return ToVector4(_mm_andnot_ps(_mm_set1_ps(-0.0f), j));
}

Vector4 RigidBody::ComputeCollisionImpulse(const Vector4& p, const Vector4& n, const Vector4& e) const
{
    return ComputeCollisionImpulseAndMass(p, n, e, nullptr);
}

Vector4 RigidBody::PredictPointPosition(const Vector4& p, const Vector4& step) const
{
    return ToVector4(_mm_add_ps(Load(p), _mm_mul_ps(Load(GetPointVelocity(p)), Load(step))));
}

Vector4 RigidBody::PredictLocalPointPosition(const Vector4& l, const Vector4& step) const
{
    return PredictPointPosition(LocalToWorldPoint(l), step);
}

void RigidBody::ApplyFrictionImpulse(const Vector4& p, const Vector4& n, const Vector4& mu)
{
    const __m128 v = Load(GetPointVelocity(p));
    const __m128 normal = Load(n);
    // a is the approach speed along n, 0 when separating. In that case vt keeps its normal part,
    // but jmax becomes 0 and so does the impulse.
    const __m128 a = _mm_max_ps(_mm_sub_ps(_mm_setzero_ps(), Dot3(normal, v)), _mm_setzero_ps());
    const __m128 vt = _mm_and_ps(_mm_add_ps(v, _mm_mul_ps(a, normal)), RigidXyzMask());
    const __m128 squared = Dot3(vt, vt);
    // A zero length gives 0, not the estimate's infinity times zero.
    const __m128 positive = _mm_cmpgt_ps(squared, _mm_setzero_ps());
    const __m128 length = _mm_and_ps(_mm_mul_ps(squared, ReciprocalSqrtRefined(squared)), positive);
    if (_mm_cvtss_f32(length) <= kEpsilon)
        return;
    const __m128 t = _mm_mul_ps(vt, ReciprocalRefined(length));
    // jmax is still a speed: the friction share mu * a, capped at the slide so that it can't
    // reverse it. Dividing by k below turns it into an impulse, which stays in the accumulators
    // until they are integrated.
    const __m128 jmax = _mm_min_ps(_mm_mul_ps(Load(mu), a), length);
    const Vector4 tangent = ToVector4(t);
    const __m128 k = Load(GetInverseMassAtPoint(p, tangent));
    const __m128 impulse =
        _mm_sub_ps(_mm_setzero_ps(), _mm_mul_ps(_mm_mul_ps(t, jmax), ReciprocalRefined(k)));
    AddImpulseAtPoint(ToVector4(impulse), p);
}

Matrix44 RigidBody::GetCentreOfMassTransform() const
{
    Matrix44 out;
    out.rows[0] = axisX;
    out.rows[1] = axisY;
    out.rows[2] = axisZ;
    out.rows[3] = ToVector4(_mm_add_ps(Load(position), Load(LocalToWorldDirection(centreOfMass))));
    return out;
}

RigidBody* RigidBody::AllocateAndReset(ko::physics::FixedPool& pool)
{
    // The record is cast, not constructed, so Reset supplies the starting state. The index and
    // flag bits 3 to 7 keep what the record held until Init or a caller writes them.
    void* record = nullptr;
    if (!pool.Acquire(&record, nullptr))
        return nullptr;
    auto* body = static_cast<RigidBody*>(record);
    body->Reset();
    return body;
}
