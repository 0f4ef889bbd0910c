#pragma once
// The update side of post-processing: the POSTFX bundle's definitions and the game logic's active
// ones, up to twelve entries, each with bound conditions and weights, blended every update into
// one set of outputs (bloom, lens, depth of field, motion blur, two colour cubes) that the
// graphics module copies into the frame; and the post-processing settings the graphics module
// reads every frame (motion-blur amounts, photo-mode depth of field, feature switches).
// Main thread only.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/binding/binding_path.h"
#include "resource/loader/request_lists.h"
#include "resource/loader/resource_handle.h"
#include "ui/runtime/page_post_fx_block.h"

namespace DovBinding
{
class BindingManager;
}

// The bundle's one name: the renderer's late load asks for it too, and the loader knows a bundle
// by its name's checksum, so a second spelling ("POSTFX\\POSTFX.BNDL") would load it twice.
inline constexpr const char* kPostFxStateBundleName = "POSTFX/POSTFX.BNDL";
inline constexpr uint32_t kPostFxRootNumber = 249508;
inline constexpr uint32_t kPostFxLoadFlags = 18;
inline constexpr uint32_t kPostFxMaxEntries = 12;
inline constexpr uint32_t kActivePostFxSlots = 3;
inline constexpr uint32_t kPostFxLensFloats = 20;
inline constexpr uint32_t kPostFxSettingsDefaults = 26;

// The camera module's published post-processing values: depth of field (d0 above 0 overrides),
// the largest and smallest motion-blur amounts (each used when above 0) and the fisheye triple
// (used when its first value is a number other than 0).
struct CameraPostFxValues
{
    float depthOfField[3] = {};
    float motionBlurMax = 0.0f;
    float motionBlurMin = 0.0f;
    float fisheye[3] = {};
};

// The game logic's active post-processing definitions: a count and up to three handles.
struct ActivePostFxList
{
    uint32_t count = 0;
    DovResource::THandle handles[kActivePostFxSlots];

    bool GetHandle(DovResource::THandle& out, uint32_t index) const
    {
        if (index >= count || index >= kActivePostFxSlots)
            return false;
        out = handles[index];
        return true;
    }
};

// What an update reads of the camera module, the game logic and the photo mode. Null: not there.
struct PostFxUpdateInputs
{
    const ActivePostFxList* activeList = nullptr;
    const CameraPostFxValues* camera = nullptr;
    // The photo mode's view model: whether it is the active photo mode, and its six values
    // (brightness, contrast, motion blur, world saturation, depth of field, focal length).
    bool photoModeActive = false;
    float photoValues[6] = {};
};

// A shaping record as read from its bytes (mode at 32, value at 36): mode 0 none, 1 power,
// 2 scale. No record reads as mode 0.
struct PostFxShapingRecord
{
    uint32_t mode = 0;
    float value = 0.0f;
};
// Mode 1 weight ^ value, mode 2 weight x value, else the weight; limited to [0, 1].
float ShapeWeight(float weight, const PostFxShapingRecord& record);
// Moves current toward target by rate x dt without passing it.
float ApproachLinear(float current, float target, float rate, float dt);
// target + (current - target) e^(-rate dt).
float ApproachExponential(float current, float target, float rate, float dt);

// The blended depth-of-field block: a matrix, d0, d1, d2 and four further floats.
struct PostFxDepthOfField
{
    KoMathVPU::Matrix44 matrix;
    float d[3];
    float further[4];
};

struct PostFxMotionBlurBlock
{
    // [1] largest amount, [3] smallest.
    float values[4];
    bool enabled;
};

struct PostFxHazeBlock
{
    float values[8];
    uint8_t further[80];
};

struct PostFxDepthBlock
{
    float values[3];
    KoMathVPU::Matrix44 matrix;
    float further[4];
};

// Everything an update blends, reset at its start.
struct PostFxOutputs
{
    uint64_t colourCubeIds[2];
    float colourCubeWeights[2];
    PostFxParameters bloom;
    float lens[kPostFxLensFloats];
    PostFxDepthOfField depthOfField;
    PostFxMotionBlurBlock motionBlur;
    PostFxHazeBlock haze;
    PostFxDepthBlock depth;

    void Reset();
};

// Reads a bloom record (88 bytes at least) into the 13 parameters.
void BuildBloomParameters(PostFxParameters& out, const uint8_t* bloomRecord);

// One definition of the bundle, checked against the block it lies in: its three texts must end
// inside it and each record it names must lie whole inside its resource.
struct PostFxDefinitionView
{
    const char* texts[3] = {}; // condition, blend factor, weight target
    PostFxShapingRecord bloomShape;
    PostFxShapingRecord colourCubeShape;
    const uint8_t* colourCubes[2] = {};
    PostFxShapingRecord depthOfFieldShape;
    PostFxShapingRecord motionBlurShape;
    PostFxShapingRecord lensShape;
    DovResource::THandle primary;
    DovResource::THandle secondary;
    uint32_t smoothingMode = 0;
    float smoothingRate = 0.0f;
    float initialWeight = 0.0f;
    uint8_t drives[4] = {}; // bloom, depth of field, motion blur, lens

    // False for a definition that is not loaded or not sound.
    bool Read(const DovResource::THandle& definition);
};

class PostFxEntry
{
public:
    enum PathIndex : uint32_t
    {
        kCondition = 0,
        kBlendFactor = 1,
        kWeightTarget = 2,
    };

    // False (and nothing stored) when the definition is not sound.
    bool Initialise(const DovResource::THandle& handle, const DovBinding::BindingManager* manager);
    void Evaluate(float dt, PostFxOutputs& outputs);

    DovResource::THandle definition;
    DovBinding::BindingPath paths[3];
    float weight = 0.0f;
    const DovBinding::BindingManager* bindingManager = nullptr;

private:
    void ParsePaths(const PostFxDefinitionView& view);
    bool ReadCondition();
    float ReadFloat(PathIndex index);
};

class PostFxState
{
public:
    PostFxState() { Initialise(); }

    void Initialise();
    bool LoadBundle();
    void ResetBundleRoot() { bundleRoot = {}; }
    // Runs the update only in frames with the graphics clock frozen.
    void Tick(float dt, bool clockPaused, const PostFxUpdateInputs& inputs);
    void Update(const PostFxUpdateInputs& inputs);
    void GetFrameValues(PostFxOutputs& out) const { out = outputs; }
    uint64_t GetDefaultColourCube() const;
    void SetDepthSettings(const KoMathVPU::Vector4& e);
    void SetHazeSettings(const KoMathVPU::Vector4& a, const KoMathVPU::Vector4& b);

    DovResource::THandle bundleRoot;
    PostFxEntry entries[kPostFxMaxEntries];
    uint32_t entryCount = 0;
    uint32_t bundleEntryCount = 0;
    float accumulatedTime = 0.0f;
    PostFxOutputs outputs;
    bool depthTextureAvailable = false;
    bool lockMotionBlur = false;
    float motionBlurMax = 0.1f;
    float motionBlurMin = 0.0f;
    bool photoMotionBlur = false;
    bool bloomEnabled = true;
    bool photoModeActive = false;
    float photoD0 = 300.0f, photoD1 = 350.0f, photoD2 = 590.0f;
    float photoBrightness = 0.0f, photoContrast = 0.0f;
    float photoLimits[6] = {1.0f, 800.0f, 50.0f, 5.0f, 15.0f, 5.0f};
    KoMathVPU::Vector4 hazeSettings[2] = {};
    KoMathVPU::Vector4 depthSettings{1.0f, 0.0f, 0.0f, 0.0f};
    // Read by the graphics module; their meaning is its own.
    float settingsDefaults[kPostFxSettingsDefaults] = {};
    uint32_t loadState = 0;
    BundleResourceRequest loadRequest;
    uint32_t loadCompletion = 0;
    // The game logic's binding manager, against which the definitions' paths are read.
    const DovBinding::BindingManager* bindingManager = nullptr;

private:
    void CreateBundleEntries();
    void SyncDynamicEntries(const ActivePostFxList& list);
    void ApplyCamera(const CameraPostFxValues& camera);
    void ApplyPhotoMode(const PostFxUpdateInputs& inputs);
};
