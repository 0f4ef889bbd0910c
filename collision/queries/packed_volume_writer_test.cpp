/*
 * Checks the writer byte by byte: header fields, payload offsets, cursor and record count, and
 * what stays untouched when a write is refused. Most tests write into a local aligned buffer and
 * compare raw memory with expected bytes, so they pin the record layout as well as the return
 * values. One test also reads its records back through PackedVolumeIterator, and the last takes
 * its buffers from a LinearArena.
 */
#include "collision/queries/packed_volume_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "collision/queries/triangle_batch4.h"
#include "collision/volumes/collision_volume.h"
#include "core/memory/linear_arena.h"
#include "physics/physics_shape.h"

namespace packed_volume_writer_test
{
// With an aligned start, each header and payload lands on a 16-byte boundary, because all their
// sizes are multiples of 16.
struct alignas(16) Buffer
{
    uint8_t bytes[1024];
};

// A zeroed buffer and a writer over all of it.
struct Fresh
{
    Buffer buffer{};
    // Points into this object's own buffer, so a copied Fresh would still write into the original.
    PackedVolumeWriter writer;
    Fresh() { writer.Init(buffer.bytes, sizeof buffer.bytes); }
};

// Fills all 80 bytes with 20 consecutive floats, the 4x4 transform first and the dimensions last.
// View(10) holds 10 to 29, so a shifted or shortened copy shows up in a memcmp.
ShapeInstance View(float seed)
{
    ShapeInstance view;
    float* f = &view.transform.rows[0].x;
    for (int i = 0; i < 20; ++i)
        f[i] = seed + float(i);
    return view;
}

// The four bytes are typeA, typeB, pairFlag and their sum. They are compared raw to fix their
// order in memory, while the wider fields are read through a copy of the header.
void ExpectHeader(const uint8_t* at, const uint8_t (&bytes)[4], uint16_t sizeA, uint16_t sizeB, uint32_t word,
                  uint16_t id, uint16_t secondId)
{
    EXPECT_EQ(std::memcmp(at, bytes, 4), 0)
        << int(at[0]) << " " << int(at[1]) << " " << int(at[2]) << " " << int(at[3]);
    PackedVolumeRecord r;
    std::memcpy(&r, at, 16);
    EXPECT_EQ(r.sizeA, sizeA);
    EXPECT_EQ(r.sizeB, sizeB);
    EXPECT_EQ(r.word, word);
    EXPECT_EQ(r.id, id);
    EXPECT_EQ(r.secondId, secondId);
}

TEST(PackedVolumeWriter, ASphereThenABoxWalkAsTwoRecords)
{
    Buffer buffer{};
    PackedVolumeWriter writer;
    writer.Clear();
    EXPECT_EQ(writer.base, nullptr);
    EXPECT_EQ(writer.Init(buffer.bytes, sizeof buffer.bytes), 1u);
    const Vector4 sphere{1, 2, 3, 0.5f};
    const ShapeInstance box = View(10);
    void* first = writer.AddSphere(sphere, 7, 11);
    void* second = writer.AddBoxView(box, 8, 12);
    // 32 bytes for the sphere record (16 + 16) and 96 for the box record (16 + 80).
    EXPECT_EQ(writer.used, 128);
    EXPECT_EQ(writer.recordCount, 2);
    EXPECT_EQ(first, buffer.bytes + 16);
    EXPECT_EQ(second, buffer.bytes + 48);
    EXPECT_EQ(std::memcmp(buffer.bytes + 16, &sphere, 16), 0);
    EXPECT_EQ(std::memcmp(buffer.bytes + 48, &box, 80), 0);
    ExpectHeader(buffer.bytes, {1, 1, 0, 2}, 16, 0, 7, 11, 65535);
    ExpectHeader(buffer.bytes + 32, {4, 4, 0, 8}, 80, 0, 8, 12, 65535);

    const PackedVolumeList list{buffer.bytes, 16, writer.recordCount, 0};
    PackedVolumeIterator it;
    it.Begin(list);
    // Begin already loads the first record, so its offset and id are taken before the loop; Next
    // then moves from 0 to 32 by the size of the sphere record.
    std::vector<uint16_t> offsets{it.offset};
    std::vector<uint16_t> ids{it.header.id};
    while (it.Next())
    {
        offsets.push_back(it.offset);
        ids.push_back(it.header.id);
    }
    EXPECT_EQ(offsets, (std::vector<uint16_t>{0, 32}));
    EXPECT_EQ(ids, (std::vector<uint16_t>{11, 12}));
}

TEST(PackedVolumeWriter, HeadersOfEverySingleAndPairRecord)
{
    struct Case
    {
        const char* name;
        uint8_t bytes[4];
        uint16_t sizeA, sizeB, secondId;
        // A plain function pointer accepts only lambdas without captures, which is why the
        // payloads below are static.
        void* (*add)(PackedVolumeWriter&);
    };
    static const Vector4 s{1, 2, 3, 4};
    static const ShapeInstance v = View(0);
    static const CapsuleSegmentForm c{{1, 1, 1, 1}, {0, 0, 1, 2}};
    static TriangleBatch4 b{};
    // clang-format off
    const Case cases[] = {
        {"sphere", {1, 1, 0, 2}, 16, 0, 65535, [](PackedVolumeWriter& w) { return w.AddSphere(s, 5, 9); }},
        {"capsule", {2, 2, 0, 4}, 32, 0, 65535, [](PackedVolumeWriter& w) { return w.AddCapsule(c, 5, 9); }},
        {"batch", {3, 3, 0, 6}, 224, 0, 65535, [](PackedVolumeWriter& w) { return w.AddBatch(b, 5, 9); }},
        {"box", {4, 4, 0, 8}, 80, 0, 65535, [](PackedVolumeWriter& w) { return w.AddBoxView(v, 5, 9); }},
        {"cylinder", {5, 5, 0, 10}, 80, 0, 65535, [](PackedVolumeWriter& w) { return w.AddCylinderView(v, 5, 9); }},
        {"sphere-sphere", {1, 1, 1, 3}, 16, 16, 21, [](PackedVolumeWriter& w) { return w.AddSpherePair(s, s, 5, 9, 21); }},
        {"sphere-box", {1, 4, 1, 6}, 16, 80, 21, [](PackedVolumeWriter& w) { return w.AddSphereBoxPair(s, v, 5, 9, 21); }},
        {"box-sphere", {4, 1, 1, 6}, 80, 16, 21, [](PackedVolumeWriter& w) { return w.AddBoxSpherePair(v, s, 5, 9, 21); }},
        {"box-box", {4, 4, 1, 9}, 80, 80, 21, [](PackedVolumeWriter& w) { return w.AddBoxPair(v, v, 5, 9, 21); }},
        {"cylinder-box", {5, 4, 1, 10}, 80, 80, 21, [](PackedVolumeWriter& w) { return w.AddCylinderBoxPair(v, v, 5, 9, 21); }},
    };
    // clang-format on
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        Fresh fresh;
        Buffer& buffer = fresh.buffer;
        PackedVolumeWriter& writer = fresh.writer;
        void* payload = k.add(writer);
        ExpectHeader(buffer.bytes, k.bytes, k.sizeA, k.sizeB, 5, 9, k.secondId);
        EXPECT_EQ(writer.used, 16 + k.sizeA + k.sizeB);
        EXPECT_EQ(writer.recordCount, 1);
        // Singles return their payload, pairs their second payload.
        EXPECT_EQ(payload, buffer.bytes + 16 + (k.sizeB != 0 ? k.sizeA : 0));
    }
}

TEST(PackedVolumeWriter, PayloadCopiesAndHeadersAdvanceTheWriter)
{
    Buffer buffer{};
    PackedVolumeWriter writer;
    writer.Init(buffer.bytes, sizeof buffer.bytes);
    // Offsets below add up the pieces: header 16, sphere 16, view 80, capsule 32 and batch 224,
    // ending at 368. The header does not limit what follows it; the capsule and batch go beyond
    // the pair it describes.
    PackedVolumeRecord* h = writer.WritePairHeader(1, 4, 3, 4, 5);
    EXPECT_EQ(static_cast<void*>(h), buffer.bytes);
    EXPECT_EQ(writer.WriteSphere(Vector4{}), buffer.bytes + 16);
    EXPECT_EQ(writer.WriteView(View(1)), buffer.bytes + 32);
    EXPECT_EQ(writer.WriteCapsule(CapsuleSegmentForm{}), buffer.bytes + 112);
    EXPECT_EQ(writer.WriteBatch(TriangleBatch4{}), buffer.bytes + 144);
    EXPECT_EQ(writer.used, 368);
    EXPECT_EQ(writer.recordCount, 0); // only the Add forms count records
    EXPECT_EQ(writer.Reserve(8), buffer.bytes + 368);
    EXPECT_EQ(writer.used, 376);
}

TEST(PackedVolumeWriter, VolumesBecomeTheirPayloadForms)
{
    // A quarter turn about z with the position in the last row. Its rows are all different, so a
    // transposed or reordered copy would not match the payloads.
    KoMathVPU::Matrix44 t{{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {5, 6, 7, 1}}};
    CollisionVolume volume{};
    volume.transform = t;
    volume.dimensions[0] = 2;
    volume.dimensions[1] = 3;
    volume.dimensions[2] = 4;
    volume.radius = 0.75f;
    const float margin = 0.125f;
    uint32_t marginBits;
    std::memcpy(&marginBits, &margin, 4);

    struct Case
    {
        uint32_t type;
        uint16_t used;
        // Capsule: centre with the radius in w, then row 2 of the transform with dimensions[0] in
        // w. Cylinder: only 18 floats are listed, so the two trailing zeros of its dimensions are
        // not compared.
        std::vector<float> payload;
    };
    const Case cases[] = {
        {kVolumeTypeSphere, 32, {5, 6, 7, 0.75f}},
        {kVolumeTypeCapsule, 48, {5, 6, 7, 0.75f, 0, 0, 1, 2}},
        {kVolumeTypeBox, 96, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1, 2, 3, 4, 0}},
        {kVolumeTypeCylinder, 96, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1, 0.75f, 2}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.type);
        volume.type = GetVolumeTypeDescriptor(k.type);
        Fresh fresh;
        Buffer& buffer = fresh.buffer;
        PackedVolumeWriter& writer = fresh.writer;
        EXPECT_EQ(writer.AddVolume(volume, t, margin, 33), buffer.bytes + 16);
        EXPECT_EQ(writer.used, k.used);
        EXPECT_EQ(writer.recordCount, 1);
        // A single record names its type twice with flag 0, so the sum byte is twice the type: 4
        // for a capsule, 10 for a cylinder.
        const uint8_t bytes[4] = {uint8_t(k.type), uint8_t(k.type), 0, uint8_t(2 * k.type)};
        ExpectHeader(buffer.bytes, bytes, uint16_t(k.used - 16), 0, marginBits, 33, 65535);
        EXPECT_EQ(std::memcmp(buffer.bytes + 16, k.payload.data(), k.payload.size() * 4), 0);
    }

    for (uint32_t type : {kVolumeTypeTriangle, kVolumeTypeAggregate, kVolumeTypeNone})
    {
        SCOPED_TRACE(type);
        volume.type = GetVolumeTypeDescriptor(type);
        Fresh fresh;
        Buffer& buffer = fresh.buffer;
        PackedVolumeWriter& writer = fresh.writer;
        EXPECT_EQ(writer.AddVolume(volume, t, margin, 33), nullptr);
        EXPECT_EQ(writer.used, 0);
        EXPECT_EQ(writer.recordCount, 0);
        // The buffer starts zeroed and a written record would begin with a non-zero type, so a
        // zero first byte shows that no header was left behind.
        EXPECT_EQ(buffer.bytes[0], 0);
    }
}

TEST(PackedVolumeWriter, ARecordThatDoesNotFitIsNotWritten)
{
    Buffer buffer;
    // The fill pattern covers all 1024 bytes although the writer is given 120, so a write past the
    // capacity would be seen inside memory the test owns.
    std::memset(buffer.bytes, 0xAB, sizeof buffer.bytes);
    PackedVolumeWriter writer;
    writer.Init(buffer.bytes, 120);
    EXPECT_NE(writer.AddBoxView(View(0), 1, 1), nullptr);  // 96
    EXPECT_EQ(writer.AddSphere(Vector4{}, 2, 2), nullptr); // 32 more would pass 120
    // After the box, 24 bytes remain. The refused calls need 48, 80, 32 and 25 bytes, the last
    // being one too many.
    EXPECT_EQ(writer.AddSpherePair(Vector4{}, Vector4{}, 2, 2, 3), nullptr);
    EXPECT_EQ(writer.WriteView(View(0)), nullptr);
    EXPECT_EQ(writer.WriteCapsule(CapsuleSegmentForm{}), nullptr);
    EXPECT_EQ(writer.Reserve(25), nullptr);
    EXPECT_EQ(writer.used, 96);
    EXPECT_EQ(writer.recordCount, 1);
    // Has to run before the next successful write, which overwrites the pattern from byte 96.
    for (size_t i = 96; i < sizeof buffer.bytes; ++i)
        ASSERT_EQ(buffer.bytes[i], 0xAB) << i;
    EXPECT_EQ(writer.WriteSphere(Vector4{}), buffer.bytes + 96); // exactly to the end still fits
    EXPECT_EQ(writer.Reserve(8), buffer.bytes + 112);
    EXPECT_EQ(writer.used, 120);

    PackedVolumeWriter cleared;
    cleared.Clear();
    EXPECT_EQ(cleared.AddSphere(Vector4{}, 0, 0), nullptr);
    // Zero bytes would pass the capacity test, as 0 + 0 <= 0, so it is the null base that refuses
    // this call.
    EXPECT_EQ(cleared.Reserve(0), nullptr);
}

TEST(PackedVolumeWriter, ArenaBuffersAllowNinetySixBytesAVolume)
{
    // Sized for the sequence below: 288 and then 65535 bytes fit in 70000, which leaves under
    // 4200, too few for the 9600 of the last request.
    alignas(16) static uint8_t block[70000];
    LinearArena arena;
    arena.Init(block, sizeof block);
    PackedVolumeWriter writer;
    EXPECT_EQ(writer.InitFromArena(arena, 3), 1u);
    EXPECT_EQ(writer.capacity, 288);
    EXPECT_EQ(writer.used, 0);
    EXPECT_EQ(writer.recordCount, 0);
    EXPECT_TRUE(arena.Contains(writer.base));
    EXPECT_EQ(arena.GetUsedSize(), 288u);
    // Three box records of 96 bytes fill the 288 exactly, so even a sphere is refused afterwards.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(writer.AddBoxView(View(0), 0, uint16_t(i)), nullptr);
    EXPECT_EQ(writer.AddSphere(Vector4{}, 0, 3), nullptr);

    // More volumes than 16 bits of bytes hold: the buffer stops at 65535.
    EXPECT_EQ(writer.InitFromArena(arena, 1000), 1u);
    EXPECT_EQ(writer.capacity, 65535);

    // An arena that cannot give the bytes leaves a cleared writer.
    EXPECT_EQ(writer.InitFromArena(arena, 100), 0u);
    EXPECT_EQ(writer.base, nullptr);
    EXPECT_EQ(writer.capacity, 0);
    EXPECT_EQ(writer.AddSphere(Vector4{}, 0, 0), nullptr);
}
} // namespace packed_volume_writer_test
