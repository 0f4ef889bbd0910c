/*
 * Finds which convex cell lies under a point in the x/z plane. The side test on a cell's edges is
 * the base of the rest: the near test runs it first and then measures the distance to each edge,
 * and the lookup tries it on a hint cell, its neighbours and then the whole array. Nothing here
 * writes to a list, and its pointers must already be addresses, because they are followed
 * directly.
 */
#include "resource/zone_list.h"

#include <xmmintrin.h>

bool ZoneCell::ContainsPoint(const ZoneCell& cell, float x, float z)
{
    const int32_t n = cell.pointCount;
    if (n <= 0)
        return true;
    const ZonePoint* p = cell.points.Get();
    int32_t negative = 0;
    int32_t positive = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        const ZonePoint& a = p[i];
        const ZonePoint& b = p[(i + 1) % n];
        const float ex = b.x - a.x;
        const float ez = b.z - a.z;
        // The sign of this cross product tells the side of the edge. For the edge (0,0) to (10,0)
        // and the point (5,5), d = 10 * 5 - 0 * 5 = 50. A point on the edge's line gives 0 and
        // counts for neither side, which keeps edges inside.
        const float d = ex * (z - a.z) - ez * (x - a.x);
        if (d < 0.0f)
            ++negative;
        else if (d > 0.0f)
            ++positive;
    }
    return negative == 0 || positive == 0;
}

bool ZoneCell::IsNearPoint(const ZoneCell& cell, float x, float z, float radius)
{
    if (ContainsPoint(cell, x, z))
        return true;
    const int32_t n = cell.pointCount;
    const ZonePoint* p = cell.points.Get();
    const float r2 = radius * radius;
    for (int32_t i = 0; i < n; ++i)
    {
        const ZonePoint& a = p[i];
        const ZonePoint& b = p[(i + 1) % n];
        const float qx = x - a.x;
        const float qz = z - a.z;
        if (qx * qx + qz * qz <= r2)
            return true;
        const float ex = b.x - a.x;
        const float ez = b.z - a.z;
        const float length2 = ex * ex + ez * ez;
        // The nearest spot as a fraction of the edge, clamped below so that it stays between the
        // ends. An edge of zero length falls back to its start point instead of dividing by zero.
        float t = length2 > 0.0f ? (qx * ex + qz * ez) / length2 : 0.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float dx = a.x + t * ex - x;
        const float dz = a.z + t * ez - z;
        if (dx * dx + dz * dz <= r2)
            return true;
    }
    return false;
}

KoMathVPU::Vector4 ZoneCell::GetCentroid(const ZoneCell& cell)
{
    const int32_t n = cell.pointCount;
    const ZonePoint* p = cell.points.Get();
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t i = 0; i < n; ++i)
    {
        sum[0] += p[i].x;
        sum[1] += p[i].z;
        sum[2] += p[i].unused[0];
        sum[3] += p[i].unused[1];
    }
    // A quarter is exact in binary, so four-point cells skip the reciprocal estimate and its
    // rounding.
    float scale = 0.25f;
    if (n != 4)
    {
        // The estimate refined twice: r = r (2 - n r).
        const float count = float(n);
        float r = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(count)));
        r = r * (2.0f - count * r);
        r = r * (2.0f - count * r);
        scale = r;
    }
    return KoMathVPU::Vector4{sum[0] * scale, sum[1] * scale, sum[2] * scale, sum[3] * scale};
}

const ZoneCell* ZoneList::FindCell(const ZoneList& list, float x, float z, int32_t hint)
{
    const ZoneCell* cells = list.cells.Get();
    if (cells == nullptr)
        return nullptr;
    if (hint >= 0 && uint32_t(hint) < list.cellCount)
    {
        const ZoneCell& start = cells[hint];
        if (ZoneCell::ContainsPoint(start, x, z))
            return &start;
        // A null list gets count 0 whatever count is stored, so the loop below reads no entry
        // through null.
        const struct
        {
            const ZoneNeighbour* entries;
            int32_t count;
        } lists[2] = {{start.neighbours1.Get(), start.neighbours1 ? start.neighbourCount1 : 0},
                      {start.neighbours2.Get(), start.neighbours2 ? start.neighbourCount2 : 0}};
        for (const auto& l : lists)
            for (int32_t i = 0; i < l.count; ++i)
            {
                const ZoneCell* c = ZoneNeighbour::GetCell(l.entries[i]);
                if (c != nullptr && ZoneCell::ContainsPoint(*c, x, z))
                    return c;
            }
    }
    for (uint32_t i = 0; i < list.cellCount; ++i)
        if (ZoneCell::ContainsPoint(cells[i], x, z))
            return &cells[i];
    return nullptr;
}
