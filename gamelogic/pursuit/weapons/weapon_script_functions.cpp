/*
 * Gives Lua scripts their view of the weapons manager and the player status manager. A call checks
 * its Lua arguments, looks its manager up through the module singleton, pushes any results and
 * returns how many it pushed; returning 0 leaves the script with no value, which an assignment
 * reads as nil. No state is kept here, so each call sees the managers as they are at that moment
 * and has a fallback answer when there is none. Two constant tables bind script names to these
 * functions: registration and listing use the first one, while lookup by name goes through both.
 */
#include "gamelogic/pursuit/weapons/weapon_script_functions.h"

#include <iterator>

#include <lua.hpp>

#include "gamelogic/game_logic_module.h"
#include "flow/script/script_host.h"

namespace weapon_scripts_detail
{
// Looked up on each call, so no pointer outlives the module. Null when there is no module, and
// callers have to test for it.
WeaponsManager* Weapons()
{
    GameLogicModule* m = GameLogicModule::GetInstance();
    return m != nullptr ? m->modes.weaponsManager : nullptr;
}

// Argument i as an integer in first..last, or false.
bool IntIn(lua_State* L, int i, int64_t first, int64_t last, int64_t& out)
{
    // lua_isnumber would also accept a numeric string such as '3'; comparing the type does not. A
    // missing argument has type LUA_TNONE and fails here too.
    if (lua_type(L, i) != LUA_TNUMBER)
        return false;
    const lua_Number n = lua_tonumber(L, i);
    // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused. It
    // has to come before the cast, because converting a double that does not fit the integer type
    // is undefined in C++.
    if (!(n >= double(first) && n <= double(last)))
        return false;
    // Fractions are cut towards zero after the range test: for 0..7, 2.7 gives 2, while 7.5 and
    // -0.5 have already been refused.
    out = int64_t(n);
    return true;
}

// A competitor index, 0..7. On failure out keeps the caller's value.
bool Slot(lua_State* L, int i, int32_t& out)
{
    int64_t v = 0;
    if (!IntIn(L, i, 0, 7, v))
        return false;
    out = int32_t(v);
    return true;
}

// IntIn's range is inclusive, so kLast itself is a valid type; 0 is valid as well.
bool Type(lua_State* L, int i, uint32_t& out)
{
    int64_t v = 0;
    if (!IntIn(L, i, 0, WeaponType::kLast, v))
        return false;
    out = uint32_t(v);
    return true;
}

// A competitor word as scripts see it: -1 for none.
int PushCompetitor(lua_State* L, uint32_t c)
{
    // The step through int32_t is what makes 0xFFFFFFFF arrive as -1; widened straight to a 64-bit
    // lua_Integer it would arrive as 4294967295.
    lua_pushinteger(L, lua_Integer(int32_t(c)));
    return 1;
}

// The shared first half of the queue readers. The getter passed in selects the queue and fixes
// Event, and argument 1 is the index. The upper limit here only ensures that the index fits an
// int32_t; whether the queue has such an entry is for the getter to say, and its null is passed on
// like a bad argument.
template <class Event> const Event* At(lua_State* L, const Event* (WeaponsManager::*get)(int32_t) const)
{
    const WeaponsManager* w = Weapons();
    int64_t index = 0;
    if (w == nullptr || !IntIn(L, 1, 0, 0x7FFFFFFF, index))
        return nullptr;
    return (w->*get)(int32_t(index));
}

// Without a manager the length is 0, so a script that counts from 0 up to the length does no
// rounds.
int GetHitWeaponQueueLength(lua_State* L)
{
    const WeaponsManager* w = Weapons();
    lua_pushinteger(L, w != nullptr ? lua_Integer(w->hitCount) : 0);
    return 1;
}

int GetSpawnedWeaponQueueLength(lua_State* L)
{
    const WeaponsManager* w = Weapons();
    lua_pushinteger(L, w != nullptr ? lua_Integer(w->spawnedCount) : 0);
    return 1;
}

int GetExpiredWeaponQueueLength(lua_State* L)
{
    const WeaponsManager* w = Weapons();
    lua_pushinteger(L, w != nullptr ? lua_Integer(w->expiredCount) : 0);
    return 1;
}

// A bad index gives no value instead of 0, since 0 is itself in the range of types and could not
// mark an error.
int GetHitWeaponTypeInQueue(lua_State* L)
{
    const WeaponHitEvent* e = At(L, &WeaponsManager::GetHitEvent);
    if (e == nullptr)
        return 0;
    lua_pushinteger(L, lua_Integer(e->type));
    return 1;
}

int GetHitWeaponWasSuccessInQueue(lua_State* L)
{
    const WeaponHitEvent* e = At(L, &WeaponsManager::GetHitEvent);
    if (e == nullptr)
        return 0;
    // Pushed as a boolean because Lua treats the number 0 as true, so a failed hit pushed as 0
    // would pass an if.
    lua_pushboolean(L, e->success != 0 ? 1 : 0);
    return 1;
}

// Two different empty answers: no value when the queue has no such entry, -1 when the hit exists
// but its victim word is 0xFFFFFFFF.
int GetHitWeaponVictimCompetitorInQueue(lua_State* L)
{
    const WeaponHitEvent* e = At(L, &WeaponsManager::GetHitEvent);
    return e != nullptr ? PushCompetitor(L, e->victim) : 0;
}

int GetHitWeaponLevelInQueue(lua_State* L)
{
    const WeaponHitEvent* e = At(L, &WeaponsManager::GetHitEvent);
    if (e == nullptr)
        return 0;
    lua_pushinteger(L, lua_Integer(e->level));
    return 1;
}

int GetHitWeaponOwnerInQueue(lua_State* L)
{
    const WeaponHitEvent* e = At(L, &WeaponsManager::GetHitEvent);
    return e != nullptr ? PushCompetitor(L, e->owner) : 0;
}

int GetSpawnedWeaponTypeInQueue(lua_State* L)
{
    const WeaponSpawnEvent* e = At(L, &WeaponsManager::GetSpawnEvent);
    if (e == nullptr)
        return 0;
    lua_pushinteger(L, lua_Integer(e->type));
    return 1;
}

int GetSpawnedWeaponOwnerInQueue(lua_State* L)
{
    const WeaponSpawnEvent* e = At(L, &WeaponsManager::GetSpawnEvent);
    return e != nullptr ? PushCompetitor(L, e->owner) : 0;
}

int GetExpiredWeaponTypeInQueue(lua_State* L)
{
    const WeaponExpiryEvent* e = At(L, &WeaponsManager::GetExpiryEvent);
    if (e == nullptr)
        return 0;
    lua_pushinteger(L, lua_Integer(e->type));
    return 1;
}

int GetExpiredWeaponOwnerInQueue(lua_State* L)
{
    const WeaponExpiryEvent* e = At(L, &WeaponsManager::GetExpiryEvent);
    return e != nullptr ? PushCompetitor(L, e->owner) : 0;
}

int GetExpiredWeaponTargetInQueue(lua_State* L)
{
    const WeaponExpiryEvent* e = At(L, &WeaponsManager::GetExpiryEvent);
    return e != nullptr ? PushCompetitor(L, e->target) : 0;
}

int RemoveAllWeapons(lua_State*)
{
    if (WeaponsManager* w = Weapons())
        w->RemoveAllWeapons();
    return 0;
}

int IsPlayerWeaponActive(lua_State* L)
{
    const WeaponsManager* w = Weapons();
    int32_t c = 0;
    uint32_t type = 0;
    // The && chain runs left to right, so c and type are used only once both have been read. Bad
    // arguments answer false here, where the level and name queries return nothing.
    lua_pushboolean(L, w != nullptr && Slot(L, 1, c) && Type(L, 2, type) && w->IsWeaponActive(c, type) ? 1 : 0);
    return 1;
}

// The distance and the weapon's owner, or nil.
int GetDistanceToWeapon(lua_State* L)
{
    const WeaponsManager* w = Weapons();
    int32_t c = 0;
    uint32_t type = 0;
    float distance = 0.0f;
    // The manager returns the weapon and fills distance through the reference; distance is read
    // below only when a weapon came back.
    const Weapon* weapon =
        w != nullptr && Slot(L, 1, c) && Type(L, 2, type) ? w->GetDistanceToWeapon(c, type, distance) : nullptr;
    if (weapon == nullptr)
    {
        lua_pushnil(L);
        return 1;
    }
    // Lua receives results in the order they are pushed, so the distance has to go first and the
    // owner second.
    lua_pushnumber(L, distance);
    PushCompetitor(L, weapon->owner);
    return 2;
}

int GetPlayerWeaponLevel(lua_State* L)
{
    const WeaponsManager* w = Weapons();
    int32_t c = 0;
    uint32_t type = 0;
    if (w == nullptr || !Slot(L, 1, c) || !Type(L, 2, type))
        return 0;
    lua_pushinteger(L, w->GetWeaponLevel(c, type));
    return 1;
}

int GetWeaponName(lua_State* L)
{
    const WeaponsManager* w = Weapons();
    uint32_t type = 0;
    if (w == nullptr || !Type(L, 1, type))
        return 0;
    // The script gets the number of the definition's name text, not a string.
    lua_pushinteger(L, w->GetDefinition(type).NameText());
    return 1;
}

// Local id, AI default id, the eight competitors' ids and one more argument nothing reads.
int SetupChallengeWeaponAvailability(lua_State* L)
{
    WeaponsManager* w = Weapons();
    if (w == nullptr)
        return 0;
    uint32_t ids[10] = {};
    for (int i = 0; i < 10; ++i)
    {
        int64_t v = 0;
        // Lua counts arguments from 1, so ids[i] is argument i + 1. Argument 6 lands in ids[5],
        // which is competitor 3 once the first two ids are skipped. An unusable argument becomes 0
        // and the others still count.
        ids[i] = IntIn(L, i + 1, 0, 0xFFFFFFFFll, v) ? uint32_t(v) : 0;
    }
    // ids is a local array, so the pointer passed here is good only while this call lasts.
    w->SetupChallengeWeaponAvailability(ids[0], ids[1], ids + 2);
    return 0;
}

int IsWeaponAvailabilityDataLoaded(lua_State* L)
{
    const WeaponsManager* w = Weapons();
    // With no manager the answer is true, so a script that waits for the data is not held up.
    lua_pushboolean(L, w == nullptr || w->IsWeaponAvailabilityDataLoaded() ? 1 : 0);
    return 1;
}

PlayerStatusManager* Status()
{
    GameLogicModule* m = GameLogicModule::GetInstance();
    return m != nullptr ? m->modes.playerStatusManager : nullptr;
}

// Reports no failure, unlike IntIn: a missing or non-numeric argument reads as 0, so
// SetWeaponCooldownTime() acts like SetWeaponCooldownTime(0).
float Real(lua_State* L, int i)
{
    return lua_type(L, i) == LUA_TNUMBER ? float(lua_tonumber(L, i)) : 0.0f;
}

int SetWeaponCooldownTime(lua_State* L)
{
    if (PlayerStatusManager* s = Status())
        s->SetWeaponCooldownTime(Real(L, 1));
    return 0;
}

// Each manager is tested by itself, so either half of the reset runs even when the other manager
// is absent.
int ResetWeaponAvailability(lua_State*)
{
    if (PlayerStatusManager* s = Status())
        s->ResetWeaponAvailability();
    if (WeaponsManager* w = Weapons())
        w->ResetWeaponAvailability();
    return 0;
}

// The status manager's charges and recharge times first, then the weapons' own.
int SetupWeaponAvailabilityForCompetitor(lua_State* L)
{
    int32_t c = 0;
    // Checked before either manager is called, so a bad index changes neither.
    if (!Slot(L, 1, c))
        return 0;
    if (PlayerStatusManager* s = Status())
        s->SetupWeaponAvailability(c);
    if (WeaponsManager* w = Weapons())
        w->SetupWeaponAvailabilityForCompetitor(c);
    return 0;
}

// Works through the status manager's EnableWeaponHud; no timer is handled here.
int ResetWeaponUseDelayTimer(lua_State*)
{
    if (PlayerStatusManager* s = Status())
        s->EnableWeaponHud();
    return 0;
}

using Entry = ScriptHost::FunctionEntry;

// The weapon table, in its order.
const Entry kFunctions[] = {
    {"GetHitWeaponQueueLength", GetHitWeaponQueueLength},
    {"GetHitWeaponTypeInQueue", GetHitWeaponTypeInQueue},
    {"GetHitWeaponWasSuccessInQueue", GetHitWeaponWasSuccessInQueue},
    {"GetHitWeaponVictimCompetitorInQueue", GetHitWeaponVictimCompetitorInQueue},
    {"GetHitWeaponLevelInQueue", GetHitWeaponLevelInQueue},
    {"GetHitWeaponOwnerInQueue", GetHitWeaponOwnerInQueue},
    {"GetSpawnedWeaponQueueLength", GetSpawnedWeaponQueueLength},
    {"GetSpawnedWeaponTypeInQueue", GetSpawnedWeaponTypeInQueue},
    {"GetSpawnedWeaponOwnerInQueue", GetSpawnedWeaponOwnerInQueue},
    {"GetExpiredWeaponQueueLength", GetExpiredWeaponQueueLength},
    {"GetExpiredWeaponTypeInQueue", GetExpiredWeaponTypeInQueue},
    {"GetExpiredWeaponOwnerInQueue", GetExpiredWeaponOwnerInQueue},
    {"GetExpiredWeaponTargetInQueue", GetExpiredWeaponTargetInQueue},
    {"GetWeaponName", GetWeaponName},
    {"GetDistanceToWeapon", GetDistanceToWeapon},
    {"IsPlayerWeaponActive", IsPlayerWeaponActive},
    {"RemoveAllWeapons", RemoveAllWeapons},
    {"SetWeaponCooldownTime", SetWeaponCooldownTime},
    {"GetPlayerWeaponLevel", GetPlayerWeaponLevel},
    // The game's scripts call it by this spelling.
    {"ResetWeaponAvailablilty", ResetWeaponAvailability},
    {"SetupWeaponAvailabilityForCompetitor", SetupWeaponAvailabilityForCompetitor},
    {"ResetWeaponUseDelayTimer", ResetWeaponUseDelayTimer},
};

// The challenge table's availability rows.
const Entry kLent[] = {
    {"SetupChallengeWeaponAvailability", SetupChallengeWeaponAvailability},
    {"IsWeaponAvailabilityDataLoaded", IsWeaponAvailabilityDataLoaded},
};
} // namespace weapon_scripts_detail

// Installs kFunctions only. Whoever registers the kLent rows fetches them through Find.
void WeaponScripts::Register(ScriptHost& host)
{
    using namespace weapon_scripts_detail;
    host.RegisterFunctions(kFunctions, uint32_t(std::size(kFunctions)));
}

ScriptHost::Function WeaponScripts::Find(const char* name)
{
    using namespace weapon_scripts_detail;
    // The weapon table is searched first and would win if a name stood in both. Names match by
    // script spelling, not by the C++ function's name.
    if (ScriptHost::Function f = ScriptHost::FindFunction(kFunctions, uint32_t(std::size(kFunctions)), name))
        return f;
    return ScriptHost::FindFunction(kLent, uint32_t(std::size(kLent)), name);
}

uint32_t WeaponScripts::ListNames(const char** out, uint32_t capacity)
{
    using namespace weapon_scripts_detail;
    // The kLent names are not listed. The result is the table's length even when capacity is
    // smaller, so a caller can tell that its list was cut short.
    return ScriptHost::ListNames(kFunctions, uint32_t(std::size(kFunctions)), out, capacity);
}
