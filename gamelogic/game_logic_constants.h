#pragma once
// Thresholds of the game-logic rules, kept as four-lane values so the vector code can compare
// them lane by lane; scalar code reads lane x.
#include <cstdint>

#include "core/math/vector.h"

namespace GameLogicConstants
{
// An opponent closer than this (driving-facts distance) whose car is about to be wrecked is
// worth a warning.
inline constexpr KoMathVPU::Vector4 kNearbyWreckDistance{20.0f, 20.0f, 20.0f, 20.0f};
// Damage from which a car counts as about to be wrecked.
inline constexpr KoMathVPU::Vector4 kAboutToWreckDamage{0.91f, 0.91f, 0.91f, 0.91f};
// How much a contact with another competitor weighs, by the contact's kind: head-on kinds 0 and
// 1 the most, kind 4 less, kinds 3, 5, 6 and 7 less again; kind 2 and any other as it is.
inline constexpr float kImpactFactorHeavy = 4.0f;
inline constexpr float kImpactFactorMedium = 3.0f;
inline constexpr float kImpactFactorLight = 2.0f;
constexpr float CompetitorImpactFactor(uint32_t contactKind)
{
    switch (contactKind)
    {
    case 0:
    case 1:
        return kImpactFactorHeavy;
    case 4:
        return kImpactFactorMedium;
    case 3:
    case 5:
    case 6:
    case 7:
        return kImpactFactorLight;
    default:
        return 1.0f;
    }
}
} // namespace GameLogicConstants
