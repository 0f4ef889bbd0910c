/*
 * Sends blend, depth-stencil, rasterizer and sampler blocks to the device, keeping a shadow of the
 * values last sent so that an unchanged state costs no call. A full apply sends a whole block and
 * refreshes its shadow; a normal one compares and sends the differences. The by-id functions sit
 * on top and also skip a block whose id was the last applied. This works as long as states covered
 * by a shadow are changed through these functions. The rest is presets, the scene reset, indexed
 * drawing, present timing and texture memory readings.
 */
#include "render/device/state_blocks.h"
#include "core/time/clocks.h"

#include <cstring>

#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/graphics_state_cache.h"

// Read while a blend block is being applied, so a change reaches the device with the next apply
// that is not skipped.
uint8_t AlphaWriteOff = 0;
// Takes effect in the same way, with the next rasterizer apply.
uint8_t SwapCullDirection = 0;
uint8_t TextureSrgbRead = 1;

// Null until BuildPresetStateBlocks fills in pointers to the static blocks below; the same goes
// for the next two arrays.
BlendState* BlendPresets[kBlendPresetCount] = {};
DepthStencilState* DepthStencilPresets[kDepthPresetCount] = {};
RasterizerState* RasterizerPresets[kRasterPresetCount] = {};

namespace
{
StateBlockShadows g_shadows = {};
uint32_t g_textureMemoryStart = 0;
uint32_t g_textureMemoryCurrent = 0;

BlendState g_blendPresets[kBlendPresetCount];
DepthStencilState g_depthPresets[kDepthPresetCount];
RasterizerState g_rasterPresets[kRasterPresetCount];

// Writes one state when it differs from its shadow (or always when forced), keeping the shadow.
void Write(platform::GraphicsDevice* d, uint32_t& shadow, uint32_t state, uint32_t value, bool full)
{
    // The shadow holds what was last sent, so callers pass values that have already been through
    // Mask or Cull.
    if (!full && shadow == value)
        return;
    shadow = value;
    d->SetRenderState(state, value);
}

uint32_t Cull(uint32_t mode)
{
    if (!SwapCullDirection)
        return mode;
    // With the swap on, 2 becomes 3 and 3 becomes 2; any other mode, such as 1, passes unchanged.
    return mode == 2 ? 3 : mode == 3 ? 2 : mode;
}

uint32_t Mask(uint32_t mask)
{
    // Clears bit 3 and leaves the rest: 15 becomes 7.
    return AlphaWriteOff ? mask & ~8u : mask;
}
} // namespace

StateBlockShadows& GetStateBlockShadows()
{
    return g_shadows;
}

void InvalidateStateBlockShadows()
{
    // The shadow values stay. Clearing the flags lets ApplyById choose a full apply, provided the
    // cache holds no current block either. Sampler records have their own valid marks and are not
    // touched.
    g_shadows.blendKnown = g_shadows.depthStencilKnown = g_shadows.rasterizerKnown = 0;
}

void BlendState::Apply(const BlendState* b, bool full)
{
    platform::GraphicsDevice* d = GetGraphicsDevice();
    if (d == nullptr || b == nullptr)
        return;
    uint32_t* s = g_shadows.blend;
    g_shadows.blendKnown = 1;
    const uint32_t w = b->blend;
    // Masked up front, so that device and shadow get the same values.
    const uint32_t masks[4] = {Mask(b->writeMasks[0]), Mask(b->writeMasks[1]), Mask(b->writeMasks[2]),
                               Mask(b->writeMasks[3])};
    // Each half of the word packs the source in 5 bits, the operation in 3 and the destination in
    // 8; the upper half is for alpha. A low half of 0x625 unpacks to source 5, operation 1 and
    // destination 6.
    const uint32_t src = w & 0x1F, op = (w >> 5) & 7, dst = (w >> 8) & 0xFF;
    const uint32_t srcA = (w >> 16) & 0x1F, opA = (w >> 21) & 7, dstA = (w >> 24) & 0xFF;
    if (full)
    {
        d->SetRenderState(kRsAlphaBlendEnable, b->blendingEnabled);
        d->SetRenderState(kRsSrcBlend, src);
        d->SetRenderState(kRsDestBlend, dst);
        d->SetRenderState(kRsBlendOp, op);
        d->SetRenderState(kRsSrcBlendAlpha, srcA);
        d->SetRenderState(kRsDestBlendAlpha, dstA);
        d->SetRenderState(kRsBlendOpAlpha, opA);
        d->SetRenderState(kRsSeparateAlphaBlendEnable, b->separateAlphaEnabled);
        d->SetRenderState(kRsColorWriteEnable, masks[0]);
        d->SetRenderState(kRsColorWriteEnable1, masks[1]);
        d->SetRenderState(kRsColorWriteEnable2, masks[2]);
        d->SetRenderState(kRsColorWriteEnable3, masks[3]);
        d->SetRenderState(kRsBlendFactor, b->blendFactor);
        d->SetRenderState(kRsAlphaTestEnable, b->alphaTestEnabled);
        d->SetRenderState(kRsAlphaRef, b->alphaReference);
        d->SetRenderState(kRsAlphaFunc, b->alphaFunction);
        std::memcpy(s, b, 11 * sizeof(uint32_t));
        // The copy above brought in the block's own masks. The masked ones go over them, or a
        // later normal apply would compare with values the device never got.
        std::memcpy(s + 1, masks, sizeof masks);
        return;
    }
    // Six states share this one word, so a change in any of its fields sends all six.
    if (s[0] != w)
    {
        s[0] = w;
        d->SetRenderState(kRsSrcBlend, src);
        d->SetRenderState(kRsDestBlend, dst);
        d->SetRenderState(kRsBlendOp, op);
        d->SetRenderState(kRsSrcBlendAlpha, srcA);
        d->SetRenderState(kRsDestBlendAlpha, dstA);
        d->SetRenderState(kRsBlendOpAlpha, opA);
    }
    static const uint32_t maskStates[4] = {kRsColorWriteEnable, kRsColorWriteEnable1, kRsColorWriteEnable2,
                                           kRsColorWriteEnable3};
    for (int i = 0; i < 4; ++i)
        Write(d, s[1 + i], maskStates[i], masks[i], false);
    Write(d, s[5], kRsBlendFactor, b->blendFactor, false);
    Write(d, s[6], kRsAlphaBlendEnable, b->blendingEnabled, false);
    Write(d, s[7], kRsSeparateAlphaBlendEnable, b->separateAlphaEnabled, false);
    Write(d, s[8], kRsAlphaTestEnable, b->alphaTestEnabled, false);
    Write(d, s[9], kRsAlphaFunc, b->alphaFunction, false);
    Write(d, s[10], kRsAlphaRef, b->alphaReference, false);
}

void DepthStencilState::Apply(const DepthStencilState* b, bool full)
{
    platform::GraphicsDevice* d = GetGraphicsDevice();
    if (d == nullptr || b == nullptr)
        return;
    uint32_t* s = g_shadows.depthStencil;
    g_shadows.depthStencilKnown = 1;
    // The block is read as 16 words, so the order of its fields has to match the table below; the
    // shadow uses the same order.
    const uint32_t* w = reinterpret_cast<const uint32_t*>(b);
    // Render state of each word, in word order.
    static const uint32_t states[16] = {
        kRsZFunc,          kRsStencilFail,    kRsStencilZFail,    kRsStencilPass,
        kRsStencilFunc,    kRsCcwStencilFail, kRsCcwStencilZFail, kRsCcwStencilPass,
        kRsCcwStencilFunc, kRsStencilRef,     kRsStencilMask,     kRsStencilWriteMask,
        kRsZEnable,        kRsZWriteEnable,   kRsStencilEnable,   kRsTwoSidedStencilMode};
    if (full)
    {
        // Sending order, as indices into the table above: depth first, then the stencil switches,
        // the two stencil faces, and the reference and masks they share. Each index from 0 to 15
        // appears once, so no state is left out.
        static const uint8_t order[16] = {12, 13, 0, 14, 15, 4, 1, 2, 3, 8, 5, 6, 7, 9, 10, 11};
        for (uint8_t i : order)
            d->SetRenderState(states[i], w[i]);
        std::memcpy(s, w, 16 * sizeof(uint32_t));
        return;
    }
    for (int i = 0; i < 16; ++i)
        Write(d, s[i], states[i], w[i], false);
}

void RasterizerState::Apply(const RasterizerState* b, bool full)
{
    platform::GraphicsDevice* d = GetGraphicsDevice();
    if (d == nullptr || b == nullptr)
        return;
    uint32_t* s = g_shadows.rasterizer;
    g_shadows.rasterizerKnown = 1;
    const uint32_t cull = Cull(b->cullMode);
    if (full)
    {
        d->SetRenderState(kRsCullMode, cull);
        d->SetRenderState(kRsFillMode, b->fillMode);
        d->SetRenderState(kRsScissorTestEnable, b->scissorTest);
        d->SetRenderState(kRsSlopeScaleDepthBias, b->slopeScaleBias);
        d->SetRenderState(kRsDepthBias, b->depthBias);
        d->SetRenderState(kRsMultisampleAntialias, b->multisampleAntialias);
        d->SetRenderState(kRsMultisampleMask, b->multisampleMask);
        d->SetRenderState(kRsAntialiasedLineEnable, b->antialiasedLines);
        std::memcpy(s, b, 9 * sizeof(uint32_t));
        // Keeps the cull mode as sent. With the swap on, a block's 2 is sent and stored as 3; once
        // the swap is off, the next normal apply compares 3 with 2 and sends 2.
        s[1] = cull;
        return;
    }
    Write(d, s[0], kRsFillMode, b->fillMode, false);
    Write(d, s[1], kRsCullMode, cull, false);
    Write(d, s[2], kRsDepthBias, b->depthBias, false);
    Write(d, s[3], kRsSlopeScaleDepthBias, b->slopeScaleBias, false);
    Write(d, s[4], kRsMultisampleMask, b->multisampleMask, false);
    Write(d, s[5], kRsScissorTestEnable, b->scissorTest, false);
    Write(d, s[6], kRsMultisampleAntialias, b->multisampleAntialias, false);
    s[7] = b->zero; // remembered, never sent
    Write(d, s[8], kRsAntialiasedLineEnable, b->antialiasedLines, false);
}

SamplerStateCacheRecord* SamplerCacheRecord(uint32_t stage)
{
    if (stage < kPixelSamplerRecords)
        return &g_shadows.samplers[stage];
    // Vertex samplers are numbered from kVertexTextureSampler0 and stored right behind the pixel
    // ones: the second is at kPixelSamplerRecords + 1. A stage in neither range has no record, and
    // SamplerState::Apply ignores it.
    if (stage >= kVertexTextureSampler0 && stage < kVertexTextureSampler0 + kVertexSamplerRecords)
        return &g_shadows.samplers[kPixelSamplerRecords + (stage - kVertexTextureSampler0)];
    return nullptr;
}

void SamplerState::Apply(const SamplerState* r, uint32_t stage, bool full)
{
    platform::GraphicsDevice* d = GetGraphicsDevice();
    SamplerStateCacheRecord* record = SamplerCacheRecord(stage);
    if (d == nullptr || r == nullptr || record == nullptr)
        return;
    uint32_t* s = record->states;
    const uint32_t* w = reinterpret_cast<const uint32_t*>(r);
    static const uint32_t states[10] = {
        kSampAddressU,  kSampAddressV,    kSampAddressW,      kSampMagFilter,     kSampMinFilter,
        kSampMipFilter, kSampMaxMipLevel, kSampMaxAnisotropy, kSampMipMapLodBias, kSampBorderColor};
    // The first apply on a sampler writes everything.
    full = full || record->valid == 0;
    record->valid = 1;
    if (full)
        std::memcpy(s, w, 11 * sizeof(uint32_t));
    // Ten of the eleven words are sampler states; the last is stored on a full apply and not sent.
    for (int i = 0; i < 10; ++i)
    {
        if (!full && s[i] == w[i])
            continue;
        s[i] = w[i];
        d->SetSamplerState(stage, states[i], w[i]);
    }
    // Sent on each apply without a comparison, because this state has no word in the block or the
    // shadow.
    d->SetSamplerState(stage, kSampSrgbTexture, 0);
}

namespace
{
// Direct applies (the cached setters) and id applies share the current-block and last-id words
// of the state cache: a direct apply clears the id, an id apply forgets the block. The apply is
// full only while nothing of the kind was applied since the cache's reset.
template <class Block>
void ApplyById(const Block* block, uint32_t id, uint8_t locked, const Block*& current, uint32_t& lastId,
               uint8_t known)
{
    // Leaves the last id alone as well, so after unlocking it still names the block that was
    // really applied.
    if (locked)
        return;
    // Id 0 never counts as a repeat, so such a block goes through Apply each time; the shadows
    // still hold back states that have not changed.
    if (id != 0 && id == lastId)
        return;
    // Either sign of an earlier apply is enough to compare against the shadow. With neither, its
    // contents say nothing about the device, so everything is sent.
    const bool full = known == 0 && current == nullptr;
    Block::Apply(block, full);
    lastId = id;
    current = nullptr;
}
} // namespace

void ApplyBlendStateById(const BlendState* block, uint32_t id)
{
    GraphicsStateCache& cache = GetGraphicsStateCache();
    // The two cache words go by reference, so ApplyById updates the shared cache itself; the lock
    // and the known flag are passed as they stand at the call.
    ApplyById(block, id, BlendLocked, cache.currentBlend, cache.lastBlendId, g_shadows.blendKnown);
}

void ApplyDepthStencilStateById(const DepthStencilState* block, uint32_t id)
{
    GraphicsStateCache& cache = GetGraphicsStateCache();
    ApplyById(block, id, DepthStencilLocked, cache.currentDepthStencil, cache.lastDepthStencilId,
              g_shadows.depthStencilKnown);
}

void ApplyRasterizerStateById(const RasterizerState* block, uint32_t id)
{
    GraphicsStateCache& cache = GetGraphicsStateCache();
    ApplyById(block, id, RasterizerLocked, cache.currentRasterizer, cache.lastRasterizerId,
              g_shadows.rasterizerKnown);
}

void ResetStateBlocks(bool beginScene)
{
    ResetTextureStages();
    GraphicsStateCache& cache = GetGraphicsStateCache();
    // A lock left over from the scene before would make the by-id applies of its kind do nothing.
    BlendLocked = DepthStencilLocked = RasterizerLocked = 0;
    cache.depthStencilOverrideActive = 0;
    cache.flag5 = 0;
    // These switches send nothing by themselves; Cull and Mask read them when a block is next
    // applied. The shadows keep what was really sent, so that apply finds and sends whatever comes
    // out differently.
    SwapCullDirection = 0;
    AlphaWriteOff = 0;
    TextureSrgbRead = 1;
    if (beginScene)
        BeginScene();
    else
        EndScene();
}

void BuildPresetStateBlocks()
{
    struct BlendRow
    {
        bool on;
        uint32_t src, dst, op, masks;
        bool alphaTest;
    };
    // A row's position is its preset index, so reordering rows changes what users of BlendPresets
    // get.
    static const BlendRow blends[kBlendPresetCount] = {
        {false, 0, 0, 0, 15, false}, {true, 5, 6, 1, 15, false},  {true, 5, 2, 1, 15, false},
        {true, 2, 6, 1, 15, false},  {true, 5, 2, 2, 15, false},  {true, 2, 2, 1, 15, false},
        {true, 5, 2, 1, 7, false},   {true, 10, 2, 1, 15, false}, {false, 0, 0, 0, 0, false},
        {false, 0, 0, 0, 0, true},
    };
    for (uint32_t i = 0; i < kBlendPresetCount; ++i)
    {
        const BlendRow& r = blends[i];
        BlendStateDescription d{};
        // Packed in the layout BlendState::Apply takes apart. The upper, alpha half stays 0.
        d.blend = r.src | r.op << 5 | r.dst << 8;
        d.writeMasks[0] = r.masks;
        // The row's mask is for target 0; targets 1 to 3 keep 15 even in rows where target 0
        // writes nothing.
        d.writeMasks[1] = d.writeMasks[2] = d.writeMasks[3] = 15;
        d.alphaFunction = r.alphaTest ? 5 : 8;
        d.alphaReference = r.alphaTest ? 128 : 0;
        d.blendFactor = 0xFFFFFFFFu;
        d.blendingEnabled = r.on;
        d.alphaTestEnabled = r.alphaTest;
        BlendPresets[i] = BlendState::Initialize(&g_blendPresets[i], d);
    }
    struct DepthRow
    {
        bool test, write;
        uint32_t func;
    };
    static const DepthRow depths[kDepthPresetCount] = {
        {true, true, 4}, {false, false, 8}, {true, false, 4}, {true, true, 8}, {true, true, 7}};
    for (uint32_t i = 0; i < kDepthPresetCount; ++i)
    {
        DepthStencilStateDescription d{};
        // This comparison and the two depth switches vary by row. The other words are the same in
        // each preset, and whatever is not set here stays 0 from the initialiser.
        d.words[0] = depths[i].func;
        d.words[1] = d.words[2] = d.words[3] = 1;
        d.words[4] = 8;
        d.words[5] = d.words[6] = d.words[7] = 1;
        d.words[8] = 8;
        d.words[9] = 0;
        d.words[10] = d.words[11] = 0xFFFFFFFFu;
        d.zEnable = depths[i].test;
        d.zWriteEnable = depths[i].write;
        DepthStencilPresets[i] = DepthStencilState::Initialize(&g_depthPresets[i], d);
    }
    // Each pair is the fill mode, then the cull mode before any swap; RasterizerState::Apply swaps
    // it on the way to the device.
    static const uint32_t rasters[kRasterPresetCount][2] = {{3, 2}, {3, 3}, {3, 1}, {2, 1}};
    for (uint32_t i = 0; i < kRasterPresetCount; ++i)
    {
        RasterizerStateDescription d{};
        d.fillMode = rasters[i][0];
        d.cullMode = rasters[i][1];
        d.multisampleMask = 0xFFFFFFFFu;
        // Scissoring is on in each preset, so drawing is cut to the device's scissor rectangle,
        // and code that moves the viewport has to keep that rectangle in step.
        d.scissorTest = 1;
        d.multisampleAntialias = 1;
        RasterizerPresets[i] = RasterizerState::Initialize(&g_rasterPresets[i], d);
    }
}

int32_t DrawIndexedRange(uint32_t primitiveType, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                         uint32_t startIndex, uint32_t primitiveCount)
{
    // Comes before the draw, so that stream sources still pending reach the device ahead of the
    // call that reads them.
    FlushStreamSources(0, 0);
    platform::GraphicsDevice* d = GetGraphicsDevice();
    if (d == nullptr)
        return kDeviceInvalidCall;
    return d->DrawIndexedPrimitive(primitiveType, baseVertex, minIndex, vertexCount, startIndex,
                                   primitiveCount);
}

namespace
{
// Running total over all presents; nothing here resets it.
int64_t g_presentTicks = 0;
}

int32_t PresentFrame()
{
    platform::GraphicsDevice* d = GetGraphicsDevice();
    if (d == nullptr)
        return kDeviceInvalidCall;
    const int64_t start = ReadPerformanceCounter();
    const int32_t result = d->Present();
    // The time of a failed present counts too. The sum is in counter ticks, so it takes the
    // counter's frequency to turn it into seconds.
    g_presentTicks += ReadPerformanceCounter() - start;
    return result;
}

int64_t PresentCounterTicks()
{
    // The difference between two readings is the time spent in the presents between them.
    return g_presentTicks;
}

// The reading at creation becomes the baseline as well; later ones move just the current value.
void QueryTextureMemory(bool atCreation)
{
    platform::GraphicsDevice* d = GetGraphicsDevice();
    if (d == nullptr)
        return;
    g_textureMemoryCurrent = d->GetAvailableTextureMem();
    if (atCreation)
        g_textureMemoryStart = g_textureMemoryCurrent;
}

uint32_t UsedTextureMemory()
{
    // Goes by the latest query and asks the device nothing: a baseline of 512 MB and a last
    // reading of 400 MB give 112 MB. Before the first query both are 0, and so is the result.
    return g_textureMemoryStart - g_textureMemoryCurrent;
}

void VertexDescriptor::Apply() const
{
    DeviceStreamState& streams = GetDeviceStreamState();
    // Strides go into the stream state before the descriptor is bound. Elements on the same stream
    // write the same slot, so the last one's stride stands; stream numbers past the table are
    // passed over.
    for (uint32_t i = 0; i < elementCount; ++i)
        if (Elements()[i].stream < kVertexStreams)
            streams.streamStride[Elements()[i].stream] = Elements()[i].stride;
    BindVertexDescriptor(this);
    // Remembered by address, so the descriptor has to stay in place while it is the current one.
    GetGraphicsStateCache().currentVertexDescriptor = this;
}
