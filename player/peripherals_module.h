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
    kActionChangeCamera = 6,
    kActionHeadlights = 13,
    kActionSirens = 18,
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

// The menu actions the game flow reads, by their place in the controller record.
enum MenuAction : uint32_t
{
    kMenuAccept = 0,
    kMenuCancel = 1,
    kMenuPause = 2,
    kMenuToMain = 3,
    kMenuUp = 4,
    kMenuDown = 5,
    kMenuLeft = 6,
    kMenuRight = 7,
    kMenuSnapshot = 8,
    kMenuPhoto = 9,
    kMenuActionCount = 10,
};

// The actions of the one controller slot the module keeps (that of player 0).
struct ControllerState
{
    // 1: no player configuration assigned; only 0 is ever assigned.
    static constexpr uint32_t kUnassigned = 1;
    // Menu action states: 1 pressed, 2 held.
    static constexpr uint32_t kMenuPressed = 1;
    static constexpr uint32_t kMenuHeld = 2;
    static constexpr uint32_t kRepeatDirections = 4;
    uint32_t playerIndex = kUnassigned;
    int32_t activeDeviceId = 0;
    ActionValue actions[kActionCount] = {};
    bool deviceConnected = false;
    // The menu actions and the auto-repeat pulses of Up, Down, Left and Right. Nothing fills them
    // in this version of the module; the game flow reads them.
    uint32_t menuActions[kMenuActionCount] = {};
    uint8_t repeatPulses[kRepeatDirections] = {};

    bool IsMenuActionDown(MenuAction action) const
    {
        return menuActions[action] == kMenuPressed || menuActions[action] == kMenuHeld;
    }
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
    // True when the player has any input this frame: a game action pressed or held. Up to
    // `capacity` of those action ids go to `events`.
    bool DetectInput(uint32_t player, uint32_t* events, uint32_t capacity) const
    {
        const ControllerState* state = player == 0 ? &controllerState : nullptr;
        if (state == nullptr || state->playerIndex == ControllerState::kUnassigned)
            return false;
        uint32_t found = 0;
        for (uint32_t a = 0; a < kActionCount; ++a)
            if (state->actions[a].state == 1 || state->actions[a].state == 2)
            {
                if (events != nullptr && found < capacity)
                    events[found] = a;
                ++found;
            }
        return found > 0;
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
