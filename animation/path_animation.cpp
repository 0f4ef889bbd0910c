#include "animation/path_animation.h"

#include <cmath>
#include <cstring>

using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
float ReadFloat(const uint8_t* p, uint32_t at)
{
    float v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
uint32_t ReadWord(const uint8_t* p, uint32_t at)
{
    uint32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
Vector4 Cross3(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
Vector4 Unit3(const Vector4& v)
{
    const float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(n > 0.0f))
        return {0.0f, 0.0f, 0.0f, 0.0f};
    return {v.x / n, v.y / n, v.z / n, v.w / n};
}
} // namespace

uint32_t PathAnimation::Init(const DovResource::THandle& pathHandle, void* buffer, uint32_t words)
{
    path = pathHandle;
    table = static_cast<float*>(buffer);
    frame = Matrix44{{{1.0f, 0.0f, 0.0f, 0.0f},
                      {0.0f, 1.0f, 0.0f, 0.0f},
                      {0.0f, 0.0f, 1.0f, 0.0f},
                      {0.0f, 0.0f, 0.0f, 0.0f}}};
    time = 0.0f;
    keyIndex = -1;
    cachedSegment = -1;
    if (words < 4 || buffer == nullptr)
        return 0;
    const uint32_t entries = words / 4;
    std::memset(buffer, 0, size_t(entries) * kEntryBytes);
    sampleCount = entries * 4;
    return entries;
}

const uint8_t* PathAnimation::GetHeader(uint32_t* pointCount, const float** points) const
{
    const uint8_t* data = path.GetData();
    if (data == nullptr)
        return nullptr;
    const uint64_t blockBegin = path.entry->data[MAIN];
    const uint64_t blockEnd = blockBegin + path.entry->size[MAIN];
    if (uint64_t(path.offset) + kHeaderBytes > path.entry->size[MAIN])
        return nullptr;
    uint16_t count = 0;
    std::memcpy(&count, data + kPointCountAt, sizeof count);
    const uint64_t at = ReadWord(data, kPointsAt);
    if (count < 2 || at < blockBegin || at % alignof(float) != 0 ||
        at + uint64_t(count) * kPointBytes > blockEnd)
        return nullptr;
    *pointCount = count;
    *points = reinterpret_cast<const float*>(uintptr_t(at));
    return data;
}

float PathAnimation::GetLength() const
{
    uint32_t count = 0;
    const float* points = nullptr;
    const uint8_t* data = GetHeader(&count, &points);
    return data != nullptr ? ReadFloat(data, kLengthAt) : 0.0f;
}

float PathAnimation::GetDuration() const
{
    uint32_t count = 0;
    const float* points = nullptr;
    const uint8_t* data = GetHeader(&count, &points);
    return data != nullptr ? ReadFloat(data, kDurationAt) : 0.0f;
}

void PathAnimation::EvaluatePosition(float t)
{
    uint32_t count = 0;
    const float* points = nullptr;
    const uint8_t* data = GetHeader(&count, &points);
    if (data == nullptr)
        return;
    const float duration = ReadFloat(data, kDurationAt);
    const float length = ReadFloat(data, kLengthAt);
    const float clamped = t < duration ? t : duration;
    const float s = duration > 0.0f ? clamped / duration : 0.0f;
    const float distance = length * s;
    // The span whose end lies at or just past the distance; the last one beyond the path.
    float cumulative = 0.0f;
    uint32_t span = 0;
    for (;; ++span)
    {
        cumulative += points[span * 8 + 3];
        if (distance <= cumulative + 0.0005f || span + 2 >= count)
            break;
    }
    const float spanLength = points[span * 8 + 3];
    const float local = distance - (cumulative - spanLength);
    // Uniform in the span's parameter (the length table of the full form is not built).
    const float u = spanLength > 0.0f ? local / spanLength : 0.0f;
    const float* a = points + span * 8;
    const float* b = points + (span + 1) * 8;
    const float u2 = u * u, u3 = u2 * u;
    const float h00 = 2 * u3 - 3 * u2 + 1, h01 = -2 * u3 + 3 * u2, h10 = u3 - 2 * u2 + u, h11 = u3 - u2;
    const float d00 = 6 * u2 - 6 * u, d01 = -6 * u2 + 6 * u, d10 = 3 * u2 - 4 * u + 1, d11 = 3 * u2 - 2 * u;
    Vector4 p, d;
    float* pl = &p.x;
    float* dl = &d.x;
    for (int k = 0; k < 3; ++k)
    {
        pl[k] = h00 * a[k] + h01 * b[k] + h10 * a[4 + k] + h11 * b[4 + k];
        dl[k] = d00 * a[k] + d01 * b[k] + d10 * a[4 + k] + d11 * b[4 + k];
    }
    p.w = p.x;
    d.w = d.x;
    const Vector4 forward = Unit3(d);
    const Vector4 right = Unit3(Cross3(Vector4{0.0f, 1.0f, 0.0f, 0.0f}, forward));
    const Vector4 up = Unit3(Cross3(forward, right));
    frame.rows[0] = right;
    frame.rows[1] = up;
    frame.rows[2] = forward;
    frame.rows[3] = p;
    time = clamped;
}

void PathAnimation::EvaluateOrientation(Matrix44& m) const
{
    (void)m;
}
