/*
 * Runs the installed traffic links inside a full game application, first by calling them directly
 * and then through the camera collision that uses them. Both tests put the same vehicle into the
 * live traffic system with PlaceVehicle and take it out again by clearing its alive bit.
 * Initialise has to run first, because the links are read from the application's camera context.
 */
#include "app/application/game_application_test_support.h"

#include "camera/effects/camera_collision.h"
#include "traffic/traffic_module.h"

namespace camera_traffic_links_test
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

const Matrix44 kIdentity = {
    {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
const Matrix44 kTurned = {{{0.0f, 0.0f, -1.0f, 0.0f},
                           {0.0f, 1.0f, 0.0f, 0.0f},
                           {1.0f, 0.0f, 0.0f, 0.0f},
                           {40.0f, 3.0f, -25.0f, 1.0f}}};

// A traffic vehicle of the running game's traffic system: record 75 (the second set word), of
// model 2, turned a quarter about the vertical and standing at (40, 3, -25).
class CameraTrafficLinksTest : public GameApplicationTest
{
protected:
    static constexpr uint32_t kRecord = 75;
    static constexpr uint32_t kModel = 2;

    void PlaceVehicle()
    {
        TrafficSystem& t = app->traffic.system;
        // Three is the smallest count under which model 2 passes as loaded, since the link tests
        // model < modelCount.
        t.modelCount = 3;
        t.models[kModel].bounds[1] = {0.9f, 0.7f, 2.3f, 0.0f};
        // An identity local matrix leaves the world matrix unchanged, so the link's result can be
        // compared with kTurned directly.
        t.modelLocalMatrices[kModel] = kIdentity;
        t.vehicles[kRecord].model = kModel;
        t.worldMatrices[kRecord] = kTurned;
        t.alive.Set(kRecord);
    }
};

TEST_F(CameraTrafficLinksTest, TheCamerasSeeTheTrafficSystemsVehicles)
{
    Initialise();
    const CameraVehicleLinks& links = app->camera.context.vehicles;
    ASSERT_NE(links.activeTraffic, nullptr);
    ASSERT_NE(links.trafficVehicle, nullptr);
    EXPECT_EQ(links.activeTraffic(), app->traffic.system.alive.words);

    Matrix44 m{};
    Vector4 e{};
    EXPECT_FALSE(links.trafficVehicle(int32_t(kRecord), &m, &e)) << "a record that is not alive";
    PlaceVehicle();
    ASSERT_TRUE(links.trafficVehicle(int32_t(kRecord), &m, &e));
    for (int r = 0; r < 4; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_FLOAT_EQ(m.rows[r].x, kTurned.rows[r].x);
        EXPECT_FLOAT_EQ(m.rows[r].y, kTurned.rows[r].y);
        EXPECT_FLOAT_EQ(m.rows[r].z, kTurned.rows[r].z);
    }
    EXPECT_FLOAT_EQ(e.x, 0.9f);
    EXPECT_FLOAT_EQ(e.y, 0.7f);
    EXPECT_FLOAT_EQ(e.z, 2.3f);
    EXPECT_FALSE(links.trafficVehicle(-1, &m, &e));
    EXPECT_FALSE(links.trafficVehicle(409, &m, &e)) << "past the records";

    // A vehicle whose model is not loaded has no box.
    app->traffic.system.modelCount = kModel;
    // With the count lowered to 2, the test 2 < 2 fails and the box comes back as zero, yet the
    // call still succeeds because the record is alive.
    ASSERT_TRUE(links.trafficVehicle(int32_t(kRecord), &m, &e));
    EXPECT_EQ(e.x, 0.0f);
    EXPECT_EQ(e.y, 0.0f);
    EXPECT_EQ(e.z, 0.0f);
    app->traffic.system.alive.Reset(kRecord);
}

TEST_F(CameraTrafficLinksTest, ACameraInsideATrafficVehicleIsLiftedOverIt)
{
    Initialise();
    const CameraVehicleLinks& links = app->camera.context.vehicles;
    // Every call starts from a new lift state and camera, so one measurement cannot carry over
    // into the next.
    const auto liftedHeight = [&]
    {
        VehicleLiftState state{};
        Matrix44 camera = kIdentity;
        // The camera stands (0.5, 0.2, 0) from the vehicle's origin. Turned into the vehicle's
        // axes that is 0 along x, 0.2 along y and 0.5 along z, inside the half extents 0.9, 0.7
        // and 2.3.
        camera.rows[3] = {40.5f, 3.2f, -25.0f, 1.0f};
        const Vector4 target{40.0f, 3.0f, -20.0f, 1.0f};
        CameraCollision::LiftAboveVehicles(state, camera, links, false, true, false, target, false, -1);
        return camera.rows[3].y;
    };
    EXPECT_FLOAT_EQ(liftedHeight(), 3.2f) << "no traffic vehicle there";
    PlaceVehicle();
    // The roof is at 3.7: the vehicle's height of 3.0 plus the half extent of 0.7.
    EXPECT_GT(liftedHeight(), 3.0f + 0.7f) << "lifted above the vehicle's roof";
    app->traffic.system.alive.Reset(kRecord);
    EXPECT_FLOAT_EQ(liftedHeight(), 3.2f);
}
} // namespace camera_traffic_links_test
