/*
 * Drives the contact lists through hand-built manifolds and checks the records that come out. A
 * test adds manifolds to the shared fixture, calls Run to publish them and rebuild both tables,
 * then reads the result by entry or by car. One pair makes two records, one for each side, which
 * is why record counts come out at twice the number of pairs. Three tests skip the rebuild and
 * call the pair table, the patch measurement or the severity and entity id lookups directly.
 */
#include "vehicle/world/vehicle_contact_lists.h"

#include <gtest/gtest.h>

#include "vehicle/world/race_car_contact_classification.h"
#include "vehicle/world/vehicle_contact_test_support.h"

namespace vehicle_contact_lists_test
{
using KoMathVPU::Vector4;
using VehicleContactTestSupport::Identity;

// The lists over the shared fixture.
class ContactListsTest : public VehicleContactFixture
{
protected:
    void SetUp() override
    {
        VehicleContactFixture::SetUp();
        // Init keeps pointers, so a later change to raceCarCollision or to the input's callbacks
        // takes effect at the next Update without another Init. Allocate follows it, and a failure
        // there ends the test before its body runs.
        lists.Init(&input, &sim, &raceCarCollision);
        ASSERT_TRUE(lists.Allocate(&arena));
    }
    // Publishing comes before the update on every run, so manifolds a test has edited or cleared
    // since the last run are what the lists see. The default of 60 stands for a step of 1/60
    // second.
    void Run(float invDt = 60.0f)
    {
        Publish();
        lists.Update({invDt, invDt, invDt, invDt});
    }

    uint8_t raceCarCollision = 0;
    VehicleContactLists lists;
};

TEST_F(ContactListsTest, ThreeContactsOfOnePairSumIntoOneRecordOnEachSide)
{
    for (int i = 0; i < 3; ++i)
        Add(3, 7, {1.0f, 0.0f, 0.0f, 0.5f}, {-60.0f, 0.0f, 0.0f, 0.0f});
    manifolds[1].active = 0; // not counted
    Add(3, 7, {1.0f, 0.0f, 0.0f, 1.0f}, {-60.0f, 0.0f, 0.0f, 0.0f});
    // With an inverse step of 10, the impulse part of the strength stays apart from the plain
    // part: a contact of 0.5 gives 0.5 + 5, where an inverse step of 1 would make both parts
    // equal.
    Run(10.0f);
    ASSERT_EQ(lists.GetEntryContactCount(3), 1u);
    ASSERT_EQ(lists.GetEntryContactCount(7), 1u);
    const VehicleContactRecord& ab = *lists.GetEntryContacts(3);
    const VehicleContactRecord& ba = *lists.GetEntryContacts(7);
    EXPECT_EQ(ab.ownEntry, 3u);
    EXPECT_EQ(ab.otherEntry, 7u);
    EXPECT_EQ(ab.ownEntityId, 1003u);
    EXPECT_EQ(ab.otherEntityId, 1007u);
    EXPECT_EQ(ba.ownEntityId, 1007u);
    // Three active contacts add 1 each; a sum of 4 would mean the inactive manifold had been
    // counted. The sums are not averaged, so a reader who wants the mean point has to divide.
    EXPECT_EQ(ab.ownPoints.x, 3.0f);
    EXPECT_EQ(ab.ownPoints.w, 0.75f);
    EXPECT_EQ(ab.otherPoints.x, 6.0f);
    EXPECT_EQ(ab.otherPoints.w, -60.0f) << "the closing speed of the last contact";
    // The other side sees the same contact mirrored: closing speed and normal change sign, and own
    // and other points swap places. The strength below keeps its sign on both sides.
    EXPECT_EQ(ba.otherPoints.w, 60.0f);
    EXPECT_EQ(ba.ownPoints.x, 6.0f);
    EXPECT_EQ(ab.normals.x, 3.0f);
    EXPECT_EQ(ba.normals.x, -3.0f);
    // Strength: (0.5 + 5) twice and (1 + 10) once.
    EXPECT_FLOAT_EQ(ab.normals.w, 22.0f);
    EXPECT_FLOAT_EQ(ba.normals.w, 22.0f);
    EXPECT_EQ(ab.severity, 2u) << "a closing speed of -60";
    EXPECT_EQ(ab.contactFlags, 6);
    EXPECT_EQ(lists.vehicleTable.recordCount, 2u);

    EXPECT_EQ(lists.GetEntryContactCount(4), 0u);
    EXPECT_EQ(lists.GetEntryContacts(4), nullptr);
    // An entry without contacts holds the kNoRecord marker as its first index, not 0, which would
    // be a valid record.
    EXPECT_EQ(lists.vehicleTable.ranges[4].first, 0xFFFFFFFFu);
    // Entries run from 0 to 45, so 46 is the first one out of range and has to read as empty.
    EXPECT_EQ(lists.GetEntryContactCount(46), 0u);

    // The next update starts again from nothing.
    manifolds.clear();
    Run();
    EXPECT_EQ(lists.GetEntryContactCount(3), 0u);
    EXPECT_EQ(lists.vehicleTable.recordCount, 0u);
}

TEST_F(ContactListsTest, RaceCarPairsGoByTheRaceCarCollisionFlag)
{
    Add(10, 11, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 30.0f, 0.0f}); // two race cars
    Add(10, 20, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f});  // race car and traffic
    Run();
    EXPECT_EQ(lists.vehicleTable.recordCount, 4u) << "flag clear: every pair in the vehicle table";
    EXPECT_EQ(lists.GetCarContactCount(0), 2u);
    EXPECT_EQ(lists.GetCarExtendedContactCount(0), 0u);

    // With the flag set, the pair 10 and 11 leaves the vehicle table for the race-car table. Only
    // 10 against 20 stays behind, as two records.
    raceCarCollision = 1;
    input.describeRaceCar = [](int32_t car, RaceCarContactParty& out)
    {
        // Car 0 (entry 10) sits at z = -2 and car 1 (entry 11) at z = 2, both facing +z. The
        // contact at the origin is therefore at the nose of car 0 and the tail of car 1, which
        // makes it a rear-end hit.
        out.position = {0.0f, 0.0f, car == 0 ? -2.0f : 2.0f, 1.0f};
        out.forward = {0.0f, 0.0f, 1.0f, 0.0f};
        out.right = {1.0f, 0.0f, 0.0f, 0.0f};
        out.up = {0.0f, 1.0f, 0.0f, 0.0f};
        return true;
    };
    manifolds[0].pointA = manifolds[0].pointB = {0.0f, 0.0f, 0.0f, 1.0f};
    Run();
    EXPECT_EQ(lists.vehicleTable.recordCount, 2u);
    EXPECT_EQ(lists.GetCarContactCount(0), 1u);
    EXPECT_EQ(lists.GetCarContacts(0)->otherEntry, 20u);
    ASSERT_EQ(lists.GetCarExtendedContactCount(0), 1u);
    ASSERT_EQ(lists.GetCarExtendedContactCount(1), 1u);
    const RaceCarContactRecord& r = *lists.GetCarExtendedContacts(0);
    EXPECT_EQ(r.contact.otherEntityId, 1011u);
    EXPECT_EQ(r.impactType, uint32_t(RaceCarContactRecord::kRearEnd)) << "classified after the rebuild";

    // Clearing the flag must also empty the race-car table; otherwise its readers would still get
    // the records of the previous update.
    raceCarCollision = 0;
    Run();
    EXPECT_EQ(lists.raceCarTable.recordCount, 0u);
    EXPECT_EQ(lists.GetCarExtendedContactCount(0), 0u);
    EXPECT_EQ(lists.vehicleTable.recordCount, 4u);
}

TEST_F(ContactListsTest, InsertionKeepsEachVehiclesRunContiguous)
{
    ContactPairTable<VehicleContactRecord>& t = lists.vehicleTable;
    t.Clear();
    // Entry 0 takes records 0 and 1, entry 1 record 2, then entry 0 a third: entry 1 moves on.
    const uint32_t pairs[][2] = {{0, 1}, {0, 2}, {1, 0}, {0, 3}, {2, 0}, {1, 3}};
    // The last pair, (1, 3), goes in at index 4, the end of entry 1's run, and pushes entry 2's
    // only record from 4 to 5.
    for (const auto& p : pairs)
        ASSERT_NE(t.AddPair(p[0], p[1]), nullptr);
    EXPECT_EQ(t.recordCount, 6u);
    const struct
    {
        uint32_t entry, first, count;
    } runs[] = {{0, 0, 3}, {1, 3, 2}, {2, 5, 1}};
    for (const auto& run : runs)
    {
        EXPECT_EQ(t.ranges[run.entry].first, run.first) << run.entry;
        EXPECT_EQ(t.ranges[run.entry].count, run.count) << run.entry;
        for (uint32_t i = run.first; i < run.first + run.count; ++i)
        {
            EXPECT_EQ(t.records[i].ownEntry, run.entry);
            // Moving a record changes its index, so the pair cells of the moved records have to
            // follow, or a later lookup would land on a neighbour.
            EXPECT_EQ(t.PairIndex(run.entry, t.records[i].otherEntry), int32_t(i));
        }
    }
    EXPECT_EQ(t.AddPair(0, 2), &t.records[1]) << "a known pair is found, not added";
    EXPECT_EQ(t.AddPair(46, 0), nullptr);
    EXPECT_EQ(t.AddPair(0, 46), nullptr);
}

TEST_F(ContactListsTest, AFullTableDropsTheNewPairForTheUpdate)
{
    // 40 pairs, entries 0..7 against 20..24: the first 32 fill the 64 records, the rest are
    // dropped whole.
    for (uint16_t a = 0; a < 8; ++a)
        for (uint16_t b = 20; b < 25; ++b)
            Add(a, b, {1.0f, 0.0f, 0.0f, 0.0f}, {});
    Run();
    EXPECT_EQ(lists.vehicleTable.recordCount, 64u);
    EXPECT_EQ(lists.GetEntryContactCount(6), 2u) << "pairs 31 and 32 fit";
    EXPECT_EQ(lists.GetEntryContactCount(7), 0u) << "no room for the rest";
    // Entries 20 and 21 are met by entries 0 to 6, the others by 0 to 5 only. Equal losses on both
    // sides show that no pair was stored in one direction alone.
    for (uint32_t b = 20; b < 25; ++b)
        EXPECT_EQ(lists.GetEntryContactCount(int32_t(b)), b < 22 ? 7u : 6u);
}

TEST_F(ContactListsTest, ThePatchSpansTheAgreeingTouchingPoints)
{
    // Each point is a normal followed by its position on either body; identity transforms make
    // local and world positions the same. The second point's gap of 0.05 along the normal is still
    // under the 0.1 limit.
    const ManifoldContactPoint points[] = {
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 1.0f, 1.0f}, {0.0f, 0.5f, 1.0f, 1.0f}},
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, -0.3f, -2.0f, 1.0f}, {0.05f, -0.3f, -2.0f, 1.0f}},
        {{0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 9.0f, 9.0f, 1.0f}, {0.0f, 9.0f, 9.0f, 1.0f}}, // normal disagrees
        {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 8.0f, 8.0f, 1.0f}, {0.2f, 8.0f, 8.0f, 1.0f}}, // too far apart
    };
    VehicleContactManifold m;
    m.normal = {1.0f, 0.0f, 0.0f, 0.0f};
    m.points = points;
    m.pointCount = 4;
    const ContactPatch patch = MeasureContactPatch(m, Identity(), Identity());
    EXPECT_EQ(patch.axis1.z, 1.0f) << "n x up";
    EXPECT_EQ(patch.axis2.y, 1.0f) << "axis1 x n";
    // Each half extent is the smaller reach of the two sides: z runs from -2 to 1 and gives 1, y
    // from -0.3 to 0.5 and gives 0.3.
    EXPECT_FLOAT_EQ(patch.axis1.w, 1.0f) << "min(|-2|, |1|)";
    EXPECT_FLOAT_EQ(patch.axis2.w, 0.3f) << "min(|-0.3|, |0.5|)";

    m.pointCount = 0;
    const ContactPatch none = MeasureContactPatch(m, Identity(), Identity());
    EXPECT_EQ(none.axis1.w, 3.4028235e+38f);
    EXPECT_EQ(none.axis2.w, 3.4028235e+38f);

    // A normal along up: axis 1 is up itself.
    m.normal = {0.0f, 1.0f, 0.0f, 0.0f};
    EXPECT_EQ(MeasureContactPatch(m, Identity(), Identity()).axis1.y, 1.0f);
}

TEST_F(ContactListsTest, SeverityByClosingSpeedAndEntityIdsOfUnusedEntries)
{
    const struct
    {
        float closing;
        uint32_t severity;
    } cases[] = {{-60.0f, 2}, {20.0f, 0}, {20.5f, 1}, {50.0f, 1}, {50.5f, 2}, {80.0f, 2}, {-80.5f, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(ClosingSpeedSeverity(c.closing), c.severity) << c.closing;

    EXPECT_EQ(lists.GetEntryEntityId(12), 1012u);
    entries[12].inUse = 0;
    EXPECT_EQ(lists.GetEntryEntityId(12), 65535u);
    EXPECT_EQ(lists.GetEntryEntityId(-1), 65535u);
    EXPECT_EQ(lists.GetEntryEntityId(46), 65535u);
}
} // namespace vehicle_contact_lists_test
