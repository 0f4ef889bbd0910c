/*
 * Implements two plug-ins that leave the samples untouched. VuMeter measures blocks into two rings
 * placed behind its own object and publishes RMS, peak and largest peak as attributes; its size
 * calculation and Construct must work out the same ring layout. Pause acts on its voice instead: a
 * posted command stores the wanted state and wakes a timer client, and Tick keeps sending requests
 * until the voice has settled, then puts the client to sleep. Meter resets travel through the
 * command buffer too.
 */
#include "audio/plugins/meter_pause.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/core/voice.h"

namespace ko::audio::core
{
namespace
{
// Speakers in attribute order within each group: front left, centre, front right, rear left,
// rear right, LFE, far rear left, far rear right.
enum Speaker : uint8_t
{
    kFL = 0,
    kC = 1,
    kFR = 2,
    kRL = 3,
    kRR = 4,
    kLfe = 5,
    kFRL = 6,
    kFRR = 7,
};
const uint8_t kMono[] = {kC};
const uint8_t kStereo[] = {kFL, kFR};
const uint8_t kQuad[] = {kFL, kFR, kRL, kRR};
const uint8_t kSix[] = {kFL, kC, kFR, kRL, kRR, kLfe};
// LFE is the last channel here, although it has speaker number 5. A seven-channel layout uses the
// first seven entries and so has no LFE.
const uint8_t kEight[] = {kFL, kC, kFR, kRL, kRR, kFRL, kFRR, kLfe};
// [kind][speaker]: RMS, peak, largest peak.
const uint8_t kAttributeOf[3][8] = {{0, 1, 2, 3, 4, 5, 18, 19}, {6, 7, 8, 9, 10, 11, 20, 21},
                                    {12, 13, 14, 15, 16, 17, 22, 23}};

constexpr ValueDesc kMeterOutput = MakeValueDesc(0x10101, 0.0, 0.0, 100000.0);
const ValueInfo kEfficiencyInfo = {"CONSTRUCTORPARAM_EFFICIENCY", "Efficiency", nullptr, 1.0, 100.0, nullptr};
const ValueInfo kWindowInfo = {"CONSTRUCTORPARAM_WINDOWSIZE", "Window Size", nullptr, 1.0, 1000.0, nullptr};
// Indexed by attribute number. The far rear speakers come after the other 18 entries, so an
// attribute cannot be computed as kind * 6 + speaker and is looked up in kAttributeOf: peak of far
// rear left is 20.
const ValueInfo kMeterInfos[VuMeter::kAttributeCount] = {
    {"ATTRIBUTE_GETRMS_FRONTLEFT", "RMS - Front Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETRMS_CENTER", "RMS - Center", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETRMS_FRONTRIGHT", "RMS - Front Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETRMS_REARLEFT", "RMS - Rear Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETRMS_REARRIGHT", "RMS - Rear Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETRMS_LFE", "RMS - LFE", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETPEAK_FRONTLEFT", "Peak - Front Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETPEAK_CENTER", "Peak - Center", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETPEAK_FRONTRIGHT", "Peak - Front Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETPEAK_REARLEFT", "Peak - Rear Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETPEAK_REARRIGHT", "Peak - Rear Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETPEAK_LFE", "Peak - LFE", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETLARGESTPEAK_FRONTLEFT", "Largest peak - Front Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETLARGESTPEAK_CENTER", "Largest peak - Center", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETLARGESTPEAK_FRONTRIGHT", "Largest peak - Front Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETLARGESTPEAK_REARLEFT", "Largest peak - Rear Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETLARGESTPEAK_REARRIGHT", "Largest peak - Rear Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETLARGESTPEAK_LFE", "Largest peak - LFE", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETRMS_FARREARLEFT", "rms - Far Rear Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETRMS_FARREARRIGHT", "rms - Far Rear Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETPEAK_FARREARLEFT", "peak - Far Rear Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETPEAK_FARREARRIGHT", "peak - Far Rear Right", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETLARGESTPEAK_FARREARLEFT", "largest peak - Far Rear Left", nullptr, 0.0, 1.0, nullptr},
    {"ATTRIBUTE_GETLARGESTPEAK_FARREARRIGHT", "largest peak - Far Rear Right", nullptr, 0.0, 1.0, nullptr},
};
const EventInfo kResetInfo = {"EVENT_RESET", nullptr, "Reset", nullptr};
// The two constructor parameters come first, so attribute n sits at index n + 2. The 2 in the
// descriptor's counts must agree with this.
ValueDesc g_meterValues[] = {
    Described(MakeValueDesc(0x100, 1.0, 1.0, 100.0), &kEfficiencyInfo),   // constructor: efficiency
    Described(MakeValueDesc(0x60100, 30.0, 1.0, 1000.0), &kWindowInfo),   // constructor: window, milliseconds
    Described(kMeterOutput, &kMeterInfos[0]),
    Described(kMeterOutput, &kMeterInfos[1]),
    Described(kMeterOutput, &kMeterInfos[2]),
    Described(kMeterOutput, &kMeterInfos[3]),
    Described(kMeterOutput, &kMeterInfos[4]),
    Described(kMeterOutput, &kMeterInfos[5]),
    Described(kMeterOutput, &kMeterInfos[6]),
    Described(kMeterOutput, &kMeterInfos[7]),
    Described(kMeterOutput, &kMeterInfos[8]),
    Described(kMeterOutput, &kMeterInfos[9]),
    Described(kMeterOutput, &kMeterInfos[10]),
    Described(kMeterOutput, &kMeterInfos[11]),
    Described(kMeterOutput, &kMeterInfos[12]),
    Described(kMeterOutput, &kMeterInfos[13]),
    Described(kMeterOutput, &kMeterInfos[14]),
    Described(kMeterOutput, &kMeterInfos[15]),
    Described(kMeterOutput, &kMeterInfos[16]),
    Described(kMeterOutput, &kMeterInfos[17]),
    Described(kMeterOutput, &kMeterInfos[18]),
    Described(kMeterOutput, &kMeterInfos[19]),
    Described(kMeterOutput, &kMeterInfos[20]),
    Described(kMeterOutput, &kMeterInfos[21]),
    Described(kMeterOutput, &kMeterInfos[22]),
    Described(kMeterOutput, &kMeterInfos[23]),
};
const EventDesc kMeterEvents[] = {{0, &kResetInfo}};
const int8_t kSameChannels[] = {kChannelsOpen, kChannelsSameOutput, kChannelsEnd, kChannelsEnd};
const ProcessTable kMeterProcess = {nullptr, nullptr, VuMeter::Process};
PlugInDescriptor g_meter = {"VuMeter", VuMeter::GetInstanceSize, VuMeter::Construct, &kMeterProcess,
                            kSameChannels, g_meterValues, kMeterEvents, nullptr, nullptr, PlugInId("VuM0"),
                            kKindEffect, 2, VuMeter::kAttributeCount, 1, 0, 0, 0};

const EnumValue kPauseControlValues[] = {{"PAUSECONTROL_UNPAUSED", "Unpaused", nullptr, 0},
                                         {"PAUSECONTROL_PAUSED", "Paused", nullptr, 1}};
const EnumDesc kPauseControlEnum = {"PauseControl", nullptr, 2, kPauseControlValues};
const ValueInfo kPauseControlInfo = {"ATTRIBUTE_SETPAUSECONTROL", "Pause control", nullptr, 0.0, 1.0,
                                     &kPauseControlEnum};
ValueDesc g_pauseValues[] = {Described(MakeValueDesc(0x0, 0.0, 0.0, 1.0), &kPauseControlInfo)};
const ProcessTable kPauseProcess = {nullptr, Pause::Pull, Pause::Process};
PlugInDescriptor g_pause = {"Pause", Pause::GetInstanceSize, Pause::Construct, &kPauseProcess, kSameChannels,
                            g_pauseValues, nullptr, nullptr, nullptr, PlugInId("Pau0"), kKindTimeControl, 0,
                            Pause::kParameterCount, 0, 0, 0, 0};

// An instance without a timer client, such as a meter, reports 0.
uint32_t TimerClientCost(PlugIn* instance)
{
    return instance->timerClient != nullptr ? instance->timerClient->cycles : 0u;
}
// The event queues the reset instead of clearing here, so the rings change when the command buffer
// runs.
void MeterEvent(PlugIn* instance, uint32_t event, ValueCell*)
{
    if (event == VuMeter::kEventReset)
        VuMeter::PostReset(static_cast<VuMeter*>(instance));
}
// The flag makes a second release harmless and skips removal for an instance whose registration
// failed.
void PauseRelease(PlugIn* instance)
{
    auto& p = *static_cast<Pause*>(instance);
    if (p.clientRegistered != 0)
    {
        p.system->RemoveTimerClient(&p.client);
        p.clientRegistered = 0;
        AddTimerClientSlot(&p, nullptr);
    }
}
const PlugInOperations kMeterOperations = {PlugInReleaseNothing, MeterEvent, TimerClientCost, PlugInDestroyBase};
const PlugInOperations kPauseOperations = {PauseRelease, PlugInEventNothing, TimerClientCost, PlugInDestroyBase};

constexpr float kFramesPerMsAt48k = 0.1875f; // 48 samples a millisecond over 256 a frame

// Returns the size of its record, as PauseHandler does for its own.
uint32_t ResetHandler(void* record)
{
    static_cast<VuMeter*>(static_cast<WordCommand*>(record)->word)->Reset();
    return sizeof(WordCommand);
}

// The padding keeps the size a multiple of 8: 8 + 8 + 4 + 4 = 24 bytes with 64-bit pointers, 16
// with 32-bit ones.
struct PauseCommand
{
    CommandHandler handler;
    Pause* pause;
    float value;
    uint32_t pad;
};
static_assert(sizeof(PauseCommand) % 8 == 0);

uint32_t PauseHandler(void* record)
{
    auto* command = static_cast<PauseCommand*>(record);
    Pause& p = *command->pause;
    p.SetParameter(Pause::kPauseControl, command->value);
    // A full pause is requested right here instead of at the next tick. Every other value,
    // including the 0 that resumes, is left to Tick.
    if (command->value == 1.0f && p.voice != nullptr)
    {
        p.voice->RequestPause(1);
        p.lastPauseState = p.voice->pauseState;
    }
    // Tick deactivates the client once the voice has settled, so a new value has to wake it.
    if (p.clientRegistered != 0)
        p.system->ActivateTimerClient(&p.client);
    return sizeof(PauseCommand);
}

// Gives the speaker of each channel in buffer order. Counts without a layout, such as 3 or 5,
// return null, and the meter then publishes nothing for them.
const uint8_t* SpeakersOf(uint32_t channels)
{
    switch (channels)
    {
    case 1:
        return kMono;
    case 2:
        return kStereo;
    case 4:
        return kQuad;
    case 6:
        return kSix;
    case 7:
    case 8:
        return kEight;
    default:
        return nullptr;
    }
}

uint32_t MeterChannels(const PlugInSpec* plugInSpec)
{
    return std::min<uint32_t>(plugInSpec != nullptr ? plugInSpec->outputChannels : 0u, VuMeter::kMaxChannels);
}
// The fallback equals the window default in g_meterValues, so an instance without cells behaves
// like one built with defaults.
float WindowOf(const ValueCell* cells)
{
    return cells != nullptr ? cells[VuMeter::kWindowParameter].AsFloat() : 30.0f;
}
// Offset of the first ring from the start of the instance, rounded up to 8 bytes; a size of 100
// would become 104.
uint16_t FixedPart()
{
    return uint16_t((sizeof(VuMeter) + 7u) & ~7u);
}
} // namespace

PlugInDescriptor& VuMeter::Descriptor()
{
    return g_meter;
}

// Converts the window to blocks of 256 samples at 48000 Hz: 30 ms * 0.1875 = 5.625, rounded to 6.
// At least one block is kept, so a ring is never empty for a meter with channels.
uint32_t VuMeter::RingLength(float windowMs)
{
    return uint32_t(std::max(1l, std::lround(windowMs * kFramesPerMsAt48k)));
}

// The same conversion at the actual rate: 30 ms at 32000 Hz is 0.125 * 30 = 3.75, rounded to 4
// blocks.
int32_t VuMeter::WindowFrames(float rate, float windowMs)
{
    return int32_t(std::max(1l, std::lround(rate / 256000.0f * windowMs)));
}

// Finds the attribute for a channel and kind (0 RMS, 1 peak, 2 largest peak), or -1 if there is
// none. For six channels, channel 5 is LFE, speaker 5, so its peak is attribute 11.
int32_t VuMeter::AttributeFor(uint32_t channels, uint32_t c, uint32_t kind)
{
    const uint8_t* speakers = SpeakersOf(channels);
    if (speakers == nullptr || c >= std::min<uint32_t>(channels, kMaxChannels) || kind > 2 || (channels == 7 && c == 7))
        return -1;
    return kAttributeOf[kind][speakers[c]];
}

uint32_t VuMeter::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    // Bytes of one ring, rounded up to 8. A 25 ms mono meter needs 5 floats, 20 bytes, and takes
    // 24. Construct repeats this sum for its offsets, so a change here must be made there as well,
    // or the second ring would run past the allocation.
    const uint32_t ring = (RingLength(WindowOf(plugInSpec ? plugInSpec->constructorCells : nullptr)) * MeterChannels(plugInSpec) * 4u +
                           7u) & ~7u;
    return FixedPart() + 2u * ring;
}

bool VuMeter::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& m = *static_cast<VuMeter*>(instance);
    m.operations = &kMeterOperations;
    m.attributes = m.values;
    const float e = constructorCells != nullptr ? constructorCells[kEfficiencyParameter].AsFloat() : 1.0f;
    // An efficiency of 100 or more turns the meter off. Below that, n means one measured block in
    // every n.
    m.efficiency = e < 100.0f ? int32_t(std::lround(e)) : kOff;
    m.windowMs = WindowOf(constructorCells);
    m.channels = uint8_t(std::min<uint32_t>(m.outputChannels, kMaxChannels));
    m.ringLength = uint16_t(RingLength(m.windowMs));
    const uint32_t ring = (uint32_t(m.ringLength) * m.channels * 4u + 7u) & ~7u;
    m.meanSquareRing = FixedPart();
    // The offsets are 16-bit. At the table's maximum of 1000 ms, a ring is 188 blocks * 8 channels
    // * 4 bytes = 6016 bytes, which fits.
    m.peakRing = uint16_t(FixedPart() + ring);
    m.rateSeen = m.system->sampleRate;
    // The window never passes the ring, which is sized for 48000 Hz.
    m.windowFrames = std::min<int32_t>(WindowFrames(m.rateSeen, m.windowMs), m.ringLength);
    // Starting at the full count makes the very first block a measured one.
    m.skipCounter = m.efficiency;
    // Must follow the ring setup above, because Reset clears both rings by their length and
    // channel count.
    m.Reset();
    if (m.efficiency != kOff)
        SetTail(&m, float(m.windowFrames) * float(m.efficiency) * 256.0f);
    return true;
}

// Clears the published values, sums, peaks and rings but keeps the window and the skip counter.
// Nothing else in the meter lowers a largest peak, so that value holds until a reset.
void VuMeter::Reset()
{
    std::fill(values, values + kAttributeCount, ValueCell::FromFloat(0.0f));
    std::fill(accumulators, accumulators + kMaxChannels, 0.0f);
    std::fill(running, running + kMaxChannels, 0.0f);
    std::fill(lastPeaks, lastPeaks + kMaxChannels, 0.0f);
    std::fill(largestPeaks, largestPeaks + kMaxChannels, 0.0f);
    std::fill(MeanSquares(), MeanSquares() + ringLength * channels, 0.0f);
    std::fill(Peaks(), Peaks() + ringLength * channels, 0.0f);
    ringPosition = 0;
}

uint32_t VuMeter::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& m = *static_cast<VuMeter*>(instance);
    if (m.efficiency == kOff)
        return 1;
    // With efficiency 3 the counter is set to 1 after a measured block, passes 2 and 3 on two
    // skipped blocks, and the next block is measured. The attributes keep their values in between.
    if (m.skipCounter < m.efficiency)
    {
        ++m.skipCounter;
        return 1;
    }
    const float rate = mixer->OutputRate();
    if (rate != m.rateSeen)
    {
        m.rateSeen = rate;
        // At 96000 Hz a 30 ms window would need 11 blocks, but the ring has 6, so the window
        // covers less time there.
        m.windowFrames = std::min<int32_t>(WindowFrames(rate, m.windowMs), m.ringLength);
        std::fill(m.MeanSquares(), m.MeanSquares() + m.ringLength * m.channels, 0.0f);
        std::fill(m.Peaks(), m.Peaks() + m.ringLength * m.channels, 0.0f);
        m.ringPosition = 0;
    }
    m.skipCounter = 1;
    const uint32_t pos = m.ringPosition;
    for (uint32_t c = 0; c < m.channels; ++c)
    {
        const float* x = mixer->input->Channel(c);
        float peak = 0.0f;
        double sum = 0.0;
        for (uint32_t i = 0; i < kMixBlockFrames; ++i)
        {
            peak = std::max(peak, std::fabs(x[i]));
            sum += double(x[i]) * double(x[i]);
        }
        // Dividing by the window length here makes the plain sum over the window its mean. A
        // constant 0.5 gives 0.25 / 6 for each block; six of them add up to 0.25, whose root is
        // 0.5.
        const float ms = float(sum / 256.0 / double(m.windowFrames));
        // Each channel owns a stretch of ringLength entries, even when the window uses fewer.
        float* msRing = m.MeanSquares() + c * m.ringLength;
        // Adds the new block and drops the one leaving the window, so the old entry must be read
        // before it is overwritten below. The lower bound of 0 stops rounding errors from giving
        // the square root a negative number.
        m.running[c] = std::max(0.0f, m.running[c] + ms - msRing[pos]);
        m.accumulators[c] += ms;
        m.lastPeaks[c] = peak;
        m.largestPeaks[c] = std::max(m.largestPeaks[c], peak);
        msRing[pos] = ms;
        m.Peaks()[c * m.ringLength + pos] = peak;
    }
    if (int32_t(pos) >= m.windowFrames - 1)
    {
        // A fresh sum every window keeps the running value from drifting.
        for (uint32_t c = 0; c < m.channels; ++c)
        {
            // At the end of the window the accumulator holds the sum of the blocks added since the
            // position was last 0, so it can replace the running value.
            m.running[c] = m.accumulators[c];
            m.accumulators[c] = 0.0f;
        }
        m.ringPosition = 0;
    }
    else
    {
        m.ringPosition = uint16_t(pos + 1);
    }
    for (uint32_t c = 0; c < m.channels; ++c)
    {
        const int32_t rms = AttributeFor(m.channels, c, 0);
        // Layouts without speakers are still measured, but nothing is published. The speaker check
        // does not depend on the kind, so a valid RMS attribute means the two lookups below are
        // valid too.
        if (rms < 0)
            continue;
        m.SetParameter(uint32_t(rms), std::sqrt(m.running[c]));
        m.SetParameter(uint32_t(AttributeFor(m.channels, c, 1)), m.lastPeaks[c]);
        m.SetParameter(uint32_t(AttributeFor(m.channels, c, 2)), m.largestPeaks[c]);
    }
    return 1;
}

// Returns false if the command could not be appended; the meter then stays as it is.
bool VuMeter::PostReset(VuMeter* meter)
{
    return meter->system->commandBuffer.AppendWord(ResetHandler, meter) != nullptr;
}

PlugInDescriptor& Pause::Descriptor()
{
    return g_pause;
}

uint32_t Pause::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(Pause)) + 7u) & ~7u;
}

bool Pause::Construct(PlugIn* instance, const ValueCell*)
{
    auto& p = *static_cast<Pause*>(instance);
    p.operations = &kPauseOperations;
    p.attributes = p.values;
    CopyParameterDefaults(*p.descriptor, p.values);
    // Begins the client's lifetime inside the instance before its address is handed to the system.
    new (&p.client) TimerClient;
    p.lastPauseState = kPauseStatePlaying;
    p.clientRegistered = 0;
    // A true result means failure. clientRegistered is still 0 at this point, so a release would
    // not try to remove the client.
    if (p.system->AddTimerClient(&p.client, Tick, &p, "Pause", 0, 0))
        return false;
    p.clientRegistered = 1;
    AddTimerClientSlot(&p, &p.client);
    return true;
}

// Asks for exactly as many frames as it must deliver, so the plug-in itself never changes the
// playback rate.
int32_t Pause::Pull(PlugIn*, mixer::Mixer*, uint8_t, int32_t frames)
{
    return frames;
}

uint32_t Pause::Process(PlugIn*, mixer::Mixer*, uint8_t)
{
    return 1;
}

// Returns false if the command buffer has no room, in which case neither the parameter nor the
// voice changes.
bool Pause::PostSetPauseControl(Pause* pause, float value)
{
    auto* command = pause->system->commandBuffer.Append<PauseCommand>();
    if (command == nullptr)
        return false;
    *command = {PauseHandler, pause, value, 0};
    return true;
}

// Compares the wanted state with the state recorded after the last request and asks again while
// they differ. A fade spans several ticks, so the client stays active until playing or paused has
// been recorded.
void Pause::Tick(void* context, float)
{
    auto& p = *static_cast<Pause*>(context);
    Voice* v = p.voice;
    // Without a running voice the client is left active, so a later tick can try again.
    if (v == nullptr || v->state == kVoiceStopped)
        return;
    const float control = p.Parameter(kPauseControl);
    // Only exact 0 and 1 can count as settled. A value such as 0.5 takes the pausing branch below
    // and keeps the client ticking.
    if ((control == 0.0f && p.lastPauseState == kPauseStatePlaying) ||
        (control == 1.0f && p.lastPauseState == kPauseStatePaused))
    {
        p.system->DeactivateTimerClient(&p.client);
        return;
    }
    if (control <= 0.0f)
        v->RequestPause(v->pauseState == kPauseStateFadingIn ? 2 : 3);
    else
        v->RequestPause(v->pauseState == kPauseStateFadingOut ? 0 : 1);
    // Read after the request, so the settled check in the next tick sees what the request led to.
    p.lastPauseState = v->pauseState;
}
} // namespace ko::audio::core
