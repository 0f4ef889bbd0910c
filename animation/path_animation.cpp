/*
 * Moves an object along a cubic path by time and keeps its pose as a four-row frame.
 * EvaluatePosition turns time into a distance, finds the span holding it, converts the distance
 * left in that span into a curve parameter through the length table, and passes point and
 * derivative to SetFrame. EvaluateOrientation then turns a matrix by the angle tracks at the time
 * EvaluatePosition stored, so position comes first. The resource is reached through GetData, whose
 * null makes the getters answer zero or null. Init must run before a new path is played, since it
 * drops the cached span.
 */
#include "animation/path_animation.h"

#include <cstring>
#include <xmmintrin.h>

#include "animation/runtime/vector_trig.h"
#include "core/math/hermite_spline.h"

using KoMathVPU::Load;
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

namespace
{
Vector4 Stored(__m128 r)
{
    Vector4 v;
    KoMathVPU::Store(v, r);
    return v;
}

// ((c0 t^3 + c3) + c1 t^2) + c2 t, c0 being the cubic term.
__m128 CubicAt(const CubicCurve& c, float t)
{
    const __m128 u = _mm_set1_ps(t);
    const __m128 u2 = _mm_mul_ps(u, u);
    const __m128 u3 = _mm_mul_ps(u2, u);
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(u3, Load(c.c0)), Load(c.c3)), _mm_mul_ps(u2, Load(c.c1))),
                      _mm_mul_ps(u, Load(c.c2)));
}

// The first lane copied into the fourth.
__m128 WithFirstInFourth(__m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    return _mm_setr_ps(lanes[0], lanes[1], lanes[2], lanes[0]);
}

// Scales all four lanes by the length of the first three; the fourth does not count toward that
// length.
__m128 Normalised3(__m128 v)
{
    return _mm_mul_ps(v, KoMathVPU::ReciprocalSqrtRefined(KoMathVPU::Dot3(v, v)));
}

// Build and EvaluatePosition both take their step from here, so the table is read with the same
// spacing it was filled with.
float StepOf(uint32_t samples)
{
    return _mm_cvtss_f32(KoMathVPU::ReciprocalRefined(_mm_set1_ps(float(samples))));
}
} // namespace

void PathSegmentLengthTable::Build(const CubicCurve& coefficients, int32_t segment)
{
    // The cache is keyed by the span index alone: if the points change under the same index,
    // cachedSegment must be reset or the old lengths stay in use.
    if (cachedSegment == segment)
        return;
    const uint32_t entryCount = entries != nullptr ? sampleCount / 4 : 0;
    if (entryCount > 0)
    {
        const float h = StepOf(sampleCount);
        float total = 0.0f;
        float t0 = 0.0f;
        for (uint32_t e = 0; e < entryCount; ++e)
        {
            for (uint32_t k = 1; k <= 4; ++k)
            {
                const __m128 chord = _mm_sub_ps(CubicAt(coefficients, t0 + float(k) * h),
                                                CubicAt(coefficients, t0 + float(k - 1) * h));
                total += _mm_cvtss_f32(_mm_sqrt_ss(KoMathVPU::Dot3(chord, chord)));
                // Entry i holds the length from the span's start to parameter (i + 1) * h; the 0
                // at parameter 0 is not stored, and the lookup supplies it.
                entries[4 * e + k - 1] = total;
            }
            t0 += 4.0f * h;
        }
    }
    cachedSegment = segment;
}

uint32_t PathAnimation::Init(const DovResource::THandle& pathHandle, void* buffer, uint32_t words)
{
    path = pathHandle;
    frame = Matrix44{{{1.0f, 0.0f, 0.0f, 0.0f},
                      {0.0f, 1.0f, 0.0f, 0.0f},
                      {0.0f, 0.0f, 1.0f, 0.0f},
                      {0.0f, 0.0f, 0.0f, 0.0f}}};
    time = 0.0f;
    lengths = PathSegmentLengthTable{};
    if (words < 4 || buffer == nullptr)
        return 0;
    // Words beyond a multiple of four stay unused: 67 words give 16 entries and 64 samples.
    const uint32_t entries = words / 4;
    std::memset(buffer, 0, size_t(entries) * kEntryBytes);
    lengths.entries = static_cast<float*>(buffer);
    lengths.sampleCount = entries * 4;
    return entries;
}

const PathAnimationData* PathAnimation::GetData() const
{
    // A handle of outside data may name any offset: the header must lie whole in the resource on
    // its own alignment, and its points and tracks on theirs.
    const uint8_t* bytes = path.GetData();
    // Alignment and size are settled before any header field is read through the cast.
    if (bytes == nullptr || uintptr_t(bytes) % alignof(PathAnimationData) != 0 ||
        path.GetBytes() < sizeof(PathAnimationData))
        return nullptr;
    const auto* data = reinterpret_cast<const PathAnimationData*>(bytes);
    if (data->points % alignof(PathPoint) != 0 || data->tracks % alignof(PathAnimationTrack) != 0)
        return nullptr;
    // Two points are the least that form a span; EvaluatePosition relies on it when it subtracts 2
    // from the unsigned count and reads the point after the chosen one.
    return data->pointCount >= 2 && data->points != 0 ? data : nullptr;
}

float PathAnimation::GetLength() const
{
    const PathAnimationData* data = GetData();
    return data != nullptr ? data->pathLength : 0.0f;
}

float PathAnimation::GetDuration() const
{
    const PathAnimationData* data = GetData();
    return data != nullptr ? data->duration : 0.0f;
}

uint32_t PathAnimation::GetPointCount() const
{
    const PathAnimationData* data = GetData();
    return data != nullptr ? data->pointCount : 0;
}

uint32_t PathAnimation::GetTrackCount() const
{
    const PathAnimationData* data = GetData();
    return data != nullptr && data->tracks != 0 ? data->trackCount : 0;
}

const PathPoint* PathAnimation::GetPoint(uint32_t index) const
{
    const PathAnimationData* data = GetData();
    return data != nullptr && index < data->pointCount
               ? reinterpret_cast<const PathPoint*>(uintptr_t(data->points)) + index
               : nullptr;
}

const PathAnimationTrack* PathAnimation::GetTrack(uint32_t index) const
{
    // A count above 0 already implies that GetData is not null.
    return index < GetTrackCount()
               ? reinterpret_cast<const PathAnimationTrack*>(uintptr_t(GetData()->tracks)) + index
               : nullptr;
}

uint32_t PathAnimation::GetKeyCount(uint32_t track) const
{
    const PathAnimationTrack* entry = GetTrack(track);
    return entry != nullptr ? entry->keyCount : 0;
}

const PathTrackKey* PathAnimation::GetKey(uint32_t track, uint32_t index) const
{
    const PathAnimationTrack* entry = GetTrack(track);
    return entry != nullptr && index < entry->keyCount
               ? reinterpret_cast<const PathTrackKey*>(uintptr_t(entry->keys)) + index
               : nullptr;
}

int32_t PathAnimation::FindTrack(uint32_t tag) const
{
    const uint32_t count = GetTrackCount();
    for (uint32_t i = 0; i < count; ++i)
        if (GetTrack(i)->tag == tag)
            return int32_t(i);
    return -1;
}

Vector4& PathAnimation::EvaluateTrack(Vector4& out, int32_t track, float t) const
{
    const uint32_t n = track >= 0 ? GetKeyCount(uint32_t(track)) : 0;
    if (n < 2)
    {
        const float v = n == 1 ? GetKey(uint32_t(track), 0)->value : 0.0f;
        out = Vector4{v, v, v, v};
        return out;
    }
    const PathTrackKey* keys = GetKey(uint32_t(track), 0);
    const float last = keys[n - 1].time;
    // Written so that a NaN time also ends up at the last key.
    t = t < last ? t : last;
    uint32_t i = 1;
    // Stops at the first key not before t, or at the last one. With keys at 0, 1 and 3, t = 1 uses
    // the first pair and t = 2 the second.
    while (i < n - 1 && keys[i].time < t)
        ++i;
    const PathTrackKey& p0 = keys[i - 1];
    const PathTrackKey& p1 = keys[i];
    const float c = 0.33333334f;
    // The inner control points lie a third of each tangent away from their keys; the slopes below
    // run from key to control point.
    const float q0Time = p0.time + c * p0.tangentTime, q0Value = p0.value + c * p0.tangentValue;
    const float q1Time = p1.time - c * p1.tangentTime, q1Value = p1.value - c * p1.tangentValue;
    const float s0 = (q0Value - p0.value) / (q0Time - p0.time);
    const float s1 = (p1.value - q1Value) / (p1.time - q1Time);
    const float dt = p1.time - p0.time;
    const float dv = p1.value - p0.value;
    const float k = 1.0f / (dt * dt);
    // Cubic in u, the time since p0, matching both values and both slopes. Keys (0, 0) and (0.5,
    // 1) with flat tangents give a = -16 and b = 12, so u = 0.125 yields -0.03125 + 0.1875 =
    // 0.15625.
    const float a = ((dt * s1 + dt * s0) - dv - dv) * k / dt;
    const float b = (((dv + dv) + dv) - dt * s0 - dt * s0 - dt * s1) * k;
    const float u = t - p0.time;
    const float v = ((a * u + b) * u + s0) * u + p0.value;
    out = Vector4{v, v, v, v};
    return out;
}

void PathAnimation::EvaluatePosition(float t)
{
    const PathAnimationData* data = GetData();
    if (data == nullptr)
        return;
    const float clamped = t < data->duration ? t : data->duration;
    float s;
    const int32_t distanceTrack = FindTrack(kDistanceTag);
    if (distanceTrack >= 0)
    {
        Vector4 value;
        // The track's value is a fraction of the whole path, not a distance; it is not clamped
        // here.
        s = EvaluateTrack(value, distanceTrack, clamped).x;
    }
    else
    {
        // A path of no duration stays at its start.
        s = data->duration != 0.0f ? clamped / data->duration : 0.0f;
    }
    const float distance = data->pathLength * s;
    // The first span whose end lies at or just past the distance; the last one beyond the path.
    const PathPoint* points = GetPoint(0);
    const uint32_t lastSpan = data->pointCount - 2u;
    float cumulative = 0.0f;
    uint32_t span = 0;
    for (;; ++span)
    {
        cumulative += points[span].position.w;
        // The small tolerance keeps a distance that rounding pushed just over a span's end on that
        // span.
        if (distance <= cumulative + 0.0005f || span == lastSpan)
            break;
    }
    // Takes the chosen span's own length back out to get its start. With two spans of 10, distance
    // 15 stops at cumulative 20 and leaves local = 5.
    const float local = distance - (cumulative - points[span].position.w);

    HermiteSegment segment;
    Spline::BuildHermiteSegment(segment, points[span].position, points[span + 1].position, points[span].tangent,
                                points[span + 1].tangent);
    // Has to precede the lookup below, which reads the entries of this span.
    lengths.Build(segment.curve, int32_t(span));

    float u = 0.0f;
    if (lengths.entries != nullptr && lengths.sampleCount > 0)
    {
        const float h = StepOf(lengths.sampleCount);
        float previous = 0.0f;
        for (uint32_t j = 0; j < lengths.sampleCount; ++j)
        {
            const float sample = lengths.entries[j];
            if (sample > local)
            {
                // Interpolates between the samples on either side of the distance. On an evenly
                // run span of 10 with 64 samples, local = 5 passes 32 samples and gives u = 0.5.
                // If no sample exceeds local, u has reached the span's end; without a table it
                // stays 0, the span's start.
                u = u + ((local - previous) / (sample - previous)) * ((u + h) - u);
                break;
            }
            u = u + h;
            previous = sample;
        }
    }
    const __m128 position = WithFirstInFourth(CubicAt(segment.curve, u));
    const __m128 derivative = WithFirstInFourth(CubicAt(segment.derivative, u));
    SetFrame(Stored(position), Stored(derivative));
    // Stores the clamped time, so the angle tracks hold at the path's end too.
    time = clamped;
}

void PathAnimation::SetFrame(const Vector4& position, const Vector4& derivative)
{
    const __m128 forward = Normalised3(Load(derivative));
    // Right is level, being perpendicular to world y, and up follows from the other two, so it
    // leans as the path climbs. Forward along x gives right = -z and up = y.
    const __m128 right = Normalised3(KoMathVPU::Cross3(_mm_setr_ps(0.0f, 1.0f, 0.0f, 0.0f), forward));
    const __m128 up = Normalised3(KoMathVPU::Cross3(forward, right));
    KoMathVPU::Store(frame.rows[0], right);
    KoMathVPU::Store(frame.rows[1], up);
    KoMathVPU::Store(frame.rows[2], forward);
    frame.rows[3] = position;
}

void PathAnimation::EvaluateOrientation(Matrix44& m) const
{
    __m128 r0 = Load(m.rows[0]), r1 = Load(m.rows[1]), r2 = Load(m.rows[2]);
    auto angle = [&](uint32_t tag, __m128& s, __m128& c)
    {
        const int32_t track = FindTrack(tag);
        // A missing track leaves s and c unset; the false result makes the caller skip that turn.
        if (track < 0)
            return false;
        Vector4 a;
        EvaluateTrack(a, track, time);
        s = AnimationRuntime::VectorSine(Load(a));
        c = AnimationRuntime::VectorCosine(Load(a));
        return true;
    };
    __m128 s, c;
    if (angle(kPitchTag, s, c))
    {
        // The new up waits in a temporary because the forward row still needs the old one. The
        // turns below do the same with right, and each works on rows the earlier turns have
        // changed, so their order matters.
        const __m128 up = _mm_add_ps(_mm_mul_ps(r2, s), _mm_mul_ps(r1, c));
        r2 = _mm_sub_ps(_mm_mul_ps(r2, c), _mm_mul_ps(r1, s));
        r1 = up;
    }
    if (angle(kYawTag, s, c))
    {
        // A quarter turn makes right the old forward negated, and forward the old right.
        const __m128 right = _mm_sub_ps(_mm_mul_ps(r0, c), _mm_mul_ps(r2, s));
        r2 = _mm_add_ps(_mm_mul_ps(r2, c), _mm_mul_ps(r0, s));
        r0 = right;
    }
    if (angle(kRollTag, s, c))
    {
        // A quarter turn makes right the old up, and up the old right negated.
        const __m128 right = _mm_add_ps(_mm_mul_ps(r1, s), _mm_mul_ps(r0, c));
        r1 = _mm_sub_ps(_mm_mul_ps(r1, c), _mm_mul_ps(r0, s));
        r0 = right;
    }
    KoMathVPU::Store(m.rows[0], r0);
    KoMathVPU::Store(m.rows[1], r1);
    KoMathVPU::Store(m.rows[2], r2);
}
