/*
 * Moves one race car's motion record through time, toward another estimate and across the network.
 * AdvanceBy steps the transform with IntegrateTransform, Blend pulls one record part way toward
 * another through InterpolateRigidTransform, and Serialise walks the same field order for writing
 * and reading. Vectors are rows that multiply a matrix from the left. Stepping and blending both
 * end by orthonormalising the rotation, which InterpolateRigidTransform relies on when it takes a
 * transpose for an inverse. The full byte decides whether wheels, flags and drive state take part.
 */
#include "racecar/race_car_physics_state.h"

#include "core/math/rotation_utilities.h"
#include "network/bit_stream.h"
#include "network/quantised_transfer.h"
#include "player/system_module.h"

#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
constexpr float kPi = 3.14159265358979f;

Vector4 StateCross(const Vector4& a, const Vector4& b)
{
    return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}

// Row vector times the 3x3 part of m.
Vector4 StateRowTimes(const Vector4& v, const Matrix44& m)
{
    return Vector4{v.x * m.rows[0].x + v.y * m.rows[1].x + v.z * m.rows[2].x,
                   v.x * m.rows[0].y + v.y * m.rows[1].y + v.z * m.rows[2].y,
                   v.x * m.rows[0].z + v.y * m.rows[1].z + v.z * m.rows[2].z, 0.0f};
}

// Equals the inverse rotation only while the rows are unit length and at right angles. The
// position is dropped, leaving row 3 zero.
Matrix44 StateTransposed3(const Matrix44& m)
{
    Matrix44 t{};
    t.rows[0] = Vector4{m.rows[0].x, m.rows[1].x, m.rows[2].x, 0.0f};
    t.rows[1] = Vector4{m.rows[0].y, m.rows[1].y, m.rows[2].y, 0.0f};
    t.rows[2] = Vector4{m.rows[0].z, m.rows[1].z, m.rows[2].z, 0.0f};
    return t;
}

// Nothing is clamped or wrapped: a steer angle of 3.0 moving to -3.0 at f = 0.5 gives 0, not pi.
float StateTowards(float c, float t, float f)
{
    return c + (t - c) * f;
}

// Writing and reading must use the same limits and step, or the quantised numbers decode to other
// values. A change here has to reach both peers together.
const Vector4 kPositionMinimum{-15000.0f, -1000.0f, -15000.0f, 0.0f};
const Vector4 kPositionMaximum{15000.0f, 1000.0f, 15000.0f, 0.0f};
const Vector4 kMillimetre{0.001f, 0.001f, 0.001f, 0.0f};
const Vector4 kLinearMinimum{-500.0f, -500.0f, -500.0f, 0.0f};
const Vector4 kLinearMaximum{500.0f, 500.0f, 500.0f, 0.0f};
const Vector4 kAngularMinimum{-1500.0f, -1500.0f, -1500.0f, 0.0f};
const Vector4 kAngularMaximum{1500.0f, 1500.0f, 1500.0f, 0.0f};
} // namespace

void RaceCarPhysicsState::Reset()
{
    // Clears padding bytes as well, and leaves the w of the position row at 0.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    transform.rows[0].x = 1.0f;
    transform.rows[1].y = 1.0f;
    transform.rows[2].z = 1.0f;
}

Matrix44 IntegrateTransform(const Matrix44& transform, const Vector4& linearVelocity,
                            const Vector4& angularVelocity, float dt)
{
    const Vector4 w{angularVelocity.x * dt, angularVelocity.y * dt, angularVelocity.z * dt, 0.0f};
    Matrix44 stepped = transform;
    for (int32_t i = 0; i < 3; ++i)
    {
        const Vector4& r = transform.rows[i];
        // r - r x w equals r + w x r, the small-angle turn. With w = (0, 0.1, 0) the forward row
        // (0, 0, 1) gives c = (-0.1, 0, 0) and becomes (0.1, 0, 1).
        const Vector4 c = StateCross(r, w);
        stepped.rows[i] = Vector4{r.x - c.x, r.y - c.y, r.z - c.z, r.w};
    }
    stepped.rows[3].x += linearVelocity.x * dt;
    stepped.rows[3].y += linearVelocity.y * dt;
    stepped.rows[3].z += linearVelocity.z * dt;
    // The step stretches a row square to w by sqrt(1 + |w|^2), about 1.005 for |w| = 0.1; left
    // alone, repeated steps would keep growing the axes.
    Matrix44 out;
    ko::math::vpu::Matrix33Orthonormalise(out, stepped);
    return out;
}

void RaceCarPhysicsState::AdvanceBy(uint64_t microseconds)
{
    // The whole span is one first-order step, so the error in the turn grows with its length.
    // 250000 microseconds give dt = 0.25.
    transform = IntegrateTransform(transform, linearVelocity, angularVelocity,
                                   float(double(microseconds) / 1000000.0));
    time += microseconds;
}

Matrix44 InterpolateRigidTransform(const Matrix44& from, const Matrix44& to, float factor)
{
    if (factor >= 1.0f)
        return to;
    // relative = to * inverse(from), so that relative * from = to; rows act as row vectors.
    const Matrix44 fromT = StateTransposed3(from);
    Matrix44 relative{};
    for (int32_t i = 0; i < 3; ++i)
        relative.rows[i] = StateRowTimes(to.rows[i], fromT);
    // The offset is turned into from's axes here, so that the interpolated part can be turned back
    // below and added to from's position.
    const Vector4 offset{to.rows[3].x - from.rows[3].x, to.rows[3].y - from.rows[3].y,
                         to.rows[3].z - from.rows[3].z, 0.0f};
    relative.rows[3] = StateRowTimes(offset, fromT);
    relative.rows[3].w = 1.0f;
    Matrix44 part;
    ko::math::vpu::Matrix44Interpolate(part, relative, factor);
    Matrix44 out = from;
    for (int32_t i = 0; i < 3; ++i)
    {
        out.rows[i] = StateRowTimes(part.rows[i], from);
        out.rows[i].w = from.rows[i].w;
    }
    const Vector4 moved = StateRowTimes(part.rows[3], from);
    out.rows[3] =
        Vector4{from.rows[3].x + moved.x, from.rows[3].y + moved.y, from.rows[3].z + moved.z, from.rows[3].w};
    return out;
}

void Blend(RaceCarPhysicsState& current, const RaceCarPhysicsState& target, float f)
{
    const Matrix44 moved = InterpolateRigidTransform(current.transform, target.transform, f);
    // Rounding in the matrix products would build up over repeated blends, and the next blend
    // needs orthonormal rows for its transpose.
    ko::math::vpu::Matrix33Orthonormalise(current.transform, moved);
    Vector4& v = current.linearVelocity;
    const Vector4& tv = target.linearVelocity;
    v = Vector4{StateTowards(v.x, tv.x, f), StateTowards(v.y, tv.y, f), StateTowards(v.z, tv.z, f), v.w};
    Vector4& a = current.angularVelocity;
    const Vector4& ta = target.angularVelocity;
    a = Vector4{StateTowards(a.x, ta.x, f), StateTowards(a.y, ta.y, f), StateTowards(a.z, ta.z, f), a.w};
    current.inactive = target.inactive;
    current.time = target.time;
    // A current that is not full stays so even when target is full: its wheels, flags and drive
    // state are not filled in here.
    if (current.full != 0 && target.full != 0)
    {
        for (int32_t i = 0; i < 4; ++i)
        {
            WheelNetState& w = current.wheels[i];
            const WheelNetState& t = target.wheels[i];
            w.suspensionFraction = StateTowards(w.suspensionFraction, t.suspensionFraction, f);
            w.steerAngle = StateTowards(w.steerAngle, t.steerAngle, f);
            w.suspensionSpeed = t.suspensionSpeed;
            w.spinRate = t.spinRate;
        }
        current.driveState = target.driveState;
        std::memcpy(current.flags, target.flags, sizeof(current.flags));
        current.countdownActive = target.countdownActive;
        current.full = 1;
    }
    else
        current.full = 0;
}

void RaceCarPhysicsState::Serialise(BitStream& stream, const SystemModule* system)
{
    using namespace KoMathVPU;
    // Goes first because the reader needs it further down to know whether the wheel block follows.
    stream.SerialiseBool(full);
    if (stream.IsWriting())
    {
        QuantisedTransformWrite(stream, transform, kPositionMinimum, kPositionMaximum, kMillimetre);
        QuantisedVectorWrite(stream, linearVelocity, kLinearMinimum, kLinearMaximum, kMillimetre);
        QuantisedVectorWrite(stream, angularVelocity, kAngularMinimum, kAngularMaximum, kMillimetre);
    }
    else
    {
        QuantisedTransformRead(stream, transform, kPositionMinimum, kPositionMaximum, kMillimetre);
        QuantisedVectorRead(stream, linearVelocity, kLinearMinimum, kLinearMaximum, kMillimetre);
        QuantisedVectorRead(stream, angularVelocity, kAngularMinimum, kAngularMaximum, kMillimetre);
    }
    stream.SerialiseBool(inactive);
    if (stream.IsWriting())
    {
        // Converted into a copy: the record keeps its own clock's time, so writing it twice
        // sends the same stamp twice.
        uint64_t shared = time;
        if (system != nullptr)
            system->LocalToSyncedTime(shared, time);
        stream.SerialiseUInt64(shared);
    }
    else
    {
        uint64_t shared = time;
        stream.SerialiseUInt64(shared);
        // Keeps a failed read from becoming a time stamp. The fields before it may already be
        // overwritten, so the caller has to check stream.error before using the record.
        if (stream.error != 0)
            return;
        if (system != nullptr)
            system->SyncedToLocalTime(time, shared);
        else
            time = shared;
    }
    // When reading, this is the sender's value, so a non-full update leaves the reader's earlier
    // wheels, flags, countdown and drive state in place.
    if (full == 0)
        return;
    for (WheelNetState& wheel : wheels)
    {
        // The order of these calls is the wire order and differs from the struct's: speed comes
        // before fraction.
        stream.SerialiseRangedFloat(wheel.suspensionSpeed, -500.0f, 500.0f, 0.001f);
        stream.SerialiseRangedFloat(wheel.suspensionFraction, 0.0f, 1.0f, 0.01f);
        stream.SerialiseRangedFloat(wheel.spinRate, -1500.0f, 1500.0f, 0.001f);
        stream.SerialiseRangedFloat(wheel.steerAngle, -kPi, kPi, 0.0001f);
    }
    for (uint8_t& flag : flags)
        stream.SerialiseBool(flag);
    stream.SerialiseBool(countdownActive);
    // Both limits are inclusive. A drive state above 6 would need a larger maximum on both peers.
    stream.SerialiseRangedUInt(driveState, 0, 6);
}
