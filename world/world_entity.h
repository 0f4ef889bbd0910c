#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "racecar/entity_controller.h"
#include "resource/loader/resource_handle.h"

struct ShaderConstantSet;
class ModuleCommandBuffer;
class WorldLightPool;
struct WorldLightSlot;
class LightInstance;
struct Model;
struct WorldCreateEntityCommand;
struct DynamicInstance;
struct RenderList;
struct KeyedRecordList;

// A light an attached child carries: its place on the entity (a unit quaternion, and a position)
// and the light's definition record.
struct WorldLightPart
{
    KoMathVPU::Vector4 rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 1.0f};
    DovResource::THandle definition;
};

// An object attached to a world entity (a behaviour's controller) that may bring lights.
class WorldEntityChild
{
public:
    static constexpr uint32_t kMaxLightParts = 16;
    // Up to `capacity` light parts; the count written.
    virtual uint32_t GetLightParts(WorldLightPart* parts, uint32_t capacity) = 0;
    // The light made for part k.
    virtual void SetLightPart(uint32_t k, LightInstance* light) = 0;

protected:
    ~WorldEntityChild() = default;
};

// A place on an object as data holds it: a unit quaternion and a position (32 bytes).
struct WorldLocator
{
    KoMathVPU::Vector4 rotation = {0.0f, 0.0f, 0.0f, 1.0f};
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 1.0f};
};
static_assert(sizeof(WorldLocator) == 32);

// What the light and effect controllers offer their object besides the controller slots: the
// lights the world's light list draws for it; their attachments are the light parts they give as
// a child of the object.
class WorldObjectLights : public WorldEntityChild
{
public:
    // Up to `capacity` light sources; the count written.
    virtual uint32_t GetLightSources(WorldLocator* transforms, DovResource::THandle* definitions,
                                     uint32_t capacity) = 0;

protected:
    ~WorldObjectLights() = default;
};

// The behaviours of a world entity are entity controllers, made by the world's controller
// registry; the entity keeps them in its component list.

// A sound a world entity gives off; its behaviour component registers it.
struct WorldEntitySoundEmitter
{
    uint64_t soundId = 0;
};

// A placed world object with behaviour components. Records live in the world's pool and are
// never moved; the lists ignore additions beyond their capacities.
struct WorldEntity
{
    static constexpr uint32_t kMaxComponents = 16;
    static constexpr uint32_t kMaxRenderIds = 8;
    static constexpr uint32_t kMaxChildren = 8;
    static constexpr uint32_t kMaxKeyedVectors = 8;
    static constexpr uint32_t kKind = 4;
    static constexpr uint32_t kMaxLightSources = 8;
    // Where the object's keyed records sit in its instance data.
    static constexpr uint32_t kKeyedRecordsAt = 20;

    // Advances every active component in index order with the step; true when any moved the
    // entity. Only the record's sixteen component places are walked, whatever the count says.
    static bool UpdateComponents(WorldEntity& entity, float stepSeconds);
    // The transform with its position moved by the model's offset along the entity's own axes.
    static void GetTransformWithModelOffset(KoMathVPU::Matrix44& out, const WorldEntity& entity);
    // ((k + 1) << 27) | (child << 24) | id: the key of light part k of child `child`.
    static constexpr uint32_t MakeChildId(uint32_t child, uint32_t k, uint32_t id)
    {
        return ((k + 1) << 27) | (child << 24) | id;
    }

    // Id and kind 4; everything else cleared.
    void Initialise(uint32_t entityId);
    // Back to a free record under the same id.
    void Release();
    // A fresh record for command 2: its key, definition, transform and velocity.
    void InitFromCommand(const WorldCreateEntityCommand& command);
    // A commanded entity's model: the handle at byte 8 of its definition (the world object's
    // words), when an import filled it with a model. The entity is drawn with it up to its
    // largest squared distance, and its radius is the bound of the model's first renderable. No
    // model, no drawing and a radius of 0.
    void TakeDefinitionModel();
    // A fresh record for a zone's world object: its key and transform, the zone header as the
    // definition with the record's offset in it, no velocity.
    void InitFromZone(const DovResource::THandle& header, const DynamicInstance& record,
                      uint32_t recordOffset);

    // Components. Activation calls the component only when its bit changes.
    bool AddComponent(EntityController* component);
    // Index, or -1.
    int32_t FindComponent(const EntityController* component) const;
    EntityController* FindComponentByType(uint32_t typeWord) const;
    // The later components and their bits move down one place.
    void RemoveComponentAt(uint32_t index);
    void ActivateComponent(uint32_t index);
    void DeactivateComponent(uint32_t index);
    void ActivateAll();
    void DeactivateAll();
    void ActivateByType(uint32_t typeWord);
    void DeactivateByType(uint32_t typeWord);
    // The by-type forms with the index of the first component of that type word as the type
    // word, as the game has always done it.
    void ActivateByName(uint32_t typeWord);
    void DeactivateByName(uint32_t typeWord);
    // Every component's Update, then the inactive ones that want activation are activated.
    void RefreshComponents();
    // To every component; inactive ones that activate on contact are activated.
    void OnContact(const KoMathVPU::Vector4& pointA, const KoMathVPU::Vector4& pointB,
                   const KoMathVPU::Vector4& normal, const KoMathVPU::Vector4& relativeVelocity,
                   uint32_t otherSide);

    // Writes the x, y and z lanes of the four rows and keeps their w lanes, so a behaviour moving
    // the entity leaves what the record keeps there.
    void SetTransform(const KoMathVPU::Matrix44& m);

    // The controllers whose lights the world's light list draws for this object: at most 8, a
    // controller listed once. False when the list is full.
    bool AddLightSource(WorldObjectLights* controller);
    // Takes it out and closes the gap; nothing when it is not listed.
    void RemoveLightSource(WorldObjectLights* controller);
    // The keyed record list of the object's instance data, null when the data is not whole.
    const KeyedRecordList* GetKeyedRecords() const;
    // The transform block, a header word and the four rows SetTransform writes. Each
    // call first sets the header word to word 2 of the object's own instance data (0 when the
    // data does not reach that word).
    const KoMathVPU::Matrix44& GetTransform() const
    {
        RefreshTransformHeader();
        return transform;
    }
    void RefreshTransformHeader() const;

    // Keyed vectors: an absent key reads as zero.
    KoMathVPU::Vector4 GetKeyedVector(uint8_t vectorKey) const;
    void SetKeyedVector(uint8_t vectorKey, const KoMathVPU::Vector4& value);
    void ClearKeyedVectors() { keyedVectorCount = 0; }

    // Each keyed vector as the shader constant whose id is its key.
    void WriteKeyedVectors(ShaderConstantSet& set) const;
    // The first component with output kind 2: its block as constant 53, in the size the registry gives 53 (no
    // more than the block holds).
    void WriteComponentConstant(ShaderConstantSet& set) const;
    static constexpr uint32_t kComponentConstant = 53;
    static constexpr uint32_t kConstantComponentKind = 2;

    // Render ids: index or -1.
    int32_t FindRenderId(uint32_t renderId) const;
    void AddRenderId(uint32_t renderId);
    void RemoveRenderId(uint32_t renderId);
    // The entity as a light instance of the render list: its transform rows and the first four
    // render ids (the light lists its glows come from), under the low 16 bits of its id, which
    // stagger its night lights. Without render ids there is nothing to draw and nothing is added.
    void AddToRenderList(RenderList& list) const;

    // Position xyz of the transform and, in w, the largest axis length times the radius.
    KoMathVPU::Vector4 GetBoundingSphere() const;

    // Children (at most 8). Attaching takes a light from the pool for each of the child's light
    // parts, keyed MakeChildId(child index, k, id), placed on the entity and linked to it; a
    // part the pool has no room for gets no light. False when the list is full.
    bool AttachChild(WorldEntityChild* child, WorldLightPool& pool);
    // The later children move down; the child's lights are released (the scene told for those
    // it knows) and unlinked.
    void DetachChild(WorldEntityChild* child, WorldLightPool& pool, ModuleCommandBuffer* scene);
    // Index, or -1.
    int32_t FindChild(const WorldEntityChild* child) const;
    // The linked lights follow the entity's transform.
    void UpdateChildren();
    // Takes the light out of the entity's list (nothing when it is not in it).
    void UnlinkSubEntity(WorldLightSlot* light);
    // Moves a child's light to a new place on the entity (it follows from the next update);
    // false when the light is not one of the entity's.
    bool PlaceChildLight(const LightInstance* light, const KoMathVPU::Matrix44& local);

    uint32_t id = 0;
    uint32_t kind = kKind;
    uint32_t ownerWord = 0;
    uint64_t activeComponents = 0;
    WorldEntitySoundEmitter* soundEmitter = nullptr;
    uint32_t emitterCount = 0;
    mutable uint32_t transformHeader = 0;
    KoMathVPU::Matrix44 transform = {};
    float radius = 0.0f;
    KoMathVPU::Vector4 velocity = {0.0f, 0.0f, 0.0f, 0.0f};
    DovResource::THandle definition;
    uint32_t recordOffset = 0;
    EntityController* components[kMaxComponents] = {};
    uint32_t renderIds[kMaxRenderIds] = {};
    WorldEntityChild* children[kMaxChildren] = {};
    uint32_t componentCount = 0;
    KoMathVPU::Vector4 keyedVectors[kMaxKeyedVectors] = {};
    uint8_t vectorKeys[kMaxKeyedVectors] = {};
    uint32_t key = 0;
    uint8_t keyedVectorCount = 0;
    uint8_t renderIdCount = 0;
    uint8_t childCount = 0;
    uint8_t fromCommand = 0;
    // The scene holds an entity for our index (added, not yet removed).
    uint8_t inScene = 0;
    // The model the entity is drawn with and the largest squared distance it is drawn at; no
    // model, no drawing.
    const Model* model = nullptr;
    float maxDrawDistance = 0.0f;
    // The lights made for the children, through their own links.
    WorldLightSlot* lights = nullptr;
    // The offset vector of the entity's model, null when it has none.
    const KoMathVPU::Vector4* modelOffset = nullptr;
    WorldObjectLights* lightSources[kMaxLightSources] = {};
    uint8_t lightSourceCount = 0;
};

// A model reference as records hold it: a flag byte, the model and a value.
struct WorldModelReference
{
    uint8_t flag = 0;
    DovResource::THandle model;
    float value = 0.0f;

    static void ResetValue(WorldModelReference& reference) { reference.value = 0.0f; }
};

// A per-car job's count source: the third word of one of two resources, copied into `count`.
struct VehicleJobResource
{
    DovResource::THandle first;  // its data starts with the address of the record to read
    DovResource::THandle second; // read directly while useSecond is set
    uint8_t useSecond = 0;
    uint32_t count = 0;

    // The address of `count` after the copy; a resource that is not there leaves it 0.
    static uint32_t* SelectCount(VehicleJobResource& object);
};
