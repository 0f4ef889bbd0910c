#pragma once
// The small polymorphic pieces a vehicle's driving model is made of: component states that every
// sub-model resets through one interface, and the curves through which tuning data shapes inputs
// and forces. Vectors are four lanes; curves evaluate each lane on its own unless noted.
#include "core/math/vector.h"

#include <cstdint>

// Base of every sub-model state and handling block.
class DrivingModelComponent
{
public:
    virtual void Reset() { enabled = 0; }
    // Both only switch the component off; its state stays for whoever looks at it later.
    virtual void Disable() { enabled = 0; }
    virtual void Detach() { enabled = 0; }

    uint8_t enabled = 0;

protected:
    ~DrivingModelComponent() = default;
};

class ResponseCurve
{
public:
    virtual KoMathVPU::Vector4* Evaluate(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& x) const
    {
        EvaluateImpl(out, x);
        return out;
    }
    virtual void EvaluateImpl(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& x) const = 0;
    // Minimum and maximum in the first two lanes.
    virtual void GetDomain(KoMathVPU::Vector4* out) const = 0;
    virtual void GetRange(KoMathVPU::Vector4* out) const = 0;
    virtual bool IsAnimated() const { return false; }
    virtual uint32_t GetParameterCount() const { return 32; }
    virtual void GetParameter(KoMathVPU::Vector4* out, uint32_t index) const
    {
        (void)index;
        *out = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    }
    // Only the peak, piecewise-linear and input-shape curves have defaults.
    virtual void SetDefaults() {}

protected:
    ~ResponseCurve() = default;
};

// The same value whatever the input.
class ConstantCurve final : public ResponseCurve
{
public:
    void EvaluateImpl(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& x) const override;
    void GetDomain(KoMathVPU::Vector4* out) const override { *out = domain; }
    void GetRange(KoMathVPU::Vector4* out) const override;
    void SetVector(const KoMathVPU::Vector4& v) { value = v; }

    KoMathVPU::Vector4 value{};
    KoMathVPU::Vector4 domain{};
};

// Two quadratic segments meeting at (x1, y1) with zero slope: a peak or a plateau. Lane w of
// both point vectors is not used.
class PeakCurve final : public ResponseCurve
{
public:
    void EvaluateImpl(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& x) const override;
    void GetDomain(KoMathVPU::Vector4* out) const override;
    void GetRange(KoMathVPU::Vector4* out) const override;
    void SetDefaults() override;
    // The first lane of each argument.
    void Set(const KoMathVPU::Vector4& x0, const KoMathVPU::Vector4& x1, const KoMathVPU::Vector4& x2,
             const KoMathVPU::Vector4& y0, const KoMathVPU::Vector4& y1, const KoMathVPU::Vector4& y2);

    KoMathVPU::Vector4 xs{};
    KoMathVPU::Vector4 ys{};
};

// Eight breakpoints walked in order; evaluates the first lane of its input into every lane.
class PiecewiseLinearCurve final : public ResponseCurve
{
public:
    struct Breakpoint
    {
        float x;
        float y;
    };

    void EvaluateImpl(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& x) const override;
    void GetDomain(KoMathVPU::Vector4* out) const override;
    void GetRange(KoMathVPU::Vector4* out) const override;
    uint32_t GetParameterCount() const override { return 9; }
    void GetParameter(KoMathVPU::Vector4* out, uint32_t index) const override;
    void SetDefaults() override;

    KoMathVPU::Vector4 xStart{};
    KoMathVPU::Vector4 xScale{}; // reciprocal of the x span
    Breakpoint points[8] = {};
};
static_assert(sizeof(PiecewiseLinearCurve::Breakpoint) == 8);

// Shapes a signed input on [-1, 1]: factor 1 is linear, 0.5 the signed square, 0 the cube.
class InputShapeCurve final : public ResponseCurve
{
public:
    void EvaluateImpl(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& x) const override;
    void GetDomain(KoMathVPU::Vector4* out) const override;
    void GetRange(KoMathVPU::Vector4* out) const override;
    void SetDefaults() override { shape = KoMathVPU::Vector4{1.0f, 1.0f, 1.0f, 1.0f}; }
    void SetVector(const KoMathVPU::Vector4& v) { shape = v; }

    KoMathVPU::Vector4 shape{1.0f, 1.0f, 1.0f, 1.0f};
};

// Fills a piecewise-linear curve with samples of a cubic through the control values
// (p0, p1, p2, p2) on both axes.
struct SampledBezierCurve
{
    static void Build(PiecewiseLinearCurve& curve, float xEnd, float x0, float x1, float x2, float yEnd, float y0,
                      float y1, float y2);
};

// Two nested lerps of |x| through (a, b, c).
class QuadraticResponse
{
public:
    KoMathVPU::Vector4* Evaluate(KoMathVPU::Vector4* out, const KoMathVPU::Vector4& x);

    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    KoMathVPU::Vector4 working{};
};
