#pragma once
// A take: one authored camera shot, keyed values of the 77 elements over a normalised time 0..1
// stretched over its duration. TAKTakeData is the stored block (as it lies in a loaded camera-take
// resource or as the library makes it); TAKTake binds to one, decodes its bit-packed values and
// evaluates every track at a time, cutting between the sub-takes of an assembly.
#include <cstddef>
#include <cstdint>

#include "camera/cinematic/tak_elements.h"

namespace TAK
{
struct TAKGroup;

struct TAKCounts
{
    uint16_t keyCount;
    uint16_t controlCount;
};

// The 116-byte header; the control-index table, key-time table and value blocks follow.
struct TAKTakeData
{
    // Group list links and the owning group: 32-bit addresses, rewritten when the block is
    // registered (loaded data and the library's heap lie below 2 GiB).
    uint32_t next;
    uint32_t prev;
    uint32_t id;
    char name[28];
    uint32_t group;
    float duration;
    // 1: the library allocated the block; 0: it lies in a loaded resource.
    uint32_t owned;
    TAKCounts counts[kCategoryCount];

    static constexpr uint32_t kHeaderSize = 116;
    // The owned word of a loaded block that failed its check: never linked, played or freed.
    static constexpr uint32_t kRefused = 0xFFFFFFFFu;

    uint32_t Size() const;
    static uint32_t MaxSize();
    void InitNewTake();
    bool Equals(const TAKTakeData& other) const;
    void CopyFrom(const TAKTakeData& other);
    bool IsAssembly() const { return counts[kAssembly].keyCount > 0; }
    bool IsRefused() const { return owned == kRefused; }
    uint8_t* Payload() { return reinterpret_cast<uint8_t*>(this) + kHeaderSize; }
    const uint8_t* Payload() const { return reinterpret_cast<const uint8_t*>(this) + kHeaderSize; }
    // Whether the block can be read in place within `available` bytes: its size fits, every keyed
    // category with interpolated elements has at least two control points and control indexes
    // that leave room for the next point, and the key times do not decrease.
    bool Check(uint32_t available) const;
};
static_assert(sizeof(TAKTakeData) == 116);
static_assert(offsetof(TAKTakeData, next) == 0 && offsetof(TAKTakeData, prev) == 4);
static_assert(offsetof(TAKTakeData, id) == 8 && offsetof(TAKTakeData, name) == 12);
static_assert(offsetof(TAKTakeData, group) == 40 && offsetof(TAKTakeData, duration) == 44);
static_assert(offsetof(TAKTakeData, owned) == 48 && offsetof(TAKTakeData, counts) == 52);
static_assert(offsetof(TAKTakeData, counts) + 4 * kAssembly == 92);

// clamp(t, 0, 1) x 65535 rounded half up: the form of the key-time table.
uint16_t TimeCode(float t);

struct TAKTrack
{
    uint16_t controlCount;
    uint16_t keyCount;
    uint16_t currentKey;
    const uint8_t* controlIndexes;
    const uint8_t* keyTimes;
};

// Laid out like a one-axis follower: the ends, their tangents, then the cubic.
struct TAKSegment
{
    float p0, t0, p1, t1;
    float a, b, c, d;
    float spare[4];
};

class TAKTake
{
public:
    TAKTake();
    ~TAKTake();
    TAKTake(const TAKTake&) = delete;
    TAKTake& operator=(const TAKTake&) = delete;

    TAKTakeData* Attach(TAKTakeData* block, bool keepAssembly);
    bool NewTake();

    float ValueAt(uint32_t element, uint32_t index) const;
    int32_t IntValueAt(uint32_t element, uint32_t index) const;
    TAKValue RawValueAt(uint32_t element, uint32_t index) const;
    float GetFloat(uint32_t element) const;
    int32_t GetInt(uint32_t element) const;
    // Integer types write the low bits of value.i, type 3 the code of value.f, type 4 the single;
    // an index outside the element's values is ignored.
    void SetValue(uint32_t element, uint32_t index, TAKValue value);

    float KeyTime(uint32_t category, uint32_t key) const;
    float KeyDuration(uint32_t category, uint32_t key) const;
    uint16_t ControlIndex(uint32_t category, uint32_t key) const;
    void SetKeyTime(uint32_t category, uint32_t key, float t);
    void SetControlIndex(uint32_t category, uint32_t key, uint16_t index);
    bool IsCut(uint32_t category, uint32_t key, bool after) const;

    // Evaluation.
    struct KeySpan
    {
        uint16_t key;
        float start;
        float end;
        bool changed;
    };
    KeySpan FindKey(uint32_t category, float t);
    bool EvaluateTrack(uint32_t category, float t, bool force);
    float Tangent(uint32_t element, uint32_t category, uint32_t key, bool atEnd) const;
    bool SetTime(float t, bool force, bool plainTake = false);
    void SelectSubTake(uint32_t index, bool evaluate);
    void PlayAt(TAKTakeData* block, float t);

    // Single fields.
    uint16_t CurrentKey(uint32_t category) const { return tracks[category].currentKey; }
    uint16_t KeyCount(uint32_t category) const { return tracks[category].keyCount; }
    uint16_t ControlCount(uint32_t category) const { return tracks[category].controlCount; }
    const uint8_t* ValueBlock(uint32_t element) const { return valueBlocks[element]; }
    float Duration() const;
    float SubDuration() const;

    TAKTakeData* data = nullptr;
    float time = 0.0f;
    float localTime = 0.0f;
    TAKTakeData* subData = nullptr;
    TAKValue values[kElementCount] = {};
    TAKTrack tracks[kCategoryCount] = {};
    TAKSegment segments[kInterpolatedElementCount] = {};
    uint8_t* valueBlocks[kElementCount] = {};

private:
    uint32_t CodeOfKey(uint32_t category, uint32_t key) const;
    uint32_t ValueCount(const TAKElementDesc& d) const;
};
} // namespace TAK
