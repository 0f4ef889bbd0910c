#pragma once
// Sine and cosine of one angle by an odd polynomial of degree 15 (the Taylor terms up to x^15)
// after reducing the angle to within an eighth of a turn of a whole number of quarter turns; the
// quarter turn's number picks which of the two polynomial values, and which sign, each output
// takes (the debug circle's points).
namespace KoMath
{
void QuarterTurnSinCos(float angle, float* sine, float* cosine);
}
