#pragma once
// The listener the voices are placed around, and the mute list their mute gain follows.
#include <cstdint>

#include "core/math/vector.h"

struct alignas(16) ListenerState
{
    // The longest velocity doppler is given, in metres per second.
    static constexpr float kMaxSpeed = 100.0f;

    // Row 1 up, row 2 forward.
    KoMathVPU::Vector4 rows[3] = {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}};
    KoMathVPU::Vector4 position = {};
    // The velocity doppler uses.
    KoMathVPU::Vector4 velocity = {};
    KoMathVPU::Vector4 rawVelocity = {};

    // Follows the camera matrix: the listener sits at offset x forward row + position row. A
    // velocity spike of one frame (a teleport) is ignored: the smaller of this frame's and the
    // last frame's raw velocity is used, and never more than kMaxSpeed. No step (dt not above 0)
    // keeps the velocities.
    void Update(const KoMathVPU::Matrix44& matrix, const KoMathVPU::Vector4& offset, float dt);
};

// Entries that mute the game sounds while any is set; the voices fade towards the list's gain.
// Nothing adds entries yet, so the gain stays 1.0.
struct VoiceMuteList
{
    static constexpr uint32_t kCapacity = 8;
    uint32_t entries[kCapacity][2] = {};
    uint32_t count = 0;

    // 1.0 when the list is empty or one of its first count entries has a zero first word, else 0.0.
    float GetGain() const
    {
        if (count == 0)
            return 1.0f;
        for (uint32_t i = 0; i < count && i < kCapacity; ++i)
            if (entries[i][0] == 0)
                return 1.0f;
        return 0.0f;
    }
};
