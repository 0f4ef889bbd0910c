/*
 * Maps three parameters to comb and allpass settings and mixes the reverberated block, with the
 * work split between Process in the mix and Tick on the system's timer. Process notices a changed
 * parameter or rate and has Update recompute the settings. Tick then fits the lines and loads the
 * nodes, and the next Process computes the tail. updateState carries this hand-over through
 * kChanged, kLinesToResize, kTailToCompute and kSteady, with kOff entered when the reverb time is
 * zero. The cached values hold what was mapped last, so a block with unchanged settings maps
 * nothing.
 */
#include "audio/plugins/reverb_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "audio/core/voice.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
constexpr float kSpeedOfSound = 344.8f;
// The floor of the reverb time in MapFeedback; at or below it the combs get a feedback of exactly
// 0.
constexpr float kShortestReverbTime = 0.366f;
constexpr float kSmallestSpace = 2.0f;
// With this ceiling the farthest comb lies at 1.5 x 83.3 / 1.25 = 99.96 m, still inside the 100 m
// the absorption table covers.
constexpr float kLargestSpace = 83.3f;

// Pairs of input and output counts: one input to 1, 2, 4, 6 or 8 outputs. A count added here also
// needs a row of kFanOut in Process and an allpass count in Construct.
const int8_t kModelChannels[] = {1, 1, 1, 2, 1, 4, 1, 6, 1, 8, kChannelsEnd, kChannelsEnd};
const ValueInfo kModelInfos[] = {
    {"CONSTRUCTORPARAM_MAXSPACESIZE", "Maximum Space Size", nullptr, 2.0, 80.0, nullptr},
    {"ATTRIBUTE_SETREVERBTIME", "Reverb time", nullptr, 0.0, 100.0, nullptr},
    {"ATTRIBUTE_SETSPACESIZE", "Space size", nullptr, 2.0, 80.0, nullptr},
    {"ATTRIBUTE_SETBRIGHTNESS", "Brightness", nullptr, 0.0, 100.0, nullptr},
};
// Entry 0 belongs to the constructor and the attributes follow it, so parameter k is described by
// entry k + 1.
ValueDesc g_modelValues[] = {
    Described(MakeValueDesc(0x80100, 2.0, 2.0, 80.0), &kModelInfos[0]),
    Described(MakeValueDesc(0x50100, 0.0, 0.0, 100.0), &kModelInfos[1]),
    Described(MakeValueDesc(0x80100, 15.0, 2.0, 80.0), &kModelInfos[2]),
    Described(MakeValueDesc(0x100, 1.0, 0.0, 100.0), &kModelInfos[3]),
};
const ProcessTable kModelProcess = {nullptr, nullptr, ReverbModel1::Process};
PlugInDescriptor g_model = {"ReverbModel1", ReverbModel1::GetInstanceSize, ReverbModel1::Construct, &kModelProcess,
                            kModelChannels, g_modelValues, nullptr, nullptr, nullptr, PlugInId("RM10"),
                            kKindEffect, 1, ReverbModel1::kParameterCount, 0, 0, 0, 0};

// Absorption at 0, 12.5, ... 100 m.
constexpr float kAbsorption[3][9] = {
    {0.0f, 0.03f, 0.07f, 0.11f, 0.14f, 0.16f, 0.18f, 0.22f, 0.24f},
    {0.0f, 0.12f, 0.23f, 0.30f, 0.35f, 0.40f, 0.43f, 0.46f, 0.50f},
    {0.0f, 0.31f, 0.45f, 0.53f, 0.57f, 0.61f, 0.64f, 0.67f, 0.70f},
};

struct AllpassSetting
{
    float gain;
    float seconds;
};
constexpr AllpassSetting kAllpassA1 = {0.7f, 0.006f};
constexpr AllpassSetting kAllpassA2 = {0.63f, 0.006667f};
constexpr AllpassSetting kAllpassB2 = {0.7777778f, 0.0054f};
constexpr AllpassSetting kAllpassB3 = {0.7f, 0.006f};
constexpr AllpassSetting kAllpassC3 = {0.7777778f, 0.0054f};

// A sieve: a number still unmarked when reached is prime, and marking starts at its square because
// smaller multiples have a smaller factor. The largest square, 13999 x 13999 = 195972001, fits
// uint32_t. MapCombDelays walks the result forwards, so it must ascend.
std::array<uint16_t, kReverbPrimeCount> MakePrimes()
{
    std::array<uint16_t, kReverbPrimeCount> out{};
    std::array<bool, 14000> composite{};
    uint32_t n = 0;
    for (uint32_t v = 2; v < 14000 && n < kReverbPrimeCount; ++v)
    {
        if (composite[v])
            continue;
        out[n++] = uint16_t(v);
        for (uint32_t m = v * v; m < 14000; m += v)
            composite[m] = true;
    }
    return out;
}
const std::array<uint16_t, kReverbPrimeCount> g_primes = MakePrimes();

IAllocator& ModelAllocator(ReverbModel1& m)
{
    return *m.system->allocator;
}

// Returns the line memory to the system's allocator and leaves the timer. clientRegistered is
// still 0 when Construct returned early, and then there is no client to remove.
void ModelRelease(PlugIn* instance)
{
    auto& m = *static_cast<ReverbModel1*>(instance);
    for (DelayLine& line : m.combLines)
        line.Release(ModelAllocator(m));
    for (DelayLine& line : m.allpassLines)
        line.Release(ModelAllocator(m));
    if (m.clientRegistered != 0)
    {
        m.system->RemoveTimerClient(&m.client);
        m.clientRegistered = 0;
        AddTimerClientSlot(&m, nullptr);
    }
}

uint32_t ModelQuery(PlugIn* instance)
{
    return instance->timerClient != nullptr ? instance->timerClient->cycles : 0u;
}
const PlugInOperations kModelOperations = {ModelRelease, PlugInEventNothing, ModelQuery, PlugInDestroyBase};

// The line's buffer zeroed, its history restarted and its node's memory cleared.
void ClearLine(DelayLine& line, DelayNode& node)
{
    if (line.buffer != nullptr)
        std::memset(line.buffer, 0, size_t(line.ringLength) * size_t(line.channelCount) * sizeof(float));
    line.SetDelay(line.delay);
    node.reset(&node);
}

// Grows the line to hold delay + extra samples and points its tap at delay; false when the
// allocation failed.
bool FitLine(IAllocator& allocator, DelayLine& line, int32_t delay, int32_t room)
{
    // A buffer that is large enough stays, so a smaller space costs no allocation and a retry
    // passes over the lines already grown. A comb delay of 1693 with room 3 needs a capacity of
    // 1696.
    if (line.buffer == nullptr || line.capacity < delay + room)
        if (!line.Resize(allocator, delay + room))
            return false;
    if (line.delay == 0)
        line.SetDelay(delay);
    else
        line.ChangeDelay(delay);
    return true;
}

// Exchanges the buffers just as a processed block does, so that the zeros are what the mix carries
// on with.
void SilenceOutput(ReverbModel1& m, mixer::Mixer& mixer)
{
    for (uint32_t c = 0; c < m.outputChannels; ++c)
        std::memset(mixer.output->Channel(c), 0, kMixBlockFrames * sizeof(float));
    mixer.ExchangeBuffers();
}
} // namespace

const uint16_t* ReverbPrimes()
{
    return g_primes.data();
}

PlugInDescriptor& ReverbModel1::Descriptor()
{
    return g_model;
}

// Rounds the size up to a multiple of 8: 1001 would become 1008.
uint32_t ReverbModel1::GetInstanceSize(const PlugInSpec*)
{
    return (uint32_t(sizeof(ReverbModel1)) + 7u) & ~7u;
}

// Spreads the combs evenly from size / 1.25 to 1.5 times that. A size of 15 gives 12 m to 18 m in
// steps of 1.2 m. Must run before MapCombDelays and MapDamping, which read the distances.
void ReverbModel1::MapSpace()
{
    float size = std::clamp(Parameter(kSpaceSize), kSmallestSpace, kLargestSpace);
    SetParameter(kSpaceSize, size);
    float dmin = size / 1.25f;
    float dmax = 1.5f * dmin;
    if (dmax >= 100.0f)
    {
        dmin = 66.666664f;
        dmax = 100.0f;
    }
    for (uint32_t k = 0; k < kReverbCombs; ++k)
        distances[k] = dmin + float(k) * (dmax - dmin) / 5.0f;
}

// The search runs at 48000 Hz at most, and higher rates scale the prime found. The farthest comb
// then needs 48000 x 99.96 / 344.8 = 13915.6 samples, which the table still reaches. For 12 m it
// needs 1670.5, so the delay is 1693, or 3386 at 96000 Hz.
void ReverbModel1::MapCombDelays()
{
    const float base = std::min(rate, 48000.0f);
    const float scale = rate > 48000.0f ? rate / 48000.0f : 1.0f;
    uint32_t next = 0;
    for (uint32_t k = 0; k < kReverbCombs; ++k)
    {
        const float n = base * distances[k] / kSpeedOfSound;
        while (next < kReverbPrimeCount && !(float(primes[next]) > n))
            ++next;
        if (next >= kReverbPrimeCount)
            continue; // the table is exhausted: the delay stays
        const float prime = float(primes[next]);
        combDelays[k] = scale > 1.0f ? int32_t(prime * scale) : int32_t(prime);
        // Stepping past the prime just used keeps the delays distinct and ascending, even when two
        // distances fall below the same prime.
        ++next;
    }
}

// Blends two absorption rows by rate, the rows standing for 10000, 25000 and 50000 Hz, then reads
// the blend at each distance. At 48000 Hz w is 0.08, so the 12.5 m point is 0.92 x 0.31 + 0.08 x
// 0.12 = 0.2948. For 12 m t is 0.04, which gives 0.96 x 0.2948 = 0.283008.
void ReverbModel1::MapDamping()
{
    const float r = std::clamp(rate, 10000.0f, 50000.0f);
    float curve[9];
    for (uint32_t i = 0; i < 9; ++i)
    {
        if (r <= 25000.0f)
        {
            const float w = (25000.0f - r) / 15000.0f;
            curve[i] = kAbsorption[1][i] * (1.0f - w) + kAbsorption[0][i] * w;
        }
        else
        {
            const float w = (50000.0f - r) / 25000.0f;
            curve[i] = kAbsorption[2][i] * (1.0f - w) + kAbsorption[1][i] * w;
        }
    }
    for (uint32_t k = 0; k < kReverbCombs; ++k)
    {
        const float d = std::clamp(distances[k], 0.0f, 100.0f);
        // Finds the first table point at or beyond the distance. A distance of 0 leaves q and p
        // both at 0 and reads curve[0].
        uint32_t q = 0;
        while (q < 8 && float(q) * 12.5f < d)
            ++q;
        const uint32_t p = q > 0 ? q - 1 : 0;
        const float t = (float(q) * 12.5f - d) / 12.5f;
        damping[k] = t * curve[p] + (1.0f - t) * curve[q];
    }
}

// Needs the final damping, after Update has scaled it. Damped feedback has a steady gain of
// feedback / (1 - damping), which this makes 1 - r, below 1 for a finite reverb time. At 2 seconds
// r is 0.183 and the gain 0.817.
void ReverbModel1::MapFeedback()
{
    const float r = kShortestReverbTime / std::max(Parameter(kReverbTime), kShortestReverbTime);
    for (uint32_t k = 0; k < kReverbCombs; ++k)
        feedback[k] = (1.0f - damping[k]) * (1.0f - r);
}

void ReverbModel1::MapAllpasses()
{
    AllpassSetting set[kReverbMaxAllpasses] = {kAllpassA1, {}, {}};
    if (allpassCount == 2)
    {
        set[0] = kAllpassA2;
        set[1] = kAllpassB2;
    }
    else if (allpassCount == 3)
    {
        set[0] = kAllpassA2;
        set[1] = kAllpassB3;
        set[2] = kAllpassC3;
    }
    for (uint32_t a = 0; a < allpassCount; ++a)
    {
        allpassGains[a] = set[a].gain;
        // Rounded to the nearest sample: at 48000 Hz 0.0054 seconds is 259.2 samples and becomes
        // 259.
        allpassDelays[a] = int32_t(std::lround(double(rate) * double(set[a].seconds)));
    }
    // Above four outputs one is the silent LFE and doesn't count: 8 outputs give 2 / 7, 4 give 2 /
    // 4.
    const uint32_t n = outputChannels > 4 ? outputChannels - 1u : outputChannels;
    allpassScale = 2.0f / float(std::max(n, 1u));
}

// Runs in the mix and allocates nothing. The order matters, since the damping needs the distances
// and the feedback needs the damping.
void ReverbModel1::Update()
{
    const bool sizeChanged = Parameter(kSpaceSize) != cachedSize;
    const bool brightnessChanged = Parameter(kBrightness) != cachedBrightness;
    const bool rateChanged = rate != cachedRate;
    if (sizeChanged)
    {
        MapSpace();
        MapCombDelays();
    }
    else if (rateChanged)
    {
        MapCombDelays();
        // Lines fitted for the old rate are muted until Tick has refitted them. A new size alone
        // leaves the flag set, so the old lines sound on meanwhile.
        linesReady = 0;
    }
    if (sizeChanged || rateChanged || brightnessChanged)
        MapDamping();
    // The brightness scales the damping whenever it is recomputed; the lines' memory is reset
    // only when the brightness itself changed.
    if (brightnessChanged)
        for (DelayNode& node : combNodes)
            CombReset(&node);
    const float brightness = Parameter(kBrightness);
    // Divides only damping that MapDamping has just rebuilt; after a change of the reverb time
    // alone a second division would shrink it again.
    if (sizeChanged || rateChanged || brightnessChanged)
    {
        // The last comb is the farthest and has the largest damping, so this lower bound keeps
        // every quotient below 1 even at brightness 0. It is taken before the loop overwrites that
        // value.
        const float divisor = std::max(brightness, damping[kReverbCombs - 1] + 0.001f);
        for (float& c : damping)
            c /= divisor;
    }
    MapFeedback();
    MapAllpasses();
    cachedTime = Parameter(kReverbTime);
    cachedSize = Parameter(kSpaceSize);
    cachedBrightness = brightness;
    cachedRate = rate;
    // Lets the next Tick fit the lines and load the nodes with the new settings.
    updateState = kLinesToResize;
}

// Returns false as soon as an allocation or the timer registration fails. Without constructor
// cells the combs start with no buffer, and Process stays silent until Tick has made them.
bool ReverbModel1::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto& m = *static_cast<ReverbModel1*>(instance);
    m.operations = &kModelOperations;
    m.attributes = m.values;
    CopyParameterDefaults(*m.descriptor, m.values);
    m.primes = g_primes.data();
    m.rate = m.system->sampleRate;
    m.allpassCount = m.outputChannels <= 1 ? 1 : m.outputChannels <= 4 ? 2 : 3;
    // A size of 0 can't equal a clamped one, so the first Update maps everything.
    m.cachedTime = m.cachedSize = m.cachedRate = 0.0f;
    m.cachedBrightness = 1.0f;
    m.timerTime = 0.0f;
    m.linesReady = 0;
    m.updateState = kOff;
    m.clientRegistered = 0;
    m.client = TimerClient{};
    std::memset(m.combDelays, 0, sizeof(m.combDelays));
    std::memset(m.damping, 0, sizeof(m.damping));
    std::memset(m.feedback, 0, sizeof(m.feedback));
    for (uint32_t k = 0; k < kReverbCombs; ++k)
    {
        DelayNode::Init(&m.combNodes[k]);
        m.combNodes[k].process = CombProcess;
        m.combNodes[k].reset = CombReset;
        m.combLines[k].Init();
        m.combLines[k].channelCount = 1;
        m.combLines[k].extra = 2;
    }
    for (uint32_t a = 0; a < kReverbMaxAllpasses; ++a)
    {
        DelayNode::Init(&m.allpassNodes[a]);
        m.allpassNodes[a].process = AllPassProcess;
        m.allpassNodes[a].reset = AllPassReset;
        m.allpassLines[a].Init();
        m.allpassLines[a].channelCount = 1;
        m.allpassLines[a].extra = 1;
    }
    if (constructorCells != nullptr)
    {
        // Lines for the largest space the voice will use, so that no later growth is needed.
        const float saved = m.Parameter(kSpaceSize);
        // MapSpace reads its size from the parameter, so the maximum is put there for a moment.
        // The distances and delays it leaves are replaced by the first Update.
        m.SetParameter(kSpaceSize, constructorCells[0].AsFloat());
        m.MapSpace();
        m.MapCombDelays();
        m.SetParameter(kSpaceSize, saved);
        for (uint32_t k = 0; k < kReverbCombs; ++k)
            if (!m.combLines[k].Init(ModelAllocator(m), 1, m.combDelays[k] + 3, 2))
                return false;
    }
    m.MapAllpasses();
    for (uint32_t a = 0; a < m.allpassCount; ++a)
        if (!m.allpassLines[a].Init(ModelAllocator(m), 1, m.allpassDelays[a] + 2, 1))
            return false;
    for (uint32_t k = 0; k < kReverbCombs; ++k)
        m.combLines[k].SetNode(&m.combNodes[k]);
    for (uint32_t a = 0; a < kReverbMaxAllpasses; ++a)
        m.allpassLines[a].SetNode(&m.allpassNodes[a]);
    // A nonzero result counts as failure.
    if (m.system->AddTimerClient(&m.client, Tick, &m, "ReverbModel1", 0, 0))
        return false;
    m.clientRegistered = 1;
    AddTimerClientSlot(&m, &m.client);
    return true;
}

// Does nothing for the lines unless Update has asked for it, and fits none while the reverb time
// is zero.
void ReverbModel1::Tick(void* context, float)
{
    auto& m = *static_cast<ReverbModel1*>(context);
    m.rate = m.system->sampleRate;
    const float time = m.Parameter(kReverbTime);
    if (time <= 0.0f)
    {
        // Clears once, on the first tick after the time fell to zero; timerTime remembers the last
        // one.
        if (m.timerTime > 0.0f)
        {
            for (uint32_t k = 0; k < kReverbCombs; ++k)
                ClearLine(m.combLines[k], m.combNodes[k]);
            for (uint32_t a = 0; a < m.allpassCount; ++a)
                ClearLine(m.allpassLines[a], m.allpassNodes[a]);
        }
        m.timerTime = time;
        return;
    }
    m.timerTime = time;
    if (m.updateState != kLinesToResize)
        return;
    IAllocator& allocator = ModelAllocator(m);
    for (uint32_t k = 0; k < kReverbCombs; ++k)
    {
        // One sixth averages the six combs, so their sum needs no scaling later.
        CombSetParams(&m.combNodes[k], -m.damping[k], -m.feedback[k], -m.damping[k], 1.0f / 6.0f);
        if (!FitLine(allocator, m.combLines[k], m.combDelays[k], 3))
            return; // tried again on the next tick
    }
    for (uint32_t a = 0; a < m.allpassCount; ++a)
    {
        AllPassSetParams(&m.allpassNodes[a], m.allpassGains[a], m.allpassScale);
        if (!FitLine(allocator, m.allpassLines[a], m.allpassDelays[a], 2))
            return;
    }
    // Reached only when every line fits; an earlier return leaves the state at kLinesToResize.
    m.linesReady = 1;
    m.updateState = kTailToCompute;
}

uint32_t ReverbModel1::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& m = *static_cast<ReverbModel1*>(instance);
    const float time = m.Parameter(kReverbTime);
    if (m.updateState == kTailToCompute)
    {
        int32_t longest = 0, longestAllpass = 0;
        float largestGain = 0.0f;
        for (uint32_t k = 0; k < kReverbCombs; ++k)
            longest = std::max(longest, m.combDelays[k]);
        for (uint32_t a = 0; a < m.allpassCount; ++a)
        {
            longestAllpass = std::max(longestAllpass, m.allpassDelays[a]);
            largestGain = std::max(largestGain, m.allpassGains[a]);
        }
        // After 10 / -log10(g) trips a gain g has fallen to 10^-10, and each trip takes one delay.
        // The nearest comb has the least damping and so the largest feedback. With a feedback of 0
        // the logarithm is minus infinity and only the delay itself remains.
        const double combPart = double(longest) - 10.0 * double(longest) / std::log10(double(m.feedback[0]));
        const double allpassPart =
            double(longestAllpass) - 10.0 * double(longestAllpass) / std::log10(double(largestGain));
        const double cap = 2.0 * double(time) * double(m.rate);
        SetTail(&m, float(std::min(combPart + allpassPart, cap)));
        m.updateState = kSteady;
    }
    if (time <= 0.0f)
    {
        SilenceOutput(m, *mixer);
        m.updateState = kOff;
        return 1;
    }
    const float rate = mixer->OutputRate();
    if (time != m.cachedTime || m.Parameter(kSpaceSize) != m.cachedSize ||
        m.Parameter(kBrightness) != m.cachedBrightness || rate != m.cachedRate)
    {
        // Read before the state is overwritten. Coming from off, the block is silent and mapped at
        // once; otherwise it is mixed with the old settings and Update waits until the end.
        const bool fromOff = m.updateState == kOff;
        m.updateState = kChanged;
        m.rate = rate;
        if (fromOff)
        {
            SilenceOutput(m, *mixer);
            m.Update();
            return 1;
        }
    }
    bool ready = m.linesReady != 0;
    for (const DelayLine& line : m.combLines)
        ready = ready && line.buffer != nullptr && line.delay > 0;
    for (uint32_t a = 0; a < m.allpassCount; ++a)
        ready = ready && m.allpassLines[a].buffer != nullptr && m.allpassLines[a].delay > 0;
    // Rounds up to a multiple of 16, which can cost up to 15 bytes, so the check below measures
    // from the aligned address.
    auto* area = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(mixer->scratchCurrent) + 15u) & ~uintptr_t(15));
    if (!ready || mixer->scratchCurrent == nullptr || reinterpret_cast<uint8_t*>(area) + kScratchBytes > mixer->scratchEnd)
    {
        SilenceOutput(m, *mixer);
        if (m.updateState == kChanged)
            m.Update();
        return 1;
    }
    alignas(16) float sum[kMixBlockFrames];
    alignas(16) float taps[kReverbMaxAllpasses][kMixBlockFrames];
    SampleBuffer sumBuffer = {m.system, sum, 0, uint16_t(kMixBlockFrames), 1};
    for (uint32_t k = 0; k < kReverbCombs; ++k)
    {
        m.combLines[k].SetScratch(area, int32_t(kScratchBytes / sizeof(float)));
        // The sum starts uninitialised: the first comb passes 0 to overwrite it and the others
        // pass 1 to add.
        m.combLines[k].ProcessDelay(int32_t(kMixBlockFrames), *mixer->input, sumBuffer, k == 0 ? 0u : 1u);
        // The scratch belongs to the mixer and is lent for this call only.
        m.combLines[k].SetScratch(nullptr, 0);
    }
    for (uint32_t a = 0; a < m.allpassCount; ++a)
    {
        SampleBuffer out = {m.system, taps[a], 0, uint16_t(kMixBlockFrames), 1};
        m.allpassLines[a].SetScratch(area, int32_t(kScratchBytes / sizeof(float)));
        // The allpasses run side by side, each on the same comb sum, not one after another.
        m.allpassLines[a].ProcessDelay(int32_t(kMixBlockFrames), sumBuffer, out, 0);
        m.allpassLines[a].SetScratch(nullptr, 0);
    }
    // Which allpass feeds each output; -1 is the silent LFE.
    static constexpr int8_t kFanOut[5][8] = {
        {0, -1, -1, -1, -1, -1, -1, -1}, {0, 1, -1, -1, -1, -1, -1, -1}, {0, 1, 0, 1, -1, -1, -1, -1},
        {0, 1, 2, 0, 2, -1, -1, -1},     {0, 1, 2, 0, 2, 0, 2, -1},
    };
    const uint32_t n = m.outputChannels;
    const uint32_t row = n <= 1 ? 0 : n == 2 ? 1 : n <= 4 ? 2 : n <= 6 ? 3 : 4;
    for (uint32_t c = 0; c < n; ++c)
    {
        const int8_t source = c < 8 ? kFanOut[row][c] : -1;
        float* out = mixer->output->Channel(c);
        // Also keeps an allpass that did not run from being copied, as its taps are uninitialised.
        if (source < 0 || uint32_t(source) >= m.allpassCount)
            std::memset(out, 0, kMixBlockFrames * sizeof(float));
        else
            std::memcpy(out, taps[source], kMixBlockFrames * sizeof(float));
    }
    mixer->ExchangeBuffers();
    // Runs last so that this whole block used one set of settings.
    if (m.updateState == kChanged)
        m.Update();
    return 1;
}
} // namespace ko::audio::core
