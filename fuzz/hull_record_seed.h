/*
 * Builds the bytes of a convex hull record from points and face loops, in two stages. The first
 * turns the loops into half-edges, where edge k owns half-edges 2k and 2k + 1, and notes one
 * half-edge for each vertex and face. The second decides where each table goes, fills a header
 * with the offsets and copies the tables in. Faces must hold at least one index, indices must lie
 * below the point count, and the two ends of an edge must be distinct points.
 */
#pragma once
// Seeds for the harnesses that read convex hull records.
#include "collision/hulls/convex_hull.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace dovfuzz
{
// A valid record in the stored layout from face loops given counter-clockwise seen from outside,
// so the fuzzer starts from inputs that pass the check and reach the queries.
inline std::string HullRecordSeed(const std::vector<ko::collision::Vector4>& points,
                                  const std::vector<std::vector<uint32_t>>& faces)
{
    std::vector<ko::collision::HullHalfEdge> halfEdges;
    std::vector<uint32_t> vertexEdges(points.size(), ko::collision::kNoIndex), faceEdges;
    std::vector<std::pair<uint32_t, uint32_t>> ends; // of half-edge 2k
    for (uint32_t f = 0; f < faces.size(); ++f)
    {
        std::vector<uint32_t> loop;
        for (size_t i = 0; i < faces[f].size(); ++i)
        {
            const uint32_t a = faces[f][i], b = faces[f][(i + 1) % faces[f].size()];
            // A new edge is assumed until its reverse turns up. With loops {0, 1, 2} and {0, 3,
            // 1}, the first stores 0 to 1 as half-edge 0; the second comes to 1 to 0, finds that
            // pair at k = 0 and takes half-edge 1.
            uint32_t h = uint32_t(2 * ends.size());
            for (uint32_t k = 0; k < ends.size(); ++k)
                if (ends[k] == std::make_pair(b, a))
                    h = 2 * k + 1;
            if (h == 2 * ends.size())
            {
                ends.push_back({a, b});
                halfEdges.resize(h + 2);
            }
            halfEdges[h].headVertex = b;
            halfEdges[h].face = f;
            if (vertexEdges[a] == ko::collision::kNoIndex)
                vertexEdges[a] = h;
            loop.push_back(h);
        }
        for (size_t i = 0; i < loop.size(); ++i)
        {
            halfEdges[loop[i]].next = loop[(i + 1) % loop.size()];
            // The size is added before the 1 is taken off, so i = 0 wraps to the last entry
            // instead of passing below zero.
            halfEdges[loop[i]].prev = loop[(i + loop.size() - 1) % loop.size()];
        }
        faceEdges.push_back(loop[0]);
    }
    const uint32_t v = uint32_t(points.size()), e = uint32_t(ends.size()), f = uint32_t(faces.size());
    // For a cube (v = 8, e = 12, f = 6) the tables start at 112, 144 and 528; the face table ends
    // at 552, so the directions are rounded up to 560 and the positions follow at 752, for 880
    // bytes in all.
    const uint32_t vertexAt = 112, halfAt = vertexAt + 4 * v, faceAt = halfAt + 32 * e;
    const uint32_t directionAt = (faceAt + 4 * f + 15) & ~15u, positionAt = directionAt + 16 * e;
    std::string bytes(positionAt + 16 * v, '\0');
    ko::collision::ConvexHull header{};
    header.vertexCount = header.vertexEdgesCount = v;
    header.edgeCount = e;
    header.halfEdgesCount = 2 * e;
    header.faceCount = header.faceEdgesCount = f;
    header.vertexEdges.offset = int32_t(vertexAt - offsetof(ko::collision::ConvexHull, vertexEdges));
    header.halfEdges.offset = int32_t(halfAt - offsetof(ko::collision::ConvexHull, halfEdges));
    header.faceEdges.offset = int32_t(faceAt - offsetof(ko::collision::ConvexHull, faceEdges));
    header.edgeDirections.offset = int32_t(directionAt - offsetof(ko::collision::ConvexHull, edgeDirections));
    header.vertexPositions.offset =
        int32_t(positionAt - offsetof(ko::collision::ConvexHull, vertexPositions));
    std::memcpy(bytes.data(), &header, sizeof header);
    std::memcpy(bytes.data() + vertexAt, vertexEdges.data(), 4 * v);
    std::memcpy(bytes.data() + halfAt, halfEdges.data(), 32 * e);
    std::memcpy(bytes.data() + faceAt, faceEdges.data(), 4 * f);
    // Each direction runs along half-edge 2k, from its tail to its head, with the inverse length
    // in the fourth component.
    for (uint32_t k = 0; k < e; ++k)
    {
        const ko::collision::Vector4 &a = points[ends[k].first], &b = points[ends[k].second];
        const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        const ko::collision::HullEdgeDirection d = {dx / length, dy / length, dz / length, 1 / length};
        std::memcpy(bytes.data() + directionAt + 16 * k, &d, 16);
    }
    std::memcpy(bytes.data() + positionAt, points.data(), 16 * v);
    return bytes;
}

} // namespace dovfuzz
