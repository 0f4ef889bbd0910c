// The damage rule and its sources (weapon, tracked and wreck hits, peers' messages), attacker
// records, impact records and the classification of car-against-car contacts.
#include "vehicle/vehicle_damage_manager.h"

#include "network/bit_stream.h"
#include "physics/physics_definition.h"
#include "physics/physics_job_set.h"
#include "physics/physics_shape.h"
#include "physics/rigid_body.h"
#include "ui/viewmodels/managers/cutscene_test_stage.h"
#include "vehicle/damage_bar_message.h"
#include "vehicle/facing_boxes_test_support.h"
#include "vehicle/vehicle_physics_test_support.h"
#include "vehicle/vehicle_world_module.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include "network/online_state_seam.h"

namespace vehicle_damage_manager_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;
using KoMathVPU::Vector4Splat;

constexpr Matrix44 kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

// Fixture for the damage rule on a real vehicle world. It starts with eight active competitors but
// no vehicles: a test calls MakeCar for the slots it needs, and the other slots stay valid car
// numbers without a vehicle, which several tests rely on. Damage goes in through Hit or the
// manager's own calls and is read back from the car objects, the manager's public arrays, the
// race-car inbox and Sent.
class VehicleDamageTest : public VehiclePhysicsWorldTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first: what follows writes through gameLogic, which this
        // class does not create itself.
        VehiclePhysicsWorldTest::SetUp();
        raceCarInbox = std::make_unique<RaceCarInbox>();
        // The directory gets a plain pointer while raceCarInbox keeps ownership. With an inbox of
        // its own the fixture can count and decode the messages a wreck posts.
        GetModuleDirectory().SetInboxSlot(InboxSlot::RaceCar, raceCarInbox.get());
        // Competitor i drives car i but has player id 40 + i, so a mix-up of car numbers and
        // player ids shows at once: car 1 must appear as 41 in a message. Everyone starts as a
        // remote player; tests that need an AI or local driver change the type.
        for (int32_t i = 0; i < 8; ++i)
        {
            gameLogic->competitors.records[i].active = 1;
            gameLogic->competitors.records[i].car = i;
            gameLogic->competitors.records[i].player = 40 + i;
            gameLogic->competitors.records[i].type = kCompetitorRemotePlayer;
        }
    }

    VehicleDamageManager& Damage() { return module->damageManager; }
    // Calls the damage rule with the same amount in all four lanes and an all-zero mask, so each
    // lane is divided by the car's toughness. The defaults are mode 3, in which several kinds may
    // wreck, and zone 0, which belongs to neither of the two extra damage values.
    bool Hit(RaceCarPhysicsObject* victim, RaceCarPhysicsObject* attacker, float amount, int32_t kind,
             int32_t mode = 3, uint32_t extraWord = 0, int32_t zone = 0)
    {
        return Damage().ApplyDamage(victim, attacker, Vector4Splat<float>(amount), Vector4Splat<float>(0.0f), kind, mode, extraWord, zone);
    }
    // The damage-bar messages in the network module's outgoing list.
    std::vector<OnPlayerSetDamageBarMessage> Sent() const
    {
        std::vector<OnPlayerSetDamageBarMessage> out;
        // Copies come out in list order, so sent[0] belongs to the earlier of two hits. Being
        // copies, they do not follow later changes to the list.
        for (int32_t i = 0; i < networkInput->outgoingMessages.GetCount(); ++i)
        {
            const auto* m =
                static_cast<const NetworkMessage*>(networkInput->outgoingMessages.GetEntry(i).data);
            // Channel and type are both compared before the downcast, because static_cast checks
            // nothing and the outgoing list may hold other kinds of message.
            if (m->GetChannel() == OnPlayerSetDamageBarMessage::kEntityType &&
                m->GetType() == OnPlayerSetDamageBarMessage::kMessageId)
                out.push_back(*static_cast<const OnPlayerSetDamageBarMessage*>(m));
        }
        return out;
    }

    std::unique_ptr<RaceCarInbox> raceCarInbox;
};

// Reset has to undo a used state, so a few fields are made dirty first; the loop then looks at all
// eight cars, not only the ones touched.
TEST_F(VehicleDamageTest, ResetLeavesNoAttackersAndNeverTimes)
{
    VehicleDamageManager& d = Damage();
    d.lastAttacker[3] = 2;
    d.impactMask = 5;
    d.localPlayerCar = 4;
    d.Reset();
    for (int32_t car = 0; car < 8; ++car)
    {
        EXPECT_EQ(d.lastAttacker[car], -1);
        // This bit pattern is the smallest int64_t. It is compared as unsigned because the literal
        // does not fit the signed type.
        EXPECT_EQ(uint64_t(d.lastAttackTime[car]), 0x8000000000000000ull);
        EXPECT_EQ(d.lastHits[car].kind, -1);
        EXPECT_EQ(d.lastHits[car].attacker, -1);
        // Both out pointers may be null when a caller only wants to know whether there is an
        // attacker.
        EXPECT_FALSE(d.GetLastAttacker(car, nullptr, nullptr));
    }
    EXPECT_EQ(d.impactMask, 0u);
    EXPECT_EQ(d.damageSwitch, 0);
    EXPECT_EQ(d.localPlayerCar, -1);
    EXPECT_EQ(d.spareWord, -1);
    EXPECT_EQ(d.mostRecentlyHit, -1);
}

// Traces the arithmetic of one hit: the step is amount / scale / 100, the scale being 1.0 in a
// masked lane and the car's toughness in the others. Amount 40 with toughness 2 gives 0.4 in lane
// 0 and 0.2 in lane 1.
TEST_F(VehicleDamageTest, DamageGrowsByAHundredthOfTheScaledAmount)
{
    RaceCarPhysicsObject* car = MakeCar(2);
    ASSERT_NE(car, nullptr);
    raceCars->cars[2].toughness = 2.0f;
    // Lane 0 masked: divided by 1.0; the others by the car's damage scale.
    Vector4 mask{};
    // The mask is a bit pattern, not a number. All ones is a NaN when read as a float, so the bits
    // are copied in with memcpy instead of being assigned as a value.
    uint32_t allBits = 0xFFFFFFFFu;
    std::memcpy(&mask.x, &allBits, 4);
    ASSERT_TRUE(Damage().ApplyDamage(car, nullptr, Vector4Splat<float>(40.0f), mask, 3, 3, 0, 1));
    EXPECT_FLOAT_EQ(car->damageLevel.x, 0.4f);
    EXPECT_FLOAT_EQ(car->damageLevel.y, 0.2f);
    // Taken from the masked lane 0: twice its step of 0.4.
    EXPECT_FLOAT_EQ(car->damageExtra.x, 0.8f) << "zone 1 adds twice the step to extra A";
    EXPECT_EQ(car->damageExtra.y, 0.0f);
    EXPECT_EQ(Damage().hitFlags[2], 1);
    EXPECT_EQ(Damage().lastHits[2].kind, 3);
    EXPECT_FLOAT_EQ(Damage().lastHits[2].amount, 40.0f);
    // An accepted hit starts the car's cooldown at half a second; UpdateImpacts counts it down.
    EXPECT_EQ(Damage().cooldown[2].w, 0.5f);
    EXPECT_FALSE(Damage().GetLastAttacker(2, nullptr, nullptr)) << "a world hit names no attacker";

    // Zone 2 goes to extra B; everything stops at 1.
    ASSERT_TRUE(Hit(car, nullptr, 90.0f, 3, 0, 0, 2));
    // Hit passes no mask, so toughness counts in lane 0 as well: 90 / 2 / 100 = 0.45, added to the
    // earlier 0.4. Extra B gets twice that step, 0.9.
    EXPECT_FLOAT_EQ(car->damageLevel.x, 0.85f);
    EXPECT_FLOAT_EQ(car->damageExtra.y, 0.9f);
    ASSERT_TRUE(Hit(car, nullptr, 200.0f, 3, 0, 0, 2));
    // Even a step of 0.5 would take 0.85 and 0.9 past the limit, so both values must end at
    // exactly 1.
    EXPECT_EQ(car->damageLevel.x, 1.0f);
    EXPECT_EQ(car->damageExtra.y, 1.0f);
    EXPECT_EQ(car->driveState, 0u) << "mode 0 never wrecks";
}

// Covers the refusals: an amount of zero or less, a kind 4 hit from a wrecked attacker, and a
// victim that takes no damage. A refused hit returns false and must leave damage, hit flag and
// network untouched.
TEST_F(VehicleDamageTest, HitsThatDoNothing)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    RaceCarPhysicsObject* other = MakeCar(1);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(other, nullptr);
    // The game is put online so that the empty message list at the end means something; offline
    // nothing would be sent even for an accepted hit.
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    EXPECT_FALSE(Hit(car, nullptr, 0.0f, 3)) << "amount 0";
    EXPECT_FALSE(Hit(car, nullptr, -5.0f, 3));
    other->driveState = 2;
    EXPECT_FALSE(Hit(car, other, 30.0f, 4)) << "kind 4 from a wrecked attacker";
    // The attacker is restored so that the next refusal can only come from the victim's
    // damageAllowed.
    other->driveState = 0;
    raceCars->cars[0].damageAllowed = 0;
    EXPECT_FALSE(Hit(car, other, 30.0f, 4)) << "the car takes no damage";
    EXPECT_EQ(car->damageLevel.x, 0.0f);
    EXPECT_EQ(Damage().hitFlags[0], 0);
    EXPECT_TRUE(Sent().empty());
}

// Follows a wreck from start to end: damage adds up over two hits, the car is wrecked when the
// level reaches 1, and only then does one message go to the race-car inbox. The attacker record
// must name the hitting car and the time of the hit.
TEST_F(VehicleDamageTest, TwoHitsOfFiftyWreckAMayWreckCarOnTheSecond)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    RaceCarPhysicsObject* other = MakeCar(1);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(other, nullptr);
    // Competitor 0 is a remote player, and this flag is what lets a kind 4 hit in mode 1 wreck the
    // car; WhoMayWreck shows the same mode wrecking an AI car without it.
    raceCars->cars[0].vulnerableToWrecking = 1;
    // The clock is set by hand and stands still, so both hits carry this time and it can be
    // compared exactly below.
    system->simClock.timeUs = 7000000;
    ASSERT_TRUE(Hit(car, other, 50.0f, 4, 1, 3));
    EXPECT_EQ(car->driveState, 0u);
    EXPECT_EQ(raceCarInbox->GetCount(), 0);
    ASSERT_TRUE(Hit(car, other, 50.0f, 4, 1, 3));
    EXPECT_EQ(car->damageLevel.x, 1.0f);
    EXPECT_EQ(car->driveState, 1u) << "a kind-4 hit wrecks with kind 1";
    ASSERT_EQ(raceCarInbox->GetCount(), 1);
    uint32_t words[6];
    // The size is asserted before the copy, as memcpy would otherwise read or write past one of
    // the two buffers.
    ASSERT_EQ(raceCarInbox->GetEntry(0).size, sizeof words);
    std::memcpy(words, raceCarInbox->GetEntry(0).data, sizeof words);
    EXPECT_EQ(words[0], 24u);
    EXPECT_EQ(words[4], 0u);
    EXPECT_EQ(words[5], 1u);
    int32_t attacker = -1;
    int64_t time = 0;
    ASSERT_TRUE(Damage().GetLastAttacker(0, &attacker, &time));
    EXPECT_EQ(attacker, 1);
    EXPECT_EQ(time, 7000000);
    EXPECT_EQ(Damage().lastHits[0].attacker, 1);
    EXPECT_EQ(Damage().lastHits[0].extraWord, 3u);
}

// Separates taking damage from being wrecked. Each case applies a hit of 100 to an undamaged car,
// and the hit is accepted every time; the table only decides whether a wreck follows and with
// which kind.
TEST_F(VehicleDamageTest, WhoMayWreck)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    RaceCarPhysicsObject* other = MakeCar(1);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(other, nullptr);
    // One row of the wreck rule. The kind of hit chooses the wreck kind: 2 gives 2, 4 and 8 give
    // 1, 5 gives 3, 6 gives 4 and 7 gives 5.
    struct Case
    {
        const char* what;
        int32_t kind;
        int32_t mode;
        bool withAttacker;
        bool selfHit;
        // Written to the race car's own damageLevel, not to the physics object's. A kind 2 hit
        // needs it strictly above 0.9: 0.91 wrecks and 0.9 does not.
        float rating;
        uint32_t competitorType;
        uint32_t wreckKind; // 0: no wreck
    };
    const Case cases[] = {
        {"kind 2, rating 0.91", 2, 3, false, false, 0.91f, kCompetitorRemotePlayer, 2},
        {"kind 2, rating 0.9", 2, 3, false, false, 0.9f, kCompetitorRemotePlayer, 0},
        {"kind 4, AI competitor", 4, 1, true, false, 0.0f, kCompetitorAI, 1},
        {"kind 4, mode 2", 4, 2, true, false, 0.0f, kCompetitorAI, 0},
        {"kind 4, self-hit", 4, 3, true, true, 1.0f, kCompetitorAI, 0},
        {"kind 5 with attacker", 5, 3, true, false, 0.0f, kCompetitorRemotePlayer, 3},
        {"kind 5 without attacker", 5, 3, false, false, 0.0f, kCompetitorRemotePlayer, 0},
        {"kind 6 with attacker", 6, 3, true, false, 0.0f, kCompetitorRemotePlayer, 4},
        {"kind 7 with attacker", 7, 3, true, false, 0.0f, kCompetitorRemotePlayer, 5},
        {"kind 3 world hit", 3, 3, false, false, 1.0f, kCompetitorAI, 0},
        {"kind 8 always", 8, 0, false, false, 0.0f, kCompetitorRemotePlayer, 1},
    };
    for (const Case& c : cases)
    {
        // The cases share one car, so damage, wreck state and impact record are all put back. A
        // car left wrecked by one row would spoil the next.
        car->damageLevel = Vector4Splat<float>(0.0f);
        car->driveState = 0;
        Damage().ClearImpactsOf(0);
        raceCars->cars[0].damageLevel.x = c.rating;
        gameLogic->competitors.records[0].type = c.competitorType;
        // A self-hit passes the victim as its own attacker, and selfHit takes priority over
        // withAttacker.
        RaceCarPhysicsObject* attacker = c.selfHit ? car : c.withAttacker ? other : nullptr;
        ASSERT_TRUE(Hit(car, attacker, 100.0f, c.kind, c.mode)) << c.what;
        EXPECT_EQ(car->driveState, c.wreckKind) << c.what;
        // An attacker is recorded only when another car dealt the hit. A self-hit leaves -1, just
        // like a hit without an attacker.
        EXPECT_EQ(Damage().lastHits[0].attacker, c.withAttacker && !c.selfHit && c.kind >= 4 ? 1 : -1)
            << c.what;
    }
    // Under the pursuit rules the killer-blow flags decide: racer on racer is off at first.
    BustingManager busting;
    PursuitManager pursuit;
    // The same kind 6 hit from the same attacker wrecked the car in the table above. With the
    // pursuit rules on it must not, until the matching killer-blow flag is set.
    pursuit.SetPursuitRulesEnabled(true);
    gameLogic->modes.bustingManager = &busting;
    gameLogic->modes.pursuitManager = &pursuit;
    car->damageLevel = Vector4Splat<float>(0.0f);
    car->driveState = 0;
    ASSERT_TRUE(Hit(car, other, 100.0f, 6, 3));
    EXPECT_EQ(car->driveState, 0u);
    // Only the fourth flag is turned on, which ties that position to racer against racer.
    busting.SetKillerBlowFlags(false, false, false, true);
    car->damageLevel = Vector4Splat<float>(0.0f);
    ASSERT_TRUE(Hit(car, other, 100.0f, 6, 3));
    EXPECT_EQ(car->driveState, 4u) << "racer on racer may wreck now";
    // Both managers live on this test's stack, so the game logic must let go of the pointers
    // before they are destroyed.
    gameLogic->modes.bustingManager = nullptr;
    gameLogic->modes.pursuitManager = nullptr;
}

// Checks what a damage message carries: the car's values after the hit together with the amount,
// kind and word of that single hit.
TEST_F(VehicleDamageTest, OnlineEveryHitIsSentInItsFields)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    RaceCarPhysicsObject* other = MakeCar(1);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(Hit(car, other, 30.0f, 4, 1, 2, 1));
    EXPECT_TRUE(Sent().empty()) << "offline nothing goes out";
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    // The second identical hit brings the level to 0.3 + 0.3 = 0.6. Zone 1 adds 0.6 to extra A
    // each time, so 1.2 is cut to 1.0. The message therefore holds 0.6 and 1.0, but an amount of
    // 30.
    ASSERT_TRUE(Hit(car, other, 30.0f, 4, 1, 2, 1));
    // Without an attacker the message carries -1 in place of a player id.
    ASSERT_TRUE(Hit(car, nullptr, 150.0f, 3, 0, 0, 0));
    const std::vector<OnPlayerSetDamageBarMessage> sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_FLOAT_EQ(sent[0].damage, 0.6f);
    EXPECT_FLOAT_EQ(sent[0].extraA, 1.0f);
    EXPECT_EQ(sent[0].extraB, 0.0f);
    EXPECT_EQ(sent[0].attacker, 41) << "the attacker's player id";
    EXPECT_EQ(sent[0].amount, 30.0f);
    EXPECT_EQ(sent[0].kind, 4);
    EXPECT_EQ(sent[0].extraWord, 2u);
    EXPECT_EQ(sent[0].recipientMask, 0xFF);
    EXPECT_EQ(sent[1].attacker, -1);
    EXPECT_EQ(sent[1].amount, 100.0f) << "the amount is clamped to 0..100";
    // Sending puts the network module's command buffer into its posting state; that flag must be
    // cleared again once the messages are out.
    EXPECT_EQ(networkInput->flags & ModuleCommandBuffer::kPosting, 0);
}

// SetDamageAndNotify ignores small changes, so that tiny differences are neither applied nor sent.
TEST_F(VehicleDamageTest, SetDamageAndNotifyActsOnChangesAboveAHundredth)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    ASSERT_NE(car, nullptr);
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    car->damageLevel = Vector4Splat<float>(0.5f);
    // Lane 0 moves by 0.005, which is below the threshold of 0.01. The other lanes are much
    // further from the current level and still change nothing, so lane 0 alone decides.
    Damage().SetDamageAndNotify(car, Vector4{0.505f, 0.1f, 0.1f, 0.1f});
    EXPECT_EQ(car->damageLevel.y, 0.5f);
    EXPECT_TRUE(Sent().empty());
    // Now lane 0 moves by 0.02, so the change is applied and exactly one message goes out.
    Damage().SetDamageAndNotify(car, Vector4{0.52f, 0.3f, 0.1f, 0.1f});
    EXPECT_EQ(car->damageLevel.x, 0.52f);
    EXPECT_EQ(car->damageExtra.x, 0.52f);
    EXPECT_EQ(car->damageExtra.y, 0.3f);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].damage, 0.52f);
    EXPECT_EQ(sent[0].extraB, 0.52f);
    // No hit stands behind this change, hence -1 for both kind and attacker.
    EXPECT_EQ(sent[0].kind, -1);
    EXPECT_EQ(sent[0].attacker, -1);
}

// Pins the strength of weapon and tracked hits by who hits whom. An AI car hit by another AI car
// takes a quarter of the player value (0.25 becomes 0.0625), while the local player's hits on AI
// cars have amounts of their own.
TEST_F(VehicleDamageTest, WeaponAndTrackedHitAmounts)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(MakeCar(1), nullptr);
    struct Case
    {
        bool weapon;
        // Used by tracked hits only. Between remote players the levels 0, 1 and 2 give 0.2, 0.25
        // and 0.3; for the local player against an AI car they give 0.25, 0.275 and 0.3.
        int32_t level;
        uint32_t victimType;
        uint32_t attackerType;
        float damage;
    };
    const Case cases[] = {
        {true, 0, kCompetitorRemotePlayer, kCompetitorRemotePlayer, 0.25f},
        {true, 0, kCompetitorAI, kCompetitorAI, 0.0625f},
        {true, 0, kCompetitorAI, kCompetitorLocalPlayer, 0.35f},
        {false, 0, kCompetitorRemotePlayer, kCompetitorRemotePlayer, 0.2f},
        {false, 1, kCompetitorRemotePlayer, kCompetitorRemotePlayer, 0.25f},
        {false, 2, kCompetitorRemotePlayer, kCompetitorRemotePlayer, 0.3f},
        {false, 1, kCompetitorAI, kCompetitorAI, 0.0625f},
        {false, 0, kCompetitorAI, kCompetitorLocalPlayer, 0.25f},
        {false, 1, kCompetitorAI, kCompetitorLocalPlayer, 0.275f},
        {false, 2, kCompetitorAI, kCompetitorLocalPlayer, 0.3f},
    };
    for (const Case& c : cases)
    {
        car->damageLevel = Vector4Splat<float>(0.0f);
        // Needed between cases: the record left by a weapon hit would make the manager refuse a
        // following tracked hit.
        Damage().ClearImpactsOf(0);
        gameLogic->competitors.records[0].type = c.victimType;
        gameLogic->competitors.records[1].type = c.attackerType;
        if (c.weapon)
            Damage().WeaponHit(0, 1, 0);
        else
            Damage().TrackedHit(0, 1, c.level);
        EXPECT_FLOAT_EQ(car->damageLevel.x, c.damage) << c.weapon << " level " << c.level;
        EXPECT_EQ(Damage().lastHits[0].kind, c.weapon ? 6 : 5);
        ASSERT_TRUE(Damage().HasImpact(0));
        EXPECT_EQ(Damage().impacts[0].type, c.weapon ? ImpactRecord::kWeapon : ImpactRecord::kTracked);
    }
    Damage().ClearImpactsOf(0);
    // The third argument is a flag here, not a level as in TrackedHit. When set, the hit is
    // reported as kind 7 instead of 6.
    Damage().WeaponHit(0, 1, 1);
    EXPECT_EQ(Damage().lastHits[0].kind, 7) << "the flag makes it kind 7";
}

// A running impact record can block new hits. Hard car hits block weapon and tracked hits, a
// weapon record blocks only tracked ones, and a world record blocks neither.
TEST_F(VehicleDamageTest, HitsRefusedWhileARecordHolds)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    ASSERT_NE(car, nullptr);
    ASSERT_NE(MakeCar(1), nullptr);
    const Vector4 zero{};
    struct Case
    {
        uint32_t active;
        bool weaponRefused;
        bool trackedRefused;
    };
    const Case cases[] = {{ImpactRecord::kCarHitHard, true, true},
                          {ImpactRecord::kCarHitOtherHard, true, true},
                          {ImpactRecord::kWeapon, false, true},
                          {ImpactRecord::kWorld, false, false}};
    for (const Case& c : cases)
        for (bool weapon : {true, false})
        {
            car->damageLevel = Vector4Splat<float>(0.0f);
            Damage().ClearImpactsOf(0);
            // StartImpact creates the record without dealing damage, so a damage level still at 0
            // after the next call proves that the hit was refused.
            ASSERT_TRUE(Damage().StartImpact(c.active, 0, 0, -1, 0, zero, zero, zero));
            if (weapon)
                Damage().WeaponHit(0, 1, 0);
            else
                Damage().TrackedHit(0, 1, 0);
            const bool refused = weapon ? c.weaponRefused : c.trackedRefused;
            EXPECT_EQ(car->damageLevel.x == 0.0f, refused) << c.active << " weapon " << weapon;
            // A refused hit must leave the running record in place; an accepted one replaces it
            // with type 6 for a weapon or 5 for a tracked hit.
            EXPECT_EQ(Damage().impacts[0].type, refused ? c.active : weapon ? 6u : 5u);
        }
    // Not in its normal state: no weapon hit.
    Damage().ClearImpactsOf(0);
    car->damageLevel = Vector4Splat<float>(0.0f);
    // No record is running now, so knockedB alone is the reason for the refusal.
    car->knockedB = 1;
    Damage().WeaponHit(0, 1, 0);
    EXPECT_EQ(car->damageLevel.x, 0.0f);
}

// Wreck works through the damage rule as a hit of kind 8, which wrecks without the damage reaching
// 1: the level ends at 0.99 and the car is wrecked all the same.
TEST_F(VehicleDamageTest, WreckCommandWrecksAnUndamagedCar)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    ASSERT_NE(car, nullptr);
    Damage().Wreck(0, -1);
    EXPECT_EQ(car->driveState, 1u);
    EXPECT_FLOAT_EQ(car->damageLevel.x, 0.99f);
    EXPECT_EQ(Damage().lastHits[0].kind, 8);
    // A wrecked car is left alone.
    car->damageLevel = Vector4Splat<float>(0.0f);
    // The level was set back to 0 but driveState still says wrecked. The second command must
    // return before it adds damage.
    Damage().Wreck(0, -1);
    EXPECT_EQ(car->damageLevel.x, 0.0f);
}

// Turning damage off must end the records of all cars, including car 6, which has no vehicle.
// Turning it on must leave running records alone.
TEST_F(VehicleDamageTest, DamageSwitchOffEndsEveryRecord)
{
    RaceCarPhysicsObject* car = MakeCar(3);
    ASSERT_NE(car, nullptr);
    const Vector4 zero{};
    ASSERT_TRUE(Damage().StartImpact(ImpactRecord::kWorld, 0, 3, -1, 0, zero, zero, zero));
    ASSERT_TRUE(Damage().StartImpact(ImpactRecord::kWorld, 0, 6, -1, 0, zero, zero, zero));
    Damage().SetDamageEnabled(1);
    EXPECT_EQ(car->damageSwitch, 1);
    // One bit per car: bit 3 is 0x08 and bit 6 is 0x40, together 0x48.
    EXPECT_EQ(Damage().impactMask, 0x48u);
    Damage().SetDamageEnabled(0);
    EXPECT_EQ(car->damageSwitch, 0);
    EXPECT_EQ(Damage().impactMask, 0u);
}

// Covers the life of a record: what may replace it, how its time runs out and what its end clears.
// The time steps are binary fractions, so the sums are exact and can be compared with EXPECT_EQ.
TEST_F(VehicleDamageTest, ImpactRecordsLastHalfASecond)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    ASSERT_NE(car, nullptr);
    const Vector4 zero{};
    VehicleDamageManager& d = Damage();
    // Car 5 has no vehicle: its record acts on nothing but still ends on time.
    ASSERT_TRUE(d.StartImpact(ImpactRecord::kCarHit, 4, 5, 0, 2, zero, zero, zero));
    EXPECT_FALSE(d.StartImpact(ImpactRecord::kWorld, 3, 5, -1, 0, zero, zero, zero)) << "busy";
    EXPECT_TRUE(d.StartImpact(ImpactRecord::kCarHitHard, 4, 5, 0, 0, zero, zero, zero)) << "3 replaces";
    // Car 0 has no record of its own. The call fails because car 5, named as the other party, is
    // still in one, so both cars of a contact are looked at.
    EXPECT_FALSE(d.StartImpact(ImpactRecord::kCarHit, 4, 0, 5, 0, zero, zero, zero))
        << "the other car is busy";
    EXPECT_EQ(d.impacts[5].duration.x, 0.5f);
    EXPECT_EQ(d.impacts[5].firstUpdate, 1);
    d.hitFlags[5] = 1;
    d.lastHits[5].kind = 4;
    d.AdvanceImpacts(Vector4Splat<float>(0.125f));
    EXPECT_EQ(d.impacts[5].firstUpdate, 0);
    // 0.125 s of 0.5 s have passed: (0.5 - 0.125) / 0.5 = 0.75.
    EXPECT_EQ(d.impacts[5].RemainingFraction().x, 0.75f);
    d.AdvanceImpacts(Vector4Splat<float>(0.25f));
    ASSERT_TRUE(d.HasImpact(5));
    // The total is now exactly 0.5 s. A record ends when its time equals the duration, not one
    // update later.
    d.AdvanceImpacts(Vector4Splat<float>(0.125f));
    EXPECT_FALSE(d.HasImpact(5));
    // The end of a record also clears the hit flag and the last hit of its car, which were set by
    // hand above. This happens even though car 5 has no vehicle.
    EXPECT_EQ(d.hitFlags[5], 0);
    EXPECT_EQ(d.lastHits[5].kind, -1);
}

// The quadrant is built from the signs of the hit point: bit 0 is set for negative x and bit 1 for
// negative z. The point (-1, 0, -1) therefore gives 3.
TEST_F(VehicleDamageTest, RecordQuadrantFollowsTheCarsFrame)
{
    ASSERT_NE(MakeCar(0), nullptr);
    const Vector4 zero{};
    const Vector4 points[4] = {{1, 0, 1, 0}, {-1, 0, 1, 0}, {1, 0, -1, 0}, {-1, 0, -1, 0}};
    for (uint32_t q = 0; q < 4; ++q)
    {
        Damage().ClearImpactsOf(0);
        ASSERT_TRUE(Damage().StartImpact(ImpactRecord::kWorld, 0, 0, -1, 0, points[q], zero, zero));
        EXPECT_EQ(Damage().impacts[0].quadrant, q);
    }
}

// UpdateImpacts counts the cooldowns down and looks for a car whose hit flag is set and whose last
// attacker is the local player's car.
TEST_F(VehicleDamageTest, CooldownsFallToZeroAndTheLocalPlayersVictimIsFound)
{
    VehicleDamageManager& d = Damage();
    d.cooldown[2] = Vector4Splat<float>(0.5f);
    d.localPlayerCar = 1;
    d.hitFlags[4] = 1;
    d.lastHits[4].attacker = 1;
    d.UpdateImpacts(Vector4Splat<float>(0.25f));
    EXPECT_EQ(d.cooldown[2].x, 0.25f);
    // Car 4 is flagged and names car 1, the local player's, as attacker; that makes it the one
    // reported.
    EXPECT_EQ(d.mostRecentlyHit, 4);
    d.UpdateImpacts(Vector4Splat<float>(0.5f));
    // 0.25 less 0.5 would be negative; the cooldown stops at 0.
    EXPECT_EQ(d.cooldown[2].y, 0.0f);
}

// A peer may only report on its own car. The sender's player id picks the car, so player 42
// changes car 2 and nothing else, whatever the message contains.
TEST_F(VehicleDamageTest, ReceivedMessagesChangeOnlyTheSendersCar)
{
    RaceCarPhysicsObject* sender = MakeCar(2);
    RaceCarPhysicsObject* bystander = MakeCar(3);
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(bystander, nullptr);
    OnlineStateSeam::Game(*network).hasCurrentGame = 1;
    // The local player is competitor 0 with player id 40, the id the messages below name as
    // attacker.
    gameLogic->competitors.localIndex = 0;
    gameLogic->competitors.records[0].type = kCompetitorLocalPlayer;
    SetLocalPlayerCar(0);

    // The channel the vehicle world registers, filled as a received packet fills it.
    ASSERT_TRUE(networkInput->PostCreateChannel("Physics", 5, 1, 4, 512));
    ASSERT_TRUE(
        networkInput->PostRegisterMessageType("OnPlayerSetDamageBarMessage", CreateDamageBarMessage, 5, 0));
    // The two posts above only queue commands. The incoming list of channel 5 exists once they are
    // applied, so this must come before GetIncomingMessages.
    network->messageChannels.ApplyCommands(networkInput->channelCommands);
    RecordList* in = network->messageChannels.GetIncomingMessages(5);
    ASSERT_NE(in, nullptr);
    // Builds a message inside the incoming list and fills in the sender and the target flag by
    // hand, as no packet is decoded here. The parameter hides the car pointer of the same name.
    const auto receive = [in](uint32_t sender) -> OnPlayerSetDamageBarMessage&
    {
        auto* m = static_cast<OnPlayerSetDamageBarMessage*>(CreateDamageBarMessage(*in));
        EXPECT_NE(m, nullptr);
        m->peerSlot = sender;
        m->flags = NetworkMessage::kTargetSet;
        return *m;
    };
    OnPlayerSetDamageBarMessage& bad = receive(42);
    OnPlayerSetDamageBarMessage& good = receive(42);
    // No competitor has player id 77, so this message matches no car.
    OnPlayerSetDamageBarMessage& unknownPlayer = receive(77);
    good.damage = 0.4f;
    good.extraA = 0.2f;
    good.extraB = 0.1f;
    good.wreckState = 3;
    good.attacker = 40;
    good.amount = 12.0f;
    good.kind = 6;
    good.extraWord = 2;
    bad = good;
    // Everything else in this message is acceptable, including its sender; only the wreck state is
    // out of range. The message must then be dropped as a whole, its damage of 0.9 included.
    bad.wreckState = 7;
    bad.damage = 0.9f;
    unknownPlayer = good;
    unknownPlayer.peerSlot = 77; // the copy took the good one's sender
    Damage().ReadDamageMessages();
    // Dropped messages are marked as handled too, so they are not looked at again.
    EXPECT_EQ(bad.handled, 1);
    EXPECT_EQ(good.handled, 1);
    EXPECT_EQ(unknownPlayer.handled, 1);
    EXPECT_EQ(sender->damageLevel.z, 0.4f);
    EXPECT_EQ(sender->damageExtra.x, 0.2f);
    EXPECT_EQ(sender->damageExtra.y, 0.1f);
    EXPECT_EQ(sender->driveState, 3u) << "the bad message (state 7) was dropped";
    EXPECT_EQ(bystander->damageLevel.x, 0.0f);
    EXPECT_EQ(Damage().hitFlags[2], 1);
    EXPECT_EQ(Damage().lastHits[2].kind, 6);
    EXPECT_EQ(Damage().lastHits[2].amount, 12.0f);
    EXPECT_EQ(Damage().lastHits[2].extraWord, 2u);
    // The message named player 40; the manager stores the car number that belongs to that id.
    EXPECT_EQ(Damage().lastHits[2].attacker, 0) << "the local player's race car";
}

// PreStep prepares the manager for a step. Hit flags of cars simulated on this machine are
// cleared, while a remote car's flag stays, and a knocked car is set tumbling with its centre of
// mass offset.
TEST_F(VehicleDamageTest, PreStepClearsLocalHitFlagsAndTumblesKnockedCars)
{
    RaceCarPhysicsObject* car = MakeCar(0);
    ASSERT_NE(car, nullptr);
    gameLogic->competitors.records[0].type = kCompetitorAI;
    SetLocalPlayerCar(6);
    Damage().hitFlags[0] = 1;
    Damage().hitFlags[1] = 1; // remote
    // A stale value, set so that the reset to -1 can be seen.
    Damage().mostRecentlyHit = 3;
    car->knockedA = 1;
    Damage().PreStep(Vector4Splat<float>(1.0f / 60.0f));
    EXPECT_EQ(Damage().hitFlags[0], 0);
    EXPECT_EQ(Damage().hitFlags[1], 1);
    // PreStep picks up the local player's car by itself; the test set it only through
    // SetLocalPlayerCar.
    EXPECT_EQ(Damage().localPlayerCar, 6);
    EXPECT_EQ(Damage().mostRecentlyHit, -1);
    EXPECT_EQ(car->tumbling, 1);
    EXPECT_EQ(car->centreOfMassOffset, 1);
}

// Two cars in the xz plane, forward along their third row.
CarImpactGeometry Cars(const Vector4& victimForward, const Vector4& otherPosition,
                       const Vector4& otherForward, const Vector4& point, float closingMph,
                       float victimSpeed = 0.0f, float otherSpeed = 0.0f)
{
    // Makes a pose from a unit forward vector in the xz plane. The first row is forward turned by
    // a right angle, (f.z, 0, -f.x), so north (0, 0, 1) gives (1, 0, 0) as the sideways axis and
    // the rows stay perpendicular.
    const auto pose = [](const Vector4& f, const Vector4& p)
    {
        Matrix44 m{};
        m.rows[0] = Vector4{f.z, 0, -f.x, 0};
        m.rows[1] = Vector4{0, 1, 0, 0};
        m.rows[2] = f;
        m.rows[3] = p;
        return m;
    };
    CarImpactGeometry g{};
    g.victimPose = pose(victimForward, Vector4{0, 0, 0, 1});
    // Both boxes are 2 wide and 4 long. Cars in line touch when their centres are 4 apart, with
    // the contact at 2, which is where the head-on and rear-end cases put it.
    g.victimHalfExtents = Vector4{1, 1, 2, 0};
    g.victimSpeed = victimSpeed;
    g.otherPose = pose(otherForward, otherPosition);
    g.otherHalfExtents = Vector4{1, 1, 2, 0};
    g.otherSpeed = otherSpeed;
    g.point = point;
    // The closing speed is converted to metres per second, 20 mph becoming about 8.94, while the
    // two cars' own speeds go in unconverted.
    g.closingSpeed = closingMph * 0.44704f;
    return g;
}

// The classification depends only on the geometry passed in, so no world or fixture is needed.
TEST(VehicleDamageClassifyTest, ClassesAndSides)
{
    const Vector4 north{0, 0, 1, 0};
    const Vector4 south{0, 0, -1, 0};
    const Vector4 east{1, 0, 0, 0};
    // The victim stands at the origin facing north in every row. Class 5 is a contact too weak to
    // matter. Side 1 marks the victim as the car that runs into the other, side 3 as the one run
    // into, and 0 means neither. In the parallel scrapes an offset of 0.5 along z decides between
    // 1 and 3, and a lead of 25 mph turns 3 back into 1.
    struct Case
    {
        const char* what;
        CarImpactGeometry g;
        int32_t impactClass;
        int32_t side;
    };
    const Case cases[] = {
        {"head-on at 4 mph", Cars(north, {0, 0, 4, 1}, south, {0, 0, 2, 1}, 4.0f), 5, 0},
        {"head-on at 20 mph", Cars(north, {0, 0, 4, 1}, south, {0, 0, 2, 1}, 20.0f), 4, 0},
        {"head-on, victim far faster", Cars(north, {0, 0, 4, 1}, south, {0, 0, 2, 1}, 20.0f, 40.0f, 10.0f), 4,
         1},
        {"rear-ended softly", Cars(north, {0, 0, -4, 1}, north, {0, 0, -2, 1}, 10.4f), 5, 0},
        {"rear-ended by a faster car", Cars(north, {0, 0, -4, 1}, north, {0, 0, -2, 1}, 30.0f, 10, 20), 1, 3},
        {"rear-ended by a slower car", Cars(north, {0, 0, -4, 1}, north, {0, 0, -2, 1}, 30.0f, 20, 10), 2, 0},
        {"running into a slower car", Cars(north, {0, 0, 4, 1}, north, {0, 0, 2, 1}, 30.0f, 20, 10), 1, 1},
        {"T-bone at 10 mph", Cars(north, {-3, 0, 0, 1}, east, {-1, 0, 0, 1}, 10.0f), 3, 3},
        {"scrape at 8 mph", Cars(north, {-2, 0, 0.5f, 1}, north, {-1, 0, 0, 1}, 8.0f), 5, 0},
        {"parallel scrape at 15 mph, victim ahead",
         Cars(north, {-2, 0, 0.5f, 1}, north, {-1, 0, 0, 1}, 15.0f), 2, 1},
        {"parallel scrape at 15 mph, victim behind",
         Cars(north, {-2, 0, -0.5f, 1}, north, {-1, 0, 0, 1}, 15.0f), 2, 3},
        {"parallel scrape, victim behind, 25 mph faster",
         Cars(north, {-2, 0, -0.5f, 1}, north, {-1, 0, 0, 1}, 15.0f, 30.0f, 5.0f), 2, 1},
        {"centred side by side", Cars(north, {0, 0, 0.5f, 1}, north, {0, 0, 0, 1}, 15.0f), 2, 0},
    };
    for (const Case& c : cases)
    {
        const CarImpactClass r = VehicleDamageManager::ClassifyCarImpact(c.g);
        EXPECT_EQ(r.impactClass, c.impactClass) << c.what;
        EXPECT_EQ(r.side, c.side) << c.what;
    }
}

// Checks the record's small helpers with different values per lane, which shows that the fraction
// is worked out for each lane separately.
TEST(ImpactRecordTest, RemainingFractionAndTypeTests)
{
    ImpactRecord r;
    r.duration = Vector4Splat<float>(0.5f);
    // With a duration of 0.5 the lanes give 1, 0.5, 0 and 0. The last lane has run past the end
    // and is held at 0 instead of becoming -0.5.
    r.elapsed = Vector4{0.0f, 0.25f, 0.5f, 0.75f};
    const Vector4 f = r.RemainingFraction();
    EXPECT_EQ(f.x, 1.0f);
    EXPECT_EQ(f.y, 0.5f);
    EXPECT_EQ(f.z, 0.0f);
    EXPECT_EQ(f.w, 0.0f);
    // Lanes z and w have already reached the duration, yet the record does not count as expired
    // while lane x is still at 0.
    EXPECT_FALSE(r.HasExpired());
    r.elapsed = Vector4Splat<float>(0.5f);
    EXPECT_TRUE(r.HasExpired());
    // Types 1 to 4 are contacts between cars: the odd ones mean the record's car was hit, the even
    // ones that it hit the other. Types 0 and 5 lie just outside that range.
    EXPECT_TRUE(ImpactRecord::WasHit(1) && ImpactRecord::WasHit(3) && !ImpactRecord::WasHit(2));
    EXPECT_TRUE(ImpactRecord::HitOther(2) && ImpactRecord::HitOther(4) && !ImpactRecord::HitOther(3));
    EXPECT_TRUE(ImpactRecord::IsCarAgainstCar(1) && ImpactRecord::IsCarAgainstCar(4));
    EXPECT_FALSE(ImpactRecord::IsCarAgainstCar(0) || ImpactRecord::IsCarAgainstCar(5));
}
// --- The world's queries, on the same cars ---------------------------------------------------------

TEST_F(VehicleDamageTest, FindCarInContactSkipsTrafficAndFallsBackToTheSecondList)
{
    RaceCarPhysicsObject* a = MakeCar(0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(MakeCar(1), nullptr);
    ASSERT_NE(MakeCar(2), nullptr);
    // Race car i has entity id 500 + i, so ids 500 to 502 can be mapped back to cars 0 to 2 and
    // 9000 cannot.
    raceCars->baseEntityId = 500;
    for (int32_t i = 0; i < 3; ++i)
        raceCars->cars[i].active = 1;
    VehicleContactLists& lists = module->contactLists;
    lists.simWorld = &module->simWorld;
    // The tables take their storage from the fixture's arena and must have it before AddPair is
    // called.
    ASSERT_TRUE(lists.Allocate(&worldArena));
    // The contact tables are keyed by entry index in the simulation world, not by car number, so
    // each car is looked up through its slot.
    const auto entry = [&](int32_t car) { return uint32_t(module->simWorld.raceCarSlots[car]); };

    // Only traffic (an id that is no race car) touches car 0.
    VehicleContactRecord* traffic = lists.vehicleTable.AddPair(entry(0), 30);
    ASSERT_NE(traffic, nullptr);
    // AddPair is given only the entry indices. The query compares entity ids, so these are filled
    // in by hand.
    traffic->ownEntityId = 500;
    traffic->otherEntityId = 9000;
    const VehicleContactRecord* first = nullptr;
    const RaceCarContactRecord* second = nullptr;
    EXPECT_EQ(module->FindCarInContact(0, &first, &second), -1);
    EXPECT_FALSE(module->IsCarInContactWithCar(0));
    EXPECT_EQ(first, nullptr);

    // Car 2 in the second list only.
    RaceCarContactRecord* extended = lists.raceCarTable.AddPair(entry(0), entry(2));
    ASSERT_NE(extended, nullptr);
    // Here car 0 is on the other side of the pair. The query must answer with the party that is
    // not car 0, whichever field holds it.
    extended->contact.ownEntityId = 502;
    extended->contact.otherEntityId = 500;
    EXPECT_EQ(module->FindCarInContact(0, &first, &second), 2);
    // The match came from the second list, so only second is set and first keeps its null.
    EXPECT_EQ(second, lists.GetCarExtendedContacts(0));
    EXPECT_EQ(first, nullptr);

    // An inactive car does not count; an active one in the first list wins.
    VehicleContactRecord* car1 = lists.vehicleTable.AddPair(entry(0), entry(1));
    ASSERT_NE(car1, nullptr);
    car1->ownEntityId = 500;
    car1->otherEntityId = 501;
    // With car 1 inactive the first list has no usable entry left, and the search falls through to
    // car 2 in the second list.
    raceCars->cars[1].active = 0;
    EXPECT_EQ(module->FindCarInContact(0), 2);
    raceCars->cars[1].active = 1;
    // Cleared so that a non-null value afterwards must come from the next call, which also shows
    // that either out pointer may be null.
    first = nullptr;
    EXPECT_EQ(module->FindCarInContact(0, &first, nullptr), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->otherEntityId, 501u);
    EXPECT_EQ(module->FindCarInContact(7), -1) << "a car without a vehicle";
}

// The queries must give zeros, not leftovers or a crash, when there is no vehicle, when the body
// is inactive or when the object is null.
TEST_F(VehicleDamageTest, MotionInfoAndVelocitiesOfAbsentOrIdleVehicles)
{
    CarMotionInfo info;
    // The struct is filled with a non-zero pattern first, so any byte the call fails to write
    // would show, the padding included.
    std::memset(&info, 0xAB, sizeof info);
    module->GetCarMotionInfo(&info, 4);
    EXPECT_EQ(info.height, 0.0f) << "zeroed for a car without a vehicle";
    EXPECT_EQ(info.value, 0u);
    EXPECT_EQ(info.pad[1], 0);

    RaceCarPhysicsObject* car = MakeCar(4);
    ASSERT_NE(car, nullptr);
    car->groundProbe.point = Vector4{1, 2, 3, 0};
    car->groundProbe.normal = Vector4{0, 1, 0, 0};
    car->groundProbe.height = 0.75f;
    car->groundProbe.valid = 1;
    car->groundProbe.value = 9;
    // Now the car exists and the same call copies its ground probe, still writing the padding as
    // zero.
    module->GetCarMotionInfo(&info, 4);
    EXPECT_EQ(info.point.z, 3.0f);
    EXPECT_EQ(info.normal.y, 1.0f);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.pad[0], 0);
    EXPECT_EQ(info.value, 9u);

    // Absent traffic keys give zero vectors rather than reading a null vehicle.
    EXPECT_EQ(module->GetTrafficLocalVelocity(12345).x, 0.0f);
    EXPECT_EQ(module->GetTrafficAngularVelocity(12345).y, 0.0f);
    EXPECT_EQ(module->GetTrafficWheelSpin(12345).z, 0.0f);

    RigidBody* body = car->GetMainBody();
    ASSERT_NE(body, nullptr);
    // Only the three spin lanes are replaced; the body keeps its own w lane.
    body->angularVelocity = Vector4{0.0f, 2.0f, 0.0f, body->angularVelocity.w};
    EXPECT_EQ(VehicleWorldModule::GetObjectAngularVelocity(car).y, 2.0f);
    // The stored spin is still 2. Setting bit 0 of the flags is enough for the query to answer
    // zero.
    body->flags = uint8_t(body->flags | 1u);
    EXPECT_EQ(VehicleWorldModule::GetObjectAngularVelocity(car).y, 0.0f) << "inactive body";
    EXPECT_EQ(VehicleWorldModule::GetObjectLocalVelocity(nullptr).x, 0.0f);
}

// The car counts as simulated only when both halves are there: a local player's car number and a
// vehicle in that slot.
TEST_F(VehicleDamageTest, LocalPlayerVehicle)
{
    EXPECT_FALSE(module->IsLocalPlayerCarSimulated());
    SetLocalPlayerCar(3);
    EXPECT_FALSE(module->IsLocalPlayerCarSimulated()) << "no vehicle yet";
    RaceCarPhysicsObject* car = MakeCar(3);
    ASSERT_NE(car, nullptr);
    EXPECT_TRUE(module->IsLocalPlayerCarSimulated());
    EXPECT_EQ(module->GetLocalPlayerVehicle(), car);
}

// The spin of a wheel is its angular velocity projected on its own right axis, so turning about
// other axes does not count. The sum is 4 + 2 - 2 + 0 = 4, and a quarter of it is 1.
TEST(VehicleWorldQueriesTest, AverageWheelSpinIsAQuarterOfTheSum)
{
    alignas(16) static RigidBody bodies[4];
    // Spins about each body's right axis: 4, 2, -2 and 0 (the last about a turned axis).
    const Vector4 axes[4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}};
    // The 9 about y in the first wheel and the 5 about x in the last are at right angles to their
    // wheels' axes and must drop out.
    const Vector4 spins[4] = {{4, 9, 0, 0}, {2, 0, 0, 0}, {0, 0, -2, 0}, {5, 0, 0, 0}};
    std::unique_ptr<TrafficPhysicsObject> traffic = std::make_unique<TrafficPhysicsObject>();
    for (int i = 0; i < 4; ++i)
    {
        bodies[i].axisX = axes[i];
        bodies[i].angularVelocity = spins[i];
        traffic->wheels[i].body = &bodies[i];
    }
    EXPECT_EQ(VehicleWorldModule::GetAverageWheelSpin(traffic.get()).x, 1.0f);
    // The result is spread over all lanes, so the last lane is checked as well as the first.
    EXPECT_EQ(VehicleWorldModule::GetAverageWheelSpin(traffic.get()).w, 1.0f);
    EXPECT_EQ(VehicleWorldModule::GetAverageWheelSpin(nullptr).x, 0.0f);
}
} // namespace vehicle_damage_manager_test

// --- Collisions turned into damage and impact records -------------------------------------------

namespace vehicle_damage_manager_test
{
// Adds two cars with vehicles, car 0 driven by the local player and car 1 by the AI, and contact
// arrays that belong to the test. The collision analyzer is pointed at these arrays, so a test
// writes a contact record, sets its count or mask bit and calls ProcessCollisions without any
// collision detection having run.
class VehicleImpactTest : public VehicleDamageTest
{
protected:
    void SetUp() override
    {
        VehicleDamageTest::SetUp();
        for (int32_t car = 0; car < 2; ++car)
        {
            cars[car] = MakeCar(car);
            ASSERT_NE(cars[car], nullptr);
            cars[car]->chassisHalfExtents = Vector4{1.0f, 0.5f, 2.0f, 0.0f};
            // With toughness 1 a contact of strength 0.3 gives exactly 0.3 damage, which keeps the
            // expected values readable.
            raceCars->cars[car].toughness = 1.0f;
            gameLogic->competitors.records[car].type = kCompetitorLocalPlayer;
        }
        gameLogic->competitors.records[1].type = kCompetitorAI;
        CollisionAnalyzer& a = module->collisionAnalyzer;
        // All eight cars get storage and zero counts, not just the two with vehicles, so the
        // analyzer holds no unset pointer for any of them.
        for (int32_t car = 0; car < 8; ++car)
        {
            a.carCarContacts[car] = {carRecords[car], CollisionAnalyzer::kCarCarCapacity};
            a.carTrafficContacts[car] = {objectRecords[car], CollisionAnalyzer::kCarTrafficCapacity};
            a.carCarCount[car] = a.carTrafficCount[car] = 0;
        }
        a.carWorldContacts = worldRecords;
        // World contacts have one record per car instead of a count; a car's record is valid when
        // its bit is set here.
        a.carWorldMask = 0;
    }
    // The w lane of the main body's force holds the mass. Tests multiply their impulses by it, so
    // the resulting strength does not depend on what the car weighs.
    float Mass(int32_t car) const { return cars[car]->GetMainBody()->force.w; }

    RaceCarPhysicsObject* cars[2] = {};
    CarContactRecord carRecords[8][CollisionAnalyzer::kCarCarCapacity] = {};
    CarContactRecord objectRecords[8][CollisionAnalyzer::kCarTrafficCapacity] = {};
    WorldContactRecord worldRecords[8] = {};
    const Vector4 dt = Vector4Splat<float>(1.0f / 60.0f);
};
} // namespace vehicle_damage_manager_test

using vehicle_damage_manager_test::VehicleImpactTest;

// Contact strength is impulse / mass / divisor, with 2500 for objects and 1000 for the world. The
// damage added is that strength, and the half of the car that was hit takes double the step as
// extra damage.
TEST_F(VehicleImpactTest, ObjectAndWorldContactsBecomeWorldImpactsOfTheirStrength)
{
    CollisionAnalyzer& a = module->collisionAnalyzer;
    // A prop hit with 0.3 of the object divisor: a hit of 30 on the local player's car.
    objectRecords[0][0].ownPoint = Vector4{0.0f, 0.0f, 1.0f, 0.3f * Mass(0) * 2500.0f};
    objectRecords[0][0].otherParty = CarContactRecord::kNoParty;
    a.carTrafficCount[0] = 1;
    Damage().ProcessCollisions(dt);
    EXPECT_NEAR(cars[0]->damageLevel.x, 0.3f, 1e-5f);
    ASSERT_TRUE(Damage().HasImpact(0));
    EXPECT_EQ(Damage().impacts[0].type, uint32_t(ImpactRecord::kWorld));
    // The contact lies at z = +1, in front of the centre: 2 * 0.3 = 0.6 goes to extra A.
    EXPECT_NEAR(cars[0]->damageExtra.x, 0.6f, 1e-5f) << "a hit on the front half deforms the front";

    // While the record runs no other world impact lands; after 0.5 s one does.
    a.carTrafficCount[0] = 0;
    a.carWorldMask = 1u;
    worldRecords[0].point = Vector4{0.0f, 0.0f, -1.0f, 0.0f};
    worldRecords[0].normal = Vector4{0.0f, 0.0f, 1.0f, 0.2f * Mass(0) * 1000.0f};
    // The world contact has a strength of 0.2, but the record from the object hit is still
    // running, so the damage stays at 0.3.
    Damage().ProcessCollisions(dt);
    EXPECT_NEAR(cars[0]->damageLevel.x, 0.3f, 1e-5f);
    // Thirty steps of 1/60 s make up the record's 0.5 s.
    for (int32_t i = 0; i < 30; ++i)
        Damage().AdvanceImpacts(dt);
    EXPECT_FALSE(Damage().HasImpact(0)) << "every record lasts 0.5 s";
    worldRecords[0].secondPoint = Vector4{0.5f, -0.25f, -1.5f, 0.0f};
    Damage().ProcessCollisions(dt);
    // The same contact now lands: 0.3 + 0.2 = 0.5. Its z is -1, so 2 * 0.2 = 0.4 goes to extra B.
    EXPECT_NEAR(cars[0]->damageLevel.x, 0.5f, 1e-5f);
    EXPECT_NEAR(cars[0]->damageExtra.y, 0.4f, 1e-5f) << "and one on the rear half the rear";
    // The world impact's record carries the contact's two points and its normal.
    ASSERT_TRUE(Damage().HasImpact(0));
    const ImpactRecord& r = Damage().impacts[0];
    EXPECT_EQ(r.type, uint32_t(ImpactRecord::kWorld));
    EXPECT_EQ(r.car, 0);
    EXPECT_EQ(r.otherCar, -1);
    EXPECT_EQ(r.extraWord, 0u);
    // The vectors must arrive unchanged in all four lanes, including the impulse stored in the
    // normal's w.
    const float expected[3][4] = {{0.0f, 0.0f, -1.0f, 0.0f},
                                  {0.5f, -0.25f, -1.5f, 0.0f},
                                  {0.0f, 0.0f, 1.0f, 0.2f * Mass(0) * 1000.0f}};
    const Vector4* got[3] = {&r.hitPoint, &r.secondPoint, &r.impactVector};
    for (int v = 0; v < 3; ++v)
    {
        EXPECT_EQ(got[v]->x, expected[v][0]) << v;
        EXPECT_EQ(got[v]->y, expected[v][1]) << v;
        EXPECT_EQ(got[v]->z, expected[v][2]) << v;
        EXPECT_EQ(got[v]->w, expected[v][3]) << v;
    }
}

// An AI car's collision damage is cut to a quarter, 0.8 becoming 0.2, unless the local player's
// car was its recent attacker.
TEST_F(VehicleImpactTest, AnAiCarTakesAQuarterUnlessThePlayerJustHitIt)
{
    Damage().localPlayerCar = 0;
    Damage().WorldImpact(1, 1, 0.8f, Vector4{}, Vector4{}, Vector4{});
    EXPECT_NEAR(cars[1]->damageLevel.x, 0.2f, 1e-5f);
    // Ends the running record; otherwise it would block the next world impact.
    Damage().EndImpact(1);
    Damage().lastAttacker[1] = 0;
    // The attack is one second old and still counts as recent, so the full 0.4 is added: 0.2 + 0.4
    // = 0.6.
    Damage().lastAttackTime[1] = int64_t(system->simClock.timeUs) - 1000000;
    Damage().WorldImpact(1, 1, 0.4f, Vector4{}, Vector4{}, Vector4{});
    EXPECT_NEAR(cars[1]->damageLevel.x, 0.6f, 1e-5f) << "the player's hit 1 s ago keeps its weight";
    Damage().EndImpact(1);
    Damage().lastAttackTime[1] = VehicleDamageManager::kNever;
    Damage().WorldImpact(1, 1, 0.4f, Vector4{}, Vector4{}, Vector4{});
    // With no recent attack the quarter applies again: 0.6 + 0.4 / 4 = 0.7. Car 0 is still named
    // as attacker, so the time alone makes the difference.
    EXPECT_NEAR(cars[1]->damageLevel.x, 0.7f, 1e-5f) << "never is not recent";
}

TEST_F(VehicleImpactTest, ARearShuntHurtsAndTeamMatesTouchAtHalfStrengthWithoutWrecking)
{
    // Car 1 runs into the back of car 0 at 30 mph.
    cars[1]->GetMainBody()->position = Vector4{0.0f, 0.0f, -4.0f, 0.0f};
    cars[1]->signedSpeedMph = Vector4Splat<float>(30.0f);
    CarContactRecord& c = carRecords[0][0];
    // Car contacts use a divisor of 1500, so this impulse has a strength of 0.8. The point at z =
    // -2 is the rear end of the chassis box.
    c.ownPoint = Vector4{0.0f, 0.0f, -2.0f, 0.8f * Mass(0) * 1500.0f};
    // The w lane of the normal is the closing speed in metres per second, here 30 mph.
    c.normal = Vector4{0.0f, 0.0f, -1.0f, 30.0f * 0.44704f};
    c.otherParty = 1;
    module->collisionAnalyzer.carCarCount[0] = 1;
    // Car 1 becomes a player so that the reduced amounts for AI drivers play no part in the
    // numbers.
    gameLogic->competitors.records[1].type = kCompetitorLocalPlayer;

    Damage().ProcessCollisions(dt);
    EXPECT_NEAR(cars[0]->damageLevel.x, 0.8f, 1e-5f);
    EXPECT_EQ(Damage().impacts[0].type, uint32_t(ImpactRecord::kCarHit));
    EXPECT_EQ(Damage().impacts[0].otherCar, 1);
    EXPECT_EQ(Damage().lastHits[0].kind, 4);

    Damage().EndImpact(0);
    cars[0]->damageLevel = Vector4Splat<float>(0.0f);
    // With the same contact and both cars in team 2, the strength is halved to 0.4 and the contact
    // is recorded as a world impact, not as a car hit.
    gameLogic->competitors.records[0].team = gameLogic->competitors.records[1].team = 2;
    Damage().ProcessCollisions(dt);
    EXPECT_NEAR(cars[0]->damageLevel.x, 0.4f, 1e-5f) << "half strength";
    EXPECT_EQ(Damage().impacts[0].type, uint32_t(ImpactRecord::kWorld)) << "side 3 became 4";
}

TEST_F(VehicleImpactTest, LongContactIsSustainedAndRemoteOrCutsceneCarsTakeNothing)
{
    // Car 1 alongside on the right, rubbing door to door.
    cars[1]->GetMainBody()->position = Vector4{2.0f, 0.0f, 0.0f, 0.0f};
    CarContactRecord& c = carRecords[0][0];
    c.ownPoint = Vector4{1.0f, 0.0f, 0.0f, 0.5f * Mass(0) * 1500.0f};
    c.otherParty = 1;
    module->collisionAnalyzer.carCarCount[0] = 1;
    // Just below the limit: one more step gives 0.49 + 1/60, about 0.507 s, which is over half a
    // second.
    Damage().contactTime[0] = Vector4Splat<float>(0.49f);
    Damage().ProcessCollisions(dt);
    // Parallel cars touching slowly: no car impact, but over 0.5 s of contact a sustained one.
    ASSERT_TRUE(Damage().HasImpact(0));
    // A sustained contact is reported as kind 3, unlike the kind 4 of a real car impact.
    EXPECT_EQ(Damage().lastHits[0].kind, 3);
    EXPECT_NEAR(cars[0]->damageLevel.x, 0.5f, 1e-5f);
    EXPECT_EQ(Damage().contactTime[0].x, 0.0f) << "the accumulator starts again";

    Damage().EndImpact(0);
    cars[0]->damageLevel = Vector4Splat<float>(0.0f);
    // The contact and its long duration are set up again, so without the cutscene this update
    // would deal damage just as the first one did.
    Damage().contactTime[0] = Vector4Splat<float>(0.49f);
    DovViewModels::CutsceneScene scene;
    DovViewModels::CutsceneTestStage::Play(gameLogic->cutscenes, &scene);
    Damage().UpdateImpacts(dt);
    EXPECT_EQ(cars[0]->damageLevel.x, 0.0f) << "no collision damage in a cutscene";
    DovViewModels::CutsceneTestStage::Stop(gameLogic->cutscenes);
    // The cutscene has been stopped, so from here on only the driver's type can keep the damage
    // away.
    gameLogic->competitors.records[0].type = kCompetitorRemotePlayer;
    Damage().UpdateImpacts(dt);
    EXPECT_EQ(cars[0]->damageLevel.x, 0.0f) << "a remote player's car is its owner's to damage";
}

// While a record runs, AdvanceImpacts sets the car's angularShare from the remaining fraction.
// After 0.1 s of 0.5 s the fraction is 0.8, and an ordinary record takes half of it, 0.4.
TEST_F(VehicleImpactTest, RecordsSteerTheCarAndOneWithoutItsOtherCarStillEnds)
{
    ASSERT_TRUE(Damage().StartImpact(ImpactRecord::kCarHit, 4, 0, 1, 0, Vector4{}, Vector4{}, Vector4{}));
    Damage().AdvanceImpacts(Vector4Splat<float>(0.1f));
    EXPECT_NEAR(cars[0]->angularShare.x, (1.0f - 0.2f) * 0.5f, 1e-5f);
    Damage().EndImpact(0);

    ASSERT_TRUE(Damage().StartImpact(ImpactRecord::kCarHitHard, 4, 0, 1, 0, Vector4{}, Vector4{}, Vector4{}));
    // A hard hit on a car with a pending wreck takes the whole 0.8 instead of half.
    cars[0]->wreckPending = 1;
    Damage().AdvanceImpacts(Vector4Splat<float>(0.1f));
    EXPECT_EQ(cars[0]->knockedA, 1) << "the first update of a hard hit knocks the car";
    EXPECT_EQ(Damage().impacts[0].knocked, 1);
    EXPECT_NEAR(cars[0]->angularShare.x, 0.8f, 1e-5f);
    Damage().EndImpact(0);
    // The flag is cleared by hand so that the next knock would be visible.
    cars[0]->knockedA = 0;

    // Only a hard hit on a car about to be wrecked takes the full share: a hard hit alone or a
    // light one on a wreck takes half.
    struct ShareCase
    {
        uint32_t type;
        uint8_t wreckPending;
        float share;
    };
    for (const ShareCase& c : {ShareCase{ImpactRecord::kCarHitHard, 0, 0.4f}, ShareCase{ImpactRecord::kCarHit, 1, 0.4f}})
    {
        ASSERT_TRUE(Damage().StartImpact(c.type, 4, 0, 1, 0, Vector4{}, Vector4{}, Vector4{}));
        cars[0]->wreckPending = c.wreckPending;
        Damage().AdvanceImpacts(Vector4Splat<float>(0.1f));
        EXPECT_NEAR(cars[0]->angularShare.x, c.share, 1e-5f) << c.type << " " << int(c.wreckPending);
        Damage().EndImpact(0);
        cars[0]->knockedA = 0;
    }
    cars[0]->wreckPending = 0;

    ASSERT_TRUE(Damage().StartImpact(ImpactRecord::kCarHit, 4, 0, 1, 0, Vector4{}, Vector4{}, Vector4{}));
    // Zeroed so that any write by the next update would show.
    cars[0]->angularShare = Vector4Splat<float>(0.0f);
    // The other car's vehicle disappears while the record still names it. The update must cope
    // with the missing car and keep counting the time.
    module->simWorld.RemoveRaceCarVehicle(1);
    Damage().AdvanceImpacts(Vector4Splat<float>(0.1f));
    EXPECT_EQ(cars[0]->angularShare.x, 0.0f) << "no other car: the record stops acting";
    // Four more steps of 0.1 s bring the total to 0.5 s.
    for (int32_t i = 0; i < 4; ++i)
        Damage().AdvanceImpacts(Vector4Splat<float>(0.1f));
    EXPECT_FALSE(Damage().HasImpact(0)) << "but still ends after 0.5 s";
}

// ShoveTraffic acts only when the traffic car is light enough and the race car is closing on it;
// each of the two conditions is broken once below.
TEST_F(VehicleImpactTest, ALightTrafficCarIsShovedAlongTheRaceCarsHeading)
{
    TrafficPhysicsObject traffic;
    RigidBody body;
    body.Reset();
    body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 4.0f});
    // The smallest usable traffic car: one body, which is also its main body.
    traffic.bodies[0] = &body;
    traffic.bodyCount = 1;
    traffic.mainBodyIndex = 0;
    RigidBody* r = cars[0]->GetMainBody();
    r->SetLinearVelocity(Vector4{0.0f, 0.0f, 20.0f, 0.0f});
    // Speed is kept apart from the body's velocity and is not updated here, so it is set to match:
    // 20 m/s is about 44.7 mph.
    cars[0]->signedSpeedMph = Vector4Splat<float>(20.0f / 0.44704f);
    VehicleDamageManager::ShoveTraffic(*cars[0], traffic);
    // k = 400 / 10000; added 10k less the relative -20 along forward.
    EXPECT_NEAR(body.linearVelocity.z, 10.0f * 0.04f + 20.0f, 1e-4f);
    // Brought back to rest so that the next check starts from the same closing speed and only the
    // mass differs.
    body.SetLinearVelocity(Vector4{});
    body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 5.0f});
    VehicleDamageManager::ShoveTraffic(*cars[0], traffic);
    EXPECT_EQ(body.linearVelocity.z, 0.0f) << "a heavier one is left alone";
    body.SetMass(Vector4{0.0f, 0.0f, 0.0f, 4.0f});
    // Both now move at 20 along the heading, so the relative speed is zero and nothing is added.
    body.SetLinearVelocity(Vector4{0.0f, 0.0f, 20.0f, 0.0f});
    VehicleDamageManager::ShoveTraffic(*cars[0], traffic);
    EXPECT_EQ(body.linearVelocity.z, 20.0f) << "one keeping pace is not closed on";
}

// The impact update shoves the light traffic a race car's contacts name, and only traffic.
TEST_F(VehicleImpactTest, TheImpactUpdateShovesTheTrafficTheRaceCarsTouch)
{
    VehicleContactLists& lists = module->contactLists;
    lists.simWorld = &module->simWorld;
    ASSERT_TRUE(lists.Allocate(&worldArena));
    raceCars->baseEntityId = 500;

    TrafficPhysicsObject traffic, parked;
    RigidBody body, parkedBody;
    // Both bodies have the light mass from the test above, so weight cannot be the reason why one
    // of them is not moved.
    for (RigidBody* b : {&body, &parkedBody})
    {
        b->Reset();
        b->SetMass(Vector4{0.0f, 0.0f, 0.0f, 4.0f});
    }
    traffic.bodies[0] = &body;
    parked.bodies[0] = &parkedBody;
    traffic.bodyCount = parked.bodyCount = 1;
    traffic.mainBodyIndex = parked.mainBodyIndex = 0;
    VehicleSimWorld& sim = module->simWorld;
    ASSERT_NE(sim.entries, nullptr);
    // Entries 44 and 45: a traffic car (entity 3001) and an entry of another kind (entity 3002).
    const VehicleEntry savedA = sim.entries[44], savedB = sim.entries[45];
    const int32_t savedIdA = sim.entryIds[44], savedIdB = sim.entryIds[45];
    sim.entries[44] = {1, VehicleSimWorld::kKindTraffic, &traffic};
    sim.entryIds[44] = 3001;
    // The kind is the only real difference between the two entries, and it must be what excludes
    // this one.
    sim.entries[45] = {1, VehicleSimWorld::kKindTraffic + 1, &parked};
    sim.entryIds[45] = 3002;
    // Both ids are registered as traffic in the entity type table, so that table alone would let
    // both through.
    GetEntityTypeTable().Set(3001, kTrafficEntityType);
    GetEntityTypeTable().Set(3002, kTrafficEntityType);

    const auto entry = [&](int32_t car) { return uint32_t(sim.raceCarSlots[car]); };
    VehicleContactRecord* hit = lists.vehicleTable.AddPair(entry(0), 44);
    ASSERT_NE(hit, nullptr);
    hit->ownEntityId = 500;
    hit->otherEntityId = 3001;
    VehicleContactRecord* other = lists.vehicleTable.AddPair(entry(0), 45);
    ASSERT_NE(other, nullptr);
    other->ownEntityId = 500;
    other->otherEntityId = 3002;

    cars[0]->GetMainBody()->SetLinearVelocity(Vector4{0.0f, 0.0f, 20.0f, 0.0f});
    cars[0]->signedSpeedMph = Vector4Splat<float>(20.0f / 0.44704f);
    // Runs the whole update instead of calling ShoveTraffic directly: the contact list leads to
    // the entry, the entry to the traffic object. The expected 20.4 is the same as in the direct
    // call.
    Damage().UpdateImpacts(dt);
    EXPECT_NEAR(body.linearVelocity.z, 10.0f * 0.04f + 20.0f, 1e-4f) << "the traffic car it drives into";
    EXPECT_EQ(parkedBody.linearVelocity.z, 0.0f) << "an entry that is not traffic";

    sim.entries[44] = savedA;
    sim.entries[45] = savedB;
    sim.entryIds[44] = savedIdA;
    sim.entryIds[45] = savedIdB;
    // The type table is reached through a global accessor, so the entries are cleared again for
    // later tests.
    GetEntityTypeTable().Set(3001, 0);
    GetEntityTypeTable().Set(3002, 0);
}

// The direction has a dead band: at speeds up to and including 0.5 either way the car counts as
// standing, and beyond that the sign is returned. 0.5 gives 0 and 0.6 gives 1.
TEST_F(VehicleImpactTest, TheTravelDirectionIsZeroAtRestAndTheEmittersAreTheSimWorldsEight)
{
    const struct
    {
        float lanes;
        int32_t expected;
    } cases[] = {{0.0f, 0}, {0.5f, 0}, {-0.5f, 0}, {0.6f, 1}, {-0.6f, -1}, {30.0f, 1}, {-12.0f, -1}};
    for (const auto& c : cases)
    {
        cars[0]->signedSpeedMph = Vector4Splat<float>(c.lanes);
        EXPECT_EQ(module->GetCarTravelDirection(0), c.expected) << c.lanes;
    }
    EXPECT_EQ(module->GetCarTravelDirection(5), 0) << "no vehicle";
    EXPECT_EQ(module->GetVehicleEmitters(), &module->simWorld.vehicleEmitters[0]);
    EXPECT_EQ(module->GetVehicleEmitter(7), &module->simWorld.vehicleEmitters[7]);
    // Valid indices are 0 to 7; one past the end and a negative one both give null.
    EXPECT_EQ(module->GetVehicleEmitter(8), nullptr);
    EXPECT_EQ(module->GetVehicleEmitter(-1), nullptr);
}

TEST_F(VehicleImpactTest, AWeaponHitSpinsTheCarTheWayItTurnsAndLeavesItsCentreOfMassOnPath)
{
    RigidBody* body = cars[0]->GetMainBody();
    // The car already turns in the negative direction. The weapon's spin has to add to that and
    // not work against it.
    body->SetAngularVelocity(Vector4{0.0f, -0.5f, 0.0f, 0.0f});
    // The centre of mass is moved one unit ahead of the body's origin. Any spin about the origin
    // would then push it sideways, which the last check would notice.
    body->centreOfMass = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    Damage().WeaponHit(0, 1, 0);
    ASSERT_TRUE(Damage().HasImpact(0));
    EXPECT_EQ(Damage().impacts[0].type, uint32_t(ImpactRecord::kWeapon));
    // The sign follows the existing rotation, so kWeaponSpin is subtracted from -0.5.
    EXPECT_NEAR(body->angularVelocity.y, -0.5f - VehicleDamageManager::kWeaponSpin, 1e-6f);
    EXPECT_EQ(body->linearVelocity.x, 0.0f);
    EXPECT_NEAR(body->GetPointVelocity(body->GetWorldCentreOfMass()).x, 0.0f, 1e-6f)
        << "the centre of mass does not start to move";
}

namespace weapon_yaw_test
{
// RoutePoint receives no test data through its arguments, so the route and the answer are passed
// in through these two globals.
Vector4 g_route;
bool g_hasRoute = false;
// Stands in for the lookup of a driver's route. It ignores the car number, and returning false
// means that there is no route.
bool RoutePoint(int32_t, Vector4& out)
{
    out = g_route;
    return g_hasRoute;
}
} // namespace weapon_yaw_test

// After a weapon hit the car turns towards the direction its driver's route leaves the node in,
// wherever the car stands; once it faces that way its yaw is calmed instead.
TEST_F(VehicleImpactTest, AWeaponHitTurnsTheCarTowardsItsRoutesDirection)
{
    using weapon_yaw_test::g_route;
    Damage().getDriverRoutePoint = &weapon_yaw_test::RoutePoint;
    RigidBody* body = cars[0]->GetMainBody();
    // Far from the origin on purpose. If the route vector were taken for a position, the way from
    // (100, 100) to (1, 0) would lie behind the car to the left, and the first case would turn the
    // wrong way.
    body->position = Vector4{100.0f, 0.0f, 100.0f, 1.0f};
    // The record is made by hand and given straight to ApplyMotionEffect, so no running time or
    // manager state affects the result.
    ImpactRecord r;
    r.Reset();
    r.type = ImpactRecord::kWeapon;
    r.car = 0;
    const struct
    {
        Vector4 route;
        bool hasRoute;
        float yawRate;
        // Turning adds 4 per second, so 4/60 in one step, with the sign of the side the route lies
        // on. Once the car faces the route the yaw rate is halved each step, 0.5 becoming 0.25.
        float expected;
    } cases[] = {
        {{1.0f, 0.0f, 0.0f, 1.0f}, true, 0.0f, 4.0f / 60.0f},    // to the right of +z: turn right
        {{-1.0f, 0.0f, 0.0f, -1.0f}, true, 0.0f, -4.0f / 60.0f}, // to the left
        {{0.0f, 0.0f, 1.0f, 0.0f}, true, 0.5f, 0.25f},           // facing it: halved
        {{1.0f, 0.0f, 0.0f, 1.0f}, false, 0.5f, 0.5f},           // no route: left alone
    };
    for (const auto& c : cases)
    {
        g_route = c.route;
        weapon_yaw_test::g_hasRoute = c.hasRoute;
        body->SetAngularVelocity(Vector4{0.0f, c.yawRate, 0.0f, 0.0f});
        Damage().ApplyMotionEffect(r, *cars[0], dt);
        EXPECT_NEAR(body->angularVelocity.y, c.expected, 1e-5f) << c.route.x << " " << c.route.z;
    }
    // The hook is removed so that the manager does not go on using the test's function.
    Damage().getDriverRoutePoint = nullptr;
}

TEST_F(VehicleImpactTest, ATumblingTrafficCarTurnsAboutItsTumbleHeight)
{
    TrafficPhysicsObject traffic;
    RigidBody body;
    body.Reset();
    traffic.bodies[0] = &body;
    traffic.bodyCount = 1;
    traffic.mainBodyIndex = 0;
    uint8_t definitionBytes[64] = {};
    const float height = -0.4f;
    // The tumble height is a float at byte 32 of the definition. The block is a plain byte array
    // here, so the value is copied in bytewise.
    std::memcpy(definitionBytes + 32, &height, sizeof height);
    traffic.definition = definitionBytes;
    traffic.tumble = 1;
    VehicleDamageManager::SetTumbleCentreOfMass(traffic);
    EXPECT_EQ(body.centreOfMass.y, -0.4f);
    traffic.tumble = 0;
    VehicleDamageManager::SetTumbleCentreOfMass(traffic);
    // When the tumble ends the height must go back to 0, not stay at the last value.
    EXPECT_EQ(body.centreOfMass.y, 0.0f);
    traffic.tumble = 1;
    // Tumble is set as well, so only the parked flag can keep the centre of mass at 0.
    traffic.parked = 1;
    VehicleDamageManager::SetTumbleCentreOfMass(traffic);
    EXPECT_EQ(body.centreOfMass.y, 0.0f) << "a parked car is left alone";
}

// The extrapolation's view of the cars: a slot without a vehicle answers nothing and moves nothing.
TEST_F(VehicleImpactTest, TheExtrapolationWorldSeesOnlyCarsWithAVehicle)
{
    raceCars->cars[1].owner = 1;
    // Slot 5 has an owner but no vehicle, which is the case that must still be answered as not
    // owned.
    raceCars->cars[5].owner = 5;
    // The extrapolation sees the world only through this table of functions. The separation part
    // has a context of its own, so each call must be given the one that belongs to it.
    const ExtrapolationWorld world = MakeExtrapolationWorld(*module);
    const SeparationCars& sep = world.separation;
    EXPECT_EQ(world.vehicle(world.context, 1), cars[1]);
    EXPECT_TRUE(sep.isOwned(sep.context, 1));
    // Copied before the move, because sep.move changes the body's position directly and the result
    // is compared with the start.
    const Vector4 at = cars[1]->GetMainBody()->position;
    const Vector4 seen = sep.mainBodyPosition(sep.context, 1);
    EXPECT_EQ(seen.x, at.x);
    EXPECT_EQ(seen.z, at.z);
    sep.move(sep.context, 1, Vector4{1.0f, -2.0f, 0.5f, 0.0f});
    EXPECT_EQ(cars[1]->GetMainBody()->position.x, at.x + 1.0f);
    EXPECT_EQ(cars[1]->GetMainBody()->position.y, at.y - 2.0f);
    EXPECT_EQ(cars[1]->GetMainBody()->position.z, at.z + 0.5f);

    // A remote player's car is extrapolated, except while a running cutscene plays its driver.
    gameLogic->competitors.records[1].type = kCompetitorRemotePlayer;
    EXPECT_TRUE(world.isRemoteCar(world.context, 1));
    DovViewModels::CutsceneScene scene;
    DovViewModels::CutsceneTestStage::Play(gameLogic->cutscenes, &scene);
    DovViewModels::CutsceneTestStage::AddActor(gameLogic->cutscenes, 0, 17, 0, KoMathVPU::Matrix44{});
    EXPECT_TRUE(world.isRemoteCar(world.context, 1)) << "the scene plays another competitor";
    // The actor's third value is the competitor: 0 left car 1 remote, and 1 makes it belong to the
    // scene.
    DovViewModels::CutsceneTestStage::AddActor(gameLogic->cutscenes, 1, 17, 1, KoMathVPU::Matrix44{});
    EXPECT_FALSE(world.isRemoteCar(world.context, 1)) << "the scene holds this car";
    DovViewModels::CutsceneTestStage::Stop(gameLogic->cutscenes);
    EXPECT_TRUE(world.isRemoteCar(world.context, 1));
    gameLogic->competitors.records[1].type = kCompetitorAI;
    EXPECT_FALSE(world.isRemoteCar(world.context, 1)) << "an AI car is this machine's own";

    for (const int32_t slot : {2, 5, 7})
    {
        EXPECT_EQ(world.vehicle(world.context, slot), nullptr) << slot;
        EXPECT_FALSE(sep.isOwned(sep.context, slot)) << slot << ": an owner without a vehicle";
        EXPECT_FALSE(sep.hasCountdown(sep.context, slot)) << slot;
        const Vector4 none = sep.mainBodyPosition(sep.context, slot);
        EXPECT_EQ(none.x + none.y + none.z + none.w, 0.0f) << slot;
        const SeparationBox box = sep.box(sep.context, slot);
        EXPECT_EQ(box.halfExtents.x + box.halfExtents.y + box.halfExtents.z, 0.0f) << slot;
        // Nothing to compare afterwards: the call itself must cope with a slot that has no
        // vehicle.
        sep.move(sep.context, slot, Vector4{1.0f, 1.0f, 1.0f, 0.0f});
    }
}

// The extrapolation over the vehicle world's own race cars and island manager.
TEST_F(VehicleImpactTest, ARemoteCarIsSteppedAndCorrectedInTheVehicleWorld)
{
    gameLogic->competitors.records[1].type = kCompetitorRemotePlayer;
    raceCars->cars[1].owner = 1;
    alignas(128) static uint8_t scratch[4096];
    // The private step works in this buffer, so it has to be set before Update; it is static and
    // aligned to 128 bytes.
    module->scratchBuffer = scratch;
    NetworkExtrapolator& x = module->extrapolator;
    x.SetClock(&system->simClock);
    system->simClock.timeUs = 5000000;
    x.RegisterCar(1, *cars[1]);
    const ExtrapolationWorld world = MakeExtrapolationWorld(*module);
    EXPECT_TRUE(x.IsCarExtrapolated(world, 1));
    EXPECT_FALSE(x.IsCarExtrapolated(world, 0)) << "the local player's car";
    // A full state two steps old, 1 m ahead of the car.
    RaceCarPhysicsState s = x.simulated[1];
    // 2 * 16666 microseconds is two steps of a 60 Hz clock.
    s.time = system->simClock.timeUs - 2 * 16666;
    s.transform.rows[3].z += 1.0f;
    // The state is put in both as the last received and as the current simulated one, so the two
    // agree when Update starts.
    x.simulated[1] = x.received[1] = s;
    x.Update(world);
    // Two steps of delay allow for rounding to between one and three iterations; none at all would
    // mean that the car was not stepped.
    EXPECT_GE(x.lastPhysicsIterations, 1);
    EXPECT_LE(x.lastPhysicsIterations, 3);
    EXPECT_TRUE(std::isfinite(cars[1]->GetMainBody()->position.z));
    module->scratchBuffer = nullptr;
    x.SetClock(nullptr);
}

namespace vehicle_world_step_contacts_test
{
// One upward contact per hull and mesh, between the bodies the collide job hands over.
int32_t GroundUnder(const PhysicsShape&, const PhysicsShape&, uint32_t bodyA, uint32_t bodyB, uint32_t ownerA,
                    uint32_t ownerB, const Vector4*, const Vector4&, int32_t*, ContactRecord* out, int32_t)
{
    // Records come in pairs.
    for (int32_t i = 0; i < 2; ++i)
    {
        // Each record is reset first, so the fields not filled in below hold defined values
        // instead of what the buffer contained.
        out[i].Reset();
        out[i].point1 = Vector4{0.0f, -0.5f, float(i), 0.0f};
        out[i].point2 = Vector4{0.0f, -0.5f, float(i), 0.0f};
        out[i].normal = Vector4{0.0f, 1.0f, 0.0f, 0.0f};
        // The first pair of tags names the bodies and the second the owners, each narrowed to 16
        // bits. The step test later uses the body tags to see which cars took part.
        out[i].tag1First = uint16_t(bodyA);
        out[i].tag1Second = uint16_t(bodyB);
        out[i].tag2First = uint16_t(ownerA);
        out[i].tag2Second = uint16_t(ownerB);
    }
    // The return value is the number of records written, two for each call.
    return 2;
}
// Whether a record is active is decided by the manager's mask bit for its place in the array, not
// by the record's own type: even type 0 is active when the bit is set.
TEST_F(VehicleImpactTest, AnImpactRecordIsActiveByItsMaskBitAndKind1Or3OnlyWhenItsCarWasHit)
{
    VehicleDamageManager& d = Damage();
    struct Case
    {
        uint32_t type;
        bool active;
        bool kind1Or3;
    };
    const Case cases[] = {
        {0, true, false}, {1, true, true},  {2, true, false},  {3, true, true},   {4, true, false},
        {5, true, false}, {6, true, false}, {1, false, false}, {3, false, false},
    };
    for (const Case& c : cases)
    {
        d.impacts[2].type = c.type;
        // In the inactive cases bit 3 is set instead of none, so a check for a mask that is merely
        // non-zero would fail.
        d.impactMask = c.active ? (uint64_t(1) << 2) : (uint64_t(1) << 3);
        EXPECT_EQ(d.IsImpactActive(d.impacts[2]), c.active) << c.type;
        EXPECT_EQ(d.IsImpactKind1Or3(d.impacts[2]), c.kind1Or3) << c.type << " " << c.active;
    }
    // A record that is not the manager's is never active.
    ImpactRecord outside;
    outside.type = 1;
    // Every bit is set, so only the fact that the record is not one of the manager's own can make
    // the answer false.
    d.impactMask = ~uint64_t(0);
    EXPECT_FALSE(d.IsImpactActive(outside));
    EXPECT_FALSE(d.IsImpactKind1Or3(outside));
    d.impactMask = 0;
    d.impacts[2].Reset();
}
} // namespace vehicle_world_step_contacts_test

// The private step collides the stepped car with the ground under it, and only that car.
TEST_F(VehicleImpactTest, TheRaceCarStepCollidesItsCarsWithTheMeshUnderThem)
{
    PhysicsShape* mesh = module->collisionWorld.AddMeshShape(cars[1]->entryIndex);
    ASSERT_NE(mesh, nullptr);
    // At least one batch, so that the mesh does not count as empty.
    mesh->area.mesh.batchCount = 1;
    for (RaceCarPhysicsObject* car : cars)
    {
        // Both cars get the same mesh although only car 1 is stepped. Car 0 would produce contacts
        // too if the mask were ignored.
        car->meshShape = mesh;
        car->shapes[0]->type = uint32_t(ShapeType::ConvexHull);
    }
    module->collisionWorld.collideDispatch = &vehicle_world_step_contacts_test::GroundUnder;
    gameLogic->competitors.records[1].type = kCompetitorRemotePlayer;
    raceCars->cars[1].owner = 1;
    alignas(128) static uint8_t scratch[4096];
    module->scratchBuffer = scratch;
    const ExtrapolationWorld world = MakeExtrapolationWorld(*module);
    // Bit 1 of the mask picks car 1 alone. The last two arguments are the step and its inverse,
    // 1/60 and 60.
    world.stepCars(world.context, uint8_t(1u << 1), dt, Vector4Splat<float>(60.0f));
    const CollisionWorld& cw = module->collisionWorld;
    ASSERT_GE(cw.countQ, 1u) << "the world contact was collected";
    const uint32_t body = cars[1]->GetMainBody()->GetIndex();
    const uint32_t other = cars[0]->GetMainBody()->GetIndex();
    // The list may contain empty records; their tags say nothing, so they are passed over.
    for (uint32_t i = 0; i < cw.countQ; ++i)
        if (!IsEmptyContact(cw.listQ[i]))
        {
            EXPECT_NE(cw.listQ[i].tag1First, other) << "the car outside the mask stays out";
            EXPECT_NE(cw.listQ[i].tag1Second, other);
        }
    EXPECT_GE(module->islandManager.bodySetCount + module->islandManager.vehicleSetCount, 1u)
        << "the contacts became a contact set for the solver";
    // The stepped car's contacts may end up in either kind of set, so both lists are searched for
    // its body.
    bool found = false;
    for (uint32_t i = 0; i < module->islandManager.vehicleSetCount; ++i)
        found |= module->islandManager.vehicleSets[i].bodyIndex == body;
    for (uint32_t i = 0; i < module->islandManager.bodySetCount; ++i)
        found |= module->islandManager.bodySets[i].bodyIndex == body;
    EXPECT_TRUE(found) << "on the stepped car's body";
    // The scratch buffer, the dispatch function and the mesh were lent to the world for this test
    // only and are taken back.
    module->scratchBuffer = nullptr;
    module->collisionWorld.collideDispatch = nullptr;
    cars[0]->meshShape = cars[1]->meshShape = nullptr;
}

// Two remote cars driving into each other in the private step are solved in one island and
// stop closing; a car stepped alone meets nothing.
TEST_F(VehicleImpactTest, TwoExtrapolatedCarsMovingIntoEachOtherAreKeptApart)
{
    module->collisionWorld.collideDispatch = &vehicle_test_support::BoxesSideBySide;
    alignas(128) static uint8_t scratch[4096];
    module->scratchBuffer = scratch;
    // The centres are 1.9 apart while each chassis is 1.0 wide to either side, so the boxes start
    // with an overlap of 0.1.
    const float x[2] = {-0.95f, 0.95f};
    const float speed[2] = {5.0f, -5.0f};
    // Used before each of the two steps, because a step changes positions and velocities and both
    // runs must start alike.
    const auto place = [&]
    {
        for (int32_t car = 0; car < 2; ++car)
        {
            gameLogic->competitors.records[car].type = kCompetitorRemotePlayer;
            raceCars->cars[car].owner = car;
            cars[car]->shapes[0]->type = uint32_t(ShapeType::ConvexHull);
            RigidBody* body = cars[car]->GetMainBody();
            body->position = Vector4{x[car], 0.0f, 0.0f, 1.0f};
            body->SetLinearVelocity(Vector4{speed[car], 0.0f, 0.0f, 0.0f});
            body->SetAngularVelocity(Vector4{});
        }
    };
    const ExtrapolationWorld world = MakeExtrapolationWorld(*module);

    place();
    world.stepCars(world.context, uint8_t(1u), dt, Vector4Splat<float>(60.0f));
    EXPECT_EQ(module->islandManager.pairSetCount, 0u) << "a car alone has no one to touch";
    // Car 1 overlaps it and comes towards it but is not in the mask, so the speed has to stay as
    // it was.
    EXPECT_NEAR(cars[0]->GetMainBody()->linearVelocity.x, 5.0f, 1e-3f);

    place();
    // Mask 3 is bits 0 and 1, so both cars take part in one step.
    world.stepCars(world.context, uint8_t(3u), dt, Vector4Splat<float>(60.0f));
    ASSERT_EQ(module->islandManager.pairSetCount, 1u);
    const IslandBuilder& islands = *module->islandManager.builder;
    EXPECT_EQ(islands.GetIslandCount(), 1u) << "the pair set joins the two cars' islands";
    EXPECT_EQ(islands.GetBody(cars[0]->GetMainBody()->GetIndex()).island,
              islands.GetBody(cars[1]->GetMainBody()->GetIndex()).island);
    // Starts at 5 - (-5) = 10; zero or less means they have stopped approaching or are moving
    // apart.
    const float closing = cars[0]->GetMainBody()->linearVelocity.x - cars[1]->GetMainBody()->linearVelocity.x;
    EXPECT_LE(closing, 1e-3f) << "they no longer move into each other";
    EXPECT_GE(cars[1]->GetMainBody()->position.x - cars[0]->GetMainBody()->position.x, 1.9f - 1e-4f)
        << "and do not sink further in";

    module->scratchBuffer = nullptr;
    module->collisionWorld.collideDispatch = nullptr;
}

// The island manager's wall contact of a car: a hit after more than two updates in a contact
// mode, of its summed impulse per update and mass; a resolved head-on stop knocks the car.
TEST_F(VehicleImpactTest, ALastingWallContactBecomesAWorldImpact)
{
    // One wall contact as the island manager remembers it, with an optional analyzer contact
    // beside it. A negative damage means that the value is not checked for that row.
    struct Case
    {
        const char* name;
        int32_t mode;
        int32_t updates;
        float perUpdate; // impulse per update over the mass
        float analyser;  // the analyser's world impulse over mass and 1000, or 0 for none
        bool hit;
        float damage;
        bool knocked;
    };
    const Case cases[] = {
        {"glancing for three updates", 2, 3, 0.2f, 0.0f, true, 0.2f, false},
        {"head-on for four updates", 1, 4, 0.35f, 0.0f, true, 0.35f, false},
        {"only two updates", 2, 2, 0.2f, 0.0f, false, 0.0f, false},
        {"no contact mode", 0, 5, 0.2f, 0.0f, false, 0.0f, false},
        {"resolved head-on", 4, 3, 0.2f, 0.0f, true, -1.0f, true},
        {"analyser's impulse wins", 2, 3, 0.2f, 0.1f, true, 0.1f, false},
        {"analyser alone", 0, 0, 0.0f, 0.15f, true, 0.15f, false},
        {"too strong a wall is clamped", 2, 3, 3.0f, 0.0f, true, 1.0f, false},
    };
    CollisionAnalyzer& a = module->collisionAnalyzer;
    for (const Case& c : cases)
    {
        // A running record or a knocked state from the previous row could change the outcome, so
        // both are cleared together with the damage.
        Damage().ClearImpactsOf(0);
        cars[0]->damageLevel = Vector4Splat<float>(0.0f);
        cars[0]->damageExtra = Vector4Splat<float>(0.0f);
        cars[0]->knockedA = cars[0]->knockedB = 0;
        // The record with index 0 belongs to car 0; the manager reads it during ProcessCollisions.
        VehicleContactMemory& wall = module->islandManager.surfaceRecords[0];
        wall = VehicleContactMemory{};
        wall.modeChangeVelocity = Vector4{0.0f, 0.0f, 10.0f, 0.0f};
        wall.previousMode = c.mode;
        wall.updateCount = c.updates;
        // The timer lane holds the impulse summed over all updates. Dividing by the update count
        // and the mass gives perUpdate back: 0.2 * 3 * mass / 3 / mass = 0.2.
        wall.timers.x = c.perUpdate * float(c.updates) * Mass(0);
        a.carWorldMask = c.analyser > 0.0f ? 1u : 0u;
        worldRecords[0].point = Vector4{0.0f, 0.0f, 1.0f, 0.0f};
        // Scaled for the world divisor of 1000. When both sources are present the analyzer's value
        // is used, so a row with 0.1 here and 0.2 from the wall must end at 0.1.
        worldRecords[0].normal = Vector4{0.0f, 0.0f, -1.0f, c.analyser * Mass(0) * 1000.0f};
        Damage().ProcessCollisions(dt);
        EXPECT_EQ(Damage().HasImpact(0), c.hit) << c.name;
        if (c.damage >= 0.0f)
        {
            EXPECT_NEAR(cars[0]->damageLevel.x, c.damage, 1e-5f) << c.name;
        }
        EXPECT_EQ(cars[0]->knockedB, c.knocked ? 1 : 0) << c.name;
        // Only rows whose hit comes from the wall memory are checked here. That memory has no
        // contact point set, so the front must follow from the velocity of 10 along +z.
        if (c.hit && c.mode != 0 && c.analyser == 0.0f)
        {
            EXPECT_GT(cars[0]->damageExtra.x, 0.0f) << c.name << ": driving into the wall hits the front";
        }
    }
    module->islandManager.surfaceRecords[0] = VehicleContactMemory{};
    a.carWorldMask = 0;
    Damage().ClearImpactsOf(0);
    cars[0]->knockedB = 0;
}

// The hitting car's record type: a hit on a wrecked car, or on one that may always be wrecked,
// is the hard hit.
TEST_F(VehicleImpactTest, HittingACarThatMayAlwaysBeWreckedIsTheHardHit)
{
    // Side 1 is the hitting car, and its record becomes hard when the other car is wrecked or may
    // always be wrecked. Side 2 is a world record unless that applies. On side 3 the car was hit
    // itself, and the other car's flag changes nothing.
    struct Case
    {
        int32_t side;
        uint8_t alwaysWreckable;
        uint8_t otherWrecked;
        uint32_t type;
    };
    const Case cases[] = {
        {1, 0, 0, ImpactRecord::kCarHitOther},     {1, 1, 0, ImpactRecord::kCarHitOtherHard},
        {1, 0, 1, ImpactRecord::kCarHitOtherHard}, {2, 0, 0, ImpactRecord::kWorld},
        {2, 1, 0, ImpactRecord::kCarHitOtherHard}, {3, 1, 0, ImpactRecord::kCarHit},
    };
    CarContactRecord contact{};
    contact.ownPoint = Vector4{0.0f, 0.0f, 2.0f, 0.0f};
    for (const Case& c : cases)
    {
        Damage().ClearImpactsOf(0);
        raceCars->cars[1].vulnerableToWrecking = c.alwaysWreckable;
        cars[1]->driveState = c.otherWrecked;
        CarImpactClass impact;
        // The class stays the same in all rows, so the differences come from the side and the
        // other car's state.
        impact.impactClass = 1;
        impact.side = c.side;
        Damage().CarImpact(0, 1, contact, impact, 0.5f);
        ASSERT_TRUE(Damage().HasImpact(0)) << c.side;
        EXPECT_EQ(Damage().impacts[0].type, c.type)
            << "side " << c.side << " always-wreckable " << int(c.alwaysWreckable);
    }
    raceCars->cars[1].vulnerableToWrecking = 0;
    cars[1]->driveState = 0;
    Damage().ClearImpactsOf(0);
}
