/*
 * Compiles Lua source for scripts, with one gate, PushChunk, that both script functions end in. It
 * looks at the first byte before the compiler sees the text.
 */
#include "resource/binding/lua_text_chunks.h"

#include <lua.hpp>

namespace LuaTextChunks
{
bool IsPrecompiled(const char* text, size_t length)
{
    return length > 0 && text[0] == '\033';
}

int PushChunk(lua_State* L, const char* text, size_t length, const char* chunkName)
{
    if (IsPrecompiled(text, length))
    {
        lua_pushnil(L);
        lua_pushliteral(L, "binary chunks are not loaded");
        return 2;
    }
    if (luaL_loadbuffer(L, text, length, chunkName) == 0)
        return 1;
    // The compiler left its message on top; the nil goes beneath it to give the order nil,
    // message.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

int LoadString(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    const char* chunkName = luaL_optstring(L, 2, text);
    return PushChunk(L, text, length, chunkName);
}

int Load(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char* chunkName = luaL_optstring(L, 2, "=(load)");
    // Keeps a given chunk name on the stack, so its pointer stays valid while the reader runs.
    lua_settop(L, 2);
    luaL_Buffer pieces;
    luaL_buffinit(L, &pieces);
    for (;;)
    {
        lua_pushvalue(L, 1);
        lua_call(L, 0, 1);
        // Only nil ends the text; an empty piece adds nothing and the loop goes on.
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1))
            return luaL_error(L, "reader function must return a string");
        luaL_addvalue(&pieces);
    }
    luaL_pushresult(&pieces);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    return PushChunk(L, text, length, chunkName);
}
} // namespace LuaTextChunks
