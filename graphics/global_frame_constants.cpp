/*
 * Spreads one set of environment values over the global shader constants, the light buffer's view
 * set, the FrameConstants block and the caller's four output vectors, so that they agree within a
 * frame. Values go into the constant set through Write, which fits them to the registered size.
 * The frame block is filled after that, and the tone-mapping constant comes last because it is
 * computed from the depth values just stored there.
 */
#include "graphics/global_frame_constants.h"

#include <cstring>

#include "graphics/global_constant_ids.h"
#include "graphics/graphics_module.h"
#include "render/packets/shader_constant_registry.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
// Copies `bytes` of `data` into the id's reservation, at most its registered size; the rest of
// the reservation is zero.
void Write(ShaderConstantSet& set, uint32_t id, const void* data, size_t bytes)
{
    // An id that gets no reservation is skipped without a report.
    uint8_t* p = set.Reserve(id);
    if (p == nullptr)
        return;
    const size_t room = size_t(GetShaderConstantRegistry().ReservationUnits(id)) * 16;
    // Sizes are in bytes and a unit is 16: a 64-byte matrix sent to a three-unit id loses its last
    // row, while a 16-byte vector sent to a two-unit id is followed by 16 zero bytes.
    const size_t n = bytes < room ? bytes : room;
    if (data != nullptr)
        std::memcpy(p, data, n);
    else
        std::memset(p, 0, n);
    if (n < room)
        std::memset(p + n, 0, room - n);
}
void Write(ShaderConstantSet& set, uint32_t id, const Vector4& v)
{
    Write(set, id, &v, sizeof v);
}
void WriteZero(ShaderConstantSet& set, uint32_t id)
{
    // With no bytes to copy, the tail fill in Write clears the whole reservation.
    Write(set, id, nullptr, 0);
}
} // namespace

void GraphicsModule::SetGlobalFrameConstants(const Matrix44& firstView, const Matrix44& secondView,
                                             const Matrix44& cameraRows, float nearValue, float gameSeconds,
                                             float simulationSeconds, FrameConstants& frame,
                                             Vector4& scatteringOut, Vector4& layerFogOut,
                                             Vector4& fogColourOut, Vector4& keyLightColourOut)
{
    // 1, 2. The environment's values for the frame.
    const EnvironmentFrameValues& env = environmentValues;
    // The fog colour output is set further down, once the white level has been joined to it.
    scatteringOut = env.scattering;
    layerFogOut = env.layerFog;
    keyLightColourOut = env.keyLightColour;
    frame.fog = env.fog;

    ShaderConstantSet& set = renderer.frame.globalContext.constants;
    const Vector4 zero{0, 0, 0, 0};
    // 3. The constants, in order.
    Write(set, kGcViewPosition, cameraRows.rows[3]);
    Write(set, kGcKeyLightDirection, env.keyLightDirection);
    Write(set, kGcKeyLightColour, env.keyLightColour);
    // Simulation time goes first and game time second, the reverse of the parameter order.
    Write(set, kGcTime, Vector4{simulationSeconds, gameSeconds, 0, 0});
    // The light buffer pass copies the same values out of the view set.
    renderer.lightViews.keyLightDirection = env.keyLightDirection;
    renderer.lightViews.keyLightColour = env.keyLightColour;
    renderer.lightViews.time = Vector4{simulationSeconds, gameSeconds, 0, 0};
    Write(set, kGcColourSaturation, Vector4{1, 1, 1, 1});
    WriteZero(set, kGcDynamicLightingIlluminance);
    WriteZero(set, kGcCableAnimOffset);
    const float f = environment.state.GetLightSwitchFactor(5, 0);
    Write(set, kGcGlobalLightMapIntensities, Vector4{f, f, f, f});
    for (int twice = 0; twice < 2; ++twice)
    {
        WriteZero(set, kGcLightMapChannelsRed);
        WriteZero(set, kGcLightMapChannelsGreen);
        WriteZero(set, kGcLightMapChannelsBlue);
    }
    // Relies on the ids from kGcWorld to kGcWorldViewProj being consecutive; the last one is
    // included.
    for (uint32_t id = kGcWorld; id <= kGcWorldViewProj; ++id)
        Write(set, id, &kFrameIdentity, sizeof kFrameIdentity);
    WriteZero(set, kGcIrradianceControl);
    Write(set, kGcIrradianceQuadric, env.irradiance, sizeof env.irradiance);
    const float* s = env.projectedShadow;
    // With s[1] = 0.75, s[2] = 0.25 and s[3] = 0.5 the first three values are 0.5, 0.25 and 2. A
    // zero s[3] would not give a finite third value.
    Write(set, kGcKeylightProjectedShadowMaskSettings, Vector4{s[1] - s[2], 1.0f - s[1], 1.0f / s[3], s[4]});
    Write(set, kGcScattCoeffs, env.scattering);
    Write(set, kGcLayerFogCoeffs, env.layerFog);
    // The white level takes the place of the fog colour's own fourth component.
    const Vector4 fogPlusWhite{env.fogColour.x, env.fogColour.y, env.fogColour.z, env.whiteLevel};
    Write(set, kGcFogColourPlusWhiteLevel, fogPlusWhite);
    fogColourOut = fogPlusWhite;
    Write(set, kGcHdrConstants, Vector4{env.whiteLevel, 1.0f / env.exposureDivisor, 0, 0});
    // When the switch is off, the reflection and wetness vectors below become zero, both as
    // constants and in the frame block; the reflection matrix is written either way.
    const bool wet = wetSwitch != 0;
    Write(set, kGcPlanarReflectionViewProjection, &reflectionCamera.viewProjection, sizeof(Matrix44));
    const float* sky = env.sky;
    Write(set, kGcPlanarReflectionConstant1, wet ? Vector4{sky[1], sky[2], sky[3], sky[4]} : zero);
    WriteZero(set, kGcPlanarReflectionConstant2);
    // The car selection takes its wetness from the environment, and other scenes use the fixed
    // road value.
    const float wetness = sources.carSelectShows ? sky[6] : kRoadWetness;
    Write(set, kGcWetScaleParams, wet ? Vector4{wetness, sky[5], 0, 0} : zero);
    WriteZero(set, kGcVerletOffsets);
    WriteZero(set, kGcDamageValues);
    WriteZero(set, kGcDamageConstants);
    Vector4 bones[kBoneMatrices2Weights * 3];
    // Each bone is three rows of an identity, without the fourth row, so bone b starts at vector 3
    // x b.
    for (uint32_t b = 0; b < kBoneMatrices2Weights; ++b)
    {
        bones[3 * b] = Vector4{1, 0, 0, 0};
        bones[3 * b + 1] = Vector4{0, 1, 0, 0};
        bones[3 * b + 2] = Vector4{0, 0, 1, 0};
    }
    Write(set, kGcBoneMatrices2Weights, bones, sizeof bones);
    Write(set, kGcSkyReflectionColour, env.fogColour);

    // 4. The frame constants, then 113 from the copied depth values.
    frame.viewMatrices[0] = firstView;
    frame.viewMatrices[1] = secondView;
    frame.cameraToWorld = cameraRows;
    // The fourth row of the camera matrix is its position, the same value the view position
    // constant received.
    frame.viewPosition = cameraRows.rows[3];
    frame.environment[0] = env.environment[0];
    frame.environment[1] = env.environment[1];
    // These two repeat the planar reflection and wet scale constants written above, so a change to
    // one place must be made in the other.
    frame.wetReflection[0] = wet ? Vector4{sky[1], sky[2], sky[3], sky[4]} : zero;
    frame.wetReflection[1] = wet ? Vector4{wetness, sky[5], 0, 0} : zero;
    frame.keyLightDirection = env.keyLightDirection;
    frame.keyLightColour = env.keyLightColour;
    frame.fogColour = env.fogColour;
    frame.skyReflectionColour = env.fogColour;
    frame.fogColourAndWhite = fogPlusWhite;
    frame.secondFog = env.secondFog;
    frame.scattering = env.scattering;
    frame.layerFog = env.layerFog;
    frame.fogColourPlusWhiteLevel = fogPlusWhite;
    for (int i = 0; i < 7; ++i)
        frame.irradiance[i] = env.irradiance[i];
    frame.nearPlane = nearValue;
    frame.whiteLevel = env.whiteLevel;
    frame.exposureDivisor = env.exposureDivisor;
    frame.depthA = env.depthA;
    frame.depthB = env.depthB;
    frame.environmentBlock = env.lightAndShadow;
    frame.reflectionPlane = sceneVector;
    // Must follow the two depth assignments above, or it would use whatever the block held before.
    Write(set, kGcHdrToneMapping, DepthLinearisation(frame.depthA, frame.depthB));
}
