#pragma once
#include <cstdint>

// The techniques the effects' primitives draw at, by the kind (secondary id) each carries: the
// ids of the graphics module's technique lists.
constexpr uint8_t kEffectTechniqueDefault = 0;   // "Default"
constexpr uint8_t kEffectTechniqueDepthFade = 34; // "DepthFade,Default"
