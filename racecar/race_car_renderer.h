#pragma once
// A car body and its wheels as draw packets of one view: the meshes the level of detail asks
// for, the paint, lighting and damage constants, and the technique of the pass. Traffic vehicles
// are drawn by the same SubmitVehicle with their own arguments. Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "effects/environment/dynamic_lighting_setup.h"
#include "platform/ptr32.h"
#include "racecar/model_record.h"

class Entity;
class WheelEntity;
struct Model;
struct RenderCommandBuffer;
struct RenderContext;
struct RenderListSet;

namespace RaceCarRenderer
{
// Shader constant ids of the car drawing.
enum ConstantId : uint32_t
{
    kWorldMatrix = 0,
    kKeyLightColour = 11,
    kDirectionalLightArray = 14,
    kIrradianceQuadric = 23,
    kIrradianceControl = 24,
    kPaintColour = 36,
    kPearlescentColour = 37,
    kSecondaryPaintColour = 38,
    kSecondaryPearlescentColour = 39,
    kPaintPrimaryColour = 40,
    kPaintSecondaryColour = 41,
    kVerletOffsets = 42,
    kDamageValues = 43,
    kDamageConstants = 44,
    kSelfIlluminationMask = 45,
    kWheelConstants = 46,
    kPerVehicleFog = 47,
    kBoneMatrices = 54,
    kUvAnimOffset = 55,
    kPaintReflectionControls = 56,
    kPaintSpecularControls = 57,
    kPaintScratchSpecularControls = 58,
    kPaintDiffuseFresnel = 59,
    kPaintEnvSpecularControls = 60,
    kPaintLightingControls = 61,
    kSelfIllumLocalPosIntensity = 62,
    kSelfIllumLocalRecipRadiusSq = 63,
    kRearViewMirrorColour = 64,
};
constexpr uint32_t kIrradianceSampler = 21;

// Techniques of the graphics module's table.
enum Technique : uint8_t
{
    kDefault = 0,
    kWheelEnvmapShadowless = 1,
    kSkinnedDefault = 2,
    kEnvmapSkinned = 3,
    kEnvmapPlain = 4,
    kDamaged = 5,
    kEnvmapDamaged = 6,
    kSkinnedDamaged = 8,
    kEnvmapSkinnedDamaged = 9,
    kWheelFlipped = 31,
    kWheelEnvmapShadowlessFlipped = 32,
    kWheelEnvmapFlipped = 33,
    kRearViewMirror = 35,
    kNoTechnique = 255,
};

constexpr uint32_t kLocalLights = 16;
constexpr uint32_t kIrradianceVectors = kIrradianceConstantVectors;
constexpr uint32_t kLightArrayVectors = 16;
// A mesh's LOD table entry that names no render object.
constexpr uint8_t kNoLodEntry = 255;
// The second draw of a mesh uses this LOD entry, when the table reaches it.
constexpr uint32_t kSecondDrawEntry = 7;

// A vehicle model's renderable meshes: a list of 32-bit model references at kModelMeshListAt
// (model_record.h), as many as the head's mesh count.
struct ModelMeshList
{
    Ptr32<const Ptr32<const Model>> meshes;
};

// Per car, built by SubmitCars (or by the traffic module for its vehicles).
struct VehicleDrawArgs
{
    KoMathVPU::Vector4 fog = {};
    KoMathVPU::Vector4 selfIlluminationMask = {};
    KoMathVPU::Vector4 damageConstants = {};
    KoMathVPU::Vector4 irradiance[kIrradianceVectors] = {};
    KoMathVPU::Vector4 irradianceControl = {};
    KoMathVPU::Vector4 localLights[kLocalLights] = {};
    float localRecipRadiusSq[kLocalLights] = {};
    KoMathVPU::Vector4 keyLightColour = {};
    float distance = 0.0f;
    // The view's fade value for the car.
    float fade = 0.0f;
    uint32_t lod = 0;
    // The car's 16 light vectors (the view's block for it), or null for none.
    const KoMathVPU::Vector4* lightArray = nullptr;
    // The irradiance cube texture and the view's sampler state; 0 for none.
    uintptr_t cubeTexture = 0;
    uintptr_t cubeSampler = 0;
    bool local = false;
    bool damageShading = false;
    bool skinnedSecondMesh = false;
    bool camera5Override = false;
    // Which of the environment state's three vectors a mirror view colours the car with.
    uint32_t environmentIndex = 0;
    // The three environment vectors (a technique-17 view's mirror colour).
    KoMathVPU::Vector4 environment[3] = {};
};

// Per view.
struct VehicleDrawParams
{
    RenderContext* context = nullptr;
    RenderCommandBuffer* commands = nullptr;
    RenderListSet* lists = nullptr;
    uint32_t viewSlot = 0;
    // The view slots the packets name for their conversion: the slot of the passes, and the slot
    // of the passes drawn with the transparent lists (255: none).
    uint8_t packetSlots[2] = {0, 255};
    // The second draw's technique (255: none) and the list it goes to.
    uint8_t secondTechnique = kNoTechnique;
    uint32_t secondSlot = 0;
    bool envmapPass = false;
    // The second environment-map flag: the wheels' shadow variant.
    bool secondEnvmapFlag = false;
    bool technique17View = false;
    bool photo = false;
    bool drawWheels = true;
    // The simulation clock's time scale, which the wheel spin is seen at.
    float timeScale = 1.0f;
};

// What one wheel mesh draws with: its LOD level (-1: not drawn) and its blur.
struct WheelMeshChoice
{
    int32_t level = -1;
    float blur = 0.0f;
};

// The level of a wheel mesh: from the requested level down to the first the mesh has; a wheel
// seen still enough takes the sharp mesh (level 0) when the mesh has one.
WheelMeshChoice ChooseWheelMesh(const Model* mesh, uint32_t requestedLevel, float spin, bool photo);
// The wheel's technique by the pass and whether the wheel is drawn mirrored.
uint8_t WheelTechnique(const VehicleDrawParams& params, bool flipped);
// The body mesh's technique by the pass, skinning and damage shading.
uint8_t BodyTechnique(const VehicleDrawParams& params, bool skinned, bool damaged);
// The self-illumination mask from the render state's lamp bits and intensity.
KoMathVPU::Vector4 SelfIlluminationMask(uint32_t lampFlags, float lampIntensity);

// One packet per visible mesh of the vehicle's model with the paint and lighting constants,
// then its wheels. A model with no mesh at the level writes nothing. The number of packets.
uint32_t SubmitVehicle(const Entity& vehicle, const VehicleDrawParams& params, const VehicleDrawArgs& args);
// The listed wheel entities (ids in the entity table) at the car's world matrix. The level is
// the body's; `modelId` is not read. The number of packets.
uint32_t SubmitWheels(uint32_t modelId, const uint32_t* wheelIds, uint32_t wheelCount,
                      const KoMathVPU::Matrix44& world, uint32_t lod, const VehicleDrawParams& params);
} // namespace RaceCarRenderer

class RaceCarModule;
class RaceCarRecord;
struct FogParameters;

namespace RaceCarRenderer
{
// The local self-illumination point lights' reciprocal squared radius (a radius of 0.067).
constexpr float kLocalLightRecipRadiusSq = 222.76675f;

// What one view gives the car drawing.
struct CarViewArgs
{
    // The entity ids to draw.
    const uint32_t* ids = nullptr;
    uint32_t count = 0;
    // Per car (indexed by car): the visibility marks, which a car passing the plane test sets,
    // and the fade values. The test runs only when both are given.
    uint8_t* visible = nullptr;
    const float* fade = nullptr;
    // Per car: the level of detail and the fog factor; null gives level 0 and factor 1.
    const uint32_t* lods = nullptr;
    const float* fogFactors = nullptr;
    // The view's four planes (one per row) and their limits in the plane test.
    KoMathVPU::Matrix44 planes = {};
    KoMathVPU::Vector4 planeLimits = {};
    KoMathVPU::Vector4 keyLightColour = {};
    KoMathVPU::Vector4 irradianceControl = {};
    // Per car: the lighting set-ups the cars' lamps, the world's lamps and the fill light were
    // gathered into; each car's irradiance is packed from its own. Null lights no car.
    const DynamicLightingSetup* lighting = nullptr;
    // 16 vectors per car (the view's 256-byte block), null for none.
    const KoMathVPU::Vector4* lightArrays = nullptr;
    uintptr_t playerCube = 0;
    uintptr_t othersCube = 0;
    uintptr_t cubeSampler = 0;
    KoMathVPU::Vector4 camera = {};
    // The view's technique: the LOD G-buffer view (17) writes no deformation constants.
    uint32_t technique = 0;
    // Mirror and environment-map views draw the cars without fog.
    bool mirrorOrEnvmap = false;
    const FogParameters* fog = nullptr;
    bool carSelect = false;
    bool camera5 = false;
    int32_t localCar = -1;
    // The simulation clock's seconds.
    float seconds = 0.0f;
    KoMathVPU::Vector4 environment[3] = {};
};
constexpr uint32_t kLodGBufferTechnique = 17;

// As much of data as the constant's registered room holds.
void WriteCarConstant(RenderContext& context, uint32_t id, const void* data, uint32_t bytes);

// The view's listed race cars: visibility, the deformation constants, each car's draw arguments,
// then SubmitVehicle; after all cars the view's key-light colour. The number of packets.
uint32_t SubmitCars(RaceCarModule& module, const CarViewArgs& view, const VehicleDrawParams& params);

// The car's draw arguments for the view (fade, level, lighting, fog, lamps).
VehicleDrawArgs BuildCarDrawArgs(RaceCarModule& module, int32_t car, const CarViewArgs& view,
                                 const VehicleDrawParams& params);

// The glow points of the car's lamp lights of the fourth kind facing the camera: the 16 brightest lights
// (pattern value at `time` to the 10th power, above 0.0001), in their slot order, at most 16
// points; unused slots the zero vector and 1.0. False (all slots unused) without a lamp controller.
bool BuildLocalSelfIllumLights(const RaceCarRecord& car, KoMathVPU::Vector4 positions[kLocalLights],
                               float recipRadiusSq[kLocalLights], const KoMathVPU::Vector4& camera,
                               float time);
} // namespace RaceCarRenderer
