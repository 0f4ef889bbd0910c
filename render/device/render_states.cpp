/*
 * Turns descriptions into fixed render-state records and reports the memory each record needs.
 * Each Initialize fills storage supplied by the caller, writes the marker last and returns the
 * same pointer; switches that a record keeps are reduced to 0 or 1. Nothing is allocated, so a
 * record can be rebuilt in place.
 */
#include "render/device/render_states.h"

#include <cstring>

#include "render/device/device_constants.h"

SamplerState* SamplerState::Initialize(SamplerState* r, const SamplerStateDescription& d)
{
    // Fills addressU to mipLodBias in one copy, so those nine fields must stay in the order of
    // words.
    std::memcpy(r, d.words, sizeof d.words);
    r->borderColour = d.whiteBorder != 0 ? 0xFFFFFFFFu : 0;
    r->zero = 0;
    r->marker = 1;
    return r;
}

void SamplerState::GetResourceDescriptor(ko::core::MemoryRequirements* out)
{
    SetMainRequirement(out, sizeof(SamplerState), 4);
}

BlendState* BlendState::Initialize(BlendState* r, const BlendStateDescription& d)
{
    // Disabled blending wins over separate alpha. Without separate alpha the low half serves both,
    // so 0xFFFF0625 becomes 0x06250625.
    if (!d.blendingEnabled)
        r->blend = kBlendWordDisabled;
    else if (!d.separateAlphaEnabled)
        r->blend = (d.blend & 0xFFFFu) | (d.blend & 0xFFFFu) << 16;
    else
        r->blend = d.blend;
    for (int i = 0; i < 4; ++i)
        r->writeMasks[i] = d.writeMasks[i];
    r->blendFactor = d.blendFactor;
    r->blendingEnabled = d.blendingEnabled ? 1 : 0;
    r->separateAlphaEnabled = d.separateAlphaEnabled ? 1 : 0;
    r->alphaTestEnabled = d.alphaTestEnabled ? 1 : 0;
    r->alphaFunction = d.alphaFunction;
    r->alphaReference = d.alphaReference;
    r->marker = 1;
    return r;
}

void BlendState::GetResourceDescriptor(ko::core::MemoryRequirements* out)
{
    SetMainRequirement(out, sizeof(BlendState), 4);
}

DepthStencilState* DepthStencilState::Initialize(DepthStencilState* r, const DepthStencilStateDescription& d)
{
    // The twelve words land in zFunc to stencilWriteMask; the switches after them are widened from
    // bytes one by one.
    std::memcpy(r, d.words, sizeof d.words);
    r->zEnable = d.zEnable ? 1 : 0;
    r->zWriteEnable = d.zWriteEnable ? 1 : 0;
    r->stencilEnable = d.stencilEnable ? 1 : 0;
    r->twoSidedStencil = d.twoSidedStencil ? 1 : 0;
    r->marker = 1;
    return r;
}

void DepthStencilState::GetResourceDescriptor(ko::core::MemoryRequirements* out)
{
    SetMainRequirement(out, sizeof(DepthStencilState), 4);
}

RasterizerState* RasterizerState::Initialize(RasterizerState* r, const RasterizerStateDescription& d)
{
    r->fillMode = d.fillMode;
    uint32_t cull = d.cullMode;
    // A non-zero flip swaps cull modes 2 and 3 and leaves other values alone. The record also
    // keeps flip, though cullMode already includes its effect.
    if (d.flip != 0)
        cull = cull == 2 ? 3 : cull == 3 ? 2 : cull;
    r->cullMode = cull;
    r->depthBias = d.depthBias;
    r->slopeScaleBias = d.slopeScaleBias;
    r->multisampleMask = d.multisampleMask;
    r->scissorTest = d.scissorTest ? 1 : 0;
    r->multisampleAntialias = d.multisampleAntialias ? 1 : 0;
    r->zero = 0;
    r->antialiasedLines = d.antialiasedLines ? 1 : 0;
    r->flip = d.flip;
    r->marker = 1;
    return r;
}

void RasterizerState::GetResourceDescriptor(ko::core::MemoryRequirements* out)
{
    SetMainRequirement(out, sizeof(RasterizerState), 4);
}

SurfaceSet* SurfaceSet::Initialize(SurfaceSet* r, const SurfaceSetDescription& d)
{
    // Stores 32-bit addresses, so the targets must stay in place for as long as the record is
    // used.
    for (int i = 0; i < 4; ++i)
        r->colour[i] = d.colour[i];
    r->depth = d.depth;
    r->marker = 1;
    return r;
}

void SurfaceSet::GetResourceDescriptor(ko::core::MemoryRequirements* out)
{
    SetMainRequirement(out, sizeof(SurfaceSet), 4);
}
