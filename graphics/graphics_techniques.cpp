/*
 * Holds the fixed names the graphics code shares with its shaders: technique lists, global
 * constants and samplers, each known by a numeric id. RegisterGraphicsVocabulary copies nothing by
 * hand; it walks the three tables and passes every row to the matching registry. The small
 * accessors give other code the same rows without going through a registry. Techniques and sampler
 * names are found by using the id as the array index, while constants carry their id in the row,
 * so reordering has a different effect in each table. All of it is constant data that lives as
 * long as the program.
 */
#include "graphics/graphics_techniques.h"

#include "render/packets/shader_constant_registry.h"

namespace
{
// The index is the technique id, so inserting or moving a row renumbers everything after it. A row
// may name several techniques, separated by commas without spaces, as in id 14,
// "GBufferNight,GBuffer". Names do not identify a row: ids 0 and 10 are both "Default". The array
// has a fixed bound, so one row too many fails to compile, but one too few compiles and leaves a
// null pointer at the end.
const char* const kTechniques[kGraphicsTechniqueCount] = {
    "Default",
    "ZOnly,ZOnlyOpaqueSingleSided,ZOnlyOpaqueDoubleSided,ZOnly1BitSingleSided,ZOnly1BitDoubleSided,"
    "ZOnlyGreyscaleSingleSided,ZOnlyGreyscaleDoubleSided,ZOnlyFoliage1Bit,ZOnlyNull,"
    "ZOnlyUndamagedBoneSkinning,Wheel_ZOnly",
    "SkinnedDefault",
    "ZOnlyVehicleSkinnedOpaqueSingleSided",
    "Shadowmap,ZOnly,ZOnlyOpaqueSingleSided,ZOnlyOpaqueDoubleSided,ZOnly1BitSingleSided,"
    "ZOnly1BitDoubleSided,ZOnlyGreyscaleSingleSided,ZOnlyGreyscaleDoubleSided,ZOnlyFoliage1Bit,"
    "ZOnlyNull,ZOnlyUndamagedBoneSkinning,Wheel_ZOnly",
    "Damaged",
    "ZOnlyVehicleDamagedOpaqueSingleSided",
    "ShadowmapVehicleSkinnedOpaqueSingleSided",
    "SkinnedDamaged",
    "ZOnlyVehicleSkinnedDamagedOpaqueSingleSided",
    "Default",
    "Mask",
    "Movie",
    "GBuffer",
    "GBufferNight,GBuffer",
    "GBufferWet,GBuffer",
    "GBufferWetNight,GBufferNight,GBufferWet,GBuffer",
    "GBufferLOD,GBuffer",
    "GBufferBlend",
    "GBufferBlendWet,GBufferBlend",
    "GBufferRearViewMirror,GBufferLOD,GBuffer",
    "ShowLightVolumes,Default",
    "Decal_GBuffer,GBuffer,Default",
    "FullScreen,Default",
    "FullScreenNoSpecular,FullScreen,Default",
    "NoSpecular,Default",
    "ShowNormals,Default",
    "DebugIrradiance",
    "DebugKeyLight",
    "DebugIrradiancePlusKeyLight",
    "DebugCubemap",
    "Flipped,Default",
    "Wheel_ZOnlyFlipped,ZOnlyFlipped,ZOnly,ZOnlyOpaqueSingleSided,ZOnlyOpaqueDoubleSided,"
    "ZOnly1BitSingleSided,ZOnly1BitDoubleSided,ZOnlyGreyscaleSingleSided,ZOnlyGreyscaleDoubleSided,"
    "ZOnlyFoliage1Bit,ZOnlyNull,ZOnlyUndamagedBoneSkinning",
    "Wheel_ShadowmapFlipped,Wheel_ZOnlyFlipped,ZOnlyFlipped,ZOnly,ZOnlyOpaqueSingleSided,"
    "ZOnlyOpaqueDoubleSided,ZOnly1BitSingleSided,ZOnly1BitDoubleSided,ZOnlyGreyscaleSingleSided,"
    "ZOnlyGreyscaleDoubleSided,ZOnlyFoliage1Bit,ZOnlyNull,ZOnlyUndamagedBoneSkinning",
    "DepthFade,Default",
    "VehicleRearViewMirror",
    "Skygamma,Default",
    "Cubemap,Default",
    "SkyLayerFog,Default",
    "ResampleAvgLum",
    "ResampleFinalPass",
    "GenerateToneMapConstants",
};

// Sizes in the constant table are bytes per element, not per constant. The full size is size times
// count: gPlayerHeadlight is 16 * 3 = 48 bytes and gBoneMatrices4Weights is 16 * 180 = 2880.
constexpr uint16_t V = 16; // one vector
// Every row that uses this size has a count of 1, so it is registered as one 64-byte constant and
// not as an array. That holds for deferred_lightPositions too, where four vectors could also have
// been written as V with a count of 4, which would take the array path.
constexpr uint16_t M = 64; // a matrix or a block of four vectors

// In registration order.
const GlobalConstantDefinition kConstants[kGraphicsGlobalConstantCount] = {
    {8, "ViewPosition", V, 1},
    {9, "ViewDirection", V, 1},
    {11, "KeyLightColour", V, 1},
    {12, "KeyLightDirection", V, 1},
    {25, "Time", V, 1},
    {10, "ViewProjectionModified", M, 1},
    {13, "gPlayerHeadlight", V, 3},
    {14, "DynamicLighting_DirectionalLightArray", V, 16},
    {15, "DynamicLighting_Illuminance", V, 1},
    {16, "DynamicLighting_GlobalLightMapIntensities", V, 1},
    {17, "DynamicLighting_LightMapChannels0123_Red", V, 1},
    {18, "DynamicLighting_LightMapChannels0123_Green", V, 1},
    {19, "DynamicLighting_LightMapChannels0123_Blue", V, 1},
    {20, "DynamicLighting_LightMapChannels4567_Red", V, 1},
    {21, "DynamicLighting_LightMapChannels4567_Green", V, 1},
    {22, "DynamicLighting_LightMapChannels4567_Blue", V, 1},
    {33, "ScattCoeffs", V, 1},
    {115, "LayerFogCoeffs", V, 1},
    {34, "FogColourPlusWhiteLevel", V, 1},
    {48, "SkyReflectionColour", V, 1},
    {35, "HDRConstants", V, 1},
    {113, "HDRToneMapping", V, 1},
    {117, "SkyScale", V, 1},
    {118, "DomeRanges", V, 1},
    {119, "TextureScaleAndOffsets", V, 1},
    {120, "ScatteringCoefficients", V, 1},
    {121, "KeyLightDirAndXZLength", V, 1},
    {124, "BaseCloudAParamsVS", V, 1},
    {125, "BaseCloudBParamsVS", V, 1},
    {126, "BaseCloudCParamsVS", V, 1},
    {127, "BaseCloudDParamsVS", V, 1},
    {128, "CloudParamsPS", V, 1},
    {129, "CloudParamsPS2", V, 1},
    {132, "SunColour", V, 1},
    {130, "BaseCloudColour", V, 1},
    {131, "SecondaryCloudColour", V, 1},
    {49, "planarReflectionViewProjectionModified", M, 1},
    {50, "planarReflectionConstant1", V, 1},
    {51, "planarReflectionConstant2", V, 1},
    {52, "WetScaleParams", V, 1},
    {26, "ShadowMap_Constants", V, 1},
    {27, "ShadowMap_Constants2", V, 1},
    {28, "ShadowMap_Constants3", V, 1},
    {29, "ShadowMap_Constants4", V, 1},
    {30, "ShadowMap_ConstantsArray", V, 5},
    {31, "ShadowMap_WorldToLight0", M, 1},
    {32, "ShadowMap_ScaleOffset", V, 3},
    {114, "ShadowMap_WorldToLight_SingleCSM", M, 1},
    {36, "g_paintColour", V, 1},
    {37, "g_pearlescentColour", V, 1},
    {38, "g_secondaryPaintColour", V, 1},
    {39, "g_secondaryPearlescentColour", V, 1},
    {40, "g_paintPrimaryColour", V, 2},
    {41, "g_paintSecondaryColour", V, 2},
    {42, "gavVerletOffsets", V, 64},
    {43, "gavDamageValues", V, 64},
    {44, "g_damageConstants", V, 1},
    {45, "g_selfIlluminationMask", V, 1},
    {46, "g_wheelConstants", V, 1},
    {47, "g_PerVehicleFog", V, 1},
    {55, "g_vehicleUvAnimOffset", V, 1},
    {56, "g_paintReflectionControlsAndPearlescentPower", V, 1},
    {57, "g_paintSpecularControls", V, 1},
    {58, "g_paintScratchSpecularControls", V, 1},
    {59, "g_paintDiffuseFresnelAndEmissiveAdditiveAmount", V, 1},
    {60, "g_paintEnvSpecularControls", V, 1},
    {61, "g_paintLightingControls", V, 5},
    {62, "gaSelfIllumLocal_PosIntensity", V, 16},
    {63, "g_SelfIllumLocal_RecipRadiusSq", M, 1},
    {64, "VehicleRearViewMirrorColour", V, 1},
    {65, "RearViewMirrorTint", V, 1},
    {66, "RearViewMirrorProperties", V, 1},
    {53, "gBoneMatrices4Weights", V, 180},
    {54, "gBoneMatrices2Weights", V, 72},
    {24, "IrradianceControl", V, 1},
    {23, "IrradianceQuadric", V, 7},
    {67, "blobbyShadowOpacity", V, 1},
    {68, "g_headlightConstants", V, 1},
    {69, "cameraMatrixAffine", M, 1},
    {70, "deferred_lightPosition", V, 1},
    {71, "deferred_lightColour", V, 1},
    {72, "deferred_lightDirection", V, 1},
    {73, "deferred_attenuation", V, 1},
    {74, "deferred_lightPositions", M, 1},
    {75, "deferred_lightColours", M, 1},
    {76, "deferred_lightDirections", M, 1},
    {78, "deferred_common", V, 1},
    {77, "inverseViewProj", M, 1},
    {79, "deferred_cameraDirection", V, 1},
    {80, "deferred_specularChrominance", V, 1},
    {81, "deferred_lightProjectionMatrix", M, 1},
    {82, "psShadowmapWorldToLight0", M, 1},
    {83, "psShadowmapWorldToLight1", M, 1},
    {84, "psShadowmapWorldToLight2", M, 1},
    {85, "gOffsetXYZ", V, 1},
    {86, "gRightUp", V, 1},
    {87, "gColourShift", V, 1},
    {88, "gColourScale", V, 1},
    {89, "gEffectColour", V, 1},
    {90, "gvMaskUseFlags", V, 1},
    {91, "gvMaskAPositionMinMax", V, 1},
    {92, "gvMaskAUVStartEnd", V, 1},
    {93, "gvMaskAUVDifference", V, 1},
    {94, "gvMaskBPositionMinMax", V, 1},
    {95, "gvMaskBUVStartEnd", V, 1},
    {96, "gvMaskBUVDifference", V, 1},
    {97, "gTextureDimensions", V, 1},
    {98, "gmComponentToLayout", M, 1},
    {99, "gIM2DConstants", V, 1},
    {100, "ColourSaturation", V, 1},
    {101, "CableAnimOffset", V, 1},
    {102, "gDepthFadeConstantsA", V, 1},
    {103, "gDepthFadeConstantsB", V, 1},
    {104, "gaTransforms", V, 48},
    {105, "gVfxConstants", V, 1},
    {106, "GaussianBlur_UvOffset_00_01", V, 1},
    {107, "GaussianBlur_UvOffset_02_03", V, 1},
    {108, "GaussianBlur_UvOffset_04_05", V, 1},
    {109, "GaussianBlur_Weights0_3", V, 1},
    {110, "GaussianBlur_Weights4_LOD", V, 1},
    {111, "GroundcoverConstants", V, 1},
    {112, "GroundcoverTextureRegions", V, 16},
    {116, "KeylightProjectedShadowMaskSettings", V, 1},
    {122, "MotionBlurVertexConstant", M, 1},
    {123, "MotionBlurPixelConstant", V, 1},
    {133, "ShaderFadeInfo", V, 1},
    {134, "WindowSize", V, 1},
    {135, "baseColour", V, 1},
    {136, "highlightColour", V, 1},
    {137, "DriveableSurfaceAntialiasControl", V, 1},
    {138, "g_avSampleOffsets", V, 16},
    {139, "TonemapCameraConstants", V, 1},
    {140, "TonemapExposureConstants", V, 1},
};

// The index is the sampler id, whatever the order of registration. The strings are the names the
// samplers are registered under, so odd spellings such as "shadowMapSamplerGuassian" are part of
// the name and cannot be tidied here alone.
const char* const kSamplers[kGraphicsSamplerCount] = {
    "DepthBufferSampler",
    "LowResDepthBufferSampler",
    "VisibilityBufferSampler",
    "DiffuseSampler",
    "MaskSampler0",
    "MaskSampler1",
    "MovieUSampler",
    "MovieVSampler",
    "deferred_depthBufferSampler",
    "deferred_normalBufferSampler",
    "AdditiveSampler",
    "BillboardSampler",
    "puddleMapSampler",
    "planarReflectionSampler",
    "EnvironmentSpecularTextureSampler",
    "KeylightProjectedShadowMaskSampler",
    "shadowMapSamplerHighDetail",
    "shadowMapSamplerAniso",
    "shadowMapSamplerGuassian",
    "cubeReflectionSampler",
    "cubeSkyReflectionSampler",
    "cubeIrradianceSampler",
    "lightAccumulationBufferSampler",
    "LightMapTextureSampler",
    "AOMapTextureSampler",
    "DensitySampler",
    "LightSampler",
    "CloudSampler",
    "BaseCloudSampler",
    "BaseCloudSampler2",
    "BaseCloudSampler3",
    "BaseCloudSampler4",
    "SecondaryCloudSampler",
    "GradientSamplerA",
    "GradientSamplerB",
    "PrevResultsSampler",
    "TonemapSampler",
};

// Id order, except 10 and 11 before 8 and 9, and 36 before 35.
const uint8_t kSamplerOrder[kGraphicsSamplerCount] = {0,  1,  2,  3,  4,  5,  6,  7,  10, 11, 8,  9,  12,
                                                      13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                                      26, 27, 28, 29, 30, 31, 32, 33, 34, 36, 35};
} // namespace

// Gives the whole comma-separated string for an id, unsplit. An id at or past the count gives
// null; as the parameter is unsigned, a negative value passed in turns into a large one and gives
// null as well.
const char* GraphicsTechniqueList(uint32_t id)
{
    return id < kGraphicsTechniqueCount ? kTechniques[id] : nullptr;
}

// Points at the first of kGraphicsGlobalConstantCount rows. There is no end marker, so callers
// must stop by the count, and they must read the id from each row: the first row is id 8, not 0.
const GlobalConstantDefinition* GraphicsGlobalConstants()
{
    return kConstants;
}

// Gives kGraphicsSamplerCount ids in the order they are registered; each id from 0 to 36 appears
// once. An entry is an id to pass to GraphicsSamplerName, not a name index by position: position 8
// holds 10, which is "AdditiveSampler".
const uint8_t* GraphicsSamplerOrder()
{
    return kSamplerOrder;
}

// Takes a sampler id, not a position in the registration order. An id out of range gives null.
const char* GraphicsSamplerName(uint32_t id)
{
    return id < kGraphicsSamplerCount ? kSamplers[id] : nullptr;
}

// Fills all three registries and returns true only if every single registration succeeded. A false
// result does not say which one failed, and nothing is rolled back: the rows that were accepted
// stay registered.
bool RegisterGraphicsVocabulary(TechniqueNameTable& techniques, ShaderConstantRegistry& constants,
                                SamplerRegistry& samplers)
{
    bool ok = true;
    // Only the technique table is emptied first. Constants and samplers are added to whatever
    // their registries already hold.
    techniques.Clear();
    // The loop counter serves as both the id and the row, which is what ties a technique's id to
    // its place in the table. The &= does not short-circuit, so a failure leaves ok false but the
    // remaining rows are still tried, here and in the two loops below.
    for (uint32_t t = 0; t < kGraphicsTechniqueCount; ++t)
        ok &= techniques.SetNames(t, kTechniques[t]);
    // Rows go in table order, each under the id it carries, so moving a row changes when it is
    // registered but not its id. The count picks the call: "Time" with 1 is registered as a plain
    // constant, while "gavDamageValues" with 64 goes in as an array of 64 elements of 16 bytes.
    for (const GlobalConstantDefinition& c : kConstants)
        ok &= c.elementCount == 1 ? constants.Register(c.id, c.name, c.elementSize)
                                  : constants.RegisterArray(c.id, c.name, c.elementSize, c.elementCount);
    // Walks the order table and uses each entry as both the id and the index of the name. After id
    // 7 come 10, 11, 8 and 9, then 12 onwards, and the last two are 36 and 35. Both tables must
    // therefore cover the same ids: an id left out of the order table would never be registered.
    for (uint8_t id : kSamplerOrder)
        ok &= samplers.Register(id, kSamplers[id]);
    return ok;
}
