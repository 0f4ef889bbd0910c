/*
 * Derives a velocity from how far a point moves between updates, keeping the shorter of the last
 * two readings under a cap; each Update reads the point and raw stored by the previous one, so
 * Init must come first.
 */
#include "audio/motion_tracker.h"

#include <cmath>

namespace
{
using KoMathVPU::Vector4;

float LengthSquared(const Vector4& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
}
} // namespace

void MotionTracker::Init()
{
    rows[0] = {1.0f, 0.0f, 0.0f, 0.0f};
    rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    rows[2] = {0.0f, 0.0f, 1.0f, 0.0f};
    point = {};
    smoothed = {};
    raw = {};
}

void MotionTracker::Update(const KoMathVPU::Matrix44& transform, const Vector4& offset, float dt)
{
    const Vector4& forward = transform.rows[2];
    const Vector4& origin = transform.rows[3];
    const Vector4 next = {offset.x * forward.x + origin.x, offset.y * forward.y + origin.y,
                          offset.z * forward.z + origin.z, offset.w * forward.w + origin.w};
    const Vector4 velocity = {(next.x - point.x) / dt, (next.y - point.y) / dt, (next.z - point.z) / dt,
                              (next.w - point.w) / dt};
    // raw is still last frame's here, so the stores must stay below; after Init it is zero, and
    // the first update yields zero even for a long jump.
    Vector4 kept = LengthSquared(raw) < LengthSquared(velocity) ? raw : velocity;
    const float length = std::sqrt(LengthSquared(kept));
    if (length > kSpeedLimit)
    {
        const float scale = kSpeedLimit / length;
        kept = {kept.x * scale, kept.y * scale, kept.z * scale, kept.w * scale};
    }
    for (int i = 0; i < 3; ++i)
        rows[i] = transform.rows[i];
    point = next;
    smoothed = kept;
    raw = velocity;
}
