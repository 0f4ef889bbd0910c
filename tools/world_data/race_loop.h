#pragma once
// The district's race loop: one road of straights and bends of several radii, flat on the ground,
// 6 m either side of its centre line. It starts where the grid's road joins it, at (12, -50) facing
// -z, runs down x = 12 through the traffic lanes' junction and comes back round to its start:
//   280 m south, a bend of 120 m to the east, 138 m east along z = -450, a bend of 200 m to the
//   north, 480 m north up x = 470, a bend of 120 m to the west, 8 m west along z = 350, a bend of
//   110 m to the south, 70 m south down x = 232, a bend of 120 m to the west the other way round
//   and a bend of 100 m onto the start again; 2185.5 m in all. As the driver sees it (the main
//   camera puts +x on the right of a car heading -z) every bend turns right but the one to the
//   west after x = 232, which turns left. The grid's road (x = 12 from the wall down to
//   the start) runs straight on into the loop: the last bend comes in beside it from the east.
#include <cstdint>
#include <vector>

namespace WorldData
{
constexpr float kLoopStart[2] = {12.0f, -50.0f}; // x, z
constexpr float kLoopHalfWidth = 6.0f;

// One piece of the loop: a straight of `length` metres when `radius` is 0, otherwise a bend of
// that radius turning through `degrees` (positive from -z towards +x, as the first bend turns).
struct LoopPiece
{
    float length;
    float radius;
    float degrees;
};
constexpr LoopPiece kLoopPieces[] = {{280, 0, 0},  {0, 120, 90}, {138, 0, 0}, {0, 200, 90},
                                     {480, 0, 0},  {0, 120, 90}, {8, 0, 0},   {0, 110, 90},
                                     {70, 0, 0},   {0, 120, -90}, {0, 100, 90}};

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
