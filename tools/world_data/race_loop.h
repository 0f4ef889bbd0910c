#pragma once
// The district's race loop: one road of straights and bends of several radii, flat on the ground,
// 6 m either side of its centre line. It starts at (12, 30) facing -z, runs down x = 12 through the
// grid and the traffic lanes' junction, and comes back round to its start:
//   430 m south, a bend of 50 m to the east, 308 m east along z = -450, a bend of 80 m to the
//   north, 570 m north up x = 450, a bend of 50 m to the west, 230 m west along z = 250, a bend of
//   40 m to the south, 130 m south down x = 130, a right-hand bend of 30 m to the west, 68 m west
//   along z = 50 and a bend of 20 m onto the start again; 2160 m in all.
#include <cstdint>
#include <vector>

namespace WorldData
{
constexpr float kLoopStart[2] = {12.0f, 30.0f}; // x, z
constexpr float kLoopHalfWidth = 6.0f;

// One piece of the loop: a straight of `length` metres when `radius` is 0, otherwise a bend of
// that radius turning through `degrees` (positive from -z towards +x, as the first bend turns).
struct LoopPiece
{
    float length;
    float radius;
    float degrees;
};
constexpr LoopPiece kLoopPieces[] = {{430, 0, 0},  {0, 50, 90}, {308, 0, 0}, {0, 80, 90},
                                     {570, 0, 0},  {0, 50, 90}, {230, 0, 0}, {0, 40, 90},
                                     {130, 0, 0},  {0, 30, -90}, {68, 0, 0}, {0, 20, 90}};

// A point of the centre line: where it is, the direction the loop runs there (unit, on the
// ground), how far along the loop it lies, and the piece it lies on.
struct LoopPoint
{
    float x, z;
    float dx, dz;
    float distance;
    uint32_t piece;
};
// The loop's length in metres.
float LoopLength();
// The point `distance` metres along the loop from its start (taken round the loop).
LoopPoint LoopPointAt(float distance);
// Points along the loop from its start, no two more than `spacing` metres apart, every piece's
// ends among them; the last is the start again when `closed`.
std::vector<LoopPoint> LoopPoints(float spacing, bool closed);
// How far along the loop the piece starts (the loop's length for the piece after the last).
float LoopPieceStart(uint32_t piece);
// Whether the piece is a bend.
bool IsLoopBend(uint32_t piece);
} // namespace WorldData
