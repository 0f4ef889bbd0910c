/*
 * Decides which of the eight race cars to push out of each other, and by how much. SeparateCars
 * runs through the registered pairs several times; a pair must pass the ownership and countdown
 * gate before PushApart measures the boxes and moves both cars through the callbacks. The flags of
 * the last pass help to open the gate at the next update.
 */
#include "vehicle/world_car_separation.h"
#include "core/math/scalar.h"

#include <cmath>

using KoMathVPU::Vector4;

namespace
{
float ProjectedRadius(const SeparationBox& box, const Vector4& axis)
{
    // The box's half length along the axis: extents 2.7 and 2.0 turned 45 degrees about the
    // vertical give (2.7 + 2.0) x 0.707 = 3.32.
    return std::fabs(box.halfExtents.x * ko::math::Dot3(box.rows[0], axis)) +
           std::fabs(box.halfExtents.y * ko::math::Dot3(box.rows[1], axis)) +
           std::fabs(box.halfExtents.z * ko::math::Dot3(box.rows[2], axis));
}

// Negative while the two projected intervals overlap.
float SeparationAlong(const SeparationBox& a, const SeparationBox& b, const Vector4& axis)
{
    const float ca = ko::math::Dot3(a.centre, axis);
    const float cb = ko::math::Dot3(b.centre, axis);
    const float ra = ProjectedRadius(a, axis);
    const float rb = ProjectedRadius(b, axis);
    // Centres 5 apart with radii of 2.7 give max(-10.4, -0.4) = -0.4.
    return std::fmax((ca - ra) - (cb + rb), (cb - rb) - (ca + ra));
}
} // namespace

Vector4 BoxSeparation(const SeparationBox& a, const SeparationBox& b)
{
    const Vector4& right = a.rows[0];
    const Vector4& forward = a.rows[2];
    const float s0 = SeparationAlong(a, b, right);
    const float s2 = SeparationAlong(a, b, forward);
    // The larger value is the shallower overlap; a tie goes to forward.
    const Vector4& axis = s2 < s0 ? right : forward;
    // A gap on either axis makes the minimum negative, hence a depth of 0.
    const float depth = std::fmax(std::fmin(-s0, -s2), 0.0f);
    Vector4 push{axis.x * depth, axis.y * depth, axis.z * depth, 0.0f};
    const Vector4 between{b.centre.x - a.centre.x, b.centre.y - a.centre.y, b.centre.z - a.centre.z, 0.0f};
    if (ko::math::Dot3(between, push) < 0.0f)
        push = Vector4{-push.x, -push.y, -push.z, 0.0f};
    return push;
}

void CarSeparation::SeparateCars(const SeparationCars& cars, uint8_t registeredMask)
{
    for (int32_t pass = 0; pass < kPasses; ++pass)
    {
        // Cleared in each pass, so a car pushed only in an earlier one ends unflagged.
        for (uint8_t& flag : separatedNow)
            flag = 0;
        for (int32_t i = 0; i < kCars - 1; ++i)
            for (int32_t j = i + 1; j < kCars; ++j)
                if (((registeredMask >> i) & 1u) != 0 && ((registeredMask >> j) & 1u) != 0)
                    SeparateCarPair(cars, i, j);
    }
    for (int32_t car = 0; car < kCars; ++car)
        separatedLast[car] = separatedNow[car];
}

void CarSeparation::SeparateCarPair(const SeparationCars& cars, int32_t i, int32_t j)
{
    if (cars.isOwned == nullptr || !cars.isOwned(cars.context, i) || !cars.isOwned(cars.context, j))
        return;
    const bool countdown = cars.hasCountdown != nullptr &&
                           (cars.hasCountdown(cars.context, i) || cars.hasCountdown(cars.context, j));
    if (separatedLast[i] == 0 && separatedLast[j] == 0 && !countdown)
        return;
    PushApart(cars, i, j);
}

void CarSeparation::PushApart(const SeparationCars& cars, int32_t i, int32_t j)
{
    const Vector4 pi = cars.mainBodyPosition(cars.context, i);
    const Vector4 pj = cars.mainBodyPosition(cars.context, j);
    const Vector4 d{pi.x - pj.x, pi.y - pj.y, pi.z - pj.z, 0.0f};
    // Negated so that a NaN distance also leaves the pair alone.
    if (!(ko::math::Dot3(d, d) < kNearSquared))
        return;
    const Vector4 s = BoxSeparation(cars.box(cars.context, i), cars.box(cars.context, j));
    if (!(ko::math::Dot3(s, s) > 0.0f))
        return;
    // Half each: an overlap of 0.4 moves both cars 0.22, leaving a gap of 0.04.
    const float k = 0.5f * kPushScale;
    cars.move(cars.context, i, Vector4{-k * s.x, -k * s.y, -k * s.z, 0.0f});
    cars.move(cars.context, j, Vector4{k * s.x, k * s.y, k * s.z, 0.0f});
    separatedNow[i] = 1;
    separatedNow[j] = 1;
}
