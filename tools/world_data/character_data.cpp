#include "tools/world_data/character_data.h"

#include "tools/world_data/bundle_bytes.h"
#include "tools/world_data/render_data.h"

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

MeshSource DriverMesh()
{
    // In the car's frame (the driver's frame is the car's: its driver offset is zero): the box
    // from the hips on the driver's seat to the shoulders, under the in-car view's eye.
    MeshSource mesh;
    const float centre[3] = {kDriverSeat[0], kDriverSeat[1] + kDriverHalfExtents[1], kDriverSeat[2]};
    AddBox(&mesh, centre, kDriverHalfExtents);
    return mesh;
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
        // The driver's mesh: a box round the seated driver (its shoulders to its hips), drawn by
        // the one pass at technique 0.
        const PassSource opaque{kDriverPassName, "driver_opaque.vsa", "driver_opaque.psa", {0}};
        for (Resource& r : MeshRecords("CHR_" + std::to_string(id), kDriverShaderName, opaque, DriverMesh(),
                                       kDriverMeshLevels, 50.0f))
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
