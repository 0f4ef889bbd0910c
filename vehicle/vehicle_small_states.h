#pragma once
// Small vehicle state routines that no vehicle routine calls yet: the rest-value read and three
// clears. Their owners and callers are not known yet, so each works on a record of exactly the
// fields it reads or writes; the head word and the kept vectors are the caller's.
#include "core/math/vector.h"

#include <cmath>
#include <cstdint>
#include <cstring>

// A head word, the word after it and a rest vector.
struct VehicleRestValue
{
    uint32_t head = 0;
    uint32_t value = 0;
    KoMathVPU::Vector4 rest{};

    // The word after the head in all four lanes (as its bits) when every lane of the rest
    // vector is within 1.1920929e-7 of 0 (inclusive); else all lanes zero.
    void GetValueWhenAtRest(KoMathVPU::Vector4& out) const
    {
        constexpr float kRest = 1.1920929e-7f;
        const float* r = &rest.x;
        bool atRest = true;
        for (int k = 0; k < 4; ++k)
            atRest = atRest && std::fabs(r[k]) <= kRest;
        const uint32_t word = atRest ? value : 0u;
        float lane = 0.0f;
        std::memcpy(&lane, &word, sizeof lane);
        out = KoMathVPU::Vector4{lane, lane, lane, lane};
    }
};

// Six vectors; the clear zeroes the second, third and sixth and keeps the others.
struct VehicleSubModelState96
{
    KoMathVPU::Vector4 vectors[6] = {};

    void ClearSubModelState96()
    {
        vectors[1] = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        vectors[2] = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        vectors[5] = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
};

// Four consecutive vectors, all zeroed by the clear.
struct VehicleVector64
{
    KoMathVPU::Vector4 vectors[4] = {};

    void ClearVector64()
    {
        for (KoMathVPU::Vector4& v : vectors)
            v = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
};

// A leading word and one vector, both zeroed by the clear.
struct alignas(16) VehicleSubModelState32
{
    uint32_t word = 0;
    KoMathVPU::Vector4 vector{};

    void ClearSubModelState32()
    {
        word = 0;
        vector = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
};
static_assert(sizeof(VehicleSubModelState32) == 32);
static_assert(sizeof(VehicleSubModelState96) == 96 && sizeof(VehicleVector64) == 64);
