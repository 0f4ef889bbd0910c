/*
 * Turns overlap pairs, and records kept in a tracked set, into contact records on a list the
 * caller supplies. Run takes in new track requests, re-tests the tracked records and then works
 * through the overlap pairs. Both routes end in ContactRecords, which picks the simple pair test
 * or the aggregate run and passes the points to AppendContact. The object table and shape store
 * are borrowed between Prepare and Release, while the workspace for aggregates is allocated once
 * in the constructor. A full list drops further contacts, but the contact counters go on rising.
 */
#include "collision/queries/pair_contact_generator.h"

#include "collision/queries/scene_object_table.h"
#include "collision/queries/scene_shape_store.h"
#include "collision/volumes/volume_query_workspace.h"

#include <cstdlib>
#include <cstring>

namespace
{
bool LibraryPairTest(PrimitiveContact* result, const CollisionVolume* a, const Matrix44* ta,
                     const CollisionVolume* b, const Matrix44* tb, float margin)
{
    return CollideVolumePair(result, a, ta, b, tb, margin, nullptr);
}

// The blocks belong to the workspace, so the caller has to copy what it needs before the next
// aggregate pair goes through the same workspace. The pointer is cleared first, so a null state
// gives zero contacts and a null pointer.
uint32_t LibraryAggregatePairs(VolumeQueryWorkspace* state, const CollisionVolume* a, const Matrix44* ta,
                               const CollisionVolume* b, const Matrix44* tb, float margin,
                               const PrimitiveContact** blocks)
{
    *blocks = nullptr;
    if (state == nullptr)
        return 0;
    const uint32_t n = state->FindContactsWith(a, ta, b, tb, margin);
    *blocks = state->contacts;
    return n;
}

const PairContactGenerator::VolumeLibrary kLibrary = {LibraryPairTest, LibraryAggregatePairs};

Vector4 Negated(const Vector4& v)
{
    return Vector4{-v.x, -v.y, -v.z, -v.w};
}

bool IsAggregate(const CollisionVolume* v)
{
    return v->type == GetVolumeTypeDescriptor(kVolumeTypeAggregate);
}
} // namespace

const PairContactGenerator::VolumeLibrary& PairContactGenerator::GetVolumeLibrary()
{
    return kLibrary;
}

PairContactGenerator::PairContactGenerator() : library(kLibrary)
{
    prepareStep = 0;
    releaseStep = 1;
    const ko::core::MemoryRequirements r =
        VolumeQueryWorkspace::GetMemoryRequirements(kStateCapacity, kStateCapacity);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding up to 16:
    // 100 bytes would become 112.
    const size_t size = (size_t(r.kinds[0].size) + 15) & ~size_t(15);
    m_stateBlock = std::aligned_alloc(16, size);
    // Without a block pairState stays null. Simple pairs still work then, and
    // LibraryAggregatePairs reports no contacts for the others.
    if (m_stateBlock != nullptr)
        pairState = VolumeQueryWorkspace::Create(m_stateBlock, kStateCapacity, kStateCapacity);
}

PairContactGenerator::~PairContactGenerator()
{
    std::free(m_stateBlock);
}

bool PairContactGenerator::Prepare(SceneObjectTable* table, SceneShapeStore* store)
{
    // Step 0 takes the tables and empties the tracked set. A repeated call at step 1 returns true
    // but ignores its arguments, so changing tables needs a Release first.
    if (prepareStep == 0)
    {
        objectTable = table;
        shapeStore = store;
        std::memset(trackedBits, 0, sizeof(trackedBits));
    }
    if (prepareStep > 1)
        return false;
    prepareStep = 1;
    releaseStep = 0;
    return true;
}

// Forgets the borrowed tables without freeing them and sets prepareStep back to 0, so the next
// Prepare accepts new ones. The tracked bits stay as they are until that Prepare clears them.
bool PairContactGenerator::Release()
{
    if (releaseStep == 0)
    {
        objectTable = nullptr;
        shapeStore = nullptr;
    }
    if (releaseStep > 1)
        return false;
    releaseStep = 1;
    prepareStep = 0;
    return true;
}

void PairContactGenerator::Run(ContactRequest* request, PairContactList* contacts)
{
    request->state |= ContactRequest::kReading;
    contacts->state |= PairContactList::kBusy;
    // Tracking comes first so that a record requested now is tested and contacted in this same
    // run. The untrack list is not read here; it takes effect through Untrack.
    Track(request->track);
    RefreshTracked(contacts);
    ContactPairs(contacts, request->pairs);
    request->state &= ~uint32_t(ContactRequest::kReading);
    contacts->state &= ~uint32_t(PairContactList::kBusy);
}

void PairContactGenerator::Track(const VX::Scene::RequestList<ContactTrackRecord, 256>& list)
{
    for (uint32_t i = 0; i < list.count; ++i)
    {
        const ContactTrackRecord& t = list[i];
        if (t.record >= kRecords)
            continue;
        // Record 130 lands in word 2, bit 2, since 130 = 2 x 64 + 2. Tracking a record again keeps
        // the bit and replaces both partners.
        trackedBits[t.record >> 6] |= uint64_t(1) << (t.record & 63);
        contactPartner[t.record] = t.contactPartner;
        testPartner[t.record] = t.testPartner;
    }
}

void PairContactGenerator::Untrack(const ContactRequest* request)
{
    for (uint32_t i = 0; i < request->untrack.count; ++i)
    {
        const uint32_t r = request->untrack[i];
        if (r < kRecords)
            trackedBits[r >> 6] &= ~(uint64_t(1) << (r & 63));
    }
}

const CollisionVolume* PairContactGenerator::FindShape(const SceneVolumeRecord& record) const
{
    return shapeStore != nullptr ? shapeStore->GetEntryShape(record.userWord) : nullptr;
}

void PairContactGenerator::RefreshTracked(PairContactList* contacts)
{
    if (objectTable == nullptr)
        return;
    // Clearing the current record's bit inside the loop does not upset the walk, because
    // NextTracked searches the bits afresh from the following index.
    for (int32_t r = FirstTracked(); r >= 0; r = NextTracked(uint32_t(r)))
    {
        const uint32_t self = uint32_t(r);
        const SceneVolumeRecord* record = objectTable->GetRecord(self);
        const SceneVolumeRecord* tested = objectTable->GetRecord(testPartner[self]);
        const SceneVolumeRecord* partner = objectTable->GetRecord(contactPartner[self]);
        const CollisionVolume* shape = record != nullptr ? FindShape(*record) : nullptr;
        const CollisionVolume* testShape = tested != nullptr ? FindShape(*tested) : nullptr;
        const CollisionVolume* partnerShape = partner != nullptr ? FindShape(*partner) : nullptr;
        // This test is used for its yes or no alone. The contact points come from a second test,
        // against contactPartner, in ContactRecords.
        PrimitiveContact result;
        // A record that has lost its partner or its shape has separated too.
        const bool touching =
            shape != nullptr && testShape != nullptr &&
            library.pairTest(&result, shape, &record->transform, testShape, &tested->transform, 0.0f);
        if (!touching)
        {
            trackedBits[self >> 6] &= ~(uint64_t(1) << (self & 63));
            continue;
        }
        // A missing contact partner gives no contact but leaves the record tracked, because
        // separation is judged against testPartner.
        if (partnerShape != nullptr)
            ContactRecords(contacts, record, self, shape, partner, contactPartner[self], partnerShape, 0.0f);
    }
}

void PairContactGenerator::ContactPairs(PairContactList* contacts,
                                        const VX::Scene::RequestList<OverlapPair, 16384>& pairs)
{
    // In a Run this reset comes after RefreshTracked, so the final counters cover the overlap
    // pairs and leave out the contacts of tracked records.
    std::memset(pairStats, 0, sizeof(pairStats));
    simpleContacts = 0;
    aggregateContacts = 0;
    for (uint32_t i = 0; i < pairs.count; ++i)
        if (pairs[i].groupFlag == 0)
            ContactPair(pairs[i], contacts);
}

void PairContactGenerator::ContactPair(const OverlapPair& pair, PairContactList* contacts)
{
    if (pair.a == kNoIndex || pair.b == kNoIndex || objectTable == nullptr)
        return;
    const SceneVolumeRecord* a = objectTable->GetRecord(pair.a);
    const SceneVolumeRecord* b = objectTable->GetRecord(pair.b);
    if (a == nullptr || b == nullptr || a->owner == b->owner)
        return;
    const CollisionVolume* shapeA = FindShape(*a);
    const CollisionVolume* shapeB = FindShape(*b);
    if (shapeA == nullptr || shapeB == nullptr)
        return;
    // The pair's relativeMotionSq goes on unchanged as the contact margin, whereas tracked records
    // use 0.
    ContactRecords(contacts, a, pair.a, shapeA, b, pair.b, shapeB, pair.relativeMotionSq);
}

void PairContactGenerator::ContactRecords(PairContactList* contacts, const SceneVolumeRecord* recordA,
                                          uint32_t indexA, const CollisionVolume* shapeA,
                                          const SceneVolumeRecord* recordB, uint32_t indexB,
                                          const CollisionVolume* shapeB, float margin)
{
    const bool aggregateA = IsAggregate(shapeA);
    const bool aggregateB = IsAggregate(shapeB);
    if (!aggregateA && !aggregateB)
        ++pairStats[0];
    else if (!aggregateB)
        ++pairStats[1];
    else
        ++pairStats[2];

    if (!aggregateA && !aggregateB)
    {
        PrimitiveContact result;
        if (!library.pairTest(&result, shapeA, &recordA->transform, shapeB, &recordB->transform, margin))
            return;
        const uint32_t n = result.pointCount < kMaxContactPoints ? result.pointCount : kMaxContactPoints;
        for (uint32_t i = 0; i < n; ++i)
        {
            AppendContact(contacts, PairContact{result.firstPoints[i],
                                                result.secondPoints[i],
                                                Negated(result.normal),
                                                indexA,
                                                indexB,
                                                {result.firstTag, result.secondTag}});
            // Counted even when AppendContact turns the contact away, so this total can exceed the
            // number stored.
            ++simpleContacts;
        }
        return;
    }

    const PrimitiveContact* blocks = nullptr;
    const uint32_t n = library.aggregatePairs(pairState, shapeA, &recordA->transform, shapeB,
                                              &recordB->transform, margin, &blocks);
    if (n == 0 || blocks == nullptr)
        return;
    // Comes on top of slot 1 or 2, which this pair has already raised.
    ++pairStats[3];
    for (uint32_t k = 0; k < n; ++k)
    {
        const PrimitiveContact& block = blocks[k];
        const uint32_t points = block.pointCount < kMaxContactPoints ? block.pointCount : kMaxContactPoints;
        for (uint32_t i = 0; i < points; ++i)
        {
            // Skips building a contact that would be dropped; the loop still runs on so that
            // aggregateContacts reaches the full total.
            if (contacts->count < contacts->capacity)
                AppendContact(contacts, PairContact{block.firstPoints[i],
                                                    block.secondPoints[i],
                                                    Negated(block.normal),
                                                    indexA,
                                                    indexB,
                                                    {block.firstTag, block.secondTag}});
            ++aggregateContacts;
        }
    }
}

bool PairContactGenerator::AppendContact(PairContactList* contacts, const PairContact& contact)
{
    // A null record array is treated like a full list.
    if (contacts->records == nullptr || contacts->count >= contacts->capacity)
        return false;
    contacts->records[contacts->count++] = contact;
    return true;
}

int32_t PairContactGenerator::FirstTracked() const
{
    for (uint32_t r = 0; r < kRecords; ++r)
        if (IsTracked(r))
            return int32_t(r);
    return -1;
}

// The search leaves out the given index itself, so passing 5047, the last record, gives -1 at
// once.
int32_t PairContactGenerator::NextTracked(uint32_t after) const
{
    for (uint32_t r = after + 1; r < kRecords; ++r)
        if (IsTracked(r))
            return int32_t(r);
    return -1;
}
