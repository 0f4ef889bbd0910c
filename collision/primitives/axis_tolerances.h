#pragma once
// Tolerances shared by the normal-cone and limit tests of the hull and axis routines, written as
// value > -tolerance or value < tolerance.
namespace ko::collision
{
inline constexpr float kAxisCandidateConeTolerance = 1e-5f;
// Least squared length of an edge-to-vertex or vertex-to-line axis before it is normalised.
inline constexpr float kAxisCandidateDegenerateLength = 1e-11f;
// Least squared length of a cross product used as an axis.
inline constexpr float kAxisCandidateEdgeDegenerateLength = 1e-10f;
// Overlap beyond which a separation search walks again from the opposite side.
inline constexpr float kReverseSearchDepth = 1e-5f;
} // namespace ko::collision
