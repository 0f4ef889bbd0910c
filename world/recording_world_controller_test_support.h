/*
 * Counts each callback it receives and keeps the arguments of the latest Update and OnContact, so
 * a test can drive an entity and then read what reached its controller; Stop answers a fixed
 * false.
 */
#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/entity_controller.h"

// A controller that notes what it is asked, for the tests of the entity's controller events:
// Update answers `moves`.
class RecordingWorldController final : public EntityController
{
public:
    void Start() override { ++activations; }
    bool Stop() override
    {
        ++deactivations;
        return false;
    }
    bool Update(float stepSeconds) override
    {
        lastStep = stepSeconds;
        ++advances;
        return moves != 0;
    }
    void OnContact(const KoMathVPU::Vector4* point, uint32_t dataA, uint32_t dataB,
                   const KoMathVPU::Vector4* contact, uint16_t otherEntityId) override
    {
        (void)dataA;
        (void)dataB;
        // A null pointer is stored as Vector4{}, so the values of an earlier contact do not linger
        // when a later one passes null.
        lastContact[0] = point != nullptr ? *point : KoMathVPU::Vector4{};
        lastContact[1] = contact != nullptr ? *contact : KoMathVPU::Vector4{};
        lastOtherSide = otherEntityId;
        ++contacts;
    }
    void OnTrigger() override { ++updates; }

    uint32_t activations = 0;
    uint32_t deactivations = 0;
    uint32_t advances = 0;
    uint32_t contacts = 0;
    uint32_t updates = 0;
    KoMathVPU::Vector4 lastContact[2] = {};
    uint32_t lastOtherSide = 0;
    float lastStep = 0.0f;
    uint8_t moves = 0;
};
