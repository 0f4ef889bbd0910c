#pragma once
// The writer the manifold-building pair tests append through: it shifts points from the test's
// working frame to world space, puts one summary record (the mean of its points) before the points
// of each manifold, and for one-sided mesh triangles drops the contacts the triangle must not make.
// It lives on the test's stack for one call.
#include <cstdint>

#include "collision/narrowphase/contact_point.h"

namespace ko::collision
{
struct alignas(16) ContactWriter
{
    static constexpr int32_t kBoxBoxExtraCount = 19;

    Vector4 triangle[3];     // the one-sided filter reads only their differences
    Vector4 origin;          // added to both points of every record
    Vector4 sum1, sum2;      // of the points added since Begin, without the origin
    Vector4 manifoldNormal;  // as given to Begin
    Vector4 edgeLimits;      // (e0, e1, e2, e0)
    Vector4 referenceNormal; // the triangle's facing direction, sign in lane w
    ContactPoint* out;
    int32_t* counter; // the caller's; kept, never changed
    int32_t capacity;
    int32_t count;
    uint32_t tags[6];    // tag1 side 1, tag1 side 2, sub-index 1, sub-index 2, tag2 side 1, tag2 side 2
    int32_t summarySlot; // the open manifold's reserved record, −1 when none
    uint32_t pointWord;  // lane w of every point 2
    uint8_t kind1, kind2;
    uint8_t oneSided;
    uint8_t edgeFlag;
    uint8_t deepSeen;
    // Written only by the box–box test, read by nothing here.
    Vector4 boxBoxExtras[kBoxBoxExtraCount];

    // Count 0, no manifold open, the filter off, reference normal (0, 0, 0, 1), per-point word
    // 0xFFFFFFFF. Tags keep their low 16 bits when written.
    void Init(ContactPoint* out, int32_t capacity, int32_t* counter, const Vector4& origin,
              uint32_t tag1First, uint32_t tag1Second, uint32_t subIndexFirst, uint32_t subIndexSecond,
              uint32_t tag2First, uint32_t tag2Second, uint8_t kindFirst, uint8_t kindSecond);
    // Turns the one-sided filter on for this triangle. flip 0 gives the reference (facing, −1),
    // otherwise (−facing, lane w as it was).
    void SetTriangle(const Vector4& v0, const Vector4& v1, const Vector4& v2, const Vector4& facing, float e0,
                     float e1, float e2, uint32_t flip);

    // Opens a manifold and reserves its summary record. False when the output is full, or when a
    // one-sided triangle sees the normal from behind.
    bool Begin(const Vector4& normal);
    // Ignored at capacity. One-sided: a point deeper than 0.001 takes the reference normal, and
    // while the edge flag is set a point that is not deep is dropped.
    void AddPoint(const Vector4& normal, const Vector4& p1, const Vector4& p2);
    // AddPoint without the filter; the record's flag is the edge flag.
    void AddPointUnchecked(const Vector4& normal, const Vector4& p1, const Vector4& p2);
    // Fills the summary with the mean of the manifold's points, or gives the reserved record back
    // when none was kept. Without an open manifold it only clears the sums.
    void End();
    // Exchanges the sides of every record written so far, negating each normal as 0 − n.
    void FlipAll();
    void SetBoxBoxExtras(const Vector4* const (&extras)[kBoxBoxExtraCount]);

    int32_t Count() const { return count; }
    void SetSubIndexFirst(uint32_t value) { tags[2] = value; }
    void SetSubIndexSecond(uint32_t value) { tags[3] = value; }
    void SetPointWord(uint32_t word) { pointWord = word; }
    // x, y, z from v; the sign in lane w stays.
    void SetReferenceDirection(const Vector4& v);
    // Lane w from v; x, y, z stay.
    void SetReferenceSign(const Vector4& v);
    Vector4& GetReferenceNormal(Vector4& result) const
    {
        result = referenceNormal;
        return result;
    }
    Vector4* ManifoldNormalAddress() { return &manifoldNormal; }

private:
    void WriteRecord(ContactPoint& record, const Vector4& normal, const Vector4& p1, const Vector4& p2,
                     uint8_t flag) const;
};

// Whether a one-sided triangle must not make a contact with unit normal n (pointing from the other
// shape into the triangle). limits holds the edges' lean limits (e0, e1, e2, ...): 1 allows no
// lean across an edge, −1 any. Normals inside the face cone that enter from the front pass.
bool TriangleRejectsNormal(const Vector4& n, const Vector4& v0, const Vector4& v1, const Vector4& v2,
                           const Vector4& limits);
} // namespace ko::collision
