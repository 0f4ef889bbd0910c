/*
 * Names the numbers the renderer hands to the graphics device: formats, render states, sampler
 * states, clear flags, result codes and lock flags. The numbered values follow Direct3D 9, so they
 * are a fixed interface: renumbering one would select a different state on the device and misread
 * stored data. The results and lock flags are plain aliases of the platform constants and follow
 * them.
 */
#pragma once
#include <cstdint>

#include "platform/software_graphics.h"

// Formats, render states and sampler states in the numbering the device and the data use.

constexpr uint32_t kFormatA8R8G8B8 = 21;
constexpr uint32_t kFormatX8R8G8B8 = 22;
constexpr uint32_t kFormatR5G6B5 = 23;
constexpr uint32_t kFormatG16R16 = 34;
constexpr uint32_t kFormatA2R10G10B10 = 35;
constexpr uint32_t kFormatA16B16G16R16 = 36;
constexpr uint32_t kFormatD32 = 71;
constexpr uint32_t kFormatD24S8 = 75;
constexpr uint32_t kFormatD24X8 = 77;
constexpr uint32_t kFormatD24FS8 = 83;
// An index takes two bytes in the first format and four in the second, so six indices need 12 or
// 24 bytes.
constexpr uint32_t kFormatIndex16 = 101;
constexpr uint32_t kFormatIndex32 = 102;
constexpr uint32_t kFormatG16R16F = 112;
constexpr uint32_t kFormatA16B16G16R16F = 113;
constexpr uint32_t kFormatR32F = 114;
constexpr uint32_t kFormatG32R32F = 115;
// From here on a format is four characters packed into one 32-bit value, which keeps it far above
// the small enumerated numbers, so both kinds share one uint32_t.
constexpr uint32_t kFormatDxt1 = platform::FourCC('D', 'X', 'T', '1');
constexpr uint32_t kFormatDxt2 = platform::FourCC('D', 'X', 'T', '2');
constexpr uint32_t kFormatDxt3 = platform::FourCC('D', 'X', 'T', '3');
constexpr uint32_t kFormatDxt4 = platform::FourCC('D', 'X', 'T', '4');
constexpr uint32_t kFormatDxt5 = platform::FourCC('D', 'X', 'T', '5');
constexpr uint32_t kFormatIntz = platform::FourCC('I', 'N', 'T', 'Z');
constexpr uint32_t kFormatRawz = platform::FourCC('R', 'A', 'W', 'Z');
constexpr uint32_t kFormatDf16 = platform::FourCC('D', 'F', '1', '6');
constexpr uint32_t kFormatDf24 = platform::FourCC('D', 'F', '2', '4');
constexpr uint32_t kFormatNull = platform::FourCC('N', 'U', 'L', 'L');
constexpr uint32_t kFormatAtoc = platform::FourCC('A', 'T', 'O', 'C');

// Render states.
constexpr uint32_t kRsZEnable = 7;
constexpr uint32_t kRsFillMode = 8;
constexpr uint32_t kRsZWriteEnable = 14;
constexpr uint32_t kRsAlphaTestEnable = 15;
constexpr uint32_t kRsSrcBlend = 19;
constexpr uint32_t kRsDestBlend = 20;
constexpr uint32_t kRsCullMode = 22;
constexpr uint32_t kRsZFunc = 23;
constexpr uint32_t kRsAlphaRef = 24;
constexpr uint32_t kRsAlphaFunc = 25;
constexpr uint32_t kRsAlphaBlendEnable = 27;
constexpr uint32_t kRsFogEnable = 28;
constexpr uint32_t kRsStencilEnable = 52;
constexpr uint32_t kRsStencilFail = 53;
constexpr uint32_t kRsStencilZFail = 54;
constexpr uint32_t kRsStencilPass = 55;
constexpr uint32_t kRsStencilFunc = 56;
constexpr uint32_t kRsStencilRef = 57;
constexpr uint32_t kRsStencilMask = 58;
constexpr uint32_t kRsStencilWriteMask = 59;
constexpr uint32_t kRsMultisampleAntialias = 161;
constexpr uint32_t kRsMultisampleMask = 162;
// Holds the write mask of target 0. Those of targets 1 to 3 are 190 to 192, so a mask's state
// number cannot be computed as 168 plus the target index.
constexpr uint32_t kRsColorWriteEnable = 168;
constexpr uint32_t kRsBlendOp = 171;
constexpr uint32_t kRsScissorTestEnable = 174;
constexpr uint32_t kRsSlopeScaleDepthBias = 175;
constexpr uint32_t kRsAntialiasedLineEnable = 176;
constexpr uint32_t kRsTwoSidedStencilMode = 185;
// With two-sided mode on, 186 to 189 govern counter-clockwise faces and 53 to 56 the clockwise
// ones. Reference and masks (57 to 59) are shared by both.
constexpr uint32_t kRsCcwStencilFail = 186;
constexpr uint32_t kRsCcwStencilZFail = 187;
constexpr uint32_t kRsCcwStencilPass = 188;
constexpr uint32_t kRsCcwStencilFunc = 189;
constexpr uint32_t kRsColorWriteEnable1 = 190;
constexpr uint32_t kRsColorWriteEnable2 = 191;
constexpr uint32_t kRsColorWriteEnable3 = 192;
constexpr uint32_t kRsBlendFactor = 193;
constexpr uint32_t kRsSrgbWriteEnable = 194;
constexpr uint32_t kRsDepthBias = 195;
constexpr uint32_t kRsSeparateAlphaBlendEnable = 206;
// These three take effect only while state 206 is on; otherwise alpha blends with the same factors
// and operation as colour.
constexpr uint32_t kRsSrcBlendAlpha = 207;
constexpr uint32_t kRsDestBlendAlpha = 208;
constexpr uint32_t kRsBlendOpAlpha = 209;

// Sampler states.
constexpr uint32_t kSampAddressU = 1;
constexpr uint32_t kSampAddressV = 2;
constexpr uint32_t kSampAddressW = 3;
constexpr uint32_t kSampBorderColor = 4;
constexpr uint32_t kSampMagFilter = 5;
constexpr uint32_t kSampMinFilter = 6;
constexpr uint32_t kSampMipFilter = 7;
constexpr uint32_t kSampMipMapLodBias = 8;
constexpr uint32_t kSampMaxMipLevel = 9;
constexpr uint32_t kSampMaxAnisotropy = 10;
constexpr uint32_t kSampSrgbTexture = 11;

// Clear flags are bits and can be combined: 3 clears colour and depth, 6 clears depth and stencil.
constexpr uint32_t kClearTarget = 1;
constexpr uint32_t kClearZBuffer = 2;
constexpr uint32_t kClearStencil = 4;

// Result codes under the names the renderer's callers use.
constexpr int32_t kDeviceOk = platform::kGraphicsOk;
constexpr int32_t kDeviceFalse = platform::kGraphicsFalse;
// Lost means the device cannot be reset yet; not reset means it has come back and waits for a
// Reset.
constexpr int32_t kDeviceLost = platform::kGraphicsDeviceLost;
constexpr int32_t kDeviceNotReset = platform::kGraphicsDeviceNotReset;
constexpr int32_t kDeviceNotAvailable = platform::kGraphicsNotAvailable;
constexpr int32_t kDeviceInvalidCall = platform::kGraphicsInvalidCall;
// No-overwrite promises that data already used by issued draws stays untouched; discard gives up
// the old contents of the buffer.
constexpr uint32_t kLockNoOverwrite = platform::kLockNoOverwrite;
constexpr uint32_t kLockDiscard = platform::kLockDiscard;

// Fills pair 0 of a memory requirement and leaves the other kinds empty.
#include "core/memory/memory_requirements.h"
// An empty kind is size 0 with alignment 1, the neutral alignment, rather than alignment 0. A size
// of 48 and alignment of 16 give {48, 16} followed by three {0, 1} pairs. The whole structure is
// overwritten.
inline void SetMainRequirement(ko::core::MemoryRequirements* out, uint32_t size, uint32_t alignment)
{
    *out = ko::core::MemoryRequirements{{{size, alignment}, {0, 1}, {0, 1}, {0, 1}}};
}
