#pragma once
#include <cstdint>

#include "world/controllers/world_object_controller.h"

// A positional sound an object plays on start (or on a contact), following the object while it
// sounds. Which of the instance's sounds it plays depends on the object's id, so a row of equal
// objects does not sound alike.
class SpotSoundController final : public WorldObjectController
{
public:
    static constexpr uint32_t kTypeId = 127006;
    static constexpr uint32_t kOffsetAt = 32;
    static constexpr uint32_t kSoundListAt = 64; // self-relative offset of 8-byte sound references
    static constexpr uint32_t kSoundCountAt = 68;
    static constexpr uint32_t kStartOnContactAt = 76;
    static constexpr uint32_t kStopOnContactAt = 77;
    static constexpr uint32_t kStartFlagAt = 78;
    static constexpr const char* kBankField = "World_Spot_Sounds";
    // The window of the controller's age in which a knock is heard, and the speed that counts.
    static constexpr float kKnockFrom = 0.1f;
    static constexpr float kKnockUntil = 0.5f;
    static constexpr float kMovingSpeed = 0.5f;
    static constexpr float kHeadOnCosine = -0.5f;

    static SpotSoundController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                       WorldEntity* object, const WorldControllerContext* context);

    void Start() override;
    bool Stop() override;
    void OnContact(const KoMathVPU::Vector4* point, uint32_t dataA, uint32_t dataB,
                   const KoMathVPU::Vector4* contact, uint16_t otherEntityId) override;
    bool Update(float dt) override;

    // The two words of the sound the object plays (number object id mod count); false when the
    // instance has no sounds or its list leaves the block.
    bool GetSound(uint32_t words[2]) const;
    // Early in its life, an object set moving against the local player's car asks the race cars
    // for an impact sound (once).
    void CheckKnockedByPlayer();

    ControllerInstanceRef instanceRef = {};
    VoicePool* voices = nullptr;
    uint32_t voice = 0;
    float age = 0.0f;
    uint8_t done = 0;
    uint8_t startOnContact = 0;
    uint8_t stopOnContact = 0;
    KoMathVPU::Vector4 offset = {};

private:
    using WorldObjectController::WorldObjectController;
};
