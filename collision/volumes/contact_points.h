#pragma once
#include <cstdint>

#include "collision/volumes/collision_volume.h"

// Contact point pairs between two facing features (a point, a segment or a convex polygon).
// The routines also move each feature's id onto the vertex, edge or face the contact lies on:
// a segment's id +1 at its start and -1 at its far end; a polygon's id + 2 i + r on edge i
// (r 1 at the edge's start, 2 inside it, 3 at its end), unchanged inside the face.

constexpr uint32_t kMaxContactPoints = 16;

struct alignas(16) ContactPointPairs
{
    Vector4 first[kMaxContactPoints];
    Vector4 second[kMaxContactPoints];
    Vector4 replacementNormal; // valid when normalReplaced is set
    uint32_t count;
    uint32_t normalReplaced; // set by the segment-alongside-an-edge case only, never cleared
};

// Dispatches on the two edge counts; 1 when pairs were written (polygon pairs may give 0).
uint32_t BuildContactPoints(ContactPointPairs* result, CoreShapeResult* first, CoreShapeResult* second,
                            const Vector4& normal);

// Moves the point to the segment's nearest point: 1 the start, 2 inside, 3 the far end.
uint32_t ClampToSegment(const SegmentRecord& segment, Vector4* point);

uint32_t PointSegmentContact(ContactPointPairs* result, Vector4* onPoint, Vector4* onSegment,
                             const CoreShapeResult* point, CoreShapeResult* segment);
uint32_t PointPolygonContact(ContactPointPairs* result, Vector4* onPoint, Vector4* onPolygon,
                             const CoreShapeResult* point, CoreShapeResult* polygon, const Vector4& normal);
uint32_t SegmentSegmentContact(ContactPointPairs* result, Vector4* onFirst, Vector4* onSecond,
                               CoreShapeResult* first, CoreShapeResult* second, const Vector4& normal);
uint32_t SegmentPolygonContact(ContactPointPairs* result, Vector4* onSegment, Vector4* onPolygon,
                               CoreShapeResult* segment, CoreShapeResult* polygon, const Vector4& normal);

// 0 when the point lies inside the polygon, else moves it onto the edge it is farthest outside
// of and returns 2 i + r for that edge.
uint32_t PushIntoPolygon(const CoreShapeResult* polygon, Vector4* point, const Vector4& normal);
// Cyrus-Beck clip of the segment to the polygon's prism along the normal. tmin and tmax are set
// to 0 and the segment's length first. False when nothing remains, or when the segment runs
// alongside an edge outside the polygon (that edge's start and inward normal are recorded).
bool ClipSegmentToPolygon(const CoreShapeResult* polygon, const SegmentRecord& segment, const Vector4& normal,
                          Vector4* sideStart, Vector4* sideNormal, float* tmin, float* tmax);
// out = (larger minimum, smaller maximum), equal values taken from b; true when they overlap.
bool OverlapIntervals(float out[2], const float a[2], const float b[2]);
void IntersectLineWithPlane(Vector4* out, const Vector4& linePoint, const Vector4& lineDirection,
                            const Vector4& planePoint, const Vector4& planeNormal);
void ProjectPointOnLine(Vector4* point, const Vector4& linePoint, const Vector4& unitDirection);

// start + length direction.
Vector4 SegmentEndPoint(const SegmentRecord& segment);
// Per-lane minimum and maximum of two points.
Aabb BoxOfTwoPoints(const Vector4& a, const Vector4& b);
// Two point features: one pair, the two points.
uint32_t PointPointContact(ContactPointPairs* result, const CoreShapeResult* first, const CoreShapeResult* second);

// ---- polygon against polygon ----

// The corners of the overlap of two convex faces, each placed on both faces.
uint32_t PolygonPolygonContact(ContactPointPairs* result, Vector4* onFirst, Vector4* onSecond,
                               const CoreShapeResult* first, const CoreShapeResult* second);
uint32_t QuadTriangleContact(ContactPointPairs* result, Vector4* onQuad, Vector4* onTriangle,
                             const CoreShapeResult* quad, const CoreShapeResult* triangle, const Vector4& normal);
uint32_t QuadQuadContact(ContactPointPairs* result, Vector4* onFirst, Vector4* onSecond,
                         const CoreShapeResult* first, const CoreShapeResult* second, const Vector4& normal);
// Crossing and containment for two faces of up to eight edges each (0 beyond): the edge
// crossings, then the first face's corners inside the second, then the second's inside the
// first, each placed on both faces and at most sixteen: the quad routines' walk, which serves
// faces of any of those sizes. 1 when any pair was written.
uint32_t GeneralPolygonContact(ContactPointPairs* result, Vector4* onFirst, Vector4* onSecond,
                               const CoreShapeResult* first, const CoreShapeResult* second, const Vector4& normal);

// p + ((V0 - p) . N) N: a point put on a face along the face's own normal.
Vector4 PlaceOnFace(const CoreShapeResult* face, const Vector4& p);
// (p - start) . side < 0 for every edge.
bool IsInsidePolygon(const CoreShapeResult* polygon, const Vector4& p);
// Edge a of one polygon against edge b of the other, in the face plane; writes the crossing.
bool EdgesCross(const SegmentRecord& a, const SegmentRecord& b, Vector4* crossing);
