// The key light's cascaded shadows on OpenGL on Mesa, through the game's own device layer: the
// adapter is probed as the game probes it, the render targets made as the game makes them (at
// shadow level 1 the atlas is 512 x 1536, three cascades of 512 x 512), and a 320 x 200 target is
// bound as the frame's earlier passes leave one. Each cascade's set-up pass then binds and clears
// its third of the atlas and a caster is drawn into it with the world's G-buffer programs, as the
// frame draws the cascades' casters; then the shadowed key light's program reads the atlas over a
// lit floor. They run in the OpenGL shadow runs of the program (DOV_TEST_GRAPHICS=gl).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/platform/config_file.h"
#include "core/memory/default_allocator.h"
#include "graphics/device_frame_passes.h"
#include "graphics/frame_test_support.h"
#include "graphics/render_target_table.h"
#include "platform/gl/gl_test_context.h"
#include "platform/graphics_backend.h"
#include "render/device/capabilities.h"
#include "render/device/device.h"
#include "render/device/render_target_set.h"
#include "render/device/state_blocks.h"
#include "tools/world_data/render_data.h"
#include "tools/world_data/world_program_gl_test_support.h"

namespace key_light_shadow_gl_test
{
using namespace platform;

constexpr uint32_t kSize = 64;
constexpr uint32_t kArgb = 21;
constexpr uint32_t kR32f = 114;
constexpr uint32_t kStrip = 5;

class KeyLightShadowGlTest : public RendererFrameTest
{
protected:
    KeyLightShadowGlTest() { createDevice = false; }

    void SetUp() override
    {
        const char* graphics = std::getenv("DOV_TEST_GRAPHICS");
        if (graphics == nullptr || std::strcmp(graphics, "gl") != 0)
            GTEST_SKIP() << "drawn in the OpenGL shadow runs";
        std::string why;
        GraphicsBackend* gl = gl_test::SharedBackend(&why);
        ASSERT_NE(gl, nullptr) << why;
        m_attached = AttachedGraphicsBackend();
        RendererFrameTest::SetUp();
        // The adapter as the game meets it: the backend answers the adapter's questions.
        AttachGraphicsBackend(gl);
        m_reattached = true;
        ASSERT_TRUE(InitDeviceLayer());
        ASSERT_TRUE(CreateDevice(&settings));
        m_config.shadowMapLevel = 1;
        SetupGraphicsDevice(&m_config, 1, 0);
        gGpuCapabilities.config = &m_config;
        BuildPresetStateBlocks();
        PresentSettings present = GetDeviceGlobals().active;
        present.windowWidth = 320;
        present.windowHeight = 200;
        CreateTargetsAndPrograms(GetRenderTargetTable(), present, ko::core::GetDefaultAllocator(), 0);
    }

    void TearDown() override
    {
        if (!m_reattached)
            return;
        for (GraphicsObject* o : m_made)
            o->Release();
        ReleaseRenderTargets(GetRenderTargetTable());
        ReleaseFullScreenPrograms(GetRenderTargetTable(), ko::core::GetDefaultAllocator());
        GetRenderTargetTable().failures = 0;
        gGpuCapabilities.config = nullptr;
        RendererFrameTest::TearDown();
        AttachGraphicsBackend(m_attached);
        ResetSoftwareGraphicsConfig();
    }

    GraphicsDevice& Gpu() { return *GetGraphicsDevice(); }

    template <class T> T* Keep(T* object)
    {
        m_made.push_back(object);
        return object;
    }

    GraphicsShader* Program(const char* file)
    {
        std::vector<uint32_t> words;
        std::string error;
        EXPECT_TRUE(WorldData::AssembleShaderFile(file, &words, &error)) << error;
        GraphicsShader* s = nullptr;
        if (words.empty())
            return nullptr;
        if (words[0] == shader::kPixelVersion3)
            EXPECT_EQ(Gpu().CreatePixelShader(words.data(), uint32_t(words.size() * 4), &s), kGraphicsOk);
        else
            EXPECT_EQ(Gpu().CreateVertexShader(words.data(), uint32_t(words.size() * 4), &s), kGraphicsOk);
        return s != nullptr ? Keep(s) : nullptr;
    }

    void Declare(const std::vector<GraphicsVertexElement>& elements)
    {
        GraphicsVertexDeclaration* d = nullptr;
        ASSERT_EQ(Gpu().CreateVertexDeclaration(elements.data(), &d), kGraphicsOk);
        Keep(d);
        Gpu().SetVertexDeclaration(d);
    }

    template <class Vertex> void DrawStrip(const Vertex (&strip)[4])
    {
        GraphicsBuffer* vb = nullptr;
        ASSERT_EQ(Gpu().CreateVertexBuffer(uint32_t(sizeof strip), kUsageWriteOnly, 0, kPoolManaged, &vb), kGraphicsOk);
        Keep(vb);
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bits, 0), kGraphicsOk);
        std::memcpy(bits, strip, sizeof strip);
        ASSERT_EQ(vb->Unlock(), kGraphicsOk);
        Gpu().SetStreamSource(0, vb, 0, sizeof(Vertex));
        ASSERT_EQ(Gpu().DrawPrimitive(kStrip, 0, 2), kGraphicsOk);
    }

    // A managed texture of one level, every texel `texel`.
    template <class Texel> GraphicsTexture* Filled(uint32_t format, Texel texel)
    {
        GraphicsTexture* t = nullptr;
        EXPECT_EQ(Gpu().CreateTexture(kSize, kSize, 1, 0, format, kPoolManaged, &t), kGraphicsOk);
        Keep(t);
        GraphicsLockedRect rect{};
        EXPECT_EQ(t->LockRect(0, 0, &rect, 0), kGraphicsOk);
        for (uint32_t y = 0; y < kSize; ++y)
            for (uint32_t x = 0; x < kSize; ++x)
                std::memcpy(static_cast<uint8_t*>(rect.bits) + size_t(y) * rect.pitch + x * sizeof(Texel), &texel,
                            sizeof texel);
        EXPECT_EQ(t->UnlockRect(0, 0), kGraphicsOk);
        return t;
    }

    // Clamped, point-sampled.
    void Sample(uint32_t stage, GraphicsTexture* texture)
    {
        Gpu().SetTexture(stage, texture);
        for (uint32_t s : {1u, 2u, 3u})
            Gpu().SetSamplerState(stage, s, 3);
        Gpu().SetSamplerState(stage, 5, 1);
        Gpu().SetSamplerState(stage, 6, 1);
        Gpu().SetSamplerState(stage, 7, 0);
    }

    // A caster over the clip rectangle at depth 0.25, drawn as the G-buffer programs draw the
    // world, with the identity for its world and view-projection: the cascade's clip space.
    void DrawCaster(float x0, float y0, float x1, float y1)
    {
        Declare({{0, 0, 2, 0, 0, 0}, {0, 12, 2, 0, 3, 0}, {0, 24, 1, 0, 5, 0}, {0, 32, 4, 0, 10, 0}, {0xFF, 0, 17, 0, 0, 0}});
        Gpu().SetVertexShader(Program("world_gbuffer.vsa"));
        Gpu().SetPixelShader(Program("world_gbuffer.psa"));
        const float identity[8][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
                                      {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        Gpu().SetVertexShaderConstantF(0, &identity[0][0], 8);
        Gpu().SetRenderState(22, 1); // no culling
        const gl_test::SurfaceVertex strip[4] = {{x0, y1, 0.25f, 0, 1, 0, 0, 0, 0xFF808080u},
                                                 {x1, y1, 0.25f, 0, 1, 0, 1, 0, 0xFF808080u},
                                                 {x0, y0, 0.25f, 0, 1, 0, 0, 1, 0xFF808080u},
                                                 {x1, y0, 0.25f, 0, 1, 0, 1, 1, 0xFF808080u}};
        DrawStrip(strip);
    }

    ConfigFile m_config{"", false};
    GraphicsBackend* m_attached = nullptr;
    bool m_reattached = false;
    std::vector<GraphicsObject*> m_made;
};

// Each cascade holds its own caster: cascade 0 over the left half, cascade 1 over the top half,
// cascade 2 over the right half. The floor (normal up, light straight down, depth 0.5 behind the
// casters' 0.25) is read through one cascade at a time, the nearer ones pushed off the point:
// under that cascade's caster it must take the sky's ambient alone, elsewhere the key light's
// full colour as well.
TEST_F(KeyLightShadowGlTest, EachCascadeShadowsTheFloorUnderItsOwnCasterAndLeavesTheRestLit)
{
    RenderTargetTable& table = GetRenderTargetTable();
    RenderTargetSet* atlas = table.Entry(kTargetShadowAtlas);
    RenderTargetSet* scene = table.Entry(kTargetGBuffer);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(atlas->width, 512u);
    ASSERT_EQ(atlas->height, 512u);
    // The frame's earlier passes leave a target smaller than the atlas bound.
    scene->Bind(0, 0, false);
    DeviceFramePasses passes(*renderer);
    const float casters[3][4] = {{-1, -1, 0, 1}, {-1, 0, 1, 1}, {0, -1, 1, 1}};
    for (uint32_t k = 0; k < 3; ++k)
    {
        ASSERT_TRUE(passes.Pass(FramePass::CascadeSetUp, k)) << k;
        DrawCaster(casters[k][0], casters[k][1], casters[k][2], casters[k][3]);
    }
    ASSERT_EQ(renderer->keyLight.shadowTexture, &atlas->rasters[RenderTargetSet::kAttachments - 1]);
    GraphicsTexture* map = atlas->rasters[RenderTargetSet::kAttachments - 1].texture.Get();
    ASSERT_NE(map, nullptr);

    // The light target; the key light's quad over it, reading the floor's normal and depth.
    GraphicsTexture* lit = nullptr;
    ASSERT_EQ(Gpu().CreateTexture(kSize, kSize, 1, kUsageRenderTarget, kArgb, kPoolDefault, &lit), kGraphicsOk);
    Keep(lit);
    GraphicsSurface* light = nullptr;
    ASSERT_EQ(lit->GetSurfaceLevel(0, 0, &light), kGraphicsOk);
    Keep(light);
    Declare({{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}});
    Gpu().SetVertexShader(Program("light_quad.vsa"));
    Gpu().SetPixelShader(Program("key_light_shadow.psa"));
    Sample(0, Filled<uint32_t>(kArgb, 0xFF80FF80u));
    Sample(1, Filled<float>(kR32f, 0.5f));
    Sample(2, map);
    // The sky's irradiance cube, its +y face (0x30, 0x48, 0x60) and the others bright, and the
    // albedo's mask: a surface everywhere.
    const uint32_t faces[6] = {0xFFC0C0C0u, 0xFFC0C0C0u, 0xFF304860u, 0xFFC0C0C0u, 0xFFC0C0C0u, 0xFFC0C0C0u};
    GraphicsTexture* sky = gl_test::UniformCube(Gpu(), faces);
    ASSERT_NE(sky, nullptr);
    Keep(sky);
    gl_test::SampleCube(Gpu(), 3, sky);
    Sample(4, Filled<uint32_t>(kArgb, 0xFF808080u));
    const float common[4] = {0.125f, 8.0f, 0.5f / kSize, 0.5f / kSize};
    Gpu().SetVertexShaderConstantF(0, common, 1);
    // What the light buffer pass draws with: no depth or stencil test, no blending, every
    // channel written, no scissor.
    for (const auto& [state, value] : {std::pair{7u, 0u}, {52u, 0u}, {27u, 0u}, {168u, 0xFu}, {174u, 0u}, {22u, 1u}})
        Gpu().SetRenderState(state, value);
    const char* names[3] = {"cascade_0", "cascade_1", "cascade_2"};
    for (uint32_t k = 0; k < 3; ++k)
    {
        SCOPED_TRACE(names[k]);
        ForgetBoundRenderTargetSet();
        Gpu().SetRenderTarget(0, light);
        Gpu().SetDepthStencilSurface(nullptr);
        Gpu().SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
        ASSERT_EQ(Gpu().Clear(0, nullptr, 1, 0xFF000000u, 1.0f, 0), kGraphicsOk);
        // c0 KeyLightColour, c1 KeyLightDirection, c2 ViewPosition, c4-c7 inverseViewProj (the
        // identity: the floor's point is its clip position and depth), c8-c11 world to cascade
        // 0's texture (u = x / 2 + 1/2, v = 1/2 - y / 2, its depth the point's), c12-c14 each
        // cascade's scale and offset from it (a cascade before k pushed 5 across, off its
        // point), c15 the taps' spacing, a texel of the atlas.
        const float off = 5.0f;
        float c[16][4] = {{0.4f, 0.3f, 0.2f, 1.0f}, {0, -1, 0, 0}, {0, 0, 0, 0}, {},
                          {1, 0, 0, 0},              {0, 1, 0, 0},  {0, 0, 1, 0}, {0, 0, 0, 1},
                          {0.5f, 0, 0, 0},           {0, -0.5f, 0, 0}, {0, 0, 1, 0}, {0.5f, 0.5f, 0, 1},
                          {1, 0, 0, 0},              {1, 0, 0, 0},  {1, 0, 0, 0}, {0, 0, 1.0f / 512, 1.0f / 512}};
        for (uint32_t j = 0; j < k; ++j)
            c[12 + j][1] = off;
        Gpu().SetPixelShaderConstantF(0, &c[0][0], 16);
        DrawStrip(gl_test::FullScreenLightQuad().corners);
        std::vector<uint32_t> got(size_t(kSize) * kSize);
        {
            GraphicsTexture* into = nullptr;
            ASSERT_EQ(Gpu().CreateTexture(kSize, kSize, 1, 0, kArgb, kPoolSystemMemory, &into), kGraphicsOk);
            Keep(into);
            GraphicsSurface* destination = nullptr;
            ASSERT_EQ(into->GetSurfaceLevel(0, 0, &destination), kGraphicsOk);
            ASSERT_EQ(Gpu().GetRenderTargetData(light, destination), kGraphicsOk);
            destination->Release();
            for (uint32_t row = 0; row < kSize; ++row)
                std::memcpy(&got[size_t(row) * kSize], into->LevelData(0, 0) + size_t(row) * into->RowPitch(0),
                            kSize * 4);
        }
        // Lit: the key light's colour and the sky's 4 t^2 of the +y face; shadowed: the sky alone.
        const float full[3] = {0.5417f, 0.6189f, 0.7669f}, dark[3] = {0.1417f, 0.3189f, 0.5669f};
        const float points[4][2] = {{-0.5f, 0.5f}, {0.5f, 0.5f}, {-0.5f, -0.5f}, {0.5f, -0.5f}};
        for (const auto& p : points)
        {
            const bool shadowed = p[0] > casters[k][0] && p[0] < casters[k][2] && p[1] > casters[k][1] &&
                                  p[1] < casters[k][3];
            const std::string what = std::string(shadowed ? "under" : "beside") + " the caster at (" +
                                     std::to_string(p[0]) + ", " + std::to_string(p[1]) + ")";
            gl_test::ExpectArgbColour(gl_test::PixelAtClip(got, kSize, p[0], p[1]), shadowed ? dark : full,
                                      what.c_str(), 2.5f);
        }
    }
}
} // namespace key_light_shadow_gl_test
