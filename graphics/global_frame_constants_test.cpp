/*
 * Runs SetGlobalFrameConstants against a known environment record and checks three results: the
 * order in which constant ids are written, the values stored for them, and what comes back in the
 * caller's vectors and frame record. The fixture registers the vocabulary, begins a frame and then
 * fills the environment; each test calls Set() and reads the constants back through the global
 * context's table. The second test changes only the wet switch and the car-select flag.
 */
#include "graphics/global_frame_constants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/frame_test_support.h"
#include "graphics/graphics_techniques.h"

namespace global_frame_constants_tests
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

class GlobalFrameConstantsTest : public RendererFrameTest
{
protected:
    void SetUp() override
    {
        RendererFrameTest::SetUp();
        ASSERT_TRUE(RegisterGraphicsVocabulary(GetTechniqueNameTable(), GetShaderConstantRegistry(),
                                               GetSamplerRegistry()));
        // Must come before the environment is filled, because the frame reset restores the
        // environment defaults. The depth pair is left at those defaults, and the check of
        // constant 113 relies on them.
        renderer->BeginFrame(0);
        EnvironmentFrameValues& env = graphics->environmentValues;
        env.fogColour = {0.1f, 0.2f, 0.3f, 0.4f};
        env.whiteLevel = 2.0f;
        env.exposureDivisor = 4.0f;
        // Element 0 keeps its default; 1 to 4 are a, b, c and d. Constant 116 then works out as
        // 0.75 - 0.25 = 0.5, 1 - 0.75 = 0.25, 1 / 8 = 0.125 and 3.
        env.projectedShadow[1] = 0.75f;
        env.projectedShadow[2] = 0.25f;
        env.projectedShadow[3] = 8.0f;
        env.projectedShadow[4] = 3.0f;
        // Each element gets its own value, 10 to 16, so an expected number also tells which
        // element was read.
        for (int i = 0; i < 7; ++i)
            env.sky[i] = float(10 + i);
        // Whatever the environment says, some constants are fixed.
        env.scattering = {9, 9, 9, 9};
    }
    void TearDown() override
    {
        GetSamplerRegistry().Reset();
        GetTechniqueNameTable().Clear();
        RendererFrameTest::TearDown();
    }
    void Set()
    {
        camera = kFrameIdentity;
        // The translation row is the camera position, expected again in constant 8 and in
        // frame.viewPosition.
        camera.rows[3] = {1, 2, 3, 1};
        graphics->SetGlobalFrameConstants(kFrameIdentity, kFrameIdentity, camera, 0.5f, 7.0f, 6.0f, frame,
                                          scattering, layerFog, fogColour, keyColour);
    }
    const float* Value(uint32_t id) const
    {
        // The table holds addresses as integers, not the data itself. V() reads four floats from
        // there, so the id must have been written first.
        return reinterpret_cast<const float*>(uintptr_t(renderer->frame.globalContext.constants.values[id]));
    }
    Vector4 V(uint32_t id) const
    {
        const float* p = Value(id);
        return Vector4{p[0], p[1], p[2], p[3]};
    }
    static void ExpectVector(const Vector4& v, const Vector4& e, uint32_t id)
    {
        EXPECT_FLOAT_EQ(v.x, e.x) << id;
        EXPECT_FLOAT_EQ(v.y, e.y) << id;
        EXPECT_FLOAT_EQ(v.z, e.z) << id;
        EXPECT_FLOAT_EQ(v.w, e.w) << id;
    }

    Matrix44 camera{};
    FrameConstants frame{};
    Vector4 scattering{}, layerFog{}, fogColour{}, keyColour{};
};

TEST_F(GlobalFrameConstantsTest, WritesTheSharedConstantsInOrder)
{
    // Drops the entries left by the fixture's setup, so the list holds just the writes of this one
    // call.
    renderer->frame.globalContext.constants.changedCount = 0;
    Set();
    const ShaderConstantSet& set = renderer->frame.globalContext.constants;
    // 17, 18 and 19 go twice in a row.
    const uint8_t order[] = {8, 12, 11, 25,  100, 15,  101, 16, 17, 18, 19, 17, 18, 19, 0,  1,  2,  3,
                             4, 24, 23, 116, 33,  115, 34,  35, 49, 50, 51, 52, 42, 43, 44, 54, 48, 113};
    // Ids are one byte each, so sizeof gives the number of entries, 36. A repeated write is listed
    // again, not merged.
    ASSERT_EQ(set.changedCount, sizeof order);
    for (size_t i = 0; i < sizeof order; ++i)
        EXPECT_EQ(set.changed[i], order[i]) << i;

    ExpectVector(V(8), {1, 2, 3, 1}, 8);
    // The last two scalar arguments, 7 and 6, arrive in swapped order.
    ExpectVector(V(25), {6, 7, 0, 0}, 25);
    ExpectVector(V(100), {1, 1, 1, 1}, 100);
    // Zero although the environment's scattering is 9 throughout; the nines are expected in the
    // caller's vector instead.
    for (uint32_t id : {15u, 17u, 18u, 19u, 24u, 44u, 51u, 101u})
        ExpectVector(V(id), {0, 0, 0, 0}, id);
    for (uint32_t id = 0; id <= 4; ++id)
    {
        Matrix44 m;
        std::memcpy(&m, Value(id), sizeof m);
        EXPECT_EQ(std::memcmp(&m, &kFrameIdentity, sizeof m), 0) << id;
    }
    // (a - b, 1 - a, 1 / c, d) of the projected-shadow record.
    ExpectVector(V(116), {0.5f, 0.25f, 0.125f, 3.0f}, 116);
    // The white level takes the place of the fog's own w, both here and in the caller's fogColour.
    // Constant 48 keeps the original 0.4.
    ExpectVector(V(34), {0.1f, 0.2f, 0.3f, 2.0f}, 34);
    ExpectVector(fogColour, {0.1f, 0.2f, 0.3f, 2.0f}, 34);
    // The second component is the reciprocal of the exposure divisor, 1 / 4.
    ExpectVector(V(35), {2.0f, 0.25f, 0, 0}, 35);
    ExpectVector(V(48), {0.1f, 0.2f, 0.3f, 0.4f}, 48);
    // Dry: no reflection constants.
    ExpectVector(V(50), {0, 0, 0, 0}, 50);
    ExpectVector(V(52), {0, 0, 0, 0}, 52);
    // a = 1, b = 8 after the frame reset's environment defaults.
    ExpectVector(V(113), {0.98765432f, 0.98765432f, -1.0f, 1.0125f}, 113);
    // The bone block: identity rows all along.
    const float* bones = Value(54);
    // A bone takes three rows of four floats. The last of the 24 starts at float 276, so the
    // diagonal of its third row is float 276 + 8 + 2 = 286.
    EXPECT_EQ(bones[0], 1.0f);
    EXPECT_EQ(bones[4 * 3 * 23 + 4 * 2 + 2], 1.0f);
    EXPECT_EQ(bones[4 * 3 * 23 + 4 * 2 + 3], 0.0f);

    EXPECT_EQ(frame.nearPlane, 0.5f);
    EXPECT_EQ(frame.viewPosition.z, 3.0f);
    EXPECT_EQ(frame.depthB, 8.0f);
    EXPECT_EQ(frame.whiteLevel, 2.0f);
    EXPECT_EQ(scattering.x, 9.0f);
}

TEST_F(GlobalFrameConstantsTest, WetRoadsGetTheSkyRecordAndTheCarSelectScreenItsWetness)
{
    graphics->wetSwitch = 1;
    Set();
    // Elements 1 to 4 of the sky record; element 5 follows as the 15 in constant 52.
    ExpectVector(V(50), {11, 12, 13, 14}, 50);
    ExpectVector(V(52), {0.019f, 15, 0, 0}, 52);
    graphics->sources.carSelectShows = true;
    Set();
    // Car select swaps the fixed wetness for sky element 6; the rest of the constant stays.
    ExpectVector(V(52), {16, 15, 0, 0}, 52);
}
} // namespace global_frame_constants_tests
