#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The record a live helicopter weapon keeps for its body (and the tracking light that follows
// it): where it is, what it commands, and whether it is active. The world and vehicle modules
// reach it through game logic's published state by the body's id.
struct WeaponData
{
    uint16_t id = 0;
    // Its weapon kind; kinds 2 and 6 count as a weapon of any id in the kind test.
    uint32_t kind = 0;
    uint8_t active = 0;
    // Set for one update to put the weapon's vehicle at pose with velocity.
    uint8_t teleport = 0;
    KoMathVPU::Vector4 position = {};
    KoMathVPU::Matrix44 pose = {};
    KoMathVPU::Vector4 velocity = {};
    // Right, heading and axial flight controls, -1 to 1.
    float controlTargets[3] = {};
    // The yaw control, -1 to 1; the body takes it as it stands.
    float yawTarget = 0.0f;
};

// A fixed set of such records by id: what the world's and the vehicle's tests and fuzz harnesses
// put in place of game logic's live weapons.
class WeaponDataTable
{
public:
    static constexpr uint32_t kCapacity = 16;

    // Null when the table is full or the id is taken.
    WeaponData* Add(uint16_t id)
    {
        if (count >= kCapacity || FindWeaponDataById(id) != nullptr)
            return nullptr;
        entries[count] = WeaponData{};
        entries[count].id = id;
        return &entries[count++];
    }
    WeaponData* FindWeaponDataById(uint16_t id)
    {
        for (uint32_t i = 0; i < count; ++i)
            if (entries[i].id == id)
                return &entries[i];
        return nullptr;
    }
    void Clear() { count = 0; }

    WeaponData entries[kCapacity];
    uint32_t count = 0;
};
