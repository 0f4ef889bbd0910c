#include "collision/narrowphase/pair_dispatch.h"

#include <gtest/gtest.h>

#include "collision/hulls/convex_hull_test_support.h"
#include "collision/narrowphase/narrowphase_test_support.h"

#include <string>
#include <vector>

namespace
{
using namespace ko::collision;

// ---- recording stand-ins for the pair tests ------------------------------------------------

struct Recorded
{
    std::string test;
    // A batch call leaves first empty, since its mesh side arrives as the batch pointer below.
    std::vector<float> first, second; // the views as the test received them
    // Set only for a side that was handed over as a PhysicsShape; null means the test received a
    // view.
    const PhysicsShape* firstShape = nullptr;
    const PhysicsShape* secondShape = nullptr;
    // First and second follow the order in which the test received them, not the caller's A and B.
    // For a batch call the mesh is first.
    uint32_t tag1First = 0, tag1Second = 0, tag2First = 0, tag2Second = 0;
    uint32_t hullFirst = 0, hullSecond = 0; // the hull words of the hull–hull form
    const TriangleBatch4* batch = nullptr;
    const uint64_t* mask = nullptr;
    int32_t firstTriangle = -1;
    uint32_t hullWord = 0;
    const Vector4* reserved = nullptr;
    // Kept as an address, as are counter and out, so the tests can tell that the caller's own
    // object was passed on and not a copy.
    const Vector4* margin = nullptr;
    int32_t* counter = nullptr;
    ContactPoint* out = nullptr;
    int32_t capacity = -1;
};

std::vector<Recorded> gCalls;
int32_t gBatchResult = 2; // what each batch call reports, at most its capacity

// Puts the rows first and the dimensions last. The two unwritten lanes of a cylinder view thus
// land at the very end, where ExpectView can leave them out of the comparison.
std::vector<float> Flat(const ShapeInstance& v)
{
    std::vector<float> f;
    for (const Vector4& r : v.transform.rows)
        f.insert(f.end(), {r.x, r.y, r.z, r.w});
    f.insert(f.end(), {v.dimensions.x, v.dimensions.y, v.dimensions.z, v.dimensions.w});
    return f;
}
std::vector<float> Flat(const Vector4& v)
{
    return {v.x, v.y, v.z, v.w};
}
std::vector<float> Flat(const CapsuleSegmentForm& v)
{
    const Vector4 &a = v.centreRadius, &b = v.axisHalfLength;
    return {a.x, a.y, a.z, a.w, b.x, b.y, b.z, b.w};
}
// A hull is compared by address through ShapeOf, so it contributes no numbers.
std::vector<float> Flat(const PhysicsShape&)
{
    return {};
}
// The general form answers for views. The specialisation for PhysicsShape has to stay ahead of the
// recorders, whose instantiation would otherwise pick this one.
template <class T> const PhysicsShape* ShapeOf(const T&)
{
    return nullptr;
}
template <> const PhysicsShape* ShapeOf(const PhysicsShape& s)
{
    return &s;
}

// Indexed by the recorders' Id, in the order of the first eighteen members of PairTestTable. The
// two hull tests at the end of that table set their names themselves.
const char* const kNames[] = {
    "BoxBoxTest",
    "BoxCylinderTest",
    "SphereBoxTest",
    "BoxCapsuleTest",
    "BoxHullTest",
    "CylinderCylinderTest",
    "SphereCylinderTest",
    "CapsuleCylinderTest",
    "CylinderHullTest",
    "SphereSphereTest",
    "SphereCapsuleTest",
    "SphereHullTest",
    "CapsuleCapsuleTest",
    "CapsuleHullTest",
    "BoxTriangleBatchTest",
    "CylinderTriangleBatchTest",
    "SphereTriangleBatchTest",
    "CapsuleTriangleBatchTest",
};

// Many table members have the same signature. Id makes each entry a separate function, which is
// how a recorded call reveals the member it was made through.
template <int Id, class F, class S>
int32_t RecordTwo(const F& first, const S& second, uint32_t tag1First, uint32_t tag1Second,
                  uint32_t tag2First, uint32_t tag2Second, const Vector4& margin, int32_t* counter,
                  ContactPoint* out, int32_t capacity)
{
    Recorded r;
    r.test = kNames[Id];
    r.first = Flat(first);
    r.second = Flat(second);
    r.firstShape = ShapeOf(first);
    r.secondShape = ShapeOf(second);
    r.tag1First = tag1First;
    r.tag1Second = tag1Second;
    r.tag2First = tag2First;
    r.tag2Second = tag2Second;
    r.margin = &margin;
    r.counter = counter;
    r.out = out;
    r.capacity = capacity;
    gCalls.push_back(r);
    // Claims one record without writing any, whatever the capacity.
    return 1;
}

// Argument order of the batch tests: the mesh's tag comes before the other shape's in both pairs.
template <int Id, class O>
int32_t RecordBatch(const TriangleBatch4& batch, const O& other, uint32_t tag1Mesh, uint32_t tag1Other,
                    const uint64_t* mask, int32_t firstTriangle, uint32_t hullWord, uint32_t tag2Mesh,
                    uint32_t tag2Other, const Vector4& margin, int32_t* counter, ContactPoint* out,
                    int32_t capacity)
{
    Recorded r;
    r.test = kNames[Id];
    r.second = Flat(other);
    r.secondShape = ShapeOf(other);
    r.tag1First = tag1Mesh;
    r.tag1Second = tag1Other;
    r.tag2First = tag2Mesh;
    r.tag2Second = tag2Other;
    r.batch = &batch;
    r.mask = mask;
    r.firstTriangle = firstTriangle;
    r.hullWord = hullWord;
    r.margin = &margin;
    r.counter = counter;
    r.out = out;
    r.capacity = capacity;
    gCalls.push_back(r);
    // Honours the contract the dispatcher's loop depends on: never more than the capacity and
    // never negative. With gBatchResult at 2, capacities 3, 1 and 0 give 2, 1 and 0.
    return capacity < gBatchResult ? (capacity < 0 ? 0 : capacity) : gBatchResult;
}

int32_t RecordHullBatch(const TriangleBatch4& batch, const PhysicsShape& other, uint32_t tag1Mesh,
                        uint32_t tag1Other, const uint64_t* mask, int32_t firstTriangle, uint32_t hullWord,
                        uint32_t tag2Mesh, uint32_t tag2Other, const Vector4& margin, int32_t* counter,
                        const Vector4* reserved, ContactPoint* out, int32_t capacity)
{
    // Borrows Id 0 only to fill the common fields. The name recorded for it would be the box–box
    // one, so it is replaced on the entry just pushed.
    const int32_t n = RecordBatch<0>(batch, other, tag1Mesh, tag1Other, mask, firstTriangle, hullWord,
                                     tag2Mesh, tag2Other, margin, counter, out, capacity);
    gCalls.back().test = "HullTriangleBatchTest";
    gCalls.back().reserved = reserved;
    return n;
}

int32_t RecordHullHull(const PhysicsShape& first, const PhysicsShape& second, uint32_t tag1First,
                       uint32_t tag1Second, uint32_t hullFirst, uint32_t hullSecond, uint32_t tag2First,
                       uint32_t tag2Second, const Vector4& margin, int32_t* counter, ContactPoint* out,
                       int32_t capacity)
{
    // The same borrowing as in RecordHullBatch, with the two hull words added afterwards.
    RecordTwo<0>(first, second, tag1First, tag1Second, tag2First, tag2Second, margin, counter, out, capacity);
    gCalls.back().test = "HullHullTest";
    gCalls.back().hullFirst = hullFirst;
    gCalls.back().hullSecond = hullSecond;
    return 1;
}

// RecordTwo<N> and RecordBatch<N> must stand at position N, or the names in kNames would no longer
// match the members. The view types are deduced from each member's function type.
const PairTestTable kRecording = {
    RecordTwo<0>,    RecordTwo<1>,    RecordTwo<2>,    RecordTwo<3>,    RecordTwo<4>,
    RecordTwo<5>,    RecordTwo<6>,    RecordTwo<7>,    RecordTwo<8>,    RecordTwo<9>,
    RecordTwo<10>,   RecordTwo<11>,   RecordTwo<12>,   RecordTwo<13>,   RecordBatch<14>,
    RecordBatch<15>, RecordBatch<16>, RecordBatch<17>, RecordHullBatch, RecordHullHull,
};

// ---- shapes ---------------------------------------------------------------------------------

constexpr uint32_t kTag1A = 0xA1, kTag1B = 0xB1, kTag2A = 0xA2, kTag2B = 0xB2;

// A mesh shape points at the batches array inside this same object, so a Pair has to be used where
// it was built: a copy would still refer to the original's batches.
struct Pair
{
    TriangleBatch4 batches[3]{};
    PhysicsShape a{}, b{};
    Vector4 margin{0.25f, 0.25f, 0.25f, 0.25f};
    Vector4 reserved{};
    // Starts at a value other than zero, so a dispatcher that reset or advanced it would be
    // noticed.
    int32_t counter = 5;
    ContactPoint out[16];

    // Shape A sits at x = 100 and B at x = 200, with dimensions that tell the views apart.
    Pair(uint32_t kindA, uint32_t kindB)
    {
        Fill(a, kindA, 100, 0x11);
        Fill(b, kindB, 200, 0x22);
    }
    void Fill(PhysicsShape& s, uint32_t kind, float x, int32_t hullWord)
    {
        // The axes are unit vectors in rotated order, so no row equals the one an identity
        // transform would have. Taking the wrong row as the capsule axis shows up at once.
        s.transform.rows[0] = {0, 1, 0, 0};
        s.transform.rows[1] = {0, 0, 1, 0};
        s.transform.rows[2] = {1, 0, 0, 0};
        s.transform.rows[3] = {x, x + 1, x + 2, 1};
        // The fractions are exact in binary, which lets the views be compared with plain equality.
        // For x = 100 the lanes are 100.5, 100.25, 103 and 100.125.
        s.dimensions = {x + 0.5f, x + 0.25f, x + 3.0f, x + 0.125f};
        // This is the value HullWord() is expected to return: 0x11 for A and 0x22 for B.
        s.ownerEntry = hullWord;
        s.type = kind;
        if (kind == 4)
        {
            s.area.mesh.enableMask[0] = ~0ull;
            s.area.mesh.batches = batches;
            s.area.mesh.batchCount = 3;
        }
    }
    int32_t Run(int32_t capacity = 16)
    {
        gCalls.clear();
        return DispatchPair(kRecording, a, b, kTag1A, kTag1B, kTag2A, kTag2B, &reserved, margin, &counter,
                            out, capacity);
    }
};

// The view each kind is handed to a test as, from the shape's fields.
std::vector<float> ViewOf(uint32_t kind, const PhysicsShape& s)
{
    const Vector4 &p = s.transform.rows[3], &z = s.transform.rows[2], &d = s.dimensions;
    std::vector<float> f;
    switch (kind)
    {
    // Boxes and cylinders share the layout of four transform rows followed by dimensions, and
    // differ only in which dimensions are defined.
    case 0:
    case 1:
        for (const Vector4& r : s.transform.rows)
            f.insert(f.end(), {r.x, r.y, r.z, r.w});
        if (kind == 0)
            f.insert(f.end(), {d.x, d.y, d.z, d.w});
        else
            f.insert(f.end(), {d.x, d.z}); // lanes z and w of a cylinder view are not written
        return f;
    case 2:
        return {p.x, p.y, p.z, d.x};
    case 3:
        // The half-length excludes the caps: for shape A it is 103 - 100.5 = 2.5. The axis is the
        // shape's Z row.
        return {p.x, p.y, p.z, d.x, z.x, z.y, z.z, d.z - d.x};
    }
    // A mesh or a hull has no view; ExpectView deals with hulls before it asks for one.
    return {};
}

void ExpectView(const std::vector<float>& got, const PhysicsShape* gotShape, uint32_t kind,
                const PhysicsShape& shape)
{
    if (kind == 5)
    {
        EXPECT_EQ(gotShape, &shape) << "a hull is handed over as its shape";
        return;
    }
    const std::vector<float> want = ViewOf(kind, shape);
    // Has to abort the helper, since the next line builds a range of want.size() elements from got
    // and would run past its end.
    ASSERT_GE(got.size(), want.size());
    // Only the leading part is compared: 18 of the 20 numbers for a cylinder, everything for the
    // other views.
    EXPECT_EQ(std::vector<float>(got.begin(), got.begin() + want.size()), want);
}

// The pair table: A's kind by row, B's by column. Swapped cells hand B over first.
struct Cell
{
    // Null in the row where A is a mesh: no test may be called there.
    const char* test;
    bool swapped;
};
// Kinds count as box 0, cylinder 1, sphere 2, capsule 3, mesh 4 and hull 5. Mesh cells are marked
// as not swapped although the mesh goes first, because the batch branch of the test checks their
// order separately.
const Cell kTable[6][6] = {
    {{"BoxBoxTest", false},
     {"BoxCylinderTest", false},
     {"SphereBoxTest", true},
     {"BoxCapsuleTest", false},
     {"BoxTriangleBatchTest", false},
     {"BoxHullTest", false}},
    {{"BoxCylinderTest", true},
     {"CylinderCylinderTest", false},
     {"SphereCylinderTest", true},
     {"CapsuleCylinderTest", true},
     {"CylinderTriangleBatchTest", false},
     {"CylinderHullTest", false}},
    {{"SphereBoxTest", false},
     {"SphereCylinderTest", false},
     {"SphereSphereTest", false},
     {"SphereCapsuleTest", false},
     {"SphereTriangleBatchTest", false},
     {"SphereHullTest", false}},
    {{"BoxCapsuleTest", true},
     {"CapsuleCylinderTest", false},
     {"SphereCapsuleTest", true},
     {"CapsuleCapsuleTest", false},
     {"CapsuleTriangleBatchTest", false},
     {"CapsuleHullTest", false}},
    {{nullptr, false},
     {nullptr, false},
     {nullptr, false},
     {nullptr, false},
     {nullptr, false},
     {nullptr, false}},
    {{"BoxHullTest", true},
     {"CylinderHullTest", true},
     {"SphereHullTest", true},
     {"CapsuleHullTest", true},
     {"HullTriangleBatchTest", false},
     {"HullHullTest", false}},
};

// Walks all 36 combinations of kinds and checks the chosen test, the order of views and tags, and
// that pointers are passed through untouched.
TEST(VolumePairDispatcher, EveryCellOfThePairTable)
{
    for (uint32_t ka = 0; ka < 6; ++ka)
        for (uint32_t kb = 0; kb < 6; ++kb)
        {
            SCOPED_TRACE(testing::Message() << "A kind " << ka << ", B kind " << kb);
            Pair p(ka, kb);
            const int32_t n = p.Run(16);
            const Cell& cell = kTable[ka][kb];
            if (!cell.test)
            {
                EXPECT_EQ(n, 0) << "a mesh is never the first shape";
                EXPECT_TRUE(gCalls.empty());
                continue;
            }
            EXPECT_EQ(p.counter, 5);
            if (kb == 4)
            {
                // One call per batch in order, each into what the earlier ones left.
                ASSERT_EQ(gCalls.size(), 3u);
                // Three batches with two claimed records each.
                EXPECT_EQ(n, 6);
                for (int i = 0; i < 3; ++i)
                {
                    const Recorded& r = gCalls[i];
                    EXPECT_EQ(r.test, cell.test);
                    EXPECT_EQ(r.batch, &p.batches[i]);
                    EXPECT_EQ(r.firstTriangle, 4 * i);
                    // Each batch continues where the previous one stopped: offsets 0, 2, 4 with
                    // capacities 16, 14, 12.
                    EXPECT_EQ(r.out, p.out + 2 * i);
                    EXPECT_EQ(r.capacity, 16 - 2 * i);
                    EXPECT_EQ(r.mask, p.b.TriangleMask());
                    // Only a hull as shape A brings its hull word and the reserved pointer along;
                    // the other kinds pass 0, and their recorder leaves reserved null.
                    EXPECT_EQ(r.hullWord, ka == 5 ? 0x11u : 0u);
                    EXPECT_EQ(r.reserved, ka == 5 ? &p.reserved : nullptr);
                    EXPECT_EQ(r.tag1First, kTag1B);
                    EXPECT_EQ(r.tag1Second, kTag1A);
                    EXPECT_EQ(r.tag2First, kTag2B);
                    EXPECT_EQ(r.tag2Second, kTag2A);
                    EXPECT_EQ(r.margin, &p.margin);
                    EXPECT_EQ(r.counter, &p.counter);
                    // The view belongs to A but is received as the second argument, after the
                    // batch.
                    ExpectView(r.second, r.secondShape, ka, p.a);
                }
                continue;
            }
            ASSERT_EQ(gCalls.size(), 1u);
            EXPECT_EQ(n, 1);
            const Recorded& r = gCalls[0];
            EXPECT_EQ(r.test, cell.test);
            EXPECT_EQ(r.out, p.out);
            EXPECT_EQ(r.capacity, 16);
            EXPECT_EQ(r.margin, &p.margin);
            EXPECT_EQ(r.counter, &p.counter);
            // From here on the expectations are phrased in the order the test saw, so one set of
            // checks serves swapped and unswapped cells.
            const PhysicsShape& first = cell.swapped ? p.b : p.a;
            const PhysicsShape& second = cell.swapped ? p.a : p.b;
            ExpectView(r.first, r.firstShape, first.type, first);
            ExpectView(r.second, r.secondShape, second.type, second);
            // Both tag pairs travel with their shapes.
            EXPECT_EQ(r.tag1First, cell.swapped ? kTag1B : kTag1A);
            EXPECT_EQ(r.tag1Second, cell.swapped ? kTag1A : kTag1B);
            EXPECT_EQ(r.tag2First, cell.swapped ? kTag2B : kTag2A);
            EXPECT_EQ(r.tag2Second, cell.swapped ? kTag2A : kTag2B);
            if (ka == 5 && kb == 5)
            {
                // The hull words must follow their shapes too, A's before B's.
                EXPECT_EQ(r.hullFirst, 0x11u);
                EXPECT_EQ(r.hullSecond, 0x22u);
            }
        }
}

TEST(VolumePairDispatcher, KindsOutsideTheTableGiveNothing)
{
    // The first value past the table, its neighbour, and both sides of the sign bit. The last two
    // would be negative, and pass a plain upper bound, if kinds were compared as signed numbers.
    const uint32_t bad[] = {6, 7, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    for (uint32_t kind : bad)
    {
        SCOPED_TRACE(kind);
        // Each bad kind is tried on both sides, because folding can turn it into a valid cell.
        // With a sphere as A, kind 6 as B gives 2 * 6 + 6 = 18, the capsule–box cell. As A,
        // 0x80000000 * 6 wraps to 0 in 32 bits, which leaves cell 2, box–sphere.
        Pair asA(kind, 2), asB(2, kind);
        EXPECT_EQ(asA.Run(), 0);
        EXPECT_TRUE(gCalls.empty());
        EXPECT_EQ(asB.Run(), 0);
        EXPECT_TRUE(gCalls.empty());
    }
}

TEST(VolumePairDispatcher, BatchLoopRunsToTheEndAndTrustsNoCount)
{
    {
        // A full output does not end the loop: later batches are still called with what is left.
        Pair p(2, 4);
        // The three calls see capacities 3, 1 and 0 and claim 2, 1 and 0 records.
        EXPECT_EQ(p.Run(3), 3);
        ASSERT_EQ(gCalls.size(), 3u);
        EXPECT_EQ(gCalls[1].capacity, 1);
        EXPECT_EQ(gCalls[1].out, p.out + 2);
        EXPECT_EQ(gCalls[2].capacity, 0);
        EXPECT_EQ(gCalls[2].out, p.out + 3);
    }
    struct Case
    {
        int32_t batchCount;
        size_t calls;
    };
    // The mask holds 192 triangles, so at most 48 batches run; no count at or below 0 runs any.
    const Case cases[] = {{0, 0}, {-1, 0}, {INT32_MIN, 0}, {1, 1}, {48, 48}, {49, 48}, {INT32_MAX, 48}};
    // Exactly as many batches as the cut allows, so a loop that believed the larger counts would
    // walk off the end of this array.
    std::vector<TriangleBatch4> many(48);
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.batchCount);
        Pair p(0, 4);
        p.b.area.mesh.batches = many.data();
        p.b.area.mesh.batchCount = k.batchCount;
        // With no records claimed, the capacity stays the same across all 48 calls and the total
        // is 0.
        gBatchResult = 0;
        EXPECT_EQ(p.Run(), 0);
        // Restored ahead of the assertion below, which leaves the test on failure and would
        // otherwise pass the 0 on to later tests.
        gBatchResult = 2;
        ASSERT_EQ(gCalls.size(), k.calls);
        // With no calls there is no last entry to look at, and k.calls - 1 would wrap around.
        if (k.calls)
        {
            // After 48 calls the last batch starts at triangle 188, so its four lanes end at 191,
            // the last bit of the mask.
            EXPECT_EQ(gCalls.back().firstTriangle, 4 * int32_t(k.calls - 1));
            EXPECT_EQ(gCalls.back().batch, &many[k.calls - 1]);
        }
    }
}

TEST(TriangleEnabled, MaskWordsAndBits)
{
    // Bits 0 and 63 are set in the first word, none in the second, bits 2 and 63 in the third.
    // Index 130 is 2 * 64 + 2 and 191 is 2 * 64 + 63, so both are enabled, while 192 would need a
    // fourth word.
    const uint64_t mask[3] = {0x8000000000000001ull, 0, 0x8000000000000004ull};
    struct Case
    {
        int32_t index;
        bool enabled;
    };
    const Case cases[] = {{0, true},    {1, false},         {63, true},        {64, false},  {100, false},
                          {128, false}, {130, true},        {191, true},       {192, false}, {255, false},
                          {-1, false},  {INT32_MIN, false}, {INT32_MAX, false}};
    for (const Case& k : cases)
        EXPECT_EQ(TriangleEnabled(mask, k.index), k.enabled) << k.index;
}

// Every cell of the real table with real, overlapping shapes: each test writes contacts between the
// two kinds of its cell, with unit normals; a mesh as the first shape gives nothing.
TEST(VolumePairDispatcher, EveryRealCellFindsTheOverlap)
{
    const ko::collision::test::TestHull cube = ko::collision::test::TestHull::Cube();
    TriangleBatch4 batch{};
    // One large triangle in lane 0; the other lanes keep presence 0. Batch tests are not given the
    // mesh's transform, so it stays at z = -0.1 wherever the mesh is placed, and cuts through the
    // first shape at the origin: the box, for one, spans z from -0.3 to 0.3.
    ko::collision::test::PutBatchTriangle(batch, 0, {-2, -2, -0.1f, 0}, {2, -2, -0.1f, 0}, {0, 2, -0.1f, 0});
    auto make = [&](uint32_t kind, const Vector4& position)
    {
        PhysicsShape s{};
        s.transform.rows[0] = {1, 0, 0, 0};
        s.transform.rows[1] = {0, 1, 0, 0};
        s.transform.rows[2] = {0, 0, 1, 0};
        s.transform.rows[3] = position;
        s.type = kind;
        switch (kind)
        {
        case 0: // box
            s.dimensions = {0.5f, 0.4f, 0.3f, 0};
            break;
        case 1: // cylinder: radius and half-height
            s.dimensions = {0.4f, 0, 0.5f, 0};
            break;
        case 2: // sphere
            s.dimensions = {0.5f, 0, 0, 0};
            break;
        case 3: // capsule: radius and half-height with the caps, lying along x
            // The half-height of 0.8 includes the caps of radius 0.3, which leaves an inner
            // half-length of 0.5. The X and Z rows are turned together so that the axes stay
            // right-handed while Z, the capsule's axis, points along -x.
            s.dimensions = {0.3f, 0, 0.8f, 0};
            s.transform.rows[0] = {0, 0, 1, 0};
            s.transform.rows[2] = {-1, 0, 0, 0};
            break;
        case 4:
            // Enables triangle 0 alone, the one lane that was filled.
            s.area.mesh.enableMask[0] = 1;
            s.area.mesh.batches = &batch;
            s.area.mesh.batchCount = 1;
            break;
        case 5:
            ConvexHullShape::InitFromHull(&s.area.hull, cube.hull());
            break;
        }
        return s;
    };
    const Vector4 margin{0.05f, 0.05f, 0.05f, 0.05f};
    for (uint32_t ka = 0; ka < 6; ++ka)
        for (uint32_t kb = 0; kb < 6; ++kb)
        {
            SCOPED_TRACE(testing::Message() << "A kind " << ka << ", B kind " << kb);
            const PhysicsShape a = make(ka, {0, 0, 0, 1});
            // Close enough for an overlap between the volumes: two boxes reach 1.0, 0.8 and 0.6
            // along x, y and z, against offsets of 0.3, 0.1 and 0.4.
            const PhysicsShape b = make(kb, {0.3f, 0.1f, 0.4f, 1});
            ContactPoint out[32];
            int32_t counter = 0;
            const int32_t n = VolumePairDispatcher(a, b, 1, 2, 3, 4, nullptr, margin, &counter, out, 32);
            if (ka == 4)
            {
                EXPECT_EQ(n, 0);
                continue;
            }
            // Must stop here on failure: a pair without records would pass the loop below without
            // checking anything.
            ASSERT_GT(n, 0);
            for (int32_t i = 0; i < n; ++i)
            {
                const ContactPoint& r = out[i];
                const bool kinds =
                    (r.kindFirst == ka && r.kindSecond == kb) || (r.kindFirst == kb && r.kindSecond == ka);
                EXPECT_TRUE(kinds) << "record " << i << ": " << int(r.kindFirst) << ", " << int(r.kindSecond);
                // This is the squared length, which is also 1 for a unit normal, so no square root
                // is needed.
                const float len = r.normal.x * r.normal.x + r.normal.y * r.normal.y + r.normal.z * r.normal.z;
                EXPECT_NEAR(len, 1.0f, 1e-3f) << "record " << i;
            }
        }
}
} // namespace
