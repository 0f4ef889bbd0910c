#pragma once
// The listener the voices are placed around, and the mute list their mute gain follows.
#include <cstdint>

#include "core/math/vector.h"

struct alignas(16) ListenerState
{
    // Row 1 up, row 2 forward.
    KoMathVPU::Vector4 rows[3] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    KoMathVPU::Vector4 position = {};
    // The velocity doppler uses.
    KoMathVPU::Vector4 velocity = {};
    KoMathVPU::Vector4 rawVelocity = {};
};

// Entries that mute the game sounds while any is set; the voices fade towards the list's gain.
struct MuteList
{
    static constexpr uint32_t kCapacity = 8;
    uint32_t count = 0;
    const void* entries[kCapacity] = {};

    // 1.0 when the list is empty or holds a null entry, else 0.0.
    float Gain() const
    {
        if (count == 0)
            return 1.0f;
        for (uint32_t i = 0; i < count && i < kCapacity; ++i)
            if (entries[i] == nullptr)
                return 1.0f;
        return 0.0f;
    }
};
