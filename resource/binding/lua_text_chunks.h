#pragma once
// Lua chunks from text only. A chunk whose first byte is the escape byte is precompiled: such a
// chunk can break the VM's own checks, so no script state of the game ever compiles one. The
// two base functions below take the place of Lua's "loadstring" and "load".
#include <cstddef>

struct lua_State;

namespace LuaTextChunks
{
bool IsPrecompiled(const char* text, size_t length);
// Compiles the text and pushes the chunk (1 result), or pushes nil and the message (2 results);
// a precompiled text is refused with "binary chunks are not loaded".
int PushChunk(lua_State* L, const char* text, size_t length, const char* chunkName);
// loadstring (text [, chunk name]) for source text only.
int LoadString(lua_State* L);
// load (reader [, chunk name]): the pieces are joined first, so the whole text is checked before
// anything is compiled.
int Load(lua_State* L);
} // namespace LuaTextChunks
