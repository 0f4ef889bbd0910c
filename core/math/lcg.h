#pragma once
#include <cstdint>

// The 64-bit linear congruential step the game's small random sources share:
// state = state x kLcg64Multiplier + kLcg64Increment, modulo 2^64.
constexpr uint64_t kLcg64Multiplier = 6364136223846793005ull; // 0x5851F42D4C957F2D
constexpr uint64_t kLcg64Increment = 1;
