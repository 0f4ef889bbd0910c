#pragma once
// The script tables' test world: the road tests' world (game-logic module, competitors, cars,
// roads) with every script table registered through the module's own registration into a real
// Lua 5.1 state, and a runner for snippets whose results stay on the stack.
#include <gtest/gtest.h>

#include "flow/script/script_host_test_support.h"

#include <lua.hpp>

#include <initializer_list>
#include <memory>

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "gamelogic/roads/road_test_support.h"
#include "gamelogic/scriptapi/script_api_support.h"
#include "world/trigger_module.h"
#include "world/trigger_test_support.h"

namespace script_api_test
{
class ScriptWorldTest : public roads_test::RoadWorldTest
{
protected:
    void SetUp() override
    {
        RoadWorldTest::SetUp();
        ScriptApi::ResetLinks();
        module->RegisterScriptFunctions();
        L = script_host_test::LoadWithoutBundle(module->scriptHost, module->ScriptHeap());
        ASSERT_NE(L, nullptr);
    }
    void TearDown() override
    {
        ScriptApi::ResetLinks();
        RoadWorldTest::TearDown();
    }
    // Runs the chunk; its results stay on the stack.
    void Run(const char* chunk)
    {
        lua_settop(L, 0);
        ASSERT_EQ(luaL_dostring(L, chunk), 0) << lua_tostring(L, -1);
    }
    double Number(int i) const { return lua_tonumber(L, i); }
    bool Bool(int i) const { return lua_toboolean(L, i) != 0; }
    bool IsNil(int i) const { return lua_isnil(L, i) != 0; }
    std::string Text(int i) const
    {
        const char* s = lua_tostring(L, i);
        return s != nullptr ? s : "(not text)";
    }
    // True when the global is a C function.
    bool IsCFunction(const char* name)
    {
        lua_getglobal(L, name);
        const bool is = lua_iscfunction(L, -1) != 0;
        lua_pop(L, 1);
        return is;
    }
    lua_State* L = nullptr;
};

// A trigger module built from the payload, standing in the module directory's trigger slot from
// InstallTriggers to RestoreTriggers.
class ScriptTriggers
{
protected:
    void InstallTriggers()
    {
        m_savedTriggers = GetModuleDirectory().GetHandleSlot(HandleSlot::Trigger);
        triggers->activeHandle = payload.Build(block);
        GetModuleDirectory().SetHandleSlot(HandleSlot::Trigger, &triggersHandle);
    }
    void RestoreTriggers() { GetModuleDirectory().SetHandleSlot(HandleSlot::Trigger, m_savedTriggers); }
    // The car lies inside these triggers (by index) this frame.
    void InsideTriggers(int32_t car, std::initializer_list<uint16_t> indexes)
    {
        TriggerModule::CarTriggers& list = triggers->carTriggers[car];
        list.count = 0;
        for (uint16_t i : indexes)
            list.indexes[list.count++] = i;
    }

    loader_test::LowBlock block{1u << 16};
    trigger_test::TriggerPayloadBuilder payload;
    std::unique_ptr<TriggerModule> triggers = std::make_unique<TriggerModule>();
    ModuleHandle triggersHandle{triggers.get()};

private:
    void* m_savedTriggers = nullptr;
};
} // namespace script_api_test
