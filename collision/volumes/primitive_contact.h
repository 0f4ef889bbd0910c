#pragma once
#include <cstdint>

#include "collision/volumes/contact_points.h"

struct GatheredVolume;

// The contact record of one pair of primitives; arrays of them lie back to back.
struct alignas(16) PrimitiveContact
{
    const CollisionVolume* firstVolume;
    uint32_t firstTag;
    const CollisionVolume* secondVolume;
    uint32_t secondTag;
    int32_t pairIndex; // -1 when the distance cut rejected the pair
    CoreShapeResult firstFeature;
    CoreShapeResult secondFeature;
    Vector4 pairNormal;   // the pair routine's (or the caller's) direction, first toward second
    float pairSeparation; // the pair routine's signed distance
    Vector4 normal;       // the final contact normal
    Vector4 firstPoint;   // representative points, radii applied
    Vector4 secondPoint;
    float separation; // (secondPoint - firstPoint) . normal
    Vector4 firstPoints[kMaxContactPoints];
    Vector4 secondPoints[kMaxContactPoints];
    float pointSeparations[kMaxContactPoints];
    uint32_t pointCount;
};

// The separation of the pair through the pair table, lane x; the normal goes to *normal.
float PairSeparation(const CollisionPrimitive* first, const CollisionPrimitive* second, Vector4* normal);
void CopyCoreShapeResult(CoreShapeResult* destination, const CoreShapeResult* source);

// The single primitive first in every pair against count primitives (sizeof apart); results
// compacted into contacts in pair order. Returns the count written, at most min(count, capacity).
uint32_t CollidePrimitiveWithList(PrimitiveContact* contacts, uint32_t capacity, const CollisionPrimitive* first,
                                  const CollisionPrimitive* seconds, uint32_t count, float margin);
// The mirror image: every list element first, the single primitive second.
uint32_t CollideListWithPrimitive(PrimitiveContact* contacts, uint32_t capacity, const CollisionPrimitive* firsts,
                                  uint32_t count, const CollisionPrimitive* second, float margin);
// One pair of volumes into the caller's record (volumes, tags and pair index untouched). False
// for an aggregate or a disabled volume (record untouched), or when no points result. axis, when
// given, carries the pair normal in x, y, z and the separation in w.
bool CollideVolumePair(PrimitiveContact* contact, const CollisionVolume* first, const Matrix44* firstTransform,
                       const CollisionVolume* second, const Matrix44* secondTransform, float margin,
                       const Vector4* axis);

// The one-pair form of CollidePrimitiveWithList (the contact record is its scratch too).
uint32_t CollidePrimitivePair(PrimitiveContact* contact, const CollisionPrimitive* first,
                              const CollisionPrimitive* second, float margin);
// CollidePrimitivePair on pair i into contacts[i]; the number of pairs that produced points.
uint32_t CollidePrimitivePairs(PrimitiveContact* contacts, const CollisionPrimitive* firsts,
                               const CollisionPrimitive* seconds, uint32_t count, float margin);
// Primitives of count volumes, placed by an array of transforms or of transform pointers (a
// null pointer places a volume by its own matrix). Aggregates build nothing and are left out;
// returns the number built.
uint32_t BuildPrimitives(CollisionPrimitive* primitives, const CollisionVolume* volumes, const Matrix44* transforms,
                         uint32_t count);
uint32_t BuildPrimitives(CollisionPrimitive* primitives, const CollisionVolume* volumes,
                         const Matrix44* const* transforms, uint32_t count);
// Builds the list into scratch, then CollidePrimitiveWithList.
uint32_t CollidePrimitiveWithVolumes(PrimitiveContact* contacts, uint32_t capacity, CollisionPrimitive* scratch,
                                     const CollisionPrimitive* first, const CollisionVolume* volumes,
                                     const Matrix44* transforms, uint32_t count, float margin);

// A candidate group: the head entry, the side flag and its items. The entries are indices into
// the two gatherers' outputs (heads in one, items in the other), so a group is 12 bytes plus 4
// per item whatever the pointer width.
// Words: head, count, side (0: the head is the single first primitive; 1: the items come
// first), then count item indices.
struct CandidateGroup
{
    static constexpr uint32_t kHeaderWords = 3;
    uint32_t head;
    uint32_t count;
    uint32_t side;

    const uint32_t* Items() const { return reinterpret_cast<const uint32_t*>(this) + kHeaderWords; }
    uint32_t* Items() { return reinterpret_cast<uint32_t*>(this) + kHeaderWords; }
};
static_assert(sizeof(CandidateGroup) == 12);

// Runs every group through the list routines, the query side first; groups met once the
// contacts are full are skipped. scratch holds room for the head and the largest group.
uint32_t CollideGroups(PrimitiveContact* contacts, uint32_t capacity, CollisionPrimitive* scratch,
                       const uint32_t* groups, uint32_t groupCount, float margin, const GatheredVolume* heads,
                       const GatheredVolume* items);
