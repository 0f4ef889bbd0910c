/*
 * Convolves audio with up to two long responses by multiplying spectra, a part of the work in each
 * frame. Setup makes the work area, signal ring and transform plan and fills the schedule; Load
 * then points a slot at response data the engine converts in place but does not own. Each
 * ConvolveFrame call takes one frame in, does the work its schedule row names and gives one frame
 * out. Pairs of input and output blocks swap roles at a block's end. Setup has to precede Load,
 * because segment counts come from the block size.
 */
#include "audio/core/convolution_engine.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "audio/core/channel_folds.h"
#include "core/memory/allocator.h"

namespace ko::audio::core
{
namespace
{
// Engines that share one response convert its segments in place; mix jobs of one level run in
// parallel, so the read, swap and store of a header word happen under this lock. An engine only
// uses segments below its own converted count, which never passes what is converted.
std::mutex g_conversionLockC;

// Works on single bytes, so neither the host's byte order nor the pointer's alignment matters.
int32_t ReadBigEndian32C(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
}

void WriteBigEndian32C(uint8_t* p, int32_t value)
{
    const uint32_t v = uint32_t(value);
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

bool PowerOfTwoC(uint32_t v)
{
    // v & (v - 1) drops the lowest set bit: 1024 leaves 0, 1000 leaves 992. Zero would pass that
    // test, so it is ruled out on its own.
    return v != 0 && (v & (v - 1)) == 0;
}

uint32_t Log2C(uint32_t v)
{
    uint32_t n = 0;
    while ((1u << n) < v)
        ++n;
    return n;
}

void FreeBufferC(IAllocator* allocator, void* pointer)
{
    if (pointer != nullptr && allocator != nullptr)
        allocator->Free(pointer, 0);
}

// Brings the next segment of a slot's data to host order when this engine is the one to do it.
void HeaderStepC(const ConvolutionSlot& slot, uint8_t* header)
{
    if (header == nullptr || slot.segments == nullptr)
        return;
    std::lock_guard<std::mutex> hold(g_conversionLockC);
    // The word speaks for all engines on this data: 1 means nothing is converted, -k that k
    // segments are, 0 that all are. With three segments it runs 1, -1, -2, 0.
    const int32_t v = ReadBigEndian32C(header);
    const int64_t s = slot.segmentCount;
    const int64_t c = slot.converted;
    // A late engine finds, say, -2 against its own count of 0 and leaves the data alone; a second
    // swap would turn the segment back to big-endian.
    if (v == 0 || !(v == 1 || (-int64_t(v) < s && int64_t(v) == -c)) || c >= s)
        return;
    const size_t segmentBytes = size_t(slot.channels) * slot.channelBytes;
    ByteSwap16(reinterpret_cast<uint16_t*>(slot.segments + size_t(c) * segmentBytes), int32_t(segmentBytes / 2));
    int32_t next;
    if (v == 1)
        next = s == 1 ? 0 : -1; // a one-segment response is whole after its first segment
    else if (int64_t(v) == -(s - 1))
        next = 0;
    else
        next = v - 1;
    WriteBigEndian32C(header, next);
}
} // namespace

uint32_t FftPlanBytes(uint32_t n)
{
    // Adding 47 before cutting to a multiple of 16 leaves at least 32 bytes beyond the tables,
    // room for the record in front of them.
    return ((n + (n / 2 + 1) * 2) * 4 + 47) & ~15u;
}

int32_t CreateFftPlan(IAllocator& allocator, uint32_t log2Size, bool realInput, FftPlanResult& out)
{
    // Cleared first, so a failing return leaves a null plan that the caller can test before
    // freeing.
    out = {nullptr, 0};
    // Real samples taken as complex pairs need half the points: 9 gives 256. For a log2Size of 0
    // the subtraction wraps, so the next test looks at log2Size itself.
    const uint32_t log2 = realInput ? log2Size : log2Size - 1;
    if (log2Size == 0 || log2 > 24)
        return -1;
    const uint32_t n = 1u << log2;
    const uint32_t bytes = FftPlanBytes(n);
    auto* plan = static_cast<FftPlan*>(allocator.Allocate(bytes, kFftPlanTag, 0, 128, 0));
    if (plan == nullptr)
        return -1;
    plan->log2Size = int32_t(log2);
    plan->twiddleCount = int32_t(n / 2 + 1);
    plan->size = int32_t(n);
    // The tables lie behind the record in the same allocation and are found by byte offset.
    plan->cosineOffset = uint32_t(sizeof(FftPlan));
    plan->sineOffset = (n / 2 + 1) * 4 + uint32_t(sizeof(FftPlan));
    plan->bitReverseOffset = (n / 2 + 1) * 8 + uint32_t(sizeof(FftPlan));
    FftInit(*plan);
    out = {plan, bytes};
    return 0;
}

void ConvolutionEngine::Init(IAllocator* allocator)
{
    // Overwrites the buffer pointers without freeing them, so an engine in use has to go through
    // ConvolutionReset, which releases first.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    helpers.Reset();
    helpers.allocator = allocator;
    minimumEnvelope = 16;
}

void ConvolutionEngine::SetChannels(uint32_t inputs, uint32_t outputs)
{
    // At least one input channel keeps the modulo by the input count in ConvolveFrame defined.
    helpers.SetChannels(std::clamp<uint32_t>(inputs, 1, kConvolutionMaxChannels),
                        std::clamp<uint32_t>(outputs, 1, kConvolutionMaxChannels));
}

// Row k holds the work of frame k in a block: forward transforms in the first, inverse ones in the
// last, multiplications in all but the last. Ten segments over four frames give three steps of
// ceil(10 / 3) = 4, which run 4, 4 and 2. A block of one frame has everything in row 0.
void ConvolutionEngine::UpdateSchedule()
{
    std::memset(schedule, 0, sizeof(schedule));
    const uint32_t steps = block / frame;
    const uint32_t macSteps = steps > 1 ? steps - 1 : 1;
    const uint32_t perStep = std::min<uint32_t>((segments + macSteps - 1) / macSteps, 0xFFFFu);
    schedule[0][0] = uint16_t(helpers.inputChannels);
    for (uint32_t k = 0; k < macSteps; ++k)
        schedule[k][1] = uint16_t(perStep);
    schedule[steps - 1][2] = uint16_t(helpers.outputChannels);
}

bool ConvolutionEngine::Setup(uint32_t frameSize, uint32_t blockSize, uint32_t dataBytes, uint32_t length1,
                              uint32_t length2)
{
    // The old buffers go first, so a refused layout leaves an engine that ConvolveFrame skips.
    ConvolutionRelease(*this);
    // The sub-step limit is the number of schedule rows. The data size has to be even because
    // segments are swapped as 16-bit values.
    if (!PowerOfTwoC(frameSize) || !PowerOfTwoC(blockSize) || blockSize < frameSize ||
        blockSize / frameSize > kConvolutionMaxSubSteps || dataBytes < ConvolutionChannelBytes(blockSize) ||
        dataBytes % 2 != 0)
        return false;
    frame = frameSize;
    block = blockSize;
    channelBytes = dataBytes;
    spectrumFloats = 2 * blockSize + 2;
    copyFloats = spectrumFloats;
    const uint32_t in = helpers.inputChannels;
    const uint32_t out = helpers.outputChannels;
    // Rounded up to 16 floats: a block of 1024 has 2050 floats per spectrum and a stride of 2064.
    const uint32_t stride = (spectrumFloats + 15u) & ~15u;
    // Counted in 64 bits, so the limit test sees the true size before it is narrowed for the
    // allocator.
    const uint64_t floats = 2ull * in * stride + 2ull * out * blockSize + (3ull + out) * stride;
    if (floats * sizeof(float) > 0xFFFFFFFFull || helpers.allocator == nullptr)
        return false;
    irBuffer = static_cast<float*>(
        helpers.allocator->Allocate(uint32_t(floats * sizeof(float)), kReverbIrBufferTag, 0, 16, 0));
    if (irBuffer == nullptr)
        return false;
    std::memset(irBuffer, 0, size_t(floats) * sizeof(float));
    float* p = irBuffer;
    inputBlocks[0] = p;
    inputBlocks[1] = p + size_t(in) * stride;
    p += 2 * size_t(in) * stride;
    outputBlocks[0] = p;
    outputBlocks[1] = p + size_t(out) * blockSize;
    p += 2 * size_t(out) * blockSize;
    const uint32_t longest = std::max(length1, length2);
    helpers.SetupStage(blockSize / frameSize, blockSize, frameSize, p, 0, longest, 0, 0, true);
    FftPlanResult made;
    // A transform covers 2B real samples, the block and as many zeros, which as complex pairs take
    // a plan of B points.
    if (CreateFftPlan(*helpers.allocator, Log2C(2 * blockSize), false, made) != 0 ||
        !helpers.GrowSignalBuffer(blockSize, stride, longest))
    {
        // The engine does not hold the plan yet, so ConvolutionRelease would miss it.
        if (made.plan != nullptr)
            helpers.allocator->Free(made.plan, 0);
        ConvolutionRelease(*this);
        return false;
    }
    plan = made.plan;
    planBytes = made.bytes;
    segments = helpers.signalBlocks;
    UpdateSchedule();
    return true;
}

bool ConvolutionEngine::Prepare(uint32_t blockSize, uint32_t dataBytes, uint32_t length)
{
    if (irBuffer == nullptr || blockSize != block || dataBytes != channelBytes)
        return false;
    // The newest ring entries are 0 .. p; the growth keeps them in front of the older ones.
    helpers.usedBlocks = ringPosition + 1;
    if (!helpers.GrowSignalBuffer(block, helpers.stride, length))
        return false;
    // More ring entries mean more segments per step, so the schedule has to follow.
    segments = helpers.signalBlocks;
    UpdateSchedule();
    return true;
}

void ConvolutionEngine::Load(uint32_t slot, uint8_t* firstSegment, uint32_t length, uint32_t responseChannels,
                             float scale, uint32_t rate)
{
    ConvolutionSlot& s = slots[slot];
    // Kept by pointer and written to by HeaderStepC, so the data has to stay in place and writable
    // while the slot is in use.
    s.segments = firstSegment;
    // 700 samples in blocks of 256 make 3 segments. Before Setup the block is 0 and the slot gets
    // none.
    s.segmentCount = block != 0 ? (length + block - 1) / block : 0;
    s.converted = 0;
    s.channels = responseChannels;
    s.channelBytes = channelBytes;
    s.length = length;
    s.sampleRate = rate;
    s.scale = scale;
}

void ConvolutionEngine::ClearSlot(uint32_t slot)
{
    slots[slot] = ConvolutionSlot{};
    // The envelope buffer and its capacity stay for the next response.
    helpers.envelopeLengths[slot] = 0;
}

void ConvolutionEngine::ComputeEnvelope(uint32_t slot, float kind, float level, float seconds, float rate)
{
    // Load and EnsureEnvelope have to come first, since their counts bound the length. Segments
    // past the length play at the plain gain.
    const uint32_t count = std::min(slots[slot].segmentCount, envelopeCapacity[slot]);
    helpers.envelopeLengths[slot] = count;
    if (count == 0 || helpers.envelopes[slot] == nullptr)
        return;
    // The decay time as a share of the covered segments: 512 samples over two segments of 256 give
    // 1.
    const float stretch = seconds * rate / float(block) / float(count);
    helpers.ShapeEnvelope(slot, kind, level, stretch);
}

float ConvolutionEngine::EstimateCost(uint32_t length, uint32_t blockSize, uint32_t weight, uint32_t frameSize) const
{
    const uint32_t pair[2] = {std::max<uint32_t>(weight, 1), 1};
    return helpers.EstimateCost(pair, blockSize, length, frameSize);
}

void ConvolutionRelease(ConvolutionEngine& engine)
{
    // Pointers are cleared after the free, so a second release does nothing. The slots' response
    // data is left alone.
    IAllocator* allocator = engine.helpers.allocator;
    FreeBufferC(allocator, engine.irBuffer);
    FreeBufferC(allocator, engine.helpers.signalBuffer);
    FreeBufferC(allocator, engine.plan);
    engine.irBuffer = nullptr;
    engine.helpers.signalBuffer = nullptr;
    engine.helpers.signalBlocks = 0;
    engine.plan = nullptr;
    for (uint32_t s = 0; s < kConvolutionSlots; ++s)
    {
        FreeBufferC(allocator, engine.helpers.envelopes[s]);
        engine.helpers.envelopes[s] = nullptr;
        engine.envelopeCapacity[s] = 0;
    }
}

void ConvolutionReset(ConvolutionEngine& engine)
{
    ConvolutionRelease(engine);
    // Read before Init, which zeroes the helper state.
    const uint32_t in = engine.helpers.inputChannels;
    const uint32_t out = engine.helpers.outputChannels;
    engine.Init(engine.helpers.allocator);
    engine.helpers.SetChannels(in, out);
}

uint32_t ConvolutionSetup(ConvolutionEngine& engine, uint32_t frameSize, uint32_t blockSize, uint32_t dataBytes,
                          uint32_t length1, uint32_t length2)
{
    return engine.Setup(frameSize, blockSize, dataBytes, length1, length2) ? 1u : 0u;
}

bool EnsureEnvelope(ConvolutionEngine& engine, uint32_t which, int32_t blockSize, int32_t length)
{
    if (blockSize <= 0 || length < 0 || engine.helpers.allocator == nullptr)
        return false;
    // Summed in 64 bits, as length + blockSize can pass the int32_t range.
    const uint32_t needed = uint32_t((int64_t(length) + blockSize - 1) / blockSize);
    float*& buffer = engine.helpers.envelopes[which];
    if (buffer != nullptr && engine.envelopeCapacity[which] >= needed)
        return true;
    const uint32_t floats = (std::max(needed, engine.minimumEnvelope) + 3u) & ~3u;
    auto* grown = static_cast<float*>(
        engine.helpers.allocator->Allocate(floats * uint32_t(sizeof(float)), kEnvelopeBufferTag, 0, 16, 0));
    if (grown == nullptr)
        return false;
    std::memset(grown, 0, floats * sizeof(float));
    if (buffer != nullptr)
    {
        // The old capacity is below what is needed here, so the copy fits; the old buffer is freed
        // once its values are over.
        std::memcpy(grown, buffer, engine.envelopeCapacity[which] * sizeof(float));
        engine.helpers.allocator->Free(buffer, 0);
    }
    buffer = grown;
    engine.envelopeCapacity[which] = floats;
    return true;
}

// With B = 1024 and F = 256, calls 0 to 3 fill a block, calls 4 to 7 transform and multiply it,
// and call 7 already plays its first frame. Without a work area or plan the output is left
// untouched.
void ConvolveFrame(ConvolutionEngine& e, const SampleBuffer& input, SampleBuffer& output, uint8_t* header0,
                   uint8_t* header1, float gain0, float gain1, const uint8_t* envelopeFlags)
{
    if (e.irBuffer == nullptr || e.plan == nullptr)
        return;
    IrReverbState& h = e.helpers;
    const uint32_t in = h.inputChannels;
    const uint32_t out = h.outputChannels;
    const uint32_t stride = h.stride;
    const uint32_t steps = e.block / e.frame;
    const uint32_t B = e.block;
    auto ring = [&](uint32_t entry, uint32_t channel) {
        return h.signalBuffer + size_t(entry) * h.signalBlockFloats + size_t(channel) * stride;
    };
    if (e.primed == 0)
    {
        std::memset(e.inputBlocks[0], 0, 2 * size_t(in) * stride * sizeof(float));
        std::memset(h.accumulator, 0, size_t(h.outputStride) * sizeof(float));
        std::memset(e.outputBlocks[0], 0, 2 * size_t(out) * B * sizeof(float));
    }
    // 1. The frame into the block being filled.
    float* filling = e.inputBlocks[e.fillIndex];
    for (uint32_t c = 0; c < in; ++c)
    {
        float* to = filling + size_t(c) * stride + size_t(e.subStep) * e.frame;
        if (c < input.channelCount)
            std::memcpy(to, input.Channel(c), e.frame * sizeof(float));
        else
            std::memset(to, 0, e.frame * sizeof(float));
    }
    // 2. Spectra of the complete block into ring entry p.
    const uint16_t* plan = e.schedule[e.subStep];
    float* complete = e.inputBlocks[e.fillIndex ^ 1];
    const uint32_t forwardEnd = std::min<uint32_t>(in, e.forwardDone + plan[0]);
    for (uint32_t c = e.forwardDone; c < forwardEnd; ++c)
    {
        float* x = complete + size_t(c) * stride;
        // The zeros keep the product's tail from wrapping onto its start. They are written anew
        // because the last transform left its spectrum here.
        std::memset(x + B, 0, (e.spectrumFloats - B) * sizeof(float));
        if (e.primed != 0)
            RealFftForward(*e.plan, x);
        std::memcpy(ring(e.ringPosition, c), x, e.copyFloats * sizeof(float));
    }
    // Holds in the step that ends the forward transforms, so once per block. HeaderStepC takes the
    // count before the increment as the index of the segment to convert, hence the order. A slot
    // with a null header gains its segment too.
    if (plan[0] != 0 && e.forwardDone < in && e.forwardDone + plan[0] >= in)
    {
        uint8_t* headers[kConvolutionSlots] = {header0, header1};
        for (uint32_t s = 0; s < kConvolutionSlots; ++s)
            HeaderStepC(e.slots[s], headers[s]);
        for (ConvolutionSlot& s : e.slots)
            if (s.converted < s.segmentCount)
                ++s.converted;
    }
    e.forwardDone += plan[0];
    // 3. Multiply-accumulate of this step's segments.
    const uint32_t active = std::max(e.slots[0].converted, e.slots[1].converted);
    // Can fall below macDone in a later step, and the loop is then empty: 3 active segments at 4
    // per step are done in the first.
    const uint32_t macEnd = std::min<uint32_t>(active, e.macDone + plan[1]);
    const float gains[kConvolutionSlots] = {gain0, gain1};
    for (uint32_t o = 0; o < out; ++o)
    {
        float* accumulator = h.accumulator + size_t(o) * stride;
        // At the start of a sum the accumulator still holds the last block's samples.
        if (e.macDone == 0)
            std::memset(accumulator, 0, stride * sizeof(float));
        for (uint32_t j = e.macDone; j < macEnd; ++j)
        {
            // Segment j meets the input spectrum of j blocks ago. With 4 entries and p = 1, j = 3
            // gives (1 + 4 - 3) % 4 = 2; the ring size is added first because the difference is
            // unsigned.
            const float* signal = ring((e.ringPosition + e.segments - j % e.segments) % e.segments, o % in);
            const int16_t* stored[kConvolutionSlots] = {nullptr, nullptr};
            float scale[kConvolutionSlots] = {0.0f, 0.0f};
            for (uint32_t s = 0; s < kConvolutionSlots; ++s)
            {
                const ConvolutionSlot& slot = e.slots[s];
                if (slot.segments == nullptr || j >= slot.segmentCount || j >= slot.converted)
                    continue;
                const size_t at = (size_t(j) * slot.channels + o % slot.channels) * slot.channelBytes;
                const auto* segment = reinterpret_cast<const int16_t*>(slot.segments + at);
                if (segment[0] == 0)
                    continue; // no reference level: nothing to scale by
                float g = gains[s];
                if (envelopeFlags != nullptr && envelopeFlags[s] != 0 && j < h.envelopeLengths[s])
                    g *= h.envelopes[s][j];
                stored[s] = segment;
                // The inverse transform gives twice the signal.
                scale[s] = g * slot.scale * 0.5f;
            }
            if (stored[0] == nullptr && stored[1] == nullptr)
                continue;
            // The call takes two spectra, so a missing one is replaced by the other at scale 0 and
            // adds nothing.
            if (stored[0] == nullptr)
                stored[0] = stored[1];
            if (stored[1] == nullptr)
                stored[1] = stored[0];
            SpectrumMacQ15(h, signal, stored[0], stored[1], accumulator, scale[0], scale[1]);
        }
    }
    e.macDone += plan[1];
    // 4. Back to samples.
    const uint32_t inverseEnd = std::min<uint32_t>(out, e.inverseDone + plan[2]);
    for (uint32_t o = e.inverseDone; o < inverseEnd; ++o)
        RealFftInverse(*e.plan, h.accumulator + size_t(o) * stride);
    e.inverseDone += plan[2];
    // 5. The block's end: overlap-add, then the blocks change roles.
    if (e.subStep + 1 < steps)
        ++e.subStep;
    else
    {
        // next holds the tail saved one block ago, and adding the first B samples completes it.
        // The second half may overwrite the block being played, whose last frame went out in the
        // call before.
        for (uint32_t o = 0; o < out; ++o)
        {
            const float* accumulator = h.accumulator + size_t(o) * stride;
            float* next = e.outputBlocks[e.playIndex ^ 1] + size_t(o) * B;
            float* tail = e.outputBlocks[e.playIndex] + size_t(o) * B;
            for (uint32_t n = 0; n < B; ++n)
                next[n] += accumulator[n];
            std::memcpy(tail, accumulator + B, B * sizeof(float));
        }
        e.ringPosition = (e.ringPosition + 1) % e.segments;
        e.fillIndex ^= 1;
        e.playIndex ^= 1;
        e.subStep = 0;
        e.forwardDone = e.macDone = e.inverseDone = 0;
    }
    // 6. The frame out of the block being played.
    for (uint32_t o = 0; o < out && o < output.channelCount; ++o)
        std::memcpy(output.Channel(o), e.outputBlocks[e.playIndex] + size_t(o) * B + size_t(e.subStep) * e.frame,
                    e.frame * sizeof(float));
    e.primed = 1;
}
} // namespace ko::audio::core
