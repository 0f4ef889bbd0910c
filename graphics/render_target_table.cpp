#include "graphics/render_target_table.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "app/platform/config_file.h"
#include "core/memory/allocator.h"
#include "graphics/low_record_allocation.h"
#include "platform/debug_output.h"
#include "platform/virtual_memory.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/embedded_programs.h"
#include "render/device/render_states.h"

namespace
{
// The low records that serve when the allocator hands a target record above the low limit.
RenderTargetSet g_lowTargetSets[kRenderTargetEntries];
RenderTargetTable g_targetTable;
// Where the table's two sampler states go when the allocator hands a record above 2 GiB: the
// sampler slots hold 32-bit addresses, and static storage lies low as the target sets do.
SamplerState g_lowSamplers[2];

constexpr const char* kProgramTag = "FullScreenProgram";
constexpr const char* kSamplerTag = "FullScreenSampler";
constexpr const char* kTargetTag = "RenderTargetSet";

void DescribeTargetRecord(ko::core::MemoryRequirements* requirements)
{
    requirements->Set(uint32_t(sizeof(RenderTargetSet)), uint32_t(alignof(RenderTargetSet)));
}

// ---- descriptions

struct Builder
{
    RenderTargetEntryDescription* out;
    uint32_t capacity;
    uint32_t count = 0;

    RenderTargetEntryDescription& Add(uint32_t entry, uint32_t w, uint32_t h)
    {
        static RenderTargetEntryDescription spare;
        RenderTargetEntryDescription& d = count < capacity ? out[count] : spare;
        ++count;
        d = {};
        d.entry = entry;
        d.set.width = std::max(1u, w);
        d.set.height = std::max(1u, h);
        d.set.levels = 1;
        d.set.layout = kTargetFlat;
        d.shareColour = -1;
        d.shareDepth = -1;
        return d;
    }
    RenderTargetEntryDescription& Colour(uint32_t entry, uint32_t w, uint32_t h,
                                         uint32_t format = kFormatA8R8G8B8)
    {
        RenderTargetEntryDescription& d = Add(entry, w, h);
        d.set.colour[0] = {1, 1, format};
        return d;
    }
};

RenderTargetAttachmentDesc DepthTexture(const RenderTargetInputs& in)
{
    // Without a hardware depth-texture format the depth is a plain D24S8 surface.
    return in.depthTextureFormat != 0 ? RenderTargetAttachmentDesc{1, 1, in.depthTextureFormat}
                                      : RenderTargetAttachmentDesc{1, 0, kFormatD24S8};
}

// ---- programs

// Every full-screen vertex program reads the quad drawer's position and texture coordinate and
// places the quad as the 2D programs do: position.xy = gOffsetXYZ.xy + gRightUp.xy * x +
// gRightUp.zw * y, z from gOffsetXYZ (w = 1 is each program's own).
#define DOV_SCREEN_INPUTS                                                                                    \
    "dcl_position v0\n"                                                                                      \
    "dcl_texcoord v1\n"                                                                                      \
    "dcl_position o0\n"
#define DOV_SCREEN_POSITION                                                                                  \
    "mad r0.xy, c1, v0.x, c0\n"                                                                              \
    "mad o0.xy, c1.zw, v0.y, r0\n"                                                                           \
    "mov o0.z, c0.z\n"

// Slot 1: the copy's quad with its texture coordinate.
const char kCopyVertex[] = "vs_3_0\n"
                           ".constant gOffsetXYZ float4 c0 1\n"
                           ".constant gRightUp float4 c1 1\n"
                           "def c2, 1, 0, 0, 0\n"
                           DOV_SCREEN_INPUTS "dcl_texcoord o1.xy\n" DOV_SCREEN_POSITION "mov o0.w, c2.x\n"
                           "mov o1.xy, v1\n";

// Slots 2, 3 and 4: the source texel as it stands.
const char kCopyPixel[] = "ps_3_0\n"
                          ".constant DiffuseSampler sampler s0 1\n"
                          "dcl_texcoord v0.xy\n"
                          "dcl_2d s0\n"
                          "texld r0, v0, s0\n"
                          "mov oC0, r0\n";

// Slots 5 and 7: the base's and the overlay's coordinates, each scaled and offset (gUVScales.xy and
// gUVOffsets.xy for the base, .zw for the overlay).
const char kUvVertex[] = "vs_3_0\n"
                         ".constant gOffsetXYZ float4 c0 1\n"
                         ".constant gRightUp float4 c1 1\n"
                         ".constant gUVOffsets float4 c2 1\n"
                         ".constant gUVScales float4 c3 1\n"
                         "def c4, 1, 0, 0, 0\n" DOV_SCREEN_INPUTS "dcl_texcoord o1.xy\n"
                         "dcl_texcoord1 o2.xy\n" DOV_SCREEN_POSITION "mov o0.w, c4.x\n"
                         "mad o1.xy, v1, c3, c2\n"
                         "mad o2.xy, v1, c3.zw, c2.zw\n";

// Slots 6 and 8: the overlay over the base, by the overlay's alpha.
const char kOverlayPixel[] = "ps_3_0\n"
                             ".constant BaseSampler sampler s0 1\n"
                             ".constant OverlaySampler sampler s1 1\n"
                             "dcl_texcoord v0.xy\n"
                             "dcl_texcoord1 v1.xy\n"
                             "dcl_2d s0\n"
                             "dcl_2d s1\n"
                             "texld r0, v0, s0\n"
                             "texld r1, v1, s1\n"
                             "lrp r2, r1.w, r1, r0\n"
                             "mov oC0, r2\n";

// Slot 9: nothing of the frame draws with it; a copy of the base.
const char kOverlayDepthPixel[] = "ps_3_0\n"
                                  ".constant BaseSampler sampler s0 1\n"
                                  ".constant OverlaySampler sampler s1 1\n"
                                  ".constant DepthSampler sampler s2 1\n"
                                  "dcl_texcoord v0.xy\n"
                                  "dcl_2d s0\n"
                                  "texld r0, v0, s0\n"
                                  "mov oC0, r0\n";

// Slots 10 and 12: the cube direction through the vertex's point of face gFaceAndLod.x (0 to 5:
// +x, -x, +y, -y, +z, -z) with the level to read, gFaceAndLod.w, in its fourth component. The
// face's (s, t) run from -1 to 1, t downwards, as the cube's faces are laid out.
const char kFaceVertex[] = "vs_3_0\n"
                           ".constant gOffsetXYZ float4 c0 1\n"
                           ".constant gRightUp float4 c1 1\n"
                           ".constant gColourShift float4 c2 1\n"
                           ".constant gColourScale float4 c3 1\n"
                           ".constant gFaceAndLod float4 c4 1\n"
                           "def c5, 1, 0, 2, -1\n"
                           "def c6, 0, 1, 2, 3\n"
                           "def c7, 4, 5, 0, 0\n"
                           DOV_SCREEN_INPUTS "dcl_texcoord o1\n" DOV_SCREEN_POSITION "mov o0.w, c5.x\n"
                           "mad r1.xy, v1, c5.z, c5.w\n"
                           "mov r2.xyz, c5.y\n"
                           "if_eq c4.x, c6.x\n"
                           "mov r2.x, c5.x\n"
                           "mov r2.y, -r1.y\n"
                           "mov r2.z, -r1.x\n"
                           "endif\n"
                           "if_eq c4.x, c6.y\n"
                           "mov r2.x, -c5.x\n"
                           "mov r2.y, -r1.y\n"
                           "mov r2.z, r1.x\n"
                           "endif\n"
                           "if_eq c4.x, c6.z\n"
                           "mov r2.x, r1.x\n"
                           "mov r2.y, c5.x\n"
                           "mov r2.z, r1.y\n"
                           "endif\n"
                           "if_eq c4.x, c6.w\n"
                           "mov r2.x, r1.x\n"
                           "mov r2.y, -c5.x\n"
                           "mov r2.z, -r1.y\n"
                           "endif\n"
                           "if_eq c4.x, c7.x\n"
                           "mov r2.x, r1.x\n"
                           "mov r2.y, -r1.y\n"
                           "mov r2.z, c5.x\n"
                           "endif\n"
                           "if_eq c4.x, c7.y\n"
                           "mov r2.x, -r1.x\n"
                           "mov r2.y, -r1.y\n"
                           "mov r2.z, -c5.x\n"
                           "endif\n"
                           "mov o1.xyz, r2\n"
                           "mov o1.w, c4.w\n";
#undef DOV_SCREEN_INPUTS
#undef DOV_SCREEN_POSITION

// Slot 11: the cube at the direction and level the vertex program gives (the mip filter reads the
// level above the one it draws).
const char kCubeDiffusePixel[] = "ps_3_0\n"
                                 ".constant DiffuseSampler sampler s0 1\n"
                                 "dcl_texcoord v0\n"
                                 "dcl_cube s0\n"
                                 "texldl r0, v0, s0\n"
                                 "mov oC0, r0\n";

// Slots 13 and 14: the same from the face draw's cube.
const char kCubePixel[] = "ps_3_0\n"
                          ".constant CubeMapSampler sampler s0 1\n"
                          "dcl_texcoord v0\n"
                          "dcl_cube s0\n"
                          "texldl r0, v0, s0\n"
                          "mov oC0, r0\n";

const FullScreenProgramDefinition kPrograms[kFullScreenProgramSlots] = {
    {0, kCopyVertex},        {1, kCopyPixel},  {1, kCopyPixel},        {1, kCopyPixel},
    {0, kUvVertex},          {1, kOverlayPixel}, {0, kUvVertex},       {1, kOverlayPixel},
    {1, kOverlayDepthPixel}, {0, kFaceVertex}, {1, kCubeDiffusePixel}, {0, kFaceVertex},
    {1, kCubePixel},         {1, kCubePixel},
};

// Built on first use and kept for the run: every (slot, variant) once.
const std::vector<uint32_t>& ProgramTokens(uint32_t slot, uint32_t variant)
{
    return EmbeddedProgramTokens(kPrograms[slot - 1].source, variant);
}

void Report(uint8_t& reported, uint32_t& failures, const char* what, uint32_t number)
{
    ++failures;
    if (reported)
        return;
    reported = 1;
    char text[96];
    std::snprintf(text, sizeof text, "Graphics: could not create %s %u\n", what, number);
    platform::DebugOutput(text);
}

SamplerState* CreateSampler(CoreAllocator* allocator, ko::core::MemoryBlocks& blocks,
                            const uint32_t (&words)[9], SamplerState& lowRecord)
{
    SamplerState* record =
        AllocateLowRecord(allocator, SamplerState::GetResourceDescriptor, blocks, kSamplerTag, lowRecord);
    if (record == nullptr)
        return nullptr;
    SamplerStateDescription d{};
    std::copy(std::begin(words), std::end(words), d.words);
    d.whiteBorder = 0;
    return SamplerState::Initialize(record, d);
}

void CreateEntry(RenderTargetTable& table, uint32_t e)
{
    RenderTargetSet& set = *table.entries[e];
    RenderTargetSetDescription d = set.description;
    d.shareColour = table.shareColour[e] >= 0 ? table.entries[table.shareColour[e]] : nullptr;
    d.shareDepth = table.shareDepth[e] >= 0 ? table.entries[table.shareDepth[e]] : nullptr;
    if (!set.Create(d))
        Report(table.targetReported[e], table.failures, "render target", e);
}
} // namespace

int32_t ConfiguredShadowMapLevel()
{
    return gGpuCapabilities.config != nullptr ? gGpuCapabilities.config->shadowMapLevel : 1;
}

uint32_t ConfiguredMaxTextureSize()
{
    if (gGpuCapabilities.maxTextureSize != 0)
        return gGpuCapabilities.maxTextureSize;
    return gDeviceInfo != nullptr ? gDeviceInfo->caps.maxTextureWidth : 0;
}

void ShadowAtlasSize(int32_t level, uint32_t maxTextureSize, uint32_t* width, uint32_t* height)
{
    const uint32_t w = level == 0 ? 2 : level == 2 ? 1024 : level == 3 ? 2048 : 512;
    uint32_t h = 3 * w;
    uint32_t outW = w;
    // 0: the device's limit is not known yet.
    if (maxTextureSize != 0 && (outW > maxTextureSize || h > maxTextureSize))
    {
        outW = w == 2048 ? 3072 : 512;
        h = w == 2048 ? 1024 : 1536;
    }
    *width = outW;
    *height = h;
}

uint32_t DescribeRenderTargets(const RenderTargetInputs& in, RenderTargetEntryDescription* out,
                               uint32_t capacity)
{
    Builder b{out, capacity};
    const uint32_t w = in.renderWidth, h = in.renderHeight;
    const bool small = w <= 1024;

    RenderTargetEntryDescription& gbuffer = b.Add(kTargetGBuffer, w, h);
    gbuffer.set.colour[0] = {1, 1, kFormatA8R8G8B8};
    gbuffer.set.colour[1] = {1, 1, kFormatA8R8G8B8};
    gbuffer.set.colour[2] = {1, 1, kFormatA8R8G8B8};
    gbuffer.set.colour[3] = {1, 1, kFormatR32F};
    gbuffer.set.depth = DepthTexture(in);

    uint32_t sw = 0, sh = 0;
    ShadowAtlasSize(in.shadowMapLevel, in.maxTextureSize, &sw, &sh);
    // The shadow maps are depth alone. A device keeps its first colour target bound when a set
    // names none, so a pass into a map would draw only where that target overlaps it (on a
    // 1280x720 screen, a third of the atlas and none of its other two cascades) and into that
    // target's colours: where the device offers a colour-less format, the maps take one.
    const RenderTargetAttachmentDesc colourless{uint8_t(in.nullTargetFormat != 0 ? 1 : 0), 0, in.nullTargetFormat};
    RenderTargetEntryDescription& atlas = b.Add(kTargetShadowAtlas, sw, sh / 3);
    atlas.set.layout = kTargetStrip;
    atlas.set.faces = 3;
    atlas.set.colour[0] = colourless;
    atlas.set.depth = {1, 1, in.shadowDepthFormat};

    RenderTargetEntryDescription& single = b.Add(kTargetSingleCascadeShadow, 256, 256);
    single.set.colour[0] = colourless;
    single.set.depth = {1, 1, in.shadowDepthFormat};

    RenderTargetEntryDescription& e5 =
        b.Colour(5, small ? 128 : 256, small ? 128 : 256, kFormatA16B16G16R16F);
    e5.set.levels = small ? 8 : 9;
    e5.set.depth = {1, 0, kFormatD24S8};
    // The environment cube the faces are copied into and the sky-only cube the sky's faces are
    // drawn into: the frame binds them face by face and the materials read them as cubes.
    b.Colour(6, small ? 64 : 128, small ? 64 : 128).set.layout = kTargetCube;
    b.Colour(7, small ? 16 : 32, small ? 16 : 32).set.layout = kTargetCube;
    // The two irradiance cubes the environment fills on the processor, one a frame in turn: 16
    // texels a side at most.
    b.Colour(8, 16, 16).set.layout = kTargetCube;
    b.Colour(9, 16, 16).set.layout = kTargetCube;

    b.Colour(kTargetPhotoLarge, 1280, 720).set.systemMemoryCopy = 1;
    b.Colour(kTargetPhotoSmall, 640, 360).set.systemMemoryCopy = 1;
    b.Colour(17, w / 2, h / 2);
    b.Colour(19, w / 4, h / 4);
    b.Colour(53, w >> 4, h >> 4);
    b.Colour(54, w >> 4, h >> 4);
    b.Colour(55, w >> 6, h >> 6);
    b.Colour(56, w >> 6, h >> 6);
    for (uint32_t e = 20; e <= 22; ++e)
        b.Colour(e, std::max(w, 640u) / 2, std::max(h, 360u) / 2);
    b.Colour(23, std::max(w, 320u) / 4, std::max(h, 180u) / 4);
    b.Colour(49, w / 2, h / 2).set.depth = DepthTexture(in);
    b.Colour(51, w / 4, h / 4).set.depth = DepthTexture(in);
    b.Colour(57, 16, 16);
    b.Colour(kTargetRearViewMirror, 512, 128).set.depth = DepthTexture(in);
    RenderTargetEntryDescription& inset = b.Colour(kTargetInsetView, w / 2, h / 2);
    inset.set.layout = kTargetStrip;
    inset.set.faces = 3;
    inset.set.depth = DepthTexture(in);
    b.Colour(64, w / 2, h / 2);
    b.Colour(65, w / 4, h / 4);
    b.Colour(kTargetPostFxBloom, w / 4, h / 4);
    b.Colour(kTargetPostFxHalf, w / 2, h / 2);
    b.Colour(kTargetPostFxDofA, w / 2, h / 2);
    b.Colour(kTargetPostFxDofB, w / 2, h / 2);
    b.Colour(kTargetPostFxQuarter, w / 4, h / 4);
    b.Colour(kTargetPostFxLevel1, w / 8, h / 8);
    b.Colour(kTargetPostFxLevel1Scratch, w / 8, h / 8);
    b.Colour(kTargetPostFxLevel2, w / 16, h / 16);
    b.Colour(kTargetPostFxLevel2Scratch, w / 16, h / 16);
    const uint32_t luminance[kTargetLuminanceCount] = {64, 16, 4, 1, 1, 1};
    for (uint32_t i = 0; i < kTargetLuminanceCount; ++i)
        b.Colour(kTargetLuminanceFirst + i, luminance[i], luminance[i],
                 i < 4 ? kFormatR32F : kFormatA16B16G16R16F);

    // The entries that share a source's surfaces come after every source.
    RenderTargetEntryDescription& main = b.Add(kTargetMainScene, w, h);
    main.set.colour[0] = {1, 1, kFormatA8R8G8B8};
    main.set.depth = DepthTexture(in);
    main.shareColour = kTargetGBuffer;
    main.shareDepth = kTargetGBuffer;
    RenderTargetEntryDescription& e14 = b.Colour(14, w, h);
    e14.shareColour = kTargetGBuffer; // the main target's colour is the G-buffer's first
    e14.set.depth = DepthTexture(in);
    b.Colour(18, w / 2, h / 2).shareColour = 17;
    RenderTargetEntryDescription& e63 = b.Colour(63, w, h, kFormatA16B16G16R16F);
    e63.set.depth = {1, 0, kFormatD24S8};
    e63.shareDepth = kTargetGBuffer;
    return std::min(b.count, capacity);
}

const FullScreenProgramDefinition& FullScreenProgram(uint32_t slot)
{
    return kPrograms[std::clamp<uint32_t>(slot, 1, kFullScreenProgramSlots) - 1];
}

RenderTargetSet* RenderTargetTable::Entry(uint32_t entry) const
{
    if (entry >= kRenderTargetEntries || entries[entry] == nullptr || !entries[entry]->created)
        return nullptr;
    return entries[entry];
}

const KoRaster* RenderTargetTable::Texture(uint32_t entry, uint32_t index) const
{
    const RenderTargetSet* set = Entry(entry);
    return set != nullptr ? set->Texture(index) : nullptr;
}

RenderTargetTable& GetRenderTargetTable()
{
    return g_targetTable;
}

void CreateTargetsAndPrograms(RenderTargetTable& table, const PresentSettings& settings,
                              CoreAllocator* allocator, uint8_t flag)
{
    (void)flag;
    table.renderWidth = settings.windowWidth;
    table.renderHeight = settings.windowHeight;
    table.mode = 2;
    ReleaseTargetRecords(table);
    table.targetAllocator = allocator;
    if (GetGraphicsDevice() == nullptr)
    {
        // Nothing can be made; one report instead of one per object.
        Report(table.deviceReported, table.failures, "targets and programs without a device", 0);
        return;
    }

    RenderTargetInputs in{};
    in.renderWidth = table.renderWidth;
    in.renderHeight = table.renderHeight;
    in.maxTextureSize = ConfiguredMaxTextureSize();
    in.shadowMapLevel = ConfiguredShadowMapLevel();
    in.depthTextureFormat = gGpuCapabilities.depthTextureFormat;
    in.shadowDepthFormat =
        gGpuCapabilities.shadowDepthFormat != 0 ? gGpuCapabilities.shadowDepthFormat : kFormatD24S8;
    in.nullTargetFormat = gGpuCapabilities.nullTargetFormat;
    RenderTargetEntryDescription descriptions[kRenderTargetEntries];
    const uint32_t count = DescribeRenderTargets(in, descriptions, kRenderTargetEntries);
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t e = descriptions[i].entry;
        RenderTargetSet* record = CreateTargetRecord(allocator, e, table.targetBlocks[e]);
        if (record == nullptr)
        {
            Report(table.targetReported[e], table.failures, "render target record", e);
            continue;
        }
        table.entries[e] = record;
        table.shareColour[e] = descriptions[i].shareColour;
        table.shareDepth[e] = descriptions[i].shareDepth;
        record->description = descriptions[i].set;
        CreateEntry(table, e);
    }

    const uint32_t variant = GetDepthTextureVariant();
    for (uint32_t slot = 1; slot <= kFullScreenProgramSlots; ++slot)
    {
        const uint32_t i = slot - 1;
        const FullScreenProgramDefinition& d = kPrograms[i];
        const std::vector<uint32_t>& tokens = ProgramTokens(slot, d.pixel ? variant : 0);
        ShaderProgram* program =
            CreateEmbeddedProgram(tokens, d.pixel != 0, allocator, &table.programBlocks[i], kProgramTag);
        table.programs[i] = program;
        if (program == nullptr)
        {
            Report(table.programReported[i], table.failures, "full-screen program", slot);
        }
        if (slot == 10 || slot == 12)
        {
            const uint32_t k = slot == 10 ? 0 : 1;
            table.faceAndLod[k] = {};
            table.faceAndLodFound[k] =
                program != nullptr && program->FindConstant("gFaceAndLod", &table.faceAndLod[k]);
        }
    }

    const uint32_t point[9] = {3, 3, 1, 1, 1, 1, 0, 1, 0};
    const uint32_t linear[9] = {3, 3, 1, 2, 2, 1, 0, 1, 0};
    table.pointSampler = CreateSampler(allocator, table.samplerBlocks[0], point, g_lowSamplers[0]);
    if (table.pointSampler == nullptr)
        Report(table.samplerReported[0], table.failures, "sampler state", 0);
    table.linearSampler = CreateSampler(allocator, table.samplerBlocks[1], linear, g_lowSamplers[1]);
    if (table.linearSampler == nullptr)
        Report(table.samplerReported[1], table.failures, "sampler state", 1);
}

void ReleaseRenderTargets(RenderTargetTable& table)
{
    // Sharing entries first, so no entry is left pointing at released surfaces while bound.
    for (uint32_t pass = 0; pass < 2; ++pass)
        for (uint32_t e = 0; e < kRenderTargetEntries; ++e)
        {
            const bool sharing = table.shareColour[e] >= 0 || table.shareDepth[e] >= 0;
            if (table.entries[e] != nullptr && sharing == (pass == 0))
                table.entries[e]->Release();
        }
}

RenderTargetSet* CreateTargetRecord(CoreAllocator* allocator, uint32_t entry, ko::core::MemoryBlocks& blocks)
{
    if (entry >= kRenderTargetEntries)
        return nullptr;
    RenderTargetSet* record =
        AllocateLowRecord(allocator, DescribeTargetRecord, blocks, kTargetTag, g_lowTargetSets[entry]);
    if (record != nullptr)
        new (record) RenderTargetSet();
    return record;
}

void ReleaseTargetRecords(RenderTargetTable& table)
{
    ReleaseRenderTargets(table);
    for (uint32_t e = 0; e < kRenderTargetEntries; ++e)
    {
        FreeLowRecord(table.targetAllocator, table.entries[e], table.targetBlocks[e]);
        table.shareColour[e] = table.shareDepth[e] = -1;
    }
    table.targetAllocator = nullptr;
}

void RecreateRenderTargets(RenderTargetTable& table)
{
    for (uint32_t pass = 0; pass < 2; ++pass)
        for (uint32_t e = 0; e < kRenderTargetEntries; ++e)
        {
            const bool sharing = table.shareColour[e] >= 0 || table.shareDepth[e] >= 0;
            if (table.entries[e] != nullptr && sharing == (pass == 1))
                CreateEntry(table, e);
        }
}

void ReleaseFullScreenPrograms(RenderTargetTable& table, CoreAllocator* allocator)
{
    for (uint32_t i = 0; i < kFullScreenProgramSlots; ++i)
    {
        ReleaseEmbeddedProgram(&table.programs[i], allocator, &table.programBlocks[i]);
    }
    table.faceAndLodFound[0] = table.faceAndLodFound[1] = 0;
    FreeLowRecord(allocator, table.pointSampler, table.samplerBlocks[0]);
    FreeLowRecord(allocator, table.linearSampler, table.samplerBlocks[1]);
}
