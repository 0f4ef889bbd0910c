/*
 * Checks the shader pair against a software graphics device, using small programs assembled from
 * text. The tests cover the name lookup, a pixel shader the device refuses, and the exact device
 * calls and register contents that applying a pair gives. The programs are built so that slot
 * number and register number differ, which shows up any code that mixes the two.
 */
#include "effects/postfx/post_fx_shader_pair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/default_allocator.h"
#include "render/device/device_test_support.h"
#include "render/device/embedded_programs.h"

namespace post_fx_shader_pair_tests
{
// Holds the pair as a member, so a test that stops early at a failed ASSERT still has its programs
// released in TearDown.
class PostFxShaderPairTest : public DeviceTest
{
protected:
    // The pair goes first because the base teardown checks that no device object is left.
    void TearDown() override
    {
        programs.Release(Allocator());
        DeviceTest::TearDown();
    }
    static CoreAllocator* Allocator() { return ko::core::GetDefaultAllocator(); }
    // A program naming `names` at float registers 0, 1, ...
    static std::vector<uint32_t> Program(bool pixel, const std::vector<const char*>& names)
    {
        // Writes one line per name, so {"A", "B"} gives A at c0 and B at c1, each one register
        // long.
        std::string source = pixel ? "ps_3_0\n" : "vs_3_0\n";
        for (size_t i = 0; i < names.size(); ++i)
            source += ".constant " + std::string(names[i]) + " float4 c" + std::to_string(i) + " 1\n";
        return BuildEmbeddedProgram(source.c_str(), 0);
    }
    // The result points into the token vector without copying it, so that vector must outlive the
    // Create call. The last field is a size in bytes, four for each 32-bit token.
    static ShaderProgramSource Source(const std::vector<uint32_t>& tokens, bool pixel)
    {
        return ShaderProgramSource{tokens.data(), nullptr, pixel ? 1u : 0u, uint32_t(tokens.size() * 4)};
    }
    PostFxShaderPair programs;
};

TEST_F(PostFxShaderPairTest, FindsTheNamedConstantsAndMarksTheMissingOnes)
{
    // The names are spelled out again instead of being read from the tables, so a renamed or
    // reordered entry there fails the test.
    const char* const vertexNames[] = {"VignetteCentreXyScaleXy", "VignetteAngle", "BlurMatrixXXX",
                                       "BlurMatrixYYY",           "BlurMatrixWWW", "HeatHazeOffsetScale",
                                       "HeatHazeLayerTransform",  "ScreenSize"};
    const char* const pixelNames[] = {"DofParamsA",
                                      "DofParamsB",
                                      "BloomColour",
                                      "VignetteInnerRgbPlusMul",
                                      "VignetteOuterRgbPlusAdd",
                                      "FisheyeWarpScalePowerOffset",
                                      "MotionBlurAmounts",
                                      "BlurMatrixZZZ",
                                      "ColourCubeScalesOffsetsAndHeadroom",
                                      "g_DOF_True_K4K5",
                                      "HeatHazeCoeffs",
                                      "ScreenSize"};
    ASSERT_EQ(std::size(pixelNames), kPostFxPixelConstants);
    for (uint32_t i = 0; i < kPostFxVertexConstants; ++i)
        EXPECT_STREQ(kPostFxVertexConstantNames[i], vertexNames[i]) << i;
    for (uint32_t i = 0; i < kPostFxPixelConstants; ++i)
        EXPECT_STREQ(kPostFxPixelConstantNames[i], pixelNames[i]) << i;

    // The vertex program carries its names in reverse order; the pixel program lacks "BloomColour".
    std::vector<const char*> vertex(std::rbegin(vertexNames), std::rend(vertexNames));
    // Leaving one name out moves those after it down by one register while their slots stay the
    // same.
    std::vector<const char*> pixel;
    for (const char* n : pixelNames)
        if (std::string(n) != "BloomColour")
            pixel.push_back(n);
    const std::vector<uint32_t> vt = Program(false, vertex);
    const std::vector<uint32_t> pt = Program(true, pixel);
    ASSERT_TRUE(programs.Create(Source(vt, false), Source(pt, true), Allocator()));
    ASSERT_NE(programs.vertex, nullptr);
    ASSERT_NE(programs.pixel, nullptr);
    for (uint32_t i = 0; i < kPostFxVertexConstants; ++i)
    {
        EXPECT_EQ(programs.vertexFound[i], 1u) << i;
        // Reversed order puts slot 0 at register 7 and slot 7 at register 0, so a lookup that
        // returned the slot number would fail here.
        EXPECT_EQ(programs.vertexConstants[i].registerIndex, kPostFxVertexConstants - 1 - i) << i;
    }
    // Slot 2 is the name left out. Slot 3 is still found, but at register 2, since the registers
    // close up over the gap.
    EXPECT_EQ(programs.pixelFound[2], 0u);
    EXPECT_EQ(programs.pixelFound[3], 1u);
    EXPECT_EQ(programs.pixelConstants[3].registerIndex, 2u);

    programs.Release(Allocator());
    EXPECT_EQ(programs.vertex, nullptr);
    EXPECT_EQ(programs.pixel, nullptr);
    // Apply goes by these flags, so a released pair must not keep a slot marked as found.
    for (uint32_t i = 0; i < kPostFxVertexConstants; ++i)
        EXPECT_EQ(programs.vertexFound[i], 0u) << i;
    for (uint32_t i = 0; i < kPostFxPixelConstants; ++i)
        EXPECT_EQ(programs.pixelFound[i], 0u) << i;
}

// Covers both ways Create can fail: the pixel program is refused after the vertex one was made,
// then the vertex source itself is empty.
TEST_F(PostFxShaderPairTest, APixelProgramTheDeviceRefusesLeavesNothing)
{
    const std::vector<uint32_t> vt = Program(false, {"ScreenSize"});
    const std::vector<uint32_t> pt = Program(true, {"ScreenSize"});
    // The failure is set by call name in a shared configuration, so it is erased straight after
    // the Create it is meant for.
    platform::GetSoftwareGraphicsConfig().failingCalls.insert("CreatePixelShader");
    EXPECT_FALSE(programs.Create(Source(vt, false), Source(pt, true), Allocator()));
    platform::GetSoftwareGraphicsConfig().failingCalls.erase("CreatePixelShader");
    EXPECT_EQ(programs.vertex, nullptr);
    EXPECT_EQ(programs.pixel, nullptr);
    // The vertex shader made first was given back (the teardown checks no device object is left).
    EXPECT_FALSE(programs.Create(ShaderProgramSource{}, Source(pt, true), Allocator()));
}
// Compares the device calls with their full arguments, then the registers they leave behind.
TEST_F(PostFxShaderPairTest, ApplyBindsChangedProgramsAndUploadsTheFoundSlotsVertexFirst)
{
    // Vertex: "ScreenSize" (slot 7) at register 0, "VignetteAngle" (slot 1) at register 1, which
    // the program declares over two registers. Pixel: "BloomColour" (slot 2) at register 0 and
    // "HeatHazeCoeffs" (slot 10) at register 1.
    const std::vector<uint32_t> vt = BuildEmbeddedProgram("vs_3_0\n"
                                                          ".constant ScreenSize float4 c0 1\n"
                                                          ".constant VignetteAngle float4 c1 2\n",
                                                          0);
    const std::vector<uint32_t> pt = BuildEmbeddedProgram("ps_3_0\n"
                                                          ".constant BloomColour float4 c0 1\n"
                                                          ".constant HeatHazeCoeffs float4 c1 1\n",
                                                          0);
    ASSERT_FALSE(vt.empty());
    ASSERT_FALSE(pt.empty());
    ASSERT_TRUE(programs.Create(Source(vt, false), Source(pt, true), Allocator()));
    KoMathVPU::Vector4 vertex[kPostFxVertexConstants] = {};
    KoMathVPU::Vector4 pixel[kPostFxPixelConstants] = {};
    // The values differ by slot, so a vector sent from the wrong one is noticed: slot 1 holds 1.5
    // and 2, slot 7 holds 7.5 and 14.
    for (uint32_t i = 0; i < kPostFxVertexConstants; ++i)
        vertex[i] = {float(i) + 0.5f, 2.0f * i, -1.0f, 3.0f};
    for (uint32_t i = 0; i < kPostFxPixelConstants; ++i)
        pixel[i] = {100.0f + i, 0.25f, float(i), -2.0f};
    // Marks the call log here so that the calls made by Create are not counted.
    Mark();
    programs.Apply(vertex, pixel);
    // The numbers in a constant call are the first register, the vector count and the four floats.
    // Uploads follow slot order, so slot 1 at register 1 comes before slot 7 at register 0.
    // VignetteAngle is sent with a count of 1 although it is declared over two registers.
    EXPECT_EQ(Since({"SetVertexShader", "SetPixelShader", "SetVertexShaderConstantF", "SetPixelShaderConstantF"}),
              (Calls{"SetVertexShader " + Label(programs.vertex->shader.Get()),
                     "SetPixelShader " + Label(programs.pixel->shader.Get()), "SetVertexShaderConstantF 1 1 1.5 2 -1 3",
                     "SetVertexShaderConstantF 0 1 7.5 14 -1 3", "SetPixelShaderConstantF 0 1 102 0.25 2 -2",
                     "SetPixelShaderConstantF 1 1 110 0.25 10 -2"}));
    // These rows are indexed by register, so the vertex rows stand in the opposite order to the
    // calls above.
    const float expectVertex[2][4] = {{7.5f, 14.0f, -1.0f, 3.0f}, {1.5f, 2.0f, -1.0f, 3.0f}};
    const float expectPixel[2][4] = {{102.0f, 0.25f, 2.0f, -2.0f}, {110.0f, 0.25f, 10.0f, -2.0f}};
    for (int reg = 0; reg < 2; ++reg)
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ(Device().vertexConstants[reg][k], expectVertex[reg][k]) << reg << " " << k;
            EXPECT_EQ(Device().pixelConstants[reg][k], expectPixel[reg][k]) << reg << " " << k;
        }
    // The second register of the two-register constant is not read past its one vector.
    EXPECT_EQ(Device().vertexConstants[2][0], 0.0f);

    // The same pair again binds nothing and uploads again.
    Mark();
    // Constants are uploaded without comparing them to the previous ones, while the binds are
    // skipped for programs already bound.
    programs.Apply(vertex, pixel);
    EXPECT_EQ(Count("SetVertexShader"), 0u);
    EXPECT_EQ(Count("SetPixelShader"), 0u);
    EXPECT_EQ(Count("SetVertexShaderConstantF"), 2u);
}
} // namespace post_fx_shader_pair_tests
