/*
 * Builds a voice and its plug-in instances in one allocated block, moves voices between the
 * system's state lists and its sorted node array, and mixes the voices of that array. Creation
 * ends by posting a command, and release and priority changes are posted too, so they take effect
 * when the command runs. Finish, Stop and RequestPause act at once, while CheckFinishingVoices and
 * ApplyPauseRequests complete what was begun. MixJob lays out a context and MixVoices runs each
 * voice's chain, leaving the cost averages that UpdateMeter subtracts as it stops voices over the
 * CPU budget.
 */
#include "audio/core/voice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "audio/dsp/load_monitor.h"
#include "audio/dsp/voice_block_assembly.h"
#include "core/memory/allocator.h"
#include "core/time/clocks.h"

namespace ko::audio::core
{
namespace
{
constexpr const char* kVoiceNodeArrayTag = "ko::audio::core::System::mpVoiceListNodes";
// Nodes added by each growth after the first; the first takes the system's voiceGrowthStep.
constexpr uint32_t kNodeGrowthOnceStarted = 32;

// Rounds v up to a multiple of a, which must be a power of two for the mask to work: Align(20, 16)
// is 35 & 0xFFFFFFF0 = 32.
uint32_t Align(uint32_t v, uint32_t a)
{
    return (v + a - 1) & (0u - a);
}

// The list that holds a voice in its state; null for the states kept only in the array.
Voice** ListOf(System* system, uint8_t state)
{
    switch (state)
    {
    case kVoiceFinishing: return &system->finishingVoices;
    case kVoiceStopped: return &system->stoppedVoices;
    case kVoicePausePending: return &system->pausingVoices;
    case kVoicePaused: return &system->pausedVoices;
    case kVoiceResumePending: return &system->resumingVoices;
    default: return nullptr;
    }
}

// Finds the list from the voice's current state, so callers unlink before they change the state.
// An active voice has no list and is left alone.
void Unlink(Voice* voice)
{
    if (Voice** list = ListOf(voice->system, voice->state))
        ListRemove(*list, voice);
}

// Releases and destructs the first count instances, newest last.
void TearDownInstances(Voice* voice, uint32_t count)
{
    // A count below plugInCount serves a half-built voice, whose later slots are still null.
    for (uint32_t i = 0; i < count; ++i)
    {
        voice->instances[i]->OnRelease();
        voice->instances[i]->Destroy(0);
    }
}

// A finishing or pause-pending voice can be in its list and in the node array at once, so it
// leaves both. For other states the list is tried only when the array did not hold the voice.
void Destroy(Voice* voice)
{
    System* system = voice->system;
    TearDownInstances(voice, voice->plugInCount);
    if (voice->state == kVoiceFinishing || voice->state == kVoicePausePending)
        Unlink(voice);
    if (!system->RemoveVoiceNode(voice) && voice->state != kVoiceFinishing && voice->state != kVoicePausePending)
        Unlink(voice);
    // Placement new built the voice, so its destructor is called by hand. The block also holds the
    // instances, so it is freed last.
    voice->~Voice();
    system->allocator->Free(voice, 0);
}

// Reads the record that AppendWord wrote, so its layout must match WordCommand: the handler and
// one pointer.
struct VoiceCommand
{
    CommandHandler handler;
    Voice* voice;
};
struct PriorityCommand
{
    CommandHandler handler;
    Voice* voice;
    float priority;
};

// Puts the voice in the mix. If the array cannot grow, the voice lands in the stopped list with
// the out-of-memory code, so its owner can still see and release it.
uint32_t ActivateVoiceCommand(void* record)
{
    Voice* voice = static_cast<VoiceCommand*>(record)->voice;
    if (!voice->system->InsertVoiceNode(voice))
    {
        voice->state = kVoiceStopped;
        voice->result = kVoiceOutOfMemory;
        ListPushFront(voice->system->stoppedVoices, voice);
    }
    return sizeof(VoiceCommand);
}

uint32_t ReleaseVoiceCommand(void* record)
{
    Destroy(static_cast<VoiceCommand*>(record)->voice);
    return sizeof(VoiceCommand);
}

uint32_t SetPriorityCommand(void* record)
{
    auto* command = static_cast<PriorityCommand*>(record);
    command->voice->priority = command->priority;
    return sizeof(PriorityCommand);
}

uint32_t ReleaseAllVoicesCommand(void* record)
{
    DestroyAllVoices(static_cast<System*>(static_cast<WordCommand*>(record)->word));
    return sizeof(WordCommand);
}

bool PostVoiceCommand(Voice* voice, CommandHandler handler)
{
    return voice->system->commandBuffer.AppendWord(handler, voice) != nullptr;
}

void ForEachTimerClientOf(Voice* voice, bool activate)
{
    System* system = voice->system;
    for (uint32_t i = 0; i < voice->plugInCount; ++i)
    {
        PlugIn* instance = voice->instances[i];
        if (instance->timerClientCount == 0 || instance->timerClient == nullptr)
            continue;
        if (activate)
            system->ActivateTimerClient(instance->timerClient);
        else
        {
            system->DeactivateTimerClient(instance->timerClient);
            instance->timerClient->cycles = 0;
        }
    }
}

// Both history slots go with the average, or the next mixed frame would average the old costs back
// in.
void ClearCosts(Voice* voice)
{
    voice->averageCost = voice->previousCosts[0] = voice->previousCosts[1] = 0.0f;
    voice->cycles = 0;
}
} // namespace

// The block holds the Voice, the instance pointers, the table from the next multiple of 8, then
// each instance on a 16-byte boundary. The order is only stored here and read when the activation
// command inserts the voice.
Voice* CreateVoice(System* system, uint8_t order, uint32_t plugInCount, const PlugInSpec* specs)
{
    // The count is stored in a byte. The highest index is thus 254, which leaves 255 free to mean
    // no source in sourceEnd.
    if (plugInCount > 255)
        return nullptr;
    const uint32_t pointers = Align(uint32_t(sizeof(Voice) + plugInCount * sizeof(PlugIn*)), 8);
    uint32_t size = pointers + plugInCount * uint32_t(sizeof(PlugInTableEntry));
    // Must pad exactly as the building loop below does, or the instances would overrun the block.
    // From size 100, a 40-byte instance starts at 112 and ends at 152.
    for (uint32_t i = 0; i < plugInCount; ++i)
        size = Align(size, 16) + specs[i].descriptor->getSize(&specs[i]);
    auto* block = static_cast<uint8_t*>(system->allocator->Allocate(size, nullptr, 0, 16, 0));
    if (block == nullptr)
        return nullptr;
    auto* voice = new (block) Voice;
    voice->instances = reinterpret_cast<PlugIn**>(block + sizeof(Voice));
    voice->table = reinterpret_cast<PlugInTableEntry*>(block + pointers);
    for (uint32_t i = 0; i < plugInCount; ++i)
        voice->instances[i] = nullptr;
    voice->system = system;
    voice->creationStamp = system->updateCounter;
    voice->blockSize = size;
    voice->plugInCount = uint8_t(plugInCount);
    voice->order = order;

    uint32_t offset = pointers + plugInCount * uint32_t(sizeof(PlugInTableEntry));
    for (uint32_t i = 0; i < plugInCount; ++i)
    {
        const PlugInDescriptor* descriptor = specs[i].descriptor;
        // Each match overwrites the last, so sourceEnd ends as the highest index of such a kind,
        // and everything up to it counts as the source part.
        if (descriptor->kind <= kKindTimeControl)
            voice->sourceEnd = uint8_t(i);
        const uint32_t instanceSize = descriptor->getSize(&specs[i]);
        offset = Align(offset, 16);
        voice->table[i] = {descriptor->processTable, uint16_t(std::min<uint32_t>(instanceSize, 0xFFFFu))};
        const uint8_t inputs = i == 0 ? 0 : specs[i - 1].outputChannels;
        // An instance too large for the table's 16-bit size is refused and takes the same failure
        // path as a failed construction. The first plug-in gets 0 input channels, later ones the
        // output channels of the spec before.
        PlugIn* instance = instanceSize > 0xFFFFu ? nullptr
                                                  : InitInstance(block + offset, voice, system, specs[i], inputs);
        if (instance == nullptr)
        {
            // Only the i instances before this one are in the array, so only they are torn down
            // here.
            TearDownInstances(voice, i);
            voice->~Voice();
            system->allocator->Free(block, 0);
            return nullptr;
        }
        voice->instances[i] = instance;
        offset += instanceSize;
    }
    // Posted last, once every instance exists, so the command never names a voice that this
    // function has torn down.
    if (!PostVoiceCommand(voice, ActivateVoiceCommand))
    {
        TearDownInstances(voice, plugInCount);
        voice->~Voice();
        system->allocator->Free(block, 0);
        return nullptr;
    }
    return voice;
}

// Destruction waits for the command. On false nothing was posted, so the voice lives on and the
// call can be repeated.
bool Voice::Release()
{
    return PostVoiceCommand(this, ReleaseVoiceCommand);
}

bool Voice::SetPriority(float value)
{
    auto* command = system->commandBuffer.Append<PriorityCommand>();
    if (command == nullptr)
        return false;
    *command = {SetPriorityCommand, this, value};
    return true;
}

void Voice::Finish()
{
    if (state != kVoiceActive)
        return;
    // The voice stays in the node array and goes on being mixed, so its tail can ring out until
    // CheckFinishingVoices stops it.
    state = kVoiceFinishing;
    peakTail = totalTail;
    ListPushFront(system->finishingVoices, this);
}

// Works from any state but stopped, where the early return keeps the first result code.
void Voice::Stop(uint32_t code)
{
    if (state == kVoiceStopped)
        return;
    // Has to come before the state changes, since the old state names the list to leave.
    Unlink(this);
    ClearCosts(this);
    state = kVoiceStopped;
    result = code;
    for (uint32_t i = 0; i < plugInCount; ++i)
        instances[i]->cycles = 0;
    // Does nothing for a voice outside the array, such as a paused one.
    system->RemoveVoiceNode(this);
    ListPushFront(system->stoppedVoices, this);
}

void Voice::RequestPause(uint32_t command)
{
    switch (command)
    {
    case 0:
        // Only an active voice is queued, so a repeated request cannot link it twice. It stays in
        // the array until ApplyPauseRequests takes it out.
        if (state == kVoiceActive)
        {
            state = kVoicePausePending;
            ListPushFront(system->pausingVoices, this);
        }
        pauseState = kPauseStatePaused;
        return;
    case 1: pauseState = state == kVoiceActive ? kPauseStateFadingOut : kPauseStatePaused; return;
    case 2:
        if (state <= kVoiceStopped)
        {
            pauseState = kPauseStatePlaying;
            return;
        }
        [[fallthrough]];
    case 3:
        // Only a fully paused voice moves to the resuming list; in other states just the pause
        // state changes.
        if (state == kVoicePaused)
        {
            ListRemove(system->pausedVoices, this);
            state = kVoiceResumePending;
            ListPushFront(system->resumingVoices, this);
        }
        pauseState = kPauseStateFadingIn;
        return;
    default: return;
    }
}

float Voice::GetLatency() const
{
    float total = 0.0f;
    // Starts at 1, so the first plug-in's latency is left out: 1000, 96 and 48 samples give 144.
    for (uint32_t i = 1; i < plugInCount; ++i)
        total += instances[i]->latency;
    return total;
}

float Voice::GetLatencySeconds() const
{
    return GetLatency() / system->sampleRate;
}

float Voice::GetDecayTime() const
{
    return totalTail / system->sampleRate;
}

void Voice::RaiseCostEstimate(float value)
{
    // Raises the history together with the average, so the next mixed frame does not pull the
    // estimate straight back down. A lower value is ignored.
    if (value > averageCost)
        averageCost = previousCosts[0] = previousCosts[1] = value;
}

uint32_t Voice::SumPlugInQueries() const
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < plugInCount; ++i)
        total += instances[i]->Query();
    return total;
}

void SetLatency(PlugIn* instance, float samples)
{
    instance->latency = samples;
}

void SetTail(PlugIn* instance, float samples)
{
    // Adds only the difference, so setting 4800 twice leaves the total at 4800, not 9600.
    if (instance->voice != nullptr)
        instance->voice->totalTail += samples - instance->tail;
    instance->tail = samples;
}

bool System::InsertVoiceNode(Voice* voice)
{
    if (voiceNodeCount == voiceNodeCapacity)
    {
        // The capacity is kept in 16 bits, so growth past 65535 nodes is refused. On this or a
        // failed allocation the old array is untouched.
        const uint32_t capacity = voiceNodeCapacity + (voiceNodeCapacity != 0 ? kNodeGrowthOnceStarted : voiceGrowthStep);
        if (capacity > 0xFFFFu)
            return false;
        auto* nodes = static_cast<VoiceNode*>(
            allocator->Allocate(uint32_t(capacity * sizeof(VoiceNode)), kVoiceNodeArrayTag, 0, 16, 0));
        if (nodes == nullptr)
            return false;
        if (voiceNodeCount != 0)
            std::memcpy(nodes, voiceNodes, voiceNodeCount * sizeof(VoiceNode));
        allocator->Free(voiceNodes, 0);
        voiceNodes = nodes;
        voiceNodeCapacity = uint16_t(capacity);
    }
    uint32_t at = 0;
    // Stops at the first node of equal or higher order, so a new voice goes ahead of its equals:
    // orders 10, 5, 10 added as a, b, c give b, c, a.
    while (at < voiceNodeCount && voiceNodes[at].voice->order < voice->order)
        ++at;
    std::memmove(voiceNodes + at + 1, voiceNodes + at, (voiceNodeCount - at) * sizeof(VoiceNode));
    voiceNodes[at] = {voice, voice->blockSize};
    ++voiceNodeCount;
    voiceNodesChanged = 1;
    largestVoiceNodeCount = std::max<uint32_t>(largestVoiceNodeCount, voiceNodeCount);
    return true;
}

// Closes the gap so the order of the rest is kept. False means the voice was not in the array,
// which Destroy relies on.
bool System::RemoveVoiceNode(Voice* voice)
{
    for (uint32_t i = 0; i < voiceNodeCount; ++i)
    {
        if (voiceNodes[i].voice != voice)
            continue;
        std::memmove(voiceNodes + i, voiceNodes + i + 1, (voiceNodeCount - i - 1) * sizeof(VoiceNode));
        --voiceNodeCount;
        voiceNodesChanged = 1;
        return true;
    }
    return false;
}

bool PostReleaseAllVoices(System* system)
{
    return system->commandBuffer.AppendWord(ReleaseAllVoicesCommand, system) != nullptr;
}

void DestroyAllVoices(System* system)
{
    // Each Destroy takes its voice out of the array or list being drained, which is what ends
    // these loops.
    while (system->voiceNodeCount > 0)
        Destroy(system->voiceNodes[0].voice);
    for (Voice** list : {&system->stoppedVoices, &system->pausedVoices, &system->resumingVoices,
                         &system->finishingVoices, &system->pausingVoices})
        while (*list != nullptr)
            Destroy(*list);
}

void CheckFinishingVoices(System* system)
{
    for (Voice* voice = system->finishingVoices; voice != nullptr;)
    {
        // Read before Stop, which relinks the voice into the stopped list and so changes its next
        // pointer.
        Voice* next = voice->next;
        // The peak only rises, so a tail shortened while finishing does not cut the sound early.
        // With a tail of 4800, 18 silent frames of 256 (4608) keep the voice and the 19th (4864)
        // stops it.
        voice->peakTail = std::max(voice->peakTail, voice->totalTail);
        if (voice->peakTail <= voice->silenceCount)
            voice->Stop(kVoiceFinished);
        voice = next;
    }
}

void ApplyPauseRequests(System* system)
{
    while (Voice* voice = system->pausingVoices)
    {
        ForEachTimerClientOf(voice, false);
        // Leaves the pausing list before joining another, as both use the voice's own links.
        ListRemove(system->pausingVoices, voice);
        system->RemoveVoiceNode(voice);
        voice->state = kVoicePaused;
        ClearCosts(voice);
        ListPushFront(system->pausedVoices, voice);
    }
    while (Voice* voice = system->resumingVoices)
    {
        ForEachTimerClientOf(voice, true);
        ListRemove(system->resumingVoices, voice);
        voice->state = kVoiceActive;
        if (!system->InsertVoiceNode(voice))
        {
            voice->state = kVoiceStopped;
            voice->result = kVoiceOutOfMemory;
            ListPushFront(system->stoppedVoices, voice);
        }
    }
}

uint32_t MixVoices(MixContext& context, MixJobParameters& parameters)
{
    System* system = context.system;
    const uint32_t maxChannels = system->maxBufferChannels;
    for (uint32_t b = 0; b < 3; ++b)
        *context.bufferDescriptors[b] = {system, context.bufferData[b], 0, uint16_t(kMixBlockFrames), maxChannels};
    context.input = context.bufferDescriptors[0];
    context.output = context.bufferDescriptors[1];
    context.spare = context.bufferDescriptors[2];

    uint32_t status = 0;
    uint32_t jobCycles = 0;
    for (uint32_t n = parameters.firstVoice; n < uint32_t(parameters.firstVoice) + parameters.voiceCount; ++n)
    {
        Voice* voice = parameters.voiceNodes[n].voice;
        context.rateRatio = 1.0f;
        context.time = parameters.frameTime;
        uint32_t first = 0;
        uint32_t cost = 0;
        // AssembleVoiceBlock runs the source part, so the chain below starts after sourceEnd. A
        // voice without a source starts at plug-in 0 with status 1.
        if (voice->sourceEnd != 255)
        {
            status = AssembleVoiceBlock(context, *voice, parameters.outputSampleRate);
            for (uint32_t i = 0; i <= voice->sourceEnd; ++i)
                cost += voice->instances[i]->cycles;
            first = voice->sourceEnd + 1u;
        }
        else
        {
            status = 1;
        }
        bool ranAll = status == 1;
        for (uint32_t j = first; status == 1 && j < voice->plugInCount; ++j)
        {
            PlugIn* instance = voice->instances[j];
            if (instance->skip != 0)
                continue;
            // Each plug-in that writes the output exchanges the buffers itself; the mix does not
            // swap again, which would undo an in-place plug-in's work.
            const uint64_t start = ReadTimeStamp();
            // The last argument is 1 for a plug-in above initialisedCount: in a new voice of two,
            // plug-in 1 gets 1 on its first run, then 0 once the count is 2.
            uint32_t r = voice->table[j].process->process(instance, &context, j > voice->initialisedCount ? 1 : 0);
            instance->cycles = uint32_t(ReadTimeStamp() - start);
            cost += instance->cycles;
            if (r == 0)
            {
                // A plug-in that returned 0 gets one more chance here. If this also gives 0, the
                // rest of the chain is dropped for the frame and initialisedCount is not raised.
                r = RenderSilenceFallback(context, *voice, *instance, kMixBlockFrames);
                if (r == 0)
                {
                    ranAll = false;
                    break;
                }
            }
            else if (j == 0)
            {
                voice->silenceCount = 0.0f;
            }
        }
        if (ranAll)
            voice->initialisedCount = voice->plugInCount;
        voice->cycles = cost;
        const float c = float(cost);
        // Averages this frame with the two before it. The toggling index then overwrites the older
        // slot, so the slots take turns.
        voice->averageCost = (voice->previousCosts[0] + voice->previousCosts[1] + c) / 3.0f;
        voice->previousCosts[voice->olderCost] = c;
        voice->olderCost ^= 1u;
        jobCycles += cost;
    }
    context.cycles = jobCycles;
    if (parameters.cycles != nullptr)
        *parameters.cycles = jobCycles;
    return status;
}

uint32_t MixJob(System* system, MixJobParameters* parameters)
{
    auto* context = new (parameters->scratch) MixContext;
    // The context sits at the start of the scratch slot and the arena follows at the next multiple
    // of 128.
    uint8_t* arena = parameters->scratch + Align(uint32_t(sizeof(MixContext)), 128);
    context->scratchStart = context->scratchCurrent = arena;
    context->scratchEnd = arena + kMixScratchBytes;
    context->system = system;
    context->jobParameters = parameters;
    // Three sample buffers lie first in the job's memory, then three descriptor slots. With
    // 8192-byte buffers and 64-byte slots, descriptor 2 is at 24576 + 128 = 24704.
    for (uint32_t b = 0; b < 3; ++b)
    {
        context->bufferData[b] = reinterpret_cast<float*>(parameters->bufferBase + b * parameters->sampleBufferBytes);
        context->bufferDescriptors[b] = reinterpret_cast<SampleBuffer*>(
            parameters->bufferBase + 3 * parameters->sampleBufferBytes + b * parameters->descriptorSlotBytes);
    }
    return MixVoices(*context, *parameters);
}

void StartMeter(LoadMonitor& meter, System* system)
{
    meter.system = system;
    meter.millisecondsAtMeasure = uint32_t(GetMilliseconds64());
    meter.timeStampAtMeasure = ReadTimeStamp();
    meter.timer = CycleTimer{};
    meter.load = LoadAverage3{};
    // A starting estimate of at least 1e9, used until UpdateMeter has measured the rate over 1000
    // ms.
    system->cyclesPerSecond = float(std::max<int64_t>(ReadPerformanceFrequency(), 1000000000));
}

void UpdateMeter(LoadMonitor& meter)
{
    System* system = meter.system;
    const uint64_t start = ReadTimeStamp();
    meter.timer.Stop();
    meter.load.Add(float(meter.timer.Get()));
    meter.timer.Reset();
    meter.timer.Start();

    const uint32_t now = uint32_t(GetMilliseconds64());
    // Unsigned subtraction gives the right span even when the 32-bit millisecond count wraps
    // between the two readings.
    const uint32_t passed = now - meter.millisecondsAtMeasure;
    if (passed >= 1000)
    {
        const uint64_t stamp = ReadTimeStamp();
        system->cyclesPerSecond = float(double(stamp - meter.timeStampAtMeasure) / double(passed) * 1000.0);
        meter.timeStampAtMeasure = stamp;
        meter.millisecondsAtMeasure = now;
    }

    if (system->cpuBudgetPercent < 100.0f)
    {
        // 0.390625 is 100 / 256, so this is the cycles of one 256-frame block times the
        // percentage. At 3e9 cycles per second, 48000 Hz and 50 %, it is 3e9 / 18750 * 50 =
        // 8,000,000.
        const float budget = system->cyclesPerSecond / (system->sampleRate * 0.390625f) * system->cpuBudgetPercent;
        float excess = meter.TotalVoiceCost() - budget;
        while (excess > 0.0f)
        {
            Voice* candidate = meter.ChooseVoiceToStop();
            if (candidate == nullptr)
                break;
            // Subtracted before Stop, which clears averageCost; the other way round, the excess
            // would never shrink.
            excess -= candidate->averageCost;
            candidate->Stop(kVoiceStolen);
        }
    }
    system->meterCycles = uint32_t(ReadTimeStamp() - start);
}
} // namespace ko::audio::core
