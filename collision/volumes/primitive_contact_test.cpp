#include "collision/volumes/primitive_contact.h"

#include "collision/volumes/aggregate_volume.h"
#include "collision/volumes/pair_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace PairTest;

namespace
{
class PrimitiveContactTest : public testing::Test
{
protected:
    void SetUp() override
    {
        InitVolumeTypes();
        contacts.resize(8);
    }
    std::vector<PrimitiveContact> contacts;
};
} // namespace

TEST_F(PrimitiveContactTest, ABoxRestingOnABoxGivesFourPointsWithTheGap)
{
    const CollisionVolume lowerVolume = Box(V(0, 0, 0), V(1, 1, 1));
    const CollisionVolume upperVolume = Box(V(0.2f, 0, 2.1f), V(0.5f, 0.5f, 0.5f));
    const CollisionPrimitive lower = Build(lowerVolume);
    CollisionPrimitive upper = Build(upperVolume);
    upper.userWord = 77;
    // Apart by 0.6: cut without a margin, kept with one.
    EXPECT_EQ(CollidePrimitiveWithList(contacts.data(), 8, &lower, &upper, 1, 0.5f), 0u);
    ASSERT_EQ(CollidePrimitiveWithList(contacts.data(), 8, &lower, &upper, 1, 0.6f), 1u);
    const PrimitiveContact& c = contacts[0];
    EXPECT_EQ(c.firstVolume, &lowerVolume);
    EXPECT_EQ(c.secondVolume, &upperVolume);
    EXPECT_EQ(c.secondTag, 77u);
    EXPECT_EQ(c.pairIndex, 0);
    ExpectNear(c.pairNormal, 0, 0, 1);
    ExpectNear(c.normal, 0, 0, 1);
    ASSERT_EQ(c.pointCount, 4u);
    for (uint32_t k = 0; k < 4; ++k)
    {
        EXPECT_NEAR(c.firstPoints[k].z, 1.0f, 1e-6f);
        EXPECT_NEAR(c.secondPoints[k].z, 1.6f, 1e-6f);
        EXPECT_NEAR(c.pointSeparations[k], 0.6f, 1e-6f);
    }
    ExpectNear(c.firstPoint, 0.2f, 0, 1);
    ExpectNear(c.secondPoint, 0.2f, 0, 1.6f);
    EXPECT_NEAR(c.separation, 0.6f, 1e-6f);
    EXPECT_EQ(c.firstFeature.edgeCount, 4u);
    EXPECT_EQ(c.secondFeature.edgeCount, 4u);
}

TEST_F(PrimitiveContactTest, RadiiMoveThePointsAndTheDistanceCutIsStrict)
{
    const CollisionPrimitive a = Build(Sphere(V(0, 0, 0), 0.5f));
    const CollisionPrimitive list[] = {Build(Sphere(V(2.5f, 0, 0), 0.5f)), Build(Sphere(V(0, 2, 0), 0.5f)),
                                       Build(Sphere(V(0, 0, -1.5f), 0.5f))};
    // Radii 0.5 + 0.5 and margin 1: a centre distance of exactly 2 is kept, 2.5 is not.
    ASSERT_EQ(CollidePrimitiveWithList(contacts.data(), 8, &a, list, 3, 1.0f), 2u);
    EXPECT_EQ(contacts[0].pairIndex, 1);
    ExpectNear(contacts[0].normal, 0, 1, 0);
    ExpectNear(contacts[0].firstPoint, 0, 0.5f, 0);
    ExpectNear(contacts[0].secondPoint, 0, 1.5f, 0);
    EXPECT_NEAR(contacts[0].separation, 1.0f, 1e-6f);
    EXPECT_NEAR(contacts[0].pointSeparations[0], 1.0f, 1e-6f);
    EXPECT_EQ(contacts[1].pairIndex, 2);
    ExpectNear(contacts[1].normal, 0, 0, -1);
    EXPECT_NEAR(contacts[1].separation, 0.5f, 1e-6f);

    // With a capacity of two only the first two pairs are looked at.
    contacts[2].pairIndex = 99;
    ASSERT_EQ(CollidePrimitiveWithList(contacts.data(), 2, &a, list, 3, 1.0f), 1u);
    EXPECT_EQ(contacts[0].pairIndex, 1);
    EXPECT_EQ(contacts[2].pairIndex, 99) << "the third pair is not examined";
}

TEST_F(PrimitiveContactTest, NormalRefinementKeepsOrReplacesTheRoutineNormal)
{
    const CollisionPrimitive box = Build(Box(V(0, 0, 0), V(1, 1, 1)));
    // A sphere core on the face: its point pair coincides, so the routine's normal stays.
    const CollisionPrimitive touching = Build(Sphere(V(0.25f, 1, 0.5f), 0.5f));
    ASSERT_EQ(CollidePrimitiveWithList(contacts.data(), 8, &box, &touching, 1, 0.0f), 1u);
    EXPECT_EQ(std::memcmp(&contacts[0].normal, &contacts[0].pairNormal, sizeof(Vector4)), 0);
    ExpectNear(contacts[0].normal, 0, 1, 0);

    // Beside the box's z edge: the face axis wins the pair test, the point pair's direction is
    // the better normal and replaces it.
    const CollisionPrimitive corner = Build(Sphere(V(2, 2, 0), 0.5f));
    ASSERT_EQ(CollidePrimitiveWithList(contacts.data(), 8, &box, &corner, 1, 1.0f), 1u);
    const PrimitiveContact& c = contacts[0];
    ExpectNear(c.pairNormal, 0, 1, 0);
    ExpectNear(c.normal, 0.70710678f, 0.70710678f, 0, 1e-5f);
    ExpectNear(c.firstPoints[0], 1, 1, 0);
    EXPECT_NEAR(c.separation, std::sqrt(2.0f) - 0.5f, 1e-5f);

    // The mirror form takes the list element first and turns the normal round.
    ASSERT_EQ(CollideListWithPrimitive(contacts.data(), 8, &corner, 1, &box, 1.0f), 1u);
    EXPECT_EQ(contacts[0].firstVolume, corner.volume);
    EXPECT_EQ(contacts[0].secondVolume, box.volume);
    ExpectNear(contacts[0].normal, -0.70710678f, -0.70710678f, 0, 1e-5f);
    EXPECT_NEAR(contacts[0].separation, std::sqrt(2.0f) - 0.5f, 1e-5f);
}

// The candidate from the point pair points from the first point to the second, so for a core
// inside the box it points into the box: taken, it is turned round (the second primitive lies on
// its negative side). It is taken when its gap is not below the routine's separation, a tie
// included: a core midway between two faces has the same gap on both.
TEST_F(PrimitiveContactTest, ACandidateNormalIsTurnedToTheSecondPrimitiveAndATieTakesIt)
{
    struct Case
    {
        const char* name;
        Vector4 centre;
        Vector4 pairNormal, normal;
        float separation; // of the cores, before the radii (NaN: not checked)
    };
    const Case cases[] = {
        // 0.1 inside the +x face: the candidate runs from the face point in to the core.
        {"inside near +x", V(0.9f, 0.25f, -0.125f), V(1, 0, 0), V(1, 0, 0), -0.1f},
        // Midway in y: +y and -y tie at 0.5 deep; the candidate from the point pair is -y.
        {"midway in y", V(-0.125f, 0, 0.2f), V(0, 1, 0), V(0, -1, 0), std::nanf("")},
    };
    const CollisionPrimitive box = Build(Box(V(0, 0, 0), V(1, 0.5f, 0.75f)));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CollisionPrimitive core = Build(Sphere(c.centre, 0.5f));
        ASSERT_EQ(CollidePrimitiveWithList(contacts.data(), 8, &box, &core, 1, 0.0f), 1u);
        ASSERT_EQ(contacts[0].pointCount, 1u);
        ExpectNear(contacts[0].pairNormal, c.pairNormal.x, c.pairNormal.y, c.pairNormal.z);
        ExpectNear(contacts[0].normal, c.normal.x, c.normal.y, c.normal.z);
        if (!std::isnan(c.separation))
        {
            EXPECT_NEAR(contacts[0].separation, c.separation - 0.5f, 1e-5f);
        }
    }
}

TEST_F(PrimitiveContactTest, AOneSidedTriangleDropsContactsFromBehind)
{
    CollisionVolume tv = Triangle(V(-2, 0, -2), V(0, 0, 2), V(2, 0, -2));
    tv.flags |= TriangleVolume::kOneSided;
    const CollisionPrimitive t = Build(tv);
    const float up = t.faceAxes[0].y > 0 ? 1.0f : -1.0f;
    const CollisionPrimitive front = Build(Sphere(V(0, up * 0.3f, 0), 0.5f));
    const CollisionPrimitive behind = Build(Sphere(V(0, -up * 0.3f, 0), 0.5f));
    EXPECT_EQ(CollidePrimitiveWithList(contacts.data(), 8, &t, &front, 1, 0.0f), 1u);
    EXPECT_EQ(CollidePrimitiveWithList(contacts.data(), 8, &t, &behind, 1, 0.0f), 0u);
    // The same filter applies with the triangle second.
    EXPECT_EQ(CollideListWithPrimitive(contacts.data(), 8, &front, 1, &t, 0.0f), 1u);
    EXPECT_EQ(CollideListWithPrimitive(contacts.data(), 8, &behind, 1, &t, 0.0f), 0u);
}

TEST_F(PrimitiveContactTest, VolumePairsRefuseAggregatesAndDisabledVolumesWithoutWriting)
{
    CollisionVolume a = Box(V(0, 0, 0), V(1, 1, 1));
    CollisionVolume b = Sphere(V(0, 0, 1.5f), 1.0f);
    PrimitiveContact& c = contacts[0];
    std::memset(static_cast<void*>(&c), 0xAB, sizeof c);
    b.flags = 0;
    EXPECT_FALSE(CollideVolumePair(&c, &a, nullptr, &b, nullptr, 0.0f, nullptr));
    CollisionVolume aggregate;
    AggregateVolume::Initialize(aggregate, nullptr);
    EXPECT_FALSE(CollideVolumePair(&c, &aggregate, nullptr, &a, nullptr, 0.0f, nullptr));
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&c);
    for (size_t i = 0; i < sizeof c; ++i)
        ASSERT_EQ(bytes[i], 0xAB) << "byte " << i;

    b.flags = CollisionVolume::kEnabled;
    ASSERT_TRUE(CollideVolumePair(&c, &a, nullptr, &b, nullptr, 0.0f, nullptr));
    EXPECT_EQ(c.pairSeparation, 0.5f);
    ExpectNear(c.pairNormal, 0, 0, 1);
    EXPECT_EQ(c.pointCount, 1u);
    EXPECT_NEAR(c.separation, -0.5f, 1e-6f);
    EXPECT_EQ(static_cast<uint32_t>(c.pairIndex), 0xABABABABu) << "volumes, tags and index are the caller's";
    EXPECT_EQ(c.firstTag, 0xABABABABu);

    // Placed by transforms, beyond radius plus margin: cut.
    Matrix44 far = BuildMatrixFromRows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(0, 0, 9, 1));
    EXPECT_FALSE(CollideVolumePair(&c, &a, nullptr, &b, &far, 0.5f, nullptr));

    // A given axis is used as it is; faces that do not meet along it give no points, but the
    // features are still in the record.
    const CollisionVolume side = Box(V(5, 0, 2), V(1, 1, 1));
    const Vector4 axis{0, 0, 1, 0.0f};
    EXPECT_FALSE(CollideVolumePair(&c, &a, nullptr, &side, nullptr, 0.0f, &axis));
    EXPECT_EQ(c.pairSeparation, 0.0f);
    EXPECT_EQ(c.firstFeature.edgeCount, 4u);
    EXPECT_EQ(c.secondFeature.edgeCount, 4u);
    EXPECT_EQ(c.pointCount, 0u);
}

TEST_F(PrimitiveContactTest, GroupsPutTheQuerySideFirstWhateverTheSideFlag)
{
    const CollisionVolume query = Sphere(V(0, 0, 0), 1.0f);
    const CollisionVolume near1 = Box(V(1.5f, 0, 0), V(1, 1, 1));
    const CollisionVolume near2 = Box(V(0, -1.5f, 0), V(1, 1, 1));
    auto entry = [](const CollisionVolume& v, uint32_t tag)
    {
        GatheredVolume g{};
        g.volume = &v;
        g.transform = nullptr;
        g.tag = tag;
        return g;
    };
    // Side 0: the head (query) against the items.
    const GatheredVolume heads0[] = {entry(query, 5)};
    const GatheredVolume items0[] = {entry(near1, 6), entry(near2, 7)};
    uint32_t groups[] = {0, 2, 0, 0, 1, /* second group */ 0, 1, 0, 1};
    std::vector<CollisionPrimitive> scratch(4);
    ASSERT_EQ(CollideGroups(contacts.data(), 8, scratch.data(), groups, 2, 0.0f, heads0, items0), 3u);
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(contacts[k].firstVolume, &query);
        EXPECT_EQ(contacts[k].firstTag, 5u);
    }
    EXPECT_EQ(contacts[0].secondTag, 6u);
    EXPECT_EQ(contacts[1].secondTag, 7u);
    EXPECT_EQ(contacts[2].secondTag, 7u);

    // Side 1: the head is the listed volume, the items are the query's.
    const GatheredVolume heads1[] = {entry(near1, 6)};
    const GatheredVolume items1[] = {entry(query, 5)};
    uint32_t swapped[] = {0, 1, 1, 0};
    ASSERT_EQ(CollideGroups(contacts.data(), 8, scratch.data(), swapped, 1, 0.0f, heads1, items1), 1u);
    EXPECT_EQ(contacts[0].firstVolume, &query);
    EXPECT_EQ(contacts[0].secondVolume, &near1);
    ExpectNear(contacts[0].normal, 1, 0, 0);

    // Groups met once the contacts are full are skipped.
    EXPECT_EQ(CollideGroups(contacts.data(), 1, scratch.data(), groups, 2, 0.0f, heads0, items0), 1u);
}

TEST_F(PrimitiveContactTest, PairFormsAndListBuildersFromVolumeArrays)
{
    const CollisionPrimitive sphere = Build(Sphere(V(0, 0, 0), 1.0f));
    CollisionVolume volumes[3] = {Box(V(0, 0, 0), V(0.5f, 0.5f, 0.5f)), Sphere(V(0, 0, 0), 0.5f),
                                  Box(V(0, 0, 0), V(0.5f, 0.5f, 0.5f))};
    AggregateVolume::Initialize(volumes[2], nullptr);
    const Matrix44 placements[3] = {BuildMatrixFromRows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(1.2f, 0, 0, 1)),
                                    BuildMatrixFromRows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(0, 9, 0, 1)),
                                    BuildMatrixFromRows(V(1, 0, 0), V(0, 1, 0), V(0, 0, 1), V(0, 0, 0, 1))};
    std::vector<CollisionPrimitive> scratch(3);
    // The aggregate builds no primitive and is left out.
    ASSERT_EQ(BuildPrimitives(scratch.data(), volumes, placements, 3), 2u);
    ExpectNear(scratch[0].centre, 1.2f, 0, 0);
    const Matrix44* pointers[3] = {nullptr, &placements[1], nullptr};
    ASSERT_EQ(BuildPrimitives(scratch.data(), volumes, pointers, 3), 2u);
    ExpectNear(scratch[0].centre, 0, 0, 0);
    ExpectNear(scratch[1].centre, 0, 9, 0);

    EXPECT_EQ(CollidePrimitiveWithVolumes(contacts.data(), 8, scratch.data(), &sphere, volumes, placements, 3, 0.0f),
              1u);
    EXPECT_EQ(contacts[0].secondVolume, &volumes[0]);

    const CollisionPrimitive firsts[2] = {sphere, sphere};
    const CollisionPrimitive seconds[2] = {Build(Sphere(V(1.5f, 0, 0), 1.0f)), Build(Sphere(V(5, 0, 0), 1.0f))};
    EXPECT_EQ(CollidePrimitivePair(&contacts[0], &firsts[0], &seconds[0], 0.0f), 1u);
    EXPECT_EQ(CollidePrimitivePairs(contacts.data(), firsts, seconds, 2, 0.0f), 1u);
    EXPECT_EQ(contacts[1].pairIndex, -1);
}
