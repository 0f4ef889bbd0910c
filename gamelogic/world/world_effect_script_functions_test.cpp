/*
 * Runs small Lua snippets against the registered functions and checks both what they return and
 * what the manager stores. The fixture ties a script host to a fresh manager for each test. The
 * manager's Update is not called here, so local values and kinds are seen as soon as they are set,
 * while a combined value has to be written into the record by hand.
 */
#include "gamelogic/world/world_effect_script_functions.h"

#include <gtest/gtest.h>

#include <lua.hpp>
#include <memory>
#include <string>

#include "flow/script/script_host.h"
#include "flow/script/script_host_test_support.h"
#include "core/text/crc.h"
#include "gamelogic/world/world_effects.h"

namespace
{
class WorldEffectScriptsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        effects->Construct();
        WorldEffectScripts::Register(host, effects.get());
        L = script_host_test::LoadWithoutBundle(host, &heap.heap);
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        // The functions reach the manager through a pointer that outlives the fixture, so it is
        // cleared before the manager is destroyed.
        WorldEffectScripts::Register(host, nullptr);
        host.Release();
    }
    std::string Run(const char* code)
    {
        if (luaL_dostring(L, code) != 0)
        {
            // Copied into a string first, because Lua may free the text once it is off the stack.
            std::string error = lua_tostring(L, -1);
            lua_settop(L, 0);
            return "error: " + error;
        }
        // Lua counts numbers as strings here, while booleans and nil give an empty text; that is
        // why the snippets wrap their results in tostring.
        std::string out = lua_gettop(L) > 0 && lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
        lua_settop(L, 0);
        return out;
    }
    float Local(uint32_t placement, const char* name) const
    {
        return effects->GetLocalValue(WorldEffectId::Of(placement, name));
    }
    const WorldEffect* Find(uint32_t placement, const char* name) const
    {
        return effects->Find(WorldEffectId::Of(placement, name));
    }

    // Declared before the host so that it is destroyed after it.
    script_host_test::ScriptHeap heap;
    ScriptHost host;
    lua_State* L = nullptr;
    std::unique_ptr<WorldEffectsManager> effects = std::make_unique<WorldEffectsManager>();
};
} // namespace

TEST_F(WorldEffectScriptsTest, SetWorldBehaviourStoresBooleansAndClampsNumbers)
{
    struct Case
    {
        const char* value;
        float stored;
    };
    // The quoted 0.5 is a Lua string that converts to a number; 2.5 and -3 lie outside the range
    // on either side.
    const Case cases[] = {{"true", 1.0f}, {"false", 0.0f}, {"2.5", 1.0f}, {"1.5", 1.0f},
                          {"-3", 0.0f},   {"0.25", 0.25f}, {"'0.5'", 0.5f}, {"1", 1.0f}};
    uint32_t placement = 100;
    for (const Case& c : cases)
    {
        // Start each effect from a set value so that a stored 0 is seen too.
        ++placement;
        Run(("SetWorldBehaviour(" + std::to_string(placement) + ", 'Lights', 0.75)").c_str());
        Run(("SetWorldBehaviour(" + std::to_string(placement) + ", 'Lights', " + c.value + ")").c_str());
        EXPECT_FLOAT_EQ(Local(placement, "Lights"), c.stored) << c.value;
    }
}

TEST_F(WorldEffectScriptsTest, ZeroOnAMissingEffectCreatesNoneAndNamesAreExactBytes)
{
    // A missing effect already reads as 0, so the manager adds no record for it.
    Run("SetWorldBehaviour(7, 'Fog', 0)");
    EXPECT_EQ(Find(7, "Fog"), nullptr);
    EXPECT_EQ(Run("return tostring(GetWorldEffectValue(7, 'Fog'))"), "0");
    Run("SetWorldBehaviour('7', 'Fog', 1)");
    EXPECT_NE(Find(7, "Fog"), nullptr) << "a numeric string id reads as the number";
    EXPECT_EQ(Find(7, "fog"), nullptr) << "names differing in case are different effects";
    EXPECT_EQ(Run("return tostring(GetLocalWorldEffectValue(7, 'Fog'))"), "1");
    EXPECT_EQ(Run("return tostring(GetLocalWorldEffectValue(7, 'fog'))"), "0");
    Run("SetWorldBehaviour('x', 'Fog', 1)");
    EXPECT_NE(Find(0, "Fog"), nullptr) << "a non-numeric id reads 0";
    // The key is the raw CRC-32 of the name's bytes.
    EXPECT_EQ(WorldEffectId::Of(7, "Fog").behaviour, Crc32Raw("Fog", 3));
}

TEST_F(WorldEffectScriptsTest, AggregatorKindAndTheCombinedValue)
{
    const WorldEffect* e = nullptr;
    // 1.9 is cut to 1, the maximum kind, not rounded to 2.
    Run("SetWorldBehaviourAggregator(9, 'Rain', 1.9)");
    e = Find(9, "Rain");
    ASSERT_NE(e, nullptr) << "setting the kind creates the effect";
    EXPECT_EQ(e->aggregator, 1u) << "the kind is truncated";
    Run("SetWorldBehaviourAggregator(9, 'Snow', nil)");
    ASSERT_NE(Find(9, "Snow"), nullptr);
    // A nil kind reads as 0, which is the sum.
    EXPECT_EQ(Find(9, "Snow")->aggregator, 0u);
    // A fresh effect keeps the local kind (3): its combined value is formed at the next update.
    Run("SetWorldBehaviour(9, 'Wind', 1)");
    ASSERT_NE(Find(9, "Wind"), nullptr);
    EXPECT_EQ(Find(9, "Wind")->aggregator, 3u);
    EXPECT_EQ(Run("return tostring(IsWorldEffectOn(9, 'Missing'))"), "false");
    EXPECT_EQ(Run("return tostring(GetWorldEffectValue(9, 'Missing'))"), "0");
    // The combined value as the manager holds it.
    const_cast<WorldEffect*>(Find(9, "Wind"))->value = 0.995f;
    // On means strictly above 0.99, so 0.995 passes here and exactly 0.99 fails below.
    EXPECT_EQ(Run("return tostring(IsWorldEffectOn(9, 'Wind'))"), "true");
    const_cast<WorldEffect*>(Find(9, "Wind"))->value = 0.99f;
    EXPECT_EQ(Run("return tostring(IsWorldEffectOn(9, 'Wind'))"), "false");
    EXPECT_EQ(Run("return string.format('%.2f', GetWorldEffectValue(9, 'Wind'))"), "0.99");
    // Each snippet leaves the stack as it found it, which Run ensures by clearing it after success
    // and failure alike.
    EXPECT_EQ(lua_gettop(L), 0);
}
