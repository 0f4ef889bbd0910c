/*
 * Holds small member functions for three separate types: one fills in a command record, one passes
 * eight operations on to a wrapped object, and one stores and blends audio parameters.
 */
#include "app/members/forwarding_wrapper.h"
#include "audio/audio_transform_parameters.h"
#include "traffic/ai_command_record.h"

// Writes ten of the twelve words. Words 3 and 7 keep what they held, so the caller must set them
// before anything reads them.
AICommandRecord* InitAICommand51(AICommandRecord* record)
{
    uint32_t* w = record->words;
    w[0] = AICommandRecord::kId;
    w[1] = 0;
    w[2] = 0xFFFFFFFFu;
    w[4] = w[5] = w[6] = 0;
    w[8] = w[9] = w[10] = w[11] = 0;
    return record;
}

// Like the seven operations below, this calls the operation of the same number and returns its
// result unchanged. There is no null check, so wrapped must be set first.
uintptr_t ForwardingWrapper::Operation0(uintptr_t argument)
{
    return wrapped->Operation0(argument);
}
uintptr_t ForwardingWrapper::Operation1(uintptr_t argument)
{
    return wrapped->Operation1(argument);
}
uintptr_t ForwardingWrapper::Operation2(uintptr_t argument)
{
    return wrapped->Operation2(argument);
}
uintptr_t ForwardingWrapper::Operation3(uintptr_t argument)
{
    return wrapped->Operation3(argument);
}
uintptr_t ForwardingWrapper::Operation4(uintptr_t argument)
{
    return wrapped->Operation4(argument);
}
uintptr_t ForwardingWrapper::Operation5(uintptr_t argument)
{
    return wrapped->Operation5(argument);
}
uintptr_t ForwardingWrapper::Operation6(uintptr_t argument)
{
    return wrapped->Operation6(argument);
}
uintptr_t ForwardingWrapper::Operation7(uintptr_t argument)
{
    return wrapped->Operation7(argument);
}

uint32_t AudioTransformParameters::ForwardOperation(uint32_t argument)
{
    // CoreOperation is virtual, so a derived class decides the result.
    return CoreOperation(argument);
}

void AudioTransformParameters::SetSmoothedValue(float value)
{
    smoothedValue = value;
}

void AudioTransformParameters::BlendSmoothedValue(float target, float rate)
{
    // Rate 0 keeps the value and 1 lands on the target; from 2 towards 10, a rate of 0.25 gives 4.
    // The rate is not clamped, so one above 1 overshoots.
    smoothedValue = smoothedValue + (target - smoothedValue) * rate;
}

void AudioTransformParameters::SetParameter(float value)
{
    parameter = value;
}

void AudioTransformParameters::SetTransform(const KoMathVPU::Matrix44& matrix)
{
    transform = matrix;
}

// Replaces the whole transform with an identity whose fourth row is the position, so an earlier
// rotation or scale is lost. The position's w is stored as given, and an override of SetTransform
// sees the change.
void AudioTransformParameters::SetPosition(const KoMathVPU::Vector4& position)
{
    KoMathVPU::Matrix44 matrix;
    matrix.rows[0] = KoMathVPU::Vector4{1.0f, 0.0f, 0.0f, 0.0f};
    matrix.rows[1] = KoMathVPU::Vector4{0.0f, 1.0f, 0.0f, 0.0f};
    matrix.rows[2] = KoMathVPU::Vector4{0.0f, 0.0f, 1.0f, 0.0f};
    matrix.rows[3] = position;
    SetTransform(matrix);
}

void AudioTransformParameters::SetVector(const KoMathVPU::Vector4& v)
{
    vector = v;
}
