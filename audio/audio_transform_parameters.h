#pragma once
#include <cstdint>

#include "core/math/vector.h"

// The least of the audio core's transform parameter family: the transform, a vector and two
// floats that the application's setters write (app/members). The core's own operation that
// ForwardOperation calls is empty here; the other class of the family gives it its work.
class AudioTransformParameters
{
public:
    virtual uint32_t CoreOperation(uint32_t) { return 0; }
    virtual uint32_t ForwardOperation(uint32_t argument);
    virtual void SetSmoothedValue(float value);
    // Moves the smoothed value towards the target by the rate: 0 stays, 1 arrives.
    virtual void BlendSmoothedValue(float target, float rate);
    virtual void SetParameter(float value);
    virtual void SetTransform(const KoMathVPU::Matrix44& matrix);
    // The identity axes with the vector, w included, as row 3.
    virtual void SetPosition(const KoMathVPU::Vector4& position);
    virtual void SetVector(const KoMathVPU::Vector4& vector);

    KoMathVPU::Matrix44 transform = {};
    KoMathVPU::Vector4 vector = {};
    float smoothedValue = 0.0f;
    float parameter = 0.0f;
};
