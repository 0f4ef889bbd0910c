#pragma once
// The page post-processing block the UI module fills from the current page's "postfx" object and
// the graphics module reads when it renders the frame, with the view record and the parameter
// block the visual effects share, and the affine helper the element classes write transforms
// through. Header only: the graphics module reads it without linking the UI runtime.
#include <cstdint>

#include "core/math/vector.h"
#include "resource/loader/resource_handle.h"

// The 13 post-processing floats the visual effects' reader builds from post-fx data. The UI only
// copies them.
struct PostFxParameters
{
    static constexpr uint32_t kFloats = 13;

    float values[kFloats];

    void Assign(const PostFxParameters& source)
    {
        for (uint32_t i = 0; i < kFloats; ++i)
            values[i] = source.values[i];
    }
    void Assign(const float* source)
    {
        for (uint32_t i = 0; i < kFloats; ++i)
            values[i] = source[i];
    }
};
static_assert(sizeof(PostFxParameters) == 13 * 4);

// A post-processing view: its matrix and three scalars whose meaning is the effects'.
struct PostFxView
{
    static constexpr float kSecondScalar = 10000.0f;
    static constexpr float kThirdScalar = 100.0f;

    KoMathVPU::Matrix44 matrix;
    float first;
    float second;
    float third;
    float zeros[4];

    void Init()
    {
        matrix = {{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
        first = 0.0f;
        second = kSecondScalar;
        third = kThirdScalar;
        for (float& z : zeros)
            z = 0.0f;
    }
};

struct PagePostFxBlock
{
    DovResource::THandle postFxHandle;
    DovResource::THandle secondHandle;
    float intensity;
    float spare;
    PostFxParameters parameters;
    PostFxView view;
    KoMathVPU::Vector4 extra[4];
    float tail[4];

    // Both handles invalid, the 15 floats after them zero, the view initialised, the extra
    // vectors zero and the last four floats 0, 1, 2, 0.
    void Reset()
    {
        postFxHandle = DovResource::THandle();
        secondHandle = DovResource::THandle();
        intensity = 0.0f;
        spare = 0.0f;
        for (float& v : parameters.values)
            v = 0.0f;
        view.Init();
        for (KoMathVPU::Vector4& e : extra)
            e = {0.0f, 0.0f, 0.0f, 0.0f};
        tail[0] = 0.0f;
        tail[1] = 1.0f;
        tail[2] = 2.0f;
        tail[3] = 0.0f;
    }
};

// The four rows copied with the fourth column made (0, 0, 0, 1), so a transform written as a
// shader constant never carries a projective column.
inline void MakeAffineMatrix44(KoMathVPU::Matrix44& destination, const KoMathVPU::Matrix44& source)
{
    destination = source;
    destination.rows[0].w = 0.0f;
    destination.rows[1].w = 0.0f;
    destination.rows[2].w = 0.0f;
    destination.rows[3].w = 1.0f;
}
