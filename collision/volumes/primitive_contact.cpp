/*
 * Finds contacts between primitives: it measures each pair, drops the distant ones, takes the
 * facing feature of both shapes, builds point pairs from them and finishes the normal, radii and
 * separations. CollideList does this for one primitive against a list, using the caller's contact
 * array first as scratch and then for the packed results. The group, pair and volume entry points
 * feed it, while CollideVolumePair runs the same steps for two volumes and can take a known axis.
 * Normals point from the first primitive to the second throughout, so swapping the order flips
 * them.
 */
#include "collision/volumes/primitive_contact.h"

#include "collision/volumes/aggregate_volume.h"
#include "collision/volumes/triangle_volume.h"
#include "collision/volumes/volume_math.h"

#include <cstring>

using VolumeMath::Dot3;
using VolumeMath::Neg;
using VolumeMath::Splat;

namespace
{
constexpr float kSameSpot = VolumeMath::kSquaredEpsilon; // 1.1920929e-7

// The routine's normal, or a candidate normal m when the projected gap along m is not below the
// routine's separation; m is negated when the second primitive lies on its negative side.
Vector4 TestCandidateNormal(const CollisionPrimitive* P, const CollisionPrimitive* Q, const Vector4& m,
                            const Vector4& pairNormal, float pairSeparation)
{
    Vector4 p[2], q[2];
    P->ops.ProjectOntoAxis(P, m, p);
    Q->ops.ProjectOntoAxis(Q, m, q);
    // Lane x of entry 0 is the low end and of entry 1 the high end. If P spans 0 to 1 and Q spans
    // 3 to 4 along m, then a = 2, b = -4 and m is kept with gap 2. With the spans exchanged b = 2
    // wins, and the negated m again points from P to Q.
    const float a = q[0].x - p[1].x;
    const float b = p[0].x - q[1].x;
    const float gap = a > b ? a : b;
    // The routine's normal stays when it separates the pair further than m does; on a tie the
    // candidate wins.
    if (pairSeparation > gap)
        return pairNormal;
    return b > a ? Neg(m) : m;
}

// Steps shared by every entry point once the points exist: the normal, the radii, the
// representative points and the triangle filter. Returns the point count left.
uint32_t FinishContact(PrimitiveContact* R, const CollisionPrimitive* P, const CollisionPrimitive* Q,
                       const Vector4& pairNormal, float pairSeparation, const ContactPointPairs& pts)
{
    // Callers must pass at least one point, since the averaging below divides by the count.
    const uint32_t count = pts.count < kMaxContactPoints ? pts.count : kMaxContactPoints;
    for (uint32_t k = 0; k < count; ++k)
    {
        R->firstPoints[k] = pts.first[k];
        R->secondPoints[k] = pts.second[k];
    }
    R->pointCount = count;

    Vector4 normal = pairNormal;
    if (count == 1)
    {
        const Vector4 m = pts.second[0] - pts.first[0];
        const float mm = Dot3(m, m);
        // mm is a squared length, so points closer than about 0.000345 are taken as one spot.
        // Their difference gives no reliable direction, and its reciprocal root would grow without
        // bound.
        if (mm > kSameSpot)
            normal = TestCandidateNormal(P, Q, m * ReciprocalSqrt(Splat(mm)).x, pairNormal, pairSeparation);
    }
    else if (pts.normalReplaced != 0)
        normal = TestCandidateNormal(P, Q, pts.replacementNormal, pairNormal, pairSeparation);
    R->normal = normal;

    Vector4 firstPoint = pts.first[0], secondPoint = pts.second[0];
    // Several points are represented by their average, and a single point by itself.
    if (count != 1)
    {
        Vector4 sumFirst{0.0f, 0.0f, 0.0f, 0.0f}, sumSecond{0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t k = 0; k < count; ++k)
        {
            sumFirst = sumFirst + pts.first[k];
            sumSecond = sumSecond + pts.second[k];
        }
        const float inv = 1.0f / static_cast<float>(count);
        firstPoint = sumFirst * inv;
        secondPoint = sumSecond * inv;
    }
    // The points so far lie on the shapes without their radii, so this step waits for the final
    // normal. The first point moves along the normal and the second against it: points 5 apart
    // with radii 1 and 2 end 2 apart, and a negative separation means overlap.
    const Vector4 growFirst = normal * P->radius;
    const Vector4 growSecond = normal * Q->radius;
    R->firstPoint = firstPoint + growFirst;
    R->secondPoint = secondPoint - growSecond;
    for (uint32_t k = 0; k < count; ++k)
    {
        R->firstPoints[k] = R->firstPoints[k] + growFirst;
        R->secondPoints[k] = R->secondPoints[k] - growSecond;
        R->pointSeparations[k] = Dot3(R->secondPoints[k] - R->firstPoints[k], normal);
    }
    R->separation = Dot3(R->secondPoint - R->firstPoint, normal);

    // A triangle can refuse a contact by its normal. The second primitive sees the contact from
    // the other side, hence the negation. A refusal clears the point count while the other fields
    // stay filled in.
    if ((P->typeId == kVolumeTypeTriangle && !AcceptTriangleContactNormal(P, normal)) ||
        (Q->typeId == kVolumeTypeTriangle && !AcceptTriangleContactNormal(Q, Neg(normal))))
        R->pointCount = 0;
    return R->pointCount;
}

uint32_t BuildPoints(ContactPointPairs* pts, PrimitiveContact* slot, const Vector4& normal)
{
    // Callers pass an uninitialised struct and a point routine may leave normalReplaced unwritten,
    // so both fields are cleared first.
    pts->count = 0;
    pts->normalReplaced = 0;
    if (BuildContactPoints(pts, &slot->firstFeature, &slot->secondFeature, normal) == 0)
        return 0;
    // A routine may report success with no points, so the count is returned and both cases reach
    // the caller as 0.
    return pts->count;
}

// Both list forms: the single primitive first (singleFirst) or second in every pair.
uint32_t CollideList(PrimitiveContact* C, uint32_t capacity, const CollisionPrimitive* single,
                     const CollisionPrimitive* list, uint32_t count, float margin, bool singleFirst)
{
    // Capacity limits the pairs examined, not just the results: with room for 4 and a list of 10,
    // the last 6 are never tested.
    const uint32_t n = count < capacity ? count : capacity;
    auto firstOf = [&](uint32_t i) { return singleFirst ? single : &list[i]; };
    auto secondOf = [&](uint32_t i) { return singleFirst ? &list[i] : single; };

    for (uint32_t i = 0; i < n; ++i)
        C[i].pairSeparation = PairSeparation(firstOf(i), secondOf(i), &C[i].pairNormal);

    // The distance cut runs before any feature is built; a pair exactly at the limit is kept.
    for (uint32_t i = 0; i < n; ++i)
    {
        const CollisionPrimitive* P = firstOf(i);
        const CollisionPrimitive* Q = secondOf(i);
        // The separation leaves the radii out, so they are added on the other side. With radii 1
        // and 2 and a margin of 0.5, a pair at 3.6 is dropped.
        if (P->radius + Q->radius + margin < C[i].pairSeparation)
        {
            // The last pass skips this slot by the negative index.
            C[i].pairIndex = -1;
            C[i].pointCount = 0;
            continue;
        }
        C[i].pairIndex = static_cast<int32_t>(i);
        // Each shape is asked for the feature that faces the other one, hence the opposite
        // directions.
        P->ops.GetSupportFeature(P, 1, C[i].pairNormal, &C[i].firstFeature);
        Q->ops.GetSupportFeature(Q, 0, Neg(C[i].pairNormal), &C[i].secondFeature);
    }

    uint32_t written = 0;
    for (uint32_t i = 0; i < n && written < capacity; ++i)
    {
        if (C[i].pairIndex < 0)
            continue;
        ContactPointPairs pts;
        if (BuildPoints(&pts, &C[i], C[i].pairNormal) == 0)
            continue;
        const CollisionPrimitive* P = firstOf(i);
        const CollisionPrimitive* Q = secondOf(i);
        // Results are compacted in pair order, so a result slot never passes its scratch slot.
        PrimitiveContact* R = &C[written];
        const Vector4 pairNormal = C[i].pairNormal;
        const float pairSeparation = C[i].pairSeparation;
        // A refused pair has already written into C[written], but written does not advance, so the
        // next result overwrites it.
        if (FinishContact(R, P, Q, pairNormal, pairSeparation, pts) == 0)
            continue;
        R->firstVolume = P->volume;
        R->firstTag = P->userWord;
        R->secondVolume = Q->volume;
        R->secondTag = Q->userWord;
        // This is the position in the list, not the result slot. If pairs 0 and 2 of three
        // survive, slot 1 holds index 2.
        R->pairIndex = static_cast<int32_t>(i);
        R->pairNormal = pairNormal;
        R->pairSeparation = pairSeparation;
        // The features were built in scratch slot i and are already in place when the result uses
        // that same slot.
        if (R != &C[i])
        {
            CopyCoreShapeResult(&R->firstFeature, &C[i].firstFeature);
            CopyCoreShapeResult(&R->secondFeature, &C[i].secondFeature);
        }
        ++written;
    }
    return written;
}

bool IsUsableVolume(const CollisionVolume* v)
{
    // The null tests come first because the later ones read through the pointers. Aggregates are
    // refused because their children have to be gathered and tested one by one.
    return v != nullptr && v->type != nullptr && v->type->typeId != kVolumeTypeAggregate &&
           (v->flags & CollisionVolume::kEnabled) != 0;
}
} // namespace

Vector4* CollideSphereSphere(Vector4* out, Vector4* contact, const CollisionPrimitive* a,
                             const CollisionPrimitive* b)
{
    // The result is the distance between centres, with the radii not subtracted. Centres (0, 0, 0)
    // and (3, 0, 4) give a squared length of 25, normal (0.6, 0, 0.8) and 5 in the output.
    const Vector4 d = b->centre - a->centre;
    const float squared = Dot3(d, d);
    // Coincident centres have no direction: a zero normal (the reciprocal of 0 would make it
    // NaN) and a separation of 0.
    const float r = squared == 0.0f ? 0.0f : ReciprocalSqrt(Splat(squared)).x;
    contact[0] = Vector4{d.x * r, d.y * r, d.z * r, d.w * r};
    *out = Splat(squared == 0.0f ? 0.0f : std::sqrt(squared));
    return out;
}

float PairSeparation(const CollisionPrimitive* first, const CollisionPrimitive* second, Vector4* normal)
{
    Vector4 out;
    Vector4 contact[2];
    CollidePrimitives(&out, contact, first, second);
    *normal = contact[0];
    return out.x;
}

void CopyCoreShapeResult(CoreShapeResult* destination, const CoreShapeResult* source)
{
    // memcpy must not be given overlapping blocks, so copying a result onto itself is skipped.
    if (destination != source)
        std::memcpy(static_cast<void*>(destination), source, sizeof(CoreShapeResult));
}

uint32_t CollidePrimitiveWithList(PrimitiveContact* contacts, uint32_t capacity, const CollisionPrimitive* first,
                                  const CollisionPrimitive* seconds, uint32_t count, float margin)
{
    return CollideList(contacts, capacity, first, seconds, count, margin, true);
}

uint32_t CollideListWithPrimitive(PrimitiveContact* contacts, uint32_t capacity, const CollisionPrimitive* firsts,
                                  uint32_t count, const CollisionPrimitive* second, float margin)
{
    // The list elements are the first primitives here, so each normal points from the element
    // towards the single primitive.
    return CollideList(contacts, capacity, second, firsts, count, margin, false);
}

bool CollideVolumePair(PrimitiveContact* contact, const CollisionVolume* first, const Matrix44* firstTransform,
                       const CollisionVolume* second, const Matrix44* secondTransform, float margin,
                       const Vector4* axis)
{
    // The contact is left untouched on this path, so its old contents mean nothing after a false
    // return.
    if (!IsUsableVolume(first) || !IsUsableVolume(second))
        return false;
    CollisionPrimitive P, Q;
    first->type->BuildPrimitive(first, &P, firstTransform);
    second->type->BuildPrimitive(second, &Q, secondTransform);
    if (axis != nullptr)
    {
        // A supplied axis replaces the pair routine: xyz is the normal from first to second and w
        // is the separation along it.
        contact->pairNormal = Vector4{axis->x, axis->y, axis->z, 0.0f};
        contact->pairSeparation = axis->w;
    }
    else
        contact->pairSeparation = PairSeparation(&P, &Q, &contact->pairNormal);
    const Vector4 pairNormal = contact->pairNormal;
    const float pairSeparation = contact->pairSeparation;
    if (first->radius + second->radius + margin < pairSeparation)
    {
        contact->pointCount = 0;
        return false;
    }
    P.ops.GetSupportFeature(&P, 1, pairNormal, &contact->firstFeature);
    Q.ops.GetSupportFeature(&Q, 0, Neg(pairNormal), &contact->secondFeature);
    ContactPointPairs pts;
    if (BuildPoints(&pts, contact, pairNormal) == 0)
    {
        contact->pointCount = 0;
        return false;
    }
    // The volume pointers, tags and pairIndex of the contact are not set here, unlike in the list
    // forms.
    return FinishContact(contact, &P, &Q, pairNormal, pairSeparation, pts) != 0;
}

uint32_t CollideGroups(PrimitiveContact* contacts, uint32_t capacity, CollisionPrimitive* scratch,
                       const uint32_t* groups, uint32_t groupCount, float margin, const GatheredVolume* heads,
                       const GatheredVolume* items)
{
    uint32_t written = 0;
    const uint32_t* cursor = groups;
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        const CandidateGroup* group = reinterpret_cast<const CandidateGroup*>(cursor);
        // Groups are packed end to end with varying length: the header words, then one index per
        // item. The cursor moves before the capacity test so that it lands on the next header in
        // either case.
        cursor += CandidateGroup::kHeaderWords + group->count;
        if (written >= capacity)
            continue;
        const GatheredVolume& head = heads[group->head];
        // The scratch array needs one primitive more than the largest group has items: the head
        // takes slot 0 and the items follow.
        head.volume->type->BuildPrimitive(head.volume, &scratch[0], head.transform);
        // The tag is written after the build, so the build cannot replace it; the list routine
        // copies it into the result.
        scratch[0].userWord = head.tag;
        for (uint32_t k = 0; k < group->count; ++k)
        {
            const GatheredVolume& item = items[group->Items()[k]];
            item.volume->type->BuildPrimitive(item.volume, &scratch[1 + k], item.transform);
            scratch[1 + k].userWord = item.tag;
        }
        // side tells whether the head is the first or the second primitive of its pairs. In both
        // cases pairIndex counts within the group.
        if (group->side == 0)
            written += CollidePrimitiveWithList(contacts + written, capacity - written, &scratch[0], &scratch[1],
                                                group->count, margin);
        else
            written += CollideListWithPrimitive(contacts + written, capacity - written, &scratch[1], group->count,
                                                &scratch[0], margin);
    }
    return written;
}

uint32_t CollidePrimitivePair(PrimitiveContact* contact, const CollisionPrimitive* first,
                              const CollisionPrimitive* second, float margin)
{
    return CollidePrimitiveWithList(contact, 1, first, second, 1, margin);
}

uint32_t CollidePrimitivePairs(PrimitiveContact* contacts, const CollisionPrimitive* firsts,
                               const CollisionPrimitive* seconds, uint32_t count, float margin)
{
    uint32_t withPoints = 0;
    for (uint32_t i = 0; i < count; ++i)
        withPoints += CollidePrimitivePair(&contacts[i], &firsts[i], &seconds[i], margin);
    return withPoints;
}

namespace
{
template <typename TransformAt>
uint32_t BuildPrimitiveList(CollisionPrimitive* primitives, const CollisionVolume* volumes, uint32_t count,
                            TransformAt transformAt)
{
    uint32_t built = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        const CollisionVolume& v = volumes[i];
        // built advances on success alone, so a volume without a type or one that builds nothing
        // has its slot reused. Primitive and volume indices can therefore differ: if the middle
        // one of three is skipped, the third lands in slot 1.
        if (v.type != nullptr && v.type->BuildPrimitive(&v, &primitives[built], transformAt(i)))
            ++built;
    }
    return built;
}
} // namespace

uint32_t BuildPrimitives(CollisionPrimitive* primitives, const CollisionVolume* volumes, const Matrix44* transforms,
                         uint32_t count)
{
    return BuildPrimitiveList(primitives, volumes, count,
                              [&](uint32_t i) { return transforms != nullptr ? &transforms[i] : nullptr; });
}

uint32_t BuildPrimitives(CollisionPrimitive* primitives, const CollisionVolume* volumes,
                         const Matrix44* const* transforms, uint32_t count)
{
    return BuildPrimitiveList(primitives, volumes, count,
                              [&](uint32_t i) { return transforms != nullptr ? transforms[i] : nullptr; });
}

uint32_t CollidePrimitiveWithVolumes(PrimitiveContact* contacts, uint32_t capacity, CollisionPrimitive* scratch,
                                     const CollisionPrimitive* first, const CollisionVolume* volumes,
                                     const Matrix44* transforms, uint32_t count, float margin)
{
    // scratch must hold count primitives. pairIndex in the results refers to the built primitives,
    // which can differ from the index into volumes when some were skipped.
    const uint32_t built = BuildPrimitives(scratch, volumes, transforms, count);
    return CollidePrimitiveWithList(contacts, capacity, first, scratch, built, margin);
}
