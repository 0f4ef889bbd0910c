#pragma once
// Floats, unit quaternions, vectors and transforms sent through the game's bit stream at a
// fixed precision. The step between two representable values is twice the precision, so the
// precision is the largest error. Any failed bit transfer sets the stream's error flag; the flag
// is sticky and callers test it once after a whole message.
#include "core/math/vector.h"
#include "network/bit_stream.h"

namespace KoMathVPU
{
// A value outside [minimum, maximum] is sent as the nearer end.
void QuantisedFloatWrite(BitStream& stream, float value, float minimum, float maximum, float precision);
// Always within [minimum, maximum], whatever raw value arrives. A failed read gives minimum.
float QuantisedFloatRead(BitStream& stream, float minimum, float maximum, float precision);

// x, y, z at precision 0.0001 in [-1, 1] (14 bits each) and the sign of w: 43 bits.
void QuantisedUnitQuaternionWrite(BitStream& stream, const Vector4& q);
void QuantisedUnitQuaternionRead(BitStream& stream, Vector4& q);

// Lanes x, y, z against the matching lanes of the range vectors; lane w is not sent and the
// reader's lane w is left as it was.
void QuantisedVectorWrite(BitStream& stream, const Vector4& value, const Vector4& minimum,
                          const Vector4& maximum, const Vector4& precision);
void QuantisedVectorRead(BitStream& stream, Vector4& value, const Vector4& minimum, const Vector4& maximum,
                         const Vector4& precision);

// QuantisedVectorWrite or QuantisedVectorRead, as the stream's mode says.
void SerialiseRangedVector(BitStream& stream, Vector4& value, const Vector4& minimum, const Vector4& maximum,
                           const Vector4& precision);

// The rotation rows as a unit quaternion, then row 3 as a quantised vector. Reading rebuilds and
// orthonormalises the rotation rows and sets row 3 to the translation (its lane w kept).
void QuantisedTransformWrite(BitStream& stream, const Matrix44& matrix, const Vector4& minimum,
                             const Vector4& maximum, const Vector4& precision);
void QuantisedTransformRead(BitStream& stream, Matrix44& matrix, const Vector4& minimum,
                            const Vector4& maximum, const Vector4& precision);

} // namespace KoMathVPU
