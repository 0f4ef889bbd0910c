// The post-processing programs' arithmetic as it runs: each program is assembled from its source,
// translated and drawn through the OpenGL backend (Mesa's software rasteriser on SDL's offscreen
// driver) into a 32-bit float target, and every pixel is compared with the pass's formula worked
// out here from float inputs. Inputs are laid out so that every sample lands on a texel centre
// (point sampled: the rasteriser's bilinear weights are only 8 bits fine) or inside a run of equal
// texels, which keeps the filtering exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "effects/postfx/post_fx_program_sources.h"
#include "render/device/gl_program_test_support.h"

namespace post_fx_programs_gl_test
{
using namespace platform;

constexpr uint32_t kFloat4 = 116;
constexpr uint32_t kPoint = 1;
constexpr uint32_t kLinear = 2;
// Float results against the formula: a few float roundings of the rasteriser, no 8-bit steps.
constexpr float kTolerance = 2e-6f;

struct Texel
{
    float r, g, b, a;
};

struct Vertex
{
    float x, y, z;
    float u, v;
};

float Luma(const Texel& s)
{
    return 0.299f * s.r + 0.587f * s.g + 0.114f * s.b;
}

float Saturate(float v)
{
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}

class PostFxProgramGlTest : public gl_test::GlProgramTest
{
protected:
    // The full-screen vertex: position (3 floats), texture coordinate (2 floats).
    std::vector<GraphicsVertexElement> Layout() const override
    {
        return {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    }

    void Programs(const std::string& vertex, const std::string& pixel)
    {
        device->SetVertexShader(Program(vertex.c_str()));
        device->SetPixelShader(Program(pixel.c_str()));
    }

    GraphicsTexture* FloatTexture(uint32_t width, uint32_t height, const std::function<Texel(uint32_t, uint32_t)>& texel)
    {
        return Texture<Texel>(width, height, kFloat4, texel);
    }

    // An 8-bit texture of (a, r, g, b) bytes per texel.
    GraphicsTexture* ByteTexture(uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& argb)
    {
        return Texture<uint32_t>(width, height, kArgb, argb);
    }

    GraphicsSurface* Target(uint32_t width, uint32_t height)
    {
        targetWidth = width;
        targetHeight = height;
        return GlProgramTest::Target(width, height, kFloat4);
    }

    std::vector<Texel> Read(GraphicsSurface* target)
    {
        return ReadTexels<Texel>(target, targetWidth, targetHeight, kFloat4);
    }

    // One quad over the whole target, its texture coordinate at each pixel's centre.
    void DrawFullScreen()
    {
        const float du = 0.5f / float(targetWidth), dv = 0.5f / float(targetHeight);
        const Vertex strip[4] = {{-1, 1, 0.5f, du, dv},
                                 {1, 1, 0.5f, 1 + du, dv},
                                 {-1, -1, 0.5f, du, 1 + dv},
                                 {1, -1, 0.5f, 1 + du, 1 + dv}};
        DrawStrip(strip);
    }

    void Constant(uint32_t reg, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        device->SetPixelShaderConstantF(reg, v, 1);
    }
    void VertexConstant(uint32_t reg, float x, float y, float z, float w)
    {
        const float v[4] = {x, y, z, w};
        device->SetVertexShaderConstantF(reg, v, 1);
    }

    uint32_t targetWidth = 0, targetHeight = 0;
};

void ExpectTexel(const Texel& got, const Texel& want, const std::string& at)
{
    EXPECT_NEAR(got.r, want.r, kTolerance) << at << " red";
    EXPECT_NEAR(got.g, want.g, kTolerance) << at << " green";
    EXPECT_NEAR(got.b, want.b, kTolerance) << at << " blue";
    EXPECT_NEAR(got.a, want.a, kTolerance) << at << " alpha";
}

// Colours whose luminances spread over [0, 1], with a white, a black and channels above 1.
const Texel kColours[8] = {{0.8f, 0.4f, 0.2f, 0.5f}, {0.1f, 0.9f, 0.3f, 0.25f}, {0.6f, 0.6f, 0.6f, 1.0f},
                           {1.0f, 1.0f, 1.0f, 0.75f}, {0.0f, 0.0f, 0.0f, 0.125f}, {0.05f, 0.1f, 0.95f, 0.5f},
                           {1.5f, 1.25f, 2.0f, 0.0f}, {0.3f, 0.5f, 0.7f, 0.625f}};

// The threshold: w = saturate(Y x gain - bias) with Y = 0.299 r + 0.587 g + 0.114 b; the colour
// times w, the alpha as it was.
TEST_F(PostFxProgramGlTest, TheThresholdWeighsByTheLuminanceAboveIt)
{
    Sample(0, FloatTexture(8, 1, [](uint32_t x, uint32_t) { return kColours[x]; }), kPoint);
    for (const auto& [gain, bias] : {std::pair{1.0f, 0.0f}, std::pair{2.5f, 1.25f}, std::pair{0.5f, -0.25f}})
    {
        GraphicsSurface* target = Target(8, 1);
        Programs(PassThroughVertexSource(), BloomThresholdPixelSource());
        Constant(0, gain, bias, 0, 0);
        DrawFullScreen();
        const std::vector<Texel> got = Read(target);
        for (uint32_t x = 0; x < 8; ++x)
        {
            const Texel& s = kColours[x];
            const float w = Saturate(Luma(s) * gain - bias);
            ExpectTexel(got[x], {s.r * w, s.g * w, s.b * w, s.a},
                        "gain " + std::to_string(gain) + " texel " + std::to_string(x));
        }
    }
}

// The downsample: one bilinear sample at (u - 1/w, v - 1/h) of the source; m = saturate(Y x
// sqrt(ky) x kx); alpha = kz (1 - m) + m; each channel kept where it is at least kw, else 0. The
// source holds each colour over an 8 x 4 run, so the sample of every target pixel is that colour.
TEST_F(PostFxProgramGlTest, TheDownsampleMasksByTheLuminanceAndCutsBelowTheLevel)
{
    Sample(0, FloatTexture(64, 4, [](uint32_t x, uint32_t) { return kColours[x / 8]; }), kLinear);
    struct Control
    {
        float kx, ky, kz, kw;
    };
    for (const Control& k : {Control{2.0f, 0.25f, 0.25f, 0.0f}, Control{0.5f, 4.0f, 0.0f, 0.6f},
                             Control{1.0f, 1.0f, 1.0f, 0.3f}, Control{3.0f, 0.09f, 0.5f, 1.0f}})
    {
        GraphicsSurface* target = Target(8, 1);
        Programs(BloomDownsampleVertexSource(), BloomDownsamplePixelSource());
        VertexConstant(0, 1.0f / 64, 1.0f / 4, 2.0f / 64, 1.0f / 4);
        Constant(0, k.kx, k.ky, k.kz, k.kw);
        DrawFullScreen();
        const std::vector<Texel> got = Read(target);
        for (uint32_t x = 0; x < 8; ++x)
        {
            const Texel& s = kColours[x];
            const float m = Saturate(Luma(s) * std::sqrt(k.ky) * k.kx);
            auto cut = [&](float c) { return c >= k.kw ? c : 0.0f; };
            ExpectTexel(got[x], {cut(s.r), cut(s.g), cut(s.b), k.kz * (1.0f - m) + m},
                        "control " + std::to_string(k.kx) + " texel " + std::to_string(x));
        }
    }
}

// The 9-tap blur of sigma 2 texels along either axis: an impulse comes out as the weights
// 0.2041637, 0.180173814, 0.12383154, 0.0662822425, 0.0276305508 at offsets 0 to 4 either side,
// in every channel, and nothing further out.
TEST_F(PostFxProgramGlTest, TheBlurSpreadsAnImpulseIntoTheNineWeights)
{
    const float weights[5] = {0.2041637f, 0.180173814f, 0.12383154f, 0.0662822425f, 0.0276305508f};
    auto impulse = [](uint32_t i) {
        // A unit impulse in every channel at 12, a half in red alone at 24 (its taps overlap none).
        if (i == 12)
            return Texel{1, 1, 1, 1};
        if (i == 24)
            return Texel{0.5f, 0, 0, 0};
        return Texel{0, 0, 0, 0};
    };
    auto want = [&](uint32_t i) {
        Texel t{0, 0, 0, 0};
        const int d12 = std::abs(int(i) - 12), d24 = std::abs(int(i) - 24);
        if (d12 <= 4)
            t = {weights[d12], weights[d12], weights[d12], weights[d12]};
        if (d24 <= 4)
            t.r += 0.5f * weights[d24];
        return t;
    };
    for (const bool horizontal : {true, false})
    {
        const uint32_t w = horizontal ? 32 : 1, h = horizontal ? 1 : 32;
        Sample(0, FloatTexture(w, h, [&](uint32_t x, uint32_t y) { return impulse(horizontal ? x : y); }), kPoint);
        GraphicsSurface* target = Target(w, h);
        Programs(BloomBlurVertexSource(horizontal), BloomBlurPixelSource(false));
        VertexConstant(0, 1.0f / 32, 0, 0, 0);
        DrawFullScreen();
        const std::vector<Texel> got = Read(target);
        for (uint32_t i = 0; i < 32; ++i)
            ExpectTexel(got[i], want(i), std::string(horizontal ? "across " : "down ") + std::to_string(i));
    }
}

// The vertical pass that adds the lower level: rgb = blurred rgb x kColorAddWeight.rgb + the
// lower level's rgb x kColorAddWeight.w; alpha = the blurred alpha alone.
TEST_F(PostFxProgramGlTest, TheAddingBlurWeighsTheColourAndAddsTheLowerLevel)
{
    const float weights[5] = {0.2041637f, 0.180173814f, 0.12383154f, 0.0662822425f, 0.0276305508f};
    Sample(0, FloatTexture(1, 16, [](uint32_t, uint32_t y) { return y == 7 ? Texel{1, 0.5f, 0.25f, 1} : Texel{}; }),
           kPoint);
    auto lower = [](uint32_t y) { return Texel{0.01f * float(y), 0.5f - 0.02f * float(y), 0.25f, 0.75f}; };
    Sample(1, FloatTexture(1, 16, [&](uint32_t, uint32_t y) { return lower(y); }), kPoint);
    GraphicsSurface* target = Target(1, 16);
    Programs(BloomBlurVertexSource(false), BloomBlurPixelSource(true));
    VertexConstant(0, 1.0f / 16, 0, 0, 0);
    Constant(0, 0.75f, 1.5f, 2.0f, 0.625f);
    DrawFullScreen();
    const std::vector<Texel> got = Read(target);
    for (uint32_t y = 0; y < 16; ++y)
    {
        const int d = std::abs(int(y) - 7);
        const float b = d <= 4 ? weights[d] : 0.0f;
        const Texel l = lower(y);
        ExpectTexel(got[y],
                    {b * 1.0f * 0.75f + l.r * 0.625f, b * 0.5f * 1.5f + l.g * 0.625f, b * 0.25f * 2.0f + l.b * 0.625f, b},
                    "row " + std::to_string(y));
    }
}

// The depth-of-field downsample: four taps 1/1280 and 1/720 apart, each of blur size
// b = 0.99 |max(K4 d + K5, -0.3)| + 0.01 with d = round(255 a)/256 + round(255 r)/65536 +
// round(255 g)/16777216 from the depth texture's bytes; rgb = the b-weighted mean, alpha = the sum
// of b over 4. Colour and depth are equal over runs far wider than the taps' spread.
TEST_F(PostFxProgramGlTest, TheDepthOfFieldDownsampleWeighsEachTapByItsBlurSize)
{
    const uint32_t depths[4] = {0x10204000u, 0x80FF0102u, 0xC0123456u, 0xFF000000u};
    Sample(0, FloatTexture(16, 4, [](uint32_t x, uint32_t) { return kColours[x / 4]; }), kPoint);
    Sample(1, ByteTexture(16, 4, [&](uint32_t x, uint32_t) { return depths[x / 4]; }), kPoint);
    for (const auto& [k4, k5] : {std::pair{2.0f, -1.0f}, std::pair{-3.0f, 0.5f}, std::pair{0.25f, 0.125f}})
    {
        GraphicsSurface* target = Target(4, 1);
        Programs(PassThroughVertexSource(), DepthOfFieldDownsamplePixelSource());
        Constant(0, k4, k5, 0, 0);
        DrawFullScreen();
        const std::vector<Texel> got = Read(target);
        for (uint32_t x = 0; x < 4; ++x)
        {
            const uint32_t bytes = depths[x];
            const float d = float(bytes >> 24) / 256.0f + float((bytes >> 16) & 0xFF) / 65536.0f +
                            float((bytes >> 8) & 0xFF) / 16777216.0f;
            const float size = std::fmax(k4 * d + k5, -0.3f);
            const float b = 0.99f * std::fabs(size) + 0.01f;
            const Texel& s = kColours[x];
            ExpectTexel(got[x], {s.r, s.g, s.b, b}, "k " + std::to_string(k4) + " texel " + std::to_string(x));
        }
    }
}

// The composite with depth of field (warp and vignette at their "off" values but the inner
// multiplier): f = saturate(15 saturate(K4 d + K5)); colour = source + f (dof - source);
// c = saturate(colour x headroom); (c + B.rgb (1 - c)) x B.alpha x inner.rgb, alpha 1.
TEST_F(PostFxProgramGlTest, TheCompositeBlendsTheDepthOfFieldThenHeadroomBloomAndVignette)
{
    // f = 0, 0, 0.45, 0.75, 1 from 0.33 on.
    const float depth[8] = {0.1f, 0.3125f, 0.32f, 0.325f, 0.33f, 0.5f, 0.9f, 0.999f};
    auto bloom = [](uint32_t x) { return Texel{0.05f * float(x), 0.5f - 0.05f * float(x), 0.25f, 1.0f - 0.1f * float(x)}; };
    auto dof = [](uint32_t x) { return Texel{0.9f - 0.1f * float(x), 0.2f, 0.1f * float(x), 0.5f}; };
    Sample(0, FloatTexture(8, 1, [](uint32_t x, uint32_t) { return kColours[x]; }), kPoint);
    Sample(1, FloatTexture(8, 1, [&](uint32_t x, uint32_t) { return bloom(x); }), kPoint);
    Sample(2, FloatTexture(8, 1, [&](uint32_t x, uint32_t) { return dof(x); }), kPoint);
    Sample(4, FloatTexture(8, 1, [&](uint32_t x, uint32_t) { return Texel{depth[x], 0, 0, 0}; }), kPoint);
    const float k4 = 4.0f, k5 = -1.25f, headroom = 1.25f;
    const Texel inner{0.9f, 1.1f, 0.8f, 0.0f};
    GraphicsSurface* target = Target(8, 1);
    Programs(CompositeVertexSource(2), CompositePixelSource(2, 0));
    VertexConstant(0, 0.5f, 0.5f, 1.0f, 1.0f);
    VertexConstant(1, 0, 0, 0, 0);
    Constant(3, inner.r, inner.g, inner.b, 0);
    Constant(4, 0, 0, 0, 0);
    Constant(5, 0, 0.5f, 1, 0);
    Constant(8, 1, 0, headroom, 0);
    Constant(9, k4, k5, 0, 0);
    DrawFullScreen();
    const std::vector<Texel> got = Read(target);
    for (uint32_t x = 0; x < 8; ++x)
    {
        const float f = Saturate(15.0f * Saturate(k4 * depth[x] + k5));
        const Texel s = kColours[x], d = dof(x), b = bloom(x);
        auto channel = [&](float sc, float dc, float bc, float in) {
            const float c = Saturate((sc + f * (dc - sc)) * headroom);
            return (c + bc * (1.0f - c)) * b.a * in;
        };
        ExpectTexel(got[x], {channel(s.r, d.r, b.r, inner.r), channel(s.g, d.g, b.g, inner.g),
                             channel(s.b, d.b, b.b, inner.b), 1.0f},
                    "texel " + std::to_string(x));
    }
}

// The heat-haze composite on a picture of one colour, the scene sampled bilinearly with its black
// border as the game samples it: the noise's offset (12 pixels of haze, no motion blur, no
// spread) pushes the taps past the left or the right edge. The taps stay on the picture, so every
// pixel keeps the picture's colour; none takes half of the border.
TEST_F(PostFxProgramGlTest, TheHeatHazeNeverSamplesThePicturesBorder)
{
    const struct
    {
        const char* name;
        float noise; // the noise texture's x; the offset is (2 noise - 1) x 12 pixels
    } cases[] = {{"pushed left", 0.0f}, {"pushed right", 1.0f}, {"a quarter left", 0.375f}};
    const Texel colour{0.7f, 0.45f, 0.3f, 1.0f};
    constexpr uint32_t kWidth = 32, kHeight = 4;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Sample(0, FloatTexture(kWidth, kHeight, [&](uint32_t, uint32_t) { return colour; }), kLinear);
        // Border addressing in u and v (3 in the test's clamp), a black border.
        device->SetSamplerState(0, 1, 4);
        device->SetSamplerState(0, 2, 4);
        device->SetSamplerState(0, 4, 0);
        Sample(1, FloatTexture(1, 1, [](uint32_t, uint32_t) { return Texel{0, 0, 0, 1}; }), kPoint);
        Sample(4, FloatTexture(1, 1, [](uint32_t, uint32_t) { return Texel{0.4f, 0, 0, 0}; }), kPoint);
        Sample(5, FloatTexture(1, 1, [&](uint32_t, uint32_t) { return Texel{c.noise, 0.5f, 0, 0}; }), kPoint);
        GraphicsSurface* target = Target(kWidth, kHeight);
        Programs(CompositeVertexSource(4), CompositePixelSource(4, 0));
        VertexConstant(0, 0.5f, 0.5f, 1.0f, 1.0f);
        VertexConstant(1, 0, 0, 0, 0);
        for (uint32_t reg : {2u, 3u, 4u})
            VertexConstant(reg, 0, 0, 0, 0);
        VertexConstant(5, 1, 1, 0, 0);
        VertexConstant(6, 0, 0, 0, 0);
        VertexConstant(7, float(kWidth), float(kHeight), 0, 0);
        Constant(3, 1, 1, 1, 0);
        Constant(4, 0, 0, 0, 0);
        Constant(5, 0, 0.5f, 1, 0);
        Constant(6, 1, 0.5f, 0, 0);
        Constant(7, 0, 0, 0, 0);
        Constant(8, 1, 0, 1, 0);
        Constant(10, 0, 1, 0, 0);
        Constant(11, float(kWidth), float(kHeight), 0, 0);
        DrawFullScreen();
        const std::vector<Texel> got = Read(target);
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                ExpectTexel(got[y * kWidth + x], {colour.r, colour.g, colour.b, 1.0f},
                            "pixel " + std::to_string(x) + ", " + std::to_string(y));
    }
}

// The plain motion blur's sixteen taps: a motion of 16 texels across (W of the matrices' constant
// row, no depth term), no dither (pixel coordinates 0), every tap weighed alike (alpha 1 at
// (1, 0)): each pixel is the mean of the texels from 8 before it to 7 after it. The texels are
// an uneven run of values, so a tap in the wrong place shows.
TEST_F(PostFxProgramGlTest, ThePlainMotionBlurAveragesSixteenTapsAlongTheMotion)
{
    constexpr uint32_t kWidth = 32;
    auto texel = [](uint32_t x) {
        const float v = float((x * x * 5 + 3 * x) % 17) / 17.0f;
        return Texel{v, 0.5f * v + 0.25f, 1.0f - v, 1.0f};
    };
    Sample(0, FloatTexture(kWidth, 1, [&](uint32_t x, uint32_t) { return texel(x); }), kPoint);
    Sample(1, FloatTexture(1, 1, [](uint32_t, uint32_t) { return Texel{0, 0, 0, 1}; }), kPoint);
    Sample(4, FloatTexture(1, 1, [](uint32_t, uint32_t) { return Texel{0.5f, 0, 0, 0}; }), kPoint);
    GraphicsSurface* target = Target(kWidth, 1);
    Programs(CompositeVertexSource(8), CompositePixelSource(8, 0));
    VertexConstant(0, 0.5f, 0.5f, 1.0f, 1.0f);
    VertexConstant(1, 0, 0, 0, 0);
    VertexConstant(2, 0, 0, 0, 0);
    VertexConstant(3, 0, 0, 0, 0);
    VertexConstant(4, 16.0f / float(kWidth), 0, 0, 0);
    VertexConstant(7, 0, 0, 0, 0);
    Constant(3, 1, 1, 1, 0);
    Constant(4, 0, 0, 0, 0);
    Constant(5, 0, 0.5f, 1, 0);
    Constant(6, 1, 0, 0, 0);
    Constant(7, 0, 0, 0, 0);
    Constant(8, 1, 0, 1, 0);
    DrawFullScreen();
    const std::vector<Texel> got = Read(target);
    for (uint32_t x = 8; x < kWidth - 8; ++x)
    {
        Texel mean{0, 0, 0, 0};
        for (uint32_t k = 0; k < 16; ++k)
        {
            const Texel t = texel(x - 8 + k);
            mean.r += t.r / 16.0f;
            mean.g += t.g / 16.0f;
            mean.b += t.b / 16.0f;
        }
        mean.a = 1.0f;
        ExpectTexel(got[x], mean, "pixel " + std::to_string(x));
    }
}
} // namespace post_fx_programs_gl_test
