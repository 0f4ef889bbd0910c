#pragma once
// The world's coordinate bounds, read by game logic, pursuit, traffic and the vehicle world;
// lane w repeats x.
#include "core/math/vector.h"

inline constexpr KoMathVPU::Vector4 kWorldBoundsMin{-15000.0f, -1000.0f, -15000.0f, -15000.0f};
inline constexpr KoMathVPU::Vector4 kWorldBoundsMax{15000.0f, 1000.0f, 15000.0f, 15000.0f};
