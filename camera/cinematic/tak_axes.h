#pragma once
// The cinematic library's axes against the game's: library (x, y, z) = game (z, x, y), and a
// library matrix's rows are the game's rows 2, 0, 1 (then the position row), each converted.
#include "core/math/vector.h"

namespace TakAxes
{
inline KoMathVPU::Vector4 ToLibrary(const KoMathVPU::Vector4& g, float w)
{
    return {g.z, g.x, g.y, w};
}
inline KoMathVPU::Vector4 ToGame(const KoMathVPU::Vector4& l, float w)
{
    return {l.y, l.z, l.x, w};
}
// The rotation alone: the position row (0, 0, 0, 1).
inline KoMathVPU::Matrix44 RotationToLibrary(const KoMathVPU::Matrix44& g)
{
    KoMathVPU::Matrix44 l;
    l.rows[0] = ToLibrary(g.rows[2], 0.0f);
    l.rows[1] = ToLibrary(g.rows[0], 0.0f);
    l.rows[2] = ToLibrary(g.rows[1], 0.0f);
    l.rows[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    return l;
}
inline KoMathVPU::Matrix44 MatrixToLibrary(const KoMathVPU::Matrix44& g)
{
    KoMathVPU::Matrix44 l = RotationToLibrary(g);
    l.rows[3] = ToLibrary(g.rows[3], 1.0f);
    return l;
}
inline KoMathVPU::Matrix44 MatrixToGame(const KoMathVPU::Matrix44& l)
{
    KoMathVPU::Matrix44 g;
    g.rows[0] = ToGame(l.rows[1], 0.0f);
    g.rows[1] = ToGame(l.rows[2], 0.0f);
    g.rows[2] = ToGame(l.rows[0], 0.0f);
    g.rows[3] = ToGame(l.rows[3], 1.0f);
    return g;
}
} // namespace TakAxes
