#pragma once
#include <cstdint>

#include "core/math/vector.h"

// A block of real and colour parameters of which the graphics module keeps three per view (a
// base and two weighted overrides); the module gives them meaning, this record only their order
// and defaults. Each of the first five enable bytes switches one group (A to E).
struct alignas(16) GraphicsParameterBlock
{
    static constexpr uint32_t kEnables = 6;

    uint8_t enables[kEnables];
    uint32_t words[6];
    // Group A.
    float a[2];
    KoMathVPU::Vector4 aColour;
    // Group B.
    float b[2];
    KoMathVPU::Vector4 bColours[4];
    // Group C.
    float c[5];
    // Group D.
    uint32_t dWords[5];
    KoMathVPU::Vector4 dVectors[4];
    uint32_t word;
    // Group E.
    KoMathVPU::Vector4 e;

    // Every default, group by group.
    static void Reset(GraphicsParameterBlock& block);
    // The same, for callers that chain resets.
    static bool ResetAll(GraphicsParameterBlock& block);
    static void ResetGroupA(GraphicsParameterBlock& block);
    static void ResetGroupB(GraphicsParameterBlock& block);
    static void ResetGroupC(GraphicsParameterBlock& block);
    static void ResetGroupD(GraphicsParameterBlock& block);
    static void ResetGroupE(GraphicsParameterBlock& block);
};
