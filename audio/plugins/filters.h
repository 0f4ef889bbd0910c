#pragma once
// The filter plug-ins: six second-order IIR filters (low and high pass, band pass, low and high
// shelf, peaking), Butterworth low and high pass of order 1 to 4, and three linear-phase 64th-order
// FIR filters. Each filters every channel with one response, redesigns only when a design input
// changed, and does no work at all while its settings make it transparent (bypass); entering
// bypass clears the filter memory, so leaving it starts from silence.
#include <cstdint>

#include "audio/core/filter_state.h"
#include "audio/core/plugin.h"
#include "audio/dsp/iir_filters.h"

namespace ko::audio::core
{
// The lower and upper limits of w = 2 pi f / rate.
inline constexpr float kFilterMinW = 0.0031415929f;
inline constexpr float kFilterMaxW = 3.138451f;

enum FilterKind : uint8_t
{
    kLowPassIir2,
    kHighPassIir2,
    kBandPassIir2,
    kLowShelfIir2,
    kHighShelfIir2,
    kPeakingIir2,
    kLowPassButterworth,
    kHighPassButterworth,
    kLowPassFir64,
    kHighPassFir64,
    kBandPassFir64,
};

// The design inputs of one frame: w (or the frequency in hertz for Butterworth), then the
// bandwidth b, gain, Q or order as the member has them.
struct FilterInputs
{
    float first;
    float second;
    float third;
    friend bool operator==(const FilterInputs&, const FilterInputs&) = default;
};
// The frame's inputs from the attributes, clamped; and whether they bypass.
FilterInputs FilterDesignInputs(FilterKind kind, const ValueCell* attributes, float rate);
bool FilterBypassed(FilterKind kind, const FilterInputs& inputs, float rate);
// The peaking biquad: A = sqrt(gain), alpha = sin w / (2 Q).
void BiquadDesignPeaking(BiquadCoefficients& c, float w, float gain, float q);

struct Iir2Filter : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kFrequency = 0,
        kSecond = 1, // bandwidth or gain
        kQ = 2,
    };
    ValueCell values[3];
    BiquadCoefficients coefficients;
    BiquadState history[8];
    FilterInputs design; // the inputs of the coefficients, or of the bypass
    uint8_t kind;
    uint8_t active;

    static PlugInDescriptor& LowPass();
    static PlugInDescriptor& HighPass();
    static PlugInDescriptor& BandPass();
    static PlugInDescriptor& LowShelf();
    static PlugInDescriptor& HighShelf();
    static PlugInDescriptor& Peaking();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);

    // One command each that writes the attributes together; false when the buffer is full.
    static bool SetBandPass(Iir2Filter* filter, float frequency, float bandwidth);
    static bool SetShelf(Iir2Filter* filter, float frequency, float gain);
    static bool SetPeaking(Iir2Filter* filter, float frequency, float gain, float q);
};

struct ButterworthPlugIn : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kFrequency = 0,
        kOrder = 1,
    };
    ValueCell values[2];
    FilterInputs design; // hertz and order
    uint32_t stateOffset; // of the direct-form state in the instance
    uint8_t kind;

    DirectFormState& State() { return *reinterpret_cast<DirectFormState*>(reinterpret_cast<uint8_t*>(this) + stateOffset); }
    static PlugInDescriptor& LowPass();
    static PlugInDescriptor& HighPass();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};

struct Fir64Filter : PlugIn
{
    enum ParameterIndex : uint32_t
    {
        kFrequency = 0,
        kBandwidth = 1,
    };
    ValueCell values[2];
    float coefficients[33];
    FilterInputs design;
    uint32_t stateOffset; // of the FIR block state in the instance
    uint8_t kind;

    FirBlockState& State() { return *reinterpret_cast<FirBlockState*>(reinterpret_cast<uint8_t*>(this) + stateOffset); }
    static PlugInDescriptor& LowPass();
    static PlugInDescriptor& HighPass();
    static PlugInDescriptor& BandPass();
    static uint32_t GetInstanceSize(const PlugInSpec* plugInSpec);
    static bool Construct(PlugIn* instance, const ValueCell* constructorCells);
    static uint32_t Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset);
};
} // namespace ko::audio::core
