#pragma once
// How every UI action reads its arguments: by position, with Lua's own conversions. A missing or
// unconvertible text reads "<invalid>", a number 0, a bool false; integers truncate toward zero.
#include <cmath>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

namespace UiActionArgs
{
constexpr const char* kInvalidText = "<invalid>";

inline int ArgumentCount(lua_State* L)
{
    return lua_gettop(L);
}

// Lua's string conversion: numbers become their text; anything else "<invalid>".
inline const char* ArgText(lua_State* L, int index)
{
    if (index > lua_gettop(L))
        return kInvalidText;
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return kInvalidText;
    const char* text = lua_tostring(L, index);
    return text != nullptr ? text : kInvalidText;
}

inline double ArgNumber(lua_State* L, int index)
{
    return index <= lua_gettop(L) ? double(lua_tonumber(L, index)) : 0.0;
}

inline int64_t TruncateToInt64(double value)
{
    if (!(value == value))
        return 0;
    const double t = std::trunc(value);
    if (t >= 9223372036854775807.0)
        return INT64_MAX;
    if (t <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(t);
}

inline int32_t ArgInt(lua_State* L, int index)
{
    return int32_t(uint32_t(uint64_t(TruncateToInt64(ArgNumber(L, index)))));
}

inline int64_t ArgId64(lua_State* L, int index)
{
    return TruncateToInt64(ArgNumber(L, index));
}

inline bool ArgBool(lua_State* L, int index)
{
    return index <= lua_gettop(L) && lua_toboolean(L, index) != 0;
}

// An optional text argument: "" when absent.
inline const char* ArgScope(lua_State* L, int index)
{
    return index <= lua_gettop(L) ? ArgText(L, index) : "";
}

inline void CutText(char* out, uint32_t capacity, const char* text)
{
    const size_t length = strnlen(text, capacity - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}

// The results: a handler that returns a value empties the stack first where its row says so.
inline int PushNumber(lua_State* L, double value)
{
    lua_pushnumber(L, lua_Number(value));
    return 1;
}

inline int PushBool(lua_State* L, bool value)
{
    lua_pushboolean(L, value ? 1 : 0);
    return 1;
}

inline int PushText(lua_State* L, const char* text)
{
    lua_pushstring(L, text != nullptr ? text : "");
    return 1;
}
} // namespace UiActionArgs
