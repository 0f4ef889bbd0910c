/*
 * Appends volume records to a buffer that the caller or an arena owns, keeping only a base pointer
 * and 16-bit byte and record counts. The typed Add calls go through AddSingle or AddPair, which
 * check room for the whole record, write the header, copy the payloads behind it and count the
 * record. The Write calls and Reserve append raw pieces at the same cursor without counting them.
 * Init, InitFromArena or Clear has to run first, since the fields have no initialisers.
 */
#include "collision/queries/packed_volume_writer.h"

#include <algorithm>
#include <cstring>

#include "collision/queries/triangle_batch4.h"
#include "collision/volumes/collision_volume.h"
#include "core/memory/linear_arena.h"
#include "physics/physics_shape.h"

// The Write functions copy these sizes as literal byte counts, so a type that changed size would
// be cut short or read past its end.
static_assert(sizeof(ShapeInstance) == 80 && sizeof(CapsuleSegmentForm) == 32 &&
              sizeof(TriangleBatch4) == 224);

void PackedVolumeWriter::Clear()
{
    base = nullptr;
    used = 0;
    recordCount = 0;
    capacity = 0;
}

uint32_t PackedVolumeWriter::Init(void* buffer, uint16_t bytes)
{
    base = static_cast<uint8_t*>(buffer);
    // A null buffer gets capacity 0 and Init still returns 1; the Add calls then return null.
    capacity = buffer != nullptr ? bytes : 0;
    used = 0;
    recordCount = 0;
    return 1;
}

uint32_t PackedVolumeWriter::InitFromArena(LinearArena& arena, uint32_t volumeCount)
{
    // Multiplied in 64 bits because a 32-bit product would wrap from 44,739,243 volumes on and ask
    // for a tiny buffer.
    const uint64_t wanted = uint64_t(volumeCount) * kBytesPerVolume;
    // used and capacity are 16-bit: 682 volumes give 65472 bytes, while 683 would need 65568 and
    // get 65535.
    const uint32_t size = uint32_t(std::min<uint64_t>(wanted, 0xFFFFu));
    void* buffer = arena.Allocate(size);
    if (buffer == nullptr)
    {
        // Drops any earlier buffer, so later writes fail instead of landing in the old one.
        Clear();
        return 0;
    }
    return Init(buffer, uint16_t(size));
}

// Adds no alignment padding. Headers and payloads are multiples of 16 bytes, so offsets stay
// multiples of 16 until some other size is reserved.
void* PackedVolumeWriter::Reserve(uint32_t size)
{
    if (base == nullptr || !Fits(size))
        return nullptr;
    void* at = base + used;
    used = uint16_t(used + size);
    return at;
}

void* PackedVolumeWriter::Copy(const void* from, uint32_t size)
{
    void* at = Reserve(size);
    if (at != nullptr)
        std::memcpy(at, from, size);
    return at;
}

// Appends the header alone and leaves recordCount as it is; payload A and then payload B must
// follow directly.
PackedVolumeRecord* PackedVolumeWriter::WritePairHeader(uint8_t typeA, uint8_t typeB, uint32_t word,
                                                        uint16_t id, uint16_t secondId)
{
    PackedVolumeRecord header{};
    header.typeA = typeA;
    header.typeB = typeB;
    header.pairFlag = 1;
    // Runs once both types and the flag are set, as the total is their sum: types 1 and 4 in a
    // pair give 6.
    header.UpdateTotal();
    header.sizeA = uint16_t(PackedVolumeRecord::PayloadSize(typeA));
    header.sizeB = uint16_t(PackedVolumeRecord::PayloadSize(typeB));
    header.word = word;
    header.id = id;
    header.secondId = secondId;
    return static_cast<PackedVolumeRecord*>(Copy(&header, sizeof header));
}

PackedVolumeRecord* PackedVolumeWriter::WriteSingleHeader(uint8_t type, uint32_t word, uint16_t id)
{
    PackedVolumeRecord header{};
    header.typeA = type;
    header.typeB = type;
    header.pairFlag = 0;
    header.UpdateTotal();
    header.sizeA = uint16_t(PackedVolumeRecord::PayloadSize(type));
    // typeB repeats the type even in a single record, so sizeB 0 and pairFlag 0 are what mark the
    // second payload as absent.
    header.sizeB = 0;
    header.word = word;
    header.id = id;
    header.secondId = 0xFFFF;
    return static_cast<PackedVolumeRecord*>(Copy(&header, sizeof header));
}

void* PackedVolumeWriter::WriteSphere(const Vector4& sphere)
{
    return Copy(&sphere, 16);
}

void* PackedVolumeWriter::WriteCapsule(const CapsuleSegmentForm& capsule)
{
    return Copy(&capsule, 32);
}

void* PackedVolumeWriter::WriteView(const ShapeInstance& view)
{
    return Copy(&view, 80);
}

void* PackedVolumeWriter::WriteBatch(const TriangleBatch4& batch)
{
    return Copy(&batch, 224);
}

void* PackedVolumeWriter::AddSingle(uint8_t type, const void* payload, uint32_t word, uint16_t id)
{
    const uint32_t size = PackedVolumeRecord::PayloadSize(type);
    // Checks header and payload together. With 96 of 120 bytes used, a sphere's header alone would
    // fit up to 112 but its payload would end at 128, leaving a header without data.
    if (base == nullptr || !Fits(16 + size))
        return nullptr;
    WriteSingleHeader(type, word, id);
    void* at = Copy(payload, size);
    ++recordCount;
    return at;
}

void* PackedVolumeWriter::AddPair(uint8_t typeA, const void* a, uint8_t typeB, const void* b, uint32_t word,
                                  uint16_t id, uint16_t secondId)
{
    const uint32_t sizeA = PackedVolumeRecord::PayloadSize(typeA);
    const uint32_t sizeB = PackedVolumeRecord::PayloadSize(typeB);
    if (base == nullptr || !Fits(16 + sizeA + sizeB))
        return nullptr;
    WritePairHeader(typeA, typeB, word, id, secondId);
    // Payload order has to match sizeA and sizeB in the header. The first payload starts sizeA
    // bytes before the returned pointer.
    Copy(a, sizeA);
    void* second = Copy(b, sizeB);
    ++recordCount;
    return second;
}

void* PackedVolumeWriter::AddSphere(const Vector4& sphere, uint32_t word, uint16_t id)
{
    return AddSingle(1, &sphere, word, id);
}

void* PackedVolumeWriter::AddCapsule(const CapsuleSegmentForm& capsule, uint32_t word, uint16_t id)
{
    return AddSingle(2, &capsule, word, id);
}

void* PackedVolumeWriter::AddBatch(const TriangleBatch4& batch, uint32_t word, uint16_t id)
{
    return AddSingle(3, &batch, word, id);
}

void* PackedVolumeWriter::AddBoxView(const ShapeInstance& view, uint32_t word, uint16_t id)
{
    return AddSingle(4, &view, word, id);
}

// Same 80-byte payload as a box view; only the type bytes tell the two apart.
void* PackedVolumeWriter::AddCylinderView(const ShapeInstance& view, uint32_t word, uint16_t id)
{
    return AddSingle(5, &view, word, id);
}

void* PackedVolumeWriter::AddSpherePair(const Vector4& a, const Vector4& b, uint32_t word, uint16_t id,
                                        uint16_t secondId)
{
    return AddPair(1, &a, 1, &b, word, id, secondId);
}

void* PackedVolumeWriter::AddBoxPair(const ShapeInstance& a, const ShapeInstance& b, uint32_t word,
                                     uint16_t id, uint16_t secondId)
{
    return AddPair(4, &a, 4, &b, word, id, secondId);
}

void* PackedVolumeWriter::AddSphereBoxPair(const Vector4& a, const ShapeInstance& b, uint32_t word,
                                           uint16_t id, uint16_t secondId)
{
    return AddPair(1, &a, 4, &b, word, id, secondId);
}

// The order of the arguments is kept, not normalised: here the sphere lies 96 bytes into the
// record, in AddSphereBoxPair the box lies at 32.
void* PackedVolumeWriter::AddBoxSpherePair(const ShapeInstance& a, const Vector4& b, uint32_t word,
                                           uint16_t id, uint16_t secondId)
{
    return AddPair(4, &a, 1, &b, word, id, secondId);
}

void* PackedVolumeWriter::AddCylinderBoxPair(const ShapeInstance& a, const ShapeInstance& b, uint32_t word,
                                             uint16_t id, uint16_t secondId)
{
    return AddPair(5, &a, 4, &b, word, id, secondId);
}

// Placement comes from the transform argument alone; volume.transform is not read.
void* PackedVolumeWriter::AddVolume(const CollisionVolume& volume, const KoMathVPU::Matrix44& transform,
                                    float margin, uint16_t id)
{
    uint32_t word;
    // Copies the bits, not the value: a margin of 0.125 is stored as 0x3E000000.
    std::memcpy(&word, &margin, 4);
    const Vector4& centre = transform.rows[3];
    KoMathVPU::Matrix44Affine rows;
    std::memcpy(&rows, &transform, sizeof rows);
    switch (volume.GetTypeId())
    {
    case kVolumeTypeSphere:
        return AddSphere(Vector4{centre.x, centre.y, centre.z, volume.radius}, word, id);
    case kVolumeTypeCapsule:
    {
        const Vector4 radius{volume.radius, volume.radius, volume.radius, volume.radius};
        const float d = volume.dimensions[0];
        CapsuleSegmentForm capsule;
        capsule.Build(centre, transform.rows[2], radius, Vector4{d, d, d, d});
        return AddCapsule(capsule, word, id);
    }
    case kVolumeTypeBox:
    {
        ShapeInstance view;
        view.Construct(rows, Vector4{volume.dimensions[0], volume.dimensions[1], volume.dimensions[2], 0.0f},
                       Vector4{0.0f, 0.0f, 0.0f, 0.0f});
        return AddBoxView(view, word, id);
    }
    case kVolumeTypeCylinder:
    {
        ShapeInstance view;
        view.transform = rows;
        view.dimensions = Vector4{volume.radius, volume.dimensions[0], 0.0f, 0.0f};
        return AddCylinderView(view, word, id);
    }
    default:
        return nullptr;
    }
}
