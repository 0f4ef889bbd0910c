/*
 * Plays an engine-like recording on one channel at a speed set by an rpm parameter, moving through
 * it cycle by cycle. Events only queue commands; the set-data command binds the recording to the
 * reader and resets playback. For each block Prepare stores the frame count, then Process picks a
 * new position near the wanted rpm about every 10 ms, cross-fades to it by whole cycles and
 * resamples onwards from there. The end of each block caches the source around the play position,
 * which the next jump needs for its fade-out.
 */
#include "audio/plugins/tavri_player.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/plugins/parameter_command.h"
#include "core/math/saturate.h"

namespace ko::audio::core
{
namespace
{
// The groups lie in one array with nothing to separate them, so their order and the counts in the
// descriptor and the event table must agree. A record added in one group shifts all that follow.
ValueDesc g_tavriValues[] = {
    // group A: the data pointer
    MakeValueDesc(0x400, 0.0, 0.0, 0.0),
    // parameters
    MakeValueDesc(0x70100, 1000.0, 0.0, 20000.0),
    MakeValueDesc(0x100, 0.0, 0.0, 20000.0),
    MakeValueDesc(0x101, 0.0, 0.0, 196000.0),
    MakeValueDesc(0x70101, 0.0, 0.0, 20000.0),
    MakeValueDesc(0x70101, 0.0, 0.0, 20000.0),
    // event 0: the data pointer
    MakeValueDesc(0x400, 0.0, 0.0, 0.0),
};
const EventDesc kTavriEvents[] = {{1, nullptr}, {0, nullptr}};
const int8_t kTavriChannels[] = {0, 1, kChannelsEnd, kChannelsEnd};
const ProcessTable kTavriProcess = {nullptr, TavriPlayer::Prepare, TavriPlayer::Process};
PlugInDescriptor g_tavri = {"TavriPlayer", TavriPlayer::GetInstanceSize, TavriPlayer::Construct, &kTavriProcess,
                            kTavriChannels, g_tavriValues, kTavriEvents, nullptr, nullptr, PlugInId("Tvr0"),
                            kKindPlayer, 1, TavriPlayer::kParameterCount, 2, 0, 0, 0};
const PlugInOperations kTavriOperations = {PlugInReleaseNothing, TavriPlayer::OnEvent, PlugInQueryZero,
                                           PlugInDestroyBase};

constexpr float kCrossFadeSeconds = 0.0005f;
// This is the single-precision 0.01 widened to double, about 0.00999999978, and not the double
// 0.01.
constexpr double kChoiceInterval = double(0.01f);
constexpr uint32_t kRandomSeed = 0x12345678u;
constexpr uint32_t kLongestRun = 64; // source samples per read
// 120 s/min over two revolutions: output samples per cycle = rate * 120 / rpm.
constexpr float kSecondsPerCycleAtOneRpm = 120.0f;
// A grain read's source samples and its continuity sample fit one scratch channel.
constexpr int32_t kLongestGrain = int32_t(kMixBlockFrames) - 1;

// The object's size is rounded up to 8 bytes, and the reader's table space starts there. The
// instance size and TableSpace must both use this figure.
uint32_t BaseSize()
{
    return (uint32_t(sizeof(TavriPlayer)) + 7u) & ~7u;
}

// The table space an instance reserves for the data it is created with.
uint32_t TableSpaceFor(const ValueCell* constructorCells)
{
    const auto* data = constructorCells ? static_cast<const uint8_t*>(constructorCells[0].AsPointer()) : nullptr;
    if (data == nullptr)
        return TavriPlayer::kDefaultTableSpace;
    // The size is held in 64 bits, so adding the object's size below cannot wrap around and slip
    // under the limit.
    const uint64_t bytes = TavriReader::DataSize(data);
    // A voice block records an instance's size in 16 bits.
    if (bytes + BaseSize() > 0xFFFFu)
        return 0;
    return uint32_t(bytes);
}

// The record is stored by value in the command buffer, handler first. Its handler returns the
// record's size.
struct TavriDataRecord
{
    CommandHandler handler;
    PlugIn* instance;
    ValueCell argument;
};

// The count is truncated, so 12.9 samples give 12, and a negative count becomes 0.
int32_t SourceCount(float samples, int32_t limit)
{
    return std::clamp(TruncateToInt32(double(samples)), 0, limit);
}

void ReadOrSilence(TavriReader& reader, int32_t start, int32_t count, int32_t outCount, float* out, float* scratch,
                   bool fromCache)
{
    // A read that would leave the recording gives silence for those frames.
    if (!reader.ReadResampled(start, count, outCount, out, scratch, fromCache))
        std::fill(out, out + std::max(outCount, 0), 0.0f);
}
} // namespace

PlugInDescriptor& TavriPlayer::Descriptor()
{
    return g_tavri;
}

uint32_t TavriPlayer::GetInstanceSize(const PlugInSpec* plugInSpec)
{
    return BaseSize() + TableSpaceFor(plugInSpec ? plugInSpec->constructorCells : nullptr);
}

uint32_t* TavriPlayer::TableSpace()
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(this) + BaseSize());
}

bool TavriPlayer::Construct(PlugIn* instance, const ValueCell* constructorCells)
{
    auto* p = static_cast<TavriPlayer*>(instance);
    // The place of the parameter cells is handed on as a byte offset from the instance;
    // ConstructAt itself assumes no fixed position for them.
    const auto offset = uint32_t(reinterpret_cast<uint8_t*>(p->values) - reinterpret_cast<uint8_t*>(p));
    return ConstructAt(instance, constructorCells, offset);
}

bool TavriPlayer::ConstructAt(PlugIn* instance, const ValueCell* constructorCells, uint32_t offset)
{
    auto* p = static_cast<TavriPlayer*>(instance);
    p->operations = &kTavriOperations;
    p->reader.Reset();
    p->attributes = reinterpret_cast<ValueCell*>(reinterpret_cast<uint8_t*>(instance) + offset);
    CopyParameterDefaults(*p->descriptor, p->attributes);
    // Data passed to the constructor only sizes the table space. Nothing plays until a set-data
    // command has bound a recording.
    p->hasData = 0;
    p->framesToProduce = 0;
    p->data = nullptr;
    // Equal rates mean no rate change is pending; binding data may set them apart.
    p->outputRate = p->reportedRate = p->system->sampleRate;
    p->playPosition = 0;
    p->randomState = kRandomSeed;
    p->nextChoiceTime = 0.0;
    // This is the same calculation that sized the instance, and it bounds the space the reader is
    // given for its tables.
    p->tableSpaceBytes = TableSpaceFor(constructorCells);
    p->SetParameter(kRpm, 1000.0f);
    for (uint32_t i = kJitter; i < kParameterCount; ++i)
        p->SetParameter(i, 0.0f);
    return true;
}

void TavriPlayer::OnEvent(PlugIn* instance, uint32_t event, ValueCell* arguments)
{
    CommandBuffer& buffer = instance->system->commandBuffer;
    if (event == kEventSetData)
    {
        auto* command = buffer.Append<TavriDataRecord>();
        // When the buffer has no room the event is dropped and the player keeps its current data.
        if (command != nullptr)
            *command = {SetDataCommand, instance, arguments ? arguments[0] : ValueCell{0, ValueCell::kPointerTag}};
        return;
    }
    buffer.AppendWord(ClearDataCommand, instance);
}

bool TavriPlayer::PostSetRpm(PlugIn* instance, System* system, float rpm, float jitterWidth)
{
    // The array's length must match the count of 2 that SetRpmCommand passes to
    // ApplyParameterCommand.
    const float values[2] = {rpm, jitterWidth};
    return PostParameterCommand(system, instance, SetRpmCommand, values);
}

uint32_t TavriPlayer::SetRpmCommand(void* record)
{
    return ApplyParameterCommand<2>(record);
}

uint32_t TavriPlayer::SetDataCommand(void* record)
{
    auto* command = static_cast<TavriDataRecord*>(record);
    auto* p = static_cast<TavriPlayer*>(command->instance);
    p->hasData = 1;
    p->data = static_cast<const uint8_t*>(command->argument.AsPointer());
    // Nothing valid loaded (no data, a wrong magic, bad tables, rate 0) plays as no data.
    if (!p->reader.Load(p->data, p->TableSpace(), p->tableSpaceBytes) || p->reader.sampleRate == 0)
    {
        p->hasData = 0;
        return sizeof(TavriDataRecord);
    }
    // The player outputs at the recording's own rate. If that differs from the system's, Process
    // first sends an empty block to announce it.
    p->outputRate = float(p->reader.sampleRate);
    p->reportedRate = p->system->sampleRate;
    // -1 means that nothing is cached yet; Process tests for it and makes the first jump without a
    // cross-fade.
    p->reader.firstCachedBlock = -1;
    p->reader.secondMarker = -1;
    p->playPosition = 0;
    // A due time of 0 makes the next Process choose a position at once, and the fixed seed repeats
    // the same random sequence after each binding.
    p->nextChoiceTime = 0.0;
    p->randomState = kRandomSeed;
    p->SetParameter(kDataRate, float(p->reader.sampleRate));
    p->SetParameter(kDataMinRpm, p->reader.minRpm);
    p->SetParameter(kDataMaxRpm, p->reader.maxRpm);
    std::memset(p->reader.cache, 0, sizeof(p->reader.cache));
    p->reader.cacheValid = 0;
    return sizeof(TavriDataRecord);
}

uint32_t TavriPlayer::ClearDataCommand(void* record)
{
    auto* command = static_cast<WordCommand*>(record);
    // Only the flag is dropped. Position, reader and cache stay as they are until a new set-data
    // command resets them.
    static_cast<TavriPlayer*>(static_cast<PlugIn*>(command->word))->hasData = 0;
    return sizeof(WordCommand);
}

float TavriPlayer::Random(float width)
{
    // The result comes from the state before the update and runs from 0 to width, the top
    // included, because the largest remainders round up to 2^31 as floats. From the seed
    // 0x12345678 and a width of 4 the first result is 0.142 x 4 = 0.569.
    const uint32_t x = randomState;
    const uint32_t t = x ^ 0x1D872B41u;
    const uint32_t u = t ^ (t >> 5);
    // t ^ u is simply t >> 5, so the new state is t shifted down with the low five bits of u
    // placed on top.
    randomState = t ^ u ^ (u << 27);
    return float(x % 0x7FFFFFFFu) * width * 4.656612873077393e-10f; // 2^-31
}

int32_t TavriPlayer::Prepare(PlugIn* instance, mixer::Mixer*, uint8_t, int32_t frames)
{
    // Never more than one mixer block: the output channel has no room beyond it.
    static_cast<TavriPlayer*>(instance)->framesToProduce = std::clamp(frames, 0, int32_t(kMixBlockFrames));
    return 0;
}

uint32_t TavriPlayer::Process(PlugIn* instance, mixer::Mixer* mixer, uint8_t)
{
    auto& p = *static_cast<TavriPlayer*>(instance);
    TavriReader& r = p.reader;
    mixer->channelCount = p.outputChannels;
    if (!p.hasData)
        return 0;
    if (p.outputRate != p.reportedRate)
    {
        // One empty block lets the resampler after us switch rates.
        mixer->framesProduced = 0;
        mixer->producedRate = p.outputRate;
        p.reportedRate = p.outputRate;
        return 1;
    }

    const float width = std::min(p.Parameter(kJitter), float(r.cycleCount - 1));
    const float rpm = p.Parameter(kRpm);
    int32_t frames = p.framesToProduce;
    mixer->framesProduced = uint32_t(frames);
    mixer->producedRate = p.outputRate;
    // The sound goes to channel 0 alone. Channels 2 and 3 of the same output buffer serve as
    // working space and are overwritten.
    float* out = mixer->output->Channel(0);
    float* mix = mixer->output->Channel(2);
    float* scratch = mixer->output->Channel(3);
    // Half a millisecond in whole frames: 22 at 44100 Hz.
    int32_t fade = int32_t(std::floor(p.outputRate * kCrossFadeSeconds));
    int32_t produced = 0;

    // A block shorter than the cross-fade makes no choice. The due time stays as it was, so the
    // next block that is long enough makes it.
    if (mixer->time >= p.nextChoiceTime && frames >= fade)
    {
        const float current = r.CycleForSample(p.playPosition);
        const float target = r.CycleForSample(r.SampleForRpm(rpm));
        // The window of choice is centred on the target cycle and shifted to stay within the
        // recording. With 30 cycles, a width of 4 and target 29, it would start at 27; the limit
        // 30 - 4 - 2 moves that to 24.
        float first = target - width / 2.0f;
        if (first < 0.0f)
            first = 0.0f;
        else if (first > float(r.cycleCount) - width - 2.0f)
            first = float(r.cycleCount) - width - 2.0f;
        const float chosen = p.Random(width) + first;
        const int32_t chosenSample = r.SampleForCycle(chosen);

        // Jumps are whole cycles, so the phase within the cycle is kept.
        int32_t next = p.playPosition;
        if (chosenSample < p.playPosition)
        {
            // Truncation keeps the phase: from cycle 12.7 to a choice of 9.9 is 2.8 back, so the
            // jump is 2 cycles, to 10.7. Less than one cycle back is no jump.
            const int32_t back = TruncateToInt32(double(current - chosen));
            if (back > 0)
                next = r.SampleForCycle(current - float(back));
        }
        else if (chosenSample > p.playPosition + TruncateToInt32(double(r.CycleLength(current))))
        {
            // Going forward, from 12.7 to a choice of 16.0 is 3.3, so the jump is 3 cycles, to
            // 15.7. A choice within the next cycle is left for normal playback to reach.
            next = r.SampleForCycle(float(TruncateToInt32(double(chosen - current))) + current);
        }
        p.nextChoiceTime = mixer->time + kChoiceInterval;

        if (next != p.playPosition)
        {
            if (r.firstCachedBlock == -1)
                fade = 0; // the first jump after binding has no old grain
            const float outputPerCycle = p.outputRate * kSecondsPerCycleAtOneRpm / rpm;
            const float k = 1.0f / outputPerCycle;
            // At 48000 Hz and 3000 rpm a cycle lasts 48000 x 120 / 3000 = 1920 output frames. A
            // 24-frame fade over a 1000-sample cycle then needs 12.5 source samples, cut to 12.
            const int32_t oldCount = SourceCount(r.CycleLength(current) * float(fade) * k, kLongestGrain);
            ReadOrSilence(r, p.playPosition, oldCount, fade, mix, scratch, true);
            // The old grain must be faded into the output before the second read, which reuses the
            // same working channel. The two gains add up to 1 at each frame.
            for (int32_t i = 0; i < fade; ++i)
                out[i] = (1.0f - float(i) / float(fade)) * mix[i];
            p.playPosition = next;
            const int32_t newCount =
                SourceCount(r.CycleLength(r.CycleForSample(next)) * float(fade) * k, kLongestGrain);
            ReadOrSilence(r, next, newCount, fade, mix, scratch, false);
            for (int32_t i = 0; i < fade; ++i)
                out[i] += (float(i) / float(fade)) * mix[i];
            // The cross-fade counts towards the block, and the position moves past the new grain,
            // so the loop below carries on where the fade ended.
            frames -= fade;
            p.playPosition += newCount;
            produced = fade;
        }
    }

    while (frames > 0)
    {
        const float cycle = r.CycleLength(r.CycleForSample(p.playPosition));
        const float outputPerCycle = p.outputRate * kSecondsPerCycleAtOneRpm / rpm;
        // With 256 frames, 1920 frames per cycle and a 1000-sample cycle, 133 samples are needed.
        // That is over 64, so the loop does two runs of 64 samples in 122 frames and a last one of
        // 6 samples in 12 frames. At rpm 0 the cycle is infinitely long, the count is 0 and the
        // position stands still.
        int32_t count = SourceCount(float(frames) / outputPerCycle * cycle, INT32_MAX);
        int32_t outCount = frames;
        if (count > int32_t(kLongestRun))
        {
            count = int32_t(kLongestRun);
            // At least one frame a run, so a huge rpm cannot stall the block.
            outCount = std::clamp(TruncateToInt32(double(outputPerCycle / cycle * float(kLongestRun))), 1, frames);
        }
        ReadOrSilence(r, p.playPosition, count, outCount, out + produced, scratch, false);
        produced += outCount;
        frames -= outCount;
        p.playPosition += count;
    }

    // The next jump's fade-out reads the old grain from this copy.
    r.CacheBlocks(p.playPosition);
    // The exchange comes last, because the output and both working channels point into the buffer
    // that is handed over here.
    mixer->ExchangeBuffers();
    return 1;
}
} // namespace ko::audio::core
