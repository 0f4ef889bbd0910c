#pragma once
// Thresholds of the game-logic rules, kept as four-lane values so the vector code can compare
// them lane by lane; scalar code reads lane x.
#include "core/math/vector.h"

namespace GameLogicConstants
{
// An opponent closer than this (driving-facts distance) whose car is about to be wrecked is
// worth a warning.
inline constexpr KoMathVPU::Vector4 kNearbyWreckDistance{20.0f, 20.0f, 20.0f, 20.0f};
// Damage from which a car counts as about to be wrecked.
inline constexpr KoMathVPU::Vector4 kAboutToWreckDamage{0.91f, 0.91f, 0.91f, 0.91f};
} // namespace GameLogicConstants
