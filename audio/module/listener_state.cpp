/*
 * Derives the listener's placement and doppler velocity from successive camera matrices, each call
 * measuring against the position the previous one stored.
 */
#include "audio/module/listener_state.h"

#include <cmath>

namespace
{
float SquaredLength(const KoMathVPU::Vector4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
} // namespace

void ListenerState::Update(const KoMathVPU::Matrix44& matrix, const KoMathVPU::Vector4& offset, float dt)
{
    const KoMathVPU::Vector4& forward = matrix.rows[2];
    const KoMathVPU::Vector4& at = matrix.rows[3];
    // The product is per component: offset (2, 2, 2), forward (0, 0, 1) and position row (5, 0, 0)
    // give (5, 0, 2).
    const KoMathVPU::Vector4 p = {offset.x * forward.x + at.x, offset.y * forward.y + at.y,
                                  offset.z * forward.z + at.z, offset.w * forward.w + at.w};
    // Without a step there is no velocity to measure: the last ones stay.
    if (dt > 0.0f && std::isfinite(dt))
    {
        const KoMathVPU::Vector4 v = {(p.x - position.x) / dt, (p.y - position.y) / dt, (p.z - position.z) / dt,
                                      (p.w - position.w) / dt};
        // Raw speeds of 2, 900 and 2 on successive steps use 2 each time.
        KoMathVPU::Vector4 used = SquaredLength(rawVelocity) < SquaredLength(v) ? rawVelocity : v;
        const float length = std::sqrt(SquaredLength(used));
        if (length > kMaxSpeed)
        {
            const float s = kMaxSpeed / length;
            used = {used.x * s, used.y * s, used.z * s, used.w * s};
        }
        velocity = used;
        // Stored unclamped, so the next step compares measured speeds.
        rawVelocity = v;
    }
    rows[0] = matrix.rows[0];
    rows[1] = matrix.rows[1];
    rows[2] = matrix.rows[2];
    position = p;
}
