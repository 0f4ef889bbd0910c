#pragma once
#include <cstdint>

#include "core/jobs/job_manager.h"
#include "core/memory/linear_arena.h"
#include "effects/lighting/dynamic_light_list.h"
#include "effects/effect_block_allocator.h"
#include "effects/effect_emitter_table.h"
#include "effects/quon_images.h"
#include "effects/quon_render_support.h"
#include "effects/quon_values.h"
#include "effects/quon_storage.h"
#include "effects/render_interface_lists.h"
#include "render/packets/render_camera.h"
#include "resource/loader/resource_handle.h"

class IAllocator;
struct RenderContext;
struct RenderView;
struct ShaderConstantSet;

// One live effect instance of a surface effect or an emitter.
struct QuonInstanceRecord
{
    static constexpr uint32_t kSlotReferences = 7;

    bool HasInstance() const { return block.address != nullptr; }

    EffectBlockOwner block; // the instance image lives at block.address
    uint32_t slots[kSlotReferences];
    uint32_t identity;
    const char* label;
    float age;
    uint8_t byte;
};

// What the render step hands the effects runtime about the frame.
// What the frame begin takes of the graphics module's environment and camera record.
struct QuonFrameEnvironment
{
    KoMathVPU::Vector4 environmentVector{};
    float lightSwitchFactor = 0.0f;
    float environmentScalar = 0.0f;
    uint8_t environmentByte = 0;
    float cameraSpeedMph = 0.0f;
    // The render interface's further camera value, which scales the sprites' largest size on
    // screen: 1 (the block's own start value) until the camera record gives one.
    float cameraValue = 1.0f;
};

struct QuonFrameInput
{
    float time = 0.0f;
    float delta = 0.0f;
    float timeOfDay = 0.0f;
    const RenderCamera* camera = nullptr;
    EffectEmitterRecord* emitters = nullptr;
    const WheelContactList* wheelContacts = nullptr;
    const TriCache* triCache = nullptr;
    QuonFrameEnvironment environment;
    // From game logic.
    uint32_t participants = 0;
    bool cutscenePlaying = false;
    bool photoMode = false;
};

// Four matrices, each with one float of its own, as the graphics module hands them over.
struct QuonCameraBlock
{
    KoMathVPU::Matrix44 matrices[4];
    float values[4];
};

// Draws one recorded mesh batch (its sixteen 3x4 instance matrices, with the batch's paint colour
// already in the context when it carries one) into the view; the graphics module's instanced
// mesh drawing. Returns whether anything was submitted.
struct QuonMeshBatchDrawer
{
    bool (*draw)(void* owner, RenderContext* context, RenderView* view, uint32_t technique,
                 const EffectMeshBatch& batch) = nullptr;
    void* owner = nullptr;
};

// The effects runtime's render-interface side: the interface set, the live instances and their
// memory, and the "Quon" and "QuonRenderer" jobs. Main thread, except the job bodies.
class QuonContext
{
public:
    static constexpr uint32_t kSurfaceRecords = 16;
    static constexpr uint32_t kEmitterRecords = 128;
    static constexpr uint32_t kListCapacity = kSurfaceRecords + kEmitterRecords;
    static constexpr uint32_t kRuntimeArenaBytes = 512 * 1024;
    static constexpr uint32_t kScratchBytes = 32 * 1024;
    static constexpr uint32_t kInstanceBytes = 512 * 1024;
    static constexpr uint32_t kChunks = 256;
    static constexpr uint32_t kPrimitiveAreaBytes = 204800;
    static constexpr uint32_t kOutputBytes = 0x37000;
    static constexpr uint32_t kPrimitiveRecordBytes = 80;
    static constexpr uint32_t kBatches = (kOutputBytes - kPrimitiveAreaBytes) / kPrimitiveRecordBytes;
    static constexpr uint32_t kRendererCommandBytes = 8192;
    static constexpr uint32_t kRendererPrimitiveBytes = 20480;
    static constexpr uint32_t kRendererPrimitiveEntries = 2048;
    static constexpr uint32_t kViewStateWords = 64;

    struct QuonJobData
    {
        uint8_t* instances[kListCapacity + 2];
        uint16_t sizes[kListCapacity + 2];
        uint32_t count;
        uint8_t* parameterBlock;
        uint32_t parameterSize;
        QuonChunkPool* pool;
        uint8_t* status;
    };

    struct RendererJobData
    {
        uint8_t* instances[kListCapacity];
        uint16_t sizes[kListCapacity];
        uint32_t count;
        uint8_t* parameterBlock;
        uint32_t parameterSize;
        QuonChunkPool* pool;
        QuonCameraBlock cameraBlock;
        uint32_t callerWords[2];
        float scale;
        uint32_t viewState[kViewStateWords];
        // The render modules' list over the output block: mesh batches in the primitive
        // area, primitive copies in the records after it.
        EffectPrimitiveList* list;
    };

    QuonContext();

    // Built once the module's resources are in. False when a work buffer cannot be had or the
    // global parameters cannot be built (nothing is kept then).
    bool BuildInterfaceSet(IAllocator* allocator, const QuonData& globalParameters);
    // Every instance released, the descriptors reset, the three buffers freed.
    bool Shutdown();

    void BeginFrame(const QuonFrameInput& frame);
    // The renderer job, started after "Quon". `output` is the graphics module's 0x37000-byte
    // block; `viewState` 64 words of the view's renderer state.
    void LaunchRenderer(uint64_t rendererState, const uint32_t renderTargets[3], uint8_t* output,
                        const QuonCameraBlock& cameraBlock, uint32_t callerWord0, uint32_t callerWord1,
                        const uint32_t* viewState, float scale);
    // Waits for the renderer, releases finished instances and submits the primitives, each into
    // the view slot of its pass id at the technique its kind (secondary id) names: kind 0 the
    // default technique, kind 34 "DepthFade,Default". `technique` is the mesh batches'.
    // `depthRasters` (null: none) are the two rasters the depth-faded primitives read, for pass id
    // 6 and for the others; a primitive of kind 34 with a fade distance above 0 gets its
    // depth-fade constants and raster in `context` before it goes.
    void Draw(RenderContext* context, RenderView* view, uint32_t technique, const RenderCamera& camera,
              const QuonCameraBlock& cameraBlock, float settings10, float settings14,
              const QuonMeshBatchDrawer& meshes, const uint32_t depthRasters[2]);
    // After "Quon": the particles' lights as point lights of the main view, between the list's
    // BeginView and EndView of that view.
    void PublishLights(DynamicLightList* list);
    // The nine binding floats of the interface set; null before it is built.
    const float* GetBindings();

    // Instance building: the effect's parameter image in the scratch, its slots written by the
    // caller, then the instance image made and moved into the instance memory. FinishInstance is
    // false when the runtime or the instance memory refuses (the record stays empty).
    uint8_t* BeginInstance(const QuonData& effect, LinearArena* arena);
    bool FinishInstance(QuonInstanceRecord* record, const QuonData& effect, uint8_t* parameters,
                        LinearArena* arena, uint32_t identity, const char* label, uint8_t byte);
    // A slot of the effect, kept only when `size` bytes at its place lie inside the instance's
    // data; else kQuonNoSlot.
    static uint32_t FindInstanceSlot(const QuonData& effect, const char* name, uint32_t size);
    // A slot's address in a parameter image or in a live instance; null for no slot.
    static uint8_t* ParameterSlot(uint8_t* image, uint32_t reference);
    static uint8_t* InstanceSlot(uint8_t* instance, uint32_t reference);
    void ReleaseInstance(QuonInstanceRecord* record);

    // The slot's address in the parameter block, its change bit set; null for a missing slot.
    uint8_t* SlotAddress(uint32_t reference);
    // A reference looked up in the global parameters, kept only when a slot of `size` bytes at
    // its place lies inside the parameter block and meets the alignment.
    uint32_t LookUpGlobalSlot(const QuonData& global, const char* name, uint32_t size,
                              uint32_t alignment) const;

    void WaitForJobs();

    // The per-frame turns of the wheel contacts into surface effects and of the emitter records
    // into instances.
    void UpdateSurfaceEffects(const QuonFrameInput& frame);
    void UpdateEmitters(const QuonFrameInput& frame);

    uint32_t lifecycle = 0;
    DovResource::THandle parametersHandle;
    uint8_t* parameterBlock = nullptr;
    uint32_t parameterSize = 0;
    uint32_t simInterfaceSlot = kQuonNoSlot;
    uint32_t renderInterfaceSlot = kQuonNoSlot;
    uint32_t triCacheSlot = kQuonNoSlot;
    uint32_t lightManagerSlot = kQuonNoSlot;
    uint32_t randomSlot = kQuonNoSlot;
    uint32_t bindingsSlot = kQuonNoSlot;
    QuonInstanceRecord surfaces[kSurfaceRecords];
    QuonInstanceRecord emitters[kEmitterRecords];
    uint8_t* runtimeArena = nullptr;
    uint8_t* scratch = nullptr;
    uint8_t* instanceMemory = nullptr;
    EffectBlockAllocator allocator;
    QuonChunkPool pool;
    QuonJobData quonData;
    uint32_t listedSurfaces = 0;
    uint8_t status[256] = {};
    RendererJobData rendererData;
    // Below 2 GiB with the other buffers: the render interface holds its address.
    EffectPrimitiveList* primitiveList = nullptr;
    Ot::Jobs::JobHandle quonJob;
    Ot::Jobs::JobHandle rendererJob;
    uint8_t effectFlag = 0;

    // The world's entity matrices for cone emitters; null: no entity is found.
    const KoMathVPU::Matrix44* (*entityMatrix)(void* context, uint32_t entityId) = nullptr;
    void* entityContext = nullptr;

    // Where the jobs go; the main job manager unless a test sets another.
    Ot::Jobs::JobManager* jobs = nullptr;
    // What the particles' ambient colour is made of for the render job: the environment's
    // lighting and the frame's weight floats (13 of them). Without both it stays white.
    QuonAmbientLighting ambientLighting;
    const float* frameWeights = nullptr;
    // The view slots (a bit each, slots 0 to 31) that the last Draw put a depth-faded primitive
    // into: one of kind 34 with its fade distance, constants and depth raster.
    uint32_t depthFadeSlots = 0;

private:
    void ClearRecord(QuonInstanceRecord* record);
    void FillRenderInterface(QuonRenderInterface* slot, uint64_t rendererState,
                             const uint32_t renderTargets[3], const QuonCameraBlock& cameraBlock,
                             uint32_t callerWord0, uint32_t callerWord1, float scale);

    IAllocator* m_allocator = nullptr;
    LinearArena m_runtimeArena;
    // The records behind the job list's entries, for the release after the renderer job.
    QuonInstanceRecord* m_listed[kListCapacity] = {};
    uint32_t m_listedCount = 0;
    uint64_t m_rendererState = 0;
    uint32_t m_renderTargets[3] = {};
    uint32_t m_callerWords[2] = {};
    float m_scale = 1.0f;
};

// The job bodies, for the job manager.
void QuonJobEntry(uintptr_t a0, uintptr_t data, uintptr_t size, uintptr_t a3);
void QuonRendererJobEntry(uintptr_t a0, uintptr_t data, uintptr_t size, uintptr_t a3);
