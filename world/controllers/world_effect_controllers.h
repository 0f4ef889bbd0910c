#pragma once
#include <cstdint>

#include "core/math/shake_random.h"
#include "world/controllers/world_object_controller.h"

struct KeyedRecord;

// What the blinking and the tracking controllers share: the object's lights and children, the
// effect a first contact leaves on the object, and the reads of the instance's locator lists.
class WorldEffectController : public WorldObjectController, public WorldObjectLights
{
public:
    static constexpr uint32_t kImpactEffectAt = 32; // two words
    static constexpr float kContactLift = 0.5f;

    // Only the first contact starts it: an active race car's contact leaves the impact effect at
    // the point, kept on the object as it moves. A controller that stops on contact stops once.
    void OnContact(const KoMathVPU::Vector4* point, uint32_t dataA, uint32_t dataB,
                   const KoMathVPU::Vector4* contact, uint16_t otherEntityId) override;

    // The locator list of the key among the object's keyed records, with its count; null (and
    // 0) when the list or its locators do not lie whole in the object's data.
    const KeyedRecord* FindLocators(uint32_t key, uint32_t* count) const;
    // The object's transform with clean w lanes.
    KoMathVPU::Matrix44 ObjectMatrix() const;
    // Unlists the light and gives back the children when held.
    void ReleaseLightsAndChildren();
    // Attaches the controller's light parts to the object as its child; false without the
    // world's lights or room for another child.
    bool AttachToObject();

    ControllerInstanceRef instanceRef = {};
    uint32_t contactEmitter = kNoEmitter;
    KoMathVPU::Matrix44 contactOffset = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                          {0.0f, 1.0f, 0.0f, 0.0f},
                                          {0.0f, 0.0f, 1.0f, 0.0f},
                                          {0.0f, 0.0f, 0.0f, 1.0f}}};
    float accumulator = 0.0f;
    uint8_t lightRegistered = 0;
    uint8_t attached = 0;
    // The instance's contact bytes, kept here: the object starts and stops it itself.
    uint8_t contactStart = 0;
    uint8_t contactStop = 0;

protected:
    using WorldObjectController::WorldObjectController;
};

// Street lamps, signs and beacons: lights that blink or burn inside an hour window (some only at
// night), children attached while they burn, and flares that exist only while the camera is near.
class BlinkingEffectController final : public WorldEffectController
{
public:
    static constexpr uint32_t kTypeId = 234001;
    static constexpr uint32_t kLightsAt = 56; // addresses of the light definitions
    static constexpr uint32_t kLightCountAt = 60;
    static constexpr uint32_t kHalfPeriodAt = 68;
    static constexpr uint32_t kAttachmentsAt = 72;
    static constexpr uint32_t kAttachmentCountAt = 76;
    static constexpr uint32_t kProbabilityAt = 84;
    static constexpr uint32_t kRadiusAt = 88;
    static constexpr uint32_t kEffectsAt = 92;
    static constexpr uint32_t kEffectCountAt = 96;
    static constexpr uint32_t kStartHourAt = 100; // byte
    static constexpr uint32_t kEndHourAt = 101;   // byte
    static constexpr uint32_t kStartOnContactAt = 104;
    static constexpr uint32_t kStopOnContactAt = 105;
    static constexpr uint32_t kAlwaysStartAt = 106;
    static constexpr uint32_t kLightsNightOnlyAt = 107;
    static constexpr uint32_t kAttachmentsNightOnlyAt = 108;
    static constexpr uint32_t kRoadAlignedAt = 109;
    static constexpr uint32_t kInstanceBytes = 110;
    // A light or attachment definition: its definition handle and its locator list's key.
    static constexpr uint32_t kDefinitionKeyAt = 8;
    static constexpr uint32_t kDefinitionBytes = 12;
    // An effect definition: its two effect ids and its locator list's key.
    static constexpr uint32_t kEffectIdsAt = 32;
    static constexpr uint32_t kEffectKeyAt = 40;
    static constexpr uint32_t kEffectBytes = 44;
    static constexpr uint32_t kMaxEmitters = 255;
    // Counted no further: the light list takes far fewer.
    static constexpr uint32_t kMaxLights = 0xFFFF;
    // The class's own generator that makes every lamp's numbers differ.
    static constexpr uint32_t kClassMultiplier = 54321;
    static constexpr uint32_t kClassIncrement = 12345;

    static BlinkingEffectController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                            WorldEntity* object, const WorldControllerContext* context);
    // The class generator back to its first state (a new world starts it afresh).
    static void ResetClassState();

    void Start() override;
    bool Stop() override;
    bool Update(float dt) override;
    uint32_t GetLightSources(WorldLocator* transforms, DovResource::THandle* definitions,
                             uint32_t capacity) override;
    uint32_t GetLightParts(WorldLightPart* parts, uint32_t capacity) override;
    void SetLightPart(uint32_t k, LightInstance* light) override;

    // The entries of the list at `listAt` (count at `countAt`) that the block has room for.
    uint32_t GetListCount(uint32_t listAt, uint32_t countAt) const;
    // Definition i of the list at `listAt` (with its count at `countAt`) when it lies whole in
    // the block, else null.
    const uint8_t* GetListEntry(uint32_t listAt, uint32_t countAt, uint32_t i, uint32_t bytes) const;
    // Calls visit(entry, placement, k) for locator k of the lists the entries' keys find, in
    // order, while it answers true; the number visited.
    template <class Visit>
    uint32_t WalkLocators(uint32_t listAt, uint32_t countAt, uint32_t bytes, uint32_t keyAt,
                          Visit visit) const;
    // The lights and the attachments are on by the blink and the night rule.
    bool LightsOn() const;
    bool AttachmentsOn() const;
    bool IsInWindow() const;
    // Emitters at the object's locators, one handle each.
    void CreateEmitters();
    // Spawning off for every emitter and the contact effect.
    void SwitchEmittersOff();
    // The contact effect follows the object; the live emitters follow their locators.
    void UpdateEmitters();
    uint32_t* Emitters() { return reinterpret_cast<uint32_t*>(this + 1); }
    const uint32_t* Emitters() const { return reinterpret_cast<const uint32_t*>(this + 1); }

    ShakeRandom ring;
    float radius = 0.0f;
    float blinkRate = 0.0f;
    float blinkPhase = 0.0f;
    uint32_t lightCount = 0;
    uint8_t emitterCount = 0;
    uint8_t startHour = 0;
    uint8_t endHour = 0;
    uint8_t spawnPassed = 0;
    uint8_t active = 0;

private:
    using WorldEffectController::WorldEffectController;
};

// Follows a weapon of game logic with a light and a beam aimed down at it (a searchlight on its
// target), dropping all of it when the weapon is gone.
class TargetTrackingEffectController final : public WorldEffectController
{
public:
    static constexpr uint32_t kTypeId = 524135;
    static constexpr uint32_t kEffectIdsAt = 32;
    static constexpr uint32_t kLightAt = 40;      // handle, two words
    static constexpr uint32_t kAttachmentAt = 56; // handle, two words
    static constexpr uint32_t kLocatorKeyAt = 64;
    static constexpr uint32_t kInstanceBytes = 68;
    // The beam never points up beyond this.
    static constexpr float kHighestBeam = -0.5f;

    static TargetTrackingEffectController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref,
                                                  WorldEntity* object, const WorldControllerContext* context);

    void Start() override;
    bool Stop() override;
    bool Update(float dt) override;
    uint32_t GetLightSources(WorldLocator* transforms, DovResource::THandle* definitions,
                             uint32_t capacity) override;
    uint32_t GetLightParts(WorldLightPart* parts, uint32_t capacity) override;
    void SetLightPart(uint32_t k, LightInstance* light) override;

    // The first locator of the object's list, the object's origin without one.
    WorldLocator GetLocator() const;
    void EndTracking();

    KoMathVPU::Vector4 orientation = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t trackingEmitter = kNoEmitter;
    LightInstance* child = nullptr;

private:
    using WorldEffectController::WorldEffectController;
};
