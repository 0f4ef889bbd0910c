#pragma once
// Playback of a path animation: an object moved along the resource's cubic path over time, its
// timing reshaped by the "DIST" track, its frame turned by "PTCH", "YAW " and "ROLL", and named
// control tracks read by tag. The resource is fixed up and checked at load (at least two points,
// every point, track and key inside it).
#include <cstdint>

#include "core/math/cubic_curve.h"
#include "core/math/vector.h"
#include "resource/animation_resources.h"
#include "resource/loader/resource_handle.h"

// A track tag: four characters in memory order.
constexpr uint32_t PathTrackTag(const char (&name)[5])
{
    return uint32_t(uint8_t(name[0])) | uint32_t(uint8_t(name[1])) << 8 | uint32_t(uint8_t(name[2])) << 16 |
           uint32_t(uint8_t(name[3])) << 24;
}

// One path point: the position with the length of the span starting here in w, then the tangent.
struct alignas(16) PathPoint
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 tangent;
};
static_assert(sizeof(PathPoint) == PathAnimationData::kPointBytes);

// One track key: time and value, then the tangent's time and value components.
struct alignas(16) PathTrackKey
{
    float time;
    float value;
    float unused8[2];
    float tangentTime;
    float tangentValue;
    float unused24[2];
};
static_assert(sizeof(PathTrackKey) == PathAnimationData::kKeyBytes);

// The cumulative chord lengths of one span at sampleCount even steps of its parameter, kept
// until another span is asked for.
struct PathSegmentLengthTable
{
    float* entries = nullptr; // sampleCount floats, four to a 16-byte entry
    int32_t cachedSegment = -1;
    uint32_t sampleCount = 0; // a multiple of four

    void Build(const CubicCurve& coefficients, int32_t segment);
};

class PathAnimation
{
public:
    static constexpr uint32_t kEntryBytes = 16;
    static constexpr uint32_t kDistanceTag = PathTrackTag("DIST");
    static constexpr uint32_t kPitchTag = PathTrackTag("PTCH");
    static constexpr uint32_t kYawTag = PathTrackTag("YAW ");
    static constexpr uint32_t kRollTag = PathTrackTag("ROLL");

    // Resets the playback on the path: the frame the identity rotation at the origin, time 0,
    // no span cached. With at least 4 words the buffer becomes the length table, zeroed in
    // 16-byte entries whose number is answered; otherwise there is no table and 0.
    uint32_t Init(const DovResource::THandle& pathHandle, void* buffer, uint32_t words);

    // The first track with the tag, -1 when none.
    int32_t FindTrack(uint32_t tag) const;
    // The track's cubic at t (held at its last key, not below its first), in all four lanes. A
    // track of one key gives its value, one without keys 0.
    KoMathVPU::Vector4& EvaluateTrack(KoMathVPU::Vector4& out, int32_t track, float t) const;
    // Places the frame on the path at t (held at the end past the duration) and keeps the time.
    // Without a usable path the frame stays.
    void EvaluatePosition(float t);
    // Turns the first three rows of m by the pitch, yaw and roll tracks at the current time.
    void EvaluateOrientation(KoMathVPU::Matrix44& m) const;
    // The frame from a position and the path's direction there, up kept toward world y.
    void SetFrame(const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& derivative);

    float GetLength() const;
    float GetDuration() const;
    uint32_t GetPointCount() const;
    uint32_t GetTrackCount() const;
    const PathPoint* GetPoint(uint32_t index) const;
    const PathAnimationTrack* GetTrack(uint32_t index) const;
    uint32_t GetKeyCount(uint32_t track) const;
    const PathTrackKey* GetKey(uint32_t track, uint32_t index) const;

    KoMathVPU::Matrix44 frame = {};
    DovResource::THandle path;
    PathSegmentLengthTable lengths;
    float time = 0.0f;

private:
    // The resource when it holds a path of at least two points; null otherwise.
    const PathAnimationData* GetData() const;
};
