#pragma once
// Puts an animated driver in the seat of every race car that has one: eight character records,
// each placed at its car's driver position every frame, registered with the scene as a small
// sphere and animated by one "AnimationJob" per frame. The models come from the three-slot
// character bundle cache; the known characters from the "CharacterList" resource.
#include <cstddef>
#include <cstdint>

#include "animation/character/character_links.h"
#include "animation/character/character_slot_cache.h"
#include "animation/character/driver_animation_controller.h"
#include "animation/job/animation_node_list.h"
#include "app/modules/module_command_buffer.h"
#include "collision/volumes/scene_commands.h"
#include "core/jobs/job_batch.h"
#include "core/jobs/job_manager.h"
#include "core/math/vector.h"
#include "platform/ptr32.h"
#include "racecar/race_car_commands.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "resource/vehicle_list.h"

struct DynamicLightingSetup;
struct EntityIdBlock;
struct FogParameters;
struct RenderCommandBuffer;
struct RenderContext;
struct RenderListSet;

// The character resource a character bundle provides.
struct CharacterResource
{
    // The 32-bit addresses of the meshes, `meshCount` of them.
    Ptr32<const uint32_t> meshes;
    Ptr32<const Skeleton> skeleton;
    Ptr32<const AnimationList> animations;
    uint32_t meshCount;
};
static_assert(sizeof(CharacterResource) == 16 && offsetof(CharacterResource, animations) == 8);

// One seated character: an entity of type 9.
class CharacterRecord
{
public:
    static constexpr uint32_t kEntityType = 9;
    static constexpr uint32_t kPaletteEntries = 60;
    static constexpr float kRadius = 4.0f;

    // Type 9, identity rows, zero position, bounding 4.0, no model, character or car.
    void Construct(uint32_t entityId);

    // Clears the character id; true.
    virtual bool Bind();
    virtual void Update();
    // No model, car or slot; true.
    virtual bool Reset();
    virtual void Release();
    virtual ~CharacterRecord() = default;

    bool IsFree() const { return carIndex == -1; }
    bool IsPlaced() const { return inScene != 0 && slotIndex != -1 && carIndex != -1; }
    KoMathVPU::Matrix44 Matrix() const { return {{right, up, forward, position}}; }

    uint32_t entityId = 0;
    uint32_t entityType = kEntityType;
    KoMathVPU::Vector4 right = {1.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 up = {0.0f, 1.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 forward = {0.0f, 0.0f, 1.0f, 0.0f};
    KoMathVPU::Vector4 position = {0.0f, 0.0f, 0.0f, 0.0f};
    KoMathVPU::Vector4 bounding = {kRadius, kRadius, kRadius, kRadius};
    DovResource::THandle model;
    // Written by the animation job's WritePalette node: three rows of four floats per entry.
    alignas(16) float palette[kPaletteEntries][3][4] = {};
    uint64_t characterId = 0;
    uint8_t inScene = 0;
    int32_t carIndex = -1;
    int32_t slotIndex = -1;
};

// The character inbox: the module's commands, then one driving-input record per character,
// written every frame by the race car the character drives.
struct CharacterInbox : ModuleCommandBufferStorage<1024, 32768>
{
    static constexpr uint32_t kCharacters = 8;

    void Construct()
    {
        ModuleCommandBufferStorage::Construct();
        for (DriverAnimationInput& input : inputs)
            input = DriverAnimationInput{};
    }

    DriverAnimationInput inputs[kCharacters] = {};
};
static_assert(sizeof(CharacterInbox::inputs) == 192);

// The scene commands a character's sphere travels in.
using SceneAddObject = VX::Scene::AddEntityCommand;
using SceneRemoveObject = VX::Scene::RemoveEntityCommand;
using SceneMoveObject = VX::Scene::MoveEntityCommand;

// What the render step hands the characters' drawing for one view.
struct CharacterDrawArgs
{
    // The view: its render context, command buffer, list set and the list the packets go to.
    RenderContext* context = nullptr;
    RenderCommandBuffer* commands = nullptr;
    RenderListSet* lists = nullptr;
    uint32_t list = 0;
    // The view slots the packets name for their conversion: the slot of the passes, and the slot
    // of the passes drawn with the transparent lists (255: none).
    uint8_t slots[2] = {0, 255};
    // The characters' entity ids, in drawing order.
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    // Per character index: its level of detail (null: level 0).
    const uint32_t* lods = nullptr;
    // Per car: its lighting set-up, whose irradiance lights its driver, and its light scale.
    const DynamicLightingSetup* carLighting = nullptr;
    const float* carLightScales = nullptr;
    KoMathVPU::Vector4 lightColour = {};
    // The texture of the local player's driver and of every other one, and the sampler word they
    // are bound with (0: no texture).
    uintptr_t textures[2] = {};
    uintptr_t sampler = 0;
    // The fog, seen from the eye (null: no fog).
    const FogParameters* fog = nullptr;
    KoMathVPU::Vector4 eye = {};
    // The local player's race car (-1: none) and whether the environment-map pass runs.
    int32_t localCar = -1;
    bool envmapPass = false;
};

class CharacterModule
{
public:
    static constexpr uint32_t kCharacters = 8;
    static constexpr uint32_t kRunning = 5;
    static constexpr uint32_t kAssignCharacter = 0;
    static constexpr uint32_t kReleaseCharacter = 1;
    static constexpr uint32_t kSetCarDriver = RaceCarCommands::kSetDriverCharacter;
    static constexpr uint32_t kSceneEntityFlags = 0x8480;
    static constexpr uint64_t kKnownCharacters[3] = {117042, 283195, 283199};
    static constexpr float kDegreesToRadians = 0.017453292f;
    // The shader constant sets and sampler slot the drawing writes.
    static constexpr uint32_t kWorldRowsConstant = 0;
    static constexpr uint32_t kLightColourConstant = 11;
    static constexpr uint32_t kTextureSampler = 21;
    static constexpr uint32_t kIrradianceConstant = 23;
    static constexpr uint32_t kFogConstant = 47;
    static constexpr uint32_t kPaletteConstant = 53;
    // The technique of a draw while the environment-map pass runs.
    static constexpr uint8_t kEnvmapDraw = 4;

    struct AssignCharacterCommand
    {
        uint32_t kind = kAssignCharacter;
        uint32_t zero = 0;
        uint64_t characterId = 0;
        uint32_t car = 0;
        uint32_t unread = 0;
    };
    static_assert(sizeof(AssignCharacterCommand) == 24);
    struct ReleaseCharacterCommand
    {
        uint32_t kind = kReleaseCharacter;
        uint32_t zero = 0;
        uint32_t car = 0;
    };
    static_assert(sizeof(ReleaseCharacterCommand) == 12);
    // SetCarDriver, to the race cars: their own command, headed as all of theirs are.
    using SetCarDriverCommand = RaceCarCommands::SetDriverCharacterCommand;
    static_assert(sizeof(SetCarDriverCommand) == 24 && offsetof(SetCarDriverCommand, car) == 16 &&
                  offsetof(SetCarDriverCommand, value) == 20);

    CharacterModule() = default;
    CharacterModule(const CharacterModule&) = delete;
    CharacterModule& operator=(const CharacterModule&) = delete;

    void Initialise();
    bool Prepare();
    void UpdateCommands();
    // Nothing happens in the middle step.
    void UpdateMiddle();
    void UpdateAnimation();
    bool Shutdown();
    void Release();
    bool IsRunning() const { return lifecycleState == kRunning; }

    void AssignCharacter(uint64_t characterId, int32_t car);
    void ReleaseCharacter(int32_t car);
    void AttachCharactersToScene();
    void UpdateSceneSpheres();
    void LaunchAnimationJob(uint32_t character);
    // One packet per mesh at the character's level for each listed character in the scene, after
    // its animation job is done. The number of packets written.
    uint32_t DrawCharacters(const CharacterDrawArgs& args);

    // Accessors.
    CharacterRecord* GetRecord(uint32_t i) { return i < kCharacters ? &records[i] : nullptr; }
    DriverAnimationState* GetAnimationState(uint32_t i) { return i < kCharacters ? &states[i] : nullptr; }
    AnimationParameterBlock* GetParameterBlock(uint32_t i) { return i < kCharacters ? &blocks[i] : nullptr; }
    Ot::Jobs::JobBatch* GetJobBatch(uint32_t i) { return i < kCharacters ? &jobs[i] : nullptr; }
    // -1 for an id that is none of the eight.
    int32_t CharacterIndexOf(uint32_t entityId) const;
    int32_t FirstFreeRecord() const;
    // The resource a slot holds ready, or null.
    const CharacterResource* SlotResource(int32_t slot) const;

    // The seatbelt bones' name hashes, in the order bottom right, bottom left, top.
    static const uint32_t* SeatbeltBoneHashes();

    CharacterSlotCache slotCache;
    uint32_t lifecycleState = 0;
    uint32_t shutdownStep = 0;
    CharacterListSet characterList;
    DovResource::THandle listHandle;
    BundleResourceRequest listRequest;
    uint32_t listStatus = 0;
    EntityIdBlock* idBlock = nullptr;
    uint32_t firstEntityId = 0;
    CharacterRecord records[kCharacters];
    DriverAnimationState states[kCharacters];
    DriverAnimationController controller;
    Ot::Jobs::JobBatch jobs[kCharacters];
    AnimationParameterBlock blocks[kCharacters];
    uint8_t jobLaunched[kCharacters] = {};

    CharacterLinks links;
    // Where the animation jobs go; Initialise points it at the main job manager.
    Ot::Jobs::JobManager* jobManager = nullptr;

private:
    // The first eight bytes of the list entry with that id, 0 when the list has none.
    uint64_t LookUpCharacter(uint64_t id) const;
    bool PostSetCarDriver(int32_t car, uint32_t character);
};
