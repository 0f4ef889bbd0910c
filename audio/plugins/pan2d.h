#pragma once
// The positional panner: places any input, mono to 7.1, at a direction and distance on the
// speaker circle of a stereo or quad output. The matrix is recomputed only when an attribute
// changed and is then reached over 64 samples.
#include <cstdint>

#include "audio/core/plugin.h"
#include "audio/core/speaker_geometry.h"

namespace ko::audio::core
{
enum NormalizationMode : uint32_t
{
    kNormalizationUnit = 0,
    kNormalizationInputChannels = 1,
    kNormalizationSqrtInputChannels = 2,
};

// Records that the hardware-voice panner shares.
extern const EnumDesc kNormalizationModeEnum;
extern const ValueInfo kPanAngleInfo, kPanDistanceInfo, kPanSizeInfo, kPanTwistInfo;

struct Pan2D1 : PlugIn
{
    enum ConstructorIndex : uint32_t
    {
        kFrontAngle = 0,
        kRearAngle = 1,
        kNormalizationMode = 2,
        kFarRearAngle = 3,
        kConstructorCount = 4,
    };
    enum ParameterIndex : uint32_t
    {
        kPanAngle = 0,
        kPanDistance = 1,
        kPanSize = 2,
        kPanTwist = 3,
        kCentreLevel = 4,
        kMainLevel = 5,
        kLfeMixLevel = 6,
        kSourceFrontAngle = 7,
        kSourceRearAngle = 8,
        kSourceFarRearAngle = 9,
        kLfePassThroughLevel = 10,
        kParameterCount = 11,
    };
    ValueCell values[kParameterCount];
    SpeakerGeometry geometry;
    PanPoint points[8];
    float gains[8][8]; // [input][output]
    float used[kParameterCount];
    float normalisationGain;
    int32_t inputCount;
    int32_t outputCount;

    static PlugInDescriptor& Descriptor();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // The speaker layout of panners built without constructor parameters.
    static void SetDefaultFrontAngle(float degrees);
    static void SetDefaultRearAngle(float degrees);
    static void SetDefaultFarRearAngle(float degrees);
    static void SetDefaultNormalizationMode(uint32_t mode);

    // One command each; false when the command buffer is full.
    static bool SetPanAngleDistanceLfe(Pan2D1* panner, float panAngle, float panDistance, float lfeMixLevel);
    static bool SetPanAngleDistanceLfeLevels(Pan2D1* panner, float panAngle, float panDistance, float lfeMixLevel,
                                             float lfePassThroughLevel);
};
} // namespace ko::audio::core
