#pragma once
// Small lookups that live with the traffic code and serve the vehicle world's users too: a table
// of optional matrices and the weights of a three-way choice.
#include <cstdint>

#include "core/math/shake_random.h"
#include "core/math/vector.h"
#include "platform/ptr32.h"

// Entries are null or records whose matrix lies 16 bytes in.
struct MatrixTable
{
    static constexpr uint32_t kMatrixOffset = 16;

    const Ptr32<const uint8_t>* entries = nullptr;
    uint32_t count = 0;

    // The entry's matrix; the identity (w of the last row 1) for a null entry or one past the table.
    void GetMatrix(KoMathVPU::Matrix44& out, uint32_t entry) const;
};

// The weights of choices 1 and 2 of a three-way choice, as fractions of 1.
struct TrafficChoiceWeights
{
    float weights[2];
};

// A three-way choice: a target byte (255 = not offered) and a word per choice, and the weights'
// place in the choice table.
struct TrafficChoiceRecord
{
    static constexpr uint8_t kNotOffered = 255;
    uint8_t targets[3];
    uint8_t table;
    uint16_t values[3];
};

struct TrafficChoice
{
    // The weight of choice 1 or 2 times 256, truncated; 0 when that choice is not offered, for
    // another choice or for a table index past the table.
    static int32_t GetChoiceWeight(const TrafficChoiceWeights* table, uint32_t tableCount,
                                   const TrafficChoiceRecord& record, uint32_t choice);
    // r = the low byte of the generator's high word before its step: below weight 1 choice 1, else
    // below weight 2 choice 2, else choice 0.
    static uint32_t Choose(const TrafficChoiceWeights* table, uint32_t tableCount, const TrafficChoiceRecord& record,
                           ShakeRandom& random, uint8_t* target, uint16_t* value);
};
