/*
 * Exercises the contact generator with a scripted volume library, so that touch results, point
 * counts and block counts are set by the test and the margins passed in can be read back. The
 * fixture wires a real object table and shape store to a generator and swaps the two library entry
 * points after Prepare. Tests then add records, queue pairs or track requests and look at the
 * contact list, the statistics and the tracked bits after Run. The last test keeps the real
 * library and sends two overlapping spheres through it.
 */
#include "collision/queries/pair_contact_generator.h"
#include "collision/queries/scene_object_table.h"
#include "collision/queries/scene_shape_store.h"
#include "collision/volumes/sphere_volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
// What the scripted volume library answers, and what it was asked.
struct PairScript
{
    bool touching = true;
    uint32_t points = 1;
    uint32_t blocks = 0;
    uint32_t blockPoints = 0;
    // One margin is logged per call, in call order, so a test can check both how often an entry
    // point ran and what margin it received.
    std::vector<float> margins;
    std::vector<float> aggregateMargins;
    // The scripted aggregate run fills these in place, so a test must not set blocks above 4.
    PrimitiveContact block[4];
};
// Plain function pointers carry no context, so the scripted functions reach the current test's
// script through this global. SetUp sets it, and TearDown clears it before the script it points to
// is destroyed.
PairScript* g_pairScript = nullptr;

// Points differ in x by index and in y by side, so a mix-up of order or side shows in the stored
// contact. The count is written as asked, while the arrays are filled no further than
// kMaxContactPoints.
void FillResult(PrimitiveContact* r, uint32_t points, float normalY)
{
    r->pointCount = points;
    r->normal = Vector4{0.0f, normalY, 0.0f, 0.0f};
    for (uint32_t i = 0; i < points && i < kMaxContactPoints; ++i)
    {
        r->firstPoints[i] = Vector4{float(i), 0.0f, 0.0f, 1.0f};
        r->secondPoints[i] = Vector4{float(i), 1.0f, 0.0f, 1.0f};
    }
    r->firstTag = 70;
    r->secondTag = 80;
}

bool ScriptedPairTest(PrimitiveContact* result, const CollisionVolume*, const Matrix44*,
                      const CollisionVolume*, const Matrix44*, float margin)
{
    g_pairScript->margins.push_back(margin);
    if (!g_pairScript->touching)
        return false;
    // Normal y is 1 here and 2 in the aggregate script, so a stored negatedNormal.y of -1 or -2
    // tells which route made the contact.
    FillResult(result, g_pairScript->points, 1.0f);
    return true;
}

uint32_t ScriptedAggregatePairs(VolumeQueryWorkspace*, const CollisionVolume*, const Matrix44*,
                                const CollisionVolume*, const Matrix44*, float margin,
                                const PrimitiveContact** blocks)
{
    g_pairScript->aggregateMargins.push_back(margin);
    for (uint32_t k = 0; k < g_pairScript->blocks; ++k)
        FillResult(&g_pairScript->block[k], g_pairScript->blockPoints, 2.0f);
    *blocks = g_pairScript->block;
    return g_pairScript->blocks;
}

Matrix44 PairIdentity()
{
    return BuildMatrixFromRows(Vector4{1, 0, 0, 0}, Vector4{0, 1, 0, 0}, Vector4{0, 0, 1, 0},
                               Vector4{0, 0, 0, 1});
}

struct PairContactFixture : testing::Test
{
    void SetUp() override
    {
        InitVolumeTypes();
        g_pairScript = &script;
        table = std::make_unique<SceneObjectTable>();
        store = std::make_unique<SceneShapeStore>();
        generator = std::make_unique<PairContactGenerator>();
        table->SetShapeStore(store.get());
        table->Prepare();
        store->Prepare();
        ASSERT_NE(generator->pairState, nullptr) << "the library's state is built at construction";
        ASSERT_TRUE(generator->Prepare(table.get(), store.get()));
        // The generator holds its own copy of the entry points, so this swap affects this
        // generator alone and the static library stays as it is.
        generator->library = {ScriptedPairTest, ScriptedAggregatePairs};
        request = std::make_unique<ContactRequest>();
        contacts.state = 1;
        contacts.records = storage;
        // Must match the length of storage; the expected counts in the overflow tests also rest on
        // it being 8.
        contacts.capacity = 8;
        contacts.count = 0;
    }
    void TearDown() override { g_pairScript = nullptr; }

    // Record r of object o over entry r: a sphere, or an aggregate written straight into a shape.
    void Record(uint32_t r, uint32_t o, bool aggregate = false)
    {
        // Several records may share one object, as in the test for a common owner, so it is
        // activated on first use.
        if (!table->GetObject(o)->active)
            table->ActivateObject(o);
        ASSERT_TRUE(table->AddRecord(r, o, uint16_t(r), PairIdentity()));
        CollisionVolume v = {};
        SphereVolume::Construct(v, 1.0f);
        ASSERT_GE(store->AddOwnedVolume(r, 1, v), 0);
        // Changing the type is enough to send the pair down the aggregate route, because the
        // scripted functions ignore the volumes they are given.
        if (aggregate)
            store->GetShape(store->GetEntry(r)->shape)->Init(kVolumeTypeAggregate);
    }
    void Pair(uint32_t a, uint32_t b, float margin = 0.5f, uint8_t groupFlag = 0)
    {
        request->pairs.Append(OverlapPair{a, b, margin, groupFlag});
    }

    PairScript script;
    std::unique_ptr<SceneObjectTable> table;
    std::unique_ptr<SceneShapeStore> store;
    std::unique_ptr<PairContactGenerator> generator;
    std::unique_ptr<ContactRequest> request;
    PairContact storage[8];
    PairContactList contacts;
};
} // namespace

TEST(PairContact, LayoutsAndConstruction)
{
    EXPECT_EQ(sizeof(PairContact), 64u);
    EXPECT_EQ(sizeof(ContactTrackRecord), 12u);
    auto request = std::make_unique<ContactRequest>();
    EXPECT_EQ(request->state, 1u);
    EXPECT_EQ(request->pairs.capacity, 16384u);
    EXPECT_EQ(request->track.capacity, 256u);
    EXPECT_EQ(request->untrack.capacity, 256u);
    auto generator = std::make_unique<PairContactGenerator>();
    EXPECT_EQ(generator->prepareStep, 0u);
    EXPECT_EQ(generator->releaseStep, 1u);
}

TEST_F(PairContactFixture, StatisticsFollowTheAggregateSides)
{
    Record(0, 1);
    Record(1, 2);
    Record(2, 3, true);
    Record(3, 4, true);
    Pair(0, 1); // sphere, sphere
    Pair(2, 0); // aggregate, sphere
    Pair(0, 2); // sphere, aggregate
    Pair(2, 3); // aggregate, aggregate
    // Three pairs with an aggregate give 2 blocks of 3 points each, 18 contacts. With the one from
    // the spheres that makes 19, of which the list keeps 8: the simple one and the first 7 of the
    // others.
    script.blocks = 2;
    script.blockPoints = 3;
    generator->Run(request.get(), &contacts);
    EXPECT_EQ(generator->pairStats[0], 1u);
    EXPECT_EQ(generator->pairStats[1], 1u);
    EXPECT_EQ(generator->pairStats[2], 2u);
    EXPECT_EQ(generator->pairStats[3], 3u) << "three aggregate runs gave contacts";
    EXPECT_EQ(generator->simpleContacts, 1u);
    EXPECT_EQ(generator->aggregateContacts, 18u) << "every contact counts, stored or not";
    EXPECT_EQ(contacts.count, 8u);
    EXPECT_EQ(script.margins, (std::vector<float>{0.5f}));
    EXPECT_EQ(script.aggregateMargins.size(), 3u);
    // Run raises a bit in each state word and clears it at the end, so both are back at their
    // starting value of 1.
    EXPECT_EQ(contacts.state, 1u);
    EXPECT_EQ(request->state, 1u);

    const PairContact& c = contacts.records[0];
    EXPECT_EQ(c.recordA, 0u);
    EXPECT_EQ(c.recordB, 1u);
    EXPECT_EQ(c.negatedNormal.y, -1.0f);
    EXPECT_EQ(c.pointB.y, 1.0f);
    EXPECT_EQ(c.words[0], 70u);
    EXPECT_EQ(c.words[1], 80u);
    // Pairs are handled in request order, so index 1 holds the first point of pair (2, 0) and
    // index 2 its second point, at x = 1.
    EXPECT_EQ(contacts.records[1].negatedNormal.y, -2.0f);
    EXPECT_EQ(contacts.records[1].recordA, 2u);
    EXPECT_EQ(contacts.records[2].pointA.x, 1.0f);
}

TEST_F(PairContactFixture, SkippedPairsMakeNoContact)
{
    Record(0, 1);
    Record(1, 1);
    Record(2, 2);
    Record(3, 3);
    // Record 3 stays in the table while its shape goes, so this pair passes the record checks and
    // stops at the shape check.
    store->RemoveVolume(3);
    Pair(0, 2, 0.5f, 1); // excluded by the group matrix
    Pair(0, 1);          // one owner
    Pair(0xFFFF, 2);     // no object
    Pair(0, 3);          // no shape
    Pair(4000, 2);       // no record
    generator->Run(request.get(), &contacts);
    EXPECT_EQ(contacts.count, 0u);
    EXPECT_TRUE(script.margins.empty());
    // The pairs are turned away before ContactRecords, so they leave no trace in the statistics
    // either.
    EXPECT_EQ(generator->pairStats[0], 0u);
}

TEST_F(PairContactFixture, SimpleContactsPastTheListAreCounted)
{
    Record(0, 1);
    Record(1, 2);
    // Two runs of the same pair at 5 points each make 10 counted contacts, of which 8 are stored
    // and 2 dropped.
    script.points = 5;
    Pair(0, 1);
    Pair(0, 1);
    generator->Run(request.get(), &contacts);
    EXPECT_EQ(contacts.count, 8u);
    EXPECT_EQ(generator->simpleContacts, 10u);
    EXPECT_FALSE(PairContactGenerator::AppendContact(&contacts, PairContact{}));
}

TEST_F(PairContactFixture, TrackedRecordsAreContactedUntilTheySeparate)
{
    Record(0, 1);
    Record(5, 2);
    Record(9, 3);
    // Record 5 is contacted with 9 but its separation is judged against 0; using different
    // partners shows which one ends up in the contact.
    request->track.Append(ContactTrackRecord{5, 9, 0});
    generator->Run(request.get(), &contacts);
    EXPECT_TRUE(generator->IsTracked(5));
    EXPECT_EQ(generator->FirstTracked(), 5);
    EXPECT_EQ(generator->NextTracked(5), -1);
    ASSERT_EQ(contacts.count, 1u);
    EXPECT_EQ(contacts.records[0].recordA, 5u);
    EXPECT_EQ(contacts.records[0].recordB, 9u) << "contacted with its contact partner";
    // Two calls at margin 0: the touch test against record 0, then the contact test against record
    // 9.
    EXPECT_EQ(script.margins, (std::vector<float>{0.0f, 0.0f}));

    // Separated from its test partner: untracked during the next run, no contact.
    request->track.Clear();
    // Record 5 is still tracked from the first run, so it is tested again without a new request.
    contacts.count = 0;
    script.touching = false;
    generator->Run(request.get(), &contacts);
    EXPECT_FALSE(generator->IsTracked(5));
    EXPECT_EQ(contacts.count, 0u);

    request->track.Append(ContactTrackRecord{5, 9, 0});
    // Track and Untrack are called directly with no run between them, so it is Untrack that clears
    // the bit and not a failed touch test.
    generator->Track(request->track);
    request->untrack.Append(5u);
    generator->Untrack(request.get());
    EXPECT_EQ(generator->FirstTracked(), -1);

    // Records in later words of the bit table: each untracked alone, its neighbours kept.
    request->track.Clear();
    request->untrack.Clear();
    // These fall in words 1, 2, 64 and 78 of the table: 4100 = 64 x 64 + 4, and 5047 = 78 x 64 +
    // 55 is the highest index accepted.
    for (uint32_t record : {64u, 130u, 4100u, 5047u})
        request->track.Append(ContactTrackRecord{record, 9, 0});
    generator->Track(request->track);
    request->untrack.Append(130u);
    request->untrack.Append(5047u);
    generator->Untrack(request.get());
    EXPECT_TRUE(generator->IsTracked(64));
    EXPECT_FALSE(generator->IsTracked(130));
    EXPECT_TRUE(generator->IsTracked(4100));
    EXPECT_FALSE(generator->IsTracked(5047));
    EXPECT_EQ(generator->FirstTracked(), 64);
    // The search has to pass over the cleared bit of 130 and the empty words in between.
    EXPECT_EQ(generator->NextTracked(64), 4100);
}

TEST_F(PairContactFixture, PrepareAndReleaseSteps)
{
    EXPECT_EQ(generator->prepareStep, 1u);
    EXPECT_EQ(generator->releaseStep, 0u);
    EXPECT_TRUE(generator->Prepare(nullptr, nullptr));
    EXPECT_EQ(generator->objectTable, table.get()) << "step 1 keeps the tables";
    EXPECT_TRUE(generator->Release());
    EXPECT_EQ(generator->objectTable, nullptr);
    EXPECT_EQ(generator->shapeStore, nullptr);
    EXPECT_EQ(generator->releaseStep, 1u);
    EXPECT_EQ(generator->prepareStep, 0u);
    // A second Release finds nothing left to drop and still succeeds.
    EXPECT_TRUE(generator->Release());
    // Neither method sets a step above 1, so the refusal is reached by writing the steps by hand.
    generator->prepareStep = 2;
    EXPECT_FALSE(generator->Prepare(table.get(), store.get()));
    generator->releaseStep = 2;
    EXPECT_FALSE(generator->Release());
}

TEST(PairContactLibrary, TwoTouchingSpheresGiveAContactThroughTheRealPairTest)
{
    InitVolumeTypes();
    auto table = std::make_unique<SceneObjectTable>();
    auto store = std::make_unique<SceneShapeStore>();
    auto generator = std::make_unique<PairContactGenerator>();
    table->Prepare();
    store->Prepare();
    ASSERT_TRUE(generator->Prepare(table.get(), store.get()));
    CollisionVolume v = {};
    SphereVolume::Construct(v, 1.0f);
    table->ActivateObject(1);
    table->ActivateObject(2);
    store->AddOwnedVolume(0, 1, v);
    store->AddOwnedVolume(1, 1, v);
    Matrix44 at = PairIdentity();
    table->AddRecord(0, 1, 0, at);
    // Two spheres of radius 1 with centres 1.5 apart overlap by 0.5, so they touch even at the
    // margin of 0 used below.
    at.rows[3] = Vector4{1.5f, 0.0f, 0.0f, 1.0f};
    table->AddRecord(1, 2, 1, at);
    auto request = std::make_unique<ContactRequest>();
    request->pairs.Append(OverlapPair{0, 1, 0.0f, 0});
    PairContact storage[4];
    PairContactList contacts{1, storage, 4, 0};
    generator->Run(request.get(), &contacts);
    ASSERT_GE(contacts.count, 1u);
    EXPECT_EQ(generator->pairStats[0], 1u);
    // The centres differ in x alone, so the normal lies along x; the absolute value accepts either
    // direction.
    EXPECT_NEAR(std::fabs(contacts.records[0].negatedNormal.x), 1.0f, 1e-5f);
}
