/*
 * Checks the camera transforms and measurements that BustingManager keeps during a bust, against a
 * road, camera and probe world faked in memory. The fixture resets one shared CameraFake before
 * each test and points the RoleWorld links at it, so a test sets the answers there, steps the
 * manager, then reads the recorded calls or the transforms. Tests of a running sequence call Bust
 * first, which leaves it playing. In the matrices read here row 2 is the forward axis and row 3
 * the position. The fake cars do not drift with their velocity, so tests move them by hand between
 * steps.
 */
#include <gtest/gtest.h>

#include "gamelogic/pursuit/role_test_world.h"

namespace bust_camera_test
{
using KoMathVPU::Vector4;

struct CameraFake
{
    // Start point and distance of each road walk, in call order; the direction argument is not
    // kept.
    std::vector<std::pair<Vector4, float>> walks;
    RoleWorld::RoadWalk answer;
    bool road = true;
    bool atRest = false;
    bool summary = false;
    Vector4 summaryRoad{}, summaryPosition{};
    bool impacted = false;
    float impact = 0.0f;
    Vector4 cameraPosition{}, cameraForward{0.0f, 0.0f, 1.0f, 0.0f};
    bool paused = false;
    // Half extents of the car: with 2 along z, an unrotated car at z = 2.5 has its near face at z
    // = 0.5.
    Vector4 box{1.0f, 1.0f, 2.0f, 0.0f};
    struct Probe
    {
        Vector4 start, end;
        uint64_t tag;
        uint32_t kind;
    };
    std::vector<Probe> probes;
    std::vector<RoleWorld::SceneResult> results;
};

CameraFake& Camera()
{
    // One static instance, because the link lambdas capture nothing and need a fixed place to find
    // the test's state. It outlives a single test, hence the reset in SetUp.
    static CameraFake fake;
    return fake;
}

class BustCameraTest : public role_test::RoleWorldTest
{
protected:
    void SetUp() override
    {
        RoleWorldTest::SetUp();
        // Drops the previous test's answers and records. The default road answer at the end of
        // SetUp has to follow this reset, or it would be wiped.
        Camera() = CameraFake();
        RoleWorld::Links& l = RoleWorld::GetLinks();
        l.walkRoad = [](const Vector4& from, const Vector4&, float distance, RoleWorld::RoadWalk& out)
        {
            Camera().walks.push_back({from, distance});
            out = Camera().answer;
            return Camera().road;
        };
        l.isCarAtRest = [](int32_t) { return Camera().atRest; };
        // The outputs are written even when the fake reports no summary, so the manager has to go
        // by the return value.
        l.getMotionSummary = [](int32_t, Vector4& road, Vector4& position)
        {
            road = Camera().summaryRoad;
            position = Camera().summaryPosition;
            return Camera().summary;
        };
        l.getCarImpact = [](int32_t, float& impact)
        {
            impact = Camera().impact;
            return Camera().impacted;
        };
        l.getFirstViewCamera = [](Vector4& position, Vector4& forward, bool& paused)
        {
            position = Camera().cameraPosition;
            forward = Camera().cameraForward;
            paused = Camera().paused;
            return true;
        };
        l.getCarBox = [](int32_t, Vector4& half)
        {
            half = Camera().box;
            return true;
        };
        l.postSegmentProbe = [](const Vector4& s, const Vector4& e, uint64_t tag, uint32_t kind)
        { Camera().probes.push_back({s, e, tag, kind}); };
        l.getSceneResults = [](RoleWorld::SceneResult* out, uint32_t capacity)
        {
            // Copies in stored order and stops at the capacity; the last-wins check on the probe
            // results depends on that order.
            uint32_t n = 0;
            for (const RoleWorld::SceneResult& r : Camera().results)
                if (n < capacity)
                    out[n++] = r;
            return n;
        };
        Camera().answer.point = {100.0f, 0.0f, 50.0f, 1.0f};
        Camera().answer.direction = {0.0f, 0.0f, 1.0f, 0.0f};
        Camera().answer.side = {1.0f, 0.0f, 0.0f, 0.0f};
        Camera().answer.halfWidth = 4.0f;
    }
    // The local racer 0 busted by cop 3 (driving at copSpeed m/s along +z): the sequence is
    // playing when this returns.
    void Bust(float copSpeed, Vector4 victimVelocity = {})
    {
        Racer(0, kCompetitorLocalPlayer, 0);
        PlaceCar(0, 12.0f, 0.0f, 2.5f, 0.0f, victimVelocity);
        Cop(3);
        PlaceCar(3, 0.0f, 0.0f, -20.0f, 0.0f, Vector4{0.0f, 0.0f, copSpeed, 0.0f});
        busting().RequestBust(3, 0);
        Step();
        // A failed ASSERT leaves only this helper, not the calling test, which then runs on
        // without a playing sequence.
        ASSERT_EQ(busting().sequenceState, BustingManager::kPlaying);
    }
    const KoMathVPU::Matrix44& T(BustingManager::TransformIndex i) { return busting().transforms[i]; }
};

// The distance stays at 40 for 15 and 22 m/s, then grows: 15 m/s more adds 20 metres and a further
// 7.5 m/s adds 10, so the upper three rows lie on one line.
TEST_F(BustCameraTest, TheProjectedTransformLiesFurtherDownTheRoadTheFasterTheBust)
{
    struct Row
    {
        float copSpeed;
        float distance;
    };
    const Row rows[] = {{15.0f, 40.0f}, {22.0f, 40.0f}, {37.0f, 60.0f}, {44.5f, 70.0f}};
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.copSpeed);
        Camera().walks.clear();
        // The walks are cleared before this call, so the count of one below also proves that a
        // missing aggressor (-1) walks no road.
        busting().ComputeStartTransforms(-1);
        Racer(0, kCompetitorLocalPlayer, 0);
        Cop(3);
        // The 90 degree heading turns the car's forward axis to +x, which the basis check below
        // reads from row 2.
        PlaceCar(3, 1.0f, 2.0f, 3.0f, 90.0f, Vector4{r.copSpeed, 0.0f, 0.0f, 0.0f});
        busting().ComputeStartTransforms(3);
        ASSERT_EQ(Camera().walks.size(), 1u);
        EXPECT_FLOAT_EQ(Camera().walks[0].second, r.distance);
        EXPECT_EQ(Camera().walks[0].first.x, 1.0f) << "from the aggressor";
        EXPECT_EQ(T(BustingManager::kTransformProjected).rows[3].z, 50.0f) << "at the reached point";
        EXPECT_EQ(T(BustingManager::kTransformProjected).rows[2].z, 1.0f) << "along the road";
        EXPECT_NEAR(T(BustingManager::kTransform).rows[2].x, 1.0f, 1e-6f) << "the aggressor's basis";
        EXPECT_EQ(T(BustingManager::kTransform).rows[3].z, 3.0f);
    }
}

TEST_F(BustCameraTest, TruckingRunsAt100MphOfSimulatedTimeAndStopsWhenPaused)
{
    Bust(10.0f);
    // Read after Bust, whose own step may already have advanced the distance; only the difference
    // is checked.
    const float start = busting().truckingDistance;
    Step(64);
    // 100 mph is 44.704 m/s, and 64 steps of the default clock make one second.
    EXPECT_NEAR(busting().truckingDistance - start, 44.704f, 1e-3f);
    const float kept = busting().truckingDistance;
    clock().running = 0;
    Step(10);
    EXPECT_EQ(busting().truckingDistance, kept);
    clock().running = 1;
    // Several walks can be made in one frame, so the list is emptied to leave just those of the
    // next step. That step adds 44.704 / 64, about 0.7 metres.
    Camera().walks.clear();
    Step();
    ASSERT_FALSE(Camera().walks.empty());
    EXPECT_NEAR(Camera().walks.back().second, kept + 44.704f / 64.0f, 1e-3f) << "the trucking walk is the last";
    EXPECT_EQ(Camera().walks.back().first.z, -20.0f) << "from the bust's start";
}

TEST_F(BustCameraTest, TheVictimsTransformsFollowTheCarAndTheRoad)
{
    Bust(10.0f, Vector4{0.0f, 0.0f, 20.0f, 0.0f});
    Step();
    EXPECT_EQ(T(BustingManager::kTransformAggressor).rows[3].z, -20.0f);
    EXPECT_EQ(T(BustingManager::kTransformVictim).rows[3].x, 12.0f);
    EXPECT_EQ(T(BustingManager::kTransformRacerRoad).rows[2].z, -1.0f) << "looking back against the road";
    // Road centre raised by 1, the verge on the far side from the victim at x = 12.
    EXPECT_EQ(T(BustingManager::kTransformVictimRoadCentre).rows[3].y, 1.0f);
    // Centre 100 plus half width 4 along the side axis. The victim at x = 12 is on the lower side,
    // so the upper verge is the far one.
    EXPECT_EQ(T(BustingManager::kTransformVictimRoadVerge).rows[3].x, 104.0f);
    EXPECT_EQ(T(BustingManager::kTransformVictimRoadCentre).rows[2].z, -1.0f) << "against the victim's movement";
    // With the road's centre on the other side of the victim the verge flips.
    Camera().answer.point.x = 5.0f;
    Step();
    // The victim at 12 is now above the centre at 5, so the half width is subtracted: 5 - 4 = 1.
    EXPECT_EQ(T(BustingManager::kTransformVictimRoadVerge).rows[3].x, 1.0f);
    // Moving faster than 10 mph and away from the start: the movement basis follows.
    pursuit_test::Fake().cars[0].transform.rows[3].z = 9.0f;
    Step();
    EXPECT_EQ(T(BustingManager::kTransformSpeederMovement).rows[3].z, 9.0f);
    EXPECT_FLOAT_EQ(T(BustingManager::kTransformSpeederMovement).rows[2].z, 1.0f);
    // Moving straight up has no heading: the movement basis stays.
    pursuit_test::Fake().cars[0].velocity = {0.0f, 6.0f, 0.0f, 0.0f};
    pursuit_test::Fake().cars[0].transform.rows[3].z = 11.0f;
    // The 6 m/s climb is above 10 mph (4.47 m/s), so the speed alone would let the basis follow to
    // z = 11; only the missing heading holds it at 9.
    Step();
    EXPECT_EQ(T(BustingManager::kTransformSpeederMovement).rows[3].z, 9.0f);
    // Gives the car a valid heading and speed again, so that being at rest is the only reason left
    // for the basis to stay.
    pursuit_test::Fake().cars[0].velocity = {0.0f, 0.0f, 20.0f, 0.0f};
    // At rest: stopped, and the movement basis stays.
    Camera().atRest = true;
    pursuit_test::Fake().cars[0].transform.rows[3].z = 15.0f;
    Step();
    EXPECT_EQ(busting().bustedRacerStopped, 1);
    EXPECT_EQ(T(BustingManager::kTransformSpeederMovement).rows[3].z, 9.0f);
    Camera().atRest = false;
    Step();
    EXPECT_EQ(busting().bustedRacerStopped, 1) << "cleared only when a sequence starts or ends";
    // A still car looks against the road at the verge.
    pursuit_test::Fake().cars[0].velocity = {0.05f, 0.0f, 0.1f, 0.0f};
    Step();
    // Movement would give -0.1 / 0.112, about -0.89. Exactly -1 shows that so slow a car takes its
    // direction from the road.
    EXPECT_EQ(T(BustingManager::kTransformVictimRoadVerge).rows[2].z, -1.0f);
}

TEST_F(BustCameraTest, TheFinalStaticTransformAndItsProbe)
{
    Bust(10.0f, Vector4{3.0f, 0.0f, 4.0f, 0.0f});
    Camera().probes.clear();
    Step();
    // Both are references into the manager's transforms, so the later checks read the current
    // values without fetching them again.
    const auto& look = T(BustingManager::kTransformRacerFinalStaticLook);
    const auto& stat = T(BustingManager::kTransformRacerFinalStatic);
    // Velocity (3, 0, 4) has length 5 and direction (0.6, 0, 0.8); the camera looks back along it,
    // hence the negative signs.
    EXPECT_FLOAT_EQ(look.rows[2].x, -0.6f);
    EXPECT_FLOAT_EQ(look.rows[2].z, -0.8f);
    EXPECT_EQ(look.rows[3].x, 12.0f);
    // k = 2.0 + 0.9 x 5 = 6.5 metres ahead of the car on its path.
    EXPECT_FLOAT_EQ(stat.rows[3].x, 12.0f + 0.6f * 6.5f);
    EXPECT_FLOAT_EQ(stat.rows[3].z, 2.5f + 0.8f * 6.5f);
    ASSERT_EQ(Camera().probes.size(), 1u);
    const CameraFake::Probe& p = Camera().probes[0];
    EXPECT_FLOAT_EQ(p.start.x, 12.0f + 6.0f);
    EXPECT_FLOAT_EQ(p.end.x, 12.0f - 6.0f);
    // The upper half of the tag is 9, the same number that accepted results carry as their volume
    // type below.
    EXPECT_EQ(p.tag, (9ull << 32) | 0u);
    EXPECT_EQ(p.kind, 2u);
    // The answer, a frame later: kind 2, volume type 9, flag set, bit 4 clear; the last wins.
    Camera().results = {{2, 9, 1, 0, {1.0f, 2.0f, 3.0f, 1.0f}},
                        {2, 9, 1, 0x10, {7.0f, 7.0f, 7.0f, 1.0f}},
                        {2, 8, 1, 0, {7.0f, 7.0f, 7.0f, 1.0f}},
                        {1, 9, 1, 0, {7.0f, 7.0f, 7.0f, 1.0f}},
                        {2, 9, 0, 0, {7.0f, 7.0f, 7.0f, 1.0f}},
                        {2, 9, 1, 0x0F, {4.0f, 5.0f, 6.0f, 1.0f}}};
    // Called directly rather than through Step, to test the reading of the results alone. The
    // first and last entries pass; the others fail on bit 4, type, kind and flag in turn. 0x0F
    // passes because its bit 4 is clear.
    busting().UpdateSequenceEntities();
    EXPECT_EQ(stat.rows[3].x, 4.0f);
    // The hit point's height of 5 is raised by 0.4.
    EXPECT_FLOAT_EQ(stat.rows[3].y, 5.4f);
    // Only while the sequence plays.
    busting().sequenceState = BustingManager::kIdle;
    Camera().results = {{2, 9, 1, 0, {-1.0f, -1.0f, -1.0f, 1.0f}}};
    busting().UpdateSequenceEntities();
    EXPECT_EQ(stat.rows[3].x, 4.0f);
    busting().sequenceState = BustingManager::kPlaying;
    // A summary position is raised by 0.4; a still car looks down the road transform.
    Camera().summary = true;
    Camera().summaryPosition = {20.0f, 1.0f, 30.0f, 1.0f};
    pursuit_test::Fake().cars[0].velocity = {};
    Step();
    EXPECT_FLOAT_EQ(look.rows[3].y, 1.4f);
    EXPECT_EQ(look.rows[2].z, T(BustingManager::kTransformRacerRoad).rows[2].z);
    // At zero speed k is 2.0 + 0.9 x 0 = 2, so the camera stands 2 metres from the summary
    // position, opposite to its look direction.
    EXPECT_FLOAT_EQ(stat.rows[3].z, 30.0f - 2.0f * look.rows[2].z);
}

TEST_F(BustCameraTest, AVictimAboutToCrossTheStaticCamerasPlane)
{
    clock().step = 1.0f / 60.0f;
    Bust(10.0f, Vector4{0.0f, 0.0f, -20.0f, 0.0f});
    // The box's nearest corner is 0.5 in front of the camera: 20 x 8 / 60 + 0.3 > 0.5.
    Step();
    // The second term is zero, leaving the plain gap: centre 2.5 minus half length 2.
    EXPECT_FLOAT_EQ(busting().cameraPlaneDistance, 0.5f - 20.0f / 60.0f * 0.0f);
    EXPECT_EQ(busting().victimHitCameraPlane, 1);
    pursuit_test::Fake().cars[0].transform.rows[3].z = 5.5f;
    Step();
    EXPECT_FLOAT_EQ(busting().cameraPlaneDistance, 3.5f);
    EXPECT_EQ(busting().victimHitCameraPlane, 0) << "2.97 is not more than 3.5";
    Camera().paused = true;
    // Back where the flag was raised before, so only the pause can keep it at 0 and the distance
    // at its last value.
    pursuit_test::Fake().cars[0].transform.rows[3].z = 2.5f;
    Step();
    EXPECT_EQ(busting().victimHitCameraPlane, 0) << "a paused camera measures nothing";
    EXPECT_FLOAT_EQ(busting().cameraPlaneDistance, 3.5f);
    // The impact shake: decays by a tenth, then min(|impact| / 5, 1) x (1 - distance / 100).
    busting().victimImpactShake = 0.8f;
    Step();
    EXPECT_FLOAT_EQ(busting().victimImpactShake, 0.72f);
    Camera().impacted = true;
    Camera().impact = -2.5f;
    Step();
    // 0.5 x 0.965 = 0.4825. This is below the 0.648 that decay would leave, so a new impact
    // replaces the old shake instead of competing with it. The distance is still the 3.5 held
    // since the pause.
    EXPECT_FLOAT_EQ(busting().victimImpactShake, 0.5f * (1.0f - 3.5f / 100.0f));
}
} // namespace bust_camera_test
