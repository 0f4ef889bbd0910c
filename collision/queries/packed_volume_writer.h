#pragma once
// Writes packed volume lists: records of a 16-byte header and one payload (a single volume) or
// two (a pair) appended into a caller's buffer. Every write is bounded by the capacity: a record
// that does not fit whole is not written at all.
#include <cstdint>

#include "collision/queries/batch_library.h"
#include "core/math/vector.h"

class LinearArena;
struct CollisionVolume;
struct ShapeInstance;
struct CapsuleSegmentForm;
// The batch lives in the collision namespace; a global declaration of the name would be a second,
// unrelated type that clashes with the other query headers' using-declarations.
namespace ko::collision
{
struct TriangleBatch4;
}
using ko::collision::TriangleBatch4;

struct PackedVolumeWriter
{
    uint8_t* base;
    uint16_t used;
    uint16_t recordCount;
    uint16_t capacity;

    // Bytes the arena form allows per volume: room for any single record of types 1, 2, 4, 5.
    static constexpr uint32_t kBytesPerVolume = 96;

    void Clear();
    uint32_t Init(void* buffer, uint16_t capacity);
    // Takes volumeCount * 96 bytes from the arena, at most 65535. 0 and the writer cleared when
    // the arena cannot give them.
    uint32_t InitFromArena(LinearArena& arena, uint32_t volumeCount);

    // base + used, and used grows by size; null and nothing taken when size does not fit.
    void* Reserve(uint32_t size);

    PackedVolumeRecord* WriteSingleHeader(uint8_t type, uint32_t word, uint16_t id);
    PackedVolumeRecord* WritePairHeader(uint8_t typeA, uint8_t typeB, uint32_t word, uint16_t id,
                                        uint16_t secondId);
    void* WriteSphere(const Vector4& sphere);
    void* WriteCapsule(const CapsuleSegmentForm& capsule);
    void* WriteView(const ShapeInstance& view);
    void* WriteBatch(const TriangleBatch4& batch);

    // Single records; each returns its payload, or null with nothing written when it does not fit.
    void* AddSphere(const Vector4& sphere, uint32_t word, uint16_t id);
    void* AddCapsule(const CapsuleSegmentForm& capsule, uint32_t word, uint16_t id);
    void* AddBatch(const TriangleBatch4& batch, uint32_t word, uint16_t id);
    void* AddBoxView(const ShapeInstance& view, uint32_t word, uint16_t id);
    void* AddCylinderView(const ShapeInstance& view, uint32_t word, uint16_t id);

    // Pair records; each returns its second payload, or null with nothing written.
    void* AddSpherePair(const Vector4& a, const Vector4& b, uint32_t word, uint16_t id, uint16_t secondId);
    void* AddBoxPair(const ShapeInstance& a, const ShapeInstance& b, uint32_t word, uint16_t id,
                     uint16_t secondId);
    void* AddSphereBoxPair(const Vector4& a, const ShapeInstance& b, uint32_t word, uint16_t id,
                           uint16_t secondId);
    void* AddBoxSpherePair(const ShapeInstance& a, const Vector4& b, uint32_t word, uint16_t id,
                           uint16_t secondId);
    void* AddCylinderBoxPair(const ShapeInstance& a, const ShapeInstance& b, uint32_t word, uint16_t id,
                             uint16_t secondId);

    // A scene volume of type 1, 2, 4 or 5 in its payload form, as a single record whose word is
    // the margin's bits; other types add nothing. Returns the payload or null.
    void* AddVolume(const CollisionVolume& volume, const KoMathVPU::Matrix44& transform, float margin,
                    uint16_t id);

private:
    bool Fits(uint32_t size) const { return uint32_t(used) + size <= capacity; }
    void* Copy(const void* from, uint32_t size);
    void* AddSingle(uint8_t type, const void* payload, uint32_t word, uint16_t id);
    void* AddPair(uint8_t typeA, const void* a, uint8_t typeB, const void* b, uint32_t word, uint16_t id,
                  uint16_t secondId);
};
