#include "gamelogic/pursuit/helicopter_weapon.h"

#include <gtest/gtest.h>

#include "audio/module/voice_set_test_support.h"

#include <cmath>

#include "core/math/scalar.h"
#include "core/text/crc.h"
#include "gamelogic/game_logic_messages.h"
#include "gamelogic/pursuit/helicopter_test_world.h"
#include "gamelogic/pursuit/player_status_manager.h"

namespace helicopter_test
{
using pursuit_test::Fake;

class HelicopterTest : public HelicopterWorldTest
{
protected:
    void SetUp() override
    {
        HelicopterWorldTest::SetUp();
        Cop(0, kCompetitorLocalPlayer, 0);
        Racer(1);
        PlaceCar(0, -500.0f, 0.0f, -500.0f);
        PlaceCar(1, 0.0f, 0.0f, 0.0f);
    }
    std::vector<const HelicopterUpdateMessage*> Updates() const
    {
        return SentOf<HelicopterUpdateMessage>(GameLogicNetwork::kHelicopterUpdate);
    }
    std::vector<const HelicopterTeleportedMessage*> Teleports() const
    {
        return SentOf<HelicopterTeleportedMessage>(GameLogicNetwork::kHelicopterTeleported);
    }
    // In Chase, with the car at the origin heading +z at the speed.
    std::unique_ptr<HelicopterWeapon> Chasing(float carSpeed)
    {
        PlaceCar(1, 0.0f, 0.0f, 0.0f, 0.0f, Vector4{0.0f, 0.0f, carSpeed, 0.0f});
        auto h = Deploy();
        h->SetState(EHelicopterState::Chase);
        return h;
    }
};

TEST_F(HelicopterTest, InitPlacesItAboveTheRequestNoseDownWithItsIcons)
{
    weapons_test::DefinitionSpec values;
    values.drops[0] = 4;
    values.drops[1] = 5;
    values.drops[2] = 6;
    definition = resources.Definition(values);
    auto h = Deploy(Vector4{100.0f, 5.0f, 200.0f, 1.0f}, Vector4{1.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(h->State, EHelicopterState::Approach);
    EXPECT_EQ(h->StateTime, 0.0f);
    EXPECT_EQ(h->VehicleId, 0xFFFF);
    EXPECT_EQ(h->BodyId, 0u);
    EXPECT_EQ(h->Target, 1);
    EXPECT_EQ(h->StripsDropped, 0u);
    EXPECT_EQ(h->OverheadCheck, 1);
    EXPECT_EQ(h->GetVehicleId(), -1);
    EXPECT_EQ(h->lifetime, 60.0f);
    EXPECT_EQ(h->dropLimits[0], 4);
    EXPECT_EQ(h->dropLimits[1], 5);
    EXPECT_EQ(h->dropLimits[2], 6);
    const PIDController& pid = h->SidewaysPid;
    EXPECT_EQ(pid.proportionalGain, 0.2f);
    EXPECT_EQ(pid.integralGain, 0.0f);
    EXPECT_EQ(pid.derivativeGain, 0.5f);
    EXPECT_EQ(pid.errorLimit, 20.0f);
    EXPECT_EQ(pid.integralLimit, 20.0f);
    EXPECT_EQ(pid.previousError, 0.0f);
    EXPECT_EQ(pid.integral, 0.0f);

    const Matrix44 t = h->GetTransform();
    EXPECT_EQ(t.rows[3].w, 1.0f);
    EXPECT_FLOAT_EQ(t.rows[3].x, 100.0f);
    EXPECT_FLOAT_EQ(t.rows[3].y, 45.0f);
    EXPECT_FLOAT_EQ(t.rows[3].z, 200.0f);
    // Facing +x, turned 15 degrees nose down about the right axis (0, 0, -1).
    EXPECT_NEAR(t.rows[2].x, 0.9659258f, 1e-6f);
    EXPECT_NEAR(t.rows[2].y, -0.2588190f, 1e-6f);
    EXPECT_NEAR(t.rows[2].z, 0.0f, 1e-6f);
    EXPECT_NEAR(t.rows[1].x, 0.2588190f, 1e-6f);
    EXPECT_NEAR(t.rows[1].y, 0.9659258f, 1e-6f);
    EXPECT_NEAR(t.rows[0].z, -1.0f, 1e-6f);

    // The owner has a car: the path is seeded from the request.
    ASSERT_EQ(Heli().seeds.size(), 1u);
    EXPECT_EQ(Heli().seeds[0].position.y, 5.0f);
    EXPECT_EQ(Heli().seeds[0].direction.x, 1.0f);

    // The local player is a cop: both icons, in "WEAPON", heading -atan2(f.x, f.z).
    ASSERT_EQ(Heli().icons.size(), 2u);
    EXPECT_EQ(Heli().icons[0].name, "Helicopter");
    EXPECT_EQ(Heli().icons[1].name, "HeliRange");
    for (const HeliFake::Icon& i : Heli().icons)
    {
        EXPECT_EQ(i.group, "WEAPON");
        EXPECT_NEAR(i.heading, -1.5707964f, 1e-6f);
        EXPECT_FLOAT_EQ(i.position.y, 45.0f);
    }
    EXPECT_EQ(h->HelicopterIcon, Heli().icons[0].id);
    EXPECT_EQ(h->RangeIcon, Heli().icons[1].id);
}

TEST_F(HelicopterTest, ASlotUsedAgainStartsFromNothing)
{
    // The manager's two helicopter slots are used again and again.
    auto h = Deploy();
    h->Update(kFrame);
    h->SetState(EHelicopterState::DropSpikes);
    h->Facing = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    h->Clearance = KoMathVPU::Vector4Splat(80.0f);
    h->StripsDropped = 2;
    h->DroppedInState = 1;
    h->TeleportPending = 1;
    h->InSearchlightRange = 1;
    h->RepositionNearTarget = 1;
    h->OverheadCheck = 0;
    h->StateTime = 12.0f;
    h->BodyLink.request.state = 3;
    h->VehicleId = 12;
    h->Path.count = 5;
    h->body.id = 12;
    h->body.controlTargets[1] = 0.5f;
    h->Release();
    // This time the owner has no car, so no seeding clears the old path.
    module->competitors.records[0].car = -1;
    h->Init(module.get(), definition, Request(), 6);
    EXPECT_EQ(h->Path.count, 0);
    EXPECT_EQ(h->State, EHelicopterState::Approach);
    EXPECT_EQ(h->StateTime, 0.0f);
    EXPECT_EQ(h->Facing.x, 0.0f);
    EXPECT_EQ(h->Clearance.x, 0.0f);
    EXPECT_EQ(h->StripsDropped, 0u);
    EXPECT_EQ(h->DroppedInState, 0);
    EXPECT_EQ(h->TeleportPending, 0);
    EXPECT_EQ(h->InSearchlightRange, 0);
    EXPECT_EQ(h->RepositionNearTarget, 0);
    EXPECT_EQ(h->OverheadCheck, 1);
    EXPECT_EQ(h->BodyLink.GetRequestState(), 0u);
    EXPECT_EQ(h->VehicleId, 0xFFFF);
    EXPECT_EQ(h->instanceId, 6u);
    EXPECT_EQ(h->body.id, 0);
    EXPECT_EQ(h->body.controlTargets[1], 0.0f);
    EXPECT_EQ(h->dropLimits[1], 2);
    EXPECT_FALSE(h->Sound.IsStarted());
}

TEST_F(HelicopterTest, ARacerSeesOnlyTheRangeIconAndAnOwnerWithoutACarSeedsNoPath)
{
    module->competitors.records[0].type = kCompetitorAI;
    module->competitors.records[0].car = -1;
    Racer(2, kCompetitorLocalPlayer, 0);
    // Without a definition nothing is dropped.
    HelicopterWeapon h;
    h.Init(module.get(), DovResource::THandle{}, Request(), 3);
    ASSERT_EQ(Heli().icons.size(), 1u);
    EXPECT_EQ(Heli().icons[0].name, "HeliRange");
    EXPECT_EQ(h.HelicopterIcon, 0u);
    EXPECT_TRUE(Heli().seeds.empty());
    EXPECT_EQ(h.dropLimits[0], 0);
    EXPECT_EQ(h.dropLimits[2], 0);
}

TEST_F(HelicopterTest, TheSharedEntityTagRunsFrom1To1023)
{
    uint32_t tag = NextEntityTag();
    while (tag != 1023)
    {
        const uint32_t next = NextEntityTag();
        ASSERT_EQ(next, tag + 1);
        tag = next;
    }
    EXPECT_EQ(NextEntityTag(), 1u);
    EXPECT_EQ(NextEntityTag(), 2u);
}

TEST_F(HelicopterTest, TheBodySpawnsOnceTakesItsVehicleIdAndIsDespawnedOnRelease)
{
    PlaceCar(1, 0.0f, 0.0f, 0.0f, 0.0f, Vector4{0.0f, 0.0f, 120.0f, 0.0f});
    auto h = Deploy(Vector4{0.0f, 0.0f, 0.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f});
    h->Update(kFrame);
    const uint32_t id = h->BodyId;
    EXPECT_GE(id, 1u);
    EXPECT_LE(id, 1023u);
    auto posted = WorldCommandsPosted();
    ASSERT_EQ(posted.size(), 1u);
    const auto spawn = As<WorldCreateEntityCommand>(posted[0]);
    EXPECT_EQ(spawn.head.id, 2u);
    EXPECT_EQ(spawn.head.status, &h->BodyLink.request);
    EXPECT_EQ(spawn.key, id);
    EXPECT_EQ(spawn.physicsWord, 3u);
    EXPECT_EQ(spawn.collisionKind, 2u);
    EXPECT_FLOAT_EQ(spawn.transform.rows[3].y, 40.0f);
    EXPECT_EQ(spawn.transform.rows[3].w, 1.0f);
    // min(120, 89.408) along the transform's forward axis.
    EXPECT_NEAR(spawn.velocity.z, 89.408f * 0.9659258f, 1e-3f);
    EXPECT_NEAR(spawn.velocity.y, -89.408f * 0.2588190f, 1e-3f);
    EXPECT_EQ(h->BodyLink.GetRequestState(), RequestStatus::kPending);

    h->Update(kFrame);
    EXPECT_EQ(WorldCommandsPosted().size(), 1u);
    EXPECT_EQ(h->VehicleId, 0xFFFF);
    // The world's reply.
    h->BodyLink.request.state = 3;
    h->BodyLink.request.result = 42;
    EXPECT_EQ(h->GetVehicleId(), 42);
    Heli().hasBody = true;
    Heli().bodyMatrix.rows[3] = {7.0f, 8.0f, 9.0f, 1.0f};
    Heli().bodyVelocity = {3.0f, 4.0f, 0.0f, 0.0f};
    h->Update(kFrame);
    EXPECT_EQ(h->VehicleId, 42);
    EXPECT_EQ(h->GetPosition().x, 7.0f);
    EXPECT_FLOAT_EQ(h->GetSpeed(), 5.0f);
    EXPECT_EQ(Heli().icons[1].position.z, 9.0f);

    h->Release();
    posted = WorldCommandsPosted();
    ASSERT_EQ(posted.size(), 2u);
    const auto despawn = As<WorldDestroyEntityCommand>(posted[1]);
    EXPECT_EQ(despawn.head.id, 3u);
    EXPECT_EQ(despawn.key, id);
    EXPECT_EQ(despawn.flags, 3u);
    EXPECT_EQ(h->BodyId, 0u);
    EXPECT_EQ(h->HelicopterIcon, 0u);
    EXPECT_EQ(h->RangeIcon, 0u);
    EXPECT_TRUE(Heli().icons[0].removed);
    EXPECT_TRUE(Heli().icons[1].removed);
    // Every voice was stopped; each ends when the mixer lets its core voice go.
    for (SampleVoice& v : Heli().voices)
        EXPECT_TRUE(v.state == SoundVoice::kIdle || v.state == SoundVoice::kStopping) << v.state;
    for (SampleVoice& v : Heli().voices)
        FinishTestVoice(v);
    EXPECT_TRUE(Heli().pool.AreAllVoicesIdle());
    for (uint32_t v : h->Sound.voices)
        EXPECT_EQ(v, 0u);
    EXPECT_FALSE(h->Sound.IsStarted());
}

TEST_F(HelicopterTest, TheSoundsFollowTheHelicopterAndItsBodyVelocity)
{
    auto h = Deploy();
    h->Update(kFrame);
    EXPECT_EQ((Heli().pool.counter - 1u), 8u);
    h->Update(kFrame);
    // No body: zero velocity, the own transform.
    const SoundVoice* v = Heli().pool.FindVoice(h->Sound.voices[8]);
    ASSERT_NE(v, nullptr);
    EXPECT_FLOAT_EQ(v->transform.rows[3].y, 40.0f);
    EXPECT_EQ(v->velocity.x, 0.0f);
    h->VehicleId = 9;
    Heli().hasBody = true;
    Heli().bodyMatrix.rows[3] = {0.0f, 40.0f, 0.0f, 1.0f};
    Heli().bodyVelocity = {6.0f, 0.0f, 0.0f, 0.0f};
    h->Update(kFrame);
    EXPECT_EQ(v->velocity.x, 6.0f);
}

TEST_F(HelicopterTest, ApproachEngageAndChaseWithTheirTimers)
{
    PlaceCar(1, 0.0f, 0.0f, 0.0f);
    auto h = Deploy(Vector4{0.0f, 0.0f, -300.0f, 1.0f});
    h->Update(kFrame);
    EXPECT_EQ(h->State, EHelicopterState::Approach);
    EXPECT_FLOAT_EQ(h->StateTime, kFrame);
    // 35 ahead of the car along the road.
    EXPECT_FLOAT_EQ(h->FlyToPoint.z, 35.0f);
    // d = 335: the clearance is at its top, 6.5.
    EXPECT_FLOAT_EQ(h->Clearance.x, 6.5f);
    EXPECT_FLOAT_EQ(h->Clearance.w, 6.5f);

    // 49 away across the ground, however far above: Engage.
    Place(*h, 0.0f, 300.0f, -49.0f);
    h->Update(kFrame);
    EXPECT_EQ(h->State, EHelicopterState::Engage);
    EXPECT_FLOAT_EQ(h->StateTime, kFrame);
    h->Update(kFrame);
    EXPECT_EQ(h->State, EHelicopterState::Chase);
    EXPECT_FLOAT_EQ(h->StateTime, kFrame);

    // 50 exactly is not within.
    auto g = Deploy(Vector4{0.0f, 0.0f, -300.0f, 1.0f});
    Place(*g, 30.0f, 40.0f, -40.0f);
    g->Update(kFrame);
    EXPECT_EQ(g->State, EHelicopterState::Approach);
}

TEST_F(HelicopterTest, EngageLeadsInOverFiveSecondsAndSways)
{
    auto h = Deploy();
    Place(*h, 0.0f, 40.0f, -200.0f);
    h->SetState(EHelicopterState::Engage);
    h->StateTime = 2.5f;
    h->Target = 0; // held on the owner so the state stays put for the look
    h->target = 0;
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    h->UpdateStates();
    // Lead 35 x clamp(0.2 x 2.5) = 17.5 ahead of the owner's car; then back to Approach.
    EXPECT_FLOAT_EQ(h->FlyToPoint.z, 17.5f);
    EXPECT_EQ(h->State, EHelicopterState::Approach);
    // d = 217.5: clearance 4.5 + 2 x clamp(3.35) = 6.5; at d 75 it is 5.5.
    EXPECT_FLOAT_EQ(h->Clearance.x, 6.5f);
    Place(*h, 0.0f, 40.0f, -57.5f);
    h->FollowTarget(17.5f);
    EXPECT_FLOAT_EQ(h->Clearance.x, 5.5f);

    // The sway: sin(t) x 5 along the right axis while engaging.
    h->SetState(EHelicopterState::Engage);
    h->StateTime = 1.0f;
    h->FlyToPoint = Vector4{3.0f, 40.0f, -57.5f, 1.0f};
    h->UpdateSteerPoint();
    EXPECT_NEAR(h->SteerPoint.x, 3.0f + 5.0f * 0.84147098f, 1e-5f);
    EXPECT_FLOAT_EQ(h->SteerPoint.z, -57.5f);
}

TEST_F(HelicopterTest, AnOwnerTargetIsReachedFirstThenTheRequestsTarget)
{
    // A cop's helicopter aimed at its own car: it flies there, then turns to racer 1.
    PlaceCar(0, 0.0f, 0.0f, 0.0f);
    PlaceCar(1, 500.0f, 0.0f, 500.0f);
    auto h = Deploy(Vector4{0.0f, 0.0f, -20.0f, 1.0f});
    h->Target = 0;
    h->Update(kFrame);
    EXPECT_EQ(h->State, EHelicopterState::Engage);
    h->Update(kFrame);
    EXPECT_EQ(h->State, EHelicopterState::Approach);
    EXPECT_EQ(h->Target, 1);
}

TEST_F(HelicopterTest, ItLeavesWhenTimeRunsLowOrTheDropQuotaIsUsed)
{
    auto h = Deploy(Vector4{0.0f, 0.0f, -300.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, 1, 4.99f);
    h->Facing = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    h->Update(kFrame);
    EXPECT_EQ(h->State, EHelicopterState::Leave);
    EXPECT_FLOAT_EQ(h->FlyToPoint.z, -300.0f);
    EXPECT_FLOAT_EQ(h->FlyToPoint.y, 40.0f);
    EXPECT_EQ(h->Clearance.x, 80.0f);
    EXPECT_EQ(h->Clearance.z, 80.0f);
    EXPECT_EQ(h->Facing.x, 0.0f);
    // The lifetime ends once more than 5 s were spent leaving.
    h->StateTime = 5.0f;
    h->UpdateStates();
    EXPECT_EQ(h->lifetime, 4.99f);
    h->UpdateStates();
    EXPECT_EQ(h->lifetime, 0.0f);
    EXPECT_EQ(h->State, EHelicopterState::Leave);

    // Level 1's quota is 2: reached outside DropSpikes it leaves at once.
    PlaceCar(1, 0.0f, 0.0f, -400.0f);
    auto g = Deploy(Vector4{0.0f, 0.0f, -300.0f, 1.0f});
    g->StripsDropped = 2;
    g->SetState(EHelicopterState::DropSpikes);
    g->Update(kFrame);
    EXPECT_EQ(g->State, EHelicopterState::DropSpikes);
    // The drop state raises the lifetime to 6 s; it leaves as soon as that state ends.
    g->StateTime = 31.0f;
    g->Update(kFrame);
    EXPECT_EQ(g->State, EHelicopterState::Chase);
    g->Update(kFrame);
    EXPECT_EQ(g->State, EHelicopterState::Leave);
    // Level 0's quota is 1.
    auto k = Deploy(Vector4{0.0f, 0.0f, -300.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, 0);
    k->StripsDropped = 1;
    k->Update(kFrame);
    EXPECT_EQ(k->State, EHelicopterState::Leave);
    auto m = Deploy(Vector4{0.0f, 0.0f, -300.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, 2);
    m->StripsDropped = 2;
    m->Update(kFrame);
    EXPECT_EQ(m->State, EHelicopterState::Approach);
}

TEST_F(HelicopterTest, AForbiddenSurfaceAheadRepositionsInPlace)
{
    // One second ahead at the body's velocity lies surface 224823 (then 224675).
    for (uint32_t surface : {224823u, 224675u})
    {
        SCOPED_TRACE(surface);
        Heli().discs = {{0.0f, 50.0f, 5.0f, surface}};
        Heli().speech.clear();
        auto h = Deploy(Vector4{0.0f, 0.0f, -300.0f, 1.0f});
        h->VehicleId = 4;
        Heli().hasBody = true;
        Heli().bodyMatrix = h->Transform;
        Heli().bodyMatrix.rows[3] = {0.0f, 40.0f, 0.0f, 1.0f};
        Heli().bodyVelocity = {0.0f, 0.0f, 50.0f, 0.0f};
        h->Update(kFrame);
        EXPECT_EQ(h->State, EHelicopterState::Reposition);
        EXPECT_EQ(h->RepositionNearTarget, 0);
        EXPECT_FLOAT_EQ(h->FlyToPoint.y, 40.0f);
        EXPECT_NEAR(h->Facing.z, 0.9659258f, 1e-6f);
        EXPECT_EQ(h->Clearance.x, 80.0f);
        ASSERT_EQ(Heli().speech.size(), 1u);
        EXPECT_EQ(Heli().speech[0].event, 695849u);
        EXPECT_EQ(Heli().speech[0].first, -1);
        EXPECT_EQ(Heli().speech[0].second, -1);
        // Not again while repositioning.
        h->Update(kFrame);
        EXPECT_EQ(Heli().speech.size(), 1u);
        Heli().hasBody = false;
    }
    // Another surface id is not forbidden.
    Heli().discs = {{0.0f, 40.0f, 50.0f, 224824u}};
    auto h = Deploy(Vector4{0.0f, 0.0f, -20.0f, 1.0f});
    h->Update(kFrame);
    EXPECT_NE(h->State, EHelicopterState::Reposition);
}

TEST_F(HelicopterTest, FarBehindForTenSecondsItTeleportsNearTheTarget)
{
    PlaceCar(1, 0.0f, 0.0f, 0.0f, 90.0f, Vector4{150.0f, 0.0f, 0.0f, 0.0f});
    auto h = Deploy(Vector4{0.0f, 0.0f, -900.0f, 1.0f});
    h->SetState(EHelicopterState::Chase);
    h->StateTime = 10.0f;
    h->UpdateStates();
    EXPECT_EQ(h->State, EHelicopterState::Chase);
    h->UpdateStates();
    EXPECT_EQ(h->State, EHelicopterState::Reposition);
    EXPECT_EQ(h->RepositionNearTarget, 1);
    // Three seconds later (more than 3) it jumps to the road at the car.
    h->StateTime = 3.0f;
    h->UpdateStates();
    EXPECT_EQ(h->State, EHelicopterState::Reposition);
    ClearSent();
    Heli().seeds.clear();
    h->UpdateStates();
    EXPECT_EQ(h->State, EHelicopterState::Engage);
    EXPECT_EQ(h->BodyLink.Snapped, 1);
    const Matrix44& s = h->BodyLink.SnapTransform;
    EXPECT_FLOAT_EQ(s.rows[3].x, 0.0f);
    EXPECT_FLOAT_EQ(s.rows[3].y, 40.0f);
    EXPECT_NEAR(s.rows[2].x, 1.0f, 1e-6f);
    EXPECT_NEAR(s.rows[1].y, 1.0f, 1e-6f);
    // min(150, 89.408) along the road.
    EXPECT_NEAR(h->BodyLink.SnapVelocity.x, 89.408f, 1e-4f);
    EXPECT_NEAR(h->BodyLink.SnapVelocity.z, 0.0f, 1e-5f);
    ASSERT_EQ(Heli().seeds.size(), 1u);
    EXPECT_FLOAT_EQ(Heli().seeds[0].position.y, 40.0f);
    EXPECT_NEAR(Heli().seeds[0].direction.x, 1.0f, 1e-6f);
    const auto sent = Teleports();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->recipientMask, 0xFF);
    const uint8_t* b = sent[0]->payload;
    float f[12];
    std::memcpy(f, b + 4, sizeof f);
    EXPECT_EQ(sent[0]->GetWord(0), 0u);
    EXPECT_FLOAT_EQ(f[1], 40.0f);
    EXPECT_NEAR(f[4], 1.0f, 1e-6f);
    EXPECT_NEAR(f[8], 89.408f, 1e-4f);
}

TEST_F(HelicopterTest, WithoutATargetCarOrARoadTheRepositionWaits)
{
    auto h = Deploy(Vector4{0.0f, 0.0f, -100.0f, 1.0f});
    h->StartReposition(false);
    h->StateTime = 4.0f;
    Heli().placementFound = false;
    h->UpdateStates();
    // A failed placement leaves it where it is; the state still goes on to Engage.
    EXPECT_EQ(h->State, EHelicopterState::Engage);
    EXPECT_EQ(h->BodyLink.Snapped, 0);
    EXPECT_TRUE(Teleports().empty());

    // No car anywhere: it stays repositioning.
    module->competitors.records[1].car = -1;
    module->competitors.records[0].car = -1;
    h->StartReposition(true);
    h->StateTime = 4.0f;
    Heli().placementFound = true;
    h->UpdateStates();
    EXPECT_EQ(h->BodyLink.Snapped, 0);
}

TEST_F(HelicopterTest, ChaseKeepsAheadAlongTheRoadAndDropsSpikesBeyondTheAllowedLead)
{
    // The allowed lead: 6 x speed held to 100..400; and 400 without a car.
    const struct
    {
        float speed, along;
        uint32_t surface;
        EHelicopterState next;
    } kCases[] = {
        {10.0f, 101.0f, 0, EHelicopterState::DropSpikes}, // 60 -> 100
        {10.0f, 99.0f, 0, EHelicopterState::Chase},
        {30.0f, 181.0f, 0, EHelicopterState::DropSpikes}, // 180
        {30.0f, 179.0f, 0, EHelicopterState::Chase},
        {90.0f, 399.0f, 0, EHelicopterState::Chase}, // 540 -> 400
        {90.0f, 401.0f, 0, EHelicopterState::DropSpikes},
        {10.0f, 150.0f, 224800, EHelicopterState::Chase}, // over a surface: no drop
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.speed * 1000.0f + c.along);
        Heli().discs.clear();
        if (c.surface != 0)
            Heli().discs = {{0.0f, c.along, 2.0f, c.surface}};
        auto h = Chasing(c.speed);
        Place(*h, 0.0f, 40.0f, c.along);
        h->UpdateStates();
        EXPECT_EQ(h->State, c.next);
        if (c.next == EHelicopterState::Chase)
        {
            // Led to along + 100 ahead of the car.
            EXPECT_FLOAT_EQ(h->FlyToPoint.z, c.along + 100.0f);
            EXPECT_FLOAT_EQ(h->Clearance.x, 6.5f);
        }
    }
    // Along the car's own heading (+x here), wherever it stands.
    PlaceCar(1, 100.0f, 0.0f, 50.0f, 90.0f, Vector4{60.0f, 0.0f, 0.0f, 0.0f});
    auto e = Deploy();
    e->SetState(EHelicopterState::Chase);
    Place(*e, 300.0f, 40.0f, 50.0f);
    e->UpdateStates();
    // along 200 is within 360: led to 300 ahead of the car.
    EXPECT_EQ(e->State, EHelicopterState::Chase);
    EXPECT_NEAR(e->FlyToPoint.x, 400.0f, 1e-3f);
    EXPECT_NEAR(e->FlyToPoint.z, 50.0f, 1e-3f);
    Place(*e, 461.0f, 40.0f, 50.0f);
    e->UpdateStates();
    EXPECT_EQ(e->State, EHelicopterState::DropSpikes);

    // Behind the car the lead follows the negative along.
    auto h = Chasing(20.0f);
    Place(*h, 0.0f, 40.0f, -30.0f);
    h->UpdateStates();
    EXPECT_FLOAT_EQ(h->FlyToPoint.z, 70.0f);
    EXPECT_FLOAT_EQ(h->Clearance.x, 6.5f);
    // Without a road ahead the point stays; the clearance follows the distance to it (70 here).
    Heli().walkFound = false;
    Place(*h, 0.0f, 40.0f, 0.0f);
    h->UpdateStates();
    EXPECT_FLOAT_EQ(h->FlyToPoint.z, 70.0f);
    EXPECT_FLOAT_EQ(h->Clearance.x, 4.5f + 2.0f * 0.4f);
}

TEST_F(HelicopterTest, TheDropWaitsHoversAndNeverHappensUnderAJammer)
{
    auto h = Chasing(20.0f);
    Place(*h, 0.0f, 40.0f, 200.0f);
    Heli().node = {1.0f, 0.0f, 202.0f, 1.0f};
    Heli().roadDirection = {3.0f, 0.0f, 4.0f, 0.0f};
    h->SetState(EHelicopterState::DropSpikes);
    h->SteerPoint = Vector4{1.0f, 30.0f, 202.0f, 1.0f};
    h->lifetime = 5.5f;
    h->StateTime = 3.0f;
    h->UpdateStates();
    EXPECT_FLOAT_EQ(h->FlyToPoint.x, 1.0f);
    EXPECT_FLOAT_EQ(h->FlyToPoint.z, 202.0f);
    EXPECT_EQ(h->lifetime, 6.0f);
    // Exactly 3 s is not more than 3.
    EXPECT_TRUE(Heli().requests.empty());
    h->UpdateStates();
    ASSERT_EQ(Heli().requests.size(), 1u);
    const HeliFake::Request& r = Heli().requests[0];
    EXPECT_EQ(r.type, 11u);
    EXPECT_EQ(r.level, 2u);
    EXPECT_EQ(r.owner, 0);
    EXPECT_EQ(r.scalar, 15.0f);
    EXPECT_FLOAT_EQ(r.position.z, 200.0f);
    EXPECT_FLOAT_EQ(r.direction.x, 0.6f);
    EXPECT_FLOAT_EQ(r.direction.z, 0.8f);
    // Refused, it still counts.
    EXPECT_EQ(h->StripsDropped, 1u);
    EXPECT_EQ(h->DroppedInState, 1);
    EXPECT_EQ(h->OverheadCheck, 1);
    // Across the road, on the side the helicopter faces (+z).
    EXPECT_FLOAT_EQ(h->Facing.x, -0.8f);
    EXPECT_FLOAT_EQ(h->Facing.z, 0.6f);
    ASSERT_EQ(Heli().speech.size(), 1u);
    EXPECT_EQ(Heli().speech[0].event, 695850u);
    EXPECT_EQ(Heli().speech[0].first, 0);
    EXPECT_EQ(Heli().speech[0].second, 1);
    EXPECT_EQ(Heli().speech[0].weaponType, 1u);
    // Once per drop state.
    h->UpdateStates();
    EXPECT_EQ(Heli().requests.size(), 1u);

    // Each condition on its own stops the drop.
    const struct
    {
        const char* what;
        float speed, steerY, steerX;
        bool jammed;
        bool drops;
    } kCases[] = {
        {"hovering", 8.9f, 30.0f, 1.0f, false, true},      {"too fast", 8.9408f, 30.0f, 1.0f, false, false},
        {"too high", 0.0f, 20.0f, 1.0f, false, false},     {"19.9 above", 0.0f, 20.1f, 1.0f, false, true},
        {"too far across", 0.0f, 30.0f, 10.0f, false, false}, {"9.9 across", 0.0f, 30.0f, 9.9f, false, true},
        {"jammed", 0.0f, 30.0f, 1.0f, true, false},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.what);
        auto g = Chasing(20.0f);
        Place(*g, 0.0f, 40.0f, 200.0f);
        g->VehicleId = 3;
        Heli().hasBody = true;
        Heli().bodyMatrix = g->Transform;
        Heli().bodyVelocity = {0.0f, c.speed, 0.0f, 0.0f};
        Heli().jammed = c.jammed;
        g->SetState(EHelicopterState::DropSpikes);
        g->SteerPoint = Vector4{c.steerX, c.steerY, 200.0f, 1.0f};
        g->StateTime = 3.5f;
        EXPECT_EQ(g->ShouldDrop(), c.drops);
    }
}

TEST_F(HelicopterTest, DropSpikesEndsWhenTheTargetHasPassedOrAfterThirtySeconds)
{
    auto h = Chasing(20.0f);
    h->SetState(EHelicopterState::DropSpikes);
    Place(*h, 0.0f, 40.0f, -9.0f);
    h->UpdateStates();
    EXPECT_EQ(h->State, EHelicopterState::DropSpikes);
    EXPECT_TRUE(Heli().lifetimes.empty());
    Place(*h, 0.0f, 40.0f, -11.0f);
    h->DroppedInState = 1;
    h->Facing = Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    h->UpdateStates();
    EXPECT_EQ(h->State, EHelicopterState::Chase);
    EXPECT_EQ(h->DroppedInState, 0);
    EXPECT_EQ(h->Facing.x, 0.0f);
    ASSERT_EQ(Heli().lifetimes.size(), 1u);
    EXPECT_EQ(Heli().lifetimes[0].owner, 0);
    EXPECT_EQ(Heli().lifetimes[0].type, 11u);
    EXPECT_EQ(Heli().lifetimes[0].seconds, 2.75f);

    auto g = Chasing(20.0f);
    g->SetState(EHelicopterState::DropSpikes);
    Place(*g, 0.0f, 40.0f, 300.0f);
    g->StateTime = 30.0f;
    g->UpdateStates();
    EXPECT_EQ(g->State, EHelicopterState::DropSpikes);
    g->UpdateStates();
    EXPECT_EQ(g->State, EHelicopterState::Chase);
}

TEST_F(HelicopterTest, ATargetThatCanNoLongerBeChasedGivesWayToTheNearestRacer)
{
    Racer(2);
    Racer(3);
    Cop(4);
    PlaceCar(2, 0.0f, 0.0f, 300.0f);
    PlaceCar(3, 0.0f, 0.0f, 200.0f);
    PlaceCar(4, 0.0f, 0.0f, 10.0f);
    auto h = Deploy();
    // A wrecked target: the nearest racer (not the cop, not the owner) takes over.
    Heli().wreckCause[1] = 5;
    h->Update(kFrame);
    EXPECT_EQ(h->Target, 3);
    // Eliminated racers are passed over.
    module->modes.playerStatusManager->SetEliminated(3, true);
    h->Update(kFrame);
    EXPECT_EQ(h->Target, 2);
    // An inactive one too; with none left the target stays.
    module->competitors.records[2].active = 0;
    h->Update(kFrame);
    EXPECT_EQ(h->Target, 2);
    // Nearest across x as well: from x = 100, racer 5 at x = 300 beats racer 6 at x = -200.
    Racer(5);
    Racer(6);
    PlaceCar(5, 300.0f, 0.0f, 0.0f);
    PlaceCar(6, -200.0f, 0.0f, 0.0f);
    module->competitors.records[2].active = 0;
    module->competitors.records[3].active = 0;
    auto g = Deploy();
    Place(*g, 100.0f, 0.0f, 0.0f);
    g->Update(kFrame);
    EXPECT_EQ(g->Target, 5);
    module->competitors.records[2].active = 1;

    // A chaseable target is kept even with a nearer racer.
    Heli().wreckCause[1] = 0;
    module->competitors.records[2].active = 1;
    h->Target = 2;
    h->Update(kFrame);
    EXPECT_EQ(h->Target, 2);
}

TEST_F(HelicopterTest, TheOverheadFeedbackPlaysOnceForTheLocalTarget)
{
    // The local player is the racer; the cop's helicopter is just behind it, moving faster.
    module->competitors.records[0].type = kCompetitorAI;
    module->competitors.records[1].type = kCompetitorLocalPlayer;
    module->competitors.localIndex = 1;
    auto h = Chasing(20.0f);
    h->VehicleId = 2;
    Heli().hasBody = true;
    Place(*h, 0.0f, 10.0f, -20.0f);
    Heli().bodyMatrix = h->Transform;
    Heli().bodyVelocity = {0.0f, 0.0f, 25.0f, 0.0f};
    h->UpdateStates();
    ASSERT_EQ(Heli().effects.size(), 1u);
    EXPECT_EQ(Heli().effects[0].first, 1u);
    EXPECT_FALSE(Heli().effects[0].second);
    EXPECT_EQ(h->OverheadCheck, 0);
    h->UpdateStates();
    EXPECT_EQ(Heli().effects.size(), 1u);

    // Not when slower than the car, ahead of it, or beyond 25.
    const struct
    {
        float z, y, speed;
    } kMisses[] = {{-20.0f, 10.0f, 15.0f}, {5.0f, 10.0f, 25.0f}, {-20.0f, 16.0f, 25.0f}};
    for (const auto& m : kMisses)
    {
        auto g = Chasing(20.0f);
        g->VehicleId = 2;
        Place(*g, 0.0f, m.y, m.z);
        Heli().bodyMatrix = g->Transform;
        Heli().bodyVelocity = {0.0f, 0.0f, m.speed, 0.0f};
        g->UpdateStates();
        EXPECT_EQ(g->OverheadCheck, 1);
    }
    EXPECT_EQ(Heli().effects.size(), 1u);
}

TEST_F(HelicopterTest, TheUpdateMessageIsFilledAppliedAndSentToTheSyncPeerOnly)
{
    Racer(2, kCompetitorRemotePlayer, 3);
    auto h = Deploy();
    h->SteerPoint = Vector4{1.0f, 2.0f, 3.0f, 1.0f};
    h->Facing = Vector4{0.0f, 0.0f, -1.0f, 0.0f};
    h->Clearance = KoMathVPU::Vector4Splat(5.25f);
    h->SetState(EHelicopterState::Chase);
    h->Facing = Vector4{0.0f, 0.0f, -1.0f, 0.0f};
    h->StateTime = 7.5f;
    HelicopterUpdateMessage m;
    h->FillUpdate(m);
    EXPECT_EQ(m.position.z, 3.0f);
    EXPECT_EQ(m.direction.z, -1.0f);
    EXPECT_EQ(m.values[0], 5.25f);
    EXPECT_EQ(m.values[1], 0.0f);
    EXPECT_EQ(m.values[2], 7.5f);
    EXPECT_EQ(m.level, 2);

    HelicopterWeapon f;
    f.FlyToPoint = Vector4{9.0f, 9.0f, 9.0f, 1.0f};
    m.values[1] = 123.0f; // ignored
    ASSERT_TRUE(f.ApplyUpdate(m));
    EXPECT_EQ(f.SteerPoint.z, 3.0f);
    EXPECT_EQ(f.FlyToPoint.z, 3.0f);
    EXPECT_EQ(f.Facing.z, -1.0f);
    EXPECT_EQ(f.State, EHelicopterState::Chase);
    EXPECT_EQ(f.StateTime, 7.5f);
    for (float lane : {f.Clearance.x, f.Clearance.y, f.Clearance.z, f.Clearance.w})
        EXPECT_EQ(lane, 5.25f);
    // A state it does not have (5 is unused) changes nothing.
    for (int32_t bad : {5, 7, -1, 127})
    {
        m.level = bad;
        m.values[2] = 1.0f;
        EXPECT_FALSE(f.ApplyUpdate(m));
        EXPECT_EQ(f.State, EHelicopterState::Chase);
        EXPECT_EQ(f.StateTime, 7.5f);
    }
    m.level = 6;
    EXPECT_TRUE(f.ApplyUpdate(m));
    EXPECT_EQ(f.State, EHelicopterState::Leave);

    // Sent only while the frame names a peer, to that peer's player alone.
    Place(*h, 0.0f, 40.0f, -500.0f);
    h->Update(kFrame);
    EXPECT_TRUE(Updates().empty());
    Heli().peer = 2;
    h->Update(kFrame);
    ASSERT_EQ(Updates().size(), 1u);
    EXPECT_EQ(Updates()[0]->recipientMask, 1u << 3);
    EXPECT_EQ(Updates()[0]->level, int32_t(h->State));

    // Through the handler, marked handled.
    HelicopterUpdateMessage in;
    in.level = 4;
    in.values[2] = 2.0f;
    f.HandleMessage(in);
    EXPECT_EQ(in.handled, 1);
    EXPECT_EQ(f.State, EHelicopterState::DropSpikes);
}

TEST_F(HelicopterTest, TheTeleportIs52BytesAndAFollowerAppliesItAtItsNextUpdate)
{
    const HelicopterTeleportPayload p = HelicopterWeapon::MakeTeleportPayload(
        Vector4{10.0f, 20.0f, 30.0f, 1.0f}, Vector4{0.0f, 0.0f, -1.0f, 0.0f}, Vector4{4.0f, 5.0f, 6.0f, 0.0f});
    uint8_t bytes[52];
    static_assert(sizeof p == 52);
    std::memcpy(bytes, &p, 52);
    // Four reserved bytes, then position, forward and velocity as little-endian f32.
    const uint8_t kExpected[52] = {0, 0, 0, 0,
                                   0x00, 0x00, 0x20, 0x41, 0x00, 0x00, 0xA0, 0x41, 0x00, 0x00, 0xF0, 0x41,
                                   0x00, 0x00, 0x80, 0x3F,
                                   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xBF,
                                   0x00, 0x00, 0x00, 0x00,
                                   0x00, 0x00, 0x80, 0x40, 0x00, 0x00, 0xA0, 0x40, 0x00, 0x00, 0xC0, 0x40,
                                   0x00, 0x00, 0x00, 0x00};
    for (int i = 0; i < 52; ++i)
        EXPECT_EQ(bytes[i], kExpected[i]) << i;

    // The owner is remote here: the helicopter follows.
    module->competitors.records[0].type = kCompetitorRemotePlayer;
    module->competitors.localIndex = -1;
    auto h = Deploy();
    HelicopterTeleportedMessage m;
    std::memcpy(m.payload, bytes, 52);
    h->HandleMessage(m);
    EXPECT_EQ(m.handled, 1);
    EXPECT_EQ(h->TeleportPending, 1);
    EXPECT_EQ(h->BodyLink.Snapped, 0);
    h->Update(kFrame);
    EXPECT_EQ(h->TeleportPending, 0);
    EXPECT_EQ(h->BodyLink.Snapped, 1);
    EXPECT_EQ(h->BodyLink.SnapTransform.rows[3].y, 20.0f);
    EXPECT_NEAR(h->BodyLink.SnapTransform.rows[2].z, -1.0f, 1e-6f);
    EXPECT_NEAR(h->BodyLink.SnapTransform.rows[0].x, -1.0f, 1e-6f);
    EXPECT_EQ(h->BodyLink.SnapVelocity.y, 5.0f);
    // The snap skips the flight controls that frame.
    EXPECT_EQ(h->BodyLink.Controls[0], 0.0f);
    h->Update(kFrame);
    EXPECT_EQ(h->BodyLink.Snapped, 0);

    // A payload that is not numbers, or puts the body where it cannot be, is refused.
    const struct
    {
        const char* what;
        uint32_t at;
        float value;
    } kRefused[] = {{"not a number", 8, std::nanf("")}, {"outside the world", 4, 15001.0f},
                    {"below it", 8, -1000.5f},          {"infinite", 12, INFINITY},
                    {"forward not a unit", 28, 1.5f},  {"too fast", 40, 1000.5f},
                    {"too fast backwards", 36, -2000.0f}};
    for (const auto& r : kRefused)
    {
        SCOPED_TRACE(r.what);
        HelicopterTeleportedMessage bad;
        std::memcpy(bad.payload, bytes, 52);
        std::memcpy(bad.payload + r.at, &r.value, 4);
        h->HandleMessage(bad);
        EXPECT_EQ(h->TeleportPending, 0);
    }
    // Forward straight up has no heading.
    const HelicopterTeleportPayload up = HelicopterWeapon::MakeTeleportPayload(
        Vector4{10.0f, 20.0f, 30.0f, 1.0f}, Vector4{0.0f, 1.0f, 0.0f, 0.0f}, Vector4{});
    EXPECT_FALSE(h->ApplyTeleport(up));
    // The world's edges themselves are allowed.
    const HelicopterTeleportPayload edge = HelicopterWeapon::MakeTeleportPayload(
        Vector4{15000.0f, -1000.0f, -15000.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, Vector4{1000.0f, 0, 0, 0});
    EXPECT_TRUE(h->ApplyTeleport(edge));
}

TEST_F(HelicopterTest, AnEmpSwitchesTheBodysEffectOnAndSendsItAway)
{
    auto h = Deploy();
    h->Update(kFrame);
    const uint32_t body = h->BodyId;
    HelicopterEMPedMessage m;
    h->HandleMessage(m);
    EXPECT_EQ(m.handled, 1);
    const auto posted = WorldCommandsPosted();
    ASSERT_EQ(posted.size(), 2u);
    const auto c = As<WorldComponentsCommand>(posted[1]);
    EXPECT_EQ(c.head.id, 12u);
    EXPECT_EQ(c.head.reserved, 0u);
    EXPECT_EQ(c.key, body);
    EXPECT_EQ(c.typeWord, Crc32Raw("EMP", 3));
    ASSERT_EQ(Heli().speech.size(), 1u);
    EXPECT_EQ(Heli().speech[0].event, 744205u);
    EXPECT_EQ(Heli().speech[0].first, -1);
    EXPECT_EQ(h->State, EHelicopterState::Leave);
    EXPECT_EQ(h->Clearance.y, 80.0f);
}

TEST_F(HelicopterTest, AFollowerNeverChangesItsStateByItself)
{
    module->competitors.records[0].type = kCompetitorRemotePlayer;
    module->competitors.localIndex = -1;
    auto h = Deploy(Vector4{0.0f, 0.0f, -10.0f, 1.0f}, Vector4{0.0f, 0.0f, 1.0f, 0.0f}, 1, 1.0f);
    Heli().discs = {{0.0f, 0.0f, 500.0f, 224823u}};
    Heli().wreckCause[1] = 1;
    Heli().peer = 1;
    h->SteerPoint = Vector4{0.0f, 40.0f, 500.0f, 1.0f};
    Run(*h, 30);
    EXPECT_EQ(h->State, EHelicopterState::Approach);
    EXPECT_EQ(h->StateTime, 0.0f);
    EXPECT_EQ(h->Target, 1);
    EXPECT_TRUE(Updates().empty());
    EXPECT_EQ(h->SteerPoint.z, 500.0f);
    // It still flies: the controls are computed from what it was sent.
    EXPECT_NE(h->BodyLink.Controls[0], 0.0f);
    // An inactive owner likewise.
    module->competitors.records[0].active = 0;
    Run(*h, 2);
    EXPECT_EQ(h->State, EHelicopterState::Approach);
}

TEST_F(HelicopterTest, TheBodysRecordCarriesTheControlsTheSearchlightAndTheSnap)
{
    // A follower keeps the steer point it was sent.
    module->competitors.records[0].type = kCompetitorRemotePlayer;
    auto h = Chasing(0.0f);
    Place(*h, 0.0f, 40.0f, 0.0f);
    PlaceCar(1, 12.5f, 1.5f, -30.0f);
    h->SteerPoint = Vector4{10.0f, 45.0f, 20.0f, 1.0f};
    h->FlyToPoint = h->SteerPoint;
    // Before the world names the body there is no record to fly.
    h->Update(kFrame);
    EXPECT_EQ(h->body.active, 0);
    EXPECT_EQ(h->body.id, 0);
    // The body's record carries the id the world gave it, which the body finds it by.
    h->VehicleId = 5;
    h->Update(kFrame);
    const WeaponData* w = &h->body;
    EXPECT_EQ(w->id, 5);
    EXPECT_EQ(w->kind, 1u);
    EXPECT_EQ(w->controlTargets[0], h->BodyLink.Controls[3]);
    EXPECT_EQ(w->controlTargets[1], h->BodyLink.Controls[0]);
    EXPECT_EQ(w->controlTargets[2], h->BodyLink.Controls[2]);
    EXPECT_EQ(w->yawTarget, h->BodyLink.Controls[1]);
    EXPECT_NE(h->BodyLink.Controls[0], 0.0f);
    EXPECT_NE(h->BodyLink.Controls[1], 0.0f);
    EXPECT_NE(h->BodyLink.Controls[2], 0.0f);
    EXPECT_NE(h->BodyLink.Controls[3], 0.0f);
    EXPECT_EQ(w->teleport, 0);
    // The light that tracks the record aims at the target car while the searchlight is on: the
    // record is active at the car's place, not the helicopter's.
    EXPECT_EQ(w->active, 1);
    EXPECT_EQ(w->position.x, 12.5f);
    EXPECT_EQ(w->position.y, 1.5f);
    EXPECT_EQ(w->position.z, -30.0f);
    // Out of the searchlight's reach the record goes inactive, still naming the car.
    PlaceCar(1, 700.0f, 0.0f, 900.0f);
    h->Update(kFrame);
    EXPECT_EQ(w->active, 0);
    EXPECT_EQ(w->position.x, 700.0f);
    EXPECT_EQ(w->position.z, 900.0f);
    PlaceCar(1, -20.0f, 0.5f, 35.0f);
    h->Update(kFrame);
    EXPECT_EQ(w->active, 1);
    EXPECT_EQ(w->position.x, -20.0f);
    EXPECT_EQ(w->position.z, 35.0f);
    // A snap skips the flight controls, the searchlight with them.
    h->TeleportPending = 1;
    h->TeleportTransform.rows[3] = {1.0f, 2.0f, 3.0f, 1.0f};
    h->TeleportVelocity = {0.0f, 0.0f, 7.0f, 0.0f};
    h->Update(kFrame);
    EXPECT_EQ(w->teleport, 1);
    EXPECT_EQ(w->pose.rows[3].z, 3.0f);
    EXPECT_EQ(w->velocity.z, 7.0f);
    EXPECT_EQ(w->active, 0);
    // Leaving, it puts the light out.
    h->Update(kFrame);
    EXPECT_EQ(w->active, 1);
    h->SetState(EHelicopterState::Leave);
    h->Update(kFrame);
    EXPECT_EQ(w->active, 0);
}
} // namespace helicopter_test
