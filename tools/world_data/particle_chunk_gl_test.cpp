// The mesh particles' chunk programs drawn through the OpenGL backend on Mesa: two copies of the
// graphics module's replicated chunk, each placed by its matrix of the instancing constants (three
// rows: the rotation scaled, the place in the fourth column) and taken through the view's
// projection, coloured by the paint colour and the face's shade. They run in the OpenGL shadow
// runs of the program (DOV_TEST_GRAPHICS=gl).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "graphics/particle_mesh_drawing.h"
#include "tools/world_data/world_program_gl_test_support.h"

namespace particle_chunk_gl_test
{
using namespace platform;

constexpr uint32_t kSize = 64;

class ParticleChunkGlTest : public gl_test::WorldProgramGlTest
{
protected:
    // The chunk's vertex: a float3 position, then a float2 of the copy's number and the shade.
    std::vector<GraphicsVertexElement> Layout() const override
    {
        return {{0, 0, 2, 0, 0, 0}, {0, 12, 1, 0, 5, 0}, {0xFF, 0, 17, 0, 0, 0}};
    }

    // The first `copies` copies of the replicated chunk.
    void DrawChunks(uint32_t copies)
    {
        constexpr uint32_t floats = ParticleMeshDrawing::kVertexStride / 4;
        std::vector<float> vertices(ParticleMeshDrawing::kCopies * ParticleMeshDrawing::kChunkVertices * floats);
        std::vector<uint16_t> indices(ParticleMeshDrawing::kCopies * ParticleMeshDrawing::kChunkIndices);
        BuildReplicatedChunk(vertices.data(), indices.data());
        DrawIndexedList(vertices.data(), copies * ParticleMeshDrawing::kChunkVertices,
                        ParticleMeshDrawing::kVertexStride, indices.data(), copies * ParticleMeshDrawing::kChunkIndices);
    }
};

uint32_t At(const std::vector<uint32_t>& picture, float x, float y)
{
    return gl_test::PixelAtClip(picture, kSize, x, y);
}

void ExpectColour(uint32_t got, const float want[3], const char* what)
{
    gl_test::ExpectArgbColour(got, want, what, 1.5f);
}

// Instance 0: side 0.5, unturned, at (-0.5, -0.4, 0.5); instance 1: side 0.5 turned 45 degrees
// about z (R = rows (c, -s, 0), (s, c, 0), (0, 0, 1) with c = s = 0.7071068), at (0.5, 0.4, 0.5).
// The projection is the identity, so the world is the clip space. Seen along z only the two faces
// across z show, the one at -z drawn last: paint x 0.5.
TEST_F(ParticleChunkGlTest, EachCopyStandsWhereItsMatrixPutsItInThePaintColourByItsShade)
{
    GraphicsSurface* target = Target(kSize, kSize);
    device->SetVertexShader(ProgramFile("particle_chunk.vsa"));
    device->SetPixelShader(ProgramFile("particle_chunk.psa"));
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
    const std::vector<uint32_t> got = ReadArgb(target, kSize, kSize, "particle_chunks");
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
