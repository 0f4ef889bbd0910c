/*
 * Eleven filter descriptors share three plug-in types here, and the descriptor an instance was
 * created from picks its FilterKind. Construct looks that kind up, loads the default attributes
 * and prepares the filter memory. In each frame Process turns the attributes into FilterInputs,
 * asks FilterBypassed whether they leave the signal as it is, and otherwise redesigns the
 * coefficients if the inputs differ from the stored design, then filters the block. The stored
 * design therefore has two uses: it tells a change from a repeat, and it tells whether the
 * previous frame was bypassed. The Set functions do not touch the instance directly but post
 * commands that write its attributes.
 */
#include "audio/plugins/filters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/core/voice.h"
#include "audio/plugins/parameter_command.h"

namespace ko::audio::core
{
namespace
{
// As w = 2 pi f / rate, a w of pi is the Nyquist frequency, whatever the rate.
constexpr float kPiF = 3.14159265358979f;
constexpr float kTwoPiF = 6.28318530717959f;

const int8_t kAnySameChannelsF[] = {kChannelsAnyInput, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};

// The range in this text record is narrower than the one in FrequencyF, which reaches 96000 so
// that a default above Nyquist can be expressed.
const ValueInfo kFrequencyInfoF = {"ATTRIBUTE_SETFREQUENCY", "Frequency",
                                  "This attribute specifies the filter center frequency in Hertz.", 0.0, 24000.0,
                                  nullptr};
const ValueInfo kBandwidthInfoF = {"ATTRIBUTE_SETBANDWIDTH", "Bandwidth", nullptr, 0.0, 48000.0, nullptr};
const ValueInfo kGainInfoF = {"ATTRIBUTE_SETGAIN", "Gain", nullptr, 0.05, 20.0, nullptr};
const ValueInfo kOrderInfoF = {"ATTRIBUTE_SETORDER", "Order", nullptr, 1.0, 4.0, nullptr};
const ValueInfo kQInfoF = {"ATTRIBUTE_SETQ", "Q",
                          "This attribute specifies the filter quality or Q factor. A filter's Q is defined as the "
                          "ratio of its center frequency to it's bandwidth. As such, narrow bandwidths correspond to "
                          "high Q values and vice versa.",
                          0.2, 20.0, nullptr};

// The default differs by member because it has to be the end of the range at which that member is
// transparent: 96000 for a low pass, 0 for a high pass.
constexpr ValueDesc FrequencyF(double value)
{
    return Described(MakeValueDesc(0x70100, value, 0.0, 96000.0), &kFrequencyInfoF);
}
constexpr ValueDesc BandwidthF()
{
    return Described(MakeValueDesc(0x70100, 192000.0, 0.0, 192000.0), &kBandwidthInfoF);
}
constexpr ValueDesc GainValueF()
{
    return Described(MakeValueDesc(0x10100, 1.0, 0.05, 20.0), &kGainInfoF);
}

// The position of an entry in these arrays is the index of its attribute cell, so it must agree
// with ParameterIndex and with the a[0], a[1], a[2] reads in FilterDesignInputs. At 48000 Hz each
// set of defaults is a bypass, so a new instance passes its input through until an attribute is
// set.
ValueDesc g_lowPassIir2Values[] = {FrequencyF(96000.0)};
ValueDesc g_highPassIir2Values[] = {FrequencyF(0.0)};
ValueDesc g_bandPassIir2Values[] = {FrequencyF(0.0), BandwidthF()};
ValueDesc g_lowShelfValues[] = {FrequencyF(0.0), GainValueF()};
ValueDesc g_highShelfValues[] = {FrequencyF(96000.0), GainValueF()};
// The default frequency is not what makes this member transparent; its default gain of 1 is.
ValueDesc g_peakingValues[] = {FrequencyF(96000.0), GainValueF(), Described(MakeValueDesc(0x100, 3.0, 0.2, 20.0), &kQInfoF)};
ValueDesc g_lowPassButterworthValues[] = {FrequencyF(96000.0),
                                          Described(MakeValueDesc(0x100, 4.0, 1.0, 4.0), &kOrderInfoF)};
ValueDesc g_highPassButterworthValues[] = {FrequencyF(0.0), Described(MakeValueDesc(0x100, 4.0, 1.0, 4.0), &kOrderInfoF)};
ValueDesc g_lowPassFirValues[] = {FrequencyF(96000.0)};
ValueDesc g_highPassFirValues[] = {FrequencyF(0.0)};
ValueDesc g_bandPassFirValues[] = {FrequencyF(0.0), BandwidthF()};

const char* const kLowPassIir2Text[] = {
    "The LowPassIir2 PlugIn allows for the relatively inexpensive low pass filtering of a signal.", nullptr};
const char* const kHighPassIir2Text[] = {
    "The HighPassIir2 PlugIn allows for the relatively inexpensive high pass filtering of a signal.", nullptr};
const char* const kBandPassIir2Text[] = {
    "The BandPassIir2 PlugIn allows for the relatively inexpensive band pass filtering of a signal.", nullptr};
const char* const kLowShelfText[] = {
    "The LowShelfIir2 PlugIn allows for the relatively inexpensive low shelf filtering of a signal.", nullptr};
const char* const kHighShelfText[] = {
    "The HighShelfIir2 PlugIn allows for the relatively inexpensive high shelf filtering of a signal.", nullptr};
const char* const kPeakingText[] = {"The PeakingIir2 PlugIn is a relatively inexpensive filter that can boost or cut "
                                    "a selected part of the signal spectrum.",
                                    nullptr};
const char* const kLowPassButterworthText[] = {"The LowPassButterworth PlugIn provides users with a low pass version "
                                               "of the classic analog IIR Butterworth filter.",
                                               nullptr};
const char* const kHighPassButterworthText[] = {"The HighPassButterworth PlugIn provides users with a high pass "
                                                "version of the classic analog IIR Butterworth filter.",
                                                nullptr};
const char* const kLowPassFirText[] = {
    "The LowPassFir64 PlugIn is a high quality linear phase lowpass filter with excellent isolation.", nullptr};
const char* const kHighPassFirText[] = {
    "The HighPassFir64 PlugIn is a high quality linear phase highpass filter with excellent isolation.", nullptr};
const char* const kBandPassFirText[] = {
    "The BandPassFir64 PlugIn is a high quality linear phase bandpass filter with excellent isolation.", nullptr};

const ProcessTable kIir2Process = {nullptr, nullptr, Iir2Filter::Process};
const ProcessTable kButterworthProcess = {nullptr, nullptr, ButterworthPlugIn::Process};
const ProcessTable kFirProcess = {nullptr, nullptr, Fir64Filter::Process};

// The array length is lost when values decays to a pointer, so count must be kept equal to the
// number of entries by hand. The id is taken as a reference to five chars, so only a
// four-character literal compiles; "LI20" becomes 0x4C493230, with the first character in the
// highest byte.
PlugInDescriptor MakeFilterF(const char* name, uint32_t (*size)(const PlugInSpec*),
                            bool (*construct)(PlugIn*, const ValueCell*), const ProcessTable* process,
                            ValueDesc* values, uint8_t count, const char* const* text, const char (&id)[5])
{
    return {name, size, construct, process, kAnySameChannelsF, values, nullptr, text, nullptr, PlugInId(id),
            kKindEffect, 0, count, 0, 0, 0, 0};
}

PlugInDescriptor g_lowPassIir2 = MakeFilterF("LowPassIir2", Iir2Filter::GetInstanceSize, Iir2Filter::Construct,
                                            &kIir2Process, g_lowPassIir2Values, 1, kLowPassIir2Text, "LI20");
PlugInDescriptor g_highPassIir2 = MakeFilterF("HighPassIir2", Iir2Filter::GetInstanceSize, Iir2Filter::Construct,
                                             &kIir2Process, g_highPassIir2Values, 1, kHighPassIir2Text, "HI20");
PlugInDescriptor g_bandPassIir2 = MakeFilterF("BandPassIir2", Iir2Filter::GetInstanceSize, Iir2Filter::Construct,
                                             &kIir2Process, g_bandPassIir2Values, 2, kBandPassIir2Text, "BI20");
PlugInDescriptor g_lowShelf = MakeFilterF("LowShelfIir2", Iir2Filter::GetInstanceSize, Iir2Filter::Construct,
                                         &kIir2Process, g_lowShelfValues, 2, kLowShelfText, "LS20");
PlugInDescriptor g_highShelf = MakeFilterF("HighShelfIir2", Iir2Filter::GetInstanceSize, Iir2Filter::Construct,
                                          &kIir2Process, g_highShelfValues, 2, kHighShelfText, "HS20");
PlugInDescriptor g_peaking = MakeFilterF("PeakingIir2", Iir2Filter::GetInstanceSize, Iir2Filter::Construct,
                                        &kIir2Process, g_peakingValues, 3, kPeakingText, "PI20");
PlugInDescriptor g_lowPassButterworth =
    MakeFilterF("LowPassButterworth", ButterworthPlugIn::GetInstanceSize, ButterworthPlugIn::Construct,
               &kButterworthProcess, g_lowPassButterworthValues, 2, kLowPassButterworthText, "LPB0");
PlugInDescriptor g_highPassButterworth =
    MakeFilterF("HighPassButterworth", ButterworthPlugIn::GetInstanceSize, ButterworthPlugIn::Construct,
               &kButterworthProcess, g_highPassButterworthValues, 2, kHighPassButterworthText, "HPB0");
PlugInDescriptor g_lowPassFir = MakeFilterF("LowPassFir64", Fir64Filter::GetInstanceSize, Fir64Filter::Construct,
                                           &kFirProcess, g_lowPassFirValues, 1, kLowPassFirText, "LF60");
PlugInDescriptor g_highPassFir = MakeFilterF("HighPassFir64", Fir64Filter::GetInstanceSize, Fir64Filter::Construct,
                                            &kFirProcess, g_highPassFirValues, 1, kHighPassFirText, "HF60");
PlugInDescriptor g_bandPassFir = MakeFilterF("BandPassFir64", Fir64Filter::GetInstanceSize, Fir64Filter::Construct,
                                            &kFirProcess, g_bandPassFirValues, 2, kBandPassFirText, "BF60");

// Latency and tail of each member, in samples.
struct FilterTimingF
{
    float latency;
    float tail;
};
// Indexed by FilterKind, so the rows must stay in the order of the enum. The FIR rows follow from
// 65 symmetric taps: the centre tap is number 32, which delays the signal by 32 samples, and the
// last one reaches 64 samples back.
constexpr FilterTimingF kTimingsF[] = {{0, 450}, {0, 450}, {0, 1000}, {0, 700}, {0, 700}, {0, 1500},
                                     {0, 450}, {0, 450}, {32, 64},  {32, 64}, {32, 64}};

// Finds the kind from the position of the descriptor in the list. Matching by id as well as by
// address lets a copy of a descriptor resolve to the same kind. A descriptor that matches nothing
// is treated as kLowPassIir2.
FilterKind KindOfF(const PlugInDescriptor* d)
{
    // The index in this list is cast straight to FilterKind, so a new member must take the same
    // place here, in the enum and in kTimingsF.
    const PlugInDescriptor* all[] = {&g_lowPassIir2,       &g_highPassIir2,        &g_bandPassIir2, &g_lowShelf,
                                     &g_highShelf,         &g_peaking,             &g_lowPassButterworth,
                                     &g_highPassButterworth, &g_lowPassFir,        &g_highPassFir,  &g_bandPassFir};
    for (uint32_t k = 0; k < sizeof(all) / sizeof(all[0]); ++k)
        if (all[k] == d || all[k]->id == d->id)
            return FilterKind(k);
    return kLowPassIir2;
}

// The band covers both 0 and the Nyquist frequency.
bool BandCoversAllF(float w, float b)
{
    // The band reaches from w - b/2 to w + b/2, and the edge with the longer way to go decides. Up
    // to pi/2 that is the upper one, which passes pi when b > 2 (pi - w); above pi/2 it is the
    // lower one, which passes 0 when b > 2 w. At 48000 Hz a centre of 12000 Hz needs more than
    // 24000 Hz of bandwidth, and one of 18000 Hz more than 36000 Hz.
    return w <= kPiF / 2.0f ? b > 2.0f * (kPiF - w) : b > 2.0f * w;
}

// Shared start of the three Construct methods. The descriptor must already be set, since the
// defaults come from it, and values must be the cell array inside the instance, because the
// attributes pointer keeps referring to it.
void StartMemberF(PlugIn& p, FilterKind kind, ValueCell* values)
{
    p.attributes = values;
    CopyParameterDefaults(*p.descriptor, values);
    SetLatency(&p, kTimingsF[kind].latency);
    SetTail(&p, kTimingsF[kind].tail);
}

uint32_t InstanceBytesF(uint32_t fixed, uint32_t state)
{
    // Both parts are rounded up to a multiple of 8, for example 100 to 104, so the trailing state
    // starts 8-byte aligned relative to the instance. The Construct methods compute stateOffset
    // with the same rounding, and the two must change together or the state would run past the
    // allocation.
    return ((fixed + 7u) & ~7u) + ((state + 7u) & ~7u);
}
} // namespace

// Limits a value mostly on the side where the design needs it and leaves the other side open, so
// that FilterBypassed can still see a setting beyond the transparent end. A low pass at 96000 Hz
// and a rate of 48000 keeps w = 12.57 and is then recognised as a bypass. Cells past a[0] are read
// only for kinds that have them.
FilterInputs FilterDesignInputs(FilterKind kind, const ValueCell* a, float rate)
{
    const float f = a[0].AsFloat();
    const float w = kTwoPiF * f / rate;
    switch (kind)
    {
    case kLowPassIir2: return {std::max(w, kFilterMinW), 0.0f, 0.0f};
    case kHighPassIir2: return {std::min(w, kFilterMaxW), 0.0f, 0.0f};
    case kBandPassIir2:
        // The centre is held on both sides because the bypass of a band pass depends on its width.
        // The bandwidth is converted from hertz to the same unit as w, as BandCoversAllF compares
        // the two.
        return {std::clamp(w, kFilterMinW, kFilterMaxW), std::max(kTwoPiF * a[1].AsFloat() / rate, kFilterMinW), 0.0f};
    case kLowShelfIir2: return {std::min(w, kFilterMaxW), a[1].AsFloat(), 0.0f};
    case kHighShelfIir2: return {std::max(w, kFilterMinW), a[1].AsFloat(), 0.0f};
    case kPeakingIir2:
        // Q is limited here whatever the cell holds, so 50 designs as 20. The gain goes through
        // unchanged, which keeps the exact comparison with 1 in FilterBypassed meaningful.
        return {std::clamp(w, kFilterMinW, kFilterMaxW), a[1].AsFloat(), std::clamp(a[2].AsFloat(), 0.2f, 20.0f)};
    // Butterworth inputs stay in hertz. The floor is one hundredth of Nyquist, 240 Hz at a rate of
    // 48000, and the order is still unrounded here; ButterworthPlugIn::Process rounds it.
    case kLowPassButterworth: return {std::max(f, rate / 2.0f / 100.0f), a[1].AsFloat(), 0.0f};
    case kHighPassButterworth:
    {
        const float m = rate / 2.0f / 100.0f;
        // The mirror of the low pass margin: at 48000 Hz the highest design frequency is 24000 -
        // 240 = 23760 Hz.
        return {std::min(f, rate / 2.0f - m), a[1].AsFloat(), 0.0f};
    }
    // A frequency of 0 is a valid design for the FIR low pass and gives silence, so the limit is 0
    // and not kFilterMinW.
    case kLowPassFir64: return {std::max(w, 0.0f), 0.0f, 0.0f};
    case kHighPassFir64: return {std::min(w, kPiF), 0.0f, 0.0f};
    case kBandPassFir64: return {std::clamp(w, 0.0f, kPiF), std::max(kTwoPiF * a[1].AsFloat() / rate, 0.0f), 0.0f};
    }
    return {w, 0.0f, 0.0f};
}

// Expects inputs that FilterDesignInputs has already limited. The Process methods call it twice,
// on the new inputs and on the stored design, to find the frame in which an active filter turns
// transparent.
bool FilterBypassed(FilterKind kind, const FilterInputs& in, float rate)
{
    const float m = rate / 2.0f / 100.0f;
    switch (kind)
    {
    case kLowPassIir2: return in.first >= kFilterMaxW;
    // The equal case counts as a bypass: 24 Hz at a rate of 48000 lands on the limit and passes
    // through, while 25 Hz filters.
    case kHighPassIir2: return in.first <= kFilterMinW;
    case kBandPassIir2: return BandCoversAllF(in.first, in.second);
    // A gain of exactly 1 makes a shelf flat at any frequency, so either condition is enough.
    case kLowShelfIir2: return in.first <= kFilterMinW || in.second == 1.0f;
    case kHighShelfIir2: return in.first >= kFilterMaxW || in.second == 1.0f;
    case kPeakingIir2: return in.second == 1.0f;
    // The comparison is strict because the margin itself is a usable design frequency: 23760 Hz at
    // a rate of 48000 still filters.
    case kLowPassButterworth: return in.first > rate / 2.0f - m;
    case kHighPassButterworth: return in.first < m;
    // Strict again, so a cutoff exactly at Nyquist is still designed and run.
    case kLowPassFir64: return in.first > kPiF;
    case kHighPassFir64: return in.first <= 0.0f;
    case kBandPassFir64: return BandCoversAllF(in.first, in.second);
    }
    return true;
}

// Needs a gain and a Q above zero, since both end up in a divisor. The boost multiplies alpha in
// the numerator and divides it in the denominator, so the response at w is a * a, which is the
// gain: for a gain of 4, a is 2. All coefficients are divided by a0, which is why no a0 is stored,
// and the sums are done in double before they are narrowed.
void BiquadDesignPeaking(BiquadCoefficients& c, float w, float gain, float q)
{
    const double a = std::sqrt(double(gain));
    const double alpha = std::sin(double(w)) / (2.0 * double(q));
    const double cs = std::cos(double(w));
    const double a0 = 1.0 + alpha / a;
    c.a1 = float(-2.0 * cs / a0);
    c.a2 = float((1.0 - alpha / a) / a0);
    c.b0 = float((1.0 + alpha * a) / a0);
    c.b1 = float(-2.0 * cs / a0);
    c.b2 = float((1.0 - alpha * a) / a0);
}

// The six descriptors differ in name, id, attributes and text but share one size, Construct and
// Process. Each accessor returns the one global object, not a copy.
PlugInDescriptor& Iir2Filter::LowPass()
{
    return g_lowPassIir2;
}
PlugInDescriptor& Iir2Filter::HighPass()
{
    return g_highPassIir2;
}
PlugInDescriptor& Iir2Filter::BandPass()
{
    return g_bandPassIir2;
}
PlugInDescriptor& Iir2Filter::LowShelf()
{
    return g_lowShelf;
}
PlugInDescriptor& Iir2Filter::HighShelf()
{
    return g_highShelf;
}
PlugInDescriptor& Iir2Filter::Peaking()
{
    return g_peaking;
}

// The memory for eight channels is a plain member, so no trailing state is needed and the size
// does not depend on the channel count.
uint32_t Iir2Filter::GetInstanceSize(const PlugInSpec*)
{
    return InstanceBytesF(sizeof(Iir2Filter), 0);
}

// The kind must be known before StartMemberF, which uses it to pick the latency and tail, and the
// defaults must be in place before the design inputs are read from them.
bool Iir2Filter::Construct(PlugIn* instance, const ValueCell*)
{
    auto& f = *static_cast<Iir2Filter*>(instance);
    f.operations = &kPlugInBaseOperations;
    f.kind = KindOfF(f.descriptor);
    StartMemberF(f, FilterKind(f.kind), f.values);
    f.coefficients = {};
    for (BiquadState& h : f.history)
        BiquadReset(h);
    // If the system has no sample rate yet, 48000 stands in for this first set of inputs. Process
    // uses the output rate of the mixer.
    f.design = FilterDesignInputs(FilterKind(f.kind), f.values, f.system->sampleRate > 0 ? f.system->sampleRate : 48000.0f);
    // The coefficients are still zero, so the first frame that filters has to design them even if
    // its inputs equal the ones just stored.
    f.active = 0;
    return true;
}

// A bypassed frame leaves the buffers of the mixer alone, so the input itself goes on down the
// chain. A filtered frame writes to the output buffer and exchanges the two.
uint32_t Iir2Filter::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& f = *static_cast<Iir2Filter*>(instance);
    const FilterKind kind = FilterKind(f.kind);
    const float rate = mixer->OutputRate();
    const FilterInputs now = FilterDesignInputs(kind, f.values, rate);
    if (FilterBypassed(kind, now, rate))
    {
        // The stored design is still that of the previous frame here, so it must be tested before
        // it is overwritten. Further bypassed frames then skip the reset.
        if (!FilterBypassed(kind, f.design, rate))
            for (BiquadState& h : f.history)
                BiquadReset(h);
        f.design = now;
        // Makes the next filtered frame design again without relying on the comparison of inputs.
        f.active = 0;
        return 1;
    }
    if (!(now == f.design) || f.active == 0)
    {
        switch (kind)
        {
        case kLowPassIir2: BiquadDesignLowPass(f.coefficients, now.first); break;
        case kHighPassIir2: BiquadDesignHighPass(f.coefficients, now.first); break;
        case kBandPassIir2: BiquadDesignBandPass(f.coefficients, now.first, now.second); break;
        case kLowShelfIir2: BiquadDesignLowShelf(f.coefficients, now.first, now.second); break;
        case kHighShelfIir2: BiquadDesignHighShelf(f.coefficients, now.first, now.second); break;
        default: BiquadDesignPeaking(f.coefficients, now.first, now.second, now.third); break;
        }
        f.design = now;
        f.active = 1;
    }
    // The history array has eight entries, which bounds the channel index.
    const uint32_t channels = std::min<uint32_t>(f.outputChannels, 8);
    for (uint32_t c = 0; c < channels; ++c)
        BiquadProcessBlock(f.history[c], mixer->output->Channel(c), mixer->input->Channel(c), f.coefficients,
                           kMixBlockFrames);
    // Comes after the loop over the channels, because it turns the block just written into the
    // input of whatever runs next.
    mixer->ExchangeBuffers();
    return 1;
}

// The order of the array is the order of the attribute cells, and the template argument must equal
// its length. The new values take effect when the posted command is run, and both arrive together,
// so no frame is designed from a new frequency and an old bandwidth.
bool Iir2Filter::SetBandPass(Iir2Filter* filter, float frequency, float bandwidth)
{
    const float values[2] = {frequency, bandwidth};
    return PostParameterCommand(filter->system, filter, ApplyParameterCommand<2>, values);
}

// Serves both the low and the high shelf, whose cells have the same layout.
bool Iir2Filter::SetShelf(Iir2Filter* filter, float frequency, float gain)
{
    const float values[2] = {frequency, gain};
    return PostParameterCommand(filter->system, filter, ApplyParameterCommand<2>, values);
}

bool Iir2Filter::SetPeaking(Iir2Filter* filter, float frequency, float gain, float q)
{
    const float values[3] = {frequency, gain, q};
    return PostParameterCommand(filter->system, filter, ApplyParameterCommand<3>, values);
}

PlugInDescriptor& ButterworthPlugIn::LowPass()
{
    return g_lowPassButterworth;
}
PlugInDescriptor& ButterworthPlugIn::HighPass()
{
    return g_highPassButterworth;
}

// The direct-form state follows the object in the same allocation, and its size grows with the
// number of output channels.
uint32_t ButterworthPlugIn::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    return InstanceBytesF(sizeof(ButterworthPlugIn), DirectFormSize(plugInSpec->outputChannels));
}

// The order of 0 put into design can match no frame, because Process limits the order to at least
// 1; that is what forces the first design. Its 15000 Hz counts as active at a rate of 48000, so a
// first frame that is bypassed also resets the state.
bool ButterworthPlugIn::Construct(PlugIn* instance, const ValueCell*)
{
    auto& f = *static_cast<ButterworthPlugIn*>(instance);
    f.operations = &kPlugInBaseOperations;
    f.kind = KindOfF(f.descriptor);
    StartMemberF(f, FilterKind(f.kind), f.values);
    // Nothing designed yet: the first active frame designs.
    f.design = {15000.0f, 0.0f, 0.0f};
    // State() computes its address from this offset, so it has to be set before the two calls
    // below.
    f.stateOffset = (uint32_t(sizeof(ButterworthPlugIn)) + 7u) & ~7u;
    std::memset(&f.State(), 0, sizeof(DirectFormState));
    DirectFormInit(f.system, f.outputChannels, f.State());
    return true;
}

uint32_t ButterworthPlugIn::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& f = *static_cast<ButterworthPlugIn*>(instance);
    const FilterKind kind = FilterKind(f.kind);
    const float rate = mixer->OutputRate();
    FilterInputs now = FilterDesignInputs(kind, f.values, rate);
    // Rounding before the comparison with design keeps fractional changes from causing work: 2.6
    // and 3.2 both give order 3. A value of 4.7 rounds to 5 and is then limited to 4.
    now.second = std::clamp(std::round(now.second), 1.0f, 4.0f);
    DirectFormState& state = f.State();
    if (FilterBypassed(kind, now, rate))
    {
        if (!FilterBypassed(kind, f.design, rate))
            ButterworthReset(state);
        f.design = now;
        return 1;
    }
    if (!(now == f.design))
    {
        ButterworthDesign(state, now.first, int32_t(now.second), rate,
                          kind == kLowPassButterworth ? kButterworthLowPass : kButterworthHighPass);
        f.design = now;
    }
    // This call gets the whole mixer rather than single channels, so there is no exchange of
    // buffers here as there is in Iir2Filter::Process.
    ButterworthProcess(state, *mixer);
    return 1;
}

PlugInDescriptor& Fir64Filter::LowPass()
{
    return g_lowPassFir;
}
PlugInDescriptor& Fir64Filter::HighPass()
{
    return g_highPassFir;
}
PlugInDescriptor& Fir64Filter::BandPass()
{
    return g_bandPassFir;
}

// The sample history lies behind the object and is sized for the output channels, 64 floats for
// each.
uint32_t Fir64Filter::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    return InstanceBytesF(sizeof(Fir64Filter), FirStateSize(plugInSpec->outputChannels, kFirHistory));
}

bool Fir64Filter::Construct(PlugIn* instance, const ValueCell*)
{
    auto& f = *static_cast<Fir64Filter*>(instance);
    f.operations = &kPlugInBaseOperations;
    f.kind = KindOfF(f.descriptor);
    StartMemberF(f, FilterKind(f.kind), f.values);
    std::memset(f.coefficients, 0, sizeof(f.coefficients));
    // Fills in the inputs from the defaults; the frequency part is then replaced by -1, which no
    // frequency of 0 or above can produce.
    f.design = FilterDesignInputs(FilterKind(f.kind), f.values, f.system->sampleRate > 0 ? f.system->sampleRate : 48000.0f);
    // Not designed yet, whatever the defaults say.
    f.design.first = -1.0f;
    // Must be set before State() is used, with the rounding that InstanceBytesF applies.
    f.stateOffset = (uint32_t(sizeof(Fir64Filter)) + 7u) & ~7u;
    FirInit(f.State(), f.outputChannels, kFirHistory);
    return true;
}

// Runs the same steps as the other two Process methods, with a linear-phase design. The 65 taps
// are symmetric, so the 33 stored coefficients are taps 0 to 32, and tap m above 32 equals tap 64
// - m.
uint32_t Fir64Filter::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& f = *static_cast<Fir64Filter*>(instance);
    const FilterKind kind = FilterKind(f.kind);
    const float rate = mixer->OutputRate();
    const FilterInputs now = FilterDesignInputs(kind, f.values, rate);
    if (FilterBypassed(kind, now, rate))
    {
        // Clears only on the change from filtering to bypass, so old samples do not sound when the
        // filter is switched back in.
        if (!FilterBypassed(kind, f.design, rate))
            f.State().ClearHistory();
        f.design = now;
        return 1;
    }
    if (!(now == f.design))
    {
        if (kind == kLowPassFir64)
            FirDesignLowPass(now.first, 64, 65, f.coefficients);
        else if (kind == kHighPassFir64)
            FirDesignHighPass(now.first, 64, 65, f.coefficients);
        else
            FirDesignBandPass(now.first, now.second, 64, 65, f.coefficients);
        f.design = now;
    }
    FirProcess(f.State(), *mixer, f.coefficients);
    return 1;
}
} // namespace ko::audio::core
