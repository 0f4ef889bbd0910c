/*
 * Checks the traffic network messages at two levels. The first tests run messages through a
 * BitStream, either written by Serialise or put together field by field, to pin the wire layout
 * and the refusal of values out of range. The fixture tests then drive the TrafficNetSync inside
 * the traffic system: they set up peers, clock, epoch and time sync, pass messages to
 * HandleMessage, call Update, Send or ApplyCrashRecords, and look at the zone changes, crash
 * records, owners, world commands and sent messages that result. Message and clock times are in
 * microseconds, and INT64_MIN stands for no time set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "network/bit_stream.h"
#include "network/quantised_transfer.h"
#include "traffic/traffic_net_messages.h"
#include "traffic/traffic_online_test_support.h"
#include "network/online_state_seam.h"

namespace traffic_net_sync_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
namespace Commands = VehicleWorldCommands;

// Writes the message, then reads it back into a fresh one; the write's bit count is kept.
template <class Message> bool RoundTrip(Message& message, Message& out, int32_t* bits = nullptr)
{
    uint64_t words[256] = {};
    BitStream w;
    w.InitForWrite(words, sizeof words);
    message.Serialise(w);
    // Taken before the read, so a test can pin the exact wire size even if reading back fails.
    if (bits != nullptr)
        *bits = w.writePosition;
    BitStream r;
    // The reader sees just the bytes that were written, rounded up. A hull message of 122 bits
    // gives (122 + 7) / 8 = 16 bytes, so 6 padding bits stay readable.
    r.InitForRead(words, (w.writePosition + 7) / 8);
    out.Serialise(r);
    return w.error == 0 && r.error == 0;
}

// A stream of hand-written fields (value, bit count), read as the message.
template <class Message> bool ReadFields(Message& out, std::initializer_list<std::pair<uint64_t, int32_t>> fields)
{
    uint64_t words[64] = {};
    BitStream w;
    w.InitForWrite(words, sizeof words);
    for (const auto& [value, count] : fields)
        w.WriteBits(value, count);
    BitStream r;
    // The length follows the fields given, so a list that is too short makes the message run out
    // of data. "crash cut short" has 64 + 4 + 4 + 9 = 81 bits, or 11 bytes: the 7 bits left over
    // cannot hold its second 9-bit index.
    r.InitForRead(words, (w.writePosition + 7) / 8);
    out.Serialise(r);
    return r.error == 0;
}

// A turn about the y axis by an angle in radians, with the position in the last row. The rotation
// rows have length 1 and w = 0, so the result is a valid rigid transform for the quantised write.
Matrix44 Turned(float angle, const Vector4& position)
{
    Matrix44 m;
    const float c = std::cos(angle), s = std::sin(angle);
    m.rows[0] = {c, 0.0f, -s, 0.0f};
    m.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
    m.rows[2] = {s, 0.0f, c, 0.0f};
    m.rows[3] = position;
    return m;
}

// Fields carry values at or near the ends of their ranges, so a field one bit too narrow or a
// swapped order shows up as a wrong value and not only as a wrong size.
TEST(TrafficNetMessagesTest, EveryMessageComesBackAsItWasSent)
{
    TrafficNetRestartMessage restart, restartIn;
    restart.startTime = 123456789012;
    restart.count = 3;
    restart.players[0] = 4;
    restart.players[1] = 0;
    restart.players[2] = 7;
    restart.zones[0] = 17;
    restart.zones[1] = 65535;
    restart.zones[2] = 1999;
    int32_t bits = 0;
    ASSERT_TRUE(RoundTrip(restart, restartIn, &bits));
    // The count takes 8 bits and an entry takes 64 for the player and 16 for the zone: 72 + 240 =
    // 312 bits.
    EXPECT_EQ(bits, 64 + 8 + 3 * (64 + 16));
    EXPECT_EQ(restartIn.startTime, 123456789012);
    ASSERT_EQ(restartIn.count, 3);
    for (uint32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(restartIn.players[i], restart.players[i]);
        EXPECT_EQ(restartIn.zones[i], restart.zones[i]);
    }

    TrafficNetHullSyncMessage hull, hullIn;
    hull.time = 987654321;
    hull.count = 2;
    // The initialiser gives zone, then frame, while the stream holds the 16-bit frame before the
    // 11-bit zone. 2000 is the highest zone the reader accepts, and 65535 fills the frame field.
    hull.entries[0] = {2000, 65535};
    hull.entries[1] = {3, 41};
    ASSERT_TRUE(RoundTrip(hull, hullIn, &bits));
    // Two entries of 27 bits after a 68-bit head make 122 bits, which does not end on a byte.
    EXPECT_EQ(bits, 64 + 4 + 2 * (16 + 11));
    EXPECT_EQ(hullIn.time, 987654321);
    ASSERT_EQ(hullIn.count, 2u);
    EXPECT_EQ(hullIn.entries[0].zone, 2000);
    EXPECT_EQ(hullIn.entries[0].frame, 65535);
    EXPECT_EQ(hullIn.entries[1].zone, 3);
    EXPECT_EQ(hullIn.entries[1].frame, 41);

    TrafficNetCrashingMessage crash, crashIn;
    crash.time = 55000000;
    crash.itemCount = 2;
    // The values stay inside the quantised ranges: 15000 either way for x and z and 1000 for y of
    // the position, 500 for vectorA and 1500 for vectorB.
    crash.items[0].matrix = Turned(0.7f, {-14000.25f, 950.5f, 12345.678f, 1.0f});
    crash.items[0].vectorA = {-499.5f, 12.25f, 3.125f, 0.0f};
    crash.items[0].vectorB = {1499.0f, -0.5f, 7.75f, 0.0f};
    crash.items[0].vehicle = 408;
    crash.items[1].matrix = Turned(-2.1f, {1.5f, -3.0f, 4.5f, 1.0f});
    // Vehicles 408 and 0 are the two ends of the index range.
    crash.items[1].vehicle = 0;
    crash.restingCount = 2;
    crash.resting[0] = 201;
    crash.resting[1] = 408;
    ASSERT_TRUE(RoundTrip(crash, crashIn));
    EXPECT_EQ(crashIn.time, 55000000);
    ASSERT_EQ(crashIn.itemCount, 2u);
    EXPECT_EQ(crashIn.items[0].vehicle, 408);
    EXPECT_EQ(crashIn.items[1].vehicle, 0);
    // Quantising loses precision, so the rows are compared within a tolerance. The fourth column
    // is left out of the comparison; x, y and z are reached by index from x.
    for (uint32_t k = 0; k < 2; ++k)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR((&crashIn.items[k].matrix.rows[r].x)[c], (&crash.items[k].matrix.rows[r].x)[c], 0.002f)
                    << k << " " << r << " " << c;
    EXPECT_NEAR(crashIn.items[0].vectorA.x, -499.5f, 0.001f);
    EXPECT_NEAR(crashIn.items[0].vectorA.y, 12.25f, 0.001f);
    EXPECT_NEAR(crashIn.items[0].vectorB.x, 1499.0f, 0.001f);
    EXPECT_NEAR(crashIn.items[0].vectorB.z, 7.75f, 0.001f);
    ASSERT_EQ(crashIn.restingCount, 2u);
    EXPECT_EQ(crashIn.resting[0], 201);
    EXPECT_EQ(crashIn.resting[1], 408);

    TrafficNetCrashingMessage empty, emptyIn;
    empty.time = 1;
    // A message with nothing to report still writes both counts, 72 bits in all.
    ASSERT_TRUE(RoundTrip(empty, emptyIn, &bits));
    EXPECT_EQ(bits, 64 + 4 + 4) << "counts take 4 bits each";
}

TEST(TrafficNetMessagesTest, TheNamesIdsAndChannel)
{
    TrafficNetRequestRestartMessage a;
    TrafficNetRestartMessage b;
    TrafficNetHullSyncMessage c;
    TrafficNetCrashingMessage d;
    const NetworkMessage* all[] = {&a, &b, &c, &d};
    const char* names[] = {"Traffic Request Restart", "Traffic Restart", "Traffic Hull Sync", "Crashing Traffic"};
    // The message id is the place in this array, and the four share entity type 4, the channel
    // whose incoming list the Receive test below fills.
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(all[i]->GetEntityTypeId(), 4u);
        EXPECT_EQ(all[i]->GetMessageId(), i);
        EXPECT_STREQ(all[i]->GetName(), names[i]);
    }
}

// What a peer may send that does not fit is refused whole.
TEST(TrafficNetMessagesTest, HostileCountsZonesAndIndexesAreRefused)
{
    // One hand-written stream and whether it must be accepted. Most rows come in pairs on either
    // side of a limit, such as hull zones 2000 and 2001.
    struct Case
    {
        const char* what;
        // The message id: 1 is a restart, 2 a hull sync and 3 crashing traffic.
        int kind;
        std::initializer_list<std::pair<uint64_t, int32_t>> fields;
        bool accepted;
    };
    const uint64_t t = 5;
    // Hull count 8 needs 8 * 27 = 216 bits, which is just what 64 * 3 + 24 supplies. Count 9 needs
    // 243 and gets 256, so there the refusal comes from the count itself and not from missing
    // data.
    const Case cases[] = {
        {"restart count 8", 1, {{t, 64}, {8, 8}}, false}, // 8 entries announced, none there
        {"restart count 9", 1, {{t, 64}, {9, 8}, {0, 64}, {0, 16}}, false},
        {"restart count 255", 1, {{t, 64}, {255, 8}}, false},
        {"restart count 1", 1, {{t, 64}, {1, 8}, {3, 64}, {65535, 16}}, true},
        {"hull count 8", 2, {{t, 64}, {8, 4}, {0, 64}, {0, 64}, {0, 64}, {0, 24}}, true},
        {"hull count 9", 2, {{t, 64}, {9, 4}, {0, 64}, {0, 64}, {0, 64}, {0, 64}}, false},
        {"hull count 15", 2, {{t, 64}, {15, 4}}, false},
        {"hull zone 2000", 2, {{t, 64}, {1, 4}, {7, 16}, {2000, 11}}, true},
        {"hull zone 2001", 2, {{t, 64}, {1, 4}, {7, 16}, {2001, 11}}, false},
        {"hull zone 2047", 2, {{t, 64}, {1, 4}, {7, 16}, {2047, 11}}, false},
        {"crash items 11", 3, {{t, 64}, {11, 4}}, false},
        {"crash items 15", 3, {{t, 64}, {15, 4}}, false},
        {"crash resting 11", 3, {{t, 64}, {0, 4}, {11, 4}}, false},
        {"crash resting 408", 3, {{t, 64}, {0, 4}, {1, 4}, {408, 9}}, true},
        {"crash resting 409", 3, {{t, 64}, {0, 4}, {1, 4}, {409, 9}}, false},
        {"crash resting 511", 3, {{t, 64}, {0, 4}, {1, 4}, {511, 9}}, false},
        {"crash cut short", 3, {{t, 64}, {0, 4}, {2, 4}, {5, 9}}, false},
    };
    for (const Case& c : cases)
    {
        bool ok = false;
        if (c.kind == 1)
        {
            TrafficNetRestartMessage m;
            ok = ReadFields(m, c.fields);
            if (!ok)
            {
                // A refused restart must not leave a count behind, or a caller that looped over it
                // would use entries that were never read.
                EXPECT_EQ(m.count, 0) << c.what;
            }
        }
        else if (c.kind == 2)
        {
            TrafficNetHullSyncMessage m;
            ok = ReadFields(m, c.fields);
            if (ok)
            {
                EXPECT_LE(m.count, 8u) << c.what;
            }
        }
        else
        {
            TrafficNetCrashingMessage m;
            ok = ReadFields(m, c.fields);
            if (!ok)
            {
                // One comparison covers both counts: neither the items nor the resting indexes of
                // a refused message may remain.
                EXPECT_EQ(m.itemCount + m.restingCount, 0u) << c.what;
            }
        }
        EXPECT_EQ(ok, c.accepted) << c.what;
    }
    // A vehicle index of 409 after an item's transform.
    for (const uint32_t index : {408u, 409u, 511u})
    {
        uint64_t words[64] = {};
        BitStream w;
        w.InitForWrite(words, sizeof words);
        // The stream is built by hand because a transform cannot be given as one plain field. The
        // order must match the message: time, item count, transform, vehicle, vectorA, vectorB,
        // resting count.
        w.WriteBits(5, 64);
        w.WriteBits(1, 4);
        // Range and step have to be the ones the message reads with, or the index after the
        // transform would not line up.
        KoMathVPU::QuantisedTransformWrite(w, Turned(0.2f, {1.0f, 2.0f, 3.0f, 1.0f}), {-15000.0f, -1000.0f, -15000.0f, 0.0f},
                                           {15000.0f, 1000.0f, 15000.0f, 0.0f}, {0.001f, 0.001f, 0.001f, 0.001f});
        w.WriteBits(index, 9);
        KoMathVPU::QuantisedVectorWrite(w, {}, {-500.0f, -500.0f, -500.0f, 0.0f}, {500.0f, 500.0f, 500.0f, 0.0f},
                                        {0.001f, 0.001f, 0.001f, 0.001f});
        KoMathVPU::QuantisedVectorWrite(w, {}, {-1500.0f, -1500.0f, -1500.0f, 0.0f}, {1500.0f, 1500.0f, 1500.0f, 0.0f},
                                        {0.001f, 0.001f, 0.001f, 0.001f});
        w.WriteBits(0, 4);
        TrafficNetCrashingMessage m;
        BitStream r;
        r.InitForRead(words, (w.writePosition + 7) / 8);
        m.Serialise(r);
        EXPECT_EQ(r.error == 0, index == 408u) << index;
        // The bad index comes after a transform that reads well, so this shows that a partly read
        // item is not left counted.
        EXPECT_EQ(m.itemCount, index == 408u ? 1u : 0u) << index;
    }
}

// Gives the tests short access to the sync and builders for its inputs. In the base class's Player
// calls the first argument is the peer, the second its slot number and the last its race car, -1
// for none.
class TrafficNetSyncTest : public traffic_test::TrafficOnlineFixture
{
protected:
    TrafficNetSync& N() { return S().netSync; }
    // Sets two separate things. Whether this machine hosts decides if a restart request is acted
    // on; the host's peer number decides whose restart message is taken.
    void Host(bool hosting, int32_t hostId)
    {
        OnlineStateSeam::Game(*network).hostsCurrentGame = hosting ? 1 : 0;
        network->GetPlayerSlots().hostPlayerIndex = hostId;
    }
    // A crash message whose items name vehicles 10, 11 and so on, with their other fields left at
    // the defaults. A message has room for 10 items, so a larger count must not be asked for.
    TrafficNetCrashingMessage Crash(uint32_t sender, int64_t time, uint32_t items = 0)
    {
        TrafficNetCrashingMessage m;
        m.peerSlot = sender;
        m.time = time;
        m.itemCount = items;
        for (uint32_t k = 0; k < items; ++k)
            m.items[k].vehicle = uint16_t(10 + k);
        return m;
    }
    // Only the zone count is filled in, which is enough for the range checks on zone numbers;
    // there are no zones behind it to look up.
    void ZoneData(uint16_t zones)
    {
        data = TrafficData{};
        data.zoneCount = zones;
        S().SetData(&data);
    }
    // A member and not a local of ZoneData, because SetData is handed its address and the data
    // must still exist when the test goes on.
    TrafficData data;
};

TEST_F(TrafficNetSyncTest, StartUpRegistersTheChannelAndTheFourMessagesOnce)
{
    // Goes back to the unstarted state so that StartUp does its registration here.
    N().state = 0;
    ASSERT_TRUE(N().StartUp());
    EXPECT_EQ(N().state, 2u);
    const RecordList& list = input->channelCommands.list;
    ASSERT_EQ(list.count, 5);
    // The entity type must be posted first and its messages after it in id order; the untyped data
    // pointers are cast on the strength of that order.
    const auto* type = static_cast<const EntityTypeRegistration*>(list.entries[0].data);
    EXPECT_STREQ(type->name, "TrafficEntity");
    EXPECT_EQ(type->entityTypeId, 4);
    EXPECT_EQ(type->messageTypeCount, 4);
    EXPECT_EQ(type->maxIncomingMessages, 30);
    EXPECT_EQ(type->incomingBytes, 8192u);
    const char* names[] = {"Traffic Request Restart", "Traffic Restart", "Traffic Hull Sync", "Crashing Traffic"};
    for (int32_t i = 0; i < 4; ++i)
    {
        const auto* m = static_cast<const MessageTypeRegistration*>(list.entries[1 + i].data);
        EXPECT_STREQ(m->name, names[i]);
        EXPECT_EQ(m->entityTypeId, 4);
        EXPECT_EQ(m->messageId, i);
    }
    EXPECT_EQ(input->flags & ModuleCommandBuffer::kPosting, 0) << "busy bit released";
    // A second start from state 2 empties the sync again but posts nothing, so the list stays at
    // five entries.
    N().restartRequested = 1;
    ASSERT_TRUE(N().StartUp());
    EXPECT_EQ(list.count, 5) << "registered once";
    EXPECT_EQ(N().restartRequested, 0) << "emptied";
    // Starting from a state such as 5 fails.
    N().state = 5;
    EXPECT_FALSE(N().StartUp());
}

TEST_F(TrafficNetSyncTest, EmptyingForgetsEverything)
{
    N().hullSyncCount = 3;
    N().recordCount = 4;
    N().appliedCrashTime = 7.0f;
    N().lastCrashTime[3] = 99;
    N().scheduled.startTime = 5;
    N().records[2].sender = 1;
    N().Empty();
    EXPECT_EQ(N().hullSyncCount, 0u);
    EXPECT_EQ(N().recordCount, 0u);
    EXPECT_EQ(N().appliedCrashTime, 0.0f);
    // With the lowest possible time here, the first crash message of a sender can never count as
    // older than its last.
    EXPECT_EQ(N().lastCrashTime[3], INT64_MIN);
    EXPECT_EQ(N().epochUs, INT64_MIN);
    EXPECT_FALSE(N().IsRestartScheduled());
    EXPECT_EQ(N().records[2].sender, -1);
    EXPECT_EQ(N().records[2].itemCount, -1);
    EXPECT_EQ(N().records[2].time, INT64_MIN);
    // The transforms are reset too and not just the counts; item 9 is the last of a record, so the
    // reset has to reach the end of the array.
    EXPECT_EQ(N().records[2].items[9].matrix.rows[2].z, 1.0f);
}

TEST_F(TrafficNetSyncTest, OnlyTheHostActsOnARestartRequestAndOnlyTheHostsRestartIsTaken)
{
    TrafficNetRequestRestartMessage request;
    request.peerSlot = 2;
    Host(false, 1);
    // The request is marked handled even when this machine is not the host and does nothing with
    // it.
    N().HandleMessage(request);
    EXPECT_EQ(request.handled, 1);
    EXPECT_EQ(N().restartRequested, 0);
    Host(true, 0);
    // The same object is passed again although it is already marked handled: HandleMessage does
    // not look at that mark.
    N().HandleMessage(request);
    EXPECT_EQ(N().restartRequested, 1);

    Host(false, 1);
    ZoneData(50);
    // Has to equal the fixture's simulation clock, since the start times below are clamped against
    // that clock.
    const int64_t now = 5000000;
    TrafficNetRestartMessage restart;
    restart.peerSlot = 3; // not the host
    restart.startTime = now + 2000000;
    N().HandleMessage(restart);
    EXPECT_FALSE(N().IsRestartScheduled());

    struct Case
    {
        int64_t sent;
        int64_t kept;
    };
    // Clamped to now .. now + 10 s; a later one replaces, an earlier one does not.
    const Case cases[] = {{now + 2000000, now + 2000000}, {now + 1000000, now + 2000000},
                          {now + 60000000, now + 10000000}, {now - 5, now + 10000000}};
    // The rows build on each other. 7 s is taken; 6 s is earlier and dropped; 65 s is cut to 15 s
    // and replaces 7 s; the past time is raised to 5 s, which is again earlier than 15 s and
    // dropped.
    for (const Case& c : cases)
    {
        TrafficNetRestartMessage m;
        m.peerSlot = 1;
        m.startTime = c.sent;
        m.count = 2;
        m.players[0] = 1;
        m.zones[0] = 49;
        m.players[1] = 2;
        // With 50 zones the last valid number is 49, so zone 50 must be stored as the no-zone mark
        // 0xFFFF.
        m.zones[1] = 50;
        N().HandleMessage(m);
        EXPECT_EQ(N().scheduled.startTime, c.kept) << c.sent;
    }
    EXPECT_EQ(N().scheduled.count, 2);
    EXPECT_EQ(N().scheduled.zones[0], 49);
    EXPECT_EQ(N().scheduled.zones[1], 0xFFFF) << "a zone the data does not hold";

    // Without this the 15 s restart would stay in place and the clamped past one, at 5 s, would
    // lose to it.
    N().Empty();
    TrafficNetRestartMessage past;
    past.peerSlot = 1;
    past.startTime = 1;
    N().HandleMessage(past);
    EXPECT_EQ(N().scheduled.startTime, now) << "a restart in the past starts now";
}

// The message names no car. It is found through the sender, here peer 3 with race car 6, so a peer
// can move only its own car; the frame becomes the change's due value.
TEST_F(TrafficNetSyncTest, ZoneChangesOfAPeersCarAreQueuedForItsRaceCar)
{
    ZoneData(100);
    Player(0, 1, 0, 2);
    Player(3, 2, 5, 6);
    // The message carries exactly the epoch's time, which is still accepted; one microsecond
    // earlier is refused below.
    N().SetEpoch(4000000);
    TrafficNetHullSyncMessage m;
    m.peerSlot = 3;
    m.time = 4000000;
    m.count = 2;
    m.entries[0] = {12, 700};
    m.entries[1] = {99, 701};
    S().pendingZoneChangeCount = 0;
    N().HandleMessage(m);
    ASSERT_EQ(S().pendingZoneChangeCount, 2u);
    EXPECT_EQ(S().pendingZoneChanges[0].car, 6u);
    EXPECT_EQ(S().pendingZoneChanges[0].zone, 12);
    EXPECT_EQ(S().pendingZoneChanges[0].due, 700);
    EXPECT_EQ(S().pendingZoneChanges[1].zone, 99);

    struct Case
    {
        const char* what;
        uint32_t sender;
        int64_t time;
        uint16_t zone;
        bool synced;
        bool restart;
    };
    // Each row differs from an acceptable message in one condition, so no other check can hide a
    // missing one. Peer 4 was never set up as a player.
    const Case refused[] = {
        {"zone past the data", 3, 4000000, 100, true, false},
        {"before the epoch", 3, 3999999, 5, true, false},
        {"not synced", 3, 4000000, 5, false, false},
        {"a restart is scheduled", 3, 4000000, 5, true, true},
        {"no competitor of the sender", 4, 4000000, 5, true, false},
    };
    for (const Case& c : refused)
    {
        S().pendingZoneChangeCount = 0;
        // Sync state and schedule are written for every row, so a row does not inherit them from
        // the one before.
        system->timeSync.state = c.synced ? NetworkTimeSync::kSynced : NetworkTimeSync::kOff;
        N().scheduled.startTime = c.restart ? 9000000 : INT64_MIN;
        TrafficNetHullSyncMessage h;
        h.peerSlot = c.sender;
        h.time = c.time;
        h.count = 1;
        h.entries[0] = {c.zone, 1};
        N().HandleMessage(h);
        EXPECT_EQ(S().pendingZoneChangeCount, 0u) << c.what;
    }
}

// The order check is kept per sender and refuses only strictly older times. Sender 5 at 2 s is
// fine after sender 2 at 3 s, and a repeat of 3 s from sender 2 is kept.
TEST_F(TrafficNetSyncTest, CrashMessagesAreKeptInOrderAndTheirSendersTimesOnlyRise)
{
    TrafficNetCrashingMessage first = Crash(2, 3000000, 1);
    N().HandleMessage(first);
    ASSERT_EQ(N().recordCount, 1u);
    EXPECT_EQ(N().records[0].sender, 2);
    EXPECT_EQ(N().records[0].time, 3000000);
    EXPECT_EQ(N().records[0].itemCount, 1);
    EXPECT_EQ(N().records[0].restingCount, 0);
    EXPECT_EQ(N().records[0].items[0].vehicle, 10);
    EXPECT_EQ(N().lastCrashTime[2], 3000000);

    struct Case
    {
        const char* what;
        uint32_t sender;
        int64_t time;
        bool kept;
    };
    // Senders index arrays of eight, so 8 is the first bad one. 0xFFFFFFF0 would be -16 as a
    // signed number and slip under a signed upper limit.
    const Case cases[] = {
        {"older than the sender's last", 2, 2999999, false},
        {"as old as the sender's last", 2, 3000000, true},
        {"another sender's older one", 5, 2000000, true},
        {"sender 8", 8, 4000000, false},
        {"sender far out", 0xFFFFFFF0u, 4000000, false},
        {"before the epoch", 6, 999999, false},
    };
    for (const Case& c : cases)
    {
        const uint32_t before = N().recordCount;
        TrafficNetCrashingMessage m = Crash(c.sender, c.time);
        N().HandleMessage(m);
        EXPECT_EQ(N().recordCount, before + (c.kept ? 1u : 0u)) << c.what;
    }
    // The applied time is in seconds as a float, the message time in microseconds: 2400000 is 2.4
    // s and so before 2.5 s. Sender 6 has no record yet, so its own last time cannot be the reason
    // for the refusal.
    N().appliedCrashTime = 2.5f;
    TrafficNetCrashingMessage stale = Crash(6, 2400000);
    N().HandleMessage(stale);
    EXPECT_EQ(N().recordCount, 3u) << "older than the applied time";
}

TEST_F(TrafficNetSyncTest, PastThirtyFiveRecordsTheLastIsOverwrittenAndStillCounted)
{
    for (int64_t k = 0; k < 36; ++k)
    {
        // Times rise by one microsecond so that the order check passes every message, and the
        // vehicle number tells which message a record came from.
        TrafficNetCrashingMessage m = Crash(1, 2000000 + k, 1);
        m.items[0].vehicle = uint16_t(k);
        N().HandleMessage(m);
    }
    EXPECT_EQ(N().recordCount, 35u);
    EXPECT_EQ(N().records[33].items[0].vehicle, 33);
    // Messages 0 to 34 fill the records. Message 35 finds them full and takes the place of 34,
    // while the first 34 records stay as they were.
    EXPECT_EQ(N().records[34].items[0].vehicle, 35);
    EXPECT_EQ(N().records[34].time, 2000035);
}

TEST_F(TrafficNetSyncTest, RecordsExactlySixtySecondsOldAreDroppedAndNewerOnesApplied)
{
    Local(0);
    Player(0, 1, 0, 2);
    Player(4, 3, 1, 5);
    system->simClock.timeUs = 100000000; // 100 s
    Vehicle(10, {0.0f, 0.0f, 0.0f, 1.0f});
    Vehicle(11, {0.0f, 0.0f, 0.0f, 1.0f});
    TrafficNetCrashingMessage old = Crash(4, 40000000, 1);        // exactly 60 s old
    TrafficNetCrashingMessage fresh = Crash(4, 40000001, 1);      // a microsecond newer
    fresh.items[0].vehicle = 11;
    N().HandleMessage(old);
    N().HandleMessage(fresh);
    // Both are stored: the sixty-second limit is applied when records are applied, not when they
    // arrive.
    ASSERT_EQ(N().recordCount, 2u);
    // At 100 s the ages are 60000000 and 59999999 microseconds, and only the second is under the
    // limit. The list is emptied whether a record was applied or dropped.
    N().ApplyCrashRecords();
    EXPECT_EQ(N().recordCount, 0u);
    EXPECT_FLOAT_EQ(N().appliedCrashTime, 40.0f);
    // Only vehicle 11 was asked for and given the sender.
    ASSERT_EQ(S().networkRequested.count, 1u);
    EXPECT_EQ(S().networkRequested.items[0], 11);
    EXPECT_EQ(S().owners[11], 4);
    // The owner -1 means no peer has the vehicle, so the dropped record left no trace.
    EXPECT_EQ(S().owners[10], -1);
    const auto states = WorldCommands<Commands::TrafficNetStateCommand>(4);
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0]->handle, 11);
    EXPECT_EQ(states[0]->timeUs, 40000001u);
    EXPECT_EQ(states[0]->quality, 5u) << "no distance link: far";
}

// While unsynced or before a scheduled restart, the records stay in the list and are not thrown
// away; they are applied once both conditions clear.
TEST_F(TrafficNetSyncTest, NothingIsAppliedUnsyncedOrWhileARestartWaits)
{
    Player(4, 3, 1, 5);
    Vehicle(10, {0.0f, 0.0f, 0.0f, 1.0f});
    TrafficNetCrashingMessage m = Crash(4, 4000000, 1);
    N().HandleMessage(m);
    N().scheduled.startTime = 90000000;
    N().ApplyCrashRecords();
    EXPECT_EQ(N().recordCount, 1u);
    N().scheduled.startTime = INT64_MIN;
    system->timeSync.state = NetworkTimeSync::kOff;
    N().ApplyCrashRecords();
    EXPECT_EQ(N().recordCount, 1u);
    system->timeSync.state = NetworkTimeSync::kSynced;
    N().ApplyCrashRecords();
    EXPECT_EQ(N().recordCount, 0u);
}

// A record replaces the sender's whole claim, so one without items gives up what that sender still
// owned. Vehicle 22, owned by peer 2, checks that other owners are not touched.
TEST_F(TrafficNetSyncTest, AnEmptyRecordOrASenderWithoutACarReleasesTheSendersVehicles)
{
    Player(4, 3, 1, 5);
    Player(6, 4, 2, -1);
    for (uint32_t i : {20u, 21u, 22u})
        Vehicle(i, {0.0f, 0.0f, 0.0f, 1.0f});
    S().owners[20] = 4;
    S().owners[21] = 6;
    S().owners[22] = 2;
    // Releasing has to clear this bit as well as the alive bit.
    S().taken.Set(20);
    TrafficNetCrashingMessage none = Crash(4, 4000000, 0);
    TrafficNetCrashingMessage carless = Crash(6, 4000000, 1);
    N().HandleMessage(none);
    N().HandleMessage(carless);
    N().ApplyCrashRecords();
    EXPECT_FALSE(S().alive.Test(20));
    EXPECT_FALSE(S().taken.Test(20));
    EXPECT_FALSE(S().alive.Test(21));
    EXPECT_TRUE(S().alive.Test(22));
    EXPECT_EQ(S().networkRequested.count, 0u) << "the carless record's item is not applied";
    // A sender who left: the record goes without effect.
    S().owners[22] = 7;
    TrafficNetCrashingMessage gone = Crash(7, 4000000, 0);
    N().HandleMessage(gone);
    N().ApplyCrashRecords();
    EXPECT_EQ(N().recordCount, 0u);
    EXPECT_TRUE(S().alive.Test(22));
}

// Peer 3 has a greater peer number than the local peer 0 but a smaller slot number, 1 against 2,
// so the test fails if the comparison uses the wrong one. ApplyCrashItem takes vehicle, time,
// transform, the linear and angular velocities, quality and sender.
TEST_F(TrafficNetSyncTest, TheGreaterSlotNumberOwnsAContestedVehicleAndTheLocalLoserYieldsFirst)
{
    Local(0);
    Player(0, 2, 0, 2);
    Player(3, 1, 1, 4);
    Player(5, 6, 2, 6);
    Vehicle(30, {0.0f, 0.0f, 0.0f, 1.0f});
    S().vehicles[30].flags |= TrafficVehicle::kPhysical;
    S().owners[30] = 0;
    const Matrix44 m = Turned(0.3f, {1.0f, 2.0f, 3.0f, 1.0f});
    // Slot 1 is below the local 2: nothing changes and no state goes in.
    S().ApplyCrashItem(30, 77, m, {}, {}, 1, 3);
    EXPECT_EQ(S().owners[30], 0);
    EXPECT_EQ(world->GetCount(), 0);
    // Slot 6 wins: the release of ownership comes before the state.
    S().ApplyCrashItem(30, 78, m, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 2.0f, 0.0f, 0.0f}, 3, 5);
    EXPECT_EQ(S().owners[30], 5);
    // Kind 5 is the hold command and kind 4 the state. The hold must be dropped first, since the
    // incoming state is meant for a vehicle this machine no longer controls.
    EXPECT_EQ(WorldKinds(), (std::vector<uint32_t>{5, 4}));
    const auto* hold = WorldCommands<Commands::TrafficHoldCommand>(5)[0];
    EXPECT_EQ(hold->handle, 30);
    EXPECT_EQ(hold->hold, 0);
    const auto* state = WorldCommands<Commands::TrafficNetStateCommand>(4)[0];
    EXPECT_EQ(state->timeUs, 78u);
    EXPECT_EQ(state->quality, 3u);
    EXPECT_EQ(state->transform.rows[3].z, 3.0f);
    EXPECT_EQ(state->linearVelocity.x, 1.0f);
    EXPECT_EQ(state->angularVelocity.y, 2.0f);
    // Its later states go in; the loser's do not.
    S().ApplyCrashItem(30, 79, m, {}, {}, 3, 3);
    // Peer 3 with slot 1 loses to the new owner's slot 6, so the count stays at 2.
    EXPECT_EQ(world->GetCount(), 2);
    S().ApplyCrashItem(30, 80, m, {}, {}, 3, 5);
    // A state from the current owner adds one command only; no second hold release is posted.
    EXPECT_EQ(world->GetCount(), 3);
    // An owner who left is replaced at once.
    S().owners[30] = 7;
    // Peer 7 was never set up as a player, so slot 1 is enough here although it lost both contests
    // above.
    S().ApplyCrashItem(30, 81, m, {}, {}, 3, 3);
    EXPECT_EQ(S().owners[30], 3);
    // A vehicle not alive is left alone.
    S().alive.Reset(30);
    // Peer 5 outranks owner 3 and would take the vehicle if it were alive, so the unchanged owner
    // shows that the alive check decides.
    S().ApplyCrashItem(30, 82, m, {}, {}, 3, 5);
    EXPECT_EQ(S().owners[30], 3);
}

// The schedule lists peers and zones, but the start zones are indexed by race car, so each peer is
// turned into its car on the way. A peer without a car or competitor is skipped without stopping
// the rest.
TEST_F(TrafficNetSyncTest, ADueRestartStartsEveryPlayersCarInItsZone)
{
    Player(0, 1, 0, 2);
    Player(3, 2, 4, 6);
    Player(5, 3, 6, -1);
    N().scheduled.startTime = 6000000;
    N().scheduled.count = 4;
    N().scheduled.players[0] = 3;
    N().scheduled.zones[0] = 40;
    N().scheduled.players[1] = 0;
    N().scheduled.zones[1] = 41;
    N().scheduled.players[2] = 5; // no car
    N().scheduled.zones[2] = 42;
    N().scheduled.players[3] = 7; // no competitor
    N().scheduled.zones[3] = 43;
    system->simClock.timeUs = 5999999;
    N().Update(true);
    EXPECT_TRUE(N().IsRestartScheduled());
    // A restart is due when the clock reaches its time, not only once it has passed; one
    // microsecond earlier it still waits.
    system->simClock.timeUs = 6000000;
    N().Update(true);
    EXPECT_FALSE(N().IsRestartScheduled());
    EXPECT_EQ(S().startZonesValid, 1);
    // Car 6 of peer 3 gets zone 40 and car 2 of peer 0 gets 41; the cars not named keep the
    // no-zone mark.
    const uint16_t zones[8] = {0xFFFF, 0xFFFF, 41, 0xFFFF, 0xFFFF, 0xFFFF, 40, 0xFFFF};
    for (uint32_t c = 0; c < 8; ++c)
        EXPECT_EQ(S().startZones[c], zones[c]) << c;
    EXPECT_EQ(S().holdOnStart, 0u);
}

TEST_F(TrafficNetSyncTest, SendingARestartSchedulesItLocallyFiveSecondsAhead)
{
    Player(0, 1, 0, 2);
    Player(3, 2, 4, 6);
    LocalCar(true);
    system->simClock.timeUs = 7000000;
    // This only raises the request. The message goes out in Send, with a start time of 7 s + 5 s =
    // 12 s.
    N().RequestRestart();
    N().Send();
    const auto sent = Sent<TrafficNetRestartMessage>();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->startTime, 12000000);
    // Bits 0 to 7 are set, one for each of the eight peers.
    EXPECT_EQ(sent[0]->recipientMask, 0xFF);
    ASSERT_EQ(sent[0]->count, 2);
    EXPECT_EQ(sent[0]->players[0], 0u);
    EXPECT_EQ(sent[0]->zones[0], 0xFFFF) << "no zone data";
    EXPECT_EQ(sent[0]->players[1], 3u);
    EXPECT_EQ(N().scheduled.startTime, 12000000);
    EXPECT_EQ(N().restartRequested, 0);
    // A later restart already scheduled stays.
    N().scheduled.startTime = 50000000;
    N().RequestRestart();
    N().Send();
    EXPECT_EQ(N().scheduled.startTime, 50000000);
    EXPECT_EQ(Sent<TrafficNetRestartMessage>().size(), 2u);
}

TEST_F(TrafficNetSyncTest, HullSyncGoesOutWhenQueuedAndCrashingTrafficEverySyncedFrame)
{
    // Car 2, zone 33, frame 900. Update moves this into the hull sync queue when the flag is set,
    // and Send then empties the queue.
    S().latestLocalZoneChange = {2, 33, 900};
    N().zoneChangeQueued = 1;
    N().Update(true);
    EXPECT_EQ(N().zoneChangeQueued, 0);
    ASSERT_EQ(N().hullSyncCount, 1u);
    system->simClock.timeUs = 8000000;
    N().Send();
    const auto hull = Sent<TrafficNetHullSyncMessage>();
    ASSERT_EQ(hull.size(), 1u);
    EXPECT_EQ(hull[0]->time, 8000000);
    ASSERT_EQ(hull[0]->count, 1u);
    EXPECT_EQ(hull[0]->entries[0].zone, 33);
    EXPECT_EQ(hull[0]->entries[0].frame, 900);
    EXPECT_EQ(N().hullSyncCount, 0u);
    const auto crash = Sent<TrafficNetCrashingMessage>();
    ASSERT_EQ(crash.size(), 1u) << "sent with no items too";
    EXPECT_EQ(crash[0]->itemCount, 0u);
    EXPECT_EQ(crash[0]->time, 8000000);
    // A second Send has no zone change left to report but still sends the crash message, because
    // an empty one tells the peers that the sender's vehicles are released.
    N().Send();
    EXPECT_EQ(Sent<TrafficNetHullSyncMessage>().size(), 1u);
    EXPECT_EQ(Sent<TrafficNetCrashingMessage>().size(), 2u);
    system->timeSync.state = NetworkTimeSync::kOff;
    N().Send();
    EXPECT_EQ(Sent<TrafficNetCrashingMessage>().size(), 2u);
    // Without a local competitor nothing is reported.
    system->timeSync.state = NetworkTimeSync::kSynced;
    // Sync is restored first, so the missing local competitor is the one thing left that can stop
    // the sending.
    logic->competitors.localIndex = -1;
    N().Send();
    EXPECT_EQ(Sent<TrafficNetCrashingMessage>().size(), 2u);
}

TEST_F(TrafficNetSyncTest, ReceiveTakesTheFramesMessagesOfTheChannel)
{
    // Hosting is needed for the request to have a visible effect once Receive hands it on.
    Host(true, 0);
    TrafficNetwork::Register(*input);
    // The registration is only a list of commands until it is applied; the incoming list of
    // channel 4 is asked for after that.
    network->messageChannels.ApplyCommands(input->channelCommands);
    RecordList* list = network->messageChannels.GetIncomingMessages(4);
    ASSERT_NE(list, nullptr);
    NetworkMessage* m = CreateNetworkMessage<TrafficNetRequestRestartMessage>(*list);
    ASSERT_NE(m, nullptr);
    N().Receive();
    EXPECT_EQ(m->handled, 1);
    EXPECT_EQ(N().restartRequested, 1);
}
} // namespace traffic_net_sync_test
