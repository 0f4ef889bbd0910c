/*
 * Calls the weapon functions from real Lua chunks, so argument checks, result counts and name
 * binding are tested as scripts meet them. The fixture registers the functions, loads a Lua state
 * and installs two weapon definitions. Each chunk leaves its return values on the Lua stack from
 * position 1 up, where the test reads them. Some tests set the managers up in C++ and check what a
 * script sees; others change them from a script and check the fields.
 */
#include "gamelogic/pursuit/weapons/weapon_script_functions.h"

#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include <lua.hpp>

#include "gamelogic/pursuit/weapons/weapons_test_support.h"

namespace weapon_script_functions_test
{
// Adds a Lua state to the weapons fixture. The base set-up runs first because the lines after it
// use the inherited module, and the functions are registered before the state is loaded.
class WeaponScriptsTest : public weapons_test::WeaponsTest
{
protected:
    void SetUp() override
    {
        WeaponsTest::SetUp();
        WeaponScripts::Register(module->scriptHost);
        // The challenge table's availability rows, as the module registers them.
        for (const char* name : {"SetupChallengeWeaponAvailability", "IsWeaponAvailabilityDataLoaded"})
            module->scriptHost.RegisterFunction(name, WeaponScripts::Find(name));
        L = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use L without
        // checking it.
        ASSERT_NE(L, nullptr);
        weapons_test::DefinitionSpec d;
        d.limit = 8;
        d.nameText = 4711;
        // These are types 2 and 3, the numbers the chunks below pass; both share the name text
        // 4711.
        Install(WeaponType::CopEMP, d, {{5.0f, 1.0f}});
        Install(WeaponType::RacerSpikeStrip, d, {{5.0f, 1.0f}});
    }
    void Run(const char* chunk)
    {
        // Values left by an earlier chunk would push the new results off position 1. A failing
        // ASSERT below leaves only Run, and the test body carries on.
        lua_settop(L, 0);
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
    }
    lua_State* L = nullptr;
};

TEST_F(WeaponScriptsTest, TheQueuesAreReadFromZero)
{
    Cop(0, kCompetitorLocalPlayer);
    Racer(1);
    WeaponsManager& w = weapons();
    w.AppendHit({1, 1, 0, 2, 1, 2});
    // 0xFFFFFFFF in the victim word is what the script must see as -1.
    w.AppendHit({0xFFFFFFFFu, 0xFFFFFFFFu, 1, 3, 0, 0});
    Make(WeaponType::CopEMP, 0, 1)->target = 1;
    Make(WeaponType::RacerSpikeStrip, 1, 2);
    // Removal adds an expiry but takes nothing from the spawn queue, so the lengths checked below
    // are 1 and 2.
    w.RemoveWeapon(0, 1, false);
    Run("return GetHitWeaponQueueLength(), GetHitWeaponTypeInQueue(0), GetHitWeaponWasSuccessInQueue(0), "
        "GetHitWeaponVictimCompetitorInQueue(0), GetHitWeaponLevelInQueue(0), GetHitWeaponOwnerInQueue(1), "
        "GetHitWeaponVictimCompetitorInQueue(1), GetHitWeaponWasSuccessInQueue(1)");
    EXPECT_EQ(lua_tointeger(L, 1), 2);
    EXPECT_EQ(lua_tointeger(L, 2), 2);
    EXPECT_TRUE(lua_toboolean(L, 3));
    EXPECT_EQ(lua_tointeger(L, 4), 1);
    EXPECT_EQ(lua_tointeger(L, 5), 2);
    EXPECT_EQ(lua_tointeger(L, 6), 1);
    EXPECT_EQ(lua_tointeger(L, 7), -1) << "no victim";
    EXPECT_FALSE(lua_toboolean(L, 8));
    // Index 2 equals the queue's length and is turned down by the manager's getter; -1 and 'x'
    // already fail in IntIn. Lua pads a call in mid-list to one nil but lets the last one yield
    // nothing, hence lua_isnoneornil.
    Run("return GetHitWeaponTypeInQueue(2), GetHitWeaponTypeInQueue(-1), GetHitWeaponTypeInQueue('x')");
    EXPECT_TRUE(lua_isnoneornil(L, 1));
    EXPECT_TRUE(lua_isnoneornil(L, 2));
    EXPECT_TRUE(lua_isnoneornil(L, 3));
    Run("return GetSpawnedWeaponQueueLength(), GetSpawnedWeaponTypeInQueue(1), GetSpawnedWeaponOwnerInQueue(1), "
        "GetExpiredWeaponQueueLength(), GetExpiredWeaponTypeInQueue(0), GetExpiredWeaponOwnerInQueue(0), "
        "GetExpiredWeaponTargetInQueue(0), GetExpiredWeaponTargetInQueue(1)");
    EXPECT_EQ(lua_tointeger(L, 1), 2);
    EXPECT_EQ(lua_tointeger(L, 2), 3);
    EXPECT_EQ(lua_tointeger(L, 3), 1);
    EXPECT_EQ(lua_tointeger(L, 4), 1);
    EXPECT_EQ(lua_tointeger(L, 5), 2);
    EXPECT_EQ(lua_tointeger(L, 6), 0);
    EXPECT_EQ(lua_tointeger(L, 7), 1);
    EXPECT_TRUE(lua_isnoneornil(L, 8));
}

TEST_F(WeaponScriptsTest, LiveWeaponsLevelsNamesAndAvailability)
{
    Cop(0, kCompetitorLocalPlayer);
    Racer(1);
    // The car stands at the origin and the strip below at z = 25, which gives the distance of 25.
    PlaceCar(0, 0, 0, 0);
    // A strip is where its entity lies.
    static_cast<SpikeStripWeapon*>(Make(WeaponType::RacerSpikeStrip, 1, 1))->transform.rows[3] = {0.0f, 0.0f, 25.0f, 1.0f};
    // GetDistanceToWeapon comes last because Lua keeps all results only of the final call in a
    // list; its distance and owner land at positions 4 and 5. Competitor 9 is outside 0..7 and
    // gives false.
    Run("return IsPlayerWeaponActive(1, 3), IsPlayerWeaponActive(0, 3), IsPlayerWeaponActive(9, 3), "
        "GetDistanceToWeapon(0, 3)");
    EXPECT_TRUE(lua_toboolean(L, 1));
    EXPECT_FALSE(lua_toboolean(L, 2));
    EXPECT_FALSE(lua_toboolean(L, 3));
    EXPECT_EQ(lua_tonumber(L, 4), 25.0);
    EXPECT_EQ(lua_tointeger(L, 5), 1) << "the owner";
    Run("return GetDistanceToWeapon(1, 3)");
    EXPECT_TRUE(lua_isnoneornil(L, 1)) << "competitor 1 has no active car";
    Run("return GetWeaponName(2), GetWeaponName(12), GetPlayerWeaponLevel(1, 2)");
    EXPECT_EQ(lua_tointeger(L, 1), 4711);
    EXPECT_TRUE(lua_isnoneornil(L, 2));
    EXPECT_EQ(lua_tointeger(L, 3), 0);
    // The stored racer level moves competitor 1 from 0 to 2, while competitor 0, a cop, still
    // reads -1.
    weapons().storedRacerLevel[1] = 2;
    Run("return GetPlayerWeaponLevel(1, 2), GetPlayerWeaponLevel(0, 2)");
    EXPECT_EQ(lua_tointeger(L, 1), 2);
    EXPECT_EQ(lua_tointeger(L, 2), -1) << "nothing unlocked";
    Run("RemoveAllWeapons(); return IsPlayerWeaponActive(1, 3), IsWeaponAvailabilityDataLoaded()");
    EXPECT_FALSE(lua_toboolean(L, 1));
    EXPECT_TRUE(lua_toboolean(L, 2));
    // Argument 6 carries 44 and belongs to competitor 3, as the eight ids start at argument 3.
    // Asking for these ids turns the loaded answer from true to false.
    Run("SetupChallengeWeaponAvailability(11, 12, 0, 0, 0, 44, 0, 0, 0, 0, 99); return IsWeaponAvailabilityDataLoaded()");
    EXPECT_FALSE(lua_toboolean(L, 1));
    EXPECT_EQ(weapons().localAvailabilityId, 11u);
    EXPECT_EQ(weapons().aiDefaultAvailabilityId, 12u);
    EXPECT_EQ(weapons().competitorAvailabilityIds[3], 44u);
    EXPECT_EQ(weapons().competitorAvailabilityIds[7], 0u) << "the eleventh argument is not an id";
}
TEST_F(WeaponScriptsTest, TheTableListsItsNamesInOrder)
{
    // A separate copy of the expected names, so renaming or reordering a row of the table fails
    // here.
    static const char* const kNames[] = {
        "GetHitWeaponQueueLength",
        "GetHitWeaponTypeInQueue",
        "GetHitWeaponWasSuccessInQueue",
        "GetHitWeaponVictimCompetitorInQueue",
        "GetHitWeaponLevelInQueue",
        "GetHitWeaponOwnerInQueue",
        "GetSpawnedWeaponQueueLength",
        "GetSpawnedWeaponTypeInQueue",
        "GetSpawnedWeaponOwnerInQueue",
        "GetExpiredWeaponQueueLength",
        "GetExpiredWeaponTypeInQueue",
        "GetExpiredWeaponOwnerInQueue",
        "GetExpiredWeaponTargetInQueue",
        "GetWeaponName",
        "GetDistanceToWeapon",
        "IsPlayerWeaponActive",
        "RemoveAllWeapons",
        "SetWeaponCooldownTime",
        "GetPlayerWeaponLevel",
        "ResetWeaponAvailablilty",
        "SetupWeaponAvailabilityForCompetitor",
        "ResetWeaponUseDelayTimer",
    };
    const char* names[32] = {};
    // The capacity of 32 is above the table's 22 rows, so no name is cut off.
    ASSERT_EQ(WeaponScripts::ListNames(names, 32), 22u);
    for (uint32_t i = 0; i < 22; ++i)
    {
        EXPECT_STREQ(names[i], kNames[i]) << i;
        lua_getglobal(L, kNames[i]);
        // lua_tocfunction gives null for nil and for Lua functions, so this shows that the global
        // is bound to a C function.
        EXPECT_NE(lua_tocfunction(L, -1), nullptr) << kNames[i];
        lua_pop(L, 1);
    }
    EXPECT_EQ(WeaponScripts::Find("SetupChallengeWeaponAvailability") != nullptr, true) << "the challenge rows";
    EXPECT_EQ(WeaponScripts::Find("ResetWeaponAvailability"), nullptr) << "only the scripts' spelling";
}

TEST_F(WeaponScriptsTest, TheCooldownAndTheWeaponTimers)
{
    PlayerStatusManager& s = *module->modes.playerStatusManager;
    Run("SetWeaponCooldownTime(2.5)");
    // 2.5 has an exact float form, so the conversion from lua_Number allows an exact comparison.
    EXPECT_EQ(s.weaponCooldownTime, 2.5f);
    EXPECT_TRUE(s.IsWeaponCooldownActive());
    Run("SetWeaponCooldownTime(0)");
    EXPECT_FALSE(s.IsWeaponCooldownActive()) << "0 ends the cooldown at once";
    // Switched off by hand first, so the 1 checked below can come only from the script call.
    s.weaponsEnabled = 0;
    Run("ResetWeaponUseDelayTimer()");
    EXPECT_EQ(s.weaponsEnabled, 1);
    // Both fields start non-zero, so the zeros below prove that the script's reset reached the
    // status manager.
    s.weaponCount[3][2] = 4;
    s.rechargeLevel[3][2] = 0.5f;
    Run("ResetWeaponAvailablilty()");
    EXPECT_EQ(s.weaponCount[3][2], 0);
    EXPECT_EQ(s.rechargeLevel[3][2], 0.0f);
}
} // namespace weapon_script_functions_test
