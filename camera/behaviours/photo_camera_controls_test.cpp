// The photo camera flown by a key through the peripherals module's controller record, read by the
// camera module's own controller link.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/input/input_test_support.h"
#include "app/modules/module_directory.h"
#include "app/modules/module_directory_test_support.h"
#include "camera/behaviours/camera_inputs.h"
#include "camera/camera_entity_module.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"

namespace photo_controls_test
{
// Only the input backend is faked: a key set there passes through the peripherals module's update
// into the controller record, and the camera reads it through its default links.
class PhotoControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved.ClearAll();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder =
            std::filesystem::temp_directory_path() / ("dov-photo-controls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        controls = (folder / "controls.PRV11Save").string();
        presets = (folder / "presets.PRV11Save").string();
        window.SetActive(true);
        system->gameClock.step = 0.1f;
        system->gameClock.scale = 1.0f;
        inbox->Construct();
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::Peripherals, &handle);
        d.SetInboxSlot(InboxSlot::Peripherals, inbox.get());
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        d.SetHandleSlot(HandleSlot::Player, &playerHandle);
        PeripheralsModule::SetInputBackend(&backend);
        peripherals->Construct();
        // The module gets raw pointers into the fixture's strings, so these must not change while
        // it uses the paths.
        peripherals->controlsPath = controls.c_str();
        peripherals->presetsPath = presets.c_str();
        ASSERT_TRUE(peripherals->Prepare());
        ASSERT_TRUE(input_test::RunPass(*peripherals->GetDeviceManager()));
        GetEntityTable().Reset();
        camera = std::make_unique<CameraEntityModule>();
        camera->InstallDefaultLinks();
    }
    void TearDown() override
    {
        camera.reset();
        GetEntityTable().Reset();
        EXPECT_TRUE(peripherals->Shutdown());
        peripherals->Release();
        // The backend is a member of this fixture, so the module's pointer to it must be cleared
        // before the fixture goes.
        PeripheralsModule::SetInputBackend(nullptr);
        std::filesystem::remove_all(folder);
    }
    void BindKey(uint32_t action, uint32_t key)
    {
        ControllerConfiguration& c = *peripherals->GetConfiguration(0);
        ASSERT_NE(c.AddBinding(action, KeyboardDevice::kSystemKeyboardGuid,
                               KeyboardDevice::kSystemKeyboardGuid, InputDeviceKeyboard, key, 0.0f, 1.0f),
                  nullptr);
        // Player 0 matches the number the photo camera passes to its controller link.
        peripherals->controllerState.playerIndex = 0;
    }
    // One frame: the controls read, then the player camera's two steps with the output kept.
    void Frame()
    {
        peripherals->Update();
        PlayerCamera& pc = camera->playerCamera;
        pc.Update();
        pc.PostUpdate();
        // Stands in for the display: the next flight starts from this stored pose, and without the
        // copy each frame would start again from the same place.
        camera->context.storedPose[0].Copy(pc.pose);
    }

    ModuleDirectorySnapshot saved;
    input_test::GameWindow window;
    input::FakeInputBackend backend;
    std::unique_ptr<PeripheralsModule> peripherals = std::make_unique<PeripheralsModule>();
    // Initialised from the pointer above, so the module must be declared before its handle.
    ModuleHandle handle{peripherals.get()};
    std::unique_ptr<PeripheralsInbox> inbox = std::make_unique<PeripheralsInbox>();
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    ModuleHandle systemHandle{system.get()};
    VX::Player::PlayerModule players;
    ModuleHandle playerHandle{&players};
    std::unique_ptr<CameraEntityModule> camera;
    std::filesystem::path folder;
    std::string controls, presets;
};

TEST_F(PhotoControlsTest, AKeyBoundToTheZoomWidensThePhotoCamera)
{
    BindKey(CameraInputs::kIncreaseFov, 'Z');
    BindKey(CameraInputs::kRaiseUp, 'R');
    PlayerCamera& pc = camera->playerCamera;
    pc.photoOn = 1;
    pc.SetBehaviour(PlayerCamera::kPhoto);
    Frame();
    // There is no car, hence no probes: the first frame ends with the displayed position and the
    // fixed placement field of view.
    ASSERT_EQ(camera->context.storedPose[0].fieldOfView, 82.5f) << "placed";
    backend.SetKey('Z', true);
    Frame();
    EXPECT_EQ(pc.pose.fieldOfView, 83.0f);
    // One full press adds 0.5, giving 83. The level is then 100 - int(75.71) = 25, the fraction
    // being cut off before the subtraction.
    EXPECT_EQ(pc.photo.GetZoomLevel(), 100 - int32_t((83.0f - 30.0f) * 0.014285714f * 100.0f));
    backend.SetKey('Z', false);
    backend.SetKey('R', true);
    // Taken before the frame that raises the camera, so the difference below is one frame's move.
    const float y = pc.pose.matrix.rows[3].y;
    Frame();
    EXPECT_EQ(pc.pose.fieldOfView, 83.0f);
    // No car: the speed near "the car" (the camera itself) is the slowest.
    EXPECT_NEAR(pc.pose.matrix.rows[3].y - y, 0.05f * 0.2f, 1e-6f);
}
} // namespace photo_controls_test
