#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

// Least version of the path-animation playback object: an object placed along a cubic path
// resource. The resource holds the path length at byte 40, the duration at 44, the point count
// (u16) at 48, the track count (u8) at 50 and the address of its 32-byte points at 52 (position
// with the span length in w, then the tangent). Tracks are not read yet: time maps uniformly to
// distance and the orientation tracks read as absent.
class PathAnimation
{
public:
    static constexpr uint32_t kLengthAt = 40;
    static constexpr uint32_t kDurationAt = 44;
    static constexpr uint32_t kPointCountAt = 48;
    static constexpr uint32_t kPointsAt = 52;
    static constexpr uint32_t kHeaderBytes = 60;
    static constexpr uint32_t kPointBytes = 32;
    static constexpr uint32_t kEntryBytes = 16;

    // Resets the cursor on the path: the handle and buffer kept, the frame the identity rotation
    // with a zero position, time 0, key index -1. With a size of at least 4 words the buffer is
    // zeroed in 16-byte entries and their number is answered; otherwise 0.
    uint32_t Init(const DovResource::THandle& pathHandle, void* buffer, uint32_t words);
    // Places the frame on the path at time t (held at the end past the duration). A path whose
    // data is missing or whose points leave its block leaves the frame as it is.
    void EvaluatePosition(float t);
    // Turns the first three rows of m by the orientation tracks at the current time; none is
    // read yet, so m stays as it is.
    void EvaluateOrientation(KoMathVPU::Matrix44& m) const;
    // The path length and duration, 0 without data.
    float GetLength() const;
    float GetDuration() const;

    KoMathVPU::Matrix44 frame = {};
    DovResource::THandle path;
    float* table = nullptr;
    int32_t cachedSegment = -1;
    uint32_t sampleCount = 0;
    float time = 0.0f;
    int32_t keyIndex = -1;

private:
    // The header when it and its points lie inside the block, else null.
    const uint8_t* GetHeader(uint32_t* pointCount, const float** points) const;
};
