/*
 * Checks the crash rules on pairs of cars placed by hand, with no physics world behind them. Car
 * builds one party, and each test fills a record with a touch point and a closing speed before
 * calling ClassifyRaceCarContact. The table test covers the order of the rules and their
 * fallthroughs; the others cover shared drifting, a contact without direction and the severity
 * limits.
 */
#include "vehicle/world/race_car_contact_classification.h"

#include <gtest/gtest.h>

namespace race_car_contact_classification_test
{
using KoMathVPU::Vector4;

// Car A at the origin facing +z; car B placed and turned per case. Both 2 x 1.4 x 4.4 m.
RaceCarContactParty Car(int32_t slot, Vector4 position, Vector4 forward, Vector4 right)
{
    RaceCarContactParty p;
    p.slot = slot;
    p.position = position;
    p.forward = forward;
    p.right = right;
    p.up = {0.0f, 1.0f, 0.0f, 0.0f};
    p.halfSize = {1.0f, 0.7f, 2.2f, 0.0f};
    // Both cars get the same speed, so the swipe rule's speed ratio is 1 and steering alone
    // decides. It also keeps the head-on case without an aggressor.
    p.signedSpeedMph = 20.0f;
    return p;
}

const Vector4 kPlusZ = {0.0f, 0.0f, 1.0f, 0.0f};
const Vector4 kMinusZ = {0.0f, 0.0f, -1.0f, 0.0f};
const Vector4 kPlusX = {1.0f, 0.0f, 0.0f, 0.0f};
const Vector4 kMinusX = {-1.0f, 0.0f, 0.0f, 0.0f};

// One row places car B and gives the touch point, the speeds, the wheel positions and the expected
// verdict. Car A stays at the origin facing +z.
struct Case
{
    const char* name;
    Vector4 bPosition, bForward, bRight;
    Vector4 point; // where the two touch, on both cars
    float closingSpeed;
    float aRecordSpeed, bRecordSpeed;
    float aWheel, bWheel;
    uint32_t type, severity;
    int32_t aggressor;
    uint8_t decisive;
};

TEST(RaceCarContactClassification, TheRulesInTheirOrder)
{
    // One car length ahead: A's nose and B's near end meet at z = 2.2, half a length from each
    // centre.
    const Vector4 ahead = {0.0f, 0.0f, 4.4f, 1.0f};
    const Vector4 front = {0.0f, 0.0f, 2.2f, 1.0f};
    // The last four numbers of a row are type, severity, aggressor and decisive. The types seen
    // here are 1 rear-end, 2 side swipe, 3 side impact, 4 head-on and 5 side nudge. In the door
    // case, for example, the headings are perpendicular and 30 lies above the midpoint 25 of
    // 10..40, so the row expects type 3, severity 2 and A to blame.
    const Case cases[] = {
        {"rear-end at 12", ahead, kPlusZ, kPlusX, front, 12.0f, 20.0f, 10.0f, 0.0f, 0.0f, 1, 1, 0, 1},
        {"rear-end at 3", ahead, kPlusZ, kPlusX, front, 3.0f, 20.0f, 10.0f, 0.0f, 0.0f, 1, 0, -1, 0},
        {"head-on at 45", ahead, kMinusZ, kMinusX, front, -45.0f, 0.0f, 0.0f, 0.0f, 0.0f, 4, 3, -1, 0},
        {"nose into a door at 30",
         {0.0f, 0.0f, 3.2f, 1.0f},
         kPlusX,
         kMinusZ,
         front,
         30.0f,
         10.0f,
         10.0f,
         0.0f,
         0.0f,
         3,
         2,
         0,
         1},
        {"doors rubbing at 2",
         {2.0f, 0.0f, 0.0f, 1.0f},
         kPlusZ,
         kPlusX,
         {1.0f, 0.0f, 0.0f, 1.0f},
         2.0f,
         10.0f,
         10.0f,
         0.0f,
         0.0f,
         5,
         0,
         -1,
         0},
        {"backs touching fit no rule",
         {0.0f, 0.0f, -4.4f, 1.0f},
         kMinusZ,
         kMinusX,
         {0.0f, 0.0f, -2.2f, 1.0f},
         20.0f,
         0.0f,
         0.0f,
         0.0f,
         0.0f,
         3,
         2,
         -1,
         0},
        // The car in front pulls away steering: not a rear-end, and nothing else fits.
        {"a faster steering car in front", ahead, kPlusZ, kPlusX, front, 12.0f, 10.0f, 20.0f, 0.0f, 0.5f, 3,
         1, -1, 0},
        {"a swipe steering into the other",
         {2.0f, 0.0f, 0.0f, 1.0f},
         kPlusZ,
         kPlusX,
         {1.0f, 0.0f, 0.0f, 1.0f},
         10.0f,
         10.0f,
         10.0f,
         -0.5f,
         0.0f,
         2,
         1,
         0,
         1},
        {"a nudge steering into the other",
         {2.0f, 0.0f, 0.0f, 1.0f},
         kPlusZ,
         kPlusX,
         {1.0f, 0.0f, 0.0f, 1.0f},
         2.0f,
         10.0f,
         10.0f,
         0.0f,
         0.5f,
         5,
         0,
         1,
         1},
    };
    for (const Case& c : cases)
    {
        RaceCarContactParty a = Car(0, {0.0f, 0.0f, 0.0f, 1.0f}, kPlusZ, kPlusX);
        RaceCarContactParty b = Car(1, c.bPosition, c.bForward, c.bRight);
        a.recordVelocity = {0.0f, 0.0f, c.aRecordSpeed, 0.0f};
        b.recordVelocity = {0.0f, 0.0f, c.bRecordSpeed, 0.0f};
        a.wheelPosition = c.aWheel;
        b.wheelPosition = c.bWheel;
        RaceCarContactRecord r;
        r.contact.ownPoints = c.point;
        // The w lane carries the signed closing speed; the head-on row passes -45 to show that
        // only its magnitude matters.
        r.contact.otherPoints = {c.point.x, c.point.y, c.point.z, c.closingSpeed};
        // No rule produces a 9, so a severity the classifier failed to write would show up.
        r.contact.severity = 9;
        ClassifyRaceCarContact(r, a, b);
        EXPECT_EQ(r.impactType, c.type) << c.name;
        EXPECT_EQ(r.contact.severity, c.severity) << c.name;
        EXPECT_EQ(r.aggressor, c.aggressor) << c.name;
        EXPECT_EQ(r.decisive, c.decisive) << c.name;
    }
}

// Slots 3 and 6 show that the aggressor is a slot number and not a position in the pair. A is
// touched at local x = 1, so a drift of 0.5 matches that side and blames A, while -0.5 does not
// and blames B.
TEST(RaceCarContactClassification, DriftingTogetherTheCarDriftingIntoTheOtherIsToBlame)
{
    RaceCarContactParty a = Car(3, {0.0f, 0.0f, 0.0f, 1.0f}, kPlusZ, kPlusX);
    RaceCarContactParty b = Car(6, {2.0f, 0.0f, 0.0f, 1.0f}, kPlusZ, kPlusX);
    a.drifting = b.drifting = true;
    // Shared by both passes, so the second verdict has to replace the first.
    RaceCarContactRecord r;
    r.contact.ownPoints = {1.0f, 0.0f, 0.0f, 1.0f};
    r.contact.otherPoints = {1.0f, 0.0f, 0.0f, 25.0f};
    for (const float drift : {0.5f, -0.5f})
    {
        a.driftAmount = b.driftAmount = drift;
        ClassifyRaceCarContact(r, a, b);
        EXPECT_EQ(r.impactType, 2u);
        EXPECT_EQ(r.aggressor, drift > 0.0f ? 3 : 6) << "A touches on its +x side";
        EXPECT_EQ(r.contact.severity, 3u) << "25 is above 18";
        EXPECT_EQ(r.decisive, 1);
    }
}

// A's direction has length 0, which makes the product of the lengths 0 and stops the
// classification before anything is written. The severity set beforehand must survive.
TEST(RaceCarContactClassification, NoDirectionLeavesTheRecordUnclassified)
{
    RaceCarContactParty a = Car(0, {0.0f, 0.0f, 0.0f, 1.0f}, kPlusZ, kPlusX);
    RaceCarContactParty b = Car(1, {0.0f, 0.0f, 4.4f, 1.0f}, kPlusZ, kPlusX);
    RaceCarContactRecord r;
    r.contact.ownPoints = {0.0f, 0.0f, 0.0f, 1.0f}; // at A's own position
    r.contact.otherPoints = {0.0f, 0.0f, 2.2f, 30.0f};
    r.contact.severity = 2;
    ClassifyRaceCarContact(r, a, b);
    EXPECT_EQ(r.impactType, 0u);
    EXPECT_EQ(r.contact.severity, 2u);
    EXPECT_EQ(r.aggressor, -1);
}

// For 4..25 the midpoint is (25 - 4) * 0.5 + 4 = 14.5. Values exactly on the low limit, midpoint
// or high limit must take the lower grade, and the neighbour 0.1 above must take the next.
TEST(RaceCarContactClassification, GradesAroundTheMidpoint)
{
    const struct
    {
        float v, low, high;
        uint32_t grade;
    } cases[] = {{4.0f, 4.0f, 25.0f, 0},  {4.1f, 4.0f, 25.0f, 1},  {14.5f, 4.0f, 25.0f, 1},
                 {14.6f, 4.0f, 25.0f, 2}, {25.0f, 4.0f, 25.0f, 2}, {25.1f, 4.0f, 25.0f, 3},
                 {17.5f, 5.0f, 30.0f, 1}, {17.6f, 5.0f, 30.0f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(GradeSeverity(c.v, c.low, c.high), c.grade) << c.v << " in " << c.low << ".." << c.high;
}
} // namespace race_car_contact_classification_test
