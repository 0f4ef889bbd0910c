#pragma once
#include <cstddef>
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

// The per-frame lists through which game code hands the render interface what to draw: vehicle
// lights, world light instances and point glows (render phase), wheel contacts and trail
// commands (simulation phase). Appends to a full list are dropped.

struct alignas(16) RenderListObject
{
    KoMathVPU::Matrix44 transform;
    uint32_t modelIds[3];
    float flashRate;
    float range;
    uint32_t lightMask; // the light types that are on
    uint32_t idCount;
    uint32_t weight;
};

struct alignas(16) RenderListInstance
{
    KoMathVPU::Vector4 rows[4];
    uint32_t lightListIds[4];
    uint32_t idCount;
    uint16_t lightId;
};

struct alignas(16) RenderListPoint
{
    KoMathVPU::Vector4 position;
    KoMathVPU::Vector4 direction;
    DovResource::THandle glowTemplate;
    float intensity;
};

struct RenderList
{
    static constexpr uint32_t kObjects = 96;
    static constexpr uint32_t kInstances = 256;
    static constexpr uint32_t kPoints = 192;

    void Reset() { objectCount = instanceCount = pointCount = totalWeight = 0; }
    // Ignored when full or when idCount is 0; ids beyond three are not kept.
    void AddObject(const KoMathVPU::Matrix44& transform, const uint32_t* ids, uint32_t idCount,
                   float flashRate, float range, uint32_t lightMask, uint32_t weight);
    void AddInstance(const KoMathVPU::Vector4 rows[4], const uint32_t* ids, uint32_t idCount,
                     uint16_t lightId);
    // Position and direction are the matrix's translation and third rows.
    void AddPoint(const KoMathVPU::Matrix44& transform, const DovResource::THandle& glowTemplate,
                  float intensity);

    RenderListObject objects[kObjects];
    RenderListInstance instances[kInstances];
    RenderListPoint points[kPoints];
    uint32_t objectCount;
    uint32_t instanceCount;
    uint32_t pointCount;
    uint32_t totalWeight;
};

// One wheel's contact as the callers post it: five vectors (the callers' three floats ride in
// the fourth components of vectors 0, 2 and 3) and the surface's effect.
struct alignas(16) WheelContactEntry
{
    KoMathVPU::Vector4 vectors[5];
    DovResource::THandle effect;
};

struct WheelContactList
{
    static constexpr uint32_t kCapacity = 256;

    // Dropped when full: vector 0 takes float 3, vector 2 float 1 and vector 3 float 2 as their
    // fourth components.
    void Add(const KoMathVPU::Vector4& v0, const KoMathVPU::Vector4& v1, const KoMathVPU::Vector4& v2,
             const KoMathVPU::Vector4& v3, float f1, float f2, float f3, const KoMathVPU::Vector4& v4,
             const DovResource::THandle& effect)
    {
        if (count >= kCapacity)
            return;
        WheelContactEntry& c = entries[count++];
        c.vectors[0] = {v0.x, v0.y, v0.z, f3};
        c.vectors[1] = v1;
        c.vectors[2] = {v2.x, v2.y, v2.z, f1};
        c.vectors[3] = {v3.x, v3.y, v3.z, f2};
        c.vectors[4] = v4;
        c.effect = effect;
    }

    WheelContactEntry entries[kCapacity];
    uint32_t count;
};

// Trail commands of the frame: entries {address, size} into a 16-byte based command buffer.
struct TrailCommandList
{
    static constexpr uint32_t kCapacity = 576;
    static constexpr uint32_t kBufferBytes = 36864;

    struct Entry
    {
        uint8_t* address;
        uint32_t size;
    };

    // Points the header at the entries and at the buffer rounded up to 16 bytes; the byte
    // capacity loses what the rounding took.
    void Construct();
    void Clear() { count = bytesUsed = 0; }
    // A block of the command buffer, or null at 576 commands or past the byte capacity.
    void* Allocate(uint32_t size);

    uint32_t count;
    uint32_t capacity;
    Entry* entryArray;
    uint32_t* tags; // none here
    uint32_t bytesUsed;
    uint32_t byteCapacity;
    uint8_t* base;
    Entry entries[kCapacity];
    uint8_t buffer[kBufferBytes];
};
