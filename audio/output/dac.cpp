/*
 * Turns mixed audio into 16-bit sound, paced by a device's ring buffer or, offline, one block per
 * request. The mixer thread calls RunPeriod, which works out how many 256-frame blocks are due and
 * for each one waits for the previous mix, runs Update, writes the finished block and submits the
 * next, so output trails mixing by one block. Start, stop, mode and rate requests are queued by
 * OnEvent and act when their command runs. DacGlobals holds the requested and the current state,
 * and mixLock, held by the mixer thread except while offline, decides who may mix.
 */
#include "audio/output/dac.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/audio_startup_values.h"
#include "audio/core/channel_folds.h"
#include "audio/core/voice.h"
#include "audio/dsp/gain_kernels.h"
#include "audio/dsp/sample_conversion.h"
#include "core/memory/allocator.h"
#include "core/threads/thread.h"
#include "core/time/clocks.h"
#include "platform/sound_device.h"
#include "platform/window_system.h"

namespace ko::audio::core
{
namespace
{
using platform::SoundBuffer;
using platform::SoundDevice;
using platform::SoundFormat;

constexpr const char* kMixerMemoryTag = "ko::audio::core::mixer::Mixer and SampleBuffer Memory";
constexpr const char* kInterleaveTag = "ko::audio::core::Dac::mpInterleaveOutBuffer";
constexpr const char* kJobMemoryTag = "ko::audio::core::Dac - MixJob-related Memory";
constexpr uint32_t kCooperativePriority = 2;
constexpr uint32_t kProbeRate = 44100;
constexpr uint32_t kProbedModes[5] = {0, 1, 2, 3, 4};
// Ascending order matters: OpenDevice copies the usable rates in this order, and
// SetSampleRateCommand takes the first one at or above the request.
constexpr float kProbedRates[5] = {22050.0f, 24000.0f, 32000.0f, 44100.0f, 48000.0f};
// Widest first. SetModeCommand starts at the requested mode and walks right, so an unsupported
// mode degrades to fewer channels.
constexpr uint32_t kModeFallback[5] = {4, 3, 2, 1, 0};
constexpr uint32_t kChannelMasks[9] = {0, 4, 3, 0, 51, 0, 63, 0, 1599};
constexpr uint8_t kPcmSubFormat[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                       0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr double kLatencyWindowSeconds = 20.0;
constexpr double kGraceSeconds = 1.0;
constexpr float kLargestTargetMs = 200.0f;
constexpr int32_t kDeviceCheckCountdown = 100;

// Read in Construct, so a change affects only a Dac built afterwards. When false, something else
// must call RunPeriod.
bool g_autoStart = true;
std::atomic<bool> g_startsOffline{false};

const EnumValue kModeValues[6] = {
    {"MODE_MONO", "Mono", nullptr, 0},   {"MODE_STEREO", "Stereo", nullptr, 1},
    {"MODE_QUAD", "Quad", nullptr, 2},   {"MODE_5POINT1", "5.1", nullptr, 3},
    {"MODE_7POINT1", "7.1", nullptr, 4}, {"MODE_PROLOGIC2", "ProLogic2", nullptr, 5}};
const EnumDesc kModeEnum = {
    "Mode", "The Mode is used to control output modes (mono, stereo, quad, 5.1, etc.).", 6, kModeValues};
const EnumValue kStartModeValues[2] = {{"STARTMODE_REALTIME", "Realtime", nullptr, 0},
                                       {"STARTMODE_OFFLINE", "Offline", nullptr, 1}};
const EnumDesc kStartModeEnum = {"StartMode",
                                 "StartMode is used to specify the mode in which the Dac is to be started (realtime "
                                 "or offline).",
                                 2, kStartModeValues};
const ValueInfo kModeInfo = {"ATTRIBUTE_GETMODE", "Mode", nullptr, 0.0, 5.0, &kModeEnum};
const ValueInfo kRateInfo = {"ATTRIBUTE_GETSAMPLERATE", "Sample rate", nullptr, 22050.0, 48000.0, nullptr};
const ValueInfo kLatencyInfo = {"ATTRIBUTE_GETLATENCY", "Latency", nullptr, 0.0, 1.0, nullptr};
const ValueInfo kEnumModeInfo = {"ENUMERATEMODEPARAM_MODE", "Mode", nullptr, 0.0, 5.0, &kModeEnum};
const ValueInfo kSupportedInfo = {
    "ENUMERATEMODEPARAM_ISSUPPORTED", "Supported",
    "This output parameter is set to 0.0 (false) if the specified output mode is not supported, and 1.0 (true) if "
    "it is supported.",
    0.0, 1.0, nullptr};
const ValueInfo kModeNameInfo = {"ENUMERATEMODEPARAM_MODENAME", "Mode name", nullptr, 0.0, 0.0, nullptr};
const ValueInfo kSetModeInfo = {"SETMODEPARAM_MODE", "Mode",
                                "This parameter specifies the output mode to set the Dac to.", 0.0, 5.0, &kModeEnum};
const ValueInfo kSetRateInfo = {"SETSAMPLERATEPARAM_SAMPLERATE", "Sample rate",
                                "This parameter specifies the output sample rate to set the Dac to.", 22050.0,
                                48000.0, nullptr};
const ValueInfo kStartModeInfo = {"START2PARAM_STARTMODE", "Start mode",
                                  "This parameter specifies the mode in which the Dac should be started. Possible "
                                  "values are STARTMODE_REALTIME and STARTMODE_OFFLINE.",
                                  0.0, 1.0, &kStartModeEnum};

// Row order is fixed: three attributes, then the arguments of each event in event order. The six
// argument rows match the counts in kDacEvents, so adding an argument means changing both tables.
ValueDesc g_dacValues[] = {
    Described(MakeValueDesc(0x0001, 3.0, 0.0, 5.0), &kModeInfo),
    Described(MakeValueDesc(0x70101, 48000.0, 22050.0, 192000.0), &kRateInfo),
    Described(MakeValueDesc(0x50101, 0.0, 0.0, 1.0), &kLatencyInfo),
    // EVENT_ENUMERATEMODE
    Described(MakeValueDesc(0x0000, 0.0, 0.0, 5.0), &kEnumModeInfo),
    Described(MakeValueDesc(0x0101, 0.0, 0.0, 1.0), &kSupportedInfo),
    Described(MakeValueDesc(0x0301, 0.0, 0.0, 0.0), &kModeNameInfo),
    // EVENT_SETMODE, EVENT_SETSAMPLERATE, EVENT_START2
    Described(MakeValueDesc(0x0000, 3.0, 0.0, 5.0), &kSetModeInfo),
    Described(MakeValueDesc(0x70100, 48000.0, 22050.0, 192000.0), &kSetRateInfo),
    Described(MakeValueDesc(0x0000, 0.0, 0.0, 1.0), &kStartModeInfo),
};
const EventInfo kEventInfos[7] = {
    {"EVENT_ENUMERATEMODE", "EnumerateModeParam", "Enumerate mode", nullptr},
    {"EVENT_SETMODE", "SetModeParam", "Set mode", nullptr},
    {"EVENT_SETSAMPLERATE", "SetSampleRateParam", "Set sample rate", nullptr},
    {"", nullptr, "", nullptr},
    {"EVENT_START2", "Start2Param", "Start2", "The start2 event tells the Dac PlugIn to begin operation."},
    {"EVENT_STOP", nullptr, "Stop",
     "This event will stop the Dac from driving the KoAudioCore mixer and sending output to the speakers."},
    {"EVENT_OFFLINEMIXFRAME", nullptr, "Offline mix frame",
     "The offline-mix-frame event can only be issued when the Dac has been started in offline mode."},
};
const EventDesc kDacEvents[7] = {{3, &kEventInfos[0]}, {1, &kEventInfos[1]}, {1, &kEventInfos[2]},
                                 {0, &kEventInfos[3]}, {1, &kEventInfos[4]}, {0, &kEventInfos[5]},
                                 {0, &kEventInfos[6]}};
const char* const kDacDescription = "The Dac PlugIn is responsible for taking the KoAudioCore mixer output and "
                                    "ultimately getting it out the speakers so the user can hear the output of "
                                    "KoAudioCore.";
const int8_t kDacChannels[] = {8, kChannelsEnd, kChannelsEnd, kChannelsEnd};
const ProcessTable kDacProcess = {nullptr, nullptr, Dac::Process};
PlugInDescriptor g_dac = {"Dac", Dac::GetInstanceSize, Dac::Construct, &kDacProcess, kDacChannels, g_dacValues,
                          kDacEvents, &kDacDescription, nullptr, PlugInId("Dac0"), kKindEffect, 0,
                          Dac::kAttributeCount, Dac::kEventCount, 0, 0, 0};
const PlugInOperations kDacOperations = {Dac::OnRelease, Dac::OnEvent, PlugInQueryZero, PlugInDestroyBase};

// Rounds up to a multiple of a, which must be a power of two: Align(130, 128) is 257 with the low
// seven bits cleared, 256.
uint32_t Align(uint32_t v, uint32_t a)
{
    return (v + a - 1) & (0u - a);
}

uint32_t NowMs()
{
    return uint32_t(GetMilliseconds64());
}

int32_t RoundToInt(double v)
{
    return int32_t(std::lround(v));
}

void ReleaseBuffer(SoundBuffer*& buffer)
{
    if (buffer != nullptr)
        buffer->Release();
    buffer = nullptr;
}

// Buffers go before the device that created them. Each pointer is nulled, so a second call, as in
// OnRelease, does nothing.
void ReleaseSound(Dac& dac)
{
    ReleaseBuffer(dac.secondary);
    ReleaseBuffer(dac.primary);
    if (dac.device != nullptr)
        dac.device->Release();
    dac.device = nullptr;
}

// Stereo at 48000 gives a blockAlign of 4 and 192000 bytes per second. More than two channels take
// the extended form with a channel mask and subformat.
SoundFormat MakeFormat(uint32_t channels, uint32_t rate)
{
    SoundFormat f = {};
    f.channels = uint16_t(channels);
    f.rate = rate;
    f.bits = 16;
    f.blockAlign = uint16_t(2 * channels);
    f.averageBytes = f.blockAlign * rate;
    if (channels <= 2)
    {
        f.tag = 1;
        f.extraSize = 0;
    }
    else
    {
        f.tag = 0xFFFE;
        f.extraSize = 22;
        f.validBits = 16;
        f.channelMask = channels < 9 ? kChannelMasks[channels] : 0;
        std::memcpy(f.subFormat, kPcmSubFormat, 16);
    }
    return f;
}

// Expects an open device and no buffers held, since both pointers are overwritten. On failure
// neither buffer remains, but blockAlign and the ring sizes may already have changed.
bool OpenBuffers(Dac& dac, uint32_t channels, uint32_t rate)
{
    dac.primary = dac.device->CreatePrimaryBuffer();
    if (dac.primary == nullptr)
        return false;
    const SoundFormat format = MakeFormat(channels, rate);
    dac.blockAlign = uint8_t(format.blockAlign);
    if (!dac.primary->SetFormat(format))
    {
        ReleaseBuffer(dac.primary);
        return false;
    }
    // Half a second rounded up to whole mix frames.
    dac.ringFrames = int32_t(((rate * 500u) / 1000u + 255u) & ~255u);
    // At 48000 the ring is 24000 rounded up to 94 * 256 = 24064 frames. Half of it, 12032, is the
    // limit by which FramesToMix and UpdateLatency tell a wrapped position from one that is merely
    // behind.
    dac.halfRing = dac.ringFrames / 2;
    dac.secondary = dac.device->CreateSecondaryBuffer(uint32_t(dac.ringFrames) * dac.blockAlign, format);
    if (dac.secondary == nullptr)
    {
        ReleaseBuffer(dac.primary);
        return false;
    }
    return true;
}

uint64_t IdentityOf(const platform::SoundDeviceIdentity& identity)
{
    uint64_t id = 0;
    for (uint32_t i = 0; i < 8; ++i)
        id = id << 8 | identity.guid[i];
    return id;
}

// On success the device is open with no buffers, so the caller must open them or release it. Modes
// and rates are probed again only when the default device differs from deviceIdentity.
bool OpenDevice(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    dac.deviceChange = 0;
    platform::SoundDeviceIdentity identity;
    if (!platform::LookupDefaultSoundDevice(&identity))
        return false;
    dac.device = SoundDevice::Create();
    if (dac.device == nullptr)
        return false;
    platform::WindowHandle window = platform::GetForegroundWindow();
    if (window == nullptr)
        window = platform::GetDesktopWindow();
    if (!dac.device->SetCooperativeLevel(window, kCooperativePriority))
    {
        ReleaseSound(dac);
        return false;
    }
    const uint64_t id = IdentityOf(identity);
    if (id != dac.deviceIdentity)
    {
        uint32_t minRate = 0, maxRate = 0;
        if (!dac.device->GetCaps(&minRate, &maxRate))
        {
            g.modeCount = g.rateCount = 0;
            ReleaseSound(dac);
            return false;
        }
        g.modeCount = 0;
        uint32_t widest = 0;
        // Support is found by trial: a mode counts if both buffers open at 44100, a rate if they
        // open with the widest such channel count. The trials overwrite blockAlign and the ring
        // sizes, so playing needs OpenBuffers again with the real format.
        for (uint32_t mode : kProbedModes)
            if (OpenBuffers(dac, Dac::ModeChannels(mode), kProbeRate))
            {
                g.modes[g.modeCount++] = mode;
                widest = std::max(widest, Dac::ModeChannels(mode));
                ReleaseBuffer(dac.secondary);
                ReleaseBuffer(dac.primary);
            }
        g.rateCount = 0;
        for (float rate : kProbedRates)
            if (rate >= float(minRate) && rate <= float(maxRate) && widest > 0 &&
                OpenBuffers(dac, widest, uint32_t(rate)))
            {
                g.rates[g.rateCount++] = rate;
                ReleaseBuffer(dac.secondary);
                ReleaseBuffer(dac.primary);
            }
    }
    dac.deviceIdentity = id;
    return true;
}

// Realtime mixing goes on without a device, paced by the clock from this moment. Clearing
// deviceIdentity makes the next OpenDevice probe afresh and lets CheckDevice see a default device
// that appears as a change.
void EnterNoDevice(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    ReleaseSound(dac);
    dac.deviceIdentity = 0;
    g.modeCount = g.rateCount = 0;
    dac.noDeviceFrames = 0.0;
    dac.noDevice = 1;
    dac.noDeviceStart = NowMs();
}

void RestartDevice(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    if (OpenDevice(dac) && g.modeCount > 0 &&
        OpenBuffers(dac, g.outputChannels, uint32_t(RoundToInt(dac.Parameter(Dac::kSampleRate)))))
    {
        void* region = nullptr;
        uint32_t bytes = 0;
        const uint32_t total = uint32_t(dac.ringFrames) * dac.blockAlign;
        if (dac.secondary->Lock(0, total, &region, &bytes) && region != nullptr)
        {
            // The ring is silenced before Play, as its old contents would otherwise be heard until
            // WriteFrame reaches them.
            std::memset(region, 0, bytes);
            if (dac.secondary->Unlock(region, bytes) && dac.secondary->Play(true))
            {
                dac.noDevice = 0;
                return;
            }
        }
    }
    EnterNoDevice(dac);
}

// Begins realtime or offline output unless one is already running. The exception is realtime
// without a device, which is let through so that CheckDevice can use it to retry.
void Start(Dac& dac, uint32_t mode)
{
    DacGlobals& g = GetDacGlobals();
    if (g.requested == Dac::kOffline)
        return;
    if (g.requested == Dac::kRealtime && !dac.noDevice)
        return;
    g.fadeInPending = 1;
    dac.writePosition = 0;
    dac.windowEnd = dac.system->time + kLatencyWindowSeconds;
    dac.smallestLeadMs = 1000.0f;
    dac.graceEnd = dac.system->time + kGraceSeconds;
    g.offlineDue = 0.0;
    g.offlineMixed = 0;
    if (mode == 0 && !g_startsOffline)
    {
        RestartDevice(dac);
        // Set even when RestartDevice found no device: blocks are then mixed by the clock, and
        // Update still runs for each.
        g.requested = Dac::kRealtime;
    }
    else
    {
        g.requested = Dac::kOffline;
    }
}

// After a mode or rate change.
void Reset(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    // Passing through kStopped keeps Start from returning early. The offline branch leaves
    // offlineDue and offlineMixed alone, so frames still owed to MixDacOffline are not forgotten.
    if (g.requested == Dac::kRealtime)
    {
        ReleaseSound(dac);
        g.requested = Dac::kStopped;
        Start(dac, 0);
    }
    else if (g.requested == Dac::kOffline)
    {
        g.fadeInPending = 1;
        dac.writePosition = 0;
        dac.windowEnd = dac.system->time + kLatencyWindowSeconds;
        dac.smallestLeadMs = 1000.0f;
        dac.graceEnd = dac.system->time + kGraceSeconds;
    }
}

// Each handler returns the size of its own record, so the struct appended in OnEvent must be the
// one its handler casts to: DacWordCommand for stop, this one for the rest.
struct DacValueCommand
{
    CommandHandler handler;
    PlugIn* instance;
    float value;
};
struct DacWordCommand
{
    CommandHandler handler;
    PlugIn* instance;
};

// For a request listed in kModeFallback, finds the widest supported mode that is no wider. With
// modes 0, 1 and 3 available, 4 starts at index 0, fails there and settles on 3.
uint32_t SetModeCommand(void* record)
{
    auto* command = static_cast<DacValueCommand*>(record);
    Dac& dac = *static_cast<Dac*>(command->instance);
    DacGlobals& g = GetDacGlobals();
    if (g.modeCount == 0)
    {
        dac.SetParameter(Dac::kMode, float(Dac::kModeStereo));
        return sizeof(DacValueCommand);
    }
    const int32_t asked = RoundToInt(command->value);
    uint32_t from = 0;
    for (uint32_t i = 0; i < 5; ++i)
        if (int32_t(kModeFallback[i]) == asked)
            from = i;
    for (uint32_t i = from; i < 5; ++i)
        if (std::find(g.modes, g.modes + g.modeCount, kModeFallback[i]) != g.modes + g.modeCount)
        {
            dac.SetParameter(Dac::kMode, float(kModeFallback[i]));
            break;
        }
    // Derived from the attribute just stored, and before Reset, because RestartDevice opens the
    // buffers with outputChannels.
    g.outputChannels = uint8_t(Dac::ModeChannels(uint32_t(dac.Parameter(Dac::kMode))));
    Reset(dac);
    return sizeof(DacValueCommand);
}

// Picks the lowest supported rate not below the request, else the highest: with 22050, 44100 and
// 48000, asking for 24000 gives 44100 and 96000 gives 48000. An empty list leaves the rate
// unchanged.
uint32_t SetSampleRateCommand(void* record)
{
    auto* command = static_cast<DacValueCommand*>(record);
    Dac& dac = *static_cast<Dac*>(command->instance);
    DacGlobals& g = GetDacGlobals();
    if (g.rateCount == 0)
        return sizeof(DacValueCommand);
    float chosen = 0.0f;
    for (uint32_t i = 0; i < g.rateCount && chosen == 0.0f; ++i)
        if (g.rates[i] >= command->value)
            chosen = g.rates[i];
    if (chosen == 0.0f)
        chosen = *std::max_element(g.rates, g.rates + g.rateCount);
    dac.SetParameter(Dac::kSampleRate, chosen);
    dac.system->SetSampleRate(chosen);
    Reset(dac);
    return sizeof(DacValueCommand);
}

uint32_t Start2Command(void* record)
{
    auto* command = static_cast<DacValueCommand*>(record);
    Dac& dac = *static_cast<Dac*>(command->instance);
    DacGlobals& g = GetDacGlobals();
    g.deviceCheck = -1;
    if (g.requested != Dac::kStopped)
        return sizeof(DacValueCommand);
    Start(dac, uint32_t(RoundToInt(command->value)) == 0 ? 0 : 1);
    StartMeter(g.meter, dac.system);
    return sizeof(DacValueCommand);
}

uint32_t StopCommand(void* record)
{
    Dac& dac = *static_cast<Dac*>(static_cast<DacWordCommand*>(record)->instance);
    DacGlobals& g = GetDacGlobals();
    if (g.requested == Dac::kStopped)
        return sizeof(DacWordCommand);
    if (g.requested == Dac::kRealtime)
        ReleaseSound(dac);
    // The command only records the wish; RunPeriod copies it to state at the end of its pass and
    // settles mixLock then.
    g.requested = Dac::kStopped;
    UpdateMeter(g.meter);
    return sizeof(DacWordCommand);
}

// Gives MixJob the four-word signature of a job; the last two words are unused. The record is
// passed by address, so it must stay in place until the job has finished.
void MixJobEntry(uintptr_t system, uintptr_t record, uintptr_t, uintptr_t)
{
    MixJob(reinterpret_cast<System*>(system), reinterpret_cast<MixJobParameters*>(record));
}

// Job records for the voice-node list, when it changed: one job without parallel mixing, else
// each level's run of nodes split into at most N jobs.
bool PlanJobs(Dac& dac)
{
    System* system = dac.system;
    if (!system->voiceNodesChanged && dac.jobRecords != nullptr)
        return true;
    system->voiceNodesChanged = 0;
    uint32_t levels = 1;
    if (dac.parallelMixing)
    {
        levels = 0;
        for (uint32_t i = 0; i < system->voiceNodeCount; ++i)
            if (i == 0 || system->voiceNodes[i].voice->order != system->voiceNodes[i - 1].voice->order)
                ++levels;
        levels = std::max<uint32_t>(levels, 1);
    }
    // Upper bound, each level filling all slots: 4 slots and 3 levels need 12 records. The
    // allocation below has room for 4 more levels, 28 records, so small growth does not allocate
    // again.
    const uint32_t needed = dac.parallelMixing ? dac.jobSlots * levels : 1;
    if (dac.jobRecords == nullptr || needed > dac.recordCapacity)
    {
        if (dac.jobRecords != nullptr)
        {
            system->allocator->Free(dac.jobRecords, 0);
            dac.jobRecords = nullptr;
        }
        const uint32_t capacity = dac.parallelMixing ? dac.jobSlots * (levels + 4) : 1;
        const uint32_t bytes = capacity * uint32_t(sizeof(MixJobParameters) + sizeof(uint32_t));
        auto* memory = static_cast<uint8_t*>(system->allocator->Allocate(bytes, kJobMemoryTag, 0, 128, 0));
        if (memory == nullptr)
        {
            // jobRecords is null here, so the next frame plans again although voiceNodesChanged
            // has been cleared.
            dac.recordCapacity = 0;
            dac.jobCount = 0;
            return false;
        }
        std::memset(memory, 0, bytes);
        dac.jobRecords = reinterpret_cast<MixJobParameters*>(memory);
        dac.cycleRecords = reinterpret_cast<uint32_t*>(memory + capacity * sizeof(MixJobParameters));
        dac.recordCapacity = uint16_t(capacity);
    }
    auto fill = [&](uint32_t job, uint32_t first, uint32_t count, uint8_t level) {
        MixJobParameters& r = dac.jobRecords[job];
        r = MixJobParameters{};
        r.firstVoice = uint16_t(first);
        r.voiceCount = uint16_t(count);
        r.level = level;
        r.cycles = &dac.cycleRecords[job];
        // Jobs of one level may run together, but they number at most jobSlots and are
        // consecutive, so their slots differ. Jobs sharing a slot belong to different levels,
        // which the barriers keep apart. With 4 slots, jobs 3 to 6 use slots 3, 0, 1, 2.
        const uint32_t slot = job % dac.jobSlots;
        r.scratch = dac.scratchSlots + slot * dac.scratchSlotBytes;
        r.bufferBase = dac.bufferSlots + slot * dac.bufferSlotBytes;
        r.sampleBufferBytes = dac.sampleBufferBytes;
        r.descriptorSlotBytes = dac.descriptorBytes;
        r.mixerChannels = system->maxBufferChannels;
    };
    if (!dac.parallelMixing)
    {
        fill(0, 0, system->voiceNodeCount, 0);
        dac.jobCount = 1;
        return true;
    }
    uint32_t jobs = 0;
    uint32_t at = 0;
    // Relies on nodes sorted by ascending order: one below the current level would stop the walk
    // and leave the nodes after it without a job.
    for (uint32_t level = 0; level < 256 && at < system->voiceNodeCount; ++level)
    {
        uint32_t end = at;
        while (end < system->voiceNodeCount && system->voiceNodes[end].voice->order == level)
            ++end;
        const uint32_t count = end - at;
        if (count == 0)
            continue;
        const uint32_t split = std::min(count, dac.jobSlots);
        uint32_t first = at;
        for (uint32_t j = 0; j < split; ++j)
        {
            // The first count % split jobs take one extra node: 10 nodes over 4 jobs become 3, 3,
            // 2, 2.
            const uint32_t share = count / split + (j < count % split ? 1u : 0u);
            fill(jobs++, first, share, uint8_t(level));
            first += share;
        }
        at = end;
    }
    dac.jobCount = uint16_t(jobs);
    return true;
}

// Builds and submits one frame's jobs; without a job manager they run here, in order.
void SubmitMix(Dac& dac)
{
    System* system = dac.system;
    DacGlobals& g = GetDacGlobals();
    // Without records nothing is submitted. frameReady then stays 0, and the block goes out as
    // silence.
    if (!PlanJobs(dac))
        return;
    for (uint32_t j = 0; j < dac.jobCount; ++j)
    {
        MixJobParameters& r = dac.jobRecords[j];
        // Taken before StartFrame advances the clock, so the jobs see the time at which this block
        // begins.
        r.frameTime = system->time;
        r.jobIndex = uint16_t(j);
        r.outputSampleRate = system->sampleRate;
        r.voiceNodes = system->voiceNodes;
    }
    Ot::Jobs::JobManager* manager = system->jobManager;
    if (manager == nullptr)
    {
        for (uint32_t j = 0; j < dac.jobCount; ++j)
            MixJob(system, &dac.jobRecords[j]);
        *dac.frameEnd = Ot::Jobs::JobHandle{};
        return;
    }
    Ot::Jobs::JobHandle start;
    manager->CreateJob(start, AudioJoinJobDeclaration);
    // Each level's jobs start after the previous barrier, and its join job becomes the next one.
    // With levels of 3 and 2 jobs, start releases the 3, their join releases the 2, and the second
    // join is the frame end. With no jobs the frame end is start itself.
    Ot::Jobs::JobHandle barrier = start;
    uint32_t j = 0;
    while (j < dac.jobCount)
    {
        const uint8_t level = dac.jobRecords[j].level;
        Ot::Jobs::JobHandle levelEnd;
        manager->CreateJob(levelEnd, AudioJoinJobDeclaration);
        for (; j < dac.jobCount && (!dac.parallelMixing || dac.jobRecords[j].level == level); ++j)
        {
            Ot::Jobs::JobHandle job;
            manager->CreateJob(job, g.mixJob, reinterpret_cast<uintptr_t>(system),
                               reinterpret_cast<uintptr_t>(&dac.jobRecords[j]), 64, 0);
            job.StartAfter(barrier);
            // A created job with holds is queued by the job manager once they are released.
            levelEnd.AddDependency(job);
        }
        barrier = levelEnd;
    }
    *dac.frameEnd = barrier;
    // Submitted last, so none of the mix jobs can begin while the chain is still being built.
    start.Submit();
}

// The jobs read the voice list and the job records, so this must run before Update or the next
// SubmitMix touches them. Once nothing is in flight, further calls return at once.
void FinishMixInFlight(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    if (!g.mixInFlight)
        return;
    if (!dac.frameEnd->IsDone())
        dac.frameEnd->WaitBlocking();
    g.mixInFlight = 0;
    uint32_t total = 0;
    for (uint32_t j = 0; j < dac.jobCount; ++j)
        total += dac.cycleRecords[j];
    dac.system->mixJobCycles = total;
}

void StartFrame(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    UpdateMeter(g.meter);
    g.mixInFlight = 1;
    SubmitMix(dac);
    dac.system->time += double(dac.system->frameDuration);
    g.meter.timer.Start();
}

// Frames the clock has made due since EnterNoDevice, less those already mixed, in whole blocks. At
// 48000, 30 ms make 1440 due; with 768 mixed, 672 remain and 512 are returned. The rest stays owed
// for a later call.
int32_t NoDeviceFrames(Dac& dac)
{
    const double due = double(dac.Parameter(Dac::kSampleRate)) * double(uint32_t(NowMs() - dac.noDeviceStart)) *
                           0.001 -
                       dac.noDeviceFrames;
    const int32_t frames = RoundToInt(due);
    return frames < 256 ? 0 : frames & ~255;
}

int32_t FramesToMix(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    if (g.requested == Dac::kStopped)
        return 0;
    if (dac.noDevice)
        return NoDeviceFrames(dac);
    uint32_t play = 0, write = 0;
    if (!dac.secondary->GetCurrentPosition(&play, &write))
    {
        EnterNoDevice(dac);
        return NoDeviceFrames(dac);
    }
    const float rate = dac.Parameter(Dac::kSampleRate);
    const int32_t writeFrame = int32_t(write / dac.blockAlign);
    // Where the write position should be: the device's write cursor plus the target latency,
    // rounded up to a block. At 48000 with 30 ms, a cursor at frame 1000 gives 2440, rounded to
    // 2560; a writePosition of 2048 then calls for 512 frames.
    int32_t target = (RoundToInt(double(dac.targetLatencyMs) * 0.001 * rate) + writeFrame + 255) & ~255;
    // One subtraction is enough, as the target latency stays within 200 ms and the ring holds
    // about 500.
    if (target >= dac.ringFrames)
        target -= dac.ringFrames;
    int32_t ahead = dac.writePosition - int32_t(play / dac.blockAlign);
    if (ahead < 0)
        ahead += dac.ringFrames;
    dac.SetParameter(Dac::kLatency, float(ahead) / rate);
    const int32_t d = target - dac.writePosition;
    // The write position is past the target, either plainly or, when d exceeds half the ring,
    // because it has wrapped and the target has not. Nothing is due.
    if ((d > -dac.halfRing && d < 0) || d > dac.halfRing)
        return 0;
    // Here the target has wrapped and the write position has not. With a ring of 24064, position
    // 23808 and target 256, d is -23552 and 24064 - 23808 + 256 = 512 frames are due.
    if (d <= -dac.halfRing)
        return dac.ringFrames - dac.writePosition + target;
    return d;
}

// Measures how far the write position from the start of the period still lies ahead of the
// device's write cursor. A wide margin lowers targetLatencyMs slowly; a thin one raises it at
// once, outside the grace period.
void UpdateLatency(Dac& dac, int32_t before)
{
    if (dac.noDevice)
        return;
    uint32_t play = 0, write = 0;
    if (!dac.secondary->GetCurrentPosition(&play, &write))
    {
        EnterNoDevice(dac);
        return;
    }
    const float rate = dac.Parameter(Dac::kSampleRate);
    const int32_t w = int32_t(write / dac.blockAlign);
    // Undoes the wrap: with a ring of 24064, a cursor at 23900 and before at 512, q is 24576 and
    // the lead 676 frames, about 14 ms at 48000.
    const int32_t q = w >= before + dac.halfRing ? before + dac.ringFrames : before;
    const double now = dac.system->time;
    if (q > w + RoundToInt(double(rate) * 0.001 * 10.0))
    {
        const float lead = float(q - w) * 1000.0f / rate;
        dac.smallestLeadMs = std::min(dac.smallestLeadMs, lead);
        if (now >= dac.windowEnd)
        {
            dac.windowEnd = now + kLatencyWindowSeconds;
            // Takes back half of what exceeds 10 ms: a smallest lead of 25 ms turns a 45 ms target
            // into 37.5. Leads between 10 and 15 ms change nothing, which keeps the target from
            // hunting.
            if (dac.smallestLeadMs > 15.0f && dac.smallestLeadMs < 500.0f)
                dac.targetLatencyMs =
                    std::max(dac.targetLatencyMs - (dac.smallestLeadMs - 10.0f) * 0.5f, dac.minimumTargetMs);
            if (dac.smallestLeadMs < 10.0f)
                dac.targetLatencyMs += 10.0f - dac.smallestLeadMs;
            dac.smallestLeadMs = 1000.0f;
        }
    }
    else
    {
        // Close to an underrun.
        if (now > dac.graceEnd)
            dac.targetLatencyMs *= 1.1f;
        // A thin margin restarts the window, so the target can fall only after 20 s of mixed time
        // without one.
        dac.windowEnd = now + kLatencyWindowSeconds;
        dac.smallestLeadMs = 1000.0f;
    }
    dac.targetLatencyMs = std::min(dac.targetLatencyMs, kLargestTargetMs);
}

// Runs a countdown in periods: positive values tick down, 0 compares the default device with the
// open one, -1 is idle. A change takes two periods, one to release the old device and one to open
// the new.
void CheckDevice(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    const int32_t countdown = g.deviceCheck.load();
    if (countdown >= 1)
    {
        g.deviceCheck.fetch_sub(1);
    }
    else if (countdown == 0)
    {
        g.deviceCheck.exchange(-1);
        platform::SoundDeviceIdentity identity;
        if (!dac.deviceChange && platform::LookupDefaultSoundDevice(&identity) &&
            IdentityOf(identity) != dac.deviceIdentity)
            dac.deviceChange = 1;
    }
    if (!dac.deviceChange)
        return;
    if (dac.noDevice)
    {
        Start(dac, 0);
    }
    else
    {
        EnterNoDevice(dac);
        // Schedules another look after the restart that deviceChange triggers in the next period.
        // OpenDevice clears deviceChange even when it fails, so a failed restart is not repeated
        // each period.
        g.deviceCheck.exchange(kDeviceCheckCountdown);
        dac.deviceChange = 1;
    }
}

// Writes the last mixed frame (or silence) into the ring at the write position.
void WriteFrame(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    void* region = nullptr;
    uint32_t bytes = 0;
    const uint32_t frameBytes = 256u * dac.blockAlign;
    // writePosition and ringFrames are multiples of 256, so a block does not cross the end of the
    // ring and one region covers it.
    if (!dac.secondary->Lock(uint32_t(dac.writePosition) * dac.blockAlign, frameBytes, &region, &bytes) ||
        region == nullptr)
    {
        EnterNoDevice(dac);
        return;
    }
    const uint32_t samples = std::min<uint32_t>(bytes / 2, 256u * g.outputChannels);
    if (dac.frameReady)
        FloatToInt16(static_cast<int16_t*>(region), dac.interleave, samples);
    else
        std::memset(region, 0, bytes);
    if (!dac.secondary->Unlock(region, bytes))
    {
        EnterNoDevice(dac);
        return;
    }
    dac.writePosition = (dac.writePosition + 256) % dac.ringFrames;
}

// An offline frame, mixed, goes to the sound output's file (when it writes one): silence when the
// master's voice gave none (paused), as the ring gets in real time.
void HandOnOfflineFrame(Dac& dac)
{
    DacGlobals& g = GetDacGlobals();
    const uint32_t channels = g.outputChannels;
    alignas(16) int16_t samples[kMixBlockFrames * 8];
    if (dac.frameReady)
        FloatToInt16(samples, dac.interleave, kMixBlockFrames * channels);
    else
        std::memset(samples, 0, sizeof samples);
    platform::WriteSoundOutputSpan(samples, kMixBlockFrames, uint16_t(channels),
                                   uint32_t(RoundToInt(dac.Parameter(Dac::kSampleRate))));
    g.offlineMixed += kMixBlockFrames;
    // Cleared so that a frame in which Process does not run is written as silence instead of
    // repeating this one.
    dac.frameReady = 0;
}

uint32_t MixerThreadMain(void* context)
{
    auto* dac = static_cast<Dac*>(context);
    DacGlobals& g = GetDacGlobals();
    System* system = dac->system;
    platform::BeginTimerPeriod(1);
    dac->nextWake = NowMs();
    g.state = g.requested.load();
    // Held across periods, sleep included, except while offline; RunPeriod gives it up and takes
    // it back on those changes. The offline event needs this lock, so it cannot mix alongside the
    // thread.
    MutexLock(system->mixLock);
    while (g.threadRunning)
    {
        const uint32_t sleep = dac->RunPeriod();
        // Once the instance has been released, only g and system may be used from here on.
        if (!g.threadRunning)
            break;
        ThreadSleep(sleep);
    }
    platform::EndTimerPeriod(1);
    if (g.state != Dac::kOffline)
        MutexUnlock(system->mixLock);
    return 0;
}
} // namespace

// One set for the process, shared by all instances: constructing a Dac resets the state of any
// other.
DacGlobals& GetDacGlobals()
{
    static DacGlobals globals;
    return globals;
}

void SetDacThreadAutoStart(bool start)
{
    g_autoStart = start;
}

// At most 8, which the sample buffer in HandOnOfflineFrame relies on. Unknown modes count as
// stereo.
uint32_t Dac::ModeChannels(uint32_t mode)
{
    static const uint32_t channels[6] = {1, 2, 4, 6, 8, 2};
    return mode < 6 ? channels[mode] : 2;
}

const char* Dac::ModeName(uint32_t mode)
{
    static const char* const names[6] = {"Mono", "Stereo", "Quad", "5.1", "7.1", "Dolby Pro Logic II"};
    return mode < 6 ? names[mode] : "";
}

PlugInDescriptor& Dac::Descriptor()
{
    return g_dac;
}

uint32_t Dac::GetInstanceSize(const PlugInSpec*)
{
    return sizeof(Dac);
}

// Reserves memory, learns the device's modes and rates, and starts the thread last, because
// MixerThreadMain uses the finished instance at once. A failed allocation returns false with what
// was reserved here given back.
bool Dac::Construct(PlugIn* instance, const ValueCell*)
{
    auto& dac = *static_cast<Dac*>(instance);
    DacGlobals& g = GetDacGlobals();
    System* system = dac.system;
    dac.operations = &kDacOperations;
    dac.attributes = dac.values;
    CopyParameterDefaults(*dac.descriptor, dac.values);
    g.state = kStopped;
    g.requested = kStopped;
    g.offlineDue = 0.0;
    g.offlineMixed = 0;
    dac.frameEnd = new (dac.frameEndStorage) Ot::Jobs::JobHandle;
    dac.jobRecords = nullptr;
    dac.cycleRecords = nullptr;
    dac.frameReady = 0;
    dac.parallelMixing = system->parallelMixing != 0;
    dac.jobSlots = std::max<uint32_t>(system->mixJobCount, 1);
    StartMeter(g.meter, system);

    // Mixer memory: the scratch slots (a mix context and its arena), then the buffer slots
    // (three sample buffers and their descriptors), each 128-byte aligned.
    dac.scratchSlotBytes = Align(Align(uint32_t(sizeof(MixContext)), 128) + kMixScratchBytes, 128);
    dac.sampleBufferBytes = system->maxBufferChannels * 1024;
    dac.descriptorBytes = Align(uint32_t(sizeof(SampleBuffer)), 16);
    dac.bufferSlotBytes = Align(3 * dac.sampleBufferBytes + 3 * dac.descriptorBytes, 128);
    const uint32_t total = dac.jobSlots * (dac.scratchSlotBytes + dac.bufferSlotBytes);
    dac.mixerMemory = static_cast<uint8_t*>(system->allocator->Allocate(total, kMixerMemoryTag, 0, 128, 0));
    if (dac.mixerMemory == nullptr)
        return false;
    std::memset(dac.mixerMemory, 0, total);
    dac.scratchSlots = dac.mixerMemory;
    dac.bufferSlots = dac.mixerMemory + dac.jobSlots * dac.scratchSlotBytes;
    dac.interleave = nullptr;
    dac.device = nullptr;
    dac.primary = dac.secondary = nullptr;
    dac.deviceIdentity = 0;
    dac.noDevice = 0;
    dac.noDeviceFrames = 0.0;
    dac.noDeviceStart = 0;
    dac.writePosition = dac.ringFrames = dac.halfRing = 0;
    dac.blockAlign = 4;
    dac.graceEnd = dac.windowEnd = 0.0;
    dac.smallestLeadMs = 1000.0f;
    dac.nextWake = 0;

    system->SetSampleRate(dac.Parameter(kSampleRate));
    dac.periodMs = 10.0f;
    dac.minimumTargetMs = 20.0f;
    // Starts at 20 + 10 = 30 ms; UpdateLatency then moves it between 20 and 200.
    dac.targetLatencyMs = dac.minimumTargetMs + dac.periodMs;
    dac.recordCapacity = dac.jobCount = 0;
    g.mixInFlight = 0;

    g.mixJob = Ot::Jobs::JobDeclaration(MixJobEntry);
    g.mixJob.SetName("AudCorMixJob");
    g.mixJob.priority = 0;
    g.mixJob.affinityMask = system->jobAffinityMask;
    // The frame-end slot starts on a queued join job: nothing waits on it before a frame is mixed.
    if (system->jobManager != nullptr)
        system->jobManager->AddJob(*dac.frameEnd, AudioJoinJobDeclaration);
    g.deviceCheck.exchange(-1);
    dac.deviceChange = 0;

    // Learn what the device supports, then let it go again.
    g.modeCount = g.rateCount = 0;
    // Success leaves deviceIdentity set, so the first real start on the same device skips the
    // probing.
    if (OpenDevice(dac))
    {
        dac.device->Release();
        dac.device = nullptr;
    }
    dac.SetParameter(kMode, float(kModeStereo));
    g.outputChannels = uint8_t(ModeChannels(kModeStereo));

    dac.interleave = static_cast<float*>(system->allocator->Allocate(kInterleaveBytes, kInterleaveTag, 0, 128, 0));
    if (dac.interleave == nullptr)
    {
        system->allocator->Free(dac.mixerMemory, 0);
        dac.mixerMemory = nullptr;
        return false;
    }
    std::memset(dac.interleave, 0, kInterleaveBytes);

    g.threadRunning = 1;
    if (g_autoStart)
    {
        ThreadParameters parameters;
        ThreadParametersInit(parameters);
        parameters.priority = system->mixerPriority;
        parameters.processor = system->mixerProcessor;
        parameters.stackSize = system->mixerStackSize;
        parameters.name = "KoAudioCore Dac";
        static Thread thread;
        // From now on the mixer thread executes the commands: every append must hold the lock.
        system->commandBuffer.GuardWith(&system->apiLockOwner);
        ThreadStart(thread, MixerThreadMain, &dac, &parameters, GetDefaultThreadRunFunction());
        ThreadRelease(thread);
    }
    return true;
}

void Dac::OnRelease(PlugIn* instance)
{
    auto& dac = *static_cast<Dac*>(instance);
    DacGlobals& g = GetDacGlobals();
    // Jobs may still be using the scratch, buffer and record memory, so they must end before it is
    // freed.
    FinishMixInFlight(dac);
    // RunPeriod and the offline event test this after Update, during which a release can happen,
    // and then leave the instance alone.
    g.threadRunning = 0;
    dac.system->commandBuffer.GuardWith(nullptr);
    if (g.requested == kRealtime)
        ReleaseSound(dac);
    ReleaseSound(dac);
    g.requested = kStopped;
    IAllocator* allocator = dac.system->allocator;
    if (dac.jobRecords != nullptr)
        allocator->Free(dac.jobRecords, 0);
    if (dac.mixerMemory != nullptr)
        allocator->Free(dac.mixerMemory, 0);
    if (dac.interleave != nullptr)
        allocator->Free(dac.interleave, 0);
    dac.jobRecords = nullptr;
    dac.mixerMemory = nullptr;
    dac.interleave = nullptr;
    dac.system->mixerThreadSlot = nullptr;
}

// Runs as part of a mix and leaves one finished block in interleave for the next WriteFrame or
// HandOnOfflineFrame. When it does not run, frameReady stays 0 and silence goes out.
uint32_t Dac::Process(PlugIn* instance, MixContext* context, uint8_t)
{
    auto& dac = *static_cast<Dac*>(instance);
    DacGlobals& g = GetDacGlobals();
    const uint32_t channels = g.outputChannels;
    if (channels != 8)
    {
        FoldForOutput(*context->spare, *context->input, channels);
        std::swap(context->input, context->spare);
    }
    Interleave(dac.interleave, *context->input, channels, int32_t(kMixBlockFrames));
    Clamp(dac.interleave, -1.0f, 1.0f, channels * kMixBlockFrames);
    if (g.fadeInPending)
    {
        // Ramps from 0 at the first frame towards full level, so output begins without a step
        // after a start or reset.
        for (uint32_t k = 0; k < kFadeInFrames; ++k)
            for (uint32_t c = 0; c < channels; ++c)
                dac.interleave[k * channels + c] *= float(k) / float(kFadeInFrames);
        g.fadeInPending = 0;
    }
    dac.frameReady = 1;
    return 1;
}

// Enumeration is answered on the spot, and an offline block is handled before the call returns;
// the other events only queue a command, so their effect comes later. Callers that queue must hold
// the system lock.
void Dac::OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    auto& dac = *static_cast<Dac*>(instance);
    DacGlobals& g = GetDacGlobals();
    CommandBuffer& buffer = dac.system->commandBuffer;
    auto post = [&](CommandHandler handler) {
        if (auto* command = buffer.Append<DacValueCommand>())
            *command = {handler, instance, arguments ? arguments[0].AsFloat() : 0.0f};
    };
    switch (event)
    {
    case kEventEnumerateMode:
    {
        const uint32_t mode = uint32_t(std::max(RoundToInt(arguments[0].AsFloat()), 0));
        arguments[2] = ValueCell::FromText(ModeName(mode));
        const bool supported = std::find(g.modes, g.modes + g.modeCount, mode) != g.modes + g.modeCount;
        arguments[1] = ValueCell::FromFloat(supported ? 1.0f : 0.0f);
        return;
    }
    case kEventSetMode: post(SetModeCommand); return;
    case kEventSetSampleRate: post(SetSampleRateCommand); return;
    case kEventStart2: post(Start2Command); return;
    case kEventStop:
        if (auto* command = buffer.Append<DacWordCommand>())
            *command = {StopCommand, instance};
        return;
    case kEventOfflineMixFrame:
    {
        // In the other states the mixer thread holds this lock, so the call blocks until output
        // goes offline or the thread ends.
        AutoMutex hold(dac.system->mixLock);
        if (!g.threadRunning)
            return;
        const bool mixed = g.mixInFlight != 0;
        FinishMixInFlight(dac);
        // The first request after a start finds nothing in flight and only submits a block; the
        // next one hands it on.
        if (mixed)
            HandOnOfflineFrame(dac);
        g.meter.timer.Start();
        dac.system->Update();
        if (g.threadRunning && g.requested != kStopped)
            StartFrame(dac);
        return;
    }
    default: return;
    }
}

// One pass of the mixer thread; returns the milliseconds to sleep. state is what the thread is
// doing, requested what the commands want, and the two are reconciled at the end of the pass.
uint32_t Dac::RunPeriod()
{
    DacGlobals& g = GetDacGlobals();
    System* s = system;
    switch (g.state.load())
    {
    case kStopped:
        s->Update();
        if (!g.threadRunning)
            return 1;
        break;
    case kRealtime:
    {
        CheckDevice(*this);
        int32_t frames = FramesToMix(*this);
        const int32_t before = writePosition;
        for (; frames > 0; frames -= 256)
        {
            // Order matters: wait for the jobs, let Update run the commands, write the block those
            // jobs made, then submit the next. At 48000 each block covers 5.3 ms.
            FinishMixInFlight(*this);
            s->Update();
            if (!g.threadRunning)
                return 1; // released: this instance is gone
            // A command may have stopped output and released the buffers WriteFrame needs.
            if (g.requested != kRealtime)
                break;
            if (!noDevice)
                WriteFrame(*this);
            // Tested again because WriteFrame itself can lose the device; the block then counts
            // toward the clock.
            if (noDevice)
                noDeviceFrames += 256.0;
            frameReady = 0;
            StartFrame(*this);
        }
        if (g.requested == kRealtime)
            UpdateLatency(*this, before);
        break;
    }
    default: break;
    }
    // Wake times follow a fixed schedule, so work time does not add up as drift: with nextWake at
    // 1010 and the clock at 1004 the sleep is 6 ms. A late thread sleeps 1 ms a pass until it
    // catches up.
    nextWake += uint32_t(periodMs);
    int32_t sleep = int32_t(nextWake - NowMs());
    if (sleep < 0 || sleep > 200)
        sleep = 1;
    if (g.requested != g.state)
    {
        // Going offline releases mixLock so that the offline event can take it; leaving offline
        // takes it back before the thread mixes again.
        if (g.state == kOffline)
            MutexLock(s->mixLock);
        if (g.requested == kOffline)
            MutexUnlock(s->mixLock);
        g.state = g.requested.load();
    }
    return uint32_t(sleep);
}

// Only sets an atomic, so it may be called from another thread. The check follows about 100
// periods of 10 ms later, and a further notice restarts the count.
void Dac::NotifyDeviceChange()
{
    GetDacGlobals().deviceCheck.exchange(kDeviceCheckCountdown);
}

void (*Dac::DeviceChangeNotifier())()
{
    return NotifyDeviceChange;
}

// Looks through the active voices first, then the stopped, paused and resuming ones; null when
// none carries a Dac. The callers here hold the system lock while the lists are walked.
Dac* FindDac(System* system)
{
    auto search = [](Voice* v) -> Dac* {
        for (uint32_t i = 0; i < v->plugInCount; ++i)
            if (v->instances[i]->descriptor->id == PlugInId("Dac0"))
                return static_cast<Dac*>(v->instances[i]);
        return nullptr;
    };
    for (uint32_t i = 0; i < system->voiceNodeCount; ++i)
        if (Dac* d = search(system->voiceNodes[i].voice))
            return d;
    for (Voice* list : {system->stoppedVoices, system->pausedVoices, system->resumingVoices})
        for (Voice* v = list; v != nullptr; v = v->next)
            if (Dac* d = search(v))
                return d;
    return nullptr;
}

void SetDacStartsOffline(bool offline)
{
    g_startsOffline = offline;
}

void MixDacOffline(System* system, double seconds)
{
    DacGlobals& g = GetDacGlobals();
    // requested changes when the command runs, state only at the end of a RunPeriod pass, after
    // mixLock has been released; both must say offline before blocks can be mixed here.
    if (system == nullptr || g.state != Dac::kOffline || g.requested != Dac::kOffline)
        return;
    Lock(system);
    Dac* dac = FindDac(system);
    Unlock(system);
    if (dac == nullptr)
        return;
    g.offlineDue += seconds * double(dac->Parameter(Dac::kSampleRate));
    // One frame is always in flight: it is handed on by the call that mixes the next. A Dac
    // stopped by a command of these frames mixes no more, so the calls are bounded.
    const double owed = g.offlineDue - double(g.offlineMixed.load());
    // At 48000 with 256-frame blocks, a first call for 1/60 s owes 800 frames, so at most 3 + 2 =
    // 5 calls. The first hands on nothing, the next four bring offlineMixed to 1024, past 800, and
    // the loop ends.
    for (int64_t calls = owed > 0.0 ? int64_t(owed / kMixBlockFrames) + 2 : 0;
         calls > 0 && double(g.offlineMixed.load()) < g.offlineDue && g.requested == Dac::kOffline; --calls)
        static_cast<PlugIn*>(dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
}

// Queues a start and waits until it has run. RunPeriod must be going on another thread, since the
// wait only sleeps and does not call Update itself.
void StartDacBlocking(System* system, uint32_t startMode)
{
    DacGlobals& g = GetDacGlobals();
    if (g.requested == (startMode == 0 ? Dac::kRealtime : Dac::kOffline))
        return;
    Lock(system);
    Dac* dac = FindDac(system);
    if (dac == nullptr)
    {
        Unlock(system);
        return;
    }
    ValueCell argument = ValueCell::FromFloat(float(startMode));
    static_cast<PlugIn*>(dac)->OnEvent(Dac::kEventStart2, &argument);
    const uint32_t token = system->GetUpdateCounter();
    Unlock(system);
    while (!system->IsCommandComplete(token))
        ThreadSleep(1);
}

void StopDacBlocking(System* system)
{
    DacGlobals& g = GetDacGlobals();
    if (g.requested == Dac::kStopped)
        return;
    // Captured before the stop is queued, because requested changes during the wait.
    const bool offline = g.requested == Dac::kOffline;
    Lock(system);
    Dac* dac = FindDac(system);
    if (dac == nullptr)
    {
        Unlock(system);
        return;
    }
    static_cast<PlugIn*>(dac)->OnEvent(Dac::kEventStop, nullptr);
    const uint32_t token = system->GetUpdateCounter();
    Unlock(system);
    while (!system->IsCommandComplete(token))
    {
        // Offline, the mixer thread does not call Update, so the queued stop gets to run because
        // this loop asks for blocks itself.
        if (offline)
            static_cast<PlugIn*>(dac)->OnEvent(Dac::kEventOfflineMixFrame, nullptr);
        else
            ThreadSleep(1);
    }
}
} // namespace ko::audio::core
