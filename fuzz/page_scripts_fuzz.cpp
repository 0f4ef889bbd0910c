// Page scripts come from screen bundles, which may be downloaded copies: whatever bytes a script
// holds, loading it in the page script host and calling it through a Lua page control never
// reaches a file or native code, never loads a binary chunk, and leaves the stacks empty and the
// shared pool as it was. A run that does not end is cut off after a fixed count of instructions.
#include "core/memory/memory_heap.h"
#include "fuzz/fuzz_harness.h"
#include "player/save/json_document.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/ui_action_table.h"

#include <lua.hpp>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Feeds the input as the source of one page script and drives it as a page would: load, session
// write and read, a frame, input events, unload. Heaps, runner and Lua state are static and
// outlive a run, so each run must release its controls, JSON tree and script, and the closing
// checks hold it to that. The controls go first because a Lua control still refers to its script's
// thread.
constexpr int kInstructionLimit = 200000;

// luaL_error does not return: it unwinds to the nearest protected call, so an endless loop in a
// handler ends like an ordinary script error.
void CutOff(lua_State* L, lua_Debug*)
{
    luaL_error(L, "instruction limit");
}

void Run(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> scriptBlock(4u << 20);
    static std::vector<uint8_t> sharedBlock(2u << 20);
    static std::vector<uint8_t> sessionBlock(1u << 20);
    static MemoryHeap scripts;
    static MemoryHeap shared;
    static MemoryHeap session;
    static bool ready = scripts.Init(scriptBlock.data(), uint32_t(scriptBlock.size())) &&
                        shared.Init(sharedBlock.data(), uint32_t(sharedBlock.size())) &&
                        session.Init(sessionBlock.data(), uint32_t(sessionBlock.size()));
    static PageRunner runner;
    static bool runnerReady = ready && runner.Init(nullptr, &session);
    // Inputs of exactly 65536 bytes still run; longer ones are skipped.
    if (!runnerReady || size > (1u << 16))
        return;
    PageScriptHost& host = runner.scriptHost;
    if (host.started == 0)
    {
        host.Start(&scripts, &shared);
        runner.controls.Start(&shared);
    }
    // Static, so it is taken once, after Start has claimed its share of the pool. Later runs
    // compare with the same figure, so a small leak in an early run still shows.
    static uint32_t freeAtStart = shared.GetLargestFreeBlock(1);
    DOV_FUZZ_CHECK(host.GetState() != nullptr);
    // In Lua 5.1 a new thread copies its creator's hook, so this has to precede LoadScript.
    lua_sethook(host.GetState(), CutOff, LUA_MASKCOUNT, kInstructionLimit);
    // The runner is reused; an error left by an earlier input would satisfy the check below.
    runner.pageError = 0;
    host.LoadScript("s", "s", data, uint32_t(size));
    // 0x1B opens a precompiled Lua chunk. The size test comes first because an empty input has no
    // first byte.
    if (size != 0 && data[0] == 0x1B)
        DOV_FUZZ_CHECK(host.scripts[0].thread == nullptr && runner.pageError == 1);
    lua_State* L = host.GetState();
    DOV_FUZZ_CHECK(lua_gettop(L) == 0);
    static const char kControls[] = R"({"s": {"type": "lua", "script": "s", "savesToSession": true, "n": 3}})";
    JsonParser parser(&shared);
    // The length counts the terminating zero.
    JsonValue* controls = parser.Parse(kControls, uint32_t(sizeof kControls));
    DOV_FUZZ_CHECK(controls != nullptr && controls->kind == kJsonObject);
    runner.controls.Build(static_cast<JsonObject*>(controls));
    if (PageControl* control = runner.controls.Find("s"))
    {
        auto* lua = static_cast<LuaControl*>(control);
        uint32_t slot = 7;
        lua->OnPageLoaded();
        lua->WriteToSession(&slot);
        lua->ReadFromSession(&slot);
        lua->PreInputUpdate(0.016f);
        lua->HandleInputPressed(1);
        lua->HandleInputDown(-1);
        lua->HandleInputReleased(2);
        lua->HandleInputValue(3, 0.5f);
        lua->OnPageUnloading();
        // A result or error message left behind by a handler would pile up with each call.
        DOV_FUZZ_CHECK(lua_gettop(lua->thread) == 0);
        DOV_FUZZ_CHECK(UiActionContext::CurrentRunner() == nullptr && UiActionContext::CurrentControl() == nullptr);
    }
    runner.controls.ReleaseAll();
    JsonValue::Destroy(controls, &shared);
    host.ReleaseScripts();
    DOV_FUZZ_CHECK(host.scriptCount == 0 && host.GetState() != nullptr);
    // The largest block only matches again if everything was returned and merged, so fragmentation
    // fails here as well as leaks.
    DOV_FUZZ_CHECK(shared.GetLargestFreeBlock(1) == freeAtStart);
}

std::vector<std::string> Seeds()
{
    // The seed with embedded zeros needs its explicit length of 12, or the string would stop at
    // the first zero.
    return {
        "s = {} function s.OnPageLoaded() SetIntVariable('a', 3, 'x.y') AddMappedInput('accept', 1) end "
        "function s.WriteToSession(slot) WriteIntToSession(slot, 0, 4) end "
        "function s.ReadFromSession(slot) v = ReadIntFromSession(slot) end "
        "function s.HandleInputPressed(a) return ChangePage(a) end",
        "s = {} function s.PreInputUpdate() while true do end end",
        "s = {} function s.HandleInputValue(a, v) return loadstring(string.dump(print)) end",
        "function (",
        std::string("\033Lua\x51\0\1\4\x08\x04\x08\0", 12),
        "s = setmetatable({}, {__index = function(t, k) error(k) end})",
        "s = {} function s.SetConfigurationItem(k, v) SetStringVariable(k, v, string.rep('a.', 80)) end",
    };
}
} // namespace

DOV_FUZZ_HARNESS(page_scripts, Run, Seeds)
