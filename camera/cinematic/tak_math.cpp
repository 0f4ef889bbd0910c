/*
 * Provides the camera code's arithmetic: trigonometry on 16-bit angles, rounding and clamping,
 * vectors and matrices, lens and colour conversions, noise, and followers that ease a value to a
 * target. An angle is a uint16_t in which 65536 would be a full turn, so adding angles wraps by
 * itself and 16384 is a quarter turn. Vectors are rows multiplied from the left, and the last
 * matrix row holds the translation. A follower's setters mark it as changed; Update then fits a
 * cubic and moves along it, and Finish jumps to the end.
 */
#include "camera/cinematic/tak_math.h"

#include <cmath>
#include <cstdint>

#include "core/math/noise.h"

namespace TAK
{
namespace
{
// Asin16 adds the slope times the distance from the step's start to the angle stored here.
struct ArcsineEntry
{
    // In 16-bit angle units, unlike the slope, which is in turns; Asin16 multiplies the slope part
    // by 65536 to match.
    uint16_t start;
    float slope;
};

// atan(i / 256) in 16-bit units, rounded; the last entry repeats 8192 so i + 1 never runs off.
constexpr uint16_t kArctangent[258] = {
    0,    41,   81,   122,  163,  204,  244,  285,  326,  367,  407,  448,  489,  529,  570,  610,  651,
    692,  732,  773,  813,  854,  894,  935,  975,  1015, 1056, 1096, 1136, 1177, 1217, 1257, 1297, 1337,
    1377, 1417, 1457, 1497, 1537, 1577, 1617, 1656, 1696, 1736, 1775, 1815, 1854, 1894, 1933, 1973, 2012,
    2051, 2090, 2129, 2168, 2207, 2246, 2285, 2324, 2363, 2401, 2440, 2478, 2517, 2555, 2594, 2632, 2670,
    2708, 2746, 2784, 2822, 2860, 2897, 2935, 2973, 3010, 3047, 3085, 3122, 3159, 3196, 3233, 3270, 3307,
    3344, 3380, 3417, 3453, 3490, 3526, 3562, 3599, 3635, 3670, 3706, 3742, 3778, 3813, 3849, 3884, 3920,
    3955, 3990, 4025, 4060, 4095, 4129, 4164, 4199, 4233, 4267, 4302, 4336, 4370, 4404, 4438, 4471, 4505,
    4539, 4572, 4605, 4639, 4672, 4705, 4738, 4771, 4803, 4836, 4869, 4901, 4933, 4966, 4998, 5030, 5062,
    5094, 5125, 5157, 5188, 5220, 5251, 5282, 5313, 5344, 5375, 5406, 5437, 5467, 5498, 5528, 5559, 5589,
    5619, 5649, 5679, 5708, 5738, 5768, 5797, 5826, 5856, 5885, 5914, 5943, 5972, 6000, 6029, 6058, 6086,
    6114, 6142, 6171, 6199, 6227, 6254, 6282, 6310, 6337, 6365, 6392, 6419, 6446, 6473, 6500, 6527, 6554,
    6580, 6607, 6633, 6660, 6686, 6712, 6738, 6764, 6790, 6815, 6841, 6867, 6892, 6917, 6943, 6968, 6993,
    7018, 7043, 7068, 7092, 7117, 7141, 7166, 7190, 7214, 7238, 7262, 7286, 7310, 7334, 7358, 7381, 7405,
    7428, 7451, 7475, 7498, 7521, 7544, 7566, 7589, 7612, 7635, 7657, 7679, 7702, 7724, 7746, 7768, 7790,
    7812, 7834, 7856, 7877, 7899, 7920, 7942, 7963, 7984, 8005, 8026, 8047, 8068, 8089, 8110, 8131, 8151,
    8172, 8192, 8192,
};

// 12 levels of 16 steps each, level L over [1 - 2^-L, 1 - 2^-(L+1)): the truncated angle at a
// step's start and the secant slope to the next step in turns per unit of x.
constexpr ArcsineEntry kArcsine[192] = {
    {0, 0.159180859f},     {326, 0.159336626f},   {652, 0.159649537f},   {979, 0.160122381f},
    {1307, 0.160759428f},  {1636, 0.161566536f},  {1967, 0.162551308f},  {2300, 0.163723297f},
    {2635, 0.165094275f},  {2973, 0.166678585f},  {3315, 0.168493593f},  {3660, 0.170560271f},
    {4009, 0.172903954f},  {4363, 0.175555329f},  {4723, 0.178551743f},  {5088, 0.181938944f},
    {5461, 0.18475378f},   {5650, 0.18679311f},   {5841, 0.18896652f},   {6035, 0.191285049f},
    {6231, 0.193761169f},  {6429, 0.19640902f},   {6630, 0.199244704f},  {6834, 0.20228664f},
    {7041, 0.205556004f},  {7252, 0.209077278f},  {7466, 0.212878932f},  {7684, 0.216994293f},
    {7906, 0.221462657f},  {8133, 0.226330724f},  {8365, 0.23165448f},   {8602, 0.237501709f},
    {8845, 0.242258665f},  {8969, 0.245652083f},  {9095, 0.249229529f},  {9223, 0.253007006f},
    {9352, 0.257002543f},  {9484, 0.261236537f},  {9617, 0.265732172f},  {9753, 0.270515923f},
    {9892, 0.275618183f},  {10033, 0.281074042f}, {10177, 0.286924257f}, {10324, 0.293216487f},
    {10474, 0.300006873f}, {10628, 0.307362073f}, {10785, 0.315361945f}, {10946, 0.324103099f},
    {11112, 0.331185462f}, {11197, 0.336221952f}, {11283, 0.341519456f}, {11371, 0.34710074f},
    {11460, 0.35299145f},  {11550, 0.359220593f}, {11642, 0.36582113f},  {11736, 0.372830693f},
    {11831, 0.380292473f}, {11928, 0.388256324f}, {12028, 0.396780139f}, {12129, 0.405931604f},
    {12233, 0.415790429f}, {12340, 0.426451242f}, {12449, 0.438027386f}, {12561, 0.450655952f},
    {12676, 0.460874799f}, {12735, 0.468134387f}, {12795, 0.475764456f}, {12856, 0.483797295f},
    {12918, 0.49226927f},  {12981, 0.501221513f}, {13045, 0.510700756f}, {13111, 0.520760348f},
    {13177, 0.531461517f}, {13245, 0.542874925f}, {13315, 0.555082623f}, {13386, 0.568180532f},
    {13459, 0.582281602f}, {13533, 0.597519913f}, {13610, 0.61405604f},  {13688, 0.632084193f},
    {13769, 0.646664825f}, {13810, 0.657018872f}, {13853, 0.667898013f}, {13895, 0.679347977f},
    {13939, 0.691420263f}, {13983, 0.704173118f}, {14028, 0.717672715f}, {14074, 0.731994598f},
    {14121, 0.747225457f}, {14169, 0.763465336f}, {14218, 0.780830405f}, {14267, 0.799456455f},
    {14319, 0.819503384f}, {14371, 0.841160991f}, {14425, 0.864656568f}, {14480, 0.890265008f},
    {14537, 0.91097163f},  {14566, 0.925673221f}, {14596, 0.941118282f}, {14626, 0.957371526f},
    {14657, 0.974505838f}, {14688, 0.992603646f}, {14720, 1.01175859f},  {14752, 1.03207758f},
    {14785, 1.05368329f},  {14819, 1.07671727f},  {14853, 1.10134391f},  {14889, 1.12775536f},
    {14925, 1.15617784f},  {14962, 1.18687992f},  {15000, 1.22018317f},  {15039, 1.25647652f},
    {15079, 1.28581966f},  {15099, 1.30665135f},  {15120, 1.3285351f},   {15142, 1.35156247f},
    {15163, 1.37583656f},  {15185, 1.40147398f},  {15208, 1.42860721f},  {15231, 1.45738748f},
    {15254, 1.48798833f},  {15278, 1.52061001f},  {15302, 1.55548507f},  {15327, 1.5928853f},
    {15352, 1.63313074f},  {15378, 1.67660126f},  {15405, 1.72375176f},  {15433, 1.77513238f},
    {15461, 1.81667141f},  {15476, 1.84616014f},  {15491, 1.87713717f},  {15506, 1.90973199f},
    {15521, 1.94409045f},  {15536, 1.98037749f},  {15552, 2.01878049f},  {15568, 2.05951335f},
    {15585, 2.10282153f},  {15602, 2.14898828f},  {15619, 2.1983425f},   {15636, 2.25126863f},
    {15655, 2.30821932f},  {15673, 2.36973186f},  {15692, 2.43644965f},  {15711, 2.50915079f},
    {15731, 2.56792504f},  {15742, 2.60964827f},  {15752, 2.6534766f},   {15763, 2.69959317f},
    {15774, 2.74820426f},  {15785, 2.79954315f},  {15796, 2.85387486f},  {15807, 2.91150192f},
    {15819, 2.97277148f},  {15831, 3.03808416f},  {15843, 3.10790511f},  {15855, 3.18277804f},
    {15868, 3.26334316f},  {15881, 3.35036035f},  {15895, 3.44473956f},  {15908, 3.54758126f},
    {15923, 3.63072116f},  {15930, 3.68974073f},  {15937, 3.75173757f},  {15945, 3.81697073f},
    {15952, 3.88573192f},  {15960, 3.95835108f},  {15968, 4.03520301f},  {15976, 4.11671556f},
    {15984, 4.2033797f},   {15993, 4.29576202f},  {16001, 4.39452036f},  {16010, 4.50042368f},
    {16019, 4.61437738f},  {16028, 4.73745613f},  {16038, 4.87094685f},  {16048, 5.01640586f},
    {16058, 5.13399796f},  {16063, 5.21747412f},  {16068, 5.30516095f},  {16073, 5.39742478f},
    {16079, 5.49467819f},  {16084, 5.59738778f},  {16090, 5.70608361f},  {16095, 5.82137077f},
    {16101, 5.94394361f},  {16107, 6.07460341f},  {16113, 6.21428052f},  {16119, 6.36406244f},
    {16126, 6.52522961f},  {16132, 6.69930187f},  {16139, 6.88809922f},  {16146, 7.09382266f},
};

// 2^(k / 6): sixth-stop apertures from f/1 to f/64.
constexpr float kFNumber[37] = {
    1.0f,        1.12246205f, 1.25992105f, 1.41421356f, 1.58740105f, 1.78179744f, 2.0f,        2.2449241f,
    2.5198421f,  2.82842712f, 3.1748021f,  3.56359487f, 4.0f,        4.48984819f, 5.0396842f,  5.65685425f,
    6.34960421f, 7.12718975f, 8.0f,        8.97969639f, 10.0793684f, 11.3137085f, 12.6992084f, 14.2543795f,
    16.0f,       17.9593928f, 20.1587368f, 22.627417f,  25.3984168f, 28.508759f,  32.0f,       35.9187855f,
    40.3174736f, 45.254834f,  50.7968337f, 57.017518f,  64.0f,
};

constexpr float kPi = 3.14159265358979f;

// Brings the angle into [-pi/2, pi/2) and says whether the result's sign flips.
float Reduce(uint16_t a, float& sign)
{
    float x = static_cast<float>(a) * kAngleToRadians;
    sign = 1.0f;
    if (x < 1.5f * kPi)
    {
        if (x >= 0.5f * kPi)
        {
            x -= kPi;
            sign = -1.0f;
        }
    }
    else
    {
        // The last quarter of the circle moves by a full turn, so the sign stays positive.
        x -= 2.0f * kPi;
    }
    return x;
}

// Requires 0 <= num < den, which keeps the ratio below 1 and the index within 0 to 255. The ratio
// becomes a 16-bit fraction whose high byte picks the entry and whose low byte interpolates to the
// next: 0.5 gives r = 32768, entry 128 and the angle 4836, about 26.6 degrees.
uint16_t ArctangentOfRatio(float num, float den)
{
    const uint32_t r = static_cast<uint32_t>(num / den * 65536.0f);
    const uint32_t i = r >> 8;
    const int32_t low = kArctangent[i];
    const int32_t high = kArctangent[i + 1];
    return static_cast<uint16_t>(low + (((high - low) * static_cast<int32_t>(r & 0xFF)) >> 8));
}
} // namespace

// Sums the Taylor series up to the ninth power. This works because Reduce keeps |x| within pi / 2,
// where the first term left out is below 4e-6; without the reduction the error would grow quickly.
float Sin16(uint16_t a)
{
    float sign;
    const float x = Reduce(a, sign);
    const float x2 = x * x;
    const float x3 = x2 * x, x5 = x3 * x2, x7 = x5 * x2, x9 = x7 * x2;
    return (x - x3 * 0.1666666716337204f + x5 * 0.008333333767950535f - x7 * 0.00019841270113829523f +
            x9 * 2.7557318844628753e-6f) *
           sign;
}

// The sine is the same as that of Sin16. The cosine has a series of its own, whereas Cos16 shifts
// the angle and uses the sine series, so the two cosines can differ in their last digits.
void SinCos16(uint16_t a, float& sine, float& cosine)
{
    float sign;
    const float x = Reduce(a, sign);
    const float x2 = x * x;
    const float x3 = x2 * x, x5 = x3 * x2, x7 = x5 * x2, x9 = x7 * x2;
    const float x4 = x2 * x2, x6 = x4 * x2, x8 = x6 * x2, x10 = x8 * x2;
    sine = (x - x3 * 0.1666666716337204f + x5 * 0.008333333767950535f - x7 * 0.00019841270113829523f +
            x9 * 2.7557318844628753e-6f) *
           sign;
    cosine = (1.0f - x2 * 0.5f + x4 * 0.0416666679084301f - x6 * 0.0013888889225199819f +
              x8 * 2.4801587642286904e-5f - x10 * 2.755731998149713e-7f) *
             sign;
}

float Cos16(uint16_t a)
{
    // The cast drops a carry past 65535, which is the wrap around the circle.
    return Sin16(static_cast<uint16_t>(a + 16384));
}

// Sine over cosine, so the result becomes huge near 16384 and 49152, where the divisor approaches
// zero.
float Tan16(uint16_t a)
{
    return Sin16(a) / Sin16(static_cast<uint16_t>(a + 16384));
}

// Takes x before y, the reverse of std::atan2. The angle is found for the absolute values in the
// first quadrant and then mirrored according to the original signs.
uint16_t Atan2_16(float x, float y)
{
    uint32_t q = 0;
    if (x < 0.0f)
    {
        x = -x;
        q = 1;
    }
    if (y < 0.0f)
    {
        y = -y;
        // Encodes the quadrant: 0 for no negative, 1 for negative x, 3 for negative y, and 1 ^ 3 =
        // 2 for both.
        q ^= 3;
    }
    uint16_t a;
    // The smaller value is divided by the larger to stay within the table; in the upper half the
    // result is taken from a quarter turn. Equal values are 45 degrees (8192), and the origin
    // gives 0 instead of dividing by zero.
    if (y < x)
        a = ArctangentOfRatio(y, x);
    else if (x < y)
        a = static_cast<uint16_t>(16384 - ArctangentOfRatio(x, y));
    else
        a = y == 0.0f ? 0 : 8192;
    switch (q)
    {
    case 0:
        return a;
    case 3:
        return static_cast<uint16_t>(-a);
    case 1:
        // For (-1, 1) the first-quadrant angle is 8192, so the result is 24576, or 135 degrees.
        return static_cast<uint16_t>(32768 - a);
    default:
        return static_cast<uint16_t>(a + 32768);
    }
}

// The arcsine bends ever more sharply towards 1, so the table halves its interval at each level
// instead of using equal steps. For 0.5, r is 32768, which lands at level 1, index 0, where the
// entry starts at 5461, or 30 degrees.
uint16_t Asin16(float x)
{
    const float ax = std::fabs(x);
    // Written as a negation so that NaN lands here too. Inputs at or beyond the limits give a
    // quarter turn with the sign of x, 49152 being -16384.
    if (!(ax < 1.0f))
        return x < 0.0f ? 49152 : 16384;
    const uint32_t r = static_cast<uint32_t>(ax * 65536.0f);
    uint32_t step = 32768, bound = 32768, level = 0;
    // The limit on level stops at 11, the last one in the table, and keeps the shift below from
    // going negative.
    while (r >= bound && level <= 10)
    {
        step /= 2;
        bound += step;
        ++level;
    }
    const uint32_t base = bound - step;
    // A level is step units wide and has 16 steps: 2048 units each at level 0 (a shift of 11), and
    // 1 unit at level 11 (a shift of 0).
    uint32_t index = (r - base) >> (11 - level);
    // Above the last level (|x| from 1 - 2^-12) the index would leave the table: stay on its
    // last step and extend that step's slope.
    if (index > 15)
        index = 15;
    const ArcsineEntry& entry = kArcsine[level * 16 + index];
    const float xk = (static_cast<float>(step / 16 * index + base)) / 65536.0f;
    const uint32_t a = entry.start + static_cast<uint32_t>((ax - xk) * entry.slope * 65536.0f);
    // Negative angles are stored as their complement; for a = 0 the result 65536 is cut back to 0
    // by the cast.
    return static_cast<uint16_t>(x < 0.0f ? 65536 - a : a);
}

float AngleToRadians(uint16_t a)
{
    return static_cast<float>(a) * kAngleToRadians;
}

float FractionToFloat(uint16_t u)
{
    return static_cast<float>(u) / 65536.0f;
}

// 16.16 fixed point: 1.5 becomes 98304. Values too large for it stop at the integer limits in
// TruncateToInt.
int32_t FloatToFixed(float x)
{
    return TruncateToInt(x * 65536.0f);
}

float Truncate(float x)
{
    return std::trunc(x);
}

// The angle runs from the y axis towards x, so zero turns point along +y.
Vector4 PolarToCartesian(float turns, float radius, float z)
{
    // Going through a signed integer keeps negative angles defined, and the cast then drops whole
    // turns: -0.25 becomes -16384 and then 49152, the same as 0.75.
    const uint16_t t = static_cast<uint16_t>(TruncateToInt(turns * 65536.0f));
    return Vec(Sin16(t) * radius, Sin16(static_cast<uint16_t>(16384 + t)) * radius, z);
}

Vector4 CartesianToPolar(float x, float y, float z)
{
    // The swapped arguments match the axis convention of PolarToCartesian. The radius is capped at
    // 1, so points farther out do not survive the round trip.
    return Vec(static_cast<float>(Atan2_16(y, x)) / 65536.0f, Min(std::sqrt(x * x + y * y), 1.0f), z);
}

// Converting a float outside the integer range is undefined in C++, so the limits are tested
// first. NaN fails the first comparison and returns 0.
int32_t TruncateToInt(float x)
{
    if (!(x > -2147483648.0f))
        return x != x ? 0 : INT32_MIN;
    if (x >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(x);
}

// Halves go towards positive infinity: -2.5 gives -2 and 2.5 gives 3. Testing the fraction instead
// of flooring x + 0.5 avoids that sum being rounded up to 1 for inputs just under 0.5.
int32_t RoundHalfUp(float x)
{
    const float f = std::floor(x);
    const int32_t i = TruncateToInt(f);
    // The test against INT32_MAX keeps a saturated value from overflowing.
    return x - f >= 0.5f && i < INT32_MAX ? i + 1 : i;
}

// Same rounding without passing through an integer, so large values keep their size.
float RoundHalfUpReal(float x)
{
    const float f = std::floor(x);
    return f + (x - f >= 0.5f ? 1.0f : 0.0f);
}

int32_t Floor(float x)
{
    return TruncateToInt(std::floor(x));
}

float Clamp(float x, float lo, float hi)
{
    // With this order, hi wins if the limits are crossed, and a NaN becomes lo, because the
    // comparison in Max fails and returns its second argument.
    return Min(Max(x, lo), hi);
}

int32_t Clamp(int32_t x, int32_t lo, int32_t hi)
{
    return Min(Max(x, lo), hi);
}

Vector4 ClampVector(const Vector4& v, const Vector4& lo, const Vector4& hi)
{
    return Vec(Clamp(v.x, lo.x, hi.x), Clamp(v.y, lo.y, hi.y), Clamp(v.z, lo.z, hi.z),
               Clamp(v.w, lo.w, hi.w));
}

// Jumps to the opposite end and drops the overshoot: 12 in the range 0 to 10 gives 0, not 1. Use
// PositiveMod where the remainder matters.
float Wrap(float x, float lo, float hi)
{
    return x > hi ? lo : (x < lo ? hi : x);
}

int32_t Wrap(int32_t x, int32_t lo, int32_t hi)
{
    return x > hi ? lo : (x < lo ? hi : x);
}

float Min(float a, float b)
{
    return a < b ? a : b;
}

float Max(float a, float b)
{
    return a > b ? a : b;
}

int32_t Min(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

int32_t Max(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

// Result lies in 0 to m - 1, or is 0 when m is below 1.
int32_t PositiveMod(int32_t x, int32_t m)
{
    if (m < 1)
        return 0;
    // Adds the smallest multiple of m that is not less than -x, since % would keep the negative
    // sign. For x = -7 and m = 5 it adds 10, and the result is 3.
    if (x < 0)
        x += static_cast<int32_t>((static_cast<int64_t>(-x) + m - 1) / m * m);
    return x % m;
}

// Uses the size of m and ignores its sign: -0.25 with m = 1 gives 0.75. A zero m gives NaN.
float PositiveMod(float x, float m)
{
    const float am = std::fabs(m);
    return x - am * std::floor(x / am);
}

// Multiplies by 33 and adds each byte, with unsigned wrap-around; "A" gives 32. A null text leaves
// the starting value.
uint32_t StringHash(const char* text)
{
    uint32_t h = 0xFFFFFFFFu;
    // The cast to an unsigned byte makes characters above 127 hash alike whether or not char is
    // signed.
    for (const char* p = text; p != nullptr && *p != '\0'; ++p)
        h = h * 33u + static_cast<uint8_t>(*p);
    return h;
}

void ByteSwap32(uint32_t& v)
{
    v = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

void ByteSwap16(uint16_t& v)
{
    v = static_cast<uint16_t>((v >> 8) | (v << 8));
}

// Leaves w out, and so do Length, Distance and Normalize, which build on it.
float Dot(const Vector4& a, const Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector4 Cross(const Vector4& a, const Vector4& b)
{
    return Vec(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Length(const Vector4& v)
{
    return std::sqrt(Dot(v, v));
}

float Distance(const Vector4& a, const Vector4& b)
{
    return Length(Vec(b.x - a.x, b.y - a.y, b.z - a.z));
}

// Also blends w. The factor is not clamped, so t outside 0 to 1 extrapolates.
Vector4 Lerp(const Vector4& a, const Vector4& b, float t)
{
    return Vec(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}

Vector4 Normalize(const Vector4& v)
{
    const float length = Length(v);
    // A zero vector has no direction, so the x axis is returned instead of dividing by zero.
    if (length == 0.0f)
        return Vec(1.0f, 0.0f, 0.0f);
    return Vec(v.x / length, v.y / length, v.z / length);
}

Matrix44 Identity()
{
    return Matrix44{{Vec(1, 0, 0, 0), Vec(0, 1, 0, 0), Vec(0, 0, 1, 0), Vec(0, 0, 0, 1)}};
}

// Rows of b are transformed by a, so the product applies b first and then a. The order of
// arguments in InverseRigid and the Rotate functions depends on this.
Matrix44 MatMul(const Matrix44& a, const Matrix44& b)
{
    Matrix44 out;
    for (int i = 0; i < 4; ++i)
        out.rows[i] = Transform(b.rows[i], a);
    return out;
}

// Row 3 is weighted by w, so a vector with w = 0 is turned but not moved.
Vector4 Transform(const Vector4& v, const Matrix44& m)
{
    const Vector4* r = m.rows;
    return Vec(v.x * r[0].x + v.y * r[1].x + v.z * r[2].x + v.w * r[3].x,
               v.x * r[0].y + v.y * r[1].y + v.z * r[2].y + v.w * r[3].y,
               v.x * r[0].z + v.y * r[1].z + v.z * r[2].z + v.w * r[3].z,
               v.x * r[0].w + v.y * r[1].w + v.z * r[2].w + v.w * r[3].w);
}

// Forces w to 1, whatever p holds there, so the translation takes effect.
Vector4 TransformPoint(const Vector4& p, const Matrix44& m)
{
    return Transform(Vec(p.x, p.y, p.z, 1.0f), m);
}

Matrix44 Transpose(const Matrix44& m)
{
    const Vector4* r = m.rows;
    return Matrix44{{Vec(r[0].x, r[1].x, r[2].x, r[3].x), Vec(r[0].y, r[1].y, r[2].y, r[3].y),
                     Vec(r[0].z, r[1].z, r[2].z, r[3].z), Vec(r[0].w, r[1].w, r[2].w, r[3].w)}};
}

// Valid for a rotation plus a translation. With scale or shear the transpose would no longer be
// the inverse.
Matrix44 InverseRigid(const Matrix44& m)
{
    Matrix44 rotation = m;
    // The position must be cleared before transposing, or it would end up in the w column.
    rotation.rows[3] = Vec(0, 0, 0, 1);
    rotation = Transpose(rotation);
    Matrix44 translation = Identity();
    translation.rows[3] = Vec(-m.rows[3].x, -m.rows[3].y, -m.rows[3].z, 1.0f);
    // translation(-p) x rotation^T: the translation applies first.
    return MatMul(rotation, translation);
}

Matrix44 MatrixFromRotationAndPosition(const Matrix44& m, const Vector4& p)
{
    Matrix44 out = m;
    out.rows[3] = Vec(p.x, p.y, p.z, 1.0f);
    return out;
}

namespace
{
Matrix44 Rotation(const Vector4& r0, const Vector4& r1, const Vector4& r2)
{
    return Matrix44{{r0, r1, r2, Vec(0, 0, 0, 1)}};
}
} // namespace

// The new rotation is the second argument of MatMul and so applies before m, which turns about m's
// own axis rather than the world's. A positive angle takes y towards z.
Matrix44 RotateX(const Matrix44& m, float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return MatMul(m, Rotation(Vec(1, 0, 0), Vec(0, c, s), Vec(0, -s, c)));
}

// A positive angle takes z towards x, hence the minus sign in the first row.
Matrix44 RotateY(const Matrix44& m, float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return MatMul(m, Rotation(Vec(c, 0, -s), Vec(0, 1, 0), Vec(s, 0, c)));
}

Matrix44 RotateZ(const Matrix44& m, float radians)
{
    const float c = std::cos(radians), s = std::sin(radians);
    return MatMul(m, Rotation(Vec(c, s, 0), Vec(-s, c, 0), Vec(0, 0, 1)));
}

// Expects a unit quaternion; other lengths would distort the axes. With z and w both 0.7071 the x
// axis maps to y, the same as RotateZ by a quarter turn.
Matrix44 QuaternionToMatrix(float x, float y, float z, float w)
{
    return Matrix44{{Vec(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w)),
                     Vec(2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w)),
                     Vec(2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)),
                     Vec(0, 0, 0, 1)}};
}

// Twice the arctangent of 15.96 / lens. A lens of 15.96 gives 2 x 8192 = 16384, or 90 degrees, and
// longer lenses give narrower angles.
uint16_t FieldOfViewFromLens(float lens)
{
    return static_cast<uint16_t>(2 * Atan2_16(lens, 15.96f));
}

float LensFromFieldOfView(uint16_t a)
{
    float t = Tan16(static_cast<uint16_t>(a / 2));
    // Covers a zero angle, and one whose half has a negative tangent, so the division yields a
    // large lens (159600) rather than an infinite or negative one.
    if (t <= 0.0f)
        t = 0.0001f;
    return 15.96f / t;
}

// Steps the lens by a hundredth of delta and multiplies the change in angle by 100. Both angles
// are whole even numbers, so the result moves in steps of 200 and a slow change can read as 0.
float FieldOfViewRate(float lens, float delta)
{
    const int16_t moved = static_cast<int16_t>(2 * Atan2_16(lens + 0.01f * delta, 15.96f));
    const int16_t now = static_cast<int16_t>(2 * Atan2_16(lens, 15.96f));
    return static_cast<float>(moved - now) * 100.0f;
}

// 5461 is 30 degrees, so a view of 60 degrees (10922) leaves x as it is, and wider views enlarge
// it up to twice at 180 degrees.
float ScaleForFieldOfView(uint16_t a, float x)
{
    return Sin16(static_cast<uint16_t>(a / 2)) * x / Sin16(5461);
}

// Applies the same scaling to the sine of b and turns it back into an angle. When the scaled sine
// reaches 1, Asin16 holds it at a quarter turn.
uint16_t ScaleAngleForFieldOfView(uint16_t a, uint16_t b)
{
    return Asin16(Sin16(static_cast<uint16_t>(a / 2)) * Sin16(b) / Sin16(5461));
}

float FNumber(float index)
{
    // Clamped as a real first so that no index is too large to convert.
    const float clamped = Clamp(index + 0.5f, 0.0f, 36.0f);
    // The half added above makes the truncation round to the nearest entry: 5.6 becomes 6.1, then
    // entry 6, which is 2.0. A NaN index ends at entry 0.
    return kFNumber[clamped > 0.0f ? static_cast<int32_t>(clamped) : 0];
}

// Hue is a fraction of the colour circle, with red at 0, green at 1/3 and blue at 2/3. Greys get
// hue 0, and black also gets saturation 0, which avoids dividing by zero.
void RgbToHsv(float r, float g, float b, float& h, float& s, float& v)
{
    const float high = Max(r, Max(g, b));
    const float low = Min(r, Min(g, b));
    const float delta = high - low;
    v = high;
    s = high != 0.0f ? delta / high : 0.0f;
    if (!(delta > 0.0f))
        h = 0.0f;
    else if (high == r)
    {
        h = (g - b) / delta / 6.0f;
        // Colours between magenta and red come out negative and move up a turn: (1, 0, 1) gives
        // -1/6 and then 5/6.
        if (h < 0.0f)
            h += 1.0f;
    }
    else if (high == g)
        h = ((b - r) / delta + 2.0f) / 6.0f;
    else
        h = ((r - g) / delta + 4.0f) / 6.0f;
}

void HsvToRgb(float h, float s, float v, float& r, float& g, float& b)
{
    // The hue circle has six sectors; i selects one and f is the position inside it.
    const int32_t i = static_cast<int32_t>(6.0f * h);
    const float f = 6.0f * h - static_cast<float>(i);
    const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i)
    {
    case 0:
    // A hue of exactly 1 gives sector 6 with f = 0, which makes t equal to p and yields the same
    // colour as hue 0.
    case 6:
        r = v, g = t, b = p;
        break;
    case 1:
        r = q, g = v, b = p;
        break;
    case 2:
        r = p, g = v, b = t;
        break;
    case 3:
        r = p, g = q, b = v;
        break;
    case 4:
        r = t, g = p, b = v;
        break;
    case 5:
        r = v, g = p, b = q;
        break;
    // For a sector outside 0 to 6 the outputs keep whatever the caller had in them.
    default:
        break;
    }
}

float HashNoise(int32_t n)
{
    return KoMathVPU::IntegerNoise(n);
}

// Blends linearly between the noise of the two neighbouring integers, so the curve is continuous
// and equals HashNoise(i) at a whole number i.
float ValueNoise(float x)
{
    const int32_t i = Floor(x);
    const float f = x - static_cast<float>(i);
    return (1.0f - f) * HashNoise(i) + f * HashNoise(i + 1);
}

// Adds six layers, each at twice the frequency and half the weight of the one before. The weights
// sum to 1.96875 and the total is not scaled back, so the range is wider than that of ValueNoise.
float FractalNoise(float x)
{
    float sum = 0.0f;
    float scale = 1.0f;
    float weight = 1.0f;
    for (int k = 0; k < 6; ++k)
    {
        sum += ValueNoise(x * scale) * weight;
        scale *= 2.0f;
        weight *= 0.5f;
    }
    return sum;
}

// ---- Followers ----------------------------------------------------------------------------------

void Cubic1D::Construct(uint16_t newMode, float seconds)
{
    *this = Cubic1D{};
    mode = newMode;
    duration = seconds;
}

// State 2 asks Update for a new curve. A value already at the target changes nothing, so an idle
// follower stays idle.
void Cubic1D::SetValue(float v)
{
    value = v;
    if (v != target)
        state = 2;
}

void Cubic1D::SetRate(float r)
{
    rate = r;
    if (r != targetRate)
        state = 2;
}

// While a move is under way the value differs from the target, so setting even the same target
// again restarts the curve with its full duration.
void Cubic1D::SetTarget(float t)
{
    target = t;
    if (t != value)
        state = 2;
}

void Cubic1D::SetTargetRate(float r)
{
    targetRate = r;
    if (r != rate)
        state = 2;
}

// Ends the move at once, with value and rate as they would be after a completed one.
void Cubic1D::Finish()
{
    value = target;
    rate = targetRate;
    state = 0;
}

// State 0 means at rest, 1 following a fitted curve, and 2 in need of a new one.
void Cubic1D::Update(float dt)
{
    if (state == 0)
        return;
    if (state == 2)
    {
        u = 0.0f;
        // In mode 0 the fitted curve is kept until it ends. In other modes the state stays 2, so
        // each Update fits a new curve from the current value and rate, and with short steps the
        // value closes in on the target without a fixed end time.
        if (mode == 0)
            state = 1;
        const float span = target - value;
        // The coefficients make the cubic start at value with rate and end at target with
        // targetRate when u is 1. Rates are therefore per unit of u, not per second. From 0 to 1
        // with both rates zero, a = -2 and b = 3, a smooth ease that passes 0.5 halfway.
        a = targetRate + rate - 2.0f * span;
        b = 3.0f * span - targetRate - 2.0f * rate;
        c = rate;
        d = value;
    }
    // A duration near zero completes the move in this call instead of dividing by it.
    if (duration > 0.001f)
        u += dt / duration;
    else
        u = 1.0f;
    if (u < 1.0f)
    {
        value = Evaluate(u);
        rate = Derivative(u);
    }
    else
    {
        state = 0;
        u = 1.0f;
        // Copies the target instead of evaluating the curve, so no rounding error remains and a
        // step that overshoots still lands exactly.
        value = target;
        rate = targetRate;
    }
}

// The axes run independently, so one may come to rest while the other is still moving.
void Cubic2D::Construct(uint16_t mode, float duration)
{
    for (Cubic1D& axis : axes)
        axis.Construct(mode, duration);
}
void Cubic2D::SetValue(float x, float y)
{
    axes[0].SetValue(x);
    axes[1].SetValue(y);
}
void Cubic2D::SetRate(float x, float y)
{
    axes[0].SetRate(x);
    axes[1].SetRate(y);
}
void Cubic2D::SetTarget(float x, float y)
{
    axes[0].SetTarget(x);
    axes[1].SetTarget(y);
}
void Cubic2D::SetTargetRate(float x, float y)
{
    axes[0].SetTargetRate(x);
    axes[1].SetTargetRate(y);
}
void Cubic2D::SetDuration(float seconds)
{
    for (Cubic1D& axis : axes)
        axis.SetDuration(seconds);
}
void Cubic2D::Finish()
{
    for (Cubic1D& axis : axes)
        axis.Finish();
}
void Cubic2D::Update(float dt)
{
    for (Cubic1D& axis : axes)
        axis.Update(dt);
}

void Cubic3D::Construct(uint16_t mode, float duration)
{
    for (Cubic1D& axis : axes)
        axis.Construct(mode, duration);
}
// Uses x, y and z; the w of the vector is ignored here and in the other setters.
void Cubic3D::SetValue(const Vector4& v)
{
    axes[0].SetValue(v.x);
    axes[1].SetValue(v.y);
    axes[2].SetValue(v.z);
}
void Cubic3D::SetRate(const Vector4& v)
{
    axes[0].SetRate(v.x);
    axes[1].SetRate(v.y);
    axes[2].SetRate(v.z);
}
void Cubic3D::SetTarget(const Vector4& v)
{
    axes[0].SetTarget(v.x);
    axes[1].SetTarget(v.y);
    axes[2].SetTarget(v.z);
}
void Cubic3D::SetTargetRate(const Vector4& v)
{
    axes[0].SetTargetRate(v.x);
    axes[1].SetTargetRate(v.y);
    axes[2].SetTargetRate(v.z);
}
void Cubic3D::SetDuration(float seconds)
{
    for (Cubic1D& axis : axes)
        axis.SetDuration(seconds);
}
void Cubic3D::Finish()
{
    for (Cubic1D& axis : axes)
        axis.Finish();
}
void Cubic3D::Update(float dt)
{
    for (Cubic1D& axis : axes)
        axis.Update(dt);
}
} // namespace TAK
