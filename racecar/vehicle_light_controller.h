#pragma once
// The glow effects of a vehicle's lamps (headlights, brake lamps, indicators, police lights),
// one emitter per lamp locator, kept in step with the vehicle's state every drawn frame. The same
// controller carries the lamp light definitions the car lighting reads.
#include <cstdint>

#include "racecar/entity_controller.h"
#include "resource/zone_resources.h"

class RaceCarRecord;

// Instance fields of a lamp controller.
struct VehicleLightInstance
{
    static constexpr uint32_t kLightDefinitionsAt = 52;
    static constexpr uint32_t kLightDefinitionCountAt = 56;
    static constexpr uint32_t kEmitterDefinitionsAt = 64;
    static constexpr uint32_t kEmitterDefinitionCountAt = 68;
    static constexpr uint32_t kStartFlagAt = 78;
    static constexpr uint32_t kBytes = 79;
};

// A lamp-emitter definition record.
struct LampEmitterDefinition
{
    static constexpr uint32_t kFirstEffectAt = 32;
    static constexpr uint32_t kSecondEffectAt = 36;
    static constexpr uint32_t kConditionAt = 40;
    static constexpr uint32_t kLocatorKeyAt = 44;
    static constexpr uint32_t kTimeClassAt = 48;
    static constexpr uint32_t kMirroredAt = 52;
    static constexpr uint32_t kBytes = 53;
};

// A lamp light definition record (read by the car lighting).
struct LampLightDefinition
{
    static constexpr uint32_t kColourAt = 32;
    static constexpr uint32_t kPatternAt = 48;
    static constexpr uint32_t kShapeAt = 56;
    static constexpr uint32_t kConditionAt = 64;
    static constexpr uint32_t kBrightnessAt = 68;
    static constexpr uint32_t kLocatorKeyAt = 72;
    static constexpr uint32_t kTimeClassAt = 76;
    static constexpr uint32_t kBytes = 80;
};

// The bits of a vehicle's state the lamp conditions test, built every drawn frame.
using VehicleStateMask = uint32_t;

// Vehicle state bits the lamp conditions test.
namespace VehicleStateBits
{
constexpr uint32_t kFlagD = 10;
constexpr uint32_t kFlagDFirstFrame = 11;
constexpr uint32_t kWrecking = 12;
constexpr uint32_t kCompetitorValue = 13;
constexpr uint32_t kFlicker = 15;
constexpr uint32_t kListedForLocalPlayer = 16;
} // namespace VehicleStateBits

class VehicleLightController final : public EntityController
{
public:
    static constexpr uint32_t kTypeId = 354112;
    // Data counts are bounded so a corrupt count cannot ask for an endless handle array.
    static constexpr uint32_t kMaxDefinitions = 256;
    static constexpr uint32_t kMaxEmitters = 1024;
    // Day and night bits of the time-of-day classes: bit 0 always, bit 1 day, bit 2 night.
    static constexpr uint32_t kDayClasses = 3;
    static constexpr uint32_t kNightClasses = 5;

    // Counts the emitters the owner's model gives, then builds the controller and its handles
    // (all none) in one block of the heap; null for a short instance or a heap out of room.
    static EntityController* Create(MemoryHeap& heap, const ControllerInstanceRef& ref, Entity* owner);

    void Start() override {}
    bool Stop() override;
    bool Update(float dt) override;

    // The instance handle (the resource entry's data reference).
    const DovResource::THandle& GetDataRef() const { return instance; }
    // The keyed record list of the owner's model data, or null.
    const KeyedRecordList* GetOwnerKeyedRecords() const;
    // The owner's pose (null when the owner has none).
    void* GetOwnerPose() const;

    // The state mask of a frame for an owner, given the previous mask (bit 11 marks only the
    // first frame of flag byte D).
    static VehicleStateMask ComputeStateMask(Entity* owner, VehicleStateMask previousMask);

    // The lamp light definitions of the instance (null past the count) and their count.
    uint32_t GetLightDefinitionCount() const;
    const uint8_t* GetLightDefinition(uint32_t i) const;
    uint32_t GetEmitterDefinitionCount() const;
    const uint8_t* GetEmitterDefinition(uint32_t i) const;
    // The locator list a definition's key finds in the owner's model, or null.
    const KeyedRecord* FindLocators(uint32_t key) const;
    // Σ locators over the emitter definitions, doubled for a mirrored one: what the car counts
    // as this controller's lamps.
    uint32_t GetLampWeight() const { return emitterCount; }
    // One of the lamp light definitions has the fourth lamp shape.
    bool HasFourthShapeLamp() const;

    uint32_t GetEmitterCount() const { return emitterCount; }
    uint32_t GetHandle(uint32_t i) const { return i < emitterCount ? handles[i] : kNoEmitter; }
    uint32_t GetLastMask() const { return lastMask; }

    static constexpr uint32_t kFourthLampShape = 628020;

private:
    VehicleLightController(const ControllerInstanceRef& ref, Entity* owner, uint32_t count);
    void SwitchOff();
    void Sync();

    DovResource::THandle instance;
    Entity* vehicle = nullptr;
    DovResource::THandle ownerModel;
    uint32_t* handles = nullptr;
    uint32_t emitterCount = 0;
    VehicleStateMask lastMask = 0;
};

// The type id of a data-definition record: the second word of the type descriptor its first
// handle names; 0 when it names none.
uint32_t DefinitionRecordTypeId(const uint8_t* record);
// The record a Ptr32 table entry names, null when the table is short.
const uint8_t* PointerTableEntry(const uint8_t* table, uint32_t i);
