#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The world's triggers as loaded: box, sphere and point records read in place from the
// "TriggerData" payload after its references were fixed up (32-bit addresses in low memory).
// One signed 16-bit index runs over boxes, then spheres, then points.

// The 20-byte head every trigger record starts with.
struct TriggerShape
{
    enum Shape : uint8_t
    {
        kBox = 0,
        kSphere = 1,
        kPoint = 2,
    };
    static constexpr uint8_t kDirectional = 0x01;
    static constexpr uint8_t kCollidable = 0x02;
    static constexpr uint8_t kAnyKind = 255;

    float position[3];
    uint32_t id;
    uint8_t kind;
    uint8_t shape;
    uint8_t flags;
    uint8_t zero;

    bool IsDirectional() const { return (flags & kDirectional) != 0; }
    bool IsCollidable() const { return (flags & kCollidable) != 0; }
    bool Matches(uint32_t wantedId, uint8_t wantedKind) const
    {
        return id == wantedId && (wantedKind == kAnyKind || kind == wantedKind);
    }
    KoMathVPU::Vector4 GetPosition() const { return {position[0], position[1], position[2], 1.0f}; }

    // Rows 0 to 2 the box's rotation (row-vector form), row 3 its position. Box records only.
    void GetBoxMatrix(KoMathVPU::Matrix44* out) const;
    // Row 2 of the box matrix.
    KoMathVPU::Vector4 GetBoxAxis() const;
    void GetOrientation(KoMathVPU::Matrix44* out) const;
    KoMathVPU::Vector4 GetAxis() const;
    float GetBoundingRadius() const;
};
static_assert(sizeof(TriggerShape) == 20);

struct TriggerBox
{
    TriggerShape head;
    float quaternion[4];
    float extents[3]; // full side lengths
};
static_assert(sizeof(TriggerBox) == 48);

struct TriggerSphere
{
    TriggerShape head;
    float radius;
};
static_assert(sizeof(TriggerSphere) == 24);

struct TriggerPoint
{
    TriggerShape head;
    float direction[3];
};
static_assert(sizeof(TriggerPoint) == 32);

struct TriggerCell
{
    uint32_t indexes; // address of the i16 list
    int16_t count;
    uint8_t unused[2];

    const int16_t* GetIndexes() const { return reinterpret_cast<const int16_t*>(uintptr_t(indexes)); }
};
static_assert(sizeof(TriggerCell) == 8);

// The payload header, references fixed up.
struct TriggerData
{
    static constexpr uint16_t kNone = 0xFFFF;

    uint32_t version;
    uint32_t boxes;
    int32_t boxCount;
    uint32_t spheres;
    int32_t sphereCount;
    uint32_t points;
    int32_t pointCount;
    uint32_t cells;
    int32_t gridWidth;
    int32_t gridHeight;
    float originX;
    float originZ;
    float cellSizeX;
    float cellSizeZ;

    int32_t GetTotal() const { return boxCount + sphereCount + pointCount; }
    // Null for an index outside the three arrays, or whose record has another array's shape.
    const TriggerShape* GetTrigger(int32_t index) const;
    const TriggerCell* GetCell(int32_t column, int32_t row) const;
    // Truncated toward zero, not clamped.
    int32_t GetColumn(float x) const { return TruncateCell((x - originX) * (1.0f / cellSizeX)); }
    int32_t GetRow(float z) const { return TruncateCell((z - originZ) * (1.0f / cellSizeZ)); }
    // Toward zero; a position far off the grid (or not a number) lands far outside it, never
    // past the range the neighbourhood arithmetic can take.
    static int32_t TruncateCell(float f)
    {
        constexpr float kFar = 1 << 28;
        if (!(f > -kFar))
            return -(1 << 28);
        if (!(f < kFar))
            return 1 << 28;
        return int32_t(f);
    }
};
static_assert(sizeof(TriggerData) == 56);
