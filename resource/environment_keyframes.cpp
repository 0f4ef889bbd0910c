/*
 * Finds the two environment keyframes around a time of day and blends environment states, with
 * helpers for gradient stops, fog and a clock text. Build has to succeed first: it walks the
 * file's keyframe table through bounds-checked words and keeps the times in seconds. FindKeyframes
 * works on those times alone, while Record and KeyframeData go back to the held environment data.
 * PairForTime joins both steps into two handles and their weights, and leaves the mixing of states
 * to its caller.
 */
#include "resource/environment_keyframes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/text/bounded_print.h"
#include "resource/loader/resource_manager.h"

namespace
{
const EnvironmentData* EnvironmentOf(const DovResource::THandle& handle)
{
    return reinterpret_cast<const EnvironmentData*>(handle.GetData());
}

// What a 32-bit word of the environment data names: `bytes` at an offset from the data's start,
// or at an address inside the data, 4-aligned; null otherwise. The bundle stores the words as
// offsets and the plain type the data comes as has no fix-up to make addresses of them, so a word
// below the data's size is still that offset; a larger word can only be an address a fix-up made.
// The words come from the file.
const uint8_t* KeyframeWordAt(const DovResource::THandle& handle, uint32_t word, uint64_t bytes)
{
    const uint8_t* data = handle.GetData();
    const uint64_t size = handle.GetBytes();
    if (data == nullptr || word == 0 || word % 4 != 0)
        return nullptr;
    uint64_t offset = word;
    // With 1000 bytes of data at address 0x20000, the word 64 is taken as offset 64, and the word
    // 0x20040 is an address that comes out as offset 64 too.
    if (word >= size)
    {
        // For data placed above 4 GiB no 32-bit word can reach the start, so a word that is not an
        // offset gives null.
        const uint64_t start = reinterpret_cast<uintptr_t>(data);
        if (word < start)
            return nullptr;
        offset = word - start;
    }
    return offset + bytes <= size ? data + offset : nullptr;
}

// The keyframe table's entry `index`, or null.
const EnvironmentKeyframeRecord* KeyframeRecordAt(const DovResource::THandle& handle, const EnvironmentData& env,
                                                  int32_t index)
{
    const uint8_t* table =
        KeyframeWordAt(handle, env.keyframes.Raw(), uint64_t(env.keyframeCount) * sizeof(uint32_t));
    if (table == nullptr || index < 0 || index >= env.keyframeCount)
        return nullptr;
    uint32_t word;
    // The entry is itself a word from the file, so it goes through the same check as the table
    // did. Entry 3 lies 12 bytes into the table.
    std::memcpy(&word, table + 4 * size_t(index), sizeof word);
    return reinterpret_cast<const EnvironmentKeyframeRecord*>(
        KeyframeWordAt(handle, word, sizeof(EnvironmentKeyframeRecord)));
}
} // namespace

bool EnvironmentKeyframes::Build(const DovResource::THandle& data)
{
    // A failed Build keeps the new handle but no times, so times of earlier data are never paired
    // with it.
    m_data = data;
    m_times.clear();
    const EnvironmentData* env = EnvironmentOf(data);
    // Size and alignment come before the first read of keyframeCount. The count is then bounded by
    // the data size before reserve uses it: 1000 bytes cannot claim more than 250 entries.
    if (env == nullptr || data.GetBytes() < sizeof(EnvironmentData) ||
        reinterpret_cast<uintptr_t>(env) % alignof(EnvironmentData) != 0 || env->keyframeCount < 1 ||
        uint64_t(env->keyframeCount) * sizeof(uint32_t) > data.GetBytes())
        return false;
    // Collected locally, so a bad entry halfway leaves m_times empty and not partly filled.
    std::vector<float> times;
    times.reserve(size_t(env->keyframeCount));
    for (int32_t i = 0; i < env->keyframeCount; ++i)
    {
        const EnvironmentKeyframeRecord* record = KeyframeRecordAt(data, *env, i);
        if (record == nullptr)
            return false;
        // Hours become seconds, the unit FindKeyframes compares with: 6.5 hours are stored as
        // 23400.
        times.push_back(record->hours * 3600.0f);
    }
    m_times = std::move(times);
    return true;
}

const DovResource::THandle& EnvironmentKeyframes::Extra() const
{
    // Static, so the returned reference stays valid when there is no environment data.
    static const DovResource::THandle none{};
    const EnvironmentData* env = EnvironmentOf(m_data);
    return env != nullptr ? env->extra : none;
}

// The two weights add up to 1, and the keyframe nearer in time gets the larger one. The times have
// to ascend; Build keeps them in the file's order.
bool EnvironmentKeyframes::FindKeyframes(float t, Pick* out) const
{
    const int32_t count = KeyframeCount();
    if (count < 1)
        return false;
    int32_t next = 0;
    // Stops at the first time strictly after t, so a t exactly on a keyframe makes that one the
    // previous, with weight 1.
    while (next < count && !(m_times[size_t(next)] > t))
        ++next;
    if (next > 0 && next < count)
    {
        const float before = m_times[size_t(next - 1)];
        const float after = m_times[size_t(next)];
        out->previous = next - 1;
        out->next = next;
        // Between 21600 and 28800, t = 23400 gives 5400 / 7200 = 0.75 for the previous and 0.25
        // for the next. The divisor is above zero, since before <= t < after.
        out->previousWeight = (after - t) / (after - before);
        out->nextWeight = 1.0f - out->previousWeight;
        return true;
    }
    // Before the first or after the last keyframe: blend over midnight.
    const float last = m_times[size_t(count - 1)];
    // With a day of 86400 seconds, a last keyframe at 79200 and a first at 7200, t = 3600 wraps to
    // 90000 and the next weight is 10800 / 14400 = 0.75. A single keyframe serves as both previous
    // and next.
    const float wrapped = t >= last ? t : t + SecondsPerDay;
    out->previous = count - 1;
    out->next = 0;
    out->nextWeight = (wrapped - last) / (m_times[0] + SecondsPerDay - last);
    out->previousWeight = 1.0f - out->nextWeight;
    return true;
}

const EnvironmentKeyframeRecord* EnvironmentKeyframes::Record(int32_t index) const
{
    const EnvironmentData* env = EnvironmentOf(m_data);
    // Both counts have to admit the index: the one from Build and the one in the data now.
    if (env == nullptr || index < 0 || index >= KeyframeCount() || index >= env->keyframeCount)
        return nullptr;
    return KeyframeRecordAt(m_data, *env, index);
}

bool EnvironmentKeyframes::KeyframeData(int32_t index, DovResource::THandle* out, bool useOverride) const
{
    const EnvironmentKeyframeRecord* record = Record(index);
    if (record == nullptr)
        return false;
    // The override is a handle of the file's: only one an import filled names a resource.
    if (useOverride)
    {
        // The import lookup works on the whole entry, so the site is measured from its main block
        // and not from the environment data.
        const uint64_t site = uint64_t(reinterpret_cast<const uint8_t*>(&record->override) - m_data.entry->Main());
        const DovResource::THandle alternate = ImportedHandleAt(m_data.entry.Get(), site);
        if (alternate.GetData() != nullptr)
        {
            *out = alternate;
            return true;
        }
    }
    // The record as a handle into the environment data's block.
    const uint8_t* base = m_data.entry->Main();
    out->entry = m_data.entry;
    // Measured from the block's start as well; the handle shares the entry and the record is not
    // copied.
    out->offset = uint32_t(reinterpret_cast<const uint8_t*>(record) - base);
    return true;
}

bool EnvironmentKeyframes::PairForTime(float t, bool useOverride, DovResource::THandle* previous,
                                       DovResource::THandle* next, float* previousWeight, float* nextWeight) const
{
    Pick pick;
    // A false answer may leave previous already written, while the weights are set only on
    // success.
    if (!FindKeyframes(t, &pick) || !KeyframeData(pick.previous, previous, useOverride) ||
        !KeyframeData(pick.next, next, useOverride))
        return false;
    *previousWeight = pick.previousWeight;
    *nextWeight = pick.nextWeight;
    return true;
}

// The weights are applied as given and not normalised, so they have to add up to 1 for a true
// average.
void BlendEnvironmentStates(EnvironmentBlendState* out, const EnvironmentBlendState& a,
                            const EnvironmentBlendState& b, const EnvironmentBlendState& c,
                            const EnvironmentBlendState& d, float wa, float wb, float wc, float wd)
{
    auto mix = [&](float EnvironmentBlendState::*field) {
        return a.*field * wa + b.*field * wb + c.*field * wc + d.*field * wd;
    };
    // Built apart from out, so out may be one of the four inputs.
    EnvironmentBlendState r;
    for (int i = 0; i < 4; ++i)
    {
        r.first[i] = a.first[i] * wa + b.first[i] * wb + c.first[i] * wc + d.first[i] * wd;
        r.second[i] = a.second[i] * wa + b.second[i] * wb + c.second[i] * wc + d.second[i] * wd;
    }
    r.scalar32 = mix(&EnvironmentBlendState::scalar32);
    r.scalar36 = mix(&EnvironmentBlendState::scalar36);
    r.scalar40 = mix(&EnvironmentBlendState::scalar40);
    r.scalar48 = mix(&EnvironmentBlendState::scalar48);
    r.scalar56 = mix(&EnvironmentBlendState::scalar56);
    r.scalar60 = mix(&EnvironmentBlendState::scalar60);
    r.scalar64 = mix(&EnvironmentBlendState::scalar64);
    // The magnitude and angle pair blends as a vector.
    float cosines = 0.0f, sines = 0.0f;
    const EnvironmentBlendState* states[4] = {&a, &b, &c, &d};
    const float weights[4] = {wa, wb, wc, wd};
    for (int i = 0; i < 4; ++i)
    {
        // Summing vectors avoids the jump at the end of the circle: equal states at 350 and 10
        // degrees blend to 0, where averaging the angles would give 180.
        const float radians = states[i]->angleDegrees * 0.017453292f;
        cosines += weights[i] * states[i]->magnitude * std::cos(radians);
        sines += weights[i] * states[i]->magnitude * std::sin(radians);
    }
    const float length = std::sqrt(cosines * cosines + sines * sines);
    // Opposed vectors can cancel out, and what is left then has no meaningful direction.
    if (length > 0.001f)
    {
        float angle = std::atan2(sines, cosines) * 57.29578f;
        // Keeps angles above -180 and up to 180, so that this direction has a single value.
        if (angle <= -180.0f)
            angle = 180.0f;
        r.magnitude = length;
        r.angleDegrees = angle;
    }
    else
    {
        r.magnitude = 0.0f;
        r.angleDegrees = 0.0f;
    }
    *out = r;
}

void BuildEnvironmentGradient(const float records[30], KoMathVPU::Vector4 out[6])
{
    KoMathVPU::Vector4 stops[6];
    for (int i = 0; i < 6; ++i)
    {
        const float* r = records + i * 5;
        // The first float becomes the sort key in w and the fifth scales the middle three: {0.5,
        // 1, 2, 3, 2} gives (2, 4, 6, 0.5).
        stops[i] = {r[1] * r[4], r[2] * r[4], r[3] * r[4], r[0]};
    }
    // Stable, so records with equal keys stay in their input order.
    std::stable_sort(stops, stops + 6,
                     [](const KoMathVPU::Vector4& x, const KoMathVPU::Vector4& y) { return x.w < y.w; });
    std::copy(stops, stops + 6, out);
}

float FogDensity(float visibility)
{
    // Expects a visibility above zero; doubling it halves the density.
    return 5.64386f / visibility;
}

float FogTransmittance(const KoMathVPU::Vector3& ray, const KoMathVPU::Vector4& p)
{
    const float y = ray.y;
    const float length = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
    // For p = (0, 0, 2, 0) the density is 2 / (1 + 1) = 1. A ray of (0, 2, 0) then gives 2^-(0.5 *
    // 2) = 0.5.
    const float density = p.z / (1.0f + std::exp2(p.y + p.x * y)) - p.w;
    // The absolute value keeps the exponent from going positive for downward rays, so the result
    // stays at most 1.
    return std::exp2(-std::fabs(density / y) * length);
}

int FormatHoursMinutes(char* out, size_t capacity, float seconds)
{
    // Times of day are small; anything else (negative, not a number, huge) is held in range.
    const float whole = seconds / 60.0f;
    // The range is settled before the cast, because converting a float that does not fit uint32_t
    // is undefined. Not-a-number fails the first comparison and becomes 0.
    const uint32_t minutes = whole > 0.0f ? (whole < 4.0e9f ? uint32_t(whole) : 4000000000u) : 0u;
    // 47100 seconds are 785 minutes, printed as 1305. Part minutes are cut off, and hours do not
    // wrap at 24.
    return FormatToBuffer(out, capacity, "%02u%02u", minutes / 60, minutes - 60 * (minutes / 60));
}
