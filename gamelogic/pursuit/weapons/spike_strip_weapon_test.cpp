/*
 * Drives spike strips through the weapons manager frame by frame against a fake world that records
 * each request and answers only when a test tells it to. Most tests lay a strip, run a frame so it
 * asks for its entity, write the reply, and run another frame so it arms. They then move wheels,
 * cars or the entity and check the strip's fields beside what the world, the sound queue and the
 * message list received. Because the reply is written by hand, the time between request and entity
 * can be tested as well.
 */
#include <gtest/gtest.h>

#include "gamelogic/game_logic_messages.h"
#include "gamelogic/pursuit/weapons/weapon_class_test_support.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace spike_strip_weapon_test
{
using weapon_class_test::Fake;
using weapons_test::DefinitionSpec;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// Sets up three strip types, a jammer and four distant cars, so a test has to place only what it
// is about.
class SpikeStripTest : public weapon_class_test::WeaponClassTest
{
protected:
    void SetUp() override
    {
        WeaponClassTest::SetUp();
        for (uint32_t type : {WeaponType::CopSpikeStrip, WeaponType::RacerSpikeStrip, WeaponType::HelicopterSpikeStrip})
        {
            DefinitionSpec d;
            d.limit = 4;
            // The local owner's sounds and everyone else's have different ids, so a sound check
            // also shows which presentation was chosen. Entry 0 plays on arming and entry 1 on
            // landing.
            d.local.classSounds = {501, 502};
            d.other.classSounds = {601, 602};
            Install(type, d, {{20.0f, 1.0f}, {20.0f, 1.0f}, {20.0f, 1.0f}});
        }
        DefinitionSpec jammer;
        Install(WeaponType::Jammer, jammer, {{30.0f, 1.0f}});
        // These made-up addresses serve only to tell the two models apart: entry 3 is expected for
        // cop and helicopter strips, entry 4 for racer strips.
        weapons().models[3] = {reinterpret_cast<ResourceEntry*>(0x3000), 0};
        weapons().models[4] = {reinterpret_cast<ResourceEntry*>(0x4000), 0};
        // The local cop 0 lays the strips; racers 1 and 2 and cop 3 drive, all far away.
        Cop(0, kCompetitorLocalPlayer, 0);
        Racer(1);
        Racer(2);
        Cop(3);
        for (int32_t c = 0; c < 4; ++c)
            PlaceCar(c, 500.0f + 100.0f * float(c), 0.0f, 500.0f);
        // Half a second is exact in binary, so sums over several frames can be compared for
        // equality.
        clock().step = 0.5f;
    }
    SpikeStripWeapon* Lay(uint32_t type = WeaponType::CopSpikeStrip, uint32_t owner = 0, uint32_t level = 0,
                          uint32_t id = 60)
    {
        WeaponRequest r = Request(type, owner, level);
        r.position = {10.0f, 0.0f, 5.0f, 0.0f};
        // A level unit vector (0.36 + 0.64 = 1), so the axes built from it are unit length too.
        r.direction = {0.6f, 0.0f, 0.8f, 0.0f};
        r.velocity = {0.0f, -2.0f, 0.0f, 0.0f};
        weapons().CreateWeapon(r, id, false);
        return static_cast<SpikeStripWeapon*>(weapons().FindWeaponById(id));
    }
    // The strip's entity lying across +x at (10, 0, 5): right -z, forward +x; scale (0.5, 1, 2).
    static WeaponClassWorld::EntityState Lying(float y = 0.0f)
    {
        // Deliberately different from the transform Init builds, so a test can see whether the
        // strip has taken over the entity's matrix and scale.
        WeaponClassWorld::EntityState e;
        e.matrix.rows[0] = {0.0f, 0.0f, -1.0f, 0.0f};
        e.matrix.rows[1] = {0.0f, 1.0f, 0.0f, 0.0f};
        e.matrix.rows[2] = {1.0f, 0.0f, 0.0f, 0.0f};
        e.matrix.rows[3] = {10.0f, y, 5.0f, 1.0f};
        e.scale = {0.5f, 1.0f, 2.0f, 0.5f};
        return e;
    }
    // The world answers the creation with entity 40.
    void Answer(uint16_t id = 40)
    {
        // Guards back() against an empty list. A failed ASSERT leaves only this helper; the
        // calling test carries on.
        ASSERT_FALSE(Fake().created.empty());
        // The reply pointer leads to the strip's own entityRequest, so these writes are what its
        // next Update reads.
        Fake().created.back().reply->result = id;
        Fake().created.back().reply->state = 3;
        Fake().entities[id] = Lying();
    }
    // A strip that exists and is armed (two frames).
    SpikeStripWeapon* Armed(uint32_t type = WeaponType::CopSpikeStrip, uint32_t owner = 0)
    {
        // The first frame sends the request; the second reads the reply, takes over the Lying
        // matrix and scale, and arms.
        SpikeStripWeapon* s = Lay(type, owner);
        Frame();
        Answer();
        Frame();
        return s;
    }
    static void WheelAt(int32_t car, const Vector4& p, uint8_t exempt = 0)
    {
        WeaponClassWorld::Wheels w;
        for (WeaponClassWorld::Wheel& wheel : w.wheels)
        {
            // The other wheels are put about 1000 units away, so wheel 2 alone decides the result
            // and one wheel is shown to be enough.
            wheel.contact = {-1000.0f, 0.0f, 0.0f, 0.0f};
            wheel.radius = 0.3f;
        }
        w.wheels[2].contact = p;
        w.exempt = exempt;
        Fake().wheels[car] = w;
    }
};

TEST_F(SpikeStripTest, InitLaysTheStripAcrossItsDirectionCollapsed)
{
    SpikeStripWeapon* s = Lay();
    ASSERT_NE(s, nullptr);
    Matrix44 m;
    s->GetTransform(m);
    // Right is (d.z, 0, -d.x), which for the direction used in Lay is (0.8, 0, -0.6).
    EXPECT_EQ(m.rows[0].x, 0.8f);
    EXPECT_EQ(m.rows[0].y, 0.0f);
    EXPECT_EQ(m.rows[0].z, -0.6f);
    EXPECT_EQ(m.rows[1].y, 1.0f);
    EXPECT_EQ(m.rows[2].x, 0.6f);
    EXPECT_EQ(m.rows[2].z, 0.8f);
    EXPECT_EQ(m.rows[3].x, 10.0f);
    EXPECT_EQ(m.rows[3].z, 5.0f);
    EXPECT_EQ(m.rows[3].w, 1.0f);
    s->GetDisplayTransform(m);
    EXPECT_EQ(m.rows[0].z, -0.6f);
    EXPECT_EQ(s->deployScale.x, 0.05f);
    EXPECT_EQ(s->deployScale.y, 0.4f);
    EXPECT_EQ(s->deployScale.z, 0.1f);
    EXPECT_EQ(s->deployScale.w, 0.05f);
    EXPECT_EQ(s->GetEntityState(), 0xFF00u);
    EXPECT_EQ(s->FindVictim(), -1);
}

TEST_F(SpikeStripTest, TheEntityIsAskedForOnceAndArmingWaitsForIt)
{
    SpikeStripWeapon* s = Lay();
    Frame();
    ASSERT_EQ(Fake().created.size(), 1u);
    const weapon_class_test::Created& c = Fake().created[0];
    EXPECT_EQ(c.tag, s->entityTag);
    // Tags start at 1 because the strip uses 0 for "not asked yet".
    EXPECT_GE(c.tag, 1u);
    EXPECT_LE(c.tag, 1023u);
    EXPECT_EQ(c.model.entry.Get(), reinterpret_cast<ResourceEntry*>(0x3000));
    EXPECT_EQ(c.reply, &s->entityRequest);
    EXPECT_EQ(c.velocity.y, -2.0f);
    EXPECT_EQ(c.transform.rows[0].x, 0.8f);
    // No answer yet: nothing arms though the arming delay has passed.
    Frame();
    EXPECT_EQ(Fake().created.size(), 1u);
    EXPECT_EQ(s->armed, 0);
    EXPECT_TRUE(Fake().scaled.empty());
    Answer();
    // Drops the sounds made at creation, so that only the arming sound is left to count.
    ResetSounds();
    Frame();
    EXPECT_EQ(s->entityId, 40);
    EXPECT_EQ(s->GetEntityState(), 0xFF01u);
    ASSERT_EQ(s->armed, 1);
    ASSERT_EQ(Fake().scaled.size(), 1u);
    EXPECT_EQ(Fake().scaled[0].entity, 40);
    EXPECT_EQ(Fake().scaled[0].scale.x, 0.4f);
    EXPECT_EQ(Fake().scaled[0].scale.y, 1.0f);
    EXPECT_EQ(Fake().scaled[0].scale.z, 1.0f);
    EXPECT_EQ(Fake().scaled[0].scale.w, 0.4f);
    EXPECT_EQ(Fake().scaled[0].seconds, 0.25f);
    // The local owner's arming sound is not positional.
    const auto sounds = SoundRequests();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].first, Sound(501));
    EXPECT_EQ(sounds[0].second, 0u);
    // The transform and scale follow the entity.
    Matrix44 m;
    s->GetTransform(m);
    EXPECT_EQ(m.rows[0].z, -1.0f);
    EXPECT_EQ(s->deployScale.z, 2.0f);
    EXPECT_EQ(s->GetWidth(), 2.0f);
    // Release destroys the entity of the tag.
    const uint32_t tag = s->entityTag;
    weapons().RemoveWeapon(0, 60, false);
    EXPECT_EQ(Fake().destroyed, (std::vector<uint32_t>{tag}));
}

TEST_F(SpikeStripTest, TheDeployedScaleAndTimesFollowTheTypeAndLevel)
{
    struct Case
    {
        uint32_t type;
        uint32_t level;
        float x;
        float seconds;
        uintptr_t model;
    };
    // Both helicopter rows expect 0.66 because the type is tested before the level. The racer row
    // at level 2 takes the default branch, 0.5.
    const Case cases[] = {
        {WeaponType::CopSpikeStrip, 0, 0.4f, 0.25f, 0x3000},
        {WeaponType::CopSpikeStrip, 1, 0.66f, 0.25f, 0x3000},
        {WeaponType::RacerSpikeStrip, 2, 0.5f, 0.25f, 0x4000},
        {WeaponType::HelicopterSpikeStrip, 0, 0.66f, 1.9f, 0x3000},
        {WeaponType::HelicopterSpikeStrip, 2, 0.66f, 1.9f, 0x3000},
    };
    uint32_t id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type * 10 + c.level);
        // A fresh fake per case empties the lists, so size 1 and index 0 refer to this case's
        // strip.
        Fake() = weapon_class_test::FakeClassWorld();
        SpikeStripWeapon* s = Lay(c.type, 0, c.level, id);
        Frame();
        Answer();
        Frame();
        ASSERT_EQ(Fake().scaled.size(), 1u);
        EXPECT_FLOAT_EQ(Fake().scaled[0].scale.x, c.x);
        EXPECT_FLOAT_EQ(Fake().scaled[0].scale.w, c.x);
        EXPECT_EQ(Fake().scaled[0].scale.y, 1.0f);
        EXPECT_FLOAT_EQ(Fake().scaled[0].seconds, c.seconds);
        EXPECT_EQ(Fake().created[0].model.entry.Get(), reinterpret_cast<ResourceEntry*>(c.model));
        weapons().RemoveWeapon(0, id++, false);
        (void)s;
    }
}

TEST_F(SpikeStripTest, AWheelTouchesWhenWithinTheScaledBoxPlusItsRadiusOnEveryAxis)
{
    // Has to be set before Armed, since the strip reads the model box only in its first Update.
    // With the Lying scale, 2.0 * 0.5 gives a half width of 1 and 0.5 * 2 a half depth of 1.
    Fake().boxHalf = {2.0f, 0.1f, 0.5f, 0.0f};
    Fake().boxCentre = {0.2f, 0.0f, -0.1f, 0.0f};
    SpikeStripWeapon* s = Armed();
    // Scaled half extents (1, 0.1, 1) and centre (0.1, 0, -0.2) in the strip's frame; a world
    // point (x, y, z) is at (5 - z, y, x - 10) there.
    struct Case
    {
        const char* name;
        Vector4 point;
        uint8_t exempt;
        bool touches;
    };
    // The pairs lie 0.01 either side of each limit, clear of rounding. With radius 0.3 the
    // sideways limit is 1.3: z = 3.61 is 1.39 in the strip's frame, 1.29 from the centre at 0.1,
    // and touches; z = 3.59 is 1.31 away and does not. Upwards the limit is 0.1 + 0.3 = 0.4.
    const Case cases[] = {
        {"at the centre", {9.8f, 0.0f, 4.9f, 0.0f}, 0, true},
        {"inside the right end", {9.8f, 0.0f, 3.61f, 0.0f}, 0, true},
        {"past the right end", {9.8f, 0.0f, 3.59f, 0.0f}, 0, false},
        {"inside the left end", {9.8f, 0.0f, 6.19f, 0.0f}, 0, true},
        {"past the left end", {9.8f, 0.0f, 6.21f, 0.0f}, 0, false},
        {"just above", {9.8f, 0.39f, 4.9f, 0.0f}, 0, true},
        {"too high", {9.8f, 0.41f, 4.9f, 0.0f}, 0, false},
        {"near edge behind", {8.51f, 0.0f, 4.9f, 0.0f}, 0, true},
        {"beyond behind", {8.49f, 0.0f, 4.9f, 0.0f}, 0, false},
        {"far edge ahead", {11.09f, 0.0f, 4.9f, 0.0f}, 0, true},
        {"beyond ahead", {11.11f, 0.0f, 4.9f, 0.0f}, 0, false},
        {"exempt", {9.8f, 0.0f, 4.9f, 0.0f}, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WheelAt(1, c.point, c.exempt);
        EXPECT_EQ(s->IsWheelOnStrip(1), c.touches);
    }
    // With no wheel data for the car the test answers false.
    Fake().wheels.erase(1);
    EXPECT_FALSE(s->IsWheelOnStrip(1));
}

TEST_F(SpikeStripTest, OfTwoCarsOnTheStripTheLowerIsHitAndTheStripContracts)
{
    SpikeStripWeapon* s = Armed();
    ClearSent();
    WheelAt(1, {10.0f, 0.0f, 5.0f, 0.0f});
    WheelAt(2, {10.0f, 0.0f, 5.0f, 0.0f});
    // Cop 3, of the strip's own side, is on it too but later in the list.
    WheelAt(3, {10.0f, 0.0f, 5.0f, 0.0f});
    // One frame covers the whole chain: victim found, hit reported, tyres burst, strip contracted
    // and message sent.
    Frame();
    const std::vector<WeaponHitEvent> hits = Hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].victim, 1u);
    EXPECT_EQ(hits[0].owner, 0u);
    EXPECT_EQ(hits[0].type, 4u);
    EXPECT_EQ(hits[0].success, 1);
    ASSERT_EQ(Fake().bursts.size(), 1u);
    EXPECT_EQ(Fake().bursts[0].first, 1);
    EXPECT_EQ(Fake().bursts[0].second, (std::vector<uint8_t>{1, 1, 1, 1}));
    ASSERT_EQ(Fake().spikeHits.size(), 1u);
    // The values are the victim's car, the owner's car and 0 for a strip that did not come from a
    // helicopter.
    EXPECT_EQ(Fake().spikeHits[0], (std::vector<int32_t>{1, 0, 0}));
    ASSERT_EQ(Fake().contracted.size(), 1u);
    EXPECT_EQ(Fake().contracted[0].first, 40);
    EXPECT_EQ(Fake().contracted[0].second, 0.75f);
    EXPECT_EQ(s->lifetime, 0.75f);
    EXPECT_EQ(s->hit[1], 1);
    const auto contract = SentOf<ContractSpikeStripMessage>(GameLogicNetwork::kContractSpikeStrip);
    ASSERT_EQ(contract.size(), 1u);
    // The message carries the owner's player number and the strip's instance id, not the world's
    // entity number 40.
    EXPECT_EQ(contract[0]->entity, 0u);
    EXPECT_EQ(contract[0]->value, 60u);
    EXPECT_EQ(contract[0]->recipientMask, 0xFF);
    // Triggered: nobody else is hit.
    Frame();
    EXPECT_EQ(Hits().size(), 1u);
    EXPECT_EQ(s->FindVictim(), -1);
    EXPECT_EQ(Fake().contracted.size(), 1u);
}

TEST_F(SpikeStripTest, AnEliminatedVictimTriggersTheStripWithoutAHit)
{
    SpikeStripWeapon* s = Armed();
    status().SetEliminated(2, true);
    // The elimination check comes after the victim search, so this car is still found and still
    // uses up the strip.
    WheelAt(2, {10.0f, 0.0f, 5.0f, 0.0f});
    Frame();
    EXPECT_TRUE(Hits().empty());
    EXPECT_TRUE(Fake().bursts.empty());
    EXPECT_TRUE(Fake().spikeHits.empty());
    EXPECT_EQ(s->triggered, 1);
    EXPECT_EQ(s->hit[2], 1);
}

TEST_F(SpikeStripTest, RemoteCarsAreNotHitHere)
{
    Racer(5, kCompetitorRemotePlayer, 5);
    PlaceCar(5, 10.0f, 0.0f, 5.0f);
    SpikeStripWeapon* s = Armed();
    // The car has a wheel on the strip, so what turns it down is the presence check that
    // FindVictim makes before the wheel test.
    WheelAt(5, {10.0f, 0.0f, 5.0f, 0.0f});
    Frame();
    EXPECT_EQ(s->FindVictim(), -1);
    EXPECT_TRUE(Hits().empty());
}

TEST_F(SpikeStripTest, ARacerPastTheStripForMoreThanTwoAndAHalfSecondsIsAMiss)
{
    SpikeStripWeapon* s = Armed();
    // Racer 1 comes within 35 m on the -x side; cop 3 passes too, but is of the strip's side.
    PlaceCar(1, -20.0f, 0.0f, 5.0f);
    PlaceCar(3, -20.0f, 0.0f, 5.0f);
    Frame();
    ASSERT_EQ(s->approached[1], 1);
    EXPECT_EQ(s->side[1], -30.0f);
    // Cars of the strip's own side are skipped before the approach test, so cop 3 is not even
    // marked as near.
    EXPECT_EQ(s->approached[3], 0);
    PlaceCar(1, 20.0f, 0.0f, 5.0f);
    PlaceCar(3, 20.0f, 0.0f, 5.0f);
    // Five frames of 0.5 s past: exactly 2.5 s, not yet a miss.
    Frames(5);
    EXPECT_EQ(s->timePast[1], 2.5f);
    EXPECT_EQ(s->missed[1], 0);
    EXPECT_TRUE(Hits().empty());
    // The sixth frame brings the total to 3.0 s, and the limit has to be exceeded, not just
    // reached.
    Frame();
    ASSERT_EQ(s->missed[1], 1);
    const std::vector<WeaponHitEvent> hits = Hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].victim, 1u);
    EXPECT_EQ(hits[0].success, 0);
    // missed stays set, so further frames past the strip add no second report.
    Frames(3);
    EXPECT_EQ(Hits().size(), 1u);
}

TEST_F(SpikeStripTest, AJammerOfTheOtherSideContractsTheStripOnce)
{
    sequence_slots_test::Definitions sequenceDefinitions(*module, {697741});
    SpikeStripWeapon* s = Armed();
    // The jammer belongs to racer 1 and the strip to cop 0; opposite sides are what makes it work.
    Make(WeaponType::Jammer, 1, 70);
    Frame();
    EXPECT_EQ(s->jammed, 1);
    EXPECT_EQ(s->triggered, 1);
    ASSERT_EQ(Fake().contracted.size(), 1u);
    EXPECT_EQ(Fake().contracted[0].second, 1.0f);
    // The jammer's owner is not the local player: no bounty.
    EXPECT_TRUE(Fake().bounties.empty());
    // While the jammed intro plays the strip stays at 1 s.
    sequence_slots_test::Slot(*module, 0).Start(697741, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    // Three frames use up 1.5 s, more than the 1 s left, so an unchanged lifetime shows that it is
    // being renewed.
    Frames(3);
    EXPECT_EQ(s->lifetime, 1.0f);
    EXPECT_EQ(Fake().contracted.size(), 1u);
}

TEST_F(SpikeStripTest, TheLocalJammingRacerIsCreditedForAPoliceStrip)
{
    Racer(4, kCompetitorLocalPlayer, 4);
    PlaceCar(4, 900.0f, 0.0f, 900.0f);
    // The jammer is already live when the strip gets its entity, so the strip is jammed in that
    // same Update, before anything else has triggered it. That is a condition for the bounty.
    Make(WeaponType::Jammer, 4, 70);
    SpikeStripWeapon* s = Armed(WeaponType::CopSpikeStrip, 3);
    EXPECT_EQ(s->jammed, 1);
    EXPECT_EQ(Fake().bounties, (std::vector<uint32_t>{618478}));
    // The jammer of the strip's own side does nothing to a racer's strip laid by racer 1.
    SpikeStripWeapon* own = Lay(WeaponType::RacerSpikeStrip, 1, 0, 61);
    Frame();
    // Only the reply is filled in; the fake has no state for entity 41. The strip then keeps its
    // own transform and still reaches the jammer check.
    Fake().created.back().reply->result = 41;
    Fake().created.back().reply->state = 3;
    Frames(2);
    EXPECT_EQ(own->jammed, 0);
}

TEST_F(SpikeStripTest, AHelicopterStripLandsOnceAndAFallenStripEnds)
{
    SpikeStripWeapon* s = Lay(WeaponType::HelicopterSpikeStrip, 3);
    Frame();
    Answer();
    // Falling at 5 is too fast to count as landed.
    Fake().entities[40].velocity = {0.0f, -5.0f, 0.0f, 0.0f};
    Frame();
    ASSERT_EQ(s->armed, 1);
    EXPECT_EQ(s->landed, 0);
    ResetSounds();
    Fake().entities[40].velocity = {0.0f, -0.05f, 0.0f, 0.0f};
    Frame();
    EXPECT_EQ(s->landed, 1);
    ASSERT_EQ(Fake().landings.size(), 1u);
    EXPECT_EQ(Fake().landings[0].rows[3].x, 10.0f);
    const auto sounds = SoundRequests();
    ASSERT_EQ(sounds.size(), 1u);
    // Cop 3 is not the local player, so the landing sound comes from the other set.
    EXPECT_EQ(sounds[0].first, Sound(602));
    Frames(2);
    EXPECT_EQ(Fake().landings.size(), 1u);
    Fake().entities[40] = Lying(-500.5f);
    // Update copies the entity's matrix before the floor check, so the fall takes effect in the
    // same frame.
    Frame();
    EXPECT_EQ(s->lifetime, 0.0f);
}

TEST_F(SpikeStripTest, AContractMessageTriggersOnlyAStripWithItsEntity)
{
    SpikeStripWeapon* s = Lay();
    // Without an entity the call has no effect at all: neither triggered nor lifetime changes.
    s->Trigger(0.75f);
    EXPECT_EQ(s->triggered, 0);
    EXPECT_EQ(s->lifetime, 20.0f);
    Frame();
    Answer();
    Frame();
    s->Trigger(0.75f);
    EXPECT_EQ(s->triggered, 1);
    EXPECT_EQ(s->lifetime, 0.75f);
    // The first trigger wins; a later, shorter time does not cut the strip's remaining life.
    s->Trigger(0.3f);
    EXPECT_EQ(s->lifetime, 0.75f);
    EXPECT_EQ(Fake().contracted.size(), 1u);
}
} // namespace spike_strip_weapon_test
