/*
 * Checks the plane-set load check and the queries against shapes small enough to work out by hand:
 * mostly a cube of half-extent 0.5, plus sets of one to five planes that force ties and empty
 * lanes. The record tests overwrite words inside a live buffer and look at the status that comes
 * back. The query tests build a set, run one point or one sweep, and compare all four lanes,
 * because a splat input must give the same answer in each. Exact comparison is used where the
 * arithmetic has no rounding or a value must come back as stored, and a tolerance elsewhere.
 */
#include "collision/primitives/plane_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "collision/primitives/lane_test_support.h"
#include "collision/primitives/plane_set_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// Each corruption is applied alone to a record that has just been shown valid, so the status can
// only come from that one word.
TEST(PlaneSetRecord, LoadCheckRefusesEachBadField)
{
    // One buffer holds both forms, the compact record starting kCompactAt bytes in, so its size is
    // what remains from there to the end of the buffer.
    TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    const uint8_t* longRecord = cube.data();
    const uint8_t* compactRecord = cube.data() + TestPlaneSet::kCompactAt;
    const size_t longSize = cube.size();
    const size_t compactSize = cube.size() - TestPlaneSet::kCompactAt;
    ASSERT_EQ(ValidatePlaneSetRecord(longRecord, longSize, PlaneSetForm::Long), PlaneSetStatus::Valid);
    ASSERT_EQ(ValidatePlaneSetRecord(compactRecord, compactSize, PlaneSetForm::Compact),
              PlaneSetStatus::Valid);

    // 27 and 11 are one byte less than the 28 and 12 bytes of the two record structs, the largest
    // sizes that must still be refused as too small.
    EXPECT_EQ(ValidatePlaneSetRecord(longRecord, 27, PlaneSetForm::Long), PlaneSetStatus::TooSmall);
    EXPECT_EQ(ValidatePlaneSetRecord(compactRecord, 11, PlaneSetForm::Compact), PlaneSetStatus::TooSmall);
    // One byte short of the last edge end point.
    EXPECT_EQ(ValidatePlaneSetRecord(longRecord, longSize - 1, PlaneSetForm::Long),
              PlaneSetStatus::EdgesOutside);

    struct Corruption
    {
        const char* name;
        size_t word; // in the long record
        uint32_t value;
        PlaneSetStatus status;
    };
    // The values separate checks that are easily confused. 52 is a multiple of 4 but not of 16, so
    // only the array alignment fails. uint32_t(-16) is read back as a signed plane offset of -16,
    // aligned but before the record, while the edge offset 0xFFFFFFF0 is unsigned and lies far
    // past the end. An edge count of 0xFFFFFFFF times 16 bytes wraps to 0xFFFFFFF0 in 32 bits, so
    // the extent has to be worked out in a wider type or without the product.
    const Corruption corruptions[] = {
        {"no planes", 4, 0, PlaneSetStatus::NoPlanes},
        {"planes past the end", 4, 1000, PlaneSetStatus::PlanesOutside},
        {"plane offset past the end", 0, 1u << 20, PlaneSetStatus::PlanesOutside},
        {"plane offset before the record", 0, uint32_t(-16), PlaneSetStatus::PlanesOutside},
        {"plane offset misaligned", 0, 52, PlaneSetStatus::Misaligned},
        {"edge starts past the end", 1, 1u << 20, PlaneSetStatus::EdgesOutside},
        {"edge starts misaligned", 1, 52, PlaneSetStatus::Misaligned},
        {"edge ends past the end", 2, 0xFFFFFFF0u, PlaneSetStatus::EdgesOutside},
        {"edge ends misaligned", 2, 52, PlaneSetStatus::Misaligned},
        {"too many edges", 6, 100, PlaneSetStatus::EdgesOutside},
        {"edge count overflowing", 6, 0xFFFFFFFFu, PlaneSetStatus::EdgesOutside},
    };
    // These words alias the memory behind longRecord, so a write here is what the next validation
    // sees.
    uint32_t* words = reinterpret_cast<uint32_t*>(cube.data());
    for (const Corruption& c : corruptions)
    {
        const uint32_t kept = words[c.word];
        words[c.word] = c.value;
        EXPECT_EQ(ValidatePlaneSetRecord(longRecord, longSize, PlaneSetForm::Long), c.status) << c.name;
        // Without this restore the next case would carry two bad fields, and its status would
        // depend on the order of the checks.
        words[c.word] = kept;
    }
    // Without edges the edge offsets are not read for alignment.
    words[6] = 0;
    // Word 6 stays 0 and word 1 stays 52 from here on; the compact checks below use words of their
    // own.
    words[1] = 52;
    EXPECT_EQ(ValidatePlaneSetRecord(longRecord, longSize, PlaneSetForm::Long), PlaneSetStatus::Valid);

    // The compact form's count at word 2 and offset at word 0.
    uint32_t* compact = reinterpret_cast<uint32_t*>(cube.data() + TestPlaneSet::kCompactAt);
    compact[2] = 0;
    EXPECT_EQ(ValidatePlaneSetRecord(compactRecord, compactSize, PlaneSetForm::Compact),
              PlaneSetStatus::NoPlanes);
    compact[2] = 1000;
    EXPECT_EQ(ValidatePlaneSetRecord(compactRecord, compactSize, PlaneSetForm::Compact),
              PlaneSetStatus::PlanesOutside);
    // The count goes back to the cube's six planes so that the offset of 20 is the one bad field
    // left.
    compact[2] = 6;
    compact[0] = 20;
    EXPECT_EQ(ValidatePlaneSetRecord(compactRecord, compactSize, PlaneSetForm::Compact),
              PlaneSetStatus::Misaligned);
    // Here the record address itself breaks the 4-byte alignment. The size shrinks by the same 2
    // bytes, so the range still ends where the buffer does.
    EXPECT_EQ(ValidatePlaneSetRecord(cube.data() + 2, longSize - 2, PlaneSetForm::Long),
              PlaneSetStatus::Misaligned);
}

TEST(PlaneSetDistance, CubeAndLaneOrder)
{
    const TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    Vector4 d, plane;
    // The +x plane gives 0.2 - 0.5 = -0.3, and the others give -0.5 or -0.7. The greatest distance
    // is therefore the least negative one, and a point inside the region gets a negative result.
    PlaneSetMaxDistance(d, cube.Long(), Point3(0.2f, 0, 0));
    EXPECT_TRUE(LanesNear(d, -0.3f, -0.3f, -0.3f, -0.3f));
    PlaneSetMaxDistanceCompact(d, cube.Compact(), Point3(2, 0, 0));
    EXPECT_TRUE(LanesEqual(d, 1.5f, 1.5f, 1.5f, 1.5f));
    PlaneSetMaxDistancePlane(d, plane, cube.Long(), Point3(2, 0, 0));
    EXPECT_TRUE(LanesEqual(d, 1.5f, 1.5f, 1.5f, 1.5f));
    EXPECT_TRUE(LanesEqual(plane, 1, 0, 0, 0.5f));

    // Five planes: the first group holds planes 4, 0, 1, 2, so of planes 0 and 4 at equal
    // distance plane 4 keeps lane 0 and wins.
    const TestPlaneSet five({{1, 0, 0, 0.5f}, {-1, 0, 0, 9}, {0, -1, 0, 9}, {0, 0, 1, 9}, {0, 1, 0, 0.5f}});
    // The group at 0 comes second and brings plane 0 into lane 0 with the same 0.5. Only a
    // strictly greater value replaces the maximum, so plane 4 stays; a >= comparison would return
    // plane 0 here.
    PlaneSetMaxDistancePlane(d, plane, five.Long(), Point3(1, 1, 0));
    EXPECT_EQ(d.x, 0.5f);
    EXPECT_TRUE(LanesEqual(plane, 0, 1, 0, 0.5f));

    // Two planes at equal distance: lanes 0 and 1, lane 0 wins.
    const TestPlaneSet two({{1, 0, 0, 0.5f}, {0, 1, 0, 0.5f}});
    // With n = 2 the lanes read planes 0, 1, 0, 1, so all four tie at 0.5.
    PlaneSetMaxDistancePlane(d, plane, two.Long(), Point3(1, 1, 0));
    EXPECT_TRUE(LanesEqual(plane, 1, 0, 0, 0.5f));

    // One plane fills every lane.
    const TestPlaneSet one({{0, 0, 1, 2}});
    PlaneSetMaxDistance(d, one.Long(), Point3(0, 0, 5));
    EXPECT_TRUE(LanesEqual(d, 3, 3, 3, 3));
}

TEST(PlaneSetDistance, RelativeToleranceTests)
{
    const TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    const Vector4 p = Point3(2, 0, 0);
    Vector4 mask;
    // 2 - 0.5 gives dmax = 1.5, so the test is 0 < 0: with both scales 0 there is no tolerance,
    // and the strict comparison fails. In the next call a scale of 1 allows 5e-6, and 0 < 5e-6
    // holds.
    PlaneSetMaxDistanceBelow(mask, cube.Long(), Splat(1.5f), p, Splat(0), Splat(0));
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    PlaneSetMaxDistanceBelowCompact(mask, cube.Compact(), Splat(1.5f), p, Splat(1), Splat(0));
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    // Per lane.
    PlaneSetMaxDistanceBelow(mask, cube.Long(), {1.5f, 1.4f, 2, 1.5f}, p, {0, 0, 0, 1}, Splat(0));
    EXPECT_TRUE(MaskIs(mask, false, false, true, true));

    // On the boundary with ref 0: true through P.w, false when scale and P.w are both 0.
    PlaneSetWithinDistanceMask(mask, cube.Long(), Splat(0), Point3(0.5f, 0, 0), Splat(0));
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    // At the origin the first plane wins with distance 0 against -5. The tolerance takes w from
    // the winning plane alone, so the 5 of the other plane must not loosen the test.
    const TestPlaneSet through({{1, 0, 0, 0}, {-1, 0, 0, 5}});
    PlaneSetWithinDistanceMask(mask, through.Long(), Splat(0), Point3(0, 0, 0), Splat(0));
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    PlaneSetWithinDistanceMask(mask, through.Long(), Splat(0), Point3(0, 0, 0), Splat(1));
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
}

TEST(PlaneSetSweepEntry, LatestEntryAndGreatestStartDistance)
{
    const TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    Vector4 t, plane, distance;
    // The -x plane moved out by 0.5 has w = 1, so the start is 3 - 1 = 2 away and, with v.n = -1,
    // is reached at t = 2. The plane comes back with its stored w of 0.5, not the moved 1.
    PlaneSetSweepEntry(t, plane, distance, cube.Long(), Point3(-3, 0, 0), Point3(1, 0, 0), Splat(0.5f));
    EXPECT_TRUE(LanesNear(t, 2, 2, 2, 2));
    EXPECT_TRUE(LanesEqual(plane, -1, 0, 0, 0.5f));
    EXPECT_TRUE(LanesEqual(distance, 2, 2, 2, 2));
    Vector4 t2, plane2, distance2;
    PlaneSetSweepEntryCompact(t2, plane2, distance2, cube.Compact(), Point3(-3, 0, 0), Point3(1, 0, 0),
                              Splat(0.5f));
    // Comparing bytes asks more than float equality, which would let 0 and -0 pass as the same.
    EXPECT_EQ(std::memcmp(&t, &t2, 16), 0);
    EXPECT_EQ(std::memcmp(&plane, &plane2, 16), 0);

    // Parallel to every plane: no entry, yet the distance is reported.
    const TestPlaneSet one({{0, 0, 1, 2}});
    // v.n is 0, which is not below -1e-5, so the plane gives no entry. The start distance does not
    // depend on the direction: 5 - 2 - 0.5 = 2.5.
    PlaneSetSweepEntry(t, plane, distance, one.Long(), Point3(0, 0, 5), Point3(1, 0, 0), Splat(0.5f));
    EXPECT_TRUE(LanesEqual(t, -kMax, -kMax, -kMax, -kMax));
    EXPECT_TRUE(LanesEqual(plane, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(distance, 2.5f, 2.5f, 2.5f, 2.5f));

    // Two entering planes at equal t: the lower lane's.
    const Vector4 diagonal = {kRootHalf, kRootHalf, 0, 0};
    const TestPlaneSet corner({{0, -1, 0, 0.5f}, {-1, 0, 0, 0.5f}});
    PlaneSetSweepEntry(t, plane, distance, corner.Long(), Point3(-3, -3, 0), diagonal, Splat(0));
    EXPECT_TRUE(LanesEqual(plane, 0, -1, 0, 0.5f));
}

TEST(PlaneSetSweepEntry, EmptySetGivesTheStartValuesWithoutReading)
{
    TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    // The load check would refuse this set; it goes straight to the queries to pin down what the
    // scans do with a count of 0.
    cube.Long().planeCount = 0;
    cube.Long().planes = 1 << 30; // would fault if read
    Vector4 t, plane, distance;
    PlaneSetSweepEntry(t, plane, distance, cube.Long(), Point3(0, 0, 0), Point3(1, 0, 0), Splat(0.5f));
    EXPECT_TRUE(LanesEqual(t, -kMax, -kMax, -kMax, -kMax));
    EXPECT_TRUE(LanesEqual(plane, 0, 0, 0, 0));
    EXPECT_TRUE(LanesEqual(distance, -kMax, -kMax, -kMax, -kMax));
    PlaneSetMaxDistancePlane(distance, plane, cube.Long(), Point3(0, 0, 0));
    EXPECT_TRUE(LanesEqual(distance, -kMax, -kMax, -kMax, -kMax));
    Vector4 hit, inside;
    PlaneSetSweepSphere(hit, inside, t, plane, cube.Long(), Point3(0, 0, 0), Point3(1, 0, 0), Splat(5),
                        Splat(0.5f));
    EXPECT_TRUE(MaskIs(hit, false, false, false, false));
}

// Results of one sweep. hit and inside are lane masks; for a face hit, normal is the whole stored
// plane, with its distance in w.
struct SweepOutcome
{
    Vector4 hit, inside, t, normal;
};

SweepOutcome SweepCube(const Vector4& o, const Vector4& v, float L, float r)
{
    // Built once and shared by every call; the sweeps take it as const, so no case can affect the
    // next.
    static const TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    SweepOutcome s;
    PlaneSetSweepSphere(s.hit, s.inside, s.t, s.normal, cube.Long(), o, v, Splat(L), Splat(r));
    return s;
}

TEST(PlaneSetSweepSphere, FacesEdgesAndStarts)
{
    const Vector4 x = {1, 0, 0, 0};
    // Head-on: the face, contact exactly at t = L still counts.
    SweepOutcome s = SweepCube(Point3(-3, 0, 0), x, 2, 0.5f);
    EXPECT_TRUE(MaskIs(s.hit, true, true, true, true));
    EXPECT_NEAR(s.t.x, 2, 1e-6);
    EXPECT_TRUE(LanesEqual(s.normal, -1, 0, 0, 0.5f));

    // Grazing the edge (-0.5, 0.5, z): the moved plane is entered off the face, the capsule decides.
    s = SweepCube(Point3(-3, 0.7f, 0), x, 5, 0.5f);
    EXPECT_TRUE(MaskIs(s.hit, true, true, true, true));
    EXPECT_TRUE(MaskIs(s.inside, false, false, false, false));
    // The moved -x plane is entered at t = 2 with the centre at (-1, 0.7), whose projection (-0.5,
    // 0.7) is 0.2 above the face. The path passes 0.2 from the edge, so the capsule is met at x =
    // -0.5 - sqrt(0.25 - 0.04) = -0.958, t = 2.042, with normal (-0.917, 0.4).
    const double entry = -0.5 - std::sqrt(0.25 - 0.04);
    EXPECT_NEAR(s.t.x, entry + 3, 1e-4);
    EXPECT_NEAR(s.normal.x, (entry + 0.5) / 0.5, 1e-4);
    EXPECT_NEAR(s.normal.y, 0.4, 1e-4);
    EXPECT_NEAR(s.normal.z, 0, 1e-5);

    // r = 0 is a pure face test: off the face nothing, over it the face.
    s = SweepCube(Point3(-3, 0.7f, 0), x, 5, 0);
    EXPECT_TRUE(MaskIs(s.hit, false, false, false, false));
    s = SweepCube(Point3(-3, 0.3f, 0), x, 5, 0);
    EXPECT_TRUE(MaskIs(s.hit, true, true, true, true));
    EXPECT_NEAR(s.t.x, 2.5, 1e-6);

    // Starting inside the region.
    s = SweepCube(Point3(0, 0, 0), x, 5, 0.2f);
    EXPECT_TRUE(MaskIs(s.inside, true, true, true, true));
    EXPECT_TRUE(MaskIs(s.hit, false, false, false, false));

    // Starting in a moved plane over the face: the projection says the sphere touches.
    s = SweepCube(Point3(-0.8f, 0, 0), x, 5, 0.5f);
    EXPECT_TRUE(MaskIs(s.inside, true, true, true, true));
    EXPECT_TRUE(MaskIs(s.hit, false, false, false, false));

    // Inside two moved planes but off the grown corner: not a start inside, the edge decides.
    s = SweepCube(Point3(-0.9f, 0.9f, 0), x, 5, 0.5f);
    EXPECT_TRUE(MaskIs(s.inside, false, false, false, false));
    EXPECT_TRUE(MaskIs(s.hit, true, true, true, true));
    EXPECT_NEAR(s.t.x, 0.1, 1e-4);
    EXPECT_NEAR(s.normal.x, -0.6, 1e-4);
    EXPECT_NEAR(s.normal.y, 0.8, 1e-4);

    // Parallel to every plane it meets: nothing.
    s = SweepCube(Point3(-3, 3, 0), Point3(0, 0, 1), 5, 0.5f);
    EXPECT_TRUE(MaskIs(s.hit, false, false, false, false));
}

TEST(PlaneSetSweepSphere, FacesOnlyOnTheCompactForm)
{
    const TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    const Vector4 x = {1, 0, 0, 0};
    Vector4 hit, inside, t, plane;
    PlaneSetSweepSphereFaces(hit, inside, t, plane, cube.Compact(), Point3(-3, 0, 0), x, Splat(2),
                             Splat(0.5f));
    EXPECT_TRUE(MaskIs(hit, true, true, true, true));
    EXPECT_TRUE(LanesEqual(plane, -1, 0, 0, 0.5f));
    // Beyond the length.
    PlaneSetSweepSphereFaces(hit, inside, t, plane, cube.Compact(), Point3(-3, 0, 0), x, Splat(1.9f),
                             Splat(0.5f));
    EXPECT_TRUE(MaskIs(hit, false, false, false, false));
    // Inside every moved plane counts as inside for the compact form.
    PlaneSetSweepSphereFaces(hit, inside, t, plane, cube.Compact(), Point3(-0.9f, 0, 0), x, Splat(5),
                             Splat(0.5f));
    EXPECT_TRUE(MaskIs(inside, true, true, true, true));
    EXPECT_TRUE(MaskIs(hit, false, false, false, false));

    Vector4 contact, t2, plane2, nmax;
    // This query takes no sweep length; the caller has to compare t with its own range.
    PlaneSetSweepFaceContact(contact, t2, plane2, nmax, cube.Long(), Point3(-3, 0, 0), x, Splat(0.5f));
    EXPECT_TRUE(MaskIs(contact, true, true, true, true));
    EXPECT_TRUE(LanesEqual(nmax, 2, 2, 2, 2));
    // At entry the centre is (-1, 0.9), 0.4 beyond the +y plane and so within r of it. This counts
    // as contact although the projection misses the face, because the test knows the moved planes
    // but not the rounded edges. At y = 1.1 the distance is 0.6 and the contact is gone.
    PlaneSetSweepFaceContactCopy(contact, t2, plane2, nmax, cube.Long(), Point3(-3, 0.9f, 0), x, Splat(0.5f));
    EXPECT_TRUE(MaskIs(contact, true, true, true, true));
    PlaneSetSweepFaceContactCopy(contact, t2, plane2, nmax, cube.Long(), Point3(-3, 1.1f, 0), x, Splat(0.5f));
    EXPECT_TRUE(MaskIs(contact, false, false, false, false));
}

TEST(PlaneSetSweepSphere, EdgeCapsules)
{
    const Vector4 a = {0, 0, 0, 0}, b = {1, 0, 0, 0};
    // A single edge along x from 0 to 1 isolates the capsule: a cylinder around the segment and a
    // sphere at each end.
    const TestPlaneSet edge({{0, 0, 1, 0}}, {{a, b}});
    // t is compared only when contact is true; the other rows leave it 0.
    struct Case
    {
        const char* name;
        Vector4 o, v;
        bool inside, contact;
        double t;
    };
    // The times are the distance to the nearest approach minus the half chord. "past the end" runs
    // 0.2 beyond x = 1, so the end sphere is met at 3 - sqrt(0.25 - 0.04) = 2.542; "along the
    // edge's line" runs 0.1 off the axis and meets the sphere at x = 0 at 2 - sqrt(0.24) = 1.510.
    const Case cases[] = {
        // Along the edge's direction outside its radius: neither the cylinder nor the end spheres.
        {"along the edge", Point3(-2, 0.6f, 0), {1, 0, 0, 0}, false, false, 0},
        {"against the edge", Point3(3, 0, 0.6f), {-1, 0, 0, 0}, false, false, 0},
        // Within it, beyond an end: the start counts as inside the cylinder, the end sphere answers.
        {"along the edge's line", Point3(-2, 0.1f, 0), {1, 0, 0, 0}, false, true, 2 - std::sqrt(0.24)},
        {"across the side", Point3(0.5f, -3, 0), {0, 1, 0, 0}, false, true, 2.5},
        {"past the end", Point3(1.2f, -3, 0), {0, 1, 0, 0}, false, true, 3 - std::sqrt(0.25 - 0.04)},
        {"from the side", Point3(0.5f, 0.1f, 0), {0, 0, 1, 0}, true, false, 0},
        {"from an end sphere", Point3(1.2f, 0.1f, 0), {0, 0, 1, 0}, true, false, 0},
        {"wide", Point3(0.5f, -3, 2), {0, 1, 0, 0}, false, false, 0},
    };
    for (const Case& c : cases)
    {
        // t starts at the largest float so that a contact in range can beat it. The sevens are not
        // a unit vector, so a normal that was never written shows up in either branch below.
        Vector4 t = Splat(kMax), inside, normal = {7, 7, 7, 7};
        PlaneSetSweepSphereEdges(t, inside, normal, edge.Long(), c.o, c.v, Splat(5), Splat(0.5f));
        EXPECT_TRUE(MaskIs(inside, c.inside, c.inside, c.inside, c.inside)) << c.name;
        if (c.contact)
        {
            EXPECT_NEAR(t.x, c.t, 1e-4) << c.name;
            EXPECT_NEAR(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z, 1, 1e-5) << c.name;
        }
        else
        {
            // Exact equality, because t and the normal must be left alone, also in the rows that
            // start inside a capsule.
            EXPECT_EQ(t.x, kMax) << c.name;
            EXPECT_TRUE(LanesEqual(normal, 7, 7, 7, 7)) << c.name;
        }
    }
    // A contact must beat the incoming t.
    Vector4 t = Splat(1), inside, normal = {7, 7, 7, 7};
    // The side would be met at t = 2.5, later than the incoming 1.
    PlaneSetSweepSphereEdges(t, inside, normal, edge.Long(), Point3(0.5f, -3, 0), {0, 1, 0, 0}, Splat(5),
                             Splat(0.5f));
    EXPECT_EQ(t.x, 1.0f);
    // Without edges: start-inside false, the rest left.
    const TestPlaneSet bare({{0, 0, 1, 0}});
    // Set to something other than false, so the check below shows that the mask is written even
    // when there is no edge to visit.
    inside = Splat(1);
    PlaneSetSweepSphereEdges(t, inside, normal, bare.Long(), Point3(0.5f, 0, 0), {0, 1, 0, 0}, Splat(5),
                             Splat(0.5f));
    EXPECT_TRUE(MaskIs(inside, false, false, false, false));
    EXPECT_EQ(t.x, 1.0f);
}

TEST(PlaneSetSweepSphere, ProjectionInsideMask)
{
    const TestPlaneSet cube = TestPlaneSet::Cube(0.5f);
    Vector4 mask;
    // The least-inside plane is +x at 1.5, and the projection (0.5, 0.3, 0) lies exactly on it.
    // The distance is then 0, which a strict test accepts only thanks to the relative tolerance.
    PlaneSetProjectionInsideMask(mask, cube.Long(), Point3(2, 0.3f, 0));
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
    // +x and +y tie at 1.5. Projecting onto either one leaves the point 1.5 outside the other.
    PlaneSetProjectionInsideMask(mask, cube.Long(), Point3(2, 2, 0));
    EXPECT_TRUE(MaskIs(mask, false, false, false, false));
    // From inside, the projection moves outward: +y is least inside at -0.3, so the point goes to
    // (0.1, 0.5, 0) on that face.
    PlaneSetProjectionInsideMask(mask, cube.Long(), Point3(0.1f, 0.2f, 0));
    EXPECT_TRUE(MaskIs(mask, true, true, true, true));
}
} // namespace
