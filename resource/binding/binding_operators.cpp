/*
 * Applies the modifiers of a parsed binding path to a value: arithmetic in float, double, 64-bit
 * integer and per lane, comparisons, interpolation, lane masks, inversion and text matching.
 * Modifiers are recognised by comparing their name hashes with constants computed at start-up. The
 * arithmetic functions run through the whole array and let each result feed the next operator,
 * while comparisons, interpolation and text matching take one modifier and read its arguments from
 * it or from the entries behind it. That lookup relies on how the path parser fills the two hashes
 * and the number of an entry.
 */
#include "resource/binding/binding_operators.h"

#include <cmath>
#include <cstring>

#include "core/text/crc.h"
#include "resource/binding/binding_path.h"

namespace DovBinding
{
namespace ModifierHash
{
// The header's extern declarations give these constants external linkage, which a const at
// namespace scope would otherwise lack. The texts are in upper case because the parser upper-cases
// an argument before hashing it; a lower-case letter here would stop the modifier from being
// recognised.
const uint32_t Add = StringCrc32("ADD");
const uint32_t Minus = StringCrc32("MINUS");
const uint32_t Mult = StringCrc32("MULT");
const uint32_t Div = StringCrc32("DIV");
const uint32_t Pow = StringCrc32("POW");
const uint32_t FloorTo = StringCrc32("FLOOR_TO");
const uint32_t CeilTo = StringCrc32("CEIL_TO");
const uint32_t RoundTo = StringCrc32("ROUND_TO");
const uint32_t Equals = StringCrc32("EQUALS");
const uint32_t GtEq = StringCrc32("GTEQ");
const uint32_t LtEq = StringCrc32("LTEQ");
const uint32_t Between = StringCrc32("BETWEEN");
const uint32_t Axes = StringCrc32("AXES");
const uint32_t Lerp = StringCrc32("LERP");
const uint32_t HsvLerp = StringCrc32("HSVLERP");
const uint32_t Not = StringCrc32("NOT");
const uint32_t IsEmpty = StringCrc32("IS_EMPTY");
const uint32_t Uppercase = StringCrc32("UPPERCASE");
const uint32_t Postfix = StringCrc32("POSTFIX");
const uint32_t Time = StringCrc32("TIME");
const uint32_t Date = StringCrc32("DATE");
const uint32_t Dist = StringCrc32("DIST");
const uint32_t Weight = StringCrc32("WEIGHT");
const uint32_t Int = StringCrc32("INT");
const uint32_t Speed = StringCrc32("SPEED");
const uint32_t Cur = StringCrc32("CUR");
const uint32_t Price = StringCrc32("PRICE");
const uint32_t Pct = StringCrc32("PCT");
const uint32_t Year = StringCrc32("YEAR");
const uint32_t Gear = StringCrc32("GEAR");
const uint32_t AsOrdinal = StringCrc32("ASORDINAL");
const uint32_t WithOrdinal = StringCrc32("WITHORDINAL");
const uint32_t Raw = StringCrc32("RAW");
const uint32_t Bounty = StringCrc32("BOUNTY");
const uint32_t Hours = StringCrc32("HOURS");
const uint32_t HoursString = StringCrc32("HOURS_STRING");
const uint32_t Med = StringCrc32("MED");
const uint32_t Split = StringCrc32("SPLIT");
const uint32_t Secs = StringCrc32("SECS");
const uint32_t HrsMinsSecs = StringCrc32("HRS_MINS_SECS");
const uint32_t OfDay = StringCrc32("OFDAY");
const uint32_t Long = StringCrc32("LONG");
const uint32_t LongFullword = StringCrc32("LONG_FULLWORD");
const uint32_t LongRounded = StringCrc32("LONG_ROUNDED");
const uint32_t Fullword = StringCrc32("FULLWORD");
const uint32_t Noword = StringCrc32("NOWORD");
const uint32_t LongNoword = StringCrc32("LONG_NOWORD");
const uint32_t Pos = StringCrc32("POS");
const uint32_t Password = StringCrc32("PASSWORD");
} // namespace ModifierHash

const uint32_t copMedalKey = StringCrc32("AS_COPMEDAL");
const uint32_t racerMedalKey = StringCrc32("AS_RACERMEDAL");

namespace
{
constexpr double kEqualsTolerance = 1.52587890625e-5; // 2 to the power -16

// The truncated quotient, or false when it has none in 32 bits.
template <class T> bool Quotient(T v, T x, T& t)
{
    if (x == 0)
        return false;
    const T q = v / x;
    // The range test is negated so that NaN fails it too, every comparison with NaN being false.
    // It has to stand before the cast, since converting a value outside the range to int32_t is
    // undefined behaviour.
    if (!(q >= T(-2147483648.0) && q < T(2147483648.0)))
        return false;
    t = T(int32_t(q));
    return true;
}

template <class T> T FloorToT(T v, T x)
{
    T t;
    return Quotient(v, x, t) ? t * x : v;
}
template <class T> T CeilToT(T v, T x)
{
    T t;
    if (!Quotient(v, x, t))
        return v;
    // A positive remainder means the truncated multiple lies below v: 12 with a step of 5 leaves
    // 2, so t goes from 2 to 3 and the result is 15. For -7 the multiple -5 is already above v and
    // t stays.
    if (v - t * x > 0)
        t += 1;
    return t * x;
}
template <class T> T RoundToT(T v, T x)
{
    T t;
    if (!Quotient(v, x, t))
        return v;
    // With a step of 5, 12 leaves 2, less than 2.5, and gives 10, while 12.5 leaves exactly half
    // and goes up to 15.
    return v - t * x >= x / 2 ? (t + 1) * x : t * x;
}
} // namespace

float FloorTo(float v, float x) { return FloorToT(v, x); }
float CeilTo(float v, float x) { return CeilToT(v, x); }
float RoundTo(float v, float x) { return RoundToT(v, x); }
double FloorTo(double v, double x) { return FloorToT(v, x); }
double CeilTo(double v, double x) { return CeilToT(v, x); }
double RoundTo(double v, double x) { return RoundToT(v, x); }

int32_t FindModifier(const BindingPath* path, uint32_t nameHash)
{
    if (path == nullptr)
        return -1;
    for (uint32_t i = 0; i < path->modifierCount; ++i)
        if (path->modifiers[i].nameHash == nameHash)
            return int32_t(i);
    return -1;
}

bool HasModifier(const BindingPath* path, uint32_t nameHash) { return FindModifier(path, nameHash) >= 0; }

float NextNumber(const BindingPath* path, int32_t i, int32_t step)
{
    const int32_t at = i + step;
    // A missing argument reads as 0 instead of running past the count, so BETWEEN followed by a
    // single number has 0 as its upper bound.
    if (path == nullptr || at < 0 || uint32_t(at) >= path->modifierCount)
        return 0.0f;
    return path->modifiers[at].number;
}

float Operand(const BindingPath* path, int32_t i)
{
    // Needs a path and a valid index, as neither is checked here. The parser stores one hash in
    // both words for a bare NAME, so differing hashes show that the number belongs to this entry.
    // "GTEQ:5" takes 5 from itself, "GTEQ, 5" takes it from the following entry.
    const BindingModifier& m = path->modifiers[i];
    return m.nameHash != m.valueHash ? m.number : NextNumber(path, i);
}

uint32_t ArgumentHash(const BindingPath* path, int32_t i)
{
    const BindingModifier& m = path->modifiers[i];
    if (m.nameHash != m.valueHash)
        return m.valueHash;
    // The following entry is a bare text whose name hash is the hash of that text: "EQUALS, MAIN"
    // gives the hash of MAIN. 0 is returned when nothing follows.
    return uint32_t(i + 1) < path->modifierCount ? path->modifiers[i + 1].nameHash : 0;
}

template <class T> static T Arithmetic(const BindingPath* path, T v, bool doubleDivide)
{
    if (path == nullptr)
        return v;
    // Order matters: 3 under (ADD:1, MULT:2) becomes 4 and then 8. Other names are passed over, so
    // formatting modifiers may stand in between.
    for (uint32_t i = 0; i < path->modifierCount; ++i)
    {
        const BindingModifier& m = path->modifiers[i];
        // Only the entry's own number is used, so the operand must be written as ADD:5; a bare ADD
        // carries the number 0.
        const T x = T(m.number);
        if (m.nameHash == ModifierHash::Add)
            v = v + x;
        else if (m.nameHash == ModifierHash::Minus)
            v = v - x;
        else if (m.nameHash == ModifierHash::Mult)
            v = v * x;
        else if (m.nameHash == ModifierHash::Div)
            v = doubleDivide ? v * T(1.0f / m.number) : v / x;
        else if (m.nameHash == ModifierHash::Pow)
            v = T(std::pow(v, x));
        else if (m.nameHash == ModifierHash::FloorTo)
            v = FloorTo(v, x);
        else if (m.nameHash == ModifierHash::CeilTo)
            v = CeilTo(v, x);
        else if (m.nameHash == ModifierHash::RoundTo)
            v = RoundTo(v, x);
    }
    return v;
}

float ApplyArithmetic(const BindingPath* path, float v) { return Arithmetic(path, v, false); }

bool HasArithmetic(const BindingPath* path)
{
    if (path == nullptr)
        return false;
    // This list has to match the branches of Arithmetic; an operator added only there would be
    // applied but not reported here.
    const uint32_t names[] = {ModifierHash::Add,     ModifierHash::Minus,  ModifierHash::Mult,
                              ModifierHash::Div,     ModifierHash::Pow,    ModifierHash::FloorTo,
                              ModifierHash::CeilTo, ModifierHash::RoundTo};
    for (uint32_t i = 0; i < path->modifierCount; ++i)
        for (uint32_t name : names)
            if (path->modifiers[i].nameHash == name)
                return true;
    return false;
}
double ApplyArithmetic(const BindingPath* path, double v) { return Arithmetic(path, v, true); }

int64_t ApplyIntegerArithmetic(const BindingPath* path, int64_t v)
{
    if (path == nullptr)
        return v;
    for (uint32_t i = 0; i < path->modifierCount; ++i)
    {
        const BindingModifier& m = path->modifiers[i];
        const float n = m.number;
        // Converting NaN or a float outside the int64_t range is undefined, so such an operand
        // counts as 0. The cast drops the fraction: ADD:1.9 adds 1.
        const int64_t x = (n >= -9.2e18f && n <= 9.2e18f) ? int64_t(n) : 0;
        // The sums are formed in unsigned integers, where overflow wraps, because signed overflow
        // is undefined.
        if (m.nameHash == ModifierHash::Add)
            v = int64_t(uint64_t(v) + uint64_t(x));
        else if (m.nameHash == ModifierHash::Minus)
            v = int64_t(uint64_t(v) - uint64_t(x));
    }
    return v;
}

KoMathVPU::Vector4 ApplyLaneArithmetic(const BindingPath* path, KoMathVPU::Vector4 v)
{
    if (path == nullptr)
        return v;
    // Indexing from x treats the vector as four floats in a row, so this depends on the lanes
    // lying next to each other in Vector4.
    float* lanes = &v.x;
    for (uint32_t i = 0; i < path->modifierCount; ++i)
    {
        const BindingModifier& m = path->modifiers[i];
        for (int lane = 0; lane < 4; ++lane)
        {
            if (m.nameHash == ModifierHash::Add)
                lanes[lane] += m.number;
            else if (m.nameHash == ModifierHash::Minus)
                lanes[lane] -= m.number;
            else if (m.nameHash == ModifierHash::Mult)
                lanes[lane] *= m.number;
            else if (m.nameHash == ModifierHash::Div)
                lanes[lane] /= m.number;
        }
    }
    return v;
}

bool FindComparison(const BindingPath* path, double v, bool& result)
{
    if (path == nullptr)
        return false;
    // The position in the path decides which comparison counts, not the order of the tests below:
    // (LTEQ:9, GTEQ:5) only tests v <= 9. The result is left untouched when no comparison is
    // found.
    for (uint32_t k = 0; k < path->modifierCount; ++k)
    {
        const int32_t i = int32_t(k);
        const uint32_t name = path->modifiers[i].nameHash;
        if (name == ModifierHash::Equals)
        {
            result = std::fabs(v - double(Operand(path, i))) < kEqualsTolerance;
            return true;
        }
        if (name == ModifierHash::GtEq)
        {
            result = v >= double(Operand(path, i));
            return true;
        }
        if (name == ModifierHash::LtEq)
        {
            result = v <= double(Operand(path, i));
            return true;
        }
        if (name == ModifierHash::Between)
        {
            // Both bounds are exclusive and come from the two entries after this one: (BETWEEN, 1,
            // 5) accepts 3 but neither 1 nor 5.
            result = double(NextNumber(path, i, 1)) < v && v < double(NextNumber(path, i, 2));
            return true;
        }
    }
    return false;
}

template <class T> static T LerpFactorT(T v, T a, T b)
{
    T t = (v - a) / (b - a);
    // The negated test also catches NaN, which 0 / 0 yields when v, a and b are equal, and turns
    // it into 0. With a equal to b and v above them the quotient is infinite and becomes 1.
    if (!(t > T(0)))
        t = T(0);
    else if (t > T(1))
        t = T(1);
    return t;
}

template <class T> static bool LerpT(const BindingPath* path, T& v)
{
    const int32_t i = FindModifier(path, ModifierHash::Lerp);
    // Four entries must follow LERP. As a parsed path holds at most five modifiers, LERP has to be
    // the first of them.
    if (i < 0 || uint32_t(i) + 4 >= path->modifierCount)
        return false;
    const T a = NextNumber(path, i, 1), b = NextNumber(path, i, 2);
    const T c = NextNumber(path, i, 3), d = NextNumber(path, i, 4);
    // (LERP, 0, 10, 100, 200) with v = 5 gives the factor 0.5 and the result 150.
    v = c + (d - c) * LerpFactorT(v, a, b);
    return true;
}

float LerpFactor(float v, float a, float b) { return LerpFactorT(v, a, b); }
bool ApplyLerp(const BindingPath* path, float& v) { return LerpT(path, v); }
bool ApplyLerp(const BindingPath* path, double& v) { return LerpT(path, v); }

void AxesMask(const BindingPath* path, uint32_t mask[4])
{
    mask[0] = mask[1] = mask[2] = mask[3] = 0xFFFFFFFFu;
    const int32_t i = FindModifier(path, ModifierHash::Axes);
    if (i < 0)
        return;
    static const struct
    {
        const char* name;
        uint8_t lanes; // bit 0 x ... bit 3 w
    } kLanes[] = {{"X", 1},   {"Y", 2},   {"Z", 4},    {"W", 8},    {"XY", 3},   {"XZ", 5},   {"XW", 9},
                  {"YZ", 6},  {"YW", 10}, {"ZW", 12},  {"XYZ", 7},  {"XYW", 11}, {"XZW", 13}, {"YZW", 14}};
    // A bare AXES has the hash of its own name here, matches no entry and leaves every lane set.
    const uint32_t value = path->modifiers[i].valueHash;
    for (const auto& entry : kLanes)
    {
        if (StringCrc32(entry.name) != value)
            continue;
        // Bit n of the entry drives lane n: XZ is 5, binary 0101, so lanes 0 and 2 get all ones
        // and lanes 1 and 3 get zero.
        for (int lane = 0; lane < 4; ++lane)
            mask[lane] = (entry.lanes >> lane) & 1 ? 0xFFFFFFFFu : 0;
        return;
    }
}

bool ApplyInversion(const BindingPath* path, bool value)
{
    if (path == nullptr)
        return value;
    // Returning at the first hit means that a path with both NOT and IS_EMPTY inverts once, not
    // twice.
    if (HasModifier(path, ModifierHash::Not))
        return !value;
    if (HasModifier(path, ModifierHash::IsEmpty))
        return !value;
    return value;
}

bool FindTextEquals(const BindingPath* path, const char* text, bool& result)
{
    const int32_t i = FindModifier(path, ModifierHash::Equals);
    if (i < 0)
        return false;
    // The array starts zeroed and strncpy gets one byte less than its size, so the copy is
    // terminated whatever the text's length. A null text is compared as an empty one.
    char cut[24] = {};
    if (text != nullptr)
        std::strncpy(cut, text, sizeof(cut) - 1);
    // The parser has upper-cased the modifier's value, so the text must be raised the same way
    // before hashing. Only a to z change.
    for (char* c = cut; *c != 0; ++c)
        if (*c >= 'a' && *c <= 'z')
            *c = char(*c - 'a' + 'A');
    result = StringCrc32(cut) == ArgumentHash(path, i);
    // True says that an EQUALS was found; whether the text matched is in the result.
    return true;
}
} // namespace DovBinding
