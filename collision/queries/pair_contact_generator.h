#pragma once
#include <cstdint>

#include "collision/volumes/primitive_contact.h"
#include "collision/volumes/scene_commands.h"

class SceneObjectTable;
class SceneShapeStore;
class VolumeQueryWorkspace;
struct SceneVolumeRecord;

using VX::Scene::OverlapPair;

// One contact between two volume records, appended to the caller's contact list.
struct alignas(16) PairContact
{
    Vector4 pointA;
    Vector4 pointB;
    Vector4 negatedNormal;
    uint32_t recordA;
    uint32_t recordB;
    uint32_t words[2];
};
static_assert(sizeof(PairContact) == 64);

struct PairContactList
{
    static constexpr uint8_t kBusy = 0x08;
    uint32_t state;
    PairContact* records;
    uint32_t capacity;
    uint32_t count;
};

struct ContactTrackRecord
{
    uint32_t record;
    uint32_t contactPartner;
    uint32_t testPartner;
};
static_assert(sizeof(ContactTrackRecord) == 12);

// The pairs to contact, and the records to track and untrack, of one direct contact run.
struct ContactRequest
{
    static constexpr uint8_t kReading = 0x10;
    uint32_t state = 1;
    VX::Scene::RequestList<OverlapPair, 16384> pairs;
    VX::Scene::RequestList<ContactTrackRecord, 256> track;
    VX::Scene::RequestList<uint32_t, 256> untrack;

    ContactRequest() = default;
    ContactRequest(const ContactRequest&) = delete;
    ContactRequest& operator=(const ContactRequest&) = delete;
    ~ContactRequest()
    {
        pairs.count = track.count = untrack.count = 0;
        state = 0;
    }
};

// Turns overlap pairs straight into contact records on the calling thread through the volume
// library's pair tests, and keeps a set of tracked records that are re-tested and contacted
// every run until they separate.
class PairContactGenerator
{
public:
    static constexpr uint32_t kRecords = 5048;
    static constexpr uint32_t kTrackedBitWords = 5056 / 64;
    static constexpr uint32_t kNoIndex = 0xFFFF;
    static constexpr uint32_t kStateCapacity = 100;

    // The two volume-library entry points a run calls; tests put scripted ones in their place.
    struct VolumeLibrary
    {
        // Two volumes that are not aggregates: true when they touch within the margin, with the
        // points, normal and words in the result.
        bool (*pairTest)(PrimitiveContact* result, const CollisionVolume* a, const Matrix44* recordA,
                         const CollisionVolume* b, const Matrix44* recordB, float margin);
        // At least one aggregate: loads the state with the pair and runs the iteration; returns
        // the number of result blocks and points *blocks at them.
        uint32_t (*aggregatePairs)(VolumeQueryWorkspace* state, const CollisionVolume* a,
                                   const Matrix44* recordA, const CollisionVolume* b, const Matrix44* recordB,
                                   float margin, const PrimitiveContact** blocks);
    };
    static const VolumeLibrary& GetVolumeLibrary();

    PairContactGenerator();
    ~PairContactGenerator();
    PairContactGenerator(const PairContactGenerator&) = delete;
    PairContactGenerator& operator=(const PairContactGenerator&) = delete;

    bool Prepare(SceneObjectTable* objectTable, SceneShapeStore* shapeStore);
    bool Release();
    void Shutdown() {}

    void Run(ContactRequest* request, PairContactList* contacts);
    void Track(const VX::Scene::RequestList<ContactTrackRecord, 256>& list);
    void Untrack(const ContactRequest* request);
    void RefreshTracked(PairContactList* contacts);
    void ContactPairs(PairContactList* contacts, const VX::Scene::RequestList<OverlapPair, 16384>& pairs);
    void ContactPair(const OverlapPair& pair, PairContactList* contacts);
    void ContactRecords(PairContactList* contacts, const SceneVolumeRecord* recordA, uint32_t indexA,
                        const CollisionVolume* shapeA, const SceneVolumeRecord* recordB, uint32_t indexB,
                        const CollisionVolume* shapeB, float margin);
    static bool AppendContact(PairContactList* contacts, const PairContact& contact);

    // Tracked records below 5,048; -1 when none.
    int32_t FirstTracked() const;
    int32_t NextTracked(uint32_t after) const;
    bool IsTracked(uint32_t record) const
    {
        return record < kRecords && (trackedBits[record >> 6] >> (record & 63) & 1u) != 0;
    }

    uint32_t prepareStep = 0;
    uint32_t releaseStep = 1;
    SceneShapeStore* shapeStore = nullptr;
    SceneObjectTable* objectTable = nullptr;
    VolumeQueryWorkspace* pairState = nullptr;
    uint64_t trackedBits[kTrackedBitWords] = {};
    uint32_t contactPartner[kRecords] = {};
    uint32_t testPartner[kRecords] = {};
    // Neither volume an aggregate; only a; b (whatever a is); an aggregate run with contacts.
    uint32_t pairStats[4] = {};
    uint32_t simpleContacts = 0;
    uint32_t aggregateContacts = 0;
    VolumeLibrary library;

private:
    // The record's shape: its entry's taken shape below 4,608, else null.
    const CollisionVolume* FindShape(const SceneVolumeRecord& record) const;

    // The pair-test state lives in a block of the library's size for (100, 100).
    void* m_stateBlock = nullptr;
};
