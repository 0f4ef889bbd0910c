// The published state's bindings, the state types the module registers for the UI and the
// scripts, and the module's two flow-control script functions.
#include "gamelogic/game_logic_module.h"
#include "gamelogic/competitor_services.h"
#include "gamelogic/pursuit/pursuit_script_functions.h"
#include "gamelogic/world/world_effect_script_functions.h"
#include "gamelogic/pursuit/weapons/weapon_script_functions.h"
#include "player/peripherals/peripherals_module.h"
#include "player/player_module.h"
#include "player/system_module.h"

#include <lua.hpp>

#include "app/memory/allocator_table.h"
#include "app/modules/module_directory.h"
#include "core/text/crc.h"
#include "core/text/unique_id.h"
#include "gamelogic/hud/reporter_scripts.h"
#include "gamelogic/scriptapi/ai_script_functions.h"
#include "gamelogic/scriptapi/camera_script_functions.h"
#include "gamelogic/scriptapi/challenge_script_functions.h"
#include "gamelogic/scriptapi/feedback_script_functions.h"
#include "gamelogic/scriptapi/general_script_functions.h"
#include "gamelogic/scriptapi/online_script_functions.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "gamelogic/scriptapi/scoring_script_functions.h"
#include "gamelogic/scriptapi/vehicle_script_functions.h"
#include "graphics/graphics_module_state.h"

// Answers by handing IsNearbyOpponentAboutToBeWrecked a lookup that reads each opponent's race
// car. The lookup reports through its two reference arguments, so when it returns early, for an
// inactive competitor or car or for no car at all, damage and warning keep the values the caller
// gave them.
bool GameLogicModuleState::IsPursuitOpponentAboutToBeWrecked() const
{
    return IsNearbyOpponentAboutToBeWrecked(
        [this](int32_t competitor, float& damage, bool& warning)
        {
            const Competitor& c = module->competitors.records[competitor];
            // Minus one marks a competitor without a race car, so this test has to come before
            // ReadCar, which would otherwise be handed -1 as a car number.
            if (c.active == 0 || c.car == -1)
                return;
            const CompetitorServices::CarState car = CompetitorServices::ReadCar(c.car);
            if (car.active == 0)
                return;
            damage = car.damage;
            warning = car.wreckWarning != 0;
        });
}

namespace
{
using DovBinding::EBindingValueType;

// The position of a name is its group number: FindControlGroup returns the index, so "DEBUG" gives
// 3. Reordering the names would silently point scripts and UI paths at another group.
const char* const kControlGroupNames[ControlGroups::kGroups] = {"NONE", "CAR", "MENU", "DEBUG"};

// Has the shape the binding manager calls: the object comes untyped and must be a
// GameLogicModuleState, and out must point at a bool because that is the type registered for the
// method.
bool IsAccessingProfileGetter(void* object, void* out, uint32_t)
{
    *static_cast<bool*>(out) = static_cast<const GameLogicModuleState*>(object)->IsAccessingProfileNow();
    return true;
}

// Writes false without reading the object, so it answers the same whatever state the module is in.
bool HasSaveGameDeviceBeenUnmountedGetter(void*, void* out, uint32_t)
{
    *static_cast<bool*>(out) = false;
    return true;
}

// The binding framework hands the argument less one; one is added back before the name test.
bool IsControlGroupEnabledGetter(void* object, void* out, uint32_t argumentLessOne)
{
    *static_cast<bool*>(out) =
        static_cast<const GameLogicModuleState*>(object)->IsControlGroupEnabledByName(argumentLessOne + 1);
    // True says that a value was written, not that the group is enabled. An unknown name also
    // returns true here, with false in out.
    return true;
}

// The text of the first argument, "<invalid>" when it is not a text.
const char* TextArgument(lua_State* state)
{
    // Tests the exact type because lua_isstring also accepts numbers, which lua_tostring would
    // then convert in place. The pointer belongs to Lua and holds only while the argument stays on
    // the stack.
    return lua_type(state, 1) == LUA_TSTRING ? lua_tostring(state, 1) : "<invalid>";
}

// A flow state's script returns this to name its exit.
int ExitState(lua_State* state)
{
    // lua_pushstring makes its own copy, so the returned value does not depend on the argument's
    // text.
    lua_pushstring(state, TextArgument(state));
    return 1;
}

// Turns the name into the same id that the flow nodes carry as their type and asks the flow
// machine for it. With no module built, the script gets false instead of an error.
int IsHsmStateRunning(lua_State* state)
{
    const uint64_t id = DovCore::UniqueId::FromString(TextArgument(state)).Value();
    const GameLogicModule* module = GameLogicModule::GetInstance();
    lua_pushboolean(state, module != nullptr && module->flowStateMachine.IsBehaviourRunning(id) ? 1 : 0);
    return 1;
}
} // namespace

// Hashes the names afresh on each call and returns the first match, or -1 for a hash that belongs
// to no group, which callers must not use as an index.
int32_t GameLogicModuleState::FindControlGroup(uint32_t nameHash)
{
    for (uint32_t g = 0; g < ControlGroups::kGroups; ++g)
        if (StringCrc32(kControlGroupNames[g]) == nameHash)
            return int32_t(g);
    return -1;
}

// Each registration call stands on the left of its &&, so it runs even after an earlier one
// failed, and one failure still makes the result false. The type goes first because the object and
// the methods refer to it by name.
bool GameLogicModuleState::RegisterBindings(DovBinding::BindingManager& manager)
{
    const char* type = "GameLogicModuleState";
    bool ok = manager.RegisterType(type, sizeof(GameLogicModuleState), "GameLogic State");
    ok = manager.RegisterObject("GameLogicState", type, this, "The GameLogic module") && ok;
    ok = manager.RegisterMethod(type, "IsAccessingProfile", nullptr, IsAccessingProfileGetter, 1,
                                EBindingValueType::Bool, 1, "Are we accessing the Profile?") &&
         ok;
    ok = manager.RegisterMethod(type, "HasSaveGameDeviceBeenUnmounted", nullptr, HasSaveGameDeviceBeenUnmountedGetter,
                                1, EBindingValueType::Bool, 1, "Has the Save Game Device been Unmounted ?") &&
         ok;
    // The argument is a name's CRC-32: the whole unsigned range.
    ok = manager.RegisterMethod(type, "IsControlGroupEnabled", nullptr, IsControlGroupEnabledGetter, -1,
                                EBindingValueType::Bool, 2, "Is the specified control group enabled ?") &&
         ok;
    return ok;
}

// Prefers the allocator table's heap and otherwise falls back to one inside the module data. Size
// 0 means the fallback is not set up yet, so it is initialised once and later calls return it with
// its allocations intact.
MemoryHeap* GameLogicModuleData::ScriptHeap()
{
    if (MemoryHeap* heap = GetAllocatorTable().GetHeap(kScriptHeapId))
        return heap;
    if (ownScriptHeap.GetSize() == 0)
        ownScriptHeap.Init(ownScriptHeapMemory, kScriptHeapBytes);
    return &ownScriptHeap;
}

void GameLogicModule::RegisterScriptFunctions()
{
    ManagerCallLog::Record("ScriptFunctions", "Register");
    // The heap and the module pointer are set before the tables are registered, so both are in
    // place before a registered function can run.
    scriptHost.backingHeap = ScriptHeap();
    ScriptApi::SetScriptGameLogic(this);
    // The tables in their order: a name registered twice keeps the later table's function.
    // Challenges.
    ChallengeScripts::Register(scriptHost);
    GeneralScripts::Register(scriptHost);
    VehicleScripts::Register(scriptHost);
    AIScripts::Register(scriptHost);
    FeedbackScripts::Register(scriptHost);
    PursuitScripts::Register(scriptHost);
    // World scripts.
    WorldScriptRunner::RegisterScriptFunctions(scriptHost);
    WorldEffectScripts::Register(scriptHost, &worldEffects);
    CameraScripts::Register(scriptHost);
    ScoringScripts::Register(scriptHost);
    WeaponScripts::Register(scriptHost);
    OnlineScripts::Register(scriptHost);
    scriptHost.RegisterFunction("ExitState", ExitState);
    scriptHost.RegisterFunction("IsHsmStateRunning", IsHsmStateRunning);
}

// Leaves one log entry per module whether or not it is present, which keeps the recorded order
// fixed. A module whose directory slot is empty is skipped; the network, placeholder and camera
// steps consist of their log entry alone.
void GameLogicModule::RegisterStateTypes()
{
    // The other modules' registrations, in this order; only the graphics module's exists yet.
    ModuleDirectory& d = GetModuleDirectory();
    ManagerCallLog::Record("StateTypes", "Network");
    ManagerCallLog::Record("StateTypes", "Players");
    if (ModuleHandle* players = d.GetHandle(HandleSlot::Player))
        VX::Player::PlayerModule::RegisterWithBindingManager(bindingManager, players);
    ManagerCallLog::Record("StateTypes", "Placeholder");
    ManagerCallLog::Record("StateTypes", "Camera");
    ManagerCallLog::Record("StateTypes", "Graphics");
    // The slot is untyped, so the cast relies on the graphics slot holding a GraphicsModuleState.
    if (auto* graphics = static_cast<GraphicsModuleState*>(d.GetHandleSlot(HandleSlot::Graphics)))
        RegisterGraphicsModuleState(bindingManager, graphics);
    ManagerCallLog::Record("StateTypes", "System");
    if (ModuleHandle* system = d.GetHandle(HandleSlot::System))
        SystemModule::RegisterWithBindingManager(bindingManager, system);
    ManagerCallLog::Record("StateTypes", "Peripherals");
    if (ModuleHandle* peripherals = d.GetHandle(HandleSlot::Peripherals))
        PeripheralsModule::RegisterWithBindingManager(bindingManager, peripherals);
    ManagerCallLog::Record("StateTypes", "GameLogic");
    if (GameLogicModuleState* state = PublishedState())
        state->RegisterBindings(bindingManager);
}
