/*
 * Tests the swept-sphere kernel, the closest-point helper, the packed volume walk and the box and
 * segment tests by direct calls, and the batch job mostly through its workspace. The small
 * builders at the top lay triangles into four-lane batches, usually one real triangle among lanes
 * that are empty or far away. Tests on the fixture queue work or fill a list, make it ready, run
 * it, wait, and only then read result sets or probe payloads. Most expected values follow from one
 * right triangle in the plane y = 0, whose front faces +y.
 */
#include "collision/queries/collision_batch_job.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "collision/queries/batch_job_test_support.h"
#include "collision/queries/poly_soup_kernel_test_support.h"

namespace batch_job_test
{
using PolySoupKernelTest::ExpectNear3;
using PolySoupKernelTest::Lane;

// A (0,0,0), B (0,0,4), C (4,0,0): face normal +y.
const Vector4 kTri[3] = {{0, 0, 0, 0}, {0, 0, 4, 0}, {4, 0, 0, 0}};
// The same triangle moved by 500 on each axis: a present lane that no query in these tests
// reaches.
const Vector4 kFar[3] = {{500, 500, 500, 0}, {500, 500, 504, 0}, {504, 500, 500, 0}};

// Writes one triangle into one lane. A batch keeps its corners as nine rows of four lanes, row =
// corner * 3 + axis, so B.z of lane 2 is element 2 of row 5.
void PutLane(TriangleBatch4& batch, int lane, const Vector4* t, uint32_t word, bool present = true)
{
    const float c[9] = {t[0].x, t[0].y, t[0].z, t[1].x, t[1].y, t[1].z, t[2].x, t[2].y, t[2].z};
    for (int row = 0; row < 9; ++row)
        (&batch.coordinates[row].x)[lane] = c[row];
    // The presence mask is copied as bits, since all ones is a NaN pattern and has no ordinary
    // float value to assign.
    const uint32_t mask = present ? 0xFFFFFFFFu : 0u;
    std::memcpy(&batch.presence.x + lane, &mask, 4);
    batch.words[lane] = word;
    for (int e = 0; e < 3; ++e)
        (&batch.edgeValues[e].x)[lane] = -1.0f;
}

// Puts the same triangle in all four lanes with consecutive words: Batch(kTri, 10) carries words
// 10 to 13, so a contact's word tells its lane.
TriangleBatch4 Batch(const Vector4* t, uint32_t firstWord)
{
    TriangleBatch4 b;
    std::memset(&b, 0, sizeof b);
    for (int lane = 0; lane < 4; ++lane)
        PutLane(b, lane, t, firstWord + lane);
    return b;
}

// Packs the radius into w of the centre and the sweep length into w of the direction. The
// direction is expected to be a unit vector, with the length kept apart.
SweptSphere Sweep(const Vector4& centre, float r, const Vector4& dir, float length)
{
    return SweptSphere{Vector4{centre.x, centre.y, centre.z, r}, Vector4{dir.x, dir.y, dir.z, length}};
}

// ---- the swept-sphere kernel ----

struct SweepCase
{
    // One sweep against kTri. The time is a fraction of the sweep, and the normal points from the
    // sphere's centre at contact to the triangle point. A spherePoint equal to trianglePoint is a
    // marker: the test then derives the expected sphere point itself.
    const char* name;
    SweptSphere sweep;
    bool touches;
    float time;
    Vector4 trianglePoint, normal, spherePoint;
};

// The centre starts at x = -3, 0.5 above edge AB, with radius 1. It touches when sqrt(1 - 0.25) =
// 0.866 short of x = 0, so after 2.134 of 4 units, at time 0.53.
const float kEdgeTime = (3.0f - std::sqrt(0.75f)) / 4.0f;
// The path passes vertex C at 0.5 in both y and z, which leaves sqrt(1 - 0.5) = 0.707 along x. The
// centre stops at x = 4.707 after 3.293 of 6 units, at time 0.55.
const float kVertexTime = (8.0f - (4.0f + std::sqrt(0.5f))) / 6.0f;

// The two parallel sweeps above the face pin the limit: a sphere exactly its radius away does not
// count as touching. The sweep from behind is a miss although its path crosses the triangle,
// because only the front face is tested.
const SweepCase kSweeps[] = {
    {"overlapping at the start",
     Sweep({1, 0.5f, 1, 0}, 1, {0, -1, 0, 0}, 1),
     true,
     0,
     {1, 0, 1, 0},
     {0, -1, 0, 0},
     {1, -0.5f, 1, 0}},
    {"down onto the face",
     Sweep({1, 3, 1, 0}, 1, {0, -1, 0, 0}, 4),
     true,
     0.5f,
     {1, 0, 1, 0},
     {0, -1, 0, 0},
     {1, 2, 1, 0}},
    {"parallel, too high", Sweep({1, 2, 1, 0}, 1, {1, 0, 0, 0}, 2), false, 0, {}, {}, {}},
    {"parallel, exactly r high", Sweep({1, 1, 1, 0}, 1, {1, 0, 0, 0}, 2), false, 0, {}, {}, {}},
    {"parallel, low: edge AB",
     Sweep({-3, 0.5f, 1, 0}, 1, {1, 0, 0, 0}, 4),
     true,
     kEdgeTime,
     {0, 0, 1, 0},
     {std::sqrt(0.75f), -0.5f, 0, 0},
     {0, 0, 1, 0}},
    {"grazing vertex C",
     Sweep({8, 0.5f, -0.5f, 0}, 1, {-1, 0, 0, 0}, 6),
     true,
     kVertexTime,
     {4, 0, 0, 0},
     {-std::sqrt(0.5f), -0.5f, 0.5f, 0},
     {4, 0, 0, 0}},
    {"vertex and edge at once",
     Sweep({-0.5f, 3, 0, 0}, 1, {0, -1, 0, 0}, 4),
     true,
     (3.0f - std::sqrt(0.75f)) / 4.0f,
     {0, 0, 0, 0},
     {0.5f, -std::sqrt(0.75f), 0, 0},
     {0, 0, 0, 0}},
    {"reaches the plane after its end", Sweep({1, 5, 1, 0}, 1, {0, -1, 0, 0}, 2), false, 0, {}, {}, {}},
    {"left the plane before its start", Sweep({1, -3, 1, 0}, 1, {0, -1, 0, 0}, 1), false, 0, {}, {}, {}},
    {"from behind", Sweep({1, -3, 1, 0}, 1, {0, 1, 0, 0}, 4), false, 0, {}, {}, {}},
};

TEST(SweptSphereTriangle, TableOfSweeps)
{
    int index = 0;
    for (const SweepCase& c : kSweeps)
    {
        SCOPED_TRACE(c.name);
        // The real triangle moves to another lane with each case while the other lanes hold kFar,
        // so a kernel that mixed up its lanes would fail some of them.
        const int k = index++ % 4;
        TriangleBatch4 batch;
        std::memset(&batch, 0, sizeof batch);
        for (int lane = 0; lane < 4; ++lane)
            PutLane(batch, lane, lane == k ? kTri : kFar, 0);
        Vector4 out[16], mask;
        Vector4* const outputs[16] = {&out[0],  &out[1],  &out[2],  &out[3], &out[4],  &out[5],
                                      &out[6],  &out[7],  &out[8],  &out[9], &out[10], &out[11],
                                      &out[12], &out[13], &out[14], &out[15]};
        SweptSphereTriangle4::Collide(mask, c.sweep, batch, outputs);
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_EQ(Lane(mask, lane), lane == k && c.touches) << "lane " << lane;
        // The outputs have no expected value for a sweep that misses, so only the mask is checked.
        if (!c.touches)
            continue;
        // A lane's outputs are, in order, contact normal, face normal, sphere point and triangle
        // point. The face normal stays +y even where an edge or vertex is touched.
        ExpectNear3(out[4 * k], c.normal, 2e-3, "contact normal");
        ExpectNear3(out[4 * k + 1], Vector4{0, 1, 0, 0}, 1e-3, "face normal");
        ExpectNear3(out[4 * k + 3], c.trianglePoint, 2e-3, "triangle point");
        EXPECT_NEAR(out[4 * k + 3].w, c.time, 2e-3);
        EXPECT_NEAR(out[4 * k + 2].w, c.time, 2e-3);
        // The sphere point: on the sphere at its start for a face touch, else the point of the
        // start sphere that reaches the triangle point at the contact time.
        const Vector4 sweepVector{c.sweep.direction.x * c.sweep.direction.w,
                                  c.sweep.direction.y * c.sweep.direction.w,
                                  c.sweep.direction.z * c.sweep.direction.w, 0};
        // For the marker the triangle point is moved back by the distance travelled. In the edge
        // AB case, (0,0,1) less 0.5335 * (4,0,0) is (-2.134,0,1), which lies at distance 1 from
        // the starting centre (-3,0.5,1).
        const Vector4 expected = c.spherePoint.x == c.trianglePoint.x &&
                                         c.spherePoint.y == c.trianglePoint.y &&
                                         c.spherePoint.z == c.trianglePoint.z
                                     ? Vector4{c.trianglePoint.x - sweepVector.x * c.time,
                                               c.trianglePoint.y - sweepVector.y * c.time,
                                               c.trianglePoint.z - sweepVector.z * c.time, 0}
                                     : c.spherePoint;
        ExpectNear3(out[4 * k + 2], expected, 5e-3, "sphere point");
    }
}

TEST(SweptSphereTriangle, EmptyLaneNeverTouches)
{
    TriangleBatch4 batch;
    std::memset(&batch, 0, sizeof batch);
    // All four lanes get the same touching triangle, so presence alone sets lane 1 apart.
    for (int lane = 0; lane < 4; ++lane)
        PutLane(batch, lane, kTri, 0, lane != 1);
    Vector4 out[16], mask;
    Vector4* const outputs[16] = {&out[0],  &out[1],  &out[2],  &out[3], &out[4],  &out[5],
                                  &out[6],  &out[7],  &out[8],  &out[9], &out[10], &out[11],
                                  &out[12], &out[13], &out[14], &out[15]};
    SweptSphereTriangle4::Collide(mask, Sweep({1, 3, 1, 0}, 1, {0, -1, 0, 0}, 4), batch, outputs);
    EXPECT_TRUE(Lane(mask, 0) && Lane(mask, 2) && Lane(mask, 3));
    EXPECT_FALSE(Lane(mask, 1));
}

TEST(Triangle2D, ClosestPointTakesAVertexWithinTheBound)
{
    // A2 (0, 0), B2 (4, 0), C2 (0, -4); a point just beyond C.
    const float r = 1.0f / std::sqrt(2.0f);
    // Spreads a value over four lanes. Each call below passes the point, the bound, the corners A,
    // B and C, the unit directions of AB, BC and CA, then the three edge lengths 4, 4 * sqrt(2)
    // and 4.
    const auto s = [](float v) { return Vector4{v, v, v, v}; };
    Vector4 u, m;
    const __m128 found =
        Triangle2D4::ClosestPoint(s(-0.5f), s(-4.5f), s(1.0f), s(0), s(0), s(4), s(0), s(0), s(-4), s(1),
                                  s(0), s(-r), s(-r), s(0), s(1), s(4), s(4 * std::sqrt(2.0f)), s(4), u, m);
    // The point lies about 0.71 from C, inside the bound of 1, and the answer snaps to C itself at
    // (0, -4).
    EXPECT_EQ(_mm_movemask_ps(found), 0xF);
    EXPECT_FLOAT_EQ(u.x, 0.0f);
    EXPECT_FLOAT_EQ(m.y, -4.0f);
    const __m128 none =
        Triangle2D4::ClosestPoint(s(-0.5f), s(-4.5f), s(0.1f), s(0), s(0), s(4), s(0), s(0), s(-4), s(1),
                                  s(0), s(-r), s(-r), s(0), s(1), s(4), s(4 * std::sqrt(2.0f)), s(4), u, m);
    // With a bound of 0.1 the same vertex is too far. The mask is empty and the outputs hold the
    // query point, not C.
    EXPECT_EQ(_mm_movemask_ps(none), 0);
    EXPECT_FLOAT_EQ(u.z, -0.5f);
    EXPECT_FLOAT_EQ(m.w, -4.5f);
    // Inside: the point itself, found whatever the bound.
    const __m128 inside =
        Triangle2D4::ClosestPoint(s(1), s(-1), s(-1), s(0), s(0), s(4), s(0), s(0), s(-4), s(1), s(0), s(-r),
                                  s(-r), s(0), s(1), s(4), s(4 * std::sqrt(2.0f)), s(4), u, m);
    EXPECT_EQ(_mm_movemask_ps(inside), 0xF);
    EXPECT_FLOAT_EQ(u.x, 1.0f);
    EXPECT_FLOAT_EQ(m.x, -1.0f);
}

// ---- contacts ----

TEST(CollisionBatchJob, AppendContactKeepsTheLatestInTheLastRecordAndCountsWhatItDrops)
{
    struct Case
    {
        uint16_t capacity;
        int contacts;
        uint16_t count;
        uint32_t overflow;
        // Zero means there is no last record to check.
        int lastRecordHolds; // which contact (1-based) ends in the last record
    } cases[] = {{4, 6, 4, 2, 6}, {4, 3, 3, 0, 0}, {1, 2, 1, 1, 2}, {0, 3, 0, 3, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capacity);
        // One record beyond the capacity serves as a guard. It also keeps the pointer non-null for
        // capacity 0, so that case exercises the capacity test and not the null test.
        std::vector<BatchContact> records(c.capacity + 1);
        BatchResultSet set{};
        set.InitRecords(records.data(), c.capacity, 0, 0, kBatchContacts);
        for (int i = 1; i <= c.contacts; ++i)
        {
            BatchContact contact{};
            // Contacts are numbered from 1, so a word0 of 0 means the record was not written.
            contact.word0 = uint32_t(i);
            CollisionBatchJob::AppendContact(set, contact);
        }
        EXPECT_EQ(set.count, c.count);
        EXPECT_EQ(set.overflow, c.overflow);
        if (c.lastRecordHolds != 0)
        {
            EXPECT_EQ(records[c.capacity - 1].word0, uint32_t(c.lastRecordHolds));
        }
        EXPECT_EQ(records[c.capacity].word0, 0u) << "nothing past the capacity";
    }
}

TEST(CollisionBatchJob, IsValidContactNeedsNumbersAndTwoNormals)
{
    BatchContact c{};
    c.vec0 = Vector4{0, 1, 0, 0};
    c.vec1 = Vector4{0, -1e-6f, 0, 0};
    EXPECT_TRUE(CollisionBatchJob::IsValidContact(c));
    // The vector is about 1.7e-7 long, more than 2^-23, yet it fails because each axis is compared
    // by itself. The 5 in w does not rescue it.
    c.vec1 = Vector4{1e-7f, -1e-7f, 1e-7f, 5};
    EXPECT_FALSE(CollisionBatchJob::IsValidContact(c)) << "no component above 2^-23";
    c.vec1 = Vector4{0, 1, 0, 0};
    // A NaN in a contact point is enough to reject, even with both normals good.
    c.vec3.y = std::nanf("");
    EXPECT_FALSE(CollisionBatchJob::IsValidContact(c));
    c.vec3.y = 0;
    c.vec3.w = std::nanf("");
    EXPECT_TRUE(CollisionBatchJob::IsValidContact(c)) << "w is not read";
}

// Gives each test a workspace on its own scratch memory and a running job environment. Tests must
// wait for their jobs before they read a result.
class CollisionBatchJobTest : public testing::Test
{
protected:
    static constexpr uint32_t kScratch = 262144;
    void SetUp() override
    {
        m_scratch = std::aligned_alloc(16, kScratch);
        ws = std::make_unique<CollisionBatchWorkspace>();
        ASSERT_TRUE(ws->Init(m_scratch, kScratch));
        jobs.Start(2, 2);
    }
    void TearDown() override
    {
        // The order matters: queued jobs write into the workspace's sets, so they finish first,
        // then the job environment stops, then the workspace goes, and last the memory it was set
        // up on.
        ws->WaitAll();
        jobs.Stop();
        ws.reset();
        std::free(m_scratch);
    }
    // Reads straight from the set's record array without a bounds check, so compare the index with
    // GetResultCount first.
    const BatchContact& Record(uint16_t index, uint32_t i) const
    {
        return static_cast<const BatchContact*>(ws->GetResultSet(index)->records)[i];
    }

    BatchJobEnvironment jobs;
    std::unique_ptr<CollisionBatchWorkspace> ws;

private:
    void* m_scratch = nullptr;
};

TEST_F(CollisionBatchJobTest, SphereTriangleContactsComeByBatchThenSphereThenLane)
{
    const Vector4 spheres[2] = {{1, 0.5f, 1, 1}, {1.5f, 0.5f, 1.25f, 1}};
    std::vector<TriangleBatch4> batches = {Batch(kTri, 10), Batch(kTri, 20), Batch(kTri, 30)};
    const uint16_t index = ws->QueueSphereTriangleContacts(BatchArray{spheres, 2},
                                                           BatchArray{batches.data(), 3}, 100, 0.0f, 5, 6);
    ws->WaitAll();
    // Three batches, two spheres and four lanes give 24 contacts, well under the capacity of 100,
    // so nothing is overwritten.
    ASSERT_EQ(ws->GetResultCount(index), 24u);
    for (uint32_t i = 0; i < 24; ++i)
    {
        SCOPED_TRACE(i);
        // Undoes the loop order, with the lane running fastest. Record 13 gives b = 1, j = 1 and
        // lane = 1, hence indexA 5 and word0 21.
        const uint32_t b = i / 8, j = (i / 4) % 2, lane = i % 4;
        const BatchContact& c = Record(index, i);
        EXPECT_EQ(c.indexA, b * 4 + lane);
        EXPECT_EQ(c.indexB, j);
        EXPECT_EQ(c.word0, 10 * (b + 1) + lane);
        EXPECT_EQ(c.word1, 0u);
        ExpectNear3(c.vec0, Vector4{0, 1, 0, 0}, 1e-3, "normal");
        ExpectNear3(c.vec1, Vector4{0, 1, 0, 0}, 1e-3, "normal again");
        ExpectNear3(c.vec2, Vector4{spheres[j].x, 0, spheres[j].z, 0}, 1e-3, "triangle point");
        ExpectNear3(c.vec3, Vector4{spheres[j].x, -0.5f, spheres[j].z, 0}, 1e-3, "sphere point");
    }
    EXPECT_EQ(ws->GetResultSet(index)->userWord, 5u);
}

TEST_F(CollisionBatchJobTest, SphereSphereContactsNeedTheMarginAndADirection)
{
    const Vector4 a[1] = {{0, 0, 0, 1}};
    // The first sphere is 3 away. Margin 0.6 allows 1 + 1.5 + 0.6 = 3.1 and touches; 0.4 allows
    // 2.9 and does not. The second has the same centre as A, so it passes the distance test and is
    // dropped for want of a direction.
    const Vector4 b[2] = {{3, 0, 0, 1.5f}, {0, 0, 0, 2}};
    const uint16_t touching =
        ws->QueueSphereSphereContacts(BatchArray{a, 1}, BatchArray{b, 2}, 8, 0.6f, 0, 0);
    const uint16_t apart = ws->QueueSphereSphereContacts(BatchArray{a, 1}, BatchArray{b, 1}, 8, 0.4f, 0, 0);
    ws->WaitAll();
    ASSERT_EQ(ws->GetResultCount(touching), 1u) << "the coincident pair gives none";
    EXPECT_EQ(ws->GetResultCount(apart), 0u);
    const BatchContact& c = Record(touching, 0);
    ExpectNear3(c.vec0, Vector4{-1, 0, 0, 0}, 1e-6, "-n");
    ExpectNear3(c.vec1, Vector4{1, 0, 0, 0}, 1e-6, "n");
    ExpectNear3(c.vec2, Vector4{1, 0, 0, 0}, 1e-6, "on A");
    ExpectNear3(c.vec3, Vector4{1.5f, 0, 0, 0}, 1e-6, "on B");
    EXPECT_EQ(c.vec2.w, 0.0f);
    EXPECT_EQ(c.indexA, 0u);
    EXPECT_EQ(c.indexB, 0u);
}

TEST_F(CollisionBatchJobTest, TwoJobsShareAListAndAnExhaustedListEndsAtOnce)
{
    const Vector4 a[1] = {{0, 0, 0, 1}};
    std::vector<Vector4> b(10);
    // Each sphere is 2.5 from the one in a, within 1 + 1 + 0.6 = 2.6, so each of the ten items
    // yields exactly one contact.
    for (uint32_t i = 0; i < 10; ++i)
        b[i] = Vector4{2.5f, 0, 0, 1};
    WorkList* list = ws->CreateWorkList(10);
    ASSERT_NE(list, nullptr);
    uint16_t sets[10];
    // Each set has room for two contacts, so an item run twice would show as a count of 2.
    for (uint32_t i = 0; i < 10; ++i)
        sets[i] = ws->PushSphereSphereContacts(*list, BatchArray{a, 1}, BatchArray{&b[i], 1}, 2, 0.6f, 0,
                                               uint16_t(i));
    EXPECT_EQ(CollisionBatchWorkspace::GetItemCount(*list), 10u);
    // The list is already full, so the push is refused and returns kNoResult without adding an
    // item.
    const BatchArray none{nullptr, 0};
    EXPECT_EQ(ws->PushSphereSphereContacts(*list, none, none, 2, 0, 0, 0), CollisionBatchWorkspace::kNoResult)
        << "the list holds 10";
    CollisionBatchWorkspace::ReadyWorkList(*list);
    Ot::Jobs::JobHandle join;
    ws->RunSphereSphereContactList(join, *list);
    // A single call to run the list takes two workspace slots, one for each of the jobs sharing
    // it.
    EXPECT_EQ(ws->slotCursor, 2u);
    join.Wait();
    ws->WaitAll();
    CollisionBatchWorkspace::IdleWorkList(*list);
    for (uint16_t set : sets)
        EXPECT_EQ(ws->GetResultCount(set), 1u) << set;

    // Taken dry: a second run changes nothing.
    ws->RunSphereSphereContactList(join, *list);
    // The list is not made ready again before this run, so its items stay taken and the jobs end
    // without work.
    join.Wait();
    ws->WaitAll();
    for (uint16_t set : sets)
        EXPECT_EQ(ws->GetResultCount(set), 1u) << set;
}

TEST_F(CollisionBatchJobTest, SweptSphereContactsCarryTheTime)
{
    const SweptSphere sweeps[1] = {Sweep({1, 3, 1, 0}, 1, {0, -1, 0, 0}, 4)};
    std::vector<TriangleBatch4> batches = {Batch(kTri, 40)};
    // Lane 2 is moved out of reach while the others still touch, so records 0, 1 and 2 come from
    // lanes 0, 1 and 3.
    PutLane(batches[0], 2, kFar, 42);
    WorkList* list = ws->CreateWorkList(1);
    const uint16_t index = ws->PushSweptSphereTriangleContacts(*list, BatchArray{sweeps, 1},
                                                               BatchArray{batches.data(), 1}, 8, 0.0f, 0, 0);
    CollisionBatchWorkspace::ReadyWorkList(*list);
    Ot::Jobs::JobHandle join;
    ws->RunSweptSphereTriangleContactList(join, *list, 77);
    join.Wait();
    ws->WaitAll();
    CollisionBatchWorkspace::IdleWorkList(*list);
    ASSERT_EQ(ws->GetResultCount(index), 3u);
    const BatchContact& c = Record(index, 2);
    EXPECT_EQ(c.indexA, 3u) << "lane 2 was far away";
    EXPECT_EQ(c.word0, 43u);
    ExpectNear3(c.vec0, Vector4{0, 1, 0, 0}, 1e-3, "face normal");
    ExpectNear3(c.vec1, Vector4{0, -1, 0, 0}, 1e-3, "contact normal");
    ExpectNear3(c.vec2, Vector4{1, 0, 1, 0}, 1e-3, "triangle point");
    ExpectNear3(c.vec3, Vector4{1, 2, 1, 0}, 1e-3, "sphere point");
    // The sphere falls 2 of its 4 units before it touches, so both points carry the time 0.5 in w.
    EXPECT_NEAR(c.vec2.w, 0.5f, 1e-3);
    EXPECT_NEAR(c.vec3.w, 0.5f, 1e-3);
}

TEST_F(CollisionBatchJobTest, TheSelfTestTouchesNothing)
{
    const uint16_t index = ws->QueueSelfTest();
    ws->WaitAll();
    // Checks that a set was really handed out, so that the count of 0 below speaks of an empty set
    // and not of a missing one.
    ASSERT_NE(ws->GetResultSet(index), nullptr);
    EXPECT_EQ(ws->GetResultSet(index)->capacity, 30u);
    EXPECT_EQ(ws->GetResultCount(index), 0u);
}

// ---- probes ----

TEST_F(CollisionBatchJobTest, ProbesFindTheFirstFrontFace)
{
    // Batch 0: the triangle at height 0 (lanes 0 and 1 the same, words 100 and 101) and nothing
    // else; batch 1: the same triangle at height 2 in lane 0.
    const Vector4 high[3] = {{0, 2, 0, 0}, {0, 2, 4, 0}, {4, 2, 0, 0}};
    // Unused lanes are present but far away, so they are tested like the rest and must not hit.
    std::vector<TriangleBatch4> batches = {Batch(kFar, 0), Batch(kFar, 200)};
    PutLane(batches[0], 0, kTri, 100);
    PutLane(batches[0], 1, kTri, 101);
    PutLane(batches[1], 0, high, 200);
    WorkList* list = ws->CreateProbeWorkList(2);
    ASSERT_NE(list, nullptr);
    ProbeItem item{};
    item.batches = batches.data();
    item.batchCount = 2;
    item.probeCount = 5;
    // Probe 0 meets the high triangle at t = 0.3 and the low one at 0.5, so the later batch has to
    // replace the earlier hit. Probe 3 reaches the low triangle at exactly t = 1 in two lanes;
    // probe 4 would need t = 2.
    const Vector4 starts[5] = {{1, 5, 1, 0}, {1, -1, 1, 0}, {1, 3, 1, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}};
    const Vector4 ends[5] = {{1, -5, 1, 0}, {1, 1, 1, 0}, {1, 3, 1, 0}, {1, 0, 1, 0}, {1, 0.5f, 1, 0}};
    for (int k = 0; k < 5; ++k)
    {
        item.start[k] = starts[k];
        item.end[k] = ends[k];
    }
    list->header.Append(&item);
    // An item with batches but a probeCount of 0 has to produce a result all the same.
    ProbeItem empty{};
    empty.batches = batches.data();
    empty.batchCount = 2;
    list->header.Append(&empty);
    // Fills both result slots with a pattern, so the zeros expected below must have been written
    // by the job and cannot be left over from a cleared list.
    std::memset(list->templateWords.payloadStorage, 0xAB, 2 * list->templateWords.payloadStride);
    CollisionBatchWorkspace::ReadyWorkList(*list);
    Ot::Jobs::JobHandle join;
    ws->RunProbeList(join, *list);
    join.Wait();
    ws->WaitAll();
    CollisionBatchWorkspace::IdleWorkList(*list);

    // Results lie payloadStride apart in the order the items were appended.
    const auto* r = reinterpret_cast<const ProbeResult*>(list->templateWords.payloadStorage);
    // Through both: the higher one, from the later batch.
    EXPECT_EQ(r->hit[0], 1u);
    EXPECT_EQ(r->word[0], 200u);
    ExpectNear3(r->point[0], Vector4{1, 2, 1, 0}, 1e-5, "through both");
    ExpectNear3(r->normal[0], Vector4{0, 1, 0, 0}, 1e-6, "normal");
    // Up through the back of the low one, short of the high one; zero length.
    EXPECT_EQ(r->hit[1], 0u);
    ExpectNear3(r->point[1], Vector4{0, 0, 0, 0}, 0, "a miss is zeros");
    EXPECT_EQ(r->word[1], 0u);
    EXPECT_EQ(r->hit[2], 0u);
    // Ending on the plane: time 1, and the lower lane wins the tie.
    EXPECT_EQ(r->hit[3], 1u);
    EXPECT_EQ(r->word[3], 100u);
    ExpectNear3(r->point[3], Vector4{1, 0, 1, 0}, 1e-6, "at the end");
    EXPECT_EQ(r->hit[4], 0u) << "stops short";

    const auto* second = reinterpret_cast<const ProbeResult*>(list->templateWords.payloadStorage +
                                                              list->templateWords.payloadStride);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(second->hit[k], 0u) << "written without a probe";
}

// ---- the packed volume list and the lane tests ----

TEST(PackedVolumeList, WalksRecordsByTheirPayloadSizes)
{
    alignas(16) uint8_t bytes[512] = {};
    const auto put = [&](uint32_t at, uint8_t typeA, uint8_t typeB, uint8_t pair, uint16_t sizeA,
                         uint16_t sizeB, uint16_t id)
    {
        // An unpaired record carries 65535 as its second id. UpdateTotal has to follow the sizes,
        // as total starts at 0 here and the first-word check below reads it.
        PackedVolumeRecord r{typeA, typeB, pair, 0, sizeA, sizeB, 0, id, uint16_t(pair ? id + 1 : 65535)};
        r.UpdateTotal();
        std::memcpy(bytes + at, &r, sizeof r);
    };
    // Each record is a 16-byte header and its payloads: 0 + 16 + 16 = 32, then 32 + 16 + 224 =
    // 272. The walk must find exactly these offsets.
    put(0, 1, 1, 0, 16, 0, 1);
    put(32, 3, 3, 0, 224, 0, 2);
    put(272, 4, 5, 1, 80, 80, 3);
    PackedVolumeIterator it;
    it.Begin(PackedVolumeList{bytes, 17, 3, 0});
    // This value comes from the list's own size field: 17 rounds up to the next multiple of 16.
    EXPECT_EQ(it.firstSizeRounded, 32u);
    std::vector<uint16_t> offsets = {it.offset};
    EXPECT_EQ(it.First(), bytes + 16);
    while (it.Next())
        offsets.push_back(it.offset);
    EXPECT_EQ(offsets, (std::vector<uint16_t>{0, 32, 272}));
    EXPECT_EQ(it.header.id, 3u);
    // The total counts 16-byte units: (80 + 80) / 16 = 10. It is the top byte 0x0A of the first
    // word, followed by the pair flag 1 and the types 5 and 4.
    EXPECT_EQ(it.header.total, 10u);
    EXPECT_EQ(it.Second(), bytes + 272 + 16 + 80);
    EXPECT_EQ(it.header.GetFirstWord(), 0x0A010504u);

    // Begin already stands on the first record, so Next has nowhere to go for a count of 1, nor
    // for 0.
    for (uint16_t count : {0, 1})
    {
        it.Begin(PackedVolumeList{bytes, 16, count, 0});
        EXPECT_FALSE(it.Next()) << count;
    }
    PackedVolumeRecord r{};
    r.sizeA = 17;
    EXPECT_EQ(r.GetAlignedSizeA(), 32u);
    r.sizeA = 16;
    EXPECT_EQ(r.GetAlignedSizeA(), 16u);
    const uint32_t sizes[7] = {0, 16, 32, 224, 80, 80, 0};
    for (uint8_t type = 0; type < 7; ++type)
        EXPECT_EQ(PackedVolumeRecord::PayloadSize(type), sizes[type]) << int(type);
}

TEST(BatchLanes, BoxAndSegmentTestsAreInclusive)
{
    // The w values are deliberately the wrong way round, 9 for the minimum and -9 for the maximum.
    // A test that looked at w would fail.
    const Vector4 min{0, 0, 0, 9}, max{1, 1, 1, -9};
    EXPECT_EQ(_mm_movemask_ps(BatchLanes::PointInBox(min, max, Vector4{1, 1, 1, 100})), 0xF);
    EXPECT_EQ(_mm_movemask_ps(BatchLanes::PointInBox(min, max, Vector4{1, 1.01f, 1, 0})), 0);
    // The boxes share only the face x = 1, which counts as overlap; in the next check a gap of 0.5
    // separates them. The result is a full mask or none, not one bit per axis.
    EXPECT_EQ(_mm_movemask_ps(BatchLanes::BoxesOverlap(min, max, Vector4{1, 0, 0, 0}, Vector4{2, 1, 1, 0})),
              0xF);
    EXPECT_EQ(
        _mm_movemask_ps(BatchLanes::BoxesOverlap(min, max, Vector4{1.5f, 0, 0, 0}, Vector4{2, 1, 1, 0})), 0);
    EXPECT_EQ(_mm_movemask_ps(BatchLanes::SegmentHitsBox(min, max, Vector4{-1, 0.5f, 0.5f, 0},
                                                         Vector4{2, 0.5f, 0.5f, 0})),
              0xF)
        << "through";
    EXPECT_EQ(_mm_movemask_ps(
                  BatchLanes::SegmentHitsBox(min, max, Vector4{-1, 2, 0.5f, 0}, Vector4{2, 2, 0.5f, 0})),
              0)
        << "beside";
    EXPECT_EQ(_mm_movemask_ps(
                  BatchLanes::SegmentHitsBox(min, max, Vector4{0.5f, 0.5f, 0.5f, 0}, Vector4{5, 5, 5, 0})),
              0xF)
        << "from inside";
    // _mm_setr_ps lists the lanes from x to w, so the names can be read off directly: YXZW gives
    // 2, 1, 3, 4.
    const __m128 v = _mm_setr_ps(1, 2, 3, 4);
    alignas(16) float yx[4], zx[4];
    _mm_store_ps(yx, BatchLanes::SwizzleYXZW(v));
    _mm_store_ps(zx, BatchLanes::SwizzleZXYW(v));
    EXPECT_EQ(std::vector<float>(yx, yx + 4), (std::vector<float>{2, 1, 3, 4}));
    EXPECT_EQ(std::vector<float>(zx, zx + 4), (std::vector<float>{3, 1, 2, 4}));
    uint32_t word = 0;
    EXPECT_EQ(BatchLanes::StoreWord(7, &word), &word);
    EXPECT_EQ(word, 7u);
}
} // namespace batch_job_test
