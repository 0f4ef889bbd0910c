#include "platform/gl/gl_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/gl/gl_functions.h"
#include "platform/gl/gl_tables.h"
#include "platform/gl/gl_test_context.h"
#include "platform/gl/sdl_gl_host.h"
#include "platform/shader_assembler.h"
#include "platform/shader_tokens.h"
#include "platform/window_system.h"

#include <SDL.h>

namespace
{
using namespace platform;
using platform::gl::GlBackend;

// The tests' own program pair: a position (already in clip space), a colour, one texture
// coordinate and an instance offset (texcoord1) in; one sampler, which pixel constant 0's x mixes
// in: colour x lrp(c0.x, texel, 1).
const char* const kVertexProgram = "vs_3_0\n"
                                   "dcl_position v0\n"
                                   "dcl_color v1\n"
                                   "dcl_texcoord v2\n"
                                   "dcl_texcoord1 v3\n"
                                   "dcl_position o0\n"
                                   "dcl_color o1\n"
                                   "dcl_texcoord o2.xy\n"
                                   "add o0.xy, v0, v3\n"
                                   "mov o0.zw, v0\n"
                                   "mov o1, v1\n"
                                   "mov o2.xy, v2\n";
const char* const kPixelProgram = "ps_3_0\n"
                                  "dcl_color v0\n"
                                  "dcl_texcoord v1.xy\n"
                                  "dcl_2d s0\n"
                                  "def c1, 1, 1, 1, 1\n"
                                  "texld r0, v1, s0\n"
                                  "lrp r1, c0.x, r0, c1\n"
                                  "mul oC0, v0, r1\n";

// Samples a cube along the vertex colour's direction, 0 to 1 for -1 to 1.
const char* const kCubeProgram = "ps_3_0\n"
                                 "dcl_color v0\n"
                                 "dcl_cube s0\n"
                                 "def c1, 2, -1, 0, 0\n"
                                 "mad r0, v0, c1.x, c1.y\n"
                                 "texld r1, r0, s0\n"
                                 "mov oC0, r1\n";

std::vector<uint32_t> Assemble(const char* text)
{
    std::vector<uint32_t> words;
    shader::AssemblyError error;
    EXPECT_TRUE(shader::AssembleShader(text, &words, &error)) << shader::FormatAssemblyError(error);
    return words;
}

constexpr uint32_t kWidth = 40;
constexpr uint32_t kHeight = 30;
constexpr uint8_t kUsagePosition = 0, kUsageTexcoord = 5, kUsageColour = 10;

struct Vertex
{
    float x, y, z, w;
    uint32_t colour; // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(Vertex) == 28);

class GlBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string why;
        backend = MakeBackend(&why);
        ASSERT_NE(backend, nullptr) << why;
        errorsBefore = backend->Counters().glErrors;
        ResetSoftwareGraphicsConfig();
        AttachGraphicsBackend(backend);
        system = CreateGraphicsSystem(kSdkVersion);
        ASSERT_NE(system, nullptr);
        GraphicsPresentParameters pp{};
        pp.backBufferWidth = kWidth;
        pp.backBufferHeight = kHeight;
        pp.backBufferFormat = 21;
        pp.backBufferCount = 1;
        pp.windowed = 1;
        pp.enableAutoDepthStencil = 1;
        pp.autoDepthStencilFormat = 75;
        ASSERT_EQ(system->CreateDevice(0, 1, nullptr, kCreateHardwareVertexProcessing, &pp, &device), kGraphicsOk);
        const std::vector<uint32_t> vs = Assemble(kVertexProgram), ps = Assemble(kPixelProgram);
        ASSERT_EQ(device->CreateVertexShader(vs.data(), uint32_t(vs.size() * 4), &vertexShader), kGraphicsOk);
        ASSERT_EQ(device->CreatePixelShader(ps.data(), uint32_t(ps.size() * 4), &pixelShader), kGraphicsOk);
        const GraphicsVertexElement elements[] = {
            {0, 0, 3, 0, kUsagePosition, 0}, {0, 16, 4, 0, kUsageColour, 0}, {0, 20, 1, 0, kUsageTexcoord, 0},
            {0xFF, 0, 17, 0, 0, 0}};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), kGraphicsOk);
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(pixelShader);
        device->SetVertexDeclaration(declaration);
        device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
        device->SetRenderState(168, 0xF); // write every channel
        device->SetRenderState(22, 1);    // no culling
        ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, 0, 21, kPoolSystemMemory, &readback), kGraphicsOk);
    }

    void TearDown() override
    {
        for (GraphicsObject* o : made)
            o->Release();
        if (readback != nullptr)
            readback->Release();
        if (declaration != nullptr)
            declaration->Release();
        if (vertexShader != nullptr)
            vertexShader->Release();
        if (pixelShader != nullptr)
            pixelShader->Release();
        if (device != nullptr)
            device->Release();
        if (system != nullptr)
            system->Release();
        AttachGraphicsBackend(nullptr);
        ResetSoftwareGraphicsConfig();
        if (backend != nullptr)
        {
            EXPECT_EQ(backend->Counters().glErrors, errorsBefore);
        }
    }

    // The backend under the test: the program's own, on the shared context.
    virtual GlBackend* MakeBackend(std::string* why) { return gl_test::SharedBackend(why); }

    // A pixel shader of the given program text, released with the fixture.
    GraphicsShader* PixelShader(const char* text)
    {
        const std::vector<uint32_t> ps = Assemble(text);
        GraphicsShader* shader = nullptr;
        EXPECT_EQ(device->CreatePixelShader(ps.data(), uint32_t(ps.size() * 4), &shader), kGraphicsOk);
        return shader != nullptr ? Keep(shader) : nullptr;
    }

    // Writes four equal-sized parts (texels, or 4x4 blocks) into level 0 as a 2x2 grid, draws the
    // texture over the whole target and expects each part's colour in its quadrant.
    void ShowQuadrants(GraphicsTexture* texture, const std::vector<uint8_t> (&parts)[4], const uint32_t (&seen)[4]);

    template <class T> T* Keep(T* object)
    {
        made.push_back(object);
        return object;
    }

    // Clip-space x and y of a point given in pixels of the viewport, where the device puts pixel
    // centres on integers: pixel (0, 0) covers -0.5 to 0.5 each way.
    static float X(float px, uint32_t width = kWidth) { return px / float(width) * 2.0f - 1.0f; }
    static float Y(float py, uint32_t height = kHeight) { return 1.0f - py / float(height) * 2.0f; }

    // A vertex at pixel (px, py) of the back buffer, depth z.
    static Vertex At(float px, float py, uint32_t colour, float z = 0.5f, float u = 0, float v = 0)
    {
        return Vertex{X(px), Y(py), z, 1.0f, colour, u, v};
    }

    // The rectangle from pixel edge (left, top) to (right, bottom) as two triangles, clockwise
    // on the screen.
    static std::vector<Vertex> Rect(float left, float top, float right, float bottom, uint32_t colour, float z = 0.5f)
    {
        // Pixel edges lie half a pixel off the centres.
        const Vertex a = At(left - 0.5f, top - 0.5f, colour, z, 0, 0);
        const Vertex b = At(right - 0.5f, top - 0.5f, colour, z, 1, 0);
        const Vertex c = At(right - 0.5f, bottom - 0.5f, colour, z, 1, 1);
        const Vertex d = At(left - 0.5f, bottom - 0.5f, colour, z, 0, 1);
        return {a, b, c, a, c, d};
    }

    GraphicsBuffer* VertexBuffer(const std::vector<Vertex>& vertices, uint32_t usage = kUsageWriteOnly)
    {
        GraphicsBuffer* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(uint32_t(vertices.size() * sizeof(Vertex)), usage, 0, kPoolManaged, &vb),
                  kGraphicsOk);
        void* bits = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &bits, 0), kGraphicsOk);
        std::memcpy(bits, vertices.data(), vertices.size() * sizeof(Vertex));
        EXPECT_EQ(vb->Unlock(), kGraphicsOk);
        return Keep(vb);
    }

    void DrawTriangles(const std::vector<Vertex>& vertices)
    {
        GraphicsBuffer* vb = VertexBuffer(vertices);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        ASSERT_EQ(device->DrawPrimitive(4, 0, uint32_t(vertices.size() / 3)), kGraphicsOk);
    }

    void ClearTo(uint32_t colour)
    {
        ASSERT_EQ(device->Clear(0, nullptr, 7, colour, 1.0f, 0), kGraphicsOk);
    }

    // The back buffer's pixels (0xAARRGGBB), top row first.
    std::vector<uint32_t> Pixels(GraphicsSurface* source = nullptr, uint32_t width = kWidth, uint32_t height = kHeight,
                                 GraphicsTexture* into = nullptr)
    {
        if (into == nullptr)
            into = readback;
        GraphicsSurface* destination = nullptr;
        EXPECT_EQ(into->GetSurfaceLevel(0, 0, &destination), kGraphicsOk);
        EXPECT_EQ(device->GetRenderTargetData(source != nullptr ? source : device->BackBuffer(), destination),
                  kGraphicsOk);
        destination->Release();
        std::vector<uint32_t> out(size_t(width) * height);
        for (uint32_t row = 0; row < height; ++row)
            std::memcpy(&out[size_t(row) * width], into->LevelData(0, 0) + size_t(row) * into->RowPitch(0), width * 4);
        return out;
    }

    // A readable depth texture's first level (kept to the test's end), to be bound as the depth target.
    GraphicsSurface* ReadableDepth(uint32_t width, uint32_t height, GraphicsTexture** texture)
    {
        *texture = nullptr;
        EXPECT_EQ(device->CreateTexture(width, height, 1, kUsageDepthStencil, FourCC('I', 'N', 'T', 'Z'), kPoolDefault,
                                        texture),
                  kGraphicsOk);
        if (*texture == nullptr)
            return nullptr;
        Keep(*texture);
        GraphicsSurface* level = nullptr;
        EXPECT_EQ((*texture)->GetSurfaceLevel(0, 0, &level), kGraphicsOk);
        return level != nullptr ? Keep(level) : nullptr;
    }

    static uint32_t At(const std::vector<uint32_t>& pixels, uint32_t x, uint32_t y, uint32_t width = kWidth)
    {
        return pixels[size_t(y) * width + x];
    }

    // Every pixel inside [left, right) x [top, bottom) is `inside`, every other one `outside`.
    static void ExpectRect(const std::vector<uint32_t>& pixels, uint32_t left, uint32_t top, uint32_t right,
                           uint32_t bottom, uint32_t inside, uint32_t outside)
    {
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
            {
                const bool in = x >= left && x < right && y >= top && y < bottom;
                const uint32_t want = in ? inside : outside;
                if (At(pixels, x, y) != want && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << At(pixels, x, y) << " not "
                                  << want;
            }
        EXPECT_EQ(wrong, 0u);
    }

    GlBackend* backend = nullptr;
    uint64_t errorsBefore = 0;
    GraphicsSystem* system = nullptr;
    GraphicsDevice* device = nullptr;
    GraphicsShader* vertexShader = nullptr;
    GraphicsShader* pixelShader = nullptr;
    GraphicsVertexDeclaration* declaration = nullptr;
    GraphicsTexture* readback = nullptr;
    std::vector<GraphicsObject*> made;
};

// Channels within one step of 255, where filtering or blending rounds.
void ExpectNear(uint32_t got, uint32_t want, const char* what)
{
    for (uint32_t shift = 0; shift < 32; shift += 8)
    {
        const int g = int((got >> shift) & 0xFF), w = int((want >> shift) & 0xFF);
        EXPECT_LE(std::abs(g - w), 1) << what << ": " << std::hex << got << " against " << want;
    }
}

TEST_F(GlBackendTest, ClearsRenderTargetsOfBothColourFormats)
{
    for (const uint32_t format : {21u, 22u})
    {
        SCOPED_TRACE(format);
        GraphicsTexture* target = nullptr;
        ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, kUsageRenderTarget, format, kPoolDefault, &target),
                  kGraphicsOk);
        Keep(target);
        GraphicsSurface* level = nullptr;
        ASSERT_EQ(target->GetSurfaceLevel(0, 0, &level), kGraphicsOk);
        Keep(level);
        GraphicsTexture* into = nullptr;
        ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, 0, format, kPoolSystemMemory, &into), kGraphicsOk);
        Keep(into);
        device->SetRenderTarget(0, level);
        ASSERT_EQ(device->Clear(0, nullptr, 1, 0x80C04020u, 1.0f, 0), kGraphicsOk);
        const std::vector<uint32_t> pixels = Pixels(level, kWidth, kHeight, into);
        const uint32_t mask = format == 21 ? 0xFFFFFFFFu : 0x00FFFFFFu; // X8's fourth byte is no channel
        for (uint32_t p : {At(pixels, 0, 0), At(pixels, kWidth - 1, kHeight - 1), At(pixels, 17, 9)})
            EXPECT_EQ(p & mask, 0x80C04020u & mask);
        device->SetRenderTarget(0, device->BackBuffer());
    }
}

// A 2x2 texture of each format on a quad over the whole target, one quadrant a texel, its rows
// padded; then the first texel is written again and the next draw shows it.
TEST_F(GlBackendTest, TexturedQuadShowsEachFormatsTexels)
{
    GetSoftwareGraphicsConfig().rowPitchPadding = 12;
    struct Case
    {
        uint32_t format;
        uint8_t texels[4][4]; // device bytes of texel (0,0), (1,0), (0,1), (1,1)
        uint32_t seen[4];     // 0xAARRGGBB sampled
        uint8_t rewrite[4];
        uint32_t rewritten;
    };
    const Case cases[] = {
        {21,
         {{0x10, 0x20, 0x30, 0x40}, {0x50, 0x60, 0x70, 0x80}, {0x90, 0xA0, 0xB0, 0xC0}, {0xD0, 0xE0, 0xF0, 0xFF}},
         {0x40302010u, 0x80706050u, 0xC0B0A090u, 0xFFF0E0D0u},
         {0x01, 0x02, 0x03, 0x04},
         0x04030201u},
        {22,
         {{0x10, 0x20, 0x30, 0x00}, {0x50, 0x60, 0x70, 0x11}, {0x90, 0xA0, 0xB0, 0x22}, {0xD0, 0xE0, 0xF0, 0x33}},
         {0xFF302010u, 0xFF706050u, 0xFFB0A090u, 0xFFF0E0D0u},
         {0x01, 0x02, 0x03, 0x04},
         0xFF030201u},
        {50, {{0x10}, {0x7F}, {0x80}, {0xFE}}, {0xFF101010u, 0xFF7F7F7Fu, 0xFF808080u, 0xFFFEFEFEu}, {0x33}, 0xFF333333u},
        {51,
         {{0x10, 0x20}, {0x30, 0x40}, {0x50, 0x60}, {0x70, 0x80}},
         {0x20101010u, 0x40303030u, 0x60505050u, 0x80707070u},
         {0x44, 0x99},
         0x99444444u},
    };
    const float one[4] = {1.0f, 0, 0, 0};
    device->SetPixelShaderConstantF(0, one, 1);
    const std::vector<Vertex> quad = Rect(0, 0, kWidth, kHeight, 0xFFFFFFFFu);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        GraphicsTexture* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, c.format, kPoolManaged, &texture), kGraphicsOk);
        Keep(texture);
        const uint32_t bytes = gl::FindGlTextureFormat(c.format)->bytesPerTexel;
        GraphicsLockedRect locked{};
        ASSERT_EQ(texture->LockRect(0, 0, &locked, 0), kGraphicsOk);
        EXPECT_GT(uint32_t(locked.pitch), 2 * bytes);
        for (uint32_t t = 0; t < 4; ++t)
            std::memcpy(static_cast<uint8_t*>(locked.bits) + (t / 2) * locked.pitch + (t % 2) * bytes, c.texels[t], bytes);
        ASSERT_EQ(texture->UnlockRect(0, 0), kGraphicsOk);
        device->SetTexture(0, texture);
        ClearTo(0);
        DrawTriangles(quad);
        std::vector<uint32_t> pixels = Pixels();
        const uint32_t points[4][2] = {{5, 5}, {kWidth - 5, 5}, {5, kHeight - 5}, {kWidth - 5, kHeight - 5}};
        for (uint32_t t = 0; t < 4; ++t)
            EXPECT_EQ(At(pixels, points[t][0], points[t][1]), c.seen[t]) << "texel " << t;
        // The movie player rewrites its planes every frame: the next draw samples the new bytes.
        ASSERT_EQ(texture->LockRect(0, 0, &locked, 0), kGraphicsOk);
        std::memcpy(locked.bits, c.rewrite, bytes);
        ASSERT_EQ(texture->UnlockRect(0, 0), kGraphicsOk);
        DrawTriangles(quad);
        pixels = Pixels();
        EXPECT_EQ(At(pixels, 5, 5), c.rewritten);
        EXPECT_EQ(At(pixels, kWidth - 5, kHeight - 5), c.seen[3]);
    }
    device->SetTexture(0, nullptr);
}

void GlBackendTest::ShowQuadrants(GraphicsTexture* texture, const std::vector<uint8_t> (&parts)[4],
                                  const uint32_t (&seen)[4])
{
    const size_t size = parts[0].size();
    GraphicsLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, 0, &locked, 0), kGraphicsOk);
    // Rows padded past the grid: 12 bytes are no whole number of the wide texels.
    EXPECT_EQ(size_t(locked.pitch), 2 * size + 12);
    for (uint32_t p = 0; p < 4; ++p)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + (p / 2) * locked.pitch + (p % 2) * size, parts[p].data(),
                    size);
    ASSERT_EQ(texture->UnlockRect(0, 0), kGraphicsOk);
    device->SetTexture(0, texture);
    ClearTo(0);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFFFFFFFFu));
    const std::vector<uint32_t> pixels = Pixels();
    const uint32_t points[4][2] = {{5, 5}, {kWidth - 5, 5}, {5, kHeight - 5}, {kWidth - 5, kHeight - 5}};
    for (uint32_t p = 0; p < 4; ++p)
        ExpectNear(At(pixels, points[p][0], points[p][1]), seen[p], "quadrant");
}

// Little-endian bytes of 16-bit words, half floats and floats, for texel tables.
std::vector<uint8_t> Words(std::initializer_list<uint16_t> words)
{
    std::vector<uint8_t> out;
    for (uint16_t w : words)
        out.insert(out.end(), {uint8_t(w & 0xFF), uint8_t(w >> 8)});
    return out;
}
std::vector<uint8_t> Floats(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float v : values)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// The other uncompressed formats, as the textured quad above: each texel is seen with the
// channels its format lacks read as the device reads them.
TEST_F(GlBackendTest, TexturedQuadShowsTheWideAndPackedFormats)
{
    GetSoftwareGraphicsConfig().rowPitchPadding = 12;
    const uint16_t half1 = 0x3C00, half05 = 0x3800, half025 = 0x3400;
    struct Case
    {
        uint32_t format;
        std::vector<uint8_t> texels[4];
        uint32_t seen[4];
    };
    const Case cases[] = {
        {23, {Words({0xF800}), Words({0x07E0}), Words({0x001F}), Words({0x8410})},
         {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF848284u}},
        {25, {Words({0x7C00}), Words({0x83E0}), Words({0x801F}), Words({0x0210})},
         {0x00FF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00008484u}},
        {26, {Words({0xF800}), Words({0x12F0}), Words({0x0F0F}), Words({0x4321})},
         {0xFF880000u, 0x1122FF00u, 0x00FF00FFu, 0x44332211u}},
        {28, {{0x10}, {0x7F}, {0x80}, {0xFE}}, {0x10000000u, 0x7F000000u, 0x80000000u, 0xFE000000u}},
        {32, {{0x10, 0x20, 0x30, 0x40}, {0xFF, 0x00, 0x80, 0x11}, {0x00, 0xFF, 0x00, 0xFF}, {0x01, 0x02, 0x03, 0x04}},
         {0x40102030u, 0x11FF0080u, 0xFF00FF00u, 0x04010203u}},
        {34, {Words({0xFFFF, 0x0000}), Words({0x0000, 0xFFFF}), Words({0x8080, 0x4040}), Words({0, 0})},
         {0xFFFF00FFu, 0xFF00FFFFu, 0xFF8040FFu, 0xFF0000FFu}},
        {36, {Words({0xFFFF, 0, 0x8080, 0xFFFF}), Words({0, 0xFFFF, 0, 0x4040}), Words({0, 0, 0xFFFF, 0}),
              Words({0x2020, 0x4040, 0x6060, 0x8080})},
         {0xFFFF0080u, 0x4000FF00u, 0x000000FFu, 0x80204060u}},
        {111, {Words({half05}), Words({half1}), Words({0}), Words({half025})},
         {0xFF80FFFFu, 0xFFFFFFFFu, 0xFF00FFFFu, 0xFF40FFFFu}},
        {112, {Words({half1, half025}), Words({0, half1}), Words({half05, 0}), Words({0, 0})},
         {0xFFFF40FFu, 0xFF00FFFFu, 0xFF8000FFu, 0xFF0000FFu}},
        {113, {Words({0, half1, half05, half025}), Words({half1, 0, 0, half1}), Words({0, 0, half1, 0}),
               Words({half025, half05, half1, half05})},
         {0x4000FF80u, 0xFFFF0000u, 0x000000FFu, 0x804080FFu}},
        {114, {Floats({0.25f}), Floats({1.0f}), Floats({0.0f}), Floats({0.5f})},
         {0xFF40FFFFu, 0xFFFFFFFFu, 0xFF00FFFFu, 0xFF80FFFFu}},
        {115, {Floats({1.0f, 0.5f}), Floats({0.0f, 0.25f}), Floats({0.5f, 1.0f}), Floats({0, 0})},
         {0xFFFF80FFu, 0xFF0040FFu, 0xFF80FFFFu, 0xFF0000FFu}},
        {116, {Floats({0.5f, 1.0f, 0.0f, 0.25f}), Floats({1, 0, 0, 1}), Floats({0, 0, 1, 0}),
               Floats({0.25f, 0.5f, 1.0f, 0.5f})},
         {0x4080FF00u, 0xFFFF0000u, 0x000000FFu, 0x804080FFu}},
    };
    const float one[4] = {1.0f, 0, 0, 0};
    device->SetPixelShaderConstantF(0, one, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        GraphicsTexture* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, c.format, kPoolManaged, &texture), kGraphicsOk);
        Keep(texture);
        ShowQuadrants(texture, c.texels, c.seen);
    }
    device->SetTexture(0, nullptr);
}

// An 8x8 compressed texture of four solid 4x4 blocks, its rows of blocks padded: each block is
// seen in its quadrant, one-bit alpha, explicit and interpolated alpha included.
TEST_F(GlBackendTest, CompressedTexturesShowEachBlock)
{
    GetSoftwareGraphicsConfig().rowPitchPadding = 12;
    // A colour block of one 5:6:5 colour (index 0 everywhere), and DXT1's transparent block.
    auto colour = [](uint16_t c) { return std::vector<uint8_t>{uint8_t(c & 0xFF), uint8_t(c >> 8), 0, 0, 0, 0, 0, 0}; };
    const std::vector<uint8_t> transparent = {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto explicitAlpha = [&](uint8_t nibble, uint16_t c) {
        std::vector<uint8_t> b(8, uint8_t(nibble * 0x11));
        const std::vector<uint8_t> rest = colour(c);
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    auto interpolatedAlpha = [&](uint8_t alpha, uint16_t c) {
        std::vector<uint8_t> b = {alpha, 0, 0, 0, 0, 0, 0, 0};
        const std::vector<uint8_t> rest = colour(c);
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    struct Case
    {
        uint32_t format;
        std::vector<uint8_t> blocks[4];
        uint32_t seen[4];
    };
    const Case cases[] = {
        {FourCC('D', 'X', 'T', '1'), {colour(0xF800), colour(0x07E0), colour(0x001F), transparent},
         {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00000000u}},
        {FourCC('D', 'X', 'T', '3'),
         {explicitAlpha(8, 0xF800), explicitAlpha(15, 0x07E0), explicitAlpha(0, 0x001F), explicitAlpha(4, 0xFFFF)},
         {0x88FF0000u, 0xFF00FF00u, 0x000000FFu, 0x44FFFFFFu}},
        {FourCC('D', 'X', 'T', '5'),
         {interpolatedAlpha(0x80, 0xF800), interpolatedAlpha(0xFF, 0x07E0), interpolatedAlpha(0x00, 0x001F),
          interpolatedAlpha(0x33, 0xFFFF)},
         {0x80FF0000u, 0xFF00FF00u, 0x000000FFu, 0x33FFFFFFu}},
    };
    const float one[4] = {1.0f, 0, 0, 0};
    device->SetPixelShaderConstantF(0, one, 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        GraphicsTexture* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, c.format, kPoolManaged, &texture), kGraphicsOk);
        Keep(texture);
        ShowQuadrants(texture, c.blocks, c.seen);
    }
    device->SetTexture(0, nullptr);
}

// A cube of 3x3 faces, each its own colour with a marked texel (0, 0): a direction along each
// axis sees the face's colour, and one off the axis towards the face's upper left sees the mark.
// Directions come in as the vertex colour, 0 to 1 for -1 to 1. Then one face is written again.
TEST_F(GlBackendTest, CubeFacesAlongAndOffEachAxis)
{
    GraphicsShader* cube = PixelShader(kCubeProgram);
    ASSERT_NE(cube, nullptr);
    GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(3, 1, 0, 21, kPoolManaged, &texture), kGraphicsOk);
    Keep(texture);
    const uint32_t faceColours[6] = {0xFFC00000u, 0xFF400000u, 0xFF00C000u, 0xFF004000u, 0xFF0000C0u, 0xFF000040u};
    auto fill = [texture](uint32_t face, uint32_t colour, uint32_t mark) {
        GraphicsLockedRect locked{};
        ASSERT_EQ(texture->LockRect(face, 0, &locked, 0), kGraphicsOk);
        for (uint32_t t = 0; t < 9; ++t)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + (t / 3) * locked.pitch)[t % 3] =
                t == 0 ? mark : colour;
        ASSERT_EQ(texture->UnlockRect(face, 0), kGraphicsOk);
    };
    for (uint32_t face = 0; face < 6; ++face)
        fill(face, faceColours[face], 0xFF101010u * (face + 1));
    // Per face: along the axis, then towards texel (0, 0): 0x00 is -1, 0x40 -0.5, 0xBF 0.5, 0xFF 1.
    const uint32_t directions[6][2] = {
        {0xFFFF8080u, 0xFFFFBFBFu}, {0xFF008080u, 0xFF00BF40u}, {0xFF80FF80u, 0xFF40FF40u},
        {0xFF800080u, 0xFF4000BFu}, {0xFF8080FFu, 0xFF40BFFFu}, {0xFF808000u, 0xFFBFBF00u},
    };
    device->SetPixelShader(cube);
    device->SetTexture(0, texture);
    auto drawAll = [&]() {
        ClearTo(0);
        std::vector<Vertex> quads;
        for (uint32_t face = 0; face < 6; ++face)
            for (uint32_t which = 0; which < 2; ++which)
            {
                const float left = float(face * 6), top = float(which * 6);
                const std::vector<Vertex> r = Rect(left, top, left + 4, top + 4, directions[face][which]);
                quads.insert(quads.end(), r.begin(), r.end());
            }
        DrawTriangles(quads);
        return Pixels();
    };
    std::vector<uint32_t> pixels = drawAll();
    for (uint32_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        EXPECT_EQ(At(pixels, face * 6 + 2, 2), faceColours[face]);
        EXPECT_EQ(At(pixels, face * 6 + 2, 8), 0xFF101010u * (face + 1));
    }
    // Face 3 written again reaches the next draw; the others keep theirs.
    fill(3, 0xFFFFFF00u, 0xFF00FFFFu);
    pixels = drawAll();
    EXPECT_EQ(At(pixels, 3 * 6 + 2, 2), 0xFFFFFF00u);
    EXPECT_EQ(At(pixels, 3 * 6 + 2, 8), 0xFF00FFFFu);
    EXPECT_EQ(At(pixels, 2 * 6 + 2, 2), faceColours[2]);
    EXPECT_EQ(At(pixels, 4 * 6 + 2, 8), 0xFF101010u * 5);
    device->SetTexture(0, nullptr);
    device->SetPixelShader(pixelShader);
}

// A 2x2x2 volume with padded rows, every texel its own: the left half of the target samples
// slice 0, the right half slice 1 (w from the vertex colour's red).
TEST_F(GlBackendTest, VolumeSlicesEachShowTheirTexels)
{
    GetSoftwareGraphicsConfig().rowPitchPadding = 12;
    const char* const volumeProgram = "ps_3_0\n"
                                      "dcl_color v0\n"
                                      "dcl_texcoord v1.xy\n"
                                      "dcl_volume s0\n"
                                      "mov r0.xy, v1\n"
                                      "mov r0.z, v0.x\n"
                                      "texld r1, r0, s0\n"
                                      "mov oC0, r1\n";
    GraphicsShader* volume = PixelShader(volumeProgram);
    ASSERT_NE(volume, nullptr);
    GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(2, 2, 2, 1, 0, 21, kPoolManaged, &texture), kGraphicsOk);
    Keep(texture);
    const uint32_t texels[2][4] = {{0xFF102030u, 0xFF405060u, 0xFF708090u, 0xFFA0B0C0u},
                                   {0x80C0B0A0u, 0x40908070u, 0x20605040u, 0x10302010u}};
    GraphicsLockedBox box{};
    ASSERT_EQ(texture->LockBox(0, &box, 0), kGraphicsOk);
    EXPECT_GT(box.rowPitch, 8);
    EXPECT_EQ(box.slicePitch, 2 * box.rowPitch);
    for (uint32_t slice = 0; slice < 2; ++slice)
        for (uint32_t t = 0; t < 4; ++t)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(box.bits) + slice * box.slicePitch +
                                        (t / 2) * box.rowPitch)[t % 2] = texels[slice][t];
    ASSERT_EQ(texture->UnlockBox(0), kGraphicsOk);
    device->SetPixelShader(volume);
    device->SetTexture(0, texture);
    ClearTo(0);
    std::vector<Vertex> quads = Rect(0, 0, kWidth / 2, kHeight, 0xFF400000u);
    const std::vector<Vertex> right = Rect(kWidth / 2, 0, kWidth, kHeight, 0xFFBF0000u);
    quads.insert(quads.end(), right.begin(), right.end());
    DrawTriangles(quads);
    const std::vector<uint32_t> pixels = Pixels();
    for (uint32_t slice = 0; slice < 2; ++slice)
        for (uint32_t t = 0; t < 4; ++t)
        {
            const uint32_t x = slice * (kWidth / 2) + (t % 2 ? kWidth / 2 - 4 : 4), y = t / 2 ? kHeight - 4 : 4;
            EXPECT_EQ(At(pixels, x, y), texels[slice][t]) << "slice " << slice << " texel " << t;
        }
    device->SetTexture(0, nullptr);
    device->SetPixelShader(pixelShader);
}

// An event query answers from its fence: done once the GPU has the work before the issue. A
// configured latency (a test's script) is still the whole answer.
TEST_F(GlBackendTest, EventQueryWaitsForItsFence)
{
    GraphicsQuery* query = nullptr;
    ASSERT_EQ(device->CreateQuery(kQueryEvent, &query), kGraphicsOk);
    Keep(query);
    EXPECT_NE(query->BackendWord(), 0u);
    EXPECT_EQ(query->GetData(nullptr, 0, 0), kGraphicsOk); // never issued
    ClearTo(0xFF000000u);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFF336699u));
    ASSERT_EQ(query->Issue(1), kGraphicsOk);
    backend->Functions_test().Finish();
    EXPECT_EQ(query->GetData(nullptr, 0, kGetDataFlush), kGraphicsOk);
    EXPECT_EQ(query->GetData(nullptr, 0, 0), kGraphicsOk);
    // Issued again, and polled with a flush until done, as the frame-latency wait does: the
    // draw before it has landed by then.
    DrawTriangles(Rect(0, 0, 4, 4, 0xFF00FF00u));
    ASSERT_EQ(query->Issue(1), kGraphicsOk);
    uint32_t polls = 0;
    while (query->GetData(nullptr, 0, kGetDataFlush) == kGraphicsFalse && polls < 100000000u)
        ++polls;
    EXPECT_LT(polls, 100000000u);
    EXPECT_EQ(At(Pixels(), 1, 1), 0xFF00FF00u);
    // The script's two "not yet" even though the work is done, then done.
    GetSoftwareGraphicsConfig().queryLatency = 2;
    ASSERT_EQ(query->Issue(1), kGraphicsOk);
    backend->Functions_test().Finish();
    EXPECT_EQ(query->GetData(nullptr, 0, kGetDataFlush), kGraphicsFalse);
    EXPECT_EQ(query->GetData(nullptr, 0, kGetDataFlush), kGraphicsFalse);
    EXPECT_EQ(query->GetData(nullptr, 0, kGetDataFlush), kGraphicsOk);
    // Issued and released unpolled: its fence goes with it.
    ASSERT_EQ(query->Issue(1), kGraphicsOk);
}

// sRGB sampling decodes a stored 0x80 to 0x37, sRGB writing encodes a written 0x80 to 0xBC, both
// together give back what was stored, and alpha is never converted; a clear is written as a
// draw is.
TEST_F(GlBackendTest, SrgbReadAndWriteOnAndOff)
{
    GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(1, 1, 1, 0, 21, kPoolManaged, &texture), kGraphicsOk);
    Keep(texture);
    GraphicsLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, 0, &locked, 0), kGraphicsOk);
    *static_cast<uint32_t*>(locked.bits) = 0x80804020u;
    ASSERT_EQ(texture->UnlockRect(0, 0), kGraphicsOk);
    device->SetTexture(0, texture);
    struct Case
    {
        uint32_t read, write;
        float textured; // 1: the texel, 0: the vertex colour
        uint32_t seen;
    } const cases[] = {
        {0, 0, 1, 0x80804020u}, {1, 0, 1, 0x80370D04u}, {0, 1, 0, 0x80BCBCBCu},
        {1, 1, 1, 0x80804020u}, {0, 1, 1, 0x80BC8963u}, {0, 0, 0, 0x80808080u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "read " << c.read << " write " << c.write << " textured " << c.textured);
        const float mix[4] = {c.textured, 0, 0, 0};
        device->SetPixelShaderConstantF(0, mix, 1);
        device->SetSamplerState(0, 11, c.read);
        device->SetRenderState(194, c.write);
        ClearTo(0);
        DrawTriangles(Rect(0, 0, 4, 4, c.textured != 0 ? 0xFFFFFFFFu : 0x80808080u));
        ExpectNear(At(Pixels(), 1, 1), c.seen, "pixel");
    }
    device->SetRenderState(194, 1);
    ASSERT_EQ(device->Clear(0, nullptr, 1, 0x80808080u, 1.0f, 0), kGraphicsOk);
    ExpectNear(At(Pixels(), 9, 9), 0x80BCBCBCu, "clear");
    device->SetRenderState(194, 0);
    device->SetSamplerState(0, 11, 0);
    device->SetTexture(0, nullptr);
}

// The G-buffer's set: three colour targets and an R32F one written in one draw, each read back;
// then the set shrinks to one target and the others are left as they were.
TEST_F(GlBackendTest, FourTargetsInOneDraw)
{
    const char* const fourProgram = "ps_3_0\n"
                                    "mov oC0, c1\n"
                                    "mov oC1, c2\n"
                                    "mov oC2, c3\n"
                                    "mov oC3, c4\n";
    GraphicsShader* four = PixelShader(fourProgram);
    ASSERT_NE(four, nullptr);
    const uint32_t formats[4] = {21, 21, 21, 114};
    GraphicsSurface* targets[4] = {};
    GraphicsTexture* into[4] = {};
    for (uint32_t i = 0; i < 4; ++i)
    {
        GraphicsTexture* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, kUsageRenderTarget, formats[i], kPoolDefault, &texture),
                  kGraphicsOk);
        Keep(texture);
        ASSERT_EQ(texture->GetSurfaceLevel(0, 0, &targets[i]), kGraphicsOk);
        Keep(targets[i]);
        ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, 0, formats[i], kPoolSystemMemory, &into[i]), kGraphicsOk);
        Keep(into[i]);
        ASSERT_EQ(device->SetRenderTarget(i, targets[i]), kGraphicsOk);
    }
    const float constants[4][4] = {
        {1.0f, 0.25f, 0.5f, 0.75f}, {0.0f, 1.0f, 0.375f, 1.0f}, {0.125f, 0.0f, 1.0f, 0.5f}, {0.625f, 0, 0, 0}};
    device->SetPixelShaderConstantF(1, &constants[0][0], 4);
    device->SetPixelShader(four);
    for (uint32_t state : {190u, 191u, 192u}) // every channel of targets 1-3
        device->SetRenderState(state, 0xF);
    ASSERT_EQ(device->Clear(0, nullptr, 1, 0, 1.0f, 0), kGraphicsOk);
    DrawTriangles(Rect(4, 4, 20, 20, 0xFFFFFFFFu));
    const uint32_t want[3] = {0xBFFF4080u, 0xFF00FF60u, 0x802000FFu};
    for (uint32_t i = 0; i < 3; ++i)
    {
        const std::vector<uint32_t> pixels = Pixels(targets[i], kWidth, kHeight, into[i]);
        ExpectNear(At(pixels, 10, 10), want[i], "colour target");
        EXPECT_EQ(At(pixels, 30, 25), 0u) << i;
    }
    const std::vector<uint32_t> depth = Pixels(targets[3], kWidth, kHeight, into[3]);
    float value = 0;
    std::memcpy(&value, &depth[10 * kWidth + 10], 4);
    EXPECT_EQ(value, 0.625f);
    // One target left: the draw reaches it alone.
    for (uint32_t i = 1; i < 4; ++i)
        device->SetRenderTarget(i, nullptr);
    const float other[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    device->SetPixelShaderConstantF(1, other, 1);
    device->SetPixelShaderConstantF(2, other, 1);
    DrawTriangles(Rect(4, 4, 20, 20, 0xFFFFFFFFu));
    ExpectNear(At(Pixels(targets[0], kWidth, kHeight, into[0]), 10, 10), 0xFF0000FFu, "target 0");
    ExpectNear(At(Pixels(targets[1], kWidth, kHeight, into[1]), 10, 10), want[1], "target 1 untouched");
    // A clear reaches every bound target whatever write masks the last draw left on them: targets
    // 1 and 2 masked whole by the draw before it.
    for (uint32_t i = 1; i < 3; ++i)
        device->SetRenderTarget(i, targets[i]);
    for (uint32_t state : {190u, 191u, 192u})
        device->SetRenderState(state, 0);
    DrawTriangles(Rect(4, 4, 20, 20, 0xFFFFFFFFu));
    ASSERT_EQ(device->Clear(0, nullptr, 1, 0x11223344u, 1.0f, 0), kGraphicsOk);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(At(Pixels(targets[i], kWidth, kHeight, into[i]), 10, 10), 0x11223344u) << i;
    for (uint32_t i = 1; i < 3; ++i)
        device->SetRenderTarget(i, nullptr);
    device->SetRenderTarget(0, device->BackBuffer());
    device->SetPixelShader(pixelShader);
    for (uint32_t state : {190u, 191u, 192u})
        device->SetRenderState(state, 0);
}

// A texture target drawn into and then sampled; a cube's faces cleared as targets and then
// sampled along their axes; a stand-alone target and depth surface of their own size.
TEST_F(GlBackendTest, RenderToTextureThenSampleIt)
{
    GraphicsTexture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, kUsageRenderTarget, 21, kPoolDefault, &target), kGraphicsOk);
    Keep(target);
    GraphicsSurface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, 0, &level), kGraphicsOk);
    Keep(level);
    GraphicsSurface* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, 80, 0, 0, 0, &depth), kGraphicsOk);
    Keep(depth);
    device->SetRenderTarget(0, level);
    device->SetDepthStencilSurface(depth);
    device->SetViewport({0, 0, 8, 8, 0.0f, 1.0f});
    ASSERT_EQ(device->Clear(0, nullptr, 3, 0xFF203040u, 1.0f, 0), kGraphicsOk);
    // The left half of the 8x8 target, drawn with the viewport's own clip space.
    const std::vector<Vertex> half = {Vertex{-1, 1, 0.5f, 1, 0xFFC08040u, 0, 0}, Vertex{0, 1, 0.5f, 1, 0xFFC08040u, 0, 0},
                                      Vertex{0, -1, 0.5f, 1, 0xFFC08040u, 0, 0}, Vertex{-1, 1, 0.5f, 1, 0xFFC08040u, 0, 0},
                                      Vertex{0, -1, 0.5f, 1, 0xFFC08040u, 0, 0}, Vertex{-1, -1, 0.5f, 1, 0xFFC08040u, 0, 0}};
    device->SetRenderState(7, 1);
    device->SetRenderState(14, 1);
    DrawTriangles(half);
    device->SetRenderState(7, 0);
    device->SetRenderState(14, 0);
    device->SetRenderTarget(0, device->BackBuffer());
    device->SetDepthStencilSurface(device->AutoDepthStencil());
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    const float one[4] = {1.0f, 0, 0, 0};
    device->SetPixelShaderConstantF(0, one, 1);
    device->SetTexture(0, target);
    ClearTo(0);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFFFFFFFFu));
    std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 5, 15), 0xFFC08040u);
    EXPECT_EQ(At(pixels, kWidth - 5, 15), 0xFF203040u);

    GraphicsShader* cubeShader = PixelShader(kCubeProgram);
    ASSERT_NE(cubeShader, nullptr);
    GraphicsTexture* cube = nullptr;
    ASSERT_EQ(device->CreateCubeTexture(4, 1, kUsageRenderTarget, 21, kPoolDefault, &cube), kGraphicsOk);
    Keep(cube);
    const uint32_t faceColours[6] = {0xFF110000u, 0xFF220000u, 0xFF003300u, 0xFF004400u, 0xFF000055u, 0xFF000066u};
    device->SetDepthStencilSurface(nullptr);
    for (uint32_t face = 0; face < 6; ++face)
    {
        GraphicsSurface* surface = nullptr;
        ASSERT_EQ(cube->GetSurfaceLevel(face, 0, &surface), kGraphicsOk);
        device->SetRenderTarget(0, surface);
        device->SetViewport({0, 0, 4, 4, 0.0f, 1.0f});
        ASSERT_EQ(device->Clear(0, nullptr, 1, faceColours[face], 1.0f, 0), kGraphicsOk);
        surface->Release();
    }
    device->SetRenderTarget(0, device->BackBuffer());
    device->SetDepthStencilSurface(device->AutoDepthStencil());
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    device->SetPixelShader(cubeShader);
    device->SetTexture(0, cube);
    ClearTo(0);
    const uint32_t axes[6] = {0xFFFF8080u, 0xFF008080u, 0xFF80FF80u, 0xFF800080u, 0xFF8080FFu, 0xFF808000u};
    std::vector<Vertex> quads;
    for (uint32_t face = 0; face < 6; ++face)
    {
        const std::vector<Vertex> r = Rect(float(face * 6), 0, float(face * 6 + 4), 4, axes[face]);
        quads.insert(quads.end(), r.begin(), r.end());
    }
    DrawTriangles(quads);
    pixels = Pixels();
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(At(pixels, face * 6 + 2, 2), faceColours[face]) << face;
    device->SetTexture(0, nullptr);
    device->SetPixelShader(pixelShader);
}

// The readable depth format: a depth texture drawn into as the depth of a pass, then sampled by a
// later one, reads the depth each pixel stored in every channel.
TEST_F(GlBackendTest, AReadableDepthTextureGivesItsDepthToTheNextPass)
{
    constexpr uint32_t kSide = 8;
    GraphicsTexture* depth = nullptr;
    GraphicsSurface* depthLevel = ReadableDepth(kSide, kSide, &depth);
    ASSERT_NE(depthLevel, nullptr);
    GraphicsSurface* colour = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(kSide, kSide, 21, 0, 0, 0, &colour), kGraphicsOk);
    Keep(colour);
    device->SetRenderTarget(0, colour);
    device->SetDepthStencilSurface(depthLevel);
    device->SetViewport({0, 0, kSide, kSide, 0.0f, 1.0f});
    ASSERT_EQ(device->Clear(0, nullptr, 3, 0xFF000000u, 0.25f, 0), kGraphicsOk);
    // The left half nearer still, the right half left at the clear's depth.
    const std::vector<Vertex> left = {Vertex{-1, 1, 0.75f, 1, 0xFFFFFFFFu, 0, 0}, Vertex{0, 1, 0.75f, 1, 0xFFFFFFFFu, 0, 0},
                                      Vertex{0, -1, 0.75f, 1, 0xFFFFFFFFu, 0, 0}, Vertex{-1, 1, 0.75f, 1, 0xFFFFFFFFu, 0, 0},
                                      Vertex{0, -1, 0.75f, 1, 0xFFFFFFFFu, 0, 0}, Vertex{-1, -1, 0.75f, 1, 0xFFFFFFFFu, 0, 0}};
    device->SetRenderState(7, 1);
    device->SetRenderState(14, 1);
    device->SetRenderState(23, 8); // always
    DrawTriangles(left);
    device->SetRenderState(7, 0);
    device->SetRenderState(14, 0);
    device->SetRenderState(23, 4);
    device->SetRenderTarget(0, device->BackBuffer());
    device->SetDepthStencilSurface(device->AutoDepthStencil());
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    const float one[4] = {1.0f, 0, 0, 0};
    device->SetPixelShaderConstantF(0, one, 1);
    device->SetTexture(0, depth);
    ClearTo(0);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFFFFFFFFu));
    device->SetTexture(0, nullptr);
    const std::vector<uint32_t> pixels = Pixels();
    const struct
    {
        uint32_t x;
        uint32_t level; // the depth as a byte: 0.75 and 0.25 of 255
    } rows[] = {{5, 191}, {kWidth - 5, 64}};
    for (const auto& r : rows)
    {
        const uint32_t p = At(pixels, r.x, 15);
        for (uint32_t shift : {0u, 8u, 16u, 24u})
            EXPECT_NEAR(double((p >> shift) & 0xFFu), double(r.level), 1.0) << r.x << " channel at " << shift;
    }
}

// Clears of parts of a readable depth texture (by the viewport and by rectangles) set the depth and
// stencil inside them alone, as the whole clear does everywhere; a clear of its depth alone keeps
// the stencil. Two passes then tell both apart: green where the stencil is the parts' and the depth
// lies behind the quads, blue where the stencil stayed and the depth was cleared behind them.
TEST_F(GlBackendTest, ClearsOfPartsOfADepthTextureSetTheirDepthAndStencilAlone)
{
    GraphicsTexture* depth = nullptr;
    GraphicsSurface* depthLevel = ReadableDepth(kWidth, kHeight, &depth);
    ASSERT_NE(depthLevel, nullptr);
    device->SetDepthStencilSurface(depthLevel);
    ASSERT_EQ(device->Clear(0, nullptr, 7, 0xFF000000u, 0.25f, 3), kGraphicsOk);
    // Rows 10 to 19 through the viewport, then two rectangles inside a viewport of the whole.
    device->SetViewport({0, 10, kWidth, 10, 0.0f, 1.0f});
    ASSERT_EQ(device->Clear(0, nullptr, 6, 0, 1.0f, 9), kGraphicsOk);
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    const int32_t rects[] = {2, 1, 6, 4, 32, 22, 38, 27};
    ASSERT_EQ(device->Clear(2, rects, 6, 0, 0.75f, 9), kGraphicsOk);
    // The depth alone of columns 20 to 29 of rows 22 on.
    const int32_t column[] = {20, 22, 30, int32_t(kHeight)};
    ASSERT_EQ(device->Clear(1, column, 2, 0, 1.0f, 9), kGraphicsOk);
    EXPECT_EQ(backend->Counters().glErrors, 0u);

    device->SetRenderState(7, 1);   // depth test
    device->SetRenderState(14, 0);  // no depth write
    device->SetRenderState(23, 2);  // less
    device->SetRenderState(52, 1);  // stencil test
    device->SetRenderState(56, 3);  // equal
    device->SetRenderState(58, 0xFF);
    device->SetRenderState(57, 9);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFF00FF00u));
    device->SetRenderState(57, 3);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFF0000FFu));
    device->SetRenderState(52, 0);
    device->SetRenderState(7, 0);
    device->SetRenderState(14, 1);
    device->SetRenderState(23, 4);
    device->SetDepthStencilSurface(device->AutoDepthStencil());
    const std::vector<uint32_t> pixels = Pixels();
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            const bool parts = (y >= 10 && y < 20) || (x >= 2 && x < 6 && y >= 1 && y < 4) ||
                               (x >= 32 && x < 38 && y >= 22 && y < 27);
            const bool depthOnly = !parts && x >= 20 && x < 30 && y >= 22;
            const uint32_t want = parts ? 0xFF00FF00u : depthOnly ? 0xFF0000FFu : 0xFF000000u;
            if (At(pixels, x, y) != want && wrong++ < 4)
                ADD_FAILURE() << x << "," << y << ": " << std::hex << At(pixels, x, y) << " for " << want;
        }
    EXPECT_EQ(wrong, 0u);

    // A depth texture without stencil: its part cleared of depth alone.
    GraphicsTexture* floatDepth = nullptr;
    ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, kUsageDepthStencil, 71, kPoolDefault, &floatDepth), kGraphicsOk);
    Keep(floatDepth);
    GraphicsSurface* floatLevel = nullptr;
    ASSERT_EQ(floatDepth->GetSurfaceLevel(0, 0, &floatLevel), kGraphicsOk);
    Keep(floatLevel);
    device->SetDepthStencilSurface(floatLevel);
    ASSERT_EQ(device->Clear(0, nullptr, 3, 0xFF000000u, 0.25f, 0), kGraphicsOk);
    const int32_t band[] = {4, 5, 12, 25};
    ASSERT_EQ(device->Clear(1, band, 2, 0, 0.75f, 0), kGraphicsOk);
    device->SetRenderState(7, 1);
    device->SetRenderState(14, 0);
    device->SetRenderState(23, 2); // less
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFF00FF00u));
    device->SetRenderState(7, 0);
    device->SetRenderState(14, 1);
    device->SetRenderState(23, 4);
    device->SetDepthStencilSurface(device->AutoDepthStencil());
    ExpectRect(Pixels(), 4, 5, 12, 25, 0xFF00FF00u, 0xFF000000u);
    EXPECT_EQ(backend->Counters().glErrors, 0u);
}

// A colour-less target 0 leaves a set of depth alone: its clear and draws reach the depth, which
// a later colour pass is tested against. Without depth such a set draws into nothing.
TEST_F(GlBackendTest, AColourLessSetDrawsIntoItsDepthAlone)
{
    constexpr uint32_t kSide = 8;
    GraphicsSurface* none = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(kSide, kSide, FourCC('N', 'U', 'L', 'L'), 0, 0, 0, &none), kGraphicsOk);
    Keep(none);
    GraphicsSurface* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(kSide, kSide, 77, 0, 0, 0, &depth), kGraphicsOk);
    Keep(depth);
    GraphicsSurface* colour = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(kSide, kSide, 21, 0, 0, 0, &colour), kGraphicsOk);
    Keep(colour);
    GraphicsTexture* into = nullptr;
    ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, 0, 21, kPoolSystemMemory, &into), kGraphicsOk);
    Keep(into);
    // A colour pass into the colour target first, so a depth pass that wrote colour would show.
    device->SetRenderTarget(0, colour);
    device->SetDepthStencilSurface(nullptr);
    device->SetViewport({0, 0, kSide, kSide, 0.0f, 1.0f});
    ASSERT_EQ(device->Clear(0, nullptr, 1, 0xFF000000u, 1.0f, 0), kGraphicsOk);

    device->SetRenderTarget(0, none);
    device->SetDepthStencilSurface(depth);
    ASSERT_EQ(device->Clear(0, nullptr, 3, 0xFFFFFFFFu, 0.75f, 0), kGraphicsOk);
    device->SetRenderState(7, 1);
    device->SetRenderState(14, 1);
    device->SetRenderState(23, 8); // always
    // The top three rows near, the rest left at the clear's depth.
    const float rowEdge = 1.0f - 3.0f / float(kSide) * 2.0f;
    std::vector<Vertex> top = {Vertex{-1, 1, 0.25f, 1, 0xFF00FF00u, 0, 0},
                               Vertex{1, 1, 0.25f, 1, 0xFF00FF00u, 0, 0},
                               Vertex{1, rowEdge, 0.25f, 1, 0xFF00FF00u, 0, 0},
                               Vertex{-1, 1, 0.25f, 1, 0xFF00FF00u, 0, 0},
                               Vertex{1, rowEdge, 0.25f, 1, 0xFF00FF00u, 0, 0},
                               Vertex{-1, rowEdge, 0.25f, 1, 0xFF00FF00u, 0, 0}};
    const uint64_t drawn = backend->Counters().draws, skipped = backend->Counters().skippedDraws;
    DrawTriangles(top);
    EXPECT_EQ(backend->Counters().draws, drawn + 1);
    EXPECT_EQ(backend->Counters().skippedDraws, skipped);

    // Colour over the same depth, drawn where it is nearer than what is stored.
    device->SetRenderTarget(0, colour);
    device->SetRenderState(14, 0);
    device->SetRenderState(23, 2); // less
    std::vector<Vertex> whole = {Vertex{-1, 1, 0.5f, 1, 0xFFFF0000u, 0, 0}, Vertex{1, 1, 0.5f, 1, 0xFFFF0000u, 0, 0},
                                 Vertex{1, -1, 0.5f, 1, 0xFFFF0000u, 0, 0}, Vertex{-1, 1, 0.5f, 1, 0xFFFF0000u, 0, 0},
                                 Vertex{1, -1, 0.5f, 1, 0xFFFF0000u, 0, 0}, Vertex{-1, -1, 0.5f, 1, 0xFFFF0000u, 0, 0}};
    DrawTriangles(whole);
    device->SetRenderState(7, 0);
    device->SetRenderState(23, 4);
    const std::vector<uint32_t> pixels = Pixels(colour, kSide, kSide, into);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            EXPECT_EQ(At(pixels, x, y, kSide), y < 3 ? 0xFF000000u : 0xFFFF0000u) << x << "," << y;

    // No colour and no depth: nothing to draw into.
    device->SetRenderTarget(0, none);
    device->SetDepthStencilSurface(nullptr);
    DrawTriangles(whole);
    EXPECT_EQ(backend->Counters().skippedDraws, skipped + 1);
    device->SetRenderTarget(0, device->BackBuffer());
    device->SetDepthStencilSurface(device->AutoDepthStencil());
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
}

// A framebuffer is made once for each attachment set and bound again after; a released texture or
// surface takes every framebuffer that holds it, so a new target that gets its GL name is drawn
// into and not a framebuffer of the old one.
TEST_F(GlBackendTest, FramebuffersAreKeptByAttachmentSetAndDroppedWithTheirTextures)
{
    constexpr uint32_t kSide = 8;
    ClearTo(0xFF000000u);
    const uint64_t made = backend->Counters().framebuffers;
    const size_t kept = backend->CachedFramebuffers();
    GraphicsSurface* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(kSide, kSide, 75, 0, 0, 0, &depth), kGraphicsOk);
    GraphicsTexture* first = nullptr;
    ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, kUsageRenderTarget, 21, kPoolDefault, &first), kGraphicsOk);
    GraphicsSurface* firstLevel = nullptr;
    ASSERT_EQ(first->GetSurfaceLevel(0, 0, &firstLevel), kGraphicsOk);
    GraphicsTexture* into = nullptr;
    ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, 0, 21, kPoolSystemMemory, &into), kGraphicsOk);
    Keep(into);
    auto bindAndClear = [&](GraphicsSurface* target, GraphicsSurface* z, uint32_t colour) {
        device->SetRenderTarget(0, target);
        device->SetDepthStencilSurface(z);
        device->SetViewport({0, 0, target->Desc().width, target->Desc().height, 0.0f, 1.0f});
        ASSERT_EQ(device->Clear(0, nullptr, z != nullptr ? 3 : 1, colour, 1.0f, 0), kGraphicsOk);
    };
    bindAndClear(firstLevel, depth, 0xFF102030u);
    EXPECT_EQ(backend->Counters().framebuffers, made + 1);
    GLint firstSet = 0;
    backend->Functions_test().GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &firstSet);
    const auto isFramebuffer = reinterpret_cast<PFNGLISFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glIsFramebuffer"));
    ASSERT_NE(isFramebuffer, nullptr);
    EXPECT_TRUE(isFramebuffer(GLuint(firstSet)));
    bindAndClear(device->BackBuffer(), device->AutoDepthStencil(), 0xFF000000u);
    bindAndClear(firstLevel, depth, 0xFF203040u);
    DrawTriangles(Rect(0, 0, 2, 2, 0xFF405060u));
    EXPECT_EQ(backend->Counters().framebuffers, made + 1);
    bindAndClear(firstLevel, nullptr, 0xFF304050u);
    EXPECT_EQ(backend->Counters().framebuffers, made + 2);
    EXPECT_EQ(backend->CachedFramebuffers(), kept + 2);
    EXPECT_EQ(Pixels(firstLevel, kSide, kSide, into)[0], 0xFF304050u);

    // The texture goes while its set is still bound: both its sets go with it.
    firstLevel->Release();
    first->Release();
    EXPECT_EQ(backend->CachedFramebuffers(), kept);
    EXPECT_FALSE(isFramebuffer(GLuint(firstSet)));
    GraphicsTexture* second = nullptr;
    ASSERT_EQ(device->CreateTexture(kSide, kSide, 1, kUsageRenderTarget, 21, kPoolDefault, &second), kGraphicsOk);
    Keep(second);
    GraphicsSurface* secondLevel = nullptr;
    ASSERT_EQ(second->GetSurfaceLevel(0, 0, &secondLevel), kGraphicsOk);
    Keep(secondLevel);
    bindAndClear(secondLevel, depth, 0xFF123456u);
    EXPECT_EQ(backend->Counters().framebuffers, made + 3);
    EXPECT_EQ(Pixels(secondLevel, kSide, kSide, into)[kSide * kSide - 1], 0xFF123456u);
    bindAndClear(device->BackBuffer(), device->AutoDepthStencil(), 0xFF000000u);
    EXPECT_EQ(backend->CachedFramebuffers(), kept + 1);
    // A stand-alone depth surface takes its sets too.
    depth->Release();
    EXPECT_EQ(backend->CachedFramebuffers(), kept);
    bindAndClear(secondLevel, nullptr, 0xFF654321u);
    EXPECT_EQ(Pixels(secondLevel, kSide, kSide, into)[0], 0xFF654321u);
    device->SetRenderTarget(0, device->BackBuffer());
    device->SetDepthStencilSurface(device->AutoDepthStencil());
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
}

// A backend on a context and window of its own, whose host records the window modes asked for
// and can replace the context, as the desktop's does.
struct ModeCall
{
    bool fullScreen;
    uint32_t width, height, refresh;
    bool operator==(const ModeCall&) const = default;
};
struct OwnHost
{
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    uint32_t remakes = 0;
    std::vector<ModeCall> modes;
    bool modeAnswer = true;
    // The context the status query says was lost to a GPU fault.
    SDL_GLContext faulted = nullptr;
};
OwnHost g_own;

GLenum APIENTRY StatusOfOwnContext()
{
    return SDL_GL_GetCurrentContext() == g_own.faulted ? GL_INNOCENT_CONTEXT_RESET : GL_NO_ERROR;
}

class GlBackendOwnContextTest : public GlBackendTest
{
protected:
    GlBackend* MakeBackend(std::string* why) override
    {
        if (gl_test::SharedBackend(why) == nullptr)
            return nullptr;
        g_own = OwnHost{};
        g_own.window = SDL_CreateWindow("own context", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        g_own.context = g_own.window != nullptr ? SDL_GL_CreateContext(g_own.window) : nullptr;
        if (g_own.context == nullptr)
        {
            *why = std::string("no second context: ") + SDL_GetError();
            return nullptr;
        }
        gl::GlHost host = gl::SdlGlHost(g_own.window);
        if (procAddress != nullptr)
            host.getProcAddress = procAddress;
        host.remakeContext = [](void* window) {
            SDL_GLContext fresh = SDL_GL_CreateContext(static_cast<SDL_Window*>(window));
            if (fresh == nullptr)
                return false;
            SDL_GL_DeleteContext(g_own.context);
            g_own.context = fresh;
            ++g_own.remakes;
            return true;
        };
        host.applyWindowMode = [](void*, bool fullScreen, uint32_t width, uint32_t height, uint32_t refresh) {
            g_own.modes.push_back({fullScreen, width, height, refresh});
            return g_own.modeAnswer;
        };
        own = GlBackend::Create(host, why);
        return own.get();
    }
    void TearDown() override
    {
        GlBackendTest::TearDown();
        own.reset();
        if (g_own.context != nullptr)
            SDL_GL_DeleteContext(g_own.context);
        if (g_own.window != nullptr)
            SDL_DestroyWindow(g_own.window);
        g_own = OwnHost{};
        gl_test::MakeSharedCurrent();
    }

    std::unique_ptr<GlBackend> own;
    // The GL loader of the backend's host; null for the driver's own.
    void* (*procAddress)(const char* name) = nullptr;
};

// A new backend knows nothing of its context's state: its first draws set every state they ask
// for, even one equal to what the backend's record of that state starts from (a stencil write
// mask of 0, a blend factor of white).
TEST_F(GlBackendOwnContextTest, AFreshBackendsFirstDrawsSetEveryStateTheyAskFor)
{
    ASSERT_EQ(device->Clear(0, nullptr, 3, 0xFF000000u, 1.0f, 0), kGraphicsOk); // the stencil left alone
    device->SetRenderState(52, 1);  // stencil on
    device->SetRenderState(56, 8);  // always
    device->SetRenderState(55, 3);  // pass: replace with 5...
    device->SetRenderState(57, 5);
    device->SetRenderState(58, 0xFF);
    device->SetRenderState(59, 0);  // ...through a write mask of 0
    device->SetRenderState(168, 0); // stencil only
    DrawTriangles(Rect(0, 0, 20, kHeight, 0xFFFFFFFFu));
    device->SetRenderState(168, 0xF);
    device->SetRenderState(55, 1); // keep
    device->SetRenderState(56, 6); // not equal to 5: everywhere
    DrawTriangles(Rect(0, 0, 20, kHeight, 0xFF00FF00u));
    device->SetRenderState(52, 0);
    device->SetRenderState(27, 1);  // blend on:
    device->SetRenderState(19, 14); // the source times the blend factor, white,
    device->SetRenderState(20, 1);  // and none of the target
    device->SetRenderState(193, 0xFFFFFFFFu);
    DrawTriangles(Rect(20, 0, kWidth, kHeight, 0xFF3366CCu));
    device->SetRenderState(27, 0);
    const std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 5, 5), 0xFF00FF00u) << "a write mask of 0 kept the stencil";
    EXPECT_EQ(At(pixels, 30, 5), 0xFF3366CCu) << "a blend factor of white";
}

// A backend on its own context whose GL entry points keep a ledger of the objects it makes and
// deletes, kind by kind; a fragment program's compile can be made to fail, as a driver's may.
namespace ledger
{
enum Kind
{
    kTexture,
    kBuffer,
    kVertexArray,
    kFramebuffer,
    kSampler,
    kShader,
    kProgram,
    kSync,
    kKinds
};
const char* const kKindNames[kKinds] = {"texture", "buffer", "vertex array", "framebuffer",
                                        "sampler", "shader",  "program",      "fence"};
std::set<std::pair<int, uintptr_t>> g_live;
uint32_t g_made[kKinds] = {};
bool g_failFragments = false;

void Made(int kind, uintptr_t name)
{
    if (name != 0)
    {
        g_live.insert({kind, name});
        ++g_made[kind];
    }
}

template <int K> struct Names
{
    static inline PFNGLGENTEXTURESPROC gen = nullptr;
    static inline PFNGLDELETETEXTURESPROC remove = nullptr;
    static void APIENTRY Gen(GLsizei n, GLuint* names)
    {
        gen(n, names);
        for (GLsizei i = 0; i < n; ++i)
            Made(K, names[i]);
    }
    static void APIENTRY Delete(GLsizei n, const GLuint* names)
    {
        for (GLsizei i = 0; i < n; ++i)
            g_live.erase({K, names[i]});
        remove(n, names);
    }
};

PFNGLCREATESHADERPROC g_createShader = nullptr;
PFNGLDELETESHADERPROC g_deleteShader = nullptr;
PFNGLCREATEPROGRAMPROC g_createProgram = nullptr;
PFNGLDELETEPROGRAMPROC g_deleteProgram = nullptr;
PFNGLFENCESYNCPROC g_fenceSync = nullptr;
PFNGLDELETESYNCPROC g_deleteSync = nullptr;
PFNGLGETSHADERIVPROC g_getShaderiv = nullptr;

void* Proc(const char* name)
{
    void* real = SDL_GL_GetProcAddress(name);
    auto is = [&](const char* n) { return std::strcmp(name, n) == 0; };
    auto pair = [&](auto& gen, auto& remove, const char* genName, const char* removeName, void* myGen,
                    void* myRemove) -> void* {
        if (is(genName))
        {
            gen = reinterpret_cast<std::remove_reference_t<decltype(gen)>>(real);
            return myGen;
        }
        if (is(removeName))
        {
            remove = reinterpret_cast<std::remove_reference_t<decltype(remove)>>(real);
            return myRemove;
        }
        return nullptr;
    };
#define DOV_LEDGER_NAMES(K, GenName, DeleteName)                                                             \
    if (void* mine = pair(Names<K>::gen, Names<K>::remove, GenName, DeleteName,                              \
                          reinterpret_cast<void*>(&Names<K>::Gen), reinterpret_cast<void*>(&Names<K>::Delete))) \
        return mine;
    DOV_LEDGER_NAMES(kTexture, "glGenTextures", "glDeleteTextures")
    DOV_LEDGER_NAMES(kBuffer, "glGenBuffers", "glDeleteBuffers")
    DOV_LEDGER_NAMES(kVertexArray, "glGenVertexArrays", "glDeleteVertexArrays")
    DOV_LEDGER_NAMES(kFramebuffer, "glGenFramebuffers", "glDeleteFramebuffers")
    DOV_LEDGER_NAMES(kSampler, "glGenSamplers", "glDeleteSamplers")
#undef DOV_LEDGER_NAMES
    if (is("glCreateShader"))
    {
        g_createShader = reinterpret_cast<PFNGLCREATESHADERPROC>(real);
        return reinterpret_cast<void*>(+[](GLenum type) -> GLuint {
            const GLuint shader = g_createShader(type);
            Made(kShader, shader);
            return shader;
        });
    }
    if (is("glDeleteShader"))
    {
        g_deleteShader = reinterpret_cast<PFNGLDELETESHADERPROC>(real);
        return reinterpret_cast<void*>(+[](GLuint shader) {
            g_live.erase({kShader, shader});
            g_deleteShader(shader);
        });
    }
    if (is("glCreateProgram"))
    {
        g_createProgram = reinterpret_cast<PFNGLCREATEPROGRAMPROC>(real);
        return reinterpret_cast<void*>(+[]() -> GLuint {
            const GLuint program = g_createProgram();
            Made(kProgram, program);
            return program;
        });
    }
    if (is("glDeleteProgram"))
    {
        g_deleteProgram = reinterpret_cast<PFNGLDELETEPROGRAMPROC>(real);
        return reinterpret_cast<void*>(+[](GLuint program) {
            g_live.erase({kProgram, program});
            g_deleteProgram(program);
        });
    }
    if (is("glFenceSync"))
    {
        g_fenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(real);
        return reinterpret_cast<void*>(+[](GLenum condition, GLbitfield flags) -> GLsync {
            GLsync fence = g_fenceSync(condition, flags);
            Made(kSync, reinterpret_cast<uintptr_t>(fence));
            return fence;
        });
    }
    if (is("glDeleteSync"))
    {
        g_deleteSync = reinterpret_cast<PFNGLDELETESYNCPROC>(real);
        return reinterpret_cast<void*>(+[](GLsync fence) {
            g_live.erase({kSync, reinterpret_cast<uintptr_t>(fence)});
            g_deleteSync(fence);
        });
    }
    if (is("glGetShaderiv"))
    {
        g_getShaderiv = reinterpret_cast<PFNGLGETSHADERIVPROC>(real);
        return reinterpret_cast<void*>(+[](GLuint shader, GLenum what, GLint* out) {
            g_getShaderiv(shader, what, out);
            GLint type = 0;
            g_getShaderiv(shader, GL_SHADER_TYPE, &type);
            if (what == GL_COMPILE_STATUS && g_failFragments && type == GL_FRAGMENT_SHADER)
                *out = GL_FALSE;
        });
    }
    return real;
}

// The objects of a kind still alive.
uint32_t Live(int kind)
{
    return uint32_t(std::count_if(g_live.begin(), g_live.end(), [&](const auto& e) { return e.first == kind; }));
}
} // namespace ledger

class GlBackendLedgerTest : public GlBackendOwnContextTest
{
protected:
    GlBackendLedgerTest()
    {
        ledger::g_live.clear();
        std::fill(std::begin(ledger::g_made), std::end(ledger::g_made), 0u);
        ledger::g_failFragments = false;
        procAddress = ledger::Proc;
    }
    void TearDown() override
    {
        GlBackendOwnContextTest::TearDown();
        ledger::g_failFragments = false;
        for (int k = 0; k < ledger::kKinds; ++k)
            EXPECT_EQ(ledger::Live(k), 0u) << ledger::kKindNames[k] << " objects left of " << ledger::g_made[k];
    }
};

// Every GL object the backend makes goes again: those of released textures, targets, depth
// surfaces, buffers and queries as each is released, those of programs (one whose fragment
// program fails to compile among them), samplers, framebuffers and the present's own when the
// backend goes.
TEST_F(GlBackendLedgerTest, EveryGlObjectMadeIsDeletedByTheBackendsEnd)
{
    ledger::g_failFragments = true;
    ClearTo(0xFF000000u);
    DrawTriangles(Rect(0, 0, 4, 4, 0xFFFFFFFFu));
    EXPECT_EQ(backend->Counters().glslFailures, 1u);
    EXPECT_EQ(At(Pixels(), 1, 1), 0xFF000000u) << "a program that did not compile draws nothing";
    ledger::g_failFragments = false;
    device->SetPixelShader(PixelShader(kPixelProgram)); // the failed pair is not tried again

    GraphicsTexture* picture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 0, 0, 21, kPoolManaged, &picture), kGraphicsOk);
    Keep(picture);
    GraphicsTexture* target = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, kUsageRenderTarget, 21, kPoolDefault, &target), kGraphicsOk);
    Keep(target);
    GraphicsSurface* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, 0, &level), kGraphicsOk);
    Keep(level);
    GraphicsSurface* depth = nullptr;
    ASSERT_EQ(device->CreateDepthStencilSurface(8, 8, 75, 0, 0, 0, &depth), kGraphicsOk);
    Keep(depth);
    GraphicsQuery* query = nullptr;
    ASSERT_EQ(device->CreateQuery(kQueryEvent, &query), kGraphicsOk);
    Keep(query);

    device->SetRenderTarget(0, level);
    device->SetDepthStencilSurface(depth);
    device->SetViewport({0, 0, 8, 8, 0.0f, 1.0f});
    ASSERT_EQ(device->Clear(0, nullptr, 7, 0xFF203040u, 1.0f, 0), kGraphicsOk);
    device->SetRenderTarget(0, device->BackBuffer());
    device->SetDepthStencilSurface(device->AutoDepthStencil());
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    const float one[4] = {1.0f, 0, 0, 0};
    device->SetPixelShaderConstantF(0, one, 1);
    device->SetTexture(0, target);
    device->SetTexture(1, picture);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFFFFFFFFu));
    ASSERT_EQ(query->Issue(1), kGraphicsOk);
    EXPECT_EQ(At(Pixels(), 5, 5), 0xFF203040u);
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    ASSERT_EQ(device->Present(), kGraphicsOk);
    for (int k : {ledger::kTexture, ledger::kBuffer, ledger::kFramebuffer, ledger::kSampler, ledger::kProgram,
                  ledger::kSync})
        EXPECT_GT(ledger::Live(k), 0u) << ledger::kKindNames[k] << " objects were made and are in use";
    EXPECT_EQ(ledger::Live(ledger::kShader), 0u) << "shaders go once their program is linked or has failed";
}

// A reset puts the window in its mode only when the mode changes; a mode the window cannot take
// fails the reset, and the next reset asks for it again.
TEST_F(GlBackendOwnContextTest, ResetsPutTheWindowInTheirModeWhenItChanges)
{
    GraphicsPresentParameters pp = device->PresentParameters();
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    pp.windowed = 0;
    pp.backBufferWidth = 640;
    pp.backBufferHeight = 480;
    pp.backBufferFormat = 22;
    pp.fullScreenRefresh = 75;
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    EXPECT_EQ(device->BackBuffer()->Desc().width, 640u);
    EXPECT_EQ(device->AutoDepthStencil()->Desc().height, 480u);
    g_own.modeAnswer = false;
    pp.windowed = 1;
    pp.backBufferWidth = 24;
    pp.backBufferHeight = 12;
    EXPECT_EQ(device->Reset(&pp), kGraphicsInvalidCall);
    g_own.modeAnswer = true;
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    // The refresh rate is asked for in full screen alone.
    pp.fullScreenRefresh = 75;
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    const std::vector<ModeCall> asked = {
        {false, kWidth, kHeight, 0}, {true, 640, 480, 75}, {false, 24, 12, 0}, {false, 24, 12, 0}};
    EXPECT_EQ(g_own.modes, asked);
    ASSERT_EQ(device->Clear(0, nullptr, 3, 0xFF102030u, 1.0f, 0), kGraphicsOk);
}

// A context lost to a GPU fault is to be reset (not lost: it can be reset at once); the reset
// makes a new context, in which the managed texture, the vertex buffer, the programs and an
// issued query made before it work again from the device's own copies.
TEST_F(GlBackendOwnContextTest, AContextLostToAFaultIsResetIntoANewOne)
{
    const float one[4] = {1.0f, 0, 0, 0};
    const uint32_t texels[4] = {0xFFC02010u, 0xFF10C020u, 0xFF2010C0u, 0xFFE0E0E0u};
    GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, 21, kPoolManaged, &texture), kGraphicsOk);
    Keep(texture);
    GraphicsLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, 0, &locked, 0), kGraphicsOk);
    for (uint32_t t = 0; t < 4; ++t)
        std::memcpy(static_cast<uint8_t*>(locked.bits) + (t / 2) * uint32_t(locked.pitch) + (t % 2) * 4, &texels[t], 4);
    ASSERT_EQ(texture->UnlockRect(0, 0), kGraphicsOk);
    GraphicsBuffer* quad = VertexBuffer(Rect(0, 0, kWidth, kHeight, 0xFFFFFFFFu));
    GraphicsQuery* query = nullptr;
    ASSERT_EQ(device->CreateQuery(kQueryEvent, &query), kGraphicsOk);
    Keep(query);
    auto drawAndExpect = [&] {
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(pixelShader);
        device->SetVertexDeclaration(declaration);
        device->SetRenderState(168, 0xF);
        device->SetRenderState(22, 1);
        device->SetPixelShaderConstantF(0, one, 1);
        device->SetTexture(0, texture);
        device->SetStreamSource(0, quad, 0, sizeof(Vertex));
        ClearTo(0);
        ASSERT_EQ(device->DrawPrimitive(4, 0, 2), kGraphicsOk);
        const std::vector<uint32_t> pixels = Pixels();
        const uint32_t points[4][2] = {{5, 5}, {kWidth - 5, 5}, {5, kHeight - 5}, {kWidth - 5, kHeight - 5}};
        for (uint32_t t = 0; t < 4; ++t)
            EXPECT_EQ(At(pixels, points[t][0], points[t][1]), texels[t]) << "texel " << t;
    };
    drawAndExpect();
    ASSERT_EQ(query->Issue(kIssueEnd), kGraphicsOk);
    // A stand-alone target the device lets live through a reset, drawn into before it.
    GraphicsSurface* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(8, 8, 21, 0, 0, 0, &target), kGraphicsOk);
    Keep(target);
    GraphicsTexture* targetCopy = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, 21, kPoolSystemMemory, &targetCopy), kGraphicsOk);
    Keep(targetCopy);
    auto clearTarget = [&](uint32_t colour) {
        device->SetRenderTarget(0, target);
        device->SetDepthStencilSurface(nullptr);
        device->SetViewport({0, 0, 8, 8, 0.0f, 1.0f});
        ASSERT_EQ(device->Clear(0, nullptr, 1, colour, 1.0f, 0), kGraphicsOk);
        EXPECT_EQ(Pixels(target, 8, 8, targetCopy)[63], colour);
        device->SetRenderTarget(0, device->BackBuffer());
        device->SetDepthStencilSurface(device->AutoDepthStencil());
        device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    };
    clearTarget(0xFF334455u);
    ASSERT_NE(own->Functions_test().GetGraphicsResetStatus, nullptr);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsOk);
    const PFNGLGETGRAPHICSRESETSTATUSPROC status = own->Functions_test().GetGraphicsResetStatus;
    own->Functions_test().GetGraphicsResetStatus = &StatusOfOwnContext;
    g_own.faulted = g_own.context;
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsDeviceNotReset);
    // A script still answers first.
    device->script.cooperativeLevels.push_back(kGraphicsOk);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsOk);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsDeviceNotReset);
    EXPECT_EQ(g_own.remakes, 0u);
    GraphicsPresentParameters pp = device->PresentParameters();
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    EXPECT_EQ(g_own.remakes, 1u);
    EXPECT_NE(SDL_GL_GetCurrentContext(), g_own.faulted);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsOk);
    drawAndExpect();
    // The new context keeps only the framebuffers made in it: the back buffer set's.
    EXPECT_EQ(own->CachedFramebuffers(), 1u);
    clearTarget(0xFF556677u);
    EXPECT_EQ(query->GetData(nullptr, 0, kGetDataFlush), kGraphicsOk);
    // A second reset keeps the new context.
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    EXPECT_EQ(g_own.remakes, 1u);
    drawAndExpect();
    own->Functions_test().GetGraphicsResetStatus = status;
}

// A reset to a new size makes a back buffer and depth of that size, which draws and reads back.
TEST_F(GlBackendTest, ResetToANewSize)
{
    GraphicsPresentParameters pp = device->PresentParameters();
    pp.backBufferWidth = 24;
    pp.backBufferHeight = 12;
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    GraphicsSurfaceDesc desc{};
    ASSERT_EQ(device->BackBuffer()->GetDesc(&desc), kGraphicsOk);
    EXPECT_EQ(desc.width, 24u);
    EXPECT_EQ(desc.height, 12u);
    // The states went back to the device's defaults with the reset.
    device->SetVertexShader(vertexShader);
    device->SetPixelShader(pixelShader);
    device->SetVertexDeclaration(declaration);
    device->SetRenderState(168, 0xF);
    device->SetRenderState(22, 1);
    device->SetRenderState(7, 1);
    device->SetRenderState(14, 1);
    ASSERT_EQ(device->Clear(0, nullptr, 3, 0xFF102030u, 1.0f, 0), kGraphicsOk);
    // The right half drawn near, then the whole far behind it: depth of the new size keeps it.
    std::vector<Vertex> near = {Vertex{0, 1, 0.2f, 1, 0xFFFF0000u, 0, 0},  Vertex{1, 1, 0.2f, 1, 0xFFFF0000u, 0, 0},
                                Vertex{1, -1, 0.2f, 1, 0xFFFF0000u, 0, 0}, Vertex{0, 1, 0.2f, 1, 0xFFFF0000u, 0, 0},
                                Vertex{1, -1, 0.2f, 1, 0xFFFF0000u, 0, 0}, Vertex{0, -1, 0.2f, 1, 0xFFFF0000u, 0, 0}};
    DrawTriangles(near);
    std::vector<Vertex> far = near;
    for (Vertex& v : far)
    {
        v.x = v.x * 2 - 1;
        v.z = 0.8f;
        v.colour = 0xFF00FF00u;
    }
    DrawTriangles(far);
    device->SetRenderState(7, 0);
    device->SetRenderState(14, 0);
    GraphicsTexture* into = nullptr;
    ASSERT_EQ(device->CreateTexture(24, 12, 1, 0, 21, kPoolSystemMemory, &into), kGraphicsOk);
    Keep(into);
    const std::vector<uint32_t> pixels = Pixels(device->BackBuffer(), 24, 12, into);
    EXPECT_EQ(At(pixels, 2, 6, 24), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 20, 6, 24), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 23, 11, 24), 0xFFFF0000u);
}

// A full-screen device is lost while its window is minimised and is to be reset once the window
// is back; a reset while minimised fails as lost, one after succeeds. A windowed device is never lost.
TEST_F(GlBackendTest, MinimisedFullScreenIsLostThenToBeReset)
{
    RegisterWindowClass("gl-lost-test", &DefaultWindowProcedure);
    WindowHandle window = CreateHeadlessWindow("gl-lost-test", u"lost", WS_POPUP, 0, 0, 640, 480);
    ASSERT_NE(window, nullptr);
    struct Gone
    {
        WindowHandle window;
        ~Gone()
        {
            DestroyHeadlessWindow(window);
            UnregisterWindowClass("gl-lost-test");
        }
    } gone{window};
    ShowHeadlessWindow(window, SW_SHOW);
    GraphicsPresentParameters pp = device->PresentParameters();
    pp.deviceWindow = window;
    pp.windowed = 0;
    pp.backBufferWidth = 640;
    pp.backBufferHeight = 480;
    pp.backBufferFormat = 22;
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsOk);
    ShowHeadlessWindow(window, SW_SHOWMINIMIZED);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsDeviceLost);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsDeviceLost);
    EXPECT_EQ(device->Reset(&pp), kGraphicsDeviceLost);
    ShowHeadlessWindow(window, SW_SHOWNORMAL);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsDeviceNotReset);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsDeviceNotReset);
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsOk);
    // The script still answers first.
    device->script.cooperativeLevels.push_back(kGraphicsDeviceNotReset);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsDeviceNotReset);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsOk);
    // Windowed, minimising loses nothing.
    pp.windowed = 1;
    pp.backBufferWidth = kWidth;
    pp.backBufferHeight = kHeight;
    pp.backBufferFormat = 21;
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
    ShowHeadlessWindow(window, SW_SHOWMINIMIZED);
    EXPECT_EQ(device->TestCooperativeLevel(), kGraphicsOk);
    pp.deviceWindow = nullptr;
    ASSERT_EQ(device->Reset(&pp), kGraphicsOk);
}

TEST_F(GlBackendTest, AutomaticMipmapsFollowTheFirstLevel)
{
    GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 0, kUsageAutoGenMipMap, 21, kPoolManaged, &texture), kGraphicsOk);
    Keep(texture);
    EXPECT_EQ(texture->GetLevelCount(), 1u);
    GraphicsLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, 0, &locked, 0), kGraphicsOk);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
                (x + y) % 2 ? 0xFFFFFFFFu : 0xFF000000u;
    ASSERT_EQ(texture->UnlockRect(0, 0), kGraphicsOk);
    const float one[4] = {1.0f, 0, 0, 0};
    device->SetPixelShaderConstantF(0, one, 1);
    device->SetTexture(0, texture);
    // Point filtering from the smallest level only: the chain's 1x1 level is the average.
    device->SetSamplerState(0, 7, 1);  // mip filter point
    device->SetSamplerState(0, 9, 2);  // finest level used: 2
    ClearTo(0);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFFFFFFFFu));
    ExpectNear(At(Pixels(), 10, 10), 0xFF808080u, "1x1 level");
    device->SetTexture(0, nullptr);
}

// Each address mode on both axes, sampled from -1 to 2 across the target: a 2x2 texture whose red
// tells the column and green the row. Wrap repeats, mirror reflects at every edge, clamp keeps the
// edge texel, border gives the border colour, mirror-once reflects once and then clamps.
TEST_F(GlBackendTest, EachAddressModeOnEachAxisPlacesTheTexelsOutsideTheTexture)
{
    GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(2, 2, 1, 0, 21, kPoolManaged, &texture), kGraphicsOk);
    Keep(texture);
    GraphicsLockedRect locked{};
    ASSERT_EQ(texture->LockRect(0, 0, &locked, 0), kGraphicsOk);
    for (uint32_t y = 0; y < 2; ++y)
        for (uint32_t x = 0; x < 2; ++x)
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
                0xFF000000u | (x != 0 ? 0xFF0000u : 0) | (y != 0 ? 0x00FF00u : 0);
    ASSERT_EQ(texture->UnlockRect(0, 0), kGraphicsOk);
    const float one[4] = {1.0f, 0, 0, 0};
    device->SetPixelShaderConstantF(0, one, 1);
    device->SetTexture(0, texture);
    device->SetSamplerState(0, 5, 1); // point filters
    device->SetSamplerState(0, 6, 1);
    device->SetSamplerState(0, 4, 0x80402010u); // the border colour
    const uint32_t white = 0xFFFFFFFFu;
    const std::vector<Vertex> quad = {At(0, 0, white, 0.5f, -1, -1),          At(kWidth, 0, white, 0.5f, 2, -1),
                                      At(kWidth, kHeight, white, 0.5f, 2, 2), At(0, 0, white, 0.5f, -1, -1),
                                      At(kWidth, kHeight, white, 0.5f, 2, 2), At(0, kHeight, white, 0.5f, -1, 2)};
    // Columns at u = -0.8125, -0.3625, 0.2375, 0.8375, 1.4375, 1.8625 and rows at v = -0.85, -0.35,
    // 0.25, 0.85, 1.45, 1.85: the texel index at each, -1 for the border.
    const uint32_t columns[] = {2, 8, 16, 24, 32, 38}, rows[] = {1, 6, 12, 18, 24, 28};
    const struct
    {
        uint32_t mode;
        const char* what;
        int index[6];
    } modes[] = {
        {1, "wrap", {0, 1, 0, 1, 0, 1}},         {2, "mirror", {1, 0, 0, 1, 1, 0}},
        {3, "clamp", {0, 0, 0, 1, 1, 1}},        {4, "border", {-1, -1, 0, 1, -1, -1}},
        {5, "mirror once", {1, 0, 0, 1, 1, 1}},
    };
    for (const auto& m : modes)
        for (uint32_t axis = 0; axis < 2; ++axis)
        {
            SCOPED_TRACE(std::string(m.what) + (axis == 0 ? " along u" : " along v"));
            // The other axis clamps, so its index is that of the texture's own range.
            device->SetSamplerState(0, 1, axis == 0 ? m.mode : 3);
            device->SetSamplerState(0, 2, axis == 1 ? m.mode : 3);
            ClearTo(0xFF0000FFu);
            DrawTriangles(quad);
            const std::vector<uint32_t> pixels = Pixels();
            for (uint32_t i = 0; i < 6; ++i)
                for (uint32_t j = 0; j < 6; ++j)
                {
                    const int column = axis == 0 ? m.index[i] : (i < 3 ? 0 : 1);
                    const int row = axis == 1 ? m.index[j] : (j < 3 ? 0 : 1);
                    const uint32_t want = column < 0 || row < 0 ? 0x80402010u
                                                                : 0xFF000000u | (column != 0 ? 0xFF0000u : 0) |
                                                                      (row != 0 ? 0x00FF00u : 0);
                    EXPECT_EQ(At(pixels, columns[i], rows[j]), want) << columns[i] << "," << rows[j];
                }
        }
    device->SetTexture(0, nullptr);
}

// A level written after a draw is uploaded before the next draw that samples it; minification
// filters by the sampler's min filter.
TEST_F(GlBackendTest, EveryWrittenLevelReachesTheNextDrawAndMinFilterApplies)
{
    GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 2, 0, 21, kPoolManaged, &texture), kGraphicsOk);
    Keep(texture);
    auto fill = [texture](uint32_t level, uint32_t size, uint32_t a, uint32_t b) {
        GraphicsLockedRect locked{};
        ASSERT_EQ(texture->LockRect(0, level, &locked, 0), kGraphicsOk);
        for (uint32_t y = 0; y < size; ++y)
            for (uint32_t x = 0; x < size; ++x)
                reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + y * locked.pitch)[x] =
                    (x + y) % 2 ? a : b;
        ASSERT_EQ(texture->UnlockRect(0, level), kGraphicsOk);
    };
    fill(0, 4, 0xFFFFFFFFu, 0xFF000000u);
    fill(1, 2, 0xFF00FF00u, 0xFF00FF00u);
    const float one[4] = {1.0f, 0, 0, 0};
    device->SetPixelShaderConstantF(0, one, 1);
    device->SetTexture(0, texture);
    // Level 0 into a 2x2 square, no mips: point sampling keeps a texel, linear averages four.
    device->SetSamplerState(0, 6, 1);
    ClearTo(0);
    DrawTriangles(Rect(0, 0, 2, 2, 0xFFFFFFFFu));
    const uint32_t point = At(Pixels(), 0, 0);
    EXPECT_TRUE(point == 0xFFFFFFFFu || point == 0xFF000000u) << std::hex << point;
    device->SetSamplerState(0, 6, 2);
    DrawTriangles(Rect(0, 0, 2, 2, 0xFFFFFFFFu));
    ExpectNear(At(Pixels(), 0, 0), 0xFF808080u, "linear");
    // Level 1 alone, then written again between draws.
    device->SetSamplerState(0, 7, 1);
    device->SetSamplerState(0, 9, 1);
    DrawTriangles(Rect(0, 0, 8, 8, 0xFFFFFFFFu));
    EXPECT_EQ(At(Pixels(), 3, 3), 0xFF00FF00u);
    fill(1, 2, 0xFFFF0000u, 0xFFFF0000u);
    DrawTriangles(Rect(0, 0, 8, 8, 0xFFFFFFFFu));
    EXPECT_EQ(At(Pixels(), 3, 3), 0xFFFF0000u);
    // Texel for pixel, level 0; a bias of one level takes the draw on to level 1.
    device->SetSamplerState(0, 6, 1);
    device->SetSamplerState(0, 9, 0);
    DrawTriangles(Rect(0, 0, 4, 4, 0xFFFFFFFFu));
    EXPECT_EQ(At(Pixels(), 0, 1), 0xFFFFFFFFu) << "no bias";
    const float bias = 1.0f;
    uint32_t biasBits = 0;
    std::memcpy(&biasBits, &bias, 4);
    device->SetSamplerState(0, 8, biasBits);
    DrawTriangles(Rect(0, 0, 4, 4, 0xFFFFFFFFu));
    EXPECT_EQ(At(Pixels(), 0, 1), 0xFFFF0000u) << "a bias of one level";
    for (uint32_t state : {6u, 7u, 8u, 9u})
        device->SetSamplerState(0, state, 0);
    device->SetTexture(0, nullptr);
}

// Pixel centres lie on integers: a quad over one pixel's square lights that pixel alone, a line
// between two centres lights its row, and the top row of the picture is row 0 of the readback.
TEST_F(GlBackendTest, OnePixelQuadsAndLinesLandOnExactPixels)
{
    const struct
    {
        uint32_t x, y;
    } pixels[] = {{0, 0}, {kWidth - 1, 0}, {7, 3}, {kWidth - 1, kHeight - 1}};
    for (const auto& p : pixels)
    {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        ClearTo(0xFF000000u);
        DrawTriangles(Rect(float(p.x), float(p.y), float(p.x + 1), float(p.y + 1), 0xFF00FF00u));
        ExpectRect(Pixels(), p.x, p.y, p.x + 1, p.y + 1, 0xFF00FF00u, 0xFF000000u);
    }
    ClearTo(0xFF000000u);
    const std::vector<Vertex> line = {At(3, 11, 0xFFFF0000u), At(15, 11, 0xFFFF0000u)};
    GraphicsBuffer* vb = VertexBuffer(line);
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    ASSERT_EQ(device->DrawPrimitive(2, 0, 1), kGraphicsOk);
    ExpectRect(Pixels(), 3, 11, 15, 12, 0xFFFF0000u, 0xFF000000u);
}

// Points, lines, strips and fans read the vertices their counts say.
TEST_F(GlBackendTest, EveryPrimitiveTypeCoversItsPixels)
{
    const std::vector<Vertex> rect = Rect(4, 6, 9, 10, 0xFFFFFFFFu); // a b c a c d
    const Vertex a = rect[0], b = rect[1], c = rect[2], d = rect[5];
    const struct
    {
        uint32_t type;
        std::vector<Vertex> vertices;
        uint32_t count;
        uint32_t left, top, right, bottom;
    } cases[] = {
        {1, {At(7, 3, 0xFFFFFFFFu), At(20, 20, 0xFFFFFFFFu)}, 1, 7, 3, 8, 4},
        {3, {At(2, 12, 0xFFFFFFFFu), At(8, 12, 0xFFFFFFFFu), At(8, 12, 0xFFFFFFFFu), At(8, 13, 0xFFFFFFFFu)}, 1, 2, 12, 8, 13},
        {4, rect, 2, 4, 6, 9, 10},
        {5, {a, b, d, c}, 2, 4, 6, 9, 10},
        {6, {a, b, c, d}, 2, 4, 6, 9, 10},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.type);
        ClearTo(0xFF000000u);
        GraphicsBuffer* vb = VertexBuffer(k.vertices);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        ASSERT_EQ(device->DrawPrimitive(k.type, 0, k.count), kGraphicsOk);
        ExpectRect(Pixels(), k.left, k.top, k.right, k.bottom, 0xFFFFFFFFu, 0xFF000000u);
    }
}

// The alpha test compares the program's alpha with the reference, only while it is on; the same
// pair of programs drawn with the test off, on and off again keeps to the state of each draw, and
// links once for each of the two.
TEST_F(GlBackendTest, AlphaTestReachesTheProgram)
{
    const struct
    {
        uint32_t enable, func, alpha;
        bool drawn;
    } cases[] = {{1, 5, 0x81, true}, {1, 5, 0x80, false}, {1, 2, 0x7F, true}, {1, 1, 0xFF, false},
                 {0, 1, 0x10, true}, {1, 5, 0x80, false}, {0, 5, 0x80, true},  {1, 8, 0x00, true},
                 {1, 0, 0x00, true}, {1, 7, 0x7F, false}};
    device->SetRenderState(24, 0x80);
    const uint64_t linked = backend->Counters().programLinks;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.enable * 100000 + c.func * 1000 + c.alpha);
        device->SetRenderState(15, c.enable);
        device->SetRenderState(25, c.func);
        ClearTo(0xFF000000u);
        DrawTriangles(Rect(0, 0, 4, 4, c.alpha << 24 | 0xFFFFFFu));
        EXPECT_EQ(At(Pixels(), 1, 1), c.drawn ? (c.alpha << 24 | 0xFFFFFFu) : 0xFF000000u);
    }
    EXPECT_LE(backend->Counters().programLinks, linked + 2);
    // A test that passes every pixel (off, "always", or no function) draws with the program that
    // has no test in it at all; a comparing one with the program that has.
    const struct
    {
        uint32_t enable, func;
        bool tested;
    } programs[] = {{0, 5, false}, {1, 8, false}, {1, 0, false}, {1, 9, false}, {1, 1, true}, {1, 7, true}};
    auto& f = backend->Functions_test();
    for (const auto& c : programs)
    {
        SCOPED_TRACE(c.enable * 1000 + c.func);
        device->SetRenderState(15, c.enable);
        device->SetRenderState(25, c.func);
        DrawTriangles(Rect(0, 0, 4, 4, 0xFFFFFFFFu));
        GLint program = 0;
        f.GetIntegerv(GL_CURRENT_PROGRAM, &program);
        ASSERT_NE(program, 0);
        EXPECT_EQ(f.GetUniformLocation(GLuint(program), "dov_AlphaTest") >= 0, c.tested);
    }
    device->SetRenderState(15, 0);
}

// The device's depth bias is a fraction of the depth range: a quad a little behind another
// passes a LESS test once its bias brings it in front.
TEST_F(GlBackendTest, DepthBiasIsScaledToTheDepthFormat)
{
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    };
    const struct
    {
        float bias;
        bool drawn;
    } cases[] = {{0.0f, false}, {-0.001f, true}, {-0.0001f, false}};
    device->SetRenderState(7, 1);
    device->SetRenderState(14, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bias);
        ClearTo(0xFF000000u);
        device->SetRenderState(23, 4);
        device->SetRenderState(195, 0);
        DrawTriangles(Rect(0, 0, 8, 8, 0xFFFF0000u, 0.5f));
        device->SetRenderState(23, 2);
        device->SetRenderState(195, bits(c.bias));
        DrawTriangles(Rect(0, 0, 8, 8, 0xFF00FF00u, 0.5005f));
        EXPECT_EQ(At(Pixels(), 3, 3), c.drawn ? 0xFF00FF00u : 0xFFFF0000u);
    }
    device->SetRenderState(195, 0);
    device->SetRenderState(7, 0);
}

// Which of a clockwise and a counter-clockwise triangle each cull mode keeps.
TEST_F(GlBackendTest, CullModesAgainstWinding)
{
    const struct
    {
        uint32_t cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{1, true, true}, {2, false, true}, {3, true, false}};
    // Clockwise on the screen (y down): left, top right, bottom right.
    const std::vector<Vertex> clockwise = {At(2, 2, 0xFFFFFFFFu), At(12, 2, 0xFFFFFFFFu), At(12, 12, 0xFFFFFFFFu)};
    const std::vector<Vertex> counter = {At(20, 2, 0xFFFFFFFFu), At(30, 12, 0xFFFFFFFFu), At(30, 2, 0xFFFFFFFFu)};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.cull);
        device->SetRenderState(22, c.cull);
        ClearTo(0xFF000000u);
        DrawTriangles(clockwise);
        DrawTriangles(counter);
        const std::vector<uint32_t> pixels = Pixels();
        EXPECT_EQ(At(pixels, 10, 4) == 0xFFFFFFFFu, c.clockwiseDrawn);
        EXPECT_EQ(At(pixels, 28, 4) == 0xFFFFFFFFu, c.counterDrawn);
    }
}

// A red quad at depth 0.5, then a blue one under each function and write switch, then a green one
// at 0.6 that passes where it is nearer than what the pair left in the depth buffer.
TEST_F(GlBackendTest, DepthFunctionAndWrite)
{
    constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;
    const struct
    {
        uint32_t func, write;
        float z;
        uint32_t second, third;
    } cases[] = {
        {2, 1, 0.7f, kRed, kRed},     // LESS: 0.7 fails; 0.6 fails against 0.5
        {5, 1, 0.7f, kBlue, kGreen},  // GREATER: 0.7 passes and is written; 0.6 is nearer
        {5, 0, 0.7f, kBlue, kBlue},   // GREATER without writing: 0.5 stays; 0.6 fails
        {8, 1, 0.3f, kBlue, kBlue},   // ALWAYS: 0.3 is written; 0.6 fails
        {3, 1, 0.5f, kBlue, kBlue},   // EQUAL: 0.5 passes; 0.6 fails
    };
    device->SetRenderState(7, 1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.func * 10 + c.write);
        ClearTo(0xFF000000u);
        device->SetRenderState(23, 4);
        device->SetRenderState(14, 1);
        DrawTriangles(Rect(0, 0, kWidth, kHeight, kRed, 0.5f));
        device->SetRenderState(23, c.func);
        device->SetRenderState(14, c.write);
        DrawTriangles(Rect(0, 0, kWidth, kHeight, kBlue, c.z));
        EXPECT_EQ(At(Pixels(), 5, 5), c.second);
        device->SetRenderState(23, 2);
        device->SetRenderState(14, 1);
        DrawTriangles(Rect(0, 0, kWidth, kHeight, kGreen, 0.6f));
        EXPECT_EQ(At(Pixels(), 5, 5), c.third);
    }
    device->SetRenderState(7, 0);
}

// Front faces (clockwise) replace the stencil, back faces increment it; each value then selects
// its own area.
TEST_F(GlBackendTest, TwoSidedStencil)
{
    ClearTo(0xFF000000u);
    device->SetRenderState(52, 1);
    device->SetRenderState(185, 1);
    device->SetRenderState(56, 8);
    device->SetRenderState(189, 8);
    device->SetRenderState(55, 3);  // front pass: replace
    device->SetRenderState(188, 7); // back pass: increment
    device->SetRenderState(57, 5);
    device->SetRenderState(58, 0xFF);
    device->SetRenderState(59, 0xFF);
    device->SetRenderState(168, 0); // stencil only
    DrawTriangles(Rect(2, 2, 12, 12, 0xFFFFFFFFu));
    const std::vector<Vertex> back = {At(20, 2, 0), At(30, 12, 0), At(30, 2, 0), At(20, 2, 0), At(20, 12, 0),
                                      At(30, 12, 0)};
    DrawTriangles(back);
    device->SetRenderState(168, 0xF);
    device->SetRenderState(185, 0);
    device->SetRenderState(55, 1);
    device->SetRenderState(56, 3); // equal
    device->SetRenderState(57, 5);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFF00FF00u));
    device->SetRenderState(57, 1);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFF0000FFu));
    device->SetRenderState(52, 0);
    const std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 6, 6), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 26, 4), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, 16, 20), 0xFF000000u);
}

// Each stencil operation acts on its own outcome alone: the fail one where the stencil test
// fails, the depth-fail one where it passes and depth fails, the pass one where both pass. Front
// faces take the first set; back faces the counter-clockwise set in two-sided mode and the first
// set otherwise.
TEST_F(GlBackendTest, EachStencilOperationActsOnItsOwnOutcomeOnEachFace)
{
    const uint32_t opStates[2][3] = {{53, 54, 55}, {186, 187, 188}}; // fail, depth fail, pass
    struct Face
    {
        uint32_t twoSided;
        bool back;
        uint32_t set; // the row of opStates that acts
    };
    const Face faces[] = {{0, false, 0}, {1, true, 1}, {0, true, 0}, {1, false, 0}};
    ASSERT_EQ(device->Clear(0, nullptr, 7, 0xFF000000u, 0.5f, 1), kGraphicsOk);
    device->SetRenderState(7, 1);  // depth test,
    device->SetRenderState(14, 0); // not written,
    device->SetRenderState(23, 2); // less than the cleared 0.5
    device->SetRenderState(52, 1);
    device->SetRenderState(57, 5);
    device->SetRenderState(58, 0xFF);
    device->SetRenderState(59, 0xFF);
    device->SetRenderState(168, 0);
    // Cells of 5x5 pixels, eight a row: one for each face, operation and outcome.
    uint32_t cell = 0;
    for (const Face& face : faces)
        for (uint32_t op = 0; op < 3; ++op)
            for (uint32_t outcome = 0; outcome < 3; ++outcome, ++cell)
            {
                device->SetRenderState(185, face.twoSided);
                for (uint32_t s = 0; s < 3; ++s)
                {
                    device->SetRenderState(opStates[0][s], 1); // keep
                    device->SetRenderState(opStates[1][s], 1);
                }
                device->SetRenderState(opStates[face.set][op], 3); // replace with 5
                const uint32_t func = outcome == 0 ? 1 : 8;         // never, always
                device->SetRenderState(56, func);
                device->SetRenderState(189, func);
                const float x = float(cell % 8 * 5), y = float(cell / 8 * 5);
                std::vector<Vertex> rect = Rect(x, y, x + 4, y + 4, 0xFFFFFFFFu, outcome == 1 ? 0.9f : 0.1f);
                if (face.back)
                    std::reverse(rect.begin(), rect.end());
                DrawTriangles(rect);
            }
    device->SetRenderState(7, 0);
    device->SetRenderState(185, 0);
    for (uint32_t s = 0; s < 3; ++s)
        device->SetRenderState(opStates[0][s], 1);
    device->SetRenderState(56, 3); // equal to 5
    device->SetRenderState(168, 0xF);
    DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFF00FF00u));
    device->SetRenderState(52, 0);
    const std::vector<uint32_t> pixels = Pixels();
    const char* const outcomes[] = {"stencil fail", "depth fail", "pass"};
    cell = 0;
    for (const Face& face : faces)
        for (uint32_t op = 0; op < 3; ++op)
            for (uint32_t outcome = 0; outcome < 3; ++outcome, ++cell)
            {
                const uint32_t x = cell % 8 * 5, y = cell / 8 * 5;
                EXPECT_EQ(At(pixels, x + 2, y + 2), op == outcome ? 0xFF00FF00u : 0xFF000000u)
                    << (face.back ? "back" : "front") << " face, two-sided " << face.twoSided << ": the "
                    << outcomes[op] << " operation on a " << outcomes[outcome];
                EXPECT_EQ(At(pixels, x + 4, y + 4), 0xFF000000u) << "between the cells";
            }
}

// A clear of the target alone leaves the stencil a clear of the stencil alone wrote.
TEST_F(GlBackendTest, EachClearFlagClearsItsOwnBufferAlone)
{
    ClearTo(0xFF000000u);
    ASSERT_EQ(device->Clear(0, nullptr, 4, 0xFFFFFFFFu, 1.0f, 3), kGraphicsOk);
    EXPECT_EQ(At(Pixels(), 5, 5), 0xFF000000u) << "the stencil clear leaves the colour";
    ASSERT_EQ(device->Clear(0, nullptr, 1, 0xFF000000u, 1.0f, 0), kGraphicsOk);
    device->SetRenderState(52, 1);   // stencil on
    device->SetRenderState(56, 3);   // equal
    device->SetRenderState(57, 3);   // to 3
    device->SetRenderState(58, 0xFF);
    device->SetRenderState(55, 1);   // keep
    DrawTriangles(Rect(0, 0, 10, 10, 0xFF00FF00u));
    device->SetRenderState(52, 0);
    EXPECT_EQ(At(Pixels(), 5, 5), 0xFF00FF00u) << "the stencil still 3";
}

// A read into a level whose rows are padded lands each row at its own pitch.
TEST_F(GlBackendTest, ARenderTargetReadFillsPaddedRowsAtTheirPitch)
{
    GetSoftwareGraphicsConfig().rowPitchPadding = 16;
    GraphicsTexture* padded = nullptr;
    ASSERT_EQ(device->CreateTexture(kWidth, kHeight, 1, 0, 21, kPoolSystemMemory, &padded), kGraphicsOk);
    Keep(padded);
    ASSERT_EQ(padded->RowPitch(0), kWidth * 4 + 16);
    ClearTo(0xFF000000u);
    const int32_t row[] = {0, 1, int32_t(kWidth), 2};
    ASSERT_EQ(device->Clear(1, row, 1, 0xFF00FF00u, 1.0f, 0), kGraphicsOk);
    const std::vector<uint32_t> pixels = Pixels(nullptr, kWidth, kHeight, padded);
    GetSoftwareGraphicsConfig().rowPitchPadding = 0;
    for (uint32_t x : {0u, 7u, kWidth - 1})
    {
        EXPECT_EQ(At(pixels, x, 0), 0xFF000000u) << x;
        EXPECT_EQ(At(pixels, x, 1), 0xFF00FF00u) << x;
        EXPECT_EQ(At(pixels, x, 2), 0xFF000000u) << x;
    }
}

// A target set on a texture's second level is drawn into that level, the first left alone.
TEST_F(GlBackendTest, ATargetOnASecondLevelWritesThatLevel)
{
    GraphicsTexture* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(16, 16, 2, kUsageRenderTarget, 21, kPoolDefault, &texture), kGraphicsOk);
    Keep(texture);
    GraphicsSurface* levels[2] = {};
    for (uint32_t l = 0; l < 2; ++l)
    {
        ASSERT_EQ(texture->GetSurfaceLevel(0, l, &levels[l]), kGraphicsOk);
        Keep(levels[l]);
    }
    GraphicsSurface* back = device->BackBuffer();
    device->SetRenderTarget(0, levels[0]);
    ASSERT_EQ(device->Clear(0, nullptr, 1, 0xFF000080u, 1.0f, 0), kGraphicsOk);
    device->SetRenderTarget(0, levels[1]);
    ASSERT_EQ(device->Clear(0, nullptr, 1, 0xFF00FF00u, 1.0f, 0), kGraphicsOk);
    device->SetRenderTarget(0, back);
    GraphicsTexture* into[2] = {};
    for (uint32_t l = 0; l < 2; ++l)
    {
        ASSERT_EQ(device->CreateTexture(16 >> l, 16 >> l, 1, 0, 21, kPoolSystemMemory, &into[l]), kGraphicsOk);
        Keep(into[l]);
    }
    const std::vector<uint32_t> first = Pixels(levels[0], 16, 16, into[0]);
    const std::vector<uint32_t> second = Pixels(levels[1], 8, 8, into[1]);
    EXPECT_EQ(At(first, 3, 3, 16), 0xFF000080u);
    EXPECT_EQ(At(first, 12, 12, 16), 0xFF000080u);
    EXPECT_EQ(At(second, 0, 0, 8), 0xFF00FF00u);
    EXPECT_EQ(At(second, 7, 7, 8), 0xFF00FF00u);
}

// A depth target on a second level of a depth texture is that level: each level keeps its own
// clear, and a draw is tested against the level set.
TEST_F(GlBackendTest, ADepthTargetOnASecondLevelTestsAgainstThatLevel)
{
    GraphicsTexture* depth = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 2, kUsageDepthStencil, FourCC('I', 'N', 'T', 'Z'), kPoolDefault, &depth),
              kGraphicsOk);
    Keep(depth);
    GraphicsSurface* levels[2] = {};
    for (uint32_t l = 0; l < 2; ++l)
    {
        ASSERT_EQ(depth->GetSurfaceLevel(0, l, &levels[l]), kGraphicsOk);
        Keep(levels[l]);
    }
    GraphicsSurface* colour = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(4, 4, 21, 0, 0, 0, &colour), kGraphicsOk);
    Keep(colour);
    device->SetRenderTarget(0, colour);
    device->SetViewport({0, 0, 4, 4, 0.0f, 1.0f});
    device->SetDepthStencilSurface(levels[1]);
    ASSERT_EQ(device->Clear(0, nullptr, 3, 0xFF000000u, 0.75f, 0), kGraphicsOk);
    device->SetDepthStencilSurface(levels[0]);
    ASSERT_EQ(device->Clear(0, nullptr, 2, 0, 0.25f, 0), kGraphicsOk);
    // At 0.5, nearer than level 1's clear and farther than level 0's.
    device->SetDepthStencilSurface(levels[1]);
    device->SetRenderState(7, 1);
    device->SetRenderState(14, 0);
    device->SetRenderState(23, 2); // less
    const uint32_t green = 0xFF00FF00u;
    DrawTriangles({Vertex{-1, 1, 0.5f, 1, green, 0, 0}, Vertex{1, 1, 0.5f, 1, green, 0, 0},
                   Vertex{1, -1, 0.5f, 1, green, 0, 0}, Vertex{-1, 1, 0.5f, 1, green, 0, 0},
                   Vertex{1, -1, 0.5f, 1, green, 0, 0}, Vertex{-1, -1, 0.5f, 1, green, 0, 0}});
    device->SetRenderState(7, 0);
    device->SetRenderTarget(0, device->BackBuffer());
    device->SetDepthStencilSurface(device->AutoDepthStencil());
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    GraphicsTexture* into = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, 21, kPoolSystemMemory, &into), kGraphicsOk);
    Keep(into);
    const std::vector<uint32_t> pixels = Pixels(colour, 4, 4, into);
    EXPECT_EQ(At(pixels, 0, 0, 4), green);
    EXPECT_EQ(At(pixels, 3, 3, 4), green);
}

// A viewport without a width, or without a height, is one never set: it covers the target.
TEST_F(GlBackendTest, AViewportWithoutAWidthOrAHeightCoversTheTarget)
{
    for (const auto& [w, h] : {std::pair{0u, 10u}, std::pair{10u, 0u}})
    {
        ClearTo(0xFF000000u);
        device->SetViewport({0, 0, w, h, 0.0f, 1.0f});
        DrawTriangles(Rect(0, 0, kWidth, kHeight, 0xFF00FF00u));
        device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
        const std::vector<uint32_t> pixels = Pixels();
        EXPECT_EQ(At(pixels, 2, 2), 0xFF00FF00u) << w << "x" << h;
        EXPECT_EQ(At(pixels, kWidth - 3, kHeight - 3), 0xFF00FF00u) << w << "x" << h;
    }
}

// A scalar instruction whose source has no swizzle reads its w.
TEST_F(GlBackendTest, AScalarSourceWithoutASwizzleReadsItsW)
{
    GraphicsShader* program = PixelShader("ps_3_0\ndef c0, 0.5, 0, 0, 4\nrcp r0.x, c0\nmov oC0, r0.x\n");
    ASSERT_NE(program, nullptr);
    device->SetPixelShader(program);
    ClearTo(0xFF000000u);
    DrawTriangles(Rect(0, 0, 6, 6, 0xFFFFFFFFu));
    device->SetPixelShader(pixelShader);
    EXPECT_EQ(At(Pixels(), 2, 2), 0x40404040u) << "1 / 4, not 1 / 0.5";
}

// Colour blends by source alpha, alpha by its own pair; the blend factor and write masks apply.
TEST_F(GlBackendTest, BlendWithSeparateAlphaAndWriteMasks)
{
    const uint32_t base = 0x40206080u;   // a 0x40, r 0x20, g 0x60, b 0x80
    const uint32_t source = 0xC0E0A000u; // a 0xC0, r 0xE0, g 0xA0, b 0x00
    auto mixChannel = [](uint32_t s, uint32_t d, uint32_t a) {
        return uint32_t((s * a + d * (255 - a)) / 255.0 + 0.5);
    };
    ClearTo(base);
    device->SetRenderState(27, 1);
    device->SetRenderState(19, 5); // source alpha
    device->SetRenderState(20, 6); // inverse source alpha
    device->SetRenderState(206, 1);
    device->SetRenderState(207, 2); // alpha: one
    device->SetRenderState(208, 2); //        plus one
    DrawTriangles(Rect(0, 0, 10, 10, source));
    uint32_t want = std::min(0xFFu, 0xC0u + 0x40u) << 24 | mixChannel(0xE0, 0x20, 0xC0) << 16 |
                    mixChannel(0xA0, 0x60, 0xC0) << 8 | mixChannel(0x00, 0x80, 0xC0);
    const std::vector<uint32_t> pixels = Pixels();
    ExpectNear(At(pixels, 5, 5), want, "separate alpha");
    EXPECT_EQ(At(pixels, 20, 20), base);

    // The blend factor: colour times the factor, destination kept.
    device->SetRenderState(206, 0);
    device->SetRenderState(19, 14);
    device->SetRenderState(20, 2);
    device->SetRenderState(193, 0x80404040u);
    ClearTo(0xFF101010u);
    DrawTriangles(Rect(0, 0, 10, 10, 0xFFFFFFFFu));
    ExpectNear(At(Pixels(), 5, 5), 0xFF505050u | (std::min(0xFFu, 0x80u + 0xFFu) << 24), "blend factor");

    // Write masks: red and alpha only.
    device->SetRenderState(27, 0);
    device->SetRenderState(168, 0x1 | 0x8);
    ClearTo(0x11223344u);
    DrawTriangles(Rect(0, 0, 10, 10, 0xAABBCCDDu));
    EXPECT_EQ(At(Pixels(), 5, 5), 0xAABB3344u);
    device->SetRenderState(168, 0xF);
}

// Draws land in the viewport and the scissor box; clears in the viewport and the rectangles.
TEST_F(GlBackendTest, ScissorViewportAndLimitedClears)
{
    ClearTo(0xFF000000u);
    device->SetViewport({8, 6, 20, 12, 0.0f, 1.0f});
    // A quad over the viewport's whole clip space.
    const std::vector<Vertex> full = {
        {-1.5f, 1.5f, 0.5f, 1, 0xFFFF0000u, 0, 0}, {1.5f, 1.5f, 0.5f, 1, 0xFFFF0000u, 0, 0},
        {1.5f, -1.5f, 0.5f, 1, 0xFFFF0000u, 0, 0}, {-1.5f, 1.5f, 0.5f, 1, 0xFFFF0000u, 0, 0},
        {1.5f, -1.5f, 0.5f, 1, 0xFFFF0000u, 0, 0}, {-1.5f, -1.5f, 0.5f, 1, 0xFFFF0000u, 0, 0}};
    DrawTriangles(full);
    ExpectRect(Pixels(), 8, 6, 28, 18, 0xFFFF0000u, 0xFF000000u);

    device->SetRenderState(174, 1);
    device->SetScissorRect({10, 8, 14, 12});
    ClearTo(0xFF000000u); // the scissor does not limit a clear
    DrawTriangles(full);
    ExpectRect(Pixels(), 10, 8, 14, 12, 0xFFFF0000u, 0xFF000000u);
    device->SetRenderState(174, 0);

    // Cleared within the viewport only, and of two rectangles only their parts inside it.
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
    ClearTo(0xFF000000u);
    device->SetViewport({8, 6, 20, 12, 0.0f, 1.0f});
    const int32_t rects[] = {0, 0, 12, 10, 30, 16, 40, 30};
    ASSERT_EQ(device->Clear(2, rects, 1, 0xFF00FF00u, 1.0f, 0), kGraphicsOk);
    const std::vector<uint32_t> pixels = Pixels();
    uint32_t wrong = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x)
        {
            const bool inViewport = x >= 8 && x < 28 && y >= 6 && y < 18;
            const bool inRect = (x < 12 && y < 10) || (x >= 30 && y >= 16);
            wrong += At(pixels, x, y) != (inViewport && inRect ? 0xFF00FF00u : 0xFF000000u);
        }
    EXPECT_EQ(wrong, 0u);
    device->SetViewport({0, 0, kWidth, kHeight, 0.0f, 1.0f});
}

// Three instances of one quad, each moved by its instance record; the first instance given
// by the stream offset.
TEST_F(GlBackendTest, InstancedDrawStepsInstanceStreamsOncePerInstance)
{
    const GraphicsVertexElement elements[] = {{0, 0, 3, 0, kUsagePosition, 0},
                                              {0, 16, 4, 0, kUsageColour, 0},
                                              {0, 20, 1, 0, kUsageTexcoord, 0},
                                              {1, 0, 1, 0, kUsageTexcoord, 1},
                                              {0xFF, 0, 17, 0, 0, 0}};
    GraphicsVertexDeclaration* instancing = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &instancing), kGraphicsOk);
    Keep(instancing);
    const std::vector<Vertex> quad = Rect(0, 0, 4, 4, 0xFFFFFFFFu);
    GraphicsBuffer* vb = VertexBuffer({quad[0], quad[1], quad[2], quad[5]});
    // Offsets in clip units: 10 and 20 pixels right, 8 pixels down; the first record is skipped.
    const float offsets[] = {99, 99, 0, 0, 20.0f / kWidth, 0, 40.0f / kWidth, -16.0f / kHeight};
    GraphicsBuffer* ib = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(sizeof offsets, 0, 0, kPoolManaged, &ib), kGraphicsOk);
    Keep(ib);
    void* bits = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &bits, 0), kGraphicsOk);
    std::memcpy(bits, offsets, sizeof offsets);
    ASSERT_EQ(ib->Unlock(), kGraphicsOk);
    GraphicsBuffer* indices = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(12, 0, 101, kPoolManaged, &indices), kGraphicsOk);
    Keep(indices);
    const uint16_t index[] = {0, 1, 2, 0, 2, 3};
    ASSERT_EQ(indices->Lock(0, 0, &bits, 0), kGraphicsOk);
    std::memcpy(bits, index, sizeof index);
    ASSERT_EQ(indices->Unlock(), kGraphicsOk);
    ClearTo(0xFF000000u);
    device->SetVertexDeclaration(instancing);
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    device->SetStreamSource(1, ib, 8, 8);
    device->SetStreamSourceFreq(0, 0x40000000u | 3);
    device->SetStreamSourceFreq(1, 0x80000000u | 1);
    device->SetIndices(indices);
    ASSERT_EQ(device->DrawIndexedPrimitive(4, 0, 0, 4, 0, 2), kGraphicsOk);
    device->SetStreamSourceFreq(0, 1);
    device->SetStreamSourceFreq(1, 1);
    device->SetStreamSource(1, nullptr, 0, 0);
    device->SetVertexDeclaration(declaration);
    const std::vector<uint32_t> pixels = Pixels();
    uint32_t lit = 0;
    for (uint32_t p : pixels)
        lit += p == 0xFFFFFFFFu;
    EXPECT_EQ(lit, 3u * 16u);
    EXPECT_EQ(At(pixels, 1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 11, 1), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 21, 9), 0xFFFFFFFFu);
    EXPECT_EQ(At(pixels, 21, 1), 0xFF000000u);
}

// 16- and 32-bit indices, with a start index and a base vertex past leading vertices.
TEST_F(GlBackendTest, IndexedDrawsOfBothWidthsWithBaseVertex)
{
    for (const uint32_t format : {101u, 102u})
    {
        SCOPED_TRACE(format);
        std::vector<Vertex> vertices(5, At(0, 0, 0xFF0000FFu)); // never drawn
        const std::vector<Vertex> quad = Rect(6, 4, 16, 9, 0xFF00FF00u);
        for (int i : {0, 1, 2, 5})
            vertices.push_back(quad[size_t(i)]);
        GraphicsBuffer* vb = VertexBuffer(vertices);
        const uint32_t index[] = {3, 3, 3, 0, 1, 2, 0, 2, 3};
        const uint32_t size = format == 101 ? 2 : 4;
        GraphicsBuffer* indices = nullptr;
        ASSERT_EQ(device->CreateIndexBuffer(9 * size, 0, format, kPoolManaged, &indices), kGraphicsOk);
        Keep(indices);
        void* bits = nullptr;
        ASSERT_EQ(indices->Lock(0, 0, &bits, 0), kGraphicsOk);
        for (uint32_t i = 0; i < 9; ++i)
        {
            if (size == 2)
                static_cast<uint16_t*>(bits)[i] = uint16_t(index[i]);
            else
                static_cast<uint32_t*>(bits)[i] = index[i];
        }
        ASSERT_EQ(indices->Unlock(), kGraphicsOk);
        ClearTo(0xFF000000u);
        device->SetStreamSource(0, vb, 0, sizeof(Vertex));
        device->SetIndices(indices);
        ASSERT_EQ(device->DrawIndexedPrimitive(4, 5, 0, 4, 3, 2), kGraphicsOk);
        ExpectRect(Pixels(), 6, 4, 16, 9, 0xFF00FF00u, 0xFF000000u);
    }
}

// A discarding lock, a draw, a no-overwrite lock from another thread, a draw, and another
// discard: every draw shows what was written for it.
TEST_F(GlBackendTest, DiscardAndNoOverwriteLocksInOneFrame)
{
    GraphicsBuffer* vb = nullptr;
    const uint32_t quadBytes = 6 * sizeof(Vertex);
    ASSERT_EQ(device->CreateVertexBuffer(4 * quadBytes, kUsageDynamic | kUsageWriteOnly, 0, kPoolDefault, &vb),
              kGraphicsOk);
    Keep(vb);
    auto write = [vb](uint32_t offset, uint32_t flags, const std::vector<Vertex>& quad) {
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(offset, uint32_t(quad.size() * sizeof(Vertex)), &bits, flags), kGraphicsOk);
        std::memcpy(bits, quad.data(), quad.size() * sizeof(Vertex));
        ASSERT_EQ(vb->Unlock(), kGraphicsOk);
    };
    ClearTo(0xFF000000u);
    device->SetStreamSource(0, vb, 0, sizeof(Vertex));
    write(0, kLockDiscard, Rect(0, 0, 5, 5, 0xFFFF0000u));
    ASSERT_EQ(device->DrawPrimitive(4, 0, 2), kGraphicsOk);
    std::thread job([&] { write(quadBytes, kLockNoOverwrite, Rect(10, 0, 15, 5, 0xFF00FF00u)); });
    job.join();
    // No-overwrite keeps what the store held: both quads from one draw.
    ClearTo(0xFF000000u);
    ASSERT_EQ(device->DrawPrimitive(4, 0, 4), kGraphicsOk);
    write(0, kLockDiscard, Rect(20, 0, 25, 5, 0xFF0000FFu));
    ASSERT_EQ(device->DrawPrimitive(4, 0, 2), kGraphicsOk);
    const std::vector<uint32_t> pixels = Pixels();
    EXPECT_EQ(At(pixels, 2, 2), 0xFFFF0000u);
    EXPECT_EQ(At(pixels, 12, 2), 0xFF00FF00u);
    EXPECT_EQ(At(pixels, 22, 2), 0xFF0000FFu);
    EXPECT_EQ(At(pixels, 32, 2), 0xFF000000u);
}

// A stage the program does not sample holds no draw back, whatever is bound there.
TEST_F(GlBackendTest, TexturesTheProgramDoesNotSampleAreLeftAlone)
{
    GraphicsShader* flat = PixelShader("ps_3_0\ndcl_color v0\nmov oC0, v0\n");
    ASSERT_NE(flat, nullptr);
    GraphicsTexture* compressed = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, FourCC('D', 'X', 'T', '5'), kPoolManaged, &compressed), kGraphicsOk);
    Keep(compressed);
    device->SetPixelShader(flat);
    device->SetTexture(0, compressed);
    ClearTo(0xFF000000u);
    const uint64_t skipped = backend->Counters().skippedDraws;
    DrawTriangles(Rect(0, 0, 6, 6, 0xFF336699u));
    device->SetTexture(0, nullptr);
    device->SetPixelShader(pixelShader);
    EXPECT_EQ(backend->Counters().skippedDraws, skipped);
    EXPECT_EQ(At(Pixels(), 2, 2), 0xFF336699u);
}

// The backend keeps what each texture unit holds and leaves a unit that holds its texture
// already: a level written since goes to that texture, whichever unit the last draw left active,
// and the other unit's texture keeps its texels.
TEST_F(GlBackendTest, ATextureWrittenBetweenDrawsReachesItsOwnUnitWhenTheUnitsAreKept)
{
    GraphicsShader* both = PixelShader("ps_3_0\n"
                                       "dcl_texcoord v1.xy\n"
                                       "dcl_2d s0\n"
                                       "dcl_2d s1\n"
                                       "texld r0, v1, s0\n"
                                       "texld r1, v1, s1\n"
                                       "add oC0, r0, r1\n");
    ASSERT_NE(both, nullptr);
    auto texture = [this]() {
        GraphicsTexture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(1, 1, 1, 0, 21, kPoolManaged, &t), kGraphicsOk);
        return Keep(t);
    };
    auto fill = [](GraphicsTexture* t, uint32_t texel) {
        GraphicsLockedRect locked{};
        ASSERT_EQ(t->LockRect(0, 0, &locked, 0), kGraphicsOk);
        *static_cast<uint32_t*>(locked.bits) = texel;
        ASSERT_EQ(t->UnlockRect(0, 0), kGraphicsOk);
    };
    GraphicsTexture* first = texture();
    GraphicsTexture* second = texture();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    fill(first, 0x00400000u);
    fill(second, 0x00000040u);
    device->SetPixelShader(both);
    device->SetTexture(0, first);
    device->SetTexture(1, second);
    struct Step
    {
        const char* what;
        GraphicsTexture* written;
        uint32_t texel, seen;
    };
    const Step steps[] = {
        {"both as made", nullptr, 0, 0x00400040u},
        {"the first unit's texture written", first, 0x00004000u, 0x00004040u},
        {"the second unit's texture written", second, 0x00100000u, 0x00104000u},
        {"nothing written", nullptr, 0, 0x00104000u},
        {"the first again", first, 0x00000010u, 0x00100010u},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        if (step.written != nullptr)
            fill(step.written, step.texel);
        ClearTo(0);
        DrawTriangles(Rect(0, 0, 4, 4, 0xFFFFFFFFu));
        EXPECT_EQ(At(Pixels(), 1, 1), step.seen) << std::hex << At(Pixels(), 1, 1);
        EXPECT_EQ(At(Pixels(), 6, 6), 0u);
    }
    device->SetTexture(0, nullptr);
    device->SetTexture(1, nullptr);
    device->SetPixelShader(pixelShader);
}

// Float constants go up in runs of the registers that changed since the last draw: each draw
// sees every register it reads as last set, whether a run takes in the registers between or not.
TEST_F(GlBackendTest, EachDrawSeesTheFloatConstantsAsLastSetWhicheverOfThemChanged)
{
    GraphicsShader* sum = PixelShader("ps_3_0\n"
                                      "add r0, c0, c5\n"
                                      "add r0, r0, c20\n"
                                      "add oC0, r0, c223\n");
    ASSERT_NE(sum, nullptr);
    device->SetPixelShader(sum);
    struct Step
    {
        const char* what;
        // c0, c5, c20 and c223, each in a channel of its own (0xRRGGBBAA: red, green, blue, alpha).
        uint32_t registers[4];
        // The uploads it takes: c0 to c5 go as one, c20 and c223 each alone (-1: not counted).
        int uploads;
    };
    const uint32_t at[4] = {0, 5, 20, 223};
    const Step steps[] = {
        {"all first set", {0x10000000u, 0x00200000u, 0x00003000u, 0x00000040u}, -1},
        {"c0 and c5, one run over the four between", {0x20000000u, 0x00400000u, 0x00003000u, 0x00000040u}, 1},
        {"c5 alone", {0x20000000u, 0x00500000u, 0x00003000u, 0x00000040u}, 1},
        {"c0 and c20, two runs", {0x30000000u, 0x00500000u, 0x00006000u, 0x00000040u}, 2},
        {"the last register alone", {0x30000000u, 0x00500000u, 0x00006000u, 0x00000080u}, 1},
        {"nothing", {0x30000000u, 0x00500000u, 0x00006000u, 0x00000080u}, 0},
        {"all four", {0x08000000u, 0x00080000u, 0x00000800u, 0x00000008u}, 3},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        uint32_t want = 0;
        for (uint32_t i = 0; i < 4; ++i)
        {
            const uint32_t channel = 3 - i;
            const uint32_t byte = (step.registers[i] >> (8 * channel)) & 0xFF;
            float value[4] = {};
            value[i] = float(byte) / 255.0f;
            device->SetPixelShaderConstantF(at[i], value, 1);
            // 0xAARRGGBB: red, green, blue, alpha.
            const uint32_t shift = i == 3 ? 24 : 16 - 8 * i;
            want |= byte << shift;
        }
        ClearTo(0);
        const uint64_t uploads = backend->Counters().constantUploads;
        DrawTriangles(Rect(0, 0, 4, 4, 0xFFFFFFFFu));
        if (step.uploads >= 0)
        {
            EXPECT_EQ(backend->Counters().constantUploads - uploads, uint64_t(step.uploads));
        }
        ExpectNear(At(Pixels(), 1, 1), want, step.what);
    }
    device->SetPixelShader(pixelShader);
}

// A driver that takes the interval is asked once and nothing is said.
TEST_F(GlBackendTest, AnAcceptedSwapIntervalIsAskedOnceAndSaysNothing)
{
    static int asked = 0;
    asked = 0;
    gl::GlHost host;
    host.getProcAddress = [](const char* name) { return SDL_GL_GetProcAddress(name); };
    host.swap = [](void*) {};
    host.drawableSize = [](void*, int* w, int* h) {
        *w = gl_test::kWindowWidth;
        *h = gl_test::kWindowHeight;
    };
    host.setSwapInterval = [](void*, int) {
        ++asked;
        return true;
    };
    SDL_GLContext context = SDL_GL_CreateContext(gl_test::SharedWindow());
    ASSERT_NE(context, nullptr) << SDL_GetError();
    std::string why;
    std::unique_ptr<GlBackend> accepting = GlBackend::Create(host, &why);
    ASSERT_NE(accepting, nullptr) << why;
    device->Release();
    device = nullptr;
    AttachGraphicsBackend(accepting.get());
    GraphicsPresentParameters pp{};
    pp.backBufferWidth = 8;
    pp.backBufferHeight = 8;
    pp.backBufferFormat = 22;
    pp.windowed = 1;
    pp.presentationInterval = 1;
    GraphicsDevice* other = nullptr;
    ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &other), kGraphicsOk);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(other->Present(), kGraphicsOk);
    const std::string said = testing::internal::GetCapturedStderr();
    other->Release();
    AttachGraphicsBackend(backend);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(said, "");
    accepting.reset();
    SDL_GL_DeleteContext(context);
    gl_test::MakeSharedCurrent();
    ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &device), kGraphicsOk);
}

// A driver that refuses the swap interval is said so once; every present still swaps.
TEST_F(GlBackendTest, ARefusedSwapIntervalIsSaidOnceAndSwapsGoOn)
{
    static int swaps = 0, asked = 0;
    swaps = asked = 0;
    gl::GlHost host;
    host.getProcAddress = [](const char* name) { return SDL_GL_GetProcAddress(name); };
    // The window's pixels just before each swap: rows bottom up, as the window stores them.
    static std::vector<uint32_t> window;
    window.assign(size_t(gl_test::kWindowWidth) * gl_test::kWindowHeight, 0);
    host.swap = [](void*) {
        ++swaps;
        auto read = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
        auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        auto get = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
        auto readBuffer = reinterpret_cast<PFNGLREADBUFFERPROC>(SDL_GL_GetProcAddress("glReadBuffer"));
        // A swap leaves the GL state as it found it, as the window system's does.
        GLint was = 0, buffer = 0;
        get(GL_READ_FRAMEBUFFER_BINDING, &was);
        bind(GL_READ_FRAMEBUFFER, 0);
        get(GL_READ_BUFFER, &buffer);
        readBuffer(GL_BACK);
        read(0, 0, gl_test::kWindowWidth, gl_test::kWindowHeight, GL_BGRA, GL_UNSIGNED_BYTE, window.data());
        readBuffer(GLenum(buffer));
        bind(GL_READ_FRAMEBUFFER, GLuint(was));
    };
    host.drawableSize = [](void*, int* w, int* h) {
        *w = gl_test::kWindowWidth;
        *h = gl_test::kWindowHeight;
    };
    host.setSwapInterval = [](void*, int) {
        ++asked;
        return false;
    };
    // A context of its own, so the shared backend's GL state stays as it knows it.
    SDL_GLContext context = SDL_GL_CreateContext(gl_test::SharedWindow());
    ASSERT_NE(context, nullptr) << SDL_GetError();
    std::string why;
    std::unique_ptr<GlBackend> refusing = GlBackend::Create(host, &why);
    ASSERT_NE(refusing, nullptr) << why;
    device->Release();
    device = nullptr;
    AttachGraphicsBackend(refusing.get());
    GraphicsPresentParameters pp{};
    pp.backBufferWidth = 8;
    pp.backBufferHeight = 8;
    pp.backBufferFormat = 22;
    pp.windowed = 1;
    pp.presentationInterval = 1;
    GraphicsDevice* other = nullptr;
    ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &other), kGraphicsOk);
    // The picture's top row red, the rest blue.
    ASSERT_EQ(other->Clear(0, nullptr, 1, 0xFF0000FFu, 1.0f, 0), kGraphicsOk);
    const int32_t top[] = {0, 0, 8, 1};
    ASSERT_EQ(other->Clear(1, top, 1, 0xFFFF0000u, 1.0f, 0), kGraphicsOk);
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(other->Present(), kGraphicsOk);
    const std::string said = testing::internal::GetCapturedStderr();
    // Scaled six times into the 64x48 window, 8 columns of black each side; flipped, so the red
    // row is the window's top (its last row in memory).
    auto windowAt = [](int x, int y) { return window[size_t(y) * gl_test::kWindowWidth + size_t(x)] | 0xFF000000u; };
    // (The scaling filters, so points next to an edge of the picture's rows are left out.)
    EXPECT_EQ(windowAt(10, 46), 0xFFFF0000u);
    EXPECT_EQ(windowAt(53, 45), 0xFFFF0000u);
    EXPECT_EQ(windowAt(10, 38), 0xFF0000FFu);
    EXPECT_EQ(windowAt(30, 1), 0xFF0000FFu);
    EXPECT_EQ(windowAt(7, 20), 0xFF000000u);
    EXPECT_EQ(windowAt(56, 20), 0xFF000000u);
    EXPECT_EQ(windowAt(9, 20), 0xFF0000FFu);
    EXPECT_EQ(windowAt(54, 20), 0xFF0000FFu);
    // The device's gamma ramp maps each channel at present; the picture itself is left alone.
    uint16_t ramp[3][256];
    for (uint32_t i = 0; i < 256; ++i)
    {
        ramp[0][i] = uint16_t(65535 - i * 257);
        ramp[1][i] = uint16_t(0x4000 + i * 64);
        ramp[2][i] = uint16_t(i * 128);
    }
    ASSERT_EQ(other->SetGammaRamp(0, 0, ramp), kGraphicsOk);
    EXPECT_EQ(other->Present(), kGraphicsOk);
    ExpectNear(windowAt(30, 1), 0xFFFF407Fu, "blue through the ramp");
    ExpectNear(windowAt(10, 46), 0xFF004000u, "red through the ramp");
    GraphicsTexture* picture = nullptr;
    ASSERT_EQ(other->CreateTexture(8, 8, 1, 0, 22, kPoolSystemMemory, &picture), kGraphicsOk);
    GraphicsSurface* into = nullptr;
    ASSERT_EQ(picture->GetSurfaceLevel(0, 0, &into), kGraphicsOk);
    ASSERT_EQ(other->GetRenderTargetData(other->BackBuffer(), into), kGraphicsOk);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(picture->LevelData(0, 0) + picture->RowPitch(0))[3] | 0xFF000000u,
              0xFF0000FFu);
    into->Release();
    picture->Release();
    other->Release();

    // A picture of the window's own size, its alpha clear: shown as it stands, flipped and opaque,
    // with the ramp that changes nothing and with one that does.
    pp.backBufferWidth = gl_test::kWindowWidth;
    pp.backBufferHeight = gl_test::kWindowHeight;
    pp.backBufferFormat = 21;
    ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &other), kGraphicsOk);
    ASSERT_EQ(other->Clear(0, nullptr, 1, 0x00336699u, 1.0f, 0), kGraphicsOk);
    const int32_t corner[] = {0, 0, 3, 2}; // the picture's top left
    ASSERT_EQ(other->Clear(1, corner, 1, 0x40C08020u, 1.0f, 0), kGraphicsOk);
    auto rawAt = [](int x, int y) { return window[size_t(y) * gl_test::kWindowWidth + size_t(x)]; };
    const int last = gl_test::kWindowHeight - 1;
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "the ramp that changes nothing" : "a ramp that halves red");
        uint16_t straight[3][256];
        for (uint32_t c = 0; c < 3; ++c)
            for (uint32_t i = 0; i < 256; ++i)
                straight[c][i] = uint16_t(c == 0 && pass == 1 ? (i / 2) * 257 : i * 257);
        ASSERT_EQ(other->SetGammaRamp(0, 0, straight), kGraphicsOk);
        EXPECT_EQ(other->Present(), kGraphicsOk);
        const uint32_t red = pass == 0 ? 0xC0u : 0x60u, back = pass == 0 ? 0x33u : 0x19u;
        struct Point
        {
            int x, y;
            uint32_t want;
        };
        const uint32_t cornerColour = 0xFF008020u | red << 16, rest = 0xFF006699u | back << 16;
        for (const Point& point : {Point{0, last, cornerColour}, Point{2, last - 1, cornerColour}, Point{3, last, rest},
                                   Point{0, last - 2, rest}, Point{gl_test::kWindowWidth - 1, 0, rest}})
        {
            const int x = point.x, y = point.y;
            const uint32_t want = point.want;
            // Opaque whatever the picture's alpha, where the window keeps one.
            uint32_t got = rawAt(x, y);
            if ((got >> 24) == 0)
                got |= 0xFF000000u; // a window without alpha bits reads 0 there on some drivers
            EXPECT_EQ(got, want) << x << "," << y;
        }
    }
    other->Release();
    // A smaller picture after it: the bands beside it are black again, not what the window last
    // showed there.
    pp.backBufferWidth = 8;
    pp.backBufferHeight = 8;
    ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &other), kGraphicsOk);
    ASSERT_EQ(other->Clear(0, nullptr, 1, 0xFF0000FFu, 1.0f, 0), kGraphicsOk);
    EXPECT_EQ(other->Present(), kGraphicsOk);
    EXPECT_EQ(windowAt(7, 20), 0xFF000000u);
    EXPECT_EQ(windowAt(56, 20), 0xFF000000u);
    EXPECT_EQ(windowAt(30, 20), 0xFF0000FFu);
    // A draw in outline inside a one-pixel scissor box just before the present: the present still
    // fills the window's picture whole, with none of the draw's state.
    {
        const std::vector<uint32_t> vsWords = Assemble(kVertexProgram), psWords = Assemble(kPixelProgram);
        GraphicsShader* vs = nullptr;
        GraphicsShader* ps = nullptr;
        GraphicsVertexDeclaration* layout = nullptr;
        ASSERT_EQ(other->CreateVertexShader(vsWords.data(), uint32_t(vsWords.size() * 4), &vs), kGraphicsOk);
        ASSERT_EQ(other->CreatePixelShader(psWords.data(), uint32_t(psWords.size() * 4), &ps), kGraphicsOk);
        const GraphicsVertexElement elements[] = {
            {0, 0, 3, 0, kUsagePosition, 0}, {0, 16, 4, 0, kUsageColour, 0}, {0, 20, 1, 0, kUsageTexcoord, 0},
            {0xFF, 0, 17, 0, 0, 0}};
        ASSERT_EQ(other->CreateVertexDeclaration(elements, &layout), kGraphicsOk);
        const std::vector<Vertex> corner = Rect(0, 0, 5, 4, 0xFFFFFFFFu); // the picture's top left pixel
        GraphicsBuffer* vb = nullptr;
        ASSERT_EQ(other->CreateVertexBuffer(uint32_t(corner.size() * sizeof(Vertex)), kUsageWriteOnly, 0, kPoolManaged, &vb),
                  kGraphicsOk);
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bits, 0), kGraphicsOk);
        std::memcpy(bits, corner.data(), corner.size() * sizeof(Vertex));
        ASSERT_EQ(vb->Unlock(), kGraphicsOk);
        other->SetVertexShader(vs);
        other->SetPixelShader(ps);
        other->SetVertexDeclaration(layout);
        other->SetStreamSource(0, vb, 0, sizeof(Vertex));
        other->SetViewport({0, 0, 8, 8, 0.0f, 1.0f});
        other->SetRenderState(168, 0xF);
        other->SetRenderState(22, 1);
        other->SetRenderState(8, 2); // outline
        other->SetRenderState(174, 1);
        other->SetScissorRect({0, 0, 1, 1});
        ASSERT_EQ(other->DrawPrimitive(4, 0, 2), kGraphicsOk);
        EXPECT_EQ(other->Present(), kGraphicsOk);
        EXPECT_EQ(windowAt(30, 20), 0xFF0000FFu) << "the picture's middle";
        EXPECT_EQ(windowAt(20, 30), 0xFF0000FFu);
        EXPECT_EQ(windowAt(45, 10), 0xFF0000FFu);
        EXPECT_EQ(windowAt(7, 20), 0xFF000000u);
        vb->Release();
        layout->Release();
        ps->Release();
        vs->Release();
    }
    other->Release();
    AttachGraphicsBackend(backend);
    EXPECT_EQ(swaps, 8);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(said, "graphics: the driver refuses a swap interval of 1; presenting without\n");
    EXPECT_EQ(refusing->Counters().glErrors, 0u);
    refusing.reset();
    SDL_GL_DeleteContext(context);
    gl_test::MakeSharedCurrent();
    ASSERT_EQ(system->CreateDevice(0, 1, nullptr, 0x40, &pp, &device), kGraphicsOk);
}

TEST_F(GlBackendTest, RenderTargetDataReadsTheGpuPixels)
{
    GraphicsSurface* target = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(kWidth, kHeight, 21, 0, 0, 0, &target), kGraphicsOk);
    Keep(target);
    device->SetRenderTarget(0, target);
    ClearTo(0xFF000000u);
    DrawTriangles(Rect(3, 2, 9, 4, 0x80FF8000u));
    device->SetRenderTarget(0, device->BackBuffer());
    ExpectRect(Pixels(target), 3, 2, 9, 4, 0x80FF8000u, 0xFF000000u);

    // A depth target has no colour to read; a destination of another size is refused.
    GraphicsTexture* small = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 8, 1, 0, 21, kPoolSystemMemory, &small), kGraphicsOk);
    Keep(small);
    GraphicsSurface* level = nullptr;
    ASSERT_EQ(small->GetSurfaceLevel(0, 0, &level), kGraphicsOk);
    Keep(level);
    EXPECT_EQ(device->GetRenderTargetData(target, level), kGraphicsInvalidCall);
    GraphicsSurface* full = nullptr;
    ASSERT_EQ(readback->GetSurfaceLevel(0, 0, &full), kGraphicsOk);
    Keep(full);
    EXPECT_EQ(device->GetRenderTargetData(device->AutoDepthStencil(), full), kGraphicsInvalidCall);

    // A format GL does not carry yet keeps the device's own copy of what was written.
    GraphicsTexture* wide = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 2, 1, kUsageRenderTarget, 113, kPoolDefault, &wide), kGraphicsOk);
    Keep(wide);
    GraphicsTexture* wideCopy = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 2, 1, 0, 113, kPoolSystemMemory, &wideCopy), kGraphicsOk);
    Keep(wideCopy);
    GraphicsLockedRect locked{};
    ASSERT_EQ(wide->LockRect(0, 0, &locked, 0), kGraphicsOk);
    static_cast<uint8_t*>(locked.bits)[locked.pitch + 31] = 0x6B;
    ASSERT_EQ(wide->UnlockRect(0, 0), kGraphicsOk);
    GraphicsSurface* from = nullptr;
    GraphicsSurface* to = nullptr;
    ASSERT_EQ(wide->GetSurfaceLevel(0, 0, &from), kGraphicsOk);
    Keep(from);
    ASSERT_EQ(wideCopy->GetSurfaceLevel(0, 0, &to), kGraphicsOk);
    Keep(to);
    ASSERT_EQ(device->GetRenderTargetData(from, to), kGraphicsOk);
    EXPECT_EQ(wideCopy->LevelData(0, 0)[wideCopy->RowPitch(0) + 31], 0x6Bu);
}

// The call sequence the renderer makes gives the same results and log on the recording device
// alone as with the backend under it.
TEST_F(GlBackendTest, FrontGivesTheSameResultsAndLogWithTheBackend)
{
    auto run = [](std::vector<int32_t>& results) {
        ResetSoftwareGraphicsConfig();
        ClearGraphicsCallLog();
        GraphicsSystem* sys = CreateGraphicsSystem(kSdkVersion);
        GraphicsPresentParameters pp{};
        pp.backBufferWidth = 32;
        pp.backBufferHeight = 16;
        pp.backBufferFormat = 22;
        pp.windowed = 1;
        pp.enableAutoDepthStencil = 1;
        pp.autoDepthStencilFormat = 75;
        GraphicsDevice* dev = nullptr;
        results.push_back(sys->CreateDevice(0, 1, nullptr, 0x40, &pp, &dev));
        GraphicsTexture* tex = nullptr;
        results.push_back(dev->CreateTexture(16, 8, 0, 0, 21, kPoolManaged, &tex));
        results.push_back(int32_t(tex->GetLevelCount()));
        GraphicsLockedRect locked{};
        results.push_back(tex->LockRect(0, 1, &locked, 0));
        results.push_back(locked.pitch);
        results.push_back(tex->UnlockRect(0, 1));
        results.push_back(tex->UnlockRect(0, 1));
        GraphicsBuffer* vb = nullptr;
        results.push_back(dev->CreateVertexBuffer(96, kUsageDynamic, 0, kPoolDefault, &vb));
        void* bits = nullptr;
        results.push_back(vb->Lock(0, 200, &bits, kLockDiscard));
        results.push_back(vb->Lock(32, 32, &bits, kLockDiscard));
        results.push_back(vb->Unlock());
        results.push_back(vb->Unlock());
        GraphicsBuffer* ib = nullptr;
        results.push_back(dev->CreateIndexBuffer(64, 0, 103, kPoolManaged, &ib));
        results.push_back(dev->CreateIndexBuffer(64, 0, 102, kPoolManaged, &ib));
        results.push_back(dev->BeginScene());
        results.push_back(dev->SetRenderState(27, 1));
        results.push_back(dev->SetStreamSource(0, vb, 0, 16));
        results.push_back(dev->SetIndices(ib));
        results.push_back(dev->DrawIndexedPrimitive(4, 0, 0, 6, 0, 2));
        results.push_back(dev->DrawPrimitive(5, 0, 2));
        results.push_back(dev->Clear(0, nullptr, 3, 0xFF102030u, 1.0f, 0));
        results.push_back(dev->EndScene());
        results.push_back(dev->EndScene());
        results.push_back(dev->Present());
        results.push_back(int32_t(dev->drawCount));
        ib->Release();
        vb->Release();
        tex->Release();
        dev->Release();
        sys->Release();
        // Labels carry serial numbers, which run on between the two runs.
        std::vector<std::string> log;
        for (std::string line : GraphicsCallLog())
        {
            for (size_t at = line.find('#'); at != std::string::npos; at = line.find('#', at + 1))
            {
                size_t end = at + 1;
                while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
                    ++end;
                line.erase(at + 1, end - at - 1);
            }
            log.push_back(line);
        }
        return log;
    };
    std::vector<int32_t> with, without;
    const std::vector<std::string> logWith = run(with);
    AttachGraphicsBackend(nullptr);
    const std::vector<std::string> logWithout = run(without);
    AttachGraphicsBackend(backend);
    EXPECT_EQ(with, without);
    EXPECT_EQ(logWith, logWithout);
}

// A draw without GLSL is skipped and counted, and so is one that samples a texture carried later.
TEST_F(GlBackendTest, DrawsWithUntranslatedProgramsOrNoGlObjectsAreSkippedAndIncompleteOnesCounted)
{
    // An opcode outside the table.
    static const uint32_t vs[] = {0xFFFE0300u, 0x000000C8u, 0x0000FFFFu};
    GraphicsShader* bare = nullptr;
    ASSERT_EQ(device->CreateVertexShader(vs, sizeof vs, &bare), kGraphicsOk);
    Keep(bare);
    ClearTo(0xFF000000u);
    device->SetVertexShader(bare);
    const uint64_t skipped = backend->Counters().skippedDraws;
    const uint64_t untranslated = backend->Counters().untranslatedDraws;
    DrawTriangles(Rect(0, 0, 10, 10, 0xFFFFFFFFu));
    EXPECT_EQ(backend->Counters().skippedDraws, skipped + 1);
    EXPECT_EQ(backend->Counters().untranslatedDraws, untranslated + 1);
    device->SetVertexShader(vertexShader);
    GraphicsTexture* compressed = nullptr;
    ASSERT_EQ(device->CreateVolumeTexture(4, 4, 4, 1, 0, FourCC('D', 'X', 'T', '1'), kPoolManaged, &compressed),
              kGraphicsOk);
    Keep(compressed);
    device->SetTexture(0, compressed);
    DrawTriangles(Rect(0, 0, 10, 10, 0xFFFFFFFFu));
    device->SetTexture(0, nullptr);
    EXPECT_EQ(backend->Counters().skippedDraws, skipped + 2);
    // An input whose stream has no buffer.
    device->SetStreamSource(0, nullptr, 0, 0);
    ASSERT_EQ(device->DrawPrimitive(4, 0, 2), kGraphicsOk);
    EXPECT_EQ(backend->Counters().skippedDraws, skipped + 3);
    // The two skips of translated programs are not counted as untranslated.
    EXPECT_EQ(backend->Counters().untranslatedDraws, untranslated + 1);
    // Without a declaration no device draws: counted apart from the skipped ones.
    const uint64_t incomplete = backend->Counters().incompleteDraws;
    device->SetVertexDeclaration(nullptr);
    ASSERT_EQ(device->DrawPrimitive(4, 0, 2), kGraphicsOk);
    EXPECT_EQ(backend->Counters().incompleteDraws, incomplete + 1);
    EXPECT_EQ(backend->Counters().skippedDraws, skipped + 3);
    EXPECT_EQ(At(Pixels(), 5, 5), 0xFF000000u);
    EXPECT_EQ(device->drawCount, 4u); // the front counted every one
}

// A second target of a format GL has no object for skips the draw: the first target keeps its
// colour, and the draw is counted as skipped.
TEST_F(GlBackendTest, ADrawWithATargetThatHasNoGlObjectIsSkipped)
{
    ClearTo(0xFF000000u);
    GraphicsSurface* pending = nullptr;
    ASSERT_EQ(device->CreateRenderTarget(64, 48, 20, 0, 0, 0, &pending), kGraphicsOk);
    Keep(pending);
    const uint64_t skipped = backend->Counters().skippedDraws;
    const uint64_t untranslated = backend->Counters().untranslatedDraws;
    device->SetRenderTarget(1, pending);
    DrawTriangles(Rect(0, 0, 10, 10, 0xFFFFFFFFu));
    device->SetRenderTarget(1, nullptr);
    EXPECT_EQ(backend->Counters().skippedDraws, skipped + 1);
    EXPECT_EQ(backend->Counters().untranslatedDraws, untranslated) << "its programs are translated";
    EXPECT_EQ(At(Pixels(), 5, 5), 0xFF000000u);
    DrawTriangles(Rect(0, 0, 10, 10, 0xFFFFFFFFu));
    EXPECT_EQ(backend->Counters().skippedDraws, skipped + 1);
    EXPECT_EQ(At(Pixels(), 5, 5), 0xFFFFFFFFu) << "drawn once the target is gone";
}

// The adapter answers only a real device has, and the formats GL cannot take.
TEST_F(GlBackendTest, AdapterAnswersComeFromTheContext)
{
    AttachGraphicsBackend(backend); // the fixture reset nothing since
    GraphicsAdapterIdentifier id{};
    ASSERT_EQ(system->GetAdapterIdentifier(0, 0, &id), kGraphicsOk);
    EXPECT_EQ(std::string(id.description), backend->Renderer());
    EXPECT_EQ(id.vendorId, 0u);
    EXPECT_EQ(id.deviceId, 0u);
    GraphicsCaps caps{};
    ASSERT_EQ(system->GetDeviceCaps(0, 1, &caps), kGraphicsOk);
    EXPECT_EQ(caps.pixelShaderVersion, 0xFFFF0300u);
    EXPECT_EQ(caps.words160to203[9], 0xFFFE0300u);
    EXPECT_EQ(caps.devCaps, kDevCapsHardwareTransformAndLight);
    EXPECT_EQ(caps.caps2 & kCaps2FullScreenGamma, kCaps2FullScreenGamma);
    EXPECT_EQ(caps.maxSimultaneousTextures, 16u);
    GLint drawBuffers = 0, size = 0;
    backend->Functions_test().GetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    backend->Functions_test().GetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    EXPECT_EQ(caps.numSimultaneousRenderTargets, uint32_t(std::min(4, drawBuffers)));
    EXPECT_EQ(caps.maxTextureWidth, uint32_t(size));
    EXPECT_EQ(caps.maxTextureHeight, uint32_t(size));
    GLfloat anisotropy = 0;
    backend->Functions_test().GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    EXPECT_GT(anisotropy, 1.0f);
    EXPECT_EQ(caps.maxAnisotropy, uint32_t(anisotropy));
    EXPECT_EQ(caps.textureFilterCaps & kFilterCapsMagAnisotropic, kFilterCapsMagAnisotropic);
    // The offscreen driver tells no video memory: the configured figure stands.
    EXPECT_EQ(device->GetAvailableTextureMem(), 512u << 20);
    const struct
    {
        uint32_t usage, type, format;
        int32_t answer;
    } formats[] = {
        {0, kResourceTexture, 21, kGraphicsOk},
        {0, kResourceTexture, 22, kGraphicsOk},
        {0, kResourceTexture, 50, kGraphicsOk},
        {0, kResourceTexture, 51, kGraphicsOk},
        {kUsageRenderTarget, kResourceSurface, 21, kGraphicsOk},
        {kUsageDepthStencil, kResourceSurface, 75, kGraphicsOk},
        {kUsageDepthStencil, kResourceSurface, FourCC('I', 'N', 'T', 'Z'), kGraphicsOk},
        {kUsageDepthStencil, kResourceTexture, FourCC('I', 'N', 'T', 'Z'), kGraphicsOk},
        {kUsageDepthStencil, kResourceSurface, FourCC('R', 'A', 'W', 'Z'), kGraphicsNotAvailable},
        {kUsageDepthStencil, kResourceTexture, FourCC('D', 'F', '2', '4'), kGraphicsNotAvailable},
        {kUsageRenderTarget, kResourceSurface, FourCC('N', 'U', 'L', 'L'), kGraphicsOk},
        {kUsageRenderTarget, kResourceTexture, FourCC('N', 'U', 'L', 'L'), kGraphicsOk},
        {0, kResourceTexture, FourCC('N', 'U', 'L', 'L'), kGraphicsNotAvailable},
        {0, kResourceTexture, FourCC('D', 'X', 'T', '1'), kGraphicsOk},
        {0, kResourceTexture, FourCC('D', 'X', 'T', '5'), kGraphicsOk},
        {0, kResourceTexture, 23, kGraphicsOk},
        {0, kResourceTexture, 116, kGraphicsOk},
        {kUsageRenderTarget, kResourceTexture, 114, kGraphicsOk},
        {kUsageRenderTarget, kResourceTexture, 113, kGraphicsOk},
        {kUsageRenderTarget, kResourceTexture, 23, kGraphicsNotAvailable},
        {0, kResourceTexture, FourCC('D', 'X', 'T', '2'), kGraphicsNotAvailable},
    };
    for (const auto& f : formats)
        EXPECT_EQ(system->CheckDeviceFormat(0, 1, 22, f.usage, f.type, f.format), f.answer) << f.format;
    // Refused before any GL call, and nothing is left behind.
    const uint32_t live = LiveGraphicsObjects();
    GraphicsTexture* texture = reinterpret_cast<GraphicsTexture*>(uintptr_t(1));
    EXPECT_EQ(device->CreateTexture(4, 4, 1, kUsageDepthStencil, FourCC('R', 'A', 'W', 'Z'), kPoolDefault, &texture),
              kGraphicsInvalidCall);
    EXPECT_EQ(texture, nullptr);
    GraphicsSurface* surface = nullptr;
    EXPECT_EQ(device->CreateRenderTarget(4, 4, FourCC('A', 'T', 'O', 'C'), 0, 0, 0, &surface), kGraphicsInvalidCall);
    EXPECT_EQ(surface, nullptr);
    EXPECT_EQ(LiveGraphicsObjects(), live);
}

// Every error is counted; the first few are said with the device call in progress.
TEST_F(GlBackendTest, GlErrorsAreCountedAndTheFirstFewSaid)
{
    const uint64_t before = backend->Counters().glErrors;
    ClearTo(0); // the call in progress is the clear
    testing::internal::CaptureStderr();
    for (int i = 0; i < 6; ++i)
        backend->Functions_test().Enable(0x7FFF); // no such capability
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(backend->Counters().glErrors, before + 6);
    errorsBefore += 6;
    size_t lines = 0;
    for (size_t at = said.find("graphics: GL error in Clear: "); at != std::string::npos;
         at = said.find("graphics: GL error in Clear: ", at + 1))
        ++lines;
    // Four at the most in a run: earlier tests of the program may have used some.
    EXPECT_LE(lines, 4u);
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), std::ptrdiff_t(lines));
}

// A backend of its own says exactly the first four of its GL errors, and counts them all.
TEST_F(GlBackendTest, AFreshBackendSaysItsFirstFourGlErrors)
{
    gl::GlHost host;
    host.getProcAddress = [](const char* name) { return SDL_GL_GetProcAddress(name); };
    SDL_GLContext context = SDL_GL_CreateContext(gl_test::SharedWindow());
    ASSERT_NE(context, nullptr) << SDL_GetError();
    std::string why;
    std::unique_ptr<GlBackend> fresh = GlBackend::Create(host, &why);
    ASSERT_NE(fresh, nullptr) << why;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 6; ++i)
        fresh->Functions_test().Enable(0x7FFF); // no such capability
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fresh->Counters().glErrors, 6u);
    size_t lines = 0;
    for (size_t at = said.find("graphics: GL error in "); at != std::string::npos;
         at = said.find("graphics: GL error in ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 4u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 4);
    fresh.reset();
    SDL_GL_DeleteContext(context);
    gl_test::MakeSharedCurrent();
}

TEST_F(GlBackendTest, TheContextIsDescribedByVersionAndRenderer)
{
    const std::string found = gl::DescribeGlContext([](const char* name) { return SDL_GL_GetProcAddress(name); });
    EXPECT_EQ(found, backend->Version().substr(0, backend->Version().find(' ')) + " (" +
                         backend->Renderer().substr(0, backend->Renderer().find(" (")) + ")");
    EXPECT_EQ(gl::DescribeGlContext(nullptr), "no OpenGL");
}

TEST_F(GlBackendTest, PresentShowsTheBackBufferAndSwaps)
{
    ClearTo(0xFF204060u);
    EXPECT_EQ(device->Present(), kGraphicsOk);
    EXPECT_EQ(device->Present(), kGraphicsOk);
    EXPECT_EQ(device->presents, 2u);
}

// The pass timer writes one line a span: the frame by presents, the draw targets by size and
// formats (the present by name), and the milliseconds; it stops with a null file.
TEST_F(GlBackendTest, PassTimesSplitEachFrameAtItsTargetsAndPresent)
{
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    backend->TimePasses(out);
    for (int frame = 0; frame < 2; ++frame)
    {
        ClearTo(0xFF204060u);
        EXPECT_EQ(device->Present(), kGraphicsOk);
    }
    backend->TimePasses(nullptr);
    ClearTo(0xFF000000u);
    EXPECT_EQ(device->Present(), kGraphicsOk);
    std::rewind(out);
    std::vector<std::string> labels;
    std::vector<unsigned> frames;
    char line[256];
    while (std::fgets(line, sizeof line, out) != nullptr)
    {
        std::string text(line);
        const size_t first = text.find(' '), last = text.rfind(' ');
        ASSERT_NE(first, last) << text;
        frames.push_back(unsigned(std::stoul(text.substr(0, first))));
        labels.push_back(text.substr(first + 1, last - first - 1));
        EXPECT_GE(std::stod(text.substr(last + 1)), 0.0) << text;
    }
    std::fclose(out);
    ASSERT_EQ(labels.size(), 4u);
    EXPECT_EQ(frames, (std::vector<unsigned>{0, 0, 1, 1}));
    EXPECT_EQ(labels[1], "present");
    EXPECT_EQ(labels[3], "present");
    EXPECT_EQ(labels[0], labels[2]);
    EXPECT_NE(labels[0].find('x'), std::string::npos) << labels[0];
    EXPECT_NE(labels[0].find(' '), std::string::npos) << "size, then formats: " << labels[0];
}

TEST(GlTables, NeedLineNamesWhatWasFound)
{
    EXPECT_EQ(gl::FormatGlNeedLine("3.1 (llvmpipe)"),
              "graphics: OpenGL 3.3 core with ARB_clip_control is needed; found 3.1 (llvmpipe)");
}

// Every declaration type, row by row.
TEST(GlTables, DeclarationTypes)
{
    const struct
    {
        uint32_t type;
        GLint size;
        GLenum glType;
        GLboolean normalised;
    } rows[] = {
        {0, 1, GL_FLOAT, GL_FALSE},
        {1, 2, GL_FLOAT, GL_FALSE},
        {2, 3, GL_FLOAT, GL_FALSE},
        {3, 4, GL_FLOAT, GL_FALSE},
        {4, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE},
        {5, 4, GL_UNSIGNED_BYTE, GL_FALSE},
        {6, 2, GL_SHORT, GL_FALSE},
        {7, 4, GL_SHORT, GL_FALSE},
        {8, 4, GL_UNSIGNED_BYTE, GL_TRUE},
        {9, 2, GL_SHORT, GL_TRUE},
        {10, 4, GL_SHORT, GL_TRUE},
        {11, 2, GL_UNSIGNED_SHORT, GL_TRUE},
        {12, 4, GL_UNSIGNED_SHORT, GL_TRUE},
        {13, 4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE},
        {14, 4, GL_INT_2_10_10_10_REV, GL_TRUE},
        {15, 2, GL_HALF_FLOAT, GL_FALSE},
        {16, 4, GL_HALF_FLOAT, GL_FALSE},
    };
    for (const auto& r : rows)
    {
        gl::GlAttributeType t{};
        ASSERT_TRUE(gl::FindGlAttributeType(r.type, &t)) << r.type;
        EXPECT_EQ(t.size, r.size) << r.type;
        EXPECT_EQ(t.type, r.glType) << r.type;
        EXPECT_EQ(t.normalised, r.normalised) << r.type;
    }
    gl::GlAttributeType t{};
    EXPECT_FALSE(gl::FindGlAttributeType(17, &t));
}

TEST(GlTables, StateValues)
{
    const GLenum compare[] = {GL_ALWAYS, GL_NEVER,    GL_LESS,   GL_EQUAL,  GL_LEQUAL,
                              GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS, GL_ALWAYS};
    for (uint32_t v = 0; v < 10; ++v)
        EXPECT_EQ(gl::GlCompare(v), compare[v]) << v;
    const GLenum stencil[] = {GL_KEEP, GL_KEEP,   GL_ZERO,      GL_REPLACE,   GL_INCR,
                              GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP, GL_KEEP};
    for (uint32_t v = 0; v < 10; ++v)
        EXPECT_EQ(gl::GlStencilOp(v), stencil[v]) << v;
    const GLenum ops[] = {GL_FUNC_ADD, GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
                          GL_FUNC_ADD};
    for (uint32_t v = 0; v < 7; ++v)
        EXPECT_EQ(gl::GlBlendOp(v), ops[v]) << v;
    const uint32_t vertices[][3] = {{1, 5, 5}, {2, 5, 10}, {3, 5, 6}, {4, 5, 15}, {5, 5, 7}, {6, 5, 7}, {7, 5, 0}, {4, 0, 0}};
    for (const auto& v : vertices)
        EXPECT_EQ(gl::GlPrimitiveVertices(v[0], v[1]), v[2]) << v[0];
    const struct
    {
        uint32_t source, destination;
        GLenum glSource, glDestination;
    } blends[] = {
        {5, 6, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {12, 2, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
        {13, 2, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
        {14, 15, GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR},
        {0, 0, GL_ONE, GL_ZERO},
        {11, 9, GL_SRC_ALPHA_SATURATE, GL_DST_COLOR},
    };
    for (const auto& b : blends)
    {
        GLenum s = 0, d = 0;
        gl::GlBlendFactors(b.source, b.destination, &s, &d);
        EXPECT_EQ(s, b.glSource) << b.source;
        EXPECT_EQ(d, b.glDestination) << b.destination;
    }
    EXPECT_EQ(gl::GlMinFilter(2, 2), GLenum(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(gl::GlMinFilter(1, 1), GLenum(GL_NEAREST_MIPMAP_NEAREST));
    EXPECT_EQ(gl::GlMinFilter(3, 0), GLenum(GL_LINEAR));
    const GLenum address[] = {GL_REPEAT,        GL_REPEAT,          GL_MIRRORED_REPEAT,     GL_CLAMP_TO_EDGE,
                              GL_CLAMP_TO_BORDER, GL_MIRROR_CLAMP_TO_EDGE, GL_REPEAT};
    for (uint32_t v = 0; v < 7; ++v)
        EXPECT_EQ(gl::GlAddressMode(v), address[v]) << v;
}

// The formats this backend carries, row by row; others have no row.
// The adapter's texture memory: 512 MiB unless the driver tells less; llvmpipe under X tells
// 24,099 MB, more than the 32-bit answer holds.
TEST(GlTables, TextureMemoryIsCappedByTheConfiguredFigure)
{
    const struct
    {
        uint64_t told;
        uint32_t answer;
    } rows[] = {
        {0, 512u << 20},
        {uint64_t(24099) << 20, 512u << 20},
        {uint64_t(256) << 20, 256u << 20},
        {(uint64_t(512) << 20) - 1, (512u << 20) - 1},
        {uint64_t(512) << 20, 512u << 20},
        {uint64_t(1) << 32, 512u << 20},
    };
    for (const auto& r : rows)
        EXPECT_EQ(gl::GlTextureMemory(512u << 20, r.told), r.answer) << r.told;
}

TEST(GlTables, TextureFormats)
{
    const GLint same[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    const struct
    {
        uint32_t format;
        GLenum internalFormat, pixelFormat, pixelType;
        GLint swizzle[4];
        uint32_t bytes;
        bool depth;
    } rows[] = {
        {21, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA}, 4, false},
        {22, GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 4, false},
        {50, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_ONE}, 1, false},
        {51, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, {GL_RED, GL_RED, GL_RED, GL_GREEN}, 2, false},
        {71, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, {same[0], same[1], same[2], same[3]}, 4, true},
        {75, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {same[0], same[1], same[2], same[3]}, 4, true},
        {77, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, {same[0], same[1], same[2], same[3]}, 4, true},
        {80, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, {same[0], same[1], same[2], same[3]}, 2, true},
        {FourCC('I', 'N', 'T', 'Z'), GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
         {GL_RED, GL_RED, GL_RED, GL_RED}, 4, true},
        {23, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {GL_RED, GL_GREEN, GL_BLUE, GL_ONE}, 2, false},
        {25, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, {same[0], same[1], same[2], same[3]}, 2, false},
        {26, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, {same[0], same[1], same[2], same[3]}, 2, false},
        {28, GL_R8, GL_RED, GL_UNSIGNED_BYTE, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, 1, false},
        {32, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, {same[0], same[1], same[2], same[3]}, 4, false},
        {34, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, 4, false},
        {36, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, {same[0], same[1], same[2], same[3]}, 8, false},
        {111, GL_R16F, GL_RED, GL_HALF_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, 2, false},
        {112, GL_RG16F, GL_RG, GL_HALF_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, 4, false},
        {113, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, {same[0], same[1], same[2], same[3]}, 8, false},
        {114, GL_R32F, GL_RED, GL_FLOAT, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, 4, false},
        {115, GL_RG32F, GL_RG, GL_FLOAT, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, 8, false},
        {116, GL_RGBA32F, GL_RGBA, GL_FLOAT, {same[0], same[1], same[2], same[3]}, 16, false},
        {FourCC('D', 'X', 'T', '1'), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, {same[0], same[1], same[2], same[3]}, 8,
         false},
        {FourCC('D', 'X', 'T', '3'), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, {same[0], same[1], same[2], same[3]}, 16,
         false},
        {FourCC('D', 'X', 'T', '5'), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, {same[0], same[1], same[2], same[3]}, 16,
         false},
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.format);
        const gl::GlTextureFormat* f = gl::FindGlTextureFormat(r.format);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->internalFormat, r.internalFormat);
        EXPECT_EQ(f->pixelFormat, r.pixelFormat);
        EXPECT_EQ(f->pixelType, r.pixelType);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(f->swizzle[c], r.swizzle[c]) << c;
        EXPECT_EQ(f->bytesPerTexel, r.bytes);
        EXPECT_EQ(f->depth, r.depth);
        EXPECT_EQ(f->compressed, r.pixelFormat == 0);
    }
    for (uint32_t format : {0u, 20u, 24u, 81u, FourCC('D', 'X', 'T', '2'), FourCC('R', 'A', 'W', 'Z'), FourCC('D', 'F', '2', '4')})
        EXPECT_EQ(gl::FindGlTextureFormat(format), nullptr) << format;
    // Made without a GL object, every one of them.
    for (uint32_t format : {20u, 24u, 30u, 35u, 60u, 61u, 81u, 101u, FourCC('D', 'X', 'T', '2'), FourCC('D', 'X', 'T', '4')})
        EXPECT_TRUE(gl::IsPendingTextureFormat(format)) << format;
    EXPECT_FALSE(gl::IsPendingTextureFormat(113));
    EXPECT_FALSE(gl::IsPendingTextureFormat(FourCC('R', 'A', 'W', 'Z')));
    EXPECT_FALSE(gl::IsPendingTextureFormat(21));
}
} // namespace

namespace
{
// The driver's extension list as a test gives it: GL_NUM_EXTENSIONS and glGetStringi answered from
// g_extensions, every other entry point the driver's own.
std::vector<std::string> g_extensions;
void (*g_driverGetIntegerv)(GLenum, GLint*) = nullptr;

void* ListingProc(const char* name)
{
    if (std::strcmp(name, "glGetStringi") == 0)
        return reinterpret_cast<void*>(+[](GLenum, GLuint i) -> const GLubyte* {
            return i < g_extensions.size() ? reinterpret_cast<const GLubyte*>(g_extensions[i].c_str()) : nullptr;
        });
    if (std::strcmp(name, "glGetIntegerv") == 0)
    {
        g_driverGetIntegerv = reinterpret_cast<void (*)(GLenum, GLint*)>(SDL_GL_GetProcAddress(name));
        return reinterpret_cast<void*>(+[](GLenum what, GLint* out) {
            if (what == GL_NUM_EXTENSIONS)
                *out = GLint(g_extensions.size());
            else
                g_driverGetIntegerv(what, out);
        });
    }
    return SDL_GL_GetProcAddress(name);
}
} // namespace

// Each needed extension counts wherever the driver lists it, the first one too; one missing is
// named in the refusal.
TEST(GlBackendExtensions, EachNeededOneCountsWhereverItIsListedAndAMissingOneIsNamed)
{
    std::string why;
    ASSERT_NE(gl_test::SharedBackend(&why), nullptr) << why;
    SDL_Window* window = SDL_CreateWindow("extensions", 0, 0, 64, 48, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_GLContext context = SDL_GL_CreateContext(window);
    ASSERT_NE(context, nullptr) << SDL_GetError();
    const std::vector<std::string> all = {"GL_EXT_texture_compression_s3tc", "GL_EXT_texture_sRGB_decode",
                                          "GL_ARB_clip_control"};
    for (size_t first = 0; first < all.size(); ++first)
    {
        // Each of the three first in the list, the others behind it.
        g_extensions = {all[first]};
        for (size_t k = 0; k < all.size(); ++k)
            if (k != first)
                g_extensions.push_back(all[k]);
        gl::GlHost host = gl::SdlGlHost(window);
        host.getProcAddress = ListingProc;
        std::string failure;
        std::unique_ptr<GlBackend> backend = GlBackend::Create(host, &failure);
        ASSERT_NE(backend, nullptr) << all[first] << " first: " << failure;
        // A new backend has drawn, skipped and refused nothing yet.
        const gl::GlCounters& c = backend->Counters();
        const uint64_t none[] = {c.draws,        c.skippedDraws, c.incompleteDraws, c.untranslatedDraws,
                                 c.untranslatedPrograms, c.glslFailures, c.glErrors};
        for (uint64_t n : none)
            EXPECT_EQ(n, 0u);
    }
    g_extensions = {"GL_ARB_clip_control", "GL_EXT_texture_sRGB_decode"};
    gl::GlHost host = gl::SdlGlHost(window);
    host.getProcAddress = ListingProc;
    std::string failure;
    EXPECT_EQ(GlBackend::Create(host, &failure), nullptr);
    const std::string tail = " without EXT_texture_compression_s3tc";
    ASSERT_GE(failure.size(), tail.size()) << failure;
    EXPECT_EQ(failure.substr(failure.size() - tail.size()), tail) << failure;
    EXPECT_EQ(failure.rfind("graphics: OpenGL 3.3 core with ARB_clip_control is needed; found ", 0), 0u) << failure;
    g_extensions.clear();
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    gl_test::MakeSharedCurrent();
}
