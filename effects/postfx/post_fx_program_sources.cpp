/*
 * Builds shader model 3 assembly as text, one string per program, for the bloom, depth-of-field
 * and composite passes. Simple programs are nearly fixed text; the others are joined from shared
 * fragments, with flags that switch declarations and the instructions using them together. A
 * vertex and a pixel program meet through their texcoord outputs and inputs, so the two composite
 * builders must be given the same permutation bits. Constant and sampler registers are fixed
 * numbers in the text, which the code setting them has to match. No state is kept between calls.
 */
#include "effects/postfx/post_fx_program_sources.h"

namespace
{
// Position passed on with w = 1 (c-register `one` holds 1 in its x).
const char kPassPosition[] = "dcl_position v0\n"
                             "dcl_texcoord v1\n"
                             "dcl_position o0\n"
                             "mov o0.xyz, v0\n";

std::string Line(const std::string& text)
{
    return text + "\n";
}

// d = round(255 w)/256 + round(255 x)/65536 + round(255 y)/16777216 of the sample in `sample`,
// left in `out`.x; `scratch` is clobbered. c-registers: `k` holds (255, 0.5, ...), `scales` the
// three divisors.
std::string DecodeDepthBytes(const std::string& out, const std::string& sample, const std::string& scratch,
                             const char* k, const char* scales)
{
    // Adding 0.5 and taking off the fraction rounds each channel back to a whole byte before
    // weighting, so a small float error in the top byte cannot swamp the lower ones. The .wxyy
    // swizzle puts alpha first as the top byte: alpha 128/255 becomes 128 and contributes 128/256
    // = 0.5. `out` may be the same register as `sample`, which is read only by the first
    // instruction, but `scratch` must differ from `out`.
    return Line("mad " + out + ".xyz, " + sample + ".wxyy, " + k + ".x, " + k + ".y") +
           Line("frc " + scratch + ".xyz, " + out) + Line("add " + out + ".xyz, " + out + ", -" + scratch) +
           Line("dp3 " + out + ".x, " + out + ", " + scales);
}
} // namespace

std::string PassThroughVertexSource()
{
    // kPassPosition writes only o0.xyz, so each vertex program has to set o0.w itself from a
    // register holding 1.
    return std::string("vs_3_0\n"
                       "def c0, 1, 0, 0, 0\n") +
           kPassPosition +
           "dcl_texcoord o1.xy\n"
           "mov o0.w, c0.x\n"
           "mov o1.xy, v1\n";
}

// The pixel program averages each pair, so its single sample lands at (u - 1/w, v - 1/h): the mean
// of u - 1.5/w and u - 0.5/w is u - 1/w.
std::string BloomDownsampleVertexSource()
{
    // (u - 1.5/w, u - 0.5/w, v - 1.5/h, v - 0.5/h) from kInvWidthHeight = (1/w, 1/h, ...).
    return std::string("vs_3_0\n"
                       ".constant kInvWidthHeight float4 c0 1\n"
                       "def c1, 1.5, 0.5, 1, 0\n") +
           kPassPosition +
           "dcl_texcoord o1\n"
           "mov o0.w, c1.z\n"
           "mad o1.x, c0.x, -c1.x, v1.x\n"
           "mad o1.y, c0.x, -c1.y, v1.x\n"
           "mad o1.z, c0.y, -c1.x, v1.y\n"
           "mad o1.w, c0.y, -c1.y, v1.y\n";
}

std::string BloomDownsamplePixelSource()
{
    // One bilinear sample at the mean of the four coordinates; the mask in alpha, channels below
    // kBlurControl.w cut to 0.
    return "ps_3_0\n"
           ".constant kBlurControl float4 c0 1\n"
           ".constant SamplerSource sampler s0 1\n"
           "def c1, 0.299, 0.587, 0.114, 0.5\n"
           "def c2, 1, 0, 0, 0\n"
           "dcl_texcoord v0\n"
           "dcl_2d s0\n"
           "add r0.x, v0.x, v0.y\n"
           "add r0.y, v0.z, v0.w\n"
           "mul r0.xy, r0, c1.w\n"
           "texld r1, r0, s0\n"
           "dp3 r2.x, r1, c1\n"
           "rsq r2.y, c0.y\n"
           "rcp r2.y, r2.y\n"
           "mul r2.x, r2.x, r2.y\n"
           "mul_sat r2.x, r2.x, c0.x\n"
           "lrp oC0.w, r2.x, c2.x, c0.z\n"
           "add r3.xyz, r1, -c0.w\n"
           "cmp oC0.xyz, r3, r1, c2.y\n";
}

std::string BloomThresholdPixelSource()
{
    // mad_sat makes the weight a ramp rather than a step: with gain 2.5 and bias 1.25, luminance
    // 0.5 gives 0 and 0.9 gives 1. Alpha bypasses the weight, so a mask stored there survives the
    // pass.
    return "ps_3_0\n"
           ".constant kThreshold float4 c0 1\n"
           ".constant SamplerSource sampler s0 1\n"
           "def c1, 0.299, 0.587, 0.114, 0\n"
           "dcl_texcoord v0.xy\n"
           "dcl_2d s0\n"
           "texld r0, v0, s0\n"
           "dp3 r1.x, r0, c1\n"
           "mad_sat r1.x, r1.x, c0.x, -c0.y\n"
           "mul oC0.xyz, r0, r1.x\n"
           "mov oC0.w, r0.w\n";
}

// kScale.x is the step on whichever axis is chosen, so it must be 1/width for the horizontal pass
// and 1/height for the vertical one to move a whole texel. The other component is written as 0 to
// keep the taps on one line.
std::string BloomBlurVertexSource(bool horizontal)
{
    // o1: the texture coordinate; o2: one texel step along the blur's axis.
    return std::string("vs_3_0\n"
                       ".constant kScale float4 c0 1\n"
                       "def c1, 1, 0, 0, 0\n") +
           kPassPosition +
           "dcl_texcoord o1.xy\n"
           "dcl_texcoord1 o2.xy\n"
           "mov o0.w, c1.x\n"
           "mov o1.xy, v1\n" +
           (horizontal ? "mov o2.x, c0.x\nmov o2.y, c1.y\n" : "mov o2.x, c1.y\nmov o2.y, c0.x\n");
}

std::string BloomBlurPixelSource(bool add)
{
    // Gaussian of sigma 2 texels: offsets 0, +-1 .. +-4.
    std::string s = "ps_3_0\n";
    // c0 and s1 are inputs of the adding program alone; the plain blur needs neither to be set.
    if (add)
        s += ".constant kColorAddWeight float4 c0 1\n";
    s += ".constant SamplerSource sampler s0 1\n";
    if (add)
        s += ".constant SamplerAdd sampler s1 1\n";
    s += "def c1, 0.2041637, 0.180173814, 0.12383154, 0.0662822425\n"
         "def c2, 0.0276305508, 1, 2, 3\n"
         "def c3, 4, 0, 0, 0\n"
         "dcl_texcoord v0.xy\n"
         "dcl_texcoord1 v1.xy\n"
         "dcl_2d s0\n";
    if (add)
        s += "dcl_2d s1\n";
    s += "texld r0, v0, s0\n"
         "mul r0, r0, c1.x\n";
    // The two tables run in parallel: entry k is the distance k + 1 and its weight. c2 mixes both
    // kinds, with the last weight in x and the distances 1, 2 and 3 in y, z and w.
    const char* steps[4] = {"c2.y", "c2.z", "c2.w", "c3.x"};
    const char* weights[4] = {"c1.y", "c1.z", "c1.w", "c2.x"};
    // The kernel is symmetric, so the two taps at each distance are summed first and weighted
    // once. The centre weight plus twice the other four comes to 1, which keeps a flat area at its
    // brightness.
    for (int k = 0; k < 4; ++k)
    {
        s += Line(std::string("mad r1.xy, v1, ") + steps[k] + ", v0");
        s += "texld r2, r1, s0\n";
        s += Line(std::string("mad r1.xy, v1, -") + steps[k] + ", v0");
        s += "texld r3, r1, s0\n"
             "add r2, r2, r3\n";
        s += Line(std::string("mad r0, r2, ") + weights[k] + ", r0");
    }
    if (!add)
        return s + "mov oC0, r0\n";
    // rgb x (colour x weight) + the lower level x its weight; the blurred mask stays in alpha.
    return s + "texld r4, v0, s1\n"
               "mul r5.xyz, r0, c0\n"
               "mad oC0.xyz, r4, c0.w, r5\n"
               "mov oC0.w, r0.w\n";
}

std::string DepthOfFieldDownsamplePixelSource()
{
    // Four taps a fixed 1/1280 and 1/720 apart; each weighs its blur size
    // b = 0.99 |max(K4 d + K5, -0.3)| + 0.01.
    std::string s = "ps_3_0\n"
                    ".constant g_DOF_True_K4K5 float4 c0 1\n"
                    ".constant ColourSampler sampler s0 1\n"
                    ".constant DepthSampler sampler s1 1\n"
                    "def c1, 0, 0, 0.00078125, 0\n"
                    "def c2, 0, 0.0013888889, 0.00078125, 0.0013888889\n"
                    "def c3, 255, 0.5, -0.3, 0.25\n"
                    "def c4, 0.00390625, 0.0000152587890625, 0.000000059604644775390625, 0\n"
                    "def c5, 0.99, 0.01, 0, 0\n"
                    "dcl_texcoord v0.xy\n"
                    "dcl_2d s0\n"
                    "dcl_2d s1\n"
                    "mov r5, c5.z\n"
                    "mov r6.x, c5.z\n";
    // The taps form a 2 x 2 block starting at the pixel's own coordinate: (0, 0), (1/1280, 0), (0,
    // 1/720) and (1/1280, 1/720).
    const char* offsets[4] = {"c1.xy", "c1.zw", "c2.xy", "c2.zw"};
    for (int i = 0; i < 4; ++i)
    {
        s += Line(std::string("add r0.xy, v0, ") + offsets[i]);
        s += "texld r1, r0, s0\n"
             "texld r2, r0, s1\n";
        // Leaves the depth in r3.x, where the next lines turn it into the blur size. With K4 = 2
        // and K5 = -1, a depth of 0.75 gives 0.5 and a weight of 0.505, while depth 0 gives -1,
        // limited to -0.3, and a weight of 0.307.
        s += DecodeDepthBytes("r3", "r2", "r4", "c3", "c4");
        s += "mad r3.x, r3.x, c0.x, c0.y\n"
             "max r3.x, r3.x, c3.z\n"
             "mad r3.x, r3_abs.x, c5.x, c5.y\n"
             "mad r5, r1, r3.x, r5\n"
             "add r6.x, r6.x, r3.x\n";
    }
    // Each weight is at least 0.01, so the sum is at least 0.04 and the reciprocal stays finite.
    // Alpha takes the mean of the four weights, which carries the blur size on with the colour.
    return s + "rcp r6.y, r6.x\n"
               "mul oC0.xyz, r5, r6.y\n"
               "mul oC0.w, r6.x, c3.w\n";
}

namespace
{
// One direction of four taps from uv + (sx, sy) by (dx, dy): weight saturate(10 (alpha - k/4)),
// the weighted mean left in `out`.xyz. Temporaries r10 to r13.
std::string DirectionalTaps(const std::string& out, const char* offsets, const char* sampler)
{
    // The first tap is already displaced by offsets.xy; offsets.zw is then added between taps.
    // `out` must lie outside r10 to r13, and c1 and c2 must hold the values that
    // DepthOfFieldBlurPixelSource defines.
    std::string s = Line(std::string("add r10.xy, v0, ") + offsets + ".xy");
    s += Line("mov " + out + ", c1.z");
    s += "mov r13.x, c1.z\n";
    for (int k = 0; k < 4; ++k)
    {
        s += Line(std::string("texld r11, r10, ") + sampler);
        // The thresholds are 0, 0.25, 0.5 and 0.75, so farther taps count only where their own
        // alpha is larger. If all four taps have alpha 0.55, the weights are 1, 1, 0.5 and 0.
        s += Line("add r12.x, r11.w, -" + std::string(k == 0 ? "c1.z" : k == 1 ? "c1.y" : k == 2 ? "c1.w" : "c2.x"));
        s += "mul_sat r12.x, r12.x, c1.x\n";
        s += Line("mad " + out + ".xyz, r11, r12.x, " + out);
        s += "add r13.x, r13.x, r12.x\n";
        s += Line(std::string("add r10.xy, r10, ") + offsets + ".zw");
    }
    // The sum must be above 0 here. An alpha of 0.01, the least that
    // DepthOfFieldDownsamplePixelSource writes, still gives the first tap a weight of 0.1.
    s += "rcp r13.x, r13.x\n";
    s += Line("mul " + out + ".xyz, " + out + ", r13.x");
    return s;
}
} // namespace

std::string DepthOfFieldBlurPixelSource(bool threeDirections)
{
    std::string s = "ps_3_0\n"
                    ".constant UVOffsetDiff1 float4 c3 1\n";
    if (threeDirections)
        s += ".constant UVOffsetDiff2 float4 c4 1\n"
             ".constant UVOffsetDiff3 float4 c5 1\n";
    s += ".constant ColourSampler sampler s0 1\n";
    if (threeDirections)
        s += ".constant ColourSampler2 sampler s1 1\n";
    // DirectionalTaps names these registers directly: the gain of 10 in c1.x, the thresholds in
    // c1.zyw and c2.x, and the zero in c1.z. Changing the layout means changing both places.
    s += "def c1, 10, 0.25, 0, 0.5\n"
         "def c2, 0.75, 1, 2, 0\n"
         "dcl_texcoord v0.xy\n"
         "dcl_2d s0\n";
    if (threeDirections)
        s += "dcl_2d s1\n";
    // A single direction passes on the centre texel's alpha instead of a blurred one, so a
    // following pass can still read the blur size from it. In the three-direction form below, a is
    // the centre alpha of s0 and b that of s1: a = 0.5 and b = 1 give (0.5 R1 + 0.5 R2 + R3) / 2.
    if (!threeDirections)
        return s + DirectionalTaps("r0", "c3", "s0") +
               "texld r1, v0, s0\n"
               "mov oC0.xyz, r0\n"
               "mov oC0.w, r1.w\n";
    // (a R1 + a R2 + b R3) / (2a + b), alpha 1.
    return s + DirectionalTaps("r0", "c3", "s0") + DirectionalTaps("r1", "c4", "s0") +
           DirectionalTaps("r2", "c5", "s1") +
           "texld r3, v0, s0\n"
           "texld r4, v0, s1\n"
           "add r5.xyz, r0, r1\n"
           "mul r5.xyz, r5, r3.w\n"
           "mad r5.xyz, r2, r4.w, r5\n"
           "mad r6.x, r3.w, c2.z, r4.w\n"
           "rcp r6.x, r6.x\n"
           "mul oC0.xyz, r5, r6.x\n"
           "mov oC0.w, c2.y\n";
}

namespace
{
// The permutation is a set of bits, so 6 means depth of field with the heat-haze blur. Bits 4 and
// 8 are alternatives and are not meant to be set together.
bool CubeOn(uint32_t p)
{
    return (p & 1u) != 0;
}
bool DofOn(uint32_t p)
{
    return (p & 2u) != 0;
}
bool HazeBlur(uint32_t p)
{
    return (p & 4u) != 0;
}
bool PlainBlur(uint32_t p)
{
    return (p & 8u) != 0;
}
bool BlurOn(uint32_t p)
{
    // Both blurs need the motion vector, the depth and the dither, so whatever they share is
    // switched by this test.
    return HazeBlur(p) || PlainBlur(p);
}
} // namespace

// Computes what varies linearly over the screen: o1 holds the texture coordinate and the vignette
// position, o2 the centred coordinate 2 uv - 1 and the noise coordinate. With a blur, o3 carries
// the depth-independent part of the motion and o4 the dither terms and haze ramp.
std::string CompositeVertexSource(uint32_t p)
{
    std::string s = "vs_3_0\n"
                    ".constant VignetteCentreXyScaleXy float4 c0 1\n"
                    ".constant VignetteAngle float4 c1 1\n";
    if (BlurOn(p))
        s += ".constant BlurMatrixXXX float4 c2 1\n"
             ".constant BlurMatrixYYY float4 c3 1\n"
             ".constant BlurMatrixWWW float4 c4 1\n";
    if (HazeBlur(p))
        s += ".constant HeatHazeOffsetScale float4 c5 1\n"
             ".constant HeatHazeLayerTransform float4 c6 1\n";
    if (BlurOn(p))
        s += ".constant ScreenSize float4 c7 1\n";
    s += "def c8, 0.15915494, 0.5, 6.2831855, -3.1415927\n"
         "def c9, 2, -1, 1, 0\n"
         "def c10, 0.618034, 0.381966, 0, 0\n";
    s += kPassPosition;
    s += "dcl_texcoord o1\n"
         "dcl_texcoord1 o2\n";
    if (BlurOn(p))
        s += "dcl_texcoord2 o3\n"
             "dcl_texcoord3 o4\n";
    // The wrap keeps the angle within the range sincos accepts: 3 pi/2 becomes 0.75 + 0.5 = 1.25
    // turns, its fraction 0.25, and then pi/2 - pi = -pi/2. Adding 1 and subtracting twice the
    // centre moves the origin, so a centre of (0.5, 0.5), a scale of 1 and no rotation leave the
    // centred coordinate unchanged.
    s += "mov o0.w, c9.z\n"
         "mov o1.xy, v1\n"
         "mad r0.xy, v1, c9.x, c9.y\n"
         "mov o2.xy, r0\n"
         // The angle wrapped into [-pi, pi), then p rotated by it.
         "mad r1.x, c1.x, c8.x, c8.y\n"
         "frc r1.x, r1.x\n"
         "mad r1.x, r1.x, c8.z, c8.w\n"
         "sincos r2.xy, r1.x\n"
         "mul r3.x, r0.x, r2.x\n"
         "mad r3.x, r0.y, r2.y, r3.x\n"
         "mul r3.y, r0.y, r2.x\n"
         "mad r3.y, -r0.x, r2.y, r3.y\n"
         "add r3.xy, r3, c9.z\n"
         "mad r3.xy, c0, -c9.x, r3\n"
         "mul o1.zw, r3.yyxy, c0\n";
    // o3 is the matrix product without its Z row, which the pixel program adds because it alone
    // knows the depth. The dither needs the square of the pixel row, which is not linear and would
    // interpolate wrongly, so o4.y and o4.z carry two linear factors to be multiplied per pixel.
    if (BlurOn(p))
        s += "mul r4.xyz, c2, v1.x\n"
             "mad r4.xyz, c3, v1.y, r4\n"
             "add o3.xyz, r4, c4\n"
             "mov o3.w, c4.w\n"
             "mul r5.xy, v1, c7\n"
             "mul o4.x, r5.x, c10.x\n"
             "mov o4.y, r5.y\n"
             "mul o4.z, r5.y, c10.y\n";
    // o4.w is a linear ramp over the screen's height that limits the haze to a layer. The swizzles
    // line up uv with the zw outputs: o2.z = u c5.x + c5.z and o2.w = v c5.y + c5.w.
    if (HazeBlur(p))
        s += "mad o4.w, r0.y, c6.x, c6.y\n"
             "mad o2.zw, v1.yyxy, c5.xxxy, c5\n";
    else if (BlurOn(p))
        s += "mov o4.w, c9.w\n";
    // Fills the half of o2 that carries the noise coordinate with the haze blur, so the declared
    // output is written in full.
    if (!HazeBlur(p))
        s += "mov o2.zw, c9.w\n";
    return s;
}

// The running colour stays in r2 from step 3 to the end, and the order of the steps matters: the
// saturate in the headroom step keeps 1 - colour from going negative in the bloom blend after it.
std::string CompositePixelSource(uint32_t p, uint32_t variant)
{
    // Depth of field takes its blend factor from depth and the blurs their motion, so s4 is
    // declared when either is on.
    const bool depth = DofOn(p) || BlurOn(p);
    std::string s = "ps_3_0\n"
                    ".constant VignetteInnerRgbPlusMul float4 c3 1\n"
                    ".constant VignetteOuterRgbPlusAdd float4 c4 1\n"
                    ".constant FisheyeWarpScalePowerOffset float4 c5 1\n";
    if (BlurOn(p))
        s += ".constant MotionBlurAmounts float4 c6 1\n"
             ".constant BlurMatrixZZZ float4 c7 1\n";
    s += ".constant ColourCubeScalesOffsetsAndHeadroom float4 c8 1\n";
    if (DofOn(p))
        s += ".constant g_DOF_True_K4K5 float4 c9 1\n";
    if (HazeBlur(p))
        s += ".constant HeatHazeCoeffs float4 c10 1\n"
             ".constant ScreenSize float4 c11 1\n";
    s += ".constant SamplerSource sampler s0 1\n"
         ".constant SamplerBloom sampler s1 1\n";
    if (DofOn(p))
        s += ".constant SamplerDof sampler s2 1\n";
    if (CubeOn(p))
        s += ".constant Sampler3dTint sampler s3 1\n";
    if (depth)
        s += ".constant SamplerDepth sampler s4 1\n";
    if (HazeBlur(p))
        s += ".constant SamplerNoise sampler s5 1\n";
    s += "def c12, 0.5, 1, 0, 2\n"
         "def c13, 255, 0.5, 3, 15\n"
         "def c14, 0.00390625, 0.0000152587890625, 0.000000059604644775390625, 0\n"
         "def c15, -0.5, 0.03125, 0.0625, 100\n"
         "def c16, 0.125, 12, 0.25, -99\n"
         "def c17, -1, 2, 2, 1\n"
         "def c18, 0.00125, -2, -0.0025, -1\n"
         "dcl_texcoord v0\n"
         "dcl_texcoord1 v1\n";
    if (BlurOn(p))
        s += "dcl_texcoord2 v2\n"
             "dcl_texcoord3 v3\n";
    s += "dcl_2d s0\n"
         "dcl_2d s1\n";
    if (DofOn(p))
        s += "dcl_2d s2\n";
    if (CubeOn(p))
        s += "dcl_volume s3\n";
    if (depth)
        s += "dcl_2d s4\n";
    if (HazeBlur(p))
        s += "dcl_2d s5\n";

    // 1. Lens warp: uv' = p (F.x (p.p)^F.z + F.y) + 0.5.
    s += "dp2add r0.x, v1, v1, c12.z\n"
         "pow r0.x, r0.x, c5.z\n"
         "mad r0.x, c5.x, r0.x, c5.y\n"
         "mad r0.xy, v1, r0.x, c12.x\n";
    // 2. Depth in r1.x.
    if (depth)
    {
        s += "texld r1, v0, s4\n";
        // Other variants use the sampled red channel as depth directly. r9 is free as scratch here
        // because the blur clears it before accumulating.
        if (variant == 2)
            s += DecodeDepthBytes("r1", "r1", "r9", "c13", "c14");
    }
    // 3. Colour in r2.
    if (!BlurOn(p))
        s += "texld r2, r0, s0\n";
    else
    {
        // q = g + Z d; V = (uv q.z + q.xy) a; dither j = frac(0.381966 py^2 + 0.618034 px).
        s += "mad r3, c7, r1.x, v2\n"
             "texld r4, r0, s0\n"
             "mad r4.w, r4.w, c6.x, c6.y\n"
             "mad r5.xy, v0, r3.z, r3\n"
             "mul r5.xy, r5, r4.w\n"
             "mad r6.x, v3.z, v3.y, v3.x\n"
             "frc r6.x, r6.x\n"
             "mov r9, c12.z\n";
        // Both branches start from r0, the warped coordinate, r5, the motion scaled by the centre
        // texel's weight, and r6.x, the dither in [0, 1). Both add weighted colour to r9.xyz and
        // the weight to r9.w.
        if (PlainBlur(p))
        {
            // The taps start half the motion back and advance by 1/16 of it; the dither shifts the
            // whole row by up to half a step. A motion of 16 texels without dither samples offsets
            // -8 to +7.
            s += "mad r7.xy, r5, c15.x, r0\n"
                 "mul r8.xy, r5, c15.y\n"
                 "mad r7.xy, r8, r6.x, r7\n"
                 "mul r8.xy, r5, c15.z\n";
            for (int k = 0; k < 16; ++k)
            {
                // Each tap is weighted by its own alpha through MotionBlurAmounts, so the
                // picture's alpha decides how much a texel may smear into its neighbours.
                s += "texld r11, r7, s0\n"
                     "mad r11.w, r11.w, c6.x, c6.y\n"
                     "mad r9.xyz, r11, r11.w, r9\n"
                     "add r9.w, r9.w, r11.w\n";
                if (k != 15)
                    s += "add r7.xy, r7, r8\n";
            }
        }
        else
        {
            // The haze offset o (0 where the layer ramp is below 0) and the spread s (0 on the sky).
            s += "mov r7.xy, v1.zwzw\n"
                 "texld r7, r7, s5\n"
                 "mad r7.xy, r7, c12.w, -c12.y\n"
                 "add r8.x, c12.y, -v3_abs.w\n"
                 "mad_sat r8.y, c10.x, r1.x, c10.y\n"
                 "mul r8.y, r8.y, r8.x\n"
                 "rcp r10.x, c11.x\n"
                 "rcp r10.y, c11.y\n"
                 "mul r7.xy, r7, r8.y\n"
                 "mul r7.xy, r7, r10\n"
                 "cmp r7.xy, r8.x, r7, c12.z\n"
                 "mov_sat r8.z, r3.w\n"
                 "add r8.w, r1.x, -c12.y\n"
                 "cmp r8.z, r8.w, c12.z, r8.z\n"
                 "mul r12.xy, r5, c16.x\n"
                 "mad r13.xy, r7, c16.y, r0\n"
                 "add_sat r14.xy, r13, r12\n"
                 "add_sat r15.xy, r13, -r12\n"
                 "mad r14.xy, r12, r6.x, r14\n"
                 "mad r15.xy, r12, r6.x, r15\n"
                 "mul r16.xy, r5, c16.z\n"
                 // Tap offsets by the spread: (-1/W, 2/H), (0.00125, -2/H), (2/W, 1/H), (-0.0025, -1/H).
                 "mul r17.xy, r10, c17\n"
                 "mul r18.xy, r10, c17.zwzw\n"
                 "mov r19.x, c18.x\n"
                 "mul r19.y, r10.y, c18.y\n"
                 "mov r20.x, c18.z\n"
                 "mov r20.y, -r10.y\n"
                 "mad r21.xy, r17, r8.z, r14\n"
                 "mad r22.xy, r19, r8.z, r15\n"
                 "add r23.xy, r14, r16\n"
                 "mad r23.xy, r18, r8.z, r23\n"
                 "add r24.xy, r15, -r16\n"
                 "mad r24.xy, r20, r8.z, r24\n"
                 // The scene's sampler has a black border for the lens warp: a tap on the picture's
                 // edge (where the haze pushed its base to 0 or 1) would take half of it and darken
                 // the edge's column or row. Each tap stays within the outer texels' centres.
                 "mul r27.xy, r10, c12.x\n"
                 "add r28.xy, c12.y, -r27\n";
            // Before the spread and the clamp to the picture, r21 to r24 lie at +1/8, -1/8, +3/8
            // and -3/8 of the motion around the haze-shifted coordinate: four even steps of a
            // quarter, each moved forward by up to 1/8 by the dither.
            const char* taps[4] = {"r21", "r22", "r23", "r24"};
            for (const char* t : taps)
            {
                s += Line(std::string("max ") + t + ".xy, " + t + ", r27");
                s += Line(std::string("min ") + t + ".xy, " + t + ", r28");
                s += Line(std::string("texld r11, ") + t + ", s0");
                // 100 alpha - 99 makes alpha almost a switch: 1 stays 1, 0.995 gives 0.5, and 0.99
                // or less gives 0, leaving the tap just the base weight in MotionBlurAmounts.y.
                s += "mad_sat r11.w, r11.w, c15.w, c16.w\n"
                     "mad r11.w, r11.w, c6.x, c6.y\n"
                     "mad r9.xyz, r11, r11.w, r9\n"
                     "add r9.w, r9.w, r11.w\n";
            }
        }
        // Dividing by the summed weights restores the brightness: sixteen taps of one colour c at
        // weight 0.5 add up to 8c, and 8c / 8 = c.
        s += "rcp r9.w, r9.w\n"
             "mul r2.xyz, r9, r9.w\n";
    }
    // 4. Depth of field: colour + saturate(15 saturate(K4 d + K5)) (dof - colour).
    if (DofOn(p))
        s += "mad_sat r25.x, c9.x, r1.x, c9.y\n"
             "mul_sat r25.x, r25.x, c13.w\n"
             "texld r26, r0, s2\n"
             "lrp r2.xyz, r25.x, r26, r2\n";
    // 5 and 6. Headroom, then the bloom screen-blended and its mask multiplied in.
    s += "mul_sat r2.xyz, r2, c8.z\n"
         "texld r27, r0, s1\n"
         "add r28.xyz, c12.y, -r2\n"
         "mad r2.xyz, r27, r28, r2\n"
         "mul r2.xyz, r2, r27.w\n";
    // 7. Vignette: t = saturate(|vignette| + outer.w), m = t^2 (3 - 2t).
    s += "dp2add r29.x, v0.zwzw, v0.zwzw, c12.z\n"
         "rsq r29.x, r29.x\n"
         "rcp r29.x, r29.x\n"
         "add_sat r29.x, r29.x, c4.w\n"
         "mul r29.y, r29.x, r29.x\n"
         "mad r29.z, r29.x, -c12.w, c13.z\n"
         "mul r29.x, r29.y, r29.z\n"
         "mad r30.xyz, c4, r29.x, c3\n"
         "mul r2.xyz, r2, r30\n";
    // 8. Out through the colour cube, or as it is with alpha 1.
    if (CubeOn(p))
        s += "mad r2.xyz, r2, c8.x, c8.y\n"
             "texld r31, r2, s3\n"
             "mov oC0, r31\n";
    else
        s += "mov oC0.xyz, r2\n"
             "mov oC0.w, c12.y\n";
    // oC0 has been written by one of the two endings. With the colour cube its alpha is whatever
    // the cube's texel holds; without it, alpha is 1.
    return s;
}
