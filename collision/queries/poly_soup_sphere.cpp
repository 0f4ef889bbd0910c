/*
 * Tests one sphere against a poly soup by decoding its vertices onto the stack and letting
 * PolySoupWalk::Walk hand out groups of up to four triangles. The gather copies each touched lane
 * into the next lane of a TriangleBatchWriter; the fourth triangle stores the batch, and Flush
 * stores the remainder after the walk. The counters written and pending live in GatherTriangles
 * and pass by reference through AddTriangle, Flush and StoreStaged, which keeps them in step with
 * the staging arrays. The yes-or-no query shares the group test but ends the walk at the first
 * hit.
 */
#include "collision/queries/poly_soup_sphere.h"

#include <cstring>

#include "collision/queries/lane_rows.h"
#include "collision/queries/poly_soup_walk.h"
#include "collision/queries/sphere_triangle4.h"

namespace
{
using PolySoupWalk::Group;
using PolySoupWalk::TriangleRole;

__m128 TestGroup(const Vector4& sphere, const Group& g)
{
    if (g.quadPair)
        return SphereTriangle4::OverlapQuadPair(sphere, *g.v[0][0], *g.v[0][1], *g.v[0][2], *g.v[1][0],
                                                *g.v[2][0], *g.v[2][1], *g.v[2][2], *g.v[3][0]);
    return SphereTriangle4::OverlapTriangles(sphere, *g.v[0][0], *g.v[0][1], *g.v[0][2], *g.v[1][0],
                                             *g.v[1][1], *g.v[1][2], *g.v[2][0], *g.v[2][1], *g.v[2][2],
                                             *g.v[3][0], *g.v[3][1], *g.v[3][2]);
}

// Counting the store about to happen: 1 when it replaces the last record of a full output.
int32_t StoreStaged(TriangleBatch4* output, int32_t room, const TriangleBatchWriter& staging,
                    int32_t& written, int32_t& pending, int32_t lanes)
{
    // Cleared before the room test, so a dropped batch frees the staging lanes as well. Flush
    // passes pending for lanes too; lanes is a copy and keeps the count.
    pending = 0;
    if (room <= 0)
        return 1; // nowhere to store: the batch is lost, and counted
    int32_t replaced = 0;
    if (written >= room)
    {
        // Steps back onto the last record, so written is room again after the increment below.
        // With room 1 and nine hits, the second and third batches both land on record 0 and each
        // returns 1.
        written -= 1;
        replaced = 1;
    }
    TriangleBatchWriter::StoreBatch(output, staging, written);
    alignas(16) int32_t mask[4];
    for (int k = 0; k < 4; ++k)
        mask[k] = k < lanes ? -1 : 0;
    // StoreBatch leaves this row alone. The mask is copied as bits because an all-ones lane is a
    // NaN when read as a float.
    std::memcpy(&output[written].presence, mask, sizeof mask);
    written += 1;
    return replaced;
}
} // namespace

int32_t TriangleBatchWriter::AddTriangle(TriangleBatch4* output, int32_t room, TriangleBatchWriter& staging,
                                         const Vector4& a, const Vector4& b, const Vector4& c,
                                         const Vector4& edgeAB, const Vector4& edgeBC, const Vector4& edgeCA,
                                         uint32_t tag, int32_t& written, int32_t& pending)
{
    const int32_t k = pending;
    staging.a[k] = a;
    staging.b[k] = b;
    staging.c[k] = c;
    staging.edges[0][k] = edgeAB;
    staging.edges[1][k] = edgeBC;
    staging.edges[2][k] = edgeCA;
    staging.tags[k] = tag;
    pending += 1;
    if (pending < 4)
        return 0;
    return StoreStaged(output, room, staging, written, pending, 4);
}

int32_t TriangleBatchWriter::Flush(TriangleBatch4* output, int32_t room, TriangleBatchWriter& staging,
                                   int32_t& written, int32_t& pending)
{
    if (pending == 0)
        return 0;
    return StoreStaged(output, room, staging, written, pending, pending);
}

void TriangleBatchWriter::StoreBatch(TriangleBatch4* output, const TriangleBatchWriter& staging,
                                     int32_t index)
{
    TriangleBatch4& out = output[index];
    const Vector4* vertices[3] = {staging.a, staging.b, staging.c};
    for (int v = 0; v < 3; ++v)
    {
        const QueryLanes::Rows3 rows =
            QueryLanes::Transpose(vertices[v][0], vertices[v][1], vertices[v][2], vertices[v][3]);
        KoMathVPU::Store(out.coordinates[3 * v], rows.x);
        KoMathVPU::Store(out.coordinates[3 * v + 1], rows.y);
        KoMathVPU::Store(out.coordinates[3 * v + 2], rows.z);
    }
    std::memcpy(out.words, staging.tags, sizeof out.words);
    // The staged edge vectors are splatted, so x alone carries the value, and four of them make
    // one row per edge.
    for (int e = 0; e < 3; ++e)
        out.edgeValues[e] = Vector4{staging.edges[e][0].x, staging.edges[e][1].x, staging.edges[e][2].x,
                                    staging.edges[e][3].x};
}

int32_t PolySoupSphere::GatherTriangles(const PolySoup& soup, const Vector4& sphere, TriangleBatch4* output,
                                        int32_t room, int32_t* overflow)
{
    // Polygon indexes are 8 bits wide, so 256 entries cover whatever vertex a polygon can name.
    alignas(16) Vector4 vertices[256];
    PolySoup::DecompressVertices(vertices, soup);
    // Zeroed on every gather, so the masked lanes of a part-filled batch show this gather's own
    // earlier triangles or zeros, never stale stack.
    TriangleBatchWriter staging;
    std::memset(&staging, 0, sizeof staging);
    int32_t written = 0, pending = 0, lost = 0;
    const Vector4 one{1.0f, 1.0f, 1.0f, 1.0f};
    PolySoupWalk::Walk(
        soup, vertices,
        [&](const Group& g)
        {
            const __m128 mask = TestGroup(sphere, g);
            // An odd quad sits twice in its group and a lone triangle four times; going past
            // g.lanes would gather them again.
            for (int lane = 0; lane < g.lanes; ++lane)
            {
                if (!QueryLanes::LaneSet(mask, lane))
                    continue;
                Vector4 cosine[4];
                PolySoupPolygon::GetEdgeCosines(*g.polygon[lane], cosine[0], cosine[1], cosine[2], cosine[3]);
                const Vector4* edge[3];
                switch (g.role[lane])
                {
                // The diagonal p1-p2 is edge BC in both halves of a quad and gets 1, the cosine of
                // a zero angle. (p0, p1, p2) takes cosine 0 for AB and 3 for CA; (p3, p2, p1)
                // takes 2 and 1.
                case TriangleRole::QuadFirst:
                    edge[0] = &cosine[0], edge[1] = &one, edge[2] = &cosine[3];
                    break;
                case TriangleRole::QuadSecond:
                    edge[0] = &cosine[2], edge[1] = &one, edge[2] = &cosine[1];
                    break;
                default:
                    edge[0] = &cosine[0], edge[1] = &cosine[1], edge[2] = &cosine[2];
                    break;
                }
                lost += TriangleBatchWriter::AddTriangle(output, room, staging, *g.v[lane][0], *g.v[lane][1],
                                                         *g.v[lane][2], *edge[0], *edge[1], *edge[2],
                                                         g.polygon[lane]->tag, written, pending);
            }
            // False keeps the walk going even when the output is full, so lost counts the later
            // batches too.
            return false;
        });
    lost += TriangleBatchWriter::Flush(output, room, staging, written, pending);
    if (overflow != nullptr)
        *overflow = lost;
    return written;
}

Vector4& PolySoupSphere::AnyOverlap(Vector4& outMask, const PolySoup& soup, const Vector4& sphere)
{
    alignas(16) Vector4 vertices[256];
    PolySoup::DecompressVertices(vertices, soup);
    // The lane mask is 15 for a full group, 3 for an odd quad and 1 for a lone triangle.
    const bool hit = PolySoupWalk::Walk(
        soup, vertices,
        [&](const Group& g) { return (_mm_movemask_ps(TestGroup(sphere, g)) & ((1 << g.lanes) - 1)) != 0; });
    KoMathVPU::Store(outMask, hit ? QueryLanes::AllTrue() : _mm_setzero_ps());
    return outMask;
}
