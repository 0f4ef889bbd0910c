/*
 * Turns floats, quaternions, vectors and transforms into fixed-width step numbers in a bit stream
 * and back. Everything rests on one pair of functions that write and read a single float; the
 * larger forms call them lane by lane. The stream carries no markers or widths, so both ends must
 * use the same order, ranges and precisions, or every later field is misread. The BitStream
 * members at the end choose writing or reading from the stream's mode, so one call in a message
 * routine serves both directions.
 */
#include "network/quantised_transfer.h"

#include "core/math/quaternion.h"
#include "core/math/rotation_utilities.h"

#include <cmath>

namespace KoMathVPU
{
namespace
{
// Part of the wire format: [-1, 1] in steps of 0.0002 is 10,000 steps, which 13 bits (8192 values)
// cannot hold and 14 bits (16,384) can. Changing it changes the width of each quaternion, so both
// ends must change together.
constexpr float kQuaternionPrecision = 0.0001f;

// floor() into 64 bits without leaving the defined range of the conversion.
int64_t FloorToInt64(double x)
{
    // NaN fails both range comparisons in the float writer and arrives here; as step 0 it is sent
    // as the minimum. Converting it directly to an integer would be undefined.
    if (std::isnan(x))
        return 0;
    // INT64_MAX is about 9.223e18, so the cut at 9.2e18 keeps the cast below in range with a
    // little to spare.
    if (x >= 9.2e18)
        return INT64_MAX;
    if (x <= -9.2e18)
        return INT64_MIN;
    return static_cast<int64_t>(std::floor(x));
}
} // namespace

void QuantisedFloatWrite(BitStream& stream, float value, float minimum, float maximum, float precision)
{
    // The width follows from range and precision alone, never from the value, which is how the
    // reader can work it out for itself.
    const int32_t bits = BitStream::BitCountForRange(minimum, maximum, precision);
    // Clamped first: a value just outside the range would otherwise wrap to the far end.
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    // The bounds and precision are single-precision values; the steps between them are counted
    // in double precision, so a range that is a whole number of steps keeps its last one.
    const int64_t q = FloorToInt64(double(value - minimum) / (2.0 * double(precision)) + 0.5);
    if (!stream.WriteBits(static_cast<uint64_t>(q), bits))
        stream.error = 1;
}

float QuantisedFloatRead(BitStream& stream, float minimum, float maximum, float precision)
{
    const int32_t bits = BitStream::BitCountForRange(minimum, maximum, precision);
    uint64_t q = 0;
    if (!stream.ReadBits(q, bits))
    {
        stream.error = 1;
        // Step 0 makes the result the minimum, whatever a failed read may have left in q.
        q = 0;
    }
    float value = minimum + static_cast<float>(q) * (2.0f * precision);
    // Quantisation can step past the top of the range, and a peer can send any bits at all.
    if (value < minimum)
        value = minimum;
    if (value > maximum)
        value = maximum;
    return value;
}

void QuantisedUnitQuaternionWrite(BitStream& stream, const Vector4& q)
{
    QuantisedFloatWrite(stream, q.x, -1.0f, 1.0f, kQuaternionPrecision);
    QuantisedFloatWrite(stream, q.y, -1.0f, 1.0f, kQuaternionPrecision);
    QuantisedFloatWrite(stream, q.z, -1.0f, 1.0f, kQuaternionPrecision);
    // A w of exactly zero is sent as 0, the same bit as a negative one.
    if (!stream.WriteBits(q.w > 0.0f ? 1 : 0, 1))
        stream.error = 1;
}

// Rebuilds w from the unit length: w squared is 1 - (x² + y² + z²), and the fourth field gives its
// sign. For 0.5, -0.5, 0.5 and a sign bit of 0, s is 0.25 and w is -0.5.
void QuantisedUnitQuaternionRead(BitStream& stream, Vector4& q)
{
    const float x = QuantisedFloatRead(stream, -1.0f, 1.0f, kQuaternionPrecision);
    const float y = QuantisedFloatRead(stream, -1.0f, 1.0f, kQuaternionPrecision);
    const float z = QuantisedFloatRead(stream, -1.0f, 1.0f, kQuaternionPrecision);
    uint64_t positive = 0;
    if (!stream.ReadBits(positive, 1))
        stream.error = 1;
    // Rounded or arbitrary components can make the squares add up to more than 1: three lanes of 1
    // give s = -2. The test on the next line keeps such a value out of the square root, which
    // would return NaN.
    const float s = 1.0f - (x * x + y * y + z * z);
    float w = s > kEpsilon ? std::sqrt(s) : 0.0f;
    // With w at 0 this gives negative zero, which still compares equal to 0.
    if (positive == 0)
        w = -w;
    q = Vector4{x, y, z, w};
}

void QuantisedVectorWrite(BitStream& stream, const Vector4& value, const Vector4& minimum,
                          const Vector4& maximum, const Vector4& precision)
{
    QuantisedFloatWrite(stream, value.x, minimum.x, maximum.x, precision.x);
    QuantisedFloatWrite(stream, value.y, minimum.y, maximum.y, precision.y);
    QuantisedFloatWrite(stream, value.z, minimum.z, maximum.z, precision.z);
}

void QuantisedVectorRead(BitStream& stream, Vector4& value, const Vector4& minimum, const Vector4& maximum,
                         const Vector4& precision)
{
    value.x = QuantisedFloatRead(stream, minimum.x, maximum.x, precision.x);
    value.y = QuantisedFloatRead(stream, minimum.y, maximum.y, precision.y);
    value.z = QuantisedFloatRead(stream, minimum.z, maximum.z, precision.z);
}

void SerialiseRangedVector(BitStream& stream, Vector4& value, const Vector4& minimum, const Vector4& maximum,
                           const Vector4& precision)
{
    if (stream.IsWriting())
        QuantisedVectorWrite(stream, value, minimum, maximum, precision);
    else
        QuantisedVectorRead(stream, value, minimum, maximum, precision);
}

void QuantisedTransformWrite(BitStream& stream, const Matrix44& matrix, const Vector4& minimum,
                             const Vector4& maximum, const Vector4& precision)
{
    // The quaternion comes from the rotation rows; the translation is taken straight from row 3 of
    // the matrix, not from t.
    Transform t;
    QuaternionFromMatrix(t, matrix);
    QuantisedUnitQuaternionWrite(stream, t.rotation);
    QuantisedVectorWrite(stream, matrix.rows[3], minimum, maximum, precision);
}

// Works in locals and fills the matrix in the last call. There is no early return on a failed
// read, so the matrix is overwritten then too, and the stream's error flag has to be tested before
// it is used.
void QuantisedTransformRead(BitStream& stream, Matrix44& matrix, const Vector4& minimum,
                            const Vector4& maximum, const Vector4& precision)
{
    Transform t;
    QuantisedUnitQuaternionRead(stream, t.rotation);
    // Copied in before the read because lane w is not sent: the vector read replaces x, y and z,
    // and w stays the caller's.
    t.translation = matrix.rows[3];
    QuantisedVectorRead(stream, t.translation, minimum, maximum, precision);
    Matrix44 rotation;
    MatrixFromQuaternion(rotation, t);
    // Fourteen bits a component leave the rebuilt rows slightly skew; repair them before use.
    ko::math::vpu::Matrix33Orthonormalise(matrix, rotation);
}
} // namespace KoMathVPU

// Writing passes the value by copy, so the clamp does not reach the caller: 2.0 in [-1, 1] is sent
// as 1.0 and stays 2.0 here.
void BitStream::SerialiseRangedFloat(float& value, float minimum, float maximum, float precision)
{
    if (IsWriting())
        KoMathVPU::QuantisedFloatWrite(*this, value, minimum, maximum, precision);
    else
    {
        const uint8_t before = error;
        const float read = KoMathVPU::QuantisedFloatRead(*this, minimum, maximum, precision);
        if (error == before)
            value = read;
    }
}

void BitStream::SerialiseSplatFloat(KoMathVPU::Vector4& value, const KoMathVPU::Vector4& minimum,
                                    const KoMathVPU::Vector4& maximum, const KoMathVPU::Vector4& precision)
{
    // One float stands for the whole vector. Writing sends lane x and ignores the others; reading
    // puts the result in all four.
    float lane = value.x;
    SerialiseRangedFloat(lane, minimum.x, maximum.x, precision.x);
    if (!IsWriting())
        value = KoMathVPU::Vector4{lane, lane, lane, lane};
}

void BitStream::SerialiseRangedVector2(KoMathVPU::Vector4& value, const KoMathVPU::Vector4& minimum,
                                       const KoMathVPU::Vector4& maximum, const KoMathVPU::Vector4& precision)
{
    float x = value.x;
    float y = value.y;
    SerialiseRangedFloat(x, minimum.x, maximum.x, precision.x);
    SerialiseRangedFloat(y, minimum.y, maximum.y, precision.y);
    // Reading replaces the whole vector: z becomes 0 and w becomes 1, whatever they held before.
    if (!IsWriting())
        value = KoMathVPU::Vector4{x, y, 0.0f, 1.0f};
}

void BitStream::SerialiseRangedVector(KoMathVPU::Vector4& value, const KoMathVPU::Vector4& minimum,
                                      const KoMathVPU::Vector4& maximum, const KoMathVPU::Vector4& precision)
{
    KoMathVPU::SerialiseRangedVector(*this, value, minimum, maximum, precision);
}

void BitStream::SerialiseTransform(KoMathVPU::Matrix44& value, const KoMathVPU::Vector4& minimum,
                                   const KoMathVPU::Vector4& maximum, const KoMathVPU::Vector4& precision)
{
    if (IsWriting())
        KoMathVPU::QuantisedTransformWrite(*this, value, minimum, maximum, precision);
    else
        KoMathVPU::QuantisedTransformRead(*this, value, minimum, maximum, precision);
}

// Sends four lanes and no rotation: x, y and z first, then w against lane w of the same range
// vectors, which the three-lane form does not read.
void BitStream::SerialiseTransformAndScalar(KoMathVPU::Vector4& value, const KoMathVPU::Vector4& minimum,
                                            const KoMathVPU::Vector4& maximum,
                                            const KoMathVPU::Vector4& precision)
{
    KoMathVPU::SerialiseRangedVector(*this, value, minimum, maximum, precision);
    SerialiseRangedFloat(value.w, minimum.w, maximum.w, precision.w);
}
