/*
 * Exercises the pursuit status manager in a simulated world: each test seats racers and cops in
 * competitor slots, calls the manager's setters or delivers a message, and then reads its public
 * fields, its queries or the messages captured from the network. The record tests follow one path:
 * a setter marks a slot changed, Update sends the local record, and a received message writes the
 * sender's slot. The remaining tests cover the bindings, the per-frame control limits and the
 * queries that combine the manager's own fields with challenge, camera and pursuit state. Setters
 * take effect at once, but sends and derived flags appear only after Update, so the order of calls
 * matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/text/crc.h"
#include "core/memory/member_offset.h"
#include "gamelogic/pursuit/pursuit_test_world.h"

namespace player_status_manager_test
{
using mode_test::Session;

// The fixture adds two lookups to the pursuit world: the captured status messages and the
// published properties of the manager's type.
class PlayerStatusTest : public pursuit_test::PursuitWorldTest
{
protected:
    std::vector<const PlayerStatusDataMessage*> StatusSent() const
    {
        return SentOf<PlayerStatusDataMessage>(GameLogicNetwork::kPlayerStatusData);
    }
    // Finds a property by the CRC of its name. It gives null both when the type is not registered
    // and when the type lacks the property, so callers assert on the pointer before reading it.
    const DovBinding::BindingPropertyRecord* Property(const char* name) const
    {
        const DovBinding::BindingTypeRecord* type = module->bindingManager.FindType(StringCrc32("PlayerStatusManager"));
        return type != nullptr ? DovBinding::BindingManager::FindProperty(type, StringCrc32(name)) : nullptr;
    }
};

TEST_F(PlayerStatusTest, InitSetsTheRecordsFlagsAndBindings)
{
    PlayerStatusManager& s = status();
    EXPECT_EQ(s.returnTrigger, StringCrc32("Return Control To User"));
    EXPECT_EQ(s.mirrorAllowed, 1);
    EXPECT_EQ(s.resendTimer, 10.0f);
    EXPECT_EQ(s.cooldownBar, 1.0f);
    EXPECT_EQ(s.pursuitSound, 0x7FFFFFFFu);
    EXPECT_EQ(s.strikesLeft, 0);
    // HasStrike(n) asks for at least n + 1 strikes left, so with strikesLeft at 0 even
    // HasStrike(0) needs 1 and fails.
    EXPECT_FALSE(s.HasStrike(0)) << "no strike is ever granted";
    for (int32_t c = 0; c < 8; ++c)
    {
        const CompetitorStatus& r = s.status[c];
        EXPECT_EQ(r.bounty, 0);
        EXPECT_EQ(r.score, 0);
        EXPECT_EQ(r.eliminated, 0);
        EXPECT_EQ(r.didNotFinish, 0);
        EXPECT_EQ(r.canBePursued, 1) << "competitors may be pursued from the start";
        EXPECT_EQ(r.jammed, 0);
        EXPECT_EQ(r.hitByEmp, 0);
        EXPECT_EQ(r.changed, 0);
        EXPECT_EQ(s.hudFlags[c], 0);
        EXPECT_EQ(s.controlLimits[c].maxThrottle, 1.0f);
    }
    EXPECT_TRUE(s.AreAllRacersBusted()) << "with nobody taking part";
    const DovBinding::BindingObjectRecord* root = module->bindingManager.FindObject(StringCrc32("Status"));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->object, &s);
    EXPECT_STREQ(root->description, "Data about the player's status in Pursuit mode");
    EXPECT_STREQ(root->type->description, "Manager that handles cops");
    // Each row pins a published name to its value type and arity. Data that looks up a property by
    // name depends on all three, so a changed row means a changed interface.
    const struct
    {
        const char* name;
        DovBinding::EBindingValueType code;
        uint32_t arity;
    } members[] = {{"MiniMap", DovBinding::EBindingValueType::Record, 0},
                   {"Scan", DovBinding::EBindingValueType::Record, 0},
                   {"PlayerIsScanning", DovBinding::EBindingValueType::ObjectReference, 1},
                   {"WeaponRecharge", DovBinding::EBindingValueType::Float, 0},
                   {"WeaponCount", DovBinding::EBindingValueType::Int32, 0},
                   {"WeaponTimer", DovBinding::EBindingValueType::TimeMicroseconds, 2},
                   {"HasStrike", DovBinding::EBindingValueType::Bool, 2},
                   {"HasWeapon", DovBinding::EBindingValueType::Bool, 2},
                   {"IsEMPed", DovBinding::EBindingValueType::Bool, 1},
                   {"CooldownEscapeTime", DovBinding::EBindingValueType::TimeMicroseconds, 0},
                   {"RearViewMirrorVisible", DovBinding::EBindingValueType::Bool, 1},
                   {"HasSomeoneJustEscaped", DovBinding::EBindingValueType::Bool, 1},
                   {"RoadblockDetectionRange", DovBinding::EBindingValueType::Float, 0}};
    for (const auto& m : members)
    {
        const DovBinding::BindingPropertyRecord* p = Property(m.name);
        // An assert rather than an expect, since the next checks dereference the pointer.
        ASSERT_NE(p, nullptr) << m.name;
        EXPECT_EQ(p->valueCode, m.code) << m.name;
        EXPECT_EQ(p->arity, m.arity) << m.name;
    }
    // The binding addresses the field by its offset in the manager, so the property must keep
    // pointing at this exact member when fields are moved or added.
    EXPECT_EQ(Property("WeaponRecharge")->location, MemberOffset(&PlayerStatusManager::weaponRecharge));
    // Array properties publish the full array length: 12 weapon types, counting the unused index
    // 0, and 8 competitor slots for the scan entries.
    EXPECT_EQ(Property("WeaponCount")->count, 12u);
    EXPECT_EQ(Property("Scan")->count, 8u);
    EXPECT_EQ(Property("PursuitRadius")->location, MemberOffset(&PlayerStatusManager::pursuitRadius));
}

TEST_F(PlayerStatusTest, SettersMarkChangedOnlyOnARealChange)
{
    PlayerStatusManager& s = status();
    using Setter = void (*)(PlayerStatusManager&, int32_t, bool);
    const struct
    {
        const char* name;
        // The lambdas capture nothing, so they convert to plain function pointers and give all
        // five setters one signature. That hides an odd one out: SetCanBePursued takes the bool
        // before the slot, and swapped arguments would still compile because bool and int convert
        // to each other.
        Setter set;
        uint8_t CompetitorStatus::*field;
        // The default of the field. Writing it must leave the record unmarked, and writing its
        // opposite must mark it; canBePursued is the only one that starts at 1.
        uint8_t initial;
    } setters[] = {
        {"eliminated", [](PlayerStatusManager& m, int32_t c, bool b) { m.SetEliminated(c, b); },
         &CompetitorStatus::eliminated, 0},
        {"hit by EMP", [](PlayerStatusManager& m, int32_t c, bool b) { m.SetHitByEMP(c, b); }, &CompetitorStatus::hitByEmp,
         0},
        {"jammed", [](PlayerStatusManager& m, int32_t c, bool b) { m.SetJammed(c, b); }, &CompetitorStatus::jammed, 0},
        {"can be pursued", [](PlayerStatusManager& m, int32_t c, bool b) { m.SetCanBePursued(b, c); },
         &CompetitorStatus::canBePursued, 1},
        {"did not finish", [](PlayerStatusManager& m, int32_t c, bool b) { m.SetDidNotFinish(c, b); },
         &CompetitorStatus::didNotFinish, 0},
    };
    for (const auto& t : setters)
    {
        // A fresh record for each setter; otherwise the changed mark left by the previous row
        // would spoil the first check.
        s.status[5] = CompetitorStatus();
        t.set(s, 5, t.initial != 0);
        EXPECT_EQ(s.status[5].changed, 0) << t.name << ": the stored value";
        t.set(s, 5, t.initial == 0);
        EXPECT_EQ(s.status[5].*t.field, t.initial == 0 ? 1 : 0) << t.name;
        EXPECT_EQ(s.status[5].changed, 1) << t.name;
        EXPECT_EQ(s.status[4].changed, 0) << t.name << ": one slot only";
        // Slots 8 and -1 lie just outside the valid 0 to 7, and the setter must return before it
        // indexes the array.
        t.set(s, 8, true);
        t.set(s, -1, true);
    }
    EXPECT_TRUE(s.IsEliminated(5) == false && s.IsHitByEMP(5) == false);
    EXPECT_FALSE(s.IsJammed(-1));
    // An invalid slot answers false even here, where the default of a valid slot is true.
    EXPECT_FALSE(s.CanBePursued(8));
}

TEST_F(PlayerStatusTest, OneStatusMessagePerFrameOfChangesThenOnlyTheTenSecondResend)
{
    Racer(3, kCompetitorLocalPlayer, 0);
    PlayerStatusManager& s = status();
    // Each Update now advances one second, so the ten second resend can be counted in calls.
    clock().step = 1.0f;
    s.SetEliminated(3, true);
    s.SetJammed(3, true);
    s.SetLocalScore(-42);
    s.Update();
    auto sent = StatusSent();
    ASSERT_EQ(sent.size(), 1u) << "two setters, one message";
    EXPECT_EQ(sent[0]->recipientMask, 0xFF);
    // Little-endian fields: bounty 0, then score -42, which is 0xFFD6 and so travels as D6 FF.
    // Then come eliminated 1, did not finish 0, can be pursued 1, jammed 1, hit by EMP 0 and three
    // zero padding bytes.
    const uint8_t expected[12] = {0, 0, 0xD6, 0xFF, 1, 0, 1, 1, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(sent[0]->payload, expected, 12), 0) << "bounty, score, then the five bytes, raw";
    EXPECT_EQ(s.status[3].changed, 0);
    // A send caused by a change also rearms the resend timer in full. The nine updates below
    // therefore bring it from 10 to 1, and the tenth reaches 0.
    EXPECT_EQ(s.resendTimer, 10.0f);
    ClearSent();
    for (int32_t frame = 1; frame < 10; ++frame)
        s.Update();
    EXPECT_TRUE(StatusSent().empty()) << "nothing changed for nine seconds";
    // Jammed is already set, so this call must not mark the record; the message that follows can
    // only come from the timer.
    s.SetJammed(3, true);
    EXPECT_EQ(s.status[3].changed, 0) << "an unchanged setter";
    s.Update();
    EXPECT_EQ(StatusSent().size(), 1u) << "the tenth second brings the resend";
    EXPECT_EQ(s.resendTimer, 10.0f);
    ClearSent();
    // With the clock stopped, Update must keep the changed mark instead of clearing it, or the
    // change would be lost until the next resend.
    clock().running = 0;
    s.SetEliminated(3, false);
    s.Update();
    EXPECT_TRUE(StatusSent().empty()) << "nothing while the clock stands";
    clock().running = 1;
    s.Update();
    EXPECT_EQ(StatusSent().size(), 1u) << "the change goes out once it runs";
}

TEST_F(PlayerStatusTest, NoLocalCompetitorSendsNothing)
{
    Racer(1);
    // The record of slot 1 is marked changed, yet a machine sends only its local competitor's
    // record, and here there is none.
    status().SetEliminated(1, true);
    status().Update();
    EXPECT_TRUE(StatusSent().empty());
    EXPECT_EQ(status().GetLocalStatus(), nullptr);
    EXPECT_FALSE(status().IsLocalHitByEMP());
}

TEST_F(PlayerStatusTest, AReceivedStatusUpdatesTheSendersRecord)
{
    SetSession(Session::kHost);
    Racer(0, kCompetitorLocalPlayer, 0);
    // Player 4 drives slot 6. The two numbers differ on purpose, so that using the player number
    // as the slot would fail the checks.
    Cop(6, kCompetitorRemotePlayer, 4);
    PlayerStatusDataMessage m;
    // The bounty bytes 10 27 read as 0x2710, which is 10000. The last three bytes are padding,
    // filled with nonzero values to show that they are ignored.
    const uint8_t bytes[12] = {0x10, 0x27, 0x05, 0x00, 1, 1, 0, 1, 1, 0xAA, 0xBB, 0xCC};
    std::memcpy(m.payload, bytes, 12);
    EXPECT_EQ(Deliver(m, 4).handled, 1);
    const CompetitorStatus& r = status().status[6];
    EXPECT_EQ(r.bounty, 10000);
    EXPECT_EQ(r.score, 5);
    EXPECT_EQ(r.eliminated, 1);
    EXPECT_EQ(r.didNotFinish, 1);
    EXPECT_EQ(r.canBePursued, 0);
    EXPECT_EQ(r.jammed, 1);
    EXPECT_EQ(r.hitByEmp, 1);
    // In the record, changed sits at offset 9, just where the first padding byte 0xAA sits in the
    // payload. Copying all 12 bytes over the record would leave 0xAA here, not 1.
    EXPECT_EQ(r.changed, 1);
    EXPECT_TRUE(state.IsCompetitorHitByEMP(6)) << "the published query reads the record";
    EXPECT_EQ(status().status[0].changed, 0);
    // From a player without a competitor: nothing.
    status().status[6].changed = 0;
    std::memset(m.payload, 0, 12);
    // Player 5 has no slot, so the message still counts as handled but its zeros must not reach
    // any record.
    EXPECT_EQ(Deliver(m, 5).handled, 1);
    EXPECT_EQ(status().status[6].eliminated, 1);
}

TEST_F(PlayerStatusTest, AJoiningPlayerGetsTheLocalRecordAlone)
{
    SetSession(Session::kHost);
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(2, kCompetitorRemotePlayer, 3);
    PlayerStatusManager& s = status();
    // Only a value to recognise in the message: the score's low byte is payload byte 2.
    s.SetLocalScore(7);
    s.SetHidden(2, true);
    s.SetJammed(2, true);
    // Drops anything captured so far, so that the single message counted below can only come from
    // the join.
    ClearSent();
    s.OnCompetitorJoined(2, 3);
    auto sent = StatusSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]->recipientMask, 1u << 3) << "to that player only";
    EXPECT_EQ(sent[0]->payload[2], 7);
    EXPECT_EQ(s.status[2].jammed, 0) << "the joiner's record starts over";
    EXPECT_FALSE(s.IsHidden(2));
    ClearSent();
    s.OnCompetitorJoined(0, 0);
    s.OnCompetitorJoined(2, -1);
    s.OnCompetitorJoined(2, 8);
    EXPECT_TRUE(StatusSent().empty()) << "not for the local competitor itself nor an invalid player";
}

TEST_F(PlayerStatusTest, ControlLimitsOnlyTightenWithinAFrame)
{
    PlayerStatusManager& s = status();
    const struct
    {
        const char* name;
        void (*apply)(PlayerStatusManager&);
        // The expected values follow the struct's order: throttle cap, brake floor, handbrake
        // floor, steering and the override flag.
        ControlLimits expected;
    } cases[] = {
        {"max gas keeps the lower", [](PlayerStatusManager& m) { m.SetMaxGas(2, 0.5f), m.SetMaxGas(2, 0.8f); },
         {0.5f, 0.0f, 0.0f, 0.0f, 0}},
        {"max gas clamps", [](PlayerStatusManager& m) { m.SetMaxGas(2, -3.0f); }, {0.0f, 0.0f, 0.0f, 0.0f, 0}},
        {"min brake keeps the higher", [](PlayerStatusManager& m) { m.SetMinBrake(2, 0.6f), m.SetMinBrake(2, 0.2f); },
         {1.0f, 0.6f, 0.0f, 0.0f, 0}},
        {"min brake clamps", [](PlayerStatusManager& m) { m.SetMinBrake(2, 7.0f); }, {1.0f, 1.0f, 0.0f, 0.0f, 0}},
        {"min handbrake raises the handbrake",
         [](PlayerStatusManager& m) { m.SetMinHandbrake(2, 0.3f), m.SetMinHandbrake(2, 0.1f); },
         {1.0f, 0.0f, 0.3f, 0.0f, 0}},
        {"steer clamps and overrides", [](PlayerStatusManager& m) { m.SetSteerDirection(2, -2.5f); },
         {1.0f, 0.0f, 0.0f, -1.0f, 1}},
        {"the last steer holds", [](PlayerStatusManager& m) { m.SetSteerDirection(2, 0.9f), m.SetSteerDirection(2, 0.25f); },
         {1.0f, 0.0f, 0.0f, 0.25f, 1}},
    };
    for (const auto& c : cases)
    {
        // Needed before each case because the limits only tighten: a cap of 0.5 left by the first
        // case would survive into the later ones, which expect 1.
        s.ResetControlLimits();
        c.apply(s);
        const ControlLimits& l = *s.GetControlLimits(2);
        EXPECT_EQ(l.maxThrottle, c.expected.maxThrottle) << c.name;
        EXPECT_EQ(l.minBrake, c.expected.minBrake) << c.name;
        EXPECT_EQ(l.minHandbrake, c.expected.minHandbrake) << c.name;
        EXPECT_EQ(l.steer, c.expected.steer) << c.name;
        EXPECT_EQ(l.steerOverride, c.expected.steerOverride) << c.name;
        EXPECT_EQ(s.GetControlLimits(3)->maxThrottle, 1.0f) << c.name << ": another slot";
    }
    // The next frame starts again.
    s.SetMaxGas(2, 0.5f);
    // Starting a frame puts the limits back to their defaults, so a script must repeat its limit
    // every frame to hold it.
    modes().BeginFrame();
    EXPECT_EQ(s.GetControlLimits(2)->maxThrottle, 1.0f);
    EXPECT_EQ(s.GetControlLimits(2)->steerOverride, 0);
    s.SetMaxGas(9, 0.1f);
    EXPECT_EQ(s.GetControlLimits(9), nullptr);
}

TEST_F(PlayerStatusTest, AllRacersBustedLooksOnlyAtRacersTakingPart)
{
    Racer(1);
    Cop(2);
    Racer(4);
    // The second argument is a mask with one bit per competitor slot, here slots 1 and 2. Racer 4
    // exists but is left out.
    RunChallenge(7, (1u << 1) | (1u << 2));
    PlayerStatusManager& s = status();
    EXPECT_FALSE(s.AreAllRacersBusted());
    s.SetEliminated(1, true);
    EXPECT_TRUE(s.AreAllRacersBusted()) << "4 does not take part and 2 is a cop";
    // Now racer 4 takes part and is not eliminated, so the answer turns back to false although
    // racer 1 still is.
    RunChallenge(7, (1u << 1) | (1u << 4));
    EXPECT_FALSE(s.AreAllRacersBusted());
}

TEST_F(PlayerStatusTest, TheMirrorTheCloakAndThePursuitQueries)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(3);
    PlayerStatusManager& s = status();
    EXPECT_TRUE(s.IsRearViewMirrorVisible());
    pursuit_test::Fake().mirrorHidden = true;
    EXPECT_FALSE(s.IsRearViewMirrorVisible()) << "the first view's camera hides it";
    // The camera's veto is lifted first, so the next check depends on mirrorAllowed alone; either
    // one is enough to hide the mirror.
    pursuit_test::Fake().mirrorHidden = false;
    s.mirrorAllowed = 0;
    EXPECT_FALSE(s.IsRearViewMirrorVisible());
    s.SetJammed(0, true);
    // The cloak flag is derived from the local jammed status during Update, so it follows a setter
    // only after the next call.
    s.Update();
    EXPECT_EQ(s.isLocalPlayerCloakVictim, 1);
    s.SetJammed(0, false);
    s.Update();
    EXPECT_EQ(s.isLocalPlayerCloakVictim, 0);
    EXPECT_FALSE(s.IsInPursuit());
    ASSERT_TRUE(pursuit().StartPursuitPair(3, 0, 10.0f, false));
    EXPECT_TRUE(s.IsInPursuit());
    // HasSomeoneJustEscaped needs a nonzero previous cooldown state and no running pursuit.
    // Setting the state by hand leaves the pursuit as the only condition that changes between the
    // two checks.
    s.previousCooldownState = 1;
    EXPECT_FALSE(s.HasSomeoneJustEscaped()) << "still in the pursuit";
    pursuit().EndPursuitPair(3, 0, kPursuitEscaped, false);
    EXPECT_TRUE(s.HasSomeoneJustEscaped());
    // The comparison is strict, so exactly 0.01 does not yet count as starting.
    s.pursuitStartProgress = 0.01f;
    EXPECT_FALSE(s.IsStartingPursuit()) << "above 0.01 only";
    s.pursuitStartProgress = 0.02f;
    EXPECT_TRUE(s.IsStartingPursuit());
}
} // namespace player_status_manager_test
