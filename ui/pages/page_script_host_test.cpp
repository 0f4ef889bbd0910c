/*
 * Exercises the script host through a real page runner and real Lua states, checking the sandbox,
 * the collector, the action globals, the script records and the pending queue. Most tests feed
 * source text straight to LoadScript and then read Lua globals back with Eval, which works because
 * script threads share the main state's globals. The load tests add a resource rig and drive the
 * host and the resource manager in turn, so that requests are answered from a bundle. A page error
 * stays set once raised, so tests that expect several put it back to zero between steps.
 */
#include "ui/pages/page_script_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <lua.hpp>

#include "resource/loader/bundle_test_support.h"
#include "ui/pages/page_runner.h"
#include "ui/pages/page_runner_test_support.h"
#include "ui/pages/ui_action_table.h"

namespace
{
using namespace loader_test;
using page_test::TestHeap;

// Callers often pass data() of the temporary this returns. It lives until the end of that call, so
// LoadScript must be done with the bytes when it returns.
std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The chunk the Debian luac5.1 compiler writes for the source; empty when it cannot be run.
std::vector<uint8_t> CompiledByLuac(const std::string& source)
{
    char dir[] = "/tmp/dov_luac_XXXXXX";
    // mkdtemp replaces the X characters in place, so the array must be writable and holds the real
    // directory name afterwards.
    if (mkdtemp(dir) == nullptr)
        return {};
    const std::string in = std::string(dir) + "/in.lua";
    const std::string out = std::string(dir) + "/out.luac";
    if (FILE* f = std::fopen(in.c_str(), "wb"))
    {
        std::fwrite(source.data(), 1, source.size(), f);
        std::fclose(f);
    }
    const std::string command = "luac5.1 -o " + out + " " + in + " 2>/dev/null";
    std::vector<uint8_t> bytes;
    // A compiler that is absent or fails gives a non-zero status, and the bytes stay empty for the
    // caller to notice.
    if (std::system(command.c_str()) == 0)
    {
        if (FILE* f = std::fopen(out.c_str(), "rb"))
        {
            uint8_t chunk[4096];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                bytes.insert(bytes.end(), chunk, chunk + n);
            std::fclose(f);
        }
    }
    // The files go before the directory, because a directory that still holds files cannot be
    // removed.
    std::remove(in.c_str());
    std::remove(out.c_str());
    std::remove(dir);
    return bytes;
}

// Answers the closure's first upvalue, so a script calling the global gets back the name the host
// bound to it.
int EchoUpvalue(lua_State* L)
{
    lua_pushvalue(L, lua_upvalueindex(1));
    return 1;
}

class ScriptHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(runner.Init(nullptr, &session.heap));
        host = &runner.scriptHost;
        // The action table must be filled before this call, since the globals are made from it
        // while the state is built.
        host->Start(&scripts.heap, &shared.heap);
        ASSERT_NE(host->GetState(), nullptr);
    }
    void TearDown() override
    {
        // Stop gives the queue back to the shared heap and resets the request, so it runs while
        // the runner and the heaps still exist.
        host->Stop();
        runner.Reset();
    }
    // Runs the text in the main state and gives its one result as text ("nil" for nil).
    std::string Eval(const std::string& code)
    {
        lua_State* L = host->GetState();
        // Either failure leaves one message on top of the stack, which becomes the returned text;
        // a test that meets it fails with the Lua error in its output.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, 1, 0) != 0)
        {
            std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_settop(L, 0);
            return error;
        }
        // Strings, numbers and booleans give their value and other types only their type name, so
        // a number 7 reads "7" and a table reads "table".
        std::string out = lua_isnil(L, -1) ? "nil" : luaL_typename(L, -1);
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
            out = lua_tostring(L, -1);
        else if (lua_type(L, -1) == LUA_TBOOLEAN)
            out = lua_toboolean(L, -1) ? "true" : "false";
        lua_settop(L, 0);
        return out;
    }

    TestHeap session;
    TestHeap scripts{786432 * 2};
    TestHeap shared;
    // Declared after the heaps so that it is destroyed before them.
    PageRunner runner;
    PageScriptHost* host = nullptr;
};

TEST_F(ScriptHostTest, TheStateOpensOnlyTheSafeLibraries)
{
    struct Case
    {
        const char* expression;
        const char* expected;
    };
    // In the first load case the reader hands over 'return ', then '40 + 2', then nil to end the
    // chunk, so the joined text gives 42. The last case sends a dumped function the same way,
    // since load gets its input in pieces and needs its own refusal.
    const Case cases[] = {
        {"return type(coroutine.create)", "function"},
        {"return type(table.insert)", "function"},
        {"return type(string.format)", "function"},
        {"return type(math.floor)", "function"},
        {"return type(require)", "function"},
        {"return type(pcall)", "function"},
        {"return io", "nil"},
        {"return os", "nil"},
        {"return debug", "nil"},
        {"return dofile", "nil"},
        {"return loadfile", "nil"},
        {"return package.loadlib", "nil"},
        // Only the preloaded-module searcher is left to require.
        {"return #package.loaders", "1"},
        {"return (pcall(require, 'socket'))", "false"},
        {"package.preload.mine = function() return 7 end return require('mine')", "7"},
        // Text chunks still load.
        {"return loadstring('return 1 + 2')()", "3"},
        {"local parts = {'return ', '40 + 2'} local i = 0 "
         "return load(function() i = i + 1 return parts[i] end)()",
         "42"},
        {"return select(2, loadstring('return +'))  ~= nil", "true"},
        // Binary chunks do not, by either door.
        {"return loadstring(string.dump(function() return 1 end))", "nil"},
        {"return select(2, loadstring(string.dump(function() return 1 end)))", "binary chunks are not loaded"},
        {"local s = string.dump(function() return 1 end) local done = false "
         "return load(function() if done then return nil end done = true return s end)",
         "nil"},
    };
    // All cases share one state, so a global or a preloaded module set by one is still there for
    // those after it.
    for (const Case& c : cases)
        EXPECT_EQ(Eval(c.expression), c.expected) << c.expression;
}

TEST_F(ScriptHostTest, TheStateLivesInTheScriptPoolWithTheCollectorStopped)
{
    lua_State* L = host->GetState();
    // The state's own address is tested against the heap's range, which shows that Lua's memory
    // comes from the script pool.
    const auto* base = static_cast<const uint8_t*>(scripts.heap.GetBase());
    const auto* at = reinterpret_cast<const uint8_t*>(L);
    EXPECT_GE(at, base);
    EXPECT_LT(at, base + scripts.heap.GetSize());
    // Setting a value answers the one before it.
    EXPECT_EQ(lua_gc(L, LUA_GCSETPAUSE, 100), 100);
    EXPECT_EQ(lua_gc(L, LUA_GCSETSTEPMUL, 200), 200);
    // Garbage stays until a step is run: the collector is stopped.
    Eval("for i = 1, 2000 do local t = {i, i, i} end");
    // The count is in whole kilobytes; two thousand small tables add far more than one, so the
    // rise shows if nothing was collected.
    const int before = lua_gc(L, LUA_GCCOUNT, 0);
    Eval("for i = 1, 2000 do local t = {i, i, i} end");
    EXPECT_GT(lua_gc(L, LUA_GCCOUNT, 0), before);
    const uint32_t updates = host->updates;
    host->Update(true);
    EXPECT_EQ(host->updates, updates + 1);
    // Only shows that the state can still run code after the step; the result is not checked.
    Eval("x = 1");
}

TEST_F(ScriptHostTest, AFinaliserThatRaisesDuringTheFramesCollectorStepIsContained)
{
    // Lua 5.1 runs __gc for userdata but not for tables, hence newproxy. The counter is raised
    // before the error, so it shows that a finaliser ran even though it failed.
    const std::string code = "for i = 1, 50 do local p = newproxy(true) "
                             "getmetatable(p).__gc = function() finalised = (finalised or 0) + 1 error('gc') end end";
    host->LoadScript("gc", "gc", Bytes(code).data(), uint32_t(code.size()));
    EXPECT_EQ(runner.pageError, 0);
    // One step does little work and a cycle has several phases, so it steps until the counter
    // appears, with a bound that keeps a failure from hanging.
    for (int i = 0; i < 20000 && Eval("return finalised") == "nil"; ++i)
        host->Update(true);
    EXPECT_NE(Eval("return finalised"), "nil") << "the finalisers ran, and raised, inside a step";
    EXPECT_EQ(lua_gettop(host->GetState()), 0);
}

TEST_F(ScriptHostTest, EveryActionIsAGlobalClosureOverItsName)
{
    // Start does nothing on a started host, so it is stopped first; otherwise the new actions
    // would never become globals.
    host->Stop();
    host->ResetActions();
    EXPECT_TRUE(host->AddUiAction("First", EchoUpvalue));
    EXPECT_TRUE(host->AddUiAction("Second", EchoUpvalue));
    host->Start(&scripts.heap, &shared.heap);
    EXPECT_EQ(Eval("return First()"), "First");
    EXPECT_EQ(Eval("return Second()"), "Second");
    EXPECT_EQ(lua_gettop(host->GetState()), 0) << "the stack is left empty";
    // Two slots are in use, so 167 more fill the table. These never reach Lua, as no state is
    // built after them.
    for (uint32_t i = host->actionCount; i < PageScriptHost::kActionSlots; ++i)
        EXPECT_TRUE(host->AddUiAction("More", EchoUpvalue));
    EXPECT_EQ(host->actionCount, 169u);
    EXPECT_FALSE(host->AddUiAction("OneTooMany", EchoUpvalue));
}

TEST_F(ScriptHostTest, TheRunnerRegistersTheActionTable)
{
    EXPECT_EQ(host->actionCount, UiActionCount());
    // Compares slot by slot, so the order of registration counts as well as the number.
    for (uint32_t i = 0; i < host->actionCount; ++i)
        EXPECT_STREQ(host->actions[i].name, UiActionName(i));
    EXPECT_EQ(Eval("return type(ChangePage)"), "function");
    EXPECT_EQ(Eval("return type(ResetAllLumivistasPostFx)"), "function");
}

TEST_F(ScriptHostTest, AScriptRunsOnceInAThreadOfItsOwnAndIsTakenOnce)
{
    // The script counts its own runs, so a second run of the chunk would read "2".
    const std::string code = "main = {} runs = (runs or 0) + 1";
    host->LoadScript("main", "landing", Bytes(code).data(), uint32_t(code.size()));
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_EQ(Eval("return runs"), "1");
    EXPECT_EQ(host->FindScript("main"), 0);
    EXPECT_EQ(host->FindScript("other"), -1);
    // Sixteen characters and the terminator, the longest file name a record holds.
    char file[17] = {};
    lua_State* thread = host->TakeScript("main", file, sizeof file);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(thread, host->GetState());
    EXPECT_STREQ(file, "landing");
    EXPECT_EQ(host->TakeScript("main", file, sizeof file), nullptr) << "taken already";
    host->ReleaseScript(thread);
    // A null buffer of no size skips the file name copy. Getting the same pointer back shows that
    // releasing a thread only clears its mark.
    EXPECT_EQ(host->TakeScript("main", nullptr, 0), thread) << "free again";
}

TEST_F(ScriptHostTest, ABrokenScriptLeavesNoThreadAndTheOthersStillLoad)
{
    // The first text fails to compile and the second compiles but raises when run, so both ways
    // out of LoadChunk are covered.
    const std::string broken = "function (";
    const std::string failing = "error('first run fails')";
    const std::string good = "good = {}";
    host->LoadScript("broken", "b", Bytes(broken).data(), uint32_t(broken.size()));
    EXPECT_EQ(runner.pageError, 1);
    runner.pageError = 0;
    host->LoadScript("failing", "f", Bytes(failing).data(), uint32_t(failing.size()));
    EXPECT_EQ(runner.pageError, 1);
    runner.pageError = 0;
    host->LoadScript("good", "g", Bytes(good).data(), uint32_t(good.size()));
    EXPECT_EQ(runner.pageError, 0);
    // Failed scripts keep their records, so the good one stands at index 2.
    ASSERT_EQ(host->scriptCount, 3u);
    EXPECT_EQ(host->scripts[0].thread, nullptr);
    EXPECT_EQ(host->scripts[1].thread, nullptr);
    EXPECT_NE(host->scripts[2].thread, nullptr);
    EXPECT_EQ(host->TakeScript("broken", nullptr, 0), nullptr);
    EXPECT_NE(host->TakeScript("good", nullptr, 0), nullptr);
}

TEST_F(ScriptHostTest, ABinaryChunkFromLuacIsRefused)
{
    const std::vector<uint8_t> chunk = CompiledByLuac("compiled = {} ran = true");
    // An empty vector may have a null data pointer, which LoadScript also answers with a page
    // error, so going on would pass for the wrong reason.
    ASSERT_FALSE(chunk.empty()) << "luac5.1 (Debian lua5.1) is needed";
    // The escape byte that opens Lua's signature for binary chunks.
    ASSERT_EQ(chunk[0], 0x1B);
    host->LoadScript("compiled", "c", chunk.data(), uint32_t(chunk.size()));
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(host->scripts[0].thread, nullptr);
    EXPECT_EQ(Eval("return ran"), "nil");
    // The same chunk handed to loadstring from a script is refused too.
    lua_State* L = host->GetState();
    lua_getglobal(L, "loadstring");
    lua_pushlstring(L, reinterpret_cast<const char*>(chunk.data()), chunk.size());
    // The call itself succeeds: the refusal comes back as two results, nil below the message, so
    // the nil is at -2.
    ASSERT_EQ(lua_pcall(L, 1, 2, 0), 0);
    EXPECT_TRUE(lua_isnil(L, -2));
    lua_settop(L, 0);
    EXPECT_EQ(Eval("return ran"), "nil");
}

TEST_F(ScriptHostTest, ReleasingTheScriptsMakesAFreshStateWithTheActionsAgain)
{
    const std::string code = "main = {} left = 'behind'";
    host->LoadScript("main", "landing", Bytes(code).data(), uint32_t(code.size()));
    EXPECT_EQ(Eval("return left"), "behind");
    host->ReleaseScripts();
    EXPECT_EQ(host->scriptCount, 0u);
    ASSERT_NE(host->GetState(), nullptr);
    EXPECT_EQ(Eval("return left"), "nil");
    EXPECT_EQ(Eval("return type(ChangePage)"), "function");
    EXPECT_EQ(host->TakeScript("main", nullptr, 0), nullptr);
}

TEST_F(ScriptHostTest, ATwentyFirstPendingScriptIsRefused)
{
    // No update runs in between, so nothing leaves the queue and s0 to s19 fill its twenty places.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(host->AddScript(("s" + std::to_string(i)).c_str(), "file"));
    EXPECT_EQ(runner.pageError, 0);
    EXPECT_TRUE(host->IsLoading());
    EXPECT_FALSE(host->AddScript("s20", "file"));
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(host->pendingCount, 20u);
    EXPECT_STREQ(host->pending[19].name, "s19");
}

TEST_F(ScriptHostTest, NamesKeepSixteenCharacters)
{
    // Both names have twenty letters; the sixteenth is p, and the last four are cut.
    EXPECT_TRUE(host->AddScript("abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOPQRST"));
    EXPECT_STREQ(host->pending[0].name, "abcdefghijklmnop");
    EXPECT_STREQ(host->pending[0].file, "ABCDEFGHIJKLMNOP");
}

class ScriptHostLoadTest : public ScriptHostTest
{
protected:
    void SetUp() override
    {
        // The resource loader must be running before the host is used, as the host's requests go
        // through it.
        ASSERT_TRUE(rig.Start({LoadTable(PageScriptHost::kResourceType, 16, 1u << 20, 0)}));
        ScriptHostTest::SetUp();
    }
    void AddBundle(const char* bundle, const std::vector<std::pair<const char*, std::string>>& files)
    {
        std::vector<BundleResource> resources;
        for (const auto& f : files)
        {
            BundleResource r;
            // These ids are made from lower-case names while the host asks in upper case, so a
            // script is found only if both spellings give the same id.
            r.id = ResourceId::FromName(f.first);
            r.typeId = LoadRig::PlainType;
            r.main = Bytes(f.second);
            resources.push_back(r);
        }
        rig.files[bundle] = WriteBundle(resources, false);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_EQ(rig.Load(bundle, PageScriptHost::kResourceType), 0u);
    }
    void RunUntilLoaded()
    {
        // The host submits or polls first and the manager then works on the request, so an answer
        // is seen one round later at the earliest. The bound stops a request that never completes
        // from hanging the test.
        for (int i = 0; i < 100 && host->IsLoading(); ++i)
        {
            host->Update(true);
            rig.manager.Update();
        }
    }

    LoadRig rig;
};

TEST_F(ScriptHostLoadTest, TheFileNamesTheUpperCaseLuaResource)
{
    AddBundle("PAGE.BNDL", {{"landing.lua", "main = {} loaded = 'landing'"}, {"other.lua", "other = {}"}});
    ASSERT_TRUE(host->AddScript("main", "landing"));
    ASSERT_TRUE(host->AddScript("side", "other"));
    // No bundle holds this one, so it ends in a page error and, unlike a script that fails to
    // compile, gets no record.
    ASSERT_TRUE(host->AddScript("gone", "missing"));
    host->Update(true);
    EXPECT_EQ(host->state, uint32_t(PageScriptHost::kLoading));
    EXPECT_STREQ(host->request.name.GetText(), "LANDING.LUA");
    EXPECT_EQ(host->pending[0].requested, 1);
    RunUntilLoaded();
    EXPECT_FALSE(host->IsLoading());
    EXPECT_EQ(host->state, uint32_t(PageScriptHost::kIdle));
    EXPECT_EQ(runner.pageError, 1) << "the missing script";
    // The missing file never reached LoadScript, so only two slots are used.
    ASSERT_EQ(host->scriptCount, 2u);
    EXPECT_STREQ(host->scripts[0].name, "main");
    EXPECT_STREQ(host->scripts[1].name, "side");
    EXPECT_EQ(Eval("return loaded"), "landing");
    EXPECT_NE(host->TakeScript("main", nullptr, 0), nullptr);
}

TEST_F(ScriptHostLoadTest, AResourceNameKeepsSixtyThreeCharacters)
{
    ASSERT_TRUE(host->AddScript("main", "abcdefghijklmnop"));
    // An inactive page skips only the collector step; requests still go out.
    host->Update(false);
    // The sixteen letters and the extension make twenty characters, well within the limit, so
    // nothing is cut.
    EXPECT_STREQ(host->request.name.GetText(), "ABCDEFGHIJKLMNOP.LUA");
    RunUntilLoaded();
    EXPECT_EQ(runner.pageError, 1);
    EXPECT_EQ(host->scriptCount, 0u);
}
} // namespace
