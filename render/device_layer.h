#pragma once
#include <cstdint>

#include "render/device/device.h"
#include "render/device/device_constants.h"
#include "render/device/device_state.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/raster.h"
#include "render/device/render_states.h"
#include "render/device/shader_program.h"
#include "render/device/state_blocks.h"
#include "render/device/vertex_descriptor.h"

// The two device services the drawing paths share: texture-and-sampler binding through the
// graphics state cache, and the upload of one program constant.

// Does nothing when the stage already holds this raster, sampler state and caller tag; otherwise
// binds the texture, applies the sampler state (in full when the stage had none) and sets the
// sRGB read (the raster's sRGB flag while sRGB reads are on). A pass that needs a rebind after
// changing the sRGB switch gives another tag.
void SetTextureAndSampler(const SamplerState* sampler, const KoRaster* raster, uint32_t stage, uint8_t tag);

// A constant upload: a word the upload does not read, then the packed handle (from the low byte
// up: start register, register set 0 bool / 1 integer / 2 float, program kind 0 vertex / 1 pixel,
// register count). Uploads that many registers from the start of the device scratch block.
struct ShaderConstantRecord
{
    uint32_t unused;
    uint32_t handle;
};
void SetShaderConstantsOnDevice(const ShaderConstantRecord& record);
