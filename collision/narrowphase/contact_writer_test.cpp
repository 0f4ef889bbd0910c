/*
 * Drives ContactWriter and TriangleRejectsNormal with numbers small enough to work out by hand.
 * The fixture fills its output with a known pattern and gives the writer an origin and tags wider
 * than 16 bits, so untouched records, shifts and truncation can be seen. The writer tests run
 * Begin, the add functions and End, first without and then with the one-sided filter, and go on to
 * FlipAll and the accessors. The last tests call the triangle check directly on two right
 * triangles.
 */
#include "collision/narrowphase/contact_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "collision/narrowphase/narrowphase_test_support.h"

namespace
{
using namespace ko::collision;
using namespace ko::collision::test;

// A different value per axis, so a missing, doubled or misplaced shift shows in the coordinates.
const Vector4 kOrigin{10, 20, 30, 0};
const Vector4 kUp{0, 0, 1, 0};

// The writer keeps pointers to this object's array and counter, so a fixture must be used where it
// was built; a copy's writer would still write into the first one.
struct WriterFixture
{
    std::vector<ContactPoint> out;
    int32_t counter = 77;
    ContactWriter writer;

    // The array holds eight records whatever the capacity, so a write past a small capacity lands
    // in a patterned record that can be checked.
    explicit WriterFixture(int32_t capacity) : out(8)
    {
        for (ContactPoint& r : out)
            r = DistinctRecord();
        // The tags are 0x10000 plus 1 to 6, so the high half must disappear when a record is
        // written.
        writer.Init(out.data(), capacity, &counter, kOrigin, 0x10001, 0x10002, 0x10003, 0x10004, 0x10005,
                    0x10006, 2, 4);
    }

    // The unit triangle in the z = 0 plane, front +z, so its reference is (0, 0, 1, −1).
    void OneSided(float e0, float e1, float e2)
    {
        writer.SetTriangle({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, kUp, e0, e1, e2, 0);
    }
};

// The expected values are the low halves of the fixture's tags, in unflipped side order.
void ExpectTags(const ContactPoint& r)
{
    EXPECT_EQ(r.tag1First, 1);
    EXPECT_EQ(r.tag1Second, 2);
    EXPECT_EQ(r.subIndexFirst, 3);
    EXPECT_EQ(r.subIndexSecond, 4);
    EXPECT_EQ(r.tag2First, 5);
    EXPECT_EQ(r.tag2Second, 6);
    EXPECT_EQ(r.kindFirst, 2);
    EXPECT_EQ(r.kindSecond, 4);
    EXPECT_EQ(r.reserved, 0);
}

TEST(ContactWriter, InitAndSetTriangle)
{
    WriterFixture f(8);
    ContactWriter& w = f.writer;
    EXPECT_EQ(w.Count(), 0);
    EXPECT_EQ(w.summarySlot, -1);
    EXPECT_EQ(w.pointWord, 0xFFFFFFFFu);
    EXPECT_EQ(w.oneSided, 0);
    EXPECT_EQ(w.counter, &f.counter);
    Vector4 reference;
    EXPECT_TRUE(LanesEqual(w.GetReferenceNormal(reference), 0, 0, 0, 1));

    // The 5 in the facing's lane w must not reach the reference: with flip 0 that lane becomes −1.
    // The limits repeat e0 in their fourth lane.
    w.SetTriangle({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0.6f, 0.8f, 5}, 0.25f, 0.5f, 0.75f, 0);
    EXPECT_TRUE(LanesEqual(w.edgeLimits, 0.25f, 0.5f, 0.75f, 0.25f));
    EXPECT_TRUE(LanesEqual(w.referenceNormal, 0, 0.6f, 0.8f, -1));
    EXPECT_EQ(w.oneSided, 1);
    EXPECT_EQ(w.summarySlot, -1);

    // A flipped triangle negates the facing and keeps the sign lane: +1 after Init.
    WriterFixture g(8);
    g.writer.SetTriangle({0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0.6f, 0.8f, 5}, 1, 1, 1, 1);
    EXPECT_TRUE(LanesEqual(g.writer.referenceNormal, 0, -0.6f, -0.8f, 1));
}

TEST(ContactWriter, ManifoldSummaryIsTheMeanOfItsPoints)
{
    WriterFixture f(8);
    ContactWriter& w = f.writer;
    w.SetPointWord(0xABCD0123u);
    ASSERT_TRUE(w.Begin(kUp));
    // The point sums are (4, 0, 0) and (4, 2, −2); halved and moved by the origin they give (12,
    // 20, 30) and (12, 21, 29) for the summary.
    w.AddPoint(kUp, {1, 0, 0, 0}, {1, 0, -1, 0});
    // A normal unlike the one given to Begin shows that the summary takes Begin's and the point
    // its own.
    w.AddPoint({0, 1, 0, 0}, {3, 0, 0, 0}, {3, 2, -1, 0});
    w.End();
    // Two points and the summary in front of them.
    ASSERT_EQ(w.Count(), 3);

    const ContactPoint& summary = f.out[0];
    EXPECT_TRUE(LanesEqual(summary.point1, 12, 20, 30, 0));
    EXPECT_TRUE(LanesEqual(Vector4{summary.point2.x, summary.point2.y, summary.point2.z, 0}, 12, 21, 29, 0));
    EXPECT_EQ(W(summary.point2), 0xABCD0123u);
    EXPECT_TRUE(LanesEqual(summary.normal, 0, 0, 1, 0));
    EXPECT_EQ(summary.flag, 0);
    ExpectTags(summary);

    // Each point keeps the normal it was given, shifted by the origin.
    EXPECT_TRUE(LanesEqual(f.out[1].point1, 11, 20, 30, 0));
    EXPECT_TRUE(LanesEqual(f.out[2].normal, 0, 1, 0, 0));
    EXPECT_EQ(W(f.out[2].point2), 0xABCD0123u);
    ExpectTags(f.out[2]);
    // Records past the count are untouched, and the caller's counter is never changed.
    EXPECT_TRUE(BytesEqual(f.out[3], DistinctRecord()));
    EXPECT_EQ(f.counter, 77);
}

TEST(ContactWriter, EmptyManifoldsAndFullOutput)
{
    {
        // Begin and End with no point: the reserved summary is given back.
        WriterFixture f(8);
        // Begin already counts the reserved slot, so Count reads 1 before there is a point.
        ASSERT_TRUE(f.writer.Begin(kUp));
        EXPECT_EQ(f.writer.Count(), 1);
        f.writer.End();
        EXPECT_EQ(f.writer.Count(), 0);
        EXPECT_EQ(f.writer.summarySlot, -1);
    }
    {
        // Capacity 2: the first point fits, the second is ignored, the summary is that point.
        WriterFixture f(2);
        ASSERT_TRUE(f.writer.Begin(kUp));
        f.writer.AddPoint(kUp, {1, 2, 3, 0}, {1, 2, 2, 0});
        // Had the ignored points still been summed, the summary would no longer equal the first
        // point.
        f.writer.AddPoint(kUp, {5, 5, 5, 0}, {5, 5, 4, 0});
        f.writer.AddPointUnchecked(kUp, {5, 5, 5, 0}, {5, 5, 4, 0});
        f.writer.End();
        EXPECT_EQ(f.writer.Count(), 2);
        EXPECT_TRUE(LanesEqual(f.out[0].point1, 11, 22, 33, 0));
        EXPECT_TRUE(BytesEqual(f.out[2], DistinctRecord()));
        // Full: no further manifold opens.
        EXPECT_FALSE(f.writer.Begin(kUp));
    }
    {
        // Not even a summary slot fits, and the point after the refused Begin must be ignored as
        // well.
        WriterFixture f(0);
        EXPECT_FALSE(f.writer.Begin(kUp));
        f.writer.AddPoint(kUp, {1, 2, 3, 0}, {1, 2, 2, 0});
        EXPECT_EQ(f.writer.Count(), 0);
    }
}

TEST(ContactWriter, EndWithoutAnOpenManifoldWritesNothing)
{
    // Without Begin (or after a refused one) there is no summary slot to fill or give back.
    WriterFixture f(8);
    f.writer.End();
    EXPECT_EQ(f.writer.Count(), 0);
    // A point needs no open manifold: it goes straight into slot 0 with no summary before it, and
    // End leaves the count at 1.
    f.writer.AddPoint(kUp, {1, 0, 0, 0}, {1, 0, -1, 0});
    f.writer.End();
    EXPECT_EQ(f.writer.Count(), 1);
    EXPECT_TRUE(LanesEqual(f.out[0].point1, 11, 20, 30, 0));
    EXPECT_TRUE(BytesEqual(f.out[1], DistinctRecord()));
}

TEST(ContactWriter, OneSidedTriangleFilter)
{
    // n leans 70° from the face axis toward the corner at vertex 0, so the triangle rejects it
    // and Begin sets the edge flag.
    const float s = std::sin(70.0f * 3.14159265f / 180.0f) / std::sqrt(2.0f);
    // s ≈ 0.664 goes to both x and y and c ≈ 0.342 to z, so n has unit length.
    const float c = std::cos(70.0f * 3.14159265f / 180.0f);
    const Vector4 n{-s, -s, c, 0};
    struct Case
    {
        const char* name;
        float depth; // (p1 − p2) = depth·n
        bool unchecked;
        int32_t records; // after End
        bool referenceNormal;
        uint8_t pointFlag;
    };
    // The depths lie on both sides of the −0.001 limit: −0.0009 is still dropped, while −0.002 is
    // kept. The kept cases have two records, summary and point.
    const Case cases[] = {
        {"shallow point dropped, manifold removed", 0.0005f, false, 0, false, 0},
        {"point just above the depth dropped", -0.0009f, false, 0, false, 0},
        {"deep point takes the reference normal", -0.002f, false, 2, true, 0},
        {"unchecked point kept with the edge flag", 0.0005f, true, 2, false, 1},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        WriterFixture f(8);
        // Limits of −1 let a lean across an edge pass, so the edge flag here can come from the
        // corner region alone.
        f.OneSided(-1, -1, -1);
        // n · reference is c ≈ 0.342, not negative, so the manifold opens although the triangle
        // rejects the direction.
        ASSERT_TRUE(f.writer.Begin(n));
        EXPECT_EQ(f.writer.edgeFlag, 1);
        const Vector4 p2{0.25f, 0.25f, 0, 0};
        // n has unit length, so (p1 − p2) · n gives back the depth, up to rounding.
        const Vector4 p1{p2.x + k.depth * n.x, p2.y + k.depth * n.y, p2.z + k.depth * n.z, 0};
        if (k.unchecked)
            f.writer.AddPointUnchecked(n, p1, p2);
        else
            f.writer.AddPoint(n, p1, p2);
        f.writer.End();
        ASSERT_EQ(f.writer.Count(), k.records);
        // With no record kept, the output still holds the fixture's pattern and there is nothing
        // to compare.
        if (k.records == 0)
            continue;
        // The reference is copied with its sign, so lane w is −1 for a deep point, where n has 0.
        const Vector4 want = k.referenceNormal ? Vector4{0, 0, 1, -1} : n;
        EXPECT_TRUE(LanesEqual(f.out[1].normal, want.x, want.y, want.z, want.w));
        EXPECT_EQ(f.out[1].flag, k.pointFlag);
        // A deep point gives the summary the reference normal and clears the edge flag.
        EXPECT_TRUE(LanesEqual(f.out[0].normal, want.x, want.y, want.z, want.w));
        EXPECT_EQ(f.out[0].flag, k.referenceNormal ? 0 : 1);
    }
}

TEST(ContactWriter, OneSidedTriangleWithoutEdgeFlag)
{
    // Straight onto the front face: accepted, so shallow points stay with their own normal.
    WriterFixture f(8);
    f.OneSided(1, 1, 1);
    // Multiplied by the reference sign −1, the normal becomes (0, 0, −1): on the face axis and
    // entering from the front, so even limits of 1 do not reject it.
    ASSERT_TRUE(f.writer.Begin(kUp));
    EXPECT_EQ(f.writer.edgeFlag, 0);
    // A separation of 0.0005 is not deep, so this point would be dropped if the edge flag were
    // set.
    f.writer.AddPoint(kUp, {0.2f, 0.2f, 0.0005f, 0}, {0.2f, 0.2f, 0, 0});
    f.writer.End();
    ASSERT_EQ(f.writer.Count(), 2);
    EXPECT_TRUE(LanesEqual(f.out[1].normal, 0, 0, 1, 0));

    // Seen from behind (n · reference < 0) no manifold opens.
    WriterFixture g(8);
    g.OneSided(1, 1, 1);
    // n · reference is −1, so Begin refuses before it reserves a slot.
    EXPECT_FALSE(g.writer.Begin({0, 0, -1, 0}));
    EXPECT_EQ(g.writer.Count(), 0);
}

TEST(ContactWriter, FlipAllNegatesAsZeroMinus)
{
    WriterFixture f(8);
    ASSERT_TRUE(f.writer.Begin({0, 0, 1, 0}));
    // The two points differ in x, y and z, so the exchange shows in the coordinates.
    f.writer.AddPoint({0, 0, 1, 0}, {1, 2, 3, 0}, {4, 5, 6, 0});
    f.writer.End();
    f.writer.FlipAll();
    // Covers the summary at 0 and the point at 1, as FlipAll works on both kinds of record.
    for (int i = 0; i < 2; ++i)
    {
        const ContactPoint& r = f.out[i];
        // 0 − 0 is +0, where a flip by −1 would give −0.
        EXPECT_TRUE(LanesEqual(r.normal, 0, 0, -1, 0));
        EXPECT_EQ(r.point1.w, 0);
        EXPECT_EQ(W(r.point2), 0xFFFFFFFFu);
        EXPECT_EQ(r.tag1First, 2);
        EXPECT_EQ(r.subIndexFirst, 4);
        EXPECT_EQ(r.tag2Second, 5);
        EXPECT_EQ(r.kindFirst, 4);
        EXPECT_EQ(r.kindSecond, 2);
    }
    // Point 1 now holds the old point 2, (4, 5, 6) plus the origin.
    EXPECT_TRUE(LanesEqual(f.out[1].point1, 14, 25, 36, 0));
    EXPECT_TRUE(BytesEqual(f.out[2], DistinctRecord()));
}

TEST(ContactWriter, AccessorsAndBoxBoxExtras)
{
    WriterFixture f(8);
    ContactWriter& w = f.writer;
    w.referenceNormal = {0.5f, 0.25f, 0.125f, 1};
    // Sign and direction are set separately; the zeros here and the 9 in the next call fall in
    // lanes that the setters must ignore.
    w.SetReferenceSign({0, 0, 0, -1});
    EXPECT_TRUE(LanesEqual(w.referenceNormal, 0.5f, 0.25f, 0.125f, -1));
    w.SetReferenceDirection({1, 2, 3, 9});
    EXPECT_TRUE(LanesEqual(w.referenceNormal, 1, 2, 3, -1));
    EXPECT_EQ(w.ManifoldNormalAddress(), &w.manifoldNormal);

    // Set before Begin, so summary and point both carry it; the record keeps the low half, 9.
    w.SetSubIndexSecond(0x00070009u);
    ASSERT_TRUE(w.Begin(kUp));
    w.AddPoint(kUp, {0, 0, 0, 0}, {0, 0, 0, 0});
    w.End();
    EXPECT_EQ(f.out[1].subIndexSecond, 9);

    // The extras are passed as an array of addresses, and the writer copies the vectors behind
    // them. Distinct values per index would show a wrong order.
    Vector4 extras[ContactWriter::kBoxBoxExtraCount];
    const Vector4* addresses[ContactWriter::kBoxBoxExtraCount];
    for (int i = 0; i < ContactWriter::kBoxBoxExtraCount; ++i)
    {
        extras[i] = {float(i), float(-i), 0.5f, float(i * i)};
        addresses[i] = &extras[i];
    }
    w.SetBoxBoxExtras(addresses);
    for (int i = 0; i < ContactWriter::kBoxBoxExtraCount; ++i)
        EXPECT_TRUE(LanesEqual(w.boxBoxExtras[i], float(i), float(-i), 0.5f, float(i * i))) << i;
}

// ---- the one-sided triangle's normal test --------------------------------------------------

Vector4 Tilted(float degrees, float inPlaneX, float inPlaneY)
{
    // The in-plane direction is scaled to length 1, so the result is a unit vector as the check
    // requires; Tilted(30, 0, 1) is (0, 0.5, −0.866). The in-plane part must not be (0, 0), which
    // would divide by zero. At 0 degrees the vector points straight into the front, along −z.
    const float a = degrees * 3.14159265f / 180.0f;
    const float len = std::sqrt(inPlaneX * inPlaneX + inPlaneY * inPlaneY);
    return {std::sin(a) * inPlaneX / len, std::sin(a) * inPlaneY / len, -std::cos(a), 0};
}

TEST(TriangleRejectsNormal, CasesOnTheUnitTriangle)
{
    // (0,0,0), (1,0,0), (0,1,0): F along +z, edge 0 on y = 0 with its inside toward +y.
    const Vector4 v0{0, 0, 0, 0}, v1{1, 0, 0, 0}, v2{0, 1, 0, 0};
    struct Case
    {
        const char* name;
        Vector4 n;
        Vector4 limits;
        bool rejected;
    };
    // A limit acts as a cosine, so 0.5 allows a lean of up to 60° across its edge: 30° passes and
    // 70° does not. Limit 1 already rejects 30°, since 0.866 < 1, yet the 2° case passes with it
    // because it lies inside the cone, where the limits are not used. Toward +y the lean crosses
    // edge 0, so changing the other two limits must change nothing; toward (1, 1) it leaves vertex
    // 0 and is rejected even with −1.
    const Case cases[] = {
        {"into the front, limits 1", {0, 0, -1, 0}, {1, 1, 1, 1}, false},
        {"into the front, limits -1", {0, 0, -1, 0}, {-1, -1, -1, -1}, false},
        {"into the front, limits 0", {0, 0, -1, 0}, {0, 0, 0, 0}, false},
        {"out of the front, limits 1", {0, 0, 1, 0}, {1, 1, 1, 1}, true},
        {"out of the front, limits -1", {0, 0, 1, 0}, {-1, -1, -1, -1}, true},
        {"2 degrees off the axis stays in the cone", Tilted(2, 0, 1), {1, 1, 1, 1}, false},
        {"30 degrees across edge 0 within its limit 0.5", Tilted(30, 0, 1), {0.5f, 0.5f, 0.5f, 0.5f}, false},
        {"70 degrees across edge 0 beyond its limit 0.5", Tilted(70, 0, 1), {0.5f, 0.5f, 0.5f, 0.5f}, true},
        {"30 degrees across edge 0 with limit 1", Tilted(30, 0, 1), {1, 1, 1, 1}, true},
        {"70 degrees across edge 0 with limit -1", Tilted(70, 0, 1), {-1, -1, -1, -1}, false},
        {"only edge 0's limit decides", Tilted(70, 0, 1), {0.5f, -1, -1, 0.5f}, true},
        {"the other edges' limits do not", Tilted(70, 0, 1), {-1, 0.5f, 0.5f, -1}, false},
        {"beyond the corner at vertex 0, any limits", Tilted(70, 1, 1), {-1, -1, -1, -1}, true},
    };
    for (const Case& k : cases)
        EXPECT_EQ(TriangleRejectsNormal(k.n, v0, v1, v2, k.limits), k.rejected) << k.name;
}

// Sides of length 2 show that the comparisons scale with the triangle. Straight normals give s =
// ±4 and s² = 16, above 15.968, so both are in the cone and the sign alone separates them.
TEST(TriangleRejectsNormal, ScaledTriangle)
{
    // Axis-aligned and power-of-two: F = (0, 0, 4), F2 = 16. K holds when 0.998001039·16 < s².
    const Vector4 v0{0, 0, 0, 0}, v1{2, 0, 0, 0}, v2{0, 2, 0, 0};
    // For (0, 0.5, 0.5), s is 2 and edge 0 is compared: −4·4 = −16 is not below 4·16·(−1) = −64,
    // so a limit of −1 lets the lean through.
    const Vector4 limits{-1, -1, -1, -1};
    EXPECT_TRUE(TriangleRejectsNormal({0, 0, 1, 0}, v0, v1, v2, limits));
    EXPECT_FALSE(TriangleRejectsNormal({0, 0, -1, 0}, v0, v1, v2, limits));
    // s > 0 but outside the cone and no corner or edge region: accepted.
    EXPECT_FALSE(TriangleRejectsNormal({0, 0.5f, 0.5f, 0}, v0, v1, v2, limits));
}
} // namespace
