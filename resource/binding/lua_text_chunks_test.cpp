/*
 * Runs small scripts in a Lua state whose loadstring and load are the replacements, and compares
 * their results as text. A second test feeds PushChunk the output of the real luac5.1, so the
 * check does not rest on handmade bytes alone. Each test gets a new state from SetUp, and TearDown
 * closes it.
 */
#include "resource/binding/lua_text_chunks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <lua.hpp>

namespace
{
// What Debian's luac5.1 writes for the source; empty when it cannot be run.
std::string CompiledWithLuac(const std::string& source)
{
    char dir[] = "/tmp/dov_textchunks_XXXXXX";
    // Fills in the X characters of dir in place, so the file names can be built only after it.
    if (mkdtemp(dir) == nullptr)
        return {};
    const std::string in = std::string(dir) + "/in.lua";
    const std::string out = std::string(dir) + "/out.luac";
    if (FILE* f = std::fopen(in.c_str(), "wb"))
    {
        std::fwrite(source.data(), 1, source.size(), f);
        std::fclose(f);
    }
    std::string bytes;
    // A failed command skips the read and leaves bytes empty, which the caller detects by size.
    if (std::system(("luac5.1 -o " + out + " " + in + " 2>/dev/null").c_str()) == 0)
        if (FILE* f = std::fopen(out.c_str(), "rb"))
        {
            char chunk[4096];
            size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
                bytes.append(chunk, n);
            std::fclose(f);
        }
    std::remove(in.c_str());
    std::remove(out.c_str());
    // The directory can be removed only once both files in it are gone.
    std::remove(dir);
    return bytes;
}

class LuaTextChunksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaopen_base(L);
        luaopen_string(L);
        luaopen_table(L);
        lua_settop(L, 0);
        // Must follow luaopen_base, which registers Lua's own functions under these names and
        // would overwrite the replacements.
        lua_register(L, "loadstring", LuaTextChunks::LoadString);
        lua_register(L, "load", LuaTextChunks::Load);
    }
    void TearDown() override { lua_close(L); }
    // The chunk's results joined by spaces, or "error: ...".
    std::string Run(const std::string& code)
    {
        lua_settop(L, 0);
        // The outer code is compiled through the C API, so only the calls inside it reach the
        // functions under test.
        if (luaL_loadstring(L, code.c_str()) != 0 || lua_pcall(L, 0, LUA_MULTRET, 0) != 0)
            return std::string("error: ") + lua_tostring(L, -1);
        std::string out;
        for (int i = 1; i <= lua_gettop(L); ++i)
        {
            out += i > 1 ? " " : "";
            // lua_isstring also accepts numbers, so a result of 3 comes out as "3"; tables and
            // functions show their type name.
            out += lua_isnil(L, i) ? "nil" : lua_isstring(L, i) ? lua_tostring(L, i) : luaL_typename(L, i);
        }
        lua_settop(L, 0);
        return out;
    }
    lua_State* L = nullptr;
};

TEST_F(LuaTextChunksTest, TextCompilesAndPrecompiledChunksAreRefused)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    // The doubled backslash leaves '\27' for Lua, a decimal escape for the same byte as octal 033
    // in C++. The pieces 'return ', '4' and '0' must join to 'return 40', which shows that they
    // are not compiled one by one.
    const Case cases[] = {
        {"return loadstring('return 1 + 2')()", "3"},
        {"return loadstring('return ...', 'named')(7)", "7"},
        {"return select(2, pcall(loadstring('error(\"x\")', 'named')))", "[string \"named\"]:1: x"},
        {"return select(2, pcall(load(function() if not done then done = true return 'error(1)' end end, '=given')))",
         "given:1: 1"},
        {"local f, e = loadstring('return +') return f, type(e)", "nil string"},
        {"return loadstring(string.dump(function() return 1 end))", "nil binary chunks are not loaded"},
        {"return loadstring('\\27 not really a chunk')", "nil binary chunks are not loaded"},
        {"local p = {'return ', '4', '0'} return load(function() return table.remove(p, 1) end)()", "40"},
        {"local p = {string.dump(function() end)} return load(function() return table.remove(p, 1) end)",
         "nil binary chunks are not loaded"},
        {"local n = 0 return load(function() n = n + 1 if n == 1 then return 'return 5' end end, '=x')()", "5"},
        {"return select(2, pcall(load, function() return {} end))", "reader function must return a string"},
        {"return select(2, pcall(loadstring))", "bad argument #1 to '?' (string expected, got no value)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

TEST_F(LuaTextChunksTest, RealCompilerOutputIsRefused)
{
    const std::string compiled = CompiledWithLuac("x = 1");
    ASSERT_GT(compiled.size(), 4u) << "luac5.1 is needed";
    EXPECT_TRUE(LuaTextChunks::IsPrecompiled(compiled.data(), compiled.size()));
    EXPECT_EQ(LuaTextChunks::PushChunk(L, compiled.data(), compiled.size(), "c"), 2);
    // The nil lies below the message, hence -2.
    EXPECT_TRUE(lua_isnil(L, -2));
    EXPECT_FALSE(LuaTextChunks::IsPrecompiled("x = 1", 5));
    // The byte is an escape, but length 0 must be tested first so that it is not looked at.
    EXPECT_FALSE(LuaTextChunks::IsPrecompiled("\033", 0)) << "an empty text";
    lua_settop(L, 0);
    EXPECT_EQ(LuaTextChunks::PushChunk(L, "x = 1", 5, "c"), 1);
    EXPECT_TRUE(lua_isfunction(L, -1));
}
} // namespace
