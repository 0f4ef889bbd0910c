#pragma once
#include "app/modules/module_command_buffer.h"
#include "app/modules/module_command_header.h"
#include "app/modules/module_stand_in.h"

// The game actions, by the action table's ids; the driving code reads these.
enum InputAction : uint32_t
{
    kActionSteerLeft = 0,
    kActionSteerRight = 1,
    kActionAccelerate = 2,
    kActionBrake = 3,
    kActionHandbrake = 4,
    kActionNitrous = 31,
    kActionCount = 68,
};

// One action this frame: value 0..1, state (0 up, 1 held, 2 pressed, 3 released) and the device
// entry that gave it (-1 none).
struct ActionValue
{
    float value;
    uint32_t state;
    int32_t deviceId;
};
static_assert(sizeof(ActionValue) == 12);

// The actions of the one controller slot the module keeps (that of player 0).
struct ControllerState
{
    // 1: no player configuration assigned; only 0 is ever assigned.
    static constexpr uint32_t kUnassigned = 1;
    uint32_t playerIndex = kUnassigned;
    int32_t activeDeviceId = 0;
    ActionValue actions[kActionCount] = {};
    bool deviceConnected = false;
};

// Least version of the peripherals module: its lifecycle (running is its running flag) and the
// controller state its update reads through the device layer, which the application links in.
class PeripheralsModule : public ModuleStandIn
{
public:
    PeripheralsModule() : ModuleStandIn("Peripherals", 1) {}

    void Construct()
    {
        Log("Construct");
        controllerState = ControllerState();
    }
    bool Prepare() { return StandInPrepare(); }
    void Update()
    {
        Log("Update");
        if (controllerState.playerIndex == ControllerState::kUnassigned)
        {
            controllerState.deviceConnected = false;
            return;
        }
        const int32_t device = readActions != nullptr ? readActions(controllerState.playerIndex,
                                                                    controllerState.actions, kActionCount)
                                                      : -1;
        if (device >= 0)
            controllerState.activeDeviceId = device;
        controllerState.deviceConnected = readActions != nullptr;
    }
    // The state of a controller slot; null for any slot but 0.
    const ControllerState* GetControllerState(uint32_t controller) const
    {
        return controller == 0 ? &controllerState : nullptr;
    }
    // Once after the sub-steps, running or not.
    void AfterLoop() { Log("AfterLoop"); }
    bool Shutdown() { return StandInShutdown(); }
    void Release() { Log("Release"); }

    ControllerState controllerState;
    // The webcam: its error value (0 none), two flag bytes and the picture block.
    uint32_t webcamError = 0;
    uint8_t webcamFlags[2] = {};
    const void* webcamPicture = nullptr;
    // The device layer: reads every action of a player's configuration, returns the device entry
    // that gave input (-1 none). Empty: the actions stay as they are.
    int32_t (*readActions)(uint32_t playerIndex, ActionValue* actions, uint32_t count) = nullptr;
};

using PeripheralsInbox = ModuleCommandBufferStorage<5, 256>;

// The peripherals module's inbox commands (the webcam image code posts both).
enum PeripheralsCommandId : uint32_t
{
    kPeripheralsCommand0 = 0,
    kPeripheralsCommand1 = 1,
};

struct PeripheralsPlainCommand
{
    ModuleCommandHeader header;
};
