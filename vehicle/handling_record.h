#pragma once
#include <cstdint>

#include "core/math/vector.h"

// A vehicle's copy of its handling data: an object with its own interface whose members are
// blocks, each with a three-operation interface. What the driving components compute from the
// blocks belongs to the driving code; here are their places, interfaces and initial values. The
// set-up copies the data in member by member and leaves every interface pointer alone.

// A source of a vector from an input vector: a stored-vector getter or a curve.
class HandlingValueSource
{
public:
    // 0: operation 1 into out, which it returns.
    virtual KoMathVPU::Vector4* Get(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& in) const
    {
        Evaluate(out, in);
        return out;
    }
    // 1: the value for the input.
    virtual void Evaluate(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& in) const
    {
        (void)in;
        *out = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    virtual void GetSecond(KoMathVPU::Vector4* out) const { *out = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f}; }
    virtual void GetPair(float* x, float* y) const
    {
        *x = 0.0f;
        *y = 0.0f;
    }
    virtual bool IsStepped() const { return false; }
    virtual uint32_t GetPointCapacity() const { return 32; }
    virtual KoMathVPU::Vector4 GetOrigin() const { return KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f}; }
    virtual void Clear() {}

protected:
    ~HandlingValueSource() = default;
};

// The engine tuning's stored vectors: operation 1 the first, 2 the second, 3 the first's x and y.
class HandlingVectorSource final : public HandlingValueSource
{
public:
    void Evaluate(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& in) const override
    {
        (void)in;
        *out = first;
    }
    void GetSecond(KoMathVPU::Vector4* out) const override { *out = second; }
    void GetPair(float* x, float* y) const override
    {
        *x = first.x;
        *y = first.y;
    }

    KoMathVPU::Vector4 first = {};
    KoMathVPU::Vector4 second = {};
};

// A piecewise curve of the input lanes; its points are the handling data's.
class HandlingCurveSource final : public HandlingValueSource
{
public:
    KoMathVPU::Vector4 points[4] = {};
};

// A member of the record: operation 0 resets it, 1 and 2 clear its first data byte.
class HandlingBlock
{
public:
    virtual void Reset() { firstByte = 0; }
    virtual void Clear1() { firstByte = 0; }
    virtual void Clear2() { firstByte = 0; }

    uint8_t firstByte = 0;
    // The header's reset count when this block was last reset; tells the order of the resets.
    uint32_t resetStamp = 0;

protected:
    ~HandlingBlock() = default;
};

// A block of vectors and word pairs, all zeroed by its reset.
template <uint32_t Vectors, uint32_t Pairs> class HandlingDataBlock : public HandlingBlock
{
public:
    void Reset() override
    {
        HandlingBlock::Reset();
        for (KoMathVPU::Vector4& v : vectors)
            v = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t& w : pairs)
            w = 0;
    }

    KoMathVPU::Vector4 vectors[Vectors > 0 ? Vectors : 1] = {};
    uint32_t pairs[2 * Pairs > 0 ? 2 * Pairs : 1] = {};
};

// Brake values: lane 0 front, lane 1 rear.
class HandlingBrakeBlock final : public HandlingBlock
{
public:
    void Reset() override
    {
        HandlingBlock::Reset();
        brakes = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }

    uint32_t pair[2] = {};
    KoMathVPU::Vector4 brakes = {};
};

// Steering A: its third operation is its own.
class HandlingSteeringBlockA final : public HandlingDataBlock<15, 6>
{
public:
    void Clear2() override
    {
        firstByte = 0;
        for (uint32_t& w : pairs)
            w = 0;
    }
};

// Drivetrain, driveline, gearbox, clutch, engine and sound configuration.
class HandlingEngineTuningBlock final : public HandlingDataBlock<56, 0>
{
public:
    void Reset() override
    {
        HandlingDataBlock::Reset();
        for (uint32_t& w : soundReference)
            w = 0;
    }

    // Lane 1 of the redline/idle vector is the idle rpm.
    HandlingVectorSource vectors2;
    HandlingCurveSource curveA;
    HandlingCurveSource curveB;
    // The vehicle sound record reference, the two words after it and the engine sound tuning's
    // first reference.
    uint32_t soundReference[6] = {};
};

class HandlingSteeringBlockB final : public HandlingDataBlock<8, 1>
{
public:
    HandlingCurveSource curveA;
    HandlingCurveSource curveB;
};

class HandlingWideBlock final : public HandlingDataBlock<32, 10>
{
public:
    void Reset() override
    {
        HandlingDataBlock::Reset();
        for (uint32_t& w : zeroBlock)
            w = 0;
    }

    uint32_t zeroBlock[4] = {};
};

class HandlingCurveBlock final : public HandlingDataBlock<2, 1>
{
public:
    HandlingCurveSource curve;
};

// Aerodynamics and wheel surface configuration; lane 3 of `topSpeed` is the top speed in mph.
class HandlingAerodynamicsBlock final : public HandlingDataBlock<4, 1>
{
public:
    void Reset() override
    {
        HandlingDataBlock::Reset();
        topSpeed = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }

    KoMathVPU::Vector4 topSpeed = {};
};

using HandlingComponentBlock = HandlingDataBlock<4, 1>;
using HandlingSmallBlock = HandlingDataBlock<1, 1>;

// The record header: its first data byte is `hasDrivingComponents`. Its reset clears it and
// resets the members in their fixed order.
class HandlingRecord
{
public:
    static constexpr uint32_t kNominalBytes = 3056;

    // Operation 0 of the header.
    virtual void Reset();
    virtual void Clear1() { hasDrivingComponents = 0; }
    virtual void Clear2() { hasDrivingComponents = 0; }

    uint8_t hasDrivingComponents = 0;
    uint32_t resets = 0;
    HandlingBrakeBlock brake;
    HandlingSteeringBlockA steeringA;
    HandlingEngineTuningBlock engineTuning;
    HandlingSteeringBlockB steeringB;
    HandlingWideBlock block1568;
    HandlingWideBlock block2124;
    HandlingCurveBlock block2688;
    HandlingAerodynamicsBlock aerodynamics;
    HandlingComponentBlock secondComponent;
    HandlingSmallBlock block2928;
    HandlingSmallBlock block2948;
    HandlingComponentBlock thirdComponent;

protected:
    ~HandlingRecord() = default;
};

// The record as a vehicle holds it.
class VehicleHandlingRecord final : public HandlingRecord
{
};
static_assert(sizeof(VehicleHandlingRecord) >= HandlingRecord::kNominalBytes);
