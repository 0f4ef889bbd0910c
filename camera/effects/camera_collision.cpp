/*
 * Keeps the camera out of walls and vehicles. ResolveWorld pulls a pose in front of a wall between
 * focus and camera, then pushes it off the triangles its near-plane sphere touches.
 * LiftAboveVehicles raises the camera over cars and traffic, and PushOutOfVehicles moves it out of
 * their boxes. World triangles come in batches of four, one per lane, and the ray queries share
 * TestRayTriangles4, whose results are not yet divided by the determinant. The vehicle passes get
 * their boxes through CameraVehicleLinks and find traffic by walking a bit set.
 */
#include "camera/effects/camera_collision.h"

#include <bit>
#include <cmath>
#include <limits>

#include "camera/camera_context.h"
#include "camera/effects/camera_math.h"
#include "collision/queries/sphere_triangle4.h"
#include "core/math/scalar.h"
#include "core/math/vpu.h"
#include "core/math/vpu_rotation.h"

using ko::collision::TriangleBatch4;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// At or below this the ray runs along the triangle or meets it from behind, and the lane is a
// miss.
constexpr float kMinDeterminant = 1e-8f;
constexpr float kTolerance = 1e-5f;
constexpr int32_t kResolvePasses = 8;
// Both the step past a surface and the least distance that must be left to the camera after it.
constexpr float kPassStep = 0.001f;
constexpr float kWallGap = 0.02f;
constexpr int32_t kNearContacts = 8;
// The near-plane sphere sits two near distances ahead; its corner opens 2 degrees wider.
constexpr float kNearSphereDistance = 2.0f;
constexpr float kProbeDistance = 1.85f;
constexpr float kProbeMinimumRadius = 0.15f;
constexpr float kWiderDegrees = 2.0f;
constexpr float kPi = 3.14159265f;
constexpr float kLiftDecay = 0.1f;
constexpr float kMinAimDistance = 0.0001f;
constexpr float kBelowBox = 0.5f;
constexpr float kLiftOverCentre = 1.8f;
constexpr int32_t kRaceCars = 8;

float Lane(const Vector4& v, int32_t i)
{
    return (&v.x)[i];
}

// Masks are bit patterns, and all ones is a NaN when read as a float, so lanes are tested as
// integers.
uint32_t LaneBits(const Vector4& v, int32_t i)
{
    return std::bit_cast<uint32_t>(Lane(v, i));
}

// Triangle lane k of a batch: its vertex 0 and its two edges from it.
void TriangleOf(const TriangleBatch4& b, int32_t k, Vector4& v0, Vector4& e1, Vector4& e2)
{
    // Rows 0 to 2 are x, y and z of vertex 0, rows 3 to 5 those of vertex 1 and rows 6 to 8 those
    // of vertex 2; lane k of each belongs to triangle k.
    const Vector4* c = b.coordinates;
    v0 = Vector4{Lane(c[0], k), Lane(c[1], k), Lane(c[2], k), 0.0f};
    e1 = Vector4{Lane(c[3], k) - v0.x, Lane(c[4], k) - v0.y, Lane(c[5], k) - v0.z, 0.0f};
    e2 = Vector4{Lane(c[6], k) - v0.x, Lane(c[7], k) - v0.y, Lane(c[8], k) - v0.z, 0.0f};
}

// The batch's vertex 0 and edge rows as the four-wide test takes them.
void BatchRows(const TriangleBatch4& b, Vector4 v0[3], Vector4 e1[3], Vector4 e2[3])
{
    const Vector4* c = b.coordinates;
    for (int i = 0; i < 3; ++i)
    {
        v0[i] = c[i];
        e1[i] = (c[3 + i] - c[i]);
        e2[i] = (c[6 + i] - c[i]);
    }
}

// The lanes of the test's mask that are also present in the batch.
uint32_t HitLanes(const Vector4& mask, const TriangleBatch4& b)
{
    // Bit k stands for lane k: hits in lanes 0 and 2 give 5. An absent lane is dropped even if its
    // coordinates test as a hit.
    uint32_t lanes = 0;
    for (int32_t k = 0; k < 4; ++k)
        if (LaneBits(mask, k) != 0 && LaneBits(b.presence, k) != 0)
            lanes |= 1u << k;
    return lanes;
}

// The nearest hit of origin + s d over every batch: s, the triangle's unit normal and flags.
bool NearestAlong(const TriangleBatch4* batches, int32_t count, const Vector4& origin, const Vector4& d,
                  float& s, Vector4& normal, uint32_t& flags)
{
    // s, normal and flags are written on a hit alone, so on false they still hold what the caller
    // put there.
    bool found = false;
    for (int32_t i = 0; i < count; ++i)
    {
        const TriangleBatch4& b = batches[i];
        Vector4 v0[3], e1[3], e2[3], det, u, v, t;
        BatchRows(b, v0, e1, e2);
        const uint32_t lanes =
            HitLanes(CameraCollision::TestRayTriangles4(v0, e1, e2, origin, d, det, u, v, t), b);
        for (int32_t k = 0; k < 4; ++k)
        {
            if ((lanes & (1u << k)) == 0)
                continue;
            // The test leaves t multiplied by the determinant. A lane that hit has a determinant
            // above 1e-8, so the divisor is not 0.
            const float at = Lane(t, k) / Lane(det, k);
            if (found && !(at < s))
                continue;
            Vector4 p0, a, c;
            TriangleOf(b, k, p0, a, c);
            ko::math::vpu::Normalise3Fast(normal, ko::math::vpu::Cross(a, c));
            s = at;
            flags = b.words[k];
            found = true;
        }
    }
    return found;
}

// The near-plane sphere's radius: the corner vector of a rectangle w wide (along right) and
// w / aspect high (along up) at the distance.
float CornerRadius(const CameraPose& pose, float distance)
{
    // Half the width, from half the widened angle. With a field of view of 88 degrees the tangent
    // is 1, so w equals the distance; at aspect 2, h is half that and the radius about 1.118 times
    // the distance.
    const float w = distance * std::tan(((pose.fieldOfView + kWiderDegrees) * kPi / 180.0f) * 0.5f);
    const float h = w / pose.aspect;
    const Vector4 corner = ((pose.matrix.rows[0] * w) + (pose.matrix.rows[1] * h));
    return std::sqrt(ko::math::Dot3(corner, corner));
}
} // namespace

// Keeps the pointer, not a copy, so the set must outlive the walk and hold kWords words. A null
// set ends the walk at once.
int32_t ActiveTrafficWalk::Start(const uint64_t* set, bool invert)
{
    words = set;
    inverted = invert ? 1 : 0;
    return FindFrom(0);
}

int32_t ActiveTrafficWalk::Advance()
{
    return index >= kVehicles ? kVehicles : FindFrom(index + 1);
}

int32_t ActiveTrafficWalk::FindFrom(int32_t first)
{
    index = kVehicles;
    mask = 0;
    if (words == nullptr)
        return index;
    for (int32_t w = first / 64; w < kWords; ++w)
    {
        uint64_t bits = inverted != 0 ? ~words[w] : words[w];
        // Drops the bits before first in its own word: for first = 70 that is word 1, bits 0 to 5.
        if (w == first / 64)
            bits &= ~0ull << (first % 64);
        if (bits == 0)
            continue;
        const int32_t found = w * 64 + std::countr_zero(bits);
        // A bit at or past kVehicles, which inverting may set, counts as the end of the walk; the
        // bits after it are higher still.
        if (found < kVehicles)
        {
            index = found;
            mask = 1ull << (found % 64);
        }
        break;
    }
    return index;
}

// The Möller-Trumbore test, one lane after another, with direction spanning the whole segment. The
// outputs are written for misses too, so a caller has to check the mask before it uses a quotient.
Vector4 CameraCollision::TestRayTriangles4(const Vector4 vertex0[3], const Vector4 edge1[3],
                                           const Vector4 edge2[3], const Vector4& origin,
                                           const Vector4& direction, Vector4& det, Vector4& u, Vector4& v,
                                           Vector4& tNumerator)
{
    Vector4 mask{};
    for (int32_t k = 0; k < 4; ++k)
    {
        const Vector4 a{Lane(vertex0[0], k), Lane(vertex0[1], k), Lane(vertex0[2], k), 0.0f};
        const Vector4 e1{Lane(edge1[0], k), Lane(edge1[1], k), Lane(edge1[2], k), 0.0f};
        const Vector4 e2{Lane(edge2[0], k), Lane(edge2[1], k), Lane(edge2[2], k), 0.0f};
        const Vector4 p = ko::math::vpu::Cross(direction, e2);
        const float d = ko::math::Dot3(e1, p);
        const Vector4 t = (origin - a);
        const float uk = ko::math::Dot3(t, p);
        const Vector4 q = ko::math::vpu::Cross(t, e1);
        const float vk = ko::math::Dot3(direction, q);
        const float tk = ko::math::Dot3(e2, q);
        // The bounds are scaled by d instead of dividing by it: for d = 2 they are -0.00002 and
        // 2.00002. tk within them means that the hit lies between origin and origin + direction,
        // ends included.
        const float lo = (0.0f - d) * kTolerance;
        const float hi = d - lo;
        const bool hit =
            d > kMinDeterminant && lo <= uk && uk <= hi && lo <= vk && uk + vk <= hi && lo <= tk && tk <= hi;
        (&det.x)[k] = d;
        (&u.x)[k] = uk;
        (&v.x)[k] = vk;
        (&tNumerator.x)[k] = tk;
        (&mask.x)[k] = std::bit_cast<float>(hit ? 0xFFFFFFFFu : 0u);
    }
    return mask;
}

// The three output arrays need room for maxContacts. Contacts come in batch order and stop at that
// number, so later triangles may go unseen even if they are deeper.
int32_t CameraCollision::CollectSphereContacts(int32_t batchCount, const TriangleBatch4* batches,
                                               const Vector4& sphere, int32_t maxContacts, Vector4* outPoints,
                                               Vector4* outNormals, Vector4* outSpherePoints,
                                               bool skipPassThrough)
{
    int32_t count = 0;
    const Vector4 noMargin{};
    for (int32_t i = 0; i < batchCount && count < maxContacts; ++i)
    {
        const TriangleBatch4& b = batches[i];
        for (int32_t k = 0; k < 4 && count < maxContacts; ++k)
        {
            if (LaneBits(b.presence, k) == 0)
                continue;
            if (skipPassThrough && (b.words[k] & kPassThroughFlag) != 0)
                continue;
            ko::collision::BatchTriangle triangle;
            b.GetTriangle(k, triangle);
            Vector4 mask, direction, face, spherePoint, trianglePoint;
            SphereTriangle::Collide(mask, sphere, &triangle.v0, noMargin, direction, face, spherePoint,
                                    trianglePoint);
            if (std::bit_cast<uint32_t>(mask.x) == 0)
                continue;
            outPoints[count] = trianglePoint;
            outNormals[count] = Vector4{-direction.x, -direction.y, -direction.z, 0.0f};
            outSpherePoints[count] = spherePoint;
            ++count;
        }
    }
    return count;
}

void CameraCollision::ResolveWorld(CameraPose& pose, const Vector4& focus, const TriangleBatch4* batches,
                                   int32_t batchCount, bool passThroughAllowed, bool passThroughEnabled)
{
    Vector4 origin = focus;
    const Vector4 camera = pose.matrix.rows[3];
    // Left at full length, so s = 1 is the camera itself and hits beyond it do not count; n is the
    // unit form used for the small step.
    Vector4 d = (camera - origin);
    Vector4 n;
    ko::math::vpu::Normalise3Fast(n, d);
    float s = 0.0f;
    Vector4 normal{};
    uint32_t flags = 0;
    bool hit = false;
    for (int32_t pass = 0; pass < kResolvePasses; ++pass)
    {
        hit = NearestAlong(batches, batchCount, origin, d, s, normal, flags);
        if (!(passThroughEnabled && hit && passThroughAllowed && (flags & kPassThroughFlag) != 0))
            break;
        // Through the surface: on from just behind it.
        origin = ((origin + (d * s)) + (n * kPassStep));
        // The segment shrinks as its start moves, so s is a share of what is left, not of the
        // first distance.
        d = (camera - origin);
        if (ko::math::Dot3(d, n) < kPassStep)
        {
            hit = false;
            break;
        }
    }
    // With pass-through surfaces allowed, one that is still the hit after the loop, as when the
    // passes run out, does not move the camera.
    if (hit && (!passThroughAllowed || (flags & kPassThroughFlag) == 0))
    {
        const Vector4 at = ((origin + ((camera - origin) * s)) + (normal * kWallGap));
        pose.matrix.rows[3] = Vector4{at.x, at.y, at.z, camera.w};
    }

    // The near-plane sphere out of the triangles it touches.
    const float ahead = kNearSphereDistance * pose.nearPlane;
    const Vector4 c0 = (pose.matrix.rows[3] + (pose.matrix.rows[2] * ahead));
    Vector4 sphere{c0.x, c0.y, c0.z, CornerRadius(pose, ahead)};
    Vector4 points[kNearContacts], normals[kNearContacts], spherePoints[kNearContacts];
    const int32_t contacts = CollectSphereContacts(batchCount, batches, sphere, kNearContacts, points,
                                                   normals, spherePoints, passThroughAllowed);
    Vector4 c = c0;
    for (int32_t k = 0; k < contacts; ++k)
    {
        // Depths are all measured from the sphere at c0 and added up along their normals; a
        // negative one counts as 0.
        const float depth = std::fmax(0.0f, ko::math::Dot3((points[k] - spherePoints[k]), normals[k]));
        c = (c + (normals[k] * depth));
    }
    Vector4& position = pose.matrix.rows[3];
    position = Vector4{position.x + c.x - c0.x, position.y + c.y - c0.y, position.z + c.z - c0.z, position.w};
}

// The out arrays need segmentCount entries. Distances are shares of the segment, repeated in all
// four lanes; without a hit the distance stays at the largest float.
Vector4* CameraCollision::FindNearestHits(const TriangleBatch4* batches, int32_t batchCount,
                                          int32_t segmentCount, const Vector4* starts, const Vector4* ends,
                                          Vector4* outDistance, Vector4* outNormal, Vector4* outFlags,
                                          uint8_t* outHit)
{
    const float far = std::numeric_limits<float>::max();
    for (int32_t j = 0; j < segmentCount; ++j)
    {
        outDistance[j] = Vector4{far, far, far, far};
        outNormal[j] = {};
        outFlags[j] = {};
        outHit[j] = 0;
    }
    for (int32_t i = 0; i < batchCount; ++i)
    {
        const TriangleBatch4& b = batches[i];
        Vector4 normals[4];
        for (int32_t k = 0; k < 4; ++k)
        {
            Vector4 v0, e1, e2;
            TriangleOf(b, k, v0, e1, e2);
            ko::math::vpu::Normalise3(normals[k], ko::math::vpu::Cross(e1, e2));
        }
        Vector4 v0[3], e1[3], e2[3];
        BatchRows(b, v0, e1, e2);
        for (int32_t j = 0; j < segmentCount; ++j)
        {
            Vector4 det, u, v, t;
            const Vector4 direction = (ends[j] - starts[j]);
            const uint32_t lanes =
                HitLanes(TestRayTriangles4(v0, e1, e2, starts[j], direction, det, u, v, t), b);
            if (lanes == 0)
                continue;
            outHit[j] = 1;
            for (int32_t k = 0; k < 4; ++k)
            {
                // On a missed lane det may be 0 and the quotient meaningless; the mask check that
                // follows keeps it out.
                const float at = Lane(t, k) / Lane(det, k);
                if ((lanes & (1u << k)) == 0 || !(at < outDistance[j].x))
                    continue;
                outDistance[j] = Vector4{at, at, at, at};
                // The flag word travels as raw bits, so a reader has to cast the bits back and not
                // convert the number.
                const float f = std::bit_cast<float>(b.words[k]);
                outFlags[j] = Vector4{f, f, f, f};
                outNormal[j] = normals[k];
            }
        }
    }
    return outDistance;
}

void CameraCollision::LiftAboveVehicleBox(const Matrix44& vehicle, const Vector4& e, Vector4& position)
{
    const Vector4& right = vehicle.rows[0];
    const Vector4& up = vehicle.rows[1];
    const Vector4& forward = vehicle.rows[2];
    const Vector4& at = vehicle.rows[3];
    // A camera well under the vehicle is left there: with at.y = 10 and e.y = 0.7 that means below
    // 8.8.
    if (position.y < at.y - e.y - kBelowBox)
        return;
    // The box grown by the vehicle's tilt: upright it grows by 3, 1 and 5.
    const Vector4 g{((1.0f - right.y) * 2.0f + 1.0f) * e.x, ((1.0f - up.y) * 1.0f + 1.0f) * e.y,
                    ((1.0f - forward.y) * 4.0f + 1.0f) * e.z, 0.0f};
    const Vector4 offset = (position - at);
    if (4.0f * ko::math::Dot3(g, g) <= ko::math::Dot3(offset, offset))
        return;
    // Scaled so that 1 is the face of the grown box along each axis; r is then an ellipsoid
    // distance from its centre.
    const Vector4 l{ko::math::Dot3(offset, right) / g.x, ko::math::Dot3(offset, up) / g.y,
                    ko::math::Dot3(offset, forward) / g.z, 0.0f};
    const float r = std::sqrt(ko::math::Dot3(l, l));
    const float height = std::fabs(right.y) * g.x + std::fabs(up.y) * g.y + std::fabs(forward.y) * g.z;
    Vector4 h;
    CameraMath::CosineSwing(h, Vector4{kLiftOverCentre * height, 0.0f, 0.0f, 0.0f},
                            Vector4{height, 0.0f, 0.0f, 0.0f}, Vector4{r, r, r, r});
    // Raises or leaves alone, so several boxes can be applied to one position in turn.
    position.y = std::fmax(position.y, at.y + h.x);
}

// The state must be kept from call to call for one camera, since the lift falls back from its last
// value. A group of vehicles whose links are missing is skipped.
void CameraCollision::LiftAboveVehicles(VehicleLiftState& state, Matrix44& camera,
                                        const CameraVehicleLinks& vehicles, bool checkCars, bool checkTraffic,
                                        bool reaim, const Vector4& target, bool excludeCar,
                                        int32_t excludedCar)
{
    const Vector4 p = camera.rows[3];
    Vector4 lifted = p;
    if (checkCars && vehicles.carVisible != nullptr && vehicles.carHalfExtents != nullptr &&
        vehicles.carWorldMatrix != nullptr)
    {
        for (int32_t car = 0; car < kRaceCars; ++car)
        {
            if ((excludeCar && car == excludedCar) || !vehicles.carVisible(car))
                continue;
            Vector4 e;
            const Matrix44* m = vehicles.carWorldMatrix(car);
            if (m != nullptr && vehicles.carHalfExtents(car, &e))
                LiftAboveVehicleBox(*m, e, lifted);
        }
    }
    if (checkTraffic && vehicles.activeTraffic != nullptr && vehicles.trafficVehicle != nullptr)
    {
        ActiveTrafficWalk walk;
        for (int32_t i = walk.Start(vehicles.activeTraffic()); i < ActiveTrafficWalk::kVehicles;
             i = walk.Advance())
        {
            Matrix44 m;
            Vector4 e;
            if (vehicles.trafficVehicle(i, &m, &e))
                LiftAboveVehicleBox(m, e, lifted);
        }
    }
    // Rises at once, falls back a tenth of the way per call.
    const Vector4 goal = (lifted - p);
    Vector4& s = state.lift;
    // With a lift of 1, a goal of 2 gives 2 at once, while a goal of 0 gives 0.9 and then 0.81.
    s = Vector4{std::fmax(goal.x, s.x), std::fmax(goal.y, s.y), std::fmax(goal.z, s.z),
                std::fmax(goal.w, s.w)};
    s = (s + ((goal - s) * kLiftDecay));
    camera.rows[3] = (camera.rows[3] + s);
    if (!reaim)
        return;
    // The depth to the target along the view, held above 0 so that the division below also works
    // with a target beside or behind the camera.
    const float distance =
        std::fmax(ko::math::Dot3((target - camera.rows[3]), camera.rows[2]), kMinAimDistance);
    const float angle = std::atan(s.y / distance);
    Vector4 sine, cosine;
    ko::math::vpu::Vector4SinCos(Vector4{angle, angle, angle, angle}, sine, cosine);
    // Pitched down about the right axis.
    const Vector4 up = camera.rows[1], forward = camera.rows[2];
    // Works from the copies, because the second of these rows still needs the old up.
    camera.rows[1] = ((up * cosine.x) + (forward * sine.x));
    camera.rows[2] = ((forward * cosine.x) - (up * sine.x));
}

// False means that the push could not be worked out, not that there was no contact; a miss returns
// true and leaves push alone.
bool CameraCollision::PushSphereOutOfBox(const Vector4& sphere, const Matrix44& box, const Vector4& e,
                                         Vector4& push)
{
    const Vector4 centre{sphere.x, sphere.y, sphere.z, 0.0f};
    const Vector4& at = box.rows[3];
    const Vector4 top = (at + (box.rows[1] * e.y));
    const Vector4 toTop = (top - centre);
    if (ko::math::Dot3(toTop, toTop) > 4.0f * ko::math::Dot3(e, e))
        return true;
    const Vector4 local = (centre - at);
    const float lx = std::fmin(std::fmax(ko::math::Dot3(local, box.rows[0]), -e.x), e.x);
    const float ly = std::fmin(std::fmax(ko::math::Dot3(local, box.rows[1]), -e.y), e.y);
    const float lz = std::fmin(std::fmax(ko::math::Dot3(local, box.rows[2]), -e.z), e.z);
    const Vector4 q = (((at + (box.rows[0] * lx)) + (box.rows[1] * ly)) + (box.rows[2] * lz));
    const Vector4 d = (q - centre);
    const float length = std::sqrt(ko::math::Dot3(d, d));
    if (sphere.w <= length)
        return true;
    // Away from q by the overlap: radius 0.5 and length 0.2 move the sphere by 0.3.
    const Vector4 step = (d * -(sphere.w - length) / length);
    // With the centre inside the box q falls on the centre, and a length of exactly 0 makes 0 / 0,
    // a NaN. That is how this case is noticed, so the check has to survive a build with relaxed
    // float rules.
    if (std::isnan(step.x) || std::isnan(step.y) || std::isnan(step.z))
        return false;
    push = Vector4{push.x + step.x, push.y + step.y, push.z + step.z, push.w};
    return true;
}

// On false the pose is untouched, since the summed push is applied after the last vehicle.
bool CameraCollision::PushOutOfVehicles(CameraPose& pose, const CameraVehicleLinks& vehicles)
{
    const float ahead = kProbeDistance * pose.nearPlane;
    const Vector4 c = (pose.matrix.rows[3] + (pose.matrix.rows[2] * ahead));
    const Vector4 sphere{c.x, c.y, c.z, std::fmax(CornerRadius(pose, ahead), kProbeMinimumRadius)};
    Vector4 push{};
    if (vehicles.carInVehicleWorld != nullptr && vehicles.carHalfExtents != nullptr &&
        vehicles.carWorldMatrix != nullptr)
    {
        for (int32_t car = 0; car < kRaceCars; ++car)
        {
            if (!vehicles.carInVehicleWorld(car))
                continue;
            Vector4 e;
            const Matrix44* m = vehicles.carWorldMatrix(car);
            if (m != nullptr && vehicles.carHalfExtents(car, &e) && !PushSphereOutOfBox(sphere, *m, e, push))
                return false;
        }
    }
    if (vehicles.activeTraffic != nullptr && vehicles.trafficVehicle != nullptr)
    {
        ActiveTrafficWalk walk;
        for (int32_t i = walk.Start(vehicles.activeTraffic()); i < ActiveTrafficWalk::kVehicles;
             i = walk.Advance())
        {
            Matrix44 m;
            Vector4 e;
            if (vehicles.trafficVehicle(i, &m, &e) && !PushSphereOutOfBox(sphere, m, e, push))
                return false;
        }
    }
    Vector4& position = pose.matrix.rows[3];
    position = Vector4{position.x + push.x, position.y + push.y, position.z + push.z, position.w};
    return true;
}
