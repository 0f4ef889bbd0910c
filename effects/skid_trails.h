#pragma once
#include <cstdint>

#include "core/math/vector.h"
#include "effects/effect_emitter_table.h"
#include "effects/render_interface_lists.h"

struct GameClock;

// Skid marks: skidding wheels post trail commands during the update; the render step turns
// them into strips of up to 16 points in a pool of 100 buffers recycled round-robin.

using SkidTrailHandle = uint32_t;

struct SkidTrailBuffer
{
    static constexpr uint32_t kPoints = 16;
    static constexpr uint8_t kFree = 2;

    struct Point
    {
        KoMathVPU::Vector4 position; // w: the point's value
        KoMathVPU::Vector4 side;     // w: the point's time
    } points[kPoints];
    uint8_t count;
    uint8_t continued;
    uint8_t list; // 0, 1, or kFree
    uint8_t listIndex;
    float width;
    struct SkidTrailSlot* owner;
};

struct SkidTrailSlot
{
    SkidTrailBuffer* trail;
    float width;
    float lastTime; // -1.0 when empty
    // The handle whose start command the slot took; commands of any other handle are stale.
    uint32_t handle;

    // No trail; the handle stays, so a wheel whose buffer the pool took goes on with a new one.
    void Clear()
    {
        trail = nullptr;
        width = -1.0f;
        lastTime = -1.0f;
    }
    void Reset()
    {
        Clear();
        handle = 0xfff;
    }
};

class SkidTrailPool
{
public:
    static constexpr uint32_t kBuffers = 100;
    static constexpr uint32_t kLists = 2;

    // Every buffer free, both lists empty, cursor 0.
    void Reset();
    // The buffer at the cursor, unlinked first when in use, reset and appended to list k.
    SkidTrailBuffer* Acquire(uint32_t list);
    void Unlink(SkidTrailBuffer* buffer);
    uint32_t IndexOf(const SkidTrailBuffer* buffer) const { return uint32_t(buffer - buffers); }

    SkidTrailBuffer* lists[kLists][kBuffers];
    uint32_t listCounts[kLists];
    SkidTrailBuffer buffers[kBuffers];
    uint32_t cursor;
};

extern const KoMathVPU::Vector4 kSkidTrailListColours[SkidTrailPool::kLists];

struct SkidTrailHandles
{
    static constexpr uint32_t kSlots = 72;
    uint32_t words[kSlots];

    void Reset()
    {
        for (uint32_t& w : words)
            w = kEffectHandleNone;
    }
    bool IsCurrent(SkidTrailHandle handle) const
    {
        const uint32_t index = handle & kEffectHandleIndexMask;
        return index < kSlots && words[index] == handle;
    }
};

enum SkidTrailCommandKind : uint32_t
{
    kTrailStart = 0,
    kTrailPoint = 1,
    kTrailRelease = 2,
};

// A trail command as it lies in the command list: 64 bytes (12 for a release).
struct alignas(16) SkidTrailCommand
{
    uint32_t kind;
    uint32_t zero;
    uint32_t handle;
    float value;
    float time;
    float width; // start only
    uint32_t list;
    uint32_t pad;
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 side;
};
static_assert(sizeof(SkidTrailCommand) == 64);
constexpr uint32_t kSkidTrailReleaseBytes = 12;

namespace SkidTrails
{
// The clock the commands take their time from (seconds = microseconds / 1,000,000); none: 0.
void SetClock(const GameClock* clock);
float Now();

void Create(SkidTrailHandles* handles, TrailCommandList* commands, SkidTrailHandle* out,
            const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& side, float value, float width,
            uint32_t list);
// Posted only for a current handle.
void AddPoint(SkidTrailHandles* handles, TrailCommandList* commands, SkidTrailHandle handle,
              const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& side, float value, uint32_t list);
void Release(SkidTrailHandles* handles, TrailCommandList* commands, SkidTrailHandle handle);
inline bool IsHandleValid(const SkidTrailHandles& handles, SkidTrailHandle handle)
{
    return handles.IsCurrent(handle);
}

// Applies the frame's commands; a command naming a slot past 71, or one of a handle other than
// the one that started the slot's trail, is ignored.
void ApplyCommands(const TrailCommandList& commands, SkidTrailSlot slots[72], SkidTrailPool* pool);
void AppendPoint(SkidTrailSlot* slot, SkidTrailPool* pool, uint32_t list, float value, float time,
                 const KoMathVPU::Vector4& position, const KoMathVPU::Vector4& side);
// Adds a point to a trail; false when it was dropped.
bool AddToTrail(SkidTrailBuffer* trail, float value, float time, const KoMathVPU::Vector4& position,
                const KoMathVPU::Vector4& side);
// Handles whose slot holds no trail advance their generation.
void RetireFinished(SkidTrailHandles* handles, const SkidTrailSlot slots[72]);
} // namespace SkidTrails
