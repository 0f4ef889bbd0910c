#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/volumes/record_stream.h"
#include "core/math/vector.h"
#include "graphics/visible_entities.h"
#include "render/packets/render_camera.h"

class DynamicLightList;
class GraphicsModule;
class RenderInterfaceModule;
class StackArena;
struct FrameViewBlock;
struct RenderListSet;
struct VisibleEntityList;
struct ShadowParameterBlock;

// The frame's copy of the scene module's frustum-test results ("Raw Frustum Test Results"): the
// same byte layout as the scene's result stream, so the copy is byte for byte. Byte 0 carries the
// owner's busy bits, entries follow; the last three words are the used end, the entry count and
// the start offset.
using FrustumResultStream = VX::Scene::RecordStream<32772>;
static_assert(sizeof(FrustumResultStream) == 32784);
static_assert(offsetof(FrustumResultStream, cursor) == 32772);
static_assert(offsetof(FrustumResultStream, count) == 32776);
static_assert(offsetof(FrustumResultStream, first) == 32780);

// Result kinds the collation reads.
constexpr uint32_t kFrustumResultView = 0;
constexpr uint32_t kFrustumResultGroundProbe = 2;

// Where a ground-probe result keeps what the blob shadows need.
constexpr uint32_t kGroundProbeEntityOffset = 36;
constexpr uint32_t kGroundProbeDistanceOffset = 44;
constexpr uint32_t kGroundProbeHitOffset = 52;

// The frame blocks the collation takes, with the names they are taken under.
constexpr uint32_t kMeshParticleBytes = 0x37000;
constexpr uint32_t kVehicleLightingBytes = 244624;
constexpr uint32_t kEnvmapEntityBytes = 20488;
constexpr uint32_t kVehicleLightingRecords = 8;

// One race car's or traffic vehicle's lights for the frame, as race cars and traffic fill it.
// Point lights take `a` as position and `b` as colour.
struct alignas(16) VehicleLightingRecord
{
    static constexpr uint32_t kVectors = 64;
    static constexpr uint32_t kKinds = 64;
    KoMathVPU::Vector4 a[kVectors];
    KoMathVPU::Vector4 b[kVectors];
    KoMathVPU::Vector4 c[kVectors];
    KoMathVPU::Vector4 d[kVectors];
    uint32_t kinds[kKinds];
    uint32_t count;
    uint32_t headlight;
    uint8_t enable;
};
static_assert(sizeof(VehicleLightingRecord) == 4368);
static_assert(kVehicleLightingRecords * sizeof(VehicleLightingRecord) == 34944);

// Techniques the collation chooses per view.
enum CollationTechnique : uint32_t
{
    kTechniqueGBuffer = 13,
    kTechniqueGBufferNight = 14,
    kTechniqueGBufferWet = 15,
    kTechniqueGBufferWetNight = 16,
    kTechniqueGBufferLod = 17,
    kTechniqueGBufferBlend = 18,
    kTechniqueGBufferBlendWet = 19,
    kTechniqueGBufferRearViewMirror = 20,
};
// 13 by day and 14 by night, each replaced by its wet variant when wet.
uint32_t WorldTechnique(bool night, bool wet);

constexpr uint32_t kNoCollationSlot = 0xFFFFFFFFu;

// One (object list, two slots) triple of the vehicles' submission; kNoCollationSlot for none.
struct CollationSlots
{
    uint32_t list;
    uint32_t slots[2];
};

// A slot as an object packet names it, a byte: no slot (or one past a byte) reads 255.
inline uint8_t PacketSlotByte(uint32_t slot)
{
    return slot < 255 ? uint8_t(slot) : uint8_t(255);
}

// The slots as the view's object packets name them, which the conversion turns into the lists of
// those slots.
inline void PacketSlotBytes(const CollationSlots& slots, uint8_t (&out)[2])
{
    for (uint32_t k = 0; k < 2; ++k)
        out[k] = PacketSlotByte(slots.slots[k]);
}

// What the world writes for one view.
struct WorldSubmission
{
    uint32_t list;
    uint32_t slots[5];
    uint32_t technique;
    uint32_t blendTechnique;
    uint8_t flag;
};

// Sources of a dynamic-light list.
enum CollationLightSources : uint32_t
{
    kLightsWorldFirstKind = 1,
    kLightsWorldSecondKind = 2,
    kLightsRaceCars = 4,
    // At night: the local player's car's lights from its lighting record.
    kLightsPlayerCar = 8,
};

// The views the collation asks the submitters to write, in the order it asks them.
enum CollationViewKind : uint32_t
{
    kCollationMainView = 0,
    kCollationEnvmapFace = 1,
    kCollationCascade = 2,
    kCollationExtraShadow = 3,
    kCollationMirror = 4,
    kCollationReflection = 5,
};

// What one submitter call sees: the view's camera and its bucketed entities.
struct CollationView
{
    uint32_t kind;
    uint32_t index; // face or cascade
    const RenderCamera* camera;
    const FilteredEntityData* entities;
    RenderListSet* objectLists;
    // The race cars' and traffic vehicles' lighting records of the frame (null once freed).
    VehicleLightingRecord* lighting;
};

// The modules that write the frame's draw work. Each is optional: a null entry is a module that
// is not there. The collation clears its busy bit around every call.
struct CollationSubmitters
{
    void* context = nullptr;
    void (*groundcover)(void* context, const KoMathVPU::Vector4 planes[8]) = nullptr;
    void (*renderInterface)(void* context, RenderInterfaceModule* module, void* meshParticles,
                            FrameViewBlock* parameters) = nullptr;
    // Race cars' and traffic's lighting records for the view (main view: the race cars and
    // the traffic; mirror: the traffic).
    void (*raceCarLighting)(void* context, const CollationView& view) = nullptr;
    void (*trafficLighting)(void* context, const CollationView& view) = nullptr;
    // Detail levels and light values of the visible cars and characters; vehicle ground probes
    // and blob shadows; the entity requests of the view's slot.
    void (*detailLevels)(void* context, const CollationView& view) = nullptr;
    void (*raceCars)(void* context, const CollationView& view, const CollationSlots (&slots)[3],
                     uint32_t detailLevel) = nullptr;
    void (*traffic)(void* context, const CollationView& view, const CollationSlots (&slots)[3],
                    VisibleEntityList* output) = nullptr;
    void (*characters)(void* context, const CollationView& view, const CollationSlots& slots) = nullptr;
    void (*world)(void* context, const CollationView& view, const WorldSubmission& submission) = nullptr;
    // The world's second submission through the renderer's view.
    void (*worldSecond)(void* context, const CollationView& view) = nullptr;
    // One dynamic-light list (0: main view, 1: mirror, 2: reflection, 3 + f: cube face f).
    void (*lights)(void* context, uint32_t list, uint32_t sources, const CollationView& view) = nullptr;
    void (*gameLogic)(void* context, RenderListSet& objectLists) = nullptr;
    void (*userInterface)(void* context, RenderListSet& objectLists) = nullptr;
    // A visible race car's world matrix for its ground probe; false unless its entity has both of
    // its enable bytes (model, active) set.
    bool (*raceCarPose)(void* context, uint32_t entity, KoMathVPU::Matrix44& world) = nullptr;
    // A visible traffic vehicle's world matrix and shadow parameters, and whether it rests (it has
    // no physics slot, or its slot sleeps); false when the id names no traffic vehicle.
    bool (*trafficPose)(void* context, uint32_t entity, KoMathVPU::Matrix44& world,
                        ShadowParameterBlock& shadow, bool& resting) = nullptr;
    // A ground probe's entity: its world matrix and its shadow box; false when there is none.
    bool (*entityBox)(void* context, uint32_t entity, KoMathVPU::Matrix44& world, KoMathVPU::Vector4& a,
                      KoMathVPU::Vector4& b) = nullptr;
    // The game-logic module's UI system shows the mirror; the car-select screen shows.
    bool (*mirrorShown)(void* context) = nullptr;
    bool (*carSelectShows)(void* context) = nullptr;
    // The local player's race-car index (-1: none).
    int32_t (*localPlayerCar)(void* context) = nullptr;
};

// A ground probe's hit, kept from the result stream for the frame's blob shadows.
struct GroundProbeHit
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 normal;
    uint32_t entity;
    float distance;
};

// The collation's frame state, kept in the graphics module.
struct RenderListCollation
{
    static constexpr uint32_t kProbeHits = 72;

    // The view-data arena the result stream and the entity buckets come from (null: the
    // directory's update-input arena).
    StackArena* viewDataArena = nullptr;
    FrustumResultStream* stream = nullptr;
    FilteredEntityData* entities = nullptr;
    // Where the next view's stream entry is read.
    int32_t streamPosition = -1;
    CollationSubmitters submitters;
    // The view camera's entity id and the flag after it; the camera's own car and character are
    // left out of the main view and the cascades.
    uint16_t viewCameraEntity = 0xFFFF;
    uint16_t viewCameraFlags = 0;
    // The vehicle whose character is in the visible list (-1: none), for the exclusion.
    int32_t (*characterVehicle)(void* context, uint32_t character) = nullptr;
    // The light-level vector of the frame.
    KoMathVPU::Vector4 lightLevels{};
    // The game and simulation clocks in seconds at the step's start.
    float gameSeconds = 0.0f;
    float simulationSeconds = 0.0f;
    // The photo and image requests handed to the render step (null: none pending).
    const void* photoForRender = nullptr;
    const void* imageForRender = nullptr;
    // The renderer's dynamic-light lists (null: the frame values take the lists' defaults).
    DynamicLightList* lightList = nullptr;
    GroundProbeHit probeHits[kProbeHits] = {};
    uint32_t probeHitCount = 0;
};

// Leaves the view camera's own race car and character out of the buckets.
void ExcludeCameraEntity(FilteredEntityData& entities, uint16_t cameraEntity, uint16_t cameraFlags,
                         int32_t (*characterVehicle)(void* context, uint32_t character), void* context);

// The view payload of the stream entry at `offset`, or null when there is none or it is not a
// view's result.
VisibleEntityEntry ReadStreamViewEntry(const FrustumResultStream& stream, int32_t offset, bool& present);

// The tint's colour cubes for the frame, by the ids of the post-processing state's default cube
// and of the frame copy's two choices: each one loaded as a colour cube, or none.
void FindTintCubes(GraphicsModule& module);

// The per-frame collation of the render lists: every view's submissions, flushes and group
// launches, then the request hand-over and the overlays.
void CollateRenderLists(GraphicsModule* module, RenderInterfaceModule* renderInterface,
                        FrameViewBlock* parameters, VisibleEntityList* trafficOutput);

// The three shadow cascades and the extra shadow view.
void CollateCascadeViews(GraphicsModule& module, const RenderCamera& mainCamera, float fade,
                         FilteredEntityData& entities, int32_t& position, const FrustumResultStream& stream);

// ShaderFadeInfo's s for a display and the main camera's vertical field of view.
float ShaderFadeScale(float width, float height, float verticalFieldOfView);
