/*
 * Turns the table of straights and bends into points on the loop's centre line. A running point
 * starts at kLoopStart and is carried from piece to piece by AlongPiece, so the end of one piece
 * is by construction the start of the next. LoopPointAt and LoopPoints both begin from that list
 * of starts and then go part of the way into a piece. Nothing is cached: each query walks the
 * table again.
 */
#include "tools/world_data/race_loop.h"

#include <cmath>
#include <numbers>

namespace WorldData
{
namespace
{
constexpr float kRadians = std::numbers::pi_v<float> / 180.0f;

float PieceLength(const LoopPiece& p)
{
    // The sign of `degrees` only tells the side, so it is dropped here: 120 m through 90 degrees
    // is 188.5 m.
    return p.radius > 0.0f ? p.radius * std::abs(p.degrees) * kRadians : p.length;
}

// The point `along` metres into a piece that starts at `start`.
LoopPoint AlongPiece(const LoopPiece& p, const LoopPoint& start, float along)
{
    LoopPoint out = start;
    out.distance = start.distance + along;
    if (p.radius <= 0.0f)
    {
        out.x = start.x + start.dx * along;
        out.z = start.z + start.dz * along;
        return out;
    }
    // The centre lies on the side the bend turns to; the start turns about it.
    const float turn = p.degrees > 0.0f ? 1.0f : -1.0f;
    // The first bend starts at (12, -330) heading (0, -1), so its centre is (132, -330) and a
    // quarter turn ends at (132, -450) heading (1, 0).
    const float cx = start.x - turn * start.dz * p.radius, cz = start.z + turn * start.dx * p.radius;
    const float angle = turn * along / p.radius;
    const float c = std::cos(angle), s = std::sin(angle);
    const float ox = start.x - cx, oz = start.z - cz;
    out.x = cx + ox * c - oz * s;
    out.z = cz + ox * s + oz * c;
    out.dx = start.dx * c - start.dz * s;
    out.dz = start.dx * s + start.dz * c;
    return out;
}

// Each piece's first point.
std::vector<LoopPoint> PieceStarts()
{
    std::vector<LoopPoint> starts;
    // The direction must start as a unit vector: AlongPiece only copies or rotates it, and the
    // straights scale it by metres.
    LoopPoint at{kLoopStart[0], kLoopStart[1], 0.0f, -1.0f, 0.0f, 0};
    for (uint32_t i = 0; i < std::size(kLoopPieces); ++i)
    {
        at.piece = i;
        starts.push_back(at);
        at = AlongPiece(kLoopPieces[i], at, PieceLength(kLoopPieces[i]));
    }
    return starts;
}
} // namespace

float LoopLength()
{
    float length = 0.0f;
    for (const LoopPiece& p : kLoopPieces)
        length += PieceLength(p);
    return length;
}

float LoopPieceStart(uint32_t piece)
{
    float at = 0.0f;
    // An index past the table stops at its end and gives the whole length.
    for (uint32_t i = 0; i < piece && i < std::size(kLoopPieces); ++i)
        at += PieceLength(kLoopPieces[i]);
    return at;
}

bool IsLoopBend(uint32_t piece)
{
    return piece < std::size(kLoopPieces) && kLoopPieces[piece].radius > 0.0f;
}

LoopPoint LoopPointAt(float distance)
{
    const float length = LoopLength();
    // fmod keeps the sign, so -10 stays -10 and needs one length added, which gives about 2175.5.
    distance = std::fmod(distance, length);
    if (distance < 0.0f)
        distance += length;
    const std::vector<LoopPoint> starts = PieceStarts();
    uint32_t i = 0;
    // A distance exactly on a joint belongs to the later piece.
    while (i + 1 < starts.size() && starts[i + 1].distance <= distance)
        ++i;
    return AlongPiece(kLoopPieces[i], starts[i], distance - starts[i].distance);
}

std::vector<LoopPoint> LoopPoints(float spacing, bool closed)
{
    std::vector<LoopPoint> points;
    for (const LoopPoint& start : PieceStarts())
    {
        const LoopPiece& p = kLoopPieces[start.piece];
        const float length = PieceLength(p);
        // `spacing` must be above 0. At 20 m a bend of 188.5 m takes 10 equal steps; its end is
        // left to the next piece's start, so no joint appears twice.
        const uint32_t steps = uint32_t(std::ceil(length / spacing));
        for (uint32_t k = 0; k < steps; ++k)
            points.push_back(AlongPiece(p, start, length * float(k) / float(steps)));
    }
    if (closed)
    {
        // Copying the first point closes the loop exactly, without the rounding gathered along the
        // pieces.
        LoopPoint end = points.front();
        end.distance = LoopLength();
        end.piece = uint32_t(std::size(kLoopPieces)) - 1;
        points.push_back(end);
    }
    return points;
}
} // namespace WorldData
