#pragma once
// What the tests of the page controls and the UI actions share: a page runner whose script host
// and control set run over test heaps, page scripts loaded from text, control definitions parsed
// from JSON text, and a peripherals module whose controller record the test writes.
#include <cstring>
#include <memory>
#include <string>

#include <lua.hpp>

#include "app/modules/module_directory.h"
#include "app/modules/module_handle.h"
#include "player/peripherals/peripherals_module.h"
#include "player/save/json_document.h"
#include "player/system_module.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"
#include "ui/pages/ui_action_table.h"

namespace page_test
{
class ScriptedPageRig
{
public:
    ScriptedPageRig()
    {
        ModuleDirectory& d = GetModuleDirectory();
        m_saved[0] = d.GetHandleSlot(HandleSlot::Peripherals);
        m_saved[1] = d.GetHandleSlot(HandleSlot::System);
        d.SetHandleSlot(HandleSlot::Peripherals, &peripheralsHandle);
        d.SetHandleSlot(HandleSlot::System, &systemHandle);
        peripherals->controllerState.playerIndex = 0;
        runner.Init(&bindings.manager, &session.heap);
        runner.scriptHost.Start(&scripts.heap, &shared.heap);
        runner.controls.Start(&shared.heap);
    }
    ~ScriptedPageRig()
    {
        runner.controls.Stop();
        runner.scriptHost.Stop();
        runner.Reset();
        ModuleDirectory& d = GetModuleDirectory();
        d.SetHandleSlot(HandleSlot::Peripherals, m_saved[0]);
        d.SetHandleSlot(HandleSlot::System, m_saved[1]);
    }
    ScriptedPageRig(const ScriptedPageRig&) = delete;
    ScriptedPageRig& operator=(const ScriptedPageRig&) = delete;

    void LoadScript(const char* name, const std::string& code)
    {
        runner.scriptHost.LoadScript(name, name, reinterpret_cast<const uint8_t*>(code.data()), uint32_t(code.size()));
    }
    // The parsed object of the JSON text; owned by the rig.
    JsonObject* Object(const std::string& text)
    {
        JsonParser parser(&shared.heap);
        JsonValue* value = parser.Parse(text.c_str(), uint32_t(text.size() + 1));
        if (value == nullptr || value->kind != kJsonObject)
        {
            JsonValue::Destroy(value, &shared.heap);
            return nullptr;
        }
        m_objects.emplace_back(static_cast<JsonObject*>(value), ObjectDeleter{&shared.heap});
        return static_cast<JsonObject*>(value);
    }
    // Context "A" on its first page "p1".
    void OpenPage() { runner.OpenContext("A", "p1"); }
    // Builds the controls from a "controls" object written as JSON text.
    void Build(const std::string& controls) { runner.controls.Build(Object(controls)); }
    // One global of the main state as text ("nil" when unset).
    std::string Global(const char* name)
    {
        lua_State* L = runner.scriptHost.GetState();
        lua_getglobal(L, name);
        std::string out = "nil";
        if (lua_type(L, -1) == LUA_TBOOLEAN)
            out = lua_toboolean(L, -1) ? "true" : "false";
        else if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
        {
            lua_pushvalue(L, -1);
            out = lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        else if (!lua_isnil(L, -1))
            out = luaL_typename(L, -1);
        lua_pop(L, 1);
        return out;
    }
    // Sets the state of one input of the controller record for the next update.
    void Input(uint32_t code, uint32_t state, float value = 0.0f, bool repeatTick = false)
    {
        ControllerState& s = peripherals->controllerState;
        s.actions[code].state = state;
        s.actions[code].value = value;
        s.repeatFired[code] = repeatTick;
    }
    void ClearInput()
    {
        ControllerState& s = peripherals->controllerState;
        for (uint32_t a = 0; a < kActionCount; ++a)
        {
            s.actions[a] = ActionValue{};
            s.repeatFired[a] = false;
        }
    }

    Bindings bindings;
    TestHeap session;
    TestHeap scripts{786432 * 2};
    TestHeap shared{4u << 20};
    std::unique_ptr<PeripheralsModule> peripherals = std::make_unique<PeripheralsModule>();
    std::unique_ptr<SystemModule> system = std::make_unique<SystemModule>();
    ModuleHandle peripheralsHandle{peripherals.get()};
    ModuleHandle systemHandle{system.get()};
    PageRunner runner;

private:
    struct ObjectDeleter
    {
        MemoryHeap* heap;
        void operator()(JsonObject* o) const { JsonValue::Destroy(o, heap); }
    };
    std::vector<std::unique_ptr<JsonObject, ObjectDeleter>> m_objects;
    void* m_saved[2] = {};
};

// Runs the code in the runner's main state, as a control's script call would (or at top level),
// and gives its results joined by commas ("-" for none); a compile or run error as its text.
inline std::string RunScript(PageRunner& runner, LuaControl* control, const std::string& code, bool asControl)
{
    lua_State* L = runner.scriptHost.GetState();
    lua_settop(L, 0);
    if (luaL_loadstring(L, code.c_str()) != 0)
        return std::string("compile: ") + lua_tostring(L, -1);
    int status = 0;
    if (asControl)
    {
        UiActionContext::Scope scope(&runner, control);
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    }
    else
        status = lua_pcall(L, 0, LUA_MULTRET, 0);
    if (status != 0)
    {
        std::string error = std::string("error: ") + lua_tostring(L, -1);
        lua_settop(L, 0);
        return error;
    }
    const int results = lua_gettop(L);
    std::string out;
    for (int i = 1; i <= results; ++i)
    {
        if (i > 1)
            out += ",";
        if (lua_type(L, i) == LUA_TBOOLEAN)
            out += lua_toboolean(L, i) ? "true" : "false";
        else if (lua_type(L, i) == LUA_TSTRING || lua_type(L, i) == LUA_TNUMBER)
        {
            lua_pushvalue(L, i);
            out += lua_tostring(L, -1);
            lua_pop(L, 1);
        }
        else
            out += luaL_typename(L, i);
    }
    lua_settop(L, 0);
    return results == 0 ? "-" : out;
}
} // namespace page_test
