/*
 * Judges a contact between two race cars: what kind of crash it was, how severe, and which car
 * caused it. ClassifyRaceCarContact reduces the contact to where each car was touched and how fast
 * they closed, then tries the rules in the order rear-end, head-on, side impact, side swipe. The
 * first rule to return true decides. A rule may write its verdict and still return false, which is
 * harmless because whatever accepts later replaces the whole verdict.
 */
#include "vehicle/world/race_car_contact_classification.h"
#include "vehicle/world/contact_vector_math.h"

#include <algorithm>
#include <cmath>

namespace
{
using namespace ContactMath;

// The rules compare speeds in metres per second while the party reports miles per hour: 20 mph is
// about 8.9 m/s.
constexpr float kMphToMetresPerSecond = 0.44704f;
// Below this product of the two direction lengths a contact has no direction to judge.
constexpr float kNoDirection = 1.5258789e-5f;

float Sign(float v)
{
    return v > 0.0f ? 1.0f : v < 0.0f ? -1.0f : 0.0f;
}
float MetresPerSecond(const RaceCarContactParty& p)
{
    return p.signedSpeedMph * kMphToMetresPerSecond;
}

// The outcome the classifiers write.
struct Verdict
{
    uint32_t type = RaceCarContactRecord::kUnclassified;
    uint32_t severity = 0;
    // The slot of the car to blame, or -1 for neither. An accepted verdict is decisive exactly
    // when this names a car.
    int32_t aggressor = -1;
    uint8_t decisive = 0;
};

struct Geometry
{
    // Cosine between the car's forward axis and the direction from its position to the contact: 1
    // at the nose, 0 at a door, -1 at the tail.
    float fA;
    float fB;
    float speed;
    Vector4 pointA;
    Vector4 pointB;
};

// Needs one car's nose on the other's tail. At 4 m/s or less it is still a rear-end, but with
// severity 0 and nobody to blame.
bool RearEnd(const Geometry& g, const RaceCarContactParty& a, const RaceCarContactParty& b, Verdict& v)
{
    if (!((g.fA > 0.9f && g.fB < -0.9f) || (g.fA < -0.9f && g.fB > 0.9f)))
        return false;
    v = {RaceCarContactRecord::kRearEnd, 0, -1, 0};
    if (!(g.speed > 4.0f))
        return true;
    const float speedA = Length3(a.recordVelocity);
    const float speedB = Length3(b.recordVelocity);
    // A car pulling across the front of a faster one is not rear-ended by it.
    if (g.fA > 0.9f)
    {
        // With A at 10, B at 20 and B's wheel at 0.5, B leads by 10 and is steering, so the
        // contact falls through to the later rules.
        if (speedB - speedA > 5.0f && std::fabs(b.wheelPosition) > 0.2f)
            return false;
        v.aggressor = a.slot;
    }
    else
    {
        if (speedA - speedB > 5.0f && std::fabs(a.wheelPosition) > 0.2f)
            return false;
        v.aggressor = b.slot;
    }
    v.severity = GradeSeverity(g.speed, 4.0f, 25.0f);
    v.decisive = 1;
    return true;
}

// Both noses must be touched and the headings must lie within about 26 degrees of opposite. Blame
// needs a speed lead of more than 30 m/s; otherwise the crash is graded but not decisive.
bool HeadOn(const Geometry& g, const RaceCarContactParty& a, const RaceCarContactParty& b, Verdict& v)
{
    if (!(g.fA > 0.85f && g.fB > 0.85f && Dot3(a.forward, b.forward) < -0.9f))
        return false;
    v = {RaceCarContactRecord::kHeadOn, 0, -1, 0};
    if (!(g.speed > 5.0f))
        return true;
    const float speedA = MetresPerSecond(a);
    const float speedB = MetresPerSecond(b);
    if (speedA - speedB > 30.0f)
        v.aggressor = a.slot;
    else if (speedB - speedA > 30.0f)
        v.aggressor = b.slot;
    v.severity = GradeSeverity(g.speed, 5.0f, 30.0f);
    v.decisive = v.aggressor != -1 ? 1 : 0;
    return true;
}

// The headings must cross at 60 to 120 degrees, with at least one car touched on its nose.
bool SideImpact(const Geometry& g, const RaceCarContactParty& a, const RaceCarContactParty& b, Verdict& v)
{
    if (!(std::fabs(Dot3(a.forward, b.forward)) < 0.5f && (g.fA > 0.85f || g.fB > 0.85f)))
        return false;
    v = {RaceCarContactRecord::kSideImpact, 0, -1, 0};
    if (!(g.speed > 10.0f))
        return true;
    // When both noses qualify, car a is blamed because it is tested first.
    v.aggressor = g.fA > 0.85f ? a.slot : b.slot;
    v.severity = GradeSeverity(g.speed, 10.0f, 40.0f);
    v.decisive = 1;
    return true;
}

// The contact point in the car's frame, in units of its half size.
Vector4 LocalToHalfSize(const Vector4& point, const RaceCarContactParty& p)
{
    // The result reaches 1 or -1 on a face of the body box, so x = 1 is the right side. The half
    // sizes must not be zero.
    const Vector4 d = Sub3(point, p.position);
    return {Dot3(d, p.right) / p.halfSize.x, Dot3(d, p.up) / p.halfSize.y, Dot3(d, p.forward) / p.halfSize.z,
            0.0f};
}

bool SideSwipe(const Geometry& g, const RaceCarContactParty& a, const RaceCarContactParty& b, Verdict& v)
{
    const Vector4 localA = LocalToHalfSize(g.pointA, a);
    const Vector4 localB = LocalToHalfSize(g.pointB, b);
    // A contact close to the centre line of both cars is no swipe and goes to the caller's
    // fallback.
    if (!(std::fabs(localA.x) > 0.2f || std::fabs(localB.x) > 0.2f))
        return false;
    v = {RaceCarContactRecord::kSideSwipe, 0, -1, 1};
    if (a.drifting && b.drifting && Sign(a.driftAmount) == Sign(b.driftAmount))
        v.aggressor = Sign(localA.x) == Sign(a.driftAmount) ? a.slot : b.slot;
    else
    {
        // How much each car steers towards the side it touches with.
        float sideA = std::max(-Sign(localA.x) * a.wheelPosition, 0.0f);
        // Touched on the left (x = -1) with the wheel at 0.5 this gives 0.5; steering away is
        // clamped to 0.
        float sideB = std::max(-Sign(localB.x) * b.wheelPosition, 0.0f);
        // Below 3 m/s the contact is only a nudge, blamed on a car whose steering exceeds the
        // other's by more than 0.05.
        if (g.speed < 3.0f)
        {
            const float d = sideA - sideB;
            v = {RaceCarContactRecord::kSideNudge, 0, d > 0.05f ? a.slot : d < -0.05f ? b.slot : -1, 0};
            v.decisive = v.aggressor != -1 ? 1 : 0;
            return true;
        }
        if (a.drifting)
            sideA = std::max(sideA, -Sign(localA.x) * a.driftAmount);
        if (b.drifting)
            sideB = std::max(sideB, -Sign(localB.x) * b.driftAmount);
        // The floor of 1 m/s avoids a division by zero and treats a reversing car as a slow one.
        const float r = std::max(MetresPerSecond(a), 1.0f) / std::max(MetresPerSecond(b), 1.0f);
        // At equal speeds r is 1 and the score is half the difference in steering: 0.5 against 0
        // gives 0.25, so a is blamed. Scores within 0.05 of zero go to the car touched nearer its
        // own nose.
        const float score = sideA * 0.5f + r - (1.0f / r + sideB * 0.5f);
        const bool aLeads = score > 0.05f || (score >= -0.05f && score <= 0.05f && localB.z < localA.z);
        v.aggressor = aLeads ? a.slot : b.slot;
    }
    v.severity = GradeSeverity(g.speed, 3.0f, 18.0f);
    return true;
}
} // namespace

// The comparisons are strict, so a value on a limit takes the lower grade: for 5..30 the midpoint
// is 17.5, which grades 1, and 17.6 grades 2.
uint32_t GradeSeverity(float value, float low, float high)
{
    if (value > high)
        return 3;
    if (value > (high - low) * 0.5f + low)
        return 2;
    return value > low ? 1 : 0;
}

void ClassifyRaceCarContact(RaceCarContactRecord& record, const RaceCarContactParty& a,
                            const RaceCarContactParty& b)
{
    const Vector4 dirA = Sub3(record.contact.ownPoints, a.position);
    const Vector4 dirB = Sub3(record.contact.otherPoints, b.position);
    const float lengthA = Length3(dirA);
    const float lengthB = Length3(dirB);
    // Guards the two divisions below. Returning here leaves the record's earlier type and severity
    // in place.
    if (!(std::fabs(lengthA * lengthB) > kNoDirection))
        return;
    Geometry g;
    g.fA = Dot3(dirA, a.forward) / lengthA;
    g.fB = Dot3(dirB, b.forward) / lengthB;
    g.speed = std::fabs(record.contact.ClosingSpeed());
    g.pointA = record.contact.ownPoints;
    g.pointB = record.contact.otherPoints;
    Verdict v;
    // Contacts that fit no rule, such as two tails touching, count as side impacts without an
    // aggressor.
    if (!RearEnd(g, a, b, v) && !HeadOn(g, a, b, v) && !SideImpact(g, a, b, v) && !SideSwipe(g, a, b, v))
        v = {RaceCarContactRecord::kSideImpact, GradeSeverity(g.speed, 5.0f, 30.0f), -1, 0};
    record.impactType = v.type;
    record.contact.severity = v.severity;
    record.aggressor = v.aggressor;
    record.decisive = v.decisive;
}
