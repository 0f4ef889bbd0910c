// The mesh particles' chunk programs drawn through the OpenGL backend on Mesa: two copies of the
// graphics module's replicated chunk, each placed by its matrix of the instancing constants (three
// rows: the rotation scaled, the place in the fourth column) and taken through the view's
// projection, coloured by the paint colour and the face's shade. They run in the OpenGL shadow
// runs of the program (DOV_TEST_GRAPHICS=gl). With DOV_TEST_DUMP=FOLDER the picture is also
// written there as a PNG.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/particle_mesh_drawing.h"
#include "platform/gl/gl_backend.h"
#include "platform/gl/gl_test_context.h"
#include "platform/software_graphics.h"
#include "render/image/png_encoder.h"
#include "tools/world_data/render_data.h"

namespace particle_chunk_gl_test
{
using namespace platform;

constexpr uint32_t kArgb = 21;
constexpr uint32_t kSize = 64;
constexpr uint32_t kTriangleList = 4;

class ParticleChunkGlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* graphics = std::getenv("DOV_TEST_GRAPHICS");
        if (graphics == nullptr || std::strcmp(graphics, "gl") != 0)
            GTEST_SKIP() << "drawn in the OpenGL shadow runs";
        attached = AttachedGraphicsBackend();
        std::string why;
        backend = gl_test::SharedBackend(&why);
        ASSERT_NE(backend, nullptr) << why;
        before = backend->Counters();
        ResetSoftwareGraphicsConfig();
        AttachGraphicsBackend(backend);
        system = CreateGraphicsSystem(kSdkVersion);
        ASSERT_NE(system, nullptr);
        GraphicsPresentParameters pp{};
        pp.backBufferWidth = kSize;
        pp.backBufferHeight = kSize;
        pp.backBufferFormat = kArgb;
        pp.backBufferCount = 1;
        pp.windowed = 1;
        ASSERT_EQ(system->CreateDevice(0, 1, nullptr, kCreateHardwareVertexProcessing, &pp, &device), kGraphicsOk);
        // The chunk's vertex: a float3 position, then a float2 of the copy's number and the shade.
        const GraphicsVertexElement elements[] = {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
        ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), kGraphicsOk);
        device->SetVertexDeclaration(declaration);
        device->SetRenderState(7, 0);   // no depth test: the faces go in their order
        device->SetRenderState(22, 1);  // no culling
        device->SetRenderState(168, 0xF);
    }

    void TearDown() override
    {
        if (backend == nullptr)
            return;
        for (GraphicsObject* o : made)
            o->Release();
        if (declaration != nullptr)
            declaration->Release();
        if (device != nullptr)
            device->Release();
        if (system != nullptr)
            system->Release();
        AttachGraphicsBackend(attached);
        ResetSoftwareGraphicsConfig();
        EXPECT_EQ(backend->Counters().glErrors, before.glErrors);
        EXPECT_EQ(backend->Counters().glslFailures, before.glslFailures);
        EXPECT_EQ(backend->Counters().skippedDraws, before.skippedDraws);
    }

    template <class T> T* Keep(T* object)
    {
        made.push_back(object);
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
        const bool pixel = file[std::strlen(file) - 3] == 'p';
        if (pixel)
            EXPECT_EQ(device->CreatePixelShader(words.data(), uint32_t(words.size() * 4), &s), kGraphicsOk);
        else
            EXPECT_EQ(device->CreateVertexShader(words.data(), uint32_t(words.size() * 4), &s), kGraphicsOk);
        return s != nullptr ? Keep(s) : nullptr;
    }

    // The first `copies` copies of the replicated chunk.
    void DrawChunks(uint32_t copies)
    {
        constexpr uint32_t floats = ParticleMeshDrawing::kVertexStride / 4;
        std::vector<float> vertices(ParticleMeshDrawing::kCopies * ParticleMeshDrawing::kChunkVertices * floats);
        std::vector<uint16_t> indices(ParticleMeshDrawing::kCopies * ParticleMeshDrawing::kChunkIndices);
        BuildReplicatedChunk(vertices.data(), indices.data());
        GraphicsBuffer* vb = nullptr;
        GraphicsBuffer* ib = nullptr;
        const uint32_t vbytes = uint32_t(vertices.size() * 4), ibytes = uint32_t(indices.size() * 2);
        ASSERT_EQ(device->CreateVertexBuffer(vbytes, kUsageWriteOnly, 0, kPoolManaged, &vb), kGraphicsOk);
        Keep(vb);
        ASSERT_EQ(device->CreateIndexBuffer(ibytes, kUsageWriteOnly, 101, kPoolManaged, &ib), kGraphicsOk);
        Keep(ib);
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bits, 0), kGraphicsOk);
        std::memcpy(bits, vertices.data(), vbytes);
        ASSERT_EQ(vb->Unlock(), kGraphicsOk);
        ASSERT_EQ(ib->Lock(0, 0, &bits, 0), kGraphicsOk);
        std::memcpy(bits, indices.data(), ibytes);
        ASSERT_EQ(ib->Unlock(), kGraphicsOk);
        device->SetStreamSource(0, vb, 0, ParticleMeshDrawing::kVertexStride);
        device->SetIndices(ib);
        ASSERT_EQ(device->DrawIndexedPrimitive(kTriangleList, 0, 0, copies * ParticleMeshDrawing::kChunkVertices, 0,
                                               copies * 12),
                  kGraphicsOk);
    }

    GraphicsSurface* Target()
    {
        GraphicsTexture* t = nullptr;
        EXPECT_EQ(device->CreateTexture(kSize, kSize, 1, kUsageRenderTarget, kArgb, kPoolDefault, &t), kGraphicsOk);
        Keep(t);
        GraphicsSurface* level = nullptr;
        EXPECT_EQ(t->GetSurfaceLevel(0, 0, &level), kGraphicsOk);
        Keep(level);
        device->SetRenderTarget(0, level);
        device->SetViewport({0, 0, kSize, kSize, 0.0f, 1.0f});
        EXPECT_EQ(device->Clear(0, nullptr, 1, 0xFF000000u, 1.0f, 0), kGraphicsOk);
        return level;
    }

    std::vector<uint32_t> Read(GraphicsSurface* target, const char* name)
    {
        GraphicsTexture* into = nullptr;
        EXPECT_EQ(device->CreateTexture(kSize, kSize, 1, 0, kArgb, kPoolSystemMemory, &into), kGraphicsOk);
        Keep(into);
        GraphicsSurface* destination = nullptr;
        EXPECT_EQ(into->GetSurfaceLevel(0, 0, &destination), kGraphicsOk);
        EXPECT_EQ(device->GetRenderTargetData(target, destination), kGraphicsOk);
        destination->Release();
        std::vector<uint32_t> out(size_t(kSize) * kSize);
        for (uint32_t row = 0; row < kSize; ++row)
            std::memcpy(&out[size_t(row) * kSize], into->LevelData(0, 0) + size_t(row) * into->RowPitch(0), kSize * 4);
        if (const char* folder = std::getenv("DOV_TEST_DUMP"))
            png_encoder::WritePngFile((std::string(folder) + "/" + name + ".png").c_str(), out.data(), kSize, kSize,
                                      kSize, true, nullptr);
        return out;
    }

    GraphicsBackend* attached = nullptr;
    platform::gl::GlBackend* backend = nullptr;
    platform::gl::GlCounters before;
    GraphicsSystem* system = nullptr;
    GraphicsDevice* device = nullptr;
    GraphicsVertexDeclaration* declaration = nullptr;
    std::vector<GraphicsObject*> made;
};

// The pixel at clip-space (x, y) of the 64x64 target.
uint32_t At(const std::vector<uint32_t>& picture, float x, float y)
{
    const int px = int((x + 1.0f) * 0.5f * kSize), py = int((1.0f - y) * 0.5f * kSize);
    return picture[size_t(py) * kSize + size_t(px)];
}

void ExpectColour(uint32_t got, const float want[3], const char* what)
{
    const int channels[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(channels[k], want[k] * 255.0f, 1.5f) << what << " channel " << k << std::hex << " of " << got;
}

// Instance 0: side 0.5, unturned, at (-0.5, -0.4, 0.5); instance 1: side 0.5 turned 45 degrees
// about z (R = rows (c, -s, 0), (s, c, 0), (0, 0, 1) with c = s = 0.7071068), at (0.5, 0.4, 0.5).
// The projection is the identity, so the world is the clip space. Seen along z only the two faces
// across z show, the one at -z drawn last: paint x 0.5.
TEST_F(ParticleChunkGlTest, EachCopyStandsWhereItsMatrixPutsItInThePaintColourByItsShade)
{
    GraphicsSurface* target = Target();
    device->SetVertexShader(Program("particle_chunk.vsa"));
    device->SetPixelShader(Program("particle_chunk.psa"));
    const float c = 0.7071068f;
    const float constants[25][4] = {
        // InstancingMatrixArray: five matrices of four rows.
        {0.5f, 0, 0, -0.5f}, {0, 0.5f, 0, -0.4f}, {0, 0, 0.5f, 0.5f}, {0, 0, 0, 1},
        {0.5f * c, -0.5f * c, 0, 0.5f}, {0.5f * c, 0.5f * c, 0, 0.4f}, {0, 0, 0.5f, 0.5f}, {0, 0, 0, 1},
        {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {},
        // ViewProjectionModified: the identity, as rows.
        {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1},
        // g_paintColour.
        {0.8f, 0.4f, 0.2f, 1.0f}};
    device->SetVertexShaderConstantF(0, &constants[0][0], 25);
    DrawChunks(2);
    const std::vector<uint32_t> got = Read(target, "particle_chunks");
    const float lit[3] = {0.4f, 0.2f, 0.1f}, none[3] = {0, 0, 0};
    // The square: half side 0.25 about its centre; inside at (0.2, 0.2) off it, outside at 0.3.
    ExpectColour(At(got, -0.5f, -0.4f), lit, "first centre");
    ExpectColour(At(got, -0.5f + 0.2f, -0.4f + 0.2f), lit, "first corner");
    ExpectColour(At(got, -0.5f - 0.2f, -0.4f - 0.2f), lit, "first other corner");
    ExpectColour(At(got, -0.5f + 0.3f, -0.4f), none, "past the first's side");
    ExpectColour(At(got, -0.5f, -0.4f - 0.3f), none, "below the first");
    // The diamond: its corners 0.3536 along x and y; (0.2, 0.2) lies past its edge (0.4 > 0.3536),
    // (0.3, 0) and (0, -0.3) inside.
    ExpectColour(At(got, 0.5f, 0.4f), lit, "second centre");
    ExpectColour(At(got, 0.5f + 0.3f, 0.4f), lit, "second's corner along x");
    ExpectColour(At(got, 0.5f, 0.4f - 0.3f), lit, "second's corner along y");
    ExpectColour(At(got, 0.5f + 0.2f, 0.4f + 0.2f), none, "past the second's edge");
    ExpectColour(At(got, 0.5f - 0.2f, 0.4f - 0.2f), none, "past the second's other edge");
    // Nothing between them.
    ExpectColour(At(got, 0.0f, 0.0f), none, "between");
}
} // namespace particle_chunk_gl_test
