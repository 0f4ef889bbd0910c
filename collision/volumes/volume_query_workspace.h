#pragma once
#include <cstdint>

#include "collision/volumes/aggregate_volume.h"
#include "collision/volumes/bit_table.h"
#include "collision/volumes/primitive_contact.h"
#include "core/memory/memory_requirements.h"

// The overlap contact query: one query volume against a list of volumes, aggregates expanded on
// both sides by two box-overlap gatherers, the overlapping primitives paired into candidate
// groups and run through the contact routines. Everything lives in one caller block behind this
// header; nothing is allocated during a query.
//
// Caller: Create once; per query set inputs, inputTransforms, inputCount, cursor 0, pairFilter,
// margin, queryVolume and queryTransform, call FindContacts and read the contacts.
class alignas(16) VolumeQueryWorkspace
{
public:
    // Kind 0 only: the header, two gatherers, the group buffer (capacityB 8-byte units),
    // capacityB contacts and capacityB + 1 primitives, each part 16-byte aligned.
    static ko::core::MemoryRequirements GetMemoryRequirements(uint32_t capacityA, uint32_t capacityB);
    // Lays the workspace out in a block of that size; the block must be provided.
    static VolumeQueryWorkspace* Create(void* block, uint32_t capacityA, uint32_t capacityB);

    // The candidate search; returns the number of (head, item) pairs written. The groups index
    // the gatherers' outputs, which the next input overwrites, so a search ends after the first
    // input that produced groups and the next call resumes at the cursor.
    uint32_t GatherGroups();
    // Searches and collides until the inputs are used up or the contacts are full; returns the
    // number of contacts written.
    uint32_t FindContacts();
    // FindContacts of the query volume against one volume, no pair filter; the inputs are only
    // borrowed for the call.
    uint32_t FindContactsWith(const CollisionVolume* volume, const Matrix44* transform,
                              const CollisionVolume* query, const Matrix44* placed, float contactMargin);

    const CollisionVolume* const* inputs;
    const Matrix44* const* inputTransforms; // may be null
    uint32_t inputCount;
    uint32_t cursor;
    const ko::BitTable* pairFilter; // null: no filtering
    float margin;
    uint32_t* groupBuffer;
    uint32_t pairCount;
    uint32_t groupBufferCapacity; // in 8-byte units
    uint32_t groupCount;
    CollisionPrimitive* primitiveScratch;
    PrimitiveContact* contacts;
    uint32_t contactCapacity;
    const CollisionVolume* queryVolume;
    const Matrix44* queryTransform; // may be null
    BoxOverlapGatherer* firstGatherer;
    BoxOverlapGatherer* secondGatherer;
    // Set when a full group buffer cut an input's pairs short since the cursor was last 0: the
    // cursor moves on past such an input, so its remaining pairs are lost.
    bool truncated;
};
