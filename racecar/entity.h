#pragma once
#include <cstddef>
#include <cstdint>

#include "app/modules/entity_table.h"
#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "racecar/model_record.h"
#include "resource/loader/resource_handle.h"

struct ControllerInstanceRef;

// The head every object of the entity table starts with: its virtual operations, its id and its
// type code. Cameras, graphics, game logic and audio take any entity's world matrix through
// GetWorldMatrix; the other operations are answered by the owning modules. Kept header-only so
// the shell's own entities (world lights) need nothing of the race-car library.
class EntityHead
{
public:
    // One kind byte per entity id (the program-wide entity type table).
    static constexpr uint32_t kTypeTableSize = EntityTypeTable::kIds;

    EntityHead() = default;
    EntityHead(uint32_t entityType, uint32_t entityId) { ConstructHead(entityType, entityId); }
    EntityHead(const EntityHead&) = delete;
    EntityHead& operator=(const EntityHead&) = delete;

    virtual bool IsValid() { return true; }
    virtual void PostUpdate() = 0;
    virtual bool Reset() { return true; }
    virtual void Release() {}
    virtual KoMathVPU::Matrix44* GetWorldMatrix() = 0;
    // Nothing in the program gives these a body or calls them; they keep their places.
    virtual void* QueryPointer() { return nullptr; }
    virtual int32_t QueryIndex() { return -1; }
    virtual int32_t QueryIndexOf(uint32_t) { return -1; }
    virtual int32_t QueryLastIndex() { return -1; }

    // Stores id and type and writes the type into the type table at the id (no byte past the
    // table).
    void ConstructHead(uint32_t entityType, uint32_t entityId)
    {
        id = entityId;
        type = entityType;
        GetEntityTypeTable().Set(entityId, uint8_t(entityType));
    }

    uint32_t GetId() const { return id; }
    uint32_t GetType() const { return type; }

    uint32_t id = 0;
    uint32_t type = 0;

protected:
    // Entities live by value in their owners and are never deleted through the head.
    ~EntityHead() = default;
};

// A bounding sphere of a mesh: centre in x, y, z and the radius in w.
struct ModelMeshSpheres
{
    Ptr32<const KoMathVPU::Vector4> spheres;
    uint32_t sphereCount;
};
static_assert(sizeof(ModelMeshSpheres) == 8);

// The head of a vehicle model's data as the entity reads it: the per-mesh sphere lists and the
// damage-zone table at byte 8.
struct EntityModelData
{
    Ptr32<const ModelMeshSpheres> meshes;
    uint16_t meshCount;
    uint16_t reserved;
    uint32_t damageZones;
    uint32_t reserved2;
};
static_assert(offsetof(EntityModelData, damageZones) == 8);

// An entry of a wheel's mesh list in the model data: a 32-bit reference to the mesh.
using WheelMeshWord = Ptr32<const uint8_t>;

// One of a vehicle model's wheel locators (80 bytes): the wheel's mesh list, its mirror mask and
// mesh count, its name, and its position and scale in the car's frame.
struct WheelLocator
{
    static constexpr uint32_t kNameBytes = 20;
    Ptr32<const WheelMeshWord> meshList;
    uint32_t mirrorBits;
    uint32_t meshCount;
    char name[kNameBytes];
    KoMathVPU::Vector4 position;
    uint8_t unused[16];
    KoMathVPU::Vector4 scale;
};
static_assert(sizeof(WheelLocator) == 80 && offsetof(WheelLocator, name) == 12 &&
              offsetof(WheelLocator, position) == 32 && offsetof(WheelLocator, scale) == 64);

// The wheel-locator list of a vehicle model: the records and their count byte, after the model
// head.
struct ModelWheelLocators
{
    Ptr32<const WheelLocator> locators;
    uint8_t count;
    uint8_t unused[3];
};
static_assert(sizeof(ModelWheelLocators) == 8);

// A vehicle model's data as the race cars read it: the head, then its wheel locators at byte 16.
struct VehicleModelData
{
    EntityModelData head;
    ModelWheelLocators wheels;
};
static_assert(offsetof(VehicleModelData, wheels) == 16);

// A vehicle model's attachment list: the behaviour entries its controllers are made from, named
// after the renderable meshes' list (model_record.h).
struct ModelAttachmentList
{
    Ptr32<const ControllerInstanceRef> entries;
    uint32_t count;
};
static_assert(sizeof(ModelAttachmentList) == 8);

// The look the renderer takes for a car body each frame: a copy of the paint colour's 136-byte
// record.
struct EntityMaterial
{
    uint64_t words[4];
    KoMathVPU::Vector4 vectors[6];
    float values[2];
};
constexpr size_t kEntityMaterialBytes = 136;
static_assert(offsetof(EntityMaterial, values) + sizeof(float) * 2 == kEntityMaterialBytes);

// Base record of the movable simulated objects: race cars and traffic vehicles.
class alignas(16) Entity : public EntityHead
{
public:
    static constexpr uint32_t kMaxParts = 16;
    static constexpr uint32_t kNoKey = 0xFFFFFFFFu;

    Entity() { SetDefaults(); }
    Entity(uint32_t entityType, uint32_t entityId) { Construct(entityType, entityId); }

    // Stores id and type, records the type in the type table and sets every field to its
    // starting value.
    void Construct(uint32_t entityType, uint32_t entityId);

    KoMathVPU::Matrix44* GetWorldMatrix() override { return &worldMatrix; }
    // The number of parts taken (at most 16).
    virtual uint32_t AttachModel(DovResource::THandle handle, const uint32_t* partIds, uint32_t count);
    virtual void DetachModel();
    virtual bool EnableSceneSync();
    virtual void DisableSceneSync() { sceneSync = 0; }
    virtual void* GetPose() { return nullptr; }
    virtual void* GetRenderPose() { return nullptr; }

    // Brings what the entity derives from its matrix up to date once a new matrix is stored; the
    // base has nothing to derive.
    virtual void Refresh() {}
    void SetMaterial(const EntityMaterial& value) { material = value; }

    void SetActive() { active = 1; }
    void SetInactive() { active = 0; }
    bool IsActive() const { return active != 0; }
    bool HasModel() const { return hasModel != 0; }
    bool IsSceneSynced() const { return sceneSync != 0; }

    void SetColourId(uint32_t value) { colourId = value; }
    uint32_t GetColourId() const { return colourId; }
    uint32_t GetModelId() const { return modelId; }
    void SetModelId(uint32_t value) { modelId = value; }
    uint32_t GetFirstKey() const { return firstKey; }
    void SetFirstKey(uint32_t value) { firstKey = value; }
    uint32_t GetSecondKey() const { return secondKey; }
    void SetSecondKey(uint32_t value) { secondKey = value; }
    DovResource::THandle* GetModel() { return &model; }
    KoMathVPU::Vector4* GetVelocity() { return &velocity; }
    KoMathVPU::Vector4 GetModelBounds() const { return modelBounds; }
    const KoMathVPU::Vector4& GetPosition() const { return worldMatrix.rows[3]; }

    // Bits 0..63; higher bits read clear and are not written.
    bool TestStateFlag(uint32_t bit) const { return bit < 64 && ((stateFlags >> bit) & 1u) != 0; }
    void SetStateFlag(uint32_t bit, bool on);
    // Bits 0..15 of the part mask.
    bool TestPartBit(uint32_t bit) const { return bit < 16 && ((partBits >> bit) & 1u) != 0; }
    void SetPartBit(uint32_t bit)
    {
        if (bit < 16)
            partBits = uint16_t(partBits | (1u << bit));
    }
    uint16_t GetPartBits() const { return partBits; }
    void SetPartBits(uint16_t bits) { partBits = bits; }

    KoMathVPU::Matrix44 worldMatrix = {};
    KoMathVPU::Vector4 velocity = {};
    KoMathVPU::Vector4 boundingRadius = {};
    DovResource::THandle model;
    KoMathVPU::Vector4 paint[4] = {};
    KoMathVPU::Vector4 modelBounds = {};
    EntityMaterial material = {};
    DovResource::THandle graphicsData;
    DovResource::THandle collisionData;
    uint32_t modelId = 0;
    uint32_t colourId = 0;
    // Race cars: the vehicle-list entry index and the vehicle-texture index.
    uint32_t firstKey = kNoKey;
    uint32_t secondKey = kNoKey;
    uint64_t stateFlags = 0;
    uint32_t parts[kMaxParts] = {};
    uint32_t partCount = 0;
    uint16_t partBits = 0;
    uint8_t hasModel = 0;
    uint8_t active = 0;
    uint8_t sceneSync = 0;
    uint8_t hasWheels = 1;

protected:
    ~Entity() = default;

private:
    void SetDefaults();
};

// One race-car wheel: its pose relative to the car and the meshes the wheel renderer draws.
class WheelEntity : public EntityHead
{
public:
    static constexpr uint32_t kEntityType = 8;

    WheelEntity() = default;

    // Stores id and type 8, records the type, and starts still and hidden.
    void Construct(uint32_t entityId);

    void PostUpdate() override {}
    KoMathVPU::Matrix44* GetWorldMatrix() override { return &localMatrix; }
    virtual void Update() {}
    // Shows the wheel with this mesh list (the model data's 32-bit mesh words); bit i of the mirror
    // bits draws mesh i mirrored.
    virtual void SetMeshes(const WheelMeshWord* meshList, uint32_t count, uint32_t mirrorBits);
    // Hidden wheels keep their meshes.
    virtual void Hide() { visible = 0; }

    bool IsVisible() const { return visible != 0; }

    KoMathVPU::Matrix44 localMatrix = {};
    const WheelMeshWord* meshes = nullptr;
    float spinRate = 0.0f;
    uint32_t meshCount = 0;
    uint32_t meshMirrorBits = 0;
    uint8_t visible = 0;
    uint8_t mirrored = 0;
};

// The kind byte recorded for the id; 0 for an id outside the table.
uint8_t GetEntityType(uint32_t id);
