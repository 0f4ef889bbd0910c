#pragma once
// Tolerances shared by the normal-cone and limit tests of the hull and axis routines, written as
// value > -tolerance or value < tolerance.
namespace ko::collision
{
inline constexpr float kAxisCandidateConeTolerance = 1e-5f;
// Overlap beyond which a separation search walks again from the opposite side.
inline constexpr float kReverseSearchDepth = 1e-5f;
} // namespace ko::collision
