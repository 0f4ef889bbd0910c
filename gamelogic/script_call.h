#pragma once
#include <cstdint>

#include "core/math/vector.h"

struct lua_State;

// One call of a game script function: the script state it runs in and how many results it has
// pushed for the script so far.
struct ScriptCall
{
    // A new table {x, y, z} from lanes 0..2 of the vector (w is not handed on), one more result.
    void PushVector3Table(const KoMathVPU::Vector4& vector);

    lua_State* state = nullptr;
    int32_t resultCount = 0;
};
