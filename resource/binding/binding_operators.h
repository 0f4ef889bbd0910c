#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The operators that path modifiers name. Names are compared by the hashes of their upper-cased
// texts, computed once when the program starts. Every operation takes the path whose modifiers
// apply; a null path has none.
namespace DovBinding
{
class BindingPath;

namespace ModifierHash
{
extern const uint32_t Add, Minus, Mult, Div, Pow, FloorTo, CeilTo, RoundTo;
extern const uint32_t Equals, GtEq, LtEq, Between, Axes, Lerp, HsvLerp, Not, IsEmpty, Uppercase, Postfix;
extern const uint32_t Time, Date, Dist, Weight, Int, Speed, Cur, Price, Pct, Year, Gear, AsOrdinal,
    WithOrdinal, Raw, Bounty, Hours, HoursString, Med, Split, Secs, HrsMinsSecs, OfDay, Long, LongFullword,
    LongRounded, Fullword, Noword, LongNoword, Pos, Password;
} // namespace ModifierHash

// The formatting attributes under which a bound number shows as a medal, police first: StringCrc32
// of "AS_COPMEDAL" and "AS_RACERMEDAL", set by static initialisation and never changed.
extern const uint32_t copMedalKey;
extern const uint32_t racerMedalKey;

// Index of the first modifier of that name, or -1.
int32_t FindModifier(const BindingPath* path, uint32_t nameHash);
bool HasModifier(const BindingPath* path, uint32_t nameHash);

// Rounding to a multiple of x. Values are left unchanged when x is 0 or v / x leaves the 32-bit
// range, where the truncation has no result.
float FloorTo(float v, float x);
float CeilTo(float v, float x);
float RoundTo(float v, float x);
double FloorTo(double v, double x);
double CeilTo(double v, double x);
double RoundTo(double v, double x);

// ADD, MINUS, MULT, DIV, POW, FLOOR_TO, CEIL_TO and ROUND_TO in the order written.
float ApplyArithmetic(const BindingPath* path, float v);
// True when the path names any of the operators ApplyArithmetic applies.
bool HasArithmetic(const BindingPath* path);
// The same in double precision; DIV multiplies by the single-precision reciprocal.
double ApplyArithmetic(const BindingPath* path, double v);
// ADD and MINUS with the operand truncated to an integer.
int64_t ApplyIntegerArithmetic(const BindingPath* path, int64_t v);
// ADD, MINUS, MULT and DIV on every lane.
KoMathVPU::Vector4 ApplyLaneArithmetic(const BindingPath* path, KoMathVPU::Vector4 v);

// The first of EQUALS, GTEQ, LTEQ and BETWEEN decides; false when there is none.
bool FindComparison(const BindingPath* path, double v, bool& result);
// LERP a, b, c, d: c + (d - c) x t with t = (v - a) / (b - a) clamped to 0..1. False (v kept)
// without a LERP and its four arguments.
bool ApplyLerp(const BindingPath* path, float& v);
bool ApplyLerp(const BindingPath* path, double& v);
// t clamped to 0..1, a negative result (also -0) giving 0.
float LerpFactor(float v, float a, float b);
// All ones in the lanes "AXES" names; every lane without one or for an unknown name.
void AxesMask(const BindingPath* path, uint32_t mask[4]);
// NOT inverts, else IS_EMPTY inverts.
bool ApplyInversion(const BindingPath* path, bool value);
// With a text EQUALS: true when the hash of the text (cut to 23 characters, upper-cased) equals
// the modifier's value. False when the path has no EQUALS.
bool FindTextEquals(const BindingPath* path, const char* text, bool& result);
// The number of the modifier after index i (0 when there is none).
float NextNumber(const BindingPath* path, int32_t i, int32_t step = 1);
// The operand of a modifier at i: its own number when written NAME:VALUE, else the next one's.
float Operand(const BindingPath* path, int32_t i);
// The value hash of a modifier at i when written NAME:VALUE, else the next modifier's name.
uint32_t ArgumentHash(const BindingPath* path, int32_t i);
} // namespace DovBinding
