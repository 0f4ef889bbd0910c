#pragma once
#include <cstdint>

// The game actions, by the action table's ids; the driving code reads these.
enum InputAction : uint32_t
{
    kActionSteerLeft = 0,
    kActionSteerRight = 1,
    kActionAccelerate = 2,
    kActionBrake = 3,
    kActionHandbrake = 4,
    kActionLookBack = 5,
    kActionChangeCamera = 6,
    kActionRotateCameraLeft = 7,
    kActionRotateCameraRight = 8,
    kActionRotateCameraUp = 9,
    kActionRotateCameraDown = 10,
    kActionSnapshot = 11,
    kActionHeadlights = 13,
    kActionWeaponLeft = 14,
    kActionWeaponRight = 15,
    kActionWeaponUp = 16,
    kActionWeaponDown = 17,
    kActionSirens = 18,
    kActionPause = 20,
    kActionNitrous = 31,
    kActionSkipCutscene = 32,
    kActionKeyboardCancel = 66,
    kActionKeyboardEnter = 67,
    kActionCount = 68,
};

// Game logic switches each group on and off as a whole.
enum ActionGroup : uint8_t
{
    kActionGroupGeneral = 0,
    kActionGroupDriving = 1,
    kActionGroupMenu = 2,
    kActionGroupCount = 3,
};

struct ActionInfo
{
    const char* name;
    uint32_t nameHash;
    uint32_t id;
    bool configurable;
};

// The read-only table of the 68 actions; the names are the keys of the controls files.
namespace ActionTable
{
// Fills the name hashes; the peripherals module does it when it is constructed.
void ComputeHashes();
const ActionInfo& GetInfo(uint32_t id);
// Null past the end.
const char* GetName(uint32_t id);
// The id whose name hash equals the key, -1 if none.
int32_t FindByKey(uint32_t key);
bool IsConfigurable(uint32_t id);
ActionGroup GetGroup(uint32_t id);
// The configurable actions alone, in id order.
uint32_t CountConfigurable();
const char* GetConfigurableName(uint32_t n);
int32_t GetConfigurableId(uint32_t n);
} // namespace ActionTable
