/*
 * Turns OBJ text into the sky dome's vertex and index buffers and works out how far the atmosphere
 * shell lies along each view direction. InitSkyDome stores the horizon and zenith distances, then
 * hands the embedded text to BuildSkyDomeMesh, which parses, checks, centres, lifts and expands it
 * into triangle corners. SkyShellDistance supplies the distance stored with each vertex, measured
 * on the one shell that GetSkyShell returns. The finished pointers live in SkyDome, and
 * ReleaseSkyDomeMesh gives them back to the allocator recorded there, which therefore has to
 * outlive the mesh.
 */
#include "graphics/sky_dome.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory/allocator.h"
#include "graphics/graphics_renderer.h"
#include "platform/software_graphics.h"
#include "render/device/primitive_types.h"
#include "render/device/vertex_descriptor.h"
#include "render/resources/render_records.h"

using KoMathVPU::Vector4;

namespace
{
#include "graphics/sky_dome_obj.inc"

struct Corner
{
    int position;
    int coordinate;
};

// The extra entry in faceStarts lets the corner count of face f be read as faceStarts[f + 1] -
// faceStarts[f]; a quadrilateral followed by a triangle gives 0, 4, 7.
struct ParsedDome
{
    std::vector<Vector4> positions;
    std::vector<float> coordinates; // u, v pairs
    std::vector<Corner> corners;
    std::vector<uint32_t> faceStarts; // index of each face's first corner; one extra at the end
};

// After the next `c` of the line, or null when the line has none.
const char* After(const char* s, const char* end, char c)
{
    while (s < end && *s != c)
        ++s;
    return s < end ? s + 1 : nullptr;
}

// "%d" at s; false when there is no number before the line's end.
bool ReadIndex(const char*& s, const char* end, int& out)
{
    while (s < end && (*s == ' ' || *s == '\t'))
        ++s;
    if (s >= end)
        return false;
    char* stop = nullptr;
    const long v = std::strtol(s, &stop, 10);
    // strtol skips white space, newlines included, and knows nothing of end, so a number that
    // finishes past end is refused here.
    if (stop == s || stop > end)
        return false;
    out = int(v);
    s = stop;
    return true;
}

// Reads corners written as position/coordinate/normal; the normal is parsed and dropped. When no
// further position can be read the face ends with the corners gathered so far, which lets trailing
// blanks pass. The number of corners is judged later, in BuildSkyDomeMesh.
bool ParseFace(const char* s, const char* end, ParsedDome& dome)
{
    dome.faceStarts.push_back(uint32_t(dome.corners.size()));
    while (s != nullptr && s < end)
    {
        Corner c{};
        int normal = 0;
        if (!ReadIndex(s, end, c.position))
            break;
        s = After(s, end, '/');
        if (s == nullptr || !ReadIndex(s, end, c.coordinate))
            return false;
        s = After(s, end, '/');
        if (s == nullptr || !ReadIndex(s, end, normal))
            return false;
        dome.corners.push_back(c);
        s = After(s, end, ' ');
    }
    return true;
}

bool Parse(const char* text, ParsedDome& dome)
{
    const char* line = text;
    while (*line != '\0')
    {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr)
            end = line + std::strlen(line);
        // The copy stops at the line's last character, so sscanf cannot fill a missing number from
        // the next line.
        const std::string copy(line, end);
        if (copy.rfind("v ", 0) == 0)
        {
            Vector4 p{0, 0, 0, 1};
            if (std::sscanf(copy.c_str(), "v %f %f %f", &p.x, &p.y, &p.z) != 3)
                return false;
            dome.positions.push_back(p);
        }
        else if (copy.rfind("vt ", 0) == 0)
        {
            float u = 0, v = 0;
            if (std::sscanf(copy.c_str(), "vt %f %f", &u, &v) != 2)
                return false;
            dome.coordinates.push_back(u);
            dome.coordinates.push_back(v);
        }
        else if (copy.rfind("f ", 0) == 0)
        {
            if (!ParseFace(copy.c_str() + 2, copy.c_str() + copy.size(), dome))
                return false;
        }
        line = *end == '\n' ? end + 1 : end;
    }
    dome.faceStarts.push_back(uint32_t(dome.corners.size()));
    return true;
}

void* AllocateArray(IAllocator* allocator, uint32_t bytes, const char* tag)
{
    return allocator->Allocate(bytes, tag, 0, 16, 0);
}

// A triangle uses the first three entries, a quadrilateral all six, giving triangles 0 1 2 and 2 3
// 0.
constexpr uint8_t kFan[6] = {0, 1, 2, 2, 3, 0};
} // namespace

// One shared object, made on the first call and returned by reference, so a change to it reaches
// later distance calculations but not the distances already stored in a mesh.
SkyShell& GetSkyShell()
{
    static SkyShell shell{{0.0f, -99000.0f, 0.0f, 0.0f}, 100000.0f};
    return shell;
}

// Solves |t * d - centre| = radius for t; d must have unit length. k is the centre's projection on
// d and s is half the chord the shell cuts from the ray. From inside, k + s is the crossing ahead;
// from outside, k - s is the nearer one. At the horizon k = 0 and s = sqrt(1e10 - 9.801e9) =
// 14106.7; at the zenith k = -99000 and s = 100000, giving 1000.
float SkyShellDistance(const SkyShell& shell, const Vector4& d)
{
    // Doubles, because squares such as 99000 * 99000 = 9801000000 lie beyond the range in which a
    // float holds every integer, and the root depends on their difference.
    const double cx = shell.centre.x, cy = shell.centre.y, cz = shell.centre.z;
    const double k = d.x * cx + d.y * cy + d.z * cz;
    const double centreSquared = cx * cx + cy * cy + cz * cz;
    const double r = shell.radius;
    const double s = std::sqrt(r * r - (centreSquared - k * k));
    return float(centreSquared <= r * r ? k + s : k - s);
}

const char* SkyDomeObjText()
{
    return kSkyDomeObjPieces;
}

// Nothing in sky is written until every step has succeeded. The out pointers are optional and
// receive the same buffers that sky owns. A mesh that sky already holds must be released first,
// since its pointers are overwritten here.
bool BuildSkyDomeMesh(SkyDome& sky, const char* text, IAllocator* allocator, VertexBuffer** outVertices,
                      IndexBuffer** outIndices, SkyPrimitiveRecord* outPrimitive)
{
    if (text == nullptr || allocator == nullptr)
        return false;
    ParsedDome dome;
    if (!Parse(text, dome) || dome.positions.empty())
        return false;
    const uint32_t faces = uint32_t(dome.faceStarts.size() - 1);
    uint32_t triangles = 0;
    for (uint32_t f = 0; f < faces; ++f)
    {
        const uint32_t corners = dome.faceStarts[f + 1] - dome.faceStarts[f];
        // The fan table covers triangles and quadrilaterals only.
        if (corners < 3 || corners > 4)
            return false;
        triangles += corners - 2;
    }
    const int positionCount = int(dome.positions.size());
    const int coordinateCount = int(dome.coordinates.size() / 2);
    for (const Corner& c : dome.corners)
        if (c.position < 1 || c.position > positionCount || c.coordinate < 1 ||
            c.coordinate > coordinateCount)
            return false;

    // Centre horizontally on the midpoints of the x and z ranges.
    float minX = dome.positions[0].x, maxX = minX, minZ = dome.positions[0].z, maxZ = minZ;
    for (const Vector4& p : dome.positions)
    {
        minX = std::fmin(minX, p.x);
        maxX = std::fmax(maxX, p.x);
        minZ = std::fmin(minZ, p.z);
        maxZ = std::fmax(maxZ, p.z);
    }
    const float midX = (minX + maxX) * 0.5f;
    const float midZ = (minZ + maxZ) * 0.5f;
    for (Vector4& p : dome.positions)
    {
        p.x -= midX;
        p.z -= midZ;
    }

    const uint32_t n = 3 * triangles;
    // Each corner gets its own vertex, and the highest index, n - 1, must fit 16 bits. As n is a
    // multiple of 3, the largest count that passes is 65535, from 21845 triangles.
    if (n == 0 || n > 0xFFFF + 1u)
        return false;
    auto* directions = static_cast<Vector4*>(AllocateArray(allocator, n * 16, "Sky vertex buffer"));
    auto* shell = static_cast<Vector4*>(AllocateArray(allocator, n * 16, "Sky texcoord buffer"));
    auto* vertexRecord = allocator->Allocate(sizeof(VertexBuffer), "Sky vertex record", 0, 16, 0);
    auto* indexRecord = allocator->Allocate(sizeof(IndexBuffer), "Sky index record", 0, 16, 0);
    VertexBuffer* vb = nullptr;
    IndexBuffer* ib = nullptr;
    bool ok = directions != nullptr && shell != nullptr && vertexRecord != nullptr && indexRecord != nullptr;
    if (ok)
    {
        vb = VertexBuffer::Create(vertexRecord,
                                  VertexBufferDescription{0, n * uint32_t(sizeof(SkyDomeVertex))});
        ib = IndexBuffer::Create(indexRecord, IndexBufferDescription{0, 16, n});
        ok = vb != nullptr && vb->buffer && ib != nullptr && ib->buffer;
    }
    if (ok)
    {
        const SkyShell& s = GetSkyShell();
        uint32_t v = 0;
        for (uint32_t f = 0; f < faces; ++f)
        {
            const uint32_t first = dome.faceStarts[f];
            const uint32_t used = (dome.faceStarts[f + 1] - first) == 3 ? 3 : 6;
            for (uint32_t k = 0; k < used; ++k, ++v)
            {
                const Corner& c = dome.corners[first + kFan[k]];
                Vector4 p = dome.positions[size_t(c.position - 1)];
                // The lift comes before the normalising because it changes the direction, and with
                // it the shell distance.
                p.y += kSkyDomeLift;
                const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
                const Vector4 d{p.x / length, p.y / length, p.z / length, 0.0f};
                directions[v] = d;
                shell[v] = Vector4{SkyShellDistance(s, d), dome.coordinates[size_t(2 * (c.coordinate - 1))],
                                   dome.coordinates[size_t(2 * (c.coordinate - 1) + 1)], 0.0f};
            }
        }
        void* bits = nullptr;
        ok = vb->buffer->Lock(0, 0, &bits, 0) == platform::kGraphicsOk;
        if (ok)
        {
            auto* out = static_cast<SkyDomeVertex*>(bits);
            for (uint32_t i = 0; i < n; ++i)
                out[i] = SkyDomeVertex{{directions[i].x, directions[i].y, directions[i].z},
                                       {shell[i].x, shell[i].y, shell[i].z}};
            vb->buffer->Unlock();
            ok = ib->buffer->Lock(0, 0, &bits, 0) == platform::kGraphicsOk;
        }
        if (ok)
        {
            auto* indices = static_cast<uint16_t*>(bits);
            for (uint32_t i = 0; i < n; ++i)
                indices[i] = uint16_t(i);
            ib->buffer->Unlock();
        }
    }
    if (!ok)
    {
        // Release comes before Free because the record being freed is the object that Release
        // works on. The records are tested through their own pointers, as they can exist when
        // Create returned null.
        if (vb != nullptr)
            vb->Release();
        if (ib != nullptr)
            ib->Release();
        if (vertexRecord != nullptr)
            allocator->Free(vertexRecord, sizeof(VertexBuffer));
        if (indexRecord != nullptr)
            allocator->Free(indexRecord, sizeof(IndexBuffer));
        if (directions != nullptr)
            allocator->Free(directions, n * 16);
        if (shell != nullptr)
            allocator->Free(shell, n * 16);
        return false;
    }
    sky.allocator = allocator;
    sky.directions = directions;
    sky.shell = shell;
    sky.vertexCount = n;
    sky.vertexBuffer = vb;
    sky.indexBuffer = ib;
    sky.faceCount = faces;
    sky.triangleCount = triangles;
    sky.primitive = SkyPrimitiveRecord{kTriangleList, 0, 0, n, 0, n / 3};
    if (outVertices != nullptr)
        *outVertices = vb;
    if (outIndices != nullptr)
        *outIndices = ib;
    if (outPrimitive != nullptr)
        *outPrimitive = sky.primitive;
    return true;
}

// Relies on vertexCount as the build left it, since the array sizes passed to Free are worked out
// from it. The cleared pointers leave a second call nothing to free; the allocator stays set.
void ReleaseSkyDomeMesh(SkyDome& sky)
{
    IAllocator* allocator = sky.allocator;
    if (allocator == nullptr)
        return;
    const uint32_t n = sky.vertexCount;
    if (sky.vertexBuffer != nullptr)
    {
        sky.vertexBuffer->Release();
        allocator->Free(sky.vertexBuffer, sizeof(VertexBuffer));
    }
    if (sky.indexBuffer != nullptr)
    {
        sky.indexBuffer->Release();
        allocator->Free(sky.indexBuffer, sizeof(IndexBuffer));
    }
    if (sky.directions != nullptr)
        allocator->Free(sky.directions, n * 16);
    if (sky.shell != nullptr)
        allocator->Free(sky.shell, n * 16);
    // The draw record made by SkyDomePrimitive points at both buffers, so it has to go with them.
    if (sky.renderPrimitive != nullptr)
        allocator->Free(sky.renderPrimitive, RenderPrimitive::Size(1));
    sky.renderPrimitive = nullptr;
    sky.vertexBuffer = nullptr;
    sky.indexBuffer = nullptr;
    sky.directions = nullptr;
    sky.shell = nullptr;
    sky.vertexCount = 0;
}

bool InitSkyDome(SkyDome& sky, IAllocator* allocator)
{
    sky.allocator = allocator;
    sky.vertexBuffer = nullptr;
    sky.indexBuffer = nullptr;
    sky.spare = 0;
    const SkyShell& shell = GetSkyShell();
    sky.horizonDistance = SkyShellDistance(shell, Vector4{1, 0, 0, 0});
    sky.zenithDistance = SkyShellDistance(shell, Vector4{0, 1, 0, 0});
    // When the build fails the vertex buffer stays null and SkyDomePrimitive returns null, so no
    // dome is drawn; the return value speaks for the gradient textures alone.
    BuildSkyDomeMesh(sky, SkyDomeObjText(), allocator, nullptr, nullptr, nullptr);
    return GraphicsRenderer::CreateSkyTextures(sky.gradients, allocator);
}

void ReleaseSkyDome(SkyDome& sky)
{
    GraphicsRenderer::ReleaseSkyTextures(sky.gradients, sky.allocator);
    sky.stars.Release();
    ReleaseSkyDomeMesh(sky);
}
