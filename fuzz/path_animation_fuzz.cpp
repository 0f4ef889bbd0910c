// A path animation as it arrives in a bundle, its pointers offsets from its first byte: the
// loader's sized fix-up and check, then on an accepted path the playback an owner runs every
// frame (tracks by tag, positions over and past the duration, the orientation tracks).
#include "animation/path_animation.h"
#include "fuzz/fuzz_harness.h"
#include "resource/animation_resource_types.h"
#include "resource/loader/resource_entry.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
void Run(const uint8_t* data, size_t size)
{
    static dovfuzz::LowBlock block(1 << 20);
    static PathAnimationResourceType type;
    static ResourceEntry entry;
    alignas(16) static float table[64];
    if (size < sizeof(PathAnimationData) + 8)
        return;
    // The times to play at come from the input's last eight bytes.
    float times[2];
    std::memcpy(times, data + size - 8, 8);
    size -= 8;
    uint8_t* resource = block.Place(data, size);
    const uint32_t resourceSize = uint32_t(block.Used());
    const ResourceDeltas deltas = {int32_t(block.Address()), 0, 0, 0};
    type.ResolvePointersWithin(deltas, resource, resourceSize);
    if (!type.FixUpWithin(resource, resourceSize))
        return;
    entry = ResourceEntry();
    entry.data[MAIN] = block.Address();
    entry.size[MAIN] = resourceSize;
    DovResource::THandle handle;
    handle.entry = &entry;
    handle.offset = 0;
    PathAnimation path;
    path.Init(handle, table, 64);
    for (uint32_t tag : {PathAnimation::kDistanceTag, PathTrackTag("THRT"), PathTrackTag("SIRN")})
    {
        KoMathVPU::Vector4 value;
        path.EvaluateTrack(value, path.FindTrack(tag), times[0]);
    }
    for (uint32_t i = 0; i < path.GetTrackCount(); ++i)
    {
        KoMathVPU::Vector4 value;
        path.EvaluateTrack(value, int32_t(i), times[1]);
    }
    for (float t : {times[0], times[1], path.GetDuration() * 2.0f, -1.0f})
    {
        path.EvaluatePosition(t);
        KoMathVPU::Matrix44 m = path.frame;
        path.EvaluateOrientation(m);
    }
}

// A path of three points along x with a distance and a pitch track.
std::vector<std::string> Seeds()
{
    std::vector<uint8_t> bytes(512, 0);
    PathAnimationData header;
    header.Construct();
    header.pathLength = 20.0f;
    header.duration = 2.0f;
    header.pointCount = 3;
    header.trackCount = 2;
    header.points = 64;
    header.tracks = 160;
    std::memcpy(bytes.data(), &header, sizeof header);
    const float points[3][8] = {{0, 0, 0, 10, 10, 0, 0, 0}, {10, 0, 0, 10, 10, 0, 0, 0}, {20, 0, 0, 0, 10, 0, 0, 0}};
    std::memcpy(bytes.data() + 64, points, sizeof points);
    const PathAnimationTrack tracks[2] = {{PathAnimation::kDistanceTag, 2, 0, 192},
                                          {PathAnimation::kPitchTag, 3, 0, 256}};
    std::memcpy(bytes.data() + 160, tracks, sizeof tracks);
    const float keys[5][8] = {{0, 0, 0, 0, 1, 0, 0, 0},   {2, 1, 0, 0, 1, 0, 0, 0},   {0, 0, 0, 0, 1, 1, 0, 0},
                              {1, 0.5f, 0, 0, 1, 0, 0, 0}, {2, 0, 0, 0, 1, -1, 0, 0}};
    std::memcpy(bytes.data() + 192, keys, sizeof keys);
    const float times[2] = {0.75f, 1.5f};
    bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(times), reinterpret_cast<const uint8_t*>(times) + 8);
    return {std::string(bytes.begin(), bytes.end())};
}
} // namespace

DOV_FUZZ_HARNESS(path_animation, Run, Seeds)
