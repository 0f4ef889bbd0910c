#pragma once
// The cinematic camera library's own maths: 16-bit angles (65536 a turn) with table-driven
// arcsine and arctangent, the rounding rules stored takes depend on, row-vector vectors and 4x4
// matrices (rows forward x, left y, up z, translation; z is up), lens helpers, a hash noise and
// the cubic followers. Conversions from real to integer truncate unless RoundHalfUp is named.
#include <cstdint>

#include "core/math/vector.h"

namespace TAK
{
using KoMathVPU::Matrix44;
using KoMathVPU::Vector4;

// 2*pi / 65536 as the library has always multiplied it.
constexpr float kAngleToRadians = 6.2831854820251465f * 1.52587890625e-5f;

// ---- Angles -------------------------------------------------------------------------------------
float Sin16(uint16_t a);
void SinCos16(uint16_t a, float& sine, float& cosine);
float Cos16(uint16_t a);
float Tan16(uint16_t a);
// Angle of the vector (x, y); (0, 0) gives 0.
uint16_t Atan2_16(float x, float y);
// |x| >= 1 gives 16384 or 49152.
uint16_t Asin16(float x);
float AngleToRadians(uint16_t a);
float FractionToFloat(uint16_t u);
// A 16.16 value, truncated.
int32_t FloatToFixed(float x);
float Truncate(float x);
Vector4 PolarToCartesian(float turns, float radius, float z);
// (turns, radius capped at 1, z).
Vector4 CartesianToPolar(float x, float y, float z);

// ---- Scalars ------------------------------------------------------------------------------------
// Integers from reals saturate at the 32-bit range and take NaN as 0: values come from loaded takes.
int32_t RoundHalfUp(float x);
float RoundHalfUpReal(float x);
int32_t Floor(float x);
// x truncated toward zero as an integer, saturating like the two above.
int32_t TruncateToInt(float x);
float Clamp(float x, float lo, float hi);
int32_t Clamp(int32_t x, int32_t lo, int32_t hi);
Vector4 ClampVector(const Vector4& v, const Vector4& lo, const Vector4& hi);
// Past one end gives the other end.
float Wrap(float x, float lo, float hi);
int32_t Wrap(int32_t x, int32_t lo, int32_t hi);
float Min(float a, float b);
float Max(float a, float b);
int32_t Min(int32_t a, int32_t b);
int32_t Max(int32_t a, int32_t b);
// 0 when m < 1.
int32_t PositiveMod(int32_t x, int32_t m);
float PositiveMod(float x, float m);
// h = h * 33 + c from 0xFFFFFFFF; group ids are this hash of the group's name.
uint32_t StringHash(const char* text);
void ByteSwap32(uint32_t& v);
void ByteSwap16(uint16_t& v);

// ---- Vectors and matrices -----------------------------------------------------------------------
inline Vector4 Vec(float x, float y, float z, float w = 0.0f)
{
    return Vector4{x, y, z, w};
}
float Dot(const Vector4& a, const Vector4& b);
Vector4 Cross(const Vector4& a, const Vector4& b);
float Length(const Vector4& v);
float Distance(const Vector4& a, const Vector4& b);
Vector4 Lerp(const Vector4& a, const Vector4& b, float t);
// A zero vector gives (1, 0, 0).
Vector4 Normalize(const Vector4& v);
Matrix44 Identity();
// B x A: B's transform applies before A's.
Matrix44 MatMul(const Matrix44& a, const Matrix44& b);
// (v.x, v.y, v.z, v.w) x M.
Vector4 Transform(const Vector4& v, const Matrix44& m);
// (x, y, z, 1) x M.
Vector4 TransformPoint(const Vector4& p, const Matrix44& m);
Matrix44 Transpose(const Matrix44& m);
Matrix44 InverseRigid(const Matrix44& m);
Matrix44 MatrixFromRotationAndPosition(const Matrix44& m, const Vector4& p);
// R x M.
Matrix44 RotateX(const Matrix44& m, float radians);
Matrix44 RotateY(const Matrix44& m, float radians);
Matrix44 RotateZ(const Matrix44& m, float radians);
Matrix44 QuaternionToMatrix(float x, float y, float z, float w);

// ---- Camera helpers -----------------------------------------------------------------------------
// Lens lengths are in millimetres against a half image of 15.96.
uint16_t FieldOfViewFromLens(float lens);
float LensFromFieldOfView(uint16_t a);
float FieldOfViewRate(float lens, float delta);
float ScaleForFieldOfView(uint16_t a, float x);
uint16_t ScaleAngleForFieldOfView(uint16_t a, uint16_t b);
// Sixth-stop apertures, index rounded and clamped to 0..36.
float FNumber(float index);
void RgbToHsv(float r, float g, float b, float& h, float& s, float& v);
void HsvToRgb(float h, float s, float v, float& r, float& g, float& b);

// ---- Noise --------------------------------------------------------------------------------------
float HashNoise(int32_t n);
float ValueNoise(float x);
// Six octaves of ValueNoise.
float FractalNoise(float x);

// ---- Cubic followers ----------------------------------------------------------------------------
// Chases a target with a cubic in u (0..1 over duration seconds) matching value and rate at both
// ends. Rates are per unit of u. State 0 idle, 1 running, 2 restart pending; mode 0 runs a
// restarted cubic to its end, other modes restart on every update.
struct Cubic1D
{
    float value, rate, target, targetRate;
    float a, b, c, d;
    float u, duration;
    uint16_t state, mode;

    void Construct(uint16_t mode, float duration);
    void SetValue(float v);
    void SetRate(float r);
    void SetTarget(float t);
    void SetTargetRate(float r);
    void SetDuration(float seconds) { duration = seconds; }
    void Finish();
    void Update(float dt);
    float Evaluate(float at) const { return ((a * at + b) * at + c) * at + d; }
    float Derivative(float at) const { return (2.0f * b + 3.0f * a * at) * at + c; }
};

struct Cubic2D
{
    Cubic1D axes[2];

    void Construct(uint16_t mode, float duration);
    void SetValue(float x, float y);
    void SetRate(float x, float y);
    void SetTarget(float x, float y);
    void SetTargetRate(float x, float y);
    void SetDuration(float seconds);
    void Finish();
    void Update(float dt);
};

struct Cubic3D
{
    Cubic1D axes[3];

    void Construct(uint16_t mode, float duration);
    void SetValue(const Vector4& v);
    void SetRate(const Vector4& v);
    void SetTarget(const Vector4& v);
    void SetTargetRate(const Vector4& v);
    void SetDuration(float seconds);
    void Finish();
    void Update(float dt);
    Vector4 Value() const { return Vec(axes[0].value, axes[1].value, axes[2].value); }
    Vector4 Rate() const { return Vec(axes[0].rate, axes[1].rate, axes[2].rate); }
    Vector4 Target() const { return Vec(axes[0].target, axes[1].target, axes[2].target); }
    Vector4 TargetRate() const { return Vec(axes[0].targetRate, axes[1].targetRate, axes[2].targetRate); }
};
} // namespace TAK
