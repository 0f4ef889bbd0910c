#pragma once
#include <cstdint>

#include "core/memory/memory_requirements.h"
#include "render/device/render_target_set.h"
#include "render/device/shader_program.h"

class CoreAllocator;
struct PresentSettings;
struct SamplerState;

// The graphics module's off-screen targets: one table of 69 render target sets, created at
// start-up and after every device reset and released before it, and the fourteen full-screen
// program slots beside it. The passes bind targets by entry.

constexpr uint32_t kRenderTargetEntries = 69;
constexpr uint32_t kFullScreenProgramSlots = 14;
constexpr uint32_t kFullScreenProgramVariants = 3;

// Entry numbers the passes name.
enum RenderTargetEntry : uint32_t
{
    kTargetMainScene = 0,
    kTargetGBuffer = 1,
    kTargetShadowAtlas = 3,
    kTargetSingleCascadeShadow = 4,
    kTargetPhotoLarge = 15,
    kTargetPhotoSmall = 16,
    kTargetRearViewMirror = 58,
    kTargetInsetView = 62,
    // The two headlight targets the headlight light is drawn and blurred in (half of D).
    kTargetHeadlightFirst = 20,
    kTargetHeadlightSecond = 21,
    // The second output: the lit scene with its headlights, copied at half size for the effects
    // that read the picture behind them.
    kTargetSecondOutput = 22,
    // The exposure measurement chain: 64, 16, 4, 1 texels of R32F, then two 1 x 1 of
    // A16B16G16R16F.
    kTargetLuminanceFirst = 24,
    kTargetLuminanceCount = 6,
    // The post-processing chain's own targets: the bloom level at a quarter of the scene, the
    // half-size downsample (also the depth-of-field result), the two depth-of-field blur targets
    // at half size, the quarter-size downsample, then bloom levels 1 (an eighth) and 2 (a
    // sixteenth), each with its blur scratch.
    kTargetPostFxBloom = 38,
    kTargetPostFxHalf = 39,
    kTargetPostFxDofA = 40,
    kTargetPostFxDofB = 41,
    kTargetPostFxQuarter = 42,
    kTargetPostFxLevel1 = 43,
    kTargetPostFxLevel1Scratch = 44,
    kTargetPostFxLevel2 = 45,
    kTargetPostFxLevel2Scratch = 46,
};

// What the sizes and formats depend on.
struct RenderTargetInputs
{
    uint32_t renderWidth;
    uint32_t renderHeight;
    uint32_t maxTextureSize;
    int32_t shadowMapLevel;
    uint32_t depthTextureFormat; // the hardware depth-texture format, or 0 for none
    uint32_t shadowDepthFormat;
    uint32_t nullTargetFormat; // the device's colour-less target format, or 0 for none
};

struct RenderTargetEntryDescription
{
    uint32_t entry;
    RenderTargetSetDescription set;
    // Entries whose first colour target or depth this one shares (-1: none).
    int32_t shareColour;
    int32_t shareDepth;
};

// What the targets are made for: the settings' ShadowMapLevel (1 without settings) and the largest
// texture side (the capabilities' limit, else the device's).
int32_t ConfiguredShadowMapLevel();
uint32_t ConfiguredMaxTextureSize();

// The shadow atlas size of a ShadowMapLevel, with the fallback when it exceeds the device's
// largest texture.
void ShadowAtlasSize(int32_t shadowMapLevel, uint32_t maxTextureSize, uint32_t* width, uint32_t* height);

// Every entry of the table, in creation order (sources before the entries that share them).
// Answers the count written (at most `capacity`).
uint32_t DescribeRenderTargets(const RenderTargetInputs& inputs, RenderTargetEntryDescription* out,
                               uint32_t capacity);

struct FullScreenProgramDefinition
{
    uint8_t pixel;
    // Assembly text (platform/shader_assembler.h) naming the slot's constants and samplers.
    const char* source;
};
// Slot 1-14.
const FullScreenProgramDefinition& FullScreenProgram(uint32_t slot);

struct RenderTargetTable
{
    uint32_t renderWidth;
    uint32_t renderHeight;
    uint32_t mode;
    RenderTargetSet* entries[kRenderTargetEntries];
    // The allocator's blocks behind each entry's record (none for a low static record) and the
    // allocator that gave them.
    ko::core::MemoryBlocks targetBlocks[kRenderTargetEntries];
    CoreAllocator* targetAllocator;
    int32_t shareColour[kRenderTargetEntries];
    int32_t shareDepth[kRenderTargetEntries];
    // Slot s at index s - 1; null when it could not be made.
    ShaderProgram* programs[kFullScreenProgramSlots];
    ko::core::MemoryBlocks programBlocks[kFullScreenProgramSlots];
    // gFaceAndLod of slots 10 and 12.
    ShaderConstantLocation faceAndLod[2];
    uint8_t faceAndLodFound[2];
    SamplerState* pointSampler;
    SamplerState* linearSampler;
    ko::core::MemoryBlocks samplerBlocks[2];
    // Objects that could not be made since start-up; each is reported once.
    uint32_t failures;
    uint8_t targetReported[kRenderTargetEntries];
    uint8_t programReported[kFullScreenProgramSlots];
    uint8_t samplerReported[2];
    uint8_t deviceReported;

    // The entry's set when it holds surfaces, else null (a pass then skips its work).
    RenderTargetSet* Entry(uint32_t entry) const;
    // Colour attachment `index` of an entry, or null.
    const KoRaster* Texture(uint32_t entry, uint32_t index = 0) const;
};

// The one table (its sets lie below 2 GiB: the allocator's when it hands them low, else static).
RenderTargetTable& GetRenderTargetTable();

// Fills the table: targets from the render size (settings words 5 and 6), then the programs
// (pixel programs in the variant of GetDepthTextureVariant), then the point and linear sampler
// states. What cannot be made stays null and is reported once.
void CreateTargetsAndPrograms(RenderTargetTable& table, const PresentSettings& settings,
                              CoreAllocator* allocator, uint8_t flag);
void ReleaseRenderTargets(RenderTargetTable& table);
// An empty target record from the allocator (tag "RenderTargetSet"). A set's
// rasters go into 32-bit texture slots, so a record the allocator hands above the low limit
// goes back and entry e's low static record serves instead. Null without an allocator.
RenderTargetSet* CreateTargetRecord(CoreAllocator* allocator, uint32_t entry, ko::core::MemoryBlocks& blocks);
// Releases every entry's surfaces and gives its record back; the entries are empty afterwards.
void ReleaseTargetRecords(RenderTargetTable& table);
// Every present entry again, the entries without a shared colour target first.
void RecreateRenderTargets(RenderTargetTable& table);
void ReleaseFullScreenPrograms(RenderTargetTable& table, CoreAllocator* allocator);
