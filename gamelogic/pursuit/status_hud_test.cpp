/*
 * Drives the HUD side of the player status manager directly and checks its fields, the sounds it
 * posts, the messages it sends and the speech it logs. The shared fixture puts a simple view into
 * the world's links, so that projected positions can be worked out by hand. Time moves only by the
 * fake clock's step in each update, which makes charges and timers exact counts of calls. Weapon
 * tests build definitions and availability records in memory first and then set up and enable the
 * HUD. The last part compares the bound record descriptions with the real field offsets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>

#include "core/text/crc.h"
#include "gamelogic/pursuit/helicopter_weapon.h"
#include "gamelogic/pursuit/pursuit_test_world.h"
#include "gamelogic/pursuit/weapons/weapons_test_support.h"
#include "gamelogic/pursuit/feedback_sequences_test_support.h"

namespace status_hud_test
{
using mode_test::Session;
using pursuit_test::Fake;

// A first view that looks along +z: x and y divided by 100, nothing behind z = 0, and bounds
// the test sets.
struct FakeView
{
    // With both bounds at 0 the conversion to HUD units does not stretch x.
    float left = 0.0f;
    float right = 0.0f;
};
FakeView& View()
{
    // A static, since the link functions below capture nothing and need somewhere to read the
    // bounds from. It outlives a test, so SetUp puts the defaults back.
    static FakeView view;
    return view;
}

class StatusHudTest : public pursuit_test::PursuitWorldTest
{
protected:
    void SetUp() override
    {
        PursuitWorldTest::SetUp();
        View() = FakeView();
        PursuitWorld::Links& l = PursuitWorld::GetLinks();
        l.projectToFirstView = [](const KoMathVPU::Vector4& p, float& x, float& y)
        {
            // Points at z = 0 and at exactly 100 to a side are still in view. A world x of 5
            // becomes 0.05, which the expected values below build on.
            if (p.z < 0.0f || std::fabs(p.x) > 100.0f || std::fabs(p.y) > 100.0f)
                return false;
            x = p.x / 100.0f;
            y = p.y / 100.0f;
            return true;
        };
        l.getHorizontalDisplayBounds = [](float& left, float& right)
        {
            left = View().left;
            right = View().right;
        };
    }
    // A live weapon of the type for the owner at the place: a definition of limit 4, one level with
    // that lifetime and recharge time, and the HUD sound given.
    Weapon* LiveWeapon(uint32_t type, int32_t owner, const KoMathVPU::Vector4& at, float lifetime = 20.0f)
    {
        WeaponsManager& w = *module->modes.weaponsManager;
        // A definition the test has already made is kept, and the lifetime argument then has no
        // effect. A test that needs its own recharge time or sound calls Define first.
        if (w.definitions[type].IsNull())
            Define(type, lifetime, 0.0f);
        pursuit().SetPursuitRulesEnabled(true);
        WeaponRequest r;
        r.Set(type, uint32_t(owner), 0);
        r.position = at;
        w.CreateWeapon(r, ++m_nextId, false);
        // Looked up by the id just handed out. Tests assert that the result is not null before
        // they use it.
        return w.FindWeaponById(m_nextId);
    }
    void Define(uint32_t type, float lifetime, float recharge, uint32_t hudSound = 0)
    {
        WeaponsManager& w = *module->modes.weaponsManager;
        weapons_test::DefinitionSpec d;
        d.limit = 4;
        // The key 100 + type ties the definition to its level record, which is added below under
        // the same key.
        d.levels[0] = 100 + type;
        d.creationSound = hudSound;
        w.definitions[type] = weaponData.Definition(d);
        w.levelRecords[w.levelRecordCount++] = weaponData.Level(100 + type, lifetime, recharge);
    }
    weapons_test::WeaponData weaponData;
    uint32_t m_nextId = 0;

    // The UI sounds posted since the logs were cleared, in order.
    std::vector<uint64_t> Sounds() const
    {
        std::vector<uint64_t> out;
        for (const UISoundTestRequests::Play& p : uiSounds->Plays())
            out.push_back(p.soundId);
        return out;
    }
    // A numbered sound's id.
    static uint64_t Numbered(uint32_t n) { return (0x01000000ull << 32) | n; }
    // Empties the call log and the sound record together, so that later checks see only what
    // follows.
    void ClearLogs()
    {
        ManagerCallLog::Clear();
        uiSounds->Forget();
    }
};

TEST_F(StatusHudTest, TheFelonyBarMovesInTenthsAndPingsOnASteppingRise)
{
    // Makes sequence 1 known, so that the slot started near the end of the test can run it.
    sequence_slots_test::Definitions sequenceDefinitions(*module, {1});
    PlayerStatusManager& s = status();
    ClearLogs();
    // Brings the bar to 0.2 without a sound and so sets the level from which the next rise is
    // measured.
    s.UpdateFelonyBar(0.25f, false);
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.2f);
    s.UpdateFelonyBar(0.31f, true);
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.3f);
    EXPECT_EQ(s.pursuitStartIncreased, 1);
    // Lowered by hand because UpdateFelonyBar only ever raises the flag.
    s.pursuitStartIncreased = 0;
    // 0.39 rounds down to the 0.3 already shown, so there is no step to report.
    s.UpdateFelonyBar(0.39f, true);
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.3f);
    EXPECT_EQ(s.pursuitStartIncreased, 0) << "no step";
    EXPECT_EQ(Sounds(), (std::vector<uint64_t>{Numbered(579203)})) << "only 0.2 to 0.3 pings";
    EXPECT_EQ(s.pursuitSound, 0x7FFFFFFFu) << "the step sound keeps no handle";
    // A jump to the full bar plays the full-bar sound once and keeps its handle.
    s.UpdateFelonyBar(0.45f, false);
    ClearLogs();
    // The bar stood at 0.4, so this is a step that also reaches full. Only the full-bar sound is
    // expected, not the step sound on top of it.
    s.UpdateFelonyBar(1.0f, true);
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 1.0f);
    EXPECT_EQ(Sounds(), (std::vector<uint64_t>{Numbered(579674)}));
    EXPECT_NE(s.pursuitSound, 0x7FFFFFFFu);
    const int32_t held = int32_t(s.pursuitSound);
    EXPECT_EQ(uiSounds->Last().handle, held);
    EXPECT_EQ(uiSounds->Last().nameHash, StringCrc32("Pursuit"));
    EXPECT_EQ(uiSounds->Last().volume, 1.0f);
    // No rise, then a fall to 0.5, then a rise of two tenths. The last would ping if the full-bar
    // sound were not still held.
    s.UpdateFelonyBar(1.0f, true);
    s.UpdateFelonyBar(0.5f, true);
    s.UpdateFelonyBar(0.7f, true);
    EXPECT_EQ(Sounds(), (std::vector<uint64_t>{Numbered(579674)})) << "nothing while the full-bar sound is held";
    // The pursuit sound goes when a feedback sequence runs.
    Racer(0, kCompetitorLocalPlayer, 0);
    sequence_slots_test::Slot(*module, 0).Start(1, nullptr, 0, -1, 0, 1, nullptr, nullptr, nullptr);
    // Asserted first, since the stop below would prove nothing if the sequence were not running.
    ASSERT_EQ(sequence_slots_test::IdOn(*module, 0), 1u);
    s.UpdatePursuitStartProgress();
    EXPECT_EQ(s.pursuitSound, 0x7FFFFFFFu);
    EXPECT_EQ(uiSounds->Stopped(), (std::vector<int32_t>{held})) << "the full-bar sound";
}

TEST_F(StatusHudTest, OfflineTheNewCopsDistanceFillsTheBar)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    PlayerStatusManager& s = status();
    // At 205 the bar is 1 - 95 / 190 = 0.5. At 50 the sum gives about 1.32 and at 400 about -0.53,
    // so these two rows test the clamping at both ends.
    const struct
    {
        float distance;
        float progress;
    } cases[] = {{205.0f, 0.5f}, {110.0f, 1.0f}, {50.0f, 1.0f}, {300.0f, 0.0f}, {400.0f, 0.0f}, {-1.0f, 0.0f}};
    // The current mode's reporter tells of the new cop (a distance of -1 here: none).
    module->modes.SetMode(1);
    PursuitReporter& reporter = module->modes.challengeMode->reporter;
    for (const auto& c : cases)
    {
        // Starts from a value that none of the rows expects, so a call that wrote nothing would be
        // noticed.
        s.pursuitStartProgress = 0.7f;
        reporter.newCopIndex = c.distance >= 0.0f ? 3 : -1;
        reporter.newCopDistance = {c.distance, c.distance, c.distance, c.distance};
        s.UpdatePursuitStartProgress();
        EXPECT_FLOAT_EQ(s.pursuitStartProgress, c.progress) << c.distance;
    }
    // A local cop has no felony bar.
    module->competitors.records[0].isCop = 1;
    s.pursuitStartProgress = 0.7f;
    reporter.newCopIndex = 3;
    reporter.newCopDistance = {205.0f, 205.0f, 205.0f, 205.0f};
    s.UpdatePursuitStartProgress();
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.7f);
}

TEST_F(StatusHudTest, OnlineTheCopsChasingTheLocalRacerArePolled)
{
    SetSession(Session::kHost);
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(2, kCompetitorRemotePlayer, 2);
    Cop(5, kCompetitorRemotePlayer, 5);
    PlayerStatusManager& s = status();
    // Each update takes 0.1 s off the poll timer.
    clock().step = 0.1f;
    ASSERT_TRUE(pursuit().StartPursuitPair(2, 0, 10.0f, false));
    // The chase is new to the poll, so cop 2's value jumps to 1 and its age starts at -0.5.
    s.UpdatePursuitStartProgress();
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 1.0f) << "cop 2 started chasing";
    EXPECT_EQ(s.copAge[2], -0.5f);
    EXPECT_FLOAT_EQ(s.pollTimer, 0.5f);
    pursuit().EndPursuitPair(2, 0, kPursuitEscaped, false);
    // The timer goes from 0.5 to 0.4, so the method returns before it looks at the pairs.
    s.UpdatePursuitStartProgress();
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 1.0f) << "the next poll is half a second away";
    // Setting the timer to 0 makes the next update poll without waiting.
    s.pollTimer = 0.0f;
    s.UpdatePursuitStartProgress();
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.0f) << "the poll saw the end";
    // A cop's own report counts for five seconds of its age.
    FelonyBarUpdateMessage m;
    const float value = 0.64f;
    std::memcpy(m.payload, &value, sizeof value);
    // Peer 5 is mapped to competitor 5, whose value and age the message sets.
    EXPECT_EQ(Deliver(m, 5).handled, 1);
    EXPECT_FLOAT_EQ(s.copValue[5], 0.64f);
    EXPECT_EQ(s.copAge[5], 0.0f);
    s.pollTimer = 0.0f;
    s.UpdatePursuitStartProgress();
    // Cop 5 is not chasing and was not before, so the poll leaves its report alone. The bar then
    // shows 0.64 rounded down.
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.6f);
    s.copAge[5] = 5.5f;
    s.pollTimer = 0.0f;
    s.UpdatePursuitStartProgress();
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.0f) << "too old";
    // Values off the bar and senders without a competitor are ignored.
    const float age = s.copAge[5];
    // Not a number fails both comparisons of the range check and is refused like the values below
    // 0 and above 1.
    const float bad[] = {1.5f, -0.1f, std::nanf("")};
    for (float b : bad)
    {
        std::memcpy(m.payload, &b, sizeof b);
        Deliver(m, 5);
        EXPECT_EQ(s.copAge[5], age) << b;
        EXPECT_FLOAT_EQ(s.copValue[5], 0.64f) << b;
    }
    std::memcpy(m.payload, &value, sizeof value);
    // Peer 7 has no competitor, yet the message still counts as handled: the handler was called
    // and simply returned.
    EXPECT_EQ(Deliver(m, 7).handled, 1);
}

TEST_F(StatusHudTest, TheScriptBarTellsARemoteCompetitorOfBigChangesOnly)
{
    SetSession(Session::kHost);
    Cop(1, kCompetitorLocalPlayer, 0);
    Racer(3, kCompetitorRemotePlayer, 3);
    PlayerStatusManager& s = status();
    // Each value is compared with the last one sent. 0.05 is too close to the start at 0, 0.2 is
    // only 0.05 from 0.15, 0.26 is 0.11 from it, 7 is clamped to 1, and 0.95 is again only 0.05
    // away.
    const struct
    {
        float value;
        bool sent;
    } steps[] = {{0.05f, false}, {0.15f, true}, {0.2f, false}, {0.26f, true}, {7.0f, true}, {0.95f, false}};
    for (const auto& step : steps)
    {
        // Cleared for each step, so the count is that of this step alone.
        ClearSent();
        s.ScriptUpdateFelonyBar(step.value, 3, true);
        auto sent = SentOf<FelonyBarUpdateMessage>(GameLogicNetwork::kFelonyBarUpdate);
        ASSERT_EQ(sent.size(), step.sent ? 1u : 0u) << step.value;
        if (step.sent)
        {
            // The mask names the remote competitor's player, here bit 3.
            EXPECT_EQ(sent[0]->recipientMask, 1u << 3);
            float v = 0.0f;
            std::memcpy(&v, sent[0]->payload, sizeof v);
            EXPECT_EQ(v, std::min(step.value, 1.0f)) << "clamped";
        }
    }
    // The last step sent no message, but its 0.95 still reached the local bar and was rounded
    // down.
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.9f) << "the local bar follows too";
    // For the local competitor the script moves the bar without a ping.
    s.UpdateFelonyBar(0.0f, false);
    ClearLogs();
    // A rise from 0 to 0.5 would ping if it came with the ping flag, so the empty sound list shows
    // that the script path leaves it off.
    s.ScriptUpdateFelonyBar(0.55f, 1, true);
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.5f);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_EQ(s.pursuitStartIncreased, 0);
    ClearSent();
    // Slot 6 holds neither a remote nor the local competitor, so no branch applies.
    s.ScriptUpdateFelonyBar(0.5f, 6, true);
    EXPECT_TRUE(Sent().empty());
    EXPECT_FLOAT_EQ(s.pursuitStartProgress, 0.5f) << "another competitor: nothing";
}

TEST_F(StatusHudTest, TheCooldownBarAndWeaponDetection)
{
    PlayerStatusManager& s = status();
    // 3 s of 10 s leaves a ratio of 0.7 and 7 s, which is 7000000 microseconds.
    s.ShowPursuitCooldown(true, 3.0f, 10.0f);
    EXPECT_FLOAT_EQ(s.cooldownBar, 0.7f);
    EXPECT_FLOAT_EQ(s.blueBar, 0.7f);
    EXPECT_EQ(s.cooldownEscapeTime, 7000000);
    EXPECT_EQ(s.isInCooldown, 1);
    EXPECT_EQ(s.previousCooldownState, 0);
    // 12 s of 10 s would give a bar of -0.2 and -2 s, and both stop at 0. The state saved from the
    // call before is 1.
    s.ShowPursuitCooldown(false, 12.0f, 10.0f);
    EXPECT_EQ(s.cooldownBar, 0.0f);
    EXPECT_EQ(s.blueBar, 0.0f) << "no blue bar outside the cooldown";
    EXPECT_EQ(s.cooldownEscapeTime, 0) << "not below 0";
    EXPECT_EQ(s.previousCooldownState, 1);

    Racer(0);
    Cop(1);
    PlaceCar(0, 0, 0, 0);
    // Set by hand, because this test installs no rule parameters to read the ranges from.
    s.helicopterDetectionRange = 100.0f;
    s.roadblockDetectionRange = 40.0f;
    EXPECT_TRUE(s.IsOutsideWeaponDetection(0)) << "no weapon about";
    // The helicopter is where it flies: its start 40 above the request, then its transform.
    Weapon* helicopter = LiveWeapon(1, 1, {0.0f, -40.0f, 99.0f, 0.0f});
    ASSERT_NE(helicopter, nullptr);
    auto place = [helicopter](const KoMathVPU::Vector4& p)
    { static_cast<HelicopterWeapon*>(helicopter)->Transform.rows[3] = {p.x, p.y, p.z, 1.0f}; };
    // The helicopter starts at (0, 0, 99), one unit inside its range of 100.
    EXPECT_FALSE(s.IsOutsideWeaponDetection(0));
    // The point (0, 60, 80) is exactly 100 away and so no longer in range. From here on only the
    // roadblock, 39 away with a range of 40, can make the answer false.
    place({0.0f, 60.0f, 80.0f, 0.0f});
    Weapon* roadblock = LiveWeapon(9, 1, {-39.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_NE(roadblock, nullptr);
    EXPECT_FALSE(s.IsOutsideWeaponDetection(0));
    // Exactly 40 away, so both weapons now stand at their limits and neither counts.
    roadblock->position = {0.0f, 0.0f, -40.0f, 0.0f};
    EXPECT_TRUE(s.IsOutsideWeaponDetection(0)) << "each at its range";
    Fake().cars[0].active = 0;
    // Puts the helicopter on top of the car, so only the inactive car can explain why it is not
    // detected.
    place({0.0f, 0.0f, 0.0f, 0.0f});
    EXPECT_TRUE(s.IsOutsideWeaponDetection(0)) << "no active car: no distance";
    Fake().cars[0].active = 1;
    pursuit().options.cooldownEnabled = 0;
    // The helicopter is still at the car, but the option is checked first. The answer would be
    // false for a distant weapon as well.
    EXPECT_FALSE(s.IsOutsideWeaponDetection(0)) << "without the cooldown option";
}

TEST_F(StatusHudTest, TheMapsTrackTheLocalCarUntilFixed)
{
    PlayerStatusManager& s = status();
    const struct
    {
        const MiniMapData& map;
        float angle, distance, fieldOfView, lookAhead;
    } defaults[] = {{s.mainMap, 0.0f, 3500.0f, 120.0f, 0.0f}, {s.miniMap, 60.0f, 700.0f, 50.0f, 150.0f}};
    for (const auto& d : defaults)
    {
        EXPECT_EQ(d.map.cameraProjectionAngle, d.angle);
        EXPECT_EQ(d.map.cameraDistance, d.distance);
        EXPECT_EQ(d.map.cameraFieldOfView, d.fieldOfView);
        EXPECT_EQ(d.map.cameraLookAhead, d.lookAhead);
        EXPECT_EQ(d.map.lookAtFixed, 0);
    }
    Racer(0, kCompetitorLocalPlayer, 0);
    PlaceCar(0, 10, 2, 30);
    // The mini map is fixed before its first update, so its look-at point is still zero when the
    // main map moves to the car.
    s.SetMapParameters(1, 900.0f, 45.0f);
    s.Update();
    EXPECT_EQ(s.mainMap.cameraLookAt.z, 30.0f);
    EXPECT_EQ(s.miniMap.cameraLookAt.z, 0.0f) << "frozen where it was";
    EXPECT_EQ(s.miniMap.cameraDistance, 900.0f);
    EXPECT_EQ(s.miniMap.cameraProjectionAngle, 45.0f);
    // Resetting also clears the fixed flag, which the next update shows by following the car
    // again.
    s.ResetMapParameters(1);
    EXPECT_EQ(s.miniMap.cameraDistance, 700.0f);
    EXPECT_EQ(s.miniMap.cameraProjectionAngle, 60.0f);
    s.Update();
    EXPECT_EQ(s.miniMap.cameraLookAt.x, 10.0f) << "tracking again";
    s.SetMapParameters(0, 100.0f, 10.0f);
    // Index 7 undoes the main map's change from the line before, since resetting treats every
    // index but 1 as the main map.
    s.ResetMapParameters(7);
    EXPECT_EQ(s.mainMap.cameraDistance, 3500.0f) << "any other index resets the main map";
    // Setting is stricter than resetting: index 5 must not touch the main map.
    s.SetMapParameters(5, 1.0f, 1.0f);
    EXPECT_EQ(s.mainMap.lookAtFixed, 0);
    Fake().cars[0].active = 0;
    s.Update();
    EXPECT_EQ(s.mainMap.cameraLookAt.x, 0.0f) << "zero without a car";
}

TEST_F(StatusHudTest, LockOnMarkersInHudSpace)
{
    Cop(0, kCompetitorLocalPlayer, 0);
    Racer(1, kCompetitorRemotePlayer, 1);
    Cop(2);
    PlaceCar(0, 0, 0, 0);
    PlaceCar(1, 5, 0, 20);
    PlayerStatusManager& s = status();
    // Slot 3 has no competitor in this test, so these are the values an entry starts with: its own
    // index as owner and no target.
    EXPECT_EQ(s.lockOn[3].owner, 3u);
    EXPECT_EQ(s.lockOn[3].target, -1);
    EXPECT_EQ(s.lockOn[3].centreX, 720.0f);
    EXPECT_EQ(s.lockOn[3].centreY, 360.0f);

    // The local cop scans racer 1: the aim point is 2 behind and 0.5 above its car.
    PlayerLockOnData& mine = *s.GetScanOf(0);
    mine.target = 1;
    mine.progress = 0.5f;
    mine.scanHalfAngle = 10.0f;
    s.UpdateLockOnScreen(mine);
    EXPECT_NEAR(mine.targetX, (0.05f + 1.0f) * 640.0f, 1e-3f);
    EXPECT_NEAR(mine.targetY, 720.0f - (0.005f + 1.0f) * 360.0f, 1e-3f);
    // The leading marker is held at the scan's right edge: 3.229 across at 18.31 ahead.
    EXPECT_NEAR(mine.outTargetX, (0.032290f + 1.0f) * 640.0f, 0.05f);
    // The height comes from the sliding point. The line starts at (0, 0, -4), its pushed middle is
    // about (3.165, 0.316, 9.925), and half the way from there to the aim is about (4.082, 0.408,
    // 13.962). Its x of 0.0408 lies beyond the scan edge, so only x is held back.
    EXPECT_NEAR(mine.outTargetY, 720.0f - (0.004082f + 1.0f) * 360.0f, 0.05f);
    mine.hideLeadingMarker = 1;
    s.UpdateLockOnScreen(mine);
    EXPECT_EQ(mine.outTargetX, 640.0f) << "no leading marker: 0 before the conversion";
    mine.hideLeadingMarker = 0;

    // The display bounds stretch x.
    View().left = -100.0f;
    View().right = 100.0f;
    s.UpdateLockOnScreen(mine);
    // 672 without the stretch becomes -100 + 672 * 1.15625 = 677.
    EXPECT_NEAR(mine.targetX, -100.0f + (0.05f + 1.0f) * 640.0f * 1480.0f / 1280.0f, 1e-2f);
    View() = FakeView();

    // A target that goes away clears the scan in the same update.
    module->competitors.records[1].active = 0;
    s.UpdateLockOnScreen(mine);
    EXPECT_EQ(mine.target, -1);
    EXPECT_EQ(mine.targetInArea, 0);
    // Markers cleared to 0 come out as the middle of the HUD, since the conversion runs for an
    // empty scan too.
    EXPECT_EQ(mine.targetX, 640.0f);
    EXPECT_EQ(mine.targetY, 360.0f);
    module->competitors.records[1].active = 1;

    // Cop 2 scans racer 1 behind the camera: the marker is off the HUD.
    PlaceCar(1, 5, 0, -20);
    PlayerLockOnData& theirs = *s.GetScanOf(2);
    theirs.target = 1;
    // The aim lies at z = -22, which the view refuses. Neither owner nor target is the local
    // player, so x and y are -2 before the conversion.
    s.UpdateLockOnScreen(theirs);
    EXPECT_EQ(theirs.targetX, -640.0f);
    EXPECT_EQ(theirs.targetY, 1080.0f);
}

TEST_F(StatusHudTest, ALockOnAimedAtTheLocalPlayer)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Cop(2);
    PlaceCar(0, 5, 0, 10);
    PlaceCar(2, 0, 0, -30);
    PlayerStatusManager& s = status();
    // Idle entries have a target of -1 and must not be taken for scans of competitor 0.
    EXPECT_EQ(s.GetScanOfLocalPlayer(), nullptr);
    PlayerLockOnData& scan = *s.GetScanOf(2);
    scan.target = 0;
    scan.hasTarget = 1;
    EXPECT_EQ(s.GetScanOfLocalPlayer(), &scan);
    s.UpdateLockOnScreen(scan);
    // Aim (5, 0.5, 8); its foot on cop 2's heading is (0, 0, 8), which projects to x 0.
    EXPECT_NEAR(scan.targetX, 1.05f * 640.0f, 1e-3f);
    // The foot projects to 0, so the offset is 0 and the marker sits at the target's own x.
    EXPECT_NEAR(scan.outTargetX, 1.05f * 640.0f, 1e-3f) << "the target's x added";
    EXPECT_NEAR(scan.outTargetY, 360.0f, 1e-3f);
    EXPECT_EQ(scan.hasTarget, 1);
    scan.targetIsGood = 1;
    scan.progress = 0.5f;
    s.UpdateLockOnScreen(scan);
    // With a good target at half progress the point is (2.5, 0.25, 8). Its x of 0.025 times 0.005
    // is added to the target's 0.05, while its y of 0.0025 is used as it is.
    EXPECT_NEAR(scan.outTargetX, (0.05f + 0.025f * 0.005f + 1.0f) * 640.0f, 1e-3f);
    EXPECT_NEAR(scan.outTargetY, 720.0f - (0.0025f + 1.0f) * 360.0f, 1e-3f);
    // Behind the scanning cop it has no target.
    PlaceCar(2, 0, 0, -30, 180.0f);
    s.UpdateLockOnScreen(scan);
    EXPECT_EQ(scan.hasTarget, 0);
    // Off screen for the local player only the y moves.
    PlaceCar(0, 5, 0, -10);
    s.UpdateLockOnScreen(scan);
    // The aim at z = -12 is out of view. The y of 0.5 set for the local player comes out as 180,
    // while x stays in the middle.
    EXPECT_EQ(scan.targetX, 640.0f);
    EXPECT_EQ(scan.targetY, 720.0f - 1.5f * 360.0f);
}
} // namespace status_hud_test

#include "core/text/crc.h"

namespace status_hud_test
{
TEST_F(StatusHudTest, TheHudRecordsAreBoundWithTheirDescriptions)
{
    // Rows without a description text have only their binding and offset checked.
    const struct
    {
        const char* type;
        const char* typeDescription;
        const char* member;
        uint32_t offset;
        const char* description;
    } members[] = {
        {"PlayerLockOnData", "LockOnData", "Progress", uint32_t(offsetof(PlayerLockOnData, progress)),
         "Normalised progress through the EMP scan"},
        {"PlayerLockOnData", "LockOnData", "Left", uint32_t(offsetof(PlayerLockOnData, left)),
         "Left-hand edge of the scan rectangle"},
        {"PlayerLockOnData", "LockOnData", "HasTarget", uint32_t(offsetof(PlayerLockOnData, hasTarget)),
         "Do we have a target"},
        {"PlayerLockOnData", "LockOnData", "Active", uint32_t(offsetof(PlayerLockOnData, active)),
         "Is there an active lock-on/scan"},
        {"PlayerLockOnData", "LockOnData", "TargetInArea", uint32_t(offsetof(PlayerLockOnData, targetInArea)),
         "Are the lock-on circles visible"},
        {"PlayerLockOnData", "LockOnData", "OutTargetY", uint32_t(offsetof(PlayerLockOnData, outTargetY)), nullptr},
        {"MiniMapData", "MiniMapData", "CameraLookAt", uint32_t(offsetof(MiniMapData, cameraLookAt)),
         "Mini map will track this world position (usually the local player's position)"},
        {"MiniMapData", "MiniMapData", "CameraDistance", uint32_t(offsetof(MiniMapData, cameraDistance)),
         "Mini map distance from car"},
        {"MiniMapData", "MiniMapData", "CameraLookAhead", uint32_t(offsetof(MiniMapData, cameraLookAhead)),
         "Mini map focal point will be this distance ahead of the look at point"},
    };
    for (const auto& m : members)
    {
        const DovBinding::BindingTypeRecord* type = module->bindingManager.FindType(StringCrc32(m.type));
        ASSERT_NE(type, nullptr) << m.type;
        EXPECT_STREQ(type->description, m.typeDescription);
        const DovBinding::BindingPropertyRecord* p = DovBinding::BindingManager::FindProperty(type, StringCrc32(m.member));
        ASSERT_NE(p, nullptr) << m.member;
        // The bound location has to be the field's real offset in the struct, so moving a field
        // without its binding fails here.
        EXPECT_EQ(p->location, m.offset) << m.member;
        if (m.description != nullptr)
        {
            EXPECT_STREQ(p->description, m.description);
        }
    }
    const DovBinding::BindingTypeRecord* lockOn = module->bindingManager.FindType(StringCrc32("PlayerLockOnData"));
    // The lookup by name has to find nothing, so this fails if a property of that name is ever
    // added to the binding.
    EXPECT_EQ(DovBinding::BindingManager::FindProperty(lockOn, StringCrc32("Fired")), nullptr) << "not bound";
}
} // namespace status_hud_test

namespace status_hud_test
{
// Adds the availability records to the common fixture: one for the local player and one that AI
// competitors fall back on.
class WeaponHudTest : public StatusHudTest
{
protected:
    WeaponsManager& Weapons() { return *module->modes.weaponsManager; }
    // The availability records of the local player and of the AI.
    void Offer(const std::vector<weapons_test::TypeAvailability>& local,
               const std::vector<weapons_test::TypeAvailability>& ai)
    {
        Weapons().localAvailability = weaponData.Availability(1, 0, 0, local);
        Weapons().aiDefaultAvailability = weaponData.Availability(2, 0, 0, ai);
    }
};

TEST_F(WeaponHudTest, SetUpFromTheAvailabilityAndReadyAtOnceWithoutAnInitialCharge)
{
    Cop(0, kCompetitorLocalPlayer, 0);
    Cop(3);
    Define(2, 5.0f, 10.0f);
    Define(4, 5.0f, 10.0f);
    // The overdrive has no level 0: disabled.
    Weapons().definitions[5] = weaponData.Definition({});
    // The overdrive is offered four times so that its count of 0 below can come only from the type
    // being disabled.
    Offer({{"CopEMP", 2, 0.0f}, {"CopSpikeStrip", 1, 6.0f}, {"Overdrive", 4, 0.0f}}, {{"CopEMP", 3, 0.0f}});
    PlayerStatusManager& s = status();
    s.SetupWeaponAvailability(0);
    s.SetupWeaponAvailability(3);
    EXPECT_EQ(s.rechargeLevel[0][2], 1.0f) << "count 2, initial charge 0: ready at once";
    EXPECT_EQ(s.weaponCount[0][2], 2);
    EXPECT_EQ(s.rechargeLevel[0][4], 0.0f);
    EXPECT_EQ(s.firstChargeTime[0][4], 6.0f);
    EXPECT_EQ(s.weaponCount[0][5], 0) << "a disabled type";
    // The local player's 2 and the AI's 3, which shows that setting up a second competitor adds to
    // the total.
    EXPECT_EQ(s.totalCount[2], 5u) << "summed over competitors";
    EXPECT_TRUE(s.HasWeapon(0, 2));
    // The spike strip has not charged at all yet. HasWeapon accepts a count above 0 without a full
    // level.
    EXPECT_TRUE(s.HasWeapon(0, 4)) << "a count above 0";
    EXPECT_FALSE(s.HasWeapon(0, 5));
    // 12 is past the last weapon type and 9 on the next line but one is past the competitor slots.
    // Both have to be refused before the arrays are indexed.
    EXPECT_FALSE(s.HasWeapon(0, 12));
    EXPECT_FALSE(s.HasWeapon(9, 2));
    s.ConsumeWeapon(0, 2);
    EXPECT_EQ(s.weaponCount[0][2], 1);
    EXPECT_EQ(s.rechargeLevel[0][2], 0.0f);
    // Clears the slots of all competitors, so the AI's count goes as well as the local player's.
    s.ResetWeaponAvailability();
    EXPECT_EQ(s.totalCount[2], 0u);
    EXPECT_EQ(s.weaponCount[3][2], 0);
    EXPECT_FALSE(s.HasAnyWeapon());
}

TEST_F(WeaponHudTest, RechargeTheFirstChargeAndTheWarnings)
{
    Cop(0, kCompetitorLocalPlayer, 0);
    Cop(3);
    PlaceCar(0, 0, 0, 0);
    PlaceCar(3, 0, 0, 50);
    Define(2, 5.0f, 10.0f, 4242);
    Define(4, 5.0f, 10.0f);
    Offer({{"CopEMP", 2, 4.0f}}, {{"CopSpikeStrip", 1, 6.0f}});
    Weapons().SetupWeaponAvailabilityForCompetitor(0);
    PlayerStatusManager& s = status();
    s.SetupWeaponAvailability(0);
    s.SetupWeaponAvailability(3);
    // The HUD has not been enabled yet, so the update returns before it charges anything.
    s.UpdateWeaponHud();
    EXPECT_EQ(s.rechargeLevel[0][2], 0.0f) << "nothing before the HUD runs";
    s.EnableWeaponHud();
    clock().step = 0.25f;
    ClearLogs();
    s.UpdateWeaponHud();
    // 0.25 s of a 4 s first charge is 0.0625. The definition's own 10 s recharge would have given
    // 0.025.
    EXPECT_FLOAT_EQ(s.rechargeLevel[0][2], 0.0625f) << "the first charge takes 4 s";
    EXPECT_TRUE(Sounds().empty()) << "3.75 s to go";
    // The time left goes from 3.75 s to 3.5 s and crosses 3.7 s in this one update.
    s.UpdateWeaponHud();
    EXPECT_EQ(Sounds(), (std::vector<uint64_t>{Numbered(4242)})) << "the 3.7 s warning";
    // With the two updates above this makes 16 steps of 0.0625, which add up to exactly 1.
    for (int32_t i = 0; i < 14; ++i)
        s.UpdateWeaponHud();
    EXPECT_EQ(s.rechargeLevel[0][2], 1.0f);
    EXPECT_EQ(s.firstChargeDone[0][2], 1);
    EXPECT_EQ(Sounds(), (std::vector<uint64_t>{Numbered(4242)})) << "once per recharge, the local player only";
    // The level is already full and nothing blocked the type while it charged, so no ready sound
    // is pending.
    s.UpdateWeaponHud();
    EXPECT_EQ(Sounds(), (std::vector<uint64_t>{Numbered(4242)})) << "no ready sound when nothing held it back";
    EXPECT_FLOAT_EQ(s.weaponRecharge[2], 1.0f);
    EXPECT_TRUE(s.HasAnyWeapon());
    EXPECT_EQ(s.hasHadAWeapon, 1);
    // After use the recharge takes the weapons manager's 10 s.
    s.ConsumeWeapon(0, 2);
    s.UpdateWeaponHud();
    EXPECT_FLOAT_EQ(s.rechargeLevel[0][2], 0.025f);
    // The AI cop's spike strip call 5 s before it is ready: 6 s in all, so once, after 1 s.
    EXPECT_NEAR(s.rechargeLevel[3][4], 18.0f * 0.25f / 6.0f, 1e-4f);
    std::vector<uint64_t> calls;
    for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
        if (std::string(ManagerCallLog::GetEntry(i).manager) == "Speech")
            calls.push_back(ManagerCallLog::GetEntry(i).argument >> 8);
    EXPECT_EQ(calls, (std::vector<uint64_t>{695831}));
    // The clock stands: nothing moves.
    clock().running = 0;
    // A stopped clock makes the step 0, so the overdue charge neither grows nor resets.
    const float level = s.rechargeLevel[0][2];
    s.UpdateWeaponHud();
    EXPECT_EQ(s.rechargeLevel[0][2], level);
}

// An AI cop calls its EMP and its spike strip in, each once, 5 s before it is ready; its roadblock
// makes no call. The EMP is ready after 6.1 s, the roadblock after 6.6 s and the spike strip after
// 7.1 s, so the calls come at 1.1 s (the 5th quarter-second) and 2.1 s (the 9th).
TEST_F(WeaponHudTest, AnAICopCallsItsEmpAndSpikeStripBeforeTheyAreReadyButNotItsRoadblock)
{
    Cop(0, kCompetitorLocalPlayer, 0);
    Cop(3);
    PlaceCar(0, 0, 0, 0);
    PlaceCar(3, 0, 0, 50);
    Define(2, 5.0f, 10.0f);
    Define(4, 5.0f, 10.0f);
    Define(9, 5.0f, 10.0f);
    // The roadblock lies between the other two in time, so a call for it would stand out between
    // the two expected ones.
    Offer({}, {{"CopEMP", 1, 6.1f}, {"RoadBlock", 1, 6.6f}, {"CopSpikeStrip", 1, 7.1f}});
    PlayerStatusManager& s = status();
    s.SetupWeaponAvailability(0);
    s.SetupWeaponAvailability(3);
    ASSERT_EQ(s.weaponCount[3][9], 1) << "the AI cop holds a roadblock";
    s.EnableWeaponHud();
    clock().step = 0.25f;
    ClearLogs();
    // (update, the speech log's word: the event, the speaker and no second competitor)
    std::vector<std::pair<uint32_t, uint64_t>> calls;
    // Forty quarter-seconds are 10 s, longer than the slowest charge of 7.1 s, so a second call
    // would be caught too.
    for (uint32_t update = 1; update <= 40; ++update)
    {
        s.UpdateWeaponHud();
        for (uint32_t i = 0; i < ManagerCallLog::GetCount(); ++i)
            if (std::string(ManagerCallLog::GetEntry(i).manager) == "Speech")
                calls.emplace_back(update, ManagerCallLog::GetEntry(i).argument);
        // Cleared after each update, so that every logged call is paired with the update that made
        // it.
        ManagerCallLog::Clear();
    }
    EXPECT_EQ(s.rechargeLevel[3][9], 1.0f) << "the roadblock charged all the same";
    // The EMP has 5.1 s left after the fourth update and 4.85 s after the fifth. The spike strip
    // passes the same mark between the eighth and the ninth. The low bits 0x3F are speaker 3
    // followed by 0xF.
    const std::vector<std::pair<uint32_t, uint64_t>> expected = {{5, 695830ull << 8 | 0x3F},
                                                                 {9, 695831ull << 8 | 0x3F}};
    EXPECT_EQ(calls, expected);
}

TEST_F(WeaponHudTest, LiveWeaponsBlockAndTimeTheDisplay)
{
    Cop(0, kCompetitorLocalPlayer, 0);
    PlaceCar(0, 0, 0, 0);
    Define(1, 20.0f, 1.0f, 777);
    Define(9, 20.0f, 1.0f);
    Offer({{"Helicopter", 2, 0.0f}, {"RoadBlock", 1, 0.0f}}, {});
    Weapons().SetupWeaponAvailabilityForCompetitor(0);
    PlayerStatusManager& s = status();
    s.SetupWeaponAvailability(0);
    s.EnableWeaponHud();
    EXPECT_EQ(s.GetWeaponTimer(1), INT64_MIN) << "no live helicopter";
    EXPECT_FALSE(s.IsWeaponTypeOnScene(1));
    // A live helicopter: the display shows its lifetime, the type is blocked and a new one's ready
    // sound waits.
    Weapon* helicopter = LiveWeapon(1, 0, {});
    ASSERT_NE(helicopter, nullptr);
    // Set by hand to 5 s of the 20 s, which gives the display value of 0.25 and the timer of
    // 5000000 expected below.
    helicopter->lifetime = 5.0f;
    EXPECT_TRUE(s.IsWeaponTypeOnScene(1));
    // The type has to be a helicopter or a roadblock before the weapons manager is even asked.
    EXPECT_FALSE(s.IsWeaponTypeOnScene(2)) << "only helicopters and roadblocks";
    EXPECT_EQ(s.GetWeaponTimer(1), 5000000);
    // One of two is used, so one is left to charge while the first still flies.
    s.ConsumeWeapon(0, 1);
    clock().step = 0.5f;
    ClearLogs();
    s.UpdateWeaponHud();
    EXPECT_FLOAT_EQ(s.weaponRecharge[1], 0.25f);
    EXPECT_EQ(s.displayBaseline[1], -1.0f);
    // The second half-second completes the 1 s recharge. The type is blocked at that moment, so
    // the sound is put off and not lost.
    s.UpdateWeaponHud();
    EXPECT_EQ(s.rechargeLevel[0][1], 1.0f);
    EXPECT_EQ(s.readySoundPending[0][1], 1);
    s.UpdateWeaponHud();
    EXPECT_TRUE(Sounds().empty()) << "blocked while the helicopter flies";
    // It goes: the ready sound plays and the display starts from where the charge stood.
    Weapons().RemoveWeapon(0, helicopter->instanceId, false);
    s.UpdateWeaponHud();
    EXPECT_EQ(Sounds(), (std::vector<uint64_t>{Numbered(777)}));
    EXPECT_EQ(s.readySoundPending[0][1], 0);
    // The baseline is taken from the level at the moment the display returns to charging, and the
    // new helicopter was already full.
    EXPECT_EQ(s.displayBaseline[1], 1.0f);
    EXPECT_EQ(s.weaponRecharge[1], 1.0f) << "a baseline of 0.99 or more shows full";
    // The last type, 11, is shown as well.
    Weapon* strip = LiveWeapon(11, 0, {}, 8.0f);
    ASSERT_NE(strip, nullptr);
    strip->lifetime = 6.0f;
    s.UpdateWeaponHud();
    // 6 s left of a lifetime of 8 s.
    EXPECT_FLOAT_EQ(s.weaponRecharge[11], 0.75f);
    EXPECT_EQ(s.GetWeaponTimer(11), 6000000);
    // The weapon cooldown.
    s.SetWeaponCooldownTime(0.75f);
    EXPECT_TRUE(s.IsWeaponCooldownActive());
    // Two steps of 0.5 s against 0.75 s: first 0.25 is left, then the value stops at 0.
    s.UpdateWeaponHud();
    s.UpdateWeaponHud();
    EXPECT_EQ(s.weaponCooldownTime, 0.0f) << "not below 0";
    EXPECT_FALSE(s.IsWeaponCooldownActive());
}
} // namespace status_hud_test

namespace status_hud_test
{
// The published state's overdrive queries: the local competitor's charge of the overdrive, and
// how much of its live overdrive has run.
TEST_F(WeaponHudTest, TheLocalOverdrivesChargeAndRunAreThePublishedStatesQueries)
{
    Racer(0, kCompetitorLocalPlayer, 0);
    Racer(3);
    PlaceCar(0, 0, 0, 0);
    PlayerStatusManager& s = status();
    // Three different levels, so the query can return 0.625 only by picking both the local slot
    // and the overdrive.
    s.rechargeLevel[0][WeaponType::Overdrive] = 0.625f;
    s.rechargeLevel[3][WeaponType::Overdrive] = 0.25f;
    s.rechargeLevel[0][WeaponType::Jammer] = 0.75f;
    EXPECT_EQ(state.GetLocalWeaponCharge(), 0.625f);
    EXPECT_EQ(state.GetLocalWeaponRechargeFraction(), 0.0f) << "no overdrive runs";
    EXPECT_FALSE(state.IsWeaponActive(0, WeaponType::Overdrive));
    EXPECT_EQ(state.FindWeaponByType(WeaponType::Overdrive), nullptr);
    // Another's overdrive is not the local one's.
    Weapon* theirs = LiveWeapon(WeaponType::Overdrive, 3, {}, 8.0f);
    ASSERT_NE(theirs, nullptr);
    EXPECT_EQ(state.GetLocalWeaponRechargeFraction(), 0.0f);
    EXPECT_EQ(state.FindWeaponByType(WeaponType::Overdrive), theirs);
    // The definition already exists, so the default lifetime of 20 s is not used and the fractions
    // below are out of 8 s.
    Weapon* own = LiveWeapon(WeaponType::Overdrive, 0, {});
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(state.GetWeapon(0, WeaponType::Overdrive), own);
    EXPECT_EQ(state.GetWeapon(3, WeaponType::Overdrive), theirs);
    EXPECT_TRUE(state.IsWeaponActive(0, WeaponType::Overdrive));
    // The local player's overdrive came second, so a search by type alone still finds the other
    // one. GetWeapon tells them apart by owner.
    EXPECT_EQ(state.FindWeaponByType(WeaponType::Overdrive), theirs) << "the first in the live list";
    const struct
    {
        float remaining;
        // The fraction is the part already run: 6 s left of 8 s gives 0.25. The last two rows go
        // past both ends of the lifetime and must be held at 1 and 0.
        float fraction;
    } cases[] = {{8.0f, 0.0f}, {6.0f, 0.25f}, {2.0f, 0.75f}, {0.0f, 1.0f}, {-1.0f, 1.0f}, {10.0f, 0.0f}};
    for (const auto& c : cases)
    {
        own->lifetime = c.remaining;
        EXPECT_FLOAT_EQ(state.GetLocalWeaponRechargeFraction(), c.fraction) << c.remaining << " s of 8 left";
    }
}
} // namespace status_hud_test

namespace status_hud_test
{
// Both HUD record types whole: every bound field in order, one element each, with its type,
// and nothing else bound.
TEST_F(StatusHudTest, EveryFieldOfBothHudRecordsIsBoundOnceWithItsType)
{
    using T = DovBinding::EBindingValueType;
    const struct
    {
        const char* member;
        uint32_t offset;
        T code;
    } lockOn[] = {
        {"Progress", uint32_t(offsetof(PlayerLockOnData, progress)), T::Float},
        {"Left", uint32_t(offsetof(PlayerLockOnData, left)), T::Float},
        {"Right", uint32_t(offsetof(PlayerLockOnData, right)), T::Float},
        {"Top", uint32_t(offsetof(PlayerLockOnData, top)), T::Float},
        {"Bottom", uint32_t(offsetof(PlayerLockOnData, bottom)), T::Float},
        {"CentreX", uint32_t(offsetof(PlayerLockOnData, centreX)), T::Float},
        {"CentreY", uint32_t(offsetof(PlayerLockOnData, centreY)), T::Float},
        {"TargetX", uint32_t(offsetof(PlayerLockOnData, targetX)), T::Float},
        {"TargetY", uint32_t(offsetof(PlayerLockOnData, targetY)), T::Float},
        {"OutTargetX", uint32_t(offsetof(PlayerLockOnData, outTargetX)), T::Float},
        {"OutTargetY", uint32_t(offsetof(PlayerLockOnData, outTargetY)), T::Float},
        {"DoLockedOnFlash", uint32_t(offsetof(PlayerLockOnData, doLockedOnFlash)), T::Bool},
        {"HasTarget", uint32_t(offsetof(PlayerLockOnData, hasTarget)), T::Bool},
        {"TargetIsGood", uint32_t(offsetof(PlayerLockOnData, targetIsGood)), T::Bool},
        {"Active", uint32_t(offsetof(PlayerLockOnData, active)), T::Bool},
        {"TargetInArea", uint32_t(offsetof(PlayerLockOnData, targetInArea)), T::Bool},
    },
      miniMap[] = {
          {"CameraLookAt", uint32_t(offsetof(MiniMapData, cameraLookAt)), T::Vector4},
          {"CameraProjectionAngle", uint32_t(offsetof(MiniMapData, cameraProjectionAngle)), T::Float},
          {"CameraDistance", uint32_t(offsetof(MiniMapData, cameraDistance)), T::Float},
          {"CameraFieldOfView", uint32_t(offsetof(MiniMapData, cameraFieldOfView)), T::Float},
          {"CameraLookAhead", uint32_t(offsetof(MiniMapData, cameraLookAhead)), T::Float},
      };
    // A failed assertion leaves only this lambda, so the second record is still checked when the
    // first one fails.
    auto expectType = [&](const char* name, const auto& fields) {
        const DovBinding::BindingTypeRecord* type = module->bindingManager.FindType(StringCrc32(name));
        ASSERT_NE(type, nullptr) << name;
        // An equal count, together with finding each listed name below, rules out any further
        // bound field.
        EXPECT_EQ(type->propertyCount, std::size(fields)) << name;
        for (const auto& f : fields)
        {
            const DovBinding::BindingPropertyRecord* p =
                DovBinding::BindingManager::FindProperty(type, StringCrc32(f.member));
            ASSERT_NE(p, nullptr) << f.member;
            // Type code and offset are checked together, since a right offset with a wrong code
            // would have the same bytes read as another type.
            EXPECT_EQ(p->location, f.offset) << f.member;
            EXPECT_EQ(p->count, 1u) << f.member;
            EXPECT_EQ(p->valueCode, f.code) << f.member;
            EXPECT_EQ(p->arity, 0u) << f.member;
        }
    };
    expectType("PlayerLockOnData", lockOn);
    expectType("MiniMapData", miniMap);
}
} // namespace status_hud_test
