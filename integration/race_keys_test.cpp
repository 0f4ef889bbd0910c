// The test world's race played in-process with the keyboard. Nitrous: the race's start lets the
// racers earn it, the tool's tuning fills the reserve while the car runs above 20 mph, and the
// boost key burns it, its strength reaching the car's controls (the boost control value the drive
// and the cameras read) until the reserve runs dry. The camera key: from the start on, each press
// takes the view on, from the chase view to the two in-car views and back.
#include "integration/traffic_run_support.h"

#include "camera/camera_entity_module.h"
#include "gamelogic/managers/nitrous_manager.h"
#include "racecar/race_car_module.h"
#include "tools/world_data/game_logic_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace race_keys_test
{
using traffic_run::EventRun;
using traffic_run::GameRun;

// The default keyboard's boost and camera keys: left shift and C.
constexpr uint32_t kKeyNitrous = 0xA0;
constexpr uint32_t kKeyCamera = 0x43;

struct NitrousSeen
{
    float amount = 0.0f;
    bool boosting = false;
    float boostControl = 0.0f;
    float speed = 0.0f;
    // The player camera's view: -1 none, 0 the chase view, 1 and 2 the in-car views.
    int32_t view = -1;
};

class RaceKeys : public GameRun
{
protected:
    // The player alone holds the throttle from the start; the boost key from `boostFrom` for
    // `boostFrames` frames.
    void Race(uint32_t frames, uint32_t boostFrom, uint32_t boostFrames, std::vector<uint32_t> cameraPresses = {})
    {
        run.eventFrames = frames;
        run.beforeRequest = [](GameApplication& app)
        {
            traffic_run::SetEventDrivers(app, WorldData::kRaceChallenge, 0, 0);
            // The run's keys are accelerate and brake; the boost key is bound as the default
            // keyboard binds it.
            ControllerConfiguration& keys = *app.peripherals.GetConfiguration(0);
            keys.AddBinding(kActionNitrous, KeyboardDevice::kSystemKeyboardGuid, {}, InputDeviceKeyboard, kKeyNitrous,
                            0.0f, 1.0f);
            keys.AddBinding(kActionChangeCamera, KeyboardDevice::kSystemKeyboardGuid, {}, InputDeviceKeyboard,
                            kKeyCamera, 0.0f, 1.0f);
        };
        run.observe = [this, boostFrom, boostFrames, cameraPresses](GameApplication& app, EventRun& r)
        {
            r.Hold(traffic_run::kKeyAccelerate, true);
            r.Hold(kKeyNitrous, r.runFrames >= boostFrom && r.runFrames < boostFrom + boostFrames);
            bool camera = false;
            for (const uint32_t at : cameraPresses)
                camera = camera || (r.runFrames >= at && r.runFrames < at + 3);
            r.Hold(kKeyCamera, camera);
            NitrousSeen f;
            f.amount = app.gameLogic.nitrous.GetAmount(r.player);
            f.boosting = app.gameLogic.nitrous.IsBoosting(r.player);
            if (const Competitor* c = app.gameLogic.competitors.GetActive(r.player))
                if (const RaceCarRecord* car = c->car >= 0 ? app.raceCar.GetCarRecord(c->car) : nullptr)
                {
                    f.boostControl = car->controls.Float(6);
                    f.speed = std::sqrt(car->velocity.x * car->velocity.x + car->velocity.z * car->velocity.z);
                }
            if (const ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::CameraEntity))
            {
                const auto& state = *static_cast<const CameraEntityModuleState*>(handle);
                f.view = state.IsInternalDrivingCam() ? 1 : 0;
                if (state.module != nullptr)
                {
                    const int32_t index = state.GetModule()->playerCamera.currentIndex;
                    f.view = index == PlayerCamera::kInternal1 ? 1 : index == PlayerCamera::kInternal2 ? 2 : f.view;
                }
            }
            seen.push_back(f);
        };
        ASSERT_EQ(Start(), kExitSuccess);
        for (const std::string& fault : run.faults)
            ADD_FAILURE() << fault;
        ASSERT_EQ(seen.size(), frames);
    }
    std::vector<NitrousSeen> seen;
};

// Below 20 mph nothing is earned; above it the reserve fills at 20 points a second. The key then
// burns it at 50 a second less the 20 still earned, the car's boost control at full strength,
// until it runs dry, when the boost ends though the key is held.
TEST_F(RaceKeys, TheReserveFillsAboveTwentyMphAndTheKeyBurnsItIntoTheCarsControls)
{
    constexpr uint32_t kBoostFrom = 500;
    ASSERT_NO_FATAL_FAILURE(Race(760, kBoostFrom, 240));
    // The first frame with any reserve: the car has just passed 20 mph (8.94 m/s); until then,
    // nothing, and no boost though the car's controls.
    size_t fast = seen.size();
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i].amount > 0.0f)
        {
            fast = i;
            break;
        }
    ASSERT_LT(fast + 70, size_t(kBoostFrom)) << "nothing earned in time";
    EXPECT_GT(seen[fast].speed, 8.6f);
    EXPECT_LT(seen[fast].speed, 9.3f);
    for (size_t i = 0; i < fast; ++i)
    {
        // (The reserve is earned from the speed of the step before: a frame's gain of speed,
        // under 0.15 m/s here, either way of 20 mph.)
        EXPECT_LT(seen[i].speed, 8.94f + 0.15f) << "frame " << i << ": nothing earned above 20 mph";
        EXPECT_FALSE(seen[i].boosting) << i;
        EXPECT_EQ(seen[i].boostControl, 0.0f) << i;
    }
    // A second above 20 mph, no boost: 20 points (a frame's either way).
    EXPECT_NEAR(seen[fast + 65].amount - seen[fast + 5].amount, 20.0f, 0.7f);
    EXPECT_FALSE(seen[fast + 65].boosting);
    EXPECT_EQ(seen[fast + 65].boostControl, 0.0f);
    // Not boosting until the key; at full strength in the car's controls while it burns.
    const size_t held = kBoostFrom + 5;
    EXPECT_GT(seen[kBoostFrom - 5].amount, 30.0f);
    EXPECT_FALSE(seen[kBoostFrom - 5].boosting);
    EXPECT_EQ(seen[kBoostFrom - 5].boostControl, 0.0f);
    ASSERT_TRUE(seen[held].boosting);
    EXPECT_EQ(seen[held].boostControl, 1.0f);
    EXPECT_NEAR(seen[held + 30].amount, seen[held].amount - 15.0f, 0.7f) << "half a second's burn less its earning";
    // Dry: the boost ends though the key is held, and the car's control goes back to 0.
    size_t dry = seen.size();
    for (size_t i = held; i < seen.size(); ++i)
        if (seen[i].amount == 0.0f)
        {
            dry = i;
            break;
        }
    ASSERT_LT(dry + 2, seen.size()) << "the reserve never ran dry";
    EXPECT_FALSE(seen[dry + 1].boosting);
    EXPECT_EQ(seen[dry + 2].boostControl, 0.0f);
}
// Before the race goes the key changes nothing; from then on each press takes the view on: the
// first in-car view, the second, the chase view again.
TEST_F(RaceKeys, TheCameraKeyTakesTheViewsInTurnOnceTheRaceGoes)
{
    ASSERT_NO_FATAL_FAILURE(Race(560, 2000, 0, {60, 400, 460, 520}));
    // The race goes once the countdown ends: the car moves.
    size_t going = seen.size();
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i].speed > 1.0f)
        {
            going = i;
            break;
        }
    ASSERT_LT(going, 380u) << "the race did not start in time";
    EXPECT_GT(going, 66u) << "the race went before the first press";
    for (size_t i = 66; i < 400; ++i)
        EXPECT_EQ(seen[i].view, 0) << "frame " << i << ": the view changed before the race went";
    const struct
    {
        size_t frame;
        int32_t view;
    } views[] = {{398, 0}, {440, 1}, {500, 2}, {555, 0}};
    for (const auto& v : views)
        EXPECT_EQ(seen[v.frame].view, v.view) << "frame " << v.frame;
}
} // namespace race_keys_test
