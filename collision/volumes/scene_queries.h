#pragma once
#include <cstddef>
#include <cstdint>

#include "collision/volumes/collision_volume.h"
#include "collision/volumes/record_stream.h"
#include "collision/volumes/request_list.h"
#include "collision/volumes/scene_commands.h"

class CachedTriangleList;

// What modules ask the collision scene, and where its answers appear.
namespace VX::Scene
{
// The first byte of the buffers' state words: bit 3 while written or cleared, bit 4 while the
// scene reads.
constexpr uint32_t kBufferBusy = 0x08;
constexpr uint32_t kBufferReading = 0x10;

// `filter` bit 1 adds the world geometry; exactly 2 asks for the world only.
constexpr uint32_t kFilterWorld = 0x02;

struct alignas(16) SegmentRequest
{
    Vector4 start;
    Vector4 end;
    uint32_t tag;
    uint32_t filter;
    uint16_t ignoredObject;
    uint32_t mode;
    uint8_t extra;
};
static_assert(sizeof(SegmentRequest) == 64 && offsetof(SegmentRequest, mode) == 44);

namespace SceneQueryList
{
// Appends the segment query {start, end, tag, filter, ignoredObject, mode, extra} to the list;
// null, nothing appended, when the list is full.
template <uint32_t Capacity>
SegmentRequest* AddSegment(RequestList<SegmentRequest, Capacity>& list, uint32_t tag, uint32_t filter,
                           uint8_t extra, const Vector4& start, const Vector4& end, uint16_t ignoredObject,
                           uint32_t mode)
{
    SegmentRequest* q = list.Append();
    if (q == nullptr)
        return nullptr;
    *q = SegmentRequest{};
    q->start = start;
    q->end = end;
    q->tag = tag;
    q->filter = filter;
    q->ignoredObject = ignoredObject;
    q->mode = mode;
    q->extra = extra;
    return q;
}
} // namespace SceneQueryList

struct alignas(16) SphereRequest
{
    Vector4 sphere; // centre xyz, radius w
    uint32_t tag;
    uint32_t filter;
    uint16_t ignoredObject;
    uint32_t mode;
    uint8_t extra;
};
static_assert(sizeof(SphereRequest) == 48);

struct alignas(16) VolumeRequest
{
    Matrix44 placement;
    uint32_t tag;
    uint32_t filter;
    uint16_t ignoredObject;
    uint32_t mode;
    VolumeImage image;
    uint8_t extra;
};
static_assert(sizeof(VolumeRequest) == 224 && offsetof(VolumeRequest, image) == 80);

struct alignas(16) WorldSegmentRequest
{
    Vector4 start;
    Vector4 end;
    uint32_t tag;
};
static_assert(sizeof(WorldSegmentRequest) == 48);

// List 8's entries are carried over unread.
struct alignas(16) CopiedRequest
{
    uint8_t bytes[32];
};
struct alignas(16) ExtraRequest
{
    uint8_t bytes[48];
};

// ---- request stream payloads ----

enum RequestKind : uint32_t
{
    kRequestSegment = 0,
    kRequestSphere = 1,
    kRequestVolume = 2,
    kRequestFrustum = 3,
    kRequestVisibility = 4,
};

struct alignas(16) SegmentQueryPayload
{
    Vector4 start;
    Vector4 end;
    uint32_t tag;
    uint32_t filter;
};
struct alignas(16) SphereQueryPayload
{
    Vector4 sphere;
    uint32_t tag;
    uint32_t filter;
};
struct alignas(16) VolumeQueryPayload
{
    uint32_t tag;
    uint32_t filter;
    uint8_t unused[8];
    Matrix44 placement;
    VolumeImage image;
};
static_assert(offsetof(VolumeQueryPayload, placement) == 16 && offsetof(VolumeQueryPayload, image) == 80);
struct alignas(16) FrustumQueryPayload
{
    uint32_t tag;
    uint32_t filter;
    uint8_t unused[8];
    Vector4 planes[8];
};
static_assert(offsetof(FrustumQueryPayload, planes) == 16);
// Posted by the graphics module in the render step.
struct alignas(16) VisibilityRequest
{
    uint8_t head[64];
    Vector4 frustum[8];
    uint32_t tag;
    uint32_t levelMask;
};
static_assert(offsetof(VisibilityRequest, frustum) == 64 && offsetof(VisibilityRequest, tag) == 192 &&
              offsetof(VisibilityRequest, levelMask) == 196);

class SceneQueryBuffer
{
public:
    static constexpr uint32_t kRequestStreamBytes = 16388;
    static constexpr uint32_t kListCount = 9;

    SceneQueryBuffer() { Construct(); }
    SceneQueryBuffer(const SceneQueryBuffer&) = delete;
    SceneQueryBuffer& operator=(const SceneQueryBuffer&) = delete;

    void Construct();
    // Every list count 0, the extra list's too, the request stream emptied.
    void Reset();
    void ClearRequestLists();
    // The header {entries, capacity, count} of list k (0 to 8), as its first three fields.
    void* GetListHeader(uint32_t k) const { return k < kListCount ? lists[k] : nullptr; }

    uint32_t state = 1;
    void* lists[kListCount] = {};
    RecordStream<kRequestStreamBytes> requests;
    RequestList<ExtraRequest, 256> extra;
    RequestList<SegmentRequest, 256> segmentContacts;    // 0
    RequestList<SegmentRequest, 256> segmentNearest;     // 1
    RequestList<SegmentRequest, 16> segmentBlocked;      // 2
    RequestList<SphereRequest, 16> sphereOverlap;        // 3
    RequestList<VolumeRequest, 256> volumeValue;         // 4
    RequestList<VolumeRequest, 64> volumeObjects;        // 5
    RequestList<WorldSegmentRequest, 256> worldContacts; // 6
    RequestList<WorldSegmentRequest, 256> worldNearest;  // 7
    RequestList<CopiedRequest, 256> copied;              // 8
    // Set by the resource loader when it compacted table 0: the scene's resource data moved.
    uint8_t TableDataMoved = 0;
};

// ---- results ----

enum ResultKind : uint32_t
{
    kResultEntities = 0,
    kResultContacts = 1,
    kResultHit = 2,
    kResultBlocked = 3,
    kResultOverlapping = 4,
    kResultVolumeValue = 5,
    kResultObjects = 6,
};

constexpr uint16_t kNoObject = 0xFFFF;

struct alignas(16) ResultContact
{
    Vector4 point;
    Vector4 normal;
    uint16_t objectA;
    uint16_t objectB;
    float depth;
    uint32_t word;
    uint8_t unused[4];
};
static_assert(sizeof(ResultContact) == 48);

struct alignas(16) ResultHit
{
    Vector4 point;
    Vector4 normal;
    uint16_t object;
    uint8_t unused0[2];
    uint32_t tag;
    uint16_t secondObject;
    uint8_t unused1[2];
    float fraction;
    uint32_t word;
    uint8_t hit;
};
static_assert(sizeof(ResultHit) == 64 && offsetof(ResultHit, fraction) == 44 &&
              offsetof(ResultHit, hit) == 52);

// The contact list of the output (appended by no frame step).
struct alignas(16) OutputContact
{
    Vector4 vectors[3];
    uint16_t objectA;
    uint16_t objectB;
    uint32_t word0;
    uint32_t word1;
    uint16_t tail[2];
};
static_assert(sizeof(OutputContact) == 64);

class SceneOutput
{
public:
    static constexpr uint32_t kResultStreamBytes = 32772;

    SceneOutput() { Construct(); }
    SceneOutput(const SceneOutput&) = delete;
    SceneOutput& operator=(const SceneOutput&) = delete;

    void Construct();
    // Result stream emptied, contact and pair counts 0.
    void Reset();

    // The writers drop a record that does not fit the stream and say so with false (null).
    bool WriteEntities(uint32_t tag, uint32_t runWord, const uint16_t* entities, uint32_t n);
    uint16_t* ReserveEntities(uint32_t tag, uint32_t runWord, uint32_t n);
    bool WriteContacts(uint32_t tag, const ResultContact* contacts, uint32_t n);
    bool WriteHit(const ResultHit& hit);
    // Kinds 3 and 4: a tag and a flag byte.
    bool WriteFlag(uint32_t kind, uint32_t tag, bool flag);
    bool WriteVolumeValue(uint32_t tag, float value, bool hit);
    bool WriteObjects(uint32_t tag, const uint16_t* objects, uint32_t n);
    // Records with an 8- or 12-byte payload of a given kind.
    bool WriteSmall(uint32_t kind, const void* payload, uint32_t size);
    // Copies source contacts in, the last two u16 set to 0; false once the list is full.
    bool AppendContact(const Vector4* vectors, uint16_t objectA, uint16_t objectB, uint32_t word0,
                       uint32_t word1);

    uint32_t state = 1;
    RecordStream<kResultStreamBytes> results;
    RequestList<OutputContact, 2048> contacts;
    RequestList<ScenePair, 128> pairs;
    const CachedTriangleList* triangleCache = nullptr;
};

// Sets and clears bit 3 of a buffer's first byte through a pointer to its state word.
inline void SetBusy(uint32_t* state)
{
    *state |= kBufferBusy;
}
inline void ClearBusy(uint32_t* state)
{
    *state &= ~kBufferBusy;
}
} // namespace VX::Scene
