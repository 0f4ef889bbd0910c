// The whole game in its SDL window with the SDL input backend, run in-process in a data folder the
// world data tool wrote: a wheel of a maker's is plugged in (an SDL virtual joystick of wheel type),
// the player takes it by pressing its first button, the presets file binds it, and its pedal
// drives the local player's car.
#include "app/entry/game_entry.h"
#include "app/entry/game_run_test_support.h"

#include "app/application/game_application.h"
#include "app/input/input_element_names.h"
#include "app/platform/platform_window.h"
#include "desktop/sdl_input_backend.h"
#include "flow/global_load_all_flag.h"
#include "physics/rigid_body.h"
#include "vehicle/physics_object_classes.h"
#include "platform/message_box.h"
#include "platform/window_system.h"
#include "player/peripherals/action_table.h"
#include "tools/world_data/world_data.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace wheel_drive_test
{
int32_t QuietBox(void*, const char*, const char*, uint32_t style)
{
    return platform::DefaultMessageBoxAnswer(style);
}

constexpr uint32_t kFrameLimit = 900;
constexpr uint32_t kSettleFrames = 5;
// Frames the car stands on its wheels before the pedal goes down, and how long it is held.
constexpr uint32_t kStandFrames = 45;
constexpr uint32_t kPedalFrames = 90;
constexpr uint32_t kReleasedFrames = 5;
// SDL's axes of the wheel: steering, accelerator, brake.
constexpr int kSteerAxis = 0;
constexpr int kAcceleratorAxis = 1;
// The accelerator pedal's SDL axis released and pressed down.
constexpr int16_t kPedalUp = -32768;
constexpr int16_t kPedalDown = 32767;

const KoMathVPU::Vector4 kStart = {10.0f, 0.5f, 20.0f, 1.0f};

struct WheelRun
{
    enum Phase
    {
        Cells,
        Streaming,
        Assigning,
        Spawning,
        Standing,
        Pedal,
        Released,
        Finished,
    };
    Phase phase = Cells;
    uint32_t frames = 0;
    uint32_t phaseFrames = 0;
    uint32_t settle = 0;
    SDL_JoystickID wheel = -1;
    SDL_Joystick* opened = nullptr;
    std::string fault;
    // What the run saw.
    bool assignedToWheel = false;
    int32_t acceleratorElement = -1;
    uint32_t acceleratorKind = 99;
    int32_t competitor = -1;
    float throttleAtRest = -1.0f;
    float throttleHeld = -1.0f;
    float throttleReleased = -1.0f;
    float actionHeld = -1.0f;
    float speedBefore = -1.0f;
    float speedAfter = -1.0f;
};

void Next(WheelRun& run, WheelRun::Phase phase)
{
    run.phase = phase;
    run.phaseFrames = 0;
}

// The wheel SDL makes for the test: three axes, twelve buttons and a hat, of a maker whose wheel
// no preset names. It is opened here too, so that its pedal rests released (fully up) from the
// start, as a real pedal does when the wheel is plugged in.
SDL_JoystickID AttachWheel(SDL_Joystick*& opened)
{
    SDL_VirtualJoystickDesc d;
    SDL_zero(d);
    d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    d.type = uint16_t(SDL_JOYSTICK_TYPE_WHEEL);
    d.vendor_id = 0x123B;
    d.product_id = 0x5A71;
    d.naxes = 3;
    d.nbuttons = 12;
    d.nhats = 1;
    d.name = "Rally Wheel";
    const int index = SDL_JoystickAttachVirtualEx(&d);
    if (index < 0)
        return -1;
    opened = SDL_JoystickOpen(index);
    if (opened == nullptr || SDL_JoystickSetVirtualAxis(opened, kAcceleratorAxis, kPedalUp) != 0)
        return -1;
    return SDL_JoystickGetDeviceInstanceID(index);
}

// The backend opens the wheel when its added event is pumped; until then it has no joystick.
bool Set(const WheelRun& run, int axis, int16_t value)
{
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(run.wheel);
    return stick != nullptr && SDL_JoystickSetVirtualAxis(stick, axis, value) == 0;
}

bool Press(const WheelRun& run, bool down)
{
    SDL_Joystick* stick = SDL_JoystickFromInstanceID(run.wheel);
    return stick != nullptr && SDL_JoystickSetVirtualButton(stick, 0, down ? 1 : 0) == 0;
}

float ForwardSpeed(GameApplication& app)
{
    const VehiclePhysicsObject* vehicle = app.vehicleWorld.GetCarVehicle(0);
    if (vehicle == nullptr || vehicle->chassisBody == nullptr)
        return -1.0f;
    const KoMathVPU::Vector4 v = vehicle->chassisBody->linearVelocity;
    return std::sqrt(v.x * v.x + v.z * v.z);
}

float Throttle(GameApplication& app)
{
    const VehiclePhysicsObject* vehicle = app.vehicleWorld.GetCarVehicle(0);
    return vehicle != nullptr ? vehicle->driverInputs.axes.y : -1.0f;
}

void WatchWheel(GameApplication& app, void* context)
{
    WheelRun& run = *static_cast<WheelRun*>(context);
    ++run.phaseFrames;
    WorldModule& world = app.world;
    PeripheralsModule& peripherals = app.peripherals;
    if (++run.frames == 1)
    {
        world.worldName = WorldData::kWorldName;
        app.m_minimumStepsSetting = 1;
        app.m_maximumStepsSetting = 1;
        // The game's SDL is up from the window on: the wheel is plugged in now.
        run.wheel = AttachWheel(run.opened);
        if (run.wheel < 0)
            run.fault = std::string("SDL made no virtual wheel: ") + SDL_GetError();
    }
    platform::SetForegroundWindow(PlatformWindow::GetWindowHandle());
    if (run.phase != WheelRun::Cells)
        world.SetStreamingFocus(kStart, {0.0f, 0.0f, 1.0f, 0.0f});
    switch (run.phase)
    {
    case WheelRun::Cells:
        if (world.visibility.Load())
            Next(run, WheelRun::Streaming);
        break;
    case WheelRun::Streaming:
    {
        const int32_t slot = world.zoneStreamer.FindSlotById(uint64_t(WorldData::kDistrictNumber));
        if (slot >= 0 && world.zoneStreamer.slots[slot].slotState == 3 && world.zoneStreamer.AreAllRequestsLoaded() &&
            ++run.settle >= kSettleFrames)
            Next(run, WheelRun::Assigning);
        break;
    }
    case WheelRun::Assigning:
        // What the game flow's controller binding does: the device the player presses becomes
        // player 0's. The wheel is straight, its pedal up.
        peripherals.gameLogic.assignPlayerIndex = 0;
        peripherals.gameLogic.assignDevice = true;
        Set(run, kSteerAxis, 0);
        // The button goes down and up again until the game takes the wheel.
        Press(run, run.phaseFrames % 4 >= 2);
        if (peripherals.controllerState.playerIndex == 0)
        {
            peripherals.gameLogic.assignDevice = false;
            run.assignedToWheel = peripherals.controllerState.activeDeviceIsWheel;
            // The accelerator as the player's configuration binds it on the wheel (the keyboard
            // keeps its own).
            if (const ControllerConfiguration* c = peripherals.GetConfiguration(0))
                for (uint32_t e = 0; e < c->GetDeviceCount(); ++e)
                    if (c->GetDevice(e).kind == InputDeviceDirectInput)
                        if (const ControllerBinding* b = c->FindBinding(kActionAccelerate, c->GetDevice(e).id, 0))
                        {
                            run.acceleratorElement = int32_t(b->element);
                            run.acceleratorKind = c->GetDevice(e).kind;
                        }
            Press(run, false);
            Next(run, WheelRun::Spawning);
        }
        break;
    case WheelRun::Spawning:
    {
        GlobalLoadAllFlag = 1;
        run.competitor = app.gameLogic.AddCompetitor(kCompetitorLocalPlayer, 0, 0, false);
        if (run.competitor < 0 || !app.gameLogic.competitors.SpawnCar(run.competitor, WorldData::kRaceCarVehicleId, 0,
                                                                      kStart, {0.0f, 0.0f, 1.0f, 0.0f}))
        {
            run.fault = "game logic could not ask for the player's car";
            Next(run, WheelRun::Finished);
            break;
        }
        VX::Player::LocalPlayer& local = app.player.localPlayers[0];
        local.active = 1;
        local.controllerIndex = 0;
        local.competitorIndex = run.competitor;
        Next(run, WheelRun::Standing);
        break;
    }
    case WheelRun::Standing:
        if (app.vehicleWorld.GetCarVehicle(0) == nullptr)
            run.phaseFrames = 0;
        if (run.phaseFrames >= kStandFrames)
        {
            run.throttleAtRest = Throttle(app);
            run.speedBefore = ForwardSpeed(app);
            Set(run, kAcceleratorAxis, kPedalDown);
            Next(run, WheelRun::Pedal);
        }
        break;
    case WheelRun::Pedal:
        if (run.phaseFrames >= kPedalFrames)
        {
            run.throttleHeld = Throttle(app);
            run.actionHeld = peripherals.controllerState.actions[kActionAccelerate].value;
            run.speedAfter = ForwardSpeed(app);
            Set(run, kAcceleratorAxis, kPedalUp);
            Next(run, WheelRun::Released);
        }
        break;
    case WheelRun::Released:
        if (run.phaseFrames >= kReleasedFrames)
        {
            run.throttleReleased = Throttle(app);
            Next(run, WheelRun::Finished);
        }
        break;
    case WheelRun::Finished:
        break;
    }
    if (run.phase == WheelRun::Finished || run.frames >= kFrameLimit || !run.fault.empty())
    {
        if (run.opened != nullptr)
            SDL_JoystickClose(run.opened);
        run.opened = nullptr;
        platform::PostWindowMessage(PlatformWindow::GetWindowHandle(), platform::WM_CLOSE, 0, 0);
    }
}

class WheelDrive : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_sandbox.Enter("dovgame-wheel", QuietBox));
        m_sandbox.SaveEnvironment("SDL_VIDEODRIVER", "offscreen");
        m_sandbox.SaveEnvironment("SDL_AUDIODRIVER", "dummy");
        const std::filesystem::path game = m_sandbox.Root() / "game";
        std::filesystem::create_directories(game);
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::current_path(game);
        std::string error;
        ASSERT_TRUE(WorldData::WriteDataFolder(game.string(), WorldData::Fault::None, "", &error)) << error;
        ASSERT_TRUE(WorldData::WriteRaceCarData(game.string(), &error)) << error;
    }

    void TearDown() override
    {
        GlobalLoadAllFlag = 0;
        std::filesystem::current_path(m_previousFolder);
        m_sandbox.Leave();
    }

    int Run()
    {
        GameEntryOptions options;
        options.afterFrame = WatchWheel;
        options.afterFrameContext = &run;
        options.withoutFlow = true;
        options.window = GameWindowSystem::Sdl;
        options.inputBackend = GameInputBackend::Sdl;
        char16_t program[] = u"dovgame";
        char16_t* argv[] = {program, nullptr};
        return GameMain(1, argv, int(platform::SW_SHOWNORMAL), options);
    }

    WheelRun run;

private:
    GameRunSandbox m_sandbox;
    std::filesystem::path m_previousFolder;
};

TEST_F(WheelDrive, AWheelTheGenericPresetBindsDrivesTheCarWithItsPedal)
{
    ASSERT_EQ(Run(), kExitSuccess);
    ASSERT_EQ(run.fault, "");
    ASSERT_EQ(run.phase, WheelRun::Finished) << "stopped in phase " << run.phase << " after " << run.frames
                                             << " frames";
    EXPECT_TRUE(run.assignedToWheel) << "the pressed wheel is the player's device";
    // The preset's accelerator: the wheel's Y axis, a DirectInput-kind device.
    EXPECT_EQ(run.acceleratorKind, 0u);
    EXPECT_EQ(run.acceleratorElement, FindElementByName(InputDeviceDirectInput, "Y_AXIS"));
    EXPECT_EQ(run.throttleAtRest, 0.0f) << "the pedal up reads 0";
    EXPECT_NEAR(run.actionHeld, 1.0f, 1e-4f);
    EXPECT_NEAR(run.throttleHeld, 1.0f, 1e-4f) << "the pedal reaches the car's vehicle";
    EXPECT_EQ(run.throttleReleased, 0.0f);
    EXPECT_LT(run.speedBefore, 0.5f) << "the car stood before the pedal went down";
    EXPECT_GT(run.speedAfter, 1.0f) << "the car gathered speed under the pedal";
}
} // namespace wheel_drive_test
