#pragma once
#include <cstdint>

#include "effects/effect_primitive_batcher.h"

// The one workspace every render-interface pass shares: the glow batcher's storage at its start,
// then, from the evaluation offset, the glow templates evaluated for the pass.
namespace PassWorkspace
{
// Where the evaluations start and how much room they have in the 32-bit layout.
constexpr uint32_t kEvaluationOffset = 59280;
constexpr uint32_t kEvaluationBudget32 = 6144;
constexpr uint32_t kBytes32 = 65424;
// An evaluation keeps a material address beside each evaluated element; those are pointers, so
// the budget grows with them.
constexpr uint32_t kEvaluationScale = uint32_t(sizeof(void*) / sizeof(uint32_t));
constexpr uint32_t kEvaluationBudget = kEvaluationBudget32 * kEvaluationScale;
constexpr uint32_t kBytes = kEvaluationOffset + kEvaluationBudget;

static_assert(kEvaluationOffset + kEvaluationBudget32 == kBytes32, "the 32-bit layout ends with the budget");
// The batcher's areas are sized from their records and counts (384 keys, 80 quads).
static_assert(EffectPrimitiveBatcher::kSpritePayloadBytes + EffectPrimitiveBatcher::kSecondPayloadBytes +
                      EffectPrimitiveBatcher::kKeys * sizeof(uint64_t) +
                      EffectPrimitiveBatcher::kQuads * 6 * sizeof(uint16_t) <=
                  EffectPrimitiveBatcher::kStorageBytes,
              "the batcher's areas fit its storage");
static_assert(EffectPrimitiveBatcher::kStorageBytes <= kEvaluationOffset,
              "the evaluations follow the batcher");

inline uint8_t* BatcherStorage(uint8_t* workspace)
{
    return workspace;
}
inline uint8_t* Evaluations(uint8_t* workspace)
{
    return workspace != nullptr ? workspace + kEvaluationOffset : nullptr;
}
} // namespace PassWorkspace
