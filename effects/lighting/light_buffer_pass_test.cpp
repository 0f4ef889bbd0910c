#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

#include "effects/effect_draw_test_support.h"
#include "effects/effect_run_totals.h"
#include "effects/lighting/dynamic_light_list.h"
#include "render/device/graphics_state_cache.h"
#include "render/device/render_maths.h"
#include "render/device/state_blocks.h"

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace light_buffer_pass_tests
{
constexpr uint32_t kCullNoneValue = 1, kCullCw = 2, kCullCcw = 3;

// A device with light materials drawn by techniques 0, 23, 24 and 25, the light constants and
// samplers registered as the graphics module names them, a light list in low memory and a view
// set whose main camera looks down -x from (10, 2, -5).
class LightPass : public EffectDrawTest
{
protected:
    void SetUp() override
    {
        SetUpDraw(128, 512);
        Shader* lit = MakeShader({MakePass({})}, {{0, 0}, {23, 0}, {24, 0}, {25, 0}}, layout);
        for (uint32_t i = 0; i < 4; ++i)
        {
            points[i] = MakeMaterial(lit, 100 + i);
            cones[i] = MakeMaterial(lit, 200 + i);
            cops[i] = MakeMaterial(lit, 300 + i);
        }
        keyLight = MakeMaterial(lit, 400);
        headlight = MakeMaterial(lit, 500);
        ShaderConstantRegistry& constants = GetShaderConstantRegistry();
        const struct
        {
            uint32_t id;
            const char* name;
            uint32_t bytes;
        } names[] = {{70, "deferred_lightPosition", 16},     {71, "deferred_lightColour", 16},
                     {72, "deferred_lightDirection", 16},    {73, "deferred_attenuation", 16},
                     {74, "deferred_lightPositions", 64},    {75, "deferred_lightColours", 64},
                     {76, "deferred_lightDirections", 64},   {77, "inverseViewProj", 64},
                     {78, "deferred_common", 16},            {79, "deferred_cameraDirection", 16},
                     {81, "deferred_lightProjectionMatrix", 64}, {8, "ViewPosition", 16},
                     {114, "ShadowMap_WorldToLight_SingleCSM", 64}, {31, "ShadowMap_WorldToLight0", 64}};
        for (const auto& n : names)
            ASSERT_TRUE(constants.Register(n.id, n.name, n.bytes)) << n.name;
        GetSamplerRegistry().Reset();
        ASSERT_TRUE(GetSamplerRegistry().Register(8, "deferred_depthBufferSampler"));
        ASSERT_TRUE(GetSamplerRegistry().Register(15, "KeylightProjectedShadowMaskSampler"));

        list = new (arena.Allocate(sizeof(DynamicLightList), "test", 0, 16, 0)) DynamicLightList;
        list->SetDefaults();
        ASSERT_TRUE(list->Initialise(&arena));
        set = arena.Make<LightViewSet>();
        normal = arena.Make<KoRaster>();
        normal->width = 640;
        normal->height = 360;
        depth = arena.Make<KoRaster>();
        for (uint32_t v = 0; v < kLightViews; ++v)
            SetCamera(v, eye);
        set->singleCascade.worldToLight.rows[3] = Vector4{7, 7, 7, 7};
        set->cascaded.worldToLight.rows[3] = Vector4{3, 3, 3, 3};

        in.draw = &processor;
        in.builder = &builder;
        in.commands = &views.commands;
        in.views = set;
        for (uint32_t i = 0; i < 4; ++i)
        {
            in.points[i] = points[i];
            in.cones[i] = cones[i];
            in.cops[i] = cops[i];
        }
        in.keyLight = keyLight;
        in.normalBuffer = normal;
        in.depthTexture = depth;
        in.log = &log;
        BuildPresetStateBlocks();
    }
    void TearDown() override
    {
        list->Release();
        list->~DynamicLightList();
        GetSamplerRegistry().Reset();
        EffectDrawTest::TearDown();
    }

    // The camera at `e` looking down -x, with a perspective projection.
    void SetCamera(uint32_t v, const Vector4& e)
    {
        LightViewCamera& c = set->views[v];
        c.position = e;
        c.orientation = Matrix44{{{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, e}};
        c.projection = Matrix44{{{1.2f, 0, 0, 0}, {0, 1.6f, 0, 0}, {0, 0, 1.001f, 1}, {0, 0, -0.1f, 0}}};
        InvertMatrix(c.worldToView, c.orientation);
        MultiplyMatrix(c.viewProjection, c.worldToView, c.projection);
        c.viewProjectionModified = c.viewProjection;
    }
    // A point `s` ahead of the camera along its forward row, `side` to its side.
    Vector4 Ahead(float s, float side = 0.0f) const { return Vector4{eye.x - s, eye.y, eye.z + side, 1.0f}; }
    void Render(uint32_t view)
    {
        log.clear();
        list->RenderLightBuffer(view, in);
    }
    // The draws after the key light's.
    std::vector<LightDrawRecord> Lights() const { return {log.begin() + 1, log.end()}; }
    uint32_t Cull() { return Device().renderStates[kRsCullMode]; }

    const Vector4 eye{10.0f, 2.0f, -5.0f, 1.0f};
    Material* points[4] = {};
    Material* cones[4] = {};
    Material* cops[4] = {};
    Material* keyLight = nullptr;
    Material* headlight = nullptr;
    DynamicLightList* list = nullptr;
    LightViewSet* set = nullptr;
    KoRaster* normal = nullptr;
    KoRaster* depth = nullptr;
    RenderPacketProcessor processor;
    LightBufferInputs in;
    std::vector<LightDrawRecord> log;
};

TEST_F(LightPass, APointLightIsBatchedInsideItsReachPlusOneAndDrawnAsASphereOutside)
{
    // Colour (4, 2, 1) with k = 1: reach 2, so the sphere test is at 3.
    for (const float s : {2.9f, 3.0f})
    {
        SCOPED_TRACE(s);
        list->Clear();
        list->BeginView(0, eye);
        list->AddPointLight(0, Ahead(s), Vector4{4, 2, 1, 0}, 1.0f, 1.0f, 0, 0);
        list->EndView(0);
        Render(0);
        ASSERT_EQ(log.size(), 2u);
        const LightDrawRecord& d = log[1];
        EXPECT_GE(d.result, 0);
        // Relative to the view, colour with k / m.
        EXPECT_FLOAT_EQ(d.position.x, -s);
        EXPECT_FLOAT_EQ(d.position.y, 0.0f);
        EXPECT_FLOAT_EQ(d.colour.x, 4.0f);
        EXPECT_FLOAT_EQ(d.colour.w, 0.25f);
        if (s < 3.0f)
        {
            EXPECT_EQ(d.primitive, list->pointQuads[0]);
            EXPECT_EQ(d.technique, 24);
            EXPECT_EQ(d.cullMode, kCullNoneValue);
            EXPECT_EQ(d.world.rows[0].x, 1.0f) << "identity";
            EXPECT_EQ(d.world.rows[3].x, 0.0f);
            EXPECT_EQ(list->pointFullScreen[0], 1u);
        }
        else
        {
            EXPECT_EQ(d.primitive, list->pointSphere);
            EXPECT_EQ(d.technique, 25);
            EXPECT_EQ(d.cullMode, kCullCw);
            // Scaled by the reach, placed at the absolute position, fourth column (0, 0, 0, 1).
            EXPECT_FLOAT_EQ(d.world.rows[0].x, 2.0f);
            EXPECT_FLOAT_EQ(d.world.rows[2].z, 2.0f);
            EXPECT_FLOAT_EQ(d.world.rows[3].x, 7.0f);
            EXPECT_FLOAT_EQ(d.world.rows[3].z, -5.0f);
            EXPECT_EQ(d.world.rows[3].w, 1.0f);
            EXPECT_EQ(d.world.rows[0].w, 0.0f);
            EXPECT_EQ(list->pointFullScreen[0], 0u);
        }
        EXPECT_EQ(d.material, points[0]);
    }
}

TEST_F(LightPass, NineEnclosingPlainPointLightsDrawFourFourAndOne)
{
    list->BeginView(0, eye);
    for (int i = 0; i < 9; ++i)
        list->AddPointLight(0, Ahead(0.1f * float(i + 1)), Vector4{1, 1, 1, 0}, 1.0f, 0.01f, 0, 0);
    Render(0);
    const std::vector<LightDrawRecord> d = Lights();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].primitive, list->pointQuads[3]);
    EXPECT_EQ(d[1].primitive, list->pointQuads[3]);
    EXPECT_EQ(d[2].primitive, list->pointQuads[0]);
    EXPECT_EQ(d[0].material, points[3]);
    for (const LightDrawRecord& r : d)
    {
        EXPECT_EQ(r.technique, 24);
        EXPECT_EQ(r.cullMode, kCullNoneValue);
    }
    // Batches in list order (sorted by distance): 0.1 .. 0.4, then 0.5 .. 0.8, then 0.9 alone.
    EXPECT_NEAR(d[0].positions[0].x, -0.1f, 1e-5f);
    EXPECT_NEAR(d[0].positions[3].x, -0.4f, 1e-5f);
    EXPECT_NEAR(d[1].positions[2].x, -0.7f, 1e-5f);
    EXPECT_FLOAT_EQ(d[1].colours[3].w, 0.01f);
    EXPECT_NEAR(d[2].position.x, -0.9f, 1e-5f);
    EXPECT_EQ(list->pointFullScreen[0], 9u);
    EXPECT_EQ(Cull(), kCullCw);
}

TEST_F(LightPass, ThePlainRemainderIsDrawnBeforeTheSpecularOneAndCopsUseTheirOwnMeshes)
{
    list->BeginView(0, eye);
    // Three plain and two specular enclosing point lights, one specular sphere, two cops.
    for (int i = 0; i < 5; ++i)
        list->AddPointLight(0, Ahead(0.1f * float(i + 1)), Vector4{1, 1, 1, 0}, 1.0f, 0.01f, i % 2, 0);
    list->AddPointLight(0, Ahead(50.0f), Vector4{1, 1, 1, 0}, 1.0f, 1.0f, 1, 0);
    list->AddCopLight(0, Ahead(60.0f), Vector4{1, 1, 1, 0}, 1.0f, 1.0f, 1, 0);
    list->AddCopLight(0, Ahead(0.5f), Vector4{1, 1, 1, 0}, 1.0f, 0.01f, 0, 0);
    Render(0);
    const std::vector<LightDrawRecord> d = Lights();
    ASSERT_EQ(d.size(), 5u);
    EXPECT_EQ(d[0].primitive, list->pointSphere);
    EXPECT_EQ(d[0].technique, 0) << "both specular flags set";
    EXPECT_EQ(d[1].primitive, list->pointQuads[2]);
    EXPECT_EQ(d[1].technique, 24);
    EXPECT_NEAR(d[1].positions[1].x, -0.3f, 1e-5f);
    EXPECT_EQ(d[2].primitive, list->pointQuads[1]);
    EXPECT_EQ(d[2].technique, 23);
    EXPECT_NEAR(d[2].positions[1].x, -0.4f, 1e-5f);
    EXPECT_EQ(d[3].primitive, list->copSphere);
    EXPECT_EQ(d[3].technique, 0);
    EXPECT_EQ(d[3].material, cops[0]);
    EXPECT_EQ(d[4].primitive, list->copQuads[0]);
    EXPECT_EQ(d[4].technique, 24);
    EXPECT_EQ(list->pointFullScreen[0], 5u) << "cop lights are not counted";
}

TEST_F(LightPass, FullSpecularBatchesDrawAsTheyFillAndTheirRemainderLast)
{
    list->BeginView(0, eye);
    for (int i = 0; i < 5; ++i)
        list->AddPointLight(0, Ahead(0.1f * float(i + 1)), Vector4{1, 1, 1, 0}, 1.0f, 0.01f, 1, 0);
    list->AddPointLight(0, Ahead(0.05f), Vector4{1, 1, 1, 0}, 1.0f, 0.01f, 0, 0);
    Render(0);
    const std::vector<LightDrawRecord> d = Lights();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].primitive, list->pointQuads[3]);
    EXPECT_EQ(d[0].technique, 23);
    EXPECT_NEAR(d[0].positions[3].x, -0.4f, 1e-5f);
    // The plain light before the specular one left over.
    EXPECT_EQ(d[1].primitive, list->pointQuads[0]);
    EXPECT_EQ(d[1].technique, 24);
    EXPECT_NEAR(d[1].position.x, -0.05f, 1e-5f);
    EXPECT_EQ(d[2].primitive, list->pointQuads[0]);
    EXPECT_EQ(d[2].technique, 23);
    EXPECT_NEAR(d[2].position.x, -0.5f, 1e-5f);
}

TEST_F(LightPass, SpotLightsAreNeverSpecularInTheMainViewAndTakeTheirAnglesCone)
{
    const Vector4 down{-1, 0, 0, 0};
    list->BeginView(0, eye);
    // Outside: 30 m ahead, pointing away; cones of 95 degrees and a negative angle.
    list->AddSpotLight(0, Ahead(30.0f), Vector4{1, 1, 1, 0}, 1.0f, 95.0f, down, 1.0f, 1, 0);
    list->AddSpotLight(0, Ahead(40.0f), Vector4{1, 1, 1, 0}, 1.0f, -5.0f, down, 1.0f, 1, 0);
    list->AddSpotLight(0, Ahead(45.0f), Vector4{1, 1, 1, 0}, 1.0f, 1.0f, down, 1.0f, 1, 0);
    // Inside: just ahead, shining back at the camera, specular flag set.
    list->AddSpotLight(0, Ahead(1.0f), Vector4{1, 1, 1, 0}, 1.0f, 30.0f, Vector4{1, 0, 0, 0}, 0.01f, 1, 0);
    Render(0);
    const std::vector<LightDrawRecord> d = Lights();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(d[0].primitive, list->cones.entries[45].mesh);
    EXPECT_EQ(d[1].primitive, list->cones.entries[1].mesh);
    EXPECT_EQ(d[2].primitive, list->cones.entries[1].mesh);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(d[i].technique, 25) << i;
        EXPECT_EQ(d[i].material, cones[0]);
    }
    // Direction negated, 1 / (1 - cos) of the entry in w; the position carries cos a.
    EXPECT_FLOAT_EQ(d[0].direction.x, 1.0f);
    EXPECT_NEAR(d[0].direction.w, 1.0f, 1e-5f);
    EXPECT_NEAR(d[0].position.w, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(d[0].colour.x, 1.0f);
    EXPECT_FLOAT_EQ(d[0].colour.w, 1.0f);
    // The cone's axis (+y) along the light, scaled by the reach 1.
    EXPECT_NEAR(d[0].world.rows[1].x, -1.0f, 1e-6f);
    EXPECT_NEAR(d[0].world.rows[1].y, 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(d[0].world.rows[3].x, -20.0f);
    EXPECT_EQ(d[3].primitive, list->spotQuads[0]);
    EXPECT_EQ(d[3].technique, 24) << "never specular in the main view";
    EXPECT_EQ(list->spotFullScreen[0], 1u);
    // The second view lets the specular flag through.
    list->settings.specularSecondView = 1;
    list->Clear();
    list->BeginView(2, eye);
    list->AddSpotLight(2, Ahead(1.0f), Vector4{1, 1, 1, 0}, 1.0f, 30.0f, Vector4{1, 0, 0, 0}, 0.01f, 1, 0);
    Render(2);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].technique, 23);
}

// An oblique spot's frame: D the direction normalised, Q = (-D.z, -D.x, D.y), A = norm(Q x D),
// B = norm(D x A), C = norm(B x D); the world rows are -C d, D d, B d and the position.
TEST_F(LightPass, AnObliqueSpotTakesItsFrameFromItsDirection)
{
    auto cross = [](const Vector4& a, const Vector4& b) {
        return Vector4{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
    };
    auto norm = [](const Vector4& a) {
        const float l = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        return Vector4{a.x / l, a.y / l, a.z / l, 0.0f};
    };
    const Vector4 dir{0.3f, -1.7f, 2.9f, 0.0f};
    list->BeginView(0, eye);
    list->AddSpotLight(0, Ahead(30.0f, 4.0f), Vector4{1, 1, 1, 0}, 1.0f, 40.0f, dir, 1.0f, 1, 0);
    Render(0);
    const std::vector<LightDrawRecord> d = Lights();
    ASSERT_EQ(d.size(), 1u);
    const Vector4 D = norm(dir), Q{-D.z, -D.x, D.y, 0.0f};
    const Vector4 A = norm(cross(Q, D)), B = norm(cross(D, A)), C = norm(cross(B, D));
    const Matrix44& w = d[0].world;
    const float reach = std::sqrt(w.rows[1].x * w.rows[1].x + w.rows[1].y * w.rows[1].y + w.rows[1].z * w.rows[1].z);
    ASSERT_GT(reach, 0.0f);
    const Vector4 rows[3] = {{-C.x, -C.y, -C.z, 0.0f}, D, B};
    for (int r = 0; r < 3; ++r)
    {
        EXPECT_NEAR(w.rows[r].x, rows[r].x * reach, 1e-5f * reach) << "row " << r;
        EXPECT_NEAR(w.rows[r].y, rows[r].y * reach, 1e-5f * reach) << "row " << r;
        EXPECT_NEAR(w.rows[r].z, rows[r].z * reach, 1e-5f * reach) << "row " << r;
    }
    EXPECT_EQ(w.rows[3].x, Ahead(30.0f, 4.0f).x);
    EXPECT_EQ(w.rows[3].z, Ahead(30.0f, 4.0f).z);
}

TEST_F(LightPass, EnclosingSpotLightsShareOneQuadWithTheirDirections)
{
    list->settings.specularMirror = 1;
    list->BeginView(kLightViewMirror, eye);
    for (int i = 0; i < 3; ++i)
        list->AddSpotLight(kLightViewMirror, Ahead(0.5f * float(i + 1)), Vector4{1, 2, 3, 0}, 1.0f, 40.0f,
                           Vector4{2, 0, float(i), 0}, 0.01f, 1, 0);
    Render(kLightViewMirror);
    ASSERT_EQ(log.size(), 2u);
    const LightDrawRecord& d = log[1];
    EXPECT_EQ(d.primitive, list->spotQuads[2]);
    EXPECT_EQ(d.material, cones[2]);
    EXPECT_EQ(d.technique, 23);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(d.positions[i].x, -0.5f * float(i + 1), 1e-5f);
        // cos 40 degrees of entry 20 in the position's w; the colour with k / m.
        EXPECT_NEAR(d.positions[i].w, std::cos(40.0f * 0.017453292f), 1e-6f);
        EXPECT_FLOAT_EQ(d.colours[i].z, 3.0f);
        EXPECT_FLOAT_EQ(d.colours[i].w, 0.01f / 3.0f);
        // The direction as stored, negated, with 1 / (1 - cos) in w.
        EXPECT_EQ(d.directions[i].x, -2.0f);
        EXPECT_EQ(d.directions[i].z, -float(i));
        EXPECT_NEAR(d.directions[i].w, 1.0f / (1.0f - std::cos(40.0f * 0.017453292f)), 1e-3f);
    }
    EXPECT_EQ(d.world.rows[1].y, 1.0f);
    EXPECT_EQ(list->spotFullScreen[kLightViewMirror], 3u);
}

TEST_F(LightPass, ASpotHoldsTheCameraOnlyWithinItsConeAndReach)
{
    // A 40-degree spot 2 from the camera (reach 10): seen along its axis from in front it holds
    // the camera; seen 60 degrees off its axis (cos 0.5 + 0.1 below cos 40) it does not, nor
    // from further than 1.2 x its reach.
    const struct
    {
        const char* name;
        float offAxisDegrees;
        float distance;
        bool inside;
    } cases[] = {{"on the axis", 0.0f, 2.0f, true},
                 {"60 degrees off", 60.0f, 2.0f, false},
                 {"30 degrees off", 30.0f, 2.0f, true},
                 {"beyond 1.2 x the reach", 0.0f, 12.5f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const float a = c.offAxisDegrees * 0.017453292f;
        // The light shines towards +x, at the camera; the camera sits off its axis in x-z.
        const Vector4 p{eye.x - c.distance * std::cos(a), eye.y, eye.z - c.distance * std::sin(a), 1.0f};
        list->Clear();
        list->BeginView(0, eye);
        list->AddSpotLight(0, p, Vector4{1, 1, 1, 0}, 1.0f, 40.0f, Vector4{3, 0, 0, 0}, 0.01f, 0, 0);
        Render(0);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].primitive == list->spotQuads[0], c.inside);
        EXPECT_EQ(log[1].primitive == list->cones.entries[20].mesh, !c.inside);
    }
}

TEST_F(LightPass, TheViewSetsValuesReachTheirConstants)
{
    ShaderConstantRegistry& r = GetShaderConstantRegistry();
    const struct
    {
        uint32_t id;
        const char* name;
        uint32_t bytes;
    } more[] = {{3, "viewProjection", 64},        {10, "ViewProjectionModified", 64},
                {11, "KeyLightColour", 16},       {12, "KeyLightDirection", 16},
                {25, "Time", 16},                 {116, "KeylightProjectedShadowMaskSettings", 16},
                {24, "IrradianceControl", 16},    {23, "IrradianceQuadric", 112},
                {26, "ShadowMap_Constants", 16},  {27, "ShadowMap_Constants2", 16},
                {28, "ShadowMap_Constants3", 16}, {29, "ShadowMap_Constants4", 16},
                {30, "ShadowMap_ConstantsArray", 80}, {32, "ShadowMap_ScaleOffset", 48}};
    for (const auto& m : more)
        ASSERT_TRUE(r.Register(m.id, m.name, m.bytes)) << m.name;
    set->keyLightColour = Vector4{1, 2, 3, 4};
    set->keyLightDirection = Vector4{0, -1, 0, 0};
    set->time = Vector4{12, 34, 0, 0};
    set->projectedShadowMaskSettings = Vector4{5, 6, 7, 8};
    for (uint32_t i = 0; i < 7; ++i)
        set->irradiance[i] = Vector4{float(i), 0, 0, 0};
    for (uint32_t i = 0; i < 4; ++i)
    {
        set->cascaded.constants[i] = Vector4{10.0f + float(i), 0, 0, 0};
        set->singleCascade.constants[i] = Vector4{20.0f + float(i), 0, 0, 0};
    }
    for (uint32_t i = 0; i < 5; ++i)
    {
        set->cascaded.array[i] = Vector4{30.0f + float(i), 0, 0, 0};
        set->singleCascade.array[i] = Vector4{40.0f + float(i), 0, 0, 0};
    }
    for (uint32_t i = 0; i < 3; ++i)
        set->cascadedScaleOffset[i] = Vector4{50.0f + float(i), 0, 0, 0};
    auto vector = [this](uint32_t id, uint32_t i = 0)
    {
        const auto* v = reinterpret_cast<const Vector4*>(uintptr_t(processor.constants[id]));
        return v != nullptr ? v[i] : Vector4{-1, -1, -1, -1};
    };
    // The main view, the last view before the faces, the first face and a later one.
    const uint32_t face0 = kLightViewCubeFace0;
    for (const uint32_t view : {0u, face0 - 1, face0, face0 + 5})
    {
        SCOPED_TRACE(view);
        const bool cube = view >= kLightViewCubeFace0;
        for (uint32_t& c : processor.constants)
            c = 0;
        set->views[view].position = Vector4{9, 8, 7, 1};
        set->views[view].viewProjectionModified.rows[3] = Vector4{6, 6, 6, 6};
        Render(view);
        EXPECT_EQ(vector(8).y, 8.0f);
        EXPECT_EQ(vector(3).x, set->views[view].viewProjection.rows[0].x);
        EXPECT_EQ(vector(10, 3).z, 6.0f);
        EXPECT_EQ(vector(11).w, 4.0f);
        EXPECT_EQ(vector(12).y, -1.0f);
        EXPECT_EQ(vector(25).y, 34.0f);
        EXPECT_EQ(vector(116).z, 7.0f);
        EXPECT_EQ(vector(24).x, 0.0f);
        EXPECT_EQ(vector(24).w, 0.0f);
        EXPECT_EQ(vector(23, 6).x, 6.0f);
        EXPECT_EQ(vector(79).x, -1.0f) << "the camera's direction";
        const float base = cube ? 20.0f : 10.0f;
        EXPECT_EQ(vector(26).x, base);
        EXPECT_EQ(vector(27).x, base + 1.0f);
        EXPECT_EQ(vector(28).x, base + 2.0f);
        EXPECT_EQ(vector(29).x, base + 3.0f);
        EXPECT_EQ(vector(30, 4).x, (cube ? 40.0f : 30.0f) + 4.0f);
        // The first cascade's matrix and scale-offsets only for views 0 to 2, the single-cascade
        // matrix only for the faces.
        EXPECT_EQ(processor.constants[31] != 0, !cube);
        EXPECT_EQ(processor.constants[32] != 0, !cube);
        EXPECT_EQ(processor.constants[114] != 0, cube);
        if (!cube)
        {
            EXPECT_EQ(vector(32, 2).x, 52.0f);
        }
    }
}

TEST_F(LightPass, ACameraJustBehindASpotIsJudgedFromAPointAheadOfIt)
{
    // The spot at the camera's side looks along the view's forward row; the camera 1.0 behind
    // it and 0.2 aside sees it from outside the cone, but the point 0.15 ahead is inside.
    const Vector4 forward{-1, 0, 0, 0};
    struct Case
    {
        float behind;
        bool inside;
    } cases[] = {{0.05f, true}, {2.5f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behind);
        list->Clear();
        list->BeginView(0, eye);
        list->AddSpotLight(0, Vector4{eye.x - c.behind, eye.y, eye.z + 0.02f, 1}, Vector4{1, 1, 1, 0}, 1.0f, 80.0f,
                           forward, 0.1f, 0, 0);
        Render(0);
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].primitive == list->spotQuads[0], c.inside);
    }
}

TEST_F(LightPass, TheKeyLightDrawsUnderTheStencilThenEveryLightAdds)
{
    // Stencil states the pass must set, left otherwise by an earlier pass while the cache still
    // holds the depth block the pass applies, so that block's apply writes nothing.
    BuildPresetStateBlocks();
    SetDepthStencilStateCached(DepthStencilPresets[2]);
    for (uint32_t state : {kRsStencilRef, kRsStencilFunc, kRsStencilPass, kRsStencilFail, kRsStencilZFail,
                           kRsStencilMask, kRsStencilWriteMask})
        Device().SetRenderState(state, 0);
    // And a wireframe rasterizer block of an earlier pass.
    SetRasterizerStateCached(RasterizerPresets[3]);
    ASSERT_EQ(Device().renderStates[8], 2u);
    list->BeginView(0, eye);
    list->AddPointLight(0, Ahead(20.0f), Vector4{1, 1, 1, 0}, 1.0f, 1.0f, 0, 0);
    Render(0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(Device().renderStates[8], 3u) << "the pass's solid block held from the key light on";
    EXPECT_EQ(log[0].material, keyLight);
    EXPECT_EQ(log[0].technique, 23);
    EXPECT_EQ(log[0].stencil, 1u);
    EXPECT_EQ(log[0].cullMode, kCullNoneValue);
    for (const LightDrawRecord& r : log)
        EXPECT_EQ(r.blendHeld + r.depthStencilHeld + r.rasterizerHeld, 3) << "every draw under the holds";
    EXPECT_EQ(log[1].stencil, 0u) << "the stencil test ends with the key light";
    platform::GraphicsDevice& d = Device();
    EXPECT_EQ(d.renderStates[kRsStencilRef], 128u);
    EXPECT_EQ(d.renderStates[kRsStencilFunc], 4u);
    EXPECT_EQ(d.renderStates[kRsStencilPass], 3u);
    EXPECT_EQ(d.renderStates[kRsStencilFail], 3u);
    EXPECT_EQ(d.renderStates[kRsStencilZFail], 3u);
    EXPECT_EQ(d.renderStates[kRsStencilMask], 0xFFFFFFFFu);
    EXPECT_EQ(d.renderStates[kRsStencilWriteMask], 0xFFFFFFFFu);
    // Additive (one, one) was in force for the lights; afterwards nothing is held or remembered.
    EXPECT_EQ(d.renderStates[kRsSrcBlend], 2u);
    EXPECT_EQ(d.renderStates[kRsDestBlend], 2u);
    const GraphicsStateCache& cache = GetGraphicsStateCache();
    EXPECT_EQ(cache.blendLocked + cache.depthStencilLocked + cache.rasterizerLocked, 0);
    EXPECT_EQ(cache.currentBlend, nullptr);
    EXPECT_EQ(cache.currentDepthStencil, nullptr);
    EXPECT_EQ(cache.currentRasterizer, nullptr);
    // "deferred_common": the scale and half a texel of the normal buffer.
    const auto* common = reinterpret_cast<const Vector4*>(uintptr_t(processor.constants[78]));
    ASSERT_NE(common, nullptr);
    EXPECT_FLOAT_EQ(common->x, 0.125f);
    EXPECT_FLOAT_EQ(common->y, 8.0f);
    EXPECT_FLOAT_EQ(common->z, 0.5f / 640.0f);
    EXPECT_FLOAT_EQ(common->w, 0.5f / 360.0f);
    const auto* slot = reinterpret_cast<const uint32_t*>(uintptr_t(processor.samplers[8]));
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot[0], uint32_t(uintptr_t(depth)));
    EXPECT_EQ(slot[1], uint32_t(uintptr_t(&list->depthSampler)));
    EXPECT_EQ(processor.samplers[15], 0u) << "no mask given, none bound";
    // The key light can be switched off; the lights still draw.
    list->settings.keyLightPass = 0;
    Render(0);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].material, points[0]);
}

TEST_F(LightPass, CubeFacesRestoreCounterClockwiseCullingAndTakeTheSingleCascade)
{
    const uint32_t face = kLightViewCubeFace0 + 1;
    list->BeginView(face, eye);
    list->AddPointLight(face, Ahead(0.5f), Vector4{1, 1, 1, 0}, 1.0f, 0.01f, 1, 0);
    list->AddPointLight(face, Ahead(30.0f), Vector4{1, 1, 1, 0}, 1.0f, 1.0f, 1, 0);
    Render(face);
    ASSERT_EQ(log.size(), 3u);
    // Specular is off for the cube faces.
    EXPECT_EQ(log[1].technique, 25);
    EXPECT_EQ(log[1].cullMode, kCullCcw);
    EXPECT_EQ(log[2].technique, 24);
    EXPECT_EQ(log[2].cullMode, kCullNoneValue);
    EXPECT_EQ(Cull(), kCullCcw);
    EXPECT_EQ(list->mirroredWinding, 1);
    const auto* single = reinterpret_cast<const Matrix44*>(uintptr_t(processor.constants[114]));
    ASSERT_NE(single, nullptr);
    EXPECT_EQ(single->rows[3].x, 7.0f);
    // Back in the main view the winding is plain again.
    list->Clear();
    list->BeginView(0, eye);
    list->AddPointLight(0, Ahead(0.5f), Vector4{1, 1, 1, 0}, 1.0f, 0.01f, 1, 0);
    processor.constants[31] = 0;
    Render(0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].technique, 23) << "specular in the main view";
    EXPECT_EQ(Cull(), kCullCw);
    EXPECT_EQ(list->mirroredWinding, 0);
    const auto* cascade = reinterpret_cast<const Matrix44*>(uintptr_t(processor.constants[31]));
    ASSERT_NE(cascade, nullptr);
    EXPECT_EQ(cascade->rows[3].x, 3.0f);
}

TEST_F(LightPass, WithoutADepthTextureOnlyTheViewsMatricesAreWorkedOut)
{
    in.depthTexture = nullptr;
    list->BeginView(0, eye);
    list->AddPointLight(0, Ahead(0.5f), Vector4{1, 1, 1, 0}, 1.0f, 0.01f, 0, 0);
    Render(0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(list->pointLists[0].count, 1u);
    EXPECT_EQ(processor.constants[78], 0u);
    EXPECT_FLOAT_EQ(list->lastView.forward.x, -1.0f);
    // Camera-relative: inverse projection times the rotation with the side row negated; a
    // clip-space point comes back as the view-relative position.
    const Vector4 p{-4.0f, 1.0f, 2.0f, 1.0f};
    const Vector4 clip = TransformRow(p, set->views[0].viewProjection);
    Vector4 back = TransformRow(Vector4{clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, 1.0f},
                                list->lastView.inverseViewProjection);
    back = Vector4{back.x / back.w, back.y / back.w, back.z / back.w, 1.0f};
    const Vector4 relative{p.x - eye.x, p.y - eye.y, p.z - eye.z, 0.0f};
    // The side row (world z here) comes back negated.
    EXPECT_NEAR(back.x, relative.x, 1e-3f);
    EXPECT_NEAR(back.y, relative.y, 1e-3f);
    EXPECT_NEAR(back.z, -relative.z, 1e-3f);
    // Without it, exactly the inverse of the view-projection.
    list->settings.cameraRelativeLighting = 0;
    Render(0);
    Matrix44 inverse;
    InvertMatrix(inverse, set->views[0].viewProjection);
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ(list->lastView.inverseViewProjection.rows[r].x, inverse.rows[r].x);
        EXPECT_EQ(list->lastView.inverseViewProjection.rows[r].w, inverse.rows[r].w);
    }
    // The other views take their forward direction from the world-to-view matrix.
    Render(kLightViewMirror);
    EXPECT_NEAR(list->lastView.forward.x, -1.0f, 1e-6f);
    EXPECT_NEAR(list->lastView.forward.z, 0.0f, 1e-6f);
}

TEST_F(LightPass, TheMeshesAreBuiltOnceAndFollowTheFramesMaterials)
{
    list->BeginView(0, eye);
    Render(0);
    const RenderPrimitive* sphere = list->pointSphere;
    const RenderPrimitive* cone = list->cones.entries[20].mesh;
    ASSERT_NE(sphere, nullptr);
    ASSERT_NE(cone, nullptr);
    EXPECT_EQ(list->cones.entries[0].mesh, nullptr);
    EXPECT_EQ(sphere->vertexCount, 74u);
    EXPECT_EQ(sphere->primitiveCount, 144u);
    EXPECT_EQ(cone->vertexCount, 34u);
    EXPECT_EQ(cone->primitiveCount, 64u);
    EXPECT_EQ(list->spotQuads[2]->material.Get(), cones[2]);
    const int live = arena.live;
    std::swap(in.cones[0], in.cones[2]);
    Render(0);
    EXPECT_EQ(arena.live, live) << "nothing built again";
    EXPECT_EQ(list->pointSphere, sphere);
    EXPECT_EQ(list->cones.entries[20].mesh, cone);
    EXPECT_EQ(cone->material.Get(), cones[2]);
    EXPECT_EQ(list->spotQuads[2]->material.Get(), cones[0]);
}

// A projector at (3, 2, -1) looking down +z of the world, half angles of 45 degrees, colour 2
// at k = 0.5 and linear attenuation 0.5: reach (m/k - c2) / c1 = 8.
TEST_F(LightPass, AProjectedLightIsABoxOutsideItsFrustumAndAQuadInside)
{
    const Matrix44 frame{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 2, -1, 1}}};
    const Vector4 angles{90.0f, 90.0f, 0.0f, 0.0f};
    // The main camera looks down -x, so put it on the projector's axis looking along it.
    SetCamera(0, Vector4{3, 2, -1.2f, 1});
    set->views[0].orientation.rows[2] = Vector4{0, 0, 1, 0};
    list->BeginView(0, set->views[0].position);
    list->AddProjectedLight(0, Vector4{2, 2, 2, 0}, 1.0f, Vector4{0, 0.5f, 0, 0}, frame, angles, 0, 0.5f,
                            Vector4{-1, -1, 1, 1}, headlight);
    Render(0);
    ASSERT_EQ(log.size(), 2u);
    const LightDrawRecord& box = log[1];
    EXPECT_EQ(box.technique, 25) << "0.2 behind, looking along the axis: judged at the projector";
    EXPECT_EQ(box.material, headlight);
    EXPECT_EQ(box.primitive->vertexCount, 8u);
    EXPECT_EQ(box.primitive->primitiveCount, 12u);
    EXPECT_FLOAT_EQ(box.position.z, 0.2f);
    EXPECT_FLOAT_EQ(box.colour.w, 0.25f);
    EXPECT_EQ(box.attenuation.y, 0.5f);
    // V' x P with 1 / tan 45 = 1, near 0.1, far 8, the translation from p - e.
    const float r = 8.0f;
    EXPECT_NEAR(box.projection.rows[0].x, 1.0f, 1e-6f);
    EXPECT_NEAR(box.projection.rows[1].y, 1.0f, 1e-6f);
    EXPECT_NEAR(box.projection.rows[2].z, (r + 0.1f) / (r - 0.1f), 1e-5f);
    EXPECT_EQ(box.projection.rows[2].w, 1.0f);
    // View-relative positions: the projector sits 0.2 ahead of the view position.
    EXPECT_NEAR(box.projection.rows[3].w, -0.2f, 1e-6f);
    EXPECT_NEAR(box.projection.rows[3].z, -0.2f * (r + 0.1f) / (r - 0.1f) - 0.2f * r / (r - 0.1f), 1e-5f);
    // "world" carries the clip-space box back: its far top corner lands at depth 8.
    const Vector4 corner = TransformRow(Vector4{1, 1, 1, 1}, box.world);
    EXPECT_NEAR(corner.z / corner.w, -1.0f + r, 1e-3f);
    EXPECT_NEAR(corner.x / corner.w, 3.0f + r, 1e-3f);
    EXPECT_EQ(list->projectedFullScreen[0], 0u);

    // One metre into the beam the camera is inside: the quad without specular.
    SetCamera(0, Vector4{3, 2, 0.0f, 1});
    set->views[0].orientation.rows[2] = Vector4{0, 0, 1, 0};
    Render(0);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].technique, 24);
    EXPECT_EQ(log[1].cullMode, kCullNoneValue);
    EXPECT_EQ(log[1].primitive->primitiveType, 5u) << "the four-vertex strip";
    EXPECT_EQ(Cull(), kCullCw);
    EXPECT_EQ(list->projectedFullScreen[0], 1u);
}

TEST_F(LightPass, AProjectedLightThatNeverReachesItsColourIsNotDrawn)
{
    const Matrix44 frame{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {3, 2, -1, 1}}};
    const struct
    {
        const char* name;
        Vector4 colour;
        Vector4 coefficients;
    } cases[] = {
        // k c0 x^2 + k c2 - m = 0 with k c2 above m: no real root.
        {"negative discriminant", Vector4{1, 1, 1, 0}, Vector4{1, 0, 10, 0}},
        // A reach inside the near plane: the projection would be singular.
        {"reach at the near plane", Vector4{1, 1, 1, 0}, Vector4{0, 20, 0, 0}},
        {"no colour", Vector4{0, 0, 0, 0}, Vector4{0, 1, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        list->Clear();
        list->BeginView(0, eye);
        list->AddProjectedLight(0, c.colour, 1.0f, c.coefficients, frame, Vector4{60, 60, 0, 0}, 0, 0.5f,
                                Vector4{-1, -1, 1, 1}, headlight);
        Render(0);
        EXPECT_EQ(log.size(), 1u);
        EXPECT_EQ(list->projectedFullScreen[0], 0u);
    }
}

// The end-of-run report's headlights: a view marks its frame when the device draws a beam, as its
// box or full-screen, but not for a beam without a material (nothing drawn), nor for one whose
// attenuation never reaches its colour.
TEST_F(LightPass, DrawingAHeadlightBeamMarksTheFrameButABeamNothingDrawsDoesNot)
{
    const Matrix44 frame{{{0.8f, 0, -0.6f, 0}, {0, 1, 0, 0}, {0.6f, 0, 0.8f, 0}, {3, 2, -1, 1}}};
    const struct
    {
        const char* name;
        Vector4 camera;
        bool material;
        Vector4 coefficients;
        uint32_t fullScreen;
        bool marked;
    } cases[] = {
        {"box", Vector4{10, 2, -5, 1}, true, Vector4{0, 0.5f, 0, 0}, 0, true},
        {"full-screen", Vector4{3.6f, 2, -0.2f, 1}, true, Vector4{0, 0.5f, 0, 0}, 1, true},
        {"without a material", Vector4{10, 2, -5, 1}, false, Vector4{0, 0.5f, 0, 0}, 0, false},
        {"never reaching its colour", Vector4{10, 2, -5, 1}, true, Vector4{1, 0, 10, 0}, 0, false},
    };
    const uint32_t bit = 1u << uint32_t(EffectPass::Headlight);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetCamera(0, c.camera);
        list->Clear();
        list->BeginView(0, c.camera);
        list->AddProjectedLight(0, Vector4{2, 1.5f, 1, 0}, 1.0f, c.coefficients, frame, Vector4{70, 50, 0, 0}, 0,
                                0.5f, Vector4{-1, -1, 1, 1}, c.material ? headlight : nullptr);
        list->EndView(0);
        GetEffectRunTotals().marks = 0;
        Render(0);
        EXPECT_EQ(list->projectedFullScreen[0], c.fullScreen);
        EXPECT_EQ((GetEffectRunTotals().marks & bit) != 0, c.marked);
    }
}

// The key light programs read the G-buffer's albedo (its mask), the sky's irradiance cube and the
// shadow map: each sampler is bound to its own texture with its own state.
TEST_F(LightPass, TheKeyLightsAlbedoCubeAndShadowSamplersTakeTheirOwnTexturesAndStates)
{
    ASSERT_TRUE(GetSamplerRegistry().Register(3, "DiffuseSampler"));
    ASSERT_TRUE(GetSamplerRegistry().Register(21, "cubeIrradianceSampler"));
    ASSERT_TRUE(GetSamplerRegistry().Register(16, "shadowMapSamplerHighDetail"));
    KoRaster* albedo = arena.Make<KoRaster>();
    KoRaster* cube = arena.Make<KoRaster>();
    KoRaster* shadow = arena.Make<KoRaster>();
    SamplerState* states = arena.Make<SamplerState>(3);
    in.diffuseBuffer = albedo;
    in.gbufferSampler = &states[0];
    in.irradianceCube = cube;
    in.irradianceSampler = &states[1];
    in.shadowMap = shadow;
    in.shadowSamplers[0] = &states[2];
    Render(0);
    const struct
    {
        const char* name;
        uint32_t id;
        const KoRaster* texture;
        const SamplerState* state;
    } cases[] = {
        {"DiffuseSampler", 3, albedo, &states[0]},
        {"cubeIrradianceSampler", 21, cube, &states[1]},
        {"shadowMapSamplerHighDetail", 16, shadow, &states[2]},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto* slot = reinterpret_cast<const uint32_t*>(uintptr_t(processor.samplers[c.id]));
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot[0], uint32_t(uintptr_t(c.texture)));
        EXPECT_EQ(slot[1], uint32_t(uintptr_t(c.state)));
    }
}

// The end-of-run report's sky ambient: a view marks its frame when its key light pass draws with
// an irradiance cube and a sky quadric that lights something; not without the cube, nor with a
// dark sky, nor when the key light pass is off.
TEST_F(LightPass, TheKeyLightMarksTheSkyAmbientOnlyWithACubeAndALitSky)
{
    KoRaster cube;
    const struct
    {
        const char* name;
        bool cube;
        float quadric; // lane z of the fifth vector (the blue channel's y z term)
        uint8_t keyLightPass;
        bool marked;
    } cases[] = {
        {"cube and sky", true, -0.0625f, 1, true},
        {"no cube", false, -0.0625f, 1, false},
        {"dark sky", true, 0.0f, 1, false},
        {"key light pass off", true, -0.0625f, 0, false},
    };
    const uint32_t bit = 1u << uint32_t(EffectPass::SkyAmbient);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (Vector4& v : set->irradiance)
            v = Vector4{};
        set->irradiance[4].z = c.quadric;
        in.irradianceCube = c.cube ? &cube : nullptr;
        list->settings.keyLightPass = c.keyLightPass;
        list->Clear();
        list->BeginView(0, eye);
        list->EndView(0);
        GetEffectRunTotals().marks = 0;
        Render(0);
        EXPECT_EQ((GetEffectRunTotals().marks & bit) != 0, c.marked);
    }
}

// The end-of-run report's point lights: a view marks its frame when it draws a point light, as its
// sphere or in a full-screen batch, but not for a light without colour, nor for cop lights.
TEST_F(LightPass, DrawingAPointLightEitherWayMarksTheFrameButCopsAndColourlessLightsDoNot)
{
    const struct
    {
        const char* name;
        float distance;
        Vector4 colour;
        bool cop;
        bool marked;
    } cases[] = {
        {"sphere", 30.0f, Vector4{1, 1, 1, 0}, false, true},
        {"batched", 0.5f, Vector4{1, 1, 1, 0}, false, true},
        {"without colour", 30.0f, Vector4{0, 0, 0, 0}, false, false},
        {"cop sphere", 30.0f, Vector4{1, 1, 1, 0}, true, false},
        {"cop batched", 0.5f, Vector4{1, 1, 1, 0}, true, false},
    };
    const uint32_t bit = 1u << uint32_t(EffectPass::PointLights);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        list->Clear();
        list->BeginView(0, eye);
        if (c.cop)
            list->AddCopLight(0, Ahead(c.distance), c.colour, 1.0f, 1.0f, 0, 0);
        else
            list->AddPointLight(0, Ahead(c.distance), c.colour, 1.0f, 1.0f, 0, 0);
        list->EndView(0);
        GetEffectRunTotals().marks = 0;
        Render(0);
        EXPECT_EQ((GetEffectRunTotals().marks & bit) != 0, c.marked);
        EXPECT_EQ(log.size(), c.colour.x > 0.0f ? 2u : 1u) << "the key light, then the light when it has colour";
    }
}

TEST_F(LightPass, ALightWithoutColourIsSkipped)
{
    list->BeginView(0, eye);
    list->AddPointLight(0, Ahead(0.5f), Vector4{0, 0, 0, 0}, 1.0f, 1.0f, 0, 0);
    list->AddPointLight(0, Ahead(30.0f), Vector4{-1, 0, 0, 0}, 1.0f, 1.0f, 0, 0);
    list->AddSpotLight(0, Ahead(0.5f), Vector4{0, 0, 0, 0}, 1.0f, 30.0f, Vector4{1, 0, 0, 0}, 1.0f, 0, 0);
    Render(0);
    EXPECT_EQ(log.size(), 1u) << "the key light only";
    EXPECT_EQ(list->pointFullScreen[0] + list->spotFullScreen[0], 0u);
}
} // namespace light_buffer_pass_tests
