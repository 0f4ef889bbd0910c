/*
 * Checks the device helpers against exact bits, values and recorded device state. The arithmetic
 * tests need no device, while the screen-pass and target-selection fixtures build on DeviceTest
 * and read results back from the state cache, the device's pixelConstants and the call log. The
 * constant and sampler tests place their slots in a low-memory block, so that a stored 32-bit
 * address can be turned back into a pointer. Some of the state is shared by the whole process: the
 * constant registry is reset before and after each test that uses its fixture, and the alpha-write
 * switch is turned off at the end of its test.
 */
#include "graphics/device_binding.h"
#include "render/device/render_target_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/virtual_memory.h"
#include "render/device/render_maths.h"
#include "render/device/state_blocks.h"
#include "render/packets/shader_constant_registry.h"

using KoMathVPU::Matrix44;

namespace device_binding_test
{
// 65520.0f tells truncation from rounding: its bits 0x477FF000 truncate to 0x7BFF, where rounding
// to nearest would give infinity, 0x7C00. The pairs with opposite signs check that the sign
// survives both the flush to zero and the saturation.
TEST(FloatToHalfArrayTest, ConvertsByTruncationWithSignedZerosAndSaturation)
{
    const struct
    {
        float value;
        uint16_t half;
    } cases[] = {
        // The smallest normal half (2^-14) is kept, the float just below it flushes to zero.
        {0.00006103515625f, 0x0400}, {-0.000061035152f, 0x8000},
        {1.0f, 0x3C00},     {-1.0f, 0xBC00},   {1.0e-5f, 0x0000},  {-1.0e-5f, 0x8000},
        {65520.0f, 0x7BFF}, {1.0e10f, 0x7FFF}, {-1.0e10f, 0xFFFF}, {0.5f, 0x3800},
    };
    // Ten values: two groups of four through the wide path and two through the tail, then
    // fewer so the tail path converts the first ones too.
    std::vector<float> in;
    for (const auto& c : cases)
        in.push_back(c.value);
    // Count 8 ends with an empty tail, and 7 sends values 4 to 6 through the tail after one wide
    // group. The same inputs therefore have to give the same bits on both paths.
    for (uint32_t count : {10u, 8u, 7u, 3u})
    {
        SCOPED_TRACE(count);
        // Eleven slots leave at least one marker behind the output even at the largest count, 10.
        std::vector<uint16_t> out(11, 0xABCD);
        FloatToHalfArray(out.data(), in.data(), count);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(out[i], cases[i].half) << cases[i].value;
        // Nothing past the count is written.
        for (uint32_t i = count; i < out.size(); ++i)
            EXPECT_EQ(out[i], 0xABCD) << i;
    }
}

TEST(FloatToHalfArrayTest, ReadsNothingPastTheCount)
{
    // A heap block of exactly five floats: the sanitizer catches a read of a sixth.
    std::unique_ptr<float[]> in(new float[5]{2.0f, -2.0f, 0.25f, 100.0f, 3.0f});
    uint16_t out[5] = {};
    // Five is one group of four and one tail value; a second group would read in[5] to in[7].
    FloatToHalfArray(out, in.get(), 5);
    EXPECT_EQ(out[0], 0x4000);
    EXPECT_EQ(out[1], 0xC000);
    EXPECT_EQ(out[2], 0x3400);
    // 100.0f is 0x42C80000: shifted and masked it gives 0x1640, and the upper half adds 0x4000.
    EXPECT_EQ(out[3], 0x5640);
    EXPECT_EQ(out[4], 0x4200);
}

TEST(DeviceBindingTest, TargetSizeVectorsAndAffineMatrix)
{
    // Powers of two have exact reciprocals in a float, so plain equality is enough here.
    const auto inverse = GetInverseTargetSize({256, 128});
    EXPECT_EQ(inverse.x, 0.00390625f);
    EXPECT_EQ(inverse.y, 0.0078125f);
    EXPECT_EQ(inverse.z, 0.0f);
    const auto half = GetHalfTexelOffset({256, 128});
    EXPECT_EQ(half.x, 0.001953125f);
    EXPECT_EQ(half.y, 0.00390625f);
    EXPECT_EQ(half.w, 0.0f);

    Matrix44 m{};
    // The last lane starts as 7 in every row, so a lane that was merely copied through would show
    // up as neither 0 nor 1. The y lane differs by row, which lets the last check catch mixed-up
    // rows.
    for (int r = 0; r < 4; ++r)
        m.rows[r] = {float(r), float(r) + 0.5f, 2.0f, 7.0f};
    Matrix44 out{};
    WriteAffineMatrix(out, m);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(out.rows[r].w, 0.0f);
    EXPECT_EQ(out.rows[3].w, 1.0f);
    EXPECT_EQ(out.rows[2].y, 2.5f);
}

// A projection for row vectors with w equal to view z. Depth is 0 at n, where the two z terms
// cancel, and 1 at f, since (f * f - n * f) / (f - n) / f = 1.
Matrix44 Perspective(float n, float f)
{
    Matrix44 p{};
    p.rows[0].x = 1.0f;
    p.rows[1].y = 1.0f;
    p.rows[2].z = f / (f - n);
    p.rows[2].w = 1.0f;
    p.rows[3].z = -n * f / (f - n);
    return p;
}

// Rebuilds the lens term from the stored depth, as a user of the constant would, and compares it
// with the direct formula in view distance. The three distances lie before, at and behind the
// focus: at z = 12 the term is 0, at z = 80 it is 0.85 c, and at z = 1 it is -11 c.
TEST(DeviceBindingTest, DepthOfFieldConstantGivesTheLensTermAtEveryDepth)
{
    const Matrix44 p = Perspective(0.1f, 1000.0f);
    const float s = 12.0f, a = 2.0f, focal = 50.0f;
    const auto k = DepthOfFieldConstant(s, a, focal, p);
    const float f = 0.05f;
    const float c = a * f * 0.5f / (s - f);
    for (float z : {1.0f, 12.0f, 80.0f})
    {
        // Dividing by z alone is right because rows[2].w is 1, which makes the projected w equal
        // to z.
        const float d = (z * p.rows[2].z + p.rows[3].z) / z;
        // The two parts are each about 0.5 in size and nearly cancel, leaving a result of a few
        // hundredths or less, so rounding calls for a tolerance.
        EXPECT_NEAR(k.y + k.x * d, c * (1.0f - s / z), 1e-4f) << z;
    }
    EXPECT_EQ(k.z, 0.0f);
    EXPECT_EQ(k.w, 0.0f);
}

TEST(DeviceBindingTest, ComputedConstantRaisesTheFocusDistanceToTwiceTheFocalLengthThenATenth)
{
    const Matrix44 p = Perspective(0.1f, 1000.0f);
    const struct
    {
        // used is the distance the lens formula should see once both lower limits have been
        // applied.
        float focus, focalMm, used;
    } cases[] = {
        {0.05f, 35.0f, 0.1f},  // 2f = 0.07, then 0.1
        {0.05f, 200.0f, 0.4f}, // 2f = 0.4
        {3.0f, 35.0f, 3.0f},
    };
    for (const auto& c : cases)
    {
        DepthOfFieldBlock block{};
        block.focusDistance = c.focus;
        block.aperture = 1.5f;
        block.focalLengthMm = c.focalMm;
        block.projection = p;
        ComputeDepthOfFieldConstant(block);
        // Passing the raised distance to the same function repeats the same arithmetic, so the
        // results can be compared for equality. The third case, 3.0, is above both limits and has
        // to pass through unchanged.
        const auto expected = DepthOfFieldConstant(c.used, 1.5f, c.focalMm, p);
        EXPECT_EQ(block.constant.x, expected.x) << c.focus << " " << c.focalMm;
        EXPECT_EQ(block.constant.y, expected.y) << c.focus << " " << c.focalMm;
        EXPECT_TRUE(std::isfinite(block.constant.x));
    }
}
} // namespace device_binding_test

#include "render/device/device_test_support.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/shader_program.h"

namespace device_binding_test
{
const uint32_t kVertexTokens[] = {0xFFFE0300u, 0x0000FFFFu};
const uint32_t kPixelTokens[] = {0xFFFF0300u, 0x0000FFFFu};

// Gives each test one vertex and one pixel program with real shader objects from the test device,
// ready to be put into a ScreenPassProgram.
class ScreenPassTest : public DeviceTest
{
protected:
    void SetUp() override
    {
        // The base has to be set up first, because the lines below ask for the graphics device.
        DeviceTest::SetUp();
        platform::GraphicsShader* shader = nullptr;
        ASSERT_EQ(GetGraphicsDevice()->CreateVertexShader(kVertexTokens, sizeof kVertexTokens, &shader),
                  kDeviceOk);
        vs.shader = shader;
        ASSERT_EQ(GetGraphicsDevice()->CreatePixelShader(kPixelTokens, sizeof kPixelTokens, &shader),
                  kDeviceOk);
        // The vertex program keeps kind 0 from its value initialization; the pixel program has to
        // be marked as 1.
        ps.kind = 1;
        ps.shader = shader;
    }
    void TearDown() override
    {
        // Both shaders are released before the base fixture is torn down, the reverse of the order
        // in SetUp.
        vs.ReleaseShader();
        ps.ReleaseShader();
        DeviceTest::TearDown();
    }
    ShaderProgram vs{}, ps{};
};

TEST_F(ScreenPassTest, BindsOnceAndUploadsTheFourVectorsAtTheVariantsLocations)
{
    ScreenPassProgram pass{};
    pass.vertexProgram = &vs;
    pass.pixelProgram = &ps;
    // Starts away from 0 so that the check after the bind proves the variant was reset.
    pass.variant = 3;
    // Each variant and vector gets its own register, so an upload to a wrong location is visible.
    // Variant 1, vector 2 is register 12, packed as the bytes 12, 2, 1, 1.
    for (uint32_t v = 0; v < 4; ++v)
        for (uint32_t i = 0; i < 4; ++i)
            // Float registers of the pixel program, one each; variant v starts at 10 v.
            pass.locations[v][i] = (10 * v + i) | (2u << 8) | (1u << 16) | (1u << 24);
    BindScreenPassProgram(pass);
    EXPECT_EQ(pass.variant, 0u);
    EXPECT_EQ(CurrentScreenPassProgram(), &pass);
    EXPECT_EQ(GetGraphicsStateCache().currentVertexShader, &vs);
    EXPECT_EQ(GetGraphicsStateCache().currentPixelShader, &ps);

    // The variant is chosen after the bind, since binding would set it back to 0.
    pass.variant = 1;
    const KoMathVPU::Vector4 vectors[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    SetScreenPassConstants(pass, vectors);
    for (uint32_t i = 0; i < 4; ++i)
    {
        // Variant 1 starts at register 10, so vector i has to arrive in register 10 + i. Its first
        // and last lanes show that all of it was carried over.
        EXPECT_EQ(GetGraphicsDevice()->pixelConstants[10 + i][0], vectors[i].x) << i;
        EXPECT_EQ(GetGraphicsDevice()->pixelConstants[10 + i][3], vectors[i].w) << i;
        EXPECT_EQ(pass.constants[i].y, vectors[i].y);
    }
    // Register 0 belongs to variant 0; its zero shows that the upload did not use that variant's
    // locations.
    EXPECT_EQ(GetGraphicsDevice()->pixelConstants[0][0], 0.0f);
}

TEST_F(ScreenPassTest, StageZeroBindsWithTagZeroAndTheSrgbSwitchDecidesTheRead)
{
    KoRaster raster{};
    KoRaster::Initialize(&raster, RasterCreationDesc{0, kRasterSrgb, 4, 4, 0, 1, 1, 0, 21});
    const SamplerState sampler{1, 1, 1, 2, 2, 2, 0, 1, 0, 0, 0, 1};
    // The switch goes off before the bind, because the bind is what turns it into a sampler state.
    SetSrgbReadEnabled(false);
    SetTextureAndSamplerStage0(&raster, &sampler);
    const GraphicsStateCache& cache = GetGraphicsStateCache();
    EXPECT_EQ(cache.stageTextures[0], &raster);
    EXPECT_EQ(cache.stageSamplers[0], &sampler);
    EXPECT_EQ(cache.stageTags[0], 0);
    // The raster is flagged sRGB, yet the last state written for stage 0 is 0, as the switch is
    // off. Reading the log's end works only while this state is the last call the bind makes.
    EXPECT_EQ(platform::GraphicsCallLog().back(), "SetSamplerState 0 11 0");
    SetSrgbReadEnabled(true);
    raster.Release();

    KoMathVPU::Vector4 from[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
    KoMathVPU::Vector4 to[4] = {};
    // A marker behind the three copied vectors: a copy that ran one vector too far would overwrite
    // it with whatever follows from.
    to[3].x = 42.0f;
    CopyConstantVectors(to, from, 3);
    EXPECT_EQ(to[2].w, 12.0f);
    EXPECT_EQ(to[3].x, 42.0f);
}
} // namespace device_binding_test

namespace device_binding_test
{
// A constant set and a sampler set over a command buffer in low memory.
class BindingSetTest : public testing::Test
{
protected:
    // Slots are handed out from offset 4096 on, and the command memory's other pointer is the
    // start of the region. The room is counted in 16-byte units: (262144 - 4096) / 16 = 16128. The
    // narrowing to uint32_t keeps the whole address only because the block comes from low memory.
    void SetUp() override
    {
        GetShaderConstantRegistry().Reset();
        region = static_cast<uint8_t*>(platform::AllocateLow(kBytes));
        commands.memory = FrameMemory{uint32_t(uintptr_t(region + 4096)), reinterpret_cast<uint32_t*>(region),
                                      (kBytes - 4096) / 16, 0};
        constants.Clear();
        constants.commands = &commands;
        samplers.Clear();
        samplers.commands = &commands;
    }
    void TearDown() override
    {
        GetShaderConstantRegistry().Reset();
        platform::Release(region, kBytes);
    }
    // Address 0 becomes a null pointer, so a test can tell an id without a slot by comparing with
    // nullptr.
    template <class T> const T* At(uint32_t address) const
    {
        return reinterpret_cast<const T*>(uintptr_t(address));
    }

    static constexpr uint32_t kBytes = 1u << 18;
    uint8_t* region = nullptr;
    RenderCommandBuffer commands{};
    ShaderConstantSet constants{};
    SamplerBindingSet samplers{};
};

TEST_F(BindingSetTest, ASamplerBindingHoldsTheRasterThenTheSamplerStateAndIsNotListed)
{
    // These pointers name no real objects; the test depends only on their values being stored, and
    // both fit in 32 bits.
    const auto* raster = reinterpret_cast<const KoRaster*>(uintptr_t(0x1234560));
    const auto* sampler = reinterpret_cast<const SamplerState*>(uintptr_t(0x789ABC0));
    ASSERT_TRUE(SetSamplerBinding(samplers, 33, raster, sampler));
    // Two 32-bit addresses, as the packets read them: the raster's, then the state's.
    const uint32_t* slot = At<uint32_t>(samplers.values[33]);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot[0], 0x1234560u);
    EXPECT_EQ(slot[1], 0x789ABC0u);
    // The binding went in through the untracked reservation, so the changed list stays empty.
    EXPECT_EQ(samplers.changedCount, 0u);
    // Id 48 is refused although the memory has plenty of room left, so false can also mean that
    // the id is not accepted.
    EXPECT_FALSE(SetSamplerBinding(samplers, 48, raster, sampler));
}

TEST_F(BindingSetTest, DefaultsAreWrittenForEveryRegisteredConstant)
{
    ShaderConstantRegistry& registry = GetShaderConstantRegistry();
    // Id 60 has room for exactly its default, while id 61 has four times as much, so the two cover
    // the full copy and the copy followed by zeros.
    ASSERT_TRUE(registry.Register(60, "c60", 16));
    ASSERT_TRUE(registry.Register(61, "c61", 64));
    const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    registry.SetDefault(60, value, sizeof value);
    // Shorter than its room: the rest of the slot is zero, nothing past the default is read.
    registry.SetDefault(61, value, sizeof value);

    // Junk in the memory the slots will take, and a changed list with entries.
    std::memset(region + 4096, 0xCD, kBytes - 4096);
    // Reserve, unlike ReserveUntracked, lists the id as changed. That one entry is what the two
    // resets below have to treat differently.
    ASSERT_NE(constants.Reserve(0), nullptr);
    ASSERT_EQ(constants.changedCount, 1u);
    ResetUntrackedConstantsToDefaults(constants);
    EXPECT_EQ(constants.changedCount, 1u) << "the untracked form leaves the list alone";
    ResetConstantsToDefaults(constants);
    EXPECT_EQ(constants.changedCount, 0u);

    // Read after both resets, so this is the slot from the latest one.
    const float* c60 = At<float>(constants.values[60]);
    ASSERT_NE(c60, nullptr);
    EXPECT_EQ(c60[0], 1.0f);
    EXPECT_EQ(c60[3], 4.0f);
    const float* c61 = At<float>(constants.values[61]);
    ASSERT_NE(c61, nullptr);
    EXPECT_EQ(c61[2], 3.0f);
    // The default fills floats 0 to 3. Floats 4 to 15 held junk bytes unless the reset cleared
    // them.
    for (uint32_t k = 4; k < 16; ++k)
        EXPECT_EQ(c61[k], 0.0f) << k;
    // A built-in without a default is zeros in its own slot.
    const float* world = At<float>(constants.values[0]);
    ASSERT_NE(world, nullptr);
    for (uint32_t k = 0; k < 16; ++k)
        EXPECT_EQ(world[k], 0.0f) << k;
    // Nothing was registered under id 70, so the reset passes over it and no memory is spent on
    // it.
    EXPECT_EQ(constants.values[70], 0u) << "unregistered ids keep no slot";
}
} // namespace device_binding_test

namespace device_binding_test
{
TEST(FrameStateLocksTest, TheEndOfTheFrameTurnsEveryLockAndTheOverrideOff)
{
    // Everything the reset covers is turned on first, so that the zeros checked afterwards are its
    // doing and not just the starting state.
    SwapCullDirection = 1;
    LockDepthStencilState();
    LockRasterizerState();
    BlendLocked = 1;
    const DepthStencilState block{};
    SetDepthStencilOverride(&block);
    ASSERT_EQ(GetGraphicsStateCache().depthStencilOverrideActive, 1u);
    SetAlphaWriteSuppressed(true);
    EXPECT_EQ(AlphaWriteOff, 1u);

    ResetFrameStateLocks();
    EXPECT_EQ(SwapCullDirection, 0u);
    EXPECT_EQ(GetGraphicsStateCache().depthStencilLocked, 0u);
    EXPECT_EQ(GetGraphicsStateCache().rasterizerLocked, 0u);
    EXPECT_EQ(GetGraphicsStateCache().blendLocked, 0u);
    EXPECT_EQ(GetGraphicsStateCache().depthStencilOverrideActive, 0u);
    // The alpha-write switch is not one of the frame locks.
    EXPECT_EQ(AlphaWriteOff, 1u);
    // Turned off by hand, since the frame reset does not do it and later tests would inherit the
    // switch.
    SetAlphaWriteSuppressed(false);
    EXPECT_EQ(AlphaWriteOff, 0u);
}
} // namespace device_binding_test

namespace device_binding_test
{
// Static storage: a set's surface tables hold 32-bit addresses of its own records.
RenderTargetSet g_selectTargetSet;

// Works on one static set that outlives each test, so the teardown has to release it before the
// next test creates its own.
class SelectTargetTextureTest : public DeviceTest
{
protected:
    void TearDown() override
    {
        g_selectTargetSet.Release();
        ForgetBoundRenderTargetSet();
        DeviceTest::TearDown();
    }
    // Creates the set with one or two colour textures of the same format and returns whether that
    // worked.
    bool Make(bool second)
    {
        RenderTargetSetDescription d{};
        d.width = 64;
        d.height = 32;
        d.levels = 1;
        d.layout = kTargetFlat;
        d.colour[0] = {1, 1, kFormatA8R8G8B8};
        if (second)
            d.colour[1] = {1, 1, kFormatA8R8G8B8};
        return g_selectTargetSet.Create(d);
    }
};

TEST_F(SelectTargetTextureTest, TheAlternateOnlyWhenAskedAndPresent)
{
    // Without a set the answer is null even when the alternate is asked for.
    EXPECT_EQ(SelectTargetTexture(nullptr, true), nullptr);
    ASSERT_TRUE(Make(true));
    const KoRaster* main = g_selectTargetSet.Texture(0);
    const KoRaster* alternate = g_selectTargetSet.Texture(1);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(alternate, nullptr);
    EXPECT_EQ(SelectTargetTexture(&g_selectTargetSet, false), main);
    EXPECT_EQ(SelectTargetTexture(&g_selectTargetSet, true), alternate);
    // The set is released before it is created again with a single colour texture.
    g_selectTargetSet.Release();
    ASSERT_TRUE(Make(false));
    // Compared with a fresh Texture(0), because main was taken from the set before its release.
    EXPECT_EQ(SelectTargetTexture(&g_selectTargetSet, true), g_selectTargetSet.Texture(0));
}

TEST(RenderStateRecords, EveryEntryGetsItsDefaultBytesAndTheTrailerIsCleared)
{
    RenderStateRecord record;
    // Filling with 0xAB first makes any byte the initializer leaves out differ from the expected
    // pattern.
    std::memset(&record, 0xAB, sizeof record);
    InitializeRenderStateRecord(record);
    // The 1 at index 60 is the low byte of the last 32-bit word, so this pattern assumes
    // little-endian storage.
    const uint8_t expected[64] = {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
    for (uint32_t e = 0; e < 4; ++e)
        EXPECT_EQ(std::memcmp(record.entries[e], expected, 64), 0) << e;
    EXPECT_EQ(record.trailerFlags, 0u);
    EXPECT_EQ(record.trailerWords[0], 0u);
    EXPECT_EQ(record.trailerWords[1], 0u);
}
} // namespace device_binding_test
