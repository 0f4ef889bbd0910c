#pragma once
// One sphere against the polygons of one poly soup: copy every touched triangle into triangle
// batches, four to a record, or only say whether any is touched. Both keep their state on the
// stack (about 6 KB), so they run in jobs.
#include <cstdint>

#include "collision/primitives/poly_soup_list.h"
#include "collision/queries/triangle_batch4.h"

using ko::collision::TriangleBatch4;

// The staging area of one output batch: lane k's triangle at index k of each array.
struct alignas(16) TriangleBatchWriter
{
    Vector4 a[4], b[4], c[4];
    Vector4 edges[3][4]; // edge AB, BC, CA of lane k, each splatted
    alignas(16) uint32_t tags[4];

    // Stages one triangle in lane `pending`. When that fills the batch it is stored at record
    // `written`: a full output (written >= room) replaces its last record instead and the result
    // is 1. With room <= 0 nothing is ever stored: the batch is dropped, counted (1) and written
    // stays 0.
    static int32_t AddTriangle(TriangleBatch4* output, int32_t room, TriangleBatchWriter& staging,
                               const Vector4& a, const Vector4& b, const Vector4& c, const Vector4& edgeAB,
                               const Vector4& edgeBC, const Vector4& edgeCA, uint32_t tag, int32_t& written,
                               int32_t& pending);
    // Stores a part-filled batch, true in the lanes below `pending`, by the same rule; nothing
    // when pending is 0.
    static int32_t Flush(TriangleBatch4* output, int32_t room, TriangleBatchWriter& staging, int32_t& written,
                         int32_t& pending);
    // Rows 0-8 and 10-13 of output[index] from the staging area; the caller writes row 9.
    static void StoreBatch(TriangleBatch4* output, const TriangleBatchWriter& staging, int32_t index);
};
static_assert(sizeof(TriangleBatchWriter) == 400);

struct PolySoupSphere
{
    // Every triangle the sphere touches into output[0 ..], at most `room` records; returns how
    // many were written. overflow (when not null) receives how many times a full output made
    // the last record be replaced.
    static int32_t GatherTriangles(const PolySoup& soup, const Vector4& sphere, TriangleBatch4* output,
                                   int32_t room, int32_t* overflow);
    // All true when the sphere touches any triangle of the soup, else all false.
    static Vector4& AnyOverlap(Vector4& outMask, const PolySoup& soup, const Vector4& sphere);
};
