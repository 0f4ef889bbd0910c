/*
 * Turns one input channel into positioned speaker output with a direct path and a number of
 * delayed indirect paths. The input goes into a ring; each path slot reads it at a gliding delay,
 * filters it and adds it to the outputs with ramped gains. Settings arrive as records: OnEvent
 * queues a command, ReceiveRecord copies the record into a small queue, and Pan3dRenderFrame
 * applies one per update period. Sound starts once two records are there, and needs two again
 * after the queue ran dry. Each path has two slots, so an old setting can fade out under a new
 * one.
 */
#include "audio/plugins/pan3d.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/core/command_buffer.h"
#include "audio/core/voice.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
const char* const kPan3dTexts[] = {
    "The Pan3D PlugIn allows for spatializing a mono signal over stereo, quad, 5.1 , or 7.1 channel configurations.",
    "The Pan3D PlugIn consists of an interpolating multi-tap delay line, several filters, and Vector Base Amplitude "
    "Panners (VBAP) for direct and indirect path types.",
    nullptr};
// g_pan3dValues points at these entries by number. The ranges here are separate from the ones in
// that table: the maximum delay has 0 to 2 here and 0 to 10 there, and Construct clamps to 10.
const ValueInfo kPan3dInfos[] = {
    {"CONSTRUCTORPARAM_MAXDELAY", "Maximum delay length", nullptr, 0.0, 2.0, nullptr},
    {"CONSTRUCTORPARAM_MAXINDIRECTPATHS", "Maximum indirect paths (i.e. reflected or diffracted paths)", nullptr, 0.0,
     32.0, nullptr},
    {"CONSTRUCTORPARAM_FRONTANGLE", "Front angle", nullptr, 22.0, 90.0, nullptr},
    {"CONSTRUCTORPARAM_REARANGLE", "Rear angle", nullptr, 90.0, 135.0, nullptr},
    {"CONSTRUCTORPARAM_FARREARANGLE", "Far Rear angle", nullptr, 135.0, 180.0, nullptr},
    {"ATTRIBUTE_SETMASTERLEVEL", "Master level", "This attribute controls the output level of all channels.", 0.0, 1.0,
     nullptr},
    {"APPLYDSPSETTINGSPARAM_DSPSETTINGS", "Pointer to DSP Settings", nullptr, 0.0, 0.0, nullptr},
};
const EventInfo kPan3dEventInfos[] = {
    {"EVENT_APPLYDSPSETTINGS", "ApplyDspSettingsParam", "Apply DSP Settings",
     "This event results in the DSPSettings object location being passed to Pan3D. The object is also copied to "
     "local memory owned by Pan3D."},
    {"EVENT_STOP", nullptr, "Stop Pan3D", nullptr},
};
// Constructor values come first, then the one attribute, then the argument of the apply event, in
// line with the counts in g_pan3d.
ValueDesc g_pan3dValues[] = {
    Described(MakeValueDesc(0x50100, 0.2, 0.0, 10.0), &kPan3dInfos[0]),
    Described(MakeValueDesc(0x100, 0.0, 0.0, 32.0), &kPan3dInfos[1]),
    Described(MakeValueDesc(0x90100, 30.0, 1.0, 90.0), &kPan3dInfos[2]),
    Described(MakeValueDesc(0x90100, 110.0, 90.0, 180.0), &kPan3dInfos[3]),
    Described(MakeValueDesc(0x90100, 150.0, 90.0, 180.0), &kPan3dInfos[4]),
    Described(MakeValueDesc(0x10100, 1.0, -100000.0, 100000.0), &kPan3dInfos[5]),
    Described(MakeValueDesc(0x400, 0.0, 0.0, 0.0), &kPan3dInfos[6]),
};
const EventDesc kPan3dEvents[] = {{1, &kPan3dEventInfos[0]}, {0, &kPan3dEventInfos[1]}};
const int8_t kPan3dChannels[] = {1, 2, 1, 4, kChannelsEnd, kChannelsEnd};
const ProcessTable kPan3dProcess = {nullptr, nullptr, Pan3D::Process};
PlugInDescriptor g_pan3d = {"Pan3D", Pan3D::GetInstanceSize, Pan3D::Construct, &kPan3dProcess, kPan3dChannels,
                            g_pan3dValues, kPan3dEvents, kPan3dTexts, nullptr, PlugInId("Pn30"), kKindEffect,
                            Pan3D::kConstructorCount, 1, 2, 0, 0, 0};
const PlugInOperations kPan3dOperations = {Pan3D::OnRelease, Pan3D::OnEvent, PlugInQueryZero, PlugInDestroyBase};
constexpr const char* kPan3dBlockTag = "ko::audio::core::Pan3D::Delay line, internal buffer and DSPSettingsLocal";
constexpr float kPan3dPi = 3.14159265358979f;

// Shared by the whole process and read by Construct only when it gets no cells, so a change
// reaches just the panners built afterwards.
struct Pan3dDefaultAngles
{
    float front = 30.0f, rear = 110.0f, farRear = 150.0f;
};
Pan3dDefaultAngles g_pan3dAngles;

// Holds a pointer, not a copy: the caller's record has to stay alive and unchanged until the
// command runs and ReceiveRecord copies it.
struct Pan3dApplyRecord
{
    CommandHandler handler;
    Pan3D* pan;
    const Pan3D::DSPSettings* record;
};
struct Pan3dStopRecord
{
    CommandHandler handler;
    Pan3D* pan;
};

uint32_t Pan3dApplyCommand(void* record)
{
    auto* command = static_cast<Pan3dApplyRecord*>(record);
    command->pan->ReceiveRecord(*command->record);
    return uint32_t(sizeof(Pan3dApplyRecord));
}
uint32_t Pan3dStopCommand(void* record)
{
    static_cast<Pan3dStopRecord*>(record)->pan->StopAll();
    return uint32_t(sizeof(Pan3dStopRecord));
}

// Rounds up to a multiple of 16: 20 becomes 35 & ~15 = 32, and 32 stays 32.
uint32_t Pan3dAlign16(uint32_t bytes)
{
    return (bytes + 15u) & ~15u;
}

void Pan3dResetSlot(Pan3D::PathSlot& slot)
{
    std::memset(&slot, 0, sizeof slot);
}

// Fading out: every output with gain fades to 0 over 64 samples; the delay holds.
void Pan3dFadeOutSlot(Pan3D::PathSlot& slot, uint32_t outputs)
{
    // An idle slot has nothing to fade, and a fading one keeps the ramp it is on; starting that
    // again would stretch the fade.
    if (slot.state != Pan3D::kSlotActive)
        return;
    for (uint32_t o = 0; o < outputs; ++o)
    {
        if (slot.gain[o] > 0.0f)
        {
            slot.outputState[o] = Pan3D::kOutputFading;
            // A gain of 0.5 falls by 0.5 / 64 = 0.0078125 a sample.
            slot.gainStep[o] = -slot.gain[o] / float(Pan3D::kJumpFrames);
        }
        else
        {
            slot.outputState[o] = Pan3D::kOutputSilent;
            slot.gainStep[o] = 0.0f;
        }
    }
    slot.gainRampLeft = Pan3D::kJumpFrames;
    slot.delayChange = 0.0f;
    slot.delayRampLeft = 0;
    slot.targetDelay = slot.currentDelay;
    slot.state = Pan3D::kSlotFading;
}

// The delay and gain ramps and the filter of one path towards the values of a record.
void Pan3dAimSlot(Pan3D& p, Pan3D::PathSlot& slot, const Pan3D::PathSettings& path, float distance, float centreLevel,
             float targetDelay, bool jump)
{
    // Keeps the cutoff below half the sample rate, where the tangent in Pan3DDesignLowPass runs
    // away: at 48000 Hz the limit is 23760. A negative cutoff, or one that is no number, becomes
    // 0.
    const float limit = 0.99f * 0.5f * p.rate;
    const float cutoff = path.cutoff > limit ? limit : (path.cutoff > 0.0f ? path.cutoff : 0.0f);
    // The countdown can be 0 for a very short update period, and period is a divisor below.
    const int32_t period = std::max(p.countdown, 1);
    // A slot that was idle has no delay to glide from: it starts where it is aimed.
    const bool fresh = jump || slot.state == Pan3D::kSlotIdle;
    slot.targetDelay = targetDelay;
    if (!fresh)
    {
        // The clamp keeps the read step in Pan3dRenderSlot between 0.01 and 1.99, so a glide does
        // not read the ring backwards. A clamped glide ends short of its target: from 1000 to 3000
        // over 800 samples would need 2.5 a sample, gets 0.99 and stops at 1792. The next record
        // goes on from there.
        slot.delayChange = std::clamp((targetDelay - slot.currentDelay) / float(period), -0.99f, 0.99f);
        slot.delayRampLeft = period;
    }
    else
    {
        const float r = path.jumpRate;
        // Starts off target so that the glide arrives at the end of the period: with target 1000,
        // period 800 and rate 0.25 it starts at 800. If that start is outside the allowed delays,
        // the delay holds at the target instead.
        const float start = targetDelay - float(period) * r;
        if (jump && r != 0.0f && start >= float(Pan3D::kMinDelaySamples) && start <= float(p.maxDelaySamples))
        {
            slot.currentDelay = start;
            slot.delayChange = r;
            slot.delayRampLeft = period;
        }
        else
        {
            slot.currentDelay = targetDelay;
            slot.delayChange = 0.0f;
            slot.delayRampLeft = Pan3D::kJumpFrames;
        }
        // The slot may still carry gains and filter history from an earlier use.
        for (float& g : slot.gain)
            g = 0.0f;
        slot.lowPass = BiquadState{};
    }
    const float normalised = cutoff * p.inverseRate;
    Pan3DDesignLowPass(slot.lowPassCoefficients, normalised);
    // With a cutoff of 0 the targets stay 0: the path ramps to silence with its last filter, but
    // its slot stays active and its delay goes on gliding.
    float targets[8] = {};
    if (normalised > 0.0f)
    {
        PanPoint point;
        PlacePoint(point, path.direction, distance);
        ComputePointGains(p.geometry, point, path.gain * p.Parameter(0), centreLevel, 1.0f, targets);
    }
    // A jump rises as fast as Pan3dFadeOutSlot lets the replaced slot fall. Otherwise the ramp
    // fills the period and ends when the next record is due.
    const int32_t length = jump ? Pan3D::kJumpFrames : period;
    slot.gainRampLeft = length;
    for (uint32_t o = 0; o < p.positioned; ++o)
    {
        const float step = (targets[o] - slot.gain[o]) / float(length);
        if (targets[o] > 0.0f)
        {
            slot.outputState[o] = Pan3D::kOutputActive;
            slot.gainStep[o] = step;
        }
        else if (slot.outputState[o] != Pan3D::kOutputSilent)
        {
            // An output that still sounds has to ramp down first; Pan3dRenderSlot marks it silent
            // when the ramp ends.
            slot.outputState[o] = Pan3D::kOutputFading;
            slot.gainStep[o] = step;
        }
        else
        {
            slot.gainStep[o] = 0.0f;
            slot.gain[o] = 0.0f;
        }
    }
    slot.state = Pan3D::kSlotActive;
}

// Takes the record at the read index and aims all paths at it. An entry has to be waiting:
// Pan3dRenderFrame either tests entryFull or is in a state that two records have led to.
void Pan3dApplyEntry(Pan3D& p)
{
    if (p.rate != p.reciprocalRate)
    {
        p.inverseRate = 1.0f / p.rate;
        p.reciprocalRate = p.rate;
    }
    const uint8_t r = p.readIndex;
    const Pan3D::DSPSettings& record = p.settings[p.entryReadSlot[r]];
    // Has to come before any slot is aimed, because Pan3dAimSlot takes its ramp lengths from the
    // countdown.
    p.countdown = Pan3DCountdown(Pan3DUpdatePeriod(record.updatePeriod, p.rate), p.remainder);

    const Pan3D::PathSettings& direct = record.direct;
    const bool directJump = (direct.flags & Pan3D::kPathJump) != 0;
    const bool directEnabled = (direct.flags & Pan3D::kPathEnabled) != 0;
    // Both cases give up the current slot, which fades out at the delay it has. A jump then aims
    // the other slot, while a plain update goes on with the same one.
    if (directJump || !directEnabled)
    {
        Pan3dFadeOutSlot(p.directSlots[p.currentDirect], p.positioned);
        p.currentDirect ^= 1u;
    }
    Pan3D::DirectSlot& d = p.directSlots[p.currentDirect];
    if (directEnabled)
    {
        // Pan3dAimSlot sees only the PathSlot part and clears the low-pass history, so the shelf
        // history is cleared here.
        if (directJump)
            d.shelf = BiquadState{};
        Pan3DDesignShelf(d.shelfCoefficients, p.rate, record.proximityGain);
        Pan3dAimSlot(p, d, direct, direct.distance, record.centreLevel, p.DelaySamples(direct.delay), directJump);
    }
    const float directDelay = d.targetDelay;
    uint8_t* selectors = p.Selectors();
    for (uint32_t k = 0; k < p.maxIndirect; ++k)
    {
        const Pan3D::PathSettings& path = record.indirect[k];
        const bool jump = (path.flags & Pan3D::kPathJump) != 0;
        const bool enabled = (path.flags & Pan3D::kPathEnabled) != 0;
        if (jump || !enabled)
        {
            // Each path owns two neighbouring slots and its selector picks one: path 3 uses slots
            // 6 and 7.
            Pan3dFadeOutSlot(p.indirectSlots[2 * k + selectors[k]], p.positioned);
            selectors[k] ^= 1u;
        }
        if (!enabled)
            continue;
        // Records older than version 4 are placed at distance 1, whatever their distance field
        // holds.
        const float distance = record.version >= 4 ? path.distance : 1.0f;
        // Raises a shorter indirect delay to the direct one: 300 samples against a direct 480
        // becomes 480.
        const float delay = std::max(p.DelaySamples(path.delay), directDelay);
        Pan3dAimSlot(p, p.indirectSlots[2 * k + selectors[k]], path, distance, record.centreLevel, delay, jump);
    }

    if (p.overrun != 0)
    {
        // After an overrun this entry also has a newer record, in another settings slot. The entry
        // stays full and now points at that record, which is read one turn of the queue later.
        p.entryReadSlot[r] = p.entrySlot[r];
        p.overrun = 0;
    }
    else
    {
        p.entryFull[r] = 0;
    }
    p.readIndex = uint8_t((r + 1) % Pan3D::kRingEntries);
}

// n samples of one slot into the outputs from frame offset o.
void Pan3dRenderSlot(Pan3D& p, Pan3D::PathSlot& slot, bool direct, mixer::Mixer* mixer, uint32_t o, uint32_t n)
{
    float* samples = p.scratch;
    const int64_t ringFixed = int64_t(p.ringSize) << 16;
    uint32_t done = 0;
    while (done < n)
    {
        // A piece ends where the delay ramp ends, so the read step is constant in the loop below.
        uint32_t piece = n - done;
        if (slot.delayRampLeft > 0)
            piece = std::min<uint32_t>(piece, uint32_t(slot.delayRampLeft));
        const float change = slot.delayRampLeft > 0 ? slot.delayChange : 0.0f;
        // writePosition is still the first frame of this block, as Process moves it on after
        // rendering. With writePosition 1024, o + done = 64 and a delay of 100.5, reading starts
        // at 987.5.
        const double start = double(p.writePosition) + double(o + done) - double(slot.currentDelay);
        // Fixed point with 16 fraction bits, in 64 bits because a ring of 65536 samples or more
        // would not fit in 32. The remainder of a negative position is negative too, hence the
        // correction after it.
        int64_t position = int64_t(std::floor(start * 65536.0));
        position %= ringFixed;
        if (position < 0)
            position += ringFixed;
        // A growing delay reads more slowly than the input is written: a change of 0.25 gives a
        // step of 0.75 samples.
        const int64_t step = int64_t(std::lround((1.0f - change) * 65536.0f));
        for (uint32_t k = 0; k < piece; ++k)
        {
            const uint32_t index = uint32_t(position >> 16);
            const uint32_t next = index + 1 == p.ringSize ? 0 : index + 1;
            const float fraction = float(position & 0xFFFF) * (1.0f / 65536.0f);
            samples[done + k] = p.ring[index] + (p.ring[next] - p.ring[index]) * fraction;
            position += step;
            if (position >= ringFixed)
                position -= ringFixed;
        }
        BiquadProcess(slot.lowPass, samples + done, samples + done, slot.lowPassCoefficients, piece);
        // Keeps the delay in line with what was read, so the next piece or call goes on from the
        // same place.
        slot.currentDelay += float(piece) * change;
        if (slot.delayRampLeft > 0)
            slot.delayRampLeft -= int32_t(piece);
        done += piece;
    }
    if (direct)
    {
        auto& d = static_cast<Pan3D::DirectSlot&>(slot);
        BiquadProcess(d.shelf, samples, samples, d.shelfCoefficients, n);
    }
    // Gains need a pass of their own, since their ramp can end at another sample than the delay
    // ramp.
    done = 0;
    while (done < n)
    {
        uint32_t piece = n - done;
        if (slot.gainRampLeft > 0)
            piece = std::min<uint32_t>(piece, uint32_t(slot.gainRampLeft));
        for (uint32_t c = 0; c < p.positioned; ++c)
        {
            if (slot.outputState[c] == Pan3D::kOutputSilent)
                continue;
            float* out = mixer->output->Channel(c) + o + done;
            float g = slot.gain[c];
            const float step = slot.gainRampLeft > 0 ? slot.gainStep[c] : 0.0f;
            for (uint32_t k = 0; k < piece; ++k)
            {
                out[k] += samples[done + k] * g;
                g += step;
            }
            slot.gain[c] = g;
        }
        done += piece;
        if (slot.gainRampLeft > 0)
        {
            slot.gainRampLeft -= int32_t(piece);
            if (slot.gainRampLeft <= 0)
            {
                for (uint32_t c = 0; c < p.positioned; ++c)
                {
                    slot.gainStep[c] = 0.0f;
                    // Sets an exact 0 in place of what rounding left after the repeated steps. The
                    // output is then skipped until a record aims at it again.
                    if (slot.outputState[c] == Pan3D::kOutputFading || slot.state == Pan3D::kSlotFading)
                    {
                        slot.gain[c] = 0.0f;
                        slot.outputState[c] = Pan3D::kOutputSilent;
                    }
                }
                // From here the slot can be taken by a new setting; it adds nothing to the rest of
                // this run.
                if (slot.state == Pan3D::kSlotFading)
                {
                    slot.state = Pan3D::kSlotIdle;
                    return;
                }
            }
        }
    }
}

void Pan3dResetAllSlots(Pan3D& p)
{
    // Pan3dResetSlot would clear just the PathSlot part and leave the shelf of a direct slot as it
    // was.
    for (uint32_t s = 0; s < 2; ++s)
        std::memset(&p.directSlots[s], 0, sizeof(Pan3D::DirectSlot));
    for (uint32_t s = 0; s < 2 * p.maxIndirect; ++s)
        Pan3dResetSlot(p.indirectSlots[s]);
    std::memset(p.Selectors(), 0, 2 * p.maxIndirect);
    p.currentDirect = 0;
}

void Pan3dEmptyRing(Pan3D& p)
{
    for (uint8_t e = 0; e < Pan3D::kRingEntries; ++e)
    {
        p.entrySlot[e] = e;
        p.entryReadSlot[e] = e;
        p.entryFull[e] = 0;
    }
    p.writeIndex = p.readIndex = 0;
    p.overrun = 0;
}

void Pan3dRenderFrame(Pan3D& p, mixer::Mixer* mixer)
{
    // The slots add to the outputs, so these have to start at 0.
    for (uint32_t c = 0; c < p.positioned; ++c)
        std::fill_n(mixer->output->Channel(c), kMixBlockFrames, 0.0f);
    uint32_t offset = 0;
    while (offset < kMixBlockFrames)
    {
        const uint32_t left = kMixBlockFrames - offset;
        bool updated = false;
        // The block is cut wherever the countdown runs out. With 96 left, 96 samples are rendered
        // with the old aims, then the next record is applied and rendering goes on in the same
        // block.
        if (p.countdown < 1)
        {
            switch (p.renderState)
            {
            case Pan3D::kRunning:
                if (p.entryFull[p.readIndex] != 0)
                {
                    Pan3dApplyEntry(p);
                    updated = true;
                }
                else
                {
                    // Out of records: the slots go on with their last delays and gains until two
                    // new records are there, so that one is in reserve when rendering picks up
                    // again.
                    p.renderState = Pan3D::kStarved;
                }
                break;
            case Pan3D::kTwoRecords:
            case Pan3D::kStarvedTwo:
                Pan3dApplyEntry(p);
                p.renderState = Pan3D::kRunning;
                updated = true;
                break;
            default: break;
            }
            // Nothing was applied, so render to the end of the block and look again in the next
            // one.
            if (!updated)
                p.countdown = int32_t(left);
        }
        // At least one sample a turn, or an update period of 0 would keep the loop from moving on.
        const uint32_t run = std::min<uint32_t>(uint32_t(std::max(p.countdown, 1)), left);
        for (uint32_t s = 0; s < 2; ++s)
            if (p.directSlots[s].state != Pan3D::kSlotIdle)
                Pan3dRenderSlot(p, p.directSlots[s], true, mixer, offset, run);
        for (uint32_t s = 0; s < 2 * p.maxIndirect; ++s)
            if (p.indirectSlots[s].state != Pan3D::kSlotIdle)
                Pan3dRenderSlot(p, p.indirectSlots[s], false, mixer, offset, run);
        p.countdown -= int32_t(run);
        offset += run;
    }
}
} // namespace

int32_t Pan3DUpdatePeriod(float seconds, float rate)
{
    const float samples = seconds * rate + 0.5f;
    // Written as a negated test so that a period that is no number also gives 0. The cap below
    // keeps the conversion within int32_t.
    if (!(samples > 0.0f))
        return 0;
    return int32_t(std::nearbyint(std::min(samples, 1.0e8f)));
}

// Rounds the period to a multiple of 16 and carries the difference on, so the average stays right.
// A period of 735 gives 736 and a remainder of -1; eight such steps bring it to -8, and the ninth
// gives 720 and a remainder of 7. For periods of 0 or more the remainder stays within -8 to 7.
int32_t Pan3DCountdown(int32_t period, int32_t& remainder)
{
    const int32_t countdown = (remainder + period + 8) / 16 * 16;
    remainder = remainder + period - countdown;
    return countdown;
}

// A second-order low-pass with a gain of 1 at 0 Hz; the cutoff is a fraction of the sample rate
// and has to be below 0.5. At 0.25, k is 1, so n is 0.293, b0 and b2 are 0.293, b1 is 0.586 and a1
// is 0. A cutoff of 0 leaves the coefficients alone, which lets a path fade with its old filter.
void Pan3DDesignLowPass(BiquadCoefficients& c, float normalisedCutoff)
{
    if (normalisedCutoff <= 0.0f)
        return;
    const float k = std::tan(kPan3dPi * std::max(normalisedCutoff, 0.001f));
    const float k2 = k * k;
    const float n = 1.0f / (1.0f + 1.414f * k + k2);
    c.b0 = k2 * n;
    c.b2 = k2 * n;
    c.b1 = 2.0f * k2 * n;
    c.a1 = 2.0f * (k2 - 1.0f) * n;
    c.a2 = (1.0f - 1.414f * k + k2) * n;
}

void Pan3DDesignShelf(BiquadCoefficients& c, float rate, float gain)
{
    if (gain > 1.001f)
    {
        // A low shelf with its corner at 1000 Hz: the coefficients add up to the given gain at 0
        // Hz and to 1 at half the sample rate.
        const float k = std::tan(kPan3dPi * (1000.0f / rate));
        const float k2 = k * k;
        const float root = std::sqrt(2.0f * gain);
        const float n = 1.0f / (1.0f + 1.414f * k + k2);
        c.b0 = (1.0f + root * k + gain * k2) * n;
        c.b1 = 2.0f * (gain * k2 - 1.0f) * n;
        c.b2 = (1.0f - root * k + gain * k2) * n;
        c.a1 = 2.0f * (k2 - 1.0f) * n;
        c.a2 = (1.0f - 1.414f * k + k2) * n;
    }
    else
    {
        c = BiquadCoefficients{0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    }
}

PlugInDescriptor& Pan3D::Descriptor()
{
    return g_pan3d;
}

uint32_t Pan3D::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    uint32_t paths = kMaxIndirectPaths;
    // Construct rounds and clamps the path cell in the same way. The two have to stay alike, since
    // maxIndirect must fit the two bytes per path reserved here.
    if (plugInSpec != nullptr && plugInSpec->constructorCells != nullptr)
        paths = uint32_t(std::clamp(std::lround(plugInSpec->constructorCells[kMaxIndirect].AsFloat()), 0L,
                                    long(kMaxIndirectPaths)));
    return (uint32_t(sizeof(Pan3D)) + 2u * paths + 7u) & ~7u;
}

bool Pan3D::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& p = *static_cast<Pan3D*>(instance);
    p.operations = &kPan3dOperations;
    p.attributes = p.values;
    CopyParameterDefaults(*p.descriptor, p.values);
    // Without constructor cells a panner gets one second of delay and the largest number of paths.
    float maxDelay = 1.0f;
    uint32_t paths = kMaxIndirectPaths;
    float front = g_pan3dAngles.front, rear = g_pan3dAngles.rear, farRear = g_pan3dAngles.farRear;
    if (constructorCells != nullptr)
    {
        maxDelay = std::clamp(constructorCells[kMaxDelay].AsFloat(), 0.0f, 10.0f);
        paths = uint32_t(std::clamp(std::lround(constructorCells[kMaxIndirect].AsFloat()), 0L,
                                    long(kMaxIndirectPaths)));
        front = constructorCells[kFrontAngle].AsFloat();
        rear = constructorCells[kRearAngle].AsFloat();
        farRear = constructorCells[kFarRearAngle].AsFloat();
    }
    p.rate = p.system->sampleRate;
    p.reciprocalRate = p.rate;
    p.inverseRate = p.rate > 0.0f ? 1.0f / p.rate : 0.0f;
    p.maxDelaySeconds = maxDelay;
    p.maxIndirect = paths;
    p.maxDelaySamples = uint32_t(std::lround(maxDelay * p.rate));
    // The delay is rounded up to whole groups of 256, plus 512 samples of room for the block being
    // written: 0.2 s at 48000 Hz is 9600 samples, so 9728 + 512 = 10240.
    p.ringSize = (p.maxDelaySamples + 255u) / 256u * 256u + 512u;
    p.writePosition = 0;
    // From six outputs on, the last channel gets no path; Process fills it with zeros. Six outputs
    // give five positioned ones.
    p.positioned = p.outputChannels >= 6 ? p.outputChannels - 1u : p.outputChannels;
    p.positioned = std::min<uint32_t>(p.positioned, kMaxPositioned);
    p.countdown = 0;
    p.remainder = 0;
    p.renderState = p.lastState = kIdle;

    const uint32_t internalBytes = kInternalBytes;
    const uint32_t ringBytes = Pan3dAlign16(p.ringSize * uint32_t(sizeof(float)));
    const uint32_t settingsBytes = kSettingsSlots * Pan3dAlign16(uint32_t(sizeof(DSPSettings)));
    const uint32_t directBytes = 2 * Pan3dAlign16(uint32_t(sizeof(DirectSlot)));
    const uint32_t indirectBytes = Pan3dAlign16(2 * paths * uint32_t(sizeof(PathSlot)));
    // One allocation holds everything, and the pointers below have to step through it in the order
    // and sizes summed here.
    p.blockBytes = internalBytes + ringBytes + settingsBytes + directBytes + indirectBytes;
    p.block = nullptr;
    if (p.system->allocator != nullptr)
        p.block = static_cast<uint8_t*>(p.system->allocator->Allocate(p.blockBytes, kPan3dBlockTag, 0, 128, 0));
    if (p.block == nullptr)
        return false;
    std::memset(p.block, 0, p.blockBytes);
    uint8_t* at = p.block;
    p.scratch = reinterpret_cast<float*>(at);
    at += internalBytes;
    p.ring = reinterpret_cast<float*>(at);
    at += ringBytes;
    p.settings = reinterpret_cast<DSPSettings*>(at);
    at += settingsBytes;
    p.directSlots = reinterpret_cast<DirectSlot*>(at);
    at += directBytes;
    p.indirectSlots = reinterpret_cast<PathSlot*>(at);
    // Input can be heard for as long as the ring holds it.
    SetTail(&p, float(p.ringSize));
    p.geometry.Build(p.outputChannels, front, rear, farRear);
    Pan3dResetAllSlots(p);
    Pan3dEmptyRing(p);
    return true;
}

void Pan3D::OnRelease(PlugIn* instance)
{
    auto& p = *static_cast<Pan3D*>(instance);
    // The block is null when Construct could not allocate it.
    if (p.block != nullptr)
        p.system->Free(p.block);
    p.block = nullptr;
}

void Pan3D::OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    auto& p = *static_cast<Pan3D*>(instance);
    if (event == kEventApplyDspSettings)
    {
        if (arguments == nullptr || arguments[0].AsPointer() == nullptr)
            return;
        // The change happens when the command runs, not here. If the command buffer has no room,
        // the event is dropped without a report.
        auto* command = p.system->commandBuffer.Append<Pan3dApplyRecord>();
        if (command == nullptr)
            return;
        command->handler = Pan3dApplyCommand;
        command->pan = &p;
        command->record = static_cast<const DSPSettings*>(arguments[0].AsPointer());
    }
    else if (event == kEventStop)
    {
        auto* command = p.system->commandBuffer.Append<Pan3dStopRecord>();
        if (command == nullptr)
            return;
        command->handler = Pan3dStopCommand;
        command->pan = &p;
    }
}

float Pan3D::DelaySamples(float seconds) const
{
    float samples = seconds >= maxDelaySeconds ? float(maxDelaySamples) : std::floor(seconds * rate);
    // The rate follows the mixer while maxDelaySamples is fixed at construction, so a delay below
    // maxDelaySeconds can still come out too long for the ring.
    samples = std::min(samples, float(maxDelaySamples));
    // A delay the ring does not hold yet (or no number at all) reads the oldest safe sample.
    if (!(samples >= float(kMinDelaySamples)))
        samples = float(kMinDelaySamples);
    return samples;
}

void Pan3D::ReceiveRecord(const DSPSettings& record)
{
    const uint8_t w = writeIndex;
    // Equal indices mean an empty or a full queue; the flag tells which.
    const bool full = w == readIndex && entryFull[readIndex] != 0;
    if (full || overrun != 0)
    {
        // On the first overrun the entry keeps its old record for reading while the new one goes
        // to a spare slot. On another before any read, the oldest record is given up: the entry
        // turns to its newer record and reading starts one entry later.
        if (overrun != 0)
        {
            entryReadSlot[readIndex] = entrySlot[readIndex];
            readIndex = uint8_t((readIndex + 1) % kRingEntries);
        }
        else
        {
            overrun = 1;
        }
        // Finds a settings slot that no entry writes to, so the record still to be read is not
        // overwritten. This needs more settings slots than ring entries.
        for (uint8_t s = 0; s < kSettingsSlots; ++s)
        {
            bool used = false;
            for (uint8_t e = 0; e < kRingEntries; ++e)
                used |= entrySlot[e] == s;
            if (!used)
            {
                entrySlot[w] = s;
                break;
            }
        }
        // Below 1, so the next rendered block applies a record at its start instead of waiting out
        // the period, which lets the queue catch up.
        countdown = -100;
    }
    std::memcpy(&settings[entrySlot[w]], &record, sizeof(DSPSettings));
    entryFull[w] = 1;
    writeIndex = uint8_t((w + 1) % kRingEntries);
    // Counts records only while waiting to start or to start again; in the other states the queue
    // alone keeps track.
    switch (renderState)
    {
    case kIdle: renderState = kOneRecord; break;
    case kOneRecord: renderState = kTwoRecords; break;
    case kStarved: renderState = kStarvedOne; break;
    case kStarvedOne: renderState = kStarvedTwo; break;
    default: break;
    }
}

// Cuts all paths at once, without the fade of Pan3dFadeOutSlot, and drops the queued records. The
// input stored in the ring stays.
void Pan3D::StopAll()
{
    Pan3dResetAllSlots(*this);
    Pan3dEmptyRing(*this);
    renderState = kIdle;
    // The next records start a period of their own.
    countdown = 0;
    remainder = 0;
}

uint32_t Pan3D::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t reset)
{
    auto& p = *static_cast<Pan3D*>(instance);
    p.rate = mixer->OutputRate();
    const float* in = mixer->input->Channel(0);
    // Input is stored in every state, even before the first record, so a path that starts later
    // finds the sound its delay reaches back to.
    for (uint32_t k = 0; k < kMixBlockFrames; ++k)
        p.ring[(p.writePosition + k) % p.ringSize] = in[k];
    if (reset != 0)
    {
        Pan3dResetAllSlots(p);
    }
    // Compares by order: the idle and one-record states have to stay below kTwoRecords, and the
    // running and starved ones above it.
    if (p.renderState >= kTwoRecords)
    {
        Pan3dRenderFrame(p, mixer);
    }
    else
    {
        for (uint32_t c = 0; c < p.positioned; ++c)
            std::fill_n(mixer->output->Channel(c), kMixBlockFrames, 0.0f);
    }
    if (p.outputChannels >= 6)
        std::fill_n(mixer->output->Channel(p.positioned), kMixBlockFrames, 0.0f);
    // Only after rendering, because the read positions count from the start of this block.
    p.writePosition = (p.writePosition + kMixBlockFrames) % p.ringSize;
    p.lastState = p.renderState;
    mixer->ExchangeBuffers();
    return 1;
}

void Pan3D::SetDefaultFrontSpeakerAngle(float degrees)
{
    g_pan3dAngles.front = degrees;
}
void Pan3D::SetDefaultRearSpeakerAngle(float degrees)
{
    g_pan3dAngles.rear = degrees;
}
void Pan3D::SetDefaultFarRearSpeakerAngle(float degrees)
{
    g_pan3dAngles.farRear = degrees;
}
} // namespace ko::audio::core
