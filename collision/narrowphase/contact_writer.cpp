/*
 * Appends contact records to a caller's array in manifolds: Begin reserves a slot, the two add
 * functions write points behind it and sum them, and End fills the slot with the mean or takes it
 * back. Init comes first, then SetTriangle for a one-sided triangle, which supplies the reference
 * normal and edge limits. Begin turns these into the edge flag through TriangleRejectsNormal, and
 * AddPoint, AddPointUnchecked and End read it. FlipAll belongs after End, because End writes its
 * summary with the sides unflipped.
 */
#include "collision/narrowphase/contact_writer.h"

#include <cmath>

#include "collision/hulls/lane_operations.h"

namespace ko::collision
{
namespace
{
float LaneXOf(__m128 v)
{
    return _mm_cvtss_f32(v);
}

// The integer is cast, not converted, so its bits reach lane w unchanged even where they form a
// NaN.
__m128 WordInW(__m128 xyz, uint32_t word)
{
    return Lane::WithW(xyz, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int32_t>(word))));
}
} // namespace

// The output array is kept by pointer and must stay valid until the last write or FlipAll.
// boxBoxExtras keeps what it held.
void ContactWriter::Init(ContactPoint* outRecords, int32_t outCapacity, int32_t* outCounter,
                         const Vector4& workingOrigin, uint32_t tag1First, uint32_t tag1Second,
                         uint32_t subIndexFirst, uint32_t subIndexSecond, uint32_t tag2First,
                         uint32_t tag2Second, uint8_t kindFirst, uint8_t kindSecond)
{
    const __m128 zero = Lane::Zero();
    for (Vector4& v : triangle)
        Lane::Store(v, zero);
    origin = workingOrigin;
    Lane::Store(sum1, zero);
    Lane::Store(sum2, zero);
    Lane::Store(manifoldNormal, zero);
    Lane::Store(edgeLimits, zero);
    referenceNormal = Vector4{0.0f, 0.0f, 0.0f, 1.0f};
    out = outRecords;
    counter = outCounter;
    capacity = outCapacity;
    count = 0;
    tags[0] = tag1First;
    tags[1] = tag1Second;
    tags[2] = subIndexFirst;
    tags[3] = subIndexSecond;
    tags[4] = tag2First;
    tags[5] = tag2Second;
    // No manifold is open until Begin: an End before it must not find a slot to fill.
    summarySlot = -1;
    pointWord = 0xFFFFFFFFu;
    kind1 = kindFirst;
    kind2 = kindSecond;
    oneSided = 0;
    edgeFlag = 0;
    deepSeen = 0;
}

// Belongs between manifolds: summarySlot returns to −1, so a later End would not fill a slot
// reserved before this call.
void ContactWriter::SetTriangle(const Vector4& v0, const Vector4& v1, const Vector4& v2,
                                const Vector4& facing, float e0, float e1, float e2, uint32_t flip)
{
    triangle[0] = v0;
    triangle[1] = v1;
    triangle[2] = v2;
    edgeLimits = Vector4{e0, e1, e2, e0};
    oneSided = 1;
    edgeFlag = 0;
    // Cleared here and in Init but not in Begin, so a deep point also counts for later manifolds
    // of the same triangle.
    deepSeen = 0;
    summarySlot = -1;
    // Lane w is the factor Begin applies to a normal to make it point into the triangle. Normals
    // run from side 2 toward side 1, so −1 with the plain facing fits a triangle on side 2, and +1
    // with the negated facing one on side 1.
    const __m128 f = Lane::Load(facing);
    const __m128 reference = Lane::Load(referenceNormal);
    if (flip == 0)
        Lane::Store(referenceNormal, Lane::WithW(f, Lane::Load(VecConst::MinusOne)));
    else
        Lane::Store(referenceNormal, Lane::WithW(Lane::Negate(f), reference));
}

bool ContactWriter::Begin(const Vector4& normal)
{
    // Both refusals return before anything is changed, so count, sums and summarySlot stay as they
    // were.
    if (count >= capacity)
        return false;
    const __m128 n = Lane::Load(normal);
    if (oneSided)
    {
        const __m128 reference = Lane::Load(referenceNormal);
        if (LaneXOf(Lane::Dot3(n, reference)) < 0.0f)
            return false;
        Vector4 towardTriangle;
        Lane::Store(towardTriangle, _mm_mul_ps(KoMathVPU::SplatW(reference), n));
        edgeFlag =
            TriangleRejectsNormal(towardTriangle, triangle[0], triangle[1], triangle[2], edgeLimits) ? 1 : 0;
    }
    Lane::Store(sum1, Lane::Zero());
    Lane::Store(sum2, Lane::Zero());
    manifoldNormal = normal;
    // The summary precedes points that are not known yet, so its slot is taken now. With count 3,
    // record 3 becomes the summary and the points start at record 4.
    summarySlot = count;
    count += 1;
    return true;
}

// Serves points and summaries alike. p1 and p2 are in the working frame and the origin is added
// here once, which is why the sums are kept without it. Reset supplies the 0 in reserved, which
// nothing below assigns.
void ContactWriter::WriteRecord(ContactPoint& record, const Vector4& normal, const Vector4& p1,
                                const Vector4& p2, uint8_t flag) const
{
    record.Reset();
    record.normal = normal;
    const __m128 o = Lane::Load(origin);
    Lane::Store(record.point1, Lane::WithW(_mm_add_ps(o, Lane::Load(p1)), Lane::Zero()));
    Lane::Store(record.point2, WordInW(_mm_add_ps(o, Lane::Load(p2)), pointWord));
    record.tag1First = static_cast<uint16_t>(tags[0]);
    record.tag1Second = static_cast<uint16_t>(tags[1]);
    record.subIndexFirst = static_cast<uint16_t>(tags[2]);
    record.subIndexSecond = static_cast<uint16_t>(tags[3]);
    record.tag2First = static_cast<uint16_t>(tags[4]);
    record.tag2Second = static_cast<uint16_t>(tags[5]);
    record.kindFirst = kind1;
    record.kindSecond = kind2;
    record.flag = flag;
}

void ContactWriter::AddPoint(const Vector4& normal, const Vector4& p1, const Vector4& p2)
{
    if (count >= capacity)
        return;
    const Vector4* recordNormal = &normal;
    if (oneSided)
    {
        // Signed separation along the given normal, negative for overlap: −0.002 is deep, −0.0009
        // is not.
        const __m128 d = Lane::Dot3(_mm_sub_ps(Lane::Load(p1), Lane::Load(p2)), Lane::Load(normal));
        const bool deep = LaneXOf(d) < -VecConst::DeepPointDepth.x;
        deepSeen |= deep ? 1 : 0;
        // Returns before the sums and count change, so a dropped point does not shift the mean.
        if (edgeFlag && !deep)
            return;
        // The whole vector is taken, so lane w of the record's normal then holds the reference
        // sign.
        if (deep)
            recordNormal = &referenceNormal;
    }
    WriteRecord(out[count], *recordNormal, p1, p2, 0);
    Lane::Store(sum1, _mm_add_ps(Lane::Load(sum1), Lane::Load(p1)));
    Lane::Store(sum2, _mm_add_ps(Lane::Load(sum2), Lane::Load(p2)));
    count += 1;
}

// Leaves deepSeen alone, so a point added here does not switch the summary to the reference
// normal.
void ContactWriter::AddPointUnchecked(const Vector4& normal, const Vector4& p1, const Vector4& p2)
{
    if (count >= capacity)
        return;
    WriteRecord(out[count], normal, p1, p2, edgeFlag);
    Lane::Store(sum1, _mm_add_ps(Lane::Load(sum1), Lane::Load(p1)));
    Lane::Store(sum2, _mm_add_ps(Lane::Load(sum2), Lane::Load(p2)));
    count += 1;
}

void ContactWriter::End()
{
    if (summarySlot >= 0)
    {
        // The reserved slot is not a point: slot 0 and count 3 give k = 2.
        const int32_t k = count - summarySlot - 1;
        Vector4 normal = manifoldNormal;
        // One deep point is enough to replace the summary normal; the edge flag goes with it, as
        // the reference is the face's own direction.
        if (deepSeen)
        {
            normal = referenceNormal;
            edgeFlag = 0;
        }
        if (k <= 0)
        {
            // Begin wrote nothing into the reserved record, so lowering count is enough to give it
            // back.
            count -= 1;
        }
        else
        {
            const __m128 divisor = _mm_set1_ps(static_cast<float>(k));
            Vector4 mean1, mean2;
            Lane::Store(mean1, _mm_div_ps(Lane::Load(sum1), divisor));
            Lane::Store(mean2, _mm_div_ps(Lane::Load(sum2), divisor));
            WriteRecord(out[summarySlot], normal, mean1, mean2, edgeFlag);
        }
    }
    Lane::Store(sum1, Lane::Zero());
    Lane::Store(sum2, Lane::Zero());
    Lane::Store(manifoldNormal, Lane::Zero());
    // A second End then finds no open manifold and leaves the records alone.
    summarySlot = -1;
}

void ContactWriter::FlipAll()
{
    for (int32_t i = 0; i < count; ++i)
    {
        ContactPoint& r = out[i];
        // Taken before Flip, whose factor −1 would turn a 0 lane into −0; the store after it
        // replaces that result.
        const __m128 negated = Lane::Negate(Lane::Load(r.normal));
        r.Flip();
        Lane::Store(r.normal, negated);
    }
}

void ContactWriter::SetBoxBoxExtras(const Vector4* const (&extras)[kBoxBoxExtraCount])
{
    for (int32_t i = 0; i < kBoxBoxExtraCount; ++i)
        boxBoxExtras[i] = *extras[i];
}

void ContactWriter::SetReferenceDirection(const Vector4& v)
{
    Lane::Store(referenceNormal, Lane::WithW(Lane::Load(v), Lane::Load(referenceNormal)));
}

void ContactWriter::SetReferenceSign(const Vector4& v)
{
    Lane::Store(referenceNormal, Lane::WithW(Lane::Load(referenceNormal), Lane::Load(v)));
}

// Compares signed squares, x·|x|, so lengths and cosines need no square root or division and still
// keep their signs. Both sides of each comparison carry the same squared lengths, so the triangle
// may have any size, but n must be unit length. The direction is sorted into the cone around the
// face axis, a corner region, or one edge's sector.
bool TriangleRejectsNormal(const Vector4& normal, const Vector4& v0, const Vector4& v1, const Vector4& v2,
                           const Vector4& limits)
{
    const __m128 n = Lane::Load(normal);
    const __m128 p0 = Lane::Load(v0);
    const __m128 p1 = Lane::Load(v1);
    const __m128 p2 = Lane::Load(v2);
    const __m128 a = _mm_sub_ps(p1, p0);
    const __m128 b = _mm_sub_ps(p2, p1);
    const __m128 c = _mm_sub_ps(p0, p2);
    const __m128 f = Lane::Cross3(a, b);
    const float F2 = LaneXOf(Lane::Dot3(f, f));
    // |f| times the cosine between n and the front side: negative when n enters from the front.
    const float s = LaneXOf(Lane::Dot3(n, f));
    const float S = s * std::fabs(s);
    const float La = LaneXOf(Lane::Dot3(a, a));
    const float Lb = LaneXOf(Lane::Dot3(b, b));
    const float Lc = LaneXOf(Lane::Dot3(c, c));
    const float na = LaneXOf(Lane::Dot3(n, a));
    const float nb = LaneXOf(Lane::Dot3(n, b));
    const float nc = LaneXOf(Lane::Dot3(n, c));
    const float ba = LaneXOf(Lane::Dot3(b, a));
    const float cb = LaneXOf(Lane::Dot3(c, b));
    const float ca = LaneXOf(Lane::Dot3(c, a));
    const float sqa = na * std::fabs(na);
    const float sqb = nb * std::fabs(nb);
    const float sqc = nc * std::fabs(nc);

    // Within about 2.56° of the face axis.
    const bool K = VecConst::ParallelCosineSquared.x * F2 < s * s;
    // For unit n this is F2 times the squared sine of the angle to the face axis, so it measures
    // n's in-plane part. The corner tests compare the shares of that part along two edges with it.
    const float g = F2 - s * s;
    const float gd = g * VecConst::ParallelSineSquared.x;

    // Beyond a corner: the in-plane part leaves that corner toward both neighbours.
    const bool R2 = (gd * Lb < -nb * std::fabs(nb) * F2) && (gd * Lc < sqc * F2);
    const bool R0 = (gd * Lc < -nc * std::fabs(nc) * F2) && (gd * La < sqa * F2);
    const bool R1 = (gd * La < -na * std::fabs(na) * F2) && (gd * Lb < sqb * F2);
    const bool W0 = R0 && !K;
    const bool W1 = R1 && !K;
    const bool W2 = R2 && !K;
    const bool anyW = W0 || W1 || W2;

    // Each q compares n's share along the two edges leaving one corner. q0 is true when n leans
    // more from vertex 0 toward vertex 2 than toward vertex 1, which places it on one side of that
    // corner's bisector.
    const bool q0 = Lc * na * std::fabs(na) < -nc * std::fabs(nc) * La;
    const bool q1 = La * nb * std::fabs(nb) < -na * std::fabs(na) * Lb;
    const bool q2 = Lb * nc * std::fabs(nc) < -nb * std::fabs(nb) * Lc;
    bool chosen0, chosen1, chosen2;
    if (!anyW)
    {
        // The bisectors split the in-plane directions into one sector per edge. Each pair of these
        // conditions needs opposite values of one q, so at most one edge is chosen.
        chosen0 = !K && !q1 && q0;
        chosen1 = !K && !q2 && q1;
        chosen2 = !K && !q0 && q2;
    }
    else
    {
        chosen0 = W1 || W0;
        chosen1 = W2 || W1;
        chosen2 = W0 || W2;
    }

    const float e0 = limits.x, e1 = limits.y, e2 = limits.z;
    // With n's part along the edge removed, this rejects when the cosine of the lean from the
    // front axis is below e0 and n crosses the edge inward. On the triangle (0,0,0), (1,0,0),
    // (0,1,0), a 70° lean toward +y gives 0.117 < 0.25 for e0 = 0.5, a rejection; at 30° it is
    // 0.75 < 0.25, which fails.
    const bool reject0 =
        (-S * La < (La - na * na) * F2 * e0 * std::fabs(e0)) && (ba * na < nb * La) && chosen0;
    const bool reject1 =
        (-S * Lb < (Lb - nb * nb) * F2 * e1 * std::fabs(e1)) && (cb * nb < nc * Lb) && chosen1;
    const bool reject2 =
        (-S * Lc < (Lc - nc * nc) * F2 * e2 * std::fabs(e2)) && (ca * nc < na * Lc) && chosen2;
    // A corner region rejects whatever the limits are. Inside the cone no edge is chosen, so the
    // sign of s decides there: from behind is rejected, from the front passes.
    return reject0 || reject1 || reject2 || W0 || W1 || W2 || (s > 0.0f && K);
}
} // namespace ko::collision
