#pragma once
// The records every audio-core kernel and plug-in meets on the mixer side: the sample-buffer
// descriptor, the mixer context of one mix job, the voice fields and voice table the load
// governor reads, and the processor-features record that chooses the kernels' vector paths.
// The system and the voice carry only the fields the kernels read; their owners add the rest in
// place, in the order kept here.
#include <cstddef>
#include <cstdint>

#include "audio/core/command_buffer.h"
#include "audio/dsp/node_collection.h"
#include "core/threads/mutex.h"

class IAllocator;
namespace Ot::Jobs
{
class JobManager;
}

namespace ko::audio::core
{
class System;

// The processor's vector units, 1 when present. One global instance, filled before any audio
// runs (its constructor zeroes both bytes and detects; audio/dsp/cpu_features.cpp). sse chooses
// the kernels' vector paths, sse2 the resampler's.
struct CpuFeatures
{
    CpuFeatures();
    uint8_t sse;
    uint8_t sse2;
};
static_assert(sizeof(CpuFeatures) == 2);
extern CpuFeatures GlobalCpuFeatures;

// A block of float samples, channel after channel: channel c of frame f is at
// samples[c * stride + f].
struct SampleBuffer
{
    System* owner = nullptr;
    float* samples = nullptr;
    uint16_t firstFrame = 0; // the first frame, or the frames filled in a decoder's buffer
    uint16_t stride = 0;     // 256 in the mix, 1024 for decoder output
    uint32_t channelCount = 0;

    float* Channel(uint32_t c) const { return samples + size_t(c) * stride; }
};

struct PlugIn;
struct ProcessTable;
struct PlugInRegistry;
struct EncoderRegistry;
struct DecoderRegistry;

// One entry of a voice's plug-in table: the type's process table and the instance's size.
struct PlugInTableEntry
{
    const ProcessTable* process;
    uint16_t size;
};

// Voice states and the system list that holds a voice in each.
enum VoiceState : uint8_t
{
    kVoiceActive = 0,
    kVoiceFinishing = 1, // waiting for its tail
    kVoiceStopped = 2,
    kVoicePausePending = 3,
    kVoicePaused = 4,
    kVoiceResumePending = 5,
};
inline constexpr uint8_t kVoiceStateStopped = kVoiceStopped;

// What the plug-ins that send signal read to fade.
enum PauseState : uint8_t
{
    kPauseStatePaused = 0,
    kPauseStateFadingOut = 1,
    kPauseStatePlaying = 2,
    kPauseStateFadingIn = 3,
};

// Why a voice stopped.
enum VoiceResult : uint32_t
{
    kVoiceRunning = 0,
    kVoiceOutOfMemory = 1,
    kVoiceStolen = 2,
    kVoiceFinished = 3,
};

// A chain of plug-in instances mixed as one unit. One block holds the voice, its instance
// pointers, its plug-in table and the instances. The cost over the last three mix frames comes
// first, in the load average's layout.
struct Voice
{
    float averageCost = 51200.0f;
    float previousCosts[2] = {51200.0f, 51200.0f};
    uint32_t olderCost = 0; // which of the two is older
    System* system = nullptr;
    const char* name = "Unknown";
    PlugInTableEntry* table = nullptr;
    Voice* next = nullptr; // in at most one system list
    Voice* previous = nullptr;
    float gain = 1.0f;
    float totalTail = 0.0f;      // samples, the sum of the plug-ins' tails
    float silenceCount = 3.402823466e+38f; // samples fed as silence; FLT_MAX until the first output
    float peakTail = 0.0f;       // the largest total tail since the voice started finishing
    uint32_t creationStamp = 0; // the system's update counter when the voice was built
    float priority = 100.0f;
    uint32_t cycles = 0; // of the current mix frame
    uint32_t blockSize = 0;
    uint8_t plugInCount = 0;
    uint8_t initialisedCount = 0; // plug-ins that have run since the last reset
    uint8_t sourceEnd = 255;      // the last plug-in of kind 0 to 3; 255 when none
    uint8_t state = kVoiceActive;
    uint8_t pauseState = kPauseStatePlaying;
    uint8_t order = 0;
    uint32_t result = kVoiceRunning;
    PlugIn** instances = nullptr;

    // Game side, under the API lock: commands that run on the mixer side. False when the
    // command buffer is full. After Release the voice must not be used again.
    bool Release();
    bool SetPriority(float value);
    // Mixer side.
    void Finish();
    void Stop(uint32_t code);
    void RequestPause(uint32_t command);
    uint8_t GetPauseState() const { return pauseState; }
    uint8_t GetOrder() const { return order; }
    float GetPriority() const { return priority; }
    // Samples of every plug-in but the first; seconds at the output rate.
    float GetLatency() const;
    float GetLatencySeconds() const;
    float GetDecayTime() const;
    void AddTail(float samples) { totalTail += samples; }
    void RaiseCostEstimate(float cycles);
    void SetName(const char* text) { name = text; }
    uint32_t SumPlugInQueries() const;
};

// One entry of the voice-node array, the order of mixing.
struct VoiceNode
{
    Voice* voice;
    uint32_t blockSize;
};

class Collection;
struct CollectionNode;
struct ObjectRegistry;

// A client called around every command pass, embedded in the object that owns it.
struct TimerClient
{
    CollectionNode* node = nullptr; // null while not registered
    void (*callback)(void* context, float timerStep) = nullptr;
    void* context = nullptr;
    const char* name = "Unknown";
    uint32_t cycles = 0; // of its last call
    uint8_t collection = 3; // 0 or 1; 3 = not registered
    uint8_t flag = 0;
};
// The root object of the audio engine; one exists at a time (Instance()). It owns the command
// buffer through which the game thread hands work to the mixer side, the two locks, the plug-in
// registry, the voices, the timer clients, the object-id registry, the clock and the mixer
// configuration. The API lock guards the buffer, the registries and the timer collections; the
// mix lock is held by the mixer thread around each frame.
class System
{
public:
    static constexpr uint32_t kObjectSlots = 16;
    static constexpr uint32_t kSwitches = 7;
    static constexpr uint32_t kTimerCollectionGrowth = 74;

    // Null when any allocation fails; nothing is left allocated and Instance() stays null.
    static System* Create(IAllocator* allocator, uint32_t commandBufferBytes);
    static void Release(System* system);
    static System* Instance();

    // The per-frame service step: timer clients, voice maintenance, the command pass.
    void Update();
    void SetSampleRate(float rate);
    void AdvanceTime() { time += double(frameDuration); }
    double GetTime() const { return time; }
    uint32_t GetUpdateCounter() const { return updateCounter; }
    // The commands appended before the token was taken have run.
    bool IsCommandComplete(uint32_t token) const { return token < updateCounter; }
    void SetMaxBufferChannels(uint32_t channels) { maxBufferChannels = channels < 8 ? 8 : channels; }
    void SetSwitch(uint32_t i) { switches[i] = 1; }
    void SetAllSwitches();
    void ClearAllSwitches();
    bool IsSwitchSet(uint32_t i) const { return switches[i] != 0; }
    void IncrementPendingReleases() { ++pendingReleases; }
    void DecrementPendingReleases() { --pendingReleases; }

    // True (failure) when the collection cannot grow; the client stays unregistered.
    bool AddTimerClient(TimerClient* client, void (*callback)(void*, float), void* context, const char* name,
                        uint32_t collection, uint8_t flag);
    void RemoveTimerClient(TimerClient* client);
    void DeactivateTimerClient(TimerClient* client);
    void ActivateTimerClient(TimerClient* client);
    // The active clients of both collections, collection 0 first, skipping those flagged 1.
    void ForEachTimerClient(void (*visit)(TimerClient* client, void* context), void* context) const;

    // 0 when stored or when the id is already present (nothing changes then); -1 when full.
    int32_t RegisterObject(uint32_t id, void* data, void (*release)(System*, void*, uint32_t));
    void* FindObject(uint32_t id) const;

    // Frees through the given allocator, or the system's when none is given.
    void Free(void* pointer, IAllocator* from = nullptr);
    PlugInRegistry* GetPlugInRegistry();

    // Voice-node array: inserting keeps the order bytes ascending, the newest first among
    // equals; false when the array could not grow.
    bool InsertVoiceNode(Voice* voice);
    bool RemoveVoiceNode(Voice* voice);

    double time = 0.0; // seconds since the output started
    Voice* stoppedVoices = nullptr;
    Voice* finishingVoices = nullptr;
    Voice* pausedVoices = nullptr;
    Voice* pausingVoices = nullptr;
    Voice* resumingVoices = nullptr;
    IAllocator* allocator = nullptr;
    CommandBuffer commandBuffer;
    PlugIn* masterSubMix = nullptr;
    PlugInRegistry* plugInRegistry = nullptr;
    EncoderRegistry* encoderRegistry = nullptr; // the first one made for the system
    DecoderRegistry* decoderRegistry = nullptr; // made on first use
    Ot::Jobs::JobManager* jobManager = nullptr;
    uint32_t mixJobCount = 1;
    uint32_t jobAffinityMask = 63;
    Mutex mixLock;
    Mutex apiLock;
    LockOwner apiLockOwner; // kept by Lock and Unlock
    void* mixerThreadSlot = nullptr;
    VoiceNode* voiceNodes = nullptr;
    Collection timerClients[2] = {};
    float timerStep = -1.0f; // seconds per mix frame, passed to the clients
    TimerClient* callingClient = nullptr;
    uint8_t removedCollection = 3;
    CollectionNode* removedNode = nullptr;
    ObjectRegistry* objects = nullptr;
    float frameDuration = 0.0f; // 256 / sample rate
    float sampleRate = 0.0f;    // the output sample rate, 0 until set
    float cyclesPerSecond = 1.0f; // measured by the CPU meter once a second
    float cpuBudgetPercent = 90.0f; // the meter acts only below 100
    uint32_t mixJobCycles = 0;
    uint32_t commandCycles = 0;
    uint32_t clientCycles = 0;
    uint32_t meterCycles = 0;
    uint32_t voiceCycles = 0;
    uint32_t maxBufferChannels = 64;
    uint32_t updateCounter = 1; // after each command pass; the voices' rank wraps at it
    int32_t pendingReleases = 0;
    int32_t mixerPriority = 15;
    uint32_t mixerStackSize = 0;
    uint32_t largestVoiceNodeCount = 0;
    uint32_t voiceGrowthStep = 32;
    uint16_t voiceNodeCount = 0;
    uint16_t voiceNodesChanged = 0;
    uint16_t voiceNodeCapacity = 0;
    uint8_t parallelMixing = 0;
    uint8_t mixerProcessor = 0;
    uint8_t switches[kSwitches] = {1, 1, 1, 1, 1, 1, 1};

private:
    void CallTimerClients(uint32_t collection);
};

// The API lock: game code holds it while it creates voices, registers types, sends events and
// appends commands.
void Lock(System* system);
void Unlock(System* system);

// What a mix job is given (built by the output stage).
struct MixJobParameters
{
    double frameTime = 0.0;
    VoiceNode* voiceNodes = nullptr;
    uint32_t* cycles = nullptr; // receives the job's cycles
    uint8_t* scratch = nullptr; // the job's mix context and scratch arena
    uint8_t* bufferBase = nullptr;
    uint32_t sampleBufferBytes = 0;
    uint32_t descriptorSlotBytes = 0;
    float outputSampleRate = 0.0f;
    uint16_t voiceCount = 0;
    uint16_t firstVoice = 0;
    uint8_t level = 0;
    uint16_t jobIndex = 0;
    uint32_t mixerChannels = 0;
};

// The mixer context of one mix job: a plug-in's process function reads the input buffer and
// writes the output buffer, and a plug-in that writes the output exchanges the two so that its
// result becomes the next stage's input.
struct MixContext
{
    float* bufferData[3] = {};
    SampleBuffer* bufferDescriptors[3] = {};
    uint8_t* scratchEnd = nullptr;
    uint8_t* scratchStart = nullptr;
    uint8_t* scratchCurrent = nullptr;
    double time = 0.0; // of the sub-block being produced, in seconds
    System* system = nullptr;
    SampleBuffer* input = nullptr;
    SampleBuffer* output = nullptr;
    SampleBuffer* spare = nullptr; // the assembly buffer
    const MixJobParameters* jobParameters = nullptr;
    uint32_t cycles = 0;
    uint32_t framesProduced = 0;
    float producedRate = 0.0f;
    float rateRatio = 1.0f;
    uint8_t channelCount = 0;

    // The sample rate of the mix's output format.
    float OutputRate() const { return jobParameters->outputSampleRate; }

    void ExchangeBuffers()
    {
        SampleBuffer* t = input;
        input = output;
        output = t;
    }
    // A player that wrote frames into the output hands them on as the next plug-in's input, as
    // every plug-in that writes the output does; returns the player's result.
    uint32_t HandOnProduced(uint32_t result)
    {
        if (framesProduced > 0)
            ExchangeBuffers();
        return result;
    }
};

namespace mixer
{
using Mixer = MixContext;
} // namespace mixer

// The scratch arena of a mix context, behind it in the job's scratch slot.
inline constexpr uint32_t kMixScratchBytes = 30720;

// Frames in one mixer block.
inline constexpr uint32_t kMixBlockFrames = 256;
} // namespace ko::audio::core
