/*
 * Takes the vehicle world from construction to its running frames. Construct wires the parts
 * together by address, so the module must stay where it is afterwards. Prepare is called
 * repeatedly until it returns true: it registers voice sets, brings up the submix voices in
 * stages, requests two sound bundles, takes memory from the world arena and posts the network
 * types. Update then runs one frame in a fixed order: commands, physics step, contacts, damage,
 * sounds. A paused frame stops early and leaves the queued commands for later.
 */
#include "vehicle/vehicle_world_module.h"

#include <new>
#include <cstring>

#include "app/modules/module_call_log.h"
#include "app/modules/module_directory.h"
#include "audio/audio_module.h"
#include "network/network_module.h"
#include "platform/debug_output.h"
#include "player/system_module.h"
#include "resource/resource_module.h"
#include "vehicle/damage_bar_message.h"
#include "app/modules/inbox_posting_mark.h"
#include "vehicle/vehicle_physics_hooks.h"

namespace
{
constexpr const char* kModuleName = "VehicleWorld";
constexpr const char* kPassbyBundle = "SOUND\\PASSBY.BNDL";
constexpr const char* kCompetitorSoundBundle = "VEHICLES\\COMPETITORSOUNDS.BNDL";
constexpr const char* kPhysicsEntityName = "Physics";
constexpr const char* kDamageBarMessageName = "OnPlayerSetDamageBarMessage";

// Rows are looked up by the pool's enumerator value, so a new pool needs its row at the matching
// position. The voice counts also decide where each pool's slice of the shared voice storage
// begins.
struct VehicleVoicePoolShape
{
    uint32_t bank;
    uint32_t voices;
};
// Member order.
constexpr VehicleVoicePoolShape kPoolShapes[VehicleVoicePools::kPools] = {
    {1, 9},  {2, 6}, {3, 1},   {4, 2},  {5, 3},  {6, 6},  {7, 3},
    {8, 17}, {9, 2}, {10, 10}, {11, 4}, {12, 4}, {13, 4}, {27, 3}};

// Registration order.
constexpr VehicleVoiceSetRegistration kRegistrations[VehicleVoicePools::kPools] = {
    {"Engines", 5, 1, VehicleVoicePool::Engines},
    {"Distortion", 8, 1, VehicleVoicePool::Distortion},
    {"Player Engine Submix", 10, 1, VehicleVoicePool::PlayerEngineSubmix},
    {"Player Delay Line", 7, 1, VehicleVoicePool::PlayerDelayLine},
    {"Competitor Engine Submix", 10, 0, VehicleVoicePool::CompetitorEngineSubmix},
    {"Engine Eq", 9, 1, VehicleVoicePool::EngineEq},
    {"Player Vehicle Physics", 1, 0, VehicleVoicePool::PlayerVehiclePhysics},
    {"Player Vehicle Loops", 1, 1, VehicleVoicePool::PlayerVehicleLoops},
    {"Player Vehicle Bumps", 1, 0, VehicleVoicePool::PlayerVehicleBumps},
    {"Competitor Vehicle Physics", 1, 0, VehicleVoicePool::CompetitorVehiclePhysics},
    {"Player Skids", 2, 0, VehicleVoicePool::PlayerSkids},
    {"Player Skid Loops", 2, 0, VehicleVoicePool::PlayerSkidLoops},
    {"Competitor Skids", 2, 0, VehicleVoicePool::CompetitorSkids},
    {"Passbys", 1, 0, VehicleVoicePool::Passbys},
};

// Runs at compile time; the rows add up to 74.
constexpr uint32_t SumVoices()
{
    uint32_t n = 0;
    for (const VehicleVoicePoolShape& shape : kPoolShapes)
        n += shape.voices;
    return n;
}
// Construct walks voicePointers and m_storage by the table's counts, so the table and the declared
// total must agree.
static_assert(SumVoices() == VehicleVoicePools::kVoices);

// The impact summaries are kept between race cars only: a race car's number, -1 for anything else.
int32_t RaceCarNumberOf(const PhysicsObject& object)
{
    // The type test has to come first, because the static_cast below checks nothing.
    if (!object.IsA(&RaceCarPhysicsObject::kTypeToken))
        return -1;
    return static_cast<const RaceCarPhysicsObject&>(object).raceCarIndex;
}

ModuleDirectory& Directory()
{
    return GetModuleDirectory();
}

AudioModule* FindAudio()
{
    ModuleHandle* handle = Directory().GetHandle(HandleSlot::Audio);
    // Null when there is no audio handle. Callers look the module up again on each call and skip
    // audio work or wait while it is null.
    return handle != nullptr ? handle->Module<AudioModule>() : nullptr;
}
} // namespace

// --- Inbox ----------------------------------------------------------------------------------------

void RaceCarRequestEntry::Reset()
{
    // A reset entry has no recreate mark, no freeze, an identity transform and no velocity. Its
    // two flags start at 1, so zeroing the memory would not be an equal reset.
    recreate = 0;
    freezeMode = kFreezeNone;
    request.transform = {{{1.0f, 0.0f, 0.0f, 0.0f},
                          {0.0f, 1.0f, 0.0f, 0.0f},
                          {0.0f, 0.0f, 1.0f, 0.0f},
                          {0.0f, 0.0f, 0.0f, 1.0f}}};
    request.linearVelocity = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    request.angularVelocity = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    request.flags[0] = 1;
    request.flags[1] = 1;
}

void VehicleWorldInbox::Construct()
{
    ModuleCommandBufferStorage::Construct();
    vehicleStates.Construct();
    for (RaceCarRequestEntry& entry : raceCarRequests)
        entry.Reset();
}

// Empties the lists that Construct built and returns each race car entry to its defaults. Update
// calls it at the end of an unpaused frame, once the commands have been read.
void VehicleWorldInbox::Clear()
{
    list.Reset();
    vehicleStates.list.Reset();
    for (RaceCarRequestEntry& entry : raceCarRequests)
        entry.Reset();
}

// Leaves the module and simWorld links alone; Construct sets those separately.
void VehicleWorldSideRecord::Clear()
{
    for (KoMathVPU::Vector4& v : vectors)
        v = KoMathVPU::Vector4{0.0f, 0.0f, 0.0f, 0.0f};
    flags[0] = flags[1] = 0;
}

// --- Voice pools ----------------------------------------------------------------------------------

uint32_t VehicleVoicePools::GetBank(VehicleVoicePool pool)
{
    // A value outside the table reads as bank 0, and GetVoiceCount gives 0 for it, so loops over
    // its voices do nothing.
    return uint32_t(pool) < kPools ? kPoolShapes[uint32_t(pool)].bank : 0;
}

uint32_t VehicleVoicePools::GetVoiceCount(VehicleVoicePool pool)
{
    return uint32_t(pool) < kPools ? kPoolShapes[uint32_t(pool)].voices : 0;
}

const VehicleVoiceSetRegistration* VehicleVoicePools::GetRegistrations()
{
    return kRegistrations;
}

// The voices are built in place inside m_storage, so they need explicit destructor calls and no
// delete. Nulling each pointer keeps a second call from destroying a voice twice.
void VehicleVoicePools::DestroyVoices()
{
    for (SoundVoice*& voice : voicePointers)
    {
        if (voice != nullptr)
            voice->~SoundVoice();
        voice = nullptr;
    }
}

namespace
{
// The voice class of a vehicle voice set's type, made in place.
SoundVoice* MakeVehicleVoice(void* place, uint32_t voiceType)
{
    // Types 7 to 10 all become SubmixVoice and differ just in the kind passed; AllHoldSoundObjects
    // relies on that for its cast. Types 1 and 2 from the registration table take the default.
    switch (voiceType)
    {
    case 5: return new (place) EngineVoice();
    case 7: return new (place) SubmixVoice(SubmixVoice::kDelayLine);
    case 8: return new (place) SubmixVoice(SubmixVoice::kDistortion);
    case 9: return new (place) SubmixVoice(SubmixVoice::kEqualiser);
    case 10: return new (place) SubmixVoice(SubmixVoice::kEngineSubmix);
    default: return new (place) SampleVoice();
    }
}

// The shape and registration tables are ordered differently, so the type is found by the pool
// field, not by position. A pool without a row counts as type 1, a sample voice.
uint32_t VoiceTypeOf(VehicleVoicePool pool)
{
    for (const VehicleVoiceSetRegistration& r : kRegistrations)
        if (r.pool == pool)
            return r.voiceType;
    return 1;
}
} // namespace

// Destroying first lets this run again over the same storage. The pointers must therefore be null
// or point to live voices on entry.
void VehicleVoicePools::Construct()
{
    DestroyVoices();
    uint32_t first = 0;
    for (uint32_t p = 0; p < kPools; ++p)
    {
        // A running offset gives each pool a contiguous slice: the first has 9 voices in slots 0
        // to 8, the second 6 voices from slot 9, and the third starts at slot 15.
        m_first[p] = first;
        pools[p].InitForBank(kPoolShapes[p].bank);
        const uint32_t type = VoiceTypeOf(VehicleVoicePool(p));
        for (uint32_t v = 0; v < kPoolShapes[p].voices; ++v)
        {
            voicePointers[first + v] = MakeVehicleVoice(m_storage[first + v].bytes, type);
            voicePointers[first + v]->Reset();
        }
        first += kPoolShapes[p].voices;
    }
}

// Prepare's gate between voice stages: true once each submix voice of the pool has a source.
bool VehicleVoicePools::AllHoldSoundObjects(VehicleVoicePool pool)
{
    const uint32_t type = VoiceTypeOf(pool);
    // Keeps the cast below to pools that really hold SubmixVoice objects; for other pools there is
    // no source to wait for.
    if (type < 7 || type > 10)
        return true;
    for (uint32_t i = 0; i < GetVoiceCount(pool); ++i)
        if (static_cast<const SubmixVoice&>(Voice(pool, i)).source == nullptr)
            return false;
    return true;
}

// Advances one pool while Prepare waits on it. It passes false where UpdateVoicePools passes its
// pause flag, and without audio it does nothing, so the waiting state just stays.
void VehicleWorldModule::UpdatePool(VehicleVoicePool pool, const AudioModule* audio)
{
    if (audio != nullptr)
        voicePools.Pool(pool).Update(audio->Graph(), audio->GetVoiceMuteList(), false);
}

void VehicleVoicePools::StartAll(VehicleVoicePool pool)
{
    for (uint32_t i = 0; i < GetVoiceCount(pool); ++i)
        Voice(pool, i).Start();
}

// --- Lifecycle ------------------------------------------------------------------------------------

void VehicleWorldModule::Construct()
{
    ModuleCallLog::Record(kModuleName, "Construct");
    PhysicsWorld::Construct(&sideRecord);
    raceCarNumberOf = RaceCarNumberOf;
    Vehicle::InstallPhysicsHooks(*this);
    // The base world already has this record's address, so it is filled in place: first zeroed,
    // then linked.
    sideRecord.Clear();
    sideRecord.module = this;
    sideRecord.simWorld = &simWorld;

    // Only addresses are collected here. The pools are set up by voicePools.Construct further
    // down, so the simulation world must not play through them before that.
    VehicleSimWorldSounds sounds;
    // The order fixes the index in sounds.pools: 0 is the player's physics pool, 6 the
    // competitors' skids.
    const VehicleVoicePool used[7] = {
        VehicleVoicePool::PlayerVehiclePhysics, VehicleVoicePool::PlayerVehicleLoops,
        VehicleVoicePool::PlayerVehicleBumps,   VehicleVoicePool::CompetitorVehiclePhysics,
        VehicleVoicePool::PlayerSkids,          VehicleVoicePool::PlayerSkidLoops,
        VehicleVoicePool::CompetitorSkids};
    for (uint32_t i = 0; i < 7; ++i)
        sounds.pools[i] = &voicePools.Pool(used[i]);
    sounds.playerEngineSound = &playerEngineSound;
    sounds.competitorChannels[0] = &competitorChannels[0];
    sounds.competitorChannels[1] = &competitorChannels[1];
    sounds.passbyPool = &voicePools.Pool(VehicleVoicePool::Passbys);
    simWorld.Construct(this, &sideRecord, sounds);

    // The contact source comes first because the lists and the analyzer are both given its input,
    // and the damage manager last because it is given both of them.
    contactSource.Construct();
    contactLists.Init(&contactSource.input, &simWorld, nullptr);
    collisionAnalyzer.Init(&contactSource.input, &simWorld);
    damageManager.Construct(this, &collisionAnalyzer, &simWorld, &contactLists);
    for (uint8_t& b : carBytes)
        b = 0;
    soundRequest.Construct();
    passbySounds = DovResource::THandle();
    competitorSounds = DovResource::THandle();
    scratchBuffer = nullptr;
    arena = nullptr;
    extrapolator.Init();
    voicePools.Construct();
    // Assigned in place, so the address given to the simulation world above stays valid.
    playerEngineSound = PlayerEngineSound{};
    for (CompetitorEngineChannel& channel : competitorChannels)
        channel = CompetitorEngineChannel{};
    competitorEntryCount = passbyCount = 0;
    PhysicsJobSetup(jobs);
    state = 0;
    m_memoryFailureReported = 0;
    collisionWorld.simWorld = &simWorld;
}

// Setting state to 0 makes a later Prepare start again from the voice registration; returning true
// means there is nothing to wait for.
bool VehicleWorldModule::Shutdown()
{
    ModuleCallLog::Record(kModuleName, "Shutdown");
    state = 0;
    extrapolator.Shutdown();
    return true;
}

void VehicleWorldModule::Release()
{
    ModuleCallLog::Record(kModuleName, "Release");
    extrapolator.Release();
    // The sound models must not reach modules through links of a released world.
    GetVehicleSoundLinks() = VehicleSoundLinks{};
}

// --- Prepare --------------------------------------------------------------------------------------

bool VehicleWorldModule::Prepare()
{
    // Each false return leaves state at the step where the next call resumes. A step that finishes
    // at once falls into the next, so one call can pass through several.
    ModuleCallLog::Record(kModuleName, "Prepare", state);
    AudioModule* audio = FindAudio();
    // A state reached by falling through skips the pool update its own frame would make.
    bool fellThrough = false;
    switch (state)
    {
    case 0:
    {
        for (uint32_t p = 0; p < VehicleVoicePools::kPools; ++p)
        {
            const auto pool = VehicleVoicePool(p);
            // The last argument is true for the competitor submix pool alone, the one that is
            // later updated with a listener position and an audible limit.
            voicePools.Pool(pool).SetVoices(voicePools.Voices(pool), VehicleVoicePools::GetVoiceCount(pool),
                                            pool == VehicleVoicePool::CompetitorEngineSubmix);
        }
        ModuleCommandBuffer* inbox = Directory().GetInbox(InboxSlot::Audio);
        if (inbox != nullptr)
        {
            // Lives to the end of this block, so it covers the posting of all the registrations.
            InboxPostingMark posting(&inbox->flags);
            for (const VehicleVoiceSetRegistration& r : kRegistrations)
                AudioModule::PostRegisterVoiceSet(*inbox, r.voiceType, r.playerFlag,
                                                  VehicleVoicePools::GetBank(r.pool),
                                                  VehicleVoicePools::GetVoiceCount(r.pool), r.name);
        }
        state = 1;
        // The registrations are only posted at this point, so the banks are first checked in a
        // later call.
        return false;
    }
    case 1:
        if (audio == nullptr)
            return false;
        // One missing bank holds back all voice work, since the later stages use voices from
        // several pools.
        for (VoicePool& pool : voicePools.pools)
            if (!pool.IsBankLoaded(audio->Graph()))
                return false;
        // The voices come up in stages: delay line, then engine submixes, then distortion and
        // equaliser. Each stage is started only when the one before it has its sources.
        ReserveDelayLineVoices();
        voicePools.StartAll(VehicleVoicePool::PlayerDelayLine);
        fellThrough = true;
        state = 2;
        [[fallthrough]];
    case 2:
        if (!fellThrough)
            UpdatePool(VehicleVoicePool::PlayerDelayLine, audio);
        // Voices started in this same call may have no source yet. State is already 2, so the next
        // call updates the pool and looks again.
        if (!voicePools.AllHoldSoundObjects(VehicleVoicePool::PlayerDelayLine))
            return false;
        // The fixed voices; the player's submix and the two competitor submixes start.
        ReserveEngineVoices();
        if (playerEngineSound.voices.submixVoice != nullptr)
            playerEngineSound.voices.submixVoice->Start();
        for (CompetitorEngineChannel& channel : competitorChannels)
            if (channel.submixVoice != nullptr)
                channel.submixVoice->Start();
        fellThrough = true;
        state = 3;
        [[fallthrough]];
    case 3:
        if (!fellThrough)
        {
            UpdatePool(VehicleVoicePool::PlayerEngineSubmix, audio);
            // Bringing the pool up needs no real listener: the position is zero and the audible
            // count 0, where the running frame passes the actual values.
            if (audio != nullptr)
                voicePools.Pool(VehicleVoicePool::CompetitorEngineSubmix)
                    .UpdateVoices(audio->Graph(), audio->GetVoiceMuteList(), KoMathVPU::Vector4Splat<float>(0.0f), 0,
                                  false);
        }
        if (!voicePools.AllHoldSoundObjects(VehicleVoicePool::PlayerEngineSubmix) ||
            !voicePools.AllHoldSoundObjects(VehicleVoicePool::CompetitorEngineSubmix))
            return false;
        // Runs only after both submix pools have their sources, and before the distortion and
        // equaliser voices start.
        ConfigureEngineVoices(audio);
        voicePools.StartAll(VehicleVoicePool::Distortion);
        voicePools.StartAll(VehicleVoicePool::EngineEq);
        state = 4;
        return false;
    case 4:
        // State 4 is reached only by a fresh call, so these updates need no fall-through test.
        UpdatePool(VehicleVoicePool::Distortion, audio);
        UpdatePool(VehicleVoicePool::EngineEq, audio);
        if (!voicePools.AllHoldSoundObjects(VehicleVoicePool::Distortion) ||
            !voicePools.AllHoldSoundObjects(VehicleVoicePool::EngineEq))
            return false;
        state = 5;
        return false;
    case 5:
        passbySounds = DovResource::THandle();
        soundRequest.ResetAndAddByNumber(kPassbyBundle, kSoundBundleTable, kPassbyBundleNumber, 0, 0,
                                         kSoundBundleTable, nullptr, &passbySounds, 0);
        soundRequest.Submit();
        // State moves on before the pending test, so a call that has to wait does not submit the
        // same request twice.
        state = 6;
        if (Contract::IsPending(soundRequest.state))
            return false;
        [[fallthrough]];
    case 6:
        // Both bundles use the one soundRequest, so the first must have stopped pending before
        // case 7 resets it.
        if (Contract::IsPending(soundRequest.state))
            return false;
        [[fallthrough]];
    case 7:
    {
        competitorSounds = DovResource::THandle();
        const uint32_t number = audio != nullptr ? audio->GetConfiguration().competitorSoundsNumber : 0;
        soundRequest.ResetAndAddByNumber(kCompetitorSoundBundle, kSoundBundleTable, number, 0, 0,
                                         kSoundBundleTable, nullptr, &competitorSounds, 0);
        soundRequest.Submit();
        state = 8;
        if (Contract::IsPending(soundRequest.state))
            return false;
    }
        [[fallthrough]];
    case 8:
        if (Contract::IsPending(soundRequest.state))
            return false;
        state = 9;
        [[fallthrough]];
    case 9:
        // On failure state stays 9 and the next call tries again.
        if (!TakeMemory())
            return false;
        state = 10;
        [[fallthrough]];
    case 10:
        RegisterNetworkTypes();
        // Set in the same call as the registration, so later calls return true without posting the
        // network types twice.
        state = kRunning;
        return true;
    case kRunning:
        return true;
    default:
        return false;
    }
}

// Takes the scratch buffer, physics world, pools and contact storage in that order. The first
// failure stops the chain, so nothing after it draws on the arena.
bool VehicleWorldModule::TakeMemory()
{
    ModuleHandle* resource = Directory().GetHandle(HandleSlot::Resource);
    LinearArena* source = resource != nullptr && resource->module != nullptr
                              ? resource->Module<ResourceModule>()->GetCurrentWorldArena()
                              : nullptr;
    // Each part is taken once: a retry after a failure asks only for what is still missing.
    bool ok = source != nullptr;
    if (ok && scratchBuffer == nullptr)
    {
        // The arena is shared, so its alignment is put back straight after the allocation, even
        // when that failed.
        const uint32_t saved = source->GetAlignment();
        source->SetAlignment(kPhysicsFrameArenaAlignment);
        scratchBuffer = static_cast<uint8_t*>(source->Allocate(kPhysicsFrameScratchBytes));
        source->SetAlignment(saved);
        ok = scratchBuffer != nullptr;
    }
    ok = ok && Start(source, &jobs);
    // HasPools keeps a retry from building the pools a second time.
    ok = ok && (simWorld.HasPools() || simWorld.BuildPools(source));
    ok = ok && contactLists.Allocate(source) && collisionAnalyzer.Allocate(source);
    if (!ok)
    {
        // Prepare may come here many times while it waits, so the message is printed once;
        // Construct clears the mark.
        if (m_memoryFailureReported == 0)
            platform::DebugOutput(
                "VehicleWorldModule: the world arena does not hold the vehicle world's scratch "
                "buffer, pools or physics world; waiting\n");
        m_memoryFailureReported = 1;
        return false;
    }
    // Set only when every part has its memory, and the set-up below likewise runs only on success.
    arena = source;
    damageManager.Reset();
    regulator.Init(0.3f, 60.0f, 100, 1, 10);
    extrapolator.Prepare();
    return true;
}

void VehicleWorldModule::RegisterNetworkTypes()
{
    auto* input = static_cast<NetworkModuleInput*>(Directory().GetInboxSlot(InboxSlot::NetworkInput));
    if (input == nullptr)
        return;
    InboxPostingMark posting(&input->flags);
    // The channel is posted before the message type, and both carry the same entity type, which
    // ties the damage bar message to the physics entity.
    input->PostCreateChannel(kPhysicsEntityName, uint8_t(kPhysicsEntityType), kPhysicsChannelMessages,
                             kPhysicsChannelIncoming, kPhysicsChannelBytes);
    input->PostRegisterMessageType(kDamageBarMessageName, CreateDamageBarMessage, uint8_t(kPhysicsEntityType),
                                   0);
}

// --- Update ---------------------------------------------------------------------------------------

void VehicleWorldModule::UpdateVoicePools(const void* audio, const void* listeners, bool paused)
{
    (void)listeners;
    // The argument is untyped and the cast checks nothing, so callers must pass an AudioModule or
    // null.
    const auto* audioModule = static_cast<const AudioModule*>(audio);
    if (audioModule == nullptr)
        return;
    for (uint32_t p = 0; p < VehicleVoicePools::kPools; ++p)
    {
        if (VehicleVoicePool(p) == VehicleVoicePool::CompetitorEngineSubmix)
        {
            // A setting below zero is turned into 0 before the cast; -1 would otherwise become
            // 4294967295 audible voices.
            const int32_t audible = audioModule->GetConfiguration().vehicleSetting;
            voicePools.pools[p].UpdateVoices(audioModule->Graph(), audioModule->GetVoiceMuteList(),
                                             audioModule->GetListenerPosition(), audible > 0 ? uint32_t(audible) : 0,
                                             paused);
        }
        else
            voicePools.pools[p].Update(audioModule->Graph(), audioModule->GetVoiceMuteList(), paused);
    }
}

// Reads the w lane of the car's second contact point and returns it in x, the other lanes zero. A
// car outside the set or the race car range, or missing contact storage, gives a default vector.
KoMathVPU::Vector4 VehicleWorldModule::GetCarContactImpulse(int32_t car) const
{
    if (!IsVehicleInSet(car) || car >= CollisionAnalyzer::kRaceCars || collisionAnalyzer.carWorldContacts == nullptr)
        return KoMathVPU::Vector4{};
    return KoMathVPU::Vector4{collisionAnalyzer.carWorldContacts[car].secondPoint.w, 0.0f, 0.0f, 0.0f};
}

void VehicleWorldModule::Update()
{
    // 1-2: the counter, the simulation clock and the listener.
    regulator.Begin();
    ModuleHandle* system = Directory().GetHandle(HandleSlot::System);
    const GameClock* clock = system != nullptr && system->module != nullptr
                                 ? system->Module<SystemModule>()->GetSimClock()
                                 : nullptr;
    // A missing clock counts as paused, which is what allows the code after the pause return to
    // use clock without another test.
    const bool paused = clock == nullptr || clock->running == 0;
    extrapolator.SetClock(clock);
    AudioModule* audio = FindAudio();
    RefreshSoundLinks();
    // 3-4: voices and vanished race cars, paused or not.
    UpdateVoicePools(audio, audio != nullptr ? audio->GetListeners() : nullptr, paused);
    simWorld.DestroyRaceCars(extrapolator, damageManager);
    // 5: a pause keeps the commands queued and leaves the regulator alone.
    if (paused)
    {
        // Cleared so that crashes of the last running frame are not read again during a pause.
        // Returning here also skips the inbox clear at the end, which is what keeps the commands
        // queued.
        crashBits = 0;
        lastUpdateStep = 5;
        return;
    }
    // 6: the step in four lanes and its reciprocal, refined twice.
    const KoMathVPU::Vector4 dt = KoMathVPU::Vector4Splat<float>(clock->step * clock->scale);
    const KoMathVPU::Vector4 inverseDt =
        KoMathVPU::ToVector4(KoMathVPU::ReciprocalRefined(KoMathVPU::Load(dt)));
    // 7: vehicles for race cars that have none.
    simWorld.CreateRaceCars(extrapolator, damageManager);
    // 8-9: the command lists; the "Physics" messages belong to the damage tracking.
    HandleInputs();
    HandleNetworkMessages();
    damageManager.ReadDamageMessages();
    // 10: the remote race cars ahead, online.
    auto* network = static_cast<NetworkModuleState*>(Directory().GetInboxSlot(InboxSlot::NetworkHandle));
    // Offline, or with no network, pending states are dropped instead of waiting for a later
    // online frame.
    if (network != nullptr && network->IsInOnlineGame())
        extrapolator.Update(MakeExtrapolationWorld(*this));
    else
        extrapolator.DropPending();
    // 11-14: the frame scratch, driver inputs and traffic, damage.
    jobs.BeginFrame(scratchBuffer, kPhysicsFrameScratchBytes);
    simWorld.PreSolve();
    damageManager.PreStep(dt);
    // 14: the triangle caches and the classification tables the contact work reads.
    simWorld.FillTriangleCaches();
    simWorld.BuildClassificationTables();
    ListVehiclePairs();
    // 15: the physics step, every object's post-step, and the island frame for a step that moves.
    Step(reinterpret_cast<const uint8_t*>(&simWorld.objectBytes), &simWorld.exclusionPlanes, dt, 0);
    vehicles.PostStep(dt);
    if (!IsEmptyStep(dt))
        SolveFrame(nullptr, dt, inverseDt);
    // 16: the scene learns of new, moved and removed objects.
    simWorld.PublishToScene();
    // 17: contacts.
    contactSource.Gather(*this, simWorld);
    collisionAnalyzer.Update(inverseDt);
    // Rebuilt from the fresh analysis, one bit per car: crashes of cars 0 and 3 give 0x09. Eight
    // cars just fill the byte.
    crashBits = 0;
    for (int32_t car = 0; car < 8; ++car)
        if (IsCrashImpact(car))
            crashBits |= uint8_t(1u << car);
    contactLists.Update(inverseDt);
    WakeTrafficProxies();
    // 18: hits turn into damage and impact records.
    damageManager.UpdateImpacts(dt);
    // 19: the ground under each race car, then the race cars' sounds.
    ProbeGround();
    // All lanes of dt are equal, so x is the plain step. Without audio the listener position is a
    // default vector.
    UpdateRaceCarSounds(dt.x, audio != nullptr ? audio->GetListenerPosition() : KoMathVPU::Vector4{});
    // 20-22.
    jobs.EndFrame();
    // Done last, because clearing earlier would lose commands before their readers had run.
    if (auto* inbox = static_cast<VehicleWorldInbox*>(Directory().GetInboxSlot(InboxSlot::VehicleWorld)))
        inbox->Clear();
    regulator.End();
    // 22 marks a complete frame, while a paused one leaves 5.
    lastUpdateStep = 22;
}

// Entry point for callers that hold no module pointer. It looks the module up on each call and
// does nothing while none is registered. It does not test state, so the caller must wait until
// Prepare has returned true.
void VehicleWorldUpdate()
{
    ModuleCallLog::Record(kModuleName, "VehicleWorldUpdate");
    ModuleHandle* handle = GetModuleDirectory().GetHandle(HandleSlot::VehicleWorld);
    if (handle != nullptr && handle->module != nullptr)
        handle->Module<VehicleWorldModule>()->Update();
}
