// The whole game with its drivers: the world data tool's folder with the character list and the
// drivers' bundles, the race started through the challenge mode with the local player. The
// player's car is shown once it is placed in the world, its driver takes the seat, and the
// driver's animation runs every frame and follows the player's steering.
#include "integration/traffic_run_support.h"

#include "animation/character/character_module.h"
#include "racecar/car_part_animators.h"
#include "racecar/race_car_module.h"
#include "tools/world_data/character_data.h"
#include "tools/world_data/race_car_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace race_drivers_test
{
using namespace traffic_run;

// Frames from the request: the event runs this long; counted from the frame the driver took
// the seat, the player steers left in between.
constexpr uint32_t kEventFrames = 330;
constexpr uint32_t kSteerFrom = 80;
constexpr uint32_t kSteerUntil = 130;

// One frame of the player's car and its driver.
struct DriverFrame
{
    int32_t car = -1;
    bool carShown = false;
    int32_t character = -1;     // the record driving the car, -1 none
    int32_t carsCharacter = -1; // the driver the race car holds
    bool inScene = false;
    bool jobLaunched = false;
    uint32_t state = 0;
    uint32_t previous = 0;
    float idleTime = 0.0f;
    float steering = 0.0f; // the driving input the race car wrote for the driver
    KoMathVPU::Vector4 position = {};
    KoMathVPU::Vector4 carPosition = {};
    float palette[3][4] = {};
    // The car's moving part: its controllers, the steering wheel's controller, and the part
    // matrix the car's pose step published.
    uint32_t controllers = 0;
    uint32_t partType = 0;
    uint32_t lampType = 0;
    bool partActive = false;
    float partTime = -1.0f;
    uint32_t partMotion = 0;
    CarPartMatrix partMatrix = {};
};

std::vector<DriverFrame>* g_frames = nullptr;
// The frame (from the request) the driver took the seat on, 0 not yet.
uint32_t g_seatedAt = 0;
// The player drives off once seated (the steering's lock opens with speed).
bool g_drive = false;

void Observe(GameApplication& app, EventRun& run)
{
    DriverFrame f;
    const Competitor* player = app.gameLogic.competitors.GetActive(run.player);
    f.car = player != nullptr ? player->car : -1;
    if (f.car >= 0)
    {
        f.carShown = app.raceCar.IsCarShown(f.car);
        if (const RaceCarRecord* r = app.raceCar.GetCarRecord(f.car))
        {
            f.carsCharacter = r->driverCharacter;
            f.carPosition = r->worldMatrix.rows[3];
            f.controllers = r->GetControllerCount();
            if (const EntityController* c = r->GetController(0))
            {
                f.partType = c->typeId;
                f.partActive = r->IsControllerActive(0);
                if (c->typeId == SteeringLinkedPartController::kTypeId)
                {
                    const auto* part = static_cast<const SteeringLinkedPartController*>(c);
                    f.partTime = part->GetTime();
                    f.partMotion = part->GetMotion();
                }
            }
            if (const EntityController* c = r->GetController(1))
                f.lampType = c->typeId;
            f.partMatrix = r->GetPartMatrices()[0];
        }
    }
    CharacterModule& characters = app.character;
    for (uint32_t i = 0; i < CharacterModule::kCharacters; ++i)
        if (f.car >= 0 && characters.records[i].carIndex == f.car)
            f.character = int32_t(i);
    if (f.character >= 0)
    {
        const uint32_t i = uint32_t(f.character);
        // The frame's job writes the palette: let it finish before it is read.
        if (characters.jobLaunched[i] != 0)
            characters.jobs[i].Wait();
        const CharacterRecord& r = characters.records[i];
        f.inScene = r.inScene != 0;
        f.jobLaunched = characters.jobLaunched[i] != 0;
        f.state = characters.states[i].state;
        f.previous = characters.states[i].previous;
        f.idleTime = characters.states[i].slots[0].time;
        f.steering = app.characterInbox.inputs[i].steering;
        f.position = r.position;
        std::memcpy(f.palette, r.palette[1], sizeof f.palette);
    }
    g_frames->push_back(f);
    if (g_seatedAt == 0 && f.inScene)
        g_seatedAt = run.runFrames;
    const uint32_t seated = g_seatedAt != 0 ? run.runFrames - g_seatedAt : 0;
    run.Hold(kKeyRight, g_seatedAt != 0 && seated >= kSteerFrom && seated < kSteerUntil);
    if (g_drive)
        run.Hold(kKeyAccelerate, g_seatedAt != 0);
}

class RaceDrivers : public GameRun
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GameRun::SetUp());
        std::string error;
        ASSERT_TRUE(WorldData::WriteCharacterData(std::filesystem::current_path().string(), &error)) << error;
        g_frames = &frames;
        g_seatedAt = 0;
        g_drive = false;
        run.eventFrames = kEventFrames;
        run.observe = Observe;
        run.beforeRequest = [](GameApplication& app)
        {
            ControllerConfiguration& keys = *app.peripherals.GetConfiguration(0);
            const DeviceGuid keyboard = KeyboardDevice::kSystemKeyboardGuid;
            keys.AddBinding(kActionSteerLeft, keyboard, {}, InputDeviceKeyboard, kKeyLeft, 0.0f, 1.0f);
            keys.AddBinding(kActionSteerRight, keyboard, {}, InputDeviceKeyboard, kKeyRight, 0.0f, 1.0f);
        };
    }
    void TearDown() override
    {
        g_frames = nullptr;
        GameRun::TearDown();
    }

    std::vector<DriverFrame> frames;
};

bool AnyLane(const float rows[3][4])
{
    for (uint32_t r = 0; r < 3; ++r)
        for (uint32_t l = 0; l < 4; ++l)
            if (rows[r][l] != 0.0f)
                return true;
    return false;
}

TEST_F(RaceDrivers, ThePlayersCarIsShownItsDriverSeatedAndAnimatedEveryFrame)
{
    ASSERT_EQ(Start(), kExitSuccess);
    for (const std::string& fault : run.faults)
        ADD_FAILURE() << fault;
    ASSERT_EQ(run.phase, EventRun::Finished);
    ASSERT_EQ(frames.size(), kEventFrames);

    // The car is shown from the frame it is placed on, and its driver takes the seat after it.
    size_t shownAt = frames.size(), seatedAt = frames.size();
    for (size_t i = 0; i < frames.size(); ++i)
    {
        if (shownAt == frames.size() && frames[i].carShown)
            shownAt = i;
        if (seatedAt == frames.size() && frames[i].inScene)
            seatedAt = i;
    }
    ASSERT_LT(shownAt, frames.size()) << "the player's car was never shown";
    ASSERT_LT(seatedAt, frames.size()) << "no driver took the seat";
    EXPECT_GE(seatedAt, shownAt);
    ASSERT_LT(seatedAt + kSteerUntil + 10, frames.size()) << "seated too late for the steering part";
    for (size_t i = shownAt; i < frames.size(); ++i)
        EXPECT_TRUE(frames[i].carShown) << "frame " << i;

    const DriverFrame& first = frames[seatedAt];
    ASSERT_GE(first.character, 0);
    // The race car holds the record that drives it from the next frame on.
    for (size_t i = seatedAt + 1; i < frames.size(); ++i)
        ASSERT_EQ(frames[i].carsCharacter, first.character) << "frame " << i;

    // From the seat on, every frame runs the driver's animation job and the controller: the
    // state it began in is recorded, the idle clip plays on, the palette is written, and the
    // driver sits where the car is (the test car's driver offset is zero).
    uint32_t idleAdvanced = 0, paletteChanged = 0;
    for (size_t i = seatedAt + 1; i < frames.size(); ++i)
    {
        const DriverFrame& f = frames[i];
        const DriverFrame& before = frames[i - 1];
        ASSERT_EQ(f.character, first.character) << "frame " << i;
        EXPECT_TRUE(f.inScene) << "frame " << i;
        EXPECT_TRUE(f.jobLaunched) << "frame " << i;
        EXPECT_NE(f.previous, DriverAnimationState::kNone) << "frame " << i;
        EXPECT_TRUE(AnyLane(f.palette)) << "frame " << i;
        EXPECT_EQ(f.position.x, f.carPosition.x) << "frame " << i;
        EXPECT_EQ(f.position.y, f.carPosition.y) << "frame " << i;
        EXPECT_EQ(f.position.z, f.carPosition.z) << "frame " << i;
        idleAdvanced += f.idleTime != before.idleTime ? 1 : 0;
        paletteChanged += std::memcmp(f.palette, before.palette, sizeof f.palette) != 0 ? 1 : 0;
    }
    const uint32_t seatedFrames = uint32_t(frames.size() - seatedAt - 1);
    EXPECT_GT(idleAdvanced, seatedFrames / 2);
    EXPECT_GT(paletteChanged, seatedFrames / 2);

    // Steering right: the input the race car writes turns, and the driver goes through the turn
    // into the wheel (6) to the steering state (5); straight again, it leaves it.
    bool turned = false, enteredTurn = false, steered = false;
    for (size_t i = seatedAt + kSteerFrom; i < seatedAt + kSteerUntil; ++i)
    {
        turned = turned || frames[i].steering != 0.0f;
        enteredTurn = enteredTurn || frames[i].state == 6 || frames[i].previous == 6;
        steered = steered || frames[i].state == 5;
    }
    EXPECT_TRUE(turned);
    EXPECT_TRUE(enteredTurn);
    EXPECT_TRUE(steered);
    for (size_t i = seatedAt; i < seatedAt + kSteerFrom; ++i)
        EXPECT_EQ(frames[i].steering, 0.0f) << "frame " << i;
    EXPECT_NE(frames.back().state, 5u);
}

// The race car's moving part: the model's attachment list gives the car its steering wheel's
// controller, started as the car takes it; every frame the car's pose step runs it and publishes
// the wheel's part matrix, which follows the steering: the middle of the clip while the car goes
// straight, toward one lock while the player steers, and back to the middle once the wheel is
// straight again.
TEST_F(RaceDrivers, TheRaceCarsSteeringWheelFollowsTheSteeringEveryFrame)
{
    g_drive = true;
    ASSERT_EQ(Start(), kExitSuccess);
    ASSERT_EQ(run.phase, EventRun::Finished);
    size_t placedAt = frames.size(), seatedAt = frames.size();
    for (size_t i = 0; i < frames.size(); ++i)
    {
        if (placedAt == frames.size() && frames[i].controllers > 0)
            placedAt = i;
        if (seatedAt == frames.size() && frames[i].inScene)
            seatedAt = i;
    }
    ASSERT_LT(placedAt, frames.size()) << "the car never took its part controller";
    // Played at its own speed, the clip takes up to half a second back from its end.
    constexpr size_t kBack = 10 + 30;
    ASSERT_LT(seatedAt + kSteerUntil + kBack, frames.size());
    // The clip is a second long, its middle half a second in: the wheel straight on its column,
    // tilted back by the clip's constant turn about x (cos of the tilt in the up row's up lane).
    const float length = float(WorldData::kSteeringPartKeys - 1) / WorldData::kSteeringPartKeysPerSecond;
    const float tiltX = float(WorldData::kSteeringPartTilt) * 1.4142135f / 1023.0f;
    const float tiltCos = 1.0f - 2.0f * tiltX * tiltX;
    // From the frame after it took it, the car holds the two controllers of its attachment list,
    // the steering wheel's started first and the headlamps' after it, and every frame's pose
    // step shows the clip (the pose starts each frame at rest, so
    // the tilt is there only when the controller ran that frame).
    for (size_t i = placedAt + 1; i < frames.size(); ++i)
    {
        const DriverFrame& f = frames[i];
        ASSERT_EQ(f.controllers, 2u) << "frame " << i;
        ASSERT_EQ(f.partType, WorldData::kSteeringPartType) << "frame " << i;
        ASSERT_EQ(f.lampType, 354112u) << "frame " << i;
        EXPECT_TRUE(f.partActive) << "frame " << i;
        // Turned about its column, the wheel's up row leans further from the vertical than the
        // tilt alone takes it.
        if (f.partTime == 0.5f * length)
            EXPECT_NEAR(f.partMatrix.rows[1].y, tiltCos, 1e-3f) << "frame " << i;
        else
            EXPECT_LE(f.partMatrix.rows[1].y, tiltCos + 1e-6f) << "frame " << i;
        EXPECT_NEAR(f.partMatrix.rows[0].x * f.partMatrix.rows[0].x + f.partMatrix.rows[0].y * f.partMatrix.rows[0].y +
                        f.partMatrix.rows[0].z * f.partMatrix.rows[0].z,
                    1.0f, 1e-4f)
            << "frame " << i;
    }
    // Straight ahead: the middle of the clip, no turn about the column.
    for (size_t i = placedAt + 1; i < seatedAt + kSteerFrom; ++i)
    {
        EXPECT_FLOAT_EQ(frames[i].partTime, 0.5f * length) << "frame " << i;
        EXPECT_NEAR(frames[i].partMatrix.rows[0].y, 0.0f, 1e-6f) << "frame " << i;
    }
    // Steering right: the wheel turns toward the clip's end, toward as far as the steering goes
    // (the part's target and the driver's input take the same value, 2.5 times the front wheels'
    // steering), playing the clip at its own speed, a frame's time a frame, never past the
    // target; and the turn grows with it.
    uint32_t steered = 0, caughtUp = 0;
    float widest = 0.0f;
    constexpr float kFrame = 1.0f / 60.0f;
    for (size_t i = seatedAt + kSteerFrom + 5; i < seatedAt + kSteerUntil; ++i)
    {
        const DriverFrame& f = frames[i];
        ASSERT_GT(f.steering, 0.0f) << "frame " << i;
        const float target = (0.5f * f.steering + 0.5f) * length;
        EXPECT_LE(f.partTime, target + 0.01f) << "frame " << i << ": past the steering";
        EXPECT_LE(f.partTime - frames[i - 1].partTime, kFrame + 1e-4f) << "frame " << i << ": faster than the clip";
        if (std::fabs(f.partTime - target) < 0.01f)
            ++caughtUp;
        else
            EXPECT_NEAR(f.partTime - frames[i - 1].partTime, kFrame, 1e-4f) << "frame " << i << ": behind and not moving";
        EXPECT_GT(f.partTime, 0.5f * length) << "frame " << i;
        EXPECT_LT(f.partMatrix.rows[0].y, 0.0f) << "frame " << i;
        if (f.steering > frames[seatedAt + kSteerFrom + 5].steering + 0.001f)
        {
            EXPECT_LT(f.partMatrix.rows[0].y, frames[seatedAt + kSteerFrom + 5].partMatrix.rows[0].y) << "frame " << i;
        }
        widest = std::min(widest, f.partMatrix.rows[0].y);
        ++steered;
    }
    EXPECT_GT(steered, 0u);
    EXPECT_GT(caughtUp, 0u) << "the wheel never caught up with the steering";
    EXPECT_LT(widest, -0.01f);
    // Straight again, the wheel comes back to the middle and its matrix to the straight one.
    const DriverFrame& straight = frames[seatedAt + kSteerFrom - 1];
    for (size_t i = seatedAt + kSteerUntil + kBack; i < frames.size(); ++i)
    {
        EXPECT_FLOAT_EQ(frames[i].partTime, 0.5f * length) << "frame " << i;
        EXPECT_EQ(frames[i].partMotion, uint32_t(SteeringLinkedPartController::kStill)) << "frame " << i;
        for (uint32_t r = 0; r < 3; ++r)
        {
            EXPECT_NEAR(frames[i].partMatrix.rows[r].x, straight.partMatrix.rows[r].x, 1e-5f) << "frame " << i;
            EXPECT_NEAR(frames[i].partMatrix.rows[r].y, straight.partMatrix.rows[r].y, 1e-5f) << "frame " << i;
            EXPECT_NEAR(frames[i].partMatrix.rows[r].z, straight.partMatrix.rows[r].z, 1e-5f) << "frame " << i;
        }
    }
}
} // namespace race_drivers_test
