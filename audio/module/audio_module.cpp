/*
 * Runs the game's sound from loading to shutdown. Prepare is called again and again and walks a
 * numbered state through the mixer bundles, the root resource, the output system and the buses,
 * until it reports the module running. From then on Update does one frame's work under the core's
 * lock: it picks the target snapshot, moves the listener, reads the inbox and hands the results to
 * the mix graph. Callers change settings by posting records with the Post functions, which
 * HandleMessage applies during Update. Shutdown, Release and the destructor share ReleaseAudio,
 * which may run more than once.
 */
#include "audio/audio_module.h"

#include <new>

#include "platform/virtual_memory.h"

#include "audio/module/voice_sets.h"

#include <cstring>

#include "app/modules/module_call_log.h"
#include "core/time/game_clock.h"
#include "platform/debug_output.h"

namespace
{
constexpr const char* kLogName = "Audio";
// The channel-table entries of the buses, by bus number.
constexpr uint32_t kBusChannelEntries[kBusCount] = {276, 272, 274, 283, 285, 289, 284,
                                                    290, 292, 293, 286, 291, 288, 287};
constexpr uint32_t kBusChannels = 8;
// The command buffer counts as half full from this percentage of its bytes on.
constexpr uint64_t kHalfFullPercent = 50;

// Stands in when no camera matrix is to be had. Its last row is zero, so the listener then sits at
// the offset's z along the z axis.
const KoMathVPU::Matrix44 kIdentity = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                        {0.0f, 1.0f, 0.0f, 0.0f},
                                        {0.0f, 0.0f, 1.0f, 0.0f},
                                        {0.0f, 0.0f, 0.0f, 1.0f}}};

// A list that was never submitted counts as pending too, so a state that waits on a loader must be
// entered through the one that submits it.
bool IsBusy(const Contract& list) { return Contract::IsPending(list.state); }
// The offset counts as well as the entry, because two records can lie in the same resource.
bool SameHandle(const DovResource::THandle& a, const DovResource::THandle& b)
{
    return a.entry.Raw() == b.entry.Raw() && a.offset == b.offset;
}
void SetLanes(KoMathVPU::Vector4& v, float value) { v = {value, value, value, value}; }

// Size and tag both come from the record type, so a payload cannot be posted under another kind's
// number. Null means the inbox has no room, which the Post functions report as false.
template <class Command> Command* Allocate(ModuleCommandBuffer& inbox)
{
    return static_cast<Command*>(inbox.AllocateCommand(sizeof(Command), Command::kKind));
}
} // namespace

namespace
{
AudioMixGraph* NewLowGraph()
{
    void* memory = platform::AllocateLow(sizeof(AudioMixGraph));
    // Throwing here means a constructed module has a graph, which is why its methods use m_graph
    // without a null test.
    if (memory == nullptr)
        throw std::bad_alloc();
    return new (memory) AudioMixGraph();
}
} // namespace

// The graph was built by placement new in AllocateLow memory, so plain delete would be wrong: the
// destructor runs by hand, and the pages go back with the size they were asked for.
void AudioModule::LowGraphDeleter::operator()(AudioMixGraph* graph) const
{
    if (graph == nullptr)
        return;
    graph->~AudioMixGraph();
    platform::Release(graph, sizeof(AudioMixGraph));
}

AudioModule::AudioModule() : m_graph(NewLowGraph())
{
    // The graph keeps a pointer into this object, so the module must stay at its address while the
    // graph lives.
    m_graph->listener = &listener;
    pauseFade.Reset();
}

// A system still held (the application went without its shutdown) goes with the module.
AudioModule::~AudioModule() { ReleaseAudio(); }

void AudioModule::SetInboxAndHandle(ModuleCommandBuffer* messages, ModuleHandle* published)
{
    inbox = messages;
    handle = published;
    m_graph->inbox = messages;
}

void AudioModule::SetTimeSteps(float gameStepSeconds, float simulationStepSeconds)
{
    m_graph->gameStep = gameStepSeconds;
    m_graph->simulationStep = simulationStepSeconds;
}

// The reference stays good, but RefreshRoot rewrites the record behind it in every Update, so
// pointers read from it should not be kept from one frame to the next.
const MixerRootRecord& AudioModule::GetRoot() const { return m_graph->root; }

// State 1 is where Prepare starts. After Release (state 0) or Shutdown (kShutDown) Prepare only
// returns false until this has run again.
void AudioModule::Initialise()
{
    ModuleCallLog::Record(kLogName, "Initialise");
    state = 1;
}

namespace
{
// The reference at a byte of the configuration record; null past the record's bytes.
const uint8_t* ConfigurationReference(const DovResource::THandle& record, uint32_t offset)
{
    const uint8_t* data = record.GetData();
    // The whole 32-bit word must lie inside the record: a reference at byte 220 needs 224 bytes,
    // and 223 give null.
    if (data == nullptr || record.GetBytes() < offset + 4)
        return nullptr;
    uint32_t word;
    std::memcpy(&word, data + offset, 4);
    // References are 32-bit addresses, so what they point at must lie in the low 4 GB. A stored 0
    // comes out as null.
    return reinterpret_cast<const uint8_t*>(uintptr_t(word));
}
} // namespace

const uint8_t* AudioModule::Configuration::AmbienceRecord() const
{
    return ConfigurationReference(record, kAmbienceRecordOffset);
}

const uint32_t* AudioModule::Configuration::HlBundleList(uint32_t& count) const
{
    count = 0;
    const uint8_t* list = ConfigurationReference(record, kHlBundleListOffset);
    if (list == nullptr)
        return nullptr;
    // The list carries no length, so it is taken to run to the end of the record's own block;
    // stepping back by the handle's offset finds where that block starts. A list at 0x3F0 of a
    // 0x400-byte block has 16 / 4 = 4 entries. For a list in another block the end is unknown, and
    // just its first entry is counted.
    const uint8_t* begin = record.GetData() - record.offset;
    const uint8_t* end = begin + record.entry->size[MAIN];
    count = list >= begin && list < end ? uint32_t((end - list) / 4) : 1u;
    return count != 0 ? reinterpret_cast<const uint32_t*>(list) : nullptr;
}

uint32_t AudioModule::Configuration::SpeedDataNumber() const
{
    const uint8_t* speed = ConfigurationReference(record, kSpeedRecordOffset);
    if (speed == nullptr)
        return 0;
    uint32_t number;
    std::memcpy(&number, speed + kSpeedNumberOffset, 4);
    return number;
}

// One of three reasons is enough: the posted flag, a condition flag that is false, or the
// high-quality setting. A missing link gives no reason, so without links the posted flag alone
// decides.
bool AudioModule::AreLuxurySoundsEnabled() const
{
    const bool conditionFlag = links.gameLogicConditionFlag == nullptr || links.gameLogicConditionFlag();
    const uint8_t highQuality = links.highQualityFilters != nullptr ? links.highQualityFilters() : 0;
    return luxurySounds != 0 || !conditionFlag || highQuality != 0;
}

void AudioModule::PollGlobalData()
{
    // Poll comes first in the test so that it keeps being called after the data was taken;
    // globalDataTaken makes the copy happen once.
    if (globalData.Poll() && globalDataTaken == 0)
    {
        globalDataTaken = 1;
        globalRecord = &globalData.record;
        soundTuning = globalData.tuning;
    }
}

void AudioModule::RefreshRoot() { m_graph->root = ReadMixerRoot(rootHandle); }

// Each case falls through to the next as soon as its work is done, so one call can go from state 1
// to 9 when the loads end at once. False means call again: the state is kept, and the next call
// resumes at the step that waited.
bool AudioModule::Prepare(const void* window)
{
    ModuleCallLog::Record(kLogName, "Prepare", reinterpret_cast<uintptr_t>(window));
    platformWindow = window;
    globalData.Start();
    switch (state)
    {
    case 1:
        bundleLoader.Reset();
        for (uint32_t i = 0; i < 3; ++i)
            bundleLoader.AddBundle(kMixerBundles[i], kMixerBundleKinds[i], nullptr, 0);
        bundleLoader.Submit();
        state = 2;
        [[fallthrough]];
    case 2: state = 3; [[fallthrough]];
    case 3:
        if (IsBusy(bundleLoader))
            return false;
        state = 4;
        [[fallthrough]];
    case 4:
        // The loader gets the address of rootHandle to fill, so state 5 looks at the handle only
        // once the loader is no longer busy.
        resourceLoader.ResetAndAddByNumber(kRootNumber, kMixerTable, &rootHandle, 0, 0);
        resourceLoader.Submit();
        state = 5;
        [[fallthrough]];
    case 5:
    {
        if (IsBusy(resourceLoader))
            return false;
        // Without the root there is nothing to mix with: the module waits here, as it would for
        // a load that never ends, rather than reading through a null record.
        if (rootHandle.GetData() == nullptr)
        {
            if (rootErrorLogged == 0)
                platform::DebugOutput("Audio: the mixer root (resource 105068) did not load; sound stays off\n");
            rootErrorLogged = 1;
            return false;
        }
        RefreshRoot();
        snapshotSets[0] = m_graph->root.defaultSet;
        MixSnapshotSet set;
        ReadMixSnapshotSet(snapshotSets[0], &set);
        // Built once, from the default set's outside snapshot. State 8 takes the buses' channels
        // from this table, so it has to be filled before the buses are made.
        BuildChannelTable(set.outside);
        state = 6;
        [[fallthrough]];
    }
    case 6:
    {
        void* heap = links.audioHeap != nullptr ? links.audioHeap() : nullptr;
        // A failed creation leaves the state at 6, so the next call tries again.
        if (links.createCore == nullptr || output.Create(links.createCore, heap, window, m_graph->root.globalSettings) == nullptr)
            return false;
        m_graph->core = output.core;
        state = 7;
        [[fallthrough]];
    }
    case 7:
        output.core->Lock();
        m_graph->CreateReverbBus();
        output.core->Unlock();
        state = 8;
        [[fallthrough]];
    case 8:
    {
        LinearArena* streams = links.streamAllocator != nullptr ? links.streamAllocator() : nullptr;
        MixCore& core = *output.core;
        core.Lock();
        void* reverb = m_graph->reverbBus != nullptr ? core.GetConnector(m_graph->reverbBus, 0) : nullptr;
        MixChannelAccessor accessors[kBusCount];
        for (uint32_t bus = 0; bus < kBusCount; ++bus)
            accessors[bus] = channelTable.entries[kBusChannelEntries[bus]];
        m_graph->CreateBuses(streams, reverb, accessors, kBusChannels);
        m_graph->BuildBusChannelLists();
        SelectMixSnapshot();
        // Elapsed equal to duration marks the blend as finished, and current equal to target keeps
        // the first Update from starting one: with a blend time of 0.5 s the buses start at 0.5 of
        // 0.5.
        blendElapsed = blendDuration;
        currentSnapshot = targetSnapshot;
        output.SetSpeakerSetup(links.speakerSetup != nullptr ? links.speakerSetup() : output.speakerSetup);
        const uint8_t highQuality = links.highQualityFilters != nullptr ? links.highQualityFilters() : 1;
        g_highQualityFilters[0] = g_highQualityFilters[1] = highQuality;
        core.Unlock();
        muteList.count = 0;
        state = 9;
        [[fallthrough]];
    }
    case 9:
        if (!IsRunning())
            return false;
        break;
    default: return false;
    }
    return true;
}

void AudioModule::SelectMixSnapshot()
{
    // The highest filled slot wins and slot 0, the default set, is the fallback. With slots 3 and
    // 4 both filled, 4 counts, and clearing it brings 3 back.
    uint32_t slot = 0;
    for (uint32_t s = kSnapshotSlots - 1; s >= 1; --s)
        if (!snapshotSets[s].IsNull())
        {
            slot = s;
            break;
        }
    MixSnapshotSet set;
    ReadMixSnapshotSet(snapshotSets[slot], &set);
    const bool inCar = links.isInternalDrivingCam != nullptr && links.isInternalDrivingCam();
    targetSnapshot = inCar ? set.inCar : set.outside;
    // Written anew each frame from the chosen set, so a change of slot also changes the length of
    // a blend that is still running.
    SetLanes(blendDuration, set.blendTime);
}

void AudioModule::UpdateSnapshotSetLoad()
{
    if (snapshotSetLoadInProgress != 0)
    {
        if (IsBusy(snapshotSetLoader))
            return;
        snapshotSetLoadInProgress = 0;
    }
    // A negative number means nothing is waiting, which is why HandleMessage refuses numbers above
    // INT32_MAX. Clearing the mark above without returning lets the next load start in the same
    // call.
    if (pendingNumber < 0)
        return;
    // The loader writes into this slot when it finishes, which may be frames later. Until then a
    // new request stays in pendingNumber.
    snapshotSetLoader.ResetAndAddByNumber(uint32_t(pendingNumber), kMixerTable, &snapshotSets[pendingSlot], 0, 0);
    snapshotSetLoader.Submit();
    pendingNumber = -1;
    snapshotSetLoadInProgress = 1;
}

void AudioModule::HandleMessage(uint32_t kind, const void* payload, uint32_t size)
{
    switch (kind)
    {
    case AudioMessageKind::RegisterVoiceSet:
        if (const auto* m = CommandAs<RegisterVoiceSetCommand>(payload, size))
            m_graph->HandleRegister(*m);
        break;
    case AudioMessageKind::UnregisterVoiceSet:
        if (const auto* m = CommandAs<UnregisterVoiceSetCommand>(payload, size))
            m_graph->UnregisterVoiceSet(m->voiceSetId);
        break;
    case AudioMessageKind::SetPaused:
        if (const auto* m = CommandAs<SetPausedCommand>(payload, size))
            pauseFade.OnMessage(m->paused != 0);
        break;
    case AudioMessageKind::SetSpeakerSetup:
        if (const auto* m = CommandAs<SetSpeakerSetupCommand>(payload, size))
            output.SetSpeakerSetup(m->speakerSetup);
        break;
    case AudioMessageKind::SetMixSnapshotSet:
    {
        const auto* m = CommandAs<SetMixSnapshotSetCommand>(payload, size);
        // Slot 0 is the default set's for as long as the module runs.
        if (m == nullptr || m->slot < 1 || m->slot >= kSnapshotSlots)
            break;
        if (m->apply == 0)
            snapshotSets[m->slot] = DovResource::THandle();
        else if (m->apply == 1 && !m->set.IsNull())
            snapshotSets[m->slot] = m->set;
        else if (m->apply == 1 && m->resourceNumber >= 1 && m->resourceNumber <= uint32_t(INT32_MAX))
        {
            // There is room for one waiting request, so a later one replaces it: number 77 for
            // slot 2 followed by 78 for slot 3 loads only 78.
            pendingSlot = m->slot;
            pendingNumber = int32_t(m->resourceNumber);
        }
        break;
    }
    case AudioMessageKind::SetMixerParameter:
        // Bus numbers past the table are ignored.
        if (const auto* m = CommandAs<SetMixerParameterCommand>(payload, size); m != nullptr && m->bus < kBusCount)
            m_graph->buses[m->bus].level = m->level;
        break;
    case AudioMessageKind::SetLuxurySounds:
        if (const auto* m = CommandAs<SetLuxurySoundsCommand>(payload, size))
            luxurySounds = m->enabled;
        break;
    // PlaySoundEvent has no case of its own and ends here with the unknown kinds.
    default: break;
    }
}

void AudioModule::ProcessMessages()
{
    if (inbox == nullptr)
        return;
    inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kDraining);
    // Messages take effect in the order they were posted, so a pause followed by a resume ends
    // resumed. The entries stay in the list; Update empties it later, and a second call before
    // that would apply them again.
    for (int32_t i = 0; i < inbox->GetCount(); ++i)
    {
        const RecordEntry& entry = inbox->GetEntry(i);
        HandleMessage(inbox->GetTag(i), entry.data, entry.size);
    }
    inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kDraining);
}

void AudioModule::Update()
{
    ModuleCallLog::Record(kLogName, "Update");
    PollGlobalData();
    KoMathVPU::Vector4 offset = {};
    // A link that returns false may still have written to the offset, so it is set back to zero.
    if (links.listenerOffset == nullptr || !links.listenerOffset(&offset))
        offset = {};
    if (handle != nullptr)
        handle->SetBusy();

    const GameClock* sim = links.simClock != nullptr ? links.simClock() : nullptr;
    const GameClock* game = links.gameClock != nullptr ? links.gameClock() : nullptr;
    // Only the simulation clock's running flag is looked at. When it is off the simulation step is
    // 0, while blends go on with the game step.
    const bool simRunning = sim != nullptr && sim->running != 0;
    const float simStep = simRunning ? sim->step * sim->scale : 0.0f;
    const float gameStep = game != nullptr ? game->step * game->scale : 0.0f;
    blendElapsed = {blendElapsed.x + gameStep, blendElapsed.y + gameStep, blendElapsed.z + gameStep,
                    blendElapsed.w + gameStep};
    SetTimeSteps(gameStep, simStep);
    // The loader may have moved the root since the last frame.
    RefreshRoot();

    MixCore* core = output.core;
    if (core != nullptr)
        core->Lock();
    // The target is chosen before the inbox is read, so a slot filled by a message in this frame
    // is first considered in the next one.
    SelectMixSnapshot();
    if (simRunning)
    {
        KoMathVPU::Matrix44 camera = kIdentity;
        if (links.cameraMatrix == nullptr || !links.cameraMatrix(&camera))
            camera = kIdentity;
        listener.Update(camera, offset, simStep);
    }
    ProcessMessages();
    UpdateSnapshotSetLoad();
    pauseFade.Step(simStep);

    // The division rounds down: 131071 of 262144 bytes gives 49 and mixes, 131072 gives 50 and
    // skips. Skipping leaves the buffer time to empty, and the messages above have been read by
    // then. The 64-bit product cannot overflow.
    if (core != nullptr &&
        uint64_t(core->CommandWriteOffset()) * 100 / AudioOutput::kCommandBufferBytes < kHalfFullPercent)
    {
        const uint8_t* target = SnapshotData(targetSnapshot);
        output.Update(GetMasterChannelRecord(target), m_graph->root.globalSettings);
        // A changed target is taken over in the frame's last sub-step only.
        const bool lastSubStep = links.isLastSubStep != nullptr && links.isLastSubStep();
        if (lastSubStep && !SameHandle(targetSnapshot, currentSnapshot))
        {
            currentSnapshot = targetSnapshot;
            SetLanes(blendElapsed, 0.0f);
        }
        m_graph->currentSnapshot = SnapshotData(currentSnapshot);
        // In the last sub-step both pointers name the same snapshot, since the target has just
        // been taken over. In earlier sub-steps the graph still gets the old current one beside
        // the new target.
        m_graph->targetSnapshot = lastSubStep ? m_graph->currentSnapshot : target;
        m_graph->blendElapsed = blendElapsed.x;
        m_graph->blendDuration = blendDuration.x;
        m_graph->UpdateVoiceSets(lastSubStep, links.reverbExtra != nullptr ? links.reverbExtra() : 0.0f, pauseFade.gain);
    }

    if (inbox != nullptr)
    {
        inbox->flags = uint8_t(inbox->flags | ModuleCommandBuffer::kPosting);
        inbox->list.Reset();
        inbox->flags = uint8_t(inbox->flags & ~ModuleCommandBuffer::kPosting);
    }
    if (handle != nullptr)
        handle->ClearBusy();
    if (core != nullptr)
        core->Unlock();
}

void AudioModule::ReleaseAudio()
{
    if (output.core != nullptr)
    {
        // The global instance is cleared only if it is this module's core, so another core set in
        // the meantime is left alone.
        if (MixCore::Instance() == output.core)
            MixCore::SetInstance(nullptr);
        if (links.releaseCore != nullptr)
            links.releaseCore(output.core);
    }
    // Forgetting the core is what turns a second call into a no-op.
    output.core = nullptr;
    output.master = nullptr;
    m_graph->core = nullptr;
}

bool AudioModule::Shutdown()
{
    ModuleCallLog::Record(kLogName, "Shutdown");
    // Only a running module has voices to release here. From an earlier state just the state
    // changes, and a core that was already made is let go by Release or the destructor.
    if (state == kRunning)
    {
        // The mixer thread runs until the system goes: the voices' release commands are appended
        // under its lock, as every other command is.
        MixCore* core = output.core;
        if (core != nullptr)
            core->Lock();
        m_graph->ReleaseAll();
        if (core != nullptr)
            core->Unlock();
        ReleaseAudio();
        muteList.count = 0;
        rootHandle = DovResource::THandle();
        m_graph->reverbBus = nullptr;
        pauseFade.Reset();
        m_graph->reverbReturnsConnected = 0;
    }
    state = kShutDown;
    return true;
}

void AudioModule::Release()
{
    ModuleCallLog::Record(kLogName, "Release");
    // A system still held (no shutdown ran) goes with the module rather than leaking.
    ReleaseAudio();
    rootHandle = DovResource::THandle();
    state = 0;
    m_graph->streamAllocator = nullptr;
    m_graph->reverbBus = nullptr;
    pauseFade.Reset();
    m_graph->reverbReturnsConnected = 0;
}

// Only the pointer to the name is stored, so the text must still exist when the inbox is read.
bool AudioModule::PostRegisterVoiceSet(ModuleCommandBuffer& inbox, uint32_t voiceType, uint32_t route,
                                       uint32_t voiceSetId, uint32_t voiceCount, const char* name)
{
    auto* m = Allocate<RegisterVoiceSetCommand>(inbox);
    if (m == nullptr)
        return false;
    *m = {voiceType, route, voiceSetId, voiceCount, name};
    return true;
}

bool AudioModule::PostUnregisterVoiceSet(ModuleCommandBuffer& inbox, uint32_t voiceSetId)
{
    auto* m = Allocate<UnregisterVoiceSetCommand>(inbox);
    if (m == nullptr)
        return false;
    m->voiceSetId = voiceSetId;
    return true;
}

bool AudioModule::PostSetPaused(ModuleCommandBuffer& inbox, bool paused)
{
    auto* m = Allocate<SetPausedCommand>(inbox);
    if (m == nullptr)
        return false;
    m->paused = paused ? 1 : 0;
    return true;
}

bool AudioModule::PostSetSpeakerSetup(ModuleCommandBuffer& inbox, uint32_t speakerSetup)
{
    auto* m = Allocate<SetSpeakerSetupCommand>(inbox);
    if (m == nullptr)
        return false;
    m->speakerSetup = speakerSetup;
    return true;
}

bool AudioModule::PostSetMixSnapshotSet(ModuleCommandBuffer& inbox, const DovResource::THandle& set,
                                        uint32_t resourceNumber, uint8_t apply, uint32_t slot)
{
    auto* m = Allocate<SetMixSnapshotSetCommand>(inbox);
    if (m == nullptr)
        return false;
    // Clears the bytes after apply as well, which no field assignment reaches: the record has 20
    // bytes and its fields end at 17.
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->set = set;
    m->resourceNumber = resourceNumber;
    m->slot = slot;
    m->apply = apply;
    return true;
}

bool AudioModule::PostSetMixerParameter(ModuleCommandBuffer& inbox, uint32_t bus, float level)
{
    auto* m = Allocate<SetMixerParameterCommand>(inbox);
    if (m == nullptr)
        return false;
    *m = {bus, level};
    return true;
}

bool AudioModule::PostSetLuxurySounds(ModuleCommandBuffer& inbox, uint8_t enabled)
{
    auto* m = Allocate<SetLuxurySoundsCommand>(inbox);
    if (m == nullptr)
        return false;
    m->enabled = enabled;
    return true;
}

bool AudioModule::PostPlaySoundEvent(ModuleCommandBuffer& inbox, uint64_t soundId, uint32_t value, uint8_t flag,
                                     uint32_t channel)
{
    auto* m = Allocate<PlaySoundEventCommand>(inbox);
    if (m == nullptr)
        return false;
    std::memset(static_cast<void*>(m), 0, sizeof *m);
    m->soundId = soundId;
    m->value = value;
    m->channel = channel;
    m->flag = flag;
    return true;
}
