#include "tools/world_data/character_data.h"

#include "tools/world_data/bundle_bytes.h"

#include "core/text/crc.h"

#include <algorithm>
#include <cstring>

namespace WorldData
{
namespace
{
constexpr uint32_t kCharacterListType = 0x20A;
constexpr uint32_t kCharacterSpecType = 0x209;
constexpr uint32_t kAnimationListType = 176;
constexpr uint32_t kSkeletonType = 178;
// A character bundle's record is numbered: the character id with 0x01000000 on its high word.
constexpr uint32_t kCharacterTag = 0x01000000u;
constexpr uint32_t kNoBone = 0xFFFFFFFFu;

constexpr const char* kBoneNames[kDriverBones] = {"Root", "SeatbeltBottomRight", "SeatbeltBottomLeft",
                                                  "SeatbeltTop"};

// A packed rotation of a small turn about x: the x code off the middle by up to 20 steps.
uint32_t SmallTurn(uint32_t step)
{
    return PackedRotation(int32_t(step % 41) - 20, 0, 0);
}

std::string Named(const char* what, uint32_t id)
{
    return "CHR_" + std::to_string(id) + "_" + what;
}

// The known drivers, 8 bytes each: the leading id is what the module looks them up by.
Resource CharacterList()
{
    Resource r{"CharacterList", kCharacterListType, 0, {}, {}, {}, {}};
    constexpr uint32_t kEntries = 16;
    r.main.assign(kEntries + 3 * 8, 0);
    Put32(r.main, 0, kEntries);
    Put32(r.main, 8, 3);
    for (uint32_t i = 0; i < 3; ++i)
        Put32(r.main, kEntries + 8 * i, kDriverCharacters[i]);
    r.references = {0};
    return r;
}

// 16-byte header, the bones from 16 (32 bytes each), then the bone name hashes.
Resource DriverSkeleton(uint32_t id)
{
    Resource r{Named("SKELETON", id), kSkeletonType, 0, {}, {}, {}, {}};
    constexpr uint32_t kBonesAt = 16;
    constexpr uint32_t kHashesAt = kBonesAt + kDriverBones * 32;
    r.main.assign(kHashesAt + kDriverBones * 4, 0);
    Put32(r.main, 0, kBonesAt);
    Put32(r.main, 8, kHashesAt);
    Put16(r.main, 12, uint16_t(kDriverBones));
    for (uint32_t b = 0; b < kDriverBones; ++b)
    {
        const uint32_t at = kBonesAt + 32 * b;
        // The seatbelt bones sit about the seat: right, left and over the shoulder.
        const float x = b == 1 ? 0.3f : b == 2 ? -0.3f : 0.0f;
        const float y = b == 3 ? 0.7f : b == 0 ? 0.0f : 0.2f;
        PutF32(r.main, at + 0, x);
        PutF32(r.main, at + 4, y);
        PutF32(r.main, at + 8, 0.05f * float(b));
        Put32(r.main, at + 16, b == 0 ? kNoBone : 0);                          // parent
        Put32(r.main, at + 20, b == 0 || b == kDriverBones - 1 ? kNoBone : b + 1); // next sibling
        Put32(r.main, at + 24, b == 0 ? 1 : kNoBone);                          // first child
        Put32(r.main, at + 28, b);                                             // palette slot
        Put32(r.main, kHashesAt + 4 * b, Crc32Raw(kBoneNames[b], uint32_t(std::strlen(kBoneNames[b]))));
    }
    r.references = {0, 8};
    return r;
}

// The twenty clips: each key turns the bones a little further, so the pose changes as a clip
// plays.
Resource DriverAnimations(uint32_t id)
{
    return ClipSet(Named("ANIMATIONS", id), kDriverClips, kDriverClipKeys, kDriverBones, kDriverClipKeysPerSecond,
                   [](uint32_t clip, uint32_t key, uint32_t channel) { return SmallTurn(key + channel + clip); });
}

// The driver's mesh: a box round the seated driver (its shoulders to its hips), drawn by one pass
// of one shader, as the renderer's records lie in a bundle. The vertex and index data are the
// renderable's DISPOSABLE bytes. Each record that names another does it by import.
namespace driver_mesh
{
constexpr uint32_t kMaterialType = 0x2;
constexpr uint32_t kVertexDescriptorType = 0x3;
constexpr uint32_t kVertexProgramStateType = 0x4;
constexpr uint32_t kRenderableType = 0x5;
constexpr uint32_t kMaterialStateType = 0x6;
constexpr uint32_t kShaderProgramType = 0x8;
constexpr uint32_t kModelType = 0x51;
constexpr uint32_t kShaderType = 0x53;

Resource RenderRecord(const std::string& name, uint32_t type, uint32_t bytes)
{
    Resource r{name, type, 0, {}, {}, {}, {}};
    r.main.assign(bytes, 0);
    return r;
}

// The records named `prefix` + "_" + what.
std::vector<Resource> BoxMesh(const std::string& prefix, const char* shaderName, bool everyTechnique)
{
    std::vector<Resource> out;
    // One element: a float3 position in stream 0 at offset 0, its usage from the semantic.
    Resource descriptor = RenderRecord(prefix + "_MESH_LAYOUT", kVertexDescriptorType, 32);
    descriptor.main[12] = 1;
    Put32(descriptor.main, 20, kDriverVertexType);
    descriptor.main[25] = 0xFF;
    descriptor.main[26] = 0xFF;
    out.push_back(descriptor);

    // The two programs: kind 0 vertex, 1 pixel; their code, the smallest a device takes (the
    // version token and the end token), at DISPOSABLE offset 0.
    const uint32_t tokens[2][2] = {{0xFFFE0300u, 0x0000FFFFu}, {0xFFFF0300u, 0x0000FFFFu}};
    const char* programs[2] = {"MESH_VP", "MESH_PP"};
    for (uint32_t kind = 0; kind < 2; ++kind)
    {
        Resource program = RenderRecord(prefix + "_" + programs[kind], kShaderProgramType, 32);
        Put32(program.main, 0, kind);
        Put32(program.main, 16, 0);
        Put32(program.disposable, 0, tokens[kind][0]);
        Put32(program.disposable, 4, tokens[kind][1]);
        out.push_back(program);
    }

    Resource state = RenderRecord(prefix + "_MESH_PROGRAMS", kVertexProgramStateType, 8);
    state.imports = {{prefix + "_MESH_VP", 0, false}, {prefix + "_MESH_LAYOUT", 4, false}};
    out.push_back(state);

    // The blend, depth-stencil and rasterizer blocks after the three pointers.
    Resource materialState = RenderRecord(prefix + "_MESH_STATE", kMaterialStateType, 32 + 48 + 68 + 44);
    Put32(materialState.main, 0, 32);
    Put32(materialState.main, 4, 80);
    Put32(materialState.main, 8, 148);
    out.push_back(materialState);

    // The shader: its pass table at 256 with one pass at 320, its name at 600, the pass's name at
    // 640; technique 0 draws pass 0, and either no other technique draws it or every one does.
    Resource shader = RenderRecord(prefix + "_MESH_SHADER", kShaderType, 768);
    Put32(shader.main, 0, 256);
    Put32(shader.main, 8, 600);
    shader.main[12] = 1;
    Put32(shader.main, 208, 256);
    std::memset(shader.main.data() + 160, everyTechnique ? 0 : 0xFF, 48);
    shader.main[160] = 0;
    Put32(shader.main, 256, 320);
    Put32(shader.main, 320 + 64, 640);
    std::strncpy(reinterpret_cast<char*>(shader.main.data() + 600), shaderName, 39);
    std::memcpy(shader.main.data() + 640, kDriverPassName, sizeof kDriverPassName);
    shader.imports = {{prefix + "_MESH_PROGRAMS", 320 + 68, false},
                      {prefix + "_MESH_PP", 320 + 72, false},
                      {prefix + "_MESH_STATE", 320 + 76, false}};
    out.push_back(shader);

    Resource material = RenderRecord(prefix + "_MESH_MATERIAL", kMaterialType, 48);
    material.imports = {{prefix + "_MESH_SHADER", 8, false}};
    out.push_back(material);

    // The renderable: its bounding cube, one primitive (at 48, from the pointer array at 32) of
    // indexed triangles with one stream, its index record at 128 and its vertex record at 144.
    // DISPOSABLE: the indices from 0, the vertices from the next 16-byte boundary.
    Resource renderable = RenderRecord(prefix + "_MESH_OBJECT", kRenderableType, 176);
    const float cube[4] = {0.0f, 0.6f, 0.0f, 0.6f};
    for (uint32_t k = 0; k < 4; ++k)
        PutF32(renderable.main, 4 * k, cube[k]);
    Put16(renderable.main, 18, 1);
    Put32(renderable.main, 20, 32);
    Put32(renderable.main, 32, 48);
    Put32(renderable.main, 48 + 16, kTriangleList);
    Put32(renderable.main, 48 + 28, kDriverMeshVertices);
    Put32(renderable.main, 48 + 36, kDriverMeshIndices / 3);
    renderable.main[48 + 45] = 1;
    Put32(renderable.main, 48 + 48, 128);
    Put32(renderable.main, 48 + 52, 144);
    const std::vector<uint8_t> vertices = DriverMeshVertices();
    const std::vector<uint8_t> indices = DriverMeshIndices();
    const uint32_t verticesAt = Align16(uint32_t(indices.size()));
    Put32(renderable.main, 128, kDriverMeshIndices);
    Put32(renderable.main, 132, 0);
    Put32(renderable.main, 144, verticesAt);
    Put32(renderable.main, 152, uint32_t(vertices.size()));
    renderable.disposable = indices;
    renderable.disposable.resize(verticesAt, 0);
    renderable.disposable.insert(renderable.disposable.end(), vertices.begin(), vertices.end());
    renderable.imports = {{prefix + "_MESH_MATERIAL", 48 + 40, false}};
    out.push_back(renderable);

    // The mesh: one renderable (its reference at 32), a level table (at 40) naming it at each of
    // the five detail levels the game picks for a driver, one level of detail drawn to 50 m (its
    // distance at 48).
    Resource model = RenderRecord(prefix + "_MESH", kModelType, 56);
    Put32(model.main, 0, 32);
    Put32(model.main, 4, 40);
    Put32(model.main, 8, 48);
    model.main[16] = 1;
    model.main[18] = kDriverMeshLevels;
    model.main[20] = 1;
    // The level table's entries stay 0: renderable 0 at every level.
    PutF32(model.main, 48, 50.0f);
    model.imports = {{prefix + "_MESH_OBJECT", 32, false}};
    out.push_back(model);
    return out;
}
} // namespace driver_mesh

// The character record: the mesh table (at 16, within the record), the skeleton, the
// animations, the mesh count; the table's one word is the mesh's address by import.
Resource DriverRecord(uint32_t id)
{
    Resource r{Named("GR", id), kCharacterSpecType, 0, {}, {}, {}, {}};
    r.id = uint64_t(kCharacterTag) << 32 | id;
    r.main.assign(20, 0);
    Put32(r.main, 0, 16);
    Put32(r.main, 12, 1);
    r.imports = {{Named("SKELETON", id), 4, false}, {Named("ANIMATIONS", id), 8, false}, {Named("MESH", id), 16, false}};
    return r;
}
} // namespace

std::vector<Resource> BoxMeshRecords(const std::string& prefix, const char* shaderName, bool everyTechnique)
{
    return driver_mesh::BoxMesh(prefix, shaderName, everyTechnique);
}

uint32_t PackedRotation(int32_t x, int32_t y, int32_t z)
{
    constexpr int32_t kMiddle = 511;
    const auto code = [](int32_t v) { return uint32_t(std::clamp(kMiddle + v, 0, 1023)); };
    return 3u << 30 | code(x) << 20 | code(y) << 10 | code(z);
}

Resource ClipSet(const std::string& name, uint32_t clips, uint32_t keys, uint32_t channels, float keysPerSecond,
                 const std::function<uint32_t(uint32_t clip, uint32_t key, uint32_t channel)>& rotation)
{
    Resource r{name, kAnimationListType, 0, {}, {}, {}, {}};
    constexpr uint32_t kTableAt = 32;
    const uint32_t firstClip = Align16(kTableAt + clips * 4);
    const uint32_t n = keys, c = channels, stride = 4 * channels;
    const uint32_t clipBytes = 64 + 16 * n + 16 * c + Align16(c) + Align16(n * stride);
    r.main.assign(firstClip + clips * clipBytes, 0);
    Put16(r.main, 2, uint16_t(clips));
    Put32(r.main, 8, kTableAt);
    for (uint32_t k = 0; k < clips; ++k)
    {
        const uint32_t at = firstClip + k * clipBytes;
        Put32(r.main, kTableAt + 4 * k, at);
        Put32(r.main, at + 0, n);
        Put32(r.main, at + 4, c);
        Put32(r.main, at + 16, stride);
        Put32(r.main, at + 28, k); // the clip word: which slot it serves
        PutF32(r.main, at + 32, keysPerSecond);
        const uint32_t weights = at + 64 + 16 * n;
        for (uint32_t ch = 0; ch < c; ++ch)
            for (uint32_t lane = 0; lane < 4; ++lane)
                PutF32(r.main, weights + 16 * ch + 4 * lane, 1.0f);
        const uint32_t slots = weights + 16 * c;
        for (uint32_t ch = 0; ch < c; ++ch)
            r.main[slots + ch] = 0xFF;
        const uint32_t keyWords = slots + Align16(c);
        for (uint32_t key = 0; key < n; ++key)
            for (uint32_t ch = 0; ch < c; ++ch)
                Put32(r.main, keyWords + key * stride + 4 * ch, rotation(k, key, ch));
    }
    r.references = {8};
    return r;
}

std::vector<uint8_t> DriverMeshVertices()
{
    // The box's corners: x across the seat, y up from the hips, z forward; each corner a little
    // off the regular, so no two edges are alike.
    const float corners[kDriverMeshVertices][3] = {
        {-0.25f, 0.0f, -0.15f}, {0.26f, 0.01f, -0.16f}, {-0.24f, 0.72f, -0.12f}, {0.23f, 0.7f, -0.11f},
        {-0.27f, 0.02f, 0.14f}, {0.25f, 0.0f, 0.17f},   {-0.22f, 0.68f, 0.1f},   {0.21f, 0.71f, 0.09f}};
    std::vector<uint8_t> out;
    for (uint32_t v = 0; v < kDriverMeshVertices; ++v)
        for (uint32_t k = 0; k < 3; ++k)
            PutF32(out, 12 * v + 4 * k, corners[v][k]);
    return out;
}

std::vector<uint8_t> DriverMeshIndices()
{
    // Two triangles a face, wound outward: back, front, left, right, bottom, top.
    const uint16_t triangles[kDriverMeshIndices] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 4, 2, 4, 6, 2,
                                                    1, 3, 5, 5, 3, 7, 0, 1, 4, 4, 1, 5, 2, 6, 3, 3, 6, 7};
    std::vector<uint8_t> out;
    for (uint32_t i = 0; i < kDriverMeshIndices; ++i)
        Put16(out, 2 * i, triangles[i]);
    return out;
}

std::string CharacterBundlePath(uint32_t id)
{
    return "CHARACTERS/CHR_" + std::to_string(id) + "_GR.BNDL";
}

std::vector<Bundle> BuildCharacterDataSet()
{
    std::vector<Bundle> bundles;
    bundles.push_back({kCharacterListBundle, true, {CharacterList()}});
    for (uint32_t id : kDriverCharacters)
    {
        Bundle b{CharacterBundlePath(id), true, {DriverRecord(id), DriverSkeleton(id), DriverAnimations(id)}};
        for (Resource& r : BoxMeshRecords("CHR_" + std::to_string(id), kDriverShaderName, false))
            b.resources.push_back(std::move(r));
        bundles.push_back(std::move(b));
    }
    return bundles;
}

bool WriteCharacterData(const std::string& folder, std::string* error)
{
    return WriteBundles(folder, BuildCharacterDataSet(), error);
}
} // namespace WorldData
